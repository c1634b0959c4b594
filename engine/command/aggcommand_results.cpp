// CQDESAggCommand: what the page reads after Open. The SELECT that reads the result table back, the
// head labels read from the head-label table, the supplementary head information read from the
// server's segment, the description of the result columns, and the accessors over all of them.
//
// The accessors answer levels, indexes and patterns outside their lists with fixed values and never
// read past a list; the supplementary segment comes from the server and is checked against its own
// length before a word of it is read.
#include <algorithm>
#include <cstdint>

#include "command/aggcommand.h"
#include "lumcmfc_convert.h"
#include "newclass_internal.h"
#include "session/session.h"
#include "session/tblserver.h"

using namespace lumz;

namespace {

// Kind codes of the result columns.
constexpr long kOrderKind = 1;
constexpr long kNumberKind = 2;
constexpr long kDataKind = 9;

// Servers from this version sort a summary by its data items themselves when the page asks for it.
constexpr int32_t kItemSortVersion = 40300000;

// The supplementary segment: the id-column count and the record count, then per record its flag word
// and one category id per id column, all unsigned 32-bit little-endian words.
constexpr long kSuppHeadSize = 8;

// Callers must have shown that four bytes from `at` lie inside the buffer, since nothing is
// checked here. The bytes go through unsigned char so that values above 127 are not sign-extended
// into the higher bits; 02 01 00 00 reads as 258.
uint32_t WordAt(const char* bytes, uint64_t at) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes) + at;
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

LUMCString SuppSegmentName(int pageIndex) {
    return PageTableName(pageIndex, "LAQDCOLI", "LAQDCO%02d");
}

LUMCString TextAt(const CQDEZNewClass::TextList& list, unsigned int at) {
    return static_cast<int>(at) < list.GetSize() ? list.GetAt(static_cast<int>(at)) : LUMCString();
}
long NumberAt(const CQDEZNewClass::NumberList& list, unsigned int at) {
    return static_cast<int>(at) < list.GetSize() ? static_cast<long>(list.GetAt(static_cast<int>(at))) : 0;
}

} // namespace

// The NUM and SIDE lists are filled by the same pass that counts the columns; a shorter list (which
// that pass never leaves) describes its missing columns with an empty field rather than reading past
// its end.
int CQDESAggCommand::MakeResultColInfo(unsigned int numbers, unsigned int sides, unsigned int data, int page) {
    // Entries are appended without emptying the lists, and the order ORD, NUM, SIDE, DATA fixes
    // each column's index. GetNthFld computes the first SIDE and DATA indexes from that same
    // order, so a column inserted here has to be counted there as well.
    AddResultColInfo("ORD", kOrderKind, "", "", 0);
    for (unsigned int i = 1; i <= numbers; ++i) {
        LUMCString name;
        name.Format("NUM%u", i);
        AddResultColInfo(name, kNumberKind, "", TextAt(m_numcolfields, i - 1), NumberAt(m_numcollevels, i - 1));
    }
    for (unsigned int i = 1; i <= sides; ++i) {
        LUMCString name;
        name.Format("SIDE%u", i);
        // Unlike the NUM and data columns, a SIDE column has no fixed kind: it takes its own from
        // m_sidecoltypes, and 0 when that list is too short.
        AddResultColInfo(name, NumberAt(m_sidecoltypes, i - 1), "", TextAt(m_sidecolfields, i - 1),
                         NumberAt(m_sidecollevels, i - 1));
    }
    for (unsigned int j = 1; j <= data; ++j) {
        LUMCString name;
        // A nonzero page goes into the name ahead of the item number, so page 2, item 1 is
        // DATA2A1A, while page 0 gives plain DATA1A.
        if (page != 0)
            name.Format("DATA%dA%uA", page, j);
        else
            name.Format("DATA%uA", j);
        AddResultColInfo(name, kDataKind, "", "", 0);
    }
    return 1;
}

// One call adds exactly one entry to each of the five lists, so a column's name, kind, heading,
// field and level share one index. An entry added to one list alone would shift the description of
// the columns after it.
int CQDESAggCommand::AddResultColInfo(const char* name, long kind, const char* heading, const char* field, long level) {
    m_rescolnames.Add(LUMCString(name));
    m_rescoltypes.Add(static_cast<unsigned int>(kind));
    m_rescolheads.Add(LUMCString(heading));
    m_rescolfields.Add(LUMCString(field));
    m_rescollevels.Add(static_cast<unsigned int>(level));
    return 1;
}

// ---- The result read ----------------------------------------------------------------------------------

int CQDESAggCommand::MakeSelectCommand(TextList* databases, TextList* tables, LUMCString* select, int pagenumbered,
                                       int itemsort) {
    // The statement is built in one local text, then stored in the two select members whatever the
    // caller passed. The three output pointers are each optional, and the database and table lists
    // are emptied before they get their single entry.
    LUMCString table;
    GetAggTableName(&table);
    if (databases != nullptr) {
        databases->RemoveAll();
        databases->Add(LUMCString(kWorkSchema));
    }
    if (tables != nullptr) {
        tables->RemoveAll();
        tables->Add(table);
    }

    LUMCString text;
    // A cross table names its columns one by one, because its data columns depend on the head
    // patterns, and it rebuilds m_columnnames on the way. ORD and the NUM columns are selected but
    // not listed there. The other branch selects everything and uses m_columnnames as it stands.
    if (m_crosstable != 0) {
        m_columnnames.RemoveAll();
        text = "SELECT ORD";
        LUMCString numbers, sides;
        // NUM and SIDE names are collected in two strings so that one pass still puts the NUM
        // columns ahead of the SIDE columns: two side fields give ",NUM1,NUM2" and then
        // ",SIDE1,SIDE2".
        for (unsigned int i = 1; i <= m_sidefields; ++i) {
            LUMCString number, side;
            number.Format("NUM%u", i);
            side.Format("SIDE%u", i);
            numbers += "," + number;
            sides += "," + side;
            m_columnnames.Add(side);
        }
        text += numbers;
        text += sides;

        // The flags are those SetSuppInfo has gathered. With column heads and an empty flag list
        // no data column is selected, so the supplementary information has to be in place before
        // this call.
        NumberList flags;
        GetSuppInfo(&flags);
        // Page numbers inside column names start at 1, while the page index starts at 0.
        const int page = GetPageIndex() + 1;
        auto addColumn = [&](const LUMCString& name) {
            m_columnnames.Add(name);
            text += "," + name;
        };
        if (m_colheadlevels != 0) {
            // The suffix is the record's position among all flags, skipped ones included: flags 1,
            // 0, 1 give the suffixes 1 and 3. For the third record, item 1 on the first page is
            // DATA1A1A3 with page numbers and DATA1A3 without.
            for (int r = 0; r < flags.GetSize(); ++r) {
                if (flags.GetAt(r) != 1)
                    continue; // other flag words keep their ids but get no data columns
                for (unsigned int j = 1; j <= m_datafields; ++j) {
                    LUMCString name;
                    if (pagenumbered != 0)
                        name.Format("DATA%dA%uA%d", page, j, r + 1);
                    else
                        name.Format("DATA%uA%d", j, r + 1);
                    addColumn(name);
                }
            }
        } else {
            // Without column heads there are no patterns to repeat over, so each data item has a
            // single column whose name ends at the letter A.
            for (unsigned int j = 1; j <= m_datafields; ++j) {
                LUMCString name;
                if (pagenumbered != 0)
                    name.Format("DATA%dA%uA", page, j);
                else
                    name.Format("DATA%uA", j);
                addColumn(name);
            }
        }
    } else {
        // The blank after the star matters: the rewriting for the flow inspector below cuts out
        // the star together with the character behind it.
        text = "SELECT * ";
    }
    text += " FROM ";
    text += kWorkSchema;
    text += ".";
    text += table;

    if (m_crosstable != 0) {
        // Any one of the three option bits asks for the order, but bit 0x10 of m_optioninf
        // suppresses it even when they are set.
        const bool sorted = (m_optioninf & 0x4) != 0 || (m_optioninf & 0x8) != 0 || (m_optioninf2 & 0x20) != 0;
        if (m_sidefields >= 1 && sorted && (m_optioninf & 0x10) == 0) {
            text += " ORDER BY NUM1 ASC";
            for (unsigned int k = 2; k <= m_sidefields; ++k) {
                LUMCString key;
                key.Format(",NUM%u ASC", k);
                text += key;
            }
        }
    } else {
        // Without a session the version counts as 0, which is below the limit, so the statement
        // keeps its own ORDER BY.
        CZovEdizSession* session = GetSession();
        const int32_t version = session != nullptr ? session->GetServerVersion() : 0;
        const bool serverSorts = itemsort != 0 && version >= kItemSortVersion;
        if (m_sidefields >= 1 && m_listbottom == 0 && !serverSorts) {
            LUMCString order(" ORDER BY ");
            // The keys are column positions, because the star names no columns. Positions start at
            // 1 and ORD takes the first, so the NUM columns begin at 2: two side fields give "2
            // ASC,3 ASC,".
            for (unsigned int k = 0; k < m_sidefields; ++k) {
                LUMCString key;
                key.Format("%u ASC,", k + 2);
                order += key;
            }
            // Each key ends in a comma, so the last one is overwritten with a blank to leave a
            // valid list.
            order.SetAt(order.GetLength() - 1, ' ');
            text += order;
        }
    }
    if (select != nullptr)
        *select = text;
    m_chartloomixselect = text;

    if (m_crosstable != 0) {
        // The text is cut at its first SIDE column, or at the first DATA column when there are no
        // side fields, which removes ORD and the NUM columns: "SELECT ORD,NUM1,SIDE1,DATA1A1 FROM"
        // becomes "SELECT SIDE1,DATA1A1 FROM". An ORDER BY on the NUM columns stays in the text.
        int from = text.Find("SIDE");
        if (from < 0)
            from = text.Find("DATA");
        m_flowinspectorselect = from < 0 ? text : "SELECT " + text.Mid(from, -1);
    } else {
        // The star gives way to the collected column names joined with commas; what precedes it
        // and the FROM part are kept. The start of the tail is capped at the text length.
        const int star = text.Find('*');
        LUMCString names;
        for (int i = 0; i < m_columnnames.GetSize(); ++i) {
            if (i != 0)
                names += ",";
            names += m_columnnames.GetAt(i);
        }
        m_flowinspectorselect = text.Left(star) + names + text.Mid(std::min(star + 2, text.GetLength()), -1);
    }
    return 1;
}

int CQDESAggCommand::MakeSelectCommandForMerge(TextList* databases, TextList* tables, LUMCString* select,
                                               int itemsort) {
    // A merged result always uses the names that carry the page number, hence the fixed 1.
    return MakeSelectCommand(databases, tables, select, 1, itemsort);
}

// This and the next accessor return what the last MakeSelectCommand stored; neither builds a
// statement itself.
LUMCString CQDESAggCommand::GetSelectCommandForChartLoomix() {
    return m_chartloomixselect;
}
LUMCString CQDESAggCommand::GetSelectCommandForFlowInspector() {
    return m_flowinspectorselect;
}

// The entries are inserted at the front and the caller's list is not emptied, so a list that is
// used again keeps its earlier entries. The CStringArray overload goes through a fresh list and
// replaces the content instead.
void CQDESAggCommand::GetDB(TextList* databases) {
    if (databases != nullptr)
        databases->InsertAt(0, &m_dblist);
}
void CQDESAggCommand::GetDB(CStringArray* databases) {
    if (databases == nullptr)
        return;
    TextList fresh;
    GetDB(&fresh);
    databases->RemoveAll();
    LumcToMfc(fresh, databases);
}

void CQDESAggCommand::GetColumnNames(TextList* names) {
    if (names != nullptr)
        names->InsertAt(0, &m_columnnames);
}

// This one assigns, so earlier entries of the caller's list are lost, unlike in GetDB and
// GetColumnNames.
void CQDESAggCommand::GetParentTableArray(TextList* tables) {
    if (tables != nullptr)
        *tables = m_parenttables;
}
void CQDESAggCommand::GetParentTableArray(CStringArray* tables) {
    if (tables == nullptr)
        return;
    TextList copy;
    GetParentTableArray(&copy);
    tables->RemoveAll();
    LumcToMfc(copy, tables);
}

// ---- Heads and categories -----------------------------------------------------------------------------

namespace {

// The label position of a head level of an axis: column heads first, then row heads; -1 for another
// axis.
long LabelPosition(COLTYPE axis, unsigned int level, unsigned int columnHeads) {
    if (axis == COLTYPE_COLUMN)
        return static_cast<long>(level);
    // Row heads are stored behind the column heads: with two column head levels, row level 1 is at
    // position 3.
    if (axis == COLTYPE_ROW)
        return static_cast<long>(columnHeads) + static_cast<long>(level);
    return -1;
}

} // namespace

// The order of the checks decides the answer. Before any labels are read every axis answers 0;
// after that an axis other than column or row answers 1, and a level outside the stored labels
// answers 0.
long CQDESAggCommand::GetNumCate(COLTYPE axis, unsigned int level) {
    if (m_labeltexts.GetSize() == 0 || m_labelids.GetSize() == 0)
        return 0;
    if (axis != COLTYPE_COLUMN && axis != COLTYPE_ROW)
        return 1;
    const long at = LabelPosition(axis, level, m_colheadlevels);
    if (m_labelcounts == nullptr || at < 0 || at >= m_labellevels)
        return 0;
    return m_labelcounts[at];
}

unsigned int CQDESAggCommand::GetTextCate(COLTYPE axis, unsigned int level, unsigned int id, LUMCString* text) {
    if (text == nullptr)
        return 0;
    text->Empty();
    if (m_labeltexts.GetSize() == 0 || m_labelids.GetSize() == 0)
        return 0;
    // Id 0 stands for a total and has no entry in the label lists. It is answered before the level
    // is checked: the grand total text for level 0 and the subtotal text for the others.
    if (id == 0) {
        *text = level != 0 ? GetSubTotalString() : GetTotalString();
        return static_cast<unsigned int>(text->GetLength());
    }
    const long at = LabelPosition(axis, level, m_colheadlevels);
    if (m_labelcounts == nullptr || at < 0 || at >= m_labellevels || at >= m_labeltexts.GetSize() ||
        at >= m_labelids.GetSize())
        return 0;
    // The outer lists hold untyped pointers, so these casts rely on each entry being a TextList or
    // an IdList as read here.
    const auto& texts = *static_cast<TextList*>(m_labeltexts.GetAt(static_cast<int>(at)));
    const auto& ids = *static_cast<IdList*>(m_labelids.GetAt(static_cast<int>(at)));
    // The search stops at the shortest of the stored count and the two lists, so an id and its
    // text can always be read together. The first match wins when an id occurs twice.
    const int count = std::min({static_cast<int>(m_labelcounts[at]), ids.GetSize(), texts.GetSize()});
    for (int i = 0; i < count; ++i) {
        if (ids.GetAt(i) == id) {
            *text = texts.GetAt(i);
            return static_cast<unsigned int>(text->GetLength());
        }
    }
    return 0;
}

unsigned int CQDESAggCommand::GetTotalTextCate(COLTYPE axis, unsigned int level, unsigned int pattern,
                                               LUMCString* text) {
    if (text == nullptr)
        return 0;
    // For another axis, or before the level order is known, the caller's text is left as it is and
    // only its length is returned. The same happens below when the level is not in the order.
    if (axis != COLTYPE_COLUMN || m_levelorder.GetSize() == 0)
        return static_cast<unsigned int>(text->GetLength());
    if (m_levelorder.GetAt(0) == level) {
        *text = GetTotalString();
    } else {
        // A level's text depends on the level just before it in the order, not on the next lower
        // number. With the order 2, 0, 1, level 0 looks at the id of level 2 for this pattern. Id
        // 0 there means that level is already a total, so the text becomes blank instead of
        // repeating a subtotal.
        for (int i = 1; i < m_levelorder.GetSize(); ++i) {
            if (m_levelorder.GetAt(i) == level) {
                const bool shown = GetIdHeadCate(static_cast<long>(m_levelorder.GetAt(i - 1)), pattern) != 0;
                *text = shown ? GetSubTotalString() : LUMCString();
                break;
            }
        }
    }
    return static_cast<unsigned int>(text->GetLength());
}

// Only flags equal to 1 count, the same test MakeSelectCommand uses, so the result matches the
// number of data column sets it names. Without column heads there is one set.
unsigned int CQDESAggCommand::GetNumHeadPtn() const {
    if (m_colheadlevels == 0)
        return 1;
    unsigned int shown = 0;
    for (unsigned int flag : m_suppinfo)
        if (flag == 1)
            ++shown;
    return shown;
}

// The answer for a bad level or pattern is all ones because 0 is a real id, that of a total.
// SetSuppInfo stores no ids for records whose flag is 0, so the pattern counts the remaining
// records only: with flags 1, 0, 1 the third record's id is at index 1.
unsigned int CQDESAggCommand::GetIdHeadCate(long level, long pattern) {
    constexpr unsigned int kNone = 0xFFFFFFFFu;
    if (level < 0 || level >= m_headinfo.GetSize() || pattern < 0)
        return kNone;
    const auto* ids = static_cast<NumberList*>(m_headinfo.GetAt(static_cast<int>(level)));
    if (ids == nullptr || pattern >= ids->GetSize())
        return kNone;
    return ids->GetAt(static_cast<int>(pattern));
}

// The zero-based index of the first data column, or of the first SIDE column for every other axis.
// With two side fields ORD is 0, NUM is 1 and 2, SIDE starts at 3 and data at 5.
unsigned int CQDESAggCommand::GetNthFld(COLTYPE axis) {
    return m_sidefields + 1 + (axis == COLTYPE_DATA ? m_sidefields : 0);
}

// Index 0 is accepted as well as 1 to m_sidefields, and the reader is asked for the column one
// higher. The caller's number is written only when the read succeeds.
int CQDESAggCommand::GetFnumber(CQDETBLServer* reader, int index, long* number) {
    if (reader == nullptr || number == nullptr || index < 0 || static_cast<unsigned int>(index) > m_sidefields)
        return 0;
    long value = 0;
    if (reader->GetDataAsLong(index + 1, &value) == 0)
        return 0;
    *number = value;
    return 1;
}

// Callers get the object's own list and not a copy, so changes through the pointer alter what
// GetIdHeadCate answers, and the pointer must not outlive the object. GetSuppInfo without
// arguments works the same way.
CQDEZNewClass::PointerList* CQDESAggCommand::GetHeadInfo() {
    return &m_headinfo;
}
CQDEZNewClass::NumberList* CQDESAggCommand::GetSuppInfo() {
    return &m_suppinfo;
}
void CQDESAggCommand::GetSuppInfo(NumberList* flags) {
    if (flags != nullptr)
        flags->InsertAt(0, &m_suppinfo);
}
void CQDESAggCommand::GetSuppInfo(CUIntArray* flags) {
    if (flags == nullptr)
        return;
    NumberList fresh;
    GetSuppInfo(&fresh);
    flags->RemoveAll();
    for (unsigned int flag : fresh)
        flags->Add(flag);
}

// ---- Drill fields and routes --------------------------------------------------------------------------

namespace {

// Entry `index` of a list into *out: 1 stored, 0 outside the list (the output unchanged).
template <class List, class Out> int EntryInto(const List& list, int index, Out* out) {
    if (out == nullptr || index < 0 || index >= list.GetSize())
        return 0;
    *out = static_cast<Out>(list.GetAt(index));
    return 1;
}

} // namespace

int CQDESAggCommand::GetDrillFld(COLTYPE axis, int index, LUMCString* field) {
    if (axis == COLTYPE_COLUMN)
        return EntryInto(m_coldrillfields, index, field);
    if (axis == COLTYPE_ROW)
        return EntryInto(m_rowdrillfields, index, field);
    // Another axis reports success without writing the field, so a result of 1 does not by itself
    // prove that there is an entry.
    return 1;
}
int CQDESAggCommand::GetDrillFld(COLTYPE axis, int index, CString* field) {
    LUMCString text;
    const int result = GetDrillFld(axis, index, &text);
    // The conversion runs on every nonzero result. For an axis without drill fields the caller's
    // CString is therefore replaced by the unset local text, whereas the LUMCString overload
    // leaves its argument alone.
    if (result != 0 && field != nullptr)
        *field = LumcToMfc(text);
    return result;
}

int CQDESAggCommand::GetDrillLvl(COLTYPE axis, int index, int* level) {
    if (axis == COLTYPE_COLUMN)
        return EntryInto(m_coldrilllevels, index, level);
    if (axis == COLTYPE_ROW)
        return EntryInto(m_rowdrilllevels, index, level);
    return 1;
}

// Routes also exist for the data axis, which the drill fields and levels do not have.
int CQDESAggCommand::GetColPath(COLTYPE axis, int index, LUMCString* route) {
    if (axis == COLTYPE_COLUMN)
        return EntryInto(m_colpaths, index, route);
    if (axis == COLTYPE_ROW)
        return EntryInto(m_rowpaths, index, route);
    if (axis == COLTYPE_DATA)
        return EntryInto(m_datapaths, index, route);
    return 1;
}
int CQDESAggCommand::GetColPath(COLTYPE axis, int index, CString* route) {
    LUMCString text;
    const int result = GetColPath(axis, index, &text);
    if (result != 0 && route != nullptr)
        *route = LumcToMfc(text);
    return result;
}

void CQDESAggCommand::GetHeadForEssbase(TextList* fields, TextList* heads) {
    if (fields == nullptr || heads == nullptr)
        return;
    fields->RemoveAll();
    heads->RemoveAll();
    const int count = std::min({m_coldrilllevels.GetSize(), m_coldrillfields.GetSize(), m_colheadnames.GetSize()});
    for (int i = 0; i < count; ++i) {
        // Only the entries at drill level 1 or below are kept, and a field is always added with
        // its head so that both outputs stay parallel. Levels 1, 2, 1 yield entries 0 and 2.
        if (m_coldrilllevels.GetAt(i) > 1)
            continue;
        fields->Add(m_coldrillfields.GetAt(i));
        heads->Add(m_colheadnames.GetAt(i));
    }
}
void CQDESAggCommand::GetHeadForEssbase(CStringArray* fields, CStringArray* heads) {
    if (fields == nullptr || heads == nullptr)
        return;
    TextList engineFields, engineHeads;
    GetHeadForEssbase(&engineFields, &engineHeads);
    fields->RemoveAll();
    heads->RemoveAll();
    LumcToMfc(engineFields, fields);
    LumcToMfc(engineHeads, heads);
}

// The command object remains a member of this one, so the pointer is valid only while this object
// lives and must not be deleted.
CQDEICommand* CQDESAggCommand::GetCommandPtr() {
    return &m_command;
}
void* CQDESAggCommand::GetCmdPtr() {
    return m_command.GetCommandPtr();
}

// ---- Result-column information ------------------------------------------------------------------------

int CQDESAggCommand::SetResultColInfo(CStringArray& sideheads, CStringArray& dataheads) {
    TextList engineSides, engineData;
    MfcToLumc(sideheads, &engineSides);
    MfcToLumc(dataheads, &engineData);
    return SetResultColInfo(engineSides, engineData);
}

// The headings go to the SIDE and data columns by position; the heading list covers every column, so
// the five lists stay parallel for the server's registration.
int CQDESAggCommand::SetResultColInfo(TextList& sideheads, TextList& dataheads) {
    const int sidesAt = static_cast<int>(GetNthFld(COLTYPE_ROW));
    const int dataAt = static_cast<int>(GetNthFld(COLTYPE_DATA));
    // The list has to reach the last described column and also the last heading given. With two
    // side fields and one data item, six columns are described; two side headings end at 3 + 2 = 5
    // and one data heading at 5 + 1 = 6, so the size is 6.
    const int size = std::max({m_rescolnames.GetSize(), sidesAt + sideheads.GetSize(), dataAt + dataheads.GetSize()});
    TextList headings;
    // SetAt replaces an existing entry, so every position is filled with an empty heading first.
    // ORD and the NUM columns keep theirs.
    for (int i = 0; i < size; ++i)
        headings.Add(LUMCString());
    for (int i = 0; i < sideheads.GetSize(); ++i)
        headings.SetAt(sidesAt + i, sideheads.GetAt(i));
    for (int i = 0; i < dataheads.GetSize(); ++i)
        headings.SetAt(dataAt + i, dataheads.GetAt(i));
    // The headings are stored before the session is looked up, so they are kept even when a
    // missing session makes the call return 0 without registering anything.
    m_rescolheads = headings;
    CZovEdizSession* session = GetSession();
    if (session == nullptr)
        return 0;
    LUMCString table;
    GetAggTableName(&table);
    return m_command.SetResultColInfoX(session->GetCVT(), session->GetRegMegPtr(), LUMCString(kWorkSchema), table,
                                       m_rescolnames, m_rescoltypes, m_rescolheads, m_rescolfields, m_rescollevels);
}

// ---- Supplementary information ------------------------------------------------------------------------

// The segment comes from the server: its words are read only when its length holds the header and
// every record the header claims. A short or inconsistent segment counts as missing.
int CQDESAggCommand::SetSuppInfo(CZovEdizSession* session, int lastpart) {
    if (session == nullptr)
        return 0;
    const LUMCString name = SuppSegmentName(GetPageIndex());
    long length = 0;
    char* bytes = nullptr;
    const int fetched = session->GetSegment(name, &length, &bytes);
    // A negative length is rejected here too, which the subtraction below depends on: converted to
    // unsigned it would become a huge amount of room.
    if (fetched == 0 || length < kSuppHeadSize || bytes == nullptr) {
        session->FreeSegment(name, bytes);
        return 0;
    }
    const uint64_t columns = WordAt(bytes, 0);
    const uint64_t records = WordAt(bytes, 4);
    // Both counts are widened to 64 bits, so a column count near the 32-bit limit cannot wrap to a
    // small record size.
    const uint64_t recordSize = 4 + 4 * columns;
    const uint64_t room = static_cast<uint64_t>(length) - kSuppHeadSize;
    // Dividing the room avoids a product that could overflow, and the test for zero records
    // protects the division. With length 40 and two columns a record takes 12 bytes and the room
    // is 32: two records pass because 32 / 2 is 16, three fail because 32 / 3 is 10.
    if (records != 0 && recordSize > room / records) {
        session->FreeSegment(name, bytes);
        return 0;
    }

    // Each column head level gets its own id list, created once; a later call finds the lists in
    // place and adds none.
    while (m_colheadlevels != 0 && static_cast<unsigned int>(m_headinfo.GetSize()) < m_colheadlevels)
        m_headinfo.Add(new NumberList());
    // Parts count from 0, so of three parts number 2 is the last. Only its call appends flag
    // entries; in an earlier call the loop below reaches just the entries m_suppinfo already
    // holds.
    const bool last = lastpart + 1 == m_partcount;
    if (last)
        for (uint64_t r = 0; r < records; ++r)
            m_suppinfo.Add(0);
    for (uint64_t r = 0; r < records && r < static_cast<uint64_t>(m_suppinfo.GetSize()); ++r) {
        const uint64_t at = kSuppHeadSize + r * recordSize;
        unsigned int& flag = m_suppinfo.GetAt(static_cast<int>(r));
        // Flag words are combined with OR, so a bit already set for a record is never cleared by a
        // later segment. The ids are taken only with the last part and only for records whose
        // combined flag is not 0.
        flag |= WordAt(bytes, at);
        if (!last || flag == 0)
            continue;
        // The k-th id column belongs to the level at position k of m_levelorder, not to level k:
        // with the order 1, 0 the first id goes to the list of level 1. With two columns, record 1
        // starts at byte 20, its flag is there and its ids are at 24 and 28.
        for (uint64_t k = 0; k < columns; ++k) {
            if (k >= static_cast<uint64_t>(m_levelorder.GetSize()))
                break;
            const unsigned int level = m_levelorder.GetAt(static_cast<int>(k));
            if (level >= static_cast<unsigned int>(m_headinfo.GetSize()))
                continue;
            static_cast<NumberList*>(m_headinfo.GetAt(static_cast<int>(level)))->Add(WordAt(bytes, at + 4 + 4 * k));
        }
    }
    // The words are read straight from the segment, so it can be released only after the last
    // record; the early exits above release it as well.
    session->FreeSegment(name, bytes);
    return 1;
}
