// CZovEdizDoc: the drill-through and drill-across documents, made in one call from a cell named by
// the headings of the control points that lead to it, and the two lists that serve the same clients
// (the control points that join the active page's tables, the data items of its table).
//
// A drill call copies the active page's layout into a new document, puts the conditions that came
// with the copy into one group, and places each named control point on the condition axis: servers
// of version 60160000 or later move the copy's own control point, older servers get a fresh one from
// the dictionary with its routes taken from the grouping ids and its categories read. Every failure
// deletes the new document before it is reported, so nothing the call made stays registered with the
// session; the entries already written to the outputs pointed into it and are void.
#include "docdrillthrough.h"

#include <memory>
#include <string>
#include <vector>

#include "docexpitems.h"
#include "docframe.h"
#include "docresult.h"
#include "document/andorlist.h"
#include "document/controlpointlist.h"
#include "document/dataitemlist.h"
#include "document/document.h"
#include "document/layout.h"
#include "document/lists.h"
#include "document/selectiteminfo.h"
#include "objects/adminpoint.h"
#include "objects/controlpoint.h"
#include "objects/datadetailobject.h"
#include "objects/dataitem.h"
#include "objects/displaycolumn.h"
#include "objects/docpage.h"
#include "objects/groupingid.h"
#include "objects/groupobject.h"
#include "serveraccess/getinfo.h"
#include "session/apiresource.h"
#include "session/apitrace.h"
#include "session/exception.h"
#include "session/session.h"

using lum_document::DocFrame;
using lum_document::DrillCatalogue;
using lum_document::RequiredActivePage;

namespace lum_document {

void RequireDrillClient(CZovEdizSession* session) {
    // The session is dereferenced at once, so the caller must have settled that there is one.
    if (session->GetKestKind() != kDrillClientKind)
        throw CZovEdizException("", false, kCodeDrillKindOnly);
}

LUMCString DrillCatalogue(CZovEdizSession* session, const char* id, const std::string& insert) {
    // An empty text instead of a failure lets the error paths build a message without testing the
    // session first.
    if (session == nullptr)
        return LUMCString();
    return CQDEDApiResource::LUMAPI_LoadString(session->GetCVT(), id, insert.c_str(), "");
}

} // namespace lum_document

namespace {

constexpr std::int32_t kMovingServer = 60160000; // moves the copy's control points, reads no categories
constexpr std::uint32_t kTemplateViewPoint = 71; // a time template on older servers
constexpr unsigned long kPublicTypeMaster = 1;
constexpr unsigned long kPublicTypeLastCategorised = 4;
constexpr unsigned long kPublicTypeTimeTemplate = 6;
constexpr unsigned long kPublicTypeDate = 8;
constexpr int kAxisRow = 1;
constexpr int kAxisColumn = 2;
constexpr int kAxisCondition = 3;
constexpr int kAxisData = 4;
constexpr int kEntryControlPoint = 1; // entry kind of the condition list
constexpr int kQueryTypeDetail = 1;
constexpr int kCategorySearchAll = 28;
constexpr int kCodeNoRoute = 1;
constexpr int kCodeList = 49; // KEST_ERROR_LIST
constexpr int kCodeBusy = 81;
constexpr int kCodeNoDataTable = 112;
constexpr int kCodeCalculated = 115;
constexpr unsigned int kKindGroup = 1;       // of CDataItemList::GetDataItem
constexpr unsigned int kCpListKindGroup = 1; // of CControlPointList::GetControlPoint
constexpr unsigned int kCpListKindPoint = 3;
constexpr char kSeparator[] = " : ";

bool KindFive(CZovEdizSession* session) {
    // The null test comes first, because this is also asked while an error is being reported, when
    // a session need not be there.
    return session != nullptr && session->GetKestKind() == lum_document::kDrillClientKind;
}

// A refusal that carries the catalogue text for client kind 5 and nothing for the other kinds.
CZovEdizException KindFiveRefusal(CZovEdizSession* session, int code, const char* id) {
    // The code is the same for every client kind and only the text differs. The exception is
    // returned, not thrown, so that the caller can throw it directly or inside AsRaised.
    const LUMCString text = KindFive(session) ? DrillCatalogue(session, id) : LUMCString();
    return CZovEdizException(static_cast<const char*>(text), false, code);
}

// The message a converted failure starts with: the server's message, then " : ", when on server.
LUMCString ServerPart(const CZovEdizException& caught, CZovEdizSession* session, bool separator) {
    LUMCString message;
    // With server message M the result is "M : " with the separator and "M" without it. A failure
    // that is not on server gives an empty text, whatever the session still holds.
    if (caught.IsOnServer() && session != nullptr) {
        message += LUMCString(session->GetServerMessage());
        if (separator)
            message += LUMCString(kSeparator);
    }
    return message;
}

LUMCString EnvValue(CZovEdizSession* session, const char* name) {
    LUMCString value;
    CQDEIGetInfo().GetEnvValue(session->GetCVT(), session->GetRegMegPtr(), LUMCString(name), &value);
    return value;
}

// Empties the free condition text of a control point (what SetCondition sets); the caller gives the
// drilled control point its conditions itself.
struct ConditionText : CControlPoint {
    // No ConditionText object is ever made. Naming the member through a derived struct reaches it
    // even where it is protected, and the resulting pointer to member applies to a plain
    // CControlPoint. Null is accepted because a move may yield no control point.
    static void Clear(CControlPoint* point) {
        if (point != nullptr)
            point->*(&ConditionText::m_strSetCondition) = LUMCString();
    }
};

std::string Heading(CControlPoint* point, int master) {
    std::string text;
    point->GetName(master, &text);
    return text;
}

std::string DataItemName(CDataItem* item) {
    std::string name;
    item->GetName(&name);
    return name;
}

// A refusal that leaves the method as it was raised, past the conversion of the other failures.
struct AsRaised {
    // Not derived from CZovEdizException, so a handler for that type does not take it. A refusal
    // wrapped in this way keeps its text and code, and the method's own handler unwraps it.
    CZovEdizException error;
};

// What a drill call knows while it places the names.
struct Drill {
    CZovEdizDoc* source;
    // Borrowed: DrillDocument owns the new document through a unique_ptr, and this struct must not
    // outlive that call or its frame.
    CZovEdizDoc* made;
    CZovEdizSession* session;
    DocFrame& frame;
    bool across;
    bool moving;             // server 60160000 or later
    // Starts as the default and is replaced when LoadAvailable reads the environment value. The
    // text for code 22 shows the value in force at the failure.
    long limit;              // the category limit
    std::string currentName; // the name being placed ("" outside the placing)
    bool availableLoaded = false;
    // Filled at most once in a drill call and then searched for each name that needs the
    // dictionary.
    std::vector<CControlPoint*> available;
};

void LoadAvailable(Drill& drill, bool readLimit) {
    // The first call decides whether the limit is read. That is enough, because readLimit does not
    // vary within a drill call: it is true on older servers and for drill-across, and false for a
    // drill-through on a moving server, where Complete is the one caller.
    if (drill.availableLoaded)
        return;
    // Asked of the new document, whose page already holds the copied data items. Without any, this
    // raises 112, and Converted then keeps the text that came with it.
    drill.made->GetAvailableCPList(&drill.available, true);
    drill.availableLoaded = true;
    if (!readLimit)
        return;
    const LUMCString value = EnvValue(drill.session, "QD_MAX_CATE_NUM");
    // The value is traced for drill-through alone; drill-across uses it without a record.
    if (!drill.across)
        drill.frame.Info("QD_MAX_CATE_NUM=%s", static_cast<const char*>(value));
    drill.limit = lum_document::DrillCategoryLimit(static_cast<const char*>(value));
}

// Reads the categories of a control point just placed, up to the limit, with every condition flag off.
void ReadCategories(CControlPoint* point, int master, long limit) {
    // The categories must be loaded before their flags can be read. The flags are then zeroed and
    // written back, so {1, 0, 1} becomes {0, 0, 0}. The ids and objects come along with the flags
    // and are not used.
    point->ReloadCategory_Internal(master, "", kCategorySearchAll, 1, limit);
    CControlPoint::IdList ids;
    CControlPoint::WordList flags;
    CControlPoint::PtrList objects;
    LUMCString key;
    point->GetCondInfo(limit, &ids, &flags, &objects, 0, 0, key, 0);
    for (int i = 0; i < flags.GetSize(); ++i)
        flags.SetAt(i, 0);
    point->SetCondInfo(flags);
}

struct Found {
    // Null means that no heading matched; axis and index then have no meaning.
    CControlPoint* point = nullptr;
    int axis = 0;
    int index = 0;
};

Found FindByHeading(Drill& drill, const std::string& name) {
    // The first match wins, in the order rows, columns, conditions, so a heading that stands on
    // the rows and among the conditions gives the row entry. Drill-through searches the rows
    // alone. The comparison is exact.
    CZovEdizDocPageNew* page = drill.made->GetActiveDocument();
    const int axes[] = {kAxisRow, kAxisColumn};
    for (int axis : axes) {
        if (axis == kAxisColumn && !drill.across)
            break;
        for (int j = 0; j < page->GetControlPointNumber(axis); ++j) {
            CControlPoint* point = page->GetControlPoint2(axis, j);
            // The heading is read in the master kind set for that position, so the name has to
            // match the heading in that form, not in another form of the same control point.
            if (point != nullptr && Heading(point, page->GetMasterKind(axis, j)) == name)
                return {point, axis, j};
        }
    }
    if (!drill.across)
        return {};
    CQDEPCondListNew* conditions = page->GetLayoutObject()->GetCondList();
    for (int j = 0; j < conditions->GetCount(); ++j) {
        CZovedizObject* entry = nullptr;
        int kind = 0;
        conditions->GetObjectA(j, &entry, &kind);
        // The condition list holds entries of other kinds too. The kind is tested before the cast
        // below, which would otherwise treat such an entry as a control point column.
        if (entry == nullptr || kind != kEntryControlPoint)
            continue;
        // The list holds the display column; the control point itself has to be taken out of it.
        CControlPoint* point = static_cast<CQDELDisprayColObjectNew*>(entry)->GetAdmitOb();
        if (point != nullptr && Heading(point, page->GetMasterKind(kAxisCondition, j)) == name)
            return {point, kAxisCondition, j};
    }
    return {};
}

// A fresh control point of view point `viewPoint` from the dictionary in the place of `found`, with
// the routes of the found one's grouping ids. Null when the dictionary has none of that view point.
CControlPoint* AddFromDictionary(Drill& drill, const Found& found, std::uint32_t viewPoint, int* masterKind) {
    LoadAvailable(drill, true);
    CControlPoint* candidate = nullptr;
    // Matched by view point and not by heading, since the caller may have replaced the view point
    // of the found control point by that of the time template.
    for (CControlPoint* point : drill.available)
        if (point != nullptr && point->GetViewPointId() == viewPoint) {
            candidate = point;
            break;
        }
    if (candidate == nullptr)
        return nullptr;
    CSelectItemInfo* record = nullptr;
    // Opens an addition that stays pending until EndAddControlPoint closes it. The routes have to
    // be settled between the two calls.
    drill.made->StartAddControlPoint(candidate, kAxisCondition, 0, &record, 0);
    auto* admin = static_cast<CQDELAdminPointObjectNew*>(found.point);
    // Round n is matched with parent table n of the source. With tables {T1, T2} the second
    // question takes T2, looks for the grouping id whose key is T2 and answers with its route. The
    // loop ends when no undecided route is left. The lists returned with a question are not used.
    for (int n = 0;; ++n) {
        CControlPoint* asked = nullptr;
        std::vector<std::string> r1, r2, r3, r4, r5, r6;
        if (!record->GetUndecidedRoute(&asked, &r1, &r2, &r3, &r4, &r5, &r6))
            break;
        CZovEdizDoc::StringArray tables;
        drill.source->GetParentTableList(&tables);
        const LUMCString* route = nullptr;
        // Declared outside the search loop because route points into it. The search stops at the
        // match, so the next grouping id cannot overwrite the route before SetRoute reads it.
        QDEO_GroupingId grouping;
        if (n < tables.GetSize())
            for (int g = 0; g < admin->GetGroupingCount(); ++g) {
                admin->GetGroupingId(static_cast<unsigned int>(g), &grouping);
                if (grouping.m_strKey == tables.GetAt(n)) {
                    route = &grouping.m_strRoute;
                    break;
                }
            }
        // Reached when there are more questions than parent tables, or when no grouping id has the
        // table's key.
        if (route == nullptr) {
            drill.frame.Info("%s", "NO ROUTE INFO");
            // The pending addition is closed before the refusal leaves.
            drill.made->EndAddControlPoint(record);
            // Wrapped in AsRaised so that the text keeps its insert "0"; Converted would build the
            // text again with the code, 1, as the insert.
            throw AsRaised{CZovEdizException(static_cast<const char*>(DrillCatalogue(drill.session, "LUM45062I", "0")),
                                             false, kCodeNoRoute)};
        }
        record->SetRoute(*route);
    }
    CControlPoint* added = drill.made->EndAddControlPoint(record);
    if (added == nullptr)
        return nullptr;
    added->SetDocument(drill.made);
    const int master = drill.made->GetMasterKind(found.axis, found.index);
    // The new control point takes over the heading of the one it stands for, in the same master
    // kind, so the client finds it under the name it asked for.
    added->SetName(Heading(found.point, master).c_str(), master);
    const unsigned long type = found.point->GetControlPointType();
    // On a moving server just a date point (type 8) has its categories read here. On an older one
    // types 1 to 4 do, and type 8 too for drill-across; a time template (type 6) has none read.
    // The type is that of the found control point, not of the one added.
    if (drill.moving && type != kPublicTypeDate) {
        drill.frame.Info("%s", "NOT READ CATEGORYS2");
    } else if ((type >= kPublicTypeMaster && type <= kPublicTypeLastCategorised) ||
               (drill.across && type == kPublicTypeDate)) {
        ReadCategories(added, master, drill.limit);
    }
    *masterKind = master;
    return added;
}

// The control point of the dictionary whose heading is the name, put on the conditions.
CControlPoint* Complete(Drill& drill, const std::string& name) {
    // On a moving server no categories are read below, so the limit is not needed either.
    LoadAvailable(drill, !drill.moving);
    CControlPoint* candidate = nullptr;
    // Compared in master kind 0, the kind under which the point is also named below. The first
    // point with that heading is taken.
    for (CControlPoint* point : drill.available)
        if (point != nullptr && Heading(point, 0) == name) {
            candidate = point;
            break;
        }
    if (candidate == nullptr)
        return nullptr;
    const unsigned long type = candidate->GetControlPointType();
    // An older server takes a time template only when the list also offers view point 71.
    // Otherwise the result is null and the name's entry stays empty, without an error.
    if (type == kPublicTypeTimeTemplate && !drill.moving) {
        bool templateOffered = false;
        for (CControlPoint* point : drill.available)
            templateOffered = templateOffered || (point != nullptr && point->GetViewPointId() == kTemplateViewPoint);
        if (!templateOffered)
            return nullptr;
    }
    // Adds in one call, without the questions about routes that AddFromDictionary has to answer.
    CControlPoint* added = drill.made->AddCPWithoutSelectRoute(candidate, kAxisCondition, 0, 0);
    if (added == nullptr)
        return nullptr;
    added->SetDocument(drill.made);
    added->SetName(name.c_str(), 0);
    // On older servers types 1 to 4 have their categories read; other types are added without them
    // and without a record.
    if (drill.moving)
        drill.frame.Info("%s", "NOT READ CATEGORYS1");
    else if (type >= kPublicTypeMaster && type <= kPublicTypeLastCategorised)
        ReadCategories(added, 0, drill.limit);
    return added;
}

void PlaceName(Drill& drill, std::size_t i, const std::string& name, bool complement,
               std::vector<CControlPoint*>* points, std::vector<int>* masterKinds) {
    // Set before anything that can fail and cleared on the last line alone. When an exception
    // leaves this function the name is still there, and Converted can put it into the text for
    // code 59.
    drill.currentName = name;
    const Found found = FindByHeading(drill, name);
    CControlPoint* placed = nullptr;
    int master = 0;
    if (found.point != nullptr) {
        const unsigned long type = found.point->GetControlPointType();
        std::uint32_t viewPoint = found.point->GetViewPointId();
        // On an older server a time template is looked up as view point 71 from here on, in the
        // test that follows and in the dictionary.
        if (type == kPublicTypeTimeTemplate && !drill.moving)
            viewPoint = kTemplateViewPoint;
        // This test stands before the one for the server version, so such a control point is moved
        // on older servers as well. It is reported with master kind 0.
        if (CQDEIGetInfo().IsDataAllValue(viewPoint) != 0) {
            placed = drill.made->MoveCPWithoutSelectRoute(found.point, 0, kAxisCondition, 0, true);
            // Also done after the second move below: a moved point would otherwise keep its old
            // condition text, while one fresh from the dictionary needs no emptying here.
            ConditionText::Clear(placed);
        } else if (drill.moving && !(drill.across && (found.axis == kAxisCondition || type == kPublicTypeDate))) {
            // A drill-through on a moving server ends here for every control point not taken
            // above; a drill-across does so for those on rows or columns that are not of type 8. A
            // master (type 1) keeps the kind it has in the source, and other types get 0.
            master = type == kPublicTypeMaster ? drill.source->GetMasterKind(found.axis, found.index) : 0;
            placed = drill.made->MoveCPWithoutSelectRoute(found.point, master, kAxisCondition, 0, true);
            ConditionText::Clear(placed);
        } else {
            placed = AddFromDictionary(drill, found, viewPoint, &master);
        }
    } else if (complement) {
        // A name that is not on the page is no error. Without the complement its entry in points
        // stays null and its master kind 0.
        drill.frame.Info("COMPLEMENT cpnames[%d]=%s", static_cast<int>(i), name.c_str());
        placed = Complete(drill, name);
    }
    (*points)[i] = placed;
    (*masterKinds)[i] = placed == nullptr ? 0 : master;
    drill.currentName.clear();
}

// The copy of the active page's layout on the new document's page, with its items bound to it.
void CopyLayout(CZovEdizDoc* source, CZovEdizDocPageNew* from, CZovEdizDoc* made) {
    // The calculated items' references are turned into ids against the source's data list before
    // the copy, and back into objects against the copy's own list after it. Without both steps,
    // and in this order, the copied expressions could still refer to items of the source.
    if (source->DoCalculate() != 0) {
        CQDEPDataListNew* data = from->GetLayoutObject()->GetDataList();
        for (int i = 0; i < data->GetCount(); ++i) {
            CQDELDataDetailObjectNew* item = nullptr;
            data->GetObjectA(i, &item);
            if (item != nullptr && item->IsExpObject() != 0)
                item->ExpObArrayToIdArray(data);
        }
    }
    CZovEdizDocPageNew* page = made->GetActiveDocument();
    CQDEPLayoutNew* layout = page->GetLayoutObject();
    *layout = *from->GetLayoutObject();
    // The binding to the new document follows the assignment, so that the assignment cannot undo
    // it.
    layout->SetDocument(made);
    const bool relink = page->DoCalculate() != 0;
    CQDEPDataListNew* data = layout->GetDataList();
    for (int i = 0; i < data->GetCount(); ++i) {
        CQDELDataDetailObjectNew* item = nullptr;
        data->GetObjectA(i, &item);
        if (item == nullptr)
            continue;
        // Relinked before the item is bound to the new document; items that are not calculated
        // need the binding alone.
        if (relink && item->IsExpObject() != 0)
            item->ExpIdArrayToObArray(data);
        item->SetDocument(made);
    }
    CQDEPCondListNew* conditions = layout->GetCondList();
    for (int i = 0; i < conditions->GetCount(); ++i) {
        CZovedizObject* entry = nullptr;
        int kind = 0;
        conditions->GetObjectA(i, &entry, &kind);
        // Data items can stand among the conditions as well and are bound to the new document like
        // those in the data list. The class test guards the cast, and other entries are left as
        // they are.
        if (entry != nullptr && entry->IsKindOf(LUMCString("CQDELDataDetailObjectNew")) != 0)
            static_cast<CQDELDataDetailObjectNew*>(entry)->SetDocument(made);
    }
}

// The conditions that came with the copy become one group, so that the caller's conditions stand
// beside them.
void GroupCopiedConditions(CZovEdizDoc* made) {
    CAndOrList* list = made->GetAndOrList();
    std::vector<void*> objects;
    std::vector<unsigned int> kinds;
    // A null parent asks for the objects at the top of the list, and these alone are grouped. With
    // A and B at the top the result is one group of A and B, and a later condition C stands next
    // to it.
    list->GetAndOrObject(nullptr, &objects, &kinds);
    if (objects.empty()) {
        // With nothing to group, the document is given a null list and SetGrouping is not called.
        made->SetAndOrList(nullptr);
        return;
    }
    CAndOrGroup* group = nullptr;
    list->SetGrouping(objects, &group);
    // The list is handed back to the document after the grouping, so that the grouped form is the
    // one set there.
    made->SetAndOrList(list);
}

// The failure of a drill call as its client reads it.
CZovEdizException Converted(const CZovEdizException& caught, const Drill& drill, CZovEdizDocPageNew* page) {
    CZovEdizSession* session = drill.session;
    // Code and on-server flag are kept and the text is built anew. Code 22 on server with message
    // M and a limit of 500 gives "M : ", then the catalogue text with 500 inserted. The text of
    // the caught exception is dropped, except for code 112.
    LUMCString message = ServerPart(caught, session, true);
    const int code = caught.GetReturnCode();
    const auto text = [&](const char* id, const std::string& insert = {}) {
        message += DrillCatalogue(session, id, insert);
    };
    switch (code) {
    case 21:
        text("LUM45074I");
        break;
    case 22:
        text("LUM45075I", std::to_string(drill.limit));
        break;
    case 27:
        text("LUM45066I");
        break;
    case 38:
        text("LUM45068I");
        break;
    case kCodeList:
        text("LUM45064I");
        break;
    case 51:
        text("LUM45076I");
        break;
    case 53:
        text("LUM45072I");
        break;
    case 56:
        text("LUM45071I");
        break;
    case 58:
        text("LUM45069I");
        break;
    case 59:
        // An empty name means that the failure came outside the placing, for example while the
        // layout was copied. Otherwise the text names the control point that was being placed.
        if (drill.currentName.empty())
            text("LUM45073I");
        else
            text("LUM45087I", drill.currentName);
        break;
    case 61:
        text("LUM45070I");
        break;
    case kCodeBusy:
        text("LUM45065I");
        break;
    case kCodeNoDataTable: {
        LUMCString own;
        caught.GetErrorMessage(&own);
        // Replaces the message instead of adding to it, so the server part is left out. The
        // exception's own text comes first, which keeps the more exact one raised by
        // GetAvailableCPList.
        message = own.IsEmpty() ? DrillCatalogue(session, "LUM45063I") : own;
        break;
    }
    case kCodeCalculated:
        if (!drill.across) {
            text("LUM45067I");
            // The page is the source's active page. The names of its calculated items are
            // appended, so the client can tell which ones are concerned.
            CQDEPDataListNew* data = page->GetLayoutObject()->GetDataList();
            for (int i = 0; i < data->GetCount(); ++i) {
                CQDELDataDetailObjectNew* item = nullptr;
                data->GetObjectA(i, &item);
                if (item != nullptr && item->IsExpObject() != 0)
                    message += LUMCString(DataItemName(item));
            }
            break;
        }
        // Drill-across has no text of its own for this code and takes the general one, with 115 as
        // the insert.
        [[fallthrough]];
    default:
        text("LUM45062I", std::to_string(code));
    }
    return CZovEdizException(static_cast<const char*>(message), caught.IsOnServer(), code);
}

CZovEdizDoc* DrillDocument(CZovEdizDoc* source, bool across, std::vector<std::string>& names,
                           std::vector<CControlPoint*>* points, std::vector<int>* masterKinds) {
    CZovEdizSession* session = source->GetSession();
    DocFrame frame(source, session,
                   across ? lum_document::kDocCreateDrillAcrossDoc : lum_document::kDocCreateDrillThroughDoc,
                   across ? "CreateDrillAcrossDoc" : "CreateDrillThroughDoc");
    // The checks up to the active page stand before the try block, so their exceptions reach the
    // client without going through Converted.
    frame.WithoutLabels().Enter("%s", "");
    frame.CheckSession();
    lum_document::RequireDrillClient(session);

    // Each throw below deletes the new document through this pointer. A caller who gets a document
    // back owns it.
    auto made = std::make_unique<CZovEdizDoc>();
    made->SetSession(session);
    if (across)
        made->SetActiveDocPage(1);
    CZovEdizDocPageNew* from = RequiredActivePage(source);
    // The values follow the order of the fields in Drill, so a field added or moved there has to
    // be matched here.
    Drill drill{source,
                made.get(),
                session,
                frame,
                across,
                session->GetServerVersion() >= kMovingServer,
                lum_document::kDefaultCategoryLimit,
                {},
                false,
                {}};
    try {
        bool complement = false;
        // The setting is read for a drill-through with at least one name, and nothing but the
        // exact value "YES" turns the complement on. In a drill-across a name that is not found
        // always leaves an empty entry.
        if (!across && !names.empty()) {
            const LUMCString value = EnvValue(session, "QD_DRILLDETAIL_COMPLEMENT");
            frame.Info("QD_DRILLDETAIL_COMPLEMENT=%s", static_cast<const char*>(value));
            complement = value == LUMCString("YES");
        }
        // Earlier contents are dropped and both outputs get one entry for each name, so that entry
        // i belongs to names[i]. PlaceName writes by index and relies on this size.
        points->assign(names.size(), nullptr);
        masterKinds->assign(names.size(), 0);
        for (std::size_t i = 0; i < names.size(); ++i)
            frame.Info("cpnames[%d]=%s", static_cast<int>(i), names[i].c_str());

        CopyLayout(source, from, made.get());
        if (!across)
            made->SetQueryType(kQueryTypeDetail);

        CZovEdizDocPageNew* page = made->GetActiveDocument();
        // These are the places FindByHeading searches: rows, columns and conditions for
        // drill-across, rows for drill-through. With the complement on, the dictionary can still
        // supply a control point, so empty rows do not end the call.
        const bool nothing = across ? page->GetControlPointNumber(kAxisRow) == 0 &&
                                          page->GetControlPointNumber(kAxisColumn) == 0 &&
                                          page->GetLayoutObject()->GetCondList()->GetCount() == 0
                                    : page->GetControlPointNumber(kAxisRow) == 0 && !complement;
        if (nothing) {
            frame.Exit("%s", "(No ControlPoint)");
            // The client still gets the document with the copied layout. Its conditions are not
            // grouped, and each entry of points is null.
            return made.release();
        }
        // Done before the first name is placed, so that the group holds what the copy brought and
        // none of the control points added by the loop.
        GroupCopiedConditions(made.get());
        for (std::size_t i = 0; i < names.size(); ++i)
            PlaceName(drill, i, names[i], complement, points, masterKinds);
    } catch (const AsRaised& raised) {
        throw raised.error;
    } catch (const CZovEdizException& caught) {
        throw Converted(caught, drill, from);
    }
    // Recorded before release, which empties the pointer; afterwards the record would show null
    // instead of the document.
    frame.Exit("return " KEST_TRACE_PTR, KestTracePointer(made.get()));
    return made.release();
}

} // namespace

CZovEdizDoc* CZovEdizDoc::CreateDrillThroughDoc(std::vector<std::string>& names, std::vector<CControlPoint*>* points,
                                                std::vector<int>* masterKinds) {
    return DrillDocument(this, false, names, points, masterKinds);
}

CZovEdizDoc* CZovEdizDoc::CreateDrillAcrossDoc(std::vector<std::string>& names, std::vector<CControlPoint*>* points,
                                               std::vector<int>* masterKinds) {
    return DrillDocument(this, true, names, points, masterKinds);
}

// ---- The lists --------------------------------------------------------------------------------------

namespace {

// The control points at the top of the list; a dictionary group among the top objects stands for the
// control points in it (a group is no control point, and has no view point to collect it by).
void TopControlPoints(CControlPointList* list, void* parent, std::vector<CControlPoint*>* out) {
    std::vector<void*> objects;
    std::vector<unsigned int> kinds;
    // A null parent gives the top of the list and a group gives its members. Nested groups are
    // followed to any depth and the order is kept: P1, a group of P2 and P3, then P4 gives P1, P2,
    // P3, P4. Other kinds are left out.
    list->GetControlPoint(parent, &objects, &kinds);
    for (std::size_t i = 0; i < objects.size() && i < kinds.size(); ++i) {
        if (kinds[i] == kCpListKindPoint)
            out->push_back(static_cast<CControlPoint*>(static_cast<CZovedizObject*>(objects[i])));
        else if (kinds[i] == kCpListKindGroup)
            TopControlPoints(list, objects[i], out);
    }
}

} // namespace

void CZovEdizDoc::GetAvailableCPList(std::vector<CControlPoint*>* list, bool includeTime) {
    DocFrame frame(this, m_pSession, lum_document::kDocGetAvailableCPList, "GetAvailableCPList");
    frame.WithoutLabels().Enter("list=" KEST_TRACE_PTR ", bIncTime=%d", KestTracePointer(list), includeTime ? 1 : 0);
    frame.CheckSession();
    // Tested before the kept list is looked at, so even a filled list is not handed out when the
    // page has no data item. The caller's list is not touched by this refusal.
    if (RequiredActivePage(this)->GetDataItemNumber(kAxisData) == 0)
        throw KindFiveRefusal(m_pSession, kCodeNoDataTable, "LUM45077I");
    // The caller gets a copy of the vector, but its pointers are those of the kept list.
    if (m_AvailableCPListFilled == 1) {
        *list = m_AvailableCPList;
        frame.Exit("%s", "return m_cplist");
        return;
    }
    try {
        // Time control points are always offered, whatever the caller asked.
        frame.Info("%s", "Set bIncTime as true.");
        CControlPointList* points = GetControlPointList();
        // The list must be loaded before TopControlPoints walks it.
        points->GetList(2);
        std::vector<CControlPoint*> tops;
        TopControlPoints(points, nullptr, &tops);
        list->clear();
        lum_document::CollectControlPointsBelow(points, &tops, true, list);
        // Marked as filled only after the collection has succeeded. A failed call keeps nothing,
        // and the next one asks for the list again.
        m_AvailableCPListFilled = 1;
        m_AvailableCPList = *list;
    } catch (const CZovEdizException& caught) {
        // Entries collected before the failure are dropped, so the caller gets a full list or an
        // empty one.
        list->clear();
        const bool five = KindFive(m_pSession);
        LUMCString message = ServerPart(caught, m_pSession, five);
        // Kind 5 reads the server part followed by a catalogue text; other kinds read the bare
        // server message or nothing. Code 49 on server with message M gives "M : " and the list
        // text for kind 5, and "M" for the others.
        if (five) {
            const int code = caught.GetReturnCode();
            message += code == kCodeList   ? DrillCatalogue(m_pSession, "LUM45064I")
                       : code == kCodeBusy ? DrillCatalogue(m_pSession, "LUM45065I")
                                           : DrillCatalogue(m_pSession, "LUM45062I", std::to_string(code));
        }
        throw CZovEdizException(static_cast<const char*>(message), caught.IsOnServer(), caught.GetReturnCode());
    }
    frame.Exit("%s", "");
}

namespace {

// The table id of a data item of the dictionary list (null: none).
std::string TableOf(void* object) {
    // The pointer goes back through CZovedizObject before it becomes a data item, as with the
    // other objects of these lists, since a void pointer has to be read as the type it was stored
    // as.
    auto* item = static_cast<CQDELDataDetailObjectNew*>(static_cast<CZovedizObject*>(object));
    return item == nullptr ? std::string() : item->GetTableID();
}

std::vector<void*> Below(CDataItemList* list, void* object) {
    std::vector<void*> children;
    std::vector<unsigned int> kinds;
    // The kinds are dropped, so a caller that needs to tell groups from items has to ask
    // GetDataItem itself.
    list->GetDataItem(object, &children, &kinds);
    return children;
}

} // namespace

void CZovEdizDoc::GetTargetTableDIList(std::vector<CDataItem*>* list) {
    DocFrame frame(this, m_pSession, lum_document::kDocGetTargetTableDIList, "GetTargetTableDIList");
    frame.WithoutLabels().Enter("list=" KEST_TRACE_PTR, KestTracePointer(list));
    frame.CheckSession();
    CZovEdizDocPageNew* page = RequiredActivePage(this);
    if (page->GetDataItemNumber(kAxisData) == 0)
        throw KindFiveRefusal(m_pSession, kCodeNoDataTable, "LUM45092I");
    std::vector<std::string> tables;
    GetParentTableList(&tables);
    // The search below works with a single parent table, so more than one is refused with 112. No
    // table at all passes here and is refused further down with 49.
    if (tables.size() > 1)
        throw KindFiveRefusal(m_pSession, kCodeNoDataTable, "LUM45093I");
    try {
        // The first data item on the page that is not calculated serves as the reference for the
        // group to look for.
        CDataItem* reference = nullptr;
        for (int k = 0; k < page->GetDataItemNumber(kAxisData) && reference == nullptr; ++k) {
            CDataItem* item = page->GetDataItem2(kAxisData, k);
            if (item != nullptr && !item->IsExpDataItem())
                reference = item;
        }
        // A page whose items are all calculated reports no parent table either: nothing to look for.
        if (reference == nullptr || tables.empty())
            throw AsRaised{KindFiveRefusal(m_pSession, kCodeList, "LUM45084I")};
        std::string text1, text3, record, text2, dataType, itemId, schema, table, group;
        // Of the nine values only the group is used below. They are returned by position, so their
        // order must not change.
        reference->GetDataItemInformation(&text1, &text3, &record, &text2, &dataType, &itemId, &schema, &table, &group);
        const std::string& parent = tables.front();

        CDataItemList* items = GetDataItemList();
        items->GetList(0, nullptr, "");
        std::vector<void*> tops;
        std::vector<unsigned int> kinds;
        items->GetDataItem(nullptr, &tops, &kinds);
        void* found = nullptr;
        // The first try wants a top group with the reference's group name whose first item lies in
        // the parent table. Items are fetched for groups with the right name alone. The name is
        // not enough by itself, because groups of different tables can share it.
        for (std::size_t i = 0; i < tops.size() && found == nullptr; ++i) {
            if (i >= kinds.size() || kinds[i] != kKindGroup)
                continue;
            std::string name;
            static_cast<CGroupObject*>(static_cast<CZovedizObject*>(tops[i]))->GetName(&name);
            if (name != group)
                continue;
            const std::vector<void*> below = Below(items, tops[i]);
            if (!below.empty() && TableOf(below.front()) == parent)
                found = tops[i];
        }
        if (found != nullptr) {
            frame.Info("1st-try:tableid=%s group=%s", parent.c_str(), group.c_str());
        } else {
            frame.Info("%s", "search again in tran-tran united tables");
            // The second try ignores the name and looks at every item of a group, not just the
            // first. If the items of a group lie in T2 and T1 and the parent is T1, the first try
            // misses it on T2 and this one finds it.
            for (std::size_t i = 0; i < tops.size() && found == nullptr; ++i) {
                if (i >= kinds.size() || kinds[i] != kKindGroup)
                    continue;
                for (void* object : Below(items, tops[i]))
                    if (TableOf(object) == parent) {
                        found = tops[i];
                        // Leaves the inner loop; the outer one stops by its own test of found. The
                        // first group that fits is taken.
                        break;
                    }
            }
            if (found != nullptr) {
                // The name is read again for the record, since this group need not have the
                // reference's group name.
                std::string name;
                static_cast<CGroupObject*>(static_cast<CZovedizObject*>(found))->GetName(&name);
                frame.Info("2nd-try:tableid=%s group=%s", parent.c_str(), name.c_str());
            }
        }
        if (found == nullptr) {
            frame.Info("%s", "target table is not found at last");
            // Wrapped so that kind 5 reads this text; as a plain exception it would be caught
            // below and given the general text with 49 as the insert.
            throw AsRaised{KindFiveRefusal(m_pSession, kCodeList, "LUM45083I")};
        }
        std::vector<CDataItem*> start;
        // The collection starts from the objects in the group, not from the group itself.
        for (void* object : Below(items, found))
            start.push_back(static_cast<CDataItem*>(static_cast<CZovedizObject*>(object)));
        list->clear();
        lum_document::CollectDataItemsBelow(items, &start, list);
    } catch (const AsRaised& raised) {
        // Both handlers empty the list, so a failure inside the block leaves no partial result.
        // The refusals before the block leave the caller's list as it was.
        list->clear();
        throw raised.error;
    } catch (const CZovEdizException& caught) {
        list->clear();
        const int code = caught.GetReturnCode();
        const bool five = KindFive(m_pSession);
        LUMCString message = ServerPart(caught, m_pSession, five);
        // Code 81 alone has a text of its own here; any other code, 49 included, gets the general
        // text with its number. Kinds other than 5 read just the server message, if there is one.
        if (five)
            message += code == kCodeBusy ? DrillCatalogue(m_pSession, "LUM45065I")
                                         : DrillCatalogue(m_pSession, "LUM45062I", std::to_string(code));
        throw CZovEdizException(static_cast<const char*>(message), caught.IsOnServer(), code);
    }
    frame.Exit("%s", "");
}
