// CK_Framed: the ruled-text writer (output type 8), fixed-width text framed by ruling lines.
//
// Every row is drawn as a border line (the rules above it) and a content line, and the sheet ends
// with a bottom border line. Each cell carries four edge weights (0 none, 1 thin, 2 thick, 3 broken,
// drawn thin unless a neighbour makes it thick), given in the caller's flag byte: bits 0-1 top, 2-3
// bottom, 4-5 left, 6-7 right. The point where strokes meet is drawn with the glyph of the junction
// index (up << 6) | (down << 4) | (left << 2) | right from one of three tables, each glyph two display
// columns wide: mode 0 box drawing (Shift_JIS), 1 full-width signs (Shift_JIS), 2 ASCII. Widths are
// rounded up to even so that strokes of two-column glyphs fill them.
#pragma once

#include <vector>

#include "sdf.h"

// The glyph of a junction index in a frame mode (0, 1 or 2; any other counts as 0): two bytes.
const char* FramedGlyph(int mode, unsigned index);

class CK_FramedCell : public CK_SdfCell {
public:
    CK_FramedCell() : CK_SdfCell(nullptr, 0, 0) {}

    // Empties the cell: no text, kind 0, no edges; the width stays.
    void Empty();
    void Take(const char* text, unsigned length, int kind, unsigned char flag, int mode);

    int width = 10;
    int top = 0, bottom = 0, left = 0, right = 0;
    int mode = 0;
    CK_FramedCell* above = nullptr;
    CK_FramedCell* leftCell = nullptr;
};

class CK_Framed : public CK_Sdf {
public:
    using CK_Sdf::OpenSheet;
    explicit CK_Framed(void* cvt) : m_cvt(cvt) {}

    void SetFrameMode(int mode) override;
    int OpenSheet(int* ret, long rowCount, int columnCount, WidthList* widths, int sheetNumber,
                  TextList* titles) override;
    int WriteSheet(int* ret, long row, int column, const void* data, unsigned length, int kind, unsigned char flag,
                   unsigned options) override;
    int CloseSheet(int* ret, long row, int column, TextList* footing) override;

private:
    // Cells 1 to the column count are the columns, 0 an empty sentinel, the last one closes the row.
    using Row = std::vector<CK_FramedCell>;
    void DrawBorder(Row& row);
    void DrawContent(Row& row);

    uint8_t m_mode = 0;
    Row m_rows[2];
    int m_current = 0;
    void* m_cvt;
};
