/*
 * Checks the tunnel's wire format, its mapping of answers to codes, its routing and the key
 * channel's tunnel forms. FakeHttp gives one fixed answer to whatever it receives and records the
 * requests, which suits exact bodies and malformed answers; the test peer's gateway supplies real
 * sessions and screens. TunnelTest sets up an environment with direct routing and a 5000 ms
 * time-out, which single tests then change through env_. Most tests call the exported operations
 * in the order a client must: open a session, connect a channel, exchange, disconnect, close.
 */
#include "tunnel.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "big_endian.h"
#include "client_context.h"
#include "key_channel.h"
#include "comm_test_support.h"
#include "debug_trace.h"
#include "http_client.h"
#include "scoped_machine_root.h"
#include "server_peer.h"

namespace {

using lumc::testing::ScopedEnv;
using qv::testing::ReadFile;
using qv::testing::TempDir;

// A one-answer-per-request HTTP server that records what it was sent, for exact bodies and for
// answers the gateway of the test peer does not give.
class FakeHttp {
public:
    // Binds to port 0 so that the system picks a free port, which getsockname then reads back. The
    // socket listens before the thread starts, so a client may connect as soon as the constructor
    // has returned.
    explicit FakeHttp(std::string answer) : answer_(std::move(answer)) {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(fd_, 8);
        socklen_t n = sizeof a;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &n);
        port_ = ntohs(a.sin_port);
        thread_ = std::thread([this] { Run(); });
    }
    ~FakeHttp() {
        // Set before the join, since Run looks at it on each round, at the latest after its 50 ms
        // poll. The socket is closed only after the join, because the thread uses it until then.
        stop_ = true;
        ::shutdown(fd_, SHUT_RDWR);
        thread_.join();
        ::close(fd_);
    }
    uint16_t port() const { return port_; }
    // Returns a copy made under the lock, as the server thread may be adding a request at the same
    // time.
    std::vector<std::string> Requests() {
        std::lock_guard<std::mutex> lock(mutex_);
        return requests_;
    }
    // The body of the last request.
    std::string LastBody() {
        const auto all = Requests();
        if (all.empty()) return {};
        const size_t end = all.back().find("\r\n\r\n");
        // The 4 skips the empty line that ends the headers. A request without that line gives an
        // empty body.
        return end == std::string::npos ? std::string() : all.back().substr(end + 4);
    }

private:
    void Run() {
        while (!stop_) {
            pollfd p{fd_, POLLIN, 0};
            // Waits at most 50 ms at a time, so that stop_ is noticed even when no client
            // connects.
            if (poll(&p, 1, 50) <= 0) continue;
            const int c = ::accept(fd_, nullptr, nullptr);
            if (c < 0) continue;
            std::string in;
            char buffer[8192];
            // The full size of the request, unknown (npos) until the end of the headers has
            // arrived; TCP may deliver the request in several pieces.
            size_t want = std::string::npos;
            while (want == std::string::npos || in.size() < want) {
                const ssize_t n = ::recv(c, buffer, sizeof buffer, 0);
                if (n <= 0) break;
                in.append(buffer, static_cast<size_t>(n));
                const size_t end = in.find("\r\n\r\n");
                if (end != std::string::npos && want == std::string::npos) {
                    const size_t cl = in.find("Content-Length: ");
                    // The 16 is the length of "Content-Length: ". With the headers' end found at
                    // 120 and a content length of 41, want is 120 + 4 + 41 = 165. Without that
                    // header the request ends with its headers.
                    want = end + 4 + (cl == std::string::npos ? 0 : std::stoul(in.substr(cl + 16)));
                }
            }
            {
                // Recorded before the answer is sent, so a test that has its answer finds the
                // request in the list. The close after the send also marks the end of an answer
                // that states no length.
                std::lock_guard<std::mutex> lock(mutex_);
                requests_.push_back(in);
            }
            ::send(c, answer_.data(), answer_.size(), MSG_NOSIGNAL);
            ::close(c);
        }
    }

    std::string answer_;
    int fd_ = -1;
    uint16_t port_ = 0;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    // Guards requests_, which the server thread fills and the test's thread reads.
    std::mutex mutex_;
    std::vector<std::string> requests_;
};

// Uses the encoder under test to build gateway answers too; its exact bytes are checked on their
// own in the CommHead test.
std::string Head(const std::string& command, uint32_t status, uint32_t session, uint32_t length) {
    return lumc::EncodeCommHead({command, status, session, length});
}

std::string Http200(const std::string& body) {
    return "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

// The record starts zeroed, so the session, ports and proxy are 0 or empty until a test sets them.
// Type 2 is the servlet form of the URL.
LUMCHTTP_SETTINGS Settings(uint16_t port, uint16_t type = 2) {
    LUMCHTTP_SETTINGS s{};
    s.serverType = type;
    std::snprintf(s.url, sizeof s.url, "http://127.0.0.1:%u/gw", static_cast<unsigned>(port));
    return s;
}

class TunnelTest : public ::testing::Test {
protected:
    TunnelTest() {
        // The open type and http_proxy are cleared so that settings of the machine running the
        // tests cannot send the requests through a proxy.
        env_.Set("LUMC_HTTP_OPEN_TYPE", std::nullopt);
        // Five seconds instead of the default of a week, so that a lost answer fails the test
        // rather than blocking it.
        env_.Set("QD_HTTPCLIENT_TIMEOUT", "5000");
        env_.Set("http_proxy", std::nullopt);
    }
    ScopedEnv env_;
};

TEST(CommHead, BigEndianNumbersAndPaddedName) {
    const std::string head = Head("Connect", 1, 0x01020304, 9);
    ASSERT_EQ(head.size(), 32u);
    EXPECT_EQ(head.substr(0, 20), std::string("Connect") + std::string(13, '\0'));
    // The explicit length of 12 is needed because the literal contains NUL bytes, at which a plain
    // conversion would stop.
    EXPECT_EQ(head.substr(20), std::string("\0\0\0\x01\x01\x02\x03\x04\0\0\0\x09", 12));
    lumc::CommHead back;
    ASSERT_TRUE(lumc::DecodeCommHead(head, &back));
    EXPECT_EQ(back.command, "Connect");
    EXPECT_EQ(back.session, 0x01020304u);
    // One byte short of a whole head must be refused.
    EXPECT_FALSE(lumc::DecodeCommHead(head.substr(0, 31), &back));
}

TEST(HttpUrl, Splits) {
    lumc::HttpUrl url;
    ASSERT_TRUE(lumc::SplitHttpUrl("HTTP://gw.local:8080/a/PelTunnelIS.dll?Request", &url));
    EXPECT_EQ(url.host, "gw.local");
    EXPECT_EQ(url.port, 8080);
    EXPECT_EQ(url.path, "/a/PelTunnelIS.dll?Request");
    ASSERT_TRUE(lumc::SplitHttpUrl("http://h", &url));
    EXPECT_EQ(url.port, 80);
    EXPECT_EQ(url.path, "/");
    // In turn: two schemes other than http, an empty host, port 0, a port above 65535, a port that
    // is no number, and no scheme at all.
    for (const char* bad : {"https://h/x", "ftp://h/", "http:///x", "http://h:0/", "http://h:70000/", "http://h:x/",
                            "h/x"}) {
        EXPECT_FALSE(lumc::SplitHttpUrl(bad, &url)) << bad;
    }
    // A host name of 257 characters is too long and must be refused rather than cut.
    EXPECT_FALSE(lumc::SplitHttpUrl("http://" + std::string(257, 'h') + "/", &url));
}

TEST(TunnelCodes, HttpStatusesAndInetErrors) {
    // 500 has no case of its own and stands for the statuses that fall to 30104; 12004 below does
    // the same for the network errors that fall to 30007.
    const std::pair<uint32_t, uint32_t> http[] = {{401, 30106}, {403, 30101}, {404, 30102}, {405, 30107},
                                                  {407, 30108}, {501, 30103}, {503, 30109}, {504, 30110},
                                                  {600, 30105}, {500, 30104}};
    for (auto [status, code] : http) EXPECT_EQ(lumc::LUMCHTTPGetHttpErr(status), code) << status;
    const std::pair<uint32_t, uint32_t> inet[] = {{12002, 30009}, {12005, 30002}, {12007, 30003}, {12029, 30004},
                                                  {12030, 30005}, {12031, 30006}, {12152, 30010}, {12004, 30007}};
    for (auto [error, code] : inet) EXPECT_EQ(lumc::LUMCHTTPGetInetErr(error), code) << error;
}

TEST_F(TunnelTest, ExactRequestBodies) {
    // Status 0 and length 0 make each operation succeed without any data; the command name in the
    // answer is not compared with the one sent.
    FakeHttp http(Http200(Head("x", 0, 0, 0)));
    LUMCHTTP_SETTINGS s = Settings(http.port());
    s.serverName = "h";
    s.keyPort = 9000;
    s.dataPort = 9001;
    s.session = 77;
    // The starting values 99, 0x1 and 1234 show which outputs were written: the code must change,
    // while the reply and its length must stay.
    uint32_t code = 99;
    void* reply = reinterpret_cast<void*>(0x1);
    uint16_t length = 1234;
    LUMCHTTPConnect(&code, nullptr, &s, 1, &reply, &length);
    EXPECT_EQ(code, 0u);
    // Channel 1 selects dataPort, 9001, and the 9 bytes are the 8 characters and their NUL. The
    // head must carry the session 77 taken from the record.
    EXPECT_EQ(http.LastBody(), Head("Connect", 0, 77, 9) + std::string("h:9001:1\0", 9));
    EXPECT_EQ(reply, reinterpret_cast<void*>(0x1)) << "a 0-length reply hands out nothing";
    EXPECT_EQ(length, 1234);
    LUMCHTTPDisconnect(&code, nullptr, &s, 0);
    // Channel 0 as text is one character, so the body announces 2 bytes with the NUL.
    EXPECT_EQ(http.LastBody(), Head("Disconnect", 0, 77, 2) + std::string("0\0", 2));
    const auto requests = http.Requests();
    EXPECT_NE(requests[0].find("POST /gw/servlet/PelTunnelSV HTTP/1.1\r\n"), std::string::npos) << requests[0];
    EXPECT_NE(requests[0].find("User-Agent: PellaClient\r\n"), std::string::npos);
}

// One answer of the gateway and the code it must lead to; a code of 0 also means that the reply
// must be "data".
struct AnswerCase {
    const char* name;
    std::string answer;
    uint32_t code;
};

class TunnelAnswerTest : public TunnelTest, public ::testing::WithParamInterface<AnswerCase> {};

TEST_P(TunnelAnswerTest, MapsTheAnswer) {
    const AnswerCase& c = GetParam();
    FakeHttp http(c.answer);
    LUMCHTTP_SETTINGS s = Settings(http.port());
    uint32_t code = 99;
    void* reply = nullptr;
    uint32_t length = 0;
    // Uses the data channel's request because it has the larger reply limit, so the length cases
    // are measured against kDataReplyMax.
    LUMCHTTPCom_Data(&code, nullptr, &s, "abc", 3, &reply, &length);
    EXPECT_EQ(code, c.code);
    if (c.code == 0) {
        ASSERT_NE(reply, nullptr);
        EXPECT_EQ(std::string(static_cast<char*>(reply), length), "data");
    } else {
        EXPECT_EQ(reply, nullptr);
    }
    // In the failing cases reply is null here, which free accepts.
    LUMCHTTPFreeBuffer(reply);
}

// In "Chunked" the sizes are hexadecimal: 10 is the first 16 bytes of the head, 14 is its other 16
// bytes and the 4 of "data", so the head has to be joined across chunks. "ShortData" announces 10
// bytes and carries 4. "NoDataStatus" is a successful exchange whose status itself becomes the
// code. "TooLargeRefused" announces 2147483647 bytes, above the limit of 268435456.
const AnswerCase kAnswers[] = {
    {"Data", Http200(Head("RequestData", 0, 1, 4) + "data"), 0},
    {"Chunked", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n10\r\n" + Head("RequestData", 0, 1, 4).substr(0, 16) +
                    "\r\n14\r\n" + Head("RequestData", 0, 1, 4).substr(16) + "data\r\n0\r\n\r\n", 0},
    {"UntilClose", "HTTP/1.1 200 OK\r\n\r\n" + Head("RequestData", 0, 1, 4) + "data", 0},
    {"Proxy407", "HTTP/1.1 407 Proxy Authentication Required\r\nContent-Length: 0\r\n\r\n", 30108},
    {"Status404", "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n", 30102},
    {"ShortHead", Http200(std::string(20, 'h')), 30007},
    {"ShortData", Http200(Head("RequestData", 0, 1, 10) + "data"), 30007},
    {"GatewayStatus", Http200(Head("RequestData", 31004, 1, 0)), 31004},
    {"NoDataStatus", Http200(Head("RequestData", 0xFFFFFFFF, 1, 0)), 0xFFFFFFFF},
    {"TooLargeRefused", Http200(Head("RequestData", 0, 1, 0x7FFFFFFF) + "data"), 30007},
    {"NotHttp", "garbage\r\n\r\n", 30010},
    // A chunk size beyond what the answer may still hold is malformed (near 2^64 it once wrapped the
    // read position back to its own size line, for ever), however the rest of the answer looks.
    {"ChunkSizeNearTwoTo64", "HTTP/1.\r\nTransfer-Encoding:chunked\r\n\r\nffffffffffffffec\r\n", 30010},
    {"ChunkSizeNearTwoTo64After200", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nffffffffffffffec\r\n", 30010},
    {"ChunkBeyondTheLimit", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n10\r\n" +
                                Head("RequestData", 0, 1, 4).substr(0, 16) + "\r\n7fffffff\r\ndata\r\n0\r\n\r\n",
     30010},
    {"ChunkSizeLineWithoutEnd", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n" + std::string(70000, '1'),
     30010},
};

// The case names become part of the test names, so they must be unique and made of letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Answers, TunnelAnswerTest, ::testing::ValuesIn(kAnswers),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(TunnelTest, KeyReplyAbove65535IsRefused) {
    // The body really holds the 70000 bytes it announces, so the size alone is the reason for the
    // refusal. Cut to the 16-bit length output, 70000 would read as 4464.
    FakeHttp http(Http200(Head("Request", 0, 1, 70000) + std::string(70000, 'k')));
    LUMCHTTP_SETTINGS s = Settings(http.port());
    uint32_t code = 0;
    void* reply = nullptr;
    uint16_t length = 0;
    LUMCHTTPCom_QD(&code, nullptr, &s, "x", 1, &reply, &length);
    EXPECT_EQ(code, 30007u);
    EXPECT_EQ(reply, nullptr);
}

TEST_F(TunnelTest, RefusedUrlsMakeNoConnection) {
    FakeHttp http(Http200(Head("x", 0, 5, 0)));
    uint32_t code = 0;
    // The URL names the running FakeHttp, so an attempt to connect in spite of the scheme would
    // show up in its requests.
    LUMCHTTP_SETTINGS https = Settings(http.port());
    std::snprintf(https.url, sizeof https.url, "https://127.0.0.1:%u/gw", static_cast<unsigned>(http.port()));
    LUMCHTTPOpenSession(&code, nullptr, &https);
    EXPECT_EQ(code, 30002u);
    // 4 is the first number after the three known server types.
    LUMCHTTP_SETTINGS badType = Settings(http.port(), 4);
    LUMCHTTPOpenSession(&code, nullptr, &badType);
    EXPECT_EQ(code, 30001u);
    // Checked before the last case, which is the one that does try to connect.
    EXPECT_TRUE(http.Requests().empty());
    // Expects that nothing listens on port 1 of this machine, so the connection itself is refused.
    LUMCHTTP_SETTINGS unreachable = Settings(1);
    LUMCHTTPOpenSession(&code, nullptr, &unreachable);
    EXPECT_EQ(code, 30004u);
}

TEST_F(TunnelTest, OpenTypesAndProxy) {
    // The two servers answer with different sessions, 5 and 6, so the stored session tells which
    // way the request went.
    FakeHttp gateway(Http200(Head("OpenSession", 0, 5, 0)));
    FakeHttp proxy(Http200(Head("OpenSession", 0, 6, 0)));
    uint32_t code = 0;
    LUMCHTTP_SETTINGS s = Settings(gateway.port(), 3);
    std::snprintf(s.proxy, sizeof s.proxy, "127.0.0.1");
    s.proxyPort = proxy.port();
    struct {
        const char* openType;
        // 7 is an unknown type, and 3 finds no http_proxy here; both must go direct although the
        // record names a proxy.
        bool viaProxy;
    } cases[] = {{"1", false}, {"2", true}, {"7", false}, {"3", false}};
    for (const auto& c : cases) {
        env_.Set("LUMC_HTTP_OPEN_TYPE", c.openType);
        // Cleared on each round, so that the session of the round before cannot pass for this
        // one's.
        s.session = 0;
        LUMCHTTPOpenSession(&code, nullptr, &s);
        EXPECT_EQ(code, 0u);
        EXPECT_EQ(s.session, c.viaProxy ? 6u : 5u) << c.openType;
    }
    const auto proxied = proxy.Requests();
    // Of the four rounds only the one with open type 2 may have reached the proxy.
    ASSERT_EQ(proxied.size(), 1u);
    // A proxy needs the whole URL in the request line to know the gateway, where a direct request
    // carries just the path. Server type 3 gives the PelTunnelNS ending.
    EXPECT_EQ(proxied[0].rfind("POST http://127.0.0.1:" + std::to_string(gateway.port()) + "/gw/PelTunnelNS HTTP/1.1", 0),
              0u)
        << proxied[0];
    env_.Set("LUMC_HTTP_OPEN_TYPE", "2");
    s.proxy[0] = '\0';
    LUMCHTTPOpenSession(&code, nullptr, &s);
    EXPECT_EQ(s.session, 5u) << "an empty proxy goes direct";
    env_.Set("LUMC_HTTP_OPEN_TYPE", "3");
    // The ending "/" is part of the form the variable may have and must not disturb the host or
    // the port.
    env_.Set("http_proxy", "http://127.0.0.1:" + std::to_string(proxy.port()) + "/");
    LUMCHTTPOpenSession(&code, nullptr, &s);
    EXPECT_EQ(s.session, 6u) << "the system's proxy";
}

TEST_F(TunnelTest, TimeoutIsTracedWithItsDefault) {
    // Takes back the fixture's 5000 ms, so that the default itself is traced.
    env_.Set("QD_HTTPCLIENT_TIMEOUT", std::nullopt);
    TempDir dir;
    env_.Set("PUMCJDBG", dir.Path("trace"));
    env_.Set("PUMCJLVL", "9");
    lumc::ResetDebugTraceForTest();
    FakeHttp http(Http200(Head("OpenSession", 0, 5, 0)));
    LUMCHTTP_SETTINGS s = Settings(http.port());
    uint32_t code = 0;
    LUMCHTTPOpenSession(&code, nullptr, &s);
    const std::string trace = ReadFile(dir.Path("trace"));
    lumc::ResetDebugTraceForTest();
    // "connect" and "data receive" are the first and the last of the five phases traced for the
    // one value.
    EXPECT_NE(trace.find("(LUMCHTTPSendRequest)connect timeout=604800000\n"), std::string::npos) << trace;
    EXPECT_NE(trace.find("(LUMCHTTPSendRequest)data receive timeout=604800000\n"), std::string::npos);
}

// Through the gateway of the analysis-server test peer: the three URL forms, a session, the key
// channel's first screen and an exchange on it, and the gateway's own faults.
TEST_F(TunnelTest, ThroughThePeersGateway) {
    serverpeer::Fixture fixture;
    std::string error;
    ASSERT_TRUE(serverpeer::ParseFixture("[account]\nuser = tester\npassword = secret\n", ".", &fixture, &error));
    serverpeer::ServerPeer peer(fixture);
    serverpeer::PeerOptions options;
    options.gateway = true;
    ASSERT_TRUE(peer.Start(options, &error)) << error;

    // One open and close for each URL form; the peer's log must then show IS, SV and NS for the
    // types 1, 2 and 3.
    for (uint16_t type : {1, 2, 3}) {
        LUMCHTTP_SETTINGS s = Settings(peer.gateway_port(), type);
        uint32_t code = 99;
        LUMCHTTPOpenSession(&code, nullptr, &s);
        EXPECT_EQ(code, 0u);
        EXPECT_NE(s.session, 0u);
        LUMCHTTPCloseSession(&code, nullptr, &s);
        EXPECT_EQ(code, 0u);
    }
    std::string forms;
    for (const auto& record : peer.log().Of(serverpeer::RecordKind::kGateway)) forms += record.text + "\n";
    EXPECT_NE(forms.find("OpenSession form=IS"), std::string::npos) << forms;
    EXPECT_NE(forms.find("OpenSession form=SV"), std::string::npos);
    EXPECT_NE(forms.find("OpenSession form=NS"), std::string::npos);

    LUMCHTTP_SETTINGS s = Settings(peer.gateway_port(), 1);
    // The server name and the key port travel in the data of the connect command, which tells the
    // gateway where to reach the peer's key channel.
    s.serverName = "127.0.0.1";
    s.keyPort = peer.key_port();
    uint32_t code = 99;
    LUMCHTTPOpenSession(&code, nullptr, &s);
    ASSERT_EQ(code, 0u);
    void* reply = nullptr;
    uint16_t length = 0;
    // Channel 0 is the key channel, whose connect brings the first screen back as its reply.
    LUMCHTTPConnect(&code, nullptr, &s, 0, &reply, &length);
    ASSERT_EQ(code, 0u);
    ASSERT_NE(reply, nullptr);
    EXPECT_EQ(std::string(static_cast<char*>(reply), length).rfind("CV2000:", 0), 0u);
    LUMCHTTPFreeBuffer(reply);
    LUMCHTTPCom_QD(&code, nullptr, &s, "tester\n", 7, &reply, &length);
    EXPECT_EQ(code, 0u);
    // Guarded because a failed request leaves reply as it was, and at this point that is the
    // buffer freed above.
    if (code == 0) {
        EXPECT_NE(std::string(static_cast<char*>(reply), length).find("CV2010:"), std::string::npos);
        LUMCHTTPFreeBuffer(reply);
    }

    peer.InjectGatewayFault({"OpenSession", 0, false, false, 31001, 0, 1});
    LUMCHTTP_SETTINGS fresh = Settings(peer.gateway_port(), 2);
    LUMCHTTPOpenSession(&code, nullptr, &fresh);
    EXPECT_EQ(code, 31001u);
    // The record started with session 0, and LUMCHTTPOpenSession stores a session only when the
    // gateway's status is 0 as well.
    EXPECT_EQ(fresh.session, 0u) << "a gateway status stores nothing";
    peer.InjectGatewayFault({"ReceiveQD", 407, false, false, 0, 0, 1});
    LUMCHTTPReceive_QD(&code, nullptr, &s, &reply, &length);
    // An HTTP status of 407 is mapped by LUMCHTTPGetHttpErr, unlike the gateway status 31001
    // above, which is passed on as it is.
    EXPECT_EQ(code, 30108u);
    peer.InjectGatewayFault({"ReceiveQD", 0, true, false, 0, 0, 1});
    LUMCHTTPReceive_QD(&code, nullptr, &s, &reply, &length);
    EXPECT_EQ(code, 30007u);
    LUMCHTTPDisconnect(&code, nullptr, &s, 0);
    LUMCHTTPCloseSession(&code, nullptr, &s);
    peer.Stop();
    // The streamed message is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(peer.Violations().empty()) << peer.Violations().front();
}

// The key channel's tunnel forms through the peer's gateway: the first screen, a typed line and its
// answer, a marked send that no trace shows, and the close.
TEST_F(TunnelTest, KeyChannelTunnelForms) {
    serverpeer::Fixture fixture;
    std::string error;
    ASSERT_TRUE(serverpeer::ParseFixture("[account]\nuser = tester\npassword = secret\n", ".", &fixture, &error));
    serverpeer::ServerPeer peer(fixture);
    serverpeer::PeerOptions options;
    options.gateway = true;
    ASSERT_TRUE(peer.Start(options, &error)) << error;
    TempDir dir;
    env_.Set("PUMCJDBG", dir.Path("trace"));
    env_.Set("PUMCJLVL", "9");
    env_.Set("QD_SERVICE_NAME", std::nullopt);
    // Leads the connect to the peer's port; the check on address.sin_port below confirms that this
    // value was taken.
    env_.Set("LUMC_SERVICE_PORT_NUM", std::to_string(peer.key_port()));
    lumc::ResetDebugTraceForTest();
    PUMCVT* cv = lumc::MakeBareContext();
    // The tunnel forms read the server type and the URL from the context, so both are filled in by
    // hand before the connect.
    LumcClientContext* c = cv->context;
    c->tunnelServerType = 2;
    std::snprintf(c->url, sizeof c->url, "http://127.0.0.1:%u/gw", static_cast<unsigned>(peer.gateway_port()));

    uint16_t code = 0;
    sockaddr_in address{};
    ASSERT_EQ(lumc::CVHTTPKeyConnect(cv, &code, &address, "127.0.0.1"), 0) << code;
    EXPECT_EQ(ntohs(address.sin_port), peer.key_port());
    EXPECT_NE(c->tunnel.session, 0u);
    lumc::CvKeyBuf* screen = nullptr;
    // The first screen came with the connect, so this receive makes no exchange; the -1 shows that
    // the tunnel forms need no socket.
    ASSERT_EQ(lumc::CVHTTPKeyRecv(cv, -1, &code, nullptr, &screen), 0);
    EXPECT_EQ(std::string(screen->text, screen->count).rfind("CV2000:", 0), 0u);
    lumc::CVKeyFree(cv, screen);
    // The first receive emptied the held answer, so a second one without a send between them must
    // fail instead of waiting.
    EXPECT_EQ(lumc::CVHTTPKeyRecv(cv, -1, &code, nullptr, &screen), 2);
    EXPECT_EQ(code, 10054) << "nothing held";

    const lumc::CvKeyData user{6, "tester"};
    // The answer to the typed line comes back in the same exchange and is held until the receive
    // below.
    ASSERT_EQ(lumc::CVHTTPKeySend(cv, -1, &code, nullptr, 125, &user), 0) << code;
    ASSERT_EQ(lumc::CVHTTPKeyRecv(cv, -1, &code, nullptr, &screen), 0);
    EXPECT_NE(std::string(screen->text, screen->count).find("CV2010:"), std::string::npos);
    lumc::CVKeyFree(cv, screen);
    const lumc::CvKeyData secret{9, "SCRAMBLED"};
    // The result is not checked, because this send matters only for what it leaves in the trace.
    // The last argument marks the data as sensitive.
    lumc::CVHTTPKeySend_NoRecv(cv, -1, &code, nullptr, 125, &secret, true);
    EXPECT_EQ(lumc::CVHTTPKeyClose(cv, &code), 0) << code;
    EXPECT_EQ(c->tunnel.session, 0u);
    const std::string trace = ReadFile(dir.Path("trace"));
    lumc::ResetDebugTraceForTest();
    EXPECT_NE(trace.find("(CVHTTPKeySend_NoRecv)send: xxxx"), std::string::npos) << trace;
    // Runs at trace level 9, where other sent bytes are dumped, so the absence of the text shows
    // that marking it kept it out.
    EXPECT_EQ(trace.find("SCRAMBLED"), std::string::npos);
    lumc::DestroyContext(cv);
    peer.Stop();
}

}  // namespace
