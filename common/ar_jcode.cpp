#include "ar_jcode.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "al_path.h"
#include "code_page.h"
#include "registry.h"
#include "sc_path.h"

namespace {

namespace platform = qv::platform;

using OpenFunction = void* (*)(const char* to, const char* from);

enum class Code { ShiftJis, Euc, Utf8 };

void* const kFailedDescriptor = reinterpret_cast<void*>(-1);

// Length of the character at p (terminated text): EUC 0x8F takes three bytes, other bytes from
// 0x80 two, Shift_JIS by the code page 932 table; 1 for an invalid or cut character.
size_t CharacterLength(Code code, const char* p) {
    auto lead = static_cast<unsigned char>(p[0]);
    size_t length = 1;
    if (code == Code::Euc && lead >= 0x80) {
        length = lead == 0x8F ? 3 : 2;
    } else if (code == Code::ShiftJis) {
        length = platform::CharLength(platform::kCodePageShiftJis, p, 2) == 2 ? 2 : 1;
    }
    for (size_t i = 1; i < length; ++i) {
        if (p[i] == '\0')
            return 1;
    }
    return length;
}

// The longest beginning of `text` of at most `max_bytes` bytes ending on a character boundary.
size_t BoundaryPrefix(Code code, const char* text, size_t max_bytes) {
    size_t at = 0;
    while (text[at] != '\0') {
        size_t step = CharacterLength(code, text + at);
        if (at + step > max_bytes)
            break;
        at += step;
    }
    return at;
}

// The copy a plain conversion leaves when it does not convert. A Shift_JIS / EUC-JP output holds
// OPLJCODE_SJUJ_SIZE bytes, so the copy is cut there on a character boundary.
void CopyInput(Code from, Code to, char* out, const char* in) {
    size_t length = std::strlen(in);
    if (from != Code::Utf8 && to != Code::Utf8)
        length = BoundaryPrefix(from, in, OPLJCODE_SJUJ_SIZE - 1);
    std::memmove(out, in, length);
    out[length] = '\0';
}

char* Convert(const OPLJCODE* context, void* cd, Code from, Code to, char* out, const char* in) {
    if (out == nullptr || in == nullptr)
        return nullptr;
    if (context == nullptr || context->library == nullptr || cd == nullptr || context->iconv == nullptr) {
        CopyInput(from, to, out, in);
        return nullptr;
    }
    size_t in_length = std::strlen(in);
    size_t work_size = (from == Code::Utf8 || to == Code::Utf8) ? 3 * in_length + 1 : OPLJCODE_SJUJ_SIZE;
    // The converter's input copy and output room are the thread's, kept from one call to the next:
    // a normalizer run converts every record, so a fresh pair per call would be one allocation each.
    // Only the bytes the converter writes are read.
    thread_local std::vector<char> work_room, input_copy;
    try {
        if (work_room.size() < work_size)
            work_room.resize(work_size);
        input_copy.assign(in, in + in_length + 1); // with its terminator, as a text
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    char* work = work_room.data();
    char* in_p = input_copy.data();
    size_t in_left = in_length;
    char* out_p = work;
    size_t out_left = work_size - 1;
    size_t rc = context->iconv(cd, &in_p, &in_left, &out_p, &out_left);
    size_t converted = static_cast<size_t>(out_p - work);
    char* result = out;
    if (rc == static_cast<size_t>(-1)) {
        result = nullptr;
        if (converted == 0) {
            CopyInput(from, to, out, in);
            return nullptr;
        }
    }
    std::memcpy(out, work, converted);
    out[converted] = '\0';
    return result;
}

constexpr char kReplacement8[] = "\xEF\xBF\xBD"; // U+FFFD
constexpr char kReplacementMultibyte[] = "?"; // the default character of code pages 932 and 20932

std::string_view ReplacementOf(Code to) {
    return to == Code::Utf8 ? std::string_view(kReplacement8) : std::string_view(kReplacementMultibyte);
}

bool IsSjisLead(unsigned char b) {
    return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}
bool IsSjisTrail(unsigned char b) {
    return (b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFC);
}
bool IsEucByte(unsigned char b) {
    return b >= 0xA1 && b <= 0xFE;
}

// The bytes at p that one replacement stands for: the character they begin as far as its bytes
// have the form of one (a lead byte and a byte that can trail it, even when no character has that
// code), else the byte alone, so that a byte which cannot trail is read again as a character of
// its own. Only looks at bytes in [p..end-1]; p < end.
size_t ReplacedLength(Code from, const unsigned char* p, const unsigned char* end) {
    const size_t room = static_cast<size_t>(end - p);
    const unsigned char lead = p[0];
    switch (from) {
    case Code::Utf8: {
        size_t n = opl8jcharlen(reinterpret_cast<const char*>(p), reinterpret_cast<const char*>(end));
        return n > 0 ? n : 1;
    }
    case Code::ShiftJis:
        return IsSjisLead(lead) && room >= 2 && IsSjisTrail(p[1]) ? 2 : 1;
    case Code::Euc:
        if (lead == 0x8E) // half-width katakana
            return room >= 2 && p[1] >= 0xA1 && p[1] <= 0xDF ? 2 : 1;
        if (lead == 0x8F) // JIS X 0212
            return room >= 3 && IsEucByte(p[1]) && IsEucByte(p[2]) ? 3 : 1;
        return IsEucByte(lead) && room >= 2 && IsEucByte(p[1]) ? 2 : 1;
    }
    return 1;
}

// The output of a replacing conversion: text and replacements go through here, which counts them.
struct ReplacingOut {
    char* at;
    size_t replaced = 0;
    void Put(const char* bytes, size_t n) {
        std::memcpy(at, bytes, n);
        at += n;
    }
    void Replace(std::string_view replacement) {
        Put(replacement.data(), replacement.size());
        ++replaced;
    }
};

// Converts [in, in + length), which holds no NUL, through `cd`, going on behind each character
// that does not convert with a replacement in its place. Without a converter the 7-bit bytes are
// taken as they stand and every other character is replaced.
void ConvertRun(const OPLJCODE* context, void* cd, Code from, Code to, ReplacingOut* out, const char* in,
                size_t length) {
    const std::string_view replacement = ReplacementOf(to);
    const auto* p = reinterpret_cast<const unsigned char*>(in);
    const auto* end = p + length;
    if (context == nullptr || context->library == nullptr || cd == nullptr || context->iconv == nullptr) {
        while (p < end) {
            if (*p < 0x80) {
                out->Put(reinterpret_cast<const char*>(p), 1);
                ++p;
            } else {
                out->Replace(replacement);
                p += ReplacedLength(from, p, end);
            }
        }
        return;
    }
    // The converter reads its input through a char** but never writes it.
    char* in_p = const_cast<char*>(in);
    size_t in_left = length;
    // No character, and no replacement, takes more than 3 bytes a byte of its input: the caller's
    // room (see the header) holds this much behind what the runs before took.
    size_t out_left = 3 * length;
    while (in_left > 0) {
        size_t rc = context->iconv(cd, &in_p, &in_left, &out->at, &out_left);
        if (rc != static_cast<size_t>(-1) || errno == E2BIG || out_left < replacement.size())
            break;
        // An invalid, cut or unmapped character: one replacement, then the converter goes on.
        const auto* at = reinterpret_cast<const unsigned char*>(in_p);
        size_t skip = std::min(ReplacedLength(from, at, at + in_left), in_left);
        out->Replace(replacement);
        out_left -= replacement.size();
        in_p += skip;
        in_left -= skip;
    }
    context->iconv(cd, nullptr, nullptr, nullptr, nullptr); // back to the initial state
}

// The replacing conversion of `length` bytes: the runs between NULs are converted, each NUL is
// replaced. The count of replacements.
size_t ConvertReplacing(const OPLJCODE* context, void* cd, Code from, Code to, char* out, const char* in,
                        size_t length) {
    if (out == nullptr)
        return 0;
    ReplacingOut o{out};
    const char* p = in != nullptr ? in : "";
    const char* end = in != nullptr ? in + length : p;
    while (p < end) {
        const void* nul = std::memchr(p, '\0', static_cast<size_t>(end - p));
        const char* run_end = nul != nullptr ? static_cast<const char*>(nul) : end;
        if (run_end > p)
            ConvertRun(context, cd, from, to, &o, p, static_cast<size_t>(run_end - p));
        if (run_end == end)
            break;
        o.Replace(ReplacementOf(to));
        p = run_end + 1;
    }
    *o.at = '\0';
    return o.replaced;
}

void Hex(char* out, const char* in, size_t size) {
    size_t pairs = std::min(std::strlen(in), (size - 1) / 2);
    static const char* kDigits = "0123456789abcdef";
    for (size_t i = 0; i < pairs; ++i) {
        auto byte = static_cast<unsigned char>(in[i]);
        out[2 * i] = kDigits[byte >> 4];
        out[2 * i + 1] = kDigits[byte & 15];
    }
    out[2 * pairs] = '\0';
}

// Work buffer of a bounded conversion: half-width katakana double from Shift_JIS to EUC-JP, so
// twice the input and the terminator.
std::string WorkBuffer(const char* in) {
    return std::string(2 * std::strlen(in) + 1, '\0');
}

// The frame of the bounded conversions: "" for an empty input, the hexadecimal form when the plain
// conversion fails, the converted text when it fits, else the text cut by `cut`.
template <typename Cut>
char* Bounded(const OPLJCODE* context, char* (*convert)(const OPLJCODE*, char*, const char*), char* out, const char* in,
              size_t size, Cut cut) {
    if (out == nullptr || size == 0)
        return out;
    if (in == nullptr || in[0] == '\0') {
        out[0] = '\0';
        return out;
    }
    std::string work = WorkBuffer(in);
    if (convert(context, work.data(), in) == nullptr) {
        Hex(out, in, size);
        return out;
    }
    work.resize(std::strlen(work.c_str()));
    if (work.size() >= size)
        cut(work);
    std::memcpy(out, work.data(), work.size());
    out[work.size()] = '\0';
    return out;
}

bool LoadConverter(OPLJCODE* context) {
    const platform::RegHive hklm = platform::RegHive::LocalMachine;
    if (!platform::RegKeyExists(hklm, AL_HOST_KEY))
        return false;
    std::string shared;
    if (platform::RegQueryValue(hklm, AL_HOST_KEY, "QVICONV_ENABLE", nullptr) != 0) {
        shared = platform::RegQueryString(hklm, OPLJCODE_SHARED_KEY, "insdir").value_or("");
    }
    std::optional<std::string> install = platform::RegQueryString(hklm, AL_HOST_KEY, "XQ FullPathName");
    if (!install)
        return false;
    auto load = [](std::string folder, const char* name) -> AR_HMODULE {
        SCtrimdirname(folder.data(), '/');
        folder.resize(std::strlen(folder.c_str()));
        if (!folder.empty() && folder.back() != '/')
            folder += '/';
        return AR_LoadLibrary((folder + name).c_str());
    };
    AR_HMODULE library = shared.empty() ? nullptr : load(shared, "b2weicnv.dll");
    if (library == nullptr)
        library = load(*install + "/iconv", "b2wricnv.dll");
    if (library == nullptr)
        return false;
    auto open = reinterpret_cast<OpenFunction>(AR_GetProcAddress(library, "iconv_open"));
    auto convert = reinterpret_cast<OPLJCODE_ICONV>(AR_GetProcAddress(library, "iconv"));
    auto close = reinterpret_cast<OPLJCODE_ICONV_CLOSE>(AR_GetProcAddress(library, "iconv_close"));
    if (open == nullptr || convert == nullptr || close == nullptr) {
        AR_FreeLibrary(library);
        return false;
    }
    context->library = library;
    context->iconv = convert;
    context->iconv_close = close;
    auto descriptor = [&](const char* to, const char* from) {
        void* cd = open(to, from);
        return cd == kFailedDescriptor ? nullptr : cd;
    };
    context->ujtosj = descriptor("sjis", "ujis");
    context->sjtouj = descriptor("ujis", "sjis");
    context->ujto8j = descriptor("UTF8", "ujis");
    context->u8jtouj = descriptor("ujis", "UTF8");
    context->sjto8j = descriptor("UTF8", "sjis");
    context->u8jtosj = descriptor("sjis", "UTF8");
    return true;
}

} // namespace

extern "C" {

int opljcode_open(OPLJCODE* context) {
    if (context == nullptr)
        return 0;
    std::memset(context, 0, sizeof *context);
    LoadConverter(context);
    return 0;
}

int opljcode_close(OPLJCODE* context) {
    if (context == nullptr)
        return 0;
    if (context->library != nullptr) {
        for (void* cd :
             {context->ujtosj, context->sjtouj, context->ujto8j, context->u8jtouj, context->sjto8j, context->u8jtosj}) {
            if (cd != nullptr && context->iconv_close != nullptr)
                context->iconv_close(cd);
        }
        AR_FreeLibrary(context->library);
    }
    std::memset(context, 0, sizeof *context);
    return 0;
}

char* oplujtosj(const OPLJCODE* c, char* out, const char* in) {
    return Convert(c, c ? c->ujtosj : nullptr, Code::Euc, Code::ShiftJis, out, in);
}
char* oplsjtouj(const OPLJCODE* c, char* out, const char* in) {
    return Convert(c, c ? c->sjtouj : nullptr, Code::ShiftJis, Code::Euc, out, in);
}
char* oplujto8j(const OPLJCODE* c, char* out, const char* in) {
    return Convert(c, c ? c->ujto8j : nullptr, Code::Euc, Code::Utf8, out, in);
}
char* oplsjto8j(const OPLJCODE* c, char* out, const char* in) {
    return Convert(c, c ? c->sjto8j : nullptr, Code::ShiftJis, Code::Utf8, out, in);
}
char* opl8jtouj(const OPLJCODE* c, char* out, const char* in) {
    return Convert(c, c ? c->u8jtouj : nullptr, Code::Utf8, Code::Euc, out, in);
}
char* opl8jtosj(const OPLJCODE* c, char* out, const char* in) {
    return Convert(c, c ? c->u8jtosj : nullptr, Code::Utf8, Code::ShiftJis, out, in);
}

size_t oplujto8j_replacing(const OPLJCODE* c, char* out, const char* in, size_t length) {
    return ConvertReplacing(c, c ? c->ujto8j : nullptr, Code::Euc, Code::Utf8, out, in, length);
}
size_t oplsjto8j_replacing(const OPLJCODE* c, char* out, const char* in, size_t length) {
    return ConvertReplacing(c, c ? c->sjto8j : nullptr, Code::ShiftJis, Code::Utf8, out, in, length);
}
size_t opl8jtosj_replacing(const OPLJCODE* c, char* out, const char* in, size_t length) {
    return ConvertReplacing(c, c ? c->u8jtosj : nullptr, Code::Utf8, Code::ShiftJis, out, in, length);
}
size_t oplujtosj_replacing(const OPLJCODE* c, char* out, const char* in, size_t length) {
    return ConvertReplacing(c, c ? c->ujtosj : nullptr, Code::Euc, Code::ShiftJis, out, in, length);
}
size_t opl8jtouj_replacing(const OPLJCODE* c, char* out, const char* in, size_t length) {
    return ConvertReplacing(c, c ? c->u8jtouj : nullptr, Code::Utf8, Code::Euc, out, in, length);
}
size_t oplsjtouj_replacing(const OPLJCODE* c, char* out, const char* in, size_t length) {
    return ConvertReplacing(c, c ? c->sjtouj : nullptr, Code::ShiftJis, Code::Euc, out, in, length);
}
size_t opl8jcharlen(const char* at, const char* limit) {
    if (at == nullptr || at >= limit)
        return 0;
    if (*at == '\0')
        return 1; // a NUL is a character of its own here
    // The well-formed sequences of the code-page layer, which the writers' escapes step by too.
    const int length = platform::CharLength(platform::kCodePageUtf8, at, static_cast<size_t>(limit - at));
    return length > 0 ? static_cast<size_t>(length) : 0;
}

size_t opl8jto8j_replacing(char* out, const char* in, size_t length) {
    if (out == nullptr)
        return 0;
    ReplacingOut o{out};
    const char* text = in != nullptr ? in : "";
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    const auto* end = p + (in != nullptr ? length : 0);
    while (p < end) {
        // Most text is 7-bit: such a run is copied whole.
        const unsigned char* run = p;
        while (p < end && *p < 0x80 && *p != '\0')
            ++p;
        o.Put(reinterpret_cast<const char*>(run), static_cast<size_t>(p - run));
        if (p == end)
            break;
        size_t n = *p == '\0' ? 0 : opl8jcharlen(reinterpret_cast<const char*>(p), reinterpret_cast<const char*>(end));
        if (n == 0) {
            o.Replace(kReplacement8);
            ++p;
            continue;
        }
        o.Put(reinterpret_cast<const char*>(p), n);
        p += n;
    }
    *o.at = '\0';
    return o.replaced;
}

char* oplujtosj_plus(const OPLJCODE* context, char* out, const char* in, size_t size) {
    return Bounded(context, oplujtosj, out, in, size, [size](std::string& work) {
        // Cut to size - 1 bytes; a byte that starts no whole character (a cut-off lead byte) becomes ".".
        work.resize(size - 1);
        uint32_t code_page = platform::GetACP();
        for (size_t at = 0; at < work.size();) {
            int step = platform::CharLength(code_page, work.data() + at, work.size() - at);
            if (step <= 0) {
                work[at] = '.';
                step = 1;
            }
            at += static_cast<size_t>(step);
        }
    });
}

char* oplsjtouj_plus(const OPLJCODE* context, char* out, const char* in, size_t size) {
    return Bounded(context, oplsjtouj, out, in, size, [size](std::string& work) {
        // Cut on an EUC-JP character boundary directly (a cut text converted back would end in half
        // a character, which the converter refuses).
        work.resize(BoundaryPrefix(Code::Euc, work.c_str(), size - 1));
    });
}

} // extern "C"
