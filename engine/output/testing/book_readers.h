// Test support of the spreadsheet books: the outside programs that read a written book back, each run
// from an argument vector in the test's folder. A test asks Have*() first and skips, naming the
// Debian package, when the reader is missing.
//
//   XlrdCells(book)                one line per sheet ("sheet NAME ROWS COLUMNS") followed by one line
//                                  per cell that is not empty ("ROW COLUMN CTYPE VALUE XF"; texts and
//                                  names with their non-ASCII characters as \uXXXX)
//   XlrdBookFacts(book, xfs)       "codepage N ENCODING", then "xf N TOP BOTTOM LEFT RIGHT" (line styles)
//                                  for each XF index of `xfs`
//   SsconvertSheets(book, base)    gnumeric: sheet n as CSV in base + "." + n
//   SofficeSheets(book, folder)    LibreOffice: every sheet as CSV "<stem>-<sheet name>.csv" in folder,
//                                  with a profile of its own there (a copy of the build's), since
//                                  tests run in parallel
//   SofficeBooks(books, folder)    the same for several books in one run
// gnumeric warns "Invalid font index 0" on every book, which has no FONT records, and reads it.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "testing/outside_tool.h"

namespace lumc_output::testing {

inline bool HaveXlrd() {
    return qv::testing::HavePythonModule("xlrd");
}
inline bool HaveSsconvert() {
    return qv::testing::HaveProgram("ssconvert");
}
inline bool HaveSoffice() {
    return qv::testing::HaveProgram("soffice");
}

inline qv::testing::ToolResult XlrdCells(const std::string& book) {
    static const char* kScript =
        "import xlrd, sys\n"
        "book = xlrd.open_workbook(sys.argv[1], formatting_info=True)\n"
        "out = []\n"
        "for sheet in book.sheets():\n"
        "    out.append(' '.join(map(str, ('sheet', sheet.name.encode('unicode_escape').decode(), sheet.nrows,\n"
        "                                  sheet.ncols))))\n"
        "    for r in range(sheet.nrows):\n"
        "        for c in range(sheet.ncols):\n"
        "            cell = sheet.cell(r, c)\n"
        "            if cell.ctype != xlrd.XL_CELL_EMPTY:\n"
        "                out.append(' '.join(map(str, (r, c, cell.ctype,\n"
        "                    repr(cell.value).encode('unicode_escape').decode(), cell.xf_index))))\n"
        "# One write: a runner with PYTHONUNBUFFERED set would otherwise make every line a pipe write of its\n"
        "# own, which for a sheet of 16384 rows is most of the read.\n"
        "sys.stdout.write(''.join(line + '\\n' for line in out))\n";
    return qv::testing::RunTool({qv::testing::kPython, "-c", kScript, book});
}

inline qv::testing::ToolResult XlrdBookFacts(const std::string& book, const std::string& xfs) {
    static const char* kScript =
        "import xlrd, sys\n"
        "book = xlrd.open_workbook(sys.argv[1], formatting_info=True)\n"
        "print('codepage', book.codepage, book.encoding)\n"
        "for n in sys.argv[2].split():\n"
        "    b = book.xf_list[int(n)].border\n"
        "    print('xf', n, b.top_line_style, b.bottom_line_style, b.left_line_style, b.right_line_style)\n";
    return qv::testing::RunTool({qv::testing::kPython, "-c", kScript, book, xfs});
}

inline qv::testing::ToolResult SsconvertSheets(const std::string& book, const std::string& base) {
    return qv::testing::RunTool({"ssconvert", "-S", "--export-type=Gnumeric_stf:stf_csv", book, base + ".%n"});
}

// The filter options: comma, double quote, UTF-8, from row 1, ..., the values (or, with `asShown`, the
// cells as their formats show them), and -1 for every sheet. Several books go through one run, since
// starting LibreOffice is what costs.
inline qv::testing::ToolResult SofficeBooks(const std::vector<std::string>& books, const std::string& folder,
                                            bool asShown = false) {
    std::filesystem::create_directories(folder);
    const std::string filter = std::string("csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,") +
                               (asShown ? "true" : "false") + ",false,false,-1";
    std::vector<std::string> args = {"soffice", qv::testing::SofficeProfileArgument(folder), "--headless",
                                     "--convert-to", filter, "--outdir", folder};
    args.insert(args.end(), books.begin(), books.end());
    return qv::testing::RunTool(args);
}
inline qv::testing::ToolResult SofficeSheets(const std::string& book, const std::string& folder, bool asShown = false) {
    return SofficeBooks({book}, folder, asShown);
}

// The CSV file SofficeSheets wrote for `sheet` (the sheet's name in UTF-8).
inline std::string SofficeSheetFile(const std::string& book, const std::string& folder, const std::string& sheet) {
    return folder + "/" + std::filesystem::path(book).stem().string() + "-" + sheet + ".csv";
}

} // namespace lumc_output::testing
