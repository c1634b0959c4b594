// Export ordinals of LUMCSYSC32_9000.
//
// The original library was imported by ordinal. ELF exports by name, so the ordinals are kept here
// as data: for a bridge that hands entry points on by number, and for the test that every name
// listed resolves in the built library. Keep the table in ordinal order; add a row with each export.
#pragma once

#include <cstdint>

namespace lumc {

struct ExportOrdinal {
    uint16_t ordinal;
    const char* name;
};

inline constexpr ExportOrdinal kExportOrdinals[] = {
    {2, "ASGSG0"},
    {3, "LUMCHTTPCloseSession"},
    {4, "ASGSGH"},
    {5, "LUMCHTTPCom_Data"},
    {6, "LUMCHTTPCom_QD"},
    {7, "FRESG0"},
    {8, "LUMCHTTPConnect"},
    {9, "LUMCHTTPDisconnect"},
    {10, "LUMCHTTPFreeBuffer"},
    {11, "LUMCHTTPOpenSession"},
    {12, "RASSG0"},
    {13, "LUMCHTTPReceive_QD"},
    {14, "LUMCHTTPSend_QD"},
    {28, "PUMCJDBG"},
    {29, "PUMCJDMP"},
    {58, "EXCCMDX"},
    {60, "reqstr"},
    {61, "PUMCCICM"},
    {63, "PUMCCECO"},
    {64, "PUMCCTCM"},
    {68, "PUMCCLNG"},
    {69, "PUMCCSHT"},
    {71, "CVTCSZ"},
    {72, "PUMCJ006"},
    {78, "PUMCCRPA"},
    {79, "PUMCCSTD"},
    {80, "PUMCCAYT"},
    {82, "PUMCCMSG"},
    {83, "SendRequest"},
    {84, "WaitRequest"},
    {86, "PUMCCERR"},
    {89, "PUMCJ001"},
    {93, "XASGSG0"},
    {95, "XASGSGH"},
    {99, "EXCCMDN"},
    {100, "GetCurrentPath"},
    {101, "GETSG1"},
    {102, "SENDCMD"},
    {103, "WAITCMD"},
    {104, "SENDATTN"},
    {108, "DELSG1"},
    {109, "SetUseLanguageType"},
    {110, "GetUseLanguageType"},
    {113, "LumcErrorLog_Bug0"},
    {114, "LumcErrorLog_KestResource0"},
    {115, "LumcErrorLog_System0"},
    {116, "LumcErrorLog_Operation0"},
    {117, "LumcErrorLog_Note0"},
    {118, "LumcErrorLog_Dump0"},
    {119, "LumcErrorLog_Common"},
    {120, "PUMC_GetVersion"},
    {121, "LumcStart"},
    {122, "LumcStop"},
    {123, "LumcNoteAppKind"},
    {124, "LumcNoteUserStat"},
    {125, "LumcPermitForceKill"},
    {127, "LumcPermitForceKillState"},
    {128, "SENDATTN2"},
    {136, "LumcIdleKillStat"},
    {137, "CSYS_GetEnvSV"},
    {138, "LUMCSV_GetKestUserInfo"},
    {139, "LUMCSV_FreeKestUserInfo"},
    {141, "LUMCL_PutMemTrace"},
    {142, "LumcSetConnectionInfo"},
    {143, "LumcGetConnectionInfo"},
    {144, "LUMCBranding"},
    {145, "LUMCBranding_Num"},
    {146, "LUMC_GetUserList"},
};

// Exports whose ordinals are not recorded: imported by name only.
inline constexpr const char* kExportsByNameOnly[] = {
    "GETMG0", "GETMG1", "GETMG2", "GETMG3", "GETMG4", "GETMG5", "GETMG9", "PUMCM020",
    "LumcGetNextBlock", "LumcSetNextBlock",
};

}  // namespace lumc
