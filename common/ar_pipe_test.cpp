/*
 * Drives the named pipe and one-way pipe calls through live handles and checks return values,
 * handle states and the last-error record they leave. A server handle goes through create,
 * connect, wait and accept; accepting turns it into the data end and yields a second handle that
 * goes on listening, which the later steps then use. Error records are compared as one text made
 * of type, call, code, function and checkpoint. Handles are closed before a name is used afresh,
 * since the instances of a name share one socket and would carry its mode along.
 */
#include "ar_pipe.h"

#include <string.h>
#include <sys/stat.h>

#include <string>
#include <thread>

#include "ar_handle_impl.h"
#include "ar_test_support.h"
#include "ar_waitevent.h"
#include "scoped_machine_root.h"
#include "unprivileged_child.h"

namespace {

using qv::ezr::testing::LastError;

class ArPipe : public qv::testing::MachineRootTest {};

// The part after the prefix holds a blank and a slash. The slash would split the socket's file
// name into a folder and a file if the name were not encoded first.
constexpr const char* kName = "\\\\.\\pipe\\qv test/pipe";

// The steps build on each other: the states 0x101, 0x102, 0x103, 0x105 and 0x106 are reached in
// turn on the same server handle, and the instance left listening by the accept serves the second
// client at the end.
TEST_F(ArPipe, ServerPatternStatesAndData) {
    ARHANDLE* server = AR_CreateNamedPipe(kName, 0);
    ASSERT_NE(server, nullptr);
    EXPECT_EQ(server->state, 0x101);
    ARHANDLE* next = nullptr;
    // Accepting in state 0x101 is refused, as the handle has not been connected yet. The refused
    // call leaves the handle usable, which the connect below relies on.
    EXPECT_EQ(AR_AcceptNamedPipe(server, 0, &next), nullptr);
    EXPECT_EQ(LastError(), "6,accept,22,AR_AcceptNamedPipe,300");
    ASSERT_EQ(AR_ConnectNamedPipe(server), 0);
    EXPECT_EQ(server->state, 0x102);
    // Listening twice on one instance is an error with a record of its own, not a silent success.
    EXPECT_EQ(AR_ConnectNamedPipe(server), -1);
    EXPECT_EQ(LastError(), "6,listen,22,AR_ConnectNamedPipe,300");

    ARHANDLE* client = AR_ClientNamedPipe(kName, AR_PIPE_WAIT_FOREVER);
    ASSERT_NE(client, nullptr);
    EXPECT_EQ(client->state, 0x104);
    // A client end is waited on only through its pending read.
    AR_FDSET set;
    EXPECT_EQ(AR_WaitEvent(0, nullptr, nullptr, 1, &client, &set, 0, nullptr, nullptr, 0), -1);
    EXPECT_EQ(LastError(), "6,WaitForMultipleObjects,22,AR_WaitEvent,400");

    // The client connected before this wait, so the server handle becomes ready without any action
    // by another thread. The 5000 ms only bound a failing run.
    EXPECT_EQ(AR_WaitEvent(0, nullptr, nullptr, 1, &server, &set, 0, nullptr, nullptr, 5000), 1);
    EXPECT_TRUE(AR_ISSET_P(server, 1, &server, &set));
    EXPECT_EQ(AR_AcceptNamedPipe(server, 0, &next), server);
    EXPECT_EQ(server->state, 0x103);
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(next->state, 0x102);
    EXPECT_STREQ(next->pipe_name, kName);

    // An overlapped read: pending, not collectable without waiting, then ready through the wait.
    char buffer[16] = {};
    ASSERT_EQ(AR_ReadPipe(server, buffer, sizeof buffer), 0);
    EXPECT_EQ(server->state, 0x105);
    // With wait 0 a read that has no data yet gives -1 and a type 4 record. The read stays
    // pending, so the write below can still complete it into the same buffer.
    EXPECT_EQ(AR_GetPipe(server, 0), -1);
    EXPECT_EQ(*arerr_libtype_func(), 4U);
    EXPECT_EQ(AR_WritePipeB(client, "hello", 5), 5);
    EXPECT_EQ(AR_WaitEvent(0, nullptr, nullptr, 1, &server, &set, 0, nullptr, nullptr, 5000), 1);
    EXPECT_EQ(AR_GetPipe(server, 0), 5);
    EXPECT_EQ(server->state, 0x106);
    EXPECT_STREQ(buffer, "hello");

    // The other way, completing at once: the read event is set, the wait reports it.
    EXPECT_EQ(AR_WritePipeB(server, "back", 4), 4);
    ASSERT_EQ(AR_ReadPipe(client, buffer, sizeof buffer), 0);
    EXPECT_EQ(AR_WaitEvent(0, nullptr, nullptr, 1, &client, &set, 0, nullptr, nullptr, 0), 1);
    EXPECT_EQ(AR_GetPipe(client, 1), 4);

    // A vanished other end: 109.
    EXPECT_EQ(AR_CloseHandle(client), 0);
    // With the client closed and its data already collected, the failure comes from starting the
    // read and not from AR_GetPipe.
    ASSERT_EQ(AR_ReadPipe(server, buffer, sizeof buffer), -1);
    EXPECT_EQ(LastError(), "6,ReadFile,109,AR_ReadPipe,500");
    EXPECT_EQ(AR_WritePipeB(server, "x", 1), -1);
    EXPECT_EQ(LastError(), "6,WriteFile,109,AR_WritePipeB,800");
    EXPECT_EQ(AR_CloseHandle(server), 0);

    // A client already waiting when the server starts listening: 0x107.
    ARHANDLE* second = AR_ClientNamedPipe(kName, 0);
    ASSERT_NE(second, nullptr);
    // The listening instance is waited on through the last handle array here, while the first
    // accept used the pipe array. Both report a waiting client.
    EXPECT_EQ(AR_WaitEvent(0, nullptr, nullptr, 0, nullptr, nullptr, 1, &next, &set, 5000), 1);
    // The variable server was closed above and is reused for the new listening instance, so from
    // here on next is the data end and server the listener.
    EXPECT_EQ(AR_AcceptNamedPipe(next, 0, &server), next);
    EXPECT_EQ(AR_CloseHandle(server), 0);
    EXPECT_EQ(AR_CloseHandle(next), 0);
    EXPECT_EQ(AR_CloseHandle(second), 0);
}

TEST_F(ArPipe, OpenFlagAnyUserAdmitsOtherUsers) {
    // Another local user (not of the creator's group) opens the pipe only when an instance of the name
    // was made with open flag 1; the machine root itself must let that user reach the pipe folder.
    ASSERT_EQ(chmod(root_.path().c_str(), 0755), 0);
    enum : int { kConnected = 0, kRefused = 1, kNoData = 2 };
    // Connects, sends two bytes and closes under the other user's identity. The outcome travels
    // back as a plain int, which lets a refused connection be told from one that opened but took
    // no data.
    auto client_as_nobody = [] {
        return qv::testing::RunAsUser(qv::testing::kNobodyUid, qv::testing::kNobodyGid, [] {
            ARHANDLE* client = AR_ClientNamedPipe(kName, 0);
            if (client == nullptr)
                return static_cast<int>(kRefused);
            const bool sent = AR_WritePipeB(client, "hi", 2) == 2;
            AR_CloseHandle(client);
            return static_cast<int>(sent ? kConnected : kNoData);
        });
    };
    struct Case {
        int create_flag;
        int accept_flag;   // of the instance that AR_AcceptNamedPipe makes next
        int before_accept; // the other user's try against the first instance
        int after_accept;  // ... and against the next one
    };
    // In the third case the first instance refuses the other user and the one made by the accept
    // admits him: the flag given to AR_AcceptNamedPipe changes access to the name, not just the
    // flag given at creation.
    const Case cases[] = {
        {0, 0, kRefused, kRefused},
        {1, 1, kConnected, kConnected},
        {0, 1, kRefused, kConnected},
    };
    for (const Case& c : cases) {
        ARHANDLE* server = AR_CreateNamedPipe(kName, c.create_flag);
        ASSERT_NE(server, nullptr);
        ASSERT_EQ(AR_ConnectNamedPipe(server), 0);
        const int first = client_as_nobody();
        // Without the right to change user the result says nothing about the pipe's mode, so the
        // test is skipped instead of failed.
        if (first == qv::testing::kCannotDrop)
            GTEST_SKIP() << "needs root to try as another user";
        EXPECT_EQ(first, c.before_accept) << c.create_flag << "/" << c.accept_flag;

        // An owner's client for the accept, so the second instance exists whatever the first answer was.
        ARHANDLE* own = AR_ClientNamedPipe(kName, 0);
        ASSERT_NE(own, nullptr);
        AR_FDSET set;
        ARHANDLE* next = nullptr;
        ASSERT_EQ(AR_WaitEvent(0, nullptr, nullptr, 1, &server, &set, 0, nullptr, nullptr, 5000), 1);
        ASSERT_EQ(AR_AcceptNamedPipe(server, c.accept_flag, &next), server);
        // Two connections are waiting in this case, first the other user's and then the owner's.
        // Both must be accepted in that order, so that the last try below meets an instance with
        // an empty backlog, as in the refused case.
        if (first == kConnected) {
            // The other user's connection waited in the backlog: it is the one accepted, with its data.
            char buffer[4] = {};
            ASSERT_EQ(AR_ReadPipe(server, buffer, sizeof buffer), 0);
            EXPECT_EQ(AR_GetPipe(server, 1), 2);
            EXPECT_STREQ(buffer, "hi");
            EXPECT_EQ(AR_CloseHandle(server), 0);
            ASSERT_EQ(AR_WaitEvent(0, nullptr, nullptr, 1, &next, &set, 0, nullptr, nullptr, 5000), 1);
            ARHANDLE* third = nullptr;
            ASSERT_EQ(AR_AcceptNamedPipe(next, c.accept_flag, &third), next); // the owner's client
            EXPECT_EQ(AR_CloseHandle(next), 0);
            // The handle that listens now takes the name next, so the shared steps below work for
            // both branches.
            next = third;
        } else {
            EXPECT_EQ(AR_CloseHandle(server), 0);
        }
        EXPECT_EQ(client_as_nobody(), c.after_accept) << c.create_flag << "/" << c.accept_flag;
        EXPECT_EQ(AR_CloseHandle(own), 0);
        // Closing the last instance matters for the next round: a socket left over from a case
        // with flag 1 would still admit the other user where a refusal is expected.
        EXPECT_EQ(AR_CloseHandle(next), 0);
    }
}

TEST_F(ArPipe, NameAndArgumentFailures) {
    // The prefix has 9 characters, so the name is 259 long and passes the limit of 255.
    std::string long_name = std::string("\\\\.\\pipe\\") + std::string(250, 'n');
    struct Case {
        const char* name;
        const char* record;
    };
    // Three checks with three checkpoints: no name at all, a name over the limit, and a name
    // without the pipe prefix, which alone is reported as type 4 with code 123.
    const Case cases[] = {
        {nullptr, "6,bind,22,AR_CreateNamedPipe,100"},
        {long_name.c_str(), "6,bind,22,AR_CreateNamedPipe,200"},
        {"plain", "4,CreateNamedPipe,123,AR_CreateNamedPipe,300"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(AR_CreateNamedPipe(c.name, 0), nullptr);
        EXPECT_EQ(LastError(), c.record);
    }
    EXPECT_EQ(AR_ClientNamedPipe("\\\\.\\pipe\\nobody", 0), nullptr);
    EXPECT_EQ(LastError(), "4,WaitNamedPipe,2,AR_ClientNamedPipe,300");
    // An empty name is an argument error of type 6, unlike a well-formed name that nobody serves.
    EXPECT_EQ(AR_ClientNamedPipe("", 0), nullptr);
    EXPECT_EQ(LastError(), "6,connect,22,AR_ClientNamedPipe,200");
    EXPECT_EQ(AR_GetPipe(nullptr, 0), -1);
    EXPECT_EQ(LastError(), "6,read,22,AR_GetPipe,100");
    EXPECT_EQ(AR_WritePipeNB(nullptr, "x", 1), -1);
    EXPECT_EQ(LastError(), "6,write,22,AR_WritePipeNB,100");
    // A long name still maps to a usable socket.
    ARHANDLE* server = AR_CreateNamedPipe(std::string(long_name, 0, 255).c_str(), 0);
    ASSERT_NE(server, nullptr);
    EXPECT_EQ(AR_CloseHandle(server), 0);
}

TEST_F(ArPipe, OneWayPipeIsOnePerThread) {
    ARHANDLE* read_end = nullptr;
    ARHANDLE* write_end = nullptr;
    ASSERT_EQ(AR_CreateOneWayPipe(&read_end, &write_end), 0);
    ARHANDLE* again_read = nullptr;
    ARHANDLE* again_write = nullptr;
    // The pair above is still open and its name is built from process and thread, so a second pair
    // on this thread would need the same name.
    EXPECT_EQ(AR_CreateOneWayPipe(&again_read, &again_write), -1);
    // Another thread has a name of its own.
    std::thread other([] {
        ARHANDLE* r = nullptr;
        ARHANDLE* w = nullptr;
        EXPECT_EQ(AR_CreateOneWayPipe(&r, &w), 0);
        AR_CloseHandle(r);
        AR_CloseHandle(w);
    });
    other.join();
    EXPECT_EQ(AR_CreateOneWayPipe(nullptr, &again_write), -1);
    EXPECT_EQ(LastError(), "6,CreatePipe,22,AR_CreateOneWayPipe,100");
    EXPECT_EQ(AR_CloseHandle(read_end), 0);
    EXPECT_EQ(AR_CloseHandle(write_end), 0);
    // Closing both ends has freed the thread's name, so the same thread can make a pair again.
    ASSERT_EQ(AR_CreateOneWayPipe(&read_end, &write_end), 0);
    AR_CloseHandle(read_end);
    AR_CloseHandle(write_end);
}

TEST_F(ArPipe, WritePipeNB2RefusesWhileQueued) {
    ARHANDLE* read_end = nullptr;
    ARHANDLE* write_end = nullptr;
    ASSERT_EQ(AR_CreateOneWayPipe(&read_end, &write_end), 0);
    std::string data(300000, '\0');
    // The period 253 does not divide the 65536-byte read size: 65536 % 253 is 9, so a block that
    // is lost, repeated or swapped shifts the pattern and the final comparison fails.
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<char>(i % 253);
    int sent = AR_WritePipeNB2(write_end, data.data(), static_cast<int>(data.size()));
    ASSERT_GE(sent, 0);
    ASSERT_LT(sent, static_cast<int>(data.size())); // more than a pipe holds
    // Plants a known record; if it is still there after the refused write, that write has not
    // touched the last error.
    AR_SetLastError(9, "mark", 1, "mark", 1);
    EXPECT_EQ(AR_WritePipeNB2(write_end, "more", 4), AR_PIPE_QUEUED);
    EXPECT_EQ(LastError(), "9,mark,1,mark,1");

    std::string received;
    std::vector<char> buffer(65536);
    // The loop must stop by byte count. The write end stays open, so another read after the last
    // byte would wait for data that never comes.
    while (received.size() < data.size()) {
        ASSERT_EQ(AR_ReadPipe(read_end, buffer.data(), static_cast<uint32_t>(buffer.size())), 0);
        int got = AR_GetPipe(read_end, 1);
        ASSERT_GT(got, 0);
        received.append(buffer.data(), static_cast<size_t>(got));
    }
    EXPECT_EQ(received, data);
    AR_CloseHandle(read_end);
    AR_CloseHandle(write_end);
}

} // namespace
