// Request transport against the in-process analysis-server peer on loopback: reqstr round trips
// (median and 99th percentile), a 4 MiB answer chain in 33108-byte blocks, queued requests and
// tunnel round trips. Beside them, a bare loopback TCP echo of the same sizes as the yardstick.
#include <benchmark/benchmark.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "client_context.h"
#include "request_format.h"
#include "server_path.h"
#include "server_peer.h"

namespace {

// At 1016 data bytes a packet, such a block takes 33 packets: 32 full ones and one of 596 bytes.
constexpr uint32_t kChainBlock = 33108;
constexpr int kChainBlocks = 127; // about 4 MiB

// One client context joined to one running peer. The member initializer makes the context before
// the constructor body runs; the body then starts the peer, fills in the context and opens the
// data path, in that order, because the ports are known only after the start.
struct Session {
    explicit Session(const std::string& rules, bool tunnel = false) {
        serverpeer::Fixture fixture;
        std::string error;
        serverpeer::ParseFixture("[server]\ndata_only = yes\n" + rules, ".", &fixture, &error);
        peer = std::make_unique<serverpeer::ServerPeer>(fixture);
        serverpeer::PeerOptions options;
        options.data_only = true;
        options.gateway = tunnel;
        peer->Start(options, &error);
        cv->context->byteOrder = 1;
        cv->context->charsetCode = 31;
        if (tunnel) {
            cv->context->protocol = lumc::kProtocolHttp;
            cv->context->tunnelServerType = 1;
            std::snprintf(cv->context->url, sizeof cv->context->url, "http://127.0.0.1:%u",
                          static_cast<unsigned>(peer->gateway_port()));
        }
        lumc::OpenDataPathForTest(cv, "127.0.0.1", peer->data_port(), &path);
    }
    ~Session() {
        // The client side goes first, while the peer is still there to see its connection close.
        lumc::DestroyContext(cv);
        peer->Stop();
    }
    // A request that is nothing but a 32-byte header, with no block after it. reqstr leaves it
    // with the caller, so one serves all iterations; SendRequest takes it over, so each queued job
    // needs a new one.
    void* Request() {
        void* block = nullptr;
        int32_t rc = 0;
        ASGSG0(cv, &rc, 32, 0, &block);
        lumc::BlockHeader header;
        header.charset = 31;
        header.funcId = lumc::kFuncDictionary;
        header.length = 32;
        lumc::PutBlockHeader(block, header);
        LumcSetNextBlock(block, nullptr);
        return block;
    }
    PUMCVT* cv = lumc::MakeBareContext();
    std::unique_ptr<serverpeer::ServerPeer> peer;
    lumc::PathEntry* path = nullptr;
};

const char kSmallAnswer[] = "[answer a]\nfunc = 0x99999999\nblock = 64\n";

std::string ChainAnswer() {
    std::string rules = "[answer a]\nfunc = 0x99999999\n";
    for (int i = 0; i < kChainBlocks; ++i)
        rules += "block = " + std::to_string(kChainBlock) + "\n";
    return rules;
}

void BM_ReqstrRoundTrip(benchmark::State& state) {
    Session s(kSmallAnswer);
    void* request = s.Request();
    std::vector<double> micros;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        uint32_t rc = 0;
        void* answer = nullptr;
        reqstr(s.cv, &rc, "127.0.0.1", request, &answer);
        // The clock is read before push_back runs, so neither the growth of the vector nor the
        // freeing of the answer counts towards the sample.
        micros.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
        lumc::FreeChain(s.cv, answer);
    }
    std::sort(micros.begin(), micros.end());
    // With the 2000 iterations registered below, the sorted samples are read at index 1000 and
    // 1980.
    state.counters["median_us"] = micros[micros.size() / 2];
    state.counters["p99_us"] = micros[micros.size() * 99 / 100];
}

// Argument 1: packets shuffled after the agreement with the peer (key 0x5A), 0: plain.
void BM_AnswerChain4MiB(benchmark::State& state) {
    Session s(ChainAnswer());
    if (state.range(0) != 0) {
        uint32_t rc = 0;
        uint16_t error = 0;
        lumc::AgreeShuffle(s.cv, &rc, &error, s.path, 0x5A);
        // A key of 0 means the peer did not agree; going on would measure plain packets under the
        // shuffle label.
        if (s.path->shuffleKey == 0) {
            state.SkipWithError("shuffle not agreed");
            return;
        }
    }
    void* request = s.Request();
    uint64_t bytes = 0;
    for (auto _ : state) {
        uint32_t rc = 0;
        void* answer = nullptr;
        reqstr(s.cv, &rc, "127.0.0.1", request, &answer);
        // Walking the chain counts the blocks that really arrived, each taken as kChainBlock bytes
        // long.
        for (void* b = answer; b != nullptr; b = LumcGetNextBlock(b))
            bytes += kChainBlock;
        lumc::FreeChain(s.cv, answer);
    }
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
    const double mib = static_cast<double>(bytes) / (1024.0 * 1024.0);
    // Calculated from the block count, not observed on the wire: rounding up gives 33 packets for
    // 33108 bytes, or about 1045 per MiB. The test for zero avoids a division by zero when nothing
    // arrived.
    state.counters["packets_per_MiB"] =
        mib > 0 ? static_cast<double>(bytes / kChainBlock) * ((kChainBlock + 1015) / 1016) / mib : 0;
}

void BM_QueuedRequests(benchmark::State& state) {
    Session s(kSmallAnswer);
    for (auto _ : state) {
        uint32_t rc = 0, job = 0, done = 0;
        char id[16], text[1024];
        SendRequest(s.cv, &rc, "127.0.0.1", s.Request(), &job, id, text);
        void* answer = nullptr;
        // Polls without a pause until the job is done or a call fails, so the time includes the
        // polling itself as well as the allocation of the request.
        while (done == 0 && rc == 0)
            WaitRequest(s.cv, &rc, "127.0.0.1", job, &done, &answer, id, text);
        lumc::FreeChain(s.cv, answer);
    }
    state.SetItemsProcessed(state.iterations());
}

// The same small exchange as BM_ReqstrRoundTrip, but through the peer's HTTP gateway and timed by
// the framework instead of by single samples.
void BM_TunnelRoundTrip(benchmark::State& state) {
    Session s(kSmallAnswer, true);
    void* request = s.Request();
    for (auto _ : state) {
        uint32_t rc = 0;
        void* answer = nullptr;
        reqstr(s.cv, &rc, "127.0.0.1", request, &answer);
        lumc::FreeChain(s.cv, answer);
    }
    state.SetItemsProcessed(state.iterations());
}

// The yardstick: 32 bytes out and 64 back over a loopback socket pair.
void BM_SocketPairEcho(benchmark::State& state) {
    // One thread plays both ends. That works because 32 and 64 bytes fit into the socket buffers,
    // so a send returns before the other end reads.
    int pair[2];
    socketpair(AF_UNIX, SOCK_STREAM, 0, pair);
    char buffer[64] = {};
    for (auto _ : state) {
        (void)::send(pair[0], buffer, 32, 0);
        (void)::recv(pair[1], buffer, 32, MSG_WAITALL);
        (void)::send(pair[1], buffer, 64, 0);
        (void)::recv(pair[0], buffer, 64, MSG_WAITALL);
    }
    close(pair[0]);
    close(pair[1]);
}

// The fixed count gives the percentiles a known number of samples and keeps the vector from being
// empty.
BENCHMARK(BM_ReqstrRoundTrip)->Iterations(2000);
BENCHMARK(BM_AnswerChain4MiB)->ArgName("shuffle")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QueuedRequests);
BENCHMARK(BM_TunnelRoundTrip);
BENCHMARK(BM_SocketPairEcho);

} // namespace

BENCHMARK_MAIN();
