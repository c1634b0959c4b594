// The document stream ".qde" (internal to LUM_A_9000): its markers, versions and codes, the scrambler of
// the connection block and the correction that old documents get after they are read.
//
// Every value is one line ended by "\n" (a binary stream): texts as NUL, bytes, NUL; numbers in
// decimal; a time as its seconds in decimal and a NUL. In order:
//
//   ["QDEX>"  connection text: "username=", "password=", "servername=" + scrambled value each]
//   "KEST>"  version (u16: 12..23 read, 13..23 written)  server  creator  time  time span (int)
//   from 13: heading, comment and automatic comment of the first page, reserved texts 1..3
//   from 22: reserved texts 4, 5 and reserved numbers 1..5 (int)
//   page count (int), then per page its class-name chain and its record "DOCPAGE"
//
// The connection block holds a user, a password and a server name; the system reads it and never
// writes it. Its values are never traced or logged, and every buffer that held one in clear is wiped.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "engine/fwd.h"

namespace lum_document {

inline constexpr char kConnectionUserKey[] = "username=";
inline constexpr char kConnectionPasswordKey[] = "password=";
inline constexpr char kConnectionServerKey[] = "servername=";
// The most bytes of one scrambled value that are taken from the connection text.
inline constexpr std::size_t kConnectionValueMax = 133;
// What a page's class-name chain must hold.
inline constexpr char kPageChainElement[] = "::CZovEdizDocPageNew";

inline constexpr std::uint16_t kStreamVersionLowestRead = 12;
inline constexpr std::uint16_t kStreamVersionLowestWrite = 13;
inline constexpr std::uint16_t kStreamVersionCurrent = ZOV_SAVE_CATALOG_CURRENT;
inline constexpr std::uint16_t kStreamVersionCopies = 13;     // the first page's texts, reserved texts 1..3
inline constexpr std::uint16_t kStreamVersionReserves = 22;   // reserved texts 4, 5 and the numbers
inline constexpr std::uint16_t kStreamVersionTotalLabel = 18; // older ones get the correction below

// Exception codes of the stream (message empty, on-server 0 unless stated).
inline constexpr int kCodeStreamTooOld = 79;  // writing below 13
inline constexpr int kCodeNotThisFormat = 80; // the first text is no marker: the older archive format
inline constexpr int kCodeBadStream = 76;     // a bad block, version or page chain
inline constexpr int kCodePageCheck = 10;     // KEST_ERROR_OPEN: a page's Initialize or CheckExistAll failed

// ---- The scrambler ------------------------------------------------------------------------------
// The key is the installation's setting "ScrambleKey" in section "QDEX" of the engine profile
// "ZovEdiz.ini"; without one that is exactly 31 printable characters, the default below stands.
inline constexpr std::size_t kScrambleKeyLength = 31;
inline constexpr char kScrambleKeyDefault[] = "Lumc.Qdex-Connection/Key#2009!x";
inline constexpr char kScrambleKeySection[] = "QDEX";
inline constexpr char kScrambleKeyName[] = "ScrambleKey";
std::string ScrambleKey();

// Scrambles the NUL-terminated `in` with `key` (kScrambleKeyLength bytes) into `out`, which holds
// strlen(in) + 6 bytes; `next` gives the random values for the pad (its first value picks the pad
// count, value mod 95 mod 5, the following ones the pad bytes).
void Scramble(unsigned char* out, const unsigned char* in, const char* key, const std::function<unsigned()>& next);
// Unscrambles the NUL-terminated `in` into `out`, which holds strlen(in) + 1 bytes. An empty value, or
// one whose pad count is not below its length, gives the empty text.
void Unscramble(unsigned char* out, const unsigned char* in, const char* key);

// Wipes the bytes of a buffer that held a connection value in clear.
void Wipe(std::string* bytes);

// ---- After a load -------------------------------------------------------------------------------
// For a stream older than kStreamVersionTotalLabel: the total-label flag of every display entry of the
// rows, the columns and the condition list by its control point's type (not 3: shown) and, for type 3,
// its own (1: not shown, 2: shown, any other: as read). Newer streams are left as read.
void CorrectTotalLabels(CZovEdizDoc& document, std::uint16_t streamVersion);

} // namespace lum_document
