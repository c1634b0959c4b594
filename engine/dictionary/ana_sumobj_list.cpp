// Summary-object cursor lists (synchronous; records from 340 of every block, no list value).
//
//   1201 DICAPGetSumObj      328  324 group code                        pass-through
//        record: number, type code (0 read as 40), code, then the prefixed name, table, schema
//        and heading
//   3237 DICAPGetSumObjB     332  324 group code, 328 selector          pass-through
//        record: as 1201 with three u32 at 12, 16, 20 and the texts from 36
//   3267 DICAPGetSumObjCond  404 + 40n + L  324 mode, 328 L, 332..356 seven u32, 360 n, 364 the
//        names (40 each), then the L bytes of the text and 40 zero bytes            error-16
//        record: number, L1, L2, L3, then table, schema and heading, NUL-terminated in L1, L2, L3
//        bytes
#include <limits>
#include <string>

#include "ana_items.h"
#include "ana_list.h"
#include "ana_packet.h"
#include "lumvw.h"

namespace lumvw {
namespace {

// Serves three list calls that hand out one record per call from a cursor the caller holds in ca.
// Each call sets up an AnaCall from its row and a CursorLayout, then gives CursorList two lambdas:
// one builds the request, the other decodes the record at a given offset and reports its size,
// which leads to the next record. DICAPGetSumObj and DICAPGetSumObjB share SumObjList and
// ReadSumObj, while DICAPGetSumObjCond has its own checks, builder and reader. The readers write
// to the caller's outputs after the whole record has been decoded.
constexpr size_t kSumObjRecordsAt = 340;
constexpr size_t kNameBuffer = 40;    // what the callers pass for names
constexpr size_t kHeadingBuffer = 52; // and for headings
constexpr uint32_t kDefaultTypeCode = 40;

constexpr AnaRow kSumObjRow{"DICAPGetSumObj", 1201, AnaTransport::kSynchronous, AnaRule::kPassThrough, 0,
                            AnaMemory::kEngine};
constexpr AnaRow kSumObjBRow{"DICAPGetSumObjB", 3237, AnaTransport::kSynchronous, AnaRule::kPassThrough, 0,
                             AnaMemory::kEngine};
constexpr AnaRow kCondRow{"DICAPGetSumObjCond", 3267, AnaTransport::kSynchronous, AnaRule::kError16, 0,
                          AnaMemory::kOwnText, kPacketMemoryText};

// Filled by position in the entry points, so the member order must match those initialisers. A
// null `values` also selects the shorter 1201 record layout.
struct SumObjOutputs {
    int32_t* number;
    char* name;
    char* table;
    char* schema;
    char* heading;
    int32_t* typeCode;
    int32_t* code;
    int32_t* values; // DICAPGetSumObjB
};

// The records of 1201 (no values) and 3237.
bool ReadSumObj(const BlockReader& block, size_t at, size_t* size, const SumObjOutputs& out) {
    // Everything is read into locals first, so a record that breaks off midway returns false with
    // the caller's outputs unchanged.
    AnaRecord record(block, at);
    uint32_t number = 0, type = 0, code = 0, values[3] = {};
    if (!record.U32(&number) || !record.U32(&type) || !record.U32(&code))
        return false;
    if (out.values != nullptr) {
        // The three words at 24, 28 and 32 are read and dropped to move the record on to the texts
        // at 36.
        uint32_t unread = 0;
        for (uint32_t& v : values)
            if (!record.U32(&v))
                return false;
        for (int i = 0; i < 3; ++i)
            if (!record.U32(&unread))
                return false;
    }
    // The texts have variable length, so they must be read in record order. In a 1201 record with
    // "AB", "TBL", "" and "Sales" they start at 12, 16, 24 and 28, as prefix and text are padded
    // to a multiple of 4.
    std::string name, table, schema, heading;
    if (!record.Text(&name) || !record.Text(&table) || !record.Text(&schema) || !record.Text(&heading))
        return false;
    PutLong(out.number, number);
    PutLong(out.typeCode, type == 0 ? kDefaultTypeCode : type);
    PutLong(out.code, code);
    for (int i = 0; out.values != nullptr && i < 3; ++i)
        PutLong(out.values + i, values[i]);
    CopyText(out.name, kNameBuffer, name);
    CopyText(out.table, kNameBuffer, table);
    CopyText(out.schema, kNameBuffer, schema);
    CopyText(out.heading, kHeadingBuffer, heading);
    *size = record.size();
    return true;
}

void SumObjList(const AnaRow& row, PUMCVT* cv, int32_t* rcode, int32_t op, void** ca, uint32_t requestSize,
                uint32_t word1, uint32_t word2, const SumObjOutputs& out, char* MsgID, char* MsgText) {
    AnaCall call(cv, row, rcode, MsgID, MsgText);
    CursorLayout layout;
    layout.recordsAt = kSumObjRecordsAt;
    layout.valueAt = 0;
    layout.cursorMemory = AnaMemory::kEngine;
    layout.dumpName = row.name;
    // A request that could not be made is returned as it is, with nothing written to it.
    const auto build = [&](AnaCall& c) {
        Request request = c.NewRequest(requestSize);
        if (request) {
            request.writer().U32(324, word1);
            // The 1201 request ends at 328, so a second word there would lie outside the block;
            // word2 counts for the 332-byte request alone.
            if (requestSize > 328)
                request.writer().U32(328, word2);
        }
        return request;
    };
    CursorList(call, layout, op, ca, build,
               [&](const BlockReader& b, size_t at, size_t* size) { return ReadSumObj(b, at, size, out); });
}

// A NUL-terminated text in `reserved` bytes at `at`.
bool Reserved(const BlockReader& block, size_t at, uint32_t reserved, std::string* text) {
    // The full reserved length must lie in the block, even when the text in it is shorter.
    return block.Has(at, reserved) && block.Text(at, reserved, text);
}

} // namespace
} // namespace lumvw

using namespace lumvw;

extern "C" void DICAPGetSumObj(PUMCVT* cv, int32_t* rcode, int32_t op, void** ca, int32_t grpcode, int32_t* number,
                               char* name, char* table, char* schema, char* heading, int32_t* typeCode, int32_t* code,
                               char* MsgID, char* MsgText) {
    SumObjList(kSumObjRow, cv, rcode, op, ca, 328, static_cast<uint32_t>(grpcode), 0,
               {number, name, table, schema, heading, typeCode, code, nullptr}, MsgID, MsgText);
}

extern "C" void DICAPGetSumObjB(PUMCVT* cv, int32_t* rcode, int32_t op, void** ca, int32_t grpcode, int32_t selector,
                                int32_t* number, char* name, char* table, char* schema, char* heading,
                                int32_t* typeCode, int32_t* code, int32_t* values, char* MsgID, char* MsgText) {
    // A null `values` would make ReadSumObj take the 1201 layout and read the texts from the wrong
    // offset. This scratch array keeps the 3237 layout when the caller does not want the values.
    int32_t ignored[3];
    SumObjList(kSumObjBRow, cv, rcode, op, ca, 332, static_cast<uint32_t>(grpcode), static_cast<uint32_t>(selector),
               {number, name, table, schema, heading, typeCode, code, values != nullptr ? values : ignored}, MsgID,
               MsgText);
}

extern "C" void DICAPGetSumObjCond(PUMCVT* cv, int32_t* rcode, int32_t op, void** ca, int32_t count,
                                   const char* names, int32_t mode, int32_t length, const char* text,
                                   const int32_t* switches, int32_t* number, char* table, char* schema, char* heading,
                                   char* MsgID, char* MsgText) {
    AnaCall call(cv, kCondRow, rcode, MsgID, MsgText);
    // Cleared on entry, so at the end of the list or after a failure the caller finds 0 and empty
    // texts instead of the previous record.
    PutLong(number, 0);
    CopyText(table, kNameBuffer, {});
    CopyText(schema, kNameBuffer, {});
    CopyText(heading, kHeadingBuffer, {});
    if (op == 2 && *ca == nullptr)
        return; // nothing to close, nothing sent
    // The arguments are checked when a list is opened. On an open list they are not looked at, so
    // they may hold anything.
    if (*ca == nullptr) {
        if (count < 0 || count > std::numeric_limits<int16_t>::max() || length < 0 || (count > 0 && names == nullptr) ||
            (length > 0 && text == nullptr))
            return call.Fail("The name count or the text length is negative, too large, or its data is missing.");
        // Computed in 64 bits so that the sum cannot wrap. Two names and a 5-byte text give 404 +
        // 80 + 5 = 489.
        const uint64_t size = 404 + 40 * static_cast<uint64_t>(count) + static_cast<uint64_t>(length);
        if (size > std::numeric_limits<uint32_t>::max())
            return call.Fail("The name count or the text length is negative, too large, or its data is missing.");
    }
    // With a list already open, count and length were not checked; clamping keeps a negative value
    // from becoming a huge size_t.
    const auto n = static_cast<size_t>(count > 0 ? count : 0);
    const auto l = static_cast<size_t>(length > 0 ? length : 0);
    const auto build = [&](AnaCall& c) {
        Request request = c.NewRequest(static_cast<uint32_t>(404 + 40 * n + l));
        if (!request)
            return request;
        BlockWriter& w = request.writer();
        w.U32(324, static_cast<uint32_t>(mode));
        w.U32(328, static_cast<uint32_t>(length));
        // Without switches the seven words from 332 to 356 are simply not written.
        for (size_t i = 0; switches != nullptr && i < 7; ++i)
            w.U32(332 + 4 * i, static_cast<uint32_t>(switches[i]));
        w.U32(360, static_cast<uint32_t>(count));
        // `names` is one array of 40-byte slots, so name i starts at 40 * i whatever its length.
        for (size_t i = 0; i < n; ++i)
            w.FixedText(364 + 40 * i, 40, TextOf(names + 40 * i, 40));
        if (l > 0)
            w.Bytes(364 + 40 * n, std::string_view(text, l)); // the last 40 bytes stay zero
        return request;
    };
    const auto read = [&](const BlockReader& b, size_t at, size_t* size) {
        uint32_t num = 0, l1 = 0, l2 = 0, l3 = 0;
        if (!b.U32(at, &num) || !b.U32(at + 4, &l1) || !b.U32(at + 8, &l2) || !b.U32(at + 12, &l3))
            return false;
        // Widening l1 first makes the whole sum 64-bit, so three large lengths cannot wrap to a
        // small total. Lengths 8, 12 and 20 give 56.
        const uint64_t whole = 16 + uint64_t{l1} + l2 + l3;
        // The zero-length Has check comes first so that `at` is known to lie within the block and
        // the subtraction cannot wrap.
        if (!b.Has(at, 0) || whole > b.length() - at)
            return false; // the reserved lengths run past the block
        std::string t, s, h;
        // Each text starts after the reserved length of the one before, not after its NUL: for
        // lengths 8, 12 and 20 at offsets 16, 24 and 36.
        if (!Reserved(b, at + 16, l1, &t) || !Reserved(b, at + 16 + l1, l2, &s) ||
            !Reserved(b, at + 16 + l1 + l2, l3, &h))
            return false;
        PutLong(number, num);
        CopyText(table, kNameBuffer, t);
        CopyText(schema, kNameBuffer, s);
        CopyText(heading, kHeadingBuffer, h);
        *size = static_cast<size_t>(whole);
        return true;
    };
    CursorLayout layout;
    layout.recordsAt = kSumObjRecordsAt;
    layout.valueAt = 0;
    layout.cursorMemory = AnaMemory::kOwnText;
    CursorList(call, layout, op, ca, build, read);
}
