// The command objects, the operation log and the date methods are exported whole: a method of each
// class and source resolves by its C++ name in the shared library (the MFC forms included).
#include <dlfcn.h>
#include <gtest/gtest.h>

namespace {

TEST(CommandExportsTest, OneMethodOfEachPartResolves) {
    void* library = dlopen(LUM_I_LIBRARY_FILE, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    const char* const names[] = {
        "_ZN12CQDEICommandC1Ev",
        "_ZN12CQDEICommandD1Ev",
        "_ZN12CQDEICommand12BeginAggInfoEPvP20CQDEDRegisterMessage",
        "_ZN12CQDEICommand17SetResultColInfoXEPvP20CQDEDRegisterMessageRK7CStringS5_RK12CStringArrayRK10CUIntArray"
        "S8_S8_SB_",
        "_ZN12CQDEICommand20GetExistingTempTableEPvP20CQDEDRegisterMessageP12CStringArrayS4_S4_S4_P11CDWordArray"
        "S6_S6_",
        "_ZN17CQDEICommandMerge13BeginMergeAggEPvP20CQDEDRegisterMessagei",
        "_ZN8CQDEILog14BeginOperationEPvP20CQDEDRegisterMessageiiPK17DICOpeInfo_LayoutiS0_",
        "_ZTV8CQDEILog",
        "_ZN12CQDEIGetInfo15GetCurrentMonthEPvP20CQDEDRegisterMessagePiS3_",
        "_ZN12CQDEIGetInfo8EditTimeEiP7CString",
    };
    for (const char* name : names)
        EXPECT_NE(dlsym(library, name), nullptr) << name;
    dlclose(library);
}

} // namespace
