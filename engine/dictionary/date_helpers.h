// The local date and period helpers behind the exports of lumvw.h (DICAPEditTime and its kin):
// nothing is sent and nothing fails; rc is always 0.
//
// Time values are unsigned 32-bit counts of seconds since 1970 (server time stamps after 2038 stay
// after 2038), broken down by the process time zone (TZ) with localtime_r.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "lumvw.h"

namespace lumvw {

// The date and time texts of DICAPEditTime, whole.
void EditTime(uint32_t time, std::string_view format, std::string_view separator1, std::string_view separator2,
              std::string_view separator3, std::string_view timeSeparator1, std::string_view timeSeparator2,
              std::string* date, std::string* timeText);

// Derives the whole closing-date setting from its start month and start day (0 read as 1).
void DICAPFillCloseDateInfo(int32_t* rc, int32_t startMonth, int32_t startDay, DICCloseDateInfo* out);
// The calendar month in which a period starts (From) or ends (To); `setting` already filled.
void DICAPConvFromDateToMonth(int32_t* rc, DICCloseDateInfo setting, DICDateInfo value, DICDateInfo* out);
void DICAPConvToDateToMonth(int32_t* rc, DICCloseDateInfo setting, DICDateInfo value, DICDateInfo* out);

} // namespace lumvw
