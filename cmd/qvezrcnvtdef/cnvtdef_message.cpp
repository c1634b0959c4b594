/*
 * Formats the command's numbered messages through the AR_ functions. Errors go straight to
 * standard error, while other texts are built in a buffer that becomes empty when formatting
 * fails.
 */
#include "cnvtdef_message.h"

#include <stdarg.h>
#include <stdio.h>

#include "ar_fmt.h"

namespace qv::cnvtdef {

namespace {
constexpr uint32_t kErrorSeverity = 2u << 30;
}

void PrintError(uint32_t number, ...) {
    va_list inserts;
    va_start(inserts, number);
    AR_vpfmt(stderr, kErrorSeverity | number, inserts);
    va_end(inserts);
}

const char* MessageText(uint32_t number, char* buffer) {
    if (AR_bfmt_nolabel(buffer, number, nullptr) != 0)
        buffer[0] = '\0';
    return buffer;
}

void PrintText(uint32_t number, const char* insert, bool newline) {
    char line[AR_FMT_LINE_SIZE];
    if (AR_bfmt_nolabel(line, number, insert, nullptr) != 0)
        line[0] = '\0';
    if (newline)
        AR_puts(stdout, line);
    else
        AR_fputs(stdout, line);
    // A prompt has no newline, so a buffered standard output could hold it back during key entry.
    fflush(stdout);
}

} // namespace qv::cnvtdef
