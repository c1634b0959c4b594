/*
 * Converts comment text from EUC-JP to Shift_JIS through iconv, with a bounded plain copy as the
 * fallback, and cuts the folders off a path. A converter is opened once, can then serve many
 * conversions and is closed at the end. Its handle carries iconv's state, so two conversions must
 * not use one converter at the same time.
 */
#include "rtrc_jcode.h"

#include <iconv.h>

#include <cerrno>
#include <cstring>

namespace qv::ezrrtrc {

namespace {

constexpr const char* kEucCode = "EUC-JP-MS";
constexpr const char* kSjisCode = "CP932"; // Microsoft's Shift_JIS: 0x5C stays a backslash

void CopyCut(char* out, size_t size, const char* in) {
    size_t n = std::strlen(in);
    // Needs a size of at least 1, since size - 1 would wrap around for 0; oplujtosj rejects 0
    // beforehand.
    if (n >= size)
        n = size - 1;
    std::memcpy(out, in, n);
    out[n] = '\0';
}

} // namespace

int opljcode_open(JcodeConverter* converter) {
    converter->ujtosj = nullptr;
    iconv_t cd = iconv_open(kSjisCode, kEucCode);
    if (cd != reinterpret_cast<iconv_t>(-1))
        converter->ujtosj = cd;
    return 0;
}

int opljcode_close(JcodeConverter* converter) {
    if (converter->ujtosj != nullptr)
        iconv_close(static_cast<iconv_t>(converter->ujtosj));
    converter->ujtosj = nullptr;
    return 0;
}

char* oplujtosj(const JcodeConverter* converter, char* out, size_t size, const char* in) {
    if (out == nullptr || size == 0 || in == nullptr)
        return nullptr;
    if (converter == nullptr || converter->ujtosj == nullptr) {
        CopyCut(out, size, in);
        return nullptr;
    }
    auto cd = static_cast<iconv_t>(converter->ujtosj);
    // Resets the handle to its initial state, so that a conversion that stopped early does not
    // affect this one.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    char* from = const_cast<char*>(in);
    size_t from_left = std::strlen(in);
    char* to = out;
    // One byte is held back for the NUL written after the conversion.
    size_t to_left = size - 1;
    size_t done = iconv(cd, &from, &from_left, &to, &to_left);
    if (done == static_cast<size_t>(-1) && from_left > 0 && errno != E2BIG) {
        CopyCut(out, size, in);
        return nullptr;
    }
    *to = '\0'; // E2BIG leaves a text cut after its last whole character
    return out;
}

const char* SCbasename(const char* path) {
    if (path == nullptr)
        return nullptr;
    const char* slash = std::strrchr(path, '/');
    return slash != nullptr ? slash + 1 : path;
}

} // namespace qv::ezrrtrc
