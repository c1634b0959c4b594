#include "logcnvt_items.h"

#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "al_csv.h"
#include "ar_alloc.h"
#include "ar_time.h"
#include "logcnvt_csvline.h"
#include "logcnvt_report.h"
#include "logcnvt_readlog.h"
#include "logcnvt_setparam.h"
#include "qvatmapi.h"

namespace {

// Sunday to Saturday, UTF-8.
constexpr const char* kWeekdays[] = {"\xE6\x97\xA5", "\xE6\x9C\x88", "\xE7\x81\xAB", "\xE6\xB0\xB4",
                                     "\xE6\x9C\xA8", "\xE9\x87\x91", "\xE5\x9C\x9F"};
constexpr size_t kZmvItemBytes = 128;
constexpr size_t kGiveBack = 64 * 1024; // room beyond its text that a record item keeps
constexpr uint32_t kMsgNoMemory = 1010;

bool IsStamp(const char* stamp) {
    if (stamp == nullptr || std::strlen(stamp) != QVATM_STAMP_DIGITS) return false;
    for (const char* p = stamp; *p != '\0'; ++p) {
        if (*p < '0' || *p > '9') return false;
    }
    return true;
}

int Number(const char* stamp, size_t from, size_t length) {
    int n = 0;
    for (size_t i = 0; i < length; ++i)
        n = 10 * n + (stamp[from + i] - '0');
    return n;
}

// Whether the 14 digits name a time of the calendar: a month 1-12, a day of that month (29
// February in leap years only), hour 0-23, minute 0-59 and second 0-60 (a leap second).
bool IsCalendarTime(const char* stamp) {
    int year = Number(stamp, 0, 4), month = Number(stamp, 4, 2), day = Number(stamp, 6, 2);
    int hour = Number(stamp, 8, 2), minute = Number(stamp, 10, 2), second = Number(stamp, 12, 2);
    static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12 || day < 1)
        return false;
    bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    int days = kDays[month - 1] + (month == 2 && leap ? 1 : 0);
    return day <= days && hour <= 23 && minute <= 59 && second <= 60;
}

}  // namespace

extern "C" {

int MakeTimeItems(const char* stamp, TIMEITEMS* items) {
    *items = TIMEITEMS{};
    if (!IsStamp(stamp)) return -1;
    // Every record makes these, so the digits are placed rather than formatted.
    const char* s = stamp;
    char* d = items->datetime; // yyyy/mm/dd hh:mm:ss
    std::memcpy(d, s, 4);
    d[4] = '/';
    std::memcpy(d + 5, s + 4, 2);
    d[7] = '/';
    std::memcpy(d + 8, s + 6, 2);
    d[10] = ' ';
    std::memcpy(d + 11, s + 8, 2);
    d[13] = ':';
    std::memcpy(d + 14, s + 10, 2);
    d[16] = ':';
    std::memcpy(d + 17, s + 12, 2);
    d[19] = '\0';
    std::memcpy(items->monthday, d + 5, 5); // mm/dd
    items->monthday[5] = '\0';
    std::memcpy(items->time, d + 11, 8); // hh:mm:ss
    items->time[8] = '\0';
    std::memcpy(items->hour, d + 11, 2);
    items->hour[2] = '\0';
    return 0;
}

int MakeWeekdayItem(const char* stamp, WEEKDAYCACHE* cache) {
    if (!IsStamp(stamp)) {
        *cache = WEEKDAYCACHE{};
        return -1;
    }
    // The weekday belongs to the date; the time only decides whether there is one at all.
    bool calendar = IsCalendarTime(stamp);
    if (std::strncmp(cache->date, stamp, 8) == 0 && cache->date[8] == '\0' && cache->calendar == (calendar ? 1 : 0))
        return 0;
    std::memcpy(cache->date, stamp, 8);
    cache->date[8] = '\0';
    cache->calendar = calendar ? 1 : 0;
    cache->weekday[0] = '\0';
    if (!calendar)
        return 1; // mktime would move such a time to another day and name its weekday
    struct tm local {};
    local.tm_year = Number(stamp, 0, 4) - 1900;
    local.tm_mon = Number(stamp, 4, 2) - 1;
    local.tm_mday = Number(stamp, 6, 2);
    local.tm_hour = 12; // the date's weekday, which no leap second or change of summer time moves
    local.tm_isdst = -1;
    if (AR_opmktime(&local) != -1 && local.tm_wday >= 0 && local.tm_wday < 7) {
        std::snprintf(cache->weekday, sizeof cache->weekday, "%s", kWeekdays[local.tm_wday]);
    }
    return 1;
}

void MakeServerItem(const LOGFILEINFO* entry, const char* raw_record, char* out) {
    out[0] = '\0';
    if (entry == nullptr || entry->server == nullptr) return;
    if (!entry->zmv || raw_record == nullptr) {
        size_t n = strnlen(entry->server, ITEM_SERVER_SIZE - 1); // once per record: no formatting
        std::memcpy(out, entry->server, n);
        out[n] = '\0';
        return;
    }
    std::string line(raw_record);
    char* cursor = line.data();
    std::vector<char> field(line.size() + 1);
    int n = 0;
    for (int item = 1; item <= ITEM_ZMV_CSV_ITEM && n >= 0; ++item) {
        n = ALGetCSVItem(&cursor, field.data(), static_cast<int>(field.size()));
    }
    std::string client = n >= 0 ? std::string(field.data()).substr(0, kZmvItemBytes) : std::string();
    std::string joined = std::string(entry->server) + "+" + client;
    std::snprintf(out, ITEM_SERVER_SIZE, "%s", joined.c_str());
}

char* MakeRecordItem(const OPLJCODE* converter, const LOGFILEINFO* entry, char* raw_record, size_t length,
                     int* replaced) {
    if (replaced != nullptr)
        *replaced = 0;
    if (converter == nullptr || entry == nullptr || raw_record == nullptr) return nullptr;
    // Only a line end at the very end goes: a record whose last line has no line end keeps its
    // text even when a LF stands in its last two bytes.
    if (length > 0 && raw_record[length - 1] == '\n') raw_record[--length] = '\0';
    if (length > 0 && raw_record[length - 1] == '\r') raw_record[--length] = '\0';
    size_t size = ChangeCharCodeSize(entry->code, READLOG_CODE_UTF8, length);
    // The room is the worst case, three bytes a byte; only what the text takes of it is touched,
    // and a large block gives the rest back.
    char* out = TakeValueText(ITEM_RECORD, size);
    if (out == nullptr) {
        PrintMessage(stderr, kMsgNoMemory, "", nullptr);
        return nullptr;
    }
    size_t count = ChangeCharCodeReplacing(converter, entry->code, READLOG_CODE_UTF8, raw_record, length, out);
    if (replaced != nullptr && count > 0)
        *replaced = 1;
    if (out[0] == '\0') {
        AR_opfree(out);
        return nullptr;
    }
    size_t used = std::strlen(out) + 1;
    if (size - used > kGiveBack) {
        if (char* cut = static_cast<char*>(AR_oprealloc(out, used)))
            out = cut;
    }
    return out;
}

}  // extern "C"
