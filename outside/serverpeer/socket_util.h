// Small POSIX socket helpers of the peer: loopback listeners, connects, whole sends, waits that a
// stop signal can cut short, and the set of open connections that Stop() shuts down.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace serverpeer {

// Owns one descriptor.
class Fd {
public:
    Fd() = default;
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() { Reset(); }
    Fd(Fd&& o) noexcept : fd_(o.Release()) {}
    Fd& operator=(Fd&& o) noexcept {
        if (this != &o)
            Reset(o.Release());
        return *this;
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    int Release() {
        int f = fd_;
        fd_ = -1;
        return f;
    }
    void Reset(int fd = -1);

private:
    int fd_ = -1;
};

// A listening TCP socket on `address` (IPv4 dotted form) and `port` (0 = ephemeral); *chosen gets
// the port in use. Invalid Fd and *error on failure.
Fd Listen(const std::string& address, uint16_t port, uint16_t* chosen, std::string* error);
// A connected TCP socket, or an invalid Fd.
Fd Connect(const std::string& address, uint16_t port);
// Sends every byte (blocking); false when the peer is gone.
bool SendAll(int fd, std::string_view bytes);
// 1 when `fd` is readable, 0 after `timeout_ms`, -1 when `wake_fd` became readable or on error.
int WaitReadable(int fd, int wake_fd, int timeout_ms);
// Accepts one connection (close-on-exec, TCP_NODELAY).
Fd Accept(int listen_fd);
// True for 127.0.0.0/8 in dotted form and for "localhost".
bool IsLoopbackName(const std::string& name);

// Connections that are open now, so that a stop can shut them all down and wake their threads.
class ConnectionSet {
public:
    void Add(int fd);
    void Remove(int fd);
    void ShutdownAll();

private:
    std::mutex mutex_;
    std::set<int> fds_;
};

// A pipe whose read end becomes readable once Signal() was called (the stop signal of a peer).
class WakePipe {
public:
    WakePipe();
    int read_fd() const { return read_.get(); }
    void Signal();

private:
    Fd read_, write_;
};

// The threads of a peer: started with Spawn, all joined by JoinAll (also those spawned meanwhile).
class ThreadSet {
public:
    void Spawn(std::function<void()> body);
    void JoinAll();

private:
    std::mutex mutex_;
    std::vector<std::thread> threads_;
};

// Accepts connections on `listen_fd` until `wake_fd` becomes readable; each one joins `connections`
// and is served by `serve` on a new thread of `threads`.
void AcceptLoop(int listen_fd, int wake_fd, ConnectionSet* connections, ThreadSet* threads,
                std::function<void(Fd)> serve);

} // namespace serverpeer
