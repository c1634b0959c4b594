// The queries of the data item list (document/dataitemlist.h): the whole list of data items and
// groups, the groups narrowed by schema numbers or by a comment list, and the data items of a group,
// asked for when first wanted, with each item's own child items below it.
#include <string>
#include <vector>

#include "code_page.h"
#include "cplist.h"
#include "document/dataitemlist.h"
#include "document/document.h"
#include "lumcstring.h"
#include "objects/datadetailobject.h"
#include "objects/groupcolobject.h"
#include "objects/zovedizobject.h"
#include "serveraccess/dictionaryinfo.h"
#include "session/apiresource.h"
#include "session/apitrace.h"
#include "session/session.h"

namespace {

using namespace lum_document::lists;
using lum_document::DocFrame;
using IdList = CQDEIDictionaryInfo::IdList;
using FlagList = CQDEIDictionaryInfo::FlagList;
using StringList = CQDEIDictionaryInfo::StringList;

constexpr char kClassName[] = "CDataItemList";
constexpr unsigned kGetListId = 7010;
constexpr unsigned kGetDataItemId = 7011;

constexpr int kCodeBadComment = 152;
// The same mode goes to the whole query, the narrowed query and the expansion of a group.
constexpr unsigned int kListMode = 2;
// These two values are the kinds in the dictionary's records. They differ from the kinds handed to
// callers, which come from kOfferedKinds.
constexpr unsigned int kGroupKind = 1;
constexpr unsigned int kDataItemKind = 4;
constexpr unsigned short kDataItemGroup = 0;
constexpr unsigned long kItemDictionaryType = 1;

// Gives the kind reported beside each child: 1 for a group, 2 for a data item. A data item
// therefore arrives from the dictionary as 4 and is offered as 2.
const std::vector<KindOfClass> kOfferedKinds = {{kGroupClass, 1}, {kDataItemClass, 2}};

// The bytes the server's pattern match takes as wildcards, and their full-width forms.
constexpr char kForbiddenBytes[] = "'%_";
// Each row is a lead byte and its trail byte; CheckComment compares both, so a trail byte alone
// does not match.
constexpr unsigned char kFullWidth[][2] = {{0x81, 0x93}, {0x81, 0x51}};

// The false marks a message that did not come from the server; failed dictionary calls pass true
// instead. The session is dereferenced, so callers must have ruled out null first, as
// GetList_Internal does.
[[noreturn]] void RaiseBadComment(CZovEdizSession* session, const char* messageId, const std::string& insert) {
    const LUMCString text = CQDEDApiResource::LUMAPI_LoadString(session->GetCVT(), messageId, insert.c_str(), "");
    throw CZovEdizException(static_cast<const char*>(text), false, kCodeBadComment);
}

// The comment reaches the server's narrowed query: a character its pattern match would take as a
// wildcard is refused, and so is an empty entry between commas.
void CheckComment(CZovEdizSession* session, const std::string& comment) {
    // This pass covers the whole comment before any comma is looked at, so ",a%" is refused for
    // the "%" and not for its empty first entry.
    for (std::size_t i = 0; i < comment.size(); ++i) {
        const auto byte = static_cast<unsigned char>(comment[i]);
        // A double-byte character is judged as a pair. Its trail byte can equal a forbidden single
        // byte, as in 0x81 0x5F, whose second byte is "_", and must not be refused for that.
        if (qv::platform::IsDBCSLeadByte(byte)) {
            // A lead byte at the very end has no trail byte to read, so it is refused before the
            // access below.
            if (i + 1 >= comment.size())
                throw CZovEdizException("Invalid Character Code", false, kCodeBadComment);
            const auto trail = static_cast<unsigned char>(comment[i + 1]);
            for (const auto& wide : kFullWidth)
                if (byte == wide[0] && trail == wide[1])
                    RaiseBadComment(session, "LUM45141I", comment.substr(i, 2));
            // Steps over the trail byte; the loop's own increment then moves to the next
            // character.
            ++i;
            continue;
        }
        for (const char* forbidden = kForbiddenBytes; *forbidden != '\0'; ++forbidden)
            if (comment[i] == *forbidden)
                RaiseBadComment(session, "LUM45141I", std::string(1, comment[i]));
    }
    // Entries are numbered from 1 for the message. In "a,,b" the second search starts at 2 and
    // finds a comma at 2, so entry 2 is reported.
    long entry = 1;
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = comment.find(',', start);
        const std::size_t end = comma == std::string::npos ? comment.size() : comma;
        // The second half of the condition lets a wholly empty comment pass while catching a
        // trailing comma: for "a," the last start is 2, equal to the size, and entry 2 is
        // reported. An entry made of blanks is not empty here; CommentList drops it.
        if (end == start && (comma != std::string::npos || start > 0)) {
            char number[24];
            std::snprintf(number, sizeof number, "%ld", entry);
            RaiseBadComment(session, "LUM45142I", number);
        }
        if (comma == std::string::npos)
            return;
        start = comma + 1;
        ++entry;
    }
}

// The entries between commas without their trailing blanks, the empty ones dropped, joined by commas.
std::string CommentList(const std::string& comment) {
    // "a ,b  , ,c" becomes "a,b,c", while leading blanks stay, so " lead" is unchanged. A comment
    // of blanks alone gives an empty list.
    std::string list;
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = comment.find(',', start);
        std::string entry = comment.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        // For an entry of blanks alone the search returns npos, and adding 1 wraps to 0, so the
        // whole entry is erased.
        entry.erase(entry.find_last_not_of(' ') + 1);
        if (!entry.empty()) {
            if (!list.empty())
                list += ',';
            list += entry;
        }
        if (comma == std::string::npos)
            return list;
        start = comma + 1;
    }
}

// The detail is passed as an argument to "%s", so a percent sign inside it is not taken as a
// format. The session may be null, since the check for an unbound list reports through here too.
void TraceRefusal(CZovEdizSession* session, const void* list, const char* detail) {
    KestApiTrace(session, list, KEST_TRACE_ERROR, kGetListId, "", "%s", detail);
}

} // namespace

// ---- Public forms ---------------------------------------------------------------------------------

void CDataItemList::GetList(int option, std::vector<unsigned int>* schemaNumbers, std::string comment) {
    // The public forms go through GatedQuery, while the _Internal forms call one another directly,
    // so one outer call passes the gate once.
    GatedQuery(this, GetSession(), kGetListId, "GetList", kClassName, Rethrow::kItself,
               [&] { GetList_Internal(option, schemaNumbers, comment); });
}

// A null object asks for the top of the list. The three public forms differ only in the containers
// they take and end in the same walk.
void CDataItemList::GetDataItem(void* object, LUMCArray<void*, void*>* children,
                                LUMCArray<unsigned int, unsigned int>* kinds) {
    GatedQuery(this, GetSession(), kGetDataItemId, "GetDataItem", kClassName, Rethrow::kOnServerWhenMessage,
               [&] { GetDataItem_Internal(object, children, kinds); });
}

void CDataItemList::GetDataItem(void* object, std::vector<void*>* children, std::vector<unsigned int>* kinds) {
    GatedQuery(this, GetSession(), kGetDataItemId, "GetDataItem", kClassName, Rethrow::kOnServerWhenMessage,
               [&] { GetDataItem_Internal(object, children, kinds); });
}

void CDataItemList::GetDataItem(CObject* object, CObArray* children, CUIntArray* kinds) {
    GatedQuery(this, GetSession(), kGetDataItemId, "GetDataItem", kClassName, Rethrow::kOnServerWhenMessage,
               [&] { GetDataItem_Internal(object, children, kinds); });
}

void CDataItemList::GetDataItem_Internal(void* object, std::vector<void*>* children,
                                         std::vector<unsigned int>* kinds) {
    // The walk fills local arrays first. If it throws, CopyOut is not reached and the caller's
    // vectors keep what they held.
    Pointers found;
    Kinds foundKinds;
    GetDataItem_Internal(object, &found, &foundKinds);
    CopyOut(found, foundKinds, children, kinds);
}

void CDataItemList::GetDataItem_Internal(CObject* object, CObArray* children, CUIntArray* kinds) {
    // The platform object is converted before the walk, which works on document objects only. Null
    // still asks for the top of the list.
    CZovedizObject* target = ListObjectOf(object);
    Pointers found;
    Kinds foundKinds;
    GetDataItem_Internal(target, &found, &foundKinds);
    CopyOut(found, foundKinds, children, kinds);
}

// ---- Filling ----------------------------------------------------------------------------------------

void CDataItemList::GetList_Internal(int option, std::vector<unsigned int>* schemaNumbers, std::string comment) {
    CZovEdizSession* session = GetSession();
    DocFrame frame(this, session, kGetListId, "GetList", kClassName);
    frame.EnterWithArguments("option=%d,schemanum=" KEST_TRACE_PTR ",comment=%s", option,
                             KestTracePointer(schemaNumbers), comment.c_str());
    // Emptying comes before the checks, so each refusal below leaves an empty list. Object
    // pointers handed out by earlier calls must not be used after this.
    DeleteContents();
    if (session == nullptr || GetDocument() == nullptr) {
        TraceRefusal(session, this, "CDataItemList::GetList_Internal KEST_ERROR_LIST");
        throw CZovEdizException("", false, kCodeList);
    }
    // Has to precede the test for the whole list, which calls empty() on the vector for option 1.
    if (option == 1 && schemaNumbers == nullptr) {
        TraceRefusal(session, this, "CDataItemList::GetList_Internal KEST_ERROR_PARAM");
        throw CZovEdizException("", false, kCodeParam);
    }
    if (option < 0 || option > 2) {
        char detail[96];
        std::snprintf(detail, sizeof detail, "CDataItemList::GetList_Internal KEST_ERROR_PARAM option=%d", option);
        TraceRefusal(session, this, detail);
        throw CZovEdizException("", false, kCodeParam);
    }

    CQDEIDictionaryInfo info;
    IdList ids;
    StringList names, itemIds, tableIds, firstTexts, secondTexts;
    FlagList recordKinds, dataTypes, recordDates;
    // An empty selection means no narrowing: option 1 without numbers and option 2 without a
    // comment send the same request as option 0. A comment of one blank is not empty here and
    // still goes to the narrowed query.
    const bool whole = option == 0 || (option == 1 && schemaNumbers->empty()) || (option == 2 && comment.empty());
    if (whole) {
        // Cleared so that a message thrown after a failure belongs to this request and not to an
        // earlier one.
        session->ClearServerMessage();
        if (info.GetDataCol(ClientOf(session), MessagesOf(session), 0, &ids, &names, &recordKinds, &itemIds, &tableIds,
                            &firstTexts, &secondTexts, &dataTypes, &recordDates, kListMode) != 1)
            throw CZovEdizException(session->GetServerMessage(), true, kCodeList);
    } else {
        StringList firstSelection, secondSelection;
        std::string list;
        if (option == 1) {
            CZovEdizDoc* document = GetDocument();
            const int cached = document->m_AliasNames.GetSize();
            for (unsigned int v : *schemaNumbers) {
                // Each number indexes both name caches, so it must lie inside both. The unsigned
                // comparison comes first and rejects huge values before the cast to int could make
                // them negative. With two cached schemas, {0, 7} fails at 7, before anything is
                // sent.
                if (v >= static_cast<unsigned int>(cached) || static_cast<int>(v) >= document->m_SchemaNames.GetSize())
                    throw CZovEdizException("", false, kCodeParam);
                firstSelection.Add(document->m_SchemaNames.GetAt(static_cast<int>(v)));
                secondSelection.Add(document->m_AliasNames.GetAt(static_cast<int>(v)));
            }
        } else {
            // The raw comment has to be checked first: CommentList drops empty entries silently
            // and would turn "a,,b" into "a,b".
            CheckComment(session, comment);
            list = CommentList(comment);
        }
        session->ClearServerMessage();
        // Exactly one filter is passed: the two parallel name arrays for option 1, or the comma
        // list for option 2.
        if (info.GetDataColNarrow(ClientOf(session), MessagesOf(session), option == 1 ? &firstSelection : nullptr,
                                  option == 1 ? &secondSelection : nullptr, 0, option == 2 ? list.c_str() : nullptr,
                                  &ids, &tableIds, &names, kListMode) != 1)
            throw CZovEdizException(session->GetServerMessage(), true, kCodeList);
        // The narrowed answer carries no record kinds, so each record is marked as a group. The
        // arrays that only data items need stay empty here, and the group branch below does not
        // read them.
        for (int i = 0; i < ids.GetSize(); ++i)
            recordKinds.Add(kGroupKind);
    }

    // The id array sets the count and the other arrays are read at the same index. A record of a
    // kind other than the two below is skipped without an error.
    for (int i = 0; i < ids.GetSize(); ++i) {
        const unsigned int kind = recordKinds.GetAt(i);
        if (kind == kGroupKind) {
            auto* group = new CQDELGroupColObject(session, GetDocument());
            group->SetInfo(ids.GetAt(i), names.GetAt(i), nullptr, kDataItemGroup, kItemDictionaryType);
            group->SetTablename(tableIds.GetAt(i));
            // With no left object, the group becomes a top entry of the tree.
            AddtoListObject(group, nullptr);
        } else if (kind == kDataItemKind) {
            auto* item = new CQDELDataDetailObjectNew(session, GetDocument());
            item->SetData(itemIds.GetAt(i), tableIds.GetAt(i), names.GetAt(i), kDataItemKind,
                          static_cast<unsigned short>(dataTypes.GetAt(i)), kItemDictionaryType);
            item->SetPTID(firstTexts.GetAt(i));
            item->SetRelID(secondTexts.GetAt(i));
            item->SetIsRecordDate(recordDates.GetAt(i) == 1 ? 1 : 0);
            AddtoListObject(item, nullptr);
        }
    }
    frame.Exit("%s", "");
}

// ---- Walking --------------------------------------------------------------------------------------

void CDataItemList::GetDataItem_Internal(void* object, LUMCArray<void*, void*>* children,
                                         LUMCArray<unsigned int, unsigned int>* kinds) {
    DocFrame frame(this, GetSession(), kGetDataItemId, "GetDataItem", kClassName);
    frame.Enter("%s", "");
    auto* target = static_cast<CZovedizObject*>(object);
    children->RemoveAll();
    kinds->RemoveAll();
    // The tree is asked first: children already hung there are returned without a new request, so
    // a group with items is expanded once.
    GetRightObject(target, children);
    if (children->GetSize() > 0) {
        FillKinds(*children, kOfferedKinds, kinds);
        frame.Exit("%s", "return_1");
        return;
    }
    // No object and no top entries means the list holds nothing, which is an empty answer and not
    // an error.
    if (target == nullptr) {
        frame.Exit("%s", "return_3");
        return;
    }
    // Membership is tested before IsKindOf is called on the target, so an object from elsewhere
    // ends here with the target code.
    if (CheckObject(target) == 0)
        throw CZovEdizException("", false, kCodeTarget);
    // An item's own children were hung below it when its group was expanded, so an item without
    // any has nothing left to ask for.
    if (!target->IsKindOf(kGroupClass)) {
        frame.Exit("%s", "return_2");
        return;
    }
    GetSession()->ClearServerMessage();
    if (GetListFromGroup(target) == 0)
        RaiseWithServerMessage(GetSession(), kCodeTarget);
    // The expansion stores its result in the tree and not in the caller's array, so the children
    // are read again.
    GetRightObject(target, children);
    FillKinds(*children, kOfferedKinds, kinds);
    frame.Exit("%s", "return_3");
}

// Hangs the group's items below it and walks each one. It gives 0 for null, for an object that is
// no group, for a refusal by the dictionary and for a failed walk; GetDataItem_Internal turns that
// into the target error.
int CDataItemList::GetListFromGroup(CZovedizObject* group) {
    if (group == nullptr || !group->IsKindOf(kGroupClass))
        return 0;
    Pointers items;
    if (static_cast<CQDELGroupColObject*>(group)->GetChildforDataItem(&items, kListMode) != 1)
        return 0;
    SetRightObject(group, items);
    for (void* item : items)
        if (SetListRecursion(static_cast<CZovedizObject*>(item), group) == 0)
            return 0;
    return 1;
}

// The children come from the server's answer: an item already in the tree is neither walked nor listed
// again, so a looping answer ends instead of recursing without end.
int CDataItemList::SetListRecursion(CZovedizObject* object, CZovedizObject* left) {
    if (object == nullptr || !object->IsKindOf(kDataItemClass))
        return 0;
    // Meeting a known item again is not a failure, so the walk reports success and carries on with
    // its siblings.
    if (CheckObject(object) != 0)
        return 1;
    Pointers children;
    static_cast<CQDELDataDetailObjectNew*>(object)->GetChildObject(&children);
    // The item must enter the tree before its children are filtered, or one that lists itself
    // would pass the filter. If a owns b, and b lists a and b, then b is kept below a, and both of
    // b's entries are dropped.
    AddtoListObject(object, left);
    Pointers own;
    for (void* child : children)
        if (CheckObject(static_cast<CZovedizObject*>(child)) == 0)
            own.Add(child);
    SetRightObject(object, own);
    // A child that is null or no data item makes its call return 0, which passes up through each
    // level and fails the expansion of the group.
    for (void* child : own)
        if (SetListRecursion(static_cast<CZovedizObject*>(child), object) == 0)
            return 0;
    return 1;
}
