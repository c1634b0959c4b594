// The worker-thread table of the retrieval server: one entry per worker thread (the search
// thread first, the merge thread second), each with its state, its lock and two manual-reset
// events. The main thread gives work or asks a stop through the request event; a thread ends by
// writing state 2 or 3, clearing its request event and setting its end event in one locked
// stretch. All functions here are called by the main thread.
#pragma once

#include <stdint.h>
#include <sys/types.h>

#include "ar_event.h"
#include "ar_handle.h"
#include "ar_thread.h"

namespace qv::ezrsv {

inline constexpr int kThreadSearch = 2;
inline constexpr int kThreadMerge = 3;

// Entry states.
inline constexpr int kStateCreated = 0;
inline constexpr int kStateStopRequested = 1;
inline constexpr int kStateEnded = 2;
inline constexpr int kStateFailed = 3;
inline constexpr int kStateStartRequested = 4;

// How long the end waits for stopped threads.
inline constexpr int kStopWaitMs = 1000;

struct ThreadEntry {
    ThreadEntry* next = nullptr;
    intptr_t thread = AR_THREAD_FAILED;
    int type = 0;
    int state = kStateCreated; // under lock only
    AR_CRITICAL_SECTION lock{};
    ARHANDLE* end_event = nullptr;
    ARHANDLE* request_event = nullptr;
    // The search thread's running child (0 none), under lock only. Set and cleared by the search
    // thread; a cancel signals only a child still recorded here, and marks that it did.
    pid_t child = 0;
    bool child_killed = false;
};

struct ThreadTable {
    ThreadEntry* head = nullptr;
    int count = 0;
};

ThreadEntry* strthread(ThreadTable* table, int type);
ThreadEntry* addthtbl(ThreadTable* table, int type);
void stpthrreq(ThreadEntry* entry);
// 0 when every thread asked to stop ended within about kStopWaitMs, else -1.
int stpthrread(ThreadTable* table);
// Removes the entry (or, for nullptr, every entry) that has ended.
void delthtbl(ThreadTable* table, ThreadEntry* entry);
// After the entry's end event fired: 0 (removed when it ended normally), -1 when it ended in error.
int fromth(ThreadTable* table, ThreadEntry* entry);

// Called by a worker thread as it ends: state 2, or 3 when its own state word is -1.
void EndWorker(ThreadEntry* entry, bool failed);

} // namespace qv::ezrsv
