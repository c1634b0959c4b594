// An iconv-style converter with the suite's code names: "sjis" is Microsoft's Shift_JIS (CP932,
// which keeps 0x5C a backslash; glibc's "SJIS" would turn it into a yen sign), "ujis" is EUC-JP-MS,
// "UTF8" is UTF-8; other names pass through. The exports carry glibc's own names, so glibc is
// reached through a handle of libc itself and the stand-in never calls its own exports.
#include <dlfcn.h>
#include <errno.h>

#include <cstddef>
#include <cstring>

#include "qv_export.h"

namespace {

using OpenFunction = void* (*)(const char*, const char*);
using ConvertFunction = size_t (*)(void*, char**, size_t*, char**, size_t*);
using CloseFunction = int (*)(void*);

struct Libc {
    OpenFunction open = nullptr;
    ConvertFunction convert = nullptr;
    CloseFunction close = nullptr;
};

const Libc& GlibcIconv() {
    static const Libc libc = [] {
        Libc l;
        if (void* handle = dlopen("libc.so.6", RTLD_NOW | RTLD_LOCAL)) {
            l.open = reinterpret_cast<OpenFunction>(dlsym(handle, "iconv_open"));
            l.convert = reinterpret_cast<ConvertFunction>(dlsym(handle, "iconv"));
            l.close = reinterpret_cast<CloseFunction>(dlsym(handle, "iconv_close"));
        }
        return l;
    }();
    return libc;
}

const char* GlibcName(const char* name) {
    if (name == nullptr)
        return "";
    if (std::strcmp(name, "sjis") == 0)
        return "CP932";
    if (std::strcmp(name, "ujis") == 0)
        return "EUC-JP-MS";
    if (std::strcmp(name, "UTF8") == 0)
        return "UTF-8";
    return name;
}

} // namespace

extern "C" {

QV_EXPORT void* iconv_open(const char* to, const char* from) {
    if (GlibcIconv().open == nullptr) {
        errno = EINVAL;
        return reinterpret_cast<void*>(-1);
    }
    return GlibcIconv().open(GlibcName(to), GlibcName(from));
}

QV_EXPORT size_t iconv(void* cd, char** in, size_t* in_left, char** out, size_t* out_left) {
    if (GlibcIconv().convert == nullptr) {
        errno = EBADF;
        return static_cast<size_t>(-1);
    }
    return GlibcIconv().convert(cd, in, in_left, out, out_left);
}

QV_EXPORT int iconv_close(void* cd) {
    return GlibcIconv().close == nullptr ? -1 : GlibcIconv().close(cd);
}

} // extern "C"
