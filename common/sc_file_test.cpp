/*
 * Runs the folder, copy and retrying file functions, and also the directory listing and file
 * mapping calls, against real files. Each test works in its own TempDir and checks the outcome by
 * other means, such as std::filesystem, stat or ReadFile, rather than trusting the return value
 * alone. Where a failure must leave a last-error record, the test compares its text form right
 * after the call, before another call can replace it.
 */
#include "sc_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <set>
#include <string>

#include "ar_dirent.h"
#include "ar_lasterror.h"
#include "sc_mapfile.h"
#include "scoped_machine_root.h"

namespace {

namespace fs = std::filesystem;
using qv::testing::ReadFile;
using qv::testing::TempDir;

// Makes the parent folders as well, so tests can name deep paths directly. Mode "wb" keeps the
// bytes as given. A failed ASSERT leaves only this helper, not the test that called it.
void Write(const std::string& path, const std::string& content) {
    fs::create_directories(fs::path(path).parent_path());
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(content.data(), 1, content.size(), f);
    std::fclose(f);
}

TEST(Folders, MkdirCreatesMissingPartsAndRefusesAFileInTheWay) {
    TempDir dir;
    // The double and the trailing slash produce empty parts, which must not count as folders to
    // make.
    EXPECT_EQ(SCmkdir(dir.Path("x/y//z/").c_str()), 0);
    EXPECT_TRUE(fs::is_directory(dir.Path("x/y/z")));
    EXPECT_EQ(SCmkdir(dir.Path("x/y/z").c_str()), 0); // nothing to make
    Write(dir.Path("f/file"), "");
    // The file is met as the prefix "f/file", where a folder is needed, so the call fails before
    // it tries "sub".
    EXPECT_EQ(SCmkdir(dir.Path("f/file/sub").c_str()), -1);
    EXPECT_EQ(SCmkdir(""), -1);
    EXPECT_EQ(SCmkdir(nullptr), -1);
    EXPECT_EQ(SCmkdir(std::string(1100, 'a').c_str()), -1);
}

TEST(Folders, RmdirAndFiledeleteNeverFollowLinks) {
    TempDir dir;
    Write(dir.Path("outside/keep.txt"), "keep");
    Write(dir.Path("tree/a/b/f.txt"), "x");
    Write(dir.Path("tree/top.txt"), "x");
    // One link points to a folder and lies a level down, so the recursion meets it; the other
    // points to a file and lies at the top. Both lead to keep.txt, whose contents show whether a
    // link was followed.
    fs::create_symlink(dir.Path("outside"), dir.Path("tree/a/link"));
    fs::create_symlink(dir.Path("outside/keep.txt"), dir.Path("tree/filelink"));
    // Flag 0 empties the tree but keeps its top folder; flag 1 further down removes that too.
    EXPECT_EQ(SCrmdir(dir.Path("tree").c_str(), 0), 0);
    EXPECT_TRUE(fs::is_directory(dir.Path("tree")));
    EXPECT_TRUE(fs::is_empty(dir.Path("tree")));
    EXPECT_EQ(ReadFile(dir.Path("outside/keep.txt")), "keep");
    EXPECT_EQ(SCrmdir(dir.Path("tree").c_str(), 1), 0);
    EXPECT_FALSE(fs::exists(dir.Path("tree")));
    fs::create_symlink(dir.Path("outside"), dir.Path("dirlink"));
    EXPECT_EQ(SCrmdir(dir.Path("dirlink").c_str(), 0), -1); // emptying a link would reach outside
    EXPECT_EQ(SCrmdir(dir.Path("dirlink").c_str(), 1), 0);
    EXPECT_TRUE(fs::exists(dir.Path("outside/keep.txt")));
    EXPECT_EQ(SCrmdir(dir.Path("missing").c_str(), 1), -1);

    // filedelete climbs while folders are left empty.
    Write(dir.Path("t/a/b/f.txt"), "x");
    Write(dir.Path("t/other"), "x");
    // Without f.txt the folder b is empty, and without b so is a; both go. The climb stops at t,
    // which still holds "other".
    EXPECT_EQ(SCfiledelete(dir.Path("t/a/b/f.txt").c_str()), 0);
    EXPECT_FALSE(fs::exists(dir.Path("t/a")));
    EXPECT_TRUE(fs::exists(dir.Path("t/other")));
    fs::create_symlink(dir.Path("outside/keep.txt"), dir.Path("t/l"));
    // Only the link goes, not the file it points to, and t stays because of "other".
    EXPECT_EQ(SCfiledelete(dir.Path("t/l").c_str()), 0);
    EXPECT_TRUE(fs::exists(dir.Path("outside/keep.txt")));
    EXPECT_EQ(SCfiledelete(dir.Path("t/none").c_str()), -1);
}

TEST(Folders, FilecopyKeepsModeOwnerAndTimes) {
    TempDir dir;
    std::string source = dir.Path("src.bin");
    // 5000 bytes take four full blocks of 1024 and a last one of 904, so the copy loop also
    // handles a partial block.
    Write(source, std::string(5000, 'q'));
    // 0640 differs from the 0600 with which the target is created, so the check below proves that
    // the bits were carried over.
    chmod(source.c_str(), 0640);
    // The order is access time, then modification time. Both lie far in the past, so the copy
    // cannot have got them from the clock. As the access time is the older one, even a relatime
    // mount may move it at the first read.
    struct timespec times[2] = {{1000000000, 0}, {1100000000, 500}};
    utimensat(AT_FDCWD, source.c_str(), times, 0);
    std::string target = dir.Path("new/folder/dst.bin");
    EXPECT_EQ(SCfilecopy(source.c_str(), target.c_str()), 0);
    struct stat from {};
    struct stat to {};
    stat(source.c_str(), &from);
    stat(target.c_str(), &to); // before reading it, which may move its access time
    EXPECT_EQ(ReadFile(target), std::string(5000, 'q'));
    EXPECT_EQ(to.st_mode & 07777, 0640u);
    EXPECT_EQ(to.st_uid, from.st_uid);
    EXPECT_EQ(to.st_gid, from.st_gid);
    EXPECT_EQ(to.st_mtim.tv_sec, 1100000000);
    EXPECT_EQ(to.st_atim.tv_sec, 1000000000);

    // The source is checked before the target's folders are made, so "made" must not appear.
    EXPECT_EQ(SCfilecopy(dir.Path("missing").c_str(), dir.Path("made/x").c_str()), -2);
    EXPECT_FALSE(fs::exists(dir.Path("made")));
    EXPECT_EQ(SCfilecopy(dir.path().c_str(), dir.Path("y").c_str()), -1); // not a plain file
    EXPECT_EQ(SCfilecopy(source.c_str(), source.c_str()), -1);
    EXPECT_EQ(ReadFile(source).size(), 5000u); // a copy onto itself must not empty the source
}

TEST(Files, TextModeWritesCrLfAndReadsItBack) {
    TempDir dir;
    std::string path = dir.Path("t.txt");
    FILE* out = SCfopen(path.c_str(), "w");
    ASSERT_NE(out, nullptr);
    // The text is "a=1", LF, "b", CR, LF: 7 characters. The result does not count the CR that text
    // mode adds before each LF.
    EXPECT_EQ(SCfprintf(out, "a=%d\nb\r\n", 1), 7);
    const char items[] = "xy\n";
    EXPECT_EQ(SCfwrite(items, 1, 3, out), 3u);
    std::fclose(out);
    // The CR written by the caller stays and text mode adds its own, which gives two before the
    // second LF.
    EXPECT_EQ(ReadFile(path), "a=1\r\nb\r\r\nxy\r\n");
    FILE* in = SCfopen(path.c_str(), "r");
    ASSERT_NE(in, nullptr);
    char line[32];
    ASSERT_NE(std::fgets(line, sizeof line, in), nullptr);
    EXPECT_STREQ(line, "a=1\n");
    ASSERT_NE(std::fgets(line, sizeof line, in), nullptr);
    // Reading drops only the one CR directly before the LF, so the caller's own CR comes back.
    EXPECT_STREQ(line, "b\r\n");
    std::fclose(in);
    FILE* binary = SCfopen(path.c_str(), "ab");
    std::fputs("\n", binary);
    std::fclose(binary);
    EXPECT_EQ(ReadFile(path).back(), '\n');
    // The last three bytes are the CR LF of the "xy" line and the bare LF appended in binary mode.
    EXPECT_EQ(ReadFile(path).substr(ReadFile(path).size() - 3), "\r\n\n");
}

TEST(Files, RetryingOpenGivesUpWithTheRecord) {
    TempDir dir;
    // A missing file is retried like any other failure, so each of the two opens here takes about
    // a second.
    EXPECT_EQ(SCfopen(dir.Path("no/such/file").c_str(), "r"), nullptr);
    EXPECT_STREQ(arerr_all_func(), "6,fopen,0,SCfopen,100");
    EXPECT_EQ(SCwcopen(dir.Path("no/such/file").c_str(), O_RDONLY, 0), -1);
    // SCwcopen records the errno of its last try, here 2 for ENOENT, while SCfopen records 0.
    EXPECT_STREQ(arerr_all_func(), "1,open,2,SCwcopen,100");
}

TEST(Directories, ListingAndItsErrors) {
    TempDir dir;
    Write(dir.Path("one"), "");
    AR_DIR* d = AR_opendir(dir.path().c_str());
    ASSERT_NE(d, nullptr);
    // A set is used because the order of a listing is not fixed.
    std::set<std::string> names;
    while (char* name = AR_readdir(d))
        names.insert(name);
    EXPECT_EQ(names, (std::set<std::string>{".", "..", "one"}));
    // Reaching the end of the listing leaves a record too, although nothing went wrong.
    EXPECT_STREQ(arerr_all_func(), "4,FindNextFile,18,AR_readdir,200");
    EXPECT_EQ(AR_closedir(d), 0);

    struct Case {
        const char* path;
        const char* record;
    };
    std::string missing = dir.Path("missing");
    std::string deep = dir.Path("missing/deeper");
    std::string file = dir.Path("one");
    // The two missing paths differ in their parent: "missing" lies in an existing folder and gives
    // 2, "missing/deeper" does not and gives 3.
    const Case cases[] = {
        {nullptr, "6,GetFileAttributes,0,AR_opendir,100"},
        {"", "6,GetFileAttributes,0,AR_opendir,200"},
        {missing.c_str(), "4,GetFileAttributes,2,AR_opendir,300"},
        {deep.c_str(), "4,GetFileAttributes,3,AR_opendir,300"},
        {file.c_str(), "6,GetFileAttributes,0,AR_opendir,400"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(AR_opendir(c.path), nullptr);
        EXPECT_STREQ(arerr_all_func(), c.record) << (c.path ? c.path : "NULL");
    }
    EXPECT_EQ(AR_closedir(nullptr), -1);
    EXPECT_STREQ(arerr_all_func(), "6,FindClose,0,AR_closedir,100");
}

TEST(MapFile, SecondWriterGetsNullAndReadersStillMap) {
    TempDir dir;
    std::string path = dir.Path("ring");
    SCMAPFILE* record = nullptr;
    auto* view = static_cast<char*>(SCOpenMapFile(path.c_str(), SC_MAP_READWRITE, 4096, &record));
    ASSERT_NE(view, nullptr);
    std::memcpy(view, "held", 4);
    EXPECT_EQ(fs::file_size(path), 4096u);

    // A second process tries the same file while the parent holds it for writing. A failed EXPECT
    // in the child would not reach the parent's results, so the child answers through its exit
    // status.
    pid_t child = fork();
    if (child == 0) {
        SCMAPFILE* other = nullptr;
        bool writer_refused = SCOpenMapFile(path.c_str(), SC_MAP_READWRITE, 4096, &other) == nullptr;
        SCMAPFILE* reader = nullptr;
        auto* seen = static_cast<const char*>(SCOpenMapFile(path.c_str(), SC_MAP_READ, 0, &reader));
        bool reader_sees = seen != nullptr && std::memcmp(seen, "held", 4) == 0;
        // _exit keeps the child from running on through the test, where the destructor of dir
        // would run a second time.
        _exit(writer_refused && reader_sees ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    // A child that crashed has no exit status of its own and fails the test as well.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    SCMAPFILE* second = nullptr;
    EXPECT_EQ(SCOpenMapFile(path.c_str(), SC_MAP_READWRITE, 4096, &second), nullptr); // also within the process
    EXPECT_EQ(SCCloseMapFile(record), 0);
    // Closing the record frees the file for a new writer, and the smaller size cuts it from 4096
    // to 1024 bytes.
    void* again = SCOpenMapFile(path.c_str(), SC_MAP_READWRITE, 1024, &second);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(fs::file_size(path), 1024u);
    EXPECT_EQ(SCCloseMapFile(second), 0);
    EXPECT_EQ(SCOpenMapFile(path.c_str(), 1, 0, &second), nullptr);
    EXPECT_EQ(SCCloseMapFile(nullptr), -1);
}

} // namespace
