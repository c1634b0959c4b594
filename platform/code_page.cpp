/*
 * Measures characters in code-page text, cuts, searches and cleans text along those measures, and
 * converts it through iconv. WholeCharacters, CharBoundaryPrefix and ConvertTextReplacing step by
 * CharLength, while FindFirstOfOutsideDoubleByte and NextCharA look only at the lead byte and
 * accept whatever non-NUL byte follows. CharLength answers 0 at a NUL, so the loops that use it
 * count a NUL as one byte themselves; a step of 0 would never end. No state is kept here between
 * calls.
 */
#include "code_page.h"

#include <iconv.h>

#include <cerrno>

#include "registry.h"

namespace qv::platform {

uint32_t GetACP() {
    return RegQueryNumberText(RegHive::LocalMachine, kCodePageKey, kCodePageValue, 10, 0xFFFF)
        .value_or(kDefaultAnsiCodePage);
}

bool IsDBCSLeadByteEx(uint32_t code_page, unsigned char byte) {
    return code_page == kCodePageShiftJis && ((byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC));
}

size_t FindFirstOfOutsideDoubleByte(uint32_t code_page, std::string_view text, std::string_view set) {
    for (size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        // The second byte is not checked: in 932 the comma of 81 2C is skipped, though CharLength
        // calls that pair invalid. A lead byte at the very end moves i past the size, which ends
        // the loop.
        if (IsDBCSLeadByteEx(code_page, byte)) {
            ++i; // the trail byte belongs to the character
            continue;
        }
        if (set.find(static_cast<char>(byte)) != std::string_view::npos)
            return i;
    }
    return std::string_view::npos;
}

namespace {

// A well-formed UTF-8 sequence at p[0..limit-1] (RFC 3629 table 3-7): its length, or -1.
int Utf8Length(const unsigned char* p, size_t limit) {
    // Reads p[0] unchecked, so limit must be at least 1; CharLength sees to that.
    const unsigned char lead = p[0];
    if (lead < 0x80) {
        return 1;
    }
    int length = 0;
    unsigned char low = 0x80, high = 0xBF; // the range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        // E0 9F BF would spell U+07FF, which fits in two bytes, and ED A0 80 would spell the
        // surrogate U+D800.
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        // F0 8F BF BF would spell U+FFFF, which fits in three bytes, and F4 90 80 80 would be
        // U+110000.
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return -1;
    }
    // The length test must come first, since it keeps p[1] and the later bytes inside the limit.
    if (limit < static_cast<size_t>(length) || p[1] < low || p[1] > high) {
        return -1;
    }
    for (int i = 2; i < length; ++i) {
        if (p[i] < 0x80 || p[i] > 0xBF) {
            return -1;
        }
    }
    return length;
}

} // namespace

std::string_view ReplacementCharacter(uint32_t code_page) {
    return code_page == kCodePageUtf8 ? std::string_view("\xEF\xBF\xBD") : std::string_view("?");
}

int CharLength(uint32_t code_page, const char* p, size_t limit) {
    if (limit == 0 || p[0] == '\0') {
        return 0;
    }
    if (code_page == kCodePageUtf8) {
        return Utf8Length(reinterpret_cast<const unsigned char*>(p), limit);
    }
    auto lead = static_cast<unsigned char>(p[0]);
    if (!IsDBCSLeadByteEx(code_page, lead)) {
        return 1;
    }
    if (limit < 2) {
        return -1;
    }
    auto trail = static_cast<unsigned char>(p[1]);
    if ((trail >= 0x40 && trail <= 0x7E) || (trail >= 0x80 && trail <= 0xFC)) {
        return 2;
    }
    return -1;
}

std::string WholeCharacters(uint32_t code_page, std::string_view text, bool blank_breaks) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        const char c = text[i];
        const int length = c == '\0' ? 1 : CharLength(code_page, text.data() + i, text.size() - i);
        if (length < 0) {
            out += ReplacementCharacter(code_page);
            // Only the bad byte is consumed, so the next one is judged afresh: in 932, 81 3C
            // becomes "?<".
            ++i;
        } else if (blank_breaks && (c == '\t' || c == '\r' || c == '\n')) {
            out += ' ';
            ++i;
        } else {
            out.append(text.data() + i, static_cast<size_t>(length));
            i += static_cast<size_t>(length);
        }
    }
    return out;
}

size_t CharBoundaryPrefix(uint32_t code_page, std::string_view text, size_t max_bytes) {
    size_t at = 0;
    while (at < text.size()) {
        int length = text[at] == '\0' ? 1 : CharLength(code_page, text.data() + at, text.size() - at);
        size_t step = length <= 0 ? 1 : static_cast<size_t>(length);
        // Tested before moving, so the result stays within max_bytes: for 61 83 4A in 932 and a
        // maximum of 2, at stops at 1.
        if (at + step > max_bytes) {
            break;
        }
        at += step;
    }
    return at;
}

size_t NextCharA(uint32_t code_page, const char* p, size_t limit) {
    if (limit == 0 || p[0] == '\0') {
        return 0;
    }
    if (IsDBCSLeadByteEx(code_page, static_cast<unsigned char>(p[0])) && limit >= 2 && p[1] != '\0') {
        return 2;
    }
    return 1;
}

std::string IconvNameOfCodePage(uint32_t code_page) {
    switch (code_page) {
    case kCodePageShiftJis:
        return "CP932";
    case kCodePageUtf8:
        return "UTF-8";
    case kCodePageEucJp:
    case 51932:
        return "EUC-JP-MS";
    default:
        return "CP" + std::to_string(code_page);
    }
}

std::optional<std::string> ConvertText(std::string_view text, const char* from, const char* to) {
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        return std::nullopt;
    }
    std::string out;
    // iconv takes a pointer to non-const input, hence the copy.
    std::string input(text);
    char* in_p = input.data();
    size_t in_left = input.size();
    char block[1024];
    bool ok = true;
    while (ok) {
        char* out_p = block;
        size_t out_left = sizeof block;
        size_t rc = in_left == 0 ? iconv(cd, nullptr, nullptr, &out_p, &out_left)
                                 : iconv(cd, &in_p, &in_left, &out_p, &out_left);
        out.append(block, sizeof block - out_left);
        if (rc != static_cast<size_t>(-1)) {
            if (in_left == 0)
                break;
        } else if (errno != E2BIG) {
            ok = false;
        }
    }
    iconv_close(cd);
    if (!ok) {
        return std::nullopt;
    }
    return out;
}

std::string ConvertTextReplacing(std::string_view text, uint32_t code_page, const char* to,
                                 std::string_view replacement) {
    const std::string from = IconvNameOfCodePage(code_page);
    // One pass suffices when everything converts. Otherwise each character is converted alone with
    // its own iconv descriptor, which is much slower but confines a failure to that character.
    if (std::optional<std::string> whole = ConvertText(text, from.c_str(), to)) {
        return *whole;
    }
    std::string out;
    for (size_t i = 0; i < text.size();) {
        const int length = text[i] == '\0' ? 1 : CharLength(code_page, text.data() + i, text.size() - i);
        const size_t step = length > 0 ? static_cast<size_t>(length) : 1;
        const std::optional<std::string> one =
            length > 0 ? ConvertText(text.substr(i, step), from.c_str(), to) : std::nullopt;
        if (one) {
            out += *one;
        } else {
            out += replacement;
        }
        i += step;
    }
    return out;
}

} // namespace qv::platform
