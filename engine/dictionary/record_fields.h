// The fields of one fixed-size answer record and the out-parameters they go to, as data, so that a
// list call names its record's layout in one table:
//
//   const std::vector<OutField> fields = {U32Out(0, joincode), TextOut(4, 40, scmname1), ...};
//   if (!CopyRecord(block, at, fields)) return false;   // malformed: nothing written
//
// A record is copied all or nothing: every field is read (inside the block) before any
// out-parameter is written. Texts go out up to their NUL and cut to the field's width less one
// byte (TextOut), or without trailing blanks into a buffer of the width plus one (TrimmedOut). A
// null out-parameter is skipped.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "dic_codec.h"

namespace lumvw {

enum class FieldKind : uint8_t { kU32, kText, kTrimmed };

struct OutField {
    FieldKind kind;
    size_t at;    // offset in the record
    size_t width; // texts: the field's width
    void* out;    // int32_t* for kU32, char* for texts
};

inline OutField U32Out(size_t at, int32_t* out) {
    return {FieldKind::kU32, at, 4, out};
}
inline OutField TextOut(size_t at, size_t width, char* out) {
    return {FieldKind::kText, at, width, out};
}
inline OutField TrimmedOut(size_t at, size_t width, char* out) {
    return {FieldKind::kTrimmed, at, width, out};
}

// Copies the record at `base` of `block`; false (nothing written) when a field lies outside it.
bool CopyRecord(const BlockReader& block, size_t base, const std::vector<OutField>& fields);
// Sets every out-parameter of `fields` to 0 or an empty text.
void ClearOuts(const std::vector<OutField>& fields);

} // namespace lumvw
