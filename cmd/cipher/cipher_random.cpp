/*
 * Produces varying bytes from one static block that every call changes and keeps for the next.
 */
#include "cipher_random.h"

#include <string.h>
#include <time.h>

#include "des.h"

namespace qv::cipher {

namespace {

unsigned char g_state[kDesBlockSize] = {kGeneratorStart[0], kGeneratorStart[1], kGeneratorStart[2], kGeneratorStart[3],
                                        kGeneratorStart[4], kGeneratorStart[5], kGeneratorStart[6], kGeneratorStart[7]};

void XorBigEndian32(unsigned char* p, uint32_t value) {
    // The shifts are 24, 16, 8 and 0, so 0x01020304 XORs 1 into p[0] and 4 into p[3].
    for (int i = 0; i < 4; ++i)
        p[i] ^= static_cast<unsigned char>(value >> (24 - 8 * i));
}

} // namespace

unsigned char RandomByte() {
    int64_t now = static_cast<int64_t>(time(nullptr));
    XorBigEndian32(g_state, static_cast<uint32_t>(now));
    XorBigEndian32(g_state + 4, kGeneratorMix);
    DesKey schedule;
    // The schedule must be complete before the encryption overwrites g_state, its own key.
    DesSetKey(&schedule, g_state);
    DesEncryptBlock(schedule, g_state, g_state);
    DesClearKey(&schedule);
    return g_state[0];
}

} // namespace qv::cipher
