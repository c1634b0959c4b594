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

// ---- Options, current month, server messages and text check -------------------------------------
// The dictionary's current year and month; both are set to 0 first and filled on success.
QV_EXPORT void DICAPGetCurrentMonth(PUMCVT* cv, int32_t* rcode, int32_t* year, int32_t* month, char* MsgID,
                                    char* MsgText);
QV_EXPORT void DICAPSetCurrentMonth(PUMCVT* cv, int32_t* rcode, int32_t year, int32_t month, char* MsgID,
                                    char* MsgText);
// A named integer option. The name travels in a 36-byte field (a longer name is cut to 35 bytes);
// the set flag and the value are set to 0 first and filled on success.
QV_EXPORT void DICAPGetIntOption(PUMCVT* cv, int32_t* rcode, int32_t* setFlag, const char* name, int32_t* value,
                                 char* MsgID, char* MsgText);
QV_EXPORT void DICAPSetIntOption(PUMCVT* cv, int32_t* rcode, const char* name, int32_t value, char* MsgID,
                                 char* MsgText);
// Posts a message on the server's message board and gives its number. Texts longer than 65535
// bytes are refused with rcode 16 before sending.
QV_EXPORT void DICAPAddMsg(PUMCVT* cv, int32_t* rcode, int32_t* number, int32_t value1, int32_t value2,
                           int32_t value3, const char* text1, const char* text2, char* MsgID, char* MsgText);
// The message board, one record a call (*ca NULL starts the list; rcode 10 at its end, with *ca
// NULL again). The list has no close: read it to its end. text1 and text2 hold LUMVW_TEXT_SIZE bytes.
QV_EXPORT void DICAPGetMessageList(PUMCVT* cv, int32_t* rcode, void** ca, int32_t value1, int32_t value2,
                                   int32_t value3, int32_t* field1, int32_t* field2, int32_t* field3,
                                   int32_t* field4, int32_t* field5, char* text1, int32_t* field6, char* text2,
                                   char* MsgID, char* MsgText);
// The text of a message of the board (LUMVW_TEXT_SIZE bytes).
QV_EXPORT void DICAPGetDetailMsg(PUMCVT* cv, int32_t* rcode, int32_t key1, int32_t key2, char* text, char* MsgID,
                                 char* MsgText);
QV_EXPORT void DICAPDelMsg(PUMCVT* cv, int32_t* rcode, int32_t key1, int32_t key2, char* MsgID, char* MsgText);
// The messages the server holds for this client: one count for each message kind 1, 2, 4 and 8.
QV_EXPORT void DICAPCheckReceivedMessage(PUMCVT* cv, int32_t* rcode, uint16_t* values, char* MsgID, char* MsgText);
// Reads a held message (mode 1: the next one, 2: end reading). *inOut travels to the server and
// comes back; text1 holds LUMVW_RECEIVED_TEXT1_SIZE bytes and text2 LUMVW_RECEIVED_TEXT2_SIZE (emptied
// when the message has no second text). rcode 10: no message.
#define LUMVW_RECEIVED_TEXT1_SIZE 128
#define LUMVW_RECEIVED_TEXT2_SIZE 1024
QV_EXPORT void DICAPGetReceivedMessage(PUMCVT* cv, int32_t* rcode, int32_t mode, int32_t* inOut, int32_t position,
                                       int32_t* value1, int32_t* value2, int32_t* value3, int32_t* value4,
                                       char* text1, char* text2, char* MsgID, char* MsgText);
// Acknowledges a held message.
QV_EXPORT void DICAPTouchReceivedMessage(PUMCVT* cv, int32_t* rcode, int32_t value, char* MsgID, char* MsgText);
// Two-phase server check of a command text. The result and the replacement are cleared on every
// call. An empty (or NULL) text gives *done 1 and rcode 0 without a request. The first call (*jobId
// 0) queues the text (at most 65535 bytes; longer gives rcode 16 and nothing is sent) and sets
// *done 0; later calls poll once. With the answer in: result 1 and the replacement text (at most
// LUMVW_SVSTRING_SIZE bytes with the NUL), any other result with an empty replacement; or the
// server's rcode and message.
#define LUMVW_SVSTRING_SIZE 4098
QV_EXPORT void DICAPCheckSVstring(PUMCVT* cv, int32_t* rcode, uint32_t* jobId, uint32_t* done, int32_t mode,
                                  const char* text, int32_t* result, char* replacement, char* MsgID, char* MsgText);
// DICAPCheckSVstring polled to its end (the caller passes *jobId 0).
QV_EXPORT void DICAPCheckSVstringEx(PUMCVT* cv, int32_t* rcode, uint32_t* jobId, uint32_t* done, int32_t mode,
                                    const char* text, int32_t* result, char* replacement, char* MsgID, char* MsgText);

// ---- Local date and period helpers (nothing is sent; rcode is always 0) -------------------------
// A date: form 0 calendar, 1 fiscal-relative (year: the calendar year in which the fiscal year
// starts; month: the month of the fiscal year, 1 the first); unit 1 year, 2 half-year, 3 quarter,
// 4 month.
typedef struct DICDateInfo {
    uint16_t form;
    uint16_t unit;
    uint16_t year;
    uint16_t month;
    uint16_t day;
    uint16_t further[3];
} DICDateInfo;
// A closing-date setting: the caller sets the start month of the fiscal year and the start day of
// a month's period (0 read as 1); the rest is derived from them. A start day above 15 names a
// month's period after the later calendar month.
typedef struct DICCloseDateInfo {
    uint16_t startMonth;
    uint16_t startDay;
    uint16_t yearShift;  // 1 when the effective start month passes December
    uint16_t dayShift;   // 1 when the start day is above 15
    uint16_t zero8[2];
    uint16_t constant12; // 1
    uint16_t quarterParity;
    uint16_t periodFlag;
    uint16_t effectiveStartMonth;
    uint16_t zero20[2];
} DICCloseDateInfo;
#ifdef __cplusplus
static_assert(sizeof(DICDateInfo) == 16, "DICDateInfo is eight 16-bit words");
static_assert(sizeof(DICCloseDateInfo) == 24, "DICCloseDateInfo is twelve 16-bit words");
#else
_Static_assert(sizeof(DICDateInfo) == 16, "DICDateInfo is eight 16-bit words");
_Static_assert(sizeof(DICCloseDateInfo) == 24, "DICCloseDateInfo is twelve 16-bit words");
#endif

// Size of the texts of DICAPEditTime and DICAPGetDateDisp (at most this many bytes, the NUL included).
#define LUMVW_DATE_TEXT_SIZE 64
// Edits a time (seconds since 1970, local time by TZ) into a date text by the format word
// ("YYYYMMDD", "YYYYDDD", "YYMMDD", "YYDDD"; each part followed by its separator; the day of the
// year counts from 000) and a time text (hour, separator, minute, separator). A time of 0 or any
// other format word gives two empty texts. NULL separators are empty.
QV_EXPORT void DICAPEditTime(uint32_t time, const char* format, char* date, const char* separator1,
                             const char* separator2, const char* separator3, char* timeText,
                             const char* timeSeparator1, const char* timeSeparator2);
// The local year (5 bytes), month, day, hour and minute (3 bytes each, two digits) of a time.
QV_EXPORT void DICAPGetTimeElem(uint32_t time, char* year, char* month, char* day, char* hour, char* minute);
// Days of a month (0 for a month outside 1..12).
QV_EXPORT int32_t LastDayOfMonth(int32_t year, int32_t month);
// Shifts *date (a month of the fiscal year) by count periods of the display kind (1 year, 2 half,
// 3 quarter, other: month) and writes its display text (Shift_JIS, LUMVW_DATE_TEXT_SIZE bytes). The
// setting's year and day shift must be filled already.
QV_EXPORT void DICAPGetDateDisp(void* unused, int32_t* rcode, DICCloseDateInfo setting, int32_t kind, int32_t count,
                                DICDateInfo* date, char* text, char* MsgID, char* MsgText);
// A fiscal-relative date as a calendar value (a fiscal year stays a year; others become a month).
QV_EXPORT void DICAPConvDateToReal(void* unused, int32_t* rcode, DICCloseDateInfo setting, DICDateInfo value,
                                   DICDateInfo* result);
// The calendar months in which a period starts and ends, closing days taken into account.
QV_EXPORT void DICAPConvDateToMonth(int32_t* rcode, DICCloseDateInfo setting, DICDateInfo from, DICDateInfo to,
                                    DICDateInfo* fromMonth, DICDateInfo* toMonth);
// ---- Analysis calls: parameter packet ---------------------------------------------------------
// A packet of records of `texts` texts and `longs` 32-bit numbers each (both >= 0). Every call but
// DICAPPacketLongCount and DICAPJoinTexts clears rcode and the messages first. Memory short:
// rcode the allocator's (12) and MsgText "Not enough memory. (VWGTSOCD)".
typedef struct DICParamPacket DICParamPacket;
// *packet is NULL after a failure.
QV_EXPORT void DICAPPacketCreate(PUMCVT* cv, int32_t* rcode, DICParamPacket** packet, int16_t texts, int16_t longs,
                                 char* MsgID, char* MsgText);
// One record: `texts` holds the record's texts back to back, each with its NUL (DICAPJoinTexts);
// `longs` its numbers. Not after a send.
QV_EXPORT void DICAPPacketAppend(PUMCVT* cv, int32_t* rcode, DICParamPacket* packet, const char* texts,
                                 const uint32_t* longs, char* MsgID, char* MsgText);
// The next record of the answer; rcode 10 when none is left (also after a failed send). `texts`
// must hold the record's texts with their NULs (the sum of their lengths plus one each), `longs`
// DICAPPacketLongCount() numbers; nothing beyond the record's own bytes is written.
QV_EXPORT void DICAPPacketRead(PUMCVT* cv, int32_t* rcode, DICParamPacket* packet, char* texts, uint32_t* longs,
                               char* MsgID, char* MsgText);
// Sends the records as request `op` and replaces them by the answer's. A transport failure gives 16
// (with the engine's message for 16 and 20), a server failure the server's rcode and message; the
// packet then holds only the answer and is good for freeing. A packet is sent once.
QV_EXPORT void DICAPPacketSend(PUMCVT* cv, int32_t* rcode, DICParamPacket* packet, uint16_t op, char* MsgID,
                               char* MsgText);
// Frees everything the packet holds and sets *packet to NULL; a NULL packet is accepted.
QV_EXPORT void DICAPPacketFree(PUMCVT* cv, int32_t* rcode, DICParamPacket** packet, char* MsgID, char* MsgText);
// The longs per record (after a send: of the answer); 0 for NULL. `cv` is not used.
QV_EXPORT int16_t DICAPPacketLongCount(PUMCVT* cv, DICParamPacket* packet);
// Joins up to ten texts, each with its NUL, into `out`, stopping at the first NULL pointer.
QV_EXPORT void DICAPJoinTexts(char* out, const char* t1, const char* t2, const char* t3, const char* t4,
                              const char* t5, const char* t6, const char* t7, const char* t8, const char* t9,
                              const char* t10);
// The same into a segment of exactly the needed size (freed by the caller with FRESG0); *out is
// NULL when t1 is NULL or memory is short ("Not enough memory. (DICAPMallocAndStrCat)").
QV_EXPORT void DICAPMallocAndStrCat(PUMCVT* cv, int32_t* rcode, char** out, const char* t1, const char* t2,
                                    const char* t3, const char* t4, const char* t5, const char* t6, const char* t7,
                                    const char* t8, const char* t9, const char* t10, char* MsgID, char* MsgText);

// ---- Analysis calls: partial mode --------------------------------------------------------------
// Switches the server session's partial mode on (1) or off (0). Polling transport: rcode 4 without
// a server path; transport codes and the server's rcode pass through; memory short gives the
// allocator's rcode and no message.
QV_EXPORT void DICAPStartPartialMode(PUMCVT* cv, int32_t* rcode, int16_t mode, char* MsgID, char* MsgText);
// The schema partial mode uses, into `schemaName` (40 bytes: at most 39 characters); emptied first.
// Transport codes and the server's rcode pass through.
QV_EXPORT void DICAPGetPartialSchemaName(PUMCVT* cv, int32_t* rcode, char* schemaName, char* MsgID, char* MsgText);
#define LUMVW_SCHEMA_NAME_SIZE 40

#ifdef __cplusplus
}
#endif

// ---- Server environment, resource connections and resources ------------------------------------
// The passwords of the connection calls travel in the clear on the data channel (the server takes
// them so); they never reach a trace or a log.
#ifdef __cplusplus
extern "C" {
#endif

// Text widths of the resource calls, NUL included.
#define LUMVW_SVENV_VALUE_SIZE 260
#define LUMVW_RESOURCE_NAME_SIZE 132
#define LUMVW_KIND_NAME_SIZE 52
#define LUMVW_RESOURCE_TEXT_SIZE 260

// The server-environment check of logon (op 2215; DICAPCheckKestEnv op 2206): the two values the
// server gives for `kind`, written only on success. Asynchronous with the caller's done and job
// words; memory short: rcode 80 and the memory text.
QV_EXPORT void DICAPCheckKestEnv(PUMCVT* cv, int32_t* rcode, uint32_t* done, uint32_t* jobId, int16_t kind,
                                 int32_t* value1, int32_t* value2, char* MsgID, char* MsgText);
QV_EXPORT void DICAPCheckKestEnvEx(PUMCVT* cv, int32_t* rcode, uint32_t* done, uint32_t* jobId, int16_t kind,
                                   int32_t* value1, int32_t* value2, char* MsgID, char* MsgText);
// The server's database-kind flag word read as four kinds (kinds 2 and 4: 0, 1, 10 or 11).
QV_EXPORT void DICAPGetDBMSKind(PUMCVT* cv, int32_t* rcode, uint32_t* done, uint32_t* jobId, int32_t* kind1,
                                int32_t* kind2, int32_t* kind3, int32_t* kind4, char* MsgID, char* MsgText);
// The flag word, sign-extended from 16 bits; written only on success.
QV_EXPORT void DIC_GetDBMSKindFlags(PUMCVT* cv, int32_t* rcode, int32_t* flags, char* MsgID, char* MsgText);
// Availability tests: the flag (0 or 1) is written and returned; 0 on any failure.
QV_EXPORT int32_t DICAPIsAddDataSourceAvailable(PUMCVT* cv, int32_t* rcode, int32_t* flag, char* MsgID,
                                                char* MsgText);
QV_EXPORT int32_t DICAPIsODBCAvailable(PUMCVT* cv, int32_t* rcode, int32_t* flag, char* MsgID, char* MsgText);
QV_EXPORT int32_t DICAPIsPellaRDBNETAvailable(PUMCVT* cv, int32_t* rcode, int32_t* flag, char* MsgID, char* MsgText);
// Also the any-database name (LUMVW_SVENV_VALUE_SIZE bytes; "ANYDB" when the server has no
// QD_ANYDB_DBMS_NAME) and kind 3 once the flag word was read.
QV_EXPORT int32_t DICAPIsAnyDBAvailable(PUMCVT* cv, int32_t* rcode, int32_t* flag, char* databaseName, int32_t* kind,
                                        char* MsgID, char* MsgText);
// One environment value of the server by name (the name cut to 259 bytes); `value` holds
// LUMVW_SVENV_VALUE_SIZE bytes and is emptied at entry. rcode 4: the server has no such value.
QV_EXPORT void DICAPGetSVEnvValue(PUMCVT* cv, int32_t* rcode, const char* name, char* value, char* MsgID,
                                  char* MsgText);

// Connections to the Oracle (op 2207) or SQL Server (2214) base with a user and password.
QV_EXPORT void DICAPConnectOracle(PUMCVT* cv, int32_t* rcode, uint32_t* done, uint32_t* jobId, const char* user,
                                  const char* password, int16_t connectSwitch, char* MsgID, char* MsgText);
QV_EXPORT void DICAPConnectSQLServer(PUMCVT* cv, int32_t* rcode, uint32_t* done, uint32_t* jobId, const char* user,
                                     const char* password, int16_t connectSwitch, char* MsgID, char* MsgText);
// Connects a registered resource (op 2274). NULL texts are sent empty; texts are cut to their
// fields (name, user and password 131 bytes, option 263). The option text is written to the
// error log: treat the log as a sensitive file.
QV_EXPORT void DICAPConnectResource(PUMCVT* cv, int32_t* rcode, const char* ResourceName, int32_t ResourceKindCode,
                                    const char* UserName, int32_t PasswordMode, const char* Password,
                                    const char* Option, char* MsgID, char* MsgText);
// The state of the base connection (op 2272) or of a resource's (2273). Every output is cleared at
// entry and written only on success. Names and user name LUMVW_RESOURCE_NAME_SIZE bytes, kind
// name LUMVW_KIND_NAME_SIZE.
QV_EXPORT void DICAPCheckBaseConnection(PUMCVT* cv, int32_t* rcode, char* ResourceName, int32_t* ResourceKindCode,
                                        char* ResourceKindName, int32_t* ConnectStatus, int32_t* ConnectMode,
                                        int32_t* UserNameMode, char* UserName, int32_t* PasswordMode,
                                        int32_t* OptionMode, char* MsgID, char* MsgText);
QV_EXPORT void DICAPCheckResourceConnection(PUMCVT* cv, int32_t* rcode, const char* ResourceName,
                                            int32_t ResourceKindCode, char* ResourceKindName, int32_t* ConnectStatus,
                                            int32_t* ConnectMode, int32_t* UserNameMode, char* UserName,
                                            int32_t* PasswordMode, int32_t* OptionMode, char* MsgID, char* MsgText);
// Server modes; DICAPStartSetupMode takes the job id before the done word.
QV_EXPORT void DICAPChangeOverDic(PUMCVT* cv, int32_t* rcode, uint32_t* done, uint32_t* jobId, char* MsgID,
                                  char* MsgText);
QV_EXPORT void DICAPSetInconsistMode(PUMCVT* cv, int32_t* rcode, uint32_t* done, uint32_t* jobId, int32_t Inconsist,
                                     int32_t UptoDate, char* MsgID, char* MsgText);
QV_EXPORT void DICAPStartSetupMode(PUMCVT* cv, int32_t* rcode, uint32_t* jobId, uint32_t* done, int16_t mode,
                                   char* MsgID, char* MsgText);
// The resource name is sent only with SiteMode 3.
QV_EXPORT void DICAPSetSiteMode(PUMCVT* cv, int32_t* rcode, uint32_t* done, uint32_t* jobId, int32_t SiteMode,
                                const char* ResourceName, char* MsgID, char* MsgText);

// The registered resources, one record per call (op 1 reads on, 2 closes; the list is in *ca).
// Texts: text1 52 bytes, text2 132, text3 260. The argument after value3 receives value 5 and the
// next value 4, as the session library binds them.
QV_EXPORT void DICAPGetResourceList(PUMCVT* cv, int32_t* rcode, int32_t* reserved1, int32_t* reserved2, int32_t op,
                                    void** ca, int32_t mode, int32_t* reserved3, int32_t* value1, int32_t* value2,
                                    char* text1, char* text2, char* text3, int32_t* value3, int32_t* value5,
                                    int32_t* value4, int32_t* value6, int32_t* value7, int32_t* value8, char* MsgID,
                                    char* MsgText);

// ---- Schema and table definitions --------------------------------------------------------------
// A schema's comment (260 bytes) and database type, and in `hostname` (260 bytes) the name of the
// current server path. A server failure empties `scmcomm` and sets `dbtype` 0; every transfer
// failure gives rcode 20 and leaves them; `hostname` is written only on success. MsgID and MsgText
// keep their content unless a message is copied.
QV_EXPORT void DICAPGetSchemaDesc(PUMCVT* cv, int32_t* rcode, const char* scmname, char* scmcomm, int32_t* dbtype,
                                  char* hostname, char* MsgID, char* MsgText);
// The full description of one schema: name (40 bytes), second name (256), text (260), further name
// (132), database kind, further text (52), a number, and the current path's name (260).
QV_EXPORT void DICAPGetSchemaDescEx(PUMCVT* cv, int32_t* rcode, const char* name, char* schemaName,
                                    char* secondName, char* schemaText, char* furtherName, int32_t* kind,
                                    char* furtherText, int32_t* number, char* hostname, char* MsgID, char* MsgText);
// The schemas of a resource, one per call: op 1 starts the list or reads on (rcode 10 after the
// last), op 2 closes (with an empty anchor the request is still sent and its answer discarded).
// Each record gives the record count, number 1, alias name (40 bytes), schema name (40), text 1
// (260), comment (260) and numbers 2 to 6. The two leading pointers are not used. Failures give 16.
QV_EXPORT void DICAPGetSchemaList(PUMCVT* cv, int32_t* rcode, int32_t* unused1, int32_t* unused2, int32_t op, void** ca,
                                  int32_t mode, const char* ResourceName, int32_t DBKindCode, int32_t* recordCount,
                                  int32_t* number1, char* aliasName, char* schemaName, char* text1,
                                  char* schemaComment, int32_t* number2, int32_t* number3, int32_t* number4,
                                  int32_t* number5, int32_t* number6, char* MsgID, char* MsgText);
// A table's comment (at least 260 bytes); failures as DICAPGetSchemaDesc (a server failure
// empties `tblcomm`, a transfer failure gives 20 and leaves it).
QV_EXPORT void DICAPGetTableDesc(PUMCVT* cv, int32_t* rcode, const char* scmname, const char* tblname, char* tblcomm,
                                 char* MsgID, char* MsgText);

// ---- Analysis calls: aggregation-information set, result columns, temporary tables, operation log
// The runtime of a command built for a report page. `aggId` is the aggregation id that
// DICAPBeginAggInfo gave; every call on the set sends it. "Traced" calls report every failure as
// rcode 16 with its message (also a server rcode of 10); the others pass the transport's and the
// server's rcodes through. Memory short: rcode 16 and the frame's memory text, unless said otherwise.
// Hint, HAVING and condition texts are carried to the server unchanged: the server builds its
// command from them, so they must come from checked sources.

// Opens the set; *aggId is written only on success (traced).
QV_EXPORT void DICAPBeginAggInfo(PUMCVT* cv, int32_t* rcode, int32_t* aggId, char* MsgID, char* MsgText);
// Closes the definition, releases the set, prepares the post aggregation (traced).
QV_EXPORT void DICAPEndAggInfo(PUMCVT* cv, int32_t* rcode, int32_t aggId, char* MsgID, char* MsgText);
QV_EXPORT void DICAPFreeAggInfo(PUMCVT* cv, int32_t* rcode, int32_t aggId, char* MsgID, char* MsgText);
QV_EXPORT void DICAPPreparePostAgg(PUMCVT* cv, int32_t* rcode, int32_t aggId, char* MsgID, char* MsgText);
QV_EXPORT void DICAPPrepareMergeAgg(PUMCVT* cv, int32_t* rcode, int32_t aggId, char* MsgID, char* MsgText);
// Starts a merged aggregation of `pageCount` pages; *mergeId is 0 unless the call succeeds.
QV_EXPORT void DICAPBeginMergeAgg(PUMCVT* cv, int32_t* rcode, int32_t* mergeId, int32_t pageCount, char* MsgID,
                                  char* MsgText);
QV_EXPORT void DICAPFreeMergeAgg(PUMCVT* cv, int32_t* rcode, int32_t mergeId, char* MsgID, char* MsgText);
// The five aggregation-kind words; the two further words are not read (0 is sent for them).
QV_EXPORT void DICAPSetAggKind(PUMCVT* cv, int32_t* rcode, int32_t aggId, int32_t kind1, int32_t kind2, int32_t kind3,
                               int32_t kind4, int32_t kind5, int32_t unused1, int32_t unused2, char* MsgID,
                               char* MsgText);
QV_EXPORT void DICAPSetDateAggInfo(PUMCVT* cv, int32_t* rcode, int32_t aggId, int32_t value1, int32_t value2,
                                   char* MsgID, char* MsgText);
// One subtotal entry; the text is cut to 79 bytes.
QV_EXPORT void DICAPSetSubTotalInfo(PUMCVT* cv, int32_t* rcode, int32_t aggId, int32_t value, const char* text,
                                    int32_t kind, char* MsgID, char* MsgText);

typedef struct DICDateAggPair {
    int32_t value;
    int32_t code;
} DICDateAggPair;
typedef struct DICDateAggRecord {
    int32_t value;
    char name[80];
    int32_t verdict; // set by the server: non-zero when the date aggregation holds for the record
} DICDateAggRecord;
// The date-aggregation check of a table (schema and table names cut to 39 bytes). On success the
// server's records are copied back over `records` (same count); on any failure they stay as they
// were. Memory short: the allocator's rcode and "Not enough memory. (VWGTSOCD)".
QV_EXPORT void DICAPEvalDateAgg(PUMCVT* cv, int32_t* rcode, const char* schemaName, const char* tableName,
                                int32_t pairCount, const DICDateAggPair* pairs, int32_t recordCount,
                                DICDateAggRecord* records, char* MsgID, char* MsgText);
// Exactly `length` bytes of `text` (no NUL needed) as the hint or the HAVING condition of the set.
// Memory short: rcode 16 and "Not enough memory. (VWMKHINT)" / "(VWMKHVCD)".
QV_EXPORT void DICAPMakeHint(PUMCVT* cv, int32_t* rcode, int32_t aggId, int32_t length, const char* text,
                             char* MsgID, char* MsgText);
QV_EXPORT void DICAPMakeHavingCond(PUMCVT* cv, int32_t* rcode, int32_t aggId, int32_t length, const char* text,
                                   char* MsgID, char* MsgText);

// The key id of the command and its kind (traced).
QV_EXPORT void DICAPSetKeyID(PUMCVT* cv, int32_t* rcode, int32_t aggId, int32_t keyId, int32_t kind, char* MsgID,
                             char* MsgText);
// One result column; each text is cut to its field (39, 67 and 39 bytes).
typedef struct DICResultColRecord {
    char columnName[40];
    int32_t kind;
    char text[68];
    char name[40];
    int32_t value;
} DICResultColRecord;
// The result columns of the set's work table (traced). `count` must lie in 0..32767 (the block
// carries 16 bits of it): any other count gives 16 and nothing is sent.
QV_EXPORT void DICAPSetResultColInfoX(PUMCVT* cv, int32_t* rcode, int32_t aggId, const char* schemaName,
                                      const char* tableName, int32_t count, const DICResultColRecord* columns,
                                      char* MsgID, char* MsgText);
// The same without an aggregation id, for outside clients.
QV_EXPORT void DICAPSetResultColInfo(PUMCVT* cv, int32_t* rcode, const char* schemaName, const char* tableName,
                                     int32_t count, const DICResultColRecord* columns, char* MsgID, char* MsgText);

typedef struct DICJoinTableRecord {
    char schemaName[40];
    char tableName[40];
    char relationName[40];
    int32_t kind; // 1: the transaction table; others: master tables
} DICJoinTableRecord;
typedef struct DICJoinKeyRecord {
    char transactionRelation[40];
    char transactionKey[40];
    char masterRelation[40];
    char masterKey[40];
} DICJoinKeyRecord;
// The join tables and the join keys of the set, one record per call (the list is in *ca; rcode 10
// after the last). `op` is sent to the server and not read: the lists have no close. *count gets
// the answer's record count with every record (the key list also at the end). Traced.
QV_EXPORT void DICAPGetJoinTableInfo(PUMCVT* cv, int32_t* rcode, int32_t op, void** ca, int32_t aggId, int32_t* count,
                                     DICJoinTableRecord* record, char* MsgID, char* MsgText);
QV_EXPORT void DICAPGetJoinKeyInfo(PUMCVT* cv, int32_t* rcode, int32_t op, void** ca, int32_t aggId, int32_t* count,
                                   DICJoinKeyRecord* record, char* MsgID, char* MsgText);
// The join tables with the trailing value and text of the answer: op 2 closes (rcode 10), any other
// op delivers the next record (rcode 10 after the last). With a record and a trailing value not 0,
// *trailingText points to a NUL-terminated text INSIDE the kept answer: valid only until the list
// ends (rcode other than 0, or op 2); copy it at once. An answer of no tables with a trailing value
// not 0 gives rcode 0 once with *count 0, no record and the text. Codes pass through.
QV_EXPORT void DICAPGetJoinTableInfoEX(PUMCVT* cv, int32_t* rcode, int32_t op, void** ca, int32_t aggId,
                                       int32_t* count, DICJoinTableRecord* record, int32_t* trailingValue,
                                       const char** trailingText, char* MsgID, char* MsgText);
// A dictionary group by its id (kind 1) or by schema, table and item name. Outputs: number, name
// (LUMVW_GROUP_NAME_SIZE bytes), text (LUMVW_GROUP_TEXT_SIZE), two values and the open-length text
// (LUMVW_GROUP_NAME_SIZE bytes). A transport failure gives rcode 20 (with the engine's message for
// 16 and 20) and leaves the outputs; a server rcode clears them and passes through. MsgID and
// MsgText are written only on failure.
#define LUMVW_GROUP_NAME_SIZE 52
#define LUMVW_GROUP_TEXT_SIZE 260
QV_EXPORT void DICAPGetGroupDesc(PUMCVT* cv, int32_t* rcode, int32_t kind, int32_t groupId, const char* schemaName,
                                 const char* tableName, const char* itemName, int32_t* number, char* name, char* text,
                                 int32_t* value1, int32_t* value2, char* openText, char* MsgID, char* MsgText);

// Temporary result tables; names are cut to 39 bytes.
// The text goes to the end of the 33176-byte block: at most 32767 bytes are sent.
QV_EXPORT void DICAPCreateTempTable(PUMCVT* cv, int32_t* rcode, int32_t aggId, const char* firstName,
                                    const char* secondName, const char* text, int32_t* result, char* MsgID,
                                    char* MsgText);
QV_EXPORT void DICAPDropTempTable(PUMCVT* cv, int32_t* rcode, const char* schemaName, const char* tableName,
                                  char* MsgID, char* MsgText);
// Traced; every failure gives 16.
QV_EXPORT void DICAPActivateTempTable(PUMCVT* cv, int32_t* rcode, const char* schemaName, const char* tableName,
                                      char* MsgID, char* MsgText);
QV_EXPORT void DICAPINActivateTempTable(PUMCVT* cv, int32_t* rcode, const char* schemaName, const char* tableName,
                                        char* MsgID, char* MsgText);
// The table's comment into `comment` (LUMVW_TEMP_COMMENT_SIZE bytes), emptied first. Polling
// transport: rcode 4 without a server path.
#define LUMVW_TEMP_COMMENT_SIZE 4096
QV_EXPORT void DICAPGetTempTableComment(PUMCVT* cv, int32_t* rcode, const char* schemaName, const char* tableName,
                                        char* comment, char* MsgID, char* MsgText);
// The three record numbers, written whenever the request was transported (also with a server rcode).
QV_EXPORT void DICAPGetTableRecNum(PUMCVT* cv, int32_t* rcode, const char* schemaName, const char* tableName,
                                   int32_t* first, int32_t* second, int32_t* third, char* MsgID, char* MsgText);
// The two names (40 bytes each) of a table number; each written only on success and when not empty.
QV_EXPORT void DICAPGetTableName(PUMCVT* cv, int32_t* rcode, int32_t tableNumber, char* firstName, char* secondName,
                                 char* MsgID, char* MsgText);
// Cursor lists, one record per call (op 2 closes; rcode 10 after the last). Text outputs hold 40
// bytes; the list value comes with every record.
QV_EXPORT void DICAPGetExistingTempTable(PUMCVT* cv, int32_t* rcode, int32_t op, void** ca, int32_t* listValue,
                                         char* schemaName, char* tableName, char* text3, char* text4, int32_t* value1,
                                         int32_t* value2, int32_t* value3, char* MsgID, char* MsgText);
QV_EXPORT void DICAPGetCardinalTempTable(PUMCVT* cv, int32_t* rcode, int32_t aggId, int32_t op, void** ca,
                                         int32_t* listValue, char* text1, char* text2, char* text3, char* text4,
                                         int32_t* value1, int32_t* value2, int32_t* value3, int32_t* value4,
                                         char* MsgID, char* MsgText);
QV_EXPORT void DICAPGetCardinalTempTableCond(PUMCVT* cv, int32_t* rcode, int32_t aggId, int32_t op, void** ca,
                                             const char* condition1, const char* condition2, int32_t* listValue,
                                             int32_t* value1, int32_t* value2, char* text1, char* text2, char* MsgID,
                                             char* MsgText);

// The operation log of a report document's run.
typedef struct DICOpeInfo_Entry { // one table entry of a control point; `reserved` is not read
    char text1[40];
    char text2[40];
    char text3[40];
    char reserved[20];
} DICOpeInfo_Entry;
typedef struct DICOpeInfo_CP {
    int32_t id;
    const char* name;
    int32_t kind;
    int32_t entryCount;
    const DICOpeInfo_Entry* entries;
} DICOpeInfo_CP;
typedef struct DICOpeInfo_DT {
    const char* text1;
    const char* text2;
    char text3[40];
    char text4[40];
    char text5[40];
} DICOpeInfo_DT;
typedef struct DICOpeInfo_Layout {
    int32_t rowCount;
    int32_t columnCount;
    int32_t dataCount;
    const DICOpeInfo_CP* rows;
    const DICOpeInfo_CP* columns;
    const DICOpeInfo_DT* data;
} DICOpeInfo_Layout;
typedef struct DICOpeInfo_Result {
    int32_t status;
    const char* message; // may be NULL
    int32_t recordCount;
} DICOpeInfo_Result;
// The begin record: the layout of every page. No server path: rcode 64 ("LUM52475E"); memory
// short: 16 ("LUM52474E"); a page of more than 2637 row and column control points, or a count or
// pointer that does not hold, gives 16 and nothing is sent. The sixth and seventh arguments are
// not used.
QV_EXPORT void DICAPBeginOperation(PUMCVT* cv, int32_t* rcode, int32_t aggKind, int32_t pageCount,
                                   const DICOpeInfo_Layout* pages, int32_t unused1, const DICOpeInfo_Layout* unused2,
                                   char* MsgID, char* MsgText);
// The end record; at most 32000 bytes of the message are sent. Memory short: the allocator's
// rcode, "LUM52474E" and "Out of Memory. (VWEDOPE0)".
QV_EXPORT void DICAPEndOperation(PUMCVT* cv, int32_t* rcode, DICOpeInfo_Result result, char* MsgID, char* MsgText);

// Segment-column field texts: the control points of a command and the server's field texts for
// each placement and display column. Counts the 16-bit count fields cannot carry (1310, 1304,
// 1311, 1308: 32768 or more) and negative counts give rcode 16 with nothing sent. MsgID and
// MsgText are written only when a call fails.
typedef struct DICSegColDeclItem { // copied field by field
    uint32_t segcolId;
    char relativeName[80];
    uint32_t code1;
    uint32_t code2;
    uint32_t code3;
    uint32_t code4;
    uint32_t number;
    uint32_t code5;
} DICSegColDeclItem;
typedef struct DICSegColDeclExItem { // copied whole
    DICSegColDeclItem item;
    uint32_t code6;
    uint32_t number2;
} DICSegColDeclExItem;
typedef struct DICSegColFieldItem {
    uint32_t segcolId;     // in
    char relativeName[80]; // in (sent by DICAPGetSegColFieldEx only)
    char fieldName[40];    // out
    uint32_t fieldCode;    // out
    char fieldText[256];   // out
} DICSegColFieldItem;
typedef struct DICSegColFieldTimeItem {
    char key[24]; // sent as it lies
    char fieldName[40];
    uint32_t fieldCode;
    char fieldText[256];
} DICSegColFieldTimeItem;
typedef struct DICDispColFieldItem {
    uint32_t segcolId;
    uint32_t discolId;
    char relativeName[80];
    char fieldText[256]; // out
} DICDispColFieldItem;
QV_EXPORT void DICAPDeclareSegCol(PUMCVT* cv, int32_t* rcode, int32_t aggId, const char* schemaName,
                                  const char* tableName, int32_t count, const DICSegColDeclItem* items, char* MsgID,
                                  char* MsgText);
QV_EXPORT void DICAPDeclareSegColEX(PUMCVT* cv, int32_t* rcode, int32_t aggId, const char* schemaName,
                                    const char* tableName, int32_t count, const DICSegColDeclExItem* items,
                                    char* MsgID, char* MsgText);
// fieldName holds 40 bytes, fieldText 4096 (at most 4095 bytes and a NUL are written).
QV_EXPORT void DICAPGetSegColFieldLong(PUMCVT* cv, int32_t* rcode, int32_t aggId, const char* schemaName,
                                       const char* tableName, int32_t segcolId, const char* relativeName,
                                       char* fieldName, int32_t* fieldCode, char* fieldText, char* MsgID,
                                       char* MsgText);
QV_EXPORT void DICAPGetDispColFieldLong(PUMCVT* cv, int32_t* rcode, int32_t aggId, const char* schemaName,
                                        const char* tableName, int32_t segcolId, int32_t discolId,
                                        const char* relativeName, char* fieldText, char* MsgID, char* MsgText);
QV_EXPORT void DICAPGetSegColField(PUMCVT* cv, int32_t* rcode, int32_t aggId, const char* schemaName,
                                   const char* tableName, int32_t count, DICSegColFieldItem* items, char* MsgID,
                                   char* MsgText);
QV_EXPORT void DICAPGetSegColFieldEx(PUMCVT* cv, int32_t* rcode, int32_t aggId, const char* schemaName,
                                     const char* tableName, int32_t count, DICSegColFieldItem* items, char* MsgID,
                                     char* MsgText);
QV_EXPORT void DICAPGetSegColFieldTime(PUMCVT* cv, int32_t* rcode, int32_t key1, int32_t key2, int32_t count,
                                       DICSegColFieldTimeItem* items, char* MsgID, char* MsgText);
QV_EXPORT void DICAPGetDispColField(PUMCVT* cv, int32_t* rcode, int32_t aggId, const char* schemaName,
                                    const char* tableName, int32_t count, DICDispColFieldItem* items, char* MsgID,
                                    char* MsgText);

// Summary-object lists of the block-chain form and summary-object joins. Text outputs hold their
// field's width and a NUL (trailing blanks dropped); MsgID and MsgText are written only when a call
// fails. op 2 closes; with `ca` zero any other op sends, and only op 1 keeps the list.
QV_EXPORT void DICAPGetSumObjRx(PUMCVT* cv, int32_t* rcode, int32_t op, void** ca, int32_t grpcode, int32_t* number,
                                char* name, char* table, char* schema, char* text20, char* text40a, char* text40b,
                                char* heading, int32_t* value1, int32_t* value2, char* MsgID, char* MsgText);
// values: five u32 (record 176 to 192).
QV_EXPORT void DICAPGetSumObjRxB(PUMCVT* cv, int32_t* rcode, int32_t op, void** ca, int32_t selector,
                                 int32_t grpcode, const char* schemaName, const char* tableName, int32_t* number,
                                 char* name, char* table, char* schema, char* text20, char* text40a, char* text40b,
                                 char* heading, int32_t* values, char* MsgID, char* MsgText);
// values: six u32 (record 456 to 476). itemnum: the answer's record count, on every read.
QV_EXPORT void DICAPGetSumObjJoin(PUMCVT* cv, int32_t* rcode, int32_t op, void** ca, const char* schemaName,
                                  const char* tableName, int32_t* itemnum, int32_t* number, char* name, char* table,
                                  char* schema, char* heading, char* comment, char* unit, int32_t* values,
                                  char* text20, char* text256a, char* text256b, char* MsgID, char* MsgText);
QV_EXPORT void DICAPGetSumObjJoinChar(PUMCVT* cv, int32_t* rcode, int32_t op, void** ca, const char* schemaName,
                                      const char* tableName, int32_t* itemnum, int32_t* number, char* name,
                                      char* table, char* schema, char* heading, char* comment, char* unit,
                                      int32_t* values, char* text20, char* text256a, char* text256b, char* MsgID,
                                      char* MsgText);
QV_EXPORT void DICAPGetSumObjJoinEx(PUMCVT* cv, int32_t* rcode, int32_t op, void** ca, const char* schemaName,
                                    const char* tableName, int32_t* itemnum, int32_t* number, char* name, char* table,
                                    char* schema, char* heading, char* comment, char* unit, int32_t* values,
                                    char* text20, char* text256a, char* text256b, char* MsgID, char* MsgText);
QV_EXPORT void DICAPGetSumObjJoinDate(PUMCVT* cv, int32_t* rcode, int32_t op, void** ca, const char* schemaName,
                                      const char* tableName, int32_t* itemnum, int32_t* number, char* name,
                                      char* table, char* schema, char* heading, char* comment, char* unit,
                                      int32_t* values, char* text20, char* text256a, char* text256b, char* MsgID,
                                      char* MsgText);
// values: six u32 (record 456 to 476); values2: two u32 (560, 564).
QV_EXPORT void DICAPGetSumObjJoinAll(PUMCVT* cv, int32_t* rcode, int32_t op, void** ca, int32_t selector,
                                     int32_t grpcode, const char* schemaName, const char* tableName, int32_t* itemnum,
                                     int32_t* number, char* name, char* table, char* schema, char* heading,
                                     char* comment, char* unit, int32_t* values, char* text80a, int32_t* values2,
                                     char* text20, char* text80b, char* table2, char* schema2, char* MsgID,
                                     char* MsgText);
// The kind-1 join list; on success "PUMX" in the first four bytes of text20, always terminated.
QV_EXPORT void DICAPGetSumObjValid(PUMCVT* cv, int32_t* rcode, int32_t op, void** ca, const char* schemaName,
                                   const char* tableName, int32_t* itemnum, int32_t* number, char* name, char* table,
                                   char* schema, char* heading, char* comment, char* unit, int32_t* values,
                                   char* text20, char* MsgID, char* MsgText);

// Summary objects: description, type, expressions and the check of summary-object keys. Counts
// that are negative or 32768 or more give rcode 16 with nothing sent.
typedef struct DICSumObjKey {
    char schemaName[40];
    char tableName[40];
    char text[20];
    char name[40];
} DICSumObjKey;
typedef struct DICSumObjExprItem {
    char name[40];
    char expression[256]; // out
} DICSumObjExprItem;
typedef struct DICSumObjExprExItem {
    DICSumObjKey key;
    char expression[256]; // out
} DICSumObjExprExItem;
typedef struct DICSumObjCheckItem {
    DICSumObjKey key;
    uint32_t result; // out
} DICSumObjCheckItem;
// heading 53, comment 261, unit 21, text1 and text2 45 bytes, text3 256 (at most 255 and a NUL).
// MsgID and MsgText are written only when it fails.
QV_EXPORT void DICAPGetSumObjDesc(PUMCVT* cv, int32_t* rcode, const char* schemaName, const char* tableName,
                                  const char* sumobjName, char* heading, char* comment, int32_t* value1,
                                  int32_t* value2, char* unit, int32_t* code, int32_t* typeCode, int32_t* value3,
                                  int32_t* value4, char* text1, int32_t* value5, int32_t* value6, char* text2,
                                  char* text3, char* MsgID, char* MsgText);
QV_EXPORT void DICAPGetSumObjType(PUMCVT* cv, int32_t* rcode, const char* schemaName, const char* tableName,
                                  const char* sumobjName, int32_t* typeCode, int32_t* size1, int32_t* size2,
                                  int32_t* code, char* MsgID, char* MsgText);
QV_EXPORT void DICAPGetSumObjExpr(PUMCVT* cv, int32_t* rcode, int32_t selector, const char* schemaName,
                                  const char* tableName, int32_t count, DICSumObjExprItem* items, char* MsgID,
                                  char* MsgText);
QV_EXPORT void DICAPGetSumObjExprEx(PUMCVT* cv, int32_t* rcode, int32_t selector, const char* schemaName,
                                    const char* tableName, int32_t count, DICSumObjExprExItem* items, char* MsgID,
                                    char* MsgText);
// expression holds 4096 bytes (at most 4095 and a NUL are written).
QV_EXPORT void DICAPGetSumObjExprLong(PUMCVT* cv, int32_t* rcode, int32_t selector, const char* schemaName,
                                      const char* tableName, const char* relativeName, const char* sumobjName,
                                      char* expression, char* MsgID, char* MsgText);
QV_EXPORT void DICAPCheckSumObj(PUMCVT* cv, int32_t* rcode, const char* schemaName, const char* tableName,
                                int32_t count, DICSumObjCheckItem* items, char* MsgID, char* MsgText);

// Summary-object cursor lists. name, table and schema hold 40 bytes, heading 52. DICAPGetSumObj
// and DICAPGetSumObjB pass the transport's and the server's codes on; DICAPGetSumObjCond gives 16.
QV_EXPORT void DICAPGetSumObj(PUMCVT* cv, int32_t* rcode, int32_t op, void** ca, int32_t grpcode, int32_t* number,
                              char* name, char* table, char* schema, char* heading, int32_t* typeCode, int32_t* code,
                              char* MsgID, char* MsgText);
// values: the three u32 at 12, 16 and 20 of the record.
QV_EXPORT void DICAPGetSumObjB(PUMCVT* cv, int32_t* rcode, int32_t op, void** ca, int32_t grpcode, int32_t selector,
                               int32_t* number, char* name, char* table, char* schema, char* heading,
                               int32_t* typeCode, int32_t* code, int32_t* values, char* MsgID, char* MsgText);
// names: count × 40 bytes; switches: the seven u32 of request 332 to 356.
QV_EXPORT void DICAPGetSumObjCond(PUMCVT* cv, int32_t* rcode, int32_t op, void** ca, int32_t count,
                                  const char* names, int32_t mode, int32_t length, const char* text,
                                  const int32_t* switches, int32_t* number, char* table, char* schema, char* heading,
                                  char* MsgID, char* MsgText);

// ---- Analysis calls: free and where conditions, dates of a running analysis, time access -------
// A closing-time setting: five 32-bit values, passed by value and moved unchanged.
typedef struct DICCloseTimeInfo {
    int32_t values[5];
} DICCloseTimeInfo;
// A category of a control point's condition: its id and its flag.
typedef struct DICCondCategory {
    int32_t categoryId;
    int32_t flag;
} DICCondCategory;
// A master-table value of a control point's condition; `unused` is not read.
typedef struct DICCondMaster {
    char value[84]; // NUL-terminated, at most 83 characters
    int32_t flag;
    char unused[40];
} DICCondMaster;
#ifdef __cplusplus
static_assert(sizeof(DICCloseTimeInfo) == 20 && sizeof(DICCondCategory) == 8 && sizeof(DICCondMaster) == 128,
              "the condition records travel as they lie");
#else
_Static_assert(sizeof(DICCloseTimeInfo) == 20 && sizeof(DICCondCategory) == 8 && sizeof(DICCondMaster) == 128,
               "the condition records travel as they lie");
#endif
// Free conditions of the aggregation-information set `aggId`: a group opened with its AND/OR
// text, one call per member under its `condId` (19 characters at most), closed with op 0 (complete)
// or 1 (abandoned). Texts and lists travel unchanged; a condition text longer than 65535 bytes, a
// negative count or a request longer than 4 GiB gives 16 and nothing is sent.
QV_EXPORT void DICAPBeginFreeCond(PUMCVT* cv, int32_t* rcode, int32_t aggId, const char* condProt, char* MsgID,
                                  char* MsgText);
QV_EXPORT void DICAPSetFreeCond(PUMCVT* cv, int32_t* rcode, int32_t aggId, const char* condId, int32_t segcolId,
                                const char* relativeName, int32_t option, const char* optionLabel, int32_t unCateOpt,
                                const char* unCateLabel, int32_t count, const DICCondCategory* categories,
                                char* MsgID, char* MsgText);
QV_EXPORT void DICAPSetFreeCondMas(PUMCVT* cv, int32_t* rcode, int32_t aggId, const char* condId, int32_t segcolId,
                                   const char* relativeName, int32_t option, const char* optionLabel,
                                   int32_t unCateOpt, const char* unCateLabel, int32_t count,
                                   const DICCondMaster* masters, char* MsgID, char* MsgText);
QV_EXPORT void DICAPSetFreeCondTime(PUMCVT* cv, int32_t* rcode, int32_t aggId, const char* condId, int32_t segcolId,
                                    const char* relativeName, DICCloseDateInfo closeDate, uint32_t dateUnit,
                                    DICDateInfo start, DICDateInfo end, char* MsgID, char* MsgText);
QV_EXPORT void DICAPSetFreeCondTimeEX(PUMCVT* cv, int32_t* rcode, int32_t aggId, const char* condId,
                                      int32_t segcolId, const char* relativeName, DICCloseDateInfo closeDate,
                                      uint32_t dateUnit, DICDateInfo start, DICDateInfo end,
                                      DICCloseTimeInfo closeTime, char* MsgID, char* MsgText);
QV_EXPORT void DICAPSetFreeCondCol(PUMCVT* cv, int32_t* rcode, int32_t aggId, const char* condId,
                                   const char* firstName, const char* secondName, const char* condText, char* MsgID,
                                   char* MsgText);
QV_EXPORT void DICAPSetFreeCondAll(PUMCVT* cv, int32_t* rcode, int32_t aggId, uint32_t segcolId,
                                   const char* relativeName, const char* condId, int32_t option, uint32_t option2,
                                   uint32_t listLength, const char* valueList, uint32_t reserved, char* MsgID,
                                   char* MsgText);
QV_EXPORT void DICAPSetFreeCondTrueFalse(PUMCVT* cv, int32_t* rcode, int32_t aggId, int32_t segcolId,
                                         const char* relativeName, const char* condId, int32_t condKind, char* MsgID,
                                         char* MsgText);
QV_EXPORT void DICAPEndFreeCond(PUMCVT* cv, int32_t* rcode, int32_t aggId, int32_t op, char* MsgID, char* MsgText);
// Where conditions of the set: one condition per call; DICAPMakeWhereCond lets the server build the
// WHERE condition from them. The master form goes as a chain of blocks of at most 365 values;
// more than 65535 values give 16 and nothing is sent.
QV_EXPORT void DICAPSetWhereCond(PUMCVT* cv, int32_t* rcode, int32_t aggId, uint32_t segcolId,
                                 const char* relativeName, uint32_t option, const char* optionLabel,
                                 uint32_t unCateOpt, const char* unCateLabel, int32_t count,
                                 const DICCondCategory* categories, char* MsgID, char* MsgText);
QV_EXPORT void DICAPSetWhereCondMas(PUMCVT* cv, int32_t* rcode, int32_t aggId, uint32_t segcolId,
                                    const char* relativeName, uint32_t option, const char* optionLabel,
                                    uint32_t unCateOpt, const char* unCateLabel, int32_t count,
                                    const DICCondMaster* masters, char* MsgID, char* MsgText);
QV_EXPORT void DICAPMakeWhereCond(PUMCVT* cv, int32_t* rcode, int32_t aggId, char* MsgID, char* MsgText);
QV_EXPORT void DICAPSetWhereCondTime(PUMCVT* cv, int32_t* rcode, int32_t aggId, uint32_t segcolId,
                                     const char* relativeName, DICCloseDateInfo closeDate, uint32_t dateUnit,
                                     DICDateInfo start, DICDateInfo end, char* MsgID, char* MsgText);
QV_EXPORT void DICAPSetWhereCondTimeEX(PUMCVT* cv, int32_t* rcode, int32_t aggId, uint32_t segcolId,
                                       const char* relativeName, DICCloseDateInfo closeDate, uint32_t dateUnit,
                                       DICDateInfo start, DICDateInfo end, DICCloseTimeInfo closeTime, char* MsgID,
                                       char* MsgText);
QV_EXPORT void DICAPSetWhereCondCol(PUMCVT* cv, int32_t* rcode, int32_t aggId, const char* firstName,
                                    const char* secondName, const char* condText, char* MsgID, char* MsgText);
QV_EXPORT void DICAPSetWhereCondAll(PUMCVT* cv, int32_t* rcode, int32_t aggId, uint32_t segcolId,
                                    const char* relativeName, int32_t option, uint32_t option2, uint32_t listLength,
                                    const char* valueList, uint32_t reserved, char* MsgID, char* MsgText);
QV_EXPORT void DICAPSetWhereCondTrueFalse(PUMCVT* cv, int32_t* rcode, int32_t aggId, int32_t segcolId,
                                          const char* relativeName, int32_t condKind, char* MsgID, char* MsgText);
// The IN-list option and the case-or-bound option of one control point.
QV_EXPORT void DICAPSetSegColCond(PUMCVT* cv, int32_t* rcode, int32_t aggId, uint32_t segcolId,
                                  const char* relativeName, uint32_t option, char* MsgID, char* MsgText);
QV_EXPORT void DICAPSetCaseOrBound(PUMCVT* cv, int32_t* rcode, int32_t aggId, uint32_t segcolId,
                                   const char* relativeName, uint32_t option, char* MsgID, char* MsgText);
// Dates of the set and of the dictionary. Base dates move words 1 to 5 of a DICDateInfo only;
// outputs are written on success only, except DICAPGetCloseTime (12, 0, 0, 0, 0 first) and
// DICAPGetSVTime (0 first). Name outputs hold 40 bytes.
QV_EXPORT void DICAPSetCurrentDateTemp(PUMCVT* cv, int32_t* rcode, int32_t aggId, int32_t year, int32_t month,
                                       int32_t day, char* MsgID, char* MsgText);
QV_EXPORT void DICAPSetCurrentMonthTemp(PUMCVT* cv, int32_t* rcode, int32_t aggId, int32_t year, int32_t month,
                                        char* MsgID, char* MsgText);
QV_EXPORT void DICAPSetSegColBaseDate(PUMCVT* cv, int32_t* rcode, int32_t aggId, const char* schemaName,
                                      const char* tableName, int32_t segcolId, const char* relativeName,
                                      const DICDateInfo* baseDate, char* MsgID, char* MsgText);
QV_EXPORT void DICAPSetSumObjBaseDate(PUMCVT* cv, int32_t* rcode, int32_t aggId, const char* schemaName,
                                      const char* tableName, const char* relativeName, const char* sumobjName,
                                      const DICDateInfo* baseDate, char* MsgID, char* MsgText);
QV_EXPORT void DICAPGetSegColBaseDate(PUMCVT* cv, int32_t* rcode, uint32_t segcolId, char* schemaName,
                                      char* tableName, char* relativeName, DICDateInfo* baseDate, char* MsgID,
                                      char* MsgText);
QV_EXPORT void DICAPGetSumObjBaseDate(PUMCVT* cv, int32_t* rcode, const char* schemaName, const char* tableName,
                                      const char* sumobjName, DICDateInfo* baseDate, char* MsgID, char* MsgText);
QV_EXPORT void DICAPGetCloseDate(PUMCVT* cv, int32_t* rcode, const char* schemaName, const char* tableName,
                                 uint32_t segcolId, const char* relativeName, DICCloseDateInfo* closeDate,
                                 char* MsgID, char* MsgText);
// The oldest and latest dates of the data are the first two.
QV_EXPORT void DICAPGetAvailableTimeX(PUMCVT* cv, int32_t* rcode, const char* schemaName, const char* tableName,
                                      uint32_t segcolId, const char* relativeName, DICDateInfo* date1,
                                      DICDateInfo* date2, DICDateInfo* date3, DICDateInfo* date4,
                                      DICCloseDateInfo* closeDate, char* MsgID, char* MsgText);
QV_EXPORT void DICAPGetAvailableTime(PUMCVT* cv, int32_t* rcode, uint32_t segcolId, DICDateInfo* date1,
                                     DICDateInfo* date2, DICDateInfo* date3, DICDateInfo* date4, DICDateInfo* date5,
                                     DICDateInfo* date6, DICCloseDateInfo* closeDate, char* MsgID, char* MsgText);
QV_EXPORT void DICAPSetCloseTime(PUMCVT* cv, int32_t* rcode, int32_t aggId, int32_t segcolId,
                                 const char* relativeName, DICCloseTimeInfo closeTime, char* MsgID, char* MsgText);
QV_EXPORT void DICAPGetCloseTime(PUMCVT* cv, int32_t* rcode, int32_t segcolId, DICCloseTimeInfo* closeTime,
                                 char* MsgID, char* MsgText);
// Seconds since 1970 (DICAPEditTime).
QV_EXPORT void DICAPGetSVTime(PUMCVT* cv, int32_t* rcode, uint32_t* serverTime, char* MsgID, char* MsgText);
// The server's time-access setting over the polling transport with the caller's job-id and done
// words (the done word is set after a successful call). The get form's five outputs become 0 on a
// server error.
QV_EXPORT void DICAPGetTimeAccInfo(PUMCVT* cv, int32_t* rcode, uint32_t* jobId, uint32_t* done, uint32_t* first,
                                   uint32_t* month, uint32_t* day, uint32_t* hour, uint32_t* minute, char* MsgID,
                                   char* MsgText);
QV_EXPORT void DICAPSetTimeAccInfo(PUMCVT* cv, int32_t* rcode, uint32_t* jobId, uint32_t* done, int32_t month,
                                   int32_t day, int32_t hour, int32_t minute, char* MsgID, char* MsgText);
// text1 holds 260 bytes, text2 256. Every transport failure gives 20, a server error 16.
QV_EXPORT void DICAPGetTimeKeyData(PUMCVT* cv, int32_t* rcode, const char* name1, const char* name2,
                                   const char* name3, char* text1, char* text2, char* MsgID, char* MsgText);
// Local: old time codes 1, 2, 3, 4 and 7 give the time views 71, 72, 73, 74 and 77; others 16 and 0.
QV_EXPORT void DICAPGetViewIDTimefromOld(PUMCVT* cv, int32_t* rcode, uint32_t oldViewId, uint32_t oldCode,
                                         uint32_t* viewId, uint32_t* second, char* MsgID, char* MsgText);
// routeText holds 80 bytes; take it when the flag is 1.
QV_EXPORT void DICAPGetRouteTimefromOld(PUMCVT* cv, int32_t* rcode, const char* schemaName, const char* tableName,
                                        uint32_t oldSegcolId, uint32_t* routeFlag, char* routeText, char* MsgID,
                                        char* MsgText);

// Views: definitions (add, update, rename, delete, move, copy) and the view id by name. The texts of
// the definitions are cut to their request slots less two bytes (50, 258 and 38 bytes), the names
// by name to 51 bytes; the answer's names (40-byte outputs) are written only when not empty.
QV_EXPORT void DICAPAddView(PUMCVT* cv, int32_t* rcode, uint32_t key1, uint32_t key2, uint32_t* newViewId,
                            const char* name, const char* comment, const char* text3, uint32_t n1, uint32_t n2,
                            uint32_t n3, uint32_t n4, uint32_t n5, uint32_t n6, uint32_t n7, const char* name1a,
                            const char* name1b, const char* name1c, uint32_t n8, const char* name2a, const char* name2b,
                            const char* name2c, uint32_t n9, uint32_t n10, uint32_t n11, char* MsgID, char* MsgText);
QV_EXPORT void DICAPUpdateView(PUMCVT* cv, int32_t* rcode, uint32_t key1, uint32_t key2, uint32_t viewId,
                               const char* name, const char* comment, const char* text3, uint32_t n1, uint32_t n2,
                               uint32_t n3, uint32_t n4, uint32_t n5, uint32_t n6, uint32_t n7, const char* name1a,
                               const char* name1b, const char* name1c, uint32_t n8, const char* name2a,
                               const char* name2b, const char* name2c, uint32_t n9, uint32_t n10, uint32_t n11,
                               char* MsgID, char* MsgText);
QV_EXPORT void DICAPRenameView(PUMCVT* cv, int32_t* rcode, uint32_t key1, uint32_t key2, const char* name,
                               const char* comment, const char* text2, const char* text3, char* MsgID, char* MsgText);
QV_EXPORT void DICAPDelView(PUMCVT* cv, int32_t* rcode, uint32_t key1, uint32_t key2, char* MsgID, char* MsgText);
QV_EXPORT void DICAPMoveView(PUMCVT* cv, int32_t* rcode, uint32_t v1, uint32_t v2, uint32_t v3, uint32_t v4,
                             char* MsgID, char* MsgText);
QV_EXPORT void DICAPCopyView(PUMCVT* cv, int32_t* rcode, uint32_t v1, uint32_t v2, uint32_t v3, uint32_t v4,
                             uint32_t v5, uint32_t v6, uint32_t v7, uint32_t* newViewId, char* MsgID, char* MsgText);
QV_EXPORT void DICAPGetViewIDByName(PUMCVT* cv, int32_t* rcode, uint32_t key, const char* name, const char* secondName,
                                    uint32_t* o1, uint32_t* o2, uint32_t* o3, uint32_t* o4, uint32_t* o5, uint32_t* o6,
                                    uint32_t* o7, uint32_t* o8, uint32_t* o9, uint32_t* o10, char* text1, char* text2,
                                    char* text3, char* MsgID, char* MsgText);

// The view list, one record per call: op 2 closes, op 1 reads the next record; a first call (zero
// cursor) sends whatever op is but 2, and any other op on a kept list does nothing. Outputs 7 to 34:
// class and form of the view code (code / 10, code % 10), id, name (52), comment (260), two numbers,
// a text (52), then, for the full record only (form not 1), 15 to 22 numbers (17 the view kind: 2
// master, 7 time), 23 to 25 the column names (40 each), 26, 27 to 29 names (40), 30 to 34 numbers.
// The predefined time views get the built-in period label and description of the client language.
// MsgID and MsgText are written only on failure. rcode 10 after the last record.
QV_EXPORT void DICAPGetView(PUMCVT* cv, int32_t* rcode, int32_t op, void** ca, uint32_t selector, int32_t* viewCount,
                            int32_t* o7, int32_t* o8, uint32_t* o9, char* o10, char* o11, uint32_t* o12, uint32_t* o13,
                            char* o14, uint32_t* o15, uint32_t* o16, uint32_t* o17, uint32_t* o18, uint32_t* o19,
                            uint32_t* o20, uint32_t* o21, uint32_t* o22, char* o23, char* o24, char* o25, uint32_t* o26,
                            char* o27, char* o28, char* o29, uint32_t* o30, uint32_t* o31, uint32_t* o32, uint32_t* o33,
                            uint32_t* o34, char* MsgID, char* MsgText);
// The first view of the kind (time, or master of class 1) built on the column name3.name2.name1 (at
// 412, 452, 492 of the record); the list is read to its end. Not found: rcode 0, *found 0.
QV_EXPORT void DICAPGetViewTimeByColName(PUMCVT* cv, int32_t* rcode, const char* name1, const char* name2,
                                         const char* name3, uint32_t* found, int32_t* o7, int32_t* o8, uint32_t* o9,
                                         char* o10, char* o11, uint32_t* o12, uint32_t* o13, char* o14, uint32_t* o15,
                                         uint32_t* o16, uint32_t* o17, uint32_t* o18, uint32_t* o19, uint32_t* o20,
                                         uint32_t* o21, uint32_t* o22, char* o23, char* o24, char* o25, uint32_t* o26,
                                         char* o27, char* o28, char* o29, uint32_t* o30, uint32_t* o31, uint32_t* o32,
                                         uint32_t* o33, uint32_t* o34, char* MsgID, char* MsgText);
QV_EXPORT void DICAPGetViewMasterByColName(PUMCVT* cv, int32_t* rcode, const char* name1, const char* name2,
                                           const char* name3, uint32_t* found, int32_t* o7, int32_t* o8, uint32_t* o9,
                                           char* o10, char* o11, uint32_t* o12, uint32_t* o13, char* o14, uint32_t* o15,
                                           uint32_t* o16, uint32_t* o17, uint32_t* o18, uint32_t* o19, uint32_t* o20,
                                           uint32_t* o21, uint32_t* o22, char* o23, char* o24, char* o25, uint32_t* o26,
                                           char* o27, char* o28, char* o29, uint32_t* o30, uint32_t* o31, uint32_t* o32,
                                           uint32_t* o33, uint32_t* o34, char* MsgID, char* MsgText);
// The parents of a view, as DICAPGetView; every record is read as a full record, the period label
// replaces the name only.
QV_EXPORT void DICAPGetParentViewX(PUMCVT* cv, int32_t* rcode, int32_t op, void** ca, uint32_t viewId,
                                   int32_t* viewCount, int32_t* o7, int32_t* o8, uint32_t* o9, char* o10, char* o11,
                                   uint32_t* o12, uint32_t* o13, char* o14, uint32_t* o15, uint32_t* o16, uint32_t* o17,
                                   uint32_t* o18, uint32_t* o19, uint32_t* o20, uint32_t* o21, uint32_t* o22, char* o23,
                                   char* o24, char* o25, uint32_t* o26, char* o27, char* o28, char* o29, uint32_t* o30,
                                   uint32_t* o31, uint32_t* o32, uint32_t* o33, uint32_t* o34, char* MsgID,
                                   char* MsgText);

// View joins of a table, one record per call (op 1 keeps the list; any other first op returns the
// first record alone). The name output holds 53 bytes; names of the predefined time views are
// their period labels.
QV_EXPORT void DICAPGetViewJoin(PUMCVT* cv, int32_t* rcode, int32_t op, void** ca, const char* scmname,
                                const char* tblname, int32_t* viewNum, uint32_t* o8, uint32_t* o9, uint32_t* o10,
                                char* o11, uint32_t* o12, uint32_t* o13, uint32_t* o14, uint32_t* o15, uint32_t* o16,
                                char* MsgID, char* MsgText);
// The merged view-join list of n schema and table pairs (80 bytes each: two 40-byte names). A
// negative n gives 16 and nothing is sent. The anchor keeps the answer until the close; close an
// earlier merge first (the open does not free what the anchor holds). Gets return 10 at the end.
QV_EXPORT void DICAPOpenViewJoinMerge(PUMCVT* cv, int32_t* rcode, void** anchor, int32_t n, const void* pairs,
                                      uint32_t* recordCount, char* MsgID, char* MsgText);
QV_EXPORT void DICAPGetViewJoinMerge(PUMCVT* cv, int32_t* rcode, void** anchor, uint32_t* o4, uint32_t* o5,
                                     uint32_t* o6, uint32_t* o7, uint32_t* o8, char* o9, uint32_t* o10, uint32_t* o11,
                                     uint32_t* o12, uint32_t* o13, uint32_t* o14, uint32_t* o15, char* MsgID,
                                     char* MsgText);
QV_EXPORT void DICAPCloseViewJoinMerge(PUMCVT* cv, int32_t* rcode, void** anchor, char* MsgID, char* MsgText);
// The parent view of an entry: the answer's two numbers and the whole view record (the code
// unsplit). MsgID and MsgText are written only on failure.
QV_EXPORT void DICAPGetParentView(PUMCVT* cv, int32_t* rcode, uint32_t entcode, uint32_t* o4, uint32_t* o5,
                                  int32_t* code, uint32_t* id, char* name, char* comment, uint32_t* n12, uint32_t* n13,
                                  char* text14, uint32_t* n15, uint32_t* n16, uint32_t* kind, uint32_t* n18,
                                  uint32_t* n19, uint32_t* n20, uint32_t* n21, uint32_t* n22, char* c23, char* c24,
                                  char* c25, uint32_t* n26, char* c27, char* c28, char* c29, uint32_t* n30,
                                  uint32_t* n31, uint32_t* n32, uint32_t* n33, uint32_t* n34, char* MsgID,
                                  char* MsgText);
// Parent-view joins: the first call already returns the first record. Texts 80, 52 and 80 bytes.
QV_EXPORT void DICAPGetParentViewJoin(PUMCVT* cv, int32_t* rcode, int32_t op, void** ca, const char* scmname,
                                      const char* tblname, uint32_t number, const char* text, uint32_t* viewNum,
                                      uint32_t* o10, uint32_t* o11, uint32_t* o12, uint32_t* o13, char* o14, char* o15,
                                      uint32_t* o16, uint32_t* o17, uint32_t* o18, uint32_t* o19, char* o20,
                                      uint32_t* o21, char* MsgID, char* MsgText);
// Routes of segment columns and of parents: seven texts of 80, 40, 40, 260, 40, 40 and 52 bytes.
QV_EXPORT void DICAPGetSegColRoute(PUMCVT* cv, int32_t* rcode, int32_t op, void** ca, const char* scmname,
                                   const char* tblname, const char* text, uint32_t number, uint32_t* infoNum, char* t10,
                                   char* t11, char* t12, char* t13, char* t14, char* t15, char* t16, char* MsgID,
                                   char* MsgText);
QV_EXPORT void DICAPGetParentRoute(PUMCVT* cv, int32_t* rcode, int32_t op, void** ca, const char* scmname,
                                   const char* tblname, const char* text, uint32_t number, uint32_t* infoNum, char* t10,
                                   char* t11, char* t12, char* t13, char* t14, char* t15, char* t16, char* MsgID,
                                   char* MsgText);
// The master-table list (polling), one record per call; texts hold LUMVW_TEXT_SIZE bytes. A request
// segment that cannot be had gives 80 with the memory text.
QV_EXPORT void DICAPGetMasterTableList(PUMCVT* cv, int32_t* rcode, int32_t op, void** ca, uint32_t key, uint32_t* o6,
                                       char* o7, char* o8, char* o9, uint32_t* o10, uint32_t* o11, char* o12, char* o13,
                                       uint32_t* o14, uint32_t* o15, uint32_t* o16, uint32_t* o17, uint32_t* o18,
                                       char* MsgID, char* MsgText);

// Dictionary editing: one call per record with the chain's anchor (NULL before the first record and
// again once the chain is sent or freed) and the number of records of the whole request, used only
// by the call that starts the chain: announce at least 1, since a count of 0 or less never sends.
// The call that appends the last record sends the chain and writes 1 into `done` when the answer
// is in. A record above 32768 bytes gives 16 and frees the chain. Object kinds 2 and 3 carry two
// and three names, every other kind one.
QV_EXPORT void DICAPOpenDictInfo(PUMCVT* cv, int32_t* rcode, void** anchor, int32_t* done, int32_t count,
                                 int32_t kind, const char* name1, const char* name2, const char* name3, char* MsgID,
                                 char* MsgText);
QV_EXPORT void DICAPCloseDictInfo(PUMCVT* cv, int32_t* rcode, void** anchor, int32_t* done, int32_t count,
                                  int32_t kind, const char* name1, const char* name2, const char* name3, char* MsgID,
                                  char* MsgText);
QV_EXPORT void DICAPCreateSchemaInfo(PUMCVT* cv, int32_t* rcode, void** anchor, int32_t* done, int32_t count,
                                     const char* text1, const char* text2, int32_t number1, int32_t number2,
                                     const char* text3, char* MsgID, char* MsgText);
QV_EXPORT void DICAPAlterSchemaInfo(PUMCVT* cv, int32_t* rcode, void** anchor, int32_t* done, int32_t count,
                                    int32_t number1, const char* text1, const char* text2, const char* text3,
                                    int32_t number2, char* MsgID, char* MsgText);
QV_EXPORT void DICAPAlterSchemaInfoEx(PUMCVT* cv, int32_t* rcode, void** anchor, int32_t* done, int32_t count,
                                      int32_t number1, const char* text1, const char* text2, const char* text3,
                                      const char* text4, int32_t number2, char* MsgID, char* MsgText);
QV_EXPORT void DICAPDropSchemaInfo(PUMCVT* cv, int32_t* rcode, void** anchor, int32_t* done, int32_t count,
                                   const char* text1, char* MsgID, char* MsgText);
// Schemas from a resource. The four texts of DICAPCreateSchemaSite take at most 32768 bytes as
// length-prefixed items; the names of DICAPCreateSchemaSiteEx are cut to 131, 39 and 255 bytes.
QV_EXPORT void DICAPCreateSchemaSite(PUMCVT* cv, int32_t* rcode, int32_t* done, int32_t* jobId, const char* text1,
                                     const char* text2, int32_t number1, int32_t number2, const char* text3,
                                     const char* text4, int32_t number3, char* MsgID, char* MsgText);
QV_EXPORT void DICAPCreateSchemaSiteEx(PUMCVT* cv, int32_t* rcode, int32_t* done, int32_t* jobId,
                                       const char* resrcname, const char* scmname, const char* scmIdname,
                                       int32_t dbtype, int32_t sitekind, int32_t number, char* MsgID, char* MsgText);

// Table editing. DICAPCreateTableInfo announces its items with `itemnum` and sends its head
// (`scmname`, `tblname`, `tblcomm`, `rownum`) from the call that starts the chain; the other calls'
// head values are not sent. Fixed name fields are cut to their width less one byte.
QV_EXPORT void DICAPCreateTableInfo(PUMCVT* cv, int32_t* rcode, void** anchor, int32_t* done, const char* scmname,
                                    const char* tblname, const char* tblcomm, int32_t rownum, int32_t itemnum,
                                    const char* itemname, int32_t number1, int32_t number2, int32_t number3,
                                    int32_t number4, const char* heading, const char* comment, const char* unit,
                                    int32_t number5, char* MsgID, char* MsgText);
QV_EXPORT void DICAPAlterTableInfo(PUMCVT* cv, int32_t* rcode, void** anchor, int32_t* done, int32_t count,
                                   int32_t number1, const char* text1, const char* text2, const char* text3,
                                   const char* text4, int32_t number2, char* MsgID, char* MsgText);
QV_EXPORT void DICAPDropTableInfo(PUMCVT* cv, int32_t* rcode, void** anchor, int32_t* done, int32_t count,
                                  const char* text1, const char* text2, char* MsgID, char* MsgText);
QV_EXPORT void DICAPCreateTableSiteEx(PUMCVT* cv, int32_t* rcode, int32_t* done, int32_t* jobId,
                                      const char* resrcname, const char* scmname, const char* tblname, char* MsgID,
                                      char* MsgText);
QV_EXPORT void DICAPCreateTblInfoX(PUMCVT* cv, int32_t* rcode, int32_t* done, int32_t* jobId,
                                   const char* DataSourceName, int32_t DBKindCode, int32_t SchemaCreateFlag,
                                   const char* SchemaName, const char* SchemaAliasName, const char* SchemaIDName,
                                   int32_t SiteKind, int32_t TableNum, const char* TableName, char* MsgID,
                                   char* MsgText);
QV_EXPORT void DICAPCreateTableInfoXX(PUMCVT* cv, int32_t* rcode, const char* text1, int32_t number1,
                                      const char* text2, const char* text3, const char* text4, int32_t number2,
                                      int32_t number3, const char* text5, const char* text6, char* MsgID,
                                      char* MsgText);

// Item editing. DICAPAlterItemInfoEx and DICAPAlterItemSite take the caller's job id first and
// write their head (schema and table names; the site also its head text and the low 16 bits of
// both selectors) from the call that starts the chain. The reserved word of a DICAPAlterItemInfo
// record is sent as zero.
QV_EXPORT void DICAPAlterItemInfo(PUMCVT* cv, int32_t* rcode, void** anchor, int32_t* done, int32_t count,
                                  int32_t number1, const char* text1, const char* text2, const char* text3,
                                  const char* text4, const char* text5, const char* text6, const char* text7,
                                  char* MsgID, char* MsgText);
QV_EXPORT void DICAPAlterItemInfoEx(PUMCVT* cv, int32_t* rcode, int32_t* jobId, int32_t* done, void** anchor,
                                    int32_t count, int32_t number1, int32_t number2, const char* scmname,
                                    const char* tblname, const char* itemname, const char* text2, int32_t number3,
                                    int32_t number4, int32_t number5, int32_t number6, const char* text3,
                                    const char* text4, const char* text5, int32_t number7, char* MsgID,
                                    char* MsgText);
QV_EXPORT void DICAPAlterItemSite(PUMCVT* cv, int32_t* rcode, int32_t* jobId, int32_t* done, void** anchor,
                                  int32_t count, int32_t number1, int32_t number2, const char* headText,
                                  int32_t selector1, int32_t selector2, const char* scmname, const char* tblname,
                                  const char* itemname, const char* text2, int32_t number3, int32_t number4,
                                  int32_t number5, int32_t number6, const char* text3, const char* text4,
                                  const char* text5, int32_t number7, char* MsgID, char* MsgText);
QV_EXPORT void DICAPDropItemInfo(PUMCVT* cv, int32_t* rcode, void** anchor, int32_t* done, int32_t count,
                                 const char* text1, const char* text2, const char* text3, char* MsgID, char* MsgText);
// The kind of one item; the time and aggregation settings are sent only for kind 5 (names cut to
// 39 bytes, the picture to 23). `answerValue` is the server's value, 0 after any failure; a server
// failure gives 16 with its message.
QV_EXPORT void DICAPAlterItemKindEx(PUMCVT* cv, int32_t* rcode, const char* SchemaAliasName, const char* TableName,
                                    const char* ItemName, int32_t ItemKind, int32_t ItemTimeFlag,
                                    int32_t ItemTimeKind, const char* ItemTimePic, int32_t ItemAggNum,
                                    int32_t ItemAggMonth, int32_t ItemAggDay, int32_t ItemExprKind,
                                    int32_t* answerValue, char* MsgID, char* MsgText);
QV_EXPORT void DICAPAlterItemKind(PUMCVT* cv, int32_t* rcode, const char* SchemaAliasName, const char* TableName,
                                  const char* ItemName, int32_t ItemKind, int32_t ItemTimeFlag, int32_t ItemTimeKind,
                                  const char* ItemTimePic, int32_t ItemAggNum, int32_t ItemAggMonth,
                                  int32_t ItemAggDay, int32_t ItemExprKind, char* MsgID, char* MsgText);

// Temporary tables of the dictionary. Names are cut to 39 bytes and the text to 259; a request
// that cannot be allocated gives 80 with the memory text. The check result is written only on
// success.
QV_EXPORT void DICAPCreateTemporaryTable(PUMCVT* cv, int32_t* rcode, const char* tablename, const char* text,
                                         int32_t owner, int32_t size, char* MsgID, char* MsgText);
QV_EXPORT void DICAPCheckTemporaryTable(PUMCVT* cv, int32_t* rcode, const char* TableName, int32_t* result,
                                        char* MsgID, char* MsgText);

#ifdef __cplusplus
}
#endif

// ---- Resource definitions, closing resources, accounts and server information -------------------
// The remote-database-access resources (asynchronous with the caller's done and job words), the
// data sources (fixed requests), the closing-resource entries, the server's accounts and one
// server information value. DICAPInfResource hands stored passwords to its caller, and the
// passwords of DICAPAddResource's family travel in the clear on the data channel (the server takes
// them so); none of them reaches a trace or a log.
#ifdef __cplusplus
extern "C" {
#endif

// Room for the texts of one DICAPInfResource record, NUL included (longer texts are cut).
#define LUMVW_RESO_NAME_SIZE 128
#define LUMVW_RESO_TEXT_SIZE 257
#define LUMVW_RESO_CONNTYPE_SIZE 8
#define LUMVW_RESO_HOST_SIZE 37
#define LUMVW_RESO_ACCESS_SIZE 19
#define LUMVW_RESO_CODETYPE_SIZE 9
#define LUMVW_RESO_USER_SIZE 513
#define LUMVW_RESO_PASSWORD_SIZE 513
// Text fields of the data-source calls, NUL included.
#define LUMVW_RESINFO_TEXT1_SIZE 52
#define LUMVW_RESINFO_TEXT2_SIZE 256
#define LUMVW_RESINFO_CONNTYPE_SIZE 8
#define LUMVW_RESINFO_HOST_SIZE 36
#define LUMVW_RESINFO_ACCESS_SIZE 20
#define LUMVW_RESINFO_CODETYPE_SIZE 8
#define LUMVW_CLOSE_NAME_SIZE 40
#define LUMVW_ACCOUNT_NAME_SIZE 256

// Registers a remote-database-access resource (op 2201). A new definition always starts with kind
// 1, site kind 1, values A and D 1 and no user ID or password: those arguments are not sent.
// A record above 4096 bytes gives 16 and nothing is sent.
QV_EXPORT void DICAPAddResource(PUMCVT* cv, int32_t* rcode, uint32_t* done, uint32_t* jobId, int32_t ResoKind,
                                const char* ResoName, const char* secondText, int32_t SiteKind, int32_t valueA,
                                const char* ConnType, const char* HostName, int32_t PortNum, const char* AcceName,
                                const char* CodeType, int32_t valueB, const char* UserID, const char* PassWord,
                                int32_t valueC, int32_t valueD, char* MsgID, char* MsgText);
// Changes definition ResourceID (op 2202); every field is sent.
QV_EXPORT void DICAPUpdResource(PUMCVT* cv, int32_t* rcode, uint32_t* done, uint32_t* jobId, int32_t ResourceID,
                                int32_t ResoKind, const char* ResoName, const char* secondText, int32_t SiteKind,
                                int32_t valueA, const char* ConnType, const char* HostName, int32_t PortNum,
                                const char* AcceName, const char* CodeType, int32_t valueB, const char* UserID,
                                const char* PassWord, int32_t valueC, int32_t valueD, char* MsgID, char* MsgText);
// Tests a remote database connection (op 2204).
QV_EXPORT void DICAPCheckResource(PUMCVT* cv, int32_t* rcode, uint32_t* done, uint32_t* jobId,
                                  const char* ResourceName, const char* ConnectType, const char* HostName,
                                  int32_t PortNumber, const char* AcceName, const char* CodeType, int32_t valueB,
                                  const char* UserID, const char* PassWord, int32_t valueC, char* MsgID,
                                  char* MsgText);
// Deletes definition ResourceID (op 2203).
QV_EXPORT void DICAPDelResource(PUMCVT* cv, int32_t* rcode, uint32_t* done, uint32_t* jobId, int32_t ResourceID,
                                char* MsgID, char* MsgText);
// The remote-database-access definitions, one per call (the list is in *ca; rcode 10 after the
// last, and the list has no close: read it to its end). *count receives the total. Texts hold the
// LUMVW_RESO_*_SIZE bytes.
QV_EXPORT void DICAPInfResource(PUMCVT* cv, int32_t* rcode, uint32_t* done, uint32_t* jobId, void** ca,
                                int16_t selector, int32_t* count, int32_t* ResourceID, int32_t* ResoKind,
                                char* ResoName, char* secondText, int32_t* value8, int32_t* value12, int32_t* SiteKind,
                                int32_t* valueA, char* ConnType, char* HostName, int32_t* PortNum, char* AcceName,
                                char* CodeType, int32_t* valueB, char* UserID, char* PassWord, int32_t* valueC,
                                int32_t* valueD, char* MsgID, char* MsgText);

// Data sources: fixed requests; texts are cut to their fields.
QV_EXPORT void DICAPAddDataSourceInfo(PUMCVT* cv, int32_t* rcode, const char* ResourceName,
                                      const char* ResourceComment, int32_t ResourceKind, int32_t ConnectMode,
                                      int32_t ConnectOption, int32_t ConnectCheck, char* MsgID, char* MsgText);
// Every output but DBKindCode is cleared at entry; DBKindCode is sent and written back on success.
// The ninth numeric output (value9) takes the answer's word at 748 and the tenth that at 744.
QV_EXPORT void DICAPGetResourceInfo(PUMCVT* cv, int32_t* rcode, int32_t ResourceID, const char* ResourceName,
                                    int32_t* DBKindCode, char* text1, char* text2, int32_t* value1, int32_t* value2,
                                    int32_t* value3, int32_t* value4, char* ConnType, char* HostName,
                                    int32_t* PortNumber, char* AcceName, char* CodeType, int32_t* value5,
                                    int32_t* value6, int32_t* value7, int32_t* value8, int32_t* value9,
                                    int32_t* value10, char* MsgID, char* MsgText);
QV_EXPORT void DICAPUpdResourceInfo(PUMCVT* cv, int32_t* rcode, int32_t ResourceID, int32_t DBKindCode,
                                    const char* ResourceNameOld, const char* ResourceNameNew, const char* text2,
                                    int32_t value1, int32_t value2, const char* ConnType, const char* HostName,
                                    int32_t PortNumber, const char* AcceName, const char* CodeType, int32_t value3,
                                    int32_t value4, int32_t value5, int32_t value6, int32_t value7, int32_t value8,
                                    char* MsgID, char* MsgText);
QV_EXPORT void DICAPUpdResource_QX(PUMCVT* cv, int32_t* rcode, int32_t number, int32_t DBKindCode,
                                   const char* ResourceNameOld, const char* ResourceNameNew, const char* text2,
                                   int32_t value1, int32_t value2, int32_t value3, int32_t value4, char* MsgID,
                                   char* MsgText);
// The completion flag goes to `done`; `reserved` is not read.
QV_EXPORT void DICAPDropResourceInfo(PUMCVT* cv, int32_t* rcode, int32_t* reserved, uint32_t* done,
                                     const char* ResourceName, int32_t DBKindCode, char* MsgID, char* MsgText);

// The closing-resource entries, one per call into out1..out5 (op 2 closes; rcode 10 after the last).
QV_EXPORT void DICAPGetCloseResource(PUMCVT* cv, int32_t* rcode, int32_t op, void** ca, int32_t number1,
                                     const char* name1, const char* name2, const char* name3, int32_t number2,
                                     int32_t number3, int32_t* out1, int32_t* out2, int32_t* out3, int32_t* out4,
                                     int32_t* out5, char* MsgID, char* MsgText);
// Fills a chain under *anchor: op 1 appends an entry, op 2 sends the chain (the anchor is NULL
// again after op 2 and after any failure). The first call of a chain sets number 1 and the names.
QV_EXPORT void DICAPUpdateCloseResource(PUMCVT* cv, int32_t* rcode, int32_t op, void** anchor, int32_t number1,
                                        const char* name1, const char* name2, const char* name3, int32_t value1,
                                        int32_t value2, int32_t value3, char* MsgID, char* MsgText);

// The server's accounts, one per call (op 2 closes; rcode 10 after the last); the name holds
// LUMVW_ACCOUNT_NAME_SIZE bytes.
QV_EXPORT void LumcGetAccountList(PUMCVT* cv, int32_t* rcode, int32_t op, void** ca, int32_t selector1,
                                  int32_t selector2, int32_t* accountValue, char* accountName, char* MsgID,
                                  char* MsgText);
// One server information value of type `inftype`.
QV_EXPORT void LumcGetSVInfo(PUMCVT* cv, int32_t* rcode, int32_t inftype, int32_t* resdata, char* MsgID,
                             char* MsgText);

// ---- Schema definitions for outside clients ----------------------------------------------------
// Lists: `ca` starts NULL; the list ends (anchor NULL) at rcode 10, a failure or its close (op 2).
// Numbers pass unchanged; a length-prefixed answer text is cut to LUMVW_TEXT_SIZE (255 and a NUL).
// Job-id and done words are the caller's, as the exchange leaves them (done 1 once the answer is in).
//
// The number of schemas; failures give 16 with the message.
QV_EXPORT void DICAPInfSchemaNO(PUMCVT* cv, int32_t* rcode, int32_t* count, char* MsgID, char* MsgText);
// All schemas, older protocol: op 0 returns the first record and keeps no list (on an open list:
// rcode 10, the list stays), op 1 starts the list or reads on, op 2 closes; other ops on an open
// list do nothing. Name (41 bytes) and text (261) without trailing blanks, numbers 1 to 4.
QV_EXPORT void DICAPInfSchema(PUMCVT* cv, int32_t* rcode, int32_t op, void** ca, char* schemaName, char* schemaText,
                              int32_t* number1, int32_t* number2, int32_t* number3, int32_t* number4, char* MsgID,
                              char* MsgText);
// The schemas of a named resource, read to the end (no close): schema name (LUMVW_TEXT_SIZE) and
// two numbers per call. Without a current path rcode 4; a server rcode is passed on.
QV_EXPORT void DICAPGetSchemaOnSpecifiedResource(PUMCVT* cv, int32_t* rcode, void** ca, const char* resourceName,
                                                 char* schemaName, int32_t* number1, int32_t* number2, char* MsgID,
                                                 char* MsgText);
// Schema information, read to the end (no close); the total count with each record. Memory short
// for the request: 80 with the memory text.
QV_EXPORT void DICAPGetSchemaInfo(PUMCVT* cv, int32_t* rcode, void** ca, uint32_t* done, int32_t* total, char* text1,
                                  char* text2, int32_t* number1, int32_t* number2, int32_t* number3, int32_t* number4,
                                  int32_t* number5, int32_t* number6, int32_t* number7, char* text3, char* MsgID,
                                  char* MsgText);
QV_EXPORT void DICAPGetSchemaInfoEx(PUMCVT* cv, int32_t* rcode, void** ca, int32_t selector, int32_t* total,
                                    char* text1, char* text5, char* text2, int32_t* number1, int32_t* number2,
                                    int32_t* number3, int32_t* number4, int32_t* number5, int32_t* number6,
                                    int32_t* number7, char* text3, char* text4, int32_t* number8, char* MsgID,
                                    char* MsgText);
// The schema name the dictionary keeps for `AltName` (its first 36 bytes without trailing blanks)
// into `SchName` (LUMVW_TEXT_SIZE).
QV_EXPORT void DICAPGetRealSchName(PUMCVT* cv, int32_t* rcode, uint32_t* done, uint32_t* jobId, const char* AltName,
                                   char* SchName, char* MsgID, char* MsgText);
// Rewrites a schema's text (260 bytes).
QV_EXPORT void DICAPUpdateSchemaInfo(PUMCVT* cv, int32_t* rcode, const char* schemaName, const char* schemaText,
                                     char* MsgID, char* MsgText);
// The schemas of a resource that the dictionary does not hold yet: total count, scmname (40 bytes),
// scmIdname (256), table count and site kind per call (all cleared at entry); op 2 closes.
QV_EXPORT void DICAPGetUnCreateSchemaList(PUMCVT* cv, int32_t* rcode, uint32_t* done, uint32_t* jobId, int32_t op,
                                          void** ca, const char* resrcname, int32_t dbtype, int32_t* recnum,
                                          char* scmname, char* scmIdname, int32_t* tblnum, int32_t* sitekind,
                                          char* MsgID, char* MsgText);
// The check of a resource's schemas, one per call; op 2 closes; memory short: 80.
QV_EXPORT void DICAPCheckSchemaList(PUMCVT* cv, int32_t* rcode, uint32_t* done, uint32_t* jobId, int32_t op,
                                    void** ca, const char* ResourceName, int32_t DBType, int32_t* number1,
                                    char* SchemaName, char* text2, char* text3, int32_t* OpenMode,
                                    int32_t* UnMatchMode, int32_t* DBStatus, char* MsgID, char* MsgText);
// The schema a name maps to: schema name (40 bytes), two numbers, a name (132) and a text
// (LUMVW_TEXT_SIZE); every out-parameter is cleared at entry.
QV_EXPORT void DICAPGetRealSchNameEx(PUMCVT* cv, int32_t* rcode, const char* name, char* schemaName, int32_t* number1,
                                     int32_t* number2, char* otherName, char* text, char* MsgID, char* MsgText);

// ---- Table definitions for outside clients -----------------------------------------------------
// Rewrites a whole table record; failures give 16.
QV_EXPORT void DICAPUpdTable(PUMCVT* cv, int32_t* rcode, const char* scmname, const char* tblname, int32_t number0,
                             const char* comment, int32_t number1, int32_t number2, int32_t number3, int32_t number4,
                             int32_t number5, char* MsgID, char* MsgText);
// Tables, older protocol (ops as DICAPInfSchema; the answer may be a chain of blocks). Mode 0
// selects by `scmname`; any other mode sends an empty name, and mode 1 returns each record's schema
// name in `scmname` (40 bytes). Table name 40 bytes, comment 260; the count is the total that the
// current answer block gives.
QV_EXPORT void DICAPInfTable(PUMCVT* cv, int32_t* rcode, int32_t op, void** ca, int32_t mode, int32_t inftype,
                             int32_t* count, char* scmname, char* tblname, int32_t* number0, char* comment,
                             int32_t* number1, int32_t* number2, int32_t* number3, int32_t* number4, int32_t* number5,
                             int32_t* number6, char* MsgID, char* MsgText);
// The tables of a schema alias (op 2 closes; on an empty anchor the request is still sent).
// Table name 40 bytes, comment 260.
QV_EXPORT void DICAPGetTableList(PUMCVT* cv, int32_t* rcode, int32_t unused1, int32_t unused2, int32_t op, void** ca,
                                 int32_t mode, const char* SchemaAliasName, int32_t* count, int32_t* number0,
                                 char* tblname, char* comment, int32_t* number1, int32_t* number2, int32_t* number3,
                                 int32_t* number4, int32_t* number5, int32_t* number6, int32_t* number7, char* MsgID,
                                 char* MsgText);
// The tables the dictionary does not register: text 1 (132 bytes), names 40, text 2 (260).
QV_EXPORT void DICAPGetNoneRegTblList(PUMCVT* cv, int32_t* rcode, int32_t unused1, int32_t unused2, int32_t op,
                                      void** ca, int32_t* count, char* text1, int32_t* number1, int32_t* number2,
                                      char* name1, char* name2, char* text2, int32_t* number3, int32_t* number4,
                                      char* name3, char* MsgID, char* MsgText);
// Rewrites a table's comment (260 bytes).
QV_EXPORT void DICAPUpdateTableInfo(PUMCVT* cv, int32_t* rcode, const char* scmname, const char* tblname,
                                    const char* comment, char* MsgID, char* MsgText);
// Has the server update a table's record count and returns it (0 on any failure).
QV_EXPORT void DICAPUpdateTableRecNum(PUMCVT* cv, int32_t* rcode, const char* scmname, const char* tblname,
                                      int32_t* recordCount, char* MsgID, char* MsgText);
QV_EXPORT void DICAPDivertTableInfo(PUMCVT* cv, int32_t* rcode, const char* ResourceName, const char* SchemaAliasName,
                                    const char* firstTable, const char* secondTable, char* MsgID, char* MsgText);
// Table information of a schema, read to the end (no close); memory short: 80.
QV_EXPORT void DICAPGetTableInfo(PUMCVT* cv, int32_t* rcode, void** ca, uint32_t* done, int32_t* total,
                                 const char* scmname, char* text1, char* text2, int32_t* number1, int32_t* number2,
                                 int32_t* number3, int32_t* number4, int32_t* number5, int32_t* number6,
                                 int32_t* number7, int32_t* number8, char* MsgID, char* MsgText);
QV_EXPORT void DICAPGetTableInfoEx(PUMCVT* cv, int32_t* rcode, void** ca, uint32_t* done, int32_t* total,
                                   const char* scmname, int32_t selector1, int32_t selector2, const char* secondName,
                                   char* text1, char* text2, int32_t* number1, int32_t* number2, int32_t* number3,
                                   int32_t* number4, int32_t* number5, int32_t* number6, int32_t* number7,
                                   int32_t* number8, char* MsgID, char* MsgText);
// The tables of a resource and schema not yet created: total count and table name (40 bytes),
// both cleared at entry; op 2 closes; memory short: 16.
QV_EXPORT void DICAPGetUnCreateTableList(PUMCVT* cv, int32_t* rcode, uint32_t* done, uint32_t* jobId, int32_t op,
                                         void** ca, const char* resrcname, const char* scmname, int32_t* recno,
                                         char* tblname, char* MsgID, char* MsgText);
// The check of a resource's tables, one per call; op 2 closes; memory short: 80.
QV_EXPORT void DICAPCheckTableList(PUMCVT* cv, int32_t* rcode, uint32_t* done, uint32_t* jobId, int32_t op, void** ca,
                                   const char* ResourceName, const char* SchemaAliasName, int32_t* number0,
                                   char* TableName, int32_t* DBType, int32_t* OpenMode, int32_t* UnMatchMode,
                                   int32_t* DBStatus, char* MsgID, char* MsgText);
// The check of one table's items, one per call; op 2 closes; memory short: 80.
QV_EXPORT void DICAPCheckTableInfo(PUMCVT* cv, int32_t* rcode, uint32_t* done, uint32_t* jobId, int32_t op, void** ca,
                                   const char* ResourceName, const char* SchemaAliasName, const char* TableName,
                                   int32_t* number0, char* ItemName, char* text3, char* text2, char* text4,
                                   int32_t* number1, int32_t* number2, int32_t* number3, int32_t* number4,
                                   int32_t* number5, int32_t* number6, int32_t* number7, int32_t* OpenMode,
                                   int32_t* UnMatchMode, int32_t* DBStatus, int32_t* number8, int32_t* number9,
                                   char* MsgID, char* MsgText);

// ---- Item definitions, data records, data types and new item names ----------------------------
// The items (columns) of a table through the 960-byte item record. Texts of a record arrive
// without trailing blanks and need the field's width plus one byte: item name 41, text124 261,
// text392 53, text448 21, text480 45, text536 25, text600 45, text700 261.
// op 0 returns the first item (on an open list: rcode 10), 1 starts the list or reads on (rcode 10
// after the last), 2 closes; any other op on an open list returns 0 and writes nothing.
// DICAPInfColumn keeps the list open only for op 1, DICAPGetItem for every op but 2; DICAPGetItem
// also gives the record count of the current answer block. Failures give 16 (server messages
// trimmed), the list closed.
QV_EXPORT void DICAPInfColumn(PUMCVT* cv, int32_t* rcode, int32_t op, void** ca, int32_t inftype, const char* scmname,
                              const char* tblname, char* colname, int32_t* number0, char* text124, int32_t* number384,
                              int32_t* number388, char* text392, int32_t* number444, char* text448, int32_t* number468,
                              int32_t* number472, int32_t* number476, char* text480, int32_t* number524,
                              int32_t* number528, int32_t* number532, char* text536, int32_t* number560,
                              int32_t* number564, int32_t* number568, int32_t* number572, int32_t* number576,
                              int32_t* number580, int32_t* number584, int32_t* number588, int32_t* number592,
                              int32_t* number596, char* MsgID, char* MsgText);
QV_EXPORT void DICAPGetItem(PUMCVT* cv, int32_t* rcode, int32_t op, void** ca, int32_t inftype, int32_t* count,
                            const char* scmname, const char* tblname, char* colname, int32_t* number0, char* text124,
                            int32_t* number384, int32_t* number388, char* text392, int32_t* number444, char* text448,
                            int32_t* number468, int32_t* number472, int32_t* number476, char* text480,
                            int32_t* number524, int32_t* number528, int32_t* number532, char* text536,
                            int32_t* number560, int32_t* number564, int32_t* number568, int32_t* number572,
                            int32_t* number576, int32_t* number580, int32_t* number584, int32_t* number588,
                            int32_t* number592, int32_t* number596, char* text600, char* text700, char* MsgID,
                            char* MsgText);
// Updates one item. DICAPUpdColumn: failures give 16. DICAPUpdItem: every transfer failure gives
// 20, a server failure 16; MsgID and MsgText keep their content unless a message is copied.
QV_EXPORT void DICAPUpdColumn(PUMCVT* cv, int32_t* rcode, const char* scmname, const char* tblname, const char* colname,
                              int32_t number0, const char* text124, int32_t number384, int32_t number388,
                              const char* text392, int32_t number444, const char* text448, int32_t number468,
                              int32_t number472, int32_t number476, const char* text480, int32_t number524,
                              int32_t number528, int32_t number532, const char* text536, int32_t number560,
                              int32_t number564, int32_t number568, int32_t number572, int32_t number576,
                              int32_t number580, int32_t number584, int32_t number588, int32_t number592,
                              int32_t number596, char* MsgID, char* MsgText);
QV_EXPORT void DICAPUpdItem(PUMCVT* cv, int32_t* rcode, const char* scmname, const char* tblname, const char* colname,
                            int32_t number0, const char* text124, const char* text392, int32_t number444,
                            const char* text448, int32_t number468, int32_t number472, int32_t number476,
                            const char* text480, int32_t number524, int32_t number528, int32_t number532,
                            const char* text536, int32_t number560, int32_t number564, int32_t number568,
                            int32_t number572, int32_t number576, int32_t number580, int32_t number584,
                            int32_t number588, int32_t number592, int32_t number596, const char* text600, char* MsgID,
                            char* MsgText);
// The item information of a table, one item per call, read to its end (no close; rcode 10 after
// the last, the list freed). The exchange is asynchronous: *done is the caller's flag (1 after a
// completed exchange). Each item gives the total count, texts 1 to 5 (each at most
// LUMVW_TEXT_SIZE bytes with the NUL) and numbers 1 to 9 in the order below. Without a current
// path rcode 4 and nothing is sent; a request that cannot be had gives 80.
QV_EXPORT void DICAPGetItemInfo(PUMCVT* cv, int32_t* rcode, void** ca, uint32_t* done, int32_t* total,
                                const char* schemaName, const char* tableName, char* text1, char* text3,
                                int32_t* number1, int32_t* number2, char* text2, char* text4, int32_t* number3,
                                int32_t* number4, int32_t* number5, int32_t* number6, int32_t* number7,
                                int32_t* number8, int32_t* number9, char* text5, char* MsgID, char* MsgText);
QV_EXPORT void DICAPGetItemInfoEx(PUMCVT* cv, int32_t* rcode, void** ca, uint32_t* done, int32_t* total,
                                  const char* schemaName, int32_t selector322, int32_t selector320,
                                  const char* tableName, const char* thirdName, char* text1, char* text3,
                                  int32_t* number1, int32_t* number2, char* text2, char* text4, int32_t* number3,
                                  int32_t* number4, int32_t* number5, int32_t* number6, int32_t* number7,
                                  int32_t* number8, int32_t* number9, char* text5, char* MsgID, char* MsgText);
// The items of a table, one per call (op 2 closes; with an empty anchor the request is still sent
// and its answer discarded). Texts: item name 40 bytes, text124 260, text392 52, text444 20. The
// two leading pointers are not read. Failures give 16.
QV_EXPORT void DICAPGetItemList(PUMCVT* cv, int32_t* rcode, int32_t* unused1, int32_t* unused2, int32_t op, void** ca,
                                int32_t mode, const char* SchemaAliasName, const char* TableName, int32_t* count,
                                int32_t* number0, char* itemName, char* text124, char* text392, char* text444,
                                int32_t* number464, int32_t* number468, int32_t* number472, int32_t* number484,
                                int32_t* number476, int32_t* number480, int32_t* number488, int32_t* number492,
                                int32_t* number384, int32_t* number388, char* MsgID, char* MsgText);
// The columns of a table of a data source, one per call, as DICAPGetItemList (column name 132 bytes).
QV_EXPORT void DICAPGetDBItemList(PUMCVT* cv, int32_t* rcode, int32_t* unused1, int32_t* unused2, int32_t op, void** ca,
                                  int32_t SiteKind, const char* DataSourceName, int32_t DBKindCode,
                                  const char* SchemaIDName, const char* SchemaRealName, const char* TableName,
                                  int32_t* count, char* columnName, int32_t* number132, int32_t* number136,
                                  int32_t* number140, int32_t* number144, char* MsgID, char* MsgText);
// Six texts of an item: schema alias, table and item name (40 bytes each), texts of 260, 52 and
// 260 bytes; longer texts are cut.
QV_EXPORT void DICAPUpdateItemInfo(PUMCVT* cv, int32_t* rcode, const char* name1, const char* name2, const char* name3,
                                   const char* text1, const char* text2, const char* text3, char* MsgID, char* MsgText);
// The record description of a data item: record count, data type, total and decimal digits, the
// record text (LUMVW_TEXT_SIZE bytes) and a further value. `op` and `ca` are not read. A count of 0
// gives rcode 10 and nothing written; failures give 16.
QV_EXPORT void DICAPGetDataRecord(PUMCVT* cv, int32_t* rcode, int32_t op, void** ca, int32_t value322,
                                  const char* schemaName, const char* tableName, const char* dataItemName,
                                  int32_t* count, int32_t* dtype, int32_t* allcol, int32_t* deccol, char* text,
                                  int32_t* value, char* MsgID, char* MsgText);
// Asks the server to make the basis dictionary; failures give 16.
QV_EXPORT void DICAPMakeBasisDict(PUMCVT* cv, int32_t* rcode, char* MsgID, char* MsgText);
// The data types of a database kind, one per call from a table of this library (nothing is sent):
// type code, longest length or precision, largest scale (-1: no limit) and a fourth value, always
// 0. *ca is the index of the next row; rcode 10 after the last row (or for a kind without types)
// sets it back to 0, and so does op 2.
QV_EXPORT void DICAPGetDataTypeList(PUMCVT* cv, int32_t* rcode, int32_t op, int32_t* ca, int32_t DBKindCode,
                                    int32_t unused, int32_t* typeCode, int32_t* maxLength, int32_t* maxScale,
                                    int32_t* fourth, char* MsgID, char* MsgText);
// A free item name for a table: "LUM" (Kind 1) or "LUMMC" (Kind 2) and five digits, the first not
// held by an item of the table whose number 572 is not 0 (ItemName at least 11 bytes). Another Kind
// gives an empty name and rcode 0; all five-digit names taken give rcode 10 and an empty name; a
// failure of the item list returns its rcode and messages.
QV_EXPORT void DICAPCreateItemName(PUMCVT* cv, int32_t* rcode, const char* ResourceName, const char* SchemaAliasName,
                                   const char* TableName, int32_t Kind, char* ItemName, char* MsgID, char* MsgText);

#ifdef __cplusplus
}
#endif

// ---- Expressions and time expressions ----------------------------------------------------------
// Expression columns of a table in their short form (a 260-byte expression), their long form (2004
// bytes) and their full description, and time-expression columns (two partner items, a base date
// and nine base values). Sent texts are cut to their field less one byte (names 40, heading 52,
// comment 260, unit 20, expression 260 or 2004); returned texts come without trailing blanks and
// may fill their whole field, so their buffers hold the sizes below.
//
// Add and update return the server's rcode with its message; the lists and the information calls
// give 16 for a server failure (the lists' message without trailing blanks). The messages are
// emptied once the request is queued (a failure to allocate the request gives 16 and the memory
// text with MsgID kept). Done words: the caller's variable holds 1 after a completed exchange; the
// information calls also leave the request's job id in *jobId.
//
// Lists (op, ca): op 2 closes (nothing is sent, also with ca NULL); a first call (ca NULL) sends
// the request and returns the first record (rcode 10 when there is none), keeping the list open in
// *ca only with op 1; op 1 reads on (10 at the end, the list closed); op 0 on an open list gives
// 10 and keeps it; any other op on an open list does nothing. *count receives the record count of
// the answer block that holds the record (the total on the first call).
#ifdef __cplusplus
extern "C" {
#endif

#define LUMVW_EXPR_NAME_SIZE 41
#define LUMVW_EXPR_HEADING_SIZE 53
#define LUMVW_EXPR_COMMENT_SIZE 261
#define LUMVW_EXPR_UNIT_SIZE 21
#define LUMVW_EXPR_TEXT_SIZE 261
#define LUMVW_EXPR_LONG_TEXT_SIZE 2005
// The text of DICAPInfExpr: at most 2004 bytes and a NUL (a longer one is cut).
#define LUMVW_EXPR_INF_TEXT_SIZE 2005

// Adds an expression column (op 701); DicMode and the data type travel as 0.
QV_EXPORT void DICAPAddExpr(PUMCVT* cv, int32_t* rcode, int32_t ItemID, const char* scmname, const char* tblname,
                            const char* colname, const char* heading, const char* comment, const char* unit,
                            int32_t ItemAllCol, int32_t ItemDecCol, int32_t ItemExprType, const char* expr,
                            char* MsgID, char* MsgText);
// Updates an expression column (op 702).
QV_EXPORT void DICAPUpdExpr(PUMCVT* cv, int32_t* rcode, int32_t ItemID, int32_t DicMode, const char* scmname,
                            const char* tblname, const char* colname, const char* heading, const char* comment,
                            const char* unit, int32_t ItemDataType, int32_t ItemAllCol, int32_t ItemDecCol,
                            int32_t ItemExprType, const char* expr, char* MsgID, char* MsgText);
// Deletes the expression column of item id `coid` (op 703). Every failure gives 16 (with the
// message of a transfer failure only for transfer rc 16 or 20); MsgID and MsgText keep their content
// unless a message is copied.
QV_EXPORT void DICAPDelExpr(PUMCVT* cv, int32_t* rcode, int32_t coid, char* MsgID, char* MsgText);
// The expression text of column `col` (op 704) into `text` (LUMVW_EXPR_INF_TEXT_SIZE bytes);
// failures as DICAPDelExpr.
QV_EXPORT void DICAPInfExpr(PUMCVT* cv, int32_t* rcode, const char* scm, const char* tbl, const char* col, char* text,
                            char* MsgID, char* MsgText);
// The expression columns of a table, one per call (op 706; the short record).
QV_EXPORT void DICAPGetExprCol(PUMCVT* cv, int32_t* rcode, int32_t op, void** ca, int32_t* count, int32_t* ItemID,
                               const char* scmname, const char* tblname, char* colname, int32_t* DicMode,
                               char* heading, char* comment, char* unit, int32_t* ItemDataType, int32_t* ItemAllCol,
                               int32_t* ItemDecCol, int32_t* ItemExprType, char* expr, char* MsgID, char* MsgText);
// As DICAPGetExprCol with the caller's done word and ExtValue (op 707).
QV_EXPORT void DICAPGetExprColEx(PUMCVT* cv, int32_t* rcode, int32_t op, void** ca, uint32_t* done, int32_t* count,
                                 int32_t* ItemID, const char* scmname, const char* tblname, char* colname,
                                 int32_t* DicMode, char* heading, char* comment, char* unit, int32_t* ItemDataType,
                                 int32_t* ItemAllCol, int32_t* ExtValue, int32_t* ItemDecCol, int32_t* ItemExprType,
                                 char* expr, char* MsgID, char* MsgText);
// Adds (op 2254) or updates (op 2255) an expression column in its long form; both send the same
// record (DicMode, LongValue1 and LongValue2 as 0).
QV_EXPORT void DICAPAddExprLong(PUMCVT* cv, int32_t* rcode, int32_t ItemID, const char* scmname, const char* tblname,
                                const char* colname, const char* heading, const char* comment, const char* unit,
                                int32_t LongValue3, int32_t LongValue4, int32_t LongValue5, int32_t LongValue6,
                                const char* expstr, char* MsgID, char* MsgText);
QV_EXPORT void DICAPUpdExprLong(PUMCVT* cv, int32_t* rcode, int32_t ItemID, const char* scmname, const char* tblname,
                                const char* colname, const char* heading, const char* comment, const char* unit,
                                int32_t LongValue3, int32_t LongValue4, int32_t LongValue5, int32_t LongValue6,
                                const char* expstr, char* MsgID, char* MsgText);
// The expression columns of a table in their long form (op 2256; expr LUMVW_EXPR_LONG_TEXT_SIZE).
QV_EXPORT void DICAPGetExprLong(PUMCVT* cv, int32_t* rcode, int32_t op, void** ca, uint32_t* done, int32_t* count,
                                int32_t* ItemID, const char* scmname, const char* tblname, char* colname,
                                int32_t* DicMode, char* heading, char* comment, char* unit, int32_t* LongValue1,
                                int32_t* LongValue2, int32_t* LongValue3, int32_t* LongValue4, int32_t* LongValue5,
                                int32_t* LongValue6, char* expr, char* MsgID, char* MsgText);
// The full description of one expression item (op 2261; ItemExpr LUMVW_EXPR_LONG_TEXT_SIZE). An
// answer too short for the record gives 16.
QV_EXPORT void DICAPGetExprInfo(PUMCVT* cv, int32_t* rcode, uint32_t* done, uint32_t* jobId,
                                const char* SchemaAliasName, const char* TableName, const char* ItemName,
                                int32_t* DicMode, int32_t* ItemID, char* ItemHead, char* ItemComment, char* ItemUnit,
                                int32_t* ItemDataType, int32_t* ItemAllCol, int32_t* ItemDecCol, int32_t* ItemExprType,
                                char* ItemExpr, int32_t* AddDate, int32_t* UpdateDate, char* MsgID, char* MsgText);
// Local: 0 when the database kind (an unsigned code) cannot evaluate expression type `TypeCode`
// (kind 8: types 1 to 4 and 10; kind 80: 3; kind 81: 4 and 10), else 1; the result also goes to
// *Available. rcode is always 0, the messages empty; nothing is sent.
QV_EXPORT int32_t DICAPIsExprAvailable(PUMCVT* cv, int32_t* rcode, int32_t DBKind, int32_t unused, int32_t TypeCode,
                                       int32_t* Available, char* MsgID, char* MsgText);

// Adds (op 2217) or updates (op 2218) a time-expression column; the wait ends on the caller's done
// word. The add call sends DicMode 0 whatever it is given; parameters 4 and 13 are not used.
QV_EXPORT void DICAPAddTimeExpr(PUMCVT* cv, int32_t* rcode, uint32_t* done, int32_t unused4, int32_t ItemID,
                                const char* scmname, const char* tblname, const char* colname, int32_t DicMode,
                                const char* heading, const char* comment, const char* unit, int32_t unused13,
                                int32_t TimeValue2, int32_t TimeValue5, int32_t TimeValue3, int32_t TimeValue4,
                                int32_t TimeValue6, int32_t TimeValue7, int32_t P1Kind, const char* P1TableName,
                                const char* P1ItemName, int32_t P2Kind, const char* P2TableName,
                                const char* P2ItemName, int32_t BaseType, int32_t BaseYear, int32_t BaseMonth,
                                int32_t BaseDay, int32_t BaseDsp, int32_t BaseKind, int32_t FisType, int32_t RelType,
                                int32_t AdjType, char* MsgID, char* MsgText);
QV_EXPORT void DICAPUpdTimeExpr(PUMCVT* cv, int32_t* rcode, uint32_t* done, int32_t unused4, int32_t ItemID,
                                const char* scmname, const char* tblname, const char* colname, int32_t DicMode,
                                const char* heading, const char* comment, const char* unit, int32_t unused13,
                                int32_t TimeValue2, int32_t TimeValue5, int32_t TimeValue3, int32_t TimeValue4,
                                int32_t TimeValue6, int32_t TimeValue7, int32_t P1Kind, const char* P1TableName,
                                const char* P1ItemName, int32_t P2Kind, const char* P2TableName,
                                const char* P2ItemName, int32_t BaseType, int32_t BaseYear, int32_t BaseMonth,
                                int32_t BaseDay, int32_t BaseDsp, int32_t BaseKind, int32_t FisType, int32_t RelType,
                                int32_t AdjType, char* MsgID, char* MsgText);
// Deletes the time-expression column of item id `itmid` (op 2219); failures as DICAPDelExpr.
QV_EXPORT void DICAPDelTimeExpr(PUMCVT* cv, int32_t* rcode, int32_t itmid, char* MsgID, char* MsgText);
// The time-expression columns of a table, one per call (op 2216); parameter 6 is not used.
QV_EXPORT void DICAPGetTimeExpr(PUMCVT* cv, int32_t* rcode, int32_t op, void** ca, uint32_t* done, int32_t unused6,
                                int32_t* count, int32_t* ItemID, const char* scmname, const char* tblname,
                                char* colname, int32_t* DicMode, char* heading, char* comment, char* unit,
                                int32_t* TimeValue1, int32_t* TimeValue2, int32_t* TimeValue5, int32_t* TimeValue3,
                                int32_t* TimeValue4, int32_t* TimeValue6, int32_t* TimeValue7, int32_t* P1Kind,
                                char* P1TableName, char* P1ItemName, int32_t* P2Kind, char* P2TableName,
                                char* P2ItemName, int32_t* BaseType, int32_t* BaseYear, int32_t* BaseMonth,
                                int32_t* BaseDay, int32_t* BaseDsp, int32_t* BaseKind, int32_t* FisType,
                                int32_t* RelType, int32_t* AdjType, char* MsgID, char* MsgText);
// The full description of one time-expression item (op 2262); an answer too short for the record
// gives 16.
QV_EXPORT void DICAPGetTimeExprInfo(PUMCVT* cv, int32_t* rcode, uint32_t* done, uint32_t* jobId,
                                    const char* SchemaAliasName, const char* TableName, const char* ItemName,
                                    int32_t* DicMode, int32_t* ItemID, char* ItemHead, char* ItemComment,
                                    char* ItemUnit, int32_t* ItemDataType, int32_t* ItemAllCol, int32_t* ItemDecCol,
                                    int32_t* SeqNum, int32_t* ExprType, int32_t* P1Kind, char* P1TableName,
                                    char* P1ItemName, int32_t* P2Kind, char* P2TableName, char* P2ItemName,
                                    int32_t* BaseType, int32_t* BaseYear, int32_t* BaseMonth, int32_t* BaseDay,
                                    int32_t* BaseDsp, int32_t* BaseKind, int32_t* FisType, int32_t* RelType,
                                    int32_t* AdjType, int32_t* AddDate, int32_t* UpdateDate, char* MsgID,
                                    char* MsgText);

// ---- Joins, multi-columns, hierarchical columns and display information ------------------------
// Name fields are 40 bytes, join texts 260, the newer records' extra texts 256 and the table
// records' name 4 52: every text out-parameter needs that much room. Failures give rcode 16 with
// the message unless a call says otherwise; MsgID and MsgText keep their content on success.
//
// A join: joincode, the first and second table (schema and table names), a text, numbers 1 to 6
// and the key names of both sides. Key names 3 to 6 of the older calls are accepted and not sent.
QV_EXPORT void DICAPAddJoinTable(PUMCVT* cv, int32_t* rcode, const char* scmname1, const char* tblname1,
                                 const char* scmname2, const char* tblname2, const char* joinText, int32_t number1,
                                 int32_t number3, const char* keyName1, const char* keyName2, const char* keyName3,
                                 const char* keyName4, const char* keyName5, const char* keyName6, int32_t number4,
                                 int32_t number5, int32_t number6, char* MsgID, char* MsgText);
QV_EXPORT void DICAPUpdJoinTable(PUMCVT* cv, int32_t* rcode, int32_t joincode, const char* scmname1,
                                 const char* tblname1, const char* scmname2, const char* tblname2,
                                 const char* joinText, int32_t number1, int32_t number2, int32_t number3,
                                 const char* keyName1, const char* keyName2, const char* keyName3,
                                 const char* keyName4, const char* keyName5, const char* keyName6, int32_t number4,
                                 int32_t number5, int32_t number6, char* MsgID, char* MsgText);
QV_EXPORT void DICAPDelJoinTable(PUMCVT* cv, int32_t* rcode, const char* scmname1, const char* tblname1,
                                 const char* scmname2, const char* tblname2, char* MsgID, char* MsgText);
// Transfer failures give their own rc (the message only for 20), a server failure its rcode;
// MsgID and MsgText are emptied at entry.
QV_EXPORT void DICAPDelJoinByJOID(PUMCVT* cv, int32_t* rcode, int32_t JOID, char* MsgID, char* MsgText);
// The older join lists: op 0 returns the first record and the count without keeping a list (on an
// open list: rcode 10, the list stays), op 1 starts the list or reads on (rcode 10 after the last),
// op 2 closes. Key names 3 to 6 come back empty.
QV_EXPORT void DICAPInfJoinTable(PUMCVT* cv, int32_t* rcode, int32_t op, void** ca, int32_t* count, int32_t* joincode,
                                 char* scmname1, char* tblname1, char* scmname2, char* tblname2, char* joinText,
                                 int32_t* number1, int32_t* number2, int32_t* number3, char* keyName1,
                                 char* keyName2, char* keyName3, char* keyName4, char* keyName5, char* keyName6,
                                 int32_t* number4, int32_t* number5, int32_t* number6, char* MsgID, char* MsgText);
QV_EXPORT void DICAPInfJoinTableEx(PUMCVT* cv, int32_t* rcode, int32_t op, void** ca, int32_t selector,
                                   int32_t* count, int32_t* joincode, char* scmname1, char* tblname1,
                                   char* scmname2, char* tblname2, char* joinText, int32_t* number1, int32_t* number2,
                                   int32_t* number3, char* keyName1, char* keyName2, char* keyName3, char* keyName4,
                                   char* keyName5, char* keyName6, int32_t* number4, int32_t* number5,
                                   int32_t* number6, char* exName, int32_t* number7, char* MsgID, char* MsgText);
// The newer join lists, one record per call: op 1 reads on (rcode 10 after the last), op 2 closes;
// with an empty anchor op 2 still sends the request and discards the answer (DICAPGetJoinList
// sends nothing). The two reserved outputs are set to 0 with every record.
QV_EXPORT void DICAPGetJoinInfo(PUMCVT* cv, int32_t* rcode, int32_t* reserved1, int32_t* reserved2, int32_t op,
                                void** ca, const char* SchemaAliasName, const char* TableName, int32_t* count,
                                int32_t* joincode, char* scmname1, char* tblname1, char* scmname2, char* tblname2,
                                char* joinText, int32_t* number1, char* keyName1, char* keyName2, char* keyName3,
                                char* keyName4, char* keyName5, char* keyName6, int32_t* number2, int32_t* number3,
                                int32_t* number4, int32_t* number5, int32_t* number6, char* MsgID, char* MsgText);
QV_EXPORT void DICAPGetJoinInfoEx(PUMCVT* cv, int32_t* rcode, int32_t* reserved1, int32_t* reserved2, int32_t op,
                                  void** ca, const char* SchemaAliasName, const char* TableName, int32_t* count,
                                  int32_t* joincode, char* scmname1, char* tblname1, char* scmname2, char* tblname2,
                                  char* joinText, int32_t* number1, char* keyName1, char* keyName2, char* keyName3,
                                  char* keyName4, char* keyName5, char* keyName6, int32_t* number2, int32_t* number3,
                                  int32_t* number4, int32_t* number5, int32_t* number6, char* exName, char* exText,
                                  char* MsgID, char* MsgText);
QV_EXPORT void DICAPGetJoinList(PUMCVT* cv, int32_t* rcode, int32_t* reserved1, int32_t* reserved2, int32_t op,
                                void** ca, const char* SchemaAliasName, const char* TableName, int32_t DirectFlag,
                                int32_t* count, int32_t* joincode, char* scmname1, char* tblname1, char* scmname2,
                                char* tblname2, char* joinText, int32_t* number1, char* keyName1, char* keyName2,
                                char* keyName3, char* keyName4, char* keyName5, char* keyName6, int32_t* number2,
                                int32_t* number3, int32_t* number4, int32_t* number5, int32_t* number6, char* exName,
                                char* exText, char* MsgID, char* MsgText);
// The tables that can take part in a join. Every output is cleared at entry; `value` is sent
// sign-extended. The two leading pointers are not used.
QV_EXPORT void DICAPGetJoinTableListEx(PUMCVT* cv, int32_t* rcode, int32_t* unused1, int32_t* unused2, int32_t op,
                                       void** ca, const char* name1, const char* name2, const char* name3,
                                       int16_t value, int32_t* count, char* recordName1, char* recordName2,
                                       int32_t* number1, char* text, int32_t* number2, char* recordName3,
                                       char* recordName4, int32_t* number3, int32_t* number4, int32_t* number5,
                                       int32_t* number6, char* MsgID, char* MsgText);
QV_EXPORT void DICAPGetJoinTableListEx2(PUMCVT* cv, int32_t* rcode, int32_t* unused1, int32_t* unused2, int32_t op,
                                        void** ca, const char* name1, const char* name2, const char* name3,
                                        int16_t value, int32_t* count, char* recordName1, char* recordName2,
                                        int32_t* number1, char* text, int32_t* number2, char* recordName3,
                                        char* recordName4, int32_t* number3, int32_t* number4, int32_t* number5,
                                        int32_t* number6, char* exName, char* exText, char* MsgID, char* MsgText);
QV_EXPORT void DICAPGetJoinTableList(PUMCVT* cv, int32_t* rcode, int32_t* unused1, int32_t* unused2, int32_t op,
                                     void** ca, const char* name1, const char* name2, const char* name3, int16_t value,
                                     int32_t* count, char* recordName1, char* recordName2, int32_t* number1,
                                     char* text, int32_t* number2, char* MsgID, char* MsgText);
// Reads the table's whole DICAPGetJoinInfo list and returns the first join whose six names equal
// the arguments byte for byte (*found 1), else *found 0 with rcode 0. A failure after a match
// returns its rcode with *found 1 and the matched join in the outputs.
QV_EXPORT void DICAPGetJoinInfoByKeyName(PUMCVT* cv, int32_t* rcode, const char* SchemaAliasName,
                                         const char* TableName, const char* keyName1, const char* scmname2,
                                         const char* tblname2, const char* keyName2, int32_t* found, int32_t* joincode,
                                         char* scmname1Out, char* tblname1Out, char* scmname2Out, char* tblname2Out,
                                         char* joinText, int32_t* number1, char* keyName1Out, char* keyName2Out,
                                         char* keyName3Out, char* keyName4Out, char* keyName5Out, char* keyName6Out,
                                         int32_t* number2, int32_t* number3, int32_t* number4, int32_t* number5,
                                         int32_t* number6, char* MsgID, char* MsgText);

// A multi-column request is built in *anchor (NULL before the first call) with one entry per call;
// the first call sets the names, the three texts (260, 52 and 20 bytes) and the number of entries
// (at least 1 for an add, 0 or more for an update: 0 sends at once; at most 32767), and the call
// that writes the last entry sends it and clears the anchor. An update appends only when its
// count is above 0. Any failure leaves the anchor NULL.
QV_EXPORT void DICAPAddMultiCol(PUMCVT* cv, int32_t* rcode, void** anchor, const char* ScmName, const char* TblName,
                                const char* ColName, const char* text1, const char* text2, const char* text3,
                                int32_t count, const char* K_ColName, int32_t value1, int32_t value2, char* MsgID,
                                char* MsgText);
QV_EXPORT void DICAPUpdMultiCol(PUMCVT* cv, int32_t* rcode, void** anchor, const char* ScmName, const char* TblName,
                                const char* ColName, const char* text1, const char* text2, const char* text3,
                                int32_t count, const char* K_ColName, int32_t value1, int32_t value2, char* MsgID,
                                char* MsgText);
QV_EXPORT void DICAPDropMultiCol(PUMCVT* cv, int32_t* rcode, const char* schema_name, const char* table_name,
                                 const char* multi_name, char* MsgID, char* MsgText);
// The records of a multi-column, one per call (op 2 closes and sends nothing; rcode 10 after the
// last). Texts come without trailing blanks into buffers of their width plus one: t5 37 bytes,
// t6 257, t9 49, t11 17, t15 41, t19 21, t30 41, t31 49. A server failure gives 16 with the
// trimmed message.
QV_EXPORT void DICAPGetMultiCol(PUMCVT* cv, int32_t* rcode, int32_t op, void** ca, const char* scmname,
                                const char* tblname, const char* multiname, int32_t* count, int32_t* v1, int32_t* v2,
                                int32_t* v3, int32_t* v4, char* t5, char* t6, int32_t* v7, int32_t* v8, char* t9,
                                int32_t* v10, char* t11, int32_t* v12, int32_t* v13, int32_t* v14, char* t15,
                                int32_t* v16, int32_t* v17, int32_t* v18, char* t19, int32_t* v20, int32_t* v21,
                                int32_t* v22, int32_t* v23, int32_t* v24, int32_t* v25, int32_t* v26, int32_t* v27,
                                int32_t* v28, int32_t* v29, char* t30, char* t31, int32_t* v32, char* MsgID,
                                char* MsgText);
// Form-2 lists (op 2 closes and sends nothing; rcode 10 after the last). Every output is cleared
// at entry; a transfer failure gives its rc (the message only for 20), a server failure its rcode.
QV_EXPORT void DICAPGetHierarchicalColInfo(PUMCVT* cv, int32_t* rcode, int32_t op, void** ca, const char* name1,
                                           const char* name2, char* nameA, char* nameB, int32_t* value, char* MsgID,
                                           char* MsgText);
// text1 136 bytes, text2 52, text3 260.
QV_EXPORT void DICAPGetDisplayColInfo(PUMCVT* cv, int32_t* rcode, int32_t op, void** ca, const char* name1,
                                      const char* name2, int32_t* value1, char* text1, char* text2, char* text3,
                                      int32_t* value2, int32_t* value3, int32_t* value4, int32_t* value5,
                                      int32_t* value6, int32_t* value7, char* MsgID, char* MsgText);
// text1 132 bytes, text2 40, text3 256, text4 40, text5 40, text6 260.
QV_EXPORT void DICAPGetDisplayTblInfo(PUMCVT* cv, int32_t* rcode, int32_t op, void** ca, int32_t* value1, char* text1,
                                      int32_t* value2, char* text2, char* text3, char* text4, char* text5,
                                      char* text6, int32_t* value3, int32_t* value4, int32_t* value5, int32_t* value6,
                                      char* MsgID, char* MsgText);
// Collects hierarchy entries in *anchor (NULL before the first call, whose two names are kept):
// any op but 2 appends one entry (the value read through `value`), op 2 sends the whole chain and
// frees it. A transfer failure gives its rc, a server failure its rcode; any failure frees the
// chain and clears the anchor.
QV_EXPORT void DICAPUpdHierarchicalColInfo(PUMCVT* cv, int32_t* rcode, int32_t op, void** anchor, const char* name1,
                                           const char* name2, const char* nameA, const char* nameB,
                                           const int32_t* value, char* MsgID, char* MsgText);
// Send the caller's array of item_num 48-byte (table_num 88-byte) entries unchanged. A count below
// 0 or too large for one request gives 16 and sends nothing; a server failure gives its rcode.
QV_EXPORT void DICAPUpdDisplayColInfo(PUMCVT* cv, int32_t* rcode, const char* name1, const char* name2,
                                      int32_t item_num, const void* entries, char* MsgID, char* MsgText);
QV_EXPORT void DICAPUpdDisplayTblInfo(PUMCVT* cv, int32_t* rcode, int32_t table_num, const void* entries, char* MsgID,
                                      char* MsgText);

// ---- Analysis calls: segment-column descriptions, display-column lists, sort columns, checks ---
// Descriptions of a segment column (the server access layer describes a control point with
// discol_id and dispcol_kind -1). MsgID and MsgText are written only when a call fails (and by
// DICAPGetSegColInfo with the answer's message on success). Texts: heading, text1, text2, text5
// and lastText 52 bytes, comment 256, name1 to name7, text3 and text4 40, the texts of
// DICAPGetSegColInfo 38 (each at most its size less one and a NUL). For the time axis and its
// periods (segcol_id 70 to 74 and 77) DICAPGetSegColDescEx gives the client's own heading and
// comment in the handle's language (GetUseLanguageType 2: Japanese, else English).
QV_EXPORT void DICAPGetSegColDesc(PUMCVT* cv, int32_t* rcode, int32_t segcol_id, int32_t discol_id, char* heading,
                                  char* comment, int32_t* firstTime, int32_t* secondTime, char* text1, int32_t* code1,
                                  int32_t* kind, char* text2, int32_t* code2, char* MsgID, char* MsgText);
QV_EXPORT void DICAPGetSegColDescEx(PUMCVT* cv, int32_t* rcode, int32_t segcol_id, int32_t discol_id,
                                    int32_t dispcol_kind, char* heading, char* comment, int32_t* firstTime,
                                    int32_t* secondTime, char* text1, int32_t* code1, int32_t* kind, char* text2,
                                    int32_t* code2, char* name1, char* name2, char* name3, char* name4, char* name5,
                                    char* name6, char* name7, int32_t* code3, char* text3, int32_t* number1,
                                    char* text4, int32_t* number2, int32_t* number3, char* text5, int32_t* number4,
                                    char* lastText, char* MsgID, char* MsgText);
QV_EXPORT void DICAPGetSegColInfo(PUMCVT* cv, int32_t* rcode, int32_t key1, int32_t key2, int32_t* value1,
                                  int32_t* value2, int32_t* value3, char* text1, char* text2, char* text3,
                                  char* text4, char* text5, char* text6, int32_t* value4, char* MsgID,
                                  char* MsgText);
// Memory short: 16 with an empty MsgText.
QV_EXPORT void DICAPGetSegColType(PUMCVT* cv, int32_t* rcode, int32_t key, int32_t* typeCode, char* MsgID,
                                  char* MsgText);

// Display-column and sort-column lists, one record per call; `ca` is NULL before the first call
// and again after the call that returns 10, fails or closes (op 2; a close with `ca` NULL sends the
// request once and returns its rcode). Transport codes pass on (MsgID and MsgText only for 20), as
// do the server's codes (with its message when it has a text); MsgID and MsgText are cleared at
// entry. No memory for the list's cursor: the allocator's rcode without a text.
// heading: 55 bytes (a display column's heading has at most 54).
QV_EXPORT void DICAPGetSegColDetail(PUMCVT* cv, int32_t* rcode, int32_t op, void** ca, int32_t segcol_id,
                                    int32_t* colkind, char* heading, int32_t* coltype, char* MsgID, char* MsgText);
// Polled with the caller's done word; fldid is written for the first three records only. No
// current server path: 4 with nothing sent; no memory for the request: 80 with the memory text.
QV_EXPORT void DICAPGetSegColDetailEx(PUMCVT* cv, int32_t* rcode, int32_t op, void** ca, uint32_t* done,
                                      int32_t viewcode, int32_t* colkind, char* heading, int32_t* coltype,
                                      int32_t* fldid, char* MsgID, char* MsgText);
// heading: 52 bytes. The outputs are cleared on every call (count only when `ca` is NULL); count
// is the list's number of records. The periods 71, 72, 73, 74 and 77 are answered without the
// server: one record with the period's label, time kind 0 and the period's code 1, 2, 3, 4 or 7
// (`ca` holds 1 until the second call returns 10). Server records of time kinds 1, 2, 3, 4 and 7
// get their period's label.
QV_EXPORT void DICAPGetSegColDetailTime(PUMCVT* cv, int32_t* rcode, int32_t op, void** ca, int32_t segcol_id,
                                        int32_t* count, int32_t* timeKind, char* heading, int32_t* code,
                                        char* MsgID, char* MsgText);
// heading: 52 bytes, the names 40. The outputs are cleared on every call (count only when `ca` is
// NULL); count is the list's number of records.
QV_EXPORT void DICAPGetSortCol(PUMCVT* cv, int32_t* rcode, int32_t op, void** ca, int32_t segcol_id, int32_t* count,
                               int32_t* number, char* heading, int32_t* order, char* schemaName, char* tableName,
                               char* columnName, char* MsgID, char* MsgText);

// Multi-item calls: counts that are negative (or, for DICAPGetSortColField, 32768 or more) give
// 16 with nothing sent; an answer that does not hold every item is malformed (16) and no item is
// written; only the out fields are written back. MsgID and MsgText are written only when a call
// fails; when no memory is left for the request, rcode 16 and MsgText (the memory text for
// DICAPCheckSegCol, DICAPEvalPivotTable and DICAPGetSortColField, "Not enough memory. (VWEVCNCL)"
// for DICAPEvalCondCol, empty for DICAPEvalSegCol and DICAPEvalSegColEx) with MsgID as it was
// (DICAPGetSortColField: empty).
typedef struct DICSortColFieldItem {
    uint32_t number1;
    uint32_t number2;
    char name[20];
    char fieldText[256]; // out
} DICSortColFieldItem;
QV_EXPORT void DICAPGetSortColField(PUMCVT* cv, int32_t* rcode, int32_t aggId, const char* schemaName,
                                    const char* tableName, int32_t count, DICSortColFieldItem* items, char* MsgID,
                                    char* MsgText);
typedef struct DICSegColCheckItem {
    uint32_t segcolId;
    uint32_t number;       // the placement's second number
    char relativeName[80];
    uint32_t result;       // out
} DICSegColCheckItem;
typedef struct DICSegColEvalItem {
    uint32_t segcolId;
    uint32_t result1;      // out
    uint32_t result2;      // out
    uint32_t result3;      // out
    char relativeName[80]; // in, and out as the server returns it
} DICSegColEvalItem;
typedef struct DICSegColEvalExItem {
    DICSegColEvalItem item;
    char text1[80];        // out
    char text2[40];        // out
    uint32_t number;       // out
    char text3[80];        // out
} DICSegColEvalExItem;
typedef struct DICPivotColItem {
    char name1[40];
    char name2[40];
    char text[20];         // out
} DICPivotColItem;
QV_EXPORT void DICAPCheckSegCol(PUMCVT* cv, int32_t* rcode, const char* schemaName, const char* tableName,
                                int32_t count, DICSegColCheckItem* items, char* MsgID, char* MsgText);
QV_EXPORT void DICAPEvalSegCol(PUMCVT* cv, int32_t* rcode, const char* schemaName, const char* tableName,
                               int32_t count, DICSegColEvalItem* items, char* MsgID, char* MsgText);
QV_EXPORT void DICAPEvalCondCol(PUMCVT* cv, int32_t* rcode, const char* schemaName, const char* tableName,
                                int32_t count, DICSegColEvalItem* items, char* MsgID, char* MsgText);
QV_EXPORT void DICAPEvalSegColEx(PUMCVT* cv, int32_t* rcode, const char* schemaName, const char* tableName,
                                 int32_t count, DICSegColEvalExItem* items, char* MsgID, char* MsgText);
// text1 and text2: 40 bytes each, from the answer.
QV_EXPORT void DICAPEvalPivotTable(PUMCVT* cv, int32_t* rcode, const char* schemaName, const char* tableName,
                                   char* text1, char* text2, int32_t count, DICPivotColItem* items, char* MsgID,
                                   char* MsgText);
// ---- Dictionary entries, category definitions, base lines and base values ------------------------
// Entries of a kind: add (the new id in *entryId, 0 until the answer gives it), delete, rename. The
// name, description and third text go into slots of 48, 256 and 50 bytes (rename: 50, 258 and 102),
// each cut to its slot less two bytes. The transport's and the server's codes pass through.
QV_EXPORT void DICAPAddEntry(PUMCVT* cv, int32_t* rcode, uint32_t kind, const char* name, const char* description,
                             const char* text3, uint32_t* entryId, char* MsgID, char* MsgText);
QV_EXPORT void DICAPDelEntry(PUMCVT* cv, int32_t* rcode, uint32_t kind, uint32_t entry_id, char* MsgID,
                             char* MsgText);
QV_EXPORT void DICAPRenameEntry(PUMCVT* cv, int32_t* rcode, uint32_t kind, uint32_t entry_id, const char* name,
                                const char* description, const char* text3, char* MsgID, char* MsgText);
// One (entry id, sequence number) pair per call, collected in *chain (NULL before the first call);
// the pair with entry id -1 goes last and sends the whole sequence. *chain is NULL again after the
// send and after any failure (memory shortage: the allocator's rcode, no message).
QV_EXPORT void DICAPSetEntrySeq(PUMCVT* cv, int32_t* rcode, void** chain, uint32_t kind, int32_t entry_id,
                                uint32_t sequence, char* MsgID, char* MsgText);
// The id of the temporary entry `entry_name` (51 bytes at most; a longer name is cut). Every
// transport failure gives 20; a server failure its code with its message.
QV_EXPORT void DICAPGetTempEntry(PUMCVT* cv, int32_t* rcode, const char* entry_name, uint32_t* entryId, char* MsgID,
                                 char* MsgText);
// The description of an entry: its kind, name (52 bytes), description (260), two time stamps
// (seconds since 1970) and third text (52). Entries 70 to 77 are time series and come with the
// built-in label of the client's language. Every output is cleared when the call fails; the reply
// rule is that of DICAPGetTempEntry.
QV_EXPORT void DICAPGetEntryDesc(PUMCVT* cv, int32_t* rcode, uint32_t kind, uint32_t entry_id, uint32_t* kindOut,
                                 char* name, char* description, uint32_t* stamp1, uint32_t* stamp2, char* text3,
                                 char* MsgID, char* MsgText);
// Category and base-line records, one per call, collected in *chain (NULL before the first call,
// whose owner id, second key and announced count (1 or more) start the chain); the call that
// appends the announced count's last record sends the chain, and *chain is NULL again after the
// send and after any failure. A record larger than an empty block (a name of more than 82 bytes for
// a category to add) gives 16 and ends the chain. *categoryId is 0 until the sending call's
// answer assigns the id.
QV_EXPORT void DICAPAddCategory(PUMCVT* cv, int32_t* rcode, void** chain, uint32_t ownerId, uint32_t secondKey,
                                int32_t count, uint32_t* categoryId, const char* name, uint32_t value1,
                                uint32_t value2, uint32_t value3, char* MsgID, char* MsgText);
QV_EXPORT void DICAPAddBaseline(PUMCVT* cv, int32_t* rcode, void** chain, uint32_t ownerId, uint32_t secondKey,
                                uint32_t value1, int32_t count, uint32_t value2, uint32_t value3, uint32_t value4,
                                uint32_t value5, const char* text1, uint32_t value6, const char* text2,
                                const char* text3, const char* text4, char* MsgID, char* MsgText);
// The same for updated categories in *ca; after the sending call *ca holds the ids of the updated
// definitions, which DICAPGetCategoryID hands out one per call (rcode 10, *ca NULL, after the
// last; an update with *ca still holding ids gives 16).
QV_EXPORT void DICAPUpdateCategory(PUMCVT* cv, int32_t* rcode, void** ca, uint32_t ownerId, uint32_t secondKey,
                                   int32_t count, uint32_t categoryId, const char* name, uint32_t value1,
                                   uint32_t value2, uint32_t value3, char* MsgID, char* MsgText);
QV_EXPORT void DICAPGetCategoryID(PUMCVT* cv, int32_t* rcode, void** ca, uint32_t* categoryId);
QV_EXPORT void DICAPDelCategory(PUMCVT* cv, int32_t* rcode, uint32_t ownerId, uint32_t categoryId, char* MsgID,
                                char* MsgText);
// The category definitions of an owner, one per call (op 2 closes; rcode 10 after the last).
QV_EXPORT void DICAPReadCategory(PUMCVT* cv, int32_t* rcode, int32_t op, void** ca, uint32_t ownerId,
                                 uint32_t* categoryId, char* name, uint32_t* value1, uint32_t* value2,
                                 uint32_t* value3, char* MsgID, char* MsgText);
// The base values of a control point, one record per call: six numbers and six texts (256-byte
// buffers). op 2 closes (DICAPReadBaseValueEx2 without an open list sends nothing; the older forms
// send their request and discard it); rcode 10 after the last record. The input name holds at most
// 39 bytes (a longer one gives 16). DICAPReadBaseValueEx2 reads the list in portions and tells the
// server when it ends early.
QV_EXPORT void DICAPReadBaseValueEx2(PUMCVT* cv, int32_t* rcode, int32_t op, void** ca, uint32_t in1, uint32_t in2,
                                     uint32_t in3, uint32_t in4, uint32_t in5, const char* name, uint32_t in6,
                                     uint32_t in7, uint32_t* n1, uint32_t* n2, uint32_t* n3, uint32_t* n4,
                                     uint32_t* n5, char* t1, uint32_t* n6, char* t2, char* t3, char* t4, char* t5,
                                     char* t6, char* MsgID, char* MsgText);
QV_EXPORT void DICAPReadBaseValue2(PUMCVT* cv, int32_t* rcode, int32_t op, void** ca, uint32_t in1, uint32_t in2,
                                   uint32_t in3, uint32_t in4, const char* name, uint32_t* n1, uint32_t* n2,
                                   uint32_t* n3, uint32_t* n4, uint32_t* n5, char* t1, uint32_t* n6, char* t2,
                                   char* t3, char* t4, char* t5, char* t6, char* MsgID, char* MsgText);
QV_EXPORT void DICAPReadBaseValueEx(PUMCVT* cv, int32_t* rcode, int32_t op, void** ca, uint32_t in1, uint32_t in2,
                                    uint32_t in3, uint32_t in4, const char* name, uint32_t* n1, uint32_t* n2,
                                    uint32_t* n3, uint32_t* n4, uint32_t* n5, char* t1, uint32_t* n6, char* t2,
                                    char* t3, char* t4, char* t5, char* t6, char* MsgID, char* MsgText);
QV_EXPORT void DICAPReadBaseValue(PUMCVT* cv, int32_t* rcode, int32_t op, void** ca, uint32_t in1, uint32_t in2,
                                  uint32_t in3, uint32_t* n1, uint32_t* n2, uint32_t* n3, uint32_t* n4, uint32_t* n5,
                                  char* t1, uint32_t* n6, char* t2, char* t3, char* t4, char* t5, char* t6,
                                  char* MsgID, char* MsgText);

// ---- Table conditions, quotas and users, dictionary backup and restore ------------------------------
// Table-condition chains (plain: Add, Update, Hit; user: UpdateTableCondUser; quota:
// UpdateQuotaInfo) are built in *ca (NULL before the first call): op 1 appends one record, op 2
// sends the whole chain and waits for its answer (with *ca NULL: an empty request), any other op
// only makes sure the chain exists; UpdateQuotaInfo's op 3 discards the chain and sends nothing.
// After op 2, and after any failure, *ca is NULL. The plain calls wait with the caller's done
// flag (1 once the answer is in). A record must fit into 32768 bytes (else 16). A memory
// shortage gives "Not enough memory. (<module>)" with rcode 12.
QV_EXPORT void DICAPAddTableCond(PUMCVT* cv, int32_t* rcode, uint32_t* done, int32_t op, void** ca,
                                 const char* schemaName, const char* tableName, int32_t number1, int32_t number2,
                                 int32_t number3, int32_t number4, int32_t number5, const char* name1, int32_t number6,
                                 const char* name2, int32_t number7, const char* name3, const char* shortText,
                                 const char* text, char* MsgID, char* MsgText);
QV_EXPORT void DICAPUpdateTableCond(PUMCVT* cv, int32_t* rcode, uint32_t* done, int32_t op, void** ca,
                                    const char* schemaName, const char* tableName, int32_t number1, int32_t number2,
                                    int32_t number3, int32_t number4, int32_t number5, const char* name1,
                                    int32_t number6, const char* name2, int32_t number7, const char* name3,
                                    const char* shortText, const char* text, char* MsgID, char* MsgText);
// As DICAPAddTableCond; op 2 also gives the server's hit result.
QV_EXPORT void DICAPHitTableCond(PUMCVT* cv, int32_t* rcode, uint32_t* done, int32_t op, void** ca,
                                 const char* schemaName, const char* tableName, int32_t number1, int32_t number2,
                                 int32_t number3, int32_t number4, int32_t number5, const char* name1, int32_t number6,
                                 const char* name2, int32_t number7, const char* name3, const char* shortText,
                                 const char* text, int32_t* hitResult, char* MsgID, char* MsgText);
QV_EXPORT void DICAPDeleteTableCond(PUMCVT* cv, int32_t* rcode, uint32_t* done, const char* schemaName,
                                    const char* tableName, char* MsgID, char* MsgText);
// The conditions of a table, one per call until rcode 10 (no close: read it to its end); `count`
// is the total with every record. Texts hold 256 bytes.
QV_EXPORT void DICAPGetTableCond(PUMCVT* cv, int32_t* rcode, uint32_t* done, int32_t unused, void** ca,
                                 const char* schemaName, const char* tableName, int32_t* number1, int32_t* number2,
                                 int32_t* number3, int32_t* number4, int32_t* number5, char* name1, int32_t* number6,
                                 char* name2, int32_t* number7, char* name3, char* shortText, char* text,
                                 int32_t* count, int32_t* number8, int32_t* number9, char* MsgID, char* MsgText);
QV_EXPORT void DICAPUpdateTableCondUser(PUMCVT* cv, int32_t* rcode, int32_t op, void** ca, const char* schemaName,
                                        const char* tableName, int32_t number1, int32_t number2, int32_t number3,
                                        int32_t number4, int32_t number5, const char* name1, int32_t number6,
                                        const char* name2, int32_t number7, const char* name3, const char* shortText,
                                        const char* text, int32_t number10, char* MsgID, char* MsgText);
// `notSent` has no effect (the request carries 0 in its place).
QV_EXPORT void DICAPDeleteTableCondUser(PUMCVT* cv, int32_t* rcode, const char* schemaName, const char* tableName,
                                        int32_t notSent, char* MsgID, char* MsgText);
// As DICAPGetTableCond with number 10; every output is cleared at entry; op 2 closes (rcode 10).
QV_EXPORT void DICAPGetTableCondUser(PUMCVT* cv, int32_t* rcode, int32_t op, void** ca, const char* schemaName,
                                     const char* tableName, int32_t* number1, int32_t* number2, int32_t* number3,
                                     int32_t* number4, int32_t* number5, char* name1, int32_t* number6, char* name2,
                                     int32_t* number7, char* name3, char* shortText, char* text, int32_t* number10,
                                     int32_t* count, int32_t* number8, int32_t* number9, char* MsgID, char* MsgText);
// The extended chain of fixed records (names cut to 39, 35 and 35 bytes, the short text to 7, the
// text to 259), synchronous: op 1 appends, op 2 sends and frees the chain whatever the outcome.
// A memory shortage gives 16.
QV_EXPORT void DICAPUpdateTableCondEx(PUMCVT* cv, int32_t* rcode, int32_t op, void** ca, const char* schemaName,
                                      const char* tableName, int32_t key, int32_t number1, int32_t number2,
                                      int32_t number3, int32_t number4, int32_t number5, const char* name1,
                                      int32_t number6, const char* name2, int32_t number7, const char* name3,
                                      const char* shortText, const char* text, int32_t trailing1, int32_t trailing2,
                                      int32_t trailing3, char* MsgID, char* MsgText);
QV_EXPORT void DICAPDeleteTableCondEx(PUMCVT* cv, int32_t* rcode, const char* schemaName, const char* tableName,
                                      int32_t key, char* MsgID, char* MsgText);
// The extended conditions, one per call until rcode 10; op 2 closes (rcode 0). name1 holds 40
// bytes, name2 and name3 36, shortText 8, text 260.
QV_EXPORT void DICAPGetTableCondEx(PUMCVT* cv, int32_t* rcode, int32_t op, void** ca, const char* schemaName,
                                   const char* tableName, int32_t key, int32_t secondKey, int32_t* number1,
                                   int32_t* number2, int32_t* number3, int32_t* number4, int32_t* number5, char* name1,
                                   int32_t* number6, char* name2, int32_t* number7, char* name3, char* shortText,
                                   char* text, int32_t* trailing1, int32_t* trailing2, int32_t* count,
                                   int32_t* trailing3, int32_t* trailing4, char* MsgID, char* MsgText);
// Local, nothing is sent: *available 1 for every kind, *detail 102 for kind 8 and 0 otherwise;
// returns *available. The handle and `unused` are not used.
QV_EXPORT int32_t DICAPIsTableCondAvailable(PUMCVT* cv, int32_t* rcode, int32_t kind, int32_t unused,
                                            int32_t* available, int32_t* detail, char* MsgID, char* MsgText);

// Quota lists, one record per call until rcode 10; every output is cleared at entry; op 3 closes
// (rcode 0) and sends nothing (DICAPGetUserName: op 2, rcode 10). `count` is the total with
// every record. Names hold 256 bytes.
QV_EXPORT void DICAPGetQuotaList(PUMCVT* cv, int32_t* rcode, int32_t op, void** ca, int32_t* count, int32_t* number1,
                                 int32_t* number2, char* name1, char* name2, char* name3, int32_t* number3,
                                 int32_t* number4, char* MsgID, char* MsgText);
QV_EXPORT void DICAPGetSchemaListForQuota(PUMCVT* cv, int32_t* rcode, int32_t op, void** ca, int32_t* count,
                                          char* schemaName, char* MsgID, char* MsgText);
QV_EXPORT void DICAPGetDBSpaceListForQuota(PUMCVT* cv, int32_t* rcode, int32_t op, void** ca, int32_t* count,
                                           char* dbSpaceName, char* MsgID, char* MsgText);
QV_EXPORT void DICAPGetUserListForQuota(PUMCVT* cv, int32_t* rcode, int32_t op, void** ca, int32_t* count,
                                        int32_t number, int32_t* userNumber, char* userName, char* MsgID,
                                        char* MsgText);
QV_EXPORT void DICAPGetUserName(PUMCVT* cv, int32_t* rcode, int32_t op, void** ca, int32_t* number, char* userName,
                                char* MsgID, char* MsgText);
QV_EXPORT void DICAPUpdateQuotaInfo(PUMCVT* cv, int32_t* rcode, int32_t op, void** ca, int32_t number1,
                                    int32_t number2, const char* name1, const char* name2, int32_t number3,
                                    char* MsgID, char* MsgText);

// Two-phase backup family (see the two-phase calls above): the first call (*jobId 0) queues, later
// calls poll once; with *done already set a call returns 0 at once (a list returns its next record
// from *ca). The lists keep the answer in *ca until rcode 10 or a failure; the caller sets *jobId
// and *ca back to 0 and NULL before a new list. Texts sent take at most 258 bytes (Backup) or 42
// (Restore); a longer one gives 16 and nothing is sent. Texts received hold 256 bytes.
QV_EXPORT void DICAPBackupDictionary(PUMCVT* cv, int32_t* rcode, uint32_t* jobId, uint32_t* done, int32_t value,
                                     const char* text, char* MsgID, char* MsgText);
QV_EXPORT void DICAPRestoreDictinary(PUMCVT* cv, int32_t* rcode, uint32_t* jobId, uint32_t* done, int32_t value,
                                     const char* text, char* MsgID, char* MsgText);
QV_EXPORT void DICAPGetSectionDefinition(PUMCVT* cv, int32_t* rcode, uint32_t* jobId, uint32_t* done,
                                         char* sectionDefinition, char* MsgID, char* MsgText);
QV_EXPORT void DICAPGetMemberList(PUMCVT* cv, int32_t* rcode, uint32_t* jobId, uint32_t* done, void** ca,
                                  int32_t selection, int32_t* value1, char* name, int32_t* value2, int32_t* value3,
                                  int32_t* value4, int32_t* value5, char* MsgID, char* MsgText);
QV_EXPORT void DICAPGetBackupList(PUMCVT* cv, int32_t* rcode, uint32_t* jobId, uint32_t* done, void** ca,
                                  int32_t selection1, int32_t selection2, char* text1, char* text2, char* MsgID,
                                  char* MsgText);
QV_EXPORT void DICAPDropDictionary(PUMCVT* cv, int32_t* rcode, uint32_t* jobId, uint32_t* done, int32_t value,
                                   char* MsgID, char* MsgText);
QV_EXPORT void DICAPGetHomeDirectory(PUMCVT* cv, int32_t* rcode, uint32_t* jobId, uint32_t* done, char* homeDirectory,
                                     char* MsgID, char* MsgText);
QV_EXPORT void DICAPGetDictionaryStatus(PUMCVT* cv, int32_t* rcode, uint32_t* jobId, uint32_t* done, int32_t* status,
                                        char* MsgID, char* MsgText);
QV_EXPORT void DICAPDropDictionaryX(PUMCVT* cv, int32_t* rcode, uint32_t* jobId, uint32_t* done, int32_t value,
                                    char* MsgID, char* MsgText);
// Synchronous backup family: no current path gives 4 and nothing is sent; a NULL text is sent
// empty; texts take at most 258 bytes (BackupDictionaryEx) or 38 (the others), a longer one gives
// 16 and nothing is sent. The lists: op 2 ends the list with rcode 10 on any call (the first one
// sends first); member records whose value is -1 are passed over.
QV_EXPORT void DICAPBackupDictionaryEx(PUMCVT* cv, int32_t* rcode, const char* text, char* MsgID, char* MsgText);
QV_EXPORT void DICAPRestoreDictionaryEx(PUMCVT* cv, int32_t* rcode, int32_t value1, const char* text, int32_t value2,
                                        char* MsgID, char* MsgText);
QV_EXPORT void DICAPDropDictionaryEx(PUMCVT* cv, int32_t* rcode, char* MsgID, char* MsgText);
QV_EXPORT void DICAPDropBackupEx(PUMCVT* cv, int32_t* rcode, const char* text, char* MsgID, char* MsgText);
QV_EXPORT void DICAPGetBackupListEx(PUMCVT* cv, int32_t* rcode, int32_t unused1, int32_t unused2, int32_t op,
                                    void** ca, int32_t selection, char* text1, char* text2, char* MsgID,
                                    char* MsgText);
QV_EXPORT void DICAPGetMemberListEx(PUMCVT* cv, int32_t* rcode, int32_t unused1, int32_t unused2, int32_t op,
                                    void** ca, const char* backupName, char* memberName, int32_t* memberValue,
                                    char* MsgID, char* MsgText);

// ---- Analysis calls: template categories, bounds and masked codes (caller-polled) --------------
// Each call does one step of a request and returns: the send (job-id word 0: the job id is stored
// and the done word set to 0), one look at the answer (rcode 0 with done 0 while it is not in), or
// one record. The job-id and done words are the caller's, as are the answer word (the answer kept
// between records) and the chain word (a request collected one record per call); all four are 0
// before a new request, and the library never resets the job-id and done words itself. rcode 4:
// no current server path; a server failure passes its own code with its message (MsgText at most
// 255 characters, bounded by the answer); 10 ends a list (its answer freed, the answer word 0).
// Segment shortage gives the allocator's code without a message.
#define LUMVW_TEMPLATE_NAME_SIZE 84
#define LUMVW_TEMPLATE_VALUES 21
// The categories of template (key1, key2): a call that sends, calls that wait, then one category
// per call (a delivered record is recognised by the done word being set), 10 after the last.
// categoryName holds 84 bytes.
QV_EXPORT void DICAPReadTemplateCategory(PUMCVT* cv, int32_t* rcode, uint32_t* job, uint32_t* done,
                                         void** answerWord, uint32_t key1, uint32_t key2, uint32_t* categoryId,
                                         char* categoryName, uint32_t* v1, uint32_t* v2, uint32_t* v3, uint32_t* v4,
                                         uint32_t* v5, uint32_t* v6, uint32_t* v7, uint32_t* v8, uint32_t* v9,
                                         uint32_t* v10, uint32_t* v11, uint32_t* v12, uint32_t* v13, uint32_t* v14,
                                         uint32_t* v15, uint32_t* v16, uint32_t* v17, uint32_t* v18, uint32_t* v19,
                                         uint32_t* v20, uint32_t* v21, char* MsgID, char* MsgText);
// Any mode but 1 appends one category to the request in *chainWord (the first call's keys are the
// ones sent; a name is cut to 83 characters); mode 1 sends it (nothing appended: 16) and, on later
// calls, looks at its answer once per call. Mode 1 on a request already done returns 0 and sends
// nothing. A failure of an append frees the request; mode 1 without a path frees it too (4). The
// add form reads the category id through its pointer, the update form takes it by value.
QV_EXPORT void DICAPAddTemplateCategory(PUMCVT* cv, int32_t* rcode, uint32_t* job, uint32_t* done, int32_t mode,
                                        void** chainWord, uint32_t key1, uint32_t key2, const uint32_t* categoryId,
                                        const char* categoryName, uint32_t v1, uint32_t v2, uint32_t v3, uint32_t v4,
                                        uint32_t v5, uint32_t v6, uint32_t v7, uint32_t v8, uint32_t v9, uint32_t v10,
                                        uint32_t v11, uint32_t v12, uint32_t v13, uint32_t v14, uint32_t v15,
                                        uint32_t v16, uint32_t v17, uint32_t v18, uint32_t v19, uint32_t v20,
                                        uint32_t v21, char* MsgID, char* MsgText);
QV_EXPORT void DICAPUpdTemplateCategory(PUMCVT* cv, int32_t* rcode, uint32_t* job, uint32_t* done, int32_t mode,
                                        void** chainWord, uint32_t key1, uint32_t key2, uint32_t categoryId,
                                        const char* categoryName, uint32_t v1, uint32_t v2, uint32_t v3, uint32_t v4,
                                        uint32_t v5, uint32_t v6, uint32_t v7, uint32_t v8, uint32_t v9, uint32_t v10,
                                        uint32_t v11, uint32_t v12, uint32_t v13, uint32_t v14, uint32_t v15,
                                        uint32_t v16, uint32_t v17, uint32_t v18, uint32_t v19, uint32_t v20,
                                        uint32_t v21, char* MsgID, char* MsgText);
// Bound lists, one record per call once the answer is in (10 after the last; blocks without records
// are passed over). Text outputs hold LUMVW_TEXT_SIZE bytes. DICAPConfirmBound sends the value its
// answer word holds (the set number DICAPSetBound left in its chain word; one word may serve both).
// Names of DICAPLookBound are cut to 35 characters.
QV_EXPORT void DICAPReadBound(PUMCVT* cv, int32_t* rcode, uint32_t* job, uint32_t* done, void** answerWord,
                              uint32_t in1, uint32_t in2, uint32_t* number1, char* text1, uint32_t* number2,
                              uint32_t* number3, uint32_t* number4, char* text2, char* text3, char* MsgID,
                              char* MsgText);
QV_EXPORT void DICAPLookBound(PUMCVT* cv, int32_t* rcode, uint32_t* job, uint32_t* done, void** answerWord,
                              uint32_t in1, uint32_t in2, uint32_t in3, const char* name1, const char* name2,
                              uint32_t in4, char* text1, char* text2, uint32_t* number, char* MsgID, char* MsgText);
QV_EXPORT void DICAPConfirmBound(PUMCVT* cv, int32_t* rcode, uint32_t* job, uint32_t* done, void** answerWord,
                                 char* text1, char* text2, uint32_t* number, char* MsgID, char* MsgText);
// Bound writers: any mode but 1 appends one record to the chain of 8248-byte blocks in *chainWord
// (the header numbers of the call that starts a block are written into it; a record larger than
// 8192 bytes gives 16 and frees the chain); mode 1 sends the chain and then looks at its answer
// once per call; on a request already done it returns 0 and sends nothing. DICAPSetBound finally
// stores the server's set number in *chainWord (as an integer in the pointer-sized word).
QV_EXPORT void DICAPSetBound(PUMCVT* cv, int32_t* rcode, uint32_t* job, uint32_t* done, int32_t mode,
                             void** chainWord, uint32_t head1, uint32_t head2, uint32_t head3, uint32_t number,
                             const char* text, char* MsgID, char* MsgText);
QV_EXPORT void DICAPAddBound(PUMCVT* cv, int32_t* rcode, uint32_t* job, uint32_t* done, int32_t mode,
                             void** chainWord, uint32_t head1, uint32_t head2, const char* text1, uint32_t number1,
                             uint32_t number2, uint32_t head3, const char* text2, const char* text3, char* MsgID,
                             char* MsgText);
QV_EXPORT void DICAPUpdBound(PUMCVT* cv, int32_t* rcode, uint32_t* job, uint32_t* done, int32_t mode,
                             void** chainWord, uint32_t head1, uint32_t head2, uint32_t number1, const char* text1,
                             uint32_t number2, uint32_t number3, uint32_t head3, const char* text2, const char* text3,
                             char* MsgID, char* MsgText);
// Masked codes: a work area made from six numbers (identifier and second number stored only on
// success), read by record number from 1 (0 gives 16 and sends nothing; past the last record 10,
// the answer freed), and freed (the call waits for its answer; the identifier becomes 0 on
// success). Text outputs hold LUMVW_TEXT_SIZE bytes.
QV_EXPORT void DICAPMakeMaskedCode(PUMCVT* cv, int32_t* rcode, uint32_t* job, uint32_t* done, uint32_t* id,
                                   uint32_t value1, uint32_t value2, uint32_t value3, uint32_t value4,
                                   uint32_t value5, uint32_t value6, uint32_t* second, char* MsgID, char* MsgText);
QV_EXPORT void DICAPFreeMaskedCodeWork(PUMCVT* cv, int32_t* rcode, uint32_t* id, char* MsgID, char* MsgText);
QV_EXPORT void DICAPReadMaskedCategory(PUMCVT* cv, int32_t* rcode, uint32_t* job, uint32_t* done, uint32_t* id,
                                       void** answerWord, uint32_t n, uint32_t* a, char* text, uint32_t* b,
                                       uint32_t* c, uint32_t* d, char* MsgID, char* MsgText);
QV_EXPORT void DICAPReadMaskedBase(PUMCVT* cv, int32_t* rcode, uint32_t* job, uint32_t* done, uint32_t* id,
                                   void** answerWord, uint32_t number, uint32_t n, uint32_t* a, uint32_t* b,
                                   char* text, char* MsgID, char* MsgText);
QV_EXPORT void DICAPReadMaskedBaseSample(PUMCVT* cv, int32_t* rcode, uint32_t* job, uint32_t* done, uint32_t* id,
                                         void** answerWord, uint32_t number, uint32_t n, char* text1, char* text2,
                                         char* MsgID, char* MsgText);

// ---- Categories: lists, codes and blocks ------------------------------------------------------
// A category list: DICAPOpenCategory (rcode 8, list id 0 and the limit word unchanged when the key
// search selects none; otherwise the limit word receives the list's count); one reading per detail
// column (0, 1 or 2) with DICAPGetCategory, op 1 and `ca` NULL at first, until rcode 10 (op 2 ends
// a reading early); DICAPCloseCategory. The column-view lists are read and closed the same way.
typedef struct DICCategoryRecord {
    uint32_t category_id;
    uint32_t kind;
    char text[84];
} DICCategoryRecord;
QV_EXPORT void DICAPOpenCategory(PUMCVT* cv, int32_t* rcode, uint32_t* listId, uint32_t segcol, int32_t detailCount,
                                 uint32_t* detailCols, int32_t searchKind, int32_t masterNo, int32_t keyLength,
                                 const char* key, uint32_t* limit, char* MsgID, char* MsgText);
QV_EXPORT void DICAPGetCategory(PUMCVT* cv, int32_t* rcode, int32_t op, void** ca, uint32_t listId, uint32_t segcol,
                                uint32_t dtlcol, DICCategoryRecord* record, char* MsgID, char* MsgText);
QV_EXPORT void DICAPCloseCategory(PUMCVT* cv, int32_t* rcode, uint32_t listId, char* MsgID, char* MsgText);
// The category at a place of the running analysis's result (code and name: 84 bytes each). The
// time form writes both dates only on success.
QV_EXPORT void DICAPGetCategoryCode(PUMCVT* cv, int32_t* rcode, uint32_t aggId, const char* relative_col_name,
                                    int32_t struct_level, int32_t category_seq, uint32_t* hit, char* code,
                                    uint32_t* category_id, char* MsgID, char* MsgText);
QV_EXPORT void DICAPGetCategoryCodeMas(PUMCVT* cv, int32_t* rcode, uint32_t aggId, const char* relative_col_name,
                                       int32_t struct_level, int32_t category_seq, uint32_t* hit, char* code,
                                       uint32_t* category_id, char* name, char* MsgID, char* MsgText);
QV_EXPORT void DICAPGetCategoryCodeTime(PUMCVT* cv, int32_t* rcode, uint32_t aggId, const char* relative_col_name,
                                        int32_t struct_level, int32_t category_seq, uint32_t* hit, char* code,
                                        DICDateInfo* start, DICDateInfo* end, char* MsgID, char* MsgText);
// The category block of the running aggregation, then one update per control point. A negative
// count of pairs gives 16 with nothing sent. The master form sends a count of 0 or less as one
// 688-byte block without records whose records-in-block field carries the count; a count that its
// 16-bit fields cannot hold (below -32768, above 65535) gives 16 with nothing sent. Master values
// go out cut to 83 characters.
QV_EXPORT void DICAPMakeCategoryBlock(PUMCVT* cv, int32_t* rcode, uint32_t aggId, uint32_t option,
                                      const char* optionLabel, uint32_t un_cate_opt, const char* unCateLabel,
                                      char* MsgID, char* MsgText);
QV_EXPORT void DICAPUpdCategoryBlock(PUMCVT* cv, int32_t* rcode, uint32_t aggId, uint32_t segcol_id,
                                     const char* relative_name, uint32_t option, const char* optionLabel,
                                     uint32_t un_cate_opt, const char* unCateLabel, int32_t count,
                                     const DICCondCategory* pairs, char* MsgID, char* MsgText);
QV_EXPORT void DICAPUpdCategoryBlockMas(PUMCVT* cv, int32_t* rcode, uint32_t aggId, uint32_t segcol_id,
                                        const char* relative_name, uint32_t option, const char* optionLabel,
                                        uint32_t un_cate_opt, const char* unCateLabel, int32_t count,
                                        const DICCondMaster* masters, char* MsgID, char* MsgText);
QV_EXPORT void DICAPUpdCategoryBlockTime(PUMCVT* cv, int32_t* rcode, uint32_t aggId, uint32_t segcol_id,
                                         const char* relative_name, DICCloseDateInfo closeDate, uint32_t option1,
                                         DICDateInfo date1, DICDateInfo date2, uint32_t option2, uint32_t option3,
                                         DICDateInfo date3, const char* text1, uint32_t option4, DICDateInfo date4,
                                         const char* text2, char* MsgID, char* MsgText);

// ---- Column views (view id 30: the view of an all-values control point's column) ---------------
// Pass-through rule; rcode 0 and empty message texts at entry. The view name of a column view is
// "name.column" (120 bytes with the NUL); text buffers are 52 bytes and names 40 unless said.
QV_EXPORT int32_t DICAPIsColAllValue(int32_t viewId);
// All outputs cleared at entry; on success code and text from the server, view id 30, the three
// kind words 1 and the view name made here.
QV_EXPORT void DICAPGetColAllValueInfo(PUMCVT* cv, int32_t* rcode, const char* schemaName, const char* tableName,
                                       const char* name, const char* columnName, int32_t* viewId, char* viewName,
                                       int32_t* kind1, char* text, int32_t* kind2, int32_t* kind3, int32_t* code,
                                       char* MsgID, char* MsgText);
QV_EXPORT void DICAPGetColAllValueID(PUMCVT* cv, int32_t* rcode, const char* schemaName, const char* tableName,
                                     const char* name, const char* columnName, int32_t* viewId, char* viewName,
                                     char* MsgID, char* MsgText);
// One column per call (op 1), rcode 10 after the last, op 2 closes.
QV_EXPORT void DICAPGetColViewColDetail(PUMCVT* cv, int32_t* rcode, int32_t op, void** ca, int32_t viewId,
                                        const char* schemaName, const char* tableName, const char* viewName,
                                        int32_t* value, char* name, int32_t* flag, char* MsgID, char* MsgText);
// text2 256 bytes, text5 to text10 40 bytes; written only on success.
QV_EXPORT void DICAPGetColViewDesc(PUMCVT* cv, int32_t* rcode, int32_t viewId, const char* schemaName,
                                   const char* tableName, const char* viewName, char* text1, char* text2,
                                   int32_t* number1, int32_t* number2, char* text3, int32_t* number3,
                                   int32_t* number4, char* text4, int32_t* number5, char* text5, char* text6,
                                   char* text7, char* text8, char* text9, char* text10, int32_t* number6,
                                   int32_t* number7, char* text11, int32_t* number8, char* text12, char* MsgID,
                                   char* MsgText);
// Other view ids: DICAPGetSortCol. View id 30: one record (the view name's column behind its first
// full stop, sort order 1) without the server; `ca` then holds the marker 1, which the caller
// clears after the list.
QV_EXPORT void DICAPGetColViewSortCol(PUMCVT* cv, int32_t* rcode, int32_t op, void** ca, int32_t viewId,
                                      const char* schemaName, const char* tableName, const char* viewName,
                                      int32_t* count, int32_t* number, char* heading, int32_t* order,
                                      char* schemaOut, char* tableOut, char* columnOut, char* MsgID,
                                      char* MsgText);
// Read and closed with DICAPGetCategory and DICAPCloseCategory; rcode 8 as DICAPOpenCategory. A
// negative key length gives 16 with nothing sent.
QV_EXPORT void DICAPOpenColViewCategory(PUMCVT* cv, int32_t* rcode, uint32_t* listId, int32_t viewId,
                                        const char* schemaName, const char* tableName, const char* viewName,
                                        int32_t detailCount, uint32_t* detailCols, int32_t searchKind,
                                        int32_t masterNo, int32_t keyLength, const char* key, uint32_t* limit,
                                        char* MsgID, char* MsgText);

// ---- Column lookup and key comparison (for outside clients) -------------------------------------
// Pass-through rule; a name output is written only when the answer's text is not empty (names 1
// to 3 40 bytes, name 4 52, name 5 24).
QV_EXPORT void DICAPGetColByName(PUMCVT* cv, int32_t* rcode, const char* schemaName, const char* tableName,
                                 const char* columnName, int32_t* number1, char* name1, char* name2, char* name3,
                                 char* name4, int32_t* number2, int32_t* number3, int32_t* number4,
                                 int32_t* number5, int32_t* number6, int32_t* number7, char* name5,
                                 int32_t* number8, int32_t* number9, int32_t* number10, char* MsgID,
                                 char* MsgText);
// Keys: schema, table, name, data type, length, decimal places, kind (0 a column, 4 a
// multi-column), class. The plain form sends nothing; the detail form also compares the members of
// two multi-columns (type, length and decimal places, in order).
QV_EXPORT void DICAPIsComparableKey(PUMCVT* cv, int32_t* rcode, int32_t mode, const char* schemaA,
                                    const char* tableA, const char* nameA, int32_t typeA, int32_t lengthA,
                                    int32_t decimalsA, int32_t kindA, int32_t classA, const char* schemaB,
                                    const char* tableB, const char* nameB, int32_t typeB, int32_t lengthB,
                                    int32_t decimalsB, int32_t kindB, int32_t classB, int32_t* result, char* MsgID,
                                    char* MsgText);
QV_EXPORT void DICAPIsComparableKeyDetail(PUMCVT* cv, int32_t* rcode, int32_t mode, const char* schemaA,
                                          const char* tableA, const char* nameA, int32_t typeA, int32_t lengthA,
                                          int32_t decimalsA, int32_t kindA, int32_t classA, const char* schemaB,
                                          const char* tableB, const char* nameB, int32_t typeB, int32_t lengthB,
                                          int32_t decimalsB, int32_t kindB, int32_t classB, int32_t* result,
                                          char* MsgID, char* MsgText);

// ---- The server access layer's names of the declaration and category records -----------------
// The same records under the names the field-name and condition methods fill them by: one
// definition each, above.
typedef DICSegColDeclItem DICSegColDecl;     // 108 bytes, copied field by field
typedef DICSegColDeclExItem DICSegColDeclEx; // 116 bytes, copied whole
typedef DICCondCategory DICCodePair;         // first value, second value
typedef DICCondMaster DICCodeText;           // text (at most 80 characters), value, 40 unfilled bytes

// ---- Category-editing workspace (op 1010, for outside clients) ----------------------------------
// The server keeps the workspace; *workspace holds its number from DICAPGetCatFromDIC(Ex) on and is
// sent by every other call. Pass-through rule. Texts longer than their fields are cut: category ids
// to 15 bytes, labels, free words and base labels to 83, base codes to 11, escape texts to 3, the
// name to 39, the data entry to 259. Category id outputs hold 16 bytes, label outputs 84.
QV_EXPORT void DICAPGetCatFromDIC(PUMCVT* cv, int32_t* rcode, uint32_t* workspace, uint32_t key1, uint32_t key2,
                                  uint32_t key3, uint32_t key4, uint32_t* number1, uint32_t* number2, char* MsgID,
                                  char* MsgText);
QV_EXPORT void DICAPGetCatFromDICEx(PUMCVT* cv, int32_t* rcode, uint32_t* workspace, uint32_t key1, uint32_t key2,
                                    uint32_t key3, uint32_t key4, uint32_t key5, const char* name, uint32_t* number1,
                                    uint32_t* number2, char* MsgID, char* MsgText);
// The bases of a category, one record of five texts (LUMVW_TEXT_SIZE bytes each) per call; the
// first call (*ca NULL) sends *number and stores the answer's number in it; rcode 10 after the last
// record, with *ca NULL again.
QV_EXPORT void DICAPGetBaseList(PUMCVT* cv, int32_t* rcode, void** ca, uint32_t* workspace, uint32_t* number,
                                const char* categoryId, char* text1, char* text2, char* text3, char* text4,
                                char* text5, char* MsgID, char* MsgText);
QV_EXPORT void DICAPGetBaseListEx(PUMCVT* cv, int32_t* rcode, void** ca, uint32_t* workspace, uint32_t* number,
                                  const char* categoryId, char* text1, char* text2, char* text3, char* text4,
                                  char* text5, char* MsgID, char* MsgText);
QV_EXPORT void DICAPGetCatNum(PUMCVT* cv, int32_t* rcode, uint32_t* workspace, uint32_t* number, char* MsgID,
                              char* MsgText);
// The freeing calls report nothing: rcode 0 and *workspace 0 whatever the server answers.
QV_EXPORT void DICAPFreeCat(PUMCVT* cv, int32_t* rcode, uint32_t* workspace);
QV_EXPORT void DICAPFreeCatEx(PUMCVT* cv, int32_t* rcode, uint32_t* workspace);
QV_EXPORT void DICAPFreeBaseCa(PUMCVT* cv, int32_t* rcode, uint32_t* workspace);
QV_EXPORT void DICAPGetBaseNum(PUMCVT* cv, int32_t* rcode, uint32_t* workspace, const char* categoryId,
                               uint32_t* number, char* MsgID, char* MsgText);
QV_EXPORT void DICAPGetCatIDList(PUMCVT* cv, int32_t* rcode, uint32_t* workspace, uint32_t index, char* categoryId,
                                 uint32_t* number1, char* label, uint32_t* number2, char* MsgID, char* MsgText);
QV_EXPORT void DICAPRegistCatIntoDIC(PUMCVT* cv, int32_t* rcode, uint32_t* workspace, uint32_t key1, uint32_t key2,
                                     uint32_t key3, uint32_t key4, char* MsgID, char* MsgText);
QV_EXPORT void DICAPRegistCatIntoDICEx(PUMCVT* cv, int32_t* rcode, uint32_t* workspace, uint32_t key1, uint32_t key2,
                                       uint32_t key3, uint32_t key4, char* MsgID, char* MsgText);
QV_EXPORT void DICAPAddCat(PUMCVT* cv, int32_t* rcode, uint32_t* workspace, char* categoryId, uint32_t number,
                           const char* label, char* MsgID, char* MsgText);
QV_EXPORT void DICAPDelCat(PUMCVT* cv, int32_t* rcode, uint32_t* workspace, const char* categoryId, char* MsgID,
                           char* MsgText);
QV_EXPORT void DICAPDelCatEx(PUMCVT* cv, int32_t* rcode, uint32_t* workspace, const char* categoryId, char* MsgID,
                             char* MsgText);
QV_EXPORT void DICAPUpdLabel(PUMCVT* cv, int32_t* rcode, uint32_t* workspace, const char* categoryId,
                             const char* label, char* MsgID, char* MsgText);
QV_EXPORT void DICAPSetCatType(PUMCVT* cv, int32_t* rcode, uint32_t* workspace, const char* categoryId, uint32_t type,
                               char* MsgID, char* MsgText);
QV_EXPORT void DICAPSetSequence(PUMCVT* cv, int32_t* rcode, uint32_t* workspace, const char* categoryId,
                                uint32_t sequence, char* MsgID, char* MsgText);
// Entry lists: any mode but 1 appends one entry to the request in *requestWord (the first append's
// count, 1 or more, sizes it and its category ids stay; an entry beyond the count gives 16); mode 1
// sends it (an empty word gives 16 and sends nothing). After DICAPMoveBaseEx has sent, the word
// holds its answer, read by DICAPMoveBaseExCheck (any mode but 1: the number of entry `index`, 16
// when the answer does not reach it) and released by it with mode 1.
QV_EXPORT void DICAPMoveBase(PUMCVT* cv, int32_t* rcode, uint32_t* workspace, int32_t mode, void** requestWord,
                             int32_t count, const char* baseCode, const char* categoryId, char* MsgID, char* MsgText);
QV_EXPORT void DICAPMoveBaseEx(PUMCVT* cv, int32_t* rcode, uint32_t* workspace, int32_t mode, void** requestWord,
                               int32_t count, const char* baseCode, const char* baseLabel, const char* categoryId1,
                               const char* categoryId2, uint32_t number, char* MsgID, char* MsgText);
QV_EXPORT void DICAPSetBaseSequence(PUMCVT* cv, int32_t* rcode, uint32_t* workspace, int32_t mode, void** requestWord,
                                    int32_t count, const char* baseCode, uint32_t number, char* MsgID, char* MsgText);
QV_EXPORT void DICAPSetBaseSequenceEx(PUMCVT* cv, int32_t* rcode, uint32_t* workspace, int32_t mode,
                                      void** requestWord, int32_t count, const char* categoryId, const char* baseCode,
                                      const char* baseLabel, uint32_t number, char* MsgID, char* MsgText);
QV_EXPORT void DICAPMoveBaseExCheck(PUMCVT* cv, int32_t* rcode, int32_t mode, void** requestWord, uint32_t index,
                                    uint32_t* number);
QV_EXPORT void DICAPSetEscapeChar(PUMCVT* cv, int32_t* rcode, uint32_t* workspace, const char* escape1,
                                  const char* escape2, char* MsgID, char* MsgText);
QV_EXPORT void DICAPBeginMoveBase(PUMCVT* cv, int32_t* rcode, uint32_t* workspace, uint32_t number,
                                  const char* categoryId1, const char* categoryId2, char* MsgID, char* MsgText);
QV_EXPORT void DICAPBeginMoveBaseEx(PUMCVT* cv, int32_t* rcode, uint32_t* workspace, uint32_t number,
                                    const char* categoryId1, const char* categoryId2, char* MsgID, char* MsgText);
QV_EXPORT void DICAPMoveFix(PUMCVT* cv, int32_t* rcode, uint32_t* workspace, char* MsgID, char* MsgText);
QV_EXPORT void DICAPCanUndo(PUMCVT* cv, int32_t* rcode, uint32_t* workspace, uint32_t* number, char* MsgID,
                            char* MsgText);
QV_EXPORT void DICAPUndo(PUMCVT* cv, int32_t* rcode, uint32_t* workspace, char* MsgID, char* MsgText);
QV_EXPORT void DICAPSetFreeWord(PUMCVT* cv, int32_t* rcode, uint32_t* workspace, uint32_t number,
                                const char* freeWord, char* MsgID, char* MsgText);
QV_EXPORT void DICAPSetBaseByDataEntry(PUMCVT* cv, int32_t* rcode, uint32_t* workspace, uint32_t number,
                                       const char* dataEntry, uint32_t* numberOut, char* MsgID, char* MsgText);

// ---- View-information batch and time zones (parameter packets, for outside clients) ------------
// A batch id from DICAPBeginViewInfo groups the extended calls until DICAPEndViewInfo (id 0: nothing
// sent). An extended call with batch id 0 is the ordinary call of its name (the bound and template
// calls with their own job and done words, mode 1 polled until done or a failure); with a batch id
// it sends parameter packets: views every call, categories and base lines when the announced count
// is reached (the state in *chain; a count below 1 is reached by the first record), bounds and
// templates with mode 1, entry sequences with entry id -1. After DICAPUpdateCategoryEx has sent,
// DICAPGetCategoryID reads the ids from *chain. Any failure frees what the word held and sets it to
// NULL, the failure's rcode and texts kept; memory short: "Not enough memory. (VWGTSOCD)" with the
// allocator's rcode.
QV_EXPORT void DICAPBeginViewInfo(PUMCVT* cv, int32_t* rcode, uint32_t* batchId, char* MsgID, char* MsgText);
QV_EXPORT void DICAPEndViewInfo(PUMCVT* cv, int32_t* rcode, uint32_t* batchId, int32_t value, char* MsgID,
                                char* MsgText);
QV_EXPORT void DICAPAddViewEx(PUMCVT* cv, int32_t* rcode, uint32_t batchId, uint32_t key1, uint32_t key2,
                              uint32_t* newViewId, const char* name, const char* comment, const char* text3,
                              uint32_t n1, uint32_t n2, uint32_t n3, uint32_t n4, uint32_t n5, uint32_t n6,
                              uint32_t n7, const char* name1a, const char* name1b, const char* name1c, uint32_t n8,
                              const char* name2a, const char* name2b, const char* name2c, uint32_t n9, uint32_t n10,
                              uint32_t n11, char* MsgID, char* MsgText);
QV_EXPORT void DICAPUpdateViewEx(PUMCVT* cv, int32_t* rcode, uint32_t batchId, uint32_t key1, uint32_t key2,
                                 uint32_t viewId, const char* name, const char* comment, const char* text3,
                                 uint32_t n1, uint32_t n2, uint32_t n3, uint32_t n4, uint32_t n5, uint32_t n6,
                                 uint32_t n7, const char* name1a, const char* name1b, const char* name1c, uint32_t n8,
                                 const char* name2a, const char* name2b, const char* name2c, uint32_t n9,
                                 uint32_t n10, uint32_t n11, char* MsgID, char* MsgText);
QV_EXPORT void DICAPAddCategoryEx(PUMCVT* cv, int32_t* rcode, uint32_t batchId, void** chain, uint32_t ownerId,
                                  uint32_t secondKey, int32_t count, uint32_t* categoryId, const char* name,
                                  uint32_t value1, uint32_t value2, uint32_t value3, char* MsgID, char* MsgText);
QV_EXPORT void DICAPUpdateCategoryEx(PUMCVT* cv, int32_t* rcode, uint32_t batchId, void** chain, uint32_t ownerId,
                                     uint32_t secondKey, int32_t count, uint32_t categoryId, const char* name,
                                     uint32_t value1, uint32_t value2, uint32_t value3, char* MsgID, char* MsgText);
QV_EXPORT void DICAPAddBaseEx(PUMCVT* cv, int32_t* rcode, uint32_t batchId, void** chain, uint32_t ownerId,
                              uint32_t secondKey, uint32_t value1, int32_t count, uint32_t value2, uint32_t value3,
                              uint32_t value4, uint32_t value5, const char* text1, uint32_t value6, const char* text2,
                              const char* text3, const char* text4, char* MsgID, char* MsgText);
QV_EXPORT void DICAPUpdateBaseEx(PUMCVT* cv, int32_t* rcode, uint32_t batchId, void** chain, uint32_t ownerId,
                                 uint32_t secondKey, uint32_t value1, int32_t count, uint32_t value2, uint32_t value3,
                                 uint32_t value4, uint32_t value5, const char* text1, uint32_t value6,
                                 const char* text2, const char* text3, const char* text4, char* MsgID, char* MsgText);
QV_EXPORT void DICAPAddBoundEx(PUMCVT* cv, int32_t* rcode, uint32_t batchId, int32_t mode, void** chainWord,
                               uint32_t head1, uint32_t head2, const char* text1, uint32_t number1, uint32_t number2,
                               uint32_t head3, const char* text2, const char* text3, char* MsgID, char* MsgText);
QV_EXPORT void DICAPUpdateBoundEx(PUMCVT* cv, int32_t* rcode, uint32_t batchId, int32_t mode, void** chainWord,
                                  uint32_t head1, uint32_t head2, uint32_t number1, const char* text1,
                                  uint32_t number2, uint32_t number3, uint32_t head3, const char* text2,
                                  const char* text3, char* MsgID, char* MsgText);
// With a batch id the answer's first long (when it has one) goes into *categoryId; with batch id 0
// *categoryId is the id of the record appended.
QV_EXPORT void DICAPAddTemplateCategoryEx(PUMCVT* cv, int32_t* rcode, uint32_t batchId, int32_t mode,
                                          void** chainWord, uint32_t key1, uint32_t key2, uint32_t* categoryId,
                                          const char* categoryName, uint32_t v1, uint32_t v2, uint32_t v3,
                                          uint32_t v4, uint32_t v5, uint32_t v6, uint32_t v7, uint32_t v8,
                                          uint32_t v9, uint32_t v10, uint32_t v11, uint32_t v12, uint32_t v13,
                                          uint32_t v14, uint32_t v15, uint32_t v16, uint32_t v17, uint32_t v18,
                                          uint32_t v19, uint32_t v20, uint32_t v21, char* MsgID, char* MsgText);
// Batch id 0 and *chainWord NULL: DICAPDelCategory(key1, key2) first, then as the add call.
QV_EXPORT void DICAPUpdateTemplateCategoryEx(PUMCVT* cv, int32_t* rcode, uint32_t batchId, int32_t mode,
                                             void** chainWord, uint32_t key1, uint32_t key2, uint32_t* categoryId,
                                             const char* categoryName, uint32_t v1, uint32_t v2, uint32_t v3,
                                             uint32_t v4, uint32_t v5, uint32_t v6, uint32_t v7, uint32_t v8,
                                             uint32_t v9, uint32_t v10, uint32_t v11, uint32_t v12, uint32_t v13,
                                             uint32_t v14, uint32_t v15, uint32_t v16, uint32_t v17, uint32_t v18,
                                             uint32_t v19, uint32_t v20, uint32_t v21, char* MsgID, char* MsgText);
QV_EXPORT void DICAPSetEntrySeqEx(PUMCVT* cv, int32_t* rcode, uint32_t batchId, void** chain, uint32_t kind,
                                  int32_t entry_id, uint32_t sequence, char* MsgID, char* MsgText);
// Time-zone records of 1 text and 12 longs collected in *packet: op 1 sends them, op 2 discards
// them, any other op appends one.
QV_EXPORT void DICAPAddTimeZoneEX(PUMCVT* cv, int32_t* rcode, int32_t value0, int32_t op, DICParamPacket** packet,
                                  int32_t v1, int32_t v2, int32_t v3, int32_t v4, int32_t v5, int32_t v6, int32_t v7,
                                  int32_t v8, int32_t v9, int32_t v10, int32_t v11, const char* text, char* MsgID,
                                  char* MsgText);
// The first call (*packet NULL) asks for the records of `key`; op 1 closes the list; any other op
// delivers the next record: its first ten longs and its texts (LUMVW_TEXT_SIZE bytes, each text
// with its NUL), rcode 10 after the last, with *packet NULL again.
QV_EXPORT void DICAPGetTimeZoneEX(PUMCVT* cv, int32_t* rcode, int32_t op, DICParamPacket** packet, int32_t key,
                                  int32_t* o1, int32_t* o2, int32_t* o3, int32_t* o4, int32_t* o5, int32_t* o6,
                                  int32_t* o7, int32_t* o8, int32_t* o9, int32_t* o10, char* text, char* MsgID,
                                  char* MsgText);

#ifdef __cplusplus
}
#endif
