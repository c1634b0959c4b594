// The page's lookups: control points and data items by placement area, heading, occurrence and
// position, the master kind of a placed control point, the default fixed control point, the data item
// that carries a sort setting, the ordering of ABC borders and the spreading of periods and record
// dates along a time dimension.
//
// A position names an entry of one candidate list: the row entries, then the column entries, then
// the condition entries that are display columns, as far as the area takes them. A control point with
// both masters on one axis so takes two positions.
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "callframe.h"
#include "docpage_sort.h"
#include "document/layout.h"
#include "dump_scope.h"
#include "objects/adminpoint.h"
#include "objects/datadetailobject.h"
#include "objects/displaycolumn.h"
#include "objects/docpage.h"
#include "objects/timepoint.h"
#include "session/session.h"

namespace {

constexpr int kAreaRows = 1;
constexpr int kAreaColumns = 2;
constexpr int kAreaConditions = 3;
constexpr int kAreaData = 4;
constexpr int kAreaAll = 28;

constexpr int kCodeNoSession = 1;
constexpr int kCodeControlPoint = 17; // KEST_ERROR_CONTROLPOINT
constexpr int kCodeDataItem = 18;     // KEST_ERROR_DATAITEM

constexpr unsigned short kTypeMaster = 3;        // a control point with two masters
constexpr unsigned short kTypeTime = 6;          // a time control point
constexpr unsigned short kTypeWithoutDates = 11; // carries no record date of its own
constexpr unsigned short kDisplayTypeSecondMaster = 1;

constexpr unsigned short kSortKindNone = 1;
constexpr int kStatusNullPoint = 2;
constexpr int kInternalNullPoint = 0x46000000;

constexpr char kDisplayClass[] = "CQDELDisprayColObjectNew";
constexpr char kDataItemClass[] = "CQDELDataDetailObjectNew";

using Entries = std::vector<CQDELDisprayColObjectNew*>;
using Items = std::vector<CQDELDataDetailObjectNew*>;

bool Takes(int area, int wanted) {
    return area == wanted || area == kAreaAll;
}

template <class List> void AppendDisplayEntries(List* list, Entries& out) {
    for (int i = 0; i < list->GetCount(); ++i) {
        CQDELDisprayColObjectNew* entry = nullptr;
        list->GetObjectA(i, &entry);
        out.push_back(entry);
    }
}

// The condition entries of one class, in list order.
template <class Entry>
void AppendConditionEntries(CQDEPCondListNew* list, const char* className, std::vector<Entry*>& out) {
    for (int i = 0; i < list->GetCount(); ++i) {
        auto* entry = static_cast<CZovedizObject*>(list->GetDetailArray()->GetAt(i));
        if (entry != nullptr && entry->IsKindOf(className))
            out.push_back(static_cast<Entry*>(entry));
    }
}

Entries DisplayCandidates(CQDEPLayoutNew& layout, int area) {
    Entries out;
    if (Takes(area, kAreaRows))
        AppendDisplayEntries(layout.GetRowList(), out);
    if (Takes(area, kAreaColumns))
        AppendDisplayEntries(layout.GetColumnList(), out);
    if (Takes(area, kAreaConditions))
        AppendConditionEntries(layout.GetCondList(), kDisplayClass, out);
    return out;
}

// Data list first, then the data-item conditions (areas 4, 3 and 28).
Items DataCandidates(CQDEPLayoutNew& layout, int area) {
    Items out;
    if (Takes(area, kAreaData)) {
        CQDEPDataListNew* data = layout.GetDataList();
        for (int i = 0; i < data->GetCount(); ++i) {
            CQDELDataDetailObjectNew* item = nullptr;
            data->GetObjectA(i, &item);
            out.push_back(item);
        }
    }
    if (Takes(area, kAreaConditions))
        AppendConditionEntries(layout.GetCondList(), kDataItemClass, out);
    return out;
}

// The candidate at `position`, or the refusal `code` outside the list.
template <class Entry> Entry* At(const std::vector<Entry*>& candidates, int position, int code) {
    if (position < 0 || static_cast<std::size_t>(position) >= candidates.size())
        throw lumo::Refusal(code);
    return candidates[static_cast<std::size_t>(position)];
}

// The `occurrence`-th candidate (from 0) whose heading is `head` byte for byte.
template <class Entry>
Entry* ByHeading(const std::vector<Entry*>& candidates, const LUMCString& head, int occurrence, int code) {
    int matches = 0;
    for (Entry* entry : candidates) {
        if (entry == nullptr || !(entry->GetHead() == head))
            continue;
        if (matches == occurrence)
            return entry;
        ++matches;
    }
    throw lumo::Refusal(code);
}

// A border text as the number it is ordered by: its leading numeric text (0 without one), rounded to
// two decimals through its "%.2f" text, which is handed out as well.
double RoundedBorder(const LUMCString& border, LUMCString* text) {
    text->Format("%.2f", std::strtod(border, nullptr));
    return std::strtod(*text, nullptr);
}

// Every lookup needs the session whose server message it clears before it looks.
void BeginLookup(CZovEdizSession* session) {
    if (session == nullptr)
        throw lumo::Refusal(kCodeNoSession);
    session->ClearServerMessage();
}

CControlPoint* PointOf(CQDELDisprayColObjectNew* entry) {
    return entry == nullptr ? nullptr : entry->GetAdmitOb();
}

} // namespace

int CZovEdizDocPageNew::GetControlPointNumber(int location) {
    LUMO_DUMP_SCOPE("CZovEdizDocPageNew::GetControlPointNumber");
    BeginLookup(m_pSession);
    return static_cast<int>(DisplayCandidates(m_Layout, location).size());
}

CControlPoint* CZovEdizDocPageNew::GetControlPoint(const LUMCString& head, int location, int index) {
    LUMO_DUMP_SCOPE("CZovEdizDocPageNew::GetControlPoint");
    BeginLookup(m_pSession);
    return PointOf(ByHeading(DisplayCandidates(m_Layout, location), head, index, kCodeControlPoint));
}

CControlPoint* CZovEdizDocPageNew::GetControlPoint2(int location, int index) {
    LUMO_DUMP_SCOPE("CZovEdizDocPageNew::GetControlPoint2");
    BeginLookup(m_pSession);
    return PointOf(At(DisplayCandidates(m_Layout, location), index, kCodeControlPoint));
}

CDataItem* CZovEdizDocPageNew::GetDataItem(const LUMCString& head, int location, int index) {
    LUMO_DUMP_SCOPE("CZovEdizDocPageNew::GetDataItem");
    BeginLookup(m_pSession);
    // Only one area at a time: the conditions or the data list.
    const Items candidates =
        location == kAreaConditions || location == kAreaData ? DataCandidates(m_Layout, location) : Items{};
    return ByHeading(candidates, head, index, kCodeDataItem);
}

int CZovEdizDocPageNew::GetDataItemNumber(int location) {
    LUMO_DUMP_SCOPE("CZovEdizDocPageNew::GetDataItemNumber");
    BeginLookup(m_pSession);
    return static_cast<int>(DataCandidates(m_Layout, location).size());
}

CDataItem* CZovEdizDocPageNew::GetDataItem2(int location, int index) {
    LUMO_DUMP_SCOPE("CZovEdizDocPageNew::GetDataItem2");
    BeginLookup(m_pSession);
    return At(DataCandidates(m_Layout, location), index, kCodeDataItem);
}

int CZovEdizDocPageNew::GetMasterKind(int location, int index) {
    LUMO_DUMP_SCOPE("CZovEdizDocPageNew::GetMasterKind");
    BeginLookup(m_pSession);
    CQDELDisprayColObjectNew* entry = At(DisplayCandidates(m_Layout, location), index, kCodeControlPoint);
    CQDELAdminPointObjectNew* point = entry == nullptr ? nullptr : entry->GetAdmitOb();
    if (point == nullptr || point->GetType() != kTypeMaster)
        return 0;
    return entry->GetType() == kDisplayTypeSecondMaster ? 1 : 0;
}

CControlPoint* CZovEdizDocPageNew::GetDefaultFixedControlPoint() {
    LUMO_DUMP_SCOPE("CZovEdizDocPageNew::GetDefaultFixedControlPoint");
    const Entries rows = DisplayCandidates(m_Layout, kAreaRows);
    return rows.size() < 2 ? nullptr : PointOf(rows[rows.size() - 2]);
}

// An item without any of the three sort kinds counts as unsorted.
CDataItem* CZovEdizDocPageNew::GetSortSettingDataItem() {
    LUMO_DUMP_SCOPE("CZovEdizDocPageNew::GetSortSettingDataItem");
    for (CQDELDataDetailObjectNew* item : DataCandidates(m_Layout, kAreaData)) {
        if (item == nullptr)
            continue;
        unsigned short kind = kSortKindNone;
        unsigned short second = 0;
        unsigned short third = 0;
        item->GetSortInformation(&kind, &second, &third);
        int accumulate = 0;
        int ratio = 0;
        int abc = 0;
        item->GetORForm(&accumulate, &ratio, &abc);
        if (kind != kSortKindNone || abc != 0)
            return item;
    }
    return nullptr;
}

// Each pass clears the ABC analysis and the sort of the item found. The passes are bounded by the
// number of data items: an item whose setting would not clear must not hold the caller forever.
void CZovEdizDocPageNew::ClearSortSetting() {
    LUMO_DUMP_SCOPE("CZovEdizDocPageNew::ClearSortSetting");
    const int passes = m_Layout.GetDataList()->GetCount();
    for (int pass = 0; pass <= passes; ++pass) {
        CDataItem* item = GetSortSettingDataItem();
        if (item == nullptr)
            return;
        lumo::ClearSortOf(item, m_pDocument);
    }
}

void lumo::ClearSortOf(CDataItem* item, CZovEdizDoc* document) {
    int accumulate = 0, ratio = 0, abc = 0, rank = 0, rankMode = 0, divideMode = 0, divideNum = 0, difference = 0;
    CControlPoint* fixed = nullptr;
    item->GetAggMethodDetail(document, &accumulate, &ratio, &abc, &fixed, &rank, &rankMode, &divideMode, &divideNum,
                             &difference);
    if (abc == 1)
        item->SetAggMethodDetail(document, accumulate, ratio, 0, fixed, rank, rankMode, divideMode, divideNum,
                                 difference);
    int on = 0, displayKind = 0, items = 0;
    CControlPoint* sortPoint = nullptr;
    item->GetSort(document, &on, &sortPoint, &displayKind, &items);
    if (on != 0)
        item->SetSort(document, 0, sortPoint, displayKind, items);
}

// A label the labels lack (fewer labels than borders) is an empty text.
int CZovEdizDocPageNew::SortBorder(StringArray& labels, StringArray& borders, StringArray* sortedLabels,
                                   StringArray* sortedBorders) {
    LUMO_DUMP_SCOPE("CZovEdizDocPageNew::SortBorder");
    sortedLabels->RemoveAll();
    sortedBorders->RemoveAll();
    for (int i = 0; i < borders.GetSize(); ++i) {
        LUMCString text;
        const double value = RoundedBorder(borders.GetAt(i), &text);
        int at = 0;
        for (; at < sortedBorders->GetSize(); ++at) {
            const double sorted = std::strtod(sortedBorders->GetAt(at), nullptr);
            if (sorted == value)
                return 0;
            if (sorted > value)
                break;
        }
        sortedLabels->InsertAt(at, i < labels.GetSize() ? labels.GetAt(i) : LUMCString());
        sortedBorders->InsertAt(at, text);
    }
    return 1;
}

// Reports through *status only: the document turns a status other than 1 into its exception.
void CZovEdizDocPageNew::PropagateTimeInformation(int* status) {
    lumo::DumpLine("LUM_O - CZovEdizDocPageNew::PropagateTimeInformation Start");
    PointerArray points;
    PointerArray rowPoints;
    m_Layout.GetColumnList()->GetViewPoint(&points);
    m_Layout.GetRowList()->GetViewPoint(&rowPoints);
    points.Append(rowPoints);
    for (int i = 0; i < points.GetSize(); ++i) {
        auto* point = static_cast<CQDELAdminPointObjectNew*>(points.GetAt(i));
        if (point == nullptr) {
            *status = kStatusNullPoint;
            if (m_pSession != nullptr)
                m_pSession->SetInternalErrorInfo(kInternalNullPoint, LUMCString());
            lumo::DumpLine("LUM_O - CZovEdizDocPageNew::PropagateTimeInformation Err End");
            return;
        }
        const unsigned short type = point->GetType();
        auto* time = type == kTypeTime ? dynamic_cast<CQDELTimePointObjectNew*>(point) : nullptr;
        if (type == kTypeTime && time == nullptr)
            continue; // of the time type without being a time point: no period, and no record date to give
        if (time != nullptr && time->IsMostRecentInDim() != 0) {
            m_Layout.CopyPeriodToOthersInDimFrom(status, point);
            if (*status != 1) {
                lumo::DumpLine("LUM_O - CZovEdizDocPageNew::PropagateTimeInformation Err End");
                return;
            }
        } else if (type != kTypeWithoutDates && point->GetIsRecordDate() != 0 &&
                   point->IsMostRecentInRecordDate() != 0) {
            m_Layout.CopyRecordDateToOthersInDimFrom(point);
        }
    }
    lumo::DumpLine("LUM_O - CZovEdizDocPageNew::PropagateTimeInformation End");
}
