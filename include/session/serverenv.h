// CQDEDServerEnvInfo: what the analysis server offers a session, learnt at logon (library LUM_D_9000).
//
// Every session embeds one. `CheckServerEnv` fills it right after the connection has logged on: the
// server version, a capability word per database kind, remote database access, the mart and cube
// capabilities, the base database (from 30200000 on) and, for a spreadsheet client, the character set
// of its raw data. The session's queries and its resource and base connections read and write the
// fields; they are valid while the session is logged on. `Reset` (at every set-up, logoff and failed
// logon) returns every field to its initial value except the session pointer.
//
// Requests go out with the owning session's client handle; a failing request's message is registered in
// the session's server-message buffer (first message wins). Used by one thread at a time, with its
// session.
#pragma once

#include <cstdint>

#include "engine/fwd.h"
#include "lumcarray.h"
#include "lumcstring.h"
#include "qv_export.h"

// Bits of the four capability words (Pellarine, Oracle, SQL Server, Ingres).
inline constexpr int32_t kDbUsable = 0x1;      // the database can be used
inline constexpr int32_t kDbSecondForm = 0x2;  // it offers the second connect form
inline constexpr int32_t kDbMarts = 0x4;       // marts can be made in it
inline constexpr int32_t kDbBase = 0x8;        // it is the base database of the server
// Bits of the remote-database-access word.
inline constexpr int32_t kRemoteUsable = 0x1;        // remote database access is usable
inline constexpr int32_t kRemoteNeedsUser = 0x2;     // it requires a user id
inline constexpr int32_t kRemoteKindsNeedUser = 0x10; // user ids are required for the remote kinds 4 and 5

// Database kind codes, shared by the logged-info flags, the base connection and the resource kinds.
inline constexpr int kDbKindPellarine = 0;
inline constexpr int kDbKindOracle = 1;
inline constexpr int kDbKindSqlServer = 4;
inline constexpr int kDbKindIngres = 6;

class QV_EXPORT CQDEDServerEnvInfo {
public:
    CQDEDServerEnvInfo(); // Reset, no session
    CQDEDServerEnvInfo(const CQDEDServerEnvInfo&) = default;
    CQDEDServerEnvInfo& operator=(const CQDEDServerEnvInfo&) = default;
    ~CQDEDServerEnvInfo() = default;

    // Every number 0 except the work-table database kind (1); every text and the resource names empty.
    // The session pointer stays.
    void Reset();
    // The set-up at logon: 1 when the server's environment is known, 0 when a request failed (its
    // message registered) or the server is older than 19970800 (nothing registered).
    int CheckServerEnv();
    // Reads the base database's connection data: the base kind's word gets the usable and base bits and
    // the base fields are stored. 1, or 0 with the message registered.
    int CheckBaseConnection();
    // Reads the user's work-table area. 1, or 0 with the message registered and nothing changed.
    int ReadUserInfo();

    // The logged-info flag of database kind 0, 1, 4 or 6 (other kinds: none, null).
    int* LoggedInfoFlag(int databaseKind);

    // Fields, in the order the session's queries know them.
    CZovEdizSession* session = nullptr;
    int requestIdWord = 0;
    int loggedInfo[4] = {}; // kinds 0, 1, 4, 6
    LUMCArray<LUMCString, const LUMCString&> resourceNames;
    int pellarineWord = 0;
    int oracleWord = 0;
    int sqlServerWord = 0;
    int remoteAccessWord = 0;
    int essbaseWord = 0;
    int powerCubeWord = 0;
    int xmlMartWord = 0;
    int sybaseWord = 0;
    int tloader = 0;
    int parallelServer = 0;
    int32_t serverVersion = 0;
    int ingresWord = 0;
    LUMCString baseUserId;
    int userIdMode = 0;
    int passwordMode = 0;
    int baseDbKind = 0;
    LUMCString baseName;
    int canCreateWorkTables = 0;
    int userType = 0;
    int workTableDbKind = 1;
    LUMCString workTableDbName;
    LUMCString workTableDbSpaceName;
    LUMCString workTableSchemaName;
    LUMCString workTableSchemaComment;

private:
    // Splits the environment descriptor into the capability words.
    void TakeDescriptor(int32_t access, int32_t descriptor);
    // The raw-data character set of a spreadsheet client with a Pellarine or Oracle base.
    void ChooseRawDataCharSet();
};
