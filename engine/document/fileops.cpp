// CZovEdizDoc::RenameFile and DeleteFileA, and the file layer they share with loading and saving.
//
// The causes of a failure come from errno. A rename across file systems (EXDEV: the temporary folder is
// normally tmpfs) is the common "other cause" here and goes the copy way: the copy is written beside
// the target under a unique name and renamed over it once complete, so the target is never half made.
#include "fileops.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <string>
#include <thread>

#include "document/document.h"
#include "session/apiresource.h"
#include "session/exception.h"
#include "session/session.h"

namespace lum_document::fileops {
namespace {

std::atomic<FaultHook> g_faultHook{nullptr};
std::atomic<SleepHook> g_sleepHook{nullptr};

constexpr int kDeleteRetries = 10;
constexpr int kExistenceChecks = 11;
constexpr int kWaitMilliseconds = 500;

constexpr int kCodeSave = 31;
constexpr int kCodeBadPath = 33;
constexpr int kCodeAccessDenied = 34;
constexpr int kCodeDiskFull = 35;
constexpr int kCodeSharingViolation = 36;

bool Exists(const char* path) {
    struct stat info {};
    return ::lstat(path, &info) == 0;
}

// One removal: a lock of another holder is a sharing violation, as the system would meet it.
int RemoveOnce(const char* path) {
    if (LockedByOther(path))
        return EBUSY;
    return Unlink(path);
}

[[noreturn]] void Fail(CZovEdizSession* session, int code, const char* id, int error, const char* path) {
    const std::string text = CatalogueText(session, id, std::to_string(error), path);
    throw CZovEdizException(text.c_str(), false, code);
}

// The failure of a rename or delete by its cause. A rename returns for the causes it copies on.
void FailByCause(CZovEdizSession* session, int error, const char* path, bool rename) {
    switch (CauseOf(error)) {
    case Cause::kNotFound:
        Fail(session, kCodeBadPath, "LUM45098I", error, path);
    case Cause::kAccess:
        if (rename)
            return;
        Fail(session, kCodeAccessDenied, "LUM45099I", error, path);
    case Cause::kDiskFull:
        Fail(session, kCodeDiskFull, "LUM45102I", error, path);
    case Cause::kSharing:
        Fail(session, kCodeSharingViolation, "LUM45099I", error, path);
    default:
        if (rename)
            return;
        Fail(session, kCodeSave, "LUM45104I", error, path);
    }
}

// Copies `from` over `to` through a unique file beside `to`; false when any step fails (nothing of
// the copy is left then).
bool CopyReplacing(const char* from, const std::string& to) {
    const int in = ::open(from, O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return false;
    std::string partial = to + ".XXXXXX";
    const int out = ::mkstemp(partial.data());
    if (out < 0) {
        ::close(in);
        return false;
    }
    bool ok = true;
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(in, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) {
            ok = got == 0;
            break;
        }
        for (ssize_t done = 0; done < got;) {
            const ssize_t put = ::write(out, buffer + done, static_cast<size_t>(got - done));
            if (put < 0 && errno == EINTR)
                continue;
            if (put <= 0) {
                ok = false;
                break;
            }
            done += put;
        }
        if (!ok)
            break;
    }
    struct stat info {};
    if (ok && ::fstat(in, &info) == 0)
        ::fchmod(out, info.st_mode & 07777);
    ok = ok && ::fsync(out) == 0;
    ok = ::close(out) == 0 && ok;
    ::close(in);
    if (ok && Rename(partial.c_str(), to.c_str()) == 0)
        return true;
    ::unlink(partial.c_str());
    return false;
}

} // namespace

Cause CauseOf(int error) {
    switch (error) {
    case ENOENT:
    case ENOTDIR:
    case EISDIR:
    case ENAMETOOLONG:
        return Cause::kNotFound;
    case EACCES:
    case EPERM:
    case EROFS:
        return Cause::kAccess;
    case EBUSY:
    case EAGAIN:
        return Cause::kSharing;
    case ENOSPC:
    case EDQUOT:
        return Cause::kDiskFull;
    case EMFILE:
    case ENFILE:
        return Cause::kTooManyFiles;
    default:
        return Cause::kOther;
    }
}

bool LockedByOther(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return false;
    // An open-file-description probe: it sees the locks of other processes and of other descriptions of
    // this one, and closing it drops no lock this process holds.
    struct flock probe {};
    probe.l_type = F_WRLCK;
    probe.l_whence = SEEK_SET;
    const bool locked = ::fcntl(fd, F_OFD_GETLK, &probe) == 0 && probe.l_type != F_UNLCK;
    ::close(fd);
    return locked;
}

std::string CatalogueText(CZovEdizSession* session, const char* id, const std::string& insert1,
                          const std::string& insert2) {
    if (session == nullptr)
        return std::string();
    return CQDEDApiResource::LUMAPI_LoadString(session->GetCVT(), id, insert1.c_str(), insert2.c_str()).bytes();
}

void SetFaultHookForTesting(FaultHook hook) {
    g_faultHook = hook;
}
void SetSleepHookForTesting(SleepHook hook) {
    g_sleepHook = hook;
}

void Sleep(int milliseconds) {
    if (SleepHook hook = g_sleepHook.load())
        hook(milliseconds);
    else
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

int Rename(const char* from, const char* to) {
    if (FaultHook hook = g_faultHook.load())
        if (const int error = hook(Operation::kRename, from))
            return error;
    return ::rename(from, to) == 0 ? 0 : errno;
}

int Unlink(const char* path) {
    if (FaultHook hook = g_faultHook.load())
        if (const int error = hook(Operation::kDelete, path))
            return error;
    return ::unlink(path) == 0 ? 0 : errno;
}

} // namespace lum_document::fileops

using lum_document::fileops::Cause;
using lum_document::fileops::CauseOf;

void CZovEdizDoc::RenameFile(const char* from, const char* to) {
    using namespace lum_document::fileops;
    if (Exists(to))
        DeleteFileA(to);
    int error = LockedByOther(from) ? EBUSY : Rename(from, to);
    if (error == 0)
        return;
    FailByCause(m_pSession, error, to, true); // returns for the copy way: access denied and the rest
    if (!CopyReplacing(from, to))
        Fail(m_pSession, kCodeSave, "LUM45104I", error, to);
    DeleteFileA(from);
}

void CZovEdizDoc::DeleteFileA(const char* path) {
    using namespace lum_document::fileops;
    int error = RemoveOnce(path);
    for (int retry = 0; error != 0 && retry < kDeleteRetries; ++retry) {
        Sleep(kWaitMilliseconds);
        error = RemoveOnce(path);
    }
    if (error != 0) {
        error = RemoveOnce(path);
        if (error != 0) {
            FailByCause(m_pSession, error, path, false);
        }
    }
    // The file may still be listed while the system finishes the delete.
    for (int check = 0; check < kExistenceChecks; ++check) {
        if (!Exists(path))
            return;
        if (check + 1 < kExistenceChecks)
            Sleep(kWaitMilliseconds);
    }
    Unlink(path);
    throw CZovEdizException("", false, kCodeSharingViolation);
}
