/*
 * Wraps the peer's blocking IPv4 socket calls and the pieces that let a stop end its threads.
 * AcceptLoop ties them together: it waits on the listener and the wake descriptor, enters each
 * accepted connection in a ConnectionSet and serves it on a ThreadSet thread. A stop has to signal
 * the pipe and shut the connections down before it joins, or the join would wait for threads still
 * blocked in a read.
 */
#include "socket_util.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace serverpeer {

// Closes the held descriptor first, so `fd` must be a different one or -1.
void Fd::Reset(int fd) {
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = fd;
}

namespace {
bool ToAddress(const std::string& address, uint16_t port, sockaddr_in* out) {
    std::memset(out, 0, sizeof *out);
    out->sin_family = AF_INET;
    out->sin_port = htons(port);
    std::string a = address == "localhost" ? "127.0.0.1" : address;
    return inet_pton(AF_INET, a.c_str(), &out->sin_addr) == 1;
}
void NoDelay(int fd) {
    int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}
} // namespace

Fd Listen(const std::string& address, uint16_t port, uint16_t* chosen, std::string* error) {
    sockaddr_in sa;
    if (!ToAddress(address, port, &sa)) {
        *error = "bad bind address '" + address + "'";
        return Fd();
    }
    Fd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!fd.valid()) {
        *error = std::string("socket: ") + std::strerror(errno);
        return Fd();
    }
    int one = 1;
    setsockopt(fd.get(), SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    if (::bind(fd.get(), reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 || ::listen(fd.get(), 16) != 0) {
        *error = "cannot listen on " + address + ":" + std::to_string(port) + ": " + std::strerror(errno);
        return Fd();
    }
    // With port 0 the kernel picks the port at bind, so the real one is read back here.
    socklen_t len = sizeof sa;
    getsockname(fd.get(), reinterpret_cast<sockaddr*>(&sa), &len);
    *chosen = ntohs(sa.sin_port);
    return fd;
}

Fd Connect(const std::string& address, uint16_t port) {
    sockaddr_in sa;
    if (!ToAddress(address, port, &sa))
        return Fd();
    Fd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!fd.valid() || ::connect(fd.get(), reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0)
        return Fd();
    NoDelay(fd.get());
    return fd;
}

bool SendAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        // A send may take only part of the bytes, so the loop drops what went out and goes on.
        // MSG_NOSIGNAL turns a closed peer into an error return instead of a SIGPIPE that would
        // end the process.
        ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        bytes.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

int WaitReadable(int fd, int wake_fd, int timeout_ms) {
    pollfd p[2] = {{fd, POLLIN, 0}, {wake_fd, POLLIN, 0}};
    for (;;) {
        int n = ::poll(p, wake_fd >= 0 ? 2 : 1, timeout_ms);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return -1;
        if (n == 0)
            return 0;
        // The wake descriptor is checked first, so a stop wins over pending input. A hangup or
        // error on `fd` also yields 1, and the caller's next read reports it.
        if (wake_fd >= 0 && (p[1].revents & POLLIN))
            return -1;
        return 1;
    }
}

Fd Accept(int listen_fd) {
    Fd fd(::accept4(listen_fd, nullptr, nullptr, SOCK_CLOEXEC));
    if (fd.valid())
        NoDelay(fd.get());
    return fd;
}

bool IsLoopbackName(const std::string& name) {
    if (name == "localhost")
        return true;
    in_addr a;
    return inet_pton(AF_INET, name.c_str(), &a) == 1 && (ntohl(a.s_addr) >> 24) == 127;
}

void ConnectionSet::Add(int fd) {
    std::lock_guard<std::mutex> lock(mutex_);
    fds_.insert(fd);
}
void ConnectionSet::Remove(int fd) {
    std::lock_guard<std::mutex> lock(mutex_);
    fds_.erase(fd);
}
// Shuts down without closing: the serving thread owns the descriptor and must call Remove before
// closing it, or a reused number could be hit here.
void ConnectionSet::ShutdownAll() {
    std::lock_guard<std::mutex> lock(mutex_);
    for (int fd : fds_)
        ::shutdown(fd, SHUT_RDWR);
}

WakePipe::WakePipe() {
    int p[2] = {-1, -1};
    if (::pipe2(p, O_CLOEXEC) == 0) {
        read_.Reset(p[0]);
        write_.Reset(p[1]);
    }
}

void WakePipe::Signal() {
    char c = 1;
    if (write_.valid())
        (void)!::write(write_.get(), &c, 1);
}

void ThreadSet::Spawn(std::function<void()> body) {
    std::lock_guard<std::mutex> lock(mutex_);
    threads_.emplace_back(std::move(body));
}

void ThreadSet::JoinAll() {
    for (;;) {
        std::vector<std::thread> threads;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // Joins outside the lock, as a running thread may still call Spawn; the next round
            // picks up what it added.
            threads.swap(threads_);
        }
        if (threads.empty())
            return;
        for (auto& t : threads)
            t.join();
    }
}

void AcceptLoop(int listen_fd, int wake_fd, ConnectionSet* connections, ThreadSet* threads,
                std::function<void(Fd)> serve) {
    while (WaitReadable(listen_fd, wake_fd, -1) == 1) {
        Fd c = Accept(listen_fd);
        if (!c.valid())
            continue;
        connections->Add(c.get());
        // Passed as a plain int because std::function needs a copyable callable and Fd can only be
        // moved.
        int fd = c.Release();
        threads->Spawn([serve, fd] { serve(Fd(fd)); });
    }
}

} // namespace serverpeer
