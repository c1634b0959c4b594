// CQDEDRegisterMessage: the server-message buffer of a session (library LUM_I_9000).
//
// Every server-access call receives the buffer of the caller's session and records in it the message of
// the first request that failed since the session last cleared it; the session reads it in place to word
// its failure. The buffer is 256 bytes: one NUL-terminated message of at most 255 characters, empty
// when its first byte is NUL. A message reads "<id>\n<text>" when its id begins "LU" (the id cut to
// nine characters), otherwise the text alone. The buffer owns nothing else; a copy copies all 256 bytes.
//
// The buffer belongs to one session and is used by one thread at a time.
#pragma once

#include "qv_export.h"

class QV_EXPORT CQDEDRegisterMessage {
public:
    static constexpr int kSize = 256;       // bytes, the NUL included
    static constexpr int kIdCharacters = 9; // of an "LU" id kept in front of the text

    CQDEDRegisterMessage(); // empty
    CQDEDRegisterMessage(const CQDEDRegisterMessage& other);
    CQDEDRegisterMessage& operator=(const CQDEDRegisterMessage& other);

    // Sets *result to 0 (when result is not null) and, when the buffer is empty, records the message:
    // the id's first nine characters and a line feed when `id` is not null and begins "LU", then at
    // most min(offered, 255 - used) characters of `text` up to its NUL (a null text is empty). A buffer
    // that holds a message takes nothing: the first message wins. Always returns 0.
    int RegisterMessage(int* result, const char* id, const char* text, int offered);
    void ClearMessage();
    // The first byte of the buffer; the caller reads the message in place.
    char* GetMessageA();

private:
    char m_text[kSize];
};
