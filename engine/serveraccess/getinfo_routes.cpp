// Where a control point sits in the dictionary, for CQDEIGetInfo: the routes of a view's control
// points with their parent chains, the route of a time control point of an older document, and the
// sort columns of a control point or an all-value column. The lists are read one record per call
// (access_frame.h); a failure anywhere empties every output list of the method.
#include <string>
#include <vector>

#include "description_support.h"
#include "name_fields.h"
#include "serveraccess/getinfo.h"

namespace lumi {
namespace {

using StringList = CQDEIGetInfo::StringList;
using NumberList = CQDEIGetInfo::NumberList;

constexpr char kRouteSeparator[] = "->";
constexpr size_t kRouteListCount = 7;
// The fields of one route record in the layer, the NUL included; the client copies each within its
// own narrower or equal width.
constexpr size_t kRouteFields[kRouteListCount] = {80, 40, 40, 260, 80, 260, 52};
constexpr size_t kRouteField = 80; // the route of an older time control point
constexpr size_t kSortNameField = 52;

struct RouteRecord {
    char key[kRouteFields[0]] = {};
    char text2[kRouteFields[1]] = {};
    char text3[kRouteFields[2]] = {};
    char text4[kRouteFields[3]] = {};
    char text5[kRouteFields[4]] = {};
    char text6[kRouteFields[5]] = {};
    char route[kRouteFields[6]] = {};
    char* texts[kRouteListCount] = {key, text2, text3, text4, text5, text6, route};

    RouteRecord() = default;
    RouteRecord(const RouteRecord&) = delete;
    RouteRecord& operator=(const RouteRecord&) = delete;
};

// The parents' route texts from the last received to the first, joined by the separator.
std::string JoinFromLast(const std::vector<std::string>& parents) {
    std::string joined;
    for (auto it = parents.rbegin(); it != parents.rend(); ++it) {
        if (it != parents.rbegin())
            joined += kRouteSeparator;
        joined += *it;
    }
    return joined;
}

// One sort column as the client writes it, and its place in the three lists. The order code goes
// in as it came, so that the three lists stay parallel whatever the server sends.
struct SortRecord {
    int32_t count = 0;
    int32_t number = 0;
    char name[kSortNameField] = {};
    int32_t order = 0;
    char schema[kNameField] = {};
    char table[kNameField] = {};
    char column[kNameField] = {};
};

struct SortLists {
    StringList* names;
    NumberList* numbers;
    NumberList* orders;

    void Clear() const {
        names->RemoveAll();
        numbers->RemoveAll();
        orders->RemoveAll();
    }
    void Append(const SortRecord& r) const {
        names->Add(LUMCString(r.name));
        numbers->Add(static_cast<uint32_t>(r.number));
        orders->Add(static_cast<uint32_t>(r.order));
    }
};

} // namespace
} // namespace lumi

using namespace lumi;

int CQDEIGetInfo::GetRoute(void* cv, CQDEDRegisterMessage* messages, uint32_t viewId, const char* qualifiedTable,
                           const char* routeFilter, int32_t* count, StringList* routeKeys, StringList* texts2,
                           StringList* texts3, StringList* texts4, StringList* texts5, StringList* texts6,
                           StringList* routes) {
    QualifiedTable names;
    if (!SplitFitting(qualifiedTable, &names) || !TextFits(routeFilter, kRouteFields[0]))
        return 0;
    StringList* const lists[kRouteListCount] = {routeKeys, texts2, texts3, texts4, texts5, texts6, routes};
    const auto clear = [&] {
        for (StringList* list : lists)
            list->RemoveAll();
    };
    RouteRecord record;
    uint32_t received = 0;
    const int listed = ReadList(
        messages, clear,
        [&](Answer& a, int32_t mode, void** context) {
            DICAPGetSegColRoute(Client(cv), &a.rcode, mode, context, names.schema.c_str(), names.table.c_str(),
                                routeFilter, viewId, &received, record.key, record.text2, record.text3, record.text4,
                                record.text5, record.text6, record.route, a.msgId, a.msgText);
            *count = static_cast<int32_t>(received); // after every request, a failing one too
        },
        [&] {
            for (size_t i = 0; i < kRouteListCount; ++i)
                lists[i]->Add(LUMCString(record.texts[i]));
        });
    if (listed == 0)
        return 0;

    // Each route becomes the chain of its parents' routes.
    for (int i = 0; i < routes->GetSize(); ++i) {
        const std::string key = static_cast<const char*>(routeKeys->GetAt(i));
        std::vector<std::string> parents;
        RouteRecord parent;
        uint32_t parentCount = 0;
        const int read = ReadList(
            messages, [&] { parents.clear(); },
            [&](Answer& a, int32_t mode, void** context) {
                DICAPGetParentRoute(Client(cv), &a.rcode, mode, context, names.schema.c_str(), names.table.c_str(),
                                    key.c_str(), viewId, &parentCount, parent.key, parent.text2, parent.text3,
                                    parent.text4, parent.text5, parent.text6, parent.route, a.msgId, a.msgText);
            },
            [&] { parents.push_back(parent.route); });
        if (read == 0) {
            clear();
            return 0;
        }
        routes->SetAt(i, LUMCString(JoinFromLast(parents).c_str()));
    }
    return 1;
}

int CQDEIGetInfo::GetRoute(void* cv, CQDEDRegisterMessage* messages, uint32_t viewId, const char* qualifiedTable,
                           const char* routeFilter, int32_t* count, CStringArray* routeKeys, CStringArray* texts2,
                           CStringArray* texts3, CStringArray* texts4, CStringArray* texts5, CStringArray* texts6,
                           CStringArray* routes) {
    CStringArray* const arrays[kRouteListCount] = {routeKeys, texts2, texts3, texts4, texts5, texts6, routes};
    for (CStringArray* array : arrays)
        array->RemoveAll();
    StringList lists[kRouteListCount];
    const int result = GetRoute(cv, messages, viewId, qualifiedTable, routeFilter, count, &lists[0], &lists[1],
                                &lists[2], &lists[3], &lists[4], &lists[5], &lists[6]);
    if (result == 1)
        for (size_t i = 0; i < kRouteListCount; ++i)
            LumcToMfc(lists[i], arrays[i]);
    return result;
}

int CQDEIGetInfo::GetRouteFromOld(void* cv, CQDEDRegisterMessage* messages, uint32_t viewId, const char* qualifiedTable,
                                  int32_t* number, LUMCString* route) {
    QualifiedTable names;
    if (!SplitFitting(qualifiedTable, &names))
        return 0;
    char text[kRouteField] = {};
    // The client writes the number straight into the caller's word.
    return OneRequest(
        messages,
        [&](Answer& a) {
            DICAPGetRouteTimefromOld(Client(cv), &a.rcode, names.schema.c_str(), names.table.c_str(), viewId,
                                     reinterpret_cast<uint32_t*>(number), text, a.msgId, a.msgText);
        },
        [&] { *route = text; });
}

int CQDEIGetInfo::GetSortKeyInfo(void* cv, CQDEDRegisterMessage* messages, uint32_t viewId, StringList* names,
                                 NumberList* numbers, NumberList* orders) {
    const SortLists lists{names, numbers, orders};
    SortRecord r;
    return ReadList(
        messages, [&] { lists.Clear(); },
        [&](Answer& a, int32_t mode, void** context) {
            DICAPGetSortCol(Client(cv), &a.rcode, mode, context, static_cast<int32_t>(viewId), &r.count, &r.number,
                            r.name, &r.order, r.schema, r.table, r.column, a.msgId, a.msgText);
        },
        [&] { lists.Append(r); });
}

int CQDEIGetInfo::GetSortKeyInfoDataAllValue(void* cv, CQDEDRegisterMessage* messages, uint32_t viewId,
                                             const char* qualifiedTable, const char* column, StringList* names,
                                             NumberList* numbers, NumberList* orders) {
    QualifiedTable table;
    if (!SplitFitting(qualifiedTable, &table) || !TextFits(column, kRelativeNameField))
        return 0;
    const SortLists lists{names, numbers, orders};
    SortRecord r;
    // The all-value column view's one record is made by the client; its context then holds a mark
    // that the list's end leaves behind in this local word.
    return ReadList(
        messages, [&] { lists.Clear(); },
        [&](Answer& a, int32_t mode, void** context) {
            DICAPGetColViewSortCol(Client(cv), &a.rcode, mode, context, static_cast<int32_t>(viewId),
                                   table.schema.c_str(), table.table.c_str(), column, &r.count, &r.number, r.name,
                                   &r.order, r.schema, r.table, r.column, a.msgId, a.msgText);
        },
        [&] { lists.Append(r); });
}

int CQDEIGetInfo::GetSortKeyInfoDataAllValue(void* cv, CQDEDRegisterMessage* messages, uint32_t viewId,
                                             const char* qualifiedTable, const char* column, CStringArray* names,
                                             CDWordArray* numbers, CDWordArray* orders) {
    names->RemoveAll();
    numbers->RemoveAll();
    orders->RemoveAll();
    StringList engineNames;
    NumberList engineNumbers, engineOrders;
    const int result = GetSortKeyInfoDataAllValue(cv, messages, viewId, qualifiedTable, column, &engineNames,
                                                  &engineNumbers, &engineOrders);
    if (result == 1) {
        LumcToMfc(engineNames, names);
        LumcToMfc(engineNumbers, numbers);
        LumcToMfc(engineOrders, orders);
    }
    return result;
}
