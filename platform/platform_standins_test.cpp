// Profile files named without a folder: found in the profile folder without regard to letter case.
#include "platform_standins.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "scoped_machine_root.h"

namespace {

TEST(ProfileFileTest, ABareNameFindsTheFileWhateverItsLetterCase) {
    qv::testing::ScopedMachineRoot root;
    root.WriteFile("windows/Zovediz.ini", "[SystemDefault]\r\nDecimalMaxDegit=15\r\n");

    EXPECT_EQ(lumc::ReadProfileString("ZovEdiz.ini", "SystemDefault", "DecimalMaxDegit", "38", 16), "15");
    ASSERT_TRUE(lumc::WriteProfileString("ZOVEDIZ.INI", "Change-Host", "File", "/a"));
    EXPECT_EQ(lumc::ReadProfileString("Zovediz.ini", "change-host", "file", "", 16), "/a")
        << "the write went into the one existing file";

    // A new file takes the spelling given; a name with a folder is taken as it is.
    ASSERT_TRUE(lumc::WriteProfileString("NewFile.ini", "S", "K", "1"));
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(root.Path("windows")))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"NewFile.ini", "Zovediz.ini"}));
    EXPECT_EQ(lumc::ProfilePath(root.Path("windows") + "/zovediz.ini"), root.Path("windows") + "/zovediz.ini");
}

} // namespace
