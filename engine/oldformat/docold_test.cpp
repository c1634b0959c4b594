// The older-format document file: the header of every version, the page sequence, the saves by catalog
// version and mode, the refusals and failures of a save, and the current document's way through it.
// The layout record of a page is the test seam's empty record (nothing read or written).
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <string>

#include "oldformat/docold.h"
#include "oldformat_access.h"
#include "oldlayout.h"
#include "scoped_machine_root.h"
#include "testing/fixture_document.h"
#include "testing/folder_checks.h"
#include "testing/raised_by.h"
#include "unprivileged_child.h"

namespace {

using lum_document::testing::FixtureDocument;
using lumd::testing::RaisedBy;

// The archive written by hand from the encoding tables, apart from the library's writer.
std::string Word(std::uint16_t v) {
    // The low byte comes first, so 11 becomes 0B 00 and 0x8001 becomes 01 80.
    return {static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)};
}
// Eight bytes, lowest first. The shift works on an unsigned copy so that negative times are well
// defined: -1 gives eight FF bytes.
std::string Time(std::int64_t seconds) {
    std::string out;
    auto v = static_cast<std::uint64_t>(seconds);
    for (int i = 0; i < 8; ++i, v >>= 8)
        out += static_cast<char>(v & 0xFF);
    return out;
}
// One length byte goes before the text, so "QDE>" becomes 04 and its four characters. A longer
// text needs another length form, which this helper doesn't build.
std::string Str(const std::string& text) { // below 255 bytes
    return static_cast<char>(text.size()) + text;
}
// The layout follows what the load expects: version 3 alone has one more string, which is read and
// dropped, and the user and both times exist only from version 2 on. Versions 0 and 1 end after
// the server.
std::string Header(std::uint16_t version, const std::string& server, const std::string& user, std::int64_t time,
                   std::int64_t span) {
    std::string out = Str("QDE>") + Word(version);
    if (version == 3)
        out += Str("discarded");
    out += Str(server);
    if (version >= 2)
        out += Str(user) + Time(time) + Time(span);
    return out;
}
// With the empty layout records switched on, a page is just its tag, its version and two times.
std::string Page(std::int64_t time, std::int64_t span) {
    return Str("DOCPAGE") + Word(11) + Time(time) + Time(span);
}
// The first object of a class is introduced by FFFF, a schema number, the length of the name (15)
// and the name. Class and objects share one numbering: the class gets 1 and the first page 2. A
// later page therefore names its class as 0x8001, while a bare 2 means the first page again.
const std::string kPageClass = Word(0xFFFF) + Word(1) + Word(15) + "CZovEdizDocPage";

// Months count from 0 and years from 1900, so 9 and 95 are October 1995. The result is local time,
// so it depends on the machine's time zone just as the loader's own default does.
std::int64_t October25th1995() {
    std::tm local{};
    local.tm_year = 95;
    local.tm_mon = 9;
    local.tm_mday = 25;
    local.tm_isdst = -1;
    return std::mktime(&local);
}

// A save names its temporary file ".QDE", eight random characters and ".tmp", beside the target.
// Any such name left over means that a failed save didn't remove its file.
bool HasTemporary(const std::string& folder) {
    return lum_document::testing::CountStartingWith(folder, ".QDE") > 0;
}

class OldDocFileTest : public ::testing::Test {
protected:
    // The switch is set for each test and taken back in the destructor, so that tests running
    // later in the same process see real layout records again.
    OldDocFileTest() { lum_oldformat::UseEmptyLayoutRecordsForTesting(true); }
    ~OldDocFileTest() override { lum_oldformat::UseEmptyLayoutRecordsForTesting(false); }

    std::string Path(const char* name = "old.qde") const { return dir_.Path(name); }
    void Write(const std::string& bytes, const char* name = "old.qde") const {
        std::ofstream(Path(name), std::ios::binary | std::ios::trunc) << bytes;
    }
    // `bytes` loaded and converted into `doc`; the code raised, -1 for none.
    int Load(const std::string& bytes, CZovEdizDoc& doc) const {
        // Every call overwrites the same "old.qde". Loading and converting run under one RaisedBy,
        // so the code can come from either, and when the load raises, the conversion into `doc`
        // isn't reached.
        Write(bytes);
        return RaisedBy([&] {
                   CZovEdizDocOld old;
                   old.LoadDocument(CString(Path().c_str()));
                   old.CopyToCZovEdizDoc(&doc);
               })
            .code;
    }
    // A data item on every page (a page without one is refused).
    static void FillPages(FixtureDocument& f, int pages) {
        // The save refuses the document as soon as one page has no data item, so every page up to
        // `pages` gets one.
        while (f.Document().GetDocumentPageNumber() < pages)
            f.Document().AddDocument();
        for (int i = 0; i < pages; ++i) {
            auto* item = new CQDELDataDetailObjectNew(nullptr, &f.Document());
            item->SetData(LUMCString("AMOUNT"), LUMCString("S1.T1"), LUMCString("Amount"), 0, 3, 1);
            f.Layout(i).GetDataList()->GetDataArray()->Add(item);
        }
        f.Pin();
    }
    // Server and user are expected to be empty. The time is the fixture's constant, while the span
    // is taken from the document itself.
    std::string SavedHeader(FixtureDocument& f, std::uint16_t version) {
        const auto fields = OldFormatAccess::Fields(f.Document());
        return Header(version, "", "", lum_document::testing::kFixtureDocumentTime, fields.timeSpan);
    }

    qv::testing::ScopedMachineRoot root_;
    qv::testing::TempDir dir_;
};

using OldDocFileLoad = OldDocFileTest;
using OldDocFileSave = OldDocFileTest;

TEST_F(OldDocFileLoad, EveryHeaderVersionReadsItsFields) {
    constexpr std::int64_t kTime = 1000000000;
    const std::int64_t oldDefault = October25th1995();
    // Versions 0 and 1 carry no user or times, so the load fills in "?", the 1995 default and a
    // span of 0. Below 11 there is no page count and one page is always made; at 11 the count
    // decides, so a count of 0 gives a document without pages.
    struct Case {
        std::uint16_t version;
        std::string pages;
        const char* user;
        std::int64_t time;
        std::int64_t span;
        int pageCount;
    } const cases[] = {
        {0, "", "?", oldDefault, 0, 1},
        {1, "", "?", oldDefault, 0, 1},
        {2, "", "bob", kTime, 42, 1},
        {3, "", "bob", kTime, 42, 1},
        {4, "", "bob", kTime, 42, 1},
        {11, Word(0), "bob", kTime, 42, 0},
        {11, Word(2) + kPageClass + Page(5, 6) + Word(0x8001) + Page(7, 8), "bob", kTime, 42, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        CZovEdizDoc doc;
        ASSERT_EQ(Load(Header(c.version, "SRV", "bob", kTime, 42) + c.pages, doc), -1);
        const auto f = OldFormatAccess::Fields(doc);
        EXPECT_EQ(f.server.bytes(), "SRV");
        EXPECT_EQ(f.creator.bytes(), c.user);
        EXPECT_EQ(f.time, static_cast<std::int32_t>(c.time));
        EXPECT_EQ(f.timeSpan, c.span);
        EXPECT_EQ(f.stream, c.version);
        EXPECT_EQ(f.path.bytes(), Path());
        EXPECT_EQ(f.loaded, 1);
        EXPECT_EQ(doc.GetDocumentPageNumber(), c.pageCount);
    }
    CZovEdizDoc doc;
    // A second page time of -1 is stored as eight FF bytes and has to come out as -1 again after
    // the conversion to the current document's page.
    ASSERT_EQ(
        Load(Header(11, "SRV", "bob", kTime, 42) + Word(2) + kPageClass + Page(5, 6) + Word(0x8001) + Page(-1, 8), doc),
        -1);
    LUMCArray<void*, void*> pages;
    doc.GetDocumentPageArray(&pages);
    const auto second = OldFormatAccess::Fields(*static_cast<CZovEdizDocPageNew*>(pages.GetAt(1)));
    EXPECT_EQ(second.time, -1);
    EXPECT_EQ(second.timeSpan, 8);
}

TEST_F(OldDocFileLoad, WhatIsNoArchiveOfTheseVersionsGives10AndAnEmptyDocument) {
    // This header is valid by itself, so the cases built on it fail because of what follows it, or
    // because three bytes of its time span are cut off.
    const std::string good = Header(11, "SRV", "bob", 1, 2);
    // The repeated page fails because the bare 2 names the first page, which the array has already
    // claimed. The huge count announces 4294967295 pages but holds one. Pages are added one at a
    // time as they are read, so the load runs into the end of the file instead of reserving room
    // for the count.
    struct Case {
        const char* name;
        std::string bytes;
    } const cases[] = {
        {"header version 12", Header(12, "SRV", "bob", 1, 2) + Word(0)},
        {"another marker", Str("QDF>") + Word(2)},
        {"a truncated header", good.substr(0, good.size() - 3)},
        {"no page array", good},
        {"a page named twice", good + Word(2) + kPageClass + Page(5, 6) + Word(2)},
        {"a null page", good + Word(1) + Word(0)},
        {"a page of version 12", good + Word(1) + kPageClass + Str("DOCPAGE") + Word(12) + Time(0) + Time(0)},
        {"another page tag", good + Word(1) + kPageClass + Str("DOCPAGF") + Word(11) + Time(0) + Time(0)},
        {"a huge page count", good + Word(0xFFFF) + std::string("\xFF\xFF\xFF\xFF", 4) + kPageClass + Page(1, 1)},
    };
    for (const Case& c : cases) {
        CZovEdizDoc doc;
        EXPECT_EQ(Load(c.bytes, doc), 10) << c.name;
    }
    CZovEdizDocOld old;
    EXPECT_EQ(RaisedBy([&] { old.LoadDocument(CString(dir_.Path("missing.qde").c_str())); }).code, 10);
    // A folder can be opened for reading, so it is the check of the file's type that refuses it,
    // with the same code as a missing file.
    EXPECT_EQ(RaisedBy([&] { old.LoadDocument(CString(dir_.path().c_str())); }).code, 10) << "a folder";
}

TEST_F(OldDocFileLoad, AnEmptyFileLoadsAsAnEmptyDocument) {
    CZovEdizDoc doc;
    // A file of size 0 skips the archive altogether, so no marker is asked for. Path and loaded
    // flag are still set, which is why the document counts as loaded.
    ASSERT_EQ(Load("", doc), -1);
    EXPECT_EQ(doc.GetDocumentPageNumber(), 0);
    EXPECT_EQ(OldFormatAccess::Fields(doc).loaded, 1);
}

// Below 11 only the first page's layout follows the header (version 5); from 11 the page array with
// the page class named once.
TEST_F(OldDocFileSave, TheCatalogVersionChoosesTheHeaderAndThePages) {
    FixtureDocument f;
    FillPages(f, 3);
    const std::int64_t pageTime = lum_document::testing::kFixturePageTime;
    // Three pages: the count, the class written out for the first page, and the short reference
    // 0x8001 for the other two.
    const std::string pages11 =
        Word(3) + kPageClass + Page(pageTime, 0) + Word(0x8001) + Page(pageTime, 0) + Word(0x8001) + Page(pageTime, 0);
    // Below 11 the header holds 5 whatever catalog version was chosen. The first page's layout
    // would follow it, but it is empty here, so the expected file is the header alone and three
    // pages come back as one.
    struct Case {
        int mode;
        std::string bytes;
        int pagesBack;
    } const cases[] = {
        {7, SavedHeader(f, 5), 1},
        {3 + 0x10000, SavedHeader(f, 5), 1},
        {10, SavedHeader(f, 5), 1},
        {11, SavedHeader(f, 11) + pages11, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        ASSERT_EQ(RaisedBy([&] { f.Document().SaveDocument(LUMCString(Path().c_str()), c.mode, 0); }).code, -1);
        const std::string bytes = qv::testing::ReadFile(Path());
        EXPECT_EQ(bytes, c.bytes);
        CZovEdizDoc back;
        ASSERT_EQ(Load(bytes, back), -1);
        EXPECT_EQ(back.GetDocumentPageNumber(), c.pagesBack);
        EXPECT_FALSE(HasTemporary(dir_.path()));
    }
}

// Mode 2 takes the version from the first page's layout; "not chosen" stands for 7.
TEST_F(OldDocFileSave, ModeTwoTakesTheFirstLayoutsLoadVersion) {
    FixtureDocument f;
    FillPages(f, 1);
    struct Case {
        std::uint16_t layoutVersion;
        std::uint16_t header;
    } const cases[] = {{0xFFFF, 5}, {11, 11}, {9, 5}};
    for (const Case& c : cases) {
        f.Layout().SetLoadCatalogVersion(c.layoutVersion);
        // The document's own version is set to 11 each time, so a header of 5 can only come from
        // the layout's version taking its place. It is set before the copy because the old
        // document saves by the value it took over then.
        f.Document().SetSaveCatalogVersion(11);
        CZovEdizDocOld old;
        old.CopyFromCZovEdizDoc(&f.Document());
        ASSERT_EQ(RaisedBy([&] { old.SaveDocument(CString(Path().c_str()), 2); }).code, -1) << c.layoutVersion;
        // Seven bytes cover the marker with its length byte (five) and the version word (two).
        EXPECT_EQ(qv::testing::ReadFile(Path()).substr(0, 7), Str("QDE>") + Word(c.header)) << c.layoutVersion;
    }
}

TEST_F(OldDocFileSave, RefusedSavesLeaveThePreviousFile) {
    FixtureDocument f;
    FillPages(f, 1);
    // The page check comes before the save touches the file system, so one page without data items
    // is enough to refuse the whole document and leave the target as it was.
    f.Document().AddDocument(); // a second page without data items
    Write("previous");
    CZovEdizDocOld old;
    f.Document().SetSaveCatalogVersion(7);
    old.CopyFromCZovEdizDoc(&f.Document());
    EXPECT_EQ(RaisedBy([&] { old.SaveDocument(CString(Path().c_str()), 1); }).code, 11);
    EXPECT_EQ(qv::testing::ReadFile(Path()), "previous");

    FixtureDocument g;
    FillPages(g, 1);
    g.Document().SetSaveCatalogVersion(7);
    CZovEdizDocOld one;
    one.CopyFromCZovEdizDoc(&g.Document());
    // The target doesn't exist, so the checks on an existing file are passed over. Creating the
    // temporary file in the missing folder then fails, and that cause maps to 33.
    EXPECT_EQ(RaisedBy([&] { one.SaveDocument(CString(dir_.Path("no/such/folder.qde").c_str()), 1); }).code, 33);
    ::chmod(Path().c_str(), 0444);
    // The save looks at the owner's write bit itself instead of trying to write, so mode 0444 is
    // refused for root as well.
    EXPECT_EQ(RaisedBy([&] { one.SaveDocument(CString(Path().c_str()), 1); }).code, 34) << "a read-only document";
    EXPECT_EQ(qv::testing::ReadFile(Path()), "previous");

    qv::testing::TempDir shut;
    ::chmod(shut.path().c_str(), 0555);
    // Root may create files in a folder of mode 0555, so the save has to run as an unprivileged
    // user. Here no target exists, and the refusal comes from creating the temporary file.
    const int code = qv::testing::RunAsUser(qv::testing::kNobodyUid, qv::testing::kNobodyGid, [&] {
        return RaisedBy([&] { one.SaveDocument(CString(shut.Path("doc.qde").c_str()), 1); }).code;
    });
    ::chmod(shut.path().c_str(), 0755);
    if (code == qv::testing::kCannotDrop)
        GTEST_SKIP() << "not root: the unwritable folder cannot be shown";
    EXPECT_EQ(code, 34) << "an unwritable folder";
    EXPECT_FALSE(HasTemporary(dir_.path()));
}

// A folder in the document's place, and a document that another process holds locked.
TEST_F(OldDocFileSave, AFolderOrALockedDocumentIsNotReplaced) {
    FixtureDocument f;
    FillPages(f, 1);
    f.Document().SetSaveCatalogVersion(7);
    CZovEdizDocOld old;
    old.CopyFromCZovEdizDoc(&f.Document());
    qv::testing::TempDir folder;
    // A folder as target is recognised before any temporary file is created.
    EXPECT_EQ(RaisedBy([&] { old.SaveDocument(CString(folder.path().c_str()), 1); }).code, 33);

    Write("previous");
    // The first pipe tells the parent that the child has tried to take its lock; the second tells
    // the child when to let go.
    int ready[2];
    int release[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(release), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const int fd = ::open(Path().c_str(), O_RDONLY);
        struct flock lock {};
        // A read lock is enough to stop the save, because the save asks whether a write lock would
        // be possible, and that conflicts with any lock held by another. The zero length covers
        // the whole file.
        lock.l_type = F_RDLCK;
        lock.l_whence = SEEK_SET;
        const char ok = fd >= 0 && ::fcntl(fd, F_SETLK, &lock) == 0 ? '1' : '0';
        (void)!::write(ready[1], &ok, 1);
        // The child waits here with the lock held. Its exit closes the descriptor and so releases
        // the lock.
        char c;
        (void)!::read(release[0], &c, 1);
        _exit(0);
    }
    char ok = 0;
    // The read blocks until the child has reported, so the save below can't run ahead of the lock.
    ASSERT_EQ(::read(ready[0], &ok, 1), 1);
    EXPECT_EQ(ok, '1');
    EXPECT_EQ(RaisedBy([&] { old.SaveDocument(CString(Path().c_str()), 1); }).code, 36);
    (void)!::write(release[1], "x", 1);
    // Waiting for the child's end makes sure that the lock is gone before the last save, which
    // must then succeed.
    int status = 0;
    ::waitpid(child, &status, 0);
    for (int fd : {ready[0], ready[1], release[0], release[1]})
        ::close(fd);
    EXPECT_EQ(qv::testing::ReadFile(Path()), "previous");
    EXPECT_FALSE(HasTemporary(dir_.path()));
    EXPECT_EQ(RaisedBy([&] { old.SaveDocument(CString(Path().c_str()), 1); }).code, -1) << "once released";
}

// The write fails part-way (a file-size limit of a few bytes): the previous document stays whole.
TEST_F(OldDocFileSave, AWriteFailingPartWayLeavesThePreviousFileByteIdentical) {
    FixtureDocument f;
    FillPages(f, 2);
    f.Document().SetSaveCatalogVersion(11);
    // The length 7 is given because the literal holds a zero byte, at which a plain conversion
    // would stop.
    const std::string previous = std::string("\x04QDE>\x0b\x00", 7) + "previous bytes of the document";
    Write(previous);
    CZovEdizDocOld old;
    old.CopyFromCZovEdizDoc(&f.Document());
    // The size limit applies to the whole process and an ordinary user can't raise its hard part
    // again, so the save runs in a child.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::signal(SIGXFSZ, SIG_IGN);
        // The header alone takes 25 bytes: 5 for the marker, 2 for the version, 1 each for the
        // empty server and user, and 16 for the times. With 16 allowed, the write must fail.
        // SIGXFSZ is ignored above because by default it would kill the child before the error
        // could be returned.
        const struct rlimit limit = {16, 16};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        // An exit status has eight bits, so a save that raised nothing would show as 255 and not
        // as -1. Leaving through _exit skips the destructors, so the child doesn't remove the
        // folder the parent still checks.
        _exit(RaisedBy([&] { old.SaveDocument(CString(Path().c_str()), 1); }).code & 0xFF);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 31);
    EXPECT_EQ(qv::testing::ReadFile(Path()), previous);
    EXPECT_FALSE(HasTemporary(dir_.path()));
}

// The current document reads an archive through this library and writes one with a catalog version
// of 11 or below.
TEST_F(OldDocFileLoad, TheCurrentDocumentReadsAndConvertsArchives) {
    // Nothing follows the header: with version 2 and empty layout records this is a complete
    // archive of one page.
    Write(Header(2, "SRV", "bob", 1000000000, 42));
    CZovEdizDoc doc;
    ASSERT_EQ(RaisedBy([&] { doc.LoadDocument(Path().c_str(), 0, 1); }).code, -1);
    const auto fields = OldFormatAccess::Fields(doc);
    EXPECT_EQ(fields.server.bytes(), "SRV");
    EXPECT_EQ(fields.creator.bytes(), "bob");
    EXPECT_EQ(fields.time, 1000000000);
    EXPECT_EQ(fields.stream, 2);
    EXPECT_EQ(doc.GetDocumentPageNumber(), 1);

    FixtureDocument f;
    FillPages(f, 1);
    f.Save(Path("current.qde"), 23);
    // The source is saved with version 23 and converted down to 11, so the result must start with
    // the old marker and be readable by the old loader.
    ASSERT_EQ(doc.ConvertQDEForVersion(Path("current.qde").c_str(), Path("converted.qde").c_str(), 11), 1);
    const std::string converted = qv::testing::ReadFile(Path("converted.qde"));
    EXPECT_EQ(converted.substr(0, 7), Str("QDE>") + Word(11));
    CZovEdizDoc back;
    ASSERT_EQ(Load(converted, back), -1);
    EXPECT_EQ(back.GetDocumentPageNumber(), 1);
}

// The archives of the independent encoder: every header version, pages, the string forms, and what
// the reader must refuse.
TEST_F(OldDocFileLoad, TheIndependentEncodersArchivesReadAsEncoded) {
    qv::testing::TempDir out;
    const std::string command = "python3 " + lum_document::testing::QdeFixture("qdearch.py") + " " + out.path();
    // Any nonzero result skips the test, whether python3 is absent or the encoder itself failed.
    if (std::system(command.c_str()) != 0)
        GTEST_SKIP() << "python3 did not run the encoder";
    const auto load = [&](const std::string& name, CZovEdizDoc& doc) {
        return Load(qv::testing::ReadFile(out.Path(name)), doc);
    };
    for (int version = 0; version <= 11; ++version) {
        char name[32];
        std::snprintf(name, sizeof name, "hdr_v%02d.qde", version);
        CZovEdizDoc doc;
        ASSERT_EQ(load(name, doc), -1) << name;
        const auto f = OldFormatAccess::Fields(doc);
        EXPECT_EQ(f.stream, version) << name;
        EXPECT_EQ(f.server.bytes(), "SRV") << name;
        EXPECT_EQ(f.creator.bytes(), version >= 2 ? "bob" : "?") << name;
        EXPECT_EQ(f.timeSpan, version >= 2 ? 42 : 0) << name;
        // Only the version 11 file has a page count, and it is 0; every older header gives the one
        // page made for its layout.
        EXPECT_EQ(doc.GetDocumentPageNumber(), version == 11 ? 0 : 1) << name;
    }
    // The server text with bytes above 7F must come through unchanged. Its literal is split
    // because the "A" would otherwise be read as part of the hex escape. The user of 300
    // characters is too long for a single length byte and so exercises a longer string form.
    struct Case {
        const char* name;
        int pages;
        const char* server;
        std::size_t userLength;
    } const good[] = {{"pages_v11.qde", 2, "SRV", 3},
                      {"wide_v2.qde", 1,
                       "\x82\xA0"
                       "A",
                       3},
                      {"long_v2.qde", 1, "SRV", 300}};
    for (const Case& c : good) {
        CZovEdizDoc doc;
        ASSERT_EQ(load(c.name, doc), -1) << c.name;
        const auto f = OldFormatAccess::Fields(doc);
        EXPECT_EQ(doc.GetDocumentPageNumber(), c.pages) << c.name;
        EXPECT_EQ(f.server.bytes(), c.server) << c.name;
        EXPECT_EQ(f.creator.bytes().size(), c.userLength) << c.name;
    }
    for (const char* broken :
         {"broken_version12.qde", "broken_marker.qde", "broken_cut_header.qde", "broken_no_pages.qde",
          "broken_page_twice.qde", "broken_null_page.qde", "broken_unknown_class.qde", "broken_page_version.qde",
          "broken_page_tag.qde", "broken_huge_count.qde", "broken_long_string.qde"}) {
        // Through the current document, which is left empty.
        CZovEdizDoc doc;
        const std::string path = out.Path(broken);
        // These files are opened directly by the current document, without the copy to "old.qde"
        // that `load` makes. The code has to be the same 10 the old loader raises, and no page may
        // remain.
        EXPECT_EQ(RaisedBy([&] { doc.LoadDocument(path.c_str(), 0, 1); }).code, 10) << broken;
        EXPECT_EQ(doc.GetDocumentPageNumber(), 0) << broken;
    }
}

} // namespace
