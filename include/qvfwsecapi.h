// The host product's access-control library "qvfwsecapi", as the tool set calls it. Loaded by name
// for each check and freed after it; every entry point returns 0 on success.
//
//   QvFwsec_CreatePac(identity, 1, flag, &pac, &error)
//       makes the access context of a user. An identity all zero means the calling process's
//       user (the common library's administrator check passes it so, with flag 1); the retrieval
//       server names the connecting console user and its own host {host, 0, user, 0, 0, 0}, with
//       flag 0.
//   QvFwsec_GetAccess(pac, 0, 0, role, &mask, &error)
//       the 32-bit access mask the user holds for the role.
//   QvFwsec_CheckAccess(pac, "", "", role, access, &granted, &error)
//       whether the user holds the access kind for the role: granted 1 or 0 (any other value is
//       the library's fault and counts as an error with the caller).
//
// Records travel by value or by address with these exact sizes. The identity is six fields of
// pointer width (24 bytes on the original 32-bit build, 48 here). The access context belongs to the
// library; callers never look into it. The error record is the library's report of a failure: two
// texts, each NUL-terminated within its field, that callers read within their field's bounds only
// (the library is outside code and its texts are not trusted to be terminated).
#pragma once

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define QVFWSEC_LIBRARY "qvfwsecapi"
#define QVFWSEC_CREATEPAC "QvFwsec_CreatePac"
#define QVFWSEC_GETACCESS "QvFwsec_GetAccess"
#define QVFWSEC_CHECKACCESS "QvFwsec_CheckAccess"
#define QVFWSEC_PAC_SIZE 792
#define QVFWSEC_ERROR_SIZE 112
#define QVFWSEC_ERROR_CODE_AT 12
#define QVFWSEC_ERROR_TEXT_AT 44
#define QVFWSEC_ACCESS_KIND 8 /* the access kind (and mask bit) the tool set asks for */

// Whose access context is made: all zero is the calling process's user.
typedef struct QvFwsecIdentity {
    const char* host; /* the machine the user works on (at most 128 characters) */
    intptr_t reserved1;
    const char* user;
    intptr_t reserved2;
    intptr_t reserved3;
    intptr_t reserved4;
} QvFwsecIdentity;

typedef struct QvFwsecPac {
    unsigned char bytes[QVFWSEC_PAC_SIZE];
} QvFwsecPac;

// Layout: bytes 0-11 the library's own, 12-43 the first text (a code), 44-111 the second (a message).
typedef struct QvFwsecError {
    unsigned char head[QVFWSEC_ERROR_CODE_AT];
    char code[QVFWSEC_ERROR_TEXT_AT - QVFWSEC_ERROR_CODE_AT];
    char text[QVFWSEC_ERROR_SIZE - QVFWSEC_ERROR_TEXT_AT];
} QvFwsecError;

typedef int32_t (*QvFwsecCreatePacProc)(QvFwsecIdentity identity, int32_t flag1, int32_t flag2, QvFwsecPac* pac,
                                        QvFwsecError* error);
typedef int32_t (*QvFwsecGetAccessProc)(QvFwsecPac pac, int32_t a, int32_t b, const char* role, uint32_t* mask,
                                        QvFwsecError* error);
typedef int32_t (*QvFwsecCheckAccessProc)(QvFwsecPac pac, const char* object1, const char* object2, const char* role,
                                          int32_t access, int32_t* granted, QvFwsecError* error);

#ifdef __cplusplus
static_assert(sizeof(QvFwsecIdentity) == 6 * sizeof(void*), "identity: six pointer-sized fields");
static_assert(sizeof(QvFwsecPac) == QVFWSEC_PAC_SIZE, "access context size");
static_assert(sizeof(QvFwsecError) == QVFWSEC_ERROR_SIZE, "error record size");
static_assert(offsetof(QvFwsecError, code) == QVFWSEC_ERROR_CODE_AT, "first error text");
static_assert(offsetof(QvFwsecError, text) == QVFWSEC_ERROR_TEXT_AT, "second error text");
}
#endif
