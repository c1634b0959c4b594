#include "ezrsv_server.h"

#include <locale.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <vector>

#include "al_apkind.h"
#include "al_path.h"
#include "ar_fmt.h"
#include "ar_lasterror.h"
#include "ar_waitevent.h"
#include "ezr_msgdb.h"
#include "ezrsv_handlers.h"
#include "ezrsv_reach.h"
#include "ezrsv_worker.h"
#include "qvshrsv.h"
#include "sc_path.h"

namespace qv::ezrsv {

Server g_server;

namespace {

// One served kind: its handler (nullptr until it is built) and whether a connect must come first.
struct Served {
    uint16_t kind;
    const char* handler;
    Handler function;
    bool needs_connect;
};

constexpr Served kServed[] = {
    {AP_KIND_ANCONREQ, "ascnctreq", ascnctreq, false}, {AP_KIND_ANFILREQ, "asitemreq", asitemreq, true},
    {AP_KIND_SEDRGETREQ, "asgetdir", asgetdir, true},  {AP_KIND_SESTRREQ, "retstrreq", retstrreq, true},
    {AP_KIND_SERESREQ, "resultreq", resultreq, true},  {AP_KIND_SESUSREQ, "stopreq", stopreq, true},
};

// Kinds taken without doing anything or answering.
constexpr uint16_t kIgnored[] = {
    AP_KIND_ANEXSTRREQ, AP_KIND_ANEXSTPREQ, AP_KIND_SEDFGETREQ, AP_KIND_SEDFREFREQ,
    AP_KIND_SEREGETREQ, AP_KIND_SEREREFREQ, AP_KIND_SEINTREQ,   AP_KIND_SERSTREQ,
    AP_KIND_TODFGETREQ, AP_KIND_TODFREFREQ, AP_KIND_TOFIGETREQ, AP_KIND_TPFIREFREQ,
};

void Trace(const char* name, uint32_t checkpoint, const void* data = nullptr, uint32_t length = 0) {
    ALwritetrace(g_server.trace, 1, 0, name, checkpoint, data, length);
}

void TraceText(const char* name, uint32_t checkpoint, const std::string& text) {
    Trace(name, checkpoint, text.data(), static_cast<uint32_t>(text.size()));
}

void ErrorMessage(const char* call) {
    AR_lfmt(nullptr, kMsgError, call != nullptr ? call : arerr_libname_func(), arerr_all_func(), nullptr);
}

// The mode of the program name, 0 for a name the server does not run under.
int ModeOf(const char* argv0) {
    const char* base = argv0 != nullptr ? SCbasename(argv0) : "";
    const char* slash = strrchr(base, '/');
    if (slash != nullptr)
        base = slash + 1;
    if (strncmp(base, kRetrievalName, strlen(kRetrievalName)) == 0)
        return kModeRetrieval;
    if (strncmp(base, kTotalName, strlen(kTotalName)) == 0)
        return kModeTotal;
    return 0;
}

[[noreturn]] void Fail() {
    exitfunc(1);
}

// The receive loop; returns only through exitfunc.
[[noreturn]] void ReceiveLoop() {
    auto request = std::make_unique<APRDATA>();
    for (;;) {
        std::vector<ThreadEntry*> entries;
        std::vector<ARHANDLE*> events;
        for (ThreadEntry* e = g_server.threads.head; e != nullptr; e = e->next) {
            entries.push_back(e);
            events.push_back(e->end_event);
        }
        AR_SOCKET sockets[1] = {g_server.io.sock};
        AR_FDSET socket_ready{};
        AR_FDSET event_ready{};
        int rc = AR_WaitEvent(1, sockets, &socket_ready, 0, nullptr, nullptr, static_cast<int>(events.size()),
                              events.data(), &event_ready, AR_TIMEOUT_INFINITE);
        if (rc < 0) {
            ErrorMessage(nullptr);
            Fail();
        }
        // A worker that ended in error ends the server before another request is answered.
        for (ThreadEntry* e : entries) {
            if (AR_ISSET_E(e->end_event, static_cast<int>(events.size()), events.data(), &event_ready) &&
                fromth(&g_server.threads, e) < 0) {
                Fail();
            }
        }
        if (AR_ISSET_S(g_server.io.sock, 1, sockets, &socket_ready)) {
            if (RecvGui(g_server.io, request.get()) != 0)
                Fail();
            int result = resp_func(RecordKind(request.get()), request.get());
            if (result == kRespEndOfSession)
                exitfunc(0);
            if (result < 0)
                Fail();
        }
    }
}

} // namespace

int resp_func(uint16_t kind, APRDATA* request) {
    if (kind == AP_KIND_ANSTPREQ)
        return kRespEndOfSession;
    for (uint16_t ignored : kIgnored) {
        if (kind == ignored)
            return kRespContinue;
    }
    for (const Served& s : kServed) {
        if (s.kind != kind)
            continue;
        // Without this a peer could list folders and search logs without the rights check.
        if (s.needs_connect && !g_server.connected) {
            AR_lfmt(nullptr, kMsgInternal, s.handler, nullptr);
            return kRespFailed;
        }
        if (s.function == nullptr)
            break;
        return s.function(request) < 0 ? kRespFailed : kRespContinue;
    }
    Trace("resp_func", 1, &kind, sizeof kind);
    return kRespFailed;
}

void asendreq(int32_t result) {
    auto answer = std::make_unique<APRDATA>();
    SetCom(g_server.io, answer.get(), AP_KIND_ANSTPRSP);
    if (AddSendData(g_server.io, answer.get(), AP_TAG_RESULT, &result, sizeof result) == 0) {
        sendgui(g_server.io, answer.get());
    }
}

void exitfunc(int code) {
    if (code != 0)
        g_server.request_state = -1;
    for (ThreadEntry* e = g_server.threads.head; e != nullptr; e = e->next)
        stpthrreq(e);
    int stopped = stpthrread(&g_server.threads);
    // After the wait (a search still running keeps ANSTPRSP at 2) and before the work directory
    // goes: no search command is left reading or writing a deleted folder. The workers see the
    // search as cancelled, so the killed command is no failure of theirs.
    if (g_server.request_state.load() == 1)
        g_server.request_state = 2;
    KillSearchChild();
    // A search thread that was blocked on the killed command wakes up now and cleans its folders:
    // give it a second bounded wait, so that it is done before the work directory goes and the
    // process ends. The answer still reports the first wait.
    stpthrread(&g_server.threads);
    RemoveWorkDir(g_server.dirs);
    if (code == 0) {
        asendreq(stopped == 0 ? AP_RESULT_OK : AP_RESULT_FAILED);
        if (g_server.slot > 0)
            UnLock(g_server.lock, g_server.slot, 1);
    }
    CloseLock(g_server.lock);
    g_server.lock = nullptr;
    if (code != 0) {
        Trace("exitfunc", 1, &code, sizeof code);
        ALsavetrace(g_server.trace);
    }
    ALclosetrace(g_server.trace);
    g_server.trace = nullptr;
    // No static destructors: a worker that outlived both waits must not meet destroyed globals.
    fflush(nullptr);
    _exit(code);
}

int RetrievalMain(int argc, char** argv) {
    setlocale(LC_ALL, "");
    int mode = ModeOf(argc > 0 ? argv[0] : nullptr);
    if (mode == 0)
        return 1;
    // A console that vanished is a failed write (error 109), never a killed server.
    signal(SIGPIPE, SIG_IGN);
    g_server.mode = mode;
    g_server.io.sender = mode == kModeRetrieval ? AP_SENDER_RETRIEVAL : AP_SENDER_TOTAL;
    g_server.trace = ALopentrace(mode == kModeRetrieval ? kRetrievalName : kTotalName);
    g_server.pid = static_cast<int>(getpid());
    AR_setcat(kEventSource);
    AR_setlabel(mode == kModeRetrieval ? "AP:qvezrretrieval" : "AP:qvezrtotal");
    AR_setdb(ezr_msgdb);
    Trace("main", 1, &g_server.pid, sizeof g_server.pid);

    if (AR_WSAStartup() < 0) {
        ErrorMessage(nullptr);
        AR_lfmt(nullptr, kMsgSocketInit, nullptr);
        Fail();
    }
    int sock = AR_INVALID_SOCKET;
    if (Qv_ShrInitAppInet(argc, argv, &sock, 0) < 0) {
        AR_lfmt(nullptr, kMsgError, "Qv_ShrInitAppInet", strerror(errno), nullptr);
        AR_lfmt(nullptr, kMsgSocketInit, nullptr);
        Fail();
    }
    g_server.io.sock = sock;
    g_server.io.trace = g_server.trace;

    char bin[AL_PATH_BUFFER_SIZE] = {};
    char var[AL_PATH_BUFFER_SIZE] = {};
    char retrieval[AL_PATH_BUFFER_SIZE] = {};
    char data[AL_PATH_BUFFER_SIZE] = {};
    if (ALgetpath(bin, nullptr, var, nullptr, retrieval, data) != 0) {
        AR_lfmt(nullptr, kMsgInternal, "ALgetpath", nullptr);
        Fail();
    }
    std::string settings = std::string(data) + "/etc/qvezrconf.ini";
    g_server.io.record_timeout_ms = ReadRecordTimeout(settings.c_str());
    g_server.reach_dirs = ReadSessionFolders(settings.c_str());
    g_server.bin = bin;
    g_server.var = var;
    g_server.retrieval = retrieval;
    WorkDirs dirs = MakeWorkDirNames(g_server.retrieval, g_server.pid);
    std::string lock_path = g_server.retrieval + "/" + kLockFileName;

    g_server.lock = OpenLock(lock_path.c_str(), kSlotCount);
    if (g_server.lock == nullptr) {
        AR_lfmt(nullptr, kMsgInternal, "AS_OpenLockFile", nullptr);
        Fail();
    }
    g_server.slot = SearchLock(g_server.lock);
    if (g_server.slot < 0) {
        g_server.slot = 0;
        AR_lfmt(nullptr, kMsgInternal, "AS_SearchLock", nullptr);
        Fail();
    }
    g_server.noslot = g_server.slot == 0;
    TraceText("main", 2, "slot=" + std::to_string(g_server.slot) + " noslot=" + (g_server.noslot ? "1" : "0"));

    std::string failed;
    if (CreateWorkDirs(dirs, &failed) != 0) {
        AR_lfmt(nullptr, kMsgWriteFile, failed.c_str(), nullptr);
        RemoveWorkDir(dirs);
        exit(1);
    }
    g_server.dirs = dirs;

    if (strthread(&g_server.threads, kThreadSearch) == nullptr ||
        strthread(&g_server.threads, kThreadMerge) == nullptr) {
        Fail();
    }
    int zero = 0;
    if (AR_setsockopt(sock, SOL_SOCKET, SO_SNDBUF, &zero, sizeof zero) < 0) {
        ErrorMessage(nullptr);
        AR_lfmt(nullptr, kMsgSocketInit, nullptr);
        Fail();
    }
    ReceiveLoop();
}

} // namespace qv::ezrsv
