// The retrieval server's process-wide state and its frame: start, receive loop, dispatch of the
// received records to their handlers, and the end sequence.
//
// One server serves one console session. It takes the lowest free slot of retrieval.loc, makes
// its work directory, starts its two worker threads, then reads records and dispatches them until
// ANSTPREQ (exit 0, answered with ANSTPRSP while ending) or any failure (exit 1). Served kinds
// other than ANCONREQ and ANSTPREQ need a successful connect first; before it they end the server.
#pragma once

#include <stdint.h>

#include <atomic>
#include <string>
#include <vector>

#include "al_aprdata.h"
#include "al_trace.h"
#include "ezrsv_lock.h"
#include "ezrsv_record.h"
#include "ezrsv_thread.h"
#include "ezrsv_workdir.h"

namespace qv::ezrsv {

inline constexpr int kModeRetrieval = 1;
inline constexpr int kModeTotal = 2;
inline constexpr const char* kRetrievalName = "qvezrretrieval";
inline constexpr const char* kTotalName = "qvezrtotal";
inline constexpr const char* kLockFileName = "retrieval.loc";
inline constexpr const char* kEventSource = "qvezr";

// resp_func results.
inline constexpr int kRespContinue = 0;
inline constexpr int kRespEndOfSession = 99;
inline constexpr int kRespFailed = -1;

struct Server {
    int mode = 0;
    ALTRACE* trace = nullptr;
    int pid = 0;
    RecordIo io; // the socket and the sender code of the answers
    LockFile* lock = nullptr;
    int slot = 0;
    bool noslot = false;
    std::string retrieval; // the retrieval, var and bin folders, as ALgetpath gives them
    std::string var;
    std::string bin;
    // The folders besides NormalizeDir that a console may list and search ([Retrieval] SearchDirs).
    std::vector<std::string> reach_dirs;
    WorkDirs dirs;
    // 0 at start, 1 search accepted, 2 cancelled, -1 ending in failure; written by the main thread.
    std::atomic<int> request_state{0};
    std::atomic<int> search_state{0}; // written by the search thread
    std::atomic<int> merge_state{0};  // written by the merge thread
    // Set by a worker that abandoned a search without a cancel; cleared by the next search start.
    std::atomic<bool> search_failed{false};
    // Set by the connect handler once a connect succeeded.
    bool connected = false;
    ThreadTable threads;
};

extern Server g_server;

// A request handler: 0 go on, -1 end with failure.
using Handler = int (*)(APRDATA* request);

// The dispatch of one received record.
int resp_func(uint16_t kind, APRDATA* request);
// Answers ANSTPREQ with the result code.
void asendreq(int32_t result);
// Ends the server with 0 or 1; does not return.
[[noreturn]] void exitfunc(int code);
// The whole program.
int RetrievalMain(int argc, char** argv);

} // namespace qv::ezrsv
