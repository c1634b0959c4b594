/*
 * Walks a folder with the POSIX directory calls while reporting failures as Windows error numbers
 * under Windows call names. AR_opendir checks that the path names an existing folder and allocates
 * a zeroed handle with a copy of the path; the search itself starts in the first AR_readdir, which
 * hands out names from a buffer inside the handle. AR_closedir ends the search and frees the
 * handle, so a returned name must not be used after it.
 */
#include "ar_dirent.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "ar_lasterror.h"

namespace {

// The Windows error a failed examination of `path` corresponds to.
int ErrorOfPath(const char* path, int error) {
    switch (error) {
    case ENOENT: {
        // ENOENT covers both a missing entry and a missing folder, so the parent decides: "/a" for
        // "/a/b", "/" for "/b", "." for "b". If the parent can be examined, just the last part is
        // missing.
        std::string parent = path;
        size_t slash = parent.rfind('/');
        parent = slash == std::string::npos ? "." : slash == 0 ? "/" : parent.substr(0, slash);
        struct stat st {};
        return stat(parent.c_str(), &st) == 0 ? AR_ERROR_FILE_NOT_FOUND : AR_ERROR_PATH_NOT_FOUND;
    }
    case ENOTDIR:
        return AR_ERROR_PATH_NOT_FOUND;
    case ENAMETOOLONG:
        return AR_ERROR_FILENAME_EXCED_RANGE;
    default:
        return AR_ERROR_ACCESS_DENIED;
    }
}

} // namespace

extern "C" {

AR_DIR* AR_opendir(const char* path) {
    if (path == nullptr) {
        AR_SetLastError(AR_LIBTYPE_SELF, "GetFileAttributes", 0, "AR_opendir", 100);
        return nullptr;
    }
    if (path[0] == '\0') {
        AR_SetLastError(AR_LIBTYPE_SELF, "GetFileAttributes", 0, "AR_opendir", 200);
        return nullptr;
    }
    struct stat st {};
    // The length limit also guards the strcpy below, since the handle has room for AR_DIR_PATH_MAX
    // characters and the terminator.
    if (std::strlen(path) > AR_DIR_PATH_MAX || stat(path, &st) != 0) {
        int error = std::strlen(path) > AR_DIR_PATH_MAX ? AR_ERROR_FILENAME_EXCED_RANGE : ErrorOfPath(path, errno);
        AR_SetLastError(AR_LIBTYPE_WIN32, "GetFileAttributes", error, "AR_opendir", 300);
        return nullptr;
    }
    if (!S_ISDIR(st.st_mode)) {
        AR_SetLastError(AR_LIBTYPE_SELF, "GetFileAttributes", 0, "AR_opendir", 400);
        return nullptr;
    }
    auto* dir = static_cast<AR_DIR*>(std::calloc(1, sizeof(AR_DIR)));
    if (dir == nullptr) {
        AR_SetLastError(AR_LIBTYPE_CRT, "malloc", errno, "AR_opendir", 500);
        return nullptr;
    }
    std::strcpy(dir->path, path);
    return dir;
}

char* AR_readdir(AR_DIR* dir) {
    if (dir == nullptr) {
        AR_SetLastError(AR_LIBTYPE_WIN32, "FindFirstFile", AR_ERROR_FILE_NOT_FOUND, "AR_readdir", 100);
        return nullptr;
    }
    // Null marks a search not yet started; it stays null after a failed opendir, so the next call
    // tries again.
    if (dir->handle == nullptr) {
        dir->handle = opendir(dir->path);
        if (dir->handle == nullptr) {
            AR_SetLastError(AR_LIBTYPE_WIN32, "FindFirstFile", ErrorOfPath(dir->path, errno), "AR_readdir", 100);
            return nullptr;
        }
    }
    for (;;) {
        // readdir returns null at the end as well as on failure and leaves errno alone at the end,
        // so the zero set here tells the two apart.
        errno = 0;
        dirent* entry = readdir(static_cast<DIR*>(dir->handle));
        if (entry == nullptr) {
            AR_SetLastError(AR_LIBTYPE_WIN32, "FindNextFile",
                            errno == 0 ? AR_ERROR_NO_MORE_FILES : ErrorOfPath(dir->path, errno), "AR_readdir", 200);
            return nullptr;
        }
        // An entry whose name does not fit is passed over; each returned name overwrites the one
        // before it.
        if (std::strlen(entry->d_name) <= AR_DIR_NAME_MAX) {
            std::strcpy(dir->name, entry->d_name);
            return dir->name;
        }
    }
}

int AR_closedir(AR_DIR* dir) {
    if (dir == nullptr) {
        AR_SetLastError(AR_LIBTYPE_SELF, "FindClose", 0, "AR_closedir", 100);
        return -1;
    }
    if (dir->handle != nullptr)
        closedir(static_cast<DIR*>(dir->handle));
    std::free(dir);
    return 0;
}

} // extern "C"
