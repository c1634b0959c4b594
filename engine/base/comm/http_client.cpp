/*
 * Sends one HTTP POST over an IPv4 TCP connection, directly or through a proxy, and collects the
 * answer. SplitHttpUrl turns a URL into the host, port and path that PostHttp needs; PostHttp then
 * connects, sends head and body, reads up to the blank line, and reads the rest by chunks, by
 * length or to the end of the stream. The socket is non-blocking and waiting is done with poll,
 * which is how the time-outs take effect. Results are 0 or a WinINet error; the HTTP status is
 * handed back separately and is not judged here.
 */
#include "http_client.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <strings.h>

namespace lumc {
namespace {

inline constexpr size_t kHeaderMax = 64 * 1024;

// Owns the descriptor and closes it on every return path. Copying is disabled because two owners
// would close it twice; a negative descriptor is ignored.
class Socket {
public:
    explicit Socket(int fd) : fd_(fd) {}
    ~Socket() {
        if (fd_ >= 0) ::close(fd_);
    }
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    int fd() const { return fd_; }

private:
    int fd_;
};

uint32_t InetErrorOf(int e) {
    switch (e) {
        case ETIMEDOUT: return kInetTimeout;
        case ECONNRESET:
        case EPIPE: return kInetReset;
        case ECONNABORTED: return kInetAborted;
        case ECONNREFUSED:
        case ENETUNREACH:
        case EHOSTUNREACH: return kInetCannotConnect;
        default: return kInetOther;
    }
}

// Waits for `events` within the time-out; 0, or a WinINet error.
uint32_t Wait(int fd, short events, int timeoutMs) {
    pollfd p{fd, events, 0};
    for (;;) {
        // A time-out of 0 or less means no limit. It is passed as -1, because poll would return at
        // once for 0.
        const int rc = poll(&p, 1, timeoutMs > 0 ? timeoutMs : -1);
        // This includes POLLERR and POLLHUP; the socket call that follows reports the actual
        // error.
        if (rc > 0) return 0;
        if (rc == 0) return kInetTimeout;
        if (errno != EINTR) return InetErrorOf(errno);
    }
}

// Stores the descriptor in *out as soon as the socket exists, even if connecting then fails, so
// the caller has to close it in either case.
uint32_t Connect(const std::string& host, uint16_t port, int timeoutMs, int* out) {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* result = nullptr;
    if (getaddrinfo(host.c_str(), nullptr, &hints, &result) != 0 || result == nullptr) {
        return kInetNameNotResolved;
    }
    // Copied out before freeaddrinfo releases the list. The port is filled in separately, as no
    // service was given to the lookup.
    sockaddr_in address = *reinterpret_cast<const sockaddr_in*>(result->ai_addr);
    freeaddrinfo(result);
    address.sin_port = htons(port);
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        return kInetOther;
    }
    *out = fd;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
        return 0;
    }
    if (errno != EINPROGRESS) {
        return kInetCannotConnect;
    }
    if (const uint32_t rc = Wait(fd, POLLOUT, timeoutMs); rc != 0) {
        return rc;
    }
    // A socket becomes writable when the connection attempt ends, whether it succeeded or not;
    // SO_ERROR tells which.
    int soError = 0;
    socklen_t length = sizeof soError;
    getsockopt(fd, SOL_SOCKET, SO_ERROR, &soError, &length);
    return soError == 0 ? 0 : kInetCannotConnect;
}

uint32_t SendAll(int fd, std::string_view bytes, int timeoutMs) {
    while (!bytes.empty()) {
        if (const uint32_t rc = Wait(fd, POLLOUT, timeoutMs); rc != 0) return rc;
        // send may accept only part of the bytes, so the loop goes on with the remainder.
        // MSG_NOSIGNAL turns a closed peer into EPIPE instead of a SIGPIPE that would end the
        // process.
        const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EAGAIN || errno == EINTR) continue;
            return InetErrorOf(errno);
        }
        bytes.remove_prefix(static_cast<size_t>(n));
    }
    return 0;
}

// Reads more bytes into `in`; 0, a WinINet error, or kInetAborted at the end of the stream (*eof).
uint32_t ReadMore(int fd, std::string* in, int timeoutMs, bool* eof) {
    // Returns after one successful recv of at most 16 KiB, so callers loop until they have enough.
    // The end of the stream returns 0 with *eof set and nothing appended, which is why callers
    // test eof before they call again.
    if (const uint32_t rc = Wait(fd, POLLIN, timeoutMs); rc != 0) return rc;
    char buffer[16 * 1024];
    for (;;) {
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n > 0) {
            in->append(buffer, static_cast<size_t>(n));
            return 0;
        }
        if (n == 0) {
            *eof = true;
            return 0;
        }
        if (errno == EINTR) continue;
        // Readiness from poll is only a hint; the socket may still have nothing to read, so wait
        // again.
        if (errno == EAGAIN) {
            if (const uint32_t rc = Wait(fd, POLLIN, timeoutMs); rc != 0) return rc;
            continue;
        }
        return InetErrorOf(errno);
    }
}

std::string Lower(std::string s) {
    // The cast to unsigned char is needed because tolower is undefined for negative values other
    // than EOF.
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

}  // namespace

bool SplitHttpUrl(const std::string& url, HttpUrl* out) {
    if (url.size() > kUrlCanonicalMax || strncasecmp(url.c_str(), "http://", 7) != 0) {
        return false;
    }
    const std::string rest = url.substr(7);
    const size_t slash = rest.find_first_of("/?");
    std::string authority = rest.substr(0, slash);
    std::string path = slash == std::string::npos ? "/" : rest.substr(slash);
    if (path[0] == '?') path.insert(0, 1, '/');
    if (authority.find('@') != std::string::npos) {
        authority = authority.substr(authority.rfind('@') + 1);
    }
    const size_t colon = authority.find(':');
    HttpUrl result;
    result.host = authority.substr(0, colon);
    if (colon != std::string::npos) {
        const std::string port = authority.substr(colon + 1);
        char* end = nullptr;
        const long n = std::strtol(port.c_str(), &end, 10);
        // A non-null *end catches trailing characters, as in "80a"; the range test also catches
        // values that strtol clamped.
        if (port.empty() || *end != '\0' || n < 1 || n > 65535) return false;
        result.port = static_cast<uint16_t>(n);
    }
    // PostHttp pastes host and path into the request unescaped, so a space or line break here
    // would change the request line or the headers.
    if (result.host.empty() || result.host.size() > kUrlHostMax || path.size() > kUrlPathMax ||
        path.find_first_of(" \r\n") != std::string::npos || result.host.find_first_of(" \r\n/") != std::string::npos) {
        return false;
    }
    result.path = path;
    *out = std::move(result);
    return true;
}

// *status is set once the status line has been accepted, so it may hold a value even when reading
// the body fails; *response is set only on success.
uint32_t PostHttp(const HttpPost& post, int* status, std::string* response) {
    // Each wait gets its phase's time-out, but never more than the exchange has left.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(post.exchangeMs > 0 ? post.exchangeMs : 0);
    const auto wait = [&]() -> int {
        if (post.exchangeMs <= 0) return post.timeoutMs;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count();
        // At least 1, because Wait would take 0 as no limit. With timeoutMs 5000 and 1200 ms left,
        // the result is 1200.
        const int bounded = left <= 0 ? 1 : static_cast<int>(left);
        return post.timeoutMs > 0 && post.timeoutMs < bounded ? post.timeoutMs : bounded;
    };
    // Bytes that trickle in keep every single wait short: the exchange's end is looked at each time.
    const auto expired = [&] { return post.exchangeMs > 0 && std::chrono::steady_clock::now() >= end; };
    const bool proxied = !post.proxyHost.empty();
    int fd = -1;
    const uint32_t connected =
        proxied ? Connect(post.proxyHost, post.proxyPort, wait(), &fd) : Connect(post.url.host, post.url.port, wait(), &fd);
    // Takes ownership before the result is checked, so a failed connection is closed too.
    Socket socket(fd);
    if (connected != 0) {
        return connected;
    }
    std::string hostHeader = post.url.host;
    if (post.url.port != 80) {
        hostHeader.append(":").append(std::to_string(post.url.port));
    }
    std::string target;
    if (proxied) {
        target.append("http://").append(hostHeader);
    }
    target.append(post.url.path);
    std::string request;
    request.append("POST ").append(target).append(" HTTP/1.1\r\nHost: ").append(hostHeader);
    request.append("\r\nUser-Agent: ").append(kUserAgent).append("\r\nContent-Length: ");
    request.append(std::to_string(post.body.size()));
    // Asking the server to close the connection lets an answer without a length end with the
    // stream.
    request.append("\r\nCache-Control: no-cache\r\nPragma: no-cache\r\nConnection: close\r\n\r\n");
    if (const uint32_t rc = SendAll(socket.fd(), request, wait()); rc != 0) return rc;
    if (const uint32_t rc = SendAll(socket.fd(), post.body, wait()); rc != 0) return rc;

    std::string in;
    bool eof = false;
    size_t headerEnd = std::string::npos;
    while ((headerEnd = in.find("\r\n\r\n")) == std::string::npos) {
        // Checked after the search, so a head that arrives together with the end of the stream is
        // still accepted.
        if (eof || in.size() > kHeaderMax) return kInetInvalidResponse;
        if (expired()) return kInetTimeout;
        if (const uint32_t rc = ReadMore(socket.fd(), &in, wait(), &eof); rc != 0) return rc;
    }
    const std::string head = in.substr(0, headerEnd);
    // Reads do not stop at the blank line, so the first body bytes may already be here.
    std::string body = in.substr(headerEnd + 4);
    // "HTTP/1.1 200" has 12 characters and its status code begins at index 9.
    if (head.rfind("HTTP/1.", 0) != 0 || head.size() < 12) return kInetInvalidResponse;
    *status = std::atoi(head.c_str() + 9);
    long long contentLength = -1;
    bool chunked = false;
    // Starting at the first line break skips the status line. Each pass takes the line between two
    // breaks, and the last one runs to the end of head.
    size_t lineStart = head.find("\r\n");
    while (lineStart != std::string::npos) {
        const size_t next = head.find("\r\n", lineStart + 2);
        const std::string line = head.substr(lineStart + 2, next == std::string::npos ? std::string::npos : next - lineStart - 2);
        const size_t colon = line.find(':');
        if (colon != std::string::npos) {
            const std::string name = Lower(line.substr(0, colon));
            std::string value = line.substr(colon + 1);
            // For a blank value the search gives npos, and erase then clears the whole string.
            value.erase(0, value.find_first_not_of(" \t"));
            if (name == "content-length") contentLength = std::atoll(value.c_str());
            if (name == "transfer-encoding" && Lower(value).find("chunked") != std::string::npos) chunked = true;
        }
        lineStart = next;
    }
    const size_t limit = post.responseLimit;
    // Chunked coding wins over a Content-Length, as HTTP/1.1 requires.
    if (chunked) {
        std::string decoded;
        size_t at = 0;
        for (;;) {
            size_t lineEnd;
            while ((lineEnd = body.find("\r\n", at)) == std::string::npos) {
                if (eof || body.size() - at > kHeaderMax) return kInetInvalidResponse;
                if (expired()) return kInetTimeout;
                if (const uint32_t rc = ReadMore(socket.fd(), &body, wait(), &eof); rc != 0) return rc;
            }
            char* sizeEnd = nullptr;
            errno = 0;
            // The size is hexadecimal, and parsing stops at the first other character, so a chunk
            // extension after it is ignored.
            const unsigned long long size = std::strtoull(body.c_str() + at, &sizeEnd, 16);
            if (sizeEnd == body.c_str() + at || errno == ERANGE) return kInetInvalidResponse;
            // The zero-size chunk ends the body; trailer lines behind it are not read.
            if (size == 0) break;
            // A chunk must fit what the answer may still hold, so the positions below cannot wrap.
            if (size > limit - decoded.size()) return kInetInvalidResponse;
            // Waits for the size line's break, the data and the data's own break. For "4", a
            // break, "abcd" and a break, lineEnd is 1, the data begins at 3 and the next size line
            // at 9.
            while (body.size() < lineEnd + 2 + size + 2) {
                if (eof) return kInetInvalidResponse;
                if (expired()) return kInetTimeout;
                if (const uint32_t rc = ReadMore(socket.fd(), &body, wait(), &eof); rc != 0) return rc;
            }
            decoded.append(body, lineEnd + 2, size);
            at = lineEnd + 2 + size + 2;
        }
        body = decoded;
    } else if (contentLength >= 0) {
        // Never waits for more than the caller accepts, however large the announced length is.
        const size_t want = static_cast<size_t>(contentLength) < limit ? static_cast<size_t>(contentLength) : limit;
        while (body.size() < want && !eof) {
            if (expired()) return kInetTimeout;
            if (const uint32_t rc = ReadMore(socket.fd(), &body, wait(), &eof); rc != 0) return rc;
        }
    } else {
        // Reads until the stream ends or the limit is passed.
        while (!eof && body.size() <= limit) {
            if (expired()) return kInetTimeout;
            if (const uint32_t rc = ReadMore(socket.fd(), &body, wait(), &eof); rc != 0) return rc;
        }
    }
    // Bodies that are not chunked are cut to the limit, whereas a chunked one that exceeds it has
    // already failed above.
    if (body.size() > limit) body.resize(limit);
    *response = std::move(body);
    return 0;
}

}  // namespace lumc
