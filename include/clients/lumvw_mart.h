// LUMVW_MART_9000, the mart service client: requests of the analysis server's mart service that
// build secondary data stores from an analysis result (data marts in a relational database, a
// PowerCube, an XML mart, Essbase cubes) and the lists that offer their targets.
//
// Every function has C linkage and is exported by name (the ordinals of the original stand in
// clients/lumvw_mart_ordinals.h as documented data). A function takes the client handle of
// LUMCSYSC32_9000 first and `rcode` second, its own arguments, then MsgID (at least 10 bytes) and
// MsgText (at least 256 bytes) last, and returns nothing. It sends one request on the client's
// current server path, waits for the answer and returns with it; the list functions send their
// request on the first call only and hand out one entry per call.
//
// rcodes: 0 done; 4 no current server path; 10 a list has no further entry; 16 bad input (a text
// too long for its field, a negative count), an answer this library cannot read, or a list name
// longer than its buffer, each with a text of this library and MsgID empty; 20 the connection is
// closed (also when the server's forced-disconnection notice "LUM17254E" comes with the answer,
// which then stays in the message buffers); -1 an Essbase cube refused in the answer header
// (DICAPCreateEssbaseCube_1 and _2); any other value is the engine base library's rcode (12 memory
// short) or the server's status. Messages: the id is cut to 9 characters and the text to 255,
// each with a NUL. On failure the outputs keep their values at entry (results 1 and 2 at 0 for the
// data-mart creations; list names and values untouched).
//
// Texts are NUL-terminated; a null text is sent as an empty one (the SELECT text of DICAPCreateXML
// is sent absent). Short-string texts hold at most 32767 characters.
//
// Secrets: the Essbase password and the data-mart user id and password travel in the clear inside
// the request blocks, as the server expects them (the data channel's optional shuffle is no
// encryption). No trace record shows a password.
//
// Lists: `*context` is null before the first call and holds the answer between calls; the call that
// gives rcode 10 or any failure frees it and sets it to null. A caller that stops early leaves the
// answer in the context; it is a set of segments of the client handle, freed when the client stops.
// Name buffers: at least 40 bytes for the mart lists, 12 for the Essbase lists (a longer name from
// the server ends the list with rcode 16).
//
// Threads: a client handle and its list contexts are used by one thread at a time; the library
// holds no state of its own.
#pragma once

#include <stdint.h>

#include "lumcsysc.h"
#include "qv_export.h"

#ifdef __cplusplus
extern "C" {
#endif

#define LUMVW_MART_MSGID_SIZE 10
#define LUMVW_MART_MSGTEXT_SIZE 256
// The name buffers the server access layer gives: a mart-list name (39 characters and a NUL) and
// an Essbase name (11 and a NUL).
#define LUMVW_MART_NAME_SIZE 40
#define LUMVW_MART_ESSBASE_NAME_SIZE 12
// One Essbase head item: its first text NUL-terminated in the first 20 characters, its second in
// the following 68.
#define LUMVW_MART_HEAD_ITEM_SIZE 88
#define LUMVW_MART_HEAD_ITEM_FIRST_SIZE 20

// The head information of a cross-tabulated result: headCount (H) and rowCount (R), followed in the
// same memory by R rows of 1 + H 32-bit words (the row's flag, then one value per head); the whole
// table takes (4 * H + 4) * R + 8 bytes and is sent as it stands.
typedef struct MartHeadInfo {
    uint32_t headCount;
    uint32_t rowCount;
} MartHeadInfo;

// ---- Data marts ---------------------------------------------------------------------------------
// Polls a data-mart creation: both words go to the server and come back from its answer when its
// status is 0 (the busy word 0: the mart is built).
QV_EXPORT void DICAPIsDatamartCreated(PUMCVT* cv, int32_t* rcode, uint32_t* creationId, uint32_t* busy, char* MsgID,
                                      char* MsgText);
// The data-mart creations, oldest form first. result1 is the server's id of the creation and result2
// its busy word, both 0 on entry and written from an answer of status 0. headInfo may be null.
QV_EXPORT void DICAPCreateDatamart(PUMCVT* cv, int32_t* rcode, uint32_t* result1, uint32_t* result2,
                                   int32_t databaseKind, const char* databaseName, const char* name2, const char* name3,
                                   int32_t value1, const char* schemaName, const char* martName,
                                   const char* sourceSchema, const char* selectText, int32_t switch1, int32_t switch2,
                                   int32_t switch3, int32_t switch4, const char* name7, char* MsgID, char* MsgText);
QV_EXPORT void DICAPCreateDatamart_V21L20(PUMCVT* cv, int32_t* rcode, uint32_t* result1, uint32_t* result2,
                                          int32_t databaseKind, const char* databaseName, const char* name2,
                                          const char* name3, int32_t value1, const char* schemaName,
                                          const char* martName, const char* sourceSchema, const char* selectText,
                                          int32_t switch1, int32_t switch2, int32_t switch3, int32_t switch4,
                                          const char* name7, int32_t creationMode, int32_t keyId,
                                          const char* resultSchema, const char* resultTable,
                                          const MartHeadInfo* headInfo, char* MsgID, char* MsgText);
QV_EXPORT void DICAPCreateDatamart_V30L20(PUMCVT* cv, int32_t* rcode, uint32_t* result1, uint32_t* result2,
                                          int32_t databaseKind, const char* databaseName, const char* name2,
                                          const char* name3, int32_t value1, const char* schemaName,
                                          const char* martName, const char* sourceSchema, const char* selectText,
                                          int32_t switch1, int32_t switch2, int32_t switch3, int32_t switch4,
                                          const char* name7, int32_t creationMode, int32_t keyId,
                                          const char* resultSchema, const char* resultTable,
                                          const MartHeadInfo* headInfo, const char* userId, const char* password,
                                          char* MsgID, char* MsgText);
// From this form on the SELECT text may exceed 32767 characters.
QV_EXPORT void DICAPCreateDatamart_V40L10(PUMCVT* cv, int32_t* rcode, uint32_t* result1, uint32_t* result2,
                                          int32_t databaseKind, const char* databaseName, const char* name2,
                                          const char* name3, int32_t value1, const char* schemaName,
                                          const char* martName, const char* sourceSchema, const char* selectText,
                                          int32_t switch1, int32_t switch2, int32_t switch3, int32_t switch4,
                                          const char* name7, int32_t creationMode, int32_t switch5, int32_t keyId,
                                          const char* resultSchema, const char* resultTable,
                                          const MartHeadInfo* headInfo, const char* userId, const char* password,
                                          char* MsgID, char* MsgText);
QV_EXPORT void DICAPCreateDatamart_V60L10(PUMCVT* cv, int32_t* rcode, uint32_t* result1, uint32_t* result2,
                                          int32_t databaseKind, const char* databaseName, const char* name2,
                                          const char* name3, int32_t value1, const char* schemaName,
                                          const char* martName, const char* sourceSchema, const char* selectText,
                                          int32_t switch1, int32_t switch2, int32_t switch3, int32_t switch4,
                                          const char* name7, int32_t creationMode, int32_t switch5, int32_t switch6,
                                          int32_t keyId, const char* resultSchema, const char* resultTable,
                                          const MartHeadInfo* headInfo, const char* userId, const char* password,
                                          char* MsgID, char* MsgText);

// ---- Data-mart lists (one entry per call; names at least LUMVW_MART_NAME_SIZE bytes) ---------------
QV_EXPORT void DICAPInfDatabaseEx(PUMCVT* cv, int32_t* rcode, int32_t databaseKind, void** context, char* name,
                                  uint32_t* value, char* MsgID, char* MsgText);
QV_EXPORT void DICAPInfDBSpaceEx(PUMCVT* cv, int32_t* rcode, int32_t databaseKind, void** context,
                                 const char* databaseName, char* name, uint32_t* value1, uint32_t* value2, char* MsgID,
                                 char* MsgText);
QV_EXPORT void DICAPInfSchemaEx(PUMCVT* cv, int32_t* rcode, int32_t databaseKind, void** context,
                                const char* databaseName, char* name, char* MsgID, char* MsgText);
QV_EXPORT void DICAPInfMartSchema(PUMCVT* cv, int32_t* rcode, int32_t databaseKind, void** context,
                                  const char* databaseName, char* name, char* MsgID, char* MsgText);
QV_EXPORT void DICAPInfTableEx(PUMCVT* cv, int32_t* rcode, int32_t databaseKind, void** context,
                               const char* databaseName, const char* schemaName, char* name, char* MsgID,
                               char* MsgText);

// ---- PowerCube and XML mart ---------------------------------------------------------------------
QV_EXPORT void DICAPCreatePowerCube(PUMCVT* cv, int32_t* rcode, const char* cubeName, const char* outputDirectory,
                                    const char* workDirectory, const char* resultSchema, const char* resultTable,
                                    int32_t timeKind, int32_t timeColumn, const char* timeFormat,
                                    const char* drillThrough, int32_t value, char* MsgID, char* MsgText);
// selectText and headInfo may be null.
QV_EXPORT void DICAPCreateXML(PUMCVT* cv, int32_t* rcode, int32_t databaseKind, int32_t additionalInfoSwitch,
                              const char* additionalElement, const char* additionalContents, const char* sourceSchema,
                              const char* selectText, int32_t creationMode, int32_t keyId, const char* resultSchema,
                              const char* resultTable, const MartHeadInfo* headInfo, const char* rootElement,
                              int32_t xmlKind, const char* recordElement, int32_t creationOption,
                              int32_t directorClearSwitch, int32_t directorResendSwitch, int32_t codeType,
                              const char* directorName, const char* executionDirectory, const char* outputDirectory,
                              const char* resourceFile, int32_t osKind, char* MsgID, char* MsgText);

// ---- Essbase (names of the lists at least LUMVW_MART_ESSBASE_NAME_SIZE bytes) ----------------------
QV_EXPORT void DICAPLoginEssbase(PUMCVT* cv, int32_t* rcode, const char* server, const char* userName,
                                 const char* password, char* MsgID, char* MsgText);
QV_EXPORT void DICAPLogoutEssbase(PUMCVT* cv, int32_t* rcode, char* MsgID, char* MsgText);
QV_EXPORT void DICAPGetEssbaseAppList(PUMCVT* cv, int32_t* rcode, void** context, char* applicationName, char* MsgID,
                                      char* MsgText);
QV_EXPORT void DICAPGetEssbaseDbsList(PUMCVT* cv, int32_t* rcode, void** context, const char* applicationName,
                                      char* databaseName, char* MsgID, char* MsgText);
QV_EXPORT void DICAPCreateEssbaseCube(PUMCVT* cv, int32_t* rcode, const char* application, const char* database,
                                      int32_t option, const char* directory, char* MsgID, char* MsgText);
QV_EXPORT void DICAPCreateEssbaseCube_1(PUMCVT* cv, int32_t* rcode, const char* application, const char* database,
                                        int32_t option, const char* directory, int32_t keyId, const char* resultSchema,
                                        const char* resultTable, char* MsgID, char* MsgText);
// headItems: itemCount records of LUMVW_MART_HEAD_ITEM_SIZE characters; crossHead may be null.
QV_EXPORT void DICAPCreateEssbaseCube_2(PUMCVT* cv, int32_t* rcode, const char* application, const char* database,
                                        int32_t option, const char* directory, int32_t keyId,
                                        const MartHeadInfo* crossHead, int32_t itemCount, const char* headItems,
                                        const char* resultSchema, const char* resultTable, char* MsgID, char* MsgText);

#ifdef __cplusplus
}
#endif
