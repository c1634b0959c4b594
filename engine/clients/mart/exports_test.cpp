// The built library exports every name of its ordinal table and nothing of its frame.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <set>

#include "clients/lumvw_mart_ordinals.h"

namespace {

TEST(MartExports, EveryOrdinalNameResolvesInTheLibrary) {
    // RTLD_NOW binds every undefined symbol at once, so a missing dependency fails here and not at
    // a later call.
    void* library = dlopen(LUMVW_MART_LIBRARY_FILE, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    std::set<uint16_t> ordinals;
    // Starting from 0 also makes the first ordinal at least 1.
    uint16_t previous = 0;
    for (const auto& entry : lumvw_mart::kExportOrdinals) {
        EXPECT_NE(dlsym(library, entry.name), nullptr) << entry.name;
        EXPECT_TRUE(ordinals.insert(entry.ordinal).second) << "ordinal " << entry.ordinal << " twice";
        EXPECT_GT(entry.ordinal, previous) << "the table is kept in ordinal order";
        previous = entry.ordinal;
    }
    // The count is fixed, so adding or removing a table entry means changing it here as well.
    EXPECT_EQ(ordinals.size(), 20u);
    EXPECT_EQ(dlsym(library, "_ZN10lumvw_mart9FreeChainEP6PUMCVTPv"), nullptr) << "the frame stays hidden";
    dlclose(library);
}

} // namespace
