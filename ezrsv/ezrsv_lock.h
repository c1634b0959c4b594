// The slot lock file "retrieval.loc" shared by every running retrieval server.
//
// Byte 0 is the mutex of the slot search; bytes 1 to 32 are one slot per running server, held
// locked for the server's whole life. The file holds no data: its bytes are zero and it grows to
// 33 bytes as servers look at bytes it does not have yet. Locks are open-file-description locks:
// they conflict between two opens even within one process, stay when another descriptor of the
// file is closed, and vanish when the holder closes the file or dies, so a crashed server frees
// its slot.
#pragma once

#include <sys/types.h>

namespace qv::ezrsv {

inline constexpr int kSlotCount = 32;
inline constexpr off_t kMutexByte = 0;
inline constexpr int kCreateTries = 11;
inline constexpr int kCreateRetryMs = 100;
inline constexpr int kLockRetryMinMs = 100;
inline constexpr int kLockRetryMaxMs = 200;

struct LockFile {
    int fd = -1;
    int slots = 0;
};

// Opens the lock file (read-write, created mode 0660, close-on-exec, never through a symlink) and
// makes the record; nullptr when it is not a regular file or cannot be opened.
LockFile* OpenLock(const char* path, int slots);
// The descriptor of the opened file, retrying up to kCreateTries times kCreateRetryMs apart while
// the open fails for a reason a retry can mend; -1 otherwise.
int RetryCreateFile(const char* path);
// The lowest free slot, now held: 1..slots; 0 when every slot is held; -1 on error.
int SearchLock(LockFile* lock);
// 0 locked by this record, 1 held through another open, -1 any other error.
int TestLock(LockFile* lock, off_t offset, off_t length);
// Waits for the range, sleeping a random kLockRetryMinMs..kLockRetryMaxMs between tries; 0 or -1.
int Lock(LockFile* lock, off_t offset, off_t length);
int UnLock(LockFile* lock, off_t offset, off_t length);
// Closes the file, which frees every lock held through it, and frees the record.
void CloseLock(LockFile* lock);

} // namespace qv::ezrsv
