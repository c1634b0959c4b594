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

namespace lumz {
namespace {

// The names of the free-condition block of a single time condition and of its item.
constexpr char kTimeBlock[] = "(???0)";
constexpr char kTimeItem[] = "???0";

// Entry kinds of the AND/OR list for the aggregation.
constexpr unsigned int kAndOrPoint = 0;
constexpr unsigned int kAndOrDataItem = 1;

// The pseudo view point and flag a data item's true/false condition is sent with.
constexpr int32_t kDataItemTrueFalse = 30;

// The free-condition buffer: every text followed by one NUL; its length counts every NUL.
std::string FreeConditionBuffer(const AggPass::TextList& texts) {
    std::string buffer;
    for (const LUMCString& text : texts) {
        buffer += text.bytes();
        buffer += '\0';
    }
    return buffer;
}

bool AnyHasComma(const AggPass::TextList& texts) {
    for (const LUMCString& text : texts)
        if (text.Find(',') >= 0)
            return true;
    return false;
}

// Texts of the category objects (NUL-terminated value texts) for the requests that take a text list.
AggPass::TextList ObjectTexts(const AggPass::PointerList& objects) {
    AggPass::TextList texts;
    for (void* object : objects)
        texts.Add(LUMCString(static_cast<const char*>(object)));
    return texts;
}

AggPass::IdList KindIds(const AggPass::NumberList& kinds) {
    AggPass::IdList ids;
    for (unsigned int kind : kinds)
        ids.Add(kind);
    return ids;
}

// The free conditions as category objects of kind 1, pointing into `texts`.
void FreeConditionObjects(const AggPass::TextList& texts, AggPass::PointerList* objects, AggPass::NumberList* kinds) {
    objects->RemoveAll();
    kinds->RemoveAll();
    for (const LUMCString& text : texts) {
        objects->Add(const_cast<char*>(static_cast<const char*>(text)));
        kinds->Add(1);
    }
}

} // namespace

// ---- The predicate of a data-item condition -------------------------------------------------------

bool MakeConditionPredicate(CQDESWhere& where, const DataCondition& c, const char* expression, bool notLikeAnd) {
    const unsigned short form = c.form;
    if ((form & 0xF) == 0)
        return true;
    if ((form & 0x1) != 0)
        return where.SetCommand(expression, 0) != 0;
    if ((form & 0x6) == 0) // or null alone
        return where.SetCommand(expression, 1) != 0;

    // A data type or match kind without a meaning here is refused, never guessed.
    int type = -1;
    if (c.dataType >= 1 && c.dataType <= 5)
        type = CHARTYPE_NUMERIC;
    else if (c.dataType == 6 || c.dataType == 7)
        type = CHARTYPE_SINGLE;
    else if (c.dataType == 8 || c.dataType == 9)
        type = CHARTYPE_DOUBLE;
    if (type < 0)
        return false;
    const int orNull = (form & 0x8) != 0 ? 1 : 0;
    const bool range = (form & 0x2) != 0;
    const bool list = (form & 0x4) != 0;
    if (list && (c.matchKind < 1 || c.matchKind > 10))
        return false;
    const auto like = static_cast<LIKEKIND>(c.matchKind - 1);
    const std::string low = c.low.bytes();
    const std::string high = c.high.bytes();
    CQDESWhere::TextList values = c.values;
    if (range && !list)
        return where.SetCommand(expression, c.lowKind, low.c_str(), c.highKind, high.c_str(),
                                static_cast<CHARTYPE>(type), orNull) != 0;
    if (list && !range)
        return where.SetCommand(expression, &values, like, static_cast<CHARTYPE>(type), orNull, notLikeAnd) != 0;
    return where.SetCommand(expression, c.lowKind, low.c_str(), c.highKind, high.c_str(), &values, like,
                            static_cast<CHARTYPE>(type), orNull, notLikeAnd) != 0;
}

// ---- Reading and sending the conditions of time points -------------------------------------------

bool AggPass::ReadConditionPeriod(CQDELAdminPointObjectNew* point, ConditionPeriod* period) {
    auto* timePoint = dynamic_cast<CQDELTimePointObjectNew*>(point);
    unsigned long v6 = 0, v7 = 0, v10 = 0;
    DICDateInfo d8{}, d11{};
    LUMCString t9, t12;
    if (timePoint == nullptr ||
        layout->GetTimeInfoCond(status, timePoint, &period->kind, &period->from, &period->to, &v6, &v7, &d8, &t9, &v10,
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
        } else if (IsMasterKind(kind)) {
            if (kind == kKindMaster && usable) {
                const int exact = page->GetMasterKind(3, static_cast<int>(c)) == 0 ? 1 : 0;
                const std::string buffer = FreeConditionBuffer(free);
                Trace("CreateWhereInfoAll()");
                if (Command().CreateWhereInfoAll(Cv(), Messages(), viewId, routeText.c_str(), exact, buffer.size(),
                                                 buffer.data()) == 0) {
                    TraceError("ERROR at CreateWhereInfoAll()");
                    return Fail();
                }
            } else {
                if (usable && AnyHasComma(free))
                    FreeConditionObjects(free, &objects, &kinds);
                Trace("CreateWhereInfoMas()");
                if (Command().CreateWhereInfoMas(Cv(), Messages(), viewId, routeText.c_str(), codeStyle, objects,
                                                 kinds) == 0) {
                    TraceError("ERROR at CreateWhereInfoMas()");
                    return Fail();
                }
            }
        } else if (kind != kKindNoFreeConditions && usable) {
            const std::string buffer = FreeConditionBuffer(free);
            Trace("CreateWhereInfoAll()");
            if (Command().CreateWhereInfoAll(Cv(), Messages(), viewId, routeText.c_str(), 1, buffer.size(),
                                             buffer.data()) == 0) {
                TraceError("ERROR at CreateWhereInfoAll()");
                return Fail();
            }
        } else {
            Trace("CreateWhereInfo()");
            if (Command().CreateWhereInfo(Cv(), Messages(), viewId, routeText.c_str(), codeStyle, ids, kinds) == 0) {
                TraceError("ERROR at CreateWhereInfo()");
                return Fail();
            }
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
    CQDEPCondListNew* list = layout->GetCondList();
    std::vector<DICDateInfo> recordDates;
    recordDates.reserve(static_cast<size_t>(list->GetCount()));
    if (!layout->SetConditonAtExecutionTime(Messages()))
        return Fail();
    for (int position = 0;; ++position) {
        DataCondition c;
        if (layout->GetCondDataInf(position, &c.id, &c.dataType, &c.form, &c.lowKind, &c.low, &c.highKind, &c.high,
                                   &c.matchKind, &c.values, &c.tableId, &c.parentTableId, &c.path, &c.recordDateFlag,
                                   &c.recordDate, &c.dbKind) == 0)
            break;
        recordDates.push_back(c.recordDate);
        conditions.push_back(c);
    }
    for (int i = 0; i < list->GetCount(); ++i) {
        CZovedizObject* entry = nullptr;
        int kind = 0;
        list->GetObjectA(i, &entry, &kind);
        if (entry != nullptr && entry->IsKindOf(LUMCString("CQDELDataDetailObjectNew")) != 0)
            conditionTrueFalse.Add(
                static_cast<unsigned int>(static_cast<CQDELDataDetailObjectNew*>(entry)->GetCondTrueFalse()));
    }
    TextList ids, tables, paths;
    NumberList recordDateFlags;
    for (size_t k = 0; k < conditions.size(); ++k) {
        const DataCondition& c = conditions[k];
        const int at = static_cast<int>(k);
        const int trueFalse = at < conditionTrueFalse.GetSize() ? static_cast<int>(conditionTrueFalse.GetAt(at)) : 0;
        const bool inTable = c.parentTableId == partTable && !(allAnd != 0 && trueFalse == 1);
        conditionInTable.Add(inTable ? 1 : 0);
        ids.Add(c.id);
        tables.Add(c.tableId);
        paths.Add(c.path);
        recordDateFlags.Add(c.recordDateFlag);
    }
    if (!conditions.empty()) {
        const std::string table = partTable.bytes();
        if (Command().GetExpressionEx(Cv(), Messages(), table.c_str(), ids, tables, paths, conditionInTable,
                                      recordDateFlags, recordDates.data(), &conditionExpressions) == 0)
            return Fail();
    }
    return true;
}

bool AggPass::Abandon() {
    Command().EndFreeCond(Cv(), Messages(), 1);
    return Fail();
}

bool AggPass::OpenConditionEntry(CQDELDisprayColObjectNew* column, ConditionEntry* e) {
    e->point = column->GetAdmitOb();
    if (e->point == nullptr)
        return Abandon();
    LUMCString heading, comment;
    e->point->GetRoute(partTable, &e->route, &heading, &comment);
    e->viewId = e->point->GetViewPointId();
    IdList allIds;
    PointerList allObjects;
    WordList selected;
    if (layout->GetCondAggrInf(e->point, &allIds, &allObjects, &selected, &e->kind) == 0)
        return Abandon();
    SelectedCategories(allIds, allObjects, selected, &e->ids, &e->objects, &e->kinds);
    const std::string table = partTable.bytes();
    const std::string route = e->route.bytes();
    if (e->point->GetIsRecordDate() != 0 &&
        Command().SetAggRecordDateInfo(Cv(), Messages(), table.c_str(), route.c_str(), e->viewId,
                                       RecordDateOf(e->point)) == 0) {
        TraceError("ERROR at SetAggRecordDateInfo(). Then call EndFreeCond()");
        return Abandon();
    }
    return true;
}

bool AggPass::SendOrConditions() {
    CQDEPOrCondListNew* orList = layout->GetOrCondList();
    PointerList orColumns;
    orList->GetDisplay(&orColumns);
    LUMCString protString;
    orList->GetProtString(&protString);
    if (orColumns.GetSize() == 0 || orList->IsUse() == 0)
        return true;
    if (Command().BeginFreeCond(Cv(), Messages(), protString) == 0)
        return Fail();
    for (void* c : orColumns) {
        auto* column = static_cast<CQDELDisprayColObjectNew*>(c);
        LUMCString prot;
        orList->GetProt(column, &prot);
        ConditionEntry e;
        if (!OpenConditionEntry(column, &e))
            return false;
        const auto id = static_cast<int32_t>(e.viewId);
        const auto style = static_cast<int32_t>(codeStyle);
        int sent = 0;
        if (IsMasterKind(e.kind)) {
            sent = Command().SetFreeCondMas(Cv(), Messages(), id, prot, e.route, 1, totalText, style, subTotalText,
                                            ObjectTexts(e.objects), KindIds(e.kinds));
        } else if (IsTimeKind(e.kind)) {
            ConditionPeriod period;
            if (!ReadConditionPeriod(e.point, &period))
                return Abandon();
            sent = SendFreeTime(e.point, e.viewId, prot, e.route, period);
        } else {
            sent = Command().SetFreeCond(Cv(), Messages(), id, prot, e.route, 1, totalText, style, subTotalText, e.ids,
                                         KindIds(e.kinds));
        }
        if (sent == 0)
            return Abandon();
    }
    // A normal end: ending with 1 would abandon the block and drop every OR condition.
    if (Command().EndFreeCond(Cv(), Messages(), 0) == 0)
        return Fail();
    return true;
}

bool AggPass::SendAndOrList() {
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
    Trace("BeginFreeCond()");
    if (Command().BeginFreeCond(Cv(), Messages(), text) == 0) {
        EndAggInfoOnce();
        TraceError("ERROR at BeginFreeCond()");
        return false;
    }
    for (int i = 0; i < objects.GetSize(); ++i) {
        auto* object = static_cast<CZovedizObject*>(objects.GetAt(i));
        const LUMCString prot = list->GetAndOrProtStr(object);
        const unsigned int kind = i < kinds.GetSize() ? kinds.GetAt(i) : ~0u;
        if (kind == kAndOrPoint) {
            if (!SendAndOrPoint(static_cast<CQDELDisprayColObjectNew*>(object), prot))
                return false;
        } else if (kind == kAndOrDataItem) {
            if (!SendAndOrDataItem(static_cast<CQDELDataDetailObjectNew*>(object), prot))
                return false;
        }
    }
    Trace("EndFreeCond()");
    if (Command().EndFreeCond(Cv(), Messages(), 0) == 0) {
        TraceError("ERROR at EndFreeCond()");
        return Fail();
    }
    return true;
}

bool AggPass::SendAndOrPoint(CQDELDisprayColObjectNew* column, const LUMCString& prot) {
    ConditionEntry e;
    if (!OpenConditionEntry(column, &e))
        return false;
    const auto id = static_cast<int32_t>(e.viewId);
    const auto style = static_cast<int32_t>(codeStyle);
    const int trueFalse = e.point->GetCondTrueFalse();
    if (trueFalse != 0)
        return Command().SetFreeCondTrueFalse(Cv(), Messages(), id, e.route, prot, trueFalse) != 0 || Abandon();

    TextList free;
    e.point->GetFreeCond(&free);
    const bool usable = FreeConditionsUsable(free);
    const std::string route = e.route.bytes();
    const std::string protText = prot.bytes();
    const char* error = nullptr;
    int sent = 0;
    if (IsMasterKind(e.kind)) {
        if (e.kind == kKindMaster && usable) {
            const int exact = page->GetMasterKind(3, ConditionPosition(e.point)) == 0 ? 1 : 0;
            const std::string buffer = FreeConditionBuffer(free);
            Trace("SetFreeCondAll()");
            error = "ERROR at SetFreeCondAll()";
            sent = Command().SetFreeCondAll(Cv(), Messages(), id, route.c_str(), protText.c_str(), exact, buffer.size(),
                                            buffer.data());
        } else {
            TextList texts = ObjectTexts(e.objects);
            if (usable && AnyHasComma(free)) {
                texts = free;
                e.kinds.RemoveAll();
                for (int k = 0; k < free.GetSize(); ++k)
                    e.kinds.Add(1);
            }
            Trace("SetFreeCondMas()");
            error = "ERROR at SetFreeCondMas()";
            sent = Command().SetFreeCondMas(Cv(), Messages(), id, prot, e.route, 1, totalText, style, subTotalText,
                                            texts, KindIds(e.kinds));
        }
    } else if (IsTimeKind(e.kind)) {
        ConditionPeriod period;
        if (!ReadConditionPeriod(e.point, &period))
            return Abandon();
        if (e.kind == kKindTimeTemplate && !usable)
            period.from = period.to = DICDateInfo{};
        Trace("SetFreeCondTime()");
        error = "ERROR at SetFreeCondTime()";
        sent = SendFreeTime(e.point, e.viewId, prot, e.route, period);
    } else if (e.kind != kKindNoFreeConditions && usable) {
        const std::string buffer = FreeConditionBuffer(free);
        Trace("SetFreeCondAll()");
        error = "ERROR at SetFreeCondAll()";
        sent = Command().SetFreeCondAll(Cv(), Messages(), id, route.c_str(), protText.c_str(), 1, buffer.size(),
                                        buffer.data());
    } else {
        Trace("SetFreeCond()");
        error = "ERROR at SetFreeCond()";
        sent = Command().SetFreeCond(Cv(), Messages(), id, prot, e.route, 1, totalText, style, subTotalText, e.ids,
                                     KindIds(e.kinds));
    }
    if (sent == 0) {
        TraceError(error);
        return Abandon();
    }
    return true;
}

bool AggPass::SendAndOrDataItem(CQDELDataDetailObjectNew* item, const LUMCString& prot) {
    DataCondition c;
    if (layout->GetCondDataInf(item, &c.id, &c.dataType, &c.form, &c.lowKind, &c.low, &c.highKind, &c.high,
                               &c.matchKind, &c.values, &c.tableId, &c.parentTableId, &c.path, &c.recordDateFlag,
                               &c.recordDate, &c.dbKind) == 0)
        return Abandon();
    TextList ids, tables, paths, expression;
    NumberList flags, recordDateFlags;
    ids.Add(c.id);
    tables.Add(c.tableId);
    paths.Add(c.path);
    flags.Add(1);
    recordDateFlags.Add(c.recordDateFlag);
    const std::string table = partTable.bytes();
    if (Command().GetExpressionEx(Cv(), Messages(), table.c_str(), ids, tables, paths, flags, recordDateFlags,
                                  &c.recordDate, &expression) == 0 ||
        expression.GetSize() == 0)
        return Abandon();
    CQDESWhere where;
    const std::string text = expression.GetAt(0).bytes();
    const bool made = MakeConditionPredicate(where, c, text.c_str(), false);
    const int trueFalse = item->GetCondTrueFalse();
    if (trueFalse == 0 && !made) {
        TraceError("ERROR at SetCommand()");
        return Abandon();
    }
    const int sent = trueFalse == 0
                         ? Command().SetFreeCondCol(Cv(), Messages(), prot, c.path, c.id, where.GetWhereCommandParts(0))
                         : Command().SetFreeCondTrueFalse(Cv(), Messages(), kDataItemTrueFalse, c.path + "." + c.id,
                                                          prot, trueFalse);
    if (sent == 0)
        return Abandon();
    return true;
}

} // namespace lumz
