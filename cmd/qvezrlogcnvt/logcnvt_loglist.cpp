#include "logcnvt_loglist.h"

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <string_view>

#include "ar_alloc.h"
#include "ar_dirent.h"
#include "ar_lasterror.h"
#include "ar_time.h"
#include "cmdfile.h"
#include "logcnvt_qvatm.h"
#include "logcnvt_report.h"
#include "sc_string.h"

namespace {

constexpr const char* kName = "GetLogFileList";
constexpr uint32_t kEntry = 10000;
constexpr uint32_t kEnd = 99999;
constexpr uint32_t kNoFolder = 10100;
constexpr uint32_t kOpenFailed = 10200;
constexpr uint32_t kNoMemory = 10300;
constexpr uint32_t kListFailed = 10400;
constexpr uint32_t kUnrecordable = 10500;
constexpr uint32_t kMsgNoMemory = 1010;
constexpr uint32_t kMsgReadLog = 3202;
constexpr uint32_t kMsgNoSaveDir = 3211;
constexpr uint32_t kMsgQvatm = 3213;
constexpr size_t kDateLength = 8;

struct NameParts {
    std::string server, logid, letter, date;
    uint32_t code = 0;
    int32_t part = 0;
};

bool AllDigits(std::string_view text) {
    if (text.empty()) return false;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
    }
    return true;
}

uint32_t CodeOfLetter(std::string_view letter) {
    if (letter == "S") return OPT_CODE_SJIS;
    if (letter == "E") return OPT_CODE_EUC;
    if (letter == "U") return OPT_CODE_UTF8;
    if (letter == "C") return 4;
    return 0;
}

// The next "_"-separated part of 1 to max bytes.
bool TakePart(std::string_view* rest, size_t max, std::string* out) {
    size_t bar = rest->find('_');
    if (bar == std::string_view::npos || bar == 0 || bar > max) return false;
    *out = std::string(rest->substr(0, bar));
    rest->remove_prefix(bar + 1);
    return true;
}

bool SameNoCase(const std::string& a, const char* b) { return SCstrStricmp(a.c_str(), b) == 0; }

// Whether yyyymmdd names a day of the calendar (a month 13 or a 30th of February would otherwise
// be rolled over into another day by mktime, and its records filed under that day).
bool IsCalendarDay(std::string_view date) {
    static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    int year = std::atoi(std::string(date.substr(0, 4)).c_str());
    int month = std::atoi(std::string(date.substr(4, 2)).c_str());
    int day = std::atoi(std::string(date.substr(6, 2)).c_str());
    if (month < 1 || month > 12 || day < 1) return false;
    bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return day <= kDays[month - 1] + (month == 2 && leap ? 1 : 0);
}

// What a name of the grammar holds that no progress line or console line could carry as it stands:
// the "," that separates the progress file's fields, a line end or another control byte.
bool HoldsUnrecordableByte(std::string_view name) {
    for (char c : name) {
        unsigned char byte = static_cast<unsigned char>(c);
        if (c == ',' || byte < 0x20 || byte == 0x7F) return true;
    }
    return false;
}

// The name's parts when it follows the grammar and passes -H and -A. The date is a day of the
// calendar; after it comes ".log" or "_NN.log" with a part from 01 to 99, nothing else: a name
// with any other text there is no raw log the store writes, and taking it for the day's own file
// would let it speak for that day's progress.
bool ParseName(std::string_view name, const OPTINFO* o, NameParts* p) {
    size_t ext = std::strlen(LOGLIST_EXTENSION);
    if (name.size() <= ext || name.substr(name.size() - ext) != LOGLIST_EXTENSION) return false;
    if (IsAsciiString(std::string(name).c_str()) == 0 || name.size() > LOGLIST_NAME_MAX) return false;
    std::string_view rest = name;
    if (!TakePart(&rest, OPT_SERVER_MAX, &p->server) || (o->hflag && !SameNoCase(p->server, o->server))) return false;
    if (!TakePart(&rest, OPT_LOGID_MAX, &p->logid) || (o->aflag && !SameNoCase(p->logid, o->logid))) return false;
    if (!TakePart(&rest, 1, &p->letter) || (p->code = CodeOfLetter(p->letter)) == 0) return false;
    if (rest.size() > LOGLIST_DATE_PART_MAX || rest.find('.') != rest.size() - ext) return false;
    std::string_view stamp = rest.substr(0, rest.size() - ext);
    if (stamp.size() != kDateLength && stamp.size() != kDateLength + LOGLIST_SUFFIX_NUMBERED) return false;
    p->date = std::string(stamp.substr(0, kDateLength));
    if (!AllDigits(p->date) || !IsCalendarDay(p->date)) return false;
    std::string_view suffix = stamp.substr(kDateLength);
    if (suffix.size() == LOGLIST_SUFFIX_NUMBERED) {
        if (suffix[0] != '_' || !AllDigits(suffix.substr(1))) return false;
        p->part = std::atoi(std::string(suffix.substr(1)).c_str());
        if (p->part < 1) return false;
    }
    return true;
}

// Whether the raw log's path can stand as field 1 of a progress line and in a message: no byte of
// HoldsUnrecordableByte, and short enough for the field even when the run has to read it under its
// "_01" name (a day split into parts while the run waited).
bool Recordable(const char* logdir, std::string_view name, const NameParts& p) {
    size_t length = std::strlen(logdir) + 1 + name.size() + (p.part == 0 ? LOGLIST_SUFFIX_NUMBERED : 0);
    return !HoldsUnrecordableByte(name) && length <= LOGLIST_PATH_MAX;
}

// A path for a console line: every control byte shown as "?".
std::string SafeForConsole(std::string text) {
    for (char& c : text) {
        unsigned char byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) c = '?';
    }
    return text;
}

bool InPeriod(const std::string& date, const OPTINFO* o) {
    struct tm day {};
    day.tm_year = std::atoi(date.substr(0, 4).c_str()) - 1900;
    day.tm_mon = std::atoi(date.substr(4, 2).c_str()) - 1;
    day.tm_mday = std::atoi(date.substr(6, 2).c_str());
    day.tm_isdst = -1;
    AR_time_t midnight = AR_opmktime(&day);
    return midnight != -1 && o->first_day <= midnight && midnight <= o->last_day;
}

char* Copy(const std::string& text) {
    char* copy = static_cast<char*>(AR_opmalloc(text.size() + 1));
    if (copy != nullptr) std::memcpy(copy, text.c_str(), text.size() + 1);
    return copy;
}

void FreeEntry(LOGFILEINFO* e) {
    for (char* text : {e->filename, e->server, e->logid, e->codeletter, e->date}) AR_opfree(text);
    *e = LOGFILEINFO{};
}

bool Append(LOGFILELIST* list, std::string_view name, const NameParts& p, const OPTINFO* o) {
    if (list->count == list->capacity) {
        size_t capacity = static_cast<size_t>(list->capacity) + LOGLIST_GROWTH;
        auto* grown = static_cast<LOGFILEINFO*>(AR_oprealloc(list->entries, capacity * sizeof(LOGFILEINFO)));
        if (grown == nullptr) return false;
        list->entries = grown;
        list->capacity = static_cast<int32_t>(capacity);
    }
    LOGFILEINFO e{Copy(std::string(name)), Copy(p.server), Copy(p.logid), Copy(p.letter),
                  o->cflag ? static_cast<uint32_t>(o->charcode) : p.code, Copy(p.date), p.part,
                  p.logid == LOGLIST_ZMV ? 1 : 0};
    if (!e.filename || !e.server || !e.logid || !e.codeletter || !e.date) {
        FreeEntry(&e);
        return false;
    }
    list->entries[list->count++] = e;
    return true;
}

int Fail(uint32_t checkpoint) {
    LogcnvtTrace(1, kName, checkpoint, nullptr, 0);
    return OPT_REFUSED;
}

}  // namespace

extern "C" {

int GetLogFileList(CMDINFO* info, OPTINFO* o, LOGFILELIST* list) {
    LogcnvtTrace(3, kName, kEntry, nullptr, 0);
    if (info == nullptr || o == nullptr || list == nullptr) return Fail(kNoFolder);
    const char* cmdline = info->cmdline != nullptr ? info->cmdline : "";
    if (!o->lflag) {
        char error[QVATM_ERROR_SIZE] = {};
        int32_t result = QvatmGetSaveDir(o->logdir, error);
        if (result == QVATM_NO_SAVEDIR) {
            PrintMessage(stderr, kMsgNoSaveDir, cmdline, nullptr);
            return Fail(kNoFolder);
        }
        if (result != 0) {
            PrintMessage(stderr, kMsgQvatm, nullptr);
            return Fail(kNoFolder);
        }
    }
    AR_DIR* dir = AR_opendir(o->logdir[0] != '\0' ? o->logdir : "/");
    if (dir == nullptr) {
        PrintMessage(stderr, kMsgReadLog, o->logdir, cmdline, nullptr);
        return Fail(kOpenFailed);
    }
    bool first = true;
    for (;;) {
        const char* name = AR_readdir(dir);
        if (name == nullptr) {
            if (first && std::strcmp(arerr_libname_func(), "FindFirstFile") == 0) {
                AR_closedir(dir);
                FreeLogFileList(list);
                PrintMessage(stderr, kMsgReadLog, o->logdir, cmdline, nullptr);
                return Fail(kListFailed);
            }
            break;
        }
        first = false;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
        NameParts parts;
        if (!ParseName(name, o, &parts) || !InPeriod(parts.date, o)) continue;
        if (!Recordable(o->logdir, name, parts)) {
            // Passed over, but not without a word: the store holds a file of the day that no run reads.
            std::string path = SafeForConsole(std::string(o->logdir) + "/" + name);
            PrintMessage(stderr, kMsgReadLog, path.c_str(), cmdline, nullptr);
            LogcnvtTrace(1, kName, kUnrecordable, path.c_str(), static_cast<uint32_t>(path.size()));
            continue;
        }
        if (!Append(list, name, parts, o)) {
            AR_closedir(dir);
            FreeLogFileList(list);
            PrintMessage(stderr, kMsgNoMemory, cmdline, nullptr);
            return Fail(kNoMemory);
        }
    }
    AR_closedir(dir);
    LogcnvtTrace(3, kName, kEnd, nullptr, 0);
    return 0;
}

int CompareLogFileName(const void* a, const void* b) {
    return SCstrStrnicmp(static_cast<const LOGFILEINFO*>(a)->filename, static_cast<const LOGFILEINFO*>(b)->filename,
                         LOGLIST_NAME_MAX);
}

void FreeLogFileList(LOGFILELIST* list) {
    if (list == nullptr) return;
    for (int32_t i = 0; i < list->count; ++i) FreeEntry(&list->entries[i]);
    AR_opfree(list->entries);
    *list = LOGFILELIST{};
}

}  // extern "C"
