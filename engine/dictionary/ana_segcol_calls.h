// The internal C++ forms of the segment-column field-text calls: the whole field text, as long as
// the server sends it (the exports cut it to the 4096-byte buffers their callers pass).
#pragma once

#include <cstdint>
#include <string>

#include "lumcsysc.h"

namespace lumvw {

struct SegColField {
    std::string name; // at most 39 bytes
    uint32_t code = 0;
    std::string text;
};

// DICAPGetSegColFieldLong. True with *out written; on failure *out is left and the messages are
// in MsgID and MsgText (written only then).
bool GetSegColFieldLong(PUMCVT* cv, int32_t* rcode, uint32_t aggId, const char* schemaName, const char* tableName,
                        uint32_t segcolId, const char* relativeName, SegColField* out, char* msgId, char* msgText);
// DICAPGetDispColFieldLong, in the same way.
bool GetDispColFieldLong(PUMCVT* cv, int32_t* rcode, uint32_t aggId, const char* schemaName, const char* tableName,
                         uint32_t segcolId, uint32_t discolId, const char* relativeName, std::string* text,
                         char* msgId, char* msgText);

} // namespace lumvw
