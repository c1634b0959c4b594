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
#include "ezrsv_fwsec.h"
#include "ezrsv_handlers.h"
#include "ezrsv_record.h"
#include "ezrsv_search.h"
#include "ezrsv_server.h"

namespace qv::ezrsv {
namespace {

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

std::string ErrorText(const QvFwsecErrorRecord& error, size_t at, size_t end) {
    const char* p = reinterpret_cast<const char*>(error.bytes + at);
    return std::string(p, strnlen(p, end - at));
}

void ReportError(const QvFwsecErrorRecord& error) {
    std::string first = ErrorText(error, QVFWSEC_ERROR_TEXT1_AT, QVFWSEC_ERROR_TEXT2_AT);
    std::string second = ErrorText(error, QVFWSEC_ERROR_TEXT2_AT, QVFWSEC_ERROR_RECORD_SIZE);
    AR_lfmt(nullptr, kMsgError, first.c_str(), second.c_str(), nullptr);
}

// 0 granted, 1 not granted, -1 error. Any granted value but 0 and 1 is an error: fail closed.
int CheckRole(QvFwsecCheckAccessFn check, const QvFwsecPac& pac, const char* role) {
    QvFwsecErrorRecord error{};
    int32_t granted = -1;
    if (check(pac, "", "", role, QVFWSEC_ACCESS_KIND, &granted, &error) != 0 || (granted != 0 && granted != 1)) {
        ReportError(error);
        return -1;
    }
    return granted == 1 ? 0 : 1;
}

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

int security(const char* user) {
    // No roles-file line can name an empty user; it is refused without asking.
    if (user == nullptr || user[0] == '\0')
        return 1;
    Library library(QVFWSEC_LIBRARY_NAME);
    if (library.handle == nullptr) {
        AR_lfmt(nullptr, kMsgLoadLibrary, QVFWSEC_LIBRARY_NAME, nullptr);
        return -1;
    }
    auto create = reinterpret_cast<QvFwsecCreatePacFn>(AR_GetProcAddress(library.handle, QVFWSEC_CREATEPAC_NAME));
    if (create == nullptr) {
        AR_lfmt(nullptr, kMsgProcAddress, QVFWSEC_CREATEPAC_NAME, nullptr);
        return -1;
    }
    auto check = reinterpret_cast<QvFwsecCheckAccessFn>(AR_GetProcAddress(library.handle, QVFWSEC_CHECKACCESS_NAME));
    if (check == nullptr) {
        AR_lfmt(nullptr, kMsgProcAddress, QVFWSEC_CHECKACCESS_NAME, nullptr);
        return -1;
    }
    char host[kHostNameMax + 1] = {};
    if (gethostname(host, kHostNameMax) != 0) {
        AR_lfmt(nullptr, kMsgError, "gethostname", strerror(errno), nullptr);
        return -1;
    }
    QvFwsecIdentity identity{host, 0, user, 0, 0, 0};
    auto pac = std::make_unique<QvFwsecPac>();
    QvFwsecErrorRecord error{};
    if (create(identity, 1, 0, pac.get(), &error) != 0) {
        ReportError(error);
        return -1;
    }
    int result = CheckRole(check, *pac, kRoleSecAdmin);
    if (result == 0)
        result = CheckRole(check, *pac, kRoleOpMgr);
    return result;
}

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
    for (ALINISECTION* s = ini->sections; s != nullptr && folder->empty(); s = s->next) {
        if (strcmp(s->name, "Directory") != 0)
            continue;
        for (ALINIKEY* k = s->keys; k != nullptr; k = k->next) {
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

int ascnctreq(APRDATA* request) {
    int32_t result = AP_RESULT_OK;
    if (g_server.noslot)
        result = AP_RESULT_NOSLOT;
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
    if (result == AP_RESULT_OK && folder.empty())
        result = AP_RESULT_NONORMALIZEDIR;
    int32_t ostype = 0;
    if (result == AP_RESULT_OK && ALgetostype(&ostype) != 0) {
        AR_lfmt(nullptr, kMsgError, "ALgetostype", strerror(errno), nullptr);
        AR_lfmt(nullptr, kMsgNoOsType, nullptr);
        result = AP_RESULT_FAILED;
    }
    if (result == AP_RESULT_OK) {
        g_search.normalize_dir = folder;
        g_server.connected = true;
    }
    if (Answer(result, ostype) != 0 || result != AP_RESULT_OK)
        return -1;
    return 0;
}

} // namespace qv::ezrsv
