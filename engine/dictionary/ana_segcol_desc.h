// The internal C++ form of DICAPGetSegColDescEx: every field of the description as the server
// sends it, the comment in its whole 260-byte field and the last text to its NUL (the export cuts
// them to the buffers its callers pass).
#pragma once

#include <cstdint>
#include <string>

#include "lumcsysc.h"

namespace lumvw {

// The description of a segment column, in the order of the answer (offsets of op 1312).
struct SegColDescription {
    std::string heading;     // 324 (52); the period label for the time axis and its periods
    std::string comment;     // 376 (260); the period description likewise
    uint32_t firstTime = 0;  // 636, seconds since 1970
    uint32_t secondTime = 0; // 640
    std::string text1;       // 644 (52)
    uint32_t code1 = 0;      // 696
    uint32_t kind = 0;       // 700, the kind code of the segment column
    std::string text2;       // 704 (52)
    uint32_t code2 = 0;      // 756
    std::string names[7];    // 760, 800, ..., 1000 (40 each)
    uint32_t code3 = 0;      // 1040
    std::string text3;       // 1044 (40)
    uint32_t number1 = 0;    // 1084
    std::string text4;       // 1088 (40)
    uint32_t number2 = 0;    // 1128
    uint32_t number3 = 0;    // 1132
    std::string text5;       // 1136 (52)
    uint32_t number4 = 0;    // 1188
    std::string lastText;    // 1192, to its NUL or the end of the answer
};

// DICAPGetSegColDescEx. True with *out written (the period labels of segment columns 70 to 74 and
// 77 in the handle's language applied); on failure *out is left and the messages are in MsgID and
// MsgText (written only then).
bool GetSegColDescEx(PUMCVT* cv, int32_t* rcode, uint32_t segcolId, uint32_t discolId, uint32_t dispcolKind,
                     SegColDescription* out, char* msgId, char* msgText);

} // namespace lumvw
