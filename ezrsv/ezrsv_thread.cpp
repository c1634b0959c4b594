/*
 * Starts worker threads, asks them to stop and drops their entries once they have ended. strthread
 * appends an entry and passes it to the new thread; stpthrreq writes the stop state and sets the
 * request event; stpthrread waits on the end events that EndWorker sets, then removes what has
 * ended. An entry's state is guarded by the entry's own lock, but the list links and the count
 * have no lock, so one thread must make all table changes.
 */
#include "ezrsv_thread.h"

#include <chrono>
#include <vector>

#include "ar_fmt.h"
#include "ar_lasterror.h"
#include "ar_waitevent.h"
#include "ezrsv_record.h"
#include "ezrsv_worker.h"

namespace qv::ezrsv {
namespace {

using qv::ezr::SectionGuard;

bool Ended(int state) {
    return state == kStateEnded || state == kStateFailed;
}

void FreeEntry(ThreadEntry* entry) {
    // Either event may be null here: addthtbl also comes this way when only part of the setup
    // succeeded.
    if (entry->end_event != nullptr)
        AR_CloseHandle(entry->end_event);
    if (entry->request_event != nullptr)
        AR_CloseHandle(entry->request_event);
    delete entry;
}

int EntryState(ThreadEntry* entry) {
    SectionGuard guard(&entry->lock);
    return entry->state;
}

} // namespace

ThreadEntry* addthtbl(ThreadTable* table, int type) {
    auto* entry = new (std::nothrow) ThreadEntry;
    if (entry == nullptr) {
        AR_lfmt(nullptr, kMsgNoMemory, nullptr);
        return nullptr;
    }
    entry->type = type;
    AR_InitializeCriticalSection(&entry->lock);
    entry->end_event = AR_CreateEvent(1, 0);
    entry->request_event = AR_CreateEvent(1, 0);
    if (entry->end_event == nullptr || entry->request_event == nullptr ||
        AR_SetHandleInherit(entry->end_event, 0) < 0 || AR_SetHandleInherit(entry->request_event, 0) < 0) {
        AR_lfmt(nullptr, kMsgError, arerr_libname_func(), arerr_all_func(), nullptr);
        FreeEntry(entry);
        return nullptr;
    }
    // Ends on table->head itself when the list is empty, so appending needs no special case and
    // entries keep the order of their start.
    ThreadEntry** tail = &table->head;
    while (*tail != nullptr)
        tail = &(*tail)->next;
    *tail = entry;
    ++table->count;
    return entry;
}

ThreadEntry* strthread(ThreadTable* table, int type) {
    AR_THREAD_START start = type == kThreadSearch ? retrieval : type == kThreadMerge ? merge : nullptr;
    if (start == nullptr) {
        AR_lfmt(nullptr, kMsgInternal, "startthread", nullptr);
        return nullptr;
    }
    ThreadEntry* entry = addthtbl(table, type);
    if (entry == nullptr)
        return nullptr;
    // Written under the lock so the thread never sees the field half set.
    SectionGuard guard(&entry->lock);
    entry->thread = AR_beginthread(start, entry);
    if (entry->thread == AR_THREAD_FAILED) {
        AR_lfmt(nullptr, kMsgError, arerr_libname_func(), arerr_all_func(), nullptr);
        return nullptr;
    }
    return entry;
}

void stpthrreq(ThreadEntry* entry) {
    SectionGuard guard(&entry->lock);
    // An ended entry must keep state 2 or 3, or delthtbl would no longer remove it.
    if (Ended(entry->state))
        return;
    entry->state = kStateStopRequested;
    AR_SetEvent(entry->request_event);
}

int stpthrread(ThreadTable* table) {
    std::vector<ThreadEntry*> pending;
    for (ThreadEntry* e = table->head; e != nullptr; e = e->next) {
        if (EntryState(e) == kStateStopRequested)
            pending.push_back(e);
    }
    auto begin = std::chrono::steady_clock::now();
    bool all = true;
    while (!pending.empty()) {
        auto spent = std::chrono::steady_clock::now() - begin;
        // Checked between waits only, and each wait may take the full 1000 ms: after a thread that
        // ends at 900 ms, the next wait can run to about 1900 ms.
        if (spent >= std::chrono::milliseconds(kStopWaitMs)) {
            all = false;
            break;
        }
        std::vector<ARHANDLE*> events;
        for (ThreadEntry* e : pending)
            events.push_back(e->end_event);
        AR_FDSET ready{};
        int rc = AR_WaitEvent(0, nullptr, nullptr, 0, nullptr, nullptr, static_cast<int>(events.size()), events.data(),
                              &ready, kStopWaitMs);
        if (rc < 0)
            AR_lfmt(nullptr, kMsgError, arerr_libname_func(), arerr_all_func(), nullptr);
        if (rc <= 0) {
            all = false;
            break;
        }
        std::vector<ThreadEntry*> still;
        for (ThreadEntry* e : pending) {
            if (!AR_ISSET_E(e->end_event, static_cast<int>(events.size()), events.data(), &ready)) {
                still.push_back(e);
                continue;
            }
            // The event is manual-reset, so it is cleared before the state is read; an entry that
            // has not ended would otherwise wake the next wait at once.
            AR_ResetEvent(e->end_event);
            if (!Ended(EntryState(e)))
                still.push_back(e);
        }
        pending.swap(still);
    }
    // Also runs after a timeout: entries that ended are freed, and a stuck one stays linked
    // because its thread may still use it.
    delthtbl(table, nullptr);
    return all ? 0 : -1;
}

void delthtbl(ThreadTable* table, ThreadEntry* entry) {
    ThreadEntry** link = &table->head;
    while (*link != nullptr) {
        ThreadEntry* e = *link;
        if ((entry == nullptr || e == entry) && Ended(EntryState(e))) {
            *link = e->next;
            --table->count;
            FreeEntry(e);
            continue;
        }
        link = &e->next;
    }
}

int fromth(ThreadTable* table, ThreadEntry* entry) {
    AR_ResetEvent(entry->end_event);
    int state = EntryState(entry);
    if (state == kStateEnded) {
        delthtbl(table, entry);
        return 0;
    }
    // A failed entry stays in the table; only a normal end removes it here.
    return state == kStateFailed ? -1 : 0;
}

void EndWorker(ThreadEntry* entry, bool failed) {
    SectionGuard guard(&entry->lock);
    entry->state = failed ? kStateFailed : kStateEnded;
    // Cleared here, not after the stretch: once the end event is set the main thread may free
    // the entry as soon as it gets the lock.
    entry->thread = AR_THREAD_FAILED;
    AR_ResetEvent(entry->request_event);
    // Set after the state is written, so a main thread woken by it finds state 2 or 3.
    AR_SetEvent(entry->end_event);
}

} // namespace qv::ezrsv
