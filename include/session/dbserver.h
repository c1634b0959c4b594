// CQDEDBServer: the connection of one session to the analysis server (library LUM_D_9000).
//
// It logs on and off through the engine base and remembers the server name, the logon id, the
// server-side user name, the password, the user authority and the numbers that commands return. None of
// its methods raises: every failure that comes back with a server message is registered in the
// session's server-message buffer before the method returns its code:
//   0 success; 17 the path or logon step failed without a message block, or the version or
//   application-kind step failed (its message registered); 18 logoff failed without a message block;
//   26 the session has no client context; 99 failed with the server's message registered.
//
// The password is kept after logoff (the session hands it out with GetPassword); it never reaches a
// trace, an exception or the message buffer, and its bytes are overwritten when it is replaced and
// when the connection is destroyed. Copies copy every field, the password included.
//
// The connection is used only through its session, by one thread at a time; logons run under the
// session's process-wide logon lock.
#pragma once

#include <cstdint>

#include "engine/fwd.h"
#include "lumcstring.h"
#include "qv_export.h"

class QV_EXPORT CQDEDBServer {
public:
    CQDEDBServer();
    CQDEDBServer(const CQDEDBServer& other);
    CQDEDBServer& operator=(const CQDEDBServer& other);
    // Logs off when logged on (its messages are not registered: the session may be going too).
    ~CQDEDBServer();

    // Opens the path to `server`, logs `logonId` on with `password`, reads the server version, reports
    // the client's application kind (from 40200000 on) and asks who is logged on. Null texts keep the
    // stored ones. Always 0; the outcome is *rcode. After a failure no path stays open.
    int Logon(const char* server, const char* logonId, const char* password, int* rcode);
    // Ends the logon session and releases the path (always both); the first failure's code is kept.
    // 0 when not logged on.
    unsigned Logoff();

    const LUMCString& GetServerName() const { return m_serverName; }
    const LUMCString& GetUID() const { return m_logonId; }
    const LUMCString& GetUser() const { return m_userName; }
    const LUMCString& GetPWD() const { return m_password; }
    int IsLoggedOn() const { return m_loggedOn; }
    int32_t GetInRecNumber() const { return m_recordCount; }
    int32_t GetUserAuthority() const { return m_userAuthority; }
    void SetSession(CZovEdizSession* session) { m_session = session; }
    CZovEdizSession* GetSession() const { return m_session; }

    // ---- Server commands and server data segments ------------------------------------------------
    // When schema and table are both given and not empty, "DROP TABLE schema.table" runs first and its
    // failure is ignored; names that are not identifier-shaped (a blank, a quote, ';', ',', '.', '(',
    // ')', a control byte, "--", "/*" or a broken double-byte character) refuse the command with 24
    // and nothing is sent. Codes: 0 done; 24 failed without a message (or refused); 25 the server
    // ended the asynchronous command; 99 failed with the server's message registered.
    //
    // Runs the command and waits: *returnValue (when not null) gets the command's return value and
    // GetInRecNumber its record count. 0, 24 or 99.
    unsigned ExecCmd(const char* command, long* returnValue, const char* schema, const char* table);
    // Starts the command asynchronously; WaitCmd polls it. 0, 24 (refused names) or 99.
    unsigned SendCmd(const char* command, const char* schema, const char* table);
    // One poll of the command SendCmd started: *done 0 still running, 1 ended (other statuses leave
    // it). 0, 25 or 99.
    unsigned WaitCmd(long* done);
    // The attention key; CompCmd sends it too and gives the running command up, so the next command
    // goes out once the given-up command's answer is in. 0 sent, 1 the engine base failed.
    unsigned AttnCmd();
    unsigned CompCmd();
    // The named server data segment as a client segment (freed by FreeSegment): 1 with *length and
    // *address; 1 with length 0 and a null address when the server holds no such segment; 0 with
    // the message registered (length 0, null address) otherwise.
    int GetSegment(const char* name, long* length, char** address);
    // Frees the client segment `address` (may be null) and deletes the named segment on the server.
    // 1 deleted (or not there, or a server without deletion); 0 with the message registered.
    int FreeSegment(const char* name, char* address);

private:
    // Registers a message block's text under its id in the session's buffer. Returns 0.
    int MsgBox2(const char* text, const char* id);
    // The message block `*block` registered (when `keep`) and freed; true when there was one.
    bool TakeMessageBlock(void** block, bool keep);
    // Ends the logon session and releases the path after a failed logon step (messages freed).
    void DropLogonSession(bool endSession);
    unsigned LogoffSteps(bool registerMessages);
    void ReplacePassword(const char* password);

    LUMCString m_serverName;
    LUMCString m_logonId;
    LUMCString m_userName;
    LUMCString m_password;
    int m_loggedOn = 0;
    int32_t m_recordCount = 0;
    int32_t m_subJobId = 0;
    int32_t m_userAuthority = 0;
    CZovEdizSession* m_session = nullptr;
};
