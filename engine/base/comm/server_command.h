// Server commands and attention (EXCCMDX, EXCCMDN, SENDCMD, WAITCMD, SENDATTN, SENDATTN2;
// exported, see lumcsysc.h) and their request block and answer readers.
//
// Command text: an optional host prefix up to the first colon (a blank before any colon means
// none) names the path; the body (the rest) travels without a NUL.
// Request block (FUNC_ID 0x301, 0x302 for EXCCMDN and SENDCMD): 0: u8 1 | 1: u8 0 | 2: u16 31 |
//   4..7 the same again | 8: u32 FUNC_ID | 12: u32 body length + 32 | 16..31: 0 | 32: the body
//   (the order flag and character set are fixed here, not the context's)
// Answer: 20: u16 status | 22: u16 detail | 32, 36 (, 40 for 0x302): i32 values |
//   40 (44): char[10] message id (eight characters and the severity letter) | 56 (60): text to
//   the block's end; a message section exists when the block is longer than 40 (44).
//
// Only paths of mode 3 have a transport here; commands on any other path are refused with rcode
// 20 (the original reported success without sending anything to a mode-2 path).
#pragma once

#include <cstdint>

#include "lumcsysc.h"
#include "server_path.h"

namespace lumc {

inline constexpr uint32_t kFuncCommand = 0x301;
inline constexpr uint32_t kFuncCommandN = 0x302;
inline constexpr int32_t kCommandMax = 32768;
inline constexpr size_t kHostPrefixMax = 64; // EXCCMDX/EXCCMDN: a longer prefix counts as none
inline constexpr uint32_t kRcTransferFailed = 106;
inline constexpr uint32_t kRcTransferMemory = 80;

// The request block of a command and the path its prefix names (an empty prefix: the path with
// an open data channel). rcode 20 when no such path or a path of another mode than 3.
void PUMCS311(PUMCVT* cv, uint32_t* rcode, const char* command, int32_t length, void** request, PathEntry** path);

// The rcode and values of a command answer and its message block (null when it has none).
void PUMCS312(PUMCVT* cv, uint32_t* rcode, const void* answer, int32_t* second, int32_t* first, void** message,
              uint32_t pathMode);
void PUMCS312N(PUMCVT* cv, uint32_t* rcode, const void* answer, int32_t* second, int32_t* first, int32_t* third,
               void** message, uint32_t pathMode);

} // namespace lumc
