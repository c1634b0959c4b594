// The route information of a layout's control points as its data items change: dropping the routes
// of a table no data item needs any more, the check whether a new data item's table fits the
// control points laid out, and the merging of equal control points of the row axis.
//
// Mended in MakeUnique: once the earlier entry's control point is dropped, the comparisons of that
// position end, since they would use the deleted point; a kept point whose own link named the dropped
// one takes the dropped one's link instead of keeping a dangling one.
#include <algorithm>
#include <cstddef>
#include <vector>

#include "document/layout.h"
#include "lumcmfc_convert.h"
#include "mfc_string.h"
#include "objects/adminpoint.h"
#include "objects/datadetailobject.h"
#include "objects/displaycolumn.h"
#include "objects/groupingid.h"
#include "placecheck.h"
#include "serveraccess/getinfo.h"

namespace {

using namespace lum_document::placement;
using StringArray = CQDEPLayoutNew::StringArray;

constexpr unsigned short kTypeThree = 3;

LUMCString ParentTableOf(CQDELDataDetailObjectNew* item) {
    LUMCString parent;
    item->GetPTID(&parent);
    return parent;
}

bool Contains(const StringArray& texts, const LUMCString& text) {
    return std::any_of(texts.begin(), texts.end(), [&](const LUMCString& t) { return t.bytes() == text.bytes(); });
}

// Every grouping id of the point.
std::vector<QDEO_GroupingId> GroupingIds(CQDELAdminPointObjectNew* point) {
    std::vector<QDEO_GroupingId> ids(static_cast<std::size_t>(std::max(point->GetGroupingCount(), 0)));
    for (std::size_t g = 0; g < ids.size(); ++g) {
        point->GetGroupingId(static_cast<unsigned int>(g), &ids[g]);
    }
    return ids;
}

bool ShareGrouping(CQDELAdminPointObjectNew* a, CQDELAdminPointObjectNew* b) {
    const auto theirs = GroupingIds(b);
    for (const QDEO_GroupingId& mine : GroupingIds(a)) {
        for (const QDEO_GroupingId& other : theirs) {
            if (SameGroupingId(mine, other)) {
                return true;
            }
        }
    }
    return false;
}

template <class List> std::vector<CQDELDisprayColObjectNew*> ExistingEntries(List& list) {
    std::vector<CQDELDisprayColObjectNew*> out;
    for (CQDELDisprayColObjectNew* entry : Entries(list)) {
        if (entry->GetAdmitOb() != nullptr && entry->GetExistFlag() != 0) {
            out.push_back(entry);
        }
    }
    return out;
}

} // namespace

// ---- Routes of a table no data item needs --------------------------------------------------------------

namespace {

// Whether a data item of the data list, or a data-item condition, still comes from the table.
bool TableInUse(CQDEPDataListNew& data, CQDEPCondListNew& conditions, const LUMCString& table) {
    for (void* entry : *data.GetDataArray()) {
        if (entry != nullptr && ParentTableOf(static_cast<CQDELDataDetailObjectNew*>(entry)).bytes() == table.bytes()) {
            return true;
        }
    }
    LUMCArray<void*, void*>& entries = *conditions.GetDetailArray();
    for (int i = 0; i < entries.GetSize(); ++i) {
        if (entries.GetAt(i) == nullptr || conditions.GetItemKind(i) == CQDEPCondListNew::kKindDisplay) {
            continue;
        }
        auto* item = static_cast<CQDELDataDetailObjectNew*>(static_cast<CZovedizObject*>(entries.GetAt(i)));
        if (ParentTableOf(item).bytes() == table.bytes()) {
            return true;
        }
    }
    return false;
}

} // namespace

int CQDEPLayoutNew::RemoveRouteInfo(LUMCString& tableId) {
    if (TableInUse(m_DataList, m_CondList, tableId)) {
        return 1;
    }
    LUMCArray<void*, void*> points;
    m_ColumnList.GetViewPoint(&points);
    LUMCArray<void*, void*> more;
    m_RowList.GetViewPoint(&more);
    points.Append(more);
    m_CondList.GetViewPoint(&more);
    points.Append(more);
    m_OrCondList.GetAdminPointArray(&points);
    for (CQDELDisprayColObjectNew* entry : Entries(m_TimeSpanList)) {
        points.Add(entry->GetAdmitOb());
    }
    for (void* point : points) {
        if (point != nullptr) {
            static_cast<CQDELAdminPointObjectNew*>(point)->RemoveRoute(tableId);
        }
    }
    return 1;
}

int CQDEPLayoutNew::DeleteRouteInfo(LUMCString& tableId) {
    if (TableInUse(m_DataList, m_CondList, tableId)) {
        return 1;
    }
    // An all-value control point on the rows or columns keeps the route it was made with.
    const auto drop = [&tableId](void* element, bool keepAllValue) {
        auto* point = static_cast<CQDELAdminPointObjectNew*>(element);
        if (point != nullptr && !(keepAllValue && CQDEIGetInfo().IsDataAllValue(point->GetViewPointId()) != 0)) {
            point->DeleteRoute(tableId);
        }
    };
    LUMCArray<void*, void*> points;
    m_ColumnList.GetViewPoint(&points);
    for (void* point : points) {
        drop(point, true);
    }
    m_RowList.GetViewPoint(&points);
    for (void* point : points) {
        drop(point, true);
    }
    m_CondList.GetViewPoint(&points);
    m_OrCondList.GetAdminPointArray(&points);
    for (CQDELDisprayColObjectNew* entry : Entries(m_TimeSpanList)) {
        points.Add(entry->GetAdmitOb());
    }
    for (void* point : points) {
        drop(point, false);
    }
    return 1;
}

int CQDEPLayoutNew::RemoveRouteInfo(CString& tableId) {
    LUMCString native = MfcToLumc(tableId);
    return RemoveRouteInfo(native);
}

int CQDEPLayoutNew::DeleteRouteInfo(CString& tableId) {
    LUMCString native = MfcToLumc(tableId);
    return DeleteRouteInfo(native);
}

// ---- Whether a new data item fits ------------------------------------------------------------------------

int CQDEPLayoutNew::CheckData(LUMCString&, LUMCString&, LUMCString& parentTableId, COLTYPE& axis, int& index) {
    axis = static_cast<COLTYPE>(0);
    StringArray tables;
    GetPatblid(&tables);
    if (Contains(tables, parentTableId)) {
        return 0;
    }

    std::vector<CQDELDisprayColObjectNew*> entries = ExistingEntries(m_ColumnList);
    const std::size_t columns = entries.size();
    const auto rowEntries = ExistingEntries(m_RowList);
    entries.insert(entries.end(), rowEntries.begin(), rowEntries.end());
    const std::size_t rows = rowEntries.size();
    const auto condEntries = ExistingEntries(m_CondList);
    entries.insert(entries.end(), condEntries.begin(), condEntries.end());
    const auto onColumns = [columns](std::size_t i) { return i < columns; };
    const auto onRows = [columns, rows](std::size_t i) { return i >= columns && i < columns + rows; };

    bool a = false, b = false, c = false, d = false, e = false;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        for (std::size_t j = i + 1; j < entries.size(); ++j) {
            if (!ShareGrouping(entries[i]->GetAdmitOb(), entries[j]->GetAdmitOb())) {
                continue;
            }
            const auto at = static_cast<int>(i);
            if (entries[i]->GetId() == entries[j]->GetId()) {
                if (onColumns(i) && onColumns(j)) {
                    a = true;
                    axis = COLTYPE_COLUMN;
                    index = at;
                } else if (onColumns(i) && onRows(j)) {
                    b = true;
                    axis = COLTYPE_COLUMN;
                    index = at;
                } else if (onRows(i) && onRows(j)) {
                    c = true;
                    axis = COLTYPE_ROW;
                    index = at - static_cast<int>(columns);
                } else if (!onColumns(i) && !onRows(i)) {
                    axis = COLTYPE_COND;
                    index = at - static_cast<int>(columns + rows);
                }
            } else if (onColumns(i) && onRows(j)) {
                d = true;
                axis = COLTYPE_COLUMN;
                index = at;
            } else {
                e = true;
            }
        }
    }
    if (a) {
        return 91;
    }
    if (b) {
        return 92;
    }
    if (c) {
        return 93;
    }
    if (d) {
        return 95;
    }

    // The hierarchy against the new table: recorded for the first data item, else verified, and
    // recorded again from the first data table when the server's hierarchy has changed.
    int result = CheckDimension(parentTableId, tables.GetSize() == 0 ? 1 : 0, axis, index);
    if (result == 97) {
        COLTYPE ownAxis = static_cast<COLTYPE>(0);
        int ownIndex = 0;
        if (CheckDimension(tables[0], 1, ownAxis, ownIndex) != 0) {
            return 97;
        }
        result = CheckDimension(parentTableId, 0, axis, index);
    }
    if (result != 0) {
        return result;
    }
    return e ? 100 : 0;
}

int CQDEPLayoutNew::CheckData(CString& itemId, CString& tableId, CString& parentTableId, COLTYPE& axis, int& index) {
    LUMCString item = MfcToLumc(itemId);
    LUMCString table = MfcToLumc(tableId);
    LUMCString parent = MfcToLumc(parentTableId);
    return CheckData(item, table, parent, axis, index);
}

// ---- Equal control points of the row axis ---------------------------------------------------------------

namespace {

// The other view points of the list that link to the dropped point link to the kept one; the kept
// one takes the dropped one's links where it has none, and never keeps a link to the dropped one.
void Relink(LUMCArray<void*, void*>& points, CQDELAdminPointObjectNew* kept, CQDELAdminPointObjectNew* dropped) {
    for (void* element : points) {
        auto* point = static_cast<CQDELAdminPointObjectNew*>(element);
        if (point == nullptr || point == kept || point == dropped) {
            continue;
        }
        if (point->GetParentViewPoint() == dropped) {
            point->SetParentViewPoint(kept);
        }
        if (point->GetChildViewPoint() == dropped) {
            point->SetChildViewPoint(kept);
        }
    }
    // A link of the dropped point that leads to either of the two leads nowhere once they are one.
    const auto usable = [kept, dropped](CQDELAdminPointObjectNew* link) {
        return link == kept || link == dropped ? nullptr : link;
    };
    if (kept->GetParentViewPoint() == nullptr || kept->GetParentViewPoint() == dropped) {
        kept->SetParentViewPoint(usable(dropped->GetParentViewPoint()));
    }
    if (kept->GetChildViewPoint() == nullptr || kept->GetChildViewPoint() == dropped) {
        kept->SetChildViewPoint(usable(dropped->GetChildViewPoint()));
    }
}

CQDELDisprayColObjectNew* ColumnWithId(CQDELAdminPointObjectNew* point, std::uint32_t id) {
    LUMCArray<void*, void*> columns;
    point->GetDispray(&columns, 1);
    for (void* element : columns) {
        auto* column = static_cast<CQDELDisprayColObjectNew*>(element);
        if (column != nullptr && column->GetId() == id) {
            return column;
        }
    }
    return nullptr;
}

} // namespace

int CQDEPLayoutNew::MakeUnique(std::vector<unsigned int>* mergedPositions) {
    if (mergedPositions != nullptr) {
        mergedPositions->clear();
    }
    LUMCArray<void*, void*> entries;
    m_RowList.GetDisplay(&entries);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        auto* first = static_cast<CQDELDisprayColObjectNew*>(entries[i]);
        CQDELAdminPointObjectNew* a = first != nullptr ? first->GetAdmitOb() : nullptr;
        if (a == nullptr || a->GetType() != kTypeThree) {
            continue;
        }
        for (std::size_t j = i + 1; j < entries.size(); ++j) {
            auto* second = static_cast<CQDELDisprayColObjectNew*>(entries[j]);
            CQDELAdminPointObjectNew* b = second != nullptr ? second->GetAdmitOb() : nullptr;
            if (b == nullptr || b == a || b->GetType() != kTypeThree || b->IsEqualTo(*a) == 0) {
                continue;
            }
            if (mergedPositions != nullptr) {
                mergedPositions->push_back(static_cast<unsigned int>(i));
                mergedPositions->push_back(static_cast<unsigned int>(j));
            }
            const bool keepFirst = a->GetCateIDNum() > b->GetCateIDNum();
            CQDELAdminPointObjectNew* kept = keepFirst ? a : b;
            CQDELAdminPointObjectNew* dropped = keepFirst ? b : a;
            CQDELDisprayColObjectNew* droppedEntry = keepFirst ? second : first;
            const std::size_t droppedAt = keepFirst ? j : i;
            LUMCArray<void*, void*> points;
            m_RowList.GetViewPoint(&points);
            Relink(points, kept, dropped);

            if (CQDELDisprayColObjectNew* column = ColumnWithId(kept, droppedEntry->GetId())) {
                // The kept column keeps its labels and takes every other setting of the dropped entry.
                droppedEntry->SetLabel(column->GetLabel());
                *column = *droppedEntry;
                LUMCArray<void*, void*>& shown = *m_RowList.GetDisplayPointArray();
                int at = static_cast<int>(droppedAt);
                if (at >= shown.GetSize() || shown.GetAt(at) != droppedEntry) {
                    const auto found = std::find(shown.begin(), shown.end(), static_cast<void*>(droppedEntry));
                    at = found == shown.end() ? -1 : static_cast<int>(found - shown.begin());
                }
                if (at >= 0) {
                    m_RowList.DeleteString(at);
                    StringArray none;
                    m_RowList.InsertString(at, kept, none, none, nullptr, nullptr, column);
                }
                entries.SetAt(static_cast<int>(droppedAt), column);
            }
            // The earlier entry's point is the dropped one: the further comparisons of this position
            // would use it.
            if (!keepFirst) {
                break;
            }
        }
    }
    return 1;
}
