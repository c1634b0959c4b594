// The parts of qvezrreportput that need no engine: period texts, serial numbers, the account and
// its cipher, the report texts and the error details.
#include "reportput.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <climits>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "cipher_keyword.h"
#include "password_cipher.h"
#include "reportput_test_support.h"
#include "scoped_machine_root.h"

namespace {

namespace fs = std::filesystem;
using qv::testing::Enciphered;
using qv::testing::ReadFile;

// Noon, with tm_isdst at -1 so that mktime finds out itself whether summer time applies, keeps an
// hour's shift from moving the result to a neighbouring date.
time_t LocalTime(int year, int month, int day) {
    struct tm t {};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = 12;
    t.tm_isdst = -1;
    return mktime(&t);
}

// PeriodTexts gets "now" as an argument, so a fixed 31 March makes the month rows reach days that
// do not exist: one month after it is 31 April, which becomes 1 May and gives "2026/05". In the
// overflow rows the from text is made before the to text, so a failure on the to side leaves
// "2026/03" or "2026/03/31" standing in from. The result tells the four overflows apart: months or
// days, from or to.
TEST(PeriodTexts, EachKindFromTheControlPointsValues) {
    const time_t now = LocalTime(2026, 3, 31);
    struct Case {
        const char* name;
        PeriodValues period;
        uint32_t result;
        const char* from;
        const char* to;
    } const cases[] = {
        {"Months", {0, 2026, 4, 9, 2026, 5, 9, 0, 0, 0, 0, 0, 0}, 0, "2026/04", "2026/05"},
        {"Days", {1, 2026, 4, 1, 2026, 4, 30, 0, 0, 0, 0, 0, 0}, 0, "2026/04/01", "2026/04/30"},
        // 31 February does not exist and carries into March; direction 1 is before now, any other after.
        {"MonthBeforeOnTheLastDay", {2, 0, 0, 0, 0, 0, 0, 1, 1, 0, 0, 0, 0}, 0, "2026/03", "2026/03"},
        {"MonthAfterOnTheLastDay", {2, 0, 0, 0, 0, 0, 0, 2, 1, 0, 0, 1, 0}, 0, "2026/05", "2026/05"},
        {"DaysAround", {3, 0, 0, 0, 0, 0, 0, 1, 0, 31, 0, 0, 1}, 0, "2026/02/28", "2026/04/01"},
        {"OtherKind", {4, 2026, 4, 1, 2026, 4, 30, 0, 0, 0, 0, 0, 0}, 0, "", ""},
        {"MonthsOverflow", {2, 0, 0, 0, 0, 0, 0, 0, INT_MAX, 0, 0, 0, 0}, 10410, "", ""},
        {"MonthsToOverflow", {2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, INT_MAX, 0}, 10420, "2026/03", ""},
        {"DaysOverflow", {3, 0, 0, 0, 0, 0, 0, 0, 0, INT_MAX, 0, 0, 0}, 10430, "", ""},
        {"DaysToOverflow", {3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, INT_MAX}, 10440, "2026/03/31", ""},
    };
    for (const Case& c : cases) {
        // Both texts start as "x", so a row that expects "" proves that PeriodTexts cleared the
        // text and did not merely leave it alone.
        std::string from = "x", to = "x";
        EXPECT_EQ(PeriodTexts(c.period, now, &from, &to), c.result) << c.name;
        EXPECT_EQ(from, c.from) << c.name;
        EXPECT_EQ(to, c.to) << c.name;
    }
}

// The ids do not follow the order of the codes, so each pair is spelled out. Codes 4, 15, 0 and 81
// share 0x80000D43, which means that this id alone does not tell which code came in.
TEST(EngineDetailId, CodesOfTheTableAndEveryOtherToTheLastDetail) {
    const std::pair<int, uint32_t> cases[] = {{3, 0x80000D34},  {5, 0x80000D35},  {6, 0x80000D36},  {25, 0x80000D37},
                                              {7, 0x80000D38},  {9, 0x80000D39},  {10, 0x80000D3A}, {26, 0x80000D3B},
                                              {11, 0x80000D3C}, {17, 0x80000D3D}, {19, 0x80000D3E}, {12, 0x80000D3F},
                                              {14, 0x80000D40}, {13, 0x80000D41}, {16, 0x80000D42}, {4, 0x80000D43},
                                              {15, 0x80000D43}, {0, 0x80000D43},  {81, 0x80000D43}};
    for (const auto& [code, id] : cases)
        EXPECT_EQ(EngineDetailId(code), id) << code;
}

class ReportPutPartsTest : public ::testing::Test {
protected:
    // Zeroing by memset is right only while CMDINFO stays a plain struct; a member with a
    // constructor, such as a std::string, would be overwritten by it.
    ReportPutPartsTest() { std::memset(&info_, 0, sizeof info_); }
    std::string Path(const std::string& name) const { return dir_.Path(name); }
    // The unnamed stream is destroyed at the end of its statement, so the bytes are in the file
    // before chmod runs. The explicit chmod is needed because the umask shapes the mode of a new
    // file and a rewritten file keeps its old one.
    static void Write(const std::string& path, const std::string& bytes, mode_t mode = 0600) {
        std::ofstream(path, std::ios::binary) << bytes;
        ::chmod(path.c_str(), mode);
    }
    // GoogleTest builds a new fixture for every TEST_F, so files written by one test are not met
    // by another through this member.
    qv::testing::TempDir dir_;
    CMDINFO info_;
};

// The result is the first free number: 0 stands for the bare name, 1 to 99 for the numbered ones,
// and -1 says that none is left. The extension counts as part of the name, so a taken .html leaves
// .csv at 0.
TEST_F(ReportPutPartsTest, SerialNumbersOfEachNameOnItsOwn) {
    const std::string base = Path("r_20261217");
    EXPECT_EQ(GetSerialNumber(&info_, base.c_str(), ".html"), 0);
    Write(base + ".html", "");
    EXPECT_EQ(GetSerialNumber(&info_, base.c_str(), ".html"), 1);
    EXPECT_EQ(GetSerialNumber(&info_, base.c_str(), ".csv"), 0);
    Write(base + "_01.html", "");
    Write(base + "_03.html", "");
    // With the bare name, 01 and 03 taken the answer is 2, so the search fills the first gap and
    // does not continue after the highest number.
    EXPECT_EQ(GetSerialNumber(&info_, base.c_str(), ".html"), 2);
    // Together with the bare name written above, this takes every name the search may offer; 01
    // and 03 are simply written again.
    for (int n = 1; n <= 99; ++n)
        Write(SerialName(base, n, ".html"), "");
    // Pins the two-digit form, since the loop above blocks the search only if SerialName builds
    // the same names that GetSerialNumber tests.
    EXPECT_EQ(SerialName(base, 99, ".html"), base + "_99.html");
    EXPECT_EQ(GetSerialNumber(&info_, base.c_str(), ".html"), -1);
    // A name that cannot be tested (a file where a folder should be) is no free name.
    Write(Path("plain"), "");
    // A path that leads through a plain file fails with ENOTDIR and not with ENOENT, so it must
    // not be taken for "does not exist". IsExistFile reports 255 for it and GetSerialNumber turns
    // that into -1.
    EXPECT_EQ(IsExistFile(&info_, Path("plain/r.html").c_str()), 255);
    EXPECT_EQ(GetSerialNumber(&info_, Path("plain/r").c_str(), ".html"), -1);
}

// The longest accepted values are 79 bytes for the user and 88 for the cipher text; one byte more
// gives -1 and not a shortened value. A file without the section or without a key is no error and
// leaves the value empty, and an empty repetition of a key does not wipe out the earlier value.
TEST_F(ReportPutPartsTest, AccountValuesMustFitTheirBuffers) {
    struct Case {
        const char* name;
        std::string content;
        int result;
        std::string user;
        std::string cipher;
    } const cases[] = {
        {"Both", "[TrenholdiaKestrelix]\nUserName=alice\nPassword=abcd\n", 0, "alice", "abcd"},
        {"LastNonEmptyWins", "[TrenholdiaKestrelix]\nUserName=a\nUserName=\nPassword=x\nPassword=yz\n", 0, "a", "yz"},
        {"OtherSectionOnly", "[Directory]\nUserName=bob\n", 0, "", ""},
        {"LongestUser", "[TrenholdiaKestrelix]\nUserName=" + std::string(79, 'u') + "\n", 0, std::string(79, 'u'), ""},
        {"UserTooLong", "[TrenholdiaKestrelix]\nUserName=" + std::string(80, 'u') + "\n", -1, "", ""},
        {"LongestCipher", "[TrenholdiaKestrelix]\nPassword=" + std::string(88, 'p') + "\n", 0, "",
         std::string(88, 'p')},
        {"CipherTooLong", "[TrenholdiaKestrelix]\nPassword=" + std::string(89, 'p') + "\n", -1, "", ""},
        {"SyntaxError", "[TrenholdiaKestrelix\n", -1, "", ""},
    };
    for (const Case& c : cases) {
        Write(Path("qvezrconf.ini"), c.content);
        // New empty buffers for every row, so nothing from the row before can pass for a value
        // read in this one.
        char user[RPTPUT_USER_SIZE] = "", cipher[RPTPUT_CIPHER_SIZE] = "";
        EXPECT_EQ(ReadAccount(Path("qvezrconf.ini").c_str(), user, cipher), c.result) << c.name;
        // The buffers are compared only after success; what they hold after -1 is not fixed by
        // this test.
        if (c.result == 0) {
            EXPECT_EQ(user, c.user) << c.name;
            EXPECT_EQ(cipher, c.cipher) << c.name;
        }
    }
    char user[RPTPUT_USER_SIZE] = "", cipher[RPTPUT_CIPHER_SIZE] = "";
    // A missing file is an error here, unlike a file that merely lacks the section.
    EXPECT_EQ(ReadAccount(Path("missing.ini").c_str(), user, cipher), -1);
}

// The answer time-out of the settings section in seconds; a minute without one.
TEST_F(ReportPutPartsTest, AnswerTimeoutOfTheSettings) {
    // An absent key gives 0 and the default, while a key that is present but malformed gives -1
    // and does not fall back quietly. 99999999999 is all digits but lies above 4294967295, the
    // largest value of a uint32_t.
    struct Case {
        const char* name;
        std::string content;
        int result;
        uint32_t seconds;
    } const cases[] = {
        {"Default", "[TrenholdiaKestrelix]\r\nUserName=alice\r\n", 0, RPTPUT_ANSWER_TIMEOUT_DEFAULT},
        {"Given", "[TrenholdiaKestrelix]\r\nAnswerTimeout=5\r\n", 0, 5},
        {"ADay", "[TrenholdiaKestrelix]\r\nAnswerTimeout=86400\r\n", 0, 86400},
        {"OtherSection", "[Other]\r\nAnswerTimeout=5\r\n", 0, RPTPUT_ANSWER_TIMEOUT_DEFAULT},
        {"Negative", "[TrenholdiaKestrelix]\r\nAnswerTimeout=-5\r\n", -1, RPTPUT_ANSWER_TIMEOUT_DEFAULT},
        {"Trailing", "[TrenholdiaKestrelix]\r\nAnswerTimeout=5s\r\n", -1, RPTPUT_ANSWER_TIMEOUT_DEFAULT},
        {"Huge", "[TrenholdiaKestrelix]\r\nAnswerTimeout=99999999999\r\n", -1, RPTPUT_ANSWER_TIMEOUT_DEFAULT},
    };
    for (const Case& c : cases) {
        Write(Path("qvezrconf.ini"), c.content);
        // Starting at 0, which no row expects, shows that ReadAnswerTimeout writes the default
        // itself.
        uint32_t seconds = 0;
        EXPECT_EQ(ReadAnswerTimeout(Path("qvezrconf.ini").c_str(), &seconds), c.result) << c.name;
        if (c.result == 0) {
            EXPECT_EQ(seconds, c.seconds) << c.name;
        }
    }
    uint32_t seconds = 0;
    EXPECT_EQ(ReadAnswerTimeout(Path("missing.ini").c_str(), &seconds), -1);
}

TEST_F(ReportPutPartsTest, PasswordDeciphersUnderTheKeyWordsAndTheCipherTextIsCleared) {
    // The key words must be on disk before Enciphered runs, because it reads them from this
    // folder, as CryptPassword does later.
    Write(Path(CRYPT_KEYWORD_FILE), "[Cipher]\nKeyWord1=first\nKeyWord2=second\n");
    const std::string cipher_text = Enciphered(dir_.path(), "secret");
    // Enciphered returns "" on failure; stopping here keeps a broken set-up from looking like a
    // fault in CryptPassword.
    ASSERT_FALSE(cipher_text.empty());
    // The results separate the causes: 1 when the key words are refused, here because their file
    // has mode 0644, and 2 when the stored text cannot be deciphered.
    struct Case {
        const char* name;
        std::string cipher;
        mode_t key_mode;
        int result;
    } const cases[] = {
        {"Deciphers", cipher_text, 0600, 0},
        {"NotRadix64", "!!!!", 0600, 2},
        {"KeyWordsReadableByOthers", cipher_text, 0644, 1},
    };
    // Each row sets the mode of the key word file anew, so the rows do not depend on their order.
    for (const Case& c : cases) {
        ::chmod(Path(CRYPT_KEYWORD_FILE).c_str(), c.key_mode);
        char plain[RPTPUT_PLAIN_SIZE] = "", cipher[RPTPUT_CIPHER_SIZE] = "";
        // CryptPassword clears the buffer it is given, so it gets a copy and the table's text
        // stays whole.
        std::snprintf(cipher, sizeof cipher, "%s", c.cipher.c_str());
        EXPECT_EQ(CryptPassword(&info_, dir_.path().c_str(), plain, cipher, CRYPT_MODE_DECRYPT_ANY), c.result)
            << c.name;
        EXPECT_STREQ(plain, c.result == 0 ? "secret" : "") << c.name;
        // Compares the full buffer and not just up to the first NUL, so remains of the cipher text
        // behind a leading zero would be noticed. This holds for the failing rows too.
        EXPECT_EQ(std::string(cipher, sizeof cipher), std::string(sizeof cipher, '\0')) << c.name;
    }
}

TEST_F(ReportPutPartsTest, ReportTextsTakeTheirDefaultsWhenEmptyOrMissing) {
    ReportSettings texts;
    // Unlike the account and the time-out, the report texts may lack their file altogether: the
    // result is 0 and the defaults apply.
    ASSERT_EQ(ReadReportTexts(&info_, Path("none.ini").c_str(), &texts), 0);
    EXPECT_EQ(texts.report, "\x93\x5f\x8c\x9f\x83\x8c\x83\x7c\x81\x5b\x83\x67");
    EXPECT_EQ(texts.user_name, "\x92\x53\x93\x96\x8e\xd2");
    // An empty value counts as not given, so UserName falls back to its default, while the markup
    // in Report is passed on without escaping.
    Write(Path("texts.ini"), "[REPORTTEXT]\nReport=<b>R</b>\nUserName=\nResult=done\n");
    ASSERT_EQ(ReadReportTexts(&info_, Path("texts.ini").c_str(), &texts), 0);
    EXPECT_EQ(texts.report, "<b>R</b>");
    EXPECT_EQ(texts.user_name, "\x92\x53\x93\x96\x8e\xd2");
    EXPECT_EQ(texts.result, "done");
    // A line without an equals sign is a syntax error, which gives -1 even though a missing file
    // does not.
    Write(Path("bad.ini"), "[REPORTTEXT]\nReport\n");
    EXPECT_EQ(ReadReportTexts(&info_, Path("bad.ini").c_str(), &texts), -1);
}

// On a machine of code page 65001 the file's texts are UTF-8 and become the CP932 of the page; on a
// Shift_JIS machine they are CP932 already and stay as written.
TEST_F(ReportPutPartsTest, ReportTextsOfAUtf8MachineBecomeCp932) {
    qv::testing::ScopedMachineRoot machine;
    // The literal is split after \xbc because a hex escape takes in every hex digit that follows,
    // and the "fe" of "fer" would become part of it.
    Write(Path("texts.ini"), "[REPORTTEXT]\nReport=\xe7\x82\xb9\xe6\xa4\x9c <b>\xe2\x82\xac</b>\n"
                             "UserName=Pr\xc3\xbc" "fer\nResult=\xe5\xa0\xb1\xff!\n");
    ReportSettings texts;
    ASSERT_EQ(ReadReportTexts(&info_, Path("texts.ini").c_str(), &texts), 0);
    EXPECT_EQ(texts.report, "\xe7\x82\xb9\xe6\xa4\x9c <b>\xe2\x82\xac</b>") << "code page 932, the default";
    // The same file is read again after the code page has changed, so ReadReportTexts must look
    // the code page up on each call; a value kept from the first read would fail the checks below.
    machine.WriteFile("registry.txt", "[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Control\\Nls\\CodePage]\n"
                                      "\"ACP\"=sz:65001\n");
    ASSERT_EQ(ReadReportTexts(&info_, Path("texts.ini").c_str(), &texts), 0);
    EXPECT_EQ(texts.report, "\x93\x5f\x8c\x9f <b>?</b>"); // "点検", and the euro sign CP932 lacks
    // The two UTF-8 bytes of the u umlaut become one question mark: the replacement is per
    // character, not per byte.
    EXPECT_EQ(texts.user_name, "Pr?fer");
    EXPECT_EQ(texts.result, "\x95\xf1?!"); // "報" and a byte that begins no character
}

} // namespace
