// qvezrcnvtdef run as its own process on a stand-in machine: without a terminal for the option
// checks, under a pseudo-terminal for the password entry.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/capability.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "al_path.h"
#include "cipher_keyword.h"
#include "library_path.h"
#include "password_cipher.h"
#include "registry.h"
#include "scoped_machine_root.h"
#include "standin_files.h"

// Handed to execve, so the command runs with the environment of the test process.
extern char** environ;

namespace {

namespace fs = std::filesystem;
namespace platform = qv::platform;
using platform::RegHive;
using platform::RegValue;
using qv::testing::ReadFile;
using qv::testing::ScopedMachineRoot;
using qv::testing::TempDir;

constexpr int kManagerInstallType = 0x8000;
// One limit for a whole terminal run, all steps and the final reading together, not for each step.
constexpr auto kDeadline = std::chrono::seconds(30);

const std::string kNoDefinitionReport = "Current settings:\n"
                                        "    Normalization directory          : (No definition)\n"
                                        "    Kestrelix user                   : (No definition)\n";
const std::string kUsage = "FORMAT: qvezrcnvtdef [-N normalization_directory] [-U user_name]\n";

// The complete line expected on standard error. Error(1017, "Invalid number of options.") gives
// "AP:qvezrcnvtdef: Error: 1017:Invalid number of options." and a newline; most tests compare it
// for equality, so extra output fails them too.
std::string Error(int number, const std::string& text) {
    return "AP:qvezrcnvtdef: Error: " + std::to_string(number) + ":" + text + "\n";
}

// Replaces the content of an existing file but not its mode. Binary mode and explicit "\r\n" in
// the callers' texts keep the bytes exact for later comparison.
void WriteText(const std::string& path, const std::string& text) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// A terminal in its usual output mode shows "\n" as "\r\n"; without the CRs the expected texts can
// be written with plain newlines.
std::string WithoutCr(std::string text) {
    std::erase(text, '\r');
    return text;
}

// exit_code stays -1 when no child could be started or waited for. err is filled by Run alone,
// since on a pseudo-terminal both output streams arrive together in out.
struct Result {
    int exit_code = -1;
    std::string out; // standard output (on a terminal: everything the terminal showed)
    std::string err;
};

// Gives the exit code, or 128 plus the signal number for a child ended by a signal: SIGTERM (15)
// gives 143. A child can be waited for once; a second call for the same pid gives -1.
int Wait(pid_t pid) {
    int status = 0;
    if (waitpid(pid, &status, 0) != pid)
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// The pointers lead into the strings of words, so words must outlive the result and must not
// change before execve. This is why both callers insert the program name first. The closing null
// pointer is what execve needs to find the end.
std::vector<char*> Argv(std::vector<std::string>& words) {
    std::vector<char*> argv;
    for (std::string& w : words)
        argv.push_back(w.data());
    argv.push_back(nullptr);
    return argv;
}

// A tool-set installation on an operation management server, and runs of the command on it.
class CnvtdefTest : public ::testing::Test {
protected:
    // Prepares what the command finds when it starts, but leaves out the settings file, so each
    // test decides whether one exists and what it holds. scratch/logs is the existing directory
    // that the -N cases name.
    void SetUp() override {
        Set("XQ FullPathName", RegValue::Sz(install_.path()));
        Set("Common PathName", RegValue::Sz(install_.path() + "/common"));
        Set("XQ InstallType", RegValue::Dword(kManagerInstallType));
        ASSERT_EQ(platform::SetLibrarySearchFolders({QV_OUTSIDE_LIB_DIR}), 0);
        WriteText(install_.Path("qvezr/data/etc/ezrconfl.ini"), "[Trace]\r\nCTraceLevel=0\r\nFTraceLevel=3\r\n");
        fs::create_directories(install_.Path("qvezr/var/log"));
        fs::create_directories(install_.Path("scratch/logs"));
    }
    void Set(const char* name, const RegValue& value) {
        // A failed assertion here leaves only Set, and SetUp goes on to its next line; gtest still
        // skips the test body after a fatal failure during SetUp.
        ASSERT_EQ(platform::RegSetValue(RegHive::LocalMachine, AL_HOST_KEY, name, value), 0);
    }
    std::string Etc() const { return install_.Path("qvezr/data/etc"); }
    std::string Settings() const { return Etc() + "/qvezrconf.ini"; }
    std::string Scratch() const { return install_.Path("scratch"); }

    // The command without a controlling terminal; `in_child` runs in the child before the exec.
    Result Run(std::vector<std::string> args, void (*in_child)() = nullptr) {
        args.insert(args.begin(), "qvezrcnvtdef");
        std::vector<char*> argv = Argv(args);
        std::string out = install_.Path("stdout.txt"), err = install_.Path("stderr.txt");
        pid_t pid = fork();
        if (pid == 0) {
            setsid(); // no controlling terminal: /dev/tty cannot be opened
            int null = open("/dev/null", O_RDONLY);
            int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            // _exit, not exit: the child is a copy of the test process and must not flush its
            // inherited stdio buffers or run its exit handlers. 126 and 127 differ from the 0 and
            // 255 the tests expect, so a failed start cannot pass for a result of the command.
            if (null < 0 || o < 0 || e < 0)
                _exit(126);
            dup2(null, 0);
            dup2(o, 1);
            dup2(e, 2);
            // The last step before the exec, so what it changes must be something that survives
            // execve. As a plain function pointer it takes only lambdas without captures.
            if (in_child != nullptr)
                in_child();
            execve(QV_CNVTDEF_PROGRAM, argv.data(), environ);
            _exit(127);
        }
        Result result;
        // The child has to be gone before its files are read, otherwise the output could be cut
        // short.
        result.exit_code = Wait(pid);
        result.out = ReadFile(out);
        result.err = ReadFile(err);
        unlink(out.c_str());
        unlink(err.c_str());
        return result;
    }

    // The command on a pseudo-terminal: for each step, waits until the terminal shows `expect`
    // (after what the previous step waited for), then types `keys`.
    // `after_steps` gets the child and the terminal's master side once the steps are done.
    Result RunOnTerminal(std::vector<std::string> args, const std::vector<std::pair<std::string, std::string>>& steps,
                         const std::function<void(pid_t, int)>& after_steps = nullptr) {
        args.insert(args.begin(), "qvezrcnvtdef");
        std::vector<char*> argv = Argv(args);
        int master = -1;
        // The child becomes the leader of a new session with the pseudo-terminal as its
        // controlling terminal, so its /dev/tty is the same terminal as its standard streams, and
        // keys written to master reach the password entry.
        pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
        if (pid == 0) {
            execve(QV_CNVTDEF_PROGRAM, argv.data(), environ);
            _exit(127);
        }
        Result result;
        if (pid < 0)
            return result;
        auto deadline = std::chrono::steady_clock::now() + kDeadline;
        // Offset into the output without CRs, just behind the last match. It stays valid while
        // output is added, because removing CRs from new text never moves the text before it.
        size_t seen = 0;
        bool open = true;
        auto read_some = [&] {
            struct pollfd p {
                master, POLLIN, 0
            };
            // Waits at most 100 ms, so the loops that call this get back to their deadline check
            // even when the child stays silent.
            if (poll(&p, 1, 100) <= 0)
                return;
            char buffer[4096];
            ssize_t n = read(master, buffer, sizeof buffer);
            if (n <= 0) {
                open = false; // EIO once the child has gone
            } else {
                result.out.append(buffer, static_cast<size_t>(n));
            }
        };
        for (const auto& [expect, keys] : steps) {
            size_t at;
            // The text is searched before open is tested, so output that arrived just before the
            // terminal closed still satisfies the step.
            while ((at = WithoutCr(result.out).find(expect, seen)) == std::string::npos && open &&
                   std::chrono::steady_clock::now() < deadline) {
                read_some();
            }
            if (at == std::string::npos) {
                ADD_FAILURE() << "the terminal never showed \"" << expect << "\"; it showed:\n" << result.out;
                kill(pid, SIGKILL);
                break;
            }
            // Moving past the match lets two steps expect the same prompt: the second "Enter
            // password: " must really be shown a second time.
            seen = at + expect.size();
            // A step with empty keys only waits for its text.
            if (!keys.empty()) {
                EXPECT_EQ(write(master, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
            }
        }
        if (after_steps)
            after_steps(pid, master);
        // Collects what the command prints after the last step, up to the closing of the terminal.
        // Waiting for the child without reading could hang both sides once the terminal's buffer
        // is full.
        while (open && std::chrono::steady_clock::now() < deadline)
            read_some();
        // Still open means the deadline has passed; without the kill, the Wait below could block
        // for ever.
        if (open)
            kill(pid, SIGKILL);
        result.exit_code = Wait(pid);
        // Only after Wait: closing the master side hangs up the terminal and could end a running
        // child with SIGHUP.
        close(master);
        result.out = WithoutCr(result.out);
        return result;
    }

    // Takes the eighth tab-separated field (index 7) of each audit record. The inner loop runs to
    // i == line.size() so that a field at the end of the line, with no tab behind it, is closed as
    // well; a line with fewer than eight fields adds nothing. Comparing the result with a
    // one-element vector therefore also checks that there was exactly one such record.
    std::vector<std::string> AuditResults() {
        std::vector<std::string> results;
        for (const std::string& line : platform::StandinLines("qvaudit", "records.log")) {
            size_t field = 0, begin = 0;
            for (size_t i = 0; i <= line.size(); ++i) {
                if (i < line.size() && line[i] != '\t')
                    continue;
                if (field++ == 7)
                    results.push_back(line.substr(begin, i - begin));
                begin = i + 1;
            }
        }
        return results;
    }

    // Every file below the machine root and the installation, as bytes.
    std::string EverythingWritten() {
        // The files are joined in no fixed order and without separators, so the result is only
        // good for searching. It includes the settings file itself.
        std::string all;
        for (const std::string& top : {root_.path(), install_.path()}) {
            for (const auto& entry : fs::recursive_directory_iterator(top)) {
                if (entry.is_regular_file())
                    all += ReadFile(entry.path().string());
            }
        }
        return all;
    }

    // Built before SetUp runs, and anew for each test because gtest makes one fixture object per
    // test. Cases looped over inside one test share both folders and have to reset the files they
    // depend on.
    ScopedMachineRoot root_;
    TempDir install_;
};

// Goes the way back from the stored text to the password, with the key made from the key words
// read for the etc folder. The texts in parentheses differ from the password under test, so a
// failed comparison shows which stage went wrong.
std::string Decipher(const std::string& etc, const std::string& cipher_text) {
    char w1[CRYPT_KEYWORD_SIZE], w2[CRYPT_KEYWORD_SIZE], k1[CRYPT_KEY_STRING_SIZE], k2[CRYPT_KEY_STRING_SIZE];
    if (CryptReadKeyWords(etc.c_str(), w1, w2) != 0 || CryptMakeKey(w1, w2, k1, k2) != 0)
        return "(no key)";
    char plain[CRYPT_PLAIN_TEXT_SIZE];
    char cipher[CRYPT_CIPHER_TEXT_SIZE];
    snprintf(cipher, sizeof cipher, "%s", cipher_text.c_str());
    if (CryptString(k1, k2, plain, cipher, CRYPT_MODE_DECRYPT_ANY) != 0)
        return "(refused)";
    return plain;
}

TEST_F(CnvtdefTest, NoArgumentsCreatesTheFileAndShowsNoDefinition) {
    ASSERT_FALSE(fs::exists(Settings()));
    Result r = Run({});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, kNoDefinitionReport);
    EXPECT_EQ(r.err, "");
    std::string text = ReadFile(Settings());
    // CreateSettingsFile alone would leave an empty file; the date line at the very start shows
    // that the list was written out as well.
    EXPECT_EQ(text.rfind("; Date:", 0), 0u) << text;
    struct stat st;
    ASSERT_EQ(stat(Settings().c_str(), &st), 0);
    // The exact mode holds under any umask, because WriteSettings sets it with fchmod.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(AuditResults(), std::vector<std::string>{"S"});
}

// Refusals of the command line: the message, the usage line where it belongs, exit 255, an "F"
// audit record and the settings file byte for byte as it was.
TEST_F(CnvtdefTest, OptionRefusals) {
    // An existing path that is not a directory; it gets the same message 1035 as a missing one.
    WriteText(Scratch() + "/a-file", "x");
    const std::string old = "[Directory]\r\nNormalizeDir=/old\r\n\r\n";
    // With its slash this is 161 bytes, one over kDirectoryMax; long_user below is likewise one
    // over kUserMax.
    std::string long_dir = "/" + std::string(160, 'd');
    std::string long_user(81, 'u');
    // usage tells whether the usage line is expected on standard output. Message 1027 occurs both
    // ways: TakeValue refuses a non-ASCII user with usage, CheckDirectory refuses a relative or
    // empty directory without. Where a valid "-N /" comes before the faulty option, the case shows
    // that an accepted pair does not save the run.
    struct Case {
        std::vector<std::string> args;
        std::string err;
        bool usage;
    } cases[] = {
        {{"-N", "logs"},
         Error(1027, "Invalid character string is specified as optional argument. Argument=logs"),
         false},
        {{"-N", ""}, Error(1027, "Invalid character string is specified as optional argument. Argument="), false},
        {{"-N", Scratch() + "/a-file"},
         Error(1035, "The specified directory does not exist. Directory=" + Scratch() + "/a-file"),
         false},
        {{"-N", Scratch() + "/missing/"},
         Error(1035, "The specified directory does not exist. Directory=" + Scratch() + "/missing"),
         false},
        {{"-N", long_dir},
         Error(1031,
               "The specified optional argument is too long. Argument=" + long_dir + ", max length=160, length=161"),
         false},
        {{"-U", long_user},
         Error(1031,
               "The specified optional argument is too long. Argument=" + long_user + ", max length=80, length=81"),
         false},
        {{"-U", "adm\xc3\xa9"},
         Error(1027, "Invalid character string is specified as optional argument. Argument=adm\xc3\xa9"),
         true},
        {{"-S", "x"}, Error(1015, "Invalid option. Option=-S"), true},
        {{"-R", "x"}, Error(1015, "Invalid option. Option=-R"), true},
        {{"-N", "/", "-X", "y"}, Error(1015, "Invalid option. Option=-X"), true},
        {{"-N", "/a", "-N", "/b"}, Error(1019, "The same option is specified more than once. Option=-N"), true},
        {{"-N", "/", "-U"}, Error(1017, "Invalid number of options."), true},
        {{"-N", "/", "-U", "a", "-N", "/"}, Error(1017, "Invalid number of options."), true},
        {{"-N"}, Error(1017, "Invalid number of options."), true},
    };
    WriteText(Settings(), old);
    for (const Case& c : cases) {
        // Each case must find its own audit record only.
        unlink(root_.Path("qvaudit/records.log").c_str());
        Result r = Run(c.args);
        std::string what = c.args[0] + " " + (c.args.size() > 1 ? c.args[1] : "");
        EXPECT_EQ(r.exit_code, 255) << what;
        EXPECT_EQ(r.err, c.err) << what;
        EXPECT_EQ(r.out, c.usage ? kUsage : "") << what;
        EXPECT_EQ(AuditResults(), std::vector<std::string>{"F"}) << what;
        EXPECT_EQ(ReadFile(Settings()), old) << what;
    }
}

// Values that pass: "/" keeps its slash, one trailing slash goes, an empty -U asks nothing.
TEST_F(CnvtdefTest, DirectoriesAndAnEmptyUser) {
    struct Case {
        std::vector<std::string> args;
        std::string stored; // NormalizeDir afterwards
    } cases[] = {
        {{"-N", "/"}, "/"},
        {{"-N", Scratch() + "/logs/"}, Scratch() + "/logs"},
        {{"-N", Scratch() + "/logs//"}, Scratch() + "/logs/"},
        {{"-U", ""}, "/kept"},
        {{"-U", "", "-N", Scratch()}, Scratch()},
    };
    for (const Case& c : cases) {
        // A fresh "/kept" per case shows that an empty -U alone leaves the directory as it was.
        WriteText(Settings(), "[Directory]\r\nNormalizeDir=/kept\r\n");
        Result r = Run(c.args);
        EXPECT_EQ(r.exit_code, 0) << c.args[1] << r.err;
        std::string text = ReadFile(Settings());
        // The header in front and the "\r\n" behind make the match strict: the key must be the
        // first of its section, and "/logs" does not match a stored "/logs/".
        EXPECT_NE(text.find("[Directory]\r\nNormalizeDir=" + c.stored + "\r\n"), std::string::npos) << text;
        // An empty -U must not start a password entry; without a terminal one would end this run
        // with 255.
        EXPECT_EQ(text.find("Password"), std::string::npos);
        EXPECT_EQ(r.out, "Current settings:\n    Normalization directory          : " + c.stored +
                             "\n    Kestrelix user                   : (No definition)\n");
    }
}

// Standard input from /dev/null and no controlling terminal: the run says which file it could
// not read the keys from instead of stopping after a prompt without a word.
TEST_F(CnvtdefTest, NoTerminalSaysWhyTheEntryStops) {
    const std::string old = "[Directory]\r\nNormalizeDir=/old\r\n";
    WriteText(Settings(), old);
    // The -N value is valid, so the unchanged file below shows that nothing is stored before the
    // password entry has succeeded.
    Result r = Run({"-N", Scratch(), "-U", "admin"});
    EXPECT_EQ(r.exit_code, 255);
    // Not even a prompt: OutputPassword checks the terminal before it asks.
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, Error(1003, "Failed to read the file. (File name = /dev/tty)"));
    EXPECT_EQ(ReadFile(Settings()), old);
    EXPECT_EQ(AuditResults(), std::vector<std::string>{"F"});
}

// The etc folder read-only for the write (root without its right to override file modes).
TEST_F(CnvtdefTest, FailedWriteKeepsTheOldFile) {
    const std::string old = "[Directory]\r\nNormalizeDir=/old\r\n";
    WriteText(Settings(), old);
    // Without write permission on the folder mkstemp cannot create the temporary file, so
    // WriteSettings gives up before the rename.
    ASSERT_EQ(chmod(Etc().c_str(), 0555), 0);
    Result r = Run({"-N", Scratch()}, [] {
        // Root would pass over the folder's mode. A capability dropped from the bounding set is
        // not regained at the exec, so the command runs without it. For an ordinary user the calls
        // fail and change nothing, and the mode alone does the work.
        prctl(PR_CAPBSET_DROP, CAP_DAC_OVERRIDE, 0, 0, 0);
        prctl(PR_CAPBSET_DROP, CAP_DAC_READ_SEARCH, 0, 0, 0);
    });
    // Set back before any check, so the folder can be cleaned up however the test ends.
    chmod(Etc().c_str(), 0755);
    // Only a root whose run succeeded and really changed the file is excused; an exit code of 0
    // with the old content still fails below.
    if (geteuid() == 0 && r.exit_code == 0 && ReadFile(Settings()) != old) {
        GTEST_SKIP() << "this root cannot give up overriding file modes";
    }
    EXPECT_EQ(r.exit_code, 255);
    EXPECT_EQ(r.err, Error(1038, "Failed to update the management information."));
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(ReadFile(Settings()), old);
    for (const auto& entry : fs::directory_iterator(Etc())) {
        EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos) << entry.path();
    }
}

// A whole update on a terminal: an empty entry asks again, cursor keys, a blank and a backspace
// are not part of the password, the file gets both values and keeps every other key.
TEST_F(CnvtdefTest, SetsDirectoryAndUserWithPassword) {
    const std::string password = "S3cret-Pw!";
    // Two sections of the same name, each with a UserName: setting the key must remove both and
    // put the new one into the first section.
    WriteText(Settings(), "; a comment that goes\r\n"
                          "[Directory]\r\nSecondaryDir=/second\r\nNormalizeDir=/old\r\nRestoreDir=/restore\r\n"
                          "[TrenholdiaKestrelix]\r\nPassword=old\r\nUserName=olduser\r\nOther=1\r\n"
                          "[Unknown]\r\nKey=value\r\n"
                          "[TrenholdiaKestrelix]\r\nUserName=second\r\n");
    // The first "\r" is an empty entry. In the second, "x" is typed and deleted by 0x7F, the blank
    // is ignored, and ESC [ A, ESC O P and ESC [ 1 ; 5 C are dropped up to their final bytes. The
    // confirmation ends with "\n" to cover the other Enter code.
    Result r = RunOnTerminal({"-N", Scratch() + "/logs/", "-U", "admin"},
                             {{"Enter password: ", "\r"},
                              {"Enter password: ", password + "x\x7f \x1b[A\x1bOP\x1b[1;5C\r"},
                              {"Conform password: ", password + "\n"}});
    EXPECT_EQ(r.exit_code, 0) << r.out;
    // Eleven stars are the ten characters of the password and the "x", which "\b \b" then wipes
    // out; the confirmation shows ten.
    EXPECT_EQ(r.out, "Enter password: \n"
                     "Enter password: ***********\b \b\n"
                     "Conform password: **********\n"
                     "Current settings:\n"
                     "    Normalization directory          : " +
                         Scratch() + "/logs\n" + "    Kestrelix user                   : admin\n");
    std::string text = ReadFile(Settings());
    size_t date_end = text.find("\r\n");
    ASSERT_EQ(text.rfind("; Date:", 0), 0u);
    // The date line changes from run to run, so the comparison starts after it.
    std::string body = text.substr(date_end + 2);
    const std::string prefix = "\r\n[Directory]\r\nNormalizeDir=" + Scratch() +
                               "/logs\r\nSecondaryDir=/second\r\nRestoreDir=/restore\r\n\r\n"
                               "[TrenholdiaKestrelix]\r\nPassword=";
    ASSERT_EQ(body.substr(0, prefix.size()), prefix) << body;
    size_t end = body.find("\r\n", prefix.size());
    std::string cipher_text = body.substr(prefix.size(), end - prefix.size());
    // Both keys stand ahead of Other because a set key goes to the front of its section. The
    // second section has lost its only key but stays, as does the unknown one.
    EXPECT_EQ(body.substr(end), "\r\nUserName=admin\r\nOther=1\r\n\r\n[Unknown]\r\nKey=value\r\n\r\n"
                                "[TrenholdiaKestrelix]\r\n\r\n");
    EXPECT_GE(cipher_text.size(), 4u);
    EXPECT_LE(cipher_text.size(), 88u);
    // Only ".", "/", digits and letters may occur, 64 characters in all.
    EXPECT_EQ(cipher_text.find_first_not_of("./0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"),
              std::string::npos);
    EXPECT_EQ(Decipher(Etc(), cipher_text), password);
    struct stat st;
    ASSERT_EQ(stat(Settings().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(AuditResults(), std::vector<std::string>{"S"});

    // Neither the password nor the key material is in any trace, event-log or audit record.
    char w1[CRYPT_KEYWORD_SIZE], w2[CRYPT_KEYWORD_SIZE], k1[CRYPT_KEY_STRING_SIZE], k2[CRYPT_KEY_STRING_SIZE];
    ASSERT_EQ(CryptReadKeyWords(Etc().c_str(), w1, w2), 0);
    ASSERT_EQ(CryptMakeKey(w1, w2, k1, k2), 0);
    std::string written = EverythingWritten();
    // The search below would pass on empty logs, so there must be audit records and at least one
    // log file first.
    EXPECT_FALSE(platform::StandinLines("qvaudit", "records.log").empty());
    EXPECT_FALSE(fs::is_empty(install_.Path("qvezr/var/log")));
    for (const std::string& secret : {password, std::string(k1), std::string(k2), std::string(w1), std::string(w2)}) {
        // Reports only the length, so that a failure does not print the secret into the test log.
        EXPECT_EQ(written.find(secret), std::string::npos) << "found a secret of " << secret.size() << " bytes";
    }
}

TEST_F(CnvtdefTest, OnlyTheUserLeavesTheDirectory) {
    WriteText(Settings(), "[Directory]\r\nNormalizeDir=/kept\r\n");
    Result r = RunOnTerminal({"-U", "operator"}, {{"Enter password: ", "pw\r"}, {"Conform password: ", "pw\r"}});
    EXPECT_EQ(r.exit_code, 0) << r.out;
    std::string text = ReadFile(Settings());
    EXPECT_NE(text.find("[Directory]\r\nNormalizeDir=/kept\r\n"), std::string::npos);
    EXPECT_NE(text.find("UserName=operator\r\n"), std::string::npos);
    // The report gives both values in effect, the old directory next to the new user, although
    // only -U was given.
    EXPECT_NE(
        r.out.find("    Normalization directory          : /kept\n    Kestrelix user                   : operator\n"),
        std::string::npos)
        << r.out;
}

// Failed entries (and a key setting that anyone may change): message, exit 255, file untouched,
// also with -N given in the same run.
TEST_F(CnvtdefTest, FailedEntriesLeaveTheFile) {
    const std::string old = "[Directory]\r\nNormalizeDir=/old\r\n\r\n[TrenholdiaKestrelix]\r\nUserName=u\r\n";
    // shown is compared with the end of the output, so earlier prompts can be left out. 65
    // characters are one over kPasswordMax: each still gets its star, and the refusal comes at
    // Enter.
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> steps;
        std::string shown; // text the terminal shows at the end
        mode_t key_file;   // mode of a qvezrcipher.ini, 0 for none
    } cases[] = {
        {"65 characters",
         {{"Enter password: ", std::string(65, 'a') + "\r"}},
         std::string(65, '*') + "\n" + Error(3004, "The specified password is too long."),
         0},
        {"65 characters confirmed",
         {{"Enter password: ", "pw\r"}, {"Conform password: ", std::string(65, 'b') + "\r"}},
         Error(3004, "The specified password is too long."),
         0},
        {"different entries",
         {{"Enter password: ", "first\r"}, {"Conform password: ", "second\r"}},
         "Conform password: ******\n" + Error(3005, "The entered passwords do not match."),
         0},
        {"Ctrl+C", {{"Enter password: ", "abc\x03"}}, "Enter password: ***", 0},
        {"Ctrl+C at the confirmation",
         {{"Enter password: ", "abc\r"}, {"Conform password: ", "\x03"}},
         "Conform password: ",
         0},
        {"key setting writable by others",
         {{"Enter password: ", "pw\r"}, {"Conform password: ", "pw\r"}},
         Error(3006, "Failed to encrypt the password."),
         0666},
        {"key setting readable by others",
         {{"Enter password: ", "pw\r"}, {"Conform password: ", "pw\r"}},
         Error(3006, "Failed to encrypt the password."),
         0644},
        {"key setting readable by its group",
         {{"Enter password: ", "pw\r"}, {"Conform password: ", "pw\r"}},
         Error(3006, "Failed to encrypt the password."),
         0640},
    };
    for (const Case& c : cases) {
        WriteText(Settings(), old);
        // Takes away the key file of the case before; a case with key_file 0 must run without one.
        unlink((Etc() + "/" + CRYPT_KEYWORD_FILE).c_str());
        if (c.key_file != 0) {
            WriteText(Etc() + "/" + CRYPT_KEYWORD_FILE, "[Cipher]\r\nKeyWord1=x\r\n");
            // The mode is set explicitly because the umask would alter it at creation. In these
            // cases the content stays the same and only the mode varies.
            chmod((Etc() + "/" + CRYPT_KEYWORD_FILE).c_str(), c.key_file);
        }
        unlink(root_.Path("qvaudit/records.log").c_str());
        Result r = RunOnTerminal({"-N", Scratch(), "-U", "admin"}, c.steps);
        EXPECT_EQ(r.exit_code, 255) << c.what;
        // The Ctrl+C cases end right after the stars or the prompt, so they also show that a
        // cancelled entry prints nothing more.
        EXPECT_TRUE(r.out.ends_with(c.shown)) << c.what << ":\n" << r.out;
        if (c.key_file != 0) {
            // The message that names the key file comes in addition to 3006, which shown already
            // requires at the very end.
            std::string named =
                Error(1003, "Failed to read the file. (File name = " + Etc() + "/" + CRYPT_KEYWORD_FILE + ")");
            EXPECT_NE(r.out.find(named), std::string::npos) << c.what << ":\n" << r.out;
        }
        EXPECT_EQ(ReadFile(Settings()), old) << c.what;
        EXPECT_EQ(AuditResults(), std::vector<std::string>{"F"}) << c.what;
    }
}

// A signal that ends the command during the entry leaves the terminal as it found it.
TEST_F(CnvtdefTest, TerminalRestoredWhenEndedBySignal) {
    const std::string old = "[Directory]\r\nNormalizeDir=/old\r\n";
    for (int sig : {SIGTERM, SIGHUP}) {
        WriteText(Settings(), old);
        struct termios during {
        }, after{};
        // "ab" is typed and then "**" awaited without further keys, so the command is known to be
        // in raw mode and in the middle of the entry when the signal is sent.
        RunOnTerminal({"-U", "admin"}, {{"Enter password: ", "ab"}, {"**", ""}}, [&](pid_t pid, int master) {
            tcgetattr(master, &during); // a pseudo-terminal's two sides share their settings
            kill(pid, sig);
            // RestoreOnSignal puts back the default action and raises the signal again, so the
            // parent sees a death by that signal, not an exit code. This call reaps the child; the
            // later Wait in RunOnTerminal gives -1, and its result is not used here.
            EXPECT_EQ(Wait(pid), 128 + sig);
            tcgetattr(master, &after);
        });
        EXPECT_EQ(during.c_lflag & (ECHO | ICANON | ISIG), 0u) << sig;
        // These flags and ICRNL are on in a new pseudo-terminal and RawTerminal turns them off, so
        // finding them set shows that the handler restored the saved settings.
        EXPECT_EQ(after.c_lflag & (ECHO | ICANON | ISIG), static_cast<tcflag_t>(ECHO | ICANON | ISIG)) << sig;
        EXPECT_NE(after.c_iflag & ICRNL, 0u) << sig;
        EXPECT_EQ(ReadFile(Settings()), old) << sig;
    }
}

} // namespace
