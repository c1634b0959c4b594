// The drill jump of a page: from one head cell of an executed result (a row head, a column head or
// the heading corner) a new report document is built whose single page has this page's layout,
// narrowed to the categories of the cell, with one further control point, the jump target, placed
// right after the selected head.
//
// The protocol is StartDrillJump (check the cell, make the document, list the candidates),
// CreateDrillJumpDoc (place the chosen candidate and hand the document out) and EndDrillJump (drop
// the candidates and a document not handed out); CreateDrillStepDoc runs all three with the first
// candidate. The drill state lives on this page, the source; the preparation and the placement run
// on the drill document's page and read the source's state.
//
// Ownership: the page owns the candidates and their work objects (one route list per candidate) until
// EndDrillJump, and the document until CreateDrillJumpDoc hands it out; the layout of the new page
// holds copies of what it is given, so deleting every candidate is right, the chosen one included.
// A document handed out belongs to the caller, and nothing here deletes it any more.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <set>
#include <vector>

#include "callframe.h"
#include "command/newclass.h"
#include "docpage_drill_internal.h"
#include "document/document.h"
#include "document/layout.h"
#include "document/lists.h"
#include "dump_scope.h"
#include "objects/adminpoint.h"
#include "objects/controlpoint.h"
#include "objects/datadetailobject.h"
#include "objects/displaycolumn.h"
#include "objects/docpage.h"
#include "objects/groupingid.h"
#include "objects/timepoint.h"
#include "objects/timetemplate.h"
#include "serveraccess/command.h"
#include "serveraccess/dictionaryinfo.h"
#include "session/apitrace.h"
#include "session/exception.h"
#include "session/session.h"

namespace {

constexpr int kCodeExecute = 13;      // KEST_ERROR_EXECUTE: no session or no open result
constexpr int kCodeControlPoint = 17; // KEST_ERROR_CONTROLPOINT
constexpr int kCodeParam = 38;        // KEST_ERROR_PARAM
constexpr int kCodeHead3Items = 54;   // KEST_ERROR_ADD_HEAD3ITEMS
constexpr int kCodeSideMax = 56;      // KEST_ERROR_ADD_SIDEMAX
constexpr int kCodeSame = 58;         // KEST_ERROR_ADD_SAME
constexpr int kCodeSimilar = 61;      // KEST_ERROR_ADD_SIMILER
constexpr int kCodeLayoutType = 97;   // a detail list or a layout without columns
constexpr int kCodeOutsideHeads = 98; // the cell lies outside the heads, or has no category
constexpr int kCodeNoDrill = 99;      // no drill document, or no candidates
constexpr int kCodeFailed = 102;      // a step of the preparation or the placement failed

constexpr unsigned int kFrameRowHead = 1;
constexpr unsigned int kFrameColumnHead = 2;
constexpr unsigned int kFrameCorner = 8;
constexpr int kDrillKindJump = 0;

constexpr int kRowLimit = 509;
constexpr int kColumnLimit = 3;

using lumo::drill::Columns;
using lumo::drill::DisplayColumnsOf;
using lumo::drill::EntryAt;
using lumo::drill::Fault;
using lumo::drill::kTypeMaster;
using lumo::drill::kTypeMasterCode;
using lumo::drill::kTypeTimePoint;
using lumo::drill::kTypeTimeTemplate;
constexpr unsigned short kDisplayTypeMasterOne = 1;
constexpr unsigned short kDisplayTypeMasterZero = 2;

using StringArray = CZovEdizDocPageNew::StringArray;
using UIntArray = CZovEdizDocPageNew::UIntArray;
using PointerArray = CZovEdizDocPageNew::PointerArray;

// The control-point types a head may have.
bool Placeable(unsigned short type) {
    return (type >= 1 && type <= 6) || type == 11 || type == 12;
}

CQDELDisprayColObjectNew* FirstOfDisplayType(const Columns& columns, unsigned short type) {
    for (CQDELDisprayColObjectNew* column : columns)
        if (column->GetType() == type)
            return column;
    return nullptr;
}

// ---- The reaction to the placement check ------------------------------------------------------------

enum class Reaction : std::uint8_t {
    kRefuse,               // the code of the row
    kPlace,                // the display column as it is
    kPlaceOtherColumn,     // rows: the point's column of the other display type, when not shown yet
    kPlaceMasterZero,      // columns: a master-one column of a two-master point gives way to master zero
    kPlaceUnlessMasterOne, // columns: a master-one column of a two-master point is refused with 58
};

struct VerdictRow {
    int verdict;
    Reaction rows;
    int rowsCode;
    Reaction columns;
    int columnsCode;
};

// What the placement makes of each verdict of the layout's check; any verdict not listed gives 102.
constexpr VerdictRow kVerdicts[] = {
    {0, Reaction::kPlace, 0, Reaction::kPlaceMasterZero, 0},
    {1, Reaction::kPlaceOtherColumn, 0, Reaction::kRefuse, kCodeSimilar},
    {2, Reaction::kRefuse, kCodeSimilar, Reaction::kRefuse, kCodeSame},
    {3, Reaction::kPlace, 0, Reaction::kRefuse, kCodeSimilar},
    {4, Reaction::kRefuse, kCodeSimilar, Reaction::kPlaceUnlessMasterOne, 0},
    {5, Reaction::kPlace, 0, Reaction::kRefuse, kCodeSimilar},
    {6, Reaction::kRefuse, kCodeSimilar, Reaction::kPlaceMasterZero, 0},
    {7, Reaction::kPlace, 0, Reaction::kRefuse, kCodeSimilar},
    {8, Reaction::kRefuse, kCodeSimilar, Reaction::kPlaceMasterZero, 0},
    {9, Reaction::kPlace, 0, Reaction::kRefuse, kCodeSimilar},
    {10, Reaction::kRefuse, kCodeSimilar, Reaction::kPlaceMasterZero, 0},
    {99, Reaction::kRefuse, kCodeSimilar, Reaction::kRefuse, kCodeSimilar},
};

// Some row head already shows the column `columnId` of the point `viewPointId` along one of its
// routes to `tables`.
bool RowShows(CQDEPRowListNew* rows, std::uint32_t columnId, std::uint32_t viewPointId, StringArray& routes,
              StringArray& tables) {
    for (int i = 0; i < rows->GetCount(); ++i) {
        CQDELDisprayColObjectNew* entry = EntryAt(rows, static_cast<unsigned int>(i));
        CQDELAdminPointObjectNew* point = entry == nullptr ? nullptr : entry->GetAdmitOb();
        if (point == nullptr || entry->GetId() != columnId)
            continue;
        for (int t = 0; t < tables.GetSize(); ++t) {
            QDEO_GroupingId own;
            LUMCString key = tables.GetAt(t);
            point->GetGroupingId(key, &own);
            if (own.m_strKey.bytes() == tables.GetAt(t).bytes() && own.m_strRoute.bytes() == routes.GetAt(t).bytes() &&
                own.m_dwId == viewPointId)
                return true;
        }
    }
    return false;
}

// The view point the check found, or null for the marker (a parent on neither axis).
CQDELAdminPointObjectNew* PointOrNull(void* entry) {
    return entry == CQDEPLayoutNew::kMarker ? nullptr : static_cast<CQDELAdminPointObjectNew*>(entry);
}

// The record date of `from` (its own, not the dictionary's default) goes to `to`.
void CopyRecordDate(CQDELAdminPointObjectNew* from, CQDELAdminPointObjectNew* to) {
    int year = 0, month = 0, day = 0;
    from->GetRecordDate(&year, &month, &day, 0);
    to->SetRecordDate(year, month, day);
}

} // namespace

// ---- The drill state ----------------------------------------------------------------------------------

void CZovEdizDocPageNew::SetDrillFrameType(unsigned int frame) {
    LUMO_DUMP_SCOPE("CZovEdizDocPageNew::SetDrillFrameType");
    m_DrillFrameType = frame;
}

unsigned int CZovEdizDocPageNew::GetDrillFrameType() {
    lumo::DumpLine("LUM_O - CZovEdizDocPageNew::GetDrillFrameType");
    return m_DrillFrameType;
}

void CZovEdizDocPageNew::SetDrillCell(UIntArray& cell1, UIntArray& cell2, UIntArray& cell3) {
    LUMO_DUMP_SCOPE("CZovEdizDocPageNew::SetDrillCell");
    m_DrillCell1 = cell1;
    m_DrillCell2 = cell2;
    m_DrillCell3 = cell3;
}

// The arrays are parallel; an entry whose (first, second) pair was kept before is a repeat.
void CZovEdizDocPageNew::GetDrillCell(UIntArray* cell1, UIntArray* cell2, UIntArray* cell3) {
    LUMO_DUMP_SCOPE("CZovEdizDocPageNew::GetDrillCell");
    cell1->RemoveAll();
    cell2->RemoveAll();
    cell3->RemoveAll();
    const int n = std::min({m_DrillCell1.GetSize(), m_DrillCell2.GetSize(), m_DrillCell3.GetSize()});
    for (int i = 0; i < n; ++i) {
        bool repeat = false;
        for (int k = 0; k < cell1->GetSize() && !repeat; ++k)
            repeat = cell1->GetAt(k) == m_DrillCell1.GetAt(i) && cell2->GetAt(k) == m_DrillCell2.GetAt(i);
        if (repeat)
            continue;
        cell1->Add(m_DrillCell1.GetAt(i));
        cell2->Add(m_DrillCell2.GetAt(i));
        cell3->Add(m_DrillCell3.GetAt(i));
    }
}

void CZovEdizDocPageNew::SetTargetPtblIdForDrillJump(StringArray& tables) {
    LUMO_DUMP_SCOPE("CZovEdizDocPageNew::SetTargetPtblIdForDrillJump");
    m_DrillJumpTargetPtblIds = tables;
}

void CZovEdizDocPageNew::GetTargetPtblIdForDrillJump(StringArray* tables) {
    LUMO_DUMP_SCOPE("CZovEdizDocPageNew::GetTargetPtblIdForDrillJump");
    *tables = m_DrillJumpTargetPtblIds;
}

void CZovEdizDocPageNew::SetDrillKind(int kind) {
    LUMO_DUMP_SCOPE("CZovEdizDocPageNew::SetDrillKind");
    m_DrillKind = kind;
}

int CZovEdizDocPageNew::GetDrillKind() {
    lumo::DumpLine("LUM_O - CZovEdizDocPageNew::GetDrillKind");
    return m_DrillKind;
}

void CZovEdizDocPageNew::SetDCOForDrillJump(CQDELDisprayColObjectNew* head) {
    LUMO_DUMP_SCOPE("CZovEdizDocPageNew::SetDCOForDrillJump");
    m_pDrillJumpDCO = head;
}

CQDELDisprayColObjectNew* CZovEdizDocPageNew::GetDCOForDrillJump() {
    lumo::DumpLine("LUM_O - CZovEdizDocPageNew::GetDCOForDrillJump");
    return m_pDrillJumpDCO;
}

void CZovEdizDocPageNew::SetInsertIndexForDrillJump(int index) {
    LUMO_DUMP_SCOPE("CZovEdizDocPageNew::SetInsertIndexForDrillJump");
    m_DrillJumpInsertIndex = index;
}

int CZovEdizDocPageNew::GetInsertIndexForDrillJump() {
    lumo::DumpLine("LUM_O - CZovEdizDocPageNew::GetInsertIndexForDrillJump");
    return m_DrillJumpInsertIndex;
}

// Both drills start from an executed result with a column axis.
void CZovEdizDocPageNew::BeginDrill() {
    if (m_pSession != nullptr)
        m_pSession->ClearServerMessage();
    if (m_pSession == nullptr || !HasResult())
        throw lumo::Refusal(kCodeExecute);
    const int layoutType = m_Layout.GetLayoutType();
    if (layoutType == 1 || layoutType == 2)
        throw lumo::Refusal(kCodeLayoutType);
}

// A document handed out belongs to its caller; only one still ours goes.
void CZovEdizDocPageNew::DropDrillDocument() {
    if (m_pDrillDoc != nullptr && m_DrillDocHandedOut == 0)
        delete m_pDrillDoc;
    m_pDrillDoc = nullptr;
    m_DrillDocHandedOut = 0;
}

void CZovEdizDocPageNew::DeleteDrillJumpObjects() {
    for (CControlPoint* target : m_DrillJumpTargets)
        delete target;
    m_DrillJumpTargets.clear();
    for (int i = 0; i < m_DrillJumpWorkObjects.GetSize(); ++i)
        delete static_cast<StringArray*>(m_DrillJumpWorkObjects.GetAt(i));
    m_DrillJumpWorkObjects.RemoveAll();
}

// ---- The public protocol ----------------------------------------------------------------------------

// `first` and `second` are the cell's two coordinates as the frame type reads them: a row-head cell
// gives the record number and the row-head position, a column-head cell the column-head position and
// the result column (pattern times data items plus the item), the heading corner a column-head
// position (the column-head count for the line of the row heads) and the row-head position.
void CZovEdizDocPageNew::StartDrillJump(int frameType, unsigned int first, unsigned int second, CControlPoint** source,
                                        std::vector<CControlPoint*>* targets) {
    LUMO_DUMP_SCOPE("CZovEdizDocPageNew::StartDrillJump");
    BeginDrill();
    const auto rows = static_cast<unsigned int>(m_Layout.GetRowList()->GetCount());
    const auto columns = static_cast<unsigned int>(m_Layout.GetColumnList()->GetCount());
    if ((rows == 0 && columns == 0) || targets == nullptr)
        throw lumo::Refusal(kCodeParam);

    const auto frame = static_cast<unsigned int>(frameType);
    bool inside = false;
    switch (frame) {
    case kFrameCorner:
        inside = first < columns + 1 && second < rows && rows != 0;
        break;
    case kFrameRowHead:
        inside = second < rows && rows != 0;
        break;
    case kFrameColumnHead:
        inside = first < columns && columns != 0;
        break;
    default:
        throw lumo::Refusal(kCodeParam);
    }
    if (!inside)
        throw lumo::Refusal(kCodeOutsideHeads);

    UIntArray cell1, cell2, cell3;
    if (frame == kFrameColumnHead) {
        // The data list may have been emptied since the execution: nothing to divide by.
        const auto items = static_cast<unsigned int>(m_Layout.GetDataList()->GetCount());
        if (items == 0)
            throw lumo::Refusal(kCodeParam);
        cell1.Add(second / items);
        cell2.Add(first);
        cell3.Add(second % items);
    } else {
        cell1.Add(0);
        cell2.Add(first);
        cell3.Add(second);
    }
    SetDrillFrameType(frame);
    SetDrillCell(cell1, cell2, cell3);

    DropDrillDocument();
    m_pDrillJumpDCO = nullptr;
    DeleteDrillJumpObjects();
    auto document = std::make_unique<CZovEdizDoc>();
    document->SetSession(m_pSession);
    m_pDrillDoc = document.release();

    if (DoCalculate() != 0) {
        CQDEPDataListNew* data = m_Layout.GetDataList();
        for (int i = 0; i < data->GetCount(); ++i) {
            CQDELDataDetailObjectNew* item = nullptr;
            data->GetObjectA(i, &item);
            if (item != nullptr && item->IsExpObject() != 0)
                item->ExpObArrayToIdArray(data);
        }
    }

    CZovEdizDocPageNew* page = m_pDrillDoc->GetActiveDocument();
    const int rc = page == nullptr ? kCodeFailed : page->PrepareDrillJump(this, kDrillKindJump, source, targets);
    if (rc != 0) {
        targets->clear();
        DeleteDrillJumpObjects();
        delete m_pDrillDoc;
        m_pDrillDoc = nullptr;
        m_pDrillJumpDCO = nullptr;
        throw lumo::ServerFailure(m_pSession, rc);
    }
}

// The end record has a name of its own and is written only when the document is handed out.
CZovEdizDoc* CZovEdizDocPageNew::CreateDrillJumpDoc(CControlPoint* target) {
    lumo::DumpLine("LUM_O - CZovEdizDocPageNew::CreateDrillJumpDoc Start");
    if (m_pSession != nullptr)
        m_pSession->ClearServerMessage();
    CZovEdizDocPageNew* page = m_pDrillDoc == nullptr ? nullptr : m_pDrillDoc->GetActiveDocument();
    if (page == nullptr)
        throw lumo::Refusal(kCodeNoDrill);
    int status = 1;
    const int rc = page->DoDrillJump(&status, this, target);
    if (status != 1)
        throw lumo::InternalError(m_pSession, status);
    if (rc != 0)
        throw lumo::ServerFailure(m_pSession, rc);
    lumo::DumpLine("LUM_O - CZovEdizDocPageNew::CreateDrillJump End");
    m_DrillDocHandedOut = 1;
    return m_pDrillDoc;
}

void CZovEdizDocPageNew::EndDrillJump() {
    LUMO_DUMP_SCOPE("CZovEdizDocPageNew::EndDrillJump");
    DeleteDrillJumpObjects();
    DropDrillDocument();
    m_pDrillJumpDCO = nullptr;
}

// Any failure leaves the page idle; the exception keeps its code and text and is on the server
// exactly when it carries a text.
CZovEdizDoc* CZovEdizDocPageNew::CreateDrillStepDoc(int frameType, unsigned int first, unsigned int second) {
    LUMO_DUMP_SCOPE("CZovEdizDocPageNew::CreateDrillStepDoc");
    if (m_pSession != nullptr)
        m_pSession->ClearServerMessage();
    const auto idleOnFailure = [this](auto&& step) {
        try {
            return step();
        } catch (const CZovEdizException& caught) {
            EndDrillJump();
            throw lumo::Translated(caught, lumo::OnServer::kWhenMessage);
        }
    };
    CControlPoint* selected = nullptr;
    std::vector<CControlPoint*> candidates;
    idleOnFailure([&] {
        StartDrillJump(frameType, first, second, &selected, &candidates);
        return 0;
    });
    if (candidates.empty()) {
        EndDrillJump();
        throw lumo::Refusal(kCodeControlPoint);
    }
    CZovEdizDoc* document = idleOnFailure([&] { return CreateDrillJumpDoc(candidates.front()); });
    EndDrillJump();
    return document;
}

// ---- The preparation, on the drill document's page ---------------------------------------------------

int CZovEdizDocPageNew::PrepareDrillJump(CZovEdizDocPageNew* source, int kind, CControlPoint** selected,
                                         std::vector<CControlPoint*>* candidates) {
    LUMO_DUMP_SCOPE("CZovEdizDocPageNew::PreapareDrillJump");
    const auto steps = [&]() -> int {
        if (m_pSession != nullptr)
            m_pSession->ClearServerMessage();
        if (candidates == nullptr || source == nullptr)
            return kCodeParam;

        // The copied layout, bound to this page's document; expression items find their operands
        // among this page's data items again.
        m_Layout = source->m_Layout;
        m_Layout.SetDocument(m_pDocument);
        lumo::drill::BindCopiedItems(m_Layout, m_pDocument, source->DoCalculate() != 0);

        UIntArray cell1, cell2, cell3;
        source->GetDrillCell(&cell1, &cell2, &cell3);
        const unsigned int frame = source->GetDrillFrameType();
        if (cell1.GetSize() == 0 || cell2.GetSize() == 0 || cell3.GetSize() == 0)
            return kCodeParam;

        // The selected head and the position after it.
        const auto columnCount = static_cast<unsigned int>(m_Layout.GetColumnList()->GetCount());
        CQDELDisprayColObjectNew* head = nullptr;
        unsigned int at = 0;
        switch (frame) {
        case kFrameCorner:
            if (cell2.GetAt(0) == columnCount) {
                at = cell3.GetAt(0);
                head = EntryAt(m_Layout.GetRowList(), at);
            } else {
                at = cell2.GetAt(0);
                head = EntryAt(m_Layout.GetColumnList(), at);
            }
            break;
        case kFrameRowHead:
            at = *std::min_element(cell3.begin(), cell3.end());
            head = EntryAt(m_Layout.GetRowList(), at);
            break;
        case kFrameColumnHead:
            at = *std::min_element(cell2.begin(), cell2.end());
            head = EntryAt(m_Layout.GetColumnList(), at);
            break;
        default:
            return kCodeParam;
        }
        CQDELAdminPointObjectNew* point = head == nullptr ? nullptr : head->GetAdmitOb();
        if (point == nullptr)
            return Fault(m_pSession, this, "PreapareDrillJump", __LINE__, kCodeParam);

        // The heads of the selected cells' drill hierarchies take the cells' categories.
        if (frame == kFrameRowHead || frame == kFrameColumnHead) {
            const COLTYPE axis = frame == kFrameRowHead ? COLTYPE_ROW : COLTYPE_COLUMN;
            StringArray fields;
            UIntArray levels, positions;
            if (GetMinimumItemIndexsForConditionForDrillJump(axis, source, &fields, &levels, &positions) == 0)
                return kCodeParam;
            const UIntArray& cells = frame == kFrameRowHead ? cell2 : cell1;
            for (unsigned int cell : cells) {
                UIntArray ids;
                for (unsigned int position : positions)
                    ids.Add(static_cast<unsigned int>(
                        source->GetIdCate(axis, static_cast<int>(position), static_cast<long>(cell))));
                CQDEICommand* command = source->m_pCommand == nullptr ? nullptr : source->m_pCommand->GetCommandPtr();
                const int rc =
                    LayoutSetTargetCellForDrillJump(command, ids, fields, levels, positions, static_cast<int>(frame));
                if (rc != 0)
                    return rc;
            }
        }

        // The tables the selected control point reaches by a route.
        StringArray parents, tables, routes;
        m_Layout.GetPatblid(&parents);
        for (int t = 0; t < parents.GetSize(); ++t) {
            LUMCString table = parents.GetAt(t);
            LUMCString route, second, third;
            point->GetRoute(table, &route, &second, &third);
            if (route.IsEmpty() == 0) {
                tables.Add(table);
                routes.Add(route);
            }
        }

        // The candidates the dictionary reaches by joins from the selected control point.
        source->DeleteDrillJumpObjects();
        if (m_pSession == nullptr)
            return kCodeControlPoint;
        CQDEIDictionaryInfo::IdList ids, dictionaryTypes, dataTypes, rawNumbers, further1, further2;
        CQDEIDictionaryInfo::StringList names, pathNames;
        CQDEIDictionaryInfo::FlagList icons, markers, recordDates;
        CQDEIDictionaryInfo::ShortList types;
        CQDEIDictionaryInfo info;
        if (info.GetAdminPointJoinFromPathName(
                m_pSession->GetCVT(), m_pSession->GetRegMegPtr(), point->GetViewPointId(), routes, tables, &ids, &names,
                &source->m_DrillJumpWorkObjects, &icons, &dictionaryTypes, &markers, &dataTypes, &types, &rawNumbers,
                &further1, &further2, &recordDates, &pathNames) == 0) {
            source->DeleteDrillJumpObjects();
            return kCodeControlPoint;
        }
        if (ids.GetSize() == 0) {
            source->DeleteDrillJumpObjects();
            return kCodeControlPoint;
        }
        for (int i = 0; i < ids.GetSize(); ++i) {
            const unsigned short type = i < types.GetSize() ? types.GetAt(i) : 0;
            std::unique_ptr<CQDELAdminPointObjectNew> candidate =
                lumo::drill::MakeDictionaryPoint(m_pSession, m_pDocument, type);
            candidate->SetData(ids.GetAt(i), i < names.GetSize() ? names.GetAt(i) : LUMCString(),
                               i < dataTypes.GetSize() ? dataTypes.GetAt(i) : 0, type,
                               i < dictionaryTypes.GetSize() ? dictionaryTypes.GetAt(i) : 0);
            candidate->SetIconType(static_cast<unsigned short>(i < icons.GetSize() ? icons.GetAt(i) : 0));
            candidate->SetIsRecordDate(i < recordDates.GetSize() && recordDates.GetAt(i) == 1 ? 1 : 0);
            source->m_DrillJumpTargets.push_back(candidate.get());
            candidate.release();
        }

        if (selected != nullptr)
            *selected = point;
        *candidates = source->m_DrillJumpTargets;
        source->SetTargetPtblIdForDrillJump(tables);
        source->SetDrillKind(kind);
        source->SetDCOForDrillJump(head);
        source->SetInsertIndexForDrillJump(static_cast<int>(at + 1));
        return 0;
    };
    const int rc = steps();
    if (rc != 0)
        m_Layout.DeleteContents();
    return rc;
}

// Of the heads of one drill hierarchy the finest stands for all of them (the first of equally fine
// ones); a head outside any hierarchy (level 0) stands for itself.
int CZovEdizDocPageNew::GetMinimumItemIndexsForConditionForDrillJump(COLTYPE axis, CZovEdizDocPageNew* source,
                                                                     StringArray* fields, UIntArray* levels,
                                                                     UIntArray* positions) {
    LUMO_DUMP_SCOPE("CZovEdizDocPageNew::GetMinimumItemIndexsForConditionForDrillJump");
    fields->RemoveAll();
    levels->RemoveAll();
    positions->RemoveAll();
    int heads = 0;
    if (axis == COLTYPE_ROW)
        heads = m_Layout.GetRowList()->GetCount();
    else if (axis == COLTYPE_COLUMN)
        heads = m_Layout.GetColumnList()->GetCount();
    else
        return 0;
    CQDEZNewClass* command = source == nullptr ? nullptr : source->m_pCommand;
    for (int i = 0; i < heads; ++i) {
        LUMCString field;
        int level = 0;
        if (command != nullptr) {
            command->GetDrillFld(axis, i, &field);
            command->GetDrillLvl(axis, i, &level);
        }
        if (level != 0) {
            int kept = -1;
            for (int j = 0; j < fields->GetSize() && kept < 0; ++j)
                if (fields->GetAt(j).bytes() == field.bytes())
                    kept = j;
            if (kept >= 0) {
                if (level <= static_cast<int>(levels->GetAt(kept)))
                    continue;
                fields->RemoveAt(kept);
                levels->RemoveAt(kept);
                positions->RemoveAt(kept);
            }
        }
        fields->Add(field);
        levels->Add(static_cast<unsigned int>(level));
        positions->Add(static_cast<unsigned int>(i));
    }
    return 1;
}

// Each kept head is narrowed to the category the server names for its field, level and category id:
// a master pair by code and name, a time head (and the heads below it) by its period, any other by
// its code.
int CZovEdizDocPageNew::LayoutSetTargetCellForDrillJump(CQDEICommand* command, UIntArray& ids, StringArray& fields,
                                                        UIntArray& levels, UIntArray& positions, int frame) {
    LUMO_DUMP_SCOPE("CZovEdizDocPageNew::LayoutSetTargetCellForDrillJump");
    const auto onColumns = static_cast<unsigned int>(frame) == kFrameColumnHead;
    if (!onColumns && static_cast<unsigned int>(frame) != kFrameRowHead)
        return kCodeParam;
    if (command == nullptr || m_pSession == nullptr)
        return Fault(m_pSession, this, "LayoutSetTargetCellForDrillJump", __LINE__, kCodeFailed);
    void* cv = m_pSession->GetCVT();
    CQDEDRegisterMessage* messages = m_pSession->GetRegMegPtr();
    const int n = std::min({ids.GetSize(), fields.GetSize(), levels.GetSize(), positions.GetSize()});
    for (int k = 0; k < n; ++k) {
        CQDELDisprayColObjectNew* entry = onColumns ? EntryAt(m_Layout.GetColumnList(), positions.GetAt(k))
                                                    : EntryAt(m_Layout.GetRowList(), positions.GetAt(k));
        CQDELAdminPointObjectNew* point = entry == nullptr ? nullptr : entry->GetAdmitOb();
        if (point == nullptr)
            return Fault(m_pSession, this, "LayoutSetTargetCellForDrillJump", __LINE__, kCodeFailed);
        const LUMCString& field = fields.GetAt(k);
        const auto level = static_cast<int32_t>(levels.GetAt(k));
        const auto id = static_cast<int32_t>(ids.GetAt(k));
        const unsigned short type = point->GetType();
        LUMCString code, label;
        int32_t category = 0, found = 0;
        int answered = 0;
        if (type == kTypeMaster || type == kTypeMasterCode) {
            answered = command->GetCategoryCodeMas(cv, messages, field, level, id, &code, &label, &category, &found);
        } else if (type == kTypeTimePoint || type == kTypeTimeTemplate) {
            DICDateInfo from{}, to{};
            answered = command->GetCategoryCodeTime(cv, messages, field, level, id, &code, &from, &to, &found);
            if (answered != 0 && found == 1) {
                // The child links may have been read from a file: a loop must end.
                std::set<CQDELAdminPointObjectNew*> met;
                for (CQDELAdminPointObjectNew* p = point; p != nullptr && met.insert(p).second;
                     p = p->GetChildViewPoint()) {
                    p->SetAllFlagCond(1);
                    p->SetDateAgg(from, to);
                }
            }
        } else {
            answered = command->GetCategoryCode(cv, messages, field, level, id, &code, &category, &found);
        }
        if (answered == 0)
            return Fault(m_pSession, this, "LayoutSetTargetCellForDrillJump", __LINE__, kCodeFailed);
        if (found != 1)
            return Fault(m_pSession, this, "LayoutSetTargetCellForDrillJump", __LINE__, kCodeOutsideHeads);
        if (type != kTypeTimePoint && type != kTypeTimeTemplate)
            point->SetCategoryForDrilling(static_cast<unsigned long>(static_cast<uint32_t>(category)), code, label);
    }
    return 0;
}

// ---- The jump, on the drill document's page ----------------------------------------------------------

int CZovEdizDocPageNew::DoDrillJump(int* status, CZovEdizDocPageNew* source, CControlPoint* chosen) {
    LUMO_DUMP_SCOPE("CZovEdizDocPageNew::DoDrillJump");
    const unsigned int frame = source->GetDrillFrameType();
    StringArray tables;
    source->GetTargetPtblIdForDrillJump(&tables);
    const int kind = source->GetDrillKind();
    CQDELDisprayColObjectNew* head = source->GetDCOForDrillJump();
    const int insertAt = source->GetInsertIndexForDrillJump();
    UIntArray cell1, cell2, cell3;
    source->GetDrillCell(&cell1, &cell2, &cell3);

    const std::vector<CControlPoint*>& candidates = source->m_DrillJumpTargets;
    if (candidates.empty())
        return kCodeNoDrill;
    const auto found = std::find(candidates.begin(), candidates.end(), chosen);
    if (chosen == nullptr || found == candidates.end())
        return kCodeParam;
    const int m = static_cast<int>(found - candidates.begin());
    auto* cp = dynamic_cast<CQDELAdminPointObjectNew*>(chosen);
    CQDELAdminPointObjectNew* selected = head == nullptr ? nullptr : head->GetAdmitOb();
    if (cp == nullptr || selected == nullptr)
        return Fault(m_pSession, this, "DoDrillJump", __LINE__, kCodeFailed);

    // The candidate reaches each target table by the join route the dictionary gave it; the selected
    // head's route to the table lends the other two values.
    const auto* joins = m < source->m_DrillJumpWorkObjects.GetSize()
                            ? static_cast<const StringArray*>(source->m_DrillJumpWorkObjects.GetAt(m))
                            : nullptr;
    for (int i = 0; i < tables.GetSize(); ++i) {
        LUMCString table = tables.GetAt(i);
        LUMCString route, second, third;
        selected->GetRoute(table, &route, &second, &third);
        LUMCString join = joins != nullptr && i < joins->GetSize() ? joins->GetAt(i) : LUMCString();
        cp->SetRoute(table, join, second, third);
    }

    const Columns columns = DisplayColumnsOf(cp, 1);
    if (columns.empty())
        return Fault(m_pSession, this, "DoDrillJump", __LINE__, kCodeFailed);
    CQDELDisprayColObjectNew* display = columns.front();
    if (display->GetType() == kDisplayTypeMasterOne && cp->GetType() == kTypeMaster)
        if (CQDELDisprayColObjectNew* zero = FirstOfDisplayType(columns, kDisplayTypeMasterZero); zero != nullptr)
            display = zero;

    const int rows = m_Layout.GetRowList()->GetCount();
    const int columnCount = m_Layout.GetColumnList()->GetCount();
    bool toRows = false;
    switch (frame) {
    case kFrameCorner:
        toRows = cell2.GetSize() > 0 && cell2.GetAt(0) == static_cast<unsigned int>(columnCount);
        break;
    case kFrameRowHead:
        toRows = true;
        break;
    case kFrameColumnHead:
        break;
    default:
        return kCodeParam;
    }
    const int rc = toRows ? LayoutInsertRowForDrillJump(status, std::min(insertAt, rows), cp, display)
                          : LayoutInsertColForDrillJump(status, std::min(insertAt, columnCount), cp, display);
    if (*status != 1 || rc != 0)
        return rc;
    m_Layout.SetLayoutType(kind);
    Close();
    return 0;
}

int CZovEdizDocPageNew::LayoutInsertRowForDrillJump(int* status, int position, CQDELAdminPointObjectNew* cp,
                                                    CQDELDisprayColObjectNew* display) {
    LUMO_DUMP_SCOPE("CZovEdizDocPageNew::LayoutInsertRowForDrillJump");
    return LayoutInsertForDrillJump(status, true, position, cp, display);
}

int CZovEdizDocPageNew::LayoutInsertColForDrillJump(int* status, int position, CQDELAdminPointObjectNew* cp,
                                                    CQDELDisprayColObjectNew* display) {
    LUMO_DUMP_SCOPE("CZovEdizDocPageNew::LayoutInsertColForDrillJump");
    return LayoutInsertForDrillJump(status, false, position, cp, display);
}

int CZovEdizDocPageNew::LayoutInsertForDrillJump(int* status, bool rows, int position, CQDELAdminPointObjectNew* cp,
                                                 CQDELDisprayColObjectNew* display) {
    const char* step = rows ? "LayoutInsertRowForDrillJump" : "LayoutInsertColForDrillJump";
    CQDEPRowListNew* rowList = m_Layout.GetRowList();
    CQDEPColumnListNew* columnList = m_Layout.GetColumnList();
    if (rows && rowList->GetCount() >= kRowLimit)
        return kCodeSideMax;
    if (!rows && columnList->GetCount() >= kColumnLimit)
        return kCodeHead3Items;
    if (cp == nullptr || display == nullptr || !Placeable(cp->GetType()))
        return Fault(m_pSession, this, step, __LINE__, kCodeFailed);

    StringArray parents, tables, routes, seconds, thirds;
    m_Layout.GetPatblid(&parents);
    if (parents.GetSize() == 0)
        return Fault(m_pSession, this, step, __LINE__, kCodeFailed);
    for (int t = 0; t < parents.GetSize(); ++t) {
        LUMCString table = parents.GetAt(t);
        LUMCString route, second, third;
        cp->GetRoute(table, &route, &second, &third);
        if (route.IsEmpty() != 0)
            return Fault(m_pSession, this, step, __LINE__, kCodeFailed);
        tables.Add(table);
        routes.Add(route);
        seconds.Add(second);
        thirds.Add(third);
    }

    PointerArray items, itemParents, itemChildren;
    StringArray paths;
    const int verdict = m_Layout.CheckItem(cp->GetViewPointId(), display->GetId(), routes, tables, &items, &itemParents,
                                           &itemChildren, &paths);
    const VerdictRow* row = nullptr;
    for (const VerdictRow& r : kVerdicts)
        if (r.verdict == verdict)
            row = &r;
    if (row == nullptr)
        return Fault(m_pSession, this, step, __LINE__, kCodeFailed);
    const bool masterOne = display->GetType() == kDisplayTypeMasterOne && cp->GetType() == kTypeMaster;
    switch (rows ? row->rows : row->columns) {
    case Reaction::kRefuse:
        return rows ? row->rowsCode : row->columnsCode;
    case Reaction::kPlace:
        break;
    case Reaction::kPlaceOtherColumn: {
        CQDELDisprayColObjectNew* other = nullptr;
        for (CQDELDisprayColObjectNew* column : DisplayColumnsOf(cp, 0))
            if (other == nullptr && column->GetType() != display->GetType())
                other = column;
        if (other == nullptr || RowShows(rowList, other->GetId(), cp->GetViewPointId(), routes, tables))
            return kCodeSame;
        display = other;
        break;
    }
    case Reaction::kPlaceMasterZero:
        if (masterOne) {
            display = FirstOfDisplayType(DisplayColumnsOf(cp, 0), kDisplayTypeMasterZero);
            if (display == nullptr)
                return Fault(m_pSession, this, step, __LINE__, kCodeFailed);
        }
        break;
    case Reaction::kPlaceUnlessMasterOne:
        if (masterOne)
            return kCodeSame;
        break;
    }

    // The paths in the dimension; the marker stands for the candidate itself.
    CQDELAdminPointObjectNew* parent = nullptr;
    CQDELAdminPointObjectNew* child = nullptr;
    for (int i = 0; i < items.GetSize(); ++i) {
        LUMCString path = i < paths.GetSize() ? paths.GetAt(i) : LUMCString();
        if (items.GetAt(i) == CQDEPLayoutNew::kMarker) {
            cp->SetPathInDimension(path);
            parent = i < itemParents.GetSize() ? PointOrNull(itemParents.GetAt(i)) : nullptr;
            child = i < itemChildren.GetSize() ? PointOrNull(itemChildren.GetAt(i)) : nullptr;
        } else if (items.GetAt(i) != nullptr) {
            static_cast<CQDELAdminPointObjectNew*>(items.GetAt(i))->SetPathInDimension(path);
        }
    }
    const int inserted = rows ? rowList->InsertString(position, cp, routes, tables, child, parent, display)
                              : columnList->InsertString(position, cp, routes, tables, child, parent, display);
    if (inserted == 0)
        return Fault(m_pSession, this, step, __LINE__, kCodeFailed);
    CQDELDisprayColObjectNew* entry = rows ? EntryAt(rowList, static_cast<unsigned int>(position))
                                           : EntryAt(columnList, static_cast<unsigned int>(position));
    CQDELAdminPointObjectNew* placed = entry == nullptr ? nullptr : entry->GetAdmitOb();
    if (placed == nullptr)
        return Fault(m_pSession, this, step, __LINE__, kCodeFailed);
    for (int t = 0; t < tables.GetSize(); ++t)
        placed->SetRoute(tables.GetAt(t), routes.GetAt(t), seconds.GetAt(t), thirds.GetAt(t));

    // The period and the record date the placed control point takes from its dimension.
    const unsigned short type = placed->GetType();
    if (type == kTypeTimePoint) {
        m_Layout.CopyPeriodFromOthersInDimTo(status, placed);
        if (*status != 1)
            return Fault(m_pSession, this, step, __LINE__, kCodeFailed);
    }
    if (placed->GetIsRecordDate() != 0) {
        if (rows && type != kTypeTimePoint) {
            CQDELAdminPointObjectNew* from =
                placed->GetParentViewPoint() != nullptr ? placed->GetParentViewPoint() : placed->GetChildViewPoint();
            if (from != nullptr)
                CopyRecordDate(from, placed);
        } else if (!rows && type != kTypeTimeTemplate) {
            if (placed->IsMostRecentInRecordDate() != 0)
                m_Layout.CopyRecordDateToOthersInDimFrom(placed);
            else
                m_Layout.CopyRecordDateFromOthersInDimTo(placed);
        }
    }
    if (type == kTypeTimePoint && placed->GetParentViewPoint() == nullptr && placed->GetChildViewPoint() == nullptr) {
        PointerArray points;
        if (rows)
            rowList->GetViewPoint(&points);
        else
            columnList->GetViewPoint(&points);
        for (void* element : points) {
            auto* other = static_cast<CQDELAdminPointObjectNew*>(element);
            if (other != nullptr && other->GetType() == kTypeTimePoint) {
                CopyRecordDate(other, placed);
                break;
            }
        }
    }
    return 0;
}
