// Summary objects: description, type, expressions and the check of summary-object keys
// (synchronous, error-16 rule).
//
// Requests (every byte not named is zero):
//   1205 DICAPGetSumObjDesc      444  324 schema (40), 364 table (40), 404 name (40)
//        answer 324 heading (52), 376 comment (260), 636, 640 u32, 644 unit (20), 664 code,
//        668 type code (0 read as 40), 672, 676 u32, 680 text (44), 724, 728 u32, 732 text (44),
//        776 text to the end of the answer
//   1202 DICAPGetSumObjType      464  as 1205; answer 444 type code (0 read as 40), 448, 452 sizes,
//        456 code
//   1203 DICAPGetSumObjExpr      708 + 296n  324 selector, 328 schema, 368 table, 408 n, items from
//        412 (name); answer items from 324, the expression at 40 of each
//   1206 DICAPGetSumObjExprEx    808 + 396n  as 1203, items: the four key fields; expression at 140
//   3227 DICAPGetSumObjExprLong  808  324 selector, 328 schema, 368 table, 408 relative name (84),
//        492 name (316); answer the expression at 324 to its NUL
//   1209 DICAPCheckSumObj        552 + 144n  324 schema, 364 table, 404 n, items from 408 (keys);
//        answer items from 324, the result at 140 of each
// Every item request carries one zero item beyond the caller's.
#include <cstddef>
#include <string>

#include "ana_items.h"
#include "ana_kept_messages.h"
#include "ana_long_text_calls.h"
#include "ana_own_trace.h"
#include "lumvw.h"

namespace lumvw {
namespace {

// Shared by the start and end traces of the calls in this file.
constexpr int32_t kTraceLevel = 9;
constexpr size_t kNameWidth = 40;
// The expression closes both item layouts: 40 + 256 = 296 behind a name, 140 + 256 = 396 behind a
// full key.
constexpr size_t kExpressionWidth = 256;
// The type code a zero in the answer stands for.
constexpr uint32_t kDefaultTypeCode = 40;
// The buffers of the callers: expression texts 4096 bytes, other unbounded texts 256.
constexpr size_t kLongTextBuffer = 4096;
constexpr size_t kDefaultTextBuffer = 256;

// The rows differ in name, operation and memory rule. DICAPGetSumObjType alone departs from the
// default memory rule, and its function sets the rcode itself when no request can be had.
constexpr AnaRow Row(const char* name, uint16_t op, AnaMemory memory = AnaMemory::kText) {
    return AnaRow{name, op, AnaTransport::kSynchronous, AnaRule::kError16, 0, memory};
}
constexpr AnaRow kDescRow = Row("DICAPGetSumObjDesc", 1205);
constexpr AnaRow kTypeRow = Row("DICAPGetSumObjType", 1202, AnaMemory::kEngine);
constexpr AnaRow kExprRow = Row("DICAPGetSumObjExpr", 1203);
constexpr AnaRow kExprExRow = Row("DICAPGetSumObjExprEx", 1206);
constexpr AnaRow kExprLongRow = Row("DICAPGetSumObjExprLong", 3227);
constexpr AnaRow kCheckRow = Row("DICAPCheckSumObj", 1209);

// The code takes strides from sizeof and answer offsets from offsetof, so padding or a resized
// member would shift what is sent and read. The sums are 40 + 40 + 20 + 40 = 140 for the key, then
// 256 more for an expression or 4 more for a result.
static_assert(sizeof(DICSumObjKey) == 140 && sizeof(DICSumObjExprItem) == 296 &&
                  sizeof(DICSumObjExprExItem) == 396 && sizeof(DICSumObjCheckItem) == 144,
              "the items keep the server's layouts");

// Only zero is replaced; a nonzero code passes through unchanged.
uint32_t TypeCode(uint32_t code) { return code == 0 ? kDefaultTypeCode : code; }

// 324 schema, 364 table, 404 name.
Request NameRequest(AnaCall& call, uint32_t size, const char* schemaName, const char* tableName,
                    const char* sumobjName) {
    // The size must be at least 444, where the name field ends (404 + 40). A request that could
    // not be made is returned as it is, and the caller has to test it before the exchange.
    Request request = call.NewRequest(size);
    if (request) {
        request.writer().FixedText(324, kNameWidth, TextOf(schemaName));
        request.writer().FixedText(364, kNameWidth, TextOf(tableName));
        request.writer().FixedText(404, kNameWidth, TextOf(sumobjName));
    }
    return request;
}

// Writes 140 bytes in the member order of DICSumObjKey, with the 20-byte text between table and
// name. The widths given to TextOf keep the read inside each fixed-size member, which need not
// have room for a NUL.
void PutKey(BlockWriter& w, size_t at, const DICSumObjKey& key) {
    w.FixedText(at, kNameWidth, TextOf(key.schemaName, kNameWidth));
    w.FixedText(at + 40, kNameWidth, TextOf(key.tableName, kNameWidth));
    w.FixedText(at + 80, 20, TextOf(key.text, 20));
    w.FixedText(at + 100, kNameWidth, TextOf(key.name, kNameWidth));
}

// Fills 324 to 407. What follows at 408 is up to the caller: the item count for the two item
// calls, the relative name for the long expression.
void SelectorHead(BlockWriter& w, int32_t selector, const char* schemaName, const char* tableName) {
    w.U32(324, static_cast<uint32_t>(selector));
    w.FixedText(328, kNameWidth, TextOf(schemaName));
    w.FixedText(368, kNameWidth, TextOf(tableName));
}

// A fixed-width answer field into a caller buffer of width + 1 bytes: every byte up to its NUL.
// REQUIRES the field inside the block.
void WholeField(const BlockReader& block, size_t at, size_t width, char* out) {
    std::string text;
    // If the text cannot be read the output becomes an empty string, so the caller's buffer does
    // not keep its earlier content.
    if (!block.Text(at, width, &text))
        text.clear();
    CopyText(out, width + 1, text);
}

} // namespace

// Returns true only when *expression has been set; on a failure it stays as it was, and rcode and
// the messages tell why. The exported DICAPGetSumObjExprLong wraps this function, which itself
// puts no buffer limit on the text.
bool GetSumObjExprLong(PUMCVT* cv, int32_t* rcode, uint32_t selector, const char* schemaName, const char* tableName,
                       const char* relativeName, const char* sumobjName, std::string* expression, char* msgId,
                       char* msgText) {
    // Declared before the call object and so destroyed after it, which puts the end trace behind
    // whatever the call still does on its way out.
    const OwnTrace trace(kTraceLevel, "<<VWGTSELG:DICAPGetSumObjExprLong>> start.\n",
                         "<<VWGTSELG:DICAPGetSumObjExprLong>> end. rcode=%ld\n", rcode);
    AnaCall call(cv, kExprLongRow, rcode, msgId, msgText);
    Request request = call.NewRequest(808);
    if (!request)
        return false;
    BlockWriter& w = request.writer();
    SelectorHead(w, static_cast<int32_t>(selector), schemaName, tableName);
    // The fields join without a gap: 408 + 84 = 492, and 492 + 316 = 808 is the request size.
    // Widening one of them means moving the other and changing the size.
    w.FixedText(408, 84, TextOf(relativeName));
    w.FixedText(492, 316, TextOf(sumobjName));
    AnswerChain answer;
    if (!call.Exchange(std::move(request), &answer))
        return false;
    const BlockReader block(answer.first());
    std::string text;
    // Has with length 0 asks only that the block reach offset 324. SIZE_MAX sets no width for the
    // text, so its NUL and the block are what bound it.
    if (!block.Has(324, 0) || !block.Text(324, SIZE_MAX, &text)) {
        call.Malformed();
        return false;
    }
    *expression = std::move(text);
    return true;
}

} // namespace lumvw

using namespace lumvw;

// The outputs are written only after the whole fixed part has been checked, so a failed exchange
// or a malformed answer changes none of them. The text buffers need one byte more than the field:
// 53 for heading, 261 for comment, 21 for unit, 45 for text1 and text2.
extern "C" void DICAPGetSumObjDesc(PUMCVT* cv, int32_t* rcode, const char* schemaName, const char* tableName,
                                   const char* sumobjName, char* heading, char* comment, int32_t* value1,
                                   int32_t* value2, char* unit, int32_t* code, int32_t* typeCode, int32_t* value3,
                                   int32_t* value4, char* text1, int32_t* value5, int32_t* value6, char* text2,
                                   char* text3, char* MsgID, char* MsgText) {
    // The two zeros fill argument places that the format does not use.
    PUMCJDBG(kTraceLevel, "<<VWGTSODE> start. schema=%s,table=%s,sumobj=%s\n", TraceText(schemaName),
             TraceText(tableName), TraceText(sumobjName), 0, 0);
    const EndTrace end(kTraceLevel, "<<VWGTSODE>> end. rcode=%ld\n", rcode);
    // The call writes its messages into this object instead of the caller's buffers. It has to be
    // declared first, so that those buffers still exist when the call object is destroyed.
    KeptMessages messages(rcode, MsgID, MsgText);
    AnaCall call(cv, kDescRow, rcode, messages.id(), messages.text());
    Request request = NameRequest(call, 444, schemaName, tableName, sumobjName);
    if (!request)
        return;
    AnswerChain answer;
    if (!call.Exchange(std::move(request), &answer))
        return;
    const BlockReader b(answer.first());
    std::string last;
    // The length 776 - 324 = 452 covers the fixed fields up to the end of text2 (732 + 44 = 776).
    // This one test meets the requirement of the WholeField calls below, which do not check for
    // themselves.
    if (!b.Has(324, 776 - 324) || !b.Text(776, SIZE_MAX, &last))
        return call.Malformed();
    WholeField(b, 324, 52, heading); // a field without NUL comes whole: its width and a NUL
    WholeField(b, 376, 260, comment);
    PutLong(value1, TakeU32(b, 636));
    PutLong(value2, TakeU32(b, 640));
    WholeField(b, 644, 20, unit);
    PutLong(code, TakeU32(b, 664));
    PutLong(typeCode, TypeCode(TakeU32(b, 668)));
    PutLong(value3, TakeU32(b, 672));
    PutLong(value4, TakeU32(b, 676));
    WholeField(b, 680, 44, text1);
    PutLong(value5, TakeU32(b, 724));
    PutLong(value6, TakeU32(b, 728));
    WholeField(b, 732, 44, text2);
    // This text has no width in the answer, so the limit is the caller's buffer: 255 characters
    // and a NUL.
    CopyText(text3, kDefaultTextBuffer, last);
}

extern "C" void DICAPGetSumObjType(PUMCVT* cv, int32_t* rcode, const char* schemaName, const char* tableName,
                                   const char* sumobjName, int32_t* typeCode, int32_t* size1, int32_t* size2,
                                   int32_t* code, char* MsgID, char* MsgText) {
    const OwnTrace trace(kTraceLevel, "DICAPGetSumObjType start.\n", "DICAPGetSunOjbType end. rcode=%ld\n", rcode);
    AnaCall call(cv, kTypeRow, rcode, MsgID, MsgText);
    // The names end at 444 and the request is 20 bytes longer. Those bytes stay zero; in the
    // answer the results begin at that same offset.
    Request request = NameRequest(call, 464, schemaName, tableName, sumobjName);
    if (!request)
        return call.SetRcode(kRcError); // memory short: 16 and no text
    AnswerChain answer;
    if (!call.Exchange(std::move(request), &answer))
        return;
    const BlockReader b(answer.first());
    // 16 bytes from 444 are the four numbers read below, the last at 456 to 459.
    if (!b.Has(444, 16))
        return call.Malformed();
    PutLong(typeCode, TypeCode(TakeU32(b, 444)));
    PutLong(size1, TakeU32(b, 448));
    PutLong(size2, TakeU32(b, 452));
    PutLong(code, TakeU32(b, 456));
}

extern "C" void DICAPGetSumObjExpr(PUMCVT* cv, int32_t* rcode, int32_t selector, const char* schemaName,
                                   const char* tableName, int32_t count, DICSumObjExprItem* items, char* MsgID,
                                   char* MsgText) {
    const OwnTrace trace(kTraceLevel, "DIWGSOEX start.\n", "DIWGSOEX end. rcode=%ld\n", rcode);
    AnaCall call(cv, kExprRow, rcode, MsgID, MsgText);
    // The layout reads: size with no items, offset of the count, offset of the first item, item
    // size. 708 is 412 + 296 for the extra zero item, so two items make 708 + 592 = 1300 bytes.
    // The first function fills the head, the second one request item, the third takes one answer
    // item.
    MultiItem(
        call, {708, 408, 412, sizeof(DICSumObjExprItem), true}, count, items,
        [&](BlockWriter& w) { SelectorHead(w, selector, schemaName, tableName); },
        [&](BlockWriter& w, size_t at, size_t i) { w.FixedText(at, kNameWidth, TextOf(items[i].name, kNameWidth)); },
        [&](const BlockReader& b, size_t at, size_t i) {
            // The offset comes from the struct, 40 behind the item's start. The name in the
            // caller's item is not written back.
            TakeText(b, at + offsetof(DICSumObjExprItem, expression), kExpressionWidth, items[i].expression);
        });
}

extern "C" void DICAPGetSumObjExprEx(PUMCVT* cv, int32_t* rcode, int32_t selector, const char* schemaName,
                                     const char* tableName, int32_t count, DICSumObjExprExItem* items, char* MsgID,
                                     char* MsgText) {
    const OwnTrace trace(kTraceLevel, "VWGTSEEX start.\n", "VWGTSEEX end. rcode=%ld\n", rcode);
    AnaCall call(cv, kExprExRow, rcode, MsgID, MsgText);
    // The same head as DICAPGetSumObjExpr with a longer item, hence 412 + 396 = 808 for no items.
    // Each item names its own schema and table in its key, in addition to those in the head.
    MultiItem(
        call, {808, 408, 412, sizeof(DICSumObjExprExItem), true}, count, items,
        [&](BlockWriter& w) { SelectorHead(w, selector, schemaName, tableName); },
        [&](BlockWriter& w, size_t at, size_t i) { PutKey(w, at, items[i].key); },
        [&](const BlockReader& b, size_t at, size_t i) {
            TakeText(b, at + offsetof(DICSumObjExprExItem, expression), kExpressionWidth, items[i].expression);
        });
}

extern "C" void DICAPGetSumObjExprLong(PUMCVT* cv, int32_t* rcode, int32_t selector, const char* schemaName,
                                       const char* tableName, const char* relativeName, const char* sumobjName,
                                       char* expression, char* MsgID, char* MsgText) {
    std::string text;
    // The caller's buffer is touched only on success. It must hold 4096 bytes, so an expression
    // longer than 4095 characters is cut there, while C++ callers of GetSumObjExprLong get it
    // whole.
    if (GetSumObjExprLong(cv, rcode, static_cast<uint32_t>(selector), schemaName, tableName, relativeName, sumobjName,
                          &text, MsgID, MsgText))
        CopyText(expression, kLongTextBuffer, text);
}

extern "C" void DICAPCheckSumObj(PUMCVT* cv, int32_t* rcode, const char* schemaName, const char* tableName,
                                 int32_t count, DICSumObjCheckItem* items, char* MsgID, char* MsgText) {
    const OwnTrace trace(kTraceLevel, "VWCKSOBJ start.\n", "VWCKSOBJ end. rcode=%ld\n", rcode);
    AnaCall call(cv, kCheckRow, rcode, MsgID, MsgText);
    // There is no selector here, so names, count and items lie 4 bytes earlier than in the
    // expression requests. The size without items is 408 + 144 = 552; three items make 552 + 432 =
    // 984.
    MultiItem(
        call, {552, 404, 408, sizeof(DICSumObjCheckItem), true}, count, items,
        [&](BlockWriter& w) {
            w.FixedText(324, kNameWidth, TextOf(schemaName));
            w.FixedText(364, kNameWidth, TextOf(tableName));
        },
        [&](BlockWriter& w, size_t at, size_t i) { PutKey(w, at, items[i].key); },
        [&](const BlockReader& b, size_t at, size_t i) {
            // Takes the 4 bytes at 140 of the answer item, right behind the key. The caller's key
            // stays as it was given.
            items[i].result = TakeU32(b, at + offsetof(DICSumObjCheckItem, result));
        });
}
