// Test support of the text writers: a book written cell by cell through one writer of the library,
// into a file of the test's folder, and read back.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "outputbase.h"
#include "testing/scoped_machine_root.h"
#include "writers.h"

namespace lumc_output::testing {

// The bytes of text go to the writer as the cell's data whatever kind says, so a cell of a binary
// kind needs its raw bytes in text. visible and rowSpan reach the writer only when ex is set.
struct BookCell {
    std::string text{};
    int kind = 5;
    unsigned char flag = 0x30;
    int visible = 1;
    int rowSpan = 1;
    bool ex = false; // through WriteSheetEx
};
using BookRow = std::vector<BookCell>;

struct BookSheet {
    std::vector<BookRow> rows{};
    std::vector<std::string> titles{};
    std::vector<std::string> footing{};
    std::vector<unsigned short> widths{};
};

struct Book {
    int writerType = 7;
    long charSet = 501;
    int style = 1;
    // A negative value leaves SetFrameMode uncalled, so the writer keeps the mode it was made
    // with.
    int frameMode = -1;
    std::vector<BookSheet> sheets{};
};

inline CK_OutputBase::TextList Texts(const std::vector<std::string>& lines) {
    CK_OutputBase::TextList list;
    for (const std::string& line : lines) {
        list.Add(LUMCString(line));
    }
    return list;
}

// Writes `book` to `path` and gives the file's bytes; every writer call must succeed.
inline std::string WriteBook(const Book& book, const std::string& path) {
    std::unique_ptr<CK_OutputBase> writer(NewWriter(book.writerType, nullptr));
    writer->SetCharSet(book.charSet);
    writer->SetStyle(book.style);
    if (book.frameMode >= 0) {
        writer->SetFrameMode(book.frameMode);
    }
    int ret = -1;
    // EXPECT rather than ASSERT, since ASSERT can't be used in a function that returns a value;
    // after a failure the remaining calls still run.
    EXPECT_EQ(writer->OpenBook(&ret, path.c_str(), static_cast<int>(book.sheets.size()), nullptr), 1);
    int number = 0;
    for (const BookSheet& sheet : book.sheets) {
        CK_OutputBase::WidthList widths;
        for (unsigned short w : sheet.widths) {
            widths.Add(w);
        }
        CK_OutputBase::TextList titles = Texts(sheet.titles), footing = Texts(sheet.footing);
        // The first row alone sets the column count: rows of 3 and 2 cells open the sheet with 3
        // columns, and the second row writes only columns 0 and 1.
        const int columns = sheet.rows.empty() ? 0 : static_cast<int>(sheet.rows[0].size());
        // Sheets are numbered from 1. Without widths the writer gets a null list, while titles
        // arrive as a list even when empty.
        EXPECT_EQ(writer->OpenSheet(&ret, static_cast<long>(sheet.rows.size()), columns,
                                    sheet.widths.empty() ? nullptr : &widths, ++number, &titles),
                  1);
        long r = 0;
        for (const BookRow& row : sheet.rows) {
            int c = 0;
            for (const BookCell& cell : row) {
                // Never null, so an empty text arrives as a valid pointer with length 0.
                const void* data = cell.text.c_str();
                const unsigned length = static_cast<unsigned>(cell.text.size());
                const int ok = cell.ex ? writer->WriteSheetEx(&ret, r, c, data, length, cell.kind, cell.flag, 0,
                                                              cell.visible, cell.rowSpan)
                                       : writer->WriteSheet(&ret, r, c, data, length, cell.kind, cell.flag, 0);
                EXPECT_EQ(ok, 1) << "row " << r << " column " << c;
                ++c;
            }
            ++r;
        }
        EXPECT_EQ(writer->CloseSheet(&ret, 0, 0, &footing), 1);
    }
    EXPECT_EQ(writer->CloseBook(&ret), 1);
    // The writer is still alive here, so the bytes are those on disk once CloseBook has returned,
    // before its destructor runs.
    return qv::testing::ReadFile(path);
}

} // namespace lumc_output::testing
