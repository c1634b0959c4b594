// The tunnel forms of the key-channel primitives (CVHTTPKey*), over the LUMCHTTP operations.
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "client_context.h"
#include "debug_trace.h"
#include "key_channel.h"
#include "socket_errors.h"
#include "tunnel.h"

namespace lumc {
namespace {

inline constexpr int32_t kLineLevel = 3;
inline constexpr int32_t kDumpLevel = 9;
// Must be 0, the number for which LUMCHTTPConnect picks the key port instead of the data port.
inline constexpr uint16_t kKeyChannel = 0;

// The tunnel's codes are 32 bits wide and *error only 16. Without the cap a code of 65536 would be
// cut to 0 and look like no error; a no-data status, 0xFFFFFFFF, arrives as 65535.
uint16_t Fail(uint16_t* error, uint32_t code) {
    if (error != nullptr) {
        *error = static_cast<uint16_t>(code > 0xFFFF ? 0xFFFF : code);
    }
    return kCvFailed;
}

// Takes ownership of reply and frees the answer held before, read or not. A null reply is stored
// with length 0 whatever length says, which is how the close empties the buffer.
void KeepKeyReply(LumcClientContext& c, void* reply, uint16_t length) {
    std::free(c.tunnelKeyAnswer.data);
    c.tunnelKeyAnswer = {static_cast<char*>(reply), reply == nullptr ? 0u : length};
}

void TraceSent(const char* name, const std::string& bytes, bool sensitive) {
    DebugLine(kLineLevel, "(%s)start. length=%ld\n", name, static_cast<int32_t>(bytes.size()));
    // Sensitive bytes must not reach the dump, so a fixed text stands in for them; their length is
    // still traced above.
    if (sensitive) {
        DebugLine(kDumpLevel, "(%s)send: xxxx\n", name);
    } else {
        PUMCJDMP(kDumpLevel, name, bytes.data(), static_cast<int32_t>(bytes.size()));
    }
}

// Shared body of the two send forms. With keepReply the server's answer comes back in the same
// exchange and is held for CVHTTPKeyRecv; without it the answer has to be fetched by
// CVHTTPKeyRecv_NoSend.
uint16_t Send(PUMCVT* cv, uint16_t* error, uint16_t keyCode, const CvKeyData* data, bool sensitive, bool keepReply) {
    LumcClientContext* c = ContextOf(cv);
    if (c == nullptr) {
        return Fail(error, kErrNoMemory);
    }
    const char* name = keepReply ? "CVHTTPKeySend" : "CVHTTPKeySend_NoRecv";
    std::string bytes;
    if (!BuildKeyBytes(keyCode, data, c->keyServicePort == kTelnetPort, &bytes)) {
        return Fail(error, kErrNoMemory);
    }
    TraceSent(name, bytes, sensitive);
    LUMCHTTP_SETTINGS s = TunnelSettingsOf(*c);
    uint32_t code = 0;
    if (keepReply) {
        void* reply = nullptr;
        uint16_t length = 0;
        LUMCHTTPCom_QD(&code, nullptr, &s, bytes.data(), static_cast<uint16_t>(bytes.size()), &reply, &length);
        if (code == 0) {
            // An empty answer leaves reply null, so the older held answer is dropped and the next
            // CVHTTPKeyRecv reports kErrReset. After a failed exchange the held answer stays.
            KeepKeyReply(*c, reply, length);
        }
    } else {
        LUMCHTTPSend_QD(&code, nullptr, &s, bytes.data(), static_cast<uint16_t>(bytes.size()));
    }
    if (code != 0) {
        DebugLine(kLineLevel, "(%s)failed(%d).\n", name, code);
        return Fail(error, code);
    }
    return kCvOk;
}

} // namespace

// The tunnel settings record of the context (the session is written back after each operation).
LUMCHTTP_SETTINGS TunnelSettingsOf(const LumcClientContext& c) {
    LUMCHTTP_SETTINGS s{};
    // Borrowed from the context, not copied: the record may be used only while the context lives
    // and its serverName is unchanged.
    s.serverName = c.tunnel.serverName.c_str();
    s.keyPort = c.keyServicePort;
    s.dataPort = c.tunnel.dataPort;
    s.serverType = c.tunnelServerType;
    // Copies the whole array by the record's size, so the context's url must be at least that
    // large; the same holds for proxy below.
    std::memcpy(s.url, c.url, sizeof s.url);
    std::memcpy(s.proxy, c.proxy, sizeof s.proxy);
    s.proxyPort = c.proxyPort;
    s.session = c.tunnel.session;
    return s;
}

uint16_t CVHTTPKeyConnect(PUMCVT* cv, uint16_t* error, sockaddr_in* address, const char* host) {
    LumcClientContext* c = ContextOf(cv);
    if (c == nullptr || host == nullptr) {
        return Fail(error, kErrUnknownHost);
    }
    uint16_t port = 0;
    DetermineKeyPort(true, &port, error);
    // The port, the host and the cleared session must be in the context before TunnelSettingsOf
    // copies them into the record.
    c->keyServicePort = port;
    c->tunnel.serverName = host;
    c->tunnel.session = 0;
    // There is no socket in the tunnel form, so the address carries just the family and the port;
    // its IP address stays 0.
    if (address != nullptr) {
        *address = sockaddr_in{};
        address->sin_family = AF_INET;
        address->sin_port = htons(port);
    }
    DebugLine(kLineLevel, "(CVHTTPKeyConnect)start. port=%d\n", port);
    LUMCHTTP_SETTINGS s = TunnelSettingsOf(*c);
    uint32_t code = 0;
    LUMCHTTPOpenSession(&code, nullptr, &s);
    if (code != 0) {
        DebugLine(kLineLevel, "(CVHTTPKeyConnect)failed(%d).\n", code);
        return Fail(error, code);
    }
    // s already carries the new session for the connect below; this copy is for later operations,
    // which build their record from the context.
    c->tunnel.session = s.session;
    void* reply = nullptr;
    uint16_t length = 0;
    LUMCHTTPConnect(&code, nullptr, &s, kKeyChannel, &reply, &length);
    if (code != 0) {
        DebugLine(kLineLevel, "(CVHTTPKeyConnect)failed(%d).\n", code);
        // The close gets a code variable of its own, so that the caller is told why the connect
        // failed and not how the clean-up went.
        uint32_t ignored = 0;
        LUMCHTTPCloseSession(&ignored, nullptr, &s);
        c->tunnel.session = 0;
        return Fail(error, code);
    }
    // The connect's answer is the first screen; it waits here for the first CVHTTPKeyRecv.
    KeepKeyReply(*c, reply, length);
    return kCvOk;
}

uint16_t CVHTTPKeySend(PUMCVT* cv, int, uint16_t* error, CvKeyWait*, uint16_t keyCode, const CvKeyData* data,
                       bool sensitive) {
    return Send(cv, error, keyCode, data, sensitive, true);
}

uint16_t CVHTTPKeySend_NoRecv(PUMCVT* cv, int, uint16_t* error, CvKeyWait*, uint16_t keyCode, const CvKeyData* data,
                              bool sensitive) {
    return Send(cv, error, keyCode, data, sensitive, false);
}

// Makes no exchange: it hands out what an earlier connect, send or receive left in
// tunnelKeyAnswer, at most kScreenMax bytes a call.
uint16_t CVHTTPKeyRecv(PUMCVT* cv, int, uint16_t* error, CvKeyWait*, CvKeyBuf** screen) {
    LumcClientContext* c = ContextOf(cv);
    if (c == nullptr || screen == nullptr) {
        return Fail(error, kErrNoMemory);
    }
    TunnelBuffer& held = c->tunnelKeyAnswer;
    if (held.data == nullptr || held.length == 0) {
        DebugLine(kLineLevel, "(CVHTTPKeyRecv)failed(%d).\n", kErrReset);
        return Fail(error, kErrReset);
    }
    // Allocated before the held answer is changed, so a lack of memory loses none of it.
    std::unique_ptr<CvKeyBuf> buffer(new (std::nothrow) CvKeyBuf);
    if (!buffer) {
        return Fail(error, kErrNoMemory);
    }
    // An answer of kScreenMax + 10 bytes gives one full screen now and one of 10 bytes at the next
    // call.
    const size_t count = held.length < kScreenMax ? held.length : kScreenMax;
    std::memcpy(buffer->area, held.data, count);
    buffer->text = buffer->area;
    buffer->count = static_cast<uint16_t>(count);
    if (count < held.length) {
        // A reply longer than one screen: the rest waits for the next receive.
        std::memmove(held.data, held.data + count, held.length - count);
        held.length -= static_cast<uint32_t>(count);
    } else {
        LUMCHTTPFreeBuffer(held.data);
        // Clears the pointer after the free, so that KeepKeyReply does not free it a second time.
        held = {};
    }
    PUMCJDMP(kDumpLevel, "(CV1KRE01)screen", buffer->area, static_cast<int32_t>(count));
    *screen = buffer.release();
    return kCvOk;
}

uint16_t CVHTTPKeyRecv_NoSend(PUMCVT* cv, int socket, uint16_t* error, CvKeyWait* wait, CvKeyBuf** screen) {
    LumcClientContext* c = ContextOf(cv);
    if (c == nullptr) {
        return Fail(error, kErrNoMemory);
    }
    LUMCHTTP_SETTINGS s = TunnelSettingsOf(*c);
    uint32_t code = 0;
    void* reply = nullptr;
    uint16_t length = 0;
    LUMCHTTPReceive_QD(&code, nullptr, &s, &reply, &length);
    if (code != 0) {
        DebugLine(kLineLevel, "(CVHTTPKeyRecv_NoSend)failed(%d).\n", code);
        return Fail(error, code);
    }
    // Unlike Send, an empty answer here keeps what was held, so the receive below returns the rest
    // of an earlier answer, or kErrReset if there is none.
    if (reply != nullptr) {
        KeepKeyReply(*c, reply, length);
    }
    return CVHTTPKeyRecv(cv, socket, error, wait, screen);
}

uint16_t CVHTTPKeyClose(PUMCVT* cv, uint16_t* error) {
    LumcClientContext* c = ContextOf(cv);
    if (c == nullptr) {
        return kCvOk;
    }
    LUMCHTTP_SETTINGS s = TunnelSettingsOf(*c);
    uint32_t code = 0;
    // The channel is disconnected while the session is still open. A failure is only traced, since
    // the session must be closed in any case, and that close overwrites code.
    LUMCHTTPDisconnect(&code, nullptr, &s, kKeyChannel);
    if (code != 0) {
        DebugLine(kLineLevel, "(CVHTTPKeyClose)disconnect failed(%d).\n", code);
    }
    LUMCHTTPCloseSession(&code, nullptr, &s);
    // The held answer and the session are cleared before the code is looked at, so even a failed
    // close leaves nothing behind for a later connect.
    KeepKeyReply(*c, nullptr, 0);
    c->tunnel.session = 0;
    if (code != 0) {
        DebugLine(kLineLevel, "(CVHTTPKeyClose)failed(%d).\n", code);
        return Fail(error, code);
    }
    return kCvOk;
}

} // namespace lumc
