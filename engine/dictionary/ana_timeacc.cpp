// Time access, time key data and the time ids of documents of the older format.
//
//   1503 DICAPGetTimeAccInfo   328 (header only); answer 324 first value, 328 month, 332 day,
//                              336 hour, 340 minute                 polling, the caller's job/done words
//   1502 DICAPSetTimeAccInfo   344  324 0, 328 month, 332 day, 336 hour, 340 minute          the same
//   1501 DICAPGetTimeKeyData   444  324, 364, 404 the three names (40); answer 324 first text (260),
//                              584 second text      every transport failure 20, a server error 16
//   3204 DICAPGetRouteTimefromOld 408  324 schema (40), 364 table (40), 404 old segcol id; answer
//                              324 route flag, 328 route text                                 error-16
//   DICAPGetViewIDTimefromOld  local: old time codes 1, 2, 3, 4, 7 are the views 71, 72, 73, 74, 77.
// Answer texts without a width of their own end where the block or the caller's buffer ends.
#include <algorithm>
#include <string>

#include "ana_cond.h"
#include "lumvw.h"

namespace lumvw {
namespace {

constexpr int32_t kLevel = 3;
constexpr AnaRow kGetAccRow{"VWGTACIF", 1503, AnaTransport::kPolling, AnaRule::kPassThrough, 0, AnaMemory::kEngine};
constexpr AnaRow kSetAccRow{"VWSTACIF", 1502, AnaTransport::kPolling, AnaRule::kPassThrough, kLevel,
                            AnaMemory::kEngine};
// Under the error-16 half for the texts; the transport's code then becomes 20.
constexpr AnaRow kKeyDataRow{"VWGTTKDA", 1501, AnaTransport::kSynchronous, AnaRule::kError16, kLevel};
constexpr AnaRow kRouteRow{"VWGTRNTM", 3204, AnaTransport::kSynchronous, AnaRule::kError16, kLevel};

constexpr size_t kNameWidth = 40;
constexpr size_t kFirstKeyTextWidth = 260;
constexpr size_t kSecondKeyTextAt = 584;
constexpr size_t kSecondKeyTextSize = 256; // the library's default text buffer
constexpr size_t kRouteTextAt = 328;
constexpr size_t kRouteTextSize = 80; // the route field of the server access layer
constexpr char kMissingWords[] = "A job-id, done or output word of the call is missing.";

// The text at `at`, at most `width` bytes and never past the block; empty when the block ends first.
std::string BoundedText(const BlockReader& block, size_t at, size_t width) {
    std::string text;
    if (at >= block.length())
        return text;
    if (!block.Text(at, std::min<size_t>(width, block.length() - at), &text))
        text.clear();
    return text;
}

// The end line of DICAPGetTimeAccInfo: the rcode and the four outputs as they stand, no line feed.
class AccTrace {
public:
    AccTrace(const int32_t* rcode, uint32_t* const* outs) : rcode_(rcode), outs_(outs) {
        PUMCJDBG(kLevel, "<<VWGTACIF>> start.. \n", 0, 0, 0, 0, 0);
    }
    ~AccTrace() {
        PUMCJDBG(kLevel, "<<VWGTACIF>> end. rcode=%ld,month=%ld,day=%ld,hour=%ld,min=%ld", *rcode_, Value(1),
                 Value(2), Value(3), Value(4));
    }
    AccTrace(const AccTrace&) = delete;
    AccTrace& operator=(const AccTrace&) = delete;

private:
    intptr_t Value(size_t i) const { return outs_[i] != nullptr ? static_cast<intptr_t>(*outs_[i]) : 0; }
    const int32_t* rcode_;
    uint32_t* const* outs_;
};

} // namespace
} // namespace lumvw

using namespace lumvw;

extern "C" void DICAPGetTimeAccInfo(PUMCVT* cv, int32_t* rcode, uint32_t* jobId, uint32_t* done, uint32_t* first,
                                    uint32_t* month, uint32_t* day, uint32_t* hour, uint32_t* minute, char* MsgID,
                                    char* MsgText) {
    uint32_t* const outs[5] = {first, month, day, hour, minute};
    const AccTrace trace(rcode, outs);
    AnaCall call(cv, kGetAccRow, rcode, MsgID, MsgText);
    if (jobId == nullptr || done == nullptr || std::find(outs, outs + 5, nullptr) != outs + 5)
        return call.Fail(kMissingWords);
    AnswerChain answer;
    bool answered = false;
    if (!call.Polling(call.NewRequest(328), &answer, jobId, done, &answered)) {
        if (answered) // the server's code: the setting is unknown
            for (uint32_t* out : outs)
                *out = 0;
        return;
    }
    const BlockReader block(answer.first());
    if (!block.Has(324, 20))
        return call.Malformed();
    for (size_t i = 0; i < 5; ++i)
        block.U32(324 + 4 * i, outs[i]);
}

extern "C" void DICAPSetTimeAccInfo(PUMCVT* cv, int32_t* rcode, uint32_t* jobId, uint32_t* done, int32_t month,
                                    int32_t day, int32_t hour, int32_t minute, char* MsgID, char* MsgText) {
    AnaCall call(cv, kSetAccRow, rcode, MsgID, MsgText);
    call.TraceStart("month=%ld,day=%ld,hour=%ld,min=%ld\n", month, day, hour, minute);
    if (jobId == nullptr || done == nullptr)
        return call.Fail(kMissingWords);
    Request request = call.NewRequest(344);
    if (!request)
        return;
    BlockWriter& w = request.writer();
    w.U32(328, static_cast<uint32_t>(month)); // 0 at 324
    w.U32(332, static_cast<uint32_t>(day));
    w.U32(336, static_cast<uint32_t>(hour));
    w.U32(340, static_cast<uint32_t>(minute));
    AnswerChain answer;
    call.Polling(std::move(request), &answer, jobId, done);
}

extern "C" void DICAPGetTimeKeyData(PUMCVT* cv, int32_t* rcode, const char* name1, const char* name2,
                                    const char* name3, char* text1, char* text2, char* MsgID, char* MsgText) {
    AnaCall call(cv, kKeyDataRow, rcode, MsgID, MsgText);
    call.TraceStart();
    if (text1 == nullptr || text2 == nullptr)
        return call.Fail(kMissingWords);
    Request request = call.NewRequest(444);
    if (!request)
        return;
    request.writer().FixedText(324, kNameWidth, TextOf(name1));
    request.writer().FixedText(364, kNameWidth, TextOf(name2));
    request.writer().FixedText(404, kNameWidth, TextOf(name3));
    AnswerChain answer;
    if (!call.Transported(std::move(request), &answer))
        return call.SetRcode(kRcClosed); // whatever the transport reported
    if (answer.first() == nullptr)
        return call.Malformed();
    const BlockReader block(answer.first());
    if (!call.ServerResult(block))
        return;
    CopyText(text1, kFirstKeyTextWidth, BoundedText(block, 324, kFirstKeyTextWidth));
    CopyText(text2, kSecondKeyTextSize, BoundedText(block, kSecondKeyTextAt, kSecondKeyTextSize));
}

extern "C" void DICAPGetViewIDTimefromOld(PUMCVT* /*cv*/, int32_t* rcode, uint32_t /*oldViewId*/, uint32_t oldCode,
                                          uint32_t* viewId, uint32_t* second, char* MsgID, char* MsgText) {
    *rcode = kRcOk;
    CopyText(MsgID, kMsgIdSize, {});
    CopyText(MsgText, kMsgTextSize, {});
    if (viewId != nullptr)
        *viewId = 0;
    if (second != nullptr)
        *second = 0;
    switch (oldCode) {
    case 1:
    case 2:
    case 3:
    case 4:
    case 7:
        if (viewId != nullptr)
            *viewId = 70 + oldCode;
        return;
    default:
        *rcode = kRcError; // no time view of the newer format
    }
}

extern "C" void DICAPGetRouteTimefromOld(PUMCVT* cv, int32_t* rcode, const char* schemaName, const char* tableName,
                                         uint32_t oldSegcolId, uint32_t* routeFlag, char* routeText, char* MsgID,
                                         char* MsgText) {
    AnaCall call(cv, kRouteRow, rcode, MsgID, MsgText);
    call.TraceStart("old_segcol_id=%ld\n", static_cast<intptr_t>(oldSegcolId));
    if (routeFlag == nullptr || routeText == nullptr)
        return call.Fail(kMissingWords);
    Request request = call.NewRequest(408);
    if (!request)
        return;
    request.writer().FixedText(324, kNameWidth, TextOf(schemaName));
    request.writer().FixedText(364, kNameWidth, TextOf(tableName));
    request.writer().U32(404, oldSegcolId);
    AnswerChain answer;
    if (!call.Exchange(std::move(request), &answer))
        return;
    const BlockReader block(answer.first());
    uint32_t flag = 0;
    if (!block.U32(324, &flag))
        return call.Malformed();
    *routeFlag = flag;
    CopyText(routeText, kRouteTextSize, BoundedText(block, kRouteTextAt, kRouteTextSize));
}
