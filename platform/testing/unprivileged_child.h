// Test support for refusals that only an unprivileged user meets: the test runs as root and hands
// the code under test to a forked child that first drops to another user and group with no
// supplementary groups. The child's answer is its exit status, so the code must return a small
// number. Without root the drop is impossible: RunAsUser then gives kCannotDrop and callers skip.
#pragma once

#include <grp.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace qv::testing {

inline constexpr uid_t kNobodyUid = 65534;
inline constexpr gid_t kNobodyGid = 65534;
inline constexpr int kCannotDrop = 250;  // the child could not drop its credentials
inline constexpr int kChildFailed = 251; // the child ended without an exit status

// The child's exit status after it ran `body` as uid / gid.
template <typename Body>
int RunAsUser(uid_t uid, gid_t gid, Body body) {
    if (geteuid() != 0) return kCannotDrop;
    pid_t child = fork();
    if (child < 0) return kChildFailed;
    if (child == 0) {
        if (setgroups(0, nullptr) != 0 || setgid(gid) != 0 || setuid(uid) != 0) _exit(kCannotDrop);
        _exit(body() & 0xFF);
    }
    int status = 0;
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status)) return kChildFailed;
    return WEXITSTATUS(status);
}

}  // namespace qv::testing
