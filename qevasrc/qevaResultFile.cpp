// Result files that appear only when whole.
#include "qevasrc/qevaResultFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <map>
#include <mutex>
#include <string_view>
#include <system_error>
#include <vector>

#include "q7mzQevaResult.h"
#include "qevasrc/qevaBuf.h"
#include "qevasrc/qevaLibMsg.h"
#include "qevasrc/qevaReturnCode.h"

namespace {

constexpr const char* kModule = "..\\qevasrc\\com\\qevaResultFile";
constexpr mode_t kResultFileMode = 0600;
constexpr mode_t kPermissionBits = 07777;

// Message and trace of a failed open, as qevaOpenResultFile gives them.
int OpenFailed(QevaMsgContext* ctx, const char* path) {
    int saved = errno;
    qevaSysCallErrMsg(ctx, QEVA_FILE_OUTPUT, path, QEVA_SYS_OPEN, saved);
    if (ctx != nullptr) {
        qevaAddErrTrace(ctx->errTrace, "[ERR][%d],System call error.FuncName[open],errno[%d],File[%s(%d)]\n",
                        QEVA_ERR_OUTPUT_FILE, saved, kModule, __LINE__);
    }
    errno = saved;
    return QEVA_ERR_OUTPUT_FILE;
}

QevaBuf* Trace(QevaMsgContext* ctx) {
    return ctx != nullptr ? ctx->errTrace : nullptr;
}

// A folder's scan for temporaries left by runs that were killed is kept this long, so that a run
// that opens a thousand results in one folder reads the folder once, not a thousand times.
constexpr auto kStaleScanLife = std::chrono::seconds(1);

// The process id of a result temporary's name ("<result>.<pid>.tmp") whose process is gone and
// is not this one; 0 for any other name.
pid_t DeadWriter(std::string_view name) {
    constexpr std::string_view kSuffix = ".tmp";
    if (name.size() <= kSuffix.size() || name.substr(name.size() - kSuffix.size()) != kSuffix)
        return 0;
    const std::string_view rest = name.substr(0, name.size() - kSuffix.size());
    const size_t dot = rest.rfind('.');
    if (dot == std::string_view::npos || dot == 0 || dot + 1 == rest.size() || rest.size() - dot - 1 > 9)
        return 0;
    pid_t pid = 0;
    for (char c : rest.substr(dot + 1)) {
        if (c < '0' || c > '9')
            return 0;
        pid = pid * 10 + (c - '0');
    }
    if (pid <= 0 || pid == getpid())
        return 0;
    // EPERM: the process is there, only not ours to signal.
    return kill(pid, 0) != 0 && errno == ESRCH ? pid : 0;
}

struct StaleScan {
    std::chrono::steady_clock::time_point at;
    std::vector<std::string> names; // temporaries of dead writers still in the folder
};

// Removes the temporaries "<path>.<pid>.tmp" of earlier runs whose process is gone (a killed run
// cannot remove its own), before this run writes the result. Only regular files are removed; a
// temporary of a live process, another result's, or anything else in the folder stays. Nothing is
// reported: a temporary that cannot be removed is no failure of this run.
void RemoveStaleTemporaries(const char* path) {
    const std::string_view whole(path);
    const size_t slash = whole.rfind('/');
    const std::string folder = slash == std::string_view::npos ? "."
                               : slash == 0                    ? "/"
                                                               : std::string(whole.substr(0, slash));
    const std::string base(slash == std::string_view::npos ? whole : whole.substr(slash + 1));
    if (base.empty())
        return;
    static std::mutex lock;
    static std::map<std::string, StaleScan> scans;
    std::lock_guard<std::mutex> hold(lock);
    const auto now = std::chrono::steady_clock::now();
    StaleScan& scan = scans[folder];
    if (scan.at == std::chrono::steady_clock::time_point{} || now - scan.at > kStaleScanLife) {
        scan.at = now;
        scan.names.clear();
        DIR* dir = opendir(folder.c_str());
        if (dir == nullptr)
            return;
        while (const struct dirent* e = readdir(dir)) {
            const std::string_view name(e->d_name);
            if (name.size() > base.size() && DeadWriter(name) != 0)
                scan.names.emplace_back(name);
        }
        closedir(dir);
    }
    for (const std::string& name : scan.names) {
        if (name.compare(0, base.size(), base) != 0 || name[base.size()] != '.' ||
            name.find('.', base.size() + 1) != name.size() - 4)
            continue;
        const std::string temp = folder + "/" + name;
        struct stat st {};
        if (lstat(temp.c_str(), &st) == 0 && S_ISREG(st.st_mode) && DeadWriter(name) != 0)
            unlink(temp.c_str());
    }
}

} // namespace

int qevaOpenWholeResult(int* fd, const char* path, int32_t mode, QevaResultPlace* place, QevaMsgContext* ctx) {
    if (fd == nullptr || place == nullptr) {
        return qevaInternalErrMsg(ctx, kModule, __LINE__);
    }
    *place = QevaResultPlace{};
    if (path != nullptr) {
        const int saved = errno;
        RemoveStaleTemporaries(path);
        errno = saved;
    }
    struct stat st {};
    const bool absent = path != nullptr && lstat(path, &st) != 0 && errno == ENOENT;
    const bool regular = path != nullptr && !absent && S_ISREG(st.st_mode);
    if (path != nullptr && !absent && mode != 1) {
        int rc = qevaOpenResultFile(fd, path, mode, ctx);
        struct stat now {};
        if (rc == 0 && fstat(*fd, &now) == 0 && S_ISREG(now.st_mode)) {
            place->earlier = now.st_size;
        }
        return rc;
    }
    if (path == nullptr || (!absent && !regular)) {
        return qevaOpenResultFile(fd, path, mode, ctx);
    }
    place->temp = qevaResultTempPath(path, getpid());
    int opened = open(place->temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, kResultFileMode);
    if (opened < 0) {
        place->temp.clear();
        return OpenFailed(ctx, path);
    }
    // The replaced file's readers keep their access; a new file gets the engine's own mode.
    if (regular) {
        fchmod(opened, st.st_mode & kPermissionBits);
        // A replaced file without blocks costs its rename nothing to free: holding it would.
        struct statfs fs {};
        place->holdReplaced = st.st_blocks > 0 && fstatfs(opened, &fs) == 0 && fs.f_type == EXT4_SUPER_MAGIC;
    }
    *fd = opened;
    return 0;
}

int QevaReplacedFiles::Hold(const std::string& path) {
    const int saved = errno;
    // O_PATH: a reference to the file, without reading it or following a link put in its place.
    const int held = open(path.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    errno = saved;
    return held;
}

void QevaReplacedFiles::Release(int held) {
    if (held < 0)
        return;
    const int saved = errno;
    {
        std::lock_guard<std::mutex> hold(lock_);
        held_.push_back(held);
        if (static_cast<int>(threads_.size()) < most_ && held_.size() > 1) {
            try {
                threads_.emplace_back(&QevaReplacedFiles::Work, this);
            } catch (const std::system_error&) {
                // No more are tried: the threads running and Finish close this one's share.
                most_ = static_cast<int>(threads_.size());
            }
        }
    }
    ready_.notify_one();
    if (most_ == 0)
        Finish();
    errno = saved;
}

void QevaReplacedFiles::Work() {
    std::unique_lock<std::mutex> hold(lock_);
    for (;;) {
        ready_.wait(hold, [this] { return finishing_ || !held_.empty(); });
        if (held_.empty())
            return;
        const int fd = held_.front();
        held_.pop_front();
        hold.unlock();
        close(fd);
        hold.lock();
    }
}

void QevaReplacedFiles::Finish() {
    const int saved = errno;
    std::vector<std::thread> running;
    {
        std::lock_guard<std::mutex> hold(lock_);
        finishing_ = true;
    }
    ready_.notify_all();
    Work();
    {
        std::lock_guard<std::mutex> hold(lock_);
        running.swap(threads_);
    }
    for (std::thread& t : running)
        t.join();
    std::lock_guard<std::mutex> hold(lock_);
    finishing_ = false;
    errno = saved;
}

int qevaCommitWholeResult(int fd, const std::string& path, QevaResultPlace* place, int32_t* failedStep,
                          QevaReplacedFiles* replaced) {
    if (fd > QEVA_STDOUT_FD && close(fd) != 0) {
        int saved = errno;
        qevaDiscardWholeResult(-1, path, place);
        *failedStep = QEVA_STEP_CLOSE;
        errno = saved;
        return QEVA_ERR_WRITE;
    }
    if (!place->temp.empty()) {
        const int held = replaced != nullptr && place->holdReplaced ? QevaReplacedFiles::Hold(path) : -1;
        const int renamed = rename(place->temp.c_str(), path.c_str());
        const int saved = errno;
        if (held >= 0)
            replaced->Release(held);
        if (renamed != 0) {
            qevaDiscardWholeResult(-1, path, place);
            *failedStep = QEVA_STEP_CLOSE;
            errno = saved;
            return QEVA_ERR_WRITE;
        }
    }
    *place = QevaResultPlace{};
    return 0;
}

void qevaDiscardWholeResult(int fd, const std::string& path, QevaResultPlace* place) {
    int saved = errno;
    if (fd > QEVA_STDOUT_FD) {
        close(fd);
    }
    if (!place->temp.empty()) {
        unlink(place->temp.c_str());
    }
    if (place->earlier >= 0) {
        // Nothing to report when this fails: the run has failed already and says so.
        (void)truncate(path.c_str(), place->earlier);
    }
    *place = QevaResultPlace{};
    errno = saved;
}

int qevaCloseWholeResult(int fd, QevaBuf* buf, const std::string& path, QevaResultPlace* place, bool keep,
                         int32_t* failedStep, QevaMsgContext* ctx) {
    int rc = qevaFinalWriteStep(fd, buf, failedStep, ctx);
    if (rc != 0 || !keep) {
        qevaDiscardWholeResult(fd, path, place);
        return rc;
    }
    int32_t step = 0;
    rc = qevaCommitWholeResult(fd, path, place, &step);
    if (rc != 0) {
        int saved = errno;
        qevaAddErrTrace(Trace(ctx), "[ERR][%d],System call error.FuncName[close],errno[%d],File[%s(%d)]\n", rc, saved,
                        kModule, __LINE__);
        if (failedStep != nullptr) {
            *failedStep = step;
        }
        errno = saved;
    }
    return rc;
}
