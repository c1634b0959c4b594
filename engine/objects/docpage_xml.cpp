// CZovEdizDocPageNew::ConvertToXml: the result as the XML document "ResultTable", written step by
// step through the XML writer of the converter front end: the heading in Header, the row heads as
// nested Rows whose innermost Elements hold the records' values in Data, the column heads as nested
// Columns, the data items in DataHeaders, the condition lines in Footer.
//
// Both trees group their entries (records or repeats) the same way: an Element of an outer level
// stays open while the entries' category ids there repeat, and an entry closes, after its Data, the
// levels at which the next entry opens new Elements. Opening and closing come from one plan per entry,
// so every Element written is closed once and the document stays well-formed.
#include <cerrno>
#include <cstring>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

#include "callframe.h"
#include "command/newclass.h"
#include "docpage_grid.h"
#include "objects/docpage.h"
#include "output/conv.h"
#include "session/apitrace.h"
#include "session/exception.h"
#include "session/tblserver.h"

namespace {

constexpr unsigned kTraceXml = 20028;
constexpr int kConditionBytes = 1024;
constexpr int kRcWriterRefused = 7;

// Element steps of the writer.
constexpr int kLevel = 1;
constexpr int kElement = 2;
constexpr int kValue = 3;
constexpr int kFunction = 4;
constexpr int kDataHeader = 5;
constexpr int kRowSide = 1;
constexpr int kColumnSide = 0;

// How one entry of a grouped tree is written: the first level at which it opens a new Element
// (`levels` when it goes on in the open innermost one), the level whose Element holds its Data, and
// how its last value closes: `close` 0 keeps the innermost Element open, else `depth` Elements (and
// the top tree level too when depth goes one past the open levels).
struct EntryPlan {
    int start = 0;
    int dataLevel = 0;
    int close = 0;
    int depth = 0;
};

// The plans of `count` entries of `levels` levels with category ids id(entry, level). `keepInner`:
// the innermost Element goes on while its id repeats (layout type 2); otherwise every entry opens one.
std::vector<EntryPlan> PlanTree(long count, int levels, bool everyEntry, bool keepInner,
                                const std::function<long(long, int)>& id) {
    std::vector<std::vector<bool>> opens(static_cast<size_t>(count), std::vector<bool>(static_cast<size_t>(levels)));
    for (long e = 0; e < count; ++e) {
        bool outerNew = false;
        for (int i = 0; i < levels; ++i) {
            const long here = id(e, i);
            const bool same = e > 0 && here == id(e - 1, i);
            bool fresh;
            if (i < levels - 1)
                fresh = !(same && !outerNew && !everyEntry && here != 0);
            else
                fresh = !keepInner || !same || outerNew || everyEntry;
            opens[static_cast<size_t>(e)][static_cast<size_t>(i)] = fresh;
            outerNew = outerNew || fresh;
        }
    }
    std::vector<EntryPlan> plans(static_cast<size_t>(count));
    for (long e = 0; e < count; ++e) {
        EntryPlan& plan = plans[static_cast<size_t>(e)];
        plan.start = levels;
        for (int i = 0; i < levels; ++i)
            if (opens[static_cast<size_t>(e)][static_cast<size_t>(i)]) {
                plan.start = i;
                break;
            }
        // A total of a level (id 0 there and at every inner level) takes the Data itself.
        plan.dataLevel = levels - 1;
        for (int i = 0; i < levels - 1; ++i) {
            bool total = true;
            for (int k = i; k < levels && total; ++k)
                total = id(e, k) == 0;
            if (total) {
                plan.dataLevel = i;
                break;
            }
        }
    }
    for (long e = 0; e < count; ++e) {
        EntryPlan& plan = plans[static_cast<size_t>(e)];
        const int open = plan.dataLevel + 1;
        if (e == count - 1) {
            plan.close = 1;
            plan.depth = open + 1;
            continue;
        }
        const int next = plans[static_cast<size_t>(e + 1)].start;
        if (next < levels) {
            plan.close = 1;
            plan.depth = open - next;
        }
    }
    return plans;
}

// The writer steps of one conversion; a refused step is remembered with its name.
class XmlSteps {
public:
    XmlSteps(CQDEConv& conv, CQDETBLServer* table) : conv_(conv), table_(table) {}

    bool Text(const std::string& text, int side, int mode, int hasData, int close, int complete, int depth,
              int typeColumn = 0, int widthColumn = 0, int firstHeader = 0, int openData = 0) {
        int rc = 0;
        return Done(conv_.WriteSheetXml(&rc, text.c_str(), table_, typeColumn, widthColumn, side, mode, hasData, close,
                                        complete, firstHeader, openData, depth));
    }
    bool Field(int field, int comma, int mask, int side, int mode, int hasData, int close, int complete, int depth) {
        int rc = 0;
        return Done(conv_.WriteSheetXml(&rc, 0L, static_cast<short>(0), table_, field, comma, mask, side, mode, hasData,
                                        close, complete, depth));
    }
    bool Failed() const { return failed_; }

private:
    bool Done(int result) {
        failed_ = failed_ || result == 0;
        return result != 0;
    }
    CQDEConv& conv_;
    CQDETBLServer* table_;
    bool failed_ = false;
};

} // namespace

int CZovEdizDocPageNew::ConvertToXml(short type, const char* fileName) {
    lumo::DumpLine("LUM_O - CZovEdizDocPageNew::ConvertToXml Start");
    auto errorEnd = []() {
        lumo::DumpLine("LUM_O - CZovEdizDocPageNew::ConvertToXml Error End");
        return 0;
    };
    if (!HasResult() || fileName == nullptr)
        return errorEnd();
    try {
        const lumo::PageGrid grid(*this);
        const int nRow = grid.nRow, nCol = grid.nCol, nData = grid.nData, nRep = grid.nRep;
        const int layoutType = m_Layout.GetLayoutType();
        CQDEConv::WidthList widths;
        for (int r = 0; r < nRep; ++r)
            for (int d = 0; d < nData; ++d)
                widths.Add(static_cast<unsigned short>(GetLengthCell(COLTYPE_DATA, d, 0, 0)));
        for (int d = 0; nRep == 0 && d < nData; ++d)
            widths.Add(0);

        CQDEConv conv;
        int rc = 0;
        // A refused book never wrote the path, so whatever stands there stays.
        if (conv.OpenBook(&rc, fileName, grid.records, static_cast<short>(nRep * nData + nRow), &widths, type, 0,
                          nullptr) == 0) {
            KestApiTrace(m_pSession, this, KEST_TRACE_INTERNAL_ERROR, kTraceXml, "",
                         "CZovEdizDocPageNew::ConvertToXml OpenBook fault. rc=%d,fileName=%s,error=%s", rc, fileName,
                         rc == kRcWriterRefused ? std::strerror(errno) : "");
            return errorEnd();
        }
        auto fail = [&](const char* step) {
            KestApiTrace(m_pSession, this, KEST_TRACE_INTERNAL_ERROR, kTraceXml, "",
                         "CZovEdizDocPageNew::ConvertToXml %s fault. rc=%d,error=%s", step, rc, std::strerror(errno));
            int closeRc = 0;
            conv.CloseBook(&closeRc, nullptr);
            ::unlink(fileName);
            return errorEnd();
        };

        StringArray titles, conditions;
        lumo::TitleLines(*this, type, &titles);
        lumo::ConditionLines(*this, type, kConditionBytes, &conditions);
        if (conv.OpenSheet(&rc, &widths, layoutType, titles) == 0)
            return fail("OpenSheet");

        XmlSteps step(conv, &m_ResultTable);
        auto headText = [&grid](COLTYPE axis, int index) { return grid.HeadText(axis, index); };
        // The values of one Data: every repeat's data items (`repeat` < 0), or those of one repeat.
        auto values = [&](int side, int repeat, int close, int depth) {
            const int first = repeat < 0 ? 0 : repeat;
            const int last = repeat < 0 ? nRep - 1 : repeat;
            if (nData == 0 || last < first)
                return step.Text("", side, kValue, 0, close, 1, depth);
            for (int r = first; r <= last; ++r)
                for (int d = 0; d < nData; ++d) {
                    const bool end = r == last && d == nData - 1;
                    if (!step.Field(grid.DataField(r, d), m_Layout.GetComma(d), IsMaskDataColumn(COLTYPE_DATA, d), side,
                                    kValue, 0, end ? close : 0, end ? 1 : 0, depth))
                        return false;
                }
            return true;
        };
        // One Data of `nData` empty values that closes `depth` levels.
        auto emptyData = [&](int side, int depth) {
            const int count = nData > 0 ? nData : 1;
            for (int d = 0; d < count; ++d)
                if (!step.Text("", side, kValue, 0, d == count - 1 ? 1 : 0, d == count - 1 ? 1 : 0, depth))
                    return false;
            return true;
        };

        // ---- Row tree ----
        if (nRow > 0) {
            if (!step.Text(headText(COLTYPE_ROW, 0), kRowSide, kLevel, 0, 0, 0, 0))
                return fail("WriteSheetXml");
            if (grid.records == 0) {
                for (int i = 0; i < nRow; ++i) {
                    if (!step.Text(" ", kRowSide, kElement, i == nRow - 1 ? 1 : 0, 0, 0, 0) ||
                        (i < nRow - 1 && !step.Text(headText(COLTYPE_ROW, i + 1), kRowSide, kLevel, 0, 0, 0, 0)))
                        return fail("WriteSheetXml");
                }
                if (!emptyData(kRowSide, nRow + 1))
                    return fail("WriteSheetXml");
            } else {
                const bool detail = layoutType == 1;
                std::vector<EntryPlan> plans;
                if (!detail)
                    plans = PlanTree(grid.records, nRow, IsDrawCateEveryRow() != 0, layoutType == 2,
                                     [&grid](long r, int i) { return grid.RowId(r, i); });
                for (long r = 0; r < grid.records; ++r) {
                    if (!grid.Read(r))
                        return fail("ReadTBL");
                    EntryPlan plan;
                    if (detail) {
                        plan.dataLevel = nRow - 1;
                        plan.close = 1;
                        plan.depth = r == grid.records - 1 ? nRow + 1 : nRow;
                    } else {
                        plan = plans[static_cast<size_t>(r)];
                    }
                    for (int i = plan.start; i <= plan.dataLevel; ++i) {
                        const long id = grid.RowId(r, i);
                        const bool innermost = i == nRow - 1;
                        const bool function = !detail && (id == 0 || (innermost && layoutType == 2 && id == -1));
                        const bool holdsData = i == plan.dataLevel;
                        if (!step.Field(grid.SideField(i), 0, IsMaskDataColumn(COLTYPE_ROW, i), kRowSide,
                                        function ? kFunction : kElement, holdsData ? 1 : 0, 0, 0, 0) ||
                            (!holdsData && !step.Text(headText(COLTYPE_ROW, i + 1), kRowSide, kLevel, 0, 0, 0, 0)))
                            return fail("WriteSheetXml");
                    }
                    if (!values(kRowSide, -1, plan.close, plan.depth))
                        return fail("WriteSheetXml");
                }
            }
        }

        // ---- Column tree ----
        if (nCol > 0) {
            if (!step.Text(headText(COLTYPE_COLUMN, 0), kColumnSide, kLevel, 0, 0, 0, 0))
                return fail("WriteSheetXml");
            if (nRep == 0) {
                for (int j = 0; j < nCol; ++j) {
                    const bool innermost = j == nCol - 1;
                    const int close = innermost && nRow > 0 ? 1 : 0;
                    if (!step.Text(" ", kColumnSide, kElement, innermost ? 1 : 0, close, 0, close != 0 ? nCol + 1 : 0,
                                   0, 0, 0, innermost && nRow == 0 ? 1 : 0) ||
                        (!innermost && !step.Text(headText(COLTYPE_COLUMN, j + 1), kColumnSide, kLevel, 0, 0, 0, 0)))
                        return fail("WriteSheetXml");
                }
                if (nRow == 0 && !emptyData(kColumnSide, nCol + 1))
                    return fail("WriteSheetXml");
            } else {
                const std::vector<EntryPlan> plans =
                    PlanTree(nRep, nCol, IsDrawCateEveryCol() != 0, false,
                             [&grid](long r, int j) { return grid.ColumnId(j, static_cast<int>(r)); });
                for (int r = 0; r < nRep; ++r) {
                    const EntryPlan& plan = plans[static_cast<size_t>(r)];
                    for (int j = plan.start; j <= plan.dataLevel; ++j) {
                        const bool holdsData = j == plan.dataLevel;
                        const int mode = grid.ColumnId(j, r) == 0 ? kFunction : kElement;
                        const std::string label = grid.ColumnLabel(j, r);
                        bool ok;
                        if (holdsData && nRow > 0)
                            ok = step.Text(label, kColumnSide, mode, 1, plan.close, 0, plan.depth);
                        else
                            ok = step.Text(label, kColumnSide, mode, holdsData ? 1 : 0, 0, 0, 0, 0, 0, 0,
                                           holdsData ? 1 : 0);
                        if (!ok || (!holdsData &&
                                    !step.Text(headText(COLTYPE_COLUMN, j + 1), kColumnSide, kLevel, 0, 0, 0, 0)))
                            return fail("WriteSheetXml");
                    }
                    if (nRow > 0)
                        continue;
                    if (grid.records == 0) {
                        if (!emptyData(kColumnSide, plan.depth))
                            return fail("WriteSheetXml");
                        continue;
                    }
                    for (long record = 0; record < grid.records; ++record) {
                        if (!grid.Read(record))
                            return fail("ReadTBL");
                        const bool last = record == grid.records - 1;
                        if (!values(kColumnSide, r, last ? plan.close : 0, last ? plan.depth : 0))
                            return fail("WriteSheetXml");
                    }
                }
            }
        } else if (nRow == 0) {
            if (!step.Text(" ", kColumnSide, kLevel, 0, 0, 0, 0) ||
                !step.Text(" ", kColumnSide, kFunction, 1, 0, 0, 0, 0, 0, 0, 1))
                return fail("WriteSheetXml");
            if (grid.records == 0) {
                if (!emptyData(kColumnSide, 2))
                    return fail("WriteSheetXml");
            } else {
                for (long record = 0; record < grid.records; ++record) {
                    if (!grid.Read(record))
                        return fail("ReadTBL");
                    const bool last = record == grid.records - 1;
                    if (!values(kColumnSide, -1, last ? 1 : 0, last ? 2 : 0))
                        return fail("WriteSheetXml");
                }
            }
        }

        // ---- Data headers ----
        const int firstData = static_cast<int>(m_pCommand->GetNthFld(COLTYPE_DATA));
        for (int d = 0; d < nData; ++d)
            if (!step.Text(headText(COLTYPE_DATA, d), kColumnSide, kDataHeader, 0, d == nData - 1 ? 1 : 0, 0, 0,
                           firstData + d, d, d == 0 ? 1 : 0, 0))
                return fail("WriteSheetXml");

        if (conv.CloseSheet(&rc, 0, 0, &conditions) == 0)
            return fail("CloseSheet");
        lumo::DumpLine("LUM_O - CZovEdizDocPageNew::ConvertToXml End");
        return conv.CloseBook(&rc, nullptr);
    } catch (const CZovEdizException&) {
        KestApiTrace(m_pSession, this, KEST_TRACE_INTERNAL_ERROR, kTraceXml, "",
                     "CZovEdizDocPageNew::ConvertToXml exception. fileName=%s,error=%s", fileName,
                     std::strerror(errno));
        throw;
    }
}
