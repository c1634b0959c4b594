#include "ezrsv_lock.h"

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <mutex>

namespace qv::ezrsv {
namespace {

void SleepMs(int ms) {
    struct timespec t {
        ms / 1000, (ms % 1000) * 1000000L
    };
    while (nanosleep(&t, &t) != 0 && errno == EINTR) {
    }
}

int RandomRetryMs() {
    static std::once_flag seeded;
    std::call_once(seeded, [] { srand(static_cast<unsigned>(time(nullptr))); });
    return kLockRetryMinMs + rand() % (kLockRetryMaxMs - kLockRetryMinMs + 1);
}

int SetLock(int fd, short type, off_t offset, off_t length) {
    struct flock range {};
    range.l_type = type;
    range.l_whence = SEEK_SET;
    range.l_start = offset;
    range.l_len = length;
    range.l_pid = 0; // required by open-file-description locks
    return fcntl(fd, F_OFD_SETLK, &range);
}

} // namespace

int RetryCreateFile(const char* path) {
    for (int attempt = 1;; ++attempt) {
        int fd = open(path, O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0660);
        if (fd >= 0)
            return fd;
        // A link, a folder or a missing parent does not change by waiting.
        if (errno == ELOOP || errno == EISDIR || errno == ENOENT || errno == ENOTDIR || attempt >= kCreateTries) {
            return -1;
        }
        SleepMs(kCreateRetryMs);
    }
}

LockFile* OpenLock(const char* path, int slots) {
    if (path == nullptr || slots < 1)
        return nullptr;
    struct stat st {};
    if (lstat(path, &st) == 0 && !S_ISREG(st.st_mode))
        return nullptr;
    int fd = RetryCreateFile(path);
    if (fd < 0)
        return nullptr;
    // Checked again on the open file: the name may have changed since lstat.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return nullptr;
    }
    auto* lock = new LockFile;
    lock->fd = fd;
    lock->slots = slots;
    return lock;
}

int TestLock(LockFile* lock, off_t offset, off_t length) {
    if (lock == nullptr || lock->fd < 0)
        return -1;
    if (SetLock(lock->fd, F_WRLCK, offset, length) == 0)
        return 0;
    return errno == EAGAIN || errno == EACCES ? 1 : -1;
}

int Lock(LockFile* lock, off_t offset, off_t length) {
    for (;;) {
        int rc = TestLock(lock, offset, length);
        if (rc != 1)
            return rc;
        SleepMs(RandomRetryMs());
    }
}

int UnLock(LockFile* lock, off_t offset, off_t length) {
    if (lock == nullptr || lock->fd < 0)
        return -1;
    return SetLock(lock->fd, F_UNLCK, offset, length) == 0 ? 0 : -1;
}

int SearchLock(LockFile* lock) {
    if (lock == nullptr)
        return -1;
    if (Lock(lock, kMutexByte, 1) != 0)
        return -1;
    // Read under the mutex: another server may have grown the file while this one waited.
    struct stat st {};
    int found = fstat(lock->fd, &st) == 0 ? 0 : -1;
    off_t length = found == 0 ? st.st_size : lock->slots + 1;
    // The file is made whole first, one zero byte at a time, so that the installer's check of
    // bytes 0 to the last slot always meets a file of full length.
    static const char zero = 0;
    for (off_t j = length; j <= lock->slots; ++j) {
        if (pwrite(lock->fd, &zero, 1, j) != 1) {
            found = -1;
            break;
        }
    }
    for (int j = 1; found == 0 && j <= lock->slots; ++j) {
        int rc = TestLock(lock, j, 1);
        if (rc == 1)
            continue;
        found = rc == 0 ? j : -1;
    }
    UnLock(lock, kMutexByte, 1);
    return found;
}

void CloseLock(LockFile* lock) {
    if (lock == nullptr)
        return;
    if (lock->fd >= 0)
        close(lock->fd);
    delete lock;
}

} // namespace qv::ezrsv
