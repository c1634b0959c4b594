// The AND/OR condition tree of a layout: the editing interface CAndOrList with its wrappers, and the
// tree CQDEPANDORConditionListNew that owns the nodes, edits them, renders them as one expression with
// numbered placeholders and writes and reads them as the record "ANDORLIST".
//
// Lists of nodes hold void pointers. Every class of the object model has its root at the object's own
// address (single inheritance throughout), so an operand is read through its root and its class told
// by its class-name chain before it is used as a group or an item; an object of any other class in a
// list is passed over by every walk. A "container" below is a group node, or null for the top list.
//
// Sound forms of what a careless caller could otherwise break, each refused with 0 before anything
// changes: grouping objects that are not all operands of one list (or one of them twice), which would
// leave a node owned twice or a foreign object owned by the tree; moving a group into itself or its
// own subtree, which would cut it off the tree; moving or inserting at a position outside the list,
// which would drop the node. Reading a record that fails part-way leaves the tree as it was.
#include <cstdio>
#include <fstream>
#include <memory>
#include <vector>

#include "document/andorconditionlist.h"
#include "document/andorlist.h"
#include "lumcmfc_convert.h"
#include "objects/andorobjectdata.h"
#include "objects/andorobjectgroup.h"
#include "objects/record_io.h"
#include "session/apitrace.h"
#include "session/exception.h"

namespace {

// How nodes are known by their class-name chains, and on the class-name line before a node's record.
constexpr char kGroupClass[] = "CQDEOANDORObjectGroupNew";
constexpr char kItemClass[] = "CQDEOANDORObjectDataNew";
// Serialize2 looks for these in the class-name line it reads back, and that line is what
// GetClassNameA gave when writing. Changing one side alone would make records unreadable.
constexpr char kGroupLine[] = "::CQDEOANDORObjectGroupNew";
constexpr char kItemLine[] = "::CQDEOANDORObjectDataNew";

// A connective belongs to an operand and says how it joins the one before it. That of a list's
// first operand is not rendered.
constexpr int kAnd = 1;
constexpr int kOr = 2;
constexpr int kParentKindGroup = 2; // GetLeftObject: the parent is a group node

constexpr unsigned kNoFunction = 0;        // the listing's trace records carry no function id
constexpr unsigned kIsAllAnd2Function = 10015;
// The longest int has 11 characters with its sign, so 3 + 11 + 1 for the terminator is 15 and
// fits.
constexpr std::size_t kPlaceholderSize = 16; // "???" and a number

enum class NodeKind { kOther, kItem, kGroup };

CZovedizObject* AsObject(void* operand) {
    return static_cast<CZovedizObject*>(operand);
}

// The object itself is asked for its class, so apart from null the pointer must lead to a live
// object of the model. A dangling pointer is not caught here.
NodeKind KindOf(void* operand) {
    if (operand == nullptr)
        return NodeKind::kOther;
    const CZovedizObject* object = AsObject(operand);
    if (object->IsKindOf(LUMCString(kGroupClass)) != 0)
        return NodeKind::kGroup;
    if (object->IsKindOf(LUMCString(kItemClass)) != 0)
        return NodeKind::kItem;
    return NodeKind::kOther;
}

CQDEOANDORObjectGroupNew* AsGroup(void* operand) {
    return static_cast<CQDEOANDORObjectGroupNew*>(AsObject(operand));
}

CQDEOANDORObjectDataNew* AsItem(void* operand) {
    return static_cast<CQDEOANDORObjectDataNew*>(AsObject(operand));
}

bool IsNode(void* operand) {
    return KindOf(operand) != NodeKind::kOther;
}

// The group that holds a node; null at the top level and for an object that is no node.
CQDEOANDORObjectGroupNew* ParentOf(void* node) {
    CZovedizObject* left = nullptr;
    int kind = 0;
    switch (KindOf(node)) {
    case NodeKind::kGroup:
        AsGroup(node)->GetLeftObject(&left, &kind);
        break;
    case NodeKind::kItem:
        AsItem(node)->GetLeftObject(&left, &kind);
        break;
    case NodeKind::kOther:
        return nullptr;
    }
    // The left object is read as a group only when the reported kind says so; with any other kind
    // the node counts as top-level.
    return kind == kParentKindGroup ? AsGroup(left) : nullptr;
}

// This changes the link from the node to its parent and no list. It has to go together with the
// change of the list, or ParentOf would name a group that does not hold the node.
void SetParent(void* node, CZovedizObject* parent) {
    switch (KindOf(node)) {
    case NodeKind::kGroup:
        AsGroup(node)->SetLeftObject(parent);
        break;
    case NodeKind::kItem:
        AsItem(node)->SetLeftObject(parent);
        break;
    case NodeKind::kOther:
        break;
    }
}

// An object that is no node gives 0, which ConnectiveText turns into an empty text.
int ConnectiveOf(void* node) {
    switch (KindOf(node)) {
    case NodeKind::kGroup:
        return AsGroup(node)->GetAndOr();
    case NodeKind::kItem:
        return AsItem(node)->GetAndOr();
    case NodeKind::kOther:
        break;
    }
    return 0;
}

// The delete goes through the node's own class. An object of another class is left alone, because
// its type is not known here.
void Destroy(void* node) {
    switch (KindOf(node)) {
    case NodeKind::kGroup:
        delete AsGroup(node);
        break;
    case NodeKind::kItem:
        delete AsItem(node);
        break;
    case NodeKind::kOther:
        break;
    }
}

// The text that joins an operand after the first to the one before it.
const char* ConnectiveText(int connective) {
    // A value other than the two known ones joins the operands with nothing between them.
    return connective == kAnd ? " AND " : connective == kOr ? " OR " : "";
}

int IndexOf(const LUMCArray<void*, void*>& list, const void* node) {
    for (int i = 0; i < list.GetSize(); ++i)
        if (list.GetAt(i) == node)
            return i;
    return -1;
}

// A deep copy of a top-level node with no parent; null for an object that is no node.
CZovedizObject* CopyNode(void* node) {
    switch (KindOf(node)) {
    case NodeKind::kGroup: {
        // The new node is held by a unique_ptr while it is filled, so an exception during the
        // assignment frees it.
        auto group = std::make_unique<CQDEOANDORObjectGroupNew>();
        group->SetLeftObject(nullptr);
        *group = *AsGroup(node);
        return group.release();
    }
    case NodeKind::kItem: {
        auto item = std::make_unique<CQDEOANDORObjectDataNew>();
        *item = *AsItem(node);
        // The parent is cleared after the assignment, so whatever link the assignment took over
        // from the source is gone.
        item->SetLeftObject(nullptr);
        return item.release();
    }
    case NodeKind::kOther:
        break;
    }
    return nullptr;
}

// A new exception with the caught one's text and code, on-server exactly when the text is not empty.
CZovEdizException Rethrown(const CZovEdizException& caught) {
    LUMCString message;
    caught.GetErrorMessage(&message);
    return CZovEdizException(static_cast<const char*>(message), message.GetLength() > 0 ? 1 : 0,
                             caught.GetReturnCode());
}

// A refusal carries a code and no text. Because the text is empty, Rethrown also keeps it marked
// as not coming from the server.
[[noreturn]] void Refuse(int code) {
    throw CZovEdizException("", 0, code);
}

// Only CZovEdizException is turned into a new exception; anything else passes through unchanged.
template <class Call> void Rethrowing(Call&& call) {
    try {
        call();
    } catch (const CZovEdizException& caught) {
        throw Rethrown(caught);
    }
}

} // namespace

// ---- CAndOrList ---------------------------------------------------------------------------------

CAndOrList::CAndOrList() {
    m_strClassName += "CAndOrList::";
}

CAndOrList::CAndOrList(const CAndOrList& other) = default;

// Only the root's part is assigned, as this class adds no state of its own here.
CAndOrList& CAndOrList::operator=(const CAndOrList& other) {
    CZovedizObject::operator=(other);
    return *this;
}

CAndOrList::~CAndOrList() = default;

void CAndOrList::Serialize2(std::fstream* stream, short mode) {
    CZovedizObject::Serialize2(stream, mode);
}

// These default bodies answer 0 for every edit and listing. The _Internal methods turn that 0 into
// an exception, so an object that keeps the defaults refuses each such call with the matching
// error code.
int CAndOrList::MoveObject(CZovedizObject*, CQDEOANDORObjectGroupNew*, int) {
    return 0;
}

int CAndOrList::CanGroupingObject(LUMCArray<void*, void*>&) {
    return 0;
}

int CAndOrList::SetGroupingObject(LUMCArray<void*, void*>&, CQDEOANDORObjectGroupNew**, int*) {
    return 0;
}

int CAndOrList::CancelGroupingObject(CQDEOANDORObjectGroupNew*) {
    return 0;
}

int CAndOrList::GetObjectA(CZovedizObject*, LUMCArray<void*, void*>*, LUMCArray<unsigned int, unsigned int>*) {
    return 0;
}

CZovEdizSession* CAndOrList::GetSession() {
    return nullptr;
}

int CAndOrList::IsAllAnd2() {
    return 0;
}

void CAndOrList::SetGrouping(std::vector<void*> objects, CAndOrGroup** group) {
    Rethrowing([&] { SetGrouping_Internal(std::move(objects), group); });
}

void CAndOrList::CancelGrouping(CAndOrGroup* group) {
    Rethrowing([&] { CancelGrouping_Internal(group); });
}

void CAndOrList::MoveObject(void* object, CAndOrGroup* target, int position) {
    Rethrowing([&] { MoveObject_Internal(object, target, position); });
}

void CAndOrList::GetParentGroup(void* object, CAndOrGroup** parent) {
    Rethrowing([&] { GetParentGroup_Internal(object, parent); });
}

// This wrapper does not use Rethrowing because it must trace the error text and the end of the
// function before the exception leaves. Both ways out therefore write an end record for the start
// record.
void CAndOrList::GetAndOrObject(CAndOrGroup* group, std::vector<void*>* objects, std::vector<unsigned int>* kinds) {
    CZovEdizSession* session = GetSession();
    KestApiTrace(session, this, KEST_TRACE_START_FUNCTION, kNoFunction, "CAndOrList::GetAndOrObject", "%s",
                 "CAndOrList::GetAndOrObject()-start");
    try {
        GetAndOrObject_Internal(group, objects, kinds);
    } catch (const CZovEdizException& caught) {
        LUMCString message;
        caught.GetErrorMessage(&message);
        KestApiTrace(session, this, KEST_TRACE_TRACE, kNoFunction, "CAndOrList::GetAndOrObject",
                     "Server Error Message = %s", static_cast<const char*>(message));
        KestApiTrace(session, this, KEST_TRACE_END_FUNCTION, kNoFunction, "CAndOrList::GetAndOrObject", "%s",
                     "CAndOrList::GetAndOrObject()-end");
        throw Rethrown(caught);
    }
    KestApiTrace(session, this, KEST_TRACE_END_FUNCTION, kNoFunction, "CAndOrList::GetAndOrObject", "%s",
                 "CAndOrList::GetAndOrObject()-end");
}

void CAndOrList::SetGrouping_Internal(std::vector<void*> objects, CAndOrGroup** group) {
    if (objects.empty())
        Refuse(kErrorNoObject);
    // The grouping call works on the engine's array type, so the vector is copied over in the same
    // order. That order matters: the first object supplies the new group's connective.
    LUMCArray<void*, void*> list;
    for (void* object : objects)
        list.Add(object);
    CQDEOANDORObjectGroupNew* made = nullptr;
    int position = 0;
    if (SetGroupingObject(list, &made, &position) == 0)
        Refuse(kErrorGrouping);
    // The caller's pointer is set after success alone, and may be null when the new group is not
    // wanted. The position found is not passed on.
    if (group != nullptr)
        *group = made;
}

void CAndOrList::CancelGrouping_Internal(CAndOrGroup* group) {
    if (group == nullptr)
        Refuse(kErrorNoObject);
    if (CancelGroupingObject(static_cast<CQDEOANDORObjectGroupNew*>(group)) == 0)
        Refuse(kErrorCancelGrouping);
}

void CAndOrList::MoveObject_Internal(void* object, CAndOrGroup* target, int position) {
    if (object == nullptr)
        Refuse(kErrorNoObject);
    // A null target means the top list, so it is let through, while a null object is refused
    // above.
    if (MoveObject(AsObject(object), static_cast<CQDEOANDORObjectGroupNew*>(target), position) == 0)
        Refuse(kErrorMove);
}

void CAndOrList::GetParentGroup_Internal(void* object, CAndOrGroup** parent) {
    if (object == nullptr)
        Refuse(kErrorNoObject);
    // For a top-level node the parent becomes null. For an object that is no node the caller's
    // variable keeps its value.
    if (parent != nullptr && IsNode(object))
        *parent = ParentOf(object);
}

void CAndOrList::GetAndOrObject_Internal(CAndOrGroup* group, std::vector<void*>* objects,
                                         std::vector<unsigned int>* kinds) {
    CZovEdizSession* session = GetSession();
    KestApiTrace(session, this, KEST_TRACE_START_FUNCTION, kNoFunction, "CAndOrList::GetAndOrObject_Internal", "%s",
                 "CAndOrList::GetAndOrObject_Internal()-start");
    LUMCArray<void*, void*> members;
    LUMCArray<unsigned int, unsigned int> memberKinds;
    // The listing goes into local arrays, and the caller's vectors are cleared after it has
    // succeeded, so a refusal leaves them as they were.
    if (GetObjectA(group, &members, &memberKinds) == 0)
        Refuse(kErrorListing);
    if (objects != nullptr)
        objects->clear();
    if (kinds != nullptr)
        kinds->clear();
    // The kinds are taken from each member itself: the listing gives none for an object that is no
    // node, so its kinds need not stand beside its members.
    for (void* member : members) {
        if (objects != nullptr)
            objects->push_back(member);
        if (kinds != nullptr) {
            const NodeKind kind = KindOf(member);
            kinds->push_back(kind == NodeKind::kGroup  ? kPublicKindGroup
                             : kind == NodeKind::kItem ? kPublicKindItem
                                                       : 0u);
        }
    }
    KestApiTrace(session, this, KEST_TRACE_END_FUNCTION, kNoFunction, "CAndOrList::GetAndOrObject_Internal", "%s",
                 "CAndOrList::GetAndOrObject_Internal()-end");
}

// ---- CQDEPANDORConditionListNew: life and copies --------------------------------------------------

CQDEPANDORConditionListNew::CQDEPANDORConditionListNew() : m_pSession(nullptr) {
    m_strClassName += "CQDEPANDORConditionListNew::";
}

// The session is taken over here because the assignment copies nodes alone. An existing tree that
// is assigned to therefore keeps its own session.
CQDEPANDORConditionListNew::CQDEPANDORConditionListNew(const CQDEPANDORConditionListNew& other)
    : CAndOrList(other), m_pSession(other.m_pSession) {
    *this = other;
}

// The copies are made before the old nodes go, so that a failure leaves the tree as it was.
void CQDEPANDORConditionListNew::operator=(const CQDEPANDORConditionListNew& other) {
    // Without this test a self-assignment would replace every node by a copy, and pointers to the
    // old nodes held elsewhere would dangle.
    if (this == &other)
        return;
    std::vector<std::unique_ptr<CZovedizObject>> copies;
    // CopyNode gives null for an object that is no node, so the copy holds nodes alone and may be
    // shorter than the source list.
    for (void* node : other.m_ObjectArray)
        if (CZovedizObject* copy = CopyNode(node))
            copies.emplace_back(copy);
    DeleteContents();
    for (std::unique_ptr<CZovedizObject>& copy : copies)
        m_ObjectArray.Add(copy.release());
}

CQDEPANDORConditionListNew::~CQDEPANDORConditionListNew() {
    DeleteContents();
}

void CQDEPANDORConditionListNew::DeleteContents() {
    for (void* node : m_ObjectArray)
        Destroy(node);
    m_ObjectArray.RemoveAll();
}

CZovEdizSession* CQDEPANDORConditionListNew::GetSession() {
    return m_pSession;
}

void CQDEPANDORConditionListNew::SetSession(CZovEdizSession* session) {
    m_pSession = session;
}

// ---- Containers --------------------------------------------------------------------------------

LUMCArray<void*, void*> CQDEPANDORConditionListNew::OperandsOf(CQDEOANDORObjectGroupNew* container) {
    // The list is returned by value. Walks and edits therefore work on a snapshot, which stays
    // valid while the container itself is being changed.
    if (container == nullptr)
        return m_ObjectArray;
    LUMCArray<void*, void*> operands;
    container->GetRightObject(&operands, nullptr);
    return operands;
}

// The node is taken off the list but not destroyed, so the caller has to put it in elsewhere or
// delete it.
int CQDEPANDORConditionListNew::TakeOut(CQDEOANDORObjectGroupNew* container, CZovedizObject* node) {
    return container == nullptr ? RemoveObject(node) : container->RemoveObject(node);
}

// The result of the insertion is not reported. The index must already lie between 0 and the
// container's count, or the node would end up in no list.
void CQDEPANDORConditionListNew::PutIn(CQDEOANDORObjectGroupNew* container, int index, CZovedizObject* node) {
    if (container == nullptr)
        InsertObjectAt(index, node);
    else
        container->InsertRightObjectAt(index, node);
}

// An empty group goes: out of its container, destroyed, and so on upwards while a container is left
// empty by it.
void CQDEPANDORConditionListNew::DissolveEmpty(CQDEOANDORObjectGroupNew* group) {
    while (group != nullptr && group->GetCount() == 0) {
        // The container is looked up before the delete, because the link to it is kept in the
        // group. A top-level group gives null, which ends the loop after this round.
        CQDEOANDORObjectGroupNew* container = ParentOf(group);
        TakeOut(container, group);
        delete group;
        group = container;
    }
}

// ---- Adding, inserting, removing ------------------------------------------------------------------

int CQDEPANDORConditionListNew::AddObject(CZovedizObject* target) {
    // FindTarget also matches nodes, so this refuses an object that some item already refers to as
    // well as a node of the tree. Each target thus enters the tree once by this way.
    if (target == nullptr || FindTarget(target) != 0)
        return 0;
    auto* item = new CQDEOANDORObjectDataNew();
    item->SetTargetObject(target, nullptr);
    m_ObjectArray.Add(item);
    return 1;
}

int CQDEPANDORConditionListNew::InsertObjectAt(int position, CZovedizObject* node) {
    // A position equal to the count is allowed and appends.
    if (node == nullptr || position < 0 || position > GetCount())
        return 0;
    m_ObjectArray.InsertAt(position, node);
    // A node coming out of a group still has its old parent link, which must be cleared when it
    // arrives in the top list.
    SetParent(node, nullptr);
    return 1;
}

int CQDEPANDORConditionListNew::InsertObjectAt(int position, LUMCArray<void*, void*>& nodes) {
    if (position < 0 || position > GetCount())
        return 0;
    for (void* node : nodes) {
        // The position moves on with each node, which keeps their order: x and y inserted at 1
        // into [A, B] give [A, x, y, B].
        m_ObjectArray.InsertAt(position++, node);
        SetParent(node, nullptr);
    }
    return 1;
}

// Only the top list is searched, so a node inside a group gives 0. The removed node is not
// destroyed and passes to the caller.
int CQDEPANDORConditionListNew::RemoveObject(CZovedizObject* node) {
    const int index = IndexOf(m_ObjectArray, node);
    if (index < 0)
        return 0;
    m_ObjectArray.RemoveAt(index);
    return 1;
}

int CQDEPANDORConditionListNew::RemoveObjectAt(int position, CZovedizObject** node) {
    // The output is cleared first, so a refused position leaves null in it and not an old pointer.
    if (node != nullptr)
        *node = nullptr;
    if (position < 0 || position >= GetCount())
        return 0;
    if (node != nullptr)
        *node = AsObject(m_ObjectArray.GetAt(position));
    m_ObjectArray.RemoveAt(position);
    return 1;
}

int CQDEPANDORConditionListNew::DeleteObject(CZovedizObject* target) {
    return RecursionDeleteObject(nullptr, target);
}

int CQDEPANDORConditionListNew::GetCount() {
    return m_ObjectArray.GetSize();
}

int CQDEPANDORConditionListNew::DeleteTargegtAt(int position) {
    if (position < 0 || position >= GetCount())
        return 0;
    void* node = m_ObjectArray.GetAt(position);
    // The entry leaves the list before the node is destroyed, so the list does not hold a dangling
    // pointer at any moment.
    m_ObjectArray.RemoveAt(position);
    Destroy(node);
    return 1;
}

// Searches depth first and deletes the first item that refers to the target, then stops; further
// items with the same target stay. A null group stands for the top list.
int CQDEPANDORConditionListNew::RecursionDeleteObject(CQDEOANDORObjectGroupNew* group, CZovedizObject* target) {
    const LUMCArray<void*, void*> operands = OperandsOf(group);
    for (int i = 0; i < operands.GetSize(); ++i) {
        void* operand = operands.GetAt(i);
        switch (KindOf(operand)) {
        case NodeKind::kItem: {
            CZovedizObject* its = nullptr;
            AsItem(operand)->GetTargetObject(&its);
            if (its != target)
                break;
            if (group == nullptr) {
                DeleteTargegtAt(i);
            } else {
                group->DeleteTargegtAt(i);
                // The deletion may have emptied the group, and DissolveEmpty may then delete it
                // and its emptied containers. Nothing may use `group` after this, which is why the
                // search returns at once, through all its levels.
                DissolveEmpty(group);
            }
            return 1;
        }
        case NodeKind::kGroup:
            if (RecursionDeleteObject(AsGroup(operand), target) != 0)
                return 1;
            break;
        case NodeKind::kOther:
            break;
        }
    }
    return 0;
}

// ---- Finding and listing --------------------------------------------------------------------------

int CQDEPANDORConditionListNew::FindTarget(CZovedizObject* object) {
    return RecursionFindTarget(nullptr, object);
}

// An object is found in any of three roles: as the target of an item, as an item, or as a group.
// MoveObject and CancelGroupingObject use this to make sure that a node belongs to this tree.
int CQDEPANDORConditionListNew::RecursionFindTarget(CQDEOANDORObjectGroupNew* group, CZovedizObject* object) {
    for (void* operand : OperandsOf(group)) {
        switch (KindOf(operand)) {
        case NodeKind::kItem: {
            CZovedizObject* its = nullptr;
            AsItem(operand)->GetTargetObject(&its);
            if (its == object || operand == object)
                return 1;
            break;
        }
        case NodeKind::kGroup:
            if (operand == object || RecursionFindTarget(AsGroup(operand), object) != 0)
                return 1;
            break;
        case NodeKind::kOther:
            break;
        }
    }
    return 0;
}

// Lists the direct operands of one container without going deeper. The outputs are emptied first,
// so they are also empty when the parent is an item or no node and the result is 0.
int CQDEPANDORConditionListNew::GetObjectA(CZovedizObject* parent, LUMCArray<void*, void*>* members,
                                           LUMCArray<unsigned int, unsigned int>* kinds) {
    if (members != nullptr)
        members->RemoveAll();
    if (kinds != nullptr)
        kinds->RemoveAll();
    // The tree itself is accepted as a name for the top list, the same as null.
    if (parent == nullptr || parent == this) {
        if (members != nullptr)
            members->Append(m_ObjectArray);
        if (kinds != nullptr)
            for (void* node : m_ObjectArray) {
                const NodeKind kind = KindOf(node);
                // An object that is no node gets no kind, so the two arrays may differ in length
                // and must not be paired by index unless all members are nodes.
                if (kind != NodeKind::kOther)
                    kinds->Add(kind == NodeKind::kGroup ? 2u : 1u);
            }
        return 1;
    }
    if (KindOf(parent) != NodeKind::kGroup)
        return 0;
    AsGroup(parent)->GetRightObject(members, kinds);
    return 1;
}

int CQDEPANDORConditionListNew::GetObjectA(CZovedizObject* parent, CPtrArray* members, CUIntArray* kinds) {
    LUMCArray<void*, void*> engineMembers;
    LUMCArray<unsigned int, unsigned int> engineKinds;
    const int result = GetObjectA(parent, &engineMembers, &engineKinds);
    // The conversion runs whatever the result, so a refused parent also reaches the caller with
    // the engine's empty lists.
    LumcToMfc(engineMembers, members);
    LumcToMfc(engineKinds, kinds);
    return result;
}

int CQDEPANDORConditionListNew::GetAllObject(LUMCArray<void*, void*>* targets,
                                             LUMCArray<unsigned int, unsigned int>* kinds) {
    // Unlike GetObjectA this does not empty the arrays first: the targets are added behind what
    // they already hold. The kinds are those stored with the items' targets, not the 1 and 2 for
    // item and group.
    RecursionGetAllObject(nullptr, targets, kinds);
    return 1;
}

void CQDEPANDORConditionListNew::RecursionGetAllObject(CQDEOANDORObjectGroupNew* group,
                                                       LUMCArray<void*, void*>* targets,
                                                       LUMCArray<unsigned int, unsigned int>* kinds) {
    // Items are visited in the order in which the expression numbers them, depth first from left
    // to right. GetProtStr depends on this: the index of a target here is its placeholder number.
    for (void* operand : OperandsOf(group)) {
        switch (KindOf(operand)) {
        case NodeKind::kItem: {
            CZovedizObject* target = nullptr;
            int kind = 0;
            AsItem(operand)->GetTargetObject(&target, &kind);
            if (targets != nullptr)
                targets->Add(target);
            if (kinds != nullptr)
                kinds->Add(static_cast<unsigned int>(kind));
            break;
        }
        case NodeKind::kGroup:
            RecursionGetAllObject(AsGroup(operand), targets, kinds);
            break;
        case NodeKind::kOther:
            break;
        }
    }
}

// Gathers the items themselves, not their targets, and adds them to the array without emptying it.
// Groups are handed to their own method of the same name.
int CQDEPANDORConditionListNew::GetAllAndOrObjectData(LUMCArray<void*, void*>* items) {
    if (items == nullptr)
        return 0;
    for (void* node : m_ObjectArray) {
        switch (KindOf(node)) {
        case NodeKind::kItem:
            items->Add(node);
            break;
        case NodeKind::kGroup:
            AsGroup(node)->GetAllAndOrObjectData(items);
            break;
        case NodeKind::kOther:
            break;
        }
    }
    return 1;
}

// ---- Grouping, ungrouping, moving -----------------------------------------------------------------

int CQDEPANDORConditionListNew::CanGroupingObject(LUMCArray<void*, void*>& objects) {
    if (objects.GetSize() == 0)
        return 0;
    bool first = true;
    CQDEOANDORObjectGroupNew* parent = nullptr;
    // Objects that are no nodes are skipped, so this tests only that the nodes share one parent.
    // Two top-level items pass, as both have null; one top-level item and one from a group do not.
    // SetGroupingObject makes the stricter checks.
    for (void* object : objects) {
        if (!IsNode(object))
            continue;
        CQDEOANDORObjectGroupNew* its = ParentOf(object);
        if (first) {
            parent = its;
            first = false;
        } else if (its != parent) {
            return 0;
        }
    }
    return 1;
}

int CQDEPANDORConditionListNew::CanGroupingObject(CPtrArray& objects) {
    LUMCArray<void*, void*> engineObjects;
    MfcToLumc(objects, &engineObjects);
    return CanGroupingObject(engineObjects);
}

int CQDEPANDORConditionListNew::SetGroupingObject(LUMCArray<void*, void*>& objects,
                                                  CQDEOANDORObjectGroupNew** group, int* position) {
    if (group != nullptr)
        *group = nullptr;
    // The first object must be a node, because the parent and the connective of the new group are
    // taken from it.
    if (CanGroupingObject(objects) == 0 || !IsNode(objects.GetAt(0)))
        return 0;
    CQDEOANDORObjectGroupNew* parent = ParentOf(objects.GetAt(0));
    LUMCArray<void*, void*> members;
    LUMCArray<unsigned int, unsigned int> kinds;
    if (GetObjectA(parent, &members, &kinds) == 0)
        return 0;
    // Every object must be a node of the parent's list, once: anything else would end up owned twice,
    // or owned by the tree without being one of its nodes.
    for (int i = 0; i < objects.GetSize(); ++i) {
        void* object = objects.GetAt(i);
        // The last test finds repeats: in [A, B, A] the third object is first found at 0, not at
        // 2.
        if (!IsNode(object) || IndexOf(members, object) < 0 || IndexOf(objects, object) != i)
            return 0;
    }
    // The group takes the place of the foremost chosen member. No chosen member stands before that
    // index, so it still holds after they are taken out: grouping D and B of [A, B, C, D] gives 1,
    // the list shrinks to [A, C], and the result is [A, group, C].
    int at = 0;
    for (int i = 0; i < members.GetSize(); ++i)
        if (IndexOf(objects, members.GetAt(i)) >= 0) {
            at = i;
            break;
        }
    auto* made = new CQDEOANDORObjectGroupNew();
    made->SetLeftObject(parent);
    made->SetAndOr(ConnectiveOf(objects.GetAt(0)));
    // The objects leave their old list before the group receives them, so no node stands in two
    // lists. The group gets them in the caller's order, not in that of the old list.
    for (void* object : objects)
        TakeOut(parent, AsObject(object));
    made->AddRightObject(objects);
    PutIn(parent, at, made);
    if (group != nullptr)
        *group = made;
    if (position != nullptr)
        *position = at;
    return 1;
}

int CQDEPANDORConditionListNew::SetGroupingObject(CPtrArray& objects, CQDEOANDORObjectGroupNew** group,
                                                  int* position) {
    LUMCArray<void*, void*> engineObjects;
    MfcToLumc(objects, &engineObjects);
    return SetGroupingObject(engineObjects, group, position);
}

int CQDEPANDORConditionListNew::CancelGroupingObject(CQDEOANDORObjectGroupNew* group) {
    return CancelGroupingObject(static_cast<CZovedizObject*>(group));
}

int CQDEPANDORConditionListNew::CancelGroupingObject(CQDEOANDORObjectDataNew* item) {
    return CancelGroupingObject(static_cast<CZovedizObject*>(item));
}

// Undoes grouping in three ways: a top-level group is replaced by its operands, a nested group
// moves out by one level and stays a group, and an item leaves its group. An object that is not in
// the tree gives 0.
int CQDEPANDORConditionListNew::CancelGroupingObject(CZovedizObject* object) {
    if (object == nullptr || FindTarget(object) == 0)
        return 0;
    switch (KindOf(object)) {
    case NodeKind::kGroup: {
        CQDEOANDORObjectGroupNew* group = AsGroup(object);
        CQDEOANDORObjectGroupNew* parent = ParentOf(group);
        if (parent == nullptr) {
            // At the top level its operands take its place, in their order.
            LUMCArray<void*, void*> operands = OperandsOf(group);
            // The operands are detached before the group is deleted, so they are no longer its own
            // when it goes.
            for (void* operand : operands)
                group->RemoveObject(AsObject(operand));
            const int index = IndexOf(m_ObjectArray, group);
            // They go in right behind the group, which is then removed, so the first one ends at
            // the group's old index. With G = [x, y], [A, G, B] becomes [A, G, x, y, B] and then
            // [A, x, y, B].
            InsertObjectAt(index < 0 ? 0 : index + 1, operands);
            RemoveObject(group);
            delete group;
        } else if (group->GetCount() == 0) {
            DissolveEmpty(group);
        } else {
            // A nested group with operands moves up one level, right after its parent.
            CQDEOANDORObjectGroupNew* grandparent = ParentOf(parent);
            const int index = IndexOf(OperandsOf(grandparent), parent);
            // MoveObject also dissolves the parent if this group was its last operand: for [P]
            // with P = [G] the list is first [P, G] and then [G].
            return MoveObject(group, grandparent, index + 1);
        }
        return 1;
    }
    case NodeKind::kItem: {
        CQDEOANDORObjectGroupNew* parent = ParentOf(object);
        // An item at the top level is in no group, so there is nothing to cancel and the answer is
        // 0.
        if (parent == nullptr || parent->RemoveObject(object) == 0)
            return 0;
        CQDEOANDORObjectGroupNew* grandparent = ParentOf(parent);
        const int index = IndexOf(OperandsOf(grandparent), parent);
        PutIn(grandparent, index < 0 ? 0 : index + 1, object);
        // One level is enough here: the grandparent has just received the item, so it cannot have
        // become empty itself.
        if (parent->GetCount() == 0) {
            TakeOut(grandparent, parent);
            delete parent;
        }
        return 1;
    }
    case NodeKind::kOther:
        break;
    }
    return 1;
}

// Moves a node within its list or to another container; a null target is the top list. All tests
// come before the first change, so a refusal leaves the tree as it was.
int CQDEPANDORConditionListNew::MoveObject(CZovedizObject* object, CQDEOANDORObjectGroupNew* target,
                                           int position) {
    if (object == nullptr || FindTarget(object) == 0 || !IsNode(object))
        return 0;
    if (target != nullptr && (FindTarget(target) == 0 || KindOf(target) != NodeKind::kGroup))
        return 0;
    // A group cannot go into itself or its own subtree: it would leave the tree.
    if (target != nullptr && KindOf(object) == NodeKind::kGroup &&
        (target == object || RecursionFindTarget(AsGroup(object), target) != 0))
        return 0;
    CQDEOANDORObjectGroupNew* parent = ParentOf(object);
    // The position counts in the target list as it is without the moved node. In [A, B, C], moving
    // A to 2 is the last valid choice: the list is first [B, C] and then [B, C, A].
    const int count = OperandsOf(target).GetSize() - (parent == target ? 1 : 0);
    if (position < 0 || position > count)
        return 0;
    TakeOut(parent, object);
    PutIn(target, position, object);
    // A source group emptied by the move dissolves, and so do containers emptied by that. The
    // target is not affected, as it now holds the node. A position before which such a container
    // stood is lowered by its removal.
    if (parent != nullptr && parent != target)
        DissolveEmpty(parent);
    return 1;
}

// ---- Expression and tests -------------------------------------------------------------------------

LUMCString CQDEPANDORConditionListNew::MakeAndOrCommandAll() {
    int counter = 0;
    return RecursionMakeAndOrCommandAll(nullptr, &counter);
}

LUMCString CQDEPANDORConditionListNew::RecursionMakeAndOrCommandAll(CQDEOANDORObjectGroupNew* group,
                                                                    int* counter) {
    LUMCString text;
    int position = 0;
    for (void* operand : OperandsOf(group)) {
        const NodeKind kind = KindOf(operand);
        if (kind == NodeKind::kOther)
            continue;
        // The position counts nodes alone, so an object that is passed over does not make the next
        // node appear to be a second operand.
        if (position++ > 0)
            text += ConnectiveText(ConnectiveOf(operand));
        if (kind == NodeKind::kItem) {
            LUMCString placeholder;
            MakeProtStr((*counter)++, &placeholder);
            text += placeholder;
        } else {
            if (AsGroup(operand)->GetNotFlag() != 0)
                text += " NOT";
            text += "(";
            text += RecursionMakeAndOrCommandAll(AsGroup(operand), counter);
            text += ")";
        }
    }
    return text;
}

LUMCString CQDEPANDORConditionListNew::GetProtStr(CZovedizObject* target) {
    LUMCArray<void*, void*> targets;
    LUMCArray<unsigned int, unsigned int> kinds;
    GetAllObject(&targets, &kinds);
    LUMCString text;
    // The first match counts, and a target that is not in the tree gives an empty text.
    const int index = IndexOf(targets, target);
    if (index >= 0)
        MakeProtStr(index, &text);
    return text;
}

void CQDEPANDORConditionListNew::MakeProtStr(int n, LUMCString* text) {
    char buffer[kPlaceholderSize];
    std::snprintf(buffer, sizeof buffer, "???%d", n);
    if (text != nullptr)
        *text = buffer;
}

int CQDEPANDORConditionListNew::IsAllAnd() {
    return CheckAllAnd(nullptr);
}

// Here a group's own connective counts even when it is the first operand, while for items the
// first is exempt. RecursiveIsAllAnd2 exempts the first operand of either kind, so the two can
// differ on a tree that begins with a group marked OR. An empty list answers 1 in both.
int CQDEPANDORConditionListNew::CheckAllAnd(CQDEOANDORObjectGroupNew* group) {
    int position = 0;
    for (void* operand : OperandsOf(group)) {
        const NodeKind kind = KindOf(operand);
        if (kind == NodeKind::kOther)
            continue;
        const bool first = position++ == 0;
        if (kind == NodeKind::kItem) {
            if (!first && AsItem(operand)->GetAndOr() == kOr)
                return 0;
        } else if (AsGroup(operand)->GetAndOr() == kOr || AsGroup(operand)->GetNotFlag() != 0 ||
                   CheckAllAnd(AsGroup(operand)) == 0) {
            return 0;
        }
    }
    return 1;
}

int CQDEPANDORConditionListNew::IsAllAnd2() {
    return RecursiveIsAllAnd2(nullptr);
}

// Every level of the recursion writes its own trace records, so a tree with nested groups gives
// several starts and ends.
int CQDEPANDORConditionListNew::RecursiveIsAllAnd2(CQDEOANDORObjectGroupNew* group) {
    KestApiTrace(nullptr, this, KEST_TRACE_START_FUNCTION, kIsAllAnd2Function,
                 "CQDEPANDORConditionListNew::IsAllAnd2", "%s", "");
    KestApiTrace(m_pSession, this, KEST_TRACE_START_FUNCTION, kIsAllAnd2Function,
                 "CQDEPANDORConditionListNew::IsAllAnd2", "%s", "");
    int result = 1;
    int position = 0;
    for (void* operand : OperandsOf(group)) {
        const NodeKind kind = KindOf(operand);
        if (kind == NodeKind::kOther)
            continue;
        const bool first = position++ == 0;
        if (!first && ConnectiveOf(operand) == kOr) {
            result = 0;
            // The loop is left by break and not by return, so that the end record with the result
            // is still written.
            break;
        }
        if (kind == NodeKind::kGroup &&
            (AsGroup(operand)->GetNotFlag() != 0 || RecursiveIsAllAnd2(AsGroup(operand)) == 0)) {
            result = 0;
            break;
        }
    }
    KestApiTrace(m_pSession, this, KEST_TRACE_END_FUNCTION, kIsAllAnd2Function,
                 "CQDEPANDORConditionListNew::IsAllAnd2", "%s", result != 0 ? "r:TRUE" : "r:FALSE");
    return result;
}

int CQDEPANDORConditionListNew::IsIncludeNot() {
    return CheckIncludeNot(nullptr);
}

// The search ends at the first negated group at any depth; items carry no such flag here.
int CQDEPANDORConditionListNew::CheckIncludeNot(CQDEOANDORObjectGroupNew* group) {
    for (void* operand : OperandsOf(group))
        if (KindOf(operand) == NodeKind::kGroup &&
            (AsGroup(operand)->GetNotFlag() != 0 || CheckIncludeNot(AsGroup(operand)) != 0))
            return 1;
    return 0;
}

// ---- Record "ANDORLIST" ---------------------------------------------------------------------------

// The nodes read by one call are held aside until all are read: a damaged record then leaves the tree
// as it was, and nothing read is left unowned.
void CQDEPANDORConditionListNew::Serialize2(std::fstream* stream, short mode) {
    CAndOrList::Serialize2(stream, mode);
    // Mode 1 writes, and every other mode reads.
    if (mode == 1) {
        lumo::RecordWriter w(*stream);
        w.FixedPart(lumo::kTagAndOrList);
        std::int32_t count = 0;
        // Objects that are no nodes are not written, so they must not be counted either: the
        // reader takes exactly this many records.
        for (void* node : m_ObjectArray)
            count += IsNode(node) ? 1 : 0;
        w.Int(count);
        for (void* node : m_ObjectArray) {
            if (!IsNode(node))
                continue;
            // The class name goes ahead of the node's own record, because the reader has to create
            // an object of the right class before it can read it.
            w.Text(AsObject(node)->GetClassNameA());
            AsObject(node)->Serialize2(stream, 1);
        }
        return;
    }
    lumo::RecordReader r(*stream);
    r.Part(lumo::kTagAndOrList, lumo::kFixedVersionHighest);
    const std::int32_t count = r.Int();
    if (count < 0)
        lumo::ThrowRecordError(lumo::kCodeBadRecord);
    std::vector<std::unique_ptr<CZovedizObject>> read;
    for (std::int32_t i = 0; i < count; ++i) {
        const LUMCString chain = r.Text();
        std::unique_ptr<CZovedizObject> node;
        if (chain.Find(kGroupLine) >= 0)
            node = std::make_unique<CQDEOANDORObjectGroupNew>();
        else if (chain.Find(kItemLine) >= 0)
            node = std::make_unique<CQDEOANDORObjectDataNew>();
        else
            lumo::ThrowRecordError(lumo::kCodeBadRecord);
        node->Serialize2(stream, mode);
        // Nodes of this record belong to the top list, so the parent is cleared after the node's
        // own reading has finished.
        SetParent(node.get(), nullptr);
        read.push_back(std::move(node));
    }
    // The nodes are added behind those already in the tree; reading does not empty it first.
    for (std::unique_ptr<CZovedizObject>& node : read)
        m_ObjectArray.Add(node.release());
}
