// The route table of a control point: one entry per data item it serves, keyed by the data item's
// identifier, in four parallel lists (key, route, heading, comment); the grouping ids derived from
// it; the path in the dimension.
//
// Keys are compared byte for byte and are unique, because setting a known key replaces its entry;
// entries keep the order in which they were first added.
#include <string_view>

#include "dump_scope.h"
#include "lumcmfc_convert.h"
#include "mfc_types.h"
#include "objects/adminpoint.h"
#include "objects/groupingid.h"

namespace {

using TextList = CControlPoint::TextList;

bool SameKey(const LUMCString& a, const LUMCString& b) {
    return a.bytes() == b.bytes();
}

// The index of the first entry with the key, or -1.
int FindRoute(const TextList& keys, const LUMCString& key) {
    for (int i = 0; i < keys.GetSize(); ++i)
        if (SameKey(keys[i], key))
            return i;
    return -1;
}

} // namespace

int CQDELAdminPointObjectNew::SetRoute(LUMCString& key, LUMCString& route, LUMCString& heading, LUMCString& comment) {
    LUMO_DUMP_SCOPE("CQDELAdminPointObjectNew:::SetRoute");
    const int at = FindRoute(m_arrRouteKey, key);
    if (at >= 0) {
        m_arrRoute[at] = route;
        m_arrRouteHeading[at] = heading;
        m_arrRouteComment[at] = comment;
    } else {
        m_arrRouteKey.Add(key);
        m_arrRoute.Add(route);
        m_arrRouteHeading.Add(heading);
        m_arrRouteComment.Add(comment);
    }
    return 1;
}

int CQDELAdminPointObjectNew::SetRoute(CString& key, CString& route, CString& heading, CString& comment) {
    LUMO_DUMP_SCOPE("CQDELAdminPointObjectNew:::SetRoute(MFC)");
    LUMCString nativeKey = MfcToLumc(key);
    LUMCString nativeRoute = MfcToLumc(route);
    LUMCString nativeHeading = MfcToLumc(heading);
    LUMCString nativeComment = MfcToLumc(comment);
    return SetRoute(nativeKey, nativeRoute, nativeHeading, nativeComment);
}

// A miss empties the route and leaves the heading and the comment as the caller had them.
int CQDELAdminPointObjectNew::GetRoute(LUMCString& key, LUMCString* route, LUMCString* heading, LUMCString* comment) {
    LUMO_DUMP_SCOPE("CQDELAdminPointObjectNew:::GetRoute");
    const int at = FindRoute(m_arrRouteKey, key);
    if (at < 0) {
        if (route != nullptr)
            route->Empty();
        return 0;
    }
    if (route != nullptr)
        *route = m_arrRoute[at];
    if (heading != nullptr)
        *heading = m_arrRouteHeading[at];
    if (comment != nullptr)
        *comment = m_arrRouteComment[at];
    return 1;
}

// All three outputs are set, empty on a miss.
int CQDELAdminPointObjectNew::GetRoute(CString& key, CString* route, CString* heading, CString* comment) {
    LUMO_DUMP_SCOPE("CQDELAdminPointObjectNew:::GetRoute(MFC)");
    LUMCString nativeKey = MfcToLumc(key);
    LUMCString nativeRoute;
    LUMCString nativeHeading;
    LUMCString nativeComment;
    const int found = GetRoute(nativeKey, &nativeRoute, &nativeHeading, &nativeComment);
    LumcToMfc(nativeRoute, route);
    LumcToMfc(nativeHeading, heading);
    LumcToMfc(nativeComment, comment);
    return found;
}

// The scan goes on after a removal with the next index; the result is 0 either way.
int CQDELAdminPointObjectNew::DeleteRoute(LUMCString& key) {
    LUMO_DUMP_SCOPE("CQDELAdminPointObjectNew:::DeleteRoute");
    for (int i = 0; i < m_arrRouteKey.GetSize(); ++i)
        if (SameKey(m_arrRouteKey[i], key)) {
            m_arrRouteKey.RemoveAt(i);
            m_arrRoute.RemoveAt(i);
            m_arrRouteHeading.RemoveAt(i);
            m_arrRouteComment.RemoveAt(i);
        }
    return 0;
}

int CQDELAdminPointObjectNew::DeleteRoute(CString& key) {
    LUMO_DUMP_SCOPE("CQDELAdminPointObjectNew:::DeleteRoute(MFC)");
    LUMCString nativeKey = MfcToLumc(key);
    return DeleteRoute(nativeKey);
}

// A data item leaving the report takes nothing from an ordinary control point: its route stays
// until the route list is made anew. Time points hang their closing dates on this.
void CQDELAdminPointObjectNew::RemoveRoute(LUMCString&) {
    LUMO_DUMP_SCOPE("CQDELAdminPointObjectNew:::RemoveRoute");
}

int CQDELAdminPointObjectNew::GetRouteArray(TextList* keys, TextList* routes) {
    LUMO_DUMP_SCOPE("CQDELAdminPointObjectNew:::GetRouteArray");
    if (keys != nullptr)
        *keys = m_arrRouteKey;
    if (routes != nullptr)
        *routes = m_arrRoute;
    return 1;
}

int CQDELAdminPointObjectNew::GetRouteArray(CStringArray* keys, CStringArray* routes) {
    LUMO_DUMP_SCOPE("CQDELAdminPointObjectNew:::GetRouteArray(MFC)");
    TextList nativeKeys;
    TextList nativeRoutes;
    const int result = GetRouteArray(&nativeKeys, &nativeRoutes);
    LumcToMfc(nativeKeys, keys);
    LumcToMfc(nativeRoutes, routes);
    return result;
}

void CQDELAdminPointObjectNew::GetRouteHeading(TextList* headings) {
    LUMO_DUMP_SCOPE("CQDELAdminPointObjectNew:::GetRouteHeading");
    if (headings != nullptr)
        *headings = m_arrRouteHeading;
}

// ---- Grouping ids -------------------------------------------------------------------------------

int CQDELAdminPointObjectNew::GetGroupingCount() {
    LUMO_DUMP_SCOPE("CQDELAdminPointObjectNew:::GetGroupingCount");
    return m_arrRouteKey.GetSize();
}

// An index without an entry gives what a key without one gives: two empty texts and id 0.
void CQDELAdminPointObjectNew::GetGroupingId(unsigned int index, QDEO_GroupingId* out) {
    LUMO_DUMP_SCOPE("CQDELAdminPointObjectNew:::GetGroupingId");
    if (out == nullptr)
        return;
    if (index >= static_cast<unsigned int>(m_arrRouteKey.GetSize())) {
        *out = QDEO_GroupingId{};
        return;
    }
    out->m_strKey = m_arrRouteKey[static_cast<int>(index)];
    out->m_strRoute = m_arrRoute[static_cast<int>(index)];
    out->m_dwId = m_dwViewPointId;
}

void CQDELAdminPointObjectNew::GetGroupingId(LUMCString& key, QDEO_GroupingId* out) {
    LUMO_DUMP_SCOPE("CQDELAdminPointObjectNew:::GetGroupingId");
    const int at = FindRoute(m_arrRouteKey, key);
    if (at < 0) {
        if (out != nullptr)
            *out = QDEO_GroupingId{};
        return;
    }
    GetGroupingId(static_cast<unsigned int>(at), out);
}

void CQDELAdminPointObjectNew::GetGroupingId(CString& key, QDEO_GroupingId* out) {
    LUMO_DUMP_SCOPE("CQDELAdminPointObjectNew:::GetGroupingId(MFC)");
    LUMCString nativeKey = MfcToLumc(key);
    GetGroupingId(nativeKey, out);
}

void CQDELAdminPointObjectNew::SetPathInDimension(CString& path) {
    LUMO_DUMP_SCOPE("CQDELAdminPointObjectNew:::SetPathInDimension(MFC)");
    m_strPathInDimension = MfcToLumc(path);
}
