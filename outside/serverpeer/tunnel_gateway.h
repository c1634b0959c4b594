// The HTTP tunnel gateway of the peer: HTTP/1.1 POSTs from the client's tunnel transport turned into
// TCP exchanges with a key or data port on loopback.
//
// Accepted request targets (also in absolute form "http://host:port/...", as sent through a proxy,
// which is logged as proxied): <base>/PelTunnelIS.dll?<command>, <base>/servlet/PelTunnelSV,
// <base>/PelTunnelNS. Body and response body: COMM_HEAD (comm_head.h) followed by the data.
//
// Commands: OpenSession (new non-zero id), CloseSession, Connect "server:port:channel" (loopback
// targets only; answers the bytes the server sent first), Disconnect "channel", Request (key bytes
// out, key bytes back: the first bytes, then a quiet time), ReceiveQD (key bytes buffered since the
// last exchange), SendQD (no data back), RequestData (packets out; packets back up to the one whose
// remaining is 0, unchanged; status 31005 when the server closes without answering).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "comm_head.h"
#include "fixture.h"
#include "request_log.h"
#include "socket_util.h"

namespace serverpeer {

class TunnelGateway {
public:
    explicit TunnelGateway(RequestLog* log, GatewayTimings timings = {});
    ~TunnelGateway();
    bool Start(const std::string& bind, uint16_t port, std::string* error);
    void Stop();
    uint16_t port() const { return port_; }
    void InjectFault(const GatewayFault& fault);

private:
    struct Session;
    void Serve(Fd fd);
    // One POST: the response body (head and data) or an HTTP status other than 200.
    std::string Handle(const std::string& target, const std::string& body, int* http_status);
    std::string Command(const CommHead& head, const std::string& data, uint32_t* status, uint32_t* session);
    std::shared_ptr<Session> Find(uint32_t id);
    std::string CollectKey(Session& s, int first_wait_ms);

    RequestLog* log_;
    GatewayTimings timings_;
    Fd listener_;
    uint16_t port_ = 0;
    WakePipe wake_;
    ConnectionSet connections_;
    ThreadSet threads_;
    std::mutex mutex_;
    std::map<uint32_t, std::shared_ptr<Session>> sessions_;
    uint32_t next_session_ = 0x100;
    std::vector<GatewayFault> faults_;
    bool stopping_ = false;
};

} // namespace serverpeer
