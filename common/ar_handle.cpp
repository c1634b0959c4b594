/*
 * Hands out ARHANDLE structures from a linked pool and tears them down again. TakeHandle finds a
 * free entry or grows the list, the maker fills in descriptor and state, and both close calls run
 * through CloseHandleFunc, which ends in ReturnHandle. g_pool_lock covers only the search and the
 * return, so the fields of a handle in use have no lock here.
 */
#include "ar_handle.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <unistd.h>

#include <mutex>

#include "ar_alloc.h"
#include "ar_event.h"
#include "ar_handle_impl.h"
#include "ar_io.h"
#include "ar_lasterror.h"

namespace qv::ezr {

namespace {

std::mutex g_pool_lock;
ARHANDLE* g_pool_first = nullptr;

// Entries stay linked while in use, so next has to survive the wipe or the rest of the pool would
// be lost. The descriptors become -1 because 0 is a valid one, standard input.
void ClearHandle(ARHANDLE* handle) {
    ARHANDLE* next = handle->next;
    memset(static_cast<void*>(handle), 0, sizeof *handle);
    handle->next = next;
    handle->fd = -1;
    handle->listen_fd = -1;
}

int StandardFd(int which) {
    switch (which) {
    case AR_STD_INPUT_HANDLE:
        return 0;
    case AR_STD_OUTPUT_HANDLE:
        return 1;
    case AR_STD_ERROR_HANDLE:
        return 2;
    default:
        return -1;
    }
}

// A failed close does not stop the teardown: result turns -1, the remaining steps still run and
// the handle goes back to the pool. After either result the caller must not use or close the
// pointer again.
int CloseHandleFunc(ARHANDLE* handle, bool close_system) {
    if (handle == nullptr) {
        AR_SetLastError(AR_LIBTYPE_SELF, "close", AR_ERR_INVALID, "AR_CloseHandle_func", 100);
        return -1;
    }
    int result = 0;
    auto fail = [&result](uint32_t checkpoint) {
        AR_SetLastError(AR_LIBTYPE_WIN32, "CloseHandle_func", errno, "AR_CloseHandle", checkpoint);
        result = -1;
    };
    // Closing the eventfd here lets a failure reach the result; fd is already -1 when FreeEvent
    // gets the event.
    if (handle->read_event != nullptr) {
        if (close(handle->read_event->fd) != 0)
            fail(200);
        handle->read_event->fd = -1;
        FreeEvent(handle->read_event);
    }
    if (handle->write_event != nullptr) {
        if (close(handle->write_event->fd) != 0)
            fail(210);
        handle->write_event->fd = -1;
        FreeEvent(handle->write_event);
    }
    // The hooks run while the descriptor, event and state are still filled in, before the system
    // object is closed and the fields are wiped.
    ForgetErrorEvent(handle);
    ReleasePipeResources(handle);
    ReleaseProcessResources(handle);
    if (close_system) {
        // Event handles keep their descriptor in event->fd, so handle->fd is looked at only when
        // there is no event.
        if (handle->event != nullptr) {
            if (close(handle->event->fd) != 0)
                fail(300);
            handle->event->fd = -1;
            FreeEvent(handle->event);
        } else if (handle->fd >= 0 && close(handle->fd) != 0) {
            fail(300);
        }
    } else if (handle->event != nullptr) {
        FreeEvent(handle->event); // an event has no life apart from its handle
    }
    // Must stay last: once the lock is released, another thread may take this entry.
    ReturnHandle(handle);
    return result;
}

} // namespace

ARHANDLE* TakeHandle() {
    std::lock_guard<std::mutex> hold(g_pool_lock);
    for (;;) {
        for (ARHANDLE* handle = g_pool_first; handle != nullptr; handle = handle->next) {
            if (handle->state != kStateFree)
                continue;
            ClearHandle(handle);
            handle->state = kStateTaken;
            return handle;
        }
        // Reached only when no entry is free. With 8 handles in use, the ninth call appends a
        // block at the tail, and the next pass of the outer loop takes its first entry. That pass
        // relies on new entries having state 0, which is kStateFree.
        auto* block = static_cast<ARHANDLE*>(AR_opcalloc(kPoolBlockHandles, sizeof(ARHANDLE)));
        if (block == nullptr) {
            AR_SetLastError(AR_LIBTYPE_CRT, "malloc", errno, "hmap_alloc", g_pool_first == nullptr ? 200 : 210);
            return nullptr;
        }
        for (size_t i = 0; i < kPoolBlockHandles; ++i) {
            block[i].next = i + 1 < kPoolBlockHandles ? &block[i + 1] : nullptr;
        }
        ARHANDLE** link = &g_pool_first;
        while (*link != nullptr)
            link = &(*link)->next;
        *link = block;
    }
}

// Descriptors and events still stored in the handle are forgotten, not closed, so the caller
// releases them first.
void ReturnHandle(ARHANDLE* handle) {
    std::lock_guard<std::mutex> hold(g_pool_lock);
    ClearHandle(handle);
    handle->state = kStateFree;
}

} // namespace qv::ezr

using namespace qv::ezr;

extern "C" {

int AR_CloseHandle(ARHANDLE* handle) {
    return CloseHandleFunc(handle, true);
}

int AR_CloseHandleCtl(ARHANDLE* handle) {
    return CloseHandleFunc(handle, false);
}

int AR_SetHandleInherit(ARHANDLE* handle, int flag) {
    if (handle == nullptr) {
        AR_SetLastError(AR_LIBTYPE_SELF, "fcntl", AR_ERR_INVALID, "AR_SetHandleInherit", 100);
        return -1;
    }
    // Any flag other than 1 turns close-on-exec on, so 2 acts like 0.
    int fd = handle->event != nullptr ? handle->event->fd : handle->fd;
    if (SetCloseOnExec(fd, flag != 1) != 0) {
        AR_SetLastError(AR_LIBTYPE_WIN32, "SetHandleInformation", errno, "AR_SetHandleInherit", 200);
        return -1;
    }
    return 0;
}

int AR_SetStdHandle(int which, ARHANDLE* handle) {
    if (handle == nullptr) {
        AR_SetLastError(AR_LIBTYPE_SELF, "dup2", AR_ERR_INVALID, "AR_SetStdHandle", 100);
        return -1;
    }
    int target = StandardFd(which);
    if (target < 0) {
        AR_SetLastError(AR_LIBTYPE_SELF, "dup2", AR_ERR_INVALID, "AR_SetStdHandle", 200);
        return -1;
    }
    // A handle that already wraps the target skips this block; closing its descriptor afterwards
    // would close the standard stream itself.
    if (handle->fd != target) {
        int result;
        do {
            result = dup2(handle->fd, target);
        } while (result < 0 && errno == EINTR);
        if (result < 0) {
            AR_SetLastError(AR_LIBTYPE_WIN32, "SetStdHandle", errno, "AR_SetStdHandle", 300);
            return -1;
        }
        // The standard descriptor now is the system handle; the duplicate source goes with the
        // pooled handle (Windows hands over the one handle itself).
        close(handle->fd);
    }
    // The standard descriptor has to outlive the handle, so the teardown sees -1 and leaves the
    // system side open; the read and write events are still closed.
    handle->fd = -1;
    CloseHandleFunc(handle, false);
    return 0;
}

ARHANDLE* AR_GetStdHandle(int which) {
    int fd = StandardFd(which);
    if (fd < 0) {
        AR_SetLastError(AR_LIBTYPE_SELF, "dup", AR_ERR_INVALID, "AR_GetStdHandle", 100);
        return nullptr;
    }
    // F_GETFD only tests that the descriptor is open. The handle then wraps descriptor 0, 1 or 2
    // itself, not a duplicate, so AR_CloseHandle on it closes the process's own stream, while
    // AR_CloseHandleCtl leaves it open.
    if (fcntl(fd, F_GETFD) < 0) {
        AR_SetLastError(AR_LIBTYPE_WIN32, "GetStdHandle", errno, "AR_GetStdHandle", 200);
        return nullptr;
    }
    return AR_HandleCtl(fd, AR_HANDLECTL_WITH_EVENT, nullptr);
}

ARHANDLE* AR_HandleCtl(int system_handle, int mode, void** overlapped) {
    if (mode != AR_HANDLECTL_WITH_EVENT && mode != AR_HANDLECTL_NO_EVENT) {
        AR_SetLastError(AR_LIBTYPE_SELF, "fcntl", AR_ERR_INVALID, "AR_HandleCtl", 400);
        return nullptr;
    }
    // When this call fails, system_handle is untouched and still belongs to the caller. The
    // address given out through overlapped points into the pooled entry, so it is meaningful only
    // until the handle is returned.
    ARHANDLE* handle = TakeHandle();
    if (handle == nullptr)
        return nullptr;
    if (mode == AR_HANDLECTL_WITH_EVENT) {
        handle->read_event = NewEvent(true, false);
        if (handle->read_event == nullptr) {
            AR_SetLastError(AR_LIBTYPE_WIN32, "CreateEvent", errno, "AR_HandleCtl", 300);
            ReturnHandle(handle);
            return nullptr;
        }
        if (overlapped != nullptr)
            *overlapped = &handle->read;
    }
    handle->fd = system_handle;
    handle->state = kStateWrapped;
    return handle;
}

int AR_FdCtl(void) {
    AR_SetLastError(AR_LIBTYPE_SELF, "fcntl", AR_ERR_FAULT, "AR_FdCtl", 100);
    return 0;
}

} // extern "C"
