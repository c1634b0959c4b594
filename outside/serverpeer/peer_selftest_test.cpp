// The peer against a minimal client written here from the protocol (raw sockets, its own packet
// writer and HTTP), not the product's transport: logon, shuffle, fixture answers, commands with
// attention, key-channel checks, base services, fault injection, the tunnel and the program.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <future>

#include "scoped_machine_root.h"
#include "server_peer.h"
#include "tunnel_gateway.h"

// POSIX leaves this declaration to the program. ProgramPrintsPortsAnswersAndLogs passes it to
// posix_spawn, so that the started program gets the environment of the test.
extern char** environ;

namespace serverpeer {
namespace {

using namespace std::chrono_literals;

// 26 letters and 5 digits make 31 characters. TestScramble repeats the key after 31 positions and
// Fixture1 writes the same text into scramble_key, so client and peer share it.
const char kSelfTestKey[] = "abcdefghijklmnopqrstuvwxyz01234";

// ---- the test's own little client -------------------------------------------------------------

// How long the client waits for what the peer is to send: the peer's own record wait, which costs
// nothing when the bytes come and leaves room for a machine loaded well beyond its cores.
constexpr int kWaitMs = static_cast<int>(std::chrono::milliseconds(kRecordWait).count());

// The client's password transform, written here on its own: shift by the key, p = c mod 5 pads in
// front, the pad-count character c behind, then bit 0 of each character swapped with bit 2 of the next.
std::string TestScramble(const std::string& password, char c, const std::string& pad) {
    const std::string key = kSelfTestKey;
    // pad must hold at least c mod 5 characters. '"' is 34 and leaves 4, so Logon passes four;
    // with fewer, the peer would strip password characters as if they were pads.
    std::string out = pad.substr(0, static_cast<unsigned char>(c) % 5);
    // The first letter of "pa ss~word", 'p', under key 'a' gives 80 + 65 = 145, mod 95 = 50, and
    // becomes 82, 'R'. '~' under 'f' gives 94 + 70 = 164, mod 95 = 69, and becomes 101, 'e'. The
    // password must be printable, or the difference to 32 could turn negative.
    for (size_t i = 0; i < password.size(); ++i)
        out += static_cast<char>((password[i] - 32 + key[i % 31] - 32) % 95 + 32);
    out += c;
    // This runs forwards and ExchangeBits backwards, with the same result: a character trades bit
    // 0 with its right neighbour and bit 2 with its left one, so no step changes a bit that
    // another step reads.
    for (size_t i = 0; i + 1 < out.size(); ++i) {
        int b0 = out[i] & 1, b2 = (out[i + 1] >> 2) & 1;
        out[i] = static_cast<char>((out[i] & ~1) | b2);
        out[i + 1] = static_cast<char>((out[i + 1] & ~4) | (b0 << 2));
    }
    return out;
}

// at() throws when an answer is too short for the field, so the test fails at that point and does
// not compare bytes from beyond the string.
uint32_t Le32(const std::string& b, size_t off) {
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i)
        v = (v << 8) | static_cast<unsigned char>(b.at(off + static_cast<size_t>(i)));
    return v;
}
uint16_t Le16(const std::string& b, size_t off) {
    return static_cast<uint16_t>(static_cast<unsigned char>(b.at(off)) | static_cast<unsigned char>(b.at(off + 1))
                                                                             << 8);
}
// Writes width bytes, lowest first, without a range check: the caller must have made the string
// long enough. 0x302 at width 4 becomes 02 03 00 00.
void SetLe(std::string* b, size_t off, uint32_t v, int width) {
    for (int i = 0; i < width; ++i)
        (*b)[off + static_cast<size_t>(i)] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

// Builds a block that keeps the rules CheckBlock looks at: byte-order flag 1 at 0 and 4,
// character-set code 31 at 2 and 6, the true length at 12. link must be non-zero in each block of
// a chain but the last. The header fields end at byte 20, and the shortest block asked for here
// has 32.
std::string Request(uint32_t func, size_t length, uint32_t link = 0) {
    std::string b(length, '\0');
    b[0] = b[4] = 1;
    SetLe(&b, 2, 31, 2);
    SetLe(&b, 6, 31, 2);
    SetLe(&b, 8, func, 4);
    SetLe(&b, 12, static_cast<uint32_t>(length), 4);
    SetLe(&b, 16, link, 4);
    return b;
}

// Starts at from, so that Packets can shuffle the data inside a whole packet and leave the 8
// header bytes plain. For n = 32 the XOR covers 32 bytes and the swap the first 16.
void TestShuffle(std::string* d, size_t from, size_t n, uint8_t key) {
    for (size_t i = 0; i < n; ++i)
        (*d)[from + i] = static_cast<char>((*d)[from + i] ^ static_cast<char>(key));
    for (size_t i = 0; i < (n / 2 + 1) / 2; ++i)
        std::swap((*d)[from + 2 * i], (*d)[from + 2 * i + 1]);
}

// Packets of a chain, written independently of the peer's codec.
std::string Packets(const std::vector<std::string>& blocks, uint8_t key) {
    // Rounds up per block, because a new block starts a new packet. Blocks of 1200 and 64 bytes
    // need 2 + 1 = 3 packets, although 1264 bytes would fit into two.
    size_t total = 0;
    for (auto& b : blocks)
        total += (b.size() + 1015) / 1016;
    std::string out;
    for (auto& b : blocks)
        for (size_t at = 0; at < b.size(); at += 1016) {
            std::string p(8, '\0');
            // Counting down before the write gives the number of packets still to come: a total of
            // 3 yields 2, 1, 0.
            SetLe(&p, 0, static_cast<uint32_t>(--total), 2);
            size_t n = std::min<size_t>(1016, b.size() - at);
            SetLe(&p, 2, static_cast<uint32_t>(n), 2);
            p += b.substr(at, n);
            // Key 0 stands for "no shuffle agreed", as it does in CutIntoPackets.
            if (key)
                TestShuffle(&p, 8, n, key);
            out += p;
        }
    return out;
}

// Splits a packet stream of one message back into blocks (unshuffled).
std::vector<std::string> Blocks(const std::string& stream, uint8_t key) {
    std::string data;
    for (size_t at = 0; at + 8 <= stream.size();) {
        size_t n = Le16(stream, at + 2);
        std::string piece = stream.substr(at + 8, n);
        // The shuffle covers the data of one packet at a time, so each piece must be undone before
        // the pieces are joined; the swapped half would lie elsewhere in the joined data.
        if (key)
            TestShuffle(&piece, 0, piece.size(), key);
        data += piece;
        at += 8 + n;
    }
    std::vector<std::string> blocks;
    // Block borders come from the length at offset 12 and not from the packets. A stream that
    // broke off gives a last block shorter than its length says, which AnswerFaults uses to see
    // that an answer is incomplete.
    for (size_t at = 0; at + 16 <= data.size();) {
        size_t len = Le32(data, at + 12);
        blocks.push_back(data.substr(at, len));
        at += len;
    }
    return blocks;
}

// One client connection to a loopback port, used for the key channel, the data channel and HTTP
// alike. It owns its descriptor and closes it when it goes out of scope, which the peer sees as
// the client leaving; pass it by reference, since a copy would close the same descriptor a second
// time.
class Conn {
public:
    explicit Conn(uint16_t port) {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_port = htons(port);
        sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ok_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0;
    }
    ~Conn() { ::close(fd_); }
    bool ok() const { return ok_; }
    void Send(const std::string& s) {
        // MSG_NOSIGNAL turns a send to a connection the peer has closed into an error return;
        // without it SIGPIPE could end the whole test program. The assertion leaves only Send, so
        // the caller runs on after a failure.
        ASSERT_EQ(::send(fd_, s.data(), s.size(), MSG_NOSIGNAL), static_cast<ssize_t>(s.size()));
    }
    // One receive (a screen); empty after the wait or when closed.
    std::string Recv(int wait_ms = kWaitMs) {
        // Takes what one receive yields, at most 4096 bytes. TCP keeps no borders, so two screens
        // sent close together may come as one string, and an empty result does not tell a time-out
        // from a close.
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, wait_ms) != 1)
            return {};
        char buf[4096];
        ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
        return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
    }
    bool Closed(int wait_ms = kWaitMs) {
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, wait_ms) != 1)
            return false;
        char c;
        // recv returns 0 only at an orderly close. Pending data makes this false and costs one
        // byte, so read what is expected before asking. A time-out gives false too.
        return ::recv(fd_, &c, 1, 0) == 0;
    }
    // Reads packets up to the one with remaining 0.
    std::string RecvMessage(int wait_ms = kWaitMs) {
        std::string s;
        for (size_t at = 0;;) {
            // The first test makes sure that the 8 header bytes are there before the second reads
            // the length from them. The wait counts for each receive, not for the message; when it
            // runs out, the part received so far is returned.
            while (s.size() < at + 8 || s.size() < at + 8 + Le16(s, at + 2)) {
                std::string more = Recv(wait_ms);
                if (more.empty())
                    return s;
                s += more;
            }
            // The count is read before at moves on to the next packet. One request is sent at a
            // time and its answer read in full, so the stream normally ends with this packet.
            uint16_t remaining = Le16(s, at);
            at += 8 + Le16(s, at + 2);
            if (remaining == 0)
                return s;
        }
    }

private:
    int fd_ = -1;
    bool ok_ = false;
};

// An echo of an are-you-there check answered by the test thread must count as in time on a loaded
// machine; a case that waits for a missing echo gives the peer a short time-out of its own.
constexpr int kAytTimeoutMs = 10000;

// The fixture text most tests start from. It holds a logon whose password has both ends of the
// printable range (space and '~'), a three-block answer, a command held until it is cancelled and
// a command with values and a message. It ends with a line feed inside a section, so further
// sections can be appended as they are.
std::string Fixture1(int ayt_timeout_ms = kAytTimeoutMs) {
    return std::string(R"([server]
scramble_key = )") +
           kSelfTestKey + R"(
version = 0x00080005
ayt_timeout_ms = )" +
           std::to_string(ayt_timeout_ms) + R"(
[account]
user = alice
password = "pa ss~word"
[env]
QD_CHANGE_HOST_FILE = /tmp/hosts.ini
[answer chain]
func = 0x99999999
op = 0x10
block = 1500
u32 = 40 11
block = 100
text = 48 "second"
block = 40
i32 = 32 -5
[command long]
wildcard = LONG*
hold = yes
hold_timeout_ms = 5000
cancel_status = 4
cancel_detail = 3014
[command one]
body = SELECT 1
value1 = 5
value2 = 6
value3 = 7
msgid = LUM12345W
msgtext = done
)";
}

// The standard fixture with more [server] lines.
std::string WithServer(const std::string& lines) {
    std::string text = Fixture1();
    // [server] is the section just before [account], so lines put in here still belong to it.
    // Appended at the end of the text they would fall into [command one].
    text.insert(text.find("[account]"), lines + "\n");
    return text;
}

// A parse error marks the test as failed and shows the parser's message, but does not stop it; the
// fixture is returned as far as it was filled.
Fixture Parse(const std::string& text) {
    Fixture f;
    std::string error;
    EXPECT_TRUE(ParseFixture(text, ".", &f, &error)) << error;
    return f;
}

// The command text follows the 32-byte header directly and has no length of its own: the block
// length tells where it ends. "LONG RUNNING" makes a block of 44 bytes.
std::string CommandRequest(uint32_t func, const std::string& body) {
    std::string b = Request(func, 32 + body.size());
    b.replace(32, body.size(), body);
    return b;
}

// A segment request (0x8000 fetch, 0x8003 delete) for the segment `name`.
std::string SegmentRequest(uint32_t func, const std::string& name) {
    // The name has the 16 bytes from 32 to 47, and what it does not fill stays zero. A longer name
    // would stretch the block beyond the length already written into its header.
    std::string r = Request(func, 48);
    r.replace(32, name.size(), name);
    return r;
}

// Runs the key dialogue to the port screen; returns the data port announced.
int Logon(Conn& key, const std::string& user, const std::string& password, std::string* last_screen = nullptr) {
    // The order is fixed: the peer speaks first, and each reply is sent only after its prompt has
    // been read. Failed checks here do not end the dialogue, so the caller has to look at the
    // result or the last screen.
    std::string prompt = key.Recv();
    EXPECT_EQ(prompt.substr(0, 7), "CV2000:");
    key.Send(user + "\n");
    EXPECT_EQ(key.Recv().substr(0, 7), "CV2010:");
    key.Send(TestScramble(password, '"', "qrst") + "\n");
    std::string port_screen = key.Recv();
    if (last_screen)
        *last_screen = port_screen;
    // A good port screen begins with a line feed, so the text is found at 1, and the number starts
    // 11 characters later, behind "Port No. : ". An error screen gives -1, and LogonOutcomes then
    // compares the text in last_screen.
    size_t at = port_screen.find("Port No. : ");
    if (port_screen.size() < 2 || at != 1)
        return -1;
    return std::atoi(port_screen.c_str() + at + 11);
}

// A peer started on ephemeral loopback ports (and the gateway when asked).
struct RunningPeer : ServerPeer {
    // The port is bound in the constructor, which cannot use ASSERT macros. It therefore records
    // the outcome in started, and each test must assert that before it asks for a port.
    explicit RunningPeer(const std::string& fixture_text, bool gateway = false) : ServerPeer(Parse(fixture_text)) {
        PeerOptions options;
        options.gateway = gateway;
        std::string error;
        started = Start(options, &error);
        EXPECT_TRUE(started) << error;
    }
    bool started = false;
};

// Waits for a record and does not just look, because the peer may write it shortly after the
// client has seen the effect. An empty text_part fits a record of that kind with whatever text.
// Count does not wait, so a count belongs after a wait for something that happens later.
bool Logged(const ServerPeer& peer, RecordKind kind, const std::string& text_part = "") {
    return peer.log().WaitFor(
        [&](const LogRecord& r) { return r.kind == kind && r.text.find(text_part) != std::string::npos; }, kRecordWait);
}

// ---- the whole road over TCP ------------------------------------------------------------------

TEST(PeerSelfTest, LogonShuffleChainCommandAttentionAndEnd) {
    RunningPeer peer(Fixture1());
    ASSERT_TRUE(peer.started);
    Conn key(peer.key_port());
    ASSERT_TRUE(key.ok());
    std::string port_screen;
    ASSERT_EQ(Logon(key, "alice", "pa ss~word", &port_screen), peer.data_port());
    EXPECT_EQ(port_screen, "\nPort No. : " + std::to_string(peer.data_port()) + " \n");

    Conn data(peer.data_port());
    // The shuffle key takes the place of the character-set code at offset 2, and the second code
    // is set to 0. The request goes out plain and the same block comes back plain; 0x5A applies
    // from the next message on, in both directions.
    std::string agree = Request(0x9999, 32);
    SetLe(&agree, 2, 0x5A, 2);
    SetLe(&agree, 6, 0, 2);
    data.Send(Packets({agree}, 0));
    EXPECT_EQ(Blocks(data.RecvMessage(), 0), std::vector<std::string>{agree});

    std::string dict = Request(0x99999999, 48);
    // Function 0x99999999 alone does not choose the rule: the 16-bit value at 32 must be the 0x10
    // given as op in [answer chain].
    SetLe(&dict, 32, 0x10, 2);
    data.Send(Packets({dict}, 0x5A));
    std::string stream = data.RecvMessage();
    // Three blocks in 1016 + 484 + 100 + 40: remaining 3, 2, 1, 0.
    EXPECT_EQ(Le16(stream, 0), 3);
    auto blocks = Blocks(stream, 0x5A);
    ASSERT_EQ(blocks.size(), 3u);
    EXPECT_EQ(blocks[0].size(), 1500u);
    EXPECT_EQ(Le32(blocks[0], 8), 0x99999999u);
    EXPECT_EQ(Le32(blocks[0], 40), 11u);
    // The fixture does not set the link words; the peer has to fill them in, non-zero in each
    // block that has a successor and 0 in the last.
    EXPECT_NE(Le32(blocks[0], 16), 0u);
    EXPECT_NE(Le32(blocks[1], 16), 0u);
    EXPECT_EQ(Le32(blocks[2], 16), 0u);
    EXPECT_EQ(blocks[1].substr(48, 6), "second");
    EXPECT_EQ(static_cast<int32_t>(Le32(blocks[2], 32)), -5);
    EXPECT_EQ(blocks[2][0], 1);
    EXPECT_EQ(Le16(blocks[2], 2), 31);

    data.Send(Packets({CommandRequest(0x302, "LONG RUNNING")}, 0x5A));
    ASSERT_TRUE(Logged(peer, RecordKind::kBlock, ""));
    // The body fits the wildcard LONG*, whose rule holds the answer. Silence for 200 ms shows that
    // the command is still open when the attention key goes out on the other connection.
    EXPECT_TRUE(data.Recv(200).empty()); // held
    key.Send("\xFF\x01\xF0\x02\xF1");
    auto answer = Blocks(data.RecvMessage(), 0x5A);
    // The cancelled command still gets its one answer, with the fixture's cancel_status 4 at
    // offset 20 and cancel_detail 3014 at 22.
    ASSERT_EQ(answer.size(), 1u);
    EXPECT_EQ(Le16(answer[0], 20), 4);
    EXPECT_EQ(Le16(answer[0], 22), 3014);

    // Function 1 ends the session. No answer is read; the close of the data connection is the sign
    // that the peer has taken it.
    data.Send(Packets({Request(1, 32)}, 0x5A));
    EXPECT_TRUE(data.Closed());

    EXPECT_TRUE(Logged(peer, RecordKind::kEndOfSession));
    // The part behind << is evaluated only when the check fails, so [0] is not reached on an empty
    // list.
    EXPECT_TRUE(peer.Violations().empty()) << peer.Violations()[0];
    EXPECT_EQ(peer.log().Count(RecordKind::kLogonOk), 1u);
    EXPECT_EQ(peer.log().Count(RecordKind::kAttention), 1u);
    EXPECT_TRUE(Logged(peer, RecordKind::kCancelled, "by attention"));
    EXPECT_TRUE(Logged(peer, RecordKind::kShuffle, "agreed key=0x5a"));
    EXPECT_TRUE(Logged(peer, RecordKind::kAnswer, "rule chain step 1 blocks=3 packets=4"));
    // The client sent the password scrambled and the peer knows it from the fixture, so its plain
    // text must not turn up in a record.
    for (const auto& r : peer.log().Records())
        EXPECT_EQ(r.text.find("pa ss"), std::string::npos) << r.ToLine();
}

TEST(PeerSelfTest, CommandAnswersCarryValuesAndMessage) {
    // data_only lets a client open the data connection without going through the key dialogue
    // first.
    RunningPeer peer(WithServer("data_only = yes"));
    ASSERT_TRUE(peer.started);
    Conn data(peer.data_port());
    struct {
        uint32_t func;
        std::string body;
        size_t length;
        int32_t third;
        // Offset of the message id, or 0 when no message is expected. Function 0x302 carries a
        // third value at 40, which moves the id from 40 to 44; the text follows 16 bytes behind
        // it, at 56 or 60, and the 4 letters of "done" give the full lengths.
        size_t id_at;
    } cases[] = {
        {0x301, "SELECT 1", 56 + 4, 0, 40},
        {0x302, "SELECT 1", 60 + 4, 7, 44},
        {0x301, "OTHER", 40, 0, 0}, // unmatched: status 0, no message
    };
    for (auto& c : cases) {
        data.Send(Packets({CommandRequest(c.func, c.body)}, 0));
        auto b = Blocks(data.RecvMessage(), 0);
        ASSERT_EQ(b.size(), 1u);
        EXPECT_EQ(b[0].size(), c.length) << c.body;
        EXPECT_EQ(Le32(b[0], 8), c.func);
        if (c.id_at) {
            EXPECT_EQ(Le32(b[0], 32), 5u);
            EXPECT_EQ(Le32(b[0], 36), 6u);
            EXPECT_EQ(b[0].substr(c.id_at, 9), "LUM12345W");
            // Taken up to the end of the block, so this also fails when bytes follow the message
            // text.
            EXPECT_EQ(b[0].substr(c.id_at + 16), "done");
            if (c.func == 0x302) {
                EXPECT_EQ(Le32(b[0], 40), 7u);
            }
        }
    }
    EXPECT_TRUE(Logged(peer, RecordKind::kUnmatched, "command OTHER"));
    EXPECT_TRUE(peer.Violations().empty());
}

TEST(PeerSelfTest, LogonOutcomes) {
    struct {
        const char* name;
        std::string extra; // more [server] lines
        const char* password;
        // The doubled backslash in force_screen reaches the fixture as the two characters \n, and
        // the parser makes a line feed of them, so the expected prefix starts with a real one.
        std::string expect_prefix; // of the screen after the password
        bool ok;
    } cases[] = {
        {"good", "", "pa ss~word", "\nPort No. : ", true},
        {"wrong password", "failure_screen = CV2700:", "nope", "CV2700:", false},
        {"forced error", "force_screen = \"\\nPUM17315S:42:limit\"", "pa ss~word", "\nPUM17315S:42:", false},
    };
    for (auto& c : cases) {
        std::string text = WithServer(c.extra);
        RunningPeer peer(text);
        ASSERT_TRUE(peer.started);
        Conn key(peer.key_port());
        std::string screen;
        // The port is not used here: in two of the three cases the logon has to fail, and what
        // counts is the screen, the log and the close that follows.
        Logon(key, "alice", c.password, &screen);
        EXPECT_EQ(screen.substr(0, c.expect_prefix.size()), c.expect_prefix) << c.name;
        EXPECT_EQ(peer.log().Count(RecordKind::kLogonOk), c.ok ? 1u : 0u) << c.name;
        if (!c.ok) {
            EXPECT_TRUE(key.Closed()) << c.name;
            EXPECT_TRUE(Logged(peer, RecordKind::kLogonFailed, "password=xxxx")) << c.name;
        }
    }
}

TEST(PeerSelfTest, UserPromptAddressField) {
    struct {
        std::string lines;
        std::string tail; // after the 33 padded characters
    } cases[] = {
        {"", ""},
        {"address_mode = 1\naddress_text = 127.0.0.1", ",127.0.0.1 "},
        {"address_mode = 2\naddress_text = no route", ",Ipaddr_error:no route "},
    };
    for (auto& c : cases) {
        std::string text = WithServer(c.lines);
        RunningPeer peer(text);
        ASSERT_TRUE(peer.started);
        Conn key(peer.key_port());
        std::string prompt = key.Recv();
        // 7 characters of "CV2000:" and 26 spaces make 33. Without address_mode the prompt ends
        // there; otherwise the field follows, opened by a comma and closed by a space.
        ASSERT_EQ(prompt.size(), 33 + c.tail.size());
        EXPECT_EQ(prompt.substr(0, 33), "CV2000:" + std::string(26, ' '));
        EXPECT_EQ(prompt.substr(33), c.tail);
    }
}

TEST(PeerSelfTest, ScriptedActionsRunAtTheirTriggers) {
    // The script adds steps to the usual dialogue: a check before the first prompt, an extra
    // screen and a pause after the user name, a notice after the logon and a close after the
    // answer to 0x8001. The reads below must follow that order, since Recv takes whatever comes
    // next.
    RunningPeer peer(Fixture1() + R"(
[script]
connect ayt
user screen "CV9999: something else"
user delay 50
logon notice "welcome"
after:0x8001 close-data
)");
    ASSERT_TRUE(peer.started);
    Conn key(peer.key_port());
    std::string ayt = key.Recv();
    ASSERT_EQ(ayt.size(), 14u);
    // The 14 bytes go back unchanged with a line feed behind them, so the decoder delivers them as
    // a typed line and not as raw input. The log check at the end looks for just this form.
    key.Send(ayt + "\n"); // the echo during the dialogue comes with a line feed
    EXPECT_EQ(key.Recv().substr(0, 7), "CV2000:");
    key.Send("alice\n");
    EXPECT_EQ(key.Recv(), "CV9999: something else");
    // The scripted pause of 50 ms keeps the two screens apart, so that one receive does not
    // normally bring both.
    EXPECT_EQ(key.Recv().substr(0, 7), "CV2010:"); // after the pause: the client did not react
    // '!' is 33, and 33 mod 5 = 3, so the three pads "abc" are used up.
    key.Send(TestScramble("pa ss~word", '!', "abc") + "\n");
    EXPECT_EQ(key.Recv().substr(0, 11), "\nPort No. :");
    EXPECT_NE(key.Recv().find(":lumcv_um_msg:welcome"), std::string::npos);
    Conn data(peer.data_port());
    data.Send(Packets({Request(0x8001, 32)}, 0));
    // close-data must come after the answer: the block arrives whole, and only then does the
    // connection end.
    EXPECT_EQ(Blocks(data.RecvMessage(), 0).size(), 1u);
    EXPECT_TRUE(data.Closed());
    EXPECT_TRUE(Logged(peer, RecordKind::kAytAnswered, "with line feed"));
    EXPECT_TRUE(Logged(peer, RecordKind::kDataClosed, "closed by the peer"));
}

TEST(PeerSelfTest, TerminalModeNegotiatesAndTakesItsKeys) {
    RunningPeer peer(WithServer("telnet = yes"));
    ASSERT_TRUE(peer.started);
    Conn key(peer.key_port());
    EXPECT_EQ(key.Recv(), std::string(kTelnetStart, 9));
    // Two negotiations in one send, FF FD 01 and FF FB 18. The decoder splits them by itself,
    // because each is complete at its third byte.
    key.Send("\xFF\xFD\x01\xFF\xFB\x18"); // what the client sends after it connects
    // The length 12 is given because the 00 inside would end a C string. The literal is cut after
    // \x00 because the 'd' that follows is a hex digit and would be read as part of the escape.
    // The decoder passes on the 8 bytes between FF FA and FF F0.
    key.Send(std::string("\xFF\xFA\x18\x00"
                         "drexct\xFF\xF0",
                         12));
    ASSERT_GT(Logon(key, "alice", "pa ss~word"), 0);
    key.Send("\x03");
    key.Send("\xFF\xF3");
    EXPECT_TRUE(Logged(peer, RecordKind::kTelnet, "terminal type drexct"));
    EXPECT_TRUE(peer.log().WaitFor(RecordKind::kAttention, kRecordWait));
    EXPECT_TRUE(peer.log().WaitFor(RecordKind::kInterrupt, kRecordWait));
    // Two negotiations and one subnegotiation were sent, which makes three records; the keys are
    // logged under kinds of their own.
    EXPECT_EQ(peer.log().Count(RecordKind::kTelnet), 3u);
    EXPECT_TRUE(peer.Violations().empty()) << peer.Violations()[0];
}

TEST(PeerSelfTest, PortTwentyThreeIsTerminalMode) {
    // Built from ServerPeer directly, since RunningPeer would turn a failed start into a failed
    // test. Port 23 often needs special rights, and without them the test is skipped. The fixture
    // does not ask for telnet, so the mode can only come from the port.
    ServerPeer peer(Parse(Fixture1()));
    PeerOptions options;
    options.key_port = 23;
    std::string error;
    if (!peer.Start(options, &error))
        GTEST_SKIP() << "port 23 cannot be bound here: " << error;
    Conn key(23);
    EXPECT_EQ(key.Recv(), std::string(kTelnetStart, 9));
    EXPECT_TRUE(Logged(peer, RecordKind::kKeyConnect, "terminal mode"));
}

// ---- key channel: are-you-there checks and notices -------------------------------------------

TEST(PeerSelfTest, AreYouThereEchoesAreChecked) {
    enum Reply { kExact, kMultiMode, kWithLineFeed, kNone };
    struct {
        Reply reply;
        RecordKind expect;
    } cases[] = {
        {kExact, RecordKind::kAytAnswered},
        {kMultiMode, RecordKind::kAytAnswered},
        {kWithLineFeed, RecordKind::kAytAnswered},
        {kNone, RecordKind::kAytMissing},
    };
    for (auto& c : cases) {
        // Only the case without a reply gets the short time-out, because it has to wait for it to
        // run out. In the others 10 seconds keep a slow machine from turning an echo into a late
        // one.
        RunningPeer peer(Fixture1(c.reply == kNone ? 300 : kAytTimeoutMs));
        ASSERT_TRUE(peer.started);
        Conn key(peer.key_port());
        ASSERT_GT(Logon(key, "alice", "pa ss~word"), 0);
        peer.SendAreYouThere();
        std::string screen = key.Recv();
        ASSERT_EQ(screen.size(), 14u);
        EXPECT_EQ(screen.substr(0, 3), "\xFE\xF6\x3A");
        if (c.reply == kExact)
            key.Send(screen);
        if (c.reply == kWithLineFeed)
            key.Send(screen + "\n");
        // This reply replaces the first 11 bytes of the screen with "Multi mode" and its zero byte
        // and keeps the last 3, so it has 14 bytes like the screen itself. The length is given so
        // that the zero byte is not lost.
        if (c.reply == kMultiMode)
            key.Send(std::string("Multi mode\0", 11) + screen.substr(11));
        EXPECT_TRUE(peer.log().WaitFor(c.expect, kRecordWait)) << static_cast<int>(c.reply);
        EXPECT_EQ(peer.log().Count(RecordKind::kAytLate), 0u);
    }
}

TEST(PeerSelfTest, NoticesAndScreensKeepTheirPause) {
    std::string text = WithServer("screen_pause_ms = 150\n");
    RunningPeer peer(text);
    ASSERT_TRUE(peer.started);
    Conn key(peer.key_port());
    ASSERT_GT(Logon(key, "alice", "pa ss~word"), 0);
    peer.SendIdleWarning();
    peer.SendIdleKill();
    peer.SendNotice("hello");
    peer.SendScreen("CV2990 closing");
    // A notice is the 14-byte are-you-there screen, 3 bytes and then 11, with a tag and the text
    // behind it. The 11 bytes pass over 0A, which KeyInputDecoder would take for the end of a line
    // in the echo.
    std::string ayt_notice = std::string("\xFE\xF6\x3A") +
                             std::string("\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0B\x0C", 11) + ":lumcv_um_msg:";
    std::vector<std::string> expect = {ayt_notice + IdleWarningText(), ayt_notice + kIdleKillText, ayt_notice + "hello",
                                       "CV2990 closing"};
    EXPECT_EQ(IdleWarningText().size(), 99u);
    // A loaded machine may leave a screen unread until the next one has come, so the bytes are taken
    // as they come and the pause is judged from the times the peer sent each screen.
    std::string all;
    for (auto& e : expect)
        all += e;
    // Joins what comes until the expected number of bytes is there or a receive stays empty, so it
    // does not matter how the four screens were spread over the receives.
    std::string received;
    for (std::string more; received.size() < all.size() && !(more = key.Recv(10000)).empty();)
        received += more;
    EXPECT_EQ(received, all);
    // The peer records a screen once it is sent, which may be just after the client has it.
    ASSERT_TRUE(peer.log().WaitFor(
        [&](const LogRecord& r) { return r.kind == RecordKind::kScreen && r.bytes == expect.back(); }, 10s));
    auto screens = peer.log().Of(RecordKind::kScreen);
    ASSERT_GE(screens.size(), 4u);
    // The logon has logged screens too, so the count is taken from the end. With 7 records i runs
    // over 4, 5 and 6, is compared with expect[1] to expect[3], and each time is measured against
    // the record before. At least 4 records are asserted above, so size() - 3 cannot wrap.
    for (size_t i = screens.size() - 3; i < screens.size(); ++i) {
        EXPECT_EQ(screens[i].bytes, expect[i - (screens.size() - 4)]) << i;
        // Each send is 150 ms after the one before; the time of its record may lag the send a little.
        EXPECT_GE(screens[i].micros - screens[i - 1].micros, 100000) << i;
    }
}

// ---- base services ----------------------------------------------------------------------------

TEST(PeerSelfTest, BaseServices) {
    std::string text = Fixture1() + R"(
[segment three]
data = abcdefghi
blocks = 3
[user]
id = 7
name = alice
group = 1, staff, all of us
group = 2, admins, some
[userlist]
per_block = 2
user = 1, 10, u1, c1
user = 1, 11, u2, c2
user = 2, 12, u3, c3
)";
    text.insert(text.find("[account]"), "data_only = yes\n");
    RunningPeer peer(text);
    ASSERT_TRUE(peer.started);
    Conn data(peer.data_port());
    // One question and its answer, sent with key 0 because no shuffle has been agreed. A caller
    // may index the result only if an answer came.
    auto ask = [&](std::string request) {
        data.Send(Packets({request}, 0));
        return Blocks(data.RecvMessage(), 0);
    };
    auto env = [&](const std::string& name) {
        std::string r = Request(0x8010, 176);
        r.replace(48, name.size(), name);
        return ask(r);
    };
    auto seg = [&](uint32_t func, const std::string& name) { return ask(SegmentRequest(func, name)); };

    auto version = ask(Request(0x8001, 32));
    ASSERT_EQ(version.size(), 1u);
    EXPECT_EQ(Le32(version[0], 32), 0x00080005u);

    auto found = env("QD_CHANGE_HOST_FILE");
    EXPECT_EQ(Le32(found[0], 40), 0u);
    // The value ends at its first zero byte inside a longer field, so it is read as a C string;
    // the same goes for the user and group names below. Offset 40 tells whether the name was
    // found: 0 for yes, 1 for no.
    EXPECT_EQ(std::string(found[0].c_str() + 48), "/tmp/hosts.ini");
    EXPECT_EQ(Le32(env("QD_NOT_THERE")[0], 40), 1u);

    // The language code takes only two bytes behind the header, hence a block of 34. The answer is
    // a bare header, so the log is the place to see that the code 2 was understood.
    std::string lang = Request(0x8004, 34);
    SetLe(&lang, 32, 2, 2);
    auto bare = ask(lang);
    EXPECT_EQ(bare[0].size(), 32u);
    EXPECT_TRUE(Logged(peer, RecordKind::kAnswer, "language=2"));

    auto chain = seg(0x8000, "three");
    ASSERT_EQ(chain.size(), 3u);
    std::string joined;
    for (auto& b : chain) {
        // Each of the three blocks gives the size of the whole segment, 9, and not that of its own
        // share. The data starts at 40, and the pieces in chain order make up the text.
        EXPECT_EQ(Le32(b, 36), 9u);
        joined += b.substr(40);
    }
    EXPECT_EQ(joined, "abcdefghi");
    EXPECT_EQ(Le32(seg(0x8003, "three")[0], 32), 0u);
    // The first deletion answers 0 and the same request again answers 4, so these two lines depend
    // on their order.
    EXPECT_EQ(Le32(seg(0x8003, "three")[0], 32), 4u); // gone now

    auto info = ask(Request(0x8011, 48));
    // A fixed part of 572 bytes is followed by 516 bytes for each group, 1604 in all for two. The
    // second group therefore starts at 572 + 516 = 1088, with its name 4 bytes further on.
    ASSERT_EQ(info[0].size(), 572u + 2 * 516);
    EXPECT_EQ(Le32(info[0], 48), 7u);
    EXPECT_EQ(std::string(info[0].c_str() + 52), "alice");
    EXPECT_EQ(Le32(info[0], 564), 2u);
    EXPECT_EQ(std::string(info[0].c_str() + 572 + 516 + 4), "admins");

    std::string list = Request(0x8013, 60);
    SetLe(&list, 32, 2, 4);
    auto users = ask(list);
    // Three users at two per block give two blocks. Offset 40 holds the total of 3, offset 52 the
    // number in the block itself, 2 and then 1. Entries start at 60, so u3 is the first entry of
    // the second block.
    ASSERT_EQ(users.size(), 2u);
    EXPECT_EQ(Le32(users[0], 40), 3u);
    EXPECT_EQ(Le32(users[0], 52), 2u);
    EXPECT_EQ(Le32(users[1], 52), 1u);
    EXPECT_EQ(std::string(users[1].c_str() + 60 + 8), "u3");
    EXPECT_EQ(std::string(users[1].c_str() + 60 + 263), "c3");

    auto unknown = ask(Request(0x4242, 40));
    // A function the fixture does not know still gets an answer, a bare header with the same
    // function code, and an entry in the log; the client is not left waiting.
    EXPECT_EQ(unknown[0].size(), 32u);
    EXPECT_EQ(Le32(unknown[0], 8), 0x4242u);
    EXPECT_TRUE(Logged(peer, RecordKind::kUnmatched, "0x4242"));
    EXPECT_TRUE(peer.Violations().empty()) << peer.Violations()[0];
}

// A server keeps its data segments per session and a command leaves its own anew with each run:
// a segment a command makes is there after each successful answer of that command and gone after
// its deletion until the next; each data connection starts with the standing segments only.
TEST(PeerSelfTest, SegmentsAreKeptPerConnectionAndMadeByTheirCommand) {
    std::string text = Fixture1() + R"(
[segment standing]
data = abc
[segment made]
made_by = one
data = xyz
blocks = 2
[command refused]
body = SELECT 2
status = 8
[segment not_made]
made_by = refused
data = never
)";
    text.insert(text.find("[account]"), "data_only = yes\n");
    RunningPeer peer(text);
    ASSERT_TRUE(peer.started);
    // Each call opens a data connection of its own and closes it when steps returns. The peer and
    // its log stay the same, so a difference between the two calls below comes from the new
    // connection alone.
    const auto session = [&](auto&& steps) {
        Conn data(peer.data_port());
        auto ask = [&](std::string request) {
            data.Send(Packets({request}, 0));
            return Blocks(data.RecvMessage(), 0);
        };
        // The segment's data, or "code N" for a refusal.
        auto get = [&](const std::string& name) {
            const auto chain = ask(SegmentRequest(0x8000, name));
            if (chain.empty())
                return std::string("no answer");
            if (Le32(chain[0], 32) != 0)
                return "code " + std::to_string(Le32(chain[0], 32));
            std::string joined;
            for (const auto& b : chain)
                joined += b.substr(40);
            return joined;
        };
        auto del = [&](const std::string& name) {
            const auto chain = ask(SegmentRequest(0x8003, name));
            // A missing answer becomes 0xFFFF, a value that none of the checks below expects, so
            // it fails a check and does not pass for code 0.
            return chain.empty() ? 0xFFFFu : Le32(chain[0], 32);
        };
        auto command = [&](const std::string& body) {
            const auto chain = ask(CommandRequest(0x302, body));
            return chain.empty() ? 0xFFFFu : Le16(chain[0], 20);
        };
        steps(get, del, command);
    };
    session([](auto get, auto del, auto command) {
        EXPECT_EQ(get("made"), "code 4") << "not before its command";
        EXPECT_EQ(command("SELECT 1"), 0u);
        EXPECT_EQ(get("made"), "xyz");
        EXPECT_EQ(del("made"), 0u);
        EXPECT_EQ(get("made"), "code 4");
        EXPECT_EQ(command("SELECT 1"), 0u);
        EXPECT_EQ(get("made"), "xyz") << "made anew by the second run";
        EXPECT_EQ(command("SELECT 2"), 8u);
        // The status 8 set for this command counts as a refusal, and a segment named in made_by
        // appears only after a successful run.
        EXPECT_EQ(get("not_made"), "code 4") << "a refused command leaves nothing";
        EXPECT_EQ(get("standing"), "abc");
        EXPECT_EQ(del("standing"), 0u);
        EXPECT_EQ(get("standing"), "code 4");
    });
    // The first session deleted "standing" and left "made" in place; here it is the other way
    // round, which shows that neither change went beyond its connection.
    session([](auto get, auto, auto command) {
        EXPECT_EQ(get("standing"), "abc") << "a new session has the standing segments again";
        EXPECT_EQ(get("made"), "code 4") << "and none a command of another session made";
        EXPECT_EQ(command("SELECT 1"), 0u);
        EXPECT_EQ(get("made"), "xyz");
    });
    EXPECT_TRUE(peer.Violations().empty()) << peer.Violations()[0];

    Fixture f;
    std::string error;
    // A made_by that names no command is refused while the fixture is read, so a misspelt name
    // shows up before a peer is started.
    EXPECT_FALSE(ParseFixture("[segment s]\nmade_by = nobody\n", ".", &f, &error));
    EXPECT_EQ(error, "segment 's' is made by 'nobody', which is no [command]");
}

TEST(PeerSelfTest, OldServerAndRefusedShuffle) {
    std::string text = WithServer("old_server = yes\nshuffle = refuse\ndata_only = yes\n");
    RunningPeer peer(text);
    ASSERT_TRUE(peer.started);
    Conn data(peer.data_port());
    data.Send(Packets({Request(0x8001, 32)}, 0));
    EXPECT_EQ(Le32(Blocks(data.RecvMessage(), 0)[0], 8), 0xFFFFFFFFu);
    std::string agree = Request(0x9999, 32);
    SetLe(&agree, 2, 0x33, 2);
    data.Send(Packets({agree}, 0));
    auto reply = Blocks(data.RecvMessage(), 0);
    ASSERT_EQ(reply.size(), 1u);
    // An accepted agreement comes back byte for byte, as in the first test, so a block that
    // differs is the refusal. Both sides then have to stay with key 0.
    EXPECT_NE(reply[0], agree);
    // Still unshuffled afterwards.
    data.Send(Packets({Request(0x8001, 32)}, 0));
    EXPECT_EQ(Blocks(data.RecvMessage(), 0).size(), 1u);
    EXPECT_TRUE(peer.Violations().empty());
}

// ---- data-channel fault injection -------------------------------------------------------------

TEST(PeerSelfTest, AnswerFaults) {
    struct {
        const char* lines;
        bool complete;   // the whole answer arrives
        bool closes;     // the peer closes afterwards
        bool bad_length; // first packet announces 2000
    } cases[] = {
        {"write_pieces = 1", true, false, false}, {"write_pieces = 7\npacket_pause_ms = 5", true, false, false},
        {"one_send = yes", true, false, false},   {"close = after", true, true, false},
        {"close = middle", false, true, false},   {"close = before", false, true, false},
        {"bad_header = yes", false, false, true},
    };
    for (auto& c : cases) {
        std::string text = WithServer("data_only = yes\n");
        // 1100 bytes need two packets, 1016 and 84, so that there is a middle to close in and a
        // pause between packets to keep.
        text += std::string("[answer faulty]\nfunc = 0x77771111\nblock = 1100\n") + c.lines + "\n";
        RunningPeer peer(text);
        ASSERT_TRUE(peer.started);
        Conn data(peer.data_port());
        data.Send(Packets({Request(0x77771111, 40)}, 0));
        // The first header announces 2000 bytes. RecvMessage would wait for data that does not fit
        // the real packet, so one receive is read and only the length looked at.
        if (c.bad_length) {
            std::string s = data.Recv();
            ASSERT_GE(s.size(), 4u) << c.lines;
            EXPECT_EQ(Le16(s, 2), 2000) << c.lines;
            continue;
        }
        std::string stream = data.RecvMessage();
        auto blocks = Blocks(stream, 0);
        EXPECT_EQ(!blocks.empty() && blocks[0].size() == 1100, c.complete) << c.lines;
        // When a close is expected, the wait may be long, as it ends with the close. When none is
        // expected, it runs to its end each time, so it is kept to 100 ms.
        EXPECT_EQ(data.Closed(c.closes ? kWaitMs : 100), c.closes) << c.lines;
    }
}

TEST(PeerSelfTest, SequencedRuleAnswersInTurn) {
    std::string text = WithServer("data_only = yes\n");
    text += R"([answer seq]
func = 0x77771111
match = 32 "Q"
u32 = 28 1
then
u32 = 28 2
then
no_answer = yes
)";
    RunningPeer peer(text);
    ASSERT_TRUE(peer.started);
    Conn data(peer.data_port());
    std::string q = Request(0x77771111, 40);
    q[32] = 'Q';
    // The rule moves on by one step with each matching request: first 1 at offset 28, then 2, then
    // the step without an answer. The same request is sent each time, so only the position in the
    // rule makes the difference.
    for (uint32_t expect : {1u, 2u}) {
        data.Send(Packets({q}, 0));
        EXPECT_EQ(Le32(Blocks(data.RecvMessage(), 0).at(0), 28), expect);
    }
    data.Send(Packets({q}, 0));
    EXPECT_TRUE(data.Recv(200).empty());
    // Another pattern falls to the default bare answer.
    std::string other = Request(0x77771111, 40);
    data.Send(Packets({other}, 0));
    EXPECT_EQ(Blocks(data.RecvMessage(), 0).at(0).size(), 32u);
}

// A held step answers only after Release(rule); a release that comes first is kept. A request of
// several blocks is matched on its first block.
TEST(PeerSelfTest, HeldAnswersWaitForTheirReleaseAndChainsMatchOnTheirFirstBlock) {
    std::string text = WithServer("data_only = yes\n");
    text += R"([answer held]
func = 0x99999999
op = 0x20
hold = yes
block = 48
u32 = 40 7
[answer chained]
func = 0x99999999
op = 0x21
match = 36 "FIRST"
block = 44
u32 = 40 9
)";
    RunningPeer peer(text);
    ASSERT_TRUE(peer.started);
    Conn data(peer.data_port());
    std::string held = Request(0x99999999, 40);
    SetLe(&held, 32, 0x20, 2);
    data.Send(Packets({held}, 0));
    // Silence for 300 ms stands for "held". Only then is the release given, so the answer that
    // follows must come from it.
    EXPECT_TRUE(data.Recv(300).empty()) << "answered before its release";
    peer.Release("held");
    EXPECT_EQ(Le32(Blocks(data.RecvMessage(), 0).at(0), 40), 7u);
    // The order is turned round here: the release comes before the request and has to be
    // remembered by the rule's name until the request arrives.
    peer.Release("held");
    data.Send(Packets({held}, 0));
    EXPECT_EQ(Le32(Blocks(data.RecvMessage(), 0).at(0), 40), 7u) << "an early release is kept";

    // A chain of 1200 and 64 bytes in three packets. The first block has a non-zero link because
    // another follows. "FIRST" stands only in the first block, so the rule would not match if the
    // peer looked at the second.
    std::string first = Request(0x99999999, 1200, 1);
    SetLe(&first, 32, 0x21, 2);
    first.replace(36, 5, "FIRST");
    std::string second = Request(0x99999999, 64);
    SetLe(&second, 32, 0x21, 2);
    data.Send(Packets({first, second}, 0));
    EXPECT_EQ(Le32(Blocks(data.RecvMessage(), 0).at(0), 40), 9u);
    EXPECT_EQ(peer.log().Count(RecordKind::kUnmatched), 0u);
    EXPECT_TRUE(peer.Violations().empty());
}

TEST(PeerSelfTest, ClientRuleBreaksAreLogged) {
    std::string text = WithServer("data_only = yes\n");
    RunningPeer peer(text);
    ASSERT_TRUE(peer.started);
    Conn data(peer.data_port());
    std::string bad = Request(0x8001, 32);
    // Puts 13 in place of 31 at offset 2 and leaves the rest of the block correct, so the only
    // rule broken is the one on the character set.
    SetLe(&bad, 2, 13, 2);
    data.Send(Packets({bad}, 0));
    // Reads the answer to keep the exchange in step; its contents are not judged here.
    data.RecvMessage();
    EXPECT_TRUE(Logged(peer, RecordKind::kViolation, "character-set"));
}

// ---- the same road through the tunnel gateway -------------------------------------------------

class Http {
public:
    explicit Http(uint16_t port) : port_(port) {}
    // One POST; returns the response body and sets *status to the HTTP status.
    std::string Post(const std::string& target, const std::string& body, int* status) {
        // Each request has a connection of its own. Post uses nothing but port_ of the object, so
        // two threads may have requests under way at the same time, which the gateway test needs.
        Conn c(port_);
        c.Send("POST " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: " + std::to_string(body.size()) +
               "\r\nConnection: close\r\n\r\n" + body);
        // "Connection: close" makes the end of the connection the end of the response, so the
        // reads go on until one comes back empty. The status number stands behind the 9 characters
        // of "HTTP/1.1 ".
        std::string all;
        for (std::string more; !(more = c.Recv(10000)).empty();)
            all += more;
        *status = all.size() > 12 ? std::atoi(all.c_str() + 9) : 0;
        size_t end = all.find("\r\n\r\n");
        return end == std::string::npos ? std::string() : all.substr(end + 4);
    }
    // A tunnel command in the ISAPI form; returns the data and the head's status.
    std::string Command(const std::string& name, uint32_t session, const std::string& data, uint32_t* status,
                        uint32_t* new_session = nullptr) {
        int http = 0;
        // The head carries the size of the data that follows it; replies are built the same way,
        // with a head of 32 bytes.
        std::string body = EncodeCommHead({name, 0, session, static_cast<uint32_t>(data.size())}) + data;
        std::string reply = Post("/gw/PelTunnelIS.dll?" + name, body, &http);
        EXPECT_EQ(http, 200) << name;
        auto head = DecodeCommHead(reply);
        // A reply without a readable head gives a non-zero status and no data, so a check for
        // status 0 fails and the head is not used.
        if (!head)
            return *status = 0xDEAD, std::string();
        *status = head->status;
        if (new_session)
            *new_session = head->session;
        EXPECT_EQ(head->length, reply.size() - 32) << name;
        return reply.substr(32);
    }

private:
    uint16_t port_;
};

TEST(PeerSelfTest, SameRoadThroughTheGateway) {
    RunningPeer peer(Fixture1(), true);
    ASSERT_TRUE(peer.started);
    Http http(peer.gateway_port());
    uint32_t status = 0, session = 0;
    http.Command("OpenSession", 0, "", &status, &session);
    ASSERT_EQ(status, 0u);
    ASSERT_NE(session, 0u);
    // The last number picks the channel: 0 here for the key channel, 1 below for the data channel.
    // The connect brings back the first screen, since the peer speaks first.
    std::string first = http.Command("Connect", session, MakeConnectData({"127.0.0.1", peer.key_port(), 0}), &status);
    EXPECT_EQ(first.substr(0, 7), "CV2000:");
    EXPECT_EQ(http.Command("Request", session, "alice\n", &status).substr(0, 7), "CV2010:");
    // '$' is 36, and 36 mod 5 = 1, so a single pad is needed.
    std::string port_screen = http.Command("Request", session, TestScramble("pa ss~word", '$', "z") + "\n", &status);
    EXPECT_EQ(port_screen, "\nPort No. : " + std::to_string(peer.data_port()) + " \n");
    http.Command("Connect", session, MakeConnectData({"localhost", peer.data_port(), 1}), &status);
    EXPECT_EQ(status, 0u);

    std::string agree = Request(0x9999, 32);
    SetLe(&agree, 2, 0x5A, 2);
    SetLe(&agree, 6, 0, 2);
    EXPECT_EQ(Blocks(http.Command("RequestData", session, Packets({agree}, 0), &status), 0),
              std::vector<std::string>{agree});
    std::string dict = Request(0x99999999, 48);
    SetLe(&dict, 32, 0x10, 2);
    auto blocks = Blocks(http.Command("RequestData", session, Packets({dict}, 0x5A), &status), 0x5A);
    ASSERT_EQ(blocks.size(), 3u);
    EXPECT_EQ(blocks[1].substr(48, 6), "second");

    // The request for the held command returns only once the command is cancelled, so it runs in a
    // thread of its own while this one sends the attention key.
    auto held = std::async(std::launch::async, [&] {
        uint32_t st = 0;
        return Blocks(http.Command("RequestData", session, Packets({CommandRequest(0x301, "LONG")}, 0x5A), &st), 0x5A);
    });
    // The attention key must not overtake the command. The record of the block with function 0x301
    // shows that the peer has it before the key is sent.
    ASSERT_TRUE(
        peer.log().WaitFor([](const LogRecord& r) { return r.kind == RecordKind::kBlock && r.func == 0x301; }, kRecordWait));
    http.Command("SendQD", session, "\xFF\x01\xF0\x02\xF1", &status);
    auto answer = held.get();
    ASSERT_EQ(answer.size(), 1u);
    EXPECT_EQ(Le16(answer[0], 20), 4);

    // Notices wait in the gateway until the client asks for them.
    peer.SendNotice("hi");
    ASSERT_TRUE(peer.log().WaitFor(RecordKind::kScreen, kRecordWait));
    ASSERT_TRUE(Logged(peer, RecordKind::kScreen, "notice"));
    std::string pending;
    // Asks again every 20 ms for up to 10 seconds, because the notice has to travel from the peer
    // to the gateway first and an early request comes back empty.
    for (auto until = std::chrono::steady_clock::now() + 10s;
         pending.empty() && std::chrono::steady_clock::now() < until;) {
        pending = http.Command("ReceiveQD", session, "", &status);
        if (pending.empty())
            std::this_thread::sleep_for(20ms);
    }
    // The first 14 bytes are the are-you-there part of the notice, so the comparison starts with
    // the tag behind them.
    EXPECT_EQ(pending.substr(14), ":lumcv_um_msg:hi");

    http.Command("RequestData", session, Packets({Request(1, 32)}, 0x5A), &status);
    // The peer closes the data connection at the end of the session, and the gateway reports that
    // as the status of the request that caused it.
    EXPECT_EQ(status, kGatewayServerClosed);
    // The data is the channel number as text with a zero byte, so the length 2 must be given. The
    // data channel goes first, then the key channel, then the session.
    http.Command("Disconnect", session, std::string("1\0", 2), &status);
    http.Command("Disconnect", session, std::string("0\0", 2), &status);
    http.Command("CloseSession", session, "", &status);
    EXPECT_EQ(status, 0u);
    EXPECT_TRUE(Logged(peer, RecordKind::kEndOfSession));
    EXPECT_TRUE(Logged(peer, RecordKind::kCancelled, "by attention"));
    EXPECT_TRUE(peer.Violations().empty()) << peer.Violations()[0];
}

TEST(PeerSelfTest, GatewayTargetsAndFaults) {
    RunningPeer peer(Fixture1(), true);
    ASSERT_TRUE(peer.started);
    Http http(peer.gateway_port());
    // A head with no data behind it is enough for opening a session, so the same 32 bytes serve
    // each target and each fault below.
    std::string open = EncodeCommHead({"OpenSession", 0, 0, 0});
    struct {
        const char* target;
        int http;
        const char* log;
    } targets[] = {
        {"/base/servlet/PelTunnelSV", 200, "form=SV"},
        {"/base/PelTunnelNS", 200, "form=NS"},
        {"http://127.0.0.1:1/base/PelTunnelNS", 200, "proxied"},
        {"/base/PelTunnelIS.dll?Other", 200, "query 'Other'"},
        {"/base/nothing", 404, "unknown target"},
    };
    for (auto& t : targets) {
        int status = 0;
        http.Post(t.target, open, &status);
        EXPECT_EQ(status, t.http) << t.target;
        EXPECT_TRUE(peer.log().WaitFor([&](const LogRecord& r) { return r.text.find(t.log) != std::string::npos; }, 1s))
            << t.target;
    }
    struct {
        GatewayFault fault;
        int http;
        size_t body;        // bytes of the body
        uint32_t status;    // the head's status (when a head came)
        uint32_t announced; // the head's data length
    } faults[] = {
        {{"OpenSession", 407, false, false, 0, 0, 1}, 407, 0, 0, 0},
        {{"OpenSession", 0, true, false, 0, 0, 1}, 200, 20, 0, 0},
        {{"OpenSession", 0, false, false, 31003, 0, 1}, 200, 32, 31003, 0},
        {{"", 0, false, false, 0xFFFFFFFF, 0, 1}, 200, 32, 0xFFFFFFFF, 0},
        {{"OpenSession", 0, false, true, 0, 0, 1}, 200, 32, 0, 10},
    };
    for (auto& f : faults) {
        // The fault is set just before the request it is meant for. The rows ask for an HTTP error
        // without a body, a reply cut to 20 bytes, two error statuses and a head that announces 10
        // bytes which do not come. The fourth row names no command and still hits OpenSession.
        peer.InjectGatewayFault(f.fault);
        int status = 0;
        std::string body = http.Post("/base/PelTunnelNS", open, &status);
        EXPECT_EQ(status, f.http);
        EXPECT_EQ(body.size(), f.body);
        // Only a body of exactly 32 bytes holds a whole head; the empty and the cut one have
        // nothing to decode.
        if (body.size() == 32) {
            EXPECT_EQ(DecodeCommHead(body)->status, f.status);
            EXPECT_EQ(DecodeCommHead(body)->length, f.announced);
        }
    }
    // Targets off loopback are refused.
    uint32_t st = 0, session = 0;
    http.Command("OpenSession", 0, "", &st, &session);
    // The address is one reserved for documentation. The gateway must refuse it by itself, with a
    // status of its own.
    http.Command("Connect", session, MakeConnectData({"192.0.2.1", 80, 0}), &st);
    EXPECT_EQ(st, kGatewayTargetRefused);
}

// ---- the program ------------------------------------------------------------------------------

TEST(PeerSelfTest, ProgramPrintsPortsAnswersAndLogs) {
    qv::testing::TempDir dir;
    { std::ofstream(dir.Path("f.txt")) << Fixture1(); }
    // The fixture's stream was closed at the end of its statement, so the file is complete before
    // the program starts. The pipe carries the line in which the program tells its ports.
    int out[2];
    ASSERT_EQ(::pipe(out), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // In the child the write end becomes standard output, and the read end is closed there. The
    // parent closes its own copy of the write end after the start, so that a program which dies
    // early ends the read.
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    std::string fixture = dir.Path("f.txt"), log = dir.Path("peer.log");
    // Key port 0 lets the system choose a free port. The list must end with a null pointer, and
    // the strings in fixture and log must live until the spawn has been made.
    const char* argv[] = {SERVERPEER_PROGRAM, "--fixture", fixture.c_str(), "--key-port", "0", "--log",
                          log.c_str(),        nullptr};
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, SERVERPEER_PROGRAM, &actions, nullptr, const_cast<char**>(argv), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    std::string line;
    char c;
    pollfd p{out[0], POLLIN, 0};
    // Reads byte by byte and stops at the line feed, with up to 5 seconds for each byte. If the
    // program says nothing, the line stays empty and the scan below fails, showing what came.
    while (::poll(&p, 1, 5000) == 1 && ::read(out[0], &c, 1) == 1 && c != '\n')
        line += c;
    ::close(out[0]);
    unsigned key = 0, data = 0, gateway = 0;
    ASSERT_EQ(std::sscanf(line.c_str(), "key=%u data=%u gateway=%u", &key, &data, &gateway), 3) << line;
    EXPECT_NE(gateway, 0u);
    {
        // The inner block closes both connections before the signal is sent, so the program is
        // stopped with no client connected.
        Conn k(static_cast<uint16_t>(key));
        EXPECT_EQ(Logon(k, "alice", "pa ss~word"), static_cast<int>(data));
        Conn d(static_cast<uint16_t>(data));
        d.Send(Packets({Request(0x8001, 32)}, 0));
        EXPECT_EQ(Le32(Blocks(d.RecvMessage(), 0).at(0), 32), 0x00080005u);
    }
    ::kill(pid, SIGTERM);
    int wstatus = 0;
    ASSERT_EQ(::waitpid(pid, &wstatus, 0), pid);
    // The program has to end by itself with code 0 after SIGTERM. If the signal had killed it,
    // WIFEXITED would be false.
    EXPECT_TRUE(WIFEXITED(wstatus) && WEXITSTATUS(wstatus) == 0);
    // Read only after waitpid has returned, when the program can no longer add to its log.
    std::string text = qv::testing::ReadFile(log);
    EXPECT_NE(text.find(" logon-ok "), std::string::npos) << text;
    EXPECT_NE(text.find(" block func=0x8001 "), std::string::npos) << text;
    EXPECT_EQ(text.find("pa ss"), std::string::npos);
}

// An echo step answers with the request's whole chain, byte for byte, link words included.
TEST(PeerSelfTest, EchoAnswersWithTheRequestsOwnChain) {
    std::string text = WithServer("data_only = yes\n");
    text += "[answer echo]\nfunc = 0x99999999\nop = 0x30\necho = yes\n";
    RunningPeer peer(text);
    ASSERT_TRUE(peer.started);
    Conn data(peer.data_port());
    // 2100 bytes fill three packets (1016 + 1016 + 68) and the other two blocks one each, so the
    // echo has to rebuild a chain of five. Only the first block carries the op 0x30, as rules are
    // matched on the first block.
    std::string first = Request(0x99999999, 2100, 1);
    SetLe(&first, 32, 0x30, 2);
    first.replace(48, 5, "LONGS");
    std::string second = Request(0x99999999, 60, 1);
    second.replace(48, 5, "TEXTS");
    std::string third = Request(0x99999999, 52);
    data.Send(Packets({first, second, third}, 0));
    const auto blocks = Blocks(data.RecvMessage(), 0);
    // Whole blocks are compared, so the two link words of 1 must come back as they were sent and
    // not as new ones made by the peer.
    EXPECT_EQ(blocks, (std::vector<std::string>{first, second, third}));
    EXPECT_EQ(peer.log().Count(RecordKind::kUnmatched), 0u);
    EXPECT_TRUE(peer.Violations().empty());
}

} // namespace
} // namespace serverpeer
