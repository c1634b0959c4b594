// The two worker threads of the retrieval server and what they share.
//
// The search thread (`retrieval`, entry type 2) runs the search command once per selected
// normalized log and hands each result on, numbered 1 to 999 and then 1 again, in result/. The
// merge thread (`merge`, entry type 3) takes the numbered results in the same order, merges the
// results of each day into per-day files in tmp/ and moves each finished day into send/.
//
// Each thread waits on its entry's request event; on waking it reads the entry's state under the
// entry's lock: 1 (stop) ends it, 4 starts one piece of work. Its own state word (search or merge
// state) is 0 while it waits, 1 while it works, 2 when the work was abandoned (it empties its
// folders and waits again) and -1 when it failed (it ends, entry state 3, which ends the server).
// A search abandoned without a cancel (state 2 or -1 while the request state is still 1) also
// sets g_server.search_failed.
#pragma once

#include <stdint.h>

#include <atomic>
#include <string>

#include "ezrsv_thread.h"

namespace qv::ezrsv {

// Limits of the workers, the system's values by default; tests make them small.
struct WorkerLimits {
    uint64_t send_max = 10737418240ULL;    // send/ may hold this many bytes before the search waits
    uint64_t day_file_max = 2147483648ULL; // a per-day file ends before it reaches this size
    int first_sequence = 1;                // number of the first result of a search
    int poll_ms = 1000;                    // pause of the flow control and of the merge's wait
};
extern WorkerLimits g_worker_limits;

inline constexpr int kSequenceMax = 999;
inline constexpr int kRemoveTries = 11;
inline constexpr int kRemovePauseMs = 100;

// The result number after k: k + 1, and 1 after 999.
int NextSequence(int k);

// Removes a file, trying up to 11 times 100 ms apart; a file that is not there counts as
// removed. 0 or -1.
int my_remove(const std::string& path);

// Removes everything inside the folder; 0 or -1.
int EmptyFolder(const std::string& path);

// Waits for the next piece of work on the entry: true to work (the request event is reset and
// the thread's state set to 1 in one locked stretch), false when the thread is to end (stop,
// server ending, or a failed wait after message 1000).
bool WaitForWork(ThreadEntry* entry, std::atomic<int>* own_state);

// Sets a worker's state; a search given up (2 or -1) without a cancel is marked failed first, so
// that a fetch which finds the worker over also finds the failure.
void SetWorkState(std::atomic<int>* own_state, int state);

// The thread routines.
void retrieval(void* entry);
void merge(void* entry);

// Cancel support (main thread): signals the running search command, if any, under the search
// entry's lock, and marks that the cancel killed it.
void TermSelcmd();
// End sequence (main thread): kills and reaps a search command that is still running.
void KillSearchChild();

} // namespace qv::ezrsv
