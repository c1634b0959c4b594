// The old data list: record "LDT", the ABC sort rule and the conversion to and from the current list.
#include "olddatalists.h"

#include <algorithm>

#include "document/lists.h"
#include "document/orcondlist.h"
#include "mfc_archive.h"
#include "objects/adminpoint.h"
#include "objects/datadetailobject.h"
#include "objects/displaycolumn.h"
#include "objects/timepoint.h"
#include "objects/timetemplate.h"
#include "oldformat_access.h"

// Holds the two old list classes, one of data items and one of OR conditions, and their conversion
// to and from the current lists. Both pass session and save catalog version down to what they
// hold, since each element picks its own record layout when stored; set the version before
// storing. The data list owns its items directly. The OR-condition list refers to columns but owns
// the points those columns belong to, so its loading, clearing and converting all revolve around
// finding each point once.
QV_IMPLEMENT_SERIAL(CQDEPDataList, CObject, 1)

namespace {

constexpr char kDataTag[] = "LDT";

} // namespace

void CQDEPDataList::DeleteContents() {
    std::vector<CQDELDataDetailObject*> doomed;
    // The member is emptied before anything is deleted, so the list never shows a freed item.
    // Items go from last to first.
    doomed.swap(m_items);
    for (auto it = doomed.rbegin(); it != doomed.rend(); ++it)
        delete *it;
}

void CQDEPDataList::SetSession(CZovEdizSession* session) {
    m_session = session;
    for (CQDELDataDetailObject* item : m_items)
        item->SetSession(session);
}

// Reaches only the items present now; one added later keeps its own version until this is called
// again.
void CQDEPDataList::SetSaveCatalogVersion(std::uint16_t version) {
    m_saveCatalogVersion = version;
    for (CQDELDataDetailObject* item : m_items)
        item->SetSaveCatalogVersion(version);
}

// Lets an ABC item and an ordinary sorted item not stand side by side unchanged: as soon as both
// have been met, the sorted item seen last goes back to 1, 0, 0. For kinds 2, 4 and then an ABC
// item, the second is reset and the first keeps its 2. At most one item changes per call.
void CQDEPDataList::MakeSortConsistent() {
    bool abcSeen = false;
    CQDELDataDetailObject* lastSorted = nullptr;
    for (CQDELDataDetailObject* item : m_items) {
        if (item->IsABC() != 0) {
            abcSeen = true; // its own sort is the analysis's
        } else {
            // The zeros matter, because GetSortInformation leaves kind alone when no known bit is
            // set.
            std::uint16_t kind = 0, word2 = 0, word3 = 0;
            item->GetSortInformation(&kind, &word2, &word3);
            if (kind == 2 || kind == 4)
                lastSorted = item;
        }
        if (abcSeen && lastSorted != nullptr) {
            lastSorted->SetSortInformation(1, 0, 0);
            return;
        }
    }
}

void CQDEPDataList::Serialize(CArchive& ar) {
    if (ar.IsStoring()) {
        // Storing can therefore change an item's sort in memory too. It has to run before the
        // items are written.
        MakeSortConsistent();
        ar.WriteRecordHead(kDataTag, kVersion);
        lum_oldformat::WriteOwned(ar, m_items);
        return;
    }
    ar.ReadRecordHead(kDataTag, kVersion);
    DeleteContents();
    try {
        lum_oldformat::ReadOwned(ar, m_items, QV_RUNTIME_CLASS(CQDELDataDetailObject));
    } catch (...) {
        // Items read before the failure are freed, leaving an empty list.
        DeleteContents();
        throw;
    }
    // Loaded items get the document but no session. Call SetSession before asking them for
    // details, since an item without one counts as not found and loses its ids.
    for (CQDELDataDetailObject* item : m_items)
        item->m_document = m_document;
}

void CQDEPDataList::CopyToCQDEPDataList(CQDEPDataListNew* list) const {
    OldFormatAccess::CopyTo(*this, *list);
}

void CQDEPDataList::CopyFromCQDEPDataList(CQDEPDataListNew* list) {
    OldFormatAccess::CopyFrom(*this, *list);
}

void OldFormatAccess::CopyTo(const CQDEPDataList& from, CQDEPDataListNew& to) {
    to.DeleteContents();
    to.m_pSession = from.m_session;
    to.m_pDocument = from.m_document;
    to.m_SaveCatalogVersion = from.m_saveCatalogVersion;
    for (const CQDELDataDetailObject* item : from.m_items) {
        // The session and document given here are replaced by the item's own when its fields are
        // copied.
        auto* made = new CQDELDataDetailObjectNew(from.m_session, from.m_document);
        to.m_DataArray.Add(made);
        CopyTo(*item, *made);
    }
}

void OldFormatAccess::CopyFrom(CQDEPDataList& to, const CQDEPDataListNew& from) {
    to.DeleteContents();
    to.m_session = from.m_pSession;
    to.m_document = from.m_pDocument;
    to.m_saveCatalogVersion = from.m_SaveCatalogVersion;
    for (int i = 0; i < from.m_DataArray.GetSize(); ++i) {
        const auto* item = static_cast<const CQDELDataDetailObjectNew*>(from.m_DataArray.GetAt(i));
        if (item == nullptr)
            continue; // an empty slot has nothing to carry
        auto* made = new CQDELDataDetailObject;
        // The list owns the item before the copy starts, so an exception there does not leak it.
        to.m_items.push_back(made);
        CopyFrom(*made, *item);
    }
}

// ---- OR-condition list -----------------------------------------------------------------------------

QV_IMPLEMENT_SERIAL(CQDEPOrCondList, CObject, 1)

namespace {

constexpr char kOrTag[] = "PORC";
constexpr std::uint16_t kInUseFrom = 2;
constexpr std::uint16_t kNewVersionsFrom = 10;

} // namespace

// Several columns may belong to one point, so each distinct point is gathered first and deleted
// once. Two columns of the same point would otherwise free it twice.
void CQDEPOrCondList::DeleteOwners() {
    std::vector<CQDELAdminPointObject*> owners;
    for (const CQDELDisprayColObject* column : m_columns) {
        if (column != nullptr && std::find(owners.begin(), owners.end(), column->m_owner) == owners.end())
            owners.push_back(column->m_owner);
    }
    // The column pointers are dropped before their points go, and no column is read after that.
    m_columns.clear();
    for (CQDELAdminPointObject* owner : owners)
        delete owner;
}

void CQDEPOrCondList::DeleteContents() {
    m_expression.clear();
    m_positions.clear();
    DeleteOwners();
    // In use is the default, also for records of version 1, which do not store it.
    m_inUse = 1;
}

void CQDEPOrCondList::SetSession(CZovEdizSession* session) {
    m_session = session;
    for (CQDELDisprayColObject* column : m_columns) {
        if (column != nullptr && column->m_owner != nullptr)
            column->m_owner->SetSession(session);
    }
}

void CQDEPOrCondList::SetSaveCatalogVersion(std::uint16_t version) {
    m_saveCatalogVersion = version;
    for (CQDELDisprayColObject* column : m_columns) {
        if (column != nullptr && column->m_owner != nullptr)
            column->m_owner->SetSaveCatalogVersion(version);
    }
}

void CQDEPOrCondList::Serialize(CArchive& ar) {
    if (ar.IsStoring()) {
        // A save catalog version of 0xFFFF is not taken as a high number; it selects the older
        // layout.
        const std::uint16_t version =
            m_saveCatalogVersion != 0xFFFF && m_saveCatalogVersion >= kNewVersionsFrom ? kVersion : kVersionBefore10;
        ar.WriteRecordHead(kOrTag, version);
        ar.WriteString(m_expression);
        lum_oldformat::WriteList(ar, m_positions);
        // Empty slots are counted and written like the others, so the columns keep their index
        // when read back.
        ar.WriteCount(static_cast<std::uint32_t>(m_columns.size()));
        for (const CQDELDisprayColObject* column : m_columns)
            ar.WriteObject(column);
        if (version >= kInUseFrom)
            ar.WriteDWord(m_inUse);
        return;
    }
    const std::uint16_t version = ar.ReadRecordHead(kOrTag, kVersion);
    DeleteContents();
    m_expression = ar.ReadString();
    try {
        lum_oldformat::ReadList(ar, m_positions);
        // Remembers the points already claimed during this load, so a second column of the same
        // point is accepted without claiming it again.
        std::vector<const CQDELAdminPointObject*> owners;
        for (std::uint32_t n = ar.ReadCount(); n > 0; --n) {
            auto* column =
                lum_oldformat::ReadReference<CQDELDisprayColObject>(ar, QV_RUNTIME_CLASS(CQDELDisprayColObject));
            if (column == nullptr) {
                m_columns.push_back(nullptr);
                continue;
            }
            // The list owns the column's point: it must hold the column and be one nobody else holds.
            // The claim comes last: a point claimed and then refused would be nobody's to free.
            const CQDELAdminPointObject* owner = column->m_owner;
            const bool known = std::find(owners.begin(), owners.end(), owner) != owners.end();
            if (owner == nullptr ||
                std::find(owner->m_columns.begin(), owner->m_columns.end(), column) == owner->m_columns.end() ||
                (!known && !ar.Claim(owner)))
                CArchive::Fail();
            if (!known)
                owners.push_back(owner);
            // Only a column that passed the checks gets here, so the cleanup below never deletes a
            // point the list was refused.
            m_columns.push_back(column);
        }
    } catch (...) {
        m_positions.clear();
        DeleteOwners();
        throw;
    }
    m_inUse = version >= kInUseFrom ? ar.ReadDWord() : 1;
}

void CQDEPOrCondList::CopyToCQDEPOrCondList(CQDEPOrCondListNew* list) const {
    OldFormatAccess::CopyTo(*this, *list);
}

void CQDEPOrCondList::CopyFromCQDEPOrCondList(CQDEPOrCondListNew* list) {
    OldFormatAccess::CopyFrom(*this, *list);
}

void OldFormatAccess::CopyTo(const CQDEPOrCondList& from, CQDEPOrCondListNew& to) {
    // Clearing comes first because it resets the target's contents; the fields are filled in
    // afterwards.
    to.DeleteContents();
    to.m_pSession = from.m_session;
    to.m_pDocument = from.m_document;
    to.m_IsUse = from.m_inUse != 0 ? 1 : 0;
    to.m_ProtString = LUMCString(from.m_expression);
    for (std::uint32_t position : from.m_positions)
        to.m_DisplayPosition.Add(position);
    for (const CQDELDisprayColObject* column : from.m_columns) {
        CQDELDisprayColObjectNew* found = nullptr;
        if (column != nullptr && column->m_owner != nullptr) {
            // Converts the whole point, once for each column. Two columns sharing a point here
            // therefore lead to two separate points in the current list.
            CQDELAdminPointObjectNew* made = MakeCurrent(*column->m_owner, from.m_session, from.m_document);
            for (int k = 0; k < made->m_arrDispray.GetSize() && found == nullptr; ++k) {
                auto* candidate = static_cast<CQDELDisprayColObjectNew*>(made->m_arrDispray.GetAt(k));
                // The converted column is found again by its id, since the old pointer means
                // nothing in the new point; the first match is taken.
                if (candidate != nullptr && candidate->m_dwId == column->GetId())
                    found = candidate;
            }
            if (found == nullptr)
                delete made; // nothing of it is shown: no entry would own it
        }
        // A null is added when there is no column or no match, so later columns keep their index.
        to.m_DisplayPointArray.Add(found);
    }
}

void OldFormatAccess::CopyFrom(CQDEPOrCondList& to, const CQDEPOrCondListNew& from) {
    to.DeleteContents();
    to.m_session = from.m_pSession;
    to.m_document = from.m_pDocument;
    to.m_inUse = from.m_IsUse != 0 ? 1 : 0;
    to.m_expression = from.m_ProtString.bytes();
    for (int i = 0; i < from.m_DisplayPosition.GetSize(); ++i)
        to.m_positions.push_back(static_cast<std::uint32_t>(from.m_DisplayPosition.GetAt(i)));
    for (int i = 0; i < from.m_DisplayPointArray.GetSize(); ++i) {
        const auto* column = static_cast<const CQDELDisprayColObjectNew*>(from.m_DisplayPointArray.GetAt(i));
        CQDELDisprayColObject* found = nullptr;
        if (column != nullptr && column->m_pAdmitOb != nullptr) {
            const CQDELAdminPointObjectNew* owner = column->m_pAdmitOb;
            // As in the other direction, each column gets its own converted copy of the point.
            CQDELAdminPointObject* made = MakeOld(*owner, from.m_pSession);
            made->m_document = nullptr;
            for (CQDELDisprayColObject* candidate : made->m_columns) {
                // Only the low 16 bits of the current id are compared: 0x10005 matches an old
                // column with id 5.
                if (found == nullptr && candidate->GetId() == (column->m_dwId & 0xFFFF))
                    found = candidate;
            }
            // Without a matching column the list could not reach this point to free it later.
            if (found == nullptr)
                delete made;
        }
        to.m_columns.push_back(found);
    }
}
