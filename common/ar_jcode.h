// Conversion between Shift_JIS ("sjis"), EUC-JP ("ujis") and UTF-8 ("UTF8") through the outside
// iconv-style converter, found through the registry: "b2weicnv" in the shared folder ("insdir" of
// HKLM "SOFTWARE\Talvern\KORVIN\Korvin", used only while the host key has no "QVICONV_ENABLE"),
// else "b2wricnv" in "iconv" below "XQ FullPathName". Without a converter the conversions copy.
//
// Plain conversions return the output, or NULL on any failure, leaving in the output what was
// converted (or a copy of the input). Output sizes: Shift_JIS <-> EUC-JP need OPLJCODE_SJUJ_SIZE
// bytes (the text is cut to 6143 bytes on a character boundary); conversions to or from UTF-8 need
// 3 x input length + 1. The bounded forms (_plus) always return the output, cut on a character
// boundary, or the input as lower-case hexadecimal when the conversion failed.
// One context serves one thread at a time.
#pragma once

#include <stddef.h>

#include "ar_loadlib.h"
#include "qv_export.h"

#ifdef __cplusplus
extern "C" {
#endif

#define OPLJCODE_SJUJ_SIZE 6144
#define OPLJCODE_SHARED_KEY "SOFTWARE\\Talvern\\KORVIN\\Korvin"

typedef size_t (*OPLJCODE_ICONV)(void* cd, char** in, size_t* in_left, char** out, size_t* out_left);
typedef int (*OPLJCODE_ICONV_CLOSE)(void* cd);

typedef struct OPLJCODE {
    AR_HMODULE library; /* NULL: no converter */
    void* ujtosj;       /* descriptors; 0 where iconv_open failed (that direction copies) */
    void* sjtouj;
    void* ujto8j;
    void* u8jtouj;
    void* sjto8j;
    void* u8jtosj;
    OPLJCODE_ICONV iconv;
    OPLJCODE_ICONV_CLOSE iconv_close;
} OPLJCODE;

// Clears the context and loads the converter when one is installed; always 0.
QV_EXPORT int opljcode_open(OPLJCODE* context);
// Closes the descriptors and releases the converter when loaded; clears the context.
QV_EXPORT int opljcode_close(OPLJCODE* context);

QV_EXPORT char* oplujtosj(const OPLJCODE* context, char* out, const char* in);
QV_EXPORT char* oplsjtouj(const OPLJCODE* context, char* out, const char* in);
QV_EXPORT char* oplujto8j(const OPLJCODE* context, char* out, const char* in);
QV_EXPORT char* oplsjto8j(const OPLJCODE* context, char* out, const char* in);
QV_EXPORT char* opl8jtouj(const OPLJCODE* context, char* out, const char* in);
QV_EXPORT char* opl8jtosj(const OPLJCODE* context, char* out, const char* in);
// The length of the well-formed UTF-8 character at `at` (RFC 3629: no overlong form, no surrogate,
// none above U+10FFFF), 0 when the bytes there begin none or it is cut by `limit`. Only looks at
// bytes in [at..limit-1].
QV_EXPORT size_t opl8jcharlen(const char* at, const char* limit);
// Replacing conversions of the `length` bytes at `in`, which always give a whole text: what
// converts is converted, and each character that does not (an invalid or cut one, or one the
// target code lacks) becomes one replacement: U+FFFD into UTF-8, "?" (the code page's default
// character) into Shift_JIS and EUC-JP. So does each NUL among the bytes, as a text holds none.
// A Shift_JIS or EUC-JP lead byte followed by a byte that can trail it is one character, replaced
// whole; only when the second byte cannot trail is the next character read from it. From UTF-8
// to UTF-8 the text is checked the same way. Without a converter only the 7-bit bytes come
// through. `out` takes 3 x length + 1 bytes into UTF-8, 2 x length + 1 into Shift_JIS or EUC-JP.
// The number of replacements (0: the text converted whole).
QV_EXPORT size_t oplujto8j_replacing(const OPLJCODE* context, char* out, const char* in, size_t length);
QV_EXPORT size_t oplsjto8j_replacing(const OPLJCODE* context, char* out, const char* in, size_t length);
QV_EXPORT size_t opl8jto8j_replacing(char* out, const char* in, size_t length);
QV_EXPORT size_t opl8jtosj_replacing(const OPLJCODE* context, char* out, const char* in, size_t length);
QV_EXPORT size_t oplujtosj_replacing(const OPLJCODE* context, char* out, const char* in, size_t length);
QV_EXPORT size_t opl8jtouj_replacing(const OPLJCODE* context, char* out, const char* in, size_t length);
QV_EXPORT size_t oplsjtouj_replacing(const OPLJCODE* context, char* out, const char* in, size_t length);
QV_EXPORT char* oplujtosj_plus(const OPLJCODE* context, char* out, const char* in, size_t size);
QV_EXPORT char* oplsjtouj_plus(const OPLJCODE* context, char* out, const char* in, size_t size);

#ifdef __cplusplus
}
#endif
