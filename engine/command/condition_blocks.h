// What the SELECT pass and the aggregation pass send alike for the conditions of a page: the
// predicate of a data-item condition, the free-condition buffer, and the OR-condition list and the
// AND/OR tree as free-condition blocks. Not exported.
//
// The blocks are templates over the pass. A pass gives them its working state (layout, partTable,
// codeStyle, totalText, subTotalText), its request context (Command, Cv, Messages), its trace records
// (Trace, TraceError), its ends (Fail, Abandon), its free-condition rule (FreeConditionsUsable), its
// master lookup (ConditionPosition, ExactFlag), its period of a time point (Period,
// ReadConditionPeriod, SendFreeTime), its WHERE class (Where) and, in kBlockRules, the few rules in
// which the two passes differ. Both passes also give their reason for a failure alike (GiveReason).
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "command/clauses.h"
#include "document/layout.h"
#include "document/lists.h"
#include "document/orcondlist.h"
#include "lumvw.h"
#include "objects/adminpoint.h"
#include "objects/datadetailobject.h"
#include "objects/displaycolumn.h"
#include "serveraccess/regmessage.h"
#include "session/apiresource.h"

namespace lumz::conditions {

using TextList = CQDEICommand::TextList;
using IdList = CQDEICommand::IdList;
using NumberList = CQDEICommand::NumberList;
using PointerList = LUMCArray<void*, void*>;

// One data-item condition of the condition list, as the layout describes it.
struct DataCondition {
    LUMCString id;
    unsigned int dataType = 0;
    unsigned short form = 0; // 1 not null (alone), 2 range, 4 value list, 8 or null
    unsigned short lowKind = 0;
    LUMCString low;
    unsigned short highKind = 0;
    LUMCString high;
    unsigned short matchKind = 0; // of the value list: 1 to 10
    LUMCArray<LUMCString, const LUMCString&> values;
    LUMCString tableId;
    LUMCString parentTableId;
    LUMCString path;
    unsigned int recordDateFlag = 0;
    DICDateInfo recordDate{};
    unsigned short dbKind = 0;
};

// A control point entry of the OR list or the AND/OR list, read inside their free-condition block.
struct Entry {
    CQDELAdminPointObjectNew* point = nullptr;
    uint32_t id = 0; // view point id
    LUMCString route;
    unsigned int type = 0; // dictionary type
    IdList ids, idKinds;   // the selected categories, each of kind 1
    TextList texts;        // their value texts
    IdList textKinds;
};

// What a predicate does with a data type or match kind that has no meaning for it.
enum class OtherKinds {
    kRefused, // the WHERE object refuses the condition
    kAsText,  // quoted like characters, without a wildcard; a match kind gives plain values (IN)
};

// The rules in which the two passes differ.
struct BlockRules {
    const char* orDateError;      // the error record of a refused record date in the OR list; null: none
    bool orAttention;             // the OR block checks attention after its start and after each member
    bool endFreeErrorFirst;       // a refused EndFreeCond of the AND/OR list: error record, then EndAggInfo
    bool abandonRefusedTrueFalse; // a refused true/false point abandons the AND/OR block
    OtherKinds otherKinds;
};

// Puts the text of the pass's message `id` in the session's buffer `messages` when a failure left it
// empty: a request the client refused before sending it (or the server refused without a word), or a
// step of the page the pass cannot take, would reach the user as a failure code without a reason.
// The server's message, when there is one, stays: the buffer keeps the first message it gets.
inline void GiveReason(void* cv, CQDEDRegisterMessage* messages, const char* id) {
    if (messages->GetMessageA()[0] != '\0')
        return;
    const LUMCString reason = CQDEDApiResource::LUMAPI_LoadString(cv, id, "", "");
    messages->RegisterMessage(nullptr, nullptr, reason, reason.GetLength());
}

// Dictionary types the blocks tell apart.
inline constexpr unsigned int kMasterType = 3;
inline constexpr unsigned int kMasterNameType = 4;
inline constexpr unsigned int kTimeType = 6;
inline constexpr unsigned int kTimeTemplateType = 11;
inline constexpr unsigned int kNoFreeConditionsType = 12;

inline bool IsMaster(unsigned int type) {
    return type == kMasterType || type == kMasterNameType;
}
inline bool IsTime(unsigned int type) {
    return type == kTimeType || type == kTimeTemplateType;
}

// Entry kinds of the AND/OR list.
inline constexpr unsigned int kAndOrPoint = 0;
inline constexpr unsigned int kAndOrItem = 1;
// The view point a data item's true/false condition is sent with.
inline constexpr int32_t kItemTrueFalse = 30;

// The free-condition buffer: every text followed by one NUL; its length counts every NUL.
inline std::string Buffer(const TextList& texts) {
    std::string buffer;
    for (const LUMCString& text : texts) {
        buffer += text.bytes();
        buffer += '\0';
    }
    return buffer;
}

inline bool AnyComma(const TextList& texts) {
    return std::any_of(texts.begin(), texts.end(), [](const LUMCString& t) { return t.Find(',') >= 0; });
}

// The categories in the condition (flag 1), each of kind 1; an entry is taken only where its list has
// it.
inline void Selected(const IdList& ids, const PointerList& objects, const CQDEPLayoutNew::UShortArray& flags,
                     IdList* selectedIds, NumberList* idKinds, PointerList* selectedObjects, NumberList* kinds) {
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

// Reads one data-item condition: by its position in the condition list, or the item itself.
template <class Which> int ReadDataCondition(CQDEPLayoutNew* layout, Which which, DataCondition* c) {
    return layout->GetCondDataInf(which, &c->id, &c->dataType, &c->form, &c->lowKind, &c->low, &c->highKind, &c->high,
                                  &c->matchKind, &c->values, &c->tableId, &c->parentTableId, &c->path,
                                  &c->recordDateFlag, &c->recordDate, &c->dbKind);
}

// The WHERE information of a condition point that is no time point, when the conditions are all
// AND: its free conditions `free` where they are usable (exact for master type 3), else its selected
// categories, the texts of a master type, the ids of others. `position` is the point's place among
// the condition points. False, after the error record of a refused request, when the pass must fail.
template <class Pass>
bool SendCategoryPoint(Pass& p, int position, uint32_t id, const char* route, unsigned int type, const TextList& free,
                       const IdList& ids, const NumberList& idKinds, PointerList objects, NumberList objectKinds) {
    const bool usable = p.FreeConditionsUsable(free);
    const std::string buffer = Buffer(free);
    const char* request = nullptr;
    int sent = 0;
    if (type == kMasterType && usable) {
        int exact = 0;
        if (!p.ExactFlag(position, &exact))
            return false;
        request = "CreateWhereInfoAll";
        p.Trace("CreateWhereInfoAll()");
        sent = p.Command().CreateWhereInfoAll(p.Cv(), p.Messages(), id, route, exact, buffer.size(), buffer.data());
    } else if (IsMaster(type)) {
        if (usable && AnyComma(free)) {
            objects.RemoveAll();
            objectKinds.RemoveAll();
            for (const LUMCString& text : free) {
                objects.Add(const_cast<char*>(static_cast<const char*>(text)));
                objectKinds.Add(1);
            }
        }
        request = "CreateWhereInfoMas";
        p.Trace("CreateWhereInfoMas()");
        sent = p.Command().CreateWhereInfoMas(p.Cv(), p.Messages(), id, route, p.codeStyle, objects, objectKinds);
    } else if (type != kNoFreeConditionsType && usable) {
        request = "CreateWhereInfoAll";
        p.Trace("CreateWhereInfoAll()");
        sent = p.Command().CreateWhereInfoAll(p.Cv(), p.Messages(), id, route, 1, buffer.size(), buffer.data());
    } else {
        request = "CreateWhereInfo";
        p.Trace("CreateWhereInfo()");
        sent = p.Command().CreateWhereInfo(p.Cv(), p.Messages(), id, route, p.codeStyle, ids, idKinds);
    }
    if (sent == 0) {
        const std::string error = std::string("ERROR at ") + request + "()";
        p.TraceError(error.c_str());
        return false;
    }
    return true;
}

// The data-item conditions of the condition list, in list order, with the true/false setting of
// each data-item entry and the include flag of each condition (1 when it belongs in the WHERE of
// the part table: its parent table is the part's, and with all-AND conditions it is not all true),
// then their expressions, one GetExpressionEx for all. 0 when the server refused the expressions.
struct ItemConditions {
    std::vector<DataCondition> list;
    NumberList trueFalse;
    NumberList include;
    TextList expressions;
};
template <class Pass> int ReadItemConditions(Pass& p, ItemConditions* out) {
    CQDEPCondListNew* condList = p.layout->GetCondList();
    std::vector<DICDateInfo> recordDates;
    for (int position = 0;; ++position) {
        DataCondition c;
        if (ReadDataCondition(p.layout, position, &c) == 0)
            break;
        recordDates.push_back(c.recordDate);
        out->list.push_back(std::move(c));
    }
    for (int i = 0; i < condList->GetCount(); ++i) {
        CZovedizObject* entry = nullptr;
        int kind = 0;
        condList->GetObjectA(i, &entry, &kind);
        if (entry != nullptr && entry->IsKindOf(LUMCString("CQDELDataDetailObjectNew")) != 0)
            out->trueFalse.Add(
                static_cast<unsigned int>(static_cast<CQDELDataDetailObjectNew*>(entry)->GetCondTrueFalse()));
    }
    TextList ids, tables, paths;
    NumberList recordDateFlags;
    for (size_t k = 0; k < out->list.size(); ++k) {
        const DataCondition& c = out->list[k];
        const int at = static_cast<int>(k);
        const unsigned int trueFalse = at < out->trueFalse.GetSize() ? out->trueFalse.GetAt(at) : 0;
        out->include.Add(c.parentTableId == p.partTable && (p.allAnd == 0 || trueFalse != 1) ? 1 : 0);
        ids.Add(c.id);
        tables.Add(c.tableId);
        paths.Add(c.path);
        recordDateFlags.Add(c.recordDateFlag);
    }
    if (out->list.empty())
        return 1;
    return p.Command().GetExpressionEx(p.Cv(), p.Messages(), p.partTable, ids, tables, paths, out->include,
                                       recordDateFlags, recordDates.data(), &out->expressions);
}

// The predicate of a data-item condition over `expression` into `where`: by its form bits, with the
// character type of its data type, the LIKEKIND of its match kind and the or-null flag of bit 8. True
// when made or the condition has no form bit; false when the WHERE object refused it.
template <class Where>
bool MakePredicate(Where& where, const DataCondition& c, const char* expression, bool notLikeAnd, OtherKinds other) {
    const unsigned short form = c.form;
    if ((form & 0x1) != 0)
        return where.SetCommand(expression, 0) != 0;
    if ((form & 0xE) == 0)
        return true;
    if ((form & 0x6) == 0) // or null alone
        return where.SetCommand(expression, 1) != 0;
    const bool refuseOther = other == OtherKinds::kRefused;
    auto type = static_cast<CHARTYPE>(3); // outside the character types of the data types
    if (c.dataType >= 1 && c.dataType <= 5)
        type = CHARTYPE_NUMERIC;
    else if (c.dataType == 6 || c.dataType == 7)
        type = CHARTYPE_SINGLE;
    else if (c.dataType == 8 || c.dataType == 9)
        type = CHARTYPE_DOUBLE;
    else if (refuseOther)
        return false;
    const bool list = (form & 0x4) != 0;
    const bool knownMatch = c.matchKind >= 1 && c.matchKind <= 10;
    if (list && !knownMatch && refuseOther)
        return false;
    // A match kind without a meaning is taken as plain values, never as a pattern.
    const LIKEKIND like = knownMatch ? static_cast<LIKEKIND>(c.matchKind - 1) : LIKEKIND_IN;
    const int orNull = (form & 0x8) != 0 ? 1 : 0;
    const std::string low = c.low.bytes();
    const std::string high = c.high.bytes();
    typename Where::TextList values = c.values;
    if (!list)
        return where.SetCommand(expression, c.lowKind, low.c_str(), c.highKind, high.c_str(), type, orNull) != 0;
    if ((form & 0x2) == 0)
        return where.SetCommand(expression, &values, like, type, orNull, notLikeAnd) != 0;
    return where.SetCommand(expression, c.lowKind, low.c_str(), c.highKind, high.c_str(), &values, like, type, orNull,
                            notLikeAnd) != 0;
}

// The OR-condition list and the AND/OR tree of one pass, each as one free-condition block. A refused
// request of a member abandons the block (EndFreeCond 1, then EndAggInfo): sent as complete, the block
// would let through the rows of the condition it lacks.
template <class Pass> class Blocks {
public:
    explicit Blocks(Pass& pass) : p_(pass) {}

    bool OrList() {
        CQDEPOrCondListNew* orList = p_.layout->GetOrCondList();
        PointerList columns;
        orList->GetDisplay(&columns);
        LUMCString text;
        orList->GetProtString(&text);
        if (columns.GetSize() == 0 || orList->IsUse() == 0)
            return true;
        if (p_.Command().BeginFreeCond(p_.Cv(), p_.Messages(), text) == 0)
            return p_.Fail();
        if (Attention())
            return p_.Abandon();
        for (void* c : columns) {
            auto* column = static_cast<CQDELDisprayColObjectNew*>(c);
            LUMCString prot;
            orList->GetProt(column, &prot);
            Entry e;
            if (!OpenEntry(column, Pass::kBlockRules.orDateError, &e))
                return false;
            int sent = 0;
            if (IsMaster(e.type)) {
                sent = SendFreeMaster(e, prot);
            } else if (IsTime(e.type)) {
                typename Pass::Period period;
                if (!p_.ReadConditionPeriod(e.point, &period))
                    return p_.Abandon();
                sent = p_.SendFreeTime(e.point, e.id, prot, e.route, period);
            } else {
                sent = SendFreeCategories(e, prot);
            }
            if (sent == 0 || Attention())
                return p_.Abandon();
        }
        // A normal end: ending with 1 would abandon the block and drop every OR condition.
        if (p_.Command().EndFreeCond(p_.Cv(), p_.Messages(), 0) == 0)
            return p_.Fail();
        return true;
    }

    bool AndOrList() {
        if (p_.allAnd != 0)
            return true;
        CQDEPCondListNew* list = p_.layout->GetCondList();
        list->CreatetAndOrListForAggregation(p_.partTable);
        PointerList objects;
        NumberList kinds;
        list->GetAndOrObjectListForAggregation(&objects, &kinds);
        const LUMCString text = list->MakeAndOrCommandForDICAP();
        if (objects.GetSize() == 0)
            return true;
        p_.Trace("BeginFreeCond()");
        if (p_.Command().BeginFreeCond(p_.Cv(), p_.Messages(), text) == 0) {
            p_.Fail();
            p_.TraceError("ERROR at BeginFreeCond()");
            return false;
        }
        for (int i = 0; i < objects.GetSize(); ++i) {
            auto* object = static_cast<CZovedizObject*>(objects.GetAt(i));
            const LUMCString prot = list->GetAndOrProtStr(object);
            const unsigned int kind = i < kinds.GetSize() ? kinds.GetAt(i) : ~0u;
            if (kind == kAndOrPoint && !AndOrPoint(static_cast<CQDELDisprayColObjectNew*>(object), prot))
                return false;
            if (kind == kAndOrItem && !AndOrItem(static_cast<CQDELDataDetailObjectNew*>(object), prot))
                return false;
        }
        p_.Trace("EndFreeCond()");
        if (p_.Command().EndFreeCond(p_.Cv(), p_.Messages(), 0) == 0) {
            if (Pass::kBlockRules.endFreeErrorFirst) {
                p_.TraceError("ERROR at EndFreeCond()");
                return p_.Fail();
            }
            p_.Fail();
            p_.TraceError("ERROR at EndFreeCond()");
            return false;
        }
        return true;
    }

private:
    bool Attention() {
        if constexpr (Pass::kBlockRules.orAttention)
            return p_.AttentionRequested();
        else
            return false;
    }

    // An entry's point, route and categories; its record date sent. False after the block was
    // abandoned; `dateError` is the error record of a refused record date (none: null).
    bool OpenEntry(CQDELDisprayColObjectNew* column, const char* dateError, Entry* e) {
        e->point = column != nullptr ? column->GetAdmitOb() : nullptr;
        if (e->point == nullptr)
            return p_.Abandon();
        LUMCString second, third;
        e->point->GetRoute(p_.partTable, &e->route, &second, &third);
        e->id = e->point->GetViewPointId();
        IdList ids;
        PointerList objects;
        CQDEPLayoutNew::UShortArray flags;
        if (p_.layout->GetCondAggrInf(e->point, &ids, &objects, &flags, &e->type) == 0)
            return p_.Abandon();
        PointerList selectedObjects;
        NumberList idKinds, kinds;
        Selected(ids, objects, flags, &e->ids, &idKinds, &selectedObjects, &kinds);
        for (unsigned int kind : idKinds)
            e->idKinds.Add(kind);
        for (void* object : selectedObjects) {
            e->texts.Add(LUMCString(static_cast<const char*>(object)));
            e->textKinds.Add(1);
        }
        if (e->point->GetIsRecordDate() != 0 &&
            p_.Command().SetAggRecordDateInfo(p_.Cv(), p_.Messages(), p_.partTable, e->route, e->id,
                                              Pass::RecordDateOf(e->point)) == 0) {
            if (dateError != nullptr)
                p_.TraceError(dateError);
            return p_.Abandon();
        }
        return true;
    }

    // An entry's categories as member `prot` of the open block: its value texts for a master type,
    // else its ids.
    int SendFreeMaster(const Entry& e, const LUMCString& prot) {
        return p_.Command().SetFreeCondMas(p_.Cv(), p_.Messages(), static_cast<int32_t>(e.id), prot, e.route, 1,
                                           p_.totalText, static_cast<int32_t>(p_.codeStyle), p_.subTotalText, e.texts,
                                           e.textKinds);
    }
    int SendFreeCategories(const Entry& e, const LUMCString& prot) {
        return p_.Command().SetFreeCond(p_.Cv(), p_.Messages(), static_cast<int32_t>(e.id), prot, e.route, 1,
                                        p_.totalText, static_cast<int32_t>(p_.codeStyle), p_.subTotalText, e.ids,
                                        e.idKinds);
    }

    bool AndOrPoint(CQDELDisprayColObjectNew* column, const LUMCString& prot) {
        Entry e;
        if (!OpenEntry(column, "ERROR at SetAggRecordDateInfo(). Then call EndFreeCond()", &e))
            return false;
        const auto id = static_cast<int32_t>(e.id);
        const int trueFalse = e.point->GetCondTrueFalse();
        if (trueFalse != 0) {
            const int sent = p_.Command().SetFreeCondTrueFalse(p_.Cv(), p_.Messages(), id, e.route, prot, trueFalse);
            return sent != 0 || !Pass::kBlockRules.abandonRefusedTrueFalse || p_.Abandon();
        }
        TextList free;
        e.point->GetFreeCond(&free);
        const bool usable = p_.FreeConditionsUsable(free);
        const std::string buffer = Buffer(free);
        const char* request = nullptr;
        int sent = 0;
        if (e.type == kMasterType && usable) {
            int exact = 0;
            if (!p_.ExactFlag(p_.ConditionPosition(e.point), &exact))
                return p_.Abandon();
            request = "SetFreeCondAll";
            p_.Trace("SetFreeCondAll()");
            sent = p_.Command().SetFreeCondAll(p_.Cv(), p_.Messages(), id, e.route, prot, exact, buffer.size(),
                                               buffer.data());
        } else if (IsMaster(e.type)) {
            if (usable && AnyComma(free)) {
                e.texts = free;
                e.textKinds.RemoveAll();
                for (int k = 0; k < free.GetSize(); ++k)
                    e.textKinds.Add(1);
            }
            request = "SetFreeCondMas";
            p_.Trace("SetFreeCondMas()");
            sent = SendFreeMaster(e, prot);
        } else if (IsTime(e.type)) {
            typename Pass::Period period;
            if (!p_.ReadConditionPeriod(e.point, &period))
                return p_.Abandon();
            if (e.type == kTimeTemplateType && !usable)
                period.from = period.to = DICDateInfo{};
            request = "SetFreeCondTime";
            p_.Trace("SetFreeCondTime()");
            sent = p_.SendFreeTime(e.point, e.id, prot, e.route, period);
        } else if (e.type != kNoFreeConditionsType && usable) {
            request = "SetFreeCondAll";
            p_.Trace("SetFreeCondAll()");
            sent =
                p_.Command().SetFreeCondAll(p_.Cv(), p_.Messages(), id, e.route, prot, 1, buffer.size(), buffer.data());
        } else {
            request = "SetFreeCond";
            p_.Trace("SetFreeCond()");
            sent = SendFreeCategories(e, prot);
        }
        if (sent == 0) {
            const std::string error = std::string("ERROR at ") + request + "()";
            p_.TraceError(error.c_str());
            return p_.Abandon();
        }
        return true;
    }

    bool AndOrItem(CQDELDataDetailObjectNew* item, const LUMCString& prot) {
        DataCondition c;
        if (ReadDataCondition(p_.layout, item, &c) == 0)
            return p_.Abandon();
        TextList ids, tables, paths, expression;
        NumberList flags, recordDateFlags;
        ids.Add(c.id);
        tables.Add(c.tableId);
        paths.Add(c.path);
        flags.Add(1);
        recordDateFlags.Add(c.recordDateFlag);
        if (p_.Command().GetExpressionEx(p_.Cv(), p_.Messages(), p_.partTable, ids, tables, paths, flags,
                                         recordDateFlags, &c.recordDate, &expression) == 0 ||
            expression.GetSize() == 0)
            return p_.Abandon();
        // The tree joins the predicate with its own NOT: the NOT-LIKE-with-AND form is never wanted here.
        typename Pass::Where condition;
        const std::string text = expression.GetAt(0).bytes();
        const bool made = MakePredicate(condition, c, text.c_str(), false, Pass::kBlockRules.otherKinds);
        const int trueFalse = item->GetCondTrueFalse();
        if (trueFalse == 0 && !made) {
            p_.TraceError("ERROR at SetCommand()");
            return p_.Abandon();
        }
        const int sent = trueFalse == 0 ? p_.Command().SetFreeCondCol(p_.Cv(), p_.Messages(), prot, c.path, c.id,
                                                                      condition.GetWhereCommandParts(0))
                                        : p_.Command().SetFreeCondTrueFalse(p_.Cv(), p_.Messages(), kItemTrueFalse,
                                                                            c.path + "." + c.id, prot, trueFalse);
        return sent != 0 || p_.Abandon();
    }

    Pass& p_;
};

} // namespace lumz::conditions
