// The request frame every call of the dictionary service shares.
//
// A call is one row of data (FunctionRow: exchange, entry, transfer and server rules, C-10, memory
// form, module code, path source, traces) and a small function that builds its request and reads
// its answer through a Call:
//
//   constexpr FunctionRow kWhoAmI{"DICAPWhoAmI", 3001, kR1, ...};
//   Call call(cv, kWhoAmI, rcode, msgId, msgText);          // entry clear and entry trace
//   Request request = call.NewRequest(kFixedRequestSize);  // zero-filled segment, header, op
//   AnswerChain answer;
//   if (!call.Synchronous(std::move(request), &answer)) return;   // rcode and messages are set
//   BlockReader block(answer.first());  ... read; a field outside the block: call.Malformed()
//
// Ownership: a Request owns its segment until it is sent; reqstr leaves it to the frame (freed after
// the answer), SendRequest takes it whatever it answers. An AnswerChain frees its blocks along the
// next-block links (each link read before its block goes) unless released into a list's anchor.
//
// Buffers: MsgID holds 12 bytes and MsgText 256; the engine base library writes a 10-byte id and up
// to 1024 text bytes, so its calls get scratch buffers of the Call and the result is copied by the
// frame's rules (id up to its NUL, text cut to 255 bytes and a NUL).
//
// Malformed answers (a field, count, stride or text outside its block, a missing answer) give
// rcode 16 with the text "Malformed answer of the dictionary server (op N)." and an empty MsgID.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "dic_codec.h"
#include "dic_format.h"
#include "lumcsysc.h"

namespace lumvw {

enum class Exchange : uint8_t { kSynchronous, kAsynchronous, kTwoPhase };
enum class Entry : uint8_t { kFullClear, kRcodeClear };
// Transfer failure: T-pass20, T-pass, T-16, T-20 (synchronous) and T-engine (asynchronous).
enum class Transfer : uint8_t { kPass20, kPass, k16, k20, kEngine };
// Server rcode not 0: S-keep-if-text, S-keep, S-16, S-16-trim; kOwn: the function reads it itself.
enum class ServerRule : uint8_t { kKeepIfText, kKeep, k16, k16Trim, kOwn };
// Memory short for the request: M-text (16), M-text80 (80), M-tag (16), M-tag with the allocator's
// rcode, M-engine (the allocator's rcode, no text).
enum class Memory : uint8_t { kText, kText80, kTag, kTagAllocator, kEngine };
// Where a synchronous call takes its path name: a copy (PUMCCRPA) or the current path's address.
enum class PathSource : uint8_t { kCopy, kCurrent };

struct Variant {
    Exchange exchange;
    Entry entry;
    Transfer transfer;
    ServerRule server;
};

inline constexpr Variant kR1{Exchange::kSynchronous, Entry::kFullClear, Transfer::kPass20, ServerRule::kKeepIfText};
inline constexpr Variant kR2{Exchange::kSynchronous, Entry::kFullClear, Transfer::kPass, ServerRule::kKeepIfText};
inline constexpr Variant kR3{Exchange::kSynchronous, Entry::kRcodeClear, Transfer::k16, ServerRule::k16};
inline constexpr Variant kR4{Exchange::kSynchronous, Entry::kRcodeClear, Transfer::k16, ServerRule::k16Trim};
inline constexpr Variant kR5{Exchange::kAsynchronous, Entry::kFullClear, Transfer::kEngine, ServerRule::kKeepIfText};
inline constexpr Variant kR6{Exchange::kAsynchronous, Entry::kFullClear, Transfer::kEngine, ServerRule::kKeep};
inline constexpr Variant kTwoPhase{Exchange::kTwoPhase, Entry::kFullClear, Transfer::kEngine, ServerRule::kOwn};

// One exported function of the library, as data.
struct FunctionRow {
    const char* name; // "DICAPWhoAmI": traces and error-log records
    uint16_t op;      // op code of its request (malformed-answer text)
    Variant variant;
    bool noRecordIs10; // C-10: a record count (i16 at 34) of 0 or less gives rcode 10
    Memory memory;
    const char* module; // eight-letter module code: M-tag text and the debug trace tag
    PathSource path = PathSource::kCopy;
    int32_t traceLevel = 0;          // debug trace level (3, 4, 5 or 9); 0: no debug trace
    const char* logSource = nullptr; // error-log source file ("vwgtrsls"); null: no error log
    // Asynchronous: when the wait ends with rc 20 and an answer came with it, its message id (36)
    // and text (46) replace what WaitRequest left.
    bool answerMessageOn20 = false;
};

inline constexpr int32_t kRcOk = 0;
inline constexpr int32_t kRcNoPath = 4;
inline constexpr int32_t kRcNoData = 10;
inline constexpr int32_t kRcMemory = 12;
inline constexpr int32_t kRcError = 16;
inline constexpr int32_t kRcClosed = 20;
inline constexpr int32_t kRcMemory80 = 80;

// "Not enough memory on the area. (WS)" as the server's clients show it: 40 Shift_JIS bytes.
inline constexpr char kMemoryText[] =
    "\x83\x81\x83\x82\x83\x8a\x8f\xe3\x82\xcc\x97\xcc\x88\xe6\x82\xaa\x95\x73\x91\xab"
    "\x82\xb5\x82\xc4\x82\xa2\x82\xdc\x82\xb7\x81\x44\x81\x69\x82\x76\x82\x72\x81\x6a";
static_assert(sizeof kMemoryText == 41, "the M-text is 40 bytes and a NUL");
// The text of a malformed answer to request `op`; both frames give it.
std::string MalformedAnswerText(uint16_t op);
// A record of a chain above this many bytes cannot go out.
inline constexpr char kRecordTooLargeText[] = "A request record is larger than 32768 bytes and cannot be sent.";

// Frees `first` and every block behind it, reading each link before its block is freed.
void DICAPFreeBlockChain(PUMCVT* cv, void* first);

// Copies the field src[0..n) up to its first NUL without trailing blanks (0x20) into dst, with a
// NUL; n 0 or less writes nothing.
void DICAPCopyTrimmed(char* dst, const char* src, int32_t n);

// A request segment until it is handed over.
class Request {
public:
    Request() = default;
    Request(PUMCVT* cv, void* segment, uint32_t size) : cv_(cv), segment_(segment), writer_(segment, size) {}
    Request(Request&& other) noexcept { *this = std::move(other); }
    Request& operator=(Request&& other) noexcept;
    ~Request() { Free(); }
    // Takes a block (or a chain linked through LumcSetNextBlock) that was built over earlier calls,
    // as it stands: nothing is zeroed, and the writer is empty.
    static Request Adopt(PUMCVT* cv, void* chain);

    explicit operator bool() const { return segment_ != nullptr; }
    BlockWriter& writer() { return writer_; }
    void* segment() const { return segment_; }
    // Gives up ownership (the engine base library takes the block).
    void* Release() { return std::exchange(segment_, nullptr); }
    // Frees the block and every block linked behind it.
    void Free();

private:
    PUMCVT* cv_ = nullptr;
    void* segment_ = nullptr;
    BlockWriter writer_{nullptr, 0};
};

// An answer chain, freed whole unless released.
class AnswerChain {
public:
    AnswerChain() = default;
    AnswerChain(PUMCVT* cv, void* first) : cv_(cv), first_(first) {}
    AnswerChain(AnswerChain&& other) noexcept { *this = std::move(other); }
    AnswerChain& operator=(AnswerChain&& other) noexcept;
    ~AnswerChain() { Free(); }

    void* first() const { return first_; }
    void Reset(PUMCVT* cv, void* first) {
        Free();
        cv_ = cv;
        first_ = first;
    }
    void* Release() { return std::exchange(first_, nullptr); }
    void Free();

private:
    PUMCVT* cv_ = nullptr;
    void* first_ = nullptr;
};

// Where a compact answer keeps its server rcode (i16), message id and message text (to the end
// of the block).
struct CompactMessage {
    size_t rcodeAt;
    size_t idAt;
    size_t textAt;
};

// One call of an exported function: its outputs and the frame's steps.
class Call {
public:
    // Applies the row's entry choice and writes the entry trace line (without arguments; a
    // function with traced arguments writes its own with TraceEntry).
    Call(PUMCVT* cv, const FunctionRow& row, int32_t* rcode, char* msgId, char* msgText, bool traceEntry = true);
    // Writes the exit trace line with the final rcode.
    ~Call();
    Call(const Call&) = delete;
    Call& operator=(const Call&) = delete;

    PUMCVT* cv() const { return cv_; }
    const FunctionRow& row() const { return row_; }
    int32_t rcode() const { return *rcode_; }
    bool ok() const { return *rcode_ == kRcOk; }
    void SetRcode(int32_t rc) { *rcode_ = rc; }
    char* msgId() const { return msgId_; }
    char* msgText() const { return msgText_; }

    // The entry lines of the debug trace and the error log with up to five values (the format
    // follows the row's tag or name, as TraceEntry("op=%ld\n", op)).
    void TraceEntry(const char* format = "\n", intptr_t a1 = 0, intptr_t a2 = 0, intptr_t a3 = 0, intptr_t a4 = 0,
                    intptr_t a5 = 0);

    // A zero-filled request segment of `size` bytes with the header (length `length`, 0: size)
    // and the op code; on failure the row's memory form is applied and the result is empty.
    Request NewRequest(uint32_t size, uint32_t length = 0);
    // A zero-filled segment without header (chain blocks, list contexts); on failure the
    // allocator's rcode with no text (M-engine) unless `memory` names another form.
    void* NewSegment(uint32_t size, Memory memory = Memory::kEngine);

    // The synchronous exchange: path by the row, reqstr, the transfer and server rules and C-10.
    // True with the answer chain when rcode is still 0.
    bool Synchronous(Request request, AnswerChain* answer);
    // The same exchange for a block or chain that stays the caller's (reqstr writes every block
    // along the next-block links); the caller frees it.
    bool SynchronousChain(void* chain, AnswerChain* answer);
    // The asynchronous exchange (the current path first: rcode 4, nothing sent): SendRequest,
    // WaitRequest back to back until done or a failure, then the server rule and C-10. jobId and
    // done may be the caller's variables (null: locals); done holds 1 after a completed exchange.
    bool Asynchronous(Request request, AnswerChain* answer, uint32_t* jobId = nullptr, uint32_t* done = nullptr);
    // Hands a chain to SendRequest and waits as Asynchronous does; the chain is the engine's from
    // the call on. `path` is the current path's name.
    bool SendAndWait(void* chain, const char* path, AnswerChain* answer, uint32_t* jobId, uint32_t* done);
    // The two-phase exchange. First call (*jobId 0): `build` makes the request, which is queued into
    // *jobId, *done = 0, false. Later calls: *done already set: false at once; else one WaitRequest
    // into *done; true (with the answer) only when the answer is in and `message`'s server rcode
    // is 0. Every other end leaves rcode and messages as the exchange says.
    template <typename Build>
    bool TwoPhase(uint32_t* jobId, uint32_t* done, Build build, const CompactMessage& message, AnswerChain* answer);

    // The server-rcode part of the row's variant on an answer (rcode at 40, id at 44, text at 56);
    // true when the server rcode is 0. A block too short for the field is malformed.
    bool ServerResult(const BlockReader& answer);
    // C-10 on an answer; true when records are there (or the row has no C-10).
    bool HasRecords(const BlockReader& answer);
    // The server rcode of a compact answer; true when it is 0.
    bool CompactResult(const BlockReader& answer, const CompactMessage& message);

    // rcode 16, the malformed-answer text, MsgID empty.
    void Malformed();
    // The row's (or the given) memory form with the allocator's rcode.
    void MemoryShort(int32_t allocatorRc, Memory memory);
    void MemoryShort(int32_t allocatorRc) { MemoryShort(allocatorRc, row_.memory); }
    // rcode 16 with a text of ours and MsgID empty.
    void Fail(std::string_view text);

    // Message copies by the frame's rules.
    void CopyMessage(std::string_view id, std::string_view text);
    void CopyEngineMessage(); // from the scratch buffers
    // The message id (36) and text (46) of an error answer, as far as the block holds them.
    void CopyErrorAnswerMessage(const BlockReader& errorAnswer);
    char* engineId() { return engineId_; }
    char* engineText() { return engineText_; }

private:
    void Trace(const char* what, const char* format, intptr_t a1, intptr_t a2, intptr_t a3, intptr_t a4, intptr_t a5);
    bool TransferFailed(uint32_t rc, void* errorAnswer);
    bool QueueAndPoll(void* chain, const char* path, AnswerChain* answer, uint32_t* jobId, uint32_t* done);

    PUMCVT* cv_;
    const FunctionRow row_; // a copy: rows may be temporaries
    int32_t* rcode_;
    char* msgId_;
    char* msgText_;
    char engineId_[kEngineIdSize] = {};
    char engineText_[kEngineTextSize] = {};
};

template <typename Build>
bool Call::TwoPhase(uint32_t* jobId, uint32_t* done, Build build, const CompactMessage& message, AnswerChain* answer) {
    char* path = nullptr;
    uint32_t rc = 0;
    GetCurrentPath(cv_, &rc, &path);
    if (rc != 0) {
        SetRcode(static_cast<int32_t>(rc));
        return false;
    }
    if (*jobId == 0) {
        Request request = build(*this);
        if (!request)
            return false;
        const std::string name(path);
        SendRequest(cv_, &rc, name.c_str(), request.Release(), jobId, engineId_, engineText_);
        *done = 0;
        SetRcode(static_cast<int32_t>(rc));
        CopyEngineMessage();
        if (rc == 0 && *jobId == 0)
            SetRcode(kRcNoPath); // nothing was queued
        return false;
    }
    if (*done != 0)
        return false;
    void* block = nullptr;
    const std::string name(path);
    WaitRequest(cv_, &rc, name.c_str(), *jobId, done, &block, engineId_, engineText_);
    answer->Reset(cv_, block);
    SetRcode(static_cast<int32_t>(rc));
    CopyEngineMessage();
    if (rc != 0 || *done == 0) {
        answer->Free();
        return false;
    }
    if (answer->first() == nullptr) {
        Malformed();
        return false;
    }
    return CompactResult(BlockReader(answer->first()), message);
}

} // namespace lumvw
