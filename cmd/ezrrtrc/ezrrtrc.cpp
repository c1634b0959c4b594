/*
 * Prints a trace file as text: a heading with the file name and filters, then for each record that
 * passes the filters a header line, its comment if one is found, and a hex dump of its data. The
 * options are parsed first, then the comment table is loaded, and a loop reads the records one by
 * one into a single buffer that grows on demand. Comments are found by record name and checkpoint,
 * and a marker inside one is replaced by the kind read from the record's data.
 */
#include "ezrrtrc.h"

#include <cctype>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "al_apkind.h"
#include "al_ftrc_format.h"
#include "rtrc_jcode.h"
#include "sc_getopt.h"

namespace qv::ezrrtrc {

namespace {

constexpr const char* kOptionLetters = "p:g:c:L:m:s:";
constexpr const char* kUsage = "ezrrtrc [-p pid] [-g gid] [-c cmtfile] [-L {EUC|SJIS|UTF8}] trcfile \n";
constexpr const char* kEucDeclaration = "#!FILECODE=EUC";
constexpr const char* kSjisDeclaration = "#!FILECODE=SJIS";
constexpr size_t kBytesPerRow = 16;
constexpr size_t kBytesPerGroup = 4;
constexpr size_t kKindOffset = 4;
constexpr size_t kKindEnd = 6; // the length and the kind must both lie in the data

bool StartsWith(const char* text, const char* prefix) {
    return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

// The buffer needs room for max + 1 bytes: with max 3, "abcde" is stored as "abc" and the
// terminator goes to out[3].
void CopyCut(char* out, std::string_view text, size_t max) {
    size_t n = text.size() < max ? text.size() : max;
    std::memcpy(out, text.data(), n);
    out[n] = '\0';
}

// Appends one "key=comment" entry; false when memory is short.
bool AddEntry(CommentTable* table, std::string_view line) {
    // The split is at the first '=', so "a=b=c" gives the key "a" and the comment "b=c". The
    // caller has already made sure that there is one.
    size_t equal = line.find('=');
    // The result goes into its own pointer because a failed realloc leaves the old array alive,
    // and FreeCommentTable must still find it. The array may move with each entry, so pointers to
    // entries hold only once loading is over.
    auto* grown = static_cast<CommentEntry*>(std::realloc(table->entries, (table->count + 1) * sizeof(CommentEntry)));
    if (grown == nullptr)
        return false;
    table->entries = grown;
    CommentEntry& entry = grown[table->count++];
    CopyCut(entry.key, line.substr(0, equal), kCommentKeyMax);
    CopyCut(entry.comment, line.substr(equal + 1), kCommentTextMax);
    return true;
}

} // namespace

// Returns 0 with a table that the caller must free, or -1 with *table null when the file does not
// open or memory is short.
int LoadCommentFile(CommentTable** table, const char* path) {
    *table = nullptr;
    FILE* file = std::fopen(path, "r");
    if (file == nullptr)
        return -1;
    auto* t = static_cast<CommentTable*>(std::calloc(1, sizeof(CommentTable)));
    if (t == nullptr) {
        std::fclose(file);
        return -1;
    }
    JcodeConverter converter;
    opljcode_open(&converter);
    // A declaration holds from its own line onward, so one file can switch between the codes;
    // lines before the first declaration are taken unconverted.
    bool euc = false;
    char piece[kCommentPieceMax + 1];
    char converted[kCommentPieceMax + 1];
    bool ok = true;
    // A line longer than kCommentPieceMax arrives in several pieces, and each is handled as a line
    // of its own.
    while (ok && std::fgets(piece, sizeof piece, file) != nullptr) {
        size_t n = std::strlen(piece);
        if (n > 0 && piece[n - 1] == '\n')
            piece[--n] = '\0';
        // Tested after the newline is gone, so that files with CRLF line ends give the same
        // entries.
        if (n > 0 && piece[n - 1] == '\r')
            piece[--n] = '\0';
        if (n == 0)
            continue;
        // Both declarations start with '#', so they must be tested before the skip of '#' lines
        // below.
        if (StartsWith(piece, kEucDeclaration)) {
            euc = true;
            continue;
        }
        if (StartsWith(piece, kSjisDeclaration)) {
            euc = false;
            continue;
        }
        if (piece[0] == '#')
            continue;
        const char* line = piece;
        if (euc) {
            oplujtosj(&converter, converted, sizeof converted, piece);
            line = converted;
        }
        if (std::strchr(line, '=') == nullptr)
            continue;
        ok = AddEntry(t, line);
    }
    opljcode_close(&converter);
    std::fclose(file);
    // One failed entry discards the whole table; the caller never gets a partly loaded one.
    if (!ok) {
        FreeCommentTable(t);
        return -1;
    }
    *table = t;
    return 0;
}

void FreeCommentTable(CommentTable* table) {
    if (table == nullptr)
        return;
    std::free(table->entries);
    std::free(table);
}

// Searches in file order, so the first of several entries with the same key wins. The result
// points into the table and ends with it.
const CommentEntry* LookupComment(const CommentTable* table, std::string_view key) {
    if (table == nullptr)
        return nullptr;
    for (size_t i = 0; i < table->count; ++i) {
        if (key == table->entries[i].key)
            return &table->entries[i];
    }
    return nullptr;
}

void AprdataKindName(const unsigned char* data, uint32_t length, char* out) {
    if (data == nullptr || length < kKindEnd) {
        std::snprintf(out, kKindNameSize, "unknown");
        return;
    }
    // The record's length tells its byte order: read in this machine's order it is a plausible
    // aprdata length only when the writer shared that order.
    uint32_t total = ezr::ftrc::GetU32(data);
    uint16_t kind = ezr::ftrc::GetU16(data + kKindOffset);
    // Only the kind is swapped, as the length serves just for this test: a kind 0x0102 from a
    // writer of the other order is read as 0x0201 and turned back.
    if (total < kAprdataMinLength || total > kAprdataMaxLength)
        kind = ezr::ftrc::Swap16(kind);
    const char* name = ezr::apkind::KindName(kind);
    if (name != nullptr)
        std::snprintf(out, kKindNameSize, "AP_KIND_%s(0x%04x)", name, kind);
    else
        std::snprintf(out, kKindNameSize, "unknown(0x%04x)", kind);
}

// Each row starts with its newline, so the last one is left open for the caller to end. A length
// of 20 gives rows at offsets 0 and 0x10, the second with 4 bytes and blanks for the other 12,
// which keeps the text column aligned.
void DumpTraceData(FILE* out, const unsigned char* data, uint32_t length) {
    std::fprintf(out, "     datalen = %d(0x%x)", static_cast<int>(length), length);
    for (size_t row = 0; row < length; row += kBytesPerRow) {
        std::fprintf(out, "\n     %08lx  ", static_cast<unsigned long>(row));
        for (size_t i = 0; i < kBytesPerRow; ++i) {
            if (i % kBytesPerGroup == 0)
                std::fputc(' ', out);
            if (row + i < length)
                std::fprintf(out, "%02x", data[row + i]);
            else
                std::fputs("  ", out);
        }
        std::fputs(" *", out);
        for (size_t i = 0; i < kBytesPerRow; ++i) {
            // The bytes are unsigned, as isprint requires; which of them count as printable
            // depends on the locale that EzrrtrcMain sets.
            if (row + i < length)
                std::fputc(std::isprint(data[row + i]) ? data[row + i] : '.', out);
            else
                std::fputc(' ', out);
        }
        std::fputc('*', out);
    }
}

void PrintTraceRecord(FILE* out, int number, const ALFTRCREC& record, const unsigned char* data,
                      const CommentTable* table) {
    auto seconds = static_cast<time_t>(record.seconds);
    struct tm local {};
    localtime_r(&seconds, &local);
    std::string comment;
    // Kept apart from the text so that an entry with an empty comment is still printed, as "".
    bool has_comment = false;
    if (table != nullptr) {
        char key[AL_FTRCREC_NAME_MAX + 32];
        // The format reserves a sign column and pads with zeros to four places: checkpoint 12
        // gives the name followed by " 012", and -5 gives "-005". Keys in the comment file must be
        // spelled exactly so.
        std::snprintf(key, sizeof key, "%s% 04d", record.name, static_cast<int32_t>(record.checkpoint));
        if (const CommentEntry* entry = LookupComment(table, key)) {
            has_comment = true;
            // Works on a copy, since the table entry serves later records too and must keep its
            // marker.
            comment = entry->comment;
            size_t at = comment.find(kAprdataMarker);
            if (at != std::string::npos) {
                char kind[kKindNameSize];
                AprdataKindName(data, record.length, kind);
                // Only the first marker is replaced; the text around it stays, and the result is
                // cut back to kCommentTextMax.
                comment =
                    comment.substr(0, at) + "[APRDATA:" + kind + "]" + comment.substr(at + std::strlen(kAprdataMarker));
                if (comment.size() > kCommentTextMax)
                    comment.resize(kCommentTextMax);
            }
        }
    }
    // The year is printed as its distance from 2000: tm_year 124 becomes 24. The time is in the
    // local zone.
    std::fprintf(out, "[%d] %02d/%02d/%02d %02d:%02d:%02d.%06d pid=%-6d gid=%-6d <<%s% 04d>>", number,
                 local.tm_year + 1900 - 2000, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
                 local.tm_sec, static_cast<int32_t>(record.microseconds), static_cast<int32_t>(record.pid),
                 static_cast<int32_t>(record.group), record.name, static_cast<int32_t>(record.checkpoint));
    if (has_comment)
        std::fprintf(out, " \"%s\"", comment.c_str());
    std::fputc('\n', out);
    if (record.length != 0) {
        DumpTraceData(out, data, record.length);
        std::fputc('\n', out);
        std::fflush(out);
    }
}

namespace {

// The flags are separate from the values so that 0 can be a filter too, and so that a repeated
// option is noticed. The pointers refer to argv and own nothing.
struct Options {
    bool pid_given = false;
    bool gid_given = false;
    bool code_given = false;
    uint32_t pid = 0;
    uint32_t gid = 0;
    const char* comment_file = nullptr;
    const char* trace_file = nullptr;
};

// 0 with the options, else the exit code (the usage text is then written).
int ParseOptions(int argc, char* argv[], Options* o, FILE* err) {
    SCOPTSTATE state{};
    int code = kExitOk;
    int letter;
    // The first error ends the loop, and each repeated option has an exit code of its own.
    while (code == kExitOk && (letter = SCgetopt(argc, argv, kOptionLetters, &state)) != -1) {
        switch (letter) {
        case 'p':
            if (o->pid_given)
                code = kExitPidTwice;
            o->pid_given = true;
            o->pid = static_cast<uint32_t>(std::strtoul(state.optarg, nullptr, 10));
            break;
        case 'g':
            if (o->gid_given)
                code = kExitGidTwice;
            o->gid_given = true;
            o->gid = static_cast<uint32_t>(std::strtoul(state.optarg, nullptr, 10));
            break;
        case 'c':
            if (o->comment_file != nullptr)
                code = kExitCommentTwice;
            o->comment_file = state.optarg;
            break;
        case 'L':
            if (o->code_given)
                code = kExitCodeTwice;
            o->code_given = true;
            break;
        default: // '?', -m and -s
            code = kExitUsage;
            break;
        }
    }
    // An index still at zero means the first word after the program name. Exactly one operand must
    // remain: with argc 4 and first 3, it is argv[3].
    int first = state.optind <= 0 ? 1 : state.optind;
    if (code == kExitOk && argc - first != 1)
        code = kExitOperands;
    if (code != kExitOk) {
        std::fputs(kUsage, err);
        return code;
    }
    o->trace_file = argv[first];
    return kExitOk;
}

} // namespace

int EzrrtrcMain(int argc, char* argv[], FILE* out, FILE* err) {
    std::setlocale(LC_ALL, "");
    Options o;
    if (int code = ParseOptions(argc, argv, &o, err); code != kExitOk)
        return code;

    std::string comment_path;
    if (o.comment_file != nullptr) {
        comment_path = o.comment_file;
    } else if (const char* dir = std::getenv(kCommentDirVariable)) {
        // Used only without -c: a directory /c and the base name a.trc give /c/a.trc.cmt.
        comment_path = std::string(dir) + "/" + SCbasename(o.trace_file) + ".cmt";
        if (comment_path.size() > kCommentPathMax)
            comment_path.resize(kCommentPathMax);
    }
    std::fprintf(out, "file = %s\n", o.trace_file);
    if (o.pid_given)
        std::fprintf(out, "pid = %d\n", static_cast<int>(o.pid));
    if (o.gid_given)
        std::fprintf(out, "gid = %d\n", static_cast<int>(o.gid));
    if (!comment_path.empty())
        std::fprintf(out, "cmtfile = %s\n", comment_path.c_str());

    // Stays null when no file is named or loading fails, which PrintTraceRecord and
    // FreeCommentTable both accept.
    CommentTable* table = nullptr;
    if (!comment_path.empty())
        LoadCommentFile(&table, comment_path.c_str()); // without the file the dump goes on uncommented

    uint32_t size = kFirstBufferSize;
    auto* buffer = static_cast<char*>(std::malloc(size));
    if (buffer == nullptr) {
        std::fputs("ERROR: malloc error.\n", err);
        FreeCommentTable(table);
        return kExitMalloc;
    }
    // The value of -L chooses nothing yet: the converter is only opened and closed.
    JcodeConverter converter;
    if (o.code_given)
        opljcode_open(&converter);
    // Captures by reference, so it frees the buffer at its latest address after any realloc. It
    // does not close the reader; paths that have opened one do that first.
    auto finish = [&](int code) {
        if (o.code_given)
            opljcode_close(&converter);
        std::free(buffer);
        FreeCommentTable(table);
        std::fflush(out);
        return code;
    };

    ALFTRCREADER* reader = ALropenlftrace(o.trace_file);
    if (reader == nullptr) {
        std::fprintf(err, "ERROR: open error. file=%s\n", o.trace_file);
        return finish(kExitOpen);
    }
    int number = 0;
    for (;;) {
        ALFTRCREC record{};
        int rc = ALreadlftrace(reader, &record, buffer, size);
        if (rc == 2)
            break;
        // The buffer was too small and record.length holds the size needed. The read is repeated
        // before the record is counted.
        if (rc == 1) {
            auto* grown = static_cast<char*>(std::realloc(buffer, record.length));
            if (grown == nullptr) {
                std::fprintf(err, "ERROR: realloc error. bplen=%d\n", static_cast<int>(record.length));
                ALrcloselftrace(reader);
                return finish(kExitRealloc);
            }
            buffer = grown;
            size = record.length;
            continue;
        }
        if (rc != 0) {
            std::fputs("ERROR: read error.\n", err);
            ALrcloselftrace(reader);
            return finish(kExitRead);
        }
        // Counted before the filters, so the printed number is the record's place in the file: if
        // only the third matches, it appears as [3].
        ++number;
        // With both filters given, a record must match both.
        if (o.pid_given && record.pid != o.pid)
            continue;
        if (o.gid_given && record.group != o.gid)
            continue;
        PrintTraceRecord(out, number, record, reinterpret_cast<const unsigned char*>(buffer), table);
    }
    ALrcloselftrace(reader);
    return finish(kExitOk);
}

} // namespace qv::ezrrtrc
