#include "cmdfile.h"

#include <sys/stat.h>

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
        struct stat st {};
        if (stat(from, &st) == 0 && S_ISDIR(st.st_mode)) continue;
        if (SCfilecopy(from, to) < 0) {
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
    SCrmdir(to, 1);  // a folder tree at the target goes; a file there is replaced by the rename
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
    if (mode == CMD_COPY_FILE) return SCfilecopy(source, target) < 0 ? 1 : 0;
    if (mode == CMD_COPY_FOLDER) return CopyFolderFiles(source, target);
    return 1;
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
