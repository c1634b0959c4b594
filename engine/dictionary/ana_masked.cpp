// Masked codes (op 905): a work area that the server builds from six numbers, three lists read
// from it by record number, and its release. Making and reading are one step per call of the
// caller (send, one wait, or one record); the release waits within its call.
//
// Requests: 32 u16 905 | 34 u16 sub-code | 36 u32 work-area identifier (sub-codes 2 to 5) or the
// six numbers at 36 to 56 (sub-code 1, 60 bytes) | 40 u32 the number of the base reads (4, 5).
// Answers: 36 i16 server code, passed on unchanged, and by sub-code
//   1  40 u32 identifier, 44 u32 second number; texts at 52 / 62
//   2  texts at 44 / 54
//   3-5 40 u32 records in this block, records from 44, blocks chained; texts at 48 / 58
// Records: u32 fields and i16-length texts (category: 4 numbers and a text; base: 2 and a text;
// base sample: two texts).
#include <utility>

#include "ana_polled.h"
#include "lumvw.h"

namespace lumvw {
namespace {

constexpr uint16_t kMaskedOp = 905;
constexpr size_t kInBlockAt = 40;
constexpr size_t kMaskedRecordsAt = 44;
constexpr CompactMessage kMakeMessage{36, 52, 62};
constexpr CompactMessage kFreeMessage{36, 44, 54};
constexpr CompactMessage kReadMessage{36, 48, 58};
constexpr char kRecordNumberText[] = "The record number of a masked-code read starts at 1.";

constexpr AnaRow Row(const char* name) {
    return {name, kMaskedOp, AnaTransport::kPolling, AnaRule::kPassThrough, 0, AnaMemory::kEngine};
}

Request NewRequest(AnaCall& call, uint32_t size, uint16_t sub) {
    Request request = call.NewRequest(size);
    if (request)
        request.writer().U16(kSubAt, sub);
    return request;
}

struct ReadForm {
    uint16_t sub;
    PolledShape shape;
    bool firstBlockOnly; // the base samples count only the first block's records
    bool withNumber;     // the base reads send a number at 40
};

// One step of a read: send, one wait, or the record numbered n.
void Read(AnaCall& call, const ReadForm& form, uint32_t* job, uint32_t* done, const uint32_t* id, void** answerWord,
          uint32_t number, uint32_t n, const std::function<void(const PolledRecord&)>& deliver) {
    PUMCVT* cv = call.cv();
    if (job == nullptr || done == nullptr || id == nullptr || answerWord == nullptr)
        return call.Fail(kPolledWordsMissing);
    if (n < 1)
        return call.Fail(kRecordNumberText);
    std::string path;
    if (!call.CurrentPath(&path)) {
        // The held answer lives in the client's segments, which go when the client stops: the word
        // must not outlive them.
        if (*done != 0)
            FreeHeldAnswer(cv, answerWord);
        return;
    }
    if (*job == 0 || *done == 0) {
        const auto build = [&](AnaCall& c) {
            Request request = NewRequest(c, form.withNumber ? 44 : 40, form.sub);
            if (request) {
                request.writer().U32(36, *id);
                if (form.withNumber)
                    request.writer().U32(40, number);
            }
            return request;
        };
        AnswerChain answer;
        const bool in = call.PolledStep(path, job, done, build, kReadMessage, &answer);
        if (*job != 0 && *done != 0)
            *answerWord = answer.Release();
        if (!in)
            return;
    }
    if (*answerWord == nullptr)
        return call.SetRcode(kRcNoData); // the read has ended
    AnswerChain chain(cv, std::exchange(*answerWord, nullptr));
    uint64_t before = 0; // records of the blocks passed over
    for (void* b = chain.first(); b != nullptr; b = form.firstBlockOnly ? nullptr : LumcGetNextBlock(b)) {
        const BlockReader block(b);
        uint32_t count = 0;
        if (!block.U32(kInBlockAt, &count))
            return call.Malformed();
        if (before + count < n) {
            before += count;
            continue;
        }
        size_t at = kMaskedRecordsAt;
        PolledRecord record;
        if (!SkipPolledRecords(block, form.shape, n - before - 1, &at) ||
            !ReadPolledRecord(block, form.shape, &at, &record))
            return call.Malformed();
        deliver(record);
        *answerWord = chain.Release();
        return;
    }
    call.SetRcode(kRcNoData);
}

} // namespace
} // namespace lumvw

using namespace lumvw;

extern "C" void DICAPMakeMaskedCode(PUMCVT* cv, int32_t* rcode, uint32_t* job, uint32_t* done, uint32_t* id,
                                    uint32_t value1, uint32_t value2, uint32_t value3, uint32_t value4,
                                    uint32_t value5, uint32_t value6, uint32_t* second, char* MsgID, char* MsgText) {
    AnaCall call(cv, Row("DICAPMakeMaskedCode"), rcode, MsgID, MsgText);
    if (job == nullptr || done == nullptr || id == nullptr || second == nullptr)
        return call.Fail(kPolledWordsMissing);
    std::string path;
    if (!call.CurrentPath(&path))
        return;
    const auto build = [&](AnaCall& c) {
        Request request = NewRequest(c, 60, 1);
        if (request) {
            size_t at = 36;
            for (uint32_t value : {value1, value2, value3, value4, value5, value6}) {
                request.writer().U32(at, value);
                at += 4;
            }
        }
        return request;
    };
    AnswerChain answer;
    if (!call.PolledStep(path, job, done, build, kMakeMessage, &answer))
        return;
    const BlockReader block(answer.first());
    uint32_t made = 0, number = 0;
    if (!block.U32(40, &made) || !block.U32(44, &number))
        return call.Malformed();
    *id = made;
    *second = number;
    call.CopyCompactMessage(block, kMakeMessage); // a success answer may carry a message too
}

extern "C" void DICAPFreeMaskedCodeWork(PUMCVT* cv, int32_t* rcode, uint32_t* id, char* MsgID, char* MsgText) {
    AnaCall call(cv, Row("DICAPFreeMaskedCodeWork"), rcode, MsgID, MsgText);
    if (id == nullptr)
        return call.Fail(kPolledWordsMissing);
    std::string path;
    if (!call.CurrentPath(&path))
        return;
    Request request = NewRequest(call, 40, 2);
    if (!request)
        return;
    request.writer().U32(36, *id);
    uint32_t job = 0, done = 0;
    AnswerChain answer;
    if (!call.SendAndWait(path, std::move(request), &job, &done, &answer))
        return;
    if (call.CompactResult(BlockReader(answer.first()), kFreeMessage))
        *id = 0;
}

extern "C" void DICAPReadMaskedCategory(PUMCVT* cv, int32_t* rcode, uint32_t* job, uint32_t* done, uint32_t* id,
                                        void** answerWord, uint32_t n, uint32_t* a, char* text, uint32_t* b,
                                        uint32_t* c, uint32_t* d, char* MsgID, char* MsgText) {
    AnaCall call(cv, Row("DICAPReadMaskedCategory"), rcode, MsgID, MsgText);
    Read(call, {3, {4, 1}, false, false}, job, done, id, answerWord, 0, n, [&](const PolledRecord& r) {
        PolledOut(a, r.numbers[0]);
        PolledOut(text, r.texts[0]);
        PolledOut(b, r.numbers[1]);
        PolledOut(c, r.numbers[2]);
        PolledOut(d, r.numbers[3]);
    });
}

extern "C" void DICAPReadMaskedBase(PUMCVT* cv, int32_t* rcode, uint32_t* job, uint32_t* done, uint32_t* id,
                                    void** answerWord, uint32_t number, uint32_t n, uint32_t* a, uint32_t* b,
                                    char* text, char* MsgID, char* MsgText) {
    AnaCall call(cv, Row("DICAPReadMaskedBase"), rcode, MsgID, MsgText);
    Read(call, {4, {2, 1}, false, true}, job, done, id, answerWord, number, n, [&](const PolledRecord& r) {
        PolledOut(a, r.numbers[0]);
        PolledOut(b, r.numbers[1]);
        PolledOut(text, r.texts[0]);
    });
}

extern "C" void DICAPReadMaskedBaseSample(PUMCVT* cv, int32_t* rcode, uint32_t* job, uint32_t* done, uint32_t* id,
                                          void** answerWord, uint32_t number, uint32_t n, char* text1, char* text2,
                                          char* MsgID, char* MsgText) {
    AnaCall call(cv, Row("DICAPReadMaskedBaseSample"), rcode, MsgID, MsgText);
    Read(call, {5, {0, 2}, true, true}, job, done, id, answerWord, number, n, [&](const PolledRecord& r) {
        PolledOut(text1, r.texts[0]);
        PolledOut(text2, r.texts[1]);
    });
}
