// The built library exports every name of its ordinal table and nothing of its frame.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include "clients/lumvwdic_rule_ordinals.h"

namespace {

TEST(RuleExports, EveryOrdinalNameResolvesInTheLibrary) {
    void* library = dlopen(LUMVWDIC_RULE_LIBRARY_FILE, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    uint16_t expected = 1;
    for (const auto& entry : lumvwdic_rule::kExportOrdinals) {
        EXPECT_NE(dlsym(library, entry.name), nullptr) << entry.name;
        EXPECT_EQ(entry.ordinal, expected++) << "ordinals 1 to 3 in order";
    }
    EXPECT_EQ(expected, 4);
    EXPECT_EQ(dlsym(library, "_ZN13lumvwdic_rule9FreeChainEP6PUMCVTPv"), nullptr) << "the frame stays hidden";
    dlclose(library);
}

} // namespace
