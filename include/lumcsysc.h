// LUMCSYSC32_9000, the engine base library: what other engine libraries call.
//
// Every call here has C linkage and is exported by name. The original is imported by ordinal; the
// ordinals stand in lumcsysc_ordinals.h as documented data.
//
// Widths: the numbers that the engine passes as `long` are 32 bits (int32_t / uint32_t). Where a
// 32-bit slot carries a pointer in memory (the handle's context word, the argument slots of the
// debug trace and the dump log) it is pointer-width here.
//
// Threads: one client context is used by one thread at a time. The diagnostic outputs are
// process-wide and safe to call from several threads.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "qv_export.h"

#ifdef __cplusplus
extern "C" {
#endif

struct LumcClientContext;

// The client handle made by LumcStart: word 0 and word 2 are reserved (0); word 1 addresses the
// client context. Callers keep the pointer and never look inside.
typedef struct PUMCVT {
    uint32_t reserved0;
    struct LumcClientContext* context;
    uint32_t reserved2;
} PUMCVT;

// ---- Code conversion -------------------------------------------------------------------------
// Character-set codes of CVTCSZ: 31 or 8 Shift_JIS, 101 or 16 EUC-JP; other codes 1..16 are known
// but have no conversion; anything else is invalid.
#define LUMC_CODE_SJIS 31
#define LUMC_CODE_SJIS_ALT 8
#define LUMC_CODE_EUC 101
#define LUMC_CODE_EUC_ALT 16

// Converts `in` (inLength bytes) from `source` to `target`. *outLength: in, the capacity of `out`;
// out, the bytes written. rcode (also returned): 0 done; 2 the output ran out (the bytes written so
// far stand in out); 4 invalid code or no conversion for the pair (also from a code to itself);
// 16 a null pointer. `cv` and `reserved` are not used.
QV_EXPORT int32_t CVTCSZ(PUMCVT* cv, int32_t* rcode, char* out, int32_t* outLength, int32_t target, const char* in,
                         int32_t inLength, int32_t source, int32_t reserved);

// ---- Small utilities ---------------------------------------------------------------------------
// The value of an environment variable, or null.
QV_EXPORT const char* PUMCJ001(const char* name);

// Millisecond stopwatch over a 32-bit monotonic tick: mode 1 stores the tick in *start; mode 3
// does nothing; any other mode stores tick - *start (modulo 2^32) in *elapsed. Returns 0.
QV_EXPORT int32_t PUMCJ006(int32_t mode, uint32_t* start, uint32_t* elapsed);

// Branding file "kestrelix.rc", found in the current directory or along PATH. LUMCBranding copies
// lines 1, 2 and 4 (each at most 1023 characters, without line end) into the buffers that are not
// null (each of LUMC_BRANDING_LINE_SIZE bytes); LUMCBranding_Num reads the number of line 5.
// Results: 0 done; 1 not found; 2 cannot be opened; 3 too few lines (*error = errno in 2 and 3).
#define LUMC_BRANDING_LINE_SIZE 1024
QV_EXPORT int32_t LUMCBranding(char* line1, char* line2, char* line4, uint32_t* error);
QV_EXPORT int32_t LUMCBranding_Num(int32_t* number, uint32_t* error);

// ---- Diagnostics -------------------------------------------------------------------------------
// Debug trace (off unless PUMCJDBG names a file): one line at `level` when level <= PUMCJLVL.
// The format follows wsprintf rules (d i u x X c s o p %, flags, width, precision; no floating
// point; at most 1024 characters) and takes its conversions from the five slots in order, so a
// slot may carry a number or a string pointer. End the format with "\n".
QV_EXPORT void PUMCJDBG(int32_t level, const char* format, intptr_t a1, intptr_t a2, intptr_t a3, intptr_t a4,
                        intptr_t a5);
// Title block and hexadecimal dump of `size` bytes at `address` (only after a PUMCJDBG call set
// up the trace).
QV_EXPORT void PUMCJDMP(int32_t level, const char* title, const void* address, int32_t size);

// Process-wide memory trace ring of 20000 entries, meant to be read from a process dump.
QV_EXPORT void LUMCL_PutMemTrace(uint32_t number1, uint32_t number2, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

// Error logs. Only the dump log (QD_LOG_DUMP, file "LumcD_.log" in QD_LOG_DIRECTORY) is written;
// the format follows printf rules with five pointer-width argument slots, read as above.
// Components 1..8 have section headers; the engine base library writes as 7.
QV_EXPORT void LumcErrorLog_Dump0(int32_t component, const char* source, int32_t line, const char* format,
                                  intptr_t a1, intptr_t a2, intptr_t a3, intptr_t a4, intptr_t a5);
QV_EXPORT void LumcErrorLog_Bug0(int32_t component, const char* source, int32_t line, const char* format,
                                 intptr_t a1, intptr_t a2, intptr_t a3, intptr_t a4, intptr_t a5);
QV_EXPORT void LumcErrorLog_KestResource0(int32_t component, const char* source, int32_t line, const char* format,
                                          intptr_t a1, intptr_t a2, intptr_t a3, intptr_t a4, intptr_t a5);
QV_EXPORT void LumcErrorLog_Note0(int32_t component, const char* source, int32_t line, const char* format,
                                  intptr_t a1, intptr_t a2, intptr_t a3, intptr_t a4, intptr_t a5);
QV_EXPORT void LumcErrorLog_Operation0(int32_t component, const char* source, int32_t line, const char* format,
                                       intptr_t a1, intptr_t a2, intptr_t a3, intptr_t a4, intptr_t a5);
QV_EXPORT void LumcErrorLog_System0(int32_t component, const char* source, int32_t line, const char* format,
                                    intptr_t a1, intptr_t a2, intptr_t a3, intptr_t a4, intptr_t a5);
QV_EXPORT void LumcErrorLog_Common(int32_t unused);

// ---- Memory segments ---------------------------------------------------------------------------
// Blocks owned by one client context, 16-byte aligned, freed with FRESG0 or all at once when the
// context stops. Contents are not cleared. Every tagged segment has 8 bytes behind its requested
// size for its owner tag (stored only while the PUMCASTA file is open; default "UNKNOWN ").
// rcodes (written on every call and returned): 0 done; 4 null segment pointer or allocator not
// started; 12 memory short (also when the allocator's tables would outgrow 65536 bytes);
// 16 bad argument (null handle, or damage found by PUMCACHK=all); 106 a pooled segment of a total
// size of 65504 bytes or more.
#define LUMC_OWNER_TAG_SIZE 8
QV_EXPORT int32_t ASGSG0(PUMCVT* cv, int32_t* rcode, uint32_t size, uint16_t kind, void** segment);
QV_EXPORT int32_t XASGSG0(PUMCVT* cv, int32_t* rcode, const char* tag, uint32_t size, uint16_t kind, void** segment);
// Always a separate system block; `ignored` is not used (callers pass the size again).
QV_EXPORT int32_t ASGSGH(PUMCVT* cv, int32_t* rcode, uint32_t size, uint32_t ignored, uint16_t kind, void** segment);
QV_EXPORT int32_t XASGSGH(PUMCVT* cv, int32_t* rcode, const char* tag, uint32_t size, uint32_t ignored,
                          uint16_t kind, void** segment);
// Resizes *segment to newSize, keeping contents up to the smaller size and the owner tag; the
// address may change and is stored back. A failed resize leaves the segment as it was.
QV_EXPORT int32_t RASSG0(PUMCVT* cv, int32_t* rcode, uint32_t newSize, void** segment);
// Frees *segment and sets it to null.
QV_EXPORT int32_t FRESG0(PUMCVT* cv, int32_t* rcode, void** segment);

// The next block of a chained request or answer. The link word at offset 16 of a block header is
// 32 bits on the wire and only tells whether another block follows; the address itself is kept
// beside the block, in its segment header. Null: the last block.
QV_EXPORT void* LumcGetNextBlock(const void* segment);
QV_EXPORT void LumcSetNextBlock(void* segment, void* next);

// ---- Client context ----------------------------------------------------------------------------
// LumcStart makes a client context. Mode 1 is multi mode (no idle supervision, not the process-wide
// handle); other modes supervise idleness. *rcode 0, or 12 when memory is short (null handle).
// Start-up loads the client environment file ($QD_CLIENT_ENVFILE, else "dudidad.irav" along PATH)
// into the process environment (names beginning "LD_" are refused), puts LANG=ja_JP.PCK when no file
// was found and LANG is unset, and fixes the character set (31, or 1 for a LANG beginning 'C') and
// the message language (2 Japanese, 3 English).
QV_EXPORT PUMCVT* LumcStart(uint32_t* rcode, int mode);
// Releases every segment of the context, the context and the handle; a null handle does nothing.
QV_EXPORT void LumcStop(PUMCVT* cv, uint32_t* rcode);

// Connection settings. protocol 0 TCP/IP, 1 HTTP tunnel; port the key service port (0: by service
// name); tunnelType 1 ISAPI, 2 Servlet, 3 NSAPI; openType the proxy open type 1..3; interval the
// idle-check interval in seconds (0: none). Result 0, or a status (1 bad protocol, 101 null URL or
// proxy, 102 URL too long, 103 proxy too long, 104 empty URL, 105 port, proxy port or interval out of
// range, 106 bad open type), after which the settings are TCP/IP again.
#define LUMC_URL_SIZE 1024
#define LUMC_PROXY_SIZE 1024
QV_EXPORT uint32_t LumcSetConnectionInfo(PUMCVT* cv, uint32_t protocol, uint32_t port, uint16_t tunnelType,
                                         const char* url, int openType, const char* proxy, int proxyPort,
                                         int interval);
// Fills every output; url and proxy are whole LUMC_URL_SIZE / LUMC_PROXY_SIZE fields. *port and
// *openType come from LUMC_SERVICE_PORT_NUM and LUMC_HTTP_OPEN_TYPE (unchanged when unset). Returns 0.
QV_EXPORT uint32_t LumcGetConnectionInfo(PUMCVT* cv, uint32_t* protocol, uint32_t* port, uint32_t* tunnelType,
                                         char* url, uint32_t* openType, char* proxy, uint32_t* proxyPort,
                                         uint32_t* interval);
// Operation 16 reads the process's idle-kill state into *value; 17 sets it from *value (0 or 1).
// Anything else: rcode 16, state unchanged.
QV_EXPORT void LumcIdleKillStat(PUMCVT* cv, uint32_t* rcode, uint32_t operation, uint32_t* value);

// ---- Message catalogue -------------------------------------------------------------------------
// An insert: a pointer and its type or length. n >= 0: n bytes; -1: an int; -2: an int32_t ("long");
// -5: an int32_t in lower-case hexadecimal (32-bit two's complement); -10: a C string. A null
// pointer ends the list.
typedef struct LumcMessageInsert {
    const void* pointer;
    int32_t typeOrLength;
} LumcMessageInsert;
#define LUMC_INSERT_INT (-1)
#define LUMC_INSERT_LONG (-2)
#define LUMC_INSERT_HEX (-5)
#define LUMC_INSERT_STRING (-10)
#define LUMC_MESSAGE_TEXT_MAX 1024
#define LUMC_MESSAGE_INFO_SIZE 10

// The text of message `id` with its inserts into text[0..maxLength-1], NOT NUL-terminated; its
// length in *length. `id` is rewritten in place ("PUM15002" -> "LUM15002"). rcode (also returned):
// 0 done; 12 catalogue not found or unreadable; 16 number out of range, empty text or bad argument;
// 24 text longer than maxLength; 80 no work memory.
QV_EXPORT int32_t GETMG0(PUMCVT* cv, int32_t* rcode, char* id, int32_t reserved, int32_t maxLength, char* text,
                         int32_t* length);
QV_EXPORT int32_t GETMG1(PUMCVT* cv, int32_t* rcode, char* id, int32_t reserved, int32_t maxLength, char* text,
                         int32_t* length, const void* p1, int32_t t1);
QV_EXPORT int32_t GETMG2(PUMCVT* cv, int32_t* rcode, char* id, int32_t reserved, int32_t maxLength, char* text,
                         int32_t* length, const void* p1, int32_t t1, const void* p2, int32_t t2);
QV_EXPORT int32_t GETMG3(PUMCVT* cv, int32_t* rcode, char* id, int32_t reserved, int32_t maxLength, char* text,
                         int32_t* length, const void* p1, int32_t t1, const void* p2, int32_t t2, const void* p3,
                         int32_t t3);
QV_EXPORT int32_t GETMG4(PUMCVT* cv, int32_t* rcode, char* id, int32_t reserved, int32_t maxLength, char* text,
                         int32_t* length, const void* p1, int32_t t1, const void* p2, int32_t t2, const void* p3,
                         int32_t t3, const void* p4, int32_t t4);
QV_EXPORT int32_t GETMG5(PUMCVT* cv, int32_t* rcode, char* id, int32_t reserved, int32_t maxLength, char* text,
                         int32_t* length, const void* p1, int32_t t1, const void* p2, int32_t t2, const void* p3,
                         int32_t t3, const void* p4, int32_t t4, const void* p5, int32_t t5);
QV_EXPORT int32_t GETMG9(PUMCVT* cv, int32_t* rcode, char* id, int32_t reserved, int32_t maxLength, char* text,
                         int32_t* length, const void* p1, int32_t t1, const void* p2, int32_t t2, const void* p3,
                         int32_t t3, const void* p4, int32_t t4, const void* p5, int32_t t5, const void* p6,
                         int32_t t6, const void* p7, int32_t t7, const void* p8, int32_t t8, const void* p9,
                         int32_t t9);
// The lookup, then the message information: the rewritten id's first 8 characters, the severity
// letter, a NUL (LUMC_MESSAGE_INFO_SIZE bytes). `inserts` holds insertCount pairs (at most 9 used).
QV_EXPORT int32_t PUMCM020(PUMCVT* cv, int32_t* rcode, char* id, int32_t maxLength, char* text, int32_t* length,
                           const LumcMessageInsert* inserts, int32_t insertCount, char* information);

// ---- HTTP tunnel -------------------------------------------------------------------------------
// The tunnel settings record, the argument of every tunnel operation.
typedef struct LUMCHTTP_SETTINGS {
    const char* serverName;  // the analysis server as the gateway dials it
    uint16_t keyPort;
    uint16_t dataPort;
    uint16_t serverType;  // 1 ISAPI, 2 servlet, 3 NSAPI
    char url[LUMC_URL_SIZE];
    char proxy[LUMC_PROXY_SIZE];
    uint16_t proxyPort;
    uint32_t session;  // 0: no session
} LUMCHTTP_SETTINGS;

// Each posts one command to the gateway. *code 0, a tunnel code (30001..30010, 30101..30110) or the
// gateway's status. Replies (malloc'ed, released with LUMCHTTPFreeBuffer) and their lengths are
// written only on success and only when the reply has data. The second argument is not used.
QV_EXPORT void LUMCHTTPOpenSession(uint32_t* code, void* unused, LUMCHTTP_SETTINGS* settings);
QV_EXPORT void LUMCHTTPCloseSession(uint32_t* code, void* unused, LUMCHTTP_SETTINGS* settings);
// Channel 0 key channel (key port), 1 data channel (data port); the reply is what the server sent first.
QV_EXPORT void LUMCHTTPConnect(uint32_t* code, void* unused, LUMCHTTP_SETTINGS* settings, uint16_t channel,
                               void** reply, uint16_t* replyLength);
QV_EXPORT void LUMCHTTPDisconnect(uint32_t* code, void* unused, LUMCHTTP_SETTINGS* settings, uint16_t channel);
QV_EXPORT void LUMCHTTPCom_QD(uint32_t* code, void* unused, LUMCHTTP_SETTINGS* settings, const void* data,
                              uint16_t length, void** reply, uint16_t* replyLength);
QV_EXPORT void LUMCHTTPReceive_QD(uint32_t* code, void* unused, LUMCHTTP_SETTINGS* settings, void** reply,
                                  uint16_t* replyLength);
QV_EXPORT void LUMCHTTPSend_QD(uint32_t* code, void* unused, LUMCHTTP_SETTINGS* settings, const void* data,
                               uint16_t length);
QV_EXPORT void LUMCHTTPCom_Data(uint32_t* code, void* unused, LUMCHTTP_SETTINGS* settings, const void* data,
                                uint32_t length, void** reply, uint32_t* replyLength);
QV_EXPORT void LUMCHTTPFreeBuffer(void* reply);

// ---- Requests over server paths -----------------------------------------------------------------
// A request or answer is a chain of blocks (segments) with the 32-byte PUMCREQH header, linked with
// LumcSetNextBlock. rcodes: 0 done; 4 no path / path or job id not found; 12 memory short; 16 bad
// argument (reqstr: also an unknown path); 20 connection failure or malformed answer.
// reqstr: the request stays the caller's. On rcode 16 or 20 *answer is an error answer (1070-byte
// segment: length 32, or 32 + 1038 with the message block; rcode at offset 20, error at 22).
QV_EXPORT void reqstr(PUMCVT* cv, uint32_t* rcode, const char* pathName, void* request, void** answer);
// Queues the request and hands out its job id. The whole chain belongs to the library from now on: it is
// freed once written or failed, and at once when it is not queued (no path, unknown path, memory short).
// msgId holds at least 10 bytes, msgText at least 1024.
QV_EXPORT void SendRequest(PUMCVT* cv, uint32_t* rcode, const char* pathName, void* request, uint32_t* jobId,
                           char* msgId, char* msgText);
// Polls a queued request: *done 1 with its rcode and answer once it has ended; then the id is gone.
QV_EXPORT void WaitRequest(PUMCVT* cv, uint32_t* rcode, const char* pathName, uint32_t jobId, uint32_t* done,
                           void** answer, char* msgId, char* msgText);
// The 1038-byte message block of a transport failure into *out (the caller frees it); *rcode is
// written only when the block cannot be made.
QV_EXPORT void PUMCCERR(PUMCVT* cv, uint32_t* rcode, void* path, uint32_t rcodeOfFailure, uint16_t errorCode,
                        void** out);
// One full pump pass; PUMCCMSG is the hook of every waiting loop and does nothing.
QV_EXPORT void PUMCCAYT(PUMCVT* cv, uint32_t* rcode);
QV_EXPORT void PUMCCMSG(PUMCVT* cv, uint32_t* rcode);
// The current path's name: copied (PUMCCRPA) or its address (GetCurrentPath); rcode 4 without one.
// PUMCCRPA copies the whole name: path names are cut to 259 characters when a path is opened, so a
// buffer of LUMC_PATH_NAME_SIZE bytes holds any of them.
#define LUMC_PATH_NAME_SIZE 260
QV_EXPORT void PUMCCRPA(PUMCVT* cv, uint32_t* rcode, char* nameOut);
QV_EXPORT void GetCurrentPath(PUMCVT* cv, uint32_t* rcode, char** name);
// Byte swaps (big-endian order in memory).
QV_EXPORT uint16_t PUMCCSHT(uint16_t value);
QV_EXPORT uint32_t PUMCCLNG(uint32_t value);

// ---- Logon and logoff ----------------------------------------------------------------------------
// PUMCCICM opens the server path of `host` (after its alias) with the key channel; one host per
// process (another one: rcode -1); opening the same host again counts a further user. mode must be 3.
// PUMCCSTD logs on: the key-channel dialogue with the scrambled password (the key is the secret
// setting LUMC_KEYCHANNEL_KEY, 31 printable characters), the data channel, the shuffle agreement,
// the message language and the client version; user at most 464 characters, password at most 127
// printable characters, else rcode 16. PUMCCECO ends the data channel; PUMCCTCM releases the path.
// All four clear *rcode and *message, leave a message block on failure where one could be made
// (freed with FRESG0) and clear *error on success.
QV_EXPORT void PUMCCICM(PUMCVT* cv, uint32_t* rcode, uint16_t* error, const char* host, uint32_t reserved,
                        uint32_t mode, void** message);
QV_EXPORT void PUMCCSTD(PUMCVT* cv, uint32_t* rcode, uint16_t* error, const char* host, const char* user,
                        const char* password, void** message);
QV_EXPORT void PUMCCECO(PUMCVT* cv, uint32_t* rcode, uint16_t* error, const char* host, void** message);
QV_EXPORT void PUMCCTCM(PUMCVT* cv, uint32_t* rcode, uint16_t* error, const char* host, void** message);

// ---- Base service requests -----------------------------------------------------------------------
// Each sends one request on the current path and waits for its answer. msgId buffers hold at least
// 10 bytes and msgText buffers at least 1024; `value` of CSYS_GetEnvSV at least 1024 (the value is
// cut to 1023 characters). rcode 4 without a current path; transport failures as for SendRequest.
QV_EXPORT void PUMC_GetVersion(PUMCVT* cv, uint32_t* rcode, uint32_t* version, char* msgId, char* msgText);
QV_EXPORT void CSYS_GetEnvSV(PUMCVT* cv, uint32_t* rcode, const char* name, char* value, char* msgId,
                             char* msgText);
// The server's named segment: *data is a segment of *size bytes, freed with FRESG0.
QV_EXPORT void GETSG1(PUMCVT* cv, uint32_t* rcode, const char* name, uint32_t* size, void** data, char* msgId,
                      char* msgText);
QV_EXPORT void DELSG1(PUMCVT* cv, uint32_t* rcode, const char* name, char* msgId, char* msgText);
// Message language: 2 Japanese, 3 English, 1 (set only) by the user's locale.
QV_EXPORT void SetUseLanguageType(PUMCVT* cv, uint32_t* rcode, uint16_t type);
QV_EXPORT void GetUseLanguageType(PUMCVT* cv, uint32_t* rcode, uint16_t* type);
QV_EXPORT void LumcNoteAppKind(PUMCVT* cv, uint32_t* rcode, uint32_t kind1, uint32_t kind2, uint32_t kind3,
                               char* msgId, char* msgText);
QV_EXPORT void LumcNoteUserStat(PUMCVT* cv, uint32_t* rcode, uint32_t state, char* msgId, char* msgText);
QV_EXPORT void LumcPermitForceKill(PUMCVT* cv, uint32_t* rcode, uint32_t permit, char* msgId, char* msgText);
QV_EXPORT void LumcPermitForceKillState(PUMCVT* cv, uint32_t* rcode, uint32_t* state, char* msgId, char* msgText);

// An account record (516 bytes on the wire and here).
typedef struct LUMCSV_KESTUSERINFO {
    int32_t id;
    char name[256];
    char comment[256];
} LUMCSV_KESTUSERINFO;
// The user's account and groups; `groups` is allocated by LUMCSV_GetKestUserInfo and released by
// LUMCSV_FreeKestUserInfo (a pointer, so the record is wider than 524 bytes on 64-bit builds).
typedef struct LUMCSV_KESTACCOUNT {
    LUMCSV_KESTUSERINFO user;
    uint32_t groupCount;
    LUMCSV_KESTUSERINFO* groups;
} LUMCSV_KESTACCOUNT;
QV_EXPORT void LUMCSV_GetKestUserInfo(PUMCVT* cv, uint32_t* rcode, LUMCSV_KESTACCOUNT* info, char* msgId,
                                      char* msgText);
QV_EXPORT void LUMCSV_FreeKestUserInfo(LUMCSV_KESTACCOUNT* info);
// One user of the server's list per call: start with *ca null, call until rcode 10 (end of the list,
// *ca null again); opt 1 stops early. name and comment hold at least 256 and 258 bytes.
QV_EXPORT void LUMC_GetUserList(PUMCVT* cv, uint32_t* rcode, void** ca, int32_t opt, int32_t kind, int32_t targetid,
                                uint32_t* type, uint32_t* lin_id, char* name, char* comment, char* msgId,
                                char* msgText);

// ---- Server commands and attention ---------------------------------------------------------------
// A command text may begin with a host prefix ("host:" before any blank) naming the path; the rest
// is sent. At most 32768 bytes (more: rcode 16 and message "LUM17070E" / id "LUM17070").
// EXCCMDX / EXCCMDN run it and wait: *first and *second (EXCCMDN also *third) are the result values;
// rcode from the answer (0, 8, the server's status, or 12/16/20/80 for the details 3012/3013/3014/
// 3016), 106 (80) when the transfer failed with 16 or 20 (12), 20 for an unknown path, seeds 1 or an
// empty command. *message (freed with FRESG0) holds the server's or the transfer's message.
QV_EXPORT void EXCCMDX(PUMCVT* cv, uint32_t* rcode, const char* command, int32_t length, int32_t* second,
                       int32_t* first, int32_t seeds, void** message);
QV_EXPORT void EXCCMDN(PUMCVT* cv, uint32_t* rcode, const char* command, int32_t length, int32_t* second,
                       int32_t* first, int32_t* third, int32_t seeds, void** message);
// SENDCMD queues the command (NUL-terminated) on the current path; WAITCMD polls it until *done.
QV_EXPORT void SENDCMD(PUMCVT* cv, uint32_t* rcode, const char* command, uint32_t* jobId, char* msgId,
                       char* msgText);
QV_EXPORT void WAITCMD(PUMCVT* cv, uint32_t* rcode, uint32_t jobId, uint32_t* done, int32_t* second, int32_t* first,
                       int32_t* third, char* msgId, char* msgText);
// The attention key on the current path's key channel (outcome not reported); SENDATTN2 then gives up the
// path's unfinished requests (done with rcode 20 and 10054); the next request first drops their late answers.
QV_EXPORT void SENDATTN(PUMCVT* cv, uint32_t* rcode);
QV_EXPORT void SENDATTN2(PUMCVT* cv, uint32_t* rcode);
#ifdef __cplusplus
}
#endif
