// CQDEPLayoutNew: whether everything a layout names still exists in the server dictionary.
//
// CheckExistAll asks the server through the server access layer: one control-point check per data
// table of the layout (the distinct parent tables of its data items, expression items left out) with
// every display entry, then one data-item check with every data item and data-item condition. The
// flags of the control points and data items change only once every request has been answered, so a
// failed request leaves the layout as it was. IsExistAll reads the flags and sends nothing.
//
// Entries, in this fixed order: the column list, the row list, the display entries of the condition
// list, the OR-condition list, the time-span list. A control point shown by several entries ends with
// the answer of the last of them. Expression items count as existing whatever the server says.
#include <cstddef>
#include <initializer_list>
#include <utility>
#include <vector>

#include "document/layout.h"
#include "document/lists.h"
#include "document/orcondlist.h"
#include "lumcarray.h"
#include "objects/adminpoint.h"
#include "objects/datadetailobject.h"
#include "objects/displaycolumn.h"
#include "serveraccess/getinfo.h"
#include "session/session.h"

namespace {

using NumberList = CQDEIGetInfo::NumberList;
using StringList = CQDEIGetInfo::StringList;

constexpr unsigned long kExists = 1;

// The internal error a check records when it cannot ask: no session bound, or a server answer that
// does not carry one result per entry.
constexpr int kErrorUnbound = 0x40201000;
constexpr int kErrorAnswerCount = 0x40201001;

struct Entry {
    CQDELDisprayColObjectNew* column;
    CQDELAdminPointObjectNew* point;
};

void AddEntries(const LUMCArray<void*, void*>& entries, std::vector<Entry>* out) {
    for (void* entry : entries) {
        auto* column = static_cast<CQDELDisprayColObjectNew*>(entry);
        if (column != nullptr && column->GetAdmitOb() != nullptr)
            out->push_back({column, column->GetAdmitOb()});
    }
}

// The condition list's entries of one kind, in list order.
std::vector<void*> ConditionEntries(CQDEPCondListNew& list, unsigned int kind) {
    std::vector<void*> out;
    for (int i = 0; i < list.GetCount(); ++i)
        if (list.GetItemKind(i) == kind && list.GetDetailArray()->GetAt(i) != nullptr)
            out.push_back(list.GetDetailArray()->GetAt(i));
    return out;
}

std::vector<CQDELDataDetailObjectNew*> Items(const LUMCArray<void*, void*>& entries) {
    std::vector<CQDELDataDetailObjectNew*> out;
    for (void* entry : entries)
        if (entry != nullptr)
            out.push_back(static_cast<CQDELDataDetailObjectNew*>(entry));
    return out;
}

} // namespace

int CQDEPLayoutNew::CheckExistAll() {
    std::vector<Entry> entries;
    AddEntries(*m_ColumnList.GetDisplayPointArray(), &entries);
    AddEntries(*m_RowList.GetDisplayPointArray(), &entries);
    LUMCArray<void*, void*> conditionColumns;
    for (void* entry : ConditionEntries(m_CondList, CQDEPCondListNew::kKindDisplay))
        conditionColumns.Add(entry);
    AddEntries(conditionColumns, &entries);
    AddEntries(*m_OrCondList.GetDisplayPointArray(), &entries);
    AddEntries(*m_TimeSpanList.GetDisplayPointArray(), &entries);

    const std::vector<CQDELDataDetailObjectNew*> dataItems = Items(*m_DataList.GetDataArray());
    std::vector<CQDELDataDetailObjectNew*> conditionItems;
    for (void* entry : ConditionEntries(m_CondList, CQDEPCondListNew::kKindDataItem))
        conditionItems.push_back(static_cast<CQDELDataDetailObjectNew*>(entry));

    const auto bound = [this]() {
        if (m_pSession != nullptr && m_pSession->GetCVT() != nullptr)
            return true;
        if (m_pSession != nullptr)
            m_pSession->SetInternalErrorInfo(kErrorUnbound, LUMCString());
        return false;
    };
    const auto answerCountWrong = [this](const NumberList& answers, std::size_t expected) {
        if (static_cast<std::size_t>(answers.GetSize()) == expected)
            return false;
        m_pSession->SetInternalErrorInfo(kErrorAnswerCount, LUMCString());
        return true;
    };

    CQDEIGetInfo info;
    std::vector<unsigned long> pointResults(entries.size(), kExists);
    if (!entries.empty()) {
        NumberList viewPoints;
        NumberList displays;
        for (const Entry& e : entries) {
            viewPoints.Add(e.point->GetViewPointId());
            displays.Add(e.column->GetId());
        }
        StringList tables;
        GetPatblid(&tables);
        for (LUMCString& table : tables) {
            if (!bound())
                return 0;
            StringList routes;
            for (const Entry& e : entries) {
                LUMCString route;
                GetRoute(e.point, table, 0, &route);
                routes.Add(route);
            }
            NumberList answers;
            if (info.CheckAdminPoint(m_pSession->GetCVT(), m_pSession->GetRegMegPtr(), viewPoints, table, routes,
                                     displays, &answers) == 0)
                return 0;
            if (answerCountWrong(answers, entries.size()))
                return 0;
            for (std::size_t i = 0; i < entries.size(); ++i)
                if (answers.GetAt(static_cast<int>(i)) != kExists)
                    pointResults[i] = answers.GetAt(static_cast<int>(i));
        }
    }

    NumberList itemAnswers;
    const std::size_t itemCount = dataItems.size() + conditionItems.size();
    if (itemCount > 0) {
        if (!bound())
            return 0;
        StringList tableIds;
        StringList itemIds;
        for (const std::vector<CQDELDataDetailObjectNew*>* list : {&dataItems, &std::as_const(conditionItems)})
            for (CQDELDataDetailObjectNew* item : *list) {
                LUMCString table;
                LUMCString id;
                item->GetTID(table);
                item->GetID(id);
                tableIds.Add(table);
                itemIds.Add(id);
            }
        if (info.CheckDataPoint(m_pSession->GetCVT(), m_pSession->GetRegMegPtr(), tableIds, itemIds, &itemAnswers) == 0)
            return 0;
        if (answerCountWrong(itemAnswers, itemCount))
            return 0;
    }

    for (std::size_t i = 0; i < entries.size(); ++i)
        entries[i].point->SetExistFlag(pointResults[i] == kExists ? 1 : 0);
    for (std::size_t i = 0; i < dataItems.size(); ++i)
        dataItems[i]->SetExistFlag(
            itemAnswers.GetAt(static_cast<int>(i)) == kExists || dataItems[i]->IsExpObject() != 0 ? 1 : 0);
    for (std::size_t i = 0; i < conditionItems.size(); ++i)
        conditionItems[i]->SetExistFlag(itemAnswers.GetAt(static_cast<int>(dataItems.size() + i)) == kExists ? 1 : 0);
    return 1;
}

int CQDEPLayoutNew::IsExistAll() {
    const auto columnsExist = [](const LUMCArray<void*, void*>& entries) {
        for (void* entry : entries)
            if (entry != nullptr && static_cast<CQDELDisprayColObjectNew*>(entry)->GetExistFlag() == 0)
                return false;
        return true;
    };
    if (!columnsExist(*m_ColumnList.GetDisplayPointArray()) || !columnsExist(*m_RowList.GetDisplayPointArray()))
        return 0;
    for (CQDELDataDetailObjectNew* item : Items(*m_DataList.GetDataArray()))
        if (item->GetExistFlag() == 0)
            return 0;
    for (int i = 0; i < m_CondList.GetCount(); ++i) {
        void* entry = m_CondList.GetDetailArray()->GetAt(i);
        if (entry == nullptr)
            continue;
        const unsigned int kind = m_CondList.GetItemKind(i);
        if (kind == CQDEPCondListNew::kKindDataItem &&
            static_cast<CQDELDataDetailObjectNew*>(entry)->GetExistFlag() == 0)
            return 0;
        if (kind == CQDEPCondListNew::kKindDisplay &&
            static_cast<CQDELDisprayColObjectNew*>(entry)->GetExistFlag() == 0)
            return 0;
    }
    if (!columnsExist(*m_OrCondList.GetDisplayPointArray()) || !columnsExist(*m_TimeSpanList.GetDisplayPointArray()))
        return 0;
    return 1;
}
