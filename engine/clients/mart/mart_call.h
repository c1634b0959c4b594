// The frame of every mart-service function: one request sent asynchronously on the current path,
// the wait for its answer, and the rules that turn the answer into the caller's rcode, outputs and
// message buffers.
//
//   Call call(cv, rcode, MsgID, MsgText);          // rcode 0, both buffers empty
//   AnswerChain answer(cv);
//   if (!call.Exchange(request, &answer)) return;  // no path, memory short, transport failure
//   call.TakeMartAnswer(AnswerBlock(answer.first()), kMartMessageAt, &result1, &result2);
//
// The engine base library gets message buffers of this frame (10 and 1024 bytes, as it writes
// them); the caller's receive at most 9 and 255 characters, each with a NUL. Every answer is read
// through AnswerBlock, which looks only at the bytes its header's length gives; a field outside
// them makes the answer malformed (rcode 16 with a text of this library, MsgID empty).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "lumcsysc.h"
#include "mart_format.h"
#include "mart_request.h"
#include "slot_format.h" // lumc::ToSlot, header-only

namespace lumvw_mart {

// Frees every block of an answer chain, following the next-block links.
void FreeChain(PUMCVT* cv, void* first);

// Owns an answer chain until it is released.
class AnswerChain {
public:
    explicit AnswerChain(PUMCVT* cv) : cv_(cv) {}
    AnswerChain(const AnswerChain&) = delete;
    AnswerChain& operator=(const AnswerChain&) = delete;
    ~AnswerChain() { Free(); }

    void* first() const { return first_; }
    void Reset(void* first) {
        Free();
        first_ = first;
    }
    void* Release() { return std::exchange(first_, nullptr); }
    void Free() {
        FreeChain(cv_, first_);
        first_ = nullptr;
    }

private:
    PUMCVT* cv_;
    void* first_ = nullptr;
};

// One answer block, read only inside [0, length) where length is its header's block length.
class AnswerBlock {
public:
    explicit AnswerBlock(void* block);

    uint32_t length() const { return length_; }
    bool U16(size_t at, uint16_t* value) const;
    bool I16(size_t at, int16_t* value) const;
    bool U32(size_t at, uint32_t* value) const;
    bool I32(size_t at, int32_t* value) const;
    // The bytes [at, at + size) when they lie inside the block.
    bool Bytes(size_t at, size_t size, std::string_view* out) const;
    // REQUIRES: at + 4 <= length().
    void PutU32(size_t at, uint32_t value);

private:
    uint8_t* data_;
    uint32_t length_;
};

class Call {
public:
    Call(PUMCVT* cv, int32_t* rcode, char* msgId, char* msgText, uint16_t op, uint16_t sub);

    PUMCVT* cv() const { return cv_; }
    int32_t rcode() const { return *rcode_; }
    const char* msgId() const { return msgId_; }
    const char* msgText() const { return msgText_; }
    void SetRcode(int32_t rc) { *rcode_ = rc; }

    // Sends the request on the current path and waits until it is answered. true with the answer
    // chain in *answer; false with the rcode set (the path query's, the allocator's, SendRequest's
    // or WaitRequest's, with the message the engine base library left) and no answer kept.
    bool Exchange(const Request& request, AnswerChain* answer);
    // Exchange in its two steps: the current path (kept for the send), then the send and the wait.
    bool FindPath();
    bool SendAndWait(const Request& request, AnswerChain* answer);
    // Debug-trace records of the steps above at `level`, each beginning with `prefix`.
    void TraceSteps(int32_t level, const char* prefix) {
        stepLevel_ = level;
        stepPrefix_ = prefix;
    }
    // One such record (a format with at most one number).
    void Step(const char* text, int32_t value = 0) const;

    // The answer of a data-mart, PowerCube or XML request, or the failed answer of a mart list,
    // with its message block at `messageAt`; results 1 and 2 (mart result answers only) are taken
    // when the status is 0. The forced-disconnection notice of the transport ends the call with
    // rcode 20, the notice in the buffers and the outputs untouched. true when the rcode is 0.
    bool TakeMartAnswer(const AnswerBlock& answer, size_t messageAt, uint32_t* result1 = nullptr,
                        uint32_t* result2 = nullptr);
    // The answer of an Essbase request, or the failed answer of an Essbase list (message block at
    // `messageAt`). `cubeForm`: the refusal word in the header gives rcode -1. true when the rcode
    // is 0.
    bool TakeEssbaseAnswer(const AnswerBlock& answer, size_t messageAt, bool cubeForm = false);

    // rcode 16 with a text of this library and MsgID empty.
    void Fail(std::string_view text);
    void Malformed();
    // A request whose texts do not fit it (the request goes unsent).
    void Unsendable();
    // A list name longer than the caller's buffer holds.
    void NameTooLong(size_t max);

private:
    friend struct CallTestAccess; // lets a test place a transport message the engine base never makes here
    void CopyEngineMessage();
    void CopyMessage(std::string_view id, std::string_view text);
    // The message block at `at` of the answer, id and text as far as the block holds them.
    void CopyAnswerMessage(const AnswerBlock& answer, size_t at);

    PUMCVT* cv_;
    int32_t* rcode_;
    char* msgId_;
    char* msgText_;
    uint16_t op_;
    uint16_t sub_;
    std::string path_;
    int32_t stepLevel_ = 0;
    const char* stepPrefix_ = nullptr;
    char engineId_[LUMC_MESSAGE_INFO_SIZE + 1] = {};
    char engineText_[LUMC_MESSAGE_TEXT_MAX + 1] = {};
};

// A record of the dump log under this library's section (component 4), and a line of the debug
// trace; up to five numbers or text pointers.
template <typename... Args> void DumpRecord(const char* source, int line, const char* format, Args... args) {
    static_assert(sizeof...(Args) <= 5);
    const intptr_t s[5] = {lumc::ToSlot(args)...};
    LumcErrorLog_Dump0(kLogComponent, source, line, format, s[0], s[1], s[2], s[3], s[4]);
}
template <typename... Args> void DebugRecord(int32_t level, const char* format, Args... args) {
    static_assert(sizeof...(Args) <= 5);
    const intptr_t s[5] = {lumc::ToSlot(args)...};
    PUMCJDBG(level, format, s[0], s[1], s[2], s[3], s[4]);
}

} // namespace lumvw_mart
