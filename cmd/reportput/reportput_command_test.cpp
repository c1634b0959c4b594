// qvezrreportput run as its own process on a host of the tool set, up to the logon: the refused
// command lines with their messages and the usage, the kinds each -O value names, and the settings
// that cannot serve the logon.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "cipher_keyword.h"
#include "code_page.h"
#include "event_log.h"
#include "reportput_test_support.h"
#include "tool_host_test_support.h"

namespace {

namespace fs = std::filesystem;
using qv::testing::CommandResult;
using qv::testing::Enciphered;
using qv::testing::ReadFile;
using qv::testing::Today;

// Every message on stderr starts with this label; Error() puts "Error: " behind it, and the
// message number follows directly.
const std::string kLabel = "AP:qvezrreportput: ";
// The English usage. It is expected only behind refusals by the option check; failures found later
// print their message alone.
const std::string kUsage = "Usage: qvezrreportput [-O {CSV | HTML | BOTH}] [-F] RequestFile SummaryReportFile\n";

// Runs the command as a child process and rebuilds the texts expected of it. Put() must come first
// in each check, because the expected messages quote cmdline_ and EventIds() reads the log which
// that run wrote.
class ReportPutCommandTest : public qv::testing::ToolHostTest {
protected:
    // Runs the program with its own name as word 0 and keeps the words, joined by single blanks,
    // as the command line the messages should quote. Nothing is quoted, so an empty argument shows
    // as two blanks in a row: {"-O", "", "daily"} gives "qvezrreportput -O  daily".
    CommandResult Put(const std::vector<std::string>& args) {
        std::vector<std::string> words{"qvezrreportput"};
        words.insert(words.end(), args.begin(), args.end());
        cmdline_.clear();
        // Starting without a log lets EventIds() return the records of this run alone, which the
        // loops over many cases rely on.
        fs::remove(qv::platform::EventLogPath("qvezr"));
        for (const std::string& w : words)
            cmdline_ += (cmdline_.empty() ? "" : " ") + w;
        return Run(QV_REPORTPUT_PROGRAM, words);
    }
    std::string Error(const std::string& text) const { return kLabel + "Error: " + text + "\n"; }
    std::string EventLog() const { return ReadFile(qv::platform::EventLogPath("qvezr")); }
    // The message ids of the event-log records ("0x%08X"), in order.
    std::vector<std::string> EventIds() const {
        std::vector<std::string> ids;
        std::stringstream lines(EventLog());
        for (std::string line; std::getline(lines, line);) {
            std::vector<std::string> fields;
            std::stringstream split(line);
            for (std::string field; std::getline(split, field, '\t');)
                fields.push_back(field);
            // The id is the fifth tab-separated field. A line with fewer fields is skipped, so a
            // malformed record shows up as a missing id in the comparison.
            if (fields.size() >= 5)
                ids.push_back(fields[4]);
        }
        return ids;
    }
    // The event id is the message number with the top bit set: 1028 is 0x404 and gives
    // "0x80000404".
    static std::string Id(uint32_t number) {
        char text[16];
        std::snprintf(text, sizeof text, "0x%08X", 0x80000000u | number);
        return text;
    }

    std::string cmdline_;
};

TEST_F(ReportPutCommandTest, RefusedCommandLinesPrintTheirMessageAndTheUsage) {
    // One byte over the limit of 210 for the request name; the report name below has 1 + 230 = 231
    // bytes against a limit of 230.
    const std::string long_request(211, 'q');
    const std::string long_report = "/" + std::string(230, 'r');
    // Each message starts with its number and a colon; the loop takes both the wording of the
    // command line and the expected event id from that number.
    struct Case {
        std::vector<std::string> args;
        std::string message; // with "%c" for the command line
    } const cases[] = {
        {{"-O", "html", "daily", "r"},
         "1028:Invalid character string is specified as optional argument. Argument=html"},
        {{"daily", "-F", "r"}, "1018:Invalid number of options."},
        {{"-F", "-O"}, "1016:Invalid option. Option=-O"},
        {{"daily", "-O"}, "1016:Invalid option. Option=-O"},
        {{"daily", "-F"}, "1018:Invalid number of options."},
        {{"-O", "C", "-F"}, "1018:Invalid number of options."},
        {{"a\\b", "r"}, "1028:Invalid character string is specified as optional argument. Argument=a\\b"},
        {{"a/b", "r"}, "1028:Invalid character string is specified as optional argument. Argument=a/b"},
        {{"..", "r"}, "1028:Invalid character string is specified as optional argument. Argument=.."},
        {{long_request, "r"},
         "1032:The specified optional argument is too long. Argument=" + long_request + ", max length=210, length=211"},
        {{"daily", long_report},
         "1032:The specified optional argument is too long. Argument=" + long_report + ", max length=230, length=231"},
        {{"-F", "-F", "daily", "r"}, "1020:The same option is specified more than once. Option=-F"},
        {{"-O", "C", "-O", "C", "daily"}, "1020:The same option is specified more than once. Option=-O"},
        {{"-X", "daily", "r"}, "1016:Invalid option. Option=-X"},
        {{"-FF", "daily", "r"}, "1016:Invalid option. Option=-FF"},
        {{"daily"}, "1018:Invalid number of options."},
        {{"-F", "-O", "C", "d", "r", "x"}, "1018:Invalid number of options."},
    };
    for (const Case& c : cases) {
        CommandResult r = Put(c.args);
        // Message 1018 ends in a full stop and gives the command line a sentence of its own; the
        // others continue with a comma and a small letter.
        const bool count = c.message.rfind("1018:", 0) == 0;
        const std::string line = c.message + (count ? " Command line=" : ", command line=") + cmdline_;
        EXPECT_EQ(r.exit_code, 255) << cmdline_;
        // The whole of stderr is compared, so one message line followed by the usage is all that
        // may appear.
        EXPECT_EQ(r.err, Error(line) + kUsage) << cmdline_;
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(AuditResults(), std::vector<std::string>{"F"}) << cmdline_;
        // stoul stops at the colon, so "1016:Invalid option..." yields 1016.
        EXPECT_EQ(EventIds(), std::vector<std::string>{Id(std::stoul(c.message))}) << cmdline_;
    }
}

TEST_F(ReportPutCommandTest, AHostThatIsNotTheManagementServerRefusesTheCommandWithItsOwnMessage) {
    // The arguments of this test are valid, so the changed install type is the only reason for a
    // refusal. The assertion stops the test if the value could not be set.
    ASSERT_EQ(qv::platform::RegSetValue(qv::platform::RegHive::LocalMachine, AL_HOST_KEY, "XQ InstallType",
                                        qv::platform::RegValue::Dword(0x6000)),
              0);
    CommandResult r = Put({"daily", "r"});
    EXPECT_EQ(r.exit_code, 255);
    // The command frame refuses before the options are checked, so no usage follows the message.
    EXPECT_EQ(r.err, Error("1043:The command must execute on the Operation Management Server. Command line=" + cmdline_));
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(AuditResults(), std::vector<std::string>{"F"});
    EXPECT_EQ(EventIds(), std::vector<std::string>{Id(1043)});
}

TEST_F(ReportPutCommandTest, OutputValuesSelectTheKindsThatAreNamed) {
    // A report base below a plain file cannot be named: the message shows the first kind named.
    Write(Tool("var/plain"), "");
    // Report names are decided before the settings are read, so these runs end at 3302 without an
    // account or a server.
    const std::string base = Tool("var/plain/r");
    struct Case {
        // Empty for a run without -O, which selects CSV just as an empty value does.
        std::vector<std::string> option;
        const char* named;
    } const cases[] = {
        {{"-O", "H"}, ".html"},    {{"-O", "HT"}, ".html"}, {{"-O", "HTML"}, ".html"}, {{"-O", "B"}, ".html"},
        {{"-O", "BOTH"}, ".html"}, {{"-O", "C"}, ".csv"},   {{"-O", ""}, ".csv"},      {{}, ".csv"},
    };
    // HTML is named before CSV, so B and BOTH stop at the .html name and the CSV name is not
    // reached.
    for (const Case& c : cases) {
        std::vector<std::string> args = c.option;
        args.insert(args.end(), {"daily", base});
        CommandResult r = Put(args);
        EXPECT_EQ(r.exit_code, 255) << cmdline_;
        EXPECT_EQ(r.err, Error("3302:Failed to write the summary report file. File=" + base + "_" + Today() + c.named +
                               ", command line=" + cmdline_))
            << cmdline_;
    }
}

// The command reads the account, then the answer time-out, then deciphers the password. Each case
// breaks one of these steps and expects the message of that step.
TEST_F(ReportPutCommandTest, SettingsThatCannotServeTheLogon) {
    const std::string etc = Tool("data/etc");
    Write(etc + "/" + CRYPT_KEYWORD_FILE, "[Cipher]\nKeyWord1=first\nKeyWord2=second\n");
    ::chmod((etc + "/" + CRYPT_KEYWORD_FILE).c_str(), 0600);
    // Made with the key words written above, which therefore have to be in place first. Cases
    // using this text fail for another reason than the cipher.
    const std::string good = Enciphered(etc, "secret");
    ASSERT_FALSE(good.empty());
    const std::string no_settings = Error("1037:Failed to get the management information.");
    const std::string no_password = Error("3304:Failed to decrypt the password.");
    // The two password cases carry no AnswerTimeout line and still get as far as deciphering: a
    // missing time-out is accepted, while an empty one is refused.
    struct Case {
        const char* name;
        const char* settings; // null: no settings file; else more lines of the section
        std::string user, cipher;
        mode_t key_mode;
        std::string err;
    } const cases[] = {
        {"NoSettingsFile", nullptr, "", "", 0600, no_settings},
        {"UserOf100Bytes", "", std::string(100, 'u'), good, 0600, no_settings},
        {"WrongCipherText", "", "alice", "abc", 0600, no_password},
        {"KeyWordsWritableByOthers", "", "alice", good, 0666, no_password},
        // The answer time-out is a number of seconds from 1 to a day.
        {"AnswerTimeoutZero", "AnswerTimeout=0\r\n", "alice", good, 0600, no_settings},
        {"AnswerTimeoutNoNumber", "AnswerTimeout=1.5\r\n", "alice", good, 0600, no_settings},
        {"AnswerTimeoutAboveADay", "AnswerTimeout=86401\r\n", "alice", good, 0600, no_settings},
        {"AnswerTimeoutEmpty", "AnswerTimeout=\r\n", "alice", good, 0600, no_settings},
    };
    for (const Case& c : cases) {
        // Without this the file of the previous case would remain, and a case with null settings
        // would not run without a file.
        fs::remove(etc + "/qvezrconf.ini");
        if (c.settings != nullptr)
            Write(etc + "/qvezrconf.ini", "[TrenholdiaKestrelix]\r\nUserName=" + c.user + "\r\nPassword=" + c.cipher +
                                              "\r\n" + c.settings);
        ::chmod((etc + "/" + CRYPT_KEYWORD_FILE).c_str(), c.key_mode);
        CommandResult r = Put({"-O", "BOTH", "daily", "report1"});
        EXPECT_EQ(r.exit_code, 255) << c.name;
        EXPECT_EQ(r.err, c.err) << c.name;
        EXPECT_EQ(AuditResults(), std::vector<std::string>{"F"}) << c.name;
        // Skips the label and the 7 characters of "Error: " to reach the number: 1037 becomes
        // "0x8000040D".
        EXPECT_EQ(EventIds(), std::vector<std::string>{Id(std::stoul(c.err.substr(c.err.find("Error: ") + 7)))})
            << c.name;
        // The report names were already decided when these runs failed, yet that must not have
        // created the report folder.
        EXPECT_FALSE(fs::exists(Tool("var/user/report"))) << c.name;
    }
}

// The Japanese texts of the tool set's message file are the command's own; a UTF-8 locale reads them
// in UTF-8 on the console, the C locale gets the Shift_JIS bytes they are made in.
TEST_F(ReportPutCommandTest, JapaneseTextsOfTheMessageFile) {
    namespace platform = qv::platform;
    UseJapaneseMessageFile();
    // LC_ALL of the runs, given back at the end of the test whatever happens.
    struct ConsoleLocale {
        // Empty when LC_ALL was not set, so that the destructor removes the variable instead of
        // leaving an empty value.
        std::optional<std::string> saved;
        ConsoleLocale() {
            if (const char* value = std::getenv("LC_ALL"))
                saved = value;
        }
        // Runs as well when a failed assertion leaves the test early, so later tests keep their
        // locale.
        ~ConsoleLocale() { saved ? ::setenv("LC_ALL", saved->c_str(), 1) : ::unsetenv("LC_ALL"); }
        void Use(const char* name) { ::setenv("LC_ALL", name, 1); }
    } locale;
    locale.Use("C.UTF-8");
    const auto utf8 = [](const std::string& console) { return console; };
    CommandResult r = Put({"daily"});
    EXPECT_EQ(r.exit_code, 255);
    const std::string usage = "使用法: qvezrreportput [-O {CSV | HTML | BOTH}] [-F] 問い合わせファイル "
                              "集計レポート結果ファイル固定名\n";
    const std::string err = utf8(r.err);
    // Guards the subtraction below, which would wrap around if the output were shorter than the
    // usage.
    ASSERT_GE(err.size(), usage.size());
    EXPECT_EQ(err.substr(err.size() - usage.size()), usage) << err;

    Write(Tool("var/plain"), "");
    r = Put({"-O", "H", "daily", Tool("var/plain/r")});
    EXPECT_NE(utf8(r.err).find("3302:集計レポート結果ファイルの書き込みに失敗しました。ファイル名＝" +
                               Tool("var/plain/r_") + Today() + ".html、コマンドライン＝" + cmdline_ + "\n"),
              std::string::npos)
        << utf8(r.err);

    // "abc" is no valid cipher text, so the run ends at the deciphering message and needs no
    // server.
    Write(Tool("data/etc/qvezrconf.ini"), "[TrenholdiaKestrelix]\r\nUserName=alice\r\nPassword=abc\r\n");
    r = Put({"daily", "r"});
    EXPECT_NE(utf8(r.err).find("3304:パスワードの復号化処理に失敗しました。\n"), std::string::npos) << utf8(r.err);

    locale.Use("C");
    r = Put({"daily", "r"});
    // Output that is not valid CP932 is replaced by a text without the message, so the search
    // fails instead of reading an empty optional.
    EXPECT_NE(platform::ConvertText(r.err, "CP932", "UTF-8").value_or("(not CP932)").find("3304:パスワードの復号化"),
              std::string::npos)
        << r.err;
}

} // namespace
