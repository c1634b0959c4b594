// The internal C++ forms of the calls that answer with a text of any length (segment-column field
// texts, the long expression of a summary object): the whole text, as long as the server sends it
// (the exports cut it to the 4096-byte buffers their callers pass).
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

// DICAPGetSumObjExprLong: the whole expression text. True with *expression written.
bool GetSumObjExprLong(PUMCVT* cv, int32_t* rcode, uint32_t selector, const char* schemaName, const char* tableName,
                       const char* relativeName, const char* sumobjName, std::string* expression, char* msgId,
                       char* msgText);

} // namespace lumvw
