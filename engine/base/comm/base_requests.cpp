/*
 * Sends the client's own requests to the analysis server and turns the answers into return codes
 * and output parameters. The exports pass a small fill function to Exchange, directly or through
 * Note, which builds the request, queues it and polls until the answer chain is there. The chain
 * then belongs to the export, which reads it through Block and frees it on every way out. The user
 * list works differently: its answer is fetched once and kept in a cursor between calls. The
 * notice program start uses no connection and launches a separate process.
 */
#include "base_requests.h"

#include <spawn.h>
#include <strings.h>
#include <sys/wait.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "client_context.h"
#include "little_endian.h"
#include "message_block.h"
#include "platform_standins.h"
#include "process_state.h"
#include "request_format.h"
#include "server_path.h"

// Handed to posix_spawnp, so the display program inherits this process's environment.
extern char** environ;

namespace lumc {
namespace {

// Offsets into answer blocks. In the account answer they follow from the record size: the user's
// record at 48 is 516 bytes long and ends at 564, where the group count stands.
constexpr size_t kCodeAt = 40;
constexpr size_t kDataAt = 48;
constexpr size_t kUserListRecordsAt = 60;
constexpr size_t kGroupCountAt = 564;
constexpr size_t kGroupsAt = 572;
// The two sizes fill a user list record exactly: 8 bytes of numbers, 255 of name and 257 of
// comment make 520. They are also the buffer sizes the caller of LUMC_GetUserList must provide.
constexpr size_t kUserNameSize = 255;
constexpr size_t kUserCommentSize = 257;
constexpr size_t kUserListErrorTextMax = 255;
constexpr char kCursorNoMemory[] = "Not enough memory. (VWGTACLS)";

// A received answer block, read only within its own length.
struct Block {
    const uint8_t* bytes = nullptr;
    // Taken from the block's own header; the reads below are checked against it.
    uint32_t length = 0;

    // The header must be present in full, as its length field is read before anything is known
    // about the block.
    explicit Block(const void* block) : bytes(static_cast<const uint8_t*>(block)) {
        GetU32LE(bytes + kBlockLengthAt, bytes + kBlockHeaderSize, &length);
    }
    // A field beyond the block reads as 0, just like a real 0. A caller that must tell the two
    // apart has to compare `length` itself, as LumcPermitForceKillState does.
    uint32_t U32(size_t at) const {
        uint32_t value = 0;
        return at + 4 <= length && GetU32LE(bytes + at, bytes + length, &value) ? value : 0;
    }
    // The NUL-terminated text at `at`, at most `max` characters, within the block.
    std::string Text(size_t at, size_t max) const {
        if (at >= length)
            return {};
        const auto* start = reinterpret_cast<const char*>(bytes + at);
        // The smaller of the rest of the block and `max` limits the search for the NUL, so an
        // unterminated text ends there instead of running on.
        const size_t room = std::min<size_t>(length - at, max);
        return std::string(start, strnlen(start, room));
    }
};

// Copies at most size - 1 characters and then terminates, so `size` must be at least 1. A null
// `out` means the caller does not want the text.
void CopyOut(char* out, const std::string& text, size_t size) {
    if (out == nullptr)
        return;
    const size_t n = std::min(text.size(), size - 1);
    std::memcpy(out, text.data(), n);
    out[n] = '\0';
}

// The id and text of a message block at `at` of an answer block.
void MessageOut(const Block& block, size_t at, char* msgId, char* msgText, size_t textMax = kMessageTextSize - 1) {
    CopyOut(msgId, block.Text(at + kMessageIdAt, kMessageIdSize - 1), kMessageIdSize);
    // `textMax` limits what is read, kMessageTextSize what is written. The user list passes a
    // smaller `textMax` for one of its messages.
    CopyOut(msgText, block.Text(at + kMessageTextAt, textMax), kMessageTextSize);
}

// A cleared request block with its header; null with *rcode when memory is short.
uint8_t* NewRequest(PUMCVT* cv, uint32_t* rcode, uint32_t funcId, uint32_t length) {
    void* segment = nullptr;
    int32_t rc = 0;
    ASGSG0(cv, &rc, length, 0, &segment);
    if (rc != 0) {
        *rcode = static_cast<uint32_t>(rc);
        return nullptr;
    }
    // Fill functions write only their own fields and PutName adds no NUL, so both depend on the
    // block being zero beforehand.
    std::memset(segment, 0, length);
    LumcClientContext* c = ContextOf(cv);
    BlockHeader header;
    // The character set comes from the context, so a language query that changes charsetCode
    // affects the requests built after it.
    header.charset = c->charsetCode;
    header.funcId = funcId;
    header.length = length;
    PutBlockHeader(segment, header);
    auto* bytes = static_cast<uint8_t*>(segment);
    // An order flag of 0 in the context leaves the two header bytes as PutBlockHeader wrote them.
    if (c->byteOrder != 0)
        bytes[kByteOrderAt] = bytes[kByteOrderAgainAt] = c->byteOrder;
    LumcSetNextBlock(segment, nullptr);
    return bytes;
}

// The common exchange: the request built by `fill` goes out queued on the current path and is
// polled until done. rcode 0 with the answer chain in *answer (the caller frees it), or the
// failure with the message copied out.
template <typename Fill>
uint32_t Exchange(PUMCVT* cv, uint32_t funcId, uint32_t length, Fill fill, void** answer, char* msgId, char* msgText) {
    *answer = nullptr;
    uint32_t rc = 0;
    char* name = nullptr;
    // The path is looked up before the request is allocated, so this failure leaves nothing to
    // free.
    GetCurrentPath(cv, &rc, &name);
    if (rc != 0)
        return rc;
    uint8_t* request = NewRequest(cv, &rc, funcId, length);
    if (request == nullptr)
        return rc;
    fill(request);
    // One copy of the name serves the send, the lookup and every poll, whatever becomes of the
    // pointer during the wait.
    const std::string pathName(name);
    uint32_t job = 0;
    SendRequest(cv, &rc, pathName.c_str(), request, &job, msgId, msgText);
    if (rc != 0)
        return rc;
    if (job == 0)
        return kRcNotFound; // nothing was queued (SendRequest freed the request)
    PathEntry* path = nullptr;
    uint32_t found = 0;
    // A failed lookup is not an error here: `found` merely decides whether the loop makes queue
    // steps itself or only polls.
    PUMCCPAT(cv, &found, pathName.c_str(), &path, kPatSearch);
    for (uint32_t done = 0; done == 0;) {
        if (found == 0 && path->keyMode != kKeyModeNotice) {
            // The step's own results are dropped. Only WaitRequest ends the loop, by setting
            // `done` or returning a failure.
            uint32_t stepRc = 0;
            uint16_t stepError = 0;
            QueueStep(cv, &stepRc, &stepError, path);
        }
        WaitRequest(cv, &rc, pathName.c_str(), job, &done, answer, msgId, msgText);
        if (rc != 0)
            return rc;
    }
    return kRcOk;
}

// An exchange whose answer only counts by its rcode.
template <typename Fill>
void Note(PUMCVT* cv, uint32_t* rcode, uint32_t funcId, uint32_t length, Fill fill, char* msgId, char* msgText) {
    *rcode = kRcOk;
    // The exports pass msgId and msgText through here; the internal callers pass null for both
    // because they want no message.
    ClearMessage(msgId, msgText);
    void* answer = nullptr;
    *rcode = Exchange(cv, funcId, length, fill, &answer, msgId, msgText);
    // Freed after failures too, since Exchange sets `answer` to null before it does anything else.
    FreeChain(cv, answer);
}

// Writes no terminator and relies on the cleared block. `max` is one less than the field: a name
// of 15 characters at 32 in a 48-byte request leaves byte 47 as the NUL.
void PutName(uint8_t* at, const char* name, size_t max) {
    if (name != nullptr)
        std::memcpy(at, name, strnlen(name, max));
}

// State of one user list between calls, held by the caller as an opaque pointer. `first` owns the
// whole answer chain; `current` and `record` only point into it, at the next record to hand out.
// `handedOut` counts across all blocks.
struct UserListCursor {
    uint32_t handedOut;
    void* first;
    void* current;
    uint8_t* record;
};

// Frees from `first`, because `current` moves on and would miss the blocks already read. Setting
// the caller's pointer to null makes its next call start a new list.
void ReleaseCursor(PUMCVT* cv, void** ca) {
    auto* cursor = static_cast<UserListCursor*>(*ca);
    if (cursor != nullptr) {
        FreeChain(cv, cursor->first);
        std::free(cursor);
    }
    *ca = nullptr;
}

} // namespace

void LumcNoteClientVersion(PUMCVT* cv, uint32_t* rcode, uint32_t version) {
    Note(
        cv, rcode, kFuncClientVersion, 36, [&](uint8_t* r) { PutU32LEAt(r + 32, version); }, nullptr, nullptr);
}

void StartNoticeProgram(PUMCVT* /*cv*/, uint32_t* rcode, const char* text) {
    *rcode = kRcOk;
    // Read at each start, so a changed variable takes effect with the next notice. An empty value
    // counts as unset.
    const char* named = std::getenv(kNoticeProgramVariable);
    const std::string program = named != nullptr && named[0] != '\0' ? named : kNoticeProgramDefault;
    // An argument vector and no shell: the text comes from the server.
    std::string argument(text == nullptr ? "" : text);
    char* argv[] = {const_cast<char*>(program.c_str()), argument.data(), nullptr};
    pid_t child = 0;
    // posix_spawnp returns the error number itself and does not report through errno.
    const int e = posix_spawnp(&child, program.c_str(), nullptr, nullptr, argv, environ);
    if (e != 0) {
        *rcode = e == ENOENT || e == EACCES || e == ENOEXEC || e == ENOTDIR ? kRcProgramNotFound
                 : e == ENOMEM || e == E2BIG                                ? kRcNoMemory
                                                                            : kRcBadArgument;
        // No child exists here, so the waiting thread below must not be started.
        return;
    }
    // Not waited for, but reaped when it ends, so no zombie is left behind.
    std::thread([child] {
        int status = 0;
        // A signal can interrupt waitpid before the child ends; only that case is retried. The
        // thread holds its own copy of the pid because this function has returned by then.
        while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
}

} // namespace lumc

using namespace lumc;

// *version is written only when an answer arrived. An old server echoes the unknown FUNC_ID and
// gives version 0, with rcode still 0.
extern "C" void PUMC_GetVersion(PUMCVT* cv, uint32_t* rcode, uint32_t* version, char* msgId, char* msgText) {
    *rcode = kRcOk;
    ClearMessage(msgId, msgText);
    void* answer = nullptr;
    *rcode = Exchange(
        cv, kFuncVersion, 32, [](uint8_t*) {}, &answer, msgId, msgText);
    if (*rcode == kRcOk && answer != nullptr) {
        const Block block(answer);
        *version = block.U32(kFuncIdAt) == kFuncUnknownToServer ? 0 : block.U32(32);
    }
    FreeChain(cv, answer);
}

extern "C" void CSYS_GetEnvSV(PUMCVT* cv, uint32_t* rcode, const char* name, char* value, char* msgId, char* msgText) {
    *rcode = kRcOk;
    ClearMessage(msgId, msgText);
    void* answer = nullptr;
    *rcode = Exchange(
        cv, kFuncEnvironment, 176, [&](uint8_t* r) { PutName(r + kDataAt, name, kEnvironmentNameMax); }, &answer, msgId,
        msgText);
    if (*rcode == kRcOk && answer != nullptr) {
        const Block block(answer);
        // A nonzero code leaves both `value` and rcode as they are, so a caller can preset a
        // default. The buffer must hold kEnvironmentValueMax + 1 bytes, 1024.
        if (block.U32(kCodeAt) == 0)
            CopyOut(value, block.Text(kDataAt, kEnvironmentValueMax), kEnvironmentValueMax + 1);
    }
    FreeChain(cv, answer);
}

// Goes over the chain twice: first to add up the data the blocks really carry, then to copy it
// into a new segment. *size and *data are set only after the copy, and the segment then belongs to
// the caller.
extern "C" void GETSG1(PUMCVT* cv, uint32_t* rcode, const char* name, uint32_t* size, void** data, char* msgId,
                       char* msgText) {
    *rcode = kRcOk;
    ClearMessage(msgId, msgText);
    void* answer = nullptr;
    *rcode = Exchange(
        cv, kFuncGetSegment, 48, [&](uint8_t* r) { PutName(r + 32, name, kSegmentNameMax); }, &answer, msgId, msgText);
    if (*rcode != kRcOk || answer == nullptr) {
        FreeChain(cv, answer);
        return;
    }
    const Block first(answer);
    if (const uint32_t code = first.U32(32); code != 0) {
        *rcode = code;
        FreeChain(cv, answer);
        return;
    }
    const uint32_t total = first.U32(36);
    // 64 bits wide, because several 32-bit block lengths could overflow a 32-bit sum.
    uint64_t carried = 0;
    for (void* b = answer; b != nullptr; b = LumcGetNextBlock(b)) {
        const Block block(b);
        // Data starts at 40 in every block, so a block of 48 bytes carries 8. Without the test a
        // block shorter than 40 would wrap around to a huge count.
        carried += block.length > 40 ? block.length - 40 : 0;
    }
    // Never allocated from the announced size alone: the chain must carry it.
    if (total > carried) {
        *rcode = kRcConnection;
        FreeChain(cv, answer);
        return;
    }
    void* segment = nullptr;
    int32_t rc = 0;
    XASGSGH(cv, &rc, "PUMCAUGT", total, total, 0, &segment);
    if (rc != 0) {
        *rcode = static_cast<uint32_t>(rc);
        FreeChain(cv, answer);
        return;
    }
    uint32_t copied = 0;
    for (void* b = answer; b != nullptr && copied < total; b = LumcGetNextBlock(b)) {
        const Block block(b);
        // The second limit keeps the copy inside the segment when the blocks carry more than
        // `total`; the surplus is ignored. The check above ensures that they do not carry less.
        const uint32_t piece = std::min(block.length > 40 ? block.length - 40 : 0u, total - copied);
        std::memcpy(static_cast<char*>(segment) + copied, block.bytes + 40, piece);
        copied += piece;
    }
    *size = total;
    *data = segment;
    FreeChain(cv, answer);
}

extern "C" void DELSG1(PUMCVT* cv, uint32_t* rcode, const char* name, char* msgId, char* msgText) {
    *rcode = kRcOk;
    ClearMessage(msgId, msgText);
    void* answer = nullptr;
    *rcode = Exchange(
        cv, kFuncDeleteSegment, 48, [&](uint8_t* r) { PutName(r + 32, name, kSegmentNameMax); }, &answer, msgId,
        msgText);
    if (*rcode == kRcOk && answer != nullptr) {
        // The unknown FUNC_ID is itself returned as rcode, 0xFFFFFFFF, which separates an old
        // server from a code sent by one that knows the request.
        const Block block(answer);
        *rcode = block.U32(kFuncIdAt) == kFuncUnknownToServer ? kFuncUnknownToServer : block.U32(32);
    }
    FreeChain(cv, answer);
}

// Type 1 means "follow the user's locale" and is resolved here, so neither the context nor the
// server sees the 1. Other types are stored as given. The context keeps the new type even if
// telling the server fails.
extern "C" void SetUseLanguageType(PUMCVT* cv, uint32_t* rcode, uint16_t type) {
    *rcode = kRcOk;
    LumcClientContext* c = ContextOf(cv);
    if (c == nullptr) {
        *rcode = kRcBadArgument;
        return;
    }
    c->languageType = kLanguageEnglish;
    if (type == 1) {
        const std::optional<std::string> locale = UserDefaultLocaleName();
        // Compares prefixes without regard to case: "Japanese_Japan.932" matches on its first five
        // letters. A missing locale counts as English.
        const bool japanese =
            locale && (strncasecmp(locale->c_str(), "JPN", 3) == 0 || strncasecmp(locale->c_str(), "JAPAN", 5) == 0);
        c->languageType = japanese ? kLanguageJapanese : kLanguageEnglish;
    } else {
        c->languageType = type;
    }
    const uint16_t stored = c->languageType;
    Note(
        cv, rcode, kFuncLanguage, 34, [&](uint8_t* r) { PutU16LEAt(r + 32, stored); }, nullptr, nullptr);
}

extern "C" void GetUseLanguageType(PUMCVT* cv, uint32_t* rcode, uint16_t* type) {
    *rcode = kRcOk;
    // Looks in three places in turn: the given context, the context of the process's handle, then
    // the user's locale.
    if (LumcClientContext* c = ContextOf(cv)) {
        // A query can change the context: an unset type is fixed as Japanese together with the
        // Shift-JIS character set, which later request headers then carry.
        if (c->languageType == 0) {
            c->languageType = kLanguageJapanese;
            c->charsetCode = kCharsetSjis;
        }
        *type = c->languageType;
        return;
    }
    // Here an unset type is only reported as Japanese; the process's context is not changed.
    if (LumcClientContext* c = ContextOf(Process().handle)) {
        *type = c->languageType == 0 ? kLanguageJapanese : c->languageType;
        return;
    }
    const std::optional<std::string> locale = UserDefaultLocaleName();
    const bool japanese =
        locale && (strncasecmp(locale->c_str(), "JPN", 3) == 0 || strncasecmp(locale->c_str(), "JAPAN", 5) == 0);
    *type = japanese ? kLanguageJapanese : kLanguageEnglish;
}

extern "C" void LumcNoteAppKind(PUMCVT* cv, uint32_t* rcode, uint32_t kind1, uint32_t kind2, uint32_t kind3,
                                char* msgId, char* msgText) {
    *rcode = kRcOk;
    ClearMessage(msgId, msgText);
    void* answer = nullptr;
    *rcode = Exchange(
        cv, kFuncAppKind, 60,
        [&](uint8_t* r) {
            PutU32LEAt(r + 48, kind1);
            PutU32LEAt(r + 52, kind2);
            PutU32LEAt(r + 56, kind3);
        },
        &answer, msgId, msgText);
    if (*rcode == kRcOk && answer != nullptr) {
        const Block block(answer);
        if (const uint32_t code = block.U32(kCodeAt); code != 0) {
            *rcode = code;
            // Offset 48 holds the message when the code is nonzero and the notice when it is 0, so
            // the code must be tested first.
            MessageOut(block, kDataAt, msgId, msgText);
        } else if (block.length > kDataAt) {
            const std::string notice = block.Text(kDataAt, kAppKindNoticeMax);
            // A display program that cannot be started does not fail the request, which the server
            // has already accepted.
            uint32_t ignored = 0;
            if (!notice.empty())
                StartNoticeProgram(cv, &ignored, notice.c_str());
        }
    }
    FreeChain(cv, answer);
}

extern "C" void LumcNoteUserStat(PUMCVT* cv, uint32_t* rcode, uint32_t state, char* msgId, char* msgText) {
    Note(
        cv, rcode, kFuncUserStat, 52, [&](uint8_t* r) { PutU32LEAt(r + 48, state); }, msgId, msgText);
}

extern "C" void LumcPermitForceKill(PUMCVT* cv, uint32_t* rcode, uint32_t permit, char* msgId, char* msgText) {
    Note(
        cv, rcode, kFuncPermitForceKill, 52, [&](uint8_t* r) { PutU32LEAt(r + 48, permit); }, msgId, msgText);
}

extern "C" void LumcPermitForceKillState(PUMCVT* cv, uint32_t* rcode, uint32_t* state, char* msgId, char* msgText) {
    *rcode = kRcOk;
    ClearMessage(msgId, msgText);
    void* answer = nullptr;
    *rcode = Exchange(
        cv, kFuncForceKillState, 48, [](uint8_t*) {}, &answer, msgId, msgText);
    if (*rcode == kRcOk && answer != nullptr) {
        const Block block(answer);
        // The length test is needed because U32 would give 0 for a missing field, which looks like
        // a real state. *state then keeps the caller's value.
        if (block.U32(kCodeAt) == 0 && block.length >= kDataAt + 4)
            *state = block.U32(kDataAt);
    }
    FreeChain(cv, answer);
}

extern "C" void LUMCSV_GetKestUserInfo(PUMCVT* cv, uint32_t* rcode, LUMCSV_KESTACCOUNT* info, char* msgId,
                                       char* msgText) {
    *rcode = kRcOk;
    ClearMessage(msgId, msgText);
    // Cleared before the exchange, so after any failure `groups` is null and
    // LUMCSV_FreeKestUserInfo can be called regardless.
    std::memset(info, 0, sizeof *info);
    void* answer = nullptr;
    *rcode = Exchange(
        cv, kFuncUserInfo, 48, [](uint8_t*) {}, &answer, msgId, msgText);
    if (*rcode != kRcOk || answer == nullptr) {
        FreeChain(cv, answer);
        return;
    }
    const Block block(answer);
    // Reads one 516-byte record, used for the user and the groups alike: id at 0, name at 4,
    // comment at 260.
    auto readRecord = [&](size_t at, LUMCSV_KESTUSERINFO* record) {
        record->id = static_cast<int32_t>(block.U32(at));
        CopyOut(record->name, block.Text(at + 4, sizeof record->name - 1), sizeof record->name);
        CopyOut(record->comment, block.Text(at + 260, sizeof record->comment - 1), sizeof record->comment);
    };
    if (const uint32_t code = block.U32(kCodeAt); code != 0) {
        *rcode = code;
        MessageOut(block, kDataAt, msgId, msgText);
    } else if (block.length < kGroupsAt) {
        *rcode = kRcConnection;
    } else {
        const uint32_t count = block.U32(kGroupCountAt);
        // Dividing the room avoids the overflow that multiplying a large count could cause. An
        // answer of 1604 bytes has 1032 after offset 572, so at most 2 groups are accepted.
        if (count > (block.length - kGroupsAt) / kAccountRecordSize) {
            *rcode = kRcConnection; // the groups would run past the answer
        } else {
            readRecord(kDataAt, &info->user);
            if (count != 0) {
                info->groups = static_cast<LUMCSV_KESTUSERINFO*>(std::calloc(count, sizeof(LUMCSV_KESTUSERINFO)));
                if (info->groups == nullptr) {
                    // The user has been filled in by now; clearing it again keeps a failed call
                    // from returning half an account.
                    std::memset(info, 0, sizeof *info);
                    *rcode = kRcNoMemory;
                }
            }
            if (*rcode == kRcOk) {
                // Set only once the array exists, so a nonzero groupCount comes with `groups`
                // allocated.
                info->groupCount = count;
                for (uint32_t i = 0; i < count; ++i)
                    readRecord(kGroupsAt + i * kAccountRecordSize, &info->groups[i]);
            }
        }
    }
    FreeChain(cv, answer);
}

// Frees only the array, which calloc provided; the structure itself stays the caller's. The null
// pointer left behind makes a second call harmless.
extern "C" void LUMCSV_FreeKestUserInfo(LUMCSV_KESTACCOUNT* info) {
    if (info == nullptr)
        return;
    std::free(info->groups);
    info->groups = nullptr;
}

// Hands out one user per call. A null *ca fetches the whole list first; later calls only walk
// through the kept answer. The end of the list and every failure release the cursor, so a caller
// needs opt 1 only to stop early.
extern "C" void LUMC_GetUserList(PUMCVT* cv, uint32_t* rcode, void** ca, int32_t opt, int32_t /*kind*/,
                                 int32_t targetid, uint32_t* type, uint32_t* lin_id, char* name, char* comment,
                                 char* msgId, char* msgText) {
    *rcode = kRcOk;
    ClearMessage(msgId, msgText);
    if (opt == 1)
        return ReleaseCursor(cv, ca);
    if (*ca == nullptr) {
        auto* cursor = static_cast<UserListCursor*>(std::calloc(1, sizeof(UserListCursor)));
        if (cursor == nullptr) {
            CopyOut(msgText, kCursorNoMemory, kMessageTextSize);
            *rcode = kRcBadArgument;
            return;
        }
        *ca = cursor;
        char* path = nullptr;
        uint32_t rc = 0;
        GetCurrentPath(cv, &rc, &path);
        uint8_t* request = rc == 0 ? NewRequest(cv, &rc, kFuncUserList, 60) : nullptr;
        if (request == nullptr) {
            *rcode = rc;
            return ReleaseCursor(cv, ca);
        }
        // Body of the request; 60 bytes were reserved and the rest stays zero.
        PutU32LEAt(request + 32, 2);
        PutU32LEAt(request + 36, static_cast<uint32_t>(targetid));
        void* answer = nullptr;
        reqstr(cv, &rc, path, request, &answer);
        // Unlike SendRequest in Exchange, reqstr leaves the request to be released here, whether
        // or not it succeeded.
        ReleaseSegment(cv, request);
        if (rc != 0) {
            *rcode = rc;
            if (rc == kRcConnection && answer != nullptr)
                MessageOut(Block(answer), kBlockHeaderSize, msgId, msgText, kUserListErrorTextMax);
            // The cursor does not own the answer yet, so ReleaseCursor would not free it.
            FreeChain(cv, answer);
            return ReleaseCursor(cv, ca);
        }
        // From here on the cursor owns the chain, and releasing the cursor is enough on the ways
        // out below.
        cursor->first = answer;
        const Block first(answer);
        // This answer has its code at 48, not at kCodeAt; offset 40 holds the total.
        if (const uint32_t code = first.U32(48); code != 0) {
            *rcode = code;
            MessageOut(first, kUserListRecordsAt, msgId, msgText);
            return ReleaseCursor(cv, ca);
        }
        cursor->current = answer;
        cursor->record = static_cast<uint8_t*>(answer) + kUserListRecordsAt;
    }
    auto* cursor = static_cast<UserListCursor*>(*ca);
    // The total stands in the first block only, hence `first` and not `current`. With a total of 0
    // the very first call ends the list.
    if (cursor->handedOut == Block(cursor->first).U32(40) || cursor->current == nullptr) {
        *rcode = kRcEndOfList;
        return ReleaseCursor(cv, ca);
    }
    const Block block(cursor->current);
    auto* bytes = static_cast<uint8_t*>(cursor->current);
    const size_t at = static_cast<size_t>(cursor->record - bytes);
    if (at + kUserListRecordSize > block.length) {
        *rcode = kRcConnection; // the counts run past the block
        return ReleaseCursor(cv, ca);
    }
    *type = block.U32(at);
    *lin_id = block.U32(at + 4);
    CopyOut(name, block.Text(at + 8, kUserNameSize - 1), kUserNameSize);
    CopyOut(comment, block.Text(at + 263, kUserCommentSize - 1), kUserCommentSize);
    ++cursor->handedOut;
    // The count of records taken from this block is kept in the block itself. With two records per
    // block, the second call makes it 2, which reaches the count at 52 and moves the cursor to the
    // next block.
    const uint32_t inBlock = block.U32(44) + 1;
    PutU32LEAt(bytes + 44, inBlock);
    if (inBlock >= block.U32(52)) {
        // After the last block this is null, and the next call reports the end of the list.
        cursor->current = LumcGetNextBlock(cursor->current);
        cursor->record = cursor->current == nullptr ? nullptr : static_cast<uint8_t*>(cursor->current) + 60;
    } else {
        cursor->record += kUserListRecordSize;
    }
}
