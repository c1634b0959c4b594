// The outside audit-log management library "qvatmapi" as the normalizer calls it. It names the raw
// log folder, tells which lines begin a record, and locks the raw logs of a server, log ID and day.
// Every call but Pre and Post takes an error text area of QVATM_ERROR_SIZE bytes and the API
// handle last; QVATM_ERROR_TEXT means the area holds the library's error text. 0 is success.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define QVATM_LIBRARY "qvatmapi.dll"
#define QVATM_ERROR_SIZE 2050
#define QVATM_DIR_SIZE 512
#define QVATM_STAMP_SIZE 21
#define QVATM_STAMP_DIGITS 14 /* yyyymmddhhmmss */
#define QVATM_NO_SAVEDIR 2    /* Qv_GetSaveDir: no storage folder defined */
#define QVATM_CONTINUES 22    /* Qv_RecDateGet: the line continues a record */
#define QVATM_BUSY 31         /* Qv_GetSemaphore: another process holds the day */
#define QVATM_ERROR_TEXT 99
#define QVATM_SEMAPHORE_KIND 2

// The storage semaphore of one server, log ID and day ("yyyymmdd").
typedef struct QVATM_SEMAPHORE {
    const char* server;
    const char* logid;
    const char* date;
    uint32_t kind;     /* QVATM_SEMAPHORE_KIND */
    uint32_t reserved; /* 0 */
} QVATM_SEMAPHORE;

typedef int32_t (*QvQvatmPreProc)(uint32_t* api);
typedef int32_t (*QvQvatmPostProc)(uint32_t* api);
typedef int32_t (*QvGetSaveDirProc)(char* dir, char* error, uint32_t api);
typedef int32_t (*QvRecDateOpenProc)(const char* server, const char* logid, uint32_t* handle, char* error,
                                     uint32_t api);
typedef int32_t (*QvRecDateGetProc)(uint32_t handle, const char* line, char* stamp, int32_t size, char* error,
                                    uint32_t api);
typedef int32_t (*QvRecDateCloseProc)(uint32_t* handle, char* error, uint32_t api);
typedef int32_t (*QvGetSemaphoreProc)(QVATM_SEMAPHORE* request, char* error, uint32_t api);
typedef int32_t (*QvFreeSemaphoreProc)(QVATM_SEMAPHORE* request, char* error, uint32_t api);

#ifdef __cplusplus
}
#endif
