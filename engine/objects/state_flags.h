// The open and selected marks that control points and display columns keep in one 16-bit word
// (internal to LUM_O_9000). Closing an object also unselects it; selecting leaves the open mark.
#pragma once

#include <cstdint>

namespace lumo {

inline constexpr std::uint16_t kFlagOpen = 0x0001;
inline constexpr std::uint16_t kFlagSelected = 0x0010;

// Open: the open mark and the selected mark it had; closed: no mark at all.
constexpr std::uint16_t WithOpenMark(std::uint16_t flags, int open) {
    return open != 0 ? static_cast<std::uint16_t>(kFlagOpen | (flags & kFlagSelected)) : std::uint16_t{0};
}
// The selected mark set or cleared beside the open mark it had.
constexpr std::uint16_t WithSelectedMark(std::uint16_t flags, int selected) {
    return static_cast<std::uint16_t>((selected != 0 ? kFlagSelected : 0) | (flags & kFlagOpen));
}

} // namespace lumo
