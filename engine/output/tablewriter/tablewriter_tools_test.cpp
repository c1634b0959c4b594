// The table writer's files as outside readers see them: Python's csv module for CSV, LibreOffice and
// Gnumeric's ssconvert for SYLK, the BIFF worksheet and the 1-2-3 style worksheets. A test whose tool
// is not installed says "skipped" with the package to install.
#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "outside_tool.h"
#include "scoped_machine_root.h"
#include "table_fixture.h"

namespace {

using namespace lumh::testing;
using qv::testing::ReadFile;
using qv::testing::TempDir;

using qv::testing::HaveProgram;
using qv::testing::ToolResult;

// Runs a reader (no shell) with HOME in the test's folder, so that its settings stay there.
ToolResult RunTool(const std::vector<std::string>& args, const std::string& home) {
    return qv::testing::RunTool(args, {}, home);
}
// Everything a reader said, on either output: its messages are matched, whichever stream they take.
std::string Said(const ToolResult& r) {
    return r.out + r.err;
}

// The rows of a CSV text as the readers write it (quotes doubled inside quoted fields, CR LF or LF).
std::vector<std::vector<std::string>> ParseCsv(const std::string& text) {
    std::vector<std::vector<std::string>> rows;
    std::vector<std::string> row;
    std::string field;
    bool quoted = false, any = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quoted) {
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
                field += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                field += c;
            }
        } else if (c == '"') {
            quoted = true;
            any = true;
        } else if (c == ',') {
            row.push_back(field);
            field.clear();
            any = true;
        } else if (c == '\r') {
            continue;
        } else if (c == '\n') {
            row.push_back(field);
            rows.push_back(row);
            row.clear();
            field.clear();
            any = false;
        } else {
            field += c;
            any = true;
        }
    }
    if (any) {
        row.push_back(field);
        rows.push_back(row);
    }
    return rows;
}

std::string Hex(const std::string& bytes) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

// A cell as a reader shows it matches what was written: texts exactly, numbers by value.
void ExpectCell(const std::string& shown, const std::string& written, const std::string& where) {
    char* end = nullptr;
    const double expected = std::strtod(written.c_str(), &end);
    if (!written.empty() && end != nullptr && *end == '\0') {
        const double got = std::strtod(shown.c_str(), nullptr);
        EXPECT_NEAR(got, expected, std::fabs(expected) * 1e-9 + 1e-9) << where << ": " << shown;
    } else {
        EXPECT_EQ(shown, written) << where;
    }
}

void ExpectTable(const std::vector<std::vector<std::string>>& shown,
                 const std::vector<std::vector<std::string>>& written, const std::string& reader) {
    ASSERT_EQ(shown.size(), written.size()) << reader;
    for (size_t r = 0; r < written.size(); ++r) {
        for (size_t c = 0; c < written[r].size(); ++c) {
            ExpectCell(c < shown[r].size() ? shown[r][c] : std::string(), written[r][c],
                       reader + " row " + std::to_string(r) + " column " + std::to_string(c));
        }
    }
}

class TableWriterToolsTest : public ::testing::Test {
protected:
    std::string Write(int32_t kind, const std::string& file) {
        Options o;
        o.kind = kind;
        o.title = "id\tname\tvalue\tamount\r\n";
        const Outcome run = WriteTable(cv_.get(), table_, rows_, o, dir_.path(), file);
        EXPECT_EQ(run.openCode, 0) << file;
        EXPECT_EQ(run.closeCode, 0) << file;
        return dir_.Path(file);
    }

    // The cells every spreadsheet reader is to show.
    const std::vector<std::vector<std::string>> cells_ = {
        {"id", "name", "value", "amount"},
        {"1", "a;b", "1.5", "123.45"},
        {"-2", "plain", "-0.25", "-0.05"},
        {"30000", "x,y", "10000000000", "0"},
    };
    TableImage table_{{SmallIntColumn(), VarCharColumn(20), DoubleColumn(), PackedColumn(7, 2)}};
    const std::vector<Row> rows_ = {{I(1), T("a;b"), D(1.5), I(12345)},
                                    {I(-2), T("plain"), D(-0.25), I(-5)},
                                    {I(30000), T("x,y"), D(1e10), I(0)}};
    Context cv_;
    TempDir dir_;
};

TEST_F(TableWriterToolsTest, PythonCsvReadsTheFieldsWritten) {
    if (!HaveProgram("python3")) {
        GTEST_SKIP() << "skipped: python3 (package python3)";
    }
    TableImage table({VarCharColumn(20), IntColumn(), PackedColumn(7, 2), CharColumn(6)});
    const std::vector<Row> rows = {{T("a\"b"), I(7), I(12345), T("x")},
                                   {T("\x93\xfa\x96\x7b\x8c\xea,\x95\x5c"), I(-5), I(-1), Null()},
                                   {Null(), Null(), Null(), T("\x95\x5c\x8e\xa6")}};
    const std::vector<std::vector<std::string>> expected = {
        {"x\"y", "", "z,w", "q"},
        {"a\"b", "7", "123.45", "x     "},
        {"\x93\xfa\x96\x7b\x8c\xea,\x95\x5c", "-5", "-0.01", ""},
        {"", "", "", "\x95\x5c\x8e\xa6  "},
    };
    static const char* kReader = "import csv, sys\n"
                                 "with open(sys.argv[1], encoding='cp932', newline='') as f:\n"
                                 "    for row in csv.reader(f):\n"
                                 "        print('\\t'.join(x.encode('cp932').hex() for x in row))\n";
    for (int32_t kind : {1, 15}) {
        Options o;
        o.kind = kind;
        o.title = "x\"\"y\t\tz,w\tq\r\n"; // as the page gives it: the heading's quote doubled
        const std::string file = "k" + std::to_string(kind) + ".csv";
        WriteTable(cv_.get(), table, rows, o, dir_.path(), file);
        const ToolResult r = RunTool({"python3", "-c", kReader, dir_.Path(file)}, dir_.path());
        ASSERT_EQ(r.status, 0) << Said(r);
        std::string want;
        for (const auto& row : expected) {
            for (size_t c = 0; c < row.size(); ++c) {
                want += (c > 0 ? "\t" : "") + Hex(row[c]);
            }
            want += "\n";
        }
        EXPECT_EQ(r.out, want) << "kind " << kind;
    }
}

// Known findings, recorded with the reader's own message while the bytes stay as written: both readers
// take the 1-2-3 style worksheet with integers only with the versions they know in its first record,
// which is not the version this kind writes; Gnumeric drops the labels of BIFF worksheet records that
// carry no format records.
constexpr const char* kSofficeRefusesIntegerSheet = "source file could not be loaded";
constexpr const char* kGnumericRefusesIntegerSheet = "Unexpected version 601";
constexpr const char* kGnumericDropsBiffLabels = "File is most likely corrupted";

TEST_F(TableWriterToolsTest, LibreOfficeReadsSylkAndBiff) {
    if (!HaveProgram("soffice")) {
        GTEST_SKIP() << "skipped: soffice (package libreoffice-calc-nogui)";
    }
    // A BIFF worksheet of a 65537-record result: the open and the records beyond row 65534 give 20, and
    // the sheet reads back with rows 0..65534 each holding its own record, none wrapped onto the first.
    TableImage numbers({IntColumn()});
    std::vector<Row> many;
    for (int i = 0; i < 65537; ++i) {
        many.push_back({I(i)});
    }
    Options o;
    o.kind = 7;
    o.title = "h\r\n";
    const Outcome run = WriteTable(cv_.get(), numbers, many, o, dir_.path(), "rows.xls");
    EXPECT_EQ(run.openCode, 20);
    EXPECT_EQ(run.writeCodes.back(), 20);
    const std::vector<std::string> files = {Write(3, "t3.slk"), Write(18, "t18.slk"), Write(7, "t7.xls"),
                                            Write(5, "t5.wk1"), dir_.Path("rows.xls")};
    // One profile of its own (a profile admits one instance), one run for every file.
    std::vector<std::string> args = {"soffice", qv::testing::SofficeProfileArgument(dir_.path()), "--headless",
                                     "--convert-to", "csv", "--outdir", dir_.Path("csv")};
    args.insert(args.end(), files.begin(), files.end());
    const ToolResult r = RunTool(args, dir_.path());
    ASSERT_EQ(r.status, 0) << Said(r);
    for (const std::string stem : {"t3", "t18", "t7"}) {
        const std::string csv = ReadFile(dir_.Path("csv/" + stem + ".csv"));
        EXPECT_FALSE(csv.empty()) << stem << ": " << Said(r);
        ExpectTable(ParseCsv(csv), cells_, "soffice " + stem);
    }
    const auto rows = ParseCsv(ReadFile(dir_.Path("csv/rows.csv")));
    ASSERT_EQ(rows.size(), 65535u) << Said(r);
    EXPECT_EQ(rows.front(), std::vector<std::string>{"h"});
    for (size_t row = 1; row < rows.size(); ++row) {
        ASSERT_EQ(rows[row], std::vector<std::string>{std::to_string(row - 1)}) << "row " << row;
    }
    EXPECT_FALSE(std::filesystem::exists(dir_.Path("csv/t5.csv")));
    EXPECT_NE(Said(r).find(kSofficeRefusesIntegerSheet), std::string::npos) << Said(r);
}

TEST_F(TableWriterToolsTest, SsconvertReadsSylkBiffAndTheWorksheet) {
    if (!HaveProgram("ssconvert")) {
        GTEST_SKIP() << "skipped: ssconvert (package gnumeric)";
    }
    const auto convert = [&](int32_t kind, const std::string& file, const char* importer) {
        const std::string in = Write(kind, file);
        std::vector<std::string> args = {"ssconvert"};
        if (importer != nullptr) {
            args.insert(args.end(), {"-I", importer});
        }
        args.insert(args.end(), {in, in + ".csv"});
        ToolResult r = RunTool(args, dir_.path());
        return std::make_pair(r, ParseCsv(ReadFile(in + ".csv")));
    };
    for (const auto& [kind, file] : std::vector<std::pair<int32_t, std::string>>{{3, "s3.slk"}, {18, "s18.slk"}}) {
        const auto [r, shown] = convert(kind, file, nullptr);
        ASSERT_EQ(r.status, 0) << file << ": " << Said(r);
        ExpectTable(shown, cells_, "ssconvert " + file);
    }
    {
        const auto [r, shown] = convert(4, "s4.wk3", "Gnumeric_lotus:lotus");
        ASSERT_EQ(r.status, 0) << Said(r);
        ExpectTable(shown, cells_, "ssconvert s4.wk3");
    }
    {
        // The numbers (RK and NUMBER records) read back; the labels, headings included, are dropped.
        const auto [r, shown] = convert(7, "s7.xls", nullptr);
        ASSERT_EQ(r.status, 0) << Said(r);
        EXPECT_NE(Said(r).find(kGnumericDropsBiffLabels), std::string::npos) << Said(r);
        ASSERT_EQ(shown.size(), cells_.size() - 1);
        for (size_t row = 0; row < shown.size(); ++row) {
            for (size_t col : {0u, 2u, 3u}) {
                ExpectCell(col < shown[row].size() ? shown[row][col] : "", cells_[row + 1][col], "ssconvert s7.xls");
            }
        }
    }
    {
        const auto [r, shown] = convert(5, "s5.wk1", "Gnumeric_lotus:lotus");
        EXPECT_NE(Said(r).find(kGnumericRefusesIntegerSheet), std::string::npos) << Said(r);
        for (const auto& row : shown) {
            for (const std::string& field : row) {
                EXPECT_TRUE(field.empty()) << "ssconvert s5.wk1 shows " << field;
            }
        }
    }
}

} // namespace
