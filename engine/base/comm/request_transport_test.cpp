#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "catalogue_writer.h"
#include "client_context.h"
#include "comm_test_support.h"
#include "error_log.h"
#include "little_endian.h"
#include "process_state.h"
#include "request_format.h"
#include "scoped_machine_root.h"
#include "segment_allocator.h"
#include "server_path.h"
#include "server_peer.h"
#include "thread_timer.h"

namespace {

using lumc::testing::ScopedEnv;
using lumc::testing::ScopedWorkingFolder;
using qv::testing::TempDir;

TEST(PathNames, CompareWithoutOuterBlanks) {
    struct Case {
        const char* a;
        const char* b;
        int expected;
    } const cases[] = {
        {"host", "host", 0},   {"  host ", "host", 0}, {"hosta", "hostb", -1},
        {"hostb", "hosta", 1}, {"host", "hostx", -1},  {"", "   ", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(lumc::PUMCCPAT1(c.a, c.b), c.expected) << c.a << "|" << c.b;
}

TEST(PathTable, ShuffleSwitchTakesOnlyTheExactWord) {
    struct Case {
        const char* value;
        uint32_t expected;
    } const cases[] = {{"no", 0}, {"NO", 1}, {"no ", 1}, {"yes", 1}, {nullptr, 1}};
    for (const Case& c : cases) {
        ScopedEnv env("SHUFFLE", c.value == nullptr ? std::nullopt : std::optional<std::string>(c.value));
        PUMCVT* cv = lumc::MakeBareContext();
        uint32_t rc = 0;
        lumc::PathEntry* path = nullptr;
        lumc::PUMCCPAT(cv, &rc, "x", &path, lumc::kPatSearch);
        EXPECT_EQ(rc, lumc::kRcNotFound);
        ASSERT_NE(lumc::PathTableOf(cv), nullptr);
        EXPECT_EQ(lumc::PathTableOf(cv)->shuffleSwitch, c.expected) << (c.value ? c.value : "(unset)");
        lumc::DestroyContext(cv);
    }
}

TEST(ByteSwaps, ReverseTheBytes) {
    EXPECT_EQ(PUMCCSHT(0x3412), 0x1234);
    EXPECT_EQ(PUMCCLNG(0x04030201u), 0x01020304u);
}

// A context with a catalogue of the transport messages in its working folder, and an analysis-server
// peer that answers without a logon.
class TransportTest : public ::testing::Test {
protected:
    TransportTest() : folder_(dir_.path()) {
        lumc::testing::WriteCatalogue(dir_.path() + "/LUM17.msg", {{196, 'E', "screen 2780"},
                                                                   {197, 'E', "screen 2770"},
                                                                   {355, 'E', "no path %1"},
                                                                   {260, 'E', "timed out %1"}});
        Configure();
    }
    void Configure() {
        cv_->context->languageType = lumc::kLanguageJapanese;
        cv_->context->byteOrder = 1;
        cv_->context->charsetCode = 31;
    }
    ~TransportTest() override {
        lumc::DestroyContext(cv_);
        if (peer_) {
            peer_->Stop();
            EXPECT_TRUE(peer_->Violations().empty());
        }
    }
    void StartPeer(const std::string& rules, bool tunnel = false) {
        serverpeer::Fixture fixture;
        std::string error;
        ASSERT_TRUE(serverpeer::ParseFixture("[server]\ndata_only = yes\n" + rules, ".", &fixture, &error)) << error;
        peer_ = std::make_unique<serverpeer::ServerPeer>(fixture);
        serverpeer::PeerOptions options;
        options.data_only = true;
        options.gateway = tunnel;
        ASSERT_TRUE(peer_->Start(options, &error)) << error;
        if (tunnel) {
            cv_->context->protocol = lumc::kProtocolHttp;
            cv_->context->tunnelServerType = 1;
            std::snprintf(cv_->context->url, sizeof cv_->context->url, "http://127.0.0.1:%u",
                          static_cast<unsigned>(peer_->gateway_port()));
        }
        ASSERT_EQ(lumc::OpenDataPathForTest(cv_, "127.0.0.1", peer_->data_port(), &path_), 0u);
    }
    // A request chain of blocks of the given lengths (FUNC_ID dictionary).
    void* Request(std::initializer_list<uint32_t> lengths) {
        void* first = nullptr;
        void* last = nullptr;
        for (uint32_t length : lengths) {
            void* block = nullptr;
            int32_t rc = 0;
            ASGSG0(cv_, &rc, length, 0, &block);
            std::memset(block, 0, length);
            lumc::BlockHeader header;
            header.charset = 31;
            header.funcId = lumc::kFuncDictionary;
            header.length = length;
            lumc::PutBlockHeader(block, header);
            LumcSetNextBlock(block, nullptr);
            if (last != nullptr) {
                static_cast<uint8_t*>(last)[lumc::kLinkAt] = 1;
                LumcSetNextBlock(last, block);
            } else {
                first = block;
            }
            last = block;
        }
        return first;
    }
    void Free(void* chain) { lumc::FreeChain(cv_, chain); }
    // Sends one 32-byte request that must fail: its rcode, and the error code of its error answer.
    uint32_t FailingRequest(uint16_t* errorCode) {
        void* request = Request({32});
        uint32_t rc = 0;
        void* answer = nullptr;
        reqstr(cv_, &rc, "127.0.0.1", request, &answer);
        lumc::BlockHeader header;
        EXPECT_TRUE(lumc::GetBlockHeader(answer, 32, &header));
        *errorCode = header.errorCode;
        Free(answer);
        Free(request);
        return rc;
    }
    // The first request runs out of its answer bound and gives the path up: its data channel is
    // closed and the next request fails the same way without going out.
    void ExpectTimedOutAndGivenUp() {
        uint16_t error = 0;
        EXPECT_EQ(FailingRequest(&error), 20u);
        EXPECT_EQ(error, lumc::kErrAnswerTimedOut);
        EXPECT_EQ(path_->dataChannel, lumc::kClosedChannel);
        EXPECT_EQ(FailingRequest(&error), 20u);
        EXPECT_EQ(error, lumc::kErrAnswerTimedOut);
        EXPECT_EQ(peer_->log().Count(serverpeer::RecordKind::kBlock), 1u);
    }

    TempDir dir_;
    ScopedWorkingFolder folder_;
    PUMCVT* cv_ = lumc::MakeBareContext();
    std::unique_ptr<serverpeer::ServerPeer> peer_;
    lumc::PathEntry* path_ = nullptr;
};

TEST_F(TransportTest, UnknownPathGivesTheErrorAnswer) {
    uint32_t rc = 0;
    void* answer = nullptr;
    reqstr(cv_, &rc, "nowhere", nullptr, &answer);
    EXPECT_EQ(rc, 16u);
    ASSERT_NE(answer, nullptr);
    lumc::BlockHeader header;
    ASSERT_TRUE(lumc::GetBlockHeader(answer, 32, &header));
    EXPECT_EQ(header.length, lumc::kErrorAnswerSize);
    EXPECT_EQ(header.rcode, 16);
    EXPECT_EQ(header.errorCode, 9015);
    EXPECT_EQ(std::string(static_cast<char*>(answer) + 36, 9), std::string("PUM17355E"));
    EXPECT_STREQ(static_cast<char*>(answer) + 46, "no path 2337");
    int32_t segRc = 0;
    FRESG0(cv_, &segRc, &answer);
}

TEST_F(TransportTest, TransportErrorMessagesCrosswise) {
    StartPeer("");
    void* message = nullptr;
    uint32_t rc = 0;
    PUMCCERR(cv_, &rc, path_, 20, 20017, &message);
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(std::string(static_cast<char*>(message) + 4, 8), "PUM17197");
    Free(message);
    PUMCCERR(cv_, &rc, path_, 20, 20018, &message);
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(std::string(static_cast<char*>(message) + 4, 8), "PUM17196");
    Free(message);
    EXPECT_EQ(rc, 0u) << "written only on failure";
    PUMCCERR(cv_, &rc, path_, 20, 30000, &message); // 17360 is not in this catalogue
    EXPECT_EQ(message, nullptr);
    EXPECT_NE(rc, 0u);
}

TEST_F(TransportTest, PacketsOfRequestChains) {
    StartPeer("[answer dict]\nfunc = 0x99999999\nblock = 64\n");
    for (auto lengths : {std::initializer_list<uint32_t>{32}, {1016}, {1017}, {1500, 100}}) {
        void* request = Request(lengths);
        uint32_t rc = 99;
        void* answer = nullptr;
        reqstr(cv_, &rc, " 127.0.0.1 ", request, &answer);
        ASSERT_EQ(rc, 0u);
        ASSERT_NE(answer, nullptr);
        lumc::BlockHeader header;
        ASSERT_TRUE(lumc::GetBlockHeader(answer, 64, &header));
        EXPECT_EQ(header.length, 64u);
        EXPECT_EQ(LumcGetNextBlock(answer), nullptr);
        Free(answer);
        Free(request);
    }
    const auto blocks = peer_->log().Of(serverpeer::RecordKind::kBlock);
    ASSERT_EQ(blocks.size(), 5u);
    EXPECT_EQ(blocks[0].length, 32u);
    EXPECT_EQ(blocks[2].length, 1017u);
    EXPECT_EQ(blocks[3].length, 1500u);
    EXPECT_EQ(blocks[4].length, 100u);
}

// What the server owes is waited for at most QD_ANSWER_TIMEOUT: an answer that never comes, and the
// rest of an answer that stops after its first packet, end as a lost connection (rcode 20) with
// the time-out's error 10060.
class AnswerTimeoutTest : public TransportTest, public ::testing::WithParamInterface<const char*> {};

// The path is then given up: its data channel closed, and a later request fails the same way
// without going out, so an answer that comes late is never taken for the next request's.
TEST_P(AnswerTimeoutTest, EndsAsALostConnection) {
    ScopedEnv env("QD_ANSWER_TIMEOUT", "300");
    StartPeer(GetParam());
    ExpectTimedOutAndGivenUp();
}

// The drip: eight packets 200 ms apart, each well within the 300 ms bound, the answer as a whole not.
INSTANTIATE_TEST_SUITE_P(Waits, AnswerTimeoutTest,
                         ::testing::Values("[answer silent]\nfunc = 0x99999999\nno_answer = yes\n",
                                           "[answer stalled]\nfunc = 0x99999999\nblock = 3000\n"
                                           "packet_pause_ms = 60000\n",
                                           "late_request = 1 900\n",
                                           "[answer drip]\nfunc = 0x99999999\nblock = 8000\n"
                                           "packet_pause_ms = 200\n"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return std::string(info.index == 0   ? "NoAnswer"
                                                : info.index == 1 ? "NoRestOfTheAnswer"
                                                : info.index == 2 ? "LateAnswer"
                                                                  : "AnswerDrippingPacketByPacket");
                         });

// Over the tunnel the answer bound holds for the whole exchange that carries the request, however
// long the gateway would wait for the server.
TEST_F(TransportTest, OverTheTunnelTheExchangeIsBoundedAndThePathGivenUp) {
    ScopedEnv env("QD_ANSWER_TIMEOUT", "300");
    StartPeer("withhold_request = 1\n", true);
    ExpectTimedOutAndGivenUp();
}

// A queued request is bounded whoever polls it: WaitRequest alone, called back to back, ends with
// the lost connection once the bound has passed, and the next queued request fails at once; so
// does one whose answer drips in packet by packet, each within the bound and the whole not.
class QueuedAnswerTimeoutTest : public TransportTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(QueuedAnswerTimeoutTest, EndsItsPolling) {
    ScopedEnv env("QD_ANSWER_TIMEOUT", "300");
    StartPeer(GetParam());
    char id[16] = "", text[1024] = "";
    const auto poll = [&](uint32_t* rc) {
        uint32_t job = 0, done = 0;
        SendRequest(cv_, rc, "127.0.0.1", Request({32}), &job, id, text);
        EXPECT_EQ(*rc, 0u);
        void* answer = nullptr;
        uint64_t polls = 0;
        do {
            WaitRequest(cv_, rc, "127.0.0.1", job, &done, &answer, id, text);
            ++polls;
        } while (*rc == 0 && done == 0);
        EXPECT_EQ(done, 1u);
        EXPECT_EQ(answer, nullptr);
        return polls;
    };
    uint32_t rc = 0;
    poll(&rc);
    EXPECT_EQ(rc, 20u);
    EXPECT_EQ(std::string(id).substr(0, 8), lumc::kAnswerTimedOutMessage);
    EXPECT_EQ(path_->dataChannel, lumc::kClosedChannel);
    std::memset(id, 0, sizeof id);
    EXPECT_EQ(poll(&rc), 1u) << "a request on the given-up path fails at once";
    EXPECT_EQ(rc, 20u);
    EXPECT_EQ(std::string(id).substr(0, 8), lumc::kAnswerTimedOutMessage);
    EXPECT_EQ(peer_->log().Count(serverpeer::RecordKind::kBlock), 1u);
}

INSTANTIATE_TEST_SUITE_P(Waits, QueuedAnswerTimeoutTest,
                         ::testing::Values("withhold_request = 1\n",
                                           "[answer drip]\nfunc = 0x99999999\nblock = 8000\n"
                                           "packet_pause_ms = 200\n"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return std::string(info.index == 0 ? "WithoutAnswer" : "AnswerDripping");
                         });

// A block is gathered as its bytes come: a first packet announcing a 256 MiB block allocates nothing
// (the next segment call is made to fail, which a reader that allocated up front would report as
// memory short), and an answer that then ends is malformed.
TEST_F(TransportTest, AnAnnouncedBlockLengthIsNotAllocatedUpFront) {
    StartPeer("[answer huge]\nfunc = 0x99999999\nop = 7\nblock = 64\nu32 = 12 268435456\n");
    void* warm = Request({32});
    void* answer = nullptr;
    uint32_t rc = 99;
    reqstr(cv_, &rc, "127.0.0.1", warm, &answer); // unmatched: a bare answer, the buffers are made
    ASSERT_EQ(rc, 0u);
    Free(answer);
    Free(warm);
    void* request = Request({34});
    static_cast<uint8_t*>(request)[32] = 7;
    lumc::FailNthSegmentCall(cv_->context, 1);
    reqstr(cv_, &rc, "127.0.0.1", request, &answer);
    EXPECT_EQ(rc, 20u);
    Free(answer);
    Free(request);
    lumc::FailNthSegmentCall(cv_->context, 0);
}

// Requests told apart by their op code (u16 at 32), each with an answer of its own (u32 at 40).
const char kGivenUpRules[] = R"([answer given up]
func = 0x99999999
op = 1
block = 48
u32 = 40 111
%s
[answer next]
func = 0x99999999
op = 2
block = 48
u32 = 40 222
)";

std::string GivenUpRules(const std::string& step) {
    std::string rules = kGivenUpRules;
    return rules.replace(rules.find("%s"), 2, step);
}

// A forced end gives up the queued request at once; the request after it reads its own answer
// whether the given-up one went out and is answered later (over TCP/IP), came back with its exchange
// (tunnel), or never went out.
TEST_F(TransportTest, AForcedEndGivesUpTheQueuedRequest) {
    struct Case {
        const char* name;
        bool tunnel;
        bool written;
        const char* step; // of the given-up request's answer
    } const cases[] = {
        {"answered after the forced end", false, true, "hold = yes"},
        {"answered with its exchange", true, true, ""},
        {"never sent", false, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        lumc::DestroyContext(cv_);
        cv_ = lumc::MakeBareContext();
        Configure();
        StartPeer(GivenUpRules(c.step), c.tunnel);
        void* givenUp = Request({40});
        static_cast<uint8_t*>(givenUp)[32] = 1;
        if (!c.written)
            cv_->context->passState = 1; // the queue step is held off once: the request stays queued
        uint32_t rc = 99, job = 0, done = 0;
        char id[16], text[1024];
        SendRequest(cv_, &rc, "127.0.0.1", givenUp, &job, id, text);
        ASSERT_EQ(rc, 0u);
        if (c.written) {
            ASSERT_TRUE(peer_->log().WaitFor(serverpeer::RecordKind::kBlock, std::chrono::seconds(10)));
        }
        lumc::AbandonJobs(cv_, path_);
        void* answer = nullptr;
        WaitRequest(cv_, &rc, "127.0.0.1", job, &done, &answer, id, text);
        EXPECT_EQ(done, 1u);
        EXPECT_EQ(rc, 20u);
        EXPECT_EQ(answer, nullptr);
        peer_->Release("given up");

        void* next = Request({40});
        static_cast<uint8_t*>(next)[32] = 2;
        reqstr(cv_, &rc, "127.0.0.1", next, &answer);
        ASSERT_EQ(rc, 0u);
        uint32_t value = 0;
        lumc::GetU32LE(static_cast<const uint8_t*>(answer) + 40, static_cast<const uint8_t*>(answer) + 48, &value);
        EXPECT_EQ(value, 222u) << "its own answer";
        Free(answer);
        Free(next);
        EXPECT_EQ(peer_->log().Count(serverpeer::RecordKind::kBlock), c.written ? 2u : 1u);
        peer_->Stop();
        EXPECT_TRUE(peer_->Violations().empty());
        peer_.reset();
    }
}

// The answer a forced end left owed is waited for as any answer: when it never comes, the next
// request fails as a lost connection and does not go out, and the path is given up.
TEST_F(TransportTest, AnOwedAnswerThatNeverComesFailsTheNextRequest) {
    ScopedEnv env("QD_ANSWER_TIMEOUT", "300");
    StartPeer(GivenUpRules("no_answer = yes"));
    void* givenUp = Request({40});
    static_cast<uint8_t*>(givenUp)[32] = 1;
    uint32_t rc = 99, job = 0;
    char id[16], text[1024];
    SendRequest(cv_, &rc, "127.0.0.1", givenUp, &job, id, text);
    ASSERT_TRUE(peer_->log().WaitFor(serverpeer::RecordKind::kBlock, std::chrono::seconds(10)));
    lumc::AbandonJobs(cv_, path_);
    uint16_t error = 0;
    EXPECT_EQ(FailingRequest(&error), 20u);
    EXPECT_EQ(error, lumc::kErrAnswerTimedOut);
    EXPECT_EQ(peer_->log().Count(serverpeer::RecordKind::kBlock), 1u) << "the next request waits for the owed answer";

    EXPECT_EQ(path_->dataChannel, lumc::kClosedChannel);
    EXPECT_TRUE(peer_->log().WaitFor(serverpeer::RecordKind::kDataClosed, std::chrono::seconds(10)));
    EXPECT_EQ(FailingRequest(&error), 20u) << "a later request fails the same way";
    EXPECT_EQ(error, lumc::kErrAnswerTimedOut);
    EXPECT_EQ(peer_->log().Count(serverpeer::RecordKind::kBlock), 1u);
}

TEST_F(TransportTest, QueuedRequestsBeforeAnyPathAndInOrder) {
    uint32_t rc = 9, job = 77, done = 9;
    char id[16] = "x", text[1024] = "x";
    void* answer = nullptr;
    SendRequest(cv_, &rc, "127.0.0.1", nullptr, &job, id, text);
    EXPECT_EQ(rc, 0u);
    EXPECT_EQ(job, 77u);
    WaitRequest(cv_, &rc, "127.0.0.1", 1, &done, &answer, id, text);
    EXPECT_EQ(rc, 0u);
    EXPECT_EQ(done, 0u);

    StartPeer("[answer dict]\nfunc = 0x99999999\nblock = 64\n");
    uint32_t first = 0, second = 0;
    SendRequest(cv_, &rc, "127.0.0.1", Request({40, 50}), &first, id, text);
    ASSERT_EQ(rc, 0u);
    SendRequest(cv_, &rc, "127.0.0.1", Request({60}), &second, id, text);
    ASSERT_EQ(rc, 0u);
    EXPECT_EQ(second, first + 1);
    WaitRequest(cv_, &rc, "127.0.0.1", 999, &done, &answer, id, text);
    EXPECT_EQ(rc, 4u);
    const uint64_t live = cv_->context->allocator->LiveSegments();
    uint32_t unqueued = 0;
    SendRequest(cv_, &rc, "nowhere", Request({40, 50}), &unqueued, id, text);
    EXPECT_EQ(rc, 4u);
    EXPECT_EQ(unqueued, 0u);
    EXPECT_EQ(cv_->context->allocator->LiveSegments(), live) << "a chain not queued is freed";
    void* request = Request({32});
    reqstr(cv_, &rc, "127.0.0.1", request, &answer); // waits for both queued answers first
    ASSERT_EQ(rc, 0u);
    Free(answer);
    Free(request);
    for (uint32_t jobId : {first, second}) {
        WaitRequest(cv_, &rc, "127.0.0.1", jobId, &done, &answer, id, text);
        EXPECT_EQ(rc, 0u);
        EXPECT_EQ(done, 1u);
        EXPECT_NE(answer, nullptr);
        Free(answer);
        WaitRequest(cv_, &rc, "127.0.0.1", jobId, &done, &answer, id, text);
        EXPECT_EQ(rc, 4u);
    }
    const auto blocks = peer_->log().Of(serverpeer::RecordKind::kBlock);
    ASSERT_EQ(blocks.size(), 4u);
    EXPECT_EQ(blocks[0].length, 40u);
    EXPECT_EQ(blocks[2].length, 60u);
    EXPECT_EQ(blocks[3].length, 32u);
}

TEST_F(TransportTest, AnswerNotYetThereAllocatesNothing) {
    StartPeer("");
    uint32_t rc = 0;
    uint16_t error = 0;
    void* answer = reinterpret_cast<void*>(1);
    lumc::ReadChainTcp(cv_, &rc, &error, path_, &answer, nullptr);
    EXPECT_EQ(rc, 2u);
    EXPECT_EQ(error, 10035);
    EXPECT_EQ(answer, nullptr);
}

TEST_F(TransportTest, FailedQueuedJobIsReportedDone) {
    // The peer closes without answering; the message catalogue has no text for the socket error, so
    // the job ends without a message block and must still be reported done.
    StartPeer("[answer gone]\nfunc = 0x99999999\nclose = before\n");
    uint32_t rc = 0, job = 0, done = 0;
    char id[16], text[1024];
    void* answer = nullptr;
    SendRequest(cv_, &rc, "127.0.0.1", Request({40}), &job, id, text);
    ASSERT_EQ(rc, 0u);
    for (int round = 0; round < 50 && done == 0; ++round) {
        WaitRequest(cv_, &rc, "127.0.0.1", job, &done, &answer, id, text);
    }
    EXPECT_EQ(done, 1u);
    EXPECT_EQ(rc, 20u);
    EXPECT_EQ(answer, nullptr);
    void* request = Request({32});
    reqstr(cv_, &rc, "127.0.0.1", request, &answer); // does not wait for the failed job
    EXPECT_EQ(rc, 20u);
    Free(answer);
    Free(request);
}

struct ChainCase {
    const char* name;
    const char* step;
    std::vector<uint32_t> lengths; // empty: malformed, rcode 20 with 10054
};

class AnswerTest : public TransportTest, public ::testing::WithParamInterface<ChainCase> {};

TEST_P(AnswerTest, ArrivesLinkedOrIsRefused) {
    StartPeer(std::string("[answer a]\nfunc = 0x99999999\n") + GetParam().step);
    void* request = Request({40});
    uint32_t rc = 0;
    void* answer = nullptr;
    reqstr(cv_, &rc, "127.0.0.1", request, &answer);
    Free(request);
    ASSERT_NE(answer, nullptr);
    lumc::BlockHeader header;
    if (GetParam().lengths.empty()) {
        EXPECT_EQ(rc, 20u);
        ASSERT_TRUE(lumc::GetBlockHeader(answer, 32, &header));
        EXPECT_EQ(header.errorCode, 10054);
        Free(answer);
        return;
    }
    ASSERT_EQ(rc, 0u);
    std::vector<uint32_t> got;
    for (void* block = answer; block != nullptr;) {
        ASSERT_TRUE(lumc::GetBlockHeader(block, 32, &header));
        got.push_back(header.length);
        void* next = LumcGetNextBlock(block);
        EXPECT_EQ(header.link != 0, next != nullptr);
        int32_t segRc = 0;
        FRESG0(cv_, &segRc, &block);
        EXPECT_EQ(segRc, 0);
        block = next;
    }
    EXPECT_EQ(got, GetParam().lengths);
}

const ChainCase kChainCases[] = {
    {"ThreeBlocks", "block = 100\nblock = 2000\nblock = 40\n", {100, 2000, 40}},
    {"ByteByByte", "block = 100\nblock = 2000\nblock = 40\nwrite_pieces = 1\n", {100, 2000, 40}},
    {"Coalesced", "block = 100\nblock = 2000\nblock = 40\none_send = yes\n", {100, 2000, 40}},
    {"BlockLengthFive", "block = 64\nu32 = 12 5\n", {}},
    {"BlockLengthHuge", "block = 64\nu32 = 12 0x80000000\n", {}},
    {"PacketBeyondItsBlock", "block = 100\nu32 = 12 40\n", {}},
    {"BadPacketLength", "block = 64\nbad_header = yes\n", {}},
};
INSTANTIATE_TEST_SUITE_P(Answers, AnswerTest, ::testing::ValuesIn(kChainCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(TransportTest, ThroughTheGatewayOnePostPerChain) {
    StartPeer("[answer a]\nfunc = 0x99999999\nblock = 100\nblock = 2000\nblock = 40\n", true);
    for (auto lengths : {std::initializer_list<uint32_t>{32}, {1017}, {1500, 100}}) {
        void* request = Request(lengths);
        uint32_t rc = 99;
        void* answer = nullptr;
        reqstr(cv_, &rc, "127.0.0.1", request, &answer);
        ASSERT_EQ(rc, 0u);
        std::vector<uint32_t> got;
        for (void* block = answer; block != nullptr; block = LumcGetNextBlock(block)) {
            lumc::BlockHeader header;
            ASSERT_TRUE(lumc::GetBlockHeader(block, 32, &header));
            got.push_back(header.length);
        }
        EXPECT_EQ(got, (std::vector<uint32_t>{100, 2000, 40}));
        Free(answer);
        Free(request);
    }
    size_t posts = 0;
    for (const auto& record : peer_->log().Of(serverpeer::RecordKind::kGateway)) {
        posts += record.text.find("RequestData") != std::string::npos ? 1 : 0;
    }
    EXPECT_EQ(posts, 3u);
    EXPECT_EQ(peer_->log().Of(serverpeer::RecordKind::kBlock).size(), 4u);

    uint32_t rc = 99;
    uint16_t error = 0;
    void* message = nullptr;
    lumc::EndDataChannel(cv_, &rc, &error, path_, 0, &message);
    EXPECT_EQ(rc, 0u) << error;
    EXPECT_EQ(path_->dataChannel, lumc::kClosedChannel);
    EXPECT_TRUE(peer_->log().WaitFor(serverpeer::RecordKind::kEndOfSession, std::chrono::seconds(5)));
}

TEST_F(TransportTest, EndOfSessionBlockOverTcp) {
    StartPeer("");
    uint32_t rc = 99;
    uint16_t error = 0;
    void* message = nullptr;
    lumc::EndDataChannel(cv_, &rc, &error, path_, 0, &message);
    EXPECT_EQ(rc, 0u) << error;
    ASSERT_TRUE(peer_->log().WaitFor(serverpeer::RecordKind::kEndOfSession, std::chrono::seconds(5)));
    const auto blocks = peer_->log().Of(serverpeer::RecordKind::kBlock);
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_EQ(blocks[0].func, 1u);
    EXPECT_EQ(blocks[0].length, 32u);
}

// The shuffle on the wire, seen on the far end of a socket pair: headers stay plain, data bytes are
// shuffled in both directions.
TEST_F(TransportTest, ShuffledPacketsOnTheWire) {
    int pair[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
    uint32_t rc = 0;
    lumc::PathEntry* path = nullptr;
    lumc::PUMCCPAT(cv_, &rc, "", &path, lumc::kPatCreate);
    path->dataChannel = pair[0];
    path->shuffleKey = 0x5A;
    void* request = Request({36});
    std::memcpy(static_cast<uint8_t*>(request) + 32, "\x00\x01\x02\x03", 4);
    std::string plain(static_cast<const char*>(request), 36);
    plain[0] = plain[4] = 1;
    uint16_t error = 0;
    lumc::WriteChainTcp(cv_, &rc, &error, path, request, nullptr);
    ASSERT_EQ(rc, 0u) << error;
    Free(request);
    std::string wire(8 + 36, '\0');
    ASSERT_EQ(::recv(pair[1], wire.data(), wire.size(), MSG_WAITALL), static_cast<ssize_t>(wire.size()));
    EXPECT_EQ(wire.substr(0, 4), std::string("\x00\x00\x24\x00", 4)) << "remaining 0, length 36, unshuffled";
    std::string expected = plain;
    lumc::Shuffle(reinterpret_cast<uint8_t*>(expected.data()), expected.size(), 0x5A);
    EXPECT_EQ(wire.substr(8), expected);
    EXPECT_EQ(static_cast<uint8_t>(wire[8 + 32 + 2]), 0x58) << "bytes beyond the swapped pairs: only XOR";

    // The same bytes come back as the plain block.
    ASSERT_EQ(::send(pair[1], wire.data(), wire.size(), 0), static_cast<ssize_t>(wire.size()));
    void* answer = nullptr;
    lumc::ReadChainTcp(cv_, &rc, &error, path, &answer, nullptr);
    ASSERT_EQ(rc, 0u) << error;
    EXPECT_EQ(std::string(static_cast<const char*>(answer), 36), plain);
    Free(answer);
    ::close(pair[0]);
    ::close(pair[1]);
    path->dataChannel = lumc::kClosedChannel;
}

// A data channel on a descriptor above 65535 is used whole, never cut to its low 16 bits: the bytes
// reach that descriptor (where the limit on open files lets a test make one) or the write fails, and
// nothing goes to the descriptor that the low 16 bits name.
TEST_F(TransportTest, DataChannelAboveSixteenBitsStaysWhole) {
    constexpr int kHigh = 0x11170; // 70000; its low 16 bits name descriptor 4464
    constexpr int kLow = kHigh & 0xFFFF;
    ASSERT_EQ(::fcntl(kLow, F_GETFD), -1) << "descriptor " << kLow << " is taken";
    int decoy[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, decoy), 0);
    ASSERT_EQ(::dup2(decoy[0], kLow), kLow);
    int pair[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
    rlimit raised{static_cast<rlim_t>(kHigh + 1), std::max(saved.rlim_max, static_cast<rlim_t>(kHigh + 1))};
    const bool high = (saved.rlim_cur > static_cast<rlim_t>(kHigh) || ::setrlimit(RLIMIT_NOFILE, &raised) == 0) &&
                      ::dup2(pair[0], kHigh) == kHigh;

    uint32_t rc = 0;
    lumc::PathEntry* path = nullptr;
    lumc::PUMCCPAT(cv_, &rc, "", &path, lumc::kPatCreate);
    path->dataChannel = kHigh;
    void* request = Request({36});
    uint16_t error = 0;
    lumc::WriteChainTcp(cv_, &rc, &error, path, request, nullptr);
    Free(request);
    if (high) {
        EXPECT_EQ(rc, 0u) << error;
        std::string wire(8 + 36, '\0');
        EXPECT_EQ(::recv(pair[1], wire.data(), wire.size(), MSG_WAITALL), static_cast<ssize_t>(wire.size()));
    } else {
        EXPECT_NE(rc, 0u) << "no descriptor " << kHigh << " here, so the write must fail";
    }
    char byte = 0;
    EXPECT_EQ(::recv(decoy[1], &byte, 1, MSG_DONTWAIT), -1) << "bytes went to descriptor " << kLow;
    path->dataChannel = lumc::kClosedChannel;
    if (high)
        ::close(kHigh);
    ::close(kLow);
    for (int fd : {decoy[0], decoy[1], pair[0], pair[1]})
        ::close(fd);
    ::setrlimit(RLIMIT_NOFILE, &saved);
}

TEST_F(TransportTest, TimerTickAdvancesTheQueueOfTheProcessHandle) {
    StartPeer("[answer a]\nfunc = 0x99999999\nblock = 64\n");
    lumc::StartPumpTimer(cv_);
    ASSERT_EQ(qv::platform::ThreadTimerCount(), 1u);
    uint32_t rc = 0, job = 0;
    char id[16], text[1024];
    SendRequest(cv_, &rc, "127.0.0.1", Request({40}), &job, id, text); // written by its own pass
    ASSERT_TRUE(peer_->log().WaitFor(serverpeer::RecordKind::kAnswer, std::chrono::seconds(5)));
    qv::platform::MakeThreadTimersDueForTest();
    qv::platform::DispatchPendingMessages(); // no process-wide handle (a stopped context): nothing
    EXPECT_EQ(path_->subJobs[0].answered, 0u);
    lumc::Process().handle = cv_;
    for (int tick = 0; tick < 20 && path_->subJobs[0].answered == 0; ++tick) {
        qv::platform::MakeThreadTimersDueForTest();
        EXPECT_EQ(qv::platform::DispatchPendingMessages(), 1u);
    }
    lumc::Process().handle = nullptr;
    EXPECT_EQ(path_->subJobs[0].answered, 1u);
    uint32_t done = 0;
    void* answer = nullptr;
    WaitRequest(cv_, &rc, "127.0.0.1", job, &done, &answer, id, text);
    EXPECT_EQ(done, 1u);
    Free(answer);
    lumc::KillPumpTimer(cv_);
    EXPECT_EQ(qv::platform::ThreadTimerCount(), 0u);
}

TEST(PumpTimer, StopKillsTheTimerOfTheContext) {
    PUMCVT* cv = lumc::MakeBareContext();
    uint32_t rc = 0;
    lumc::PathEntry* path = nullptr;
    lumc::PUMCCPAT(cv, &rc, "x", &path, lumc::kPatSearch); // makes the path table
    lumc::StartPumpTimer(cv);
    lumc::StartPumpTimer(cv); // one timer per context
    EXPECT_EQ(qv::platform::ThreadTimerCount(), 1u);
    LumcStop(cv, &rc);
    EXPECT_EQ(qv::platform::ThreadTimerCount(), 0u);

    cv = lumc::MakeBareContext();
    lumc::PUMCCPAT(cv, &rc, "x", &path, lumc::kPatSearch);
    cv->context->protocol = lumc::kProtocolHttp; // over the tunnel only with an interval
    lumc::StartPumpTimer(cv);
    EXPECT_EQ(qv::platform::ThreadTimerCount(), 0u);
    cv->context->protocol = lumc::kProtocolTcp;
    cv->context->idleSupervision = lumc::kIdleSupervisionOff;
    lumc::StartPumpTimer(cv);
    EXPECT_EQ(qv::platform::ThreadTimerCount(), 0u);
    LumcStop(cv, &rc);
}

// The agreement with the peer, then a request and its answer: the peer's own codec sees the plain
// bytes only when both sides shuffle with the same key.
TEST_F(TransportTest, ShuffleAgreementWithThePeer) {
    struct Case {
        const char* policy;
        uint8_t proposed;
        uint32_t agreed;
        const char* logged;
    } const cases[] = {
        {"accept", 0x5A, 0x5A, "agreed key=0x5a"},
        {"refuse", 0x5A, 0, "refused key=0x5a"},
        {"accept", 0, 0, "agreed key=0x0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.policy);
        lumc::DestroyContext(cv_);
        cv_ = lumc::MakeBareContext();
        cv_->context->byteOrder = 1;
        if (peer_)
            peer_->Stop();
        StartPeer(std::string("shuffle = ") + c.policy +
                  "\n[answer a]\nfunc = 0x99999999\nblock = 64\nhex = 32 00010203\n");
        uint32_t rc = 99;
        uint16_t error = 0;
        lumc::AgreeShuffle(cv_, &rc, &error, path_, c.proposed);
        ASSERT_EQ(rc, 0u) << error;
        EXPECT_EQ(path_->shuffleKey, c.agreed);
        ASSERT_TRUE(peer_->log().WaitFor(serverpeer::RecordKind::kShuffle, std::chrono::seconds(5)));
        const auto shuffles = peer_->log().Of(serverpeer::RecordKind::kShuffle);
        ASSERT_EQ(shuffles.size(), 1u);
        EXPECT_EQ(shuffles[0].text, c.logged);

        void* request = Request({36});
        std::memcpy(static_cast<uint8_t*>(request) + 32, "\x00\x01\x02\x03", 4);
        void* answer = nullptr;
        reqstr(cv_, &rc, "127.0.0.1", request, &answer);
        Free(request);
        ASSERT_EQ(rc, 0u);
        EXPECT_EQ(std::string(static_cast<const char*>(answer) + 32, 4), std::string("\x00\x01\x02\x03", 4));
        Free(answer);
        const auto blocks = peer_->log().Of(serverpeer::RecordKind::kBlock);
        ASSERT_EQ(blocks.size(), 2u);
        EXPECT_EQ(blocks[1].bytes.substr(32, 4), std::string("\x00\x01\x02\x03", 4));
    }
}

// The wire form seen by the peer: a 1020-byte block ends in a packet of the four data bytes
// 00 01 02 03, which travel as 5B 5A 58 59 under the key 0x5A.
TEST_F(TransportTest, ShuffledPacketOnThePeersWire) {
    StartPeer("log_packets = yes\n[answer a]\nfunc = 0x99999999\nblock = 64\n");
    uint32_t rc = 0;
    uint16_t error = 0;
    lumc::AgreeShuffle(cv_, &rc, &error, path_, 0x5A);
    ASSERT_EQ(path_->shuffleKey, 0x5Au);
    void* request = Request({1020});
    std::memcpy(static_cast<uint8_t*>(request) + 1016, "\x00\x01\x02\x03", 4);
    void* answer = nullptr;
    reqstr(cv_, &rc, "127.0.0.1", request, &answer);
    Free(request);
    Free(answer);
    ASSERT_EQ(rc, 0u);
    const auto packets = peer_->log().Of(serverpeer::RecordKind::kPacket);
    ASSERT_EQ(packets.size(), 3u); // the agreement, then 1016 + 4
    EXPECT_EQ(packets[2].bytes, "\x5B\x5A\x58\x59");
    EXPECT_EQ(packets[1].bytes.size(), 1016u);
}

TEST_F(TransportTest, ShortPassWritesStartAndEndToTheDumpLog) {
    ScopedEnv env("QD_LOG_DUMP", "");
    env.Set("QD_LOG_DIRECTORY", dir_.path());
    env.Set("QD_LOG_INVALID", std::nullopt);
    lumc::ResetErrorLogForTest();
    StartPeer("[answer a]\nfunc = 0x99999999\nblock = 64\n");
    uint32_t rc = 0;
    lumc::PUMCCAYT_EX(cv_, &rc);
    const std::string log = qv::testing::ReadFile(dir_.path() + "/LumcD_.log");
    lumc::ResetErrorLogForTest();
    const size_t start = log.find("PUMCCAYT_EX start");
    ASSERT_NE(start, std::string::npos) << log;
    EXPECT_NE(log.find("PUMCCAYT_EX end", start), std::string::npos) << log;
}

TEST_F(TransportTest, QueuedChainAndItsAnswerAreFreedWhole) {
    StartPeer("[answer a]\nfunc = 0x99999999\nblock = 100\nblock = 2000\nblock = 40\n");
    uint32_t rc = 0, job = 0, done = 0;
    char id[16], text[1024];
    void* first = Request({32});
    void* firstAnswer = nullptr;
    reqstr(cv_, &rc, "127.0.0.1", first, &firstAnswer); // the reassembly buffer stays with the context
    Free(first);
    Free(firstAnswer);
    const uint64_t before = cv_->context->allocator->LiveSegments();
    SendRequest(cv_, &rc, "127.0.0.1", Request({40, 1500, 100}), &job, id, text);
    ASSERT_EQ(rc, 0u);
    void* answer = nullptr;
    for (int round = 0; round < 50 && done == 0; ++round)
        WaitRequest(cv_, &rc, "127.0.0.1", job, &done, &answer, id, text);
    ASSERT_EQ(done, 1u);
    EXPECT_EQ(cv_->context->allocator->LiveSegments(), before + 3) << "only the three answer blocks remain";
    Free(answer);
    EXPECT_EQ(cv_->context->allocator->LiveSegments(), before);
}

} // namespace
