#include "ar_console.h"

#include <langinfo.h>
#include <locale.h>
#include <strings.h>
#include <unistd.h>

#include <algorithm>
#include <initializer_list>
#include <optional>

#include "code_page.h"

namespace {

namespace platform = qv::platform;

// Codesets that glibc locales report for the code pages that have other names there too.
bool SameCodeSet(uint32_t code_page, std::string_view codeset) {
    const auto any = [&](std::initializer_list<const char*> names) {
        return std::any_of(names.begin(), names.end(), [&](const char* name) {
            return codeset.size() == std::char_traits<char>::length(name) &&
                   strncasecmp(codeset.data(), name, codeset.size()) == 0;
        });
    };
    if (any({platform::IconvNameOfCodePage(code_page).c_str()}))
        return true;
    switch (code_page) {
    case platform::kCodePageShiftJis:
        return any({"SHIFT_JIS", "SJIS", "WINDOWS-31J", "PCK", "MS_KANJI"});
    case platform::kCodePageUtf8:
        return any({"UTF8"});
    case platform::kCodePageEucJp:
        return any({"EUC-JP"});
    default:
        return false;
    }
}

// The codeset of the locale the environment names for LC_CTYPE; empty for the C locale or when the
// environment names no locale this machine has.
std::string LocaleCodeSet() {
    locale_t locale = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(nullptr));
    if (locale == static_cast<locale_t>(nullptr))
        return {};
    std::string codeset = nl_langinfo_l(CODESET, locale);
    freelocale(locale);
    if (codeset == "ANSI_X3.4-1968")
        return {};
    return codeset;
}

// `text` from the code page into `to`. When a character has no form there, the text is converted
// character by character and each such character becomes "?" (the rare case: a message is short).
// Without an iconv conversion between the two the bytes pass unchanged.
std::string Converted(std::string_view text, uint32_t code_page, const char* to) {
    const std::string from = platform::IconvNameOfCodePage(code_page);
    if (std::optional<std::string> whole = platform::ConvertText(text, from.c_str(), to))
        return std::move(*whole);
    if (!platform::ConvertText({}, from.c_str(), to))
        return std::string(text); // iconv has no such conversion: the bytes as they are
    std::string out;
    for (size_t at = 0; at < text.size();) {
        const int length = platform::CharLength(code_page, text.data() + at, text.size() - at);
        const size_t step = length > 0 ? static_cast<size_t>(length) : 1;
        std::optional<std::string> one = platform::ConvertText(text.substr(at, step), from.c_str(), to);
        out += one && !one->empty() ? *one : "?";
        at += step;
    }
    return out;
}

} // namespace

namespace qvezr {

std::string ConsoleText(FILE* stream, std::string_view text) {
    const int fd = stream != nullptr ? fileno(stream) : -1;
    if ((fd != STDOUT_FILENO && fd != STDERR_FILENO) || text.empty())
        return std::string(text);
    const std::string codeset = LocaleCodeSet();
    const uint32_t code_page = platform::GetACP();
    if (codeset.empty() || SameCodeSet(code_page, codeset))
        return std::string(text);
    return Converted(text, code_page, codeset.c_str());
}

} // namespace qvezr
