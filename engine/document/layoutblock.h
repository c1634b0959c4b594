// The version rule of the layout's own blocks in the document stream, "LAD" and "PORC" (internal to
// LUM_A_9000): both are written with the object's save catalog version, 23 when none was set, and
// refuse a version below 13 before anything is written (code 79); reading takes versions 12 to 23 and
// refuses any other, or another tag, before anything changes (code 76).
#pragma once

#include <cstdint>
#include <iosfwd>

namespace lum_document {

inline constexpr std::uint16_t kBlockVersionNotSet = 0xFFFF;
inline constexpr std::uint16_t kBlockVersionCurrent = 23;
inline constexpr std::uint16_t kBlockVersionLowestWritten = 13;
inline constexpr std::uint16_t kBlockVersionLowestRead = 12;

// The version a write uses: the save catalog version, 23 when it is not set.
std::uint16_t EffectiveBlockVersion(std::uint16_t saveCatalogVersion);
// Raises 79 for a version below 13.
void RefuseUnwritableVersion(std::uint16_t version);
// Reads the tag and version lines of a block; raises 76 for another tag or a version outside 12..23.
std::uint16_t ReadBlockHead(std::istream& in, const char* tag);

} // namespace lum_document
