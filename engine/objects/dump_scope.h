// A method's pair of dump lines, "LUM_O - <class>::<method> Start" on entry and " End" on every way
// out (internal to LUM_O_9000):
//     LUMO_DUMP_SCOPE("CQDELAdminPointObjectNew:::DeleteContents");
// The name is a string literal, so both lines are made at compile time.
#pragma once

#include "callframe.h"

namespace lumo {

class DumpScope {
public:
    DumpScope(const char* start, const char* end) : end_(end) { DumpLine(start); }
    ~DumpScope() { DumpLine(end_); }
    DumpScope(const DumpScope&) = delete;
    DumpScope& operator=(const DumpScope&) = delete;

private:
    const char* end_;
};

} // namespace lumo

#define LUMO_DUMP_SCOPE(name) const ::lumo::DumpScope lumoDumpScope_("LUM_O - " name " Start", "LUM_O - " name " End")
