// UTF-8 stepping: the lead-byte test and the next-character step of lumcutf8.h.
#include "lumcutf8.h"

bool lumc_isutf8lead(unsigned char c) {
    return (c & 0xC0u) != 0x80u;
}

const char* lumc_CharNextUTF8(const char* p) {
    if (p == nullptr) {
        return nullptr;
    }
    ++p;
    while (!lumc_isutf8lead(static_cast<unsigned char>(*p))) {
        ++p;
    }
    return p;
}
