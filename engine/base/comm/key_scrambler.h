// The key-channel password scrambler (CVKeyScramble) and its key.
//
// The logon answers the server's password prompt with the password in this form, and the path
// entry keeps the logon password only so. It is obfuscation, not protection: the transform is
// fixed and the 31-character key is shared with the analysis server, so anyone who sees the key
// channel (or the tunnel's HTTP) and knows the key recovers the password. It stays because the
// server unscrambles exactly this.
//
// Scrambled form of a password of n printable characters (codes 32..126), with p = c mod 5 pads:
//   p random characters | the password shifted by the key (mod 95 over codes 32..126) | c
// then bit 0 of every character exchanged with bit 2 of the next, in ascending order. Its
// characters lie in 32..127 and it is n + p + 1 long; `out` must hold n + 6 bytes to scramble and
// the scrambled length + 1 to unscramble.
//
// The key is a secret setting: the variable LUMC_KEYCHANNEL_KEY (the client environment file
// "dudidad.irav" can carry it), exactly 31 printable characters, read once per logon; it must equal
// the server's. It is never traced and there is no built-in default.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "lumcsysc.h"

namespace lumc {

inline constexpr const char* kScrambleKeyVariable = "LUMC_KEYCHANNEL_KEY";
inline constexpr size_t kScrambleKeyLength = 31;
inline constexpr size_t kScramblePadMax = 4;
inline constexpr int kScramble = 0;
inline constexpr int kUnscramble = 1;

// The key from the environment, or nullopt when it is missing or not 31 printable characters.
std::optional<std::string> ScrambleKeyFromEnvironment();

// True when every byte of `text` is printable ASCII (32..126), the only bytes that survive.
bool IsScramblable(std::string_view text);

// Direction kScramble (0) scrambles `in` into `out`; any other direction unscrambles. A text to
// unscramble that is shorter than its pad count and the pad-count character gives "".
// REQUIRES: key.size() == kScrambleKeyLength; `out` as above.
void CVKeyScramble(PUMCVT* cv, char* out, const char* in, int direction, std::string_view key);

// The bit exchange alone (step of both directions), for tests: forward over text[0..n).
void ExchangeBitsForward(char* text, size_t n);

} // namespace lumc
