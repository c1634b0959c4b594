// LUMVW00032_9000, the dictionary client: calls of the analysis server's dictionary service.
//
// Every call has C linkage and is exported by name (the ordinals of the original stand in
// lumvw_ordinals.h as documented data). A call takes the client handle of LUMCSYSC32_9000 first and
// `rcode` second, its own arguments, then MsgID (at least 12 bytes) and MsgText (at least 256
// bytes) last; it sends one request on the client's current server path and returns when the
// answer is in (two-phase calls: when the request is queued; the caller polls with the same job-id
// and done words and sets its job id back to 0 before the next request).
//
// rcodes: 0 done; 4 no current server path; 10 no data or end of a list; 12 memory short; 16 an
// error with its message (also a malformed answer, with a text of this library and MsgID empty);
// 20 the connection is closed; 80 memory short in the calls that say so; any other value is the
// server's rcode passed on (sign-extended from 16 bits). Out-parameters are written only on
// success unless a call says otherwise; a text out-parameter without a stated size holds 256 bytes
// (255 and a NUL; a longer answer text is cut).
//
// Widths: numbers are 32 bits; job-id and done words are the uint32_t that SendRequest and
// WaitRequest take. Passwords never reach a trace or a log.
#pragma once

#include <stdint.h>

#include "lumcsysc.h"
#include "qv_export.h"

#ifdef __cplusplus
extern "C" {
#endif

// Size of a text out-parameter whose answer field has no width of its own.
#define LUMVW_TEXT_SIZE 256
#define LUMVW_MSGID_SIZE 12
#define LUMVW_MSGTEXT_SIZE 256

// ---- Server session and identity ---------------------------------------------------------------
// Opens the server path of `server` (PUMCCICM mode 3), logs `user` on with `password` (NULL: an
// empty password) and tells the server the application kind (3, 17, 33). The handle is read once
// from *cv. On any failure the path is closed again and rcode and the messages are those of the
// first step that failed.
QV_EXPORT void DICAPStartKestSV(PUMCVT** cv, int32_t* rcode, const char* server, const char* user, const char* password,
                                char* MsgID, char* MsgText);
// Ends the data channel of `server` and releases its path; rcode is always 0, the messages empty.
QV_EXPORT void DICAPStopKestSV(PUMCVT* cv, int32_t* rcode, const char* server, char* MsgID, char* MsgText);
// The user's authority (1 or 2 are the values the session library tells apart) and name.
QV_EXPORT void DICAPWhoAmI(PUMCVT* cv, int32_t* rcode, int32_t* authority, char* userName, char* MsgID, char* MsgText);
// Two-phase: the first call (*jobId 0) queues the request and sets *done 0; later calls poll once
// (rcode 0 with *done 0 while the answer is outstanding); with *done already set a call returns 0
// at once. With the answer in: the three values and the five texts, or the server's rcode and
// message.
QV_EXPORT void DICAPWhoAmIEx(PUMCVT* cv, int32_t* rcode, uint32_t* jobId, uint32_t* done, int32_t* value1,
                             int32_t* value2, char* text1, char* text2, char* text3, int32_t* value3, char* text4,
                             char* text5, char* MsgID, char* MsgText);
// The user's name on the Oracle base.
QV_EXPORT void DICAPWhoAmIInOracleBase(PUMCVT* cv, int32_t* rcode, char* userName, char* MsgID, char* MsgText);
// The user's type (1: the user has a work-table area) and the area: database name (132 bytes),
// database kind, database space name (260), schema name (40), schema comment (260) and two further
// values. The five texts are emptied and the kind and further values set to 0 before the request;
// the user type is written only on success.
QV_EXPORT void DICAPGetUserInfo(PUMCVT* cv, int32_t* rcode, int32_t* userType, char* databaseName,
                                int32_t* databaseKind, char* databaseSpace, char* schemaName, char* schemaComment,
                                int32_t* further1, int32_t* further2, char* MsgID, char* MsgText);
// Tells the server the client's status.
QV_EXPORT void DICAPSetClientStatus(PUMCVT* cv, int32_t* rcode, int32_t status, char* MsgID, char* MsgText);
// Takes or releases the exclusive use of the dictionary. rcode is the server's rcode also when it is
// 0, and a non-empty server message is copied also with rcode 0.
QV_EXPORT void DICAPSetDicExclusion(PUMCVT* cv, int32_t* rcode, int32_t value1, int32_t value2, int32_t value3,
                                    int32_t value4, char* MsgID, char* MsgText);

#ifdef __cplusplus
}
#endif
