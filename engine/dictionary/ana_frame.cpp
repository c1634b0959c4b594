/*
 * Carries one analysis request from an empty segment to the caller's rcode and message buffers.
 * NewRequest prepares the block; Exchange sends it either through reqstr or through the queued
 * route, where Send and WaitOnce do the work for Polling, SendAndWait and PolledStep alike.
 * Transport failures are judged first, and the server's own code is read only from an answer that
 * came in. Ownership moves with the Request passed by value, while an AnswerChain stays with the
 * caller and is emptied when a step refuses its answer.
 */
#include "ana_frame.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

namespace lumvw {
namespace {

// The texts of a message field as far as the block holds them; empty when it holds none.
std::string FieldText(const BlockReader& block, size_t at, size_t width) {
    std::string text;
    if (!block.Text(at, width, &text))
        text.clear();
    return text;
}

} // namespace

AnaCall::AnaCall(PUMCVT* cv, const AnaRow& row, int32_t* rcode, char* msgId, char* msgText)
    : cv_(cv), row_(row), rcode_(rcode), msgId_(msgId), msgText_(msgText) {
    *rcode_ = kRcOk;
    // Both buffers are emptied first because several failures set only rcode, such as a missing
    // path or AnaMemory::kEngine; the caller then reads empty strings, not leftovers.
    CopyText(msgId_, kMsgIdSize, {});
    CopyText(msgText_, kMsgTextSize, {});
}

AnaCall::~AnaCall() {
    // The code is read at destruction, so the line shows the last one set, and rcode must still
    // point to live storage then.
    if (row_.traceLevel > 0) {
        const std::string line = "<<" + std::string(row_.name) + ">> end. rcode=%ld\n";
        PUMCJDBG(row_.traceLevel, line.c_str(), static_cast<intptr_t>(*rcode_), 0, 0, 0, 0);
    }
}

void AnaCall::TraceStart(const char* format, intptr_t a1, intptr_t a2, intptr_t a3, intptr_t a4, intptr_t a5) {
    if (row_.traceLevel <= 0)
        return;
    // The name becomes part of the format, so it must hold no percent sign. For a row named X,
    // "\n" gives "<<X>> start." and a line end, while "a=%ld\n" gives "<<X>> start. a=%ld".
    const std::string line =
        "<<" + std::string(row_.name) + ">> start." + (format[0] == '\n' ? "" : " ") + std::string(format);
    PUMCJDBG(row_.traceLevel, line.c_str(), a1, a2, a3, a4, a5);
}

void AnaCall::Trace(int32_t level, const char* format, intptr_t a1, intptr_t a2) const {
    // The row's level only switches tracing on; the line itself goes out at the level passed in.
    if (row_.traceLevel > 0)
        PUMCJDBG(level, format, a1, a2, 0, 0, 0);
}

Request AnaCall::NewRequest(uint32_t size) {
    void* segment = NewSegment(size, row_.memory);
    if (segment == nullptr)
        return {};
    Request request(cv_, segment, size); // the writer zeroes the block whole
    request.writer().Header(size);
    request.writer().U16(kOpAt, row_.op);
    return request;
}

void* AnaCall::NewSegment(uint32_t size, AnaMemory memory) {
    void* segment = nullptr;
    int32_t rc = 0;
    ASGSG0(cv_, &rc, size, 0, &segment);
    // A null segment with rc 0 is reported as kRcMemory, since the forms that pass the allocator's
    // code on would otherwise leave rcode 0 on a failure.
    if (rc != 0 || segment == nullptr) {
        MemoryShort(rc != 0 ? rc : kRcMemory, memory);
        return nullptr;
    }
    // Segments come from a pool and keep what their last owner left.
    std::memset(segment, 0, size);
    LumcSetNextBlock(segment, nullptr);
    return segment;
}

bool AnaCall::Exchange(Request request, AnswerChain* answer) {
    // An empty request means its builder has failed and set rcode already, so nothing is set again
    // here.
    if (!request)
        return false;
    if (row_.transport == AnaTransport::kPolling)
        return Polling(std::move(request), answer);
    const uint32_t code = Reqstr(request.segment(), answer);
    request.Free();
    // The answer is freed only after TransportResult, which reads the error texts out of it.
    if (!TransportResult(code, *answer)) {
        answer->Free();
        return false;
    }
    if (answer->first() == nullptr) {
        Malformed();
        return false;
    }
    if (!ServerResult(BlockReader(answer->first()))) {
        answer->Free();
        return false;
    }
    return true;
}

uint32_t AnaCall::Reqstr(void* request, AnswerChain* answer) {
    // Without a current path the name stays empty and reqstr reports the failure.
    char name[LUMC_PATH_NAME_SIZE] = "";
    uint32_t rc = 0;
    PUMCCRPA(cv_, &rc, name);
    void* block = nullptr;
    reqstr(cv_, &rc, name, request, &block);
    // The block is adopted whatever the code, so an error answer has an owner on the failing paths
    // too.
    answer->Reset(cv_, block);
    return rc;
}

bool AnaCall::Transported(Request request, AnswerChain* answer) {
    if (!request)
        return false;
    const uint32_t code = Reqstr(request.segment(), answer);
    request.Free();
    if (TransportResult(code, *answer))
        return true;
    answer->Free();
    return false;
}

bool AnaCall::TransportResult(uint32_t code, const AnswerChain& answer) {
    if (code == 0)
        return true;
    // With code 20 both rules copy the texts, but rcode becomes 16 under kError16 and 20 under
    // pass-through. Code 16 brings texts only under kError16, and code 8 brings none under either.
    const bool withMessage = code == static_cast<uint32_t>(kRcError) || code == static_cast<uint32_t>(kRcClosed);
    bool copy = false;
    if (row_.rule == AnaRule::kError16) {
        SetRcode(kRcError);
        copy = withMessage;
    } else {
        SetRcode(static_cast<int32_t>(code));
        copy = code == static_cast<uint32_t>(kRcClosed);
    }
    if (copy && answer.first() != nullptr) {
        const BlockReader error(answer.first());
        CopyMessage(FieldText(error, kAnaErrorIdAt, kErrorIdWidth), FieldText(error, kAnaErrorTextAt, kErrorTextWidth));
    }
    return false;
}

bool AnaCall::ServerResult(const BlockReader& answer, AnaRule rule) {
    int16_t server = 0;
    if (!answer.I16(kServerRcodeAt, &server)) {
        Malformed();
        return false;
    }
    if (server == 0)
        return true;
    const std::string id = FieldText(answer, kAnswerIdAt, kAnswerIdWidth);
    const std::string text = FieldText(answer, kAnswerTextAt, kAnswerTextWidth);
    if (rule == AnaRule::kError16) {
        SetRcode(kRcError);
        CopyMessage(id, text);
    } else {
        // The 16-bit code widens with its sign: 0xFFF8 in the answer arrives as -8.
        SetRcode(server);
        // Without a text the id is dropped as well, and both buffers keep what they held.
        if (!text.empty())
            CopyMessage(id, text);
    }
    return false;
}

bool AnaCall::Polling(Request request, AnswerChain* answer) {
    uint32_t job = 0;
    uint32_t done = 0;
    return Polling(std::move(request), answer, &job, &done);
}

bool AnaCall::Polling(Request request, AnswerChain* answer, uint32_t* job, uint32_t* done, bool* answered) {
    if (answered != nullptr)
        *answered = false;
    if (!request)
        return false;
    std::string path;
    if (!CurrentPath(&path)) // the request goes unsent (and is freed with it)
        return false;
    if (!SendAndWait(path, std::move(request), job, done, answer))
        return false;
    if (answered != nullptr)
        *answered = true;
    // The row's rule is not consulted on this route: server code 8 reaches the caller as 8 even
    // when the row says kError16.
    if (!ServerResult(BlockReader(answer->first()), AnaRule::kPassThrough)) {
        answer->Free();
        return false;
    }
    return true;
}

bool AnaCall::CurrentPath(std::string* name) {
    char* path = nullptr;
    uint32_t rc = 0;
    GetCurrentPath(cv_, &rc, &path);
    // The code of GetCurrentPath itself is not passed on; each failure here becomes kRcNoPath.
    if (rc != 0 || path == nullptr) {
        SetRcode(kRcNoPath);
        return false;
    }
    *name = path;
    return true;
}

bool AnaCall::Send(const std::string& path, Request request, uint32_t* job, uint32_t* done) {
    uint32_t rc = 0;
    *job = 0;
    SendRequest(cv_, &rc, path.c_str(), request.Release(), job, engineId_, engineText_);
    // A word left set by an earlier request must not end this one unanswered.
    *done = 0;
    if (rc != 0) {
        SetRcode(static_cast<int32_t>(rc));
        CopyEngineMessage();
        return false;
    }
    // A zero job cannot count as queued, because PolledStep reads 0 as "nothing sent yet".
    if (*job == 0) {
        SetRcode(kRcNoPath); // nothing was queued
        return false;
    }
    return true;
}

AnaWait AnaCall::WaitOnce(const std::string& path, uint32_t job, uint32_t* done, AnswerChain* answer) {
    uint32_t rc = 0;
    void* block = nullptr;
    WaitRequest(cv_, &rc, path.c_str(), job, done, &block, engineId_, engineText_);
    answer->Reset(cv_, block);
    // The code is tested before the done word, so a failed wait is never taken for a pending one.
    if (rc != 0) {
        SetRcode(static_cast<int32_t>(rc));
        CopyEngineMessage();
        answer->Free();
        return AnaWait::kFailed;
    }
    if (*done == 0) {
        answer->Free();
        return AnaWait::kPending;
    }
    if (answer->first() == nullptr) {
        Malformed();
        return AnaWait::kFailed;
    }
    return AnaWait::kDone;
}

bool AnaCall::SendAndWait(const std::string& path, Request request, uint32_t* job, uint32_t* done,
                          AnswerChain* answer) {
    if (!Send(path, std::move(request), job, done))
        return false;
    // The path was checked before, so a queued job either ends or WaitRequest reports it missing.
    AnaWait step = AnaWait::kPending;
    // A pending round has already freed its block, so the next one starts with an empty answer.
    // Two pending rounds and a done one make three WaitRequest calls.
    do {
        step = WaitOnce(path, *job, done, answer);
    } while (step == AnaWait::kPending);
    return step == AnaWait::kDone;
}

bool AnaCall::PolledStep(const std::string& path, uint32_t* job, uint32_t* done,
                         const std::function<Request(AnaCall&)>& build, const CompactMessage& message,
                         AnswerChain* answer) {
    // The caller's job word is the state between calls. A first call with 0 sends and returns
    // false with rcode 0, later calls wait, and the one that finds the job done returns true. The
    // word is not reset here, so a new request goes out only once the caller has set it to 0.
    if (*job == 0) {
        Request request = build(*this);
        // If build yields no request, *job stays 0 and the next call builds again. Send's result
        // needs no check, as rcode carries it.
        if (request)
            Send(path, std::move(request), job, done);
        return false;
    }
    if (WaitOnce(path, *job, done, answer) != AnaWait::kDone)
        return false;
    if (!CompactResult(BlockReader(answer->first()), message)) {
        answer->Free();
        return false;
    }
    return true;
}

bool AnaCall::CompactResult(const BlockReader& answer, const CompactMessage& message) {
    int16_t server = 0;
    if (!answer.I16(message.rcodeAt, &server)) {
        Malformed();
        return false;
    }
    if (server == 0)
        return true;
    SetRcode(server);
    // Unlike the pass-through rule, this overwrites both buffers even when the answer's text is
    // empty.
    CopyCompactMessage(answer, message);
    return false;
}

void AnaCall::CopyCompactMessage(const BlockReader& answer, const CompactMessage& message) {
    // SIZE_MAX sets no field width: the block's end limits the read, and CopyMessage cuts at the
    // first NUL.
    CopyMessage(FieldText(answer, message.idAt, SIZE_MAX), FieldText(answer, message.textAt, SIZE_MAX));
}

void SendForId(AnaCall& call, Request request, uint32_t* id, const AnaHeadDump* dump) {
    if (!request)
        return;
    AnswerChain answer;
    const bool sent = call.Transported(std::move(request), &answer);
    if (dump != nullptr && answer.first() != nullptr) {
        const uint32_t length = BlockReader(answer.first()).length();
        // The dump comes before the server code is judged, so an answer with a nonzero code is
        // shown too. With a size of 400, an answer of 120 bytes is dumped for 120.
        PUMCJDMP(dump->level, dump->title, answer.first(), static_cast<int32_t>(std::min(length, dump->size)));
    }
    if (!sent)
        return;
    if (answer.first() == nullptr)
        return call.Malformed();
    const BlockReader block(answer.first());
    // Without an id pointer the field is not read, so an answer too short to hold it still
    // succeeds.
    if (!call.ServerResult(block) || id == nullptr)
        return;
    // Reading into a local leaves *id unchanged unless the field was there.
    uint32_t value = 0;
    if (!block.U32(kParamsAt, &value))
        return call.Malformed();
    *id = value;
}

void AnaCall::Malformed() { Fail(MalformedAnswerText(row_.op)); }

void AnaCall::Fail(std::string_view text) {
    SetRcode(kRcError);
    CopyMessage({}, text);
}

void AnaCall::MemoryShort(int32_t allocatorRc, AnaMemory memory) {
    // With allocator code 8, kText gives rcode 16 and the shared text, kEngine gives 8 alone, and
    // kOwnText gives 8 with the row's text. MsgID is not touched.
    switch (memory) {
    case AnaMemory::kText:
        SetRcode(kRcError);
        CopyText(msgText_, kMsgTextSize, kMemoryText);
        break;
    case AnaMemory::kEngine:
        SetRcode(allocatorRc);
        break;
    case AnaMemory::kOwnText:
        SetRcode(allocatorRc);
        CopyText(msgText_, kMsgTextSize, TextOf(row_.memoryText));
        break;
    }
}

void AnaCall::CopyMessage(std::string_view id, std::string_view text) {
    // Fixed-width fields may carry bytes after a NUL: "AB\0CD" is copied as "AB". Without a NUL,
    // find returns npos and the whole view is taken.
    CopyText(msgId_, kMsgIdSize, id.substr(0, id.find('\0')));
    CopyText(msgText_, kMsgTextSize, text.substr(0, text.find('\0')));
}

void AnaCall::CopyEngineMessage() {
    // Send and WaitOnce share these buffers, so the copy has to come before the next engine call.
    CopyMessage(TextOf(engineId_, sizeof engineId_), TextOf(engineText_, sizeof engineText_));
}

} // namespace lumvw
