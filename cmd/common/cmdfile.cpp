#include "cmdfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#include "ar_dirent.h"
#include "ar_lasterror.h"
#include "sc_file.h"

namespace {

void Pause() { std::this_thread::sleep_for(std::chrono::milliseconds(CMD_RETRY_PAUSE_MS)); }

// "<folder>/<name>" into out; false when it does not fit.
bool Join(char (&out)[CMD_COPY_PATH_SIZE], const char* folder, const char* name) {
    int n = std::snprintf(out, sizeof out, "%s/%s", folder, name);
    return n >= 0 && static_cast<size_t>(n) < sizeof out;
}

bool Fits(const char* path) { return std::strlen(path) < CMD_COPY_PATH_SIZE; }

// A link becomes the same link at the target, a file is copied; the target's folder is made as for a
// file copy. 0 or 1.
int CopyOneEntry(const char* source, const char* target) {
    struct stat st {};
    if (lstat(source, &st) != 0 || !S_ISLNK(st.st_mode)) return SCfilecopy(source, target) < 0 ? 1 : 0;
    char folder[CMD_COPY_PATH_SIZE];
    std::snprintf(folder, sizeof folder, "%s", target);
    if (char* slash = std::strrchr(folder, '/'); slash != nullptr && slash != folder) {
        *slash = '\0';
        if (SCmkdir(folder) != 0) return 1;
    }
    return CopySymbolicLink(source, target) == 0 ? 0 : 1;
}

int CopyFolderFiles(const char* source, const char* target) {
    if (SCmkdir(target) != 0) return 1;
    AR_DIR* dir = AR_opendir(source);
    if (dir == nullptr) return 1;
    int result = 0;
    for (;;) {
        const char* name = AR_readdir(dir);
        if (name == nullptr) {
            // The end of the listing, unless the search could not even start.
            if (std::strcmp(arerr_libname_func(), "FindFirstFile") == 0) result = 1;
            break;
        }
        if (name[0] == '.') continue;
        char from[CMD_COPY_PATH_SIZE];
        char to[CMD_COPY_PATH_SIZE];
        if (!Join(from, source, name) || !Join(to, target, name)) {
            result = 1;
            break;
        }
        // The entry itself decides, never what a link points at: a link to a folder is no folder here.
        struct stat st {};
        if (lstat(from, &st) != 0) {
            result = 1;
            break;
        }
        if (S_ISDIR(st.st_mode)) continue;
        if (!S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode)) continue;  // a FIFO or a device holds no file to copy
        if (CopyOneEntry(from, to) != 0) {
            result = 1;
            break;
        }
    }
    AR_closedir(dir);
    return result;
}

}  // namespace

extern "C" {

int RenameRetry(const char* from, const char* to) {
    if (from == nullptr || to == nullptr) return -1;
    // A folder at the target may be anyone's: it is never removed to make room, and the refusal
    // is at once, since waiting does not make it go. A file or link there is replaced by the rename.
    struct stat target {};
    if (lstat(to, &target) == 0 && S_ISDIR(target.st_mode)) {
        errno = EISDIR;
        return -1;
    }
    int result = -1;
    for (int attempt = 1; attempt <= CMD_RETRY_COUNT; ++attempt) {
        result = std::rename(from, to);
        if (result == 0) return 0;
        if (errno == ENOENT) return 2;
        if (attempt < CMD_RETRY_COUNT) Pause();
    }
    return result;
}

int RemoveRetry(const char* path) {
    if (path == nullptr) return -1;
    for (int attempt = 1; attempt <= CMD_RETRY_COUNT; ++attempt) {
        if (std::remove(path) == 0 || errno == ENOENT) return 0;
        if (attempt < CMD_RETRY_COUNT) Pause();
    }
    return -1;
}

int CopyDirectoryFiles(const char* source, const char* target, int mode) {
    if (source == nullptr || target == nullptr || !Fits(source) || !Fits(target)) return 1;
    if (mode == CMD_COPY_FILE) return CopyOneEntry(source, target);
    if (mode == CMD_COPY_FOLDER) return CopyFolderFiles(source, target);
    return 1;
}

int CopySymbolicLink(const char* source, const char* target) {
    if (source == nullptr || target == nullptr) return -1;
    struct stat st {};
    if (lstat(source, &st) != 0 || !S_ISLNK(st.st_mode)) return -1;
    char points_at[CMD_COPY_PATH_SIZE * 8];
    const ssize_t length = readlink(source, points_at, sizeof points_at);
    if (length < 0 || static_cast<size_t>(length) >= sizeof points_at) return -1;
    points_at[length] = '\0';
    // A file or link already at the target is replaced; a folder there is not.
    if (unlink(target) != 0 && errno != ENOENT) return -1;
    if (symlink(points_at, target) != 0) return -1;
    if (geteuid() == 0 && lchown(target, st.st_uid, st.st_gid) != 0) return -1;
    struct timespec times[2] = {st.st_atim, st.st_mtim};
    return utimensat(AT_FDCWD, target, times, AT_SYMLINK_NOFOLLOW) == 0 ? 0 : -1;
}

int IsAbsolutePath(const char* text) { return text != nullptr && text[0] == '/' ? 1 : 0; }

int IsAsciiString(const char* text) {
    if (text == nullptr) return 0;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p != '\0'; ++p) {
        if (*p & 0x80) return 0;
    }
    return 1;
}

}  // extern "C"
