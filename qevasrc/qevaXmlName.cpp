/*
 * Turns a label into an XML element name in one pass over its characters. Each character is cut
 * off in the run's character code and brought to its Unicode code point. It is then copied as it
 * stands or replaced by an escape, depending on the name rules for its place. Bytes that give no
 * code point are escaped singly, so the conversion has no failure result.
 */
#include "qevasrc/qevaXmlName.h"

#include <cstdio>
#include <optional>

#include "platform/code_page.h"
#include "qevasrc/qevaCharLength.h"

namespace {

bool InRange(uint32_t c, uint32_t low, uint32_t high) {
    return c >= low && c <= high;
}

// NameStartChar of XML 1.0 (fifth edition), without ":".
bool NameStart(uint32_t c) {
    return InRange(c, 'A', 'Z') || c == '_' || InRange(c, 'a', 'z') || InRange(c, 0xC0, 0xD6) ||
           InRange(c, 0xD8, 0xF6) || InRange(c, 0xF8, 0x2FF) || InRange(c, 0x370, 0x37D) ||
           InRange(c, 0x37F, 0x1FFF) || InRange(c, 0x200C, 0x200D) || InRange(c, 0x2070, 0x218F) ||
           InRange(c, 0x2C00, 0x2FEF) || InRange(c, 0x3001, 0xD7FF) || InRange(c, 0xF900, 0xFDCF) ||
           InRange(c, 0xFDF0, 0xFFFD) || InRange(c, 0x10000, 0xEFFFF);
}

bool NameChar(uint32_t c) {
    return NameStart(c) || c == '-' || c == '.' || InRange(c, '0', '9') || c == 0xB7 || InRange(c, 0x300, 0x36F) ||
           InRange(c, 0x203F, 0x2040);
}

// The code point of one UTF-8 character, when the bytes are one.
std::optional<uint32_t> DecodeUtf8(std::string_view s) {
    // Reads s[0] untested, so callers pass at least one byte.
    const auto b0 = static_cast<unsigned char>(s[0]);
    if (s.size() == 1)
        return b0 < 0x80 ? std::optional<uint32_t>(b0) : std::nullopt;
    uint32_t c = 0;
    size_t need = 0;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        c = b0 & 0x1F;
        need = 2;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        c = b0 & 0x0F;
        need = 3;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        c = b0 & 0x07;
        need = 4;
    }
    if (need == 0 || need != s.size())
        return std::nullopt;
    for (size_t k = 1; k < need; ++k) {
        const auto b = static_cast<unsigned char>(s[k]);
        if ((b & 0xC0) != 0x80)
            return std::nullopt;
        c = (c << 6) | (b & 0x3F);
    }
    // The least code point for each length, which refuses overlong forms: E0 80 80 decodes to 0,
    // below the 0x800 that three bytes need. E3 81 82 gives 0x3042 and passes.
    static const uint32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
    if (c < kLeast[need] || c > 0x10FFFF || InRange(c, 0xD800, 0xDFFF))
        return std::nullopt;
    return c;
}

// The code point of one character of the character code.
std::optional<uint32_t> CodePoint(std::string_view ch, int32_t charCode) {
    if (ch.size() == 1 && static_cast<unsigned char>(ch[0]) < 0x80)
        return static_cast<unsigned char>(ch[0]);
    if (charCode == QEVA_CODE_UTF8)
        return DecodeUtf8(ch);
    const char* from = charCode == QEVA_CODE_SJIS ? "CP932" : charCode == QEVA_CODE_EUC ? "EUC-JP-MS" : nullptr;
    if (from == nullptr)
        return std::nullopt;
    std::optional<std::string> utf8 = qv::platform::ConvertText(ch, from, "UTF-8");
    if (!utf8 || utf8->empty())
        return std::nullopt;
    // A conversion that yields more than one character fails here, since DecodeUtf8 wants the
    // length to match exactly.
    return DecodeUtf8(*utf8);
}

void AppendEscape(std::string* out, uint32_t c) {
    char text[16];
    // The longer form has 11 characters and a NUL, so 16 bytes are enough.
    std::snprintf(text, sizeof text, c > 0xFFFF ? "_x%08X_" : "_x%04X_", static_cast<unsigned>(c));
    out->append(text);
}

} // namespace

std::string qevaXmlElementName(std::string_view label, int32_t charCode) {
    std::string name;
    name.reserve(label.size());
    size_t i = 0;
    while (i < label.size()) {
        size_t n = static_cast<size_t>(ttlGetCharLength(charCode, label.data() + i));
        // A character cut short by the end of the label is taken as one byte, which keeps substr
        // inside the label and the loop moving.
        if (n < 1 || i + n > label.size())
            n = 1;
        std::string_view ch = label.substr(i, n);
        std::optional<uint32_t> c = CodePoint(ch, charCode);
        if (!c) {
            for (char b : ch)
                AppendEscape(&name, static_cast<unsigned char>(b));
        } else if (i == 0 ? NameStart(*c) : NameChar(*c)) {
            name.append(ch);
        } else {
            // In "1st" the digit is a name character but no name start, so at index 0 it becomes
            // _x0031_.
            AppendEscape(&name, *c);
        }
        i += n;
    }
    return name;
}
