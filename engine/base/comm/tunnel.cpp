/*
 * Performs each tunnel operation as one HTTP POST and turns the answer into a code, a session
 * number and an optional malloc'ed reply. The exported operations at the end build their command
 * data and go through Exchange, which has LUMCHTTPSendRequest do the POST and then merges its code
 * with the gateway's own status. Reply memory passes from LUMCHTTPSendRequest through Exchange and
 * HandOut to the caller, and is freed on the way when the exchange failed or the caller gave no
 * place for it. Nothing is kept here between calls: the session number lives in the caller's
 * settings record, so LUMCHTTPOpenSession must fill it before the other operations send it.
 */
#include "tunnel.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "big_endian.h"
#include "debug_trace.h"
#include "http_client.h"
#include "lumc_answer_deadline.h"
#include "utilities.h"

namespace lumc {
namespace {

inline constexpr int32_t kTraceLevel = 9;
// Never compared with anything: a LUMC_HTTP_OPEN_TYPE that is neither 2 nor 3, such as 7, goes
// direct just like 1.
inline constexpr int kOpenDirect = 1;
inline constexpr int kOpenProxy = 2;
inline constexpr int kOpenPreconfigured = 3;

// A value without a leading number reads as 0, which LUMCHTTPSendRequest treats as looser than any
// answer bound.
uint32_t TimeoutMs() {
    const char* value = EnvironmentValue("QD_HTTPCLIENT_TIMEOUT");
    return value == nullptr ? kDefaultTunnelTimeoutMs : static_cast<uint32_t>(std::strtoul(value, nullptr, 10));
}

int OpenType() {
    const char* value = EnvironmentValue("LUMC_HTTP_OPEN_TYPE");
    return value == nullptr ? kOpenDirect : std::atoi(value);
}

// The proxy of the system's settings: http_proxy ("[http://]host[:port][/]"), or none.
bool PreconfiguredProxy(std::string* host, uint16_t* port) {
    const char* value = EnvironmentValue("http_proxy");
    if (value == nullptr || value[0] == '\0') {
        return false;
    }
    std::string text = value;
    if (text.find("://") == std::string::npos) {
        text = "http://" + text;
    }
    HttpUrl url;
    // host and port are written only after a successful split, so a false result leaves the
    // caller's values as they were.
    if (!SplitHttpUrl(text, &url)) {
        return false;
    }
    *host = url.host;
    *port = url.port;
    return true;
}

// Hands the code back unchanged, so that a failing step can be traced and returned in one
// statement.
uint32_t Fail(const char* step, uint32_t code) {
    DebugLine(kTraceLevel, "(LUMCHTTPSendRequest)%s failed. code=%ld\n", step, code);
    return code;
}

// An empty result means an unknown server type. Only form 1 repeats the command in the URL; with
// the other two the gateway has it from the head alone.
std::string GatewayUrl(uint16_t serverType, const char* url, const std::string& command) {
    const std::string base = url == nullptr ? "" : url;
    switch (serverType) {
        case 1: return base + "/PelTunnelIS.dll?" + command;
        case 2: return base + "/servlet/PelTunnelSV";
        case 3: return base + "/PelTunnelNS";
        default: return {};
    }
}

}  // namespace

std::string EncodeCommHead(const CommHead& head) {
    // Cutting the name to 19 characters leaves room for at least one NUL in the 20-byte field. The
    // three 4-byte numbers then bring the head to 32 bytes.
    std::string out = head.command.substr(0, kCommandNameSize - 1);
    out.resize(kCommandNameSize, '\0');
    PutU32BE(&out, head.status);
    PutU32BE(&out, head.session);
    PutU32BE(&out, head.length);
    return out;
}

// Reads only the first 32 bytes and ignores what follows. Input shorter than that returns false
// and leaves *head untouched.
bool DecodeCommHead(const std::string& bytes, CommHead* head) {
    if (bytes.size() < kCommHeadSize) {
        return false;
    }
    const auto* p = reinterpret_cast<const uint8_t*>(bytes.data());
    const uint8_t* limit = p + kCommHeadSize;
    // strnlen stops at 20, so a name that fills the whole field without a NUL is still read within
    // its bounds.
    head->command.assign(bytes.data(), strnlen(bytes.data(), kCommandNameSize));
    return GetU32BE(p + 20, limit, &head->status) && GetU32BE(p + 24, limit, &head->session) &&
           GetU32BE(p + 28, limit, &head->length);
}

// Errors without a case of their own become 30007, the same number as kTunnelShort, so that code
// alone does not tell a short answer from another network error.
uint32_t LUMCHTTPGetInetErr(uint32_t inetError) {
    switch (inetError) {
        case kInetInvalidUrl: return 30002;
        case kInetNameNotResolved: return 30003;
        case kInetCannotConnect: return 30004;
        case kInetAborted: return 30005;
        case kInetReset: return 30006;
        case kInetTimeout: return 30009;
        case kInetInvalidResponse: return 30010;
        default: return 30007;
    }
}

// Statuses without a case of their own, such as 500, become 30104. Status 200 never gets here,
// since the caller takes it as success.
uint32_t LUMCHTTPGetHttpErr(uint32_t status) {
    switch (status) {
        case 401: return 30106;
        case 403: return 30101;
        case 404: return 30102;
        case 405: return 30107;
        case 407: return 30108;
        case 501: return 30103;
        case 503: return 30109;
        case 504: return 30110;
        case 600: return 30105;
        default: return 30104;
    }
}

uint32_t LUMCHTTPSendRequest(uint16_t serverType, const char* url, const char* proxy, uint16_t proxyPort,
                             const CommHead& head, const std::string& data, CommHead* response, void** reply,
                             size_t replyMax, uint32_t answerBoundMs) {
    const uint32_t timeout = TimeoutMs();
    *response = CommHead{};
    // Set before the first step that can fail, so that no early return leaves a status of 0, which
    // would read as the gateway's success.
    response->status = kNoDataStatus;
    if (reply != nullptr) {
        *reply = nullptr;
    }
    const std::string target = GatewayUrl(serverType, url, head.command);
    // The server type and the URL are checked before PostHttp, so a bad setting is reported
    // without any connection being made.
    if (target.empty()) {
        return Fail("server type", kTunnelBadServerType);
    }
    HttpPost post;
    if (!SplitHttpUrl(target, &post.url)) {
        return Fail("URL", kTunnelBadUrl);
    }
    // head.length goes out as the caller set it; it is not derived from data here, so the two must
    // agree.
    post.body = EncodeCommHead(head) + data;
    const int openType = OpenType();
    if (openType == kOpenProxy && proxy != nullptr && proxy[0] != '\0') {
        post.proxyHost = proxy;
        post.proxyPort = proxyPort;
    } else if (openType == kOpenPreconfigured) {
        // The result can be ignored: without a usable http_proxy the post keeps its initial proxy
        // fields and goes direct.
        PreconfiguredProxy(&post.proxyHost, &post.proxyPort);
    }
    // The post takes an int, so a value above 2147483647, such as 3000000000, is passed as 0. The
    // default of 604800000 fits.
    post.timeoutMs = timeout > static_cast<uint32_t>(INT32_MAX) ? 0 : static_cast<int>(timeout);
    // The answer's bound decides when it is the tighter one (the phases' time-out is then never reached).
    const bool answerBounds = answerBoundMs != 0 && answerBoundMs <= static_cast<uint32_t>(INT32_MAX) &&
                              (post.timeoutMs <= 0 || answerBoundMs <= static_cast<uint32_t>(post.timeoutMs));
    // With a time-out of 604800000 and a bound of 30000 the bound is set here, and running out of
    // time gives 10060. With a time-out of 5000 the same bound is not the tighter one, exchangeMs
    // keeps its initial value, and the code is 30009.
    if (answerBounds)
        post.exchangeMs = static_cast<int>(answerBoundMs);
    for (const char* which : {"connect", "send", "data send", "receive", "data receive"}) {
        DebugLine(kTraceLevel, "(LUMCHTTPSendRequest)%s timeout=%lu\n", which, timeout);
    }
    // Room for the head, the longest acceptable reply and one byte more: 32 + 65535 + 1 = 65568
    // for a key-channel reply.
    post.responseLimit = kCommHeadSize + replyMax + 1;
    int status = 0;
    std::string body;
    if (const uint32_t inet = PostHttp(post, &status, &body); inet != 0) {
        if (inet == kInetTimeout && answerBounds)
            return Fail("answer", kTunnelAnswerTimedOut);
        return Fail("POST", LUMCHTTPGetInetErr(inet));
    }
    if (status != 200) {
        return Fail("HTTP status", LUMCHTTPGetHttpErr(static_cast<uint32_t>(status)));
    }
    if (!DecodeCommHead(body, response)) {
        response->status = kNoDataStatus;
        return Fail("response head", kTunnelShort);
    }
    // Also returns 0 for kNoDataStatus, so a caller must look at response->status besides the
    // result. Other nonzero statuses go on, and their data is still read.
    if (response->status == kNoDataStatus || response->length == 0 || reply == nullptr) {
        return 0;
    }
    // Comparing the announced length with replyMax first keeps the sum and the allocation below
    // within that limit.
    if (response->length > replyMax) {
        return Fail("reply length", kTunnelShort);
    }
    // An announced length of 10 with 4 bytes of data is 36 < 42 and is refused. Bytes beyond the
    // announced length are accepted and left out of the copy.
    if (body.size() < kCommHeadSize + response->length) {
        return Fail("response data", kTunnelShort);
    }
    // Must come from malloc, because Exchange, HandOut and LUMCHTTPFreeBuffer release it with
    // free.
    void* bytes = std::malloc(response->length);
    if (bytes == nullptr) {
        return Fail("reply buffer", kTunnelNoMemory);
    }
    std::memcpy(bytes, body.data() + kCommHeadSize, response->length);
    *reply = bytes;
    DebugLine(kTraceLevel, "(LUMCHTTPSendRequest)end. command=%s length=%lu\n", head.command.c_str(),
              response->length);
    return 0;
}

}  // namespace lumc

namespace {

using lumc::CommHead;

void SetCode(uint32_t* code, uint32_t value) {
    if (code != nullptr) {
        *code = value;
    }
}

// One operation: the exchange, then the gateway's status. True when both succeeded. Every command
// carries something the server or its gateway owes at once (a screen, an answer, the gateway's own
// reply), so the whole exchange is bounded by the answer time-out.
bool Exchange(uint32_t* code, const LUMCHTTP_SETTINGS* s, const char* command, bool withSession,
              const std::string& data, CommHead* response, void** reply, size_t replyMax) {
    const uint32_t answerBoundMs = lumc::AnswerTimeoutMs();
    // The settings are read just below, so null is answered here with 30002; *response and *reply
    // are not touched.
    if (s == nullptr) {
        SetCode(code, lumc::kTunnelBadUrl);
        return false;
    }
    CommHead head;
    head.command = command;
    head.session = withSession ? s->session : 0;
    head.length = static_cast<uint32_t>(data.size());
    const uint32_t rc =
        lumc::LUMCHTTPSendRequest(s->serverType, s->url, s->proxy, s->proxyPort, head, data, response, reply, replyMax,
                                  answerBoundMs);
    // A transport code wins over the status. After a good exchange a gateway status of 31004
    // becomes the code itself, and a no-data status becomes 0xFFFFFFFF.
    const uint32_t result = rc != 0 ? rc : response->status;
    SetCode(code, result);
    // Callers take the buffer only when the result is true, so data that came with a nonzero
    // status has to be freed here.
    if (result != 0 && reply != nullptr && *reply != nullptr) {
        std::free(*reply);
        *reply = nullptr;
    }
    return result == 0;
}

// Passes ownership of the reply to the caller. Length is 16 bits wide on the key channel, where
// the cast loses nothing because those operations allow at most kKeyReplyMax, 65535 bytes.
template <typename Length>
void HandOut(void* got, uint32_t length, void** reply, Length* replyLength) {
    // An empty reply leaves both outputs as they were, so callers must set them beforehand to
    // recognise it.
    if (length == 0 || got == nullptr) {
        return;
    }
    if (reply != nullptr) {
        *reply = got;
    } else {
        std::free(got);
    }
    if (replyLength != nullptr) {
        *replyLength = static_cast<Length>(length);
    }
}

}  // namespace

extern "C" void LUMCHTTPOpenSession(uint32_t* code, void*, LUMCHTTP_SETTINGS* s) {
    CommHead response;
    if (Exchange(code, s, "OpenSession", false, {}, &response, nullptr, 0)) {
        // s is not null here, since Exchange returns false for null settings. After a failure the
        // old session number stays.
        s->session = response.session;
    }
}

// Leaves s->session as it is; forgetting the closed session is up to the caller.
extern "C" void LUMCHTTPCloseSession(uint32_t* code, void*, LUMCHTTP_SETTINGS* s) {
    CommHead response;
    Exchange(code, s, "CloseSession", true, {}, &response, nullptr, 0);
}

extern "C" void LUMCHTTPConnect(uint32_t* code, void*, LUMCHTTP_SETTINGS* s, uint16_t channel, void** reply,
                                uint16_t* replyLength) {
    // Checked before Exchange does so, because the text below already reads the settings.
    if (s == nullptr) {
        SetCode(code, lumc::kTunnelBadUrl);
        return;
    }
    char text[300];
    // Channel 0 names the key port, any other the data port: server "h", data port 9001 and
    // channel 1 give "h:9001:1".
    std::snprintf(text, sizeof text, "%s:%d:%d", s->serverName == nullptr ? "" : s->serverName,
                  channel == 0 ? s->keyPort : s->dataPort, channel);
    CommHead response;
    void* got = nullptr;
    // The length includes the ending NUL, so "h:9001:1" is sent as 9 bytes.
    if (Exchange(code, s, "Connect", true, std::string(text, std::strlen(text) + 1), &response, &got,
                 lumc::kKeyReplyMax)) {
        HandOut(got, response.length, reply, replyLength);
    }
}

extern "C" void LUMCHTTPDisconnect(uint32_t* code, void*, LUMCHTTP_SETTINGS* s, uint16_t channel) {
    const std::string text = std::to_string(channel);
    CommHead response;
    // The NUL is sent here too: channel 0 goes out as the two bytes "0" and NUL.
    Exchange(code, s, "Disconnect", true, std::string(text.c_str(), text.size() + 1), &response, nullptr, 0);
}

extern "C" void LUMCHTTPCom_QD(uint32_t* code, void*, LUMCHTTP_SETTINGS* s, const void* data, uint16_t length,
                               void** reply, uint16_t* replyLength) {
    CommHead response;
    void* got = nullptr;
    // Null data is sent as an empty request, whatever length says.
    const std::string bytes(static_cast<const char*>(data), data == nullptr ? 0 : length);
    if (Exchange(code, s, "Request", true, bytes, &response, &got, lumc::kKeyReplyMax)) {
        HandOut(got, response.length, reply, replyLength);
    }
}

extern "C" void LUMCHTTPReceive_QD(uint32_t* code, void*, LUMCHTTP_SETTINGS* s, void** reply, uint16_t* replyLength) {
    CommHead response;
    void* got = nullptr;
    if (Exchange(code, s, "ReceiveQD", true, {}, &response, &got, lumc::kKeyReplyMax)) {
        HandOut(got, response.length, reply, replyLength);
    }
}

// Passes no place for a reply, so data in the gateway's answer is ignored and only its status
// counts.
extern "C" void LUMCHTTPSend_QD(uint32_t* code, void*, LUMCHTTP_SETTINGS* s, const void* data, uint16_t length) {
    CommHead response;
    const std::string bytes(static_cast<const char*>(data), data == nullptr ? 0 : length);
    Exchange(code, s, "SendQD", true, bytes, &response, nullptr, 0);
}

extern "C" void LUMCHTTPCom_Data(uint32_t* code, void*, LUMCHTTP_SETTINGS* s, const void* data, uint32_t length,
                                 void** reply, uint32_t* replyLength) {
    CommHead response;
    void* got = nullptr;
    const std::string bytes(static_cast<const char*>(data), data == nullptr ? 0 : length);
    // The only operation that allows replies up to kDataReplyMax, which is why its length output
    // is 32 bits wide.
    if (Exchange(code, s, "RequestData", true, bytes, &response, &got, lumc::kDataReplyMax)) {
        HandOut(got, response.length, reply, replyLength);
    }
}

extern "C" void LUMCHTTPFreeBuffer(void* reply) { std::free(reply); }
