#include "des.h"

#include <gtest/gtest.h>

#include <string>

#include "cipher_mac.h"

namespace {

using qv::cipher::DesDecryptBlock;
using qv::cipher::DesEncryptBlock;
using qv::cipher::DesKey;
using qv::cipher::DesSetKey;
using qv::cipher::kDesBlockSize;

struct Block {
    unsigned char b[kDesBlockSize];
};

Block FromHex(const std::string& hex) {
    Block block{};
    for (int i = 0; i < kDesBlockSize; ++i)
        block.b[i] = static_cast<unsigned char>(std::stoul(hex.substr(2 * i, 2), nullptr, 16));
    return block;
}

std::string ToHex(const unsigned char* b) {
    static const char* digits = "0123456789ABCDEF";
    std::string text;
    for (int i = 0; i < kDesBlockSize; ++i) {
        text += digits[b[i] >> 4];
        text += digits[b[i] & 15];
    }
    return text;
}

std::string Encrypt(const std::string& key, const std::string& plain) {
    DesKey schedule;
    Block k = FromHex(key), p = FromHex(plain), c{};
    DesSetKey(&schedule, k.b);
    DesEncryptBlock(schedule, p.b, c.b);
    return ToHex(c.b);
}

std::string Decrypt(const std::string& key, const std::string& cipher) {
    DesKey schedule;
    Block k = FromHex(key), c = FromHex(cipher), p{};
    DesSetKey(&schedule, k.b);
    DesDecryptBlock(schedule, c.b, p.b);
    return ToHex(p.b);
}

// Known answers of the standard (the worked example, the usual validation set and the NIST
// variable-plaintext / variable-key tables); each checked in both directions.
TEST(Des, KnownAnswersInBothDirections) {
    struct Case {
        const char* key;
        const char* plain;
        const char* cipher;
    } cases[] = {
        {"133457799BBCDFF1", "0123456789ABCDEF", "85E813540F0AB405"},
        {"0000000000000000", "0000000000000000", "8CA64DE9C1B123A7"},
        {"0101010101010101", "0000000000000000", "8CA64DE9C1B123A7"}, // parity bits ignored
        {"FFFFFFFFFFFFFFFF", "FFFFFFFFFFFFFFFF", "7359B2163E4EDC58"},
        {"3000000000000000", "1000000000000001", "958E6E627A05557B"},
        {"1111111111111111", "1111111111111111", "F40379AB9E0EC533"},
        {"0123456789ABCDEF", "1111111111111111", "17668DFC7292532D"},
        {"1111111111111111", "0123456789ABCDEF", "8A5AE1F81AB8F2DD"},
        {"FEDCBA9876543210", "0123456789ABCDEF", "ED39D950FA74BCC4"},
        {"7CA110454A1A6E57", "01A1D6D039776742", "690F5B0D9A26939B"},
        {"0101010101010101", "8000000000000000", "95F8A5E5DD31D900"},
        {"8001010101010101", "0000000000000000", "95A8D72813DAA94D"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Encrypt(c.key, c.plain), c.cipher) << c.key << " " << c.plain;
        EXPECT_EQ(Decrypt(c.key, c.cipher), c.plain) << c.key << " " << c.cipher;
    }
}

// Under a weak key enciphering is its own inverse.
TEST(Des, WeakKeysAreInvolutions) {
    for (const char* key : {"0101010101010101", "FEFEFEFEFEFEFEFE", "E0E0E0E0F1F1F1F1", "1F1F1F1F0E0E0E0E"}) {
        for (const char* plain : {"0000000000000000", "0123456789ABCDEF", "FFFFFFFFFFFFFFFF"}) {
            EXPECT_EQ(Encrypt(key, Encrypt(key, plain)), plain) << key;
        }
    }
}

// A MAC over whole blocks with a non-zero starting block follows the known answers: the first
// block XORs the start to 0123456789ABCDEF (-> 85E8...), the second XORs that to 0123... again.
TEST(Mac, ChainOfKnownAnswersFromAStartingBlock) {
    Block key = FromHex("133457799BBCDFF1");
    Block start = FromHex("1122334455667788");
    Block p = FromHex("0123456789ABCDEF");
    Block known = FromHex("85E813540F0AB405");
    unsigned char data[16];
    for (int i = 0; i < 8; ++i) {
        data[i] = static_cast<unsigned char>(start.b[i] ^ p.b[i]);
        data[8 + i] = static_cast<unsigned char>(known.b[i] ^ p.b[i]);
    }
    Block c = start;
    ASSERT_EQ(qv::cipher::Mac(key.b, data, 8, c.b), 0);
    EXPECT_EQ(ToHex(c.b), "85E813540F0AB405");
    c = start;
    ASSERT_EQ(qv::cipher::Mac(key.b, data, 16, c.b), 0);
    EXPECT_EQ(ToHex(c.b), "85E813540F0AB405");

    // A last partial block is XORed into the first bytes of C and enciphered once more: from the
    // start 11 00 .. 00, the byte 0x91 makes 80 00 .. 00, the variable-plaintext case of the zero key.
    Block zero = FromHex("0101010101010101");
    c = FromHex("1100000000000000");
    unsigned char tail = 0x91;
    ASSERT_EQ(qv::cipher::Mac(zero.b, &tail, 1, c.b), 0);
    EXPECT_EQ(ToHex(c.b), "95F8A5E5DD31D900");
}

TEST(Mac, EmptyOrMissingDataLeavesTheBlock) {
    Block key = FromHex("133457799BBCDFF1");
    Block c = FromHex("1122334455667788");
    unsigned char byte = 1;
    EXPECT_EQ(qv::cipher::Mac(key.b, &byte, 0, c.b), -1);
    EXPECT_EQ(qv::cipher::Mac(key.b, nullptr, 4, c.b), -1);
    EXPECT_EQ(ToHex(c.b), "1122334455667788");
}

} // namespace
