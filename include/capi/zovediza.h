// ZOVEDIZA: the scripting API of the analysis engine, 53 flat functions for outside scripting clients.
//
// A client loads libZOVEDIZA.so (its closure holds the whole engine stack) and drives one process-wide
// session: it opens and connects the session, opens report documents ("catalogs"), runs them, reads
// their results, changes their control points and data items and saves results and documents.
//
// The protocol every function with a status follows:
//   1. *status := 0 and the last error code := 1;
//   2. the handles are looked up (see below);
//   3. the engine is called, texts passed as MFC strings;
//   4. a CZovEdizException becomes the last message and code, with *status := 1; nothing escapes;
//   5. the results are stored through the caller's pointers.
// Status values: 0 success, 1 failure (KestGetErrorCode), 2 KestDownLoadData downloaded nothing,
// 3 KestGetErrorMessage has no message. The last message changes only in step 4 and is kept across
// later successful calls; the last code returns to 1 on the next call. Both are shared by every thread
// of the process: they hold what the call that set them last left.
//
// Handles are 32-bit ids of a table kept by the library, never addresses and never 0: a document
// handle lives from KestOpenCatalog to KestCloseCatalog, a control-point or data-item handle while its
// document holds the object. An unknown id, a handle of another class, or an object its document no
// longer holds gives status 1 and code 1; a null document handle gives code 11 (KestSaveCatalog: 31).
//
// Text results are BSTRs (platform/bstr.h) holding the engine's code-page bytes, not UTF-16; an old
// BSTR passed in is freed first. A client that loads this library alone frees them with the
// SysFreeString exported here beside the 53 functions.
#pragma once

#include <cstdint>

#include "bstr.h"
#include "qv_export.h"

typedef uint32_t KestHandle;

// Error codes the functions set themselves; every other code comes from a caught exception. Besides
// these: 1 on entry, for an unknown handle or one of the wrong class; 2 when KestDownLoadData downloaded
// no record; 25 (KEST_ERROR_RECONNECT, named with the session's codes) when KestOpenSession finds the
// session open.
enum KestApiError : int32_t {
    KEST_ERROR_OPEN = 10,
    KEST_ERROR_CATALOG = 11,
    KEST_ERROR_SAVEDATA = 16,
    KEST_ERROR_VALUE = 24,
    KEST_ERROR_SAVE = 31,
};

// Status values.
enum KestApiStatus : int32_t {
    KEST_STATUS_OK = 0,
    KEST_STATUS_FAILED = 1,
    KEST_STATUS_NO_RECORD = 2,
    KEST_STATUS_NO_MESSAGE = 3,
};

extern "C" {

// ---- Session and errors -------------------------------------------------------------------------
QV_EXPORT void KestOpenSession(int32_t* status, const char* user, const char* password, const char* server);
QV_EXPORT void KestOpenSessionWithApinfo(int32_t* status, const char* user, const char* password, const char* server,
                                         const char* apinfo);
QV_EXPORT void KestCloseSession();
QV_EXPORT int32_t KestIsSessionOpened();
QV_EXPORT void KestConnectOracle(int32_t* status, const char* user, const char* password);
QV_EXPORT void KestConnectSQLServer(int32_t* status, const char* user, const char* password);
QV_EXPORT void KestConnectRDA(int32_t* status, const char* user, const char* password, const char* resource);
QV_EXPORT void KestConnectBaseDBMS(int32_t* status, int32_t kind, const char* user, const char* password,
                                   const char* option);
QV_EXPORT void KestConnectResource(int32_t* status, const char* name, int32_t kind, const char* user,
                                   const char* password, const char* option);
QV_EXPORT void KestConnectResourceNoAuth(int32_t* status);
QV_EXPORT void KestGetErrorMessage(int32_t* status, BSTR* message);
QV_EXPORT void KestGetErrorCode(int32_t* code);

// ---- Documents ----------------------------------------------------------------------------------
QV_EXPORT KestHandle KestOpenCatalog(int32_t* status, const char* path);
QV_EXPORT void KestSaveCatalog(KestHandle doc, int32_t* status, const char* path);
QV_EXPORT void KestCloseCatalog(KestHandle doc);
QV_EXPORT void KestGetCatalogInfo(KestHandle doc, int32_t* status, BSTR* title, int32_t* reserved1, int32_t* reserved2,
                                  BSTR* creator, BSTR* time, BSTR* server, int32_t* timeSpan);
QV_EXPORT void KestExecuteCatalog(KestHandle doc, int32_t* status, int32_t* recordCount, int32_t mode, int32_t ignored);
QV_EXPORT void KestInvalidateExecution(KestHandle doc, int32_t* status);
QV_EXPORT void KestDownLoadData(KestHandle doc, int32_t* status, int32_t count, int32_t* downloaded);
QV_EXPORT void KestTerminateDL(KestHandle doc, int32_t* status);
QV_EXPORT void KestGetFieldNumber(KestHandle doc, int32_t* status, int32_t* count);
QV_EXPORT void KestGetRecordNumber(KestHandle doc, int32_t* status, int32_t* count);
QV_EXPORT void KestGetRecordData(KestHandle doc, int32_t* status, int32_t record, int32_t ignored, BSTR* data);
QV_EXPORT void KestSaveData(KestHandle doc, int32_t* status, const char* path, int32_t kind, int32_t categoryOption);
QV_EXPORT void KestChangeCurrentMonth(KestHandle doc, int32_t* status, const char* month);
QV_EXPORT void KestGetDocPageNumber(KestHandle doc, int32_t* status, int32_t* count);
QV_EXPORT void KestGetActiveDocPage(KestHandle doc, int32_t* status, int32_t* page);
QV_EXPORT void KestSetActiveDocPage(KestHandle doc, int32_t* status, int32_t page);
QV_EXPORT void KestChangePeriodKind(KestHandle doc, int32_t* status, int32_t kind);
QV_EXPORT KestHandle KestGetControlPointForTimeSpan(KestHandle doc, int32_t* status);
QV_EXPORT void KestGetControlPointNumber(KestHandle doc, int32_t* status, int32_t location, int32_t* count);
QV_EXPORT void KestGetDataItemNumber(KestHandle doc, int32_t* status, int32_t location, int32_t* count);
QV_EXPORT KestHandle KestGetControlPoint(KestHandle doc, int32_t* status, const char* name, int32_t location,
                                         int32_t index);
QV_EXPORT KestHandle KestGetControlPoint2(KestHandle doc, int32_t* status, int32_t location, int32_t index);
QV_EXPORT KestHandle KestGetDataItem(KestHandle doc, int32_t* status, int32_t location, const char* name, int32_t index,
                                     int32_t ignored);
QV_EXPORT KestHandle KestGetDataItem2(KestHandle doc, int32_t* status, int32_t location, int32_t index);
QV_EXPORT void KestGetMasterKind(KestHandle doc, int32_t* status, int32_t location, int32_t index, int32_t* kind);
QV_EXPORT void KestRemoveControlPoint(KestHandle doc, KestHandle cp, int32_t* status);
QV_EXPORT void KestRemoveDataItem(KestHandle doc, KestHandle di, int32_t* status);

// ---- Control points -----------------------------------------------------------------------------
QV_EXPORT void KestGetCategoryNumber(KestHandle cp, int32_t* status, int32_t selector, int32_t* count);
// The control point is asked for (master, locate, order).
QV_EXPORT void KestGetCategory(KestHandle cp, int32_t* status, int32_t locate, int32_t order, int32_t master,
                               int32_t ignored, BSTR* category);
QV_EXPORT void KestReloadCategory(KestHandle cp, int32_t* status, int32_t master, const char* key, int32_t search,
                                  int32_t nonmatch, int32_t ignored);
QV_EXPORT void KestChangeCategory(KestHandle cp, int32_t* status, const char* categories, int32_t master,
                                  int32_t display, int32_t order, int32_t ignored);
QV_EXPORT void KestChangeConditionCP(KestHandle cp, int32_t* status, const char* categories, int32_t master,
                                     int32_t target);
// Dates are "YYYYMMDD", exactly 8 bytes (else code 24, before the handle is looked at).
QV_EXPORT void KestChangePeriod(KestHandle cp, int32_t* status, int32_t condition, const char* from, const char* to,
                                int32_t ignored);
QV_EXPORT void KestSetBaseDateCP(KestHandle cp, int32_t* status, const char* date);
QV_EXPORT void KestGetNameCP(KestHandle cp, int32_t* status, int32_t master, BSTR* name);
QV_EXPORT void KestGetControlPointType(KestHandle cp, int32_t* status, int32_t* type);
// The period texts are "%04d%02d%02d" of year, month and day; a monthly period (kind 0) has day 00,
// no period (kind 28) is all zeros.
QV_EXPORT void KestGetPeriod(KestHandle cp, int32_t* status, int32_t selector, int32_t* kind, BSTR* from, BSTR* to,
                             int32_t ignored);

// ---- Data items ---------------------------------------------------------------------------------
QV_EXPORT void KestSetBaseDateDI(KestHandle di, int32_t* status, const char* date);
QV_EXPORT void KestChangeConditionDI(KestHandle di, int32_t* status, int32_t kind, const char* values, int32_t listOp,
                                     int32_t negation, int32_t rangeKind, int32_t op1, const char* value1, int32_t op2,
                                     const char* value2, int32_t ignored);
QV_EXPORT void KestGetNameDI(KestHandle di, int32_t* status, BSTR* name);
// Fills only the texts the kind bits name: values with bit 0; value1 with bit 1 and range bits 1 or 2;
// value2 with bit 1 and range bits 2 or 4.
QV_EXPORT void KestGetConditionDI(KestHandle di, int32_t* status, int32_t* kind, BSTR* values, int32_t* listOp,
                                  int32_t* negation, int32_t* rangeKind, int32_t* op1, BSTR* value1, int32_t* op2,
                                  BSTR* value2, int32_t ignored);

// ---- The BSTRs of the results, for clients that load this library alone --------------------------
QV_EXPORT void SysFreeString(BSTR text);
QV_EXPORT uint32_t SysStringByteLen(BSTR text);

} // extern "C"
