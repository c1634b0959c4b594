// Export ordinals of ZOVEDIZA.
//
// Scripting hosts bound the functions by name or by these ordinals. ELF exports by name, so the table
// is kept as data, for the test that every name in it resolves in the built library. SysFreeString and
// SysStringByteLen are exported by name beside it, outside the table.
#pragma once

#include <cstdint>

namespace zovediza {

struct ExportOrdinal {
    uint16_t ordinal;
    const char* name;
};

inline constexpr ExportOrdinal kExportOrdinals[] = {
    {1, "KestChangeCategory"},
    {2, "KestChangeConditionCP"},
    {3, "KestChangeConditionDI"},
    {4, "KestChangeCurrentMonth"},
    {5, "KestChangePeriod"},
    {6, "KestChangePeriodKind"},
    {7, "KestCloseCatalog"},
    {8, "KestCloseSession"},
    {9, "KestConnectBaseDBMS"},
    {10, "KestConnectOracle"},
    {11, "KestConnectRDA"},
    {12, "KestConnectResource"},
    {13, "KestConnectResourceNoAuth"},
    {14, "KestConnectSQLServer"},
    {15, "KestDownLoadData"},
    {16, "KestExecuteCatalog"},
    {17, "KestGetActiveDocPage"},
    {18, "KestGetCatalogInfo"},
    {19, "KestGetCategory"},
    {20, "KestGetCategoryNumber"},
    {21, "KestGetConditionDI"},
    {22, "KestGetControlPoint2"},
    {23, "KestGetControlPoint"},
    {24, "KestGetControlPointForTimeSpan"},
    {25, "KestGetControlPointNumber"},
    {26, "KestGetControlPointType"},
    {27, "KestGetDataItem2"},
    {28, "KestGetDataItem"},
    {29, "KestGetDataItemNumber"},
    {30, "KestGetDocPageNumber"},
    {31, "KestGetErrorCode"},
    {32, "KestGetErrorMessage"},
    {33, "KestGetFieldNumber"},
    {34, "KestGetMasterKind"},
    {35, "KestGetNameCP"},
    {36, "KestGetNameDI"},
    {37, "KestGetPeriod"},
    {38, "KestGetRecordData"},
    {39, "KestGetRecordNumber"},
    {40, "KestInvalidateExecution"},
    {41, "KestOpenCatalog"},
    {42, "KestOpenSession"},
    {43, "KestOpenSessionWithApinfo"},
    {44, "KestReloadCategory"},
    {45, "KestRemoveControlPoint"},
    {46, "KestRemoveDataItem"},
    {47, "KestSaveCatalog"},
    {48, "KestSaveData"},
    {49, "KestSetActiveDocPage"},
    {50, "KestSetBaseDateCP"},
    {51, "KestSetBaseDateDI"},
    {52, "KestTerminateDL"},
    {53, "KestIsSessionOpened"},
};

// Exported by name only.
inline constexpr const char* kBstrExports[] = {"SysFreeString", "SysStringByteLen"};

} // namespace zovediza
