// The old data list: record "LDT", the ABC sort rule and the conversion to and from the current list.
#include "olddatalists.h"

#include "document/lists.h"
#include "mfc_archive.h"
#include "objects/datadetailobject.h"
#include "oldformat_access.h"

QV_IMPLEMENT_SERIAL(CQDEPDataList, CObject, 1)

namespace {

constexpr char kDataTag[] = "LDT";

} // namespace

void CQDEPDataList::DeleteContents() {
    std::vector<CQDELDataDetailObject*> doomed;
    doomed.swap(m_items);
    for (auto it = doomed.rbegin(); it != doomed.rend(); ++it)
        delete *it;
}

void CQDEPDataList::SetSession(CZovEdizSession* session) {
    m_session = session;
    for (CQDELDataDetailObject* item : m_items)
        item->SetSession(session);
}

void CQDEPDataList::SetSaveCatalogVersion(std::uint16_t version) {
    m_saveCatalogVersion = version;
    for (CQDELDataDetailObject* item : m_items)
        item->SetSaveCatalogVersion(version);
}

void CQDEPDataList::MakeSortConsistent() {
    bool abcSeen = false;
    CQDELDataDetailObject* lastSorted = nullptr;
    for (CQDELDataDetailObject* item : m_items) {
        if (item->IsABC() != 0) {
            abcSeen = true; // its own sort is the analysis's
        } else {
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
        DeleteContents();
        throw;
    }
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
        to.m_items.push_back(made);
        CopyFrom(*made, *item);
    }
}
