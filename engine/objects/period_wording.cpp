// The words of a period, shared by the time display column and the layout's footing.
#include "objects/period_wording.h"

#include <cstdint>

namespace lumo {
namespace {

// The catalogue words of relative offsets.
struct OffsetWords {
    const char* zero;
    const char* next;
    const char* previous;
    const char* unit;
};
constexpr OffsetWords kDailyWords{"LUM45008I", "LUM45014I", "LUM45015I", "LUM45010I"};
constexpr OffsetWords kMonthlyWords{"LUM45009I", "LUM45017I", "LUM45016I", "LUM45011I"};
constexpr char kLaterWord[] = "LUM45013I";
constexpr char kEarlierWord[] = "LUM45012I";

// The date parts are unsigned 16-bit values that carry signed numbers: 65535 becomes -1, which
// lets an offset point backwards.
int Signed(std::uint16_t value) {
    return static_cast<std::int16_t>(value);
}

} // namespace

// No part is padded: 2024, 3 and 5 give "2024/3/5", or "2024/3" when not daily.
std::string PeriodDateText(const DICDateInfo& date, bool daily) {
    std::string text = std::to_string(Signed(date.year)) + "/" + std::to_string(Signed(date.month));
    if (daily)
        text += "/" + std::to_string(Signed(date.day));
    return text;
}

std::string RelativeOffsetText(const DICDateInfo& date, const CatalogueWord& word) {
    const bool daily = date.unit == kDailyDateUnit;
    const OffsetWords& words = daily ? kDailyWords : kMonthlyWords;
    const int offset = Signed(daily ? date.day : date.month);
    switch (offset) {
    case 0:
        return word(words.zero);
    case 1:
        return word(words.next);
    case -1:
        return word(words.previous);
    default:
        // An offset of -5 gives "5", the unit word, then kEarlierWord. No blank is put between
        // them, so any spacing has to come from the words. Negating in int keeps even -32768 in
        // range.
        return std::to_string(offset > 0 ? offset : -offset) + word(words.unit) +
               word(offset > 0 ? kLaterWord : kEarlierWord);
    }
}

} // namespace lumo
