// The outside audit-record library "qvaudit" as the tool set's command frame calls it: one session
// per command run, one record per run. The handle is a 32-bit word that the library fills and the
// caller hands back by address. Every call returns 0 on success.
//   Qv_OpenAuditLog(NULL, NULL, &handle, 0)
//   Qv_WriteAuditLog(&handle, p1, p2, p3, p4, p5, command line, result, category, p8, p9)
//   Qv_CloseAuditLog(&handle, 0)
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define QVAUDIT_LIBRARY "qvaudit.dll"
#define QVAUDIT_OPEN "Qv_OpenAuditLog"
#define QVAUDIT_WRITE "Qv_WriteAuditLog"
#define QVAUDIT_CLOSE "Qv_CloseAuditLog"

typedef int32_t (*QvOpenAuditLogProc)(const void* a, const void* b, uint32_t* handle, uint32_t flags);
typedef int32_t (*QvWriteAuditLogProc)(uint32_t* handle, const char* p1, const char* p2, const char* p3,
                                       const char* p4, const char* p5, const char* command_line, const char* result,
                                       const char* category, uint32_t p8, uint32_t p9);
typedef int32_t (*QvCloseAuditLogProc)(uint32_t* handle, uint32_t flags);

#ifdef __cplusplus
}
#endif
