#include "session/apiresource.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "catalogue_writer.h"
#include "client_context.h"
#include "comm_test_support.h"
#include "lumcsysc.h"
#include "scoped_machine_root.h"

namespace {

using lumc::testing::ScopedEnv;
using lumc::testing::ScopedWorkingFolder;
using lumc::testing::WriteCatalogue;
using qv::testing::TempDir;

// A Japanese client, the test's folder as current folder and alone along PATH (the engine never reads
// a catalogue from the current folder itself).
class LoadStringTest : public ::testing::Test {
protected:
    LoadStringTest() { cv_->context->languageType = lumc::kLanguageJapanese; }
    ~LoadStringTest() override { lumc::DestroyContext(cv_); }

    LUMCString Load(const char* id, const char* insert1, const char* insert2) {
        return CQDEDApiResource::LUMAPI_LoadString(cv_, id, insert1, insert2);
    }

    TempDir dir_;
    ScopedWorkingFolder here_{dir_.path()};
    ScopedEnv path_{"PATH", dir_.path()};
    PUMCVT* cv_ = lumc::MakeBareContext();
};

TEST_F(LoadStringTest, TextsWithInsertsAndTheEmptyTextOtherwise) {
    ASSERT_TRUE(WriteCatalogue(
        dir_.Path("LUM45.msg"),
        {{107, 'I', "User %1 on server %2."}, {108, 'I', std::string(258, 'x')}, {109, 'I', std::string(257, 'y')}}));
    EXPECT_TRUE(Load("LUM45107I", "alice", "kestrel") == "User alice on server kestrel.");
    EXPECT_TRUE(Load("LUM45107I", "", "") == "User  on server .");
    EXPECT_TRUE(Load("LUM45110I", "", "") == "");          // not in the catalogue
    EXPECT_TRUE(Load("LUM46001I", "", "") == "");          // no such catalogue
    EXPECT_TRUE(Load("LUM45108I", "", "") == "");          // longer than 257
    EXPECT_EQ(Load("LUM45109I", "", "").GetLength(), 257); // exactly 257: whole
    EXPECT_TRUE(Load(nullptr, "", "") == "");
}

TEST_F(LoadStringTest, CallersIdIsNotWrittenTo) {
    ASSERT_TRUE(WriteCatalogue(dir_.Path("LUM45.msg"), {{107, 'I', "read only %1"}}));
    // A literal lives in read-only memory: writing the rewritten "LU" into it would fault.
    static const char* const kId = "PUM45107I";
    EXPECT_TRUE(Load(kId, "ok", "") == "read only ok");
    EXPECT_STREQ(kId, "PUM45107I");
}

TEST_F(LoadStringTest, NullInsertAsksNoCatalogue) {
    ASSERT_TRUE(WriteCatalogue(dir_.Path("LUM45.msg"), {{107, 'W', "no inserts used"}}));
    cv_->context->lastSeverity = '-';
    EXPECT_TRUE(Load("LUM45107I", "a", nullptr) == "");
    EXPECT_TRUE(Load("LUM45107I", nullptr, "b") == "");
    EXPECT_EQ(cv_->context->lastSeverity, '-') << "a catalogue lookup took place";

    // The catalogue itself would have given the text (it stops at the first null insert).
    char id[] = "LUM45107I";
    char text[257];
    int32_t length = 0;
    int32_t rcode = -1;
    GETMG2(cv_, &rcode, id, 0, sizeof text, text, &length, "a", 1, nullptr, 0);
    EXPECT_EQ(rcode, 0);
    EXPECT_EQ(std::string(text, static_cast<size_t>(length)), "no inserts used");
    EXPECT_EQ(cv_->context->lastSeverity, 'W');
}

// The build's own catalogue, found along PATH in <build>/bin as a product program finds it.
TEST_F(LoadStringTest, ProductCatalogueHoldsTheSessionTexts) {
    ScopedEnv path("PATH", QV_BUILD_DIR "/bin");
    for (uint16_t language : {lumc::kLanguageJapanese, lumc::kLanguageEnglish}) {
        cv_->context->languageType = language;
        for (const char* known : {"LUM45107I", "LUM45108I", "LUM45109I", "LUM45110I", "LUM45111I", "LUM45157I"}) {
            char id[16];
            std::snprintf(id, sizeof id, "%s", known);
            char text[257];
            int32_t length = 0;
            int32_t rcode = -1;
            GETMG2(cv_, &rcode, id, 0, sizeof text, text, &length, "19", 2, "19", 2);
            EXPECT_EQ(rcode, 0) << known << " language " << language;
            EXPECT_GT(length, 0) << known;
            EXPECT_GT(Load(known, "", "").GetLength(), 0) << known;
        }
        EXPECT_NE(std::string(static_cast<const char*>(Load("LUM45157I", "19", "19"))).find("19"), std::string::npos);
    }
}

} // namespace
