/*
 * Starts detached pthreads through a heap block that carries the start function and its argument
 * to the new thread, and wraps recursive mutexes as critical sections.
 */
#include "ar_thread.h"

#include <new>

#include "ar_lasterror.h"

namespace {

struct StartBlock {
    AR_THREAD_START start;
    void* argument;
};

void* RunStart(void* raw) {
    // Copied and freed before the call, because start may end the thread through AR_endthread and
    // then never returns here.
    StartBlock block = *static_cast<StartBlock*>(raw);
    delete static_cast<StartBlock*>(raw);
    block.start(block.argument);
    return nullptr;
}

} // namespace

extern "C" {

intptr_t AR_beginthread(AR_THREAD_START start, void* argument) {
    auto* block = new (std::nothrow) StartBlock{start, argument};
    pthread_attr_t attributes;
    pthread_t thread{};
    bool started = false;
    if (block != nullptr && start != nullptr && pthread_attr_init(&attributes) == 0) {
        pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
        started = pthread_create(&thread, &attributes, RunStart, block) == 0;
        pthread_attr_destroy(&attributes);
    }
    // The block belongs to this function until pthread_create succeeds; from then on the new
    // thread deletes it, perhaps already by now. A null start also fails here, and deleting a null
    // block does nothing.
    if (!started) {
        delete block;
        AR_SetLastError(AR_LIBTYPE_RESULT, "_beginthread", -1, "AR_beginthread", 10);
        return AR_THREAD_FAILED;
    }
    return static_cast<intptr_t>(thread);
}

void AR_endthread(void) {
    pthread_exit(nullptr);
}

int AR_InitializeCriticalSection(AR_CRITICAL_SECTION* section) {
    pthread_mutexattr_t attributes;
    pthread_mutexattr_init(&attributes);
    pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutex_init(&section->mutex, &attributes);
    pthread_mutexattr_destroy(&attributes);
    return 0;
}

int AR_EnterCriticalSection(AR_CRITICAL_SECTION* section) {
    pthread_mutex_lock(&section->mutex);
    return 0;
}

int AR_LeaveCriticalSection(AR_CRITICAL_SECTION* section) {
    pthread_mutex_unlock(&section->mutex);
    return 0;
}

} // extern "C"
