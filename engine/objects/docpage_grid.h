// The result grid of a page as the book and XML outputs walk it (internal to LUM_O_9000).
//
// A grid is taken once per conversion from a page whose command object is opened and whose result
// table is open: the counts of the three axes and of the repeats (column-category combinations), the
// row-head category ids of every record (read once, so the sheet split, the blanking of repeated
// labels and the HTML row spans all look at the same ids without moving the read position again),
// the column labels from the command object, and the title and condition lines of the layout.
//
// Record rows are counted from 0 in the result table's order; ids are -1 where the command object
// gives none (a detail list, a failed read).
#pragma once

#include <string>
#include <vector>

#include "engine/fwd.h"
#include "lumcarray.h"
#include "lumcstring.h"

class CZovEdizDocPageNew;

namespace lumo {

struct PageGrid {
    using TextList = LUMCArray<LUMCString, const LUMCString&>;

    explicit PageGrid(CZovEdizDocPageNew& page);

    CZovEdizDocPageNew& page;
    CQDETBLServer* table;
    CQDEZNewClass* command;
    int nRow = 0;  // row heads
    int nCol = 0;  // column heads
    int nData = 0; // data items
    int nRep = 0;  // repeats
    long records = 0;
    // rowIds[record][level]
    std::vector<std::vector<long>> rowIds;

    long RowId(long record, int level) const { return rowIds[static_cast<size_t>(record)][static_cast<size_t>(level)]; }
    long ColumnId(int level, int repeat) const;
    // The label of column level `level` in repeat `repeat`: the total text for id 0, else the
    // category's text.
    std::string ColumnLabel(int level, int repeat) const;
    std::string HeadText(COLTYPE type, int index) const;
    // The result field of a data cell and of a row-head cell.
    int DataField(int repeat, int item) const;
    int SideField(int level) const;
    // Positions the result table at `record` and reads it; false when it cannot be read.
    bool Read(long record) const;
};

// The layout's heading as title lines and one empty line after them (output bit 0x400 of `type`),
// or none.
void TitleLines(CZovEdizDocPageNew& page, short type, PageGrid::TextList* lines);
// The layout's condition lines (output bit 0x800) of at most `maxBytes` bytes, or none.
void ConditionLines(CZovEdizDocPageNew& page, short type, int maxBytes, PageGrid::TextList* lines);

} // namespace lumo
