// CZovEdizDoc: expression data items, all-value control points, the placings without route choice,
//
// An expression item lives with the client from GetExpDataItem until AddExpDataItem places a copy and
// deletes it, or CancelAddExpDataItem deletes it. An all-value control point stands in the route
// choice record of the placing started with it; the document keeps it until that record's end has
// run (the page places a copy of it), or until the document goes.
//
// The operations of this file write records with an empty text and re-wrap nothing, except the
// placings without route choice, which rebuild a failure with the catalogue texts of client kind 5.
#include <memory>
#include <string>
#include <vector>

#include "docplace.h"
#include "docresult.h"
#include "document/dataitemlist.h"
#include "document/document.h"
#include "document/layout.h"
#include "document/lists.h"
#include "document/selectiteminfo.h"
#include "objects/adminpoint.h"
#include "objects/datadetailobject.h"
#include "objects/docpage.h"
#include "serveraccess/dictionaryinfo.h"
#include "session/apiresource.h"
#include "session/apitrace.h"
#include "session/session.h"

using lum_document::DocFrame;
using lum_document::RequiredActivePage;

namespace {

constexpr int kCodeNoItemForExpression = 118;
constexpr int kCodeQueryType = 119;
constexpr int kCodeSeveralPages = 120;
constexpr int kCodeEmptyExpression = 121;
constexpr int kCodeRouteToChoose = 112;
constexpr int kCodeKindFiveOnly = 129;
constexpr int kCodeOtherTable = 58;      // KEST_ERROR_ADD_OTHERTABLE
constexpr int kCodeNoRoute = 59;         // KEST_ERROR_ADD_NOTUSE
constexpr int kCatalogueKind = 5;        // the client kind whose failures carry catalogue texts
constexpr unsigned short kExpForm = 285; // the calculated-item form, whose default accuracy a new item takes
constexpr unsigned short kMasterType = 3;
constexpr unsigned long kPublicTypeMaster = 1;

uintptr_t Ptr(const void* pointer) {
    return KestTracePointer(pointer);
}

CZovEdizException Refusal(int code, const LUMCString& message = LUMCString()) {
    return CZovEdizException(static_cast<const char*>(message), false, code);
}

bool KindFive(CZovEdizSession* session) {
    return session != nullptr && session->GetKestKind() == kCatalogueKind;
}

LUMCString Catalogue(CZovEdizSession* session, const char* id, const std::string& insert = {}) {
    return CQDEDApiResource::LUMAPI_LoadString(session->GetCVT(), id, insert.c_str(), "");
}

// Whether the data items of the active page offer an expression anything to reference.
bool HasItemForExpression(CQDELDataDetailObjectNew* item) {
    std::vector<std::string> names, aliases;
    item->GetDataItemListForExp(&names, &aliases);
    return !names.empty();
}

// The placings without route choice: what differs between the four.
struct Unchosen {
    const char* noChoiceText; // the catalogue text of a pair left to choose, before the item's name
    const char* noRouteText;  // the text of code 59, with the item's name inserted
    bool ownTextFor58;        // code 58 has LUM45069I of its own
    std::string name;         // the item's name ("" for a null item)
};

// A failure inside the placing, rebuilt for the client: the server's message first when it came from
// the server, then for client kind 5 the catalogue text of the code.
CZovEdizException Rebuilt(const CZovEdizException& caught, CZovEdizSession* session, const Unchosen& how) {
    LUMCString message;
    const int code = caught.GetReturnCode();
    if (caught.IsOnServer() && session != nullptr) {
        message += LUMCString(session->GetServerMessage());
        if (KindFive(session))
            message += LUMCString(" : ");
    }
    if (KindFive(session)) {
        if (code == lum_document::kDocCodeParam)
            message += Catalogue(session, "LUM45068I");
        else if (code == kCodeOtherTable && how.ownTextFor58)
            message += Catalogue(session, "LUM45069I");
        else if (code == kCodeNoRoute)
            message += Catalogue(session, how.noRouteText, how.name);
        else
            message += Catalogue(session, "LUM45062I", std::to_string(code));
    }
    return CZovEdizException(static_cast<const char*>(message), caught.IsOnServer(), code);
}

// The position on an axis of `count` items: past the end writes "PARAMETER INVALID" and takes the
// end; a negative one is refused.
int CheckedOrder(DocFrame& frame, int order, int count, const LUMCString& parameterText) {
    if (order > count) {
        frame.Info("%s", "PARAMETER INVALID");
        return count;
    }
    if (order < 0)
        throw Refusal(lum_document::kDocCodeParam, parameterText);
    return order;
}

void BindTo(CControlPoint* point, CZovEdizDoc* doc) {
    point->SetDocument(doc);
}
void BindTo(CDataItem* item, CZovEdizDoc* doc) {
    lum_document::DetailOf(item)->SetDocument(doc);
}

// Runs a start, asks the record whether a pair is left to choose, and runs the end: the end always
// consumes the record. A pair to choose ends with 112; any other failure is rebuilt.
template <class Result, class Start, class End>
Result* PlaceWithoutChoice(CZovEdizDoc* doc, const Unchosen& how, Start&& start, End&& end) {
    CZovEdizSession* session = doc->GetSession();
    bool toChoose = false;
    Result* placed = nullptr;
    try {
        CSelectItemInfo* info = nullptr;
        start(&info);
        std::unique_ptr<CSelectItemInfo> pending(info); // until an end takes it
        CControlPoint* point = nullptr;
        std::vector<std::string> r1, r2, r3, r4, r5, r6;
        toChoose = info->GetUndecidedRoute(&point, &r1, &r2, &r3, &r4, &r5, &r6);
        placed = end(pending.release());
    } catch (const CZovEdizException& caught) {
        throw Rebuilt(caught, session, how);
    }
    if (toChoose) {
        LUMCString message;
        if (KindFive(session))
            message = Catalogue(session, how.noChoiceText) + LUMCString(how.name);
        throw Refusal(kCodeRouteToChoose, message);
    }
    if (placed != nullptr)
        BindTo(placed, doc);
    return placed;
}

std::string NameOf(CControlPoint* point) {
    return point == nullptr ? std::string() : point->GetName().bytes();
}

std::string NameOf(CDataItem* item) {
    if (item == nullptr)
        return {};
    LUMCString name;
    item->GetName(&name);
    return name.bytes();
}

} // namespace

// ---- Expression data items ----------------------------------------------------------------------

CDataItem* CZovEdizDoc::GetExpDataItem() {
    DocFrame frame(this, m_pSession, lum_document::kDocGetExpDataItem, "GetExpDataItem");
    frame.WithoutLabels().Enter("%s", "");
    frame.CheckSession();
    if (RequiredActivePage(this)->GetQueryType() != 0)
        throw Refusal(kCodeQueryType);
    if (GetDocumentPageNumber() > 1)
        throw Refusal(kCodeSeveralPages);
    auto item = std::make_unique<CQDELDataDetailObjectNew>();
    item->SetSession(m_pSession);
    item->SetDocument(this);
    item->SetAsExpObject();
    unsigned short type = 0, precision = 0, scale = 0;
    item->GetAccuracy(kExpForm, &type, &precision, &scale);
    item->SetAccuracy(type, precision, scale);
    if (!HasItemForExpression(item.get()))
        throw Refusal(kCodeNoItemForExpression);
    CDataItem* made = item.release();
    frame.Exit("return " KEST_TRACE_PTR, Ptr(made));
    return made;
}

CDataItem* CZovEdizDoc::AddExpDataItem(CDataItem* item) {
    DocFrame frame(this, m_pSession, lum_document::kDocAddExpDataItem, "AddExpDataItem");
    frame.WithoutLabels().Enter("expitem = " KEST_TRACE_PTR, Ptr(item));
    frame.CheckSession();
    CQDELDataDetailObjectNew* detail = lum_document::DetailOf(item);
    if (detail == nullptr || !detail->IsExpDataItem())
        throw Refusal(lum_document::kDocCodeType);
    // A valid expression references at least one item, so its format is never empty.
    if (detail->GetExpFormat().IsEmpty())
        throw Refusal(kCodeEmptyExpression);
    CZovEdizDocPageNew* page = RequiredActivePage(this);
    if (page->GetQueryType() != 0)
        throw Refusal(kCodeQueryType);
    if (GetDocumentPageNumber() > 1)
        throw Refusal(kCodeSeveralPages);
    if (!HasItemForExpression(detail))
        throw Refusal(kCodeNoItemForExpression);
    if (lum_document::IsExecuting(page))
        throw Refusal(lum_document::kDocCodeExecuting);
    const int position = GetDataItemNumber(4);
    CQDEPDataListNew* list = page->GetLayoutObject()->GetDataList();
    list->LayoutInsertString(position, detail);
    CQDELDataDetailObjectNew* copy = nullptr;
    list->GetObjectA(position, &copy);
    // The copy holds the used items, with the counts the client's item raised.
    delete detail;
    frame.Exit("return " KEST_TRACE_PTR, Ptr(copy));
    return copy;
}

// The item's uses are given up first: the items it references would otherwise stay counted as used.
void CZovEdizDoc::CancelAddExpDataItem(CDataItem* item) {
    DocFrame frame(this, m_pSession, lum_document::kDocCancelAddExpDataItem, "CancelAddExpDataItem");
    frame.WithoutLabels().Enter("expitem = " KEST_TRACE_PTR, Ptr(item));
    frame.CheckSession();
    CQDELDataDetailObjectNew* detail = lum_document::DetailOf(item);
    if (detail == nullptr || !detail->IsExpDataItem())
        throw Refusal(lum_document::kDocCodeType);
    detail->RemoveAllUseDataObjects();
    delete detail;
    frame.Exit("%s", "");
}

// ---- Placing without route choice ---------------------------------------------------------------

CControlPoint* CZovEdizDoc::AddCPWithoutSelectRoute(CControlPoint* point, int destination, int order, int master) {
    DocFrame frame(this, m_pSession, lum_document::kDocAddCPWithoutSelectRoute, "AddCPWithoutSelectRoute");
    frame.WithoutLabels().Enter("pCPoint=" KEST_TRACE_PTR ", dest=%d, order=%d, master=%d", Ptr(point), destination,
                                order, master);
    frame.CheckSession();
    const LUMCString parameterText = KindFive(m_pSession) ? Catalogue(m_pSession, "LUM45068I") : LUMCString();
    if (destination < 1 || destination > 3 || (master != 0 && master != 1) ||
        (point != nullptr && master == 1 && point->GetType() != kMasterType))
        throw Refusal(lum_document::kDocCodeParam, parameterText);
    order = CheckedOrder(frame, order, GetControlPointNumber(destination), parameterText);
    const Unchosen how{"LUM45078I", "LUM45085I", true, NameOf(point)};
    CControlPoint* placed = PlaceWithoutChoice<CControlPoint>(
        this, how, [&](CSelectItemInfo** info) { StartAddControlPoint(point, destination, order, info, master); },
        [&](CSelectItemInfo* info) { return EndAddControlPoint(info); });
    frame.Exit("return " KEST_TRACE_PTR, Ptr(placed));
    return placed;
}

CControlPoint* CZovEdizDoc::MoveCPWithoutSelectRoute(CControlPoint* point, int kind, int destination, int order,
                                                     bool flag) {
    DocFrame frame(this, m_pSession, lum_document::kDocMoveCPWithoutSelectRoute, "MoveCPWithoutSelectRoute");
    frame.WithoutLabels().Enter("pCPoint=" KEST_TRACE_PTR ", kind=%d, dest=%d, order=%d", Ptr(point), kind, destination,
                                order);
    frame.CheckSession();
    if (!KindFive(m_pSession))
        throw Refusal(kCodeKindFiveOnly);
    const LUMCString parameterText = Catalogue(m_pSession, "LUM45068I");
    const bool masterType = point != nullptr && point->GetControlPointType() == kPublicTypeMaster;
    if ((masterType && kind != 0 && kind != 1) || destination < 1 || destination > 3)
        throw Refusal(lum_document::kDocCodeParam, parameterText);
    order = CheckedOrder(frame, order, GetControlPointNumber(destination), parameterText);
    const int moveKind = masterType ? kind : 0;
    const Unchosen how{"LUM45078I", "LUM45085I", false, NameOf(point)};
    CControlPoint* moved = PlaceWithoutChoice<CControlPoint>(
        this, how, [&](CSelectItemInfo** info) { StartMoveControlPoint(point, moveKind, destination, order, info); },
        [&](CSelectItemInfo* info) { return EndMoveControlPoint(info, flag); });
    frame.Exit("return " KEST_TRACE_PTR, Ptr(moved));
    return moved;
}

namespace {

template <class Start, class End>
CDataItem* DataItemWithoutChoice(CZovEdizDoc* doc, unsigned id, const char* method, CDataItem* item, int destination,
                                 int order, Start&& start, End&& end) {
    CZovEdizSession* session = doc->GetSession();
    DocFrame frame(doc, session, id, method);
    frame.WithoutLabels().Enter("pDItem=" KEST_TRACE_PTR ", dest=%d, order=%d", Ptr(item), destination, order);
    frame.CheckSession();
    const LUMCString parameterText = KindFive(session) ? Catalogue(session, "LUM45068I") : LUMCString();
    if (destination != 3 && destination != 4)
        throw Refusal(lum_document::kDocCodeParam, parameterText);
    order = CheckedOrder(frame, order, doc->GetDataItemNumber(destination), parameterText);
    const Unchosen how{"LUM45081I", "LUM45086I", true, NameOf(item)};
    CDataItem* placed = PlaceWithoutChoice<CDataItem>(
        doc, how, [&](CSelectItemInfo** info) { start(order, info); }, end);
    frame.Exit("return " KEST_TRACE_PTR, Ptr(placed));
    return placed;
}

} // namespace

CDataItem* CZovEdizDoc::AddDIWithoutSelectRoute(CDataItem* item, int destination, int order) {
    return DataItemWithoutChoice(
        this, lum_document::kDocAddDIWithoutSelectRoute, "AddDIWithoutSelectRoute", item, destination, order,
        [&](int at, CSelectItemInfo** info) { StartAddDataItem(item, destination, at, info); },
        [&](CSelectItemInfo* info) { return EndAddDataItem(info, nullptr); });
}

CDataItem* CZovEdizDoc::MoveDIWithoutSelectRoute(CDataItem* item, int destination, int order) {
    return DataItemWithoutChoice(
        this, lum_document::kDocMoveDIWithoutSelectRoute, "MoveDIWithoutSelectRoute", item, destination, order,
        [&](int at, CSelectItemInfo** info) { StartMoveDataItem(item, destination, at, info); },
        [&](CSelectItemInfo* info) { return EndMoveDataItem(info, nullptr); });
}

// ---- All-value control points -------------------------------------------------------------------

// A dictionary that cannot describe the all-value column leaves nothing to build the control point
// from: the request's failure is the caller's (17, with the server's message when it sent one).
CControlPoint* CZovEdizDoc::MakeAllValueControlPoint(CDataItem* item) {
    if (item == nullptr)
        throw Refusal(lum_document::kDocCodeParam);
    if (m_pSession == nullptr)
        throw Refusal(lum_document::kDocCodeNoSession);
    CQDELDataDetailObjectNew* detail = lum_document::DetailOf(item);
    LUMCString table, relation, id;
    detail->GetPTID(&table);
    detail->GetRelID(&relation);
    detail->GetID(id);
    std::uint32_t pointId = 0;
    LUMCString route, name;
    std::int32_t dictionaryType = 0, dataType = 0, recordDate = 0;
    int marker = 0;
    unsigned short typeCode = 0;
    CQDEIDictionaryInfo info;
    if (info.GetDataAllValueInfo(m_pSession->GetCVT(), m_pSession->GetRegMegPtr(), table, relation, id, &pointId,
                                 &route, &dictionaryType, &name, &marker, &dataType, &typeCode, &recordDate) == 0) {
        const std::string message = m_pSession->GetServerMessage();
        throw CZovEdizException(message.c_str(), !message.empty(), lum_document::kDocCodeControlPoint);
    }
    auto* point = new CQDELAdminPointObjectNew();
    point->SetSession(m_pSession);
    point->SetDocument(this);
    point->SetData(pointId, name, static_cast<unsigned long>(dataType), typeCode,
                   static_cast<unsigned long>(dictionaryType));
    point->SetIsRecordDate(recordDate == 1 ? 1 : 0);
    LUMCString heading, comment;
    point->SetRoute(table, route, heading, comment);
    return point;
}

void CZovEdizDoc::StartAddControlPointDataAllValue(CDataItem* item, int destination, int order, CSelectItemInfo** info,
                                                   int master) {
    DocFrame frame(this, m_pSession, lum_document::kDocStartAddControlPointDataAllValue,
                   "StartAddControlPointDataAllValue");
    frame.Enter("(" KEST_TRACE_PTR ",%d,%d,%d,xxxx)", Ptr(item), destination, order, master);
    frame.CheckSessionWithBareRecord();
    frame.Rewrapping(lum_document::RewrapRule::kB, nullptr, [&] {
        if (m_DataItemList.CheckObject(lum_document::DetailOf(item)) == 0)
            throw Refusal(lum_document::kDocCodeNotFound);
        std::unique_ptr<CControlPoint> point(MakeAllValueControlPoint(item));
        RequiredActivePage(this)->StartAddControlPointDataAllValue(point.get(), destination, order, info, master);
        m_AllValuePoints.push_back({*info, point.release()});
    });
    frame.Exit("r:" KEST_TRACE_PTR, Ptr(info));
}

CZovEdizDoc::AllValuePoints::~AllValuePoints() {
    for (const AllValuePoint& made : *this)
        delete made.point;
}

void CZovEdizDoc::AllValuePoints::Release(CSelectItemInfo* record) {
    for (auto it = begin(); it != end(); ++it) {
        if (it->record == record) {
            delete it->point;
            erase(it);
            return;
        }
    }
}
