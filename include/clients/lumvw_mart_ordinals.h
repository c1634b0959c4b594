// Export ordinals of LUMVW_MART_9000.
//
// The server access layer imported these entry points by ordinal. ELF exports by name, so the
// ordinals are kept here as data: for a bridge that hands entry points on by number, and for the
// test that every name listed resolves in the built library. Keep the table in ordinal order; add a
// row with each export.
#pragma once

#include <cstdint>

namespace lumvw_mart {

struct ExportOrdinal {
    uint16_t ordinal;
    const char* name;
};

inline constexpr ExportOrdinal kExportOrdinals[] = {
    {1, "DICAPIsDatamartCreated"},
    {2, "DICAPCreateDatamart"},
    {4, "DICAPCreateDatamart_V21L20"},
    {5, "DICAPInfSchemaEx"},
    {6, "DICAPInfDBSpaceEx"},
    {7, "DICAPInfDatabaseEx"},
    {8, "DICAPInfTableEx"},
    {9, "DICAPLogoutEssbase"},
    {10, "DICAPCreateEssbaseCube"},
    {11, "DICAPLoginEssbase"},
    {12, "DICAPGetEssbaseAppList"},
    {13, "DICAPGetEssbaseDbsList"},
    {14, "DICAPCreateEssbaseCube_1"},
    {15, "DICAPCreateEssbaseCube_2"},
    {83, "DICAPCreateDatamart_V30L20"},
    {84, "DICAPCreateDatamart_V40L10"},
    {89, "DICAPCreateDatamart_V60L10"},
    {90, "DICAPInfMartSchema"},
    {91, "DICAPCreatePowerCube"},
    {92, "DICAPCreateXML"},
};

} // namespace lumvw_mart
