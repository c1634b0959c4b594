// Threads and critical sections of the tool set. A thread is started detached through the C
// run-time's model: the caller gets a handle it can only compare, never join; the thread ends
// when its start function returns or it calls AR_endthread. Critical sections are recursive
// locks: the thread that owns one may enter it again and must leave it as often.
#pragma once

#include <pthread.h>
#include <stdint.h>

#include "qv_export.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef void (*AR_THREAD_START)(void* argument);

#define AR_THREAD_FAILED ((intptr_t)-1)

// Starts start(argument) on a new detached thread with the default stack size and returns its
// handle; AR_THREAD_FAILED with 2, "_beginthread", -1, 10 when no thread could be made.
QV_EXPORT intptr_t AR_beginthread(AR_THREAD_START start, void* argument);
// Ends the calling thread (a thread started by AR_beginthread).
QV_EXPORT void AR_endthread(void);

typedef struct AR_CRITICAL_SECTION {
    pthread_mutex_t mutex;
} AR_CRITICAL_SECTION;

// Each returns 0. A section is made once and lives as long as what it guards.
QV_EXPORT int AR_InitializeCriticalSection(AR_CRITICAL_SECTION* section);
QV_EXPORT int AR_EnterCriticalSection(AR_CRITICAL_SECTION* section);
QV_EXPORT int AR_LeaveCriticalSection(AR_CRITICAL_SECTION* section);

#ifdef __cplusplus
}

namespace qv::ezr {
// Holds a critical section for the lifetime of the guard.
class SectionGuard {
public:
    explicit SectionGuard(AR_CRITICAL_SECTION* section) : section_(section) { AR_EnterCriticalSection(section_); }
    ~SectionGuard() { AR_LeaveCriticalSection(section_); }
    SectionGuard(const SectionGuard&) = delete;
    SectionGuard& operator=(const SectionGuard&) = delete;

private:
    AR_CRITICAL_SECTION* section_;
};
} // namespace qv::ezr
#endif
