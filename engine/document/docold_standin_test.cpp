// The current document's way into the older format, against the recording stand-in of the
// older-format document (linked in front of the engine stack): the order of the calls, what the
// document keeps when they fail, and which saves reach the older writer.
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "docold_recording.h"
#include "scoped_machine_root.h"
#include "session/session.h"
#include "testing/fixture_document.h"
#include "testing/folder_checks.h"
#include "testing/raised_by.h"

namespace lum_document::testing {
namespace {

using lumd::testing::RaisedBy;

// An archive of the older format starts with its marker as a length-prefixed string.
const std::string kArchive = std::string("\x04QDE>\x0b\x00", 7);

void Write(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

class DocOldStandInTest : public ::testing::Test {
protected:
    DocOldStandInTest() {
        docold_recording::Reset();
        ::setenv("TMPDIR", temporaries_.path().c_str(), 1);
        Write(Path(), kArchive);
    }
    ~DocOldStandInTest() override {
        ::unsetenv("TMPDIR");
        docold_recording::Reset();
    }
    std::string Path() const { return dir_.Path("old.qde"); }

    qv::testing::ScopedMachineRoot root_;
    qv::testing::TempDir dir_;
    qv::testing::TempDir temporaries_;
};

using DocOldStandInLoad = DocOldStandInTest;
using DocOldStandInSave = DocOldStandInTest;

// What the older document hands over: a two-master row point read from a version-11 archive, whose
// first entry's total label the correction pass turns off.
void HandOverTwoMasterRow(const std::string& source) {
    FixtureDocument f;
    f.Row(11, "REGION", {{1, "Region code", 1}, {2, "Region name", 2}}, 3);
    f.Row(12, "SHOP", {{3, "Shop", 1}});
    f.Data("AMOUNT", "S1.T1", "S1.T1");
    f.Save(source, 23);
    docold_recording::OnCopyTo([source](CZovEdizDoc* document) {
        LoadFixture(*document, source);
        DocumentProbe(*document).SetStreamVersion(11);
    });
}

std::vector<int> RowTotalLabels(CZovEdizDoc& doc) {
    std::vector<int> flags;
    CQDEPRowListNew* rows = doc.GetActiveDocument()->GetLayoutObject()->GetRowList();
    for (int i = 0; i < rows->GetCount(); ++i) {
        CQDELDisprayColObjectNew* entry = nullptr;
        rows->GetObjectA(i, &entry);
        flags.push_back(entry->GetIsDispTotalLabel());
    }
    return flags;
}

TEST_F(DocOldStandInLoad, AnArchiveIsReadByTheOlderDocumentThenCorrected) {
    HandOverTwoMasterRow(dir_.Path("source.qde"));
    CZovEdizDoc doc;
    ASSERT_EQ(RaisedBy([&] { doc.LoadDocument(Path().c_str(), 0, 1); }).code, -1);

    const std::vector<std::string> order = {"CopyFromCZovEdizDoc", "LoadDocument", "CopyToCZovEdizDoc",
                                            "DeleteContents"};
    EXPECT_EQ(docold_recording::CallNames(), order);
    const auto& calls = docold_recording::Calls();
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(calls[0].document, &doc);
    EXPECT_EQ(calls[1].path, Path());
    EXPECT_EQ(calls[2].document, &doc);
    EXPECT_EQ(RowTotalLabels(doc), (std::vector<int>{0, 1, 1})) << "the correction pass ran after the copy";
    DocumentProbe probe(doc);
    EXPECT_EQ(probe.Path(), Path());
    EXPECT_EQ(probe.IsLoaded(), 1);
}

// Without the session check the session is detached for the older document and bound again on every
// way out; a failure empties the document and records no path.
TEST_F(DocOldStandInLoad, AFailureOfTheOlderDocumentEmptiesTheDocumentAndKeepsTheSession) {
    struct Case {
        const char* failing;
        int code; // negative: not a CZovEdizException
        const char* message;
        int expectedCode;
        bool onServer;
        std::size_t calls;
    } const cases[] = {
        {"", 0, "", -1, false, 4},
        {"LoadDocument", 10, "", 10, false, 2},
        {"CopyToCZovEdizDoc", 26, "gone", 26, true, 3},
        {"CopyFromCZovEdizDoc", -1, "", 10, false, 1},
    };
    CZovEdizSession session;
    ASSERT_NE(session.GetCVT(), nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.failing);
        docold_recording::Reset();
        HandOverTwoMasterRow(dir_.Path("source.qde"));
        if (*c.failing != '\0')
            docold_recording::FailNext(c.failing, c.code, c.message);
        CZovEdizDoc doc;
        doc.SetSession(&session);
        const auto raised = RaisedBy([&] { doc.LoadDocument(LUMCString(Path().c_str()), 0, 1, 1); });
        EXPECT_EQ(raised.code, c.expectedCode);
        EXPECT_EQ(raised.message, c.message);
        EXPECT_EQ(raised.onServer, c.onServer);
        EXPECT_EQ(doc.GetSession(), &session);
        const auto& calls = docold_recording::Calls();
        ASSERT_EQ(calls.size(), c.calls);
        EXPECT_EQ(calls[0].session, nullptr) << "detached for the older document";
        EXPECT_EQ(doc.GetDocumentPageNumber(), c.expectedCode == -1 ? 1 : 0);
        EXPECT_EQ(DocumentProbe(doc).Path(), c.expectedCode == -1 ? Path() : "");
        doc.SetSession(nullptr);
    }
}

// Versions 2 to 11 (the low 16 bits of the mode; modes 1 and 2 are the current version) go to the
// older writer, with the version taken along and mode 1; no temporary, no ".bak".
TEST_F(DocOldStandInSave, OnlyVersionsTwoToElevenReachTheOlderWriter) {
    struct Case {
        int mode;
        int code;
        int olderVersion; // 0: the older writer is not called
    } const cases[] = {
        {11, -1, 11}, {0x10002, -1, 2}, {7, -1, 7}, {2, -1, 0}, {13, -1, 0}, {12, 31, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        docold_recording::Reset();
        FixtureDocument f;
        f.Data("AMOUNT", "S1.T1", "S1.T1");
        Write(Path(), "previous");
        const auto raised = RaisedBy([&] { f.Document().SaveDocument(LUMCString(Path().c_str()), c.mode, 0); });
        EXPECT_EQ(raised.code, c.code);
        if (c.olderVersion == 0) {
            EXPECT_TRUE(docold_recording::Calls().empty());
            continue;
        }
        EXPECT_EQ(docold_recording::CallNames(), (std::vector<std::string>{"CopyFromCZovEdizDoc", "SaveDocument"}));
        const auto& calls = docold_recording::Calls();
        ASSERT_EQ(calls.size(), 2u);
        EXPECT_EQ(calls[0].document, &f.Document());
        EXPECT_EQ(calls[0].saveVersion, c.olderVersion);
        EXPECT_EQ(calls[1].path, Path());
        EXPECT_EQ(calls[1].mode, 1);
        EXPECT_EQ(qv::testing::ReadFile(Path()), docold_recording::SavedBytes(c.olderVersion));
        EXPECT_EQ(CountStartingWith(temporaries_.path(), "QDE"), 0);
        EXPECT_FALSE(Exists(Path() + ".bak"));
    }
}

TEST_F(DocOldStandInSave, AFailedOlderSaveLeavesThePreviousFileByteIdentical) {
    struct Case {
        int code; // negative: not a CZovEdizException
        const char* message;
        int expectedCode;
        bool onServer;
    } const cases[] = {
        {35, "disk full", 35, true},
        {34, "", 34, false},
        {-1, "", 10, false},
    };
    const std::string previous("\0KEST>\0\n23\nprevious bytes\n", 27);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        docold_recording::Reset();
        docold_recording::FailNext("SaveDocument", c.code, c.message);
        FixtureDocument f;
        f.Data("AMOUNT", "S1.T1", "S1.T1");
        Write(Path(), previous);
        const auto raised = RaisedBy([&] { f.Document().SaveDocument(LUMCString(Path().c_str()), 11, 0); });
        EXPECT_EQ(raised.code, c.expectedCode);
        EXPECT_EQ(raised.message, c.message);
        EXPECT_EQ(raised.onServer, c.onServer);
        EXPECT_EQ(qv::testing::ReadFile(Path()), previous);
        EXPECT_FALSE(Exists(Path() + ".bak"));
        EXPECT_EQ(CountStartingWith(temporaries_.path(), "QDE"), 0);
    }
}

} // namespace
} // namespace lum_document::testing
