// The random-byte generator of the password cipher. It only makes the two leading bytes and the
// filler bits of a cipher text vary; deciphering never depends on it, and it is no source of
// secrets. Each call XORs the low 32 bits of the current time (seconds since 1970) into state
// bytes 0-3 and kGeneratorMix into bytes 4-7 (both most significant byte first), enciphers the
// state with DES under itself and returns the new byte 0. The state starts at kGeneratorStart in
// every process; no locking (the commands that use it are single-threaded).
#pragma once

#include <stdint.h>

namespace qv::cipher {

inline constexpr unsigned char kGeneratorStart[8] = {0x51, 0x76, 0x45, 0x7A, 0x72, 0x43, 0x69, 0x70};
inline constexpr uint32_t kGeneratorMix = 0x5A3C96E1u;

unsigned char RandomByte();

} // namespace qv::cipher
