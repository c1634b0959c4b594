// The page's placement of control points: adding one to the rows, the columns or the conditions,
// moving it between axes or along one, taking it (or one of its masters) off, and settling the join
// route by which it reaches every table the page reads, from the caller's routes, a route-choice
// callback or a route-choice record driven between a start and an end call.
//
// Every refusal comes before the layout changes. The layout answers with result codes of its own,
// which the add and the move turn into exceptions by two different tables: results 9 and 10 map the
// other way round in the move, and callers tell the two apart by these codes.
#include <cstdio>
#include <memory>
#include <vector>

#include "callframe.h"
#include "document/controlpointlist.h"
#include "document/document.h"
#include "document/layout.h"
#include "document/lists.h"
#include "document/orcondlist.h"
#include "document/selectiteminfo.h"
#include "dump_scope.h"
#include "objects/adminpoint.h"
#include "objects/controlpoint.h"
#include "objects/displaycolumn.h"
#include "objects/docpage.h"
#include "serveraccess/getinfo.h"
#include "session/apitrace.h"
#include "session/exception.h"
#include "session/session.h"

namespace {

// CheckPlacement and CheckMove accept an axis as the range kRows to kConditions, so the three
// values must stay contiguous. Zero is kept free because AxisOf returns it for a point that stands
// nowhere.
constexpr int kRows = 1;
constexpr int kColumns = 2;
constexpr int kConditions = 3;

constexpr int kCodeNoSession = 1;
constexpr int kCodeControlPoint = 17;       // KEST_ERROR_CONTROLPOINT
constexpr int kCodeExecuting = 27;          // KEST_ERROR_EXECUTING
constexpr int kCodeParam = 38;              // KEST_ERROR_PARAM
constexpr int kCodeRouteList = 52;          // KEST_ERROR_ROUTELIST
constexpr int kCodeNotFound = 53;           // KEST_ERROR_ADD_NOTFOUND
constexpr int kCodeHead3Items = 54;         // KEST_ERROR_ADD_HEAD3ITEMS
constexpr int kCodeRuleType = 55;           // KEST_ERROR_ADD_RULETYPE
constexpr int kCodeSideMax = 56;            // KEST_ERROR_ADD_SIDEMAX
constexpr int kCodeSame = 58;               // KEST_ERROR_ADD_SAME
constexpr int kCodeNotUse = 59;             // KEST_ERROR_ADD_NOTUSE
constexpr int kCodeCannotMove = 60;         // KEST_ERROR_ADD_CANNOTMOVE
constexpr int kCodeSimilar = 61;            // KEST_ERROR_ADD_SIMILER
constexpr int kCodeMasterCode = 67;         // KEST_ERROR_ADD_MASTERCODE
constexpr int kCodeControlPointNotUse = 68; // KEST_ERROR_CONTROLPOINT_NOTUSE
constexpr int kCodeCancel = 69;             // KEST_ERROR_CANCEL

// The two numberings must not be mixed: GetType() is compared with the dictionary value 3,
// GetControlPointType() with the public value 1.
constexpr unsigned short kTypeMaster = 3;      // dictionary type of a control point with two masters
constexpr unsigned long kPublicTypeMaster = 1; // its public type
// The numbers do not equal the caller's master argument: master 1 has display type 1, but master 0
// has display type 2. RemoveControlPointMaster does the mapping.
constexpr unsigned short kDisplayTypeMasterOne = 1;
constexpr unsigned short kDisplayTypeMasterZero = 2;

// CheckRouteList tests a control point against this class name before it casts the pointer down to
// the class.
constexpr char kAdminPointClass[] = "CQDELAdminPointObjectNew";

using StringArray = CZovEdizDocPageNew::StringArray;
using Columns = std::vector<CQDELDisprayColObjectNew*>;

// The declaration stands apart from the definition because GCC takes this attribute on a
// declaration only. Positions 4 and 5 name the format and its first argument, so the compiler
// checks the values passed against the format.
void Trace(CZovEdizSession* session, const void* page, unsigned type, const char* format, ...)
    __attribute__((format(printf, 4, 5)));

// The page's own trace records carry no function id of their own.
void Trace(CZovEdizSession* session, const void* page, unsigned type, const char* format, ...) {
    // vsnprintf cuts longer messages at 255 characters and still ends them with a null.
    char text[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    // The finished text is passed through "%s", so a percent sign inside it is not read as a
    // format a second time.
    KestApiTrace(session, page, type, 0, text, "%s", text);
}

// Called with a non-zero layout result only. The axis matters for results 11 and 12 alone: 11 on
// the columns gives kCodeSame, 11 on the rows or conditions kCodeSimilar, and 12 is the mirror
// image for the rows. Result 13 is the one that brings the session in, through ServerFailure.
// Unlisted results become kCodeNotUse.
CZovEdizException AddFailure(int result, int axis, CZovEdizSession* session) {
    switch (result) {
    case 1:
        return lumo::Refusal(kCodeSideMax);
    case 2:
        return lumo::Refusal(kCodeNotFound);
    case 3:
    case 8:
        return lumo::Refusal(kCodeNotUse);
    case 4:
    case 5:
        return lumo::Refusal(kCodeSimilar);
    case 6:
        return lumo::Refusal(kCodeHead3Items);
    case 7:
        return lumo::Refusal(kCodeMasterCode);
    case 9:
        return lumo::Refusal(kCodeRuleType);
    case 10:
        return lumo::Refusal(kCodeCannotMove);
    case 11:
        return lumo::Refusal(axis == kColumns ? kCodeSame : kCodeSimilar);
    case 12:
        return lumo::Refusal(axis == kRows ? kCodeSame : kCodeSimilar);
    case 13:
        return lumo::ServerFailure(session, kCodeNotUse);
    default:
        return lumo::Refusal(kCodeNotUse);
    }
}

// Results 3, 8, 9 and 13 have no case here and end as kCodeCannotMove, while the add gives them
// codes of their own. Results 11 and 12 are plain kCodeSimilar, so a caller that wants kCodeSame
// has to test for it first, as the move out of the conditions does.
CZovEdizException MoveFailure(int result) {
    switch (result) {
    case 1:
        return lumo::Refusal(kCodeSideMax);
    case 2:
        return lumo::Refusal(kCodeNotFound);
    case 4:
    case 5:
    case 11:
    case 12:
        return lumo::Refusal(kCodeSimilar);
    case 6:
        return lumo::Refusal(kCodeHead3Items);
    case 7:
        return lumo::Refusal(kCodeMasterCode);
    case 10:
        return lumo::Refusal(kCodeRuleType);
    default:
        return lumo::Refusal(kCodeCannotMove);
    }
}

// Both bounds are inclusive: Clamp(7, 0, 3) gives 3. An insertion passes the count as the upper
// bound, which means append, while a move within one axis passes count - 1.
int Clamp(int value, int low, int high) {
    return value < low ? low : (value > high ? high : value);
}

// Null entries are kept, so an index into the result equals the position in the list. Code that
// walks the result has to skip nulls itself, as Shows does.
template <class List> Columns EntriesOf(List* list) {
    Columns out;
    for (int i = 0; i < list->GetCount(); ++i) {
        CQDELDisprayColObjectNew* entry = nullptr;
        list->GetObjectA(i, &entry);
        out.push_back(entry);
    }
    return out;
}

// The control-point entries of the condition list, in list order.
Columns ConditionColumns(CQDEPCondListNew* list) {
    // Entries of other kinds are dropped, so an index into the result is not a position in the
    // condition list. The kind test is also what permits the cast, since the list hands out the
    // common base class.
    Columns out;
    for (int i = 0; i < list->GetCount(); ++i) {
        CZovedizObject* entry = nullptr;
        int kind = 0;
        list->GetObjectA(i, &entry, &kind);
        if (entry != nullptr && kind == static_cast<int>(CQDEPCondListNew::kKindDisplay))
            out.push_back(static_cast<CQDELDisprayColObjectNew*>(entry));
    }
    return out;
}

Columns OrConditionColumns(CQDEPOrCondListNew* list) {
    LUMCArray<void*, void*> all;
    list->GetDisplay(&all);
    Columns out;
    for (void* entry : all)
        if (entry != nullptr)
            out.push_back(static_cast<CQDELDisprayColObjectNew*>(entry));
    return out;
}

// The comparison is by address: another control point object with the same content does not count
// as shown.
bool Shows(const Columns& entries, const void* point) {
    for (CQDELDisprayColObjectNew* entry : entries)
        if (entry != nullptr && static_cast<const void*>(entry->GetAdmitOb()) == point)
            return true;
    return false;
}

// Looks for one display column, where Shows looks for its control point. The two masters of a
// point have separate display columns, so this tells which of them is placed.
bool Holds(const Columns& entries, const CQDELDisprayColObjectNew* column) {
    for (CQDELDisprayColObjectNew* entry : entries)
        if (entry == column)
            return true;
    return false;
}

// The axis on which the point stands: columns first, then rows, then conditions; 0 on none.
int AxisOf(CQDEPLayoutNew& layout, const CControlPoint* point) {
    // The first axis that matches wins, so a point with entries on both the rows and the
    // conditions reports kRows. MoveControlPoint then looks for the entry on that axis only.
    if (Shows(EntriesOf(layout.GetColumnList()), point))
        return kColumns;
    if (Shows(EntriesOf(layout.GetRowList()), point))
        return kRows;
    if (Shows(ConditionColumns(layout.GetCondList()), point))
        return kConditions;
    return 0;
}

// Copies the point's display columns into a vector of their own, so that deleting entries from the
// layout does not disturb a loop over them. The create argument goes to GetDispray as it is:
// RemoveControlPoint passes 0, RemoveControlPointMaster 1.
Columns DisplayColumnsOf(CControlPoint* point, int create) {
    LUMCArray<void*, void*> all;
    point->GetDispray(&all, create);
    Columns out;
    for (void* column : all)
        out.push_back(static_cast<CQDELDisprayColObjectNew*>(column));
    return out;
}

// The preconditions of the placements, in their order: result open, no control point, position,
// axis.
void CheckPlacement(bool resultOpen, const CControlPoint* cp, int destination, int order) {
    if (resultOpen)
        throw lumo::Refusal(kCodeExecuting);
    if (cp == nullptr)
        throw lumo::Refusal(kCodeNotFound);
    // Only a negative order is refused. One past the end of the axis is accepted here and brought
    // into range later by Clamp.
    if (order < 0 || destination < kRows || destination > kConditions)
        throw lumo::Refusal(kCodeParam);
}

// A move checks the master kind before the position.
void CheckMove(bool resultOpen, const CControlPoint* cp, int kind, int destination, int order) {
    if (resultOpen)
        throw lumo::Refusal(kCodeExecuting);
    if (cp == nullptr)
        throw lumo::Refusal(kCodeNotFound);
    // The kind must be 0 or 1 even for a point without two masters, although the search in
    // MoveControlPoint then ignores it.
    if ((kind != 0 && kind != 1) || order < 0 || destination < kRows || destination > kConditions)
        throw lumo::Refusal(kCodeParam);
}

// With typed set, master 1 is accepted only for a point of dictionary type 3. The all-value form
// passes false to lift that rule. A bad position is reported before a bad master only in order of
// checking, as both give kCodeParam.
void CheckStartAdd(bool resultOpen, CControlPoint* cp, int destination, int order, int master, bool typed) {
    CheckPlacement(resultOpen, cp, destination, order);
    if (master != 0 && master != 1)
        throw lumo::Refusal(kCodeParam);
    // cp can be dereferenced here because CheckPlacement has already thrown for a null one.
    if (typed && master == 1 && cp->GetType() != kTypeMaster)
        throw lumo::Refusal(kCodeParam);
}

// What an end operation reads back from a route-choice record before the record goes: the control
// point, master kind, axis and position, the routes per table, and whether every pair is decided.
struct RecordContents {
    // The master field doubles as the kind when the record belongs to a move. Because decided
    // starts as true, a record with no table and point pair counts as decided and the end call
    // goes on.
    CControlPoint* cp = nullptr;
    int master = 0;
    int destination = 0;
    int order = 0;
    StringArray tables, routes, headings, comments;
    bool decided = true;
};

// Takes ownership of the record: the unique_ptr deletes it on return and also when one of the
// calls throws, so the caller must not touch info afterwards. The cast relies on the record coming
// from one of the start operations, which create this class.
RecordContents ReadBack(CSelectItemInfo* info) {
    std::unique_ptr<CSelectItemInfo> owned(info);
    RecordContents out;
    auto* record = static_cast<CSelectItemInfoControlPoint*>(info);
    record->GetControlPointInfo(&out.cp, &out.master, &out.destination, &out.order);
    LUMCArray<void*, void*> points;
    LUMCArray<unsigned int, unsigned int> decided;
    record->GetRouteInfo(&out.tables, &points, &decided, &out.routes, &out.headings, &out.comments);
    // One undecided pair is enough: flags 1, 0, 1 give false.
    for (unsigned int flag : decided)
        out.decided = out.decided && flag != 0;
    return out;
}

} // namespace

// ---- Adding -----------------------------------------------------------------------------------------

CControlPoint* CZovEdizDocPageNew::AddControlPoint(CControlPoint* cp, int destination, int order, StringArray& tables,
                                                   StringArray& routes, StringArray& headings, StringArray& comments,
                                                   int master) {
    // The other ways of adding end here, the callback form with the routes it collected and
    // EndAddControlPoint with those of its record. The layout takes master only for the
    // conditions; the row and column calls have no such argument.
    LUMO_DUMP_SCOPE("CZovEdizDocPageNew::AddControlPoint");
    Trace(m_pSession, this, KEST_TRACE_START_FUNCTION, "CZovEdizDocPageNew::AddControlPoint(2) ENTER");
    Trace(m_pSession, this, KEST_TRACE_TRACE, "pCp=" KEST_TRACE_PTR, KestTracePointer(cp));
    CheckPlacement(m_ResultTable.IsTBLOpened() != 0, cp, destination, order);

    CControlPoint* placed = nullptr;
    if (destination == kConditions) {
        CQDEPCondListNew* conditions = m_Layout.GetCondList();
        // The caller's order is not used for conditions, which are appended. The count is read
        // before the insertion so that the new entry can be read back at the same index: with 4
        // conditions, the new one is at 4.
        const int at = conditions->GetCount();
        const int result = m_Layout.AddToCond(at, cp, tables, routes, headings, comments, master);
        if (result != 0)
            throw AddFailure(result, destination, m_pSession);
        CZovedizObject* entry = nullptr;
        int kind = 0;
        conditions->GetObjectA(at, &entry, &kind);
        // If the entry read back is no display column, placed stays null and the call returns null
        // without an exception.
        if (entry != nullptr && kind == static_cast<int>(CQDEPCondListNew::kKindDisplay))
            placed = static_cast<CQDELDisprayColObjectNew*>(entry)->GetAdmitOb();
    } else {
        // With 3 points on the axis, order 9 becomes position 3, which appends. The same position
        // serves afterwards to read the new entry back.
        const int position = Clamp(order, 0, GetControlPointNumber(destination));
        int status = 1;
        const int result = destination == kRows
                               ? m_Layout.AddToRow(&status, position, cp, tables, routes, headings, comments)
                               : m_Layout.AddToCol(&status, position, cp, tables, routes, headings, comments);
        // The layout reports in two ways: status for internal errors, with 1 meaning none, and
        // result for refusals. Status is tested first, so an internal error is not reported as a
        // mere refusal.
        if (status != 1)
            throw lumo::InternalError(m_pSession, status);
        if (result != 0)
            throw AddFailure(result, destination, m_pSession);
        CQDELDisprayColObjectNew* entry = nullptr;
        if (destination == kRows)
            m_Layout.GetRowList()->GetObjectA(position, &entry);
        else
            m_Layout.GetColumnList()->GetObjectA(position, &entry);
        placed = entry == nullptr ? nullptr : entry->GetAdmitOb();
    }
    Trace(m_pSession, this, KEST_TRACE_END_FUNCTION, "AddControlPoint(2) normally ended. ret_pCp=" KEST_TRACE_PTR,
          KestTracePointer(placed));
    return placed;
}

// The routes are collected for the tables that needed one, and the table list handed on is built in
// step with them: the layout pairs tables and routes by index, so a table for which cp already holds
// a route must not stand in the table list either.
CControlPoint* CZovEdizDocPageNew::AddControlPoint(CControlPoint* cp, int destination, int order, RouteChoice callback,
                                                   void* user) {
    LUMO_DUMP_SCOPE("CZovEdizDocPageNew::AddControlPoint");
    Trace(m_pSession, this, KEST_TRACE_START_FUNCTION, "CZovEdizDocPageNew::AddControlPoint ENTER");
    Trace(m_pSession, this, KEST_TRACE_TRACE, "pCp=" KEST_TRACE_PTR, KestTracePointer(cp));
    CheckPlacement(m_ResultTable.IsTBLOpened() != 0, cp, destination, order);
    // The point must belong to this document's list, and this is settled before cp is first
    // dereferenced below.
    if (m_pDocument == nullptr || m_pDocument->GetControlPointList()->CheckObject(cp) == 0)
        throw lumo::Refusal(kCodeNotFound);

    StringArray parents;
    GetParentTableList(&parents);
    StringArray tables, routes, seconds, thirds;
    // Settles one route for each table in turn. With tables T1, T2 and T3, of which T2 needs no
    // route, tables ends as T1, T3 and the three other arrays have two elements at the same
    // indexes.
    for (int t = 0; t < parents.GetSize(); ++t) {
        LUMCString table = parents.GetAt(t);
        if (cp->EnableRoute(table) != 0)
            continue;
        LUMCString route;
        // Each pass asks for the candidates under the route chosen so far, starting from an empty
        // one, and the callback narrows it until a single candidate is left.
        for (;;) {
            StringArray a, b, c, d, e, f;
            // The six results arrive as routes, second, third, comments, fifth and headings, so d
            // holds the comments and f the headings.
            CheckRouteList(cp, table, route, &a, &b, &c, &d, &e, &f);
            if (a.GetSize() == 0)
                throw lumo::Refusal(kCodeNotUse);
            // A single candidate is taken without asking, so the callback runs only where there is
            // a real choice. The heading from f and the comment from d go into seconds and thirds,
            // the order in which the other AddControlPoint expects them.
            if (a.GetSize() == 1) {
                tables.Add(table);
                routes.Add(a.GetAt(0));
                seconds.Add(f.GetAt(0));
                thirds.Add(d.GetAt(0));
                break;
            }
            // Preset to 0, so a callback that leaves it alone cancels the placement.
            int proceed = 0;
            // The callback overwrites route in place, so the question's route is copied first for
            // the comparison below.
            const LUMCString asked = route;
            callback(cp->GetHead(), a, b, c, d, e, f, user, &proceed, &route);
            if (proceed == 0)
                throw lumo::Refusal(kCodeCancel);
            // The same route asks the same question again: a client that keeps its pick while the
            // dictionary does not narrow on it would otherwise be asked forever.
            if (route.bytes() == asked.bytes())
                throw lumo::Refusal(kCodeRouteList);
        }
    }
    Trace(m_pSession, this, KEST_TRACE_TRACE, "call another AddControlPoint()");
    // The layout's add is reached only when every table has its route; a cancel at the last table
    // therefore places nothing. Master is fixed at 0 in this form.
    return AddControlPoint(cp, destination, order, tables, routes, seconds, thirds, 0);
}

// ---- Routes -----------------------------------------------------------------------------------------

void CZovEdizDocPageNew::CheckRouteList(CControlPoint* cp, LUMCString table, LUMCString route, StringArray* routes,
                                        StringArray* second, StringArray* third, StringArray* comments,
                                        StringArray* fifth, StringArray* headings) {
    LUMO_DUMP_SCOPE("CZovEdizDocPageNew::CheckRouteList");
    // The class test also guards the downcast further down, which the all-value branch needs to
    // read the stored routes.
    if (cp == nullptr || cp->IsKindOf(LUMCString(kAdminPointClass)) == 0)
        throw lumo::Refusal(kCodeRouteList);
    if (m_pSession == nullptr)
        throw lumo::Refusal(kCodeNoSession);
    const std::uint32_t id = cp->GetViewPointId();
    CQDEIGetInfo info;
    LUMCString start = route;
    // For an all-value point the caller's route is set aside: the query starts from the first
    // stored route, or from an empty one when none is stored.
    if (info.IsDataAllValue(id) != 0) {
        StringArray keys, stored;
        static_cast<CQDELAdminPointObjectNew*>(cp)->GetRouteArray(&keys, &stored);
        start = LUMCString();
        if (keys.GetSize() > 0) {
            // Only the first stored key is looked at. If it names another table, the layout's
            // route information for the requested table is dropped before the refusal.
            if (keys.GetAt(0).bytes() != table.bytes()) {
                m_Layout.DeleteRouteInfo(table);
                throw lumo::Refusal(kCodeRouteList);
            }
            start = stored.GetAt(0);
        }
    }
    // Cleared before the query, so that a message left by an earlier operation is not taken for
    // one from this call.
    m_pSession->ClearServerMessage();
    std::int32_t count = 0;
    // Receives an output of GetRoute that this method does not hand on. It sits between the
    // comments and the fifth array, so the argument order below differs from this method's own.
    StringArray scratch;
    if (info.GetRoute(m_pSession->GetCVT(), m_pSession->GetRegMegPtr(), id, table, start, &count, routes, second, third,
                      comments, &scratch, fifth, headings) == 0) {
        m_Layout.DeleteRouteInfo(table);
        throw lumo::Refusal(kCodeRouteList);
    }
}

void CZovEdizDocPageNew::SelectRoute(CControlPoint* cp, LUMCString table, LUMCString route, LUMCString heading,
                                     LUMCString comment) {
    LUMO_DUMP_SCOPE("CZovEdizDocPageNew::SelectRoute");
    // AxisOf covers rows, columns and the condition list; the OR conditions are no axis and are
    // searched separately. A null point is refused with the same code as one that is not placed.
    if (cp == nullptr || (AxisOf(m_Layout, cp) == 0 && !Shows(OrConditionColumns(m_Layout.GetOrCondList()), cp)))
        throw lumo::Refusal(kCodeControlPointNotUse);
    if (cp->SetRoute(table, route, heading, comment) == 0)
        throw lumo::ServerFailure(m_pSession, kCodeControlPointNotUse);
}

// ---- The route-choice protocol ----------------------------------------------------------------------

void CZovEdizDocPageNew::StartAddControlPoint(CControlPoint* cp, int destination, int order, CSelectItemInfo** info,
                                              int master) {
    LUMO_DUMP_SCOPE("CZovEdizDocPageNew::StartAddControlPoint");
    // The start call only checks and records the request; the layout changes in
    // EndAddControlPoint. The last argument ties master 1 to points of the two-master type.
    CheckStartAdd(m_ResultTable.IsTBLOpened() != 0, cp, destination, order, master, true);
    if (m_pDocument == nullptr || m_pDocument->GetControlPointList()->CheckObject(cp) == 0)
        throw lumo::Refusal(kCodeNotFound);
    *info = new (std::nothrow) CSelectItemInfoControlPoint(cp, master, destination, order, this);
}

// The all-value control point the document makes from a data item takes master 1 whatever its type.
// It stands in no list of the document, which made it for this call.
void CZovEdizDocPageNew::StartAddControlPointDataAllValue(CControlPoint* cp, int destination, int order,
                                                          CSelectItemInfo** info, int master) {
    LUMO_DUMP_SCOPE("CZovEdizDocPageNew::StartAddControlPointDataAllValue");
    CheckStartAdd(m_ResultTable.IsTBLOpened() != 0, cp, destination, order, master, false);
    *info = new (std::nothrow) CSelectItemInfoControlPoint(cp, master, destination, order, this);
}

CControlPoint* CZovEdizDocPageNew::EndAddControlPoint(CSelectItemInfo* info) {
    LUMO_DUMP_SCOPE("CZovEdizDocPageNew::EndAddControlPoint");
    Trace(m_pSession, this, KEST_TRACE_START_FUNCTION, "CZovEdizDocPageNew::EndAddControlPoint ENTER");
    Trace(m_pSession, this, KEST_TRACE_TRACE, "pSelectItemInfo=" KEST_TRACE_PTR, KestTracePointer(info));
    if (info == nullptr)
        throw lumo::Refusal(kCodeParam);
    // The record goes here, also when nothing is placed.
    RecordContents r = ReadBack(info);
    // Null here means that a route is still open, not a failure. The record is already gone, so
    // trying again needs a new start call.
    if (!r.decided)
        return nullptr;
    Trace(m_pSession, this, KEST_TRACE_TRACE, "route fixed and call AddControlPoint() in EndAddControlPoint");
    // The placement checks run again inside this call, so a result table opened between start and
    // end is still refused.
    CControlPoint* placed =
        AddControlPoint(r.cp, r.destination, r.order, r.tables, r.routes, r.headings, r.comments, r.master);
    Trace(m_pSession, this, KEST_TRACE_TRACE, "Called AddControlPoint() is ended normally.");
    Trace(m_pSession, this, KEST_TRACE_END_FUNCTION, "EndAddControlPoint is ended normally. ret_pCp=" KEST_TRACE_PTR,
          KestTracePointer(placed));
    return placed;
}

void CZovEdizDocPageNew::StartMoveControlPoint(CControlPoint* cp, int kind, int destination, int order,
                                               CSelectItemInfo** info) {
    LUMO_DUMP_SCOPE("CZovEdizDocPageNew::StartMoveControlPoint");
    CheckMove(m_ResultTable.IsTBLOpened() != 0, cp, kind, destination, order);
    // A move needs a point that already stands on an axis, where the add asks for one in the
    // document's list.
    if (AxisOf(m_Layout, cp) == 0)
        throw lumo::Refusal(kCodeNotFound);
    *info = new (std::nothrow) CSelectItemInfoControlPoint(cp, kind, destination, order, this);
}

// The decided routes are not handed to the move: a move keeps the routes the control point has.
CControlPoint* CZovEdizDocPageNew::EndMoveControlPoint(CSelectItemInfo* info, bool copy) {
    LUMO_DUMP_SCOPE("CZovEdizDocPageNew::EndMoveControlPoint");
    if (info == nullptr)
        throw lumo::Refusal(kCodeParam);
    const RecordContents r = ReadBack(info);
    if (!r.decided)
        return nullptr;
    // The record's master is passed as the kind, and MoveControlPoint repeats its checks because
    // the layout may have changed since the start call.
    return MoveControlPoint(r.cp, r.master, r.destination, r.order, copy);
}

// ---- Moving -----------------------------------------------------------------------------------------

CControlPoint* CZovEdizDocPageNew::MoveControlPoint(CControlPoint* cp, int kind, int destination, int order,
                                                    bool copy) {
    // Three cases follow: out of the conditions, along one axis, and from rows or columns to
    // another axis. The copy flag has an effect only in the last, when the destination is the
    // conditions.
    LUMO_DUMP_SCOPE("CZovEdizDocPageNew::MoveControlPoint");
    CheckMove(m_ResultTable.IsTBLOpened() != 0, cp, kind, destination, order);
    const int from = AxisOf(m_Layout, cp);
    if (from == 0)
        throw lumo::Refusal(kCodeNotFound);

    if (from == kConditions) {
        // Conditions are not reordered: the point is returned and the order ignored.
        if (destination == kConditions)
            return cp;
        CQDELDisprayColObjectNew* entry = nullptr;
        for (CQDELDisprayColObjectNew* column : ConditionColumns(m_Layout.GetCondList()))
            if (entry == nullptr && column->GetAdmitOb() == cp)
                entry = column;
        const int position = Clamp(order, 0, GetControlPointNumber(destination));
        int status = 1;
        CQDELDisprayColObjectNew* newEntry = nullptr;
        CControlPoint* newPoint = nullptr;
        const int result = destination == kRows
                               ? m_Layout.MoveToRowFromCond(&status, entry, position, &newEntry, &newPoint)
                               : m_Layout.MoveToColFromCond(&status, entry, position, &newEntry, &newPoint);
        if (status != 1)
            throw lumo::InternalError(m_pSession, status);
        // Result 11 for the columns and 12 for the rows mean the same point, as in AddFailure.
        // They are caught here because MoveFailure does not know the axis and would answer
        // kCodeSimilar.
        if ((result == 11 && destination == kColumns) || (result == 12 && destination == kRows))
            throw lumo::Refusal(kCodeSame);
        if (result != 0)
            throw MoveFailure(result);
        return newPoint;
    }

    const int count = GetControlPointNumber(from);
    int index = -1;
    // Both masters of a point return the same control point, so the kind has to pick the position.
    // If cp stands at 0 with kind 1 and at 2 with kind 0, a move of kind 0 finds index 2.
    for (int p = 0; p < count && index < 0; ++p)
        if (GetControlPoint2(from, p) == cp &&
            (cp->GetControlPointType() != kPublicTypeMaster || GetMasterKind(from, p) == kind))
            index = p;
    if (index < 0)
        throw lumo::Refusal(kCodeNotFound);
    CQDELDisprayColObjectNew* entry = nullptr;
    if (from == kRows)
        m_Layout.GetRowList()->GetObjectA(index, &entry);
    else
        m_Layout.GetColumnList()->GetObjectA(index, &entry);

    if (from == destination) {
        // Nothing is added to the axis, so the last valid position is count - 1: among 3 points,
        // order 5 becomes 2. The count is at least 1 because index was found.
        const int to = Clamp(order, 0, count - 1);
        if (from == kRows)
            m_Layout.GetRowList()->Move(index, to);
        else
            m_Layout.GetColumnList()->Move(index, to);
        return cp;
    }
    CQDELDisprayColObjectNew* newEntry = nullptr;
    CControlPoint* newPoint = nullptr;
    int result = 0;
    if (destination == kConditions) {
        // A move or copy to the conditions appends, whatever order the caller gave.
        const int at = m_Layout.GetCondList()->GetCount();
        if (from == kRows)
            result = copy ? m_Layout.CopyToCondFromRow(entry, at, &newEntry, &newPoint, true)
                          : m_Layout.MoveToCondFromRow(entry, at, &newEntry, &newPoint, false);
        else
            result = copy ? m_Layout.CopyToCondFromCol(entry, at, &newEntry, &newPoint, true)
                          : m_Layout.MoveToCondFromCol(entry, at, &newEntry, &newPoint, false);
    } else {
        const int position = Clamp(order, 0, GetControlPointNumber(destination));
        // Equal axes were handled above, so a destination of columns implies the rows as source,
        // and the reverse.
        result = destination == kColumns ? m_Layout.MoveToColFromRow(entry, position, &newEntry, &newPoint)
                                         : m_Layout.MoveToRowFromCol(entry, position, &newEntry, &newPoint);
    }
    if (result != 0)
        throw MoveFailure(result);
    return newPoint;
}

// The callback is kept for the callers that pass one; a move settles no routes.
CControlPoint* CZovEdizDocPageNew::MoveControlPoint(CControlPoint* cp, int kind, int destination, int order,
                                                    RouteChoice /*callback*/, void* /*user*/) {
    if (m_ResultTable.IsTBLOpened() != 0)
        throw lumo::Refusal(kCodeExecuting);
    return MoveControlPoint(cp, kind, destination, order, false);
}

// ---- Removing ---------------------------------------------------------------------------------------

void CZovEdizDocPageNew::RemoveControlPoint(CControlPoint* cp) {
    LUMO_DUMP_SCOPE("CZovEdizDocPageNew::RemoveControlPoint");
    if (m_pSession == nullptr)
        throw lumo::Refusal(kCodeNoSession);
    m_pSession->ClearServerMessage();
    if (m_ResultTable.IsTBLOpened() != 0)
        throw lumo::Refusal(kCodeExecuting);
    // A null point gives kCodeControlPoint here, unlike the add and the move, which answer
    // kCodeNotFound.
    if (cp == nullptr)
        throw lumo::Refusal(kCodeControlPoint);

    auto* removed = static_cast<CQDELAdminPointObjectNew*>(cp);
    PointerArray points, columnPoints;
    m_Layout.GetRowList()->GetViewPoint(&points);
    m_Layout.GetColumnList()->GetViewPoint(&columnPoints);
    points.Append(columnPoints);
    // Takes the point out of the parent and child chain before it is deleted, since its own links
    // are read here. With A above B above C, removing B makes A the parent of C and C the child of
    // A. Only points on the rows and columns are relinked.
    for (void* entry : points) {
        auto* point = static_cast<CQDELAdminPointObjectNew*>(entry);
        if (point == nullptr)
            continue;
        if (point->GetParentViewPoint() == removed)
            point->SetParentViewPoint(removed->GetParentViewPoint());
        if (point->GetChildViewPoint() == removed)
            point->SetChildViewPoint(removed->GetChildViewPoint());
    }
    // The list is taken first: deleting the last entry of a control point deletes the control point
    // with its display columns.
    for (CQDELDisprayColObjectNew* column : DisplayColumnsOf(cp, 0))
        m_Layout.LayoutDelete(column);
}

void CZovEdizDocPageNew::RemoveControlPointMaster(CControlPoint* cp, int master) {
    LUMO_DUMP_SCOPE("CZovEdizDocPageNew::RemoveControlPointMaster");
    if (m_pSession == nullptr)
        throw lumo::Refusal(kCodeNoSession);
    if (m_ResultTable.IsTBLOpened() != 0)
        throw lumo::Refusal(kCodeExecuting);
    if (cp == nullptr)
        throw lumo::Refusal(kCodeControlPoint);
    // Without two masters there is nothing to choose between, so the master argument is not even
    // checked and the whole point goes.
    if (cp->GetControlPointType() != kPublicTypeMaster) {
        RemoveControlPoint(cp);
        return;
    }
    if (master != 0 && master != 1)
        throw lumo::Refusal(kCodeControlPoint);
    const Columns columns = DisplayColumnsOf(cp, 1);
    const unsigned short named = master == 1 ? kDisplayTypeMasterOne : kDisplayTypeMasterZero;
    CQDELDisprayColObjectNew* target = nullptr;
    for (CQDELDisprayColObjectNew* column : columns)
        if (target == nullptr && column != nullptr && column->GetType() == named)
            target = column;
    if (target == nullptr)
        throw lumo::Refusal(kCodeControlPoint);
    // The first column other than the target stands for the other master. It may exist without
    // being placed, so its presence in the layout is tested next.
    CQDELDisprayColObjectNew* other = nullptr;
    for (CQDELDisprayColObjectNew* column : columns)
        if (other == nullptr && column != nullptr && column != target)
            other = column;
    const bool otherPlaced = other != nullptr && (Holds(EntriesOf(m_Layout.GetRowList()), other) ||
                                                  Holds(EntriesOf(m_Layout.GetColumnList()), other) ||
                                                  Holds(ConditionColumns(m_Layout.GetCondList()), other));
    // Taking off the only placed master would leave the point with no place on any axis, so the
    // full removal runs instead and also repairs the parent and child links of its neighbours.
    if (!otherPlaced) {
        RemoveControlPoint(cp);
        return;
    }
    // Here only one display column goes. The other master keeps its place, and the parent and
    // child links are left as they are.
    if (m_Layout.LayoutDelete(target) == 0)
        throw lumo::Refusal(kCodeControlPoint);
}
