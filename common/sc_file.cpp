/*
 * Builds and clears folder trees, copies files with their attributes, and repeats opens and writes
 * that fail. The tree functions stop at the first failure and leave what was already made or
 * removed as it is. SCfilecopy joins both halves: it makes the target's folder with SCmkdir and
 * writes through SCwcopen and SCwrite, while the source is opened and read with a single try. The
 * retrying functions pause only between tries, so giving up after 6 tries costs 5 pauses of 200
 * ms, one second.
 */
#include "sc_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "ar_lasterror.h"
#include "sc_path.h"
#include "text_stream.h"

namespace {

constexpr char kSep = '/';
constexpr const char* kAccessListAttribute = "system.posix_acl_access";

void RetryPause() {
    std::this_thread::sleep_for(std::chrono::milliseconds(SC_RETRY_PAUSE_MS));
}

// The names in a folder other than "." and ".."; false when it cannot be listed.
bool ListFolder(const std::string& folder, std::vector<std::string>* names) {
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr)
        return false;
    // The caller's list is replaced, not extended, and stays untouched when the folder cannot be
    // opened.
    names->clear();
    while (dirent* entry = readdir(dir)) {
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) {
            names->emplace_back(entry->d_name);
        }
    }
    closedir(dir);
    return true;
}

// Copies the source's access list when it has one; no list, or no list support, is no failure.
bool CopyAccessList(int from, int to) {
    std::vector<char> buffer(4096);
    ssize_t length = fgetxattr(from, kAccessListAttribute, buffer.data(), buffer.size());
    // A list larger than 4096 bytes gives ERANGE. The size is then asked for with an empty buffer
    // and the read repeated with four bytes more than that; a list that has meanwhile outgrown
    // even this makes the copy of the list fail.
    if (length < 0 && errno == ERANGE) {
        ssize_t needed = fgetxattr(from, kAccessListAttribute, nullptr, 0);
        if (needed < 0)
            return false;
        buffer.resize(static_cast<size_t>(needed) + 4);
        length = fgetxattr(from, kAccessListAttribute, buffer.data(), buffer.size());
    }
    if (length < 0)
        return errno == ENODATA || errno == ENOTSUP;
    return fsetxattr(to, kAccessListAttribute, buffer.data(), static_cast<size_t>(length), 0) == 0 || errno == ENOTSUP;
}

} // namespace

extern "C" {

int SCmkdir(const char* path) {
    if (path == nullptr || path[0] == '\0' || std::strlen(path) > SC_PATH_MAX)
        return -1;
    std::string p = path;
    size_t at = 0;
    // Each round takes one part and checks the path up to its end. "x/y//z/" gives the prefixes
    // "x", "x/y" and "x/y//z"; the empty parts left by a leading, double or trailing slash are
    // skipped.
    while (at <= p.size()) {
        size_t end = p.find(kSep, at);
        if (end == std::string::npos)
            end = p.size();
        std::string component = p.substr(at, end - at);
        at = end + 1;
        if (component.empty() || component.back() == ':')
            continue;
        std::string prefix = p.substr(0, end);
        struct stat st {};
        // stat follows links, so a link to a folder counts as a folder. EEXIST from mkdir is
        // accepted because another process may make the same folder between the two calls.
        if (stat(prefix.c_str(), &st) == 0) {
            if (!S_ISDIR(st.st_mode))
                return -1;
        } else if (errno != ENOENT || (mkdir(prefix.c_str(), 0777) != 0 && errno != EEXIST)) {
            return -1;
        }
    }
    return 0;
}

int SCrmdir(const char* path, int flag) {
    if (path == nullptr || path[0] == '\0')
        return -1;
    struct stat st {};
    if (lstat(path, &st) != 0)
        return -1;
    // A link is dealt with before any listing, because opendir would follow it and the loop would
    // empty the folder it points to.
    if (S_ISLNK(st.st_mode))
        return flag == 1 && unlink(path) == 0 ? 0 : -1;
    // Listed again after every pass until a pass finds nothing to remove; what is neither a plain
    // file, a folder nor a link stays.
    for (;;) {
        // The names are collected and the folder closed before anything is removed, so removals do
        // not disturb a running readdir and nested calls keep no folder open.
        std::vector<std::string> names;
        if (!ListFolder(path, &names))
            return -1;
        bool removed = false;
        for (const std::string& name : names) {
            std::string entry = std::string(path) + kSep + name;
            if (lstat(entry.c_str(), &st) != 0)
                return -1;
            if (S_ISDIR(st.st_mode)) {
                // Subfolders go with flag 1 whatever the caller passed. A socket or FIFO inside
                // one therefore makes its rmdir fail and ends the whole call with -1, while one
                // directly in the top folder stays and, with flag 0, the result is still 0.
                if (SCrmdir(entry.c_str(), 1) != 0)
                    return -1;
                removed = true;
            } else if (S_ISREG(st.st_mode) || S_ISLNK(st.st_mode)) {
                if (unlink(entry.c_str()) != 0)
                    return -1;
                removed = true;
            }
        }
        if (!removed)
            break;
    }
    return flag == 1 && rmdir(path) != 0 ? -1 : 0;
}

int SCfilecopy(const char* source, const char* target) {
    if (source == nullptr || target == nullptr || source[0] == '\0' || target[0] == '\0')
        return -1;
    struct stat from {};
    if (stat(source, &from) != 0)
        return errno == ENOENT ? -2 : -1;
    if (!S_ISREG(from.st_mode))
        return -1;
    struct stat existing {};
    // Device and inode together identify a file, so a hard or symbolic link to the source is
    // caught as well as the same path.
    if (stat(target, &existing) == 0 && existing.st_dev == from.st_dev && existing.st_ino == from.st_ino) {
        return -1; // opening the target would empty the source
    }
    std::string folder = target;
    size_t slash = folder.rfind(kSep);
    // "name" has no slash and "/name" has its only one at position 0; neither needs a folder made.
    if (slash != std::string::npos && slash > 0) {
        folder.resize(slash);
        if (SCmkdir(folder.c_str()) != 0)
            return -1;
    }
    int in = open(source, O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return -1;
    // A newly made target is open to its owner only until fchmod below sets the source's bits.
    int out = SCwcopen(target, O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (out < 0) {
        close(in);
        return -1;
    }
    char block[SC_COPY_BLOCK];
    int result = 0;
    for (;;) {
        ssize_t got = read(in, block, sizeof block);
        if (got == 0)
            break;
        // SCwrite may return fewer bytes than asked; such a short write ends the copy with -1, and
        // the partly written target stays.
        if (got < 0 || SCwrite(out, block, static_cast<size_t>(got)) != got) {
            result = -1;
            break;
        }
    }
    if (result == 0) {
        // A failed step does not stop the later ones, except that a failed fchown skips the access
        // list. An ordinary user copying another user's file usually ends here with 1.
        bool rights = fchmod(out, from.st_mode & 07777) == 0;
        bool security = fchown(out, from.st_uid, from.st_gid) == 0 && CopyAccessList(in, out);
        // The times come from the stat made before the first read, so reading the source does not
        // alter them. They are set after the last write, which would move the modification time
        // again.
        struct timespec times[2] = {from.st_atim, from.st_mtim};
        bool stamped = futimens(out, times) == 0;
        result = rights && security && stamped ? 0 : 1;
    }
    close(in);
    if (close(out) != 0 && result == 0)
        result = -1;
    return result;
}

int SCfiledelete(const char* path) {
    if (path == nullptr || path[0] == '\0' || unlink(path) != 0)
        return -1;
    std::string folder = path;
    // The file is already gone here, even if -1 follows for a folder. For "a/b/f.txt" the first
    // round removes "a/b" if it is empty; the next cuts the path to "a", finds no further slash
    // and ends.
    for (;;) {
        size_t slash = folder.rfind(kSep);
        if (slash == std::string::npos || slash == 0)
            return 0;
        folder.resize(slash);
        // The first component of the path is never removed.
        size_t first = folder.find(kSep, folder[0] == kSep ? 1 : 0);
        if (first == std::string::npos)
            return 0;
        std::vector<std::string> names;
        if (!ListFolder(folder, &names))
            return -1;
        if (!names.empty())
            return 0;
        if (rmdir(folder.c_str()) != 0)
            return -1;
    }
}

FILE* SCfopen(const char* path, const char* mode) {
    for (int attempt = 1; attempt <= SC_RETRY_COUNT; ++attempt) {
        if (FILE* stream = qv::platform::OpenStream(path, mode))
            return stream;
        // A NULL argument cannot become valid by waiting, so it ends the loop after one try
        // without a pause.
        if (path == nullptr || mode == nullptr)
            break;
        if (attempt < SC_RETRY_COUNT)
            RetryPause();
    }
    AR_SetLastError(AR_LIBTYPE_SELF, "fopen", 0, "SCfopen", 100);
    return nullptr;
}

int SCwcopen(const char* path, int flags, mode_t permission) {
    // EINVAL is recorded for a NULL path, for which the loop does not run; otherwise this holds
    // the errno of the last try, saved before the pause can change it.
    int error = EINVAL;
    for (int attempt = 1; path != nullptr && attempt <= SC_RETRY_COUNT; ++attempt) {
        int fd = open(path, flags | O_CLOEXEC, permission);
        if (fd >= 0)
            return fd;
        error = errno;
        if (attempt < SC_RETRY_COUNT)
            RetryPause();
    }
    AR_SetLastError(AR_LIBTYPE_CRT, "open", error, "SCwcopen", 100);
    return -1;
}

size_t SCfwrite(const void* data, size_t size, size_t count, FILE* stream) {
    if (data == nullptr || stream == nullptr || size == 0)
        return 0;
    const char* bytes = static_cast<const char*>(data);
    size_t done = 0;
    for (int attempt = 1; done < count && attempt <= SC_RETRY_COUNT; ++attempt) {
        // done counts whole items: with size 4 and 3 of 10 items written, the next try starts at
        // byte 12 and asks for 7.
        done += std::fwrite(bytes + done * size, size, count - done, stream);
        if (done < count) {
            // The stream's error mark would otherwise outlast a later try that succeeds, and
            // ferror would still report it.
            clearerr(stream);
            if (attempt < SC_RETRY_COUNT)
                RetryPause();
        }
    }
    if (done < count)
        AR_SetLastError(AR_LIBTYPE_SELF, "fwrite", 0, "SCfwrite", 100);
    return done;
}

ssize_t SCwrite(int fd, const void* data, size_t count) {
    int error = EINVAL;
    for (int attempt = 1; data != nullptr && attempt <= SC_RETRY_COUNT; ++attempt) {
        ssize_t written = write(fd, data, count);
        // A short count is returned as it is, so the caller must compare it with count.
        if (written >= 0)
            return written;
        error = errno;
        if (attempt < SC_RETRY_COUNT)
            RetryPause();
    }
    AR_SetLastError(AR_LIBTYPE_CRT, "write", error, "SCwrite", 100);
    return -1;
}

int SCvfprintf(FILE* stream, const char* format, va_list args) {
    int written = -1;
    for (int attempt = 1; stream != nullptr && format != nullptr && attempt <= SC_RETRY_COUNT; ++attempt) {
        va_list copy;
        // vfprintf uses up the list it is given, so each try needs a fresh copy of args.
        va_copy(copy, args);
        written = std::vfprintf(stream, format, copy);
        va_end(copy);
        if (written >= 0)
            return written;
        clearerr(stream);
        if (attempt < SC_RETRY_COUNT)
            RetryPause();
    }
    AR_SetLastError(AR_LIBTYPE_SELF, "vfprintf", 0, "SCvfprintf", 100);
    return written;
}

int SCfprintf(FILE* stream, const char* format, ...) {
    va_list args;
    va_start(args, format);
    int written = SCvfprintf(stream, format, args);
    va_end(args);
    return written;
}

} // extern "C"
