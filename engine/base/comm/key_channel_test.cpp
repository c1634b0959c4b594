/*
 * Checks the key and data channel primitives at two levels. Table-driven cases run the pure byte
 * and port functions (TELNET filter, key bytes, service port) without a socket. The ChannelTest
 * cases then drive the real calls against a loopback listener, whose port reaches the channel
 * through LUMC_SERVICE_PORT_NUM, and compare the bytes seen on the far side. Before a receive that
 * expects data, a test first waits for the arrival, because the channel's own short wait could end
 * too early. The last test holds a short logon exchange with the test server peer.
 */
#include "key_channel.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "client_context.h"
#include "comm_test_support.h"
#include "debug_trace.h"
#include "scoped_machine_root.h"
#include "server_peer.h"
#include "socket_errors.h"

namespace {

using lumc::testing::ScopedEnv;
using qv::testing::ReadFile;
using qv::testing::TempDir;

// ---- TELNET filter over byte vectors ----

struct TelnetCase {
    const char* name;
    std::string in;
    // Data bytes left at the front of the buffer after filtering; what lies behind the new count
    // is not compared.
    std::string kept;
    // The answers joined in the order the filter gave them, so a case fixes their bytes but not
    // how they were split into calls.
    std::string replies;
};

class TelnetFilterTest : public ::testing::TestWithParam<TelnetCase> {};

TEST_P(TelnetFilterTest, KeepsDataAndAnswers) {
    const TelnetCase& c = GetParam();
    // The filter rewrites its buffer in place, so it gets a copy and the shared case stays
    // unchanged.
    std::string bytes = c.in;
    size_t count = bytes.size();
    std::string replies;
    EXPECT_EQ(lumc::TelnetFilter(bytes.data(), &count, [&](std::string_view r) -> uint16_t {
                  replies += r;
                  return 0;
              }),
              0);
    EXPECT_LE(count, c.in.size());
    EXPECT_EQ(bytes.substr(0, count), c.kept);
    EXPECT_EQ(replies, c.replies);
}

// Literals holding a 00 byte are built with an explicit length, since a plain conversion to
// std::string would stop at it. A literal is split before a letter such as "b" because the hex
// escape would otherwise take that letter in as another digit. The cases cut off after FF or FF FB
// show that an incomplete command is dropped while the text before it is kept.
const TelnetCase kTelnetCases[] = {
    {"DoTerminalTypeNoReply", "\xFF\xFD\x18", "", ""},
    {"SbTerminalTypeSend", std::string("\xFF\xFA\x18\x01\xFF\xF0", 6), "",
     std::string("\xFF\xFA\x18\x00", 4) + "drexct\xFF\xF0"},
    {"WillEchoDrawsDoEcho", "\xFF\xFB\x01", "", "\xFF\xFD\x01"},
    {"Will3DrawsDont3", "\xFF\xFB\x03", "", "\xFF\xFE\x03"},
    {"WontDrawsDont", "\xFF\xFC\x05", "", "\xFF\xFE\x05"},
    {"DoubledIacKeptOnce", "a\xFF\xFF" "b", "a\xFF" "b", ""},
    {"OtherSbSkippedToSe", std::string("x\xFF\xFA\x1F\x00\x50\xFF\xF0y", 9), "xy", ""},
    {"CommandBelowSbDropped", "a\xFF\xF1" "b", "ab", ""},
    {"IacAtEnd", "ab\xFF", "ab", ""},
    {"WillWithoutOption", "ab\xFF\xFB", "ab", ""},
    {"TextAroundNegotiation", "CV2000:\xFF\xFB\x01 ok", "CV2000: ok", "\xFF\xFD\x01"},
};

INSTANTIATE_TEST_SUITE_P(Bytes, TelnetFilterTest, ::testing::ValuesIn(kTelnetCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The code returned by the reply callback comes back from the filter unchanged, which is how a
// receive can report a connection lost while answering.
TEST(TelnetFilter, FailedReplyEndsTheFilter) {
    std::string bytes = "a\xFF\xFB\x01" "b";
    size_t count = bytes.size();
    EXPECT_EQ(lumc::TelnetFilter(bytes.data(), &count, [](std::string_view) -> uint16_t { return 10054; }), 10054);
}

// ---- Key bytes ----

struct KeyBytesCase {
    const char* name;
    uint16_t code;
    std::string text;
    // True selects the port 23 forms of codes 82 and 83; the cases with text use the plain form.
    bool telnet;
    std::string bytes;
};

class KeyBytesTest : public ::testing::TestWithParam<KeyBytesCase> {};

TEST_P(KeyBytesTest, Builds) {
    const KeyBytesCase& c = GetParam();
    // The data only points into the case's text and carries its length separately, so an FF or an
    // empty text needs no terminator.
    const lumc::CvKeyData data{static_cast<uint16_t>(c.text.size()), c.text.data()};
    std::string bytes;
    ASSERT_TRUE(lumc::BuildKeyBytes(c.code, &data, c.telnet, &bytes));
    EXPECT_EQ(bytes, c.bytes);
}

// For code 125 the three bytes "AB\xFF" become five: the FF is doubled and 0A is added. Code 96
// doubles FF too but gets no 0A. The text "ignored" with code 83 proves that an attention sends
// its fixed sequence alone.
const KeyBytesCase kKeyBytesCases[] = {
    {"EnterDoublesFf", 125, "AB\xFF", false, "AB\xFF\xFF\n"},
    {"EnterEmpty", 125, "", false, "\n"},
    {"TextWithoutEnter", 96, "\xFF" "a", false, "\xFF\xFF" "a"},
    {"AttentionPlain", 83, "ignored", false, "\xFF\x01\xF0\x02\xF1"},
    {"AttentionTelnet", 83, "", true, "\x03"},
    {"InterruptPlain", 82, "", false, "\xFF\x01\xF0\x03\xF1"},
    {"InterruptTelnet", 82, "", true, "\xFF\xF3"},
};

INSTANTIATE_TEST_SUITE_P(Codes, KeyBytesTest, ::testing::ValuesIn(kKeyBytesCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Service port ----

struct PortCase {
    const char* name;
    const char* serviceName;  // QD_SERVICE_NAME, null: unset
    bool qdRegistered;        // "qd" at 9000, "svc" at 9200 always
    bool drexctRegistered;    // "drexct" at 9300
    const char* variable;     // LUMC_SERVICE_PORT_NUM, null: unset
    bool tunnelForm;
    uint16_t port;  // 0: expect failure 30000
};

class KeyPortTest : public ::testing::TestWithParam<PortCase> {};

// The services come from the stand-in services file below the machine root, the one lookup of the
// whole tree (the system's database has none of these names).
TEST_P(KeyPortTest, FollowsThePrecedence) {
    const PortCase& c = GetParam();
    qv::testing::ScopedMachineRoot root;
    std::string services = "svc 9200/tcp\n";
    // The trailing remark is part of the test: the lookup has to read the entry in spite of it.
    if (c.qdRegistered) services += "qd 9000/tcp # the key channel\n";
    // Here "drexct" is an alias of the service "tunnel", so the case passes only if aliases are
    // searched as well as service names.
    if (c.drexctRegistered) services += "tunnel 9300/tcp drexct\n";
    root.WriteFile("services", services);
    ScopedEnv env;
    // Both variables are set or unset in each case, so values from the environment of the test run
    // cannot decide the result.
    env.Set("QD_SERVICE_NAME", c.serviceName == nullptr ? std::nullopt : std::optional<std::string>(c.serviceName));
    env.Set("LUMC_SERVICE_PORT_NUM", c.variable == nullptr ? std::nullopt : std::optional<std::string>(c.variable));
    uint16_t port = 0;
    uint16_t error = 0;
    const bool ok = lumc::DetermineKeyPort(c.tunnelForm, &port, &error);
    if (c.port == 0) {
        EXPECT_FALSE(ok);
        EXPECT_EQ(error, 30000);
    } else {
        EXPECT_TRUE(ok);
        EXPECT_EQ(port, c.port);
    }
}

// With no service name given, a variable of 9100 beats "qd" at 9000, whereas a named service that
// exists beats the variable. Out-of-range numbers act like 0: 70000 is above 65535, so the lookup
// goes on to "qd" and gives 9000, and -1 without "qd" ends in failure. The tunnel form turns that
// failure into port 23, but only after trying "drexct".
const PortCase kPortCases[] = {
    {"VariableWinsOverQd", nullptr, true, false, "9100", false, 9100},
    {"QdWhenVariableZero", nullptr, true, false, "0", false, 9000},
    {"NamedServiceWins", "svc", true, false, "9100", false, 9200},
    {"NamedServiceMissingVariable", "nosuch", true, false, "9100", false, 9100},
    {"NothingFails", nullptr, false, false, nullptr, false, 0},
    {"NothingZeroFails", nullptr, false, false, "0", false, 0},
    {"NegativeCountsAsZero", nullptr, false, false, "-1", false, 0},
    {"AboveRangeCountsAsZero", nullptr, true, false, "70000", false, 9000},
    {"TunnelFallsBackTo23", nullptr, false, false, nullptr, true, 23},
    {"TunnelTriesDrexct", nullptr, false, true, "0", true, 9300},
};

INSTANTIATE_TEST_SUITE_P(Precedence, KeyPortTest, ::testing::ValuesIn(kPortCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Over loopback ----

// How long bytes sent over loopback may take to arrive on a loaded machine, and how long a check that
// nothing is sent looks.
constexpr std::chrono::seconds kArrivalBound(30);
// A check for silence uses up this whole window each time it passes, while the arrival bound is
// used up only when something fails to arrive.
constexpr std::chrono::milliseconds kNothingWindow(100);

// Clamped at 0 because poll takes a negative timeout as no limit, so a deadline already past would
// otherwise hang the test.
int MillisecondsTo(std::chrono::steady_clock::time_point until) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
    return static_cast<int>(std::max<std::chrono::milliseconds::rep>(left.count(), 0));
}

// Waits until `bytes` bytes can be read from TCP socket `fd`, or its end or reset has come in. The
// channel's own reads look for a few milliseconds only, less than a loaded machine may take to
// deliver. With the receive low-water mark at `bytes`, poll reports the socket readable only once
// they are all in; the mark goes back to 1 for the channel's reads.
bool WaitReadable(int fd, int bytes = 1) {
    if (setsockopt(fd, SOL_SOCKET, SO_RCVLOWAT, &bytes, sizeof bytes) != 0)
        return false;
    pollfd p{fd, POLLIN, 0};
    const int bound = static_cast<int>(std::chrono::milliseconds(kArrivalBound).count());
    const bool ready = poll(&p, 1, bound) > 0;
    const int one = 1;
    // The mark is put back before `ready` is looked at. With the operands swapped, a timeout would
    // skip the reset and leave later reads with the raised mark.
    return setsockopt(fd, SOL_SOCKET, SO_RCVLOWAT, &one, sizeof one) == 0 && ready;
}

// A plain listener that the test accepts from, to see the exact bytes.
class Listener {
public:
    // The port in the address stays 0, so the system picks a free one and test runs do not
    // collide; getsockname then reads back which one it was.
    Listener() {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(fd_, 4);
        socklen_t n = sizeof a;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &n);
        port_ = ntohs(a.sin_port);
    }
    ~Listener() {
        if (peer_ >= 0) ::close(peer_);
        ::close(fd_);
    }
    uint16_t port() const { return port_; }
    // A client can connect before this is called, on the same thread, because the system completes
    // the handshake for a listening socket and queues the connection until it is accepted.
    int Accept() { return peer_ = ::accept(fd_, nullptr, nullptr); }
    void ClosePeer() {
        ::close(peer_);
        // Marks the peer as gone so that the destructor does not close the same descriptor number
        // a second time.
        peer_ = -1;
    }
    // Waits until as many bytes as `expected` holds are in (a loaded machine may deliver late over
    // loopback) and takes whatever else is in already, so that a longer send shows too. Nothing
    // expected is looked for a short while.
    ::testing::AssertionResult Receives(const std::string& expected) {
        std::string out;
        char buffer[4096];
        // One deadline covers the whole loop, so bytes trickling in do not extend the wait.
        const auto until = std::chrono::steady_clock::now() + (expected.empty() ? kNothingWindow : kArrivalBound);
        for (;;) {
            // With nothing expected this stays true, so the loop looks until the window ends.
            // Otherwise it turns false once enough bytes are in, and the timeout drops to 0. For
            // an expected "\n", the first read brings that byte and the next poll only picks up
            // what is already there.
            const bool more = expected.empty() || out.size() < expected.size();
            const int ms = more ? MillisecondsTo(until) : 0;
            pollfd p{peer_, POLLIN, 0};
            if (poll(&p, 1, ms) <= 0) break;
            const ssize_t n = ::recv(peer_, buffer, sizeof buffer, 0);
            // An end or error of the connection just ends the collecting; the comparison below
            // decides, so bytes received before a close still count.
            if (n <= 0) break;
            out.append(buffer, static_cast<size_t>(n));
        }
        if (out == expected)
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "received " << ::testing::PrintToString(out) << ", expected "
                                             << ::testing::PrintToString(expected);
    }
    int peer() const { return peer_; }

private:
    int fd_ = -1;
    int peer_ = -1;
    uint16_t port_ = 0;
};

class ChannelTest : public ::testing::Test {
protected:
    // With the service name unset and a number other than 0, the listener's port is taken without
    // a service lookup.
    ChannelTest() {
        env_.Set("QD_SERVICE_NAME", std::nullopt);
        env_.Set("LUMC_SERVICE_PORT_NUM", std::to_string(listener_.port()));
    }
    // Also runs for tests that never opened `socket_`: closing kNoSocket succeeds. The context
    // goes last because the close still takes it.
    ~ChannelTest() override {
        uint16_t error = 0;
        lumc::CVKeyClose(cv_, socket_, &error);
        lumc::DestroyContext(cv_);
    }
    // The address filled in by CVKeyConnect is handed on to CVKeyInform, so the order matters. A
    // failed ASSERT here leaves only this helper, not the calling test, which then goes on.
    void Connect(const char* host = "127.0.0.1") {
        uint16_t error = 0;
        ASSERT_EQ(lumc::CVKeyOpen(cv_, &socket_, &error), 0);
        sockaddr_in address{};
        ASSERT_EQ(lumc::CVKeyConnect(cv_, socket_, &error, &address, host), 0) << error;
        ASSERT_EQ(lumc::CVKeyInform(cv_, socket_, &error, &address), 0) << error;
        ASSERT_GE(listener_.Accept(), 0);
    }
    // Uses the blocking mode with a limit of 5 seconds. The wait structure is new for each send,
    // so nothing a call writes into it carries over to the next.
    uint16_t Send(uint16_t code, const std::string& text, uint16_t* error, bool sensitive = false) {
        lumc::CvKeyWait wait{1, 5};
        const lumc::CvKeyData data{static_cast<uint16_t>(text.size()), text.data()};
        return lumc::CVKeySend(cv_, socket_, error, &wait, code, &data, sensitive);
    }

    qv::testing::ScopedMachineRoot root_;  // no stand-in services file: "qd" is not registered
    Listener listener_;
    ScopedEnv env_;
    PUMCVT* cv_ = lumc::MakeBareContext();
    int socket_ = lumc::kNoSocket;
};

TEST_F(ChannelTest, SendsExactKeyBytes) {
    Connect();
    // Connecting stores the port in the context, and the later calls tell from it whether TELNET
    // handling applies.
    EXPECT_EQ(cv_->context->keyServicePort, listener_.port());
    EXPECT_EQ(lumc::CVKeyIsPlain(cv_), 1);
    uint16_t error = 0;
    EXPECT_EQ(Send(125, "AB\xFF", &error), 0);
    EXPECT_TRUE(listener_.Receives("AB\xFF\xFF\n"));
    EXPECT_EQ(Send(125, "", &error), 0);
    EXPECT_TRUE(listener_.Receives("\n"));
    EXPECT_EQ(Send(83, "", &error), 0);
    EXPECT_TRUE(listener_.Receives("\xFF\x01\xF0\x02\xF1"));
    // One byte over the 1024 limit. The send is refused as a whole, so the listener must not see a
    // shortened text either.
    EXPECT_EQ(Send(125, std::string(1025, 'a'), &error), 2);
    EXPECT_EQ(error, 12);
    EXPECT_TRUE(listener_.Receives("")) << "nothing is sent";
}

TEST_F(ChannelTest, ReceivesScreensAndSeesTheClose) {
    Connect();
    uint16_t error = 0;
    // Starts at 0 and 0 to show that a receive writes to the structure: it comes back as mode 1
    // and 1000 seconds. A caller that reuses it for a send gets those values.
    lumc::CvKeyWait wait{0, 0};
    lumc::CvKeyBuf* screen = nullptr;
    const auto before = std::chrono::steady_clock::now();
    EXPECT_EQ(lumc::CVKeyRecv(cv_, socket_, &error, &wait, &screen), 2);
    const auto waited = std::chrono::steady_clock::now() - before;
    EXPECT_EQ(error, 10035);
    // Proves that the receive waited for data instead of returning at once. The bound lies a
    // little below the 20 ms of kKeyRecvWaitMs, which leaves room for timer inaccuracy.
    EXPECT_GE(waited, std::chrono::milliseconds(15));
    EXPECT_EQ(wait.mode, 1);
    EXPECT_EQ(wait.seconds, 1000);

    ASSERT_EQ(::send(listener_.peer(), "CV2000:", 7, 0), 7);
    ASSERT_TRUE(WaitReadable(socket_, 7));
    ASSERT_EQ(lumc::CVKeyRecv(cv_, socket_, &error, &wait, &screen), 0);
    EXPECT_EQ(std::string(screen->text, screen->count), "CV2000:");
    lumc::CVKeyFree(cv_, screen);

    listener_.ClosePeer();
    // The end of the stream also makes the socket readable, so this returns as soon as the close
    // has arrived, and the receive then reports 10054 rather than 10035.
    ASSERT_TRUE(WaitReadable(socket_));
    EXPECT_EQ(lumc::CVKeyRecv(cv_, socket_, &error, &wait, &screen), 2);
    EXPECT_EQ(error, 10054);
    // Once the peer's reset has come back, a send fails with 10054 instead of raising SIGPIPE.
    // The first send after the close draws the reset; poll reports its arrival as an error on the socket.
    uint16_t status = 0;
    const auto until = std::chrono::steady_clock::now() + kArrivalBound;
    while ((status = Send(125, "x", &error)) == 0 && std::chrono::steady_clock::now() < until) {
        // No events are requested, since poll reports errors and hang-ups regardless; a merely
        // writable socket does not wake it.
        pollfd p{socket_, 0, 0};
        poll(&p, 1, MillisecondsTo(until));
    }
    EXPECT_EQ(status, 2);
    EXPECT_EQ(error, 10054);
    EXPECT_EQ(lumc::CVKeyClose(cv_, lumc::kNoSocket, &error), 0);
}

TEST_F(ChannelTest, TelnetPortRunsTheFilterAndStart) {
    Connect();
    // The port is changed only after connecting, so the connection still goes to the listener
    // while the following calls take the TELNET path.
    cv_->context->keyServicePort = 23;  // as if connected to the TELNET port
    EXPECT_EQ(lumc::CVKeyIsPlain(cv_), 0);
    uint16_t error = 0;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(listener_.port());
    EXPECT_EQ(lumc::CVKeyInform(cv_, socket_, &error, &address), 0) << "already connected is no failure";
    // These six bytes come from the second CVKeyInform, which opens the negotiation now that the
    // stored port is 23.
    EXPECT_TRUE(listener_.Receives("\xFF\xFD\x01\xFF\xFB\x18"));
    const std::string screen = std::string("\xFF\xFA\x18\x01\xFF\xF0", 6) + "login:";
    ASSERT_EQ(::send(listener_.peer(), screen.data(), screen.size(), 0), static_cast<ssize_t>(screen.size()));
    // Waits for all 12 bytes, six of negotiation and six of text, so that a single receive sees
    // the full screen.
    ASSERT_TRUE(WaitReadable(socket_, static_cast<int>(screen.size())));
    lumc::CvKeyWait wait{};
    lumc::CvKeyBuf* got = nullptr;
    ASSERT_EQ(lumc::CVKeyRecv(cv_, socket_, &error, &wait, &got), 0);
    EXPECT_EQ(std::string(got->text, got->count), "login:");
    lumc::CVKeyFree(cv_, got);
    // The answer to the terminal type request was sent from within the receive above; the caller
    // got only "login:".
    EXPECT_TRUE(listener_.Receives(std::string("\xFF\xFA\x18\x00", 4) + "drexct\xFF\xF0"));
    EXPECT_EQ(Send(83, "", &error), 0);
    EXPECT_TRUE(listener_.Receives("\x03"));
}

TEST_F(ChannelTest, HostsAndServicePort) {
    uint16_t error = 0;
    ASSERT_EQ(lumc::CVKeyOpen(cv_, &socket_, &error), 0);
    sockaddr_in address{};
    // Names under .invalid are reserved never to resolve, so the lookup fails on any network.
    EXPECT_EQ(lumc::CVKeyConnect(cv_, socket_, &error, &address, "no-such-host.invalid"), 2);
    EXPECT_EQ(error, 901);
    // With the number 0, no service name and no "qd" registered, no source for the port remains.
    env_.Set("LUMC_SERVICE_PORT_NUM", "0");
    EXPECT_EQ(lumc::CVKeyConnect(cv_, socket_, &error, &address, "127.0.0.1"), 2);
    EXPECT_EQ(error, 30000);
    env_.Set("LUMC_SERVICE_PORT_NUM", std::to_string(listener_.port()));
    // Uses the same socket as the two failed attempts, which shows that neither a failed host
    // lookup nor a missing port uses it up.
    EXPECT_EQ(lumc::CVKeyConnect(cv_, socket_, &error, &address, "localhost"), 0) << error;
}

TEST_F(ChannelTest, SensitiveSendIsNotTraced) {
    TempDir dir;
    env_.Set("PUMCJDBG", dir.Path("trace"));
    env_.Set("PUMCJLVL", "9");
    // The variables are set before this reset and the traffic comes after it, so the trace under
    // test starts with the new settings.
    lumc::ResetDebugTraceForTest();
    Connect();
    uint16_t error = 0;
    EXPECT_EQ(Send(125, "SCRAMBLED", &error, true), 0);
    EXPECT_EQ(Send(125, "visible", &error), 0);
    const std::string trace = ReadFile(dir.Path("trace"));
    lumc::ResetDebugTraceForTest();
    EXPECT_NE(trace.find("xxxx"), std::string::npos);
    EXPECT_EQ(trace.find("SCRAMBLED"), std::string::npos);
    // Shows that tracing was on and does dump ordinary texts; without this, an empty trace would
    // satisfy the check for the missing password.
    EXPECT_NE(trace.find("visible"), std::string::npos) << trace;
}

TEST_F(ChannelTest, DataChannelReadsWritesAndWaits) {
    uint16_t error = 0;
    // Goes in as the port and comes back as the socket, so it is a descriptor from here on. The
    // fixture does not know it, and the test closes it itself.
    int data = listener_.port();
    ASSERT_EQ(lumc::CVDataOpen(cv_, &data, &error, "127.0.0.1"), 0) << error;
    ASSERT_GE(listener_.Accept(), 0);
    // Longer than the 1024 bytes of one read, to show that a write is not held to that limit.
    const std::string payload(1500, 'p');
    // The cast is needed because the same structure serves reads and has a non-const pointer;
    // CVDataWrite takes it as const.
    lumc::CvDataBuf out{static_cast<uint32_t>(payload.size()), const_cast<char*>(payload.data())};
    EXPECT_EQ(lumc::CVDataWrite(cv_, data, &error, &out), 0);
    EXPECT_TRUE(listener_.Receives(payload));

    lumc::CvDataBuf in{};
    // Nothing has been sent yet, so the read gives up after its wait, at most 1000 ms, and leaves
    // no buffer to release.
    EXPECT_EQ(lumc::CVDataRead(cv_, data, &error, &in), 2);
    EXPECT_EQ(error, 10035);
    EXPECT_EQ(in.bytes, nullptr);
    const std::string answer(1100, 'a');
    ASSERT_EQ(::send(listener_.peer(), answer.data(), answer.size(), 0), 1100);
    // All 1100 bytes must be in first; otherwise the first read could return fewer than 1024 and
    // the split into 1024 and 76 would not hold.
    ASSERT_TRUE(WaitReadable(data, 1100));
    ASSERT_EQ(lumc::CVDataRead(cv_, data, &error, &in), 0);
    EXPECT_EQ(in.count, 1024u) << "at most 1024 bytes a read";
    lumc::CVDataFree(cv_, &in);
    ASSERT_EQ(lumc::CVDataRead(cv_, data, &error, &in), 0);
    EXPECT_EQ(in.count, 76u);
    lumc::CVDataFree(cv_, &in);
    listener_.ClosePeer();
    ASSERT_TRUE(WaitReadable(data));
    EXPECT_EQ(lumc::CVDataRead(cv_, data, &error, &in), 2);
    EXPECT_EQ(error, 10054);
    lumc::CVDataClose(cv_, data, &error);
}

// The key channel against the analysis-server test peer: its logon prompt arrives and the user line
// is seen by the peer as typed.
TEST(ChannelAgainstPeer, LogonPromptAndUserLine) {
    serverpeer::Fixture fixture;
    std::string error;
    ASSERT_TRUE(serverpeer::ParseFixture("[account]\nuser = tester\npassword = secret\n", ".", &fixture, &error))
        << error;
    serverpeer::ServerPeer peer(fixture);
    ASSERT_TRUE(peer.Start({}, &error)) << error;
    qv::testing::ScopedMachineRoot root;
    root.WriteFile("services", "qd 1/tcp\n");  // "qd" names a closed port: the variable wins
    ScopedEnv env;
    env.Set("QD_SERVICE_NAME", std::nullopt);
    env.Set("LUMC_SERVICE_PORT_NUM", std::to_string(peer.key_port()));
    PUMCVT* cv = lumc::MakeBareContext();
    int socket = lumc::kNoSocket;
    uint16_t code = 0;
    sockaddr_in address{};
    ASSERT_EQ(lumc::CVKeyOpen(cv, &socket, &code), 0);
    ASSERT_EQ(lumc::CVKeyConnect(cv, socket, &code, &address, "127.0.0.1"), 0) << code;
    ASSERT_EQ(lumc::CVKeyInform(cv, socket, &code, &address), 0);
    std::string screen;
    lumc::CvKeyWait wait{};
    // The prompt may arrive in several pieces, so they are joined until it is complete. If it
    // never comes, WaitReadable ends the loop and the check below shows what did arrive.
    while (screen.find("CV2000:") == std::string::npos && WaitReadable(socket)) {
        lumc::CvKeyBuf* got = nullptr;
        ASSERT_EQ(lumc::CVKeyRecv(cv, socket, &code, &wait, &got), 0) << code << " after " << screen;
        screen.append(got->text, got->count);
        lumc::CVKeyFree(cv, got);
    }
    // Searching backwards from position 0 can match only at the start, so this also fails if other
    // bytes precede the prompt.
    EXPECT_EQ(screen.rfind("CV2000:", 0), 0u) << screen;
    lumc::CvKeyWait sendWait{1, 5};
    const lumc::CvKeyData user{6, "tester"};
    ASSERT_EQ(lumc::CVKeySend(cv, socket, &code, &sendWait, 125, &user), 0);
    // The send returns once the bytes are handed to the system, so the test has to wait for the
    // peer to record the line.
    EXPECT_TRUE(peer.log().WaitFor(serverpeer::RecordKind::kKeyLine, kArrivalBound));
    const auto lines = peer.log().Of(serverpeer::RecordKind::kKeyLine);
    ASSERT_FALSE(lines.empty());
    // The line went out as "tester" plus 0A; the peer records it without the line end.
    EXPECT_EQ(lines[0].text, "tester");
    lumc::CVKeyClose(cv, socket, &code);
    lumc::DestroyContext(cv);
    peer.Stop();
    // Asked for only after the close and the stop, so the end of the connection is covered by the
    // check too.
    EXPECT_TRUE(peer.Violations().empty());
}

}  // namespace
