// The key-channel password transform, both directions, as the server side needs it.
//
// The client shifts each password character by the key character at its position (mod 95 over the
// printable codes 32..126), puts p = c mod 5 random characters in front, appends the pad-count
// character c, and then exchanges bit 0 of every character with bit 2 of the next one. The server
// undoes this: backward bit exchange, pad count from the last character, unshift by the key.
// The 31-character key is a fixture setting; the peer holds no key of its own.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace serverpeer {

inline constexpr size_t kScrambleKeyLength = 31;

// Exchanges bit 0 of text[i] with bit 2 of text[i+1] for every neighbouring pair. The steps touch
// distinct bits, so the same routine undoes itself (the backward order of the client changes nothing).
void ExchangeBits(std::string* text);

// The password from a scrambled text; nullopt when the text is too short for its own pad count
// or the key is not 31 printable characters.
std::optional<std::string> Unscramble(std::string_view scrambled, std::string_view key);

// Scrambles with a given pad-count character (32..126) and pad characters (used by the peer's
// tests, which play a client; `pad` must hold at least pad_count_char % 5 characters).
std::string Scramble(std::string_view password, std::string_view key, char pad_count_char, std::string_view pad);

bool IsValidScrambleKey(std::string_view key);

} // namespace serverpeer
