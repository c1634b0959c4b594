// Descriptions of a segment column (synchronous, error-16 rule; the message buffers are written
// only when a call fails, and by DICAPGetSegColInfo on success):
//   1309 DICAPGetSegColDesc    332  324 segcol id, 328 discol id; answer 324 heading (52), 376
//        comment (260), 636, 640 times, 644 text (52), 696 code, 700 kind, 704 text (52), 756 code
//   1312 DICAPGetSegColDescEx  336  as 1309 and 332 dispcol kind; answer as 1309, then seven names
//        (40) from 760, 1040 word, 1044 text (40), 1084 word, 1088 text (40), 1128, 1132 words,
//        1136 text (52), 1188 word, 1192 text to its NUL
//   1305 DICAPGetSegColInfo    336  324, 328 key words; answer 324, 328, 332 words, six texts (38)
//        from 336, 564 word; its message id (44) and text (56) go to the caller on success too
//   1303 DICAPGetSegColType    336  324 key; answer 328 type code
// Fixed-width texts arrive within their fields; the heading and comment of the time axis and its
// periods (70 to 74, 77) are the client's own labels in the handle's language.
#include "ana_segcol_desc.h"

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>

#include "ana_frame.h"
#include "ana_items.h"
#include "ana_kept_messages.h"
#include "ana_own_trace.h"
#include "ana_period_labels.h"
#include "lumvw.h"

namespace lumvw {
namespace {

constexpr size_t kHeadingWidth = 52;
constexpr size_t kCommentWidth = 260;
constexpr size_t kNameWidth = 40;
constexpr size_t kInfoTextWidth = 38;
constexpr size_t kDescEnd = 760;     // the end of the 1309 answer's fields
constexpr size_t kLastTextAt = 1192; // the 1312 answer's last text
// The buffers of the callers: the comment 256 bytes, the last text 52.
constexpr size_t kCommentBuffer = 256;
constexpr size_t kLastTextBuffer = 52;

constexpr AnaRow Row(const char* name, uint16_t op, AnaMemory memory = AnaMemory::kText) {
    return AnaRow{name, op, AnaTransport::kSynchronous, AnaRule::kError16, 0, memory};
}
constexpr AnaRow kDescRow = Row("DICAPGetSegColDesc", 1309);
constexpr AnaRow kDescExRow = Row("DICAPGetSegColDescEx", 1312);
constexpr AnaRow kInfoRow = Row("DICAPGetSegColInfo", 1305);
constexpr AnaRow kTypeRow = Row("DICAPGetSegColType", 1303, AnaMemory::kEngine);

// A fixed-width field of a block checked to hold it: up to its NUL, or the whole field.
std::string Field(const BlockReader& b, size_t at, size_t width) {
    std::string text;
    if (!b.Text(at, width, &text))
        text.clear();
    return text;
}

uint32_t Word(const BlockReader& b, size_t at) {
    uint32_t value = 0;
    b.U32(at, &value);
    return value;
}

// The fields of a description answer (1309: up to 760; `extended` 1312: all). False when the
// answer is too short for them.
bool ReadDescription(const BlockReader& b, bool extended, SegColDescription* d) {
    if (!b.Has(0, extended ? kLastTextAt : kDescEnd))
        return false;
    d->heading = Field(b, 324, kHeadingWidth);
    d->comment = Field(b, 376, kCommentWidth);
    d->firstTime = Word(b, 636);
    d->secondTime = Word(b, 640);
    d->text1 = Field(b, 644, kHeadingWidth);
    d->code1 = Word(b, 696);
    d->kind = Word(b, 700);
    d->text2 = Field(b, 704, kHeadingWidth);
    d->code2 = Word(b, 756);
    if (!extended)
        return true;
    for (size_t i = 0; i < 7; ++i)
        d->names[i] = Field(b, 760 + kNameWidth * i, kNameWidth);
    d->code3 = Word(b, 1040);
    d->text3 = Field(b, 1044, kNameWidth);
    d->number1 = Word(b, 1084);
    d->text4 = Field(b, 1088, kNameWidth);
    d->number2 = Word(b, 1128);
    d->number3 = Word(b, 1132);
    d->text5 = Field(b, 1136, kHeadingWidth);
    d->number4 = Word(b, 1188);
    // An answer that ends at 1192 has an empty last text.
    d->lastText = b.Has(kLastTextAt, 1) ? Field(b, kLastTextAt, SIZE_MAX) : std::string();
    return true;
}

// The nine fields that DICAPGetSegColDesc and DICAPGetSegColDescEx share, into the caller's buffers.
void CopyDescription(const SegColDescription& d, char* heading, char* comment, int32_t* firstTime,
                     int32_t* secondTime, char* text1, int32_t* code1, int32_t* kind, char* text2, int32_t* code2) {
    CopyText(heading, kHeadingWidth, d.heading);
    CopyText(comment, kCommentBuffer, d.comment);
    PutLong(firstTime, d.firstTime);
    PutLong(secondTime, d.secondTime);
    CopyText(text1, kHeadingWidth, d.text1);
    PutLong(code1, d.code1);
    PutLong(kind, d.kind);
    CopyText(text2, kHeadingWidth, d.text2);
    PutLong(code2, d.code2);
}

// One description request: the key words from 324 in a block of `size` bytes; the answer whole.
bool Describe(AnaCall& call, uint32_t size, std::initializer_list<uint32_t> keys, AnswerChain* answer) {
    Request request = call.NewRequest(size);
    if (!request)
        return false;
    size_t at = 324;
    for (uint32_t key : keys) {
        request.writer().U32(at, key);
        at += 4;
    }
    return call.Exchange(std::move(request), answer);
}

} // namespace

bool GetSegColDescEx(PUMCVT* cv, int32_t* rcode, uint32_t segcolId, uint32_t discolId, uint32_t dispcolKind,
                     SegColDescription* out, char* msgId, char* msgText) {
    PUMCJDBG(3, "<<VWGTSDEX> start. segcol_id=%ld,discol_id=%ld,dispcol_kind=%ld\n", static_cast<int32_t>(segcolId),
             static_cast<int32_t>(discolId), static_cast<int32_t>(dispcolKind), 0, 0);
    const EndTrace end(3, "<<VWGTSDEX>> end. rcode=%ld\n", rcode);
    KeptMessages messages(rcode, msgId, msgText);
    AnaCall call(cv, kDescExRow, rcode, messages.id(), messages.text());
    AnswerChain answer;
    if (!Describe(call, 336, {segcolId, discolId, dispcolKind}, &answer))
        return false;
    SegColDescription d;
    if (!ReadDescription(BlockReader(answer.first()), true, &d)) {
        call.Malformed();
        return false;
    }
    if (const PeriodLabel* label = FindPeriodLabel(segcolId)) {
        const auto language = static_cast<size_t>(LabelLanguageOf(cv));
        d.heading = label->name[language];
        d.comment = label->description[language];
    }
    *out = std::move(d);
    return true;
}

} // namespace lumvw

using namespace lumvw;

extern "C" void DICAPGetSegColDesc(PUMCVT* cv, int32_t* rcode, int32_t segcol_id, int32_t discol_id, char* heading,
                                   char* comment, int32_t* firstTime, int32_t* secondTime, char* text1,
                                   int32_t* code1, int32_t* kind, char* text2, int32_t* code2, char* MsgID,
                                   char* MsgText) {
    const OwnTrace trace(9, "<<VWGTSGES> start. segcol_id=%ld,discol_id=%ld\n", "<<VWGTSGES>> end. rcode=%ld\n",
                         rcode, nullptr, segcol_id, discol_id);
    KeptMessages messages(rcode, MsgID, MsgText);
    AnaCall call(cv, kDescRow, rcode, messages.id(), messages.text());
    AnswerChain answer;
    if (!Describe(call, 332, {static_cast<uint32_t>(segcol_id), static_cast<uint32_t>(discol_id)}, &answer))
        return;
    SegColDescription d;
    if (!ReadDescription(BlockReader(answer.first()), false, &d))
        return call.Malformed();
    CopyDescription(d, heading, comment, firstTime, secondTime, text1, code1, kind, text2, code2);
}

extern "C" void DICAPGetSegColDescEx(PUMCVT* cv, int32_t* rcode, int32_t segcol_id, int32_t discol_id,
                                     int32_t dispcol_kind, char* heading, char* comment, int32_t* firstTime,
                                     int32_t* secondTime, char* text1, int32_t* code1, int32_t* kind, char* text2,
                                     int32_t* code2, char* name1, char* name2, char* name3, char* name4, char* name5,
                                     char* name6, char* name7, int32_t* code3, char* text3, int32_t* number1,
                                     char* text4, int32_t* number2, int32_t* number3, char* text5, int32_t* number4,
                                     char* lastText, char* MsgID, char* MsgText) {
    SegColDescription d;
    if (!GetSegColDescEx(cv, rcode, static_cast<uint32_t>(segcol_id), static_cast<uint32_t>(discol_id),
                         static_cast<uint32_t>(dispcol_kind), &d, MsgID, MsgText))
        return;
    CopyDescription(d, heading, comment, firstTime, secondTime, text1, code1, kind, text2, code2);
    char* const names[7] = {name1, name2, name3, name4, name5, name6, name7};
    for (size_t i = 0; i < 7; ++i)
        CopyText(names[i], kNameWidth, d.names[i]);
    PutLong(code3, d.code3);
    CopyText(text3, kNameWidth, d.text3);
    PutLong(number1, d.number1);
    CopyText(text4, kNameWidth, d.text4);
    PutLong(number2, d.number2);
    PutLong(number3, d.number3);
    CopyText(text5, kHeadingWidth, d.text5);
    PutLong(number4, d.number4);
    CopyText(lastText, kLastTextBuffer, d.lastText);
}

extern "C" void DICAPGetSegColInfo(PUMCVT* cv, int32_t* rcode, int32_t key1, int32_t key2, int32_t* value1,
                                   int32_t* value2, int32_t* value3, char* text1, char* text2, char* text3,
                                   char* text4, char* text5, char* text6, int32_t* value4, char* MsgID,
                                   char* MsgText) {
    KeptMessages messages(rcode, MsgID, MsgText);
    AnaCall call(cv, kInfoRow, rcode, messages.id(), messages.text());
    AnswerChain answer;
    if (!Describe(call, 336, {static_cast<uint32_t>(key1), static_cast<uint32_t>(key2)}, &answer))
        return;
    const BlockReader b(answer.first());
    if (!b.Has(0, 568))
        return call.Malformed();
    PutLong(value1, Word(b, 324));
    PutLong(value2, Word(b, 328));
    PutLong(value3, Word(b, 332));
    char* const texts[6] = {text1, text2, text3, text4, text5, text6};
    for (size_t i = 0; i < 6; ++i)
        CopyText(texts[i], kInfoTextWidth, Field(b, 336 + kInfoTextWidth * i, kInfoTextWidth));
    PutLong(value4, Word(b, 564));
    CopyText(MsgID, kMsgIdSize, Field(b, kAnswerIdAt, kAnswerIdWidth));
    CopyText(MsgText, kMsgTextSize, Field(b, kAnswerTextAt, kAnswerTextWidth));
}

extern "C" void DICAPGetSegColType(PUMCVT* cv, int32_t* rcode, int32_t key, int32_t* typeCode, char* MsgID,
                                   char* MsgText) {
    const OwnTrace trace(9, "DICAPGetSegColType start.\n", "DICAPGetSegColType end. rcode=%ld\n", rcode);
    KeptMessages messages(rcode, MsgID, MsgText);
    AnaCall call(cv, kTypeRow, rcode, messages.id(), messages.text());
    AnswerChain answer;
    if (!Describe(call, 336, {static_cast<uint32_t>(key)}, &answer)) {
        if (!call.ok() && call.rcode() != kRcError)
            call.SetRcode(kRcError); // memory short: 16 with an empty text
        return;
    }
    const BlockReader b(answer.first());
    if (!b.Has(328, 4))
        return call.Malformed();
    PutLong(typeCode, Word(b, 328));
}
