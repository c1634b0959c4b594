// The server dates of CQDEIGetInfo: the server's current month and clock, the closing rules and
// available period of a table's control point, the default record dates, and the local editing of
// a time and conversions of fiscal dates, which send nothing.
#include <algorithm>
#include <charconv>
#include <string>

#include "lumcmfc_convert.h"
#include "name_fields.h"
#include "serveraccess/getinfo.h"

namespace lumi {
namespace {

// The form of the date text the layer reads its numbers from: "YYYY/MM/DD", nothing after the day.
constexpr char kDateFormat[] = "YYYYMMDD";
constexpr char kDateSeparator[] = "/";
constexpr char kTimeSeparator[] = ":";
constexpr char kNoSeparator[] = "";

std::string DateText(uint32_t time) {
    char date[LUMVW_DATE_TEXT_SIZE] = {};
    char timeText[LUMVW_DATE_TEXT_SIZE] = {};
    DICAPEditTime(time, kDateFormat, date, kDateSeparator, kDateSeparator, kNoSeparator, timeText, kTimeSeparator,
                  kTimeSeparator);
    return date;
}

// Year, month and day of a date text: the decimal numbers before the first "/", between the first
// and the second, and after the second. A part that is missing or holds no digits reads as 0, so
// the empty text of a clock of 0 gives 0, 0, 0.
struct DateParts {
    int32_t year = 0;
    int32_t month = 0;
    int32_t day = 0;
};

DateParts ReadDateText(const std::string& text) {
    DateParts parts;
    int32_t* fields[] = {&parts.year, &parts.month, &parts.day};
    size_t at = 0;
    for (int32_t* field : fields) {
        if (at > text.size())
            break;
        const size_t end = std::min(text.find('/', at), text.size());
        std::from_chars(text.data() + at, text.data() + end, *field);
        at = end + 1;
    }
    return parts;
}

// The server's clock as its date parts; false (registered) when the clock cannot be read.
bool ServerDate(void* cv, CQDEDRegisterMessage* messages, DateParts* parts) {
    uint32_t time = 0;
    return OneRequest(
               messages,
               [&](Answer& a) { DICAPGetSVTime(Client(cv), &a.rcode, &time, a.msgId, a.msgText); },
               [&] { *parts = ReadDateText(DateText(time)); }) == 1;
}

} // namespace
} // namespace lumi

using namespace lumi;

int CQDEIGetInfo::GetCurrentMonth(void* cv, CQDEDRegisterMessage* messages, int32_t* year, int32_t* month) {
    const int result = Requests(messages, [&](Answer& a) {
        DICAPGetCurrentMonth(Client(cv), &a.rcode, year, month, a.msgId, a.msgText);
    });
    if (result == 0 || *year != 0 || *month != 0)
        return result;
    // A dictionary without a current month: the month of the server's clock.
    DateParts parts;
    if (!ServerDate(cv, messages, &parts))
        return 0;
    *year = parts.year;
    *month = parts.month;
    return 1;
}

int CQDEIGetInfo::GetSystemDate(void* cv, CQDEDRegisterMessage* messages, int32_t* year, int32_t* month,
                                int32_t* day) {
    DateParts parts;
    if (!ServerDate(cv, messages, &parts))
        return 0;
    *year = parts.year;
    *month = parts.month;
    *day = parts.day;
    return 1;
}

int CQDEIGetInfo::GetCloseDate(void* cv, CQDEDRegisterMessage* messages, uint32_t segcolId, const char* qualifiedTable,
                               const char* relativeName, DICCloseDateInfo* closeDate) {
    QualifiedTable names;
    if (!SplitFitting(qualifiedTable, &names) || !TextFits(relativeName, kRelativeNameField))
        return 0;
    return Requests(messages, [&](Answer& a) {
        DICAPGetCloseDate(Client(cv), &a.rcode, names.schema.c_str(), names.table.c_str(), segcolId, relativeName,
                          closeDate, a.msgId, a.msgText);
    });
}

int CQDEIGetInfo::GetAvailableTimeX(void* cv, CQDEDRegisterMessage* messages, uint32_t segcolId,
                                    const char* qualifiedTable, const char* relativeName, DICDateInfo* date1,
                                    DICDateInfo* date2, DICDateInfo* date3, DICDateInfo* date4,
                                    DICCloseDateInfo* closeDate) {
    QualifiedTable names;
    if (!SplitFitting(qualifiedTable, &names) || !TextFits(relativeName, kRelativeNameField))
        return 0;
    return Requests(messages, [&](Answer& a) {
        DICAPGetAvailableTimeX(Client(cv), &a.rcode, names.schema.c_str(), names.table.c_str(), segcolId,
                               relativeName, date1, date2, date3, date4, closeDate, a.msgId, a.msgText);
    });
}

int CQDEIGetInfo::GetCloseTime(void* cv, CQDEDRegisterMessage* messages, int32_t key, DICCloseTimeInfo* closeTime) {
    return Requests(messages, [&](Answer& a) {
        DICAPGetCloseTime(Client(cv), &a.rcode, key, closeTime, a.msgId, a.msgText);
    });
}

int CQDEIGetInfo::GetDataDefaultRecordDateInfo(void* cv, CQDEDRegisterMessage* messages, const LUMCString& sumObjName,
                                               const char* qualifiedTable, DICDateInfo* recordDate) {
    QualifiedTable names;
    if (!SplitFitting(qualifiedTable, &names) || !AllFit(kNameField, sumObjName))
        return 0;
    return Requests(messages, [&](Answer& a) {
        DICAPGetSumObjBaseDate(Client(cv), &a.rcode, names.schema.c_str(), names.table.c_str(), sumObjName,
                               recordDate, a.msgId, a.msgText);
    });
}

int CQDEIGetInfo::GetAggDefaultRecordDateInfo(void* cv, CQDEDRegisterMessage* messages, const uint32_t& segcolId,
                                              DICDateInfo* recordDate) {
    char schema[kNameField], table[kNameField], relative[kNameField]; // dropped
    return Requests(messages, [&](Answer& a) {
        DICAPGetSegColBaseDate(Client(cv), &a.rcode, segcolId, schema, table, relative, recordDate, a.msgId,
                               a.msgText);
    });
}

int CQDEIGetInfo::EditTime(int32_t time, LUMCString* text) {
    *text = DateText(static_cast<uint32_t>(time)).c_str();
    return 1;
}

int CQDEIGetInfo::EditTime(int32_t time, CString* text) {
    LUMCString engineText;
    const int result = EditTime(time, &engineText);
    if (result != 0)
        LumcToMfc(engineText, text);
    return result;
}

int CQDEIGetInfo::ConvDateToReal(void* cv, DICCloseDateInfo closeDate, DICDateInfo date, DICDateInfo* result) {
    int32_t rcode = 0;
    DICAPConvDateToReal(cv, &rcode, closeDate, date, result);
    return rcode == 0 ? 1 : 0;
}

int CQDEIGetInfo::ConvDayToMonth(DICCloseDateInfo closeDate, DICDateInfo from, DICDateInfo to, DICDateInfo* fromMonth,
                                 DICDateInfo* toMonth) {
    int32_t rcode = 0;
    DICAPConvDateToMonth(&rcode, closeDate, from, to, fromMonth, toMonth);
    return rcode == 0 ? 1 : 0;
}
