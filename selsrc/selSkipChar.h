// The SkipChar and SeparateChar search options.
//
// SkipChar: items separated by ",", blanks trimmed. A two-byte item is an escape: "\n"/"\N" line
// feed (CR LF in CRLF mode; refused for CSV input), "\t"/"\T" tab, "\s" blank, "\S" the
// ideographic space of the character code. A longer item is one character written as "\XX" byte
// codes (blanks allowed between them) whose count matches the character's length. Refusals give
// 05100 (argument 4) and -80; a text over 4096 bytes 05102 and -80.
//
// SeparateChar: without a text the default table; otherwise exactly the listed characters:
// printable ASCII characters (neighbours allowed) or an escape that begins an item ("\n" XML only,
// "\t", "\s", "\\", "\"" and "\," XML only, "\XX" with X from 2 to 7 but not 7F). Items are
// separated by ","; a leading, doubled or trailing comma or a blank-only text is refused: 05100
// (argument 5) and -81; a text over 4096 bytes 05102 and -81.
#pragma once

#include <stdint.h>

#include "q7mzQeva.h"
#include "selsrc/selOptions.h"

#ifdef __cplusplus
extern "C" {
#endif

// Sets options->skipText/skipLength from `text` (character code and input type from options).
int selEnterSkip(const char* text, int32_t lineFeedMode, SelOptions* options, QevaMsgContext* ctx);
// Fills `data` for the input type from `text`.
int selSetSeparateCharacter(int32_t inFileType, SelSeparateData* data, const char* text, int32_t lineFeedMode,
                            QevaMsgContext* ctx);
// The lowest byte marked as separator, or -1 when none is.
int32_t selDefaultSeparator(const SelSeparateData* data);

#ifdef __cplusplus
}
#endif
