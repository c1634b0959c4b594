// CQDEDBServer: logon and logoff of a session's connection through the engine base.
//
// The logon is four steps that each can fail: open the path (PUMCCICM), log on over it (PUMCCSTD), read
// the server version, report the application kind. A failed step undoes the steps before it (the
// logon session ended, the path released), so no path outlives a failed logon. Who is logged on is
// asked last; its failure only leaves the user name empty.
#include "session/dbserver.h"

#include <dlfcn.h>

#include <cstring>
#include <string>

#include "library_path.h"
#include "session/apitrace.h"
#include "session/session.h"
#include "session_internal.h"

namespace lumd {
namespace {

constexpr uint32_t kPathMode = 3;
constexpr int kRcodeNoContext = 26;
constexpr int kRcodeStepFailed = 17;
constexpr int kRcodeLogoffFailed = 18;
constexpr int kRcodeWithMessage = 99;

// PUMCMSGBLK, the engine base's message block: a NUL-terminated id of at most 9 characters (and the
// severity letter) at 4, a NUL-terminated text at 14.
constexpr size_t kBlockIdAt = 4;
constexpr size_t kBlockIdWidth = 10;
constexpr size_t kBlockTextAt = 14;
constexpr size_t kBlockTextWidth = 1024;

// The form and list output product's module, probed for client kind 1.
constexpr const char* kFormModule = "lum_fw";

struct AppKind {
    int clientKind;
    uint32_t numbers[3];
};
constexpr AppKind kAppKinds[] = {{2, {1, 18, 33}},  {3, {12, 18, 33}}, {4, {11, 18, 33}},
                                 {5, {1, 18, 33}},  {6, {16, 18, 33}}, {7, {15, 18, 33}}};
constexpr uint32_t kFormClientWithModule[3] = {153, 17, 33};
constexpr uint32_t kFormClientWithoutModule[3] = {2, 17, 33};

// Whether the form product's module can be loaded. It is looked for only in the absolute folders of the
// library-path setting: a bare name would let the current folder or the system's search decide which
// code runs in the client. Loaded and freed at once.
bool FormModulePresent() {
    const std::string file = qv::platform::SharedObjectName(kFormModule);
    for (const std::string& folder : qv::platform::LibrarySearchFolders()) {
        if (folder.empty() || folder.front() != '/')
            continue;
        void* module = ::dlopen((folder + "/" + file).c_str(), RTLD_NOW | RTLD_LOCAL);
        if (module != nullptr) {
            ::dlclose(module);
            return true;
        }
    }
    return false;
}

// The three numbers of the application-kind report, or null for a kind outside 1..7.
const uint32_t* AppKindNumbers(int clientKind) {
    if (clientKind == 1)
        return FormModulePresent() ? kFormClientWithModule : kFormClientWithoutModule;
    for (const AppKind& k : kAppKinds)
        if (k.clientKind == clientKind)
            return k.numbers;
    return nullptr;
}

// A block's field as a string bounded by its width.
std::string BlockText(const void* block, size_t at, size_t width) {
    const char* p = static_cast<const char*>(block) + at;
    return std::string(p, strnlen(p, width));
}

} // namespace

void WipeText(LUMCString& text) {
    for (int i = 0; i < text.GetLength(); ++i)
        text.SetAt(i, '\0');
    text.Empty();
}

} // namespace lumd

using namespace lumd;

CQDEDBServer::CQDEDBServer() = default;

CQDEDBServer::CQDEDBServer(const CQDEDBServer& other) = default;

CQDEDBServer& CQDEDBServer::operator=(const CQDEDBServer& other) {
    if (this != &other) {
        m_serverName = other.m_serverName;
        m_logonId = other.m_logonId;
        m_userName = other.m_userName;
        ReplacePassword(other.m_password);
        m_loggedOn = other.m_loggedOn;
        m_recordCount = other.m_recordCount;
        m_subJobId = other.m_subJobId;
        m_userAuthority = other.m_userAuthority;
        m_session = other.m_session;
    }
    return *this;
}

CQDEDBServer::~CQDEDBServer() {
    if (m_loggedOn != 0)
        LogoffSteps(false);
    WipeText(m_password);
}

void CQDEDBServer::ReplacePassword(const char* password) {
    if (password == static_cast<const char*>(m_password))
        return;
    WipeText(m_password);
    m_password = password;
}

int CQDEDBServer::MsgBox2(const char* text, const char* id) {
    if (m_session != nullptr)
        m_session->RegisterMessage(id, text);
    return 0;
}

bool CQDEDBServer::TakeMessageBlock(void** block, bool keep) {
    if (*block == nullptr)
        return false;
    if (keep) {
        const std::string id = BlockText(*block, kBlockIdAt, kBlockIdWidth);
        const std::string text = BlockText(*block, kBlockTextAt, kBlockTextWidth);
        MsgBox2(text.c_str(), id.c_str());
    }
    PUMCVT* cv = m_session == nullptr ? nullptr : static_cast<PUMCVT*>(m_session->GetCVT());
    int32_t rc = 0;
    FRESG0(cv, &rc, block);
    return true;
}

void CQDEDBServer::DropLogonSession(bool endSession) {
    PUMCVT* cv = static_cast<PUMCVT*>(m_session->GetCVT());
    uint32_t rc = 0;
    uint16_t detail = 0;
    void* block = nullptr;
    if (endSession) {
        PUMCCECO(cv, &rc, &detail, m_serverName, &block);
        TakeMessageBlock(&block, false);
    }
    PUMCCTCM(cv, &rc, &detail, m_serverName, &block);
    TakeMessageBlock(&block, false);
}

int CQDEDBServer::Logon(const char* server, const char* logonId, const char* password, int* rcode) {
    PUMCVT* cv = m_session == nullptr ? nullptr : static_cast<PUMCVT*>(m_session->GetCVT());
    if (cv == nullptr) {
        *rcode = kRcodeNoContext;
        return 0;
    }
    if (server != nullptr)
        m_serverName = server;
    if (logonId != nullptr)
        m_logonId = logonId;
    if (password != nullptr)
        ReplacePassword(password);

    uint32_t rc = 0;
    uint16_t detail = 0;
    void* block = nullptr;
    KestApiTrace(m_session, this, KEST_TRACE_TRACE, kTraceConnection, "CQDEDBServer::Logon PUMCCICM",
                 "CALL PUMCCICM(" KEST_TRACE_PTR "," KEST_TRACE_PTR "," KEST_TRACE_PTR ",%s,,%u," KEST_TRACE_PTR ")",
                 KestTracePointer(cv), KestTracePointer(&rc), KestTracePointer(&detail),
                 static_cast<const char*>(m_serverName), kPathMode, KestTracePointer(&block));
    PUMCCICM(cv, &rc, &detail, m_serverName, 0, kPathMode, &block);
    if (rc != 0) {
        *rcode = TakeMessageBlock(&block, true) ? kRcodeWithMessage : kRcodeStepFailed;
        return 0;
    }
    TakeMessageBlock(&block, false);

    KestApiTrace(m_session, this, KEST_TRACE_TRACE, kTraceConnection, "CQDEDBServer::Logon PUMCCSTD",
                 "CALL PUMCCSTD(" KEST_TRACE_PTR "," KEST_TRACE_PTR "," KEST_TRACE_PTR ",%s,%s,xxxx," KEST_TRACE_PTR ")",
                 KestTracePointer(cv), KestTracePointer(&rc), KestTracePointer(&detail),
                 static_cast<const char*>(m_serverName), static_cast<const char*>(m_logonId),
                 KestTracePointer(&block));
    PUMCCSTD(cv, &rc, &detail, m_serverName, m_logonId, m_password, &block);
    KestApiTrace(m_session, this, KEST_TRACE_TRACE, kTraceConnection, "CQDEDBServer::Logon PUMCCSTD",
                 "AFTER PUMCCSTD rcdx=%u", rc);
    if (rc != 0) {
        *rcode = TakeMessageBlock(&block, true) ? kRcodeWithMessage : kRcodeStepFailed;
        DropLogonSession(false);
        return 0;
    }
    TakeMessageBlock(&block, false);

    BaseAnswer version;
    uint32_t serverVersion = 0;
    PUMC_GetVersion(cv, &version.rcode, &serverVersion, version.msgId, version.msgText);
    if (version.rcode != 0) {
        Register(m_session->GetRegMegPtr(), version);
        *rcode = kRcodeStepFailed;
        DropLogonSession(true);
        return 0;
    }
    if (static_cast<int32_t>(serverVersion) >= kAppKindServer) {
        if (const uint32_t* kind = AppKindNumbers(m_session->GetKestKind())) {
            BaseAnswer note;
            LumcNoteAppKind(cv, &note.rcode, kind[0], kind[1], kind[2], note.msgId, note.msgText);
            if (note.rcode != 0) {
                Register(m_session->GetRegMegPtr(), note);
                *rcode = kRcodeStepFailed;
                DropLogonSession(true);
                return 0;
            }
        }
    }

    DictionaryAnswer who;
    int32_t authority = 0;
    char userName[LUMVW_TEXT_SIZE] = {};
    DICAPWhoAmI(cv, &who.rcode, &authority, userName, who.msgId, who.msgText);
    if (who.rcode == 0) {
        m_userName = userName;
        if (authority == 1 || authority == 2)
            m_userAuthority = authority;
    } else {
        m_userName.Empty();
    }
    *rcode = 0;
    m_loggedOn = 1;
    return 0;
}

unsigned CQDEDBServer::Logoff() {
    return LogoffSteps(true);
}

unsigned CQDEDBServer::LogoffSteps(bool registerMessages) {
    if (m_loggedOn == 0)
        return 0;
    PUMCVT* cv = m_session == nullptr ? nullptr : static_cast<PUMCVT*>(m_session->GetCVT());
    unsigned result = 0;
    uint32_t rc = 0;
    uint16_t detail = 0;
    void* block = nullptr;
    PUMCCECO(cv, &rc, &detail, m_serverName, &block);
    if (rc != 0)
        result = TakeMessageBlock(&block, registerMessages) ? kRcodeWithMessage : kRcodeLogoffFailed;
    TakeMessageBlock(&block, false);
    rc = 0;
    PUMCCTCM(cv, &rc, &detail, m_serverName, &block);
    if (rc != 0) {
        const unsigned code = TakeMessageBlock(&block, registerMessages) ? kRcodeWithMessage : kRcodeLogoffFailed;
        if (result == 0)
            result = code;
    }
    TakeMessageBlock(&block, false);
    m_serverName.Empty();
    m_logonId.Empty();
    m_loggedOn = 0;
    return result;
}
