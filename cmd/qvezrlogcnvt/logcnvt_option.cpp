/*
 * Turns the command line into an OPTINFO, or refuses it with one message and OPT_REFUSED.
 * CheckOption walks the words once, storing each checked argument and then its flag, and
 * afterwards lets Period work out the first and last day from the flags. A Checker carries the
 * result and the joined command line through both steps. The caller must pass a zeroed OPTINFO,
 * because a flag that is already set counts as an option given twice.
 */
#include "logcnvt_option.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "cmdfile.h"
#include "logcnvt_report.h"
#include "sc_string.h"

namespace {

constexpr const char* kName = "CheckOption";
constexpr uint32_t kEntry = 10000;
constexpr uint32_t kEnd = 99999;
// Checkpoints of the refusals.
constexpr uint32_t kTooManyWords = 10100;
// The checkpoint goes to the trace only. It tells apart refusals that share a message: an unknown
// option and a missing argument both print MSG_BAD_OPTION.
constexpr uint32_t kBadWord = 10200;
constexpr uint32_t kRuleBeforeTest = 10300;
constexpr uint32_t kTwice = 10400;
constexpr uint32_t kNoArgument = 10500;
constexpr uint32_t kTooLong = 10600;
constexpr uint32_t kBadArgument = 10700;
constexpr uint32_t kNegative = 10800;
constexpr uint32_t kExclusive = 11000;
constexpr uint32_t kBadDate = 11100;
constexpr uint32_t kFirstBeforeLast = 11200;
constexpr uint32_t kPeriodOutOfRange = 11300;
constexpr uint32_t kAlone = 11400;
constexpr int kDaySeconds = 24 * 60 * 60;

// Groups what a refusal needs, so that a check can report and return in one statement.
struct Checker {
    OPTINFO* o;
    std::string cmdline;

    // Message inserts are the given texts in order, then the command line: one text gives {text,
    // command line, null, null}. Three texts and the command line just fill the four places.
    int Refuse(uint32_t checkpoint, uint32_t number, const char* a = nullptr, const char* b = nullptr,
               const char* c = nullptr) {
        LogcnvtTrace(1, kName, checkpoint, nullptr, 0);
        const char* inserts[4] = {};
        int n = 0;
        for (const char* insert : {a, b, c}) {
            if (insert != nullptr) inserts[n++] = insert;
        }
        inserts[n] = cmdline.c_str();
        PrintMessage(stderr, number, inserts[0], inserts[1], inserts[2], inserts[3], nullptr);
        return OPT_REFUSED;
    }
};

// The unsigned type makes the test independent of whether char is signed. An empty text passes.
bool SevenBit(std::string_view text) {
    for (unsigned char c : text) {
        if (c & 0x80) return false;
    }
    return true;
}

// Accepts ASCII digits only, whatever the locale; a sign, a blank or an empty text fails.
bool Digits(std::string_view text) {
    if (text.empty()) return false;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
    }
    return true;
}

bool EndsWithNoCase(std::string_view text, std::string_view tail) {
    // The size is compared first, since the subtraction would wrap for a text shorter than the
    // tail.
    return text.size() >= tail.size() && SCstrStricmp(std::string(text.substr(text.size() - tail.size())).c_str(),
                                                      std::string(tail).c_str()) == 0;
}

// A full path without one trailing "/".
bool Folder(std::string_view text, char* out) {
    if (IsAbsolutePath(std::string(text).c_str()) == 0) return false;
    // Just one slash is dropped: /var/log/ becomes /var/log, and the root alone becomes an empty
    // text.
    if (text.back() == '/') text.remove_suffix(1);
    // The copy has no limit of its own. CheckOption has to check the length before calling, and
    // out needs one byte more than that maximum.
    std::memcpy(out, text.data(), text.size());
    out[text.size()] = '\0';
    return true;
}

// Checks the part after the last slash for length, seven-bit characters, prefix and suffix, both
// without regard to case. A path that ends in a slash has no name and skips these checks.
bool RuleFile(std::string_view text, char* out) {
    if (IsAbsolutePath(std::string(text).c_str()) == 0) return false;
    size_t slash = text.rfind('/');
    std::string name(text.substr(slash + 1));
    if (!name.empty()) {
        if (name.size() < OPT_RULE_NAME_MIN || name.size() > OPT_RULE_NAME_MAX || !SevenBit(name) ||
            SCstrStrnicmp(name.c_str(), OPT_RULE_PREFIX, std::strlen(OPT_RULE_PREFIX)) != 0 ||
            !EndsWithNoCase(name, OPT_RULE_SUFFIX)) {
            return false;
        }
    }
    std::string stored = std::string(text.substr(0, slash + 1)) + name;
    SCstrTolower(stored.data() + slash + 1);  // the file name only: folders stay as written
    std::memcpy(out, stored.c_str(), stored.size() + 1);
    return true;
}

// -F / -T: 0 accepted, 1 a bad text, 2 negative.
int Days(std::string_view text, int32_t* out) {
    // Tested first so that -5 gets the range message, while a lone "-" or "-x" counts as a bad
    // text.
    if (text.size() > 1 && text[0] == '-' && Digits(text.substr(1))) return 2;
    if (!Digits(text)) return 1;
    // A number too long for long long comes back as its maximum, so 99999999999 and longer texts
    // alike end as INT_MAX below.
    long long value = std::strtoll(std::string(text).c_str(), nullptr, 10);
    *out = value > INT_MAX ? INT_MAX : static_cast<int32_t>(value);
    return 0;
}

// Local midnight `days_back` calendar days before today; -1 when it cannot be represented.
AR_time_t MidnightBefore(const struct tm& today, int32_t days_back) {
    struct tm day = today;
    // The day may drop to 0 or below; making the time brings it back into range. 3 March minus 5
    // is day -2, which becomes 26 February in an ordinary year.
    day.tm_mday -= days_back;
    day.tm_hour = day.tm_min = day.tm_sec = 0;
    // Lets the library decide on summer time for that date. Counting back in blocks of 24 hours
    // would miss midnight across a clock change.
    day.tm_isdst = -1;
    return AR_opmktime(&day);
}

// Three cases: -B names one day, -F with -T spans a range counted back from today, and none of
// them means yesterday.
int Period(Checker& ck) {
    OPTINFO* o = ck.o;
    AR_time_t now = AR_optime(nullptr);
    struct tm* local = AR_oplocaltime(&now);
    if (local == nullptr) return ck.Refuse(kPeriodOutOfRange, MSG_BAD_DATE, "0,0");
    // Copied because a later local time call may reuse the structure behind the pointer.
    struct tm today = *local;
    if (o->bflag && (o->fflag || o->tflag)) return ck.Refuse(kExclusive, MSG_OPTION_EXCLUSIVE, "-B", "-F,-T");
    if (o->bflag) {
        // The option loop has made sure of eight digits, so 20080101 splits into 2008, 1 and 1.
        int year = std::atoi(std::string(o->date, 4).c_str());
        int month = std::atoi(std::string(o->date + 4, 2).c_str());
        int day = std::atoi(std::string(o->date + 6, 2).c_str());
        if (day < 1 || day > 31 || month < 1 || month > 12) return ck.Refuse(kBadDate, MSG_BAD_ARGUMENT, o->date);
        struct tm date {};
        date.tm_year = year - 1900;
        date.tm_mon = month - 1;
        date.tm_mday = day;
        date.tm_isdst = -1;
        AR_time_t midnight = AR_opmktime(&date);
        // Today is accepted, since its midnight has passed; any later day is refused.
        if (midnight == -1 || midnight > now) return ck.Refuse(kBadDate, MSG_BAD_ARGUMENT, o->date);
        o->first_day = o->last_day = midnight;
        return 0;
    }
    if (o->fflag && o->tflag) {
        std::string pair = std::to_string(o->first_offset) + "," + std::to_string(o->last_offset);
        // Offsets count backwards, so the first day has the larger one: -F 7 -T 1 runs from a week
        // ago to yesterday, -F 1 -T 7 is refused, and equal offsets give a single day.
        if (o->first_offset < o->last_offset) return ck.Refuse(kFirstBeforeLast, MSG_ARGUMENT_RANGE, pair.c_str());
        o->first_day = MidnightBefore(today, o->first_offset);
        o->last_day = MidnightBefore(today, o->last_offset);
        if (o->first_day == -1 || o->last_day == -1) return ck.Refuse(kPeriodOutOfRange, MSG_BAD_DATE, pair.c_str());
        return 0;
    }
    // The case with both has returned above, so here one of the two is missing.
    if (o->fflag || o->tflag) return ck.Refuse(kAlone, MSG_OPTION_TOGETHER, "-F", "-T");
    o->first_day = o->last_day = MidnightBefore(today, 1);
    struct tm* yesterday = o->first_day == -1 ? nullptr : AR_oplocaltime(&o->first_day);
    if (yesterday == nullptr) return ck.Refuse(kPeriodOutOfRange, MSG_BAD_DATE, "1,1");
    // The default day is also stored as text, in the form -B would have left.
    if (AR_opstrftime(o->date, sizeof o->date, "%Y%m%d", yesterday) == 0) {
        return ck.Refuse(kPeriodOutOfRange, MSG_BAD_DATE, "1,1");
    }
    return 0;
}

}  // namespace

extern "C" {

int CheckOption(int argc, char** argv, OPTINFO* o) {
    LogcnvtTrace(3, kName, kEntry, nullptr, 0);
    Checker ck{o, {}};
    // Built before the first check, so that each refusal can show the whole line.
    for (int i = 0; i < argc; ++i) ck.cmdline += (i > 0 ? " " : "") + std::string(argv[i] != nullptr ? argv[i] : "");
    if (argc > OPT_ARGUMENT_WORDS_MAX + 1) return ck.Refuse(kTooManyWords, MSG_OPTION_COUNT);
    // The defaults go in before the loop, where -H and -A may replace them.
    std::strcpy(o->server, OPT_ALL);
    std::strcpy(o->logid, OPT_ALL);
    for (int i = 1; i < argc; ++i) {
        const char* word = argv[i];
        // An option is exactly two characters; its argument must be a separate word, so -B20080101
        // is refused.
        if (word[0] != '-' || std::strlen(word) != 2) return ck.Refuse(kBadWord, MSG_BAD_OPTION, word);
        char letter = word[1];
        int32_t* flag = nullptr;
        bool takes_argument = true;
        switch (letter) {
        case 'H': flag = &o->hflag; break;
        case 'A': flag = &o->aflag; break;
        case 'F': flag = &o->fflag; break;
        case 'T': flag = &o->tflag; break;
        case 'B': flag = &o->bflag; break;
        case 'L': flag = &o->lflag; break;
        case 'D': flag = &o->dflag; break;
        case 'P': flag = &o->pflag; takes_argument = false; break;
        case 'R': flag = &o->rflag; break;
        case 'C': flag = &o->cflag; break;
        default: return ck.Refuse(kBadWord, MSG_BAD_OPTION, word);
        }
        // The order counts: -P has to stand before -R, and -R first is refused even if -P follows.
        if (letter == 'R' && !o->pflag) return ck.Refuse(kRuleBeforeTest, MSG_OPTION_TOGETHER, "-P", "-R");
        if (*flag) return ck.Refuse(kTwice, MSG_OPTION_TWICE, word);
        if (!takes_argument) {
            *flag = 1;
            continue;
        }
        if (i + 1 >= argc) return ck.Refuse(kNoArgument, MSG_BAD_OPTION, word);
        // The next word is taken whatever it looks like, so in -F -3 the -3 is the argument and is
        // refused as negative.
        const char* arg = argv[++i];
        std::string_view text(arg);
        // 0 means no length check, for the options whose own form check limits them. For the
        // others this limit protects the plain copies in Folder and RuleFile.
        size_t max = letter == 'H' ? OPT_SERVER_MAX
                     : letter == 'A' ? OPT_LOGID_MAX
                     : letter == 'L' ? OPT_LOGDIR_MAX
                     : letter == 'D' ? OPT_OUTDIR_MAX
                     : letter == 'R' ? OPT_RULE_MAX
                                     : 0;
        if (max != 0 && text.size() > max) {
            std::string limit = std::to_string(max);
            std::string length = std::to_string(text.size());
            return ck.Refuse(kTooLong, MSG_ARGUMENT_TOO_LONG, arg, limit.c_str(), length.c_str());
        }
        bool ok = true;
        switch (letter) {
        case 'H': ok = SevenBit(text) && std::snprintf(o->server, sizeof o->server, "%s", arg) >= 0; break;
        case 'A': ok = SevenBit(text) && std::snprintf(o->logid, sizeof o->logid, "%s", arg) >= 0; break;
        case 'F':
        case 'T': {
            int days = Days(text, letter == 'F' ? &o->first_offset : &o->last_offset);
            if (days == 2) return ck.Refuse(kNegative, MSG_ARGUMENT_RANGE, arg);
            ok = days == 0;
            break;
        }
        case 'B':
            ok = text.size() == OPT_DATE_SIZE - 1 && Digits(text);
            // The size includes the terminator, which is copied along with the digits.
            if (ok) std::memcpy(o->date, arg, OPT_DATE_SIZE);
            break;
        case 'L': ok = Folder(text, o->logdir); break;
        case 'D': ok = Folder(text, o->outdir); break;
        case 'R': ok = RuleFile(text, o->rulefile); break;
        case 'C':
            ok = text == "S" || text == "E" || text == "U";
            if (ok) o->charcode = text == "S" ? OPT_CODE_SJIS : text == "E" ? OPT_CODE_EUC : OPT_CODE_UTF8;
            break;
        default: break;
        }
        if (!ok) return ck.Refuse(kBadArgument, MSG_BAD_ARGUMENT, arg);
        *flag = 1;
    }
    // Runs after the loop because it needs the flags of all options, which makes the order of -B,
    // -F and -T irrelevant.
    if (Period(ck) != 0) return OPT_REFUSED;
    LogcnvtTrace(3, kName, kEnd, nullptr, 0);
    return 0;
}

}  // extern "C"
