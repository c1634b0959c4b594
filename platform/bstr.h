// BSTR stand-in: the length-prefixed strings through which a scripting host receives text results.
//
// Layout of one string, from one malloc block:
//   [byte length: 4 bytes, host order][the bytes][two NUL bytes]
// and the BSTR points at the first byte behind the length, as on Windows. The bytes are taken as given
// (the engine hands out its code-page bytes, not UTF-16), so the length is counted in bytes and may be
// odd; the two NUL bytes end the text for readers that look for a NUL of either width.
//
// No state: a string belongs to whoever holds it, and is freed once with SysFreeString.
#pragma once

#include <cstdint>

typedef char16_t OLECHAR;
typedef OLECHAR* BSTR;

namespace qv::platform {

// The largest byte length a string can carry (the prefix is 32 bits and the block must also hold the
// prefix and the two NUL bytes).
inline constexpr uint32_t kBstrMaxByteLength = 0xFFFFFFFFu - 6;

// A new string of `length` bytes copied from `bytes`, or of `length` zero bytes when `bytes` is null.
// Null when the memory cannot be had or the length is over the limit.
BSTR SysAllocStringByteLen(const char* bytes, uint32_t length);
// Frees a string of SysAllocStringByteLen; a null string does nothing.
void SysFreeString(BSTR text);
// The byte length of a string; 0 for a null string.
uint32_t SysStringByteLen(BSTR text);

} // namespace qv::platform
