/*
 * Implements events on Linux eventfds, and on top of them the single error event of the process.
 * Each event pairs a flag with an eventfd counter, and both change together under the event's
 * lock, so the descriptor is readable exactly while the flag is set. The error event adds a record
 * and an armed or fired state, guarded by a second lock that is taken before the event's own.
 * Background threads enter through ReportBackgroundFailure, and the owner reads the record, arms
 * the event again or closes it through the C functions.
 */
#include "ar_event.h"

#include <errno.h>
#include <string.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <new>

#include "ar_handle_impl.h"
#include "ar_lasterror.h"

namespace qv::ezr {

namespace {

// One successful read sets the counter back to zero. The descriptor is non-blocking, so reading an
// empty counter fails with EAGAIN and ends the loop instead of hanging; just an interrupted call
// is repeated.
void DrainEventFd(int fd) {
    uint64_t value;
    while (read(fd, &value, sizeof value) < 0 && errno == EINTR) {
    }
}

void RaiseEventFd(int fd) {
    uint64_t one = 1;
    while (write(fd, &one, sizeof one) < 0 && errno == EINTR) {
    }
}

// The process's error event and its record, all under one lock.
struct ErrorEvent {
    std::mutex lock;
    ARHANDLE* handle = nullptr;
    AR_ERREVENT_RECORD record{};
    // Kept apart from the record so that a failure reported with code 0 still counts as one.
    bool recorded = false;
};

ErrorEvent& TheErrorEvent() {
    static ErrorEvent* error_event = new ErrorEvent; // lives to the end, writer threads may report late
    return *error_event;
}

void CopyName(char* out, const char* name) {
    // Clearing the whole field first leaves a terminator behind a name cut to AR_ERREVENT_NAME_MAX
    // characters, and a null name becomes "".
    memset(out, 0, AR_ERREVENT_NAME_MAX + 1);
    if (name != nullptr)
        strncpy(out, name, AR_ERREVENT_NAME_MAX);
}

} // namespace

// The counter starts at 1 for a set event and at 0 otherwise, in step with the flag stored below.
// On failure the result is null and errno holds the reason, which the creating functions put into
// the last-error record.
ArEvent* NewEvent(bool manual, bool initially_set) {
    int fd = eventfd(initially_set ? 1 : 0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (fd < 0)
        return nullptr;
    auto* event = new (std::nothrow) ArEvent;
    if (event == nullptr) {
        close(fd);
        // Set after close, which may change errno itself.
        errno = ENOMEM;
        return nullptr;
    }
    event->fd = fd;
    event->manual = manual;
    event->set = initially_set;
    return event;
}

void FreeEvent(ArEvent* event) {
    if (event == nullptr)
        return;
    if (event->fd >= 0)
        close(event->fd);
    delete event;
}

void SetEventObject(ArEvent* event) {
    std::lock_guard<std::mutex> hold(event->lock);
    // Setting a set event writes nothing, so the counter stays at 0 or 1 however often this is
    // called.
    if (event->set)
        return;
    event->set = true;
    RaiseEventFd(event->fd);
}

void ResetEventObject(ArEvent* event) {
    std::lock_guard<std::mutex> hold(event->lock);
    if (!event->set)
        return;
    event->set = false;
    DrainEventFd(event->fd);
}

// Tests and consumes in one step under the lock: of several threads trying for an auto-reset
// event, one gets true and the others find it cleared. A manual-reset event stays set for all of
// them.
bool TryTakeEvent(ArEvent* event) {
    std::lock_guard<std::mutex> hold(event->lock);
    if (!event->set)
        return false;
    if (!event->manual) {
        event->set = false;
        DrainEventFd(event->fd);
    }
    return true;
}

// Looks without consuming, so an auto-reset event stays set, unlike in TryTakeEvent.
bool EventIsSet(ArEvent* event) {
    std::lock_guard<std::mutex> hold(event->lock);
    return event->set;
}

void ReportBackgroundFailure(const char* thread, const char* call, int code) {
    ErrorEvent& error_event = TheErrorEvent();
    std::lock_guard<std::mutex> hold(error_event.lock);
    if (error_event.handle == nullptr)
        return;
    // The state is tested and changed under one lock, so when two writer threads fail together the
    // first one's record is kept and the second finds the event fired.
    if (LoadState(error_event.handle) == kStateErrEventArmed) {
        CopyName(error_event.record.thread, thread);
        CopyName(error_event.record.call, call);
        error_event.record.code = code;
        error_event.recorded = true;
        SetEventObject(error_event.handle->event);
    }
    StoreState(error_event.handle, kStateErrEventFired);
}

// Called by AR_CloseHandle when the handle is the error event, so the event never dangles.
void ForgetErrorEvent(ARHANDLE* handle) {
    ErrorEvent& error_event = TheErrorEvent();
    std::lock_guard<std::mutex> hold(error_event.lock);
    // The comparison leaves the error event in place when some other handle is passed.
    if (error_event.handle == handle)
        error_event.handle = nullptr;
}

} // namespace qv::ezr

using namespace qv::ezr;

extern "C" {

ARHANDLE* AR_CreateEvent(int manual_reset, int initially_set) {
    ARHANDLE* handle = TakeHandle();
    if (handle == nullptr)
        return nullptr;
    handle->event = NewEvent(manual_reset != 0, initially_set != 0);
    if (handle->event == nullptr) {
        AR_SetLastError(AR_LIBTYPE_WIN32, "CreateEvent", errno, "AR_CreateEvent", 100);
        ReturnHandle(handle);
        return nullptr;
    }
    handle->state = kStateEvent;
    return handle;
}

int AR_SetEvent(ARHANDLE* event) {
    if (event == nullptr || event->event == nullptr) {
        AR_SetLastError(AR_LIBTYPE_SELF, "write", AR_ERR_INVALID, "AR_SetEvent", 100);
        return -1;
    }
    SetEventObject(event->event);
    return 0;
}

int AR_ResetEvent(ARHANDLE* event) {
    if (event == nullptr || event->event == nullptr) {
        AR_SetLastError(AR_LIBTYPE_SELF, "read", AR_ERR_INVALID, "AR_ResetEvent", 100);
        return -1;
    }
    ResetEventObject(event->event);
    return 0;
}

ARHANDLE* AR_CreateEventForErr(void) {
    ErrorEvent& error_event = TheErrorEvent();
    // Held from the existence test to the end, so two threads cannot both find no error event and
    // create one each.
    std::lock_guard<std::mutex> hold(error_event.lock);
    if (error_event.handle != nullptr) {
        AR_SetLastError(AR_LIBTYPE_SELF, "bind", AR_ERR_EXIST, "AR_CreateEventForErr", 100);
        return nullptr;
    }
    ARHANDLE* handle = TakeHandle();
    if (handle == nullptr)
        return nullptr;
    handle->event = NewEvent(true, false);
    if (handle->event == nullptr) {
        AR_SetLastError(AR_LIBTYPE_WIN32, "CreateEvent", errno, "AR_CreateEventForErr", 200);
        ReturnHandle(handle);
        return nullptr;
    }
    StoreState(handle, kStateErrEventArmed);
    error_event.handle = handle;
    error_event.record = AR_ERREVENT_RECORD{};
    error_event.recorded = false;
    return handle;
}

int AR_ResetEventForErr(void) {
    ErrorEvent& error_event = TheErrorEvent();
    std::lock_guard<std::mutex> hold(error_event.lock);
    if (error_event.handle == nullptr)
        return -1;
    // Flag, record and state change under one lock, so a failure reported meanwhile lands either
    // wholly before the reset and is cleared, or wholly after it and is recorded.
    ResetEventObject(error_event.handle->event);
    error_event.record = AR_ERREVENT_RECORD{};
    error_event.recorded = false;
    StoreState(error_event.handle, kStateErrEventArmed);
    return 0;
}

int AR_CloseEventForErr(void) {
    ARHANDLE* handle;
    {
        // The block ends the lock before AR_CloseHandle runs, because that calls ForgetErrorEvent,
        // which takes the same non-recursive mutex; holding it here would deadlock.
        ErrorEvent& error_event = TheErrorEvent();
        std::lock_guard<std::mutex> hold(error_event.lock);
        handle = error_event.handle;
    }
    if (handle == nullptr)
        return -1;
    return AR_CloseHandle(handle);
}

int AR_GetEventForErrRecord(AR_ERREVENT_RECORD* out) {
    ErrorEvent& error_event = TheErrorEvent();
    std::lock_guard<std::mutex> hold(error_event.lock);
    if (error_event.handle == nullptr)
        return -1;
    // A null out is allowed and just asks whether a failure is recorded. Reading does not clear
    // the record or arm the event again.
    if (out != nullptr)
        *out = error_event.recorded ? error_event.record : AR_ERREVENT_RECORD{};
    return error_event.recorded ? 1 : 0;
}

} // extern "C"
