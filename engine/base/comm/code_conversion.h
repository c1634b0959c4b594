// Shift_JIS <-> EUC-JP conversion of the key channel (CVTCSZ).
//
// The key channel of the analysis server speaks EUC-JP while the client works in Shift_JIS. Only
// the two cross conversions exist. Double-byte characters map by the arithmetic JIS X 0208
// row/cell rule; half-width katakana travel behind 0x8E in EUC-JP. Bytes that are not part of a
// valid character (controls, invalid bytes, orphan lead bytes) are copied unchanged, so the
// conversion never loses data, only ever stops when the output is full.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace lumc {

inline constexpr int32_t kCvtDone = 0;
inline constexpr int32_t kCvtOutputFull = 2;
inline constexpr int32_t kCvtBadCode = 4;
inline constexpr int32_t kCvtBadArgument = 16;

inline constexpr int32_t kEucKanaPrefix = 0x8E;

// Converts `in` from `source` to `target` into out[0..capacity-1]; *written receives the bytes
// written (also when the output ran out). Returns one of the kCvt rcodes above.
int32_t ConvertCode(std::string_view in, int32_t source, int32_t target, char* out, size_t capacity,
                    size_t* written);

}  // namespace lumc
