// Base-database and remote-database connections: the Oracle and SQL Server connects (through the base
// resource on newer servers, else the older connect requests), the connect of the base database by
// kind, and the remote databases that the server reaches through its remote-database-access facility.
//
// The base connect takes what the logon learnt of the base (its name, kind code, user id, user-id and
// password modes) and goes through the resource connect request. The passwords travel in the clear
// inside the connect requests (2207, 2214, 2274) and the remote check (2204): the server takes them
// so. They are never formatted into a trace; the copies made here (the engine strings of a C-string
// or MFC caller) are overwritten before they are freed. The blank-or-caller choice of the remote check
// points at the caller's text or a literal and copies nothing.
#include <cstring>

#include "lumcmfc_convert.h"
#include "session/apitrace.h"
#include "session/exception.h"
#include "session/serverenv.h"
#include "session/session.h"
#include "session_internal.h"

namespace lumd {
namespace {

constexpr unsigned kTraceConnectOracle = 1013;
constexpr unsigned kTraceConnectSQLServer = 1014;
constexpr unsigned kTraceConnectRDA = 1015;
constexpr unsigned kTraceConnectBaseDBMS = 1017;
constexpr unsigned kTraceConnectBaseDBMSAny = 1026;

constexpr int kErrorServer = 8;  // KEST_ERROR_SERVER
constexpr int kErrorDbKind = 30; // KEST_ERROR_DBKIND

// From this version on the base database is connected through the base resource.
constexpr int32_t kBaseResourceServer = 30200000;
// The connection state of a connected kind.
constexpr int kStateConnected = 6;
// The user-id mode that sends the base user id, and the password modes of the retry.
constexpr int kBaseUserIdMode = 1;
constexpr int kFirstPasswordMode = 1;
constexpr int kRetryPasswordMode = 2;
// The older connect requests' mode field.
constexpr int16_t kFirstFormSwitch = 1;
constexpr int16_t kSecondFormSwitch = 0;
// The longest user name and password of a remote connect, in bytes.
constexpr int kRemoteTextLimit = 512;
// The remote kinds that send a one-blank user and password unless user ids are required for them.
constexpr unsigned kBlankUserKindA = 4;
constexpr unsigned kBlankUserKindB = 5;
constexpr const char* kBlank = " ";

const char* Text(const LUMCString& text) {
    return text;
}

using ConnectRequest = decltype(&DICAPConnectOracle);

// Sends an older connect request until the client function reports it done.
int RequestBaseConnect(CQDEDServerEnvInfo& info, ConnectRequest request, int word, const char* user,
                       const char* password) {
    const int16_t form = (word & kDbSecondForm) == 0 ? kFirstFormSwitch : kSecondFormSwitch;
    DictionaryAnswer answer;
    uint32_t done = 0, jobId = 0;
    do {
        request(static_cast<PUMCVT*>(info.session->GetCVT()), &answer.rcode, &done, &jobId, user, password, form,
                answer.msgId, answer.msgText);
    } while (answer.rcode == 0 && done == 0);
    if (answer.rcode != 0) {
        Register(info.session->GetRegMegPtr(), answer);
        return 0;
    }
    return 1;
}

// What differs between the Oracle and the SQL Server connect.
struct BaseKind {
    unsigned functionId;
    const char* function;
    int kind;
    int CQDEDServerEnvInfo::*word;
    int (CZovEdizSession::*state)() const;
    // The older connect request with the caller's user and password.
    int (*request)(CZovEdizSession& session, const LUMCString& user, const char* password);
};

[[noreturn]] void Refuse(CZovEdizSession& session, unsigned functionId, const char* function, const char* record,
                         int code, bool onServer) {
    KestApiTrace(&session, &session, KEST_TRACE_ERROR, functionId, function, "%s", record);
    if (!onServer)
        throw CZovEdizException("", false, code);
    const LUMCString text(session.GetServerMessage());
    throw CZovEdizException(text, true, code);
}

// ConnectSQLServer and ConnectOracle, once the context is known to stand.
void ConnectKind(CZovEdizSession& session, const BaseKind& k, const LUMCString& user, const LUMCString& password) {
    CQDEDServerEnvInfo& info = *session.GetServerEnvInfo();
    const int word = info.*k.word;
    if (!session.IsOpened() || (word & kDbUsable) == 0)
        Refuse(session, k.functionId, k.function, "KEST_ERROR_CONNECT", KEST_ERROR_CONNECT, false);
    if ((session.*k.state)() == kStateConnected)
        Refuse(session, k.functionId, k.function, "KEST_ERROR_RECONNECT", KEST_ERROR_RECONNECT, false);
    session.ClearServerMessage();
    if (session.GetServerVersion() >= kBaseResourceServer && (word & kDbBase) != 0) {
        if (info.ConnectBaseResource(user, password, LUMCString()) == 0)
            Refuse(session, k.functionId, k.function, "KEST_ERROR_CONNECT2", KEST_ERROR_CONNECT, true);
    } else if (k.request(session, user, Text(password)) == 0) {
        Refuse(session, k.functionId, k.function, "KEST_ERROR_CONNECT3", KEST_ERROR_CONNECT, true);
    }
    *info.LoggedInfoFlag(k.kind) = 1;
    KestApiTrace(&session, &session, KEST_TRACE_END_FUNCTION, k.functionId, k.function, "%s", "");
}

const BaseKind kSqlServer{kTraceConnectSQLServer,
                          "CZovEdizSession::ConnectSQLServer",
                          kDbKindSqlServer,
                          &CQDEDServerEnvInfo::sqlServerWord,
                          &CZovEdizSession::GetSqlServerConnection,
                          [](CZovEdizSession& session, const LUMCString& user, const char* password) {
                              return session.GetServerEnvInfo()->RequestSQLServerConnect(Text(user), password);
                          }};

// The older Oracle connect goes out as the user the Oracle base names, when it names one.
const BaseKind kOracle{kTraceConnectOracle,
                       "CZovEdizSession::ConnectOracle",
                       kDbKindOracle,
                       &CQDEDServerEnvInfo::oracleWord,
                       &CZovEdizSession::GetOracleConnection,
                       [](CZovEdizSession& session, const LUMCString& user, const char* password) {
                           CQDEDServerEnvInfo& info = *session.GetServerEnvInfo();
                           LUMCString named;
                           const bool useNamed = info.WhoAmIInOracleBase(&named) != 0 && !named.IsEmpty();
                           return info.RequestOracleConnect(useNamed ? Text(named) : Text(user), password);
                       }};

} // namespace
} // namespace lumd

using namespace lumd;

// ---- The server-environment info's requests -----------------------------------------------------

int CQDEDServerEnvInfo::RequestOracleConnect(const char* user, const char* password) {
    return RequestBaseConnect(*this, &DICAPConnectOracle, oracleWord, user, password);
}

int CQDEDServerEnvInfo::RequestSQLServerConnect(const char* user, const char* password) {
    return RequestBaseConnect(*this, &DICAPConnectSQLServer, sqlServerWord, user, password);
}

int CQDEDServerEnvInfo::ConnectBaseResource(const LUMCString& user, const LUMCString& password,
                                            const LUMCString& option) {
    const LUMCString& sentUser = userIdMode == kBaseUserIdMode ? baseUserId : user;
    if (RequestConnect(baseName, baseDbKind, sentUser, passwordMode, password, option) != 0)
        return 1;
    if (passwordMode != kFirstPasswordMode)
        return 0;
    // The first failure's message stays registered: the buffer keeps the first message.
    return RequestConnect(baseName, baseDbKind, sentUser, kRetryPasswordMode, password, option);
}

int CQDEDServerEnvInfo::CheckResource(const char* user, const char* password, const char* resource,
                                      const char* connectType, const char* host, unsigned int port,
                                      const char* accessName, const char* codeType, unsigned int kind) {
    const bool blank =
        (kind == kBlankUserKindA || kind == kBlankUserKindB) && (remoteAccessWord & kRemoteKindsNeedUser) == 0;
    DictionaryAnswer answer;
    uint32_t done = 0;
    uint32_t requestId = static_cast<uint32_t>(requestIdWord);
    DICAPCheckResource(static_cast<PUMCVT*>(session->GetCVT()), &answer.rcode, &done, &requestId, resource, connectType,
                       host, static_cast<int32_t>(port), accessName, codeType, 0, blank ? kBlank : user,
                       blank ? kBlank : password, static_cast<int32_t>(kind), answer.msgId, answer.msgText);
    requestIdWord = static_cast<int>(requestId);
    if (answer.rcode != 0)
        Register(session->GetRegMegPtr(), answer);
    return answer.rcode;
}

// ---- Oracle and SQL Server ----------------------------------------------------------------------

void CZovEdizSession::ConnectSQLServer(const LUMCString& user, const LUMCString& password) {
    KestApiTrace(this, this, KEST_TRACE_START_FUNCTION, kTraceConnectSQLServer, kSqlServer.function, "(%s,xxxx)",
                 Text(user));
    RequireContext(kTraceConnectSQLServer);
    ConnectKind(*this, kSqlServer, user, password);
}

void CZovEdizSession::ConnectSQLServer(const CString& user, const CString& password) {
    ConnectSQLServer(static_cast<const char*>(user), static_cast<const char*>(password));
}

void CZovEdizSession::ConnectSQLServer(const char* user, const char* password) {
    LUMCString copy(password);
    const WipedOnExit wipe{copy};
    ConnectSQLServer(LUMCString(user), copy);
}

void CZovEdizSession::ConnectOracle(const LUMCString& user, const LUMCString& password) {
    KestApiTrace(this, this, KEST_TRACE_START_FUNCTION, kTraceConnectOracle, kOracle.function, "(%s,xxxx)", Text(user));
    RequireContext(kTraceConnectOracle);
    ConnectKind(*this, kOracle, user, password);
}

void CZovEdizSession::ConnectOracle(const CString& user, const CString& password) {
    ConnectOracle(static_cast<const char*>(user), static_cast<const char*>(password));
}

void CZovEdizSession::ConnectOracle(const char* user, const char* password) {
    LUMCString copy(password);
    const WipedOnExit wipe{copy};
    ConnectOracle(LUMCString(user), copy);
}

// ---- The base database --------------------------------------------------------------------------

void CZovEdizSession::ConnectBaseDBMS(int kind, const LUMCString& user, const LUMCString& password,
                                      LUMCString& option) {
    static constexpr const char* kFunction = "CZovEdizSession::ConnectBaseDBMS";
    KestApiTrace(this, this, KEST_TRACE_START_FUNCTION, kTraceConnectBaseDBMS, kFunction, "(%d,%s,xxxx,%s)", kind,
                 Text(user), Text(option));
    RequireContext(kTraceConnectBaseDBMS);
    const auto refuse = [&](const char* record, int code, bool onServer) {
        Refuse(*this, kTraceConnectBaseDBMS, kFunction, record, code, onServer);
    };
    if (!IsOpened())
        refuse("KEST_ERROR_CONNECT", KEST_ERROR_CONNECT, false);
    int word = 0, state = 0;
    switch (kind) {
    case kDbKindOracle:
        word = m_envInfo.oracleWord;
        state = GetOracleConnection();
        break;
    case kDbKindSqlServer:
        word = m_envInfo.sqlServerWord;
        state = GetSqlServerConnection();
        break;
    case kDbKindIngres:
        word = m_envInfo.ingresWord;
        state = GetIngresConnection();
        break;
    default:
        refuse("KEST_ERROR_DBKIND2", kErrorDbKind, false);
    }
    if ((word & kDbBase) == 0)
        refuse("KEST_ERROR_DBKIND", kErrorDbKind, false);
    if ((word & kDbUsable) == 0)
        refuse("KEST_ERROR_CONNECT2", KEST_ERROR_CONNECT, false);
    if (state == kStateConnected)
        refuse("KEST_ERROR_RECONNECT", KEST_ERROR_RECONNECT, false);
    ClearServerMessage();
    if (m_envInfo.ConnectBaseResource(user, password, option) == 0)
        refuse("KEST_ERROR_CONNECT3", KEST_ERROR_CONNECT, true);
    *m_envInfo.LoggedInfoFlag(kind) = 1;
    KestApiTrace(this, this, KEST_TRACE_END_FUNCTION, kTraceConnectBaseDBMS, kFunction, "%s", "");
}

void CZovEdizSession::ConnectBaseDBMS(int kind, const char* user, const char* password, const char* option) {
    LUMCString copy(password), sentOption(option);
    const WipedOnExit wipe{copy};
    ConnectBaseDBMS(kind, LUMCString(user), copy, sentOption);
}

void CZovEdizSession::ConnectBaseDBMS(int kind, const CString& user, const CString& password, CString& option) {
    ConnectBaseDBMS(kind, static_cast<const char*>(user), static_cast<const char*>(password),
                    static_cast<const char*>(option));
}

void CZovEdizSession::ConnectBaseDBMS(const char* user, const char* password) {
    static constexpr const char* kFunction = "CZovEdizSession::ConnectBaseDBMS";
    KestApiTrace(this, this, KEST_TRACE_START_FUNCTION, kTraceConnectBaseDBMSAny, kFunction, "(%s,xxxx)",
                 user == nullptr ? "" : user);
    RequireContext(kTraceConnectBaseDBMSAny);
    // Kind 0 is the Pellarine base, or no base read at logon: there is nothing to connect.
    if (m_envInfo.baseDbKind != kDbKindPellarine)
        ConnectBaseDBMS(m_envInfo.baseDbKind, user, password, "");
    KestApiTrace(this, this, KEST_TRACE_END_FUNCTION, kTraceConnectBaseDBMSAny, kFunction, "%s", "");
}

// ---- Remote databases ---------------------------------------------------------------------------

void CZovEdizSession::ConnectRDA(const LUMCString& user, const LUMCString& password, const LUMCString& resource) {
    static constexpr const char* kFunction = "CZovEdizSession::ConnectRDA";
    KestApiTrace(this, this, KEST_TRACE_START_FUNCTION, kTraceConnectRDA, kFunction, "%s,xxxx,%s", Text(user),
                 Text(resource));
    RequireContext(kTraceConnectRDA);
    const auto refuse = [&](const char* record, int code, bool onServer) {
        Refuse(*this, kTraceConnectRDA, kFunction, record, code, onServer);
    };
    if (user.GetLength() > kRemoteTextLimit) {
        KestApiTrace(this, this, KEST_TRACE_ERROR, kTraceConnectRDA, kFunction, "KEST_ERROR_CONNECT ulen = %d",
                     user.GetLength());
        throw CZovEdizException("", false, KEST_ERROR_CONNECT);
    }
    if (password.GetLength() > kRemoteTextLimit) {
        KestApiTrace(this, this, KEST_TRACE_ERROR, kTraceConnectRDA, kFunction, "KEST_ERROR_CONNECT plen = %d",
                     password.GetLength());
        throw CZovEdizException("", false, KEST_ERROR_CONNECT);
    }
    if (!IsOpened() || (m_envInfo.remoteAccessWord & kRemoteUsable) == 0)
        refuse("KEST_ERROR_CONNECT", KEST_ERROR_CONNECT, false);
    for (const LUMCString& connected : m_envInfo.resourceNames)
        if (connected == resource)
            refuse("KEST_ERROR_RECONNECT", KEST_ERROR_RECONNECT, false);

    // A failing definition list ends like a missing definition: what was read before is searched.
    ClearServerMessage();
    LUMCArray<LUMCString, const LUMCString&> names, texts, connectTypes, hosts, accessNames, codeTypes;
    LUMCArray<unsigned int, unsigned int> ports, kinds;
    m_envInfo.ListRdaInfo(&names, &texts, &connectTypes, &hosts, &ports, &accessNames, &codeTypes, &kinds);
    int found = -1;
    for (int i = 0; i < names.GetSize() && found < 0; ++i)
        if (names.GetAt(i) == resource)
            found = i;
    if (found < 0)
        refuse("KEST_ERROR_SERVER", kErrorServer, false);

    ClearServerMessage();
    if (ConnectRemoteDataBase(Text(user), Text(password), Text(names.GetAt(found)), Text(connectTypes.GetAt(found)),
                              Text(hosts.GetAt(found)), ports.GetAt(found), Text(accessNames.GetAt(found)),
                              Text(codeTypes.GetAt(found)), kinds.GetAt(found)) == 0)
        refuse("KEST_ERROR_CONNECT2", KEST_ERROR_CONNECT, true);
    m_envInfo.resourceNames.Add(resource);
    KestApiTrace(this, this, KEST_TRACE_END_FUNCTION, kTraceConnectRDA, kFunction, "%s", "");
}

void CZovEdizSession::ConnectRDA(const CString& user, const CString& password, const CString& resource) {
    ConnectRDA(static_cast<const char*>(user), static_cast<const char*>(password), static_cast<const char*>(resource));
}

void CZovEdizSession::ConnectRDA(const char* user, const char* password, const char* resource) {
    LUMCString copy(password);
    const WipedOnExit wipe{copy};
    ConnectRDA(LUMCString(user), copy, LUMCString(resource));
}

int CZovEdizSession::ConnectRemoteDataBase(const char* user, const char* password, const char* resource,
                                           const char* connectType, const char* host, unsigned int port,
                                           const char* accessName, const char* codeType, unsigned int kind) {
    // Raises nothing: without a client context there is no server to ask.
    if (m_cvt == nullptr)
        return 0;
    ClearServerMessage();
    return m_envInfo.CheckResource(user, password, resource, connectType, host, port, accessName, codeType, kind) == 0
               ? 1
               : 0;
}
