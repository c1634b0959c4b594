// CZovEdizDocPageNew, the result laid out as a grid of cells for the book writers of the converter
// front end (BIFF8 and BIFF5 books, HTML, SDF fixed-width text, ruled text): the column widths, the
// split into sheets by the outer row-head categories, one page as one book, and one page's part of a
// sheet that the document writes from several pages.
//
// Grid of a sheet: the title lines (written by the writer when the sheet opens), one row per
// column-head level (only with data items), the field-title row, one row per record. Columns: the
// row heads, then per repeat one column per data item. Each cell carries a frame byte of two bits a
// side (top, bottom, left, right from the low bits up; 1 a line, 2 a frame line).
#include <algorithm>
#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

#include "callframe.h"
#include "code_page.h"
#include "command/newclass.h"
#include "docpage_grid.h"
#include "dump_scope.h"
#include "global_memory.h"
#include "lumcsysc.h"
#include "objects/docpage.h"
#include "output/conv.h"
#include "session/apiresource.h"
#include "session/apitrace.h"
#include "session/session.h"
#include "session/tblserver.h"

namespace {

constexpr int kDumpComponent = 5;
constexpr unsigned kTraceConvert = 14020;
constexpr unsigned kTraceOpenBook = 15010;
constexpr unsigned kTraceOpenSheet = 15020;
constexpr unsigned kTraceCloseBook = 15050;

constexpr int kHtml = 7;
constexpr int kBiff8 = 9;
constexpr int kBiff5 = 15;
// This bit and the next lie above the four bits Kind keeps, so one type word carries the format
// and both options: 0x0C09 is kind 9 with titles and conditions.
constexpr unsigned kTitleBit = 0x400;
constexpr unsigned kConditionBit = 0x800;
constexpr int kTextConditionBytes = 1024; // kinds 6, 7 and 8
constexpr int kBookConditionBytes = 255;  // kinds 9 and 15
constexpr int kCappedStyle = 2;
constexpr long kBiff8Rows = 65536; // also the cap of kinds 1 and 7
constexpr long kBiff5Rows = 16384;
constexpr int kUtf8 = 505;
constexpr int kDetailList = 2; // query type
constexpr int kRcOk = 1;
// While cells are written, the column and row codes mean that the sheet is full, and the methods
// below stop early but report success. The same two codes from a refused OpenSheet make the
// conversion fail with a message.
constexpr int kRcColumns = 4;
constexpr int kRcRows = 5;
constexpr int kRcOther = 7;
constexpr int kRcCloseFailed = 10;
constexpr int kHeadCell = 1;
constexpr int kDataCell = 2;

// The sides of a frame byte.
constexpr unsigned char Frame(int top, int bottom, int left, int right) {
    // Frame(2, 2, 1, 0) is 2 | 2 << 2 | 1 << 4, that is 2 + 8 + 16 = 0x1A. A side must stay within
    // 0 to 3, or it would spill into the bits of the next side.
    return static_cast<unsigned char>(top | bottom << 2 | left << 4 | right << 6);
}
constexpr unsigned char kFieldTitleFrame = Frame(2, 2, 1, 0);      // 0x1A
constexpr unsigned char kFieldTitleFirstFrame = Frame(2, 2, 2, 0); // 0x2A

int Kind(short type) {
    return type & 0x0F;
}

// Kinds outside the switch give 0, which ConditionLines takes as no condition lines, even when the
// condition bit is set.
int ConditionBytes(short type) {
    switch (Kind(type)) {
    case 6:
    case 7:
    case 8:
        return kTextConditionBytes;
    case kBiff8:
    case kBiff5:
        return kBookConditionBytes;
    default:
        return 0;
    }
}

void DumpText(const char* text) {
    ::lumo::DumpLine(text);
}

// A masked label: one '*' per byte.
std::string Masked(const std::string& text) {
    return std::string(text.size(), '*');
}

} // namespace

namespace lumo {

// ---- The grid ----------------------------------------------------------------------------------------

PageGrid::PageGrid(CZovEdizDocPageNew& owner)
    : page(owner), table(owner.GetTableObject()), command(owner.GetAggCommandObject()) {
    // The counts are taken once here, so a grid describes the result as it stood at construction
    // and must be built anew after another execution or fetch.
    nRow = page.GetNumCol(COLTYPE_ROW);
    nCol = page.GetNumCol(COLTYPE_COLUMN);
    nData = page.GetNumCol(COLTYPE_DATA);
    nRep = page.GetNumRepeat();
    // A negative record count means the total is not known, and the number of records downloaded
    // so far stands in for it.
    records = table->GetRecNumber();
    if (records < 0)
        records = table->GetDownLoadNumber();
    // The ids start at -1, which the blanking and span rules never accept as a repeat. A record
    // that could not be read, or a head whose id was not found, therefore shows its own label.
    rowIds.assign(static_cast<size_t>(records), std::vector<long>(static_cast<size_t>(nRow), -1));
    // Reading the ids moves the table's current record. The old position is kept here and put back
    // at the end, so building a grid does not disturb a caller that is reading the same table.
    const long position = table->GetTBLPtr();
    if (nRow > 0 && table->SetTBLPtr(QDET_POS_ABSOLUTE, 0) == 0) {
        for (long r = 0; r < records; ++r) {
            unsigned code = 0;
            if (table->ReadTBL(&code) == nullptr || code != 0)
                break;
            for (int i = 0; i < nRow; ++i) {
                long id = -1;
                // A nonzero return from GetFnumber is the success case here, unlike the table
                // calls around it, where 0 is success.
                if (command->GetFnumber(table, i, &id) != 0)
                    rowIds[static_cast<size_t>(r)][static_cast<size_t>(i)] = id;
            }
        }
    }
    table->SetTBLPtr(QDET_POS_ABSOLUTE, position);
}

long PageGrid::ColumnId(int level, int repeat) const {
    return page.GetIdCate(COLTYPE_COLUMN, level, repeat);
}

std::string PageGrid::ColumnLabel(int level, int repeat) const {
    LUMCString text;
    // Id 0 marks a total. Its text is looked up by level and repeat, whereas a category's text is
    // looked up by level and id.
    const long id = ColumnId(level, repeat);
    if (id == 0)
        page.GetTotalTextCate(COLTYPE_COLUMN, level, repeat, &text);
    else
        page.GetTextCate(COLTYPE_COLUMN, level, id, &text);
    return text.bytes();
}

std::string PageGrid::HeadText(COLTYPE type, int index) const {
    // The text is taken by its length and not up to a terminator; a missing or zero-length title
    // becomes an empty string.
    const char* text = nullptr;
    const int length = page.GetTextCol(type, index, &text);
    return length > 0 && text != nullptr ? std::string(text, static_cast<size_t>(length)) : std::string();
}

int PageGrid::DataField(int repeat, int item) const {
    // The data fields of a record run repeat by repeat with the items inside each. With two items,
    // item 1 of repeat 2 is 2 * 2 + 1 = 5 fields after the first data field.
    return static_cast<int>(command->GetNthFld(COLTYPE_DATA)) + repeat * nData + item;
}

int PageGrid::SideField(int level) const {
    return static_cast<int>(command->GetNthFld(COLTYPE_ROW)) + level;
}

bool PageGrid::Read(long record) const {
    if (table->SetTBLPtr(QDET_POS_ABSOLUTE, record) != 0)
        return false;
    unsigned code = 0;
    return table->ReadTBL(&code) != nullptr && code == 0;
}

void TitleLines(CZovEdizDocPageNew& page, short type, PageGrid::TextList* lines) {
    // The list is emptied before the bit is tested, so a list used before cannot carry old lines
    // into a page without titles.
    lines->RemoveAll();
    if ((static_cast<unsigned short>(type) & kTitleBit) != 0)
        page.GetLayoutObject()->GetHeadingStringArray(*lines);
}

void ConditionLines(CZovEdizDocPageNew& page, short type, int maxBytes, PageGrid::TextList* lines) {
    lines->RemoveAll();
    if ((static_cast<unsigned short>(type) & kConditionBit) != 0 && maxBytes > 0)
        page.GetLayoutObject()->GetFoottingStringEx(*lines, maxBytes);
}

} // namespace lumo

namespace {

using lumo::PageGrid;

// The cells of one page on one sheet. `base` is added to a grid column to give the sheet column
// (negative for a page placed right of the first one, which writes no row-head columns).
class SheetCells {
public:
    SheetCells(CZovEdizDocPageNew& page, const PageGrid& grid, CQDEConv& conv) : page_(page), grid_(grid), conv_(conv) {
        // Two row heads, two items and three repeats give 3 * 2 + 2 = 8 columns. Without data
        // items or repeats only the row heads remain, so the loops over data columns do not run
        // and never divide by an item count of 0.
        columns_ = grid.nRep * grid.nData + grid.nRow;
        drawEveryRow_ = page.IsDrawCateEveryRow() != 0;
        drawEveryCol_ = page.IsDrawCateEveryCol() != 0;
    }

    int Columns() const { return columns_; }

    // The corner cells of level `level` of `levels` over the row-head columns: 1 when written or cut
    // by the column limit (*cut set), 0 on a failure.
    int Corner(long row, int level, int levels, const std::string& text, int base, bool* cut) {
        // Only the first cell carries the text; the others get a null text and just their frame,
        // so the corner looks like one box around the row-head columns. The top is a frame line on
        // the first level and a plain line on the levels below, and the bottom is framed on the
        // last level only.
        for (int i = 0; i < grid_.nRow; ++i) {
            const unsigned char flags =
                Frame(level == 0 ? 2 : 1, level == levels - 1 ? 2 : 0, i == 0 ? 2 : 0, i == grid_.nRow - 1 ? 2 : 0);
            int rc = 0;
            conv_.WriteSheet(&rc, row, static_cast<short>(base + i), i == 0 ? text.c_str() : nullptr, flags);
            // The label columns lie to the right of the corner, so once the corner meets the
            // column limit none of them can fit. *cut tells the caller to leave out the labels of
            // this level.
            if (rc == kRcColumns) {
                *cut = true;
                return 1;
            }
            if (rc != kRcOk)
                return 0;
        }
        return 1;
    }

    // The label cells of column level `level` over every data column.
    int Labels(long row, int level, int base) {
        const int last = grid_.nCol - 1;
        const bool masked = page_.IsMaskDataColumn(COLTYPE_COLUMN, level) != 0;
        for (int r = 0; r < grid_.nRep; ++r) {
            // A label is shown again when its own id or the id of a level outside it differs from
            // the repeat before, and a total is shown each time. With outer ids 5, 5, 6 and inner
            // ids 1, 1, 1 the inner label appears at repeats 0 and 2, because the outer category
            // changed at 2.
            bool show = r == 0;
            for (int k = 0; k <= level && !show; ++k) {
                const long id = grid_.ColumnId(k, r);
                show = id == 0 || id != grid_.ColumnId(k, r - 1);
            }
            // Below a total of the level just outside, the top line is left out, so the total's
            // cell and the cell beneath it read as one.
            const bool outerTotal = level > 0 && grid_.ColumnId(level - 1, r) == 0;
            for (int d = 0; d < grid_.nData; ++d) {
                const int column = grid_.nRow + r * grid_.nData + d;
                const bool written = drawEveryCol_ || (d == 0 && show);
                std::string label;
                if (written) {
                    label = grid_.ColumnLabel(level, r);
                    if (masked)
                        label = Masked(label);
                }
                // A left line is drawn only where a label is written. The blank cells after it
                // have none, so a run of equal categories looks like a single wide cell; the first
                // data column gets the frame line in either case.
                int left = written ? 1 : 0;
                if (column == grid_.nRow)
                    left = 2;
                const unsigned char flags = Frame(level == 0   ? 2
                                                  : outerTotal ? 0
                                                               : 1,
                                                  level == last ? 2 : 0, left, column == columns_ - 1 ? 2 : 0);
                int rc = 0;
                conv_.WriteSheet(&rc, row, static_cast<short>(base + column), written ? label.c_str() : nullptr, flags);
                if (rc == kRcColumns)
                    return 1;
                if (rc != kRcOk)
                    return 0;
            }
        }
        return 1;
    }

    // The field-title row; the row-head titles only with `rowHeads`.
    int FieldTitles(long row, int base, bool rowHeads, bool utf8) {
        // Without row heads the loop starts at the first data column, and `base` has been lowered
        // by the same number of columns, so the cells still land where the page begins. The data
        // titles recur for each repeat: with two row heads and two items, column 5 takes item (5 -
        // 2) % 2 = 1.
        for (int column = rowHeads ? 0 : grid_.nRow; column < columns_; ++column) {
            std::string text = column < grid_.nRow ? grid_.HeadText(COLTYPE_ROW, column)
                                                   : grid_.HeadText(COLTYPE_DATA, (column - grid_.nRow) % grid_.nData);
            if (utf8) {
                // The titles are in the process's code page, while the book was set to UTF-8 for
                // this case. If the conversion fails, the text goes out as it was.
                const std::string from = qv::platform::IconvNameOfCodePage(qv::platform::GetACP());
                if (auto converted = qv::platform::ConvertText(text, from.c_str(), "UTF-8"))
                    text = *converted;
            }
            unsigned char flags = column == 0 || column == grid_.nRow ? kFieldTitleFirstFrame : kFieldTitleFrame;
            // Both base frames leave the two right-hand bits clear, so the frame line can be added
            // with an OR: 0x1A becomes 0x9A and 0x2A becomes 0xAA.
            if (column == grid_.nRow - 1 || column == columns_ - 1)
                flags = static_cast<unsigned char>(flags | Frame(0, 0, 0, 2));
            int rc = 0;
            conv_.WriteSheet(&rc, row, static_cast<short>(base + column), text.c_str(), flags);
            if (rc == kRcColumns)
                return 1;
            if (rc != kRcOk)
                return 0;
        }
        return 1;
    }

    // Starts the blanking of repeated labels afresh (at every sheet).
    void RestartRepeats() { previous_.assign(static_cast<size_t>(grid_.nRow), -1); }

    // The record row of `record` (the current record of the result table) at sheet row `row`.
    // `spans` gives the HTML row spans of the labels: 0 for a label that an earlier cell spans.
    // Returns 1 (written, or cut by the column limit), 0 on a failure; *lastRow is set when the writer
    // reached its row limit.
    int Record(long row, long record, int base, bool rowHeads, bool top, bool bottom, const std::vector<int>* spans,
               bool* lastRow) {
        CQDETBLServer* table = grid_.table;
        // The flag is carried from the outer level to the inner, so a change outside makes all
        // labels inside it show again. After ids 11, 31 the record 11, 32 blanks only the first
        // label, and the record 12, 31 blanks none although 31 recurs.
        bool repeat = !drawEveryRow_;
        std::vector<bool> repeats(static_cast<size_t>(grid_.nRow));
        for (int i = 0; i < grid_.nRow; ++i) {
            const long id = grid_.RowId(record, i);
            repeat = repeat && id != 0 && id != -1 && id == previous_[static_cast<size_t>(i)];
            // The id is stored even when the chain is already broken or the row heads are not
            // written, since the next record compares with this one at each level.
            previous_[static_cast<size_t>(i)] = id;
            repeats[static_cast<size_t>(i)] = repeat;
        }
        for (int i = 0; rowHeads && i < grid_.nRow; ++i) {
            const bool repeated = repeats[static_cast<size_t>(i)];
            // The line between two neighbouring heads is dropped only when both ids are 0, so the
            // cells of a total that covers both levels join into one.
            const bool leftLine = i == 0 || grid_.RowId(record, i) != 0 || (i > 0 && grid_.RowId(record, i - 1) != 0);
            const unsigned char flags = Frame(top        ? 2
                                              : repeated ? 0
                                                         : 1,
                                              bottom ? 2 : 0,
                                              i == 0     ? 2
                                              : leftLine ? 1
                                                         : 0,
                                              i == grid_.nRow - 1 ? 2 : 0);
            const int field = grid_.SideField(i);
            int show = 1;
            int span = 1;
            if (spans != nullptr) {
                // A count of 0 hides the cell, because a label further up already covers it.
                // Without a span list, as for the other formats, each cell is shown with a span of
                // 1.
                span = (*spans)[static_cast<size_t>(i)];
                show = span > 0 ? 1 : 0;
            }
            // A repeated label is an empty cell: its field is null for this write only.
            const int ownNull = table->IsNull(field);
            if (repeated)
                table->SetNull(field, -1);
            int rc = 0;
            conv_.WriteSheetEx(&rc, row, static_cast<short>(base + i), table, field, 0, flags, kHeadCell,
                               page_.IsMaskDataColumn(COLTYPE_ROW, i), show, span);
            // The own null state goes back before the result code is looked at. The branches below
            // leave the loop or the method, and a field left null would lose its label for later
            // readers of the record.
            if (repeated)
                table->SetNull(field, ownNull);
            // Reaching a limit leaves only this loop. The data loop below still runs and meets the
            // limit for itself.
            if (rc == kRcColumns)
                break;
            if (rc == kRcRows) {
                *lastRow = true;
                break;
            }
            if (rc != kRcOk)
                return 0;
        }
        for (int column = grid_.nRow; column < columns_; ++column) {
            // This undoes the numbering of DataField: with two row heads and two items, column 7
            // is 5 past the heads, so item 5 % 2 = 1 of repeat 5 / 2 = 2.
            const int item = (column - grid_.nRow) % grid_.nData;
            const int repeatIndex = (column - grid_.nRow) / grid_.nData;
            const unsigned char flags =
                Frame(top ? 2 : 1, bottom ? 2 : 0, column == grid_.nRow ? 2 : 1, column == columns_ - 1 ? 2 : 0);
            int rc = 0;
            conv_.WriteSheetEx(&rc, row, static_cast<short>(base + column), table, grid_.DataField(repeatIndex, item),
                               page_.GetLayoutObject()->GetComma(item), flags, kDataCell,
                               page_.IsMaskDataColumn(COLTYPE_DATA, item), 1, 1);
            if (rc == kRcColumns)
                return 1;
            if (rc == kRcRows) {
                *lastRow = true;
                return 1;
            }
            if (rc != kRcOk)
                return 0;
        }
        return 1;
    }

    // The HTML row spans of the labels of the sheet's records [first, end), one list per record: a
    // label spans itself and every following record whose label repeats it; a repeating label gets
    // 0. Counted backwards once per sheet, so a long run of one category costs one pass.
    std::vector<std::vector<int>> Spans(long first, long end) const {
        const size_t levels = static_cast<size_t>(grid_.nRow);
        // An empty range gives an empty list, and both loops below are skipped. Otherwise each
        // label starts by covering just its own row.
        std::vector<std::vector<int>> spans(static_cast<size_t>(std::max(end - first, 0L)),
                                            std::vector<int>(levels, 1));
        // Four records with ids A, A, A, B first count up from the end to 3, 2, 1, 1.
        for (long record = end - 2; record >= first; --record)
            for (int i = 0; i < grid_.nRow; ++i)
                if (Repeats(record + 1, i))
                    spans[static_cast<size_t>(record - first)][static_cast<size_t>(i)] =
                        spans[static_cast<size_t>(record + 1 - first)][static_cast<size_t>(i)] + 1;
        // The repeats are set to 0 in a pass of their own, giving 3, 0, 0, 1 for the same records.
        // Done in the first pass, it would wipe the count that the record above still has to add
        // to.
        for (long record = first; record < end; ++record)
            for (int i = 0; i < grid_.nRow; ++i)
                if (Repeats(record, i))
                    spans[static_cast<size_t>(record - first)][static_cast<size_t>(i)] = 0;
        return spans;
    }

    // Whether the label of level `level` of `record` repeats the record before it; the labels of a
    // sheet's first record never do. The same rule as the blanking in Record, so that a span covers
    // exactly the cells left out.
    bool Repeats(long record, int level) const {
        // The test for the sheet's first record also keeps RowId from being asked for record -1,
        // so SetSheetFirst has to be called before Spans.
        if (drawEveryRow_ || record == sheetFirst_)
            return false;
        for (int k = 0; k <= level; ++k) {
            const long id = grid_.RowId(record, k);
            if (id == 0 || id == -1 || id != grid_.RowId(record - 1, k))
                return false;
        }
        return true;
    }

    void SetSheetFirst(long record) { sheetFirst_ = record; }

private:
    CZovEdizDocPageNew& page_;
    // The object holds references to the page, the grid and the writer, so the three must outlive
    // it.
    const PageGrid& grid_;
    CQDEConv& conv_;
    int columns_ = 0;
    bool drawEveryRow_ = false;
    bool drawEveryCol_ = false;
    long sheetFirst_ = 0;
    // The list is empty until RestartRepeats sizes it to the number of row heads. Record indexes
    // it without a check, so RestartRepeats has to run first.
    std::vector<long> previous_;
};

// The record counts of the sheets: a new sheet at every record whose ids of the `levels` outer
// row heads differ from the record before it; one sheet of 0 records without records.
std::vector<long> SheetSplit(const PageGrid& grid, long records, int levels) {
    std::vector<long> counts;
    long count = 0;
    // Only neighbours are compared, and nothing is sorted or gathered: outer ids 11, 11, 12, 11
    // give sheets of 2, 1 and 1 records. With `levels` at 0 or below there is no change, and the
    // whole result is one sheet.
    for (long r = 0; r < records; ++r) {
        bool change = false;
        for (int i = 0; r > 0 && i < levels && i < grid.nRow; ++i)
            change = change || grid.RowId(r, i) != grid.RowId(r - 1, i);
        if (change) {
            counts.push_back(count);
            count = 0;
        }
        ++count;
    }
    // The last group has no change after it to close it, so it is added here. This is also what
    // yields the single count of 0 for an empty result.
    counts.push_back(count);
    return counts;
}

LUMCString SheetName(size_t index) {
    char name[32];
    std::snprintf(name, sizeof name, "Page%zu", index + 1);
    return LUMCString(name);
}

} // namespace

// ---- Widths ------------------------------------------------------------------------------------------

int CZovEdizDocPageNew::GetLengthCell(COLTYPE col, int iCol, int comma, int bCheckAll) {
    LUMO_DUMP_SCOPE("CZovEdizDocPageNew::GetLengthCell");
    KestApiTrace(m_pSession, this, KEST_TRACE_TRACE, kTraceConvert, "", "(col=%d,iCol=%d,comma=%d,bCheckAll=%d)",
                 static_cast<int>(col), iCol, comma, bCheckAll);
    // A width defined for the column wins over any measured one, and 0 counts as defined; only a
    // negative value leads to measuring.
    const int defined = GetDefinedLengthCell(col, iCol);
    if (defined >= 0)
        return defined;
    // The width grows to the longest of the data, the column-head labels that count for this
    // column, and the column's own title. `comma` and `bCheckAll` go only into the trace.
    int width = GetMaxCellLength(col, iCol);
    auto widen = [&width](int length) { width = std::max(width, length); };
    const int nCol = GetNumCol(COLTYPE_COLUMN);
    const char* text = nullptr;
    if (col == COLTYPE_DATA && nCol > 0) {
        const bool one = GetNumCol(COLTYPE_DATA) == 1;
        const bool every = IsDrawCateEveryCol() == 1;
        const int repeats = GetNumRepeat();
        // Labels count when they are drawn in each data column or when a repeat has a single
        // column. In the second case, without drawing them everywhere, only the innermost level is
        // measured: with two levels the loop starts at 1. Several items with labels drawn once
        // leave the width to data and title.
        for (int level = every ? 0 : nCol - 1; (one || every) && level < nCol; ++level)
            for (int r = 0; r < repeats; ++r) {
                LUMCString label;
                if (m_pCommand != nullptr)
                    GetTextCate(COLTYPE_COLUMN, level, GetIdCate(COLTYPE_COLUMN, level, r), &label);
                widen(label.GetLength());
            }
    }
    // The corner writes the column-head titles into the first row-head column. With a single row
    // head there is no neighbouring corner cell, so its width must take in these titles as well.
    if (col == COLTYPE_ROW && GetNumCol(COLTYPE_ROW) == 1 && nCol > 0)
        for (int k = 0; k < nCol; ++k)
            widen(GetTextCol(COLTYPE_COLUMN, k, &text));
    widen(GetTextCol(col, iCol, &text));
    return width;
}

// ---- Sheet split ---------------------------------------------------------------------------------------

void CZovEdizDocPageNew::GetExcelSheetInfo(int levels, int* sheetCount, UIntArray* rowsPerSheet, StringArray* names) {
    LUMO_DUMP_SCOPE("CZovEdizDocPageNew::GetExcelSheetInfo");
    rowsPerSheet->RemoveAll();
    names->RemoveAll();
    // Without a result the answer is still one sheet, Page1, with 0 rows. The row counts are of
    // records alone and leave out title, head and field-title rows.
    std::vector<long> counts{0};
    if (HasResult()) {
        const lumo::PageGrid grid(*this);
        counts = SheetSplit(grid, grid.records, levels);
    }
    for (size_t s = 0; s < counts.size(); ++s) {
        rowsPerSheet->Add(static_cast<unsigned int>(counts[s]));
        names->Add(SheetName(s));
    }
    *sheetCount = static_cast<int>(counts.size());
}

// ---- One page as one book ------------------------------------------------------------------------------

int CZovEdizDocPageNew::ConvertToBiff(short type, const char* fileName, void** memory, int iCateNum, int style) {
    // The book goes to the file, or to *memory when there is no file name. The page is split by
    // its outer row heads, and each sheet is opened, filled from the top down and closed before
    // the next. Once the book is open, an error goes through `fail`, which takes back what was
    // made.
    KestApiTrace(m_pSession, this, KEST_TRACE_START_FUNCTION, kTraceConvert, "", "(type=%d,iCateNum=%d)", type,
                 iCateNum);
    DumpText("LUM_O - CZovEdizDocPageNew::ConvertToBiff Start");
    LumcErrorLog_Dump0(kDumpComponent, nullptr, 0, "type = %d, fileName = %s, iCateNum = %d \n", type,
                       reinterpret_cast<intptr_t>(fileName != nullptr ? fileName : ""), iCateNum, 0, 0);
    auto end = [](int result) {
        DumpText("LUM_O - CZovEdizDocPageNew::ConvertToBiff End");
        return result;
    };
    const int kind = Kind(type);
    // The pointer is cleared before the first early return, so a caller without a file name finds
    // null after a failure and not an old block.
    if (fileName == nullptr && memory != nullptr)
        *memory = nullptr;
    CQDEConv conv;
    conv.SetStyle(style);
    const bool utf8 =
        m_pSession != nullptr && m_pSession->GetRawDataCharSet() == kUtf8 && GetQueryType() == kDetailList;
    conv.SetCharSet(utf8 ? kUtf8 : 501);
    if (!HasResult()) {
        KestApiTrace(m_pSession, this, KEST_TRACE_ERROR, kTraceConvert, "", "err1(command=%" PRIxPTR ",isTblOpen=%d)",
                     KestTracePointer(m_pCommand), m_ResultTable.IsTBLOpened());
        return end(0);
    }

    const lumo::PageGrid grid(*this);
    long records = grid.records;
    // The output limit applies to HTML only. The cast makes a negative number very large where
    // long has 64 bits, so it cuts nothing.
    if (kind == kHtml && GetOutputLimit() == 1)
        records = std::min<long>(records, static_cast<long>(static_cast<unsigned>(GetOutputRecordNumber())));
    // The widths follow the order of the sheet columns, heads first and then the items again for
    // each repeat. The list must have as many entries as Columns() reports, as both go to the
    // writer together.
    CQDEConv::WidthList widths;
    for (int i = 0; i < grid.nRow; ++i)
        widths.Add(static_cast<unsigned short>(GetLengthCell(COLTYPE_ROW, i, 0, 0)));
    for (int r = 0; r < grid.nRep; ++r)
        for (int d = 0; d < grid.nData; ++d)
            widths.Add(static_cast<unsigned short>(GetLengthCell(COLTYPE_DATA, d, 0, 0)));
    // The requested number of outer heads is brought into the range 0 to the number of row heads;
    // 0 puts the whole page on one sheet.
    const int levels = std::min(std::max(iCateNum, 0), grid.nRow);
    const std::vector<long> sheets = SheetSplit(grid, records, levels);
    StringArray sheetNames;
    for (size_t s = 0; s < sheets.size(); ++s)
        sheetNames.Add(SheetName(s));
    SheetCells cells(*this, grid, conv);
    // The count adds one row per column-head level and one for the field titles: 250 records under
    // two levels make 253. The title lines are not in it.
    const long allRows = records + grid.nCol + 1;
    KestApiTrace(m_pSession, this, KEST_TRACE_TRACE, kTraceOpenBook, "", "(nRow=%ld,nCol=%d,nofsheet=%d)", allRows,
                 cells.Columns(), static_cast<int>(sheets.size()));

    int rc = 0;
    if (conv.OpenBook(&rc, fileName, allRows, static_cast<short>(cells.Columns()), &widths, type,
                      static_cast<int>(sheets.size()), &sheetNames) == 0) {
        KestApiTrace(m_pSession, this, KEST_TRACE_ERROR, kTraceOpenBook, "", "%s", "err2");
        return end(0);
    }
    KestApiTrace(m_pSession, this, KEST_TRACE_TRACE, kTraceOpenBook, "", "(rc=%d)", rc);

    // Any failure after the book is open: the book is closed once and nothing of it is left.
    auto fail = [&]() {
        KestApiTrace(m_pSession, this, KEST_TRACE_END_FUNCTION, kTraceConvert, "", "(is_fopen=%d,fileName=%s)", 1,
                     fileName != nullptr ? fileName : "");
        // *memory is set to null before the close, so a block found there afterwards can only come
        // from CloseBook and can be freed. The file is removed after the close, when the writer
        // has finished with it.
        if (memory != nullptr)
            *memory = nullptr;
        int closeRc = 0;
        conv.CloseBook(&closeRc, memory);
        if (fileName != nullptr) {
            ::unlink(fileName);
        } else if (memory != nullptr && *memory != nullptr) {
            GlobalFree(*memory);
            *memory = nullptr;
        }
        KestApiTrace(m_pSession, this, KEST_TRACE_TRACE, kTraceConvert, "", "(is_fopen=%d)", 0);
        return end(0);
    };

    StringArray titles;
    lumo::TitleLines(*this, type, &titles);
    StringArray conditions;
    lumo::ConditionLines(*this, type, ConditionBytes(type), &conditions);
    const long titleRows = titles.GetSize();
    // Spans are used only where repeated labels are left blank; when a label is drawn in every
    // row, there is nothing to join.
    const bool spans = kind == kHtml && GetQueryType() != kDetailList && IsDrawCateEveryRow() == 0;

    long first = 0;
    for (size_t s = 0; s < sheets.size(); ++s) {
        const long count = sheets[s];
        long rows = grid.nCol + 1 + count;
        // With this style an oversized sheet is asked for at the format's limit and its records
        // are cut there. For kind 9, 70000 records under two levels would need 70003 rows and are
        // opened as 65536. In other styles the full count goes to OpenSheet, which may refuse it.
        if (style == kCappedStyle) {
            if (kind == 1 || kind == kHtml || kind == kBiff8)
                rows = std::min(rows, kBiff8Rows);
            else if (kind == kBiff5)
                rows = std::min(rows, kBiff5Rows);
        }
        KestApiTrace(m_pSession, this, KEST_TRACE_TRACE, kTraceOpenSheet, "", "(nRow=%ld,nCol=%d,sheetno=%d)", rows,
                     cells.Columns(), static_cast<int>(s));
        if (conv.OpenSheet(&rc, rows, static_cast<short>(cells.Columns()), &widths, static_cast<int>(s) + 1, &titles) ==
            0) {
            // Only the column and row limits leave a message for the user in the session, with the
            // limit filled in; other failures show up in the trace alone.
            const char* trace = "err6";
            const char* message = nullptr;
            const char* limit = "";
            if (rc == kRcColumns) {
                trace = "err3";
                message = "LUM45000I";
                limit = "256";
            } else if (rc == kRcRows) {
                trace = "err4";
                message = "LUM45001I";
                limit = kind == kBiff5 ? "16384" : "65536";
            } else if (rc == kRcOther) {
                trace = "err5";
            }
            if (message != nullptr && m_pSession != nullptr)
                m_pSession->SetServerMessage(
                    CQDEDApiResource::LUMAPI_LoadString(m_pSession->GetCVT(), message, limit, ""));
            KestApiTrace(m_pSession, this, KEST_TRACE_ERROR, kTraceOpenSheet, "", "%s", trace);
            return fail();
        }

        if (grid.nData > 0)
            for (int j = 0; j < grid.nCol; ++j) {
                bool cut = false;
                if (cells.Corner(titleRows + j, j, grid.nCol, grid.HeadText(COLTYPE_COLUMN, j), 0, &cut) == 0)
                    return fail();
                if (!cut && cells.Labels(titleRows + j, j, 0) == 0)
                    return fail();
            }
        if (cells.FieldTitles(titleRows + grid.nCol, 0, true, utf8) == 0)
            return fail();

        // Both calls belong before the first record: the first makes the sheet begin with full
        // labels, the second stops a span from reaching back into the sheet before. Blanking and
        // spans would disagree if only one were made.
        cells.RestartRepeats();
        cells.SetSheetFirst(first);
        const long stop = first + count;
        // The records begin below the title lines, the head levels and the field-title row: with
        // one title and two levels that is row 1 + 2 + 1 = 4, counted from 0.
        long row = titleRows + grid.nCol + 1;
        // The table is positioned once per sheet and each read then steps to the next record.
        // Spans works on the ids kept in the grid, so it does not move the position in between. An
        // empty sheet needs no positioning.
        if (count > 0 && m_ResultTable.SetTBLPtr(QDET_POS_ABSOLUTE, first) != 0)
            return fail();
        const std::vector<std::vector<int>> sheetSpans =
            spans ? cells.Spans(first, stop) : std::vector<std::vector<int>>();
        for (long record = first; record < stop; ++record, ++row) {
            unsigned code = 0;
            if (m_ResultTable.ReadTBL(&code) == nullptr || code != 0)
                break;
            bool lastRow = false;
            if (cells.Record(row, record, 0, true, record == 0, record == stop - 1,
                             spans ? &sheetSpans[static_cast<size_t>(record - first)] : nullptr, &lastRow) == 0)
                return fail();
            if (lastRow) {
                // Leaving the loop skips its own increment, so the row is moved on here and
                // CloseSheet gets the row after the last one reached.
                ++row;
                break;
            }
        }
        // Code 10 counts as a failure even if the call itself returns nonzero, so both are tested.
        if (conv.CloseSheet(&rc, row, cells.Columns(), &conditions) == 0 || rc == kRcCloseFailed)
            return fail();
        // The next sheet starts at its own first record even if this one was cut at the row limit;
        // records beyond the cut are not carried over.
        first = stop;
    }

    KestApiTrace(m_pSession, this, KEST_TRACE_END_FUNCTION, kTraceConvert, "", "%s", "");
    DumpText("LUM_O - CZovEdizDocPageNew::ConvertToBiff End");
    KestApiTrace(m_pSession, this, KEST_TRACE_TRACE, kTraceCloseBook, "", "%s", "");
    // A block that CloseBook hands over in *memory passes to the caller on this path, as only
    // `fail` frees one.
    return conv.CloseBook(&rc, memory);
}

// ---- One page's part of a sheet --------------------------------------------------------------------------

int CZovEdizDocPageNew::Convert1PageToBiff(CQDEConv* book, int startColumn, short kindWord, int withRowHeads, int,
                                           int firstRow, int lastRow, StringArray& headLines, int headLevels,
                                           int headingCount) {
    // This writes into a sheet the caller has already opened and neither opens nor closes
    // anything, so several pages can be set side by side or below one another. On a failure the
    // cells written so far stay, and ending the book is the caller's task.
    DumpText("LUM_O - CZovEdizDocPageNew::Convert1PageToBiff Start");
    if (!HasResult() || book == nullptr) {
        DumpText("LUM_O - CZovEdizDocPageNew::Convert1PageToBiff Error End");
        return 0;
    }
    auto done = [](int result) {
        DumpText(result != 0 ? "LUM_O - CZovEdizDocPageNew::Convert1PageToBiff End"
                             : "LUM_O - CZovEdizDocPageNew::Convert1PageToBiff Error End");
        return result;
    };
    const lumo::PageGrid grid(*this);
    StringArray conditions;
    lumo::ConditionLines(*this, kindWord, ConditionBytes(kindWord), &conditions);
    SheetCells cells(*this, grid, *book);
    const bool rowHeads = withRowHeads != 0;
    // A page without row heads starts at its first data column, so the base is lowered by the
    // heads left out. With startColumn 8 and two heads it is 6, and grid column 2 lands on sheet
    // column 8.
    const int base = startColumn - (rowHeads ? 0 : grid.nRow);

    if (grid.nData > 0) {
        for (int j = 0; j < headLevels; ++j) {
            if (rowHeads) {
                bool cut = false;
                // The corner texts come from the caller, since the sheet may have more head levels
                // than this page; a level without a line gets an empty corner.
                const std::string corner = j < headLines.GetSize() ? headLines.GetAt(j).bytes() : std::string();
                if (cells.Corner(headingCount + j, j, headLevels, corner, startColumn, &cut) == 0)
                    return done(0);
                if (cut)
                    break;
            }
            // A page with fewer levels than the sheet is moved down, so its innermost labels stand
            // directly above the field titles. With headingCount 1, headLevels 3 and two own
            // levels, the labels go to rows 2 and 3, the titles to row 4, and row 1 has only the
            // corner.
            if (j < grid.nCol && cells.Labels(headingCount + headLevels - grid.nCol + j, j, base) == 0)
                return done(0);
        }
    }
    if (cells.FieldTitles(headingCount + headLevels, base, rowHeads, false) == 0)
        return done(0);

    // firstRow and lastRow count the page's own grid rows, head levels and field-title row
    // included, and lastRow is exclusive. With two levels, rows 3 to 13 are records 0 to 9, and a
    // part that starts at row 13 continues with record 10.
    const long firstRecord = firstRow - grid.nCol - 1;
    const long endRecord = std::min<long>(lastRow - grid.nCol - 1, grid.records);
    long row = headingCount + headLevels + 1;
    cells.RestartRepeats();
    cells.SetSheetFirst(firstRecord);
    // When the range holds no record, the loop is skipped and `row` stays just below the field
    // titles, where the conditions then go.
    if (firstRecord >= 0 && firstRecord < endRecord && m_ResultTable.SetTBLPtr(QDET_POS_ABSOLUTE, firstRecord) == 0) {
        for (long record = firstRecord; record < endRecord; ++record, ++row) {
            unsigned code = 0;
            if (m_ResultTable.ReadTBL(&code) == nullptr || code != 0)
                break;
            bool last = false;
            if (cells.Record(row, record, base, rowHeads, record == 0, record == endRecord - 1, nullptr, &last) == 0)
                return done(0);
            if (last) {
                ++row;
                break;
            }
        }
    }
    int rc = 0;
    // The conditions go under the last record at the page's first column. A page at column 0 puts
    // them under its first data column instead, past the row heads.
    book->OutputComment(&rc, row, startColumn != 0 ? startColumn : grid.nRow, &conditions);
    return done(1);
}
