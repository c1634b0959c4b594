// The client context behind a PUMCVT handle: one per engine client, used by one thread at a time.
//
// It holds what the communication calls share: the segment allocator (absent until the first
// allocation), the language, character set and connection settings fixed by LumcStart and
// LumcSetConnectionInfo, and the transport state that the path, pump and tunnel code fill in.
// A new context is all zero: TCP/IP, idle supervision on, no allocator.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "lumcsysc.h"
#include "segment_allocator.h"

namespace lumc {

inline constexpr size_t kUrlSize = 1024;
inline constexpr size_t kProxySize = 1024;
inline constexpr uint16_t kLanguageJapanese = 2;
inline constexpr uint16_t kLanguageEnglish = 3;
inline constexpr uint16_t kCharsetSjis = 31;
inline constexpr uint16_t kCharsetC = 1;
inline constexpr uint32_t kProtocolTcp = 0;
inline constexpr uint32_t kProtocolHttp = 1;
inline constexpr uint16_t kIdleSupervisionOn = 0;
inline constexpr uint16_t kIdleSupervisionOff = 1;
inline constexpr int kPassClockCount = 4;

// An answer buffer of the tunnel, owned by the context.
struct TunnelBuffer {
    char* data = nullptr;
    uint32_t length = 0;
};

// The tunnel's session with its gateway.
struct TunnelSession {
    std::string serverName;
    uint16_t dataPort = 0;
    uint32_t session = 0;
};

} // namespace lumc

struct LumcClientContext {
    uint16_t languageType = 0;
    char lastSeverity = '\0';
    std::unique_ptr<lumc::SegmentAllocator> allocator;

    // Transport state, filled in by the path, pump and tunnel code.
    void* timerHandle = nullptr;
    bool timerHandleSet = false;
    void (*timerProcedure)(LumcClientContext*) = nullptr;
    void* pathTable = nullptr;
    uint32_t passState = 0;
    uint32_t passClocks[lumc::kPassClockCount] = {};
    char* reassembly = nullptr;
    uint16_t reassemblyFill = 0;
    uint16_t keyServicePort = 0;

    uint16_t idleSupervision = lumc::kIdleSupervisionOn; // kIdleSupervisionOff: no timer, no notices
    uint16_t idleSupervisionDefault = lumc::kIdleSupervisionOn;
    bool multiMode = false; // started in mode 1: answers are-you-there as "Multi mode"
    uint8_t byteOrder = 0;
    uint8_t hostAliasFound = 0;
    uint16_t charsetCode = 0;
    uint8_t eucCatalogue = 0; // 1: Japanese catalogues end in ".msg.euc"

    // Connection settings.
    uint32_t protocol = lumc::kProtocolTcp;
    lumc::TunnelSession tunnel;
    uint16_t tunnelServerType = 0;
    char url[lumc::kUrlSize] = {};
    char proxy[lumc::kProxySize] = {};
    uint16_t proxyPort = 0;
    uint16_t idleCheckInterval = 0;
    lumc::TunnelBuffer tunnelKeyAnswer;
    lumc::TunnelBuffer tunnelDataAnswer;
    uint32_t tunnelKeySession = 0;
};

namespace lumc {

// The context of a handle, or null for a null handle or an empty one.
inline LumcClientContext* ContextOf(PUMCVT* cv) {
    return cv == nullptr ? nullptr : cv->context;
}

// A handle with a fresh context and nothing else set up; null when memory is short.
PUMCVT* MakeBareContext();

// Releases every pool and separate block of the context and its management area; the context
// itself stays usable (its allocator starts again on the next allocation).
void ReleaseContextSegments(LumcClientContext* context);

// Releases the tunnel's answer buffers of the context and clears their references.
void ReleaseTunnelBuffers(LumcClientContext* context);

// Releases the context's segments and buffers, the context and the handle.
void DestroyContext(PUMCVT* cv);

} // namespace lumc
