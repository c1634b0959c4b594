// CK_Sdf: the fixed-width text writer (output type 6), and CK_SdfCell, one field of it.
//
// Every row is one line of fields, each padded or cut to its column's width (in bytes) and separated
// by one blank; lines end with CR LF. A text longer than its column runs on into the following empty
// columns, as in a spreadsheet, but an empty column after a number is a field of its own. Widths come
// from OpenSheet; a column beyond the widths given is 0 wide.
#pragma once

#include <string>
#include <string_view>

#include "cell.h"
#include "outputbase.h"

// Kind 5 is a text (left-aligned, cut when too long), 6 a number (right-aligned, asterisks when too
// wide), any other kind right-aligned and cut. A cut that would split a character turns the bytes of
// the split character into blanks (Shift_JIS, or UTF-8 for character set 505). The text is first made
// of whole characters (a stray byte becomes the code's replacement) with its tabs, CRs and LFs as
// blanks, so that a value never adds a column or a line.
std::string FormatSdfField(std::string_view text, int kind, int width, bool utf8);

class CK_SdfCell : public CK_Cell {
public:
    CK_SdfCell(const char* text, unsigned length, int kind) : CK_Cell(text, length, kind) {}
    // The cell in `width` bytes, put on the stream; the stream code.
    int PutInWidth(std::ostream& out, int width, bool utf8);
};

class CK_Sdf : public CK_OutputInterface {
public:
    using CK_OutputInterface::OpenSheet;

    int OpenSheet(int* ret, long rowCount, int columnCount, WidthList* widths, int sheetNumber,
                  TextList* titles) override;
    int WriteSheet(int* ret, long row, int column, const void* data, unsigned length, int kind, unsigned char flag,
                   unsigned options) override;
    int CloseSheet(int* ret, long row, int column, TextList* footing) override;
    int GetStatus(int* ret) override;

protected:
    // The width of a column (the widths are read as signed 16-bit values; a negative one counts 0).
    int ColumnWidth(int column) const;
    // Each line of `lines` followed by a line end.
    void PutLines(const TextList* lines);
    int Done(int* ret);

private:
    void PutPending();

    std::string m_pendingText;
    uint16_t m_pendingLength = 0;
    uint16_t m_pendingKind = 5;
    int32_t m_pendingWidth = 0;
};
