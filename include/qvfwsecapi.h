// The host product's access-control library "qvfwsecapi" as the tool set calls it: an access
// context is made for the calling user, then asked for the access mask of a role. Both records
// travel by value with these exact sizes; their contents belong to the library (the caller passes
// the options all zero and never looks into the context). Both calls return 0 on success.
//   QvFwsec_CreatePac(options, 1, 1, &context, &error)
//   QvFwsec_GetAccess(context, 0, 0, role, &mask, &error)
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define QVFWSEC_LIBRARY "qvfwsecapi.dll"
#define QVFWSEC_CREATEPAC "QvFwsec_CreatePac"
#define QVFWSEC_GETACCESS "QvFwsec_GetAccess"
#define QVFWSEC_OPTIONS_SIZE 24
#define QVFWSEC_CONTEXT_SIZE 792
#define QVFWSEC_ERROR_SIZE 256

typedef struct QvFwsecOptions {
    unsigned char bytes[QVFWSEC_OPTIONS_SIZE];
} QvFwsecOptions;

typedef struct QvFwsecContext {
    unsigned char bytes[QVFWSEC_CONTEXT_SIZE];
} QvFwsecContext;

// The library's error report (a text, NUL-terminated within the area).
typedef struct QvFwsecError {
    char text[QVFWSEC_ERROR_SIZE];
} QvFwsecError;

typedef int32_t (*QvFwsecCreatePacProc)(QvFwsecOptions options, int32_t a, int32_t b, QvFwsecContext* context,
                                        QvFwsecError* error);
typedef int32_t (*QvFwsecGetAccessProc)(QvFwsecContext context, int32_t a, int32_t b, const char* role,
                                        uint32_t* mask, QvFwsecError* error);

#ifdef __cplusplus
static_assert(sizeof(QvFwsecOptions) == QVFWSEC_OPTIONS_SIZE, "options record size");
static_assert(sizeof(QvFwsecContext) == QVFWSEC_CONTEXT_SIZE, "access context size");
}
#endif
