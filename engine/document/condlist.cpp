// The condition list of a layout: data-item conditions (kind 0, owned by the list) and display columns
// of control points (kind 1, owned by their control point, which the list owns), the AND/OR tree over
// them with one item per entry, the condition texts, the working tree of the aggregation command, and
// the record "LWT" with the tree's record "ANDORLIST" inside.
//
// Entries are held as void pointers to their roots (every class of the object model has its root at
// the object's own address) and told apart by their class-name chains.
//
// Sound forms of what the list's callers could otherwise break, refused with the operation's failure
// value and no change: indexes and positions outside the list; an entry of the wrong class for the
// kind asked for, or a display column without its control point; routes B shorter than routes A (the
// route pairs would read past B). Loading can leave null entries and control points where an id named
// no object: every walk passes over them. A copy is deep (the copy constructor as assignment), so no
// entry, control point or tree node is freed twice. LayoutDeleteString, which always destroys the
// control point, takes the other entries of that control point out with it, since they are its display
// columns and would otherwise be left pointing at freed memory.
#include <fstream>

#include "document/lists.h"
#include "list_support.h"
#include "lumcmfc_convert.h"
#include "objects/adminpoint.h"
#include "objects/andorobjectdata.h"
#include "objects/andorobjectgroup.h"
#include "objects/datadetailobject.h"
#include "objects/displaycolumn.h"
#include "objects/record_io.h"

namespace {

constexpr char kDataItemClass[] = "CQDELDataDetailObjectNew";
constexpr char kDisplayColumnClass[] = "CQDELDisprayColObjectNew";
constexpr char kAdminPointClass[] = "CQDELAdminPointObjectNew";
constexpr char kGroupClass[] = "CQDEOANDORObjectGroupNew";
constexpr char kItemClass[] = "CQDEOANDORObjectDataNew";

constexpr unsigned int kMemberItem = 1;  // GetObjectA of the tree: a condition item
constexpr unsigned int kMemberGroup = 2; // a group node

CZovedizObject* Root(void* entry) {
    return static_cast<CZovedizObject*>(entry);
}

unsigned int KindOfEntry(void* entry) {
    if (entry == nullptr)
        return CQDEPCondListNew::kKindOther;
    if (Root(entry)->IsKindOf(LUMCString(kDataItemClass)) != 0)
        return CQDEPCondListNew::kKindDataItem;
    if (Root(entry)->IsKindOf(LUMCString(kDisplayColumnClass)) != 0)
        return CQDEPCondListNew::kKindDisplay;
    return CQDEPCondListNew::kKindOther;
}

CQDELDataDetailObjectNew* AsDataItem(void* entry) {
    return KindOfEntry(entry) == CQDEPCondListNew::kKindDataItem ? static_cast<CQDELDataDetailObjectNew*>(Root(entry))
                                                                 : nullptr;
}

CQDELDisprayColObjectNew* AsColumn(void* entry) {
    return KindOfEntry(entry) == CQDEPCondListNew::kKindDisplay ? static_cast<CQDELDisprayColObjectNew*>(Root(entry))
                                                                : nullptr;
}

// The control point of a display entry; null for any other entry.
CQDELAdminPointObjectNew* OwnerOf(void* entry) {
    CQDELDisprayColObjectNew* column = AsColumn(entry);
    return column != nullptr ? column->GetAdmitOb() : nullptr;
}

int IndexOf(const LUMCArray<void*, void*>& array, const void* object) {
    for (int i = 0; i < array.GetSize(); ++i)
        if (array.GetAt(i) == object)
            return i;
    return -1;
}

// The top-level members of a tree with their kinds; false when the listing fails.
bool TopMembers(CQDEPANDORConditionListNew& tree, LUMCArray<void*, void*>* members,
                LUMCArray<unsigned int, unsigned int>* kinds) {
    return tree.GetObjectA(nullptr, members, kinds) != 0;
}

} // namespace

// ---- Life and copies ----------------------------------------------------------------------------

CQDEPCondListNew::CQDEPCondListNew()
    : m_pSession(nullptr), m_pDocument(nullptr), m_SaveCatalogVersion(lumo::kCatalogVersionNotSet) {}

// The copy's entries are bound to the source's session and document, as the list itself is.
CQDEPCondListNew::CQDEPCondListNew(const CQDEPCondListNew& other)
    : m_pSession(other.m_pSession), m_pDocument(other.m_pDocument), m_SaveCatalogVersion(other.m_SaveCatalogVersion) {
    *this = other;
}

CQDEPCondListNew::~CQDEPCondListNew() {
    DeleteContents();
}

// Destroys the owned entries and control points, in that order, and empties the arrays (not the ids).
void CQDEPCondListNew::DropEntries() {
    for (void* entry : m_DetailArray) {
        if (entry == nullptr)
            continue;
        m_AndOrList.DeleteObject(Root(entry));
        delete AsDataItem(entry);
    }
    lum_document::ForEachEntry<CQDELAdminPointObjectNew>(m_AdminPointArray, [](CQDELAdminPointObjectNew* point) {
        point->DeleteContents();
        delete point;
    });
    m_DetailArray.RemoveAll();
    m_AdminPointArray.RemoveAll();
}

void CQDEPCondListNew::DeleteContents() {
    DropEntries();
    m_AndOrList.DeleteContents();
}

// A control point shown twice in the source becomes two control points here, one per entry, so the
// entries stand in the source's order and the copied tree's items are re-targeted by position. Each
// source entry gives exactly one entry: an entry that cannot be copied (null, or a column without its
// control point) stays null in its place.
void CQDEPCondListNew::operator=(const CQDEPCondListNew& other) {
    if (this == &other)
        return;
    DropEntries();
    for (void* entry : other.m_DetailArray) {
        if (CQDELDataDetailObjectNew* item = AsDataItem(entry)) {
            auto* copy = new CQDELDataDetailObjectNew(m_pSession, nullptr);
            *copy = *item;
            m_DetailArray.Add(static_cast<CZovedizObject*>(copy));
            continue;
        }
        CQDELAdminPointObjectNew* owner = OwnerOf(entry);
        if (owner == nullptr) {
            m_DetailArray.Add(nullptr);
            continue;
        }
        CQDELAdminPointObjectNew* point = lum_document::CopyAdminPoint(*owner, m_pSession, m_pDocument);
        m_AdminPointArray.Add(point);
        m_DetailArray.Add(CopiedColumn(*owner, AsColumn(entry), *point));
    }
    m_pSession = other.m_pSession;
    m_pDocument = other.m_pDocument;
    m_SaveCatalogVersion = other.m_SaveCatalogVersion;
    m_AndOrList.DeleteContents();
    m_AndOrList = other.m_AndOrList;

    auto& source = const_cast<CQDEPCondListNew&>(other);
    LUMCArray<void*, void*> sourceMembers, copiedMembers;
    LUMCArray<unsigned int, unsigned int> kinds;
    TopMembers(source.m_AndOrList, &sourceMembers, &kinds);
    TopMembers(m_AndOrList, &copiedMembers, &kinds);
    for (int k = 0; k < sourceMembers.GetSize() && k < copiedMembers.GetSize(); ++k)
        ForCopyAndOrList(other, Root(sourceMembers.GetAt(k)), Root(copiedMembers.GetAt(k)));
}

// The column of a copied control point that stands for the source's column: of the columns with the
// source column's id, the one at the source column's place among them (a control point with two
// masters has two columns of one id, and each entry gets its own). Null when the copy has none.
CZovedizObject* CQDEPCondListNew::CopiedColumn(CQDELAdminPointObjectNew& owner, CQDELDisprayColObjectNew* column,
                                               CQDELAdminPointObjectNew& copy) {
    const std::uint32_t id = column->GetId();
    LUMCArray<void*, void*> columns;
    owner.GetDispray(&columns, 0);
    int place = 0;
    for (void* other : columns) {
        if (other == static_cast<void*>(column))
            break;
        if (other != nullptr && static_cast<CQDELDisprayColObjectNew*>(other)->GetId() == id)
            ++place;
    }
    copy.GetDispray(&columns, 0);
    CZovedizObject* first = nullptr;
    for (void* other : columns) {
        if (other == nullptr || static_cast<CQDELDisprayColObjectNew*>(other)->GetId() != id)
            continue;
        if (first == nullptr)
            first = Root(other);
        if (place-- == 0)
            return Root(other);
    }
    return first;
}

void CQDEPCondListNew::ForCopyAndOrList(const CQDEPCondListNew& source, CZovedizObject* sourceNode,
                                        CZovedizObject* copiedNode) {
    if (sourceNode == nullptr || copiedNode == nullptr)
        return;
    if (sourceNode->IsKindOf(LUMCString(kGroupClass)) != 0 && copiedNode->IsKindOf(LUMCString(kGroupClass)) != 0) {
        LUMCArray<void*, void*> sourceOperands, copiedOperands;
        static_cast<CQDEOANDORObjectGroupNew*>(sourceNode)->GetRightObject(&sourceOperands, nullptr);
        static_cast<CQDEOANDORObjectGroupNew*>(copiedNode)->GetRightObject(&copiedOperands, nullptr);
        for (int i = 0; i < sourceOperands.GetSize() && i < copiedOperands.GetSize(); ++i)
            ForCopyAndOrList(source, Root(sourceOperands.GetAt(i)), Root(copiedOperands.GetAt(i)));
        return;
    }
    if (sourceNode->IsKindOf(LUMCString(kItemClass)) == 0 || copiedNode->IsKindOf(LUMCString(kItemClass)) == 0)
        return;
    CZovedizObject* target = nullptr;
    static_cast<CQDEOANDORObjectDataNew*>(sourceNode)->GetTargetObject(&target);
    const int at = target != nullptr ? IndexOf(source.m_DetailArray, target) : -1;
    if (lum_document::IsEntryIndex(m_DetailArray.size(), at))
        static_cast<CQDEOANDORObjectDataNew*>(copiedNode)->SetTargetObject(Root(m_DetailArray.GetAt(at)));
}

// ---- Inserting and deleting ---------------------------------------------------------------------

int CQDEPCondListNew::InsertString(int position, int kind, CQDELAdminPointObjectNew*,
                                   LUMCArray<LUMCString, LUMCString const&>& routesA,
                                   LUMCArray<LUMCString, LUMCString const&>& routesB,
                                   CQDELDisprayColObjectNew* source) {
    if (source == nullptr || position < 0 || position > GetCount())
        return 0;
    // For kind 0 the caller passes a data item in the column's place.
    void* entry = reinterpret_cast<CZovedizObject*>(source);
    if (kind == 0) {
        CQDELDataDetailObjectNew* model = AsDataItem(entry);
        if (model == nullptr)
            return 0;
        auto* item = new CQDELDataDetailObjectNew(m_pSession, nullptr);
        *item = *model;
        m_DetailArray.InsertAt(position, static_cast<CZovedizObject*>(item));
        m_AndOrList.AddObject(item);
        item->SetSession(m_pSession);
        item->SetDocument(m_pDocument);
        return 1;
    }
    CQDELAdminPointObjectNew* owner = OwnerOf(entry);
    if (owner == nullptr || routesB.GetSize() < routesA.GetSize())
        return 0;
    CQDELAdminPointObjectNew* point = lum_document::CopyAdminPoint(*owner, m_pSession, m_pDocument);
    for (int i = 0; i < routesA.GetSize(); ++i) {
        LUMCString key = routesB.GetAt(i);
        LUMCString route = routesA.GetAt(i);
        LUMCString heading;
        LUMCString comment;
        if (point->SetRoute(key, route, heading, comment) == 0) {
            delete point;
            return 0;
        }
    }
    m_AdminPointArray.Add(point);
    LUMCString heading = source->GetHead();
    LUMCArray<void*, void*> columns;
    point->GetDispray(&columns, 0);
    for (void* item : columns) {
        auto* column = static_cast<CQDELDisprayColObjectNew*>(item);
        if (column == nullptr || column->GetId() != source->GetId())
            continue;
        column->SetHead(heading);
        column->SetWidth(source->GetWidth());
        column->SetIsDispTotalLabel(source->GetIsDispTotalLabel());
        m_DetailArray.InsertAt(position++, static_cast<CZovedizObject*>(column));
        m_AndOrList.AddObject(column);
    }
    point->SetSession(m_pSession);
    point->SetDocument(m_pDocument);
    return 1;
}

int CQDEPCondListNew::InsertString(int position, int kind, CQDELAdminPointObjectNew* point, CStringArray& routesA,
                                   CStringArray& routesB, CQDELDisprayColObjectNew* source) {
    LUMCArray<LUMCString, LUMCString const&> engineA, engineB;
    MfcToLumc(routesA, &engineA);
    MfcToLumc(routesB, &engineB);
    return InsertString(position, kind, point, engineA, engineB, source);
}

CQDELDisprayColObjectNew* CQDEPCondListNew::Paste(int position, CQDELDisprayColObjectNew* column,
                                                  CQDELAdminPointObjectNew* point) {
    if (column == nullptr || point == nullptr || position < 0 || position > GetCount())
        return nullptr;
    point->SetParentViewPoint(nullptr);
    point->SetChildViewPoint(nullptr);
    // A second column of a control point the list holds already: the list owns it once.
    if (IndexOf(m_AdminPointArray, point) < 0)
        m_AdminPointArray.Add(point);
    m_DetailArray.InsertAt(position, static_cast<CZovedizObject*>(column));
    m_AndOrList.AddObject(column);
    return column;
}

// Destroys a control point of the list, when the list holds it.
void CQDEPCondListNew::DestroyAdminPoint(CQDELAdminPointObjectNew* point) {
    const int at = point != nullptr ? IndexOf(m_AdminPointArray, point) : -1;
    if (at < 0)
        return;
    point->DeleteContents();
    delete point;
    m_AdminPointArray.RemoveAt(at);
    m_AdminPointArray.FreeExtra();
}

// Entry i with its item, and what it owns: a data item itself, or its control point when `always` or
// when no other entry shows that control point. The other entries of a control point destroyed here
// go with it.
int CQDEPCondListNew::DeleteEntry(int index, bool always) {
    if (!lum_document::IsEntryIndex(m_DetailArray.size(), index))
        return 0;
    void* entry = m_DetailArray.GetAt(index);
    if (entry != nullptr)
        m_AndOrList.DeleteObject(Root(entry));
    m_DetailArray.RemoveAt(index);
    if (CQDELDataDetailObjectNew* item = AsDataItem(entry)) {
        delete item;
    } else if (CQDELAdminPointObjectNew* owner = OwnerOf(entry)) {
        bool shown = false;
        for (void* other : m_DetailArray)
            shown = shown || OwnerOf(other) == owner;
        if (always || !shown) {
            for (int i = m_DetailArray.GetSize() - 1; i >= 0; --i)
                if (OwnerOf(m_DetailArray.GetAt(i)) == owner) {
                    m_AndOrList.DeleteObject(Root(m_DetailArray.GetAt(i)));
                    m_DetailArray.RemoveAt(i);
                }
            DestroyAdminPoint(owner);
        }
    }
    m_DetailArray.FreeExtra();
    return 1;
}

int CQDEPCondListNew::DeleteString(int index) {
    return DeleteEntry(index, false);
}

int CQDEPCondListNew::LayoutDeleteString(int index) {
    return DeleteEntry(index, true);
}

// ---- Access -------------------------------------------------------------------------------------

unsigned int CQDEPCondListNew::GetItemKind(int index) const {
    if (!lum_document::IsEntryIndex(m_DetailArray.size(), index))
        return kKindOther;
    return KindOfEntry(m_DetailArray.GetAt(index));
}

int CQDEPCondListNew::GetDisplay(LUMCArray<void*, void*>* columns) {
    if (columns == nullptr)
        return 0;
    columns->RemoveAll();
    for (void* entry : m_DetailArray)
        if (AsColumn(entry) != nullptr)
            columns->Add(entry);
    return columns->GetSize();
}

int CQDEPCondListNew::GetDisplay(CPtrArray* columns) {
    LUMCArray<void*, void*> engine;
    const int count = GetDisplay(&engine);
    LumcToMfc(engine, columns);
    return count;
}

int CQDEPCondListNew::GetViewPoint(LUMCArray<void*, void*>* points) {
    if (points == nullptr)
        return 0;
    points->RemoveAll();
    points->Append(m_AdminPointArray);
    return points->GetSize();
}

int CQDEPCondListNew::GetViewPoint(CPtrArray* points) {
    LUMCArray<void*, void*> engine;
    const int count = GetViewPoint(&engine);
    LumcToMfc(engine, points);
    return count;
}

LUMCArray<void*, void*>* CQDEPCondListNew::GetDetailArray() {
    return &m_DetailArray;
}

LUMCArray<void*, void*>* CQDEPCondListNew::GetAdminPointArray() {
    return &m_AdminPointArray;
}

LUMCArray<unsigned int, unsigned int>* CQDEPCondListNew::GetAdminUniqueID() {
    return &m_AdminUniqueID;
}

LUMCArray<unsigned int, unsigned int>* CQDEPCondListNew::GetDetailUniqueID() {
    return &m_DetailUniqueID;
}

CQDEPANDORConditionListNew* CQDEPCondListNew::GetAndOrListObject() {
    return &m_AndOrList;
}

// ---- Bindings -----------------------------------------------------------------------------------

CZovEdizSession* CQDEPCondListNew::GetSession() {
    return m_pSession;
}

// Data items get the session themselves; every control point of the list gets it, also one left
// without an entry.
void CQDEPCondListNew::SetSession(CZovEdizSession* session) {
    m_pSession = session;
    for (void* entry : m_DetailArray)
        if (CQDELDataDetailObjectNew* item = AsDataItem(entry))
            item->SetSession(session);
    lum_document::ForEachEntry<CQDELAdminPointObjectNew>(
        m_AdminPointArray, [session](CQDELAdminPointObjectNew* point) { point->SetSession(session); });
    m_AndOrList.SetSession(session);
}

CZovEdizDoc* CQDEPCondListNew::GetDocument() {
    return m_pDocument;
}

void CQDEPCondListNew::SetDocument(CZovEdizDoc* document) {
    m_pDocument = document;
    for (void* entry : m_DetailArray)
        if (CQDELDataDetailObjectNew* item = AsDataItem(entry))
            item->SetDocument(document);
    lum_document::ForEachEntry<CQDELAdminPointObjectNew>(
        m_AdminPointArray, [document](CQDELAdminPointObjectNew* point) { point->SetDocument(document); });
}

unsigned short CQDEPCondListNew::GetSaveCatalogVersion() {
    return m_SaveCatalogVersion;
}

void CQDEPCondListNew::SetSaveCatalogVersion(unsigned short version) {
    m_SaveCatalogVersion = version;
    for (void* entry : m_DetailArray) {
        if (CQDELDataDetailObjectNew* item = AsDataItem(entry))
            item->SetSaveCatalogVersion(version);
        else if (CQDELAdminPointObjectNew* owner = OwnerOf(entry))
            owner->SetSaveCatalogVersion(version);
        else if (entry != nullptr && Root(entry)->IsKindOf(LUMCString(kAdminPointClass)) != 0)
            static_cast<CQDELAdminPointObjectNew*>(Root(entry))->SetSaveCatalogVersion(version);
    }
    lum_document::ForEachEntry<CQDELAdminPointObjectNew>(
        m_AdminPointArray, [version](CQDELAdminPointObjectNew* point) { point->SetSaveCatalogVersion(version); });
}

int CQDEPCondListNew::Initialize() {
    for (void* entry : m_DetailArray) {
        if (CQDELDataDetailObjectNew* item = AsDataItem(entry))
            item->Initialize(m_pSession, m_pDocument);
        else if (CQDELAdminPointObjectNew* owner = OwnerOf(entry))
            owner->Initialize(m_pSession, m_pDocument);
    }
    return 1;
}

// ---- Texts and the tree -------------------------------------------------------------------------

int CQDEPCondListNew::IsAllAnd() {
    return m_AndOrList.IsAllAnd();
}

int CQDEPCondListNew::IsAllAnd2() {
    return m_AndOrList.IsAllAnd2();
}

LUMCString CQDEPCondListNew::GetConditionString() {
    LUMCString text;
    LUMCArray<void*, void*> members;
    LUMCArray<unsigned int, unsigned int> kinds;
    if (!TopMembers(m_AndOrList, &members, &kinds))
        return text;
    for (int k = 0; k < members.GetSize() && k < kinds.GetSize(); ++k) {
        int connective = 0;
        LUMCString part;
        if (kinds.GetAt(k) == kMemberItem) {
            auto* item = static_cast<CQDEOANDORObjectDataNew*>(Root(members.GetAt(k)));
            connective = item->GetAndOr();
            part = item->GetHeading();
        } else if (kinds.GetAt(k) == kMemberGroup) {
            auto* group = static_cast<CQDEOANDORObjectGroupNew*>(Root(members.GetAt(k)));
            connective = group->GetAndOr();
            part = group->GetFootString();
        } else {
            continue;
        }
        if (k > 0)
            text += connective == 1 ? " AND " : connective == 2 ? " OR " : "";
        text += part;
    }
    return text;
}

void CQDEPCondListNew::GetConditionDetail(LUMCArray<LUMCString, LUMCString const&>& lines, int flag) {
    LUMCArray<void*, void*> members;
    LUMCArray<unsigned int, unsigned int> kinds;
    if (!TopMembers(m_AndOrList, &members, &kinds))
        return;
    for (int k = 0; k < members.GetSize() && k < kinds.GetSize(); ++k) {
        if (kinds.GetAt(k) == kMemberItem)
            lines.Add(static_cast<CQDEOANDORObjectDataNew*>(Root(members.GetAt(k)))->GetFootString(flag));
        else if (kinds.GetAt(k) == kMemberGroup)
            static_cast<CQDEOANDORObjectGroupNew*>(Root(members.GetAt(k)))->GetConditionDetail(lines, flag);
    }
}

int CQDEPCondListNew::CreatetAndOrListForAggregation(LUMCString parentTable) {
    m_AndOrListForAggregation = m_AndOrList;
    for (void* entry : m_DetailArray) {
        CQDELDataDetailObjectNew* item = AsDataItem(entry);
        if (item == nullptr)
            continue;
        LUMCString table;
        item->GetPTID(&table);
        if (table.Compare(parentTable) != 0 || !item->IsSetCondition())
            m_AndOrListForAggregation.DeleteObject(item);
    }
    return 1;
}

LUMCString CQDEPCondListNew::MakeAndOrCommandForDICAP() {
    return m_AndOrListForAggregation.MakeAndOrCommandAll();
}

int CQDEPCondListNew::GetAndOrObjectListForAggregation(LUMCArray<void*, void*>* objects,
                                                       LUMCArray<unsigned int, unsigned int>* kinds) {
    return m_AndOrListForAggregation.GetAllObject(objects, kinds);
}

LUMCString CQDEPCondListNew::GetAndOrProtStr(CZovedizObject* object) {
    return m_AndOrListForAggregation.GetProtStr(object);
}

// ---- Record "LWT" -------------------------------------------------------------------------------

void CQDEPCondListNew::Serialize2(std::fstream* stream, short mode) {
    if (mode == 1) {
        const std::uint16_t version = lum_document::ListSaveVersion(m_SaveCatalogVersion);
        SetSaveCatalogVersion(version);
        lum_document::RefuseListVersion(version);
        lumo::RecordWriter w(*stream);
        w.VersionedPart(lumo::kTagCondList, version);
        lum_document::FillUniqueIds<CQDELAdminPointObjectNew>(m_AdminPointArray, &m_AdminUniqueID);
        lum_document::FillUniqueIds<CZovedizObject>(m_DetailArray, &m_DetailUniqueID);
        w.Array(m_AdminUniqueID);
        w.Array(m_DetailUniqueID);
    } else {
        lumo::RecordReader r(*stream);
        lum_document::ReadListHead(r, lumo::kTagCondList);
        lum_document::ReadUniqueIdLines(r, {&m_AdminUniqueID, &m_DetailUniqueID});
    }
    m_AndOrList.Serialize2(stream, mode);
}
