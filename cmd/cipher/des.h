// The DES block cipher of FIPS 46-3: the standard tables and key schedule, 8-byte keys and blocks
// taken in memory order (bit 1 is the most significant bit of byte 0). The parity bits (the low bit
// of every key byte) are ignored, so a key and its parity-corrected form give the same results.
//
// The cipher of the password module builds on this alone; nothing here keeps state between calls
// and nothing is traced. A key schedule holds key material: DesClearKey wipes it.
#pragma once

#include <stdint.h>

namespace qv::cipher {

inline constexpr int kDesBlockSize = 8;
inline constexpr int kDesRounds = 16;

// The sixteen 48-bit round keys of one key, each in the low bits of a 64-bit word.
struct DesKey {
    uint64_t round[kDesRounds];
};

// REQUIRES: key points to kDesBlockSize bytes.
void DesSetKey(DesKey* schedule, const unsigned char* key);
void DesClearKey(DesKey* schedule);
// Enciphers / deciphers one block; in and out may be the same buffer.
// REQUIRES: in and out point to kDesBlockSize bytes.
void DesEncryptBlock(const DesKey& schedule, const unsigned char* in, unsigned char* out);
void DesDecryptBlock(const DesKey& schedule, const unsigned char* in, unsigned char* out);

} // namespace qv::cipher
