/*
 * Stateless helpers for reading a program path, testing for administrator rights and starting a
 * process. SCbasename isolates the name that SCstrStrnicmp then compares by prefix. StartProgram
 * reports failure through its return value alone.
 */
#include "setup_common.h"

#include <spawn.h>
#include <unistd.h>

#include <cstring>

#include "user_account.h"

extern char** environ;

namespace qv::setup {

const char* SCbasename(const char* path) {
    if (const char* slash = std::strrchr(path, '/'))
        return slash + 1;
    if (const char* colon = std::strchr(path, ':'))
        return colon + 1;
    return path;
}

int SCstrStrnicmp(const char* a, const char* b, size_t n) {
    auto lower = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c; };
    for (size_t i = 0; i < n; ++i) {
        int diff = lower(static_cast<unsigned char>(a[i])) - lower(static_cast<unsigned char>(b[i]));
        // Equal bytes with `a` at its terminator mean that both strings ended here, so the loop
        // never reads past the end.
        if (diff != 0 || a[i] == '\0')
            return diff;
    }
    return 0;
}

int ALisadmin() {
    return qv::platform::IsAdministrator() ? 0 : 1;
}

pid_t StartProgram(const std::vector<std::string>& argv, bool own_session) {
    if (argv.empty())
        return -1;
    // These pointers borrow the strings of `argv`, which outlive the spawn call.
    std::vector<char*> args;
    for (const std::string& arg : argv)
        args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    posix_spawnattr_t attributes;
    if (posix_spawnattr_init(&attributes) != 0)
        return -1;
    pid_t pid = -1;
    int rc = own_session ? posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID) : 0;
    if (rc == 0)
        rc = posix_spawn(&pid, args[0], nullptr, &attributes, args.data(), environ);
    posix_spawnattr_destroy(&attributes);
    return rc == 0 ? pid : -1;
}

} // namespace qv::setup
