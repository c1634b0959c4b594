// KestApiTrace: the API trace of the engine's class layers (library LUM_D_9000).
//
// Every public method of a class layer writes a START_FUNCTION record when it starts, an END_FUNCTION
// record when it ends and an ERROR record when it fails; TRACE records show steps in between, and
// INTERNAL_ERROR records internal failures of the table reader and the database-I/O wrappers. Records
// go to the engine base's memory trace ring (LUMCL_PutMemTrace), to a tab-separated trace file, to both
// or to neither. Tracing never fails its caller and is safe from any thread.
//
// Settings, read once per process at the first record (later changes have no effect; tests alone
// can make the trace read them again):
//   QD_KESTAPITRACE_MEMDUMP  any value but exactly "NO" (unset included) turns the ring output on
//   QD_KESTAPITRACE_MEMTYPE  ERROR, START_FUNCTION, END_FUNCTION, TRACE, START_FUNCTION2, END_FUNCTION2:
//                            records whose type is at most that type's go to the ring (default TRACE)
//   QD_KESTAPITRACE_DUMP     exactly "YES" together with a non-empty QD_KESTAPITRACE_FILE turns the
//                            file output on
//   QD_KESTAPITRACE_FILE     the trace file, created afresh (owner-only, mode 0600) at the first record
//   QD_KESTAPITRACE_TYPE     the names above and INTERNAL_ERROR: records whose type is at most that
//                            type's go to the file (default: every type)
// With both outputs off a record is not even formatted.
//
// A record's text is formatted into 256 bytes (cut to 255 characters) and joined with the session and
// object pointers into the record line "<session hex>\t<object hex>\t<text>" (pointers in full width,
// no "0x"); every '%' of the line becomes '?'. The ring keeps at most 127 characters of the line.
// The file: the header line, then per record
//   INDEX \t THREAD \t TIME \t TYPE \t FUNCTION \t SESSION \t OBJECT \t MESSAGE \t INDEX \n
// with the record index (1 for the first record, unsigned 32-bit, after 4294967295 it wraps to 0),
// the kernel thread id, seconds since 1970, the record kind (see KestTraceKind), the function id and
// the record line. The file is opened and closed for every record; a record that cannot be written is
// lost without notice.
//
// Conventions of the texts, which every call site keeps:
//   - a START_FUNCTION text lists the arguments in parentheses, an END_FUNCTION text gives the result
//     as "r:" followed by it, an ERROR text names the error ("KEST_ERROR_RECONNECT", "INVALID CALL");
//   - hidden values are written as "xxx" and passwords as "xxxx": the trace file holds user names,
//     server names and command texts, and no password may ever reach a record;
//   - a pointer is printed with KEST_TRACE_PTR and KestTracePointer (full width);
//   - a record without text passes the format "%s" with "" (an empty format is refused at build time).
#pragma once

#include <cinttypes>
#include <cstdint>

#include "qv_export.h"

// Record types, the third argument of KestApiTrace.
enum KestTraceType : unsigned {
    KEST_TRACE_INTERNAL_ERROR = 0,
    KEST_TRACE_ERROR = 1,
    KEST_TRACE_START_FUNCTION = 2,
    KEST_TRACE_END_FUNCTION = 3,
    KEST_TRACE_TRACE = 4,
    KEST_TRACE_START_FUNCTION2 = 5, // not used by the session library
    KEST_TRACE_END_FUNCTION2 = 6,   // not used by the session library
};

// The kind written to the ring and the file's TYPE column: ERROR 4, START_FUNCTION and
// START_FUNCTION2 1, END_FUNCTION and END_FUNCTION2 2, every other type 3.
constexpr unsigned KestTraceKind(unsigned type) {
    switch (type) {
    case KEST_TRACE_ERROR:
        return 4;
    case KEST_TRACE_START_FUNCTION:
    case KEST_TRACE_START_FUNCTION2:
        return 1;
    case KEST_TRACE_END_FUNCTION:
    case KEST_TRACE_END_FUNCTION2:
        return 2;
    default:
        return 3;
    }
}

// A pointer in a record text: "(" KEST_TRACE_PTR ")string" with KestTracePointer(p).
#define KEST_TRACE_PTR "%" PRIxPTR
inline uintptr_t KestTracePointer(const void* pointer) {
    return reinterpret_cast<uintptr_t>(pointer);
}

// Writes one record. `label` names the method and the step ("CZovEdizSession::Open ENTER"); it
// documents the call and is written nowhere. `format` and its arguments give the text, printf-style
// (checked at build time); a null format gives an empty text.
QV_EXPORT void KestApiTrace(const void* session, const void* object, unsigned type, unsigned functionId,
                            const char* label, const char* format, ...) __attribute__((format(printf, 6, 7)));

// For tests only: forgets the settings, so the next record reads them again and creates the trace
// file afresh (record index 1), as the first record of a new process would. A test program that runs
// many cases in one process calls it after it has set the variables for the next case. No other
// thread may trace meanwhile.
QV_EXPORT void KestApiTraceRereadSettingsForTesting();
