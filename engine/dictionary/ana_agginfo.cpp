// The aggregation-information set of a command: open, close, release, post and merged
// aggregation, aggregation kinds, date aggregation and its check, subtotals, hint and HAVING texts.
//
// Requests (every byte not named is zero; the set's id at 324 unless said otherwise):
//   1401 DICAPBeginAggInfo     328  (nothing at 324); answer u32 id at 324            traced, error-16
//   1402 DICAPEndAggInfo       328                                                    traced, error-16
//   1403 DICAPFreeAggInfo      328                                                    traced, error-16
//   3222 DICAPPreparePostAgg   328                                                    traced, error-16
//   3259 DICAPPrepareMergeAgg  328                                                    pass-through
//   3262 DICAPBeginMergeAgg    328  324 page count; answer u32 merge id at 324        pass-through
//   3263 DICAPFreeMergeAgg     328  324 merge id                                      pass-through
//   3258 DICAPSetAggKind       356  328..344 the five kind words, 348 and 352 zero    pass-through
//   3268 DICAPSetDateAggInfo   336  328, 332 the two values                           pass-through
//   3257 DICAPSetSubTotalInfo  416  328 value, 332 text (80), 412 kind                pass-through
//   3269 DICAPEvalDateAgg      420 + 8p + 88r  324 schema (40), 364 table (40), 404 p, 408 r,
//                              412 pairs, then records; the last 8 bytes zero; answer r records at 324
//   3270 DICAPMakeHint         336 + n  328 n, 332 the n bytes                        pass-through
//   3256 DICAPMakeHavingCond   336 + n  as 3270                                       pass-through
#include <cstring>
#include <limits>

#include "ana_frame.h"
#include "ana_own_trace.h"
#include "lumvw.h"

namespace lumvw {
namespace {

// The 324 bytes before the id plus the four bytes of the id itself.
constexpr uint32_t kIdRequestSize = 328;
constexpr size_t kIdAt = 324;
constexpr int32_t kTraceLevel = 9;

constexpr AnaRow kBeginAggInfoRow{"DICAPBeginAggInfo", 1401, AnaTransport::kSynchronous, AnaRule::kError16};
constexpr AnaRow kEndAggInfoRow{"DICAPEndAggInfo", 1402, AnaTransport::kSynchronous, AnaRule::kError16};
constexpr AnaRow kFreeAggInfoRow{"DICAPFreeAggInfo", 1403, AnaTransport::kSynchronous, AnaRule::kError16};
// The trace level sits in the row because this method traces through TraceStart; the begin, end
// and free methods above use OwnTrace instead.
constexpr AnaRow kPreparePostAggRow{"VWPRPSAG:DICAPPreparePostAgg", 3222, AnaTransport::kSynchronous,
                                    AnaRule::kError16, kTraceLevel};
constexpr AnaRow kPrepareMergeAggRow{"DICAPPrepareMergeAgg", 3259, AnaTransport::kSynchronous, AnaRule::kPassThrough};
constexpr AnaRow kBeginMergeAggRow{"DICAPBeginMergeAgg", 3262, AnaTransport::kSynchronous, AnaRule::kPassThrough};
constexpr AnaRow kFreeMergeAggRow{"DICAPFreeMergeAgg", 3263, AnaTransport::kSynchronous, AnaRule::kPassThrough};
constexpr AnaRow kSetAggKindRow{"DICAPSetAggKind", 3258, AnaTransport::kSynchronous, AnaRule::kPassThrough};
constexpr AnaRow kSetDateAggInfoRow{"DICAPSetDateAggInfo", 3268, AnaTransport::kSynchronous, AnaRule::kPassThrough};
constexpr AnaRow kSetSubTotalInfoRow{"DICAPSetSubTotalInfo", 3257, AnaTransport::kSynchronous,
                                     AnaRule::kPassThrough};
// The 0 fills the trace-level position so that the row's own memory text can follow.
constexpr AnaRow kEvalDateAggRow{"DICAPEvalDateAgg",   3269, AnaTransport::kSynchronous, AnaRule::kPassThrough, 0,
                                 AnaMemory::kOwnText, "Not enough memory. (VWGTSOCD)"};
constexpr AnaRow kMakeHintRow{"DICAPMakeHint",          3270, AnaTransport::kSynchronous, AnaRule::kPassThrough, 0,
                              AnaMemory::kOwnText,      "Not enough memory. (VWMKHINT)"};
constexpr AnaRow kMakeHavingCondRow{"DICAPMakeHavingCond", 3256, AnaTransport::kSynchronous, AnaRule::kPassThrough, 0,
                                    AnaMemory::kOwnText,   "Not enough memory. (VWMKHVCD)"};

// A 328-byte request with `value` at 324; with `out`, the answer's u32 at 324 goes there on success.
void IdRequest(AnaCall& call, uint32_t value, int32_t* out = nullptr) {
    // The slot at 324 serves whatever one number a call needs: a set id, a merge id, a page count
    // or zero. On a failure *out keeps its old value, so a caller that wants a defined result sets
    // it first.
    Request request = call.NewRequest(kIdRequestSize);
    if (!request)
        return;
    request.writer().U32(kIdAt, value);
    AnswerChain answer;
    // Without out the answer's content isn't looked at, so a missing id counts as malformed only
    // for the calls that expect one back.
    if (!call.Exchange(std::move(request), &answer) || out == nullptr)
        return;
    uint32_t id = 0;
    if (!BlockReader(answer.first()).U32(kIdAt, &id))
        return call.Malformed();
    *out = static_cast<int32_t>(id);
}

// Sends `request` and reads no answer field.
void Send(AnaCall& call, Request request) {
    AnswerChain answer;
    call.Exchange(std::move(request), &answer);
}

// The last word, left zero, starts at 352 and ends at 356.
constexpr uint32_t kSetAggKindSize = 356;
constexpr uint32_t kSetDateAggInfoSize = 336;
// The kind at 412 plus its four bytes. The text field from 332 is 80 bytes wide and ends right
// where the kind starts.
constexpr uint32_t kSetSubTotalInfoSize = 416;
constexpr size_t kSubTotalValueAt = 328;
constexpr size_t kSubTotalTextAt = 332;
constexpr size_t kSubTotalTextWidth = 80;
constexpr size_t kSubTotalKindAt = 412;

// Date-aggregation check.
constexpr size_t kEvalSchemaAt = 324;
// The two names lie back to back: 324 + 40 = 364, and 364 + 40 = 404, where the counts begin.
constexpr size_t kEvalTableAt = 364;
constexpr size_t kNameWidth = 40;
constexpr size_t kEvalPairCountAt = 404;
constexpr size_t kEvalRecordCountAt = 408;
constexpr size_t kEvalPairsAt = 412;
constexpr uint64_t kEvalFixedSize = 420; // the head, the counts and 8 trailing zero bytes
constexpr size_t kEvalAnswerAt = 324;
// The sizes feed both the request length and the copies of whole records, so a changed member or
// padding must stop the build rather than shift the layout.
static_assert(sizeof(DICDateAggPair) == 8 && sizeof(DICDateAggRecord) == 88, "the records travel as they lie");

// Hint and HAVING texts.
constexpr uint64_t kTextRequestFixed = 336;
constexpr size_t kTextLengthAt = 328;
constexpr size_t kTextAt = 332;

// The largest request a call builds whose size follows its input: what a u32 block length carries.
constexpr uint64_t kLargestRequest = std::numeric_limits<uint32_t>::max();

// Builds the common request of the hint and HAVING calls; the row alone tells them apart. The
// given length decides, not a terminator, so zero bytes inside the text are carried along.
void TextRequest(PUMCVT* cv, const AnaRow& row, int32_t* rcode, int32_t aggId, int32_t length, const char* text,
                 char* MsgID, char* MsgText) {
    AnaCall call(cv, row, rcode, MsgID, MsgText);
    // A zero length with a null text is accepted: an empty string_view may hold a null pointer, so
    // the later Bytes call gets a valid empty view.
    if (length < 0 || (length > 0 && text == nullptr))
        return call.Fail("The text length is negative or the text is missing.");
    // No upper check is needed: the largest length, 2147483647, plus 336 is 2147483983 and still
    // fits the u32 size. The 336 covers the 332 bytes before the text and four zero bytes after
    // it.
    const uint64_t size = kTextRequestFixed + static_cast<uint64_t>(length);
    Request request = call.NewRequest(static_cast<uint32_t>(size));
    if (!request)
        return call.SetRcode(kRcError); // the row's own memory text, with 16
    request.writer().U32(kIdAt, static_cast<uint32_t>(aggId));
    request.writer().U32(kTextLengthAt, static_cast<uint32_t>(length));
    request.writer().Bytes(kTextAt, std::string_view(text, static_cast<size_t>(length)));
    Send(call, std::move(request));
}

} // namespace
} // namespace lumvw

using namespace lumvw;

extern "C" void DICAPBeginAggInfo(PUMCVT* cv, int32_t* rcode, int32_t* aggId, char* MsgID, char* MsgText) {
    // Declared before call and therefore destroyed after it. The trace gets the rcode pointer, not
    // a value, because at this point the request hasn't been made.
    const OwnTrace trace(kTraceLevel, "DIWBEGAI start.\n", "DISBEGAI end. rcode=%ld\n", rcode);
    AnaCall call(cv, kBeginAggInfoRow, rcode, MsgID, MsgText);
    IdRequest(call, 0, aggId);
}

extern "C" void DICAPEndAggInfo(PUMCVT* cv, int32_t* rcode, int32_t aggId, char* MsgID, char* MsgText) {
    const OwnTrace trace(kTraceLevel, "DIWBEGAI start.\n", "DIWBEGAI end. rcode=%ld\n", rcode);
    AnaCall call(cv, kEndAggInfoRow, rcode, MsgID, MsgText);
    IdRequest(call, static_cast<uint32_t>(aggId));
}

extern "C" void DICAPFreeAggInfo(PUMCVT* cv, int32_t* rcode, int32_t aggId, char* MsgID, char* MsgText) {
    const OwnTrace trace(kTraceLevel, "VWFRAGIF start.\n", "VWFRAGIF end. rcode=%ld\n", rcode);
    AnaCall call(cv, kFreeAggInfoRow, rcode, MsgID, MsgText);
    IdRequest(call, static_cast<uint32_t>(aggId));
}

extern "C" void DICAPPreparePostAgg(PUMCVT* cv, int32_t* rcode, int32_t aggId, char* MsgID, char* MsgText) {
    AnaCall call(cv, kPreparePostAggRow, rcode, MsgID, MsgText);
    call.TraceStart();
    IdRequest(call, static_cast<uint32_t>(aggId));
}

extern "C" void DICAPPrepareMergeAgg(PUMCVT* cv, int32_t* rcode, int32_t aggId, char* MsgID, char* MsgText) {
    AnaCall call(cv, kPrepareMergeAggRow, rcode, MsgID, MsgText);
    IdRequest(call, static_cast<uint32_t>(aggId));
}

extern "C" void DICAPBeginMergeAgg(PUMCVT* cv, int32_t* rcode, int32_t* mergeId, int32_t pageCount, char* MsgID,
                                   char* MsgText) {
    AnaCall call(cv, kBeginMergeAggRow, rcode, MsgID, MsgText);
    *mergeId = 0;
    // mergeId was zeroed first because IdRequest writes it only on success; a failed call thus
    // leaves 0, not a leftover number.
    IdRequest(call, static_cast<uint32_t>(pageCount), mergeId);
}

extern "C" void DICAPFreeMergeAgg(PUMCVT* cv, int32_t* rcode, int32_t mergeId, char* MsgID, char* MsgText) {
    AnaCall call(cv, kFreeMergeAggRow, rcode, MsgID, MsgText);
    IdRequest(call, static_cast<uint32_t>(mergeId));
}

extern "C" void DICAPSetAggKind(PUMCVT* cv, int32_t* rcode, int32_t aggId, int32_t kind1, int32_t kind2, int32_t kind3,
                                int32_t kind4, int32_t kind5, int32_t /*unused1*/, int32_t /*unused2*/, char* MsgID,
                                char* MsgText) {
    AnaCall call(cv, kSetAggKindRow, rcode, MsgID, MsgText);
    Request request = call.NewRequest(kSetAggKindSize);
    if (!request)
        return;
    BlockWriter& w = request.writer();
    w.U32(kIdAt, static_cast<uint32_t>(aggId));
    size_t at = kIdAt + 4;
    // The offsets run 328, 332, 336, 340 and 344, so the order of this list is the order in the
    // request.
    for (int32_t kind : {kind1, kind2, kind3, kind4, kind5}) {
        w.U32(at, static_cast<uint32_t>(kind));
        at += 4;
    } // 348 and 352 stay zero
    Send(call, std::move(request));
}

extern "C" void DICAPSetDateAggInfo(PUMCVT* cv, int32_t* rcode, int32_t aggId, int32_t value1, int32_t value2,
                                    char* MsgID, char* MsgText) {
    AnaCall call(cv, kSetDateAggInfoRow, rcode, MsgID, MsgText);
    Request request = call.NewRequest(kSetDateAggInfoSize);
    if (!request)
        return;
    request.writer().U32(kIdAt, static_cast<uint32_t>(aggId));
    // The two values follow the id directly, at 328 and 332, and the second ends at the request
    // size of 336.
    request.writer().U32(kIdAt + 4, static_cast<uint32_t>(value1));
    request.writer().U32(kIdAt + 8, static_cast<uint32_t>(value2));
    Send(call, std::move(request));
}

extern "C" void DICAPSetSubTotalInfo(PUMCVT* cv, int32_t* rcode, int32_t aggId, int32_t value, const char* text,
                                     int32_t kind, char* MsgID, char* MsgText) {
    AnaCall call(cv, kSetSubTotalInfoRow, rcode, MsgID, MsgText);
    Request request = call.NewRequest(kSetSubTotalInfoSize);
    if (!request)
        return;
    request.writer().U32(kIdAt, static_cast<uint32_t>(aggId));
    request.writer().U32(kSubTotalValueAt, static_cast<uint32_t>(value));
    // The text has its own 80-byte field, so the kind stays at 412 however short the text is.
    request.writer().FixedText(kSubTotalTextAt, kSubTotalTextWidth, TextOf(text));
    request.writer().U32(kSubTotalKindAt, static_cast<uint32_t>(kind));
    Send(call, std::move(request));
}

// Records travel both ways: the caller's array is sent behind the pairs and, on success,
// overwritten in place from the answer. Each early return leaves the array as it was, so the
// records alone don't tell a caller whether the check ran.
extern "C" void DICAPEvalDateAgg(PUMCVT* cv, int32_t* rcode, const char* schemaName, const char* tableName,
                                 int32_t pairCount, const DICDateAggPair* pairs, int32_t recordCount,
                                 DICDateAggRecord* records, char* MsgID, char* MsgText) {
    AnaCall call(cv, kEvalDateAggRow, rcode, MsgID, MsgText);
    // A zero count may come with a null array; only a positive count needs one.
    if (pairCount < 0 || recordCount < 0 || (pairCount > 0 && pairs == nullptr) ||
        (recordCount > 0 && records == nullptr))
        return call.Fail("A pair or record count is negative or its array is missing.");
    // Widened before multiplying, since 2147483647 records of 88 bytes far exceed 32 bits. With 2
    // pairs and 3 records the size is 420 + 16 + 264 = 700.
    const uint64_t pairBytes = sizeof(DICDateAggPair) * static_cast<uint64_t>(pairCount);
    const uint64_t recordBytes = sizeof(DICDateAggRecord) * static_cast<uint64_t>(recordCount);
    const uint64_t size = kEvalFixedSize + pairBytes + recordBytes;
    // Must precede the cast below, which would otherwise cut an oversized length down to a small
    // block while the code after it still writes every pair and record.
    if (size > kLargestRequest)
        return call.Fail("The date-aggregation check holds more pairs and records than one request carries.");
    Request request = call.NewRequest(static_cast<uint32_t>(size));
    if (!request)
        return;
    BlockWriter& w = request.writer();
    w.FixedText(kEvalSchemaAt, kNameWidth, TextOf(schemaName));
    w.FixedText(kEvalTableAt, kNameWidth, TextOf(tableName));
    w.U32(kEvalPairCountAt, static_cast<uint32_t>(pairCount));
    w.U32(kEvalRecordCountAt, static_cast<uint32_t>(recordCount));
    // Pair i takes eight bytes from 412 on, the value first and the code four bytes later; pair 1
    // lies at 420 and 424.
    for (int32_t i = 0; i < pairCount; ++i) {
        w.U32(kEvalPairsAt + 8 * static_cast<size_t>(i), static_cast<uint32_t>(pairs[i].value));
        w.U32(kEvalPairsAt + 8 * static_cast<size_t>(i) + 4, static_cast<uint32_t>(pairs[i].code));
    }
    // Records start behind the last pair, with 2 pairs at 412 + 16 = 428. Three records then end
    // at 692, leaving eight zero bytes up to 700. The guard avoids handing memcpy a null pointer,
    // which isn't allowed even for zero bytes.
    if (recordBytes > 0)
        std::memcpy(w.bytes() + kEvalPairsAt + pairBytes, records, recordBytes);
    AnswerChain answer;
    if (!call.Exchange(std::move(request), &answer))
        return;
    // Every record must be in the answer before any is copied back.
    const BlockReader block(answer.first());
    // The bound comes from the caller's own record count, not from a number in the answer, so the
    // copy back writes exactly as many records as were sent.
    if (!block.Has(kEvalAnswerAt, recordBytes))
        return call.Malformed();
    if (recordBytes > 0)
        std::memcpy(records, block.bytes() + kEvalAnswerAt, recordBytes);
}

// The checks on length and text sit in TextRequest; only the row, with its request number and
// memory message, is chosen here.
extern "C" void DICAPMakeHint(PUMCVT* cv, int32_t* rcode, int32_t aggId, int32_t length, const char* text,
                              char* MsgID, char* MsgText) {
    TextRequest(cv, kMakeHintRow, rcode, aggId, length, text, MsgID, MsgText);
}

// Uses the same layout as the hint request, so a change to TextRequest reaches both.
extern "C" void DICAPMakeHavingCond(PUMCVT* cv, int32_t* rcode, int32_t aggId, int32_t length, const char* text,
                                    char* MsgID, char* MsgText) {
    TextRequest(cv, kMakeHavingCondRow, rcode, aggId, length, text, MsgID, MsgText);
}
