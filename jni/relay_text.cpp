/*
 * Converts text through iconv, chunk by chunk, appending each chunk to the result. Both directions
 * look up the code page name on each call. They differ on bad input: towards the code page the
 * whole text is refused, from it the faulty byte is replaced and decoding goes on.
 */
#include "relay_text.h"

#include <errno.h>
#include <iconv.h>

#include "code_page.h"

namespace qv::relay {

namespace {

// The explicit byte order keeps iconv from adding a byte order mark and matches char16_t on a
// little-endian machine.
constexpr const char* kUtf16 = "UTF-16LE";
constexpr char16_t kReplacement = 0xFFFD;
constexpr size_t kChunk = 256;

class Converter {
public:
    Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
    ~Converter() {
        if (ok())
            iconv_close(cd_);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;
    bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }
    iconv_t get() const { return cd_; }

private:
    iconv_t cd_;
};

std::string AnsiName() {
    return qv::platform::IconvNameOfCodePage(qv::platform::GetACP());
}

} // namespace

std::optional<std::string> Utf16ToAnsi(std::u16string_view text) {
    std::string name = AnsiName();
    Converter cd(name.c_str(), kUtf16);
    if (!cd.ok())
        return std::nullopt;
    std::string out;
    char* in = const_cast<char*>(reinterpret_cast<const char*>(text.data()));
    size_t in_left = text.size() * sizeof(char16_t);
    char chunk[kChunk];
    for (;;) {
        char* o = chunk;
        size_t o_left = sizeof chunk;
        size_t r = iconv(cd.get(), in_left > 0 ? &in : nullptr, &in_left, &o, &o_left);
        // Appended before the error check, since a full chunk (E2BIG) still holds output: of
        // three-byte characters at most 85, or 255 bytes, fit, and the next pass continues from
        // there.
        out.append(chunk, sizeof chunk - o_left);
        if (r != static_cast<size_t>(-1)) {
            if (in_left == 0)
                break;
            continue;
        }
        if (errno != E2BIG)
            return std::nullopt; // a character the code page lacks, or a lone surrogate
    }
    return out;
}

std::u16string AnsiToUtf16(std::string_view bytes) {
    std::u16string out;
    std::string name = AnsiName();
    Converter cd(kUtf16, name.c_str());
    if (!cd.ok()) {
        // Without a converter, ASCII bytes are kept and each other byte becomes U+FFFD.
        for (unsigned char c : bytes)
            out.push_back(c < 0x80 ? c : kReplacement);
        return out;
    }
    char* in = const_cast<char*>(bytes.data());
    size_t in_left = bytes.size();
    char16_t chunk[kChunk];
    while (in_left > 0) {
        char* o = reinterpret_cast<char*>(chunk);
        size_t o_left = sizeof chunk;
        size_t r = iconv(cd.get(), &in, &in_left, &o, &o_left);
        out.append(chunk, (sizeof chunk - o_left) / sizeof(char16_t));
        if (r != static_cast<size_t>(-1) || errno == E2BIG)
            continue;
        // EILSEQ or EINVAL (a sequence cut off at the end): one byte becomes U+FFFD.
        out.push_back(kReplacement);
        // iconv stops at the start of the bad sequence. Skipping one byte retries the next on its
        // own: E6 97, cut off in UTF-8, gives two U+FFFD.
        ++in;
        --in_left;
        iconv(cd.get(), nullptr, nullptr, nullptr, nullptr);
    }
    return out;
}

} // namespace qv::relay
