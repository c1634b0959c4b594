// What the placement checks, the moves between axes and the route information of a layout share
// (library LUM_A_9000, internal): the view points that take part in the server's evaluation, the
// evaluation request of one table, grouping-id comparison and the internal error record.
//
// The server is asked only through the session bound to the layout. A layout without a session, or
// with a session whose communication context is gone, cannot ask: the request is refused before any
// null handle is used, and a bound session records the internal error kInternalErrorNoSession.
#pragma once

#include <cstdint>
#include <vector>

#include "document/layout.h"
#include "lumcarray.h"
#include "lumcstring.h"
#include "objects/adminpoint.h"
#include "objects/displaycolumn.h"
#include "objects/groupingid.h"

namespace lum_document::placement {

using TextArray = LUMCArray<LUMCString, LUMCString const&>;
using IdArray = LUMCArray<unsigned long, unsigned long>;
using FlagArray = LUMCArray<unsigned int, unsigned int>;
using Points = std::vector<CQDELAdminPointObjectNew*>;

// Recorded when a check has to ask the server and the layout's session cannot.
inline constexpr int kInternalErrorNoSession = 0x0A001000;

// The server's answer to one evaluation request, one entry per view point sent, in order.
struct Evaluation {
    FlagArray flags;   // 1 the view point can be evaluated against the table, 0 it cannot
    IdArray parentIds; // 0: no parent
    TextArray parentRoutes;
    TextArray texts;
    IdArray numbers;
    TextArray paths; // the view point's path in its dimension
};

// The view points of a list (its distinct control points) whose existence flag is not 0.
template <class List> Points ExistingViewPoints(List& list) {
    LUMCArray<void*, void*> all;
    list.GetViewPoint(&all);
    Points out;
    for (void* entry : all) {
        auto* point = static_cast<CQDELAdminPointObjectNew*>(entry);
        if (point != nullptr && point->GetExistFlag() != 0) {
            out.push_back(point);
        }
    }
    return out;
}

// The display entries of a list, in order (null entries a load may leave are kept out).
template <class List> std::vector<CQDELDisprayColObjectNew*> Entries(List& list) {
    LUMCArray<void*, void*> all;
    list.GetDisplay(&all);
    std::vector<CQDELDisprayColObjectNew*> out;
    for (void* entry : all) {
        if (entry != nullptr) {
            out.push_back(static_cast<CQDELDisprayColObjectNew*>(entry));
        }
    }
    return out;
}

// The condition list keeps its entries as object roots: its control-point entries, in order.
inline std::vector<CQDELDisprayColObjectNew*> Entries(CQDEPCondListNew& list) {
    LUMCArray<void*, void*> all;
    list.GetDisplay(&all);
    std::vector<CQDELDisprayColObjectNew*> out;
    for (void* entry : all) {
        if (entry != nullptr) {
            out.push_back(static_cast<CQDELDisprayColObjectNew*>(static_cast<CZovedizObject*>(entry)));
        }
    }
    return out;
}

bool SameGroupingId(const QDEO_GroupingId& a, const QDEO_GroupingId& b);

// The point's first route text to the table; empty when it has none.
LUMCString RouteTo(CQDELAdminPointObjectNew* point, const LUMCString& table);

// Element i of a text array, or an empty text past its end.
LUMCString TextAt(const TextArray& texts, std::size_t i);

// Appends the points' view-point ids and their routes to `table`.
void AppendRequest(const Points& points, const LUMCString& table, IdArray* ids, TextArray* routes);

// Has the server evaluate the view points `ids` over `routes` against `table` through the session.
// False when the session cannot ask (the internal error recorded) or the server refused (its message
// in the session's message buffer); the answer then holds nothing.
bool Evaluate(CZovEdizSession* session, const IdArray& ids, const TextArray& routes, const LUMCString& table,
              Evaluation* answer);

// Keeps an internal error with an empty text in the session, when there is one.
void RecordInternalError(CZovEdizSession* session, int code);

} // namespace lum_document::placement
