// The file operations of document files: rename and delete with their causes mapped to error codes,
// the classification of a failed open by errno, and the test-only hooks of those operations.
#pragma once

#include <string>

#include "qv_export.h"

class CZovEdizSession;

namespace lum_document::fileops {

// What a failure of the file layer was, by errno.
enum class Cause {
    kNotFound,     // ENOENT, ENOTDIR, ENAMETOOLONG: file not found or bad path
    kAccess,       // EACCES, EPERM, EROFS
    kSharing,      // EBUSY, or a lock of another holder on the file
    kDiskFull,     // ENOSPC, EDQUOT
    kTooManyFiles, // EMFILE, ENFILE
    kOther,
};
Cause CauseOf(int error);

// Nonzero when another open file description holds a lock on `path` that a writer would meet. A
// rename or an unlink ignores advisory locks, so the operations ask first.
bool LockedByOther(const std::string& path);

// The catalogue text `id` with the inserts, for the session's client (empty without a session).
std::string CatalogueText(CZovEdizSession* session, const char* id, const std::string& insert1,
                          const std::string& insert2);

// Test hooks. The fault hook is asked before each rename and unlink; a nonzero answer is the errno the
// operation then fails with. The sleep hook replaces the waits between retries. Null restores the
// real behaviour.
enum class Operation { kRename, kDelete };
using FaultHook = int (*)(Operation operation, const char* path);
using SleepHook = void (*)(int milliseconds);
QV_EXPORT void SetFaultHookForTesting(FaultHook hook);
QV_EXPORT void SetSleepHookForTesting(SleepHook hook);

// Waits `milliseconds` through the sleep hook.
void Sleep(int milliseconds);
// rename(2) / unlink(2) through the fault hook; 0 or the errno.
int Rename(const char* from, const char* to);
int Unlink(const char* path);

} // namespace lum_document::fileops
