#include "machine_root.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "standin_files.h"
#include "testing/outside_tool.h"
#include "testing/scoped_machine_root.h"

namespace qv::platform {
namespace {

// Sets or clears environment variables for its lifetime and puts the earlier values back.
class ScopedVariables {
public:
    ~ScopedVariables() {
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
            if (it->second)
                setenv(it->first.c_str(), it->second->c_str(), 1);
            else
                unsetenv(it->first.c_str());
        }
    }
    void Set(const std::string& name, const char* value) {
        const char* old = std::getenv(name.c_str());
        saved_.emplace_back(name, old != nullptr ? std::optional<std::string>(old) : std::nullopt);
        if (value != nullptr)
            setenv(name.c_str(), value, 1);
        else
            unsetenv(name.c_str());
    }

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST(MachineRoot, ComesFromTheVariable) {
    ScopedVariables variables;
    variables.Set(kMachineRootVariable, "/some/where//");
    EXPECT_EQ(MachineRoot(), "/some/where");
    EXPECT_EQ(MachinePath("registry.txt"), "/some/where/registry.txt");
    EXPECT_EQ(MachinePath("/eventlog/qvezr.log"), "/some/where/eventlog/qvezr.log");
}

TEST(MachineRoot, DefaultAppliesWithoutTheVariable) {
    ScopedVariables variables;
    variables.Set(kMachineRootVariable, nullptr);
    EXPECT_EQ(MachineRoot(), kDefaultMachineRoot);
    variables.Set(kMachineRootVariable, "");
    EXPECT_EQ(MachineRoot(), kDefaultMachineRoot);
}

// Test programs start on an empty guard root of their own instead of the real machine state.
TEST(DefaultRootGuard, TestProgramsStartOffTheDefaultRoot) {
    const std::string root = MachineRoot();
    EXPECT_NE(root, kDefaultMachineRoot);
    EXPECT_TRUE(std::filesystem::is_directory(root)) << root;
    EXPECT_TRUE(std::filesystem::is_empty(root)) << root;
}

// Run only as a child of the case below: a case without a root of its own that writes machine state.
TEST(DefaultRootGuardProbe, DISABLED_WritesWithoutARootOfItsOwn) {
    ASSERT_NE(MachineRoot(), kDefaultMachineRoot) << "the guard must be in place before anything is written";
    ASSERT_TRUE(AppendStandinLine("eventlog", "probe.log", "written without a root"));
}

// And one that leaves the variable cleared, so that the cases after it would fall back on the default.
TEST(DefaultRootGuardProbe, DISABLED_LeavesTheVariableCleared) {
    unsetenv(kMachineRootVariable);
}

TEST(DefaultRootGuard, ACaseWritingBelowTheDefaultRootOrClearingTheVariableFails) {
    ScopedVariables variables;
    // The child starts as a test program started from a shell: no root chosen, no shards.
    for (const char* name : {kMachineRootVariable, "GTEST_TOTAL_SHARDS", "GTEST_SHARD_INDEX"})
        variables.Set(name, nullptr);
    const qv::testing::ToolResult result =
        qv::testing::RunTool({std::filesystem::read_symlink("/proc/self/exe").string(),
                              "--gtest_also_run_disabled_tests", "--gtest_filter=DefaultRootGuardProbe.*"});
    EXPECT_EQ(result.status, 1) << result.out << result.err;
    EXPECT_NE(result.out.find("wrote below the default machine root"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("eventlog/probe.log"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("[  FAILED  ] DefaultRootGuardProbe.DISABLED_WritesWithoutARootOfItsOwn"),
              std::string::npos)
        << result.out;
    EXPECT_NE(result.out.find("QV_MACHINE_ROOT was left unset"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("[  FAILED  ] DefaultRootGuardProbe.DISABLED_LeavesTheVariableCleared"),
              std::string::npos)
        << result.out;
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
        EXPECT_EQ(MachineRoot(), first_path); // the outer root is back
    }
    EXPECT_FALSE(std::filesystem::exists(first_path));
}

} // namespace
} // namespace qv::platform
