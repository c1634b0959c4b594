/*
 * Checks how the temporary folder is picked from TMPDIR and how uniquely named files are made. The
 * fixture saves the variable before a case and puts it back afterwards, because the environment is
 * shared by the whole process. The cases can therefore set or unset it freely, and the files they
 * make go into a folder that is removed with the fixture.
 */
#include "temp_folder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "testing/scoped_machine_root.h"

namespace qv::platform {
namespace {

class TempFolderTest : public ::testing::Test {
protected:
    TempFolderTest() {
        if (const char* value = std::getenv(kTempFolderVariable)) {
            previous_ = value;
        }
    }
    ~TempFolderTest() override {
        // A variable that was unset has to be unset again; an empty value would be a different
        // environment.
        if (previous_) {
            setenv(kTempFolderVariable, previous_->c_str(), 1);
        } else {
            unsetenv(kTempFolderVariable);
        }
    }
    std::optional<std::string> previous_;
    qv::testing::TempDir dir_;
};

TEST_F(TempFolderTest, ComesFromTheVariableWithinTheLimit) {
    // One slash and 259 letters make exactly 260 bytes, the longest name still accepted; the last
    // case adds a letter for 261.
    const std::string at_limit = "/" + std::string(kMaxTempFolder - 1, 'd');
    struct Case {
        std::optional<std::string> variable;
        std::optional<std::string> folder;
    } const cases[] = {
        {std::nullopt, "/tmp"},         {"", "/tmp"}, {"/some/where", "/some/where"}, {at_limit, at_limit},
        {at_limit + "e", std::nullopt}, // too long is a failure, not /tmp
    };
    for (const Case& c : cases) {
        if (c.variable) {
            setenv(kTempFolderVariable, c.variable->c_str(), 1);
        } else {
            unsetenv(kTempFolderVariable);
        }
        EXPECT_EQ(TempFolder(), c.folder) << c.variable.value_or("(unset)").size();
    }
}

TEST_F(TempFolderTest, CreatesNewEmptyFilesWithThePrefix) {
    const auto first = CreateTempFile(dir_.path(), "LUM");
    // A folder given with a trailing slash must lead to the same parent folder as one without.
    const auto second = CreateTempFile(dir_.path() + "/", "LUM");
    ASSERT_TRUE(first && second);
    EXPECT_NE(*first, *second);
    for (const std::string& name : {*first, *second}) {
        const std::filesystem::path path(name);
        EXPECT_EQ(path.parent_path(), std::filesystem::path(dir_.path()));
        EXPECT_EQ(path.filename().string().rfind("LUM", 0), 0u) << name;
        EXPECT_EQ(std::filesystem::file_size(path), 0u);
    }
    EXPECT_FALSE(CreateTempFile(dir_.Path("missing"), "LUM"));
}

} // namespace
} // namespace qv::platform
