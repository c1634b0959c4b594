// The base values of a control point, one record per call, in four forms.
//
// Requests (every byte not named is zero):
//   1004 DICAPReadBaseValue     336  inputs 1 to 3 at 324, 328, 332
//   2301 DICAPReadBaseValue2    380  inputs 1 to 4 at 324 to 336, name char[40] at 340
//   2302 DICAPReadBaseValueEx   380  as 2301
//   2303 DICAPReadBaseValueEx2  400  324 continuation key (0 on the first request), 328 kind (1 read,
//                                    2 close), inputs 1 to 5 at 332 to 348, name char[40] at 352,
//                                    inputs 6 and 7 at 392, 396; a close request holds only the
//                                    key and the kind
// Answers: the older forms are cursor lists with a 340-byte head (324 total of the list, 328 the
// client's counter, 332 records in the block, records from 340). 2303 answers one portion of the
// list with a 344-byte head: 324 continuation key (0: no portion follows) and 328 records of the
// portion in the first block; 332 the client's counter and 336 records in every block; records
// from 344. A record is six u32 and six texts, each an i16 length and its bytes padded so that
// length + 2 rounds up to a multiple of 4.
//
// Every form reads its answers by the pass-through rule and takes its cursor without a message on
// memory shortage. 2303 asks for the next portion with the key when one is used up, and tells the
// server to close whenever the list ends (at its end, on op 2 or on a failure) while the key is not
// 0; the close request's outcome is not the caller's.
#include <new>
#include <string>
#include <string_view>

#include "ana_definition_calls.h"
#include "ana_list.h"
#include "lumvw.h"

namespace lumvw {
namespace {

constexpr AnaRow kRows[] = {
    {"DICAPReadBaseValue", 1004, AnaTransport::kSynchronous, AnaRule::kPassThrough, 0, AnaMemory::kEngine},
    {"DICAPReadBaseValue2", 2301, AnaTransport::kSynchronous, AnaRule::kPassThrough, 0, AnaMemory::kEngine},
    {"DICAPReadBaseValueEx", 2302, AnaTransport::kSynchronous, AnaRule::kPassThrough, 0, AnaMemory::kEngine},
    {"DICAPReadBaseValueEx2", 2303, AnaTransport::kSynchronous, AnaRule::kPassThrough, 0, AnaMemory::kEngine},
};

constexpr uint32_t kReadSize = 336;
constexpr uint32_t kNamedSize = 380;
constexpr uint32_t kPortionSize = 400;
constexpr size_t kInputsAt = 324;
constexpr size_t kNamedNameAt = 340;
constexpr size_t kNameWidth = 40;

constexpr size_t kKeyAt = 324;
constexpr size_t kKindAt = 328;
constexpr size_t kPortionInputsAt = 332;
constexpr size_t kPortionNameAt = 352;
constexpr size_t kPortionInputs6At = 392;
constexpr uint32_t kKindRead = 1;
constexpr uint32_t kKindClose = 2;

constexpr int32_t kDumpLevel = 9;
constexpr char kNameTooLongText[] = "The input name of the base values is longer than 39 bytes.";

CursorLayout OlderLayout() {
    CursorLayout layout;
    layout.recordsAt = 340;
    layout.valueAt = 0;
    layout.cursorMemory = AnaMemory::kEngine;
    layout.dumpName = "DICAPReadBaseValue";
    layout.dumpLevel = kDumpLevel;
    layout.rbuffLine = false;
    return layout;
}

CursorLayout PortionLayout() {
    CursorLayout layout = OlderLayout();
    layout.recordsAt = 344;
    layout.dumpName = "DICAPReadBaseValueEx2";
    layout.totalAt = 328;
    layout.counterAt = 332;
    layout.inBlockAt = 336;
    return layout;
}

// The list's cursor: the continuation key of the current portion and the cursor over its answer.
struct BaseValuePortionCursor {
    uint32_t key;
    DICListCursor list;
};

// Writes the input name; false (rcode 16) when it does not fit its field.
bool PutName(AnaCall& call, BlockWriter& writer, size_t at, const char* name) {
    const std::string_view text = TextOf(name, kNameWidth);
    if (text.size() >= kNameWidth) {
        call.Fail(kNameTooLongText);
        return false;
    }
    writer.FixedText(at, kNameWidth, text);
    return true;
}

Request OlderRequest(AnaCall& call, BaseValueForm form, const BaseValueInputs& in) {
    const bool named = form != BaseValueForm::kRead;
    Request request = call.NewRequest(named ? kNamedSize : kReadSize);
    if (!request)
        return request;
    BlockWriter& w = request.writer();
    for (size_t i = 0; i < (named ? 4u : 3u); ++i)
        w.U32(kInputsAt + 4 * i, in.numbers[i]);
    if (named && !PutName(call, w, kNamedNameAt, in.name))
        return {};
    return request;
}

Request PortionRequest(AnaCall& call, uint32_t key, uint32_t kind, const BaseValueInputs* in) {
    Request request = call.NewRequest(kPortionSize);
    if (!request)
        return request;
    BlockWriter& w = request.writer();
    w.U32(kKeyAt, key);
    w.U32(kKindAt, kind);
    if (in == nullptr)
        return request; // a close request
    for (size_t i = 0; i < 5; ++i)
        w.U32(kPortionInputsAt + 4 * i, in->numbers[i]);
    if (!PutName(call, w, kPortionNameAt, in->name))
        return {};
    w.U32(kPortionInputs6At, in->numbers[5]);
    w.U32(kPortionInputs6At + 4, in->numbers[6]);
    return request;
}

bool ReadRecord(const BlockReader& block, size_t at, size_t* size, BaseValueRecord* out) {
    AnaRecord record(block, at);
    BaseValueRecord r;
    for (uint32_t& n : r.numbers)
        if (!record.U32(&n))
            return false;
    for (std::string& t : r.texts)
        if (!record.Text(&t))
            return false;
    *size = record.size();
    *out = std::move(r);
    return true;
}

// Sends a read request for the portion of cursor->key and keeps its answer in the cursor. The key
// is taken from whatever answer comes (an answer too short for it holds no portion).
void SendPortion(AnaCall& call, const CursorLayout& layout, BaseValuePortionCursor* cursor,
                 const BaseValueInputs& in) {
    Request request = PortionRequest(call, cursor->key, kKindRead, &in);
    if (!request)
        return;
    AnswerChain answer;
    const uint32_t code = call.Reqstr(request.segment(), &answer);
    request.Free();
    if (!call.TransportResult(code, answer))
        return;
    if (answer.first() == nullptr)
        return call.Malformed();
    const BlockReader block(answer.first());
    uint32_t key = 0;
    cursor->key = block.U32(kKeyAt, &key) ? key : 0;
    if (!call.ServerResult(block))
        return;
    DumpCursorAnswer(layout, answer.first());
    cursor->list = DICListCursor{0, answer.Release(), nullptr, layout.recordsAt};
    cursor->list.current = cursor->list.first;
}

// Ends the list: the answer and the cursor freed, and a close request for an open portion, whose
// outcome goes nowhere.
void ClosePortions(PUMCVT* cv, void** ca) {
    auto* cursor = static_cast<BaseValuePortionCursor*>(*ca);
    DICAPFreeBlockChain(cv, cursor->list.first);
    if (cursor->key != 0) {
        int32_t rc = 0;
        char id[kMsgIdSize], text[kMsgTextSize];
        AnaCall close(cv, kRows[static_cast<size_t>(BaseValueForm::kReadEx2)], &rc, id, text);
        AnswerChain answer;
        close.Exchange(PortionRequest(close, cursor->key, kKindClose, nullptr), &answer);
    }
    int32_t rc = 0;
    FRESG0(cv, &rc, ca);
    *ca = nullptr;
}

bool ReadPortions(AnaCall& call, int32_t op, void** ca, const BaseValueInputs& in, const AnaRecordReader& read) {
    static const CursorLayout layout = PortionLayout();
    if (*ca == nullptr) {
        if (op == 2)
            return false;
        void* segment = call.NewSegment(sizeof(BaseValuePortionCursor), AnaMemory::kEngine);
        if (segment == nullptr)
            return false;
        *ca = new (segment) BaseValuePortionCursor{0, DICListCursor{0, nullptr, nullptr, 0}};
        SendPortion(call, layout, static_cast<BaseValuePortionCursor*>(*ca), in);
    }
    auto* cursor = static_cast<BaseValuePortionCursor*>(*ca);
    if (call.ok() && op != 2) {
        uint32_t total = 0;
        if (!BlockReader(cursor->list.first).U32(layout.totalAt, &total)) {
            call.Malformed();
        } else if (cursor->list.delivered >= total) {
            if (cursor->key == 0) {
                call.SetRcode(kRcNoData);
            } else {
                DICAPFreeBlockChain(call.cv(), cursor->list.first);
                cursor->list = DICListCursor{0, nullptr, nullptr, 0};
                SendPortion(call, layout, cursor, in);
            }
        }
        if (call.ok())
            CursorNext(call, layout, &cursor->list, read); // 10 for a portion without records
    }
    const bool delivered = call.ok() && op != 2;
    if (op == 2 || !call.ok())
        ClosePortions(call.cv(), ca);
    return delivered;
}

} // namespace

bool ReadBaseValues(PUMCVT* cv, int32_t* rcode, BaseValueForm form, int32_t op, void** ca,
                    const BaseValueInputs& inputs, BaseValueRecord* out, char* msgId, char* msgText) {
    AnaCall call(cv, kRows[static_cast<size_t>(form)], rcode, msgId, msgText);
    bool delivered = false;
    const auto read = [&](const BlockReader& block, size_t at, size_t* size) {
        delivered = ReadRecord(block, at, size, out);
        return delivered;
    };
    if (form == BaseValueForm::kReadEx2)
        return ReadPortions(call, op, ca, inputs, read) && delivered;
    static const CursorLayout layout = OlderLayout();
    CursorList(call, layout, op, ca, [&](AnaCall& c) { return OlderRequest(c, form, inputs); }, read);
    return delivered && call.ok();
}

} // namespace lumvw

using namespace lumvw;

namespace {

struct BaseValueOuts {
    uint32_t* numbers[6];
    char* texts[6];
};

void ReadInto(PUMCVT* cv, int32_t* rcode, BaseValueForm form, int32_t op, void** ca, const BaseValueInputs& inputs,
              const BaseValueOuts& outs, char* MsgID, char* MsgText) {
    BaseValueRecord r;
    if (!ReadBaseValues(cv, rcode, form, op, ca, inputs, &r, MsgID, MsgText))
        return;
    for (size_t i = 0; i < 6; ++i) {
        if (outs.numbers[i] != nullptr)
            *outs.numbers[i] = r.numbers[i];
        CopyText(outs.texts[i], LUMVW_TEXT_SIZE, r.texts[i]);
    }
}

} // namespace

extern "C" void DICAPReadBaseValueEx2(PUMCVT* cv, int32_t* rcode, int32_t op, void** ca, uint32_t in1, uint32_t in2,
                                      uint32_t in3, uint32_t in4, uint32_t in5, const char* name, uint32_t in6,
                                      uint32_t in7, uint32_t* n1, uint32_t* n2, uint32_t* n3, uint32_t* n4,
                                      uint32_t* n5, char* t1, uint32_t* n6, char* t2, char* t3, char* t4, char* t5,
                                      char* t6, char* MsgID, char* MsgText) {
    ReadInto(cv, rcode, BaseValueForm::kReadEx2, op, ca, {{in1, in2, in3, in4, in5, in6, in7}, name},
             {{n1, n2, n3, n4, n5, n6}, {t1, t2, t3, t4, t5, t6}}, MsgID, MsgText);
}

extern "C" void DICAPReadBaseValue2(PUMCVT* cv, int32_t* rcode, int32_t op, void** ca, uint32_t in1, uint32_t in2,
                                    uint32_t in3, uint32_t in4, const char* name, uint32_t* n1, uint32_t* n2,
                                    uint32_t* n3, uint32_t* n4, uint32_t* n5, char* t1, uint32_t* n6, char* t2,
                                    char* t3, char* t4, char* t5, char* t6, char* MsgID, char* MsgText) {
    ReadInto(cv, rcode, BaseValueForm::kRead2, op, ca, {{in1, in2, in3, in4}, name},
             {{n1, n2, n3, n4, n5, n6}, {t1, t2, t3, t4, t5, t6}}, MsgID, MsgText);
}

extern "C" void DICAPReadBaseValueEx(PUMCVT* cv, int32_t* rcode, int32_t op, void** ca, uint32_t in1, uint32_t in2,
                                     uint32_t in3, uint32_t in4, const char* name, uint32_t* n1, uint32_t* n2,
                                     uint32_t* n3, uint32_t* n4, uint32_t* n5, char* t1, uint32_t* n6, char* t2,
                                     char* t3, char* t4, char* t5, char* t6, char* MsgID, char* MsgText) {
    ReadInto(cv, rcode, BaseValueForm::kReadEx, op, ca, {{in1, in2, in3, in4}, name},
             {{n1, n2, n3, n4, n5, n6}, {t1, t2, t3, t4, t5, t6}}, MsgID, MsgText);
}

extern "C" void DICAPReadBaseValue(PUMCVT* cv, int32_t* rcode, int32_t op, void** ca, uint32_t in1, uint32_t in2,
                                   uint32_t in3, uint32_t* n1, uint32_t* n2, uint32_t* n3, uint32_t* n4, uint32_t* n5,
                                   char* t1, uint32_t* n6, char* t2, char* t3, char* t4, char* t5, char* t6,
                                   char* MsgID, char* MsgText) {
    ReadInto(cv, rcode, BaseValueForm::kRead, op, ca, {{in1, in2, in3}, nullptr},
             {{n1, n2, n3, n4, n5, n6}, {t1, t2, t3, t4, t5, t6}}, MsgID, MsgText);
}
