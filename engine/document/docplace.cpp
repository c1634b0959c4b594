// CZovEdizDoc: placing, moving and removing items on the active page, the route questions, the
// lookups of items by heading and by pointer, and the time settings.
//
// The page checks every request and edits its layout; the document adds its call frame, the checks
// that need the expression uses of data items, the treatment of several pages where their row axes
// and time spans must stay alike, and the re-wrap of the page's refusals (on server exactly when a
// message came with them). The ends of the data-item placings pass the page's exceptions on as they
// came.
#include <cstdio>
#include <string>
#include <vector>

#include "docplace.h"
#include "docresult.h"
#include "document/document.h"
#include "document/layout.h"
#include "document/lists.h"
#include "lumcmfc_convert.h"
#include "mfc_types.h"
#include "objects/adminpoint.h"
#include "objects/datadetailobject.h"
#include "objects/docpage.h"
#include "serveraccess/getinfo.h"
#include "session/apitrace.h"
#include "session/session.h"

using lum_document::DocFrame;
using lum_document::RequiredActivePage;
using lum_document::RewrapRule;

namespace {

using StringArray = CZovEdizDoc::StringArray;
using Points = LUMCArray<void*, void*>;

// GetControlPointForTimeSpan hands this name to IsKindOf as text, so the compiler does not tie it
// to the class: if the class is renamed, the string has to follow by hand.
constexpr char kTimePointClass[] = "CQDELTimePointObjectNew";
// Filled by PropagateTimeInformation with the page's status, the session's error code and the
// session's error text, in that order.
constexpr char kInternalErrorFormat[] = "Internal Error (%d:%d) - %s";

// Every pointer printed with KEST_TRACE_PTR in this code goes through here first, so that the
// argument has the integer type the format expects. Passing a raw pointer to such a format would
// break the match between the two.
uintptr_t Ptr(const void* pointer) {
    return KestTracePointer(pointer);
}

// The control points of a list, in list order.
template <class List> Points PointsOf(List* list) {
    // The list fills an array of our own, so the caller holds a snapshot: entries removed from the
    // list later do not shift the positions in it. The objects are still the list's own, and the
    // snapshot does not keep them alive.
    Points points;
    list->GetViewPoint(&points);
    return points;
}

// Compares addresses and reads nothing through them. A null `object` would match a null entry, so
// the callers rule out null before they ask.
bool Contains(const Points& points, const void* object) {
    for (void* entry : points)
        if (entry == object)
            return true;
    return false;
}

// The position of `object` among the points, or -1.
int PositionOf(const Points& points, const void* object) {
    for (int i = 0; i < points.GetSize(); ++i)
        if (points.GetAt(i) == object)
            return i;
    return -1;
}

// The data items of the condition list (its entries of kind 0).
Points ConditionItems(CQDEPCondListNew* list) {
    Points items;
    for (int i = 0; i < list->GetCount(); ++i) {
        // Both variables are reset for each entry, so nothing carries over from the one before.
        // The kind starts at 0, which is also the kind of a data item; the null test on the entry
        // is therefore what keeps out a position for which no object was handed back.
        CZovedizObject* entry = nullptr;
        int kind = 0;
        list->GetObjectA(i, &entry, &kind);
        if (entry != nullptr && kind == static_cast<int>(CQDEPCondListNew::kKindDataItem))
            items.Add(entry);
    }
    return items;
}

// Asks the document for its page array on every call, so the answer fits the pages as they are
// now. An index at or past the end gives null (index 2 with two pages, for example); a negative
// index is not caught and must not be passed.
CZovEdizDocPageNew* PageAt(CZovEdizDoc* doc, int index) {
    LUMCArray<void*, void*> pages;
    doc->GetDocumentPageArray(&pages);
    return index < pages.GetSize() ? static_cast<CZovEdizDocPageNew*>(pages.GetAt(index)) : nullptr;
}

} // namespace

// ---- Shared helpers -----------------------------------------------------------------------------

namespace lum_document {

// An unchecked downcast: every data item given to the document must really be of the
// implementation class. Null stays null, which RemoveDataItem relies on. The address may change in
// the cast, so compare with list entries only after it.
CQDELDataDetailObjectNew* DetailOf(CDataItem* item) {
    return static_cast<CQDELDataDetailObjectNew*>(item);
}

// A page counts as executing for as long as its table is open. The removals ask this before they
// touch a list or a use entry.
bool IsExecuting(CZovEdizDocPageNew* page) {
    return page->GetTableObject()->IsTBLOpened() != 0;
}

// Clears `item` out of the use lists of all other calculated items on the page. The item's own use
// list is not touched; TakeUses does that part. To be called before the item is deleted, since the
// entries are plain pointers.
void ForgetUses(CZovEdizDocPageNew* page, CQDELDataDetailObjectNew* item) {
    CQDEPDataListNew* list = page->GetLayoutObject()->GetDataList();
    for (int i = 0; i < list->GetCount(); ++i) {
        CQDELDataDetailObjectNew* calculated = nullptr;
        list->GetObjectA(i, &calculated);
        if (calculated == nullptr || calculated == item || calculated->IsExpObject() == 0)
            continue;
        const int count = calculated->GetSizeUseDataObjects();
        // The new list has the same length as the old one, with null where the item stood, so that
        // the other entries keep their positions. With uses A, X, B and X being removed, `kept`
        // becomes A, null, B, not A, B. An item used twice is nulled at both places.
        Points kept;
        bool pointsAtItem = false;
        for (int k = 0; k < count; ++k) {
            CQDELDataDetailObjectNew* used = calculated->GetAtUseDataObjects(k);
            pointsAtItem = pointsAtItem || used == item;
            kept.Add(used == item ? nullptr : used);
        }
        if (!pointsAtItem)
            continue;
        // Emptying and refilling keeps every other used item's count as it was.
        calculated->RemoveAllUseDataObjects();
        // Goes in as one block from position 0, so the nulls land at the positions the item held.
        calculated->InsertAtUseDataObjects(0, &kept);
    }
}

// Empties the item's use list and returns what was in it, in list order. The copy is made before
// the list is cleared because it is the only record left; RemoveDataItem keeps it until the page
// has accepted the removal.
std::vector<CQDELDataDetailObjectNew*> TakeUses(CQDELDataDetailObjectNew* item) {
    std::vector<CQDELDataDetailObjectNew*> uses;
    const int count = item->GetSizeUseDataObjects();
    for (int k = 0; k < count; ++k)
        uses.push_back(item->GetAtUseDataObjects(k));
    item->RemoveAllUseDataObjects();
    return uses;
}

// The counterpart of TakeUses: meant for an item whose list that call emptied, and adding in the
// order taken, so that uses A, B come back as A, B.
void GiveBackUses(CQDELDataDetailObjectNew* item, const std::vector<CQDELDataDetailObjectNew*>& uses) {
    for (CQDELDataDetailObjectNew* used : uses)
        item->AddUseDataObjects(used);
}

} // namespace lum_document

// ---- Two-step placing ---------------------------------------------------------------------------

void CZovEdizDoc::StartAddControlPoint(CControlPoint* point, int destination, int order, CSelectItemInfo** info,
                                       int master) {
    // First half of a two-step placing: the page sets up the record behind `info`, and the caller
    // passes that record to EndAddControlPoint. Of the methods here, only this one checks the
    // session through CheckSessionWithBareRecord. The active page is looked up inside the
    // re-wrapped call, so a refusal from that lookup is re-wrapped as well.
    DocFrame frame(this, m_pSession, lum_document::kDocStartAddControlPoint, "StartAddControlPoint");
    frame.Enter("(" KEST_TRACE_PTR ",%d,%d,%d,xxxx)", Ptr(point), destination, order, master);
    frame.CheckSessionWithBareRecord();
    frame.Rewrapping(RewrapRule::kB, nullptr,
                     [&] { RequiredActivePage(this)->StartAddControlPoint(point, destination, order, info, master); });
    frame.Exit("r:" KEST_TRACE_PTR, Ptr(info));
}

CControlPoint* CZovEdizDoc::EndAddControlPoint(CSelectItemInfo* info) {
    DocFrame frame(this, m_pSession, lum_document::kDocEndAddControlPoint, "EndAddControlPoint");
    frame.Enter("(" KEST_TRACE_PTR ")", Ptr(info));
    frame.CheckSession();
    CControlPoint* placed = nullptr;
    // The point held for `info` has to be released whether the page places it or refuses, hence
    // the catch of everything and the second release after it. The session check stands outside
    // the try: if it throws, the page has not seen the record and the held point stays.
    try {
        placed = frame.Rewrapping(RewrapRule::kB, nullptr,
                                  [&] { return RequiredActivePage(this)->EndAddControlPoint(info); });
    } catch (...) {
        m_AllValuePoints.Release(info);
        throw;
    }
    // The page has consumed the record: an all-value point made for it has been copied or is unused.
    m_AllValuePoints.Release(info);
    frame.Exit("r:" KEST_TRACE_PTR, Ptr(placed));
    return placed;
}

void CZovEdizDoc::StartMoveControlPoint(CControlPoint* point, int kind, int destination, int order,
                                        CSelectItemInfo** info) {
    DocFrame frame(this, m_pSession, lum_document::kDocStartMoveControlPoint, "StartMoveControlPoint");
    frame.Enter("(" KEST_TRACE_PTR ",%d,%d,%d,xxxx)", Ptr(point), kind, destination, order);
    frame.CheckSession();
    frame.Rewrapping(RewrapRule::kB, nullptr,
                     [&] { RequiredActivePage(this)->StartMoveControlPoint(point, kind, destination, order, info); });
    frame.Exit("r:" KEST_TRACE_PTR, Ptr(info));
}

// Second half of a move. `flag` goes to the page but is not in the trace record. Unlike
// EndAddControlPoint there is nothing to release from m_AllValuePoints, so no try block is needed.
CControlPoint* CZovEdizDoc::EndMoveControlPoint(CSelectItemInfo* info, bool flag) {
    DocFrame frame(this, m_pSession, lum_document::kDocEndMoveControlPoint, "EndMoveControlPoint");
    frame.Enter("(" KEST_TRACE_PTR ")", Ptr(info));
    frame.CheckSession();
    CControlPoint* moved = frame.Rewrapping(RewrapRule::kB, nullptr,
                                            [&] { return RequiredActivePage(this)->EndMoveControlPoint(info, flag); });
    frame.Exit("r:" KEST_TRACE_PTR, Ptr(moved));
    return moved;
}

// The expression checks of StartMoveDataItem are not made here; whether the item may go to
// `destination` is left to the page.
void CZovEdizDoc::StartAddDataItem(CDataItem* item, int destination, int order, CSelectItemInfo** info) {
    DocFrame frame(this, m_pSession, lum_document::kDocStartAddDataItem, "StartAddDataItem");
    frame.Enter("(" KEST_TRACE_PTR ",%d,%d,xxxx)", Ptr(item), destination, order);
    frame.CheckSession();
    frame.Rewrapping(RewrapRule::kB, nullptr,
                     [&] { RequiredActivePage(this)->StartAddDataItem(item, destination, order, info); });
    frame.Exit("r:" KEST_TRACE_PTR, Ptr(info));
}

// The conditions take no calculated item, nor an item that one uses.
void CZovEdizDoc::StartMoveDataItem(CDataItem* item, int destination, int order, CSelectItemInfo** info) {
    DocFrame frame(this, m_pSession, lum_document::kDocStartMoveDataItem, "StartMoveDataItem");
    frame.Enter("(" KEST_TRACE_PTR ",%d,%d,xxxx)", Ptr(item), destination, order);
    frame.CheckSession();
    // Destination 3 is the conditions. The use test comes first, so an item that is both
    // calculated and used by another is refused with kDocCodeUsedInExpression, not kDocCodeType.
    // Both refusals are thrown outside Rewrapping and keep their codes as given here. A null item
    // skips the tests and is left to the page.
    if (item != nullptr && destination == 3) {
        if (item->GetIsUsedInExpression() > 0)
            throw CZovEdizException("", false, lum_document::kDocCodeUsedInExpression);
        if (lum_document::DetailOf(item)->IsExpObject() != 0)
            throw CZovEdizException("", false, lum_document::kDocCodeType);
    }
    frame.Rewrapping(RewrapRule::kB, nullptr,
                     [&] { RequiredActivePage(this)->StartMoveDataItem(item, destination, order, info); });
    frame.Exit("r:" KEST_TRACE_PTR, Ptr(info));
}

namespace {

// The ends of the data-item placings: the updated list emptied first, the page's exceptions passed
// on as they came, and the indexes the page filled in traced before the end record.
template <class End>
CDataItem* EndDataPlacing(CZovEdizDoc* doc, unsigned id, const char* method, CSelectItemInfo* info,
                          std::vector<unsigned int>* updated, End&& end) {
    // This is a free function, so it takes the session from GetSession() where the members use
    // m_pSession. The trace id and the method name come from the caller, so both ends write
    // records of the same shape.
    DocFrame frame(doc, doc->GetSession(), id, method);
    frame.Enter("(" KEST_TRACE_PTR ", " KEST_TRACE_PTR ")", Ptr(info), Ptr(updated));
    frame.CheckSession();
    // Emptied after the session check but before the page is looked up: a failed session check
    // leaves the caller's old indexes in place, while any later failure cannot leave them there to
    // be taken for new ones.
    if (updated != nullptr)
        updated->clear();
    // Called without Rewrapping, unlike the control-point ends; wrapping it would change which
    // exceptions the callers see.
    CDataItem* placed = end(RequiredActivePage(doc));
    // If the page filled in 2 and 5, the trace gets the heading line, then index=2 and index=5.
    // With no list, or an empty one, none of these lines is written.
    if (updated != nullptr && !updated->empty()) {
        frame.Info("%s", "updated controlpoint index");
        for (unsigned int index : *updated)
            frame.Info("index=%d", static_cast<int>(index));
    }
    frame.Exit("r:" KEST_TRACE_PTR, Ptr(placed));
    return placed;
}

} // namespace

// The lambda passes on the same `updated` that EndDataPlacing clears and traces; handing the page
// another vector would leave the trace empty.
CDataItem* CZovEdizDoc::EndAddDataItem(CSelectItemInfo* info, std::vector<unsigned int>* updated) {
    return EndDataPlacing(this, lum_document::kDocEndAddDataItem, "EndAddDataItem", info, updated,
                          [&](CZovEdizDocPageNew* page) { return page->EndAddDataItem(info, updated); });
}

CDataItem* CZovEdizDoc::EndMoveDataItem(CSelectItemInfo* info, std::vector<unsigned int>* updated) {
    return EndDataPlacing(this, lum_document::kDocEndMoveDataItem, "EndMoveDataItem", info, updated,
                          [&](CZovEdizDocPageNew* page) { return page->EndMoveDataItem(info, updated); });
}

// ---- One-step placing ---------------------------------------------------------------------------

namespace {

// Untraced, re-wrapped by rule B.
template <class Call> decltype(auto) OnActivePageRewrapped(CZovEdizDoc* doc, Call&& call) {
    // Id 0 and an empty name, with no Enter, Exit or session check: the frame is there only for
    // its Rewrapping. The page is looked up inside the wrapped call, so a refusal for want of an
    // active page follows rule B too. The return type is passed through as it is, which lets
    // SelectRoute use this with a call that returns nothing.
    DocFrame frame(doc, doc->GetSession(), 0, "");
    return frame.Rewrapping(RewrapRule::kB, nullptr, [&] { return call(RequiredActivePage(doc)); });
}

} // namespace

// Does in one page call what the Start and End pair does in two, so no CSelectItemInfo passes
// through the caller's hands and m_AllValuePoints is not involved.
CControlPoint* CZovEdizDoc::AddControlPoint(CControlPoint* point, int destination, int order, StringArray& tables,
                                            StringArray& routes, StringArray& headings, StringArray& comments,
                                            int master) {
    return OnActivePageRewrapped(this, [&](CZovEdizDocPageNew* page) {
        return page->AddControlPoint(point, destination, order, tables, routes, headings, comments, master);
    });
}

CControlPoint* CZovEdizDoc::MoveControlPoint(CControlPoint* point, int kind, int destination, int order, bool flag) {
    return OnActivePageRewrapped(
        this, [&](CZovEdizDocPageNew* page) { return page->MoveControlPoint(point, kind, destination, order, flag); });
}

// The page's method takes a fourth argument for which this form has no parameter, so it is given
// null. The form with a RouteChoice below reaches a different overload of the page.
CDataItem* CZovEdizDoc::AddDataItem(CDataItem* item, int destination, int order) {
    return OnActivePageRewrapped(
        this, [&](CZovEdizDocPageNew* page) { return page->AddDataItem(item, destination, order, nullptr); });
}

CDataItem* CZovEdizDoc::MoveDataItem(CDataItem* item, int destination, int order) {
    return OnActivePageRewrapped(
        this, [&](CZovEdizDocPageNew* page) { return page->MoveDataItem(item, destination, order, nullptr); });
}

// `callback` and `user` are handed to the page unread; the document neither calls the one nor
// looks into the other. The type of the callback argument is what selects the page's overload here
// and in the three forms that follow.
CControlPoint* CZovEdizDoc::AddControlPoint(CControlPoint* point, int destination, int order, RouteChoice callback,
                                            void* user) {
    return OnActivePageRewrapped(this, [&](CZovEdizDocPageNew* page) {
        return page->AddControlPoint(point, destination, order, callback, user);
    });
}

CControlPoint* CZovEdizDoc::MoveControlPoint(CControlPoint* point, int kind, int destination, int order,
                                             RouteChoice callback, void* user) {
    return OnActivePageRewrapped(this, [&](CZovEdizDocPageNew* page) {
        return page->MoveControlPoint(point, kind, destination, order, callback, user);
    });
}

CDataItem* CZovEdizDoc::AddDataItem(CDataItem* item, int destination, int order, RouteChoice callback, void* user) {
    return OnActivePageRewrapped(
        this, [&](CZovEdizDocPageNew* page) { return page->AddDataItem(item, destination, order, callback, user); });
}

CDataItem* CZovEdizDoc::MoveDataItem(CDataItem* item, int destination, int order, RouteChoice callback, void* user) {
    return OnActivePageRewrapped(
        this, [&](CZovEdizDocPageNew* page) { return page->MoveDataItem(item, destination, order, callback, user); });
}

// ---- Routes -------------------------------------------------------------------------------------

void CZovEdizDoc::CheckRouteList(CControlPoint* point, LUMCString table, LUMCString route, StringArray* r1,
                                 StringArray* r2, StringArray* r3, StringArray* r4, StringArray* r5, StringArray* r6) {
    // The other overloads of CheckRouteList convert their texts and end up here, so the gate and
    // the re-wrap are applied once per call, whichever form was used.
    DocFrame frame(this, m_pSession, 0, "CheckRouteList");
    frame.Gated(RewrapRule::kB, nullptr, [&] { CheckRouteList_Internal(point, table, route, r1, r2, r3, r4, r5, r6); });
}

// The same question without a frame: no gate, and the page's exceptions reach the caller as they
// came. Code that already runs under a frame of its own can use it without being wrapped twice.
void CZovEdizDoc::CheckRouteList_Internal(CControlPoint* point, LUMCString table, LUMCString route, StringArray* r1,
                                          StringArray* r2, StringArray* r3, StringArray* r4, StringArray* r5,
                                          StringArray* r6) {
    RequiredActivePage(this)->CheckRouteList(point, table, route, r1, r2, r3, r4, r5, r6);
}

namespace {

// The six candidate lists of the engine form, handed back to an overload's own arrays.
struct CandidateLists {
    // Entry i belongs to the caller's array r(i+1): lists[0] goes to r1 and lists[5] to r6. Both
    // To forms and all the overloads depend on this order, so a list inserted in the middle has to
    // be inserted in each of them.
    StringArray lists[6];
    void To(CStringArray* r1, CStringArray* r2, CStringArray* r3, CStringArray* r4, CStringArray* r5,
            CStringArray* r6) const {
        CStringArray* outs[] = {r1, r2, r3, r4, r5, r6};
        for (int i = 0; i < 6; ++i)
            LumcToMfc(lists[i], outs[i]);
    }
    void To(std::vector<std::string>* r1, std::vector<std::string>* r2, std::vector<std::string>* r3,
            std::vector<std::string>* r4, std::vector<std::string>* r5, std::vector<std::string>* r6) const {
        std::vector<std::string>* outs[] = {r1, r2, r3, r4, r5, r6};
        for (int i = 0; i < 6; ++i) {
            // A null pointer means the caller does not want that list. The engine form is still
            // asked for all six, since the overloads pass it their own arrays.
            if (outs[i] == nullptr)
                continue;
            // The candidates replace what the caller's vector held and are not appended to it, so
            // one vector can serve for several questions.
            outs[i]->clear();
            outs[i]->reserve(lists[i].size());
            for (const LUMCString& text : lists[i])
                outs[i]->push_back(text.bytes());
        }
    }
};

// Null becomes the empty text, so after this a caller's null and "" cannot be told apart. Every
// const char* form here converts through it, which is why they accept null for any of their texts.
LUMCString Text(const char* text) {
    return LUMCString(text == nullptr ? "" : text);
}

} // namespace

void CZovEdizDoc::CheckRouteList(CControlPoint* point, CString table, CString route, CStringArray* r1, CStringArray* r2,
                                 CStringArray* r3, CStringArray* r4, CStringArray* r5, CStringArray* r6) {
    // The answers are collected in local lists and copied out only once the call has returned. If
    // it throws, the caller's arrays still hold what they held before. The other converting
    // overloads work the same way.
    CandidateLists c;
    CheckRouteList(point, MfcToLumc(table), MfcToLumc(route), &c.lists[0], &c.lists[1], &c.lists[2], &c.lists[3],
                   &c.lists[4], &c.lists[5]);
    c.To(r1, r2, r3, r4, r5, r6);
}

void CZovEdizDoc::CheckRouteList(CControlPoint* point, const char* table, const char* route,
                                 std::vector<std::string>* r1, std::vector<std::string>* r2,
                                 std::vector<std::string>* r3, std::vector<std::string>* r4,
                                 std::vector<std::string>* r5, std::vector<std::string>* r6) {
    CandidateLists c;
    CheckRouteList(point, Text(table), Text(route), &c.lists[0], &c.lists[1], &c.lists[2], &c.lists[3], &c.lists[4],
                   &c.lists[5]);
    c.To(r1, r2, r3, r4, r5, r6);
}

void CZovEdizDoc::CheckRouteList_Internal(CControlPoint* point, CString table, CString route, CStringArray* r1,
                                          CStringArray* r2, CStringArray* r3, CStringArray* r4, CStringArray* r5,
                                          CStringArray* r6) {
    // Goes on to the LUMCString form of CheckRouteList_Internal, not to CheckRouteList; otherwise
    // the gate and the re-wrap would come back in by this path.
    CandidateLists c;
    CheckRouteList_Internal(point, MfcToLumc(table), MfcToLumc(route), &c.lists[0], &c.lists[1], &c.lists[2],
                            &c.lists[3], &c.lists[4], &c.lists[5]);
    c.To(r1, r2, r3, r4, r5, r6);
}

void CZovEdizDoc::CheckRouteList_Internal(CControlPoint* point, const char* table, const char* route,
                                          std::vector<std::string>* r1, std::vector<std::string>* r2,
                                          std::vector<std::string>* r3, std::vector<std::string>* r4,
                                          std::vector<std::string>* r5, std::vector<std::string>* r6) {
    CandidateLists c;
    CheckRouteList_Internal(point, Text(table), Text(route), &c.lists[0], &c.lists[1], &c.lists[2], &c.lists[3],
                            &c.lists[4], &c.lists[5]);
    c.To(r1, r2, r3, r4, r5, r6);
}

// The other two forms convert their texts and call this one, so the re-wrap is done in this place
// only. The call is not traced.
void CZovEdizDoc::SelectRoute(CControlPoint* point, LUMCString table, LUMCString route, LUMCString heading,
                              LUMCString comment) {
    OnActivePageRewrapped(this,
                          [&](CZovEdizDocPageNew* page) { page->SelectRoute(point, table, route, heading, comment); });
}

void CZovEdizDoc::SelectRoute(CControlPoint* point, CString table, CString route, CString heading, CString comment) {
    SelectRoute(point, MfcToLumc(table), MfcToLumc(route), MfcToLumc(heading), MfcToLumc(comment));
}

void CZovEdizDoc::SelectRoute(CControlPoint* point, const char* table, const char* route, const char* heading,
                              const char* comment) {
    SelectRoute(point, Text(table), Text(route), Text(heading), Text(comment));
}

// ---- Lookups ------------------------------------------------------------------------------------

namespace {

// GetControlPoint and GetDataItem: the index-th object of that display heading at the location.
template <class Object>
Object* HeadLookup(CZovEdizDoc* doc, unsigned id, const char* method, const LUMCString& head, int location, int index,
                   Object* (CZovEdizDocPageNew::*lookup)(const LUMCString&, int, int)) {
    // `lookup` chooses the page's method, and its parameter list picks the overload that takes a
    // const LUMCString& and two ints. The converting forms of GetControlPoint and GetDataItem come
    // through here once, already converted, so each call writes one pair of trace records.
    DocFrame frame(doc, doc->GetSession(), id, method);
    frame.Enter("(%s,%d,%d)", static_cast<const char*>(head), location, index);
    frame.CheckSession();
    Object* object = frame.Rewrapping(RewrapRule::kB, nullptr,
                                      [&] { return (RequiredActivePage(doc)->*lookup)(head, location, index); });
    frame.Exit("r:" KEST_TRACE_PTR, Ptr(object));
    return object;
}

} // namespace

CControlPoint* CZovEdizDoc::GetControlPoint(const LUMCString& head, int location, int index) {
    return HeadLookup(this, lum_document::kDocGetControlPoint, "GetControlPoint", head, location, index,
                      &CZovEdizDocPageNew::GetControlPoint);
}

CControlPoint* CZovEdizDoc::GetControlPoint(const CString& head, int location, int index) {
    return GetControlPoint(MfcToLumc(head), location, index);
}

CControlPoint* CZovEdizDoc::GetControlPoint(const char* head, int location, int index) {
    return GetControlPoint(Text(head), location, index);
}

CDataItem* CZovEdizDoc::GetDataItem(const LUMCString& head, int location, int index) {
    return HeadLookup(this, lum_document::kDocGetDataItem, "GetDataItem", head, location, index,
                      &CZovEdizDocPageNew::GetDataItem);
}

CDataItem* CZovEdizDoc::GetDataItem(const CString& head, int location, int index) {
    return GetDataItem(MfcToLumc(head), location, index);
}

CDataItem* CZovEdizDoc::GetDataItem(const char* head, int location, int index) {
    return GetDataItem(Text(head), location, index);
}

// No frame, no session check and no re-wrap: the caller gets the page's answer, or its exception,
// directly.
int CZovEdizDoc::CheckCanUseData(CDataItem* item) {
    return RequiredActivePage(this)->CheckCanUseData(item);
}

// Pointers are compared, never followed: the scripting API asks with handles that may be stale.
bool CZovEdizDoc::CheckPointerOnDoc(CControlPoint* point) {
    DocFrame frame(this, m_pSession, lum_document::kDocCheckPointerOnDocControlPoint, "CheckPointerOnDoc");
    frame.Enter("(" KEST_TRACE_PTR ")", Ptr(point));
    if (point == nullptr) {
        frame.Exit("%s", "false(null)");
        return false;
    }
    // GetActiveDocument is used and not RequiredActivePage, so a document without an active page
    // answers false where the other would refuse. The question is meant to be answered, not to
    // fail.
    if (CZovEdizDocPageNew* page = GetActiveDocument()) {
        CQDEPLayoutNew* layout = page->GetLayoutObject();
        const struct {
            Points points;
            const char* answer;
        } lists[] = {
            {PointsOf(layout->GetRowList()), "true(Row)"},
            {PointsOf(layout->GetColumnList()), "true(Column)"},
            {PointsOf(layout->GetCondList()), "true(Condition)"},
            {PointsOf(layout->GetTimeSpanList()), "true(TimeSpan)"},
        };
        // The lists are searched in the order row, column, condition, time span, and the first hit
        // ends the search. The order affects only the text in the trace; the caller gets true in
        // each case.
        for (const auto& list : lists) {
            if (Contains(list.points, point)) {
                frame.Exit("%s", list.answer);
                return true;
            }
        }
    }
    frame.Exit("%s", "false(not found)");
    return false;
}

bool CZovEdizDoc::CheckPointerOnDoc(CDataItem* item) {
    DocFrame frame(this, m_pSession, lum_document::kDocCheckPointerOnDocDataItem, "CheckPointerOnDoc");
    frame.Enter("(" KEST_TRACE_PTR ")", Ptr(item));
    if (item == nullptr) {
        frame.Exit("%s", "false(null)");
        return false;
    }
    // The entries hold the implementation's address, which a handle of the interface may not share.
    const void* object = lum_document::DetailOf(item);
    // The data list is searched first, through its own array. The condition list mixes data items
    // with entries of other kinds, so it is filtered by ConditionItems before the comparison.
    if (CZovEdizDocPageNew* page = GetActiveDocument()) {
        CQDEPLayoutNew* layout = page->GetLayoutObject();
        if (Contains(*layout->GetDataList()->GetDataArray(), object)) {
            frame.Exit("%s", "true(Data)");
            return true;
        }
        if (Contains(ConditionItems(layout->GetCondList()), object)) {
            frame.Exit("%s", "true(Condition)");
            return true;
        }
    }
    frame.Exit("%s", "false(not found)");
    return false;
}

CControlPoint* CZovEdizDoc::GetControlPointForTimeSpan() {
    CZovEdizDocPageNew* page = RequiredActivePage(this);
    CQDEPTimeSpanListNew* list = page->GetLayoutObject()->GetTimeSpanList();
    const Points points = PointsOf(list);
    // Only the first entry counts. An empty list or a null first entry is an ordinary answer and
    // gives null; it is not an error.
    if (points.GetSize() == 0 || points.GetAt(0) == nullptr)
        return nullptr;
    auto* first = static_cast<CQDELAdminPointObjectNew*>(points.GetAt(0));
    // The class is asked by name at run time because the list hands out untyped pointers. A first
    // entry that is not a time point is refused with kDocCodeNoActivePage and never returned.
    if (first->IsKindOf(LUMCString(kTimePointClass)) == 0)
        throw CZovEdizException("", false, lum_document::kDocCodeNoActivePage);
    return first;
}

// This and the two sort-setting methods below only forward to the active page: nothing is traced
// or re-wrapped, and the page's exceptions come through unchanged.
CControlPoint* CZovEdizDoc::GetDefaultFixedControlPoint() {
    return RequiredActivePage(this)->GetDefaultFixedControlPoint();
}

CDataItem* CZovEdizDoc::GetSortSettingDataItem() {
    return RequiredActivePage(this)->GetSortSettingDataItem();
}

void CZovEdizDoc::ClearSortSetting() {
    RequiredActivePage(this)->ClearSortSetting();
}

// ---- Removing -----------------------------------------------------------------------------------

// Pages of a document are kept alike in their time span and row axis, so removing from those on the
// active page removes the matching control point of every page. A page that lacks the match is left
// as it is: a page built otherwise has nothing there to remove, and reading past its list would read
// another object.
void CZovEdizDoc::RemoveControlPoint(CControlPoint* point) {
    DocFrame frame(this, m_pSession, lum_document::kDocRemoveControlPoint, "RemoveControlPoint");
    frame.Enter("(" KEST_TRACE_PTR ")", Ptr(point));
    frame.CheckSession();
    frame.ClearServerMessage();
    // These tests are made here, before anything is changed, because the time-span branch below
    // edits the lists directly and so does not pass through the page's own checks. An executing
    // page is reported before a null point.
    CZovEdizDocPageNew* active = RequiredActivePage(this);
    if (lum_document::IsExecuting(active))
        throw CZovEdizException("", false, lum_document::kDocCodeExecuting);
    if (point == nullptr)
        throw CZovEdizException("", false, lum_document::kDocCodeControlPoint);

    frame.Rewrapping(RewrapRule::kB, nullptr, [&] {
        const int pageCount = GetDocumentPageNumber();
        // With one page there is nothing to keep alike, and the page finds out by itself which
        // list the point is in.
        if (pageCount <= 1) {
            active->RemoveControlPoint(point);
            return;
        }
        const Points spans = PointsOf(active->GetLayoutObject()->GetTimeSpanList());
        // Only the first time-span entry is compared, and entry 0 is then deleted from every page
        // whose list is not empty. The active page is one of them, hence the return: `point` has
        // left its list by then and must not go on to the removal at the end.
        if (spans.GetSize() > 0 && spans.GetAt(0) == point) {
            for (int i = 0; i < pageCount; ++i) {
                CQDEPTimeSpanListNew* list = PageAt(this, i)->GetLayoutObject()->GetTimeSpanList();
                if (list->GetCount() > 0)
                    list->DeleteObject(0);
            }
            return;
        }
        // The position on the active page decides how far the removal reaches. A point of the
        // columns or the conditions gives -1, the loop is skipped and only the active page
        // changes.
        const int k = PositionOf(PointsOf(active->GetLayoutObject()->GetRowList()), point);
        if (k >= 0) {
            // An all-value point is matched on the other pages by its position, any other point by
            // its view point id. Both values are read here, while `point` is certainly still in
            // its list.
            const bool allValue = CQDEIGetInfo().IsDataAllValue(point->GetViewPointId()) != 0;
            const std::uint32_t viewPoint = point->GetViewPointId();
            for (int i = 0; i < pageCount; ++i) {
                CZovEdizDocPageNew* page = PageAt(this, i);
                // The active page is left for last, so `point` stays valid while the other pages
                // are worked through.
                if (page == active)
                    continue;
                const Points rows = PointsOf(page->GetLayoutObject()->GetRowList());
                CQDELAdminPointObjectNew* match = nullptr;
                if (allValue) {
                    // With k = 2, a page of three rows loses its third, and a page of two rows has
                    // no such position and stays as it is.
                    if (k < rows.GetSize())
                        match = static_cast<CQDELAdminPointObjectNew*>(rows.GetAt(k));
                } else {
                    // The first row with the same id is taken, wherever it stands. If the active
                    // page has rows A, B and another page B, A, removing B takes position 1 here
                    // and position 0 there.
                    for (void* entry : rows) {
                        auto* row = static_cast<CQDELAdminPointObjectNew*>(entry);
                        if (row != nullptr && row->GetViewPointId() == viewPoint) {
                            match = row;
                            break;
                        }
                    }
                }
                if (match != nullptr)
                    page->RemoveControlPoint(match);
            }
        }
        // Reached by row points after the other pages are done, and by points that are in neither
        // the time span nor the rows.
        active->RemoveControlPoint(point);
    });
    frame.Exit("%s", "");
}

// An item that calculated items use is removed only on demand (mode 1); their entries for it are
// emptied first, so that none of them is left pointing at a deleted item.
void CZovEdizDoc::RemoveDataItem(CDataItem* item, int mode) {
    DocFrame frame(this, m_pSession, lum_document::kDocRemoveDataItem, "RemoveDataItem");
    frame.Enter("pData=" KEST_TRACE_PTR ", mode=%d", Ptr(item), mode);
    frame.CheckSession();
    if (mode != 0 && mode != 1)
        throw CZovEdizException("", false, lum_document::kDocCodeParam);
    CQDELDataDetailObjectNew* detail = lum_document::DetailOf(item);
    // A null item passes this test and is left to the page. In mode 0 the refusal comes before any
    // use list is touched, so nothing has to be restored.
    if (detail != nullptr && mode == 0 && detail->GetIsUsedInExpression() > 0)
        throw CZovEdizException("", false, lum_document::kDocCodeUsedInExpression);
    // Noted now, since after the uses are taken the decision to give them back must not depend on
    // the state of the item. A calculated item lets go of what it uses before it is removed; for a
    // plain item `uses` stays empty.
    const bool calculated = detail != nullptr && detail->IsExpObject() != 0;
    std::vector<CQDELDataDetailObjectNew*> uses;
    if (calculated)
        uses = lum_document::TakeUses(detail);
    frame.Rewrapping(RewrapRule::kB, nullptr, [&] {
        // The try stands inside the re-wrapped call, so it sees the page's own exception first,
        // gives the uses back and lets it go on to be re-wrapped. If calculated item X uses A and
        // B and the page refuses, X has A and B again.
        try {
            CZovEdizDocPageNew* page = RequiredActivePage(this);
            // The page's own refusals come before it changes anything.
            if (detail != nullptr && detail->GetIsUsedInExpression() > 0 && !lum_document::IsExecuting(page))
                lum_document::ForgetUses(page, detail);
            // Also called when the page is executing: ForgetUses has been skipped then, so a
            // refusal by the page finds the entries of the other calculated items unchanged.
            page->RemoveDataItem(item);
        } catch (const CZovEdizException&) {
            if (calculated)
                lum_document::GiveBackUses(detail, uses);
            throw;
        }
    });
    frame.Exit("%s", "");
}

// Works on the active page alone; the matching of other pages done in RemoveControlPoint has no
// counterpart here.
void CZovEdizDoc::RemoveControlPointMaster(CControlPoint* point, int master) {
    DocFrame frame(this, m_pSession, lum_document::kDocRemoveControlPointMaster, "RemoveControlPointMaster");
    frame.Enter("(" KEST_TRACE_PTR ",%d)", Ptr(point), master);
    frame.CheckSession();
    frame.Rewrapping(RewrapRule::kB, nullptr,
                     [&] { RequiredActivePage(this)->RemoveControlPointMaster(point, master); });
    frame.Exit("%s", "");
}

// ---- Time settings ------------------------------------------------------------------------------

void CZovEdizDoc::PropagateTimeInformation() {
    // 1 means success, and it is also the starting value, so a page that leaves the status alone
    // counts as having succeeded.
    int status = 1;
    RequiredActivePage(this)->PropagateTimeInformation(&status);
    if (status == 1)
        return;
    // Without a session these stay 0 and empty and the message is still complete: status 3 gives
    // "Internal Error (3:0) - ".
    int code = 0;
    LUMCString text;
    if (m_pSession != nullptr)
        m_pSession->GetInternalErrorInfo(&code, &text);
    char message[512];
    // The cast is needed because a class object cannot be passed for %s. snprintf cuts a long text
    // so that it fits with its terminator, at most 511 characters in all. Status 3, code 12 and
    // text "abc" give "Internal Error (3:12) - abc".
    std::snprintf(message, sizeof message, kInternalErrorFormat, status, code, static_cast<const char*>(text));
    throw CZovEdizException(message, false, lum_document::kDocCodeInternalError);
}
