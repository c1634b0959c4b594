// Test client of the retrieval protocol: the console's side of one connection. It builds
// requests with the common library's builders, sends them in network order and gathers answers
// into an APRLIST, as the relay does. For tests of the retrieval server and its later handlers.
#pragma once

#include <stdint.h>

#include <memory>
#include <string>

#include "al_aprdata.h"

namespace qv::ezrsv::testing {

// Receive results.
inline constexpr int kReceived = 0;
inline constexpr int kTimedOut = 1;
inline constexpr int kClosed = -1; // the server closed the connection or sent garbage

class AprClient {
public:
    // Takes ownership of a connected stream socket.
    explicit AprClient(int fd) : fd_(fd) {}
    ~AprClient() { Close(); }
    AprClient(const AprClient&) = delete;
    AprClient& operator=(const AprClient&) = delete;

    // A socket connected to 127.0.0.1:port, or -1.
    static int ConnectLoopback(uint16_t port);

    int fd() const { return fd_; }
    void Close();
    // The start handshake with the shared-server listener: its answer.
    int Start(const char* program);
    // A new request record with the relay's sender code 1.
    static std::unique_ptr<APRDATA> Request(uint16_t kind);
    // A network-order copy of a host-order record, then written whole.
    bool Send(const APRDATA& record);
    bool SendRaw(const std::string& bytes);
    // One record in host order (no check beyond the common library's conversion).
    int Receive(APRDATA* record, int timeout_ms);
    // Every record of one answer (until one without contflg bit 0) appended to *list.
    int ReceiveAnswer(APRLIST** list, int timeout_ms);
    // true when the server closed its end within the time (data that came first is dropped).
    bool WaitClosed(int timeout_ms);

private:
    bool ReadExact(unsigned char* p, size_t n, int timeout_ms);
    int fd_;
};

} // namespace qv::ezrsv::testing
