/*
 * Checks the directory search, the stopwatch, the environment lookup and the branding readers
 * against real files and variables. The file tests build temporary folders, point a list or a
 * variable at them, then compare both the return code and the path or text that comes back. The
 * environment and the current folder belong to the whole process, so a scoped helper has to be
 * declared before the call that depends on it, and a later one for the same variable overrides an
 * earlier one.
 */
#include "utilities.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <fstream>
#include <string>

#include "comm_test_support.h"
#include "lumcsysc.h"
#include "scoped_machine_root.h"

namespace {

using lumc::testing::ScopedEnv;
using lumc::testing::ScopedWorkingFolder;
using qv::testing::TempDir;

// Creates the file or empties an existing one; the temporary stream closes at the end of the
// statement, so the content is on file before the caller goes on.
void Touch(const std::string& path, const std::string& content = "") {
    std::ofstream(path, std::ios::binary) << content;
}

// Two directories, the first without and the second with a closing separator.
struct SearchCase {
    const char* name;
    bool inFirst;
    bool inSecond;
    const char* expectedDir;  // "first", "second" or "" for not found
};

class DirectorySearchTest : public ::testing::TestWithParam<SearchCase> {};

// Runs one case through both ways of passing the list, directly (mode 0) and by variable name
// (mode 3), and expects the same answer from each.
TEST_P(DirectorySearchTest, FindsTheRightPath) {
    const SearchCase& c = GetParam();
    TempDir dir;
    const std::string first = dir.Path("a");
    const std::string second = dir.Path("b");
    mkdir(first.c_str(), 0700);
    mkdir(second.c_str(), 0700);
    if (c.inFirst) Touch(first + "/LUM15.msg");
    if (c.inSecond) Touch(second + "/LUM15.msg");
    // The closing '/' on the second entry must not be doubled: the expected path has a single
    // separator there.
    const std::string list = first + ":" + second + "/";
    // Mode 3 tries "./LUM15.msg" first. This folder holds only a and b, so that attempt fails and
    // the variable's list decides.
    ScopedWorkingFolder here(dir.path());

    std::string fromList;
    std::string fromVariable;
    const int32_t rcList = lumc::SearchDirectories(0, list.c_str(), "LUM15.msg", &fromList);
    ScopedEnv env("LUMC_TEST_LIST", list);
    const int32_t rcVariable = lumc::SearchDirectories(3, "LUMC_TEST_LIST", "LUM15.msg", &fromVariable);

    // An empty string stands for not found; the output paths are then left unchecked, since a
    // failed search does not set them.
    const std::string expected = std::string(c.expectedDir) == "first"    ? first + "/LUM15.msg"
                                 : std::string(c.expectedDir) == "second" ? second + "/LUM15.msg"
                                                                          : "";
    EXPECT_EQ(rcList, expected.empty() ? 4 : 0);
    EXPECT_EQ(rcVariable, expected.empty() ? 4 : 0);
    if (!expected.empty()) {
        EXPECT_EQ(fromList, expected);
        EXPECT_EQ(fromVariable, expected);
    }
}

const SearchCase kSearchCases[] = {
    {"OnlyInSecond", false, true, "second"},
    {"InBoth", true, true, "first"},
    {"Nowhere", false, false, ""},
};

// The case name becomes part of the test name, so it must be unique and use only letters, digits
// or underscores.
INSTANTIATE_TEST_SUITE_P(Lists, DirectorySearchTest, ::testing::ValuesIn(kSearchCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(DirectorySearch, CurrentFolderFirstAndUnsetVariable) {
    TempDir dir;
    Touch(dir.Path("kestrelix.rc"));
    ScopedWorkingFolder here(dir.path());
    ScopedEnv env("LUMC_TEST_UNSET", std::nullopt);
    std::string path;
    // The hit in the current folder comes before the variable is read, so an unset variable
    // matters only for the second name, which gives 4.
    EXPECT_EQ(lumc::SearchDirectories(3, "LUMC_TEST_UNSET", "kestrelix.rc", &path), 0);
    EXPECT_EQ(path, "./kestrelix.rc");
    EXPECT_EQ(lumc::SearchDirectories(3, "LUMC_TEST_UNSET", "other.rc", &path), 4);
}

TEST(DirectorySearch, EmptyEntriesAreSkipped) {
    TempDir dir;
    Touch(dir.Path("f"));
    std::string path;
    // Splits into two empty entries, the folder, and an empty rest that ends the loop. Unskipped,
    // an empty entry would be joined as "/f".
    const std::string list = "::" + dir.path() + ":";
    EXPECT_EQ(lumc::SearchDirectories(0, list.c_str(), "f", &path), 0);
    EXPECT_EQ(path, dir.path() + "/f");
}

TEST(Stopwatch, MeasuresBetweenStartAndStop) {
    uint32_t start = 0;
    // A marker value, so that a mode that must not write `elapsed` is caught if it does.
    uint32_t elapsed = 12345;
    EXPECT_EQ(PUMCJ006(1, &start, &elapsed), 0);
    EXPECT_EQ(elapsed, 12345u) << "mode 1 only starts";
    usleep(20 * 1000);
    EXPECT_EQ(PUMCJ006(3, &start, &elapsed), 0);
    EXPECT_EQ(elapsed, 12345u) << "mode 3 does nothing";
    EXPECT_EQ(PUMCJ006(2, &start, &elapsed), 0);
    // Ticks are cut to whole milliseconds, but a wait of 20 ms or more still moves them by at
    // least 20.
    EXPECT_GE(elapsed, 20u);
    EXPECT_LT(elapsed, 60000u);
}

TEST(Stopwatch, DifferenceWrapsModulo32Bits) {
    uint32_t start = lumc::TickCountMs() + 10;  // a start "after" now, as after a wrap of the tick
    uint32_t elapsed = 0;
    PUMCJ006(2, &start, &elapsed);
    // With no time passed the result is 0 - 10 modulo 2^32, which is 0xFFFFFFF6; the bound sits
    // 1000 below that.
    EXPECT_GE(elapsed, 0xFFFFFFF6u - 1000u);
}

TEST(EnvironmentLookup, ReturnsValueOrNull) {
    ScopedEnv env("LUMC_TEST_VALUE", "x1");
    EXPECT_STREQ(PUMCJ001("LUMC_TEST_VALUE"), "x1");
    ScopedEnv unset("LUMC_TEST_VALUE", std::nullopt);
    EXPECT_EQ(PUMCJ001("LUMC_TEST_VALUE"), nullptr);
}

// The branding readers, on files given in a folder of PATH.
class BrandingTest : public ::testing::Test {
protected:
    void Write(const std::string& content) { Touch(dir_.Path("kestrelix.rc"), content); }
    // Must stay above `path_`: members are initialised in declaration order, and `path_` takes its
    // value from this folder.
    TempDir dir_;
    ScopedEnv path_{"PATH", dir_.path()};
};

TEST_F(BrandingTest, FullFileGivesLinesAndNumber) {
    // Covers a CR LF line end, a third line that no output receives, and a number with blanks
    // before it and text after it.
    Write("Product\r\nVendor\nunused\nFourth line\n  -42 apples\n");
    char l1[1024] = "x";
    char l2[1024] = "x";
    char l4[1024] = "x";
    uint32_t error = 0;
    EXPECT_EQ(LUMCBranding(l1, l2, l4, &error), 0);
    EXPECT_STREQ(l1, "Product");
    EXPECT_STREQ(l2, "Vendor");
    EXPECT_STREQ(l4, "Fourth line");
    int32_t number = 0;
    EXPECT_EQ(LUMCBranding_Num(&number, &error), 0);
    EXPECT_EQ(number, -42);
}

TEST_F(BrandingTest, TwoLinesGiveThreeAfterFillingLinesOneAndTwo) {
    Write("One\nTwo\n");
    char l1[1024] = "x";
    char l2[1024] = "x";
    char l4[1024] = "untouched";
    uint32_t error = 0;
    EXPECT_EQ(LUMCBranding(l1, l2, l4, &error), 3);
    EXPECT_STREQ(l1, "One");
    EXPECT_STREQ(l2, "Two");
    EXPECT_STREQ(l4, "untouched");
    // A marker again: a file too short for the number must leave the caller's value alone.
    int32_t number = 7;
    EXPECT_EQ(LUMCBranding_Num(&number, &error), 3);
    EXPECT_EQ(number, 7);
}

TEST_F(BrandingTest, FourthLineWithoutLineEndIsKeptWhole) {
    Write("a\nb\nc\nlast line kept");
    char l4[1024] = "";
    uint32_t error = 0;
    EXPECT_EQ(LUMCBranding(nullptr, nullptr, l4, &error), 0);
    EXPECT_STREQ(l4, "last line kept");
}

TEST_F(BrandingTest, OverlongLineIsCutAndLinesStillCount) {
    // The 1500 characters are cut to 1023 plus the closing null. If the cut-off rest counted as a
    // line of its own, "c" would become the fourth line instead of "four".
    Write("a\n" + std::string(1500, 'z') + "\nc\nfour\n");
    char l2[1024] = "";
    char l4[1024] = "";
    uint32_t error = 0;
    EXPECT_EQ(LUMCBranding(nullptr, l2, l4, &error), 0);
    EXPECT_EQ(std::string(l2), std::string(1023, 'z'));
    EXPECT_STREQ(l4, "four");
}

TEST_F(BrandingTest, MissingFileGivesOne) {
    uint32_t error = 0;
    int32_t number = 0;
    EXPECT_EQ(LUMCBranding(nullptr, nullptr, nullptr, &error), 1);
    EXPECT_EQ(LUMCBranding_Num(&number, &error), 1);
}

// Only a readable file is the branding file: a folder of that name along PATH is passed over.
TEST_F(BrandingTest, AFolderOfThatNameIsNoFile) {
    // Mode 0700 keeps the folder accessible to its owner, so its type is what rules it out.
    mkdir(dir_.Path("kestrelix.rc").c_str(), 0700);
    uint32_t error = 0;
    EXPECT_EQ(LUMCBranding(nullptr, nullptr, nullptr, &error), 1);
}

// A file in the current folder could give every program run there its texts: it is never read, nor
// through a relative or empty PATH entry.
TEST_F(BrandingTest, TheCurrentFolderIsNeverSearched) {
    TempDir here;
    // Five complete lines, so reading this file would succeed and show up as code 0 and "Planted".
    Touch(here.Path("kestrelix.rc"), "Planted\nx\nx\nx\n1\n");
    ScopedWorkingFolder cwd(here.path());
    // A relative entry, an empty one and an absolute folder that was never created.
    ScopedEnv path("PATH", ".::" + dir_.Path("none"));
    char l1[1024] = "x";
    uint32_t error = 0;
    EXPECT_EQ(LUMCBranding(l1, nullptr, nullptr, &error), 1);
    Write("Product\nVendor\nunused\nFourth\n7\n");
    // "." still comes first, so getting "Product" shows that the entry was passed over and the
    // search went on to the absolute folder.
    ScopedEnv found("PATH", ".:" + dir_.path());
    EXPECT_EQ(LUMCBranding(l1, nullptr, nullptr, &error), 0);
    EXPECT_STREQ(l1, "Product");
}

}  // namespace
