// Test helper that holds what makes the installer refuse, until its standard input ends:
//   setup_holder name <name>            binds the abstract Unix socket name (the console's mutex)
//   setup_holder ofd|posix <file> <byte> locks one byte of the file (as a retrieval server does with
//                                        ofd; posix shows that the two lock kinds meet)
// It prints "ready" once it holds, or exits 2 when it cannot.
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

int HoldName(const char* name) {
    int sock = socket(AF_UNIX, SOCK_STREAM, 0);
    struct sockaddr_un address {};
    address.sun_family = AF_UNIX;
    size_t length = std::strlen(name);
    if (sock < 0 || length + 1 > sizeof address.sun_path)
        return -1;
    std::memcpy(address.sun_path + 1, name, length);
    socklen_t size = static_cast<socklen_t>(offsetof(struct sockaddr_un, sun_path) + 1 + length);
    return bind(sock, reinterpret_cast<struct sockaddr*>(&address), size);
}

int HoldByte(const char* kind, const char* path, off_t byte) {
    int fd = open(path, O_RDWR | O_CREAT, 0660);
    if (fd < 0)
        return -1;
    struct flock range {};
    range.l_type = F_WRLCK;
    range.l_whence = SEEK_SET;
    range.l_start = byte;
    range.l_len = 1;
    return fcntl(fd, std::strcmp(kind, "ofd") == 0 ? F_OFD_SETLK : F_SETLK, &range);
}

} // namespace

int main(int argc, char** argv) {
    int rc = -1;
    if (argc == 3 && std::strcmp(argv[1], "name") == 0)
        rc = HoldName(argv[2]);
    else if (argc == 4)
        rc = HoldByte(argv[1], argv[2], std::atoi(argv[3]));
    if (rc != 0)
        return 2;
    std::printf("ready\n");
    std::fflush(stdout);
    char buffer[64];
    while (read(0, buffer, sizeof buffer) > 0) {
    }
    return 0;
}
