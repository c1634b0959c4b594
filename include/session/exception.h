// CZovEdizException: the one exception class of the engine's class layers (library LUM_D_9000).
//
// The session, the table reader, the object model, the documents, the command converter, the output
// writers and the old-format reader raise it; the summary-report command, the scripting API and
// outside clients catch it, by type, across library boundaries (its type information is one object,
// exported from LUM_D_9000). It carries:
//   - the message: the text given by the raiser (a server message, a catalogue text of
//     CQDEDApiResource::LUMAPI_LoadString, or empty); the exception looks no text up itself;
//   - the on-server flag: true exactly when the raiser passed the flag 1;
//   - the return code;
//   - the error name: with the flag 0, the KEST_ERROR_ name of codes 3..69 (empty for other codes,
//     among them 81 busy, 82 server too old, 87 and 88 pushed messages, 130 user list); with any other
//     flag the message itself (so the flag 2 gives on-server false and the message as name).
// `what` is std::exception's and does not return the message: callers read GetErrorMessage.
//
// Construction writes an ERROR record "(message,flag,code)" and an empty ERROR record (function id
// 5000) to the API trace; copying, destruction and the getters trace as well (ids 5000, 5001,
// 5010..5012). Nothing here raises.
#pragma once

#include <exception>
#include <string>

#include "lumcstring.h"
#include "mfc_string.h"
#include "qv_export.h"

class QV_EXPORT CZovEdizException : public std::exception {
public:
    CZovEdizException();                                             // empty message, flag false, code 1
    CZovEdizException(const char* message, int onServer, int code);  // a null message is the empty text
    CZovEdizException(const char* message, bool onServer, int code); // the int form with 1 or 0
    CZovEdizException(const CZovEdizException& other);
    CZovEdizException& operator=(const CZovEdizException& other);
    ~CZovEdizException() override;

    // A null pointer does nothing; otherwise the string becomes the message.
    virtual void GetErrorMessage(LUMCString* message) const;
    // A null pointer does nothing; otherwise the string is emptied and takes the message.
    virtual void GetErrorMessage(std::string* message) const;
    virtual CString GetErrorMessage() const;
    virtual bool IsOnServer() const;
    virtual int GetReturnCode() const;
    // The error name.
    virtual LUMCString GetErrorMessageForCS() const;

private:
    LUMCString m_message;
    bool m_onServer = false;
    int m_returnCode = 1;
    LUMCString m_errorName;
};
