// Result files that appear only when whole.
#include "qevasrc/qevaResultFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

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

} // namespace

int qevaOpenWholeResult(int* fd, const char* path, int32_t mode, QevaResultPlace* place, QevaMsgContext* ctx) {
    if (fd == nullptr || place == nullptr) {
        return qevaInternalErrMsg(ctx, kModule, __LINE__);
    }
    *place = QevaResultPlace{};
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
    }
    *fd = opened;
    return 0;
}

int qevaCommitWholeResult(int fd, const std::string& path, QevaResultPlace* place, int32_t* failedStep) {
    if (fd > QEVA_STDOUT_FD && close(fd) != 0) {
        int saved = errno;
        qevaDiscardWholeResult(-1, path, place);
        *failedStep = QEVA_STEP_CLOSE;
        errno = saved;
        return QEVA_ERR_WRITE;
    }
    if (!place->temp.empty() && rename(place->temp.c_str(), path.c_str()) != 0) {
        int saved = errno;
        qevaDiscardWholeResult(-1, path, place);
        *failedStep = QEVA_STEP_CLOSE;
        errno = saved;
        return QEVA_ERR_WRITE;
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
