/*
 * Checks the scrambler against hand-built texts, edge lengths and random round trips, and checks
 * the key setting. Pads differ on every run, so the tests assert length bounds and restored text,
 * or undo the bit exchange to look inside, and do not compare a scrambled password with a fixed
 * string.
 */
#include "key_scrambler.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace {

const std::string kKey = "abcdefghijklmnopqrstuvwxyz01234";

std::string Scramble(const std::string& password) {
    // Six extra bytes hold up to four pads, the count character and the NUL.
    std::string out(password.size() + 6, '\0');
    lumc::CVKeyScramble(nullptr, out.data(), password.c_str(), lumc::kScramble, kKey);
    return out.c_str();
}

std::string Unscramble(const std::string& text) {
    std::string out(text.size() + 1, '\0');
    lumc::CVKeyScramble(nullptr, out.data(), text.c_str(), lumc::kUnscramble, kKey);
    return out.c_str();
}

// The forward bit exchange undone, so a test can read pads, shifted text and pad count.
std::string Unexchanged(std::string text) {
    // The text must not be empty, or size() - 1 would wrap round. A scrambled password has at
    // least its count character.
    for (size_t j = text.size() - 1; j >= 1; --j) {
        const unsigned a = static_cast<unsigned char>(text[j - 1]), b = static_cast<unsigned char>(text[j]);
        text[j - 1] = static_cast<char>((a & ~1u) | ((b >> 2) & 1u));
        text[j] = static_cast<char>((b & ~4u) | ((a & 1u) << 2));
    }
    return text;
}

TEST(KeyScrambler, BitExchangeAndPadCount) {
    std::string ab = "AB";
    lumc::ExchangeBitsForward(ab.data(), ab.size());
    EXPECT_EQ(ab, "\x40\x46");

    // Two pads "xy", the shifted password, then '%' (37 mod 5 = 2), exchanged as the scrambler does.
    std::string shifted = "pw";
    // 'p' under 'a' becomes 'R' and 'w' under 'b' becomes 'Z', so the text before the exchange is
    // "xyRZ%".
    for (size_t i = 0; i < shifted.size(); ++i)
        shifted[i] = static_cast<char>((shifted[i] - 32 + kKey[i] - 32) % 95 + 32);
    std::string text = "xy" + shifted + "%";
    lumc::ExchangeBitsForward(text.data(), text.size());
    EXPECT_EQ(Unscramble(text), "pw");
}

TEST(KeyScrambler, EmptyAndLongPasswords) {
    for (int round = 0; round < 50; ++round) {
        const std::string empty = Scramble("");
        EXPECT_GE(empty.size(), 1u);
        EXPECT_LE(empty.size(), 5u);
        EXPECT_EQ(Unscramble(empty), "");
    }
    // The 32nd character uses the first key character again.
    const std::string password(32, 'A');
    const std::string plain = Unexchanged(Scramble(password));
    const size_t pads = static_cast<unsigned char>(plain.back()) % 5;
    // (33 + 65) % 95 + 32 = 35, so '#' is expected at both places.
    const char expected = static_cast<char>(('A' - 32 + kKey[0] - 32) % 95 + 32);
    EXPECT_EQ(plain[pads + 31], expected);
    EXPECT_EQ(plain[pads + 0], expected);
    // Shorter than its own pad count: empty, nothing written beyond the text.
    std::string tooShort = "\x24"; // after the exchange its pad count is 36 mod 5 = 1 pad
    // A single character has no neighbour to exchange with, so 36 is read as it stands. One pad
    // and the count character would need two characters.
    EXPECT_EQ(Unscramble(tooShort), "");
}

TEST(KeyScrambler, RandomPasswordsRoundTrip) {
    // The fixed seed repeats the passwords from run to run, though not the pads.
    std::mt19937 random(12345);
    for (int round = 0; round < 2000; ++round) {
        std::string password(random() % 128, ' ');
        for (char& ch : password)
            ch = static_cast<char>(32 + random() % 95);
        const std::string scrambled = Scramble(password);
        ASSERT_GE(scrambled.size(), password.size() + 1);
        ASSERT_LE(scrambled.size(), password.size() + 5);
        for (char ch : scrambled) {
            const int code = static_cast<unsigned char>(ch);
            // 127 is allowed because the exchange can set bit 0 of '~' (126).
            ASSERT_TRUE(code >= 32 && code <= 127) << code;
        }
        ASSERT_EQ(Unscramble(scrambled), password);
    }
}

TEST(KeyScrambler, KeySettingAndPrintableCheck) {
    EXPECT_TRUE(lumc::IsScramblable("abc ~"));
    EXPECT_FALSE(lumc::IsScramblable("a\x1f"));
    EXPECT_FALSE(lumc::IsScramblable("\x82\xa0"));
    struct Case {
        const char* value;
        // The cases are unset, too short, exact, one character too long, and the right length
        // ending in an unprintable byte.
        bool valid;
    } const cases[] = {{nullptr, false},
                       {"short", false},
                       {kKey.c_str(), true},
                       {"abcdefghijklmnopqrstuvwxyz012345", false},
                       {"abcdefghijklmnopqrstuvwxyz0123\x7f", false}};
    for (const Case& c : cases) {
        if (c.value == nullptr) {
            unsetenv(lumc::kScrambleKeyVariable);
        } else {
            setenv(lumc::kScrambleKeyVariable, c.value, 1);
        }
        EXPECT_EQ(lumc::ScrambleKeyFromEnvironment().has_value(), c.valid) << (c.value ? c.value : "(unset)");
    }
    unsetenv(lumc::kScrambleKeyVariable);
}

} // namespace
