// Test support of the two spreadsheet writers: a book written through one writer class into the
// test's folder, its one stream read back with the checking compound-file reader and split into
// records, and the shape of each sheet the BOUNDSHEETs point at.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "biffbook.h"
#include "testing/book_readers.h"
#include "testing/compound_file_reader.h"
#include "testing/scoped_machine_root.h"

namespace lumc_output::testing {

struct Rec {
    uint16_t number;
    std::string body;
    uint32_t offset; // of the record's header in the stream
};

inline uint32_t U16(const std::string& s, size_t at) {
    return static_cast<unsigned char>(s[at]) | static_cast<unsigned char>(s[at + 1]) << 8;
}
inline uint32_t U32(const std::string& s, size_t at) {
    return U16(s, at) | U16(s, at + 2) << 16;
}

inline std::string Hex(const std::string& bytes) {
    static const char* digits = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

inline CK_OutputBase::TextList TextsOf(std::initializer_list<std::string> items) {
    CK_OutputBase::TextList list;
    for (const std::string& s : items)
        list.Add(LUMCString(s));
    return list;
}

inline std::vector<Rec> ParseRecords(const std::string& stream) {
    std::vector<Rec> out;
    for (size_t at = 0; at + 4 <= stream.size();) {
        uint32_t length = U16(stream, at + 2);
        out.push_back(
            {static_cast<uint16_t>(U16(stream, at)), stream.substr(at + 4, length), static_cast<uint32_t>(at)});
        at += 4 + length;
    }
    return out;
}

// The records after the last sheet's head (its SELECTION), up to its EOF.
inline std::vector<Rec> SheetCells(const std::vector<Rec>& recs) {
    std::vector<Rec> out;
    size_t i = recs.size();
    while (i > 0 && recs[i - 1].number != biffbook::kSelection)
        --i;
    for (; i < recs.size() && recs[i].number != biffbook::kEof; ++i)
        out.push_back(recs[i]);
    return out;
}

// For each BOUNDSHEET in order, the record numbers from the BOF it points at to the next EOF
// ("0809 ... 000A "), or "no BOF" when its position is not a worksheet's BOF.
inline std::vector<std::string> SheetShapes(const std::vector<Rec>& recs) {
    std::vector<std::string> shapes;
    for (const Rec& sheet : recs) {
        if (sheet.number != biffbook::kBoundSheet)
            continue;
        uint32_t bof = U32(sheet.body, 0);
        auto it = std::find_if(recs.begin(), recs.end(), [bof](const Rec& r) { return r.offset == bof; });
        if (it == recs.end() || it->number != biffbook::kBof || U16(it->body, 2) != 0x0010) {
            shapes.push_back("no BOF");
            continue;
        }
        std::string shape;
        for (; it != recs.end(); ++it) {
            char number[8];
            std::snprintf(number, sizeof number, "%04X ", it->number);
            shape += number;
            if (it->number == biffbook::kEof)
                break;
        }
        shapes.push_back(shape);
    }
    return shapes;
}

// A number cell and the record it must give: the RK value in hex, or "NUMBER" for a NUMBER record of
// the same value.
struct NumberCase {
    int kind;
    double value;
    const char* want;
};

// One writer of `Writer` and the books it writes into the test's folder, read back from `stream`.
template <typename Writer> class BiffBookTest : public qv::testing::MachineRootTest {
protected:
    using TextList = CK_OutputBase::TextList;
    using WidthList = CK_OutputBase::WidthList;

    explicit BiffBookTest(const char16_t* stream) : streamName_(stream) {}

    // Opens a book of `names` at a new path.
    void Open(const TextList& names) {
        path_ = dir_.Path("book" + std::to_string(++books_) + ".xls");
        TextList copy = names;
        int ret = -1;
        ASSERT_EQ(writer_.OpenBook(&ret, path_.c_str(), copy.GetSize(), &copy), 1);
        ASSERT_EQ(ret, 0);
    }
    void OpenOneSheet(long rows = 100, int columns = 10) {
        Open(TextsOf({"Page1"}));
        int ret = -1;
        ASSERT_EQ(writer_.OpenSheet(&ret, rows, columns, nullptr, 1, nullptr), 1);
    }
    // Closes the book and parses the stream's records.
    std::vector<Rec> Close() {
        int ret = -1;
        EXPECT_EQ(writer_.CloseBook(&ret), 1);
        EXPECT_EQ(ret, 0);
        qv::testing::CompoundFileReader reader(path_);
        EXPECT_EQ(reader.error, "");
        EXPECT_EQ(reader.streams.size(), 1u);
        stream_ = reader.streams[streamName_];
        return ParseRecords(stream_);
    }

    // Writes every case at row 1, column 2 of a new book and checks the records.
    void ExpectNumberCells(const std::vector<NumberCase>& cases) {
        OpenOneSheet();
        for (const NumberCase& c : cases) {
            int ret = -1;
            int32_t i32 = static_cast<int32_t>(c.value);
            int32_t i16 = static_cast<uint16_t>(static_cast<int16_t>(c.value)); // a 32-bit slot, zero-extended
            const void* data = c.kind == 4 ? static_cast<const void*>(&c.value) : c.kind == 1 ? &i16 : &i32;
            ASSERT_EQ(writer_.WriteSheet(&ret, 1, 2, data, 0, c.kind, 0, 0), 1) << c.value;
        }
        std::vector<Rec> cells = SheetCells(Close());
        ASSERT_EQ(cells.size(), cases.size());
        for (size_t n = 0; n < cells.size(); ++n) {
            SCOPED_TRACE(std::to_string(cases[n].kind) + ": " + std::to_string(cases[n].value));
            EXPECT_EQ(Hex(cells[n].body.substr(0, 6)), "010002000000");
            if (std::string(cases[n].want) == "NUMBER") {
                EXPECT_EQ(cells[n].number, biffbook::kNumber);
                double d = 0;
                ASSERT_EQ(cells[n].body.size(), 14u);
                std::memcpy(&d, cells[n].body.data() + 6, 8);
                EXPECT_EQ(d, cases[n].value);
            } else {
                EXPECT_EQ(cells[n].number, biffbook::kRk);
                char want[9];
                std::snprintf(want, sizeof want, "%08X", U32(cells[n].body, 6));
                EXPECT_STREQ(want, cases[n].want);
            }
        }
    }

    // The sample book the outside readers read back: Page1 with a title and two rows of cells, where
    // (2,0) is `label` with frame `labelFrame` and (2,2) the number `last` of kind `lastKind`; the
    // second sheet, named `second` (Shift_JIS), with one cell "x"; Page3, never started.
    void WriteSample(const std::string& second, const std::string& label, unsigned char labelFrame, const void* last,
                     int lastKind) {
        Open(TextsOf({"Page1", second, "Page3"}));
        int ret = -1;
        TextList titles = TextsOf({"Title"});
        ASSERT_EQ(writer_.OpenSheet(&ret, 4, 3, nullptr, 1, &titles), 1);
        int32_t i = 42;
        double d = 3.25;
        ASSERT_EQ(writer_.WriteSheet(&ret, 1, 0, "abc", 3, 5, 0x55, 0), 1);
        ASSERT_EQ(writer_.WriteSheet(&ret, 1, 1, &i, 0, 3, 0xFF, 0x100), 1);
        ASSERT_EQ(writer_.WriteSheet(&ret, 1, 2, &d, 0, 4, 0, 0), 1);
        ASSERT_EQ(writer_.WriteSheet(&ret, 2, 0, label.data(), static_cast<unsigned>(label.size()), 5, labelFrame, 0),
                  1);
        ASSERT_EQ(writer_.WriteSheet(&ret, 2, 1, nullptr, 0, 3, 0x01, 0), 1);
        ASSERT_EQ(writer_.WriteSheet(&ret, 2, 2, last, 0, lastKind, 0, 0), 1);
        ASSERT_EQ(writer_.CloseSheet(&ret, 3, 0, nullptr), 1);
        ASSERT_EQ(writer_.OpenSheet(&ret, 1, 1, nullptr, 2, nullptr), 1);
        ASSERT_EQ(writer_.WriteSheet(&ret, 0, 0, "x", 1, 5, 0, 0), 1);
        ASSERT_EQ(writer_.CloseSheet(&ret, 1, 0, nullptr), 1);
        Close();
    }

    // gnumeric and LibreOffice (those present) read the sample: Page1 as `page1` (gnumeric as
    // `gnumeric1`: it writes a NUMBER with every digit of the double), the second sheet, named
    // `second` (UTF-8), as "x", and Page3 empty.
    // gnumeric reads the sample book's sheets: the first as `page1`, the second with its one cell.
    void ExpectGnumericSheets(const std::string& page1) {
        if (!HaveSsconvert())
            GTEST_SKIP() << "skipped: gnumeric (ssconvert) is not installed";
        std::string out = dir_.Path("ss.csv");
        qv::testing::ToolResult r = SsconvertSheets(path_, out);
        ASSERT_EQ(r.status, 0) << "ssconvert refused the book: " << r.out << r.err;
        EXPECT_EQ(qv::testing::ReadFile(out + ".0"), page1);
        EXPECT_EQ(qv::testing::ReadFile(out + ".1"), "x\n");
    }
    // LibreOffice reads them too, the second sheet by its name `second`, and the third, never started.
    void ExpectLibreOfficeSheets(const std::string& page1, const std::string& second) {
        if (!HaveSoffice())
            GTEST_SKIP() << "skipped: libreoffice-calc-nogui (soffice) is not installed";
        std::string folder = dir_.Path("lo");
        qv::testing::ToolResult r = SofficeSheets(path_, folder);
        ASSERT_EQ(r.status, 0) << "LibreOffice refused the book: " << r.out << r.err;
        EXPECT_EQ(qv::testing::ReadFile(SofficeSheetFile(path_, folder, "Page1")), page1);
        EXPECT_EQ(qv::testing::ReadFile(SofficeSheetFile(path_, folder, second)), "x\n");
        // The sheet never started opens, empty (LibreOffice writes it as nothing or as one line end).
        std::string never = SofficeSheetFile(path_, folder, "Page3");
        ASSERT_TRUE(std::filesystem::exists(never)) << r.out << r.err;
        EXPECT_EQ(qv::testing::ReadFile(never).find_first_not_of("\r\n"), std::string::npos);
    }

    const char16_t* streamName_;
    qv::testing::TempDir dir_;
    Writer writer_;
    std::string path_;
    std::string stream_;
    int books_ = 0;
};

// A file-size limit makes writes fail with EFBIG, as a full disk would. In a child process: the book
// is opened under the limit and filled with numbers; the child ends with 0 when a cell failed with 5
// and CloseBook too.
template <typename Writer> int FillBookUnderSizeLimit(const std::string& path) {
    pid_t child = fork();
    if (child == 0) {
        std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit limit = {20000, 20000};
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0)
            _exit(2);
        Writer writer;
        CK_OutputBase::TextList names = TextsOf({"Page1"});
        int ret = -1;
        if (writer.OpenBook(&ret, path.c_str(), 1, &names) != 1)
            _exit(3);
        if (writer.OpenSheet(&ret, 1000, 10, nullptr, 1, nullptr) != 1)
            _exit(4);
        int failed = 0;
        for (long row = 0; row < 1000 && failed == 0; ++row) {
            double value = row + 0.123456789;
            if (writer.WriteSheet(&ret, row, 0, &value, 0, 4, 0, 0) == 0)
                failed = ret;
        }
        int close = writer.CloseBook(&ret);
        _exit(failed == 5 && close == 0 && ret == 5 ? 0 : 5);
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

} // namespace lumc_output::testing
