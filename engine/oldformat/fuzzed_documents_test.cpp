// Documents that fuzzing of the document loaders found (tests/data/qde/fuzzed): each is loaded as a
// user opens a file, without a session, and either loads or is refused with the loader's error; a
// loaded one is saved in the current version and in an older one, and what a save writes loads
// again (a save may refuse instead). The sanitizers of the check build see the rest: no read of
// freed memory, no double free, no leak.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "document/document.h"
#include "lumcstring.h"
#include "scoped_machine_root.h"
#include "session/exception.h"
#include "testing/fixture_document.h"
#include "testing/raised_by.h"

namespace {

using lumd::testing::RaisedBy;

constexpr int kCurrentVersion = 0xFFFF;
constexpr int kNotRaised = -1;

std::string Fuzzed(const std::string& name) {
    return lum_document::testing::QdeFixture("fuzzed/" + name + ".qde");
}

struct Case {
    const char* name;
    bool loads;                // false: refused with the loader's error
    std::vector<int> versions; // the versions it is saved in when it loads
};

void PrintTo(const Case& c, std::ostream* out) {
    *out << c.name;
}

class FuzzedDocumentTest : public ::testing::TestWithParam<Case> {
protected:
    qv::testing::ScopedMachineRoot root_;
    qv::testing::TempDir dir_;
};

TEST_P(FuzzedDocumentTest, LoadsOrIsRefusedAndWhatIsSavedLoadsAgain) {
    const Case& c = GetParam();
    CZovEdizDoc doc;
    const int code = RaisedBy([&] { doc.LoadDocument(Fuzzed(c.name).c_str(), 0, 1); }).code;
    if (!c.loads) {
        EXPECT_NE(code, kNotRaised) << "refused";
        EXPECT_NE(code, 0) << "with the loader's error";
        return;
    }
    ASSERT_EQ(code, kNotRaised);
    for (int version : c.versions) {
        const std::string saved = dir_.Path(("saved_" + std::to_string(version) + ".qde").c_str());
        if (RaisedBy([&] { doc.SaveDocument(LUMCString(saved.c_str()), version, 0); }).code != kNotRaised)
            continue; // a refused save is no fault
        CZovEdizDoc again;
        EXPECT_EQ(RaisedBy([&] { again.LoadDocument(saved.c_str(), 0, 1); }).code, kNotRaised)
            << "saved in version " << version;
        if (version == kCurrentVersion) {
            EXPECT_EQ(again.GetDocumentPageNumber(), doc.GetDocumentPageNumber());
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, FuzzedDocumentTest,
    ::testing::Values(Case{"qde-condlist-foreign-column-use-after-free", true, {kCurrentVersion, 18}},
                      Case{"olddoc-split-timepoint-closedate-double-free", false, {}},
                      Case{"olddoc-orcond-claimed-point-leak", false, {}},
                      Case{"olddoc-nul-in-text-resave-unreadable", true, {kCurrentVersion, 5}},
                      Case{"olddoc-pageless-old-version-unreadable", true, {kCurrentVersion, 9}}),
    [](const ::testing::TestParamInfo<Case>& info) {
        std::string name;
        for (const char* p = info.param.name; *p != '\0'; ++p)
            name += *p == '-' ? '_' : *p;
        return name;
    });

} // namespace
