// CK_Biff: the BIFF8 workbook writer, output type 9 of the converter front end.
//
// The book is one "Workbook" stream in a compound file (framing and storage in biffbook.h): the globals at OpenBook
// (13,110 fixed bytes, then one BOUNDSHEET per sheet, COUNTRY and EOF), one worksheet substream per sheet from
// OpenSheet to CloseSheet, one cell record per WriteSheet. Texts are BIFF8 Unicode strings (1-byte characters when
// every UTF-16 unit is below 0x100, else UTF-16LE), never longer than 255 characters, so no CONTINUE record and no
// shared string table is needed. Every text of the book (sheet names, cells, title, comment and footing lines)
// is taken in the writer's character set: UTF-8 for 505, the ANSI code page for the others; the path is
// always in the ANSI code page.
//
// Every operation sets *ret to 0 first and returns 1, or 0 with the reason in *ret:
//   1 the file or stream cannot be made, a bad row/column count, width count or sheet number, a cell
//     kind other than 1-5;  5 a write, seek or commit failed;  12 a text gives no UTF-16 form (an
//     empty sheet name, bytes invalid in the ANSI code page, too few sheet names);  110 a column
//     outside 0..255 (or more than 256 columns);  111 a row outside 0..65535 (or more than 65536
//     rows);  112 the path gives no UTF-16 form.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "biffbook.h"

namespace biff8 {

using namespace biffbook;

inline constexpr long kMaxRows = 65536;
inline constexpr int kMaxTextUnits = 255;
inline constexpr uint32_t kGlobalsBeforeSheets = 13110;

// A text as a BIFF8 string: flag 0 with one byte per character, or flag 1 with UTF-16LE.
struct BiffString {
    std::string bytes;
    uint16_t count = 0;
    uint8_t flag = 0;
};

// The units cut to `max_units` without splitting a surrogate pair, then packed as a BIFF8 string.
BiffString ToBiffString(std::u16string units, int max_units);

// The characters of a UTF-16 text, a surrogate pair kept as one.
std::vector<std::u16string> Characters(const std::u16string& units);

// The RK value of a number, or nothing when it needs a NUMBER record.
std::optional<uint32_t> RkValue(double d, int32_t i);

} // namespace biff8

class CK_Biff : public CK_BiffBook {
public:
    using CK_OutputBase::OpenSheet;

    CK_Biff();

    int OpenBook(int* ret, const char* path, int sheetCount, TextList* sheetNames) override;
    int OpenSheet(int* ret, long rowCount, int columnCount, WidthList* widths, int sheetNumber,
                  TextList* titles) override;
    // Kinds: 1 signed 16-bit, 2 and 3 signed 32-bit, 4 double, 5 text of `length` bytes (the low 16
    // bits, signed). A null `data` writes BLANK.
    int WriteSheet(int* ret, long row, int column, const void* data, unsigned length, int kind, unsigned char flag,
                   unsigned options) override;

private:
    biffbook::Body SheetBof() const override;
    biffbook::Body Dimensions(long rowCount, int columnCount) const override;
    biffbook::Body Window2(int sheetNumber) const override;
    // An empty line leaves its row empty.
    bool PutLine(int* ret, long row, int column, const LUMCString& line) override;
    bool PutLabel(int* ret, long row, int column, uint16_t xf, const biff8::BiffString& text);
    bool WriteGlobals(int* ret, int sheetCount, TextList* sheetNames);
};
