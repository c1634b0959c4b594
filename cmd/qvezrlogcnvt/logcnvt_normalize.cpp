// Buffering records and writing normalized files; see logcnvt_normalize.h.
#include "logcnvt_normalize.h"

#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "ar_alloc.h"
#include "cmdfile.h"
#include "logcnvt_commit.h"
#include "logcnvt_csvline.h"
#include "logcnvt_paths.h"
#include "logcnvt_qvatm.h"
#include "logcnvt_readlog.h"
#include "logcnvt_report.h"
#include "logcnvt_setparam.h"
#include "sc_file.h"

namespace {

const char* CommandLine(const CMDINFO* info) {
    return info != nullptr && info->cmdline != nullptr ? info->cmdline : "";
}

// A line buffer of NORMALIZE_BUFFER_SIZE bytes. A single line longer than that (one huge record)
// is not cut: the buffer grows to hold it alone, and it is written out before the next line.
struct Buffer {
    char* data = nullptr;
    size_t fill = 0;
    size_t size = 0;
    ~Buffer() { AR_opfree(data); }
    // Room for `length` more bytes behind the fill.
    bool Ready(size_t length) {
        size_t need = fill + length > NORMALIZE_BUFFER_SIZE ? fill + length : NORMALIZE_BUFFER_SIZE;
        if (data != nullptr && size >= need)
            return true;
        char* grown = static_cast<char*>(AR_oprealloc(data, need));
        if (grown == nullptr)
            return false;
        data = grown;
        size = need;
        AdviseHugePages(data, size);
        return true;
    }
    // The buffer is filled from end to end over and over, and its 2 560 small pages would each be
    // faulted in on its first fill; where the system lends huge pages on request, the aligned
    // middle takes a few instead. A hint: the bytes are the same either way.
    static void AdviseHugePages(char* block, size_t length) {
        constexpr uintptr_t kHuge = uintptr_t{2} << 20;
        uintptr_t from = (reinterpret_cast<uintptr_t>(block) + kHuge - 1) & ~(kHuge - 1);
        uintptr_t to = (reinterpret_cast<uintptr_t>(block) + length) & ~(kHuge - 1);
        if (from < to)
            madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
    }
    void Release() {
        AR_opfree(data);
        data = nullptr;
        fill = size = 0;
    }
};

// One cached ZMV record: its values and, in a test run, their converted copies.
struct ZmvRecord {
    char* values[ITEM_SLOTS] = {};
    char* converted[ITEM_SLOTS] = {};
    const FILTERINFO* filter = nullptr;
    ZmvRecord() = default;
    ZmvRecord(const ZmvRecord&) = delete;
    ZmvRecord& operator=(const ZmvRecord&) = delete;
    ~ZmvRecord() {
        FreeTextArea(values);
        FreeTextArea(converted);
    }
};

// One host of a ZMV raw log.
struct ZmvGroup {
    std::string host; // made safe for a file name: records whose hosts read the same share a file
    OUTFILES files{};
    bool eof = false;
    std::vector<std::unique_ptr<ZmvRecord>> records;
};

struct State {
    NORMALIZEOUT out{};
    Buffer csv, txt;
    size_t lastlinelength = 0; // of the last line in the CSV buffer
    std::vector<std::unique_ptr<ZmvGroup>> groups;
    size_t zmvcount = 0;
};
State g;

// A temporary file opened for appending (or, with `truncate`, emptied), mode 0600 from its creation.
class TempFile {
public:
    TempFile(const char* path, bool truncate)
        : fd_(open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | (truncate ? O_TRUNC : 0), OUT_TEMP_MODE)) {}
    ~TempFile() { Close(); }
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;
    bool ok() const { return fd_ >= 0; }
    bool Write(const char* data, size_t length) {
        return length == 0 || SCwrite(fd_, data, length) == static_cast<ssize_t>(length);
    }
    // What was written goes to disk from here on while the run reads on, so that the flush before
    // the commit finds little left to wait for. A hint only: that flush is what counts.
    void StartWriteback() { sync_file_range(fd_, 0, 0, SYNC_FILE_RANGE_WRITE); }
    // The bytes before `upto`, whose writeback the previous batch started, leave the page cache
    // once on disk: the run never reads them again, and the next batch then takes the pages just
    // freed instead of fresh ones, which cost far more to fill than the copy itself (a day's output
    // is hundreds of megabytes). A hint as well, and no wait: a page still being written stays,
    // and goes with the next batch.
    void DropWritten(int64_t upto) {
        if (upto > 0)
            posix_fadvise(fd_, 0, upto, POSIX_FADV_DONTNEED);
    }
    int64_t Size() const {
        struct stat st;
        return fstat(fd_, &st) == 0 ? static_cast<int64_t>(st.st_size) : -1;
    }
    bool Close() {
        bool closed = fd_ < 0 || close(fd_) == 0;
        fd_ = -1;
        return closed;
    }

private:
    int fd_;
};

// 1047 for a temporary file that failed; the file goes, so that no partial output survives.
int TempFailure(CMDINFO* info, TempFile* file, const char* path, uint32_t checkpoint) {
    if (file != nullptr) {
        file->Close();
        unlink(path);
    }
    LogcnvtTrace(1, "WriteNormalizeFile", checkpoint, path, static_cast<uint32_t>(strlen(path)));
    PrintMessage(stderr, MSG_TEMP_UNWRITABLE, path, CommandLine(info), nullptr);
    return 255;
}

// Copies a finished file back into its temporary file before more lines are appended to it.
int CopyBack(CMDINFO* info, const OPTINFO* options, const OUTFILES& f) {
    if (SCfilecopy(f.finalcsv, f.tmpcsv) < 0)
        return TempFailure(info, nullptr, f.tmpcsv, 10100);
    if (options->pflag && f.tmptxt[0] != '\0' && access(f.finaltxt, F_OK) == 0 && SCfilecopy(f.finaltxt, f.tmptxt) < 0)
        return TempFailure(info, nullptr, f.tmptxt, 10110);
    return 0;
}

// Test copies of a record's values in the tool set's code type; slot 0 shows the filter's pattern.
int ConvertValues(CMDINFO* info, const FILTERINFO* filter, char** values, char** converted) {
    FreeTextArea(converted);
    if (filter != nullptr) {
        converted[0] = static_cast<char*>(AR_opmalloc(filter->pattern.size() + 1));
        if (converted[0] == nullptr) {
            PrintMessage(stderr, MSG_NO_MEMORY, CommandLine(info), nullptr);
            return 255;
        }
        memcpy(converted[0], filter->pattern.c_str(), filter->pattern.size() + 1);
    }
    for (int i = ITEM_FIRST; i <= ITEM_LAST; ++i) {
        if (ChangeCharCode(&info->jcode, READLOG_CODE_UTF8, static_cast<uint32_t>(info->codetype), values[i],
                           &converted[i], 0, nullptr) == nullptr) {
            FreeTextArea(converted);
            LogcnvtTrace(1, "WriteNormalizeBuffer", 10100, nullptr, 0);
            PrintMessage(stderr, MSG_CONVERT_FAILED, LogcnvtPaths()->logpath, CommandLine(info), nullptr);
            return 255;
        }
    }
    return 0;
}

ZmvGroup* GroupOf(CMDINFO* info, const LOGFILEINFO* entry, const char* server_item) {
    std::string host(server_item);
    MakeSafeHostName(server_item, host.data(), host.size() + 1);
    for (auto& group : g.groups)
        if (group->host == host)
            return group.get();
    auto group = std::make_unique<ZmvGroup>();
    group->host = host;
    if (MakeNormalizeBase(host.c_str(), entry->logid, entry->codeletter, entry->date, group->files.base) != 0) {
        PrintMessage(stderr, MSG_TEMP_UNWRITABLE, host.c_str(), CommandLine(info), nullptr);
        return nullptr;
    }
    g.groups.push_back(std::move(group));
    return g.groups.back().get();
}

int WriteOrdinary(CMDINFO* info, const OPTINFO* options, const LOGFILEINFO* entry, int newfile, int final) {
    OUTFILES& f = g.out.files;
    bool truncate = false;
    if (f.seq == 0) {
        if (MakeNormalizeBase(entry->server, entry->logid, entry->codeletter, entry->date, f.base) != 0)
            return TempFailure(info, nullptr, entry->filename, 10200);
        if (CreateNormalizePath(info, options, &f) != 0)
            return 255;
        truncate = true;
    } else if (!f.tmpwritten && strcmp(f.finalcsv, g.out.lastoutput) == 0 && access(f.finalcsv, F_OK) == 0) {
        if (CopyBack(info, options, f) != 0)
            return 255;
    }
    if (options->pflag) {
        TempFile txt(f.tmptxt, truncate);
        if (!txt.ok())
            return TempFailure(info, nullptr, f.tmptxt, 10300);
        const int64_t before = txt.Size();
        if (!txt.Write(g.txt.data, g.txt.fill) || (g.out.txtsize = txt.Size()) < 0)
            return TempFailure(info, &txt, f.tmptxt, 10310);
        txt.StartWriteback();
        txt.DropWritten(before);
        if (!txt.Close())
            return TempFailure(info, &txt, f.tmptxt, 10310);
    }
    TempFile csv(f.tmpcsv, truncate);
    if (!csv.ok())
        return TempFailure(info, nullptr, f.tmpcsv, 10400);
    const int64_t before = csv.Size();
    if (!csv.Write(g.csv.data, g.csv.fill) || (g.out.csvsize = csv.Size()) < 0)
        return TempFailure(info, &csv, f.tmpcsv, 10410);
    csv.StartWriteback();
    csv.DropWritten(before);
    if (!csv.Close())
        return TempFailure(info, &csv, f.tmpcsv, 10410);
    f.tmpwritten = 1;
    if (g.csv.fill > 0)
        g.out.lastline = g.out.csvsize - static_cast<int64_t>(g.lastlinelength);
    g.csv.fill = g.txt.fill = 0;
    if (final) {
        if (RenameNormalizeFile(info, options, &f) != 0)
            return 255;
        snprintf(g.out.lastoutput, sizeof g.out.lastoutput, "%s", f.finalcsv);
    }
    if (newfile && CreateNormalizePath(info, options, &f) != 0)
        return 255;
    return 0;
}

// The files of one ZMV host for appending, after naming them or copying a finished file back.
int OpenGroup(CMDINFO* info, const OPTINFO* options, ZmvGroup* group, std::unique_ptr<TempFile>* csv,
              std::unique_ptr<TempFile>* txt, bool truncate) {
    OUTFILES& f = group->files;
    *csv = std::make_unique<TempFile>(f.tmpcsv, truncate);
    if (!(*csv)->ok())
        return TempFailure(info, nullptr, f.tmpcsv, 10500);
    g.out.csvsize = (*csv)->Size();
    g.out.txtsize = 0;
    if (options->pflag) {
        *txt = std::make_unique<TempFile>(f.tmptxt, truncate);
        if (!(*txt)->ok())
            return TempFailure(info, nullptr, f.tmptxt, 10510);
        g.out.txtsize = (*txt)->Size();
    }
    f.tmpwritten = 1;
    return 0;
}

int WriteGroup(CMDINFO* info, const OPTINFO* options, ZmvGroup* group, int final) {
    OUTFILES& f = group->files;
    bool truncate = false;
    if (f.seq == 0) {
        if (CreateNormalizePath(info, options, &f) != 0)
            return 255;
        truncate = true;
    } else if (!f.tmpwritten && access(f.finalcsv, F_OK) == 0) {
        if (CopyBack(info, options, f) != 0)
            return 255;
    }
    std::unique_ptr<TempFile> csv, txt;
    if (OpenGroup(info, options, group, &csv, &txt, truncate) != 0)
        return 255;
    std::string csvline, textline;
    for (auto& record : group->records) {
        size_t textlength = 0, csvlength = 0;
        GetWriteLength(record->filter, record->converted, record->values, options->pflag ? &textlength : nullptr,
                       &csvlength);
        if (g.out.csvsize + static_cast<int64_t>(csvlength) > NORMALIZE_FILE_LIMIT ||
            g.out.txtsize + static_cast<int64_t>(textlength) > NORMALIZE_FILE_LIMIT) {
            if (!csv->Close() || (txt && !txt->Close()))
                return TempFailure(info, nullptr, f.tmpcsv, 10520);
            if (CreateNormalizePath(info, options, &f) != 0)
                return 255;
            if (OpenGroup(info, options, group, &csv, &txt, false) != 0)
                return 255;
        }
        csvline.resize(csvlength);
        textline.resize(textlength);
        size_t textwritten = 0, csvwritten = 0;
        AddNormalizeLog(record->filter, record->converted, record->values, options->pflag ? textline.data() : nullptr,
                        csvline.data(), &textwritten, &csvwritten);
        if (group->eof)
            g.out.lastline = g.out.csvsize;
        if (txt && !txt->Write(textline.data(), textwritten))
            return TempFailure(info, txt.get(), f.tmptxt, 10530);
        if (!csv->Write(csvline.data(), csvwritten))
            return TempFailure(info, csv.get(), f.tmpcsv, 10540);
        g.out.csvsize += static_cast<int64_t>(csvwritten);
        g.out.txtsize += static_cast<int64_t>(textwritten);
    }
    if (!csv->Close())
        return TempFailure(info, nullptr, f.tmpcsv, 10550);
    if (txt && !txt->Close())
        return TempFailure(info, nullptr, f.tmptxt, 10560);
    if (final) {
        if (RenameNormalizeFile(info, options, &f) != 0)
            return 255;
        if (group->eof)
            snprintf(g.out.lastoutput, sizeof g.out.lastoutput, "%s", f.finalcsv);
    }
    return 0;
}

int WriteZmv(CMDINFO* info, const OPTINFO* options, int final) {
    int result = 0;
    for (auto& group : g.groups) {
        if (group->records.empty())
            continue;
        if ((result = WriteGroup(info, options, group.get(), final)) != 0)
            break;
    }
    g.zmvcount = 0;
    for (auto& group : g.groups) {
        group->eof = false;
        group->records.clear();
    }
    return result;
}

void RemoveLeftOver(CMDINFO* info, const char* path) {
    if (path[0] == '\0' || access(path, F_OK) != 0)
        return;
    if (RemoveRetry(path) != 0) {
        LogcnvtTrace(1, "TermFunction", 10200, path, static_cast<uint32_t>(strlen(path)));
        PrintMessage(stderr, MSG_TEMP_UNREADABLE, path, CommandLine(info), nullptr);
    }
}

} // namespace

extern "C" {

NORMALIZEOUT* NormalizeOutput(void) {
    return &g.out;
}

void ResetNormalizeOutput(void) {
    g.csv.fill = g.txt.fill = 0;
    g.lastlinelength = 0;
    g.groups.clear();
    g.zmvcount = 0;
    g.out.files = OUTFILES{};
    g.out.csvsize = g.out.txtsize = 0;
}

int NormalizePending(void) {
    return g.csv.fill > 0 || g.txt.fill > 0 || g.zmvcount > 0 ? 1 : 0;
}

int WriteNormalizeBuffer(CMDINFO* info, const OPTINFO* options, const LOGFILEINFO* entry, const FILTERINFO* filter,
                         char** values, char** converted) {
    static const char kName[] = "WriteNormalizeBuffer";
    LogcnvtTrace(3, kName, 10000, nullptr, 0);
    if (info == nullptr || options == nullptr || entry == nullptr || values == nullptr ||
        (options->pflag && converted == nullptr)) {
        LogcnvtTrace(1, kName, 10029, nullptr, 0);
        return 255;
    }
    // A record spread over lines stays one line: its line ends become blanks in every item.
    if (values[ITEM_RECORD] != nullptr && strpbrk(values[ITEM_RECORD], "\r\n") != nullptr)
        for (int i = ITEM_FIRST; i <= ITEM_LAST; ++i)
            if (values[i] != nullptr)
                ReplaceLFtoSPACE(values[i], ' ');
    // The line writes an empty slot as the shared text by itself; the test copies (converted like
    // any value) and a ZMV record (its host names the group) need the text in the slot.
    if (options->pflag || entry->zmv)
        for (int i = ITEM_FIRST; i <= ITEM_LAST; ++i)
            if (values[i] == nullptr)
                values[i] = ITEM_NO_VALUE;
    if (options->pflag && ConvertValues(info, filter, values, converted) != 0) {
        FreeTextArea(values);
        return 255;
    }
    size_t textlength = 0, csvlength = 0;
    CSVLINE line;
    if (options->pflag)
        GetWriteLength(filter, converted, values, &textlength, &csvlength);
    else
        csvlength = MeasureCsvLine(values, &line);

    if (entry->zmv) {
        ZmvGroup* group = GroupOf(info, entry, values[ITEM_SERVER]);
        auto record = group != nullptr ? std::make_unique<ZmvRecord>() : nullptr;
        if (record == nullptr) {
            FreeTextArea(values);
            if (converted != nullptr)
                FreeTextArea(converted);
            return 255;
        }
        memcpy(record->values, values, sizeof record->values);
        memset(values, 0, sizeof record->values);
        if (options->pflag) {
            memcpy(record->converted, converted, sizeof record->converted);
            memset(converted, 0, sizeof record->converted);
        }
        record->filter = filter;
        group->records.push_back(std::move(record));
        if (ReadLogEndOfFile())
            group->eof = true;
        if (++g.zmvcount >= NORMALIZE_ZMV_RECORDS && WriteNormalizeFile(info, options, entry, 0, 0) != 0)
            return 255;
        LogcnvtTrace(3, kName, 99999, nullptr, 0);
        return 0;
    }

    // A new number helps only when the current file holds something: an empty one is never finished.
    bool newfile = (g.out.csvsize + static_cast<int64_t>(g.csv.fill + csvlength) > NORMALIZE_FILE_LIMIT ||
                    g.out.txtsize + static_cast<int64_t>(g.txt.fill + textlength) > NORMALIZE_FILE_LIMIT) &&
                   (g.csv.fill > 0 || g.out.files.tmpwritten);
    if ((g.csv.fill + csvlength > NORMALIZE_BUFFER_SIZE || g.txt.fill + textlength > NORMALIZE_BUFFER_SIZE ||
         newfile) &&
        WriteNormalizeFile(info, options, entry, newfile ? 1 : 0, 0) != 0) {
        FreeTextArea(values);
        if (converted != nullptr)
            FreeTextArea(converted);
        return 255;
    }
    if (!g.csv.Ready(csvlength) || (options->pflag && !g.txt.Ready(textlength))) {
        FreeTextArea(values);
        if (converted != nullptr)
            FreeTextArea(converted);
        LogcnvtTrace(1, kName, 10200, nullptr, 0);
        PrintMessage(stderr, MSG_NO_MEMORY, CommandLine(info), nullptr);
        return 255;
    }
    size_t textwritten = 0, csvwritten = 0;
    if (options->pflag)
        AddNormalizeLog(filter, converted, values, g.txt.data + g.txt.fill, g.csv.data + g.csv.fill, &textwritten,
                        &csvwritten);
    else
        csvwritten = PutCsvLine(g.csv.data + g.csv.fill, values, &line);
    g.csv.fill += csvwritten;
    g.txt.fill += textwritten;
    g.lastlinelength = csvwritten;
    if (options->pflag) { // only a test run fills the converted copies
        RecycleTextArea(values);
        FreeTextArea(converted);
    } else {
        RecycleMeasuredLine(values, &line);
    }
    LogcnvtTrace(3, kName, 99999, nullptr, 0);
    return 0;
}

int WriteNormalizeFile(CMDINFO* info, const OPTINFO* options, const LOGFILEINFO* entry, int newfile, int final) {
    static const char kName[] = "WriteNormalizeFile";
    LogcnvtTrace(3, kName, 10000, nullptr, 0);
    if (info == nullptr || options == nullptr || entry == nullptr) {
        LogcnvtTrace(1, kName, 10029, nullptr, 0);
        return 255;
    }
    int result = entry->zmv ? WriteZmv(info, options, final) : WriteOrdinary(info, options, entry, newfile, final);
    if (result != 0) {
        g.csv.fill = g.txt.fill = 0;
        return result;
    }
    LogcnvtTrace(3, kName, 99999, nullptr, 0);
    return 0;
}

void TermFunction(int release, CMDINFO* info, const OPTINFO* options, LOGFILELIST* list, char** values,
                  char** converted) {
    static const char kName[] = "TermFunction";
    LogcnvtTrace(3, kName, 10000, nullptr, 0);
    if (release) {
        FreeTextArea(values);
        FreeTextArea(converted);
    }
    const char* testrule = LogcnvtPaths()->testrule;
    if (options != nullptr && options->rflag && testrule[0] != '\0' && access(testrule, F_OK) == 0 &&
        RemoveRetry(testrule) != 0) {
        LogcnvtTrace(1, kName, 10100, testrule, static_cast<uint32_t>(strlen(testrule)));
        PrintMessage(stderr, MSG_TEMP_UNREADABLE, testrule, CommandLine(info), nullptr);
    }
    if (QvatmLoaded())
        TermQvatm();
    FreeNormalizeLabels();
    if (list != nullptr)
        FreeLogFileList(list);
    FreeRuleCache();
    // An unfinished output never survives a run, unless a commit list names it: the next start
    // completes that commit.
    if (!NormalizeCommitUnfinished()) {
        DiscardNormalizeFiles();
        RemoveLeftOver(info, g.out.files.tmpcsv);
        RemoveLeftOver(info, g.out.files.tmptxt);
        for (auto& group : g.groups) {
            RemoveLeftOver(info, group->files.tmpcsv);
            RemoveLeftOver(info, group->files.tmptxt);
        }
    }
    ResetNormalizeOutput();
    g.csv.Release();
    g.txt.Release();
    FreeValueSpares();
    LogcnvtTrace(3, kName, 99999, nullptr, 0);
}

} // extern "C"
