// Everything the peer saw and did, in order, for the tests' assertions and the log file.
//
// Each record is one line of the log file:
//   <microseconds since start> <kind> func=0x<FUNC_ID> op=0x<op> len=<length> <text> [hex=<bytes>]
// Blocks received carry their bytes in hex; passwords never appear (the logon records "xxxx").
// Tests query the records in process and wait for one to appear (WaitFor) instead of sleeping.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace serverpeer {

enum class RecordKind {
    kKeyConnect, // a key connection was accepted
    kKeyLine,    // a typed line (key code 125); text = the line
    kKeyRaw,     // raw key input (key code 96); bytes
    kAttention,
    kInterrupt,
    kScreen,      // a screen the peer sent; bytes
    kLogonOk,     // text = user
    kLogonFailed, // text = user and the screen sent
    kDataConnect,
    kBlock,     // a block received: func, op, length, bytes
    kAnswer,    // an answer sent: func, length = bytes of the whole chain, text = rule name
    kUnmatched, // a request no rule matched
    kShuffle,   // text = agreed/refused/closed and the key
    kEndOfSession,
    kDataClosed, // the peer closed the data channel; text = why
    kKeyClosed,
    kAytAnswered, // the echo came within the time-out
    kAytLate,
    kAytMissing,
    kCancelled, // a held command answered after the attention key or its time-out; text says which
    kTelnet,    // a TELNET negotiation of the client in terminal mode; text says which
    kGateway,   // one tunnel POST: text = command, path form, status
    kViolation, // a rule of the protocol the client broke; text says which
    kNote,      // anything else worth seeing in the log
    kPacket,    // the data bytes of a client packet as they came, before unshuffling ([server] log_packets)
};

std::string_view RecordKindName(RecordKind kind);

// How long a test waits at most for a record it expects: long enough for a machine loaded to several
// times its cores, and never spent when the record comes.
inline constexpr std::chrono::seconds kRecordWait{30};

struct LogRecord {
    int64_t micros = 0;
    RecordKind kind = RecordKind::kNote;
    uint32_t func = 0;
    uint16_t op = 0;
    uint32_t length = 0;
    std::string text;
    std::string bytes;

    std::string ToLine() const;
};

class RequestLog {
public:
    RequestLog();
    // Also writes every record as a line to `path` (appended, flushed per record).
    bool OpenFile(const std::string& path);

    void Add(LogRecord record);
    void Add(RecordKind kind, std::string text, std::string bytes = {});

    std::vector<LogRecord> Records() const;
    std::vector<LogRecord> Of(RecordKind kind) const;
    size_t Count(RecordKind kind) const;
    // Waits until `count` records satisfy `match` (records already there count); false after `timeout`.
    bool WaitFor(const std::function<bool(const LogRecord&)>& match, std::chrono::milliseconds timeout,
                 size_t count = 1) const;
    bool WaitFor(RecordKind kind, std::chrono::milliseconds timeout, size_t count = 1) const;

private:
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::vector<LogRecord> records_;
    std::ofstream file_;
    std::chrono::steady_clock::time_point start_;
};

std::string ToHex(std::string_view bytes);

} // namespace serverpeer
