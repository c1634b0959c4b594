#include "logcnvt_readlog.h"

#include <stdio.h> // getc_unlocked
#include <cstring>
#include <string>

#include "ar_alloc.h"
#include "logcnvt_qvatm.h"
#include "logcnvt_report.h"

namespace {

constexpr const char* kName = "ReadLogFile";
constexpr uint32_t kEntry = 10000;
constexpr uint32_t kEnd = 99999;
constexpr uint32_t kNotLoaded = 10100;
constexpr uint32_t kStampFailed = 10200;
constexpr uint32_t kNoMemory = 10300;
constexpr uint32_t kMsgNoMemory = 1010;
constexpr uint32_t kMsgQvatm = 3213;
constexpr uint32_t kMsgQvatmCall = 3214;
constexpr uint32_t kMsgConvert = 3216;
constexpr int kFailure = 255;

struct Piece {
    std::string raw;
    std::string converted;
    bool failed = false;
    std::string stamp;  // empty unless the piece begins a record
};

struct Reader {
    bool has_pending = false;
    Piece pending;
    bool line_start = true;
    int failures = 0;
    bool warned = false;
    int64_t record_length = 0;
    bool end_of_file = false;
};
Reader g;

bool IsStamp(const char* stamp) {
    size_t n = strnlen(stamp, QVATM_STAMP_SIZE);
    if (n != QVATM_STAMP_DIGITS) return false;
    for (size_t i = 0; i < n; ++i) {
        if (stamp[i] < '0' || stamp[i] > '9') return false;
    }
    return true;
}

// Like fgets: at most READLOG_PIECE_MAX bytes, ending after a LF; false at the end or an error.
// The log is read by this thread alone, so the stream's lock is not taken once per byte.
bool ReadPiece(FILE* file, std::string* piece) {
    piece->clear();
    int c;
    while (piece->size() < READLOG_PIECE_MAX && (c = getc_unlocked(file)) != EOF) {
        piece->push_back(static_cast<char>(c));
        if (c == '\n') break;
    }
    return !piece->empty();
}

char* HeapCopy(const std::string& text) {
    char* copy = static_cast<char*>(AR_opmalloc(text.size() + 1));
    if (copy != nullptr) std::memcpy(copy, text.data(), text.size() + 1);
    return copy;
}

size_t OutputSize(uint32_t from, uint32_t to, size_t length) {
    size_t size = 3 * length + 1;
    bool sjis_euc = (from == READLOG_CODE_SJIS && to == READLOG_CODE_EUC) ||
                    (from == READLOG_CODE_EUC && to == READLOG_CODE_SJIS);
    return sjis_euc && size < OPLJCODE_SJUJ_SIZE ? OPLJCODE_SJUJ_SIZE : size;
}

int Fail(uint32_t checkpoint) {
    LogcnvtTrace(1, kName, checkpoint, nullptr, 0);
    return kFailure;
}

}  // namespace

extern "C" {

char* ChangeCharCode(const OPLJCODE* converter, uint32_t from, uint32_t to, const char* text, char** out,
                     int supplied) {
    if (converter == nullptr || text == nullptr || out == nullptr || (supplied && *out == nullptr)) return nullptr;
    size_t length = std::strlen(text);
    if (!supplied) {
        *out = static_cast<char*>(AR_opcalloc(OutputSize(from, to, length), 1));
        if (*out == nullptr) {
            PrintMessage(stderr, kMsgNoMemory, "", nullptr);
            return nullptr;
        }
    }
    char* buffer = *out;
    char* result = buffer;
    using Convert = char* (*)(const OPLJCODE*, char*, const char*);
    Convert convert = nullptr;
    if (to == READLOG_CODE_UTF8) {
        convert = from == READLOG_CODE_EUC ? oplujto8j : from == READLOG_CODE_SJIS ? oplsjto8j : nullptr;
    } else if (to == READLOG_CODE_EUC) {
        convert = from == READLOG_CODE_UTF8 ? opl8jtouj : from == READLOG_CODE_SJIS ? oplsjtouj : nullptr;
    } else if (to == READLOG_CODE_SJIS) {
        convert = from == READLOG_CODE_UTF8 ? opl8jtosj : from == READLOG_CODE_EUC ? oplujtosj : nullptr;
    }
    if (convert == nullptr) {
        std::memcpy(buffer, text, length + 1);
        return buffer;
    }
    result = convert(converter, buffer, text);
    if (result == nullptr && !supplied && buffer[0] == '\0') {
        AR_opfree(buffer);
        *out = nullptr;
    }
    return result;
}

int ReadLogFile(CMDINFO* info, const OPTINFO* options, const LOGFILEINFO* entry, FILE* file, const char* path,
                char** raw, char** converted, char stamp[QVATM_STAMP_SIZE]) {
    (void)options;
    LogcnvtTrace(3, kName, kEntry, nullptr, 0);
    *raw = *converted = nullptr;
    stamp[0] = '\0';
    const char* cmdline = info->cmdline != nullptr ? info->cmdline : "";
    std::string record_raw, record_converted, record_stamp;
    int starts = 0;
    int64_t bytes = 0;
    int64_t pending_bytes = 0;
    bool next_found = false;
    if (g.has_pending) {
        record_raw = g.pending.raw;
        record_converted = g.pending.converted;
        record_stamp = g.pending.stamp;
        bytes = static_cast<int64_t>(g.pending.raw.size());
        starts = 1;
        g.has_pending = false;
    }
    std::string text;
    while (ReadPiece(file, &text)) {
        bytes += static_cast<int64_t>(text.size());
        bool begins_line = g.line_start;
        bool ends_line = text.back() == '\n' || std::feof(file);
        const int failures_before = g.failures;
        if (failures_before > 0 && !begins_line) {  // the rest of a line whose start failed
            g.line_start = ends_line;
            continue;
        }
        Piece piece;
        piece.raw = text;
        char* out = nullptr;
        char* done = ChangeCharCode(&info->jcode, entry->code, static_cast<uint32_t>(info->codetype), text.c_str(),
                                    &out, 0);
        piece.failed = done == nullptr;
        if (piece.failed) {
            ++g.failures;
            if (!g.warned) {
                PrintMessage(stderr, kMsgConvert, path, cmdline, nullptr);
                g.warned = true;
            }
        }
        if (out == nullptr || out[0] == '\0') {
            AR_opfree(out);
            g.line_start = ends_line;
            continue;
        }
        piece.converted = out;
        AR_opfree(out);
        if (begins_line) {
            if (!QvatmLoaded()) {
                PrintMessage(stderr, kMsgQvatm, nullptr);
                return Fail(kNotLoaded);
            }
            char found[QVATM_STAMP_SIZE] = {};
            char error[QVATM_ERROR_SIZE] = {};
            int32_t result = QvatmRecDateGet(piece.converted.c_str(), found, error);
            if (result != 0 && result != QVATM_CONTINUES) {
                std::string code = std::to_string(result);
                PrintMessage(stderr, kMsgQvatmCall, code.c_str(), path, cmdline, nullptr);
                return Fail(kStampFailed);
            }
            found[QVATM_STAMP_SIZE - 1] = '\0';
            if (result == 0 && IsStamp(found)) {
                piece.stamp = found;
                ++starts;
            }
        }
        g.line_start = ends_line;
        if (starts == 0) continue;  // lines before the first record start
        if (!piece.stamp.empty()) {
            // A record starts clean: only its own pieces count as its failures.
            g.failures = piece.failed ? 1 : 0;
            if (starts == 2) {
                g.pending = piece;
                g.has_pending = true;
                pending_bytes = static_cast<int64_t>(text.size());
                next_found = true;
                break;
            }
        } else if (failures_before > 0) {
            continue;  // a continuation line of a record that had a conversion failure
        }
        record_raw += piece.raw;
        record_converted += piece.converted;
        if (!piece.stamp.empty()) record_stamp = piece.stamp;
    }
    if (!next_found) {
        g.end_of_file = true;
        g.line_start = true;
        g.warned = false;
        g.failures = 0;
        if (record_raw.empty() || starts == 0) {
            g.record_length = 0;
            LogcnvtTrace(3, kName, kEnd, nullptr, 0);
            return 1;
        }
        g.record_length = bytes;
    } else {
        g.end_of_file = false;
        g.record_length = bytes - pending_bytes;
    }
    *raw = HeapCopy(record_raw);
    *converted = HeapCopy(record_converted);
    if (*raw == nullptr || *converted == nullptr) {
        AR_opfree(*raw);
        AR_opfree(*converted);
        *raw = *converted = nullptr;
        PrintMessage(stderr, kMsgNoMemory, cmdline, nullptr);
        return Fail(kNoMemory);
    }
    std::snprintf(stamp, QVATM_STAMP_SIZE, "%s", record_stamp.c_str());
    LogcnvtTrace(3, kName, kEnd, nullptr, 0);
    return 0;
}

int64_t ReadLogRecordLength(void) { return g.record_length; }
int ReadLogEndOfFile(void) { return g.end_of_file ? 1 : 0; }

int ReplaceLFtoSPACE(char* text, int with) {
    if (text == nullptr) return -1;
    int count = 0;
    size_t length = std::strlen(text);  // fixed first: the replacement may be a terminator
    for (size_t i = 0; i < length; ++i) {
        if (text[i] == '\r' || text[i] == '\n') {
            text[i] = static_cast<char>(with);
            ++count;
        }
    }
    return count;
}

}  // extern "C"
