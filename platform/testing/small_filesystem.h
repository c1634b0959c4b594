// Test support: a small file system of its own, for tests of full disks (header only).
//
// MountSmallFileSystem is called in a forked child: it gives the child a mount namespace of its
// own (so nothing is seen outside it and the mount goes with the child) and mounts a tmpfs of
// `bytes` bytes on the existing folder `dir`. Only root may do so; false when the machine refuses
// (the caller then reports the test as skipped).
#pragma once

#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>

namespace qv::testing {

inline bool MountSmallFileSystem(const std::string& dir, size_t bytes) {
    if (geteuid() != 0 || unshare(CLONE_NEWNS) != 0)
        return false;
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return false;
    std::string options = "size=" + std::to_string(bytes) + ",mode=0755";
    return mount("none", dir.c_str(), "tmpfs", 0, options.c_str()) == 0;
}

// The exit code a child gives when it could not mount (the parent skips the test).
constexpr int kNoSmallFileSystem = 77;

// Runs `body` in a forked child that has a small file system of `bytes` bytes mounted on `dir`, and
// waits for it: the child's exit code (0 once `body` has returned), kNoSmallFileSystem when the
// machine refused the mount, -1 when the child could not be made or did not exit.
inline int RunOnSmallFileSystem(const std::string& dir, size_t bytes, const std::function<void()>& body) {
    const pid_t child = fork();
    if (child < 0)
        return -1;
    if (child == 0) {
        if (!MountSmallFileSystem(dir, bytes))
            _exit(kNoSmallFileSystem);
        body();
        _exit(0);
    }
    int status = 0;
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

} // namespace qv::testing
