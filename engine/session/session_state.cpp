// The connection-state and capability queries of the session: each reads the server-environment info
// as the logon's set-up, the base check and the connections left it, and sends nothing.
#include "session/serverenv.h"
#include "session/session.h"

namespace {

// The base kinds in the order the base database is looked for.
constexpr int kBaseOrder[] = {kDbKindPellarine, kDbKindOracle, kDbKindSqlServer, kDbKindIngres};

// Bits of the cube and XML-mart words.
constexpr int kCubeUsable = 0x1;
constexpr int kCubeCreatable = 0x20;
constexpr int kXmlMartCreatable = 0x40;

// Connection states of a database kind.
constexpr int kStateNotLoggedOn = 1;
constexpr int kStateNotUsable = 2;
// Equal to kStateNotUsable, so a 2 means not usable in either set; 3 comes only from the remote
// query, and the per-kind queries never return it.
constexpr int kStateRemoteNotUsable = 2;
constexpr int kStateRemoteUsable = 3;
constexpr int kStateConnected = 6;
constexpr int kStateSecondForm = 7;
constexpr int kStateFirstForm = 8;

// The order of the tests decides the answer, since each one hides those after it. A kind whose
// usable bit is clear reports 2 even when loggedInfo is nonzero, and before logon the word is not
// looked at.
int ConnectionState(bool loggedOn, int word, int loggedInfo) {
    if (!loggedOn)
        return kStateNotLoggedOn;
    if ((word & kDbUsable) == 0)
        return kStateNotUsable;
    if (loggedInfo != 0)
        return kStateConnected;
    // The form bit matters only for a usable kind with no connection: set gives 7, clear gives 8.
    return (word & kDbSecondForm) != 0 ? kStateSecondForm : kStateFirstForm;
}

// The capability word of a base kind.
int BaseWord(const CQDEDServerEnvInfo& env, int kind) {
    switch (kind) {
    case kDbKindPellarine:
        return env.pellarineWord;
    case kDbKindOracle:
        return env.oracleWord;
    case kDbKindSqlServer:
        return env.sqlServerWord;
    // Ingres has no case of its own, so a kind added to kBaseOrder without a case here would
    // silently read the Ingres word.
    default:
        return env.ingresWord;
    }
}

} // namespace

int CZovEdizSession::GetRemoteDataBaseConnection() const {
    if (m_server.IsLoggedOn() == 0)
        return kStateNotLoggedOn;
    return (m_envInfo.remoteAccessWord & kRemoteUsable) != 0 ? kStateRemoteUsable : kStateRemoteNotUsable;
}

// Returns the masked bit itself, not 1, so callers must test for nonzero. There is no logon check
// either: the answer is as current as the word. The same holds for the mart and cube queries
// below.
int CZovEdizSession::IsRdaUidReqired() const {
    return m_envInfo.remoteAccessWord & kRemoteNeedsUser;
}

int CZovEdizSession::IsGsRdaUidReqired() const {
    return m_envInfo.remoteAccessWord & kRemoteKindsNeedUser;
}

// The first kind in kBaseOrder with the base bit wins if several have it. None is reported as -1
// because 0 is a real answer, the Pellarine base.
int CZovEdizSession::GetBaseDBMS() const {
    for (int kind : kBaseOrder)
        if ((BaseWord(m_envInfo, kind) & kDbBase) != 0)
            return kind;
    return -1;
}

// The loggedInfo slot is picked by hand: 1 for Oracle, 2 here, 3 for Ingres. It must belong to the
// same kind as the word, or one kind's connection would show up as another's.
int CZovEdizSession::GetSqlServerConnection() const {
    return ConnectionState(m_server.IsLoggedOn() != 0, m_envInfo.sqlServerWord, m_envInfo.loggedInfo[2]);
}

int CZovEdizSession::GetOracleConnection() const {
    return ConnectionState(m_server.IsLoggedOn() != 0, m_envInfo.oracleWord, m_envInfo.loggedInfo[1]);
}

int CZovEdizSession::GetIngresConnection() const {
    return ConnectionState(m_server.IsLoggedOn() != 0, m_envInfo.ingresWord, m_envInfo.loggedInfo[3]);
}

int CZovEdizSession::IsEssbaseMartEnable() const {
    return m_envInfo.essbaseWord & kDbMarts;
}

int CZovEdizSession::IsPellarineMartEnable() const {
    return m_envInfo.pellarineWord & kDbMarts;
}

int CZovEdizSession::IsOracleMartEnable() const {
    return m_envInfo.oracleWord & kDbMarts;
}

int CZovEdizSession::IsSqlsvMartEnable() const {
    return m_envInfo.sqlServerWord & kDbMarts;
}

int CZovEdizSession::IsSybaseMartEnable() const {
    return m_envInfo.sybaseWord & kDbMarts;
}

int CZovEdizSession::IsPowerCubeMartEnable() const {
    return m_envInfo.powerCubeWord & kDbMarts;
}

// The cube word mixes its own bits, 0x1 and 0x20, with the kDbMarts bit that the other words
// share.
int CZovEdizSession::IsPowerCubeEnable() const {
    return m_envInfo.powerCubeWord & kCubeUsable;
}

int CZovEdizSession::IsPowerCubeCreatable() const {
    return m_envInfo.powerCubeWord & kCubeCreatable;
}

int CZovEdizSession::IsXMLMartEnable() const {
    return m_envInfo.xmlMartWord & kDbMarts;
}

int CZovEdizSession::IsXMLMartCreatable() const {
    return m_envInfo.xmlMartWord & kXmlMartCreatable;
}

int CZovEdizSession::CanUseTloader() const {
    return m_envInfo.tloader;
}

int CZovEdizSession::CanUseParallelServer() const {
    return m_envInfo.parallelServer;
}

int CZovEdizSession::GetUserIDMode() const {
    return m_envInfo.userIdMode;
}

int CZovEdizSession::GetPasswdMode() const {
    return m_envInfo.passwordMode;
}

LUMCString CZovEdizSession::GetBaseName() const {
    return m_envInfo.baseName;
}

// The stored kind code, whereas GetBaseDBMS derives its answer from the base bits of the words;
// the two are separate fields and must be set together.
long CZovEdizSession::GetDBKindCode() const {
    return m_envInfo.baseDbKind;
}

int CZovEdizSession::GetIsCanCreateTempTable() const {
    return m_envInfo.canCreateWorkTables;
}

long CZovEdizSession::GetUserType() const {
    return m_envInfo.userType;
}

// A 1 here does not prove that a work-table area exists: it is also the value before logon.
// GetIsCanCreateTempTable tells the two apart.
long CZovEdizSession::GetTempTableDbKind() const {
    return m_envInfo.workTableDbKind;
}

LUMCString CZovEdizSession::GetTempTableDbName() const {
    return m_envInfo.workTableDbName;
}

LUMCString CZovEdizSession::GetTempTableDbspName() const {
    return m_envInfo.workTableDbSpaceName;
}

LUMCString CZovEdizSession::GetTempTableScmName() const {
    return m_envInfo.workTableSchemaName;
}

LUMCString CZovEdizSession::GetTempTableScmComment() const {
    return m_envInfo.workTableSchemaComment;
}
