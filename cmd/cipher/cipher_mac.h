// Key derivation of the password cipher. Mac is the CBC-MAC of ISO/IEC 9797-1 (MAC algorithm 1,
// padding method 1) over DES, with the starting block as a parameter: for each whole 8-byte block
// C = DES_K(C xor block); a last partial block is XORed into the first bytes of C and enciphered
// once more. DeriveBlocks is the derivation Y, X, Y that both cipher operations start with.
#pragma once

#include <stddef.h>

#include "des.h"

namespace qv::cipher {

// C is replaced by the MAC of data[0..size-1]; 0, or -1 (C unchanged) for no data or size 0.
// REQUIRES: key and block point to kDesBlockSize bytes.
int Mac(const unsigned char* key, const unsigned char* data, size_t size, unsigned char* block);

// The blocks X and Y of a string pair. A MAC over an empty string leaves its block as it was and
// the derivation goes on; the results of the three MACs are not checked.
struct DerivedBlocks {
    unsigned char x[kDesBlockSize];
    unsigned char y[kDesBlockSize];
    DerivedBlocks() = default;
    DerivedBlocks(const DerivedBlocks&) = delete;
    DerivedBlocks& operator=(const DerivedBlocks&) = delete;
    ~DerivedBlocks();
};
void DeriveBlocks(const char* s1, const char* s2, DerivedBlocks* out);

} // namespace qv::cipher
