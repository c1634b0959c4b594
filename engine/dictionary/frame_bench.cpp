// The dictionary frame against the in-process analysis-server peer on loopback: the median round
// trip of DICAPWhoAmI (synchronous, reqstr) and of a one-block asynchronous exchange (SendRequest
// and WaitRequest polled back to back), and the records per second read from a 10 000-record
// form-2 list. Beside them, a bare loopback TCP echo of a 340-byte message as the yardstick.
//
// Usage: lumvw_frame_bench [smoke]. The two round trips should be close: one near 1 s or 60 s
// would show a wait loop that sleeps or waits for the pump's full pass (the run then fails).
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "answer_rules.h"
#include "bench_smoke_option.h"
#include "client_context.h"
#include "dic_list.h"
#include "lumvw.h"
#include "server_path.h"
#include "server_peer.h"

namespace {

using Clock = std::chrono::steady_clock;
using lumvw::testing::AnswerRule;

double Micros(Clock::time_point start) {
    return std::chrono::duration<double, std::micro>(Clock::now() - start).count();
}

// Takes its own copy because sorting reorders the samples. For an even count it returns the upper
// of the two middle values: four samples 1, 2, 3, 4 give index 2, so 3. An empty set gives 0
// instead of reading past the end.
double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// The op numbers must match the answer rules that main hands to the peer: 9901 for the exchange,
// 9907 for the list built by ListAnswer.
constexpr lumvw::FunctionRow kAsyncRow{"DICAPBench", 9901, lumvw::kR5, false, lumvw::Memory::kEngine, "VWBENCH0"};
constexpr lumvw::FunctionRow kListRow{"DICAPBench", 9907, lumvw::kR1, false, lumvw::Memory::kEngine, "VWBENCH0"};

// Splits the records into blocks of 2000, so the full run of 10000 gives five blocks and the smoke
// run of 1000 gives one. The number in front of the text is the record's index; the texts repeat
// after 100 records.
std::string ListAnswer(int records) {
    std::vector<std::vector<std::string>> blocks;
    constexpr int kPerBlock = 2000;
    for (int i = 0; i < records; ++i) {
        // Opens a block before the first record and again at 2000, 4000 and so on, so back() below
        // has a block to add to.
        if (i % kPerBlock == 0)
            blocks.emplace_back();
        blocks.back().push_back(lumvw::testing::Le32(static_cast<uint32_t>(i)) +
                                lumvw::testing::PrefixedText("record" + std::to_string(i % 100)));
    }
    return AnswerRule("list", 9907).Form2(true, blocks).str();
}

// A bare loopback TCP echo: the yardstick of one round trip.
double EchoRoundTrip(int rounds) {
    // The address is bound with port 0, so the system picks a free port; getsockname writes it
    // back into sa, which the client then connects to.
    int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof sa;
    ::bind(listener, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
    ::listen(listener, 1);
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&sa), &len);
    // Serves one connection for a fixed number of rounds, the same number the client sends, so the
    // thread ends by itself after the last echo.
    std::thread echo([listener, rounds] {
        int fd = ::accept(listener, nullptr, nullptr);
        char buf[340];
        for (int i = 0; i < rounds; ++i) {
            // TCP may deliver the 340 bytes in pieces, so they are gathered in full before the
            // message goes back.
            size_t got = 0;
            while (got < sizeof buf) {
                ssize_t n = ::recv(fd, buf + got, sizeof buf - got, 0);
                if (n <= 0)
                    break;
                got += static_cast<size_t>(n);
            }
            ::send(fd, buf, sizeof buf, MSG_NOSIGNAL);
        }
        ::close(fd);
    });
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    ::connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
    std::vector<double> micros;
    char buf[340] = {};
    for (int i = 0; i < rounds; ++i) {
        // The clock runs from before the send until the whole echo is back, which is the span the
        // two measured exchanges cover as well.
        const auto start = Clock::now();
        ::send(fd, buf, sizeof buf, MSG_NOSIGNAL);
        size_t got = 0;
        while (got < sizeof buf) {
            ssize_t n = ::recv(fd, buf + got, sizeof buf - got, 0);
            if (n <= 0)
                break;
            got += static_cast<size_t>(n);
        }
        micros.push_back(Micros(start));
    }
    ::close(fd);
    // Waits for the echo thread before the listening socket it was given is closed.
    echo.join();
    ::close(listener);
    return Median(micros);
}

} // namespace

int main(int argc, char** argv) {
    const bool smoke =
        lumvw::bench::SmokeOption(argc, argv,
                                  "  Round trips of DICAPWhoAmI and of an asynchronous exchange against the in-process "
                                  "peer,\n  and a 10000-record form-2 list (smoke: 50 rounds, 1000 records).\n");
    const int rounds = smoke ? 50 : 2000;
    const int records = smoke ? 1000 : 10000;

    serverpeer::Fixture fixture;
    std::string error;
    // Three rules, one for each measurement. The fixed fields of a DICAPWhoAmI answer are a number
    // at 324 and the name at 328.
    const std::string rules = "[server]\ndata_only = yes\n" +
                              AnswerRule("who", 3001).Answer(340).U32(324, 1).Text(328, "alice").str() +
                              AnswerRule("async", 9901).Answer(328).str() + ListAnswer(records);
    if (!serverpeer::ParseFixture(rules, ".", &fixture, &error)) {
        std::fprintf(stderr, "fixture: %s\n", error.c_str());
        return 1;
    }
    serverpeer::ServerPeer peer(fixture);
    serverpeer::PeerOptions options;
    options.data_only = true;
    if (!peer.Start(options, &error)) {
        std::fprintf(stderr, "peer: %s\n", error.c_str());
        return 1;
    }
    PUMCVT* cv = lumc::MakeBareContext();
    cv->context->byteOrder = 1;
    cv->context->charsetCode = 31;
    lumc::PathEntry* path = nullptr;
    if (lumc::OpenDataPathForTest(cv, "127.0.0.1", peer.data_port(), &path) != 0) {
        std::fprintf(stderr, "no data path\n");
        return 1;
    }
    // Counts failed rounds of both loops plus one for a bad list run; a count above zero makes the
    // program return 1.
    int failures = 0;
    int32_t rcode = 0;
    char id[LUMVW_MSGID_SIZE], text[LUMVW_MSGTEXT_SIZE];

    std::vector<double> sync, async;
    for (int i = 0; i < rounds; ++i) {
        int32_t authority = 0;
        char name[LUMVW_TEXT_SIZE];
        const auto start = Clock::now();
        DICAPWhoAmI(cv, &rcode, &authority, name, id, text);
        sync.push_back(Micros(start));
        failures += rcode != 0;
    }
    for (int i = 0; i < rounds; ++i) {
        // The inner scope destroys the answer and the call before the clock is read, so releasing
        // them counts as part of the round trip.
        const auto start = Clock::now();
        {
            lumvw::Call call(cv, kAsyncRow, &rcode, id, text);
            lumvw::AnswerChain answer;
            call.Asynchronous(call.NewRequest(lumvw::kFixedRequestSize), &answer);
        }
        async.push_back(Micros(start));
        failures += rcode != 0;
    }
    const auto listStart = Clock::now();
    // The list's state between calls lives behind ca. It starts as NULL, which makes the first
    // call send the request; later calls read on from the answer already held.
    void* ca = nullptr;
    int read = 0;
    for (;;) {
        // A new Call for each record, as a client calling the API would cause, so the rate
        // includes the cost of the frame and not just the reading.
        lumvw::Call call(cv, kListRow, &rcode, id, text);
        uint32_t number = 0;
        std::string name;
        lumvw::ListForm2(
            call, lumvw::Form2Layout{lumvw::Form2Counters::kB}, 1, &ca,
            [](lumvw::Call& c, lumvw::AnswerChain* a) { return c.Synchronous(c.NewRequest(324), a); },
            [&](const lumvw::BlockReader& b, size_t at, size_t* size) {
                // Records vary in length, so the reader reports through *size how far this one
                // reaches: from its number at at, over the four bytes, to the offset Prefixed
                // gives back.
                size_t next = 0;
                if (!b.U32(at, &number) || !b.Prefixed(at + 4, &name, &next))
                    return false;
                *size = next - at;
                return true;
            });
        if (call.rcode() != 0)
            break;
        ++read;
    }
    const double listSeconds = Micros(listStart) / 1e6;
    // The list must end with 10, the code for no further record, after exactly the expected number
    // of records; another code or a short count adds one failure.
    failures += rcode != 10 || read != records;
    const double echo = EchoRoundTrip(rounds);
    lumc::DestroyContext(cv);
    peer.Stop();

    // A median lets a few slow rounds pass: with 50 rounds, 25 of them must exceed half a second
    // before the run fails.
    const double syncMedian = Median(sync), asyncMedian = Median(async);
    std::printf("DICAPWhoAmI round trip        median %9.1f us   loopback echo %7.1f us   ratio %5.1f\n", syncMedian,
                echo, echo > 0 ? syncMedian / echo : 0);
    std::printf("asynchronous exchange         median %9.1f us   loopback echo %7.1f us   ratio %5.1f\n", asyncMedian,
                echo, echo > 0 ? asyncMedian / echo : 0);
    std::printf("form-2 list of %d records     %9.0f records/s (%d read)\n", records,
                listSeconds > 0 ? read / listSeconds : 0, read);
    // A wait loop that pauses (or waits for the minute's full pass) shows as a round trip near
    // 1 s or 60 s.
    if (failures != 0 || syncMedian > 500000 || asyncMedian > 500000) {
        std::fprintf(stderr, "failed: %d failures, medians %.0f / %.0f us\n", failures, syncMedian, asyncMedian);
        return 1;
    }
    return 0;
}
