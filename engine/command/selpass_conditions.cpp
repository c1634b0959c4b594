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

// Free conditions go to the server only from this client kind and server version on.
constexpr int kFreeConditionClient = 5;
constexpr int32_t kFreeConditionVersion = 60160000;
// The free-condition block of a single time condition and its item.
constexpr char kSingleTimeBlock[] = "(???0)";
constexpr char kSingleTimeItem[] = "???0";
// Trace record type written before a condition request.
constexpr int kTraceRequest = 4;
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
// Entry kinds of the AND/OR list.
constexpr unsigned int kAndOrPoint = 0;
constexpr unsigned int kAndOrItem = 1;
// The view point a data item's true/false condition is sent with.
constexpr int32_t kItemTrueFalse = 30;
// Data items of this database kind live in a text database, which wants "NOT LIKE ... AND".
constexpr unsigned short kTextDatabase = 8;
// Outside the character types of the data types: quoted like characters, without a wildcard.
constexpr auto kOtherCharacters = static_cast<CHARTYPE>(3);

// The categories in the condition (flag 1), each of kind 1; an entry is taken only where its list has
// it.
void Selected(const SelectPass::IdList& ids, const SelectPass::PointerList& objects,
              const CQDEPLayoutNew::UShortArray& flags, SelectPass::IdList* selectedIds,
              SelectPass::NumberList* idKinds, SelectPass::PointerList* selectedObjects,
              SelectPass::NumberList* kinds) {
    for (int i = 0; i < flags.GetSize(); ++i) {
        if (flags.GetAt(i) != 1)
            continue;
        if (i < ids.GetSize()) {
            selectedIds->Add(ids.GetAt(i));
            idKinds->Add(1);
        }
        if (i < objects.GetSize()) {
            selectedObjects->Add(objects.GetAt(i));
            kinds->Add(1);
        }
    }
}

// The free-condition buffer: every text followed by one NUL; its length counts every NUL.
std::string Buffer(const SelectPass::TextList& texts) {
    std::string buffer;
    for (const LUMCString& text : texts) {
        buffer += text.bytes();
        buffer += '\0';
    }
    return buffer;
}

bool AnyComma(const SelectPass::TextList& texts) {
    return std::any_of(texts.begin(), texts.end(), [](const LUMCString& t) { return t.Find(',') >= 0; });
}

// Reads one data-item condition: by its position in the condition list, or the item itself.
template <class Which> int ReadCondition(CQDEPLayoutNew* layout, Which which, ItemCondition* c) {
    return layout->GetCondDataInf(which, &c->id, &c->dataType, &c->form, &c->lowKind, &c->low, &c->highKind, &c->high,
                                  &c->matchKind, &c->values, &c->tableId, &c->parentTableId, &c->path,
                                  &c->recordDateFlag, &c->recordDate, &c->dbKind);
}

} // namespace

// ---- Shared pieces ---------------------------------------------------------------------------------

void SelectPass::Trace(int type, const char* text) {
    KestApiTrace(session, &owner, type, 0, "", text);
}

bool SelectPass::Refused(const char* request) {
    const std::string text = std::string("ERROR at ") + request + "()";
    Trace(KEST_TRACE_ERROR, text.c_str());
    return Fail();
}

// EndAggInfo first, then the error record: the order of the time requests.
bool SelectPass::RefusedAfterEnd(const char* request) {
    Fail();
    const std::string text = std::string("ERROR at ") + request + "()";
    Trace(KEST_TRACE_ERROR, text.c_str());
    return false;
}

bool SelectPass::Abandon() {
    owner.m_command.EndFreeCond(cv, messages, 1);
    return Fail();
}

bool SelectPass::FreeUsable(const TextList& free) const {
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

// *exact: 1 when the document takes the master categories of condition point `position` exactly.
// False when the document cannot tell (no active page, no entry at the position): the condition
// would go out with a guessed match.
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
        const bool freeUsable = FreeUsable(free);
        const std::string buffer = Buffer(free);
        if (IsTime(type)) {
            Period period;
            if (!ReadPeriod(point, false, &period))
                return Fail();
            if (type == kTimeTemplateType && !freeUsable)
                period.from = period.to = DICDateInfo{};
            if (allAnd == 0) {
                // sent with the AND/OR list
            } else if (type == kTimeTemplateType && freeUsable) {
                Trace(kTraceRequest, "BeginFreeCond()");
                if (owner.m_command.BeginFreeCond(cv, messages, LUMCString(kSingleTimeBlock)) == 0)
                    return RefusedAfterEnd("BeginFreeCond");
                LUMCString route1, second, third;
                point->GetRoute(partTable, &route1, &second, &third);
                Trace(kTraceRequest, "SetFreeCondTime()");
                if (SendFreePeriod(id, LUMCString(kSingleTimeItem), route1, period) == 0)
                    return RefusedAfterEnd("SetFreeCondTime");
                Trace(kTraceRequest, "EndFreeCond()");
                if (owner.m_command.EndFreeCond(cv, messages, 0) == 0)
                    return RefusedAfterEnd("EndFreeCond");
            } else {
                Trace(kTraceRequest, "ChangeWhereInfoTime()");
                if (SendPeriod(id, route, period) == 0)
                    return RefusedAfterEnd("ChangeWhereInfoTime");
            }
        } else if (allAnd == 0) {
            // sent with the AND/OR list
        } else if (IsMaster(type)) {
            if (type == kMasterType3 && freeUsable) {
                int exact = 0;
                if (!ExactFlag(k, &exact))
                    return Fail();
                Trace(kTraceRequest, "CreateWhereInfoAll()");
                if (owner.m_command.CreateWhereInfoAll(cv, messages, id, route, exact, buffer.size(), buffer.data()) ==
                    0)
                    return Refused("CreateWhereInfoAll");
            } else {
                if (freeUsable && AnyComma(free)) {
                    selectedObjects.RemoveAll();
                    kinds.RemoveAll();
                    for (const LUMCString& text : free) {
                        selectedObjects.Add(const_cast<char*>(static_cast<const char*>(text)));
                        kinds.Add(1);
                    }
                }
                Trace(kTraceRequest, "CreateWhereInfoMas()");
                if (owner.m_command.CreateWhereInfoMas(cv, messages, id, route, codeStyle, selectedObjects, kinds) == 0)
                    return Refused("CreateWhereInfoMas");
            }
        } else if (type != kType12 && freeUsable) {
            Trace(kTraceRequest, "CreateWhereInfoAll()");
            if (owner.m_command.CreateWhereInfoAll(cv, messages, id, route, 1, buffer.size(), buffer.data()) == 0)
                return Refused("CreateWhereInfoAll");
        } else {
            Trace(kTraceRequest, "CreateWhereInfo()");
            if (owner.m_command.CreateWhereInfo(cv, messages, id, route, codeStyle, selectedIds, idKinds) == 0)
                return Refused("CreateWhereInfo");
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
    CQDEPCondListNew* list = layout->GetCondList();
    // The conditions read from files are read again for this execution; a file that cannot be read
    // leaves its message (the block is left to the command object's release).
    if (!layout->SetConditonAtExecutionTime(messages))
        return false;
    std::vector<DICDateInfo> recordDates;
    for (int position = 0;; ++position) {
        ItemCondition c;
        if (ReadCondition(layout, position, &c) == 0)
            break;
        recordDates.push_back(c.recordDate);
        itemConditions.push_back(std::move(c));
    }
    for (int i = 0; i < list->GetCount(); ++i) {
        CZovedizObject* entry = nullptr;
        int kind = 0;
        list->GetObjectA(i, &entry, &kind);
        if (entry != nullptr && entry->IsKindOf(LUMCString("CQDELDataDetailObjectNew")) != 0)
            itemTrueFalse.Add(
                static_cast<unsigned int>(static_cast<CQDELDataDetailObjectNew*>(entry)->GetCondTrueFalse()));
    }
    TextList ids, tables, paths;
    NumberList recordDateFlags;
    for (size_t k = 0; k < itemConditions.size(); ++k) {
        const ItemCondition& c = itemConditions[k];
        const int at = static_cast<int>(k);
        const unsigned int trueFalse = at < itemTrueFalse.GetSize() ? itemTrueFalse.GetAt(at) : 0;
        includeFlags.Add(c.parentTableId == partTable && (allAnd == 0 || trueFalse != 1) ? 1 : 0);
        ids.Add(c.id);
        tables.Add(c.tableId);
        paths.Add(c.path);
        recordDateFlags.Add(c.recordDateFlag);
    }
    if (!itemConditions.empty() &&
        owner.m_command.GetExpressionEx(cv, messages, partTable, ids, tables, paths, includeFlags, recordDateFlags,
                                        recordDates.data(), &conditionExpressions) == 0)
        return Fail();
    return GoOn();
}

bool SelectPass::Predicate(CQDEFWhere& where, const ItemCondition& c, const char* expression, bool notLikeAnd) {
    const unsigned short form = c.form;
    if ((form & 0x1) != 0)
        return where.SetCommand(expression, 0) != 0;
    if ((form & 0xE) == 0)
        return true;
    if ((form & 0x6) == 0) // or null alone
        return where.SetCommand(expression, 1) != 0;
    CHARTYPE type = kOtherCharacters;
    if (c.dataType >= 1 && c.dataType <= 5)
        type = CHARTYPE_NUMERIC;
    else if (c.dataType == 6 || c.dataType == 7)
        type = CHARTYPE_SINGLE;
    else if (c.dataType == 8 || c.dataType == 9)
        type = CHARTYPE_DOUBLE;
    // A match kind without a meaning is taken as plain values, never as a pattern.
    const LIKEKIND like = c.matchKind >= 1 && c.matchKind <= 10 ? static_cast<LIKEKIND>(c.matchKind - 1) : LIKEKIND_IN;
    const int orNull = (form & 0x8) != 0 ? 1 : 0;
    const std::string low = c.low.bytes();
    const std::string high = c.high.bytes();
    CQDEFWhere::TextList values = c.values;
    if ((form & 0x4) == 0)
        return where.SetCommand(expression, c.lowKind, low.c_str(), c.highKind, high.c_str(), type, orNull) != 0;
    if ((form & 0x2) == 0)
        return where.SetCommand(expression, &values, like, type, orNull, notLikeAnd) != 0;
    return where.SetCommand(expression, c.lowKind, low.c_str(), c.highKind, high.c_str(), &values, like, type, orNull,
                            notLikeAnd) != 0;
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
        if (!Predicate(where, c, expression.c_str(), c.dbKind == kTextDatabase))
            return Refused("SetCommand");
    }
    return true;
}

// ---- Phase 12 --------------------------------------------------------------------------------------

bool SelectPass::OpenEntry(CQDELDisprayColObjectNew* column, const char* dateError, ConditionEntry* e) {
    e->point = column != nullptr ? column->GetAdmitOb() : nullptr;
    if (e->point == nullptr)
        return Abandon();
    LUMCString second, third;
    e->point->GetRoute(partTable, &e->route, &second, &third);
    e->id = e->point->GetViewPointId();
    IdList ids;
    PointerList objects;
    CQDEPLayoutNew::UShortArray flags;
    if (layout->GetCondAggrInf(e->point, &ids, &objects, &flags, &e->type) == 0)
        return Abandon();
    PointerList selectedObjects;
    NumberList idKinds, kinds;
    Selected(ids, objects, flags, &e->ids, &idKinds, &selectedObjects, &kinds);
    for (unsigned int kind : idKinds)
        e->idKinds.Add(kind);
    for (void* object : selectedObjects) {
        e->texts.Add(LUMCString(static_cast<const char*>(object)));
        e->textKinds.Add(1);
    }
    unsigned int recordFlag = 0;
    DICDateInfo recordDate{};
    RecordDateOf(e->point, &recordFlag, &recordDate);
    if (recordFlag != 0 &&
        owner.m_command.SetAggRecordDateInfo(cv, messages, partTable, e->route, e->id, recordDate) == 0) {
        if (dateError != nullptr)
            Trace(KEST_TRACE_ERROR, dateError);
        return Abandon();
    }
    return true;
}

int SelectPass::SendFreeMaster(const ConditionEntry& e, const LUMCString& prot) {
    return owner.m_command.SetFreeCondMas(cv, messages, static_cast<int32_t>(e.id), prot, e.route, 1, totalText,
                                          static_cast<int32_t>(codeStyle), subtotalText, e.texts, e.textKinds);
}

int SelectPass::SendFreeCategories(const ConditionEntry& e, const LUMCString& prot) {
    return owner.m_command.SetFreeCond(cv, messages, static_cast<int32_t>(e.id), prot, e.route, 1, totalText,
                                       static_cast<int32_t>(codeStyle), subtotalText, e.ids, e.idKinds);
}

bool SelectPass::OrConditions() {
    CQDEPOrCondListNew* orList = layout->GetOrCondList();
    PointerList columns;
    orList->GetDisplay(&columns);
    LUMCString text;
    orList->GetProtString(&text);
    if (columns.GetSize() == 0 || orList->IsUse() == 0)
        return true;
    if (owner.m_command.BeginFreeCond(cv, messages, text) == 0)
        return Fail();
    if (AttentionRequested())
        return Abandon();
    for (void* c : columns) {
        auto* column = static_cast<CQDELDisprayColObjectNew*>(c);
        LUMCString prot;
        orList->GetProt(column, &prot);
        ConditionEntry e;
        if (!OpenEntry(column, nullptr, &e))
            return false;
        int sent = 0;
        if (IsMaster(e.type)) {
            sent = SendFreeMaster(e, prot);
        } else if (IsTime(e.type)) {
            Period period;
            if (!ReadPeriod(e.point, false, &period))
                return Abandon();
            sent = SendFreePeriod(e.id, prot, e.route, period);
        } else {
            sent = SendFreeCategories(e, prot);
        }
        if (sent == 0 || AttentionRequested())
            return Abandon();
    }
    if (owner.m_command.EndFreeCond(cv, messages, 0) == 0)
        return Fail();
    return true;
}

// ---- Phase 13 --------------------------------------------------------------------------------------

bool SelectPass::AndOrList() {
    if (allAnd != 0)
        return true;
    CQDEPCondListNew* list = layout->GetCondList();
    list->CreatetAndOrListForAggregation(partTable);
    PointerList objects;
    NumberList kinds;
    list->GetAndOrObjectListForAggregation(&objects, &kinds);
    const LUMCString text = list->MakeAndOrCommandForDICAP();
    if (objects.GetSize() == 0)
        return true;
    Trace(kTraceRequest, "BeginFreeCond()");
    if (owner.m_command.BeginFreeCond(cv, messages, text) == 0)
        return RefusedAfterEnd("BeginFreeCond");
    for (int i = 0; i < objects.GetSize(); ++i) {
        auto* object = static_cast<CZovedizObject*>(objects.GetAt(i));
        const LUMCString prot = list->GetAndOrProtStr(object);
        const unsigned int kind = i < kinds.GetSize() ? kinds.GetAt(i) : ~0u;
        if (kind == kAndOrPoint && !AndOrPoint(static_cast<CQDELDisprayColObjectNew*>(object), prot))
            return false;
        if (kind == kAndOrItem && !AndOrItem(static_cast<CQDELDataDetailObjectNew*>(object), prot))
            return false;
    }
    Trace(kTraceRequest, "EndFreeCond()");
    if (owner.m_command.EndFreeCond(cv, messages, 0) == 0)
        return RefusedAfterEnd("EndFreeCond");
    return true;
}

// A refused request of the entry abandons the block: the tree would go to the server without the
// entry's condition.
bool SelectPass::AndOrPoint(CQDELDisprayColObjectNew* column, const LUMCString& prot) {
    ConditionEntry e;
    if (!OpenEntry(column, "ERROR at SetAggRecordDateInfo(). Then call EndFreeCond()", &e))
        return false;
    const auto id = static_cast<int32_t>(e.id);
    const int trueFalse = e.point->GetCondTrueFalse();
    if (trueFalse != 0) {
        owner.m_command.SetFreeCondTrueFalse(cv, messages, id, e.route, prot, trueFalse);
        return true;
    }
    TextList free;
    e.point->GetFreeCond(&free);
    const bool freeUsable = FreeUsable(free);
    const std::string buffer = Buffer(free);
    const char* request = nullptr;
    int sent = 0;
    if (IsMaster(e.type) && e.type == kMasterType3 && freeUsable) {
        // The point's position among the condition points, as the WHERE information numbers them.
        int position = 0;
        for (int k = 0; k < conditionPoints.GetSize(); ++k)
            if (PointAt(conditionPoints, k) == e.point)
                position = k;
        int exact = 0;
        if (!ExactFlag(position, &exact))
            return Abandon();
        request = "SetFreeCondAll";
        Trace(kTraceRequest, "SetFreeCondAll()");
        sent = owner.m_command.SetFreeCondAll(cv, messages, id, e.route, prot, exact, buffer.size(), buffer.data());
    } else if (IsMaster(e.type)) {
        if (freeUsable && AnyComma(free)) {
            e.texts = free;
            e.textKinds.RemoveAll();
            for (int k = 0; k < free.GetSize(); ++k)
                e.textKinds.Add(1);
        }
        request = "SetFreeCondMas";
        Trace(kTraceRequest, "SetFreeCondMas()");
        sent = SendFreeMaster(e, prot);
    } else if (IsTime(e.type)) {
        Period period;
        if (!ReadPeriod(e.point, false, &period))
            return Abandon();
        if (e.type == kTimeTemplateType && !freeUsable)
            period.from = period.to = DICDateInfo{};
        request = "SetFreeCondTime";
        Trace(kTraceRequest, "SetFreeCondTime()");
        sent = SendFreePeriod(e.id, prot, e.route, period);
    } else if (e.type != kType12 && freeUsable) {
        request = "SetFreeCondAll";
        Trace(kTraceRequest, "SetFreeCondAll()");
        sent = owner.m_command.SetFreeCondAll(cv, messages, id, e.route, prot, 1, buffer.size(), buffer.data());
    } else {
        request = "SetFreeCond";
        Trace(kTraceRequest, "SetFreeCond()");
        sent = SendFreeCategories(e, prot);
    }
    if (sent == 0) {
        const std::string error = std::string("ERROR at ") + request + "()";
        Trace(KEST_TRACE_ERROR, error.c_str());
        return Abandon();
    }
    return true;
}

bool SelectPass::AndOrItem(CQDELDataDetailObjectNew* item, const LUMCString& prot) {
    ItemCondition c;
    if (ReadCondition(layout, item, &c) == 0)
        return Abandon();
    TextList ids, tables, paths, expression;
    NumberList flags, recordDateFlags;
    ids.Add(c.id);
    tables.Add(c.tableId);
    paths.Add(c.path);
    flags.Add(1);
    recordDateFlags.Add(c.recordDateFlag);
    if (owner.m_command.GetExpressionEx(cv, messages, partTable, ids, tables, paths, flags, recordDateFlags,
                                        &c.recordDate, &expression) == 0 ||
        expression.GetSize() == 0)
        return Abandon();
    // The tree joins the predicate with its own NOT: the NOT-LIKE-with-AND form is never wanted here.
    CQDEFWhere condition;
    const std::string text = expression.GetAt(0).bytes();
    const bool made = Predicate(condition, c, text.c_str(), false);
    const int trueFalse = item->GetCondTrueFalse();
    if (trueFalse == 0 && !made) {
        Trace(KEST_TRACE_ERROR, "ERROR at SetCommand()");
        return Abandon();
    }
    const int sent =
        trueFalse == 0
            ? owner.m_command.SetFreeCondCol(cv, messages, prot, c.path, c.id, condition.GetWhereCommandParts(0))
            : owner.m_command.SetFreeCondTrueFalse(cv, messages, kItemTrueFalse, c.path + "." + c.id, prot, trueFalse);
    return sent != 0 || Abandon();
}

} // namespace lumz
