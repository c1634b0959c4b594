// Sort columns of a segment column and their field texts:
//   1701 DICAPGetSortCol       328  324 segcol id; the segment-column list (ana_list.h) of 180-byte
//        records: 0 number, 4 heading (52), 56 sort order code, 60 column, 100 table, 140 schema
//        (40 each), texts to their NUL within their fields; pass-through rule
//   1702 DICAPGetSortColField  696 + 284n  324 aggregation id, 328 schema (40), 368 table (40),
//        408 count (low 16 bits), items from 412: two numbers and a name (20); answer items from
//        324, the field text (256) at 28 of each; error-16 rule
#include <cstddef>
#include <cstdint>
#include <string>

#include "ana_frame.h"
#include "ana_items.h"
#include "ana_kept_messages.h"
#include "ana_list.h"
#include "ana_own_trace.h"
#include "lumvw.h"

namespace lumvw {
namespace {

// Fetches the sort columns of a segment column one per call, and the field texts of several sort
// columns in one exchange. The first export hands the shared list routine two callbacks, one that
// builds the request and one that unpacks the record at a given offset. The second hands the
// shared multi-item routine callbacks for the key, for each outgoing item and for each answered
// text. Both take their operation and error rule from the constant rows.
constexpr uint32_t kSortColRecordSize = 180;
constexpr size_t kHeadingWidth = 52;
constexpr size_t kNameWidth = 40;
constexpr size_t kFieldNameWidth = 20;
constexpr size_t kFieldTextWidth = 256;

constexpr AnaRow kSortColRow{"DICAPGetSortCol", 1701, AnaTransport::kSynchronous, AnaRule::kPassThrough};
constexpr AnaRow kSortColFieldRow{"DICAPGetSortColField", 1702, AnaTransport::kSynchronous, AnaRule::kError16};

// The size is also the item stride given to `MultiItem`: 4 + 4 + 20 + 256 = 284. Padding or a
// changed field would shift each item after the first.
static_assert(sizeof(DICSortColFieldItem) == 284, "the item keeps the server's layout");

} // namespace
} // namespace lumvw

using namespace lumvw;

extern "C" void DICAPGetSortCol(PUMCVT* cv, int32_t* rcode, int32_t op, void** ca, int32_t segcol_id, int32_t* count,
                                int32_t* number, char* heading, int32_t* order, char* schemaName, char* tableName,
                                char* columnName, char* MsgID, char* MsgText) {
    AnaCall call(cv, kSortColRow, rcode, MsgID, MsgText);
    // The count is cleared only when no list is open, so it survives the later calls of a list.
    // The other outputs are cleared each time and stay empty if no record is delivered.
    if (*ca == nullptr)
        PutLong(count, 0);
    PutLong(number, 0);
    CopyText(heading, kHeadingWidth, {});
    PutLong(order, 0);
    CopyText(schemaName, kNameWidth, {});
    CopyText(tableName, kNameWidth, {});
    CopyText(columnName, kNameWidth, {});
    SegColListLayout layout{kSortColRecordSize};
    layout.answerDump = "(DICAPGetSRCD)answer block";
    layout.recordDump = "(DICAPGetSortCol)ans";
    SegColList(
        call, layout, op, ca,
        [&](AnaCall& c) {
            Request request = c.NewRequest(328);
            if (request)
                request.writer().U32(324, static_cast<uint32_t>(segcol_id));
            return request;
        },
        [&](const BlockReader& b, size_t at, size_t*) {
            // Everything is read into locals first, so a record that fails halfway leaves the
            // cleared outputs as they are.
            uint32_t total = 0;
            uint32_t values[2] = {};
            std::string texts[4];
            if (!b.U32(kSegColListCountAt, &total) || !b.U32(at, &values[0]) ||
                !b.Text(at + 4, kHeadingWidth, &texts[0]) || !b.U32(at + 56, &values[1]) ||
                !b.Text(at + 60, kNameWidth, &texts[1]) || !b.Text(at + 100, kNameWidth, &texts[2]) ||
                !b.Text(at + 140, kNameWidth, &texts[3]))
                return false;
            PutLong(count, total);
            PutLong(number, values[0]);
            CopyText(heading, kHeadingWidth, texts[0]);
            PutLong(order, values[1]);
            // The record holds column, table, schema, the reverse of the parameter order. For a
            // second record at 508 they stand at 568, 608 and 648.
            CopyText(columnName, kNameWidth, texts[1]);
            CopyText(tableName, kNameWidth, texts[2]);
            CopyText(schemaName, kNameWidth, texts[3]);
            return true;
        });
}

extern "C" void DICAPGetSortColField(PUMCVT* cv, int32_t* rcode, int32_t aggId, const char* schemaName,
                                     const char* tableName, int32_t count, DICSortColFieldItem* items, char* MsgID,
                                     char* MsgText) {
    // Declared first and so destroyed last. It holds the pointer to `rcode`, not its value at the
    // start.
    const OwnTrace trace(9, "<<VWGTSRFL> start.\n", "<<VWGTSRFL>> end. rcode=%ld\n", rcode);
    // Must precede `call`, which is given its two buffers.
    KeptMessages messages(rcode, MsgID, MsgText);
    AnaCall call(cv, kSortColFieldRow, rcode, messages.id(), messages.text());
    // 696 is 412 plus one item, so two items make a block of 696 + 568 = 1264 bytes.
    MultiItem(
        call, {696, 408, 412, sizeof(DICSortColFieldItem), true}, count, items,
        [&](BlockWriter& w) { SegColFieldKey(w, static_cast<uint32_t>(aggId), schemaName, tableName); },
        [&](BlockWriter& w, size_t at, size_t i) {
            w.U32(at, items[i].number1);
            w.U32(at + 4, items[i].number2);
            w.FixedText(at + 8, kFieldNameWidth, TextOf(items[i].name, kFieldNameWidth));
        },
        [&](const BlockReader& b, size_t at, size_t i) {
            // Only the text is taken from the answer; the numbers and name stay the caller's.
            TakeText(b, at + offsetof(DICSortColFieldItem, fieldText), kFieldTextWidth, items[i].fieldText);
        });
}
