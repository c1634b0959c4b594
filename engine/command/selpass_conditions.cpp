// The conditions of a detail-list page in the SELECT generation (phases 9 to 13, and the data-item
// predicates of phase 14): the condition area's control points, the layout's time span, the
// data-item conditions, the OR-condition list and, when the conditions are not all AND, the AND/OR
// tree.
//
// With all-AND conditions each condition point is one WHERE request and the data-item conditions
// of the part table are predicates of the SELECT's own WHERE clause; with AND and OR mixed the
// points and the items reach the server only through the AND/OR list. A free-condition block that
// fails half-way is abandoned (EndFreeCond 1) before the block of the pass is ended: sent as
// complete, it would let through the rows of the condition it lacks.
#include <algorithm>
#include <string>

#include "document/document.h"
#include "document/lists.h"
#include "document/orcondlist.h"
#include "objects/adminpoint.h"
#include "objects/datadetailobject.h"
#include "objects/displaycolumn.h"
#include "objects/timepoint.h"
#include "selpass.h"
#include "session/apitrace.h"
#include "session/exception.h"
#include "session/session.h"

namespace lumz {
namespace {

using namespace selpass;
using conditions::Selected;

// Free conditions go to the server only from this client kind and server version on.
constexpr int kFreeConditionClient = 5;
constexpr int32_t kFreeConditionVersion = 60160000;
// The free-condition block of a single time condition and its item.
constexpr char kSingleTimeBlock[] = "(???0)";
constexpr char kSingleTimeItem[] = "???0";
// The end of the period a time-span kind keeps, and the period kind it sends; kind 2 and the others
// keep the whole period.
struct SpanEnd {
    int kind;
    bool first;
    unsigned long period;
};
constexpr SpanEnd kSpanEnds[] = {{1, true, 0x66}, {3, false, 0x67}, {4, true, 0x65}, {5, false, 0x68}};

const SpanEnd* SpanEndOf(int kind) {
    for (const SpanEnd& end : kSpanEnds)
        if (end.kind == kind)
            return &end;
    return nullptr;
}
// Data items of this database kind live in a text database, which wants "NOT LIKE ... AND".
constexpr unsigned short kTextDatabase = 8;

} // namespace

// ---- Shared pieces ---------------------------------------------------------------------------------

void SelectPass::Trace(const char* text) {
    KestApiTrace(session, &owner, KEST_TRACE_TRACE, 0, "", "%s", text);
}

void SelectPass::TraceError(const char* text) {
    KestApiTrace(session, &owner, KEST_TRACE_ERROR, 0, "", "%s", text);
}

bool SelectPass::Refused(const char* request) {
    const std::string text = std::string("ERROR at ") + request + "()";
    TraceError(text.c_str());
    return Fail();
}

// EndAggInfo first, then the error record: the order of the time requests.
bool SelectPass::RefusedAfterEnd(const char* request) {
    Fail();
    const std::string text = std::string("ERROR at ") + request + "()";
    TraceError(text.c_str());
    return false;
}

bool SelectPass::Abandon() {
    owner.m_command.EndFreeCond(cv, messages, 1);
    return Fail();
}

bool SelectPass::FreeConditionsUsable(const TextList& free) const {
    return free.GetSize() > 0 && session->GetKestKind() == kFreeConditionClient && version >= kFreeConditionVersion;
}

bool SelectPass::ReadPeriod(CQDELAdminPointObjectNew* point, bool aggregation, Period* p) {
    auto* timePoint = dynamic_cast<CQDELTimePointObjectNew*>(point);
    if (timePoint == nullptr)
        return false;
    unsigned long value6 = 0, value7 = 0, value10 = 0;
    DICDateInfo date8{}, date11{};
    LUMCString text9, text12;
    // A query that fails may leave the status word of an earlier one: the dates would be unset.
    const int read = aggregation
                         ? layout->GetTimeInfoAgg(status, timePoint, &p->kind, &p->from, &p->to, &value6, &value7,
                                                  &date8, &text9, &value10, &date11, &text12, &p->closeDate)
                         : layout->GetTimeInfoCond(status, timePoint, &p->kind, &p->from, &p->to, &value6, &value7,
                                                   &date8, &text9, &value10, &date11, &text12, &p->closeDate);
    if (read == 0 || *status != 1)
        return false;
    p->startTime = point->GetIsStartTimeSpecified();
    if (p->startTime)
        point->GetCloseTime(&p->closeTime);
    else
        point->GetDefaultCloseTime(&p->closeTime);
    return true;
}

int SelectPass::SendPeriod(uint32_t id, const LUMCString& route, const Period& p) {
    const auto kind = static_cast<uint32_t>(p.kind);
    return p.startTime && version >= kCloseTimeVersion
               ? owner.m_command.SetWhereCondTimeEX(cv, messages, id, route, p.closeDate, kind, p.from, p.to,
                                                    p.closeTime)
               : owner.m_command.ChangeWhereInfoTime(cv, messages, id, route, p.closeDate, kind, p.from, p.to);
}

int SelectPass::SendFreePeriod(uint32_t id, const LUMCString& condId, const LUMCString& route, const Period& p) {
    const auto viewId = static_cast<int32_t>(id);
    const auto kind = static_cast<uint32_t>(p.kind);
    return p.startTime && version >= kCloseTimeVersion
               ? owner.m_command.SetFreeCondTimeEX(cv, messages, viewId, condId, route, p.closeDate, kind, p.from, p.to,
                                                   p.closeTime)
               : owner.m_command.SetFreeCondTime(cv, messages, viewId, condId, route, p.closeDate, kind, p.from, p.to);
}

int SelectPass::ConditionPosition(CQDELAdminPointObjectNew* point) const {
    for (int k = 0; k < conditionPoints.GetSize(); ++k)
        if (PointAt(conditionPoints, k) == point)
            return k;
    return 0;
}

// No active page or no entry at the position: the condition would go out with a guessed match.
bool SelectPass::ExactFlag(int position, int* exact) {
    CZovEdizDoc* document = layout->GetDocument();
    if (document == nullptr)
        return false;
    try {
        *exact = document->GetMasterKind(3, position) == 0 ? 1 : 0;
    } catch (const CZovEdizException&) {
        return false;
    }
    return true;
}

// ---- Phases 9 to 13 --------------------------------------------------------------------------------

bool SelectPass::Conditions() {
    allAnd = layout->GetCondList()->IsAllAnd();
    return ConditionPoints() && TimeSpans() && ItemConditions() && OrConditions() && AndOrList();
}

// ---- Phase 9 ---------------------------------------------------------------------------------------

bool SelectPass::ConditionPoints() {
    for (int k = 0; k < conditionPoints.GetSize(); ++k) {
        CQDELAdminPointObjectNew* point = PointAt(conditionPoints, k);
        const uint32_t id = static_cast<uint32_t>(conditionIds.GetAt(k));
        const LUMCString& route = conditionRoutes.GetAt(k);
        IdList ids;
        PointerList objects;
        CQDEPLayoutNew::UShortArray flags;
        unsigned int type = 0;
        if (layout->GetCondAggrInf(point, &ids, &objects, &flags, &type) == 0)
            return Fail();
        IdList selectedIds;
        PointerList selectedObjects;
        NumberList idKinds, kinds;
        Selected(ids, objects, flags, &selectedIds, &idKinds, &selectedObjects, &kinds);
        unsigned int recordFlag = 0;
        DICDateInfo recordDate{};
        RecordDateOf(point, &recordFlag, &recordDate);
        if (recordFlag != 0 && allAnd != 0 &&
            owner.m_command.SetAggRecordDateInfo(cv, messages, partTable, route, id, recordDate) == 0)
            return Fail();
        if (!GoOn())
            return false;
        const int trueFalse = point->GetCondTrueFalse();
        if (allAnd != 0 && trueFalse != 0) {
            LUMCString route1, second, third;
            point->GetRoute(partTable, &route1, &second, &third);
            if (owner.m_command.SetWhereCondTrueFalse(cv, messages, static_cast<int32_t>(id), route1, trueFalse) == 0)
                return Refused("SetWhereCondTrueFalse");
            if (!GoOn())
                return false;
            continue;
        }
        TextList free;
        point->GetFreeCond(&free);
        const bool freeUsable = FreeConditionsUsable(free);
        if (IsTime(type)) {
            Period period;
            if (!ReadPeriod(point, false, &period))
                return Fail();
            if (type == kTimeTemplateType && !freeUsable)
                period.from = period.to = DICDateInfo{};
            if (allAnd == 0) {
                // sent with the AND/OR list
            } else if (type == kTimeTemplateType && freeUsable) {
                Trace("BeginFreeCond()");
                if (owner.m_command.BeginFreeCond(cv, messages, LUMCString(kSingleTimeBlock)) == 0)
                    return RefusedAfterEnd("BeginFreeCond");
                LUMCString route1, second, third;
                point->GetRoute(partTable, &route1, &second, &third);
                Trace("SetFreeCondTime()");
                if (SendFreePeriod(id, LUMCString(kSingleTimeItem), route1, period) == 0)
                    return RefusedAfterEnd("SetFreeCondTime");
                Trace("EndFreeCond()");
                if (owner.m_command.EndFreeCond(cv, messages, 0) == 0)
                    return RefusedAfterEnd("EndFreeCond");
            } else {
                Trace("ChangeWhereInfoTime()");
                if (SendPeriod(id, route, period) == 0)
                    return RefusedAfterEnd("ChangeWhereInfoTime");
            }
        } else if (allAnd == 0) {
            // sent with the AND/OR list
        } else if (!conditions::SendCategoryPoint(*this, k, id, route, type, free, selectedIds, idKinds,
                                                  selectedObjects, kinds)) {
            return Fail();
        }
        if (!GoOn())
            return false;
    }
    return true;
}

// ---- Phase 10 --------------------------------------------------------------------------------------

// The time span narrows the period of each time point of its list to one end of it.
bool SelectPass::TimeSpans() {
    CQDEPTimeSpanListNew* spans = layout->GetTimeSpanList();
    const int kind = spans->GetTimeSpanKind();
    if (spans->GetCount() == 0 || kind == 0)
        return GoOn();
    PointerList spanPoints;
    spans->GetViewPoint(&spanPoints);
    for (int k = 0; k < spanPoints.GetSize(); ++k) {
        CQDELAdminPointObjectNew* point = PointAt(spanPoints, k);
        if (point == nullptr || point->GetType() != kTimePointType)
            continue;
        Period period;
        if (!ReadPeriod(point, false, &period))
            return Fail();
        LUMCString route, second, third;
        point->GetRoute(partTable, &route, &second, &third);
        if (const SpanEnd* end = SpanEndOf(kind)) {
            if (end->first)
                period.to = period.from;
            else
                period.from = period.to;
            period.kind = end->period;
        }
        if (SendPeriod(point->GetViewPointId(), route, period) == 0)
            return Fail();
    }
    return GoOn();
}

// ---- Phase 11 --------------------------------------------------------------------------------------

bool SelectPass::ItemConditions() {
    // The conditions read from files are read again for this execution; a file that cannot be read
    // leaves its message, or the pass's when it has none (the block is left to the command object's
    // release).
    if (!layout->SetConditonAtExecutionTime(messages))
        return EndedWithReason();
    conditions::ItemConditions read;
    if (conditions::ReadItemConditions(*this, &read) == 0)
        return Fail();
    itemConditions = std::move(read.list);
    itemTrueFalse = read.trueFalse;
    includeFlags = read.include;
    conditionExpressions = read.expressions;
    return GoOn();
}

// A predicate the WHERE object refuses (a bare value that is no number, a pattern that is no single
// literal) fails the pass: left out, the list would show the rows its condition excludes.
bool SelectPass::ConditionPredicates() {
    if (allAnd == 0)
        return true;
    for (size_t k = 0; k < itemConditions.size(); ++k) {
        const int at = static_cast<int>(k);
        if (at >= includeFlags.GetSize() || includeFlags.GetAt(at) != 1 || at >= conditionExpressions.GetSize())
            continue;
        const ItemCondition& c = itemConditions[k];
        const std::string expression = conditionExpressions.GetAt(at).bytes();
        if (!conditions::MakePredicate(where, c, expression.c_str(), c.dbKind == kTextDatabase,
                                       conditions::OtherKinds::kAsText))
            return Refused("SetCommand");
    }
    return true;
}

// ---- Phases 12 and 13 ------------------------------------------------------------------------------

bool SelectPass::OrConditions() {
    return conditions::Blocks<SelectPass>(*this).OrList();
}

bool SelectPass::AndOrList() {
    return conditions::Blocks<SelectPass>(*this).AndOrList();
}

} // namespace lumz
