// Export ordinals of LUMH_9000, the table writer (lumh.h).
//
// The original library was imported by ordinal. ELF exports by name, so the ordinals are kept here
// as data, for a bridge that hands entry points on by number and for the test that every name listed
// resolves in the built library. Keep the table in ordinal order.
#pragma once

#include <cstdint>

namespace lumh {

struct ExportOrdinal {
    uint16_t ordinal;
    const char* name;
};

inline constexpr ExportOrdinal kExportOrdinals[] = {
    {1, "PUMH1_SJ_EndMemoryMode"},
    {2, "PUMHICLS2"},
    {3, "PUMHIWRT2"},
    {4, "PUMH1_SJ_StartMemoryMode"},
    {5, "HI2FLT"},
    {6, "HI2INT"},
    {7, "PUMHIOPN2"},
    {8, "GetTextLineNumber"},
};

} // namespace lumh
