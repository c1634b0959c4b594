/*
 * Answers HTTP POSTs that carry tunnel commands and relays their data to a server's key or data
 * channel. Serve cuts requests out of the byte stream, Handle checks the target and the command
 * head and applies a matching injected fault, and Command acts on the session named in the head. A
 * client opens a session, connects channels, exchanges bytes and closes it; the state lives in
 * sessions_, so these steps may come over different HTTP connections. A reader thread per key
 * connection fills a buffer that CollectKey drains, while data answers are read within the
 * request. Failures of a command travel in the reply head, under HTTP 200.
 */
#include "tunnel_gateway.h"

#include <sys/socket.h>

#include <chrono>
#include <condition_variable>
#include <cstring>

#include "byte_order.h"
#include "wire_format.h"

namespace serverpeer {

namespace {

using std::chrono::milliseconds;

constexpr size_t kMaxHttpHead = 64 * 1024;
constexpr size_t kMaxBody = 16 * 1024 * 1024;
// Applies to each single wait, so a kept-alive connection that stays silent this long is dropped
// too.
constexpr int kHttpReadTimeoutMs = 30000;
constexpr int kReaderPollMs = 100;
constexpr uint32_t kKeyChannel = 0;
constexpr uint32_t kDataChannel = 1;

bool EndsWith(std::string_view s, std::string_view tail) {
    return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

std::string Lower(std::string s) {
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // The cast matters: std::tolower is undefined for negative values, which a plain char above
    // 0x7F can have.
    return s;
}

const char* Reason(int status) {
    switch (status) {
    case 200:
        return "OK";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 407:
        return "Proxy Authentication Required";
    case 411:
        return "Length Required";
    case 501:
        return "Not Implemented";
    case 503:
        return "Service Unavailable";
    case 504:
        return "Gateway Timeout";
    default:
        return "Status";
    }
}

} // namespace

// Shared by the HTTP threads and the key reader. `m` guards the key fields and `data_mutex` the
// data socket, so a long data exchange does not hold up the key channel. Where mutex_ and `m` are
// both needed, mutex_ is taken first.
struct TunnelGateway::Session {
    std::mutex m;
    std::condition_variable cv;
    int key_fd = -1; // owned by the key reader thread, which closes it when it ends
    std::string key_buffer;
    // Starts true so that collecting before any key connection returns at once instead of waiting
    // out the time limit.
    bool key_closed = true;
    std::mutex data_mutex;
    Fd data;
};

TunnelGateway::TunnelGateway(RequestLog* log, GatewayTimings timings) : log_(log), timings_(timings) {}

TunnelGateway::~TunnelGateway() {
    Stop();
}

bool TunnelGateway::Start(const std::string& bind, uint16_t port, std::string* error) {
    listener_ = Listen(bind, port, &port_, error);
    if (!listener_.valid())
        return false;
    threads_.Spawn([this] {
        AcceptLoop(listener_.get(), wake_.read_fd(), &connections_, &threads_, [this](Fd fd) { Serve(std::move(fd)); });
    });
    return true;
}

// A second call returns at once, even while the first is still joining. mutex_ is let go before
// the join because request threads take it in Find and Handle and could not finish otherwise. The
// sessions are cleared last, when no thread uses them any more, which also closes their data
// sockets.
void TunnelGateway::Stop() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (stopping_)
            return;
        stopping_ = true;
        for (auto& [id, s] : sessions_) {
            std::lock_guard<std::mutex> sl(s->m);
            // Key sockets are not in connections_, so they are shut down here; the reader threads
            // then close them.
            if (s->key_fd >= 0)
                ::shutdown(s->key_fd, SHUT_RDWR);
        }
    }
    wake_.Signal();
    connections_.ShutdownAll();
    threads_.JoinAll();
    std::lock_guard<std::mutex> lock(mutex_);
    sessions_.clear();
}

void TunnelGateway::InjectFault(const GatewayFault& fault) {
    std::lock_guard<std::mutex> lock(mutex_);
    faults_.push_back(fault);
}

std::shared_ptr<TunnelGateway::Session> TunnelGateway::Find(uint32_t id) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = sessions_.find(id);
    return it == sessions_.end() ? nullptr : it->second;
}

// Serves the POSTs of one HTTP connection (kept alive until the client closes it).
void TunnelGateway::Serve(Fd fd) {
    // Kept across requests: bytes received beyond one request are the start of the next.
    std::string in;
    for (;;) {
        size_t head_end;
        while ((head_end = in.find("\r\n\r\n")) == std::string::npos) {
            // The size is tested before each read, so the buffer can pass the limit by one read of
            // up to 4096 bytes.
            if (in.size() > kMaxHttpHead || WaitReadable(fd.get(), wake_.read_fd(), kHttpReadTimeoutMs) != 1)
                goto done;
            char buf[4096];
            ssize_t n = ::recv(fd.get(), buf, sizeof buf, 0);
            if (n <= 0)
                goto done;
            in.append(buf, static_cast<size_t>(n));
        }
        {
            std::string head = in.substr(0, head_end);
            in.erase(0, head_end + 4);
            size_t line_end = head.find("\r\n");
            std::string request_line = head.substr(0, line_end);
            // For "POST /x HTTP/1.1" the first space is at 4 and the last at 7, which gives the
            // two characters "/x". With fewer than two spaces the target is empty, and Handle
            // answers 404.
            size_t sp1 = request_line.find(' '), sp2 = request_line.rfind(' ');
            std::string method = request_line.substr(0, sp1);
            std::string target =
                sp1 == std::string::npos || sp2 <= sp1 ? "" : request_line.substr(sp1 + 1, sp2 - sp1 - 1);
            // -1 means that no length was given, while 0 is a valid length for an empty body.
            long long length = -1;
            bool close_after = false;
            size_t pos = line_end == std::string::npos ? head.size() : line_end + 2;
            while (pos < head.size()) {
                size_t e = head.find("\r\n", pos);
                std::string line = head.substr(pos, e == std::string::npos ? std::string::npos : e - pos);
                pos = e == std::string::npos ? head.size() : e + 2;
                size_t colon = line.find(':');
                if (colon == std::string::npos)
                    continue;
                std::string name = Lower(line.substr(0, colon));
                std::string value = line.substr(colon + 1);
                while (!value.empty() && value.front() == ' ')
                    value.erase(0, 1);
                if (name == "content-length")
                    length = std::atoll(value.c_str());
                if (name == "connection" && Lower(value).find("close") != std::string::npos)
                    close_after = true;
            }
            int status = 200;
            std::string body;
            if (method != "POST") {
                status = 405;
                log_->Add(RecordKind::kGateway, "method " + method + " refused");
            } else if (length < 0 || static_cast<size_t>(length) > kMaxBody) {
                status = 411;
                log_->Add(RecordKind::kViolation, "POST without a usable Content-Length");
                // Without a length the end of the body is unknown, so the next request could not
                // be found in the stream.
                close_after = true;
            } else {
                while (in.size() < static_cast<size_t>(length)) {
                    if (WaitReadable(fd.get(), wake_.read_fd(), kHttpReadTimeoutMs) != 1)
                        goto done;
                    char buf[4096];
                    ssize_t n = ::recv(fd.get(), buf, sizeof buf, 0);
                    if (n <= 0)
                        goto done;
                    in.append(buf, static_cast<size_t>(n));
                }
                std::string request_body = in.substr(0, static_cast<size_t>(length));
                in.erase(0, static_cast<size_t>(length));
                body = Handle(target, request_body, &status);
            }
            std::string response =
                "HTTP/1.1 " + std::to_string(status) + " " + Reason(status) +
                "\r\nContent-Type: application/octet-stream\r\nContent-Length: " + std::to_string(body.size()) +
                "\r\n" + (close_after ? "Connection: close\r\n" : "") + "\r\n" + body;
            if (!SendAll(fd.get(), response) || close_after)
                goto done;
        }
    }
done:
    // Must come before `fd` closes on return; the number could otherwise be reused while still in
    // the set, and Stop would shut down a stranger's connection.
    connections_.Remove(fd.get());
}

// Returns the HTTP body: an encoded head followed by the command's output. It is empty when
// *http_status is set to an error, and otherwise the caller's 200 stands, even if the command
// fails.
std::string TunnelGateway::Handle(const std::string& raw_target, const std::string& body, int* http_status) {
    std::string target = raw_target;
    bool proxied = target.rfind("http://", 0) == 0;
    if (proxied) {
        size_t slash = target.find('/', 7);
        target = slash == std::string::npos ? "/" : target.substr(slash);
    }
    std::string form, query;
    size_t is = target.find("/PelTunnelIS.dll?");
    if (is != std::string::npos) {
        form = "IS";
        query = target.substr(is + std::strlen("/PelTunnelIS.dll?"));
    } else if (EndsWith(target, "/servlet/PelTunnelSV")) {
        form = "SV";
    } else if (EndsWith(target, "/PelTunnelNS")) {
        form = "NS";
    } else {
        *http_status = 404;
        log_->Add(RecordKind::kGateway, "unknown target " + raw_target);
        return {};
    }
    std::string where = " form=" + form + (proxied ? " proxied" : "");
    std::optional<CommHead> head = DecodeCommHead(body);
    if (!head) {
        *http_status = 400;
        log_->Add(RecordKind::kViolation, "tunnel body shorter than 32 bytes" + where);
        return {};
    }
    std::string data = body.substr(kCommHeadSize);
    if (head->length != data.size()) {
        log_->Add(RecordKind::kViolation, head->command + ": head announces " + std::to_string(head->length) +
                                              " data bytes, " + std::to_string(data.size()) + " came");
        // Extra bytes are cut and missing ones are not padded: with 10 announced, 14 received
        // become 10 and 6 stay 6. The command still runs after the violation is logged.
        data.resize(std::min<size_t>(data.size(), head->length));
    }
    // Only the IS form repeats the command in its query. A mismatch is logged, and the command in
    // the body is the one that runs.
    if (form == "IS" && query != head->command)
        log_->Add(RecordKind::kViolation, "query '" + query + "' but the body names '" + head->command + "'");
    if (head->status != 0)
        log_->Add(RecordKind::kViolation, head->command + ": request status not 0");

    std::optional<GatewayFault> fault;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (auto it = faults_.begin(); it != faults_.end(); ++it)
            if (it->command.empty() || it->command == head->command) {
                // Copied before the count drops, since the entry may be erased next. The first
                // match in injection order wins, and an empty command matches every request. A
                // count of 2 hits two matching requests and is then gone; a count of 0 still hits
                // one.
                fault = *it;
                if (--it->count <= 0)
                    faults_.erase(it);
                break;
            }
    }
    // Serves as a sleep that Stop can cut short: the wake pipe itself is the descriptor waited on.
    // A fault with nothing but a delay then lets the command run as usual.
    if (fault && fault->delay_ms > 0)
        WaitReadable(wake_.read_fd(), -1, fault->delay_ms);
    CommHead reply;
    reply.command = head->command;
    reply.session = head->session;
    std::string out;
    std::string outcome;
    // The HTTP status, short head and tunnel status faults all answer without running the command,
    // so the session stays as it was.
    if (fault && fault->http_status != 0) {
        *http_status = fault->http_status;
        log_->Add(RecordKind::kGateway,
                  head->command + where + " http=" + std::to_string(fault->http_status) + " (fault)");
        return {};
    }
    if (fault && fault->short_head) {
        log_->Add(RecordKind::kGateway, head->command + where + " short head (fault)");
        return EncodeCommHead(reply).substr(0, 20);
    }
    if (fault && fault->status != 0) {
        reply.status = fault->status;
        outcome = " (fault)";
    } else {
        out = Command(*head, data, &reply.status, &reply.session);
    }
    reply.length = static_cast<uint32_t>(out.size());
    if (fault && fault->short_data) {
        // The command has run and its whole output is sent, but the head announces 10 bytes more:
        // 30 bytes of output go out as 40. The HTTP Content-Length still fits the real body, so
        // only the tunnel layer sees the shortage.
        reply.length += 10;
        outcome = " short data (fault)";
    }
    LogRecord rec;
    rec.kind = RecordKind::kGateway;
    rec.length = static_cast<uint32_t>(data.size());
    rec.text = head->command + where + " session=" + std::to_string(reply.session) +
               " status=" + std::to_string(reply.status) + " out=" + std::to_string(out.size()) + outcome;
    rec.bytes = data;
    log_->Add(std::move(rec));
    return EncodeCommHead(reply) + out;
}

// Takes what the key channel has buffered, once it falls quiet. It waits up to first_wait_ms for a
// first byte, then until quiet_ms pass without growth, and each arrival restarts that time. With a
// quiet_ms of 50 and pieces at 0, 30 and 60 ms it returns at about 110 ms. An empty result means
// that nothing came in time or that the channel is closed. The waits release the lock, so the
// reader can append meanwhile.
std::string TunnelGateway::CollectKey(Session& s, int first_wait_ms) {
    std::unique_lock<std::mutex> lock(s.m);
    s.cv.wait_for(lock, milliseconds(first_wait_ms), [&] { return !s.key_buffer.empty() || s.key_closed; });
    if (!s.key_buffer.empty()) {
        for (;;) {
            size_t before = s.key_buffer.size();
            if (!s.cv.wait_for(lock, milliseconds(timings_.quiet_ms),
                               [&] { return s.key_buffer.size() != before || s.key_closed; }))
                break;
            if (s.key_closed)
                break;
        }
    }
    std::string out;
    out.swap(s.key_buffer);
    return out;
}

std::string TunnelGateway::Command(const CommHead& head, const std::string& data, uint32_t* status,
                                   uint32_t* session_id) {
    const std::string& cmd = head.command;
    // The one command that needs no existing session; its new number goes back in the reply head.
    if (cmd == "OpenSession") {
        std::lock_guard<std::mutex> lock(mutex_);
        *session_id = next_session_++;
        sessions_[*session_id] = std::make_shared<Session>();
        return {};
    }
    std::shared_ptr<Session> s = Find(head.session);
    if (!s) {
        *status = kGatewayBadSession;
        return {};
    }
    // Only shuts the socket down, which ends the reader's wait; the reader then closes the
    // descriptor it owns. Clearing key_fd here keeps later requests from sending on it.
    auto close_key = [&] {
        std::lock_guard<std::mutex> lock(s->m);
        if (s->key_fd >= 0)
            ::shutdown(s->key_fd, SHUT_RDWR);
        s->key_fd = -1;
    };
    if (cmd == "CloseSession") {
        close_key();
        {
            std::lock_guard<std::mutex> lock(s->data_mutex);
            s->data.Reset();
        }
        std::lock_guard<std::mutex> lock(mutex_);
        // Drops only the map's reference; the reader thread holds its own and can still finish
        // with the session.
        sessions_.erase(head.session);
        return {};
    }
    if (cmd == "Connect") {
        std::optional<ConnectTarget> t = ParseConnectData(data);
        if (!t || t->port <= 0 || t->port > 65535 || (t->channel != 0 && t->channel != 1)) {
            *status = kGatewayBadData;
            return {};
        }
        // Keeps the gateway on this machine. A host name other than "localhost" is refused as
        // well, even if it would resolve to a loopback address.
        if (!IsLoopbackName(t->server)) {
            log_->Add(RecordKind::kNote, "gateway refuses to dial " + t->server);
            *status = kGatewayTargetRefused;
            return {};
        }
        Fd c = serverpeer::Connect(t->server, static_cast<uint16_t>(t->port));
        if (!c.valid()) {
            *status = kGatewayConnectFailed;
            return {};
        }
        if (static_cast<uint32_t>(t->channel) == kDataChannel) {
            std::lock_guard<std::mutex> lock(s->data_mutex);
            // The move closes any earlier data connection. No bytes are collected, since the data
            // channel is read only in RequestData.
            s->data = std::move(c);
            return {};
        }
        close_key();
        {
            std::lock_guard<std::mutex> lock(s->m);
            s->key_fd = c.get();
            s->key_closed = false;
            s->key_buffer.clear();
        }
        // From here the reader thread owns the descriptor, and the session keeps only its number.
        int fd = c.Release();
        // The reader keeps what the server sends on the key channel until an exchange takes it.
        threads_.Spawn([this, s, fd] {
            // Declared first and so destroyed last: the descriptor closes after key_fd has stopped
            // naming it.
            Fd own(fd);
            for (;;) {
                int r = WaitReadable(fd, wake_.read_fd(), kReaderPollMs);
                if (r < 0)
                    break;
                if (r == 0)
                    continue;
                char buf[4096];
                ssize_t n = ::recv(fd, buf, sizeof buf, 0);
                std::lock_guard<std::mutex> lock(s->m);
                if (n <= 0)
                    break;
                s->key_buffer.append(buf, static_cast<size_t>(n));
                s->cv.notify_all();
            }
            std::lock_guard<std::mutex> lock(s->m);
            s->key_closed = true;
            // A newer Connect may already have put its own descriptor here, which must stay.
            if (s->key_fd == fd)
                s->key_fd = -1;
            s->cv.notify_all();
        });
        return CollectKey(*s, timings_.first_bytes_ms);
    }
    if (cmd == "Disconnect") {
        std::optional<int> channel = ParseDisconnectData(data);
        if (!channel || (*channel != 0 && *channel != 1)) {
            *status = kGatewayBadData;
        } else if (static_cast<uint32_t>(*channel) == kKeyChannel) {
            close_key();
        } else {
            std::lock_guard<std::mutex> lock(s->data_mutex);
            s->data.Reset();
        }
        return {};
    }
    if (cmd == "Request" || cmd == "SendQD" || cmd == "ReceiveQD") {
        if (cmd != "ReceiveQD") {
            int fd;
            {
                std::lock_guard<std::mutex> lock(s->m);
                fd = s->key_fd;
            }
            if (fd < 0 || !SendAll(fd, data)) {
                *status = kGatewayChannelClosed;
                return {};
            }
            if (cmd == "SendQD")
                return {};
        }
        // Request waits for the server's reaction to what it sent. ReceiveQD passes 0 and returns
        // at once if nothing is buffered; otherwise it still waits for the quiet time.
        return CollectKey(*s, cmd == "Request" ? timings_.first_bytes_ms : 0);
    }
    if (cmd == "RequestData") {
        // Held for the whole exchange, so two requests on one session cannot mix their packets. A
        // Disconnect of the data channel waits for it too.
        std::lock_guard<std::mutex> lock(s->data_mutex);
        if (!s->data.valid() || !SendAll(s->data.get(), data)) {
            *status = kGatewayChannelClosed;
            return {};
        }
        std::string out;
        size_t at = 0; // start of the packet being read
        // One limit for the whole answer, not for each read.
        auto deadline = std::chrono::steady_clock::now() + milliseconds(timings_.data_timeout_ms);
        for (;;) {
            uint16_t remaining = 0, length = 0;
            // Each packet starts with two little-endian words, the first telling whether more
            // packets follow and the second its body length. `at` moves on only when a packet is
            // complete, and a first word of 0 marks the last one. Bytes received after that packet
            // are not returned.
            if (GetLe16(out, at, &remaining) && GetLe16(out, at + 2, &length) &&
                out.size() >= at + kPacketHeaderSize + length) {
                at += kPacketHeaderSize + length;
                if (remaining == 0)
                    return out.substr(0, at);
                continue;
            }
            int left = static_cast<int>(
                std::chrono::duration_cast<milliseconds>(deadline - std::chrono::steady_clock::now()).count());
            char buf[4096];
            ssize_t n = left > 0 && WaitReadable(s->data.get(), wake_.read_fd(), left) == 1
                            ? ::recv(s->data.get(), buf, sizeof buf, 0)
                            : -1;
            // Time-out, stop, read error and a closed server all end here with the same status,
            // and a partly received answer is discarded.
            if (n <= 0) {
                *status = kGatewayServerClosed;
                return {};
            }
            out.append(buf, static_cast<size_t>(n));
        }
    }
    *status = kGatewayBadCommand;
    log_->Add(RecordKind::kViolation, "unknown tunnel command '" + cmd + "'");
    return {};
}

} // namespace serverpeer
