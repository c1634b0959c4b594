// View joins of a table (DICAPGetViewJoin), the merged view-join list of several tables (open, get,
// close), parent views (DICAPGetParentView), parent-view joins, the routes of segment columns and
// parents, and the master-table list.
//
//    808 DICAPGetViewJoin        452  324 schema, 364 table (40 each)   records from 324, length at 38
//   3205 DICAPOpenViewJoinMerge  328 + 80 n  324 n, pairs of names from 328  96-byte records from 328
//   3200 DICAPGetParentView      328  324 entcode     answer u32 324, 328, the view record from 332
//   3245 DICAPGetParentViewJoin  488  324 schema, 364 table, 404 u32, 408 text (80)
//                                     u32 324 of each block, 248-byte records from 328
//   3209 DICAPGetSegColRoute     488  324 schema, 364 table, 404 text (80), 484 u32
//   3213 DICAPGetParentRoute          u32 324, i16 count 34, 552-byte records of seven texts from 328
//   3250 DICAPGetMasterTableList 328  324 key; polling; cursor list with records from 340
// Every name of a predefined time view is replaced by its period label (the name only).
#include <cstring>
#include <limits>
#include <string>

#include "ana_items.h"
#include "ana_list.h"
#include "ana_period_labels.h"
#include "ana_view_record.h"
#include "little_endian.h"
#include "lumvw.h"

namespace lumvw {
namespace {

constexpr AnaRow kViewJoinRow{"DICAPGetViewJoin", 808, AnaTransport::kSynchronous, AnaRule::kError16};
constexpr AnaRow kMergeRow{"DICAPOpenViewJoinMerge", 3205, AnaTransport::kSynchronous, AnaRule::kError16};
// Used by the get and close of the merged view-join list, which send no request and work on the
// chain that request 3205 left in the anchor.
constexpr AnaRow kLocalRow{"DICAPGetViewJoinMerge", 0, AnaTransport::kSynchronous, AnaRule::kError16};
constexpr AnaRow kParentViewRow{"DICAPGetParentView", 3200, AnaTransport::kSynchronous, AnaRule::kError16};
constexpr AnaRow kParentJoinRow{"DICAPGetParentViewJoin", 3245, AnaTransport::kSynchronous, AnaRule::kError16};
constexpr AnaRow kSegColRouteRow{"DICAPGetSegColRoute", 3209, AnaTransport::kSynchronous, AnaRule::kError16};
constexpr AnaRow kParentRouteRow{"DICAPGetParentRoute", 3213, AnaTransport::kSynchronous, AnaRule::kError16};
constexpr AnaRow kMasterTableRow{"DICAPGetMasterTableList", 3250, AnaTransport::kPolling,
                                 AnaRule::kPassThrough,     0,    AnaMemory::kText};

constexpr size_t kNameWidth = 40;
constexpr size_t kLongText = 80;
constexpr size_t kSchemaAt = 324;
constexpr size_t kTableAt = 364;
constexpr int32_t kListLevel = 9;

// The 84 bytes are three numbers (0 to 12), the 52-byte name (12 to 64) and five numbers (64 to
// 84). UnpackViewJoin checks this extent before it reads.
constexpr ChainRecords kViewJoinRecords{324, 0, 84};
// Five numbers (0 to 20), the 52-byte name (20 to 72) and six numbers (72 to 96) make the 96
// bytes.
constexpr ChainRecords kMergeRecords{328, 96, 96};
// The 248 bytes are four numbers (0 to 16), 80 bytes of text, the name at 96, four numbers at 148,
// 80 bytes of text at 164 and a last number at 244.
constexpr ChainRecords kParentJoinRecords{328, 248, 248};
constexpr ChainRecords kRouteRecords{328, 552, 552};

// Drops the result of the read, so a field outside the block cannot be told from a zero here. A
// caller that needs the difference checks the extent first, as UnpackViewJoin does.
uint32_t U32At(const BlockReader& b, size_t at) {
    uint32_t v = 0;
    b.U32(at, &v);
    return v;
}

// The list calls take a null anchor as "no list open" and send a new request, so the pointer has
// to be cleared along with the memory. A stale pointer would be walked as a live chain.
void FreeChain(PUMCVT* cv, void** anchor) {
    DICAPFreeBlockChain(cv, *anchor);
    *anchor = nullptr;
}

// The start and end lines of the list calls: "<<NAME>> start. op=..,ca=..,scmname=..,tblname=.."
// and "<<NAME>> end. rcode=..,<count>=.." with the count word as it stands then.
class ListTrace {
public:
    // Both names become part of the format string, so they must not contain a percent sign. The
    // pointers to the return code and the count are kept, not their values, because both are still
    // to be filled by the call.
    ListTrace(const char* name, const char* countName, int32_t op, void** ca, const char* schema, const char* table,
              const int32_t* rcode, const uint32_t* count)
        : name_(name), countName_(countName), rcode_(rcode), count_(count) {
        PUMCJDBG(kListLevel, ("<<" + name_ + ">> start. op=%ld,ca=%08lx,scmname=%s,tblname=%s\n").c_str(), op,
                 reinterpret_cast<intptr_t>(ca != nullptr ? *ca : nullptr),
                 reinterpret_cast<intptr_t>(schema != nullptr ? schema : ""),
                 reinterpret_cast<intptr_t>(table != nullptr ? table : ""), 0);
    }
    // Runs when the calling function returns, on every return path. The callers declare the trace
    // before their AnaCall, so it is destroyed after it and prints the final return code.
    ~ListTrace() {
        // The count goes through int32_t so that it prints signed: 0xFFFFFFFF shows as -1, not as
        // 4294967295. A null count pointer prints 0.
        PUMCJDBG(kListLevel, ("<<" + name_ + ">> end. rcode=%ld," + countName_ + "=%ld\n").c_str(), *rcode_,
                 count_ != nullptr ? static_cast<intptr_t>(static_cast<int32_t>(*count_)) : 0, 0, 0, 0);
    }
    // A copy would write a second end line for the same call.
    ListTrace(const ListTrace&) = delete;
    ListTrace& operator=(const ListTrace&) = delete;

private:
    std::string name_;
    std::string countName_;
    const int32_t* rcode_;
    const uint32_t* count_;
};

// Raises the read index of the block that a first call unpacked from.
bool FirstRead(void* block) {
    // A first call unpacks its record straight from firstAt, without NextChainRecord. The index in
    // the block must therefore be moved on by hand, or the next call would not know that this
    // record has been handed out.
    int16_t index = 0;
    if (!BlockReader(block).I16(kReadIndexAt, &index))
        return false;
    // The sum is formed as int and stored as 16 unsigned bits, so 0 becomes 1 and even 32767 is
    // raised without signed overflow.
    lumc::PutU16LEAt(static_cast<uint8_t*>(block) + kReadIndexAt, static_cast<uint16_t>(index + 1));
    return true;
}

// ---- view joins -------------------------------------------------------------------------------

struct ViewJoinOutputs {
    // The three arrays of out pointers follow the order of the fields in the record, so the index
    // in the unpack loop gives both the pointer and the offset.
    uint32_t* n[3]; // 8, 9, 10 (10 the view id)
    char* name;     // 11, 53 bytes
    uint32_t* m[5]; // 12 to 16
};

// Puts one 84-byte record into the caller's variables. The extent is checked once at the start, so
// a false result means that no output was written and the unchecked reads below stay within the
// block.
bool UnpackViewJoin(PUMCVT* cv, const BlockReader& b, size_t at, const ViewJoinOutputs& out) {
    if (!b.Has(at, kViewJoinRecords.minimum))
        return false;
    for (size_t i = 0; i < 3; ++i)
        PutLong(out.n[i], U32At(b, at + 4 * i));
    // The second group starts behind the name: 12 + 52 = 64, so the last of the five numbers is at
    // 64 + 4 * 4 = 80.
    for (size_t i = 0; i < 5; ++i)
        PutLong(out.m[i], U32At(b, at + 64 + 4 * i));
    if (out.name != nullptr) {
        // The name is copied from the raw block bytes, which is why the Has check must come first.
        // The caller's buffer is one byte longer than the 52-byte field.
        DICAPCopyTrimmed(out.name, reinterpret_cast<const char*>(b.bytes() + at + 12),
                         static_cast<int32_t>(kViewNameSize));
        // Must follow the copy, since it replaces the name already in the buffer. The view id at
        // offset 8 selects the label.
        ApplyPeriodLabel(cv, U32At(b, at + 8), out.name, kViewNameSize + 1);
    }
    return true;
}

struct MergeOutputs {
    uint32_t* n[5]; // 4 to 8 (8 the view id)
    char* name;     // 9, 53 bytes
    uint32_t* m[6]; // 10 to 15
};

// Has no check of its own and reports nothing. The offset must come from a successful
// NextChainRecord with kMergeRecords, because the name is copied from the raw bytes.
void UnpackMerge(PUMCVT* cv, const BlockReader& b, size_t at, const MergeOutputs& out) {
    for (size_t i = 0; i < 5; ++i)
        PutLong(out.n[i], U32At(b, at + 4 * i));
    for (size_t i = 0; i < 6; ++i)
        PutLong(out.m[i], U32At(b, at + 72 + 4 * i));
    if (out.name != nullptr) {
        DICAPCopyTrimmed(out.name, reinterpret_cast<const char*>(b.bytes() + at + 20),
                         static_cast<int32_t>(kViewNameSize));
        // The view id is the fifth number of the record, at 4 * 4 = 16, and not the third as in
        // UnpackViewJoin.
        ApplyPeriodLabel(cv, U32At(b, at + 16), out.name, kViewNameSize + 1);
    }
}

// Request of a schema and a table name in their 40-byte slots; `extra` fills the rest.
template <typename Extra>
Request NamesRequest(AnaCall& call, uint32_t size, const char* schema, const char* table, Extra extra) {
    // Fills the part that the table-based requests share: schema at 324 to 364, table at 364 to
    // 404. What `extra` writes has to start at 404 or later, or it would overwrite the names.
    Request request = call.NewRequest(size);
    // If the request could not be made, it is returned empty and `extra` is not called. The
    // callers pass the result straight on to Exchange.
    if (request) {
        request.writer().FixedText(kSchemaAt, kNameWidth, TextOf(schema));
        request.writer().FixedText(kTableAt, kNameWidth, TextOf(table));
        extra(request.writer());
    }
    return request;
}

// ---- parent-view joins and routes -------------------------------------------------------------

struct ParentJoinOutputs {
    uint32_t* n[4]; // 10 to 13 (13 the view id)
    char* text14;   // 80
    char* name;     // 15, 52
    uint32_t* m[4]; // 16 to 19
    char* text20;   // 80
    uint32_t* n21;
};

bool UnpackParentJoin(PUMCVT* cv, const BlockReader& b, size_t at, const ParentJoinOutputs& out) {
    // The texts are read into locals first, so a text that does not fit the block makes the
    // function fail before any output has changed.
    std::string text14, name, text20;
    if (!b.Text(at + 16, kLongText, &text14) || !b.Text(at + 96, kViewNameSize, &name) ||
        !b.Text(at + 164, kLongText, &text20))
        return false;
    for (size_t i = 0; i < 4; ++i)
        PutLong(out.n[i], U32At(b, at + 4 * i));
    CopyText(out.text14, kLongText, text14);
    CopyText(out.name, kViewNameSize, name);
    // These numbers follow the name: 96 + 52 = 148.
    for (size_t i = 0; i < 4; ++i)
        PutLong(out.m[i], U32At(b, at + 148 + 4 * i));
    CopyText(out.text20, kLongText, text20);
    PutLong(out.n21, U32At(b, at + 244));
    // Comes after the name has been copied, because the label overwrites it. The size here is 52,
    // not 53 as for the other view joins: this caller's buffer has no extra byte.
    ApplyPeriodLabel(cv, U32At(b, at + 12), out.name, kViewNameSize);
    return true;
}

// Each offset is the sum of the widths before it, for example 160 + 260 = 420. The last text ends
// at 500 + 52 = 552, the record length in kRouteRecords, so a change to one width moves all later
// offsets.
constexpr size_t kRouteTextAt[7] = {0, 80, 120, 160, 420, 460, 500};
constexpr size_t kRouteTextWidth[7] = {80, 40, 40, 260, 40, 40, 52};

bool UnpackRoute(const BlockReader& b, size_t at, char* const* texts) {
    // Two passes keep the outputs unchanged on failure: all seven texts are read first and copied
    // only when every one of them was within the block.
    std::string values[7];
    for (size_t i = 0; i < 7; ++i)
        if (!b.Text(at + kRouteTextAt[i], kRouteTextWidth[i], &values[i]))
            return false;
    for (size_t i = 0; i < 7; ++i)
        CopyText(texts[i], kRouteTextWidth[i], values[i]);
    return true;
}

// Common body of the two route calls, which differ only in the request row and the trace name.
// With *ca null it sends the request and hands out the first record, op 1 on an open list hands
// out the next one, and op 2 frees the list. The caller has to keep *ca unchanged between the
// calls.
void RouteCall(PUMCVT* cv, const AnaRow& row, const char* module, int32_t* rcode, int32_t op, void** ca,
               const char* schema, const char* table, const char* text, uint32_t number, uint32_t* infoNum,
               char* const* texts, char* MsgID, char* MsgText) {
    ListTrace trace(module, "info_num", op, ca, schema, table, rcode, infoNum);
    AnaCall call(cv, row, rcode, MsgID, MsgText);
    if (op == 2)
        return FreeChain(cv, ca);
    if (*ca == nullptr) {
        AnswerChain answer;
        if (!call.Exchange(NamesRequest(call, 488, schema, table,
                                        [&](BlockWriter& w) {
                                            // The text fills 404 to 484 and the number the last
                                            // four bytes, which gives the request size of 488.
                                            w.FixedText(404, kLongText, TextOf(text));
                                            w.U32(484, number);
                                        }),
                           &answer))
            return;
        const BlockReader block(answer.first());
        // Two different values are read: the number at 324 is what the caller gets as infoNum,
        // while the 16-bit count only decides whether there is a record to unpack.
        int16_t count = 0;
        uint32_t info = 0;
        if (!block.U32(324, &info) || !block.I16(kCountAt, &count))
            return call.Malformed();
        // Set before the test for an empty list, so the caller gets the number from the answer
        // even with kRcNoData.
        PutLong(infoNum, info);
        if (count <= 0)
            return call.SetRcode(kRcNoData);
        // The chain goes to *ca only after the record was unpacked and the index raised. After a
        // failure here *ca is still null, and the next call sends a new request.
        if (!UnpackRoute(block, kRouteRecords.firstAt, texts) || !FirstRead(answer.first()))
            return call.Malformed();
        *ca = answer.Release();
        return;
    }
    // With a list already open, any op other than 1 and 2 leaves the chain and the outputs as they
    // are.
    if (op != 1)
        return;
    size_t at = 0;
    const ChainStep step = NextChainRecord(cv, ca, kRouteRecords, false, &at);
    if (step == ChainStep::kEnd)
        return call.SetRcode(kRcNoData);
    // The reader is made after the step because NextChainRecord receives ca itself and may change
    // the block it points to.
    const BlockReader block(*ca);
    if (step == ChainStep::kMalformed || !UnpackRoute(block, at, texts)) {
        // A broken chain is given up as a whole. With *ca null again, the next call starts over
        // with a request instead of reading the same bad block.
        FreeChain(cv, ca);
        return call.Malformed();
    }
    PutLong(infoNum, U32At(block, 324));
}

// The frame clears its messages; these calls write the caller's only on failure.
struct FailureMessages {
    // Both buffers start empty and take the place of the caller's in AnaCall, so that its clearing
    // does not reach the caller.
    char id[kMsgIdSize] = {};
    char text[kMsgTextSize] = {};
    void Deliver(int32_t rcode, char* MsgID, char* MsgText) const {
        // No data counts as a normal result here: the caller's message buffers keep their former
        // content, as after success.
        if (rcode == kRcOk || rcode == kRcNoData)
            return;
        CopyText(MsgID, kMsgIdSize, id);
        CopyText(MsgText, kMsgTextSize, text);
    }
};

} // namespace
} // namespace lumvw

using namespace lumvw;

extern "C" void DICAPGetViewJoin(PUMCVT* cv, int32_t* rcode, int32_t op, void** ca, const char* scmname,
                                 const char* tblname, int32_t* viewNum, uint32_t* o8, uint32_t* o9, uint32_t* o10,
                                 char* o11, uint32_t* o12, uint32_t* o13, uint32_t* o14, uint32_t* o15, uint32_t* o16,
                                 char* MsgID, char* MsgText) {
    // The cast lets the trace read the signed count through its unsigned pointer; the end line
    // turns it back into a signed value.
    ListTrace trace("VWGTVWJO", "view_num", op, ca, scmname, tblname, rcode, reinterpret_cast<uint32_t*>(viewNum));
    AnaCall call(cv, kViewJoinRow, rcode, MsgID, MsgText);
    const ViewJoinOutputs out{{o8, o9, o10}, o11, {o12, o13, o14, o15, o16}};
    if (op == 2)
        return FreeChain(cv, ca);
    if (*ca == nullptr) {
        AnswerChain answer;
        if (!call.Exchange(NamesRequest(call, 452, scmname, tblname, [](BlockWriter&) {}), &answer))
            return;
        const BlockReader block(answer.first());
        int16_t count = 0;
        if (!block.I16(kCountAt, &count))
            return call.Malformed();
        // Set before the test for an empty answer, so an empty list reports its count together
        // with kRcNoData.
        if (viewNum != nullptr)
            *viewNum = count;
        if (count <= 0)
            return call.SetRcode(kRcNoData);
        if (!UnpackViewJoin(cv, block, kViewJoinRecords.firstAt, out) || !FirstRead(answer.first()))
            return call.Malformed();
        // Any op but 1 takes the first record alone.
        if (op == 1)
            *ca = answer.Release();
        return;
    }
    // A single-record read leaves *ca null, so an open list here was started with op 1. Other ops
    // do not move it.
    if (op != 1)
        return;
    size_t at = 0;
    const ChainStep step = NextChainRecord(cv, ca, kViewJoinRecords, false, &at);
    if (step == ChainStep::kEnd)
        return call.SetRcode(kRcNoData);
    const BlockReader block(*ca);
    int16_t count = 0;
    // The malformed step is tested first, because `at` is only meaningful after a successful step.
    // The count is read again from the block that *ca points to now.
    if (step == ChainStep::kMalformed || !block.I16(kCountAt, &count) || !UnpackViewJoin(cv, block, at, out)) {
        FreeChain(cv, ca);
        return call.Malformed();
    }
    if (viewNum != nullptr)
        *viewNum = count;
}

// First of the three calls for the merged list: open sends the request and keeps the chain,
// DICAPGetViewJoinMerge reads one record per call until kRcNoData, and DICAPCloseViewJoinMerge
// frees it. No record is handed out here, so the read index stays untouched.
extern "C" void DICAPOpenViewJoinMerge(PUMCVT* cv, int32_t* rcode, void** anchor, int32_t n, const void* pairs,
                                       uint32_t* recordCount, char* MsgID, char* MsgText) {
    AnaCall call(cv, kMergeRow, rcode, MsgID, MsgText);
    constexpr uint64_t kPair = 80;
    // The test for a negative n has to come first: -1 as a 64-bit unsigned value would wrap the
    // sum to 328 - 80 = 248 and pass. The upper limit keeps the size within 32 bits; the largest n
    // is 26843541, which gives 2147483608 bytes. Zero tables are accepted, even with null pairs.
    if (n < 0 || 328 + kPair * static_cast<uint64_t>(n) > std::numeric_limits<int32_t>::max() ||
        (n > 0 && pairs == nullptr))
        return call.Fail("Bad number of tables for the merged view-join list.");
    Request request = call.NewRequest(static_cast<uint32_t>(328 + kPair * static_cast<uint64_t>(n)));
    if (!request)
        return;
    request.writer().U32(324, static_cast<uint32_t>(n));
    const auto* bytes = static_cast<const char*>(pairs);
    for (size_t i = 0; i < static_cast<size_t>(n); ++i) {
        // The input is a packed array of 80-byte pairs without gaps, schema first. The second pair
        // (i = 1) is read from byte 80 and goes to 408 and 448 of the request. Names are read with
        // a limit of 40, so a full slot needs no terminator.
        request.writer().FixedText(328 + kPair * i, kNameWidth, TextOf(bytes + kPair * i, kNameWidth));
        request.writer().FixedText(368 + kPair * i, kNameWidth, TextOf(bytes + kPair * i + kNameWidth, kNameWidth));
    }
    AnswerChain answer;
    if (!call.Exchange(std::move(request), &answer))
        return;
    uint32_t count = 0;
    if (!BlockReader(answer.first()).U32(324, &count))
        return call.Malformed();
    PutLong(recordCount, count);
    // An earlier chain in the anchor is the caller's to close first: it may not be ours to free.
    *anchor = answer.Release();
}

extern "C" void DICAPGetViewJoinMerge(PUMCVT* cv, int32_t* rcode, void** anchor, uint32_t* o4, uint32_t* o5,
                                      uint32_t* o6, uint32_t* o7, uint32_t* o8, char* o9, uint32_t* o10, uint32_t* o11,
                                      uint32_t* o12, uint32_t* o13, uint32_t* o14, uint32_t* o15, char* MsgID,
                                      char* MsgText) {
    AnaCall call(cv, kLocalRow, rcode, MsgID, MsgText);
    // A list that was never opened or is already closed looks to the caller like one that has been
    // read to its end.
    if (anchor == nullptr || *anchor == nullptr)
        return call.SetRcode(kRcNoData);
    size_t at = 0;
    const ChainStep step = NextChainRecord(cv, anchor, kMergeRecords, true, &at);
    if (step == ChainStep::kEnd)
        return call.SetRcode(kRcNoData);
    if (step == ChainStep::kMalformed) {
        // Clearing the anchor means that further calls answer kRcNoData and do not fail again on
        // the same block.
        FreeChain(cv, anchor);
        // The message names 3205, the request that fetched the chain, because kLocalRow has no
        // request number of its own.
        return call.Fail("Malformed answer of the dictionary server (op 3205).");
    }
    UnpackMerge(cv, BlockReader(*anchor), at, MergeOutputs{{o4, o5, o6, o7, o8}, o9, {o10, o11, o12, o13, o14, o15}});
}

extern "C" void DICAPCloseViewJoinMerge(PUMCVT* cv, int32_t* rcode, void** anchor, char* MsgID, char* MsgText) {
    AnaCall call(cv, kLocalRow, rcode, MsgID, MsgText);
    // The anchor is null afterwards, so a later get answers kRcNoData and the anchor can be used
    // for another open.
    if (anchor != nullptr)
        FreeChain(cv, anchor);
}

extern "C" void DICAPGetParentView(PUMCVT* cv, int32_t* rcode, uint32_t entcode, uint32_t* o4, uint32_t* o5,
                                   int32_t* code, uint32_t* id, char* name, char* comment, uint32_t* n12, uint32_t* n13,
                                   char* text14, uint32_t* n15, uint32_t* n16, uint32_t* kind, uint32_t* n18,
                                   uint32_t* n19, uint32_t* n20, uint32_t* n21, uint32_t* n22, char* c23, char* c24,
                                   char* c25, uint32_t* n26, char* c27, char* c28, char* c29, uint32_t* n30,
                                   uint32_t* n31, uint32_t* n32, uint32_t* n33, uint32_t* n34, char* MsgID,
                                   char* MsgText) {
    PUMCJDBG(3, "<<VWGTPRVW> start. entcode=%ld\n", entcode, 0, 0, 0, 0);
    // Declared outside the inner block so that the buffers outlive the AnaCall that writes to
    // them.
    FailureMessages messages;
    {
        AnaCall call(cv, kParentViewRow, rcode, messages.id, messages.text);
        Request request = call.NewRequest(328);
        if (request) {
            request.writer().U32(324, entcode);
            AnswerChain answer;
            if (call.Exchange(std::move(request), &answer)) {
                const BlockReader block(answer.first());
                ViewValues v;
                uint32_t a = 0, b = 0;
                // All three reads must succeed before the first output is written, so a malformed
                // answer leaves the caller's variables alone.
                if (!block.U32(324, &a) || !block.U32(328, &b) || !ReadFullViewRecord(block, 332, &v, false)) {
                    call.Malformed();
                } else {
                    PutLong(o4, a);
                    PutLong(o5, b);
                    if (code != nullptr)
                        *code = v.code;
                    // The order of the entries must match the members of ViewOutputs. The first
                    // two are null because this call has no parameters for them; `code` is a
                    // signed output and is stored separately above.
                    PutFullViewOutputs(v, ViewOutputs{nullptr,
                                                      nullptr,
                                                      id,
                                                      name,
                                                      comment,
                                                      n12,
                                                      n13,
                                                      text14,
                                                      n15,
                                                      n16,
                                                      kind,
                                                      {n18, n19, n20, n21, n22},
                                                      {c23, c24, c25},
                                                      n26,
                                                      {c27, c28, c29},
                                                      {n30, n31, n32, n33},
                                                      n34});
                    // Replaces the name that PutFullViewOutputs has just stored, so it cannot be
                    // moved before that call.
                    ApplyPeriodLabel(cv, v.id, name, kViewNameSize);
                }
            }
        }
        // Needs the return code from the call, so it stands inside the block. The block then ends
        // the AnaCall before the end line reads *rcode.
        messages.Deliver(call.rcode(), MsgID, MsgText);
    }
    PUMCJDBG(3, "<<VWGTPRVW>> end. rcode=%ld\n", *rcode, 0, 0, 0, 0);
}

extern "C" void DICAPGetParentViewJoin(PUMCVT* cv, int32_t* rcode, int32_t op, void** ca, const char* scmname,
                                       const char* tblname, uint32_t number, const char* text, uint32_t* viewNum,
                                       uint32_t* o10, uint32_t* o11, uint32_t* o12, uint32_t* o13, char* o14, char* o15,
                                       uint32_t* o16, uint32_t* o17, uint32_t* o18, uint32_t* o19, char* o20,
                                       uint32_t* o21, char* MsgID, char* MsgText) {
    ListTrace trace("DICAPGetParentViewJoin", "view_num", op, ca, scmname, tblname, rcode, viewNum);
    AnaCall call(cv, kParentJoinRow, rcode, MsgID, MsgText);
    if (op == 2)
        return FreeChain(cv, ca);
    // Unlike the route calls, this stores the chain without unpacking anything. The first record
    // is then fetched by the same NextChainRecord step as all later ones, so FirstRead is not
    // needed, and adding it would skip a record.
    if (*ca == nullptr) {
        AnswerChain answer;
        if (!call.Exchange(NamesRequest(call, 488, scmname, tblname,
                                        [&](BlockWriter& w) {
                                            w.U32(404, number);
                                            w.FixedText(408, kLongText, TextOf(text));
                                        }),
                           &answer))
            return;
        *ca = answer.Release();
    }
    // Reached with any op other than 2, so each such call moves the list on by one record.
    size_t at = 0;
    const ChainStep step = NextChainRecord(cv, ca, kParentJoinRecords, false, &at);
    if (step == ChainStep::kEnd)
        return call.SetRcode(kRcNoData);
    const BlockReader block(*ca);
    uint32_t count = 0;
    // The total is at 324 of each block, so it can be read from whichever block the step has
    // reached.
    if (step == ChainStep::kMalformed || !block.U32(324, &count) ||
        !UnpackParentJoin(cv, block, at,
                          ParentJoinOutputs{{o10, o11, o12, o13}, o14, o15, {o16, o17, o18, o19}, o20, o21})) {
        FreeChain(cv, ca);
        return call.Malformed();
    }
    // Set only together with a record. At the end of the list or on an error the caller's value
    // stays as it was, and the end line of the trace shows that old value.
    PutLong(viewNum, count);
}

extern "C" void DICAPGetSegColRoute(PUMCVT* cv, int32_t* rcode, int32_t op, void** ca, const char* scmname,
                                    const char* tblname, const char* text, uint32_t number, uint32_t* infoNum,
                                    char* t10, char* t11, char* t12, char* t13, char* t14, char* t15, char* t16,
                                    char* MsgID, char* MsgText) {
    // The order must match kRouteTextAt and kRouteTextWidth. The widths passed to CopyText are 80,
    // 40, 40, 260, 40, 40 and 52, so t13 needs by far the largest buffer.
    char* const texts[7] = {t10, t11, t12, t13, t14, t15, t16};
    RouteCall(cv, kSegColRouteRow, "VWGTSGRT", rcode, op, ca, scmname, tblname, text, number, infoNum, texts, MsgID,
              MsgText);
}

extern "C" void DICAPGetParentRoute(PUMCVT* cv, int32_t* rcode, int32_t op, void** ca, const char* scmname,
                                    const char* tblname, const char* text, uint32_t number, uint32_t* infoNum,
                                    char* t10, char* t11, char* t12, char* t13, char* t14, char* t15, char* t16,
                                    char* MsgID, char* MsgText) {
    char* const texts[7] = {t10, t11, t12, t13, t14, t15, t16};
    RouteCall(cv, kParentRouteRow, "VWGTPRRT", rcode, op, ca, scmname, tblname, text, number, infoNum, texts, MsgID,
              MsgText);
}

extern "C" void DICAPGetMasterTableList(PUMCVT* cv, int32_t* rcode, int32_t op, void** ca, uint32_t key, uint32_t* o6,
                                        char* o7, char* o8, char* o9, uint32_t* o10, uint32_t* o11, char* o12,
                                        char* o13, uint32_t* o14, uint32_t* o15, uint32_t* o16, uint32_t* o17,
                                        uint32_t* o18, char* MsgID, char* MsgText) {
    PUMCJDBG(3, "<<VWGTMTLS>> start..ca=%ld \n", reinterpret_cast<intptr_t>(ca != nullptr ? *ca : nullptr), 0, 0, 0, 0);
    AnaCall call(cv, kMasterTableRow, rcode, MsgID, MsgText);
    // Without a place for the cursor, or when asked to close a list that is not open, there is
    // nothing to do and no request is sent.
    if (ca == nullptr || (op == 2 && *ca == nullptr))
        return;
    // CursorList receives this as a callback for making the request. A failed allocation sets its
    // own return code, and the empty request is still returned.
    const auto build = [key](AnaCall& c) {
        Request request = c.NewRequest(328);
        if (!request)
            c.SetRcode(kRcMemory80);
        else
            request.writer().U32(324, key);
        return request;
    };
    const auto read = [&](const BlockReader& b, size_t at, size_t* size) {
        // The fields have no fixed offsets: AnaRecord moves on with each read, so the eight
        // numbers must be read before the five texts, in exactly this order.
        AnaRecord record(b, at);
        uint32_t n[8] = {};
        std::string t[5];
        for (uint32_t& v : n)
            if (!record.U32(&v))
                return false;
        for (std::string& s : t)
            if (!record.Text(&s))
                return false;
        // The record groups numbers and texts, while the parameters mix them: the first number
        // goes to o6, the second to o10, and the texts go to o7, o8, o9, o12 and o13. Both arrays
        // do this mapping and must keep the record's order.
        uint32_t* numbers[8] = {o6, o10, o11, o14, o15, o16, o17, o18};
        char* texts[5] = {o7, o8, o9, o12, o13};
        // Copying starts only when all 13 fields have been read, so a cut-off record changes no
        // output.
        for (size_t i = 0; i < 8; ++i)
            PutLong(numbers[i], n[i]);
        for (size_t i = 0; i < 5; ++i)
            CopyText(texts[i], LUMVW_TEXT_SIZE, t[i]);
        *size = record.size();
        return true;
    };
    CursorLayout layout;
    layout.recordsAt = 340;
    layout.valueAt = 0;
    layout.cursorMemory = AnaMemory::kEngine;
    CursorList(call, layout, op, ca, build, read);
}
