// The search command's results when a run does not end well: interrupted by SIGINT or SIGTERM while
// it writes, or stopped by a full output folder. Either way the earlier results stay as they were
// (a new result replaces its file only when whole, an appended one is cut back) and nothing torn
// or temporary is left beside them.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "scoped_machine_root.h"
#include "small_filesystem.h"

extern char** environ;

namespace {

using qv::testing::ReadFile;
using qv::testing::TempDir;

const std::string kProgram = std::string(QV_BUILD_DIR) + "/bin/morvSelect";
constexpr int kPollMs = 100;
constexpr int kStartLimitMs = 120000; // the child's first write, on a loaded machine

void Write(const std::string& path, const std::string& content) {
    std::ofstream(path, std::ios::binary) << content;
}

std::set<std::string> Names(const std::string& dir) {
    std::set<std::string> names;
    DIR* d = opendir(dir.c_str());
    if (d == nullptr)
        return names;
    while (dirent* e = readdir(d)) {
        std::string name = e->d_name;
        if (name != "." && name != "..")
            names.insert(name);
    }
    closedir(d);
    return names;
}

std::string Numbered(const char* prefix, int n) {
    std::string name(prefix);
    name += std::to_string(n);
    return name;
}

// The four files of a search in `dir`: `count` expressions, expression n writing to out/r<n> with
// the mark ("" new result, ">>" appended), over the input file d.
void WriteDefinitions(const std::string& dir, int count, const std::string& mark, const std::string& expression) {
    std::string queries, outputs;
    for (int n = 1; n <= count; ++n) {
        queries += std::to_string(n) + " " + (expression.empty() ? "$b = \"" + std::to_string(n) + "\"" : expression) +
                   "\n";
        outputs += std::to_string(n) + mark + " " + dir + "/out/" + Numbered("r", n) + "\n";
    }
    Write(dir + "/q", queries);
    Write(dir + "/o", outputs);
    Write(dir + "/i", dir + "/d\n");
}

pid_t Spawn(const std::string& dir) {
    std::vector<std::string> args = {kProgram, "-q", dir + "/q", "-o", dir + "/o", "-i", dir + "/i"};
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    const std::string err = dir + "/stderr.txt";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = -1;
    if (posix_spawn(&pid, kProgram.c_str(), &actions, nullptr, argv.data(), environ) != 0)
        pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

int ExitStatus(pid_t pid) {
    int status = 0;
    if (waitpid(pid, &status, 0) != pid)
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// 1000 expressions, one output each, over an input long enough that the pass is far from its end
// when the signal comes; the signal is sent once the child has begun to write to the output folder.
struct InterruptCase {
    const char* name;
    int signal;
    const char* mark;
};

class InterruptedSearch : public ::testing::TestWithParam<InterruptCase> {};

TEST_P(InterruptedSearch, LeavesTheEarlierResultsAsTheyWere) {
    const InterruptCase& c = GetParam();
    constexpr int kQueries = 1000;
    constexpr int kRecords = 4000000;
    struct rlimit limit {};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &limit), 0);
    if (limit.rlim_max < kQueries + 100)
        GTEST_SKIP() << "hard limit of open files below " << kQueries + 100;
    struct rlimit raised = limit;
    raised.rlim_cur = limit.rlim_max;
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &raised), 0);
    TempDir dir;
    const std::string out = dir.Path("out");
    ASSERT_EQ(mkdir(out.c_str(), 0700), 0);
    std::string data = "\"a\",\"b\"\r\n";
    data.reserve(static_cast<size_t>(kRecords) * 10);
    for (int i = 0; i < kRecords; ++i)
        data += "x," + std::to_string(i % (kQueries * 2)) + "\r\n";
    Write(dir.Path("d"), data);
    data.clear();
    WriteDefinitions(dir.path(), kQueries, c.mark, "");
    std::vector<std::string> earlier(kQueries + 1);
    for (int n = 1; n <= kQueries; ++n) {
        earlier[n] = "x," + std::to_string(n) + "\r\nearlier result " + std::to_string(n) + "\r\n";
        Write(out + "/" + Numbered("r", n), earlier[n]);
    }

    int watch = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    ASSERT_GE(watch, 0);
    ASSERT_GE(inotify_add_watch(watch, out.c_str(), IN_MODIFY), 0);
    pid_t pid = Spawn(dir.path());
    ASSERT_GT(pid, 0);
    bool writing = false, ended = false;
    for (int waited = 0; !writing && !ended && waited < kStartLimitMs; waited += kPollMs) {
        struct pollfd p = {watch, POLLIN, 0};
        writing = poll(&p, 1, kPollMs) == 1;
        ended = !writing && waitpid(pid, nullptr, WNOHANG) == pid;
    }
    close(watch);
    ASSERT_FALSE(ended) << "the search ended before it was interrupted";
    ASSERT_EQ(kill(pid, c.signal), 0);
    const int status = ExitStatus(pid);
    setrlimit(RLIMIT_NOFILE, &limit);
    ASSERT_TRUE(writing) << "the search wrote nothing";

    const std::string err = ReadFile(dir.Path("stderr.txt"));
    EXPECT_EQ(status, 1) << err;
    EXPECT_NE(err.find("xmorv: ERROR: 03004: "), std::string::npos) << err;
    EXPECT_NE(err.find(c.signal == SIGINT ? "SIGINT" : "SIGTERM"), std::string::npos) << err;
    int changed = 0;
    for (int n = 1; n <= kQueries; ++n)
        changed += ReadFile(out + "/" + Numbered("r", n)) != earlier[n];
    EXPECT_EQ(changed, 0);
    EXPECT_EQ(Names(out).size(), size_t{kQueries}) << "a temporary is left";
}

INSTANTIATE_TEST_SUITE_P(Signals, InterruptedSearch,
                         ::testing::Values(InterruptCase{"NewResultsBySigint", SIGINT, ""},
                                           InterruptCase{"AppendedResultsBySigint", SIGINT, ">>"},
                                           InterruptCase{"NewResultsBySigterm", SIGTERM, ""}),
                         [](const ::testing::TestParamInfo<InterruptCase>& info) { return info.param.name; });

// A result that fills the output folder: the run fails with 03002 and the earlier result is left
// whole, for a new result and for an appended one. The small file system is mounted in a forked
// child (a mount namespace of its own), which runs the command and writes what it found to a report
// beside the folder.
struct FullCase {
    const char* name;
    const char* mark;
};

class FullOutputFolder : public ::testing::TestWithParam<FullCase> {};

TEST_P(FullOutputFolder, LeavesTheEarlierResultWhole) {
    const FullCase& c = GetParam();
    constexpr size_t kFolderBytes = 256 * 1024;
    constexpr int kRecords = 100000; // 1 MB of hits, four times the folder
    TempDir dir;
    const std::string out = dir.Path("out");
    ASSERT_EQ(mkdir(out.c_str(), 0700), 0);
    std::string data = "\"a\",\"b\"\r\n";
    for (int i = 0; i < kRecords; ++i)
        data += "x," + std::to_string(i) + "\r\n";
    Write(dir.Path("d"), data);
    WriteDefinitions(dir.path(), 1, c.mark, "$a = \"x\"");
    const std::string earlier = "x,earlier\r\n";
    const std::string report = dir.Path("report");

    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (!qv::testing::MountSmallFileSystem(out, kFolderBytes))
            _exit(qv::testing::kNoSmallFileSystem);
        Write(out + "/r1", earlier);
        pid_t pid = Spawn(dir.path());
        int status = pid > 0 ? ExitStatus(pid) : -1;
        std::string names;
        for (const std::string& name : Names(out))
            names += name + " ";
        Write(report, std::to_string(status) + "\n" + names + "\n" + ReadFile(out + "/r1"));
        _exit(0);
    }
    int childStatus = 0;
    ASSERT_EQ(waitpid(child, &childStatus, 0), child);
    ASSERT_TRUE(WIFEXITED(childStatus));
    if (WEXITSTATUS(childStatus) == qv::testing::kNoSmallFileSystem)
        GTEST_SKIP() << "no small file system (needs root)";
    ASSERT_EQ(WEXITSTATUS(childStatus), 0);
    const std::string found = ReadFile(report);
    const std::string err = ReadFile(dir.Path("stderr.txt"));
    const size_t first = found.find('\n');
    const size_t second = found.find('\n', first + 1);
    ASSERT_NE(second, std::string::npos) << found;
    EXPECT_EQ(found.substr(0, first), "1") << err;
    EXPECT_NE(err.find("xmorv: ERROR: 03002: "), std::string::npos) << err;
    EXPECT_EQ(found.substr(first + 1, second - first - 1), "r1 ") << "a temporary is left";
    EXPECT_EQ(found.substr(second + 1), earlier);
}

INSTANTIATE_TEST_SUITE_P(Results, FullOutputFolder,
                         ::testing::Values(FullCase{"NewResult", ""}, FullCase{"AppendedResult", ">>"}),
                         [](const ::testing::TestParamInfo<FullCase>& info) { return info.param.name; });

} // namespace
