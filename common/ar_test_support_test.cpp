// Shared test support (built into the test program; it holds no tests of its own).
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <vector>

#include "ar_test_support.h"

namespace qv::ezr::testing {

LoopbackPair::LoopbackPair() {
    int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    // Port 0 in the address lets bind pick a free port, and getsockname writes the chosen one back
    // into address for the connect below.
    if (listener < 0 || bind(listener, reinterpret_cast<sockaddr*>(&address), size) != 0 || listen(listener, 1) != 0 ||
        getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
        ADD_FAILURE() << "loopback listener";
        if (listener >= 0)
            close(listener);
        return;
    }
    a = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The kernel completes the handshake from the listener's backlog, so one thread can connect
    // first and accept afterwards without blocking.
    if (connect(a, reinterpret_cast<sockaddr*>(&address), size) != 0)
        ADD_FAILURE() << "loopback connect";
    b = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    close(listener);
}

LoopbackPair::~LoopbackPair() {
    if (a >= 0)
        close(a);
    if (b >= 0)
        close(b);
}

void FillSendBuffer(int fd, char fill) {
    int small = 4096;
    setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
    std::vector<char> block(4096, fill);
    // MSG_DONTWAIT makes send fail when the buffer is full, even on a blocking socket, which ends
    // the loop. While the peer reads nothing, its receive buffer fills up as well.
    while (send(fd, block.data(), block.size(), MSG_DONTWAIT | MSG_NOSIGNAL) > 0) {
    }
}

} // namespace qv::ezr::testing
