// The access-control library "qvfwsecapi" as the retrieval server calls it to check the rights of
// a connecting console user:
//   QvFwsec_CreatePac(identity {host, 0, user, 0, 0, 0}, 1, 0, &context, &error)   0: made
//   QvFwsec_CheckAccess(context, "", "", role, 8, &granted, &error)                0: checked,
//                                                                                  granted 1 or 0
// Records travel by value. The identity's text fields are pointer-sized (six 4-byte fields on a
// 32-bit build); the access context is 792 bytes and belongs to the library; the error record is
// 112 bytes with two NUL-terminated texts at bytes 12 and 44 that the caller reports.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define QVFWSEC_LIBRARY_NAME "qvfwsecapi"
#define QVFWSEC_CREATEPAC_NAME "QvFwsec_CreatePac"
#define QVFWSEC_CHECKACCESS_NAME "QvFwsec_CheckAccess"
#define QVFWSEC_PAC_SIZE 792
#define QVFWSEC_ERROR_RECORD_SIZE 112
#define QVFWSEC_ERROR_TEXT1_AT 12
#define QVFWSEC_ERROR_TEXT2_AT 44
#define QVFWSEC_ACCESS_KIND 8

typedef struct QvFwsecIdentity {
    const char* host;
    intptr_t reserved1;
    const char* user;
    intptr_t reserved2;
    intptr_t reserved3;
    intptr_t reserved4;
} QvFwsecIdentity;

typedef struct QvFwsecPac {
    unsigned char bytes[QVFWSEC_PAC_SIZE];
} QvFwsecPac;

typedef struct QvFwsecErrorRecord {
    unsigned char bytes[QVFWSEC_ERROR_RECORD_SIZE];
} QvFwsecErrorRecord;

typedef int32_t (*QvFwsecCreatePacFn)(QvFwsecIdentity identity, int32_t flags1, int32_t flags2, QvFwsecPac* pac,
                                      QvFwsecErrorRecord* error);
typedef int32_t (*QvFwsecCheckAccessFn)(QvFwsecPac pac, const char* object1, const char* object2, const char* role,
                                        int32_t access, int32_t* granted, QvFwsecErrorRecord* error);

#ifdef __cplusplus
}
#endif
