// Display-column lists of a segment column, one record per call on the segment-column list
// (ana_list.h; pass-through rule):
//   1301 DICAPGetSegColDetail      328  324 segcol id (synchronous)
//   1313 DICAPGetSegColDetailEx    328  324 view code (polling, with the caller's done word)
//   1314 DICAPGetSegColDetailTime  328  324 segcol id (synchronous)
// Records: 1301 and 1313 64 bytes (0 colkind, 4 coltype, 8 i16 heading length, 10 heading of at
// most 54 bytes without NUL); 1314 60 bytes (0 time kind, 4 heading (52) to its NUL, 56 second code
// word). In a 1313 answer the words at 56, 60 and 64 are the field numbers of records 0, 1 and 2.
//
// The period columns 71, 72, 73, 74 and 77 of a time axis have one time display column each, which
// DICAPGetSegColDetailTime answers without the server: the period's label as heading, time kind 0,
// the period's code (1, 2, 3, 4, 7) as second code word; `ca` holds the mark 1 until the second
// call ends the list. Server records of time kinds 1, 2, 3, 4 and 7 get the label of their period.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "ana_frame.h"
#include "ana_items.h"
#include "ana_list.h"
#include "ana_period_labels.h"
#include "lumvw.h"

namespace lumvw {
namespace {

constexpr size_t kRequestSize = 328;
constexpr size_t kKeyAt = 324;
constexpr uint32_t kDetailRecordSize = 64;
constexpr uint32_t kTimeRecordSize = 60;
constexpr size_t kHeadingLengthAt = 8;
constexpr size_t kDetailHeadingAt = 10;
constexpr size_t kDetailHeadingWidth = 54;
constexpr size_t kTimeHeadingWidth = 52;
// The field numbers of the first records of a 1313 answer.
constexpr size_t kFieldNumbersAt = 56;
constexpr uint32_t kFieldNumbers = 3;
constexpr int32_t kDetailExMemoryRc = 80;
constexpr int32_t kDetailExTraceLevel = 3;
// The period time base of the label table: period code k is segment column 70 + k.
constexpr uint32_t kTimeAxis = 70;
// `ca` between the two calls of a locally answered period list.
void* const kPeriodMark = reinterpret_cast<void*>(uintptr_t{1});

constexpr AnaRow Row(const char* name, uint16_t op, AnaTransport transport = AnaTransport::kSynchronous) {
    return AnaRow{name, op, transport, AnaRule::kPassThrough};
}
constexpr AnaRow kDetailRow = Row("DICAPGetSegColDetail", 1301);
constexpr AnaRow kDetailExRow = Row("DICAPGetSegColDetailEx", 1313, AnaTransport::kPolling);
constexpr AnaRow kDetailTimeRow = Row("DICAPGetSegColDetailTime", 1314);

// The list request with its key at 324.
AnaRequestBuilder KeyRequest(uint32_t key) {
    return [key](AnaCall& call) {
        Request request = call.NewRequest(kRequestSize);
        if (request)
            request.writer().U32(kKeyAt, key);
        return request;
    };
}

// A 64-byte record into the outputs; false (nothing written) when its heading length lies outside
// its field (the record itself is inside the block).
bool TakeDetail(const BlockReader& block, size_t at, int32_t* colkind, char* heading, int32_t* coltype) {
    int16_t length = 0;
    uint32_t kind = 0;
    uint32_t type = 0;
    if (!block.U32(at, &kind) || !block.U32(at + 4, &type) || !block.I16(at + kHeadingLengthAt, &length) ||
        length < 0 || static_cast<size_t>(length) > kDetailHeadingWidth)
        return false;
    PutLong(colkind, kind);
    PutLong(coltype, type);
    CopyText(heading, kDetailHeadingWidth + 1,
             std::string_view(reinterpret_cast<const char*>(block.bytes() + at + kDetailHeadingAt),
                              static_cast<size_t>(length)));
    return true;
}

// A period column of the time axis (the axis itself is listed by the server).
bool IsPeriodColumn(uint32_t segcolId) { return segcolId != kTimeAxis && FindPeriodLabel(segcolId) != nullptr; }

// The one time display column of a period column, without the server.
void PeriodColDetail(AnaCall& call, int32_t op, void** ca, uint32_t segcolId, int32_t* count, int32_t* timeKind,
                     char* heading, int32_t* code) {
    if (op == 2) {
        *ca = nullptr;
        return;
    }
    if (*ca != nullptr) {
        *ca = nullptr;
        return call.SetRcode(kRcNoData);
    }
    ApplyPeriodLabel(call.cv(), segcolId, heading, kTimeHeadingWidth);
    PutLong(timeKind, 0);
    PutLong(code, segcolId - kTimeAxis);
    PutLong(count, 1);
    *ca = kPeriodMark;
}

// The end line of DICAPGetSegColDetailEx on every return, with the outputs as they are then.
class DetailExTrace {
public:
    DetailExTrace(const int32_t* colkind, const char* heading, const int32_t* coltype, const int32_t* fldid)
        : colkind_(colkind), heading_(heading), coltype_(coltype), fldid_(fldid) {}
    ~DetailExTrace() {
        // The caller's heading may never have been written: read it within its size only.
        const std::string heading = heading_ != nullptr ? std::string(TextOf(heading_, kDetailHeadingWidth)) : "";
        PUMCJDBG(kDetailExTraceLevel, "<<VWGTSXDTF>> end..colkind=%d,coltype=%d,fldid=%ld,heading=%s \n",
                 Value(colkind_), Value(coltype_), Value(fldid_), reinterpret_cast<intptr_t>(heading.c_str()), 0);
    }
    DetailExTrace(const DetailExTrace&) = delete;
    DetailExTrace& operator=(const DetailExTrace&) = delete;

private:
    static intptr_t Value(const int32_t* p) { return p != nullptr ? *p : 0; }
    const int32_t* colkind_;
    const char* heading_;
    const int32_t* coltype_;
    const int32_t* fldid_;
};

} // namespace
} // namespace lumvw

using namespace lumvw;

extern "C" void DICAPGetSegColDetail(PUMCVT* cv, int32_t* rcode, int32_t op, void** ca, int32_t segcol_id,
                                     int32_t* colkind, char* heading, int32_t* coltype, char* MsgID, char* MsgText) {
    AnaCall call(cv, kDetailRow, rcode, MsgID, MsgText);
    SegColListLayout layout{kDetailRecordSize};
    layout.answerDump = "(DICAPGetSCD)answer block";
    layout.recordDump = "(DICAPGetSegColDetail)ans";
    SegColList(call, layout, op, ca, KeyRequest(static_cast<uint32_t>(segcol_id)),
               [&](const BlockReader& b, size_t at, size_t*) { return TakeDetail(b, at, colkind, heading, coltype); });
}

extern "C" void DICAPGetSegColDetailEx(PUMCVT* cv, int32_t* rcode, int32_t op, void** ca, uint32_t* done,
                                       int32_t viewcode, int32_t* colkind, char* heading, int32_t* coltype,
                                       int32_t* fldid, char* MsgID, char* MsgText) {
    PUMCJDBG(kDetailExTraceLevel, "<<VWGTSXDTF>> start..op=%d,ca=%d,viewcode=%ld \n", op,
             reinterpret_cast<intptr_t>(*ca), viewcode, 0, 0);
    const DetailExTrace trace(colkind, heading, coltype, fldid);
    AnaCall call(cv, kDetailExRow, rcode, MsgID, MsgText);
    SegColListLayout layout{kDetailRecordSize};
    layout.done = done;
    layout.pollName = "VWGTSXDT";
    const AnaRequestBuilder key = KeyRequest(static_cast<uint32_t>(viewcode));
    SegColList(
        call, layout, op, ca,
        [&](AnaCall& c) {
            Request request = key(c);
            if (!request)
                c.SetRcode(kDetailExMemoryRc); // the memory text stays
            return request;
        },
        [&](const BlockReader& b, size_t at, size_t*) {
            const size_t index = (at - kSegColListRecordsAt) / kDetailRecordSize;
            uint32_t field = 0;
            if (index < kFieldNumbers && !b.U32(kFieldNumbersAt + 4 * index, &field))
                return false;
            if (!TakeDetail(b, at, colkind, heading, coltype))
                return false;
            if (index < kFieldNumbers)
                PutLong(fldid, field);
            return true;
        });
}

extern "C" void DICAPGetSegColDetailTime(PUMCVT* cv, int32_t* rcode, int32_t op, void** ca, int32_t segcol_id,
                                         int32_t* count, int32_t* timeKind, char* heading, int32_t* code,
                                         char* MsgID, char* MsgText) {
    AnaCall call(cv, kDetailTimeRow, rcode, MsgID, MsgText);
    if (*ca == nullptr)
        PutLong(count, 0);
    PutLong(timeKind, 0);
    CopyText(heading, kTimeHeadingWidth, {});
    PutLong(code, 0);
    const auto segcolId = static_cast<uint32_t>(segcol_id);
    if (IsPeriodColumn(segcolId))
        return PeriodColDetail(call, op, ca, segcolId, count, timeKind, heading, code);
    SegColListLayout layout{kTimeRecordSize};
    layout.answerDump = "(DICAPGetSDTM)answer block";
    layout.recordDump = "(DICAPGetSegColDetailTime)ans";
    SegColList(call, layout, op, ca, KeyRequest(segcolId), [&](const BlockReader& b, size_t at, size_t*) {
        uint32_t kind = 0;
        uint32_t second = 0;
        uint32_t total = 0;
        std::string text;
        if (!b.U32(at, &kind) || !b.Text(at + 4, kTimeHeadingWidth, &text) || !b.U32(at + 56, &second) ||
            !b.U32(kSegColListCountAt, &total))
            return false;
        PutLong(count, total);
        PutLong(timeKind, kind);
        CopyText(heading, kTimeHeadingWidth, text);
        PutLong(code, second);
        if (kind == 1 || kind == 2 || kind == 3 || kind == 4 || kind == 7)
            ApplyPeriodLabel(cv, kTimeAxis + kind, heading, kTimeHeadingWidth);
        return true;
    });
}
