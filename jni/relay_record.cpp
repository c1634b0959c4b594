/*
 * Moves one record at a time over a stream socket and keeps a mutex-guarded set of descriptors.
 * Sending converts a private copy, so the caller's record stays in host order; receiving fills the
 * caller's buffer and converts it in place once the length has passed its check. Both loop over
 * partial transfers and tell a lost peer from other failures.
 */
#include "relay_record.h"

#include <errno.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <mutex>
#include <set>

namespace qv::relay {

namespace {

constexpr size_t kLengthSize = 4;

bool PeerGone(int error) {
    return error == EPIPE || error == ECONNRESET || error == ENOTCONN;
}

// 0 when all was read, 1 on a failure, 2 when the peer is gone (closed or reset).
int ReadExact(int socket, unsigned char* p, size_t n) {
    // A stream may deliver fewer bytes than asked, for example 1 and then 3 of a 4-byte length, so
    // p and n advance until nothing is left.
    while (n > 0) {
        ssize_t got = recv(socket, p, n, 0);
        if (got == 0)
            return 2;
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return PeerGone(errno) ? 2 : 1;
        }
        p += got;
        n -= static_cast<size_t>(got);
    }
    return 0;
}

std::mutex g_sockets_mutex;
std::set<int>& Sockets() {
    static std::set<int> sockets;
    return sockets;
}

} // namespace

int SendSvr(const APRDATA& record, int socket) {
    auto copy = std::make_unique<APRDATA>(record);
    // Taken while the copy is still in host order, which RecordLength expects.
    uint32_t length = RecordLength(*copy);
    if (length < AP_HEADER_SIZE || length > AP_RECORD_MAX)
        return kSendFailed;
    ALhtonaprdata(copy.get());
    const unsigned char* p = copy->data;
    size_t left = length;
    while (left > 0) {
        ssize_t sent = send(socket, p, left, MSG_NOSIGNAL);
        if (sent < 0) {
            if (errno == EINTR)
                continue;
            return PeerGone(errno) ? kSendPeerGone : kSendFailed;
        }
        p += sent;
        left -= static_cast<size_t>(sent);
    }
    return kSendOk;
}

int RecvSvr(APRDATA* buffer, int socket) {
    memset(buffer, 0, sizeof *buffer);
    int read = ReadExact(socket, buffer->data, kLengthSize);
    if (read != 0)
        return read == 2 ? kRecvLengthPeerGone : kRecvLengthFailed;
    uint32_t length = 0;
    qv::ezr::GetBigEndian32(buffer->data, buffer->data + kLengthSize, &length);
    if (length < AP_HEADER_SIZE || length > AP_RECORD_MAX)
        return kRecvMalformed;
    // The length counts its own 4 bytes: for 40, 36 remain. The check above bounds this write into
    // the buffer.
    read = ReadExact(socket, buffer->data + kLengthSize, length - kLengthSize);
    if (read != 0)
        return read == 2 ? kRecvRestPeerGone : kRecvRestFailed;
    // 1: a tag of no valid class; AP_REJECTED: a directory or value outside the record.
    if (ALntohaprdata(buffer) != 0)
        return kRecvMalformed;
    return kRecvOk;
}

void RegisterSocket(int socket) {
    std::lock_guard<std::mutex> lock(g_sockets_mutex);
    Sockets().insert(socket);
}

void ForgetSocket(int socket) {
    std::lock_guard<std::mutex> lock(g_sockets_mutex);
    Sockets().erase(socket);
}

bool IsOurSocket(int socket) {
    std::lock_guard<std::mutex> lock(g_sockets_mutex);
    return Sockets().count(socket) != 0;
}

void CloseSocket(int socket) {
    // Forgotten first, because after the close the system may give the number to another
    // descriptor, which IsOurSocket would then accept.
    ForgetSocket(socket);
    close(socket);
}

} // namespace qv::relay
