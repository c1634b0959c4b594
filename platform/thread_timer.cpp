#include "thread_timer.h"

#include <atomic>
#include <chrono>
#include <vector>

namespace qv::platform {
namespace {

struct ThreadTimer {
    uint32_t id;
    uint32_t intervalMs;
    TimerProcedure procedure;
    int64_t dueMs;
    bool posted; // its tick waits in the "queue": the next dispatch runs it once
};

// Ids are unique in the process, as a timer id of a windowless timer is.
std::atomic<uint32_t> nextId{0};
thread_local std::vector<ThreadTimer> timers;

int64_t NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

uint32_t SetThreadTimer(uint32_t intervalMs, TimerProcedure procedure) {
    if (procedure == nullptr)
        return 0;
    uint32_t id = 0;
    while (id == 0)
        id = ++nextId;
    const uint32_t interval = intervalMs == 0 ? 1 : intervalMs;
    timers.push_back({id, interval, procedure, NowMs() + interval, false});
    return id;
}

bool KillThreadTimer(uint32_t timerId) {
    for (auto it = timers.begin(); it != timers.end(); ++it) {
        if (it->id == timerId) {
            timers.erase(it);
            return true;
        }
    }
    return false;
}

size_t DispatchPendingMessages() {
    const int64_t now = NowMs();
    // Due timers post their tick and are rescheduled first; the ticks are then run in order, each
    // by whichever dispatch reaches it first (a nested one inside a procedure takes the rest).
    for (ThreadTimer& timer : timers) {
        if (timer.dueMs <= now) {
            timer.posted = true;
            timer.dueMs = now + timer.intervalMs;
        }
    }
    size_t ran = 0;
    for (;;) {
        ThreadTimer* next = nullptr;
        for (ThreadTimer& timer : timers) {
            if (timer.posted) {
                next = &timer;
                break;
            }
        }
        if (next == nullptr)
            return ran;
        next->posted = false;
        const uint32_t id = next->id;
        const TimerProcedure procedure = next->procedure;
        procedure(id, static_cast<uint32_t>(now)); // may change the list
        ++ran;
    }
}

size_t ThreadTimerCount() {
    return timers.size();
}

void MakeThreadTimersDueForTest() {
    const int64_t now = NowMs();
    for (ThreadTimer& timer : timers)
        timer.dueMs = now;
}

} // namespace qv::platform
