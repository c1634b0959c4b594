// CZovEdizSession: one session of a client with the analysis server (library LUM_D_9000).
//
// A client (the summary-report command, the scripting API, an outside program) creates a session with
// a mode and a client kind, opens it with a user, a password, a server name and an option, binds
// documents to it, runs its work through it and finally closes and deletes it. The session owns the
// client context of the engine base (started at construction, stopped at destruction), the server
// connection, the server-environment info, the server-message buffer, the list of bound documents
// (not owned), the thread gate and the execution-state block. The server access layer is called with
// its client handle and message buffer (GetCVT, GetRegMegPtr).
//
// Failures of Open, Close, SetLocale, SetDictionaryStatus, GetKestServerVersion, GetEnvValue and
// ReceiveMessage raise CZovEdizException; codes that stem from the server carry the on-server flag
// and the buffer's text. Logon returns a code and never raises. A session whose client context could
// not be started is unusable: Open, Close and GetEnvValue raise code 9 (KEST_ERROR_SESSION), IsOpened
// is false, and the destructor stops nothing.
//
// Every public method that touches the server writes API trace records under its own function id;
// passwords never reach a record, an exception text or the message buffer.
//
// Threads: a session serves one client thread at a time; long operations pass the gate (EnterThread,
// ExitThread). DoAttention and DoSetCompulsoryAttention are the only calls meant for a second thread.
// All logons of the process run one at a time. The engine base keeps one server path per process, so
// sessions of one process talk to one server.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

#include "engine/fwd.h"
#include "lumcarray.h"
#include "lumcstring.h"
#include "mfc_string.h"
#include "qv_export.h"
#include "serveraccess/regmessage.h"
#include "session/account.h"
#include "session/dbserver.h"
#include "session/serverenv.h"

// Exception codes the session raises (CZovEdizException); those above 69 have no KEST_ERROR_ name.
enum KestSessionError : int {
    KEST_SESSION_STATUS_REFUSED = 1, // the server refused the dictionary status
    KEST_ERROR_PELLARINE = 3,
    KEST_ERROR_ORACLE = 4,
    KEST_ERROR_SERVERENV = 5,
    KEST_ERROR_LOGON = 6,
    KEST_ERROR_CONNECT = 7,
    KEST_ERROR_SESSION = 9,
    KEST_ERROR_RECONNECT = 25,
    KEST_ERROR_PARAM = 38,
    KEST_SESSION_BUSY = 81,
    KEST_MESSAGE_NONE = 87,
    KEST_MESSAGE_FAILED = 88,
};

// The execute status of the execution-state block; the engine itself only ever sets the idle value.
enum EXECSTATE : int32_t { EXECSTATE_IDLE = 0 };

// The execution-state block: twelve 32-bit words through which a cancel request travels from the
// cancelling thread to the thread that polls a server command. Each word is written and read whole by
// either thread, so each is an atomic word (lock-free, the same 48 bytes).
struct KEST_EXECSTATE_STRUCT {
    std::atomic<int32_t> attention{0};             // 0: attention requested
    std::atomic<int32_t> compulsoryEnd{0};         // 1: forced end requested
    std::atomic<int32_t> executeStatus{0};         // 2: an EXECSTATE value
    std::atomic<int32_t> asyncMode{1};             // 3: 1 commands by send and poll, 0 synchronously
    std::atomic<int32_t> sending{0};               // 4: 1 while a command is being sent
    std::atomic<int32_t> attentionDisabled{0};     // 5: 1 makes AttnCommand send nothing
    std::atomic<int32_t> compulsoryEndDisabled{0}; // 6: 1 makes CompulsoryEndCommand send nothing
    std::atomic<int32_t> switch7{1};               // 7: further switch
    std::atomic<int32_t> switch8{1};               // 8: further switch
    std::atomic<int32_t> word9{0};                 // 9..11: further words
    std::atomic<int32_t> word10{0};
    std::atomic<int32_t> word11{0};
};
static_assert(std::atomic<int32_t>::is_always_lock_free, "the cancel words must be lock-free");
static_assert(sizeof(KEST_EXECSTATE_STRUCT) == 48, "twelve 32-bit words");

class QV_EXPORT CZovEdizSession {
public:
    // Mode 0 or 1 (other values: 1; 0 also makes the context the process's default), client kind 1..7
    // (others: 3). Starts the client context; a failed start raises nothing (see above).
    CZovEdizSession(int mode, int kind);
    CZovEdizSession(); // mode 0, kind 3
    CZovEdizSession(const CZovEdizSession&) = delete;
    CZovEdizSession& operator=(const CZovEdizSession&) = delete;
    // Closes the session (documents emptied, logged off) and stops the client context.
    virtual ~CZovEdizSession();

    // Logs on. Raises code 6 (server name over 19 characters, refused logon, SQL Server or Ingres base
    // not usable, dictionary exclusion refused), 38 (TAB in the user or option, option over 80
    // characters), 25 (already open), 3 and 4 (Pellarine or Oracle base not usable), 5 (server
    // environment unknown), 9 (no client context). A user name over 127 characters is cut.
    void Open(const LUMCString& user, const LUMCString& password, const LUMCString& server, const LUMCString& option);
    void Open(const CString& user, const CString& password, const CString& server, const CString& option);
    // Null pointers are empty texts.
    void Open(const char* user, const char* password, const char* server, const char* option);
    // 0 logged on; -2 / -3 Pellarine / Oracle base not usable; -4 logon or dictionary exclusion refused;
    // -5 server environment unknown; -6 / -7 SQL Server / Ingres base not usable.
    int Logon(const char* server, const char* logonId, const char* password);
    // Through the gate (code 81 at once when busy): Close_Internal.
    void Close();
    // Empties the bound documents, drops them and logs off.
    void Close_Internal();
    void Logoff();
    bool IsOpened();
    int IsLoggedon() const { return m_server.IsLoggedOn(); }

    // Documents bound to the session, in the order of registration; never owned. A close drops the
    // registrations but the documents stay bound; a session deleted before them empties and detaches
    // every document still bound to it, so that deleting them afterwards does not reach it.
    void AddDocument(CZovedizObject* document);
    void RemoveDocument(CZovedizObject* document);
    int GetDocumentCount() const { return static_cast<int>(m_documents.size()); }

    // The server-message buffer.
    void ClearServerMessage();
    void RegisterMessage(const char* messageId, const char* text);
    void SetServerMessage(const char* text);
    const char* GetServerMessage();
    CQDEDRegisterMessage* GetRegMegPtr() { return &m_messages; }
    // One pushed message of kind 1. Raises 7 (not open), 87 (none waiting), 88 (the server failed).
    void ReceiveMessage(std::string* first, std::string* second, bool* more);
    void ReceiveMessage_Internal(std::string* first, std::string* second, bool* more);

    void* GetCVT() const { return m_cvt; }
    void SetCVT(void* cvt) { m_cvt = cvt; }
    int GetMode() const { return m_mode; }
    int GetKestKind() const { return m_kind; }
    void SetKestKind(int kind) { m_kind = kind; }
    const char* GetServerName() const { return m_server.GetServerName(); }
    const char* GetUserNameA() const { return m_server.GetUser(); }
    const char* GetUID() const { return m_server.GetUID(); }
    const char* GetPassword() const { return m_server.GetPWD(); }
    int32_t GetServerVersion() const { return m_serverVersion; }
    void SetServerVersion(int32_t version) { m_serverVersion = version; }
    // Raises code 7 when not open.
    int32_t GetKestServerVersion();
    int32_t GetUserAuthority() const { return m_server.GetUserAuthority(); }
    int32_t GetInRecNumber() const { return m_server.GetInRecNumber(); }
    void SetCompulsoryEnd(int flag) { m_compulsoryEnd = flag; }
    int IsCompulsoryEnd() const { return m_compulsoryEnd; }
    int32_t GetRawDataCharSet() const { return m_rawDataCharSet; }
    // 0, 501, 502, 503 or 505 is stored (true); anything else keeps the old code (false).
    bool SetRawDataCharSet(int32_t code);
    void SetInternalErrorInfo(int code, LUMCString text);
    void GetInternalErrorInfo(int* code, LUMCString* text) const;
    int GetDictionaryStatus() const { return m_dictionaryStatus & 0xfff; }
    int GetTextDBKind() const { return m_dictionaryStatus & 0xf000; }
    // 0x1000 / 0x2000 set the text-database kind; 1 the status without a request; 2 and 3 tell the
    // server (open sessions, changed status only; its failure raises code 1 on server).
    void SetDictionaryStatus(int status);
    int GetLocale();
    // 0 English, 1 Japanese; other values raise code 38.
    void SetLocale(int locale);
    void SetLoggedInfo(int databaseKind);
    int GetErrFlgForFW() const { return m_errFlgForFW; }
    void SetErrFlgForFW(int flag) { m_errFlgForFW = flag; }
    int GetIsFormwright() const { return m_isFormwright; }
    void SetIsFormwright(int flag) { m_isFormwright = flag; }
    LUMCString GetSaveQdeName() const { return m_saveQdeName; }
    void SetSaveQdeName(LUMCString name) { m_saveQdeName = name; }
    LUMCString GetSaveCsvName() const { return m_saveCsvName; }
    void SetSaveCsvName(LUMCString name) { m_saveCsvName = name; }
    // A server environment value (empty when the server has none). Raises 9 (not open), 38 (null).
    void GetEnvValue(std::string name, std::string* value);
    // The server-environment info, for the session's queries and the connections.
    CQDEDServerEnvInfo* GetServerEnvInfo() { return &m_envInfo; }
    const CQDEDServerEnvInfo* GetServerEnvInfo() const { return &m_envInfo; }

    // The base-connection check again: 1 or 0 (message registered).
    int CheckBaseDB();
    // The user's work-table area: 1 or 0 (message registered).
    int GetUserInfo();

    // The thread gate: the busy flag is tested and set under the session lock, which is never held
    // across the long operation. 1 when the flag changed, 0 when it already had the value.
    int SetThreadInfo(int busy);
    int EnterThread() { return SetThreadInfo(1); } // 1 entered, 0 busy already
    void ExitThread() { SetThreadInfo(0); }
    KEST_EXECSTATE_STRUCT* GetExecStatePtr() { return &m_execState; }
    EXECSTATE GetExecuteStatus() const { return static_cast<EXECSTATE>(m_execState.executeStatus.load()); }
    void SetExecuteStatus(EXECSTATE status) { m_execState.executeStatus.store(status); }
    void DoAttention() { m_execState.attention.store(1); }
    void DoSetCompulsoryAttention();
    void SetDefaultExecuteStatus();

    // ---- Resource connections, the resource, user and remote-definition lists, connection state ----
    // Connects the server side to a registered resource. Raises 7 (not open, text of LUM45111I; for
    // client kind 3 a resource not listed with this name and kind; the check or connect failed, on
    // server), 25 (already connected), 49 (the list failed, on server), 9 (no client context). The
    // password is never traced ("xxxx"); it travels in the clear inside the connect request.
    void ConnectResource(LUMCString& name, int kind, LUMCString& user, LUMCString& password, LUMCString& option);
    void ConnectResource(const char* name, int kind, const char* user, const char* password, const char* option);
    void ConnectResource(CString& name, int kind, CString& user, CString& password, CString& option);
    // Connects every resource that needs no authentication; *count receives how many. Raises 9 (not
    // open), 7 (a request failed, on server; the resources connected before it stay connected).
    void ConnectResourceNoAuth(int* count);
    void ConnectResourceNoAuth();
    // The connect request as given: 1, or 0 with the message registered. No trace, no state check.
    int ConnectDB(LUMCString name, long kind, LUMCString user, long passwordMode, LUMCString password, LUMCString option);
    int ConnectDB(CString name, long kind, CString user, long passwordMode, CString password, CString option);
    // The resource's connect mode 0..3, or -1 (failed check, unknown mode).
    int GetConnectMode(LUMCString name, long kind);
    int GetConnectMode(CString name, long kind);
    bool IsOracleEnable();
    // 1 when the server masks data ("QD_DATAMASKING" beginning with "ON" in either case), read once
    // per logon.
    int IsMasking();
    LUMCString GetBaseUserID() const;
    void SetBaseUserID(LUMCString id);

    // The registered resources. The five-array form appends (1 read whole, 0 failed with the message
    // registered) and neither traces nor raises. The four-array forms empty their outputs, give a
    // resource without comment its name as comment and list only connect modes 1 and 2 (so that array
    // can be shorter); they raise 7 (not open), 49 (the list failed, on server; or a null output, with
    // the text of LUM45110I). The MFC five-array form returns 0 for a null output and changes nothing.
    int GetResourceList(LUMCArray<LUMCString, const LUMCString&>* names,
                        LUMCArray<LUMCString, const LUMCString&>* comments,
                        LUMCArray<LUMCString, const LUMCString&>* kindNames,
                        LUMCArray<unsigned int, unsigned int>* kindCodes,
                        LUMCArray<unsigned int, unsigned int>* connectModes);
    void GetResourceList(LUMCArray<LUMCString, const LUMCString&>* names,
                         LUMCArray<LUMCString, const LUMCString&>* comments,
                         LUMCArray<unsigned int, unsigned int>* kindCodes,
                         LUMCArray<unsigned int, unsigned int>* connectModes);
    void GetResourceList(CStringArray* names, CStringArray* comments, CUIntArray* kindCodes, CUIntArray* connectModes);
    void GetResourceList(std::vector<std::string>* names, std::vector<std::string>* comments,
                         std::vector<unsigned int>* kindCodes, std::vector<unsigned int>* connectModes);
    int GetResourceList(CStringArray* names, CStringArray* comments, CStringArray* kindNames, CUIntArray* kindCodes,
                        CUIntArray* connectModes);
    // The remote resources connected in this logon.
    LUMCArray<LUMCString, const LUMCString&>& GetResourceName() { return m_envInfo.resourceNames; }
    // The same names, valid until the next call or the session's end.
    CStringArray& mfc_GetResourceName();
    // Appends the usable remote resource definitions; the number appended (a failure ends the list,
    // its message registered). All eight outputs must be valid.
    int GetRdaInfo(LUMCArray<LUMCString, const LUMCString&>* names, LUMCArray<LUMCString, const LUMCString&>* texts,
                   LUMCArray<LUMCString, const LUMCString&>* connectTypes,
                   LUMCArray<LUMCString, const LUMCString&>* hostNames, LUMCArray<unsigned int, unsigned int>* ports,
                   LUMCArray<LUMCString, const LUMCString&>* accessNames,
                   LUMCArray<LUMCString, const LUMCString&>* codeTypes,
                   LUMCArray<unsigned int, unsigned int>* remoteKinds);
    // The MFC form empties its outputs first.
    int GetRdaInfo(CStringArray* names, CStringArray* texts, CStringArray* connectTypes, CStringArray* hostNames,
                   CUIntArray* ports, CStringArray* accessNames, CStringArray* codeTypes, CUIntArray* remoteKinds);
    // One user of the server per call: *cursor 0 starts the list, *rcode 10 ends it (cursor back at 0);
    // option 1 closes it early (rcode 0, the outputs as they were). Raises 9 (not open), 82 (server
    // older than 60200000), 130 (the server failed, on server; the text ends in "(rcode)").
    void GetUserList(long* rcode, long* cursor, int option, int kind, int targetId, int* type, int* id,
                     std::string* name, std::string* comment);
    // The user name in an Oracle base database: 1 (empty when Oracle is not the base), or 0 with the
    // message registered.
    int GetWhoAmIinOracleBase(LUMCString* name);
    int GetWhoAmIinOracleBase(CString* name);

    // Connection state and capabilities, read from the server-environment info (no request, no trace).
    // The bit queries give the masked bit itself. The connection states: 1 not logged on, 2 not
    // usable, 6 connected, 7 second connect form, 8 first connect form.
    int GetRemoteDataBaseConnection() const; // 1 not logged on, 3 remote access usable, else 2
    int IsRdaUidReqired() const;
    int IsGsRdaUidReqired() const;
    int GetBaseDBMS() const; // the base database's kind 0, 1, 4 or 6; -1 when there is none
    int GetSqlServerConnection() const;
    int GetOracleConnection() const;
    int GetIngresConnection() const;
    int IsEssbaseMartEnable() const;
    int IsPellarineMartEnable() const;
    int IsOracleMartEnable() const;
    int IsSqlsvMartEnable() const;
    int IsSybaseMartEnable() const;
    int IsPowerCubeMartEnable() const;
    int IsPowerCubeEnable() const;
    int IsPowerCubeCreatable() const;
    int IsXMLMartEnable() const;
    int IsXMLMartCreatable() const;
    int CanUseTloader() const;
    int CanUseParallelServer() const;
    int GetUserIDMode() const;
    int GetPasswdMode() const;
    LUMCString GetBaseName() const;
    long GetDBKindCode() const;
    int GetIsCanCreateTempTable() const;
    long GetUserType() const;
    long GetTempTableDbKind() const;
    LUMCString GetTempTableDbName() const;
    LUMCString GetTempTableDbspName() const;
    LUMCString GetTempTableScmName() const;
    LUMCString GetTempTableScmComment() const;

    // ---- Server commands, server data segments and cancel -------------------------------------------
    // The connection's commands (CQDEDBServer::ExecCmd and the rest, same codes). SendCommand holds
    // word 4 of the execution-state block at 1 while it runs; AttnCommand and CompulsoryEndCommand send
    // nothing and return 0 while word 5 or word 6 is set.
    unsigned ExecuteCommand(const char* command, long* returnValue, const char* schema, const char* table);
    unsigned SendCommand(const char* command, const char* schema, const char* table);
    unsigned WaitCommand(long* done);
    unsigned AttnCommand();
    unsigned CompulsoryEndCommand();
    // Word 3 set: SendCommand, then a poll every 100 ms until the command ends (0), the server ends it
    // (25) or fails (99); a requested cancel (word 0 or 1) sends one attention, and a forced end
    // (word 1) then ends the command by force and returns 24. Word 3 clear: ExecuteCommand, the cancel
    // words unread. *returnValue is filled only synchronously. Cancel requests come from any thread
    // through DoAttention and DoSetCompulsoryAttention; the signals go out from this thread.
    unsigned ExecuteCommandEx(const char* command, long* returnValue, const char* schema, const char* table);
    // CQDEDBServer::GetSegment and FreeSegment (the outcome of the free is not handed out).
    int GetSegment(const char* name, long* length, char** address);
    void FreeSegment(const char* name, char* address);

    // ---- Base-database and remote-database connections, integrated logon ----------------------
    // The base and remote database passwords travel in the clear inside the connect and check requests
    // (the server takes them so); they are never traced ("xxxx"), and the local copies are overwritten.
    // Connects SQL Server / Oracle: through the base resource on servers from 30200000 on when the kind
    // is the base, else with the older connect request (Oracle: as the user the Oracle base names, when
    // it names one). Raises 7 (not open, not usable; the connect failed, on server), 25 (connected
    // already), 9 (no client context).
    void ConnectSQLServer(const LUMCString& user, const LUMCString& password);
    void ConnectSQLServer(const CString& user, const CString& password);
    void ConnectSQLServer(const char* user, const char* password);
    void ConnectOracle(const LUMCString& user, const LUMCString& password);
    void ConnectOracle(const CString& user, const CString& password);
    void ConnectOracle(const char* user, const char* password);
    // Connects the base database of kind 1, 4 or 6 through the base resource; the option is sent for
    // kind 6 only and never changed. Raises 7 (not open; not usable; the connect failed, on server),
    // 30 (another kind, or not the base), 25 (connected already), 9 (no client context).
    void ConnectBaseDBMS(int kind, const LUMCString& user, const LUMCString& password, LUMCString& option);
    void ConnectBaseDBMS(int kind, const char* user, const char* password, const char* option);
    void ConnectBaseDBMS(int kind, const CString& user, const CString& password, CString& option);
    // Connects whatever the base database is; nothing when its kind code is 0.
    void ConnectBaseDBMS(const char* user, const char* password);
    // Connects a remote resource by its definition's name; the name joins GetResourceName. Raises 7
    // (user or password over 512 bytes; not open or remote access not usable; the server rejected it,
    // on server), 25 (connected already in this logon), 8 (no definition of that name), 9.
    void ConnectRDA(const LUMCString& user, const LUMCString& password, const LUMCString& resource);
    void ConnectRDA(const CString& user, const CString& password, const CString& resource);
    void ConnectRDA(const char* user, const char* password, const char* resource);
    // The server's check of a remote definition: 1 accepted, 0 refused (message registered). Raises
    // nothing, traces nothing.
    int ConnectRemoteDataBase(const char* user, const char* password, const char* resource, const char* connectType,
                              const char* host, unsigned int port, const char* accessName, const char* codeType,
                              unsigned int kind);
    // Logs on, reads the user's account and groups and logs off again: the session is closed when these
    // return or raise past the logon. The Kest form empties the user name and comment and appends the
    // groups; the account form replaces the account's groups. Raises 38 (a null output, before the
    // logon), what Open raises, 82 (server older than 40300020), 6 (the account request failed, on
    // server, with its message).
    void IntegratedLogon(const char* user, const char* password, const char* server, CKestIntegratedAccount* account,
                         const char* option);
    void IntegratedLogonKest(const char* user, const char* password, const char* server, int* userId,
                             std::string* userName, std::string* userComment, std::vector<int>* groupIds,
                             std::vector<std::string>* groupNames, std::vector<std::string>* groupComments,
                             const char* option);

    // ---- The wait for a command started by SendCommand (ExecuteCommandEx and the command objects) ----
    // Polls every 100 ms until the command ends (0), the server ends it (25) or fails (99); a requested
    // cancel (word 0 or 1) sends one attention, and a forced end (word 1) then ends the command by force
    // and returns 24.
    unsigned WaitSentCommand();

private:
    // Raises code 9 after the ERROR record "INVALID CALL" when there is no client context.
    void RequireContext(unsigned functionId);
    // Unbinds every document still bound (the destructor's last step with documents).
    void DetachDocuments();

    void* m_cvt = nullptr; // a PUMCVT*
    CQDEDServerEnvInfo m_envInfo;
    CQDEDBServer m_server;
    LUMCArray<void*, void*> m_documents;
    // Every document bound to the session, registered or not (a close keeps them bound), until it
    // leaves (RemoveDocument).
    LUMCArray<void*, void*> m_boundDocuments;
    int32_t m_serverVersion = 0;
    int m_compulsoryEnd = 0;
    int m_maskingState = 3;
    CQDEDRegisterMessage m_messages;
    int m_mode = 0;
    int m_kind = 3;
    int m_dictionaryStatus = 1;
    std::mutex m_lock;
    int m_busy = 0;
    KEST_EXECSTATE_STRUCT m_execState;
    int32_t m_rawDataCharSet = 0;
    int m_internalErrorCode = 0;
    LUMCString m_internalErrorText;
    int m_errFlgForFW = 0;
    int m_isFormwright = 0;
    LUMCString m_saveQdeName;
    LUMCString m_saveCsvName;
};
