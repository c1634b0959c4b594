// Checks and evaluation of segment-column placements of one table, one request each (synchronous,
// error-16 rule). Every request starts 324 schema (40), 364 table (40), 404 count (whole), and
// carries of each item only its in fields, at the item's own offsets:
//   1317 DICAPCheckSegCol     408 + 92n   items from 408; answer items from 324, result word at 88
//   1302 DICAPEvalSegCol      412 + 96n   items from 408; answer items from 408, words at 4, 8,
//        12 and the relative name (80) at 16
//   1306 DICAPEvalCondCol     as 1302
//   3212 DICAPEvalSegColEx    412 + 300n  items from 408; answer items from 408: as 1302 and the
//        texts at 96 (80), 176 (40), the word at 216 and the text at 220 (80)
//   1207 DICAPEvalPivotTable  508 + 100n  items from 408 (two names of 40); answer texts at 324 and
//        364 (40 each), items from 404, the text (20) at 80 of each
// The message buffers are written only when a call fails; a request segment that cannot be had
// leaves MsgID as it was, with rcode 16 and each call's memory text.
#include <cstddef>
#include <cstdint>

#include "ana_frame.h"
#include "ana_items.h"
#include "ana_kept_messages.h"
#include "ana_own_trace.h"
#include "lumvw.h"

namespace lumvw {
namespace {

constexpr size_t kNameWidth = 40;
constexpr size_t kRelativeWidth = 80;
constexpr size_t kItemCountAt = 404;
constexpr size_t kItemsAt = 408;

constexpr AnaRow Row(const char* name, uint16_t op, const char* memoryText) {
    // The allocator's rcode is turned into 16 by Checked().
    return AnaRow{name, op, AnaTransport::kSynchronous, AnaRule::kError16, 0, AnaMemory::kOwnText, memoryText};
}
constexpr AnaRow kCheckRow = Row("DICAPCheckSegCol", 1317, kMemoryText);
constexpr AnaRow kEvalRow = Row("DICAPEvalSegCol", 1302, "");
constexpr AnaRow kEvalCondRow = Row("DICAPEvalCondCol", 1306, "Not enough memory. (VWEVCNCL)");
constexpr AnaRow kEvalExRow = Row("DICAPEvalSegColEx", 3212, "");
constexpr AnaRow kPivotRow = Row("DICAPEvalPivotTable", 1207, kMemoryText);

static_assert(sizeof(DICSegColCheckItem) == 92 && sizeof(DICSegColEvalItem) == 96 &&
                  sizeof(DICSegColEvalExItem) == 300 && sizeof(DICPivotColItem) == 100,
              "the items keep the server's layouts");

void TableKey(BlockWriter& w, const char* schemaName, const char* tableName) {
    w.FixedText(324, kNameWidth, TextOf(schemaName));
    w.FixedText(364, kNameWidth, TextOf(tableName));
}

// One check or evaluation: the items of `layout` with the table key, the row's memory text with
// rcode 16 when the request segment cannot be had.
void Checked(PUMCVT* cv, int32_t* rcode, const AnaRow& row, const ItemLayout& layout, const char* schemaName,
             const char* tableName, int32_t count, const void* items, const ItemWriter& put, const ItemReader& take,
             const ItemHeadReader& takeHead, char* msgId, char* msgText) {
    KeptMessages messages(rcode, msgId, msgText);
    AnaCall call(cv, row, rcode, messages.id(), messages.text());
    MultiItem(
        call, layout, count, items, [&](BlockWriter& w) { TableKey(w, schemaName, tableName); }, put, take,
        takeHead);
    // Every failure but the request segment's gives 16.
    if (!call.ok() && call.rcode() != kRcError) {
        call.SetRcode(kRcError);
        messages.LeaveId();
    }
}

// The words at 4, 8, 12 and the relative name at 16 of an evaluation item.
void TakeEval(const BlockReader& b, size_t at, DICSegColEvalItem* item) {
    item->result1 = TakeU32(b, at + offsetof(DICSegColEvalItem, result1));
    item->result2 = TakeU32(b, at + offsetof(DICSegColEvalItem, result2));
    item->result3 = TakeU32(b, at + offsetof(DICSegColEvalItem, result3));
    TakeText(b, at + offsetof(DICSegColEvalItem, relativeName), kRelativeWidth, item->relativeName);
}

void PutEval(BlockWriter& w, size_t at, const DICSegColEvalItem& item) {
    w.U32(at, item.segcolId);
    w.FixedText(at + offsetof(DICSegColEvalItem, relativeName), kRelativeWidth,
                TextOf(item.relativeName, kRelativeWidth));
}

void Eval(PUMCVT* cv, int32_t* rcode, const AnaRow& row, const char* schemaName, const char* tableName, int32_t count,
          DICSegColEvalItem* items, char* msgId, char* msgText) {
    Checked(
        cv, rcode, row, {412, kItemCountAt, kItemsAt, sizeof(DICSegColEvalItem), false, kItemsAt}, schemaName, tableName,
        count, items, [&](BlockWriter& w, size_t at, size_t i) { PutEval(w, at, items[i]); },
        [&](const BlockReader& b, size_t at, size_t i) { TakeEval(b, at, &items[i]); }, nullptr, msgId, msgText);
}

} // namespace
} // namespace lumvw

using namespace lumvw;

extern "C" void DICAPCheckSegCol(PUMCVT* cv, int32_t* rcode, const char* schemaName, const char* tableName,
                                 int32_t count, DICSegColCheckItem* items, char* MsgID, char* MsgText) {
    const OwnTrace trace(9, "<<VWCKSGCL>> start. segcol_num=%ld\n", "<<VWCKSGCL>> end. rcode=%ld\n", rcode, nullptr,
                         count);
    Checked(
        cv, rcode, kCheckRow, {408, kItemCountAt, kItemsAt, sizeof(DICSegColCheckItem), false}, schemaName, tableName,
        count, items,
        [&](BlockWriter& w, size_t at, size_t i) {
            w.U32(at, items[i].segcolId);
            w.U32(at + 4, items[i].number);
            w.FixedText(at + 8, kRelativeWidth, TextOf(items[i].relativeName, kRelativeWidth));
        },
        [&](const BlockReader& b, size_t at, size_t i) {
            items[i].result = TakeU32(b, at + offsetof(DICSegColCheckItem, result));
        },
        nullptr, MsgID, MsgText);
}

extern "C" void DICAPEvalSegCol(PUMCVT* cv, int32_t* rcode, const char* schemaName, const char* tableName,
                                int32_t count, DICSegColEvalItem* items, char* MsgID, char* MsgText) {
    const OwnTrace trace(3, "<<VWEVSGCL>> start.\n", "<<VWEVSGCL>> end. rcode=%ld\n", rcode);
    Eval(cv, rcode, kEvalRow, schemaName, tableName, count, items, MsgID, MsgText);
}

extern "C" void DICAPEvalCondCol(PUMCVT* cv, int32_t* rcode, const char* schemaName, const char* tableName,
                                 int32_t count, DICSegColEvalItem* items, char* MsgID, char* MsgText) {
    const OwnTrace trace(9, "<<VWEVCNCL>> start.\n", "<<VWEVCNCL>> end. rcode=%ld\n", rcode);
    Eval(cv, rcode, kEvalCondRow, schemaName, tableName, count, items, MsgID, MsgText);
}

extern "C" void DICAPEvalSegColEx(PUMCVT* cv, int32_t* rcode, const char* schemaName, const char* tableName,
                                  int32_t count, DICSegColEvalExItem* items, char* MsgID, char* MsgText) {
    const OwnTrace trace(3, "<<VWEVSGEX>> start.\n", "<<VWEVSGEX>> end. rcode=%ld\n", rcode);
    Checked(
        cv, rcode, kEvalExRow, {412, kItemCountAt, kItemsAt, sizeof(DICSegColEvalExItem), false, kItemsAt}, schemaName,
        tableName, count, items, [&](BlockWriter& w, size_t at, size_t i) { PutEval(w, at, items[i].item); },
        [&](const BlockReader& b, size_t at, size_t i) {
            DICSegColEvalExItem& item = items[i];
            TakeEval(b, at, &item.item);
            TakeText(b, at + offsetof(DICSegColEvalExItem, text1), kRelativeWidth, item.text1);
            TakeText(b, at + offsetof(DICSegColEvalExItem, text2), kNameWidth, item.text2);
            item.number = TakeU32(b, at + offsetof(DICSegColEvalExItem, number));
            TakeText(b, at + offsetof(DICSegColEvalExItem, text3), kRelativeWidth, item.text3);
        },
        nullptr, MsgID, MsgText);
}

extern "C" void DICAPEvalPivotTable(PUMCVT* cv, int32_t* rcode, const char* schemaName, const char* tableName,
                                    char* text1, char* text2, int32_t count, DICPivotColItem* items, char* MsgID,
                                    char* MsgText) {
    const OwnTrace trace(9, "VWEVPVTB start.\n", "VWEVPVTB end. rcode=%ld\n", rcode);
    Checked(
        cv, rcode, kPivotRow, {508, kItemCountAt, kItemsAt, sizeof(DICPivotColItem), false, 404}, schemaName, tableName,
        count, items,
        [&](BlockWriter& w, size_t at, size_t i) {
            w.FixedText(at, kNameWidth, TextOf(items[i].name1, kNameWidth));
            w.FixedText(at + 40, kNameWidth, TextOf(items[i].name2, kNameWidth));
        },
        [&](const BlockReader& b, size_t at, size_t i) {
            TakeText(b, at + offsetof(DICPivotColItem, text), sizeof items[i].text, items[i].text);
        },
        [&](const BlockReader& b) {
            TakeText(b, 324, kNameWidth, text1);
            TakeText(b, 364, kNameWidth, text2);
        },
        MsgID, MsgText);
}
