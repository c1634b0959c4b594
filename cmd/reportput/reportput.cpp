/*
 * Checks the command line and prepares what a report run needs before the engine is called: file
 * names, account, time limit, heading texts and period texts. The functions share no mutable
 * globals; results go into buffers and strings of the caller, and failures come back as codes.
 * CheckOption settles the base path first, GetSerialNumber then probes the disk for a free name,
 * and SerialName builds the same name again from the number it returned. ReadAccount must run
 * before CryptPassword, which uses up the cipher text it delivers. The ini readers share IniList
 * and, for known key ids, CopyKey.
 */
#include "reportput.h"

#include <errno.h>
#include <string.h>
#include <sys/stat.h>

#include <charconv>
#include <climits>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string_view>
#include <system_error>

#include "al_inifile.h"
#include "al_trace.h"
#include "ar_jcode.h"
#include "code_page.h"
#include "cipher_keyword.h"
#include "password_cipher.h"
#include "wiped_buffer.h"

namespace {

using qv::cipher::WipedBuffer;

// Trace checkpoints of "CheckOption".
constexpr uint32_t kOptCount = 10010;
constexpr uint32_t kOptWord = 10110;
constexpr uint32_t kOptOutputTwice = 10120;
constexpr uint32_t kOptOutputValue = 10130;
constexpr uint32_t kOptFixedTwice = 10140;
constexpr uint32_t kOptLetter = 10150;
constexpr uint32_t kOptWordsLeft = 10160;
constexpr uint32_t kOptRequestLong = 10170;
constexpr uint32_t kOptRequestBad = 10171;
constexpr uint32_t kOptReportLong = 10180;
constexpr uint32_t kEnd = 99999;
// Of "IsExistFile" and "CryptPassword".
constexpr uint32_t kStatFailed = 10010;
constexpr uint32_t kNoKey = 10100;
constexpr uint32_t kNotDeciphered = 10200;
// Of "main" for the period texts.
constexpr uint32_t kMonthFrom = 10410;
constexpr uint32_t kMonthTo = 10420;
constexpr uint32_t kDayFrom = 10430;
constexpr uint32_t kDayTo = 10440;

// Paired by index with kOutputKinds, so a new word needs its kind at the same place. The order
// also counts, as the first word that matches is taken.
constexpr const char* kOutputWords[] = {"CSV", "HTML", "BOTH"};
constexpr uint32_t kOutputKinds[] = {RPTPUT_OUTPUT_CSV, RPTPUT_OUTPUT_HTML, RPTPUT_OUTPUT_CSV | RPTPUT_OUTPUT_HTML};
constexpr const char kReportFolder[] = "/user/report/";

// Defaults of [REPORTTEXT] in CP932: "点検レポート", "担当者", "点検結果を以下に報告いたします。".
constexpr const char kDefaultReport[] = "\x93\x5f\x8c\x9f\x83\x8c\x83\x7c\x81\x5b\x83\x67";
constexpr const char kDefaultUserName[] = "\x92\x53\x93\x96\x8e\xd2";
constexpr const char kDefaultResult[] = "\x93\x5f\x8c\x9f\x8c\x8b\x89\xca\x82\xf0\x88\xc8\x89\xba\x82\xc9\x95\xf1\x8d"
                                        "\x90\x82\xa2\x82\xbd\x82\xb5\x82\xdc\x82\xb7\x81\x42";

// RptError closes its inserts with a null pointer, so a missing word is left out altogether and
// not passed as a null insert ahead of the command line.
int Refuse(CMDINFO* info, uint32_t checkpoint, uint32_t id, const char* word = nullptr) {
    if (word != nullptr)
        RptError(id, word, info->cmdline);
    else
        RptError(id, info->cmdline);
    RptTrace(info, 1, "CheckOption", checkpoint);
    return RPTPUT_FAILED;
}

// `max` is the longest length still accepted. Both numbers are turned into text because RptError
// takes its inserts as C strings only.
int RefuseLong(CMDINFO* info, uint32_t checkpoint, const char* value, int max) {
    const std::string limit = std::to_string(max), length = std::to_string(std::strlen(value));
    RptError(RPTPUT_MSG_TOO_LONG, value, limit.c_str(), length.c_str(), info->cmdline);
    RptTrace(info, 1, "CheckOption", checkpoint);
    return RPTPUT_FAILED;
}

// The request file is a name in the folder total: a path of any form would leave it.
bool IsPlainName(const char* name) {
    // "." and ".." contain no separator, so strpbrk alone would let them through. A name that
    // merely contains dots, such as "a..b", is accepted.
    return std::strpbrk(name, "\\/") == nullptr && std::strcmp(name, ".") != 0 && std::strcmp(name, "..") != 0;
}

// An option word at argv[*at]; the value of -O is consumed. 0 or the refusal.
int CheckOptionWord(int argc, char** argv, int* at, RPTPUTOPT* option, CMDINFO* info, bool* output_given) {
    const char* word = argv[*at];
    // Exactly a dash and one letter: "-OCSV" and "-FO" are refused, so a value cannot be attached
    // and letters cannot be combined.
    if (std::strlen(word) != 2)
        return Refuse(info, kOptWord, RPTPUT_MSG_BAD_OPTION, word);
    switch (word[1]) {
    case 'O': {
        if (*output_given)
            return Refuse(info, kOptOutputTwice, RPTPUT_MSG_OPTION_TWICE, word);
        // As the last word -O has no value to read.
        if (*at + 1 >= argc)
            return Refuse(info, kOptOutputValue, RPTPUT_MSG_BAD_OPTION, word);
        // Moves the caller's index onto the value, so that the loop of CheckOption steps past it
        // and does not take it for the request file.
        const char* value = argv[++*at];
        const size_t length = std::strlen(value);
        for (size_t i = 0; i < sizeof kOutputWords / sizeof kOutputWords[0]; ++i) {
            // Only as many characters as were typed are compared, so a leading part is enough: "H"
            // gives HTML. "CSVX" fails against the end of "CSV", and lower case does not match.
            if (std::strncmp(value, kOutputWords[i], length) == 0) {
                option->output = kOutputKinds[i];
                *output_given = true;
                return 0;
            }
        }
        return Refuse(info, kOptOutputValue, RPTPUT_MSG_BAD_ARGUMENT, value);
    }
    case 'F':
        // The field is its own "already seen" mark, which works because CheckOption zeroes the
        // record before the first word is read.
        if (option->fixed)
            return Refuse(info, kOptFixedTwice, RPTPUT_MSG_OPTION_TWICE, word);
        option->fixed = 1;
        return 0;
    default:
        return Refuse(info, kOptLetter, RPTPUT_MSG_BAD_OPTION, word);
    }
}

// Copies the value of the last non-empty key `id` of the section; false when it does not fit.
bool CopyKey(const ALINISECTION* section, uint32_t id, char* out, size_t size) {
    // A null section or a missing key is no failure: the result is true and `out` is left
    // untouched, so it must hold a valid text before the call.
    for (const ALINIKEY* key = section != nullptr ? section->keys : nullptr; key != nullptr; key = key->next) {
        if (key->id != id || key->value == nullptr || key->value[0] == '\0')
            continue;
        // The equal case is refused too, since the terminating zero needs a byte: a buffer of 89
        // takes 88 characters.
        if (std::strlen(key->value) >= size)
            return false;
        // The loop goes on after a copy, which is how a later key replaces an earlier one. A later
        // value that is too long still gives false, with the earlier one left in `out`.
        std::strcpy(out, key->value);
    }
    return true;
}

// Frees the ini list on every path; the password's cipher text is cleared in it first.
struct IniList {
    // Filled through its address by ALreadsection. Copying is deleted because two owners would
    // free the same list twice.
    ALINIFILE* list = nullptr;
    IniList() = default;
    IniList(const IniList&) = delete;
    IniList& operator=(const IniList&) = delete;
    ~IniList() {
        // Goes through every section and every key, so repeated password entries are cleared as
        // well. explicit_bzero is used because a plain memset just before the memory is freed may
        // be optimised away.
        for (ALINISECTION* s = list != nullptr ? list->sections : nullptr; s != nullptr; s = s->next)
            for (ALINIKEY* k = s->keys; k != nullptr; k = k->next)
                if (k->id == ALINI_PASSWORD && k->value != nullptr)
                    explicit_bzero(k->value, std::strlen(k->value));
        ALfreeinifile(&list);
    }
    const ALINISECTION* first() const { return list != nullptr ? list->sections : nullptr; }
};

// A format with two conversions ignores the third argument, so year/month and year/month/day texts
// can share this function.
std::string Formatted(const char* format, int a, int b, int c = 0) {
    char text[64];
    std::snprintf(text, sizeof text, format, a, b, c);
    return text;
}

// `now` moved by `months` or `days` and normalised, formatted; false when it cannot be.
bool MovedText(time_t now, int months, int days, const char* format, std::string* out) {
    struct tm t;
    if (localtime_r(&now, &t) == nullptr)
        return false;
    // A count that would overflow the field cannot be normalised either.
    const long long month = static_cast<long long>(t.tm_mon) + months, day = static_cast<long long>(t.tm_mday) + days;
    // The sums are made in long long because overflow of an int addition is undefined and could
    // not be tested for afterwards.
    if (month > INT_MAX || month < INT_MIN || day > INT_MAX || day < INT_MIN)
        return false;
    t.tm_mon = static_cast<int>(month);
    // The day may lie outside the month here; mktime carries it over. 5 March moved by -10 days is
    // stored as day -5 and becomes 23 February in a year without a leap day.
    t.tm_mday = static_cast<int>(day);
    if (mktime(&t) == static_cast<time_t>(-1))
        return false;
    char text[64];
    // strftime gives 0 when the text does not fit. `out` is assigned only after this test, so a
    // failure leaves it as it was.
    if (std::strftime(text, sizeof text, format, &t) == 0)
        return false;
    *out = text;
    return true;
}

// A relative count: negative when its direction is 1 (before now).
int Signed(int direction, int count) {
    // Direction 1 with count 3 gives -3, any other direction gives 3. A count that is already
    // negative passes unchanged, so the smallest int is never negated, which would overflow.
    return direction == 1 && count > 0 ? -count : count;
}

} // namespace

void RptTrace(const CMDINFO* info, int32_t level, const char* name, uint32_t checkpoint, int32_t data) {
    // Without a trace the call does nothing, so callers need no test of their own. `data` is
    // handed on at level 1 only, even when it is 0; at other levels it is dropped.
    if (info != nullptr && info->trace != nullptr)
        ALwritetrace(info->trace, level, CMD_TRACE_GROUP, name, checkpoint, level == 1 ? &data : nullptr,
                     level == 1 ? sizeof data : 0);
}

std::string RptMessageText(uint32_t id) {
    char text[AR_FMT_LINE_SIZE];
    if (AR_bfmt_nolabel(text, id, static_cast<const char*>(nullptr)) < 0)
        return "";
    return text;
}

int CheckOption(int argc, char** argv, RPTPUTOPT* option, CMDINFO* info) {
    std::memset(option, 0, sizeof *option);
    // Both limits include the program name: 3 is the program and two files, 6 adds -O, its value
    // and -F.
    if (argc < RPTPUT_ARGC_MIN || argc > RPTPUT_ARGC_MAX)
        return Refuse(info, kOptCount, RPTPUT_MSG_OPTION_COUNT);
    bool output_given = false;
    bool request_given = false, report_given = false;
    for (int i = 1; i < argc; ++i) {
        const char* word = argv[i];
        if (word[0] == '-') {
            // Once the request is stored just one word is left. A second -F goes on to
            // CheckOptionWord and is refused as given twice, and -O is refused there for lack of a
            // value, so a report name cannot begin with a dash.
            if (request_given && !option->fixed && std::strcmp(word, "-F") == 0)
                // -F where the report file belongs would leave the run without one.
                return Refuse(info, kOptWordsLeft, RPTPUT_MSG_OPTION_COUNT);
            if (int rc = CheckOptionWord(argc, argv, &i, option, info, &output_given); rc != 0)
                return rc;
            continue;
        }
        if (!request_given) {
            // The request must be the last word but one, which forces options to the front: in
            // "req rep -F" argc is 4 and i is 1, so 3 words remain and the line is refused.
            if (argc - i != 2)
                return Refuse(info, kOptWordsLeft, RPTPUT_MSG_OPTION_COUNT);
            // Tested before the copy, so that snprintf never has to shorten the name and a
            // different file cannot be meant.
            if (std::strlen(word) > RPTPUT_REQUEST_MAX)
                return RefuseLong(info, kOptRequestLong, word, RPTPUT_REQUEST_MAX);
            if (!IsPlainName(word))
                return Refuse(info, kOptRequestBad, RPTPUT_MSG_BAD_ARGUMENT, word);
            std::snprintf(option->request, sizeof option->request, "%s", word);
            request_given = true;
            continue;
        }
        // The last word: the base path, in the report folder unless it names its own.
        std::string path = word;
        if (std::strchr(word, '/') == nullptr)
            path = std::string(info->varpath) + kReportFolder + word;
        // The limit applies to the whole path, so the room for a bare name shrinks as the var
        // folder's path grows. The refusal shows the full path, not just the word typed.
        if (path.size() > RPTPUT_REPORT_MAX)
            return RefuseLong(info, kOptReportLong, path.c_str(), RPTPUT_REPORT_MAX);
        std::snprintf(option->report, sizeof option->report, "%s", path.c_str());
        report_given = true;
    }
    // Options alone name neither file.
    if (!request_given || !report_given)
        return Refuse(info, kOptWordsLeft, RPTPUT_MSG_OPTION_COUNT);
    if (!output_given)
        option->output = RPTPUT_OUTPUT_CSV;
    RptTrace(info, 3, "CheckOption", kEnd);
    return 0;
}

int IsExistFile(CMDINFO* info, const char* path) {
    struct stat status;
    // stat follows links and does not look at the type: a directory counts as existing, and a link
    // whose target is gone counts as nothing there.
    if (::stat(path, &status) == 0)
        return 1;
    if (errno == ENOENT)
        return 0;
    RptTrace(info, 1, "IsExistFile", kStatFailed, errno);
    return 255;
}

std::string SerialName(const std::string& base, int serial, const char* extension) {
    if (serial <= 0)
        return base + extension;
    char number[16];
    // Two digits at least: base "r", serial 7 and ".csv" give "r_07.csv".
    std::snprintf(number, sizeof number, "_%02d", serial);
    return base + number + extension;
}

int GetSerialNumber(CMDINFO* info, const char* base, const char* extension) {
    // The plain name is tried first, and here a failed test ends the search, because a folder that
    // cannot be examined would fail for the numbered names too.
    const int unnumbered = IsExistFile(info, SerialName(base, 0, extension).c_str());
    if (unnumbered == 0)
        return 0;
    if (unnumbered != 1)
        return -1;
    // A numbered name whose test fails counts as taken.
    for (int n = 1; n <= RPTPUT_SERIAL_MAX; ++n)
        if (IsExistFile(info, SerialName(base, n, extension).c_str()) == 0)
            return n;
    return -1;
}

int ReadAccount(const char* path, char* user, char* cipher) {
    IniList ini;
    if (ALreadsection(&ini.list, path, RPTPUT_SETTINGS_SECTION) != 0)
        return -1;
    // A longer value is refused, not cut: a cut password could only fail the logon misleadingly.
    if (!CopyKey(ini.first(), ALINI_USERNAME, user, RPTPUT_USER_SIZE) ||
        !CopyKey(ini.first(), ALINI_PASSWORD, cipher, RPTPUT_CIPHER_SIZE)) {
        // CopyKey may have copied an earlier password entry before it met one that is too long, so
        // the whole buffer is cleared on refusal.
        explicit_bzero(cipher, RPTPUT_CIPHER_SIZE);
        return -1;
    }
    // Also reached when a key is missing or empty. The buffers are then as the caller passed them,
    // so they have to be set to empty texts beforehand.
    return 0;
}

int ReadAnswerTimeout(const char* path, uint32_t* seconds) {
    *seconds = RPTPUT_ANSWER_TIMEOUT_DEFAULT;
    IniList ini;
    if (ALreadsection(&ini.list, path, RPTPUT_SETTINGS_SECTION) != 0)
        return -1;
    const ALINISECTION* section = ini.first();
    for (const ALINIKEY* key = section != nullptr ? section->keys : nullptr; key != nullptr; key = key->next) {
        // Found by its name, in exact case, and not by an id as in CopyKey.
        if (key->name == nullptr || std::strcmp(key->name, RPTPUT_ANSWER_TIMEOUT_KEY) != 0)
            continue;
        // A null value becomes an empty text, which from_chars rejects. An empty entry is
        // therefore an error here, whereas CopyKey skips it.
        const std::string_view value = key->value != nullptr ? key->value : "";
        uint32_t n = 0;
        const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), n);
        // from_chars stops at the first character that is no digit, so the end must be compared as
        // well: "60s" stops at the "s" and is refused. Signs, leading blanks and numbers too large
        // for 32 bits fail through `ec`. With repeated keys each must be valid, and the last one
        // counts.
        if (ec != std::errc() || end != value.data() + value.size() || n == 0 || n > RPTPUT_ANSWER_TIMEOUT_MAX)
            return -1;
        *seconds = n;
    }
    return 0;
}

int CryptPassword(CMDINFO* info, const char* etc_folder, char* plain, char* cipher, int mode) {
    WipedBuffer<CRYPT_KEYWORD_SIZE> word1, word2;
    WipedBuffer<CRYPT_KEY_STRING_SIZE> key1, key2;
    int result = 0;
    if (CryptReadKeyWords(etc_folder, word1.text, word2.text) != CRYPT_KEYWORD_OK ||
        CryptMakeKey(word1.text, word2.text, key1.text, key2.text) != 0) {
        RptTrace(info, 1, "CryptPassword", kNoKey);
        // The result is kept and not returned at once, so that every outcome reaches the clearing
        // below.
        result = 1;
    } else if (CryptString(key1.text, key2.text, plain, cipher, mode) != 0) {
        RptTrace(info, 1, "CryptPassword", kNotDeciphered);
        result = 2;
    }
    // Clears the full size whatever the text's length, so the buffer must have at least that many
    // bytes. A second attempt needs the account read again. Clearing `plain` is left to the
    // caller.
    explicit_bzero(cipher, RPTPUT_CIPHER_SIZE);
    return result;
}

// A text of a machine whose code page is UTF-8 in the CP932 of the report texts: each character
// converted by itself, and one that CP932 lacks (or a byte that begins no UTF-8 character) written
// "?", so that the page stays text of one code.
static std::string Utf8TextToCp932(const std::string& text) {
    std::string out;
    const char* limit = text.data() + text.size();
    for (const char* at = text.data(); at < limit;) {
        const size_t length = opl8jcharlen(at, limit);
        if (length == 0) {
            // One byte is replaced and skipped, so the loop always moves on: "A", a stray byte and
            // "B" come out as "A?B".
            out += '?';
            ++at;
            continue;
        }
        out += qv::platform::ConvertText(std::string_view(at, length), "UTF-8", "CP932").value_or("?");
        at += length;
    }
    return out;
}

int ReadReportTexts(CMDINFO* info, const char* path, ReportSettings* texts) {
    *texts = ReportSettings{};
    // Three outcomes: 255 is an error, 0 goes straight to the defaults, and 1 reads the file.
    const int exists = IsExistFile(info, path);
    if (exists == 255)
        return -1;
    if (exists == 1) {
        IniList ini;
        if (ALreadsection(&ini.list, path, RPTPUT_REPORTTEXT_SECTION) != 0)
            return -1;
        // Set to empty because CopyKey does not touch the buffer of a missing key; an empty text
        // then selects the default below.
        char report[RPTPUT_TEXT_SIZE] = "", user_name[RPTPUT_TEXT_SIZE] = "", result[RPTPUT_TEXT_SIZE] = "";
        // The ini reader keeps values within the texts' size.
        CopyKey(ini.first(), ALINI_REPORT, report, sizeof report);
        CopyKey(ini.first(), ALINI_USERNAME, user_name, sizeof user_name);
        CopyKey(ini.first(), ALINI_RESULT, result, sizeof result);
        texts->report = report;
        texts->user_name = user_name;
        texts->result = result;
        // The file is text of the machine's code page, the page's texts are CP932 (the defaults).
        if (qv::platform::GetACP() == qv::platform::kCodePageUtf8) {
            for (std::string* text : {&texts->report, &texts->user_name, &texts->result})
                *text = Utf8TextToCp932(*text);
        }
    }
    // Each text falls back by itself, so a file that sets only one of them keeps the defaults for
    // the other two.
    if (texts->report.empty())
        texts->report = kDefaultReport;
    if (texts->user_name.empty())
        texts->user_name = kDefaultUserName;
    if (texts->result.empty())
        texts->result = kDefaultResult;
    return 0;
}

uint32_t PeriodTexts(const PeriodValues& p, time_t now, std::string* from, std::string* to) {
    from->clear();
    to->clear();
    switch (p.kind) {
    case 0:
        *from = Formatted("%04d/%02d", p.from_year, p.from_month);
        *to = Formatted("%04d/%02d", p.to_year, p.to_month);
        return 0;
    case 1:
        *from = Formatted("%04d/%02d/%02d", p.from_year, p.from_month, p.from_day);
        *to = Formatted("%04d/%02d/%02d", p.to_year, p.to_month, p.to_day);
        return 0;
    case 2:
        if (!MovedText(now, Signed(p.from_direction, p.from_months), 0, "%Y/%m", from))
            return kMonthFrom;
        // If only this text fails, `from` is already filled. The returned checkpoint tells of the
        // failure, not an empty text.
        if (!MovedText(now, Signed(p.to_direction, p.to_months), 0, "%Y/%m", to))
            return kMonthTo;
        return 0;
    case 3:
        // Both ends are counted from the same `now`. On 10 May 2024, direction 1 with 7 days gives
        // "2024/05/03".
        if (!MovedText(now, 0, Signed(p.from_direction, p.from_days), "%Y/%m/%d", from))
            return kDayFrom;
        if (!MovedText(now, 0, Signed(p.to_direction, p.to_days), "%Y/%m/%d", to))
            return kDayTo;
        return 0;
    default:
        return 0;
    }
}

std::string LocalTimeText(time_t t) {
    struct tm local;
    // Starts empty so that a time localtime_r cannot convert yields an empty text.
    char text[64] = "";
    if (localtime_r(&t, &local) != nullptr)
        std::strftime(text, sizeof text, "%Y/%m/%d %H:%M:%S", &local);
    return text;
}

uint32_t EngineDetailId(int code) {
    struct Detail {
        int code;
        uint32_t id;
    };
    // The ids rise by one but the codes are in no order, so the table is searched from the front
    // and cannot be replaced by arithmetic: code 25 gives 0x80000D37, code 7 the id after it.
    static constexpr Detail kDetails[] = {{3, 0x80000D34},  {5, 0x80000D35},  {6, 0x80000D36},  {25, 0x80000D37},
                                          {7, 0x80000D38},  {9, 0x80000D39},  {10, 0x80000D3A}, {26, 0x80000D3B},
                                          {11, 0x80000D3C}, {17, 0x80000D3D}, {19, 0x80000D3E}, {12, 0x80000D3F},
                                          {14, 0x80000D40}, {13, 0x80000D41}, {16, 0x80000D42}};
    for (const Detail& d : kDetails)
        if (d.code == code)
            return d.id;
    // Any code outside the table, 8 for example, shares this one id.
    return 0x80000D43;
}
