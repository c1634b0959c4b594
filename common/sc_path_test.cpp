/*
 * Checks the path functions in two groups: text-only cases in tables, and lookups that need real
 * folders in a temporary directory. The lookup tests build their own tree first, then compare both
 * the return code and what became of the caller's buffer. The PATH test changes the environment of
 * the whole process and puts the old value back at its end.
 */
#include "sc_path.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <string>

#include "scoped_machine_root.h"

namespace {

TEST(Paths, DirnameBasenameAndTrim) {
    const std::pair<const char*, const char*> dirnames[] = {
        {"a/b", "a"},   {"a/b/c", "a/b"}, {"C:/x", "C:"}, {"/x", "/"},   {"x", "."},
        {"a/b//", "a"}, {"/", "/"},       {"", "."},      {"a//b", "a"}, {"//", "/"},
    };
    char out[64];
    for (const auto& [path, dir] : dirnames)
        EXPECT_STREQ(SCdirname(path, out), dir) << path;
    EXPECT_STREQ(SCdirname(nullptr, out), ".");

    const std::pair<const char*, const char*> basenames[] = {
        {"C:file", "file"},
        {"dir/sub/f.txt", "f.txt"},
        {"f", "f"},
        {"a/", ""},
    };
    for (const auto& [path, base] : basenames)
        EXPECT_STREQ(SCbasename(path), base) << path;

    char trimmed[] = "a/b///";
    EXPECT_STREQ(SCtrimdirname(trimmed, '/'), "a/b/");
}

TEST(Paths, Simplename) {
    const std::pair<const char*, const char*> cases[] = {
        {"c:/a/./b/../c/", "C:/a/c"},
        {"/a//b/./c", "/a/b/c"},
        {"/./../x", "/x"},
        {"./a/b/.", "a/b"},
        {"a/..", "a/.."}, // the first component has no separator before it
        {"a/b/..", "a"},
        {"/a/b/..", "/a"},
        {"/a/../../b", "/../b"},
        {"x", "x"},
        {"/", "/"},
        {"/a/../b/../c", "/c"},
    };
    // The function edits in place, so each literal is copied to a writable string first.
    for (const auto& [path, simple] : cases) {
        std::string p = path;
        EXPECT_STREQ(SCsimplename(p.data()), simple) << path;
    }
}

class PathTest : public qv::testing::MachineRootTest {};

TEST_F(PathTest, TruenameTakesTheSpellingOnDisk) {
    qv::testing::TempDir dir;
    mkdir(dir.Path("Logs").c_str(), 0755);
    mkdir(dir.Path("Logs/Day1").c_str(), 0755);
    // Mixes a doubled separator, a final one and the wrong case in both components, so one call
    // exercises all three repairs.
    std::string path = dir.path() + "//logs/DAY1/";
    ASSERT_EQ(SCtruename(path.data()), 0);
    // Compared as C text because the call shortens the bytes while the std::string keeps its old
    // size.
    EXPECT_STREQ(path.c_str(), (dir.path() + "/Logs/Day1").c_str());
    std::string missing = dir.path() + "/nothing/here";
    EXPECT_EQ(SCtruename(missing.data()), -1);
    EXPECT_EQ(missing, dir.path() + "/nothing/here");
    // Longer than SC_PATH_MAX (1023), so it is refused before any folder is listed.
    std::string too_long(1100, 'a');
    EXPECT_EQ(SCtruename(too_long.data()), -1);
}

TEST_F(PathTest, FileseekSearchesPath) {
    qv::testing::TempDir dir;
    mkdir(dir.Path("bin").c_str(), 0755);
    root_.WriteFile("x", "");
    std::string old_path = std::getenv("PATH") ? std::getenv("PATH") : "";
    std::string folder = dir.Path("bin");
    FILE* f = std::fopen((folder + "/tool").c_str(), "w");
    std::fclose(f);
    // The search must pass two empty parts, a folder that does not exist and one of 600
    // characters, over the limit of 511. It then reports the last folder without its final "/".
    setenv("PATH", ("::/nonexistent:" + std::string(600, 'z') + ":" + folder + "/").c_str(), 1);
    char out[SC_PATHPART_MAX + 1];
    // These checks are EXPECT, so a failure still reaches the line that restores PATH.
    EXPECT_STREQ(SCfileseek("tool", out), folder.c_str());
    EXPECT_EQ(SCfileseek("absent", out), nullptr);
    unsetenv("PATH");
    EXPECT_EQ(SCfileseek("tool", out), nullptr);
    setenv("PATH", old_path.c_str(), 1);
}

} // namespace
