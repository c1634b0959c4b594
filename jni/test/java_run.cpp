#include "java_run.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>


#include "scoped_machine_root.h"

extern char** environ;

namespace qv::seekbridge::testing {
namespace {

// Runs argv in `folder` with its standard output and error in files there; extra environment entries.
JavaRun Spawn(std::vector<std::string> args, const std::string& folder, const std::vector<std::string>& extra_env) {
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> env_text(extra_env);
    for (char** e = environ; *e != nullptr; ++e)
        env_text.emplace_back(*e);
    std::vector<char*> envp;
    for (std::string& e : env_text)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string out = folder + "/java.out", err = folder + "/java.err";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // What the relay writes relative to its working directory (a trace without registry paths)
    // stays in the test's folder.
    posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    pid_t pid = -1;
    JavaRun run;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) == 0) {
        int status = 0;
        waitpid(pid, &status, 0);
        run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    posix_spawn_file_actions_destroy(&actions);
    run.out = qv::testing::ReadFile(out);
    run.err = qv::testing::ReadFile(err);
    return run;
}

} // namespace

JavaRun RunScenarios(const std::vector<std::string>& names, const std::string& host, const std::string& scratch,
                     const std::string& root, const std::vector<std::string>& options) {
    std::vector<std::string> args = {QV_JAVA, "-Xcheck:jni", "-Djava.library.path=" QV_SEEKBRIDGE_LIB_DIR};
    args.insert(args.end(), options.begin(), options.end());
    args.insert(args.end(), {"-cp", QV_SEEKBRIDGE_JARS, "seekbridgetest.SeekBridgeScenarios", host, scratch, root});
    args.insert(args.end(), names.begin(), names.end());
    std::vector<std::string> env;
    if (std::string(QV_SANITIZER_PRELOAD).find('/') != std::string::npos) {
        // A JVM does not start with the sanitizer runtime linked into the library: it is preloaded.
        // The JVM catches SIGSEGV for its own null checks and keeps memory the leak check would report.
        env = {"LD_PRELOAD=" QV_SANITIZER_PRELOAD,
               "ASAN_OPTIONS=handle_segv=0:allow_user_segv_handler=1:detect_leaks=0"};
    }
    return Spawn(args, scratch, env);
}

std::string DigitsBetween(const std::string& text, const std::string& before, const std::string& after) {
    for (size_t at = text.find(before); at != std::string::npos; at = text.find(before, at + 1)) {
        size_t first = at + before.size(), end = first;
        while (end < text.size() && text[end] >= '0' && text[end] <= '9')
            ++end;
        if (end > first && text.compare(end, after.size(), after) == 0)
            return text.substr(first, end - first);
    }
    return "";
}

void ExpectAllPassed(const JavaRun& run, int minimum_checks) {
    EXPECT_EQ(run.exit_code, 0) << run.out << run.err;
    const std::string passed = DigitsBetween(run.out, "", " passed, 0 failed");
    ASSERT_FALSE(passed.empty()) << run.out << run.err;
    EXPECT_GE(std::stoi(passed), minimum_checks) << run.out;
    for (const std::string& stream : {run.out, run.err}) {
        EXPECT_EQ(stream.find("WARNING"), std::string::npos) << stream;
        EXPECT_EQ(stream.find("FATAL"), std::string::npos) << stream;
    }
}

} // namespace qv::seekbridge::testing
