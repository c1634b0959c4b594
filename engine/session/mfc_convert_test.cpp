/*
 * Converts strings and arrays between their MFC and engine forms and checks what arrives on the
 * other side. Each test builds a source, passes it through MfcToLumc or LumcToMfc and compares
 * text, elements or counts. A shared template carries the array kinds there and back, starting
 * from targets of the wrong size. The last two tests cover 32-bit DWORDs, which the engine holds
 * as unsigned long.
 */
#include "lumcmfc_convert.h"

#include <gtest/gtest.h>

#include <string_view>
#include <type_traits>
#include <vector>

namespace {

TEST(MfcConvertTest, StringsKeepTheBytesUpToTheFirstNul) {
    // The explicit length 5 puts the NUL inside the source; the conversion stops there, leaving
    // "ab" with length 2.
    EXPECT_TRUE(MfcToLumc(CString("ab\0cd", 5)) == "ab");
    EXPECT_EQ(MfcToLumc(CString("ab\0cd", 5)).GetLength(), 2);
    EXPECT_TRUE(MfcToLumc(CString(static_cast<const char*>(nullptr))).IsEmpty());
    // The z is no hex digit, so it ends the escape; bytes above 0x7F must pass through unchanged.
    EXPECT_TRUE(LumcToMfc(LUMCString("\x82\xa0z")) == "\x82\xa0z");
    EXPECT_EQ(LumcToMfc(LUMCString(std::string("ab\0cd", 5))).GetLength(), 2);

    LUMCString engine("old");
    MfcToLumc(CString("new"), &engine);
    EXPECT_TRUE(engine == "new");
    CString mfc("old");
    LumcToMfc(LUMCString(""), &mfc);
    EXPECT_TRUE(mfc.IsEmpty());
    MfcToLumc(CString("x"), static_cast<LUMCString*>(nullptr)); // a null target converts nothing
}

TEST(MfcConvertTest, AddResultsDifferBetweenTheFamilies) {
    CStringArray mfc;
    LUMCArray<LUMCString, const LUMCString&> engine;
    EXPECT_EQ(mfc.Add("a"), 0); // the index
    EXPECT_EQ(mfc.Add("b"), 1);
    EXPECT_EQ(engine.Add("a"), 1); // the count
    EXPECT_EQ(engine.Add("b"), 2);
}

// Element equality across the families; strings by their text.
template <class A, class B> bool Same(const A& a, const B& b) {
    // Comparing through string_view compares characters; two const char* values would compare
    // addresses.
    if constexpr (std::is_same_v<B, CString>) {
        return std::string_view(static_cast<const char*>(a)) == static_cast<const char*>(b);
    } else {
        return a == b;
    }
}

// MFC -> engine -> MFC, each target holding other elements before, so the copy must set its count.
template <class Mfc, class Engine> void ExpectRoundTrip(const std::vector<typename Mfc::Element>& values) {
    Mfc from;
    for (const auto& value : values) {
        from.Add(value);
    }
    Engine engine;
    // For four values the target starts with 7 elements and must end with 4.
    engine.SetSize(static_cast<int>(values.size()) + 3);
    MfcToLumc(from, &engine);
    ASSERT_EQ(engine.GetSize(), static_cast<int>(values.size()));
    for (int i = 0; i < engine.GetSize(); ++i) {
        EXPECT_TRUE(Same(engine.GetAt(i), values[static_cast<size_t>(i)])) << i;
    }
    Mfc back;
    back.SetSize(static_cast<int>(values.size()) + 5);
    LumcToMfc(engine, &back);
    ASSERT_EQ(back.GetSize(), static_cast<int>(values.size()));
    for (int i = 0; i < back.GetSize(); ++i) {
        EXPECT_TRUE(Same(back.GetAt(i), values[static_cast<size_t>(i)])) << i;
    }
    // The target still holds the values here, so an empty source has to empty it.
    LumcToMfc(Engine(), &back);
    EXPECT_EQ(back.GetSize(), 0);
    MfcToLumc(from, static_cast<Engine*>(nullptr));
}

TEST(MfcConvertTest, EachArrayKindRoundTripsInOrder) {
    int a = 0;
    int b = 0;
    ExpectRoundTrip<CStringArray, LUMCArray<LUMCString, const LUMCString&>>({"one", "", "\x82\xa0", "two"});
    ExpectRoundTrip<CDWordArray, LUMCArray<unsigned long, unsigned long>>({3, 0, 0xFFFFFFFFu, 1});
    ExpectRoundTrip<CUIntArray, LUMCArray<unsigned int, unsigned int>>({7, 0xFFFFFFFFu, 0, 7});
    ExpectRoundTrip<CWordArray, LUMCArray<unsigned short, unsigned short>>({0xFFFF, 1, 0, 2});
    ExpectRoundTrip<CPtrArray, LUMCArray<void*, void*>>({&b, nullptr, &a, &b});
}

TEST(MfcConvertTest, DWordsWidenExactlyAndComeBackUnchanged) {
    CDWordArray dwords;
    dwords.Add(0xFFFFFFFFu);
    LUMCArray<unsigned long, unsigned long> engine;
    MfcToLumc(dwords, &engine);
    ASSERT_EQ(engine.GetSize(), 1);
    // Sign extension would give 0xFFFFFFFFFFFFFFFF instead.
    EXPECT_EQ(engine.GetAt(0), 4294967295ul);
    CDWordArray back;
    LumcToMfc(engine, &back);
    EXPECT_EQ(back.GetAt(0), 0xFFFFFFFFu);
}

TEST(MfcConvertDeathTest, NarrowingAValueBeyondThirtyTwoBitsAssertsInDebugBuilds) {
    LUMCArray<unsigned long, unsigned long> engine;
    // This is 2^32, the first value beyond 32 bits; cut to a DWORD it would become 0.
    engine.Add(0x100000000ul);
    CDWordArray back;
    // With NDEBUG the macro just runs the statement and expects no death.
    EXPECT_DEBUG_DEATH(LumcToMfc(engine, &back), "must fit");
}

} // namespace
