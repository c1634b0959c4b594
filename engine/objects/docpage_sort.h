// The sort setting of a page's data items (internal to LUM_O_9000): a page keeps one, so clearing
// the page's and letting an item join a data area that has one take the same step.
#pragma once

#include "engine/fwd.h"

namespace lumo {

// The item's ABC analysis goes and its sort kind becomes 0; its other analyses and sort values stay.
// The document's active page is the one the item's settings refer to.
void ClearSortOf(CDataItem* item, CZovEdizDoc* document);

} // namespace lumo
