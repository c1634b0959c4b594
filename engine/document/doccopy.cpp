// CZovEdizDoc: carrying a changed period or detail of a control point from the active page to the
// other pages, so that the pages of one report keep asking for the same periods.
//
// A page may lack what the active page has (no time-span entry, a shorter row list): such a page
// keeps what it has and the walk goes on with the next one.
#include "document/document.h"
#include "document/layout.h"
#include "document/lists.h"
#include "lumvw.h"
#include "objects/adminpoint.h"
#include "objects/displaycolumn.h"
#include "objects/docpage.h"
#include "serveraccess/getinfo.h"

namespace {

// Internal types (GetType) that the row copy treats apart.
constexpr unsigned short kTimePointType = 6;
constexpr unsigned short kNoDetailCopyType = 11;

// The control point of the first time-span entry of a page, or null.
CQDELAdminPointObjectNew* FirstTimeSpanPoint(CZovEdizDocPageNew* page) {
    CQDEPTimeSpanListNew* list = page->GetLayoutObject()->GetTimeSpanList();
    if (list->GetCount() == 0)
        return nullptr;
    CQDELDisprayColObjectNew* entry = nullptr;
    list->GetObjectA(0, &entry);
    return entry == nullptr ? nullptr : entry->GetAdmitOb();
}

bool InTimeSpanList(CZovEdizDocPageNew* page, const CControlPoint* point) {
    CQDEPTimeSpanListNew* list = page->GetLayoutObject()->GetTimeSpanList();
    for (void* slot : *list->GetDisplayPointArray()) {
        auto* entry = static_cast<CQDELDisprayColObjectNew*>(slot);
        if (entry != nullptr && static_cast<CControlPoint*>(entry->GetAdmitOb()) == point)
            return true;
    }
    return false;
}

// The control points of a page's row list, in list order.
LUMCArray<void*, void*>& RowPoints(CZovEdizDocPageNew* page) {
    return *page->GetLayoutObject()->GetRowList()->GetAdminPointArray();
}

CQDELAdminPointObjectNew* RowPointAt(LUMCArray<void*, void*>& points, int index) {
    if (index < 0 || index >= points.GetSize())
        return nullptr;
    return static_cast<CQDELAdminPointObjectNew*>(points.GetAt(index));
}

// The source's detail, and its record dates when it keeps them.
void CopyDetail(CZovEdizDocPageNew* page, CQDELAdminPointObjectNew* target, CQDELAdminPointObjectNew* source) {
    target->CopyDetailInfo(*source);
    if (source->GetIsRecordDate() != 0)
        page->GetLayoutObject()->CopyRecordDateToOthersInDimFrom(source);
}

// The source's aggregation period and show-total flag, and its record date when it keeps one (a
// base date set on a time point goes to the other pages this way).
void CopyAggregation(CControlPoint* target, CControlPoint* source) {
    DICDateInfo from{};
    DICDateInfo to{};
    DICDateInfo relativeFrom{};
    DICDateInfo relativeTo{};
    int kind = 0;
    source->GetDateAgg(&from, &to, &relativeFrom, &relativeTo, &kind, 0);
    const int total = source->GetIsDispTotal();
    target->SetDateAgg(from, to);
    target->SetSoutaiDateAgg(relativeFrom, relativeTo);
    target->SetAllFlagAgg(kind);
    target->SetIsDispTotal(total);
    int year = 0;
    int month = 0;
    int day = 0;
    if (source->GetIsRecordDate() != 0 && source->GetRecordDate(&year, &month, &day, 0) != 0 && year != 0)
        target->SetRecordDate(year, month, day);
}

} // namespace

int CZovEdizDoc::CopyToAllPage_TimeSpan() {
    CZovEdizDocPageNew* active = GetActiveDocument();
    if (m_DocPageArray.GetSize() <= 1 || active == nullptr)
        return 1;
    CQDELAdminPointObjectNew* source = FirstTimeSpanPoint(active);
    if (source == nullptr)
        return 1;
    DICDateInfo from{};
    DICDateInfo to{};
    DICDateInfo relativeFrom{};
    DICDateInfo relativeTo{};
    int kind = 0;
    source->GetDateCond(&from, &to, &relativeFrom, &relativeTo, &kind, 0);
    for (void* slot : m_DocPageArray) {
        auto* page = static_cast<CZovEdizDocPageNew*>(slot);
        if (page == nullptr || page == active)
            continue;
        CQDELAdminPointObjectNew* target = FirstTimeSpanPoint(page);
        if (target == nullptr)
            continue;
        target->SetDateCond(from, to);
        target->SetSoutaiDateCond(relativeFrom, relativeTo);
        target->SetAllFlagCond(kind);
    }
    return 1;
}

int CZovEdizDoc::CopyToAllPage_Row(CControlPoint* point) {
    CZovEdizDocPageNew* active = GetActiveDocument();
    if (m_DocPageArray.GetSize() <= 1 || active == nullptr || point == nullptr)
        return 1;
    if (InTimeSpanList(active, point))
        return CopyToAllPage_TimeSpan();
    LUMCArray<void*, void*>& activeRow = RowPoints(active);
    int k = -1;
    for (int i = 0; i < activeRow.GetSize(); ++i)
        if (static_cast<CControlPoint*>(static_cast<CQDELAdminPointObjectNew*>(activeRow.GetAt(i))) == point) {
            k = i;
            break;
        }
    if (k < 0)
        return 1;
    // Found in the row list, so it is a control point object.
    auto* source = static_cast<CQDELAdminPointObjectNew*>(point);
    const bool allValue = CQDEIGetInfo().IsDataAllValue(source->GetViewPointId()) != 0;
    const unsigned short type = source->GetType();
    for (void* slot : m_DocPageArray) {
        auto* page = static_cast<CZovEdizDocPageNew*>(slot);
        if (page == nullptr || page == active)
            continue;
        LUMCArray<void*, void*>& row = RowPoints(page);
        if (allValue) {
            if (CQDELAdminPointObjectNew* target = RowPointAt(row, k))
                CopyDetail(page, target, source);
        } else if (type == kTimePointType) {
            CQDELAdminPointObjectNew* atK = RowPointAt(row, k);
            if (atK == nullptr)
                continue;
            CopyAggregation(atK, source);
            for (void* other : row) {
                auto* target = static_cast<CQDELAdminPointObjectNew*>(other);
                if (target != nullptr && target != atK && target->GetType() == kTimePointType)
                    CopyAggregation(target, source);
            }
        } else if (type != kNoDetailCopyType) {
            for (void* other : row) {
                auto* target = static_cast<CQDELAdminPointObjectNew*>(other);
                if (target != nullptr && target->GetViewPointId() == source->GetViewPointId()) {
                    CopyDetail(page, target, source);
                    break;
                }
            }
        }
    }
    return 1;
}
