/*
 * Checks the work directory on a real temporary file system: the names and modes it gets, the
 * replacement of leftovers and links at its place, and the folder named on failure. The cases
 * create the tree with CreateWorkDirs, look at it with lstat-based helpers and remove it again,
 * comparing what lies outside before and after.
 */
#include "ezrsv_workdir.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "scoped_machine_root.h"

namespace {

using namespace qv::ezrsv;
using qv::testing::ReadFile;
using qv::testing::TempDir;

void WriteText(const std::string& path, const std::string& text) {
    FILE* f = fopen(path.c_str(), "w");
    // A failed ASSERT leaves this helper only; the calling test goes on.
    ASSERT_NE(f, nullptr) << path;
    fputs(text.c_str(), f);
    fclose(f);
}

// lstat judges the name itself, so a link to a directory is not a directory here.
bool IsDir(const std::string& path) {
    struct stat st {};
    return lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Gives 0 for a missing path, which can never equal the expected 0700. The mask keeps the set-id
// and sticky bits, so a stray one shows too.
unsigned ModeOf(const std::string& path) {
    struct stat st {};
    return lstat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

TEST(WorkDir, NamesAndSubfoldersOwnedByTheServer) {
    TempDir dir;
    WorkDirs d = MakeWorkDirNames(dir.Path("retrieval"), 4242);
    EXPECT_EQ(d.work, dir.Path("retrieval/4242/"));
    EXPECT_EQ(d.head, dir.Path("retrieval/4242/head/"));
    mode_t old = umask(0); // whatever the umask, the folders are the server's alone
    std::string failed;
    ASSERT_EQ(CreateWorkDirs(d, &failed), 0) << failed;
    umask(old);
    EXPECT_EQ(ModeOf(dir.Path("retrieval/4242")), 0700u);
    for (const char* sub : kWorkSubdirs)
        EXPECT_EQ(ModeOf(d.work + sub), 0700u) << sub;
    ASSERT_EQ(RemoveWorkDir(d), 0);
    EXPECT_FALSE(IsDir(dir.Path("retrieval/4242")));
    // Only the pid folder goes; the retrieval folder, made on the way by CreateWorkDirs, stays.
    EXPECT_TRUE(IsDir(dir.Path("retrieval")));
}

// What an earlier process of the same pid or a planted link left at the name never survives,
// and nothing outside the work directory is touched on the way in or out.
TEST(WorkDir, LeftoversAndLinksAreNeverFollowed) {
    TempDir dir;
    std::string outside = dir.Path("outside");
    ASSERT_EQ(mkdir(outside.c_str(), 0700), 0);
    WriteText(outside + "/precious", "data");
    ASSERT_EQ(mkdir(dir.Path("retrieval").c_str(), 0700), 0);

    struct Case {
        const char* name;
        void (*plant)(const std::string& work, const std::string& outside);
    } cases[] = {
        {"link at the name",
         [](const std::string& work, const std::string& out) { symlink(out.c_str(), work.c_str()); }},
        {"old folder with results",
         [](const std::string& work, const std::string& out) {
             mkdir(work.c_str(), 0755);
             mkdir((work + "/send").c_str(), 0755);
             WriteText(work + "/send/old.csv", "old session");
             symlink(out.c_str(), (work + "/result").c_str());
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WorkDirs d = MakeWorkDirNames(dir.Path("retrieval"), 77);
        std::string work = dir.Path("retrieval/77");
        c.plant(work, outside);
        ASSERT_EQ(CreateWorkDirs(d, nullptr), 0);
        EXPECT_TRUE(IsDir(work));
        EXPECT_EQ(ModeOf(work), 0700u);
        // In the second case this name was a link to the outside folder; only a real folder in its
        // place passes.
        EXPECT_TRUE(IsDir(work + "/result"));
        EXPECT_EQ(ReadFile(work + "/send/old.csv"), "");
        // A link planted while the server runs goes with the directory; its target stays.
        ASSERT_EQ(symlink(outside.c_str(), (work + "/tmp/escape").c_str()), 0);
        ASSERT_EQ(RemoveWorkDir(d), 0);
        EXPECT_FALSE(IsDir(work));
        EXPECT_EQ(ReadFile(outside + "/precious"), "data");
    }
}

TEST(WorkDir, FolderThatCannotBeMadeIsNamed) {
    TempDir dir;
    WriteText(dir.Path("retrieval"), "a file where the folder should be");
    WorkDirs d = MakeWorkDirNames(dir.Path("retrieval"), 5);
    std::string failed;
    EXPECT_EQ(CreateWorkDirs(d, &failed), -1);
    // The file blocks the path above the pid folder, before any subfolder is tried, and cfg is
    // still the name reported.
    EXPECT_EQ(failed, d.cfg);
}

} // namespace
