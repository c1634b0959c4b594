// What the category, sort-key, display-column and editing code of the control point shares (internal
// to LUM_O_9000): the dump lines of the methods that can fail, the display columns as their own class, the first
// route entry through which an all-value control point asks the dictionary, and the category kept in
// the request's 32-bit fields.
#pragma once

#include <cstdint>
#include <limits>
#include <string>

#include "callframe.h"
#include "objects/adminpoint.h"
#include "objects/displaycolumn.h"

namespace lumo::adminpoint {

// One dump line of a method whose failure ends with " Error End" rather than " End" (the others use
// LUMO_DUMP_SCOPE): "LUM_O - CQDELAdminPointObjectNew:::<method><end>".
inline void DumpPointLine(const char* method, const char* end) {
    DumpLine((std::string("LUM_O - CQDELAdminPointObjectNew:::") + method + end).c_str());
}

// Element `index` of a display-column list (it holds CQDELDisprayColObjectNew pointers).
inline CQDELDisprayColObjectNew* ColumnAt(const CControlPoint::PtrList& columns, int index) {
    return static_cast<CQDELDisprayColObjectNew*>(columns.GetAt(index));
}

// The first route key and route text of an all-value control point; false when either list is empty.
inline bool FirstRoute(const CControlPoint::TextList& keys, const CControlPoint::TextList& routes, const char** key,
                       const char** route) {
    if (keys.GetSize() == 0 || routes.GetSize() == 0)
        return false;
    *key = keys.GetAt(0);
    *route = routes.GetAt(0);
    return true;
}

// A caller's limit (a 64-bit long here) in the request's 32-bit field: a limit beyond the field's
// range asks for everything the field can say rather than wrapping to a small or negative number.
inline std::int32_t RequestLimit(long limit) {
    if (limit > std::numeric_limits<std::int32_t>::max())
        return std::numeric_limits<std::int32_t>::max();
    if (limit < std::numeric_limits<std::int32_t>::min())
        return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(limit);
}

} // namespace lumo::adminpoint
