// Event-log stand-in (RegisterEventSource / ReportEvent / DeregisterEventSource): one file per
// source, "eventlog/<source>.log" below the stand-in machine root, one line per event:
//
//   2026-12-15T04:00:00Z<TAB>qvezr<TAB>1<TAB>0<TAB>0x80000C8A<TAB>insert 1<TAB>insert 2 ...
//
// time of the report (UTC), source, event type (4 information, 2 warning, 1 error), category, event
// id in hex, then the inserts; within an insert TAB, CR, LF and backslash are written \t \r \n \\ so
// that a line is always one event. Registration opens the file for appending (creating the folder),
// so it fails when the folder cannot be made or the file cannot be opened.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace qv::platform {

inline constexpr uint16_t kEventTypeError = 1;
inline constexpr uint16_t kEventTypeWarning = 2;
inline constexpr uint16_t kEventTypeInformation = 4;

class EventSource;
struct EventSourceCloser {
    void operator()(EventSource* source) const;
};
// The registered source; deregistered (file closed) when it goes.
using EventSourceHandle = std::unique_ptr<EventSource, EventSourceCloser>;

// NULL when the source name is empty, names a path ("/" or ".."), or its file cannot be opened.
EventSourceHandle RegisterEventSource(std::string_view source);
// Appends one event with one write; false when the write fails.
bool ReportEvent(EventSource* source, uint16_t type, uint16_t category, uint32_t event_id,
                 const std::vector<std::string>& inserts);
// Explicit deregistration, false for NULL (the handle's deleter does the same without a result).
bool DeregisterEventSource(EventSourceHandle source);

// The file that holds the source's events.
std::string EventLogPath(std::string_view source);

} // namespace qv::platform
