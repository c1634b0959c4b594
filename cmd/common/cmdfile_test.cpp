/*
 * Checks the retrying rename and remove, the copy helpers and the two text tests. The disk tests
 * work on real files in a TempDir of their own, so none relies on what another left behind. Write
 * lays out the sources, and ReadFile and Names read back the outcome, so a case is judged by its
 * result code and by the state on disk. Much of the weight lies on entries that a careless copy or
 * rename would treat wrongly: folders at the target, symbolic links, a FIFO and names beginning
 * with a dot.
 */
#include "cmdfile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "scoped_machine_root.h"

namespace {

using qv::testing::ReadFile;
using qv::testing::TempDir;
namespace fs = std::filesystem;

// Makes the parent folders first, because an ofstream does not create them; "src/sub/c.txt"
// therefore needs no separate setup.
void Write(const std::string& path, const std::string& text) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// A set gives a fixed order, since directory_iterator promises none. The iterator skips just "."
// and "..", so a ".hidden" copied by mistake would show up here.
std::set<std::string> Names(const std::string& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
    return names;
}

TEST(RenameRetry, RenamesReplacesAndStopsAtOnceWithoutSource) {
    TempDir dir;
    Write(dir.Path("a"), "new");
    Write(dir.Path("b"), "old");
    EXPECT_EQ(RenameRetry(dir.Path("a").c_str(), dir.Path("b").c_str()), 0);
    EXPECT_EQ(ReadFile(dir.Path("b")), "new");
    EXPECT_FALSE(fs::exists(dir.Path("a")));
    // A missing source gives 2 and leaves a file at the target alone.
    EXPECT_EQ(RenameRetry(dir.Path("missing").c_str(), dir.Path("b").c_str()), 2);
    EXPECT_EQ(ReadFile(dir.Path("b")), "new");
    // A null path is refused before the disk is touched, so the existing target plays no part in
    // the result.
    EXPECT_EQ(RenameRetry(nullptr, dir.Path("b").c_str()), -1);
}

// A folder at the target is nobody's to remove: the rename is refused at once, whether the source
// is a file or a folder and whether the target folder is empty, and both stay as they were. A link
// to a folder is a link: the rename replaces the link and leaves the folder it points at alone.
TEST(RenameRetry, FolderAtTheTargetIsRefusedAndKept) {
    TempDir dir;
    Write(dir.Path("file"), "c");
    Write(dir.Path("srcdir/f"), "s");
    Write(dir.Path("tree/sub/f"), "f");
    fs::create_directories(dir.Path("empty"));
    // The pair "srcdir" onto "empty" matters most: rename() itself would replace an empty folder
    // with another folder, so the refusal there can come only from the lstat check ahead of the
    // attempts.
    for (const char* source : {"file", "srcdir"}) {
        for (const char* target : {"tree", "empty"}) {
            auto started = std::chrono::steady_clock::now();
            // Cleared so that EISDIR afterwards must have been set by this call.
            errno = 0;
            EXPECT_EQ(RenameRetry(dir.Path(source).c_str(), dir.Path(target).c_str()), -1) << source << " " << target;
            EXPECT_EQ(errno, EISDIR);
            // Less than one pause proves that no retry took place; ten attempts would sleep nine
            // times, 4500 ms in all.
            EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(CMD_RETRY_PAUSE_MS));
        }
    }
    EXPECT_EQ(ReadFile(dir.Path("tree/sub/f")), "f");
    EXPECT_TRUE(fs::is_directory(dir.Path("empty")));
    EXPECT_EQ(ReadFile(dir.Path("file")), "c");
    EXPECT_EQ(ReadFile(dir.Path("srcdir/f")), "s");
    fs::create_symlink(dir.Path("tree"), dir.Path("link"));
    EXPECT_EQ(RenameRetry(dir.Path("file").c_str(), dir.Path("link").c_str()), 0);
    EXPECT_EQ(ReadFile(dir.Path("link")), "c");
    EXPECT_EQ(ReadFile(dir.Path("tree/sub/f")), "f");
}

TEST(RemoveRetry, RemovesAndCountsAMissingFileAsRemoved) {
    TempDir dir;
    Write(dir.Path("f"), "x");
    EXPECT_EQ(RemoveRetry(dir.Path("f").c_str()), 0);
    EXPECT_FALSE(fs::exists(dir.Path("f")));
    // The second removal meets ENOENT, which RemoveRetry counts as done, so removing twice gives 0
    // both times.
    EXPECT_EQ(RemoveRetry(dir.Path("f").c_str()), 0);
    EXPECT_EQ(RemoveRetry(nullptr), -1);
}

TEST(CopyDirectoryFiles, ModesOfTheCopy) {
    TempDir dir;
    Write(dir.Path("src/a.txt"), "a");
    Write(dir.Path("src/b.log"), "b");
    Write(dir.Path("src/.hidden"), "h");
    Write(dir.Path("src/sub/c.txt"), "c");
    // Mode 1: the plain files, neither folders nor names beginning with ".".
    EXPECT_EQ(CopyDirectoryFiles(dir.Path("src").c_str(), dir.Path("out/new").c_str(), CMD_COPY_FOLDER), 0);
    EXPECT_EQ(Names(dir.Path("out/new")), (std::set<std::string>{"a.txt", "b.log"}));
    EXPECT_EQ(ReadFile(dir.Path("out/new/b.log")), "b");
    // Mode 0: one file, its folder made.
    EXPECT_EQ(CopyDirectoryFiles(dir.Path("src/a.txt").c_str(), dir.Path("one/x/a.txt").c_str(), CMD_COPY_FILE), 0);
    EXPECT_EQ(ReadFile(dir.Path("one/x/a.txt")), "a");
    // The modes 2 and -1 match neither branch of CopyDirectoryFiles and end in 1 before anything
    // is created. The long target has 513 characters, one "/" and 512 times "p", and fails the
    // length check, which accepts at most 511.
    struct Failure {
        const char* what;
        std::string source;
        std::string target;
        int mode;
    } failures[] = {
        {"mode 2", dir.Path("src"), dir.Path("m2"), 2},
        {"mode -1", dir.Path("src"), dir.Path("m2"), -1},
        {"missing file", dir.Path("src/none"), dir.Path("t"), CMD_COPY_FILE},
        {"missing folder", dir.Path("none"), dir.Path("t2"), CMD_COPY_FOLDER},
        {"target under a file", dir.Path("src"), dir.Path("src/a.txt/x"), CMD_COPY_FOLDER},
        {"path too long", dir.Path("src"), "/" + std::string(CMD_COPY_PATH_SIZE, 'p'), CMD_COPY_FOLDER},
    };
    for (const Failure& f : failures) {
        EXPECT_EQ(CopyDirectoryFiles(f.source.c_str(), f.target.c_str(), f.mode), 1) << f.what;
    }
    // An unknown mode must not even make the target folder.
    EXPECT_FALSE(fs::exists(dir.Path("m2")));
}

TEST(CopyDirectoryFiles, LinksAreCopiedAsLinksNeverFollowed) {
    TempDir dir, outside;
    Write(outside.Path("secret"), "not for the copy");
    Write(outside.Path("folder/inner"), "nor this");
    Write(dir.Path("src/plain.txt"), "plain");
    struct Link {
        const char* name;
        std::string points_at;
    } const links[] = {
        {"to_outside_file", outside.Path("secret")},
        {"to_outside_folder", outside.Path("folder")},
        {"relative", "plain.txt"},
        {"dangling", outside.Path("missing")},
        {"climbing", "../../../etc/passwd"},
    };
    // The link text is stored as given, so a dangling or climbing target needs no file behind it.
    // Following "dangling" would fail the whole copy, and following "to_outside_file" would bring
    // in the secret text.
    for (const Link& l : links) fs::create_symlink(l.points_at, dir.Path("src/") + l.name);
    // Opening a FIFO for reading waits for a writer, so a copy that did not pass it over by type
    // could hang here.
    ASSERT_EQ(::mkfifo(dir.Path("src/fifo").c_str(), 0600), 0);
    // symlink() fails when the name is taken, so this file shows that the copy unlinks the old
    // entry first.
    Write(dir.Path("out/relative"), "a file already at the target");

    EXPECT_EQ(CopyDirectoryFiles(dir.Path("src").c_str(), dir.Path("out").c_str(), CMD_COPY_FOLDER), 0);
    for (const Link& l : links) {
        const std::string copied = dir.Path("out/") + l.name;
        EXPECT_TRUE(fs::is_symlink(copied)) << l.name;
        // With an error_code, read_symlink returns an empty path for an entry that is no link
        // instead of throwing, so the loop still reports the remaining names.
        std::error_code ignored;
        EXPECT_EQ(fs::read_symlink(copied, ignored), l.points_at) << l.name;
    }
    EXPECT_EQ(ReadFile(dir.Path("out/plain.txt")), "plain");
    EXPECT_EQ(Names(dir.Path("out")).count("fifo"), 0u) << "a FIFO holds no file to copy";
    // Mode 0 copies one link as a link too, its folder made.
    EXPECT_EQ(CopyDirectoryFiles(dir.Path("src/to_outside_file").c_str(), dir.Path("one/x/l").c_str(), CMD_COPY_FILE),
              0);
    EXPECT_TRUE(fs::is_symlink(dir.Path("one/x/l")));
    EXPECT_EQ(fs::read_symlink(dir.Path("one/x/l")), outside.Path("secret"));
    EXPECT_EQ(CopySymbolicLink(dir.Path("src/plain.txt").c_str(), dir.Path("t").c_str()), -1) << "no link";
}

TEST(TextTests, IsAbsolutePathAndIsAsciiString) {
    // 0x7f is the highest byte with its high bit clear and counts as ASCII, while 0x83 and the
    // three UTF-8 bytes do not. A drive letter does not make a path absolute; just the leading "/"
    // does.
    struct Case {
        const char* text;
        int absolute;
        int ascii;
    } cases[] = {
        {"/x", 1, 1},          {"/", 1, 1},     {"//server/share", 1, 1}, {"x/y", 0, 1},
        {"c:\\x", 0, 1},       {"", 0, 1},      {"./x", 0, 1},            {"/\x83\x5c", 1, 0},
        {"a\x7f", 0, 1},       {"\xe3\x81\x82", 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsAbsolutePath(c.text), c.absolute) << c.text;
        EXPECT_EQ(IsAsciiString(c.text), c.ascii) << c.text;
    }
    EXPECT_EQ(IsAbsolutePath(nullptr), 0);
    EXPECT_EQ(IsAsciiString(nullptr), 0);
}

}  // namespace
