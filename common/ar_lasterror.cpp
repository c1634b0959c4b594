#include "ar_lasterror.h"

#include <cstdio>
#include <cstring>

namespace {

// One record per thread, as errno: the trace writer saves and restores the whole record around
// every line, and a shared record would let one thread's restore undo another thread's failure
// (and the copies race). Every reader looks at the record of the failure it has just seen itself.
thread_local AR_LASTERROR g_last_error = {0, "", 0, "", 0, "0,,0,,0"};

void CopyName(char* out, const char* name) {
    std::memset(out, 0, AR_LASTERROR_NAME_MAX + 1);
    if (name != nullptr) {
        std::strncpy(out, name, AR_LASTERROR_NAME_MAX);
    }
}

} // namespace

extern "C" {

int AR_SetLastError(uint32_t libtype, const char* libname, int32_t errcode, const char* arfuncname,
                    uint32_t arfuncpoint) {
    g_last_error.libtype = libtype;
    CopyName(g_last_error.libname, libname);
    g_last_error.errcode = errcode;
    CopyName(g_last_error.arfuncname, arfuncname);
    g_last_error.arfuncpoint = arfuncpoint;
    int length = std::snprintf(g_last_error.all, sizeof g_last_error.all, "%d,%s,%d,%s,%d", static_cast<int>(libtype),
                               g_last_error.libname, static_cast<int>(errcode), g_last_error.arfuncname,
                               static_cast<int>(arfuncpoint));
    return length < static_cast<int>(sizeof g_last_error.all) ? length : static_cast<int>(sizeof g_last_error.all) - 1;
}

const char* arerr_all_func(void) {
    return g_last_error.all;
}
uint32_t* arerr_libtype_func(void) {
    return &g_last_error.libtype;
}
const char* arerr_libname_func(void) {
    return g_last_error.libname;
}
int32_t* arerr_errcode_func(void) {
    return &g_last_error.errcode;
}
const char* arerr_arfuncname_func(void) {
    return g_last_error.arfuncname;
}
uint32_t* arerr_arfuncpoint_func(void) {
    return &g_last_error.arfuncpoint;
}

void AR_GetLastErrorRecord(AR_LASTERROR* out) {
    if (out != nullptr)
        *out = g_last_error;
}

void AR_RestoreLastErrorRecord(const AR_LASTERROR* saved) {
    if (saved != nullptr)
        g_last_error = *saved;
}

} // extern "C"
