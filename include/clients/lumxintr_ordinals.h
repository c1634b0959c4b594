// Export ordinals of LUMXINTR_9000.
//
// The server access layer imported the two exports by ordinal. ELF exports by name, so the ordinals
// are kept here as data, for the test that every name listed resolves in the built library.
#pragma once

#include <cstdint>

namespace lumxintr {

struct ExportOrdinal {
    uint16_t ordinal;
    const char* name;
};

inline constexpr ExportOrdinal kExportOrdinals[] = {
    {1, "IsInstalledChartLoomix"},
    {2, "ChartLoomix"},
};

} // namespace lumxintr
