// What the single descriptions of CQDEIGetInfo share: the conversions by which the dictionary's codes
// become the values their callers keep, and the hand-back of text outputs to the MFC forms.
//
// A code outside a conversion's table is not stored: the caller's word keeps what it held (the
// third code of a control point and the code of a data item are the two that become 0 instead).
// The data type of a data item converts by kItemDataTypes of point_attributes.h, the table every
// data-item list uses.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>

#include "lumcmfc_convert.h"
#include "point_attributes.h"

namespace lumi {

// Not a value of any table below.
inline constexpr uint32_t kCodeNotStored = 0xFFFFFFFFu;

// *out becomes the value of `code` in `table`; a code the table does not hold leaves *out.
template <size_t N, class T> void StoreMapped(const CodeRow (&table)[N], uint32_t code, T* out) {
    const uint32_t value = MapCode(table, code, kCodeNotStored);
    if (value != kCodeNotStored)
        *out = static_cast<T>(value);
}
template <size_t N, class T> void StoreMapped(const CodeRow (&table)[N], int32_t code, T* out) {
    StoreMapped(table, static_cast<uint32_t>(code), out);
}

// ---- control-point descriptions ------------------------------------------------------------------
inline constexpr CodeRow kDescribedColumnTypes[] = {{1, 4}, {2, 3},   {3, 1},   {103, 1}, {4, 5},    {5, 7},
                                                    {7, 6}, {72, 11}, {73, 11}, {74, 11}, {170, 11}, {80, 12}};
inline constexpr CodeRow kPointFirstCodes[] = {{1, 1}, {2, 2}, {3, 3}};
// The second and third codes of a control point and the code of an entry or group.
inline constexpr CodeRow kOneOrTwo[] = {{1, 1}, {2, 2}};
inline constexpr uint32_t kThirdCodeOtherwise = 0;

// ---- data items ----------------------------------------------------------------------------------
inline constexpr CodeRow kDescribedItemKinds[] = {{1, 257}, {2, 261}, {3, 258}, {4, 259}, {5, 260}, {6, 273}};
inline constexpr CodeRow kItemCodes[] = {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}};
inline constexpr uint32_t kItemCodeOtherwise = 0;

// ---- schemas -------------------------------------------------------------------------------------
// The database kinds the full schema description keeps, and the fewer the short one keeps.
inline constexpr CodeRow kSchemaKindsEx[] = {{0, 0}, {1, 1}, {2, 2}, {4, 4},   {5, 5},
                                             {6, 6}, {7, 7}, {8, 8}, {80, 80}, {81, 81}};
inline constexpr CodeRow kSchemaKinds[] = {{0, 0}, {1, 1}, {2, 2}, {4, 4}};
inline constexpr CodeRow kSchemaFlags[] = {{0, 1}, {1, 2}};

// The engine texts handed to the MFC outputs in order (the lists are of equal length).
template <size_t N> void TextsToMfc(const LUMCString (&from)[N], std::initializer_list<CString*> to) {
    size_t i = 0;
    for (CString* out : to)
        LumcToMfc(from[i++], out);
}

} // namespace lumi
