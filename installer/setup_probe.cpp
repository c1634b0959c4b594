/*
 * Tells whether the tools are in use by trying to take what a running user of them would hold: the
 * console's socket name, or a write lock over the bytes of the retrieval file. Success means that
 * nobody holds it, and it is given back before the return, so an answer of 0 describes that moment
 * and reserves nothing.
 */
#include "setup_probe.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstddef>
#include <cstring>

namespace qv::setup {
namespace {

// A descriptor closed on every way out.
struct Fd {
    int fd;
    explicit Fd(int value) : fd(value) {}
    ~Fd() {
        if (fd >= 0)
            close(fd);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
};

int FolderMissing(const std::string& path) {
    // The slash stays, so "a/b/x.loc" gives "a/b/". Without a slash, npos + 1 wraps to 0 and the
    // empty folder counts as not missing.
    std::string folder = path.substr(0, path.rfind('/') + 1);
    struct stat st {};
    return !folder.empty() && stat(folder.c_str(), &st) != 0 && (errno == ENOENT || errno == ENOTDIR);
}

} // namespace

int ConsoleRunning() {
    Fd sock(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (sock.fd < 0)
        return -1;
    struct sockaddr_un address {};
    address.sun_family = AF_UNIX;
    size_t length = std::strlen(kConsoleMutexName);
    std::memcpy(address.sun_path + 1, kConsoleMutexName, length); // sun_path[0] == 0: abstract
    // Abstract names are compared over their full length, so the size must end with the last
    // character. A counted NUL would bind a different name and miss the console.
    socklen_t size = static_cast<socklen_t>(offsetof(struct sockaddr_un, sun_path) + 1 + length);
    if (bind(sock.fd, reinterpret_cast<struct sockaddr*>(&address), size) == 0)
        return 0;
    return errno == EADDRINUSE ? 1 : -1;
}

int RetrievalInUse(const std::string& path) {
    Fd file(open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0660));
    if (file.fd < 0)
        return errno == ENOENT && FolderMissing(path) ? 0 : -1;
    struct flock range {};
    range.l_type = F_WRLCK;
    range.l_whence = SEEK_SET;
    range.l_start = 0;
    range.l_len = kRetrievalLockBytes;
    if (fcntl(file.fd, F_OFD_SETLK, &range) != 0)
        return errno == EAGAIN || errno == EACCES ? 1 : -1;
    range.l_type = F_UNLCK;
    fcntl(file.fd, F_OFD_SETLK, &range);
    return 0;
}

} // namespace qv::setup
