/*
 * Runs the message lookup against catalogue files that the tests write into a temporary folder.
 * The fixture makes that folder the current one and points PATH at its bin folder; Lookup presets
 * the buffers, calls PUMCM010 and leaves id, length and rcode in members for the test to inspect.
 * Those members and the context carry over between the calls of one test, so an expectation on
 * them must come before the next lookup. The last tests bypass Lookup and call the exported
 * functions and the message list parser directly.
 */
#include "message_catalogue.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "catalogue_writer.h"
#include "client_context.h"
#include "comm_test_support.h"
#include "lumcsysc.h"
#include "scoped_machine_root.h"

namespace {

using lumc::testing::CatalogueMessage;
using lumc::testing::ScopedEnv;
using lumc::testing::ScopedWorkingFolder;
using lumc::testing::WriteCatalogue;
using qv::testing::TempDir;

// Fills the text buffer before a lookup, so that a byte the lookup did not write can be
// recognised; no expected text may contain it.
constexpr char kSentinel = '\x7F';

// A Japanese context, the test's folder as current folder, PATH naming its bin folder only. The
// test program holds the engine itself, so no folder of its own is searched.
class CatalogueTest : public ::testing::Test {
protected:
    CatalogueTest() {
        cv_->context->languageType = lumc::kLanguageJapanese;
        std::filesystem::create_directories(dir_.Path("bin"));
    }
    ~CatalogueTest() override { lumc::DestroyContext(cv_); }

    // Looks `id` up with the inserts; the text as returned (length bytes), rcode in rc_.
    std::string Lookup(const char* id, std::vector<LumcMessageInsert> inserts = {}, int32_t max = 1024) {
        // strncpy pads the rest with NULs, so nothing of a longer earlier id remains, and the last
        // byte of the buffer stays NUL.
        std::strncpy(idBuffer_, id, sizeof idBuffer_ - 1);
        std::memset(text_, kSentinel, sizeof text_);
        length_ = -1;
        lumc::PUMCM010(cv_, &rc_, idBuffer_, max, text_, &length_, inserts);
        // The byte right behind the text must still be the sentinel. With no text the check moves
        // to index 1, because byte 0 is cleared in any case.
        EXPECT_EQ(text_[length_ > 0 ? length_ : 1], kSentinel) << "the text is not NUL-terminated";
        if (length_ == 0) {
            EXPECT_EQ(text_[0], '\0') << "the first byte is cleared";
        }
        return std::string(text_, static_cast<size_t>(length_ > 0 ? length_ : 0));
    }

    // The order of these members matters: the two below take their paths from dir_, so it must be
    // built before them, and it is destroyed after them.
    TempDir dir_;
    ScopedWorkingFolder here_{dir_.path()};
    ScopedEnv path_{"PATH", dir_.Path("bin")};
    PUMCVT* cv_ = lumc::MakeBareContext();
    char idBuffer_[32] = {};
    char text_[2048] = {};
    int32_t length_ = 0;
    int32_t rc_ = -1;
};

// Inserts hold the address of a number, not its value, so the number must live until the lookup
// has returned.
const int kFortyTwo = 42;

TEST_F(CatalogueTest, FileByLanguageAndIdRewrittenInPlace) {
    WriteCatalogue(dir_.Path("bin/LUM15.msg"), {{2, 'I', "japanese two"}});
    WriteCatalogue(dir_.Path("bin/LUM15.msg.english"), {{2, 'W', "english two"}});
    // All three files stand side by side with different texts, so the text returned shows which
    // ending was chosen.
    WriteCatalogue(dir_.Path("bin/LUM15.msg.euc"), {{2, 'E', "euc two"}});
    EXPECT_EQ(Lookup("PUM15002"), "japanese two");
    EXPECT_EQ(rc_, 0);
    EXPECT_STREQ(idBuffer_, "LUM15002");
    EXPECT_EQ(cv_->context->lastSeverity, 'I');

    cv_->context->languageType = lumc::kLanguageEnglish;
    // Characters after the eighth play no part in the lookup: "LUM15" names the file and "002" the
    // message.
    EXPECT_EQ(Lookup("PUM15002X trailing"), "english two");
    EXPECT_EQ(cv_->context->lastSeverity, 'W');

    cv_->context->languageType = lumc::kLanguageJapanese;
    cv_->context->eucCatalogue = 1;
    EXPECT_EQ(Lookup("PUM15002"), "euc two");
}

// A catalogue in the current folder gives any program run there its texts: it is never read, neither
// as the current folder nor through a PATH entry that names it relatively ("", ".", "bin").
TEST_F(CatalogueTest, TheCurrentFolderIsNeverSearched) {
    WriteCatalogue(dir_.Path("LUM15.msg"), {{4, 'I', "from the current folder"}});
    WriteCatalogue(dir_.Path("bin/LUM16.msg"), {{4, 'I', "from bin"}});
    // The current folder is the parent of bin, so "" and "." would lead to LUM15.msg, and a
    // relative "bin" to LUM16.msg, if such entries were followed. In ":.:" a "." stands between
    // two empty entries.
    for (const char* path : {"", ".", ":.:", "bin", "./bin:"}) {
        ScopedEnv relative("PATH", path);
        EXPECT_EQ(Lookup("PUM15004"), "") << path;
        EXPECT_EQ(rc_, 12) << path;
        EXPECT_EQ(Lookup("PUM16004"), "") << path;
        EXPECT_EQ(rc_, 12) << path;
    }
    // A missing folder and an empty entry do not end the search; the absolute bin folder behind
    // them is still reached.
    ScopedEnv absolute("PATH", "/nonexistent::" + dir_.Path("bin"));
    EXPECT_EQ(Lookup("PUM16004"), "from bin");
    EXPECT_EQ(Lookup("PUM15004"), "");
    EXPECT_EQ(rc_, 12);
}

TEST_F(CatalogueTest, InsertsAndMarkers) {
    const int32_t fortyTwoLong = 42;
    const int32_t hexValue = 9015;
    const int32_t minusOne = -1;
    WriteCatalogue(dir_.Path("bin/LUM45.msg"), {{0, 'I', "Value %1 is wrong"},
                                                {1, 'E', "[%1][%2][%3][%4][%5]"},
                                                {2, 'W', "keep %0 and %x and 100%, drop %5."}});
    EXPECT_EQ(Lookup("LUM45000", {{&kFortyTwo, LUMC_INSERT_INT}}), "Value 42 is wrong");
    EXPECT_EQ(length_, 17);
    EXPECT_EQ(cv_->context->lastSeverity, 'I');
    // The type decides how the pointer is read. 9015 is 2337 in hexadecimal, -1 shows all 32 bits
    // as ffffffff, and a positive type is a byte count, so 3 takes "abc" from "abcdef".
    EXPECT_EQ(Lookup("LUM45001", {{&fortyTwoLong, LUMC_INSERT_LONG},
                                  {&hexValue, LUMC_INSERT_HEX},
                                  {&minusOne, LUMC_INSERT_HEX},
                                  {"abcdef", 3},
                                  {"str", LUMC_INSERT_STRING}}),
              "[42][2337][ffffffff][abc][str]");
    // Only %1 to %9 are markers, so %0, %x and a lone % stay in the text. A marker without an
    // insert, here %5 with two given, is replaced by nothing.
    EXPECT_EQ(Lookup("LUM45002", {{"a", LUMC_INSERT_STRING}, {"b", LUMC_INSERT_STRING}}),
              "keep %0 and %x and 100%, drop .");
    EXPECT_EQ(Lookup("LUM45001", {{"a", LUMC_INSERT_STRING}, {nullptr, 0}, {"c", LUMC_INSERT_STRING}}),
              "[a][][][][]") << "a null pointer ends the list";
    Lookup("LUM45000", {{"a", -3}});
    EXPECT_EQ(rc_, 16) << "type -3 is not valid";
}

// One lookup in the LUM20 catalogue with the expected result. The name becomes part of the test's
// name, so it must be unique and made of letters, digits or underscores.
struct RangeCase {
    const char* name;
    const char* id;
    int32_t max;
    int32_t rcode;
    int32_t length;
};

class CatalogueRangeTest : public CatalogueTest, public ::testing::WithParamInterface<RangeCase> {};

TEST_P(CatalogueRangeTest, NumbersAndLengths) {
    const RangeCase& c = GetParam();
    // A severity that no message of this catalogue has, so a failed lookup that overwrote it would
    // show.
    cv_->context->lastSeverity = 'Q';
    // Numbers 10 to 12 exist, which makes 9 and 13 the nearest misses. "VKT7 VKT7" has 9 bytes and
    // each word grows by 5, so the rewritten text needs 19: a maximum of 19 passes and 18 gives
    // rcode 24.
    WriteCatalogue(dir_.Path("bin/LUM20.msg"), {{10, 'I', "0123456789"}, {11, 'S', ""}, {12, 'I', "VKT7 VKT7"}});
    Lookup(c.id, {}, c.max);
    EXPECT_EQ(rc_, c.rcode);
    EXPECT_EQ(length_, c.length);
    if (c.rcode != 0) {
        EXPECT_EQ(cv_->context->lastSeverity, 'Q') << "kept after a failure";
    }
}

// The maximum counts text bytes alone, with no room kept for a NUL: ten characters fit into 10. A
// message that exists but is empty gives rcode 16, like a number out of range or an id without
// one.
const RangeCase kRangeCases[] = {
    {"ExactMaximum", "LUM20010", 10, 0, 10},
    {"OneMoreThanMaximum", "LUM20010", 9, 24, 0},
    {"FarBeyondMaximum", "LUM20010", 3, 24, 0},
    {"BelowFirst", "LUM20009", 100, 16, 0},
    {"AboveLast", "LUM20013", 100, 16, 0},
    {"EmptyText", "LUM20011", 100, 16, 0},
    {"RewrittenFits", "LUM20012", 19, 0, 19},
    {"RewrittenTooLong", "LUM20012", 18, 24, 0},
    {"ShortId", "LUM20", 100, 16, 0},
};

INSTANTIATE_TEST_SUITE_P(Ranges, CatalogueRangeTest, ::testing::ValuesIn(kRangeCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(CatalogueTest, EmptyIdJoinsInserts) {
    const int seven = 7;
    EXPECT_EQ(Lookup("", {{"abc", LUMC_INSERT_STRING}, {&seven, LUMC_INSERT_INT}}), "abc 7");
    EXPECT_EQ(length_, 5);
    EXPECT_EQ(rc_, 0);
    EXPECT_EQ(Lookup(" blank first", {{"x", 1}}), "x");
    EXPECT_STREQ(idBuffer_, " blank first") << "not rewritten";
    EXPECT_EQ(Lookup("", {}), "");
    EXPECT_EQ(rc_, 0);
    // The joining blank counts too: 3 + 1 + 2 = 6 bytes, one more than the maximum of 5.
    Lookup("", {{"abc", LUMC_INSERT_STRING}, {"de", LUMC_INSERT_STRING}}, 5);
    EXPECT_EQ(rc_, 24);
}

TEST_F(CatalogueTest, MissingCatalogueAndBuiltInTexts) {
    EXPECT_EQ(Lookup("PUM19040"), "");
    EXPECT_EQ(rc_, 12);
    EXPECT_STREQ(idBuffer_, "LUM19040") << "rewritten even on failure";
    // The first insert becomes the MsgID and the other eight possible ones the Info fields, hence
    // seven commas even when only 42 is given. This needs a bin folder without a LUM15 catalogue.
    EXPECT_EQ(Lookup("PUM15002", {{"LUM19040", LUMC_INSERT_STRING}, {&kFortyTwo, LUMC_INSERT_INT}}),
              "Message file not found.\nMsgID:LUM19040\nInfo:42,,,,,,,\n");
    EXPECT_EQ(rc_, 0);
    EXPECT_EQ(cv_->context->lastSeverity, 'D');
    EXPECT_EQ(Lookup("PUM15003", {{"X", LUMC_INSERT_STRING}}), "Message not found.\nMsgID:X\nInfo     :,,,,,,,\n");
    EXPECT_EQ(rc_, 0);
    // Also when the file exists but lacks the message.
    WriteCatalogue(dir_.Path("bin/LUM15.msg"), {{7, 'I', "seven"}});
    Lookup("PUM15003");
    EXPECT_EQ(rc_, 0);
    EXPECT_EQ(cv_->context->lastSeverity, 'D');
}

TEST_F(CatalogueTest, ProductWordsAreRewritten) {
    WriteCatalogue(dir_.Path("bin/LUM30.msg"), {{1, 'I', "DREXCT-SV and DREXCT, drexct"},
                                                {2, 'I', "on VKT7 and VKT7"},
                                                {3, 'I', "\x82\x63\x82\x71\x82\x64\x82\x77\x82\x62\x82\x73\x82\xA0"}});
    // Capital and small spellings are rewritten separately, "DREXCT" to "QD" and "drexct" to "qd",
    // and the "-SV" behind a word is kept.
    EXPECT_EQ(Lookup("LUM30001"), "QD-SV and QD, qd");
    EXPECT_EQ(Lookup("LUM30002"), "on Pellarine and Pellarine");
    // 16 bytes in the catalogue plus 5 for each of the two words gives 26; the length returned is
    // that of the rewritten text.
    EXPECT_EQ(length_, static_cast<int32_t>(std::strlen("on VKT7 and VKT7")) + 10);
    EXPECT_EQ(Lookup("LUM30003"), "\x82\x70\x82\x63\x82\xA0");
}

TEST_F(CatalogueTest, FileVariants) {
    lumc::testing::CatalogueLayout wide;
    wide.narrowOffsets = false;
    WriteCatalogue(dir_.Path("bin/LUM31.msg"), {{5, 'U', "wide offsets"}, {6, 'I', "nul ended", true}}, wide);
    EXPECT_EQ(Lookup("LUM31005"), "wide offsets");
    EXPECT_EQ(Lookup("LUM31006"), "nul ended");
    // With 47 bytes the file is longer than the 24-byte header, so the wrong last letter of the
    // magic is the reason for the refusal. The temporary stream closes at the end of the
    // statement, before the lookup opens the file.
    std::ofstream(dir_.Path("bin/LUM32.msg"), std::ios::binary) << std::string("\x07PUMMSX", 7) + std::string(40, '\0');
    Lookup("LUM32001");
    EXPECT_EQ(rc_, 12) << "wrong magic";
    std::ofstream(dir_.Path("bin/LUM33.msg"), std::ios::binary) << "\x07PUMMSG";
    Lookup("LUM33001");
    EXPECT_EQ(rc_, 12) << "short header";
}

TEST_F(CatalogueTest, RecordWithoutEndByteStopsAtWhatWasRead) {
    std::string file = lumc::testing::BuildCatalogue({{1, 'I', "x"}});
    file.pop_back();  // the end byte 0x1A
    file += std::string(2000, 'y');
    std::ofstream(dir_.Path("bin/LUM34.msg"), std::ios::binary) << file;
    Lookup("LUM34001", {}, 2000);
    EXPECT_EQ(rc_, 0);
    // NUL, severity letter and blank take 3 of the 1024 bytes, which leaves 1021 for the text: the
    // "x" and 1020 of the "y". The maximum of 2000 is larger, so it is not what cuts the text.
    EXPECT_EQ(length_, 1024 - 3) << "the record is read as 1024 bytes at most";
}

TEST_F(CatalogueTest, Pumcm020FillsTheInformation) {
    WriteCatalogue(dir_.Path("bin/LUM45.msg"), {{0, 'E', "Value %1 is wrong"}});
    char id[] = "PUM45000E";
    char info[LUMC_MESSAGE_INFO_SIZE];
    // The fill shows that all ten bytes get written: eight of the rewritten id, the severity
    // letter and the closing NUL.
    std::memset(info, 'Z', sizeof info);
    const LumcMessageInsert inserts[] = {{&kFortyTwo, LUMC_INSERT_INT}};
    EXPECT_EQ(PUMCM020(cv_, &rc_, id, 1023, text_, &length_, inserts, 1, info), 0);
    EXPECT_EQ(std::string(text_, static_cast<size_t>(length_)), "Value 42 is wrong");
    EXPECT_EQ(std::string(info, sizeof info), std::string("LUM45000E\0", 10));
}

TEST_F(CatalogueTest, ExportedGetmgCalls) {
    WriteCatalogue(dir_.Path("bin/LUM45.msg"), {{9, 'I', "%1-%2-%3-%9"}});
    char id[] = "PUM45009";
    // Inserts are passed as pairs of pointer and type, as many pairs as the digit in the
    // function's name. The first call rewrites id in place, and the later calls start from the
    // "LUM" form.
    EXPECT_EQ(GETMG2(cv_, &rc_, id, 0, 1024, text_, &length_, "a", LUMC_INSERT_STRING, "b", 1), 0);
    EXPECT_EQ(std::string(text_, static_cast<size_t>(length_)), "a-b--");
    EXPECT_EQ(GETMG9(cv_, &rc_, id, 0, 1024, text_, &length_, "1", 1, "2", 1, "3", 1, "4", 1, "5", 1, "6", 1, "7", 1,
                     "8", 1, "9", 1),
              0);
    EXPECT_EQ(std::string(text_, static_cast<size_t>(length_)), "1-2-3-9");
    EXPECT_EQ(GETMG0(cv_, &rc_, id, 0, 1024, text_, &length_), 0);
    EXPECT_EQ(std::string(text_, static_cast<size_t>(length_)), "---");
}

TEST(CatalogueWriter, ParsesTheTextList) {
    std::vector<std::pair<std::string, CatalogueMessage>> messages;
    std::string error;
    // The comment line yields no message, the written escapes \n and \x82 become single bytes, and
    // the CR before the line end is dropped. The id is split into the catalogue name "LUM15" and
    // the number 2.
    ASSERT_TRUE(lumc::testing::ParseMessageList("# comment\nPUM15002 I Value %1\\n\\x82\\xA0\r\n", &messages, &error))
        << error;
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].first, "LUM15");
    EXPECT_EQ(messages[0].second.number, 2);
    EXPECT_EQ(messages[0].second.severity, 'I');
    EXPECT_EQ(messages[0].second.text, "Value %1\n\x82\xA0");
    EXPECT_FALSE(lumc::testing::ParseMessageList("PUM1 I x\n", &messages, &error));
    EXPECT_NE(error.find("line 1"), std::string::npos);
}

}  // namespace
