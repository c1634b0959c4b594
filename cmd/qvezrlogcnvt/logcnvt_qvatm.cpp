/*
 * Binds the audit-log management library at run time and keeps one process-wide record of it in
 * `g`: the module, its entry points, the API handle, and what is currently held. InitQvatm must
 * succeed first; until then the calls into the library answer QVATM_NOT_LOADED. Results pass
 * through Traced on their way back to the caller, unchanged. TermQvatm uses the held flags to give
 * back what a run left open before it unloads.
 */
#include "logcnvt_qvatm.h"

#include <errno.h>
#include <time.h>

#include <cstring>
#include <string>

#include "ar_loadlib.h"
#include "cmdinterrupt.h"
#include "logcnvt_report.h"

namespace {

constexpr uint32_t kErrorTextCheckpoint = 19900;
constexpr int kFailure = 255;

// A default-constructed value means "not loaded": assigning Qvatm{} drops the pointers, the flags
// and the remembered request together.
struct Qvatm {
    AR_HMODULE module = nullptr;
    uint32_t api = 0;
    QvQvatmPreProc pre = nullptr;
    QvQvatmPostProc post = nullptr;
    QvGetSaveDirProc savedir = nullptr;
    QvRecDateOpenProc open = nullptr;
    QvRecDateGetProc get = nullptr;
    QvRecDateCloseProc close = nullptr;
    QvGetSemaphoreProc lock = nullptr;
    QvFreeSemaphoreProc unlock = nullptr;
    bool recdate_held = false;
    uint32_t recdate = 0;
    bool semaphore_held = false;
    std::string server, logid, date;  // the held semaphore's request
};
Qvatm g;

template <typename Proc>
Proc Entry(const char* name) {
    return reinterpret_cast<Proc>(AR_GetProcAddress(g.module, name));
}

int32_t Traced(const char* name, int32_t result, const char* error) {
    // Only this result is taken to mean that `error` holds text; strnlen keeps the trace inside
    // the buffer even if no terminator was written.
    if (result == QVATM_ERROR_TEXT && error != nullptr) {
        LogcnvtTrace(1, name, kErrorTextCheckpoint, error, static_cast<uint32_t>(strnlen(error, QVATM_ERROR_SIZE)));
    }
    return result;
}

// The pointers lead into g's strings, so the request is good only until those are assigned again.
QVATM_SEMAPHORE Request() {
    return QVATM_SEMAPHORE{g.server.c_str(), g.logid.c_str(), g.date.c_str(), QVATM_SEMAPHORE_KIND, 0};
}

// The pause between two busy answers of the semaphore; false when the run is to stop, which the
// signal that asks for it cuts short (a sleep is never restarted after a handler): a run told to end does not
// wait out the remaining attempts first.
bool Pause() {
    struct timespec left = {QVATM_SEMAPHORE_PAUSE_MS / 1000, (QVATM_SEMAPHORE_PAUSE_MS % 1000) * 1000000L};
    // nanosleep puts the unslept time back into `left`, so a signal that does not end the run
    // resumes the remainder instead of a full pause.
    while (!CmdInterrupted() && nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
    return !CmdInterrupted();
}

}  // namespace

extern "C" {

int InitQvatm(void) {
    if (g.module != nullptr) return 0;
    g = Qvatm{};
    g.module = AR_LoadLibrary(QVATM_LIBRARY);
    if (g.module == nullptr) return kFailure;
    g.pre = Entry<QvQvatmPreProc>("Qv_QvatmPre");
    g.post = Entry<QvQvatmPostProc>("Qv_QvatmPost");
    g.savedir = Entry<QvGetSaveDirProc>("Qv_GetSaveDir");
    g.open = Entry<QvRecDateOpenProc>("Qv_RecDateOpen");
    g.get = Entry<QvRecDateGetProc>("Qv_RecDateGet");
    g.close = Entry<QvRecDateCloseProc>("Qv_RecDateClose");
    g.lock = Entry<QvGetSemaphoreProc>("Qv_GetSemaphore");
    g.unlock = Entry<QvFreeSemaphoreProc>("Qv_FreeSemaphore");
    // The short-circuit matters: Qv_QvatmPre runs only once all eight entries are resolved, and
    // when it fails Qv_QvatmPost is not called.
    if (!g.pre || !g.post || !g.savedir || !g.open || !g.get || !g.close || !g.lock || !g.unlock ||
        g.pre(&g.api) != 0) {
        AR_FreeLibrary(g.module);
        g = Qvatm{};
        return kFailure;
    }
    return 0;
}

void TermQvatm(void) {
    if (g.module == nullptr) return;
    char error[QVATM_ERROR_SIZE] = {};
    // Both calls need g.api and the loaded code, so they come before Qv_QvatmPost and the unload.
    if (g.recdate_held) QvatmRecDateClose(error);
    if (g.semaphore_held) QvatmFreeSemaphore(error);
    g.post(&g.api);
    AR_FreeLibrary(g.module);
    g = Qvatm{};
}

int QvatmLoaded(void) { return g.module != nullptr ? 1 : 0; }
int QvatmRecDateHeld(void) { return g.recdate_held ? 1 : 0; }
int QvatmSemaphoreHeld(void) { return g.semaphore_held ? 1 : 0; }

int32_t QvatmGetSaveDir(char* dir, char* error) {
    if (g.module == nullptr) return QVATM_NOT_LOADED;
    return Traced("Qv_GetSaveDir", g.savedir(dir, error, g.api), error);
}

int32_t QvatmRecDateOpen(const char* server, const char* logid, char* error) {
    if (g.module == nullptr) return QVATM_NOT_LOADED;
    int32_t result = g.open(server, logid, &g.recdate, error, g.api);
    // A failed open leaves nothing to close, so TermQvatm will then skip the close.
    g.recdate_held = result == 0;
    return Traced("Qv_RecDateOpen", result, error);
}

int32_t QvatmRecDateGet(const char* line, char* stamp, char* error) {
    if (g.module == nullptr) return QVATM_NOT_LOADED;
    return Traced("Qv_RecDateGet", g.get(g.recdate, line, stamp, QVATM_STAMP_SIZE, error, g.api), error);
}

int32_t QvatmRecDateClose(char* error) {
    if (g.module == nullptr) return QVATM_NOT_LOADED;
    int32_t result = g.close(&g.recdate, error, g.api);
    g.recdate_held = false;
    g.recdate = 0;
    return Traced("Qv_RecDateClose", result, error);
}

int32_t QvatmGetSemaphore(const char* server, const char* logid, const char* date, char* error) {
    if (g.module == nullptr) return QVATM_NOT_LOADED;
    // Copied because the free, possibly from TermQvatm, must name the same request after the
    // caller's strings are gone. Free a held semaphore before asking for another, or its names are
    // overwritten.
    g.server = server != nullptr ? server : "";
    g.logid = logid != nullptr ? logid : "";
    g.date = date != nullptr ? date : "";
    int32_t result = QVATM_BUSY;
    for (int attempt = 1; attempt <= QVATM_SEMAPHORE_ATTEMPTS; ++attempt) {
        QVATM_SEMAPHORE request = Request();
        result = g.lock(&request, error, g.api);
        // No pause follows the last attempt: six attempts wait at most 5 x 2 s = 10 s. A stopped
        // run leaves with QVATM_BUSY still in `result`.
        if (result != QVATM_BUSY || attempt == QVATM_SEMAPHORE_ATTEMPTS || !Pause()) break;
    }
    g.semaphore_held = result == 0;
    return Traced("Qv_GetSemaphore", result, error);
}

int32_t QvatmFreeSemaphore(char* error) {
    if (g.module == nullptr) return QVATM_NOT_LOADED;
    QVATM_SEMAPHORE request = Request();
    int32_t result = g.unlock(&request, error, g.api);
    g.semaphore_held = false;
    return Traced("Qv_FreeSemaphore", result, error);
}

}  // extern "C"
