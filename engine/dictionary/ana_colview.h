// The internal C++ form of DICAPGetColViewDesc: every field of the description as the server sends
// it, text 2 in its whole 260-byte field and text 12 to its NUL or the end of the answer (the
// export cuts them to the buffers of its callers).
#pragma once

#include <cstdint>
#include <string>

#include "lumcsysc.h"

namespace lumvw {

// The description of a column view, in the order of the answer (offsets of op 3254).
struct ColViewDescription {
    std::string text1;       // 324 (52)
    std::string text2;       // 376 (260)
    uint32_t number1 = 0;    // 636
    uint32_t number2 = 0;    // 640
    std::string text3;       // 644 (52)
    uint32_t number3 = 0;    // 696
    uint32_t number4 = 0;    // 700
    std::string text4;       // 704 (52)
    uint32_t number5 = 0;    // 756
    std::string names[6];    // texts 5 to 10: 760, 800, ..., 960 (40 each)
    uint32_t number6 = 0;    // 1000
    uint32_t number7 = 0;    // 1004
    std::string text11;      // 1008 (52)
    uint32_t number8 = 0;    // 1060
    std::string text12;      // 1064, to its NUL or the end of the answer
};

// DICAPGetColViewDesc (pass-through rule). True with *out written; on failure *out is left.
bool GetColViewDesc(PUMCVT* cv, int32_t* rcode, uint32_t viewId, const char* schemaName, const char* tableName,
                    const char* viewName, ColViewDescription* out, char* msgId, char* msgText);

} // namespace lumvw
