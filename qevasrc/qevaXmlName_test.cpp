#include "qevasrc/qevaXmlName.h"

#include <gtest/gtest.h>

#include <string>

#include "qevasrc/qevaCharLength.h"

namespace {

TEST(QevaXmlName, EncodesWhatCannotStandInAName) {
    struct Case {
        const char* label;
        int32_t code;
        const char* name;
    };
    const Case cases[] = {
        // Valid names come back unchanged.
        {"total", QEVA_CODE_UTF8, "total"},
        {"a-b.c_9", QEVA_CODE_UTF8, "a-b.c_9"},
        {"_x", QEVA_CODE_UTF8, "_x"},
        {"\xE3\x81\x82\xE3\x81\x84", QEVA_CODE_UTF8, "\xE3\x81\x82\xE3\x81\x84"},
        {"\x82\xA0\x82\xA2", QEVA_CODE_SJIS, "\x82\xA0\x82\xA2"},
        {"\xA4\xA2", QEVA_CODE_EUC, "\xA4\xA2"},
        // Labels of items without a label of their own.
        {"sum(a)", QEVA_CODE_UTF8, "sum_x0028_a_x0029_"},
        {"rlen(a,3)", QEVA_CODE_UTF8, "rlen_x0028_a_x002C_3_x0029_"},
        {"sum(/r/v/text())", QEVA_CODE_UTF8, "sum_x0028__x002F_r_x002F_v_x002F_text_x0028__x0029__x0029_"},
        // Characters the label checks let through.
        {"1st", QEVA_CODE_UTF8, "_x0031_st"},
        {"a1", QEVA_CODE_UTF8, "a1"},
        {"!", QEVA_CODE_UTF8, "_x0021_"},
        {"@x", QEVA_CODE_UTF8, "_x0040_x"},
        {"`q", QEVA_CODE_SJIS, "_x0060_q"},
        {"-a", QEVA_CODE_UTF8, "_x002D_a"},
        {"a:b", QEVA_CODE_UTF8, "a_x003A_b"},
        {"a b", QEVA_CODE_UTF8, "a_x0020_b"},
        // Multi-byte characters that are no name characters, judged by their code point.
        {"a\xE3\x80\x80", QEVA_CODE_UTF8, "a_x3000_"},       // ideographic space
        {"a\x81\x40", QEVA_CODE_SJIS, "a_x3000_"},           // the same in Shift-JIS
        {"a\xE2\x91\xA0", QEVA_CODE_UTF8, "a_x2460_"},       // circled digit one
        {"a\x87\x40", QEVA_CODE_SJIS, "a_x2460_"},           // the same in Shift-JIS
        {"a\xF3\xB0\x80\x80", QEVA_CODE_UTF8, "a_x000F0000_"}, // above U+EFFFF: no name character
        {"\xF0\x9F\x98\x80", QEVA_CODE_UTF8, "\xF0\x9F\x98\x80"}, // above U+FFFF, a name start
        // Bytes that are no character of the code (0xAC leads two bytes here): encoded one by one.
        {"a\xAC\x41", QEVA_CODE_UTF8, "a_x00AC__x0041_"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(qevaXmlElementName(c.label, c.code), c.name) << c.label;
}

} // namespace
