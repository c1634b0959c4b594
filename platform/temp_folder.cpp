/*
 * Picks the temp folder from the environment or a default, and creates uniquely named empty files
 * in a given folder.
 */
#include "temp_folder.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace qv::platform {

std::optional<std::string> TempFolder(size_t max_length) {
    const char* folder = std::getenv(kTempFolderVariable);
    if (folder == nullptr || *folder == '\0') {
        folder = kDefaultTempFolder;
    }
    // The terminator is not counted, and a length equal to the limit passes.
    if (std::strlen(folder) > max_length) {
        errno = ENAMETOOLONG;
        return std::nullopt;
    }
    return std::string(folder);
}

std::optional<std::string> CreateTempFile(std::string_view folder, std::string_view prefix) {
    std::string name(folder);
    if (name.empty() || name.back() != '/') {
        name += '/';
    }
    name.append(prefix);
    name += "XXXXXX";
    // mkstemp replaces the six X in place, so it needs a writable, NUL-terminated copy; the
    // finished name is read back from it.
    std::vector<char> buffer(name.begin(), name.end());
    buffer.push_back('\0');
    const int fd = ::mkstemp(buffer.data());
    if (fd < 0) {
        return std::nullopt;
    }
    ::close(fd);
    return std::string(buffer.data());
}

} // namespace qv::platform
