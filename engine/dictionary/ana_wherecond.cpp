// Where conditions and column options of a running analysis: each call adds one condition on one
// control point or column to the aggregation-information set (its id at 324); 1412 lets the server
// build the WHERE condition from them. No answer field is read.
//
//   1410 DICAPSetWhereCond      600 + 8n  328 segcol_id, 332 relative_name (84), 416 option,
//                                         420 label (84), 504 un_cate_opt, 508 label (84), 592 n,
//                                         596 pairs (4 zero bytes behind)                    error-16
//   1411 DICAPSetWhereCondMas   a chain of blocks of 600 + 88k (k <= 365): the head of 1410 in
//                                         every block, n as u16 at 34, k as u16 at 312, 596 the k
//                                         master records (text 84, flag); later blocks op 915  error-16
//   1412 DICAPMakeWhereCond     328                                                           error-16
//   1415 DICAPSetWhereCondTime  476       328 segcol_id, 332 date_unit, 336 and 352 start and end
//                                         dates, 368 relative_name (84), 452 the closing date  error-16
//   3278 DICAPSetWhereCondTimeEX packet of 1 text and 36 longs (every 16-bit word sign-extended)
//   3284 DICAPSetWhereCondCol   452 + L   328 and 368 names (40), 408 u16 L, 410 text with its NUL
//                                         (41 zero bytes behind)             error-16, texts only when given
//   3271 / 3272 DICAPSetWhereCondAll / TrueFalse: the free forms with cond_id empty / one blank
//   3265 DICAPSetSegColCond, 3266 DICAPSetCaseOrBound  416  328 segcol_id, 332 relative_name (80),
//                                         412 option                                   pass-through
#include <cstring>
#include <string>

#include "ana_cond.h"
#include "ana_own_trace.h"
#include "lumvw.h"

namespace lumvw {
namespace {

constexpr int32_t kLevel = 9;
constexpr AnaRow kWhereRow{"VWSTWHCD", 1410,   AnaTransport::kSynchronous,      AnaRule::kError16,
                           kLevel,     AnaMemory::kOwnText, "Not enough memory. (VWSTWHCD)"};
constexpr AnaRow kWhereMasRow{"VWSTWHMS", 1411, AnaTransport::kSynchronous, AnaRule::kError16, kLevel};
constexpr AnaRow kMakeRow{"VWMKWHCD", 1412, AnaTransport::kSynchronous, AnaRule::kError16, kLevel};
constexpr AnaRow kTimeRow{"VWSTWHTM", 1415, AnaTransport::kSynchronous, AnaRule::kError16, kLevel};
constexpr AnaRow kColRow{"DICAPSetWhereCondCol", 3284, AnaTransport::kSynchronous, AnaRule::kError16};
constexpr AnaRow kSegColCondRow{"DICAPSetSegColCond", 3265, AnaTransport::kSynchronous, AnaRule::kPassThrough};
constexpr AnaRow kCaseOrBoundRow{"DICAPSetCaseOrBound", 3266, AnaTransport::kSynchronous, AnaRule::kPassThrough};

constexpr size_t kIdAt = 324;
constexpr size_t kRelativeWidth = 84;
constexpr size_t kLabelWidth = 84;
void ColumnOption(PUMCVT* cv, const AnaRow& row, int32_t* rcode, int32_t aggId, uint32_t segcolId,
                  const char* relativeName, uint32_t option, char* MsgID, char* MsgText) {
    AnaCall call(cv, row, rcode, MsgID, MsgText);
    Request request = call.NewRequest(416);
    if (!request)
        return;
    BlockWriter& w = request.writer();
    w.U32(kIdAt, static_cast<uint32_t>(aggId));
    w.U32(328, segcolId);
    w.FixedText(332, 80, TextOf(relativeName));
    w.U32(412, option);
    SendOnly(call, std::move(request));
}

} // namespace
} // namespace lumvw

using namespace lumvw;

extern "C" void DICAPSetWhereCond(PUMCVT* cv, int32_t* rcode, int32_t aggId, uint32_t segcolId,
                                  const char* relativeName, uint32_t option, const char* optionLabel,
                                  uint32_t unCateOpt, const char* unCateLabel, int32_t count,
                                  const DICCondCategory* categories, char* MsgID, char* MsgText) {
    AnaCall call(cv, kWhereRow, rcode, MsgID, MsgText);
    call.TraceStart();
    const CategoryHead head{aggId, segcolId, relativeName, option, optionLabel, unCateOpt, unCateLabel, 0};
    SendCategoryPairs(call, head, count, categories);
}

extern "C" void DICAPSetWhereCondMas(PUMCVT* cv, int32_t* rcode, int32_t aggId, uint32_t segcolId,
                                     const char* relativeName, uint32_t option, const char* optionLabel,
                                     uint32_t unCateOpt, const char* unCateLabel, int32_t count,
                                     const DICCondMaster* masters, char* MsgID, char* MsgText) {
    AnaCall call(cv, kWhereMasRow, rcode, MsgID, MsgText);
    call.TraceStart("..category_num=%ld\n", count);
    constexpr MasterChainForm kForm{915, "Not enough memory. (VWSTWHMS)", "Not enough memory. (VWUPBMS)", 600};
    const CategoryHead head{aggId, segcolId, relativeName, option, optionLabel, unCateOpt, unCateLabel, 0};
    SendMasterChain(call, kForm, head, count, masters);
}

extern "C" void DICAPMakeWhereCond(PUMCVT* cv, int32_t* rcode, int32_t aggId, char* MsgID, char* MsgText) {
    AnaCall call(cv, kMakeRow, rcode, MsgID, MsgText);
    call.TraceStart();
    Request request = call.NewRequest(328);
    if (!request)
        return;
    request.writer().U32(kIdAt, static_cast<uint32_t>(aggId));
    SendOnly(call, std::move(request));
}

extern "C" void DICAPSetWhereCondTime(PUMCVT* cv, int32_t* rcode, int32_t aggId, uint32_t segcolId,
                                      const char* relativeName, DICCloseDateInfo closeDate, uint32_t dateUnit,
                                      DICDateInfo start, DICDateInfo end, char* MsgID, char* MsgText) {
    AnaCall call(cv, kTimeRow, rcode, MsgID, MsgText);
    call.TraceStart();
    Request request = call.NewRequest(476);
    if (!request)
        return;
    BlockWriter& w = request.writer();
    w.U32(kIdAt, static_cast<uint32_t>(aggId));
    w.U32(328, segcolId);
    w.U32(332, dateUnit);
    WriteWords(w, 336, &start, 8);
    WriteWords(w, 352, &end, 8);
    w.FixedText(368, kRelativeWidth, TextOf(relativeName));
    WriteWords(w, 452, &closeDate, 12); // all twelve words, unlike the free form
    SendOnly(call, std::move(request));
}

extern "C" void DICAPSetWhereCondTimeEX(PUMCVT* cv, int32_t* rcode, int32_t aggId, uint32_t segcolId,
                                        const char* relativeName, DICCloseDateInfo closeDate, uint32_t dateUnit,
                                        DICDateInfo start, DICDateInfo end, DICCloseTimeInfo closeTime,
                                        char* MsgID, char* MsgText) {
    *rcode = kRcOk;
    CopyText(MsgID, kMsgIdSize, {});
    CopyText(MsgText, kMsgTextSize, {});
    uint32_t longs[kTimeLongs] = {};
    TimeLongs(aggId, static_cast<int32_t>(segcolId), closeDate, dateUnit, start, end, closeTime, longs);
    const std::string text(TextOf(relativeName)); // with its NUL
    SendOnePacket(cv, rcode, 1, kTimeLongs, text.c_str(), longs, 3278, nullptr, MsgID, MsgText);
}

extern "C" void DICAPSetWhereCondCol(PUMCVT* cv, int32_t* rcode, int32_t aggId, const char* firstName,
                                     const char* secondName, const char* condText, char* MsgID, char* MsgText) {
    const OwnTrace trace(kLevel, "DICAPSetWhereCondCol start.\n", "DICAPSetWhereCondCol end. rcode=%ld\n", rcode);
    AnaCall call(cv, kColRow, rcode, MsgID, MsgText);
    ColumnCondition(call, aggId, nullptr, firstName, secondName, condText);
}

extern "C" void DICAPSetWhereCondAll(PUMCVT* cv, int32_t* rcode, int32_t aggId, uint32_t segcolId,
                                     const char* relativeName, int32_t option, uint32_t option2, uint32_t listLength,
                                     const char* valueList, uint32_t reserved, char* MsgID, char* MsgText) {
    DICAPSetFreeCondAll(cv, rcode, aggId, segcolId, relativeName, "", option, option2, listLength, valueList,
                        reserved, MsgID, MsgText);
}

extern "C" void DICAPSetWhereCondTrueFalse(PUMCVT* cv, int32_t* rcode, int32_t aggId, int32_t segcolId,
                                           const char* relativeName, int32_t condKind, char* MsgID, char* MsgText) {
    // Its own start line; the free form clears rcode and the texts and writes its own two lines.
    PUMCJDBG(kLevel, "<<VWSTWHTF:DICAPSetWhereCondTrueFalse>> start. segcol_id=%d,relative_name=%s,cond_kind=%d\n",
             segcolId, TraceText(relativeName), condKind, 0, 0);
    DICAPSetFreeCondTrueFalse(cv, rcode, aggId, segcolId, relativeName, " ", condKind, MsgID, MsgText);
}

extern "C" void DICAPSetSegColCond(PUMCVT* cv, int32_t* rcode, int32_t aggId, uint32_t segcolId,
                                   const char* relativeName, uint32_t option, char* MsgID, char* MsgText) {
    ColumnOption(cv, kSegColCondRow, rcode, aggId, segcolId, relativeName, option, MsgID, MsgText);
}

extern "C" void DICAPSetCaseOrBound(PUMCVT* cv, int32_t* rcode, int32_t aggId, uint32_t segcolId,
                                    const char* relativeName, uint32_t option, char* MsgID, char* MsgText) {
    ColumnOption(cv, kCaseOrBoundRow, rcode, aggId, segcolId, relativeName, option, MsgID, MsgText);
}
