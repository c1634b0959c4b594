// The tunnel gateway's 32-byte head, at the start of every POST body and every response body.
//
// | char[20] command name, NUL-padded | u32 status | u32 session id | u32 data length |  (big endian)
// status: 0 in requests; in responses 0 = done, else the gateway's code; 0xFFFFFFFF = no data follows.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace serverpeer {

inline constexpr size_t kCommHeadSize = 32;
inline constexpr size_t kCommNameSize = 20;
inline constexpr uint32_t kCommNoData = 0xFFFFFFFF;

// Gateway statuses of the peer's gateway (the client passes them on as its error codes).
inline constexpr uint32_t kGatewayBadSession = 31001;
inline constexpr uint32_t kGatewayTargetRefused = 31002; // not a loopback target
inline constexpr uint32_t kGatewayConnectFailed = 31003;
inline constexpr uint32_t kGatewayChannelClosed = 31004; // the channel is not connected
inline constexpr uint32_t kGatewayServerClosed = 31005;  // the server closed without answering
inline constexpr uint32_t kGatewayBadCommand = 31006;
inline constexpr uint32_t kGatewayBadData = 31007;

struct CommHead {
    std::string command; // without the padding
    uint32_t status = 0;
    uint32_t session = 0;
    uint32_t length = 0;
};

std::string EncodeCommHead(const CommHead& head);
// nullopt when fewer than 32 bytes are given.
std::optional<CommHead> DecodeCommHead(std::string_view bytes);

// Data of "Connect": "server:port:channel" with its NUL.
struct ConnectTarget {
    std::string server;
    int port = 0;
    int channel = 0;
};
std::optional<ConnectTarget> ParseConnectData(std::string_view data);
std::string MakeConnectData(const ConnectTarget& target);
// Data of "Disconnect": the channel in decimal with its NUL.
std::optional<int> ParseDisconnectData(std::string_view data);

} // namespace serverpeer
