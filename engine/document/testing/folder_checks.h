// What the file tests of documents look for in a folder: a path that exists, and the names that start
// with a prefix (the temporaries a save leaves behind, or does not).
#pragma once

#include <dirent.h>
#include <sys/stat.h>

#include <cstring>
#include <string>

namespace lum_document::testing {

inline bool Exists(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0;
}

// The names in `folder` that start with `prefix`.
inline int CountStartingWith(const std::string& folder, const char* prefix) {
    int count = 0;
    if (DIR* dir = ::opendir(folder.c_str())) {
        while (dirent* entry = ::readdir(dir))
            if (std::strncmp(entry->d_name, prefix, std::strlen(prefix)) == 0)
                ++count;
        ::closedir(dir);
    }
    return count;
}

} // namespace lum_document::testing
