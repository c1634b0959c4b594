// The route choice records of placing a control point or a data item on a page: the pairs of a
// table and a control point that need a join route, decided from what the control point keeps, from
// a single candidate, or from the client's picks, one pair at a time.
#include <new>
#include <string>

#include "docframe.h"
#include "document/layout.h"
#include "document/lists.h"
#include "document/orcondlist.h"
#include "document/selectiteminfo.h"
#include "lumvw.h"
#include "mfc_types.h"
#include "objects/adminpoint.h"
#include "objects/controlpoint.h"
#include "objects/dataitem.h"
#include "objects/displaycolumn.h"
#include "objects/docpage.h"
#include "serveraccess/getinfo.h"
#include "session/exception.h"
#include "session/session.h"

namespace {

// The function ids 9010 and 9011 mark this class's records in the API trace; the trace test picks
// its records out by them.
constexpr unsigned kGetUndecidedRoute = 9010;
constexpr unsigned kSetRoute = 9011;

constexpr int kCodeParam = 38;              // KEST_ERROR_PARAM
constexpr int kCodeNotUse = 59;             // KEST_ERROR_ADD_NOTUSE
constexpr int kCodeControlPointNotUse = 68; // KEST_ERROR_CONTROLPOINT_NOTUSE

// DecideRoute demands a closing date only when GetControlPointType answers this value.
constexpr unsigned long kPublicTypeTime = 5;

constexpr char kClassName[] = "CSelectItemInfo";

using StringArray = CSelectItemInfo::StringArray;

// A record without a page yields a null session instead of a dereference, and DecideRoute counts a
// null session as no closing date found.
CZovEdizSession* SessionOf(CZovEdizDocPageNew* page) {
    return page == nullptr ? nullptr : page->GetSession();
}

// The target is emptied before the append, so source and target must be different arrays.
void Copy(const StringArray& from, StringArray* to) {
    to->RemoveAll();
    to->Append(from);
}

void Copy(const StringArray& from, CStringArray* to) {
    to->RemoveAll();
    for (const LUMCString& text : from)
        to->Add(CString(static_cast<const char*>(text)));
}

void Copy(const StringArray& from, std::vector<std::string>* to) {
    to->clear();
    for (const LUMCString& text : from)
        to->emplace_back(text.bytes());
}

// The control points of a list's display entries, in order.
template <class List> void AppendPoints(List* list, std::vector<CControlPoint*>* out) {
    // Appends to the output rather than replacing it, which lets the data item's record gather
    // columns, rows and OR conditions in one vector. Null entries are skipped.
    LUMCArray<void*, void*> entries;
    list->GetDisplay(&entries);
    for (void* entry : entries)
        if (entry != nullptr)
            out->push_back(static_cast<CQDELDisprayColObjectNew*>(entry)->GetAdmitOb());
}

} // namespace

// ---- The pairs --------------------------------------------------------------------------------------

CSelectItemInfo::CSelectItemInfo() : m_pPage(nullptr), m_pPendingControlPoint(nullptr) {}

CSelectItemInfo::~CSelectItemInfo() = default;

// The page is borrowed: the record does not delete it, and it must outlive the record because the
// session and CheckRouteList are reached through it.
void CSelectItemInfo::SetDocument(CZovEdizDocPageNew* page) {
    m_pPage = page;
}

CZovEdizDocPageNew* CSelectItemInfo::GetDocument() {
    return m_pPage;
}

// A pair is identified by the control point's address and the exact bytes of the table name. A
// repeated pair is dropped, so the lookups in the other methods can stop at their first match.
void CSelectItemInfo::AddInfo(LUMCString table, CControlPoint* controlPoint) {
    for (int i = 0; i < m_Tables.GetSize(); ++i)
        if (m_ControlPoints.GetAt(i) == controlPoint && m_Tables.GetAt(i).bytes() == table.bytes())
            return;
    // The six arrays are parallel: index i describes one pair in all of them, so they must grow
    // together. A new pair starts undecided (0) with an empty route.
    m_Tables.Add(table);
    m_ControlPoints.Add(controlPoint);
    m_Decided.Add(0);
    m_Routes.Add(LUMCString());
    m_RouteHeadings.Add(LUMCString());
    m_RouteComments.Add(LUMCString());
}

// The lists share their indexes. A non-empty route alone does not mean a decision, since SetRoute
// stores a pick while the flag is still 0; read the decided list with it.
void CSelectItemInfo::GetRouteInfo(StringArray* tables, LUMCArray<void*, void*>* controlPoints,
                                   LUMCArray<unsigned int, unsigned int>* decided, StringArray* routes,
                                   StringArray* headings, StringArray* comments) {
    Copy(m_Tables, tables);
    controlPoints->RemoveAll();
    controlPoints->Append(m_ControlPoints);
    decided->RemoveAll();
    decided->Append(m_Decided);
    Copy(m_Routes, routes);
    Copy(m_RouteHeadings, headings);
    Copy(m_RouteComments, comments);
}

// An unknown pair and an undecided one both answer 0.
int CSelectItemInfo::IsDecideRoute(LUMCString table, CControlPoint* controlPoint) {
    for (int i = 0; i < m_Tables.GetSize(); ++i)
        if (m_ControlPoints.GetAt(i) == controlPoint && m_Tables.GetAt(i).bytes() == table.bytes())
            return static_cast<int>(m_Decided.GetAt(i));
    return 0;
}

// Stores the route without setting the decided flag. The next GetUndecidedRoute sends it along as
// the pick, and only the answer to that settles the pair. An unknown pair is ignored.
void CSelectItemInfo::SetInfo(LUMCString table, CControlPoint* controlPoint, LUMCString route) {
    for (int i = 0; i < m_Tables.GetSize(); ++i)
        if (m_ControlPoints.GetAt(i) == controlPoint && m_Tables.GetAt(i).bytes() == table.bytes()) {
            m_Routes.SetAt(i, route);
            return;
        }
}

// A time control point is usable along a route only when the route leads to its closing dates.
void CSelectItemInfo::DecideRoute(LUMCString table, CControlPoint* controlPoint, LUMCString route, LUMCString heading,
                                  LUMCString comment) {
    for (int i = 0; i < m_Tables.GetSize(); ++i) {
        if (m_ControlPoints.GetAt(i) != controlPoint || m_Tables.GetAt(i).bytes() != table.bytes())
            continue;
        // The check comes before any result is stored, so a time point without a closing date
        // never gets its flag set here.
        if (controlPoint->GetControlPointType() == kPublicTypeTime) {
            CZovEdizSession* session = SessionOf(m_pPage);
            DICCloseDateInfo closeDate{};
            const bool found = session != nullptr && CQDEIGetInfo().GetCloseDate(
                                                         session->GetCVT(), session->GetRegMegPtr(),
                                                         controlPoint->GetViewPointId(), table, route, &closeDate) != 0;
            if (!found) {
                // The route is cleared before the throw, so a refused pick is not sent again when
                // the pair is next asked about.
                m_Routes.SetAt(i, LUMCString());
                const std::string message = session == nullptr ? std::string() : session->GetServerMessage();
                // The exception counts as a server error only when the session holds a message;
                // without a session the text is empty and the flag false.
                throw CZovEdizException(message.c_str(), !message.empty(), kCodeControlPointNotUse);
            }
        }
        m_Routes.SetAt(i, route);
        m_Decided.SetAt(i, 1);
        m_RouteHeadings.SetAt(i, heading);
        m_RouteComments.SetAt(i, comment);
        return;
    }
}

// ---- The choice -------------------------------------------------------------------------------------

int CSelectItemInfo::GetUndecidedRoute(CControlPoint** controlPoint, StringArray* routes, StringArray* list2,
                                       StringArray* list3, StringArray* comments, StringArray* list5,
                                       StringArray* headings) {
    // Walks the pairs in order and settles what needs no client. The first pair with two or more
    // candidates is handed out with 1; 0 means nothing is left to choose. The client alternates
    // this call with SetRoute until it gets 0.
    lum_document::DocFrame frame(this, SessionOf(m_pPage), kGetUndecidedRoute, "GetUndecidedRoute", kClassName);
    frame.Enter("%s", "");
    frame.CheckSession();
    *controlPoint = nullptr;
    // Clearing up front means that a 0 or an exception leaves no candidates of an earlier pair in
    // these lists.
    for (StringArray* list : {routes, list2, list3, comments, list5, headings})
        list->RemoveAll();

    for (int i = 0; i < m_Tables.GetSize(); ++i) {
        // Decisions survive from call to call, even when a later pair throws, so a repeated call
        // resumes at the first open pair.
        if (m_Decided.GetAt(i) != 0)
            continue;
        LUMCString table = m_Tables.GetAt(i);
        auto* point = static_cast<CControlPoint*>(m_ControlPoints.GetAt(i));
        LUMCString kept, keptHeading, keptComment;
        // A route the control point already keeps wins over asking for candidates, but still
        // passes through DecideRoute and its closing date check.
        if (point->GetRoute(table, &kept, &keptHeading, &keptComment) != 0) {
            DecideRoute(table, point, kept, keptHeading, keptComment);
            continue;
        }
        StringArray t1, t2, t3, t4, t5, t6;
        try {
            // The pair's stored route is empty on the first round and holds the client's pick
            // after SetRoute, which lets the answer shrink to one candidate.
            m_pPage->CheckRouteList(point, table, m_Routes.GetAt(i), &t1, &t2, &t3, &t4, &t5, &t6);
        } catch (const CZovEdizException& caught) {
            // Both branches end in code 59; only a server error keeps its message.
            if (caught.IsOnServer()) {
                std::string message;
                caught.GetErrorMessage(&message);
                throw CZovEdizException(message.c_str(), true, kCodeNotUse);
            }
            throw CZovEdizException("", false, kCodeNotUse);
        }
        if (t1.GetSize() == 0)
            throw CZovEdizException("", false, kCodeNotUse);
        if (t1.GetSize() == 1) {
            // The lists come as routes first, comments fourth and headings sixth, while
            // DecideRoute takes route, heading, comment.
            DecideRoute(table, point, t1.GetAt(0), t6.GetAt(0), t4.GetAt(0));
            continue;
        }
        // SetRoute receives only a route text, so the pair it belongs to and the candidates it may
        // name are remembered here.
        m_PendingTable = table;
        m_pPendingControlPoint = point;
        Copy(t1, &m_PendingRoutes);
        *controlPoint = point;
        Copy(t1, routes);
        Copy(t2, list2);
        Copy(t3, list3);
        Copy(t4, comments);
        Copy(t5, list5);
        Copy(t6, headings);
        frame.Exit("%s", "return TRUE");
        return 1;
    }
    frame.Exit("%s", "return FALSE");
    return 0;
}

// The native form, its six lists copied into the caller's kind of list.
template <class List>
int CSelectItemInfoUndecided(CSelectItemInfo& info, CControlPoint** controlPoint, List* r1, List* r2, List* r3,
                             List* r4, List* r5, List* r6) {
    // The results go through local lists, so an exception leaves the caller's lists as they were.
    StringArray t1, t2, t3, t4, t5, t6;
    const int result = info.GetUndecidedRoute(controlPoint, &t1, &t2, &t3, &t4, &t5, &t6);
    Copy(t1, r1);
    Copy(t2, r2);
    Copy(t3, r3);
    Copy(t4, r4);
    Copy(t5, r5);
    Copy(t6, r6);
    return result;
}

int CSelectItemInfo::GetUndecidedRoute(CControlPoint** controlPoint, CStringArray* routes, CStringArray* list2,
                                       CStringArray* list3, CStringArray* comments, CStringArray* list5,
                                       CStringArray* headings) {
    return CSelectItemInfoUndecided(*this, controlPoint, routes, list2, list3, comments, list5, headings);
}

bool CSelectItemInfo::GetUndecidedRoute(CControlPoint** controlPoint, std::vector<std::string>* routes,
                                        std::vector<std::string>* list2, std::vector<std::string>* list3,
                                        std::vector<std::string>* comments, std::vector<std::string>* list5,
                                        std::vector<std::string>* headings) {
    return CSelectItemInfoUndecided(*this, controlPoint, routes, list2, list3, comments, list5, headings) == 1;
}

// Accepts only a byte-exact candidate of the pair last handed out, else throws 38; before any pair
// was handed out every route is refused. The pick narrows the pair but does not decide it.
void CSelectItemInfo::SetRoute(LUMCString route) {
    lum_document::DocFrame frame(this, SessionOf(m_pPage), kSetRoute, "SetRoute", kClassName);
    frame.Enter("select_route:%s", static_cast<const char*>(route));
    frame.CheckSession();
    bool pending = false;
    for (const LUMCString& candidate : m_PendingRoutes)
        pending = pending || candidate.bytes() == route.bytes();
    if (!pending)
        throw CZovEdizException("", false, kCodeParam);
    SetInfo(m_PendingTable, m_pPendingControlPoint, route);
    frame.Exit("%s", "");
}

void CSelectItemInfo::SetRoute(CString route) {
    SetRoute(LUMCString(static_cast<const char*>(route)));
}

void CSelectItemInfo::SetRoute(const char* route) {
    // A null pointer is treated as an empty text and then has to match a candidate like any other.
    SetRoute(LUMCString(route == nullptr ? "" : route));
}

// ---- The control point's record ---------------------------------------------------------------------

CSelectItemInfoControlPoint::CSelectItemInfoControlPoint(CControlPoint* controlPoint, int master, int destination,
                                                         int order, CZovEdizDocPageNew* page)
    : m_pControlPoint(controlPoint), m_nMaster(master), m_nDestination(destination), m_nOrder(order) {
    // Pairs one control point with many tables: the page's parent tables first, then tables that
    // only condition data items bring in. That order is also the order of the client's questions.
    SetDocument(page);
    StringArray tables;
    page->GetParentTableList(&tables);
    CQDEPCondListNew* conditions = page->GetLayoutObject()->GetCondList();
    for (int i = 0; i < conditions->GetCount(); ++i) {
        CZovedizObject* entry = nullptr;
        int kind = 0;
        conditions->GetObjectA(i, &entry, &kind);
        // The kind must be tested before the cast below, because the condition list also holds
        // entries that are not data items.
        if (entry == nullptr || kind != static_cast<int>(CQDEPCondListNew::kKindDataItem))
            continue;
        LUMCString table;
        static_cast<CDataItem*>(entry)->GetPTID(&table);
        bool listed = false;
        for (const LUMCString& known : tables)
            listed = listed || known.bytes() == table.bytes();
        if (!listed)
            tables.Add(table);
    }
    for (const LUMCString& table : tables)
        AddInfo(table, controlPoint);
}

CSelectItemInfoControlPoint::~CSelectItemInfoControlPoint() = default;

void CSelectItemInfoControlPoint::GetControlPointInfo(CControlPoint** controlPoint, int* master, int* destination,
                                                      int* order) {
    *controlPoint = m_pControlPoint;
    *master = m_nMaster;
    *destination = m_nDestination;
    *order = m_nOrder;
}

// ---- The data item's record -------------------------------------------------------------------------

CSelectItemInfoDataItem::CSelectItemInfoDataItem(CDataItem* dataItem, int destination, int order,
                                                 CZovEdizDocPageNew* page)
    : m_pDataItem(dataItem), m_nDestination(destination), m_nOrder(order) {
    SetDocument(page);
    // Such an item gets no pairs, so GetUndecidedRoute answers 0 at once.
    if (dataItem->IsExpDataItem())
        return;
    CQDEPLayoutNew* layout = page->GetLayoutObject();
    // The reverse of the control point's record: one table, the data item's parent, against every
    // control point gathered from columns, rows, conditions and OR conditions, in that order.
    std::vector<CControlPoint*> points;
    AppendPoints(layout->GetColumnList(), &points);
    AppendPoints(layout->GetRowList(), &points);
    LUMCArray<void*, void*> conditions;
    layout->GetCondList()->GetDisplay(&conditions);
    for (void* entry : conditions)
        if (entry != nullptr)
            points.push_back(static_cast<CQDELDisprayColObjectNew*>(static_cast<CZovedizObject*>(entry))->GetAdmitOb());
    AppendPoints(layout->GetOrCondList(), &points);
    LUMCString table;
    dataItem->GetParentTable(&table);
    // A control point gathered more than once still gives one pair, since AddInfo drops repeats.
    for (CControlPoint* point : points)
        AddInfo(table, point);
}

CSelectItemInfoDataItem::~CSelectItemInfoDataItem() = default;

void CSelectItemInfoDataItem::GetDataItemInfo(CDataItem** dataItem, int* destination, int* order) {
    *dataItem = m_pDataItem;
    *destination = m_nDestination;
    *order = m_nOrder;
}
