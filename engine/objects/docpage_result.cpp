// CZovEdizDocPageNew, the result grid of an execution: the columns of each axis from the layout, the
// head categories from the command object, the cell texts and whole records from the result table.
//
// Cell texts point into the result table's buffers and are not NUL-terminated at their length: every
// caller uses the length. The cell accessors answer "" and 0 unless the command object is opened and
// the result table is open, and also for a column or repeat outside the grid, rather than read a
// field of another column.
#include <cstdint>
#include <cstring>

#include "callframe.h"
#include "command/newclass.h"
#include "dump_scope.h"
#include "lumcmfc_convert.h"
#include "objects/docpage.h"
#include "session/apitrace.h"
#include "session/session.h"

namespace {

constexpr int kCodeNoDataItem = 11; // KEST_ERROR_NO_DATAITEM
constexpr int kCodeRecord = 15;     // KEST_ERROR_RECORD
constexpr int kDataArea = 4;        // placement area of the data items
constexpr int kTrimmed = 32;        // GetDataAsChar: trailing blanks left out
constexpr int kUntrimmed = 16;      // GetDataAsChar: trailing blanks kept
constexpr unsigned kUnknownAxis = 14030;

// Target of the text pointers on every "nothing to show" path, so a caller can read the text
// without a null check. It has static storage and stays valid after the call.
const char kEmpty[] = "";

} // namespace

// ---- Layout-side accessors ---------------------------------------------------------------------

int CZovEdizDocPageNew::GetNumCol(COLTYPE type) {
    LUMO_DUMP_SCOPE("CZovEdizDocPageNew::GetNumCol");
    return m_Layout.GetTableItemCount(type);
}

// The length comes from strlen because headings are NUL-terminated, unlike the cell texts. An
// index outside the axis and a null heading both give "" and 0, so a caller cannot tell them from
// a heading that is really empty.
int CZovEdizDocPageNew::GetTextCol(COLTYPE type, int index, const char** text) {
    LUMO_DUMP_SCOPE("CZovEdizDocPageNew::GetTextCol");
    *text = kEmpty;
    if (index < 0 || index >= m_Layout.GetTableItemCount(type))
        return 0;
    m_Layout.GetTableItem(type, index, text);
    if (*text == nullptr) {
        *text = kEmpty;
        return 0;
    }
    return static_cast<int>(std::strlen(*text));
}

int CZovEdizDocPageNew::GetDefinedLengthCell(COLTYPE type, int index) {
    LUMO_DUMP_SCOPE("CZovEdizDocPageNew::GetDefinedLengthCell");
    return m_Layout.GetTableDispWidth(type, index);
}

// The layout is asked for data columns alone; every other axis answers 1 whatever the index.
int CZovEdizDocPageNew::IsDisplayAsCharacter(COLTYPE type, int index) {
    LUMO_DUMP_SCOPE("CZovEdizDocPageNew::IsDisplayAsCharacter");
    return type == COLTYPE_DATA ? m_Layout.IsDisplayAsCharacter(index) : 1;
}

// Ids exist here for the column and row axes. On a return of 0 nothing is written to id, so the
// caller must test the result before using it.
int CZovEdizDocPageNew::GetControlIDCol(COLTYPE type, int index, unsigned long* id) {
    LUMO_DUMP_SCOPE("CZovEdizDocPageNew::GetControlIDCol");
    if ((type != COLTYPE_COLUMN && type != COLTYPE_ROW) || index < 0 || index >= m_Layout.GetTableItemCount(type))
        return 0;
    m_Layout.GetControlID(type, index, id);
    return 1;
}

void CZovEdizDocPageNew::ResetMaxCellLength() {
    LUMO_DUMP_SCOPE("CZovEdizDocPageNew::ResetMaxCellLength");
    m_Layout.ResetMaxCellLength();
}

// The layout keeps 16 bits: a longer length keeps its low bits.
int CZovEdizDocPageNew::SetMaxCellLength(COLTYPE type, int index, int length) {
    LUMO_DUMP_SCOPE("CZovEdizDocPageNew::SetMaxCellLength");
    // The cast wraps modulo 65536: a length of 70000 is stored as 4464.
    m_Layout.SetMaxCellLength(type, index, static_cast<unsigned short>(length));
    return 1;
}

unsigned short CZovEdizDocPageNew::GetMaxCellLength(COLTYPE type, int index) {
    LUMO_DUMP_SCOPE("CZovEdizDocPageNew::GetMaxCellLength");
    return m_Layout.GetMaxCellLength(type, index);
}

// ---- Result-side accessors ---------------------------------------------------------------------

bool CZovEdizDocPageNew::HasResult() const {
    // The null test must stay first, since the next call goes through the pointer. Once this
    // holds, the field helpers below may use m_pCommand without testing it again.
    return m_pCommand != nullptr && m_pCommand->IsOpened() != 0 && m_ResultTable.IsTBLOpened() != 0;
}

// Without an opened command the data columns count as standing once, so the answer is 1 and not 0.
// DataField uses this number as its upper bound and GetRecordData as its loop count.
int CZovEdizDocPageNew::GetNumRepeat() {
    LUMO_DUMP_SCOPE("CZovEdizDocPageNew::GetNumRepeat");
    if (m_pCommand == nullptr || m_pCommand->IsOpened() == 0)
        return 1;
    return static_cast<int>(m_pCommand->GetNumHeadPtn());
}

long CZovEdizDocPageNew::GetNumRec() {
    LUMO_DUMP_SCOPE("CZovEdizDocPageNew::GetNumRec");
    return m_ResultTable.IsTBLOpened() != 0 ? m_ResultTable.GetRecNumber() : 0;
}

long CZovEdizDocPageNew::GetReadRecNum() {
    LUMO_DUMP_SCOPE("CZovEdizDocPageNew::GetReadRecNum");
    return m_ResultTable.IsTBLOpened() != 0 ? m_ResultTable.GetRecNumber() : 0;
}

long CZovEdizDocPageNew::GetIdCate(COLTYPE type, int index, long repeat) {
    LUMO_DUMP_SCOPE("CZovEdizDocPageNew::GetIdCate");
    if (repeat < 0 && index < 0)
        return -1;
    if (type == COLTYPE_COLUMN) {
        if (m_pCommand == nullptr || m_pCommand->IsOpened() == 0)
            return -1;
        // The command's ids are 32-bit values whose "no id" is all bits set; read as a 32-bit
        // signed id it is the -1 callers compare with, whatever the width of long.
        return static_cast<int32_t>(m_pCommand->GetIdHeadCate(index, repeat));
    }
    if (type != COLTYPE_ROW) {
        // An axis other than column or row is traced and answered with -1, not thrown.
        KestApiTrace(m_pSession, this, KEST_TRACE_TRACE, kUnknownAxis, "", "log4()");
        return -1;
    }
    // Here the repeat is a record number; the read position is given back whatever happens.
    const long position = m_ResultTable.IsTBLOpened() != 0 ? m_ResultTable.GetTBLPtr() : 0;
    if (!HasResult())
        return -1;
    if (m_ResultTable.SetTBLPtr(QDET_POS_ABSOLUTE, repeat) != 0)
        return -1;
    long id = -1;
    unsigned code = 0;
    // The order matters: the record must be read with a zero code before GetFnumber takes the id
    // from the table. The id is set again on failure because GetFnumber was handed its address.
    if (m_ResultTable.ReadTBL(&code) == nullptr || code != 0 || m_pCommand->GetFnumber(&m_ResultTable, index, &id) == 0)
        id = -1;
    // A failed return to the old position also discards an id that was found, so an id is returned
    // only with the read position restored.
    if (m_ResultTable.SetTBLPtr(QDET_POS_ABSOLUTE, position) != 0)
        id = -1;
    return id;
}

// Both numbers are narrowed to unsigned, so an id of -1 from GetIdCate reaches the command as all
// bits set, its own "no id" value. Without a command the text is left as the caller passed it.
int CZovEdizDocPageNew::GetTextCate(COLTYPE type, int index, long id, LUMCString* text) {
    LUMO_DUMP_SCOPE("CZovEdizDocPageNew::GetTextCate");
    if (m_pCommand == nullptr)
        return 0;
    return static_cast<int>(
        m_pCommand->GetTextCate(type, static_cast<unsigned>(index), static_cast<unsigned>(id), text));
}

int CZovEdizDocPageNew::GetTextCate(COLTYPE type, int index, long id, CString* text) {
    LUMCString lumc;
    const int rc = GetTextCate(type, index, id, &lumc);
    // The conversion runs whatever the return code, so the caller's string is written on a 0 as
    // well.
    LumcToMfc(lumc, text);
    return rc;
}

int CZovEdizDocPageNew::GetTotalTextCate(COLTYPE type, int index, long id, LUMCString* text) {
    LUMO_DUMP_SCOPE("CZovEdizDocPageNew::GetTotalTextCate");
    if (m_pCommand == nullptr)
        return 0;
    return static_cast<int>(
        m_pCommand->GetTotalTextCate(type, static_cast<unsigned>(index), static_cast<unsigned>(id), text));
}

int CZovEdizDocPageNew::GetTotalTextCate(COLTYPE type, int index, long id, CString* text) {
    LUMCString lumc;
    const int rc = GetTotalTextCate(type, index, id, &lumc);
    LumcToMfc(lumc, text);
    return rc;
}

// ---- Cell texts --------------------------------------------------------------------------------

int CZovEdizDocPageNew::CellText(int field, int separators, int blankMode, const char** text) {
    *text = kEmpty;
    if (!HasResult())
        return 0;
    // The text belongs to the record the table last read; nothing here moves the read position.
    return m_ResultTable.GetDataAsChar(field, separators, text, blankMode);
}

// Data fields lie repeat by repeat, each repeat holding all data columns. With a first field of 2
// and 3 data columns, repeat 1, column 2 is field 2 + 3 * 1 + 2 = 7. Callers must have checked
// HasResult, because m_pCommand is used untested; -1 means outside the grid.
int CZovEdizDocPageNew::DataField(long repeat, int column) {
    const int columns = m_Layout.GetTableItemCount(COLTYPE_DATA);
    if (column < 0 || column >= columns || repeat < 0 || repeat >= GetNumRepeat())
        return -1;
    return static_cast<int>(m_pCommand->GetNthFld(COLTYPE_DATA)) + columns * static_cast<int>(repeat) + column;
}

// Row fields stand side by side from the first one, with no repeat. The precondition is that of
// DataField: HasResult must hold.
int CZovEdizDocPageNew::SideField(int column) {
    if (column < 0 || column >= m_Layout.GetTableItemCount(COLTYPE_ROW))
        return -1;
    return static_cast<int>(m_pCommand->GetNthFld(COLTYPE_ROW)) + column;
}

int CZovEdizDocPageNew::DataText(long repeat, int column, bool separators, int blankMode, const char** text) {
    *text = kEmpty;
    // This must come before DataField, which goes through m_pCommand.
    if (!HasResult())
        return 0;
    const int field = DataField(repeat, column);
    if (field < 0)
        return 0;
    // The separator setting is looked up by the column within the data axis, not by the field
    // number, so all repeats of a column share it.
    return CellText(field, separators ? m_Layout.GetComma(column) : 0, blankMode, text);
}

int CZovEdizDocPageNew::SideText(int column, int blankMode, const char** text) {
    *text = kEmpty;
    if (!HasResult())
        return 0;
    const int field = SideField(column);
    if (field < 0)
        return 0;
    // Row texts never take separators, hence the fixed 0.
    return CellText(field, 0, blankMode, text);
}

int CZovEdizDocPageNew::GetTextData(long repeat, int column, const char** text) {
    LUMO_DUMP_SCOPE("CZovEdizDocPageNew::GetTextData");
    return DataText(repeat, column, true, kTrimmed, text);
}

int CZovEdizDocPageNew::GetTextDataWithoutComma(long repeat, int column, const char** text) {
    LUMO_DUMP_SCOPE("CZovEdizDocPageNew::GetTextDataWithoutComma");
    return DataText(repeat, column, false, kTrimmed, text);
}

int CZovEdizDocPageNew::GetTextDataNoSup(long repeat, int column, const char** text) {
    return DataText(repeat, column, true, kUntrimmed, text);
}

int CZovEdizDocPageNew::GetTextSide(int column, const char** text) {
    LUMO_DUMP_SCOPE("CZovEdizDocPageNew::GetTextSide");
    return SideText(column, kTrimmed, text);
}

int CZovEdizDocPageNew::GetTextSideNoSup(int column, const char** text) {
    return SideText(column, kUntrimmed, text);
}

// ---- Counts and whole records ------------------------------------------------------------------

int CZovEdizDocPageNew::GetFieldNumber() {
    LUMO_DUMP_SCOPE("CZovEdizDocPageNew::GetFieldNumber");
    RequireSession();
    m_pSession->ClearServerMessage();
    if (m_ResultTable.IsTBLOpened() == 0)
        throw lumo::Refusal(kCodeNotOpen);
    // With 3 data columns, 4 repeats and 2 row columns this gives 3 * 4 + 2 = 14, the number of
    // fields GetRecordData joins.
    return GetNumCol(COLTYPE_DATA) * GetNumRepeat() + GetNumCol(COLTYPE_ROW);
}

int CZovEdizDocPageNew::GetRecordNumber() {
    LUMO_DUMP_SCOPE("CZovEdizDocPageNew::GetRecordNumber");
    RequireSession();
    m_pSession->ClearServerMessage();
    // Tested before the open state, so a page without data items gets its own code even when no
    // result is open.
    if (GetDataItemNumber(kDataArea) == 0)
        throw lumo::Refusal(kCodeNoDataItem);
    if (m_ResultTable.IsTBLOpened() == 0)
        throw lumo::Refusal(kCodeNotOpen);
    return m_ResultTable.GetDownLoadNumber();
}

// Joins one record into a line of tab-separated texts, row fields first, then the data columns of
// each repeat. The read position is moved to the record and put back before returning or refusing.
LUMCString CZovEdizDocPageNew::GetRecordData(int record, int mode) {
    LUMO_DUMP_SCOPE("CZovEdizDocPageNew::GetRecordData");
    // GetRecordNumber also checks the session, the data items and the open table, and its refusals
    // pass through. A negative record is refused before any of that runs.
    if (record < 0 || record >= GetRecordNumber())
        throw lumo::Refusal(kCodeRecord);
    const long position = m_ResultTable.IsTBLOpened() != 0 ? m_ResultTable.GetTBLPtr() : 0;
    if (m_ResultTable.SetTBLPtr(QDET_POS_ABSOLUTE, record) != 0) {
        m_ResultTable.SetTBLPtr(QDET_POS_ABSOLUTE, position);
        throw lumo::Refusal(kCodeRecord);
    }
    unsigned code = 0;
    if (m_ResultTable.ReadTBL(&code) == nullptr || code != 0) {
        m_ResultTable.SetTBLPtr(QDET_POS_ABSOLUTE, position);
        throw lumo::Refusal(kCodeRecord);
    }
    // Any mode other than kUntrimmed trims the trailing blanks.
    const int blankMode = mode == kUntrimmed ? kUntrimmed : kTrimmed;
    std::string joined;
    auto append = [&joined](const char* text, int length) {
        // The length decides what is copied, as the text has no NUL at its end. An empty field
        // still gets its tab, which keeps later fields in their places.
        if (text != nullptr && length > 0)
            joined.append(text, static_cast<size_t>(length));
        joined += '\t';
    };
    const int sides = GetNumCol(COLTYPE_ROW);
    for (int c = 0; c < sides; ++c) {
        const char* text = nullptr;
        const int length = SideText(c, blankMode, &text);
        append(text, length);
    }
    const int columns = GetNumCol(COLTYPE_DATA);
    const int repeats = GetNumRepeat();
    // With 2 row columns, 2 data columns and 2 repeats the order is s0, s1, then repeat 0's two
    // columns, then repeat 1's.
    for (int r = 0; r < repeats; ++r)
        for (int c = 0; c < columns; ++c) {
            const char* text = nullptr;
            const int length = DataText(r, c, true, blankMode, &text);
            append(text, length);
        }
    // Drops the tab after the last field. The test covers a grid with no fields, where pop_back on
    // an empty string would be undefined.
    if (!joined.empty())
        joined.pop_back();
    // Done only after the loops, since the cell texts point into the table's buffers and are
    // copied into joined by then.
    m_ResultTable.SetTBLPtr(QDET_POS_ABSOLUTE, position);
    return LUMCString(joined);
}
