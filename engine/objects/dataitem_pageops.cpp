// CDataItem: the analyses and the sort of a data item that depend on the document's active page: the
// fixed control point lives in the page's row list and its default depends on every item of the
// page's data list.
//
// The fixed mark is a flag of the control points, so setting it through one item moves it for every
// item of the page. SetAggMethodDetail and SetSort validate as they go: a refusal in a later step
// leaves the earlier steps done. Without an active page there is no row list to ask: code 1.
#include <cinttypes>

#include "callframe.h"
#include "dataitem_internal.h"
#include "document/document.h"
#include "document/layout.h"
#include "document/lists.h"
#include "objects/adminpoint.h"
#include "objects/datadetailobject.h"
#include "objects/dataitem.h"
#include "objects/docpage.h"
#include "session/session.h"

namespace {

constexpr int kErrorNoActivePage = 1;
constexpr int kErrorNopSort = 112;     // a sort on a NOP item
constexpr int kErrorPrevPeriod = 117;  // analyses on an item compared with a previous period
constexpr std::uint16_t kNopForm = 0x11C;
constexpr int kMaxSortItems = 32767;

// Sort types as the item stores them, by sort kind 0, 1 and 2.
constexpr unsigned short kSortTypeOfKind[] = {1, 2, 4};

// The active page of a document; code 38 for a null document, 1 without an active page.
CZovEdizDocPageNew* ActivePage(CZovEdizDoc* document) {
    if (document == nullptr)
        throw lumo::Refusal(lumo::kErrorParam);
    CZovEdizDocPageNew* page = document->GetActiveDocument();
    if (page == nullptr)
        throw lumo::Refusal(kErrorNoActivePage);
    return page;
}

CQDEPRowListNew* RowList(CZovEdizDocPageNew* page) {
    return page->GetLayoutObject()->GetRowList();
}

CQDELAdminPointObjectNew* FixedPoint(CZovEdizDocPageNew* page) {
    CQDELAdminPointObjectNew* fixed = nullptr;
    RowList(page)->GetFixedAdminPoint(&fixed);
    return fixed;
}

// Whether an item carries any analysis or a sort other than ascending by the rows.
bool HasAnalysisOrSort(CDataItem& item) {
    int accumulate = 0;
    int ratio = 0;
    int abc = 0;
    item.GetORForm(&accumulate, &ratio, &abc);
    int rank = 0;
    int rankMode = 0;
    int divide = 0;
    int number = 0;
    item.GetRankInfo(&rank, &rankMode, &divide, &number);
    int difference = 0;
    item.GetDiffOption(&difference);
    unsigned short type = 0;
    unsigned short head = 0;
    unsigned short tail = 0;
    item.GetSortInformation(&type, &head, &tail);
    return accumulate != 0 || ratio != 0 || abc != 0 || rank != 0 || difference != 0 || type != 1;
}

// The fixed control point of the page: the one marked, else, while no item of the data list is
// analysed or sorted, the second-to-last control point of the row list.
CControlPoint* FixedOrDefault(CZovEdizDocPageNew* page) {
    if (CQDELAdminPointObjectNew* fixed = FixedPoint(page))
        return fixed;
    CQDEPLayoutNew* layout = page->GetLayoutObject();
    for (void* slot : *layout->GetDataList()->GetDataArray())
        if (slot != nullptr && HasAnalysisOrSort(*static_cast<CDataItem*>(static_cast<CQDELDataDetailObjectNew*>(slot))))
            return nullptr;
    LUMCArray<void*, void*>& points = *layout->GetRowList()->GetAdminPointArray();
    if (points.GetSize() < 2)
        return nullptr;
    return static_cast<CQDELAdminPointObjectNew*>(points.GetAt(points.GetSize() - 2));
}

// A given fixed control point must stand in the page's row list.
void CheckFixedInRowList(CZovEdizDocPageNew* page, CControlPoint* fixed) {
    if (fixed != nullptr &&
        page->GetLayoutObject()->GetLocateAPO(static_cast<CQDELAdminPointObjectNew*>(fixed)) != 1)
        throw lumo::Refusal(lumo::kErrorParam);
}

void ClearServerMessageOf(CDataItem& item) {
    if (CZovEdizSession* session = item.GetSession())
        session->ClearServerMessage();
}

} // namespace

void CDataItem::GetAggMethodDetail(CZovEdizDoc* document, int* accumulate, int* ratio, int* abc,
                                   CControlPoint** fixed, int* rank, int* rankMode, int* divideMode, int* divideNum,
                                   int* difference) {
    lumo::DataItemDump dump("GetAggMethodDetail");
    *accumulate = *ratio = *abc = 0;
    *rank = 2;
    *rankMode = 1;
    *divideMode = 1;
    *divideNum = 1;
    *difference = 1;
    *fixed = nullptr;
    ClearServerMessageOf(*this);
    CZovEdizDocPageNew* page = ActivePage(document);

    int a = 0;
    int r = 0;
    int b = 0;
    GetORForm(&a, &r, &b);
    *accumulate = a != 0 ? 1 : 0;
    *ratio = r != 0 ? 1 : 0;
    *abc = b != 0 ? 1 : 0;

    int ranked = 0;
    int mode = 0;
    int divided = 0;
    int number = 0;
    GetRankInfo(&ranked, &mode, &divided, &number);
    if (ranked != 0) {
        *rank = 1;
        if (mode == 0)
            *rankMode = 2;
        if (divided != 0) {
            *divideMode = 2;
            *divideNum = number;
        }
    }
    int diff = 0;
    GetDiffOption(&diff);
    if (diff == 0)
        *difference = 2;
    *fixed = FixedOrDefault(page);
}

void CDataItem::GetAggMethodDetail(CZovEdizDoc* document, int* accumulate, int* ratio, int* abc,
                                   CControlPoint** fixed) {
    int rank = 0;
    int rankMode = 0;
    int divideMode = 0;
    int divideNum = 0;
    int difference = 0;
    GetAggMethodDetail(document, accumulate, ratio, abc, fixed, &rank, &rankMode, &divideMode, &divideNum,
                       &difference);
}

void CDataItem::SetAggMethodDetail(CZovEdizDoc* document, int accumulate, int ratio, int abc, CControlPoint* fixed,
                                   int rank, int rankMode, int divideMode, int divideNum, int difference) {
    lumo::DataItemDump dump("SetAggMethodDetail");
    lumo::ApiFrame frame(this, lumo::kDiSetAggMethodDetail);
    frame.Enter("nAccumulate=%d, nRatio=%d, nABC=%d, pFixedCPoint=%" PRIxPTR
                ", nRank=%d, RankMode=%d, DivideMode=%d, DivideNum=%d, Diff=%d",
                accumulate, ratio, abc, KestTracePointer(fixed), rank, rankMode, divideMode, divideNum, difference);
    if (IsExpDataItem())
        throw lumo::Refusal(lumo::kErrorType);
    if (GetIsUsedInExpression() > 0)
        throw lumo::Refusal(lumo::kErrorUsedInExpression);
    if (GetIsCompPrev() != 0) {
        int unit = 0;
        int count = 0;
        int method = 0;
        int unitKind = 0;
        GetPrevAggInfo(&unit, &count, &method, &unitKind);
        if (method != 0)
            throw lumo::Refusal(kErrorPrevPeriod);
    }
    // A NOP item takes no analysis: the call returns normally and changes nothing.
    if (GetForm() == kNopForm &&
        (accumulate == 1 || ratio == 1 || abc == 1 || rank == 1 || difference == 1)) {
        frame.Exit("%s", "KEST_DATAITEM_METHOD_NOP");
        return;
    }
    frame.ClearServerMessage();
    CZovEdizDocPageNew* page = ActivePage(document);
    CheckFixedInRowList(page, fixed);
    if (!lumo::IsOneOf(accumulate, {0, 1}) || !lumo::IsOneOf(ratio, {0, 1}) || !lumo::IsOneOf(abc, {0, 1}))
        throw lumo::Refusal(lumo::kErrorParam);
    SetORFrom(accumulate, ratio, abc);
    if (CQDELAdminPointObjectNew* current = FixedPoint(page))
        current->SetFixedItem(0);
    if (fixed != nullptr)
        fixed->SetFixedItem(1);
    SetRankInfo(rank == 1 ? 1 : 0, rankMode == 1 ? 1 : 0, divideMode == 2 ? 1 : 0, divideNum);
    SetDiffOption(difference == 1 ? 1 : 0);
    ChangeDataFormat();
    frame.Exit("%s", "");
}

void CDataItem::SetAggMethodDetail(CZovEdizDoc* document, int accumulate, int ratio, int abc, CControlPoint* fixed) {
    SetAggMethodDetail(document, accumulate, ratio, abc, fixed, 2, 2, 1, 1, 2);
}

void CDataItem::GetSort(CZovEdizDoc* document, int* sortKind, CControlPoint** fixed, int* displayKind, int* items) {
    lumo::DataItemDump dump("GetSort");
    lumo::EmptyEnterWithoutSession(this, lumo::kDiGetSort);
    lumo::ApiFrame frame(this, lumo::kDiGetSort);
    frame.EnterOnce("pZovEdizDoc=%" PRIxPTR, KestTracePointer(document));
    frame.ClearServerMessage();
    CZovEdizDocPageNew* page = ActivePage(document);

    unsigned short type = 0;
    unsigned short head = 0;
    unsigned short tail = 0;
    GetSortInformation(&type, &head, &tail);
    for (int kind = 0; kind < 3; ++kind)
        if (kSortTypeOfKind[kind] == type)
            *sortKind = kind;
    if (head != 0) {
        *displayKind = 1;
        *items = head;
    } else if (tail != 0) {
        *displayKind = 2;
        *items = tail;
    } else {
        *displayKind = 0;
        *items = 0;
    }
    *fixed = FixedOrDefault(page);
    frame.Exit("nSortKind=%d, pFixedCPoint=%" PRIxPTR ",nDisplayKind=%d, nItems=%d", *sortKind,
               KestTracePointer(*fixed), *displayKind, *items);
}

void CDataItem::SetSort(CZovEdizDoc* document, int sortKind, CControlPoint* fixed, int displayKind, int items) {
    lumo::DataItemDump dump("SetSort");
    ClearServerMessageOf(*this);
    CZovEdizDocPageNew* page = ActivePage(document);
    if (IsExpDataItem())
        throw lumo::Refusal(lumo::kErrorType);
    if (GetIsUsedInExpression() > 0)
        throw lumo::Refusal(lumo::kErrorUsedInExpression);
    if (GetForm() == kNopForm && sortKind != 0)
        throw lumo::Refusal(kErrorNopSort);
    CheckFixedInRowList(page, fixed);
    if ((displayKind == 1 || displayKind == 2) && (items < 1 || items > kMaxSortItems))
        throw lumo::Refusal(lumo::kErrorParam);
    if (sortKind < 0 || sortKind > 2)
        throw lumo::Refusal(lumo::kErrorParam);
    const unsigned short type = kSortTypeOfKind[sortKind];
    unsigned short head = 0;
    unsigned short tail = 0;
    if (displayKind == 1)
        head = static_cast<unsigned short>(items);
    else if (displayKind == 2)
        tail = static_cast<unsigned short>(items);
    else if (displayKind != 0)
        throw lumo::Refusal(lumo::kErrorParam);
    SetSortInformation(type, head, tail);
    if (sortKind != 0)
        if (CQDELAdminPointObjectNew* current = FixedPoint(page))
            current->SetFixedItem(0);
    if (fixed != nullptr)
        fixed->SetFixedItem(1);
}
