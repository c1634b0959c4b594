// The old condition list: record "LCT" of the condition area, its AND/OR tree and the conversion to
// and from the current list.
#include <algorithm>
#include <stdexcept>

#include "document/lists.h"
#include "mfc_archive.h"
#include "objects/adminpoint.h"
#include "objects/datadetailobject.h"
#include "objects/displaycolumn.h"
#include "olddatalists.h"
#include "oldformat_access.h"

// Keeps, stores and converts a condition list whose entries mix three things: data items the list
// owns, display columns owned by its control points, and empty slots. KindOf tells them apart and
// so decides who deletes an entry. Reading takes the control points first, then the entries, then
// the tree, because each part refers to the one before it. The conversions follow the same order
// and hand the tree two parallel arrays of old and new entries, so that its leaves can be pointed
// at the new objects.
QV_IMPLEMENT_SERIAL(CQDEPCondList, CObject, 1)

namespace {

constexpr char kCondTag[] = "LCT";
// This is a version of the record itself; the next constant is a save catalog version. Reading
// goes by the first, writing by the second.
constexpr std::uint16_t kTreeFrom = 3;
constexpr std::uint16_t kTreeSavedFrom = 9;
constexpr std::uint16_t kSplitVersion = 1;

// A dynamic_cast of a null pointer gives null, so an empty slot comes out as kKindOther and
// callers need no check of their own.
int KindOf(const CObject* entry) {
    if (dynamic_cast<const CQDELDataDetailObject*>(entry) != nullptr)
        return CQDEPCondList::kKindDataItem;
    if (dynamic_cast<const CQDELDisprayColObject*>(entry) != nullptr)
        return CQDEPCondList::kKindDisplay;
    return CQDEPCondList::kKindOther;
}

// Keeps the order of the entries. Both conversions count on that when they match the columns by
// position.
std::vector<CQDELDisprayColObject*> Displays(const std::vector<CObject*>& entries) {
    std::vector<CQDELDisprayColObject*> out;
    for (CObject* entry : entries) {
        if (KindOf(entry) == CQDEPCondList::kKindDisplay)
            out.push_back(static_cast<CQDELDisprayColObject*>(entry));
    }
    return out;
}

} // namespace

void CQDEPCondList::DeleteContents() {
    std::vector<CObject*> doomed;
    // The entries leave the member first, so the list holds no pointer to an item that is already
    // deleted.
    doomed.swap(m_entries);
    for (CObject* entry : doomed) {
        if (entry == nullptr)
            continue;
        m_tree.DeleteObject(entry);
        // Columns are left to their control points. Those go only after this loop, since KindOf
        // still has to look at living columns.
        if (KindOf(entry) == kKindDataItem)
            delete entry;
    }
    AxisList::DeleteContents();
    m_tree.DeleteContents();
}

void CQDEPCondList::SetSession(CZovEdizSession* session) {
    AxisList::SetSession(session);
    for (CObject* entry : m_entries) {
        if (KindOf(entry) == kKindDataItem)
            static_cast<CQDELDataDetailObject*>(entry)->SetSession(session);
    }
    m_tree.m_session = session;
}

void CQDEPCondList::SetSaveCatalogVersion(std::uint16_t version) {
    m_saveCatalogVersion = version;
    // Points are reached through the columns that name them; a point with two columns in the list
    // just gets the same value twice.
    for (CObject* entry : m_entries) {
        const int kind = KindOf(entry);
        if (kind == kKindDataItem)
            static_cast<CQDELDataDetailObject*>(entry)->SetSaveCatalogVersion(version);
        else if (kind == kKindDisplay && static_cast<CQDELDisprayColObject*>(entry)->m_owner != nullptr)
            static_cast<CQDELDisprayColObject*>(entry)->m_owner->SetSaveCatalogVersion(version);
    }
}

int CQDEPCondList::GetItemKind(int index) const {
    // Stricter than GetObjectA: -1 and an index past the end throw here.
    if (index < 0 || static_cast<std::size_t>(index) >= m_entries.size())
        throw std::invalid_argument("no such condition entry");
    return KindOf(m_entries[static_cast<std::size_t>(index)]);
}

void CQDEPCondList::GetObjectA(int index, CObject** entry, int* kind) const {
    if (m_entries.empty() || index < -1)
        throw std::invalid_argument("no such condition entry");
    // With three entries, -1 gives entry 0 and 9 gives entry 2.
    const std::size_t at = index == -1 ? 0 : std::min(static_cast<std::size_t>(index), m_entries.size() - 1);
    *entry = m_entries[at];
    *kind = KindOf(*entry);
}

int CQDEPCondList::GetDisplay(std::vector<CQDELDisprayColObject*>* columns) const {
    *columns = Displays(m_entries);
    return static_cast<int>(columns->size());
}

void CQDEPCondList::Serialize(CArchive& ar) {
    if (ar.IsStoring()) {
        // Catalog version 8 gives a record without the tree, 9 and later one with it.
        const bool tree = m_saveCatalogVersion >= kTreeSavedFrom;
        ar.WriteRecordHead(kCondTag, tree ? kVersion : kVersionBefore9);
        // The points go first, so that the columns are already known to the archive when the
        // entries name them.
        lum_oldformat::WriteOwned(ar, m_points);
        ar.WriteCount(static_cast<std::uint32_t>(m_entries.size()));
        for (const CObject* entry : m_entries)
            ar.WriteObject(entry);
        if (tree)
            m_tree.Serialize(ar);
        return;
    }
    // Version 0 is treated as 1. The head is read before DeleteContents, so a refused tag or
    // version leaves the list as it was.
    const std::uint16_t version = std::max<std::uint16_t>(ar.ReadRecordHead(kCondTag, kVersion), kSplitVersion);
    DeleteContents();
    std::vector<CQDELAdminPointObject*> read;
    std::vector<CObject*> items; // the data items read, which the list owns
    try {
        ReadPoints(ar, version == kSplitVersion, read);
        for (std::uint32_t n = ar.ReadCount(); n > 0; --n) {
            CObject* entry = ar.ReadObject(nullptr);
            // Stored before it is checked: an accepted item is then in the list if a later step
            // throws, and a refused one is taken out again below.
            m_entries.push_back(entry);
            const int kind = KindOf(entry);
            if (kind == kKindDataItem) {
                // An item can be owned only once. A second slot with the same item would make
                // DeleteContents delete it twice.
                if (!ar.Claim(entry)) {
                    m_entries.back() = nullptr; // owned elsewhere: not ours to delete
                    CArchive::Fail();
                }
                items.push_back(entry);
                static_cast<CQDELDataDetailObject*>(entry)->m_document = m_document;
            } else if (entry != nullptr &&
                       (kind != kKindDisplay || !IsOwnColumn(static_cast<CQDELDisprayColObject*>(entry)))) {
                // Nobody would own it, or a column of no point of the list.
                m_entries.back() = nullptr;
                CArchive::Fail();
            }
        }
        // Has to wait for the entries, as they decide which time points are named.
        if (version == kSplitVersion)
            DropUnnamedTimePoints(ar, Displays(m_entries));
        // Versions 1 and 2 have no tree, so one is made with the entries added in order.
        if (version < kTreeFrom) {
            for (CObject* entry : m_entries)
                m_tree.AddObject(entry);
        } else {
            m_tree.Serialize(ar);
        }
    } catch (...) {
        // The archive must let go of the points and items before DeleteContents frees them, or it
        // would keep dangling pointers.
        ForgetRead(ar, read);
        for (const CObject* item : items)
            ar.Forget(item);
        DeleteContents();
        throw;
    }
}

void CQDEPCondList::CopyToCQDEPCondList(CQDEPCondListNew* list) const {
    OldFormatAccess::CopyTo(*this, *list);
}

void CQDEPCondList::CopyFromCQDEPCondList(CQDEPCondListNew* list) {
    OldFormatAccess::CopyFrom(*this, *list);
}

void OldFormatAccess::CopyTo(const CQDEPCondList& from, CQDEPCondListNew& to) {
    to.DeleteContents();
    to.m_SaveCatalogVersion = from.m_saveCatalogVersion;
    LUMCArray<void*, void*> displays;
    // Fills `displays` in the order of Displays(), which the loop below steps through.
    AxisTo(from, Displays(from.m_entries), to.m_AdminPointArray, displays, false);
    std::vector<void*> newItems;
    std::vector<void*> oldItems;
    int display = 0;
    for (CObject* entry : from.m_entries) {
        void* made = nullptr;
        const int kind = KindOf(entry);
        if (kind == CQDEPCondList::kKindDataItem) {
            auto* item = new CQDELDataDetailObjectNew(from.m_session, from.m_document);
            // Added before it is filled, so the target already holds the item if the copy throws.
            to.m_DetailArray.Add(item);
            CopyTo(*static_cast<const CQDELDataDetailObject*>(entry), *item);
            made = item;
        } else {
            if (kind == CQDEPCondList::kKindDisplay)
                made = displays.GetAt(display++);
            to.m_DetailArray.Add(made); // an empty slot when nothing matches
        }
        // Empty slots are recorded too, so index i means the same entry in both arrays.
        newItems.push_back(made);
        oldItems.push_back(entry);
    }
    from.m_tree.CopyToCQDEPANDORConditionList(&to.m_AndOrList, newItems, oldItems);
}

void OldFormatAccess::CopyFrom(CQDEPCondList& to, CQDEPCondListNew& from) {
    to.DeleteContents();
    to.m_session = from.m_pSession;
    to.m_document = from.m_pDocument;
    to.m_saveCatalogVersion = from.m_SaveCatalogVersion;
    LUMCArray<void*, void*> displays;
    // Collects the display entries with the same test as the second loop, so columns[display]
    // there belongs to the same slot.
    for (int i = 0; i < from.m_DetailArray.GetSize(); ++i) {
        if (from.m_DetailArray.GetAt(i) != nullptr && from.GetItemKind(i) == CQDEPCondListNew::kKindDisplay)
            displays.Add(from.m_DetailArray.GetAt(i));
    }
    std::vector<CQDELDisprayColObject*> columns;
    AxisFrom(to, from.m_AdminPointArray, displays, columns, false);
    std::vector<void*> newItems;
    std::vector<void*> oldItems;
    std::size_t display = 0;
    for (int i = 0; i < from.m_DetailArray.GetSize(); ++i) {
        void* current = from.m_DetailArray.GetAt(i);
        CObject* made = nullptr;
        if (current != nullptr) {
            const unsigned int kind = from.GetItemKind(i);
            if (kind == CQDEPCondListNew::kKindDataItem) {
                auto* item = new CQDELDataDetailObject;
                to.m_entries.push_back(item);
                CopyFrom(*item, *static_cast<const CQDELDataDetailObjectNew*>(current));
                made = item;
                // An item was already put into m_entries above, so this branch records its pair
                // and skips the common push below.
                newItems.push_back(current);
                oldItems.push_back(made);
                continue;
            } else if (kind == CQDEPCondListNew::kKindDisplay) {
                made = columns[display++];
            }
        }
        to.m_entries.push_back(made); // other kinds leave an empty slot
        newItems.push_back(current);
        oldItems.push_back(made);
    }
    to.m_tree.CopyFromCQDEPANDORConditionList(&from.m_AndOrList, newItems, oldItems);
}
