// Shared-server stand-in library: both ends of the start of a retrieval server.
#include "qvshrsv.h"

#include <errno.h>
#include <fcntl.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

namespace {

// The whole buffer, or false with errno set (EPIPE when the peer closed first).
bool ReadAll(int fd, unsigned char* p, size_t n) {
    while (n > 0) {
        ssize_t got = recv(fd, p, n, 0);
        if (got == 0) {
            errno = EPIPE;
            return false;
        }
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        p += got;
        n -= static_cast<size_t>(got);
    }
    return true;
}

bool WriteAll(int fd, const char* p, size_t n) {
    while (n > 0) {
        // MSG_NOSIGNAL makes a closed peer show up as EPIPE in errno instead of a SIGPIPE that
        // could end the process. A short send only moves p on, and the loop sends the rest.
        ssize_t put = send(fd, p, n, MSG_NOSIGNAL);
        if (put < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        p += put;
        n -= static_cast<size_t>(put);
    }
    return true;
}

int Fail(int error) {
    errno = error;
    return -1;
}

} // namespace

extern "C" int Qv_ShrInitAppInet(int /*argc*/, char** /*argv*/, int* sock, int /*flag*/) {
    if (sock == nullptr)
        return Fail(EINVAL);
    const char* text = getenv(QVSHRSV_FD_VARIABLE);
    if (text == nullptr || text[0] == '\0')
        return Fail(EINVAL);
    char* end = nullptr;
    errno = 0;
    long fd = strtol(text, &end, 10);
    // The text is not empty here, so *end catches both "3x" and a text without digits, where
    // strtol leaves end at the start.
    if (errno != 0 || *end != '\0' || fd < 0 || fd > 65535)
        return Fail(EINVAL);
    int type = 0;
    socklen_t length = sizeof type;
    if (getsockopt(static_cast<int>(fd), SOL_SOCKET, SO_TYPE, &type, &length) != 0)
        return -1;
    if (type != SOCK_STREAM)
        return Fail(ESOCKTNOSUPPORT);
    struct sockaddr_storage peer {};
    socklen_t peer_length = sizeof peer;
    // A listening or unconnected stream socket passes the type check but fails here with ENOTCONN.
    if (getpeername(static_cast<int>(fd), reinterpret_cast<struct sockaddr*>(&peer), &peer_length) != 0)
        return -1;
    int flags = fcntl(static_cast<int>(fd), F_GETFD);
    if (flags < 0 || fcntl(static_cast<int>(fd), F_SETFD, flags | FD_CLOEXEC) != 0)
        return -1;
    // Reached only after every check has passed, so a failed call leaves both the variable and
    // *sock as they were.
    unsetenv(QVSHRSV_FD_VARIABLE);
    *sock = static_cast<int>(fd);
    return 0;
}

extern "C" int Qv_ShrStartServInet(int sock, const char* program, int /*flag*/) {
    if (program == nullptr || program[0] == '\0')
        return -EINVAL;
    std::string line = std::string(QVSHRSV_START_PREFIX) + program + "\n";
    // The limit counts the 16-byte prefix and the LF, which leaves 239 bytes for the program name.
    if (line.size() > QVSHRSV_START_LINE_MAX)
        return -ENAMETOOLONG;
    if (!WriteAll(sock, line.data(), line.size()))
        return errno > 0 ? -errno : -EIO;
    unsigned char answer[4];
    if (!ReadAll(sock, answer, sizeof answer))
        return errno > 0 ? -errno : -EIO;
    // The bytes are widened before shifting, so a high first byte never reaches the sign bit of an
    // int. FF FF FF FF gives 0xFFFFFFFF, returned as -1, the listener's -EPERM for a program it
    // does not allow.
    uint32_t value = (uint32_t{answer[0]} << 24) | (uint32_t{answer[1]} << 16) | (uint32_t{answer[2]} << 8) | answer[3];
    return static_cast<int32_t>(value);
}
