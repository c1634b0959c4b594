#include "ar_socket.h"

#include <errno.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "ar_event.h"
#include "ar_handle_impl.h"
#include "ar_test_support.h"
#include "ar_waitevent.h"

namespace {

using qv::ezr::testing::FillSendBuffer;
using qv::ezr::testing::LastError;
using qv::ezr::testing::LoopbackPair;

struct ReadCase {
    const char* name;
    bool peer_closes; // after its 40 bytes; else it falls silent
    int expected;
    const char* record; // expected last error, or nullptr when not checked
};

TEST(ArReadSock, ShortReadsAndClosedPeer) {
    const ReadCase cases[] = {
        {"silent peer", false, 40, nullptr},
        {"closing peer", true, -1, "6,recv,109,AR_ReadSock,600"},
    };
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.name);
        LoopbackPair pair;
        std::string sent(40, 'p');
        ASSERT_EQ(send(pair.b, sent.data(), sent.size(), 0), 40);
        if (c.peer_closes) {
            close(pair.b);
            pair.b = -1;
        }
        std::vector<char> buffer(100);
        EXPECT_EQ(AR_ReadSock(pair.a, buffer.data(), 100, 100), c.expected);
        if (c.record != nullptr) {
            EXPECT_EQ(LastError(), c.record);
        }
        if (c.expected == 40) {
            EXPECT_EQ(std::string(buffer.data(), 40), sent);
        }
    }
}

TEST(ArReadSock, TimeoutLimitsTheSilenceNotTheWholeCall) {
    LoopbackPair pair;
    std::thread peer([fd = pair.b] {
        for (int i = 0; i < 5; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(60));
            send(fd, "abcd", 4, 0);
        }
    });
    char buffer[20];
    // Five pieces 60 ms apart, each silence shorter than the 1000 ms limit: all 20 bytes arrive.
    EXPECT_EQ(AR_ReadSock(pair.a, buffer, 20, 1000), 20);
    peer.join();
}

TEST(ArReadSock, ArgumentChecks) {
    char buffer[4];
    EXPECT_EQ(AR_ReadSock(-1, nullptr, 4, 0), -1);
    EXPECT_EQ(LastError(), "6,recv,22,AR_ReadSock,200");
    EXPECT_EQ(AR_ReadSock(-1, buffer, -1, 0), -1);
    EXPECT_EQ(LastError(), "6,recv,22,AR_ReadSock,300");
    EXPECT_EQ(AR_ReadSock(-1, buffer, 0, 0), 0);
    EXPECT_EQ(AR_WriteSockB(-1, nullptr, 1), -1);
    EXPECT_EQ(LastError(), "6,write,22,AR_WriteSockB,200");
    EXPECT_EQ(AR_WriteSockNB(-1, buffer, -2), -1);
    EXPECT_EQ(LastError(), "6,write,22,AR_WriteSockNB,300");
}

TEST(ArSocketWrappers, RefusedArgumentsAndAddresses) {
    uint32_t argument = 0;
    // Socket -1 shows that no system call is made: it would fail with checkpoint 200.
    EXPECT_EQ(AR_ioctlsocket(-1, AR_FIONREAD, &argument), -1);
    EXPECT_EQ(LastError(), "6,fcntl,22,AR_ioctlsocket,100");
    EXPECT_EQ(AR_ioctlsocket(-1, AR_FIONBIO, &argument), -1);
    EXPECT_EQ(LastError(), "5,ioctlsocket,10038,AR_ioctlsocket,200");
    int on = 1;
    EXPECT_EQ(AR_setsockopt(-1, 0, 1, &on, sizeof on), -1);
    EXPECT_EQ(LastError(), "6,setsockopt,22,AR_setsockopt,100");

    AR_SetLastError(0, nullptr, 0, nullptr, 0);
    EXPECT_EQ(AR_inet_addr("255.255.255.255"), AR_INADDR_NONE);
    EXPECT_EQ(LastError(), "2,inet_addr,0,AR_inet_addr,100");
    EXPECT_EQ(AR_inet_addr("127.0.0.1"), htonl(INADDR_LOOPBACK));
    char text[AR_IPADDR_TEXT_SIZE];
    EXPECT_STREQ(AR_getipaddrstr(in_addr{htonl(0x0A000102)}, text), "10.0.1.2");

    LoopbackPair pair;
    argument = 1;
    EXPECT_EQ(AR_ioctlsocket(pair.a, AR_FIONBIO, &argument), 0);
    char byte;
    EXPECT_EQ(recv(pair.a, &byte, 1, 0), -1); // non-blocking now
    EXPECT_EQ(errno, EAGAIN);
    EXPECT_EQ(AR_setsockopt(pair.a, IPPROTO_TCP, 1 /* TCP_NODELAY */, &on, sizeof on), 0);
}

// Reads everything the peer sends until it closes.
std::string ReadAll(int fd) {
    std::string all;
    char buffer[8192];
    for (;;) {
        ssize_t got = recv(fd, buffer, sizeof buffer, 0);
        if (got <= 0)
            return all;
        all.append(buffer, static_cast<size_t>(got));
    }
}

TEST(ArWriteSockNB, FullBufferQueuesAndTheReaderGetsEveryByteInOrder) {
    LoopbackPair pair;
    uint32_t on = 1;
    ASSERT_EQ(AR_ioctlsocket(pair.a, AR_FIONBIO, &on), 0);
    int small = 4096;
    setsockopt(pair.b, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    FillSendBuffer(pair.a, 'f');

    std::string expected;
    for (int call = 0; call < 50; ++call) {
        std::string piece(1000 + call, static_cast<char>('A' + call % 26));
        expected += piece;
        // The buffer is full and then the queue is not empty: every call sends nothing at once.
        EXPECT_EQ(AR_WriteSockNB(pair.a, piece.data(), static_cast<int>(piece.size())), 0) << call;
    }
    std::string received;
    std::thread reader([&] { received = ReadAll(pair.b); });
    // Later calls queue behind the writer until it has drained; then a call sends directly.
    for (int i = 0; i < 2000; ++i) {
        int sent = AR_WriteSockNB(pair.a, "!", 1);
        if (sent == 1) {
            expected += "!";
            break;
        }
        ASSERT_EQ(sent, 0);
        expected += "!";
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    shutdown(pair.a, SHUT_WR);
    reader.join();
    ASSERT_GE(received.size(), expected.size());
    size_t fill = received.find_first_not_of('f');
    ASSERT_NE(fill, std::string::npos);
    EXPECT_EQ(received.substr(fill), expected);
}

// Queues data on a connection and makes the peer vanish, so the writer thread fails.
void QueueAndLosePeer(LoopbackPair& pair) {
    uint32_t on = 1;
    ASSERT_EQ(AR_ioctlsocket(pair.a, AR_FIONBIO, &on), 0);
    // A fixed small receive buffer: with the peer's default one growing as data arrives, the
    // writer could send the whole piece before the close below, on a slow or loaded machine.
    int small = 4096;
    ASSERT_EQ(setsockopt(pair.b, SOL_SOCKET, SO_RCVBUF, &small, sizeof small), 0);
    FillSendBuffer(pair.a);
    std::string piece(20000, 'q');
    ASSERT_EQ(AR_WriteSockNB(pair.a, piece.data(), static_cast<int>(piece.size())), 0);
    // Unread data makes the close a reset, which the writer meets on its next send.
    close(pair.b);
    pair.b = -1;
}

// Waits until the writer of fd has given up: a direct send is tried and fails with 109.
void AwaitDirectFailure(int fd) {
    for (int i = 0; i < 1000; ++i) {
        int result = AR_WriteSockNB(fd, "z", 1);
        if (result == -1) {
            EXPECT_EQ(LastError(), "6,send,109,AR_WriteSockNB,500");
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ADD_FAILURE() << "writer thread did not end";
}

TEST(ArWriteSockNB, VanishedPeerRaisesTheErrorEventOnce) {
    ARHANDLE* error_event = AR_CreateEventForErr();
    ASSERT_NE(error_event, nullptr);
    EXPECT_EQ(AR_CreateEventForErr(), nullptr);
    EXPECT_EQ(LastError(), "6,bind,17,AR_CreateEventForErr,100");

    LoopbackPair first;
    QueueAndLosePeer(first);
    AR_FDSET ready{};
    EXPECT_EQ(AR_WaitEvent(0, nullptr, nullptr, 0, nullptr, nullptr, 1, &error_event, &ready, 10000), 1);
    EXPECT_TRUE(AR_ISSET_E(error_event, 1, &error_event, &ready));
    AR_ERREVENT_RECORD record;
    ASSERT_EQ(AR_GetEventForErrRecord(&record), 1);
    EXPECT_STREQ(record.thread, "wsock_thread");
    EXPECT_STREQ(record.call, "send");
    EXPECT_EQ(record.code, 109);
    EXPECT_EQ(error_event->state, 0x402);
    AwaitDirectFailure(first.a);

    // Fired, not armed: a second failure neither sets the event nor replaces the record.
    AR_ResetEvent(error_event);
    LoopbackPair second;
    QueueAndLosePeer(second);
    AwaitDirectFailure(second.a);
    EXPECT_EQ(AR_WaitEvent(0, nullptr, nullptr, 0, nullptr, nullptr, 1, &error_event, &ready, 0), 0);

    // Armed again: the next failure is recorded.
    EXPECT_EQ(AR_ResetEventForErr(), 0);
    EXPECT_EQ(AR_GetEventForErrRecord(&record), 0);
    LoopbackPair third;
    QueueAndLosePeer(third);
    EXPECT_EQ(AR_WaitEvent(0, nullptr, nullptr, 0, nullptr, nullptr, 1, &error_event, &ready, 10000), 1);
    EXPECT_EQ(AR_GetEventForErrRecord(&record), 1);
    AwaitDirectFailure(third.a);
    EXPECT_EQ(AR_CloseEventForErr(), 0);
    EXPECT_EQ(AR_GetEventForErrRecord(&record), -1);
}

} // namespace

namespace {

TEST(ArWriteSockNB, ClosedSocketKeepsItsQueueAwayFromTheNextSocket) {
    LoopbackPair first;
    uint32_t on = 1;
    ASSERT_EQ(AR_ioctlsocket(first.a, AR_FIONBIO, &on), 0);
    // A fixed small receive buffer, as in QueueAndLosePeer: a default one grows as data arrives, and
    // on a loaded machine the whole piece below could then go out at once instead of being queued.
    int small = 4096;
    ASSERT_EQ(setsockopt(first.b, SOL_SOCKET, SO_RCVBUF, &small, sizeof small), 0);
    FillSendBuffer(first.a, 'f');
    std::string queued(20000, 'q');
    ASSERT_EQ(AR_WriteSockNB(first.a, queued.data(), static_cast<int>(queued.size())), 0);
    ASSERT_EQ(AR_closesocket(first.a), 0);
    first.a = -1;
    // The next connection mostly gets the same descriptor number: it must not queue behind the
    // writer of the closed socket.
    LoopbackPair second;
    EXPECT_EQ(AR_WriteSockNB(second.a, "abc", 3), 3);
    char got[3];
    EXPECT_EQ(AR_ReadSock(second.b, got, 3, 5000), 3);
    // The closed socket's queue still reaches its own peer, then the connection ends.
    std::string received = ReadAll(first.b);
    ASSERT_GE(received.size(), queued.size());
    EXPECT_EQ(received.substr(received.size() - queued.size()), queued);
}

} // namespace
