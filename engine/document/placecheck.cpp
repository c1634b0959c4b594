// The placement checks of a layout: whether a control point about to be laid out already stands on
// an axis with the same grouping, and how the server's evaluation per data table places it in the
// dimension hierarchy of the row and column axes; the hierarchy check of one table, which records
// the hierarchy in the view points or verifies the recorded one.
//
// The lists hold the marker (CQDEPLayoutNew::kMarker) for the candidate and for a parent on neither
// axis; no entry ever points at an object that is not a view point of the row or column list.
#include <algorithm>
#include <cstddef>
#include <vector>

#include "document/layout.h"
#include "lumcmfc_convert.h"
#include "mfc_types.h"
#include "objects/adminpoint.h"
#include "objects/displaycolumn.h"
#include "objects/groupingid.h"
#include "placecheck.h"
#include "serveraccess/checkcol.h"
#include "session/session.h"

namespace lum_document::placement {

bool SameGroupingId(const QDEO_GroupingId& a, const QDEO_GroupingId& b) {
    return a.m_strKey.bytes() == b.m_strKey.bytes() && a.m_strRoute.bytes() == b.m_strRoute.bytes() &&
           a.m_dwId == b.m_dwId;
}

LUMCString RouteTo(CQDELAdminPointObjectNew* point, const LUMCString& table) {
    LUMCString key = table;
    LUMCString route;
    point->GetRoute(key, &route, nullptr, nullptr);
    return route;
}

LUMCString TextAt(const TextArray& texts, std::size_t i) {
    return i < texts.size() ? texts[i] : LUMCString();
}

void AppendRequest(const Points& points, const LUMCString& table, IdArray* ids, TextArray* routes) {
    for (CQDELAdminPointObjectNew* point : points) {
        ids->Add(point->GetViewPointId());
        routes->Add(RouteTo(point, table));
    }
}

void RecordInternalError(CZovEdizSession* session, int code) {
    if (session != nullptr) {
        session->SetInternalErrorInfo(code, LUMCString());
    }
}

bool Evaluate(CZovEdizSession* session, const IdArray& ids, const TextArray& routes, const LUMCString& table,
              Evaluation* answer) {
    if (session == nullptr || session->GetCVT() == nullptr) {
        RecordInternalError(session, kInternalErrorNoSession);
        return false;
    }
    CQDEICheckCol check;
    const int result =
        check.CheckCol(session->GetCVT(), session->GetRegMegPtr(), ids, routes, table, &answer->flags,
                       &answer->parentIds, &answer->parentRoutes, &answer->texts, &answer->numbers, &answer->paths);
    // The lists line up with the request on success; anything else is no answer.
    const auto count = ids.size();
    return result != 0 && answer->flags.size() == count && answer->parentIds.size() == count &&
           answer->parentRoutes.size() == count && answer->paths.size() == count;
}

} // namespace lum_document::placement

namespace {

using namespace lum_document::placement;

constexpr int kResultRefused = -1;

enum class GroupingHit { kNone, kSameEntry, kOtherEntry };

// Whether a display entry of the list stands with one of the candidate's groupings (tableIds[j],
// routes[j], view point); the candidate's own display entry ends the scan at once.
template <class List>
GroupingHit ScanGrouping(List& list, unsigned long viewPointId, unsigned long displayId, const TextArray& routes,
                         const TextArray& tableIds) {
    const std::size_t pairs = std::min(routes.size(), tableIds.size());
    GroupingHit hit = GroupingHit::kNone;
    for (CQDELDisprayColObjectNew* entry : Entries(list)) {
        CQDELAdminPointObjectNew* point = entry->GetAdmitOb();
        if (point == nullptr) {
            continue;
        }
        bool equal = false;
        const int count = point->GetGroupingCount();
        for (int g = 0; g < count && !equal; ++g) {
            QDEO_GroupingId own;
            point->GetGroupingId(static_cast<unsigned int>(g), &own);
            for (std::size_t j = 0; j < pairs && !equal; ++j) {
                equal = SameGroupingId(
                    own, QDEO_GroupingId{tableIds[j], routes[j], static_cast<std::uint32_t>(viewPointId)});
            }
        }
        if (!equal) {
            continue;
        }
        if (entry->GetId() == displayId) {
            return GroupingHit::kSameEntry;
        }
        hit = GroupingHit::kOtherEntry;
    }
    return hit;
}

// The candidate's route to the table: the route of the first table id equal to it, else empty.
LUMCString CandidateRoute(const LUMCString& table, const TextArray& routes, const TextArray& tableIds) {
    for (std::size_t j = 0; j < tableIds.size(); ++j) {
        if (tableIds[j].bytes() == table.bytes()) {
            return TextAt(routes, j);
        }
    }
    return LUMCString();
}

template <class List> bool OnList(List& list, CQDELAdminPointObjectNew* point) {
    LUMCArray<void*, void*> points;
    list.GetViewPoint(&points);
    return std::find(points.begin(), points.end(), static_cast<void*>(point)) != points.end();
}

// The position on the list of the first display entry whose control point is `point`.
template <class List> int FirstEntryOf(List& list, CQDELAdminPointObjectNew* point) {
    LUMCArray<void*, void*> entries;
    list.GetDisplay(&entries);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        auto* entry = static_cast<CQDELDisprayColObjectNew*>(entries[i]);
        if (entry != nullptr && entry->GetAdmitOb() == point) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

// The evaluation of the points and then the candidate against one table; false when the server
// cannot answer or cannot evaluate the candidate.
bool EvaluateWithCandidate(CZovEdizSession* session, const Points& points, const LUMCString& table,
                           unsigned long viewPointId, const TextArray& routes, const TextArray& tableIds,
                           Evaluation* answer) {
    IdArray ids;
    TextArray sent;
    AppendRequest(points, table, &ids, &sent);
    ids.Add(viewPointId);
    sent.Add(CandidateRoute(table, routes, tableIds));
    return Evaluate(session, ids, sent, table, answer) && answer->flags[answer->flags.size() - 1] != 0;
}

// The server checks of the condition and time-span axes: every data table must be able to evaluate
// the candidate beside the existing view points of the axis (no data table: nothing to ask).
int EvaluateOnAxis(CQDEPLayoutNew& layout, const Points& points, unsigned long viewPointId, const TextArray& routes,
                   const TextArray& tableIds) {
    CQDEPLayoutNew::StringArray tables;
    layout.GetPatblid(&tables);
    for (const LUMCString& table : tables) {
        Evaluation answer;
        if (!EvaluateWithCandidate(layout.GetSession(), points, table, viewPointId, routes, tableIds, &answer)) {
            return kResultRefused;
        }
    }
    return 0;
}

} // namespace

int CQDEPLayoutNew::CheckItem(unsigned long viewPointId, unsigned long displayId, StringArray& routes,
                              StringArray& tableIds, PointerArray* viewPoints, PointerArray* parents,
                              PointerArray* children, StringArray* paths) {
    viewPoints->RemoveAll();
    parents->RemoveAll();
    children->RemoveAll();
    paths->RemoveAll();

    // 1, 2: the same grouping on an axis.
    if (GroupingHit hit = ScanGrouping(m_RowList, viewPointId, displayId, routes, tableIds);
        hit != GroupingHit::kNone) {
        return hit == GroupingHit::kSameEntry ? 1 : 3;
    }
    if (GroupingHit hit = ScanGrouping(m_ColumnList, viewPointId, displayId, routes, tableIds);
        hit != GroupingHit::kNone) {
        return hit == GroupingHit::kSameEntry ? 2 : 4;
    }

    // 3: the lists, one entry per existing view point of the rows, then the columns, then the candidate.
    StringArray tables;
    GetPatblid(&tables);
    const Points rows = ExistingViewPoints(m_RowList);
    const Points columns = ExistingViewPoints(m_ColumnList);
    Points laidOut = rows;
    laidOut.insert(laidOut.end(), columns.begin(), columns.end());
    for (CQDELAdminPointObjectNew* point : laidOut) {
        viewPoints->Add(point);
    }
    viewPoints->Add(kMarker);
    const std::size_t count = viewPoints->size();
    for (std::size_t i = 0; i < count; ++i) {
        parents->Add(nullptr);
        children->Add(nullptr);
        paths->Add(LUMCString());
    }
    if (tables.GetSize() == 0) {
        return 0;
    }

    // 5: one evaluation per data table; the tables must agree on parents and paths.
    std::vector<void*> previousParents;
    StringArray previousPaths;
    for (std::size_t t = 0; t < tables.size(); ++t) {
        const LUMCString& table = tables[t];
        Evaluation answer;
        if (!EvaluateWithCandidate(m_pSession, laidOut, table, viewPointId, routes, tableIds, &answer)) {
            return kResultRefused;
        }
        std::vector<void*> found(count, nullptr);
        for (std::size_t i = 0; i < count; ++i) {
            const unsigned long parentId = answer.parentIds[i];
            if (parentId == 0) {
                continue;
            }
            const QDEO_GroupingId parent{table, answer.parentRoutes[i], static_cast<std::uint32_t>(parentId)};
            CQDELAdminPointObjectNew* onRows = m_RowList.GetViewPointFromGroupingId(parent);
            CQDELAdminPointObjectNew* onColumns = m_ColumnList.GetViewPointFromGroupingId(parent);
            if (onRows != nullptr && onColumns != nullptr) {
                return kResultRefused;
            }
            if (onRows != nullptr) {
                found[i] = onRows;
            } else if (onColumns != nullptr) {
                found[i] = onColumns;
            } else {
                found[i] = kMarker;
            }
        }
        if (t > 0) {
            for (std::size_t i = 0; i < count; ++i) {
                if (found[i] != previousParents[i] || answer.paths[i].bytes() != previousPaths[i].bytes()) {
                    return kResultRefused;
                }
            }
        }
        previousParents = found;
        previousPaths = answer.paths;
    }
    for (std::size_t i = 0; i < count; ++i) {
        parents->SetAt(static_cast<int>(i), previousParents[i]);
        paths->SetAt(static_cast<int>(i), previousPaths[i]);
    }

    // 6: the child of each entry is the last entry whose parent it is.
    for (std::size_t b = 0; b < count; ++b) {
        for (std::size_t e = 0; e < count; ++e) {
            if ((*parents)[e] == (*viewPoints)[b]) {
                children->SetAt(static_cast<int>(b), (*viewPoints)[e]);
            }
        }
    }
    if (laidOut.empty()) {
        return 0;
    }

    // 8, 9: how the candidate stands to the view points of either axis.
    void* candidateParent = (*parents)[count - 1];
    bool parentOnRows = false, parentOnColumns = false;
    bool orphanOnRows = false, orphanOnColumns = false;
    bool siblingOnRows = false, siblingOnColumns = false;
    for (std::size_t i = 0; i + 1 < count; ++i) {
        const bool onRows = i < rows.size();
        if (candidateParent == (*viewPoints)[i]) {
            (onRows ? parentOnRows : parentOnColumns) = true;
        }
        if ((*parents)[i] == kMarker) {
            (onRows ? orphanOnRows : orphanOnColumns) = true;
        }
        if (candidateParent != nullptr && (*parents)[i] == candidateParent) {
            (onRows ? siblingOnRows : siblingOnColumns) = true;
        }
    }
    if (parentOnRows) {
        return 7;
    }
    if (parentOnColumns) {
        return 8;
    }
    if (orphanOnRows) {
        return orphanOnColumns ? 99 : 9;
    }
    if (orphanOnColumns) {
        return 10;
    }
    if (siblingOnRows) {
        return 5;
    }
    return siblingOnColumns ? 6 : 0;
}

int CQDEPLayoutNew::CheckItem(unsigned long viewPointId, unsigned long, StringArray& routes, StringArray& tableIds) {
    // The same grouping in the conditions already: the candidate may stand there.
    const std::size_t pairs = std::min(routes.size(), tableIds.size());
    for (CQDELDisprayColObjectNew* entry : Entries(m_CondList)) {
        CQDELAdminPointObjectNew* point = entry->GetAdmitOb();
        for (std::size_t j = 0; point != nullptr && j < pairs; ++j) {
            QDEO_GroupingId own;
            point->GetGroupingId(tableIds[j], &own);
            if (own.m_strRoute.bytes() == routes[j].bytes() && own.m_dwId == viewPointId) {
                return 0;
            }
        }
    }
    return EvaluateOnAxis(*this, ExistingViewPoints(m_CondList), viewPointId, routes, tableIds);
}

int CQDEPLayoutNew::CheckItemForTimeSpanList(unsigned long viewPointId, unsigned long, StringArray& routes,
                                             StringArray& tableIds) {
    // The time-span axis holds one control point.
    if (m_TimeSpanList.GetCount() > 0) {
        return 1;
    }
    return EvaluateOnAxis(*this, ExistingViewPoints(m_TimeSpanList), viewPointId, routes, tableIds);
}

int CQDEPLayoutNew::CheckDimension(LUMCString& tableId, int store, COLTYPE& failAxis, int& failIndex) {
    const Points columns = ExistingViewPoints(m_ColumnList);
    Points points = columns;
    const Points rows = ExistingViewPoints(m_RowList);
    points.insert(points.end(), rows.begin(), rows.end());
    if (points.empty()) {
        return 0;
    }
    IdArray ids;
    TextArray sent;
    AppendRequest(points, tableId, &ids, &sent);
    Evaluation answer;
    if (!Evaluate(m_pSession, ids, sent, tableId, &answer)) {
        return kResultRefused;
    }
    for (std::size_t i = 0; i < points.size(); ++i) {
        if (answer.flags[i] != 0) {
            continue;
        }
        const bool onColumns = i < columns.size();
        failAxis = onColumns ? COLTYPE_COLUMN : COLTYPE_ROW;
        failIndex = onColumns ? FirstEntryOf(m_ColumnList, points[i]) : FirstEntryOf(m_RowList, points[i]);
        return kResultRefused;
    }
    for (std::size_t i = 0; i < points.size(); ++i) {
        CQDELAdminPointObjectNew* point = points[i];
        CQDELAdminPointObjectNew* parent = nullptr;
        if (const unsigned long parentId = answer.parentIds[i]; parentId != 0) {
            const QDEO_GroupingId id{tableId, answer.parentRoutes[i], static_cast<std::uint32_t>(parentId)};
            CQDELAdminPointObjectNew* onRows = m_RowList.GetViewPointFromGroupingId(id);
            CQDELAdminPointObjectNew* onColumns = m_ColumnList.GetViewPointFromGroupingId(id);
            const bool ownOnColumns = i < columns.size();
            // A dimension stands on one axis: its parent on the other, on both or on neither breaks it.
            if ((onRows != nullptr) == (onColumns != nullptr) || (ownOnColumns ? onColumns : onRows) == nullptr) {
                return 96;
            }
            parent = ownOnColumns ? onColumns : onRows;
        }
        LUMCString path = answer.paths[i];
        if (store != 0) {
            point->SetParentViewPoint(parent);
            if (parent != nullptr) {
                parent->SetChildViewPoint(point);
            }
            point->SetPathInDimension(path);
            continue;
        }
        LUMCString recorded;
        point->GetPathInDimension(&recorded);
        if (point->GetParentViewPoint() != parent || (!recorded.IsEmpty() && recorded.bytes() != path.bytes())) {
            return 97;
        }
    }
    return 0;
}

// ---- MFC forms ----------------------------------------------------------------------------------------

int CQDEPLayoutNew::CheckItem(unsigned long viewPointId, unsigned long displayId, CStringArray& routes,
                              CStringArray& tableIds) {
    StringArray nativeRoutes;
    StringArray nativeTables;
    MfcToLumc(routes, &nativeRoutes);
    MfcToLumc(tableIds, &nativeTables);
    return CheckItem(viewPointId, displayId, nativeRoutes, nativeTables);
}

int CQDEPLayoutNew::CheckItem(unsigned long viewPointId, unsigned long displayId, CStringArray& routes,
                              CStringArray& tableIds, CPtrArray* viewPoints, CPtrArray* parents, CPtrArray* children,
                              CStringArray* paths) {
    viewPoints->RemoveAll();
    parents->RemoveAll();
    children->RemoveAll();
    paths->RemoveAll();
    StringArray nativeRoutes;
    StringArray nativeTables;
    MfcToLumc(routes, &nativeRoutes);
    MfcToLumc(tableIds, &nativeTables);
    PointerArray nativePoints, nativeParents, nativeChildren;
    StringArray nativePaths;
    const int result = CheckItem(viewPointId, displayId, nativeRoutes, nativeTables, &nativePoints, &nativeParents,
                                 &nativeChildren, &nativePaths);
    LumcToMfc(nativePoints, viewPoints);
    LumcToMfc(nativeParents, parents);
    LumcToMfc(nativeChildren, children);
    LumcToMfc(nativePaths, paths);
    return result;
}
