#include "ezrsv_worker.h"

#include <errno.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "ar_fmt.h"
#include "ar_lasterror.h"
#include "ar_socket.h"
#include "ar_waitevent.h"
#include "ezrsv_record.h"
#include "ezrsv_server.h"
#include "sc_file.h"

namespace qv::ezrsv {

WorkerLimits g_worker_limits;

namespace {

using qv::ezr::SectionGuard;

ThreadEntry* SearchEntry() {
    for (ThreadEntry* e = g_server.threads.head; e != nullptr; e = e->next) {
        if (e->type == kThreadSearch)
            return e;
    }
    return nullptr;
}

} // namespace

int NextSequence(int k) {
    return k >= kSequenceMax ? 1 : k + 1;
}

int my_remove(const std::string& path) {
    for (int attempt = 1;; ++attempt) {
        if (unlink(path.c_str()) == 0 || errno == ENOENT)
            return 0;
        if (attempt == kRemoveTries)
            return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(kRemovePauseMs));
    }
}

int EmptyFolder(const std::string& path) {
    return SCrmdir(path.c_str(), 0);
}

bool WaitForWork(ThreadEntry* entry, std::atomic<int>* own_state) {
    while (g_server.request_state.load() != -1) {
        own_state->store(0);
        ARHANDLE* events[1] = {entry->request_event};
        AR_FDSET ready{};
        if (AR_WaitEvent(0, nullptr, nullptr, 0, nullptr, nullptr, 1, events, &ready, AR_TIMEOUT_INFINITE) < 0) {
            AR_lfmt(nullptr, kMsgError, arerr_libname_func(), arerr_all_func(), nullptr);
            own_state->store(-1);
            return false;
        }
        SectionGuard guard(&entry->lock);
        if (entry->state == kStateStopRequested)
            return false;
        // Reset in every case: a set event that brings no work would otherwise wake at once again.
        AR_ResetEvent(entry->request_event);
        if (entry->state == kStateStartRequested) {
            // In the same locked stretch as the reset: whoever sees the event taken sees the work.
            own_state->store(1);
            return true;
        }
    }
    return false;
}

void SetWorkState(std::atomic<int>* own_state, int state) {
    // The flag goes first: a fetch reads the states and then the flag, and must not see the worker over
    // with the failure still unmarked, or the console would be told the search ended normally.
    if ((state == 2 || state == -1) && g_server.request_state.load() == 1)
        g_server.search_failed.store(true);
    own_state->store(state);
}

void TermSelcmd() {
    ThreadEntry* entry = SearchEntry();
    if (entry == nullptr)
        return;
    SectionGuard guard(&entry->lock);
    // Only a child the search thread has not reaped yet: its pid cannot have been reused.
    if (entry->child > 0 && !entry->child_killed) {
        kill(entry->child, SIGKILL);
        entry->child_killed = true;
    }
}

void KillSearchChild() {
    ThreadEntry* entry = SearchEntry();
    if (entry == nullptr)
        return;
    SectionGuard guard(&entry->lock);
    if (entry->child <= 0)
        return;
    kill(entry->child, SIGKILL);
    int status = 0;
    while (waitpid(entry->child, &status, 0) < 0 && errno == EINTR) {
    }
    entry->child = 0;
    entry->child_killed = true;
}

} // namespace qv::ezrsv
