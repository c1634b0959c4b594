// Message texts by message id, with inserts, from the catalogue files (GETMG0..GETMG5, GETMG9,
// PUMCM020; exported, see lumcsysc.h).
//
// The id's first two characters are rewritten to "LU" in the caller's buffer (unless the id is
// empty or begins with a blank), even when the lookup fails. Its first five characters then name
// the catalogue file, with an ending chosen by the context's language (".msg", ".msg.euc" with the
// EUC switch, ".msg.english"); characters 6..8 give the message number. The file is looked for in
// the absolute folders of PATH, then where the catalogues are installed, whatever the caller's
// current folder: beside the running program, beside this library and in the bin/ next to its folder
// (lib/ and bin/ of a build or an install). The current folder is never searched. The text
// handed back is NOT NUL-terminated: its length is stored apart, and the buffer's first byte is
// cleared before anything else. Old product words are rewritten byte-wise;
// a text that grows beyond the caller's maximum gives rcode 24. When LUM15002 or LUM15003 cannot be
// read, built-in texts (severity D) stand in.
//
// An empty id (or one beginning with a blank) reads no file: the insert texts are joined with
// blanks.
#pragma once

#include <cstdint>
#include <span>

#include "lumcsysc.h"

namespace lumc {

inline constexpr int32_t kMsgDone = 0;
inline constexpr int32_t kMsgNotFound = 12;
inline constexpr int32_t kMsgBadNumber = 16;
inline constexpr int32_t kMsgTooLong = 24;
inline constexpr int32_t kMsgNoWorkMemory = 80;
inline constexpr size_t kMaxInserts = 9;
inline constexpr size_t kMessageInfoSize = 10;

// The common lookup behind GETMGn and PUMCM020; returns the rcode too.
int32_t PUMCM010(PUMCVT* cv, int32_t* rcode, char* id, int32_t maxLength, char* text, int32_t* length,
                 std::span<const LumcMessageInsert> inserts);

}  // namespace lumc
