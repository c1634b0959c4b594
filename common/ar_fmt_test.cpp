/*
 * Tests the numbered messages from the built message library through to stream, buffer and
 * event-log output. The MessageLibrary tests load the library file directly and compare its two
 * language tables. The MessageTest cases run against a test machine root, where they set registry
 * values, write small message files and read back the event log. Label, source and table are
 * process-wide, so the fixture sets them before each test and clears the first two afterwards.
 */
#include "ar_fmt.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "event_log.h"
#include "ezr_msgdb.h"
#include "message_file.h"
#include "registry.h"
#include "scoped_machine_root.h"
#include "thread_locale.h"

namespace {

namespace platform = qv::platform;
using platform::RegHive;
using platform::RegValue;

const std::string kMessageLibrary = std::string(QV_BUILD_DIR) + "/lib/qvezrmsg.msg";
const std::string kEventKey = std::string(AR_EVENTLOG_KEY) + "\\qvezr";

// Runs a printing function on a memory stream and hands back what it wrote.
template <typename Print> std::string Captured(Print print, int* rc) {
    char* data = nullptr;
    size_t size = 0;
    FILE* stream = open_memstream(&data, &size);
    *rc = print(stream);
    // The stream has to be closed before data and size are read, since open_memstream brings them
    // up to date on a flush or close. The buffer then belongs to the caller, hence the free below.
    std::fclose(stream);
    std::string text(data, size);
    std::free(data);
    return text;
}

// Registers the real message table and a fixed label, and starts without an event source, so a
// test that wants message files or events must call AR_setcat("qvezr") itself.
class MessageTest : public qv::testing::MachineRootTest {
protected:
    void SetUp() override {
        AR_setlabel("AP:qvezrlogcnvt");
        AR_setcat("");
        AR_setdb(ezr_msgdb);
    }
    void TearDown() override {
        // The table stays registered, because AR_setdb takes null as a query.
        AR_setlabel(nullptr);
        AR_setcat("");
    }
    void UseMessageFiles(const std::string& files) {
        ASSERT_EQ(
            platform::RegSetValue(RegHive::LocalMachine, kEventKey, AR_EVENTMESSAGEFILE, RegValue::ExpandSz(files)), 0);
    }
    void UseJapaneseLocale() {
        // 0x0411 has both bits of 0x11, so this also switches the severity words to Japanese.
        ASSERT_EQ(platform::RegSetValue(RegHive::LocalMachine, platform::kLanguageKey, platform::kLanguageValue,
                                        RegValue::Sz("0411")),
                  0);
    }
    std::string EventLines() { return qv::testing::ReadFile(platform::EventLogPath("qvezr")); }
};

// Guards the library against a message added in one language and forgotten in the other. The fixed
// totals of ids and blocks have to be adjusted whenever messages are added or removed.
TEST(MessageLibrary, BothLanguagesHoldTheSameIdsInConsecutiveBlocks) {
    std::optional<platform::MessageFile> file = platform::LoadMessageFile(kMessageLibrary);
    ASSERT_TRUE(file.has_value());
    ASSERT_EQ(file->tables.size(), 2u);
    std::vector<uint32_t> english;
    std::vector<uint32_t> japanese;
    // The tables are keyed by language number: 1033 is 0x0409, English, and 1041 is 0x0411,
    // Japanese.
    for (const auto& [id, text] : file->tables.at(1033)) {
        english.push_back(id);
        EXPECT_TRUE(text.size() > 2 && text.compare(text.size() - 2, 2, "\r\n") == 0) << std::hex << id;
    }
    for (const auto& [id, text] : file->tables.at(1041))
        japanese.push_back(id);
    EXPECT_EQ(english, japanese);
    ASSERT_EQ(english.size(), 147u);
    // The first id opens a block and each gap opens another: 5, 6, 9 would give 2.
    int blocks = 1;
    for (size_t i = 1; i < english.size(); ++i)
        blocks += english[i] != english[i - 1] + 1;
    EXPECT_EQ(blocks, 35);
    // Every id of the library is a number the built-in table may print.
    std::set<uint32_t> table_numbers;
    for (const AR_MSGDB* row = ezr_msgdb; row->msg != nullptr; ++row)
        table_numbers.insert(row->no);
    // A library id without a table row could not be printed, since the table lookup comes before
    // the message files.
    for (uint32_t id : english)
        EXPECT_TRUE(table_numbers.count(id & 0xFFFF)) << std::hex << id;
}

// Pins 16 consecutive ids, 3380 to 3395, whose English entry is a symbolic name while the Japanese
// entry is a sentence. Both are stored with a closing CR LF, which is added to the expected text
// in the loop.
TEST(MessageLibrary, ReportMessagesHaveSymbolicEnglishNamesAndJapaneseSentences) {
    const std::map<uint32_t, std::pair<const char*, const char*>> expected = {
        {0x80000D34, {"EZRMSG_RPTPUT_EPELLARINE", "Pellarine/RDBが使用できません。"}},
        {0x80000D35, {"EZRMSG_RPTPUT_ESERVERENV", "Kestrelixサーバの環境が正しくありません。"}},
        {0x80000D36,
         {"EZRMSG_RPTPUT_ELOGON", "ユーザIDやパスワードの誤り、または何らかの理由でログオンに失敗しました。"}},
        {0x80000D37, {"EZRMSG_RPTPUT_ERECONNECT", "アプリケーションはすでにログオン済、または接続済です。"}},
        {0x80000D38,
         {"EZRMSG_RPTPUT_ECONNECT", "ユーザIDやパスワードの誤り、または何らかの理由で接続に失敗しました。"}},
        {0x80000D39, {"EZRMSG_RPTPUT_ESESSION", "セションが開かれていません。"}},
        {0x80000D3A, {"EZRMSG_RPTPUT_EOPEN", "問い合わせファイルの読み込みに失敗しました。"}},
        {0x80000D3B,
         {"EZRMSG_RPTPUT_EITEM", "問い合わせファイル内に使用できない管理ポイント、またはデータ項目があります。"}},
        {0x80000D3C, {"EZRMSG_RPTPUT_ECATALOG", "問い合わせファイルが読み込まれていません。"}},
        {0x80000D3D, {"EZRMSG_RPTPUT_ECONTROLPOINT", "管理ポイントの取得に失敗しました。"}},
        {0x80000D3E, {"EZRMSG_RPTPUT_ETYPE", "問い合わせファイル内に扱えない型の管理ポイントがあります。"}},
        {0x80000D3F, {"EZRMSG_RPTPUT_EEXECMD", "問い合わせファイルの実行に失敗しました。"}},
        {0x80000D40, {"EZRMSG_RPTPUT_EDOWNLOAD", "データのダウンロードに失敗しました。"}},
        {0x80000D41, {"EZRMSG_RPTPUT_EEXECUTE", "問い合わせファイルが実行されていません。"}},
        {0x80000D42, {"EZRMSG_RPTPUT_ESAVEDATA", "問い合わせ結果の保存に失敗しました。"}},
        {0x80000D43, {"EZRMSG_RPTPUT_EOTHER", "問い合わせの実行中にエラーが発生しました。"}},
    };
    std::optional<platform::MessageFile> file = platform::LoadMessageFile(kMessageLibrary);
    ASSERT_TRUE(file.has_value());
    for (const auto& [id, texts] : expected) {
        EXPECT_EQ(file->tables.at(1033).at(id), std::string(texts.first) + "\r\n");
        EXPECT_EQ(file->tables.at(1041).at(id), std::string(texts.second) + "\r\n");
    }
}

TEST_F(MessageTest, LabelledLines) {
    UseMessageFiles(kMessageLibrary);
    struct Case {
        const char* name;
        bool japanese;
        bool with_source;
        uint32_t id;
        std::string expected;
    };
    // The cases vary language, source and severity around number 3210. Those without a source take
    // their wording from the built-in table, and the last one has a number the table lacks, so
    // just the LF is written although a source is set.
    const std::vector<Case> cases = {
        {"english line from the library", false, true, 0x80000C8A,
         "AP:qvezrlogcnvt: Error: 3210:Out of sequence numbers of the normalization log file. Command line=cmd -x\n"},
        {"japanese severity word", true, true, 0x80000C8A,
         "AP:qvezrlogcnvt: \x83\x47\x83\x89\x81\x5B: 3210:"
         "\x90\xB3\x8B\x4B\x89\xBB\x83\x8D\x83\x4F\x83\x74\x83\x40\x83\x43\x83\x8B\x82\xCC\x92\xCA\x94\xD4\x82\xAA"
         "\x8C\xCD\x8A\x89\x82\xB5\x82\xDC\x82\xB5\x82\xBD\x81\x42\x83\x52\x83\x7D\x83\x93\x83\x68\x83\x89\x83\x43"
         "\x83\x93\x81\x81"
         "cmd -x\n"},
        {"information", false, true, 0x00000C80, "AP:qvezrlogcnvt: Information: 3200:Normalized the audit log file.\n"},
        {"both severity bits: no word", false, false, 0xC0000C8A,
         "AP:qvezrlogcnvt: : 3210:Out of sequence numbers of the normalization log file. Command line=cmd -x\n"},
        {"table text with inserts filled", false, false, 0x80000C8A,
         "AP:qvezrlogcnvt: Error: 3210:Out of sequence numbers of the normalization log file. Command line=cmd -x\n"},
        {"number not in the table", false, true, 0x80000001, "\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Set in every round, English included, because the registry value from a Japanese case
        // would otherwise carry over into the next.
        platform::RegSetValue(RegHive::LocalMachine, platform::kLanguageKey, platform::kLanguageValue,
                              RegValue::Sz(c.japanese ? "0411" : "0409"));
        AR_setcat(c.with_source ? "qvezr" : "");
        int rc = 0;
        std::string out = Captured([&](FILE* s) { return AR_pfmt(s, c.id, "cmd -x", nullptr); }, &rc);
        EXPECT_EQ(out, c.expected);
        // The lone LF marks the refused number, which must also give -1.
        EXPECT_EQ(rc, c.expected == "\n" ? -1 : 0);
    }
}

// Checks the record written for each severity. The type column reads 1 for severities 2 and 3, 2
// for severity 1 and 4 for severity 0, and the tab inside an insert is written as a backslash and
// "t" so that it does not split the column.
TEST_F(MessageTest, EventRecordsFollowTheSeverityAndCarryTheInserts) {
    AR_setcat("qvezr");
    int rc = 0;
    std::string out = Captured([](FILE* s) { return AR_lfmt(s, 0x80000001, "a\tb", nullptr); }, &rc);
    EXPECT_EQ(rc, -1); // not in the table: an empty line, but still an event
    EXPECT_EQ(out, "\n");
    // A null stream skips the printing but not the event.
    EXPECT_EQ(AR_lfmt(nullptr, 0xC0000C8A, "x", nullptr), 0);
    EXPECT_EQ(AR_lfmt(nullptr, 0x40000C8A, "y", nullptr), 0);
    EXPECT_EQ(AR_lfmt(nullptr, 0x00000C80, nullptr), 0);
    std::string lines = EventLines();
    // The tab before the line end belongs to the empty insert that is added after a short list.
    EXPECT_NE(lines.find("\tqvezr\t1\t0\t0x80000001\ta\\tb\t\n"), std::string::npos) << lines;
    EXPECT_NE(lines.find("\t1\t0\t0xC0000C8A\tx\t\n"), std::string::npos);
    EXPECT_NE(lines.find("\t2\t0\t0x40000C8A\ty\t\n"), std::string::npos);
    // Without inserts the added empty one is the only one, so a single tab follows the id.
    EXPECT_NE(lines.find("\t4\t0\t0x00000C80\t\n"), std::string::npos);

    // Twenty-one inserts: the first twenty reach the event, no empty one after them.
    std::vector<std::string> many;
    for (int i = 0; i < 21; ++i)
        many.push_back("i" + std::to_string(i));
    const char* p[21];
    for (int i = 0; i < 21; ++i)
        p[i] = many[i].c_str();
    // The null is met at index 21, past the limit of 20, so no empty insert is added; i20 is
    // dropped and the record ends with i19.
    AR_lfmt(nullptr, 0x80000C8B, p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7], p[8], p[9], p[10], p[11], p[12], p[13],
            p[14], p[15], p[16], p[17], p[18], p[19], p[20], nullptr);
    EXPECT_NE(EventLines().find("\ti18\ti19\n"), std::string::npos);
}

TEST_F(MessageTest, WithoutSourceNoEventIsWritten) {
    int rc = 0;
    Captured([](FILE* s) { return AR_lfmt(s, 0x80000C8A, "c", nullptr); }, &rc);
    EXPECT_EQ(rc, 0);
    struct stat st {};
    // The event log must not even be created when no source is set.
    EXPECT_NE(stat(root_.Path("eventlog").c_str(), &st), 0);
}

TEST_F(MessageTest, FailingEventLogGivesMinusOneAndStillPrints) {
    // A plain file at this path keeps the log folder from being made, which makes the report fail.
    root_.WriteFile("eventlog", "a plain file where the folder belongs");
    AR_setcat("qvezr");
    int rc = 0;
    std::string out = Captured([](FILE* s) { return AR_lfmt(s, 0x80000C8A, "c", nullptr); }, &rc);
    EXPECT_EQ(rc, -1);
    EXPECT_EQ(out,
              "AP:qvezrlogcnvt: Error: 3210:Out of sequence numbers of the normalization log file. Command line=c\n");
}

// The list names a file without the id, a file that does not exist and a file that has it; the
// first two must be passed over without ending the search.
TEST_F(MessageTest, SecondMessageFileGivesTheTextWhenTheFirstLacksTheId) {
    root_.WriteFile("first.msg", "1033\t0x80000C8B\tfirst %1\\r\\n\n");
    root_.WriteFile("second.msg", "1033\t0x80000C8A\tsecond %1%n%%\\r\\n\n");
    UseMessageFiles(root_.Path("first.dll") + ";" + root_.Path("missing.msg") + ";" + root_.Path("second.msg"));
    AR_setcat("qvezr");
    char buffer[AR_FMT_LINE_SIZE];
    ASSERT_EQ(AR_bfmt(buffer, 0x80000C8A, "x", nullptr), 0);
    // "%n" becomes CR LF and "%%" a single "%", while the CR LF that closes the stored message is
    // gone from the line.
    EXPECT_STREQ(buffer, "AP:qvezrlogcnvt: Error: 3210:second x\r\n%");
    ASSERT_EQ(AR_bfmt(buffer, 0x80000C8B, "y", nullptr), 0); // "first.dll" is read as "first.msg"
    EXPECT_STREQ(buffer, "AP:qvezrlogcnvt: Error: 3211:first y");
}

// With a Japanese thread locale neither file has the wanted language, yet the text is still found,
// first in an English-only file and then in a German-only one, through the second attempt with the
// neutral language.
TEST_F(MessageTest, FileWithoutTheThreadLanguageFallsBack) {
    UseJapaneseLocale();
    root_.WriteFile("english.msg", "1033\t0x80000C8A\tonly english %1\\r\\n\n");
    root_.WriteFile("german.msg", "1031\t0x80000C8A\tnur deutsch %1\\r\\n\n");
    AR_setcat("qvezr");
    char buffer[AR_FMT_LINE_SIZE];
    UseMessageFiles(root_.Path("english.msg"));
    ASSERT_EQ(AR_bfmt_nolabel(buffer, 0x80000C8A, "1", nullptr), 0);
    EXPECT_STREQ(buffer, "only english 1");
    UseMessageFiles(root_.Path("german.msg"));
    ASSERT_EQ(AR_bfmt_nolabel(buffer, 0x80000C8A, "2", nullptr), 0);
    EXPECT_STREQ(buffer, "nur deutsch 2");
}

TEST_F(MessageTest, BuffersStayUnchangedOnFailure) {
    // The known content shows whether a failing call wrote anything to the buffer.
    char buffer[AR_FMT_LINE_SIZE] = "untouched";
    EXPECT_EQ(AR_bfmt(buffer, 0x80000001, nullptr), -1);
    EXPECT_EQ(AR_bfmt_nolabel(buffer, 0x80000001, nullptr), -1);
    EXPECT_STREQ(buffer, "untouched");
    // A null buffer or stream gives 0 even though no insert is passed, because nothing is
    // formatted at all.
    EXPECT_EQ(AR_bfmt(nullptr, 0x80000C8A, nullptr), 0);
    EXPECT_EQ(AR_pfmt(nullptr, 0x80000C8A, nullptr), 0);
    // A placeholder without insert gives an empty text; insert text is never read as a format.
    ASSERT_EQ(AR_bfmt_nolabel(buffer, 0x800003FE, "%s%n", nullptr), 0);
    // The double space and the bare end after "=" are the places of placeholders that got no
    // insert.
    EXPECT_STREQ(buffer, "You cannot specify %s%n and  options at the same time. Command line=");
}

TEST_F(MessageTest, LongLinesAreCutOnACharacterBoundary) {
    // "Invalid option. Option=" is 23 bytes: a Shift_JIS character (trail byte 0x5C) at text bytes
    // 8190-8191 would be split by the 8191-byte limit, so the line ends before it.
    std::string insert(8200, 'a');
    // The text before the insert takes 23 bytes, so insert index 8167 is line index 8190, the last
    // byte the limit would keep. Keeping it would leave a lead byte without its trail byte.
    insert[8190 - 23] = '\x83';
    insert[8191 - 23] = '\x5C';
    char buffer[AR_FMT_LINE_SIZE];
    ASSERT_EQ(AR_bfmt_nolabel(buffer, 0x800003F7, insert.c_str(), nullptr), 0);
    EXPECT_EQ(std::string(buffer), ("Invalid option. Option=" + insert).substr(0, 8190));
    // With a plain letter in place of the lead byte, 0x5C is a character of its own, and the line
    // fills all 8191 bytes.
    insert[8190 - 23] = 'b';
    ASSERT_EQ(AR_bfmt_nolabel(buffer, 0x800003F7, insert.c_str(), nullptr), 0);
    EXPECT_EQ(std::string(buffer).size(), 8191u);
}

TEST_F(MessageTest, LabelAndSourceLimits) {
    AR_setlabel("123456789012345678901234567890");
    char buffer[AR_FMT_LINE_SIZE];
    ASSERT_EQ(AR_bfmt(buffer, 0x80000C8A, "c", nullptr), 0);
    // 25 characters are kept of the 30 given, and with ": " after them the prefix is 27 long.
    EXPECT_EQ(std::string(buffer).substr(0, 27), "1234567890123456789012345: ");
    AR_setcat("");
    EXPECT_EQ(AR_setcat(nullptr), nullptr);
    EXPECT_STREQ(AR_setcat("qvezr"), "qvezr");
    EXPECT_STREQ(AR_setcat(nullptr), "qvezr");
    // 40 characters go in and the 30 that are kept come back.
    EXPECT_STREQ(AR_setcat("1234567890123456789012345678901234567890"), "123456789012345678901234567890");
    EXPECT_EQ(AR_setcat(""), nullptr);
    EXPECT_EQ(AR_setcat(nullptr), nullptr);
    // Null changes nothing and returns the table registered in SetUp.
    EXPECT_EQ(AR_setdb(nullptr), ezr_msgdb);
}

} // namespace
