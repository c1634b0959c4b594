// The request road of the engine's client libraries: reqstr, SendRequest, WaitRequest, the pump
// passes and the message block of a failure (PUMCCERR).
//
// Mended against the original: SendRequest frees every block of the chain it was given (not only
// the first), and a queued job whose write or read failed without a message block is reported done
// from its "answered" flag, so a polling client is never left waiting.
#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "client_context.h"
#include "error_log.h"
#include "key_channel.h"
#include "message_block.h"
#include "process_state.h"
#include "request_format.h"
#include "server_path.h"
#include "thread_timer.h"
#include "utilities.h"

namespace lumc {
namespace {

// False while the context has no path table or its inUse field is zero. SendRequest and
// WaitRequest then return with rcode still kRcOk.
bool PathInUse(PUMCVT* cv) {
    const PathTable* table = PathTableOf(cv);
    return table != nullptr && table->inUse != 0;
}

// One pump pass with a pass clock: the full pass once a minute, the short one otherwise.
void ClockedPass(PUMCVT* cv, int clock) {
    uint32_t rc = 0;
    uint32_t& start = ContextOf(cv)->passClocks[clock];
    // Setting the lowest bit keeps the tick from being 0, the value that marks a stopped clock; it
    // shifts the time by at most 1 ms.
    const uint32_t now = TickCountMs() | 1u;
    if (start == 0) {
        // The first call starts the clock and still takes the short pass. The unsigned difference
        // below stays right when the tick count wraps: from 0xFFFFFFFF to 1 is 2.
        start = now;
    } else if (now - start >= kFullPassSeconds * 1000u) {
        // Stops the clock, so the next call starts a new interval with a short pass.
        start = 0;
        PUMCCAYT(cv, &rc);
        return;
    }
    PUMCCAYT_EX(cv, &rc);
}

// Visits every path that the pump advances, with `step`.
template <typename Step> void EveryPumpedPath(PUMCVT* cv, Step step) {
    PathTable* table = PathTableOf(cv);
    if (table == nullptr || table->inUse == 0)
        return;
    // Walks the whole capacity and skips entries without a name, so used entries need not lie
    // together at the front.
    for (uint32_t i = 0; i < table->capacity; ++i) {
        PathEntry& path = table->entries[i];
        if (path.name != nullptr && path.mode == kPathModeServer && path.keyMode == kKeyModeNotice)
            step(&path);
    }
}

} // namespace

// Sends the chain through the write operation in the path's slot, which keeps this code
// independent of the transport. After a failure *message holds the operation's own block or one
// from PUMCCERR, and is null if none could be made. After a success *error is zeroed, whatever the
// operation left there.
void PUMCCWRT(PUMCVT* cv, uint32_t* rcode, uint16_t* error, PathEntry* path, void* request, void** message) {
    *rcode = kRcOk;
    *message = nullptr;
    auto write = SlotOf<WriteOperation>(path, kSlotWrite);
    if (write == nullptr || path->mode != kPathModeServer) {
        *rcode = kRcConnection;
        *error = kErrOtherMode;
    } else {
        write(cv, rcode, error, path, request, message);
    }
    if (*rcode != kRcOk) {
        // A failure to build the message goes into this variable, so it cannot replace the rcode
        // of the transport failure.
        uint32_t ignored = 0;
        if (*message == nullptr)
            PUMCCERR(cv, &ignored, path, *rcode, *error, message);
    } else {
        *error = 0;
    }
}

// The reading half, with the same handling of rcode, error and message as PUMCCWRT. When the path
// is refused, *answer is left untouched; PUMCCDWR clears it before calling.
void PUMCCRED(PUMCVT* cv, uint32_t* rcode, uint16_t* error, PathEntry* path, void** answer, void** message) {
    *rcode = kRcOk;
    *message = nullptr;
    auto read = SlotOf<ReadOperation>(path, kSlotRead);
    if (read == nullptr || path->mode != kPathModeServer) {
        *rcode = kRcConnection;
        *error = kErrOtherMode;
    } else {
        read(cv, rcode, error, path, answer, message);
    }
    if (*rcode != kRcOk) {
        uint32_t ignored = 0;
        if (*message == nullptr)
            PUMCCERR(cv, &ignored, path, *rcode, *error, message);
    } else {
        *error = 0;
    }
}

// Writes the request and then reads its answer. A failed write skips the read, so nobody waits for
// an answer to a request that did not go out, and the write's message reaches the caller.
void PUMCCDWR(PUMCVT* cv, uint32_t* rcode, uint16_t* error, PathEntry* path, void* request, void** answer,
              void** message) {
    *answer = nullptr;
    if (PathTableOf(cv) == nullptr) {
        *rcode = kRcNotFound;
        *error = kErrNoPath;
        uint32_t ignored = 0;
        // A null path is fine here, because PUMCCERR handles kErrNoPath before it looks at the
        // path.
        PUMCCERR(cv, &ignored, nullptr, *rcode, *error, message);
        return;
    }
    PUMCCWRT(cv, rcode, error, path, request, message);
    if (*rcode == kRcOk)
        PUMCCRED(cv, rcode, error, path, answer, message);
}

void PUMCCAYT_EX(PUMCVT* cv, uint32_t* rcode) {
    *rcode = kRcOk;
    DumpLog(__FILE__, __LINE__, "PUMCCAYT_EX start\n");
    EveryPumpedPath(cv, [&](PathEntry* path) {
        // The outcome is kept per path and dropped, so trouble on one path neither stops the walk
        // nor changes the rcode of the pass.
        uint32_t rc = 0;
        uint16_t error = 0;
        QueueStep(cv, &rc, &error, path);
    });
    DumpLog(__FILE__, __LINE__, "PUMCCAYT_EX end\n");
}

void PumpTimerProcedure(uint32_t /*timerId*/, uint32_t /*tickMs*/) {
    // LumcStop kills the timer and clears the process-wide handle before its context goes, so a
    // tick never reaches a stopped context.
    PUMCVT* handle = Process().handle;
    if (handle == nullptr || !PathInUse(handle))
        return;
    LumcClientContext* c = ContextOf(handle);
    // A handle recorded in the context takes precedence over the process-wide one for the pass,
    // although the check above used the latter.
    PUMCVT* recorded = c->timerHandleSet ? static_cast<PUMCVT*>(c->timerHandle) : handle;
    uint32_t rc = 0;
    PUMCCAYT(recorded, &rc);
}

namespace {

// Timer id 0 means no timer. Zeroing it makes a second call do nothing and lets StartPumpTimer set
// a new one.
void KillTimerOfStoppingContext(LumcClientContext* context) {
    auto* table = static_cast<PathTable*>(context->pathTable);
    if (table != nullptr && table->timer != 0) {
        qv::platform::KillThreadTimer(table->timer);
        table->timer = 0;
    }
}

} // namespace

// Runs as the stop hook that StartPumpTimer installs. The timer goes first, so it is no longer set
// when the channels are closed and the entries wiped.
void ReleaseStoppingContext(LumcClientContext* context) {
    KillTimerOfStoppingContext(context);
    auto* table = static_cast<PathTable*>(context->pathTable);
    if (table == nullptr)
        return;
    // A client that stops without logging off would leave its sockets and credentials behind.
    PUMCVT handle{0, context, 0};
    for (uint32_t i = 0; i < table->capacity; ++i) {
        PathEntry& path = table->entries[i];
        if (path.name == nullptr)
            continue;
        uint16_t ignored = 0;
        // Over HTTP the channel fields are not handed to the close calls, just marked closed
        // below.
        if (context->protocol != kProtocolHttp) {
            if (path.keyChannel != kClosedChannel)
                CVKeyClose(&handle, path.keyChannel, &ignored);
            if (path.dataChannel != kClosedChannel)
                CVDataClose(&handle, path.dataChannel, &ignored);
        }
        path.keyChannel = path.dataChannel = kClosedChannel;
        // A plain memset shortly before the memory goes out of use may be dropped by the
        // optimizer; explicit_bzero may not.
        explicit_bzero(path.user, sizeof path.user);
        explicit_bzero(path.password, sizeof path.password);
    }
}

// Needs the path table to exist, because the timer id is kept there; a nonzero id also makes a
// repeated call do nothing. Over HTTP a timer is set only if the context gives an idle interval.
void StartPumpTimer(PUMCVT* cv) {
    LumcClientContext* c = ContextOf(cv);
    PathTable* table = PathTableOf(cv);
    if (c == nullptr || table == nullptr || table->timer != 0 || c->idleSupervision != kIdleSupervisionOn)
        return;
    uint32_t interval = kTimerTcpMs;
    if (c->protocol == kProtocolHttp) {
        if (c->idleCheckInterval == 0)
            return;
        // The setting is in seconds, the timer takes milliseconds: 30 becomes 30000.
        interval = c->idleCheckInterval * 1000u;
    }
    // Set before the timer is created, so a stop finds the hook as soon as there is a timer to
    // kill.
    Process().stopHook = &ReleaseStoppingContext;
    table->timer = qv::platform::SetThreadTimer(interval, &PumpTimerProcedure);
}

// Leaves the stop hook installed, since that also closes channels and clears credentials.
void KillPumpTimer(PUMCVT* cv) {
    if (LumcClientContext* c = ContextOf(cv))
        KillTimerOfStoppingContext(c);
}

} // namespace lumc

using namespace lumc;

// The full pass: runs the operation in each pumped path's slot and passes over a path whose slot
// is empty. As in the short pass, results per path are dropped and *rcode stays kRcOk.
extern "C" void PUMCCAYT(PUMCVT* cv, uint32_t* rcode) {
    *rcode = kRcOk;
    EveryPumpedPath(cv, [&](PathEntry* path) {
        uint32_t rc = 0;
        uint16_t error = 0;
        if (auto pass = SlotOf<PassOperation>(path, kSlotFullPass))
            pass(cv, &rc, &error, path);
    });
}

extern "C" void PUMCCMSG(PUMCVT* /*cv*/, uint32_t* rcode) {
    *rcode = 0;
}

// Builds the message block for an error code. The no-path and other-mode codes have fixed numbers
// and need no path; other codes on a server path go through TransportMessageNumber. For example,
// 20017 over TCP gives 17197 and the id PUM17197. *rcode is not reset here, so callers pass it in
// as zero.
extern "C" void PUMCCERR(PUMCVT* cv, uint32_t* rcode, void* pathEntry, uint32_t /*rcodeOfFailure*/, uint16_t errorCode,
                         void** out) {
    *out = nullptr;
    const auto* path = static_cast<const PathEntry*>(pathEntry);
    uint32_t number = 0;
    if (errorCode == kErrNoPath || errorCode == kErrOtherMode) {
        number = errorCode == kErrNoPath ? 17355 : 17356;
    } else if (path != nullptr && path->mode == kPathModeServer) {
        number = TransportMessageNumber(errorCode, ContextOf(cv)->protocol == kProtocolHttp);
    } else {
        // No row applies: the block is handed out cleared.
        *out = TextMessage(cv, rcode, {}, {}, kMessageKindText, kSeverityNone);
        return;
    }
    char id[16];
    std::snprintf(id, sizeof id, "PUM%05u", static_cast<unsigned>(number));
    const int32_t code = errorCode;
    // The insert points at the local copy, which lives until CatalogueMessage has returned. It is
    // shown in hex, so 9015 reads 2337.
    const LumcMessageInsert insert{&code, LUMC_INSERT_HEX};
    *out = CatalogueMessage(cv, rcode, id, &insert, 1, kMessageKindLibrary, kSeverityError);
}

// Sends one request and waits for its answer; the request chain stays with the caller, who also
// frees *answer. On kRcBadArgument or kRcConnection the answer is built here: a block header
// carrying rcode and error code, followed by the message block if there is one.
extern "C" void reqstr(PUMCVT* cv, uint32_t* rcode, const char* pathName, void* request, void** answer) {
    *answer = nullptr;
    uint32_t rc = 0;
    uint16_t error = 0;
    void* message = nullptr;
    PathEntry* path = nullptr;
    PUMCCPAT(cv, &rc, pathName, &path, kPatSearch);
    uint32_t ignored = 0;
    // A lookup that ran out of memory keeps its own rcode and gets no error answer; other lookup
    // failures are turned into kRcBadArgument with kErrNoPath.
    if (rc != 0 && rc != kRcNoMemory) {
        rc = kRcBadArgument;
        error = kErrNoPath;
        PUMCCERR(cv, &ignored, nullptr, rc, error, &message);
    } else if (rc == kRcOk) {
        PUMCCDWR(cv, &rc, &error, path, request, answer, &message);
    }
    *rcode = rc;
    if (rc == kRcBadArgument || rc == kRcConnection) {
        void* segment = nullptr;
        int32_t segRc = 0;
        ASGSG0(cv, &segRc, kErrorAnswerSize, 0, &segment);
        // If this segment cannot be had, *answer stays null and *rcode alone reports the failure.
        if (segRc == 0) {
            std::memset(segment, 0, kBlockHeaderSize);
            BlockHeader header;
            header.charset = ContextOf(cv)->charsetCode;
            header.length = kBlockHeaderSize;
            header.rcode = static_cast<uint16_t>(rc);
            header.errorCode = error;
            if (message != nullptr) {
                std::memcpy(static_cast<char*>(segment) + kBlockHeaderSize, message, kMessageBlockSize);
                // The segment has room for a message either way; the length tells the reader
                // whether one follows, so it must be final before PutBlockHeader writes it.
                header.length += kMessageBlockSize;
            }
            PutBlockHeader(segment, header);
            LumcSetNextBlock(segment, nullptr);
            *answer = segment;
        }
    }
    // The error answer holds a copy, so the original block is released on every route, with a null
    // pointer after a success.
    ReleaseSegment(cv, message);
}

namespace {

// The path the caller names; without one, rcode 24 and the no-path message go back to the caller.
PathEntry* FindPathOrReport(PUMCVT* cv, const char* pathName, uint32_t* rcode, char* msgId, char* msgText) {
    PathEntry* path = nullptr;
    uint32_t rc = 0;
    PUMCCPAT(cv, &rc, pathName, &path, kPatSearch);
    if (rc == 0)
        return path;
    *rcode = kRcNotFound;
    void* message = nullptr;
    uint32_t ignored = 0;
    PUMCCERR(cv, &ignored, nullptr, kRcNotFound, kErrNoPath, &message);
    HandOutMessage(cv, message, msgId, msgText);
    return nullptr;
}

} // namespace

// Appends a job to the path's list and runs one pump pass, which may already write the request.
// *jobId is set only for a queued job; on an early return it keeps the caller's value.
extern "C" void SendRequest(PUMCVT* cv, uint32_t* rcode, const char* pathName, void* request, uint32_t* jobId,
                            char* msgId, char* msgText) {
    *rcode = kRcOk;
    ClearMessage(msgId, msgText);
    // The chain is the library's from this call on, so one that is not queued goes at once.
    if (!PathInUse(cv))
        return FreeChain(cv, request);
    PathEntry* path = FindPathOrReport(cv, pathName, rcode, msgId, msgText);
    if (path == nullptr)
        return FreeChain(cv, request);
    void* grown = nullptr;
    int32_t segRc = 0;
    // The list grows by one slot per request: with two jobs, room for three is allocated and two
    // are copied. The old array is released only once the new one exists, so a failed allocation
    // leaves the queued jobs intact. Pointers to a SubJob do not survive this.
    ASGSG0(cv, &segRc, static_cast<uint32_t>(sizeof(SubJob) * (path->subJobCount + 1)), 0, &grown);
    if (segRc != 0) {
        *rcode = static_cast<uint32_t>(segRc);
        return FreeChain(cv, request);
    }
    if (path->subJobCount != 0)
        std::memcpy(grown, path->subJobs, sizeof(SubJob) * path->subJobCount);
    ReleaseSegment(cv, path->subJobs);
    path->subJobs = static_cast<SubJob*>(grown);
    // With nothing in flight the new request's wait begins now; else at its write.
    if (!HasPendingJob(path))
        StartAnswerClock(path);
    SubJob& job = path->subJobs[path->subJobCount++];
    std::memset(static_cast<void*>(&job), 0, sizeof job);
    // Raised before use, because id 0 marks a collected slot in WaitRequest.
    job.jobId = ++PathTableOf(cv)->jobCounter;
    job.request = request;
    *jobId = job.jobId;
    ClockedPass(cv, kClockSendRequest);
}

// Polls once and returns. kRcOk with *done 0 means ask again; *done 1 comes with the job's own
// rcode, answer and message; kRcNotFound means the path or id is unknown or the result was already
// collected.
extern "C" void WaitRequest(PUMCVT* cv, uint32_t* rcode, const char* pathName, uint32_t jobId, uint32_t* done,
                            void** answer, char* msgId, char* msgText) {
    *rcode = kRcOk;
    *answer = nullptr;
    *done = 0;
    ClearMessage(msgId, msgText);
    if (!PathInUse(cv))
        return;
    PathEntry* path = FindPathOrReport(cv, pathName, rcode, msgId, msgText);
    if (path == nullptr)
        return;
    ClockedPass(cv, kClockWaitRequest);
    // Whoever polls, a request the server has not answered within the bound gives the path up, so
    // this poll and every later one end.
    GiveUpWhenLate(cv, path);
    *rcode = kRcNotFound;
    void* message = nullptr;
    // Collected slots carry id 0, so a caller's 0 must not be looked up or it would match one of
    // them.
    for (uint32_t i = 0; i < path->subJobCount && jobId != 0; ++i) {
        SubJob& job = path->subJobs[i];
        if (job.jobId != jobId)
            continue;
        *rcode = kRcOk;
        // Both conditions must hold: a job that still has its request chain is not handed out,
        // even if marked answered.
        if (job.answered != 0 && job.request == nullptr) {
            *rcode = job.rcode;
            *answer = job.answer;
            *done = 1;
            message = job.message;
            // The answer now belongs to the caller. Clearing the slot drops the list's pointer to
            // it and makes a second poll for this id end in kRcNotFound.
            std::memset(static_cast<void*>(&job), 0, sizeof job);
        }
        break;
    }
    // Slots are not removed one by one. With jobs 1, 2 and 3, collecting 2 leaves an empty slot,
    // and the array goes when 1 and 3 have been collected too.
    bool allFree = true;
    for (uint32_t i = 0; i < path->subJobCount; ++i)
        allFree = allFree && path->subJobs[i].jobId == 0;
    if (allFree && path->subJobs != nullptr) {
        ReleaseSegment(cv, path->subJobs);
        path->subJobs = nullptr;
        path->subJobCount = 0;
    }
    HandOutMessage(cv, message, msgId, msgText);
}

// Copies the name out, so the caller's text does not depend on the path entry afterwards; nameOut
// is untouched on kRcNotFound.
extern "C" void PUMCCRPA(PUMCVT* cv, uint32_t* rcode, char* nameOut) {
    const PathTable* table = PathTableOf(cv);
    if (table == nullptr || table->current == nullptr || table->current->name == nullptr) {
        *rcode = kRcNotFound;
        return;
    }
    std::strcpy(nameOut, table->current->name);
    *rcode = kRcOk;
}

// Hands out the entry's own string, unlike PUMCCRPA: the caller must not free it and can use it
// only while the entry keeps that name.
extern "C" void GetCurrentPath(PUMCVT* cv, uint32_t* rcode, char** name) {
    const PathTable* table = PathTableOf(cv);
    if (table == nullptr || table->current == nullptr || table->current->name == nullptr) {
        *rcode = kRcNotFound;
        return;
    }
    *name = table->current->name;
    *rcode = kRcOk;
}

extern "C" uint16_t PUMCCSHT(uint16_t value) {
    // The shift works on a promoted int and the cast drops the surplus: 0x3412 gives 0x341200 |
    // 0x34, cut to 0x1234.
    return static_cast<uint16_t>((value >> 8) | (value << 8));
}

extern "C" uint32_t PUMCCLNG(uint32_t value) {
    return __builtin_bswap32(value);
}
