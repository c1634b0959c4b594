// The built library exports every name of its ordinal table and nothing of its frame.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <set>

#include "lumvw_ordinals.h"

namespace {

// The list must stay strictly ascending, which also makes each ordinal unique; the set only gives
// a repeat its own message.
TEST(Exports, EveryOrdinalAndNameResolvesInTheLibrary) {
    // RTLD_NOW binds every function reference at load, so an unresolved one fails here with its
    // dlerror text.
    void* library = dlopen(LUMVW_LIBRARY_FILE, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    std::set<uint16_t> ordinals;
    // Starting from 0 makes an ordinal of 0 fail the first comparison.
    uint16_t previous = 0;
    for (const auto& entry : lumvw::kExportOrdinals) {
        EXPECT_NE(dlsym(library, entry.name), nullptr) << entry.name;
        EXPECT_TRUE(ordinals.insert(entry.ordinal).second) << "ordinal " << entry.ordinal << " twice";
        EXPECT_GT(entry.ordinal, previous) << "the table is kept in ordinal order";
        previous = entry.ordinal;
    }
    for (const char* name : lumvw::kExportsByNameOnly)
        EXPECT_NE(dlsym(library, name), nullptr) << name;
    EXPECT_EQ(dlsym(library, "_ZN5lumvw19DICAPFreeBlockChainEP6PUMCVTPv"), nullptr) << "the frame stays hidden";
    dlclose(library);
}

} // namespace
