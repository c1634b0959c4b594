// The built library exports the eleven functions by name and nothing of its frame.
#include <dlfcn.h>
#include <gtest/gtest.h>

namespace {

TEST(DbapExports, TheElevenFunctionsResolveAndTheFrameStaysHidden) {
    void* library = dlopen(LUMVW_DBAP_LIBRARY_FILE, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    for (const char* name : {"DBAPBGNTRN", "DBAPCHKDB", "DBAPCHKTBL", "DBAPCNTSEL", "DBAPINFSEL", "DBAPOPNITB",
                             "DBAPREDREC", "DBAPCLSITB", "DBAPENDTRN", "DBAPINFSELEX", "DBAPOPNITBEX"})
        EXPECT_NE(dlsym(library, name), nullptr) << name;
    EXPECT_EQ(dlsym(library, "_ZN10lumvw_dbap9FreeChainEP6PUMCVTPv"), nullptr) << "the frame stays hidden";
    dlclose(library);
}

} // namespace
