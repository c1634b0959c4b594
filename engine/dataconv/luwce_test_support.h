// Small builders for the converter's tests: descriptors, value bytes and one call.
#pragma once

#include <cstdint>
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "luwce.h"

namespace luwce_test {

using Bytes = std::vector<uint8_t>;

inline constexpr PUWCOPT kCallers = {PUWC_OPT_ROUND, 'E', 5}; // what the system's callers pass
inline constexpr PUWCOPT kTruncate = {0, 'E', 5};

inline Bytes Bin(int len) { return {PUWC_T_BINARY, static_cast<uint8_t>(len), 0, 0}; }
inline Bytes Flt(int len) { return {PUWC_T_FLOAT, static_cast<uint8_t>(len), 0, 0}; }
inline Bytes Packed(int digits, int scale) {
    return {PUWC_T_PACKED, static_cast<uint8_t>(digits / 2 + 1), static_cast<uint8_t>(digits),
            static_cast<uint8_t>(0x80 + scale)};
}
inline Bytes Zoned(int digits, int scale) {
    return {PUWC_T_ZONED, static_cast<uint8_t>(digits), static_cast<uint8_t>(digits),
            static_cast<uint8_t>(0x80 + scale)};
}
inline Bytes Text(uint8_t type, int len) {
    return {type, 0, static_cast<uint8_t>(len & 0xFF), static_cast<uint8_t>(len >> 8)};
}
inline Bytes Ext(uint8_t type) { return {type, static_cast<uint8_t>(type == PUWC_T_EXTF_SINGLE ? 12 : 23), 0, 0}; }

template <typename T> Bytes Raw(T v) {
    Bytes b(sizeof v);
    std::memcpy(b.data(), &v, sizeof v);
    return b;
}
inline Bytes I16(int16_t v) { return Raw(v); }
inline Bytes I32(int32_t v) { return Raw(v); }
inline Bytes F32(float v) { return Raw(v); }
inline Bytes F64(double v) { return Raw(v); }
inline Bytes Str(const std::string& s) { return Bytes(s.begin(), s.end()); }
inline Bytes VarStr(const std::string& s, int count = -1) {
    const int n = count < 0 ? static_cast<int>(s.size()) : count;
    Bytes b(2 + s.size());
    b[0] = static_cast<uint8_t>(n & 0xFF);
    b[1] = static_cast<uint8_t>(n >> 8);
    std::copy(s.begin(), s.end(), b.begin() + 2);
    return b;
}

// Packed bytes of a digit string (one digit a nibble, right-aligned) with the given sign nibble.
inline Bytes PackedValue(const std::string& digits, uint8_t sign) {
    std::string nibbles = digits;
    if (nibbles.size() % 2 == 0) nibbles.insert(nibbles.begin(), '0');
    Bytes b;
    for (size_t i = 0; i + 1 < nibbles.size(); i += 2)
        b.push_back(static_cast<uint8_t>(((nibbles[i] - '0') << 4) | (nibbles[i + 1] - '0')));
    b.push_back(static_cast<uint8_t>(((nibbles.back() - '0') << 4) | sign));
    return b;
}
// Zoned bytes of a digit string with the zone of the last byte.
inline Bytes ZonedValue(const std::string& digits, uint8_t zone) {
    Bytes b(digits.begin(), digits.end());
    b.back() = static_cast<uint8_t>((zone << 4) | (b.back() & 0x0F));
    return b;
}

struct Outcome {
    uint16_t result;
    int32_t detail;
};

using Entry = uint16_t (*)(PUWCCVPB*);

// Converts src into the target buffer `out` (sized by the caller) and returns result and detail.
inline Outcome Conv(const Bytes& sdesc, const Bytes& svalue, const Bytes& tdesc, Bytes& out,
                   const PUWCOPT& opt = kCallers, Entry entry = puwccv00) {
    int32_t detail = -1;
    uint8_t work[PUWC_WORK_SIZE] = {};
    PUWCCVPB block = {&detail, &opt, sdesc.data(), svalue.data(), tdesc.data(), out.data(), nullptr, work};
    const uint16_t r = entry(&block);
    return {r, detail};
}

inline std::string Hex(const Bytes& b) {
    static const char* kDigits = "0123456789ABCDEF";
    std::string s;
    for (uint8_t v : b) {
        if (!s.empty()) s += ' ';
        s += kDigits[v >> 4];
        s += kDigits[v & 0xF];
    }
    return s;
}

// One conversion and what it must give: result, detail and the whole target (its size is the target buffer's,
// which starts as 0xAA bytes).
struct ConversionCase {
    const char* name;
    Bytes sdesc, svalue, tdesc;
    PUWCOPT opt;
    uint16_t result;
    int32_t detail;
    Bytes expected;
};

inline void CheckConversions(const std::vector<ConversionCase>& cases) {
    for (const ConversionCase& c : cases) {
        Bytes out(c.expected.size(), 0xAA);
        const Outcome o = Conv(c.sdesc, c.svalue, c.tdesc, out, c.opt);
        EXPECT_EQ(o.result, c.result) << c.name;
        EXPECT_EQ(o.detail, c.detail) << c.name;
        EXPECT_EQ(Hex(out), Hex(c.expected)) << c.name;
    }
}

} // namespace luwce_test
