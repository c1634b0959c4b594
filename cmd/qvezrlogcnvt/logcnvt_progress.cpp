#include "logcnvt_progress.h"

#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "cmdfile.h"
#include "logcnvt_outfile.h"
#include "logcnvt_report.h"
#include "logcnvt_zmvcheck.h"
#include "sc_file.h"

namespace {

constexpr const char* kGetName = "GetNormalizeInfo";
constexpr const char* kPutName = "PutNormalizeInfo";
constexpr uint32_t kEntry = 10000;
constexpr uint32_t kEnd = 99999;
constexpr uint32_t kRemoveFailed = 10100;
constexpr uint32_t kZmvFailed = 10200;
constexpr uint32_t kBadPath = 10300;
constexpr uint32_t kOutOfRange = 10100;
constexpr uint32_t kTempCreate = 10200;
constexpr uint32_t kTempWrite = 10300;
constexpr uint32_t kRenameFailed = 10400;
constexpr uint32_t kTempRemove = 10500;
constexpr uint32_t kMsgWrite = 1047;
constexpr const char* kLogExtension = ".log";
constexpr const char* kFirstPart = "_01";
constexpr time_t kRacySeconds = 2;

const char* CommandLine(const CMDINFO* info) {
    return info != nullptr && info->cmdline != nullptr ? info->cmdline : "";
}

struct FileCloser {
    FILE* file;
    ~FileCloser() {
        if (file != nullptr)
            std::fclose(file);
    }
};

// Field 1 of a line (up to its first ","), or false when it is missing, empty or too long.
bool FirstField(std::string_view line, std::string_view* field) {
    size_t comma = line.find(',');
    if (comma == std::string_view::npos || comma == 0 || comma > NORMINFO_FIELD_MAX)
        return false;
    *field = line.substr(0, comma);
    return true;
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// The part of a recorded raw log path from its "_NN.log" ending, 0 without one.
int32_t RecordedPart(std::string_view path) {
    size_t bar = path.rfind('_');
    if (bar == std::string_view::npos || path.size() - bar - 1 != NORMINFO_PART_SUFFIX_LENGTH)
        return 0;
    std::string_view suffix = path.substr(bar + 1);
    if (!IsDigit(suffix[0]) || !IsDigit(suffix[1]) || suffix.substr(2) != kLogExtension)
        return 0;
    return (suffix[0] - '0') * 10 + (suffix[1] - '0');
}

// The text a line's first field is compared with the key by when the file is rewritten.
std::string_view ComparisonText(std::string_view field) {
    size_t bar = field.rfind('_');
    if (bar != std::string_view::npos && field.size() - bar - 1 == NORMINFO_PART_SUFFIX_LENGTH) {
        return field.substr(0, bar);
    }
    size_t dot = field.rfind('.');
    return dot == std::string_view::npos ? field : field.substr(0, dot);
}

bool Exists(const std::string& path) {
    struct stat status;
    return stat(path.c_str(), &status) == 0;
}

std::string NumberedPath(std::string_view prefix, int number) {
    char digits[16];
    std::snprintf(digits, sizeof digits, "%0*d", NORMINFO_SEQUENCE_DIGITS, number);
    return std::string(prefix) + digits + NORMINFO_CSV;
}

void Clear(NORMINFO* record) {
    std::memset(record, 0, sizeof *record);
}

// The recorded values of `line` (a matched record) into *record; the normalized path split into
// its prefix and sequence number, which is -1 when it cannot be split.
void ParseRecord(std::string_view line, NORMINFO* record, std::string* prefix, int* sequence) {
    std::string_view fields[5];
    size_t count = 0;
    while (count < 4) {
        size_t comma = line.find(',');
        if (comma == std::string_view::npos)
            break;
        fields[count++] = line.substr(0, comma);
        line.remove_prefix(comma + 1);
    }
    fields[count++] = line;
    std::snprintf(record->logpath, sizeof record->logpath, "%.*s", static_cast<int>(fields[0].size()),
                  fields[0].data());
    auto number = [](std::string_view text) {
        return static_cast<int32_t>(std::strtol(std::string(text).c_str(), nullptr, 10));
    };
    record->readsize = count > 1 ? number(fields[1]) : 0;
    record->resume = count > 2 ? number(fields[2]) : 0;
    *sequence = -1;
    if (count > 3 && fields[3].size() <= NORMINFO_FIELD_MAX) {
        std::string_view path = fields[3];
        std::snprintf(record->normpath, sizeof record->normpath, "%.*s", static_cast<int>(path.size()), path.data());
        size_t csv = std::strlen(NORMINFO_CSV);
        if (path.size() >= NORMINFO_SEQUENCE_DIGITS + csv && path.substr(path.size() - csv) == NORMINFO_CSV) {
            std::string_view digits =
                path.substr(path.size() - csv - NORMINFO_SEQUENCE_DIGITS, NORMINFO_SEQUENCE_DIGITS);
            if (IsDigit(digits[0]) && IsDigit(digits[1]) && IsDigit(digits[2])) {
                *sequence = (digits[0] - '0') * 100 + (digits[1] - '0') * 10 + (digits[2] - '0');
                *prefix = std::string(path.substr(0, path.size() - csv - NORMINFO_SEQUENCE_DIGITS));
            }
        }
    }
    record->lastoffset = count > 4 ? number(fields[4]) : 0;
}

// Whether every normalized file from `sequence` down to 001 exists; when one is missing, all of
// them are removed (a failed removal is only traced).
bool CheckNormalizedFiles(const std::string& prefix, int sequence) {
    for (int n = sequence; n >= 1; --n) {
        if (Exists(NumberedPath(prefix, n)))
            continue;
        for (int m = sequence; m >= 1; --m) {
            std::string path = NumberedPath(prefix, m);
            if (RemoveRetry(path.c_str()) != 0) {
                LogcnvtTrace(1, kGetName, kRemoveFailed, path.c_str(), static_cast<uint32_t>(path.size()));
            }
            NoteNormalizedFile(path.c_str(), Exists(path) ? 1 : 0);
        }
        return false;
    }
    return true;
}

bool InInt32(int64_t value) {
    return value >= INT32_MIN && value <= INT32_MAX;
}

// Which file on disk a copy in memory was read from (or written as): a file replaced or changed
// since has another inode, size or time of change.
struct FileIdentity {
    bool exists = false;
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = 0;
    struct timespec mtime {};
    bool operator==(const FileIdentity& o) const {
        return exists == o.exists && (!exists || (dev == o.dev && ino == o.ino && size == o.size &&
                                                  mtime.tv_sec == o.mtime.tv_sec && mtime.tv_nsec == o.mtime.tv_nsec));
    }
};

FileIdentity IdentityOf(const struct stat& st) {
    FileIdentity id;
    id.exists = true;
    id.dev = st.st_dev;
    id.ino = st.st_ino;
    id.size = st.st_size;
    id.mtime = st.st_mtim;
    return id;
}

// The progress file held in memory for the run: a lookup and a rewrite cost a look at the file's
// identity and the lines of one key, not a reading of the whole file per raw log. The lines are
// kept as the file's reader takes them (pieces of at most NORMINFO_LINE_MAX bytes, each ending
// after its LF), byte for byte, and each key's lines are indexed by the text they are compared
// with the key by. Whatever changes the file outside this module (a commit completed at the run's
// start, a test) gives it another identity, and the copy is read again.
struct ProgressCopy {
    std::string path;
    FileIdentity identity;
    bool valid = false;
    bool racy = false; // read from disk so soon after its change that an equal identity proves nothing
    std::vector<std::string> pieces;
    std::unordered_map<std::string, std::vector<size_t>> lines_of; // comparison text -> pieces
    size_t bytes = 0;

    void Index(size_t n) {
        std::string_view field;
        if (FirstField(pieces[n], &field))
            lines_of[std::string(ComparisonText(field))].push_back(n);
    }
    void Set(std::string_view content) {
        pieces.clear();
        lines_of.clear();
        bytes = content.size();
        while (!content.empty()) {
            size_t end = content.find('\n');
            size_t length = end == std::string_view::npos ? content.size() : end + 1;
            if (length > NORMINFO_LINE_MAX)
                length = NORMINFO_LINE_MAX;
            pieces.emplace_back(content.substr(0, length));
            Index(pieces.size() - 1);
            content.remove_prefix(length);
        }
    }
};
ProgressCopy g_copy;

// The copy of `progress` as it is on disk now; false when the file exists but cannot be read whole.
bool LoadProgress(const char* progress) {
    struct stat st;
    FileIdentity now;
    if (stat(progress, &st) == 0)
        now = IdentityOf(st);
    if (g_copy.valid && !g_copy.racy && g_copy.path == progress && g_copy.identity == now)
        return true;
    g_copy.valid = false;
    g_copy.path = progress;
    g_copy.identity = now;
    // A file changed in place within the clock tick of its time stamp keeps its identity; one read
    // that fresh is read again at the next look, until it is older than kRacySeconds.
    struct timespec clock {};
    clock_gettime(CLOCK_REALTIME, &clock);
    g_copy.racy = now.exists && clock.tv_sec - now.mtime.tv_sec < kRacySeconds;
    if (!now.exists) { // not there yet: no reason for the opening's retries
        g_copy.Set("");
        g_copy.valid = true;
        return true;
    }
    FileCloser file{SCfopen(progress, "rb")};
    if (file.file == nullptr)
        return false;
    std::string content;
    char block[65536];
    size_t n = 0;
    while ((n = std::fread(block, 1, sizeof block, file.file)) > 0)
        content.append(block, n);
    if (std::ferror(file.file))
        return false;
    g_copy.Set(content);
    g_copy.valid = true;
    return true;
}

} // namespace

extern "C" {

int MakeNormalizeKey(const char* rawdir, const LOGFILEINFO* entry, char* key, size_t size) {
    if (rawdir == nullptr || entry == nullptr || key == nullptr || entry->server == nullptr ||
        entry->logid == nullptr || entry->codeletter == nullptr || entry->date == nullptr) {
        return -1;
    }
    int length =
        std::snprintf(key, size, "%s/%s_%s_%s_%s", rawdir, entry->server, entry->logid, entry->codeletter, entry->date);
    if (length < 0 || static_cast<size_t>(length) >= size)
        return -1;
    // A key the file's fields could not hold as it stands would never be found again.
    for (const char* c = key; *c != '\0'; ++c) {
        unsigned char byte = static_cast<unsigned char>(*c);
        if (*c == ',' || byte < 0x20 || byte == 0x7F)
            return -1;
    }
    return 0;
}

int GetNormalizeInfo(CMDINFO* info, const char* progress, const char* key, const LOGFILEINFO* entry, NORMINFO* record) {
    LogcnvtTrace(3, kGetName, kEntry, nullptr, 0);
    if (progress == nullptr || key == nullptr || entry == nullptr || record == nullptr)
        return NORMINFO_FAILED;
    Clear(record);
    // An entry is found by its whole name: the day's own lines only, never one of another raw log
    // whose name merely begins with the key.
    if (!LoadProgress(progress))
        return NORMINFO_NEW;
    auto found = g_copy.lines_of.find(key);
    if (found == g_copy.lines_of.end())
        return NORMINFO_NEW;
    std::string_view text(g_copy.pieces[found->second.front()]);
    if (!text.empty() && text.back() == '\n')
        text.remove_suffix(1);
    std::string prefix;
    int sequence = -1;
    ParseRecord(text, record, &prefix, &sequence);
    record->part = RecordedPart(record->logpath);
    if (record->part == 0 && entry->part > 0) {
        record->part = 1;
        std::snprintf(record->logpath, sizeof record->logpath, "%s%s%s", key, kFirstPart, kLogExtension);
    }
    bool keep = sequence >= 0;
    if (!keep) {
        LogcnvtTrace(1, kGetName, kBadPath, record->normpath, static_cast<uint32_t>(std::strlen(record->normpath)));
    } else if (entry->zmv) {
        int zmv = CheckZmvNormalizeFile(info, record->normpath);
        if (zmv == NORMINFO_FAILED) {
            LogcnvtTrace(1, kGetName, kZmvFailed, nullptr, 0);
            return NORMINFO_FAILED;
        }
        keep = zmv == 1;
    } else {
        keep = CheckNormalizedFiles(prefix, sequence);
    }
    if (!keep) {
        Clear(record);
        LogcnvtTrace(3, kGetName, kEnd, nullptr, 0);
        return NORMINFO_NEW;
    }
    LogcnvtTrace(3, kGetName, kEnd, nullptr, 0);
    if (entry->part < record->part)
        return NORMINFO_OLDER;
    return entry->part == record->part ? NORMINFO_SAME : NORMINFO_LATER;
}

int WriteNormalizeInfo(CMDINFO* info, const char* progress, const char* key, const char* logpath, int64_t readsize,
                       int64_t resume, const char* normpath, int64_t lastoffset) {
    if (progress == nullptr || key == nullptr || logpath == nullptr || normpath == nullptr)
        return NORMINFO_FAILED;
    if (!InInt32(readsize) || !InInt32(resume) || !InInt32(lastoffset)) {
        PrintMessage(stderr, kMsgWrite, progress, CommandLine(info), nullptr);
        LogcnvtTrace(1, kPutName, kOutOfRange, &readsize, sizeof readsize);
        return NORMINFO_FAILED;
    }
    char number[3][16];
    std::snprintf(number[0], sizeof number[0], "%d", static_cast<int32_t>(readsize));
    std::snprintf(number[1], sizeof number[1], "%d", static_cast<int32_t>(resume));
    std::snprintf(number[2], sizeof number[2], "%d", static_cast<int32_t>(lastoffset));
    std::string newline =
        std::string(logpath) + "," + number[0] + "," + number[1] + "," + normpath + "," + number[2] + "\n";
    std::string temp = std::string(progress) + NORMINFO_TEMP_SUFFIX;
    // A progress file that cannot be read to its end is not replaced by a shortened copy.
    bool readable = LoadProgress(progress);
    FILE* out = readable ? SCfopen(temp.c_str(), "wb") : nullptr;
    if (out == nullptr) {
        PrintMessage(stderr, kMsgWrite, temp.c_str(), CommandLine(info), nullptr);
        LogcnvtTrace(1, kPutName, kTempCreate, nullptr, 0);
        return NORMINFO_FAILED;
    }
    // Every line of the key becomes the new line, the others stay byte for byte; without one the
    // line is appended.
    auto lines = g_copy.lines_of.find(key);
    std::vector<size_t> replaced_at = lines != g_copy.lines_of.end() ? lines->second : std::vector<size_t>{};
    std::string content;
    content.reserve(g_copy.bytes + newline.size());
    size_t next = 0;
    for (size_t n = 0; n < g_copy.pieces.size(); ++n) {
        if (next < replaced_at.size() && replaced_at[next] == n) {
            content += newline;
            ++next;
        } else {
            content += g_copy.pieces[n];
        }
    }
    if (replaced_at.empty())
        content += newline;
    bool written = SCfwrite(content.data(), 1, content.size(), out) == content.size();
    written = std::fflush(out) == 0 && written;
    written = fsync(fileno(out)) == 0 && written;
    struct stat st;
    bool known = fstat(fileno(out), &st) == 0;
    written = std::fclose(out) == 0 && written;
    if (!written) {
        if (RemoveRetry(temp.c_str()) != 0) {
            LogcnvtTrace(1, kPutName, kTempRemove, temp.c_str(), static_cast<uint32_t>(temp.size()));
        }
        PrintMessage(stderr, kMsgWrite, temp.c_str(), CommandLine(info), nullptr);
        LogcnvtTrace(1, kPutName, kTempWrite, nullptr, 0);
        return NORMINFO_FAILED;
    }
    // The copy becomes what the temporary file holds; it is the progress file's once renamed over
    // it (the same inode), and read again from disk when that never happens.
    for (size_t n : replaced_at)
        g_copy.pieces[n] = newline;
    if (replaced_at.empty()) {
        g_copy.pieces.push_back(newline);
        g_copy.Index(g_copy.pieces.size() - 1);
    }
    g_copy.bytes = content.size();
    g_copy.identity = known ? IdentityOf(st) : FileIdentity{};
    g_copy.valid = known;
    g_copy.racy = false; // the run is the file's only writer (StartNormalizeRun holds it)
    return 0;
}

int PutNormalizeInfo(CMDINFO* info, const char* progress, const char* key, const char* logpath, int64_t readsize,
                     int64_t resume, const char* normpath, int64_t lastoffset) {
    LogcnvtTrace(3, kPutName, kEntry, nullptr, 0);
    if (WriteNormalizeInfo(info, progress, key, logpath, readsize, resume, normpath, lastoffset) != 0)
        return NORMINFO_FAILED;
    std::string temp = std::string(progress) + NORMINFO_TEMP_SUFFIX;
    // Renamed over the old file in one step: there is no moment without a progress file.
    if (RenameRetry(temp.c_str(), progress) != 0) {
        PrintMessage(stderr, kMsgWrite, progress, CommandLine(info), nullptr);
        LogcnvtTrace(1, kPutName, kRenameFailed, nullptr, 0);
        return NORMINFO_FAILED;
    }
    LogcnvtTrace(3, kPutName, kEnd, nullptr, 0);
    return 0;
}

} // extern "C"
