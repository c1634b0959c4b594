// The wait polls every object of the list and the sockets in one poll() call. Sockets keep the
// place of the select thread's ready event: one place in the list, after all pipes and events,
// so the limit of 64 objects and the order of reporting are those of the list.
// The wait keeps its list on its own stack and writes nothing into the handles (it only takes a
// set auto-reset event, under the event's lock): several threads may wait on one handle at once.
#include "ar_waitevent.h"

#include <errno.h>
#include <poll.h>
#include <string.h>

#include <chrono>
#include <vector>

#include "ar_handle_impl.h"
#include "ar_io.h"
#include "ar_lasterror.h"

using namespace qv::ezr;

namespace {

// Each input array is held to this length because a ready set has one bit per position; position
// 1024 would lie behind the last word.
constexpr int kCountMax = AR_FDSET_BITS;

// One place in the wait list. Either event is set and fd is -1, or event is null and the readiness
// of fd alone counts as signalled. Nothing here is owned.
struct WaitObject {
    ARHANDLE* handle;
    ArEvent* event; // waited on through its eventfd and taken when reported
    int fd;
};

// Returns -1 so that a caller can record the error and leave in one statement.
int Fail(uint32_t type, const char* call, int code, uint32_t checkpoint) {
    AR_SetLastError(type, call, code, "AR_WaitEvent", checkpoint);
    return -1;
}

// What the wait polls for a handle: its read event once a read or connect has completed, else the
// descriptor whose readiness completes it.
WaitObject SourceOf(ARHANDLE* handle) {
    uint16_t state = LoadState(handle);
    switch (state) {
    case kStateEvent:
    case kStateErrEvent:
    case kStateErrEventFired:
    case kStateErrEventArmed:
        return {handle, handle->event, -1};
    case kStatePipeListening:
        return {handle, nullptr, handle->listen_fd};
    case kStatePipeConnected:
        return {handle, handle->read_event, -1};
    case kStateProcess:
        return {handle, nullptr, handle->fd};
    default: // a pending read or a wrapped handle
        // A completed read is announced by its event, because the descriptor need not be readable
        // any more. Without a read event the descriptor is polled after all.
        if (handle->read.active && handle->read.done && handle->read_event != nullptr) {
            return {handle, handle->read_event, -1};
        }
        return {handle, nullptr, handle->fd};
    }
}

// A pending read is accepted here but not in the event array; listening, connected and wrapped
// handles fit both.
bool FitsPipeArray(uint16_t state) {
    return state == kStatePipeListening || state == kStateReadPending || state == kStatePipeConnected ||
           state == kStateWrapped;
}

// The error event states are tested as a numeric range, so renumbering them or placing another
// state between them changes what is accepted.
bool FitsEventArray(uint16_t state) {
    return state == kStateEvent || state == kStatePipeListening || state == kStatePipeConnected ||
           state == kStateWrapped || state == kStateProcess ||
           (state >= kStateErrEvent && state <= kStateErrEventArmed);
}

// Position 37 is bit 5 of word 1. The range is not checked here; callers stay below kCountMax.
void SetBit(AR_FDSET* set, int position) {
    set->bits[position / 32] |= 1U << (position % 32);
}

bool BitIsSet(const AR_FDSET* set, int position) {
    return (set->bits[position / 32] >> (position % 32)) & 1U;
}

// The first match decides: for an item at positions 2 and 5, only bit 2 is looked at. An oversized
// count is cut so that no bit outside the set is read.
template <typename T> int IsSetIn(const T& item, int count, const T* items, const AR_FDSET* set) {
    if (count <= 0 || items == nullptr || set == nullptr)
        return 0;
    if (count > kCountMax)
        count = kCountMax;
    for (int i = 0; i < count; ++i) {
        if (items[i] == item)
            return BitIsSet(set, i) ? 1 : 0;
    }
    return 0;
}

} // namespace

extern "C" {

int AR_WaitEvent(int socket_count, const AR_SOCKET* sockets, AR_FDSET* socket_set, int pipe_count,
                 ARHANDLE* const* pipes, AR_FDSET* pipe_set, int event_count, ARHANDLE* const* events,
                 AR_FDSET* event_set, uint32_t timeout_ms) {
    if (socket_count < 0 || socket_count > kCountMax || pipe_count < 0 || pipe_count > kCountMax || event_count < 0 ||
        event_count > kCountMax) {
        return Fail(AR_LIBTYPE_SELF, "select", AR_ERR_INVALID, 100);
    }
    std::vector<pollfd> socket_polls;
    for (int i = 0; sockets != nullptr && i < socket_count; ++i) {
        if (sockets[i] == AR_INVALID_SOCKET)
            continue;
        // Tested before the push and after the skip, so -1 entries use up no place and the 65th
        // real socket fails.
        if (socket_polls.size() == AR_WAIT_SOCKETS_MAX)
            return Fail(AR_LIBTYPE_SELF, "select", AR_ERR_INVALID, 200);
        socket_polls.push_back({sockets[i], POLLIN, 0});
    }
    std::vector<WaitObject> objects;
    for (int i = 0; pipes != nullptr && i < pipe_count; ++i) {
        if (pipes[i] == nullptr)
            continue;
        // SourceOf accepts any state through its default branch, so unfit handles must be turned
        // away before it is called.
        if (!FitsPipeArray(LoadState(pipes[i]))) {
            return Fail(AR_LIBTYPE_SELF, "WaitForMultipleObjects", AR_ERR_INVALID, 400);
        }
        if (objects.size() == AR_WAIT_OBJECTS_MAX) {
            return Fail(AR_LIBTYPE_SELF, "WaitForMultipleObjects", AR_ERR_INVALID, 500);
        }
        objects.push_back(SourceOf(pipes[i]));
    }
    for (int i = 0; events != nullptr && i < event_count; ++i) {
        if (events[i] == nullptr)
            continue;
        if (!FitsEventArray(LoadState(events[i]))) {
            return Fail(AR_LIBTYPE_SELF, "WaitForMultipleObjects", AR_ERR_INVALID, 600);
        }
        // Pipes and events share one list: with 40 pipes the 25th event is the one that fails.
        if (objects.size() == AR_WAIT_OBJECTS_MAX) {
            return Fail(AR_LIBTYPE_SELF, "WaitForMultipleObjects", AR_ERR_INVALID, 700);
        }
        objects.push_back(SourceOf(events[i]));
    }
    if (!socket_polls.empty() && objects.size() == AR_WAIT_OBJECTS_MAX) {
        return Fail(AR_LIBTYPE_SELF, "select", AR_ERR_INVALID, 800);
    }
    if (objects.empty() && socket_polls.empty()) {
        return Fail(AR_LIBTYPE_SELF, "WaitForMultipleObjects", AR_ERR_INVALID, 1400);
    }

    // polls[i] belongs to objects[i] for every i below socket_base, and the sockets follow. The
    // scan after poll() relies on this match.
    std::vector<pollfd> polls;
    for (const WaitObject& object : objects) {
        polls.push_back({object.event != nullptr ? object.event->fd : object.fd, POLLIN, 0});
    }
    polls.insert(polls.end(), socket_polls.begin(), socket_polls.end());
    const size_t socket_base = objects.size();

    using Clock = std::chrono::steady_clock;
    const bool unlimited = timeout_ms == AR_TIMEOUT_INFINITE;
    // The steady clock keeps changes of the system time from stretching or shortening the wait.
    // For an unlimited wait the deadline is not consulted.
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(unlimited ? 0 : timeout_ms);
    int signalled = -1; // position in the list; socket_base stands for the sockets
    // Another round follows an interruption by a signal, a poll() that returned before the
    // deadline, or an event that another thread took first.
    while (signalled < 0) {
        int wait_ms = -1;
        if (!unlimited) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            // A deadline already passed must give 0, because poll() treats a negative time as no
            // limit.
            wait_ms = left > 0 ? static_cast<int>(left) : 0;
        }
        for (pollfd& item : polls)
            item.revents = 0;
        int ready = poll(polls.data(), polls.size(), wait_ms);
        if (ready < 0) {
            if (errno == EINTR)
                continue;
            return Fail(AR_LIBTYPE_WIN32, "WaitForMultipleObjects", errno, 1500);
        }
        if (ready == 0) {
            // The remaining time was rounded down to whole milliseconds, so poll() can return
            // slightly early; the deadline itself decides about the timeout.
            if (!unlimited && Clock::now() >= deadline)
                return 0;
            continue;
        }
        // Scanning from the front gives the list its priority. Stopping at the first hit also
        // matters for auto-reset events: later ones must stay set for another call.
        for (size_t i = 0; i < polls.size() && signalled < 0; ++i) {
            if (polls[i].revents == 0)
                continue;
            // poll() flags a descriptor that is not open this way. Other flags, such as a hang-up,
            // count as signalled below.
            if ((polls[i].revents & POLLNVAL) != 0) {
                if (i >= socket_base)
                    return Fail(AR_LIBTYPE_SOCKET, "select", kWsaEnotsock, 1500);
                return Fail(AR_LIBTYPE_WIN32, "WaitForMultipleObjects", kWin32InvalidHandle, 1500);
            }
            if (i >= socket_base) {
                // A readable eventfd is no more than a hint, as another waiter may have taken the
                // event since poll() returned. If the take fails, the scan moves on to the next
                // object.
                signalled = static_cast<int>(socket_base);
            } else if (objects[i].event == nullptr || TryTakeEvent(objects[i].event)) {
                signalled = static_cast<int>(i);
            }
        }
    }

    // The sets are cleared only once something is signalled, so a timeout or a failure leaves the
    // caller's contents alone.
    for (AR_FDSET* set : {socket_set, pipe_set, event_set}) {
        if (set != nullptr)
            memset(set, 0, sizeof *set);
    }
    int bits = 0;
    if (static_cast<size_t>(signalled) == socket_base) {
        for (int i = 0; socket_set != nullptr && i < socket_count; ++i) {
            if (sockets[i] == AR_INVALID_SOCKET)
                continue;
            // Skipped entries shift the places in polls against the input, so sockets are matched
            // by descriptor. A socket listed twice gets both bits. Starting at socket_base keeps
            // the handles' descriptors out.
            for (size_t k = socket_base; k < polls.size(); ++k) {
                if (polls[k].fd == sockets[i] && polls[k].revents != 0) {
                    SetBit(socket_set, i);
                    ++bits;
                    break;
                }
            }
        }
        return bits;
    }
    // Bits are set by comparing handles, so a handle given twice, or in both arrays, gets a bit at
    // each place and the result can exceed 1.
    ARHANDLE* winner = objects[static_cast<size_t>(signalled)].handle;
    for (int i = 0; pipe_set != nullptr && i < pipe_count; ++i) {
        if (pipes[i] == winner) {
            SetBit(pipe_set, i);
            ++bits;
        }
    }
    for (int i = 0; event_set != nullptr && i < event_count; ++i) {
        if (events[i] == winner) {
            SetBit(event_set, i);
            ++bits;
        }
    }
    return bits;
}

int AR_ISSET_S(AR_SOCKET socket, int count, const AR_SOCKET* sockets, const AR_FDSET* set) {
    if (socket == AR_INVALID_SOCKET)
        return 0;
    return IsSetIn(socket, count, sockets, set);
}

int AR_ISSET_P(const ARHANDLE* handle, int count, ARHANDLE* const* handles, const AR_FDSET* set) {
    if (handle == nullptr)
        return 0;
    // The cast only matches the array's element type; the handle is compared, not written.
    ARHANDLE* item = const_cast<ARHANDLE*>(handle);
    return IsSetIn<ARHANDLE*>(item, count, handles, set);
}

int AR_ISSET_E(const ARHANDLE* handle, int count, ARHANDLE* const* handles, const AR_FDSET* set) {
    return AR_ISSET_P(handle, count, handles, set);
}

} // extern "C"
