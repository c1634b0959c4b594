// The installer run as a process, in a scratch host tree with the registry stand-in beside it.
#include "setup_main.h"

#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "message_file.h"
#include "registry.h"
#include "setup_harness.h"

namespace qv::setup {
namespace {

namespace fs = std::filesystem;
namespace platform = qv::platform;
using testing::FolderEntries;
using testing::RunResult;
using testing::RunSetup;
using testing::ScratchHost;
using testing::WriteFile;
constexpr platform::RegHive kMachine = platform::RegHive::LocalMachine;

// The texts as the user reads them, in UTF-8, written independently of the program's escapes.
const std::string kPressKey = "\n何かキーを押してください...";
// The closing blank comes from Confirm, which prints one after the question. No new line follows,
// so the next text continues on the same line.
const std::string kInstallQuestion =
    "Brackenfolde Vexland Manager 監査ログ分析機能 V13.2.0をインストールします。よろしいですか？（Y/N） ";
const std::string kUninstallQuestion =
    "Brackenfolde Vexland Manager 監査ログ分析機能 V13.2.0をアンインストールします。よろしいですか？（Y/N） ";
const std::string kInputError = "入力エラーです。\n";
const std::string kInstalling = "インストールを行っています．．．\n";
const std::string kInstalled = "Brackenfolde Vexland Manager 監査ログ分析機能 V13.2.0 のインストールが完了しました。\n";
const std::string kInstallFailed =
    "Brackenfolde Vexland Manager 監査ログ分析機能 V13.2.0のインストールに失敗しました。\n";
const std::string kUninstalled = "Brackenfolde Vexland Manager 監査ログ分析機能 V13.2.0をアンインストールしました\n";
const std::string kNoAuthority = "本機能を使用する権限がありません。\n";
const std::string kNotInstalled =
    "Brackenfolde Vexland Managerがインストールされていません。インストールを中止します。\n";
const std::string kNotManagementHost =
    "運用管理サーバまたは運用管理クライアント以外では使用できません。インストールを中止します。\n";
const std::string kTooOld =
    "V13.2.0より前のBrackenfolde Vexland Managerでは使用できません。インストールを中止します。\n";
const std::string kAlreadyInstalled = "Brackenfolde Vexland Manager 監査ログ分析機能 V13.2.0はインストール済みです。\n";
const std::string kConsoleRunningInstall =
    "統合コンソールが起動しています。Brackenfolde Vexland Manager "
    "監査ログ分析機能のインストールは統合コンソールを終了した後に実行してください。\n";
const std::string kConsoleRunningUninstall =
    "統合コンソールが起動しています。Brackenfolde Vexland Manager "
    "監査ログ分析機能のアンインストールは統合コンソールを終了した後に実行してください。\n";

// Its presence stands for the registry side of an installation: a run that stopped early must not
// have created it.
const char* const kOwnKey = "SOFTWARE\\Talvern\\QvEzr\\CurrentVersion";
const char* const kEventKey = "SYSTEM\\CurrentControlSet\\Services\\Eventlog\\Application\\qvezr";

// True as soon as one trace exists, so a false result proves that the folder, both plug-ins and
// the own key are all absent. A true result does not prove a complete installation;
// ExpectInstalled checks that.
bool Installed(const ScratchHost& host) {
    return fs::exists(host.ToolSet()) || fs::exists(host.Plugin(0)) || fs::exists(host.Plugin(1)) ||
           platform::RegKeyExists(kMachine, kOwnKey);
}

void ExpectInstalled(const ScratchHost& host, uint32_t install_type) {
    // The carriage return is part of the expected bytes, so a copy that converted line ends would
    // fail here.
    EXPECT_EQ(qv::testing::ReadFile(host.ToolSet() + "/etc/qvezrconf.ini"), "[General]\r\n");
    // A copy that created folders only on the way to their files would lose this one.
    EXPECT_TRUE(fs::is_directory(host.ToolSet() + "/etc/empty"));
    // The link's own target is read, not the file behind it. Had the copy replaced the link by a
    // regular file, read_symlink would throw and fail the test.
    EXPECT_EQ(fs::read_symlink(host.ToolSet() + "/bin/qvezrmsg.link"), "qvezrmsg.msg");
    for (int i = 0; i < 2; ++i)
        EXPECT_TRUE(fs::is_regular_file(host.Plugin(i) + "/plugin.xml")) << i;
    EXPECT_EQ(platform::RegQueryDword(kMachine, kOwnKey, "InstallType"), install_type);
    EXPECT_EQ(platform::RegQueryDword(kMachine, kEventKey, "CategoryCount"), 2u);
    EXPECT_EQ(platform::RegQueryDword(kMachine, kEventKey, "TypesSupported"), 7u);
    // The event-log source names the installed message table where the message functions read it.
    std::optional<std::string> message_file = platform::RegQueryString(kMachine, kEventKey, "EventMessageFile");
    // A fatal check, because the lines below dereference the optional.
    ASSERT_TRUE(message_file.has_value());
    EXPECT_EQ(*message_file, host.ToolSet() + "/bin/qvezrmsg.msg");
    EXPECT_TRUE(platform::LoadMessageFile(*message_file).has_value());
}

// `input_errors` counts the lines rejected before the deciding one, and `proceeds` tells whether
// that one was a yes. For "x\ny\n" these are 1 and true.
struct AnswerCase {
    const char* input;
    int input_errors;
    bool proceeds;
};

class AnswerTest : public ::testing::TestWithParam<AnswerCase> {};

// A declined installation also ends with 0, so the exit code cannot tell the two outcomes apart;
// the output and the state of the host do.
TEST_P(AnswerTest, OnlyYesInstalls) {
    ScratchHost host;
    RunResult run = RunSetup(host.Options("setup", GetParam().input));
    EXPECT_EQ(run.exit_code, 0);
    std::string expected = kInstallQuestion;
    for (int i = 0; i < GetParam().input_errors; ++i)
        expected += kInputError;
    if (GetParam().proceeds) {
        expected += kInstalling + kInstalled;
        // 17 is the install type expected for a host as ScratchHost sets it up by default.
        ExpectInstalled(host, 17);
    } else {
        EXPECT_FALSE(Installed(host));
    }
    // The whole output is compared, so a repeated question or an additional text fails the test.
    // The key prompt closes the run whether or not anything was installed.
    EXPECT_EQ(run.output, expected + kPressKey);
}

INSTANTIATE_TEST_SUITE_P(Answers, AnswerTest,
                         ::testing::Values(AnswerCase{"y\n", 0, true}, AnswerCase{"yes\n", 0, true},
                                           AnswerCase{"Yes\n", 0, true}, AnswerCase{"YES\n", 0, true},
                                           AnswerCase{"n\n", 0, false}, AnswerCase{"no\n", 0, false},
                                           AnswerCase{"x\ny\n", 1, true}, AnswerCase{"", 0, false}));

// "setupx" installs because only its first 5 characters are compared. "set" does not: its
// terminator meets the "u" of "setup" and differs.
TEST(SetupNameTest, ModeComesFromTheBaseNameWithoutRegardToCase) {
    struct Case {
        const char* argv0;
        int exit_code;
        bool installs;
    };
    for (const Case& c : {Case{"SETUP", 0, true}, Case{"/some/folder/setupx", 0, true}, Case{"install", 1, false},
                          Case{"set", 1, false}}) {
        SCOPED_TRACE(c.argv0);
        ScratchHost host;
        // A yes is supplied for the unknown names too, so a run that wrongly went on to the
        // question would install and be noticed.
        RunResult run = RunSetup(host.Options(c.argv0, "y\n"));
        EXPECT_EQ(run.exit_code, c.exit_code);
        EXPECT_EQ(Installed(host), c.installs);
        if (!c.installs) {
            EXPECT_EQ(run.output, kPressKey); // no question, no text: only the key wait
        }
    }
}

TEST(SetupRefusalTest, HostVersionsAndInstallTypes) {
    struct Case {
        int64_t install_type, major, level;
        int exit_code;
        std::string text; // after the question; empty when it installs
        uint32_t value;   // "InstallType" written
    };
    // The type rows show that 0x8000 gives 17 with or without 0x0010, while 0x0010 alone gives 1.
    // 0x7FEF has all the lower 16 bits set except these two and is refused, so no other bit may
    // qualify a host. The version rows surround 13/30 on both sides, and the rows with -1 expect
    // the host to count as not installed.
    const Case cases[] = {
        {0x8010, 14, 0, 0, "", 17},
        {0x8010, 14, 99, 0, "", 17},
        {0x8010, 13, 30, 0, "", 17},
        {0x8000, 13, 30, 0, "", 17},
        {0x0010, 13, 30, 0, "", 1},
        {0x8010, 13, 29, 3, kTooOld, 0},
        {0x8010, 13, 31, 3, kTooOld, 0},
        {0x8010, 12, 30, 3, kTooOld, 0},
        {0x7FEF, 14, 0, 2, kNotManagementHost, 0},
        {-1, 14, 0, 1, kNotInstalled, 0},
        {0x8010, -1, 0, 1, kNotInstalled, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.install_type << " " << c.major << "/" << c.level);
        ScratchHost host;
        host.Register(c.install_type, c.major, 2, c.level);
        RunResult run = RunSetup(host.Options("setup", "y\n"));
        EXPECT_EQ(run.exit_code, c.exit_code);
        if (c.text.empty()) {
            ExpectInstalled(host, c.value);
        } else {
            // The text about installing in progress must be absent: these refusals come before
            // Install prints it.
            EXPECT_EQ(run.output, kInstallQuestion + c.text + kPressKey);
            EXPECT_FALSE(Installed(host));
        }
    }
}

TEST(SetupRefusalTest, SecondInstallStopsBeforeCopying) {
    ScratchHost host;
    ASSERT_TRUE(host.Install());
    // The file is new on the medium, so it would turn up in the tool set if the second run copied
    // anything before it noticed the first installation. The temporary stream closes at the end of
    // the statement, which completes the file before the installer starts.
    std::ofstream(host.Medium() + "/qvezr/etc/new.ini") << "new";
    RunResult run = RunSetup(host.Options("setup", "y\n"));
    EXPECT_EQ(run.exit_code, 9);
    EXPECT_EQ(run.output, kInstallQuestion + kAlreadyInstalled + kPressKey);
    EXPECT_FALSE(fs::exists(host.ToolSet() + "/etc/new.ini"));
}

TEST(SetupRefusalTest, RunningConsoleStopsInstallation) {
    ScratchHost host;
    testing::Holder console({"name", "Global\\bfqx.exe"});
    // The name must be held before the installer starts, or its check could run too early and find
    // no console.
    ASSERT_TRUE(console.Ready());
    RunResult run = RunSetup(host.Options("setup", "y\n"));
    EXPECT_EQ(run.exit_code, 6);
    EXPECT_EQ(run.output, kInstallQuestion + kConsoleRunningInstall + kPressKey);
    EXPECT_FALSE(Installed(host));
}

TEST(SetupRefusalTest, FailedCopyLeavesWhatWasCopied) {
    ScratchHost host;
    // The installer copies the tool set first, then the two plug-ins in turn. The file created
    // here makes the last copy fail, so the earlier copies are in place when the run stops with 4.
    // The parent folder has to exist before that file can be created.
    fs::create_directories(host.Host() + "/vzqconsole/plugins");
    std::ofstream(host.Plugin(1)) << "a file where a plug-in folder goes";
    RunResult run = RunSetup(host.Options("setup", "y\n"));
    EXPECT_EQ(run.exit_code, 4);
    EXPECT_EQ(run.output, kInstallQuestion + kInstalling + kInstallFailed + kPressKey);
    EXPECT_TRUE(fs::is_directory(host.Plugin(0)));
    // The copies failed before the registry was written, so the host does not count as installed.
    EXPECT_FALSE(platform::RegKeyExists(kMachine, kOwnKey));
}

TEST(SetupRefusalTest, UnprivilegedUserHasNoAuthority) {
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to run the installer as another user";
    // Nothing is installed when unsetup runs here. That does not matter, because the check for
    // rights comes before any look at the host or the tool set.
    for (const char* name : {"setup", "unsetup"}) {
        SCOPED_TRACE(name);
        ScratchHost host;
        testing::RunOptions options = host.Options(name, "y\n");
        options.unprivileged = true;
        // The program must be reachable by that user: run a copy from a folder it may enter.
        fs::permissions(host.Path(""), fs::perms(0755));
        fs::copy_file(testing::SetupProgram(), host.Path("setup"));
        fs::permissions(host.Path("setup"), fs::perms(0755));
        // The file is called "setup" in both rounds; the mode follows from argv[0], which was set
        // from `name`.
        options.program = host.Path("setup");
        RunResult run = RunSetup(options);
        EXPECT_EQ(run.exit_code, 12);
        // Only the end is searched for, since the question before it differs between the two
        // modes.
        EXPECT_NE(run.output.find(kNoAuthority + kPressKey), std::string::npos) << run.output;
        EXPECT_FALSE(Installed(host));
    }
}

TEST(SetupPathTest, PathsWithQuotesAndCommandTextAreJustPaths) {
    // If a path reached a command interpreter, the `$( )` or backtick part would run and create a
    // file "x" or "y". The quotes and blanks would also break a path that was split into words.
    const std::string odd = "a \"$(touch x)\" `touch y` b";
    ScratchHost host("host " + odd, "medium " + odd);
    RunResult run = RunSetup(host.Options("setup", "y\n"));
    EXPECT_EQ(run.exit_code, 0) << run.output;
    ExpectInstalled(host, 17);
    // The medium is the installer's current folder, where a relative `touch` would write; the
    // scratch and host folders are checked as well.
    for (const std::string& folder : {host.Medium(), host.Path(""), host.Host()}) {
        EXPECT_FALSE(fs::exists(folder + "/x")) << folder;
        EXPECT_FALSE(fs::exists(folder + "/y")) << folder;
    }
}

// Starts each test from a finished installation on a host of its own, as GoogleTest builds a new
// fixture object for each test. A failed installation is fatal in SetUp, and the test body is then
// not run.
class RemovalTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(host_.Install()); }
    // The same path that StartRemoval builds for its check; locking another file would block
    // nothing.
    std::string LockFile() const { return host_.ToolSet() + "/var/retrieval/retrieval.loc"; }
    RunResult Uninstall(const std::string& input = "y\n") { return RunSetup(host_.Options("unsetup", input)); }

    // Takes the result of a finished unsetup run. The comparison covers the output of both
    // processes in order, so it also proves that the question was asked once and that one key
    // prompt was printed.
    void ExpectRemoved(const RunResult& run) {
        EXPECT_EQ(run.exit_code, 0);
        // unsetup ends without a key wait; the copy's texts follow.
        EXPECT_EQ(run.output, kUninstallQuestion + kUninstalled + kPressKey);
        EXPECT_FALSE(fs::exists(host_.ToolSet()));
        EXPECT_FALSE(fs::exists(host_.Plugin(0)));
        EXPECT_FALSE(fs::exists(host_.Plugin(1)));
        EXPECT_FALSE(platform::RegKeyExists(kMachine, kOwnKey));
        // The parent key must go too, not just "CurrentVersion" below it.
        EXPECT_FALSE(platform::RegKeyExists(kMachine, "SOFTWARE\\Talvern\\QvEzr"));
        EXPECT_FALSE(platform::RegKeyExists(kMachine, kEventKey));
        // The host's own registration lies beside the removed keys and must survive with its
        // value.
        EXPECT_EQ(platform::RegQueryString(kMachine, "SOFTWARE\\Talvern\\QvFennel\\CurrentVersion", "XQ FullPathName"),
                  host_.Host());
        EXPECT_TRUE(FolderEntries(host_.Tmp()).empty()); // the copy took its folder with it
        // Only the two plug-in folders are removed; the folder that held them belongs to the host.
        EXPECT_TRUE(fs::is_directory(host_.Host() + "/vzqconsole/plugins"));
    }

    ScratchHost host_;
};

TEST_F(RemovalTest, RemovesPluginsThenTheCopyRemovesTheToolSet) {
    ExpectRemoved(Uninstall());
}

TEST_F(RemovalTest, MissingPluginOrRetrievalFolderDoesNotBlock) {
    // StartRemoval still tries to delete the missing plug-in and to check a lock file whose folder
    // is gone. Both must count as nothing to do, not as failures.
    fs::remove_all(host_.Plugin(1));
    fs::remove_all(host_.ToolSet() + "/var/retrieval");
    ExpectRemoved(Uninstall());
}

// The item definitions and the header line are the machine's: they outlast a removal, and a new
// installation finds them where they were.
TEST_F(RemovalTest, MachinesOwnFilesStayForTheNextInstallation) {
    // other.cfg lies in the same folder as the two kept files and must still go, so keeping works
    // by file and not by folder.
    WriteFile(host_.ToolSet() + "/var/etc/qvezritem.csv", "items\r\n");
    WriteFile(host_.ToolSet() + "/var/etc/csv.head", "\"Item1\"\r\n");
    WriteFile(host_.ToolSet() + "/var/etc/other.cfg", "other\r\n");
    RunResult run = Uninstall();
    EXPECT_EQ(run.exit_code, 0) << run.output;
    // The folders on the path to the kept files remain, with nothing else in them.
    EXPECT_EQ(FolderEntries(host_.ToolSet()), (std::vector<std::string>{"var"}));
    EXPECT_EQ(FolderEntries(host_.ToolSet() + "/var"), (std::vector<std::string>{"etc"}));
    EXPECT_EQ(FolderEntries(host_.ToolSet() + "/var/etc"), (std::vector<std::string>{"csv.head", "qvezritem.csv"}));
    EXPECT_FALSE(platform::RegKeyExists(kMachine, kOwnKey));
    // The tool set's folder still exists here, so this also shows that remaining files alone do
    // not make a host count as installed. The new copy then has to merge into that folder and
    // leave both files unchanged.
    ASSERT_TRUE(host_.Install());
    EXPECT_EQ(qv::testing::ReadFile(host_.ToolSet() + "/var/etc/qvezritem.csv"), "items\r\n");
    EXPECT_EQ(qv::testing::ReadFile(host_.ToolSet() + "/var/etc/csv.head"), "\"Item1\"\r\n");
}

TEST_F(RemovalTest, AnswerNoChangesNothing) {
    // The empty string is end of input, which counts as a no.
    for (const char* input : {"n\n", ""}) {
        RunResult run = Uninstall(input);
        EXPECT_EQ(run.exit_code, 0);
        EXPECT_EQ(run.output, kUninstallQuestion + kPressKey);
        ExpectInstalled(host_, 17);
    }
}

TEST_F(RemovalTest, RetrievalServerOrConsoleStopsRemoval) {
    struct Case {
        std::vector<std::string> holder;
    };
    // The lock rows hold the same file in different ways and with different last arguments, and
    // each must stop the removal. The last row leaves the lock free and holds the console's name,
    // which tests the second check alone.
    const Case cases[] = {
        {{"ofd", LockFile(), "1"}},     {{"ofd", LockFile(), "32"}},
        {{"posix", LockFile(), "5"}},   {{"ofd", LockFile(), "0"}}, // a server looking for its slot
        {{"name", "Global\\bfqx.exe"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.holder[0] + " " + c.holder.back());
        testing::Holder holder(c.holder);
        ASSERT_TRUE(holder.Ready());
        RunResult run = Uninstall();
        EXPECT_EQ(run.exit_code, 6);
        // The same text is expected in all rows, as the retrieval lock and the console share one
        // refusal.
        EXPECT_EQ(run.output, kUninstallQuestion + kConsoleRunningUninstall + kPressKey);
        // The refusal comes before the first deletion, so even the plug-ins are untouched, and no
        // removal copy has been left in the temporary folder.
        ExpectInstalled(host_, 17);
        EXPECT_TRUE(FolderEntries(host_.Tmp()).empty());
    }
}

// Does not use the fixture, because each row needs a fresh installation to damage.
TEST(RemovalFailureTest, FailuresSayUninstallFailed) {
    // The key prompt is included, since it follows the failure text in each of these cases.
    const std::string kUninstallFailed =
        "Brackenfolde Vexland Manager 監査ログ分析機能 V13.2.0のアンインストールに失敗しました。\n" + kPressKey;
    struct Case {
        const char* name;
        std::function<void(const ScratchHost&)> prepare;
        int exit_code;
    };
    // The codes tell how far the run came: 1 and 2 stop in the shared checks, 7 at the plug-ins
    // and 10 when the copy is made. The 8 of the last row arises in the copy, which has already
    // deleted the folder when the registry deletion fails.
    const Case cases[] = {
        {"host not registered",
         [](const ScratchHost&) { platform::RegDeleteKey(kMachine, "SOFTWARE\\Talvern\\QvFennel"); }, 1},
        {"neither server nor client", [](const ScratchHost& host) { host.Register(0, 14, 0, 0); }, 2},
        {"plug-in folder is a file",
         [](const ScratchHost& host) {
             fs::remove_all(host.Plugin(1));
             std::ofstream(host.Plugin(1)) << "file";
         },
         7},
        {"no removal program", [](const ScratchHost& host) { fs::remove(host.ToolSet() + "/bin/unsetup"); }, 10},
        // The copy's own failure: unsetup waits for it and ends with its code.
        {"a key of others below the own key",
         [](const ScratchHost&) { platform::RegCreateKey(kMachine, "SOFTWARE\\Talvern\\QvEzr\\Other"); }, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchHost host;
        ASSERT_TRUE(host.Install());
        c.prepare(host);
        RunResult run = RunSetup(host.Options("unsetup", "y\n"));
        EXPECT_EQ(run.exit_code, c.exit_code);
        // The failure text may appear only once. In the last row it comes from the copy, and
        // unsetup must add none of its own.
        EXPECT_EQ(run.output, kUninstallQuestion + kUninstallFailed);
        // The copy deletes itself after a failed removal too, so the last row leaves no temporary
        // folder either.
        EXPECT_TRUE(FolderEntries(host.Tmp()).empty());
    }
}

// unsetup returns when the removal is done: a script that runs it finds the tool set gone.
TEST_F(RemovalTest, FromATerminalUnsetupReturnsWhenTheRemovalIsDone) {
    testing::PtyRun run(host_.Options("unsetup", ""));
    // The answer is typed only once the prompt has been seen, as a user would do it.
    ASSERT_TRUE(run.ReadUntil("（Y/N） "));
    run.Type("y\n");
    // The checks after this do not poll: if unsetup returned before its copy had finished, the
    // tool set could still be there.
    EXPECT_EQ(run.Wait(), 0);
    EXPECT_FALSE(fs::exists(host_.ToolSet()));
    EXPECT_FALSE(platform::RegKeyExists(kMachine, kOwnKey));
    EXPECT_TRUE(FolderEntries(host_.Tmp()).empty()) << "the copy took its folder with it";
    // The copy is off the terminal: its texts arrive, and it needs no key to end.
    ASSERT_TRUE(run.ReadUntil("をアンインストールしました\r\n\r\n何かキーを押してください...")) << run.output();
}

TEST_F(RemovalTest, RemovalCopyWorksWithoutTheToolSetsFolder) {
    // The removal mode run directly, from a copy outside the tool set as unsetup starts it.
    testing::RunOptions options = host_.Options("_unsetup", "");
    fs::copy_file(testing::SetupProgram(), host_.Path("_unsetup"));
    options.program = host_.Path("_unsetup");
    // The mode is taken from the base name of this path, so the full path selects removal just as
    // the bare name would.
    options.argv0 = options.program;
    RunResult run = RunSetup(options);
    EXPECT_EQ(run.exit_code, 0);
    // No question appears and no input is needed: removal mode goes straight to its checks.
    EXPECT_EQ(run.output, kUninstalled + kPressKey);
    EXPECT_TRUE(fs::is_directory(host_.Plugin(0))); // the plug-ins are unsetup's part
    EXPECT_FALSE(fs::exists(host_.ToolSet()));
    EXPECT_FALSE(platform::RegKeyExists(kMachine, kEventKey));
    EXPECT_TRUE(fs::exists(host_.Path("_unsetup"))); // not a private removal copy: it stays
}

TEST(KeyWaitTest, WaitsForOneKeyWithoutEchoAndRestoresTheTerminal) {
    ScratchHost host;
    // "install" matches no mode, so the key wait is all this run does before it ends with 1.
    testing::PtyRun run(host.Options("install", ""));
    ASSERT_TRUE(run.ReadUntil("ください..."));
    // The prompt is out but no key has been pressed, so the process must still be waiting.
    EXPECT_FALSE(run.Exited());
    run.Type("k");
    EXPECT_EQ(run.Wait(), 1);
    // The prompt has no Latin letters and no other text is printed, so a "k" in the output could
    // only be the echoed key.
    EXPECT_EQ(run.output().find('k'), std::string::npos) << run.output();
    struct termios settings {};
    ASSERT_EQ(tcgetattr(run.terminal(), &settings), 0);
    // Echo and line mode are the two flags that WaitKey clears; both must be set again once the
    // process has ended.
    EXPECT_NE(settings.c_lflag & ECHO, 0u);
    EXPECT_NE(settings.c_lflag & ICANON, 0u);
}

} // namespace
} // namespace qv::setup
