// CQDESAggCommand: the merge of the part tables into the aggregation table, the EXP statement of the
// calculated items (which moves the object to the "EXP" table), and the follow-on analysis options of
// the data items.
#include <cstring>

#include "command/aggcommand.h"
#include "newclass_internal.h"
#include "session/session.h"

using namespace lumz;

namespace {

constexpr char kExpSuffix[] = "EXP";
constexpr char kDropTable[] = "DROP TABLE ";
// Servers from this version take the analysis options.
constexpr int32_t kOptionsVersion = 40300000;

// An entry of a caller's list that promises at least as many entries as the difference list: a
// shorter list reads as 0 beyond its end and is not written there.
unsigned short EntryOf(const CQDESAggCommand::WordList& list, int index) {
    return index < list.GetSize() ? list.GetAt(index) : 0;
}

void ClearEntries(int index, std::initializer_list<CQDESAggCommand::WordList*> lists) {
    for (CQDESAggCommand::WordList* list : lists)
        if (index < list->GetSize())
            list->GetAt(index) = 0;
}

// " RANK1 ORDERBY(ASC)", " RANK(n) ORDERBY(ASC)", " RANK1 ORDERBY(DESC)", " RANK(n) ORDERBY(DESC)" for
// kinds 1 to 4; nothing for a higher kind.
LUMCString RankOption(unsigned short kind, unsigned short count) {
    LUMCString text;
    switch (kind) {
    case 1:
        text = " RANK1 ORDERBY(ASC)";
        break;
    case 2:
        text.Format(" RANK(%u) ORDERBY(ASC)", static_cast<unsigned>(count));
        break;
    case 3:
        text = " RANK1 ORDERBY(DESC)";
        break;
    case 4:
        text.Format(" RANK(%u) ORDERBY(DESC)", static_cast<unsigned>(count));
        break;
    default:
        break;
    }
    return text;
}

} // namespace

LUMCString CQDESAggCommand::GetLumlbi() {
    return m_lumlbi;
}
void CQDESAggCommand::SetLumlbi(LUMCString& text) {
    m_lumlbi = text;
}
LUMCString CQDESAggCommand::GetFormatForLumlbi() {
    return m_lumlbiformat;
}
void CQDESAggCommand::SetFormatForLumlbi(LUMCString& format) {
    m_lumlbiformat = format;
}

// LUMLBI + " FROM T EXP INTO TEXP" + format: the aggregation table is read under the alias EXP, with
// which the LUMLBI text qualifies its columns.
LUMCString CQDESAggCommand::MakeExpCommand(CZovEdizDocPageNew*) {
    LUMCString table;
    GetAggTableName(&table);
    if (m_lumlbi.IsEmpty() || table.IsEmpty() || m_lumlbiformat.IsEmpty())
        return LUMCString();
    return m_lumlbi + " FROM " + table + " " + kExpSuffix + " INTO " + table + kExpSuffix + m_lumlbiformat;
}

// From the rename on, the result read and the destructor use the EXP table, also when the statement
// failed; the old aggregation table goes in either case.
int CQDESAggCommand::CreateAndExecExp(CZovEdizDocPageNew* page) {
    CZovEdizSession* session = GetSession();
    const LUMCString statement = MakeExpCommand(page);
    if (statement.IsEmpty() || session == nullptr)
        return 0;
    LUMCString oldTable;
    GetAggTableName(&oldTable);
    const LUMCString expTable = oldTable + kExpSuffix;
    SetAggTableName(expTable);
    long count = 0;
    const unsigned result = session->ExecuteCommandEx(statement, &count, kWorkSchema, expTable);
    session->ExecuteCommandEx("", &count, kWorkSchema, oldTable);
    return result == 0 ? 1 : 0;
}

// The part tables stay when the merge fails (the page releases the merge table list); after a failed
// drop the remaining ones stay as well.
int CQDESAggCommand::ExecMergeCommand(CZovEdizSession* session) {
    if (session == nullptr)
        return 0;
    TextList parts;
    for (int part = 0; part < m_partcount; ++part) {
        LUMCString name;
        name.Format("PUMZ%d", part);
        AddMergeTable(name);
        parts.Add(name);
    }
    LUMCString target;
    GetAggTableName(&target);
    if (RunWorkCommand(session, MergeStatement(parts, target), kWorkSchema, target) != RunOutcome::kDone)
        return 0;
    for (const LUMCString& part : parts) {
        long count = 0;
        if (session->ExecuteCommand(LUMCString(kDropTable) + part, &count, "", "") != 0)
            return 0;
    }
    return 1;
}

// Accumulation and ratio may stand together; each excludes the ABC analysis, the difference and the
// rank; the ABC analysis excludes the difference and the rank, the difference the rank.
int CQDESAggCommand::MakeBaggCommand(TextList* options, LUMCString& table, TextList& itemtables, WordList accumulate,
                                     WordList ratio, WordList& abc, WordList& difference, WordList& rankkind,
                                     WordList& rankcount) {
    const int items = static_cast<unsigned short>(difference.GetSize());
    options->RemoveAll();
    options->SetSize(items);
    CZovEdizSession* session = GetSession();
    const bool served = session != nullptr && session->GetServerVersion() >= kOptionsVersion;
    for (int k = 0; k < items; ++k) {
        LUMCString text;
        const bool ofTable = k < itemtables.GetSize() && std::strcmp(itemtables.GetAt(k), table) == 0;
        if (ofTable && m_crosstable != 0 && served) {
            if (EntryOf(accumulate, k) == 1) {
                text += " ACCUMULATE";
                ClearEntries(k, {&abc, &difference, &rankkind});
            }
            if (EntryOf(ratio, k) == 1) {
                text += " RATIO";
                ClearEntries(k, {&abc, &difference, &rankkind});
            }
            if (EntryOf(abc, k) == 1) {
                text += " ABC";
                ClearEntries(k, {&accumulate, &ratio, &difference, &rankkind});
            }
            if (EntryOf(difference, k) == 1) {
                text = " DIFFERENCE";
                ClearEntries(k, {&abc, &rankkind, &accumulate, &ratio});
            }
            if (const unsigned short kind = EntryOf(rankkind, k); kind != 0) {
                text += RankOption(kind, EntryOf(rankcount, k));
                ClearEntries(k, {&abc, &accumulate, &ratio, &difference});
            }
        }
        options->SetAt(k, text);
    }
    return 1;
}
