// CQDEDApiResource: the catalogue texts of engine message ids (library LUM_D_9000).
//
// The class layers word their exceptions with these texts. The catalogue is the engine base's
// (GETMG2): files "LU<3 characters of the id>.msg" (Japanese) or ".msg.english" (English, as the
// client context's language says), found in the current folder or along PATH.
#pragma once

#include "lumcstring.h"
#include "qv_export.h"

class QV_EXPORT CQDEDApiResource {
public:
    CQDEDApiResource() = default;
    CQDEDApiResource(const CQDEDApiResource&) = default;
    CQDEDApiResource& operator=(const CQDEDApiResource&) { return *this; } // nothing to assign

    // The text of message `messageId` ("LUM45111I") with the two inserts (%1 and %2 of the text) for the
    // client `context` (a PUMCVT*). Callers with no inserts pass empty strings. The empty text when
    // either insert or the id is null (the catalogue is then not asked), when the catalogue does not
    // hold the id, or when the text is longer than 257 bytes. The caller's id is never written to.
    // Lookups of all threads are serialised.
    static LUMCString LUMAPI_LoadString(void* context, const char* messageId, const char* insert1, const char* insert2);
};
