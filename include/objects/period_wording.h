// The words of a period as the report shows it: a date as "year/month[/day]" and a relative offset in
// the catalogue's words. The time display column and the layout's footing word periods alike, each
// with the catalogue of its own session.
#pragma once

#include <functional>
#include <string>

#include "lumvw.h"
#include "qv_export.h"

namespace lumo {

// A date unit of 7 is a day; any other unit words the month.
inline constexpr unsigned short kDailyDateUnit = 7;

// Looks one word up in the message catalogue by its id.
using CatalogueWord = std::function<std::string(const char* id)>;

// "year/month", with "/day" for a daily date; the fields are signed 16-bit numbers.
QV_EXPORT std::string PeriodDateText(const DICDateInfo& date, bool daily);

// 0, +1 and -1 have words of their own; any other offset is its magnitude, the unit word and the
// later or earlier word. The offset is the day for a daily date, else the month.
QV_EXPORT std::string RelativeOffsetText(const DICDateInfo& date, const CatalogueWord& word);

} // namespace lumo
