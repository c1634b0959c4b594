// Stand-in of the access-control library for the retrieval server's rights check. Roles come from
// the file qvfwsec.roles below the stand-in machine root: lines "user role[,role...]", "#" starts
// a comment; users match exactly. A listed role is granted for access kind 8. The file must be a
// regular file, not writable by group or others, owned by root or the running user: otherwise no
// context is made. A user without a line gets a context and is granted nothing.
// Built in variants for the tests: FWSEC_NO_CHECKACCESS (the function is missing),
// FWSEC_GRANTED_TWO (answers granted = 2), FWSEC_CREATEPAC_FAILS (never makes a context).
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

#include "ezrsv_fwsec.h"
#include "machine_root.h"
#include "qv_export.h"

namespace {

constexpr char kMark[] = "FWSECPAC";
constexpr size_t kRolesAt = 16;
constexpr int32_t kFailed = 5;

int32_t Fail(QvFwsecErrorRecord* error, const char* code, const char* text) {
    if (error != nullptr) {
        memset(error->bytes, 0, sizeof error->bytes);
        strncpy(reinterpret_cast<char*>(error->bytes + QVFWSEC_ERROR_TEXT1_AT), code,
                QVFWSEC_ERROR_TEXT2_AT - QVFWSEC_ERROR_TEXT1_AT - 1);
        strncpy(reinterpret_cast<char*>(error->bytes + QVFWSEC_ERROR_TEXT2_AT), text,
                QVFWSEC_ERROR_RECORD_SIZE - QVFWSEC_ERROR_TEXT2_AT - 1);
    }
    return kFailed;
}

// The roles of the user, comma-separated; false with the reason when the file is not to be trusted.
[[maybe_unused]] bool RolesOf(const std::string& user, std::string* roles, const char** reason) {
    std::string path = qv::platform::MachinePath("qvfwsec.roles");
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        *reason = "the roles file is missing or not a regular file";
        return false;
    }
    if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0 || (st.st_uid != 0 && st.st_uid != geteuid())) {
        *reason = "the roles file may be changed by other users";
        return false;
    }
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream words(line);
        std::string name, list;
        words >> name >> list;
        if (!user.empty() && name == user) {
            *roles = "," + list + ",";
            return true;
        }
    }
    roles->clear();
    return true;
}

} // namespace

extern "C" {

QV_EXPORT int32_t QvFwsec_CreatePac(QvFwsecIdentity identity, int32_t flags1, int32_t, QvFwsecPac* pac,
                                    QvFwsecErrorRecord* error) {
#ifdef FWSEC_CREATEPAC_FAILS
    (void)identity, (void)flags1, (void)pac;
    return Fail(error, "FWSEC-0003", "the access context cannot be made");
#else
    if (identity.user == nullptr || flags1 != 1 || pac == nullptr || error == nullptr)
        return Fail(error, "FWSEC-0001", "bad arguments");
    std::string roles;
    const char* reason = nullptr;
    if (!RolesOf(identity.user, &roles, &reason))
        return Fail(error, "FWSEC-0002", reason);
    if (roles.size() + kRolesAt + 1 > sizeof pac->bytes)
        return Fail(error, "FWSEC-0004", "too many roles");
    memset(pac->bytes, 0, sizeof pac->bytes);
    memcpy(pac->bytes, kMark, sizeof kMark);
    memcpy(pac->bytes + kRolesAt, roles.c_str(), roles.size() + 1);
    return 0;
#endif
}

#ifndef FWSEC_NO_CHECKACCESS
QV_EXPORT int32_t QvFwsec_CheckAccess(QvFwsecPac pac, const char*, const char*, const char* role, int32_t access,
                                      int32_t* granted, QvFwsecErrorRecord* error) {
    if (role == nullptr || granted == nullptr || memcmp(pac.bytes, kMark, sizeof kMark) != 0)
        return Fail(error, "FWSEC-0005", "no access context");
    pac.bytes[sizeof pac.bytes - 1] = 0;
    std::string roles(reinterpret_cast<const char*>(pac.bytes + kRolesAt));
    *granted = access == QVFWSEC_ACCESS_KIND && roles.find("," + std::string(role) + ",") != std::string::npos;
#ifdef FWSEC_GRANTED_TWO
    *granted = 2;
#endif
    return 0;
}
#endif

} // extern "C"
