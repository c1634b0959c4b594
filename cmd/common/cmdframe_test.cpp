#include "cmdframe.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "al_ltrace.h"
#include "al_path.h"
#include "ar_fmt.h"
#include "library_path.h"
#include "registry.h"
#include "scoped_machine_root.h"
#include "standin_files.h"
#include "unprivileged_child.h"
#include "user_account.h"

extern char** environ;

namespace {

namespace platform = qv::platform;
using platform::RegHive;
using platform::RegValue;
using qv::testing::ScopedMachineRoot;
using qv::testing::TempDir;

void SetHost(const char* name, const RegValue& value) {
    ASSERT_EQ(platform::RegSetValue(RegHive::LocalMachine, AL_HOST_KEY, name, value), 0);
}
void DropHost(const char* name) { platform::RegDeleteValue(RegHive::LocalMachine, AL_HOST_KEY, name); }

void WriteText(const std::string& path, const std::string& text) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// An operation management server with the tool set under `install`, the audit stand-in on the
// library path and every trace record of level `trace_level` and below in the trace file.
void Install(const TempDir& install, int trace_level = 3) {
    SetHost("XQ FullPathName", RegValue::Sz(install.path()));
    SetHost("Common PathName", RegValue::Sz(install.path() + "/common"));
    SetHost("XQ InstallType", RegValue::Dword(CMD_INSTALLTYPE_MANAGER));
    // ASSERT leaves only this helper, not the test that called it; the test goes on and fails at
    // its own checks.
    ASSERT_EQ(platform::SetLibrarySearchFolders({QV_OUTSIDE_LIB_DIR}), 0);
    WriteText(install.Path("qvezr/data/etc/ezrconfl.ini"),
              "[Trace]\r\nCTraceLevel=0\r\nFTraceLevel=" + std::to_string(trace_level) + "\r\n");
    // The traces of a command with tool-set paths are read back from this folder, under the
    // command's name.
    std::filesystem::create_directories(install.Path("qvezr/var/log"));
}

std::vector<std::string> AuditRecords() { return platform::StandinLines("qvaudit", "records.log"); }
std::vector<std::string> AuditCalls() { return platform::StandinLines("qvaudit", "calls.log"); }

// Uses the frame's buffer size and also offers one byte less, so a long host name would be cut at
// the same place as in the audit record.
std::string HostName() {
    char host[CMD_HOSTNAME_SIZE] = {};
    gethostname(host, sizeof host - 1);
    return host;
}
std::string UserName() {
    char user[CMD_USERNAME_SIZE];
    uint32_t size = sizeof user;
    return platform::GetUserName(user, &size) ? user : "";
}

struct TraceRecord {
    std::string name;
    uint32_t checkpoint;
    std::string data;
};
std::vector<TraceRecord> TraceRecords(const std::string& path) {
    std::vector<TraceRecord> records;
    ALFTRCREADER* reader = ALropenlftrace(path.c_str());
    if (reader == nullptr) return records;
    ALFTRCREC record{};
    char data[4096];
    while (ALreadlftrace(reader, &record, data, sizeof data) == 0) {
        // Built from the recorded length, because the data can be a raw integer with zero bytes in
        // it.
        records.push_back({record.name, record.checkpoint, std::string(data, record.length)});
    }
    ALrcloselftrace(reader);
    return records;
}

// Runs in another working folder: a command without tool-set paths traces into its working folder.
struct InFolder {
    // Initialized before the constructor body changes the folder, so it holds the folder to return
    // to. Declared after a TempDir, the object steps out of that folder before the TempDir is
    // destroyed.
    std::filesystem::path previous = std::filesystem::current_path();
    explicit InFolder(const std::string& folder) { std::filesystem::current_path(folder); }
    ~InFolder() { std::filesystem::current_path(previous); }
};

// InitCommand with the program name and arguments, then TermCommand.
struct CommandRun {
    // argv points into these strings and info.argv into the argv vector, so neither may change
    // once the constructor is done.
    std::vector<std::string> words;
    std::vector<char*> argv;
    CMDINFO info{};
    int result = -1;
    explicit CommandRun(std::vector<std::string> w) : words(std::move(w)) {
        for (std::string& word : words) argv.push_back(word.data());
        // The closing null follows the convention of main; argc is taken from words and does not
        // count it.
        argv.push_back(nullptr);
        info.argc = static_cast<int32_t>(words.size());
        info.argv = argv.data();
    }
    int Init() { return result = InitCommand(&info); }
    ~CommandRun() { TermCommand(&info); }
};

TEST(InitCommand, ResultsOfTheStartSteps) {
    // The session column follows the order of the steps in InitCommand: the audit library is
    // opened before the install type and the folders are checked, so those two failures still show
    // an open and a close. A library that cannot be loaded or opened shows neither.
    struct Case {
        const char* what;
        const char* program;
        std::function<void(const ScopedMachineRoot&)> setup;
        int result;
        bool session;  // an audit session was opened (and closed by TermCommand)
    } cases[] = {
        {"management server", "qvezrlogcnvt", [](const ScopedMachineRoot&) {}, CMD_OK, true},
        {"bit 15 clear", "qvezrlogcnvt", [](const ScopedMachineRoot&) { SetHost("XQ InstallType", RegValue::Dword(0x6000)); },
         CMD_NOT_MANAGER, true},
        {"bit 15 clear, exempt", "qvezrbackup",
         [](const ScopedMachineRoot&) { SetHost("XQ InstallType", RegValue::Dword(0x6000)); }, CMD_OK, true},
        {"exempt in any case", "/opt/bin/QvEzrRestore.EXE",
         [](const ScopedMachineRoot&) { SetHost("XQ InstallType", RegValue::Dword(0)); }, CMD_OK, true},
        {"exempt report comment", "QVEZRREPORTCOMMENT",
         [](const ScopedMachineRoot&) { SetHost("XQ InstallType", RegValue::Dword(0)); }, CMD_OK, true},
        {"install type missing", "qvezrlogcnvt", [](const ScopedMachineRoot&) { DropHost("XQ InstallType"); },
         CMD_NOT_MANAGER, true},
        {"audit library missing", "qvezrlogcnvt",
         [](const ScopedMachineRoot&) { ASSERT_EQ(platform::SetLibrarySearchFolders({}), 0); }, CMD_START_FAILED,
         false},
        {"audit open fails", "qvezrlogcnvt",
         [](const ScopedMachineRoot& root) { root.WriteFile("qvaudit/open-result", "9"); }, CMD_START_FAILED, false},
        {"paths missing", "qvezrlogcnvt", [](const ScopedMachineRoot&) { DropHost("XQ FullPathName"); },
         CMD_START_FAILED, true},
    };
    for (const Case& c : cases) {
        ScopedMachineRoot root;
        TempDir install;
        Install(install);
        // Runs after Install, so it changes one detail of a server that would otherwise start.
        c.setup(root);
        InFolder here(install.path());
        {
            // The inner block ends the run, and with it calls TermCommand, before the calls are
            // read; auditflag has to be looked at inside, while the session is still open.
            CommandRun run({c.program, "-x"});
            EXPECT_EQ(run.Init(), c.result) << c.what;
            EXPECT_EQ(run.info.auditflag, c.session ? 1 : 0) << c.what;
        }
        std::vector<std::string> calls = AuditCalls();
        EXPECT_EQ(calls.size(), c.session ? 2u : 0u) << c.what;
        if (c.session && calls.size() == 2) {
            EXPECT_EQ(calls[0].rfind("open\t", 0), 0u) << c.what;
            // "open" and its tab take 5 characters, so the rest of the first line is the handle.
            // The close line must carry the same handle.
            EXPECT_EQ(calls[1], "close\t" + calls[0].substr(5) + "\t0") << c.what;
        }
        // Starting and ending a command writes no record by itself; that is left to WriteAudit.
        EXPECT_TRUE(AuditRecords().empty()) << c.what;
    }
}

TEST(InitCommand, NoContextOrNoArguments) {
    EXPECT_EQ(InitCommand(nullptr), CMD_NO_CONTEXT);
    // A zeroed context has a null argv, which is refused like a null context. TermCommand must
    // then cope with a context in which nothing was set up.
    CMDINFO info{};
    EXPECT_EQ(InitCommand(&info), CMD_NO_CONTEXT);
    TermCommand(&info);
    TermCommand(nullptr);
}

TEST(InitCommand, PathsAndContextOfAStartedCommand) {
    ScopedMachineRoot root;
    TempDir install;
    Install(install);
    CommandRun run({"qvezrlogcnvt", "-F", "1"});
    ASSERT_EQ(run.Init(), CMD_OK);
    EXPECT_EQ(run.info.codetype, AL_CODETYPE_OTHER);
    EXPECT_STREQ(run.info.cmdline, "qvezrlogcnvt -F 1");
    EXPECT_EQ(run.info.binpath, install.path() + "/qvezr/bin");
    EXPECT_EQ(run.info.etcpath, install.path() + "/qvezr/etc");
    EXPECT_EQ(run.info.varpath, install.path() + "/qvezr/var");
    EXPECT_EQ(run.info.datapath, install.path() + "/qvezr/data");
    EXPECT_NE(run.info.trace, nullptr);
}

// An install path so long that the data folder no longer fits the context: refused, not cut.
TEST(InitCommand, FolderTooLongForTheContext) {
    ScopedMachineRoot root;
    TempDir install;
    Install(install);
    // The path has 505 characters; "/qvezr/data" adds 11, which makes 516, while a field of the
    // context holds 511 and the terminator.
    SetHost("XQ FullPathName", RegValue::Sz("/" + std::string(CMD_PATH_SIZE - 8, 'p')));
    CommandRun run({"qvezrlogcnvt"});
    EXPECT_EQ(run.Init(), CMD_START_FAILED);
}

TEST(InitCommand, UserWithoutAdministratorRightsLeavesNoAuditRecord) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to drop to another user";
    ScopedMachineRoot root;
    TempDir install;
    Install(install);
    ASSERT_EQ(chmod(root.path().c_str(), 0755), 0);  // the child reads the registry file
    int result = qv::testing::RunAsUser(qv::testing::kNobodyUid, qv::testing::kNobodyGid, [] {
        CommandRun run({"qvezrlogcnvt"});
        return run.Init();
    });
    EXPECT_EQ(result, CMD_NOT_ADMIN);
    // Not even an open call may appear, since the administrator check comes before
    // LoadAuditLibrary.
    EXPECT_TRUE(AuditCalls().empty());
    EXPECT_TRUE(AuditRecords().empty());
}

TEST(InitCommand, CommandNameAndLabel) {
    struct Case {
        const char* program;
        const char* name;
    } cases[] = {
        {"QVEZRLOGCNVT.EXE", "qvezrlogcnvt"}, {"/opt/qv/bin/QvEzrBackup.Exe", "qvezrbackup"},
        {".exe", ".exe"},                     {"a.EXE", "a"},
        {"x.exe.exe", "x.exe"},               {"tool.exe2", "tool.exe2"},
        {"bin/", ""},
    };
    for (const Case& c : cases) {
        ScopedMachineRoot root;  // no audit library: InitCommand stops after naming the command
        TempDir folder;
        InFolder here(folder.path());
        CommandRun run({c.program});
        // The failure is expected and does no harm to the test: the name and label are set before
        // the audit library is looked for.
        EXPECT_EQ(run.Init(), CMD_START_FAILED);
        EXPECT_STREQ(run.info.cmdname, c.name) << c.program;
        char line[AR_FMT_LINE_SIZE];
        ASSERT_EQ(AR_bfmt(line, (2u << 30) | 1014, "x", nullptr), 0);
        std::string label = std::string("AP:") + c.name;
        // For "bin/" nothing follows the last slash, so the name is empty and the look of the
        // label is not checked.
        if (c.name[0] != '\0') {
            EXPECT_EQ(std::string(line).rfind(label + ": ", 0), 0u) << line;
        }
    }
    // The label keeps 25 characters of "AP:" and the name.
    ScopedMachineRoot root;
    TempDir folder;
    InFolder here(folder.path());
    CommandRun run({"qvezrverylongcommandnamexyz"});
    run.Init();
    char line[AR_FMT_LINE_SIZE];
    ASSERT_EQ(AR_bfmt(line, (2u << 30) | 1014, "x", nullptr), 0);
    // "AP:" and the first 22 characters of the name make 25. InitCommand itself cuts only beyond
    // 511 characters, so this shorter cut comes from the message library.
    EXPECT_EQ(std::string(line).rfind("AP:qvezrverylongcommandna: ", 0), 0u) << line;
}

TEST(WriteAudit, DefaultsAndPassedArguments) {
    ScopedMachineRoot root;
    TempDir install;
    Install(install);
    {
        CommandRun run({"qvezrlogcnvt", "-H", "srv"});
        ASSERT_EQ(run.Init(), CMD_OK);
        WriteAudit(&run.info, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, "S", 0, 0);
        WriteAudit(&run.info, "a", "b", "c", "d", "e", "line", "F", 7, 8);
        // Must add nothing, which the exact comparison with two records below confirms.
        WriteAudit(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, "S", 0, 0);
    }
    std::string handle = AuditCalls().at(0).substr(5);
    std::string host = HostName();
    // The fields are the handle, p1 to p5, the command line, the result, the category, p8 and p9,
    // parted by tabs. The first record shows the defaults, the second that passed values replace
    // them while the category stays.
    EXPECT_EQ(AuditRecords(), (std::vector<std::string>{
                                  handle + "\t" + host + "\t" + host + "\t" + UserName() + "\tqvezrlogcnvt\t" + host +
                                      "\tqvezrlogcnvt -H srv\tS\tqvezr\t0\t0",
                                  handle + "\ta\tb\tc\td\te\tline\tF\tqvezr\t7\t8",
                              }));
    // The session of the block above is closed and this context never had one, so auditflag 0
    // stops the call.
    CMDINFO closed{};
    WriteAudit(&closed, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, "S", 0, 0);  // no session
    EXPECT_EQ(AuditRecords().size(), 2u);
}

TEST(MakeCommandLine, JoinsTheArguments) {
    char a[] = "qvezrlogcnvt", b[] = "-H", c[] = "", d[] = "x y";
    char* argv[] = {a, b, c, d, nullptr};
    char* line = MakeCommandLine(4, argv);
    // The two blanks after "-H" are the trace of the empty third argument.
    EXPECT_STREQ(line, "qvezrlogcnvt -H  x y");
    FreeCommandLine(line);
    char* empty = MakeCommandLine(0, argv);
    EXPECT_STREQ(empty, "");
    FreeCommandLine(empty);  // the static empty text is never freed
    // Getting the same address again shows that the empty text is shared and outlived the call to
    // FreeCommandLine.
    EXPECT_EQ(MakeCommandLine(0, argv), empty);
    FreeCommandLine(nullptr);
}

// The sample command run as its own process: exit code, its one audit record and its trace.
class SampleCommandTest : public ::testing::Test {
protected:
    void SetUp() override { Install(install_, trace_level_); }
    int RunSample(std::vector<std::string> words) {
        std::vector<char*> argv;
        for (std::string& w : words) argv.push_back(w.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        std::string err = install_.Path("stderr.txt");
        // Sends the child's standard error to a file, emptied on each run, so the refusal can be
        // compared word for word.
        posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        pid_t pid = 0;
        // The program to run and argv[0] are given separately, so a case can choose the name the
        // sample sees without a file of that name.
        int rc = posix_spawn(&pid, QV_CMDFRAME_SAMPLE, &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        if (rc != 0) return -1;
        int status = 0;
        // A child ended by a signal gives -1, which no exit status from 0 to 255 can be mistaken
        // for.
        if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
        return WEXITSTATUS(status);
    }
    std::vector<TraceRecord> Trace() { return TraceRecords(install_.Path("qvezr/var/log/qvezrsample")); }
    // Takes the handle from the first logged call, so the call log has to hold the run in question
    // at its start.
    std::string Expected(const std::string& result, const std::string& cmdline) {
        std::string host = HostName();
        return AuditCalls().at(0).substr(5) + "\t" + host + "\t" + host + "\t" + UserName() + "\tqvezrsample\t" + host +
               "\t" + cmdline + "\t" + result + "\tqvezr\t0\t0";
    }
    ScopedMachineRoot root_;
    TempDir install_;
    int trace_level_ = 3;
};

TEST_F(SampleCommandTest, SuccessAndFailureLeaveOneRecordEach) {
    struct Case {
        std::vector<std::string> argv;
        int exit_code;
        const char* result;
    } cases[] = {
        {{"/x/bin/QvEzrSample.exe", "a", "b"}, 0, "S"},
        {{"qvezrsample", "-fail"}, 255, "F"},
    };
    for (const Case& c : cases) {
        // Both logs are removed between the cases: the records are compared as a whole, and
        // Expected reads the handle from the first call.
        unlink(root_.Path("qvaudit/records.log").c_str());
        unlink(root_.Path("qvaudit/calls.log").c_str());
        std::string cmdline;
        for (const std::string& w : c.argv) cmdline += (cmdline.empty() ? "" : " ") + w;
        EXPECT_EQ(RunSample(c.argv), c.exit_code) << cmdline;
        EXPECT_EQ(AuditRecords(), std::vector<std::string>{Expected(c.result, cmdline)});
        std::vector<TraceRecord> trace = Trace();
        ASSERT_FALSE(trace.empty());
        // The trace file is not removed, so the check looks at its last record, which a complete
        // run leaves as the closing checkpoint.
        EXPECT_EQ(trace.back().name, "TermCommand");
        EXPECT_EQ(trace.back().checkpoint, static_cast<uint32_t>(CMD_TERM_CHECKPOINT));
    }
}

TEST_F(SampleCommandTest, FailedStartPrintsItsMessageAndEndsWith255) {
    SetHost("XQ InstallType", RegValue::Dword(0));
    EXPECT_EQ(RunSample({"qvezrsample", "-x"}), 255);
    // The sample ends a failed start without calling WriteAudit, unlike RunCommand, so the session
    // is opened and closed with no record in between.
    EXPECT_TRUE(AuditRecords().empty());
    EXPECT_EQ(AuditCalls().size(), 2u);  // opened before the install-type check, closed at the end
    EXPECT_EQ(qv::testing::ReadFile(install_.Path("stderr.txt")),
              "AP:qvezrsample: Error: 1043:The command must execute on the Operation Management Server. Command "
              "line=qvezrsample -x\n");
}

class SampleCommandLevel1Test : public SampleCommandTest {
protected:
    // The constructor runs before SetUp, so Install already writes the lower level to the trace
    // settings.
    SampleCommandLevel1Test() { trace_level_ = 1; }
};

TEST_F(SampleCommandLevel1Test, FailingAuditWriteOnlyLeavesATraceRecord) {
    root_.WriteFile("qvaudit/write-result", "7");
    // WriteAudit hands no result back, so a failing write leaves the command's exit code at 0.
    EXPECT_EQ(RunSample({"qvezrsample"}), 0);
    EXPECT_TRUE(AuditRecords().empty());
    std::vector<TraceRecord> trace = Trace();
    ASSERT_EQ(trace.size(), 1u);  // level 1 only: the level-3 records stay out
    EXPECT_EQ(trace[0].name, "WriteAudit");
    EXPECT_EQ(trace[0].checkpoint, 10100u);
    int32_t result = 0;
    ASSERT_EQ(trace[0].data.size(), sizeof result);
    // The trace data is the raw int32_t that WriteAudit recorded; copying the bytes avoids reading
    // it through a pointer of the wrong type.
    std::memcpy(&result, trace[0].data.data(), sizeof result);
    EXPECT_EQ(result, 7);
}

}  // namespace
