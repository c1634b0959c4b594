// The HTTP tunnel transport (LUMCHTTP*; exported, see lumcsysc.h): every key- and data-channel
// exchange as one HTTP POST to a gateway, whose body and response body are a COMM_HEAD and data.
//
// COMM_HEAD (32 bytes; the three numbers big-endian, unlike the rest of the protocol):
//   0: char[20] command name, NUL-padded | 20: u32 status | 24: u32 session | 28: u32 data length
// URL by server type: 1 "<url>/PelTunnelIS.dll?<command>", 2 "<url>/servlet/PelTunnelSV",
// 3 "<url>/PelTunnelNS". Only http (no TLS here: the traffic, the scrambled password included,
// is not encrypted). QD_HTTPCLIENT_TIMEOUT (ms, default 604800000) bounds connect, send and
// receive; the data channel's exchange (RequestData), which carries a request and its answer, is
// bounded as a whole by QD_ANSWER_TIMEOUT besides. LUMC_HTTP_OPEN_TYPE 2 goes through "proxy:port" when a proxy is set,
// 3 through the http_proxy variable when set; otherwise direct.
//
// Replies announced longer than their receiver can take (a key-channel reply above 65535 bytes,
// a data-channel reply above kDataReplyMax) are refused with 30007 before anything is allocated.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "client_context.h"
#include "lumcsysc.h"

namespace lumc {

inline constexpr size_t kCommHeadSize = 32;
inline constexpr size_t kCommandNameSize = 20;
inline constexpr uint32_t kNoDataStatus = 0xFFFFFFFF;
inline constexpr uint32_t kDefaultTunnelTimeoutMs = 604800000;
inline constexpr size_t kKeyReplyMax = 65535;
inline constexpr size_t kDataReplyMax = 256u * 1024 * 1024;

inline constexpr uint32_t kTunnelBadServerType = 30001;
inline constexpr uint32_t kTunnelBadUrl = 30002;
inline constexpr uint32_t kTunnelShort = 30007;
inline constexpr uint32_t kTunnelNoMemory = 30008;

struct CommHead {
    std::string command;
    uint32_t status = 0;
    uint32_t session = 0;
    uint32_t length = 0;
};

std::string EncodeCommHead(const CommHead& head);
bool DecodeCommHead(const std::string& bytes, CommHead* head);

// The tunnel code of a WinINet error number and of an HTTP status.
uint32_t LUMCHTTPGetInetErr(uint32_t inetError);
uint32_t LUMCHTTPGetHttpErr(uint32_t status);

// One exchange. With `reply` null no data is read; else *reply (malloc'ed, released with
// LUMCHTTPFreeBuffer) holds response->length bytes, at most `replyMax`. Returns 0 or the code.
// `answerBoundMs` (0: none) bounds the whole exchange besides QD_HTTPCLIENT_TIMEOUT: the operations
// pass QD_ANSWER_TIMEOUT, since each exchange carries what the server owes (a screen, an answer).
// When that bound runs out first, the code is kTunnelAnswerTimedOut.
inline constexpr uint32_t kTunnelAnswerTimedOut = 10060;
uint32_t LUMCHTTPSendRequest(uint16_t serverType, const char* url, const char* proxy, uint16_t proxyPort,
                             const CommHead& head, const std::string& data, CommHead* response, void** reply,
                             size_t replyMax, uint32_t answerBoundMs = 0);

// The tunnel settings record of the context (callers write the session back after each operation).
LUMCHTTP_SETTINGS TunnelSettingsOf(const LumcClientContext& c);

} // namespace lumc
