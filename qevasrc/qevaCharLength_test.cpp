#include "qevasrc/qevaCharLength.h"

#include <gtest/gtest.h>

namespace {

TEST(QevaCharLength, CharLengthByLeadByte) {
    struct Case {
        int code;
        unsigned char byte;
        int length;
    };
    const Case cases[] = {
        {0, 0x41, 1}, {0, 0xAB, 1}, {0, 0xAC, 2}, {0, 0xC2, 2}, {0, 0xDF, 2}, {0, 0xE0, 3}, {0, 0xEF, 3},
        {0, 0xF0, 4}, {0, 0xF7, 4}, {0, 0xF8, 1}, {1, 0x7F, 1}, {1, 0x80, 2}, {1, 0x9F, 2}, {1, 0xA0, 1},
        {1, 0xDF, 1}, {1, 0xE0, 2}, {1, 0xFF, 2}, {2, 0x8E, 2}, {2, 0x8F, 3}, {2, 0xA0, 1}, {2, 0xA1, 2},
        {2, 0xFE, 2}, {2, 0xFF, 1}, {3, 0xA1, 1}, {9, 0xE3, 1},
    };
    for (const Case& c : cases) {
        char byte = static_cast<char>(c.byte);
        EXPECT_EQ(ttlGetCharLength(c.code, &byte), c.length) << c.code << " " << int(c.byte);
    }
}

}  // namespace
