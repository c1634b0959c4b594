/*
 * Exercises the key and cipher functions through their C interface: refusals, round trips,
 * character checks, byte classes and fixed cipher texts. Keys makes a pair of key strings, and
 * Crypt runs one mode on a copy of the input and returns the result with whatever the output
 * buffer then holds. Round trips pass the output of one Crypt call to the matching deciphering
 * mode under the same Keys. Enciphering in modes 0 and 4 draws random bytes, so their output is
 * judged by length, alphabet and the way back, not against a fixed text.
 */
#include "password_cipher.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "radix64.h"

namespace {

// The stored cipher text of the one-letter password was made with these two words, so changing
// either breaks StoredCipherTextsStayReadable.
constexpr const char* kWord1 = "harborlights";
constexpr const char* kWord2 = "tulip";

struct Keys {
    char k1[CRYPT_KEY_STRING_SIZE] = {};
    char k2[CRYPT_KEY_STRING_SIZE] = {};
    // A constructor cannot use ASSERT_EQ, which returns from the function on failure; after a
    // failed EXPECT_EQ the zeroed arrays still hold valid, empty strings.
    Keys(const char* w1 = kWord1, const char* w2 = kWord2) { EXPECT_EQ(CryptMakeKey(w1, w2, k1, k2), 0); }
};

bool InAlphabet(const std::string& text) {
    return text.find_first_not_of(qv::cipher::kRadix64Alphabet) == std::string::npos;
}

// A text of `length` bytes that runs through every byte value but 0.
std::string AnyBytes(size_t length, unsigned seed = 7) {
    // 37 shares no factor with 255, so the first 255 bytes are all different. With seed 7 they
    // start 8, 45, 82 and reach 12 at i = 7, where 266 % 255 = 11. The very first byte is a
    // control character, so these texts need the unchecked modes.
    std::string text;
    for (size_t i = 0; i < length; ++i)
        text += static_cast<char>(1 + (seed + 37 * i) % 255);
    return text;
}

// Result and output of one call on a copy of the input; the output buffer starts filled with '#',
// so that a failure can be seen to leave it untouched.
struct Call {
    int result;
    std::string out;
};
Call Crypt(const Keys& keys, const std::string& input, int mode) {
    bool enciphers = mode == CRYPT_MODE_ENCRYPT || mode == CRYPT_MODE_FORM_ENCRYPT || mode == CRYPT_MODE_ENCRYPT_ANY;
    // The 64 extra bytes let a test pass input beyond the limits, such as 65 plain bytes or 89
    // cipher characters with their NUL, and have the module refuse it.
    char plain[CRYPT_PLAIN_TEXT_SIZE + 64];
    char cipher[CRYPT_CIPHER_TEXT_SIZE + 64];
    char* in = enciphers ? plain : cipher;
    char* out = enciphers ? cipher : plain;
    size_t in_size = enciphers ? sizeof plain : sizeof cipher;
    size_t out_size = enciphers ? sizeof cipher : sizeof plain;
    // The NUL at the very end makes the buffer a valid string even when the call writes nothing,
    // so `out` is then a run of '#'; a successful call ends the text earlier with its own NUL.
    memset(out, '#', out_size - 1);
    out[out_size - 1] = '\0';
    // The copy includes the input's NUL when it fits; the store below ends the text when it does
    // not.
    memcpy(in, input.c_str(), std::min(input.size() + 1, in_size));
    in[in_size - 1] = '\0';
    int result = CryptString(keys.k1, keys.k2, plain, cipher, mode);
    return {result, out};
}

TEST(CryptMakeKey, SamePairSameKeyStrings) {
    Keys a, b;
    EXPECT_STREQ(a.k1, b.k1);
    EXPECT_STREQ(a.k2, b.k2);
    EXPECT_EQ(strlen(a.k1), 11u);
    EXPECT_EQ(strlen(a.k2), 11u);
    EXPECT_TRUE(InAlphabet(a.k1) && InAlphabet(a.k2));
    Keys other("harborlightz", kWord2);
    EXPECT_STRNE(a.k1, other.k1);
    // Zero filler bits: the last character of an 8-byte block's text has its low 2 bits clear.
    EXPECT_EQ(std::string(qv::cipher::kRadix64Alphabet).find(a.k1[10]) & 3u, 0u);
}

TEST(CryptMakeKey, RefusesEmptyWordsAndNullPointers) {
    // Both outputs start with a known text, so the comparisons at the end show that no refusal
    // wrote to either of them.
    char k1[CRYPT_KEY_STRING_SIZE] = "unchanged", k2[CRYPT_KEY_STRING_SIZE] = "unchanged";
    EXPECT_EQ(CryptMakeKey("", kWord2, k1, k2), -1);
    EXPECT_EQ(CryptMakeKey(kWord1, "", k1, k2), -1);
    EXPECT_EQ(CryptMakeKey(nullptr, kWord2, k1, k2), -1);
    EXPECT_EQ(CryptMakeKey(kWord1, nullptr, k1, k2), -1);
    EXPECT_EQ(CryptMakeKey(kWord1, kWord2, nullptr, k2), -1);
    EXPECT_EQ(CryptMakeKey(kWord1, kWord2, k1, nullptr), -1);
    EXPECT_STREQ(k1, "unchanged");
    EXPECT_STREQ(k2, "unchanged");
}

TEST(CryptString, RefusesBadArguments) {
    Keys keys;
    char plain[CRYPT_PLAIN_TEXT_SIZE] = "abc", cipher[CRYPT_CIPHER_TEXT_SIZE] = "xyz";
    char empty[] = "";
    EXPECT_EQ(CryptString(nullptr, keys.k2, plain, cipher, 4), -1);
    EXPECT_EQ(CryptString(empty, keys.k2, plain, cipher, 4), -1);
    EXPECT_EQ(CryptString(keys.k1, nullptr, plain, cipher, 4), -1);
    EXPECT_EQ(CryptString(keys.k1, keys.k2, nullptr, cipher, 4), -1);
    EXPECT_EQ(CryptString(keys.k1, keys.k2, plain, nullptr, 5), -1);
    // -1 and 6 lie just outside the valid modes 0..5 at either end.
    EXPECT_EQ(CryptString(keys.k1, keys.k2, plain, cipher, -1), -1);
    EXPECT_EQ(CryptString(keys.k1, keys.k2, plain, cipher, 6), -1);
    // This comparison must come before the next call, which succeeds and overwrites cipher.
    EXPECT_STREQ(cipher, "xyz");
    EXPECT_EQ(CryptString(keys.k1, empty, plain, cipher, 4), 0); // only the first key string must be non-empty
}

// Every length 1..64 in both checked and unchecked modes: the text length, the alphabet, the way
// back; 65 bytes are refused by every enciphering mode.
TEST(CryptString, RoundTripsForEveryLength) {
    Keys keys;
    for (size_t length = 1; length <= CRYPT_PLAIN_MAX; ++length) {
        std::string any = AnyBytes(length);
        Call enc = Crypt(keys, any, CRYPT_MODE_ENCRYPT_ANY);
        ASSERT_EQ(enc.result, 0) << length;
        // The two random bytes count towards the length: 1 plain byte gives 3 bytes and 4
        // characters, 2 give 4 bytes and 6 characters, 3 give 5 bytes and 7 characters.
        EXPECT_EQ(enc.out.size(), qv::cipher::Radix64Length(length + 2)) << length;
        EXPECT_TRUE(InAlphabet(enc.out)) << enc.out;
        Call dec = Crypt(keys, enc.out, CRYPT_MODE_DECRYPT_ANY);
        ASSERT_EQ(dec.result, 0) << length;
        EXPECT_EQ(dec.out, any) << length;

        // Puts as much of "P w" at the front as fits, so the space, the lowest allowed character,
        // is covered: length 2 gives "P " and length 5 gives "P wxx".
        std::string printable =
            std::string(length, 'x').replace(0, std::min<size_t>(length, 3), "P w", std::min<size_t>(length, 3));
        Call enc0 = Crypt(keys, printable, CRYPT_MODE_ENCRYPT);
        ASSERT_EQ(enc0.result, 0) << length;
        EXPECT_EQ(Crypt(keys, enc0.out, CRYPT_MODE_DECRYPT).out, printable);
    }
    EXPECT_EQ(Crypt(keys, "a", CRYPT_MODE_ENCRYPT_ANY).out.size(), 4u);
    EXPECT_EQ(Crypt(keys, std::string(64, 'a'), CRYPT_MODE_ENCRYPT_ANY).out.size(), 88u);
    for (int mode : {CRYPT_MODE_ENCRYPT, CRYPT_MODE_FORM_ENCRYPT, CRYPT_MODE_ENCRYPT_ANY}) {
        Call refused = Crypt(keys, std::string(65, 'a'), mode);
        EXPECT_EQ(refused.result, -1) << mode;
        EXPECT_EQ(refused.out.substr(0, 4), "####") << mode;
        EXPECT_EQ(Crypt(keys, "", mode).result, -1) << mode;
    }
}

TEST(CryptString, TwoEnciphermentsDifferAndBothDecipher) {
    Keys keys;
    const std::string password = "same password each time";
    Call first = Crypt(keys, password, CRYPT_MODE_ENCRYPT_ANY);
    Call second = Crypt(keys, password, CRYPT_MODE_ENCRYPT_ANY);
    ASSERT_EQ(first.result, 0);
    ASSERT_EQ(second.result, 0);
    // The texts could match only if both random bytes and the filler bits came out the same. The
    // password has 23 bytes, so n = 25 and the last group carries 4 filler bits.
    EXPECT_NE(first.out, second.out);
    EXPECT_EQ(Crypt(keys, first.out, CRYPT_MODE_DECRYPT_ANY).out, password);
    EXPECT_EQ(Crypt(keys, second.out, CRYPT_MODE_DECRYPT_ANY).out, password);
    // Another pair of key words cannot read it back.
    Keys other("harborlights", "tulips");
    Call wrong = Crypt(other, first.out, CRYPT_MODE_DECRYPT_ANY);
    // The cipher text carries no check value, so a wrong key may well return 0 with other bytes;
    // the test accepts either outcome as long as the password does not come back.
    EXPECT_TRUE(wrong.result != 0 || wrong.out != password);
}

// Texts that the deciphering modes refuse, output untouched.
TEST(CryptString, DecipherRefusals) {
    Keys keys;
    Call good = Crypt(keys, "secret", CRYPT_MODE_ENCRYPT);
    ASSERT_EQ(good.result, 0);
    std::string with_equals = good.out;
    // "secret" gives 8 bytes and 11 characters, an acceptable length, so this text is refused for
    // the '=' itself. The padding case below has 13 characters and already fails on the remainder
    // of 1.
    with_equals[3] = '=';
    struct Case {
        const char* what;
        std::string text;
    } cases[] = {
        {"character outside the alphabet", with_equals},
        {"padding", good.out + "=="},
        {"5 characters (remainder 1)", "abcde"},
        {"3 characters decode to 2 bytes only", "abc"},
        {"2 characters", "ab"},
        {"empty", ""},
        {"89 characters", std::string(89, 'a')},
    };
    for (const Case& c : cases) {
        for (int mode : {CRYPT_MODE_DECRYPT, CRYPT_MODE_DECRYPT_ANY}) {
            Call call = Crypt(keys, c.text, mode);
            EXPECT_EQ(call.result, -1) << c.what;
            EXPECT_EQ(call.out.substr(0, 4), "####") << c.what;
        }
    }
    EXPECT_EQ(Crypt(keys, "abcd", CRYPT_MODE_DECRYPT_ANY).result, 0); // 3 bytes: one plain byte
    // The longest accepted text: 88 characters decode to 66 bytes and leave 64 of plain text,
    // which fill the smallest permitted output buffer together with the NUL.
    EXPECT_EQ(Crypt(keys, std::string(88, 'a'), CRYPT_MODE_DECRYPT_ANY).result, 0);
}

// The character check of modes 0 and 1: control bytes pass only the unchecked modes.
TEST(CryptString, CharacterChecksOfModes0And1) {
    Keys keys;
    // The literal is split because a hex escape takes every hex digit that follows: "\x01c" would
    // be the single byte 0x1C.
    const std::string control = "ab\x01"
                                "c";
    EXPECT_EQ(Crypt(keys, control, CRYPT_MODE_ENCRYPT).result, -1);
    // A tab is 9, below the allowed range, and 0xE9 in the next case is 233, above it.
    EXPECT_EQ(Crypt(keys, "tab\there", CRYPT_MODE_ENCRYPT).result, -1);
    EXPECT_EQ(Crypt(keys, "\xe9t\xe9", CRYPT_MODE_ENCRYPT).result, -1);
    Call enc = Crypt(keys, control, CRYPT_MODE_ENCRYPT_ANY);
    ASSERT_EQ(enc.result, 0);
    // The key is right and the text decodes, so this refusal comes from the check on the
    // deciphered bytes, which runs before the output is written.
    Call checked = Crypt(keys, enc.out, CRYPT_MODE_DECRYPT);
    EXPECT_EQ(checked.result, -1);
    EXPECT_EQ(checked.out.substr(0, 4), "####");
    EXPECT_EQ(Crypt(keys, enc.out, CRYPT_MODE_DECRYPT_ANY).out, control);
    // Every printable character passes the check.
    std::string all;
    for (int c = 32; c <= 126; ++c)
        all += static_cast<char>(c);
    // The 95 characters exceed the 64 of one plain text, so they go in parts of 64 and 31.
    for (size_t from = 0; from < all.size(); from += CRYPT_PLAIN_MAX) {
        std::string part = all.substr(from, CRYPT_PLAIN_MAX);
        Call e = Crypt(keys, part, CRYPT_MODE_ENCRYPT);
        ASSERT_EQ(e.result, 0);
        EXPECT_EQ(Crypt(keys, e.out, CRYPT_MODE_DECRYPT).out, part);
    }
}

TEST(CryptString, FormPreservingModes) {
    Keys keys;
    Call abc = Crypt(keys, "abc", CRYPT_MODE_FORM_ENCRYPT);
    ASSERT_EQ(abc.result, 0);
    ASSERT_EQ(abc.out.size(), 3u);
    for (char c : abc.out)
        EXPECT_TRUE(c >= 32 && c <= 126) << int(c);
    // The form-preserving modes draw no random bytes, so this comparison has the same outcome on
    // every run.
    EXPECT_NE(abc.out, "abc");
    EXPECT_EQ(Crypt(keys, abc.out, CRYPT_MODE_FORM_DECRYPT).out, "abc");

    // All 95 printable characters, alone and in two strings, in the index scheme.
    std::string all;
    for (int c = 32; c <= 126; ++c)
        all += static_cast<char>(c);
    // With a single character the reversal changes nothing, and both passes use the same first k.
    for (size_t i = 0; i < all.size(); ++i) {
        std::string one(1, all[i]);
        Call e = Crypt(keys, one, CRYPT_MODE_FORM_ENCRYPT);
        ASSERT_EQ(e.result, 0) << int(all[i]);
        EXPECT_EQ(Crypt(keys, e.out, CRYPT_MODE_FORM_DECRYPT).out, one);
    }
    for (const std::string& part : {all.substr(0, 64), all.substr(64)}) {
        Call e = Crypt(keys, part, CRYPT_MODE_FORM_ENCRYPT);
        ASSERT_EQ(e.result, 0);
        EXPECT_EQ(e.out.size(), part.size());
        EXPECT_EQ(Crypt(keys, e.out, CRYPT_MODE_FORM_DECRYPT).out, part);
    }
    EXPECT_EQ(Crypt(keys, std::string(65, 'a'), CRYPT_MODE_FORM_DECRYPT).result, -1);
}

// Strings with bytes outside 32..126 keep each byte in its class (the pass, reversal, pass order
// reverses the string); a result that would hold a 0
// byte is refused rather than cut short.
TEST(CryptString, FormPreservingClassesAndTheZeroByte) {
    Keys keys;
    // The unsigned char parameter turns a negative char back into 128..255; without it such bytes
    // would count as class 0.
    auto class_of = [](unsigned char b) { return b < 32 ? 0 : b <= 126 ? 1 : 2; };
    int refused = 0;
    for (unsigned first = 1; first < 256; ++first) {
        for (unsigned char second :
             {static_cast<unsigned char>(0), static_cast<unsigned char>('A'), static_cast<unsigned char>(0x85)}) {
            // A second byte of 0 stands for a one-byte input, since the text itself cannot hold a
            // 0.
            std::string in(1, static_cast<char>(first));
            if (second != 0)
                in += static_cast<char>(second);
            // A printable first byte is still tested with 0x85 behind it, because one byte outside
            // 32..126 puts the whole string in the class scheme.
            if (first >= 32 && first <= 126 && (second == 0 || second == 'A'))
                continue; // the index scheme
            Call e = Crypt(keys, in, CRYPT_MODE_FORM_ENCRYPT);
            if (e.result != 0) {
                ++refused;
                EXPECT_EQ(e.out.substr(0, 4), "####");
                continue;
            }
            ASSERT_EQ(e.out.size(), in.size()) << first;
            for (size_t i = 0; i < in.size(); ++i) { // the string comes out reversed
                // For a two-byte input, e.out[0] must have the class of in[1] and e.out[1] that of
                // in[0].
                EXPECT_EQ(class_of(e.out[i]), class_of(in[in.size() - 1 - i])) << first;
            }
            EXPECT_EQ(Crypt(keys, e.out, CRYPT_MODE_FORM_DECRYPT).out, in) << first;
        }
    }
    // Without this the test could pass with the zero-byte refusal never reached.
    EXPECT_GT(refused, 0);
}

// Cipher texts made once by this module and kept: the stored form must stay readable.
TEST(CryptString, StoredCipherTextsStayReadable) {
    struct Case {
        const char* word1;
        const char* word2;
        const char* cipher;
        const char* password;
    } cases[] = {
        {"kestrelmarsh", "fjord", "FYp02K2X1aStmz3k0u", "Adm1n-Pass!"},
        {kWord1, kWord2, "BQ5O", "p"},
    };
    // Only deciphering can be compared with a fixed text. The 18 characters of the first case
    // decode to 13 bytes, two random and 11 of password; the 4 of the second decode to 3 bytes and
    // leave one.
    for (const Case& c : cases) {
        Keys keys(c.word1, c.word2);
        Call dec = Crypt(keys, c.cipher, CRYPT_MODE_DECRYPT_ANY);
        EXPECT_EQ(dec.result, 0) << c.cipher;
        EXPECT_EQ(dec.out, c.password) << c.cipher;
    }
}

} // namespace
