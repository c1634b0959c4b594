// Summary-object lists of the block-chain form and summary-object joins (error-16 rule,
// synchronous; the list steps in ana_sumobj_chain.h).
//
// Requests (every byte not named is zero):
//   3202 DICAPGetSumObjRx        452  444 group code                        records of 284 bytes
//   3238 DICAPGetSumObjRxB       412  324 selector, 328 group code, 332 schema (40), 372 table (40)
//                                                                           records of 308 bytes
//   1204 / 1208 / 3235 / 3236    452  324 schema (40), 364 table (40)       records of 1012 bytes
//        join kinds 1 to 4
//   3244 DICAPGetSumObjJoinAll   412  as 3238                               records of 748 bytes
#include <cstring>

#include "ana_kept_messages.h"
#include "ana_own_trace.h"
#include "ana_sumobj_chain.h"
#include "lumvw.h"

namespace lumvw {
namespace {

constexpr int32_t kListTraceLevel = 3;
constexpr size_t kNameWidth = 40;
// The summary-object lists without a selector share this size, although they fill different parts:
// the joins put names at 324 to 403, DICAPGetSumObjRx a group code at 444.
constexpr uint32_t kTableRequestSize = 452;
constexpr uint32_t kSelectorRequestSize = 412;

constexpr AnaRow Row(const char* name, uint16_t op, int32_t traceLevel = 0) {
    return AnaRow{name, op, AnaTransport::kSynchronous, AnaRule::kError16, traceLevel};
}
constexpr AnaRow kRxRow = Row("VWGTSORX", 3202, kListTraceLevel);
constexpr AnaRow kRxBRow = Row("VWGTSORXB", 3238, kListTraceLevel);
constexpr AnaRow kJoinAllRow = Row("DICAPGetSumObjJoinAll", 3244, kListTraceLevel);
// Indexed by kind - 1, so kind 3 gives 3235. The order of the entries is what ties a kind to its
// operation.
constexpr uint16_t kJoinOps[] = {1204, 1208, 3235, 3236}; // kinds 1 to 4

// 324 selector, 328 group code, 332 schema, 372 table.
Request SelectorRequest(AnaCall& call, int32_t selector, int32_t grpcode, const char* schemaName,
                        const char* tableName) {
    // The last field ends at 372 + 40 = 412, exactly the request size, so a further field needs a
    // larger request. DICAPGetSumObjRxB and DICAPGetSumObjJoinAll both send this layout.
    Request request = call.NewRequest(kSelectorRequestSize);
    if (request) {
        BlockWriter& w = request.writer();
        w.U32(324, static_cast<uint32_t>(selector));
        w.U32(328, static_cast<uint32_t>(grpcode));
        w.FixedText(332, kNameWidth, TextOf(schemaName));
        w.FixedText(372, kNameWidth, TextOf(tableName));
    }
    return request;
}

// The head every summary-object record shares: number, name, table, schema at 0 to 123.
void HeadOut(const BlockReader& b, size_t at, int32_t* number, char* name, char* table, char* schema) {
    // The record has table before schema, while the requests have schema before table. The head
    // ends at 84 + 40 = 124, where the readers of the different records go on with the heading.
    U32Out(number, b, at);
    TrimmedOut(name, b, at + 4, kNameWidth);
    TrimmedOut(table, b, at + 44, kNameWidth);
    TrimmedOut(schema, b, at + 84, kNameWidth);
}

void ValuesOut(int32_t* values, const BlockReader& b, size_t at, size_t n) {
    // The null test has to be on the array itself: for a null array, values + 1 would no longer be
    // null and would get past the test in U32Out.
    for (size_t i = 0; values != nullptr && i < n; ++i)
        U32Out(values + i, b, at + 4 * i);
}

// The outputs of a join record (1012 bytes; JoinAll reads the first 480 alike).
struct JoinOutputs {
    // The members are filled by position, and six of them are plain char pointers, so the compiler
    // would not notice two of them swapped. Keep this order in step with both places that build
    // the struct.
    int32_t* number;
    char* name;
    char* table;
    char* schema;
    char* heading;
    char* comment;
    char* unit;
    int32_t* values;
};

void JoinHeadOut(const JoinOutputs& out, const BlockReader& b, size_t at) {
    // The fields follow each other without a gap: heading 124 to 175, comment to 435, unit to 455,
    // then six numbers to 479. Both join records go on at 480 with fields of their own.
    HeadOut(b, at, out.number, out.name, out.table, out.schema);
    TrimmedOut(out.heading, b, at + 124, 52);
    TrimmedOut(out.comment, b, at + 176, 260);
    TrimmedOut(out.unit, b, at + 436, 20);
    ValuesOut(out.values, b, at + 456, 6); // the data type code at 460 stays as it is, 0 included
}

void JoinCommon(PUMCVT* cv, int32_t* rcode, int32_t op, void** ca, int32_t kind, const char* schemaName,
                const char* tableName, int32_t* itemnum, const JoinOutputs& out, char* text20, char* text256a,
                char* text256b, char* MsgID, char* MsgText) {
    int32_t ownCount = 0;
    // A caller may leave itemnum null. The count then goes to a local, so the list and the end
    // trace have a place to write and read; the local is declared before the trace object and so
    // outlives it.
    int32_t* count = itemnum != nullptr ? itemnum : &ownCount;
    // *ca is read here ahead of any check, so ca itself must not be null even for a first call.
    PUMCJDBG(kListTraceLevel, "<<VWGTSOJO>> start. op=%ld,ca=%08lx,scmname=%s,tblname=%s\n", op,
             reinterpret_cast<intptr_t>(*ca), TraceText(schemaName), TraceText(tableName), 0);
    const EndTrace end(kListTraceLevel, "<<VWGTSOJO>> end. rcode=%ld,itemnum=%ld\n", rcode, count);
    KeptMessages messages(rcode, MsgID, MsgText);
    // Guards the index into kJoinOps. For another kind the row gets operation 0 merely so that a
    // call object exists to report the error, and the function returns before anything is sent or
    // the list is touched.
    const bool known = kind >= 1 && kind <= 4;
    AnaCall call(cv, Row("VWGTSOJO", known ? kJoinOps[kind - 1] : 0), rcode, messages.id(), messages.text());
    if (!known)
        return call.Fail("The join kind is not one of 1 to 4.");
    // Runs only when a list starts; on an open list the names are not looked at again. They end at
    // 404 and the remaining 48 bytes of the request stay zero.
    const auto build = [&](AnaCall& c) {
        Request request = c.NewRequest(kTableRequestSize);
        if (request) {
            request.writer().FixedText(324, kNameWidth, TextOf(schemaName));
            request.writer().FixedText(364, kNameWidth, TextOf(tableName));
        }
        return request;
    };
    // The tail of the record is 480 + 20 = 500, 500 + 256 = 756 and 756 + 256 = 1012, the record
    // size given to the list. The list checks that many bytes before it calls the reader, so the
    // two must change together.
    const auto read = [&](const BlockReader& b, size_t at, size_t*) {
        JoinHeadOut(out, b, at);
        TrimmedOut(text20, b, at + 480, 20);
        TrimmedOut(text256a, b, at + 500, 256);
        TrimmedOut(text256b, b, at + 756, 256);
        return true;
    };
    SumObjChainList(call, op, ca, 1012, build, read, count);
}

} // namespace
} // namespace lumvw

using namespace lumvw;

extern "C" void DICAPGetSumObjRx(PUMCVT* cv, int32_t* rcode, int32_t op, void** ca, int32_t grpcode, int32_t* number,
                                 char* name, char* table, char* schema, char* text20, char* text40a, char* text40b,
                                 char* heading, int32_t* value1, int32_t* value2, char* MsgID, char* MsgText) {
    KeptMessages messages(rcode, MsgID, MsgText);
    AnaCall call(cv, kRxRow, rcode, messages.id(), messages.text());
    call.TraceStart("op=%ld,ca=%08lx,grpcode=%ld\n", op, reinterpret_cast<intptr_t>(*ca), grpcode);
    const auto build = [&](AnaCall& c) {
        Request request = c.NewRequest(kTableRequestSize);
        // The group code is the sole selection of this request; the places where the joins put
        // their names stay zero.
        if (request)
            request.writer().U32(444, static_cast<uint32_t>(grpcode));
        return request;
    };
    const auto read = [&](const BlockReader& b, size_t at, size_t*) {
        // The outputs are not in record order. By offset the record has the heading at 124, the
        // two numbers at 176 and 180, then the texts at 184, 204 and 244, which ends it at 284.
        HeadOut(b, at, number, name, table, schema);
        TrimmedOut(text20, b, at + 184, 20);
        TrimmedOut(text40a, b, at + 204, kNameWidth);
        TrimmedOut(text40b, b, at + 244, kNameWidth);
        TrimmedOut(heading, b, at + 124, 52);
        U32Out(value1, b, at + 176);
        U32Out(value2, b, at + 180);
        return true;
    };
    // No count is passed, so this call gives its caller no total and the end of the list shows
    // only as rcode 10.
    SumObjChainList(call, op, ca, 284, build, read);
}

extern "C" void DICAPGetSumObjRxB(PUMCVT* cv, int32_t* rcode, int32_t op, void** ca, int32_t selector,
                                  int32_t grpcode, const char* schemaName, const char* tableName, int32_t* number,
                                  char* name, char* table, char* schema, char* text20, char* text40a, char* text40b,
                                  char* heading, int32_t* values, char* MsgID, char* MsgText) {
    KeptMessages messages(rcode, MsgID, MsgText);
    AnaCall call(cv, kRxBRow, rcode, messages.id(), messages.text());
    call.TraceStart("op=%ld,ca=%08lx,grpcode=%ld\n", op, reinterpret_cast<intptr_t>(*ca), grpcode);
    // The selection matters on the first call alone; once ca is set, new values for selector,
    // group code or names have no effect until the list is closed.
    const auto build = [&](AnaCall& c) { return SelectorRequest(c, selector, grpcode, schemaName, tableName); };
    const auto read = [&](const BlockReader& b, size_t at, size_t*) {
        HeadOut(b, at, number, name, table, schema);
        // The three texts lie 24 bytes further on than in the DICAPGetSumObjRx record: 208 instead
        // of 184, and so on, up to 268 + 40 = 308.
        TrimmedOut(text20, b, at + 208, 20);
        TrimmedOut(text40a, b, at + 228, kNameWidth);
        TrimmedOut(text40b, b, at + 268, kNameWidth);
        TrimmedOut(heading, b, at + 124, 52);
        // Five numbers take 176 to 195. The 12 bytes from there to the text at 208 are not
        // delivered.
        ValuesOut(values, b, at + 176, 5);
        return true;
    };
    SumObjChainList(call, op, ca, 308, build, read);
}

// The functions made here share one signature and body and differ in name and kind, so a change to
// the parameters or the record applies to all of them at once. The kind is a constant in each,
// within the range JoinCommon accepts.
#define LUMVW_JOIN_KIND(Name, kind)                                                                                   \
    extern "C" void Name(PUMCVT* cv, int32_t* rcode, int32_t op, void** ca, const char* schemaName,                  \
                         const char* tableName, int32_t* itemnum, int32_t* number, char* name, char* table,          \
                         char* schema, char* heading, char* comment, char* unit, int32_t* values, char* text20,      \
                         char* text256a, char* text256b, char* MsgID, char* MsgText) {                               \
        JoinCommon(cv, rcode, op, ca, kind, schemaName, tableName, itemnum,                                           \
                   {number, name, table, schema, heading, comment, unit, values}, text20, text256a, text256b, MsgID, \
                   MsgText);                                                                                          \
    }
LUMVW_JOIN_KIND(DICAPGetSumObjJoin, 1)
LUMVW_JOIN_KIND(DICAPGetSumObjJoinChar, 2)
LUMVW_JOIN_KIND(DICAPGetSumObjJoinEx, 3)
LUMVW_JOIN_KIND(DICAPGetSumObjJoinDate, 4)
#undef LUMVW_JOIN_KIND

extern "C" void DICAPGetSumObjJoinAll(PUMCVT* cv, int32_t* rcode, int32_t op, void** ca, int32_t selector,
                                      int32_t grpcode, const char* schemaName, const char* tableName,
                                      int32_t* itemnum, int32_t* number, char* name, char* table, char* schema,
                                      char* heading, char* comment, char* unit, int32_t* values, char* text80a,
                                      int32_t* values2, char* text20, char* text80b, char* table2, char* schema2,
                                      char* MsgID, char* MsgText) {
    KeptMessages messages(rcode, MsgID, MsgText);
    AnaCall call(cv, kJoinAllRow, rcode, messages.id(), messages.text());
    call.TraceStart("op=%ld,ca=%08lx,grpcode=%ld\n", op, reinterpret_cast<intptr_t>(*ca), grpcode);
    const JoinOutputs out{number, name, table, schema, heading, comment, unit, values};
    const auto build = [&](AnaCall& c) { return SelectorRequest(c, selector, grpcode, schemaName, tableName); };
    // Behind the shared 480 bytes come 80 bytes of text, two numbers at 560, then texts at 568,
    // 588, 668 and 708. The last ends at 748, the size given to the list. The second pair of names
    // again has table before schema.
    const auto read = [&](const BlockReader& b, size_t at, size_t*) {
        JoinHeadOut(out, b, at);
        TrimmedOut(text80a, b, at + 480, 80);
        ValuesOut(values2, b, at + 560, 2);
        TrimmedOut(text20, b, at + 568, 20);
        TrimmedOut(text80b, b, at + 588, 80);
        TrimmedOut(table2, b, at + 668, kNameWidth);
        TrimmedOut(schema2, b, at + 708, kNameWidth);
        return true;
    };
    // itemnum may be null here without a local in its place, because the list skips a null count
    // and this function does not trace it.
    SumObjChainList(call, op, ca, 748, build, read, itemnum);
}

extern "C" void DICAPGetSumObjValid(PUMCVT* cv, int32_t* rcode, int32_t op, void** ca, const char* schemaName,
                                    const char* tableName, int32_t* itemnum, int32_t* number, char* name, char* table,
                                    char* schema, char* heading, char* comment, char* unit, int32_t* values,
                                    char* text20, char* MsgID, char* MsgText) {
    // The trace object comes before the inner call, so the traces of DICAPGetSumObjJoin lie
    // between this function's start and end lines.
    const OwnTrace trace(9, "<<VWGTSOVA>> START. ca=%ld\n", "<<VWGTSOVA>> END. rcode=%ld\n", rcode, nullptr,
                         reinterpret_cast<intptr_t>(*ca));
    *rcode = 0;
    CopyText(MsgID, kMsgIdSize, {});
    CopyText(MsgText, kMsgTextSize, {});
    // The join delivers two 256-byte texts that this function has no parameters for. Each buffer
    // takes 256 bytes and the NUL.
    char discarded1[257];
    char discarded2[257];
    // This is the list of join kind 1 under another name: ca, the op values and the freeing of the
    // chain work as they do there.
    DICAPGetSumObjJoin(cv, rcode, op, ca, schemaName, tableName, itemnum, number, name, table, schema, heading,
                       comment, unit, values, text20, discarded1, discarded2, MsgID, MsgText);
    // After a failure or at the end of the list text20 is left without the stamp.
    if (*rcode != 0 || text20 == nullptr)
        return;
    // A trimmed text shorter than the stamp had its NUL inside it.
    const bool shorter = strnlen(text20, 4) < 4;
    // The length has to be taken before the copy, which may overwrite the NUL. "AB" becomes "PUMX"
    // and needs a new NUL at 4; "ABCDEFG" becomes "PUMXEFG" and keeps its own. With exactly four
    // characters the NUL already stands at 4.
    std::memcpy(text20, "PUMX", 4);
    if (shorter)
        text20[4] = '\0';
}
