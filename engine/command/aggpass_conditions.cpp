// The WHERE information of one part: the condition control points no head took over, the layout's
// time spans, the data-item conditions with their expressions, the OR conditions and, when the
// conditions are not all AND, the AND/OR list.
//
// With all-AND conditions each condition point travels as one WHERE request; with AND and OR mixed,
// the points reach the server only through the AND/OR list, record dates included. A free-condition
// block that fails half-way is abandoned (EndFreeCond 1) before the block of the pass is ended; one
// that is complete ends normally (EndFreeCond 0), the OR block included, so its conditions apply.
#include <string>

#include "aggpass_internal.h"
#include "objects/datadetailobject.h"
#include "objects/displaycolumn.h"
#include "objects/docpage.h"
#include "objects/timepoint.h"
#include "session/exception.h"

namespace lumz {
namespace {

// The names of the free-condition block of a single time condition and of its item.
constexpr char kTimeBlock[] = "(???0)";
constexpr char kTimeItem[] = "???0";

} // namespace

// ---- Reading and sending the conditions of time points -------------------------------------------

bool AggPass::ReadConditionPeriod(CQDELAdminPointObjectNew* point, ConditionPeriod* period) {
    // A point of a time kind that is no time point has no period to give.
    auto* timePoint = dynamic_cast<CQDELTimePointObjectNew*>(point);
    if (timePoint == nullptr) {
        GiveReason();
        return false;
    }
    unsigned long v6 = 0, v7 = 0, v10 = 0;
    DICDateInfo d8{}, d11{};
    LUMCString t9, t12;
    if (layout->GetTimeInfoCond(status, timePoint, &period->kind, &period->from, &period->to, &v6, &v7, &d8, &t9, &v10,
                                &d11, &t12, &period->closeDate) == 0 ||
        *status != 1)
        return false;
    return true;
}

int AggPass::SendWhereTime(CQDELAdminPointObjectNew* point, uint32_t viewId, const LUMCString& route,
                           const ConditionPeriod& p) {
    const std::string text = route.bytes();
    const auto kind = static_cast<uint32_t>(p.kind);
    if (point->GetIsStartTimeSpecified() && Version() >= kVersionCloseTime)
        return Command().SetWhereCondTimeEX(Cv(), Messages(), viewId, text.c_str(), p.closeDate, kind, p.from, p.to,
                                            CloseTimeOf(point));
    return Command().ChangeWhereInfoTime(Cv(), Messages(), viewId, text.c_str(), p.closeDate, kind, p.from, p.to);
}

int AggPass::SendFreeTime(CQDELAdminPointObjectNew* point, uint32_t viewId, const LUMCString& condId,
                          const LUMCString& route, const ConditionPeriod& p) {
    const auto id = static_cast<int32_t>(viewId);
    const auto kind = static_cast<uint32_t>(p.kind);
    if (point->GetIsStartTimeSpecified() && Version() >= kVersionCloseTime)
        return Command().SetFreeCondTimeEX(Cv(), Messages(), id, condId, route, p.closeDate, kind, p.from, p.to,
                                           CloseTimeOf(point));
    return Command().SetFreeCondTime(Cv(), Messages(), id, condId, route, p.closeDate, kind, p.from, p.to);
}

// A layout whose condition area lacks the entry throws from the page; the command objects never
// throw, and a guessed flag would send the condition with the wrong match.
bool AggPass::ExactFlag(int position, int* exact) const {
    try {
        *exact = page->GetMasterKind(3, position) == 0 ? 1 : 0;
    } catch (const CZovEdizException&) {
        GiveReason();
        return false;
    }
    return true;
}

// ---- Phase 19: condition control points ------------------------------------------------------------

bool AggPass::SendConditionPoints() {
    const std::string table = partTable.bytes();
    for (size_t c = 0; c < conditionPoints.size(); ++c) {
        if (consumed[c])
            continue;
        CQDELAdminPointObjectNew* point = conditionPoints[c];
        const uint32_t viewId = point->GetViewPointId();
        const LUMCString& route = conditionRoutes.GetAt(static_cast<int>(c));
        const std::string routeText = route.bytes();

        IdList allIds;
        PointerList allObjects;
        WordList selected;
        unsigned int kind = 0;
        if (layout->GetCondAggrInf(point, &allIds, &allObjects, &selected, &kind) == 0)
            return Fail();
        IdList ids;
        PointerList objects;
        NumberList kinds;
        SelectedCategories(allIds, allObjects, selected, &ids, &objects, &kinds);

        if (point->GetIsRecordDate() != 0 && allAnd != 0 &&
            Command().SetAggRecordDateInfo(Cv(), Messages(), table.c_str(), routeText.c_str(), viewId,
                                           RecordDateOf(point)) == 0)
            return Fail();
        if (!AttentionClear())
            return false;
        // With AND and OR mixed the point reaches the server through the AND/OR list.
        if (allAnd == 0)
            continue;

        const int trueFalse = point->GetCondTrueFalse();
        if (trueFalse != 0) {
            LUMCString route1, route2, route3;
            point->GetRoute(partTable, &route1, &route2, &route3);
            if (Command().SetWhereCondTrueFalse(Cv(), Messages(), static_cast<int32_t>(viewId), route1, trueFalse) ==
                0) {
                TraceError("ERROR at SetWhereCondTrueFalse()");
                return Fail();
            }
            continue;
        }

        TextList free;
        point->GetFreeCond(&free);
        const bool usable = FreeConditionsUsable(free);
        if (IsTimeKind(kind)) {
            ConditionPeriod period;
            if (!ReadConditionPeriod(point, &period))
                return Fail();
            const bool timeFree = kind == kKindTimeTemplate && usable;
            if (kind == kKindTimeTemplate && !timeFree)
                period.from = period.to = DICDateInfo{};
            if (timeFree) {
                Trace("BeginFreeCond()");
                if (Command().BeginFreeCond(Cv(), Messages(), LUMCString(kTimeBlock)) == 0) {
                    EndAggInfoOnce();
                    TraceError("ERROR at BeginFreeCond()");
                    return false;
                }
                LUMCString route1, route2, route3;
                point->GetRoute(partTable, &route1, &route2, &route3);
                Trace("SetFreeCondTime()");
                // Without its period the condition would let rows of every period through.
                if (SendFreeTime(point, viewId, LUMCString(kTimeItem), route1, period) == 0) {
                    EndAggInfoOnce();
                    TraceError("ERROR at SetFreeCondTime()");
                    return false;
                }
                Trace("EndFreeCond()");
                if (Command().EndFreeCond(Cv(), Messages(), 0) == 0) {
                    EndAggInfoOnce();
                    TraceError("ERROR at EndFreeCond()");
                    return false;
                }
            } else {
                Trace("ChangeWhereInfoTime()");
                if (SendWhereTime(point, viewId, route, period) == 0) {
                    TraceError("ERROR at ChangeWhereInfoTime()");
                    return Fail();
                }
            }
        } else if (!conditions::SendCategoryPoint(*this, static_cast<int>(c), viewId, routeText.c_str(), kind, free,
                                                  ids, kinds, objects, kinds)) {
            return Fail();
        }
        if (!AttentionClear())
            return false;
    }
    return true;
}

// ---- Phase 20: time spans ------------------------------------------------------------------------

bool AggPass::SendTimeSpans() {
    CQDEPTimeSpanListNew* spans = layout->GetTimeSpanList();
    if (spans->GetCount() == 0 || spans->GetTimeSpanKind() == 0)
        return true;
    PointerList spanPoints;
    spans->GetViewPoint(&spanPoints);
    for (void* p : spanPoints) {
        auto* point = static_cast<CQDELAdminPointObjectNew*>(p);
        if (point == nullptr || point->GetType() != kKindTime)
            continue;
        ConditionPeriod period;
        if (!ReadConditionPeriod(point, &period))
            return Fail();
        LUMCString route, heading, comment;
        point->GetRoute(partTable, &route, &heading, &comment);
        if (SendWhereTime(point, point->GetViewPointId(), route, period) == 0)
            return Fail();
    }
    return true;
}

// ---- Phase 21: data-item conditions, OR conditions and the AND/OR list -------------------------------

bool AggPass::SendDataConditions() {
    if (!layout->SetConditonAtExecutionTime(Messages()))
        return Fail();
    conditions::ItemConditions read;
    if (conditions::ReadItemConditions(*this, &read) == 0)
        return Fail();
    conditions = std::move(read.list);
    conditionTrueFalse = read.trueFalse;
    conditionInTable = read.include;
    conditionExpressions = read.expressions;
    return true;
}

bool AggPass::Abandon() {
    Command().EndFreeCond(Cv(), Messages(), 1);
    return Fail();
}

bool AggPass::SendOrConditions() {
    return conditions::Blocks<AggPass>(*this).OrList();
}

bool AggPass::SendAndOrList() {
    return conditions::Blocks<AggPass>(*this).AndOrList();
}

} // namespace lumz
