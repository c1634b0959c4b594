/*
 * Runs the record transfer over connected Unix socket pairs in one thread: the test writes to or
 * closes one end, then calls the code under test on the other. Bytes written before a close can
 * still be read, so a case can end the stream at a chosen point. The connection set is tested with
 * the same kind of pair.
 */
#include "relay_record.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "al_apkind.h"

namespace {

using namespace qv::relay;

struct Pair {
    int relay = -1;
    int peer = -1;
    Pair() {
        int fds[2];
        EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
        relay = fds[0];
        peer = fds[1];
    }
    // A member of -1 marks an end already closed; closing its number again could hit a descriptor
    // opened since.
    ~Pair() {
        if (relay >= 0)
            close(relay);
        if (peer >= 0)
            close(peer);
    }
    void ClosePeer() {
        close(peer);
        peer = -1;
    }
};

std::string Wire(const APRDATA& record) {
    auto copy = std::make_unique<APRDATA>(record);
    // Read from the host-order record, as the conversion below changes only the copy.
    uint32_t length = RecordLength(record);
    ALhtonaprdata(copy.get());
    return std::string(reinterpret_cast<const char*>(copy->data), length);
}

TEST(RecvSvr, ResultsForWhatTheServerSends) {
    auto good = std::make_unique<APRDATA>();
    ALinitaprdata(good.get(), AP_KIND_ANCONRSP, AP_SENDER_RETRIEVAL);
    int32_t zero = 0;
    ALsetextdata(good.get(), AP_TAG_RESULT, &zero, sizeof zero);
    std::string wire = Wire(*good);
    auto bad_tag = std::make_unique<APRDATA>(*good);
    ALsetextdata(bad_tag.get(), 0x1234, &zero, sizeof zero);
    // The explicit size 4 keeps the leading zero bytes, at which a plain C string would end. 0x1f
    // is 31, one below the smallest length; 0x6001 is 24577, one above the largest.
    std::string length31("\0\0\0\x1f", 4);
    std::string length24577("\0\0\x60\x01", 4);
    struct Case {
        const char* what;
        std::string bytes;
        bool close_after;
        int result;
    } cases[] = {
        {"a whole record", wire, false, kRecvOk},
        {"length 31", length31 + std::string(27, '\0'), false, kRecvMalformed},
        {"length 24577", length24577, false, kRecvMalformed},
        {"a tag of no class", Wire(*bad_tag), false, kRecvMalformed},
        {"closed before the length", "", true, kRecvLengthPeerGone},
        {"closed inside the length", wire.substr(0, 2), true, kRecvLengthPeerGone},
        {"closed inside the rest", wire.substr(0, wire.size() - 1), true, kRecvRestPeerGone},
    };
    for (const Case& c : cases) {
        Pair pair;
        ASSERT_EQ(write(pair.peer, c.bytes.data(), c.bytes.size()), static_cast<ssize_t>(c.bytes.size()));
        // Without the close, a receive that asked for more than was written would wait forever;
        // length 24577 must therefore be refused from its four bytes alone.
        if (c.close_after)
            pair.ClosePeer();
        auto in = std::make_unique<APRDATA>();
        EXPECT_EQ(RecvSvr(in.get(), pair.relay), c.result) << c.what;
        if (c.result == kRecvOk) {
            EXPECT_EQ(RecordKind(*in), AP_KIND_ANCONRSP);
        }
    }
}

// A vanished peer is reported, not raised as SIGPIPE (which would end the whole JVM).
TEST(SendSvr, PeerGoneWithoutSignal) {
    Pair pair;
    pair.ClosePeer();
    auto record = std::make_unique<APRDATA>();
    ALinitaprdata(record.get(), AP_KIND_ANSTPREQ, AP_SENDER_RELAY);
    EXPECT_EQ(SendSvr(*record, pair.relay), kSendPeerGone);
}

TEST(Connections, OnlySocketsTheRelayOpened) {
    Pair pair;
    EXPECT_FALSE(IsOurSocket(pair.relay));
    RegisterSocket(pair.relay);
    EXPECT_TRUE(IsOurSocket(pair.relay));
    EXPECT_FALSE(IsOurSocket(pair.peer));
    CloseSocket(pair.relay);
    EXPECT_FALSE(IsOurSocket(pair.relay));
    // CloseSocket has closed this descriptor, so the destructor must not.
    pair.relay = -1;
}

} // namespace
