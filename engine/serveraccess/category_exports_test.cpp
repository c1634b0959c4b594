// The category-block, category-code and category-list methods are exported: engine and MFC forms
// resolve by their C++ names in the shared library.
#include <dlfcn.h>
#include <gtest/gtest.h>

namespace {

TEST(CategoryExportsTest, TheMethodsResolve) {
    // RTLD_NOW binds the library's undefined functions at load, so a missing one fails here with
    // its name in dlerror instead of at a later call.
    void* library = dlopen(LUM_I_LIBRARY_FILE, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    // Mangled names spell out the parameter types, so changing a parameter breaks the lookup even
    // when the method's name stays. 7CString marks an MFC form and 10LUMCString an engine form;
    // each number is the length of the name after it.
    const char* const names[] = {
        "_ZN12CQDEICommand16CreateCodebyInfoEPvP20CQDEDRegisterMessagePKcjS4_j",
        "_ZN12CQDEICommand19ChangeCodebyInfoMasEPvP20CQDEDRegisterMessagejPKcS4_jS4_jRK9CPtrArrayRK10CUIntArray",
        "_ZN12CQDEICommand20ChangeCodeByInfoTimeEPvP20CQDEDRegisterMessagejPKc16DICCloseDateInfoj11DICDateInfoS6_jjS6_"
        "RK10LUMCStringjS6_S9_iii",
        "_ZN12CQDEICommand15GetCategoryCodeEPvP20CQDEDRegisterMessageRK7CStringiiPS3_PiS7_",
        "_ZN12CQDEICommand13GetDispColFldEPvP20CQDEDRegisterMessageRK11CDWordArrayRK12CStringArrayPKcS5_S8_"
        "RK10CUIntArrayPK11DICDateInfoPS6_",
        "_ZN12CQDEIGetInfo11GetCateInfoEPvP20CQDEDRegisterMessageRK11CDWordArrayjiiRK7CStringPS3_"
        "P9CPtrArrayP12CStringArrayP10CWordArray",
        "_ZN12CQDEIGetInfo12MakeCategoryERK10LUMCStringP9LUMCArrayImmEPS3_IPvS6_EPS3_IS0_S2_EPS3_IttE",
        "_ZN12CQDEIGetInfo20GetViewIDTimeFromOldEPvP20CQDEDRegisterMessagejjPjS3_",
        "_ZN12CQDEIGetInfo23GetCategoryTimeTemplateEPvP20CQDEDRegisterMessageiiP9LUMCArrayImmEPS3_I10LUMCStringRKS6_"
        "EPS3_IjjE",
    };
    // Non-fatal, so one run lists every name that does not resolve.
    for (const char* name : names)
        EXPECT_NE(dlsym(library, name), nullptr) << name;
    dlclose(library);
}

} // namespace
