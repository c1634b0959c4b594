/*
 * Draws a sheet as text framed by ruling lines, holding just two rows of cells at a time.
 * OpenSheet allocates both rows and links every drawn cell to the one above it and the one to its
 * left. WriteSheet fills the current row column by column, and the last column triggers the
 * drawing of a border line and then a content line, after which the two rows swap roles. Drawing
 * the border also settles the edge weights shared with neighbours, and the content line and the
 * next row's border rely on those settled values. CloseSheet turns the spare row into the bottom
 * border and frees both.
 */
#include "framed.h"

#include <algorithm>

#include "writers.h"

namespace {

constexpr const char* kLineEnd = "\r\n";

// Box drawing in Shift_JIS: row = up and down (the index's high four bits), column = left and right.
const char* const kBoxDrawing[256] = {
    /* 0 */ "  ",       "\x84\x9F", "\x84\xAA", "\x84\x9F", "\x84\x9F", "\x84\x9F", "\x84\xAA", "\x84\x9F",
    /*   */ "\x84\xAA", "\x84\xAA", "\x84\xAA", "\x84\xAA", "\x84\x9F", "\x84\x9F", "\x84\xAA", "\x84\x9F",
    /* 1 */ "\x84\xA0", "\x84\xA1", "\x84\xAC", "\x84\xA1", "\x84\xA2", "\x84\xA6", "\x84\xB6", "\x84\xA6",
    /*   */ "\x84\xAD", "\x84\xB6", "\x84\xB6", "\x84\xB6", "\x84\xA2", "\x84\xA6", "\x84\xB6", "\x84\xA6",
    /* 2 */ "\x84\xAB", "\x84\xAC", "\x84\xAC", "\x84\xAC", "\x84\xAD", "\x84\xBB", "\x84\xB1", "\x84\xBB",
    /*   */ "\x84\xAD", "\x84\xB1", "\x84\xB1", "\x84\xB1", "\x84\xAD", "\x84\xBB", "\x84\xB1", "\x84\xBB",
    /* 3 */ "\x84\xA0", "\x84\xA1", "\x84\xAC", "\x84\xA1", "\x84\xA2", "\x84\xA6", "\x84\xB6", "\x84\xA6",
    /*   */ "\x84\xAD", "\x84\xB6", "\x84\xB6", "\x84\xB6", "\x84\xA2", "\x84\xA6", "\x84\xB6", "\x84\xA6",
    /* 4 */ "\x84\xA0", "\x84\xA4", "\x84\xAF", "\x84\xA4", "\x84\xA3", "\x84\xA8", "\x84\xB8", "\x84\xA8",
    /*   */ "\x84\xAE", "\x84\xB8", "\x84\xB8", "\x84\xB8", "\x84\xA3", "\x84\xA8", "\x84\xB8", "\x84\xA8",
    /* 5 */ "\x84\xA0", "\x84\xA5", "\x84\xBA", "\x84\xA5", "\x84\xA7", "\x84\xA9", "\x84\xB9", "\x84\xA9",
    /*   */ "\x84\xBC", "\x84\xB9", "\x84\xB9", "\x84\xB9", "\x84\xA7", "\x84\xA9", "\x84\xB9", "\x84\xA9",
    /* 6 */ "\x84\xAB", "\x84\xB5", "\x84\xB0", "\x84\xB5", "\x84\xB7", "\x84\xBE", "\x84\xB4", "\x84\xBE",
    /*   */ "\x84\xB2", "\x84\xB4", "\x84\xB4", "\x84\xB4", "\x84\xB7", "\x84\xBE", "\x84\xB4", "\x84\xBE",
    /* 7 */ "\x84\xA0", "\x84\xA5", "\x84\xBA", "\x84\xA5", "\x84\xA7", "\x84\xA9", "\x84\xB9", "\x84\xA9",
    /*   */ "\x84\xBC", "\x84\xB9", "\x84\xB9", "\x84\xB9", "\x84\xA7", "\x84\xA9", "\x84\xB9", "\x84\xA9",
    /* 8 */ "\x84\xAB", "\x84\xAF", "\x84\xAF", "\x84\xAF", "\x84\xAE", "\x84\xBD", "\x84\xB3", "\x84\xBD",
    /*   */ "\x84\xAE", "\x84\xB3", "\x84\xB3", "\x84\xB3", "\x84\xAE", "\x84\xBD", "\x84\xB3", "\x84\xBD",
    /* 9 */ "\x84\xAB", "\x84\xB0", "\x84\xB0", "\x84\xB0", "\x84\xB2", "\x84\xBE", "\x84\xB4", "\x84\xBE",
    /*   */ "\x84\xB2", "\x84\xB4", "\x84\xB4", "\x84\xB4", "\x84\xB2", "\x84\xBE", "\x84\xB4", "\x84\xBE",
    /* A */ "\x84\xAB", "\x84\xB5", "\x84\xB0", "\x84\xB5", "\x84\xB7", "\x84\xBE", "\x84\xB4", "\x84\xBE",
    /*   */ "\x84\xB2", "\x84\xB4", "\x84\xB4", "\x84\xB4", "\x84\xB7", "\x84\xBE", "\x84\xB4", "\x84\xBE",
    /* B */ "\x84\xAB", "\x84\xB5", "\x84\xB0", "\x84\xB5", "\x84\xB7", "\x84\xBE", "\x84\xB4", "\x84\xBE",
    /*   */ "\x84\xB2", "\x84\xB4", "\x84\xB4", "\x84\xB4", "\x84\xB7", "\x84\xBE", "\x84\xB4", "\x84\xBE",
    /* C */ "\x84\xA0", "\x84\xA4", "\x84\xAF", "\x84\xA4", "\x84\xA3", "\x84\xA8", "\x84\xB8", "\x84\xA8",
    /*   */ "\x84\xAE", "\x84\xB8", "\x84\xB8", "\x84\xB8", "\x84\xA3", "\x84\xA8", "\x84\xB8", "\x84\xA8",
    /* D */ "\x84\xA0", "\x84\xA5", "\x84\xBA", "\x84\xA5", "\x84\xA7", "\x84\xA9", "\x84\xB9", "\x84\xA9",
    /*   */ "\x84\xBC", "\x84\xB9", "\x84\xB9", "\x84\xB9", "\x84\xA7", "\x84\xA9", "\x84\xB9", "\x84\xA9",
    /* E */ "\x84\xAB", "\x84\xB5", "\x84\xB0", "\x84\xB5", "\x84\xB7", "\x84\xBE", "\x84\xB4", "\x84\xBE",
    /*   */ "\x84\xB2", "\x84\xB4", "\x84\xB4", "\x84\xB4", "\x84\xB7", "\x84\xBE", "\x84\xB4", "\x84\xBE",
    /* F */ "\x84\xA0", "\x84\xA5", "\x84\xBA", "\x84\xA5", "\x84\xA7", "\x84\xA9", "\x84\xB9", "\x84\xA9",
    /*   */ "\x84\xBC", "\x84\xB9", "\x84\xB9", "\x84\xB9", "\x84\xA7", "\x84\xA9", "\x84\xB9", "\x84\xA9",
};

// This set has one sign per direction, so thin, thick and broken rules look the same in it.
constexpr const char* kFullWidthHorizontal = "\x81\x7C"; // U+FF0D
constexpr const char* kFullWidthVertical = "\x81\x62";   // U+FF5C
constexpr const char* kFullWidthJunction = "\x81\x7B";   // U+FF0B

// A plain horizontal stroke has the same weight on its left and right and nothing up or down: thin
// gives 0x05, thick 0x0A. Weight 0 gives index 0, the blank glyph.
unsigned HorizontalIndex(int weight) {
    return static_cast<unsigned>((weight << 2) | weight);
}

// The vertical counterpart sets up and down alike: thin gives 0x50, thick 0xA0.
unsigned VerticalIndex(int weight) {
    return static_cast<unsigned>((weight << 6) | (weight << 4));
}

} // namespace

const char* FramedGlyph(int mode, unsigned index) {
    // The mask keeps the lookup inside the 256 entries of the table whatever the caller passes.
    index &= 0xFFu;
    const bool horizontal = (index & 0x0Fu) != 0;
    const bool vertical = (index & 0xF0u) != 0;
    switch (mode) {
    case 2:
        if (!horizontal && !vertical) {
            return "  ";
        }
        if (!vertical) {
            return "--";
        }
        if (!horizontal) {
            return "| ";
        }
        // The second character continues the line only if a stroke leaves to the right, so index
        // 0x55 gives "+-" and a closing corner such as 0x14 gives "+ ".
        return (index & 0x03u) != 0 ? "+-" : "+ ";
    case 1:
        if (!horizontal && !vertical) {
            return "  ";
        }
        if (!vertical) {
            return kFullWidthHorizontal;
        }
        return !horizontal ? kFullWidthVertical : kFullWidthJunction;
    default:
        return kBoxDrawing[index];
    }
}

void CK_FramedCell::Empty() {
    SetText(nullptr, 0);
    m_kind = 0;
    top = bottom = left = right = 0;
}

// Unpacks the four edges two bits at a time: flag 0x56 gives top 2 and bottom, left and right 1.
// The width is not touched, since it belongs to the column and was set by OpenSheet.
void CK_FramedCell::Take(const char* text, unsigned length, int kind, unsigned char flag, int frameMode) {
    SetText(text, length);
    m_kind = static_cast<uint16_t>(kind);
    top = flag & 0x03;
    bottom = (flag >> 2) & 0x03;
    left = (flag >> 4) & 0x03;
    right = (flag >> 6) & 0x03;
    mode = frameMode;
}

void CK_Framed::SetFrameMode(int mode) {
    m_mode = static_cast<uint8_t>(mode);
}

int CK_Framed::OpenSheet(int* ret, long, int columnCount, WidthList* widths, int sheetNumber, TextList* titles) {
    m_columnCount = columnCount;
    m_widths.RemoveAll();
    if (widths != nullptr) {
        m_widths.Append(*widths);
    }
    // The two extra cells are the sentinel at index 0 and the closing cell at the end. A negative
    // column count is taken as 0.
    const size_t cells = static_cast<size_t>(std::max(columnCount, 0)) + 2;
    for (Row& row : m_rows) {
        row.clear();
        row = Row(cells);
    }
    // Linking starts only once both rows have their final size, because the cells hold raw
    // pointers into each other's vectors. Resizing a row before CloseSheet would leave those
    // pointers dangling.
    for (int r = 0; r < 2; ++r) {
        Row& row = m_rows[r];
        for (size_t i = 1; i < cells; ++i) {
            row[i].above = &m_rows[1 - r][i];
            row[i].leftCell = &row[i - 1];
            if (i <= static_cast<size_t>(columnCount) && widths != nullptr) {
                const int width = ColumnWidth(static_cast<int>(i) - 1);
                // Odd widths go up by one, 5 to 6, since a stroke glyph covers two columns. The
                // closing cell gets no width from the list; having kind 0 and no top edge, it
                // draws no stroke.
                row[i].width = width + (width & 1);
            }
        }
    }
    m_current = 0;
    if (sheetNumber > 1) {
        m_stream << kLineEnd;
    }
    PutLines(titles);
    return Done(ret);
}

int CK_Framed::WriteSheet(int* ret, long, int column, const void* data, unsigned length, int kind, unsigned char flag,
                          unsigned) {
    Row& row = m_rows[m_current];
    const size_t index = static_cast<size_t>(column) + 1;
    // The closing cell may not be written by the caller: with two columns the row has 4 cells, so
    // column 2 (index 3) is ignored. After CloseSheet the rows are empty and each call ends here.
    if (column < 0 || index + 1 >= row.size()) {
        *ret = 0;
        return 1; // a column the sheet does not have
    }
    row[index].Take(static_cast<const char*>(data), data != nullptr ? length : 0, kind, flag, m_mode);
    // Nothing is drawn until the last column arrives, so it has to come last. Cells are not
    // cleared between rows: a column left out would show what it held two rows earlier.
    if (static_cast<int>(index) != m_columnCount) {
        *ret = 0;
        return 1;
    }
    // The right rule of the sheet is drawn as the left rule of the closing cell, so it must be
    // passed on before the border is drawn.
    row.back().left = row[index].right;
    DrawBorder(row);
    DrawContent(row);
    m_current = 1 - m_current;
    return Done(ret);
}

void CK_Framed::DrawBorder(Row& row) {
    for (size_t i = 1; i < row.size(); ++i) {
        CK_FramedCell& cell = row[i];
        const CK_FramedCell& above = *cell.above;
        const CK_FramedCell& left = *cell.leftCell;
        // Where two cells share an edge, thick wins over any other weight, and for vertical edges
        // thin also wins over broken. The result is stored in the cell, which is why this has to
        // run before DrawContent.
        if (above.bottom == 2) {
            cell.top = 2;
        }
        if (left.right == 2) {
            cell.left = 2;
        } else if (left.right == 1 && cell.left == 3) {
            cell.left = 1;
        }
        // Going left to right means that left.top is already settled, and above.left was settled
        // when its own row was drawn. The first cell of a sheet with thin edges gets 0x10 | 0x01 =
        // 0x11, a top left corner.
        const unsigned junction =
            static_cast<unsigned>((above.left << 6) | (cell.left << 4) | (left.top << 2) | cell.top);
        m_stream << FramedGlyph(m_mode, junction);
        // A column without a top rule still gets blank strokes to keep the line aligned. The
        // closing cell has kind 0 and no top, so it ends with its junction.
        if (cell.top != 0 || cell.Kind() != 0) {
            const char* stroke = FramedGlyph(m_mode, HorizontalIndex(cell.top));
            for (int n = 0; n < cell.width / 2; ++n) {
                m_stream << stroke;
            }
        }
    }
    m_stream << kLineEnd;
}

void CK_Framed::DrawContent(Row& row) {
    for (size_t i = 1; i < row.size(); ++i) {
        CK_FramedCell& cell = row[i];
        if (cell.left != 0 || cell.Kind() != 0) {
            m_stream << FramedGlyph(m_mode, VerticalIndex(cell.left));
        }
        if (cell.Kind() == 0) {
            continue;
        }
        // A text too long for its cell runs across a following empty cell that has no rule on its left.
        CK_FramedCell* next = i + 1 < row.size() ? &row[i + 1] : nullptr;
        // The neighbour must be a real column, as kind 0 marks the closing cell, and text of kind
        // 6 never runs on. With widths 4 and 2, "abcdefg" gets 6 columns and prints as "abcdef";
        // the blank glyph then makes up for the neighbour's left edge, so later rules stay under
        // their junctions.
        if (cell.Kind() != 6 && cell.Length() > cell.width && next != nullptr && next->Length() == 0 &&
            next->left == 0 && next->Kind() != 0) {
            const int width = cell.width, nextWidth = next->width;
            const int joined = width + nextWidth;
            cell.PutInWidth(m_stream, joined + (joined & 1), IsUtf8());
            next->width = 0;
            m_stream << FramedGlyph(m_mode, 0);
            next->width = nextWidth;
            ++i; // the next cell is written: its blank left glyph and no text
            continue;
        }
        cell.PutInWidth(m_stream, cell.width, IsUtf8());
    }
    m_stream << kLineEnd;
}

int CK_Framed::CloseSheet(int* ret, long, int, TextList* footing) {
    // WriteSheet swaps the rows after drawing, so the row drawn last is the one that is not
    // current. The current row may hold cells of a row whose last column never came; Empty
    // discards them. With kind 0 and no left edge, its junctions only look up and sideways: the
    // right corner of a thin frame is 0x40 | 0x04 = 0x44.
    Row& last = m_rows[1 - m_current];
    Row& bottom = m_rows[m_current];
    if (!bottom.empty()) {
        for (size_t i = 1; i < bottom.size(); ++i) {
            bottom[i].Empty();
            bottom[i].top = last[i].bottom;
        }
        DrawBorder(bottom);
    }
    for (Row& row : m_rows) {
        row.clear();
    }
    PutLines(footing);
    return Done(ret);
}

CK_OutputBase* NewFramedWriter(void* cvt) {
    return new CK_Framed(cvt);
}
