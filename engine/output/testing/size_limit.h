// A write that fails as on a full disk: `body` runs in a child process under a file-size limit, so
// that every write beyond `bytes` into any file fails with EFBIG (SIGXFSZ ignored). The child's
// assertions print their failures as usual; the result is true when the child ended without one.
// The limit counts for every file the child writes (traces too), so `bytes` is chosen above what
// those hold and below what the output under test needs.
#pragma once

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>

namespace lumc_output::testing {

template <typename Body> bool RunUnderFileSizeLimit(rlim_t bytes, Body body) {
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t child = fork();
    if (child == 0) {
        std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit limit = {bytes, bytes};
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0) {
            _exit(2);
        }
        body();
        std::fflush(stdout);
        _exit(::testing::Test::HasFailure() ? 1 : 0);
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child) {
        return false;
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace lumc_output::testing
