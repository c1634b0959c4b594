// The inside of pooled handles and events (internal to QvEzr; tests read the state from here).
//
// An event is an eventfd that is readable exactly while the event is set, with the set flag kept
// beside it under a lock, so poll() can wait on events together with pipes, sockets and
// processes. An auto-reset event is consumed by the one waiter that wins TryTakeEvent.
//
// A pooled handle carries what the wait needs: its state, the read event (connects and reads),
// the write event (made on the first write) and the system object: a descriptor (pipe end,
// socket, process descriptor, standard handle) or, for events, the event itself.
#pragma once

#include <stdint.h>
#include <sys/types.h>

#include <mutex>

#include "ar_handle.h"

namespace qv::ezr {

struct ArEvent {
    int fd; // eventfd, readable while set
    bool manual;
    bool set;
    std::mutex lock;
};

ArEvent* NewEvent(bool manual, bool initially_set); // NULL with errno on failure
void FreeEvent(ArEvent* event);
void SetEventObject(ArEvent* event);
void ResetEventObject(ArEvent* event);
// True when the event is set; an auto-reset event is reset in the same step.
bool TryTakeEvent(ArEvent* event);
bool EventIsSet(ArEvent* event);

// Pooled-handle states.
inline constexpr uint16_t kStateFree = 0;
inline constexpr uint16_t kStateTaken = 0xF100;
inline constexpr uint16_t kStatePipeCreated = 0x101;
inline constexpr uint16_t kStatePipeListening = 0x102;
inline constexpr uint16_t kStatePipeData = 0x103;
inline constexpr uint16_t kStatePipeClient = 0x104;
inline constexpr uint16_t kStateReadPending = 0x105;
inline constexpr uint16_t kStateReadCollected = 0x106;
inline constexpr uint16_t kStatePipeConnected = 0x107;
inline constexpr uint16_t kStateWrapped = 0x110;
inline constexpr uint16_t kStateEvent = 0x201;
inline constexpr uint16_t kStateProcess = 0x301;
inline constexpr uint16_t kStateErrEvent = 0x401;
inline constexpr uint16_t kStateErrEventFired = 0x402;
inline constexpr uint16_t kStateErrEventArmed = 0x403;

inline constexpr size_t kPoolBlockHandles = 8;
inline constexpr size_t kPipeNameMax = 255;

struct PipeListener; // the listening socket behind the instances of one pipe name (ar_pipe)

// An overlapped read: started by AR_ReadPipe, collected by AR_GetPipe.
struct PipeRead {
    bool active;
    bool done;
    char* buffer;
    size_t wanted;
    size_t got;
};

} // namespace qv::ezr

struct ARHANDLE {
    ARHANDLE* next;
    uint16_t state;
    pid_t pid;
    qv::ezr::ArEvent* read_event;
    qv::ezr::ArEvent* write_event;
    int fd;                  // the system descriptor, -1 when none
    qv::ezr::ArEvent* event; // the system object of events and the error event
    char pipe_name[qv::ezr::kPipeNameMax + 1];
    qv::ezr::PipeListener* listener; // server instances before they are accepted
    int listen_fd;                   // the listener's socket while listener is held
    bool oneway_owner;               // read end of a one-way pipe: holds its name
    bool exit_known;                 // process: the exit code has been collected
    int32_t exit_code;
    qv::ezr::PipeRead read;
};

namespace qv::ezr {

// A handle taken from the pool in state 0xF100, all else cleared; NULL with 1, "malloc", errno,
// 200 or 210 under "hmap_alloc" when the pool cannot grow.
ARHANDLE* TakeHandle();
// Returns the handle to the pool (state 0) without closing anything.
void ReturnHandle(ARHANDLE* handle);

// Reads and writes of states that background threads change (the error event).
inline uint16_t LoadState(const ARHANDLE* handle) {
    return __atomic_load_n(&handle->state, __ATOMIC_ACQUIRE);
}
inline void StoreState(ARHANDLE* handle, uint16_t state) {
    __atomic_store_n(&handle->state, state, __ATOMIC_RELEASE);
}

// Hooks of the pipe and process modules, called when a handle is closed.
void ReleasePipeResources(ARHANDLE* handle);
void ReleaseProcessResources(ARHANDLE* handle);
// Drops the process's reference to its error event when that handle is closed.
void ForgetErrorEvent(ARHANDLE* handle);

} // namespace qv::ezr
