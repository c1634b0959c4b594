/*
 * Runs backup and restore against a scratch tool set and checks the result by comparing whole
 * folder trees, each turned into a map from relative path to a text with the type, mode, time and
 * content. The fixture builds the tool set with entries that a backup must keep and entries that
 * it must leave out, and each test takes such a snapshot before an operation and compares it
 * afterwards. Failures are provoked by a missing folder, by planted files or by a replaced move
 * function, and must leave the earlier state whole. The last tests check the command line, first
 * through CheckOption in this process and then by starting the program itself.
 */
#include "bkrs.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "ar_fmt.h"
#include "cmdfile.h"
#include "ezr_msgdb.h"
#include "tool_host_test_support.h"

namespace {

namespace fs = std::filesystem;
using qv::testing::CommandResult;
using qv::testing::ReadFile;

// Every entry below a folder: "f <mode> <mtime> <content>", "d <mode>" or "l <target>".
std::map<std::string, std::string> Tree(const std::string& folder) {
    std::map<std::string, std::string> tree;
    // A missing folder gives an empty map, since the iterator below would throw; a test can
    // therefore compare a backup that was never made.
    if (!fs::exists(folder))
        return tree;
    for (const auto& e : fs::recursive_directory_iterator(folder)) {
        struct stat st;
        // lstat describes a link itself; with stat a link would be recorded as the file it points
        // to, and a copied file could not be told from a kept link.
        lstat(e.path().c_str(), &st);
        std::string rel = e.path().lexically_relative(folder).string();
        char mode[16];
        std::snprintf(mode, sizeof mode, "%o", static_cast<unsigned>(st.st_mode & 07777));
        if (S_ISLNK(st.st_mode)) {
            tree[rel] = "l " + fs::read_symlink(e.path()).string();
        } else if (S_ISDIR(st.st_mode)) {
            tree[rel] = std::string("d ") + mode;
        } else if (S_ISREG(st.st_mode)) {
            // Only whole seconds of the modification time go into the text. Folders get no time at
            // all, because adding or removing an entry changes it.
            tree[rel] =
                std::string("f ") + mode + " " + std::to_string(st.st_mtim.tv_sec) + " " + ReadFile(e.path().string());
        } else {
            // A FIFO ends here and is never opened: reading one that has no writer would block the
            // test.
            tree[rel] = "other";
        }
    }
    return tree;
}

// Gives each test a filled tool set, an empty backup folder bk_ and a CMDINFO that points at the
// tool set, so backup and restore can be called directly without the command frame.
class BackupRestoreTest : public qv::testing::ToolHostTest {
protected:
    void SetUp() override {
        ToolHostTest::SetUp();
        AR_setcat("qvezr");
        AR_setlabel("AP:qvezrbackup");
        AR_setdb(ezr_msgdb);
        std::snprintf(info_.etcpath, sizeof info_.etcpath, "%s", Tool("etc").c_str());
        std::snprintf(info_.datapath, sizeof info_.datapath, "%s", Tool("data").c_str());
        info_.cmdline = cmdline_;
        fs::create_directories(backup_dir_.Path("bk"));
        bk_ = backup_dir_.Path("bk");
        // The six folders with a file each, a restricted settings file with an old time stamp, a
        // subfolder, a dot file, a link to a file outside and a FIFO.
        for (const char* folder : {"etc/rule", "etc/qeva", "data/etc", "data/rule", "data/retrieval", "data/total"}) {
            File(std::string(folder) + "/file.txt", std::string("content of ") + folder, 0640);
        }
        File("data/etc/qvezrconf.ini", "[User]\r\nPassword=x\r\n", 0600);
        // The first element is the access time and the second the modification time. A fixed time
        // far in the past shows that a copy keeps it, as a fresh copy would carry the current
        // time.
        struct timespec old[2] = {{1000000000, 0}, {1000000000, 0}};
        utimensat(AT_FDCWD, Tool("data/etc/qvezrconf.ini").c_str(), old, 0);
        File("etc/rule/sub/deep.ini", "in a subfolder", 0644);
        File("data/rule/.hidden", "dot", 0644);
        Write(outside_.Path("secret"), "system secret");
        fs::create_symlink(outside_.Path("secret"), Tool("data/total/link.txt"));
        mkfifo(Tool("data/retrieval/pipe").c_str(), 0600);
    }
    // The replaced move function outlives the test that sets it, so it is reset here even when
    // that test stops at a failed assertion.
    void TearDown() override { SetBkrsRename(nullptr); }
    void File(const std::string& relative, const std::string& content, mode_t mode) {
        Write(Tool(relative), content);
        // The mode is set after the file is written, so the umask has no influence on it.
        chmod(Tool(relative).c_str(), mode);
    }
    // The plain files and links of the six folders as a backup holds them.
    std::map<std::string, std::string> Expected(const std::map<std::string, std::string>& tool) {
        std::map<std::string, std::string> out;
        for (const auto& [path, entry] : tool) {
            fs::path p(path);
            // Three path parts mean a file directly inside a folder: "etc/rule/file.txt" counts,
            // while "etc/rule" has two and "etc/rule/sub/deep.ini" has four. The folder names are
            // not checked, so the snapshot passed in must not contain files of other folders such
            // as "data/other/x".
            bool top = std::distance(p.begin(), p.end()) == 3;
            if (top && (entry[0] == 'f' || entry[0] == 'l') && p.filename().string()[0] != '.')
                out[path] = entry;
        }
        return out;
    }
    std::map<std::string, std::string> Files(const std::string& folder) {
        std::map<std::string, std::string> files;
        for (const auto& [path, entry] : Tree(folder)) {
            // Drops folders only; a FIFO stays in as "other", so one that survives a restore
            // changes the count.
            if (entry[0] != 'd')
                files[path] = entry;
        }
        return files;
    }
    std::map<std::string, std::string> ToolTree() {
        std::map<std::string, std::string> tree;
        for (const char* top : {"etc", "data"}) {
            for (const auto& [path, entry] : Tree(Tool(top)))
                tree[std::string(top) + "/" + path] = entry;
        }
        return tree;
    }
    // Looks at etc and data alone, with the same keys as ToolTree; the work folders etctmp and
    // datatmp must be checked separately.
    std::map<std::string, std::string> BackupTree() {
        std::map<std::string, std::string> tree;
        for (const char* top : {"etc", "data"}) {
            for (const auto& [path, entry] : Tree(bk_ + "/" + top))
                tree[std::string(top) + "/" + path] = entry;
        }
        return tree;
    }
    // The names directly in the tool set's root, sorted because a directory iterator gives no
    // fixed order. A "tmp" or "back" folder left over by a restore shows up here.
    std::vector<std::string> Siblings() {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(Tool("")))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    char cmdline_[64] = "qvezrbackup /bk";
    CMDINFO info_{};
    qv::testing::TempDir backup_dir_, outside_;
    std::string bk_;
};

TEST_F(BackupRestoreTest, RoundTripKeepsExactlyThePlainFilesAndLinks) {
    auto tool = ToolTree();
    ASSERT_EQ(backup(&info_, bk_), 0);
    auto saved = BackupTree();
    std::map<std::string, std::string> files;
    for (const auto& [path, entry] : saved) {
        // Folders are checked on the spot for the mode 0750 and kept out of the file comparison,
        // since their mode in the tool set may differ.
        if (entry[0] != 'd')
            files[path] = entry;
        else
            EXPECT_EQ(entry, "d 750") << path;
    }
    EXPECT_EQ(files, Expected(tool)); // modes and times kept; no FIFO, dot file or subfolder
    // The link to a file outside the tool set is saved as that link, not as a copy of the file.
    EXPECT_EQ(files["data/total/link.txt"], "l " + outside_.Path("secret"));
    EXPECT_EQ(files.count("data/etc/qvezrconf.ini"), 1u);
    EXPECT_NE(files["data/etc/qvezrconf.ini"].find("f 600 1000000000 "), std::string::npos);
    std::vector<std::string> top;
    for (const auto& e : fs::directory_iterator(bk_))
        top.push_back(e.path().filename().string());
    std::sort(top.begin(), top.end());
    // No etctmp or datatmp remains after a successful backup.
    EXPECT_EQ(top, (std::vector<std::string>{"data", "etc"}));

    // Change a file, add files and a folder; the restore gives back exactly the saved files.
    File("etc/rule/file.txt", "changed", 0644);
    File("etc/rule/added.ini", "added", 0644);
    File("data/other/x", "extra folder", 0644);
    // A link planted in the backup is not followed on the way back either: it comes back as the link.
    fs::create_symlink(outside_.Path("secret"), bk_ + "/etc/rule/planted.ini");
    ASSERT_EQ(restore(&info_, bk_), 0);
    EXPECT_TRUE(fs::is_symlink(Tool("etc/rule/planted.ini")));
    EXPECT_EQ(fs::read_symlink(Tool("etc/rule/planted.ini")), outside_.Path("secret"));
    // The planted link is taken out on both sides again, so that the count and the comparison with
    // the first snapshot below hold.
    fs::remove(bk_ + "/etc/rule/planted.ini");
    fs::remove(Tool("etc/rule/planted.ini"));
    // The equal count rules out extra files, and the loop below rules out missing or changed ones;
    // only both together prove that the restored set is exact. A missing path yields an empty text
    // from the map and fails the comparison.
    EXPECT_EQ(Files(Tool("etc")).size() + Files(Tool("data")).size(), files.size());
    auto restored = ToolTree();
    for (const auto& [path, entry] : files)
        EXPECT_EQ(restored[path], entry) << path;
    EXPECT_EQ(Siblings(), (std::vector<std::string>{"bin", "data", "etc", "var"}));
    // A restore copies out of the backup and leaves it usable for another one.
    EXPECT_EQ(BackupTree(), saved);
}

TEST_F(BackupRestoreTest, FailedBackupLeavesTheEarlierOne) {
    ASSERT_EQ(backup(&info_, bk_), 0);
    auto earlier = BackupTree();
    // With one of the six folders gone the backup cannot be complete. The changed file makes any
    // part of the new copy that reached the earlier backup visible.
    fs::remove_all(Tool("data/total"));
    File("etc/rule/file.txt", "changed", 0644);
    EXPECT_NE(backup(&info_, bk_), 0);
    EXPECT_EQ(BackupTree(), earlier);
    EXPECT_FALSE(fs::exists(bk_ + "/etctmp"));
    EXPECT_FALSE(fs::exists(bk_ + "/datatmp"));
}

// A later backup into the same folder replaces the earlier one; a folder named etc or data there
// that is not an earlier backup (the backup folder given as "/" holds the machine's /etc) is never
// removed: the backup fails and leaves it, and no work folder, behind.
TEST_F(BackupRestoreTest, BackupReplacesOnlyAnEarlierBackup) {
    ASSERT_EQ(backup(&info_, bk_), 0);
    File("etc/rule/file.txt", "changed", 0644);
    ASSERT_EQ(backup(&info_, bk_), 0);
    EXPECT_EQ(ReadFile(bk_ + "/etc/rule/file.txt"), "changed");

    // Each path breaks the layout of a backup at another level: a file where only rule and qeva
    // belong, a subfolder inside the managed folder rule, and a folder that is not managed.
    struct Case {
        const char* name;
        const char* planted; // below the backup folder
    } cases[] = {
        {"a folder of its own in etc", "etc/passwd"},
        {"a subfolder in a managed folder of data", "data/rule/sub/x"},
        {"an unmanaged folder in data", "data/other/x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts each case with nothing but the planted file, so that an earlier case cannot cause
        // the failure.
        fs::remove_all(bk_);
        fs::create_directories(bk_);
        Write(bk_ + "/" + c.planted, "not the command's");
        EXPECT_NE(backup(&info_, bk_), 0);
        EXPECT_EQ(ReadFile(bk_ + "/" + c.planted), "not the command's");
        EXPECT_FALSE(fs::exists(bk_ + "/etctmp"));
        EXPECT_FALSE(fs::exists(bk_ + "/datatmp"));
    }
}

// A "back" folder left by an interrupted restore may hold the only copy of the tool set's folder:
// the next restore fails and leaves it, and the tool set, as they were.
TEST_F(BackupRestoreTest, RestoreLeavesAFolderAtItsBackPlace) {
    ASSERT_EQ(backup(&info_, bk_), 0);
    Write(Tool("etcback/rule/only.txt"), "only copy");
    // ToolTree does not cover etcback, which is why its file is read separately after the restore.
    auto before = ToolTree();
    EXPECT_NE(restore(&info_, bk_), 0);
    EXPECT_EQ(ReadFile(Tool("etcback/rule/only.txt")), "only copy");
    EXPECT_EQ(ToolTree(), before);
}

TEST_F(BackupRestoreTest, FailedRestoreLeavesTheToolSetAsItWas) {
    auto before = ToolTree();
    EXPECT_NE(restore(&info_, bk_), 0); // an empty folder holds no backup
    EXPECT_EQ(ToolTree(), before);
    EXPECT_EQ(Siblings(), (std::vector<std::string>{"bin", "data", "etc", "var"}));

    ASSERT_EQ(backup(&info_, bk_), 0);
    File("etc/rule/file.txt", "changed", 0644);
    // Taken again after the change, so the tool set now differs from the backup and a restore that
    // was only partly undone would be noticed.
    before = ToolTree();
    // The move of the new etc folder into place fails (restore step 4), and then the data one (step 5).
    static std::string refused;
    // The lambda must convert to a plain function pointer and so cannot capture; that is why
    // refused is static. Only the move from that one source fails, and the moves that undo the
    // earlier steps still go through RenameRetry.
    SetBkrsRename(
        [](const char* from, const char* to) { return std::string(from) == refused ? -1 : RenameRetry(from, to); });
    for (const std::string& step : {Tool("etctmp"), Tool("datatmp")}) {
        refused = step;
        EXPECT_NE(restore(&info_, bk_), 0) << step;
        EXPECT_EQ(ToolTree(), before) << step;
        EXPECT_EQ(Siblings(), (std::vector<std::string>{"bin", "data", "etc", "var"})) << step;
    }
}

TEST_F(BackupRestoreTest, ArgumentTable) {
    Write(backup_dir_.Path("file"), "x");
    const std::string dir = backup_dir_.path();
    // The 100 letters after "/" make 101 characters, one more than BKRS_DIR_MAX.
    // "/usr/bin/QvEzrBackup2.exe" is cut to "qvezrbackup2", which the prefix comparison takes as a
    // backup. A final "/" is already gone from the folder named in the messages.
    struct Case {
        std::vector<std::string> argv;
        int result;
        std::string dir;
        std::string err;
    } cases[] = {
        {{"qvezrbackup", dir + "/"}, BKRS_OK, dir, ""},
        {{"qvezrrestore", "/"}, BKRS_OK, "/", ""},
        {{"/usr/bin/QvEzrBackup2.exe", dir}, BKRS_OK, dir, ""},
        {{"qvezrbackup", "bk"}, BKRS_BAD_DIR, "", "1035:The specified directory does not exist. Directory=bk"},
        {{"qvezrbackup", "/" + std::string(100, 'b')},
         BKRS_BAD_DIR,
         "",
         "1035:The specified directory does not exist. Directory=/" + std::string(100, 'b')},
        {{"qvezrbackup", "/tmp/\xe3\x81\x82"},
         BKRS_BAD_DIR,
         "",
         "1027:Invalid character string is specified as optional argument. Argument=/tmp/\xe3\x81\x82"},
        {{"qvezrbackup", dir + "/missing"},
         BKRS_NO_DIR,
         "",
         "1035:The specified directory does not exist. Directory=" + dir + "/missing"},
        {{"qvezrbackup", dir + "/file/"},
         BKRS_NOT_DIR,
         "",
         "1036:The specified option is not a directory. Option=" + dir + "/file"},
        {{"qvezrbackup"}, BKRS_BAD_COUNT, "", "1017:Invalid number of options."},
        {{"qvezrcsset", "x"}, BKRS_BAD_COUNT, "", "1017:Invalid number of options."},
        {{"qvezrcsunset"}, BKRS_OK, "", ""},
        {{"qvezrbkrsclsetunset", dir}, BKRS_BAD_NAME, "", "9999:Invalid command name. Command=qvezrbkrsclsetunset"},
    };
    for (Case& c : cases) {
        std::vector<char*> argv;
        // By reference, because the pointers must refer to the strings in the table and not to
        // copies that end with each pass.
        for (std::string& w : c.argv)
            argv.push_back(w.data());
        BKRSOPT option;
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(CheckOption(&info_, static_cast<int>(argv.size()), argv.data(), &option), c.result) << c.argv[0];
        std::string err = ::testing::internal::GetCapturedStderr();
        // The whole error output is compared, so an accepted command line must print nothing. The
        // label is the one set in SetUp, whatever name stands in argv[0].
        EXPECT_EQ(err, c.err.empty() ? "" : "AP:qvezrbackup: Error: " + c.err + "\n") << c.argv.back();
        if (c.result == BKRS_OK) {
            EXPECT_EQ(option.dir, c.dir);
        }
    }
    // The dot in the folder "x.y" plays no part, as the cut applies to what follows the last "/".
    EXPECT_EQ(CutCommandName("/opt/x.y/QVEZRCSSET.EXE"), "qvezrcsset");
    // "a.b" holds a dot but has only three characters, fewer than the four to be removed, and
    // gives an empty name.
    EXPECT_EQ(CutCommandName("a.b"), "");
}

// The program under its names, as its own process.
class BkrsProgramTest : public BackupRestoreTest {
protected:
    // Passes the name as the first word, from which the program takes its mode and its message
    // label.
    CommandResult As(const std::string& name, const std::vector<std::string>& args) {
        std::vector<std::string> words{name};
        words.insert(words.end(), args.begin(), args.end());
        return Run(QV_BKRS_PROGRAM, words);
    }
};

TEST_F(BkrsProgramTest, NamesMessagesAndAudit) {
    CommandResult r = As("qvezrcsset", {});
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.out + r.err, "");
    EXPECT_EQ(AuditResults(), std::vector<std::string>{"S"});
    r = As("qvezrcsset", {"x"});
    EXPECT_EQ(r.exit_code, 255);
    EXPECT_EQ(r.err, "AP:qvezrcsset: Error: 1017:Invalid number of options.\n");
    // The usage goes to standard output and the error to standard error. This mode takes no
    // argument, so only the blank follows its name.
    EXPECT_EQ(r.out, "FORMAT: qvezrcsset \n");
    EXPECT_EQ(AuditResults(), std::vector<std::string>{"F"});
    // An unknown name gets no usage line, as there is no mode to print one for; the label shows
    // the name without its path.
    r = As("/x/qvezrbkrsclsetunset", {});
    EXPECT_EQ(r.exit_code, 255);
    EXPECT_EQ(r.err, "AP:qvezrbkrsclsetunset: Error: 9999:Invalid command name. Command=qvezrbkrsclsetunset\n");
    EXPECT_EQ(r.out, "");

    r = As("qvezrbackup2", {bk_});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    // The label keeps the full name "qvezrbackup2", although the mode was found by its prefix.
    EXPECT_EQ(r.out, "AP:qvezrbackup2: Information: 3500:Backed up the management information.\n");
    EXPECT_TRUE(fs::exists(bk_ + "/data/total/file.txt"));
    r = As("qvezrrestore", {bk_ + "/"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, "AP:qvezrrestore: Information: 3600:Restored the management information.\n");
    // Several runs have passed since the previous audit check, yet one result is expected: that of
    // the restore just made.
    EXPECT_EQ(AuditResults(), std::vector<std::string>{"S"});

    fs::remove_all(Tool("data/total"));
    r = As("qvezrbackup", {bk_});
    EXPECT_EQ(r.exit_code, 255);
    EXPECT_EQ(r.err, "AP:qvezrbackup: Error: 3501:Unable to backup the management information due to file I/O "
                     "error. Command line=qvezrbackup " +
                         bk_ + "\n");
    EXPECT_EQ(AuditResults(), std::vector<std::string>{"F"});
    // The parent folder holds bk but no etc or data of its own, so there is nothing to restore;
    // bk_ itself still holds the good backup made above.
    r = As("qvezrrestore", {backup_dir_.path()});
    EXPECT_EQ(r.exit_code, 255);
    EXPECT_EQ(r.err, "AP:qvezrrestore: Error: 3601:Unable to restore the management information due to file I/O "
                     "error. Command line=qvezrrestore " +
                         backup_dir_.path() + "\n");
    r = As("qvezrrestore", {});
    EXPECT_EQ(r.out, "FORMAT: qvezrrestore backup_directory \n");
}

} // namespace
