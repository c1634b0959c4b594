// The library's own wsprintf-like formatter over pointer-width argument slots.
//
// The debug trace and the dump log take a format and five `long` arguments that callers use for
// numbers and for string pointers alike. On a 64-bit build those arguments are pointer-width
// slots, and each conversion reads the next slot as its type; the C library's vsnprintf must never
// see such mismatched arguments.
//
// Conversions: d i u x X o c s p and %%; flags - + blank # 0; width and precision as digits or '*'
// (taking a slot); length h hh l ll z j t. Without a length, or with h/hh, a number is the 32-bit
// (16-bit, 8-bit) value of its slot, as the original's 32-bit `long`; with l, ll, z, j or t it is
// the whole slot, so addresses print in full. No floating point: an unknown conversion is copied
// as written. A missing slot reads as 0; a null string prints "(null)".
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <type_traits>

namespace lumc {

// A value as a slot: pointers by their address, numbers by value.
template <typename T>
intptr_t ToSlot(T value) {
    if constexpr (std::is_pointer_v<T> || std::is_null_pointer_v<T>) {
        return reinterpret_cast<intptr_t>(value);
    } else {
        return static_cast<intptr_t>(value);
    }
}

// Formats into a string of at most `maxLength` characters.
std::string FormatSlots(const char* format, std::span<const intptr_t> slots, size_t maxLength);

}  // namespace lumc
