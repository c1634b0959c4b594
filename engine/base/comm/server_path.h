// Server paths of a client context and the data-channel packet protocol.
//
// The path table (PUMCCPAT) holds one entry per analysis-server host; every operation on a path
// is dispatched through the entry's transport table of 16 slots. Over TCP/IP a request chain goes
// out cut into packets (request_format.h) and its answer chain comes back through the context's
// reassembly buffer; the queue step advances the sub-jobs that SendRequest queued.
//
// Everything here lives in segments of the context (freed at LumcStop at the latest); entries and
// tables are in-memory only and may hold pointers. Channels hold whole descriptors (any int a socket
// call gives), kClosedChannel when closed; the tunnel's channels are 0.
//
// Answers are checked as they arrive: a block length below kBlockMin or above kBlockMax, a packet
// running past its block, a `remaining` count that does not step down by one or ends early, all give
// rcode 20 with error 10054; what was read is freed and nothing is allocated from an unchecked length.
//
// What the server owes is waited for at most QD_ANSWER_TIMEOUT milliseconds (AnswerDeadline of
// lumc_answer_deadline.h): the logon dialogue as a whole, the answer to a request or to the shuffle
// agreement as a whole, counted from the request's write (packets that keep coming one by one do
// not stretch it). A queued request's answer is bounded
// on the path (its wait clock runs from the request's write, or from its queueing when nothing was
// in flight), so every poll of it (WaitRequest, the queue step, the synchronous transfers) ends once
// the bound has passed, whoever polls. A wait that runs out ends as a lost connection does, rcode
// 20, with error 10060 (timed out).
//
// A path whose stream can no longer be trusted (a wait ran out, an answer was malformed, a write or
// read failed) is given up (GiveUpPath): its data channel is closed, every pending request on it
// fails at once with rcode 20 and the failure's error and message, and every later request fails
// the same way without being sent. So an answer that comes late is never read as the answer to a
// later request.
//
// A forced end (SENDATTN2) gives up the unfinished sub-jobs of the current path at once, each reported
// done with rcode 20 and error 10054. The server still answers a request that went out over TCP/IP, so
// that answer is owed: the next write on the path first takes every owed answer off the data channel
// and drops it (each waited for as any answer), so that what the next request reads is its own answer.
// Over the tunnel the answer came back with its exchange and is dropped at once.
#pragma once

#include <cstddef>
#include <cstdint>

#include "lumc_answer_deadline.h"
#include "lumcsysc.h"

namespace lumc {

inline constexpr int32_t kClosedChannel = -1;
inline constexpr uint32_t kPathModeServer = 3;
inline constexpr int kPatSearch = 0;
inline constexpr int kPatRemove = -1;
inline constexpr int kPatCreate = 3;
inline constexpr uint32_t kKeyModeTerminal = 0;
inline constexpr uint32_t kKeyModeNotice = 1;
inline constexpr size_t kTransportSlots = 16;
inline constexpr size_t kUserSize = 465;
inline constexpr size_t kPasswordSize = 187;
inline constexpr size_t kReassemblySize = 2048;
inline constexpr uint32_t kBlockMin = 20;
inline constexpr uint32_t kBlockMax = 256u * 1024 * 1024;
inline constexpr uint32_t kFullPassSeconds = 60;

// rcodes and transport errors of this layer.
inline constexpr uint32_t kRcOk = 0;
inline constexpr uint32_t kRcNotYet = 2;
inline constexpr uint32_t kRcNotFound = 4;
inline constexpr uint32_t kRcNoMemory = 12;
inline constexpr uint32_t kRcBadArgument = 16;
inline constexpr uint16_t kErrWouldBlock = 10035;
inline constexpr uint16_t kErrReset = 10054;
inline constexpr uint16_t kErrNoPath = 9015;
inline constexpr uint16_t kErrOtherMode = 9016;
inline constexpr uint16_t kErrNoDataChannel = 9014;

// Slots of the transport table.
inline constexpr size_t kSlotKeyOpen = 0;
inline constexpr size_t kSlotKeyClose = 1;
inline constexpr size_t kSlotDataEnd = 3;
inline constexpr size_t kSlotKeyType = 4;
inline constexpr size_t kSlotKeyRead = 5;
inline constexpr size_t kSlotWrite = 10;
inline constexpr size_t kSlotRead = 11;
inline constexpr size_t kSlotDaemon = 12;
inline constexpr size_t kSlotFullPass = 13;

// The four pass clocks of the context.
inline constexpr int kClockSendRequest = 0;
inline constexpr int kClockWaitRequest = 1;
inline constexpr int kClockSyncWrite = 2;
inline constexpr int kClockSyncRead = 3;

struct PathEntry;

using WriteOperation = void (*)(PUMCVT*, uint32_t* rcode, uint16_t* error, PathEntry*, void* request, void** message);
using ReadOperation = void (*)(PUMCVT*, uint32_t* rcode, uint16_t* error, PathEntry*, void** answer, void** message);
using EndOperation = void (*)(PUMCVT*, uint32_t* rcode, uint16_t* error, PathEntry*, uint32_t mode, void** message);
using PassOperation = void (*)(PUMCVT*, uint32_t* rcode, uint16_t* error, PathEntry*);
using AnyOperation = void (*)();

struct TransportTable {
    AnyOperation slot[kTransportSlots];
};

// A queued request (SendRequest); jobId 0 is a free entry.
struct SubJob {
    uint32_t jobId;
    uint32_t answered;
    uint32_t rcode;
    uint16_t error;
    void* request;
    void* answer;
    void* message;
};

struct PathEntry {
    char* name; // segment; null = free entry
    uint32_t mode;
    uint32_t keyMode;
    int32_t keyChannel;
    int32_t reserved;
    int32_t dataChannel;
    TransportTable* transport;
    uint32_t subJobCount;
    SubJob* subJobs;
    uint32_t shuffleKey;
    uint32_t furtherUsers;
    char user[kUserSize];
    char password[kPasswordSize];
    uint32_t owedAnswers; // answers of requests given up by a forced end, not yet taken off the channel
    uint32_t waitStart;   // tick the path began to wait for a queued request's answer; 0: none owed
    uint16_t lostError;   // the error the path was given up with (0: not given up)
};

struct PathTable {
    uint32_t reserved;
    uint32_t capacity;
    uint32_t inUse;
    PathEntry* entries;
    PathEntry* current;
    uint32_t timer;
    uint32_t jobCounter;
    uint32_t shuffleSwitch;
};

// The path table operation: kPatSearch (empty name: any path with an open data channel),
// kPatRemove, kPatCreate (no search; the caller has searched). Creates the table on first use.
void PUMCCPAT(PUMCVT* cv, uint32_t* rcode, const char* name, PathEntry** out, int mode);
// 0 when the names are equal after removing outer blanks, else 1 / -1.
int PUMCCPAT1(const char* a, const char* b);

PathTable* PathTableOf(PUMCVT* cv);
// The operation in `slot` of the path's transport table, or null.
template <typename Operation> Operation SlotOf(const PathEntry* path, size_t slot) {
    if (path == nullptr || path->transport == nullptr || slot >= kTransportSlots)
        return nullptr;
    return reinterpret_cast<Operation>(path->transport->slot[slot]);
}
// Fills the data-channel slots (3, 10, 11, 13) of a mode-3 path.
void FillDataSlots(PathEntry* path);

// TCP/IP writer and reader of request and answer chains.
void WriteChainTcp(PUMCVT* cv, uint32_t* rcode, uint16_t* error, PathEntry* path, void* request, void** message);
// `owed`: the wait for this answer that began with its request; the whole answer is owed within it,
// however its packets drip. Null: within the answer bound from the answer's first packet.
void ReadChainTcp(PUMCVT* cv, uint32_t* rcode, uint16_t* error, PathEntry* path, void** answer, void** message,
                  const AnswerDeadline* owed = nullptr);
// The tunnel forms: the whole chain in one exchange, its reply kept in the context until read.
void WriteChainTunnel(PUMCVT* cv, uint32_t* rcode, uint16_t* error, PathEntry* path, void* request, void** message);
void ReadChainTunnel(PUMCVT* cv, uint32_t* rcode, uint16_t* error, PathEntry* path, void** answer, void** message);
// The form of the context's protocol.
void WriteChain(PUMCVT* cv, uint32_t* rcode, uint16_t* error, PathEntry* path, void* request, void** message);
void ReadChain(PUMCVT* cv, uint32_t* rcode, uint16_t* error, PathEntry* path, void** answer, void** message,
               const AnswerDeadline* owed = nullptr);
// Slots 10 and 11: wait for the path's queue, then write / read.
void SyncWrite(PUMCVT* cv, uint32_t* rcode, uint16_t* error, PathEntry* path, void* request, void** message);
void SyncRead(PUMCVT* cv, uint32_t* rcode, uint16_t* error, PathEntry* path, void** answer, void** message);
// The queue step (PUMCC3AY_EX): held off while another pass of the context runs (over TCP/IP the
// held-off step clears the pass state), else one write or read of the path's first open sub-job.
void QueueStep(PUMCVT* cv, uint32_t* rcode, uint16_t* error, PathEntry* path);
// The step's work alone, for a pass that has set the pass state itself.
void QueueStepWithinPass(PUMCVT* cv, uint32_t* rcode, uint16_t* error, PathEntry* path);
// The full path pass (slot 13: server notices on the key channel, then the queue step) and the
// notice pass (the screens alone); idle_supervision.h.
void FullPathPass(PUMCVT* cv, uint32_t* rcode, uint16_t* error, PathEntry* path);
void NoticePass(PUMCVT* cv, uint32_t* rcode, uint16_t* error, PathEntry* path);
// The forced end's step: gives up the path's unfinished sub-jobs (see the top of this file).
void AbandonJobs(PUMCVT* cv, PathEntry* path);
// Gives the path up as a lost connection with `error` (see the top of this file). Idempotent: a path
// already given up keeps its first error.
void GiveUpPath(PUMCVT* cv, PathEntry* path, uint16_t error);
// The wait clock of queued requests: started when a request goes out (or is queued with nothing in
// flight), stopped when nothing is owed. WaitedTooLong is true once it has run QD_ANSWER_TIMEOUT.
void StartAnswerClock(PathEntry* path);
bool WaitedTooLong(const PathEntry* path);
// Gives the path up with the time-out when a queued request has waited too long; true when it did
// (or the path had been given up before).
bool GiveUpWhenLate(PUMCVT* cv, PathEntry* path);
// Slot 3: mode 0 sends the end-of-session block first; then the data channel is closed. What the
// server still owed goes with the session.
void EndDataChannel(PUMCVT* cv, uint32_t* rcode, uint16_t* error, PathEntry* path, uint32_t mode, void** message);

// One pump step on one path with a pass clock: the full pass once kFullPassSeconds have gone by
// since the clock was set, else `shortStep`.
void ClockedStep(PUMCVT* cv, uint32_t* rcode, uint16_t* error, PathEntry* path, int clock, bool shortIsQueueStep);
// A sub-job of the path that has an id and is not answered yet.
bool HasPendingJob(const PathEntry* path);
// Frees a segment of the context when it is set.
void ReleaseSegment(PUMCVT* cv, void* segment);
// A bare 32-byte block (FUNC_ID, length 32, the u16 at offset 2 `charset`, the rest 0), or null
// with the segment's rcode.
void* NewBareBlock(PUMCVT* cv, uint32_t* rcode, uint32_t funcId, uint16_t charset);
// Frees every block of a chain along its links.
void FreeChain(PUMCVT* cv, void* first);

// Internal operations of the request transport (request_transport.cpp).
void PUMCCDWR(PUMCVT* cv, uint32_t* rcode, uint16_t* error, PathEntry* path, void* request, void** answer,
              void** message);
void PUMCCWRT(PUMCVT* cv, uint32_t* rcode, uint16_t* error, PathEntry* path, void* request, void** message);
void PUMCCRED(PUMCVT* cv, uint32_t* rcode, uint16_t* error, PathEntry* path, void** answer, void** message);
void PUMCCAYT_EX(PUMCVT* cv, uint32_t* rcode);

// The shuffle agreement on a path whose data channel was just opened: the bare 0x9999 block with
// `proposedKey` goes out plain, and when the server's answer begins with the same 32 bytes the
// path's packets are shuffled with that key from now on (a key of 0 agrees on none). A refused or
// failed answer leaves the packets plain with rcode 0; only a failed write is a failure (rcode 20).
void AgreeShuffle(PUMCVT* cv, uint32_t* rcode, uint16_t* error, PathEntry* path, uint8_t proposedKey);

// The window timer: a thread timer of the calling thread (qv::platform::SetThreadTimer) every
// kTimerTcpMs over TCP/IP or every idle-check interval seconds over the tunnel, whose procedure
// makes a full pump pass on the process-wide handle's context when it has a path in use. The logon
// starts it for a context's first path when idle supervision is on (over the tunnel only with an
// interval above 0) and the release of the last path kills it; LumcStop kills it too, so a tick
// never reaches a stopped context. The id is kept in the path table (0: none).
inline constexpr uint32_t kTimerTcpMs = 60000;
void StartPumpTimer(PUMCVT* cv);
// LumcStop's hook: kills the context's timer and closes the sockets of paths still open (over
// TCP/IP), wiping their credentials.
void ReleaseStoppingContext(LumcClientContext* context);
void KillPumpTimer(PUMCVT* cv);
void PumpTimerProcedure(uint32_t timerId, uint32_t tickMs);

// Test-only: a mode-3 path named `host` whose data channel is connected to host:port without a
// logon, its key channel marked as notice mode (no key socket); over the tunnel a gateway session
// with its data channel connected. rcode 0 or the failure.
uint32_t OpenDataPathForTest(PUMCVT* cv, const char* host, uint16_t port, PathEntry** out);

} // namespace lumc
