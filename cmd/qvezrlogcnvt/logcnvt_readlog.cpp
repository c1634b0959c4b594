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
constexpr int kFailure = 255;

// The first piece of the next record, read while looking for the end of the current one.
struct Piece {
    std::string raw;
    std::string converted;
    char stamp[QVATM_STAMP_SIZE] = {};
};

// The buffers live as long as the process, so that a record costs no allocation beyond the two
// texts handed out.
struct Reader {
    bool has_pending = false;
    Piece pending;
    bool line_start = true;
    bool warned = false;
    std::string warned_path; // the raw log that 3216 was last printed for (kept past its end)
    int64_t record_length = 0;
    bool end_of_file = false;
    char text[READLOG_PIECE_SIZE];
    std::string converted; // a piece in the tool set's code type
    std::string record_raw, record_converted;
};
Reader g;
size_t g_replaced = 0; // bytes that the last ChangeCharCode into UTF-8 put as U+FFFD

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

using Convert = char* (*)(const OPLJCODE*, char*, const char*);

// The conversion from `from` to `to`; NULL where the text is taken as it stands.
Convert ConversionOf(uint32_t from, uint32_t to) {
    if (to == READLOG_CODE_UTF8) return from == READLOG_CODE_EUC ? oplujto8j : from == READLOG_CODE_SJIS ? oplsjto8j : nullptr;
    if (to == READLOG_CODE_EUC) return from == READLOG_CODE_UTF8 ? opl8jtouj : from == READLOG_CODE_SJIS ? oplsjtouj : nullptr;
    if (to == READLOG_CODE_SJIS) return from == READLOG_CODE_UTF8 ? opl8jtosj : from == READLOG_CODE_EUC ? oplujtosj : nullptr;
    return nullptr;
}

// The piece in the tool set's code type into g.converted, as ChangeCharCode gives it (a text that
// failed keeps what the converter left); false when the conversion failed.
bool ConvertPiece(const OPLJCODE* converter, uint32_t from, uint32_t to, const char* text) {
    Convert convert = ConversionOf(from, to);
    if (converter == nullptr) {
        g.converted.clear();
        return false;
    }
    if (convert == nullptr) {
        g.converted.assign(text);
        return true;
    }
    g.converted.resize(OutputSize(from, to, std::strlen(text)));
    bool ok = convert(converter, g.converted.data(), text) != nullptr;
    g.converted.resize(std::strlen(g.converted.c_str()));
    return ok;
}

int Fail(uint32_t checkpoint) {
    LogcnvtTrace(1, kName, checkpoint, nullptr, 0);
    return kFailure;
}

}  // namespace

extern "C" {

char* ChangeCharCode(const OPLJCODE* converter, uint32_t from, uint32_t to, const char* text, char** out,
                     int supplied) {
    g_replaced = 0;
    if (converter == nullptr || text == nullptr || out == nullptr || (supplied && *out == nullptr)) return nullptr;
    size_t length = std::strlen(text);
    Convert convert = ConversionOf(from, to);
    if (!supplied) {
        size_t size = ChangeCharCodeSize(from, to, length);
        *out = static_cast<char*>(convert == nullptr ? AR_opmalloc(size) : AR_opcalloc(size, 1));
        if (*out == nullptr) {
            PrintMessage(stderr, kMsgNoMemory, "", nullptr);
            return nullptr;
        }
    }
    char* buffer = *out;
    if (to == READLOG_CODE_UTF8) {
        // UTF-8 is what the normalized logs hold, so nothing else ever comes out: what does not
        // convert (or, from UTF-8 or unconverted text, is not UTF-8) becomes U+FFFD.
        // A text taken as it stands (code 4, UTF-8 itself) is still a success, as its copy was.
        bool converts = from == READLOG_CODE_EUC || from == READLOG_CODE_SJIS;
        g_replaced = from == READLOG_CODE_EUC    ? oplujto8j_replacing(converter, buffer, text)
                     : from == READLOG_CODE_SJIS ? oplsjto8j_replacing(converter, buffer, text)
                                                 : opl8jto8j_replacing(buffer, text);
        return g_replaced == 0 || !converts ? buffer : nullptr;
    }
    if (convert == nullptr) {
        std::memcpy(buffer, text, length + 1);
        return buffer;
    }
    char* result = convert(converter, buffer, text);
    if (result == nullptr && !supplied && buffer[0] == '\0') {
        AR_opfree(buffer);
        *out = nullptr;
    }
    return result;
}

size_t ChangeCharCodeReplaced(void) { return g_replaced; }

size_t ChangeCharCodeSize(uint32_t from, uint32_t to, size_t length) {
    // A copy needs no more room than its text; into UTF-8 every byte may become a replacement.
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
    std::string& record_raw = g.record_raw;
    std::string& record_converted = g.record_converted;
    char record_stamp[QVATM_STAMP_SIZE] = {};
    record_raw.clear();
    record_converted.clear();
    int starts = 0;
    int64_t bytes = 0;
    int64_t pending_bytes = 0;
    bool next_found = false;
    if (g.has_pending) {
        record_raw.swap(g.pending.raw);
        record_converted.swap(g.pending.converted);
        std::memcpy(record_stamp, g.pending.stamp, sizeof record_stamp);
        bytes = static_cast<int64_t>(record_raw.size());
        starts = 1;
        g.has_pending = false;
    }
    char* text = g.text;
    size_t length;
    while ((length = ReadPiece(file, text)) > 0) {
        bytes += static_cast<int64_t>(length);
        bool begins_line = g.line_start;
        bool ends_line = text[length - 1] == '\n' || feof_unlocked(file);
        bool failed = !ConvertPiece(&info->jcode, entry->code, static_cast<uint32_t>(info->codetype), text);
        if (failed && !g.warned) {
            PrintMessage(stderr, kMsgConvert, path, cmdline, nullptr);
            g.warned = true;
            g.warned_path = path;
        }
        // A piece that failed and left nothing converted cannot carry a time stamp: it continues the
        // record, whose raw bytes are kept whole (the normalized log puts U+FFFD where they fail).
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
        g.line_start = ends_line;
        if (starts == 0) continue;  // lines before the first record start
        if (begins_record) {
            if (starts == 2) {
                g.pending.raw.assign(text, length);
                g.pending.converted.swap(g.converted); // the next piece's conversion refills it
                std::memcpy(g.pending.stamp, found, sizeof found);
                g.has_pending = true;
                pending_bytes = static_cast<int64_t>(length);
                next_found = true;
                break;
            }
        }
        record_raw.append(text, length);
        record_converted += g.converted;
        if (begins_record) std::memcpy(record_stamp, found, sizeof found);
    }
    if (!next_found) {
        g.end_of_file = true;
        g.line_start = true;
        g.warned = false;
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
    std::memcpy(stamp, record_stamp, QVATM_STAMP_SIZE); // terminated within
    LogcnvtTrace(3, kName, kEnd, nullptr, 0);
    return 0;
}

int64_t ReadLogRecordLength(void) { return g.record_length; }
int ReadLogEndOfFile(void) { return g.end_of_file ? 1 : 0; }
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
