/*
 * Carries one request to the mart service and turns its answer into the caller's rcode and message
 * buffers. Exchange finds the current path, builds and sends the block, polls until the job is
 * done and leaves the answer chain with its AnswerChain owner. A Take method then reads the first
 * block through AnswerBlock. The steps share the engine message buffers of the Call: SendRequest
 * and WaitRequest receive them and TakeMartAnswer later looks there for the disconnection notice,
 * so the Take step must follow the exchange on the same Call.
 */
#include "mart_call.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "block_chain.h"
#include "little_endian.h"
#include "mart_format.h"

namespace lumvw_mart {
namespace {

// "[VS_MART_SetErrorMsg] " and the Shift_JIS of "forced disconnection", then the notice's id.
constexpr char kForcedRecord[] = "[VS_MART_SetErrorMsg] \x8b\xad\x90\xa7\x90\xd8\x92\x66(LUM17254E)\n";
constexpr char kNoMessageRecord[] = "[VS_MART_SetErrorMsg] No error message.\n";

// The size caps the view when the array holds no NUL.
std::string_view Bounded(const char* text, size_t size) {
    return {text, strnlen(text, size)};
}
// Without a NUL, find gives npos and substr keeps the whole view.
std::string_view UpToNul(std::string_view bytes) {
    return bytes.substr(0, bytes.find('\0'));
}

} // namespace

void FreeChain(PUMCVT* cv, void* first) {
    lumc::FreeBlockChain(cv, first);
}

AnswerBlock::AnswerBlock(void* block) : data_(static_cast<uint8_t*>(block)), length_(0) {
    // A null block keeps length 0, so the status at 36 is refused. A length word below 32 is
    // raised to 32: the refusal word at 20 stays readable, while the status still lies outside.
    uint32_t length = 0;
    // The header's own length word is read from the 32 bytes every block has.
    if (data_ != nullptr && lumc::GetU32LE(data_ + kLengthAt, data_ + kHeaderSize, &length))
        length_ = length < kHeaderSize ? static_cast<uint32_t>(kHeaderSize) : length;
}

// The offset is checked first, so no pointer beyond the block's end is formed; the reader then
// gets that end as its limit.
bool AnswerBlock::U16(size_t at, uint16_t* value) const {
    return at <= length_ && lumc::GetU16LE(data_ + at, data_ + length_, value);
}
bool AnswerBlock::I16(size_t at, int16_t* value) const {
    return at <= length_ && lumc::GetS16LE(data_ + at, data_ + length_, value);
}
bool AnswerBlock::U32(size_t at, uint32_t* value) const {
    return at <= length_ && lumc::GetU32LE(data_ + at, data_ + length_, value);
}
bool AnswerBlock::I32(size_t at, int32_t* value) const {
    // The same four bytes are taken as signed: 0xFFFFFFFF becomes -1, which the list code rejects
    // as a count.
    uint32_t u = 0;
    if (!U32(at, &u))
        return false;
    *value = static_cast<int32_t>(u);
    return true;
}
bool AnswerBlock::Bytes(size_t at, size_t size, std::string_view* out) const {
    // The size is compared with what remains, because at + size could wrap. With length 60 and
    // offset 54, at most 6 bytes pass.
    if (at > length_ || size > length_ - at)
        return false;
    *out = std::string_view(reinterpret_cast<const char*>(data_) + at, size);
    return true;
}
void AnswerBlock::PutU32(size_t at, uint32_t value) {
    lumc::PutU32LEAt(data_ + at, value);
}

// The outputs are cleared at once, so every early return leaves defined values. The three pointers
// are written unchecked and must not be null.
Call::Call(PUMCVT* cv, int32_t* rcode, char* msgId, char* msgText, uint16_t op, uint16_t sub)
    : cv_(cv), rcode_(rcode), msgId_(msgId), msgText_(msgText), op_(op), sub_(sub) {
    *rcode_ = kRcOk;
    msgId_[0] = '\0';
    msgText_[0] = '\0';
}

bool Call::Exchange(const Request& request, AnswerChain* answer) {
    return FindPath() && SendAndWait(request, answer);
}

bool Call::FindPath() {
    Step("GetCurrentPath start.");
    char* current = nullptr;
    uint32_t rc = 0;
    GetCurrentPath(cv_, &rc, &current);
    Step("GetCurrentPath end. rcode = %d", static_cast<int32_t>(rc));
    if (rc != 0 || current == nullptr) {
        // A query that succeeds but yields no path still ends the call, with rcode 4.
        SetRcode(rc != 0 ? static_cast<int32_t>(rc) : kRcNoPath);
        return false;
    }
    // The name is kept: the path table may be rearranged while the wait advances other jobs.
    path_ = current;
    return true;
}

// Needs the path_ that FindPath stored.
bool Call::SendAndWait(const Request& request, AnswerChain* answer) {
    int32_t segmentRc = 0;
    void* block = request.Build(cv_, &segmentRc);
    Step("ASGSG0 end. rcode = %d", segmentRc);
    // Build leaves the code at 0 only for an invalid request, which ends as rcode 16 with a text;
    // an allocation failure arrives with its own code.
    if (block == nullptr) {
        if (segmentRc != kRcOk)
            SetRcode(segmentRc);
        else
            Unsendable();
        return false;
    }
    Step("Data -> Server");
    uint32_t rc = 0;
    uint32_t job = 0;
    SendRequest(cv_, &rc, path_.c_str(), block, &job, engineId_, engineText_); // the block is the library's now
    if (rc != 0) {
        Step("rcode = %d Server Error!!", static_cast<int32_t>(rc));
        SetRcode(static_cast<int32_t>(rc));
        CopyEngineMessage();
        return false;
    }
    if (job == 0) { // not queued (the path is not in use): there is nothing to wait for
        SetRcode(kRcNoPath);
        return false;
    }
    // WaitRequest paces itself on the data channel, so it is called back to back.
    Step("wait start");
    uint32_t done = 0;
    void* first = nullptr;
    // The wait is called at least once and repeated until it fails or reports the job done.
    do {
        WaitRequest(cv_, &rc, path_.c_str(), job, &done, &first, engineId_, engineText_);
    } while (rc == 0 && done == 0);
    // The chain is taken over before rc is looked at, so blocks delivered along with a failure are
    // freed too.
    answer->Reset(first);
    // Copied on success as well: this is how a notice that came with the answer reaches the
    // caller's buffers.
    CopyEngineMessage();
    if (rc != 0) {
        Step("rcode = %d Server Error!!", static_cast<int32_t>(rc));
        SetRcode(static_cast<int32_t>(rc));
        answer->Free();
        return false;
    }
    Step("wait end..");
    // A finished job without any block counts as a malformed answer.
    if (answer->first() == nullptr) {
        Malformed();
        return false;
    }
    return true;
}

void Call::Step(const char* text, int32_t value) const {
    if (stepPrefix_ != nullptr)
        DebugRecord(stepLevel_, (std::string(stepPrefix_) + text + "\n").c_str(), value);
}

bool Call::TakeMartAnswer(const AnswerBlock& answer, size_t messageAt, uint32_t* result1, uint32_t* result2) {
    // The id compared is the one the transport left in engineId_, not the id inside the answer
    // block.
    if (std::strcmp(engineId_, kForcedDisconnection) == 0) {
        // The connection is being closed: the answer's status is not reported as a success.
        DumpRecord(kMartSource, __LINE__, kForcedRecord);
        SetRcode(kRcClosed);
        return false;
    }
    int16_t status = 0;
    if (!answer.I16(kStatusAt, &status)) {
        Malformed();
        return false;
    }
    // Both results are read before either is stored. In a block of 44 bytes result 1 fits and
    // result 2 does not, and neither output changes.
    if (result1 != nullptr && status == 0) {
        uint32_t r1 = 0, r2 = 0;
        if (!answer.U32(kResult1At, &r1) || !answer.U32(kResult2At, &r2)) {
            Malformed();
            return false;
        }
        *result1 = r1;
        *result2 = r2;
    }
    SetRcode(status);
    // A block that ends exactly at messageAt has no message; the caller's buffers then keep the
    // engine's message.
    if (answer.length() > messageAt)
        CopyAnswerMessage(answer, messageAt);
    else
        DumpRecord(kMartSource, __LINE__, kNoMessageRecord);
    return status == 0;
}

bool Call::TakeEssbaseAnswer(const AnswerBlock& answer, size_t messageAt, bool cubeForm) {
    uint16_t refusal = 0;
    // Tested before the status, since the word lies in the header and is readable even when the
    // status is not. The buffers are emptied to drop the engine message copied after the wait.
    if (cubeForm && answer.U16(kRefusalAt, &refusal) && refusal == kRefusalValue) {
        SetRcode(kRcCubeRefused);
        msgId_[0] = '\0';
        msgText_[0] = '\0';
        return false;
    }
    int16_t status = 0;
    if (!answer.I16(kStatusAt, &status)) {
        Malformed();
        return false;
    }
    if (status != 0) {
        SetRcode(status);
        if (answer.length() > messageAt)
            CopyAnswerMessage(answer, messageAt);
    }
    // A status of 0 sets no rcode; the 0 from the constructor stands.
    return status == 0;
}

void Call::Fail(std::string_view text) {
    SetRcode(kRcError);
    CopyMessage({}, text);
}

void Call::Malformed() {
    char text[96];
    std::snprintf(text, sizeof text, "Malformed answer of the mart service (op %u, sub %u).", unsigned{op_},
                  unsigned{sub_});
    Fail(text);
}

void Call::Unsendable() {
    char text[112];
    std::snprintf(text, sizeof text, "A text or table is too long for the request of the mart service (op %u, sub %u).",
                  unsigned{op_}, unsigned{sub_});
    Fail(text);
}

void Call::NameTooLong(size_t max) {
    char text[112];
    std::snprintf(text, sizeof text, "A name of the mart service's list is longer than %zu characters (op %u, sub %u).",
                  max, unsigned{op_}, unsigned{sub_});
    Fail(text);
}

void Call::CopyEngineMessage() {
    CopyMessage(Bounded(engineId_, sizeof engineId_), Bounded(engineText_, sizeof engineText_));
}

void Call::CopyMessage(std::string_view id, std::string_view text) {
    // Both views are cut before copying, so with their NULs they need 10 and 256 bytes at the
    // caller.
    id = id.substr(0, kCallerIdChars);
    text = text.substr(0, kCallerTextChars);
    id.copy(msgId_, id.size());
    msgId_[id.size()] = '\0';
    text.copy(msgText_, text.size());
    msgText_[text.size()] = '\0';
}

void Call::CopyAnswerMessage(const AnswerBlock& answer, size_t at) {
    // The id field may be cut by the block's end and need not hold a NUL; the text runs to the end.
    std::string_view id, text;
    // For a message block at 48 the id takes bytes 52 to 61 and the text starts at 62. A block of
    // 56 bytes gives a 4-byte id and an empty text.
    const size_t idAt = at + kMessageIdOffset, textAt = at + kMessageTextOffset;
    if (answer.length() > idAt)
        answer.Bytes(idAt, std::min<size_t>(kMessageTextOffset - kMessageIdOffset, answer.length() - idAt), &id);
    if (answer.length() > textAt)
        answer.Bytes(textAt, answer.length() - textAt, &text);
    CopyMessage(UpToNul(id), UpToNul(text));
}

} // namespace lumvw_mart
