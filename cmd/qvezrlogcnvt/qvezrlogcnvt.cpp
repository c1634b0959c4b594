// qvezrlogcnvt: the normalizer command. It turns the raw audit logs of a period into normalized
// CSV logs, one numbered file series per server, log ID, code and day, and remembers in the
// progress file how far each raw log day was normalized, so that every run continues where the
// last one stopped (a last record that was still growing is normalized again).
//
//   start      command frame, options; -L / -D folders and the -R source must exist
//   settings   NormalizeDir of "<data>/etc/qvezrconf.ini" ([Directory]); output folder -D, else
//              NormalizeDir, else (test mode -P) the current folder
//   test rule  -R: the source is compiled into "<var>/tmp" first; format errors end with 3201, 0
//   raw logs   the management library's storage folder (or -L), sorted by name; "csv.head" once
//   per day    record dates and the storage semaphore, the progress record, the records, the
//              output files, which get their final names together with the progress line
//              (logcnvt_commit.h: a run that dies in between is completed or undone by the next)
//   end        3200 (test mode 3201) on standard output, audit "S", exit 0; or a message, audit
//              "F", exit 255
// Normalized logs are UTF-8 whatever a raw log holds: a byte of a record that does not convert
// from the raw log's code (or is not UTF-8 in a "U" or "C" log) is U+FFFD there, the first such
// record prints 3216 and the run goes on; before its end the run names each raw log that had such
// records, with their count (warning 3220). A NUL counts as such a byte. A last line without its line
// end is left to a later run (the progress stops before it) unless the raw log's day is over.
// Memory that runs out ends the run as a failure (1010), the raw log at hand unwritten.
// SIGINT and SIGTERM end the run as a failure ends it (3208, audit "F", temporaries removed), at the
// next record or raw log (or in a pause of the semaphore's wait), never inside a write or a commit:
// the progress file and the finished outputs stay as the last whole raw log left them.
// The store is written by strangers: only a regular file with one link is read (3202 for any other,
// and the day passed over), and a raw log that is not the file its progress line describes is
// normalized whole into the day's next file (warning 3221), never resumed behind another file's
// records.
// A day whose grown last record cannot be cut from its normalized file is passed over (3207),
// nothing more is written for it and its progress line keeps the old offset, so the next run
// tries again: the old partial copy never stays beside the full one.
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <clocale>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "al_inifile.h"
#include "ar_alloc.h"
#include "ar_dirent.h"
#include "ar_fmt.h"
#include "ar_time.h"
#include "cmdframe.h"
#include "cmdinterrupt.h"
#include "logcnvt_commit.h"
#include "logcnvt_csvline.h"
#include "logcnvt_header.h"
#include "logcnvt_itemdef.h"
#include "logcnvt_items.h"
#include "logcnvt_loglist.h"
#include "logcnvt_nextlog.h"
#include "logcnvt_normalize.h"
#include "logcnvt_option.h"
#include "logcnvt_paths.h"
#include "logcnvt_progress.h"
#include "logcnvt_qvatm.h"
#include "logcnvt_readlog.h"
#include "logcnvt_readrule.h"
#include "logcnvt_report.h"
#include "logcnvt_setparam.h"
#include "rule_compile.h"
#include "sc_file.h"

namespace {

constexpr const char* kName = "main";
constexpr int kFailure = 255;
constexpr size_t kUsageSize = 1024;
constexpr const char* kSettingsFile = "qvezrconf.ini";
constexpr const char* kSettingsFolder = "etc";
constexpr const char* kDirectorySection = "Directory";
constexpr const char* kNormalizeDirKey = "NormalizeDir";
constexpr const char* kPartOne = "_01";
constexpr size_t kRawLogBuffer = 128 * 1024;
constexpr size_t kRecordCopyKept = 1024 * 1024; // the room of the record copy kept for the next record

enum Message : uint32_t {
    kMsgNotAdmin = 1012,
    kMsgStartFailed = 1014,
    kMsgDirectoryMissing = 1034,
    kMsgNoSettings = 1037,
    kMsgNotManager = 1043,
    kMsgRuleMissing = 1049,
    kMsgNormalized = 3200,
    kMsgTested = 3201,
    kMsgReadLog = 3202,
    kMsgTestFailed = 3209,
    kMsgQvatm = 3213,
    kMsgQvatmCall = 3214,
    kMsgOutputIsNormalizeDir = 3217,
    kMsgRawLogTooLarge = 3218,
    kMsgEarlierPartGrown = 3219,
    kMsgBytesReplaced = 3220,
    kMsgRawLogReplaced = 3221,
};
// The progress file holds positions as signed 32-bit numbers: a larger raw log cannot be recorded.
constexpr int64_t kRawLogSizeMax = INT32_MAX;
constexpr uint32_t kInformation = 0;

bool Later(const timespec& a, const timespec& b) {
    return a.tv_sec != b.tv_sec ? a.tv_sec > b.tv_sec : a.tv_nsec > b.tv_nsec;
}

// Record-date answers that pass over the rest of a group instead of ending the run.
bool PassesGroupOver(int32_t result) {
    return result == 11 || result == 12 || result == 21;
}

void Trace(int level, uint32_t checkpoint, const void* data = nullptr, size_t length = 0) {
    LogcnvtTrace(level, kName, checkpoint, data, static_cast<uint32_t>(length));
}
// A path into a CMD_PATH_SIZE field; false when it does not fit.
bool PutPath(char* field, const std::string& path) {
    if (path.size() >= CMD_PATH_SIZE)
        return false;
    memcpy(field, path.c_str(), path.size() + 1);
    return true;
}

void TraceText(uint32_t checkpoint, const std::string& text) {
    Trace(1, checkpoint, text.data(), text.size());
}

class Normalizer {
public:
    Normalizer(int argc, char** argv) {
        info_.argc = argc;
        info_.argv = argv;
    }
    int Run();

private:
    const char* cmdline() const { return info_.cmdline != nullptr ? info_.cmdline : ""; }
    // Ends the run: audit record, frame released, exit code.
    int End(bool ok) {
        WriteAudit(&info_, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                   ok ? CMD_AUDIT_SUCCESS : CMD_AUDIT_FAILURE, 0, 0);
        if (ok)
            Trace(1, 99999);
        TermCommand(&info_);
        return ok ? 0 : kFailure;
    }
    // A whole-run failure after the raw log list exists (its message already printed).
    int Fail(uint32_t checkpoint) {
        ReportReplaced();
        TermFunction(1, &info_, &options_, &list_, values_, converted_);
        Trace(1, checkpoint);
        return End(false);
    }
    // True, after message 3208, when the run was interrupted (and ends as a failure).
    bool Interrupted(uint32_t checkpoint) {
        // The run looks at SIGINT and SIGTERM between records and between raw logs.
        if (!CmdInterrupted())
            return false;
        PrintMessage(stderr, MSG_NORMALIZE_FAILED, cmdline(), nullptr);
        Trace(1, checkpoint);
        return true;
    }
    // Per raw log whose records had bytes put as U+FFFD into the normalized log: how many records.
    void ReportReplaced() {
        for (const auto& [path, records] : replaced_) {
            std::string count = std::to_string(records);
            PrintWarning(stderr, kMsgBytesReplaced, count.c_str(), path.c_str(), cmdline(), nullptr);
        }
        replaced_.clear();
    }
    int Start();
    int Settings();
    int TestRule(bool* done, int* exit_code);
    int Header();
    // Per raw log: 0 go on, kFailure end the run.
    int RawLog(int32_t* index);
    int Records(const LOGFILEINFO& entry, FILE* file, const FILTERINFO* filters, int* result);
    // Normalizes one record; its texts are released (and the pointers cleared) on the way.
    int Record(const LOGFILEINFO& entry, char*& raw, char*& converted, const char* stamp, FILTERINFO* filters);
    int PassOver(int32_t* index, int mode) { return NextLogFile(&info_, &list_, index, &options_, mode); }
    // 0 the raw log is the one `record` describes (or nothing tells otherwise), 1 it is another.
    int OtherRawLog(const LOGFILEINFO& entry, FILE* file, int64_t size, const NORMINFO& record,
                    const FILTERINFO* filters);

    CMDINFO info_{};
    OPTINFO options_{};
    LOGFILELIST list_{};
    LOGCNVTPATHS* paths_ = LogcnvtPaths();
    std::string progress_, settings_, itemfile_, normalizedir_;
    char* values_[ITEM_SLOTS] = {};
    char* converted_[ITEM_SLOTS] = {};
    WEEKDAYCACHE weekday_{};
    bool pending_record_ = false; // a grown last record read at the resume offset, to normalize first
    char* pending_raw_ = nullptr;
    char* pending_converted_ = nullptr;
    char pending_stamp_[QVATM_STAMP_SIZE] = {};
    std::string record_; // a copy of the record item for entries that may rewrite it, kept for its room
    std::vector<std::pair<std::string, int>> replaced_; // raw logs in the order read, and their count
    // The raw log's stream buffers (a grown last record may be read from the previous raw log
    // while the current one is open).
    std::unique_ptr<char[]> read_buffer_ = std::make_unique<char[]>(kRawLogBuffer);
    std::unique_ptr<char[]> resume_buffer_ = std::make_unique<char[]>(kRawLogBuffer);
};

int Normalizer::Start() {
    int rc = InitCommand(&info_);
    if (rc != CMD_OK) {
        uint32_t message = rc == CMD_NOT_ADMIN     ? kMsgNotAdmin
                           : rc == CMD_NOT_MANAGER ? kMsgNotManager
                                                   : kMsgStartFailed;
        PrintMessage(stderr, message, cmdline(), nullptr);
        TermCommand(&info_);
        return kFailure;
    }
    LogcnvtSetTrace(info_.trace);
    Trace(1, 10000);
    if (CheckOption(info_.argc, info_.argv, &options_) != 0) {
        WriteAudit(&info_, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, CMD_AUDIT_FAILURE, 0, 0);
        char usage[kUsageSize] = {};
        AR_bfmt_nolabel(usage, LOGCNVT_ERROR | MSG_USAGE, nullptr);
        AR_puts(stderr, usage);
        Trace(1, 10010);
        TermCommand(&info_);
        return kFailure;
    }
    if (options_.pflag)
        LogcnvtSetTestMode(1);
    struct Folder {
        int32_t flag;
        const char* path;
    } folders[] = {{options_.lflag, options_.logdir}, {options_.dflag, options_.outdir}};
    for (const Folder& f : folders) {
        if (!f.flag)
            continue;
        AR_DIR* dir = AR_opendir(f.path[0] != '\0' ? f.path : "/");
        if (dir == nullptr) {
            PrintMessage(stderr, kMsgDirectoryMissing, f.path, cmdline(), nullptr);
            TraceText(10020, f.path);
            return End(false);
        }
        AR_closedir(dir);
    }
    if (options_.rflag) {
        FILE* rule = SCfopen(options_.rulefile, "r");
        if (rule == nullptr) {
            PrintMessage(stderr, kMsgRuleMissing, options_.rulefile, cmdline(), nullptr);
            TraceText(10030, options_.rulefile);
            return End(false);
        }
        fclose(rule);
    }
    return 0;
}

int Normalizer::Settings() {
    Trace(3, 10100);
    std::string data = info_.datapath;
    if (!PutPath(paths_->ruledir, data + "/" + LOGCNVT_RULE_FOLDER) ||
        !PutPath(paths_->tmpdir, std::string(info_.varpath) + "/" + LOGCNVT_TMP_FOLDER)) {
        PrintMessage(stderr, kMsgNoSettings, nullptr);
        Trace(1, 10105);
        return kFailure;
    }
    progress_ = data + "/" + NORMINFO_FOLDER + "/" + NORMINFO_FILE_NAME;
    settings_ = data + "/" + kSettingsFolder + "/" + kSettingsFile;
    itemfile_ = std::string(info_.varpath) + "/" + ITEMDEF_FOLDER + "/" + ITEMDEF_FILE_NAME;

    ALINIFILE* ini = nullptr;
    if (ALreadinifile(&ini, settings_.c_str()) != 0) {
        PrintMessage(stderr, kMsgNoSettings, nullptr);
        TraceText(10110, settings_);
        return kFailure;
    }
    for (const ALINISECTION* s = ini->sections; s != nullptr; s = s->next) {
        if (strcmp(s->name, kDirectorySection) != 0)
            continue;
        for (const ALINIKEY* k = s->keys; k != nullptr; k = k->next) {
            if (strcmp(k->name, kNormalizeDirKey) == 0) {
                if (k->value[0] != '\0')
                    normalizedir_ = k->value;
                break;
            }
        }
    }
    ALfreeinifile(&ini);
    while (normalizedir_.size() > 1 && normalizedir_.back() == '/')
        normalizedir_.pop_back();

    if (!options_.dflag) {
        if (options_.pflag) {
            if (getcwd(paths_->outdir, CMD_PATH_SIZE) == nullptr) {
                PrintMessage(stderr, kMsgNoSettings, nullptr);
                Trace(1, 10120);
                return kFailure;
            }
        } else if (normalizedir_.empty() || normalizedir_.size() >= CMD_PATH_SIZE) {
            // No output folder: nothing could be written, and the header would land in "/".
            PrintMessage(stderr, kMsgNoSettings, nullptr);
            Trace(1, 10130);
            return kFailure;
        } else {
            snprintf(paths_->outdir, CMD_PATH_SIZE, "%s", normalizedir_.c_str());
        }
    } else {
        snprintf(paths_->outdir, CMD_PATH_SIZE, "%s", options_.outdir);
        if (options_.pflag && normalizedir_.size() == strlen(options_.outdir) &&
            strncasecmp(normalizedir_.c_str(), options_.outdir, normalizedir_.size()) == 0) {
            PrintMessage(stderr, kMsgOutputIsNormalizeDir, options_.outdir, cmdline(), nullptr);
            TraceText(10140, options_.outdir);
            return kFailure;
        }
    }
    return 0;
}

int Normalizer::TestRule(bool* done, int* exit_code) {
    *done = false;
    if (!options_.rflag)
        return 0;
    const char* slash = strrchr(options_.rulefile, '/');
    const char* name = slash != nullptr ? slash + 1 : options_.rulefile;
    if (strlen(name) <= RULE_EXTENSION_LENGTH) {
        PrintMessage(stderr, MSG_BAD_ARGUMENT, options_.rulefile, cmdline(), nullptr);
        TraceText(10150, options_.rulefile);
        *done = true;
        *exit_code = End(false);
        return kFailure;
    }
    std::string copy = CompiledRulePath(&info_, options_.rulefile, RULE_MODE_TEST);
    snprintf(paths_->testrule, CMD_PATH_SIZE, "%s", copy.c_str());
    RULELIST node{};
    snprintf(node.name, sizeof node.name, "%s", options_.rulefile);
    int result = conv_txtrule(&info_, &node, RULE_MODE_TEST);
    if (result == 0)
        return 0;
    *done = true;
    if (result == RULE_FORMAT_ERROR) {
        AR_pfmt(stdout, kInformation | kMsgTested, nullptr);
        *exit_code = End(true);
        return 0;
    }
    AR_pfmt(stderr, LOGCNVT_ERROR | kMsgTestFailed, cmdline(), nullptr);
    Trace(1, 10160, &result, sizeof result);
    *exit_code = End(false);
    return kFailure;
}

int Normalizer::Header() {
    SAVEVAR* vars = nullptr;
    if (get_savevariable(&info_, &vars) != 0) {
        PrintMessage(stderr, MSG_TEMP_UNREADABLE, itemfile_.c_str(), cmdline(), nullptr);
        TraceText(10410, itemfile_);
        return kFailure;
    }
    int result = PutCsvHeader(&info_, vars, paths_->outdir, itemfile_.c_str());
    free_savevariable(&vars);
    if (result != 0) {
        Trace(1, 10420);
        return kFailure;
    }
    Trace(3, 10500);
    if (options_.pflag && ConvertNormalizeLabels(&info_) != 0) {
        std::string header = std::string(paths_->outdir) + "/" + CSVHEAD_FILE_NAME;
        PrintMessage(stderr, MSG_CONVERT_FAILED, header.c_str(), cmdline(), nullptr);
        Trace(1, 10510);
        return kFailure;
    }
    return 0;
}

// A raw log for reading, through a buffer of kRawLogBuffer bytes: the records are read byte by
// byte, and a bigger buffer needs far fewer reads than the stream's own.
// The store is written by strangers, so only a regular file with one link is read, and never
// through a link: a symbolic or hard link named like a raw log would put another file's lines
// (a root-only one, another host's log) into a normalized log under this name's host, and a FIFO
// or a device would hold the run in its open or feed it without end. The open does not wait
// (O_NONBLOCK) and the checks look at what was opened, not at the name. NULL for anything else.
FILE* OpenRawLog(const char* path, char* buffer) {
    int fd = open(path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink != 1) {
        close(fd);
        return nullptr;
    }
    FILE* file = fdopen(fd, "rb");
    if (file == nullptr) {
        close(fd);
        return nullptr;
    }
    setvbuf(file, buffer, _IOFBF, kRawLogBuffer);
    return file;
}

// The fields of one line of a normalized log (each in double quotes, a doubled quote one quote,
// separated by ","), without its line end; false for a line not of that form.
bool NormalizedFields(std::string_view line, std::vector<std::string>* fields) {
    fields->clear();
    size_t at = 0;
    for (;;) {
        if (at >= line.size() || line[at] != '"')
            return false;
        std::string field;
        for (++at;; ++at) {
            if (at >= line.size())
                return false;
            if (line[at] == '"') {
                if (at + 1 < line.size() && line[at + 1] == '"') {
                    field += '"';
                    ++at;
                    continue;
                }
                break;
            }
            field += line[at];
        }
        fields->push_back(std::move(field));
        ++at;
        if (at == line.size())
            return true;
        if (line[at] != ',')
            return false;
        ++at;
    }
}

// Heap copy of a text.
char* Copy(const char* text) {
    size_t n = strlen(text);
    char* out = static_cast<char*>(AR_opmalloc(n + 1));
    if (out != nullptr)
        memcpy(out, text, n + 1);
    return out;
}

// The same for an item value of `slot`, in the slot's spare buffer when it has one.
char* CopyValue(int slot, const char* text) {
    size_t n = strlen(text);
    char* out = TakeValueText(slot, n + 1);
    if (out != nullptr)
        memcpy(out, text, n + 1);
    return out;
}

// A record's texts go as soon as they have served (the copy once the filter is chosen, the raw
// text once items 8 and 18 are made), so that a long record is held about twice at most: its
// texts, then item 18 and its line.
int Normalizer::Record(const LOGFILEINFO& entry, char*& raw, char*& converted, const char* stamp,
                       FILTERINFO* filters) {
    TIMEITEMS times;
    MakeTimeItems(stamp, &times);
    MakeWeekdayItem(stamp, &weekday_);
    FILTERINFO* filter = FindFilter(filters, converted);
    AR_opfree(converted);
    converted = nullptr;
    char server[ITEM_SERVER_SIZE];
    MakeServerItem(&entry, raw, server);
    struct {
        int slot;
        const char* text;
    } builtins[] = {{1, times.datetime},   {2, times.monthday},   {3, times.time},          {4, times.hour},
                    {5, weekday_.weekday}, {ITEM_SERVER, server}, {ITEM_LOGID, entry.logid}};
    for (const auto& b : builtins) {
        if (b.text[0] == '\0')
            continue;
        if ((values_[b.slot] = CopyValue(b.slot, b.text)) == nullptr) {
            PrintMessage(stderr, MSG_NO_MEMORY, cmdline(), nullptr);
            Trace(1, 10810);
            return kFailure;
        }
    }
    size_t raw_length = ReadLogRawLength(raw);
    bool had_text = raw_length > 0 && strcmp(raw, "\n") != 0 && strcmp(raw, "\r\n") != 0;
    int replaced = 0;
    values_[ITEM_RECORD] = MakeRecordItem(&info_.jcode, &entry, raw, raw_length, &replaced);
    AR_opfree(raw);
    raw = nullptr;
    if (replaced) {
        ReadLogWarnConversion(paths_->logpath, cmdline());
        if (replaced_.empty() || replaced_.back().first != paths_->logpath)
            replaced_.emplace_back(paths_->logpath, 0);
        ++replaced_.back().second;
    }
    if (values_[ITEM_RECORD] == nullptr && had_text) {
        PrintMessage(stderr, MSG_CONVERT_FAILED, paths_->logpath, cmdline(), nullptr);
        Trace(1, 10820);
        return kFailure;
    }
    if (filter != nullptr) {
        // The entries read the record from its own slot unless one of them may write that slot; then
        // from a copy.
        const char* record = values_[ITEM_RECORD] != nullptr ? values_[ITEM_RECORD] : "";
        for (const PARAMINFO& e : filter->entries) {
            if (e.target == ITEM_RECORD) {
                record_.assign(record);
                record = record_.c_str();
                break;
            }
        }
        int rc = SetParamData(&info_, &entry, filter, record, values_);
        if (record == record_.c_str() && record_.capacity() > kRecordCopyKept)
            std::string().swap(record_);
        if (rc != 0) {
            PrintMessage(stderr, MSG_NORMALIZE_FAILED, cmdline(), nullptr);
            Trace(1, 10830);
            return kFailure;
        }
    }
    if (WriteNormalizeBuffer(&info_, &options_, &entry, filter, values_, converted_) != 0) {
        Trace(1, 10840);
        return kFailure;
    }
    Trace(3, 10900);
    return 0;
}

// Reads and normalizes records to the end of the raw log. *result: 0 at its end, 1 when a record
// could not be read (3202 printed; the day is passed over after the raw log is finished).
int Normalizer::Records(const LOGFILEINFO& entry, FILE* file, const FILTERINFO* filters, int* result) {
    *result = 0;
    FILTERINFO* first = const_cast<FILTERINFO*>(filters);
    if (pending_record_) {
        pending_record_ = false;
        int rc = Record(entry, pending_raw_, pending_converted_, pending_stamp_, first);
        AR_opfree(pending_raw_);
        AR_opfree(pending_converted_);
        pending_raw_ = pending_converted_ = nullptr;
        if (rc != 0)
            return kFailure;
        if (ReadLogEndOfFile())
            return 0;
    }
    for (;;) {
        if (Interrupted(10860))
            return kFailure;
        char* raw = nullptr;
        char* converted = nullptr;
        char stamp[QVATM_STAMP_SIZE] = {};
        int rc = ReadLogFile(&info_, &options_, &entry, file, paths_->logpath, &raw, &converted, stamp);
        if (rc == 1 && ReadLogLineLeft())
            return 0; // only a line still being written: taken by a later run
        if (rc == 1) {
            PrintMessage(stderr, kMsgReadLog, paths_->logpath, cmdline(), nullptr);
            *result = 1;
            return 0;
        }
        if (rc != 0) {
            PrintMessage(stderr, kMsgReadLog, paths_->logpath, cmdline(), nullptr);
            TraceText(10850, paths_->logpath);
            return kFailure;
        }
        int written = Record(entry, raw, converted, stamp, first);
        AR_opfree(raw);
        AR_opfree(converted);
        if (written != 0)
            return kFailure;
        if (ReadLogEndOfFile())
            return 0;
    }
}

// Whether the raw log at hand is another file than the one its progress line describes (re-created
// or replaced under the same name): resuming behind the recorded size would then lose its first
// records, or take none of a shorter file. A raw log only grows, so a smaller one is another; else
// the bytes of the recorded last record, [resume offset, size read), must give the record text
// that the recorded normalized file holds at the recorded offset as item 18 (a rule of the log
// that writes item 18 itself leaves only the size to tell). Only what is read tells: a normalized
// file or line that cannot be read, or is of no known form, leaves the raw log to be continued as
// before.
int Normalizer::OtherRawLog(const LOGFILEINFO& entry, FILE* file, int64_t size, const NORMINFO& record,
                            const FILTERINFO* filters) {
    constexpr int64_t kLineMax = int64_t{64} << 20;
    if (size < record.readsize)
        return 1;
    for (const FILTERINFO* f = filters; f != nullptr; f = f->next)
        for (const PARAMINFO& p : f->entries)
            if (p.target == ITEM_RECORD)
                return 0;
    int64_t length = static_cast<int64_t>(record.readsize) - record.resume;
    if (record.resume < 0 || length <= 0 || record.lastoffset < 0 || length > kLineMax)
        return 0;
    std::string raw(static_cast<size_t>(length), '\0');
    if (pread(fileno(file), raw.data(), raw.size(), record.resume) != static_cast<ssize_t>(raw.size()))
        return 0;
    int normalized = open(record.normpath, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (normalized < 0)
        return 0;
    struct stat st;
    std::string line;
    if (fstat(normalized, &st) == 0 && st.st_size > record.lastoffset) {
        line.resize(static_cast<size_t>(std::min<int64_t>(st.st_size - record.lastoffset, kLineMax)));
        ssize_t got = pread(normalized, line.data(), line.size(), record.lastoffset);
        line.resize(got > 0 ? static_cast<size_t>(got) : 0);
    }
    close(normalized);
    size_t end = line.find("\r\n");
    std::vector<std::string> fields;
    if (end == std::string::npos || !NormalizedFields(std::string_view(line).substr(0, end), &fields) ||
        fields.size() != ITEM_LAST)
        return 0;
    // The record's text as the run makes item 18 of it, line ends as blanks as in its CSV line.
    char* text = MakeRecordItem(&info_.jcode, &entry, raw.data(), raw.size(), nullptr);
    if (text == nullptr)
        return 0;
    std::string item(text);
    AR_opfree(text);
    for (char& c : item)
        if (c == '\r' || c == '\n')
            c = ' ';
    const std::string& field = fields[ITEM_RECORD - 1];
    if (field == item)
        return 0;
    // The file's first record: lines before it were read with it but are not in its text.
    if (record.resume == 0 && item.size() > field.size() &&
        item.compare(item.size() - field.size(), field.size(), field) == 0 &&
        item[item.size() - field.size() - 1] == ' ')
        return 0;
    return 1;
}

// Whether the day of a raw log's date (yyyymmdd) is over by the local clock: its collector writes
// no more to it, so a last line without its line end will never get one.
bool DayIsOver(const char* date) {
    AR_time_t now = AR_optime(nullptr);
    const struct tm* local = AR_oplocaltime(&now);
    if (local == nullptr || date == nullptr)
        return false;
    char today[40]; // room for any int fields, so that no compiler sees a cut
    snprintf(today, sizeof today, "%04d%02d%02d", local->tm_year + 1900, local->tm_mon + 1, local->tm_mday);
    return strlen(date) == 8 && strcmp(date, today) < 0;
}

bool SameOutput(const LOGFILEINFO& a, const LOGFILEINFO& b) {
    return strcmp(a.server, b.server) == 0 && strcmp(a.logid, b.logid) == 0 &&
           strcmp(a.codeletter, b.codeletter) == 0 && strcmp(a.date, b.date) == 0;
}

int Normalizer::RawLog(int32_t* index) {
    Trace(3, 10600);
    LOGFILEINFO& entry = list_.entries[*index];
    std::string rawpath = std::string(options_.logdir) + "/" + entry.filename;
    snprintf(paths_->logpath, CMD_PATH_SIZE, "%s", rawpath.c_str());
    struct stat st;
    if (lstat(rawpath.c_str(), &st) != 0 && errno == ENOENT)
        return 0; // gone since the listing

    // Progress record of the day (normal mode).
    char key[NORMINFO_PATH_SIZE] = {};
    NORMINFO record{};
    int decision = NORMINFO_NEW;
    if (!options_.pflag) {
        if (MakeNormalizeKey(options_.logdir, &entry, key, sizeof key) != 0) {
            PrintMessage(stderr, kMsgReadLog, rawpath.c_str(), cmdline(), nullptr);
            TraceText(10610, rawpath);
            return kFailure;
        }
        decision = GetNormalizeInfo(&info_, progress_.c_str(), key, &entry, &record);
        if (decision == NORMINFO_FAILED) {
            Trace(1, 10620);
            return kFailure;
        }
        if (decision == NORMINFO_OLDER) {
            // The day's line speaks for a later part only, so what an earlier part holds beyond
            // what was normalized of it cannot be found; but one written to after the day's last
            // normalized file is not passed over silently.
            struct stat raw, normalized;
            if (lstat(rawpath.c_str(), &raw) == 0 && stat(record.normpath, &normalized) == 0 &&
                Later(raw.st_mtim, normalized.st_mtim)) {
                PrintMessage(stderr, kMsgEarlierPartGrown, rawpath.c_str(), cmdline(), nullptr);
                TraceText(10625, rawpath);
            }
            return 0;
        }
    }
    // A new output group starts afresh; a later part of the same day writes on.
    if (*index == 0 || !SameOutput(entry, list_.entries[*index - 1])) {
        ResetNormalizeOutput();
        weekday_ = WEEKDAYCACHE{};
    }
    if (record.normpath[0] != '\0')
        snprintf(NormalizeOutput()->lastoutput, CMD_PATH_SIZE, "%s", record.normpath);
    NormalizeOutput()->csvsize = 0;

    FILTERINFO* filters = nullptr;
    if (ReadRuleFile(&info_, &options_, entry.logid, &filters) != 0) {
        Trace(1, 10630);
        return kFailure;
    }
    if (!QvatmLoaded()) {
        PrintMessage(stderr, kMsgQvatm, nullptr);
        Trace(1, 10640);
        return kFailure;
    }
    char error[QVATM_ERROR_SIZE] = {};
    if (!QvatmRecDateHeld()) {
        int32_t result = QvatmRecDateOpen(entry.server, entry.logid, error);
        if (result != 0) {
            std::string code = std::to_string(result);
            PrintMessage(stderr, kMsgQvatmCall, code.c_str(), rawpath.c_str(), cmdline(), nullptr);
            if (result == QVATM_ERROR_TEXT)
                TraceText(10650, error);
            if (PassesGroupOver(result))
                return PassOver(index, NEXTLOG_SKIP_GROUP);
            Trace(1, 10660, &result, sizeof result);
            return kFailure;
        }
    }
    if (!QvatmSemaphoreHeld()) {
        int32_t result = QvatmGetSemaphore(entry.server, entry.logid, entry.date, error);
        if (result != 0 && Interrupted(10675))
            return kFailure;
        if (result != 0) {
            std::string code = std::to_string(result);
            PrintMessage(stderr, kMsgQvatmCall, code.c_str(), rawpath.c_str(), cmdline(), nullptr);
            if (result == QVATM_BUSY)
                return PassOver(index, NEXTLOG_SKIP_DAY);
            Trace(1, 10670, &result, sizeof result);
            return kFailure;
        }
    }
    FILE* file = OpenRawLog(rawpath.c_str(), read_buffer_.get());
    if (file == nullptr && entry.part == 0) {
        // Split into parts while we waited: the raw log is now its first part.
        std::string stem(entry.filename, strlen(entry.filename) - strlen(LOGLIST_EXTENSION));
        std::string renamed = stem + kPartOne + LOGLIST_EXTENSION;
        std::string path = std::string(options_.logdir) + "/" + renamed;
        if ((file = OpenRawLog(path.c_str(), read_buffer_.get())) != nullptr) {
            char* name = Copy(renamed.c_str());
            if (name == nullptr) {
                fclose(file);
                PrintMessage(stderr, MSG_NO_MEMORY, cmdline(), nullptr);
                Trace(1, 10680);
                return kFailure;
            }
            AR_opfree(entry.filename);
            entry.filename = name;
            entry.part = 1;
            rawpath = path;
            snprintf(paths_->logpath, CMD_PATH_SIZE, "%s", rawpath.c_str());
        }
    }
    if (file == nullptr) {
        PrintMessage(stderr, kMsgReadLog, rawpath.c_str(), cmdline(), nullptr);
        return PassOver(index, NEXTLOG_SKIP_DAY);
    }
    // Refused before anything is read, so the day stays as the last run left it and the other raw
    // logs go on; a later part could not continue behind this one.
    if (!options_.pflag && fstat(fileno(file), &st) == 0 && st.st_size > kRawLogSizeMax) {
        fclose(file);
        std::string limit = std::to_string(kRawLogSizeMax);
        PrintMessage(stderr, kMsgRawLogTooLarge, rawpath.c_str(), limit.c_str(), cmdline(), nullptr);
        TraceText(10685, rawpath);
        return PassOver(index, NEXTLOG_SKIP_DAY);
    }

    Trace(3, 10700);
    // A test run takes what is there; a normal run leaves a line still being written to a later one.
    ReadLogTakeUnendedLine(options_.pflag || DayIsOver(entry.date));
    if (!options_.pflag && record.readsize >= 1 && (decision == NORMINFO_SAME || decision == NORMINFO_LATER)) {
        if (fstat(fileno(file), &st) != 0) {
            fclose(file);
            return PassOver(index, NEXTLOG_SKIP_DAY);
        }
        if (decision == NORMINFO_SAME && OtherRawLog(entry, file, st.st_size, record, filters) != 0) {
            // Normalized whole into the day's next file; what was normalized of the old one stays.
            PrintWarning(stderr, kMsgRawLogReplaced, rawpath.c_str(), cmdline(), nullptr);
            TraceText(10705, rawpath);
            decision = NORMINFO_NEW;
            record = NORMINFO{};
        }
    }
    if (!options_.pflag && record.readsize >= 1 && (decision == NORMINFO_SAME || decision == NORMINFO_LATER)) {
        if (decision == NORMINFO_SAME && st.st_size == record.readsize) {
            fclose(file); // nothing new: the progress line stays as it is
            return PassOver(index, NEXTLOG_DONE);
        }
        FILE* resumed = file;
        bool read_previous = decision == NORMINFO_LATER;
        if (read_previous && (resumed = OpenRawLog(record.logpath, resume_buffer_.get())) == nullptr)
            read_previous = false, resumed = nullptr;
        if (resumed != nullptr) {
            const char* recorded = decision == NORMINFO_LATER ? record.logpath : rawpath.c_str();
            if (fseeko(resumed, record.resume, SEEK_SET) != 0) {
                PrintMessage(stderr, kMsgReadLog, recorded, cmdline(), nullptr);
                if (resumed != file)
                    fclose(resumed);
                fclose(file);
                return PassOver(index, NEXTLOG_SKIP_DAY);
            }
            char* raw = nullptr;
            char* converted = nullptr;
            char stamp[QVATM_STAMP_SIZE] = {};
            int rc = ReadLogFile(&info_, &options_, &entry, resumed, recorded, &raw, &converted, stamp);
            if (rc != 0) {
                PrintMessage(stderr, kMsgReadLog, rawpath.c_str(), cmdline(), nullptr);
                if (resumed != file)
                    fclose(resumed);
                fclose(file);
                if (rc == 1)
                    return PassOver(index, NEXTLOG_SKIP_DAY);
                TraceText(10710, rawpath);
                return kFailure;
            }
            if (decision == NORMINFO_SAME && ReadLogRecordLength() > record.readsize - record.resume) {
                // The last record has grown: its old copy goes before it is written again.
                if (DeleteNormalizeLastline(&info_, record.normpath, record.lastoffset) != 0) {
                    AR_opfree(raw);
                    AR_opfree(converted);
                    fclose(file);
                    TraceText(10720, record.normpath);
                    return PassOver(index, NEXTLOG_SKIP_DAY);
                }
                pending_record_ = true;
                pending_raw_ = raw;
                pending_converted_ = converted;
                snprintf(pending_stamp_, sizeof pending_stamp_, "%s", stamp);
            } else {
                AR_opfree(raw);
                AR_opfree(converted);
            }
            if (resumed != file)
                fclose(resumed);
        }
    }

    Trace(3, 10800);
    int unread = 0;
    if (Records(entry, file, filters, &unread) != 0) {
        fclose(file);
        return kFailure;
    }

    Trace(3, 11000);
    if (NormalizePending() && WriteNormalizeFile(&info_, &options_, &entry, 0, 1) != 0) {
        fclose(file);
        Trace(1, 11010);
        return kFailure;
    }
    int64_t readsize = ftello(file);
    int64_t resume = readsize - ReadLogRecordLength();
    int64_t last_length = ReadLogRecordLength();
    fclose(file);
    if (PassOver(index, unread ? NEXTLOG_SKIP_DAY : NEXTLOG_DONE) != 0) {
        Trace(1, 11020);
        return kFailure;
    }
    // The raw log's normalized files get their final names together with its progress line.
    const char* progress = nullptr;
    if (!options_.pflag && last_length > 0) {
        const NORMALIZEOUT* out = NormalizeOutput();
        if (WriteNormalizeInfo(&info_, progress_.c_str(), key, rawpath.c_str(), readsize, resume, out->lastoutput,
                               out->lastline) != 0) {
            Trace(1, 11030);
            return kFailure;
        }
        progress = progress_.c_str();
    }
    if (CommitNormalizeFiles(&info_, progress) != 0) {
        Trace(1, 11040);
        return kFailure;
    }
    return 0;
}

int Normalizer::Run() {
    setlocale(LC_ALL, "");
    CmdCatchInterrupts();
    if (Start() != 0)
        return kFailure;
    if (Settings() != 0 || Interrupted(10180))
        return End(false);
    // What a run that died left behind is settled before anything is read.
    DeferNormalizeMoves(options_.pflag ? 0 : 1);
    if (StartNormalizeRun(&info_, progress_.c_str()) != 0) {
        Trace(1, 10170);
        return End(false);
    }
    bool done = false;
    int exit_code = 0;
    if (TestRule(&done, &exit_code) != 0 || done)
        return exit_code;
    if (Interrupted(10190))
        return End(false);

    Trace(3, 10200);
    if (InitQvatm() != 0) {
        PrintMessage(stderr, kMsgQvatm, nullptr);
        Trace(1, 10210);
        return End(false);
    }
    Trace(3, 10300);
    if (GetLogFileList(&info_, &options_, &list_) != 0)
        return Fail(10310);
    if (Interrupted(10320))
        return Fail(10330);
    if (list_.count == 0) {
        TermFunction(1, &info_, &options_, &list_, values_, converted_);
        AR_pfmt(stdout, kInformation | (options_.pflag ? kMsgTested : kMsgNormalized), nullptr);
        return End(true);
    }
    qsort(list_.entries, static_cast<size_t>(list_.count), sizeof(LOGFILEINFO), CompareLogFileName);
    Trace(3, 10400);
    if (Header() != 0)
        return Fail(10430);

    for (int32_t i = 0; i < list_.count; ++i) {
        int rc = kFailure;
        try {
            rc = Interrupted(10590) ? kFailure : RawLog(&i);
        } catch (const std::bad_alloc&) {
            // Memory ran out outside the checked allocations: the raw log at hand is given up
            // as any failure gives it up, its temporary files removed, the progress unchanged.
            PrintMessage(stderr, MSG_NO_MEMORY, cmdline(), nullptr);
            Trace(1, 10695);
        }
        if (rc != 0)
            return Fail(10690);
    }

    Trace(3, 11200);
    ReportReplaced();
    TermFunction(1, &info_, &options_, &list_, values_, converted_);
    AR_pfmt(stdout, kInformation | (options_.pflag ? kMsgTested : kMsgNormalized), nullptr);
    return End(true);
}

} // namespace

int main(int argc, char** argv) {
    Normalizer normalizer(argc, argv);
    return normalizer.Run();
}
