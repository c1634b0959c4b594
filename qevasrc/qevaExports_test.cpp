// The shared library exports the system's names by C linkage and hides everything else.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <string>

namespace {

// Looks names up through the loader, as a client would. The hidden list holds internal functions,
// for which dlsym must return NULL.
TEST(QevaExports, PublicNamesResolveAndInternalsStayHidden) {
    std::string path = std::string(QV_BUILD_DIR) + "/lib/libq7mzQeva.so";
    void* lib = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(lib, nullptr) << dlerror();
    for (const char* name : {"QevaLibLo_GetMsgBody", "QevaLibLo_BuildMessage", "QevaLibLo_BuildErrorMessage",
                             "qevaRlsOpelogOutPre", "qevaRlsOpelogOutPost"}) {
        EXPECT_NE(dlsym(lib, name), nullptr) << name;
    }
    // A name found here would have become part of the library's public interface, which clients
    // could start to depend on.
    for (const char* name : {"QevaLibLo_SetMessage", "qevaOpelogOut", "qevaBufIni", "qevaSysCallErrMsg"}) {
        EXPECT_EQ(dlsym(lib, name), nullptr) << name;
    }
    dlclose(lib);
}

}  // namespace
