// What the data item's sources share (internal to LUM_O_9000).
#pragma once

#include <string>

#include "callframe.h"

namespace lumo {

// One dump line of a data-item method: "LUM_O - CQDELDataDetailObjectNew::<method> <what>", what being
// "Start", "End" or, for an early return, "Error End".
inline void DataDetailDump(const char* method, const char* what) {
    DumpLine((std::string("LUM_O - CQDELDataDetailObjectNew::") + method + " " + what).c_str());
}

} // namespace lumo
