// The page's placement of data items: putting one into the data area (the data list) or the condition
// area (the data-item conditions of the condition list), moving it within or between them, taking it
// off, and whether it can be used with the layout at all. The lists keep copies: a placement answers
// the copy that now stands on the page.
//
// Join routes from the page's control points to the item's table are settled as for control points:
// through a route-choice record between a start and an end call, or through a callback. A refusal of
// the plain forms first drops the route information of the item's table (routes chosen for this
// placement must not stay behind), then throws; time settings are spread after every placement, and
// a failure there (128) leaves the placement standing.
//
// Mended: a data item that calculated items use cannot move from the data area to the conditions
// (104, the document's code for the same case). The move would delete the data-list entry their
// use lists point at, and a condition entry is nothing a calculated item may use.
#include <exception>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "callframe.h"
#include "docpage_sort.h"
#include "document/dataitemlist.h"
#include "document/document.h"
#include "document/layout.h"
#include "document/lists.h"
#include "document/orcondlist.h"
#include "document/selectiteminfo.h"
#include "dump_scope.h"
#include "objects/adminpoint.h"
#include "objects/controlpoint.h"
#include "objects/datadetailobject.h"
#include "objects/dataitem.h"
#include "objects/displaycolumn.h"
#include "objects/docpage.h"
#include "session/apiresource.h"
#include "session/apitrace.h"
#include "session/exception.h"
#include "session/session.h"

namespace {

constexpr int kAreaConditions = 3;
constexpr int kAreaData = 4;
constexpr int kAreaAll = 28;

constexpr int kCodeNoSession = 1;
constexpr int kCodeDataItem = 18;           // KEST_ERROR_DATAITEM
constexpr int kCodeExecuting = 27;          // KEST_ERROR_EXECUTING
constexpr int kCodeParam = 38;              // KEST_ERROR_PARAM
constexpr int kCodeNotFound = 53;           // KEST_ERROR_ADD_NOTFOUND
constexpr int kCodeAddDataItem = 57;        // KEST_ERROR_ADD_DATAITEM
constexpr int kCodeNotUse = 59;             // KEST_ERROR_ADD_NOTUSE
constexpr int kCodeSameColumn = 63;         // KEST_ERROR_ADD_SAMECOLUMN
constexpr int kCodeParting = 64;            // KEST_ERROR_ADD_PARTING
constexpr int kCodeSameRow = 65;            // KEST_ERROR_ADD_SAMEROW
constexpr int kCodeErrData = 66;            // KEST_ERROR_ADD_ERRDATA
constexpr int kCodeControlPointNotUse = 68; // KEST_ERROR_CONTROLPOINT_NOTUSE
constexpr int kCodeCancel = 69;             // KEST_ERROR_CANCEL
constexpr int kCodeUsedInExpression = 104;  // a data item that calculated items use
constexpr int kCodeTextDatabase = 150;      // a text database's item against the conditions

// CheckCanUseData: usable, and usable once equal control points are merged.
constexpr int kUsable = 0;
constexpr int kUsableAfterMerge = 1;

// The database types of an item of a text database, as CDataItem::GetDBType answers them.
constexpr long kTextDatabase = 8;
constexpr long kTextDatabaseOfKind = 0x10008;
constexpr int kFirstCharacterType = 6;
constexpr int kLastCharacterType = 9;

constexpr int kCondAllTrue = 1;
constexpr int kCondAllFalse = 2;

constexpr char kDataItemClass[] = "CQDELDataDetailObjectNew";
constexpr char kNegationMessage[] = "LUM46004I";
constexpr char kTrueFalseMessage[] = "LUM46006I";

using Item = CQDELDataDetailObjectNew;
using StringArray = CZovEdizDocPageNew::StringArray;
using Points = std::vector<CControlPoint*>;

// A method's dump lines whose end line says " Error End" when the method is left by an exception.
class DumpLines {
public:
    explicit DumpLines(const char* method) : method_(method), exceptions_(std::uncaught_exceptions()) {
        Line(" Start");
    }
    ~DumpLines() { Line(std::uncaught_exceptions() > exceptions_ ? " Error End" : " End"); }
    DumpLines(const DumpLines&) = delete;
    DumpLines& operator=(const DumpLines&) = delete;

private:
    void Line(const char* what) const {
        lumo::DumpLine((std::string("LUM_O - CZovEdizDocPageNew::") + method_ + what).c_str());
    }

    const char* method_;
    int exceptions_;
};

// A failure thrown again as the server's, with its message and code.
CZovEdizException AsServerFailure(const CZovEdizException& caught) {
    std::string message;
    caught.GetErrorMessage(&message);
    return CZovEdizException(message.c_str(), true, caught.GetReturnCode());
}

bool IsDataDetail(CDataItem* di) {
    return di != nullptr && di->IsKindOf(LUMCString(kDataItemClass)) != 0;
}

Item* DetailOf(CDataItem* di) {
    return static_cast<Item*>(di);
}

bool OnTextDatabase(CDataItem* di) {
    const long type = di->GetDBType();
    return type == kTextDatabase || type == kTextDatabaseOfKind;
}

LUMCString ParentTableOf(CDataItem* di) {
    LUMCString table;
    di->GetParentTable(&table);
    return table;
}

bool IsPlacementArea(int area) {
    return area == kAreaConditions || area == kAreaData;
}

// The usability code of a CheckData result; results it does not name pass through as the axis.
int UsabilityOf(int result, COLTYPE axis) {
    switch (result) {
    case 0:
    case 94:
        return kUsable;
    case 100:
        return kUsableAfterMerge;
    case -1:
    case 1:
        return kCodeAddDataItem;
    case 91:
        return kCodeSameColumn;
    case 92:
    case 95:
    case 96:
        return kCodeParting;
    case 93:
        return kCodeSameRow;
    case 97:
        return kCodeErrData;
    default:
        return static_cast<int>(axis);
    }
}

// Where a data item stands on the page, by identity: the data list first, then the data-item
// conditions; area 0 when it stands nowhere.
struct Place {
    int area = 0;
    int index = -1;
};

Place Locate(CQDEPLayoutNew& layout, const CDataItem* di) {
    CQDEPDataListNew* data = layout.GetDataList();
    for (int i = 0; i < data->GetCount(); ++i) {
        Item* entry = nullptr;
        data->GetObjectA(i, &entry);
        if (entry != nullptr && entry == di)
            return {kAreaData, i};
    }
    CQDEPCondListNew* conditions = layout.GetCondList();
    for (int i = 0; i < conditions->GetCount(); ++i) {
        CZovedizObject* entry = nullptr;
        int kind = 0;
        conditions->GetObjectA(i, &entry, &kind);
        if (entry != nullptr && kind == static_cast<int>(CQDEPCondListNew::kKindDataItem) && entry == di)
            return {kAreaConditions, i};
    }
    return {};
}

// A true/false setting of a condition entry: a data-item condition's own, a control-point entry's
// control point's.
bool AnyTrueFalseCondition(CQDEPCondListNew* conditions) {
    for (int i = 0; i < conditions->GetCount(); ++i) {
        CZovedizObject* entry = nullptr;
        int kind = 0;
        conditions->GetObjectA(i, &entry, &kind);
        if (entry == nullptr)
            continue;
        int mode = 0;
        if (kind == static_cast<int>(CQDEPCondListNew::kKindDataItem)) {
            mode = static_cast<CDataItem*>(static_cast<Item*>(entry))->GetCondTrueFalse();
        } else if (kind == static_cast<int>(CQDEPCondListNew::kKindDisplay)) {
            CControlPoint* point = static_cast<CQDELDisprayColObjectNew*>(entry)->GetAdmitOb();
            mode = point == nullptr ? 0 : point->GetCondTrueFalse();
        }
        if (mode == kCondAllTrue || mode == kCondAllFalse)
            return true;
    }
    return false;
}

CZovEdizException CatalogueRefusal(CZovEdizSession* session, const char* id) {
    const LUMCString text =
        CQDEDApiResource::LUMAPI_LoadString(session != nullptr ? session->GetCVT() : nullptr, id, "", "");
    return CZovEdizException(static_cast<const char*>(text), false, kCodeTextDatabase);
}

// A text database cannot aggregate against negated or all-true/all-false conditions.
void CheckTextDatabase(CZovEdizDocPageNew& page, CDataItem* di, int area) {
    if (area != kAreaData || !OnTextDatabase(di))
        return;
    CQDEPCondListNew* conditions = page.GetLayoutObject()->GetCondList();
    if (conditions->GetAndOrListObject()->IsIncludeNot() != 0)
        throw CatalogueRefusal(page.GetSession(), kNegationMessage);
    if (AnyTrueFalseCondition(conditions))
        throw CatalogueRefusal(page.GetSession(), kTrueFalseMessage);
}

// The checks every start and callback form makes first, in their order.
void CheckRequest(CZovEdizDocPageNew& page, CDataItem* di, int area, int order) {
    if (page.GetTableObject()->IsTBLOpened() != 0)
        throw lumo::Refusal(kCodeExecuting);
    if (!IsDataDetail(di))
        throw lumo::Refusal(kCodeAddDataItem);
    if (order < 0 || !IsPlacementArea(area))
        throw lumo::Refusal(kCodeParam);
}

bool OfferedByDocument(CZovEdizDocPageNew& page, CDataItem* di) {
    CZovEdizDoc* document = page.GetDocumentPtr();
    return document != nullptr && document->GetDataItemList()->CheckObject(di) != 0;
}

bool PlacedOnPage(CZovEdizDocPageNew& page, CDataItem* di) {
    const int count = page.GetDataItemNumber(kAreaAll);
    for (int i = 0; i < count; ++i)
        if (page.GetDataItem2(kAreaAll, i) == di)
            return true;
    return false;
}

// A copy of the item appended to the data-item conditions; the list's copy.
CDataItem* AppendCondition(CQDEPCondListNew* conditions, CDataItem* di) {
    StringArray none;
    const int at = conditions->GetCount();
    // The list takes a data item in the display column's place.
    auto* source = reinterpret_cast<CQDELDisprayColObjectNew*>(static_cast<CZovedizObject*>(DetailOf(di)));
    if (conditions->InsertString(at, static_cast<int>(CQDEPCondListNew::kKindDataItem), nullptr, none, none, source) ==
        0)
        throw lumo::Refusal(kCodeAddDataItem);
    Item* placed = nullptr;
    conditions->GetObjectA(at, &placed);
    return placed;
}

// A copy of the item inserted into the data list at `at` (within the list); the list's copy.
Item* InsertData(CQDEPDataListNew* data, int at, CDataItem* di) {
    if (data->LayoutInsertString(at, DetailOf(di)) == 0)
        throw lumo::Refusal(kCodeAddDataItem);
    Item* placed = nullptr;
    data->GetObjectA(at, &placed);
    return placed;
}

// The calculated items of the data list use the copy where they used the moved item, as many times
// as the copy counts uses. The copy's count stands already: the replacement does not add to it.
void RepointUses(CQDEPDataListNew* data, const Item* moved, Item* copy) {
    int left = copy->GetIsUsedInExpression();
    for (int i = 0; i < data->GetCount() && left > 0; ++i) {
        Item* user = nullptr;
        data->GetObjectA(i, &user);
        if (user == nullptr || user->IsExpObject() == 0)
            continue;
        for (int u = 0; u < user->GetSizeUseDataObjects() && left > 0; ++u) {
            if (user->GetAtUseDataObjects(u) != moved)
                continue;
            user->SetAtUseDataObjects(u, copy);
            copy->DecrementIsUsedInExpression();
            --left;
        }
    }
}

// The control points shown on the page: the column entries', the row entries', the condition
// entries' and the OR conditions', in that order.
template <class List> void AppendShownPoints(List* list, Points* out) {
    CZovEdizDocPageNew::PointerArray entries;
    list->GetDisplay(&entries);
    for (void* entry : entries)
        if (entry != nullptr)
            out->push_back(static_cast<CQDELDisprayColObjectNew*>(static_cast<CZovedizObject*>(entry))->GetAdmitOb());
}

Points ShownPoints(CQDEPLayoutNew& layout) {
    Points out;
    AppendShownPoints(layout.GetColumnList(), &out);
    AppendShownPoints(layout.GetRowList(), &out);
    AppendShownPoints(layout.GetCondList(), &out);
    AppendShownPoints(layout.GetOrCondList(), &out);
    return out;
}

// Whether the point reaches the table already; its failure is thrown again as the server's.
bool Reaches(CControlPoint* point, const LUMCString& table) {
    try {
        return point->EnableRoute(table) != 0;
    } catch (const CZovEdizException& caught) {
        throw AsServerFailure(caught);
    }
}

// The join route from each shown control point to the item's table, chosen by the callback whenever
// the dictionary offers more than one.
void SettleRoutes(CZovEdizDocPageNew& page, CDataItem* di, RouteChoice callback, void* user) {
    const LUMCString table = ParentTableOf(di);
    for (CControlPoint* point : ShownPoints(*page.GetLayoutObject())) {
        if (point == nullptr || Reaches(point, table))
            continue;
        LUMCString route;
        for (;;) {
            StringArray routes, second, third, comments, fifth, headings;
            try {
                page.CheckRouteList(point, table, route, &routes, &second, &third, &comments, &fifth, &headings);
            } catch (const CZovEdizException& caught) {
                std::string message;
                if (caught.IsOnServer())
                    caught.GetErrorMessage(&message);
                throw CZovEdizException(message.c_str(), !message.empty(), kCodeNotUse);
            }
            if (routes.GetSize() == 0)
                throw lumo::Refusal(kCodeNotUse);
            if (routes.GetSize() == 1) {
                try {
                    page.SelectRoute(point, table, routes.GetAt(0), headings.GetAt(0), comments.GetAt(0));
                } catch (const CZovEdizException&) {
                    throw lumo::Refusal(kCodeNotUse);
                }
                break;
            }
            // Nobody to choose is a choice not made.
            if (callback == nullptr)
                throw lumo::Refusal(kCodeCancel);
            int proceed = 0;
            const LUMCString asked = route;
            callback(point->GetHead(), routes, second, third, comments, fifth, headings, user, &proceed, &route);
            if (proceed == 0)
                throw lumo::Refusal(kCodeCancel);
            // The same route would ask the same question again, for ever.
            if (route.bytes() == asked.bytes())
                throw lumo::Refusal(kCodeNotUse);
        }
    }
}

// What an end operation reads back from a data item's route-choice record before the record goes.
struct RecordContents {
    CDataItem* item = nullptr;
    int area = 0;
    int order = 0;
    StringArray tables, routes, headings, comments;
    CZovEdizDocPageNew::PointerArray points;
    bool decided = true;
};

RecordContents ReadBack(CSelectItemInfo* info) {
    std::unique_ptr<CSelectItemInfo> owned(info);
    RecordContents out;
    static_cast<CSelectItemInfoDataItem*>(info)->GetDataItemInfo(&out.item, &out.area, &out.order);
    CZovEdizDocPageNew::UIntArray decided;
    info->GetRouteInfo(&out.tables, &out.points, &decided, &out.routes, &out.headings, &out.comments);
    for (unsigned int flag : decided)
        out.decided = out.decided && flag != 0;
    return out;
}

// A refusal of the plain forms: the route information of the item's table goes first.
CZovEdizException RefusalDroppingRoutes(CQDEPLayoutNew& layout, CDataItem* di, int code) {
    LUMCString table = ParentTableOf(di);
    layout.DeleteRouteInfo(table);
    return lumo::Refusal(code);
}

// The layout's check of an item coming to `area`: a refusal unless usable; usable after a merge, the
// equal control points merge now when the item goes to the data area.
void RequireUsable(CZovEdizDocPageNew& page, CDataItem* di, int area, std::vector<unsigned int>* updated) {
    const int usable = page.CheckCanUseData(di);
    if (usable != kUsable && usable != kUsableAfterMerge)
        throw RefusalDroppingRoutes(*page.GetLayoutObject(), di, usable);
    if (usable == kUsableAfterMerge && area == kAreaData)
        page.GetLayoutObject()->MakeUnique(updated);
}

// The time settings spread after a placement, which stays when that fails.
void SpreadTimeSettings(CZovEdizDocPageNew& page) {
    int status = 1;
    page.PropagateTimeInformation(&status);
    if (status != 1)
        throw lumo::InternalError(page.GetSession(), status);
}

// The decided routes of a record go to the control points that do not reach their table yet. The add
// reports a route that could not be set as 68 with the server's message; the move passes the failure
// on as it came.
void SetRecordRoutes(CZovEdizDocPageNew& page, const RecordContents& r, bool add) {
    for (int i = 0; i < r.tables.GetSize(); ++i) {
        auto* point = static_cast<CControlPoint*>(r.points.GetAt(i));
        const LUMCString table = r.tables.GetAt(i);
        if (point == nullptr || Reaches(point, table))
            continue;
        try {
            page.SelectRoute(point, table, r.routes.GetAt(i), r.headings.GetAt(i), r.comments.GetAt(i));
        } catch (const CZovEdizException& caught) {
            if (!add)
                throw;
            std::string message;
            caught.GetErrorMessage(&message);
            KestApiTrace(page.GetSession(), &page, KEST_TRACE_TRACE, 0, "CZovEdizDocPageNew::EndAddDataItem",
                         "server_msg=%s", message.c_str());
            throw CZovEdizException(message.c_str(), !message.empty(), kCodeControlPointNotUse);
        }
    }
}

} // namespace

// ---- Usability ----------------------------------------------------------------------------------

// A null item is no item the layout could take.
int CZovEdizDocPageNew::CheckCanUseData(CDataItem* di) {
    LUMO_DUMP_SCOPE("CZovEdizDocPageNew::CheckCanUseData");
    if (di == nullptr)
        return kCodeAddDataItem;
    LUMCString parent, table, id;
    di->GetPTID(&parent);
    di->GetTID(table);
    di->GetID(id);
    COLTYPE axis = static_cast<COLTYPE>(0);
    int number = 0;
    const int result = m_Layout.CheckData(id, table, parent, axis, number);
    return UsabilityOf(result, axis);
}

// ---- The route-choice protocol ------------------------------------------------------------------

void CZovEdizDocPageNew::StartAddDataItem(CDataItem* di, int destination, int order, CSelectItemInfo** info) {
    LUMO_DUMP_SCOPE("CZovEdizDocPageNew::StartAddDataItem");
    CheckRequest(*this, di, destination, order);
    if (info == nullptr)
        throw lumo::Refusal(kCodeParam);
    if (!OfferedByDocument(*this, di))
        throw lumo::Refusal(kCodeAddDataItem);
    CheckTextDatabase(*this, di, destination);
    // A text database counts its character columns only: the document's item itself takes the method.
    const unsigned short type = di->GetDataTypeOriginal();
    if (type >= kFirstCharacterType && type <= kLastCharacterType && OnTextDatabase(di))
        di->SetAggMethod(KEST_DATAITEM_METHOD_FREQ);
    *info = new (std::nothrow) CSelectItemInfoDataItem(di, destination, order, this);
}

void CZovEdizDocPageNew::StartMoveDataItem(CDataItem* di, int destination, int order, CSelectItemInfo** info) {
    LUMO_DUMP_SCOPE("CZovEdizDocPageNew::StartMoveDataItem");
    CheckRequest(*this, di, destination, order);
    if (info == nullptr)
        throw lumo::Refusal(kCodeParam);
    if (!PlacedOnPage(*this, di))
        throw lumo::Refusal(kCodeAddDataItem);
    CheckTextDatabase(*this, di, destination);
    *info = new (std::nothrow) CSelectItemInfoDataItem(di, destination, order, this);
}

CDataItem* CZovEdizDocPageNew::EndAddDataItem(CSelectItemInfo* info, std::vector<unsigned int>* updated) {
    LUMO_DUMP_SCOPE("CZovEdizDocPageNew::EndAddDataItem");
    if (updated != nullptr)
        updated->clear();
    if (info == nullptr)
        throw lumo::Refusal(kCodeParam);
    // The record goes here, also when nothing is placed.
    const RecordContents r = ReadBack(info);
    if (!r.decided)
        return nullptr;
    SetRecordRoutes(*this, r, true);
    return lumo::Translating(lumo::OnServer::kNever, [&] {
        CDataItem* placed = AddDataItem(r.item, r.area, r.order, updated);
        unsigned short form = 0, second = 0, position = 0;
        if (DetailOf(placed)->GetDataDetail(&form, &second, &position) == 0)
            throw lumo::Refusal(kCodeAddDataItem);
        return placed;
    });
}

CDataItem* CZovEdizDocPageNew::EndMoveDataItem(CSelectItemInfo* info, std::vector<unsigned int>* updated) {
    LUMO_DUMP_SCOPE("CZovEdizDocPageNew::EndMoveDataItem");
    if (updated != nullptr)
        updated->clear();
    if (info == nullptr)
        throw lumo::Refusal(kCodeParam);
    const RecordContents r = ReadBack(info);
    if (!r.decided)
        return nullptr;
    SetRecordRoutes(*this, r, false);
    return lumo::Translating(lumo::OnServer::kNever, [&] { return MoveDataItem(r.item, r.area, r.order, updated); });
}

// ---- Adding -------------------------------------------------------------------------------------

// The area is checked with the order, before the layout is asked about the item: the check of a
// first data item records the dimension hierarchy in the control points.
CDataItem* CZovEdizDocPageNew::AddDataItem(CDataItem* di, int destination, int order,
                                           std::vector<unsigned int>* updated) {
    const DumpLines dump("AddDataItem");
    if (updated != nullptr)
        updated->clear();
    if (m_ResultTable.IsTBLOpened() != 0)
        throw lumo::Refusal(kCodeExecuting);
    if (!IsDataDetail(di))
        throw lumo::Refusal(kCodeDataItem);
    if (order < 0 || !IsPlacementArea(destination))
        throw RefusalDroppingRoutes(m_Layout, di, kCodeParam);
    RequireUsable(*this, di, destination, updated);

    CDataItem* placed = nullptr;
    try {
        if (destination == kAreaConditions) {
            placed = AppendCondition(m_Layout.GetCondList(), di);
        } else {
            CQDEPDataListNew* data = m_Layout.GetDataList();
            placed = InsertData(data, order > data->GetCount() ? data->GetCount() : order, di);
        }
    } catch (const CZovEdizException& caught) {
        throw RefusalDroppingRoutes(m_Layout, di, caught.GetReturnCode());
    }
    SpreadTimeSettings(*this);
    return placed;
}

CDataItem* CZovEdizDocPageNew::AddDataItem(CDataItem* di, int destination, int order, RouteChoice callback,
                                           void* user) {
    LUMO_DUMP_SCOPE("CZovEdizDocPageNew::AddDataItem");
    CheckRequest(*this, di, destination, order);
    if (!OfferedByDocument(*this, di))
        throw lumo::Refusal(kCodeAddDataItem);
    SettleRoutes(*this, di, callback, user);
    return lumo::Translating(lumo::OnServer::kNever, [&] { return AddDataItem(di, destination, order, nullptr); });
}

// ---- Moving -------------------------------------------------------------------------------------

CDataItem* CZovEdizDocPageNew::MoveDataItem(CDataItem* di, int destination, int order,
                                            std::vector<unsigned int>* updated) {
    const DumpLines dump("MoveDataItem");
    if (updated != nullptr)
        updated->clear();
    if (m_ResultTable.IsTBLOpened() != 0)
        throw lumo::Refusal(kCodeExecuting);
    if (!IsDataDetail(di))
        throw lumo::Refusal(kCodeAddDataItem);
    if (order < 0)
        throw RefusalDroppingRoutes(m_Layout, di, kCodeParam);
    const Place from = Locate(m_Layout, di);
    if (from.area == 0)
        throw RefusalDroppingRoutes(m_Layout, di, kCodeNotFound);
    if (!IsPlacementArea(destination))
        throw RefusalDroppingRoutes(m_Layout, di, kCodeParam);
    if (from.area == kAreaData && destination == kAreaConditions && di->GetIsUsedInExpression() > 0)
        throw RefusalDroppingRoutes(m_Layout, di, kCodeUsedInExpression);
    if (!di->IsExpDataItem())
        RequireUsable(*this, di, destination, updated);

    CQDEPDataListNew* data = m_Layout.GetDataList();
    CDataItem* placed = nullptr;
    try {
        if (from.area == kAreaConditions && destination == kAreaConditions)
            return di;
        if (from.area == kAreaData && destination == kAreaData) {
            const int count = data->GetCount();
            const int to = order >= count ? count - 1 : order;
            if (to == from.index)
                return di;
            // Moving down, the copy goes behind the target, which moves up once the old entry goes.
            const bool down = to > from.index;
            Item* copy = InsertData(data, down ? to + 1 : to, di);
            RepointUses(data, DetailOf(di), copy);
            data->LayoutDeleteString(down ? from.index : from.index + 1);
            placed = copy;
        } else if (from.area == kAreaData) {
            placed = AppendCondition(m_Layout.GetCondList(), di);
            data->LayoutDeleteString(from.index);
        } else {
            const int at = order > data->GetCount() ? data->GetCount() : order;
            // One sort setting per page: the item coming in gives up its own.
            if (GetSortSettingDataItem() != nullptr)
                lumo::ClearSortOf(di, m_pDocument);
            placed = InsertData(data, at, di);
            m_Layout.GetCondList()->DeleteString(from.index);
        }
    } catch (const CZovEdizException& caught) {
        throw RefusalDroppingRoutes(m_Layout, di, caught.GetReturnCode());
    }
    SpreadTimeSettings(*this);
    return placed;
}

// The move's own failure is thrown again without its message.
CDataItem* CZovEdizDocPageNew::MoveDataItem(CDataItem* di, int destination, int order, RouteChoice callback,
                                            void* user) {
    LUMO_DUMP_SCOPE("CZovEdizDocPageNew::MoveDataItem");
    CheckRequest(*this, di, destination, order);
    if (!PlacedOnPage(*this, di))
        throw lumo::Refusal(kCodeAddDataItem);
    SettleRoutes(*this, di, callback, user);
    try {
        return MoveDataItem(di, destination, order, nullptr);
    } catch (const CZovEdizException& caught) {
        throw lumo::Refusal(caught.GetReturnCode());
    }
}

// ---- Removing -----------------------------------------------------------------------------------

// An item that is not on the page changes nothing.
void CZovEdizDocPageNew::RemoveDataItem(CDataItem* di) {
    LUMO_DUMP_SCOPE("CZovEdizDocPageNew::RemoveDataItem");
    if (m_pSession == nullptr)
        throw lumo::Refusal(kCodeNoSession);
    m_pSession->ClearServerMessage();
    if (m_ResultTable.IsTBLOpened() != 0)
        throw lumo::Refusal(kCodeExecuting);
    if (di == nullptr)
        throw lumo::Refusal(kCodeDataItem);
    // Read before the item goes with its entry.
    LUMCString table;
    di->GetPTID(&table);
    m_Layout.LayoutDelete(di);
    m_Layout.RemoveRouteInfo(table);
}
