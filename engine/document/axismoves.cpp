// Moving and adding control points between the axes of a layout: moves between the row and column
// axes, moves and copies into the conditions, moves from the conditions and additions of an item
// list's control point to the rows, columns or conditions, the removal of an object from the list
// that holds it, and which display types of a control point stand on its axis.
//
// Every operation answers a result code (0 done, 1..13 as the layout's callers map them) and never
// throws. A refusal leaves the layout as it was, except after the insertion of a move from the
// conditions or an addition: a later failure (13) leaves the inserted control point in place.
//
// Mended here:
//   - an addition whose control point offers no display column of the type it looks for (or a
//     display kind other than 0 and 1 for the conditions) is refused with 13 (detail 2) before any
//     change, instead of going on with an invalid column;
//   - a paste that fails behind a successful cut puts the entry back where it was cut from, with
//     the hierarchy links as they were, and answers 2: nothing is lost;
//   - the marker of the placement check is never handed on as a parent or child view point.
#include <algorithm>
#include <cstddef>
#include <utility>
#include <vector>

#include "document/layout.h"
#include "objects/adminpoint.h"
#include "objects/datadetailobject.h"
#include "objects/displaycolumn.h"
#include "objects/groupingid.h"
#include "placecheck.h"
#include "serveraccess/getinfo.h"
#include "session/apitrace.h"
#include "session/session.h"

namespace {

using namespace lum_document::placement;
using StringArray = CQDEPLayoutNew::StringArray;
using PointerArray = CQDEPLayoutNew::PointerArray;

constexpr int kRowLimit = 509;
constexpr int kColumnLimit = 3;
constexpr unsigned short kTypeThree = 3;
constexpr unsigned short kTimePointType = 6;
constexpr unsigned short kTimeTemplateType = 11;
constexpr unsigned long kRefusedPublicType = 8;
constexpr int kMasked = 3;
constexpr unsigned short kDisplayTypeOne = 1;
constexpr unsigned short kDisplayTypeTwo = 2;
constexpr unsigned int kTraceNoFunction = 0;

// Result codes of the moves and additions.
enum Result : int {
    kDone = 0,
    kRowsFull = 1,
    kNotOnSource = 2,
    kMissing = 3,
    kSamePointOnSource = 4,
    kRelated = 5,
    kColumnsFull = 6,
    kTypeOneRefused = 7,
    kAllValue = 8,
    kMaskedPoint = 9,
    kPublicTypeEight = 10,
    kOnOtherAxis = 11,
    kAlreadyThere = 12,
    kFailed = 13,
};

int IndexOf(const LUMCArray<void*, void*>& entries, const void* entry) {
    const auto at = std::find(entries.begin(), entries.end(), entry);
    return at == entries.end() ? -1 : static_cast<int>(at - entries.begin());
}

bool IsAllValue(CQDELAdminPointObjectNew* point) {
    return CQDEIGetInfo().IsDataAllValue(point->GetViewPointId()) != 0;
}

// The point's parent chain, itself left out; links read from a file may loop, so each point once.
std::vector<CQDELAdminPointObjectNew*> Chain(CQDELAdminPointObjectNew* point,
                                             CQDELAdminPointObjectNew* (CQDELAdminPointObjectNew::*next)()) {
    std::vector<CQDELAdminPointObjectNew*> chain;
    for (CQDELAdminPointObjectNew* p = (point->*next)();
         p != nullptr && p != point && std::find(chain.begin(), chain.end(), p) == chain.end(); p = (p->*next)()) {
        chain.push_back(p);
    }
    return chain;
}

bool Contains(const std::vector<CQDELAdminPointObjectNew*>& points, CQDELAdminPointObjectNew* point) {
    return std::find(points.begin(), points.end(), point) != points.end();
}

// How the other entries of the source axis bind the moving entry's control point `a`: another entry
// of `a` itself (4) wins over an ancestor, a descendant or a shared ancestor (5).
int BindingOnSource(const LUMCArray<void*, void*>& entries, CQDELDisprayColObjectNew* moving) {
    CQDELAdminPointObjectNew* a = moving->GetAdmitOb();
    const auto ancestors = Chain(a, &CQDELAdminPointObjectNew::GetParentViewPoint);
    const auto descendants = Chain(a, &CQDELAdminPointObjectNew::GetChildViewPoint);
    bool related = false;
    for (void* element : entries) {
        auto* entry = static_cast<CQDELDisprayColObjectNew*>(element);
        if (entry == nullptr || entry == moving) {
            continue;
        }
        CQDELAdminPointObjectNew* b = entry->GetAdmitOb();
        if (b == a) {
            return kSamePointOnSource;
        }
        if (b == nullptr || related) {
            continue;
        }
        const auto theirs = Chain(b, &CQDELAdminPointObjectNew::GetParentViewPoint);
        related = Contains(ancestors, b) || Contains(descendants, b) ||
                  std::any_of(theirs.begin(), theirs.end(), [&](auto* p) { return Contains(ancestors, p); });
    }
    return related ? kRelated : kDone;
}

// The parent and child links of a list's view points, so that a cut can be undone.
class LinkSnapshot {
public:
    explicit LinkSnapshot(LUMCArray<void*, void*>* points) {
        for (void* element : *points) {
            if (auto* point = static_cast<CQDELAdminPointObjectNew*>(element)) {
                links_.push_back({point, point->GetParentViewPoint(), point->GetChildViewPoint()});
            }
        }
    }
    void Restore() const {
        for (const Links& l : links_) {
            l.point->SetParentViewPoint(l.parent);
            l.point->SetChildViewPoint(l.child);
        }
    }

private:
    struct Links {
        CQDELAdminPointObjectNew* point;
        CQDELAdminPointObjectNew* parent;
        CQDELAdminPointObjectNew* child;
    };
    std::vector<Links> links_;
};

// A cut entry goes back where it came from. The list keeps the control point itself only when it
// matched no equal one; then the links are as before the cut (none points at a destroyed point: the
// cut rewired the others away from it).
template <class List>
void PutBack(List& list, int index, const LinkSnapshot& links, CQDELDisprayColObjectNew* column,
             CQDELAdminPointObjectNew* point) {
    CQDELDisprayColObjectNew* back = list.Paste(index, column, point);
    if (back == nullptr) {
        // Only a missing object makes Paste refuse at a position it just gave up; keep nothing loose.
        if (point != nullptr) {
            point->DeleteContents();
            delete point;
        }
        return;
    }
    if (back->GetAdmitOb() == point) {
        links.Restore();
    }
}

void SetOutputs(CQDELDisprayColObjectNew* entry, CQDELDisprayColObjectNew** newEntry, CControlPoint** newPoint) {
    if (newEntry != nullptr) {
        *newEntry = entry;
    }
    if (newPoint != nullptr) {
        *newPoint = entry->GetAdmitOb();
    }
}

// Moves between the row and column axes.
template <class Source, class Target>
int MoveBetweenHeads(Source& source, Target& target, int limit, int full, bool toColumns,
                     CQDELDisprayColObjectNew* entry, int position, CQDELDisprayColObjectNew** newEntry,
                     CControlPoint** newPoint) {
    if (target.GetCount() >= limit) {
        return full;
    }
    LUMCArray<void*, void*>& entries = *source.GetDisplayPointArray();
    const int index = entry != nullptr ? IndexOf(entries, entry) : -1;
    if (index < 0 || entry->GetAdmitOb() == nullptr) {
        return kNotOnSource;
    }
    if (entry->GetExistFlag() == 0) {
        return kMissing;
    }
    if (const int binding = BindingOnSource(entries, entry); binding != kDone) {
        return binding;
    }
    if (toColumns && entry->GetType() == kDisplayTypeOne && entry->GetAdmitOb()->GetType() == kTypeThree) {
        return kTypeOneRefused;
    }
    const LinkSnapshot links(source.GetAdminPointArray());
    CQDELDisprayColObjectNew* column = nullptr;
    CQDELAdminPointObjectNew* point = nullptr;
    if (source.Cut(index, &column, &point) == 0 || column == nullptr || point == nullptr) {
        return kNotOnSource;
    }
    CQDELDisprayColObjectNew* pasted = target.Paste(position, column, point);
    if (pasted == nullptr) {
        PutBack(source, index, links, column, point);
        return kNotOnSource;
    }
    SetOutputs(pasted, newEntry, newPoint);
    return kDone;
}

// A control point entering the conditions: a time point takes its condition period (the
// aggregation period when it has none), any other point but a time template turns its selected
// categories into condition values.
void PrepareForConditions(CQDELAdminPointObjectNew* point) {
    const unsigned short type = point->GetType();
    if (type == kTimePointType) {
        DICDateInfo from{}, to{}, relativeFrom{}, relativeTo{};
        int kind = 0;
        point->GetDateCond(&from, &to, &relativeFrom, &relativeTo, &kind, 1);
        point->SetDateCond(from, to);
        point->SetSoutaiDateCond(relativeFrom, relativeTo);
        point->SetAllFlagCond(kind);
    } else if (type != kTimeTemplateType) {
        point->CopyToCond();
    }
}

// Moves (cut) and copies of a row or column entry into the conditions.
template <class Source>
int IntoConditions(Source& source, CQDEPCondListNew& conditions, CZovEdizSession* session, bool cut,
                   CQDELDisprayColObjectNew* entry, int position, CQDELDisprayColObjectNew** newEntry,
                   CControlPoint** newPoint, bool allowAllValue) {
    const int index = entry != nullptr ? IndexOf(*source.GetDisplayPointArray(), entry) : -1;
    CQDELAdminPointObjectNew* owner = index >= 0 ? entry->GetAdmitOb() : nullptr;
    if (owner == nullptr) {
        return kNotOnSource;
    }
    if (entry->GetExistFlag() == 0) {
        return kMissing;
    }
    if (IsAllValue(owner) && !allowAllValue) {
        return kAllValue;
    }
    if (owner->GetMaskMode(session) == kMasked) {
        return kMaskedPoint;
    }
    const LinkSnapshot links(source.GetAdminPointArray());
    CQDELDisprayColObjectNew* column = nullptr;
    CQDELAdminPointObjectNew* point = nullptr;
    const int taken = cut ? source.Cut(index, &column, &point) : source.Copy(index, &column, &point);
    if (taken == 0 || column == nullptr || point == nullptr) {
        if (!cut && point != nullptr) {
            point->DeleteContents();
            delete point;
        }
        return kNotOnSource;
    }
    CQDELDisprayColObjectNew* pasted = conditions.Paste(position, column, point);
    if (pasted == nullptr) {
        if (cut) {
            PutBack(source, index, links, column, point);
        } else {
            point->DeleteContents();
            delete point;
        }
        return kNotOnSource;
    }
    // The condition settings are made once the point stands in the conditions, so a refused paste
    // gives back the point as it was.
    PrepareForConditions(point);
    if (!cut) {
        pasted->SetAdmitOb(point);
    }
    SetOutputs(pasted, newEntry, newPoint);
    return kDone;
}

// The first display column of the type; null when the point has none.
CQDELDisprayColObjectNew* FirstOfType(CQDELAdminPointObjectNew* point, unsigned short type, int create) {
    LUMCArray<void*, void*> columns;
    point->GetDispray(&columns, create);
    for (void* element : columns) {
        auto* column = static_cast<CQDELDisprayColObjectNew*>(element);
        if (column != nullptr && column->GetType() == type) {
            return column;
        }
    }
    return nullptr;
}

// The display column an addition places: the only one, else the first of the wanted type.
CQDELDisprayColObjectNew* ColumnToAdd(CQDELAdminPointObjectNew* point, unsigned short wanted) {
    LUMCArray<void*, void*> columns;
    point->GetDispray(&columns, 1);
    if (columns.GetSize() == 1) {
        return static_cast<CQDELDisprayColObjectNew*>(columns.GetAt(0));
    }
    return FirstOfType(point, wanted, 0);
}

// Whether a display entry of the row list with the column's id has one of the groupings
// (tableIds[j], routes[j], view point).
bool RowEntryWithGrouping(CQDEPRowListNew& rows, std::uint32_t columnId, std::uint32_t viewPointId,
                          const StringArray& routes, const StringArray& tableIds) {
    for (CQDELDisprayColObjectNew* entry : Entries(rows)) {
        CQDELAdminPointObjectNew* point = entry->GetAdmitOb();
        if (entry->GetId() != columnId || point == nullptr) {
            continue;
        }
        for (std::size_t j = 0; j < tableIds.size(); ++j) {
            QDEO_GroupingId own;
            LUMCString key = tableIds[j];
            point->GetGroupingId(key, &own);
            if (SameGroupingId(own, QDEO_GroupingId{tableIds[j], TextAt(routes, j), viewPointId})) {
                return true;
            }
        }
    }
    return false;
}

// The parent or child the check found for the candidate; the marker is no view point.
CQDELAdminPointObjectNew* ViewPointOrNull(void* entry) {
    return entry == CQDEPLayoutNew::kMarker ? nullptr : static_cast<CQDELAdminPointObjectNew*>(entry);
}

} // namespace

// ---- Moves between the row and column axes ----------------------------------------------------------

int CQDEPLayoutNew::MoveToRowFromCol(CQDELDisprayColObjectNew* entry, int position, CQDELDisprayColObjectNew** newEntry,
                                     CControlPoint** newPoint) {
    return MoveBetweenHeads(m_ColumnList, m_RowList, kRowLimit, kRowsFull, false, entry, position, newEntry, newPoint);
}

int CQDEPLayoutNew::MoveToColFromRow(CQDELDisprayColObjectNew* entry, int position, CQDELDisprayColObjectNew** newEntry,
                                     CControlPoint** newPoint) {
    return MoveBetweenHeads(m_RowList, m_ColumnList, kColumnLimit, kColumnsFull, true, entry, position, newEntry,
                            newPoint);
}

// ---- Moves and copies into the conditions -----------------------------------------------------------

int CQDEPLayoutNew::MoveToCondFromCol(CQDELDisprayColObjectNew* entry, int position,
                                      CQDELDisprayColObjectNew** newEntry, CControlPoint** newPoint,
                                      bool allowAllValue) {
    return IntoConditions(m_ColumnList, m_CondList, m_pSession, true, entry, position, newEntry, newPoint,
                          allowAllValue);
}

int CQDEPLayoutNew::MoveToCondFromRow(CQDELDisprayColObjectNew* entry, int position,
                                      CQDELDisprayColObjectNew** newEntry, CControlPoint** newPoint,
                                      bool allowAllValue) {
    return IntoConditions(m_RowList, m_CondList, m_pSession, true, entry, position, newEntry, newPoint, allowAllValue);
}

int CQDEPLayoutNew::CopyToCondFromCol(CQDELDisprayColObjectNew* entry, int position,
                                      CQDELDisprayColObjectNew** newEntry, CControlPoint** newPoint,
                                      bool allowAllValue) {
    return IntoConditions(m_ColumnList, m_CondList, m_pSession, false, entry, position, newEntry, newPoint,
                          allowAllValue);
}

int CQDEPLayoutNew::CopyToCondFromRow(CQDELDisprayColObjectNew* entry, int position,
                                      CQDELDisprayColObjectNew** newEntry, CControlPoint** newPoint,
                                      bool allowAllValue) {
    return IntoConditions(m_RowList, m_CondList, m_pSession, false, entry, position, newEntry, newPoint, allowAllValue);
}

// ---- Moves from the conditions and additions to the row and column axes --------------------------------

namespace {

// What differs between the four operations that insert into the row or column axis.
struct Insertion {
    bool toRows;
    bool isMove;
    int errorNoEntry;  // internal error when the target holds no entry at the position afterwards
    int errorBadOwner; // internal error when the inserted entry's control point fails its check
    const char* name;  // of the trace records
};

constexpr Insertion kMoveToCol{false, true, 0x0A002000, 0x0A002001, "MoveToColFromCond"};
constexpr Insertion kMoveToRow{true, true, 0x0A003000, 0x0A003001, "MoveToRowFromCond"};
constexpr Insertion kAddToRow{true, false, 0x0A004000, 0x0A004001, "AddToRow"};
constexpr Insertion kAddToCol{false, false, 0x0A005000, 0x0A005001, "AddToCol"};

// The check's code mapped for the target; kGoOn goes on, kSameEntryOnRows is the row target's
// special step for 1.
constexpr int kGoOn = -1;
constexpr int kSameEntryOnRows = -2;

int MapCheckCode(int code, bool toRows) {
    switch (code) {
    case 0:
        return kGoOn;
    case 1:
        return toRows ? kSameEntryOnRows : kAlreadyThere;
    case 2:
        return kOnOtherAxis;
    case 3:
        return toRows ? kGoOn : kAlreadyThere;
    case 4:
        return toRows ? kOnOtherAxis : kTypeOneRefused;
    case 5:
    case 7:
    case 9:
        return toRows ? kGoOn : kRelated;
    case 6:
        return toRows ? kOnOtherAxis : kGoOn;
    case 8:
    case 10:
        return toRows ? kRelated : kGoOn;
    case 99:
        return kRelated;
    default:
        return kFailed;
    }
}

void SetDetail(int* detail, int value) {
    if (detail != nullptr) {
        *detail = value;
    }
}

// The routes of the request: moves read the control point's three texts for each data table,
// additions take the caller's arrays.
struct Routes {
    StringArray tables, first, second, third;
};

Routes RoutesOfPoint(CQDEPLayoutNew& layout, CQDELAdminPointObjectNew* point) {
    Routes r;
    layout.GetPatblid(&r.tables);
    for (LUMCString& table : r.tables) {
        LUMCString first, second, third;
        point->GetRoute(table, &first, &second, &third);
        r.first.Add(first);
        r.second.Add(second);
        r.third.Add(third);
    }
    return r;
}

// Steps 5 to 15 of the insertion into the target list (rows or columns) of `layout`: the placement
// check, the choice of the display column, the insertion and what the inserted control point takes.
// `condIndex` is the moved entry's position in the condition list (moves only).
template <class Target>
int InsertIntoHeads(CQDEPLayoutNew& layout, Target& target, const Insertion& how, int* detail,
                    CQDELDisprayColObjectNew* column, CQDELAdminPointObjectNew* point, int position, Routes& r,
                    int condIndex, CQDELDisprayColObjectNew** newEntry, CControlPoint** newPoint) {
    CZovEdizSession* session = layout.GetSession();
    if (!how.isMove) {
        KestApiTrace(session, &layout, KEST_TRACE_TRACE, kTraceNoFunction, "", "%s()-call CheckItem", how.name);
    }
    PointerArray viewPoints, parents, children;
    StringArray paths;
    const std::uint32_t viewPointId = point->GetViewPointId();
    const int code =
        layout.CheckItem(viewPointId, column->GetId(), r.first, r.tables, &viewPoints, &parents, &children, &paths);
    const int mapped = MapCheckCode(code, how.toRows);
    if (mapped >= 0) {
        return mapped;
    }
    if (!how.toRows && column->GetType() == kDisplayTypeOne && point->GetType() == kTypeThree) {
        column = FirstOfType(point, kDisplayTypeTwo, 0);
        if (column == nullptr) {
            return kTypeOneRefused;
        }
    }
    if (mapped == kSameEntryOnRows) {
        // This very entry stands on the rows: the point's column of the other type takes its place,
        // unless that one stands there too.
        CQDELDisprayColObjectNew* other = nullptr;
        LUMCArray<void*, void*> columns;
        point->GetDispray(&columns, 1);
        for (void* element : columns) {
            auto* candidate = static_cast<CQDELDisprayColObjectNew*>(element);
            if (other == nullptr && candidate != nullptr && candidate->GetType() != column->GetType()) {
                other = candidate;
            }
        }
        if (other == nullptr ||
            RowEntryWithGrouping(*layout.GetRowList(), other->GetId(), viewPointId, r.first, r.tables)) {
            return kAlreadyThere;
        }
        other->SetIsDispTotalLabel(0);
        column = other;
    }
    if (how.isMove) {
        point->CopyToCate();
    }
    CQDELAdminPointObjectNew* parent = nullptr;
    CQDELAdminPointObjectNew* child = nullptr;
    for (std::size_t k = 0; k < viewPoints.size(); ++k) {
        LUMCString path = paths[k];
        if (viewPoints[k] == CQDEPLayoutNew::kMarker) {
            point->SetPathInDimension(path);
            parent = ViewPointOrNull(parents[k]);
            child = ViewPointOrNull(children[k]);
        } else {
            static_cast<CQDELAdminPointObjectNew*>(viewPoints[k])->SetPathInDimension(path);
        }
    }
    if (target.InsertString(position, point, r.first, r.tables, child, parent, column) == 0) {
        SetDetail(detail, 2);
        return kFailed;
    }
    LUMCArray<void*, void*>& entries = *target.GetDisplayPointArray();
    auto* inserted = position >= 0 && position < entries.GetSize()
                         ? static_cast<CQDELDisprayColObjectNew*>(entries.GetAt(position))
                         : nullptr;
    if (inserted == nullptr) {
        SetDetail(detail, 2);
        RecordInternalError(session, how.errorNoEntry);
        return kFailed;
    }
    CQDELAdminPointObjectNew* placed = inserted->GetAdmitOb();
    const int owner = inserted->CheckAdmitOb(placed);
    SetDetail(detail, owner);
    if (owner != 1) {
        RecordInternalError(session, how.errorBadOwner);
        return kFailed;
    }
    for (std::size_t j = 0; j < r.tables.size(); ++j) {
        LUMCString first = TextAt(r.first, j), second = TextAt(r.second, j), third = TextAt(r.third, j);
        if (placed->SetRoute(r.tables[j], first, second, third) == 0 && !how.isMove) {
            return kFailed;
        }
    }
    const unsigned short type = placed->GetType();
    if (type == kTimePointType) {
        int period = 1;
        layout.CopyPeriodFromOthersInDimTo(&period, placed);
        SetDetail(detail, period);
        if (period != 1) {
            return kFailed;
        }
    } else if (type != kTimeTemplateType && placed->GetIsRecordDate() != 0) {
        if (!how.isMove && how.toRows && placed->IsMostRecentInRecordDate() != 0) {
            layout.CopyRecordDateToOthersInDimFrom(placed);
        } else {
            layout.CopyRecordDateFromOthersInDimTo(placed);
        }
    }
    if (how.isMove) {
        if (type == kTimePointType && placed->GetParentViewPoint() == nullptr &&
            placed->GetChildViewPoint() == nullptr) {
            DICDateInfo from{}, to{}, relativeFrom{}, relativeTo{};
            int kind = 0;
            placed->GetDateAgg(&from, &to, &relativeFrom, &relativeTo, &kind, 1);
            placed->SetDateAgg(from, to);
            placed->SetSoutaiDateAgg(relativeFrom, relativeTo);
            placed->SetAllFlagAgg(kind);
        }
        layout.GetCondList()->DeleteString(condIndex);
    }
    SetOutputs(inserted, newEntry, newPoint);
    SetDetail(detail, 1);
    return kDone;
}

// A move from the conditions to the rows or columns.
template <class Target>
int MoveFromConditions(CQDEPLayoutNew& layout, Target& target, const Insertion& how, int* detail,
                       CQDELDisprayColObjectNew* entry, int position, CQDELDisprayColObjectNew** newEntry,
                       CControlPoint** newPoint) {
    if (target.GetCount() >= (how.toRows ? kRowLimit : kColumnLimit)) {
        return how.toRows ? kRowsFull : kColumnsFull;
    }
    CQDEPCondListNew& conditions = *layout.GetCondList();
    const int condIndex =
        entry != nullptr ? IndexOf(*conditions.GetDetailArray(), static_cast<CZovedizObject*>(entry)) : -1;
    CQDELAdminPointObjectNew* point = nullptr;
    if (condIndex >= 0 && conditions.GetItemKind(condIndex) == CQDEPCondListNew::kKindDisplay) {
        point = entry->GetAdmitOb();
    }
    if (point == nullptr) {
        return kNotOnSource;
    }
    if (entry->GetExistFlag() == 0) {
        return kMissing;
    }
    if (point->GetControlPointType() == kRefusedPublicType) {
        return kPublicTypeEight;
    }
    Routes r = RoutesOfPoint(layout, point);
    return InsertIntoHeads(layout, target, how, detail, entry, point, position, r, condIndex, newEntry, newPoint);
}

// An addition of an item list's control point to the rows or columns.
template <class Target>
int AddToHeads(CQDEPLayoutNew& layout, Target& target, const Insertion& how, int* detail, int position,
               CControlPoint* controlPoint, StringArray& tableIds, StringArray& routes, StringArray& routes2,
               StringArray& routes3) {
    CZovEdizSession* session = layout.GetSession();
    KestApiTrace(nullptr, &layout, KEST_TRACE_START_FUNCTION, kTraceNoFunction, "", "%s()-start", how.name);
    KestApiTrace(session, &layout, KEST_TRACE_START_FUNCTION, kTraceNoFunction, "",
                 "%s() nIndex=%d, pCp=" KEST_TRACE_PTR ", size of ptblid=%d", how.name, position,
                 KestTracePointer(controlPoint), tableIds.GetSize());
    if (target.GetCount() >= (how.toRows ? kRowLimit : kColumnLimit)) {
        return how.toRows ? kRowsFull : kColumnsFull;
    }
    auto* point = dynamic_cast<CQDELAdminPointObjectNew*>(controlPoint);
    CQDELDisprayColObjectNew* column = point != nullptr ? ColumnToAdd(point, kDisplayTypeTwo) : nullptr;
    if (column == nullptr) {
        SetDetail(detail, 2);
        return kFailed;
    }
    if (column->GetExistFlag() == 0) {
        return kMissing;
    }
    if (point->GetControlPointType() == kRefusedPublicType) {
        return kPublicTypeEight;
    }
    Routes r{tableIds, routes, routes2, routes3};
    const int result = InsertIntoHeads(layout, target, how, detail, column, point, position, r, -1, nullptr, nullptr);
    if (result == kDone) {
        KestApiTrace(session, &layout, KEST_TRACE_END_FUNCTION, kTraceNoFunction, "", "%s()-end", how.name);
    }
    return result;
}

} // namespace

int CQDEPLayoutNew::MoveToColFromCond(int* detail, CQDELDisprayColObjectNew* entry, int position,
                                      CQDELDisprayColObjectNew** newEntry, CControlPoint** newPoint) {
    return MoveFromConditions(*this, m_ColumnList, kMoveToCol, detail, entry, position, newEntry, newPoint);
}

int CQDEPLayoutNew::MoveToRowFromCond(int* detail, CQDELDisprayColObjectNew* entry, int position,
                                      CQDELDisprayColObjectNew** newEntry, CControlPoint** newPoint) {
    return MoveFromConditions(*this, m_RowList, kMoveToRow, detail, entry, position, newEntry, newPoint);
}

int CQDEPLayoutNew::AddToRow(int* detail, int position, CControlPoint* point, StringArray& tableIds,
                             StringArray& routes, StringArray& routes2, StringArray& routes3) {
    return AddToHeads(*this, m_RowList, kAddToRow, detail, position, point, tableIds, routes, routes2, routes3);
}

int CQDEPLayoutNew::AddToCol(int* detail, int position, CControlPoint* point, StringArray& tableIds,
                             StringArray& routes, StringArray& routes2, StringArray& routes3) {
    return AddToHeads(*this, m_ColumnList, kAddToCol, detail, position, point, tableIds, routes, routes2, routes3);
}

int CQDEPLayoutNew::AddToCond(int position, CControlPoint* controlPoint, StringArray& tableIds, StringArray& routes,
                              StringArray& routes2, StringArray& routes3, int displayKind) {
    KestApiTrace(nullptr, this, KEST_TRACE_START_FUNCTION, kTraceNoFunction, "", "%s", "AddToCond()-start");
    KestApiTrace(m_pSession, this, KEST_TRACE_START_FUNCTION, kTraceNoFunction, "",
                 "AddToCond() nIndex=%d, pCp=" KEST_TRACE_PTR ", size of ptblid=%d", position,
                 KestTracePointer(controlPoint), tableIds.GetSize());
    auto* point = dynamic_cast<CQDELAdminPointObjectNew*>(controlPoint);
    CQDELDisprayColObjectNew* column = nullptr;
    if (point != nullptr && (displayKind == 0 || displayKind == 1)) {
        column = ColumnToAdd(point, displayKind == 0 ? kDisplayTypeTwo : kDisplayTypeOne);
    }
    if (column == nullptr) {
        return kFailed;
    }
    if (column->GetExistFlag() == 0) {
        return kMissing;
    }
    // An all-value item never becomes a condition by addition.
    if (IsAllValue(point)) {
        return kAllValue;
    }
    if (point->GetMaskMode(m_pSession) == kMasked) {
        return kMaskedPoint;
    }
    KestApiTrace(m_pSession, this, KEST_TRACE_TRACE, kTraceNoFunction, "", "%s", "AddToCond()-call CheckItem");
    if (CheckItem(point->GetViewPointId(), column->GetId(), routes, tableIds) == -1) {
        return kFailed;
    }
    if (m_CondList.InsertString(position, 1, point, routes, tableIds, column) == 0) {
        return kFailed;
    }
    LUMCArray<void*, void*>& entries = *m_CondList.GetDetailArray();
    CQDELAdminPointObjectNew* placed = nullptr;
    if (position >= 0 && position < entries.GetSize() &&
        m_CondList.GetItemKind(position) == CQDEPCondListNew::kKindDisplay) {
        placed =
            static_cast<CQDELDisprayColObjectNew*>(static_cast<CZovedizObject*>(entries.GetAt(position)))->GetAdmitOb();
    }
    if (placed == nullptr) {
        return kFailed;
    }
    for (std::size_t j = 0; j < routes.size(); ++j) {
        LUMCString table = TextAt(tableIds, j), first = routes[j], second = TextAt(routes2, j),
                   third = TextAt(routes3, j);
        if (placed->SetRoute(table, first, second, third) == 0) {
            return kFailed;
        }
    }
    KestApiTrace(m_pSession, this, KEST_TRACE_END_FUNCTION, kTraceNoFunction, "", "%s", "AddToCond()-end");
    return kDone;
}

// ---- Removal and display kinds ------------------------------------------------------------------------

int CQDEPLayoutNew::LayoutDelete(CZovedizObject* object) {
    if (object == nullptr) {
        return 0;
    }
    const auto find = [object](LUMCArray<void*, void*>& entries, auto asObject) {
        for (std::size_t i = 0; i < entries.size(); ++i) {
            if (entries[i] != nullptr && asObject(entries[i]) == object) {
                return static_cast<int>(i);
            }
        }
        return -1;
    };
    const auto column = [](void* e) { return static_cast<CZovedizObject*>(static_cast<CQDELDisprayColObjectNew*>(e)); };
    const auto condition = [](void* e) { return static_cast<CZovedizObject*>(e); };
    const auto item = [](void* e) { return static_cast<CZovedizObject*>(static_cast<CQDELDataDetailObjectNew*>(e)); };
    if (const int i = find(*m_ColumnList.GetDisplayPointArray(), column); i >= 0) {
        return m_ColumnList.LayoutDeleteString(i);
    }
    if (const int i = find(*m_RowList.GetDisplayPointArray(), column); i >= 0) {
        return m_RowList.LayoutDeleteString(i);
    }
    if (const int i = find(*m_CondList.GetDetailArray(), condition); i >= 0) {
        return m_CondList.LayoutDeleteString(i);
    }
    if (const int i = find(*m_DataList.GetDataArray(), item); i >= 0) {
        return m_DataList.LayoutDeleteString(i);
    }
    return 0;
}

int CQDEPLayoutNew::GetDisplayKindAPO(CQDELAdminPointObjectNew* point) {
    if (point == nullptr || point->GetType() != kTypeThree) {
        return 0;
    }
    std::vector<CQDELDisprayColObjectNew*> shown;
    switch (GetLocateAPO(point)) {
    case 2:
        return 0;
    case 1:
        shown = Entries(m_RowList);
        break;
    case 3:
        shown = Entries(m_CondList);
        break;
    default:
        return 1;
    }
    bool typeOne = false;
    bool typeTwo = false;
    for (CQDELDisprayColObjectNew* entry : shown) {
        if (entry->GetAdmitOb() == point) {
            typeOne = typeOne || entry->GetType() == kDisplayTypeOne;
            typeTwo = typeTwo || entry->GetType() == kDisplayTypeTwo;
        }
    }
    if (typeOne && typeTwo) {
        return 2;
    }
    return typeTwo ? 0 : 1;
}
