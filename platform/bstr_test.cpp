/*
 * Checks the string functions through their own interface and by reading the raw bytes around the
 * returned pointer, so a changed block layout fails even if the functions still agree with each
 * other.
 */
#include "bstr.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace qv::platform {
namespace {

std::string Bytes(BSTR text) {
    // Takes the length from the prefix, as stopping at the first NUL would cut the three-byte case
    // to one byte.
    return std::string(reinterpret_cast<const char*>(text), SysStringByteLen(text));
}

// The prefix, the bytes as given (double-byte characters and inner NULs included) and the two NULs.
TEST(BstrTest, KeepsTheBytesWithTheirLengthAndTwoNuls) {
    const std::string cases[] = {"", "A", std::string("a\0b", 3), "\x93\xfa\x96\x7b\x8c\xea"};
    for (const std::string& bytes : cases) {
        BSTR text = SysAllocStringByteLen(bytes.data(), static_cast<uint32_t>(bytes.size()));
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(SysStringByteLen(text), bytes.size());
        EXPECT_EQ(Bytes(text), bytes);
        const auto* raw = reinterpret_cast<const unsigned char*>(text);
        uint32_t prefix = 0;
        std::memcpy(&prefix, raw - 4, 4);
        EXPECT_EQ(prefix, bytes.size());
        EXPECT_EQ(raw[bytes.size()], 0);
        EXPECT_EQ(raw[bytes.size() + 1], 0);
        SysFreeString(text);
    }
}

TEST(BstrTest, NullBytesGiveZerosAndNullStringsAreEmpty) {
    BSTR text = SysAllocStringByteLen(nullptr, 3);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(Bytes(text), std::string(3, '\0'));
    SysFreeString(text);
    EXPECT_EQ(SysStringByteLen(nullptr), 0u);
    SysFreeString(nullptr);
    // One byte over the limit is refused before the much shorter source is read.
    EXPECT_EQ(SysAllocStringByteLen("x", kBstrMaxByteLength + 1), nullptr);
}

} // namespace
} // namespace qv::platform
