// The group-member, display-column, all-value, schema-list and date-aggregation methods of
// CQDEIDictionaryInfo and the layout checks resolve by their C++ names in the shared library.
#include <dlfcn.h>
#include <gtest/gtest.h>

namespace {

TEST(LayoutListsExportsTest, EveryMethodResolves) {
    // RTLD_NOW binds the library's undefined functions at load, so a missing dependency shows up
    // here and not at a later call. RTLD_LOCAL keeps its symbols out of the global lookup, and the
    // test reaches them through the handle.
    void* library = dlopen(LUM_I_LIBRARY_FILE, RTLD_NOW | RTLD_LOCAL);
    // Stops the test on a failed load, because the lookups below need a valid handle.
    ASSERT_NE(library, nullptr) << dlerror();
    // These are mangled names of the Itanium C++ ABI, which encode class, method and parameter
    // types but not the return type. Changing a parameter from unsigned long (m) to unsigned int
    // (j) gives another symbol, and the old name no longer resolves. Overloads on the LUMC and the
    // MFC containers are separate symbols and need an entry each. Neighbouring literals without a
    // comma between them form one name.
    const char* const names[] = {
        "_ZN12CQDEIGetInfo14CheckDataPointEPvP20CQDEDRegisterMessageRK9LUMCArrayI10LUMCStringRKS4_ES9_PS3_ImmE",
        "_ZN12CQDEIGetInfo15CheckAdminPointEPvP20CQDEDRegisterMessageRK9LUMCArrayImmEPKcRKS3_I10LUMCStringRKS9_ES"
        "6_PS4_",
        "_ZN13CQDEICheckCol8CheckColEPvP20CQDEDRegisterMessageRK11CDWordArrayRK12CStringArrayPKcP10CUIntArrayPS3_"
        "PS6_SE_SD_SE_",
        "_ZN13CQDEICheckCol8CheckColEPvP20CQDEDRegisterMessageRK9LUMCArrayImmERKS3_I10LUMCStringRKS7_EPKcPS3_IjjE"
        "PS4_PSA_SI_SH_SI_",
        "_ZN19CQDEIDictionaryInfo10GetDispColEPvP20CQDEDRegisterMessagejP12CStringArrayP10CUIntArrayP11CDWordArra"
        "y",
        "_ZN19CQDEIDictionaryInfo10GetDispColEPvP20CQDEDRegisterMessagejP9LUMCArrayI10LUMCStringRKS4_EPS3_IjjEPS3"
        "_ImmE",
        "_ZN19CQDEIDictionaryInfo11EvalDateAggEPvP20CQDEDRegisterMessagePiR10LUMCStringS5_R9LUMCArrayIjjES8_RS6_I"
        "mmERS6_IS4_RKS4_E",
        "_ZN19CQDEIDictionaryInfo11EvalDateAggEPvP20CQDEDRegisterMessagePiR7CStringS5_R10CUIntArrayS7_R11CDWordAr"
        "rayR12CStringArray",
        "_ZN19CQDEIDictionaryInfo13GetAdminPointEPvP20CQDEDRegisterMessagejP12CStringArrayP10CUIntArrayP11CDWordA"
        "rrayS6_S8_P10CWordArrayS8_S6_",
        "_ZN19CQDEIDictionaryInfo13GetAdminPointEPvP20CQDEDRegisterMessagejP9LUMCArrayI10LUMCStringRKS4_EPS3_IjjE"
        "PS3_ImmESA_SC_PS3_IttESC_SA_",
        "_ZN19CQDEIDictionaryInfo13GetSchemaListEPvP20CQDEDRegisterMessagei10LUMCStringiP9LUMCArrayIS3_RKS3_ES8_S"
        "8_S8_",
        "_ZN19CQDEIDictionaryInfo13GetSchemaListEPvP20CQDEDRegisterMessagei7CStringiP12CStringArrayS5_S5_S5_",
        "_ZN19CQDEIDictionaryInfo14GetDispColTimeEPvP20CQDEDRegisterMessagejP12CStringArrayP10CUIntArrayP11CDWord"
        "ArrayS8_",
        "_ZN19CQDEIDictionaryInfo14GetDispColTimeEPvP20CQDEDRegisterMessagejP9LUMCArrayI10LUMCStringRKS4_EPS3_Ijj"
        "EPS3_ImmESC_",
        "_ZN19CQDEIDictionaryInfo17GetDataAllValueIDEPvP20CQDEDRegisterMessagePKcS4_S4_PjP10LUMCString",
        "_ZN19CQDEIDictionaryInfo19GetDataAllValueInfoEPvP20CQDEDRegisterMessagePKcS4_S4_PjP10LUMCStringPiS7_S8_S"
        "8_PtS8_",
        "_ZN19CQDEIDictionaryInfo19GetDataAllValueInfoEPvP20CQDEDRegisterMessagePKcS4_S4_PjP7CStringPiS7_S8_S8_Pt"
        "S8_",
        "_ZN19CQDEIDictionaryInfo22GetDispColDataAllValueEPvP20CQDEDRegisterMessagejPKcS4_P9LUMCArrayI10LUMCStrin"
        "gRKS6_EPS5_IjjEPS5_ImmE",
    };
    // A name that is not found does not end the loop, so one run reports every missing method.
    for (const char* name : names)
        EXPECT_NE(dlsym(library, name), nullptr) << name;
    dlclose(library);
}

} // namespace
