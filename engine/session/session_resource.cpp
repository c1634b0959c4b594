// Resource connections: the connect machinery of the server-environment info (the connection check,
// the connect request, the connect-mode table, connecting every resource without authentication) and
// the session's methods over it, with the masking state and the base user id.
//
// What a connection needs comes from the server's check of the resource: the connect mode says which
// of the caller's user name and password go out (0 nothing to connect, 1 both, 2 the user only, 3 and
// any other neither), and a user-name mode of 1 replaces the user name by the one registered on the
// server. The password travels in the clear inside the connect request (the server speaks so; the
// transport's optional shuffle is no encryption). It is never formatted into a trace, and every local
// copy is overwritten before it is freed.
#include <cstring>

#include "code_page.h"
#include "lumcmfc_convert.h"
#include "serveraccess/getinfo.h"
#include "session/apiresource.h"
#include "session/apitrace.h"
#include "session/exception.h"
#include "session/serverenv.h"
#include "session/session.h"
#include "session_internal.h"

namespace lumd {
namespace {

constexpr unsigned kTraceIsOracleEnable = 1016;
constexpr unsigned kTraceConnectResource = 1021;
constexpr unsigned kTraceConnectResourceNoAuth = 1027;

// The only kind whose connect request carries the option, and the option's limit in bytes.
constexpr int kOptionKind = kDbKindIngres;
constexpr int kOptionLimit = 256;

// Connect modes of a resource.
constexpr int kModeNothing = 0;
constexpr int kModeUserAndPassword = 1;
constexpr int kModeUserOnly = 2;
// ConnectWithCheck handles a value outside 0 to 3 like this one, GetConnectMode turns such a value
// into -1, and ConnectAllNoAuth connects on exactly 3.
constexpr int kModeNeither = 3;
// The user-name mode that sends the user name registered on the server.
constexpr int kRegisteredUserName = 1;

// Results of ConnectWithCheck.
constexpr int kConnected = 0;
constexpr int kAlreadyConnected = 1;
constexpr int kConnectFailed = 2;

// The client kind whose connects check the resource list first.
constexpr int kListCheckingClient = 3;

// Masking states of the session.
constexpr int kMaskingOn = 1;
constexpr int kMaskingOff = 2;
// IsMasking asks the server while the state has this value and then stores on or off, so later
// calls answer from the member.
constexpr int kMaskingUnread = 3;

// Makes the conversion to a C string explicit, because a class object handed to a printf-style
// call such as KestApiTrace is not converted by itself. Use the pointer while the string lives and
// stays unchanged.
const char* Text(const LUMCString& text) {
    return text;
}

} // namespace
} // namespace lumd

using namespace lumd;

// ---- The connect machinery -----------------------------------------------------------------------

void CQDEDServerEnvInfo::CutToBytes(const LUMCString& source, LUMCString* destination, int limit) {
    // Keeps the longest prefix of at most limit bytes that does not split a double-byte character.
    // The scan has to start at the first byte: a trail byte may have the value of a lead byte, so
    // the byte at the cut alone does not tell which it is.
    const int length = source.GetLength();
    // A source that fits is copied as it is. Past this point the length exceeds limit, so the loop
    // below cannot index beyond the string.
    if (length <= limit) {
        *destination = source;
        return;
    }
    int position = 0;
    while (position < limit) {
        // The cast matters where char is signed: 0x82 would otherwise arrive as a negative number.
        if (qv::platform::IsDBCSLeadByte(static_cast<unsigned char>(source[position]))) {
            // With limit 3, "ab" followed by a double-byte character stops at position 2, since 2
            // + 2 > 3. With a single "a" before it, 1 + 2 = 3 still fits and all three bytes stay.
            if (position + 2 > limit)
                break;
            position += 2;
        } else {
            position += 1;
        }
    }
    *destination = source.Left(position);
}

// Sends the connect request with just what the caller passes, without checking the resource first.
// Returns 1 on success; on a nonzero rcode it registers the server's answer with the session and
// returns 0.
int CQDEDServerEnvInfo::RequestConnect(LUMCString name, int kind, LUMCString user, int passwordMode,
                                       LUMCString password, LUMCString option) {
    // The password came by value, so this copy is this method's own to overwrite. Declared before
    // the request, the guard covers both returns.
    const WipedOnExit wipe{password};
    LUMCString sent;
    // For other kinds sent stays empty, whatever option the caller gave.
    if (kind == kOptionKind)
        CutToBytes(option, &sent, kOptionLimit);
    DictionaryAnswer answer;
    DICAPConnectResource(static_cast<PUMCVT*>(session->GetCVT()), &answer.rcode, Text(name), kind, Text(user),
                         passwordMode, Text(password), Text(sent), answer.msgId, answer.msgText);
    if (answer.rcode != 0) {
        Register(session->GetRegMegPtr(), answer);
        return 0;
    }
    return 1;
}

// Asks the server for the state of one resource. The outputs are written after a successful
// answer; on failure the message is registered, 0 is returned and the caller's variables keep
// their values. connectMode is also an input: its value on entry goes into the call.
int CQDEDServerEnvInfo::CheckResourceConnection(const LUMCString& name, int kind, int* status, int* connectMode,
                                                int* userNameMode, LUMCString* userName, int* passwordMode,
                                                int* optionMode) {
    DictionaryAnswer answer;
    char kindName[LUMVW_KIND_NAME_SIZE] = {};
    char registeredUser[LUMVW_RESOURCE_NAME_SIZE] = {};
    // The call fills these fixed-width locals, not the caller's ints, which is what leaves the
    // outputs untouched on failure. mode starts from the caller's value, the others from 0.
    int32_t s = 0, mode = *connectMode, nameMode = 0, pwMode = 0, optMode = 0;
    DICAPCheckResourceConnection(static_cast<PUMCVT*>(session->GetCVT()), &answer.rcode, Text(name), kind, kindName,
                                 &s, &mode, &nameMode, registeredUser, &pwMode, &optMode, answer.msgId,
                                 answer.msgText);
    if (answer.rcode != 0) {
        Register(session->GetRegMegPtr(), answer);
        return 0;
    }
    *status = s;
    *connectMode = mode;
    *userNameMode = nameMode;
    *userName = registeredUser;
    *passwordMode = pwMode;
    *optionMode = optMode;
    return 1;
}

// Returns the mode the server gives for the resource, 0 to 3, or -1. The check is seeded with mode
// 1, and the connection status it brings back is ignored.
int CQDEDServerEnvInfo::GetConnectMode(LUMCString name, int kind) {
    int status = 0, mode = kModeUserAndPassword, nameMode = 0, pwMode = 0, optMode = 0;
    LUMCString registeredUser;
    if (CheckResourceConnection(name, kind, &status, &mode, &nameMode, &registeredUser, &pwMode, &optMode) == 0)
        return -1;
    // A mode of 4 gives -1, the same result as a failed check; a failed check has also registered
    // a server message.
    return mode >= kModeNothing && mode <= kModeNeither ? mode : -1;
}

// Checks the resource, picks user and password from the answer, then sends the request. For
// example, with user "bob", mode 2 and user-name mode 1, the registered name goes out with an
// empty password.
int CQDEDServerEnvInfo::ConnectWithCheck(const LUMCString& name, int kind, const LUMCString& user,
                                         const LUMCString& password, const LUMCString& option) {
    int status = 0, mode = 0, nameMode = 0, pwMode = 0, optMode = 0;
    LUMCString registeredUser;
    if (CheckResourceConnection(name, kind, &status, &mode, &nameMode, &registeredUser, &pwMode, &optMode) == 0)
        return kConnectFailed;
    // Status is tested before the mode, so a connected resource is reported as such even if its
    // mode is 0.
    if (status != 0)
        return kAlreadyConnected;
    // Counts as success although no connect request goes out. The user-name mode is not looked at
    // and the logged-info flag stays as it was.
    if (mode == kModeNothing)
        return kConnected;
    LUMCString sentUser;
    LUMCString sentPassword;
    // Must be declared after sentPassword: locals are destroyed in reverse order, so the guard
    // runs while the string still exists.
    const WipedOnExit wipe{sentPassword};
    if (mode == kModeUserAndPassword) {
        sentUser = user;
        sentPassword = password;
    } else if (mode == kModeUserOnly) {
        sentUser = user;
    }
    // Comes after the choice by mode and overrides it, so the registered name is sent even in mode
    // 3, where sentUser is empty up to here.
    if (nameMode == kRegisteredUserName)
        sentUser = registeredUser;
    // The password mode comes from the check, not from the caller, and is passed on even when
    // sentPassword is empty.
    if (RequestConnect(name, kind, sentUser, pwMode, sentPassword, option) == 0)
        return kConnectFailed;
    // Every kind with a logged-info flag, Ingres too, so that its connection state can answer 6.
    if (int* flag = LoggedInfoFlag(kind))
        *flag = 1;
    return kConnected;
}

// Filters twice: by the mode in the resource list, then by the mode from a fresh check. Stops at
// the first failure and returns false; connections made before it stay. With A listed as 1 and B
// and C as 2, and checks giving B 3 and C 1, only B is connected and count is 1.
bool CQDEDServerEnvInfo::ConnectAllNoAuth(int* count) {
    LUMCArray<LUMCString, const LUMCString&> names, comments, kindNames;
    LUMCArray<unsigned int, unsigned int> kinds, listedModes;
    if (ListResources(&names, &comments, &kindNames, &kinds, &listedModes) == 0)
        return false;
    // Counted in a local so that *count is written only when the whole list has gone through.
    int connected = 0;
    for (int i = 0; i < names.GetSize(); ++i) {
        // A resource listed as needing user and password is passed over without the cost of a
        // check.
        if (listedModes.GetAt(i) == kModeUserAndPassword)
            continue;
        const int kind = static_cast<int>(kinds.GetAt(i));
        int status = 0, mode = 0, nameMode = 0, pwMode = 0, optMode = 0;
        LUMCString registeredUser;
        if (CheckResourceConnection(names.GetAt(i), kind, &status, &mode, &nameMode, &registeredUser, &pwMode,
                                    &optMode) == 0)
            return false;
        // Only the mode decides here. The status is not consulted, so a second run sends the
        // connect requests again.
        if (mode != kModeNeither)
            continue;
        if (RequestConnect(names.GetAt(i), kind, LUMCString(), pwMode, LUMCString(), LUMCString()) == 0)
            return false;
        ++connected;
    }
    *count = connected;
    return true;
}

// ---- The session's connections -------------------------------------------------------------------

void CZovEdizSession::ConnectResource(CString& name, int kind, CString& user, CString& password, CString& option) {
    ConnectResource(static_cast<const char*>(name), kind, static_cast<const char*>(user),
                    static_cast<const char*>(password), static_cast<const char*>(option));
}

void CZovEdizSession::ConnectResource(const char* name, int kind, const char* user, const char* password,
                                      const char* option) {
    // The overload below takes non-const references, so the arguments have to be named strings and
    // not temporaries.
    LUMCString n(name), u(user), p(password), o(option);
    const WipedOnExit wipe{p};
    ConnectResource(n, kind, u, p, o);
}

void CZovEdizSession::ConnectResource(LUMCString& name, int kind, LUMCString& user, LUMCString& password,
                                      LUMCString& option) {
    KestApiTrace(this, this, KEST_TRACE_START_FUNCTION, kTraceConnectResource, "CZovEdizSession::ConnectResource",
                 "(%s,%d,%s,xxxx,%s)", Text(name), kind, Text(user), Text(option));
    RequireContext(kTraceConnectResource);
    // Done before the first request, so that a server message thrown further down belongs to this
    // connect and not to an earlier call.
    ClearServerMessage();
    if (!IsOpened()) {
        KestApiTrace(this, this, KEST_TRACE_ERROR, kTraceConnectResource, "CZovEdizSession::ConnectResource", "%s",
                     "KEST_ERROR_CONNECT");
        // No request was made, so the text comes from the message resources and the flag is false.
        // The throws that carry the server's own message pass true.
        throw CZovEdizException(CQDEDApiResource::LUMAPI_LoadString(m_cvt, "LUM45111I", "", ""), false,
                                KEST_ERROR_CONNECT);
    }
    // Refuses a resource that is not on the server's list before any check is sent. If reading the
    // list fails, the exception from GetResourceList goes to the caller.
    if (m_kind == kListCheckingClient) {
        LUMCArray<LUMCString, const LUMCString&> names, comments;
        LUMCArray<unsigned int, unsigned int> kinds, modes;
        GetResourceList(&names, &comments, &kinds, &modes);
        bool listed = false;
        // Name and kind must match in the same entry, and the name comparison is exact: "csv" does
        // not match "CSV".
        for (int i = 0; i < names.GetSize() && i < kinds.GetSize() && !listed; ++i)
            listed = names.GetAt(i) == name && static_cast<int>(kinds.GetAt(i)) == kind;
        if (!listed)
            throw CZovEdizException("", false, KEST_ERROR_CONNECT);
    }
    switch (m_envInfo.ConnectWithCheck(name, kind, user, password, option)) {
    case kAlreadyConnected:
        KestApiTrace(this, this, KEST_TRACE_ERROR, kTraceConnectResource, "CZovEdizSession::ConnectResource", "%s",
                     "KEST_ERROR_RECONNECT");
        throw CZovEdizException("", false, KEST_ERROR_RECONNECT);
    // The braces give text its own scope; without them the jump to default would cross its
    // initialization, which C++ rejects.
    case kConnectFailed: {
        KestApiTrace(this, this, KEST_TRACE_ERROR, kTraceConnectResource, "CZovEdizSession::ConnectResource", "%s",
                     "KEST_ERROR_CONNECT2");
        const LUMCString text(GetServerMessage());
        throw CZovEdizException(text, true, KEST_ERROR_CONNECT);
    }
    default:
        break;
    }
    KestApiTrace(this, this, KEST_TRACE_END_FUNCTION, kTraceConnectResource, "CZovEdizSession::ConnectResource", "%s",
                 "");
}

void CZovEdizSession::ConnectResourceNoAuth() {
    // The other overload writes and reads through its pointer, so it needs a real variable even
    // when the count is not wanted.
    int dropped = 0;
    ConnectResourceNoAuth(&dropped);
}

void CZovEdizSession::ConnectResourceNoAuth(int* count) {
    KestApiTrace(this, this, KEST_TRACE_START_FUNCTION, kTraceConnectResourceNoAuth,
                 "CZovEdizSession::ConnectResourceNoAuth", "%s", "");
    if (!IsOpened()) {
        RequireContext(kTraceConnectResourceNoAuth);
        KestApiTrace(this, this, KEST_TRACE_ERROR, kTraceConnectResourceNoAuth,
                     "CZovEdizSession::ConnectResourceNoAuth", "%s", "KEST_ERROR_SESSION");
        // A closed session gives KEST_ERROR_SESSION here, while ConnectResource reports
        // KEST_ERROR_CONNECT for the same state.
        throw CZovEdizException("", false, KEST_ERROR_SESSION);
    }
    if (!m_envInfo.ConnectAllNoAuth(count)) {
        KestApiTrace(this, this, KEST_TRACE_ERROR, kTraceConnectResourceNoAuth,
                     "CZovEdizSession::ConnectResourceNoAuth", "%s", "KEST_ERROR_CONNECT");
        const LUMCString text(GetServerMessage());
        // *count has not been written at this point, though some resources may already be
        // connected.
        throw CZovEdizException(text, true, KEST_ERROR_CONNECT);
    }
    KestApiTrace(this, this, KEST_TRACE_END_FUNCTION, kTraceConnectResourceNoAuth,
                 "CZovEdizSession::ConnectResourceNoAuth", "connect_num:%d", *count);
}

// Passes the request straight on: no check, no mode table, and the caller chooses the password
// mode. A refusal comes back as 0 and not as an exception, and an earlier server message is not
// cleared.
int CZovEdizSession::ConnectDB(LUMCString name, long kind, LUMCString user, long passwordMode, LUMCString password,
                               LUMCString option) {
    const WipedOnExit wipe{password};
    return m_envInfo.RequestConnect(name, static_cast<int32_t>(kind), user, static_cast<int32_t>(passwordMode),
                                    password, option);
}

int CZovEdizSession::ConnectDB(CString name, long kind, CString user, long passwordMode, CString password,
                               CString option) {
    // Named, unlike the other converted arguments, so that the guard has a string to overwrite
    // after the call.
    LUMCString copy(static_cast<const char*>(password));
    const WipedOnExit wipe{copy};
    return ConnectDB(MfcToLumc(name), kind, MfcToLumc(user), passwordMode, copy, MfcToLumc(option));
}

int CZovEdizSession::GetConnectMode(LUMCString name, long kind) {
    return m_envInfo.GetConnectMode(name, static_cast<int32_t>(kind));
}

int CZovEdizSession::GetConnectMode(CString name, long kind) {
    return GetConnectMode(MfcToLumc(name), kind);
}

bool CZovEdizSession::IsOracleEnable() {
    KestApiTrace(this, this, KEST_TRACE_START_FUNCTION, kTraceIsOracleEnable, "CZovEdizSession::IsOracleEnable", "%s",
                 "");
    // Tests one bit of a word held in the session's environment info; no request goes to the
    // server.
    const bool enabled = (m_envInfo.oracleWord & kDbUsable) != 0;
    KestApiTrace(this, this, KEST_TRACE_END_FUNCTION, kTraceIsOracleEnable, "CZovEdizSession::IsOracleEnable", "%s",
                 enabled ? "r:true" : "r:false");
    return enabled;
}

int CZovEdizSession::IsMasking() {
    if (m_maskingState == kMaskingUnread) {
        LUMCString value;
        CQDEIGetInfo().GetEnvValue(m_cvt, &m_messages, LUMCString("QD_DATAMASKING"), &value);
        // Looks at the first two characters without regard to case: "on" and "ONLY" switch masking
        // on, while "O" and "OFF" do not. Either outcome replaces the unread state, so the
        // variable is not asked for again.
        m_maskingState = value.Left(2).CompareNoCase("ON") == 0 ? kMaskingOn : kMaskingOff;
    }
    return m_maskingState == kMaskingOn ? 1 : 0;
}

LUMCString CZovEdizSession::GetBaseUserID() const {
    return m_envInfo.baseUserId;
}

// Changes the stored id; nothing is sent to the server.
void CZovEdizSession::SetBaseUserID(LUMCString id) {
    m_envInfo.baseUserId = id;
}
