// The data list of a layout: the data items in display order, owned, and the record "LDT" of their
// unique ids.
//
// Insertion copies the caller's item into a new one bound to the list's session and to no document,
// then binds it to the list's session and document; assignment makes its copies the same way but does
// not bind them (the layout binds the whole list afterwards). The copy constructor is deep as
// assignment is, since a shallow copy would destroy every item twice. Loading can leave a null entry
// where an id named no object: every walk passes over it. Indexes outside the list are refused.
#include <fstream>

#include "document/lists.h"
#include "list_support.h"
#include "objects/datadetailobject.h"
#include "objects/record_io.h"

using lum_document::ForEachEntry;
using Item = CQDELDataDetailObjectNew;

namespace {

// A copy of the item bound to the session and to no document.
Item* CopyItem(const Item& source, CZovEdizSession* session) {
    auto* copy = new Item(session, nullptr);
    *copy = source;
    return copy;
}

} // namespace

CQDEPDataListNew::CQDEPDataListNew() : m_pSession(nullptr), m_pDocument(nullptr), m_SaveCatalogVersion(ZOV_NONE_WORD) {}

CQDEPDataListNew::CQDEPDataListNew(const CQDEPDataListNew& other)
    : m_pSession(other.m_pSession), m_pDocument(nullptr), m_SaveCatalogVersion(ZOV_NONE_WORD) {
    *this = other;
}

void CQDEPDataListNew::operator=(const CQDEPDataListNew& other) {
    if (this == &other) {
        return;
    }
    DeleteContents();
    for (void* entry : other.m_DataArray) {
        m_DataArray.Add(entry != nullptr ? CopyItem(*static_cast<Item*>(entry), m_pSession) : nullptr);
    }
    m_pSession = other.m_pSession;
    m_pDocument = other.m_pDocument;
    m_SaveCatalogVersion = other.m_SaveCatalogVersion;
}

CQDEPDataListNew::~CQDEPDataListNew() {
    DeleteContents();
}

void CQDEPDataListNew::DeleteContents() {
    for (std::size_t i = m_DataArray.size(); i-- > 0;) {
        delete static_cast<Item*>(m_DataArray[i]);
    }
    m_DataArray.RemoveAll();
}

int CQDEPDataListNew::Initialize() {
    ForEachEntry<Item>(m_DataArray, [this](Item* item) { item->Initialize(m_pSession, m_pDocument); });
    return 1;
}

int CQDEPDataListNew::LayoutInsertString(int position, CQDELDataDetailObjectNew* item) {
    if (item == nullptr || position < 0 || position > m_DataArray.GetSize()) {
        return 0;
    }
    Item* copy = CopyItem(*item, m_pSession);
    m_DataArray.InsertAt(position, copy);
    copy->SetSession(m_pSession);
    copy->SetDocument(m_pDocument);
    return 1;
}

int CQDEPDataListNew::LayoutDeleteString(int index) {
    if (!lum_document::IsEntryIndex(m_DataArray.size(), index)) {
        return 0;
    }
    delete static_cast<Item*>(m_DataArray[static_cast<std::size_t>(index)]);
    m_DataArray.RemoveAt(index);
    m_DataArray.FreeExtra();
    return 1;
}

LUMCArray<void*, void*>* CQDEPDataListNew::GetDataArray() {
    return &m_DataArray;
}

LUMCArray<unsigned int, unsigned int>* CQDEPDataListNew::GetDetailUniqueID() {
    return &m_DetailUniqueID;
}

CZovEdizSession* CQDEPDataListNew::GetSession() {
    return m_pSession;
}

void CQDEPDataListNew::SetSession(CZovEdizSession* session) {
    m_pSession = session;
    ForEachEntry<Item>(m_DataArray, [session](Item* item) { item->SetSession(session); });
}

CZovEdizDoc* CQDEPDataListNew::GetDocument() {
    return m_pDocument;
}

void CQDEPDataListNew::SetDocument(CZovEdizDoc* document) {
    m_pDocument = document;
    ForEachEntry<Item>(m_DataArray, [document](Item* item) { item->SetDocument(document); });
}

unsigned short CQDEPDataListNew::GetSaveCatalogVersion() {
    return m_SaveCatalogVersion;
}

void CQDEPDataListNew::SetSaveCatalogVersion(unsigned short version) {
    m_SaveCatalogVersion = version;
    ForEachEntry<Item>(m_DataArray, [version](Item* item) { item->SetSaveCatalogVersion(version); });
}

void CQDEPDataListNew::Serialize2(std::fstream* stream, short mode) {
    if (mode == 1) {
        const std::uint16_t version = lum_document::ListSaveVersion(m_SaveCatalogVersion);
        SetSaveCatalogVersion(version);
        lum_document::RefuseListVersion(version);
        lum_document::FillUniqueIds<Item>(m_DataArray, &m_DetailUniqueID);
        lumo::RecordWriter out(*stream);
        out.VersionedPart(lumo::kTagDataList, version);
        out.Array(m_DetailUniqueID);
    } else {
        lumo::RecordReader in(*stream);
        lum_document::ReadListHead(in, lumo::kTagDataList);
        lum_document::ReadUniqueIdLines(in, {&m_DetailUniqueID});
    }
}
