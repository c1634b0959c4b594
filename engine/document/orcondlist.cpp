// The OR-condition list as an object: construction, emptying, binding, catalog version and the deep
// copy. Its groups, placeholders, display form and block are in orcondlist_groups.cpp.
//
// Every entry is a display column owned by a control point that belongs to the list, one control
// point per entry; destroying the control point destroys its columns with it.
#include "document/orcondlist.h"

#include "list_support.h"
#include "objects/adminpoint.h"
#include "objects/displaycolumn.h"

namespace {

constexpr unsigned short kCatalogVersionNotSet = 0xFFFF;

CQDELAdminPointObjectNew* PointOfEntry(void* entry) {
    return entry == nullptr ? nullptr : static_cast<CQDELDisprayColObjectNew*>(entry)->GetAdmitOb();
}

} // namespace

CQDEPOrCondListNew::CQDEPOrCondListNew()
    : m_pSession(nullptr), m_pDocument(nullptr), m_SaveCatalogVersion(kCatalogVersionNotSet), m_IsUse(1) {}

// A member-wise copy would share the entries' control points, which each list destroys: the copy is
// made as assignment makes it, its control points bound to the source's session and document (an
// assignment binds them to the destination's, which a new list does not have yet).
CQDEPOrCondListNew::CQDEPOrCondListNew(const CQDEPOrCondListNew& other) : CQDEPOrCondListNew() {
    m_pSession = other.m_pSession;
    m_pDocument = other.m_pDocument;
    *this = other;
}

void CQDEPOrCondListNew::operator=(const CQDEPOrCondListNew& other) {
    if (this == &other) {
        return;
    }
    DeleteContents();
    m_ProtString = other.m_ProtString;
    m_DisplayPosition = other.m_DisplayPosition;
    for (void* entry : other.m_DisplayPointArray) {
        CQDELAdminPointObjectNew* sourcePoint = PointOfEntry(entry);
        if (sourcePoint == nullptr) {
            continue;
        }
        CQDELAdminPointObjectNew* point = lum_document::CopyAdminPoint(*sourcePoint, m_pSession, m_pDocument);
        const std::uint32_t displayId = static_cast<CQDELDisprayColObjectNew*>(entry)->GetId();
        LUMCArray<void*, void*> columns;
        point->GetDispray(&columns, 0);
        bool kept = false;
        for (void* column : columns) {
            if (static_cast<CQDELDisprayColObjectNew*>(column)->GetId() == displayId) {
                m_DisplayPointArray.Add(column);
                kept = true;
            }
        }
        // A copy that shows none of its columns here would belong to nobody.
        if (!kept) {
            delete point;
        }
    }
    m_pSession = other.m_pSession;
    m_pDocument = other.m_pDocument;
    m_SaveCatalogVersion = other.m_SaveCatalogVersion;
    m_IsUse = other.m_IsUse;
}

CQDEPOrCondListNew::~CQDEPOrCondListNew() {
    DeleteContents();
}

void CQDEPOrCondListNew::DeleteContents() {
    m_ProtString.Empty();
    m_DisplayPosition.RemoveAll();
    // Two entries may show columns of one control point (a copy appends every column of the entry's
    // display id): each control point is destroyed once, and with it all its columns.
    LUMCArray<void*, void*> points;
    GetAdminPointArray(&points);
    for (int i = 0; i < points.GetSize(); ++i) {
        void* point = points[static_cast<std::size_t>(i)];
        bool seen = false;
        for (int j = 0; j < i && !seen; ++j) {
            seen = points[static_cast<std::size_t>(j)] == point;
        }
        if (!seen) {
            delete static_cast<CQDELAdminPointObjectNew*>(point);
        }
    }
    m_DisplayPointArray.RemoveAll();
    m_IsUse = 1;
}

int CQDEPOrCondListNew::Initialize() {
    for (void* entry : m_DisplayPointArray) {
        if (CQDELAdminPointObjectNew* point = PointOfEntry(entry)) {
            point->Initialize(m_pSession, m_pDocument);
        }
    }
    return 1;
}

int CQDEPOrCondListNew::IsUse() {
    return m_IsUse;
}
void CQDEPOrCondListNew::SetIsUse(int use) {
    m_IsUse = use;
}

void CQDEPOrCondListNew::SetSession(CZovEdizSession* session) {
    m_pSession = session;
    for (void* entry : m_DisplayPointArray) {
        if (CQDELAdminPointObjectNew* point = PointOfEntry(entry)) {
            point->SetSession(session);
        }
    }
}

CZovEdizSession* CQDEPOrCondListNew::GetSession() {
    return m_pSession;
}

void CQDEPOrCondListNew::SetDocument(CZovEdizDoc* document) {
    m_pDocument = document;
    for (void* entry : m_DisplayPointArray) {
        if (CQDELAdminPointObjectNew* point = PointOfEntry(entry)) {
            point->SetDocument(document);
        }
    }
}

CZovEdizDoc* CQDEPOrCondListNew::GetDocument() {
    return m_pDocument;
}

unsigned short CQDEPOrCondListNew::GetSaveCatalogVersion() {
    return m_SaveCatalogVersion;
}

void CQDEPOrCondListNew::SetSaveCatalogVersion(unsigned short version) {
    m_SaveCatalogVersion = version;
    for (void* entry : m_DisplayPointArray) {
        if (CQDELAdminPointObjectNew* point = PointOfEntry(entry)) {
            point->SetSaveCatalogVersion(version);
        }
    }
}

// ---- Accessors -------------------------------------------------------------------------------------

void CQDEPOrCondListNew::GetDisplay(LUMCArray<void*, void*>* entries) {
    entries->RemoveAll();
    entries->Append(m_DisplayPointArray);
}

void CQDEPOrCondListNew::GetProtString(LUMCString* text) {
    *text = m_ProtString;
}

int CQDEPOrCondListNew::GetCount() {
    return m_DisplayPointArray.GetSize();
}

LUMCArray<void*, void*>* CQDEPOrCondListNew::GetDisplayPointArray() {
    return &m_DisplayPointArray;
}

LUMCArray<unsigned int, unsigned int>* CQDEPOrCondListNew::GetDisplayUniqueID() {
    return &m_DisplayUniqueID;
}

void CQDEPOrCondListNew::GetAdminPointArray(LUMCArray<void*, void*>* points) {
    for (void* entry : m_DisplayPointArray) {
        points->Add(PointOfEntry(entry));
    }
}
