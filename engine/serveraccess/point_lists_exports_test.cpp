// The join-tree, parent-point and data-item methods of CQDEIDictionaryInfo resolve by their C++
// names in the shared library.
#include <dlfcn.h>
#include <gtest/gtest.h>

namespace {

// Looks up mangled names, so a changed parameter type fails the test even when the method name
// stays. In these names _ZN19CQDEIDictionaryInfo7processEiii reads as process(int, int, int).
// Return types are not part of such names, so a change there goes unnoticed.
TEST(PointListsExportsTest, EveryMethodResolves) {
    // RTLD_NOW binds the library's undefined functions at load, so one that cannot be resolved
    // fails here and not at a later call.
    void* library = dlopen(LUM_I_LIBRARY_FILE, RTLD_NOW | RTLD_LOCAL);
    // Must stop the test: on glibc a null handle equals RTLD_DEFAULT, and dlsym would then search
    // the whole process instead of this library.
    ASSERT_NE(library, nullptr) << dlerror();
    // Most methods appear twice, once taking the named array classes such as CDWordArray and once
    // taking LUMCArray templates; both overloads must stay exported. Adjacent literals join into
    // one name, so the comma alone ends an entry.
    const char* const names[] = {
        "_ZN19CQDEIDictionaryInfo10GetDataColEPvP20CQDEDRegisterMessagejP11CDWordArrayP12CStringArrayP10CUIntArrayS6_"
        "S6_S6_S6_S8_S8_j",
        "_ZN19CQDEIDictionaryInfo10GetDataColEPvP20CQDEDRegisterMessagejP9LUMCArrayImmEPS3_I10LUMCStringRKS6_EPS3_"
        "IjjESA_SA_SA_SA_SC_SC_j",
        "_ZN19CQDEIDictionaryInfo13GetDataColRxBEPvP20CQDEDRegisterMessagePKcP11CDWordArrayP12CStringArrayP10CUIntArray"
        "S8_S8_S8_S8_SA_SA_",
        "_ZN19CQDEIDictionaryInfo13GetDataColRxBEPvP20CQDEDRegisterMessagePKcP9LUMCArrayImmEPS5_I10LUMCStringRKS8_EPS5_"
        "IjjESC_SC_SC_SC_SE_SE_",
        "_ZN19CQDEIDictionaryInfo14GetParentPointEPvP20CQDEDRegisterMessagejP12CStringArrayP10CUIntArrayP11CDWordArrayS"
        "6_S8_P10CWordArrayS8_S6_",
        "_ZN19CQDEIDictionaryInfo14GetParentPointEPvP20CQDEDRegisterMessagejP9LUMCArrayI10LUMCStringRKS4_EPS3_IjjEPS3_"
        "ImmESA_SC_PS3_IttESC_SA_",
        "_ZN19CQDEIDictionaryInfo16GetDataColNarrowEPvP20CQDEDRegisterMessagePK12CStringArrayS5_iPKcP11CDWordArrayPS3_"
        "SA_j",
        "_ZN19CQDEIDictionaryInfo16GetDataColNarrowEPvP20CQDEDRegisterMessagePK9LUMCArrayI10LUMCStringRKS4_ES9_iPKcPS3_"
        "ImmEPS7_SE_j",
        "_ZN19CQDEIDictionaryInfo17GetAdminPointJoinEPvP20CQDEDRegisterMessageRK12CStringArrayP11CDWordArrayPS3_"
        "P10CUIntArrayS7_SA_S7_P10CWordArrayS7_S7_S7_SA_",
        "_ZN19CQDEIDictionaryInfo17GetAdminPointJoinEPvP20CQDEDRegisterMessageRK9LUMCArrayI10LUMCStringRKS4_EPS3_"
        "ImmEPS7_PS3_IjjESB_SE_SB_PS3_IttESB_SB_SB_SE_",
        "_ZN19CQDEIDictionaryInfo17GetDataColJoinAllEPvP20CQDEDRegisterMessagejPKcjP11CDWordArrayP12CStringArrayS8_S8_"
        "S8_S8_P10CUIntArraySA_S6_S8_",
        "_ZN19CQDEIDictionaryInfo17GetDataColJoinAllEPvP20CQDEDRegisterMessagejPKcjP9LUMCArrayImmEPS5_"
        "I10LUMCStringRKS8_ESC_SC_SC_SC_PS5_IjjESE_S7_SC_",
        "_ZN19CQDEIDictionaryInfo29GetAdminPointJoinFromPathNameEPvP20CQDEDRegisterMessagejRK12CStringArrayS5_"
        "P11CDWordArrayPS3_P9CPtrArrayP10CUIntArrayS7_SC_S7_P10CWordArrayS7_S7_S7_SC_S8_",
        "_ZN19CQDEIDictionaryInfo29GetAdminPointJoinFromPathNameEPvP20CQDEDRegisterMessagejRK9LUMCArrayI10LUMCStringRKS"
        "4_ES9_PS3_ImmEPS7_PS3_IS0_S0_EPS3_IjjESB_SG_SB_PS3_IttESB_SB_SB_SG_SC_",
        "_ZN19CQDEIDictionaryInfo32GetAdminPointJoinFromOnePathNameEPvP20CQDEDRegisterMessagejRK10LUMCStringS5_"
        "P9LUMCArrayImmEPS6_IS3_S5_ESA_PS6_IjjES8_SC_S8_PS6_IttES8_S8_S8_SC_",
        "_ZN19CQDEIDictionaryInfo6IsTermEiiR9LUMCArrayImmE",
        "_ZN19CQDEIDictionaryInfo7processEiii",
    };
    // EXPECT keeps the loop going, so one run reports every missing name.
    for (const char* name : names)
        EXPECT_NE(dlsym(library, name), nullptr) << name;
    dlclose(library);
}

} // namespace
