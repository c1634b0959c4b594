/*
 * Runs saving, loading, converting and the desupport check against real files in temporary
 * folders. The documents have no session, so loads and saves take the unchecked way and results
 * are compared as return codes, with 0 for success. Save tests point TMPDIR at a folder of their
 * own, which lets them count leftover temporary files, and use the fileops hooks to provoke
 * failures. File contents are compared byte for byte with what the fixture writes directly.
 */
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <string>

#include "fileops.h"
#include "scoped_machine_root.h"
#include "session/exception.h"
#include "testing/fixture_document.h"
#include "testing/folder_checks.h"

namespace {

namespace fileops = lum_document::fileops;
using lum_document::testing::CountStartingWith;
using lum_document::testing::Exists;
using lum_document::testing::FixtureDocument;

// Gives 0 when nothing was thrown. An exception of another type is not caught, so it fails the
// test instead of passing for a code.
int CodeOf(const std::function<void()>& call) {
    try {
        call();
    } catch (const CZovEdizException& e) {
        return e.GetReturnCode();
    }
    return 0;
}

// Takes the place of the sleep in fileops, so that a failing file operation does not hold up the
// tests.
void NoWait(int) {}

// TMPDIR pointed at a folder of the test for the scope.
class ScopedTmpDir {
public:
    explicit ScopedTmpDir(const std::string& folder) {
        // The value is copied before setenv, which may invalidate the pointer from getenv. The
        // optional keeps an unset variable apart from an empty one, so the destructor can restore
        // either.
        if (const char* old = std::getenv("TMPDIR"))
            previous_ = old;
        ::setenv("TMPDIR", folder.c_str(), 1);
    }
    ~ScopedTmpDir() {
        if (previous_)
            ::setenv("TMPDIR", previous_->c_str(), 1);
        else
            ::unsetenv("TMPDIR");
    }

private:
    std::optional<std::string> previous_;
};

class DocSaveTest : public ::testing::Test {
protected:
    DocSaveTest() : tmp_(temporaries_.path()) {
        // One data item is the least a page needs; without it each save would stop at code 11.
        fixture_.Data("AMOUNT", "DREXWDB.R4001", "DREXWDB.R4001");
        fileops::SetSleepHookForTesting(&NoWait);
    }
    ~DocSaveTest() override {
        // The hooks are set through free functions and outlive the fixture, so they are cleared
        // here for the next test.
        fileops::SetSleepHookForTesting(nullptr);
        fileops::SetFaultHookForTesting(nullptr);
    }
    int Save(const std::string& path, int mode) {
        // The last argument 0 makes the save unchecked, which is what lets it run without a
        // session.
        return CodeOf([&] { fixture_.Document().SaveDocument(LUMCString(path.c_str()), mode, 0); });
    }
    int Temporaries() { return CountStartingWith(temporaries_.path(), "QDE"); }

    // The order matters: both folders are made before TMPDIR moves, and tmp_ needs the path of
    // temporaries_. Destruction runs the other way, so TMPDIR is restored before its folder goes.
    qv::testing::TempDir dir_;
    qv::testing::TempDir temporaries_;
    ScopedTmpDir tmp_;
    FixtureDocument fixture_;
};

TEST_F(DocSaveTest, TheCurrentVersionGoesThroughATemporaryAndReloadsEqual) {
    const std::string path = dir_.Path("rep.qde");
    // An existing file makes the save go through the backup step as well.
    std::ofstream(path) << "previous";
    ASSERT_EQ(Save(path, 1), 0);
    EXPECT_EQ(Temporaries(), 0);
    EXPECT_FALSE(Exists(path + ".bak"));
    const std::string saved = qv::testing::ReadFile(path);
    // The reference is written by the fixture under version 23, so mode 1 is shown to give the
    // same bytes.
    EXPECT_EQ(saved, fixture_.Save(dir_.Path("direct.qde"), 23));

    CZovEdizDoc reloaded;
    ASSERT_EQ(CodeOf([&] { reloaded.LoadDocument(path.c_str(), 0, 1); }), 0);
    EXPECT_EQ(reloaded.GetDocumentPageNumber(), 1);
    // Saving the reloaded document again shows that the load lost nothing the format stores.
    const std::string again = dir_.Path("again.qde");
    ASSERT_EQ(CodeOf([&] { reloaded.SaveDocument(LUMCString(again.c_str()), 1, 0); }), 0);
    EXPECT_EQ(qv::testing::ReadFile(again), saved);
}

TEST_F(DocSaveTest, RefusedVersionsGive31AndLeaveThePreviousFile) {
    // 12 and 0 are refused by the header writer after the temporary was made; 30000 would make a
    // file no reader accepts and is refused before any file is touched.
    for (int mode : {12, 0, 30000}) {
        // The file is written anew for each mode. 12 lies just above the old-format range and 0
        // below it, so neither goes to the old writer, and neither exceeds the current version;
        // both get as far as the serializer.
        const std::string path = dir_.Path("rep.qde");
        std::ofstream(path) << "previous";
        EXPECT_EQ(Save(path, mode), 31) << mode;
        EXPECT_EQ(qv::testing::ReadFile(path), "previous") << mode;
        EXPECT_EQ(Temporaries(), 0) << mode;
        EXPECT_FALSE(Exists(path + ".bak")) << mode;
    }
}

TEST_F(DocSaveTest, AConditionFileItemIsRefusedBelow22BeforeAnyFileIsTouched) {
    fixture_.ConditionItem("QTY", "DREXWDB.R4001", "DREXWDB.R4001")->SetUseReadCondFile(1);
    const std::string path = dir_.Path("rep.qde");
    // 21 and 22 are the two sides of the limit. The target does not exist beforehand, so its
    // absence after the refusal shows that nothing was written.
    EXPECT_EQ(Save(path, 21), 103);
    EXPECT_FALSE(Exists(path));
    EXPECT_EQ(Save(path, 22), 0);
    EXPECT_TRUE(Exists(path));
}

TEST_F(DocSaveTest, APageWithoutDataItemsGives11) {
    FixtureDocument empty;
    const std::string path = dir_.Path("rep.qde");
    // The unchecked save counts the data list directly, finds 0 and refuses before the temporary
    // file is made.
    EXPECT_EQ(CodeOf([&] { empty.Document().SaveDocument(LUMCString(path.c_str()), 1, 0); }), 11);
    EXPECT_FALSE(Exists(path));
}

TEST_F(DocSaveTest, AReadOnlyTargetStaysUnchanged) {
    const std::string path = dir_.Path("rep.qde");
    std::ofstream(path) << "read only";
    // The save wants both owner bits, 0600; 0444 & 0600 leaves 0400, so it is refused. As the mode
    // bits decide, the test also holds when run as root.
    ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
    EXPECT_EQ(Save(path, 1), 31);
    EXPECT_EQ(qv::testing::ReadFile(path), "read only");
    EXPECT_EQ(Temporaries(), 0);
    EXPECT_FALSE(Exists(path + ".bak"));
}

TEST_F(DocSaveTest, AFailedFinalRenameRestoresThePreviousFile) {
    const std::string path = dir_.Path("rep.qde");
    std::ofstream(path) << "previous";
    // Only the rename whose source is the temporary file fails. Moving "rep.qde" to the backup and
    // back has other source names, gets 0 from the hook and really happens.
    fileops::SetFaultHookForTesting([](fileops::Operation operation, const char* from) {
        return operation == fileops::Operation::kRename && std::strstr(from, "/QDE") != nullptr ? ENOSPC : 0;
    });
    EXPECT_EQ(Save(path, 1), 31);
    EXPECT_EQ(qv::testing::ReadFile(path), "previous");
    EXPECT_FALSE(Exists(path + ".bak"));
    EXPECT_EQ(Temporaries(), 0);
}

TEST(DocSaveAcrossFileSystems, TheCopyWayPutsTheDocumentInPlace) {
    qv::testing::TempDir dir; // made before TMPDIR moves
    struct stat here {
    }, shm{};
    // A rename between two file systems fails with EXDEV, so the device numbers must differ for
    // the copy to be needed. Without a usable /dev/shm the test is skipped as well.
    if (::stat(dir.path().c_str(), &here) != 0 || ::stat("/dev/shm", &shm) != 0 || here.st_dev == shm.st_dev)
        GTEST_SKIP() << "the test folder and /dev/shm lie on one file system";
    ScopedTmpDir tmp("/dev/shm");
    FixtureDocument fixture;
    fixture.Data("AMOUNT", "DREXWDB.R4001", "DREXWDB.R4001");
    const std::string path = dir.Path("rep.qde");
    std::ofstream(path) << "previous";
    ASSERT_EQ(CodeOf([&] { fixture.Document().SaveDocument(LUMCString(path.c_str()), 1, 0); }), 0);
    EXPECT_EQ(qv::testing::ReadFile(path), fixture.Save(dir.Path("direct.qde"), 23));
    EXPECT_FALSE(Exists(path + ".bak"));
}

TEST(DocLoadTest, UnreadableFilesGive10AndLeaveNoPage) {
    qv::testing::TempDir dir;
    FixtureDocument source;
    source.Data("AMOUNT", "DREXWDB.R4001", "DREXWDB.R4001");
    const std::string good = dir.Path("good.qde");
    source.Save(good, 23);
    // The missing file and the folder are turned down while opening, the folder because it is a
    // directory; the other three get as far as the readers.
    struct Case {
        std::string path;
        int part;
    } const cases[] = {
        {dir.Path("missing.qde"), 1},
        {dir.path(), 1},
        {good, 3}, // the stream starts with the header, not the page count
        {lum_document::testing::QdeFixture("broken_truncated.qde"), 1},
        {lum_document::testing::QdeFixture("broken_wrong_tag.qde"), 1},
    };
    for (const Case& c : cases) {
        CZovEdizDoc doc;
        EXPECT_EQ(CodeOf([&] { doc.LoadDocument(c.path.c_str(), 0, c.part); }), 10) << c.path;
        // Only these cases reach the point where the document is emptied, so only for them is the
        // page count a statement about the clean-up.
        if (c.part == 3 || c.path.find("broken") != std::string::npos) {
            EXPECT_EQ(doc.GetDocumentPageNumber(), 0) << c.path;
        }
    }
}

TEST(DocLoadTest, AnUncheckedLoadKeepsTheStoredConditionPaths) {
    qv::testing::TempDir dir;
    FixtureDocument source;
    source.Data("AMOUNT", "DREXWDB.R4001", "DREXWDB.R4001");
    CQDELDataDetailObjectNew* item = source.ConditionItem("QTY", "DREXWDB.R4001", "DREXWDB.R4001");
    // The condition file lies in the same folder as the document, so its relative form is the bare
    // name "cond.csv". It need not exist, as only the path is looked at.
    LUMCString full((dir.path() + "/cond.csv").c_str());
    item->SetImportedCondFilePath(full);
    const std::string path = dir.Path("rep.qde");
    ASSERT_EQ(CodeOf([&] { source.Document().SaveDocument(LUMCString(path.c_str()), 1, 0); }), 0);
    LUMCString kept;
    item->GetImportedCondFilePath(kept);
    EXPECT_EQ(kept.bytes(), full.bytes()); // full again after the save

    FixtureDocument loaded;
    // An int as third argument: this is the (path, check, part) overload with check 0, which
    // leaves out the step that completes the paths.
    ASSERT_EQ(CodeOf([&] { loaded.Document().LoadDocument(path.c_str(), 0, 1); }), 0);
    auto* entry = static_cast<CQDELDataDetailObjectNew*>(loaded.Layout().GetCondList()->GetDetailArray()->GetAt(0));
    LUMCString stored;
    entry->GetImportedCondFilePath(stored);
    EXPECT_EQ(stored.bytes(), "cond.csv");
}

} // namespace

namespace {

TEST(DocFileConvert, TheNamesAndVersionsDecideBeforeAnyLoad) {
    qv::testing::TempDir dir;
    FixtureDocument source;
    source.Data("AMOUNT", "DREXWDB.R4001", "DREXWDB.R4001");
    const std::string qde = dir.Path("a.qde");
    const std::string bak = dir.Path("a.QDE.bak"); // ".QDE" followed by more text: a substring search
    const std::string mixed = dir.Path("a.Qde");
    // All three files exist, so the refusal of "a.Qde" comes from its name and not from a missing
    // file.
    for (const std::string& name : {qde, bak, mixed})
        source.Save(name, 23);
    // Apart from the three accepted or name-based targets, 6 is one below the lowest version,
    // "out4.txt" fails the name test for the output, and the empty and the missing target are
    // refused before loading.
    struct Case {
        std::string target;
        std::string save;
        int version;
        int result;
    } const cases[] = {
        {bak, dir.Path("out1.qde"), 23, 1},    {mixed, dir.Path("out2.qde"), 23, 0},
        {qde, dir.Path("out3.qde"), 6, 0},     {qde, dir.Path("out4.txt"), 23, 0},
        {"", dir.Path("out5.qde"), 23, 0},     {dir.Path("none.qde"), dir.Path("out6.qde"), 23, 0},
        {qde, dir.Path("out7.qde"), 65535, 1},
    };
    for (const Case& c : cases) {
        CZovEdizDoc doc;
        EXPECT_EQ(doc.ConvertQDEForVersion(c.target.c_str(), c.save.c_str(), c.version), c.result) << c.save;
        // The output must exist exactly when 1 is returned, so a refusal is also shown to write
        // nothing.
        EXPECT_EQ(Exists(c.save), c.result == 1) << c.save;
    }
    // 65535 is written as the current version.
    EXPECT_EQ(qv::testing::ReadFile(dir.Path("out7.qde")), qv::testing::ReadFile(qde));
}

TEST(DocFileDesupport, WithoutASessionItGivesOne) {
    FixtureDocument f;
    f.Data("AMOUNT", "DREXWDB.R4001", "DREXWDB.R4001");
    // The session check comes before the items are looked at, so code 1 is given even though the
    // document has an item to test.
    EXPECT_EQ(CodeOf([&] { f.Document().CheckDesupportItem(); }), 1);
}

} // namespace
