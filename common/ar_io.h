// Descriptor I/O shared by the socket and pipe wrappers (internal to QvEzr): the translation of
// errno into the codes the tool set reports, one non-blocking write step that never raises
// SIGPIPE, and a readiness wait. Every wrapper builds on these so a closed peer always reads as
// the same codes, whether it is met on a socket, a pipe or in a writer thread.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <sys/types.h>

namespace qv::ezr {

// WinSock error numbers the tool set tests for.
inline constexpr int kWsaEintr = 10004;
inline constexpr int kWsaEwouldblock = 10035;
inline constexpr int kWsaEconnaborted = 10053;
inline constexpr int kWsaEconnreset = 10054;
inline constexpr int kWsaEnotconn = 10057;
inline constexpr int kWsaEshutdown = 10058;
inline constexpr int kWsaEtimedout = 10060;
inline constexpr int kWsaEnotsock = 10038;

// Win32 error numbers of the pipe and process stand-ins.
inline constexpr int kWin32FileNotFound = 2;
inline constexpr int kWin32InvalidHandle = 6;
inline constexpr int kWin32BrokenPipe = 109;
inline constexpr int kWin32SemTimeout = 121;
inline constexpr int kWin32InvalidName = 123;
inline constexpr int kWin32PipeBusy = 231;
inline constexpr int kWin32NoData = 232;
inline constexpr int kWin32PipeNotConnected = 233;
inline constexpr int kWin32IoIncomplete = 996;

// The WinSock number of an errno value (the errno itself when WinSock has no counterpart).
int WsaErrorOf(int error);
// True for the WinSock codes of a connection that is gone (aborted, reset, not connected, shut down).
bool IsClosedWsa(int wsa);
// The Win32 number of an errno value for pipe and handle calls (109 for a vanished other end).
int Win32ErrorOf(int error);
// True for the Win32 codes of a pipe whose other end is gone (109, 232, 233).
bool IsClosedWin32(int win32);

// One write attempt of up to n bytes that never blocks and never raises SIGPIPE: bytes written,
// 0 when the descriptor cannot take any now, -1 with errno on failure.
ssize_t WriteSome(int fd, const void* data, size_t n);
// Waits until fd is readable (events POLLIN) or writable (POLLOUT), or until timeout_ms passes
// (-1: no limit). 1 ready (also for hang-up or error, which the next I/O reports), 0 timeout,
// -1 with errno on failure; EINTR is returned to the caller, who decides about the time left.
int WaitFd(int fd, short events, int timeout_ms);
// Whether fd has something to read (or a hang-up) right now.
bool ReadableNow(int fd);

// Close-on-exec on or off: descriptors of the platform are close-on-exec unless marked for a child.
int SetCloseOnExec(int fd, bool on);

} // namespace qv::ezr
