// The queries of the control point list (document/controlpointlist.h): the flat list of every control
// point and group, the tree joined to the tables of the active page or of one table, and the objects
// below a group or a control point, asked for when first wanted. Also what both lists' queries share
// (cplist.h).
#include "cplist.h"

#include <memory>

#include "document/controlpointlist.h"
#include "document/document.h"
#include "lumcstring.h"
#include "mfc_array.h"
#include "objects/adminpoint.h"
#include "objects/docpage.h"
#include "objects/groupcolobject.h"
#include "objects/timepoint.h"
#include "objects/timetemplate.h"
#include "objects/zovedizobject.h"
#include "serveraccess/dictionaryinfo.h"
#include "session/session.h"

namespace lum_document::lists {

// The first class in the table that fits decides, so the order of the table counts. With
// kOfferedKinds a group gives 1 and a control point 3; a null or an object of no listed class adds
// nothing.
void FillKinds(const Pointers& objects, const std::vector<KindOfClass>& kinds, Kinds* out) {
    out->RemoveAll();
    for (void* slot : objects) {
        const auto* object = static_cast<const CZovedizObject*>(slot);
        if (object == nullptr)
            continue;
        for (const KindOfClass& k : kinds)
            if (object->IsKindOf(k.className)) {
                out->Add(k.kind);
                break;
            }
    }
}

// Replaces what the caller's vectors held. Only pointers are handed over; the objects stay with
// the list.
void CopyOut(const Pointers& children, const Kinds& kinds, std::vector<void*>* childrenOut,
             std::vector<unsigned int>* kindsOut) {
    childrenOut->assign(children.begin(), children.end());
    kindsOut->assign(kinds.begin(), kinds.end());
}

void CopyOut(const Pointers& children, const Kinds& kinds, CObArray* childrenOut, CUIntArray* kindsOut) {
    childrenOut->RemoveAll();
    kindsOut->RemoveAll();
    childrenOut->SetSize(children.GetSize());
    kindsOut->SetSize(kinds.GetSize());
    // The pointers were stored as CZovedizObject, so they are cast back to that type first; the
    // step to the CObject base is then left to the compiler.
    for (int i = 0; i < children.GetSize(); ++i)
        childrenOut->SetAt(i, static_cast<CZovedizObject*>(children.GetAt(i)));
    for (int i = 0; i < kinds.GetSize(); ++i)
        kindsOut->SetAt(i, kinds.GetAt(i));
}

// Null is passed on as null, since it asks for the top of the list. An object of a foreign class
// raises kCodeTarget before a query is made.
CZovedizObject* ListObjectOf(CObject* object) {
    if (object == nullptr)
        return nullptr;
    auto* target = dynamic_cast<CZovedizObject*>(object);
    if (target == nullptr)
        throw CZovEdizException("", false, kCodeTarget);
    return target;
}

// Does not return. A server message is passed on with the flag that marks it as the server's; with
// no session or an empty message only the code is raised. Callers clear the message before their
// query, or an older one would be reported.
void RaiseWithServerMessage(CZovEdizSession* session, int code) {
    const char* message = session != nullptr ? session->GetServerMessage() : nullptr;
    if (message == nullptr || *message == '\0')
        throw CZovEdizException("", false, code);
    throw CZovEdizException(message, true, code);
}

// The session must not be null here, nor in MessagesOf; RaiseWithServerMessage is the one that
// allows for it.
void* ClientOf(CZovEdizSession* session) {
    return session->GetCVT();
}

CQDEDRegisterMessage* MessagesOf(CZovEdizSession* session) {
    return session->GetRegMegPtr();
}

} // namespace lum_document::lists

namespace {

using namespace lum_document::lists;
using lum_document::DocFrame;
using IdList = CQDEIDictionaryInfo::IdList;
using FlagList = CQDEIDictionaryInfo::FlagList;
using ShortList = CQDEIDictionaryInfo::ShortList;
using StringList = CQDEIDictionaryInfo::StringList;

constexpr char kClassName[] = "CControlPointList";
constexpr unsigned kGetListId = 6010;
constexpr unsigned kGetControlPointId = 6011;
constexpr unsigned kGetListFromTableNameId = 6012;

// In flat mode the objects below another are read when first asked for. In tree mode the whole
// tree is built while filling, and nothing is read later.
constexpr int kFlatMode = 1;
constexpr int kTreeMode = 2;
constexpr unsigned int kGroupKind = 1;
constexpr unsigned short kTimePointType = 6;
constexpr unsigned short kTimeTemplateType = 11;
constexpr unsigned short kGroupType = 1; // a group of control points

const std::vector<KindOfClass> kOfferedKinds = {{kGroupClass, 1}, {kControlPointClass, 3}};

constexpr DICDateInfo kEmptyDate = {0, 0, 0, 0, 0, {0, 0, 0}};

// One dictionary record of a control-point query: its parallel arrays.
struct PointRecords {
    // Element i of each filled array belongs to record i, and the size of ids gives the number of
    // records. The join fills levels, vias and secondIds but not markers, the other two queries
    // the reverse, so MakeObject uses only the arrays that all three fill.
    StringList names;
    FlagList kinds, markers, recordDates;
    IdList ids, dataTypes, tableIds, levels, vias, secondIds;
    ShortList typeCodes;
};

// The object of record `i`; a record of kind 1 becomes a group only when `groups` is set.
CZovedizObject* MakeObject(const PointRecords& r, int i, bool groups, CZovEdizSession* session,
                           CZovEdizDoc* document) {
    // The caller owns the new object until the list takes it. With groups off, even a record of
    // kind 1 becomes a control point.
    const unsigned int kind = r.kinds.GetAt(i);
    if (groups && kind == kGroupKind) {
        auto* group = new CQDELGroupColObject(session, document);
        group->SetInfo(r.ids.GetAt(i), r.names.GetAt(i), nullptr, kGroupType, r.tableIds.GetAt(i));
        return group;
    }
    // The type code picks the class: 6 makes a time point, 11 a time template, and other values a
    // plain control point.
    const unsigned short typeCode = r.typeCodes.GetAt(i);
    CQDELAdminPointObjectNew* point = nullptr;
    if (typeCode == kTimePointType) {
        point = new CQDELTimePointObjectNew(session);
        point->SetDocument(document);
    } else if (typeCode == kTimeTemplateType) {
        auto* timeTemplate = new CQDELTimeTemplateObjectNew(session);
        timeTemplate->SetDocument(document);
        // Both date ranges start out with all fields zero, so the object holds no leftover values
        // before it is used.
        timeTemplate->SetDateAgg(kEmptyDate, kEmptyDate);
        timeTemplate->SetDateCond(kEmptyDate, kEmptyDate);
        point = timeTemplate;
    } else {
        point = new CQDELAdminPointObjectNew(session, document);
    }
    point->SetData(r.ids.GetAt(i), r.names.GetAt(i), r.dataTypes.GetAt(i), typeCode, r.tableIds.GetAt(i));
    // Only the low 16 bits are kept: a kind of 0x10003 would give icon type 3.
    point->SetIconType(static_cast<unsigned short>(kind & 0xFFFF));
    point->SetIsRecordDate(r.recordDates.GetAt(i) == 1 ? 1 : 0);
    return point;
}

// Deletes an object the list made but never took into its tree.
void DeleteUnattached(CZovedizObject* object) {
    // A control point has its contents deleted before the object itself, a group is deleted
    // directly, and an object of another class is left alone.
    if (object->IsKindOf(kGroupClass)) {
        delete object;
    } else if (object->IsKindOf(kControlPointClass)) {
        auto* point = static_cast<CQDELAdminPointObjectNew*>(object);
        point->DeleteContents();
        delete point;
    }
}

} // namespace

// ---- Public forms ---------------------------------------------------------------------------------

void CControlPointList::GetList(int mode) {
    // The public forms go through GatedQuery, and the internal ones do the work. Internal methods
    // call each other's internal forms, as GetControlPoint_Internal does with GetList_Internal, so
    // a query within a query does not enter the gate again.
    GatedQuery(this, GetSession(), kGetListId, "GetList", kClassName, Rethrow::kOnServerWhenMessage,
               [&] { GetList_Internal(mode); });
}

void CControlPointList::GetListFromTableName(std::string table) {
    GatedQuery(this, GetSession(), kGetListFromTableNameId, "GetListFromTableName", kClassName, Rethrow::kCaughtFlag,
               [&] { GetListFromTableName_Internal(table); });
}

void CControlPointList::GetControlPoint(void* object, LUMCArray<void*, void*>* children,
                                        LUMCArray<unsigned int, unsigned int>* kinds) {
    GatedQuery(this, GetSession(), kGetControlPointId, "GetControlPoint", kClassName, Rethrow::kOnServerWhenMessage,
               [&] { GetControlPoint_Internal(object, children, kinds); });
}

void CControlPointList::GetControlPoint(void* object, std::vector<void*>* children,
                                        std::vector<unsigned int>* kinds) {
    GatedQuery(this, GetSession(), kGetControlPointId, "GetControlPoint", kClassName, Rethrow::kOnServerWhenMessage,
               [&] { GetControlPoint_Internal(object, children, kinds); });
}

void CControlPointList::GetControlPoint(CObject* object, CObArray* children, CUIntArray* kinds) {
    GatedQuery(this, GetSession(), kGetControlPointId, "GetControlPoint", kClassName, Rethrow::kOnServerWhenMessage,
               [&] { GetControlPoint_Internal(object, children, kinds); });
}

void CControlPointList::GetControlPoint_Internal(void* object, std::vector<void*>* children,
                                                 std::vector<unsigned int>* kinds) {
    // Collected in local arrays first, so the caller's vectors stay as they were if the query
    // raises.
    Pointers found;
    Kinds foundKinds;
    GetControlPoint_Internal(object, &found, &foundKinds);
    CopyOut(found, foundKinds, children, kinds);
}

void CControlPointList::GetControlPoint_Internal(CObject* object, CObArray* children, CUIntArray* kinds) {
    // The class is checked before anything else, so a foreign object never reaches the void
    // pointer form, which casts without a test.
    CZovedizObject* target = ListObjectOf(object);
    Pointers found;
    Kinds foundKinds;
    GetControlPoint_Internal(target, &found, &foundKinds);
    CopyOut(found, foundKinds, children, kinds);
}

// ---- Filling ----------------------------------------------------------------------------------------

void CControlPointList::GetList_Internal(int mode) {
    DocFrame frame(this, GetSession(), kGetListId, "GetList", kClassName);
    frame.Enter("%s", "");
    if (GetSession() == nullptr || GetDocument() == nullptr)
        throw CZovEdizException("", false, kCodeList);
    if (mode != kFlatMode && mode != kTreeMode)
        throw CZovEdizException("", false, kCodeParam);
    // Mode and contents change only after the checks above, so a refused call leaves the previous
    // list in place.
    SetMode(mode);
    DeleteContents();
    // Stays empty when there is no active page. FillFromTables then builds the flat list, even if
    // the tree was asked for.
    CZovEdizDocPageNew::StringArray tables;
    if (CZovEdizDocPageNew* page = GetDocument()->GetActiveDocument())
        page->GetParentTableList(&tables);
    // Cleared right before the query, so that a failure reports the message of this query and not
    // of an earlier one.
    GetSession()->ClearServerMessage();
    FillFromTables(tables);
    frame.Exit("%s", "");
}

void CControlPointList::GetListFromTableName_Internal(std::string table) {
    DocFrame frame(this, GetSession(), kGetListFromTableNameId, "GetListFromTableName", kClassName);
    frame.Enter("(%s)", table.c_str());
    if (GetSession() == nullptr || GetDocument() == nullptr)
        throw CZovEdizException("", false, kCodeList);
    if (table.empty())
        throw CZovEdizException("", false, kCodeParam);
    // One table is always added below, so this mode leads to the joined tree and never falls back
    // to the flat list.
    SetMode(kTreeMode);
    DeleteContents();
    CZovEdizDocPageNew::StringArray tables;
    tables.Add(LUMCString(table.c_str()));
    GetSession()->ClearServerMessage();
    FillFromTables(tables);
    frame.Exit("%s", "");
}

// Mode 2 with tables: the joined tree; else the flat list in mode 1.
void CControlPointList::FillFromTables(LUMCArray<LUMCString, const LUMCString&>& tables) {
    CZovEdizSession* session = GetSession();
    PointRecords r;
    CQDEIDictionaryInfo info;
    // Both conditions are needed: mode 2 without a table has nothing to join, so it drops to the
    // flat list below.
    if (GetMode() == kTreeMode && tables.GetSize() > 0) {
        FlagList notRead;
        if (info.GetAdminPointJoin(ClientOf(session), MessagesOf(session), tables, &r.ids, &r.names, &r.kinds,
                                   &r.tableIds, &notRead, &r.dataTypes, &r.typeCodes, &r.levels, &r.vias,
                                   &r.secondIds, &r.recordDates) != 1)
            throw CZovEdizException(session->GetServerMessage(), true, kCodeList);
        Pointers objects;
        for (int i = 0; i < r.ids.GetSize(); ++i)
            objects.Add(MakeObject(r, i, true, session, GetDocument()));
        AttachJoinTree(objects, r.levels);
        return;
    }
    // Stores the mode really used. If it stayed at 2, GetControlPoint_Internal would take the tree
    // as complete and never read what lies below an object.
    SetMode(kFlatMode);
    if (info.GetAdminPoint(ClientOf(session), MessagesOf(session), 0, &r.names, &r.kinds, &r.ids, &r.markers,
                           &r.dataTypes, &r.typeCodes, &r.tableIds, &r.recordDates) != 1)
        throw CZovEdizException(session->GetServerMessage(), true, kCodeList);
    // Null as the left object puts each record at the top level; what lies below it is read on
    // demand.
    for (int i = 0; i < r.ids.GetSize(); ++i)
        AddtoListObject(MakeObject(r, i, true, session, GetDocument()), nullptr);
}

// Each top record takes its subtree; what no top record reaches was never offered and is deleted here,
// since nothing else would ever free it.
void CControlPointList::AttachJoinTree(LUMCArray<void*, void*>& objects,
                                       LUMCArray<unsigned long, unsigned long>& levels) {
    // Levels 0, 1, 2, 1, 0 give two top records: record 0 takes records 1 and 3, record 1 takes
    // record 2, and record 4 stands alone. With levels 0, 2 the second record has no parent at
    // level 1, is never reached, and is deleted by the loop below.
    for (int i = 0; i < objects.GetSize(); ++i)
        if (levels.GetAt(i) == 0)
            SetListRecursionForControlList(static_cast<CZovedizObject*>(objects.GetAt(i)), nullptr, i, 0, objects,
                                           levels);
    // Has to wait until all top records are done, because only then does CheckObject tell which
    // objects were left out.
    for (void* slot : objects) {
        auto* object = static_cast<CZovedizObject*>(slot);
        if (CheckObject(object) == 0)
            DeleteUnattached(object);
    }
}

// The levels come from the server: an object already in the tree is not taken a second time, so no
// answer can attach one object under two parents or walk into itself.
void CControlPointList::SetListRecursionForControlList(CZovedizObject* object, CZovedizObject* left, int index,
                                                       int level, LUMCArray<void*, void*>& objects,
                                                       LUMCArray<unsigned long, unsigned long>& levels) {
    // Adds the object below its left one, then looks forward for its children: records one level
    // deeper, up to the first record at its own level or above. Records deeper still are skipped
    // here, as the call for their own parent picks them up.
    AddtoListObject(object, left);
    for (int j = index + 1; j < objects.GetSize(); ++j) {
        const unsigned long next = levels.GetAt(j);
        if (next <= static_cast<unsigned long>(level))
            break;
        if (next != static_cast<unsigned long>(level) + 1)
            continue;
        auto* child = static_cast<CZovedizObject*>(objects.GetAt(j));
        if (CheckObject(child) != 0)
            continue;
        // Links downwards from parent to child; the call that follows records the parent as the
        // child's left object, so the tree can be walked both ways.
        AddRightObject(object, child);
        SetListRecursionForControlList(child, object, j, static_cast<int>(next), objects, levels);
    }
}

// ---- Walking --------------------------------------------------------------------------------------

void CControlPointList::GetControlPoint_Internal(void* object, LUMCArray<void*, void*>* children,
                                                 LUMCArray<unsigned int, unsigned int>* kinds) {
    DocFrame frame(this, GetSession(), kGetControlPointId, "GetControlPoint", kClassName);
    frame.Enter("%s", "");
    // Null stands for the top of the list. What the list already holds is tried first, so each
    // level is read from the server only while it is still empty.
    auto* target = static_cast<CZovedizObject*>(object);
    children->RemoveAll();
    kinds->RemoveAll();
    GetRightObject(target, children);
    if (children->GetSize() > 0) {
        FillKinds(*children, kOfferedKinds, kinds);
        frame.Exit("%s", "return_1");
        return;
    }
    // The joined tree was complete when it was filled, so an object with nothing below it is a
    // leaf, and both arrays stay empty.
    if (GetMode() == kTreeMode) {
        frame.Exit("%s", "return_2");
        return;
    }
    if (target == nullptr) {
        try {
            GetList_Internal(kFlatMode);
        } catch (const CZovEdizException& caught) {
            // Whatever went wrong while filling is reported as kCodeTarget. The text survives only
            // if it came from the server.
            LUMCString message;
            caught.GetErrorMessage(&message);
            if (caught.IsOnServer())
                throw CZovEdizException(static_cast<const char*>(message), true, kCodeTarget);
            throw CZovEdizException("", false, kCodeTarget);
        }
    } else {
        // The object's class is asked for next, so it must be one the list holds; a pointer to
        // something else is refused before it is used.
        if (CheckObject(target) == 0)
            throw CZovEdizException("", false, kCodeTarget);
        GetSession()->ClearServerMessage();
        if (GetListFromTerget(target) == 0)
            RaiseWithServerMessage(GetSession(), kCodeList);
    }
    // Read again now that the query has linked the new objects. The result may still be empty when
    // nothing lies below.
    GetRightObject(target, children);
    FillKinds(*children, kOfferedKinds, kinds);
    frame.Exit("%s", "return_3");
}

// Chooses the query by class. Null or an object of another class gives 0, which the caller turns
// into an error just like a failed query.
int CControlPointList::GetListFromTerget(CZovedizObject* object) {
    if (object == nullptr)
        return 0;
    if (object->IsKindOf(kGroupClass))
        return GetListFromGroup(object);
    if (object->IsKindOf(kControlPointClass))
        return GetListFromAdminPoint(object);
    return 0;
}

int CControlPointList::GetListFromGroup(CZovedizObject* group) {
    if (group == nullptr || !group->IsKindOf(kGroupClass))
        return 0;
    // The group's own kinds are dropped, because the caller works them out from the classes with
    // FillKinds.
    Kinds notUsed;
    Pointers members;
    if (static_cast<CQDELGroupColObject*>(group)->GetChild(notUsed, members) != 1)
        return 0;
    // The members are linked below the group first, then each is added with the group as its left
    // object: the same two links as in the joined tree.
    SetRightObject(group, members);
    for (void* member : members)
        AddtoListObject(static_cast<CZovedizObject*>(member), group);
    return 1;
}

int CControlPointList::GetListFromAdminPoint(CZovedizObject* point) {
    if (point == nullptr || !point->IsKindOf(kControlPointClass))
        return 0;
    CZovEdizSession* session = GetSession();
    PointRecords r;
    // Asks for the parent points of this one by its id, so in the flat list the objects below a
    // control point are the points above it in the dictionary.
    if (CQDEIDictionaryInfo().GetParentPoint(ClientOf(session), MessagesOf(session),
                                             static_cast<CQDELAdminPointObjectNew*>(point)->GetViewPointId(),
                                             &r.names, &r.kinds, &r.ids, &r.markers, &r.dataTypes, &r.typeCodes,
                                             &r.tableIds, &r.recordDates) != 1)
        return 0;
    Pointers above;
    // Groups are switched off, so each record becomes a control point whatever its kind.
    for (int i = 0; i < r.ids.GetSize(); ++i)
        above.Add(MakeObject(r, i, false, session, GetDocument()));
    SetRightObject(point, above);
    for (void* made : above)
        AddtoListObject(static_cast<CZovedizObject*>(made), point);
    return 1;
}
