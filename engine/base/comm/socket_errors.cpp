/*
 * Maps an errno value to its transport error with a single switch that keeps no state. Codes
 * without a named constant in the header are written as plain numbers.
 */
#include "socket_errors.h"

#include <cerrno>

namespace lumc {

uint16_t SocketErrorOf(int e) {
    switch (e) {
        case EWOULDBLOCK: return kErrWouldBlock;
        case EINPROGRESS: return kErrInProgress;
        case EALREADY: return kErrAlready;
        case EISCONN: return kErrIsConnected;
        // Writing to a connection the peer has closed can give EPIPE instead of ECONNRESET;
        // callers see one code for both.
        case ECONNRESET:
        case EPIPE: return kErrReset;
        case ETIMEDOUT: return kErrTimedOut;
        case ECONNREFUSED: return kErrRefused;
        case ENETUNREACH: return kErrNetUnreachable;
        case EHOSTUNREACH: return kErrHostUnreachable;
        case ECONNABORTED: return kErrAborted;
        case EADDRINUSE: return kErrAddressInUse;
        case EINTR: return 10004;
        case EBADF: return 10009;
        case EACCES: return 10013;
        case EFAULT: return 10014;
        case EINVAL: return 10022;
        case EMFILE: return 10024;
        case ENOTSOCK: return 10038;
        case EMSGSIZE: return 10040;
        case EAFNOSUPPORT: return 10047;
        case EADDRNOTAVAIL: return 10049;
        case ENETDOWN: return 10050;
        case ENOBUFS: return 10055;
        case ENOTCONN: return 10057;
        // Values from 1 to 999 are added to 10000; zero, negative and larger ones all give 10999,
        // so the result fits 16 bits.
        default: return 10000 + static_cast<uint16_t>(e > 0 && e < 1000 ? e : 999);
    }
}

}  // namespace lumc
