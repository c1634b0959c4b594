/*
 * Turns command text into a request block, gets it to the server and decodes the answer into an
 * rcode, up to three integers and an optional message block. EXCCMDX and EXCCMDN share Execute,
 * which builds the block with PUMCS311, exchanges it synchronously and reads the answer in the
 * narrow or the wide layout. SENDCMD builds the same block but queues it on the current path;
 * WAITCMD polls for that job by its id and reads the wide layout. SENDATTN signals the current
 * path's key channel, and SENDATTN2 then also gives up the unfinished jobs. A synchronous call
 * releases its request itself, a queued one passes to SendRequest.
 */
#include "server_command.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

#include "client_context.h"
#include "debug_trace.h"
#include "key_channel.h"
#include "little_endian.h"
#include "logon.h"
#include "message_block.h"
#include "request_format.h"

namespace lumc {
namespace {

constexpr int32_t kTraceLevel = 3;
constexpr uint8_t kCommandOrder = 1;
constexpr uint16_t kCommandCharset = 31;
constexpr char kRequestTag[] = "PUMCS311";
constexpr uint16_t kStatusOk = 0;
constexpr uint16_t kStatusDetailed = 4;

// Where the body starts and how long the host prefix is, within the first `length` bytes.
struct Prefix {
    size_t bodyAt = 0;
    size_t hostLength = 0;
};

Prefix HostPrefix(std::string_view command) {
    for (size_t i = 0; i < command.size(); ++i) {
        if (command[i] == ' ')
            return {};
        if (command[i] == ':')
            return {i + 1, i};
    }
    return {};
}

// The values count only with status 0. Status 4 is translated by its detail, and an unlisted
// detail such as 3015 gives rcode 0 but still no values. Other statuses, such as 8 or 12, become
// the rcode unchanged.
uint32_t RcodeOfAnswer(uint16_t status, uint16_t detail, bool* values) {
    *values = false;
    if (status == kStatusOk) {
        *values = true;
        return kRcOk;
    }
    if (status == kStatusDetailed) {
        switch (detail) {
        case 3012:
            return kRcNoMemory;
        case 3013:
            return kRcBadArgument;
        case 3014:
            return kRcConnection;
        case 3016:
            return kRcTransferMemory;
        default:
            return kRcOk;
        }
    }
    return status;
}

// An unknown letter ranks as an error (3), and so does the NUL that ReadAnswer passes for an id
// without a ninth character.
uint16_t SeverityOfLetter(char letter) {
    switch (letter) {
    case 'I':
        return 1;
    case 'W':
        return 2;
    case 'E':
        return 3;
    case 'S':
        return 4;
    case 'U':
        return 5;
    default:
        return 3;
    }
}

// The common reader of both answer forms.
void ReadAnswer(PUMCVT* cv, uint32_t* rcode, const void* answer, int32_t* values[3], void** message, size_t idAt,
                size_t textAt) {
    *rcode = kRcOk;
    *message = nullptr;
    // Cleared before the first return, so the caller finds zeros when there is no answer or its
    // status carries no values.
    for (int i = 0; i < 3; ++i) {
        if (values[i] != nullptr)
            *values[i] = 0;
    }
    if (answer == nullptr)
        return;
    const auto* bytes = static_cast<const uint8_t*>(answer);
    uint32_t length = 0;
    // The block states its own length, and this bounds the field and text reads below. The header
    // itself is read unconditionally, so an answer must hold at least kBlockHeaderSize bytes.
    GetU32LE(bytes + kBlockLengthAt, bytes + kBlockHeaderSize, &length);
    // A field that would reach past the stated length reads as 0 instead of touching memory behind
    // the block.
    auto u16 = [&](size_t at) {
        uint16_t v = 0;
        return at + 2 <= length && GetU16LE(bytes + at, bytes + length, &v) ? v : uint16_t{0};
    };
    auto i32 = [&](size_t at) {
        uint32_t v = 0;
        return at + 4 <= length && GetU32LE(bytes + at, bytes + length, &v) ? static_cast<int32_t>(v) : 0;
    };
    bool takeValues = false;
    *rcode = RcodeOfAnswer(u16(kErrorRcodeAt), u16(kErrorCodeAt), &takeValues);
    if (takeValues) {
        // The values lie at 32, 36 and 40. In the narrow layout offset 40 already holds the
        // message id, so PUMCS312 passes null for the third and it is skipped.
        for (int i = 0; i < 3; ++i) {
            if (values[i] != nullptr)
                *values[i] = i32(32 + 4 * i);
        }
    }
    if (length <= idAt)
        return;
    const auto* text = reinterpret_cast<const char*>(bytes);
    // Neither id nor text needs a NUL: the id ends after nine characters, the text at the end of
    // the block, or either at an earlier NUL.
    const std::string id(text + idAt, strnlen(text + idAt, std::min<size_t>(9, length - idAt)));
    std::string body;
    if (length > textAt)
        body.assign(text + textAt, strnlen(text + textAt, length - textAt));
    uint32_t ignored = 0;
    // For "LUM10001W" the ninth character is W, so the severity is 2.
    const uint16_t severity = SeverityOfLetter(id.size() >= 9 ? id[8] : '\0');
    // A failure to build the message goes to `ignored`, so it cannot replace the rcode the
    // server's status gave.
    void* block = TextMessage(cv, &ignored, id, body, kMessageKindLibrary, severity);
    *message = block;
}

// The message block of an over-long command: "LUM17070E" with the length as its insert.
void* TooLongMessage(PUMCVT* cv, int32_t length) {
    uint32_t ignored = 0;
    // The insert holds the address of the parameter, so it is valid only until this function
    // returns.
    const LumcMessageInsert insert{&length, LUMC_INSERT_LONG};
    return CatalogueMessage(cv, &ignored, "LUM17070", &insert, 1, kMessageKindLibrary, kSeverityError);
}

void SetFuncId(void* request, uint32_t funcId) {
    PutU32LEAt(static_cast<uint8_t*>(request) + kFuncIdAt, funcId);
}

// Null when there is no current path or its name is no longer in the table. The name is copied out
// because the queue calls address the path by name.
PathEntry* CurrentPath(PUMCVT* cv, std::string* name) {
    char* current = nullptr;
    uint32_t rc = 0;
    GetCurrentPath(cv, &rc, &current);
    if (rc != 0)
        return nullptr;
    *name = current;
    PathEntry* path = nullptr;
    PUMCCPAT(cv, &rc, current, &path, kPatSearch);
    return rc == 0 ? path : nullptr;
}

// EXCCMDX and EXCCMDN.
void Execute(PUMCVT* cv, uint32_t* rcode, const char* command, int32_t length, int32_t* values[3], int32_t seeds,
             void** message, bool wide) {
    *rcode = kRcOk;
    *message = nullptr;
    for (int i = 0; i < 3; ++i) {
        if (values[i] != nullptr)
            *values[i] = 0;
    }
    const std::string_view text(command == nullptr ? "" : command,
                                command == nullptr || length <= 0 ? 0 : static_cast<size_t>(length));
    DebugLine(kTraceLevel, "(EXCCMD)start seeds=%d length=%d command=%s\n", seeds, length,
              std::string(text.substr(0, kDebugLineMax / 2)).c_str());
    // Tested before the path lookup, so an over-long command gets its message even without a
    // connection. 32768 bytes pass, 32769 do not.
    if (length > kCommandMax) {
        *rcode = kRcBadArgument;
        *message = TooLongMessage(cv, length);
        return;
    }
    Prefix prefix = HostPrefix(text);
    if (prefix.hostLength >= kHostPrefixMax)
        prefix = {};
    const std::string host(text.substr(0, prefix.hostLength));
    PathEntry* path = nullptr;
    uint32_t rc = 0;
    PUMCCPAT(cv, &rc, host.c_str(), &path, kPatSearch);
    // `path` is set only when the search succeeded, so rc has to be tested before the two fields
    // are read.
    if (rc != 0 || path->mode != kPathModeServer || path->dataChannel == kClosedChannel) {
        *rcode = kRcConnection;
        return;
    }
    if (seeds == 1 || length == 0) {
        *rcode = kRcConnection;
        return;
    }
    void* request = nullptr;
    PUMCS311(cv, rcode, command, length, &request, &path);
    // PUMCS311 leaves the request null when it fails, and ReleaseSegment accepts null.
    if (*rcode != kRcOk) {
        ReleaseSegment(cv, request);
        return;
    }
    // PUMCS311 writes the narrow function id; it has to change before the transfer because the
    // answer is then read in the wide layout.
    if (wide)
        SetFuncId(request, kFuncCommandN);
    uint16_t error = 0;
    void* answer = nullptr;
    PUMCCDWR(cv, rcode, &error, path, request, &answer, message);
    // Transfer failures get codes of their own, to differ from the same codes returned before
    // anything was sent: 16 and 20 become 106, and 12 becomes 80.
    if (*rcode != kRcOk) {
        *rcode = *rcode == kRcBadArgument || *rcode == kRcConnection ? kRcTransferFailed
                 : *rcode == kRcNoMemory                             ? kRcTransferMemory
                                                                     : *rcode;
    } else {
        // The pointer is about to be reused for the message inside the answer, so whatever the
        // transfer left there is released first.
        ReleaseSegment(cv, *message);
        *message = nullptr;
        if (wide) {
            // The readers take the second value before the first, while `values` is in natural
            // order, hence index 1 before 0.
            PUMCS312N(cv, rcode, answer, values[1], values[0], values[2], message, path->mode);
        } else {
            PUMCS312(cv, rcode, answer, values[1], values[0], message, path->mode);
        }
    }
    // The request is a single block that stays ours after the transfer; the answer may be a chain,
    // so every block of it is freed.
    ReleaseSegment(cv, request);
    FreeChain(cv, answer);
    DebugLine(kTraceLevel, "(EXCCMD)end rcode=%d\n", *rcode);
}

} // namespace

void PUMCS311(PUMCVT* cv, uint32_t* rcode, const char* command, int32_t length, void** request, PathEntry** path) {
    *rcode = kRcOk;
    *request = nullptr;
    const std::string_view text(command == nullptr ? "" : command,
                                command == nullptr || length <= 0 ? 0 : static_cast<size_t>(length));
    const Prefix prefix = HostPrefix(text);
    const std::string host(text.substr(0, prefix.hostLength));
    uint32_t rc = 0;
    PathEntry* found = nullptr;
    PUMCCPAT(cv, &rc, host.c_str(), &found, kPatSearch);
    if (rc != 0) {
        *rcode = kRcConnection;
        return;
    }
    *path = found;
    // The path is handed out before this test, so a caller may see it set together with rcode 20.
    if (found->mode != kPathModeServer) {
        *rcode = kRcConnection;
        return;
    }
    const std::string_view rest = text.substr(prefix.bodyAt);
    // The body ends at a NUL even when `length` goes further: "ab", a NUL and "cd" with length 5
    // send two bytes.
    const size_t body = strnlen(rest.data(), rest.size());
    void* block = nullptr;
    int32_t segRc = 0;
    XASGSG0(cv, &segRc, kRequestTag, static_cast<uint32_t>(body + kBlockHeaderSize), 0, &block);
    if (segRc != 0) {
        *rcode = static_cast<uint32_t>(segRc);
        return;
    }
    auto* bytes = static_cast<uint8_t*>(block);
    // Clears the reserved header bytes, which would otherwise carry whatever the segment held
    // before.
    std::memset(bytes, 0, kBlockHeaderSize);
    bytes[kByteOrderAt] = bytes[kByteOrderAgainAt] = kCommandOrder;
    PutU16LEAt(bytes + kCharsetAt, kCommandCharset);
    PutU16LEAt(bytes + kCharsetAgainAt, kCommandCharset);
    PutU32LEAt(bytes + kFuncIdAt, kFuncCommand);
    // The length counts the header too: "select a" has 8 bytes, so the block says 40.
    PutU32LEAt(bytes + kBlockLengthAt, static_cast<uint32_t>(body + kBlockHeaderSize));
    std::memcpy(bytes + kBlockHeaderSize, rest.data(), body);
    // The packet writer follows these links, so a single block must end its chain explicitly.
    LumcSetNextBlock(block, nullptr);
    *request = block;
}

void PUMCS312(PUMCVT* cv, uint32_t* rcode, const void* answer, int32_t* second, int32_t* first, void** message,
              uint32_t /*pathMode*/) {
    int32_t* values[3] = {first, second, nullptr};
    ReadAnswer(cv, rcode, answer, values, message, 40, 56);
}

void PUMCS312N(PUMCVT* cv, uint32_t* rcode, const void* answer, int32_t* second, int32_t* first, int32_t* third,
               void** message, uint32_t /*pathMode*/) {
    int32_t* values[3] = {first, second, third};
    ReadAnswer(cv, rcode, answer, values, message, 44, 60);
}

} // namespace lumc

using namespace lumc;

extern "C" void EXCCMDX(PUMCVT* cv, uint32_t* rcode, const char* command, int32_t length, int32_t* second,
                        int32_t* first, int32_t seeds, void** message) {
    int32_t* values[3] = {first, second, nullptr};
    Execute(cv, rcode, command, length, values, seeds, message, false);
}

extern "C" void EXCCMDN(PUMCVT* cv, uint32_t* rcode, const char* command, int32_t length, int32_t* second,
                        int32_t* first, int32_t* third, int32_t seeds, void** message) {
    int32_t* values[3] = {first, second, third};
    Execute(cv, rcode, command, length, values, seeds, message, true);
}

extern "C" void SENDCMD(PUMCVT* cv, uint32_t* rcode, const char* command, uint32_t* jobId, char* msgId, char* msgText) {
    *rcode = kRcOk;
    ClearMessage(msgId, msgText);
    const size_t length = command == nullptr ? 0 : std::strlen(command);
    // Compared as size_t, before the cast to int32_t below could change a huge length.
    if (length > static_cast<size_t>(kCommandMax)) {
        *rcode = kRcBadArgument;
        HandOutMessage(cv, TooLongMessage(cv, static_cast<int32_t>(length)), msgId, msgText);
        if (msgId != nullptr)
            msgId[8] = '\0'; // the id alone in an id buffer
        return;
    }
    std::string name;
    // Checked before the request is built, because the command is queued under this path's name.
    if (CurrentPath(cv, &name) == nullptr) {
        *rcode = kRcConnection;
        return;
    }
    void* request = nullptr;
    PathEntry* path = nullptr;
    PUMCS311(cv, rcode, command, static_cast<int32_t>(length), &request, &path);
    if (*rcode != kRcOk) {
        ReleaseSegment(cv, request);
        return;
    }
    SetFuncId(request, kFuncCommandN);
    // The prefix had to name a known path, but the command travels on the current one.
    SendRequest(cv, rcode, name.c_str(), request, jobId, msgId, msgText);
}

extern "C" void WAITCMD(PUMCVT* cv, uint32_t* rcode, uint32_t jobId, uint32_t* done, int32_t* second, int32_t* first,
                        int32_t* third, char* msgId, char* msgText) {
    *rcode = kRcOk;
    *done = 0;
    *second = *first = *third = 0;
    ClearMessage(msgId, msgText);
    std::string name;
    PathEntry* path = CurrentPath(cv, &name);
    if (path == nullptr) {
        *rcode = kRcConnection;
        return;
    }
    void* answer = nullptr;
    uint32_t rc = 0;
    // One poll: when the job is not finished, `done` stays 0 and the values keep the zeros set
    // above.
    WaitRequest(cv, &rc, name.c_str(), jobId, done, &answer, msgId, msgText);
    if (rc != 0)
        *rcode = rc;
    // An arrived answer decides the rcode, replacing one set from WaitRequest. The wide reader
    // fits because SENDCMD sends kFuncCommandN.
    if (*done != 0 && answer != nullptr) {
        void* message = nullptr;
        PUMCS312N(cv, rcode, answer, second, first, third, &message, path->mode);
        HandOutMessage(cv, message, msgId, msgText);
    }
    FreeChain(cv, answer);
}

extern "C" void SENDATTN(PUMCVT* cv, uint32_t* rcode) {
    *rcode = kRcOk;
    std::string name;
    PathEntry* path = CurrentPath(cv, &name);
    // Without a current path there is nothing to interrupt, and the rcode stays 0.
    if (path == nullptr)
        return;
    // The outcome of the send is not reported.
    CvKeyWait wait{kWaitBlocking, 1};
    uint16_t error = 0;
    const CvKeyData none{};
    if (ContextOf(cv)->protocol == kProtocolHttp) {
        CVHTTPKeySend_NoRecv(cv, path->keyChannel, &error, &wait, kKeyAttention, &none);
    } else if (path->keyChannel != kClosedChannel) {
        CVKeySend(cv, path->keyChannel, &error, &wait, kKeyAttention, &none);
    }
}

extern "C" void SENDATTN2(PUMCVT* cv, uint32_t* rcode) {
    // The attention goes out first, so the server is told to stop; AbandonJobs then marks the
    // unfinished jobs answered, and the next WAITCMD returns without waiting for the server.
    SENDATTN(cv, rcode);
    std::string name;
    if (PathEntry* path = CurrentPath(cv, &name))
        AbandonJobs(cv, path);
}
