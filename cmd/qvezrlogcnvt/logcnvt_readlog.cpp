#include "logcnvt_readlog.h"

#include <stdio.h> // getc_unlocked
#include <algorithm>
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
constexpr uint32_t kMsgUnendedLine = 3230;
constexpr int kFailure = 255;

// The first piece of the next record, read while looking for the end of the current one.
struct Piece {
    std::string raw;
    std::string converted;
    size_t replaced = 0; // in the copy
    char stamp[QVATM_STAMP_SIZE] = {};
};

// A text built in a heap block (AR_opmalloc) that is handed out as it is: a record is never
// copied whole, so that it costs its own bytes once. Large blocks grow in place where the system
// can (realloc), and are cut to their text when handed out.
class HeapText {
public:
    HeapText() = default;
    HeapText(const HeapText&) = delete;
    HeapText& operator=(const HeapText&) = delete;
    ~HeapText() { AR_opfree(data_); }
    size_t size() const { return size_; }
    const char* data() const { return data_ != nullptr ? data_ : ""; }
    void clear() { size_ = 0; }
    void resize_down(size_t size) { size_ = std::min(size, size_); }
    // False when memory is short (the text stays as it was).
    bool append(const char* bytes, size_t n) {
        if (!reserve(size_ + n))
            return false;
        std::memcpy(data_ + size_, bytes, n);
        size_ += n;
        return true;
    }
    // Room for `size` bytes and a terminator; the block of a text that grows doubles.
    bool reserve(size_t size) {
        if (data_ != nullptr && size < room_)
            return true;
        size_t room = std::max({size + 1, 2 * room_, size_t{256}});
        char* grown = static_cast<char*>(AR_oprealloc(data_, room));
        if (grown == nullptr && room > size + 1)
            grown = static_cast<char*>(AR_oprealloc(data_, room = size + 1));
        if (grown == nullptr)
            return false;
        data_ = grown;
        room_ = room;
        return true;
    }
    char* raw_block() { return data_; }
    void set_size(size_t size) { size_ = size; }
    // The terminated text for the caller, who owns it from here; the text starts again empty.
    // NULL when memory is short.
    char* release() {
        if (!reserve(size_))
            return nullptr;
        data_[size_] = '\0';
        char* text = data_;
        if (room_ > size_ + 1 + kSlack) {
            // A block far larger than its text (a long record, or a copy's worst-case room) gives
            // the rest back.
            if (char* cut = static_cast<char*>(AR_oprealloc(text, size_ + 1)))
                text = cut;
        }
        data_ = nullptr;
        size_ = room_ = 0;
        return text;
    }

private:
    static constexpr size_t kSlack = 64 * 1024;
    char* data_ = nullptr;
    size_t size_ = 0;
    size_t room_ = 0;
};

// The piece buffers live as long as the process; the record texts are handed out.
struct Reader {
    bool has_pending = false;
    Piece pending;
    bool line_start = true;
    bool warned = false;
    std::string warned_path; // the raw log that 3216 was last printed for (kept past its end)
    int64_t record_length = 0;
    bool end_of_file = false;
    bool take_unended = false;
    bool line_left = false;
    bool handed_in_file = false; // a record of this raw log was handed out
    const char* last_raw = nullptr; // the raw text last handed out, and its bytes
    size_t last_raw_length = 0;
    char text[READLOG_PIECE_SIZE];
    std::string converted; // a piece in the tool set's code type
    HeapText record_raw, record_converted;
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

// Like fgets: at most READLOG_PIECE_MAX bytes into `text`, ending after a LF and terminated; the
// bytes read (a NUL among them stays), 0 at the end or an error. The log is read by this thread
// alone, so the stream's lock is not taken. With glibc the piece is cut from the stream's buffer in
// one look for the LF (as getc_unlocked itself takes its bytes from there); elsewhere byte by byte.
size_t ReadPiece(FILE* file, char* text) {
    size_t n = 0;
    while (n < READLOG_PIECE_MAX) {
#ifdef __GLIBC__
        if (file->_IO_read_ptr < file->_IO_read_end) {
            size_t take = std::min(static_cast<size_t>(file->_IO_read_end - file->_IO_read_ptr), READLOG_PIECE_MAX - n);
            const void* lf = std::memchr(file->_IO_read_ptr, '\n', take);
            if (lf != nullptr) take = static_cast<size_t>(static_cast<const char*>(lf) - file->_IO_read_ptr) + 1;
            std::memcpy(text + n, file->_IO_read_ptr, take);
            file->_IO_read_ptr += take;
            n += take;
            if (lf != nullptr) break;
            continue;
        }
#endif
        int c = getc_unlocked(file); // refills an empty buffer
        if (c == EOF) break;
        text[n++] = static_cast<char>(c);
        if (c == '\n') break;
    }
    text[n] = '\0';
    return n;
}

size_t OutputSize(uint32_t from, uint32_t to, size_t length) {
    size_t size = 3 * length + 1;
    bool sjis_euc = (from == READLOG_CODE_SJIS && to == READLOG_CODE_EUC) ||
                    (from == READLOG_CODE_EUC && to == READLOG_CODE_SJIS);
    return sjis_euc && size < OPLJCODE_SJUJ_SIZE ? OPLJCODE_SJUJ_SIZE : size;
}

// A copy from one code into another with nothing to convert: each NUL is "?" (or U+FFFD in
// UTF-8), as a text holds none; the rest as it stands.
size_t CopyReplacingNul(uint32_t to, const char* text, size_t length, char* out) {
    const char* replacement = to == READLOG_CODE_UTF8 ? "\xEF\xBF\xBD" : "?";
    size_t replaced = 0;
    char* at = out;
    for (const char* p = text, *end = text + length; p < end;) {
        const void* nul = std::memchr(p, '\0', static_cast<size_t>(end - p));
        const char* run_end = nul != nullptr ? static_cast<const char*>(nul) : end;
        std::memcpy(at, p, static_cast<size_t>(run_end - p));
        at += run_end - p;
        if (run_end == end)
            break;
        at = std::strcpy(at, replacement) + std::strlen(replacement);
        ++replaced;
        p = run_end + 1;
    }
    *at = '\0';
    return replaced;
}

using Replacing = size_t (*)(const OPLJCODE*, char*, const char*, size_t);

// The conversion from `from` to `to`; NULL where the text is taken as it stands.
Replacing ConversionOf(uint32_t from, uint32_t to) {
    if (to == READLOG_CODE_UTF8)
        return from == READLOG_CODE_EUC ? oplujto8j_replacing : from == READLOG_CODE_SJIS ? oplsjto8j_replacing : nullptr;
    if (to == READLOG_CODE_EUC)
        return from == READLOG_CODE_UTF8 ? opl8jtouj_replacing : from == READLOG_CODE_SJIS ? oplsjtouj_replacing : nullptr;
    if (to == READLOG_CODE_SJIS)
        return from == READLOG_CODE_UTF8 ? opl8jtosj_replacing : from == READLOG_CODE_EUC ? oplujtosj_replacing : nullptr;
    return nullptr;
}

// The piece in the tool set's code type into g.converted; the replacements it needed.
size_t ConvertPiece(const OPLJCODE* converter, uint32_t from, uint32_t to, const char* text, size_t length) {
    g.converted.resize(ChangeCharCodeSize(from, to, length));
    size_t replaced = ChangeCharCodeReplacing(converter, from, to, text, length, g.converted.data());
    g.converted.resize(std::strlen(g.converted.c_str()));
    return replaced;
}

int Fail(uint32_t checkpoint) {
    LogcnvtTrace(1, kName, checkpoint, nullptr, 0);
    return kFailure;
}

}  // namespace

extern "C" {

char* ChangeCharCode(const OPLJCODE* converter, uint32_t from, uint32_t to, const char* text, char** out,
                     int supplied, size_t* replaced) {
    if (replaced != nullptr)
        *replaced = 0;
    if (converter == nullptr || text == nullptr || out == nullptr || (supplied && *out == nullptr))
        return nullptr;
    size_t length = std::strlen(text);
    if (!supplied) {
        *out = static_cast<char*>(AR_opmalloc(ChangeCharCodeSize(from, to, length)));
        if (*out == nullptr) {
            PrintMessage(stderr, kMsgNoMemory, "", nullptr);
            return nullptr;
        }
    }
    size_t count = ChangeCharCodeReplacing(converter, from, to, text, length, *out);
    if (replaced != nullptr)
        *replaced = count;
    return *out;
}

size_t ChangeCharCodeReplacing(const OPLJCODE* converter, uint32_t from, uint32_t to, const char* text,
                               size_t length, char* out) {
    if (out == nullptr)
        return 0;
    if (text == nullptr) {
        out[0] = '\0';
        return 0;
    }
    // UTF-8 is what the normalized logs hold, so nothing else comes out: a text taken as it stands
    // (code 4, UTF-8 itself) is checked to be UTF-8.
    if (to == READLOG_CODE_UTF8 && from != READLOG_CODE_EUC && from != READLOG_CODE_SJIS)
        return opl8jto8j_replacing(out, text, length);
    Replacing convert = ConversionOf(from, to);
    if (convert == nullptr)
        return CopyReplacingNul(to, text, length, out);
    return convert(converter, out, text, length);
}

size_t ChangeCharCodeSize(uint32_t from, uint32_t to, size_t length) {
    // A copy needs no more room than its text (a NUL becomes one "?"); into UTF-8 every byte may
    // become a replacement.
    if (to == READLOG_CODE_UTF8)
        return 3 * length + 1;
    return ConversionOf(from, to) == nullptr ? length + 1 : OutputSize(from, to, length);
}

int ReadLogFile(CMDINFO* info, const OPTINFO* options, const LOGFILEINFO* entry, FILE* file, const char* path,
                char** raw, char** converted, char stamp[QVATM_STAMP_SIZE]) {
    (void)options;
    LogcnvtTrace(3, kName, kEntry, nullptr, 0);
    *raw = *converted = nullptr;
    stamp[0] = '\0';
    const char* cmdline = info->cmdline != nullptr ? info->cmdline : "";
    const uint32_t to = static_cast<uint32_t>(info->codetype);
    HeapText& record_raw = g.record_raw;
    HeapText& record_converted = g.record_converted;
    auto no_memory = [&]() {
        record_raw.clear();
        record_converted.clear();
        PrintMessage(stderr, kMsgNoMemory, cmdline, nullptr);
        return Fail(kNoMemory);
    };
    char record_stamp[QVATM_STAMP_SIZE] = {};
    record_raw.clear();
    record_converted.clear();
    g.line_left = false;
    int starts = 0;
    int64_t bytes = 0;
    int64_t pending_bytes = 0;
    bool next_found = false;
    size_t replaced = 0; // in the record's copy
    // A piece of the record ended inside its line (a line longer than a piece), maybe inside a
    // character: the copy is then made anew from the whole record.
    bool cut = false;
    // The line being read: where it began in the record's texts, its bytes read in this call, and
    // whether its last piece ended with a LF.
    size_t line_raw = 0, line_converted = 0;
    int64_t line_bytes = 0;
    bool line_ended = true;
    if (g.has_pending) {
        if (!record_raw.append(g.pending.raw.data(), g.pending.raw.size()) ||
            !record_converted.append(g.pending.converted.data(), g.pending.converted.size()))
            return no_memory();
        std::memcpy(record_stamp, g.pending.stamp, sizeof record_stamp);
        replaced = g.pending.replaced;
        bytes = line_bytes = static_cast<int64_t>(g.pending.raw.size());
        line_ended = !g.pending.raw.empty() && g.pending.raw.back() == '\n';
        cut = !g.line_start;
        starts = 1;
        g.has_pending = false;
    }
    char* text = g.text;
    size_t length;
    while ((length = ReadPiece(file, text)) > 0) {
        bytes += static_cast<int64_t>(length);
        bool begins_line = g.line_start;
        line_ended = text[length - 1] == '\n';
        bool at_end = feof_unlocked(file) != 0;
        if (begins_line) {
            line_raw = record_raw.size();
            line_converted = record_converted.size();
            line_bytes = 0;
        }
        line_bytes += static_cast<int64_t>(length);
        size_t piece_replaced = ConvertPiece(&info->jcode, entry->code, to, text, length);
        char found[QVATM_STAMP_SIZE] = {};
        bool begins_record = false;
        if (begins_line && !g.converted.empty()) {
            if (!QvatmLoaded()) {
                PrintMessage(stderr, kMsgQvatm, nullptr);
                return Fail(kNotLoaded);
            }
            // Room for the library's text, which this reader never reads: emptied, not cleared
            // whole, since every line comes through here.
            char error[QVATM_ERROR_SIZE];
            error[0] = '\0';
            int32_t result = QvatmRecDateGet(g.converted.c_str(), found, error);
            if (result != 0 && result != QVATM_CONTINUES) {
                std::string code = std::to_string(result);
                PrintMessage(stderr, kMsgQvatmCall, code.c_str(), path, cmdline, nullptr);
                return Fail(kStampFailed);
            }
            found[QVATM_STAMP_SIZE - 1] = '\0';
            if (result == 0 && IsStamp(found)) {
                begins_record = true;
                ++starts;
            }
        }
        g.line_start = line_ended || at_end;
        if (starts == 0)
            continue; // lines before the first record start
        if (begins_record && starts == 2) {
            g.pending.raw.assign(text, length);
            g.pending.converted.swap(g.converted); // the next piece's conversion refills it
            g.pending.replaced = piece_replaced;
            std::memcpy(g.pending.stamp, found, sizeof found);
            g.has_pending = true;
            pending_bytes = static_cast<int64_t>(length);
            next_found = true;
            break;
        }
        if (!record_raw.append(text, length) || !record_converted.append(g.converted.data(), g.converted.size()))
            return no_memory();
        replaced += piece_replaced;
        cut = cut || (!line_ended && !at_end);
        if (begins_record)
            std::memcpy(record_stamp, found, sizeof found);
    }
    if (!next_found && !line_ended && line_bytes > 0) {
        // The last line has no line end: it is being written, unless its day is over.
        if (g.take_unended) {
            if (starts > 0)
                PrintWarning(stderr, kMsgUnendedLine, path, cmdline, nullptr);
        } else if (fseeko(file, -line_bytes, SEEK_CUR) == 0) {
            g.line_left = true;
            bytes -= line_bytes;
            if (starts > 0) {
                record_raw.resize_down(line_raw);
                record_converted.resize_down(line_converted);
                cut = true; // the count of replacements is made again for what stays
            }
        }
    }
    int result = 0;
    if (!next_found) {
        if (record_raw.size() == 0 || starts == 0) {
            // Nothing to hand out; a left line behind a record of this raw log keeps that record's
            // length, from which the run takes its resume offset.
            if (!g.line_left || !g.handed_in_file)
                g.record_length = 0;
            record_raw.clear();
            record_converted.clear();
            result = 1;
        } else {
            g.record_length = bytes;
        }
    } else {
        g.record_length = bytes - pending_bytes;
    }
    if (result == 0) {
        if (cut) {
            // Pieces of a long line were converted apart: the copy is made from the record whole.
            size_t need = ChangeCharCodeSize(entry->code, to, record_raw.size());
            record_converted.clear();
            if (!record_converted.reserve(need))
                return no_memory();
            replaced = ChangeCharCodeReplacing(&info->jcode, entry->code, to, record_raw.data(), record_raw.size(),
                                               record_converted.raw_block());
            record_converted.set_size(std::strlen(record_converted.raw_block()));
        }
        if (replaced > 0 && !g.warned) {
            PrintMessage(stderr, kMsgConvert, path, cmdline, nullptr);
            g.warned = true;
            g.warned_path = path;
        }
        size_t raw_length = record_raw.size();
        *raw = record_raw.release();
        *converted = *raw != nullptr ? record_converted.release() : nullptr;
        if (*raw == nullptr || *converted == nullptr) {
            AR_opfree(*raw);
            AR_opfree(*converted);
            *raw = *converted = nullptr;
            return no_memory();
        }
        g.last_raw = *raw;
        g.last_raw_length = raw_length;
        g.handed_in_file = true;
        std::memcpy(stamp, record_stamp, QVATM_STAMP_SIZE); // terminated within
    }
    g.end_of_file = !next_found;
    if (g.end_of_file) {
        // The state of the next raw log starts clean.
        g.line_start = true;
        g.warned = false;
        g.handed_in_file = false;
    }
    LogcnvtTrace(3, kName, kEnd, nullptr, 0);
    return result;
}

int64_t ReadLogRecordLength(void) { return g.record_length; }
int ReadLogEndOfFile(void) { return g.end_of_file ? 1 : 0; }
size_t ReadLogRawLength(const char* raw) {
    if (raw == nullptr)
        return 0;
    return raw == g.last_raw ? g.last_raw_length : std::strlen(raw);
}
void ReadLogTakeUnendedLine(int take) { g.take_unended = take != 0; }
int ReadLogLineLeft(void) { return g.line_left ? 1 : 0; }
void ReadLogWarnConversion(const char* path, const char* cmdline) {
    // The last record of a raw log is handed out after the reader's end of file, which clears its
    // flag; the path tells that the warning was given for this raw log.
    if (g.warned || g.warned_path == path)
        return;
    PrintMessage(stderr, kMsgConvert, path, cmdline, nullptr);
    g.warned_path = path;
    g.warned = !g.end_of_file;
}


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
