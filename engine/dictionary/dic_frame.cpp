/*
 * Runs one call to the dictionary service from cleared outputs to final rcode and messages. A Call
 * allocates the request, sends it by the synchronous or the asynchronous route, and then puts the
 * answer through the server rule and the record-count rule, each of which can end the call. The
 * function's row of data picks the variant at each step. The steps share the caller's rcode and
 * message buffers, so a later copy replaces an earlier one, and an error answer must be read
 * before its chain is freed.
 */
#include "dic_frame.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "block_chain.h"

namespace lumvw {

void DICAPFreeBlockChain(PUMCVT* cv, void* first) {
    lumc::FreeBlockChain(cv, first);
}

// dst needs room for n + 1 bytes, since a field without a NUL or trailing blanks is copied whole
// and then terminated.
void DICAPCopyTrimmed(char* dst, const char* src, int32_t n) {
    if (n <= 0)
        return;
    size_t end = strnlen(src, static_cast<size_t>(n));
    while (end > 0 && src[end - 1] == ' ')
        --end;
    std::memcpy(dst, src, end);
    dst[end] = '\0';
}

Request& Request::operator=(Request&& other) noexcept {
    // Without this test a self-assignment would free the segment it is meant to keep.
    if (this != &other) {
        Free();
        cv_ = other.cv_;
        segment_ = std::exchange(other.segment_, nullptr);
        // The writer is copied, not cleared, in the source, so after a move write only through the
        // new owner.
        writer_ = other.writer_;
    }
    return *this;
}

Request Request::Adopt(PUMCVT* cv, void* chain) {
    Request request;
    request.cv_ = cv;
    request.segment_ = chain;
    return request;
}

void Request::Free() {
    // The member is cleared as the chain is handed on, so a later Free or the destructor cannot
    // free it twice.
    DICAPFreeBlockChain(cv_, std::exchange(segment_, nullptr));
}

AnswerChain& AnswerChain::operator=(AnswerChain&& other) noexcept {
    if (this != &other) {
        Free();
        cv_ = other.cv_;
        first_ = std::exchange(other.first_, nullptr);
    }
    return *this;
}

void AnswerChain::Free() {
    DICAPFreeBlockChain(cv_, std::exchange(first_, nullptr));
}

Call::Call(PUMCVT* cv, const FunctionRow& row, int32_t* rcode, char* msgId, char* msgText, bool traceEntry)
    : cv_(cv), row_(row), rcode_(rcode), msgId_(msgId), msgText_(msgText) {
    *rcode_ = kRcOk;
    // Rows with kRcodeClear leave the caller's message buffers as they were until a later step
    // writes them.
    if (row_.variant.entry == Entry::kFullClear) {
        CopyText(msgId_, kMsgIdSize, {});
        CopyText(msgText_, kMsgTextSize, {});
    }
    if (traceEntry)
        TraceEntry();
}

Call::~Call() {
    // Reads the rcode through the caller's pointer, so that variable must outlive the Call.
    Trace("end.", "rcode=%ld\n", *rcode_, 0, 0, 0, 0);
}

void Call::TraceEntry(const char* format, intptr_t a1, intptr_t a2, intptr_t a3, intptr_t a4, intptr_t a5) {
    Trace("start.", format, a1, a2, a3, a4, a5);
}

// "<<MODULE>> start. ..." on the debug trace and "(Name) start. ..." in the error log.
void Call::Trace(const char* what, const char* format, intptr_t a1, intptr_t a2, intptr_t a3, intptr_t a4,
                 intptr_t a5) {
    // A format that starts with a newline has no values to show, so it joins without a blank:
    // "start." and "\n" give "start.\n".
    const std::string rest = std::string(what) + (format[0] == '\n' ? "" : " ") + format;
    if (row_.traceLevel > 0 && row_.module != nullptr) {
        const std::string line = "<<" + std::string(row_.module) + ">> " + rest;
        PUMCJDBG(row_.traceLevel, line.c_str(), a1, a2, a3, a4, a5);
    }
    if (row_.logSource != nullptr) {
        const std::string line = "(" + std::string(row_.name) + ") " + rest;
        LumcErrorLog_Dump0(1, row_.logSource, 0, line.c_str(), a1, a2, a3, a4, a5);
    }
}

Request Call::NewRequest(uint32_t size, uint32_t length) {
    void* segment = nullptr;
    int32_t rc = 0;
    ASGSG0(cv_, &rc, size, 0, &segment);
    // A null segment with rc 0 also counts as a memory failure and is reported with rcode 12 where
    // the memory form passes the allocator's code on.
    if (rc != 0 || segment == nullptr) {
        MemoryShort(rc != 0 ? rc : kRcMemory);
        return {};
    }
    // Freeing walks the next-block links, so a new block must end its chain before anything can
    // free it.
    LumcSetNextBlock(segment, nullptr);
    Request request(cv_, segment, size);
    request.writer().Header(length == 0 ? size : length);
    request.writer().U16(kOpAt, row_.op);
    return request;
}

void* Call::NewSegment(uint32_t size, Memory memory) {
    void* segment = nullptr;
    int32_t rc = 0;
    ASGSG0(cv_, &rc, size, 0, &segment);
    if (rc != 0 || segment == nullptr) {
        MemoryShort(rc != 0 ? rc : kRcMemory, memory);
        return nullptr;
    }
    std::memset(segment, 0, size);
    LumcSetNextBlock(segment, nullptr);
    return segment;
}

bool Call::Synchronous(Request request, AnswerChain* answer) {
    if (!request)
        return false;
    // The request is held by value, so its segment lives through the exchange and is freed
    // afterwards on success and failure alike.
    return SynchronousChain(request.segment(), answer);
}

bool Call::SynchronousChain(void* chain, AnswerChain* answer) {
    // Without a current path the copied name stays empty and reqstr reports the failure.
    char copied[LUMC_PATH_NAME_SIZE] = "";
    const char* name = copied;
    uint32_t rc = 0;
    // Failing to get the current path ends the call before anything is sent.
    if (row_.path == PathSource::kCurrent) {
        char* current = nullptr;
        GetCurrentPath(cv_, &rc, &current);
        if (rc != 0) {
            SetRcode(static_cast<int32_t>(rc));
            return false;
        }
        name = current;
    } else {
        PUMCCRPA(cv_, &rc, copied);
    }
    void* block = nullptr;
    reqstr(cv_, &rc, name, chain, &block);
    // The chain takes the block before rc is tested, because a failed transfer may bring an error
    // answer that must be freed too.
    answer->Reset(cv_, block);
    if (rc != 0) {
        TransferFailed(rc, block);
        answer->Free();
        return false;
    }
    if (block == nullptr) {
        Malformed();
        return false;
    }
    const BlockReader reader(block);
    if (!ServerResult(reader) || !HasRecords(reader)) {
        answer->Free();
        return false;
    }
    return true;
}

// Turns a failed transfer into the row's rcode and decides whether the error answer's message is
// shown. For rc 16, kPass20 gives rcode 16 without the message, while k20 gives rcode 20 with it.
// For rc 8, k16 gives rcode 16 and leaves the messages alone. The result is always false.
bool Call::TransferFailed(uint32_t rc, void* errorAnswer) {
    int32_t out = static_cast<int32_t>(rc);
    bool copy = false;
    const bool hasMessage = rc == static_cast<uint32_t>(kRcError) || rc == static_cast<uint32_t>(kRcClosed);
    switch (row_.variant.transfer) {
    case Transfer::kPass20:
        copy = rc == static_cast<uint32_t>(kRcClosed);
        break;
    case Transfer::kPass:
    case Transfer::kEngine:
        copy = hasMessage;
        break;
    case Transfer::k16:
        out = kRcError;
        copy = hasMessage;
        break;
    case Transfer::k20:
        out = kRcClosed;
        copy = hasMessage;
        break;
    }
    SetRcode(out);
    if (copy && errorAnswer != nullptr)
        CopyErrorAnswerMessage(BlockReader(errorAnswer));
    return false;
}

void Call::CopyErrorAnswerMessage(const BlockReader& reader) {
    std::string id, text;
    // Each field is read on its own. A 32-byte error answer ends before both, so both caller
    // buffers become empty.
    if (!reader.Text(kErrorIdAt, kErrorIdWidth, &id))
        id.clear();
    if (!reader.Text(kErrorTextAt, kErrorTextWidth, &text))
        text.clear();
    CopyMessage(id, text);
}

bool Call::Asynchronous(Request request, AnswerChain* answer, uint32_t* jobId, uint32_t* done) {
    if (!request)
        return false;
    char* path = nullptr;
    uint32_t rc = 0;
    GetCurrentPath(cv_, &rc, &path);
    if (rc != 0) {
        SetRcode(static_cast<int32_t>(rc)); // the request goes unsent
        return false;
    }
    // The copy keeps one name for the send and every wait that follows.
    const std::string name(path);
    // Release comes with the send, so the Request no longer frees a chain that now belongs to the
    // engine. On the earlier returns it still does.
    return SendAndWait(request.Release(), name.c_str(), answer, jobId, done);
}

bool Call::SendAndWait(void* chain, const char* path, AnswerChain* answer, uint32_t* jobId, uint32_t* done) {
    if (!QueueAndPoll(chain, path, answer, jobId, done))
        return false;
    const BlockReader reader(answer->first());
    // Under kOwn a server rcode other than 0 passes this test, and the calling function has to
    // read it.
    if (!ServerResult(reader) || !HasRecords(reader)) {
        answer->Free();
        return false;
    }
    return true;
}

bool Call::QueueAndPoll(void* chain, const char* path, AnswerChain* answer, uint32_t* jobId, uint32_t* done) {
    uint32_t rc = 0;
    uint32_t job = 0;
    uint32_t localDone = 0;
    // The loop below needs a flag to test even when the caller wants none.
    if (done == nullptr)
        done = &localDone;
    SendRequest(cv_, &rc, path, chain, &job, engineId_, engineText_);
    SetRcode(static_cast<int32_t>(rc));
    // The engine's message is copied on success as well, so it replaces what the buffers held.
    CopyEngineMessage();
    if (jobId != nullptr && rc == 0)
        *jobId = job;
    if (rc != 0)
        return false;
    if (job == 0) {
        SetRcode(kRcNoPath); // nothing was queued
        return false;
    }
    *done = 0;
    void* block = nullptr;
    do {
        // The rounds end when a wait fails or sets *done; either way the last block goes to the
        // answer chain below.
        WaitRequest(cv_, &rc, path, job, done, &block, engineId_, engineText_);
    } while (rc == 0 && *done == 0);
    answer->Reset(cv_, block);
    SetRcode(static_cast<int32_t>(rc));
    CopyEngineMessage();
    if (rc != 0) {
        // This has to follow CopyEngineMessage, whose text it replaces, and precede Free, which
        // ends the block it reads.
        if (row_.answerMessageOn20 && rc == static_cast<uint32_t>(kRcClosed) && block != nullptr)
            CopyErrorAnswerMessage(BlockReader(block));
        answer->Free();
        return false;
    }
    if (answer->first() == nullptr) {
        Malformed();
        return false;
    }
    return true;
}

bool Call::ServerResult(const BlockReader& answer) {
    int16_t server = 0;
    // The field ends at 42, so a shorter answer is malformed even if its length passed the
    // engine's minimum of 20.
    if (!answer.I16(kServerRcodeAt, &server)) {
        Malformed();
        return false;
    }
    if (server == 0 || row_.variant.server == ServerRule::kOwn)
        return true;
    // The message fields are read as far as the block holds them.
    std::string id, text;
    if (!answer.Text(kAnswerIdAt, kAnswerIdWidth, &id))
        id.clear();
    if (!answer.Text(kAnswerTextAt, kAnswerTextWidth, &text))
        text.clear();
    switch (row_.variant.server) {
    case ServerRule::kKeepIfText:
        SetRcode(server);
        // With no text from the server, the messages set before stay: the cleared ones of a
        // synchronous call or the engine's of an asynchronous one.
        if (!text.empty())
            CopyMessage(id, text);
        break;
    case ServerRule::kKeep:
        CopyMessage(id, text);
        SetRcode(server);
        break;
    case ServerRule::k16:
        CopyMessage(id, text);
        SetRcode(kRcError);
        break;
    case ServerRule::k16Trim: {
        char trimmedId[kAnswerIdWidth + 1];
        char trimmedText[kAnswerTextWidth + 1];
        // The + 1 counts the string's NUL. It makes n at least 1, so an empty id still gets a
        // terminator instead of leaving the array unset, and 12 id bytes plus the NUL just fill
        // the 13.
        DICAPCopyTrimmed(trimmedId, id.c_str(), static_cast<int32_t>(id.size()) + 1);
        DICAPCopyTrimmed(trimmedText, text.c_str(), static_cast<int32_t>(text.size()) + 1);
        CopyMessage(trimmedId, trimmedText);
        SetRcode(kRcError);
        break;
    }
    // Not reached, as kOwn has returned above; it keeps the switch complete.
    case ServerRule::kOwn:
        break;
    }
    return false;
}

bool Call::HasRecords(const BlockReader& answer) {
    if (!row_.noRecordIs10)
        return true;
    int16_t count = 0;
    if (!answer.I16(kCountAt, &count)) {
        Malformed();
        return false;
    }
    // The count is signed, so -1 gives rcode 10 just as 0 does. The messages are left as they are.
    if (count <= 0) {
        SetRcode(kRcNoData);
        return false;
    }
    return true;
}

bool Call::CompactResult(const BlockReader& answer, const CompactMessage& message) {
    int16_t server = 0;
    if (!answer.I16(message.rcodeAt, &server)) {
        Malformed();
        return false;
    }
    if (server == 0)
        return true;
    std::string id, text;
    // SIZE_MAX lets the text run to its NUL or, without one, to the end of the block, so a missing
    // terminator is no failure here.
    if (!answer.Text(message.idAt, SIZE_MAX, &id))
        id.clear();
    if (!answer.Text(message.textAt, SIZE_MAX, &text))
        text.clear();
    CopyMessage(id, text);
    SetRcode(server);
    return false;
}

std::string MalformedAnswerText(uint16_t op) {
    char text[96];
    // The longest op, 65535, gives 53 characters, well within the 96 bytes.
    std::snprintf(text, sizeof text, "Malformed answer of the dictionary server (op %u).", static_cast<unsigned>(op));
    return text;
}

void Call::Malformed() { Fail(MalformedAnswerText(row_.op)); }

void Call::Fail(std::string_view text) {
    SetRcode(kRcError);
    CopyText(msgId_, kMsgIdSize, {});
    CopyText(msgText_, kMsgTextSize, text);
}

// Each form sets the rcode, and all but kEngine write a text; MsgID is left alone in every form.
// For an allocator rcode of 12, kTag reports 16 and kTagAllocator reports 12.
void Call::MemoryShort(int32_t allocatorRc, Memory memory) {
    const std::string tag = std::string("Not enough memory. (") + (row_.module ? row_.module : "") + ")";
    switch (memory) {
    case Memory::kText:
        SetRcode(kRcError);
        CopyText(msgText_, kMsgTextSize, kMemoryText);
        break;
    case Memory::kText80:
        SetRcode(kRcMemory80);
        CopyText(msgText_, kMsgTextSize, kMemoryText);
        break;
    case Memory::kTag:
        SetRcode(kRcError);
        CopyText(msgText_, kMsgTextSize, tag);
        break;
    case Memory::kTagAllocator:
        SetRcode(allocatorRc);
        CopyText(msgText_, kMsgTextSize, tag);
        break;
    case Memory::kEngine:
        SetRcode(allocatorRc);
        break;
    }
}

void Call::CopyMessage(std::string_view id, std::string_view text) {
    // The id is cut to 11 bytes and the text to 255, each followed by a NUL.
    CopyText(msgId_, kMsgIdSize, id.substr(0, id.find('\0')));
    CopyText(msgText_, kMsgTextSize, text.substr(0, text.find('\0')));
}

void Call::CopyEngineMessage() {
    // The buffer sizes bound the search for a NUL, so a scratch buffer filled to its end is not
    // read past.
    CopyMessage(TextOf(engineId_, sizeof engineId_), TextOf(engineText_, sizeof engineText_));
}

} // namespace lumvw
