// Process-wide state of the relay: the one trace "qvezrjni" that every method writes and that
// disconnect closes on each of its paths (the next method opens it again). Open, write and close
// hold one mutex, so several Java threads, each with its own connection, never write through a
// handle that another thread is closing. Nothing secret is traced.
#pragma once

#include <stdint.h>

#include <string>

namespace qv::relay {

inline constexpr const char* kTraceName = "qvezrjni";

void TraceWrite(int32_t level, const std::string& function, uint32_t checkpoint, int32_t value);
void TraceClose();

} // namespace qv::relay
