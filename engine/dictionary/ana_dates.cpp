// Dates of a running analysis: the temporary current date and month, the base dates of control
// points and summary objects, the closing-time setting (packets) for the aggregation-information
// set; and the dictionary reads of base dates, closing dates, available time and the server clock.
//
//   3246 DICAPSetCurrentDateTemp   340  324 set id, 328 year, 332 month, 336 day        error-16
//   3243 DICAPSetCurrentMonthTemp  336  324 set id, 328 year, 332 month                 error-16
//   3242 DICAPSetSegColBaseDate    508  328 schema (40), 368 table (40), 408 segcol_id,
//                                       412 relative_name (80), 492 base-date words 1..5  error-16
//   3240 DICAPSetSumObjBaseDate    504  328 schema, 368 table, 408 relative_name, 448 summary
//                                       object (40 each), 488 base-date words 1..5      error-16
//   3241 DICAPGetSegColBaseDate    328  324 segcol_id; answer 324 schema, 364 table, 404 relative
//                                       name (40 each), 444 base-date words 1..5        error-16
//   3239 DICAPGetSumObjBaseDate    444  324 schema, 364 table, 404 summary object; answer 324
//                                       base-date words 1..5                            error-16
//   3210 DICAPGetCloseDate         488  324 schema, 364 table, 404 segcol_id, 408 relative_name
//                                       (80); answer 420 the closing date               error-16
//   3211 DICAPGetAvailableTimeX    488  as 3210; answer dates at 324, 340, 372, 388, 420 closing date
//   1315 DICAPGetAvailableTime     328  324 segcol_id; answer dates at 324..404 (six), 420 closing date
//   3276 DICAPSetCloseTime         packet of 1 text and 7 longs (set id, segcol_id, the setting)
//   3275 DICAPGetCloseTime         packet of 0 texts and 1 long; answer one record of 5 longs
//   3247 DICAPGetSVTime            324; answer 324 u32 server time                  pass-through
// The base-date calls move words 1 to 5 of a DICDateInfo only; the other three are neither sent
// nor written.
#include <cstring>
#include <string>

#include "ana_cond.h"
#include "ana_own_trace.h"
#include "ana_packet.h"
#include "lumvw.h"

namespace lumvw {
namespace {

// Builds fixed-layout request blocks for date settings and date reads, sends them to the server
// and copies the answers into the caller's records. Most entry points make an AnaCall from a
// constant row, take a request, fill it at fixed offsets and then either send it without reading
// an answer or exchange it and read the first answer block. The closing-time pair instead goes
// through parameter packets and clears rcode and the message texts by itself. Missing records are
// refused before a request is made, and an answer's length is checked before its fields reach the
// caller.
constexpr int32_t kLevel = 9;
constexpr int32_t kEndLevel = 3; // the dictionary reads of closing dates and time end at 3

// This row gives no trace level, because its entry point writes its start and end lines to the
// dump log. The rows that end in kLevel belong to the calls that use TraceStart.
constexpr AnaRow kCurrentDateRow{"DICAPSetCurrentDateTemp", 3246, AnaTransport::kSynchronous, AnaRule::kError16};
constexpr AnaRow kCurrentMonthRow{"DICAPSetCurrentMonthTemp", 3243, AnaTransport::kSynchronous, AnaRule::kError16,
                                  kLevel};
constexpr AnaRow kSetSegColRow{"DICAPSetSegColBaseDate", 3242, AnaTransport::kSynchronous, AnaRule::kError16,
                               kLevel};
constexpr AnaRow kSetSumObjRow{"DICAPSetSumObjBaseDate", 3240, AnaTransport::kSynchronous, AnaRule::kError16,
                               kLevel};
constexpr AnaRow kGetSegColRow{"VWGTCBDT:DICAPGetSegColBaseDate", 3241, AnaTransport::kSynchronous,
                               AnaRule::kError16, kLevel};
constexpr AnaRow kGetSumObjRow{"VWGTOBDT:DICAPGetSumObjBaseDate", 3239, AnaTransport::kSynchronous,
                               AnaRule::kError16, kLevel};
// The three closing-date and available-time rows carry no level either. Their names feed
// ReadTrace, so changing a name here also changes the trace lines.
constexpr AnaRow kCloseDateRow{"GetCloseDate", 3210, AnaTransport::kSynchronous, AnaRule::kError16};
constexpr AnaRow kAvailableXRow{"GetAvailableTimeX", 3211, AnaTransport::kSynchronous, AnaRule::kError16};
constexpr AnaRow kAvailableRow{"VWGTAVTM", 1315, AnaTransport::kSynchronous, AnaRule::kError16};
constexpr AnaRow kSVTimeRow{"DICAPGetSVTime", 3247, AnaTransport::kSynchronous, AnaRule::kPassThrough};
// The packet calls have no AnaRow; SendOnePacket takes the bare operation number.
constexpr uint16_t kSetCloseTimeOp = 3276;
constexpr uint16_t kGetCloseTimeOp = 3275;

constexpr char kDumpSource[] = "vwstcdtp";
constexpr size_t kIdAt = 324;
constexpr size_t kNameWidth = 40;
constexpr size_t kRelativeWidth = 80;
// Five words are 10 bytes, so a base date read at 444 needs an answer of at least 454 bytes.
constexpr size_t kBaseWords = 5;
// Eight words are the whole 16-byte date record, which is also the distance between neighbouring
// dates in an available-time answer.
constexpr size_t kDateWords = 8;
constexpr size_t kCloseDateWords = 12;
// The closing date starts where the last of six dates ends (404 + 16 = 420) and runs for 24 bytes
// up to 444. ReadAvailable relies on this order for its single length check.
constexpr size_t kCloseDateAt = 420;
constexpr char kMissingOutput[] = "An output record of the call is missing.";

// "<<NAME>> start.\n" at 9 now, "<<NAME>> end. rcode=%ld\n" at 3 when it goes.
class ReadTrace {
public:
    // The name is joined into the format string itself, so it must not contain a percent sign.
    // Only the address of rcode is kept here.
    ReadTrace(const char* name, const int32_t* rcode) : name_(name), rcode_(rcode) {
        PUMCJDBG(kLevel, ("<<" + name_ + ">> start.\n").c_str(), 0, 0, 0, 0, 0);
    }
    // Runs on every way out of the entry point, early returns included, so each start has its end
    // line. rcode must still be a valid pointer at that time.
    ~ReadTrace() {
        PUMCJDBG(kEndLevel, ("<<" + name_ + ">> end. rcode=%ld\n").c_str(), *rcode_, 0, 0, 0, 0);
    }
    // A copy would write a second end line for the same call.
    ReadTrace(const ReadTrace&) = delete;
    ReadTrace& operator=(const ReadTrace&) = delete;

private:
    std::string name_;
    // A pointer and not a value, because the code to report is only known when the call is over.
    const int32_t* rcode_;
};

// `words` 16-bit words of the answer at `at` into the caller's record, little-endian; false when
// the block does not hold them.
bool ReadWords(const BlockReader& answer, size_t at, void* record, size_t words) {
    // The whole range is tested before the first word is written, so a short answer leaves the
    // record untouched. Five words at 324 need 334 bytes: an answer of 334 passes, one of 333
    // gives false.
    if (!answer.Has(at, 2 * words))
        return false;
    auto* out = static_cast<uint8_t*>(record);
    for (size_t i = 0; i < words; ++i) {
        uint16_t word = 0;
        // The result can be ignored, since the range test above already covers this word.
        answer.U16(at + 2 * i, &word);
        // Copying bytes lets the record be any struct made of 16-bit words, without casting its
        // pointer to a word pointer.
        std::memcpy(out + 2 * i, &word, sizeof word);
    }
    return true;
}

// Table C of the closing-date and available-time reads.
Request TableRequest(AnaCall& call, const char* schema, const char* table, uint32_t segcolId, const char* relative) {
    // The fields fill the block to its end: 324 + 40 = 364, + 40 = 404, + 4 = 408, + 80 = 488. A
    // wider field would need a larger block and would move everything behind it.
    Request request = call.NewRequest(488);
    // An empty request goes back before its writer is touched; the callers pass the result
    // straight on to Exchange.
    if (!request)
        return request;
    BlockWriter& w = request.writer();
    w.FixedText(324, kNameWidth, TextOf(schema));
    w.FixedText(364, kNameWidth, TextOf(table));
    w.U32(404, segcolId);
    w.FixedText(408, kRelativeWidth, TextOf(relative));
    return request;
}

// The dates at `offsets` (16 bytes each) and the closing date at 420 of an available-time answer.
void ReadAvailable(AnaCall& call, Request request, const size_t* offsets, DICDateInfo* const* dates, size_t count,
                   DICCloseDateInfo* closeDate) {
    AnswerChain answer;
    // When the exchange fails, the dates and the closing date keep what the caller had in them.
    if (!call.Exchange(std::move(request), &answer))
        return;
    const BlockReader block(answer.first());
    // One test covers all the reads. The closing date ends at 444 and each date ends at or before
    // 420, so an answer that holds the former holds the latter. New offsets must stay at or below
    // 404 to keep this true.
    if (!block.Has(kCloseDateAt, 2 * kCloseDateWords))
        return call.Malformed();
    // Offsets and dates are paired by index, so both arrays must have at least `count` entries in
    // the same order.
    for (size_t i = 0; i < count; ++i)
        ReadWords(block, offsets[i], dates[i], kDateWords); // within the block: 324 .. 420
    ReadWords(block, kCloseDateAt, closeDate, kCloseDateWords);
}

} // namespace
} // namespace lumvw

using namespace lumvw;

extern "C" void DICAPSetCurrentDateTemp(PUMCVT* cv, int32_t* rcode, int32_t aggId, int32_t year, int32_t month,
                                        int32_t day, char* MsgID, char* MsgText) {
    // Written before the call object exists, so the start line appears even when no request can be
    // had.
    LumcErrorLog_Dump0(1, kDumpSource, 44, "(DICAPSetCurrentDateTemp) start. year=%ld,month=%ld,date=%ld\n", year,
                       month, day, 0, 0);
    {
        AnaCall call(cv, kCurrentDateRow, rcode, MsgID, MsgText);
        Request request = call.NewRequest(340);
        // There is no early return here, unlike in the sibling calls: a failed request must still
        // reach the end line below.
        if (request) {
            BlockWriter& w = request.writer();
            w.U32(kIdAt, static_cast<uint32_t>(aggId));
            // The cast keeps the bits, so a negative value travels in two's complement.
            w.U32(328, static_cast<uint32_t>(year));
            w.U32(332, static_cast<uint32_t>(month));
            w.U32(336, static_cast<uint32_t>(day));
            SendOnly(call, std::move(request));
        }
    }
    // Stands outside the inner block so that the call object is already gone and rcode has its
    // final value when it is logged.
    LumcErrorLog_Dump0(1, kDumpSource, 93, "(DICAPSetCurrentDateTemp) end. rcode=%ld,\n", *rcode, 0, 0, 0, 0);
}

extern "C" void DICAPSetCurrentMonthTemp(PUMCVT* cv, int32_t* rcode, int32_t aggId, int32_t year, int32_t month,
                                         char* MsgID, char* MsgText) {
    AnaCall call(cv, kCurrentMonthRow, rcode, MsgID, MsgText);
    call.TraceStart("year=%ld,month=%ld\n", year, month);
    Request request = call.NewRequest(336);
    if (!request)
        return;
    request.writer().U32(kIdAt, static_cast<uint32_t>(aggId));
    request.writer().U32(328, static_cast<uint32_t>(year));
    request.writer().U32(332, static_cast<uint32_t>(month));
    SendOnly(call, std::move(request));
}

extern "C" void DICAPSetSegColBaseDate(PUMCVT* cv, int32_t* rcode, int32_t aggId, const char* schemaName,
                                       const char* tableName, int32_t segcolId, const char* relativeName,
                                       const DICDateInfo* baseDate, char* MsgID, char* MsgText) {
    AnaCall call(cv, kSetSegColRow, rcode, MsgID, MsgText);
    call.TraceStart("schema_name=%s,table_name=%s,segcol_id=%ld,relative_name=%s\n", TraceText(schemaName),
                    TraceText(tableName), segcolId, TraceText(relativeName));
    // Checked before a request is taken, because WriteWords reads from this record.
    if (baseDate == nullptr)
        return call.Fail("The base date is missing.");
    Request request = call.NewRequest(508);
    if (!request)
        return;
    BlockWriter& w = request.writer();
    w.U32(kIdAt, static_cast<uint32_t>(aggId));
    w.FixedText(328, kNameWidth, TextOf(schemaName));
    w.FixedText(368, kNameWidth, TextOf(tableName));
    w.U32(408, static_cast<uint32_t>(segcolId));
    // The relative name is 80 bytes wide here, but only 40 in the summary-object request. The two
    // layouts are not interchangeable.
    w.FixedText(412, kRelativeWidth, TextOf(relativeName));
    // The five words take 492 to 501; the last six bytes of the 508-byte block get no value here.
    WriteWords(w, 492, baseDate, kBaseWords);
    SendOnly(call, std::move(request));
}

extern "C" void DICAPSetSumObjBaseDate(PUMCVT* cv, int32_t* rcode, int32_t aggId, const char* schemaName,
                                       const char* tableName, const char* relativeName, const char* sumobjName,
                                       const DICDateInfo* baseDate, char* MsgID, char* MsgText) {
    AnaCall call(cv, kSetSumObjRow, rcode, MsgID, MsgText);
    call.TraceStart("schema_name=%s,table_name=%s,relative_name=%s,sumobj_name=%s\n", TraceText(schemaName),
                    TraceText(tableName), TraceText(relativeName), TraceText(sumobjName));
    if (baseDate == nullptr)
        return call.Fail("The base date is missing.");
    Request request = call.NewRequest(504);
    if (!request)
        return;
    BlockWriter& w = request.writer();
    w.U32(kIdAt, static_cast<uint32_t>(aggId));
    w.FixedText(328, kNameWidth, TextOf(schemaName));
    w.FixedText(368, kNameWidth, TextOf(tableName));
    // Four names of 40 bytes follow each other from 328, which puts the base date at 488 (328 + 4
    // * 40).
    w.FixedText(408, kNameWidth, TextOf(relativeName));
    w.FixedText(448, kNameWidth, TextOf(sumobjName));
    WriteWords(w, 488, baseDate, kBaseWords);
    SendOnly(call, std::move(request));
}

extern "C" void DICAPGetSegColBaseDate(PUMCVT* cv, int32_t* rcode, uint32_t segcolId, char* schemaName,
                                       char* tableName, char* relativeName, DICDateInfo* baseDate, char* MsgID,
                                       char* MsgText) {
    AnaCall call(cv, kGetSegColRow, rcode, MsgID, MsgText);
    call.TraceStart();
    // All four outputs are required, so the copies at the end need no null checks of their own.
    if (schemaName == nullptr || tableName == nullptr || relativeName == nullptr || baseDate == nullptr)
        return call.Fail(kMissingOutput);
    Request request = call.NewRequest(328);
    if (!request)
        return;
    request.writer().U32(kIdAt, segcolId);
    AnswerChain answer;
    if (!call.Exchange(std::move(request), &answer))
        return;
    const BlockReader block(answer.first());
    // Checked whole before anything is written: a short answer leaves every output as it was.
    std::string schema, table, relative;
    // The names go into local strings first. An answer of 420 bytes holds schema and table but not
    // the relative name, which ends at 444, and with this order nothing of it reaches the caller.
    // The last test also guarantees that the ReadWords call below succeeds.
    if (!block.Text(324, kNameWidth, &schema) || !block.Text(364, kNameWidth, &table) ||
        !block.Text(404, kNameWidth, &relative) || !block.Has(444, 2 * kBaseWords))
        return call.Malformed();
    // Each of the three name buffers must have room for 40 bytes; the caller passes no sizes.
    CopyText(schemaName, kNameWidth, schema);
    CopyText(tableName, kNameWidth, table);
    CopyText(relativeName, kNameWidth, relative);
    ReadWords(block, 444, baseDate, kBaseWords);
}

extern "C" void DICAPGetSumObjBaseDate(PUMCVT* cv, int32_t* rcode, const char* schemaName, const char* tableName,
                                       const char* sumobjName, DICDateInfo* baseDate, char* MsgID, char* MsgText) {
    AnaCall call(cv, kGetSumObjRow, rcode, MsgID, MsgText);
    call.TraceStart();
    if (baseDate == nullptr)
        return call.Fail(kMissingOutput);
    Request request = call.NewRequest(444);
    if (!request)
        return;
    BlockWriter& w = request.writer();
    w.FixedText(324, kNameWidth, TextOf(schemaName));
    w.FixedText(364, kNameWidth, TextOf(tableName));
    w.FixedText(404, kNameWidth, TextOf(sumobjName));
    AnswerChain answer;
    if (!call.Exchange(std::move(request), &answer))
        return;
    // With a single field to read, the range test inside ReadWords is enough to keep the record
    // unchanged on a short answer.
    if (!ReadWords(BlockReader(answer.first()), 324, baseDate, kBaseWords))
        call.Malformed();
}

extern "C" void DICAPGetCloseDate(PUMCVT* cv, int32_t* rcode, const char* schemaName, const char* tableName,
                                  uint32_t segcolId, const char* relativeName, DICCloseDateInfo* closeDate,
                                  char* MsgID, char* MsgText) {
    // Declared before the call object and therefore destroyed after it, so the end line shows the
    // code the call finally leaves. Swapping the two declarations would lose that.
    const ReadTrace trace(kCloseDateRow.name, rcode);
    AnaCall call(cv, kCloseDateRow, rcode, MsgID, MsgText);
    if (closeDate == nullptr)
        return call.Fail(kMissingOutput);
    AnswerChain answer;
    // The request is built in the argument list, after the output check, so a missing record costs
    // no block.
    if (!call.Exchange(TableRequest(call, schemaName, tableName, segcolId, relativeName), &answer))
        return;
    if (!ReadWords(BlockReader(answer.first()), kCloseDateAt, closeDate, kCloseDateWords))
        call.Malformed();
}

extern "C" void DICAPGetAvailableTimeX(PUMCVT* cv, int32_t* rcode, const char* schemaName, const char* tableName,
                                       uint32_t segcolId, const char* relativeName, DICDateInfo* date1,
                                       DICDateInfo* date2, DICDateInfo* date3, DICDateInfo* date4,
                                       DICCloseDateInfo* closeDate, char* MsgID, char* MsgText) {
    const ReadTrace trace(kAvailableXRow.name, rcode);
    AnaCall call(cv, kAvailableXRow, rcode, MsgID, MsgText);
    DICDateInfo* const dates[] = {date1, date2, date3, date4};
    // Every date pointer is tested before anything is sent, since ReadAvailable writes through
    // them without a test.
    for (DICDateInfo* d : dates)
        if (d == nullptr)
            return call.Fail(kMissingOutput);
    if (closeDate == nullptr)
        return call.Fail(kMissingOutput);
    // 356 and 404 are not read.
    constexpr size_t kOffsets[] = {324, 340, 372, 388};
    // The third and sixth dates of the answer are skipped, so date3 comes from 372 and date4 from
    // 388. In DICAPGetAvailableTime the same two offsets fill date4 and date5.
    ReadAvailable(call, TableRequest(call, schemaName, tableName, segcolId, relativeName), kOffsets, dates, 4,
                  closeDate);
}

extern "C" void DICAPGetAvailableTime(PUMCVT* cv, int32_t* rcode, uint32_t segcolId, DICDateInfo* date1,
                                      DICDateInfo* date2, DICDateInfo* date3, DICDateInfo* date4, DICDateInfo* date5,
                                      DICDateInfo* date6, DICCloseDateInfo* closeDate, char* MsgID, char* MsgText) {
    const ReadTrace trace(kAvailableRow.name, rcode);
    AnaCall call(cv, kAvailableRow, rcode, MsgID, MsgText);
    DICDateInfo* const dates[] = {date1, date2, date3, date4, date5, date6};
    for (DICDateInfo* d : dates)
        if (d == nullptr)
            return call.Fail(kMissingOutput);
    if (closeDate == nullptr)
        return call.Fail(kMissingOutput);
    Request request = call.NewRequest(328);
    if (!request)
        return;
    request.writer().U32(kIdAt, segcolId);
    // Six dates in steps of 16 bytes, 324 + 5 * 16 = 404, leave no gap before the closing date at
    // 420.
    constexpr size_t kOffsets[] = {324, 340, 356, 372, 388, 404};
    ReadAvailable(call, std::move(request), kOffsets, dates, 6, closeDate);
}

extern "C" void DICAPSetCloseTime(PUMCVT* cv, int32_t* rcode, int32_t aggId, int32_t segcolId,
                                  const char* relativeName, DICCloseTimeInfo closeTime, char* MsgID, char* MsgText) {
    *rcode = kRcOk;
    // No AnaCall does this here, so old texts are cleared by hand before the packet steps can set
    // new ones.
    CopyText(MsgID, kMsgIdSize, {});
    CopyText(MsgText, kMsgTextSize, {});
    // The two ids come first and the five setting values follow at index 2 to 6, which makes the
    // seven longs announced to SendOnePacket.
    uint32_t longs[7] = {static_cast<uint32_t>(aggId), static_cast<uint32_t>(segcolId)};
    for (size_t i = 0; i < 5; ++i)
        longs[2 + i] = static_cast<uint32_t>(closeTime.values[i]);
    // A local string gives SendOnePacket a terminated text that lives until the call returns.
    const std::string text(TextOf(relativeName));
    // The null answer pointer says that no reply is wanted, so the packet is freed inside
    // SendOnePacket and nothing is left to release here.
    SendOnePacket(cv, rcode, 1, 7, text.c_str(), longs, kSetCloseTimeOp, nullptr, MsgID, MsgText);
}

extern "C" void DICAPGetCloseTime(PUMCVT* cv, int32_t* rcode, int32_t segcolId, DICCloseTimeInfo* closeTime,
                                  char* MsgID, char* MsgText) {
    *rcode = kRcOk;
    CopyText(MsgID, kMsgIdSize, {});
    CopyText(MsgText, kMsgTextSize, {});
    // This test must come before the preset below, which already writes through the pointer.
    if (closeTime == nullptr) {
        *rcode = kRcError;
        CopyText(MsgText, kMsgTextSize, kMissingOutput);
        return;
    }
    *closeTime = DICCloseTimeInfo{{12, 0, 0, 0, 0}};
    const uint32_t longs[1] = {static_cast<uint32_t>(segcolId)};
    DICParamPacket* packet = nullptr;
    SendOnePacket(cv, rcode, 0, 1, "", longs, kGetCloseTimeOp, &packet, MsgID, MsgText);
    // No packet means that a step failed. Its rcode and texts are already in place, the caller
    // keeps the preset 12, 0, 0, 0, 0, and there is nothing to free.
    if (packet == nullptr)
        return;
    // Read into a local record, so a failed read cannot disturb the preset.
    uint32_t record[5] = {};
    // The packet has no texts, but PacketRead still takes a text buffer; one byte with size 0
    // serves for that.
    char noTexts[1] = {};
    PacketRead(cv, rcode, packet, noTexts, 0, record, 5, MsgID, MsgText);
    if (*rcode == kRcOk) {
        for (size_t i = 0; i < 5; ++i)
            closeTime->values[i] = static_cast<int32_t>(record[i]);
        // After a good read the free reports into the caller's rcode and texts, so a failure here
        // is seen even though the values are already filled.
        DICAPPacketFree(cv, rcode, &packet, MsgID, MsgText);
        return;
    }
    // After a failed read the free gets throwaway outputs. Otherwise its own result would replace
    // the read's code and texts, for example a 10 for a packet without a record.
    int32_t freeRc = 0;
    char freeId[kMsgIdSize] = {};
    char freeText[kMsgTextSize] = {};
    DICAPPacketFree(cv, &freeRc, &packet, freeId, freeText);
}

extern "C" void DICAPGetSVTime(PUMCVT* cv, int32_t* rcode, uint32_t* serverTime, char* MsgID, char* MsgText) {
    AnaCall call(cv, kSVTimeRow, rcode, MsgID, MsgText);
    if (serverTime == nullptr)
        return call.Fail(kMissingOutput);
    *serverTime = 0;
    AnswerChain answer;
    // The request ends at 324, where the other requests begin their own fields, so it carries no
    // arguments.
    if (!call.Exchange(call.NewRequest(324), &answer))
        return;
    // The answer goes through a local value, so a short answer leaves the 0 that was set before
    // the exchange.
    uint32_t value = 0;
    if (!BlockReader(answer.first()).U32(kIdAt, &value))
        return call.Malformed();
    *serverTime = value;
}
