// The radix-64 text form of the password cipher: the bit order of RFC 4648 base64 over the
// alphabet "./0-9A-Za-z" (character i stands for the value i), without padding.
//
//   3 bytes b0 b1 b2 -> 4 characters  b0>>2 | (b0&3)<<4 | b1>>4 | (b1&15)<<2 | b2>>6 | b2&63
//   1 byte left      -> 2 characters, the low 4 bits of the second are filler
//   2 bytes left     -> 3 characters, the low 2 bits of the third are filler
//
// Key strings carry zero filler bits, cipher texts random ones; decoding ignores them. Decoding
// fails on any character outside the alphabet and on a remainder of one character.
#pragma once

#include <stddef.h>

namespace qv::cipher {

inline constexpr char kRadix64Alphabet[] = "./0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";

// Characters of the text of `size` bytes (without the NUL).
constexpr size_t Radix64Length(size_t size) {
    return 4 * (size / 3) + (size % 3 == 0 ? 0 : size % 3 + 1);
}
// Largest byte count a text of `length` characters can decode to.
constexpr size_t Radix64DecodedMax(size_t length) {
    return 3 * (length / 4) + (length % 4 == 0 ? 0 : length % 4 - 1);
}

// Writes the text of data[0..size-1] and a NUL; `filler` gives the filler bits of a last partial
// group (only its low bits are used).
// REQUIRES: out has Radix64Length(size) + 1 bytes.
void Radix64Encode(const unsigned char* data, size_t size, unsigned char filler, char* out);

// Decodes text[0..length-1] into out; the byte count, or -1 for a character outside the alphabet,
// a remainder of one character or more than `room` bytes.
long Radix64Decode(const char* text, size_t length, unsigned char* out, size_t room);

} // namespace qv::cipher
