/*
 * Works out character lengths from the lead byte, and splits, trims and hashes text. The three
 * length functions share ClassLength and differ in what they know of the following byte: it is
 * read, read only within the remaining length, or unknown. selDivideChar steps by the checked
 * length, so a byte inside a valid multi-byte character is not mistaken for a delimiter.
 */
#include "selsrc/selComFunc.h"

#include <cstring>

#include "qevasrc/qevaCharLength.h"
#include "qevasrc/qevaLibMsg.h"

namespace {

constexpr const char* kModule = "..\\selsrc\\com\\selComFunc";

bool Between(unsigned char c, unsigned char low, unsigned char high) { return c >= low && c <= high; }

// Length by the lead byte; `next` is consulted only by code 8 (-1 = unknown: assume a digit).
int ClassLength(int32_t code, unsigned char c, int next) {
    switch (code) {
    case 0:
    case 1:
    case 2: {
        char byte = static_cast<char>(c);
        return ttlGetCharLength(code, &byte);
    }
    case 3:
    case 5:
        return Between(c, 0xA1, 0xFE) ? 2 : 1;
    case 6:
        return Between(c, 0xA1, 0xF9) ? 2 : 1;
    case 7:
        return Between(c, 0x81, 0xFE) ? 2 : 1;
    case 8:
        if (!Between(c, 0x81, 0xFE)) return 1;
        // After the lead 0x81, a next byte of 0x30 gives 4 and 0x40 gives 2; an unknown next byte
        // gives 4.
        return next < 0 || (next >= '0' && next <= '9') ? 4 : 2;
    default:
        return 1;
    }
}

}  // namespace

extern "C" {

int selGetCharLength(int32_t code, const char* p) {
    unsigned char c = static_cast<unsigned char>(p[0]);
    int next = code == 8 && c != 0 ? static_cast<unsigned char>(p[1]) : 0;
    return ClassLength(code, c, next);
}

int selGetCheckedCharLength(int32_t code, const char* p, int32_t remaining) {
    if (remaining < 1) {
        return -1;
    }
    unsigned char c = static_cast<unsigned char>(p[0]);
    // A code 8 lead in the last byte gets next = 0 and so length 2, which exceeds the one byte
    // remaining and ends in -1.
    int next = code == 8 && remaining > 1 ? static_cast<unsigned char>(p[1]) : 0;
    int length = ClassLength(code, c, next);
    if (length == 1) {
        return 1;
    }
    if (length > remaining) {
        return -1;
    }
    for (int i = 1; i < length; ++i) {
        if (p[i] == '\0') {
            return -1;
        }
    }
    return length;
}

int selGetByteCharLength(int32_t code, unsigned char byte) { return ClassLength(code, byte, -1); }

// With text "a,b", start 0 and delimiters ";,", out becomes "a", the position 1, the index 1 and
// the result 1; a caller continues at position + 1. The buffer needs room for the rest of the text
// and its NUL.
int selDivideChar(int32_t code, const char* text, int32_t start, const char* delimiters, int32_t* position,
                  int32_t* index, char* out) {
    if (text == nullptr || delimiters == nullptr || text[0] == '\0' || delimiters[0] == '\0') {
        return -1;
    }
    int32_t length = static_cast<int32_t>(std::strlen(text));
    int32_t used = 0;
    for (int32_t i = start; i < length;) {
        int n = selGetCheckedCharLength(code, text + i, length - i);
        // A malformed character is taken as one byte, so the loop still advances and that byte can
        // itself match a delimiter.
        if (n < 1) n = 1;
        if (n == 1) {
            const char* hit = std::strchr(delimiters, text[i]);
            if (hit != nullptr) {
                out[used] = '\0';
                *position = i;
                *index = static_cast<int32_t>(hit - delimiters);
                return 1;
            }
        }
        std::memcpy(out + used, text + i, static_cast<size_t>(n));
        used += n;
        i += n;
    }
    out[used] = '\0';
    *position = -1;
    *index = -1;
    return 0;
}

int selTrimSpace(char* text, QevaMsgContext* ctx) {
    if (text == nullptr) {
        return qevaInternalErrMsg(ctx, kModule, __LINE__);
    }
    size_t length = std::strlen(text);
    size_t first = 0;
    while (first < length && text[first] == ' ') ++first;
    size_t last = length;
    while (last > first && text[last - 1] == ' ') --last;
    // The ranges may overlap, hence memmove. For "  ab " first is 2 and last is 4, so two bytes
    // move; a text of blanks alone becomes empty.
    std::memmove(text, text + first, last - first);
    text[last - first] = '\0';
    return 0;
}

int32_t selTagHash(const char* name, int32_t length) {
    uint32_t sum = 0;
    for (int32_t i = 0; i < length; ++i) {
        // Bytes are added as unsigned values and their order does not count: "ab" and "ba" both
        // give 195, so an equal hash does not prove equal names.
        sum += static_cast<unsigned char>(name[i]);
    }
    return static_cast<int32_t>(sum % SEL_TAG_BUCKETS);
}

}  // extern "C"
