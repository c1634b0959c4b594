// Connect: the slot, the user's rights, the normalization folder and the OS type.
#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <memory>

#include "al_apkind.h"
#include "al_inifile.h"
#include "al_path.h"
#include "ar_fmt.h"
#include "ar_loadlib.h"
#include "ezrsv_handlers.h"
#include "ezrsv_reach.h"
#include "ezrsv_record.h"
#include "ezrsv_search.h"
#include "ezrsv_server.h"
#include "qvfwsecapi.h"

namespace qv::ezrsv {
namespace {

// Owns one loaded library for a scope. The handle is null when loading failed, so callers check it
// before use, and the destructor then frees nothing. Copying is deleted because two owners would
// free the same handle twice.
struct Library {
    AR_HMODULE handle;
    explicit Library(const char* name) : handle(AR_LoadLibrary(name)) {}
    ~Library() {
        if (handle != nullptr)
            AR_FreeLibrary(handle);
    }
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;
};

// A text of the library's error record, read within its field only.
template <size_t N> std::string ErrorText(const char (&field)[N]) {
    // strnlen stops at N, so a field filled to its last byte without a NUL is still read within
    // bounds.
    return std::string(field, strnlen(field, N));
}

void ReportError(const QvFwsecError& error) {
    AR_lfmt(nullptr, kMsgError, ErrorText(error.code).c_str(), ErrorText(error.text).c_str(), nullptr);
}

// 0 granted, 1 not granted, -1 error. Any granted value but 0 and 1 is an error: fail closed.
int CheckRole(QvFwsecCheckAccessProc check, const QvFwsecPac& pac, const char* role) {
    QvFwsecError error{};
    // Starts outside 0 and 1, so a check that reports success without writing an answer counts as
    // an error, not as a grant or a refusal.
    int32_t granted = -1;
    if (check(pac, "", "", role, QVFWSEC_ACCESS_KIND, &granted, &error) != 0 || (granted != 0 && granted != 1)) {
        ReportError(error);
        return -1;
    }
    return granted == 1 ? 0 : 1;
}

// Sends the connect response: result and process id in every case, the OS type only with
// AP_RESULT_OK. Returns 0 once sent, -1 when an item could not be added or the send failed.
int32_t Answer(int32_t result, int32_t ostype) {
    auto answer = std::make_unique<APRDATA>();
    SetCom(g_server.io, answer.get(), AP_KIND_ANCONRSP);
    int32_t pid = g_server.pid;
    if (AddSendData(g_server.io, answer.get(), AP_TAG_RESULT, &result, sizeof result) != 0 ||
        AddSendData(g_server.io, answer.get(), AP_TAG_PID, &pid, sizeof pid) != 0 ||
        (result == AP_RESULT_OK &&
         AddSendData(g_server.io, answer.get(), AP_TAG_OSTYPE, &ostype, sizeof ostype) != 0)) {
        return -1;
    }
    return sendgui(g_server.io, answer.get()) == 0 ? 0 : -1;
}

} // namespace

// Returns 0 when the user holds both roles, 1 when one is not granted, -1 when the question could
// not be settled.
int security(const char* user) {
    // No roles-file line can name an empty user; it is refused without asking.
    if (user == nullptr || user[0] == '\0')
        return 1;
    // Lives to the end of the function, so the library stays loaded while create and check are
    // called and is freed on every return path.
    Library library(QVFWSEC_LIBRARY);
    if (library.handle == nullptr) {
        AR_lfmt(nullptr, kMsgLoadLibrary, QVFWSEC_LIBRARY, nullptr);
        return -1;
    }
    auto create = reinterpret_cast<QvFwsecCreatePacProc>(AR_GetProcAddress(library.handle, QVFWSEC_CREATEPAC));
    if (create == nullptr) {
        AR_lfmt(nullptr, kMsgProcAddress, QVFWSEC_CREATEPAC, nullptr);
        return -1;
    }
    auto check = reinterpret_cast<QvFwsecCheckAccessProc>(AR_GetProcAddress(library.handle, QVFWSEC_CHECKACCESS));
    if (check == nullptr) {
        AR_lfmt(nullptr, kMsgProcAddress, QVFWSEC_CHECKACCESS, nullptr);
        return -1;
    }
    // One byte longer than the length given to gethostname, so the zeroed last byte ends a name
    // that was cut without a NUL.
    char host[kHostNameMax + 1] = {};
    if (gethostname(host, kHostNameMax) != 0) {
        AR_lfmt(nullptr, kMsgError, "gethostname", strerror(errno), nullptr);
        return -1;
    }
    QvFwsecIdentity identity{host, 0, user, 0, 0, 0};
    auto pac = std::make_unique<QvFwsecPac>();
    QvFwsecError error{};
    if (create(identity, 1, 0, pac.get(), &error) != 0) {
        ReportError(error);
        return -1;
    }
    int result = CheckRole(check, *pac, kRoleSecAdmin);
    // The second role is asked only after the first was granted; a 1 or -1 from the first is
    // returned as it stands.
    if (result == 0)
        result = CheckRole(check, *pac, kRoleOpMgr);
    return result;
}

// Returns -1 only when the ini file cannot be located or read. A missing section or key gives 0
// with an empty folder, which the caller tells apart.
int convdirdef(std::string* folder) {
    folder->clear();
    char data[AL_PATH_BUFFER_SIZE] = {};
    ALINIFILE* ini = nullptr;
    std::string path;
    if (ALgetpath(nullptr, nullptr, nullptr, nullptr, nullptr, data) == 0)
        path = std::string(data) + "/etc/qvezrconf.ini";
    if (path.empty() || ALreadinifile(&ini, path.c_str()) != 0) {
        AR_lfmt(stderr, kMsgNoManagementInfo, nullptr);
        return -1;
    }
    // Only the first "Directory" section counts: the loop ends after it even when it held no
    // usable key.
    for (ALINISECTION* s = ini->sections; s != nullptr && folder->empty(); s = s->next) {
        if (strcmp(s->name, "Directory") != 0)
            continue;
        for (ALINIKEY* k = s->keys; k != nullptr; k = k->next) {
            // An empty value is passed over, so the first non-empty NormalizeDir of the section
            // wins.
            if (strcmp(k->name, "NormalizeDir") == 0 && k->value != nullptr && k->value[0] != '\0') {
                *folder = k->value;
                break;
            }
        }
        break;
    }
    ALfreeinifile(&ini);
    return 0;
}

// Each later step runs only while result is still AP_RESULT_OK, so the peer is told of the first
// step that failed.
int ascnctreq(APRDATA* request) {
    int32_t result = AP_RESULT_OK;
    if (g_server.noslot)
        result = AP_RESULT_NOSLOT;
    // Read even when there is no slot: a missing user name then replaces AP_RESULT_NOSLOT with
    // AP_RESULT_FAILED.
    const char* user = static_cast<const char*>(ALgetextdata(request, AP_TAG_USERNAME));
    if (user == nullptr) {
        AR_lfmt(nullptr, kMsgInternal, "ascnctreq_func", nullptr);
        result = AP_RESULT_FAILED;
    }
    if (result == AP_RESULT_OK) {
        int rights = security(user);
        if (rights != 0)
            result = rights == 1 ? AP_RESULT_NORIGHTS : AP_RESULT_FAILED;
    }
    std::string folder;
    if (result == AP_RESULT_OK && convdirdef(&folder) != 0)
        result = AP_RESULT_READERROR;
    if (result == AP_RESULT_OK && !folder.empty() && folder[0] != '/') {
        // Relative, it would name a folder of whatever the server's working folder is: left out as a
        // relative SearchDirs entry is.
        std::string text = folder + ": not an absolute folder, left out";
        AR_lfmt(nullptr, kMsgError, "NormalizeDir", text.c_str(), nullptr);
        folder.clear();
    }
    // Reached both by a folder that was not configured and by a relative one cleared above.
    if (result == AP_RESULT_OK && folder.empty())
        result = AP_RESULT_NONORMALIZEDIR;
    int32_t ostype = 0;
    if (result == AP_RESULT_OK && ALgetostype(&ostype) != 0) {
        AR_lfmt(nullptr, kMsgError, "ALgetostype", strerror(errno), nullptr);
        AR_lfmt(nullptr, kMsgNoOsType, nullptr);
        result = AP_RESULT_FAILED;
    }
    // The shared state changes only after every check has passed; a refused connect leaves the
    // folder and the connected flag as they were.
    if (result == AP_RESULT_OK) {
        g_search.normalize_dir = folder;
        g_server.connected = true;
        ReportRefusedFolders(folder);
    }
    // Answer is called first, so a refusal is still sent to the peer before -1 is returned.
    if (Answer(result, ostype) != 0 || result != AP_RESULT_OK)
        return -1;
    return 0;
}

} // namespace qv::ezrsv
