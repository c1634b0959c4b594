// DES after FIPS 46-3, written as the standard reads: every permutation is a table of 1-based bit
// positions counted from the most significant bit, applied bit by bit. Speed does not matter here
// (a password is a few dozen blocks); being checkable against the standard's tables does.
#include "des.h"

#include <string.h>

namespace qv::cipher {

namespace {

// Initial permutation IP and its inverse.
constexpr unsigned char kInitialPermutation[64] = {58, 50, 42, 34, 26, 18, 10, 2, 60, 52, 44, 36, 28, 20, 12, 4,
                                                   62, 54, 46, 38, 30, 22, 14, 6, 64, 56, 48, 40, 32, 24, 16, 8,
                                                   57, 49, 41, 33, 25, 17, 9,  1, 59, 51, 43, 35, 27, 19, 11, 3,
                                                   61, 53, 45, 37, 29, 21, 13, 5, 63, 55, 47, 39, 31, 23, 15, 7};
constexpr unsigned char kFinalPermutation[64] = {40, 8, 48, 16, 56, 24, 64, 32, 39, 7, 47, 15, 55, 23, 63, 31,
                                                 38, 6, 46, 14, 54, 22, 62, 30, 37, 5, 45, 13, 53, 21, 61, 29,
                                                 36, 4, 44, 12, 52, 20, 60, 28, 35, 3, 43, 11, 51, 19, 59, 27,
                                                 34, 2, 42, 10, 50, 18, 58, 26, 33, 1, 41, 9,  49, 17, 57, 25};
// Expansion E of the right half (32 -> 48 bits).
constexpr unsigned char kExpansion[48] = {32, 1,  2,  3,  4,  5,  4,  5,  6,  7,  8,  9,  8,  9,  10, 11,
                                          12, 13, 12, 13, 14, 15, 16, 17, 16, 17, 18, 19, 20, 21, 20, 21,
                                          22, 23, 24, 25, 24, 25, 26, 27, 28, 29, 28, 29, 30, 31, 32, 1};
// Permutation P of the S-box outputs.
constexpr unsigned char kPermutation[32] = {16, 7, 20, 21, 29, 12, 28, 17, 1,  15, 23, 26, 5,  18, 31, 10,
                                            2,  8, 24, 14, 32, 27, 3,  9,  19, 13, 30, 6,  22, 11, 4,  25};
// Permuted choices of the key schedule: PC-1 (64 -> 56 bits, parity bits dropped), PC-2 (56 -> 48).
constexpr unsigned char kPermutedChoice1[56] = {
    57, 49, 41, 33, 25, 17, 9,  1, 58, 50, 42, 34, 26, 18, 10, 2, 59, 51, 43, 35, 27, 19, 11, 3, 60, 52, 44, 36,
    63, 55, 47, 39, 31, 23, 15, 7, 62, 54, 46, 38, 30, 22, 14, 6, 61, 53, 45, 37, 29, 21, 13, 5, 28, 20, 12, 4};
constexpr unsigned char kPermutedChoice2[48] = {14, 17, 11, 24, 1,  5,  3,  28, 15, 6,  21, 10, 23, 19, 12, 4,
                                                26, 8,  16, 7,  27, 20, 13, 2,  41, 52, 31, 37, 47, 55, 30, 40,
                                                51, 45, 33, 48, 44, 49, 39, 56, 34, 53, 46, 42, 50, 36, 29, 32};
// Left rotations of the two 28-bit key halves before each round.
constexpr unsigned char kKeyShifts[kDesRounds] = {1, 1, 2, 2, 2, 2, 2, 2, 1, 2, 2, 2, 2, 2, 2, 1};
// The eight S-boxes, each 4 rows of 16; the row is bits 1 and 6 of the 6-bit input, the column bits 2-5.
constexpr unsigned char kSBoxes[8][64] = {
    {14, 4,  13, 1, 2,  15, 11, 8, 3, 10, 6, 12, 5,  9,  0,  7,  0,  15, 7,  4,  14, 2,
     13, 1,  10, 6, 12, 11, 9,  5, 3, 8,  4, 1,  14, 8,  13, 6,  2,  11, 15, 12, 9,  7,
     3,  10, 5,  0, 15, 12, 8,  2, 4, 9,  1, 7,  5,  11, 3,  14, 10, 0,  6,  13},
    {15, 1,  8, 14, 6,  11, 3,  4, 9, 7, 2,  13, 12, 0, 5, 10, 3,  13, 4,  7, 15, 2,  8, 14, 12, 0, 1, 10, 6, 9, 11, 5,
     0,  14, 7, 11, 10, 4,  13, 1, 5, 8, 12, 6,  9,  3, 2, 15, 13, 8,  10, 1, 3,  15, 4, 2,  11, 6, 7, 12, 0, 5, 14, 9},
    {10, 0,  9,  14, 6, 3,  15, 5,  1,  13, 12, 7, 11, 4,  2,  8,  13, 7, 0,  9, 3, 4,
     6,  10, 2,  8,  5, 14, 12, 11, 15, 1,  13, 6, 4,  9,  8,  15, 3,  0, 11, 1, 2, 12,
     5,  10, 14, 7,  1, 10, 13, 0,  6,  9,  8,  7, 4,  15, 14, 3,  11, 5, 2,  12},
    {7, 13, 14, 3, 0, 6,  9, 10, 1,  2, 8,  5, 11, 12, 4,  15, 13, 8,  11, 5, 6, 15,
     0, 3,  4,  7, 2, 12, 1, 10, 14, 9, 10, 6, 9,  0,  12, 11, 7,  13, 15, 1, 3, 14,
     5, 2,  8,  4, 3, 15, 0, 6,  10, 1, 13, 8, 9,  4,  5,  11, 12, 7,  2,  14},
    {2,  12, 4, 1,  7,  10, 11, 6, 8, 5,  3, 15, 13, 0,  14, 9,  14, 11, 2,  12, 4,  7,
     13, 1,  5, 0,  15, 10, 3,  9, 8, 6,  4, 2,  1,  11, 10, 13, 7,  8,  15, 9,  12, 5,
     6,  3,  0, 14, 11, 8,  12, 7, 1, 14, 2, 13, 6,  15, 0,  9,  10, 4,  5,  3},
    {12, 1,  10, 15, 9,  2,  6, 8,  0, 13, 3,  4,  14, 7,  5, 11, 10, 15, 4, 2, 7, 12,
     9,  5,  6,  1,  13, 14, 0, 11, 3, 8,  9,  14, 15, 5,  2, 8,  12, 3,  7, 0, 4, 10,
     1,  13, 11, 6,  4,  3,  2, 12, 9, 5,  15, 10, 11, 14, 1, 7,  6,  0,  8, 13},
    {4, 11, 2,  14, 15, 0, 8, 13, 3,  12, 9, 7, 5, 10, 6, 1, 13, 0,  11, 7, 4, 9, 1,  10, 14, 3, 5, 12, 2,  15, 8, 6,
     1, 4,  11, 13, 12, 3, 7, 14, 10, 15, 6, 8, 0, 5,  9, 2, 6,  11, 13, 8, 1, 4, 10, 7,  9,  5, 0, 15, 14, 2,  3, 12},
    {13, 2, 8, 4, 6,  15, 11, 1, 10, 9,  3,  14, 5, 0, 12, 7, 1, 15, 13, 8, 10, 3, 7,  4,  12, 5, 6, 11, 0, 14, 9, 2, 7,
     11, 4, 1, 9, 12, 14, 2,  0, 6,  10, 13, 15, 3, 5, 8,  2, 1, 14, 7,  4, 10, 8, 13, 15, 12, 9, 0, 3,  5, 6,  11}};

// Output bit i (1-based from the most significant of out_bits) is input bit table[i-1] (1-based
// from the most significant of in_bits).
uint64_t Permute(uint64_t in, int in_bits, const unsigned char* table, int out_bits) {
    uint64_t out = 0;
    for (int i = 0; i < out_bits; ++i) {
        out = (out << 1) | ((in >> (in_bits - table[i])) & 1u);
    }
    return out;
}

uint64_t LoadBlock(const unsigned char* p) {
    uint64_t value = 0;
    for (int i = 0; i < kDesBlockSize; ++i)
        value = (value << 8) | p[i];
    return value;
}

void StoreBlock(uint64_t value, unsigned char* p) {
    for (int i = kDesBlockSize - 1; i >= 0; --i) {
        p[i] = static_cast<unsigned char>(value);
        value >>= 8;
    }
}

uint32_t Rotate28(uint32_t half, int count) {
    constexpr uint32_t kMask = (1u << 28) - 1;
    return ((half << count) | (half >> (28 - count))) & kMask;
}

// The cipher function f(R, K).
uint32_t Feistel(uint32_t right, uint64_t round_key) {
    uint64_t mixed = Permute(right, 32, kExpansion, 48) ^ round_key;
    uint32_t substituted = 0;
    for (int box = 0; box < 8; ++box) {
        unsigned six = static_cast<unsigned>(mixed >> (42 - 6 * box)) & 0x3Fu;
        unsigned row = ((six >> 4) & 2u) | (six & 1u);
        unsigned column = (six >> 1) & 0xFu;
        substituted = (substituted << 4) | kSBoxes[box][row * 16 + column];
    }
    return static_cast<uint32_t>(Permute(substituted, 32, kPermutation, 32));
}

void Crypt(const DesKey& schedule, const unsigned char* in, unsigned char* out, bool decrypt) {
    uint64_t block = Permute(LoadBlock(in), 64, kInitialPermutation, 64);
    uint32_t left = static_cast<uint32_t>(block >> 32);
    uint32_t right = static_cast<uint32_t>(block);
    for (int round = 0; round < kDesRounds; ++round) {
        uint64_t key = schedule.round[decrypt ? kDesRounds - 1 - round : round];
        uint32_t next = left ^ Feistel(right, key);
        left = right;
        right = next;
    }
    // The halves are not swapped after the last round: the preoutput block is R16 L16.
    uint64_t preoutput = (static_cast<uint64_t>(right) << 32) | left;
    StoreBlock(Permute(preoutput, 64, kFinalPermutation, 64), out);
}

} // namespace

void DesSetKey(DesKey* schedule, const unsigned char* key) {
    uint64_t permuted = Permute(LoadBlock(key), 64, kPermutedChoice1, 56);
    uint32_t c = static_cast<uint32_t>(permuted >> 28) & ((1u << 28) - 1);
    uint32_t d = static_cast<uint32_t>(permuted) & ((1u << 28) - 1);
    for (int round = 0; round < kDesRounds; ++round) {
        c = Rotate28(c, kKeyShifts[round]);
        d = Rotate28(d, kKeyShifts[round]);
        uint64_t joined = (static_cast<uint64_t>(c) << 28) | d;
        schedule->round[round] = Permute(joined, 56, kPermutedChoice2, 48);
    }
}

void DesClearKey(DesKey* schedule) {
    explicit_bzero(schedule, sizeof *schedule);
}

void DesEncryptBlock(const DesKey& schedule, const unsigned char* in, unsigned char* out) {
    Crypt(schedule, in, out, false);
}

void DesDecryptBlock(const DesKey& schedule, const unsigned char* in, unsigned char* out) {
    Crypt(schedule, in, out, true);
}

} // namespace qv::cipher
