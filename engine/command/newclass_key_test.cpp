// The key counter from the library's load: the first command object of a process has key 1 and the
// work table LUMAGGA1, the next key 2, whatever class each is. A program of its own, so that no other
// test has built a command object before.
#include <gtest/gtest.h>

#include "command/aggcommand.h"
#include "command/newclass.h"

namespace {

TEST(CommandObjectFirstKey, CountsFromOneAcrossClasses) {
    CQDESAggCommand first;
    CQDEZNewClass second;
    LUMCString name;
    first.GetAggTableName(&name);
    EXPECT_EQ(first.GetKeyId(), 1u);
    EXPECT_STREQ(name, "LUMAGGA1");
    second.GetAggTableName(&name);
    EXPECT_EQ(second.GetKeyId(), 2u);
    EXPECT_STREQ(name, "LUMAGGA2");
}

} // namespace
