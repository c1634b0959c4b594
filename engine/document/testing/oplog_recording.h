// The recording stand-in of the operation log's begin record, for the document's tests.
//
// A test-only shared library that defines CQDEILog::BeginOperation. A test program links it in front
// of the engine stack, so its definition interposes on that of LUM_I_9000 and the document's calls
// land here: each call's caller values are recorded and the call answers 1, sending nothing.
#pragma once

#include <cstdint>
#include <vector>

#include "qv_export.h"

namespace oplog_recording {

struct Begin {
    std::int32_t kind = 0;
    std::int32_t pageCount = 0;
    std::int32_t callerValue = 0;
    void* callerAddress = nullptr;
};

// The calls since the last Reset, in order.
QV_EXPORT const std::vector<Begin>& Begins();
QV_EXPORT void Reset();

} // namespace oplog_recording
