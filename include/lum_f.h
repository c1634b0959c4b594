// Buffered files of the engine (library lum_f_9000): a buffered layer over the C library's open, read,
// write, lseek and close, used by the session library for its local copy of a server result table and
// by the object model and output writers for the files they write.
//
// A handle is a positive int (an index into the library's table of open files, never an address);
// every failure is negative:
//   -1 LUM_F_ERROR            the system call failed (errno tells why); also an unknown handle (EBADF),
//                             a count above INT_MAX (EINVAL) or a seek result above INT_MAX (EOVERFLOW)
//   -2 LUM_F_NO_MEMORY        no memory for the handle
//   -3 LUM_F_WRONG_DIRECTION  a read on a writing handle or a write on a reading one; nothing changed
//   -4 LUM_F_SHORT_WRITE      the system wrote fewer bytes than asked; the unwritten rest still waits
//
// Direction: the first read or write after lum_open or lum_seek fixes it; the other operation gives -3
// until the next seek. The buffer size comes from QD_LUM_F_BUFSIZE (kilobytes), read at every
// lum_open; unset, empty, not a positive decimal number, or more than 31 bits of bytes -> 8192 bytes.
//
// Reading: requests are served from the buffer, which one system read of the buffer size refills; a
// request of at least the buffer size goes straight into the caller's memory. A system read that gives
// fewer bytes than asked marks the end of the file: later reads give what is buffered, then 0 without
// calling the system, until a seek. Writing: bytes wait in the buffer, which is written whole when it
// fills; when the waiting bytes and the request exceed twice the buffer size both are written at once
// (the waiting ones first), bypassing the buffer. lum_seek and lum_close write what waits.
// A handle is used by one thread at a time; different handles may be used by different threads.
#pragma once

#include "qv_export.h"

// The binary-mode open flag of the original platform; every file is binary here.
#ifndef O_BINARY
#define O_BINARY 0
#endif

enum {
    LUM_F_ERROR = -1,
    LUM_F_NO_MEMORY = -2,
    LUM_F_WRONG_DIRECTION = -3,
    LUM_F_SHORT_WRITE = -4,
};

#ifdef __cplusplus
extern "C" {
#endif

// Opens `path` with open(2)'s flags and mode (the descriptor is close-on-exec); the handle, -1 or -2.
QV_EXPORT int lum_open(const char* path, int flags, int mode);
// Writes what waits, closes the file and frees the handle in every case; 0, -1 or -4.
QV_EXPORT int lum_close(int handle);
// Writes what waits (on failure -1 or -4, and the handle stays writing) or drops the buffered read
// data, resets the direction and moves the file position (origin 0 start, 1 current, 2 end). The new
// position, or -1. Origin 1 counts from the logical position, the one reads and writes have reached
// (after buffered reading, just behind the last byte delivered).
QV_EXPORT int lum_seek(int handle, long offset, int origin);
// Up to `count` bytes into `destination`: the number delivered (0 at the end), -1 or -3.
QV_EXPORT int lum_read(int handle, void* destination, unsigned count);
// `count` bytes from `source`: count, -1, -3 or -4.
QV_EXPORT int lum_write(int handle, const void* source, unsigned count);

#ifdef __cplusplus
}
#endif
