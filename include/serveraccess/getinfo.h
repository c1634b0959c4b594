// CQDEIGetInfo: single values and session switches of the analysis server (library LUM_I_9000).
//
// The class has no state: callers construct one (often on the stack) for a call. Every method takes
// the client handle (a PUMCVT*, passed untyped and handed unchanged to the dictionary client) and the
// session's message buffer (never null) first, and returns 1 on success or 0 after recording the
// server's message in the buffer (first message wins), unless its comment says otherwise. Output
// pointers must not be null.
//
// Widths: the Windows `long` of the dictionary's numbers is int32_t; `unsigned long` scalars are
// uint32_t.
#pragma once

#include <cstdint>

#include "lumcstring.h"
#include "mfc_string.h"
#include "qv_export.h"
#include "serveraccess/regmessage.h"

class QV_EXPORT CQDEIGetInfo {
public:
    // The id of the all-value column view.
    static constexpr uint32_t kDataAllValueViewId = 30;

    // One value of the server's environment. *value is emptied, then receives the value (at most 259
    // characters) when the server has the variable; the name travels cut to 259 characters. Always 1;
    // nothing is registered: a variable the server does not have reads as the empty text.
    int GetEnvValue(void* cv, CQDEDRegisterMessage* messages, const LUMCString& name, LUMCString* value);
    // The same with MFC strings; *value is written on every return.
    int GetEnvValue(void* cv, CQDEDRegisterMessage* messages, const CString& name, CString* value);

    // Takes (action 1, 4) or releases (2, 8) the exclusive use of dictionary part `exclusion` (1 or 2).
    // *state: 1 done; 2 the server refused with rcode 4; 3 any other failure. For 2 and 3 the server's
    // message is registered. An action or exclusion outside these values sends nothing, registers
    // nothing and gives state 3.
    void SetDicExclusion(void* cv, CQDEDRegisterMessage* messages, int* state, int action, int exclusion);

    // Switches the server session's partial mode on (1) or off (0). Any other switch gives 0 without a
    // request or a message.
    int StartPartialMode(void* cv, CQDEDRegisterMessage* messages, int mode);

    // 1 when `viewId` is the all-value column view, else 0; sends nothing.
    int IsDataAllValue(uint32_t viewId);
};
