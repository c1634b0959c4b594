// The dictionary groups: CGroupObject, the public interface (name and the dictionary's description
// of the group as an entry), and CQDELGroupColObject, which knows the group's identity and creates
// the objects of its entries: subgroups, control points and data items, handed to the caller.
//
// A group owns nothing. What GetChild and GetChildforDataItem create belongs to the caller from the
// moment it stands in the output; in the tree form of GetChildforDataItem each child belongs to its
// parent item instead. The queries report a failure by their result and leave the server's message
// in the session's message block; no object is created before the rows it is made from are in.
#include <memory>
#include <string>
#include <vector>

#include "callframe.h"
#include "dump_scope.h"
#include "group_internal.h"
#include "lumcmfc_convert.h"
#include "objects/adminpoint.h"
#include "objects/datadetailobject.h"
#include "objects/groupcolobject.h"
#include "objects/groupobject.h"
#include "objects/timepoint.h"
#include "objects/timetemplate.h"
#include "serveraccess/dictionaryinfo.h"
#include "serveraccess/getinfo.h"
#include "session/session.h"
#include "state_flags.h"

namespace {

using IdList = CQDEIDictionaryInfo::IdList;
using FlagList = CQDEIDictionaryInfo::FlagList;
using ShortList = CQDEIDictionaryInfo::ShortList;
using StringList = CQDEIDictionaryInfo::StringList;
using PointerList = LUMCArray<void*, void*>;
using KindList = LUMCArray<unsigned int, unsigned int>;

// Each constructor appends its element to the class-name text, base first, so a
// CQDELGroupColObject's text gains "CGroupObject::CQDELGroupColObject::", and destruction adds
// "DELETED::" behind that.
constexpr char kGroupElement[] = "CGroupObject::";
constexpr char kGroupColElement[] = "CQDELGroupColObject::";
constexpr char kDeletedElement[] = "DELETED::";

// Group types.
constexpr unsigned short kDataItemGroup = 0;
// GetChild reads type 0 as a data-item group and takes its control-point branch for any other
// value.
constexpr unsigned short kControlPointGroup = 1;
// The entry kind of a subgroup, in both lists.
constexpr unsigned int kSubgroupKind = 1;
// The dictionary type of every data item and of a subgroup of data items.
constexpr unsigned long kItemDictionaryType = 1;
// The data kind of the items reached through the joins.
constexpr unsigned short kJoinedItemKind = 4;
// Control-point type codes that make a time point or a time template.
constexpr unsigned short kTimePointType = 6;
constexpr unsigned short kTimeTemplateType = 11;
// Tree modes of GetChildforDataItem.
constexpr unsigned int kTreeMode = 2;
// Both values give the same arrangement here; the mode itself also goes into the dictionary
// request, so the two remain distinct there.
constexpr unsigned int kTreeModeToo = 4;
// Entry kind of a group in the entry requests.
constexpr int32_t kGroupEntry = 1;

constexpr DICDateInfo kEmptyDate = {0, 0, 0, 0, 0, {0, 0, 0}};

// The session's client handle and message block, or null ones without a session.
struct Dictionary {
    // Both pointers are borrowed from the session and never freed here, so a Dictionary is made
    // afresh in each call and not kept.
    void* cv = nullptr;
    CQDEDRegisterMessage* messages = nullptr;
    explicit Dictionary(CZovEdizSession* session) {
        if (session != nullptr) {
            cv = session->GetCVT();
            messages = session->GetRegMegPtr();
        }
    }
    // Only the message block is tested. The client handle goes into the requests as the session
    // gave it.
    bool usable() const { return messages != nullptr; }
};

// Only the exact value 1 counts as set: 1 gives 1, while 0, 2 or any other number gives 0.
int RecordDateFlag(unsigned int flag) {
    return flag == 1 ? 1 : 0;
}

// Appends `object` to the caller's list, which owns it from then on; freed if the append fails.
template <class Object> void HandOver(PointerList& list, std::unique_ptr<Object> object) {
    // The append comes before the release because it may throw: until release() runs, the
    // unique_ptr still owns the object. The list stores the address of an `Object`, so a reader
    // must cast the void* back to that same type. For a time point made in GetChild that is
    // CQDELAdminPointObjectNew, not the time point's own class.
    list.Add(static_cast<void*>(object.get()));
    static_cast<void>(object.release());
}

} // namespace

// ---- CGroupObject -------------------------------------------------------------------------------

CGroupObject::CGroupObject() {
    m_strClassName += kGroupElement;
    lumo::RegisterLiveObject(this);
}

// A copy is a live object of its own, so the frame accepts calls on it.
CGroupObject::CGroupObject(const CGroupObject& other) : CZovedizObject(other) {
    // Registration goes by address, so the copy needs its own entry; the destructor removes
    // exactly one for each object.
    lumo::RegisterLiveObject(this);
}

// The mark is set while the object is still registered, so a call made during the destruction is
// refused with the object's session; once it is unregistered, nothing of it is read.
CGroupObject::~CGroupObject() {
    m_strClassName += kDeletedElement;
    lumo::UnregisterLiveObject(this);
}

void CGroupObject::Serialize2(std::fstream* stream, short mode) {
    CZovedizObject::Serialize2(stream, mode);
}

// The base class holds no identity. Its answers are neutral ones: id 0, text and table name left
// as the caller passed them, and a null session.
unsigned long CGroupObject::GetId() {
    return 0;
}
void CGroupObject::GetId(unsigned int* id) {
    if (id != nullptr)
        *id = 0;
}
void CGroupObject::GetTablename(std::string*) {}
void CGroupObject::GetText(LUMCString&) {}
CZovEdizSession* CGroupObject::GetSession() {
    return nullptr;
}

// The text comes from GetText, which leaves its argument alone in the base class, so a plain
// CGroupObject yields whatever a new LUMCString holds.
CString CGroupObject::GetName() {
    LUMO_DUMP_SCOPE("CGroupObject::GetName");
    LUMCString text;
    GetText(text);
    return LumcToMfc(text);
}

// Called through pointers that may be stale: the sanitizer's type check of the call would read the
// object before the frame could refuse it.
__attribute__((no_sanitize("vptr"))) void CGroupObject::GetName(std::string* name) {
    // The frame has to be the first statement: it judges `this` before any member is read, and a
    // stale pointer must not get as far as GetText.
    lumo::ApiFrame frame(this, lumo::kGroupGetName);
    frame.Enter("%s", "");
    LUMO_DUMP_SCOPE("CGroupObject::GetName");
    LUMCString text;
    GetText(text);
    // A null `name` skips only the copy; the text is still fetched and written to the exit line.
    if (name != nullptr)
        *name = text.bytes();
    frame.Exit("pName=%s", static_cast<const char*>(text));
}

__attribute__((no_sanitize("vptr"))) void
CGroupObject::GetControlPointEntryInformation(std::string* name, int* kind, std::string* third, int* year1, int* month1,
                                              int* day1, int* year2, int* month2, int* day2, std::string* last) {
    // Adds no frame of its own. The _Internal form opens the one frame, so a call through either
    // name is recorded once.
    GetControlPointEntryInformation_Internal(name, kind, third, year1, month1, day1, year2, month2, day2, last);
}

__attribute__((no_sanitize("vptr"))) void
CGroupObject::GetControlPointEntryInformation_Internal(std::string* name, int* kind, std::string* third, int* year1,
                                                       int* month1, int* day1, int* year2, int* month2, int* day2,
                                                       std::string* last) {
    lumo::ApiFrame frame(this, lumo::kGroupGetControlPointEntryInformation);
    frame.Enter("%s", "");
    LUMO_DUMP_SCOPE("CGroupObject::GetControlPointEntryInformation_Internal");
    // Cleared before the request, so that a message found afterwards belongs to this call and not
    // to an earlier one.
    frame.ClearServerMessage();
    // The session is taken from the frame, not from GetSession, and may be null; the callback
    // below then reports failure without sending a request.
    const Dictionary dic(frame.Session());
    // FillEntryInformation gets three things: the ten output pointers, a callback that fetches a
    // code and five texts, and the function that splits a date text into three numbers. The
    // callback is true only when the request returns exactly 1.
    lumo::FillEntryInformation(
        {name, kind, third, year1, month1, day1, year2, month2, day2, last},
        [&](int32_t* code, LUMCString* t) {
            if (!dic.usable())
                return false;
            return CQDEIGetInfo().GetDetailEntryInfo(dic.cv, dic.messages, kGroupEntry, static_cast<int32_t>(GetId()),
                                                     code, &t[0], &t[1], &t[2], &t[3], &t[4]) == 1;
        },
        lumo::DivideEntryDateText);
    frame.Exit("%s", "");
}

__attribute__((no_sanitize("vptr"))) void
CGroupObject::GetDataItemEntryInformation(std::string* name, int* kind, std::string* third, int* year1, int* month1,
                                          int* day1, int* year2, int* month2, int* day2, std::string* last) {
    GetDataItemEntryInformation_Internal(name, kind, third, year1, month1, day1, year2, month2, day2, last);
}

__attribute__((no_sanitize("vptr"))) void
CGroupObject::GetDataItemEntryInformation_Internal(std::string* name, int* kind, std::string* third, int* year1,
                                                   int* month1, int* day1, int* year2, int* month2, int* day2,
                                                   std::string* last) {
    lumo::ApiFrame frame(this, lumo::kGroupGetDataItemEntryInformation);
    frame.Enter("%s", "");
    LUMO_DUMP_SCOPE("CGroupObject::GetDataItemEntryInformation_Internal");
    frame.ClearServerMessage();
    const Dictionary dic(frame.Session());
    // The same steps as in the control-point form, but the request is GetDetailGroupInfo, which
    // has two further outputs. They are passed as null because none of the ten results is filled
    // from them.
    lumo::FillEntryInformation(
        {name, kind, third, year1, month1, day1, year2, month2, day2, last},
        [&](int32_t* code, LUMCString* t) {
            if (!dic.usable())
                return false;
            return CQDEIGetInfo().GetDetailGroupInfo(dic.cv, dic.messages, kGroupEntry, static_cast<int32_t>(GetId()),
                                                     nullptr, nullptr, code, &t[0], &t[1], &t[2], &t[3], &t[4]) == 1;
        },
        lumo::DivideEntryDateText);
    frame.Exit("%s", "");
}

// Returns true for every text, so the result does not tell whether three numbers were found; that
// shows only in the outputs.
bool CGroupObject::DivideTimeString(std::string text, int* first, int* second, int* third) {
    lumo::DivideEntryDateText(text, first, second, third);
    return true;
}

// ---- CQDELGroupColObject: construction, copy, identity ------------------------------------------

CQDELGroupColObject::CQDELGroupColObject(CZovEdizSession* session, CZovEdizDoc* document)
    : m_dwId(0), m_nType(kDataItemGroup), m_dwDicType(kItemDictionaryType), m_nStateFlag(0), m_pSession(session),
      m_pDocument(document) {
    // Until SetInfo is called the object stands for data-item group 0 with no name and no flags.
    // Session and document are kept as plain pointers, which the destructor does not free, so both
    // must outlive the group.
    LUMO_DUMP_SCOPE("CQDELGroupColObject::CQDELGroupColObject");
    m_strClassName += kGroupColElement;
}

// Copies every member, the session and document pointers included, so both objects share them. The
// base part goes through CGroupObject's copy constructor, which registers the new object.
CQDELGroupColObject::CQDELGroupColObject(const CQDELGroupColObject& other) = default;

// The base class's assignment is not called: the target keeps its own class-name text and its own
// registration, which belongs to its address and not to its value.
CQDELGroupColObject& CQDELGroupColObject::operator=(const CQDELGroupColObject& other) {
    LUMO_DUMP_SCOPE("CQDELGroupColObject::operator=");
    DeleteContents();
    m_dwId = other.m_dwId;
    m_strName = other.m_strName;
    m_nType = other.m_nType;
    m_dwDicType = other.m_dwDicType;
    m_nStateFlag = other.m_nStateFlag;
    m_pSession = other.m_pSession;
    m_strTablename = other.m_strTablename;
    return *this;
}

// Runs from both the assignment and the destructor. A member that comes to own something would be
// released here, and assignment would then need a guard against assigning an object to itself.
void CQDELGroupColObject::DeleteContents() {}

CQDELGroupColObject::~CQDELGroupColObject() {
    LUMO_DUMP_SCOPE("CQDELGroupColObject::~CQDELGroupColObject");
    DeleteContents();
}

void CQDELGroupColObject::Serialize2(std::fstream* stream, short mode) {
    CGroupObject::Serialize2(stream, mode);
}

unsigned long CQDELGroupColObject::GetId() {
    lumo::ApiFrame frame(this, lumo::kGroupGetId);
    frame.Enter("%s", "");
    frame.Exit("return %ld", static_cast<long>(m_dwId));
    // The frame's exit line is written before the return, so the logged id and the returned one
    // are the same member read twice.
    return m_dwId;
}

void CQDELGroupColObject::GetId(unsigned int* id) {
    if (id != nullptr)
        *id = m_dwId;
}

void CQDELGroupColObject::GetTablename(std::string* name) {
    lumo::ApiFrame frame(this, lumo::kGroupGetTablename);
    // Only the low 32 bits of the address are logged, to fit %x: on a 64-bit system 0x7f0012345678
    // appears as 12345678.
    frame.Enter("name(pointer)=%x", static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(name)));
    if (name != nullptr)
        *name = m_strTablename.bytes();
    frame.Exit("name=%s", static_cast<const char*>(m_strTablename));
}

void CQDELGroupColObject::SetTablename(const char* name) {
    m_strTablename = LUMCString(name);
}

void CQDELGroupColObject::GetText(LUMCString& text) {
    text = m_strName;
}
// Hands out the characters of m_strName itself, not a copy for the caller: the pointer must not be
// used after SetInfo, an assignment or the group's destruction. `text` must not be null.
void CQDELGroupColObject::GetText(const char** text) {
    *text = m_strName;
}
void CQDELGroupColObject::GetText(CString& text) {
    LUMCString name;
    GetText(name);
    LumcToMfc(name, &text);
}

CZovEdizSession* CQDELGroupColObject::GetSession() {
    return m_pSession;
}
void CQDELGroupColObject::SetSession(CZovEdizSession* session) {
    m_pSession = session;
}
void CQDELGroupColObject::SetDocument(CZovEdizDoc* document) {
    m_pDocument = document;
}
CZovEdizDoc* CQDELGroupColObject::GetDocument() {
    return m_pDocument;
}

void CQDELGroupColObject::SetInfo(unsigned long id, LUMCString name, CZovedizObject* /*owner*/, unsigned short type,
                                  unsigned long dicType) {
    LUMO_DUMP_SCOPE("CQDELGroupColObject::SetInfo");
    // Ids and dictionary types are kept in 32 bits; where unsigned long has 64, higher bits are
    // dropped, so 0x100000005 is stored as 5. The owner argument is ignored, and session,
    // document, table name and flags stay as they were.
    m_dwId = static_cast<uint32_t>(id);
    m_strName = name;
    m_nType = type;
    m_dwDicType = static_cast<uint32_t>(dicType);
}
void CQDELGroupColObject::SetInfo(unsigned long id, CString name, CZovedizObject* owner, unsigned short type,
                                  unsigned long dicType) {
    // The name is converted first, so the LUMCString overload is chosen and this call does not
    // come back to itself.
    SetInfo(id, MfcToLumc(name), owner, type, dicType);
}
void CQDELGroupColObject::GetInfo(unsigned long& id, LUMCString& name) {
    id = m_dwId;
    name = m_strName;
}
void CQDELGroupColObject::GetInfo(unsigned long& id, CString& name) {
    id = m_dwId;
    LumcToMfc(m_strName, &name);
}

unsigned short CQDELGroupColObject::GetType() {
    return m_nType;
}
unsigned long CQDELGroupColObject::GetDicType() {
    return m_dwDicType;
}

// Open and selected share m_nStateFlag, so each setter builds the new value from the old one
// instead of overwriting it.
void CQDELGroupColObject::SetOpenFlag(int open) {
    m_nStateFlag = lumo::WithOpenMark(m_nStateFlag, open);
}
int CQDELGroupColObject::GetOpenFlag() {
    return (m_nStateFlag & lumo::kFlagOpen) != 0 ? 1 : 0;
}
void CQDELGroupColObject::SetSelectedFlag(int selected) {
    m_nStateFlag = lumo::WithSelectedMark(m_nStateFlag, selected);
}
int CQDELGroupColObject::GetSelectedFlag() {
    // Returns the mask itself and not 1, unlike GetOpenFlag, so callers should test for nonzero.
    return (m_nStateFlag & lumo::kFlagSelected) != 0 ? lumo::kFlagSelected : 0;
}

// ---- The entries of a group ---------------------------------------------------------------------

int CQDELGroupColObject::GetChild(KindList& kinds, PointerList& objects) {
    LUMO_DUMP_SCOPE("CQDELGroupColObject::GetChild");
    // Both lists are emptied before anything can fail, so a result of 0 leaves them empty. Only
    // the pointers are dropped: objects from an earlier call still have to be deleted by the
    // caller.
    objects.RemoveAll();
    kinds.RemoveAll();
    const Dictionary dic(m_pSession);
    if (!dic.usable())
        return 0;
    CQDEIDictionaryInfo info;

    // One request brings the whole level as parallel lists, where index i describes one entry in
    // each. Only direct entries are made; a subgroup's own entries are fetched when GetChild is
    // called on that subgroup.
    if (m_nType == kDataItemGroup) {
        IdList ids;
        StringList names, itemIds, tableIds, parentTableIds, relationIds;
        FlagList entryKinds, dataTypes, recordDates;
        if (info.GetDataCol(dic.cv, dic.messages, m_dwId, &ids, &names, &entryKinds, &itemIds, &tableIds,
                            &parentTableIds, &relationIds, &dataTypes, &recordDates, 0) != 1)
            return 0;
        for (int i = 0; i < ids.GetSize(); ++i) {
            const unsigned int kind = entryKinds.GetAt(i);
            if (kind == kSubgroupKind) {
                auto group = std::make_unique<CQDELGroupColObject>(m_pSession, m_pDocument);
                // The request has no dictionary type per row, so data-item subgroups get the
                // constant. They stay data-item groups, which sends their own GetChild down this
                // same branch.
                group->SetInfo(ids.GetAt(i), names.GetAt(i), this, kDataItemGroup, kItemDictionaryType);
                HandOver(objects, std::move(group));
            } else {
                auto item = std::make_unique<CQDELDataDetailObjectNew>(m_pSession, m_pDocument);
                item->SetData(itemIds.GetAt(i), tableIds.GetAt(i), names.GetAt(i), static_cast<unsigned short>(kind),
                              static_cast<unsigned short>(dataTypes.GetAt(i)), kItemDictionaryType);
                item->SetPTID(parentTableIds.GetAt(i));
                item->SetRelID(relationIds.GetAt(i));
                item->SetIsRecordDate(RecordDateFlag(recordDates.GetAt(i)));
                HandOver(objects, std::move(item));
            }
            // Added after the object stands in its list, so kinds[i] belongs to objects[i] and no
            // kind is ever there without its object.
            kinds.Add(kind);
        }
        // A group without entries is a success too: the result is 1 and both lists are empty.
        return 1;
    }

    StringList names;
    FlagList entryKinds, markers, recordDates;
    IdList ids, dataTypes, dictionaryTypes;
    ShortList typeCodes;
    if (info.GetAdminPoint(dic.cv, dic.messages, m_dwId, &names, &entryKinds, &ids, &markers, &dataTypes, &typeCodes,
                           &dictionaryTypes, &recordDates) != 1)
        return 0;
    for (int i = 0; i < ids.GetSize(); ++i) {
        const unsigned int kind = entryKinds.GetAt(i);
        if (kind == kSubgroupKind) {
            auto group = std::make_unique<CQDELGroupColObject>(m_pSession, m_pDocument);
            // Unlike in the data-item branch, the dictionary type comes from the row. The
            // subgroup's type has to be kControlPointGroup, or its GetChild would ask for data
            // items.
            group->SetInfo(ids.GetAt(i), names.GetAt(i), this, kControlPointGroup, dictionaryTypes.GetAt(i));
            HandOver(objects, std::move(group));
        } else {
            // The type code alone picks the class: 6 makes a time point, 11 a time template, any
            // other code a plain control point. The entry kind only becomes the icon type.
            const unsigned short typeCode = typeCodes.GetAt(i);
            std::unique_ptr<CQDELAdminPointObjectNew> point;
            if (typeCode == kTimePointType) {
                point = std::make_unique<CQDELTimePointObjectNew>(m_pSession);
                point->SetDocument(m_pDocument);
            } else if (typeCode == kTimeTemplateType) {
                // Held by its concrete type until the date setters have run, then moved into the
                // base pointer that the common steps below use.
                auto timeTemplate = std::make_unique<CQDELTimeTemplateObjectNew>(m_pSession);
                timeTemplate->SetDocument(m_pDocument);
                timeTemplate->SetDateAgg(kEmptyDate, kEmptyDate);
                timeTemplate->SetDateCond(kEmptyDate, kEmptyDate);
                point = std::move(timeTemplate);
            } else {
                point = std::make_unique<CQDELAdminPointObjectNew>(m_pSession, m_pDocument);
            }
            point->SetData(ids.GetAt(i), names.GetAt(i), dataTypes.GetAt(i), typeCode, dictionaryTypes.GetAt(i));
            point->SetIconType(static_cast<unsigned short>(kind));
            point->SetIsRecordDate(RecordDateFlag(recordDates.GetAt(i)));
            HandOver(objects, std::move(point));
        }
        kinds.Add(kind);
    }
    return 1;
}

int CQDELGroupColObject::GetChild(CUIntArray& kinds, CPtrArray& objects) {
    KindList engineKinds;
    PointerList engineObjects;
    // The engine form does the work and the pointers are then carried over; the objects are not
    // duplicated, so the caller deletes each once. The conversion also runs after a failure, when
    // both engine lists are empty.
    const int result = GetChild(engineKinds, engineObjects);
    LumcToMfc(engineKinds, &kinds);
    LumcToMfc(engineObjects, &objects);
    return result;
}

int CQDELGroupColObject::GetChildforDataItem(PointerList* items, unsigned int mode) {
    LUMO_DUMP_SCOPE("CQDELGroupColObject::GetChildforDataItem");
    if (items == nullptr)
        return 0;
    // Emptied before the type is tested, so a control-point group answers 0 with an empty list and
    // without a request.
    items->RemoveAll();
    if (m_nType == kControlPointGroup)
        return 0;
    const Dictionary dic(m_pSession);
    if (!dic.usable())
        return 0;

    IdList ids, levels;
    StringList names, itemIds, tableIds, parentTableIds, relationIds, tableComments;
    FlagList dataTypes, recordDates;
    if (CQDEIDictionaryInfo().GetDataColJoinAll(dic.cv, dic.messages, m_dwId, "", mode, &ids, &names, &itemIds,
                                                &tableIds, &parentTableIds, &relationIds, &dataTypes, &recordDates,
                                                &levels, &tableComments) != 1)
        return 0;
    int32_t dbType = 0;
    // The table type is asked once, for the first row's table, and then given to every item. With
    // no rows there is no table to ask about, so the request is skipped and the method succeeds
    // with an empty list.
    if (ids.GetSize() > 0 && CQDEIGetInfo().GetTableDBType(dic.cv, dic.messages, tableIds.GetAt(0), &dbType) != 1)
        return 0;

    // Every item is made before any is handed out, and each is owned here until it stands in the
    // output or under its parent.
    std::vector<std::unique_ptr<CQDELDataDetailObjectNew>> made;
    std::vector<CQDELDataDetailObjectNew*> rows;
    std::vector<unsigned long> rowLevels;
    for (int i = 0; i < ids.GetSize(); ++i) {
        auto item = std::make_unique<CQDELDataDetailObjectNew>(m_pSession, m_pDocument);
        // This request returns no entry kinds, so every item gets the fixed joined kind; subgroups
        // do not appear as objects here.
        item->SetData(itemIds.GetAt(i), tableIds.GetAt(i), names.GetAt(i), kJoinedItemKind,
                      static_cast<unsigned short>(dataTypes.GetAt(i)), kItemDictionaryType);
        item->SetPTID(parentTableIds.GetAt(i));
        item->SetRelID(relationIds.GetAt(i));
        item->SetIsRecordDate(RecordDateFlag(recordDates.GetAt(i)));
        item->SetTableComment(tableComments.GetAt(i));
        item->SetDBType(static_cast<uint32_t>(dbType));
        item->SetGroupId(m_dwId);
        // The plain pointer must be taken before the move below, which leaves `item` null. `rows`,
        // `rowLevels` and `made` share one index.
        rows.push_back(item.get());
        rowLevels.push_back(levels.GetAt(i));
        made.push_back(std::move(item));
    }

    if (mode != kTreeMode && mode != kTreeModeToo) {
        // The list gets its full size first, so the step that allocates is over before the first
        // item is released from `made`.
        items->SetSize(static_cast<int>(made.size()));
        for (std::size_t i = 0; i < made.size(); ++i)
            items->SetAt(static_cast<int>(i), made[i].release());
        return 1;
    }
    // The arrangement visits the rows in order, so row `next` is the one being placed.
    std::size_t next = 0;
    // Each row must reach exactly one of the two callbacks, in row order, because made[next] is
    // taken to be the item just placed. With three rows, `next` goes 0, 1, 2 whichever callback
    // runs. A skipped or repeated row would release the wrong item and leave a placed one to be
    // freed with `made`.
    lumo::ArrangeByLevel(
        rows, rowLevels,
        [&](CQDELDataDetailObjectNew* item) {
            // In tree form the list holds only the items without a parent, so its size can be
            // smaller than the number of rows.
            items->Add(item);
            static_cast<void>(made[next++].release());
        },
        [&](CQDELDataDetailObjectNew* parent, CQDELDataDetailObjectNew* child) {
            // Placed before it is released, as in HandOver; from here on the parent is responsible
            // for the child, and the caller must not delete it separately.
            parent->AddChildObject(child);
            static_cast<void>(made[next++].release());
        });
    return 1;
}

int CQDELGroupColObject::GetChildforDataItem(CPtrArray* items, unsigned int mode) {
    PointerList engineItems;
    // The engine form always gets a real list here, so its own null test does not apply to this
    // overload.
    const int result = GetChildforDataItem(&engineItems, mode);
    if (items != nullptr)
        LumcToMfc(engineItems, items);
    return result;
}
