// Text buffers, the error trace and result files of the query engine.
//
// One buffer type (QevaBuf) serves three uses:
// - the bounded error trace of every engine: "[ERR][code],text,File[module(line)]\n" lines that
//   QevaGetErrorMessage hands out. A full trace drops further lines silently and, once a line has
//   not fitted, accepts nothing until it is cleared, so it only ever holds whole lines;
// - growing text buffers (qevaStringBufOut), which grow in whole steps of 2048 bytes;
// - bounded output buffers of result files (qevaResultBufOut), written out when full.
//
// Invariant: text is NUL-terminated at `used`; remaining counts the free bytes including the
// NUL; a remaining of 0 marks a bounded buffer as closed.
//
// A result file is a plain descriptor (1 = standard output, which is never closed) together with a
// bounded buffer owned by the caller. Writes loop until every byte is out (a short write is not
// success) and keep errno as the failing call set it, so the caller can name it in its message.
#pragma once

#include <stdarg.h>
#include <stdint.h>
#include <sys/uio.h>

#include "q7mzQeva.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct QevaBuf {
    char* text;        // owned, capacity bytes
    int32_t remaining; // free bytes, the NUL included
    int32_t used;      // bytes of text
    int32_t capacity;  // size of the array
} QevaBuf;

enum {
    QEVA_ERR_TRACE_SIZE = 4096, // bytes of an engine's error trace
    QEVA_BUF_GROW_STEP = 2048,  // growth step of growing buffers
    QEVA_STDOUT_PIECE = 4096,   // largest single write to standard output
    QEVA_STDOUT_FD = 1
};

// A new empty buffer of `capacity` bytes; NULL when the capacity is below 1 or memory is short.
QevaBuf* qevaBufIni(int32_t capacity);
// Releases the text and the record; NULL is allowed.
void qevaBufFree(QevaBuf* buf);
// Empties the text and reopens a closed buffer. 0; -101 for no buffer.
int qevaBufClear(QevaBuf* buf);

// Formatted append to a bounded buffer: 0; -100 does not fit (the piece is dropped and the
// buffer closed); -101 no buffer, text or format; -102 formatting error (also closes).
int qevaBufVPrintf(QevaBuf* buf, const char* format, va_list ap) __attribute__((format(printf, 2, 0)));
int qevaBufPrintf(QevaBuf* buf, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Appends one trace line. 0 also when it does not fit; -1 no buffer, text or format; -2 format error.
int qevaAddErrTrace(QevaBuf* trace, const char* format, ...) __attribute__((format(printf, 2, 3)));
// Empties the context's error trace and sets its internal return code to 0.
void qevaClearErrTrace(QevaMsgContext* ctx);

// Growing append of `length` bytes (below 1: `bytes` is a NUL-terminated text). 0; -3 when memory
// is short or the buffer would pass the 32-bit size (message 03000 and a trace line).
int qevaStringBufOut(QevaBuf* buf, const char* bytes, int32_t length, QevaMsgContext* ctx);
// Bounded append (length below 1: NUL-terminated text). 0; -100 does not fit (buffer closed).
int qevaNoFormatBufOut(QevaBuf* buf, const char* bytes, int32_t length);
// The in-line part of a bounded append of `count` bytes: 1 when they fitted and were
// appended, 0 when the buffer is left as it was. Result writers call it for every few bytes.
static inline int qevaBufAppendFits(QevaBuf* buf, const char* bytes, int32_t count) {
    if (buf->remaining <= count) {
        return 0;
    }
    __builtin_memcpy(buf->text + buf->used, bytes, (size_t)count);
    buf->used += count;
    buf->remaining -= count;
    buf->text[buf->used] = '\0';
    return 1;
}

// Opens a result file: with a path, write-only, created with mode 0600, truncated for mode 1 and
// appended to otherwise (-9 and the system-call message on failure); without a path, standard
// output. 0 on success with *fd set.
int qevaOpenResultFile(int* fd, const char* path, int32_t mode, QevaMsgContext* ctx);
// Buffered output of one item: length 0 does nothing; a negative length means a NUL-terminated
// text. An item larger than the whole buffer is written directly after the buffered bytes.
// 0; -11 write failed (the buffer keeps its content); -1 buffer or bytes missing (03005).
int qevaResultBufOut(int fd, QevaBuf* buf, int32_t length, const char* bytes, QevaMsgContext* ctx);
// Writes out and empties the buffer before it is full; when the write fails the content stays.
// 0; -11; -1 without a buffer (03005).
int qevaWriteResultBuffer(int fd, QevaBuf* buf, QevaMsgContext* ctx);
// Writes out and empties the buffer's bytes, then `count` pieces of the caller's memory after them,
// without copying the pieces into the buffer. 0; -11 with the write trace line and errno kept (the
// buffer keeps its content when its own write failed); -1 without a buffer (03005).
int qevaWriteResultPieces(int fd, QevaBuf* buf, const struct iovec* pieces, int32_t count, QevaMsgContext* ctx);
// Writes out and empties the buffer (emptied also when the write failed). 0; -11; the clear's code.
int qevaFinalWriteResultFile(int fd, QevaBuf* buf, QevaMsgContext* ctx);
// The final write as the closing steps make it: with its trace line and *failedStep 3 (write) when
// it fails. 0; -11; the clear's code. errno of the failing call is kept.
int qevaFinalWriteStep(int fd, QevaBuf* buf, int32_t* failedStep, QevaMsgContext* ctx);
// Final write, then close unless standard output. 0; -11 with *failedStep 3 (write) or 4 (close).
int qevaCloseResultFile(int fd, QevaBuf* buf, int32_t* failedStep, QevaMsgContext* ctx);

// Failed steps of qevaCloseResultFile.
enum { QEVA_STEP_WRITE = 3, QEVA_STEP_CLOSE = 4 };

#ifdef __cplusplus
}
#endif
