/*
 * Chains DES over a string and derives two blocks from a string pair in three such runs, the later
 * ones keyed by the block made just before.
 */
#include "cipher_mac.h"

#include <string.h>

namespace qv::cipher {

int Mac(const unsigned char* key, const unsigned char* data, size_t size, unsigned char* block) {
    if (data == nullptr || size == 0)
        return -1;
    DesKey schedule;
    DesSetKey(&schedule, key);
    unsigned char c[kDesBlockSize];
    memcpy(c, block, sizeof c);
    for (size_t done = 0; done < size; done += kDesBlockSize) {
        // For 13 bytes the parts are 8 and 5; the last XOR leaves c[5] to c[7] as they were.
        size_t part = size - done < kDesBlockSize ? size - done : kDesBlockSize;
        for (size_t i = 0; i < part; ++i)
            c[i] ^= data[done + i];
        DesEncryptBlock(schedule, c, c);
    }
    memcpy(block, c, sizeof c);
    explicit_bzero(c, sizeof c);
    DesClearKey(&schedule);
    return 0;
}

DerivedBlocks::~DerivedBlocks() {
    explicit_bzero(x, sizeof x);
    explicit_bzero(y, sizeof y);
}

// A null string counts as empty. The third run continues from the Y of the first, not from zero,
// so the order matters.
void DeriveBlocks(const char* s1, const char* s2, DerivedBlocks* out) {
    static constexpr unsigned char kZero[kDesBlockSize] = {};
    auto bytes = [](const char* s) { return reinterpret_cast<const unsigned char*>(s); };
    size_t n1 = s1 != nullptr ? strlen(s1) : 0;
    size_t n2 = s2 != nullptr ? strlen(s2) : 0;
    memset(out->x, 0, sizeof out->x);
    memset(out->y, 0, sizeof out->y);
    (void)Mac(kZero, bytes(s2), n2, out->y);
    (void)Mac(out->y, bytes(s1), n1, out->x);
    (void)Mac(out->x, bytes(s2), n2, out->y);
}

} // namespace qv::cipher
