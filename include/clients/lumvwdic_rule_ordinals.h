// Export ordinals of LUMVWDIC_RULE_9000.
//
// The original library was looked up by name, but carried these ordinals. ELF exports by name, so
// the ordinals are kept here as data, for the test that every name listed resolves in the built
// library. Keep the table in ordinal order.
#pragma once

#include <cstdint>

namespace lumvwdic_rule {

struct ExportOrdinal {
    uint16_t ordinal;
    const char* name;
};

inline constexpr ExportOrdinal kExportOrdinals[] = {
    {1, "DICAPAddBaseRule"},
    {2, "DICAPGetSumObjExprRule"},
    {3, "DICAPMakeRuleCond"},
};

} // namespace lumvwdic_rule
