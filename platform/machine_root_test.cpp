#include "machine_root.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "testing/scoped_machine_root.h"

namespace qv::platform {
namespace {

TEST(MachineRoot, ComesFromTheVariable) {
    setenv(kMachineRootVariable, "/some/where//", 1);
    EXPECT_EQ(MachineRoot(), "/some/where");
    EXPECT_EQ(MachinePath("registry.txt"), "/some/where/registry.txt");
    EXPECT_EQ(MachinePath("/eventlog/qvezr.log"), "/some/where/eventlog/qvezr.log");
    unsetenv(kMachineRootVariable);
}

TEST(MachineRoot, DefaultAppliesWithoutTheVariable) {
    unsetenv(kMachineRootVariable);
    EXPECT_EQ(MachineRoot(), kDefaultMachineRoot);
    setenv(kMachineRootVariable, "", 1);
    EXPECT_EQ(MachineRoot(), kDefaultMachineRoot);
    unsetenv(kMachineRootVariable);
}

TEST(MachineRoot, EachFixtureGetsItsOwnRootWhichIsRemovedAfterwards) {
    std::string first_path;
    std::string second_path;
    {
        testing::ScopedMachineRoot first;
        first_path = first.path();
        EXPECT_EQ(MachineRoot(), first_path);
        first.WriteFile("eventlog/qvezr.log", "line\n");
        {
            testing::ScopedMachineRoot second;
            second_path = second.path();
            EXPECT_EQ(MachineRoot(), second_path);
            EXPECT_NE(first_path, second_path);
        }
        EXPECT_FALSE(std::filesystem::exists(second_path));
        EXPECT_EQ(MachineRoot(), first_path);  // the outer root is back
    }
    EXPECT_FALSE(std::filesystem::exists(first_path));
}

}  // namespace
}  // namespace qv::platform
