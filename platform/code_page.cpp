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
        if (IsDBCSLeadByteEx(code_page, byte)) {
            ++i; // the trail byte belongs to the character
            continue;
        }
        if (set.find(static_cast<char>(byte)) != std::string_view::npos)
            return i;
    }
    return std::string_view::npos;
}

int CharLength(uint32_t code_page, const char* p, size_t limit) {
    if (limit == 0 || p[0] == '\0') {
        return 0;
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

size_t CharBoundaryPrefix(uint32_t code_page, std::string_view text, size_t max_bytes) {
    size_t at = 0;
    while (at < text.size()) {
        int length = text[at] == '\0' ? 1 : CharLength(code_page, text.data() + at, text.size() - at);
        size_t step = length <= 0 ? 1 : static_cast<size_t>(length);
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

} // namespace qv::platform
