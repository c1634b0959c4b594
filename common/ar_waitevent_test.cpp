/*
 * Tests the combined wait through its return value, its ready sets and the text of the last error
 * record. The cases cover the limits of the wait list, skipped and unfit entries, the order of
 * reporting and two threads waiting on one event. Most waits use a timeout of 0 or a few
 * milliseconds, so an unsignalled object shows up as result 0 and not as a hang. The last test
 * covers the failure records of the handle functions that the waits build on.
 */
#include "ar_waitevent.h"

#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>
#include <vector>

#include "ar_event.h"
#include "ar_handle_impl.h"
#include "ar_test_support.h"

namespace {

using qv::ezr::testing::LastError;
using qv::ezr::testing::LoopbackPair;

// Owns sockets and handles made for one case.
struct Objects {
    std::vector<int> sockets;
    std::vector<ARHANDLE*> events;
    std::vector<ARHANDLE*> wrapped;
    // The events are manual-reset and already set, so a wait that accepts the list returns at
    // once. The wrapped handles hold descriptor -1, which is enough because the cases using them
    // fail before anything is polled.
    Objects(size_t socket_count, size_t event_count, size_t wrapped_count) {
        for (size_t i = 0; i < socket_count; ++i)
            sockets.push_back(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
        for (size_t i = 0; i < event_count; ++i)
            events.push_back(AR_CreateEvent(1, 1));
        for (size_t i = 0; i < wrapped_count; ++i)
            wrapped.push_back(AR_HandleCtl(-1, AR_HANDLECTL_NO_EVENT, nullptr));
    }
    // Wrapped handles go through their own close function, separate from the one for events.
    ~Objects() {
        for (int fd : sockets)
            close(fd);
        for (ARHANDLE* handle : events)
            AR_CloseHandle(handle);
        for (ARHANDLE* handle : wrapped)
            AR_CloseHandleCtl(handle);
    }
};

// record is the expected error as type, call, code, function and checkpoint; null marks a case
// that must succeed.
struct LimitCase {
    const char* name;
    size_t sockets;
    size_t pipes;  // wrapped handles in the pipe array
    size_t events; // set events in the event array
    int result;
    const char* record;
};

TEST(ArWaitEvent, LimitsOfTheWaitList) {
    const LimitCase cases[] = {
        {"65 sockets", 65, 0, 0, -1, "6,select,22,AR_WaitEvent,200"},
        {"64 sockets and 63 events", 64, 0, 63, 1, nullptr},
        {"64 events and one socket", 1, 0, 64, -1, "6,select,22,AR_WaitEvent,800"},
        {"65 events", 0, 0, 65, -1, "6,WaitForMultipleObjects,22,AR_WaitEvent,700"},
        {"65 pipes", 0, 65, 0, -1, "6,WaitForMultipleObjects,22,AR_WaitEvent,500"},
        {"40 pipes and 25 events", 0, 40, 25, -1, "6,WaitForMultipleObjects,22,AR_WaitEvent,700"},
        {"nothing", 0, 0, 0, -1, "6,WaitForMultipleObjects,22,AR_WaitEvent,1400"},
    };
    for (const LimitCase& c : cases) {
        SCOPED_TRACE(c.name);
        Objects objects(c.sockets, c.events, c.pipes);
        AR_FDSET event_set;
        // 64 sockets take one place together, so 63 events still fit beside them. With 64 events
        // that place is missing, and a single socket is refused. The sockets are unconnected, but
        // the set events come before them in the list, so their state does not matter.
        int result = AR_WaitEvent(static_cast<int>(c.sockets), objects.sockets.data(), nullptr,
                                  static_cast<int>(c.pipes), objects.wrapped.data(), nullptr,
                                  static_cast<int>(c.events), objects.events.data(), &event_set, 0);
        EXPECT_EQ(result, c.result);
        if (c.record != nullptr) {
            EXPECT_EQ(LastError(), c.record);
        } else {
            // All events are set: the first in list order is the one reported.
            EXPECT_TRUE(AR_ISSET_E(objects.events[0], 63, objects.events.data(), &event_set));
            EXPECT_FALSE(AR_ISSET_E(objects.events[1], 63, objects.events.data(), &event_set));
        }
    }
}

TEST(ArWaitEvent, ArgumentChecks) {
    ARHANDLE* event = AR_CreateEvent(1, 0);
    // The count is refused before the array is looked at, so a null array does not hide the error.
    EXPECT_EQ(AR_WaitEvent(1025, nullptr, nullptr, 0, nullptr, nullptr, 0, nullptr, nullptr, 0), -1);
    EXPECT_EQ(LastError(), "6,select,22,AR_WaitEvent,100");
    // An event is not a pipe handle.
    EXPECT_EQ(AR_WaitEvent(0, nullptr, nullptr, 1, &event, nullptr, 0, nullptr, nullptr, 0), -1);
    EXPECT_EQ(LastError(), "6,WaitForMultipleObjects,22,AR_WaitEvent,400");
    // Skipped entries: -1 sockets and NULL handles leave nothing to wait on.
    int none = -1;
    ARHANDLE* null_handle = nullptr;
    // All three counts are 1, yet every entry is skipped. The list ends up empty, and that is an
    // error even with a timeout of 0.
    EXPECT_EQ(AR_WaitEvent(1, &none, nullptr, 1, &null_handle, nullptr, 1, &null_handle, nullptr, 0), -1);
    EXPECT_EQ(LastError(), "6,WaitForMultipleObjects,22,AR_WaitEvent,1400");
    AR_CloseHandle(event);
}

TEST(ArWaitEvent, ReportsOneObjectPerCallInListOrder) {
    LoopbackPair pair;
    ARHANDLE* event = AR_CreateEvent(1, 0);
    // The leading -1 puts the real socket at position 1, which shows that bits follow the caller's
    // array and not the shortened poll list.
    int sockets[] = {-1, pair.a};
    AR_FDSET socket_set;
    AR_FDSET event_set;
    // The filler makes any write to the sets visible, so the timeout below can be seen to leave
    // them alone.
    memset(&socket_set, 0xAB, sizeof socket_set);
    memset(&event_set, 0xAB, sizeof event_set);

    // Timeout: 0 and the sets untouched.
    EXPECT_EQ(AR_WaitEvent(2, sockets, &socket_set, 0, nullptr, nullptr, 1, &event, &event_set, 30), 0);
    EXPECT_EQ(socket_set.bits[0], 0xABABABABU);
    EXPECT_EQ(event_set.bits[31], 0xABABABABU);

    // A set event and a readable socket: the event comes first.
    ASSERT_EQ(send(pair.b, "x", 1, 0), 1);
    AR_SetEvent(event);
    EXPECT_EQ(AR_WaitEvent(2, sockets, &socket_set, 0, nullptr, nullptr, 1, &event, &event_set, 1000), 1);
    EXPECT_TRUE(AR_ISSET_E(event, 1, &event, &event_set));
    EXPECT_FALSE(AR_ISSET_S(pair.a, 2, sockets, &socket_set));

    // With the event reset the socket is reported, at its own position of the input.
    AR_ResetEvent(event);
    // The byte sent above was not read, so the socket is still readable in this second call.
    EXPECT_EQ(AR_WaitEvent(2, sockets, &socket_set, 0, nullptr, nullptr, 1, &event, &event_set, 1000), 1);
    EXPECT_TRUE(AR_ISSET_S(pair.a, 2, sockets, &socket_set));
    // Position 1 alone gives the value 2; the rest of the word shows that the filler was cleared.
    EXPECT_EQ(socket_set.bits[0], 2U);
    // The event set is cleared too, although a socket was reported, so no bit of the previous call
    // survives.
    EXPECT_FALSE(AR_ISSET_E(event, 1, &event, &event_set));
    EXPECT_EQ(AR_ISSET_S(-1, 2, sockets, &socket_set), 0);
    EXPECT_EQ(AR_ISSET_S(pair.a, 0, sockets, &socket_set), 0);
    EXPECT_EQ(AR_ISSET_S(pair.a, 2, nullptr, &socket_set), 0);
    EXPECT_EQ(AR_ISSET_E(nullptr, 1, &event, &event_set), 0);
    AR_CloseHandle(event);
}

TEST(ArWaitEvent, AutoResetEventIsTakenByTheWait) {
    // Auto-reset and initially set: the first wait consumes the signal, and the second finds
    // nothing and runs into its 20 ms timeout.
    ARHANDLE* event = AR_CreateEvent(0, 1);
    AR_FDSET set;
    EXPECT_EQ(AR_WaitEvent(0, nullptr, nullptr, 0, nullptr, nullptr, 1, &event, &set, 0), 1);
    EXPECT_EQ(AR_WaitEvent(0, nullptr, nullptr, 0, nullptr, nullptr, 1, &event, &set, 20), 0);
    AR_CloseHandle(event);
}

// A worker waits on its request event while another thread looks at the same event: both waits
// see it once set, and neither writes into the handle (the thread sanitizer build checks that).
TEST(ArWaitEvent, TwoThreadsWaitOnOneEvent) {
    // The event must be manual-reset. An auto-reset event would let one of the two waits through
    // and leave the other without a signal.
    ARHANDLE* event = AR_CreateEvent(1, 0);
    int worker_rc = -1;
    std::thread worker([&] {
        AR_FDSET set;
        // The set is local to the thread, so the two waits share the handle and nothing else. This
        // wait has no time limit and depends on the AR_SetEvent below.
        worker_rc = AR_WaitEvent(0, nullptr, nullptr, 0, nullptr, nullptr, 1, &event, &set, AR_TIMEOUT_INFINITE);
    });
    AR_FDSET set;
    // These short waits are meant to overlap with the worker's; each must time out while the event
    // is unset.
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(AR_WaitEvent(0, nullptr, nullptr, 0, nullptr, nullptr, 1, &event, &set, 1), 0);
    AR_SetEvent(event);
    EXPECT_EQ(AR_WaitEvent(0, nullptr, nullptr, 0, nullptr, nullptr, 1, &event, &set, 0), 1);
    worker.join();
    // Read after join(), which orders the worker's write before this check.
    EXPECT_EQ(worker_rc, 1);
    AR_CloseHandle(event);
}

TEST(ArHandles, EventAndHandleFailures) {
    EXPECT_EQ(AR_SetEvent(nullptr), -1);
    EXPECT_EQ(LastError(), "6,write,22,AR_SetEvent,100");
    EXPECT_EQ(AR_ResetEvent(nullptr), -1);
    EXPECT_EQ(LastError(), "6,read,22,AR_ResetEvent,100");
    EXPECT_EQ(AR_CloseHandle(nullptr), -1);
    EXPECT_EQ(LastError(), "6,close,22,AR_CloseHandle_func,100");
    EXPECT_EQ(AR_SetHandleInherit(nullptr, 1), -1);
    EXPECT_EQ(LastError(), "6,fcntl,22,AR_SetHandleInherit,100");
    EXPECT_EQ(AR_SetStdHandle(-12, nullptr), -1);
    EXPECT_EQ(LastError(), "6,dup2,22,AR_SetStdHandle,100");
    // Standard handles are numbered from -10 down to -12, so -13 is the first number past them.
    EXPECT_EQ(AR_GetStdHandle(-13), nullptr);
    EXPECT_EQ(LastError(), "6,dup,22,AR_GetStdHandle,100");
    EXPECT_EQ(AR_HandleCtl(0, 3, nullptr), nullptr);
    EXPECT_EQ(LastError(), "6,fcntl,22,AR_HandleCtl,400");
    // Here the expected return value is 0, and the failure shows in the record.
    EXPECT_EQ(AR_FdCtl(), 0);
    EXPECT_EQ(LastError(), "6,fcntl,14,AR_FdCtl,100");

    ARHANDLE* input = AR_GetStdHandle(-10);
    ASSERT_NE(input, nullptr);
    EXPECT_EQ(input->state, 0x110);
    EXPECT_EQ(input->fd, 0);
    EXPECT_EQ(AR_CloseHandleCtl(input), 0); // standard input stays open
    EXPECT_EQ(input->state, 0);
}

} // namespace
