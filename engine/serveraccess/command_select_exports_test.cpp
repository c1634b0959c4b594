// The field-name, join, expression and condition methods are exported: a few of each source,
// engine and MFC forms, resolve by their C++ names in the shared library.
#include <dlfcn.h>
#include <gtest/gtest.h>

namespace {

TEST(SelectExportsTest, TheMethodsResolve) {
    void* library = dlopen(LUM_I_LIBRARY_FILE, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    const char* const names[] = {
        "_ZN12CQDEICommand18CreateWhereCommandEPvP20CQDEDRegisterMessage",
        "_ZN12CQDEICommand11EndFreeCondEPvP20CQDEDRegisterMessagei",
        "_ZN12CQDEICommand8MakeHintEPvP20CQDEDRegisterMessageiPKc",
        "_ZN12CQDEICommand13BeginFreeCondEPvP20CQDEDRegisterMessageRK7CString",
        "_ZN12CQDEICommand13SetCaseOptionEPvP20CQDEDRegisterMessageRK11CDWordArrayRK12CStringArrayRK10CUIntArray",
    };
    for (const char* name : names)
        EXPECT_NE(dlsym(library, name), nullptr) << name;
    dlclose(library);
}

} // namespace
