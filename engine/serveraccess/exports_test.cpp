// The classes of LUM_I_9000 are exported whole: their methods resolve by their C++ names in the
// shared library (GetMessageA keeps its Windows suffix), and loading it runs nothing of ours.
#include <dlfcn.h>
#include <gtest/gtest.h>

namespace {

// Loads the shared library at run time and looks up each listed name in it, so a method that is
// renamed, moved or given other parameters fails here under its old name.
TEST(ExportsTest, EveryMethodResolves) {
    // RTLD_NOW resolves the library's own references at load, so a missing dependency fails here
    // and not at a later call. RTLD_LOCAL keeps its names out of the global scope, so lookups go
    // through the handle.
    void* library = dlopen(LUM_I_LIBRARY_FILE, RTLD_NOW | RTLD_LOCAL);
    // The test must stop on a null handle, which dlsym may take as the default search scope.
    ASSERT_NE(library, nullptr) << dlerror();
    // Parameter types are part of a mangled name, so the LUMCString and CString overloads need an
    // entry each; a changed return type would go unnoticed.
    const char* const names[] = {
        "_ZN20CQDEDRegisterMessageC1Ev",
        "_ZN20CQDEDRegisterMessageC1ERKS_",
        "_ZN20CQDEDRegisterMessageaSERKS_",
        "_ZN20CQDEDRegisterMessage15RegisterMessageEPiPKcS2_i",
        "_ZN20CQDEDRegisterMessage12ClearMessageEv",
        "_ZN20CQDEDRegisterMessage11GetMessageAEv",
        "_ZN12CQDEIGetInfo11GetEnvValueEPvP20CQDEDRegisterMessageRK10LUMCStringPS3_",
        "_ZN12CQDEIGetInfo11GetEnvValueEPvP20CQDEDRegisterMessageRK7CStringPS3_",
        "_ZN12CQDEIGetInfo15SetDicExclusionEPvP20CQDEDRegisterMessagePiii",
        "_ZN12CQDEIGetInfo16StartPartialModeEPvP20CQDEDRegisterMessagei",
        "_ZN12CQDEIGetInfo14IsDataAllValueEj",
        "_ZN12CQDEIMessage19OpenReceivedMessageEPvP20CQDEDRegisterMessageiPi",
        "_ZN12CQDEIMessage19ReadReceivedMessageEPvP20CQDEDRegisterMessageP10LUMCStringS4_",
        "_ZN12CQDEIMessage19ReadReceivedMessageEPvP20CQDEDRegisterMessageP7CStringS4_",
        "_ZN12CQDEIMessage20CloseReceivedMessageEPvP20CQDEDRegisterMessage",
        "_ZN19CQDEIDictionaryInfoC1Ev",
        "_ZN19CQDEIDictionaryInfoC1ERKS_",
        "_ZN19CQDEIDictionaryInfoaSERKS_",
        "_ZN19CQDEIDictionaryInfoD1Ev",
        "_ZN19CQDEIDictionaryInfo19SetDictionaryStatusEPvP20CQDEDRegisterMessagei",
        "_ZN19CQDEIDictionaryInfo19GetDictionaryStatusEPvP20CQDEDRegisterMessagePi",
        "_ZN19CQDEIDictionaryInfo18FreeDictionaryInfoEPvP20CQDEDRegisterMessage",
    };
    for (const char* name : names)
        EXPECT_NE(dlsym(library, name), nullptr) << name;
    dlclose(library);
}

} // namespace
