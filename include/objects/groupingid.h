// QDEO_GroupingId: names one route of one control point (library LUM_O_9000).
//
// Entry i of a control point's routes gives (route key i, route text i, the control point's view-point
// id); two control points lead along the same route when their grouping ids are equal.
#pragma once

#include <cstdint>

#include "engine/fwd.h"
#include "lumcstring.h"

struct QDEO_GroupingId {
    LUMCString m_strKey;    // the route key (a data item's parent table id)
    LUMCString m_strRoute;  // the route text
    std::uint32_t m_dwId{}; // the control point's view-point id
};
