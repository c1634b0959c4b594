/*
 * Exchanges length-prefixed records with a server over one stream socket. Records stay in host
 * order in memory: sending converts a copy, and receiving converts in place once the whole record
 * has arrived. Both directions loop over partial transfers, so a record may cross the socket in
 * pieces. Timeouts bound each wait for data, not a whole call.
 */
#include "aprclient.h"

#include <arpa/inet.h>
#include <errno.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

#include "al_apkind.h"
#include "ar_bigendian.h"
#include "qvshrsv.h"

namespace qv::ezrsv::testing {

int AprClient::ConnectLoopback(uint16_t port) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    struct sockaddr_in a {};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<struct sockaddr*>(&a), sizeof a) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

void AprClient::Close() {
    if (fd_ >= 0)
        close(fd_);
    // Makes a second call harmless, since the destructor closes again after an explicit Close.
    fd_ = -1;
}

int AprClient::Start(const char* program) {
    return Qv_ShrStartServInet(fd_, program, 0);
}

std::unique_ptr<APRDATA> AprClient::Request(uint16_t kind) {
    auto r = std::make_unique<APRDATA>();
    ALinitaprdata(r.get(), kind, AP_SENDER_RELAY);
    return r;
}

bool AprClient::Send(const APRDATA& record) {
    auto copy = std::make_unique<APRDATA>(record);
    // Read from the caller's record, because the length field in the copy is about to change byte
    // order.
    uint32_t length = qv::ezr::LoadHost32(record.data);
    ALhtonaprdata(copy.get());
    return SendRaw(std::string(reinterpret_cast<const char*>(copy->data), length));
}

bool AprClient::SendRaw(const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        // MSG_NOSIGNAL turns a write to a closed peer into a false result instead of a SIGPIPE
        // that would end the test process.
        ssize_t n = send(fd_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

bool AprClient::ReadExact(unsigned char* p, size_t n, int timeout_ms) {
    while (n > 0) {
        struct pollfd pf {
            fd_, POLLIN, 0
        };
        int ready = poll(&pf, 1, timeout_ms);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            return false;
        ssize_t got = recv(fd_, p, n, 0);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        p += got;
        n -= static_cast<size_t>(got);
    }
    return true;
}

int AprClient::Receive(APRDATA* record, int timeout_ms) {
    memset(record, 0, sizeof *record);
    struct pollfd pf {
        fd_, POLLIN, 0
    };
    // Only silence before the first byte is kTimedOut; a record that stalls midway ends as
    // kClosed. An interrupted poll falls through to ReadExact, which polls again.
    if (poll(&pf, 1, timeout_ms) == 0)
        return kTimedOut;
    if (!ReadExact(record->data, 4, timeout_ms))
        return kClosed;
    uint32_t length = 0;
    qv::ezr::GetBigEndian32(record->data, record->data + 4, &length);
    // The length counts its own 4 bytes, so a 100-byte record leaves 96 to read. The lower bound
    // also keeps length - 4 from wrapping around.
    if (length < AP_HEADER_SIZE || length > AP_RECORD_MAX)
        return kClosed;
    if (!ReadExact(record->data + 4, length - 4, timeout_ms))
        return kClosed;
    return ALntohaprdata(record) == 0 ? kReceived : kClosed;
}

int AprClient::ReceiveAnswer(APRLIST** list, int timeout_ms) {
    auto record = std::make_unique<APRDATA>();
    for (;;) {
        int rc = Receive(record.get(), timeout_ms);
        if (rc != kReceived)
            return rc;
        // Records appended before a later failure stay in the caller's list.
        if (ALaddaprlist(list, record.get()) != 0)
            return kClosed;
        if ((record->data[18] & AP_CONT_CONT) == 0)
            return kReceived;
    }
}

bool AprClient::WaitClosed(int timeout_ms) {
    unsigned char sink[4096];
    for (;;) {
        struct pollfd pf {
            fd_, POLLIN, 0
        };
        int ready = poll(&pf, 1, timeout_ms);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            return false;
        // Pending data must be drained first, as end of stream shows only after it.
        ssize_t got = recv(fd_, sink, sizeof sink, 0);
        if (got <= 0)
            return true;
    }
}

} // namespace qv::ezrsv::testing
