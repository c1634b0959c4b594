// The older converter over the table writer: the type word's kinds, the post-processing of the text,
// memory output, the limits and refusals, and a failing output.
#include "output/convert.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "scoped_machine_root.h"
#include "testing/size_limit.h"
#include "session/apitrace.h"
#include "tablewriter/table_fixture.h"

namespace {

using namespace lumh::testing;
using qv::testing::ReadFile;
using qv::testing::TempDir;

// The test catalogue of ruling glyphs in the current folder, where the catalogue lookup finds it.
class ConvertTest : public ::testing::Test {
protected:
    // The catalogue files are copied before the current folder changes, and the old folder is
    // remembered first so that the destructor can go back to it. The folder change is
    // process-wide, so a relative path used inside a test resolves in the temporary folder.
    ConvertTest() {
        for (const char* file : {"LUM45.msg", "LUM45.msg.english"}) {
            std::filesystem::copy_file(std::string(CONVERT_CATALOGUE_DIR) + "/" + file, dir_.Path(file));
        }
        previous_ = std::filesystem::current_path();
        std::filesystem::current_path(dir_.path());
    }
    // The destructor body runs before the members are destroyed, so the process has left the
    // temporary folder by the time dir_ goes away.
    ~ConvertTest() override { std::filesystem::current_path(previous_); }

    // A refused open leaves closeRc at 0 and writeRcs empty, so a test that expects a closeRc of 1
    // also fails when the output never opened.
    struct Result {
        int openRc = 0, closeRc = 0;
        std::vector<int> writeRcs;
        std::string bytes; // the file, or the memory block without its NUL
    };

    // One conversion; into memory when `file` is empty.
    Result Convert(TableImage& table, const std::vector<Row>& rows, short type, const std::string& file,
                   std::string title = "", std::vector<char> selection = {}) {
        Result r;
        CQDEConvert convert;
        void* handle = nullptr;
        const std::string path = file.empty() ? "" : dir_.Path(file);
        // An empty file name, title or selection goes in as a null pointer; a null path is what
        // selects memory output. Title and selection are by-value parameters because Open takes
        // writable pointers. A return of 0 means refused: there is no handle to write to or close,
        // so the result goes back with openRc only.
        if (convert.Open(cv_.get(), &r.openRc, file.empty() ? nullptr : path.c_str(), static_cast<long>(rows.size()),
                         title.empty() ? nullptr : title.data(), table.values(), type,
                         selection.empty() ? nullptr : selection.data(), nullptr, nullptr, &handle) == 0) {
            return r;
        }
        for (const Row& row : rows) {
            std::string record = table.Record(row);
            int rc = 0;
            convert.Write(&rc, record.data(), handle);
            r.writeRcs.push_back(rc);
        }
        void* memory = nullptr;
        // Close hands back a block only for memory output. With a file the pointer has to stay
        // null, which the else branch checks.
        convert.Close(&r.closeRc, &memory, handle);
        if (file.empty()) {
            r.bytes = TakeBlock(memory);
            EXPECT_FALSE(r.bytes.empty());
            // The expectation above does not stop the function, and back() on an empty string is
            // undefined, hence the second test. The NUL is then dropped so that memory and file
            // results can be compared byte for byte.
            if (!r.bytes.empty()) {
                EXPECT_EQ(r.bytes.back(), '\0');
                r.bytes.pop_back();
            }
        } else {
            EXPECT_EQ(memory, nullptr);
            r.bytes = ReadFile(path);
        }
        return r;
    }

    Context cv_;
    TempDir dir_;
    std::filesystem::path previous_;
};

TEST_F(ConvertTest, CsvWithAPathIsTheTableWritersOutput) {
    // The rows cover the quoting and number rules of type 1: a quote inside a text is doubled, the
    // packed value 1234 with scale 2 prints as 12.34, and a row of three nulls leaves just its two
    // commas. The tabs of the title separate headings, while the tab inside a"b<tab>c is data and
    // stays.
    TableImage table({VarCharColumn(8), IntColumn(), PackedColumn(5, 2)});
    const std::vector<Row> rows = {{T("a\"b\tc"), I(-5), I(1234)}, {Null(), Null(), Null()}};
    const Result r = Convert(table, rows, 1, "c.csv", "h1\th2\th3\r\n");
    EXPECT_EQ(r.openRc, 1);
    EXPECT_EQ(r.closeRc, 1);
    EXPECT_EQ(r.writeRcs, (std::vector<int>{1, 1}));
    Options o;
    o.title = "h1\th2\th3\r\n";
    // The same rows written by the table writer itself serve as the reference. The literal after
    // it pins the bytes, so a change that moves both paths together is still noticed.
    WriteTable(cv_.get(), table, rows, o, dir_.path(), "direct.csv");
    EXPECT_EQ(r.bytes, ReadFile(dir_.Path("direct.csv")));
    EXPECT_EQ(r.bytes, "\"h1\",\"h2\",\"h3\"\r\n\"a\"\"b\tc\",-5,12.34\r\n,,\r\n");
    // Memory output holds the same bytes, the tab inside the text included.
    EXPECT_EQ(Convert(table, rows, 1, "", "h1\th2\th3\r\n").bytes, r.bytes);
}

TEST_F(ConvertTest, PostProcessedTexts) {
    struct Case {
        const char* name;
        short type;
        bool toFile;
        std::vector<ColumnSpec> columns;
        std::vector<Row> rows;
        std::string expected;
    };
    // In the 0x2106 case the CHAR(5) column shrinks to 3, its longest text, while the integer
    // column keeps 11 characters. In the 0x1002 case the empty last field of row three adds
    // nothing to its line, which ends as d1, tab, d2 without a second tab. In the 0x28 case the
    // width 3 is drawn as 4, and the spare column falls before the text.
    const std::vector<Case> cases = {
        {"0x2106: fixed width compressed, then commas", 0x2106, false, {CharColumn(5), IntColumn()},
         {{T("ab"), I(1)}, {T("abc"), I(-22)}}, "ab ,          1\r\nabc,        -22\r\n"},
        {"0x1002: three lines of four fields become four lines of three", 0x1002, true,
         {VarCharColumn(2), VarCharColumn(2), VarCharColumn(2), VarCharColumn(2)},
         {{T("a1"), T("b1"), T("c1"), T("d1")}, {T("a2"), T("b2"), T("c2"), T("d2")}, {T("a3"), T("b3"), T("c3"), T("")}},
         "a1\ta2\ta3\r\nb1\tb2\tb3\r\nc1\tc2\tc3\r\nd1\td2\r\n"},
        {"0x28: ruled with the ASCII set, widths 3 and 2", 0x28, true, {CharColumn(3), CharColumn(2)},
         {{T("abc"), T("de")}, {T("x"), T("y")}},
         "+-----+---+ \r\n"
         "|  abc| de| \r\n"
         "+-----+---+ \r\n"
         "|  x  | y | \r\n"
         "+-----+---+ \r\n"},
        {"0x08: ruled with the JIS set of the catalogue", 0x08, false, {CharColumn(2)}, {{T("ab")}, {T("c")}},
         "\x84\xa1\x84\x9f\x84\xa2\r\n\x84\xa0"
         "ab\x84\xa0\r\n\x84\xa5\x84\x9f\x84\xa7\r\n\x84\xa0"
         "c \x84\xa0\r\n\x84\xa4\x84\x9f\x84\xa3\r\n"},
        {"0x38: the full-width set", 0x38, true, {CharColumn(2)}, {{T("ab")}},
         "\x84\xac\x84\xaa\x84\xad\r\n\x84\xab"
         "ab\x84\xab\r\n\x84\xaf\x84\xaa\x84\xae\r\n"},
        {"0x1006: fixed width transposed, padded to the widest field", 0x1006, true, {CharColumn(1), CharColumn(3)},
         {{T("a"), T("bcd")}, {T("e"), T("f")}}, "a  \te  \r\nbcd\tf  \r\n"},
        {"0x2002: tab text with trimmed values, no post-processing", 0x2002, true, {CharColumn(4), CharColumn(4)},
         {{T("a"), T("b  ")}}, "a\tb\r\n"},
    };
    for (const Case& c : cases) {
        TableImage table(c.columns);
        const Result r = Convert(table, c.rows, c.type, c.toFile ? "out.txt" : "");
        EXPECT_EQ(r.openRc, 1) << c.name;
        EXPECT_EQ(r.closeRc, 1) << c.name;
        EXPECT_EQ(r.bytes, c.expected) << c.name;
    }
}

TEST_F(ConvertTest, BinaryOutputsPassThroughMemoryWhole) {
    TableImage table({SmallIntColumn(), VarCharColumn(4)});
    const std::vector<Row> rows = {{I(0), T("ab")}, {Null(), T("")}};
    // Both results are strings compared over their full length, so zero bytes inside the binary
    // data count, and memory output cut short at one of them would differ from the file.
    for (short type : {4, 5, 9, 3, 0, 0x1004}) {
        const Result file = Convert(table, rows, type, "out.bin");
        const Result memory = Convert(table, rows, type, "");
        EXPECT_EQ(file.closeRc, 1) << type;
        EXPECT_EQ(memory.closeRc, 1) << type;
        EXPECT_EQ(memory.bytes, file.bytes) << type;
        // Two outputs that were both empty would also be equal; the size bound rules that out.
        EXPECT_GT(file.bytes.size(), 16u) << type;
    }
}

TEST_F(ConvertTest, RefusalsAndLimits) {
    TableImage wide(std::vector<ColumnSpec>(257, SmallIntColumn()));
    TableImage narrow({SmallIntColumn()});
    struct Case {
        const char* name;
        TableImage* table;
        short type;
        long rows;
        std::string path;
        std::string title;
        int rc;
    };
    // Folder, separator and name together make 261 characters: with a folder of 20, the name gets
    // 261 - 20 - 1 = 240.
    const std::string tooLong = dir_.Path(std::string(261 - dir_.path().size() - 1, 'p'));
    // The cases sit on both sides of each limit, and a title line counts as a row. For kind 4,
    // 8191 rows and a title make 8192 and pass, while 8192 and a title are refused. For type 9,
    // 65534 and a title make 65535 and pass. The bare name of 257 characters is shorter than the
    // 261 of the path case, so it is refused for the name's own length.
    const std::vector<Case> cases = {
        {"kind 4 with 257 columns", &wide, 4, 1, dir_.Path("w"), "", 4},
        {"kind 5 with 257 columns", &wide, 5, 1, dir_.Path("w"), "", 4},
        {"kind 1 takes 257 columns", &wide, 1, 1, dir_.Path("w"), "", 1},
        {"kind 4 with 8192 rows and a title line", &narrow, 4, 8192, dir_.Path("w"), "t\r\n", 5},
        {"kind 4 with 8191 rows and a title line", &narrow, 4, 8191, dir_.Path("w"), "t\r\n", 1},
        // The BIFF worksheet holds rows 0..65534: a longer result is refused, never cut or wrapped.
        {"type 9 with 65537 rows", &narrow, 9, 65537, dir_.Path("w"), "", 5},
        {"type 15 with 65535 rows and a title line", &narrow, 15, 65535, dir_.Path("w"), "t\r\n", 5},
        {"type 9 with 65534 rows and a title line", &narrow, 9, 65534, dir_.Path("w"), "t\r\n", 1},
        {"a refused type", &narrow, 7, 1, dir_.Path("w"), "", 11},
        {"types 10, 13 and 14 too", &narrow, 13, 1, dir_.Path("w"), "", 11},
        {"a path of 261 characters", &narrow, 1, 1, tooLong, "", 6},
        {"a file name of 257 characters", &narrow, 1, 1, std::string(257, 'n'), "", 6},
        {"a missing folder", &narrow, 1, 1, dir_.Path("none/f.csv"), "", 7},
    };
    for (const Case& c : cases) {
        CQDEConvert convert;
        int rc = 0;
        void* handle = nullptr;
        // The case table is const and Open wants a writable title, so each round passes a copy.
        std::string title = c.title;
        const int result = convert.Open(cv_.get(), &rc, c.path.c_str(), c.rows, title.empty() ? nullptr : title.data(),
                                        c.table->values(), c.type, nullptr, nullptr, nullptr, &handle);
        EXPECT_EQ(rc, c.rc) << c.name;
        EXPECT_EQ(result, c.rc == 1 ? 1 : 0) << c.name;
        if (c.rc == 1) {
            // An accepted open has to be closed even though no row was written; rc was checked
            // before this call overwrites it.
            convert.Close(&rc, nullptr, handle);
        } else {
            EXPECT_EQ(handle, nullptr) << c.name;
        }
    }
    CQDEConvert convert;
    int rc = 0;
    // A null path alone means memory output, which the other tests open with success. What differs
    // here is the null handle pointer: without a place to return the handle, Open gives 7.
    EXPECT_EQ(convert.Open(cv_.get(), &rc, nullptr, 1, nullptr, narrow.values(), 1, nullptr, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(rc, 7);
}

// A write that fails (the disk full, as a file-size limit makes it) gives 8, the close 10, and leaves
// no file and no temporary.
TEST_F(ConvertTest, AFailingOutputGivesRc8AndLeavesNoFile) {
    ::setenv("QD_KESTAPITRACE_DUMP", "YES", 1);
    ::setenv("QD_KESTAPITRACE_FILE", dir_.Path("trace.txt").c_str(), 1);
    ::setenv("QD_KESTAPITRACE_MEMDUMP", "NO", 1);
    // The trace settings are read again after the environment changes, and once more after the
    // dump variable is cleared, so that tracing is on for this test and off again for those that
    // follow.
    KestApiTraceRereadSettingsForTesting();
    TableImage table({CharColumn(4000)});
    // Six rows of a 4000-byte column come to about 24000 bytes, twice the limit of 12000. The
    // search accepts the 8 from whichever write meets the limit, since buffering may delay the
    // failure past the row that caused it.
    EXPECT_TRUE(lumc_output::testing::RunUnderFileSizeLimit(12000, [&] {
        const Result r = Convert(table, std::vector<Row>(6, Row{T("v")}), 1, "full.csv");
        EXPECT_EQ(r.openRc, 1);
        EXPECT_NE(std::find(r.writeRcs.begin(), r.writeRcs.end(), 8), r.writeRcs.end());
        EXPECT_EQ(r.closeRc, 10);
    }));
    ::unsetenv("QD_KESTAPITRACE_DUMP");
    KestApiTraceRereadSettingsForTesting();
    const std::string trace = ReadFile(dir_.Path("trace.txt"));
    EXPECT_NE(trace.find("\t15050\t"), std::string::npos) << trace;
    EXPECT_NE(trace.find("\t CQDEConv::Close line=143 fault.rcode=1000,ret=10\t"), std::string::npos) << trace;
    // symlink_status does not follow links, so even a dangling link left under the name would
    // count as existing.
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(dir_.Path("full.csv"))));
    for (const auto& entry : std::filesystem::directory_iterator(dir_.path())) {
        EXPECT_FALSE(entry.path().string().ends_with(".tmp")) << entry.path();
    }
}

// The output and its post-processed form are created beside the path and renamed over it: a link
// at the path is replaced, and the file it points to is never written.
TEST_F(ConvertTest, LinkAtThePathIsReplacedNotFollowed) {
    for (const short type : {1, 0x1002}) {
        const std::string outside = dir_.Path("outside.txt");
        std::ofstream(outside) << "kept";
        // The first round leaves a regular file at this name, and symlink fails on a name that
        // exists. Removing a missing file, as in the first round, is no error.
        std::filesystem::remove(dir_.Path("link.csv"));
        ASSERT_EQ(::symlink(outside.c_str(), dir_.Path("link.csv").c_str()), 0);
        TableImage table({CharColumn(4)});
        const Result r = Convert(table, {Row{T("v")}}, type, "link.csv");
        EXPECT_EQ(r.closeRc, 1) << type;
        // The link's own status is needed here, because a status that follows links would describe
        // the target and never report a link.
        EXPECT_FALSE(std::filesystem::is_symlink(std::filesystem::symlink_status(dir_.Path("link.csv")))) << type;
        EXPECT_EQ(ReadFile(outside), "kept") << type;
        for (const auto& entry : std::filesystem::directory_iterator(dir_.path())) {
            EXPECT_FALSE(entry.path().string().ends_with(".tmp")) << entry.path();
        }
    }
}

TEST_F(ConvertTest, SetNullBlanksAColumnButNotTheFirst) {
    TableImage table({IntColumn(), IntColumn(), IntColumn()});
    CQDEConvert convert;
    int rc = 0;
    void* handle = nullptr;
    const std::string path = dir_.Path("n.csv");
    ASSERT_EQ(convert.Open(cv_.get(), &rc, path.c_str(), 1, nullptr, table.values(), 1, nullptr, nullptr, nullptr, &handle), 1);
    std::string record = table.Record({I(1), I(2), I(3)});
    // Columns count from 0 and the record itself holds no null. Of the four calls only index 2
    // takes effect, giving 1,2, and an empty field. Index 0 is left alone, and 3 and -1 lie
    // outside the three columns and are ignored. The calls come before Write, because they act on
    // the row that is written next.
    for (int column : {0, 2, 3, -1}) {
        convert.SetNull(column);
    }
    convert.Write(&rc, record.data(), handle);
    convert.Close(&rc, nullptr, handle);
    EXPECT_EQ(rc, 1);
    EXPECT_EQ(ReadFile(path), "1,2,\r\n");
}

} // namespace
