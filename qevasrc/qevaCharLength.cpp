#include "qevasrc/qevaCharLength.h"

extern "C" {

int ttlGetCharLength(int32_t code, const char* p) {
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

} // extern "C"
