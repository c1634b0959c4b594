// What the session's sources share: the function ids of their trace records, the answer fields of
// one engine-base or dictionary request, and the seams through which tests reach paths that a
// well-behaved server and allocator never take.
#pragma once

#include <cstdint>

#include "lumcstring.h"
#include "lumcsysc.h"
#include "lumvw.h"
#include "serveraccess/regmessage.h"

class CQDEDServerEnvInfo;

namespace lumd {

// Function ids of the API trace records.
inline constexpr unsigned kTraceConnection = 0; // the connection's logon steps
inline constexpr unsigned kTraceConstructor = 1000;
inline constexpr unsigned kTraceDestructor = 1001;
inline constexpr unsigned kTraceOpen = 1010;
inline constexpr unsigned kTraceCloseInternal = 1011;
inline constexpr unsigned kTraceIsOpened = 1012;
inline constexpr unsigned kTraceGetKestServerVersion = 1023;
inline constexpr unsigned kTraceGetEnvValue = 1025;
inline constexpr unsigned kTraceLogon = 1028;

// Server versions that switch the session's behaviour.
inline constexpr int32_t kOldestServer = 19970800;          // older servers are refused
inline constexpr int32_t kExclusionServer = 30200000;       // base check, dictionary exclusion, partial mode
inline constexpr int32_t kAppKindServer = 40200000;         // the application kind is reported
inline constexpr int32_t kPellarineUtf8Server = 50200030;   // Pellarine raw data may be UTF-8
inline constexpr int32_t kOracleUtf8Server = 80000000;      // Oracle raw data may be UTF-8

// The answer fields of one engine-base request (whose message fields are the engine base's whole
// 12 and 1024 bytes) or dictionary request (12 and 256).
struct BaseAnswer {
    uint32_t rcode = 0;
    char msgId[LUMVW_MSGID_SIZE] = {};
    char msgText[1024] = {};
};
struct DictionaryAnswer {
    int32_t rcode = 0;
    char msgId[LUMVW_MSGID_SIZE] = {};
    char msgText[LUMVW_MSGTEXT_SIZE] = {};
};

// Registers a text (its whole length offered) under an id; the first message wins.
void Register(CQDEDRegisterMessage* messages, const char* id, const char* text);
template <class A> void Register(CQDEDRegisterMessage* messages, const A& answer) {
    Register(messages, answer.msgId, answer.msgText);
}

// Overwrites a password's bytes in place and empties the string, so freed memory keeps no copy.
void WipeText(LUMCString& text);
// Wipes a local copy of a password when it goes out of scope.
struct WipedOnExit {
    LUMCString& text;
    ~WipedOnExit() { WipeText(text); }
};

// Seams for tests, set only by tests that link the session's objects directly.
struct Seams {
    // Starts the client context (LumcStart unless replaced).
    PUMCVT* (*clientStart)(uint32_t* rcode, int mode) = nullptr;
    // Called in Logon right after the server-environment set-up succeeded.
    void (*afterServerEnv)(CQDEDServerEnvInfo& info) = nullptr;
};
Seams& TestSeams();

} // namespace lumd
