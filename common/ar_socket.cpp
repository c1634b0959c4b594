/*
 * Offers the socket calls with WinSock-style results over the system's own sockets. A failing call
 * generally leaves a last-error record with the call, a WinSock error number made from errno, the
 * function and a checkpoint, and returns -1 or NULL. Block transfers are built on top: AR_ReadSock
 * collects a fixed count under a timeout, AR_WriteSockB waits until everything is sent, and
 * AR_WriteSockNB sends what fits and leaves the rest to a writer pool. That pool is keyed by the
 * socket number, so sockets written to this way must be closed through AR_closesocket.
 */
#include "ar_socket.h"

#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>

#include "ar_io.h"
#include "ar_lasterror.h"
#include "ar_time.h"
#include "ar_writerpool.h"

using namespace qv::ezr;

namespace {

// Changed only by AR_WSAStartup and AR_WSACleanup; the socket calls here do not consult it.
std::atomic<int> g_startup_count{0};

WriterPool& SocketPool() {
    // Made at the first use and never deleted, so a writer thread still running while the process
    // exits does not meet a destroyed pool.
    static WriterPool* pool = new WriterPool(WriterNames{"AR_WriteSockNB", "wsock_thread", "select", "send", false});
    return *pool;
}

int SocketFailure(const char* call, const char* function, uint32_t checkpoint, int error) {
    AR_SetLastError(AR_LIBTYPE_SOCKET, call, WsaErrorOf(error), function, checkpoint);
    return -1;
}

int HostErrorToWsa(int error) {
    // These values come from h_errno, which is numbered apart from errno and so cannot go through
    // WsaErrorOf. The default takes in NO_DATA as well.
    switch (error) {
    case HOST_NOT_FOUND:
        return 11001;
    case TRY_AGAIN:
        return 11002;
    case NO_RECOVERY:
        return 11003;
    default:
        return 11004;
    }
}

// One send step on a socket: bytes sent, 0 for would-block, -1 with errno; EINTR repeated.
ssize_t SendStep(AR_SOCKET socket, const char* data, size_t n) {
    return WriteSome(socket, data, n);
}

// Checks of the block transfers: NULL data 200, negative count 300 (under call).
bool BlockArgumentsValid(const void* data, int n, const char* call, const char* function) {
    // The pointer is checked before the count, so NULL data is refused even with a count of 0.
    if (data == nullptr) {
        AR_SetLastError(AR_LIBTYPE_SELF, call, AR_ERR_INVALID, function, 200);
        return false;
    }
    if (n < 0) {
        AR_SetLastError(AR_LIBTYPE_SELF, call, AR_ERR_INVALID, function, 300);
        return false;
    }
    return true;
}

// A send failure of a block writer: 109 for a connection that is gone, else the WinSock error.
int SendFailure(const char* function, int error, uint32_t gone_checkpoint, uint32_t other_checkpoint) {
    int wsa = WsaErrorOf(error);
    // A lost connection is recorded as the library's own error 109, so callers can test one code
    // whatever the system reported.
    if (IsClosedWsa(wsa)) {
        AR_SetLastError(AR_LIBTYPE_SELF, "send", AR_ERR_PEER_GONE, function, gone_checkpoint);
    } else {
        AR_SetLastError(AR_LIBTYPE_SOCKET, "send", wsa, function, other_checkpoint);
    }
    return -1;
}

} // namespace

extern "C" {

int AR_WSAStartup(void) {
    g_startup_count.fetch_add(1);
    return 0;
}

int AR_WSACleanup(void) {
    // A failed exchange reloads count, and the loop then checks it again. The counter therefore
    // never falls below 0, even when threads race or cleanup is called too often; a surplus call
    // still returns 0.
    int count = g_startup_count.load();
    while (count > 0 && !g_startup_count.compare_exchange_weak(count, count - 1)) {
    }
    return 0;
}

int AR_closesocket(AR_SOCKET socket) {
    // Must come before close(): afterwards the system can give the same number to a new socket,
    // whose writes would then find the old key in the pool.
    DetachKey(SocketPool(), socket);
    // close() must not be repeated after EINTR on Linux: the descriptor is gone either way.
    if (close(socket) != 0 && errno != EINTR)
        return SocketFailure("closesocket", "AR_closesocket", 100, errno);
    return 0;
}

int AR_gethostname(char* buffer, int length) {
    if (buffer == nullptr || length <= 0)
        return SocketFailure("gethostname", "AR_gethostname", 100, EFAULT);
    if (gethostname(buffer, static_cast<size_t>(length)) != 0) {
        return SocketFailure("gethostname", "AR_gethostname", 100, errno);
    }
    // A name cut to the buffer's size need not end in a zero byte, so the last byte is always set.
    buffer[length - 1] = '\0';
    return 0;
}

struct hostent* AR_gethostbyname(const char* name) {
    // The entry lies in storage of the C library that a later lookup overwrites. The caller must
    // not free it and should copy what it needs.
    struct hostent* entry = name != nullptr ? gethostbyname(name) : nullptr;
    if (entry == nullptr) {
        AR_SetLastError(AR_LIBTYPE_SOCKET, "gethostbyname", HostErrorToWsa(h_errno), "AR_gethostbyname", 100);
    }
    return entry;
}

struct servent* AR_getservbyname(const char* service, const char* protocol) {
    // A NULL protocol matches a service of any protocol. The entry belongs to the C library, as
    // with the host lookup.
    struct servent* entry = service != nullptr ? getservbyname(service, protocol) : nullptr;
    if (entry == nullptr)
        AR_SetLastError(AR_LIBTYPE_SOCKET, "getservbyname", 11004, "AR_getservbyname", 100);
    return entry;
}

uint32_t AR_inet_addr(const char* text) {
    uint32_t address = text != nullptr ? inet_addr(text) : AR_INADDR_NONE;
    if (address == AR_INADDR_NONE)
        AR_SetLastError(AR_LIBTYPE_RESULT, "inet_addr", 0, "AR_inet_addr", 100);
    return address;
}

char* AR_inet_ntoa(struct in_addr address) {
    // The text is in a buffer of the C library that the next call reuses. AR_getipaddrstr writes
    // to the caller's buffer instead.
    char* text = inet_ntoa(address);
    if (text == nullptr)
        AR_SetLastError(AR_LIBTYPE_RESULT, "inet_ntoa", 0, "AR_inet_ntoa", 100);
    return text;
}

int AR_ioctlsocket(AR_SOCKET socket, uint32_t command, uint32_t* argument) {
    // Switching the blocking mode is the one command supported.
    if (command != AR_FIONBIO || argument == nullptr) {
        AR_SetLastError(AR_LIBTYPE_SELF, "fcntl", AR_ERR_INVALID, "AR_ioctlsocket", 100);
        return -1;
    }
    int flags;
    do {
        flags = fcntl(socket, F_GETFL);
    } while (flags < 0 && errno == EINTR);
    if (flags >= 0) {
        // Starts from the flags just read, so that only O_NONBLOCK changes and the other status
        // flags survive. A nonzero argument makes the socket non-blocking.
        flags = *argument != 0 ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK);
        int result;
        do {
            result = fcntl(socket, F_SETFL, flags);
        } while (result < 0 && errno == EINTR);
        if (result == 0)
            return 0;
    }
    // fcntl works on any descriptor and reports a bad number as EBADF; it is turned into ENOTSOCK
    // so that the caller gets the socket error.
    return SocketFailure("ioctlsocket", "AR_ioctlsocket", 200, errno == EBADF ? ENOTSOCK : errno);
}

int AR_setsockopt(AR_SOCKET socket, int level, int option, const void* value, int length) {
    if (level != SOL_SOCKET && level != IPPROTO_TCP) {
        AR_SetLastError(AR_LIBTYPE_SELF, "setsockopt", AR_ERR_INVALID, "AR_setsockopt", 100);
        return -1;
    }
    // A negative length would turn into a huge unsigned one, so it is caught before the call.
    // errno is not set in that case, hence the explicit EINVAL.
    if (length < 0 || setsockopt(socket, level, option, value, static_cast<socklen_t>(length)) != 0) {
        return SocketFailure("setsockopt", "AR_setsockopt", 200, length < 0 ? EINVAL : errno);
    }
    return 0;
}

int AR_shutdown(AR_SOCKET socket, int how) {
    if (shutdown(socket, how) != 0)
        return SocketFailure("shutdown", "AR_shutdown", 100, errno);
    return 0;
}

char* AR_getipaddrstr(struct in_addr address, char* buffer) {
    if (buffer == nullptr)
        return nullptr;
    // The buffer must hold AR_IPADDR_TEXT_SIZE bytes. A failure leaves an empty text and no error
    // record.
    if (inet_ntop(AF_INET, &address, buffer, AR_IPADDR_TEXT_SIZE) == nullptr)
        buffer[0] = '\0';
    return buffer;
}

AR_SOCKET AR_socket(int family, int type, int protocol) {
    // Close-on-exec is set as the socket is made, so a child started by another thread at that
    // moment cannot inherit it.
    AR_SOCKET s = socket(family, type | SOCK_CLOEXEC, protocol);
    if (s < 0)
        return SocketFailure("socket", "AR_socket", 100, errno);
    return s;
}

int AR_bind(AR_SOCKET socket, const struct sockaddr* address, int length) {
    if (bind(socket, address, static_cast<socklen_t>(length)) != 0)
        return SocketFailure("bind", "AR_bind", 100, errno);
    return 0;
}

int AR_listen(AR_SOCKET socket, int backlog) {
    if (listen(socket, backlog) != 0)
        return SocketFailure("listen", "AR_listen", 100, errno);
    return 0;
}

AR_SOCKET AR_accept(AR_SOCKET socket, struct sockaddr* address, int* length) {
    socklen_t size = length != nullptr ? static_cast<socklen_t>(*length) : 0;
    AR_SOCKET accepted;
    do {
        // The accepted socket does not take close-on-exec from the listening one, so it is asked
        // for again here.
        accepted = accept4(socket, address, length != nullptr ? &size : nullptr, SOCK_CLOEXEC);
    } while (accepted < 0 && errno == EINTR);
    if (accepted < 0)
        return SocketFailure("accept", "AR_accept", 100, errno);
    // Holds the size of the peer's address, which can exceed the size passed in when the address
    // was cut to fit.
    if (length != nullptr)
        *length = static_cast<int>(size);
    return accepted;
}

int AR_connect(AR_SOCKET socket, const struct sockaddr* address, int length) {
    // Not repeated after EINTR, unlike accept: the attempt goes on in the system and a second call
    // would fail with EALREADY. On a non-blocking socket a connection still in progress also comes
    // back as -1.
    if (connect(socket, address, static_cast<socklen_t>(length)) != 0) {
        return SocketFailure("connect", "AR_connect", 100, errno);
    }
    return 0;
}

int AR_ReadSock(AR_SOCKET socket, char* buffer, int n, uint32_t timeout_ms) {
    if (buffer == nullptr) {
        AR_SetLastError(AR_LIBTYPE_SELF, "recv", AR_ERR_INVALID, "AR_ReadSock", 200);
        return -1;
    }
    if (n < 0) {
        AR_SetLastError(AR_LIBTYPE_SELF, "recv", AR_ERR_INVALID, "AR_ReadSock", 300);
        return -1;
    }
    // The result is n when all has arrived, fewer when the wait ran out, and -1 on failure. If 4
    // of 10 bytes come and then silence, the result is 4. A count of 0 returns at once without
    // touching the socket.
    int got = 0;
    while (got < n) {
        ssize_t piece;
        do {
            piece = recv(socket, buffer + got, static_cast<size_t>(n - got), 0);
        } while (piece < 0 && errno == EINTR);
        // Zero bytes mean that the peer closed in an orderly way. That is a failure here even when
        // earlier pieces were received, since n can no longer be reached.
        if (piece == 0) {
            AR_SetLastError(AR_LIBTYPE_SELF, "recv", AR_ERR_PEER_GONE, "AR_ReadSock", 600);
            return -1;
        }
        if (piece < 0) {
            int wsa = WsaErrorOf(errno);
            if (IsClosedWsa(wsa)) {
                AR_SetLastError(AR_LIBTYPE_SELF, "recv", AR_ERR_PEER_GONE, "AR_ReadSock", 400);
                return -1;
            }
            if (wsa != kWsaEwouldblock) {
                AR_SetLastError(AR_LIBTYPE_SOCKET, "recv", wsa, "AR_ReadSock", 500);
                return -1;
            }
            // Would-block is no error: it counts as an empty piece and leads on to the wait.
            piece = 0;
        }
        got += static_cast<int>(piece);
        if (got == n)
            break;
        // Wait for more; the whole timeout applies again to every silence.
        int64_t left = timeout_ms == AR_TIMEOUT_INFINITE ? -1 : static_cast<int64_t>(timeout_ms);
        for (;;) {
            AR_time_t started = AR_optime(nullptr);
            int ready = WaitFd(socket, POLLIN, left < 0 ? -1 : static_cast<int>(left));
            if (ready > 0)
                break;
            // Running out of time sets no error record; the caller recognises it by the short
            // count, which may be 0.
            if (ready == 0)
                return got;
            int wsa = WsaErrorOf(errno);
            // A timeout reported as an error also returns the count so far, but this one does
            // leave a record.
            if (wsa == kWsaEtimedout) {
                AR_SetLastError(AR_LIBTYPE_SOCKET, "select", kWsaEtimedout, "AR_ReadSock", 700);
                return got;
            }
            if (wsa != kWsaEintr) {
                AR_SetLastError(AR_LIBTYPE_SOCKET, "select", wsa, "AR_ReadSock", 710);
                return -1;
            }
            if (left >= 0) {
                // The time already waited is measured in whole seconds; at least 1 ms remains.
                left -= static_cast<int64_t>(AR_optime(nullptr) - started) * 1000;
                // Never let this fall to a negative value, which the wait above takes as no limit.
                // With 2500 ms left and 3 seconds gone, -500 becomes 1, enough for one last look.
                if (left <= 0)
                    left = 1;
            }
        }
    }
    return got;
}

int AR_WriteSockB(AR_SOCKET socket, const char* data, int n) {
    if (!BlockArgumentsValid(data, n, "write", "AR_WriteSockB"))
        return -1;
    int sent = 0;
    while (sent < n) {
        ssize_t piece = SendStep(socket, data + sent, static_cast<size_t>(n - sent));
        if (piece < 0)
            return SendFailure("AR_WriteSockB", errno, 400, 410);
        // The piece is 0 when the socket would block. A partial send moves the start forward, so
        // the next round offers only the remaining bytes.
        sent += static_cast<int>(piece);
        if (sent == n)
            break;
        // There is no time limit, so this ends only with room to write or an error; an interrupted
        // wait starts again.
        while (WaitFd(socket, POLLOUT, -1) < 0) {
            if (errno != EINTR) {
                AR_SetLastError(AR_LIBTYPE_SOCKET, "select", WsaErrorOf(errno), "AR_WriteSockB", 600);
                return -1;
            }
        }
    }
    return n;
}

int AR_WriteSockNB(AR_SOCKET socket, const char* data, int n) {
    if (!BlockArgumentsValid(data, n, "write", "AR_WriteSockNB"))
        return -1;
    if (n == 0)
        return 0;
    WriterPool& pool = SocketPool();
    // Asked before sending, as earlier data may still be queued for this socket and new bytes must
    // not overtake it. A positive answer means that the whole block joined the queue, so 0 bytes
    // count as sent now.
    int queued = AppendIfQueued(pool, socket, data, static_cast<size_t>(n), {400, 410});
    if (queued != 0)
        return queued > 0 ? 0 : -1;
    ssize_t sent = SendStep(socket, data, static_cast<size_t>(n));
    if (sent < 0)
        return SendFailure("AR_WriteSockNB", errno, 500, 510);
    if (sent == n)
        return n;
    // Of 1000 bytes with 600 sent, the node gets the last 400 and the result is 600. A socket that
    // would block sends 0, and the node gets the whole block.
    WriterNode* node = MakeNode(pool, data + sent, static_cast<size_t>(n - sent), {700, 710});
    if (node == nullptr)
        return -1;
    // A failure here or just above returns -1 although the first part may already have gone out.
    if (StartWriter(pool, socket, socket, node, 800, 805, 1000) != 0)
        return -1;
    return static_cast<int>(sent);
}

void wsock_thread(void* entry) {
    // The untyped argument must be a WriterEntry, since the cast checks nothing.
    RunWriter(static_cast<WriterEntry*>(entry));
}

} // extern "C"
