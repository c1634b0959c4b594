// The search conditions of logSearch: pairs of a tag as hexadecimal text and a value, turned into
// SESTRREQ items before anything is sent.
//
// A tag is 1 to 4 hexadecimal digits after an optional "0x"/"0X" and must name a valid item class
// (bit 15 without bit 14, or bit 14 with bit 13 or 12); anything else is refused. A tag with bit 15 set carries
// text with its NUL (the search folder 0x8223 in the ANSI code page, every other text as given); any
// other tag an int32 read from the value like strtol: leading white space, an optional sign,
// decimal digits up to the first other character, clamped to the int32 range, 0 without digits.
#pragma once

#include <stdint.h>

#include <optional>
#include <string>
#include <string_view>

#include "al_aprdata.h"

namespace qv::relay {

inline constexpr uint16_t kTextTagBit = 0x8000;

std::optional<uint16_t> ParseTag(std::string_view text);
int32_t ParseConditionInt(const char* text);

// One condition item ready to be stored: its tag and its value bytes.
struct ConditionItem {
    uint16_t tag = 0;
    std::string value; // text with its NUL, or the int32 in host order
};

// Whether the item fits into an empty record (a value is never split over records).
bool FitsEmptyRecord(const ConditionItem& item);

// Appends the item; false when it does not fit into what is left of the record.
bool SetSendConditionData(APRDATA* record, const ConditionItem& item);

} // namespace qv::relay
