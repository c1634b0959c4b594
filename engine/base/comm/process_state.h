// Process-wide state of the library, shared by every client context. Unlocked: the engine drives
// it from one thread (the one that owns the window timer's queue).
#pragma once

#include <cstdint>
#include <string>

#include "lumcsysc.h"

namespace lumc {

inline constexpr uint32_t kIdleStateNoIdle = 0;   // LUMC_UM_STAT_NOIDLE
inline constexpr uint32_t kIdleStateIdle = 1;     // LUMC_UM_STAT_IDLE
inline constexpr uint32_t kIdleStateWarning = 2;  // LUMC_UM_STAT_WARNING
inline constexpr uint32_t kIdleStateKill = 3;     // LUMC_UM_STAT_KILL

struct ProcessState {
    PUMCVT* handle = nullptr;  // the last context started in a mode other than 1
    uint32_t idleState = kIdleStateIdle;
    uint32_t idleKill = 0;
    std::string currentPathName;
    // Called by LumcStop before a context goes, so that no timer procedure reaches it; set by the
    // transport that runs the timer.
    void (*stopHook)(LumcClientContext*) = nullptr;
};

ProcessState& Process();

}  // namespace lumc
