// CQDEIMessage: the reading of the messages the analysis server holds for the session's user
// (library LUM_I_9000).
//
// A reading runs OpenReceivedMessage, any number of ReadReceivedMessage, CloseReceivedMessage. The
// cursor is five 32-bit words: the server's context word (0 at an opening, the server's new value
// after every delivered message), the read position (0; reads do not advance it, so every read asks
// the server again until it answers "no more"), the end flag (1 after the server's "no more"), the
// waiting count of the opened kind and the kind. A cursor never opened reads as "nothing waiting".
// Copying copies the five words.
//
// Calls follow the convention of getinfo.h: client handle and the session's message buffer first,
// 1 or 0 with the server's message registered.
#pragma once

#include <cstdint>

#include "lumcstring.h"
#include "mfc_string.h"
#include "qv_export.h"
#include "serveraccess/regmessage.h"

class QV_EXPORT CQDEIMessage {
public:
    // Asks the server how many messages wait and gives the count of `kind` (1, 2, 4 or 8; any other
    // kind counts 0). On failure the cursor keeps the waiting count and kind of the earlier opening.
    int OpenReceivedMessage(void* cv, CQDEDRegisterMessage* messages, int kind, int32_t* count);
    // The next message's two texts (at most 127 and 1023 characters). With nothing waiting, or when
    // the server has no more, both texts become empty and the result is 1. On failure the texts stay.
    int ReadReceivedMessage(void* cv, CQDEDRegisterMessage* messages, LUMCString* text1, LUMCString* text2);
    // The same with MFC strings, written only when the result is 1.
    int ReadReceivedMessage(void* cv, CQDEDRegisterMessage* messages, CString* text1, CString* text2);
    // Ends the reading on the server; sends nothing when nothing waited or the server said "no more".
    int CloseReceivedMessage(void* cv, CQDEDRegisterMessage* messages);

private:
    int32_t m_context = 0;
    int32_t m_readPosition = 0;
    int32_t m_endFlag = 0;
    int32_t m_waitingCount = 0;
    int32_t m_kind = 0;
};
