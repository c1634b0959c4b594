// Segment-column field texts: the declaration of a command's control points and the server's
// field texts for each placement and display column.
//
// Requests (every byte not named is zero; the field key is 324 aggregation id, 328 schema (40),
// 368 table (40); items follow at 412 unless said otherwise):
//   1310 DICAPDeclareSegCol      412 + 108n  408 count (low 16 bits); items field by field
//   3261 DICAPDeclareSegColEX    528 + 116n  408 count (whole); items as they lie
//   3228 DICAPGetSegColFieldLong 496  408 segcol id, 412 relative name (84);
//                                     answer 324 name (40), 364 code, 368 text to its NUL
//   3229 DICAPGetDispColFieldLong 500 408 segcol id, 412 discol id, 416 relative name (84);
//                                     answer 324 text to its NUL
//   1304 DICAPGetSegColField     412 + 384n  408 count (low 16 bits); items: segcol id
//   1311 DICAPGetSegColFieldEx   as 1304, items: segcol id and relative name
//   1316 DICAPGetSegColFieldTime 336 + 324n  no field key: 324, 328 key words, 332 count (whole);
//                                     items from 336 as they lie
//   1308 DICAPGetDispColField    756 + 344n  408 count (low 16 bits); items: segcol id, discol id,
//                                     relative name
// Multi-item answers carry the items from 324 in the item's own layout; only out fields go back,
// and only when every item sent is in the answer. Error-16 rule, synchronous.
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <functional>
#include <limits>

#include "ana_frame.h"
#include "ana_items.h"
#include "ana_kept_messages.h"
#include "ana_own_trace.h"
#include "ana_long_text_calls.h"
#include "lumvw.h"

namespace lumvw {
namespace {

// Turns each segment-column and display-column call into a request block with fixed offsets,
// exchanges it with the server and copies the answer's fields to the caller. The calls that take
// an array describe their block in a layout and hand MultiItem small functions that write the key,
// write one item and read one item back. The two long calls handle a single column, so they build
// their request by hand; each has a C++ form returning strings and an export that copies them into
// the caller's buffers. Trace, kept messages and call are created in that order, and C++ destroys
// them in reverse, so the call may use the message buffers for its whole life and the trace goes
// last.
constexpr int32_t kTraceLevel = 9;
constexpr size_t kNameWidth = 40;
// The array calls keep their item count here. The two long calls have no count and put the segcol
// id in the same place.
constexpr size_t kItemCountAt = 408;
// The field key ends at 368 + 40 = 408 and the count takes 4 bytes, which gives 412.
constexpr size_t kItemsAt = 412;
constexpr size_t kRelativeWidth = 80;
// The long calls reserve 84 bytes for the relative name, the array items 80. The two widths must
// not be swapped, because the request lengths 496 and 500 are built on 84.
constexpr size_t kLongRelativeWidth = 84;
constexpr size_t kFieldTextWidth = 256;
// The buffer the callers of the long calls pass for the field text.
constexpr size_t kLongTextBuffer = 4096;

// The eight calls share transport and error rule, so a row differs only in its name and op number.
constexpr AnaRow Row(const char* name, uint16_t op) {
    return AnaRow{name, op, AnaTransport::kSynchronous, AnaRule::kError16};
}
constexpr AnaRow kDeclareRow = Row("DICAPDeclareSegCol", 1310);
constexpr AnaRow kDeclareExRow = Row("DICAPDeclareSegColEX", 3261);
constexpr AnaRow kFieldLongRow = Row("DICAPGetSegColFieldLong", 3228);
constexpr AnaRow kDispFieldLongRow = Row("DICAPGetDispColFieldLong", 3229);
constexpr AnaRow kFieldRow = Row("DICAPGetSegColField", 1304);
constexpr AnaRow kFieldExRow = Row("DICAPGetSegColFieldEx", 1311);
constexpr AnaRow kFieldTimeRow = Row("DICAPGetSegColFieldTime", 1316);
constexpr AnaRow kDispFieldRow = Row("DICAPGetDispColField", 1308);

// Some items are copied to the block whole and answers are read at the structs' own offsets, so a
// changed member or added padding would change what goes over the wire. The size of a field item,
// for example, is 4 + 80 + 40 + 4 + 256 = 384.
static_assert(sizeof(DICSegColDeclItem) == 108 && sizeof(DICSegColDeclExItem) == 116 &&
                  sizeof(DICSegColFieldItem) == 384 && sizeof(DICSegColFieldTimeItem) == 324 &&
                  sizeof(DICDispColFieldItem) == 344,
              "the items keep the server's layouts");

// Writes one 108-byte item: id, 80-byte relative name and six 4-byte values. For the first item at
// 412 the name lies at 416, the values run from 496 to 519, and the next item starts at 520.
void PutDeclItem(BlockWriter& w, size_t at, const DICSegColDeclItem& item) {
    w.U32(at, item.segcolId);
    w.FixedText(at + 4, kRelativeWidth, TextOf(item.relativeName, kRelativeWidth));
    size_t field = at + 4 + kRelativeWidth;
    // The list is in wire order, with the number between code4 and code5. Sorting it by name would
    // move two values to each other's place.
    for (uint32_t value : {item.code1, item.code2, item.code3, item.code4, item.number, item.code5}) {
        w.U32(field, value);
        field += 4;
    }
}

// Copies the item's memory as it lies. The view has an explicit size, so a NUL inside the item
// does not end the copy, and bytes behind a text's NUL or in out fields travel too.
void PutWhole(BlockWriter& w, size_t at, const void* item, size_t size) {
    w.Bytes(at, std::string_view(static_cast<const char*>(item), size));
}

// The segment-column field items of 1304 and 1311; `relative` sends each item's relative name.
void FieldItems(AnaCall& call, int32_t aggId, const char* schemaName, const char* tableName, int32_t count,
                DICSegColFieldItem* items, bool relative) {
    // In order: the block length without items, the offset of the count, the offset of the first
    // item, the item size, and whether only the low 16 bits of the count are sent. Two items give
    // 412 + 2 x 384 = 1180 bytes.
    const ItemLayout layout{kItemsAt, kItemCountAt, kItemsAt, sizeof(DICSegColFieldItem), true};
    MultiItem(
        call, layout, count, items,
        [&](BlockWriter& w) { SegColFieldKey(w, static_cast<uint32_t>(aggId), schemaName, tableName); },
        [&](BlockWriter& w, size_t at, size_t i) {
            // `at` is the start of item i within the request. For 1304 the relative name is left
            // out, so whatever the caller has in that member has no effect on the request.
            w.U32(at, items[i].segcolId);
            if (relative)
                w.FixedText(at + 4, kRelativeWidth, TextOf(items[i].relativeName, kRelativeWidth));
        },
        [&](const BlockReader& b, size_t at, size_t i) {
            // Here `at` is the item's place in the answer, where items start at 324 and not at
            // 412. Only the three out members are written, so the id and relative name the caller
            // passed in stay as they are.
            TakeText(b, at + offsetof(DICSegColFieldItem, fieldName), kNameWidth, items[i].fieldName);
            items[i].fieldCode = TakeU32(b, at + offsetof(DICSegColFieldItem, fieldCode));
            TakeText(b, at + offsetof(DICSegColFieldItem, fieldText), kFieldTextWidth, items[i].fieldText);
        });
}

// The text to its NUL from `at` to the end of the answer.
bool LongText(AnaCall& call, const BlockReader& block, size_t at, std::string* text) {
    // The length of 0 tests the start position by itself, so an answer that ends before `at` is
    // reported as malformed. SIZE_MAX sets no field width: the text may run as far as the answer
    // does.
    if (!block.Has(at, 0) || !block.Text(at, SIZE_MAX, text)) {
        call.Malformed();
        return false;
    }
    return true;
}

} // namespace

// Returns true only after the whole answer has been read. On each failing path `out` is left
// untouched, so the export can return at once without copying anything.
bool GetSegColFieldLong(PUMCVT* cv, int32_t* rcode, uint32_t aggId, const char* schemaName, const char* tableName,
                        uint32_t segcolId, const char* relativeName, SegColField* out, char* msgId, char* msgText) {
    const OwnTrace trace(kTraceLevel, "<<VWGTSFLG:DICAPGetSegColFieldLong>> start. \n",
                         "<<VWGTSFLG:DICAPGetSegColFieldLong>> end. rcode=%ld\n", rcode);
    // The call is given the buffers of this object, not the caller's own, so it has to be created
    // before the call and outlive it.
    KeptMessages messages(rcode, msgId, msgText);
    AnaCall call(cv, kFieldLongRow, rcode, messages.id(), messages.text());
    // The key and id end at 412, and the relative name adds 84: 496 bytes.
    Request request = call.NewRequest(496);
    if (!request)
        return false;
    // The writer refers to the request, which is moved away in the exchange below, so every field
    // must be written before that.
    BlockWriter& w = request.writer();
    SegColFieldKey(w, aggId, schemaName, tableName);
    // The id of the one column, at the offset that holds the count in the array calls.
    w.U32(kItemCountAt, segcolId);
    w.FixedText(kItemsAt, kLongRelativeWidth, TextOf(relativeName));
    AnswerChain answer;
    if (!call.Exchange(std::move(request), &answer))
        return false;
    // Reads from the memory of `answer`, so the chain has to stay in scope until the last field is
    // taken.
    const BlockReader block(answer.first());
    // Filled locally first: if the code or the text turns out to be malformed after the name was
    // read, the caller sees no half-filled result.
    SegColField field;
    // The name takes 324 to 363 and the code 364 to 367, which is why the text starts at 368.
    if (!block.Text(324, kNameWidth, &field.name) || !block.U32(364, &field.code)) {
        call.Malformed();
        return false;
    }
    if (!LongText(call, block, 368, &field.text))
        return false;
    // A name that fills all 40 bytes has no room for a NUL in a 40-byte buffer, so it is cut to 39
    // characters. Shorter names keep their length, because the smaller of the two sizes is used.
    field.name.resize(std::min(field.name.size(), kNameWidth - 1));
    *out = std::move(field);
    return true;
}

// Works like GetSegColFieldLong, with a second id in the request and a single text as the answer.
// `text` is assigned only on success.
bool GetDispColFieldLong(PUMCVT* cv, int32_t* rcode, uint32_t aggId, const char* schemaName, const char* tableName,
                         uint32_t segcolId, uint32_t discolId, const char* relativeName, std::string* text,
                         char* msgId, char* msgText) {
    const OwnTrace trace(kTraceLevel, "<<VWGTDFLG:DICAPGetDispColFieldLong>> start.\n",
                         "<<VWGTDFLG:DICAPGetDispColFieldLong>> end. rcode=%ld\n", rcode);
    KeptMessages messages(rcode, msgId, msgText);
    AnaCall call(cv, kDispFieldLongRow, rcode, messages.id(), messages.text());
    // One id more than the segment-column form: 416 + 84 = 500 bytes.
    Request request = call.NewRequest(500);
    if (!request)
        return false;
    BlockWriter& w = request.writer();
    SegColFieldKey(w, aggId, schemaName, tableName);
    w.U32(kItemCountAt, segcolId);
    // The display column's id takes the place at 412 and pushes the relative name to 416.
    w.U32(kItemsAt, discolId);
    w.FixedText(kItemsAt + 4, kLongRelativeWidth, TextOf(relativeName));
    AnswerChain answer;
    if (!call.Exchange(std::move(request), &answer))
        return false;
    std::string whole;
    // No name or code comes before the text in this answer, so it starts right at 324. The
    // temporary reader is enough, because the text is taken into `whole` within this statement.
    if (!LongText(call, BlockReader(answer.first()), 324, &whole))
        return false;
    *text = std::move(whole);
    return true;
}

} // namespace lumvw

using namespace lumvw;

extern "C" void DICAPDeclareSegCol(PUMCVT* cv, int32_t* rcode, int32_t aggId, const char* schemaName,
                                   const char* tableName, int32_t count, const DICSegColDeclItem* items, char* MsgID,
                                   char* MsgText) {
    // The count is passed along to fill the number in the start line; the end line shows the
    // return code.
    const OwnTrace trace(kTraceLevel, "<<VWDCSGCL>> start. segcol_num=%ld\n", "<<VWDCSGCL>> end. rcode=%ld\n", rcode,
                         nullptr, count);
    KeptMessages messages(rcode, MsgID, MsgText);
    AnaCall call(cv, kDeclareRow, rcode, messages.id(), messages.text());
    // Nothing comes back per item, so the read function is null. `items` must hold `count`
    // entries, since the write function indexes it directly. Three items make a block of 412 + 3 x
    // 108 = 736 bytes.
    MultiItem(
        call, {kItemsAt, kItemCountAt, kItemsAt, sizeof(DICSegColDeclItem), true}, count, items,
        [&](BlockWriter& w) { SegColFieldKey(w, static_cast<uint32_t>(aggId), schemaName, tableName); },
        [&](BlockWriter& w, size_t at, size_t i) { PutDeclItem(w, at, items[i]); }, nullptr);
}

extern "C" void DICAPDeclareSegColEX(PUMCVT* cv, int32_t* rcode, int32_t aggId, const char* schemaName,
                                     const char* tableName, int32_t count, const DICSegColDeclExItem* items,
                                     char* MsgID, char* MsgText) {
    const OwnTrace trace(kTraceLevel, "<<VWDCSGEX>> start. segcol_num=%ld\n", "<<VWDCSGEX>> end. rcode=%ld\n", rcode,
                         nullptr, count);
    KeptMessages messages(rcode, MsgID, MsgText);
    AnaCall call(cv, kDeclareExRow, rcode, messages.id(), messages.text());
    // The base length is 528 although the items start at 412, so the block is one item of 116
    // bytes longer than its contents. Two items end at 644 in a block of 760, and the rest stays
    // zero. The count is sent whole here, unlike in DICAPDeclareSegCol.
    MultiItem(
        call, {528, kItemCountAt, kItemsAt, sizeof(DICSegColDeclExItem), false}, count, items,
        [&](BlockWriter& w) { SegColFieldKey(w, static_cast<uint32_t>(aggId), schemaName, tableName); },
        [&](BlockWriter& w, size_t at, size_t i) { PutWhole(w, at, &items[i], sizeof items[i]); }, nullptr);
}

extern "C" void DICAPGetSegColFieldLong(PUMCVT* cv, int32_t* rcode, int32_t aggId, const char* schemaName,
                                        const char* tableName, int32_t segcolId, const char* relativeName,
                                        char* fieldName, int32_t* fieldCode, char* fieldText, char* MsgID,
                                        char* MsgText) {
    SegColField field;
    // On failure the return code and messages are already set, and the three outputs keep what the
    // caller had in them.
    if (!GetSegColFieldLong(cv, rcode, static_cast<uint32_t>(aggId), schemaName, tableName,
                            static_cast<uint32_t>(segcolId), relativeName, &field, MsgID, MsgText))
        return;
    CopyText(fieldName, kNameWidth, field.name);
    // The code is optional: a caller that doesn't need it may pass null.
    if (fieldCode != nullptr)
        *fieldCode = static_cast<int32_t>(field.code);
    // The signature has no buffer length, so the caller must provide kLongTextBuffer, 4096 bytes,
    // for the text. The name needs 40.
    CopyText(fieldText, kLongTextBuffer, field.text);
}

// Copies to the caller only when the C++ form succeeds; otherwise `fieldText` is left as it was.
// The buffer must have 4096 bytes here too.
extern "C" void DICAPGetDispColFieldLong(PUMCVT* cv, int32_t* rcode, int32_t aggId, const char* schemaName,
                                         const char* tableName, int32_t segcolId, int32_t discolId,
                                         const char* relativeName, char* fieldText, char* MsgID, char* MsgText) {
    std::string text;
    if (GetDispColFieldLong(cv, rcode, static_cast<uint32_t>(aggId), schemaName, tableName,
                            static_cast<uint32_t>(segcolId), static_cast<uint32_t>(discolId), relativeName, &text,
                            MsgID, MsgText))
        CopyText(fieldText, kLongTextBuffer, text);
}

extern "C" void DICAPGetSegColField(PUMCVT* cv, int32_t* rcode, int32_t aggId, const char* schemaName,
                                    const char* tableName, int32_t count, DICSegColFieldItem* items, char* MsgID,
                                    char* MsgText) {
    const OwnTrace trace(kTraceLevel, "<<VWGTSGFL> start. segcol_num=%ld\n", "<<VWGTSGFL>> end. rcode=%ld\n", rcode,
                         nullptr, count);
    KeptMessages messages(rcode, MsgID, MsgText);
    AnaCall call(cv, kFieldRow, rcode, messages.id(), messages.text());
    // Uses the same item struct as DICAPGetSegColFieldEx but does not send relativeName; the last
    // argument is the only difference in how the items are handled.
    FieldItems(call, aggId, schemaName, tableName, count, items, false);
}

extern "C" void DICAPGetSegColFieldEx(PUMCVT* cv, int32_t* rcode, int32_t aggId, const char* schemaName,
                                      const char* tableName, int32_t count, DICSegColFieldItem* items, char* MsgID,
                                      char* MsgText) {
    const OwnTrace trace(kTraceLevel, "<<VWGTSFEX>> start. segcol_num=%ld\n", "<<VWGTSFEXL>> end. rcode=%ld\n",
                         rcode, nullptr, count);
    KeptMessages messages(rcode, MsgID, MsgText);
    AnaCall call(cv, kFieldExRow, rcode, messages.id(), messages.text());
    // Sends the relative name of each item along with its id, so that member must be set before
    // the call.
    FieldItems(call, aggId, schemaName, tableName, count, items, true);
}

extern "C" void DICAPGetSegColFieldTime(PUMCVT* cv, int32_t* rcode, int32_t key1, int32_t key2, int32_t count,
                                        DICSegColFieldTimeItem* items, char* MsgID, char* MsgText) {
    const OwnTrace trace(kTraceLevel, "<<VWGTSFTM>> start. segcol_num=%ld\n", "<<VWGTSFTM>> end. rcode=%ld\n", rcode,
                         nullptr, count);
    KeptMessages messages(rcode, MsgID, MsgText);
    AnaCall call(cv, kFieldTimeRow, rcode, messages.id(), messages.text());
    // Two key words replace the aggregation id and names, so everything moves forward: the count
    // is at 332 and the items start at 336. Two items give 336 + 2 x 324 = 984 bytes.
    MultiItem(
        call, {336, 332, 336, sizeof(DICSegColFieldTimeItem), false}, count, items,
        [&](BlockWriter& w) {
            w.U32(324, static_cast<uint32_t>(key1));
            w.U32(328, static_cast<uint32_t>(key2));
        },
        [&](BlockWriter& w, size_t at, size_t i) { PutWhole(w, at, &items[i], sizeof items[i]); },
        [&](const BlockReader& b, size_t at, size_t i) {
            // The item went out whole, but only these three members are taken from the answer, so
            // the rest of the caller's item is not overwritten by what the server returns.
            TakeText(b, at + offsetof(DICSegColFieldTimeItem, fieldName), kNameWidth, items[i].fieldName);
            items[i].fieldCode = TakeU32(b, at + offsetof(DICSegColFieldTimeItem, fieldCode));
            TakeText(b, at + offsetof(DICSegColFieldTimeItem, fieldText), kFieldTextWidth, items[i].fieldText);
        });
}

extern "C" void DICAPGetDispColField(PUMCVT* cv, int32_t* rcode, int32_t aggId, const char* schemaName,
                                     const char* tableName, int32_t count, DICDispColFieldItem* items, char* MsgID,
                                     char* MsgText) {
    const OwnTrace trace(kTraceLevel, "<<VWGTDCFL> start.\n", "<<VWGTDCFL>> end. rcode=%ld\n", rcode);
    KeptMessages messages(rcode, MsgID, MsgText);
    AnaCall call(cv, kDispFieldRow, rcode, messages.id(), messages.text());
    // As in DICAPDeclareSegColEX, the base length holds one extra item: 412 + 344 = 756. One item
    // therefore ends at 756 in a block of 1100 bytes. The count is cut to its low 16 bits here.
    MultiItem(
        call, {756, kItemCountAt, kItemsAt, sizeof(DICDispColFieldItem), true}, count, items,
        [&](BlockWriter& w) { SegColFieldKey(w, static_cast<uint32_t>(aggId), schemaName, tableName); },
        [&](BlockWriter& w, size_t at, size_t i) {
            // Two ids come first, so the relative name starts at 8 and not at 4. With its 80 bytes
            // and the 256 of the field text, this makes up the 344 of the item.
            w.U32(at, items[i].segcolId);
            w.U32(at + 4, items[i].discolId);
            w.FixedText(at + 8, kRelativeWidth, TextOf(items[i].relativeName, kRelativeWidth));
        },
        [&](const BlockReader& b, size_t at, size_t i) {
            // The text is the only out member of a display-column item; there is no name or code
            // to copy back.
            TakeText(b, at + offsetof(DICDispColFieldItem, fieldText), kFieldTextWidth, items[i].fieldText);
        });
}
