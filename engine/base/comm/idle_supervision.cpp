/*
 * Drains the key channel in a bounded loop and turns what arrives into echoes, message boxes, an
 * ended data channel or a started program. Both passes go through ScreenLoop, which hands each
 * non-empty screen to HandleScreen; the full pass adds a queue step. The process-wide idleState
 * decides whether a warning or kill notice has an effect, and the context's passState decides what
 * a pass started from an open box may do. Both can therefore change while ShowBox has not yet
 * returned.
 */
#include "idle_supervision.h"

#include <cstring>
#include <string>
#include <string_view>

#include "base_requests.h"
#include "client_context.h"
#include "debug_trace.h"
#include "key_channel.h"
#include "logon.h"
#include "message_box.h"
#include "process_state.h"
#include "server_path.h"

namespace lumc {
namespace {

constexpr int32_t kTraceLevel = 3;
constexpr char kOwnerTag[] = "PUMCC3AY";
constexpr size_t kBoxTextMax = 1024;
// Over the tunnel a full pass that finds 1 leaves at once, while one that finds 2 still reads
// screens but makes no queue step.
constexpr uint32_t kPassRunning = 1;
constexpr uint32_t kPassBoxOrQueue = 2;

bool Tunnel(PUMCVT* cv) {
    return ContextOf(cv)->protocol == kProtocolHttp;
}

bool Contains(std::string_view text, std::string_view part) {
    return text.find(part) != std::string_view::npos;
}

// The box of a catalogue message (its text as the catalogue returns it).
void ShowBox(PUMCVT* cv, const char* id) {
    // The id is copied without its NUL, so it may have at most 15 characters; the 8 of "LUM19064"
    // leave 8 zeros.
    char lookup[16] = {};
    std::memcpy(lookup, id, std::strlen(id));
    char text[kBoxTextMax + 1] = {};
    int32_t length = 0, rc = 0;
    GETMG0(cv, &rc, lookup, 0, static_cast<int32_t>(kBoxTextMax), text, &length);
    // A length of -1 ends the text at index 0 and one of 2000 at index 1024, the last byte of the
    // buffer.
    text[length < 0 ? 0 : length > static_cast<int32_t>(kBoxTextMax) ? kBoxTextMax : length] = '\0';
    qv::platform::MessageBoxStandIn(text, kBoxCaption,
                                    qv::platform::kMbOk | qv::platform::kMbTaskModal | qv::platform::kMbTopmost);
}

void IdleWarning(PUMCVT* cv) {
    ProcessState& process = Process();
    LumcClientContext* c = ContextOf(cv);
    if (process.idleState != kIdleStateIdle) {
        DebugLine(kTraceLevel, "(PUMCC3AY)idle warning while state %d\n", process.idleState);
        return;
    }
    // Set before the box opens, so that a kill notice read by a nested pass finds the warning
    // state and a second warning opens no further box.
    process.idleState = kIdleStateWarning;
    if (Tunnel(cv))
        c->passState = kPassBoxOrQueue;
    ShowBox(cv, kWarningMessageId);
    // Back to idle even if a kill notice moved the state while the box was open.
    process.idleState = kIdleStateIdle;
    if (Tunnel(cv))
        c->passState = 0;
    uint32_t rc = 0;
    char value[kEnvironmentValueMax + 1] = {};
    // Only rc matters here; the value is not used.
    CSYS_GetEnvSV(cv, &rc, kIdleTimeVariable, value, nullptr, nullptr);
    if (Tunnel(cv))
        c->passState = kPassRunning;
    if (rc != 0) {
        // The server no longer answers: it has ended the client.
        process.idleKill = 1;
        ShowBox(cv, kEndedMessageId);
    }
}

void IdleKill(PUMCVT* cv) {
    ProcessState& process = Process();
    // The first kill notice only arms the state and the second ends the data channel; both must be
    // read before the box closes, as IdleWarning then resets the state.
    if (process.idleState == kIdleStateWarning) {
        process.idleState = kIdleStateKill;
        return;
    }
    if (process.idleState != kIdleStateKill) {
        DebugLine(kTraceLevel, "(PUMCC3AY)idle kill while state %d\n", process.idleState);
        return;
    }
    LumcClientContext* c = ContextOf(cv);
    if (Tunnel(cv))
        c->passState = 0;
    uint32_t rc = 0;
    uint16_t error = 0;
    void* message = nullptr;
    const std::string name = process.currentPathName;
    PUMCCECO(cv, &rc, &error, name.c_str(), &message);
    ReleaseSegment(cv, message);
    if (Tunnel(cv))
        c->passState = kPassRunning;
}

// Handles one received screen. false ends the pass (memory short: *rcode set).
bool HandleScreen(PUMCVT* cv, uint32_t* rcode, uint16_t* error, PathEntry* path, std::string_view screen) {
    void* segment = nullptr;
    int32_t segRc = 0;
    XASGSG0(cv, &segRc, kOwnerTag, static_cast<uint32_t>(screen.size() + 1), 0, &segment);
    if (segRc != 0) {
        *rcode = static_cast<uint32_t>(segRc);
        return false;
    }
    auto* copy = static_cast<char*>(segment);
    std::memcpy(copy, screen.data(), screen.size());
    copy[screen.size()] = '\0';
    const std::string_view text(copy); // as the C text it is: up to its first NUL
    const size_t ayt = text.find(kAytMarkerBytes);
    if (ayt != std::string_view::npos) {
        // Fewer than 14 bytes are echoed if the text ends sooner.
        const std::string_view answer = text.substr(ayt, kAytSize);
        uint16_t sendError = 0;
        if (SendOnKeyChannel(cv, path, &sendError, kKeyCodeRaw, answer, false, true) != 0) {
            *rcode = kRcConnection;
            *error = sendError;
        }
        const bool notices = !(Tunnel(cv) && ContextOf(cv)->idleSupervision != kIdleSupervisionOn);
        const size_t marker = text.find(kNoticeMarkerText);
        // Laid end to end, the 14 are-you-there bytes and the 14 of the notice marker make 28, so
        // 29 means at least one character of notice.
        if (notices && text.size() >= kNoticeScreenMin && marker != std::string_view::npos) {
            const std::string notice(text.substr(marker + sizeof kNoticeMarkerText - 1));
            if (notice == kIdleWarningText) {
                IdleWarning(cv);
            } else if (notice == kIdleKillText) {
                IdleKill(cv);
            } else {
                uint32_t ignored = 0;
                StartNoticeProgram(cv, &ignored, notice.c_str());
            }
        }
    }
    // These searches cover all received bytes, also those behind a NUL. 2990 is tested first,
    // which gives it precedence.
    if (Contains(screen, "CV2990")) {
        *rcode = kRcConnection;
        *error = kErrClosingScreen2990;
    } else if (Contains(screen, "CV2980")) {
        *rcode = kRcConnection;
        *error = kErrClosingScreen2980;
    }
    // Released last, because text and answer are views into this segment.
    ReleaseSegment(cv, segment);
    return true;
}

// Every screen waiting on the key channel; a receive that brings none ends the loop. A server
// that never stops sending holds one pass no longer than kNoticeScreensPerPass screens or the
// answer time-out: what it sent beyond waits for the next pass.
void ScreenLoop(PUMCVT* cv, uint32_t* rcode, uint16_t* error, PathEntry* path) {
    const bool tunnel = Tunnel(cv);
    if (tunnel ? ContextOf(cv)->tunnel.session == 0 : path->keyChannel == kClosedChannel)
        return;
    const AnswerDeadline deadline;
    for (size_t screens = 0; screens < kNoticeScreensPerPass && !deadline.Passed(); ++screens) {
        CvKeyWait wait;
        CvKeyBuf* screen = nullptr;
        uint16_t receiveError = 0;
        // A failed receive, a plain time-out included, ends the loop without reporting
        // receiveError to the caller.
        const uint16_t status = tunnel ? CVHTTPKeyRecv_NoSend(cv, path->keyChannel, &receiveError, &wait, &screen)
                                       : CVKeyRecv(cv, path->keyChannel, &receiveError, &wait, &screen);
        if (status != 0)
            return;
        // Copied so that the buffer can be freed before the handling, which may open a box and run
        // further passes.
        const std::string bytes(screen->text, screen->count);
        CVKeyFree(cv, screen);
        if (bytes.empty())
            continue;
        if (!HandleScreen(cv, rcode, error, path, bytes))
            return;
        // The screen's handling may have released the path's key channel (an ended data channel
        // leaves it; a closed one ends the loop).
        if (tunnel ? ContextOf(cv)->tunnel.session == 0 : path->keyChannel == kClosedChannel)
            return;
    }
}

} // namespace

void NoticePass(PUMCVT* cv, uint32_t* rcode, uint16_t* error, PathEntry* path) {
    *rcode = kRcOk;
    *error = 0;
    ScreenLoop(cv, rcode, error, path);
}

void FullPathPass(PUMCVT* cv, uint32_t* rcode, uint16_t* error, PathEntry* path) {
    *rcode = kRcOk;
    *error = 0;
    LumcClientContext* c = ContextOf(cv);
    const bool tunnel = Tunnel(cv);
    if (tunnel && c->passState == kPassRunning)
        return;
    if (tunnel && c->passState == kPassBoxOrQueue)
        return NoticePass(cv, rcode, error, path);
    // Over TCP/IP a nested pass is held off once: it finds 1, sets 0 and leaves, and the next one
    // finds 0 and runs in full.
    if (!tunnel && c->passState != 0) {
        c->passState = 0;
        return;
    }
    c->passState = kPassRunning;
    ScreenLoop(cv, rcode, error, path);
    if (tunnel)
        c->passState = kPassBoxOrQueue;
    // The queue step has its own result variables, so it cannot overwrite what ScreenLoop
    // reported.
    uint32_t stepRc = 0;
    uint16_t stepError = 0;
    QueueStepWithinPass(cv, &stepRc, &stepError, path);
    c->passState = 0;
}

} // namespace lumc
