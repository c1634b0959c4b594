// The bound of a wait for what the analysis server owes, shared by the engine base library's own
// waits and by the layers above it that poll a queued request themselves.
//
// A wait lasts at most QD_ANSWER_TIMEOUT milliseconds (kDefaultAnswerTimeoutMs when unset; 0 waits
// without limit), read when the wait starts and counted on the engine's millisecond tick. A wait
// that runs out ends as a lost connection does: rcode kRcConnection with error kErrAnswerTimedOut,
// worded by the transport's catalogue message kAnswerTimedOutMessage with the error as insert.
#pragma once

#include <cstdint>
#include <cstdlib>

#include "lumcsysc.h"

namespace lumc {

inline constexpr uint32_t kRcConnection = 20; // the connection is lost
inline constexpr uint16_t kErrAnswerTimedOut = 10060;
inline constexpr uint32_t kDefaultAnswerTimeoutMs = 60000;
inline constexpr const char* kAnswerTimedOutMessage = "PUM17260";

// The bound in milliseconds (0: none), as the setting stands now.
inline uint32_t AnswerTimeoutMs() {
    const char* value = PUMCJ001("QD_ANSWER_TIMEOUT");
    return value == nullptr ? kDefaultAnswerTimeoutMs : static_cast<uint32_t>(std::strtoul(value, nullptr, 10));
}

// One wait, from its start or its last Restart.
class AnswerDeadline {
public:
    AnswerDeadline() : limitMs_(AnswerTimeoutMs()) { Restart(); }
    // A wait that began at `startTick` (the engine's millisecond tick, as PUMCJ006 reads it).
    static AnswerDeadline Since(uint32_t startTick) {
        AnswerDeadline deadline;
        deadline.start_ = startTick;
        return deadline;
    }
    uint32_t limitMs() const { return limitMs_; }
    void Restart() { PUMCJ006(kStopwatchStart, &start_, nullptr); }
    bool Passed() const {
        uint32_t start = start_;
        uint32_t elapsed = 0;
        PUMCJ006(kStopwatchRead, &start, &elapsed);
        // A start a tick ahead of now reads as a huge elapsed time; it has not passed anything.
        return limitMs_ != 0 && elapsed >= limitMs_ && elapsed < kAheadOfNow;
    }

private:
    static constexpr int32_t kStopwatchStart = 1;
    static constexpr int32_t kStopwatchRead = 2;
    static constexpr uint32_t kAheadOfNow = 0x80000000u;
    uint32_t limitMs_ = kDefaultAnswerTimeoutMs;
    uint32_t start_ = 0;
};

} // namespace lumc
