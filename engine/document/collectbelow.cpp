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

} // namespace

namespace lum_document {

void CollectControlPointsBelow(CControlPointList* list, const std::vector<CControlPoint*>* start, bool withTime,
                               std::vector<CControlPoint*>* out) {
    for (CControlPoint* point : *start) {
        if (point == nullptr)
            continue;
        bool known = false;
        for (CControlPoint* taken : *out)
            known = known || taken->GetViewPointId() == point->GetViewPointId();
        if (known)
            continue;
        const unsigned long type = point->GetControlPointType();
        if (!withTime && (type == kPublicTypeTime || type == kPublicTypeTimeTemplate))
            continue;
        out->push_back(point);
        std::vector<void*> children;
        std::vector<unsigned int> kinds;
        list->GetControlPoint(static_cast<CZovedizObject*>(point), &children, &kinds);
        std::vector<CControlPoint*> below;
        for (std::size_t i = 0; i < children.size() && i < kinds.size(); ++i)
            if (kinds[i] == kKindControlPoint)
                below.push_back(static_cast<CControlPoint*>(static_cast<CZovedizObject*>(children[i])));
        CollectControlPointsBelow(list, &below, withTime, out);
    }
}

void CollectDataItemsBelow(CDataItemList* list, const std::vector<CDataItem*>* start, std::vector<CDataItem*>* out) {
    for (CDataItem* item : *start) {
        if (item == nullptr)
            continue;
        out->push_back(item);
        std::vector<void*> children;
        std::vector<unsigned int> kinds;
        list->GetDataItem(static_cast<CZovedizObject*>(item), &children, &kinds);
        std::vector<CDataItem*> below;
        for (std::size_t i = 0; i < children.size() && i < kinds.size(); ++i)
            if (kinds[i] == kKindDataItem)
                below.push_back(static_cast<CDataItem*>(static_cast<CZovedizObject*>(children[i])));
        CollectDataItemsBelow(list, &below, out);
    }
}

} // namespace lum_document
