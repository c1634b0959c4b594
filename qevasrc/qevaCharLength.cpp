/*
 * Finds character lengths by lead byte. The variant with a limit starts from the same length, then
 * refuses characters cut off by the limit and, in UTF-8, wrong trail bytes.
 */
#include "qevasrc/qevaCharLength.h"

extern "C" {

int ttlGetCharLength(int32_t code, const char* p) {
    // Where char is signed, a byte from 0x80 up would be negative and match none of the ranges.
    unsigned char c = static_cast<unsigned char>(*p);
    switch (code) {
    case 0:
        if (c >= 0xAC && c <= 0xDF)
            return 2;
        if (c >= 0xE0 && c <= 0xEF)
            return 3;
        if (c >= 0xF0 && c <= 0xF7)
            return 4;
        return 1;
    case 1:
        return (c >= 0x80 && c <= 0x9F) || c >= 0xE0 ? 2 : 1;
    case 2:
        if (c == 0x8F)
            return 3;
        return c == 0x8E || (c >= 0xA1 && c <= 0xFE) ? 2 : 1;
    default:
        return 1;
    }
}

int ttlGetCharLengthWithin(int32_t code, const char* p, const char* limit) {
    if (p == nullptr || p >= limit)
        return 0;
    const int length = ttlGetCharLength(code, p);
    // Comes before the trail loop, which could otherwise read past the limit.
    if (length > limit - p)
        return 0;
    if (code != QEVA_CODE_UTF8)
        return length;
    const auto* bytes = reinterpret_cast<const unsigned char*>(p);
    if (length == 1)
        return bytes[0] < 0x80 ? 1 : 0;
    for (int i = 1; i < length; ++i) {
        if (bytes[i] < 0x80 || bytes[i] > 0xBF)
            return 0;
    }
    return length;
}

} // extern "C"
