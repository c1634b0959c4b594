// The column and row lists of a layout, and the implementation they share with the time-span list
// (axis_list.h): editing by insert, remove, move, cut, copy and paste, deep copies, and the records
// "LCT" and "LRT".
#include <fstream>
#include <vector>

#include "axis_list.h"
#include "document/lists.h"
#include "lumcmfc_convert.h"
#include "objects/adminpoint.h"
#include "objects/displaycolumn.h"
#include "objects/groupingid.h"
#include "objects/record_io.h"

namespace lum_document {
namespace {

CQDELAdminPointObjectNew* PointAt(const EntryArray& points, std::size_t index) {
    return static_cast<CQDELAdminPointObjectNew*>(points[index]);
}

// The first display column of the point with the display-column id; `create` lets the point make
// its columns when it has none.
CQDELDisprayColObjectNew* ColumnWithId(CQDELAdminPointObjectNew* point, std::uint32_t id, int create) {
    // The result still belongs to the point and is destroyed along with it, so a caller that
    // destroys the point must not use the column afterwards. Null elements are stepped over, and
    // an id that no column has gives null.
    CControlPoint::PtrList columns;
    point->GetDispray(&columns, create);
    for (void* column : columns) {
        auto* displayColumn = static_cast<CQDELDisprayColObjectNew*>(column);
        if (displayColumn != nullptr && displayColumn->GetId() == id) {
            return displayColumn;
        }
    }
    return nullptr;
}

// Table key, route and view-point id must agree together. For example ("S.T1", "r1", 7) and
// ("S.T1", "r2", 7) are different ids, because the same view point is reached by another route.
bool SameGroupingId(const QDEO_GroupingId& a, const QDEO_GroupingId& b) {
    return a.m_strKey == b.m_strKey && a.m_strRoute == b.m_strRoute && a.m_dwId == b.m_dwId;
}

// The point's grouping id for the table of `id` equals `id`.
bool HasGroupingId(CQDELAdminPointObjectNew* point, const QDEO_GroupingId& id) {
    LUMCString key = id.m_strKey;
    QDEO_GroupingId own;
    // Only the table key goes into the lookup; the route and the view-point id come back in `own`
    // and are compared afterwards. A point that knows the table by another route therefore does
    // not match.
    point->GetGroupingId(key, &own);
    return SameGroupingId(own, id);
}

// The match of insertion: the point is the control point itself, or leads to one of the tables along
// the given route with the control point's view-point id. A point without a route for a table has no
// grouping id for it and does not match through it.
bool MatchesControlPoint(CQDELAdminPointObjectNew* point, CQDELAdminPointObjectNew* control, const TextArray& routes,
                         const TextArray& tables) {
    // Identity is tested first, so a point of the list matches itself even when the caller gives
    // no routes or gives routes the point does not have.
    if (point == control) {
        return true;
    }
    const std::uint32_t viewPoint = control->GetViewPointId();
    // Routes and tables are parallel arrays, and the shorter one bounds the walk. With table
    // "S.T1", route "r1" and view point 7, the id looked for is ("S.T1", "r1", 7); the first pair
    // that fits decides.
    for (std::size_t j = 0; j < routes.size() && j < tables.size(); ++j) {
        if (HasGroupingId(point, QDEO_GroupingId{tables[j], routes[j], viewPoint})) {
            return true;
        }
    }
    return false;
}

// The match of paste and assignment: the point has one of the other's grouping ids, taken in order.
bool MatchesAdminPoint(CQDELAdminPointObjectNew* point, CQDELAdminPointObjectNew* other) {
    // The ids of `other` are walked and looked up in `point` by table, so one common id is enough,
    // whatever its place. Without any grouping id on `other` the answer is false, even when both
    // arguments are the same object.
    const int count = other->GetGroupingCount();
    for (int i = 0; i < count; ++i) {
        QDEO_GroupingId id;
        other->GetGroupingId(static_cast<unsigned int>(i), &id);
        if (HasGroupingId(point, id)) {
            return true;
        }
    }
    return false;
}

// Either output may be null when the caller does not want it. Copy calls this before its own
// checks, so a refused copy leaves null behind and not the pointers of an earlier call.
void ClearOutputs(CQDELDisprayColObjectNew** column, CQDELAdminPointObjectNew** point) {
    if (column != nullptr) {
        *column = nullptr;
    }
    if (point != nullptr) {
        *point = nullptr;
    }
}

} // namespace

// There is no range check here: callers test the index with IsEntryIndex or take it from a loop
// over entries_. The result can be null, since an array filled by loading may hold null slots.
CQDELDisprayColObjectNew* AxisList::Entry(int index) const {
    return static_cast<CQDELDisprayColObjectNew*>(entries_[static_cast<std::size_t>(index)]);
}

// The owner is reached through the entry itself and not through points_, so it may be a point this
// list does not hold; OwnsPoint answers that question. A null entry has a null owner.
CQDELAdminPointObjectNew* AxisList::Owner(int index) const {
    CQDELDisprayColObjectNew* entry = Entry(index);
    return entry != nullptr ? entry->GetAdmitOb() : nullptr;
}

// Compares addresses only, not grouping ids. Remove and Cut ask this before they take a point
// away, so that a point which is merely referred to by an entry is not destroyed or handed out as
// if it belonged to the list.
bool AxisList::OwnsPoint(const CQDELAdminPointObjectNew* point) const {
    for (void* own : points_) {
        if (own == point) {
            return true;
        }
    }
    return false;
}

// Tells whether an entry besides `index` shows the same point. Cut passes the index it is about to
// remove; Remove passes -1, which equals no index, because its entry is gone by then and the
// remaining ones must be searched in full.
bool AxisList::OwnsOtherEntry(const CQDELAdminPointObjectNew* owner, int index) const {
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        if (static_cast<int>(i) != index && Owner(static_cast<int>(i)) == owner) {
            return true;
        }
    }
    return false;
}

// The point goes together with its display columns, so an entry still pointing at one of them
// would dangle. Callers take such entries out of entries_ first or clear the array straight after.
void AxisList::DestroyPoint(CQDELAdminPointObjectNew* point) {
    point->DeleteContents();
    delete point;
}

// Takes the pointer out of the list without destroying the object, which then belongs to the
// caller: Remove destroys it next, Cut hands it out. The loop ends at the removal because RemoveAt
// shifts the later elements.
void AxisList::DropPoint(const CQDELAdminPointObjectNew* point) {
    for (std::size_t i = 0; i < points_.size(); ++i) {
        if (points_[i] == point) {
            points_.RemoveAt(static_cast<int>(i));
            return;
        }
    }
}

void AxisList::DeleteContents() {
    for (void* point : points_) {
        if (point != nullptr) {
            DestroyPoint(static_cast<CQDELAdminPointObjectNew*>(point));
        }
    }
    // Both arrays are emptied, since the entries pointed at columns that went with their points.
    // The unique-id arrays, the session, the document and the version stay as they are, so the
    // list can be filled again under the same binding.
    points_.RemoveAll();
    entries_.RemoveAll();
}

int AxisList::Initialize() {
    // The walk goes over the entries and not over points_: a point that shows two columns is
    // initialised twice, and one without an entry is not initialised. Null entries are passed over
    // through their null owner.
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        if (CQDELAdminPointObjectNew* owner = Owner(static_cast<int>(i)); owner != nullptr) {
            owner->Initialize(session_, document_);
        }
    }
    return 1;
}

void AxisList::SetSession(CZovEdizSession* session) {
    // The pointer is kept as well as passed down, because points copied by later calls of
    // InsertString, Cut and Copy are bound to session_.
    session_ = session;
    ForEachEntry<CQDELAdminPointObjectNew>(points_, [session](auto* point) { point->SetSession(session); });
}

void AxisList::SetDocument(CZovEdizDoc* document) {
    document_ = document;
    ForEachEntry<CQDELAdminPointObjectNew>(points_, [document](auto* point) { point->SetDocument(document); });
}

void AxisList::SetSaveCatalogVersion(std::uint16_t version) {
    // Write comes through here with the version it settled on, so after saving the list and its
    // points hold the version that was written and not the one set before.
    version_ = version;
    ForEachEntry<CQDELAdminPointObjectNew>(points_,
                                           [version](auto* point) { point->SetSaveCatalogVersion(version); });
}

int AxisList::GetDisplay(EntryArray* out) const {
    *out = entries_;
    // The caller gets an array of its own, but the pointers in it still lead to the objects of the
    // list. They become invalid when a removal or DeleteContents destroys the point behind them.
    return out->GetSize();
}

int AxisList::GetDisplay(CPtrArray* out) const {
    LumcToMfc(entries_, out);
    return entries_.GetSize();
}

int AxisList::GetViewPoint(EntryArray* out) const {
    *out = points_;
    return out->GetSize();
}

int AxisList::GetViewPoint(CPtrArray* out) const {
    LumcToMfc(points_, out);
    return points_.GetSize();
}

CQDELAdminPointObjectNew* AxisList::GetViewPointFromGroupingId(const QDEO_GroupingId& id) const {
    // The first match in the order of points_ wins. Null slots are skipped before the comparison,
    // since HasGroupingId calls into the point.
    for (std::size_t i = 0; i < points_.size(); ++i) {
        if (CQDELAdminPointObjectNew* point = PointAt(points_, i); point != nullptr && HasGroupingId(point, id)) {
            return point;
        }
    }
    return nullptr;
}

int AxisList::InsertString(Placement placement, int position, CQDELAdminPointObjectNew* control, TextArray& routes,
                           TextArray& tables, CQDELAdminPointObjectNew* child, CQDELAdminPointObjectNew* parent,
                           CQDELDisprayColObjectNew* column) {
    // The column must have an owner because that owner is the model for a new point. Each route k
    // is later set for tables[k], so more routes than tables would read past the end; surplus
    // tables do no harm.
    if (column == nullptr || column->GetAdmitOb() == nullptr || routes.size() > tables.size()) {
        return 0;
    }
    // A position equal to the number of entries is allowed and appends: with 2 entries, 0 to 2 are
    // accepted and 3 is refused. Other placements append and leave the position unread.
    if (placement == Placement::kAtPosition && (position < 0 || position > entries_.GetSize())) {
        return 0;
    }
    CQDELAdminPointObjectNew* target = nullptr;
    // Looks for a point already in the list that can carry the new column. With a null control
    // point nothing matches, so a new point is made. For a match the routes, the links and the
    // model are left alone.
    for (std::size_t i = 0; i < points_.size() && target == nullptr; ++i) {
        CQDELAdminPointObjectNew* point = PointAt(points_, i);
        if (point != nullptr && control != nullptr && MatchesControlPoint(point, control, routes, tables)) {
            target = point;
        }
    }
    if (target == nullptr) {
        // The list never takes over the caller's objects here: it owns a copy of the column's
        // owner, and the caller keeps both the model and the column.
        target = CopyAdminPoint(*column->GetAdmitOb(), session_, document_);
        for (std::size_t k = 0; k < routes.size(); ++k) {
            LUMCString none;
            LUMCString noComment;
            // The copy is not in points_ yet, so a refused route has to destroy it here, or
            // nothing would. The list is unchanged at that moment, as links and entries are set
            // only after the last route.
            if (target->SetRoute(tables[k], routes[k], none, noComment) == 0) {
                DestroyPoint(target);
                return 0;
            }
        }
        // Links are set in both directions: the copy names its child and parent, and they name the
        // copy in return. They must agree, because Cut and Assign follow them from either end.
        target->SetChildViewPoint(child);
        target->SetParentViewPoint(parent);
        if (child != nullptr) {
            child->SetParentViewPoint(target);
        }
        if (parent != nullptr) {
            parent->SetChildViewPoint(target);
        }
        points_.Add(target);
    }
    CControlPoint::PtrList columns;
    // The 0 asks the point not to create columns. The entry must be the target's own column with
    // the id of the given one, never the given column itself, which would die with the caller's
    // point. When no id fits, no entry is added and the answer is still 1.
    target->GetDispray(&columns, 0);
    for (void* element : columns) {
        auto* own = static_cast<CQDELDisprayColObjectNew*>(element);
        if (own == nullptr || own->GetId() != column->GetId()) {
            continue;
        }
        // Heading, width and the total-label flag are carried over from the given column, since an
        // existing point's column may hold other settings. Labels and the remaining settings stay
        // as the target has them.
        LUMCString heading = column->GetHead();
        own->SetHead(heading);
        own->SetWidth(column->GetWidth());
        own->SetIsDispTotalLabel(column->GetIsDispTotalLabel());
        if (placement == Placement::kAtPosition) {
            entries_.InsertAt(position, own);
        } else {
            entries_.Add(own);
        }
    }
    // Runs for a matched point as well as for a new one, and after the columns are in place, so
    // either kind ends up bound to the session and document of this list.
    target->SetSession(session_);
    target->SetDocument(document_);
    return 1;
}

int AxisList::Remove(int index) {
    if (!IsEntryIndex(entries_.size(), index)) {
        return 0;
    }
    // The owner is read through the entry, so this must come before RemoveAt. A null entry has no
    // owner and is simply removed, with the answer 1.
    CQDELAdminPointObjectNew* owner = Owner(index);
    entries_.RemoveAt(index);
    // The point goes only with its last entry. If P shows "code" and "name", removing "code"
    // leaves P in place because "name" still needs it; removing "name" then destroys P with both
    // columns.
    if (owner != nullptr && !OwnsOtherEntry(owner, -1) && OwnsPoint(owner)) {
        DropPoint(owner);
        DestroyPoint(owner);
    }
    return 1;
}

void AxisList::Move(int from, int to) {
    const std::size_t count = entries_.size();
    if (count < 2 || from == to || !IsEntryIndex(count, from) || !IsEntryIndex(count, to)) {
        return;
    }
    void* entry = entries_[static_cast<std::size_t>(from)];
    // `to` is the index the entry has afterwards, counted without the entry itself. Moving 0 to 2
    // in a, b, c, d leaves b, c, d and then inserts a at 2, giving b, c, a, d. The last index
    // works too, as it then equals the shortened length. The order of points_ does not change.
    entries_.RemoveAt(from);
    entries_.InsertAt(to, entry);
}

int AxisList::Cut(CutLinks links, int index, CQDELDisprayColObjectNew** column, CQDELAdminPointObjectNew** point) {
    if (!IsEntryIndex(entries_.size(), index)) {
        return 0;
    }
    CQDELAdminPointObjectNew* owner = Owner(index);
    if (owner == nullptr || !OwnsPoint(owner)) {
        return 0;
    }
    // The id, the question whether the owner stays, and its links are read while the entry is
    // still in place; after RemoveAt the index would name the following entry.
    const std::uint32_t id = Entry(index)->GetId();
    const bool stays = OwnsOtherEntry(owner, index);
    CQDELAdminPointObjectNew* ownerParent = owner->GetParentViewPoint();
    CQDELAdminPointObjectNew* ownerChild = owner->GetChildViewPoint();
    if (links == CutLinks::kOthers) {
        // Splices the owner out by searching the other points for links to it. In a chain a, b, c
        // cutting b makes c the child of a and a the parent of c. The owner's own links are not
        // touched, so the cut point still knows its old neighbours.
        for (std::size_t i = 0; i < points_.size(); ++i) {
            CQDELAdminPointObjectNew* other = PointAt(points_, i);
            if (other == nullptr || other == owner) {
                continue;
            }
            if (other->GetParentViewPoint() == owner) {
                other->SetParentViewPoint(ownerParent);
            }
            if (other->GetChildViewPoint() == owner) {
                other->SetChildViewPoint(ownerChild);
            }
        }
    } else if (!stays) {
        // This form follows the owner's own links to its neighbours instead of searching points_,
        // so it also reaches neighbours outside the list. It applies only when the owner leaves
        // the list.
        if (ownerParent != nullptr) {
            ownerParent->SetChildViewPoint(ownerChild);
        }
        if (ownerChild != nullptr) {
            ownerChild->SetParentViewPoint(ownerParent);
        }
    }
    CQDELAdminPointObjectNew* handed = owner;
    // While another entry shows the owner, it must remain in the list and the caller receives a
    // copy. Otherwise the owner itself is released from points_ and passes to the caller, who then
    // has to destroy it or paste it.
    if (stays) {
        handed = CopyAdminPoint(*owner, session_, document_);
    } else {
        DropPoint(owner);
    }
    entries_.RemoveAt(index);
    if (column != nullptr) {
        *column = ColumnWithId(handed, id, 1);
    }
    if (point != nullptr) {
        *point = handed;
    }
    return 1;
}

int AxisList::Copy(int index, CQDELDisprayColObjectNew** column, CQDELAdminPointObjectNew** point) {
    ClearOutputs(column, point);
    if (!IsEntryIndex(entries_.size(), index) || Owner(index) == nullptr) {
        return 0;
    }
    // The copy is bound to the session and document of this list but is not added to it; entries_
    // and points_ stay as they were.
    CQDELAdminPointObjectNew* copy = CopyAdminPoint(*Owner(index), session_, document_);
    if (column != nullptr) {
        *column = ColumnWithId(copy, Entry(index)->GetId(), 1);
    }
    if (point != nullptr) {
        *point = copy;
    } else {
        DestroyPoint(copy);
    }
    return 1;
}

CQDELDisprayColObjectNew* AxisList::Paste(int position, CQDELDisprayColObjectNew* column,
                                          CQDELAdminPointObjectNew* point) {
    // Position may equal the number of entries, which appends. A refused paste returns null and
    // takes nothing over, so column and point still belong to the caller.
    if (position < 0 || position > entries_.GetSize() || column == nullptr || point == nullptr) {
        return nullptr;
    }
    for (std::size_t i = 0; i < points_.size(); ++i) {
        CQDELAdminPointObjectNew* own = PointAt(points_, i);
        if (own == nullptr) {
            continue;
        }
        if (own == point) {
            entries_.InsertAt(position, column);
            return column;
        }
        if (!MatchesAdminPoint(own, point)) {
            continue;
        }
        CQDELDisprayColObjectNew* merged = ColumnWithId(own, column->GetId(), 1);
        if (merged == nullptr) {
            // Destroying the pasted point would destroy the column the entry is to show: it joins
            // the list as a point of its own.
            break;
        }
        // The assignment overwrites the labels and the owner of the existing column, so the labels
        // are saved before it and put back after it, and the owner is set to `own` again. Without
        // the last step the column would name the pasted point, which is destroyed next.
        CQDELDisprayColObjectNew::TextList labels = merged->GetLabel();
        *merged = *column;
        merged->SetLabel(labels);
        merged->SetAdmitOb(own);
        DestroyPoint(point);
        entries_.InsertAt(position, merged);
        return merged;
    }
    points_.Add(point);
    entries_.InsertAt(position, column);
    return column;
}

void AxisList::SetDispArray(const EntryArray& entries) {
    // Only the entries are replaced; points_ still has its former content and order.
    // RelistAPObjects brings it in line with the new entries.
    entries_ = entries;
}

int AxisList::RelistAPObjects() {
    // Without entries no point would count as shown and all would be destroyed, so an empty list
    // keeps its points and reports success.
    if (entries_.empty()) {
        return 1;
    }
    EntryArray relisted;
    // Collects the owners in the order in which they first appear, once each. Entries of points P,
    // Q, P give P, Q. Null owners are left out, which also drops null slots from points_.
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        CQDELAdminPointObjectNew* owner = Owner(static_cast<int>(i));
        bool listed = false;
        for (void* point : relisted) {
            listed = listed || point == owner;
        }
        if (owner != nullptr && !listed) {
            relisted.Add(owner);
        }
    }
    // Points that no entry shows any more are still owned: nothing else would release them.
    for (void* point : points_) {
        bool kept = false;
        for (void* listed : relisted) {
            kept = kept || listed == point;
        }
        if (point != nullptr && !kept) {
            DestroyPoint(static_cast<CQDELAdminPointObjectNew*>(point));
        }
    }
    // Comes last because the loop above needs the former points_ to find those that were dropped.
    // The array holds plain pointers, so the assignment itself destroys nothing.
    points_ = relisted;
    return 1;
}

void AxisList::Assign(const AxisList& source, CopyBinding binding) {
    // Comparing the entry arrays recognises self-assignment; without this return DeleteContents
    // would destroy the very points that are to be copied.
    if (&source.entries_ == &entries_) {
        return;
    }
    CZovEdizSession* bindSession = binding == CopyBinding::kSource ? source.session_ : session_;
    CZovEdizDoc* bindDocument = binding == CopyBinding::kSource ? source.document_ : document_;
    DeleteContents();
    // The point of this list that each source entry went to: the links are rebuilt through it, so
    // they hold even where a copied point does not yield one entry per source entry.
    std::vector<CQDELAdminPointObjectNew*> copyOf(source.entries_.size(), nullptr);
    for (std::size_t j = 0; j < source.entries_.size(); ++j) {
        CQDELDisprayColObjectNew* entry = source.Entry(static_cast<int>(j));
        CQDELAdminPointObjectNew* model = source.Owner(static_cast<int>(j));
        if (model == nullptr) {
            continue;
        }
        CQDELAdminPointObjectNew* target = nullptr;
        // Several source entries may show one point. The first makes the copy and later ones find
        // it here by a common grouping id, so they share it. A point without grouping ids is not
        // found again and is copied once per entry.
        for (std::size_t i = 0; i < points_.size() && target == nullptr; ++i) {
            CQDELAdminPointObjectNew* own = PointAt(points_, i);
            if (own == model || MatchesAdminPoint(own, model)) {
                target = own;
            }
        }
        if (target == nullptr) {
            target = CopyAdminPoint(*model, bindSession, bindDocument);
            points_.Add(target);
        }
        CControlPoint::PtrList columns;
        target->GetDispray(&columns, 0);
        for (void* column : columns) {
            // The entry of the copy is found by column id, since the source's pointer leads to a
            // column of the source. `entry` cannot be null here: a null entry has no owner and was
            // skipped above.
            if (column != nullptr && static_cast<CQDELDisprayColObjectNew*>(column)->GetId() == entry->GetId()) {
                entries_.Add(column);
            }
        }
        copyOf[j] = target;
    }
    // Every link is cleared first, so no copy can keep pointing into the source list. A link to a
    // point that no source entry shows has no counterpart here and stays null.
    for (std::size_t i = 0; i < copyOf.size(); ++i) {
        if (copyOf[i] != nullptr) {
            copyOf[i]->SetParentViewPoint(nullptr);
            copyOf[i]->SetChildViewPoint(nullptr);
        }
    }
    for (std::size_t i = 0; i < copyOf.size(); ++i) {
        CQDELAdminPointObjectNew* copy = copyOf[i];
        if (copy == nullptr) {
            continue;
        }
        CQDELAdminPointObjectNew* model = source.Owner(static_cast<int>(i));
        // Finds the source entry whose owner is the parent or child of the model and links to the
        // copy at the same index. If a has child b at entries 0 and 1, copyOf[0] gets copyOf[1] as
        // child. Null owners are skipped, because null would otherwise equal a missing parent.
        for (std::size_t j = 0; j < copyOf.size(); ++j) {
            CQDELAdminPointObjectNew* other = source.Owner(static_cast<int>(j));
            if (other == nullptr || copyOf[j] == nullptr) {
                continue;
            }
            if (other == model->GetParentViewPoint()) {
                copy->SetParentViewPoint(copyOf[j]);
            } else if (other == model->GetChildViewPoint()) {
                copy->SetChildViewPoint(copyOf[j]);
            }
        }
    }
    // These are written directly and not through the setters, so the copied points keep the
    // binding that CopyAdminPoint gave them.
    session_ = source.session_;
    document_ = source.document_;
    version_ = source.version_;
}

void AxisList::CopyConstruct(const AxisList& source) {
    // The unique ids are copied here and not in Assign, so plain assignment leaves the ids of the
    // receiving list as they were.
    adminIds_ = source.adminIds_;
    displayIds_ = source.displayIds_;
    Assign(source, CopyBinding::kSource);
}

void AxisList::Write(std::fstream* stream, const char* tag, const std::int32_t* kind, std::uint16_t raiseThirteen) {
    std::uint16_t version = ListSaveVersion(version_);
    // A non-zero `raiseThirteen` replaces the version exactly when it is kListVersionLowestWrite;
    // other versions pass unchanged. The column and row lists pass 0 and so write that version as
    // it is.
    if (raiseThirteen != 0 && version == kListVersionLowestWrite) {
        version = raiseThirteen;
    }
    // The version goes to the points before it is checked, so a refused save has already changed
    // them. The refusal in turn comes before the writer is used, so nothing reaches the stream.
    SetSaveCatalogVersion(version);
    RefuseListVersion(version);
    // The id arrays are filled from the live objects just before writing. The points' ids come
    // first and the entries' ids second, the order in which Read expects the two lines.
    FillUniqueIds<CQDELAdminPointObjectNew>(points_, &adminIds_);
    FillUniqueIds<CQDELDisprayColObjectNew>(entries_, &displayIds_);
    lumo::RecordWriter out(*stream);
    out.VersionedPart(tag, version);
    if (kind != nullptr) {
        out.Int(*kind);
    }
    out.Array(adminIds_);
    out.Array(displayIds_);
}

void AxisList::Read(std::fstream* stream, const char* tag, std::int32_t* kind, std::uint16_t kindFrom) {
    lumo::RecordReader in(*stream);
    const std::uint16_t version = ReadListHead(in, tag);
    // The kind is held in a local until the id lines have been read, so a read that fails there
    // leaves the caller's value alone. A record older than `kindFrom` has no kind, and the caller
    // then gets 0.
    std::int32_t kindRead = 0;
    if (kind != nullptr && version >= kindFrom) {
        kindRead = in.Int();
    }
    // Ids are added behind those already in the arrays. They are only numbers at this point: no
    // entries or points are made here, and version_ is not set from the record.
    ReadUniqueIdLines(in, {&adminIds_, &displayIds_});
    if (kind != nullptr) {
        *kind = kindRead;
    }
}

} // namespace lum_document

// ---- The column list and the row list: each method forwards to the shared implementation ----------

using lum_document::AxisList;
using lum_document::ListAccess;

namespace {

// The forms both lists share, written once for either class.
template <class List> int InsertInto(List& list, int position, CQDELAdminPointObjectNew* point, CStringArray& routes,
                                     CStringArray& tables, CQDELAdminPointObjectNew* child,
                                     CQDELAdminPointObjectNew* parent, CQDELDisprayColObjectNew* column) {
    // The converted arrays are locals, and nothing is converted back, so the caller's MFC arrays
    // stay as they were. The call then takes the list's native overload, with the same checks and
    // results.
    lum_document::TextArray nativeRoutes;
    lum_document::TextArray nativeTables;
    MfcToLumc(routes, &nativeRoutes);
    MfcToLumc(tables, &nativeTables);
    return list.InsertString(position, point, nativeRoutes, nativeTables, child, parent, column);
}

template <class List> void SetEntries(List& list, CPtrArray& entries) {
    // The list copies the pointers out of this local array, so it may go out of scope after the
    // call. As with the native form, the admin points are not relisted.
    lum_document::EntryArray native;
    MfcToLumc(entries, &native);
    list.SetDispArray(native);
}

template <class List> CQDELDisprayColObjectNew* CopyOut(List& list, int index, CQDELAdminPointObjectNew** point) {
    // Copy gets locals for both outputs, so it always has a place for the copied point and the
    // caller may still pass null. A refused index leaves both null, and then null is returned and
    // stored.
    CQDELDisprayColObjectNew* column = nullptr;
    CQDELAdminPointObjectNew* copy = nullptr;
    list.Copy(index, &column, &copy);
    if (point != nullptr) {
        *point = copy;
    }
    return column;
}

} // namespace

// A macro writes the shared members for both classes, since the two are twins without a common base.
#define LUM_AXIS_LIST_MEMBERS(List, tag)                                                                             \
    List::List() : m_pSession(nullptr), m_pDocument(nullptr), m_SaveCatalogVersion(ZOV_NONE_WORD) {}             \
    List::List(const List& other) : m_pSession(nullptr), m_pDocument(nullptr), m_SaveCatalogVersion(ZOV_NONE_WORD) { \
        ListAccess::Axis(*this).CopyConstruct(ListAccess::Axis(other));                                          \
    }                                                                                                            \
    void List::operator=(const List& other) {                                                                    \
        ListAccess::Axis(*this).Assign(ListAccess::Axis(other), AxisList::CopyBinding::kSource);                 \
    }                                                                                                            \
    List::~List() { DeleteContents(); }                                                                          \
    void List::DeleteContents() { ListAccess::Axis(*this).DeleteContents(); }                                    \
    int List::Initialize() { return ListAccess::Axis(*this).Initialize(); }                                      \
    void List::SetSession(CZovEdizSession* session) { ListAccess::Axis(*this).SetSession(session); }            \
    CZovEdizSession* List::GetSession() { return m_pSession; }                                                   \
    void List::SetDocument(CZovEdizDoc* document) { ListAccess::Axis(*this).SetDocument(document); }            \
    CZovEdizDoc* List::GetDocument() { return m_pDocument; }                                                     \
    void List::SetSaveCatalogVersion(unsigned short version) {                                                   \
        ListAccess::Axis(*this).SetSaveCatalogVersion(version);                                                  \
    }                                                                                                            \
    unsigned short List::GetSaveCatalogVersion() { return m_SaveCatalogVersion; }                                \
    LUMCArray<void*, void*>* List::GetDisplayPointArray() { return &m_DisplayPointArray; }                       \
    LUMCArray<void*, void*>* List::GetAdminPointArray() { return &m_AdminPointArray; }                           \
    LUMCArray<unsigned int, unsigned int>* List::GetAdminUniqueID() { return &m_AdminUniqueID; }                 \
    LUMCArray<unsigned int, unsigned int>* List::GetDisplayUniqueID() { return &m_DisplayUniqueID; }             \
    int List::GetDisplay(LUMCArray<void*, void*>* entries) { return ListAccess::Axis(*this).GetDisplay(entries); } \
    int List::GetDisplay(CPtrArray* entries) { return ListAccess::Axis(*this).GetDisplay(entries); }             \
    int List::GetViewPoint(LUMCArray<void*, void*>* points) { return ListAccess::Axis(*this).GetViewPoint(points); } \
    int List::GetViewPoint(CPtrArray* points) { return ListAccess::Axis(*this).GetViewPoint(points); }           \
    CQDELAdminPointObjectNew* List::GetViewPointFromGroupingId(const QDEO_GroupingId& id) {                     \
        return ListAccess::Axis(*this).GetViewPointFromGroupingId(id);                                           \
    }                                                                                                            \
    int List::InsertString(int position, CQDELAdminPointObjectNew* point,                                        \
                           LUMCArray<LUMCString, LUMCString const&>& routes,                                     \
                           LUMCArray<LUMCString, LUMCString const&>& tables, CQDELAdminPointObjectNew* child,    \
                           CQDELAdminPointObjectNew* parent, CQDELDisprayColObjectNew* column) {                 \
        return ListAccess::Axis(*this).InsertString(AxisList::Placement::kAtPosition, position, point, routes,   \
                                                    tables, child, parent, column);                              \
    }                                                                                                            \
    int List::InsertString(int position, CQDELAdminPointObjectNew* point, CStringArray& routes,                  \
                           CStringArray& tables, CQDELAdminPointObjectNew* child, CQDELAdminPointObjectNew* parent, \
                           CQDELDisprayColObjectNew* column) {                                                   \
        return InsertInto(*this, position, point, routes, tables, child, parent, column);                        \
    }                                                                                                            \
    int List::LayoutDeleteString(int index) { return ListAccess::Axis(*this).Remove(index); }                    \
    void List::Move(int from, int to) { ListAccess::Axis(*this).Move(from, to); }                                \
    int List::Cut(int index, CQDELDisprayColObjectNew** column, CQDELAdminPointObjectNew** point) {              \
        return ListAccess::Axis(*this).Cut(AxisList::CutLinks::kOthers, index, column, point);                   \
    }                                                                                                            \
    int List::Copy(int index, CQDELDisprayColObjectNew** column, CQDELAdminPointObjectNew** point) {             \
        return ListAccess::Axis(*this).Copy(index, column, point);                                               \
    }                                                                                                            \
    CQDELDisprayColObjectNew* List::Paste(int position, CQDELDisprayColObjectNew* column,                        \
                                          CQDELAdminPointObjectNew* point) {                                     \
        return ListAccess::Axis(*this).Paste(position, column, point);                                           \
    }                                                                                                            \
    CQDELDisprayColObjectNew* List::LayoutCopy(int index, CQDELAdminPointObjectNew** point) {                    \
        return CopyOut(*this, index, point);                                                                     \
    }                                                                                                            \
    void List::SetDispArray(LUMCArray<void*, void*>& entries) { ListAccess::Axis(*this).SetDispArray(entries); } \
    void List::SetDispArray(CPtrArray& entries) { SetEntries(*this, entries); }                                  \
    int List::RelistAPObjects() { return ListAccess::Axis(*this).RelistAPObjects(); }                            \
    void List::Serialize2(std::fstream* stream, short mode) {                                                    \
        if (mode == 1) {                                                                                         \
            ListAccess::Axis(*this).Write(stream, tag, nullptr, 0);                                              \
        } else {                                                                                                 \
            ListAccess::Axis(*this).Read(stream, tag, nullptr, 0);                                               \
        }                                                                                                        \
    }

// The two classes differ here only in name and record tag. Both start unbound with the version
// ZOV_NONE_WORD, destroy their points in the destructor, and cut by searching the other points for
// links. In Serialize2 mode 1 writes and any other mode reads; no kind is passed, so their records
// carry none.
LUM_AXIS_LIST_MEMBERS(CQDEPColumnListNew, lumo::kTagColumnList)
LUM_AXIS_LIST_MEMBERS(CQDEPRowListNew, lumo::kTagRowList)
#undef LUM_AXIS_LIST_MEMBERS

// ---- The column list alone ------------------------------------------------------------------------

void CQDEPColumnListNew::GetText(int index, LUMCString* text) {
    // A null output is ignored. Otherwise the text is emptied before the index is looked at, so a
    // bad index or a null entry gives an empty string and not what the caller had in it.
    if (text == nullptr) {
        return;
    }
    *text = LUMCString();
    if (lum_document::IsEntryIndex(m_DisplayPointArray.size(), index) &&
        m_DisplayPointArray[static_cast<std::size_t>(index)] != nullptr) {
        static_cast<CQDELDisprayColObjectNew*>(m_DisplayPointArray[static_cast<std::size_t>(index)])->GetText(*text);
    }
}

void CQDEPColumnListNew::GetText(int index, CString* text) {
    // Goes through the native overload, so a bad index also yields an empty string here.
    LUMCString native;
    GetText(index, &native);
    LumcToMfc(native, text);
}

int CQDEPColumnListNew::Delete(int index) {
    // Answers the number of entries left and not a plain success flag: deleting one of three gives
    // 2. Deleting the last entry gives 0, the same value as a refused index.
    return ListAccess::Axis(*this).Remove(index) != 0 ? GetCount() : 0;
}


// ---- The row list alone ---------------------------------------------------------------------------

int CQDEPRowListNew::DeleteString(int index) {
    // Follows the same rule as LayoutDeleteString: 1 when an entry was removed, 0 for a bad index,
    // and the admin point is destroyed with its last entry.
    return ListAccess::Axis(*this).Remove(index);
}

// `point` must not be null, as it is written at once. It stays null when no point carries the
// flag; if several do, the first in the order of points is given.
void CQDEPRowListNew::GetFixedAdminPoint(CQDELAdminPointObjectNew** point) {
    *point = nullptr;
    for (void* own : m_AdminPointArray) {
        auto* admin = static_cast<CQDELAdminPointObjectNew*>(own);
        if (admin != nullptr && admin->IsFixedItem() != 0) {
            *point = admin;
            return;
        }
    }
}

void CQDEPRowListNew::SetFixedAdminPoint(int index) {
    CQDELAdminPointObjectNew* fixed = nullptr;
    // The old holder loses the flag before the new one gets it. This order matters when both are
    // the same point: the other way round it would end up without the flag.
    GetFixedAdminPoint(&fixed);
    if (fixed != nullptr) {
        fixed->SetFixedItem(0);
    }
    CQDELAdminPointObjectNew* point = nullptr;
    // An index outside the list is clamped, so 9 in a list of three marks the last point. In an
    // empty list the pointer stays null and nothing is marked.
    GetObjectA(index, &point);
    if (point != nullptr) {
        point->SetFixedItem(1);
    }
}

