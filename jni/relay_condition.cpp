#include "relay_condition.h"

#include <errno.h>
#include <stdlib.h>
#include <string.h>

#include <climits>

#include "al_aprdata_format.h"

namespace qv::relay {

namespace {
constexpr size_t kTagDigitsMax = 4;

int HexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}
} // namespace

std::optional<uint16_t> ParseTag(std::string_view text) {
    if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
        text.remove_prefix(2);
    if (text.empty() || text.size() > kTagDigitsMax)
        return std::nullopt;
    unsigned value = 0;
    for (char c : text) {
        int digit = HexDigit(c);
        if (digit < 0)
            return std::nullopt;
        value = value * 16 + static_cast<unsigned>(digit);
    }
    uint16_t tag = static_cast<uint16_t>(value);
    using namespace qv::ezr::aprdata;
    // Text under bit 15 must not also carry the number bit, or the byte-order conversion would
    // turn its first bytes around; a tag of no class at all would end the server.
    bool text_tag = (tag & kTagBytes) != 0;
    bool valid = text_tag ? (tag & kTagNumber) == 0 : NumberSize(tag) != 0;
    if (!valid)
        return std::nullopt;
    return tag;
}

int32_t ParseConditionInt(const char* text) {
    errno = 0;
    long value = strtol(text, nullptr, 10);
    if (value > INT32_MAX)
        return INT32_MAX;
    if (value < INT32_MIN)
        return INT32_MIN;
    return static_cast<int32_t>(value);
}

bool FitsEmptyRecord(const ConditionItem& item) {
    return item.value.size() <= AP_SPLIT_PART;
}

bool SetSendConditionData(APRDATA* record, const ConditionItem& item) {
    return ALsetextdata(record, item.tag, item.value.data(), static_cast<uint32_t>(item.value.size())) != nullptr;
}

} // namespace qv::relay
