// The internal C++ forms of analysis calls whose exports cut what the server sends.
#pragma once

#include <cstdint>
#include <string>

#include "lumcsysc.h"

namespace lumvw {

struct GroupDescription {
    int32_t number = 0;
    std::string name; // at most 51 bytes
    std::string text; // at most 259 bytes
    int32_t value1 = 0;
    int32_t value2 = 0;
    std::string openText; // whole, as far as the answer block holds it
};

// DICAPGetGroupDesc: on success *out holds the description; a server rcode clears it; a transport
// failure (rcode 20), a malformed answer or memory shortage leaves it. True when *out was written
// or cleared. MsgID and MsgText are written only on failure.
bool GetGroupDesc(PUMCVT* cv, int32_t* rcode, int32_t kind, int32_t groupId, const char* schemaName,
                  const char* tableName, const char* itemName, GroupDescription* out, char* msgId, char* msgText);

} // namespace lumvw
