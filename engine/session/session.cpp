// CZovEdizSession: construction, open and logon, close and logoff, the message buffer, the dictionary
// status, the thread gate and the accessors.
//
// Open checks what the client passed (server name, user name, option) before anything is sent, then
// logs on. Logon is the connection's logon under the process-wide logon lock, the server-environment
// set-up, the text-database mode, the base-database check and, from 30200000 on, the dictionary
// exclusions and the partial mode; every failure after the connection logged on logs it off again, so
// a failed open leaves no path behind. Close and Logoff undo the same in reverse.
#include "session/session.h"

#include <cstring>

#include "serveraccess/dictionaryinfo.h"
#include "serveraccess/getinfo.h"
#include "serveraccess/message.h"
#include "session/apiresource.h"
#include "session/apitrace.h"
#include "session/document_hook.h"
#include "session/exception.h"
#include "session_internal.h"

namespace lumd {

// A null text is offered with length 0, so strlen never sees a null pointer. What the buffer
// reports back is dropped; callers cannot learn whether the text was taken whole.
void Register(CQDEDRegisterMessage* messages, const char* id, const char* text) {
    int ignored = 0;
    const int offered = text == nullptr ? 0 : static_cast<int>(std::strlen(text));
    messages->RegisterMessage(&ignored, id, text, offered);
}

// One object for the whole process, created on first use. The constructor and Logon consult it,
// and a member left null means the normal path is taken.
Seams& TestSeams() {
    static Seams seams;
    return seams;
}

namespace {

// The limit is inclusive: 19 characters pass, 20 are refused. The text form below goes into the
// message and must be changed together with the number.
constexpr int kServerNameLimit = 19;
constexpr const char* kServerNameLimitText = "19";
constexpr int kUserNameLimit = 127;
constexpr int kOptionLimit = 80;
// Sessions of this kind read the user's data during Open, take the own-use dictionary status, and
// go back to idle in Close_Internal.
constexpr int kKindWithUserInfo = 6;

constexpr int kStatusIdle = 1;
constexpr int kStatusOwnUse = 2; // told to the server as 1
constexpr int kStatusShared = 3; // told to the server as 2
// These two share one int with the states above: the text-database mode sits in the bits of
// kTextDbMask, the state in those of kStatusMask. Text-database mode with a shared dictionary is
// 0x2003.
constexpr int kTextDbNormal = 0x1000;
constexpr int kTextDbMode = 0x2000;
constexpr int kStatusMask = 0xfff;
constexpr int kTextDbMask = 0xf000;

constexpr int kExclusionTake = 1;
constexpr int kExclusionRelease = 2;
constexpr int kExclusionDone = 1;
constexpr int kReceivedMessageKind = 1;

// The idle-kill state of the process: its operation and the value logoff sets.
constexpr uint32_t kIdleKillSet = 17;

// Message languages of the client context.
constexpr uint16_t kLanguageJapanese = 2;
constexpr uint16_t kLanguageEnglish = 3;

// Codes of Logon.
constexpr int kLogonPellarineBase = -2;
constexpr int kLogonOracleBase = -3;
// All failure codes are negative and success is 0, which is what Open tests.
constexpr int kLogonRefused = -4;
constexpr int kLogonServerEnv = -5;
constexpr int kLogonSqlServerBase = -6;
constexpr int kLogonIngresBase = -7;

// Every logon of the process, whatever the session, runs alone.
std::mutex& LogonLock() {
    // Being a function-local static, the mutex is constructed on first use and shared by all
    // sessions.
    static std::mutex lock;
    return lock;
}

// The exception code of a failed Logon.
int OpenFailureCode(int logon) {
    // Codes without a case of their own, such as -6 and -7 for the SQL Server and Ingres bases,
    // end as KEST_ERROR_LOGON.
    switch (logon) {
    case kLogonPellarineBase:
        return KEST_ERROR_PELLARINE;
    case kLogonOracleBase:
        return KEST_ERROR_ORACLE;
    case kLogonServerEnv:
        return KEST_ERROR_SERVERENV;
    default:
        return KEST_ERROR_LOGON;
    }
}

// 0 means that no character set has been chosen; the constructor and Logoff set it.
bool ValidRawDataCharSet(int32_t code) {
    for (int32_t known : {0, 501, 502, 503, 505})
        if (code == known)
            return true;
    return false;
}

// Forces the conversion to const char* for the trace calls, whose printf-style arguments would not
// convert the string object by themselves.
const char* Text(const LUMCString& text) {
    return text;
}

} // namespace
} // namespace lumd

using namespace lumd;

// ---- Construction and destruction ----------------------------------------------------------------

CZovEdizSession::CZovEdizSession(int mode, int kind) {
    KestApiTrace(this, this, KEST_TRACE_START_FUNCTION, kTraceConstructor, "CZovEdizSession::CZovEdizSession",
                 "(%d,%d)", mode, kind);
    // Out-of-range arguments are replaced, not refused: (5, 9) gives mode 1 and kind 3.
    m_mode = mode == 0 || mode == 1 ? mode : 1;
    m_kind = kind >= 1 && kind <= 7 ? kind : 3;
    m_dictionaryStatus = kStatusIdle;
    m_compulsoryEnd = 0;
    m_maskingState = 3;
    // CheckServerEnv and its helpers reach the client context and the message buffer through this
    // pointer, so it has to be set before any logon.
    m_envInfo.session = this;
    m_server.SetSession(this);
    uint32_t rc = 0;
    const auto start = TestSeams().clientStart != nullptr ? TestSeams().clientStart : &LumcStart;
    PUMCVT* cv = start(&rc, m_mode);
    // A failed start does not throw. The object exists without a context, IsOpened then reports
    // false, and Open throws through RequireContext.
    m_cvt = rc == 0 ? cv : nullptr;
    m_busy = 0;
    SetDefaultExecuteStatus();
    m_rawDataCharSet = 0;
    KestApiTrace(this, this, KEST_TRACE_END_FUNCTION, kTraceConstructor, "CZovEdizSession::CZovEdizSession", "%s", "");
}

CZovEdizSession::CZovEdizSession() : CZovEdizSession(0, 3) {}

// The order matters: documents are emptied while the server can still be reached, then comes the
// logoff, then the documents forget the session, and the client context, which all of this uses,
// stops last.
CZovEdizSession::~CZovEdizSession() {
    KestApiTrace(this, this, KEST_TRACE_START_FUNCTION, kTraceDestructor, "CZovEdizSession::~CZovEdizSession", "%s",
                 "");
    if (m_cvt == nullptr) {
        // A session without a client context never logged on: there is nothing to close or stop.
        KestApiTrace(this, this, KEST_TRACE_ERROR, kTraceDestructor, "CZovEdizSession::~CZovEdizSession", "%s",
                     "INVALID CALL");
        DetachDocuments();
        return;
    }
    // A document may outlive its session. Those a close left bound but no longer registered are
    // emptied too, while the session still talks to the server (their result tables end their
    // transactions, their work tables go), and then every document forgets the session.
    for (void* document : m_boundDocuments)
        AddDocument(static_cast<CZovedizObject*>(document));
    try {
        Close_Internal();
    } catch (const CZovEdizException&) {
        // A document that could not be emptied: the exception has traced itself, and a destructor
        // cannot hand it on. The logoff below still runs.
    }
    // If Close_Internal ran to its end it has called Logoff already; this covers an exception
    // thrown while the documents were being emptied.
    if (m_server.IsLoggedOn() != 0)
        Logoff();
    DetachDocuments();
    uint32_t rc = 0;
    LumcStop(static_cast<PUMCVT*>(m_cvt), &rc);
    m_cvt = nullptr;
    KestApiTrace(this, this, KEST_TRACE_END_FUNCTION, kTraceDestructor, "CZovEdizSession::~CZovEdizSession", "%s", "");
}

// Guards the methods that cannot work without a client context. The trace record carries the
// caller's function id, and the exception has no message text.
void CZovEdizSession::RequireContext(unsigned functionId) {
    if (m_cvt != nullptr)
        return;
    KestApiTrace(this, this, KEST_TRACE_ERROR, functionId, "CZovEdizSession INVALID CALL", "%s", "INVALID CALL");
    throw CZovEdizException("", false, KEST_ERROR_SESSION);
}

// ---- Open and logon -----------------------------------------------------------------------------

void CZovEdizSession::Open(const CString& user, const CString& password, const CString& server,
                           const CString& option) {
    // Goes through the const char* overload so that the password copy made there gets the same
    // treatment for MFC callers.
    Open(static_cast<const char*>(user), static_cast<const char*>(password), static_cast<const char*>(server),
         static_cast<const char*>(option));
}

void CZovEdizSession::Open(const char* user, const char* password, const char* server, const char* option) {
    LUMCString copy(password);
    // Declared after the copy, so it is destroyed first, while the string still exists, and also
    // when Open throws.
    const WipedOnExit wipe{copy};
    Open(LUMCString(user), copy, LUMCString(server), LUMCString(option));
}

// Reports each failure as an exception. Arguments are checked before the session state, so a bad
// server name on a session already open is reported as the bad name. The password is never written
// to the trace.
void CZovEdizSession::Open(const LUMCString& user, const LUMCString& password, const LUMCString& server,
                           const LUMCString& option) {
    KestApiTrace(this, this, KEST_TRACE_START_FUNCTION, kTraceOpen, "CZovEdizSession::Open", "(%s,xxxx,%s,%s)",
                 Text(user), Text(server), Text(option));
    RequireContext(kTraceOpen);
    // Always throws, so the checks below need no return after calling it.
    const auto refuse = [&](const char* messageId, int code) {
        const LUMCString text = CQDEDApiResource::LUMAPI_LoadString(m_cvt, messageId, "", "");
        throw CZovEdizException(text, false, code);
    };
    if (server.GetLength() > kServerNameLimit) {
        const LUMCString text =
            CQDEDApiResource::LUMAPI_LoadString(m_cvt, "LUM45157I", kServerNameLimitText, kServerNameLimitText);
        KestApiTrace(this, this, KEST_TRACE_ERROR, kTraceOpen, "CZovEdizSession::Open", "KEST_ERROR_LOGON slen = %d",
                     server.GetLength());
        throw CZovEdizException(text, false, KEST_ERROR_LOGON);
    }
    LUMCString logonId = user;
    // Unlike a long server name, a long user name is cut: of 130 characters the first 127 are
    // sent.
    if (user.GetLength() > kUserNameLimit) {
        KestApiTrace(this, this, KEST_TRACE_ERROR, kTraceOpen, "CZovEdizSession::Open", "KEST_ERROR_LOGON ulen = %d",
                     user.GetLength());
        logonId = user.Left(kUserNameLimit);
    }
    // User name and option travel as one string with a tab between them, so with an option present
    // neither may contain a tab. User "alice" with option "x" becomes "alice", tab, "x".
    if (!option.IsEmpty()) {
        if (user.Find('\t') >= 0)
            refuse("LUM45107I", KEST_ERROR_PARAM);
        if (option.Find('\t') >= 0)
            refuse("LUM45109I", KEST_ERROR_PARAM);
        if (option.GetLength() > kOptionLimit)
            refuse("LUM45108I", KEST_ERROR_PARAM);
        logonId += '\t';
        logonId += option;
    }
    // Only the trace differs here; opening without documents is allowed.
    if (!m_documents.empty())
        KestApiTrace(this, this, KEST_TRACE_TRACE, kTraceOpen, "CZovEdizSession::Open", "%s",
                     "CZovEdizDoc is registed in CZovEdizSession member");
    else
        KestApiTrace(this, this, KEST_TRACE_ERROR, kTraceOpen, "CZovEdizSession::Open", "%s",
                     "No CZovEdizDoc is registed in CZovEdizSession member");
    if (IsOpened()) {
        KestApiTrace(this, this, KEST_TRACE_ERROR, kTraceOpen, "CZovEdizSession::Open", "%s", "KEST_ERROR_RECONNECT");
        throw CZovEdizException("", false, KEST_ERROR_RECONNECT);
    }
    // Starts from an empty buffer, so the text put into a failure's exception belongs to this
    // attempt.
    ClearServerMessage();
    const int result = Logon(server, logonId, password);
    if (result < 0) {
        const LUMCString text(GetServerMessage());
        KestApiTrace(this, this, KEST_TRACE_ERROR, kTraceOpen, "CZovEdizSession::Open", "%s", "ERROR");
        throw CZovEdizException(text, true, OpenFailureCode(result));
    }
    if (m_kind == kKindWithUserInfo) {
        GetUserInfo(); // its outcome does not decide the open
        SetDictionaryStatus(kStatusOwnUse);
    }
    KestApiTrace(this, this, KEST_TRACE_TRACE, kTraceOpen, "CZovEdizSession::Open", "server version=%d",
                 m_serverVersion);
    KestApiTrace(this, this, KEST_TRACE_END_FUNCTION, kTraceOpen, "CZovEdizSession::Open", "%s", "");
}

// Returns 0 or one of the negative logon codes and throws nothing itself for a refusal. Once the
// connection is logged on, each failing step logs it off before returning its code.
int CZovEdizSession::Logon(const char* server, const char* logonId, const char* password) {
    KestApiTrace(this, this, KEST_TRACE_START_FUNCTION, kTraceLogon, "CZovEdizSession::Logon", "(%s,xxx,xxxx)",
                 server == nullptr ? "" : server);
    const auto finish = [&](int result) {
        KestApiTrace(this, this, KEST_TRACE_END_FUNCTION, kTraceLogon, "CZovEdizSession::Logon", "r:%d", result);
        return result;
    };
    ClearServerMessage();
    m_envInfo.session = this;
    m_server.SetSession(this);
    m_maskingState = 3;
    int rcode = 0;
    {
        // The lock covers the connection's logon alone. The set-up that follows runs outside it,
        // so a slow environment check does not hold up other sessions.
        std::lock_guard<std::mutex> lock(LogonLock());
        m_server.Logon(server, logonId, password, &rcode);
    }
    if (rcode != 0)
        return finish(kLogonRefused);
    if (m_envInfo.CheckServerEnv() == 0) {
        m_server.Logoff();
        return finish(kLogonServerEnv);
    }
    // Runs after the environment words are filled and before they are judged, so a test can change
    // them and reach the base checks below.
    if (TestSeams().afterServerEnv != nullptr)
        TestSeams().afterServerEnv(m_envInfo);

    CQDEIGetInfo info;
    LUMCString textDbMode;
    info.GetEnvValue(m_cvt, &m_messages, LUMCString("QD_QEVA_MODE"), &textDbMode);
    // Only the exact value YES selects the text-database mode; an empty or different value means
    // normal. These two statuses change local bits only, so nothing is sent to the server here.
    SetDictionaryStatus(textDbMode == "YES" ? kTextDbMode : kTextDbNormal);
    KestApiTrace(this, this, KEST_TRACE_TRACE, kTraceLogon, "CZovEdizSession::Logon", "iTextDBKind:%x QD_QEVA_MODE:%s",
                 static_cast<unsigned>(GetTextDBKind()), Text(textDbMode));
    m_serverVersion = m_envInfo.serverVersion;
    *m_envInfo.LoggedInfoFlag(kDbKindPellarine) = 1;

    // The order of the rows decides the code when several bases fail: Pellarine comes before
    // Oracle, then SQL Server, then Ingres.
    const struct {
        int word;
        int result;
    } bases[] = {{m_envInfo.pellarineWord, kLogonPellarineBase},
                 {m_envInfo.oracleWord, kLogonOracleBase},
                 {m_envInfo.sqlServerWord, kLogonSqlServerBase},
                 {m_envInfo.ingresWord, kLogonIngresBase}};
    for (const auto& base : bases) {
        // A database that is no base passes whether usable or not; one that is the base must also
        // be usable.
        if ((base.word & kDbBase) != 0 && (base.word & kDbUsable) == 0) {
            m_server.Logoff();
            m_envInfo.Reset();
            return finish(base.result);
        }
    }

    if (m_serverVersion >= kExclusionServer) {
        int state = 0;
        // Exclusions 1 and 2 are both needed. The state reported back decides, and anything but
        // kExclusionDone counts as refused.
        info.SetDicExclusion(m_cvt, &m_messages, &state, kExclusionTake, 1);
        if (state != kExclusionDone) {
            m_server.Logoff();
            m_envInfo.Reset();
            return finish(kLogonRefused);
        }
        info.SetDicExclusion(m_cvt, &m_messages, &state, kExclusionTake, 2);
        if (state != kExclusionDone) {
            // Exclusion 1 is already held at this point, so it is given back before the logoff.
            // Its own variable leaves the refused state untouched.
            int released = 0;
            info.SetDicExclusion(m_cvt, &m_messages, &released, kExclusionRelease, 1);
            m_server.Logoff();
            m_envInfo.Reset();
            return finish(kLogonRefused);
        }
        // The outcome is not looked at; the logon succeeds either way.
        info.StartPartialMode(m_cvt, &m_messages, 1);
    }
    return finish(0);
}

bool CZovEdizSession::IsOpened() {
    KestApiTrace(this, this, KEST_TRACE_START_FUNCTION, kTraceIsOpened, "CZovEdizSession::IsOpened", "%s", "");
    if (m_cvt == nullptr)
        KestApiTrace(this, this, KEST_TRACE_ERROR, kTraceIsOpened, "CZovEdizSession::IsOpened", "%s", "INVALID CALL");
    // The context is tested first, so the connection is not asked when there is none.
    const bool opened = m_cvt != nullptr && m_server.IsLoggedOn() != 0;
    KestApiTrace(this, this, KEST_TRACE_END_FUNCTION, kTraceIsOpened, "CZovEdizSession::IsOpened", "%s",
                 opened ? "r:true" : "r:false");
    return opened;
}

// ---- Close and logoff ---------------------------------------------------------------------------

void CZovEdizSession::Close() {
    // Does not wait: if the gate cannot be entered, the caller gets KEST_SESSION_BUSY at once and
    // nothing is closed.
    if (EnterThread() == 0)
        throw CZovEdizException("", false, KEST_SESSION_BUSY);
    // Created only after the gate was entered, so a refused Close never releases another caller's
    // hold. Its destructor opens the gate on a normal return and on the exception thrown below.
    struct Leave {
        CZovEdizSession* session;
        ~Leave() { session->ExitThread(); }
    } leave{this};
    try {
        Close_Internal();
    } catch (const CZovEdizException& e) {
        LUMCString message;
        e.GetErrorMessage(&message);
        // The return code is kept, and the flag is true only when there is a message to go with
        // it.
        throw CZovEdizException(message, !message.IsEmpty(), e.GetReturnCode());
    }
}

// The close without the thread gate; Close wraps it, and the destructor calls it directly.
// Documents go first because emptying them may still need the server.
void CZovEdizSession::Close_Internal() {
    KestApiTrace(this, this, KEST_TRACE_START_FUNCTION, kTraceCloseInternal, "CZovEdizSession::Close_Internal", "%s",
                 "");
    RequireContext(kTraceCloseInternal);
    const LumSessionDocumentEmptier emptier = LumSessionGetDocumentEmptier();
    const LUMCArray<void*, void*> documents = m_documents; // an emptied document may leave the list
    for (void* document : documents) {
        KestApiTrace(this, this, KEST_TRACE_TRACE, kTraceCloseInternal, "CZovEdizSession::Close_Internal", "%s",
                     "CALL CZovEdizDoc::DeleteContents");
        // With no emptier registered the documents keep their contents and are only dropped from
        // the list.
        if (emptier != nullptr)
            emptier(static_cast<CZovedizObject*>(document));
    }
    // Only this list is cleared. m_boundDocuments keeps its entries, which is how the destructor
    // finds documents that outlived a close.
    m_documents.RemoveAll();
    Logoff();
    if (m_kind == kKindWithUserInfo)
        SetDictionaryStatus(kStatusIdle);
    KestApiTrace(this, this, KEST_TRACE_END_FUNCTION, kTraceCloseInternal, "CZovEdizSession::Close_Internal", "%s", "");
}

// Can also run on a session that is not logged on: the releases are skipped and the local state is
// reset all the same. m_serverVersion keeps its last value.
void CZovEdizSession::Logoff() {
    ClearServerMessage();
    if (m_server.IsLoggedOn() != 0 && m_serverVersion >= kExclusionServer) {
        // Released whatever their outcome: the logoff below ends the server session anyway.
        CQDEIGetInfo info;
        int state = 0;
        info.SetDicExclusion(m_cvt, &m_messages, &state, kExclusionRelease, 1);
        info.SetDicExclusion(m_cvt, &m_messages, &state, kExclusionRelease, 2);
        info.StartPartialMode(m_cvt, &m_messages, 0);
    }
    m_server.Logoff();
    m_envInfo.Reset();
    m_compulsoryEnd = 0;
    uint32_t rc = 0;
    uint32_t idleKill = 0;
    LumcIdleKillStat(static_cast<PUMCVT*>(m_cvt), &rc, kIdleKillSet, &idleKill);
    // The raw-data character set belongs to one logon, so the next one starts without a choice.
    m_rawDataCharSet = 0;
}

// ---- Documents ----------------------------------------------------------------------------------

namespace {

// Appends `document` unless `list` holds it.
void AddOnce(LUMCArray<void*, void*>& list, void* document) {
    for (void* held : list)
        if (held == document)
            return;
    list.Add(document);
}

// Removing one entry is enough because AddOnce keeps the lists free of duplicates. A document that
// is not in the list is ignored.
void RemoveFirst(LUMCArray<void*, void*>& list, void* document) {
    for (int i = 0; i < static_cast<int>(list.size()); ++i) {
        if (list[static_cast<size_t>(i)] == document) {
            list.RemoveAt(i);
            return;
        }
    }
}

} // namespace

// A document enters both lists: the first is cleared by each close, the second lasts until the
// document is removed or the session detaches it. Adding it again changes nothing.
void CZovEdizSession::AddDocument(CZovedizObject* document) {
    AddOnce(m_documents, document);
    AddOnce(m_boundDocuments, document);
}

void CZovEdizSession::RemoveDocument(CZovedizObject* document) {
    RemoveFirst(m_documents, document);
    RemoveFirst(m_boundDocuments, document);
}

void CZovEdizSession::DetachDocuments() {
    const LumSessionDocumentDetacher detacher = LumSessionGetDocumentDetacher();
    // Detaching makes each document leave both lists.
    const LUMCArray<void*, void*> bound = m_boundDocuments;
    // Without a detacher the documents are not told, but both lists are still emptied below.
    for (void* document : bound)
        if (detacher != nullptr)
            detacher(static_cast<CZovedizObject*>(document));
    m_documents.RemoveAll();
    m_boundDocuments.RemoveAll();
}

// ---- Server messages ----------------------------------------------------------------------------

void CZovEdizSession::ClearServerMessage() {
    m_messages.ClearMessage();
}

void CZovEdizSession::RegisterMessage(const char* messageId, const char* text) {
    Register(&m_messages, messageId, text);
}

void CZovEdizSession::SetServerMessage(const char* text) {
    // The empty id makes this a message of text alone.
    RegisterMessage("", text);
}

const char* CZovEdizSession::GetServerMessage() {
    return m_messages.GetMessageA();
}

void CZovEdizSession::ReceiveMessage(std::string* first, std::string* second, bool* more) {
    ReceiveMessage_Internal(first, second, more);
}

// Reads a single waiting message per call and sets more when at least two were waiting, so a count
// of 1 gives false. Outputs are cleared before the session is checked, so a caller who catches an
// exception finds them empty.
void CZovEdizSession::ReceiveMessage_Internal(std::string* first, std::string* second, bool* more) {
    if (first == nullptr || second == nullptr || more == nullptr)
        throw CZovEdizException("", false, KEST_ERROR_PARAM);
    first->clear();
    second->clear();
    *more = false;
    if (!IsOpened())
        throw CZovEdizException("", false, KEST_ERROR_CONNECT);
    ClearServerMessage();
    CQDEIMessage cursor;
    int32_t count = 0;
    if (cursor.OpenReceivedMessage(m_cvt, &m_messages, kReceivedMessageKind, &count) == 0)
        throw CZovEdizException(GetServerMessage(), true, KEST_MESSAGE_FAILED);
    if (count == 0) {
        // Once opened, the cursor is closed on this path too, before the exception leaves.
        cursor.CloseReceivedMessage(m_cvt, &m_messages);
        throw CZovEdizException("", false, KEST_MESSAGE_NONE);
    }
    LUMCString text1, text2;
    // The result is kept and judged after the close, so a failed read does not leave the cursor
    // open.
    const int read = cursor.ReadReceivedMessage(m_cvt, &m_messages, &text1, &text2);
    cursor.CloseReceivedMessage(m_cvt, &m_messages);
    if (read == 0)
        throw CZovEdizException(GetServerMessage(), true, KEST_MESSAGE_FAILED);
    *first = text1.bytes();
    *second = text2.bytes();
    *more = count >= 2;
}

// ---- Accessors ----------------------------------------------------------------------------------

int32_t CZovEdizSession::GetKestServerVersion() {
    KestApiTrace(this, this, KEST_TRACE_START_FUNCTION, kTraceGetKestServerVersion,
                 "CZovEdizSession::GetKestServerVersion", "%s", "");
    // The stored version survives a logoff, so without this check a closed session would report
    // the version of its last server.
    if (!IsOpened())
        throw CZovEdizException("", false, KEST_ERROR_CONNECT);
    KestApiTrace(this, this, KEST_TRACE_END_FUNCTION, kTraceGetKestServerVersion,
                 "CZovEdizSession::GetKestServerVersion", "SV-version:%d", m_serverVersion);
    return m_serverVersion;
}

// An unknown code such as 504 returns false and leaves the current choice as it was.
bool CZovEdizSession::SetRawDataCharSet(int32_t code) {
    if (!ValidRawDataCharSet(code))
        return false;
    m_rawDataCharSet = code;
    return true;
}

void CZovEdizSession::SetInternalErrorInfo(int code, LUMCString text) {
    m_internalErrorCode = code;
    m_internalErrorText = text;
}

void CZovEdizSession::GetInternalErrorInfo(int* code, LUMCString* text) const {
    *code = m_internalErrorCode;
    *text = m_internalErrorText;
}

// Takes two families of values. The text-database modes replace the high bits and return at once;
// the states replace the low bits and may involve the server. Each family keeps the bits of the
// other.
void CZovEdizSession::SetDictionaryStatus(int status) {
    if (status == kTextDbNormal || status == kTextDbMode) {
        // With 0x1001 stored, kTextDbMode gives 0x2001: the idle state stays and the mode changes.
        m_dictionaryStatus = (m_dictionaryStatus & kStatusMask) | status;
        return;
    }
    const int textDbKind = m_dictionaryStatus & kTextDbMask;
    ClearServerMessage();
    // Going idle is purely local and works without a logon, as Close_Internal needs after its
    // Logoff.
    if (status == kStatusIdle) {
        m_dictionaryStatus = textDbKind + kStatusIdle;
        return;
    }
    // Unknown values, a session not logged on and a state already in force are ignored without an
    // error, so a normal return does not prove that the status changed.
    if ((status != kStatusOwnUse && status != kStatusShared) || m_server.IsLoggedOn() == 0 ||
        status == GetDictionaryStatus())
        return;
    const int told = status == kStatusOwnUse ? 1 : 2;
    // The new state is stored only after the server accepted it; on a refusal the exception leaves
    // the old one in place.
    if (CQDEIDictionaryInfo().SetDictionaryStatus(m_cvt, &m_messages, told) == 0)
        throw CZovEdizException(GetServerMessage(), true, KEST_SESSION_STATUS_REFUSED);
    m_dictionaryStatus = textDbKind + status;
}

int CZovEdizSession::GetLocale() {
    if (m_cvt == nullptr)
        return 0;
    uint32_t rc = 0;
    uint16_t type = 0;
    GetUseLanguageType(static_cast<PUMCVT*>(m_cvt), &rc, &type);
    // Any language other than Japanese reads as 0, and so does a session without a context.
    return type == kLanguageJapanese ? 1 : 0;
}

// 0 selects English and 1 Japanese, matching what GetLocale returns; other values throw before the
// context is touched.
void CZovEdizSession::SetLocale(int locale) {
    if (locale != 0 && locale != 1)
        throw CZovEdizException("", false, KEST_ERROR_PARAM);
    uint32_t rc = 0;
    SetUseLanguageType(static_cast<PUMCVT*>(m_cvt), &rc, locale == 0 ? kLanguageEnglish : kLanguageJapanese);
}

void CZovEdizSession::SetLoggedInfo(int databaseKind) {
    // A kind without a flag yields null and is ignored.
    if (int* flag = m_envInfo.LoggedInfoFlag(databaseKind))
        *flag = 1;
}

void CZovEdizSession::GetEnvValue(std::string name, std::string* value) {
    KestApiTrace(this, this, KEST_TRACE_START_FUNCTION, kTraceGetEnvValue, "CZovEdizSession::GetEnvValue",
                 "envname=%s", name.c_str());
    // The session is checked before the pointer, so a null target on a closed session reports
    // KEST_ERROR_SESSION.
    if (!IsOpened()) {
        KestApiTrace(this, this, KEST_TRACE_ERROR, kTraceGetEnvValue, "CZovEdizSession::GetEnvValue", "%s",
                     "KEST_ERROR_SESSION");
        throw CZovEdizException("", false, KEST_ERROR_SESSION);
    }
    if (value == nullptr) {
        KestApiTrace(this, this, KEST_TRACE_ERROR, kTraceGetEnvValue, "CZovEdizSession::GetEnvValue", "%s",
                     "KEST_ERROR_PARAM");
        throw CZovEdizException("", false, KEST_ERROR_PARAM);
    }
    value->clear();
    LUMCString found;
    // The result of the lookup is not examined, so a name that yields nothing gives an empty value
    // and no exception.
    CQDEIGetInfo().GetEnvValue(m_cvt, &m_messages, LUMCString(name.c_str()), &found);
    *value = found.bytes();
    KestApiTrace(this, this, KEST_TRACE_END_FUNCTION, kTraceGetEnvValue, "CZovEdizSession::GetEnvValue",
                 "envvalue=%s", value->c_str());
}

int CZovEdizSession::CheckBaseDB() {
    // Also updates the environment information, so it is more than a query: on success the base's
    // word, name and user id are filled in again. It returns 0 with a registered message on
    // failure.
    return m_envInfo.CheckBaseConnection();
}

int CZovEdizSession::GetUserInfo() {
    return m_envInfo.ReadUserInfo();
}

// ---- The thread gate and the execution state ----------------------------------------------------

int CZovEdizSession::SetThreadInfo(int busy) {
    // Test and change happen under one lock, so of two threads setting the same new value only the
    // first gets 1; the second gets 0 and has not entered. The call never waits for the gate to
    // open.
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_busy == busy)
        return 0;
    m_busy = busy;
    return 1;
}

// Stores both flags without taking m_lock, so a request to stop does not wait for that mutex.
void CZovEdizSession::DoSetCompulsoryAttention() {
    m_execState.attention.store(1);
    m_execState.compulsoryEnd.store(1);
}

// Besides setting the defaults this drops a pending attention or compulsory end. The fields are
// stored one after another, so a thread reading meanwhile may see old and new values mixed.
void CZovEdizSession::SetDefaultExecuteStatus() {
    KEST_EXECSTATE_STRUCT& s = m_execState;
    s.attention.store(0);
    s.compulsoryEnd.store(0);
    s.executeStatus.store(EXECSTATE_IDLE);
    s.asyncMode.store(1);
    s.sending.store(0);
    s.attentionDisabled.store(0);
    s.compulsoryEndDisabled.store(0);
    s.switch7.store(1);
    s.switch8.store(1);
    s.word9.store(0);
    s.word10.store(0);
    s.word11.store(0);
}
