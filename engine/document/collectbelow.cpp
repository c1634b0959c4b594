// The collection of items with everything below them in the document's item lists (docexpitems.h).
#include <vector>

#include "docexpitems.h"
#include "document/controlpointlist.h"
#include "document/dataitemlist.h"
#include "objects/controlpoint.h"
#include "objects/dataitem.h"

namespace {

constexpr unsigned long kPublicTypeTime = 5;
constexpr unsigned long kPublicTypeTimeTemplate = 6;
constexpr unsigned int kKindControlPoint = 3; // of CControlPointList::GetControlPoint
constexpr unsigned int kKindDataItem = 2;     // of CDataItemList::GetDataItem

// The objects of `kind` right below `object` in the list, in its order.
template <class Object, class List>
std::vector<Object*> Below(List* list, Object* object, unsigned int kind,
                           void (List::*children)(void*, std::vector<void*>*, std::vector<unsigned int>*)) {
    // The list hands back untyped pointers, which are read as CZovedizObject roots first and only
    // then cast down to Object.
    std::vector<void*> objects;
    std::vector<unsigned int> kinds;
    (list->*children)(static_cast<CZovedizObject*>(object), &objects, &kinds);
    std::vector<Object*> below;
    // The two arrays run in parallel, so the walk stops at the shorter one.
    for (std::size_t i = 0; i < objects.size() && i < kinds.size(); ++i)
        if (kinds[i] == kind)
            below.push_back(static_cast<Object*>(static_cast<CZovedizObject*>(objects[i])));
    return below;
}

} // namespace

namespace lum_document {

// Walks depth first and appends to `out` without clearing it: A with C below it, then B, gives A,
// C, B. `out` must not be the vector `start` points to, since appending would upset the loop over
// it.
void CollectControlPointsBelow(CControlPointList* list, const std::vector<CControlPoint*>* start, bool withTime,
                               std::vector<CControlPoint*>* out) {
    for (CControlPoint* point : *start) {
        if (point == nullptr)
            continue;
        bool known = false;
        // Compares ids, not pointers, and also against what the caller had already put in `out`,
        // which must hold no nulls.
        for (CControlPoint* taken : *out)
            known = known || taken->GetViewPointId() == point->GetViewPointId();
        if (known)
            continue;
        const unsigned long type = point->GetControlPointType();
        // Skipping here comes before the descent, so nothing below a time point is reached through
        // it.
        if (!withTime && (type == kPublicTypeTime || type == kPublicTypeTimeTemplate))
            continue;
        // Added before descending, so a path leading back to this point finds its id and stops.
        out->push_back(point);
        const std::vector<CControlPoint*> below =
            Below(list, point, kKindControlPoint, &CControlPointList::GetControlPoint);
        CollectControlPointsBelow(list, &below, withTime, out);
    }
}

// Unlike the control points, nothing is checked for repeats: an item reached by two paths is added
// twice, and the descent ends only where no children are left.
void CollectDataItemsBelow(CDataItemList* list, const std::vector<CDataItem*>* start, std::vector<CDataItem*>* out) {
    for (CDataItem* item : *start) {
        if (item == nullptr)
            continue;
        out->push_back(item);
        const std::vector<CDataItem*> below = Below(list, item, kKindDataItem, &CDataItemList::GetDataItem);
        CollectDataItemsBelow(list, &below, out);
    }
}

} // namespace lum_document
