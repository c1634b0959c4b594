// The document's helpers that collect items with everything below them in its item lists (internal
// to LUM_A_9000), used by the lists of available items. Both walk depth first: an item is followed by
// everything below it before its next sibling. Each descent asks the list, which passes the session's
// thread gate, so they must not run while the caller holds the gate.
#pragma once

#include <vector>

#include "engine/fwd.h"

class CControlPointList;
class CDataItemList;

namespace lum_document {

// Appends each control point of `start` and the control points below it. A view point already in
// `out` (compared by view-point id) is skipped, and so are time control points and time templates
// when `withTime` is false; nothing below a skipped control point is visited.
void CollectControlPointsBelow(CControlPointList* list, const std::vector<CControlPoint*>* start, bool withTime,
                               std::vector<CControlPoint*>* out);

// Appends each data item of `start` and the data items below it, repeats included.
void CollectDataItemsBelow(CDataItemList* list, const std::vector<CDataItem*>* start, std::vector<CDataItem*>* out);

} // namespace lum_document
