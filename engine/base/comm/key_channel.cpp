/*
 * Works the two sockets of a path: the key channel, which carries keys out and screens in, and the
 * data channel, which carries plain bytes. A key channel goes through CVKeyOpen, CVKeyConnect and
 * CVKeyInform before keys and screens pass. CVKeyConnect stores the port it found in the client
 * context, and the later calls compare it with the Telnet port to choose between Telnet and plain
 * form. Failures return kCvFailed with a code in *error. Received buffers belong to the caller,
 * who gives them back through CVKeyFree or CVDataFree.
 */
#include "key_channel.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <optional>

#include "client_context.h"
#include "debug_trace.h"
#include "service_port.h"
#include "socket_errors.h"
#include "utilities.h"

namespace lumc {
namespace {

inline constexpr int32_t kFailureTraceLevel = 1;
inline constexpr int32_t kDumpLevel = 9;
inline constexpr const char* kDefaultService = "qd";
inline constexpr const char* kTunnelService = "drexct";
inline constexpr char kTelnetStart[] = "\xFF\xFD\x01\xFF\xFB\x18";  // IAC DO ECHO, IAC WILL TERMINAL-TYPE
// None of these sequences holds a NUL, so BuildKeyBytes can turn them into strings without giving
// a length.
inline constexpr char kInterruptPlain[] = "\xFF\x01\xF0\x03\xF1";
inline constexpr char kAttentionPlain[] = "\xFF\x01\xF0\x02\xF1";
inline constexpr char kInterruptTelnet[] = "\xFF\xF3";
inline constexpr char kAttentionTelnet[] = "\x03";

// Returns the failure status, so that callers can store the code and leave in one statement; error
// may be null.
uint16_t Fail(uint16_t* error, uint16_t code) {
    if (error != nullptr) {
        *error = code;
    }
    return kCvFailed;
}

// errno has to be untouched since the failed call, so nothing may come between that call and this
// one.
uint16_t FailErrno(uint16_t* error) { return Fail(error, SocketErrorOf(errno)); }

bool SetBlocking(int socket, bool blocking) {
    const int flags = fcntl(socket, F_GETFL);
    if (flags < 0) {
        return false;
    }
    // Only O_NONBLOCK changes; the other status flags are written back as read.
    return fcntl(socket, F_SETFL, blocking ? (flags & ~O_NONBLOCK) : (flags | O_NONBLOCK)) == 0;
}

// Waits for `events`; 1 ready, 0 time-out, -1 failure (errno set). timeoutMs < 0: no limit.
int WaitFor(int socket, short events, int timeoutMs) {
    pollfd p{socket, events, 0};
    for (;;) {
        const int rc = poll(&p, 1, timeoutMs);
        // A signal is no result: the wait starts again with the full time-out.
        if (rc < 0 && errno == EINTR) {
            continue;
        }
        // An error or hang-up on the socket also counts as ready; the send or recv that follows
        // then reports it.
        return rc > 0 ? 1 : rc;
    }
}

// Sends all of `bytes` in one call: 0, or the error code (999 when nothing was taken).
uint16_t SendOnce(int socket, std::string_view bytes) {
    // MSG_NOSIGNAL turns a write to a closed connection into an error code; without it SIGPIPE
    // could end the process.
    const ssize_t sent = ::send(socket, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent < 0) {
        return SocketErrorOf(errno);
    }
    return sent == 0 && !bytes.empty() ? kErrZeroSent : 0;
}

// The host's IPv4 address: a name, else a dotted address.
bool ResolveHost(const char* host, in_addr* address) {
    if (host == nullptr) {
        return false;
    }
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* result = nullptr;
    // The hints ask for IPv4 only, which makes the cast to sockaddr_in valid. The first address is
    // taken and copied before the list is freed.
    if (getaddrinfo(host, nullptr, &hints, &result) == 0 && result != nullptr) {
        *address = reinterpret_cast<const sockaddr_in*>(result->ai_addr)->sin_addr;
        freeaddrinfo(result);
        return true;
    }
    return inet_aton(host, address) != 0;
}

// Connects in blocking mode and leaves the socket blocking, also after a failure; 0 or errno.
int ConnectBlocking(int socket, const sockaddr_in& address) {
    SetBlocking(socket, true);
    int rc = ::connect(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    // Saved before SetBlocking, whose fcntl calls may change errno.
    const int e = rc == 0 ? 0 : errno;
    SetBlocking(socket, true);
    return e;
}

uint16_t KeyPortOf(PUMCVT* cv) {
    const LumcClientContext* c = ContextOf(cv);
    // Without a context the port is 0, so the callers use the plain form.
    return c == nullptr ? 0 : c->keyServicePort;
}

// 0 stands for "not given": variable unset, no leading number, or out of range. "5000" gives 5000,
// "70000" gives 0.
int PortVariable() {
    const char* value = EnvironmentValue("LUMC_SERVICE_PORT_NUM");
    if (value == nullptr) {
        return 0;
    }
    const long n = std::strtol(value, nullptr, 10);
    return (n < 0 || n > 65535) ? 0 : static_cast<int>(n);
}

int NewSocket(uint16_t* error) {
    // SOCK_CLOEXEC keeps the socket out of programs the client starts, which could otherwise hold
    // the connection open.
    const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (s < 0) {
        FailErrno(error);
    }
    return s;
}

}  // namespace

// Chooses the port from the service lookup and LUMC_SERVICE_PORT_NUM. With a service found at 7000
// and the variable at 5000, the result is 7000 if QD_SERVICE_NAME is set, as an explicit name
// wins, and 5000 if it is not.
bool DetermineKeyPort(bool tunnelForm, uint16_t* port, uint16_t* error) {
    const char* named = EnvironmentValue("QD_SERVICE_NAME");
    const std::string service = named != nullptr ? std::string(named).substr(0, kServiceNameMax) : kDefaultService;
    // The same lookup as everywhere in the tree: the services database, then the stand-in file.
    std::optional<uint16_t> servicePort = qv::platform::ServicePort(service.c_str());
    // The tunnel form has a second service name to try before the service counts as not found.
    if (!servicePort && tunnelForm) {
        servicePort = qv::platform::ServicePort(kTunnelService);
    }
    const bool found = servicePort.has_value();
    const int variable = PortVariable();
    // With no service the variable decides, even if a name was set; after that only the tunnel
    // form has a default port.
    if (!found) {
        if (variable != 0) {
            *port = static_cast<uint16_t>(variable);
            return true;
        }
        if (tunnelForm) {
            *port = kTelnetPort;
            return true;
        }
        DebugLine(kFailureTraceLevel, "(CVKeyConnect)getservbyname_r(%s) error. ws_errno=%ld errno=%ld\n",
                  service.c_str(), kErrNoServicePort, errno);
        *error = kErrNoServicePort;
        return false;
    }
    *port = (named == nullptr && variable != 0) ? static_cast<uint16_t>(variable) : *servicePort;
    return true;
}

// Interrupt and attention are fixed sequences and ignore data. The text limit applies before the
// doubling below, so the result can be longer than kKeyTextMax.
bool BuildKeyBytes(uint16_t keyCode, const CvKeyData* data, bool telnet, std::string* bytes) {
    bytes->clear();
    if (keyCode == kKeyInterrupt) {
        *bytes = telnet ? std::string(kInterruptTelnet) : std::string(kInterruptPlain);
        return true;
    }
    if (keyCode == kKeyAttention) {
        *bytes = telnet ? std::string(kAttentionTelnet) : std::string(kAttentionPlain);
        return true;
    }
    const size_t length = data == nullptr ? 0 : data->length;
    if (length > kKeyTextMax) {
        return false;
    }
    for (size_t i = 0; i < length; ++i) {
        bytes->push_back(data->text[i]);
        // 0xFF introduces a command in Telnet, so as data it is sent twice; this is done in the
        // plain form too. The text "a", 0xFF with Enter becomes four bytes: "a", 0xFF, 0xFF and
        // the line feed.
        if (static_cast<unsigned char>(data->text[i]) == 0xFF) {
            bytes->push_back(data->text[i]);
        }
    }
    // Other key codes send the text with nothing added.
    if (keyCode == kKeyEnter) {
        bytes->push_back('\n');
    }
    return true;
}

uint16_t CVKeyOpen(PUMCVT* /*cv*/, int* socket, uint16_t* error) {
    // The socket open type of the original has no counterpart here.
    const int s = NewSocket(error);
    // *socket keeps its old value on failure.
    if (s < 0) {
        return kCvFailed;
    }
    *socket = s;
    return kCvOk;
}

uint16_t CVKeyConnect(PUMCVT* cv, int socket, uint16_t* error, sockaddr_in* address, const char* host) {
    in_addr ip{};
    if (!ResolveHost(host, &ip)) {
        return Fail(error, kErrUnknownHost);
    }
    uint16_t port = 0;
    if (!DetermineKeyPort(false, &port, error)) {
        return kCvFailed;
    }
    // Stored before the connect, because CVKeyInform, CVKeySend and CVKeyRecv take the Telnet
    // decision from it.
    if (LumcClientContext* c = ContextOf(cv); c != nullptr) {
        c->keyServicePort = port;
    }
    sockaddr_in target{};
    target.sin_family = AF_INET;
    target.sin_addr = ip;
    target.sin_port = htons(port);
    // The caller passes this address on to CVKeyInform.
    if (address != nullptr) {
        *address = target;
    }
    const int e = ConnectBlocking(socket, target);
    // A connect still under way is no failure here, as CVKeyInform calls connect again on the same
    // socket.
    if (e != 0 && e != EINPROGRESS && e != EALREADY) {
        DebugLine(kFailureTraceLevel, "(CVKeyConnect)connect error.errno=%ld\n", e);
        return Fail(error, SocketErrorOf(e));
    }
    return kCvOk;
}

uint16_t CVKeyInform(PUMCVT* cv, int socket, uint16_t* error, const sockaddr_in* address) {
    if (address == nullptr) {
        return Fail(error, 10014);
    }
    const int e = ConnectBlocking(socket, *address);
    // EISCONN is the usual answer when CVKeyConnect has already finished the connection.
    if (e != 0 && e != EISCONN) {
        return Fail(error, SocketErrorOf(e));
    }
    if (KeyPortOf(cv) == kTelnetPort) {
        const std::string_view start(kTelnetStart, sizeof kTelnetStart - 1);
        const ssize_t sent = ::send(socket, start.data(), start.size(), MSG_NOSIGNAL);
        if (sent < 0) {
            return FailErrno(error);
        }
        // A short send would leave a Telnet command cut off in the middle, so it counts as a
        // failure.
        if (static_cast<size_t>(sent) != start.size()) {
            return Fail(error, kErrZeroSent);
        }
    }
    return kCvOk;
}

uint16_t CVKeySend(PUMCVT* cv, int socket, uint16_t* error, CvKeyWait* wait, uint16_t keyCode, const CvKeyData* data,
                   bool sensitive) {
    std::string bytes;
    if (!BuildKeyBytes(keyCode, data, KeyPortOf(cv) == kTelnetPort, &bytes)) {
        return Fail(error, kErrNoMemory);
    }
    // In blocking mode the call waits for room to send: 5 seconds become 5000 ms, and 0 means no
    // limit.
    if (wait != nullptr && wait->mode == kWaitBlocking) {
        SetBlocking(socket, true);
        const int rc = WaitFor(socket, POLLOUT, wait->seconds == 0 ? -1 : wait->seconds * 1000);
        if (rc == 0) {
            return Fail(error, kErrTimedOut);
        }
        if (rc < 0) {
            return FailErrno(error);
        }
    } else {
        // Without waiting, a full send buffer fails at once. The socket stays non-blocking
        // afterwards, which is why the receive sets its own mode.
        SetBlocking(socket, false);
    }
    // Sensitive keys leave only a fixed text in the trace, so not even their length shows.
    if (sensitive) {
        DebugLine(kDumpLevel, "(CVKeySend)key: xxxx\n");
    } else {
        PUMCJDMP(kDumpLevel, "(CVKeySend)key", bytes.data(), static_cast<int32_t>(bytes.size()));
    }
    if (const uint16_t rc = SendOnce(socket, bytes); rc != 0) {
        return Fail(error, rc);
    }
    return kCvOk;
}

uint16_t CVKeyRecv(PUMCVT* cv, int socket, uint16_t* error, CvKeyWait* wait, CvKeyBuf** screen) {
    // The wait is an output here, filled in for the caller; this receive itself waits
    // kKeyRecvWaitMs.
    if (wait != nullptr) {
        *wait = {kWaitBlocking, 1000};
    }
    // nothrow turns lack of memory into an error code, and the unique_ptr frees the buffer on each
    // failure below.
    std::unique_ptr<CvKeyBuf> buffer(new (std::nothrow) CvKeyBuf);
    if (!buffer || screen == nullptr) {
        return Fail(error, kErrNoMemory);
    }
    buffer->text = buffer->area;
    SetBlocking(socket, true);
    const int ready = WaitFor(socket, POLLIN, kKeyRecvWaitMs);
    // The normal result when no screen is waiting; it is what ends the loop of an idle pass.
    if (ready == 0) {
        return Fail(error, kErrWouldBlock);
    }
    if (ready < 0) {
        return FailErrno(error);
    }
    const ssize_t got = ::recv(socket, buffer->area, kScreenMax, 0);
    // Zero bytes mean that the peer has closed its side, which is reported as a reset.
    if (got == 0) {
        return Fail(error, kErrReset);
    }
    if (got < 0) {
        return FailErrno(error);
    }
    size_t count = static_cast<size_t>(got);
    if (KeyPortOf(cv) == kTelnetPort) {
        // The filter works in place and lowers count, possibly to 0, so callers must accept an
        // empty screen. Its replies go out on the same socket through the lambda.
        const uint16_t rc = TelnetFilter(buffer->area, &count, [socket](std::string_view reply) -> uint16_t {
            const ssize_t sent = ::send(socket, reply.data(), reply.size(), MSG_NOSIGNAL);
            return sent < 0 ? SocketErrorOf(errno) : 0;
        });
        if (rc != 0) {
            return Fail(error, rc);
        }
    }
    buffer->count = static_cast<uint16_t>(count);
    PUMCJDMP(kDumpLevel, "(CV1KRE01)screen", buffer->area, static_cast<int32_t>(count));
    *screen = buffer.release();
    return kCvOk;
}

// Counterpart of CVKeyRecv, which hands over ownership of the buffer on success.
uint16_t CVKeyFree(PUMCVT* /*cv*/, CvKeyBuf* screen) {
    delete screen;
    return 0;
}

uint16_t CVKeyClose(PUMCVT* /*cv*/, int socket, uint16_t* error) {
    // A path without a key channel can be closed again without an error.
    if (socket < 0) {
        return kCvOk;
    }
    if (::close(socket) != 0) {
        return FailErrno(error);
    }
    return kCvOk;
}

uint16_t CVKeyIsPlain(PUMCVT* cv) { return KeyPortOf(cv) == kTelnetPort ? 0 : 1; }

// *portInSocketOut brings the port in and takes the socket out, so the port is copied before it is
// overwritten. The socket is handed over before the connect: if that fails, the caller still has
// to close it.
uint16_t CVDataOpen(PUMCVT* /*cv*/, int* portInSocketOut, uint16_t* error, const char* host) {
    if (portInSocketOut == nullptr || *portInSocketOut < 0 || *portInSocketOut > 65535) {
        return Fail(error, 10022);
    }
    const auto port = static_cast<uint16_t>(*portInSocketOut);
    in_addr ip{};
    if (!ResolveHost(host, &ip)) {
        return Fail(error, kErrUnknownHost);
    }
    const int s = NewSocket(error);
    if (s < 0) {
        return kCvFailed;
    }
    *portInSocketOut = s;
    sockaddr_in target{};
    target.sin_family = AF_INET;
    target.sin_addr = ip;
    target.sin_port = htons(port);
    if (const int e = ConnectBlocking(s, target); e != 0) {
        return Fail(error, SocketErrorOf(e));
    }
    return kCvOk;
}

uint16_t CVDataRead(PUMCVT* cv, int socket, uint16_t* error, CvDataBuf* out) {
    return CVDataReadWithin(cv, socket, error, out, kDataReadWaitMs);
}

// *out is written only on success. waitMs must not be negative, since WaitFor takes that as no
// limit; values above kDataReadWaitMs are cut to it.
uint16_t CVDataReadWithin(PUMCVT* /*cv*/, int socket, uint16_t* error, CvDataBuf* out, int waitMs) {
    if (out == nullptr) {
        return Fail(error, 10014);
    }
    std::unique_ptr<char[]> bytes(new (std::nothrow) char[kDataReadMax]);
    if (!bytes) {
        return Fail(error, kErrNoMemory);
    }
    SetBlocking(socket, true);
    const int ready = WaitFor(socket, POLLIN, waitMs < kDataReadWaitMs ? waitMs : kDataReadWaitMs);
    if (ready == 0) {
        return Fail(error, kErrWouldBlock);
    }
    if (ready < 0) {
        return FailErrno(error);
    }
    const ssize_t got = ::recv(socket, bytes.get(), kDataReadMax, 0);
    if (got == 0) {
        return Fail(error, kErrReset);
    }
    if (got < 0) {
        return FailErrno(error);
    }
    out->count = static_cast<uint32_t>(got);
    // The caller now owns the array and releases it through CVDataFree.
    out->bytes = bytes.release();
    return kCvOk;
}

uint16_t CVDataWrite(PUMCVT* /*cv*/, int socket, uint16_t* error, const CvDataBuf* in) {
    // A null pointer is accepted with a count of 0; SendOnce then treats the zero bytes sent as
    // success.
    if (in == nullptr || (in->bytes == nullptr && in->count > 0)) {
        return Fail(error, 10014);
    }
    SetBlocking(socket, true);
    if (const uint16_t rc = SendOnce(socket, std::string_view(in->bytes, in->count)); rc != 0) {
        return Fail(error, rc);
    }
    return kCvOk;
}

uint16_t CVDataFree(PUMCVT* /*cv*/, CvDataBuf* buffer) {
    if (buffer != nullptr) {
        // The bytes must come from new char[], as in CVDataReadWithin. The buffer is emptied
        // afterwards, so a second call deletes a null pointer, which does nothing.
        delete[] buffer->bytes;
        *buffer = {};
    }
    return 0;
}

}  // namespace lumc
