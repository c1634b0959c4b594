// Start and end lines of the analysis calls whose trace does not follow the frame's
// "<<NAME>> start." / "<<NAME>> end. rcode=%ld" form (their rows stay untraced). Declare the guard
// before the AnaCall, so that its end line, written when it goes, sees the call's final rcode:
//
//   OwnTrace trace(9, "DIWBEGAI start.\n", "DISBEGAI end. rcode=%ld\n", rcode);
//   AnaCall call(cv, kRow, rcode, MsgID, MsgText);
#pragma once

#include <cstdint>

#include "lumcsysc.h"

namespace lumvw {

class OwnTrace {
public:
    // The start line with up to two values; the end line gets the rcode and, when `second` is
    // given, the value it points to then.
    OwnTrace(int32_t level, const char* start, const char* end, const int32_t* rcode, const int32_t* second = nullptr,
             intptr_t a1 = 0, intptr_t a2 = 0)
        : level_(level), end_(end), rcode_(rcode), second_(second) {
        PUMCJDBG(level_, start, a1, a2, 0, 0, 0);
    }
    ~OwnTrace() {
        PUMCJDBG(level_, end_, static_cast<intptr_t>(*rcode_), second_ != nullptr ? static_cast<intptr_t>(*second_) : 0,
                 0, 0, 0);
    }
    OwnTrace(const OwnTrace&) = delete;
    OwnTrace& operator=(const OwnTrace&) = delete;

    void Line(const char* format, intptr_t a1 = 0, intptr_t a2 = 0, intptr_t a3 = 0, intptr_t a4 = 0,
              intptr_t a5 = 0) const {
        PUMCJDBG(level_, format, a1, a2, a3, a4, a5);
    }

private:
    int32_t level_;
    const char* end_;
    const int32_t* rcode_;
    const int32_t* second_;
};

// A text for a "%s" slot: an absent text traces as empty.
inline intptr_t TraceText(const char* text) { return reinterpret_cast<intptr_t>(text != nullptr ? text : ""); }

} // namespace lumvw
