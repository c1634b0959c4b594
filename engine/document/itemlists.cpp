// The item-list tree of a report document (document/baselist.h, document/listobject.h) and the shells
// of its two lists: construction, mode and destruction. The list queries come with the dictionary
// reads of each list.
//
// Every lookup scans the nodes in the order they were added and takes the first node naming the
// object. Emptying the list deletes what it owns: groups, data items (which delete the objects below
// them, whose nodes are then only cleared) and control points; objects of any other class stay.
#include "document/baselist.h"
#include "document/controlpointlist.h"
#include "document/dataitemlist.h"
#include "document/listobject.h"
#include "objects/adminpoint.h"
#include "objects/zovedizobject.h"

namespace {

// Class names of the objects the list deletes, tested in this order.
constexpr char kGroupClass[] = "CQDELGroupColObject";
constexpr char kDataItemClass[] = "CQDELDataDetailObjectNew";
constexpr char kControlPointClass[] = "CQDELAdminPointObjectNew";

} // namespace

// ---- CListObject --------------------------------------------------------------------------------

CListObject::CListObject() : m_pThisObject(nullptr), m_pLeftObject(nullptr) {}

CListObject::CListObject(const CListObject& other) = default;

CListObject& CListObject::operator=(const CListObject& other) = default;

CListObject::~CListObject() = default;

void CListObject::SetThisObject(CZovedizObject* object) {
    m_pThisObject = object;
}

CZovedizObject* CListObject::GetThisObject() {
    return m_pThisObject;
}

void CListObject::SetLeftObject(CZovedizObject* left) {
    m_pLeftObject = left;
}

CZovedizObject* CListObject::GetLeftObject() {
    return m_pLeftObject;
}

void CListObject::SetRightObject(LUMCArray<void*, void*>& rights) {
    m_RightObjects = rights;
}

void CListObject::GetRightObjectArray(LUMCArray<void*, void*>* rights) {
    *rights = m_RightObjects;
}

void CListObject::AddRightObject(CZovedizObject* right) {
    for (void* present : m_RightObjects)
        if (present == right)
            return;
    m_RightObjects.Add(right);
}

void CListObject::ClearInfo() {
    m_pThisObject = nullptr;
    m_pLeftObject = nullptr;
    m_RightObjects.RemoveAll();
}

// ---- CBaseList ----------------------------------------------------------------------------------

namespace {

// The first node naming the object, or null (also for a null object, which no live node names).
CListObject* FindNode(LUMCArray<void*, void*>& nodes, const CZovedizObject* object) {
    if (object == nullptr)
        return nullptr;
    for (void* slot : nodes) {
        auto* node = static_cast<CListObject*>(slot);
        if (node != nullptr && node->GetThisObject() == object)
            return node;
    }
    return nullptr;
}

} // namespace

CBaseList::CBaseList() : m_pSession(nullptr), m_pDocument(nullptr) {}

CBaseList::~CBaseList() {
    DeleteContents();
}

void CBaseList::SetSession(CZovEdizSession* session, CZovEdizDoc* document) {
    m_pSession = session;
    m_pDocument = document;
}

CZovEdizSession* CBaseList::GetSession() {
    return m_pSession;
}

CZovEdizDoc* CBaseList::GetDocument() {
    return m_pDocument;
}

void CBaseList::AddtoListObject(CZovedizObject* object, CZovedizObject* left) {
    if (FindNode(m_Nodes, object) != nullptr)
        return;
    auto* node = new CListObject;
    node->SetThisObject(object);
    node->SetLeftObject(left);
    m_Nodes.Add(node);
}

void CBaseList::SetLeftObject(CZovedizObject* object, CZovedizObject* left) {
    if (CListObject* node = FindNode(m_Nodes, object))
        node->SetLeftObject(left);
}

void CBaseList::SetRightObject(CZovedizObject* object, LUMCArray<void*, void*>& rights) {
    if (CListObject* node = FindNode(m_Nodes, object))
        node->SetRightObject(rights);
}

void CBaseList::AddRightObject(CZovedizObject* object, CZovedizObject* right) {
    if (CListObject* node = FindNode(m_Nodes, object))
        node->AddRightObject(right);
}

void CBaseList::GetLeftObject(CZovedizObject* object, CZovedizObject** left) {
    if (object == nullptr) {
        *left = nullptr;
        return;
    }
    if (CListObject* node = FindNode(m_Nodes, object))
        *left = node->GetLeftObject();
}

void CBaseList::GetRightObject(CZovedizObject* object, LUMCArray<void*, void*>* rights) {
    rights->RemoveAll();
    if (object == nullptr) {
        for (void* slot : m_Nodes) {
            auto* node = static_cast<CListObject*>(slot);
            if (node != nullptr && node->GetLeftObject() == nullptr)
                rights->Add(node->GetThisObject());
        }
        return;
    }
    if (CListObject* node = FindNode(m_Nodes, object))
        node->GetRightObjectArray(rights);
}

int CBaseList::CheckObject(CZovedizObject* object) {
    return FindNode(m_Nodes, object) != nullptr ? 1 : 0;
}

// Only the nodes are read: the objects themselves are never followed.
void CBaseList::ClearInfoFromList(CZovedizObject* object) {
    LUMCArray<void*, void*> below;
    GetRightObject(object, &below);
    for (void* child : below)
        if (child != nullptr)
            ClearInfoFromList(static_cast<CZovedizObject*>(child));
    if (CListObject* node = FindNode(m_Nodes, object))
        node->ClearInfo();
}

void CBaseList::DeleteContents() {
    for (void*& slot : m_Nodes) {
        auto* node = static_cast<CListObject*>(slot);
        if (node == nullptr)
            continue;
        if (CZovedizObject* object = node->GetThisObject()) {
            if (object->IsKindOf(kGroupClass)) {
                delete object;
            } else if (object->IsKindOf(kDataItemClass)) {
                // The objects below the item are its own: their nodes are forgotten, and deleting the
                // item deletes them.
                ClearInfoFromList(object);
                delete object;
            } else if (object->IsKindOf(kControlPointClass)) {
                auto* point = static_cast<CQDELAdminPointObjectNew*>(object);
                point->DeleteContents();
                delete point;
            }
        }
        delete node;
        slot = nullptr;
    }
    m_Nodes.RemoveAll();
}

// ---- The two lists ------------------------------------------------------------------------------

CControlPointList::CControlPointList() : m_nMode(0) {}

CControlPointList::~CControlPointList() = default;

void CControlPointList::SetMode(int mode) {
    m_nMode = mode;
}

int CControlPointList::GetMode() {
    return m_nMode;
}

CDataItemList::CDataItemList() = default;

CDataItemList::~CDataItemList() = default;
