/*
 * Collects timestamped records in memory, optionally mirrors them to a file as text lines, and
 * lets other threads query or wait for them. Both ways of adding end in the same function, which
 * stamps the record, writes its line, stores it and wakes the waiters. One mutex guards the record
 * list and the file, and queries hand back copies, so callers can read results without holding the
 * lock.
 */
#include "request_log.h"

#include <cstdio>

namespace serverpeer {

std::string_view RecordKindName(RecordKind kind) {
    switch (kind) {
    case RecordKind::kKeyConnect:
        return "key-connect";
    case RecordKind::kKeyLine:
        return "key-line";
    case RecordKind::kKeyRaw:
        return "key-raw";
    case RecordKind::kAttention:
        return "attention";
    case RecordKind::kInterrupt:
        return "interrupt";
    case RecordKind::kScreen:
        return "screen";
    case RecordKind::kLogonOk:
        return "logon-ok";
    case RecordKind::kLogonFailed:
        return "logon-failed";
    case RecordKind::kDataConnect:
        return "data-connect";
    case RecordKind::kBlock:
        return "block";
    case RecordKind::kAnswer:
        return "answer";
    case RecordKind::kUnmatched:
        return "unmatched";
    case RecordKind::kShuffle:
        return "shuffle";
    case RecordKind::kEndOfSession:
        return "end-of-session";
    case RecordKind::kDataClosed:
        return "data-closed";
    case RecordKind::kKeyClosed:
        return "key-closed";
    case RecordKind::kAytAnswered:
        return "ayt-answered";
    case RecordKind::kAytLate:
        return "ayt-late";
    case RecordKind::kAytMissing:
        return "ayt-missing";
    case RecordKind::kCancelled:
        return "cancelled";
    case RecordKind::kTelnet:
        return "telnet";
    case RecordKind::kGateway:
        return "gateway";
    case RecordKind::kViolation:
        return "violation";
    case RecordKind::kPacket:
        return "packet";
    case RecordKind::kNote:
        return "note";
    }
    // Reached only for a value outside the enumerators. With no default case, compilers can warn
    // when a new kind lacks a name.
    return "?";
}

std::string ToHex(std::string_view bytes) {
    static const char kDigits[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    // The unsigned type keeps both digit indexes within 0 to 15: byte 0xAF gives 10 and 15, hence
    // "af".
    for (unsigned char c : bytes) {
        out.push_back(kDigits[c >> 4]);
        out.push_back(kDigits[c & 15]);
    }
    return out;
}

std::string LogRecord::ToLine() const {
    char head[96];
    // The fixed part takes at most 76 characters with the longest name, "end-of-session", so 96
    // bytes suffice; a much longer name would be cut short.
    std::snprintf(head, sizeof head, "%lld %s func=0x%x op=0x%x len=%u", static_cast<long long>(micros),
                  std::string(RecordKindName(kind)).c_str(), func, op, length);
    std::string line = head;
    if (!text.empty()) {
        line += ' ';
        // Keep one record per line whatever the text holds.
        for (char c : text)
            line += (c == '\n' || c == '\r') ? ' ' : c;
    }
    if (!bytes.empty())
        line += " hex=" + ToHex(bytes);
    return line;
}

RequestLog::RequestLog() : start_(std::chrono::steady_clock::now()) {}

bool RequestLog::OpenFile(const std::string& path) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Records added before this call stay in memory only. Binary mode keeps '\n' a single byte on
    // every platform.
    file_.open(path, std::ios::app | std::ios::binary);
    return static_cast<bool>(file_);
}

void RequestLog::Add(LogRecord record) {
    // Overwrites whatever time the caller put in the record.
    record.micros =
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start_).count();
    std::lock_guard<std::mutex> lock(mutex_);
    if (file_.is_open())
        file_ << record.ToLine() << '\n' << std::flush;
    records_.push_back(std::move(record));
    changed_.notify_all();
}

void RequestLog::Add(RecordKind kind, std::string text, std::string bytes) {
    LogRecord r;
    r.kind = kind;
    r.text = std::move(text);
    r.bytes = std::move(bytes);
    r.length = static_cast<uint32_t>(r.bytes.size());
    Add(std::move(r));
}

std::vector<LogRecord> RequestLog::Records() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return records_;
}

std::vector<LogRecord> RequestLog::Of(RecordKind kind) const {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<LogRecord> out;
    for (const auto& r : records_)
        if (r.kind == kind)
            out.push_back(r);
    return out;
}

size_t RequestLog::Count(RecordKind kind) const {
    // Takes no lock here, because Of() locks the same non-recursive mutex.
    return Of(kind).size();
}

// Calls `match` with the mutex held, so the predicate must not call back into this log.
bool RequestLog::WaitFor(const std::function<bool(const LogRecord&)>& match, std::chrono::milliseconds timeout,
                         size_t count) const {
    if (count == 0)
        return true;
    std::unique_lock<std::mutex> lock(mutex_);
    // An index stays valid when the vector grows during a wait. Together with `matched` it carries
    // over between wake-ups, so no record is tested twice and a spurious wake-up does no harm.
    size_t seen = 0;
    size_t matched = 0;
    auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        for (; seen < records_.size(); ++seen)
            if (match(records_[seen]) && ++matched >= count)
                return true;
        if (changed_.wait_until(lock, deadline) == std::cv_status::timeout) {
            // A record may have arrived just as the deadline passed, so the unseen ones get a last
            // look before giving up.
            for (; seen < records_.size(); ++seen)
                if (match(records_[seen]) && ++matched >= count)
                    return true;
            return false;
        }
    }
}

bool RequestLog::WaitFor(RecordKind kind, std::chrono::milliseconds timeout, size_t count) const {
    return WaitFor([kind](const LogRecord& r) { return r.kind == kind; }, timeout, count);
}

} // namespace serverpeer
