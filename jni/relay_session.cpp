/*
 * Opens the trace on the first write and keeps it for later ones until it is closed.
 */
#include "relay_session.h"

#include <mutex>

#include "al_trace.h"

namespace qv::relay {

namespace {
std::mutex g_trace_mutex;
ALTRACE* g_trace = nullptr;
constexpr uint32_t kTraceGroup = 0;
} // namespace

void TraceWrite(int32_t level, const std::string& function, uint32_t checkpoint, int32_t value) {
    std::lock_guard<std::mutex> lock(g_trace_mutex);
    // If the open fails, this entry is dropped and the next write tries again.
    if (g_trace == nullptr)
        g_trace = ALopentrace(kTraceName);
    if (g_trace != nullptr)
        ALwritetrace(g_trace, level, kTraceGroup, function.c_str(), checkpoint, &value, sizeof value);
}

void TraceClose() {
    std::lock_guard<std::mutex> lock(g_trace_mutex);
    if (g_trace != nullptr)
        ALclosetrace(g_trace);
    // Null makes the next write reopen the trace and a second close do nothing.
    g_trace = nullptr;
}

} // namespace qv::relay
