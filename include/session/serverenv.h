// CQDEDServerEnvInfo: what the analysis server offers a session, learnt at logon (library LUM_D_9000).
//
// Every session embeds one. `CheckServerEnv` fills it right after the connection has logged on: the
// server version, a capability word per database kind, remote database access, the mart and cube
// capabilities, the base database (from 30200000 on) and, for a spreadsheet client, the character set
// of its raw data. The session's queries and its resource and base connections read and write the
// fields; they are valid while the session is logged on. `Reset` (at every set-up, logoff and failed
// logon) returns every field to its initial value except the session pointer and the
// resource names last handed to an MFC caller.
//
// Requests go out with the owning session's client handle; a failing request's message is registered in
// the session's server-message buffer (first message wins). Used by one thread at a time, with its
// session.
#pragma once

#include <cstdint>

#include "engine/fwd.h"
#include "lumcarray.h"
#include "lumcstring.h"
#include "mfc_types.h"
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

    // ---- Resource connections and the lists of the server's resources ---------------------------
    // Kind codes and modes are 32-bit; kinds other than 0, 1, 4, 6 and 8 pass to the server unchanged.
    // A resource's password travels in the clear inside the connect request (the server takes it so);
    // it never reaches a trace, and the local copies made on the way are overwritten.

    // Connects the resource; the option goes out only for kind 6 (Ingres), cut to 256 bytes. 1, or 0
    // with the message registered.
    int RequestConnect(LUMCString name, int kind, LUMCString user, int passwordMode, LUMCString password,
                       LUMCString option);
    // The first bytes of `source`, at most `limit`, without splitting a double-byte character of the
    // process's code page.
    static void CutToBytes(const LUMCString& source, LUMCString* destination, int limit);
    // What connecting the resource needs (connect status, connect mode 0..3, user-name mode, the
    // registered user name, password mode, option mode). 1, or 0 with the message registered.
    int CheckResourceConnection(const LUMCString& name, int kind, int* status, int* connectMode, int* userNameMode,
                                LUMCString* userName, int* passwordMode, int* optionMode);
    // The connect mode 0..3, or -1 for a failed check and for a mode outside 0..3.
    int GetConnectMode(LUMCString name, int kind);
    // 0 connected or nothing to connect, 1 already connected, 2 failed (message registered). A
    // connection of kind 0, 1 or 4 sets that kind's logged-info flag.
    int ConnectWithCheck(const LUMCString& name, int kind, const LUMCString& user, const LUMCString& password,
                         const LUMCString& option);
    // Connects every listed resource that needs neither user nor password; *count receives how many
    // (only on success). false at the first failure, whose message is registered; the resources
    // connected before it stay connected.
    bool ConnectAllNoAuth(int* count);
    // Appends every registered resource to the five arrays. 1 at the end of the list, 0 when a request
    // failed (message registered; what was read stays appended).
    int ListResources(LUMCArray<LUMCString, const LUMCString&>* names, LUMCArray<LUMCString, const LUMCString&>* comments,
                      LUMCArray<LUMCString, const LUMCString&>* kindNames, LUMCArray<unsigned int, unsigned int>* kindCodes,
                      LUMCArray<unsigned int, unsigned int>* connectModes);
    // Appends the usable remote resource definitions to the eight arrays and returns how many. The end
    // of the list and a failure both end it (messages registered). The stored user ids and passwords
    // the server hands along are not kept.
    int ListRdaInfo(LUMCArray<LUMCString, const LUMCString&>* names, LUMCArray<LUMCString, const LUMCString&>* texts,
                    LUMCArray<LUMCString, const LUMCString&>* connectTypes,
                    LUMCArray<LUMCString, const LUMCString&>* hostNames, LUMCArray<unsigned int, unsigned int>* ports,
                    LUMCArray<LUMCString, const LUMCString&>* accessNames,
                    LUMCArray<LUMCString, const LUMCString&>* codeTypes,
                    LUMCArray<unsigned int, unsigned int>* remoteKinds);
    // The session's user name in an Oracle base database (empty, and nothing asked, when Oracle is not
    // the base). 1, or 0 with the message registered.
    int WhoAmIInOracleBase(LUMCString* name);
    // The resource names handed out by the session's mfc_GetResourceName, valid until its next call or
    // the session's end; Reset leaves them.
    CStringArray mfcResourceNames;

    // ---- Base-database and remote-database connections ------------------------------------------
    // The older connect requests of an Oracle / SQL Server base (the mode field 1 when the kind's word
    // lacks the second connect form, else 0). 1 connected, or 0 with the message registered.
    int RequestOracleConnect(const char* user, const char* password);
    int RequestSQLServerConnect(const char* user, const char* password);
    // The server's check of a remote definition; remote kinds 4 and 5 send a one-blank user and
    // password unless the remote-access word requires user ids for them. The server's rcode (its
    // message registered when not 0).
    int CheckResource(const char* user, const char* password, const char* resource, const char* connectType,
                      const char* host, unsigned int port, const char* accessName, const char* codeType,
                      unsigned int kind);
    // Connects the base database through the base resource with the base fields read at logon (the
    // base user id replaces `user` under user-id mode 1); a failure under password mode 1 is sent once
    // more with password mode 2. 1, or 0 with the first failure's message registered.
    int ConnectBaseResource(const LUMCString& user, const LUMCString& password, const LUMCString& option);

private:
    // Splits the environment descriptor into the capability words.
    void TakeDescriptor(int32_t access, int32_t descriptor);
    // The raw-data character set of a spreadsheet client with a Pellarine or Oracle base.
    void ChooseRawDataCharSet();
};
