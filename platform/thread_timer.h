// Thread timers without a window, and the calling thread's message dispatch (SetTimer with no
// window, KillTimer, and the WM_TIMER part of a message loop).
//
// A timer belongs to the thread that set it. Its procedure runs only on that thread and only from
// DispatchPendingMessages, which stands where a message loop (or a modal box's loop) would
// dispatch window messages: it runs, once each, the procedures of the calling thread's timers whose
// interval has gone by, as Windows posts at most one WM_TIMER per timer however long the thread was
// away. A procedure may set or kill timers and may dispatch again (a box shown from a procedure):
// each tick is run once, by whichever dispatch reaches it first, as a posted message is.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qv::platform {

// The procedure's arguments: the timer's id and the millisecond tick of the dispatch.
using TimerProcedure = void (*)(uint32_t timerId, uint32_t tickMs);

// A new timer of the calling thread running `procedure` every `intervalMs` (0 counts as 1).
// Returns its id (never 0), or 0 when `procedure` is null.
uint32_t SetThreadTimer(uint32_t intervalMs, TimerProcedure procedure);

// Kills a timer of the calling thread; false when the thread has no timer of that id.
bool KillThreadTimer(uint32_t timerId);

// Runs the procedures of the calling thread's due timers; returns how many ran.
size_t DispatchPendingMessages();

// The number of timers the calling thread holds.
size_t ThreadTimerCount();

// Test seam: makes every timer of the calling thread due now, so a test need not wait an interval.
void MakeThreadTimersDueForTest();

} // namespace qv::platform
