// The parameter packet against the in-process analysis-server peer on loopback: records per second
// for 100 000 records of one long and one 20-byte text, appended, sent to the peer's echo rule and
// read back. Beside it, the same bytes echoed over a bare loopback TCP connection as the yardstick.
//
// Usage: lumvw_packet_bench [smoke] (smoke: 10 000 records).
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "ana_packet.h"
#include "bench_smoke_option.h"
#include "client_context.h"
#include "lumvw.h"
#include "server_path.h"
#include "server_peer.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// One send call may take just part of the data, so the loop moves the pointer on by what was
// accepted until nothing is left. MSG_NOSIGNAL makes a closed connection come back as an error
// instead of a SIGPIPE that would end the process.
bool SendAll(int fd, const char* data, size_t n) {
    while (n > 0) {
        const ssize_t sent = ::send(fd, data, n, MSG_NOSIGNAL);
        if (sent <= 0)
            return false;
        data += sent;
        n -= static_cast<size_t>(sent);
    }
    return true;
}

// TCP is a byte stream, so one recv may return any part of what was sent. A return of 0 means the
// other side closed before n bytes had come, and counts as failure like an error.
bool RecvAll(int fd, char* data, size_t n) {
    while (n > 0) {
        const ssize_t got = ::recv(fd, data, n, 0);
        if (got <= 0)
            return false;
        data += got;
        n -= static_cast<size_t>(got);
    }
    return true;
}

// Seconds to send `bytes` bytes over loopback TCP and receive them echoed.
double BareEcho(size_t bytes) {
    int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    // The port stays 0, so bind picks a free one. getsockname then writes the chosen port back
    // into sa, which the connect below uses.
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof sa;
    ::bind(listener, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
    ::listen(listener, 1);
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&sa), &len);
    // The echo side takes in the whole payload before it sends anything back, so the measured time
    // holds two full transfers one after the other.
    std::thread echo([listener, bytes] {
        int fd = ::accept(listener, nullptr, nullptr);
        std::vector<char> buffer(bytes);
        if (RecvAll(fd, buffer.data(), bytes))
            SendAll(fd, buffer.data(), bytes);
        ::close(fd);
    });
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    ::connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
    std::vector<char> data(bytes, 'p');
    // The payload is built before the clock starts, so filling it is not part of the measured
    // time.
    const auto start = Clock::now();
    std::thread writer([&] { SendAll(fd, data.data(), bytes); });
    std::vector<char> back(bytes);
    RecvAll(fd, back.data(), bytes);
    const double seconds = Seconds(start);
    // The writer uses fd and data by reference, so it has to end before fd is closed and the
    // buffers go away. The echo thread is likewise joined before its listener is closed.
    writer.join();
    ::close(fd);
    echo.join();
    ::close(listener);
    return seconds;
}

} // namespace

int main(int argc, char** argv) {
    const bool smoke = lumvw::bench::SmokeOption(argc, argv,
                                                 "  Records per second of a parameter packet of 100000 records echoed "
                                                 "by the in-process peer\n  (smoke: 10000 records).\n");
    const uint32_t records = smoke ? 10000 : 100000;

    serverpeer::Fixture fixture;
    std::string error;
    // The rule answers func 0x99999999 with op 9917, the op passed to DICAPPacketSend below; the
    // two numbers must stay equal.
    const std::string rules = "[server]\ndata_only = yes\n[answer echo]\nfunc = 0x99999999\nop = 9917\necho = yes\n";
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
    int failures = 0;
    int32_t rcode = 0;
    char id[LUMVW_MSGID_SIZE], text[LUMVW_MSGTEXT_SIZE];
    // The NUL is part of the string, so size() is 21, and the same object serves as the append
    // source and as the text to compare with.
    const std::string record = std::string(20, 'r') + '\0';

    const auto start = Clock::now();
    DICParamPacket* packet = nullptr;
    DICAPPacketCreate(cv, &rcode, &packet, 1, 1, id, text);
    failures += rcode != 0;
    // The index is also the record's long, which lets the read loop check content and order. The
    // loop stops at the first bad rcode, so a failed append is counted once, after the loop.
    for (uint32_t i = 0; i < records && rcode == 0; ++i)
        DICAPPacketAppend(cv, &rcode, packet, record.data(), &i, id, text);
    failures += rcode != 0;
    DICAPPacketSend(cv, &rcode, packet, 9917, id, text);
    failures += rcode != 0;
    uint32_t read = 0;
    char texts[64];
    for (;;) {
        uint32_t value = 0;
        lumvw::PacketRead(cv, &rcode, packet, texts, sizeof texts, &value, 1, id, text);
        if (rcode != 0)
            break;
        // Record number `read` must carry that number and the 20-character text. A lost, repeated
        // or swapped record shows up here as a wrong value.
        failures += value != read || std::strcmp(texts, record.c_str()) != 0;
        ++read;
    }
    const double seconds = Seconds(start);
    // The read loop ends on any rcode but 0, and 10 is the normal end of the records. Another
    // rcode, or a count short of what was appended, is a failure.
    failures += rcode != 10 || read != records;
    DICAPPacketFree(cv, &rcode, &packet, id, text);
    lumc::DestroyContext(cv);
    peer.Stop();

    // The request's bytes: 4 + 21 per record, plus a 48-byte head per 32000-byte segment.
    const size_t bytes = size_t{records} * (4 + record.size()) * 32000 / (32000 - 48);
    // For 100000 records the size is 2500000 * 32000 / 31952 = 2503755 bytes, after integer
    // division.
    const double bare = BareEcho(bytes);
    // Our rate counts the records really read back, so a run that broke off is not credited with
    // the full number. The tests for 0 avoid a division by zero.
    const double ours = seconds > 0 ? read / seconds : 0;
    const double yardstick = bare > 0 ? records / bare : 0;
    std::printf("packet of %u records, echoed   %10.0f records/s   bare loopback echo %10.0f records/s   ratio %5.2f\n",
                records, ours, yardstick, yardstick > 0 ? ours / yardstick : 0);
    if (failures != 0) {
        std::fprintf(stderr, "failed: %d failures (%u of %u records read; %s)\n", failures, read, records, text);
        return 1;
    }
    return 0;
}
