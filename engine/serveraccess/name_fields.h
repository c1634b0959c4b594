// The dictionary fields a method hands its caller's names in, and the checks that keep a name from
// being cut into another object's name: a name longer than its field is refused before anything is
// sent (0, nothing registered), by the layer's rule for names whose method does not say "cut".
#pragma once

#include <cstddef>

#include "access_frame.h"
#include "qualified_table.h"

namespace lumi {

// Field sizes in bytes, the NUL included.
inline constexpr size_t kNameField = 40;          // schema, table, summary object, condition names
inline constexpr size_t kRelativeNameField = 80;  // the relative name of a control point
inline constexpr size_t kTempTableTextField = 32768; // the third name of a work table

// `text` split into schema and table; false when either part does not fit its field.
inline bool SplitFitting(const char* text, QualifiedTable* out) {
    *out = SplitQualifiedTable(text);
    return out->schema.size() < kNameField && out->table.size() < kNameField;
}

// True when every text fits a field of `size` bytes.
template <class... Texts> bool AllFit(size_t size, const Texts&... texts) {
    return (TextFits(static_cast<const char*>(texts), size) && ...);
}

inline PUMCVT* Client(void* cv) {
    return static_cast<PUMCVT*>(cv);
}

} // namespace lumi
