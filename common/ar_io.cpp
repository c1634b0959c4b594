/*
 * Translates errno values into WinSock and Win32 numbers and wraps the descriptor calls whose
 * results get translated. WriteSome tries the socket path first and falls back to a plain write,
 * using WaitFd to ask for room. The functions keep no state of their own; failures of the I/O
 * calls are left in errno for the caller to pass on.
 */
#include "ar_io.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>

namespace qv::ezr {

namespace {

struct ErrnoToWsa {
    int error;
    int wsa;
};

// BSD socket errors and their WinSock numbers (10000 + the BSD number).
constexpr ErrnoToWsa kWsaTable[] = {
    {EINTR, kWsaEintr},
    {EBADF, 10009},
    {EACCES, 10013},
    {EFAULT, 10014},
    {EINVAL, 10022},
    {EMFILE, 10024},
    {EAGAIN, kWsaEwouldblock},
    {EINPROGRESS, 10036},
    {EALREADY, 10037},
    {ENOTSOCK, kWsaEnotsock},
    {EDESTADDRREQ, 10039},
    {EMSGSIZE, 10040},
    {EPROTOTYPE, 10041},
    {ENOPROTOOPT, 10042},
    {EPROTONOSUPPORT, 10043},
    {EOPNOTSUPP, 10045},
    {EAFNOSUPPORT, 10047},
    {EADDRINUSE, 10048},
    {EADDRNOTAVAIL, 10049},
    {ENETDOWN, 10050},
    {ENETUNREACH, 10051},
    {ENETRESET, 10052},
    {ECONNABORTED, kWsaEconnaborted},
    {ECONNRESET, kWsaEconnreset},
    {EPIPE, kWsaEconnreset},
    {ENOBUFS, 10055},
    {EISCONN, 10056},
    {ENOTCONN, kWsaEnotconn},
    {ESHUTDOWN, kWsaEshutdown},
    {ETIMEDOUT, kWsaEtimedout},
    {ECONNREFUSED, 10061},
    {EHOSTDOWN, 10064},
    {EHOSTUNREACH, 10065},
};

} // namespace

// EPIPE and ECONNRESET both give 10054, so IsClosedWsa accepts either; ETIMEDOUT gives 10060,
// which does not count as closed.
int WsaErrorOf(int error) {
    // Tested apart from the table, which lists only EAGAIN, since a platform may give the two
    // names different values.
    if (error == EWOULDBLOCK)
        return kWsaEwouldblock;
    for (const auto& row : kWsaTable) {
        if (row.error == error)
            return row.wsa;
    }
    return error;
}

bool IsClosedWsa(int wsa) {
    return wsa == kWsaEconnaborted || wsa == kWsaEconnreset || wsa == kWsaEnotconn || wsa == kWsaEshutdown;
}

// The three errnos of a vanished peer collapse into 109 and ENOTCONN becomes 233; IsClosedWin32
// accepts both.
int Win32ErrorOf(int error) {
    switch (error) {
    case EPIPE:
    case ECONNRESET:
    case ECONNABORTED:
        return kWin32BrokenPipe;
    case ENOTCONN:
        return kWin32PipeNotConnected;
    case ENOENT:
        return kWin32FileNotFound;
    case EBADF:
        return kWin32InvalidHandle;
    case ETIMEDOUT:
        return kWin32SemTimeout;
    default:
        return error;
    }
}

bool IsClosedWin32(int win32) {
    return win32 == kWin32BrokenPipe || win32 == kWin32NoData || win32 == kWin32PipeNotConnected;
}

ssize_t WriteSome(int fd, const void* data, size_t n) {
    for (;;) {
        ssize_t sent = send(fd, data, n, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent >= 0)
            return sent;
        if (errno == EINTR)
            continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK)
            return 0;
        // Only ENOTSOCK leads on to the plain write; other errors belong to a real socket or a bad
        // descriptor and are final.
        if (errno != ENOTSOCK)
            return -1;
        break;
    }
    // Not a socket (a pipe or a file): write only what fits, so a blocking pipe never blocks, with
    // SIGPIPE held back on this thread and a pending one taken away again.
    if (WaitFd(fd, POLLOUT, 0) == 0)
        return 0;
    struct stat status;
    if (fstat(fd, &status) == 0 && S_ISFIFO(status.st_mode)) {
        int capacity = fcntl(fd, F_GETPIPE_SZ);
        int queued = 0;
        if (capacity > 0 && ioctl(fd, FIONREAD, &queued) == 0) {
            // With a capacity of 65536 and 65000 bytes unread, room is 536, so a request for 4096
            // bytes is cut to 536 and the caller has to send the rest later.
            size_t room = capacity > queued ? static_cast<size_t>(capacity - queued) : 0;
            if (room == 0)
                return 0;
            if (n > room)
                n = room;
        } else if (n > PIPE_BUF) {
            n = PIPE_BUF; // poll promised at least this much
        }
    }
    sigset_t pipe_signal;
    sigset_t previous;
    sigemptyset(&pipe_signal);
    sigaddset(&pipe_signal, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe_signal, &previous);
    ssize_t written;
    do {
        written = write(fd, data, n);
    } while (written < 0 && errno == EINTR);
    // The signal calls below can change errno, so the result of write is kept and put back after
    // them.
    int saved = errno;
    // The blocked SIGPIPE is still pending here. It has to be consumed before the old mask
    // returns, or it would be delivered at that moment.
    if (written < 0 && saved == EPIPE) {
        const timespec no_wait{0, 0};
        sigtimedwait(&pipe_signal, nullptr, &no_wait);
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    errno = saved;
    if (written < 0 && (saved == EAGAIN || saved == EWOULDBLOCK))
        return 0;
    return written;
}

// poll reports a closed descriptor as ready with POLLNVAL, which is turned into -1 with EBADF. A
// negative fd is ignored by poll, so it runs into the timeout instead of failing.
int WaitFd(int fd, short events, int timeout_ms) {
    pollfd item{fd, events, 0};
    int ready = poll(&item, 1, timeout_ms);
    if (ready < 0)
        return -1;
    if (ready > 0 && (item.revents & POLLNVAL) != 0) {
        errno = EBADF;
        return -1;
    }
    return ready > 0 ? 1 : 0;
}

// A failed wait also gives false.
bool ReadableNow(int fd) {
    return WaitFd(fd, POLLIN, 0) == 1;
}

// Reads the flags first so that only FD_CLOEXEC changes.
int SetCloseOnExec(int fd, bool on) {
    int flags = fcntl(fd, F_GETFD);
    if (flags < 0)
        return -1;
    flags = on ? (flags | FD_CLOEXEC) : (flags & ~FD_CLOEXEC);
    return fcntl(fd, F_SETFD, flags);
}

} // namespace qv::ezr
