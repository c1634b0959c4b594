/*
 * Supplies the steps around CreateBeside: a random name to try, the flags that make creation fail
 * on a taken name, the folder check, and the final rename with its cleanup.
 */
#include "file_beside.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <random>

namespace qv::platform {

std::string TempNameBeside(std::string_view final_path) {
    static thread_local std::mt19937_64 random{std::random_device{}()};
    char suffix[32];
    // The mask keeps 48 bits, which print as exactly 12 hex digits.
    std::snprintf(suffix, sizeof suffix, ".%012llx.tmp", static_cast<unsigned long long>(random() & 0xFFFFFFFFFFFFull));
    return std::string(final_path) + suffix;
}

int NewFileFlags() {
    return O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
}

bool IsFolder(const std::string& final_path) {
    // lstat looks at the name itself, so a link to a folder counts as a link and can be replaced.
    struct stat status {};
    return ::lstat(final_path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

int ReplaceWithTemp(const std::string& temp_path, const std::string& final_path) {
    if (::rename(temp_path.c_str(), final_path.c_str()) == 0) {
        return 0;
    }
    // Saved first, because unlink may overwrite errno.
    const int error = errno;
    ::unlink(temp_path.c_str());
    return error;
}

} // namespace qv::platform
