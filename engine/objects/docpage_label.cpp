// CZovEdizDocPageNew::SaveLabelData: the label data file that tells a list-building client what the
// columns of the page's CSV output are: the counts of the layout's row, column and data entries, the
// heading texts of the result's fields, and a data type and a length for each field.
//
// The file is text (CR LF line ends): the list-creator flag, the "rows,columns,data" count line, the
// heading lines, the type line, the length line. Every cell carries its trailing comma; the last comma
// of a line becomes its end.
#include <cstdio>
#include <string>

#include "callframe.h"
#include "command/newclass.h"
#include "document/layout.h"
#include "document/lists.h"
#include "objects/datadetailobject.h"
#include "objects/displaycolumn.h"
#include "objects/docpage.h"
#include "session/apitrace.h"
#include "session/session.h"
#include "text_stream.h"

namespace {

constexpr unsigned kTraceLabel = 2500;
// The one return code for each way this file can fail: an empty path, a failed open, and a failed
// write or close.
constexpr int kCodeFileFailed = 16;

// A heading cell: quoted, inner quotes doubled, with its comma.
std::string Cell(const std::string& text) {
    // The text big "A" becomes "big ""A""", with the comma outside the closing quote.
    std::string out = "\"";
    for (char c : text) {
        out += c;
        if (c == '"')
            out += '"';
    }
    return out + "\",";
}

// The line's last comma becomes its end.
std::string Line(std::string cells) {
    // Only one comma goes, so blank cells at the end of a line keep their separators. Empty input
    // gives a bare line end.
    if (!cells.empty() && cells.back() == ',')
        cells.pop_back();
    return cells + "\n";
}

} // namespace

// Both outputs are emptied first, so a null item adds nothing to the type and length lines.
// Otherwise each text ends in a comma, ready to be appended to its line.
void CZovEdizDocPageNew::GetDIDataTypeString(CQDELDataDetailObjectNew* item, LUMCString* type, LUMCString* length) {
    *type = LUMCString("");
    *length = LUMCString("");
    if (item == nullptr)
        return;
    const int query = GetQueryType();
    unsigned short code = 0, digits = 0, places = 0;
    // Query type 0, and type 1 with a nonzero into mode, take the item's accuracy. The remaining
    // cases take the item's original data type with its position and place.
    if (query != 0 && (query != 1 || item->GetIntoMode() == 0)) {
        code = item->GetDataTypeOriginal();
        digits = item->GetPosition();
        places = item->GetPlace();
    } else {
        item->GetAccuracy(&code, &digits, &places);
    }
    char text[64];
    // CHAR stands for any code that neither the switch nor its default branch names.
    const char* name = "CHAR,";
    switch (code) {
    case 1:
        name = "SMALLINT,";
        std::snprintf(text, sizeof text, "4,");
        break;
    case 2:
        name = "INTEGER,";
        std::snprintf(text, sizeof text, "9,");
        break;
    case 3:
    case 4:
        name = code == 3 ? "NUMERIC," : "DECIMAL,";
        // Digits and places are joined by a hyphen because a comma would split the cell: 12 digits
        // and 3 places give "12-3,".
        std::snprintf(text, sizeof text, "%d-%d,", digits, places);
        break;
    case 5:
        name = "FLOAT,";
        std::snprintf(text, sizeof text, "18,");
        break;
    default:
        if (code == 7)
            name = "VARCHAR,";
        else if (code == 8)
            name = "NCHAR,";
        else if (code == 9)
            name = "NVARCHAR,";
        // The length comes from the item itself, not from digits, which GetAccuracy may have
        // filled with another value.
        std::snprintf(text, sizeof text, "%d,", item->GetPosition());
        break;
    }
    *type = LUMCString(name);
    *length = LUMCString(text);
}

// A null column leaves both outputs as they were. SaveLabelData passes newly made strings, so they
// stay empty.
void CZovEdizDocPageNew::GetCPDataTypeString(CQDELDisprayColObjectNew* column, LUMCString* type, LUMCString* length) {
    if (column == nullptr)
        return;
    *type = LUMCString("CHAR,");
    *length = LUMCString("80,");
}

void CZovEdizDocPageNew::SaveLabelData(LUMCString& path) {
    KestApiTrace(m_pSession, this, KEST_TRACE_START_FUNCTION, kTraceLabel, "", "%s",
                 "CZovEdizDocPageNew::SaveLabelData ENTER");
    if (path.IsEmpty()) {
        KestApiTrace(m_pSession, this, KEST_TRACE_ERROR, kTraceLabel, "", "%s", "(path is empty)");
        throw lumo::Refusal(kCodeFileFailed);
    }
    CQDEPRowListNew* rows = m_Layout.GetRowList();
    CQDEPColumnListNew* columns = m_Layout.GetColumnList();
    CQDEPDataListNew* data = m_Layout.GetDataList();
    const int rowCount = rows->GetCount();
    // Column heads count only for query type 0. Other query types get 0 here and so take the
    // layout-only branch below, even if the layout has column entries.
    const int columnCount = GetQueryType() == 0 ? columns->GetCount() : 0;
    const int dataCount = data->GetCount();
    char counts[64];
    std::snprintf(counts, sizeof counts, "%d,%d,%d\n", rowCount, columnCount, dataCount);

    // The entry starts as null, so users of this lambda and the next must allow for a null result.
    auto rowEntry = [rows](int index) {
        CQDELDisprayColObjectNew* entry = nullptr;
        rows->GetObjectA(index, &entry);
        return entry;
    };
    auto dataEntry = [data](int index) {
        CQDELDataDetailObjectNew* entry = nullptr;
        data->GetObjectA(index, &entry);
        return entry;
    };
    std::string headings, types, lengths;
    auto addTypes = [&](const LUMCString& type, const LUMCString& length) {
        types += type.bytes();
        lengths += length.bytes();
    };
    // Without column heads the layout alone gives every heading, so the page need not have been
    // run. With them the result is needed, and without one the heading lines are left out and the
    // type and length lines are empty.
    if (columnCount == 0) {
        std::string cells;
        for (int i = 0; i < rowCount; ++i) {
            CQDELDisprayColObjectNew* entry = rowEntry(i);
            cells += Cell(entry != nullptr ? std::string(entry->GetHead().bytes()) : std::string());
            LUMCString type, length;
            GetCPDataTypeString(entry, &type, &length);
            addTypes(type, length);
        }
        for (int i = 0; i < dataCount; ++i) {
            CQDELDataDetailObjectNew* entry = dataEntry(i);
            cells += Cell(entry != nullptr ? std::string(entry->GetHead().bytes()) : std::string());
            LUMCString type, length;
            GetDIDataTypeString(entry, &type, &length);
            addTypes(type, length);
        }
        headings = Line(cells);
    } else if (HasResult()) {
        auto headText = [this](COLTYPE axis, int index) {
            const char* text = nullptr;
            const int length = GetTextCol(axis, index, &text);
            return length > 0 && text != nullptr ? std::string(text, static_cast<size_t>(length)) : std::string();
        };
        const int fd = static_cast<int>(m_pCommand->GetNthFld(COLTYPE_DATA));
        const int fr = static_cast<int>(m_pCommand->GetNthFld(COLTYPE_ROW));
        const int nSide = GetNumCol(COLTYPE_ROW);
        const int nData = GetNumCol(COLTYPE_DATA);
        const int nRep = GetNumRepeat();
        const long fields = m_ResultTable.GetColNumber();
        // With no data items there are no repeated cells to label, and the modulo further down
        // would divide by zero.
        if (nData > 0) {
            for (int j = 0; j < GetNumCol(COLTYPE_COLUMN); ++j) {
                std::string cells;
                // The head's name stands over the first field before the data, and the other
                // fields up to fd get blank cells. With fr 0, fd 2, two repeats and two items a
                // line reads "Month",,"Jan","Jan","Feb","Feb".
                for (int f = fr; f < fd; ++f)
                    cells += f == fr ? Cell(headText(COLTYPE_COLUMN, j)) : std::string(",");
                for (int r = 0; r < nRep; ++r) {
                    LUMCString label;
                    // Id 0 marks a total, whose text comes from its own call.
                    const long id = GetIdCate(COLTYPE_COLUMN, j, r);
                    if (id == 0)
                        GetTotalTextCate(COLTYPE_COLUMN, j, r, &label);
                    else
                        GetTextCate(COLTYPE_COLUMN, j, id, &label);
                    // The label is repeated for each data item so that it stands over every field
                    // of its repeat.
                    for (int d = 0; d < nData; ++d)
                        cells += Cell(label.bytes());
                }
                headings += Line(cells);
            }
        }
        std::string cells;
        for (long f = 0; f < fields; ++f) {
            LUMCString type, length;
            if (f >= fr && f < fr + nSide) {
                const int k = static_cast<int>(f - fr);
                cells += Cell(headText(COLTYPE_ROW, k));
                GetCPDataTypeString(rowEntry(k), &type, &length);
            } else if (f >= fd && nData > 0) {
                // Data fields run through all items of one repeat before the next: with fd 2 and 3
                // items, field 6 is item (6 - 2) % 3 = 1.
                const int item = static_cast<int>((f - fd) % nData);
                cells += Cell(headText(COLTYPE_DATA, item));
                GetDIDataTypeString(dataEntry(item), &type, &length);
            } else {
                // A field that is neither row head nor data is skipped before addTypes, which
                // keeps headings, types and lengths in step.
                continue;
            }
            addTypes(type, length);
        }
        headings += Line(cells);
    }

    // A page without a session still writes the file; only a session with a nonzero flag skips it.
    if (m_pSession == nullptr || m_pSession->GetErrFlgForFW() == 0) {
        // A file that cannot be made is a failure: the client would read a label file that is not there.
        FILE* file = qv::platform::OpenStream(path, "w");
        if (file == nullptr) {
            KestApiTrace(m_pSession, this, KEST_TRACE_ERROR, kTraceLabel, "", "(cannot open %s)",
                         static_cast<const char*>(path));
            throw lumo::Refusal(kCodeFileFailed);
        }
        const std::string text = std::string("0\n") + counts + headings + Line(types) + Line(lengths);
        const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
        // The close comes first in the test so that the stream is closed even after a short write.
        // Buffered data may fail only at the close, so both results count.
        if (std::fclose(file) != 0 || !written) {
            KestApiTrace(m_pSession, this, KEST_TRACE_ERROR, kTraceLabel, "", "(close failed %s)",
                         static_cast<const char*>(path));
            throw lumo::Refusal(kCodeFileFailed);
        }
    }
    KestApiTrace(m_pSession, this, KEST_TRACE_END_FUNCTION, kTraceLabel, "", "%s",
                 "CZovEdizDocPageNew::SaveLabelData EXIT");
}
