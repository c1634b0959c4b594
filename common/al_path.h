// The tool set's place in the host product: its folders below the host's install path, the
// installation's code type and the operating-system code, all from the host product's key
//   HKEY_LOCAL_MACHINE "SOFTWARE\Talvern\QvFennel\CurrentVersion"
// ("XQ FullPathName", "XQ InstallType", "Common PathName", "Code"), read at every call.
#pragma once

#include <stdint.h>

#include "qv_export.h"

#ifdef __cplusplus
extern "C" {
#endif

#define AL_HOST_KEY "SOFTWARE\\Talvern\\QvFennel\\CurrentVersion"
#define AL_PATH_VALUE_SIZE 512  /* bytes read of "XQ FullPathName" and "Common PathName" */
#define AL_CODE_VALUE_SIZE 128  /* bytes read of "Code" */
#define AL_PATH_BUFFER_SIZE 532 /* an ALgetpath output holds any result */
#define AL_CODETYPE_SJIS 2
#define AL_CODETYPE_OTHER 4
#define AL_OSTYPE_UNKNOWN 0x20012

// Fills every given buffer (each may be NULL) with <install>/qvezr/bin, /etc, /var, /var/log,
// /var/retrieval, /data; 0, or -1 (buffers untouched) when a needed value cannot be read.
QV_EXPORT int ALgetpath(char* bin, char* etc, char* var, char* log, char* retrieval, char* data);
// Selector 1: 2 when "Code" is exactly "SJIS", else 4. Any other selector: -1.
QV_EXPORT int ALgetcodetype(int selector);
// Stores the operating-system code; 0, or -1 with AL_OSTYPE_UNKNOWN when the version is unknown.
QV_EXPORT int ALgetostype(int32_t* code);
// The code of a platform (1 the Windows 95 family, 2 NT) and version.
QV_EXPORT int32_t ALostypecode(uint32_t platform, uint32_t major, uint32_t minor);

#ifdef __cplusplus
}
#endif
