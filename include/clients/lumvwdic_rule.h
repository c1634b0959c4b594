// LUMVWDIC_RULE_9000, the summary-object rule client: the three requests of the analysis server's
// rule service (FUNC_ID 0x99999999, ops 3400 to 3402). No library of the system calls them; the
// viewer bridge hands their addresses to the outside data-mining viewer on a server-engine
// installation, and the viewer calls them with the client handle it was given.
//
// Every function has C linkage and is exported by name (the ordinals of the original stand in
// clients/lumvwdic_rule_ordinals.h as documented data). It takes the client handle of
// LUMCSYSC32_9000 first and `rcode` second, its own arguments, then MsgID (at least 12 bytes) and
// MsgText (at least 257 bytes) last, and returns nothing. Requests go synchronously (reqstr) on the
// client's current server path; without one the path name is empty and the engine base library
// answers 16.
//
// DICAPAddBaseRule collects one base-rule record per call into a chain of 32348-byte blocks held
// behind the caller's `*chain` (null before the first record). The call whose record makes the
// chain's count equal the announced count (taken, with rule value 2, from the first call) sends the
// chain as one request; after it, and after any failure, the chain is freed and `*chain` is null
// again. An announced count of 0 never sends. rcodes: 0; the allocator's (12 memory short); 16 a
// record text over 31986 characters (the chain discarded, nothing sent, a text of this library);
// 20 the connection is closed (the transport's id and 256 text characters); any other transport
// rcode without a message; the server's status with its message when its text is not empty.
//
// DICAPGetSumObjExprRule and DICAPMakeRuleCond give rcode 16 for every failure: the transport's
// (its message for 16 and 20), the server's (its message), a name longer than its request field
// (nothing sent), an answer text that does not end inside the answer block or does not fit the
// caller's buffer below (a text of this library), and memory short (DICAPGetSumObjExprRule: its
// 40-byte Shift_JIS memory-shortage text). They set rcode to 0 at entry and leave
// the message buffers as they were until a failure fills them. Outputs are written only on success.
//
// Names: schema and table names hold at most 39 characters, the third name 79 (DICAPMakeRuleCond:
// 83), the fourth and the relative column name 39; a null name is sent empty.
//
// Threads: a chain belongs to the one caller that holds its pointer; the library holds no state.
#pragma once

#include <stdint.h>

#include "lumcsysc.h"
#include "qv_export.h"

#ifdef __cplusplus
extern "C" {
#endif

#define LUMVWDIC_RULE_MSGID_SIZE 12
#define LUMVWDIC_RULE_MSGTEXT_SIZE 257
// The caller's result buffers: the rule expression, the first and the second text of a rule
// condition (each with its NUL).
#define LUMVWDIC_RULE_EXPRESSION_SIZE 4096
#define LUMVWDIC_RULE_COND_TEXT1_SIZE 84
#define LUMVWDIC_RULE_COND_TEXT2_SIZE 4096
// The longest record text of DICAPAddBaseRule.
#define LUMVWDIC_RULE_TEXT_MAX 31986

QV_EXPORT void DICAPAddBaseRule(PUMCVT* cv, int32_t* rcode, void** chain, uint32_t ruleValue1, uint32_t ruleValue2,
                                uint32_t recordValue1, uint32_t announcedCount, uint32_t recordValue2,
                                uint32_t recordValue3, const char* text, char* msgId, char* msgText);

QV_EXPORT void DICAPGetSumObjExprRule(PUMCVT* cv, int32_t* rcode, uint32_t selector, const char* schemaName,
                                      const char* tableName, const char* thirdName, const char* fourthName,
                                      char* expression, char* msgId, char* msgText);

QV_EXPORT void DICAPMakeRuleCond(PUMCVT* cv, int32_t* rcode, uint32_t selector, const char* schemaName,
                                 const char* tableName, const char* thirdName, uint32_t segColumnId,
                                 const char* relativeName, uint32_t structureLevel, uint32_t categorySequence,
                                 uint32_t fourthValue, uint32_t* resultValue, char* resultText1, char* resultText2,
                                 char* msgId, char* msgText);

#ifdef __cplusplus
}
#endif
