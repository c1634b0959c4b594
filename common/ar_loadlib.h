// Loading libraries by name. A Windows-style name maps to the Linux file ("x.dll" or "x" gives
// "libx.so"; a folder given with the name is kept). A name without folder is looked for in the
// program's folder, then the deliverables' lib folder (the folder of this library), then the
// folders of the machine's library-path setting, then by the system's default search. Libraries are
// loaded with every symbol bound at once and kept local. None of these touch the last-error record.
#pragma once

#include "qv_export.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef void* AR_HMODULE;
typedef void (*AR_FARPROC)(void); /* the generic entry-point type: cast to the real one */

// The loaded library, NULL when it is found nowhere or fails to load.
QV_EXPORT AR_HMODULE AR_LoadLibrary(const char* name);
// The entry point, NULL when the name is not exported (or for NULL arguments); callers cast it to
// the entry point's own type.
QV_EXPORT AR_FARPROC AR_GetProcAddress(AR_HMODULE module, const char* name);
// Unloads it; 0, or -1 for NULL or a failure.
QV_EXPORT int AR_FreeLibrary(AR_HMODULE module);

#ifdef __cplusplus
}
#endif
