// Bounds of range categories (op 906), each call one step of a request that the caller polls: the
// lists (read, look up, confirm) and the writers (set, add, update), whose requests are chains of
// 8248-byte blocks built one record per call.
//
// Requests: 32 u16 906 | 34 u16 sub-code, then
//   1 read     44 bytes: 36, 40 u32 input numbers
//   2 look up  124 bytes: 36, 40, 44 u32 inputs | 48 char[36] name 1 | 84 char[36] name 2 | 120 u32
//   4 confirm  40 bytes: 36 u32 the value the caller's answer word holds (a set number)
//   3, 5, 6    blocks of 8248 bytes, each with the same head: 36, 40, 44 u32 header numbers | 48 0 |
//              52 u32 records in the block | records from 56; the block length grows with them
// Records: u32 fields, then texts as a u16 length and the bytes, padded to a multiple of 4.
// Answers: 36 i16 server code. Lists: 40 u32 records taken from this block (kept by the client),
// 44 u32 records in it, records from 48, blocks chained; failure texts at 52 / 62. Set: 40 u32 the
// set number; failure texts at 48 / 58. Add, update: failure texts at 44 / 54.
#include <cstring>
#include <initializer_list>
#include <optional>
#include <string>
#include <utility>

#include "ana_list.h"
#include "ana_polled.h"
#include "dic_list.h"
#include "lumvw.h"

namespace lumvw {
namespace {

constexpr uint16_t kBoundOp = 906;
constexpr uint32_t kBlockSize = 8248;
constexpr uint32_t kHeadSize = 56;
constexpr size_t kBlockCountAt = 52;
constexpr size_t kTakenAt = 40;
constexpr size_t kInBlockAt = 44;
constexpr size_t kListRecordsAt = 48;
constexpr size_t kSetNumberAt = 40;
constexpr size_t kNameWidth = 36;
constexpr CompactMessage kListMessage{36, 52, 62};
constexpr CompactMessage kSetMessage{36, 48, 58};
constexpr CompactMessage kWriteMessage{36, 44, 54};

constexpr char kRecordTooLarge[] = "A bound record does not fit one request block (8192 bytes); it is not sent.";
constexpr char kWordsNotReset[] =
    "The request of these words has been sent; set the job-id and done words to 0 before a new one.";

constexpr AnaRow Row(const char* name) {
    return {name, kBoundOp, AnaTransport::kPolling, AnaRule::kPassThrough, 0, AnaMemory::kEngine};
}

// ---- lists --------------------------------------------------------------------------------------

using Deliver = std::function<void(const PolledRecord&)>;

// One step of a list: send, one wait, or one record. Every end with an rcode other than 0 frees
// an answer chain the word holds once the request is done.
void List(AnaCall& call, uint32_t* job, uint32_t* done, void** answerWord, const AnaRequestBuilder& build,
          PolledShape shape, const Deliver& deliver) {
    PUMCVT* cv = call.cv();
    std::string path;
    if (!call.CurrentPath(&path)) {
        if (*done != 0)
            FreeHeldAnswer(cv, answerWord);
        return;
    }
    if (*job == 0 || *done == 0) {
        AnswerChain answer;
        const bool in = call.PolledStep(path, job, done, build, kListMessage, &answer);
        // Once done the word holds the answer or nothing: a confirm request's set number has gone out.
        if (*job != 0 && *done != 0)
            *answerWord = answer.Release();
        if (!in)
            return;
    }
    AnswerChain chain(cv, std::exchange(*answerWord, nullptr));
    for (void* b = chain.first(); b != nullptr; b = LumcGetNextBlock(b)) {
        const BlockReader block(b);
        uint32_t taken = 0, count = 0;
        if (!block.U32(kTakenAt, &taken) || !block.U32(kInBlockAt, &count))
            return call.Malformed();
        if (taken >= count)
            continue;
        size_t at = kListRecordsAt;
        PolledRecord record;
        if (!SkipPolledRecords(block, shape, taken, &at) || !ReadPolledRecord(block, shape, &at, &record))
            return call.Malformed();
        PutHeldU32(b, kTakenAt, taken + 1);
        deliver(record);
        *answerWord = chain.Release();
        return;
    }
    call.SetRcode(kRcNoData);
}

// ---- writers ------------------------------------------------------------------------------------

struct Head {
    uint16_t sub;
    uint32_t n1, n2, n3;
};

void* NewBlock(AnaCall& call, const Head& head) {
    void* block = call.NewSegment(kBlockSize, AnaMemory::kEngine); // zero over its whole length
    if (block == nullptr)
        return nullptr;
    BlockWriter w(block, kBlockSize);
    w.Header(kHeadSize);
    w.U16(kOpAt, kBoundOp);
    w.U16(kSubAt, head.sub);
    w.U32(36, head.n1);
    w.U32(40, head.n2);
    w.U32(44, head.n3);
    return block;
}

void FreeChain(PUMCVT* cv, void** word) {
    DICAPFreeBlockChain(cv, std::exchange(*word, nullptr));
}

void Append(AnaCall& call, void** word, const Head& head, const std::optional<std::string>& bytes) {
    PUMCVT* cv = call.cv();
    if (!bytes) {
        call.Fail(kRecordTooLarge);
        return FreeChain(cv, word);
    }
    const std::string& record = *bytes;
    if (*word == nullptr && (*word = NewBlock(call, head)) == nullptr)
        return;
    void* last = *word;
    while (void* next = LumcGetNextBlock(last))
        last = next;
    uint32_t length = HeldU32(last, kLengthAt);
    if (length + record.size() > kBlockSize) {
        void* block = NewBlock(call, head);
        if (block == nullptr)
            return FreeChain(cv, word);
        LumcSetNextBlock(last, block);
        PutHeldU32(last, kLinkAt, kLinkFollows);
        last = block;
        length = kHeadSize;
    }
    std::memcpy(static_cast<uint8_t*>(last) + length, record.data(), record.size());
    PutHeldU32(last, kLengthAt, length + static_cast<uint32_t>(record.size()));
    PutHeldU32(last, kBlockCountAt, HeldU32(last, kBlockCountAt) + 1);
}

// Mode 1 sends the chain and polls its answer; any other mode appends `record`.
void Write(AnaCall& call, uint32_t* job, uint32_t* done, int32_t mode, void** word, const Head& head,
           const std::optional<std::string>& record, const CompactMessage& message, bool setNumber) {
    PUMCVT* cv = call.cv();
    if (job == nullptr || done == nullptr || word == nullptr)
        return call.Fail(kPolledWordsMissing);
    if (mode != 1) {
        // With the job sent, the word holds no chain (a set's number, perhaps): appending to it
        // would write through a number.
        if (*job != 0 && *word != nullptr)
            return call.Fail(kWordsNotReset);
        return Append(call, word, head, record);
    }
    std::string path;
    if (!call.CurrentPath(&path)) {
        if (*job == 0)
            FreeChain(cv, word); // unsent
        return;
    }
    if (*job != 0 && *done != 0)
        return; // the request has completed: the caller resets its words before a new one
    if (*job == 0 && *word == nullptr)
        return call.Fail(kPolledNothingToSend);
    const auto build = [&](AnaCall&) { return Request::Adopt(cv, std::exchange(*word, nullptr)); };
    AnswerChain answer;
    if (!call.PolledStep(path, job, done, build, message, &answer) || !setNumber)
        return;
    uint32_t number = 0;
    if (!BlockReader(answer.first()).U32(kSetNumberAt, &number))
        return call.Malformed();
    *word = reinterpret_cast<void*>(static_cast<uintptr_t>(number));
}

// The record of a writing call; none when its texts do not fit one block (measured before
// anything is copied).
std::optional<std::string> Record(std::initializer_list<uint32_t> numbers, std::initializer_list<const char*> texts) {
    size_t size = 4 * numbers.size();
    for (const char* t : texts)
        size += PrefixedSize(TextOf(t, kBlockSize).size());
    if (size > kBlockSize - kHeadSize)
        return std::nullopt;
    RecordBuilder record;
    for (uint32_t n : numbers)
        record.U32(n);
    for (const char* t : texts)
        record.Text(TextOf(t));
    return record.Release();
}

} // namespace
} // namespace lumvw

using namespace lumvw;

extern "C" void DICAPReadBound(PUMCVT* cv, int32_t* rcode, uint32_t* job, uint32_t* done, void** answerWord,
                               uint32_t in1, uint32_t in2, uint32_t* number1, char* text1, uint32_t* number2,
                               uint32_t* number3, uint32_t* number4, char* text2, char* text3, char* MsgID,
                               char* MsgText) {
    AnaCall call(cv, Row("DICAPReadBound"), rcode, MsgID, MsgText);
    if (job == nullptr || done == nullptr || answerWord == nullptr)
        return call.Fail(kPolledWordsMissing);
    const auto build = [&](AnaCall& c) {
        Request request = c.NewRequest(44);
        if (request) {
            request.writer().U16(kSubAt, 1);
            request.writer().U32(36, in1);
            request.writer().U32(40, in2);
        }
        return request;
    };
    List(call, job, done, answerWord, build, {4, 3}, [&](const PolledRecord& r) {
        PolledOut(number1, r.numbers[0]);
        PolledOut(text1, r.texts[0]);
        PolledOut(number2, r.numbers[1]);
        PolledOut(number3, r.numbers[2]);
        PolledOut(number4, r.numbers[3]);
        PolledOut(text2, r.texts[1]);
        PolledOut(text3, r.texts[2]);
    });
}

extern "C" void DICAPLookBound(PUMCVT* cv, int32_t* rcode, uint32_t* job, uint32_t* done, void** answerWord,
                               uint32_t in1, uint32_t in2, uint32_t in3, const char* name1, const char* name2,
                               uint32_t in4, char* text1, char* text2, uint32_t* number, char* MsgID, char* MsgText) {
    AnaCall call(cv, Row("DICAPLookBound"), rcode, MsgID, MsgText);
    if (job == nullptr || done == nullptr || answerWord == nullptr)
        return call.Fail(kPolledWordsMissing);
    const auto build = [&](AnaCall& c) {
        Request request = c.NewRequest(124);
        if (request) {
            BlockWriter& w = request.writer();
            w.U16(kSubAt, 2);
            w.U32(36, in1);
            w.U32(40, in2);
            w.U32(44, in3);
            w.FixedText(48, kNameWidth, TextOf(name1)); // a longer name is cut to 35 characters
            w.FixedText(84, kNameWidth, TextOf(name2));
            w.U32(120, in4);
        }
        return request;
    };
    List(call, job, done, answerWord, build, {1, 2}, [&](const PolledRecord& r) {
        PolledOut(text1, r.texts[0]);
        PolledOut(text2, r.texts[1]);
        PolledOut(number, r.numbers[0]);
    });
}

extern "C" void DICAPConfirmBound(PUMCVT* cv, int32_t* rcode, uint32_t* job, uint32_t* done, void** answerWord,
                                  char* text1, char* text2, uint32_t* number, char* MsgID, char* MsgText) {
    AnaCall call(cv, Row("DICAPConfirmBound"), rcode, MsgID, MsgText);
    if (job == nullptr || done == nullptr || answerWord == nullptr)
        return call.Fail(kPolledWordsMissing);
    const auto build = [&](AnaCall& c) {
        Request request = c.NewRequest(40);
        if (request) {
            request.writer().U16(kSubAt, 4);
            // The word holds the set number that DICAPSetBound left in its chain word.
            request.writer().U32(36, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(*answerWord)));
        }
        return request;
    };
    List(call, job, done, answerWord, build, {1, 2}, [&](const PolledRecord& r) {
        PolledOut(text1, r.texts[0]);
        PolledOut(text2, r.texts[1]);
        PolledOut(number, r.numbers[0]);
    });
}

extern "C" void DICAPSetBound(PUMCVT* cv, int32_t* rcode, uint32_t* job, uint32_t* done, int32_t mode,
                              void** chainWord, uint32_t head1, uint32_t head2, uint32_t head3, uint32_t number,
                              const char* text, char* MsgID, char* MsgText) {
    AnaCall call(cv, Row("DICAPSetBound"), rcode, MsgID, MsgText);
    Write(call, job, done, mode, chainWord, {3, head1, head2, head3}, Record({number}, {text}), kSetMessage, true);
}

extern "C" void DICAPAddBound(PUMCVT* cv, int32_t* rcode, uint32_t* job, uint32_t* done, int32_t mode,
                              void** chainWord, uint32_t head1, uint32_t head2, const char* text1, uint32_t number1,
                              uint32_t number2, uint32_t head3, const char* text2, const char* text3, char* MsgID,
                              char* MsgText) {
    AnaCall call(cv, Row("DICAPAddBound"), rcode, MsgID, MsgText);
    Write(call, job, done, mode, chainWord, {5, head1, head2, head3},
          Record({number1, number2}, {text1, text2, text3}), kWriteMessage, false);
}

extern "C" void DICAPUpdBound(PUMCVT* cv, int32_t* rcode, uint32_t* job, uint32_t* done, int32_t mode,
                              void** chainWord, uint32_t head1, uint32_t head2, uint32_t number1, const char* text1,
                              uint32_t number2, uint32_t number3, uint32_t head3, const char* text2,
                              const char* text3, char* MsgID, char* MsgText) {
    AnaCall call(cv, Row("DICAPUpdBound"), rcode, MsgID, MsgText);
    Write(call, job, done, mode, chainWord, {6, head1, head2, head3},
          Record({number1, number2, number3}, {text1, text2, text3}), kWriteMessage, false);
}
