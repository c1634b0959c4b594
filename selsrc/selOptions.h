// Options record of a search context (set by the search initialisation, read by every later step).
#pragma once

#include <stdint.h>

#include "q7mzQeva.h"

#ifdef __cplusplus
extern "C" {
#endif

enum { SEL_INPUT_CSV = 0, SEL_INPUT_XML = 1 };
enum { SEL_OPTION_TEXT_MAX = 4096 };  // SkipChar and SeparateChar texts, bytes

// Separator characters: table[b] is 1 when byte b separates words.
typedef struct SelSeparateData {
    uint8_t table[256];
} SelSeparateData;

typedef struct SelOptions {
    int32_t charCode;    // 0 UTF-8, 1 Shift-JIS, 2 EUC
    int32_t inFileType;  // 0 CSV, 1 XML
    int32_t ankMix;
    int32_t knjMix;
    int32_t skipLength;  // bytes of skipText
    char* skipText;      // owned: the skip characters one after the other, NULL when none
    SelSeparateData separate;
    char* logPath;       // owned copy of the handle's log path
    QevaLogFile logFile; // the engine's own log state; stays off
} SelOptions;

#ifdef __cplusplus
}
#endif
