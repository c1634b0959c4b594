// Files the system writes under a name it was given: created, never opened.
//
// The bytes go into a new file beside the final name, created with O_CREAT|O_EXCL|O_NOFOLLOW under a
// random temporary name ("<final name>.<12 hex digits>.tmp"), so that no file or link already there is
// ever written through; once the file is whole it is renamed over the final name. The rename replaces
// whatever the final name is (a file, or a link, which is never followed), so a link planted at either
// name cannot carry the output outside, and a failed write leaves the final name as it was.
#pragma once

#include <cerrno>
#include <string>
#include <string_view>

namespace qv::platform {

inline constexpr int kTempBesideTries = 16;
inline constexpr int kNewFileMode = 0666; // before the umask, as an ordinary create

// A fresh temporary name beside `final_path`.
std::string TempNameBeside(std::string_view final_path);

// Creates the temporary beside `final_path` through `create(name)`, which must open `name` with
// O_CREAT|O_EXCL|O_NOFOLLOW and give a handle >= 0, or < 0 with errno set. A name that is taken (a
// file or a link put there) is passed over for a new one; after kTempBesideTries taken names, or any
// other failure, the result is < 0 with errno set (EEXIST: every name tried was taken). A final name
// that is a folder is refused with EISDIR before anything is created. `temp_path` gets the name made.
template <typename Create> int CreateBeside(const std::string& final_path, std::string* temp_path, Create create);

// open(2) flags for such a temporary: write only, close-on-exec.
int NewFileFlags();

// Renames the whole temporary over the final name; 0, or the errno (the temporary is then removed).
int ReplaceWithTemp(const std::string& temp_path, const std::string& final_path);

// True when `final_path` names a folder (a write there can only fail).
bool IsFolder(const std::string& final_path);

template <typename Create> int CreateBeside(const std::string& final_path, std::string* temp_path, Create create) {
    if (final_path.empty()) {
        errno = ENOENT;
        return -1;
    }
    if (IsFolder(final_path)) {
        errno = EISDIR;
        return -1;
    }
    for (int attempt = 0; attempt < kTempBesideTries; ++attempt) {
        std::string name = TempNameBeside(final_path);
        const int handle = create(name);
        if (handle >= 0) {
            *temp_path = std::move(name);
            return handle;
        }
        if (errno != EEXIST) {
            return -1;
        }
    }
    errno = EEXIST;
    return -1;
}

} // namespace qv::platform
