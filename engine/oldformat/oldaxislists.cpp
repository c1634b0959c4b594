// The old column, row and time-span lists: records "LCT", "LRT" and "TCT", the split of version-1
// time control points, and the conversion to and from the current lists.
#include "oldaxislists.h"

#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>

#include "document/lists.h"
#include "mfc_archive.h"
#include "objects/adminpoint.h"
#include "objects/displaycolumn.h"
#include "objects/timepoint.h"
#include "objects/timetemplate.h"
#include "oldformat_access.h"

QV_IMPLEMENT_SERIAL(CQDEPColumnList, CObject, 1)
QV_IMPLEMENT_SERIAL(CQDEPRowList, CObject, 1)
QV_IMPLEMENT_SERIAL(CQDEPTimeSpanList, CObject, 1)

namespace {

constexpr std::uint16_t kAxisVersion = 2;
constexpr std::uint16_t kSplitVersion = 1; // a time point may own several display columns
constexpr char kTimeSpanTag[] = "TCT";
constexpr std::uint32_t kLow16 = 0xFFFF;

template <class T> T* At(const std::vector<T*>& list, int index) {
    if (list.empty() || index < -1)
        throw std::invalid_argument("no such list entry");
    if (index == -1)
        return list.front();
    return static_cast<std::size_t>(index) >= list.size() ? list.back() : list[static_cast<std::size_t>(index)];
}

// What the archive made of a point the reading deletes: the point, its columns and closing objects.
void ForgetPoint(CArchive& ar, const CQDELAdminPointObject* point) {
    ar.Forget(point);
    for (const CQDELDisprayColObject* column : point->m_columns)
        ar.Forget(column);
    if (const auto* time = dynamic_cast<const CQDELTimePointObject*>(point)) {
        for (const CQDELCloseObject* close : time->m_closeObjects)
            ar.Forget(close);
    }
}

// Links to a point that is going: to `head` for a child link, to `tail` for a parent link.
void Relink(std::vector<CQDELAdminPointObject*>& points, const CQDELAdminPointObject* gone, CQDELAdminPointObject* head,
            CQDELAdminPointObject* tail) {
    for (CQDELAdminPointObject* point : points) {
        if (point == nullptr)
            continue;
        if (point->m_child == gone)
            point->m_child = head;
        if (point->m_parent == gone)
            point->m_parent = tail;
    }
}

} // namespace

namespace lum_oldformat {

void AxisList::DeleteContents() {
    m_columns.clear();
    std::vector<CQDELAdminPointObject*> doomed;
    doomed.swap(m_points);
    for (CQDELAdminPointObject* point : doomed) {
        point->DeleteContents();
        delete point;
    }
}

void AxisList::SetSession(CZovEdizSession* session) {
    m_session = session;
    for (CQDELAdminPointObject* point : m_points)
        point->SetSession(session);
}

void AxisList::SetSaveCatalogVersion(std::uint16_t version) {
    m_saveCatalogVersion = version;
    for (CQDELAdminPointObject* point : m_points)
        point->SetSaveCatalogVersion(version);
}

void AxisList::GetObjectA(int index, CQDELAdminPointObject** point) const {
    *point = At(m_points, index);
}

void AxisList::GetObjectA(int index, CQDELDisprayColObject** column) const {
    *column = At(m_columns, index);
}

namespace {

template <class T> int Offer(const std::vector<T*>& list, CObArray* out) {
    out->RemoveAll();
    for (T* entry : list)
        out->Add(entry);
    return out->GetSize();
}

} // namespace

int AxisList::GetDisplay(CObArray* columns) const {
    return Offer(m_columns, columns);
}

int AxisList::ViewPoints(CObArray* points) const {
    return Offer(m_points, points);
}

void AxisList::SerializeAxis(CArchive& ar, const char* tag) {
    if (ar.IsStoring()) {
        ar.WriteRecordHead(tag, kAxisVersion);
        WriteOwned(ar, m_points);
        ar.WriteCount(static_cast<std::uint32_t>(m_columns.size()));
        for (const CQDELDisprayColObject* column : m_columns)
            ar.WriteObject(column);
        return;
    }
    const std::uint16_t version = std::max<std::uint16_t>(ar.ReadRecordHead(tag, kAxisVersion), kSplitVersion);
    ReadArrays(ar, version == kSplitVersion);
}

void AxisList::ReadArrays(CArchive& ar, bool split) {
    DeleteContents();
    std::vector<CQDELAdminPointObject*> read;
    try {
        ReadPoints(ar, split, read);
        for (std::uint32_t n = ar.ReadCount(); n > 0; --n)
            m_columns.push_back(ReadReference<CQDELDisprayColObject>(ar, QV_RUNTIME_CLASS(CQDELDisprayColObject)));
        if (split)
            DropUnnamedTimePoints(ar, m_columns);
        for (const CQDELDisprayColObject* column : m_columns) {
            if (column != nullptr && !IsOwnColumn(column))
                CArchive::Fail();
        }
    } catch (...) {
        ForgetRead(ar, read);
        DeleteContents();
        throw;
    }
}

void AxisList::ReadPoints(CArchive& ar, bool split, std::vector<CQDELAdminPointObject*>& read) {
    ReadOwned(ar, split ? read : m_points, QV_RUNTIME_CLASS(CQDELAdminPointObject));
    if (split)
        Split(ar, read);
}

// An entry is a column of one of the list's points: anything else would be nobody's.
bool AxisList::IsOwnColumn(const CQDELDisprayColObject* column) const {
    const CQDELAdminPointObject* owner = column->m_owner;
    return std::find(m_points.begin(), m_points.end(), owner) != m_points.end() &&
           std::find(owner->m_columns.begin(), owner->m_columns.end(), column) != owner->m_columns.end();
}

void AxisList::ForgetRead(CArchive& ar, std::vector<CQDELAdminPointObject*>& read) {
    for (CQDELAdminPointObject* point : read) {
        if (point != nullptr)
            ForgetPoint(ar, point);
        delete point;
    }
    read.clear();
    for (CQDELAdminPointObject* point : m_points)
        ForgetPoint(ar, point);
}

void AxisList::Split(CArchive& ar, std::vector<CQDELAdminPointObject*>& read) {
    for (CQDELAdminPointObject*& slot : read) {
        auto* time = dynamic_cast<CQDELTimePointObject*>(slot);
        if (time == nullptr) {
            m_points.push_back(slot);
            slot = nullptr;
            continue;
        }
        std::vector<CQDELDisprayColObject*> columns;
        columns.swap(time->m_columns);
        std::vector<int> rank;
        for (const CQDELDisprayColObject* column : columns) {
            rank.push_back(static_cast<int>(std::count_if(
                columns.begin(), columns.end(), [&](const auto* other) { return other->GetId() < column->GetId(); })));
        }
        const std::size_t first = m_points.size();
        try {
            for (CQDELDisprayColObject* column : columns) {
                auto* made = new CQDELTimePointObject(m_session);
                m_points.push_back(made);
                *made = *time;
                made->AddDispray(column);
                column->SetAdmitOb(made);
            }
        } catch (...) {
            // The columns not yet given to a new point are still the old point's.
            for (CQDELDisprayColObject* column : columns) {
                if (column->m_owner == time)
                    time->m_columns.push_back(column);
            }
            throw;
        }
        // The points that named the old one name the new chain: its head (the largest id) as their
        // child, its end (the smallest) as their parent; nothing is left naming a deleted point.
        const int top = rank.empty() ? 0 : *std::max_element(rank.begin(), rank.end());
        CQDELAdminPointObject* head = nullptr;
        CQDELAdminPointObject* tail = nullptr;
        for (std::size_t i = 0; i < columns.size(); ++i) {
            if (rank[i] == top && head == nullptr)
                head = m_points[first + i];
            if (rank[i] == 0 && tail == nullptr)
                tail = m_points[first + i];
        }
        ForgetPoint(ar, time);
        slot = nullptr;
        Relink(m_points, time, head, tail);
        Relink(read, time, head, tail);
        delete time;
        for (std::size_t i = 0; i < columns.size(); ++i) {
            if (rank[i] == 0)
                continue;
            std::size_t below = 0;
            while (below < rank.size() && rank[below] != rank[i] - 1)
                ++below;
            if (below == rank.size())
                throw std::invalid_argument("display columns share an id below the largest");
            m_points[first + i]->m_child = m_points[first + below];
            m_points[first + below]->m_parent = m_points[first + i];
        }
    }
}

void AxisList::DropUnnamedTimePoints(CArchive& ar, const std::vector<CQDELDisprayColObject*>& named_by) {
    for (std::size_t i = 0; i < m_points.size();) {
        CQDELAdminPointObject* point = m_points[i];
        const bool named = std::any_of(named_by.begin(), named_by.end(), [&](const CQDELDisprayColObject* column) {
            return column != nullptr && column->m_owner == point;
        });
        if (named || dynamic_cast<CQDELTimePointObject*>(point) == nullptr) {
            ++i;
            continue;
        }
        if (point->m_parent != nullptr)
            point->m_parent->m_child = point->m_child;
        if (point->m_child != nullptr)
            point->m_child->m_parent = point->m_parent;
        m_points.erase(m_points.begin() + static_cast<std::ptrdiff_t>(i));
        for (CQDELAdminPointObject* other : m_points) {
            if (other->m_parent == point)
                other->m_parent = nullptr;
            if (other->m_child == point)
                other->m_child = nullptr;
        }
        ForgetPoint(ar, point);
        point->DeleteContents();
        delete point;
    }
}

} // namespace lum_oldformat

void CQDEPTimeSpanList::Serialize(CArchive& ar) {
    if (ar.IsStoring()) {
        ar.WriteRecordHead(kTimeSpanTag, kVersion);
        ar.WriteDWord(static_cast<std::uint32_t>(m_kind));
        lum_oldformat::WriteOwned(ar, m_points);
        ar.WriteCount(static_cast<std::uint32_t>(m_columns.size()));
        for (const CQDELDisprayColObject* column : m_columns)
            ar.WriteObject(column);
        return;
    }
    ar.ReadRecordHead(kTimeSpanTag, kVersion);
    const auto kind = static_cast<std::int32_t>(ar.ReadDWord());
    ReadArrays(ar, false);
    m_kind = kind;
}

// ---- Conversion ------------------------------------------------------------------------------------

namespace {

std::optional<std::uint32_t> IdOf(const CQDELAdminPointObject* point) {
    return point != nullptr ? std::optional<std::uint32_t>(point->m_viewPointId) : std::nullopt;
}

} // namespace

CQDELAdminPointObjectNew* OldFormatAccess::MakeCurrent(const CQDELAdminPointObject& from, CZovEdizSession* session,
                                                       CZovEdizDoc* document) {
    if (const auto* time = dynamic_cast<const CQDELTimePointObject*>(&from)) {
        std::unique_ptr<CQDELTimePointObjectNew> made(dynamic_cast<const CQDELTimeTemplateObject*>(&from) != nullptr
                                                          ? new CQDELTimeTemplateObjectNew(session)
                                                          : new CQDELTimePointObjectNew(session));
        made->SetDocument(document);
        CopyTo(*time, *made);
        return made.release();
    }
    std::unique_ptr<CQDELAdminPointObjectNew> made(new CQDELAdminPointObjectNew(session, document));
    CopyTo(from, *made);
    return made.release();
}

CQDELAdminPointObject* OldFormatAccess::MakeOld(const CQDELAdminPointObjectNew& from, CZovEdizSession* session) {
    if (from.IsKindOf("CQDELTimeTemplateObjectNew") || from.IsKindOf("CQDELTimePointObjectNew")) {
        std::unique_ptr<CQDELTimePointObject> made(from.IsKindOf("CQDELTimeTemplateObjectNew")
                                                       ? new CQDELTimeTemplateObject(session)
                                                       : new CQDELTimePointObject(session));
        CopyFrom(*made, static_cast<const CQDELTimePointObjectNew&>(from));
        return made.release();
    }
    std::unique_ptr<CQDELAdminPointObject> made(new CQDELAdminPointObject(session));
    CopyFrom(*made, from);
    return made.release();
}

template <class Current> void OldFormatAccess::ListTo(const lum_oldformat::AxisList& from, Current& to, bool timeSpan) {
    to.DeleteContents();
    to.m_SaveCatalogVersion = from.m_saveCatalogVersion;
    if (timeSpan) {
        to.m_pSession = from.m_session;
        to.m_pDocument = from.m_document;
    }
    AxisTo(from, from.m_columns, to.m_AdminPointArray, to.m_DisplayPointArray, timeSpan);
}

void OldFormatAccess::AxisTo(const lum_oldformat::AxisList& from, const std::vector<CQDELDisprayColObject*>& columns,
                             LUMCArray<void*, void*>& points, LUMCArray<void*, void*>& displays, bool timeSpan) {
    std::vector<std::pair<std::optional<std::uint32_t>, std::optional<std::uint32_t>>> links;
    std::vector<CQDELAdminPointObjectNew*> made;
    for (const CQDELAdminPointObject* point : from.m_points) {
        links.emplace_back(IdOf(point->m_child), IdOf(point->m_parent));
        CQDELAdminPointObjectNew* current = MakeCurrent(*point, from.m_session, from.m_document);
        points.Add(current);
        made.push_back(current);
    }
    displays.RemoveAll();
    for (const CQDELDisprayColObject* column : columns) {
        CQDELDisprayColObjectNew* found = nullptr;
        CQDELAdminPointObjectNew* owner = nullptr;
        if (column != nullptr && column->m_owner != nullptr) {
            for (std::size_t i = 0; i < made.size() && owner == nullptr; ++i) {
                if (timeSpan ? made[i]->m_dwViewPointId == (column->m_owner->m_viewPointId & kLow16)
                             : from.m_points[i] == column->m_owner)
                    owner = made[i];
            }
        }
        if (owner != nullptr) {
            for (int k = 0; k < owner->m_arrDispray.GetSize() && found == nullptr; ++k) {
                auto* candidate = static_cast<CQDELDisprayColObjectNew*>(owner->m_arrDispray.GetAt(k));
                if (candidate != nullptr && candidate->m_dwId == column->GetId())
                    found = candidate;
            }
        }
        displays.Add(found); // an empty slot when nothing matches
    }
    if (timeSpan)
        return;
    for (std::size_t i = 0; i < made.size(); ++i) {
        const auto& [child, parent] = links[i];
        if (!child)
            made[i]->m_pChildViewPoint = nullptr;
        if (!parent)
            made[i]->m_pParentViewPoint = nullptr;
        if (!child && !parent)
            continue;
        for (std::size_t k = 0; k < made.size(); ++k) {
            if (k == i)
                continue;
            if (child && made[k]->m_dwViewPointId == *child)
                made[i]->m_pChildViewPoint = made[k];
            if (parent && made[k]->m_dwViewPointId == *parent)
                made[i]->m_pParentViewPoint = made[k];
        }
    }
}

template <class Current>
void OldFormatAccess::ListFrom(lum_oldformat::AxisList& to, const Current& from, bool timeSpan) {
    to.DeleteContents();
    to.m_session = from.m_pSession;
    to.m_document = from.m_pDocument;
    to.m_saveCatalogVersion = from.m_SaveCatalogVersion;
    AxisFrom(to, from.m_AdminPointArray, from.m_DisplayPointArray, to.m_columns, timeSpan);
}

void OldFormatAccess::AxisFrom(lum_oldformat::AxisList& to, const LUMCArray<void*, void*>& points,
                               const LUMCArray<void*, void*>& displays, std::vector<CQDELDisprayColObject*>& columns,
                               bool timeSpan) {
    std::map<const CQDELAdminPointObjectNew*, CQDELAdminPointObject*> counterpart;
    std::vector<std::pair<std::optional<std::uint32_t>, std::optional<std::uint32_t>>> links;
    for (int i = 0; i < points.GetSize(); ++i) {
        const auto* point = static_cast<const CQDELAdminPointObjectNew*>(points.GetAt(i));
        if (point == nullptr)
            continue;
        links.emplace_back(point->m_pChildViewPoint != nullptr
                               ? std::optional<std::uint32_t>(point->m_pChildViewPoint->m_dwViewPointId)
                               : std::nullopt,
                           point->m_pParentViewPoint != nullptr
                               ? std::optional<std::uint32_t>(point->m_pParentViewPoint->m_dwViewPointId)
                               : std::nullopt);
        CQDELAdminPointObject* made = MakeOld(*point, to.m_session);
        to.m_points.push_back(made);
        counterpart[point] = made;
    }
    for (int i = 0; i < displays.GetSize(); ++i) {
        auto* column = static_cast<CQDELDisprayColObjectNew*>(displays.GetAt(i));
        CQDELAdminPointObject* owner = nullptr;
        if (column != nullptr && column->m_pAdmitOb != nullptr) {
            if (timeSpan) {
                for (CQDELAdminPointObject* point : to.m_points) {
                    if (owner == nullptr && point->m_viewPointId == (column->m_pAdmitOb->m_dwViewPointId & kLow16))
                        owner = point;
                }
            } else if (const auto it = counterpart.find(column->m_pAdmitOb); it != counterpart.end()) {
                owner = it->second;
            }
        }
        CQDELDisprayColObject* found = nullptr;
        if (owner != nullptr) {
            for (CQDELDisprayColObject* candidate : owner->m_columns) {
                if (found == nullptr && candidate->GetId() == (column->m_dwId & kLow16))
                    found = candidate;
            }
        }
        columns.push_back(found);
    }
    if (timeSpan)
        return;
    for (std::size_t i = 0; i < to.m_points.size(); ++i) {
        const auto& [child, parent] = links[i];
        CQDELAdminPointObject* point = to.m_points[i];
        if (!child)
            point->m_child = nullptr;
        if (!parent)
            point->m_parent = nullptr;
        if (!child && !parent)
            continue;
        for (std::size_t k = 0; k < to.m_points.size(); ++k) {
            if (k == i)
                continue;
            if (child && to.m_points[k]->m_viewPointId == *child)
                point->m_child = to.m_points[k];
            if (parent && to.m_points[k]->m_viewPointId == *parent)
                point->m_parent = to.m_points[k];
        }
    }
}

void CQDEPColumnList::CopyToCQDEPColumnList(CQDEPColumnListNew* list) const {
    OldFormatAccess::ListTo(*this, *list, false);
}
void CQDEPColumnList::CopyFromCQDEPColumnList(CQDEPColumnListNew* list) {
    OldFormatAccess::ListFrom(*this, *list, false);
}
void CQDEPRowList::CopyToCQDEPRowList(CQDEPRowListNew* list) const {
    OldFormatAccess::ListTo(*this, *list, false);
}
void CQDEPRowList::CopyFromCQDEPRowList(CQDEPRowListNew* list) {
    OldFormatAccess::ListFrom(*this, *list, false);
}
void CQDEPTimeSpanList::CopyToCQDEPTimeSpanList(CQDEPTimeSpanListNew* list) const {
    OldFormatAccess::ListTo(*this, *list, true);
    OldFormatAccess::SetTimeSpanKind(*list, m_kind);
}
void CQDEPTimeSpanList::CopyFromCQDEPTimeSpanList(CQDEPTimeSpanListNew* list) {
    OldFormatAccess::ListFrom(*this, *list, true);
    m_kind = OldFormatAccess::TimeSpanKind(*list);
}
