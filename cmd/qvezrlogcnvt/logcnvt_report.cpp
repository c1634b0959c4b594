/*
 * Turns message numbers and trace calls into output, with the mode and the trace handle kept in
 * two process-wide variables. The print functions add the severity bits and share one helper:
 * error 1016 goes out as id 0x800003F8.
 */
#include "logcnvt_report.h"

#include <stdarg.h>

#include "ar_fmt.h"

namespace {

int g_test_mode = 0;
ALTRACE* g_trace = nullptr;

// Exactly one of the two calls runs, so the insert list is read once and needs no copy.
int Print(FILE* stream, uint32_t id, va_list inserts) {
    return g_test_mode ? AR_vpfmt(stream, id, inserts) : AR_vlfmt(stream, id, inserts);
}

}  // namespace

extern "C" {

void LogcnvtSetTestMode(int on) { g_test_mode = on != 0 ? 1 : 0; }
int LogcnvtTestMode(void) { return g_test_mode; }
// Only the pointer is kept: the handle must stay valid until another, or null, is set.
void LogcnvtSetTrace(ALTRACE* trace) { g_trace = trace; }

int PrintMessage(FILE* stream, uint32_t number, ...) {
    va_list inserts;
    va_start(inserts, number);
    int result = Print(stream, LOGCNVT_ERROR | number, inserts);
    va_end(inserts);
    return result;
}

int PrintWarning(FILE* stream, uint32_t number, ...) {
    va_list inserts;
    va_start(inserts, number);
    int result = Print(stream, LOGCNVT_WARNING | number, inserts);
    va_end(inserts);
    return result;
}

void LogcnvtTrace(int32_t level, const char* name, uint32_t checkpoint, const void* data, uint32_t length) {
    if (g_trace != nullptr) ALwritetrace(g_trace, level, LOGCNVT_TRACE_GROUP, name, checkpoint, data, length);
}

}  // extern "C"
