// CK_Excel: the BIFF5 book writer, output type 15 of the converter front end.
//
// The book is one "Book" stream in a compound file (framing and storage in biffbook.h) with code page
// 932 declared: the globals at OpenBook (10,860 fixed bytes, then one BOUNDSHEET per sheet and EOF),
// one worksheet substream per sheet from OpenSheet to CloseSheet, one cell record per WriteSheet.
// Texts are never converted: the Shift_JIS bytes the writer is given go into the book, every count
// a byte count, a text longer than 255 bytes cut without splitting a double-byte character. Sheet
// names are made valid for spreadsheet programs (biffbook.h), their limit counted in bytes.
// OpenBook and OpenSheet report their steps through the API trace (functions 16010 and 16020).
//
// Every operation sets *ret to 0 first and returns 1, or 0 with the reason in *ret:
//   1 the file or stream cannot be made, too few sheet names, a bad row/column count, width count or
//     sheet number, a cell kind other than 1-5;  5 a write, seek or commit failed;  110 a column
//     outside 0..255 (or more than 256 columns);  111 a row outside 0..16383 (or more than 16384
//     rows);  112 the path gives no UTF-16 form.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "biffbook.h"

namespace biff5 {

using namespace biffbook;

inline constexpr long kMaxRows = 16384;
inline constexpr size_t kMaxTextBytes = 255;
inline constexpr uint32_t kGlobalsBeforeSheets = 10860;
inline constexpr uint16_t kBookCodePage = 932;
inline constexpr int32_t kRkIntegerLimit = 100000000;

// The bytes of `text` kept by the 255-byte cut: the text whole up to 255 bytes; else the walk by
// characters stops at 254 (a lead byte there is left out) or at 255, or at a NUL.
size_t CutLength(std::string_view text);
// The bytes up to the end of the last character that is neither a space nor the ideographic space.
size_t TrimmedLength(std::string_view text);
// The characters of a byte text of the book's code page, a double-byte character kept whole.
std::vector<std::string> Characters(std::string_view text);

} // namespace biff5

class CK_Excel : public CK_BiffBook {
public:
    using CK_OutputBase::OpenSheet;

    CK_Excel();

    int OpenBook(int* ret, const char* path, int sheetCount, TextList* sheetNames) override;
    int OpenSheet(int* ret, long rowCount, int columnCount, WidthList* widths, int sheetNumber,
                  TextList* titles) override;
    // Kinds: 1 signed 16-bit, 2 and 3 signed 32-bit, 4 double, 5 text of `length` bytes (the low 16
    // bits, signed; a negative length is an empty text). A null `data` writes BLANK.
    int WriteSheet(int* ret, long row, int column, const void* data, unsigned length, int kind, unsigned char flag,
                   unsigned options) override;

private:
    biffbook::Body SheetBof() const override;
    biffbook::Body Dimensions(long rowCount, int columnCount) const override;
    biffbook::Body Window2(int sheetNumber) const override;
    // An empty line is a LABEL without bytes.
    bool PutLine(int* ret, long row, int column, const LUMCString& line) override;
    bool PutLabel(int* ret, long row, int column, uint16_t xf, std::string_view bytes);
    bool WriteGlobals(int* ret, int sheetCount, TextList* sheetNames);
};
