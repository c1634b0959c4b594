// The base library's own requests to the analysis server (FUNC_ID 0x8000..0x8013; the exports are
// in lumcsysc.h) and the notice program start.
//
// Request block: a cleared segment with the 32-byte header (the context's order flag and
// character set, FUNC_ID, length) and the body at the offsets below; answers are read at:
//   0x8000 GETSG1            48  name at 32 (15)        32 code, 36 total, data from 40 of each block
//   0x8001 PUMC_GetVersion   32                         FUNC_ID 0xFFFFFFFF: old server; 32 version
//   0x8003 DELSG1            48  name at 32 (15)        FUNC_ID 0xFFFFFFFF: old server; 32 code
//   0x8004 SetUseLanguageType 34 u16 type at 32
//   0x8005 client version    36  32 version
//   0x8006 LumcNoteAppKind   60  48, 52, 56 kinds       40 code, message at 48, notice from 48
//   0x8007 LumcNoteUserStat  52  48 state
//   0x8008 LumcPermitForceKill 52 48 permit
//   0x8009 ...ForceKillState 48                         40 code, 48 state
//   0x8010 CSYS_GetEnvSV     176 name at 48 (127)       40 code, value at 48
//   0x8011 GetKestUserInfo   48                         40 code, message at 48, user 48, count 564,
//                                                       groups from 572 (516 bytes each)
//   0x8013 LUMC_GetUserList  60  2 at 32, target at 36  40 total (first block), 44 handed out (the
//                                                       client writes it), 48 code, 52 records,
//                                                       records (520 bytes) or message from 60
// Every copy from an answer is bounded by its block and by the output; an answer whose counts
// or sizes run past its blocks gives rcode 20.
//
// Every request but 0x8013 is queued with SendRequest on the current path and polled with
// WaitRequest until done; on a path whose key channel runs in terminal mode (which no pump pass
// visits) the poll makes the queue step itself, so it cannot wait without end.
#pragma once

#include <cstdint>

#include "lumcsysc.h"

namespace lumc {

inline constexpr uint32_t kFuncGetSegment = 0x8000;
inline constexpr uint32_t kFuncVersion = 0x8001;
inline constexpr uint32_t kFuncDeleteSegment = 0x8003;
inline constexpr uint32_t kFuncLanguage = 0x8004;
inline constexpr uint32_t kFuncClientVersion = 0x8005;
inline constexpr uint32_t kFuncAppKind = 0x8006;
inline constexpr uint32_t kFuncUserStat = 0x8007;
inline constexpr uint32_t kFuncPermitForceKill = 0x8008;
inline constexpr uint32_t kFuncForceKillState = 0x8009;
inline constexpr uint32_t kFuncEnvironment = 0x8010;
inline constexpr uint32_t kFuncUserInfo = 0x8011;
inline constexpr uint32_t kFuncUserList = 0x8013;
inline constexpr uint32_t kFuncUnknownToServer = 0xFFFFFFFF;
inline constexpr uint32_t kRcEndOfList = 10;
inline constexpr uint32_t kRcProgramNotFound = 24;
inline constexpr size_t kSegmentNameMax = 15;
inline constexpr size_t kEnvironmentNameMax = 127;
inline constexpr size_t kEnvironmentValueMax = 1023;
inline constexpr size_t kAppKindNoticeMax = 771;
inline constexpr size_t kAccountRecordSize = 516;
inline constexpr size_t kUserListRecordSize = 520;
inline constexpr const char* kNoticeProgramVariable = "QD_OUTPUT_MSG";
inline constexpr const char* kNoticeProgramDefault = "LumcMsg.exe";

// Internal requests: the client version (80000000) and its note to the server (0x8005; only the
// rcode counts, the message is discarded).
inline constexpr uint32_t LumcClientVersion() {
    return 80000000;
}
void LumcNoteClientVersion(PUMCVT* cv, uint32_t* rcode, uint32_t version);

// Starts the message-display program (QD_OUTPUT_MSG, else "LumcMsg.exe", found along PATH) with
// `text` as its one argument, without a shell and without waiting; the child is reaped when it
// ends. rcode 0; 24 not found or not executable; 12 memory or argument space short; 16 otherwise.
void StartNoticeProgram(PUMCVT* cv, uint32_t* rcode, const char* text);

} // namespace lumc
