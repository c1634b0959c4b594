// The descriptions, database kinds, routes and sort keys of CQDEIGetInfo resolve by their C++ names
// in the shared library: a method of each source, engine and MFC forms.
#include <dlfcn.h>
#include <gtest/gtest.h>

namespace {

TEST(DescriptionsExportsTest, OneMethodOfEachSourceResolves) {
    // RTLD_NOW binds every undefined function at load, so an unresolved dependency fails on the
    // next line and not at a later call. RTLD_LOCAL keeps the library's symbols out of the global
    // scope.
    void* library = dlopen(LUM_I_LIBRARY_FILE, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    // The mangled names include the parameter types: "i" is int, "j" unsigned int and "PKc" const
    // char*. Changing an int32_t parameter to uint32_t therefore breaks the lookup, although the
    // method keeps its name. Return types are not encoded for these methods, so a change there
    // goes unseen.
    const char* const names[] = {
        "_ZN12CQDEIGetInfo17GetDetailAggInfo2EPvP20CQDEDRegisterMessagejP10LUMCStringS4_S4_S4_S4_PiS5_S5_S4_S4_S4_"
        "S4_S4_S5_S5_S4_S5_S4_",
        "_ZN12CQDEIGetInfo28GetDetailAggInfoDataAllValueEPvP20CQDEDRegisterMessagejPKcS4_P7CStringS6_S6_S6_S6_PiS7_"
        "S7_S6_S6_S6_S6_S6_S7_S7_S6_S7_S6_",
        "_ZN12CQDEIGetInfo14GetDataColInfoEPvP20CQDEDRegisterMessageRK10LUMCStringPKcPjS8_S8_S8_",
        "_ZN12CQDEIGetInfo18GetDetailDataInfo2EPvP20CQDEDRegisterMessagePKcS4_P7CStringS6_PiS6_S7_S7_S6_S6_",
        "_ZN12CQDEIGetInfo18GetDetailGroupInfoEPvP20CQDEDRegisterMessageiiPKcS4_PiP10LUMCStringS7_S7_S7_S7_",
        "_ZN12CQDEIGetInfo15GetSchemaDBTypeEPvP20CQDEDRegisterMessagePKcPi",
        "_ZN12CQDEIGetInfo13GetRealSchemaEPvP20CQDEDRegisterMessageRK7CStringPS3_",
        "_ZN12CQDEIGetInfo12GetTableNameEPvP20CQDEDRegisterMessageiPcS3_",
        "_ZN12CQDEIGetInfo8GetRouteEPvP20CQDEDRegisterMessagejPKcS4_PiP12CStringArrayS7_S7_S7_S7_S7_S7_",
        "_ZN12CQDEIGetInfo15GetRouteFromOldEPvP20CQDEDRegisterMessagejPKcPiP10LUMCString",
        "_ZN12CQDEIGetInfo26GetSortKeyInfoDataAllValueEPvP20CQDEDRegisterMessagejPKcS4_P12CStringArrayP11CDWordArray"
        "S8_",
    };
    for (const char* name : names)
        EXPECT_NE(dlsym(library, name), nullptr) << name;
    dlclose(library);
}

} // namespace
