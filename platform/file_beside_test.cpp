// Files created beside their final name: a name taken by a link or a file is never written through,
// and the rename replaces a link at the final name without following it.
#include "file_beside.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "testing/scoped_machine_root.h"

namespace qv::platform {
namespace {

namespace fs = std::filesystem;

// The create step handed to CreateBeside; a taken name makes open fail with EEXIST, which is what
// moves its loop on to another name.
int OpenNew(const std::string& name) {
    return ::open(name.c_str(), NewFileFlags(), kNewFileMode);
}

TEST(FileBesideTest, TakenNamesAreNeverWrittenThrough) {
    qv::testing::TempDir dir;
    const std::string outside = dir.Path("outside.txt");
    std::ofstream(outside) << "kept";
    const std::string final_path = dir.Path("report.html");
    struct Case {
        const char* what;
        int taken;          // how many candidate names someone has taken first
        bool link;          // by a link to the outside file (else by a file of their own)
        int expected_errno; // 0: created
    } const cases[] = {
        {"free", 0, false, 0},
        {"one name taken by a link", 1, true, 0},
        {"one name taken by a file", 1, false, 0},
        {"every name taken", kTempBesideTries, true, EEXIST},
    };
    // The cases share one folder, so from the second on the final name already holds an earlier
    // result that the rename has to replace.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        int planted = 0;
        std::string temp;
        // Cleared so that a leftover value cannot pass for the expected error.
        errno = 0;
        const int fd = CreateBeside(final_path, &temp, [&](const std::string& name) {
            // The name is random and first known here, so the obstacle is planted just before the
            // open. With taken = 1 the first open fails and the second name succeeds; with taken =
            // kTempBesideTries all 16 opens fail and CreateBeside gives up.
            if (planted < c.taken) {
                ++planted;
                if (c.link) {
                    fs::create_symlink(outside, name);
                } else {
                    std::ofstream(name) << "theirs";
                }
            }
            return OpenNew(name);
        });
        if (c.expected_errno != 0) {
            EXPECT_LT(fd, 0);
            EXPECT_EQ(errno, c.expected_errno);
        } else {
            ASSERT_GE(fd, 0);
            EXPECT_EQ(::write(fd, "new", 3), 3);
            ::close(fd);
            // rfind from position 0 tests for a prefix: the temporary lies in the same folder as
            // the final name, so the rename stays within one folder.
            EXPECT_EQ(temp.rfind(final_path + ".", 0), 0u) << temp;
            EXPECT_EQ(ReplaceWithTemp(temp, final_path), 0);
            EXPECT_EQ(qv::testing::ReadFile(final_path), "new");
        }
        EXPECT_EQ(qv::testing::ReadFile(outside), "kept");
    }
}

TEST(FileBesideTest, TheRenameReplacesALinkAndAFolderIsRefused) {
    qv::testing::TempDir dir;
    const std::string outside = dir.Path("outside.txt");
    std::ofstream(outside) << "kept";
    const std::string final_path = dir.Path("daily.csv.tmp");
    fs::create_symlink(outside, final_path);
    std::string temp;
    const int fd = CreateBeside(final_path, &temp, OpenNew);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(::write(fd, "report", 6), 6);
    ::close(fd);
    EXPECT_EQ(ReplaceWithTemp(temp, final_path), 0);
    // symlink_status does not follow links, so this looks at the final name itself.
    EXPECT_FALSE(fs::is_symlink(fs::symlink_status(final_path)));
    EXPECT_EQ(qv::testing::ReadFile(final_path), "report");
    EXPECT_EQ(qv::testing::ReadFile(outside), "kept");
    EXPECT_FALSE(fs::exists(temp));

    fs::create_directory(dir.Path("folder"));
    errno = 0;
    EXPECT_LT(CreateBeside(dir.Path("folder"), &temp, OpenNew), 0);
    EXPECT_EQ(errno, EISDIR);
    errno = 0;
    // lstat fails on the missing parent, so IsFolder says false and the open reports ENOENT; as
    // this is not EEXIST, no second name is tried.
    EXPECT_LT(CreateBeside(dir.Path("missing/report.html"), &temp, OpenNew), 0);
    EXPECT_EQ(errno, ENOENT);
}

} // namespace
} // namespace qv::platform
