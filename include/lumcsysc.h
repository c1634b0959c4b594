// LUMCSYSC32_9000, the engine base library: what other engine libraries call.
//
// Every call here has C linkage and is exported by name. The original is imported by ordinal; the
// ordinals stand in lumcsysc_ordinals.h as documented data.
//
// Widths: the numbers that the engine passes as `long` are 32 bits (int32_t / uint32_t). Where a
// 32-bit slot carries a pointer in memory (the handle's context word, the argument slots of the
// debug trace and the dump log) it is pointer-width here.
//
// Threads: one client context is used by one thread at a time. The diagnostic outputs are
// process-wide and safe to call from several threads.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "qv_export.h"

#ifdef __cplusplus
extern "C" {
#endif

struct LumcClientContext;

// The client handle made by LumcStart: word 0 and word 2 are reserved (0); word 1 addresses the
// client context. Callers keep the pointer and never look inside.
typedef struct PUMCVT {
    uint32_t reserved0;
    struct LumcClientContext* context;
    uint32_t reserved2;
} PUMCVT;

// ---- Code conversion -------------------------------------------------------------------------
// Character-set codes of CVTCSZ: 31 or 8 Shift_JIS, 101 or 16 EUC-JP; other codes 1..16 are known
// but have no conversion; anything else is invalid.
#define LUMC_CODE_SJIS 31
#define LUMC_CODE_SJIS_ALT 8
#define LUMC_CODE_EUC 101
#define LUMC_CODE_EUC_ALT 16

// Converts `in` (inLength bytes) from `source` to `target`. *outLength: in, the capacity of `out`;
// out, the bytes written. rcode (also returned): 0 done; 2 the output ran out (the bytes written so
// far stand in out); 4 invalid code or no conversion for the pair (also from a code to itself);
// 16 a null pointer. `cv` and `reserved` are not used.
QV_EXPORT int32_t CVTCSZ(PUMCVT* cv, int32_t* rcode, char* out, int32_t* outLength, int32_t target, const char* in,
                         int32_t inLength, int32_t source, int32_t reserved);

// ---- Small utilities ---------------------------------------------------------------------------
// The value of an environment variable, or null.
QV_EXPORT const char* PUMCJ001(const char* name);

// Millisecond stopwatch over a 32-bit monotonic tick: mode 1 stores the tick in *start; mode 3
// does nothing; any other mode stores tick - *start (modulo 2^32) in *elapsed. Returns 0.
QV_EXPORT int32_t PUMCJ006(int32_t mode, uint32_t* start, uint32_t* elapsed);

// Branding file "kestrelix.rc", found in the current directory or along PATH. LUMCBranding copies
// lines 1, 2 and 4 (each at most 1023 characters, without line end) into the buffers that are not
// null (each of LUMC_BRANDING_LINE_SIZE bytes); LUMCBranding_Num reads the number of line 5.
// Results: 0 done; 1 not found; 2 cannot be opened; 3 too few lines (*error = errno in 2 and 3).
#define LUMC_BRANDING_LINE_SIZE 1024
QV_EXPORT int32_t LUMCBranding(char* line1, char* line2, char* line4, uint32_t* error);
QV_EXPORT int32_t LUMCBranding_Num(int32_t* number, uint32_t* error);

// ---- Diagnostics -------------------------------------------------------------------------------
// Debug trace (off unless PUMCJDBG names a file): one line at `level` when level <= PUMCJLVL.
// The format follows wsprintf rules (d i u x X c s o p %, flags, width, precision; no floating
// point; at most 1024 characters) and takes its conversions from the five slots in order, so a
// slot may carry a number or a string pointer. End the format with "\n".
QV_EXPORT void PUMCJDBG(int32_t level, const char* format, intptr_t a1, intptr_t a2, intptr_t a3, intptr_t a4,
                        intptr_t a5);
// Title block and hexadecimal dump of `size` bytes at `address` (only after a PUMCJDBG call set
// up the trace).
QV_EXPORT void PUMCJDMP(int32_t level, const char* title, const void* address, int32_t size);

// Process-wide memory trace ring of 20000 entries, meant to be read from a process dump.
QV_EXPORT void LUMCL_PutMemTrace(uint32_t number1, uint32_t number2, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

// Error logs. Only the dump log (QD_LOG_DUMP, file "LumcD_.log" in QD_LOG_DIRECTORY) is written;
// the format follows printf rules with five pointer-width argument slots, read as above.
// Components 1..8 have section headers; the engine base library writes as 7.
QV_EXPORT void LumcErrorLog_Dump0(int32_t component, const char* source, int32_t line, const char* format,
                                  intptr_t a1, intptr_t a2, intptr_t a3, intptr_t a4, intptr_t a5);
QV_EXPORT void LumcErrorLog_Bug0(int32_t component, const char* source, int32_t line, const char* format,
                                 intptr_t a1, intptr_t a2, intptr_t a3, intptr_t a4, intptr_t a5);
QV_EXPORT void LumcErrorLog_KestResource0(int32_t component, const char* source, int32_t line, const char* format,
                                          intptr_t a1, intptr_t a2, intptr_t a3, intptr_t a4, intptr_t a5);
QV_EXPORT void LumcErrorLog_Note0(int32_t component, const char* source, int32_t line, const char* format,
                                  intptr_t a1, intptr_t a2, intptr_t a3, intptr_t a4, intptr_t a5);
QV_EXPORT void LumcErrorLog_Operation0(int32_t component, const char* source, int32_t line, const char* format,
                                       intptr_t a1, intptr_t a2, intptr_t a3, intptr_t a4, intptr_t a5);
QV_EXPORT void LumcErrorLog_System0(int32_t component, const char* source, int32_t line, const char* format,
                                    intptr_t a1, intptr_t a2, intptr_t a3, intptr_t a4, intptr_t a5);
QV_EXPORT void LumcErrorLog_Common(int32_t unused);

// ---- Memory segments ---------------------------------------------------------------------------
// Blocks owned by one client context, 16-byte aligned, freed with FRESG0 or all at once when the
// context stops. Contents are not cleared. Every tagged segment has 8 bytes behind its requested
// size for its owner tag (stored only while the PUMCASTA file is open; default "UNKNOWN ").
// rcodes (written on every call and returned): 0 done; 4 null segment pointer or allocator not
// started; 12 memory short (also when the allocator's tables would outgrow 65536 bytes);
// 16 bad argument (null handle, or damage found by PUMCACHK=all); 106 a pooled segment of a total
// size of 65504 bytes or more.
#define LUMC_OWNER_TAG_SIZE 8
QV_EXPORT int32_t ASGSG0(PUMCVT* cv, int32_t* rcode, uint32_t size, uint16_t kind, void** segment);
QV_EXPORT int32_t XASGSG0(PUMCVT* cv, int32_t* rcode, const char* tag, uint32_t size, uint16_t kind, void** segment);
// Always a separate system block; `ignored` is not used (callers pass the size again).
QV_EXPORT int32_t ASGSGH(PUMCVT* cv, int32_t* rcode, uint32_t size, uint32_t ignored, uint16_t kind, void** segment);
QV_EXPORT int32_t XASGSGH(PUMCVT* cv, int32_t* rcode, const char* tag, uint32_t size, uint32_t ignored,
                          uint16_t kind, void** segment);
// Resizes *segment to newSize, keeping contents up to the smaller size and the owner tag; the
// address may change and is stored back. A failed resize leaves the segment as it was.
QV_EXPORT int32_t RASSG0(PUMCVT* cv, int32_t* rcode, uint32_t newSize, void** segment);
// Frees *segment and sets it to null.
QV_EXPORT int32_t FRESG0(PUMCVT* cv, int32_t* rcode, void** segment);

#ifdef __cplusplus
}
#endif
