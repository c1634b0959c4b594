// Worker threads that as yet do no work: they only wake on their request event and end when
// asked to stop or when the server ends in failure.
#include "ezrsv_worker.h"

#include <atomic>

#include "ar_socket.h"
#include "ar_waitevent.h"
#include "ezrsv_server.h"
#include "ezrsv_thread.h"

namespace qv::ezrsv {
namespace {

using qv::ezr::SectionGuard;

void RunWorker(ThreadEntry* entry, std::atomic<int>* own_state) {
    for (;;) {
        ARHANDLE* events[1] = {entry->request_event};
        AR_FDSET ready{};
        int rc = AR_WaitEvent(0, nullptr, nullptr, 0, nullptr, nullptr, 1, events, &ready, AR_TIMEOUT_INFINITE);
        bool stop = rc < 0 || g_server.request_state.load() == -1;
        {
            SectionGuard guard(&entry->lock);
            stop = stop || entry->state == kStateStopRequested;
            if (!stop) {
                AR_ResetEvent(entry->request_event);
                continue;
            }
        }
        EndWorker(entry, own_state->load() == -1);
        return;
    }
}

} // namespace

void SearchThread(void* entry) {
    RunWorker(static_cast<ThreadEntry*>(entry), &g_server.search_state);
}
void MergeThread(void* entry) {
    RunWorker(static_cast<ThreadEntry*>(entry), &g_server.merge_state);
}

} // namespace qv::ezrsv
