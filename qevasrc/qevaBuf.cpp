// Text buffers, error trace and result files.
#include "qevasrc/qevaBuf.h"

#include <fcntl.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "qevasrc/qevaLibMsg.h"
#include "qevasrc/qevaReturnCode.h"

namespace {

constexpr const char* kModule = "..\\qevasrc\\com\\qevaBuf";
constexpr mode_t kResultFileMode = 0600;

int32_t TextLength(const char* bytes, int32_t length) {
    if (length >= 1) {
        return length;
    }
    size_t n = std::strlen(bytes);
    return n > INT32_MAX ? INT32_MAX : static_cast<int32_t>(n);
}

void Terminate(QevaBuf* buf) {
    buf->text[buf->used] = '\0';
}

// Writes every byte, retrying on EINTR and after short writes; false with errno kept on failure.
bool WriteAll(int fd, const char* bytes, size_t count) {
    while (count > 0) {
        ssize_t n = write(fd, bytes, count);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        bytes += n;
        count -= static_cast<size_t>(n);
    }
    return true;
}

// Standard output takes pieces of at most QEVA_STDOUT_PIECE bytes; a file takes everything.
bool WriteOut(int fd, const char* bytes, size_t count) {
    if (fd != QEVA_STDOUT_FD) {
        return WriteAll(fd, bytes, count);
    }
    while (count > 0) {
        size_t piece = count < size_t{QEVA_STDOUT_PIECE} ? count : size_t{QEVA_STDOUT_PIECE};
        if (!WriteAll(fd, bytes, piece)) {
            return false;
        }
        bytes += piece;
        count -= piece;
    }
    return true;
}

// The write trace line of a failed write; -11 with errno kept.
int WriteFailed(QevaMsgContext* ctx) {
    int saved = errno;
    qevaAddErrTrace(ctx != nullptr ? ctx->errTrace : nullptr,
                    "[ERR][%d],System call error.FuncName[write],errno[%d],File[%s(%d)]\n", QEVA_ERR_WRITE, saved,
                    kModule, __LINE__);
    errno = saved;
    return QEVA_ERR_WRITE;
}

// Writes out the buffer's used bytes; -11 with the write trace line and errno kept.
int FlushBuffer(int fd, QevaBuf* buf, QevaMsgContext* ctx) {
    if (buf->used > 0 && !WriteOut(fd, buf->text, static_cast<size_t>(buf->used))) {
        return WriteFailed(ctx);
    }
    return 0;
}

// Pieces handed to one writev (at most IOV_MAX).
constexpr int kPiecesPerWrite = 1024;
constexpr size_t kSmallPiece = 4096;    // pieces shorter than this on average are gathered first
constexpr size_t kGatherBlock = 262144; // bytes of one gathered write
constexpr int32_t kGatherAhead = 8;     // pieces ahead whose bytes are fetched while one is gathered

QevaBuf* Trace(QevaMsgContext* ctx) {
    return ctx != nullptr ? ctx->errTrace : nullptr;
}

} // namespace

extern "C" {

QevaBuf* qevaBufIni(int32_t capacity) {
    if (capacity < 1) {
        return nullptr;
    }
    auto* buf = static_cast<QevaBuf*>(std::calloc(1, sizeof(QevaBuf)));
    if (buf == nullptr) {
        return nullptr;
    }
    buf->text = static_cast<char*>(std::malloc(static_cast<size_t>(capacity)));
    if (buf->text == nullptr) {
        std::free(buf);
        return nullptr;
    }
    buf->text[0] = '\0';
    buf->capacity = capacity;
    buf->remaining = capacity;
    return buf;
}

void qevaBufFree(QevaBuf* buf) {
    if (buf != nullptr) {
        std::free(buf->text);
        std::free(buf);
    }
}

int qevaBufClear(QevaBuf* buf) {
    if (buf == nullptr) {
        return QEVA_BUF_MISSING;
    }
    // An empty open buffer is NUL-terminated already: its page need not be touched (a thousand
    // result buffers that never fill stay unmapped memory).
    if (buf->text != nullptr && (buf->used != 0 || buf->remaining != buf->capacity)) {
        buf->text[0] = '\0';
        buf->used = 0;
        buf->remaining = buf->capacity;
    }
    return 0;
}

int qevaBufVPrintf(QevaBuf* buf, const char* format, va_list ap) {
    if (buf == nullptr || buf->text == nullptr || format == nullptr) {
        return QEVA_BUF_MISSING;
    }
    if (buf->remaining < 1) {
        return QEVA_BUF_FULL;
    }
    int n = std::vsnprintf(buf->text + buf->used, static_cast<size_t>(buf->remaining), format, ap);
    if (n < 0 || n >= buf->remaining) {
        // Only whole pieces stay: cut back and close the buffer until it is cleared.
        Terminate(buf);
        buf->remaining = 0;
        return n < 0 ? QEVA_BUF_FORMAT : QEVA_BUF_FULL;
    }
    buf->used += n;
    buf->remaining -= n;
    return 0;
}

int qevaBufPrintf(QevaBuf* buf, const char* format, ...) {
    if (buf == nullptr || format == nullptr) {
        return QEVA_BUF_MISSING;
    }
    va_list ap;
    va_start(ap, format);
    int rc = qevaBufVPrintf(buf, format, ap);
    va_end(ap);
    return rc;
}

int qevaAddErrTrace(QevaBuf* trace, const char* format, ...) {
    if (trace == nullptr || trace->text == nullptr || format == nullptr) {
        return -1;
    }
    va_list ap;
    va_start(ap, format);
    int rc = qevaBufVPrintf(trace, format, ap);
    va_end(ap);
    return rc == QEVA_BUF_FORMAT ? -2 : 0;
}

void qevaClearErrTrace(QevaMsgContext* ctx) {
    if (ctx == nullptr) {
        return;
    }
    qevaBufClear(ctx->errTrace);
    ctx->internalCode = 0;
}

int qevaStringBufOut(QevaBuf* buf, const char* bytes, int32_t length, QevaMsgContext* ctx) {
    if (buf == nullptr || buf->text == nullptr || bytes == nullptr) {
        return qevaInternalErrMsg(ctx, kModule, __LINE__);
    }
    int32_t count = TextLength(bytes, length);
    if (buf->remaining <= count) {
        int64_t steps = (static_cast<int64_t>(count) + QEVA_BUF_GROW_STEP - 1) / QEVA_BUF_GROW_STEP;
        int64_t grow = steps * QEVA_BUF_GROW_STEP;
        int64_t capacity = static_cast<int64_t>(buf->capacity) + grow;
        char* text = capacity <= INT32_MAX ? static_cast<char*>(std::realloc(buf->text, static_cast<size_t>(capacity)))
                                           : nullptr;
        if (text == nullptr) {
            int saved = capacity <= INT32_MAX ? errno : EOVERFLOW;
            return qevaMemoryShortMsg(ctx, "realloc", saved, kModule, __LINE__);
        }
        buf->text = text;
        buf->capacity = static_cast<int32_t>(capacity);
        buf->remaining += static_cast<int32_t>(grow);
    }
    std::memcpy(buf->text + buf->used, bytes, static_cast<size_t>(count));
    buf->used += count;
    buf->remaining -= count;
    Terminate(buf);
    return 0;
}

int qevaNoFormatBufOut(QevaBuf* buf, const char* bytes, int32_t length) {
    if (buf == nullptr || buf->text == nullptr || bytes == nullptr) {
        return QEVA_BUF_MISSING;
    }
    int32_t count = TextLength(bytes, length);
    if (qevaBufAppendFits(buf, bytes, count) == 0) {
        buf->remaining = 0;
        return QEVA_BUF_FULL;
    }
    return 0;
}

int qevaOpenResultFile(int* fd, const char* path, int32_t mode, QevaMsgContext* ctx) {
    if (fd == nullptr) {
        return qevaInternalErrMsg(ctx, kModule, __LINE__);
    }
    if (path == nullptr) {
        // Standard output has no text/binary distinction here: nothing to switch.
        *fd = QEVA_STDOUT_FD;
        return 0;
    }
    int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (mode == 1 ? O_TRUNC : O_APPEND);
    int opened = open(path, flags, kResultFileMode);
    if (opened < 0) {
        int saved = errno;
        qevaSysCallErrMsg(ctx, QEVA_FILE_OUTPUT, path, QEVA_SYS_OPEN, saved);
        qevaAddErrTrace(Trace(ctx), "[ERR][%d],System call error.FuncName[open],errno[%d],File[%s(%d)]\n",
                        QEVA_ERR_OUTPUT_FILE, saved, kModule, __LINE__);
        errno = saved;
        return QEVA_ERR_OUTPUT_FILE;
    }
    *fd = opened;
    return 0;
}

int qevaResultBufOut(int fd, QevaBuf* buf, int32_t length, const char* bytes, QevaMsgContext* ctx) {
    if (length == 0) {
        return 0;
    }
    if (buf == nullptr || bytes == nullptr) {
        return qevaInternalErrMsg(ctx, kModule, __LINE__);
    }
    int32_t count = TextLength(bytes, length);
    int rc = qevaNoFormatBufOut(buf, bytes, count);
    if (rc == 0) {
        return 0;
    }
    if (rc != QEVA_BUF_FULL) {
        qevaInternalErrMsg(ctx, kModule, __LINE__);
        qevaAddErrTrace(Trace(ctx), "[ERR][%d],qevaNoFormatBufOut error[%d]. File[%s(%d)]\n", QEVA_ERR_GENERAL, rc,
                        kModule, __LINE__);
        return QEVA_ERR_GENERAL;
    }
    // The failed append closed the buffer; its content stays until it is written out.
    if (FlushBuffer(fd, buf, ctx) != 0) {
        buf->remaining = buf->capacity - buf->used;
        return QEVA_ERR_WRITE;
    }
    qevaBufClear(buf);
    if (qevaNoFormatBufOut(buf, bytes, count) == 0) {
        return 0;
    }
    qevaBufClear(buf);
    if (!WriteOut(fd, bytes, static_cast<size_t>(count))) {
        int saved = errno;
        if (fd == QEVA_STDOUT_FD) {
            qevaAddErrTrace(Trace(ctx), "[ERR][%d],System call error.FuncName[write],errno[%d],File[%s(%d)]\n",
                            QEVA_ERR_WRITE, saved, kModule, __LINE__);
        } else {
            qevaAddErrTrace(Trace(ctx),
                            "[ERR][%d],System call error. The output of the item beyond size.FuncName[write],"
                            "errno[%d],File[%s(%d)]\n",
                            QEVA_ERR_WRITE, saved, kModule, __LINE__);
        }
        errno = saved;
        return QEVA_ERR_WRITE;
    }
    return 0;
}

int qevaWriteResultBuffer(int fd, QevaBuf* buf, QevaMsgContext* ctx) {
    if (buf == nullptr) {
        return qevaInternalErrMsg(ctx, kModule, __LINE__);
    }
    if (FlushBuffer(fd, buf, ctx) != 0) {
        return QEVA_ERR_WRITE;
    }
    return qevaBufClear(buf);
}

int qevaWriteResultPieces(int fd, QevaBuf* buf, const struct iovec* pieces, int32_t count, QevaMsgContext* ctx) {
    if (buf == nullptr || (pieces == nullptr && count > 0)) {
        return qevaInternalErrMsg(ctx, kModule, __LINE__);
    }
    if (FlushBuffer(fd, buf, ctx) != 0) {
        return QEVA_ERR_WRITE;
    }
    qevaBufClear(buf);
    // Standard output takes its bytes in bounded pieces (WriteOut); files take every piece at once.
    if (fd == QEVA_STDOUT_FD) {
        for (int32_t i = 0; i < count; ++i) {
            if (!WriteOut(fd, static_cast<const char*>(pieces[i].iov_base), pieces[i].iov_len)) {
                return WriteFailed(ctx);
            }
        }
        return 0;
    }
    // Many small pieces (records of a few hundred bytes) are gathered into large blocks first:
    // the kernel's copy into the file costs per piece far more than a copy here costs per byte.
    size_t total = 0;
    for (int32_t i = 0; i < count; ++i)
        total += pieces[i].iov_len;
    if (count > 1 && total / static_cast<size_t>(count) < kSmallPiece) {
        // One block per thread, kept: a block of this size made afresh for each write comes from
        // a mapping of its own, and its pages are faulted in and cleared again every time.
        thread_local std::unique_ptr<char[]> gather;
        if (gather == nullptr)
            gather = std::make_unique_for_overwrite<char[]>(kGatherBlock);
        char* block = gather.get();
        size_t used = 0;
        for (int32_t i = 0; i < count; ++i) {
            // The pieces lie all over the caller's memory, mostly out of the cache: the first
            // lines of those a few ahead are asked for while this one is copied.
            if (i + kGatherAhead < count) {
                const char* ahead = static_cast<const char*>(pieces[i + kGatherAhead].iov_base);
                __builtin_prefetch(ahead);
                __builtin_prefetch(ahead + 64);
                __builtin_prefetch(ahead + 128);
            }
            const char* p = static_cast<const char*>(pieces[i].iov_base);
            size_t n = pieces[i].iov_len;
            while (n > 0) {
                const size_t take = std::min(n, kGatherBlock - used);
                std::memcpy(block + used, p, take);
                used += take;
                p += take;
                n -= take;
                if (used == kGatherBlock) {
                    if (!WriteOut(fd, block, used))
                        return WriteFailed(ctx);
                    used = 0;
                }
            }
        }
        if (used > 0 && !WriteOut(fd, block, used))
            return WriteFailed(ctx);
        return 0;
    }
    struct iovec window[kPiecesPerWrite];
    int32_t next = 0;
    size_t done = 0; // bytes of pieces[next] already out
    while (next < count) {
        int n = 0;
        for (int32_t i = next; i < count && n < kPiecesPerWrite; ++i, ++n) {
            window[n] = pieces[i];
            if (i == next) {
                window[n].iov_base = static_cast<char*>(pieces[i].iov_base) + done;
                window[n].iov_len -= done;
            }
        }
        ssize_t written = writev(fd, window, n);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return WriteFailed(ctx);
        }
        // A short write goes on from the first byte not taken.
        size_t left = static_cast<size_t>(written);
        while (next < count && left >= pieces[next].iov_len - done) {
            left -= pieces[next].iov_len - done;
            done = 0;
            ++next;
        }
        done += left;
    }
    return 0;
}

int qevaFinalWriteResultFile(int fd, QevaBuf* buf, QevaMsgContext* ctx) {
    if (buf == nullptr) {
        return qevaInternalErrMsg(ctx, kModule, __LINE__);
    }
    int rc = FlushBuffer(fd, buf, ctx);
    int saved = errno;
    int cleared = qevaBufClear(buf);
    if (cleared != 0) {
        qevaInternalErrMsg(ctx, kModule, __LINE__);
        qevaAddErrTrace(Trace(ctx), "[ERR][%d],qevaBufClear error. File[%s(%d)]\n", cleared, kModule, __LINE__);
        if (rc == 0) {
            rc = cleared;
        }
    }
    errno = saved;
    return rc;
}

int qevaFinalWriteStep(int fd, QevaBuf* buf, int32_t* failedStep, QevaMsgContext* ctx) {
    int rc = qevaFinalWriteResultFile(fd, buf, ctx);
    if (rc != 0) {
        int saved = errno;
        qevaAddErrTrace(Trace(ctx), "[ERR][%d],qevaFinalWriteResultFile error. File[%s(%d)]\n", rc, kModule, __LINE__);
        if (rc == QEVA_ERR_WRITE && failedStep != nullptr) {
            *failedStep = QEVA_STEP_WRITE;
        }
        errno = saved;
    }
    return rc;
}

int qevaCloseResultFile(int fd, QevaBuf* buf, int32_t* failedStep, QevaMsgContext* ctx) {
    int rc = qevaFinalWriteStep(fd, buf, failedStep, ctx);
    int saved = errno;
    if (fd != QEVA_STDOUT_FD && fd >= 0 && close(fd) != 0) {
        int closeErrno = errno;
        qevaAddErrTrace(Trace(ctx), "[ERR][%d],System call error.FuncName[close],errno[%d],File[%s(%d)]\n",
                        QEVA_ERR_WRITE, closeErrno, kModule, __LINE__);
        if (rc == 0) {
            rc = QEVA_ERR_WRITE;
            saved = closeErrno;
            if (failedStep != nullptr) {
                *failedStep = QEVA_STEP_CLOSE;
            }
        }
    }
    errno = saved;
    return rc;
}

} // extern "C"
