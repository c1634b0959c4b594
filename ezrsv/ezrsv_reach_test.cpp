// The folders a console may reach: the setting, the containment rule and the opening of a folder.
#include "ezrsv_reach.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "scoped_machine_root.h"
#include "server_harness.h"

namespace {

using namespace qv::ezrsv;
using qv::ezrsv::testing::ResolvedPath;

TEST(ReadReachableFolders, AbsoluteFoldersOfTheLastKey) {
    qv::testing::TempDir dir;
    struct Row {
        const char* text;
        std::vector<std::string> folders;
    };
    const Row rows[] = {
        {nullptr, {}},
        {"[Directory]\nNormalizeDir=/n\n", {}},
        {"[Retrieval]\nSearchDirs=\n", {}},
        {"[Retrieval]\nSearchDirs=/a\n", {"/a"}},
        {"[Retrieval]\nSearchDirs= /a b ;;relative; /c/ \n", {"/a b", "/c/"}},
        {"[Directory]\nSearchDirs=/x\n[Retrieval]\nRecordTimeout=5\nSearchDirs=/a;/b\n", {"/a", "/b"}},
        {"[Retrieval]\nSearchDirs=/a\nSearchDirs=/b\n", {"/b"}},
    };
    for (const Row& r : rows) {
        std::string path = dir.Path("qvezrconf.ini");
        unlink(path.c_str());
        if (r.text != nullptr)
            qv::ezrsv::testing::WriteFile(path, r.text);
        EXPECT_EQ(ReadReachableFolders(path.c_str()), r.folders) << (r.text != nullptr ? r.text : "no file");
    }
}

TEST(LiesWithin, TheRootItselfAndWhatLiesBelowIt) {
    struct Row {
        const char* path;
        const char* root;
        bool within;
    };
    const Row rows[] = {
        {"/n", "/n", true},    {"/n/a", "/n", true}, {"/n/a/b", "/n", true}, {"/na", "/n", false}, {"/", "/n", false},
        {"/m/n", "/n", false}, {"/a", "/", true},    {"/", "/", true},       {"/n", "", false},
    };
    for (const Row& r : rows)
        EXPECT_EQ(LiesWithin(r.path, r.root), r.within) << r.path << " in " << r.root;
}

class ReachFolders : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* folder : {"normalized/sub", "outside/inner", "extra"})
            ASSERT_EQ(system(("mkdir -p '" + dir_.Path(folder) + "'").c_str()), 0);
        ASSERT_EQ(symlink(dir_.Path("outside").c_str(), dir_.Path("normalized/out").c_str()), 0);
        ASSERT_EQ(symlink(dir_.Path("normalized/sub").c_str(), dir_.Path("normalized/in").c_str()), 0);
        ASSERT_EQ(symlink(dir_.Path("normalized").c_str(), dir_.Path("linked-normalized").c_str()), 0);
        ASSERT_EQ(symlink("/", dir_.Path("normalized/toroot").c_str()), 0);
        ASSERT_EQ(symlink(dir_.Path("outside/gone").c_str(), dir_.Path("normalized/dangling").c_str()), 0);
        ASSERT_EQ(symlink("gone", dir_.Path("normalized/dangling-in").c_str()), 0);
        ASSERT_EQ(symlink("sub/../sub", dir_.Path("normalized/relative").c_str()), 0);
        ASSERT_EQ(symlink("loop", dir_.Path("normalized/loop").c_str()), 0);
        qv::ezrsv::testing::WriteFile(dir_.Path("normalized/file"), "");
    }
    qv::testing::TempDir dir_;
};

TEST_F(ReachFolders, ResolvedWithinARootOrRefused) {
    // NormalizeDir given through a link, as an administrator may have set it.
    std::vector<ReachRoot> roots = ReachRoots(dir_.Path("linked-normalized"), {dir_.Path("extra"), "/no/such/root"});
    ASSERT_EQ(roots.size(), 3u);
    EXPECT_EQ(ResolvedRoots(roots),
              (std::vector<std::string>{ResolvedPath(dir_.Path("normalized")), ResolvedPath(dir_.Path("extra"))}));
    struct Row {
        std::string path;
        int result;
        std::string resolved;
    };
    const Row rows[] = {
        {dir_.Path("normalized"), kReachOpened, ResolvedPath(dir_.Path("normalized"))},
        {dir_.Path("linked-normalized/sub"), kReachOpened, ResolvedPath(dir_.Path("normalized/sub"))},
        {dir_.Path("normalized/in"), kReachOpened, ResolvedPath(dir_.Path("normalized/sub"))},
        {dir_.Path("normalized/sub/../sub"), kReachOpened, ResolvedPath(dir_.Path("normalized/sub"))},
        {dir_.Path("extra"), kReachOpened, ResolvedPath(dir_.Path("extra"))},
        {dir_.Path("outside"), kReachOutside, ""},
        {dir_.Path("normalized/out"), kReachOutside, ""},
        {dir_.Path("normalized/../outside/inner"), kReachOutside, ""},
        {dir_.Path("normalized/missing/../../outside"), kReachOutside, ""},
        {"/", kReachOutside, ""},
        {".", kReachOutside, ""},
        {"relative/missing", kReachOutside, ""},
        {"/no/such/root/x", kReachCannotOpen, ""}, // within a configured root that is not there
        {dir_.Path("normalized/missing"), kReachCannotOpen, ""},
        {dir_.Path("linked-normalized/missing"), kReachCannotOpen, ""},
        {dir_.Path("normalized/file"), kReachCannotOpen, ""},
        // Past a link to a place outside, what exists there and what does not are answered alike,
        // and so is a way back into the roots through it.
        {dir_.Path("normalized/out/inner"), kReachOutside, ""},
        {dir_.Path("normalized/out/missing"), kReachOutside, ""},
        {dir_.Path("normalized/out/inner/../../normalized/sub"), kReachOutside, ""},
        {dir_.Path("normalized/out/missing/../../normalized/sub"), kReachOutside, ""},
        {dir_.Path("normalized/toroot") + dir_.Path("outside/inner"), kReachOutside, ""},
        {dir_.Path("normalized/toroot") + dir_.Path("outside/missing"), kReachOutside, ""},
        {dir_.Path("outside/missing"), kReachOutside, ""},
        {dir_.Path("outside/missing/../../normalized"), kReachOutside, ""},
        // A link that leads nowhere: outside as a live one there, within as a missing name here.
        {dir_.Path("normalized/dangling"), kReachOutside, ""},
        {dir_.Path("normalized/dangling-in"), kReachCannotOpen, ""},
        {dir_.Path("normalized/loop"), kReachCannotOpen, ""},
        {dir_.Path("normalized/relative"), kReachOpened, ResolvedPath(dir_.Path("normalized/sub"))},
        // On the way to a root the walk goes on.
        {dir_.Path("normalized/toroot") + dir_.Path("normalized/sub"), kReachOpened,
         ResolvedPath(dir_.Path("normalized/sub"))},
        {dir_.Path("normalized/toroot") + dir_.Path("normalized/missing"), kReachCannotOpen, ""},
    };
    for (const Row& r : rows) {
        std::string resolved = "left";
        FolderHandle folder;
        EXPECT_EQ(OpenReachable(r.path, roots, &resolved, &folder), r.result) << r.path;
        EXPECT_EQ(resolved, r.resolved) << r.path;
        EXPECT_EQ(folder.valid(), r.result == kReachOpened) << r.path;
    }
}

// A component that became a link after the path was resolved is not followed.
TEST_F(ReachFolders, OpeningFollowsNoLink) {
    std::string sub = ResolvedPath(dir_.Path("normalized/sub"));
    FolderHandle held = OpenFolderNoLinks(sub);
    ASSERT_TRUE(held.valid());
    EXPECT_FALSE(OpenFolderNoLinks(ResolvedPath(dir_.Path("normalized")) + "/in").valid());
    EXPECT_FALSE(OpenFolderNoLinks(ResolvedPath(dir_.Path("normalized")) + "/file").valid());
    EXPECT_FALSE(OpenFolderNoLinks(ResolvedPath(dir_.Path("normalized")) + "/../outside").valid());
    EXPECT_FALSE(OpenFolderNoLinks("relative").valid());
    ASSERT_EQ(rename(sub.c_str(), (sub + "-moved").c_str()), 0);
    ASSERT_EQ(symlink(dir_.Path("outside").c_str(), sub.c_str()), 0);
    EXPECT_FALSE(OpenFolderNoLinks(sub).valid());
    // The folder opened before is still the folder that was checked.
    struct stat held_st {
    }, moved_st{};
    ASSERT_EQ(fstat(held.get(), &held_st), 0);
    ASSERT_EQ(stat((sub + "-moved").c_str(), &moved_st), 0);
    EXPECT_EQ(held_st.st_ino, moved_st.st_ino);
}

// The check and the open are apart: a folder swapped for a link to a place outside between them
// is not opened through that link.
std::string g_swap_folder, g_swap_target;
void SwapForALink(const std::string& resolved) {
    if (resolved != g_swap_folder)
        return;
    ASSERT_EQ(rename(resolved.c_str(), (resolved + "-moved").c_str()), 0);
    ASSERT_EQ(symlink(g_swap_target.c_str(), resolved.c_str()), 0);
}

TEST_F(ReachFolders, AFolderSwappedForALinkAfterTheCheckIsNotOpened) {
    std::vector<ReachRoot> roots = ReachRoots(dir_.Path("normalized"), {});
    for (const char* folder : {"normalized/sub", "normalized"}) {
        g_swap_folder = ResolvedPath(dir_.Path(folder));
        g_swap_target = ResolvedPath(dir_.Path("outside"));
        g_after_reach_check = SwapForALink;
        std::string resolved = "left";
        FolderHandle opened;
        int rc = OpenReachable(dir_.Path(folder), roots, &resolved, &opened);
        g_after_reach_check = nullptr;
        EXPECT_EQ(rc, kReachCannotOpen) << folder;
        EXPECT_FALSE(opened.valid()) << folder;
        EXPECT_EQ(resolved, "") << folder;
        ASSERT_EQ(unlink(g_swap_folder.c_str()), 0);
        ASSERT_EQ(rename((g_swap_folder + "-moved").c_str(), g_swap_folder.c_str()), 0);
    }
}

// A configured folder that is the machine's root or holds NormalizeDir, as written or resolved,
// is left out; NormalizeDir itself, a folder beside or below it and one that is not there stay.
TEST_F(ReachFolders, SearchDirsAboveNormalizeDirAreLeftOut) {
    ASSERT_EQ(symlink("/", dir_.Path("rootlink").c_str()), 0);
    ASSERT_EQ(symlink(dir_.Path("").c_str(), dir_.Path("extra/up").c_str()), 0);
    struct Row {
        std::string normalize;
        std::string folder;
        bool refused;
    };
    const std::string n = dir_.Path("normalized");
    const Row rows[] = {
        {n, "/", true},
        {n, "//", true},
        {n, dir_.Path("normalized/../.."), true},
        {n, "/no/such/../..", true},
        {n, dir_.Path("rootlink"), true},
        {n, dir_.Path(""), true},
        {n, dir_.Path("extra/up"), true},
        {dir_.Path("linked-normalized"), dir_.Path(""), true},
        {"", "/", true},
        {n, n, false},
        {n, dir_.Path("normalized/sub"), false},
        {n, dir_.Path("extra"), false},
        {n, "/no/such/root", false},
        {"", dir_.Path(""), false}, // nothing to hold before the connect
    };
    for (const Row& r : rows) {
        std::vector<std::string> refused;
        std::vector<ReachRoot> roots = ReachRoots(r.normalize, {r.folder}, &refused);
        EXPECT_EQ(refused, r.refused ? std::vector<std::string>{r.folder} : std::vector<std::string>{}) << r.folder;
        EXPECT_EQ(roots.size(), (r.normalize.empty() ? 0u : 1u) + (r.refused ? 0u : 1u)) << r.folder;
    }
    // A relative NormalizeDir is no root, and holds nothing.
    EXPECT_EQ(ReachRoots("normalized", {dir_.Path("")}).size(), 1u);
}

} // namespace
