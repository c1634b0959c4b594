// The built library exports every name of the ordinal table.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <set>

#include "lumcsysc_ordinals.h"

namespace {

// RTLD_NOW makes dlopen fail if the library has an unresolved function.
TEST(Exports, EveryOrdinalNameResolvesInTheLibrary) {
    void* library = dlopen(LUMC_LIBRARY_FILE, RTLD_NOW | RTLD_LOCAL);
    // Must stop the test here: with glibc a null handle means RTLD_DEFAULT, and dlsym would search
    // the whole process instead.
    ASSERT_NE(library, nullptr) << dlerror();
    std::set<uint16_t> ordinals;
    for (const auto& entry : lumc::kExportOrdinals) {
        EXPECT_NE(dlsym(library, entry.name), nullptr) << entry.name;
        // insert reports false in second for an ordinal already seen.
        EXPECT_TRUE(ordinals.insert(entry.ordinal).second) << "ordinal " << entry.ordinal << " twice";
    }
    for (const char* name : lumc::kExportsByNameOnly) {
        EXPECT_NE(dlsym(library, name), nullptr) << name;
    }
    EXPECT_EQ(dlsym(library, "_ZN4lumc11ConvertCodeESt17basic_string_viewIcSt11char_traitsIcEEiiPcmPm"), nullptr)
        << "internal functions stay hidden";
    dlclose(library);
}

}  // namespace
