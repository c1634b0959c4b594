// CQDESAggCommand: its construction and destruction, Close, the run of one part and the release of
// its label, supplementary and statement state.
//
// The object owns the lists held in m_labeltexts, m_labelids and m_headinfo and the count buffer
// m_labelcounts (allocated with new[]); it never owns the session. What it made on the server it
// drops when it is destroyed with a session: the head-label table and the aggregation table (the
// "EXP" table after calculated items); the part tables go with the merge or with a failed part.
#include "command/aggcommand.h"
#include "newclass_internal.h"
#include "session/session.h"

using namespace lumz;

namespace {

// The LUMLF control word names the head levels given to the statement's BY clause; there is a word
// for at most this many.
constexpr unsigned int kMostLabelLevels = 3;

LUMCString PartTableName(int part) {
    LUMCString name;
    name.Format("PUMZ%d", part);
    return name;
}

LUMCString HeadLabelTableName(int pageIndex) {
    return PageTableName(pageIndex, "PUM0", "PUM%03d");
}

// "LUMLF", "LUMLF PUM0 01", "LUMLF PUM0 01 02", "LUMLF PUM0 01 02 03".
LUMCString LabelControlWord(unsigned int levels, const LUMCString& table) {
    LUMCString word("LUMLF");
    if (levels == 0)
        return word;
    word += " ";
    word += table;
    for (unsigned int level = 1; level <= levels; ++level) {
        LUMCString number;
        number.Format(" %02u", level);
        word += number;
    }
    return word;
}

} // namespace

CQDESAggCommand::CQDESAggCommand() = default;

CQDESAggCommand::~CQDESAggCommand() {
    LUMCString aggTable;
    GetAggTableName(&aggTable);
    const LUMCString headTable = GetHeadInfoTable();
    CZovEdizSession* session = GetSession();
    if (session != nullptr) {
        // The drops' outcomes do not matter: a table never made costs nothing.
        if (!headTable.IsEmpty())
            DropWorkTable(session, kWorkSchema, headTable);
        if (!aggTable.IsEmpty())
            DropWorkTable(session, kWorkSchema, aggTable);
        m_command.FreeAggInfo(session->GetCVT(), session->GetRegMegPtr());
    }
    ClearAggCommand();
    FreeHeadLabel();
    FreeSuppInfo();
    m_colheadlevels = m_rowheadlevels = m_lumlflevels = m_sidefields = m_datafields = 0;
    m_opened = 0;
}

// Sends nothing: the tables stay named for the destructor, and the texts and lists of the result
// read stay for the page.
void CQDESAggCommand::Close() {
    FreeHeadLabel();
    FreeSuppInfo();
    m_colheadlevels = m_rowheadlevels = m_lumlflevels = m_sidefields = m_datafields = 0;
    m_opened = 0;
}

int CQDESAggCommand::ExecAggCommand(CZovEdizSession* session, int part) {
    if (m_aggcommand.IsEmpty() || session == nullptr)
        return 0;
    // No control word is defined for more head levels: running the statement behind a wrong one would
    // fill the head-label table wrongly, so nothing is sent.
    if (m_lumlflevels > kMostLabelLevels)
        return 0;
    const LUMCString headTable = HeadLabelTableName(GetPageIndex());
    SetHeadInfoTable(headTable);
    long count = 0;
    if (session->ExecuteCommand(LabelControlWord(m_lumlflevels, headTable), &count, kWorkSchema, headTable) != 0)
        return 0;

    LUMCString target;
    if (m_partcount > 1)
        target = PartTableName(part);
    else
        GetAggTableName(&target);
    const RunOutcome outcome = RunWorkCommand(session, m_aggcommand, kWorkSchema, target);
    if (outcome == RunOutcome::kNotStarted && m_partcount > 1) {
        // The earlier parts' tables are of no use without this one. A failed wait leaves them: the
        // server may still be writing.
        for (int earlier = 0; earlier < part; ++earlier)
            DropWorkTable(session, kWorkSchema, PartTableName(earlier));
    }
    return outcome == RunOutcome::kDone ? 1 : 0;
}

int CQDESAggCommand::ClearAggCommand() {
    m_aggcommand = "";
    m_chartloomixselect = "";
    if (m_agginfo != 0) {
        // Without a session there is nobody to tell; the flag goes all the same.
        CZovEdizSession* session = GetSession();
        if (session != nullptr)
            m_command.PreparePostAgg(session->GetCVT(), session->GetRegMegPtr());
        m_agginfo = 0;
    }
    return 1;
}

void CQDESAggCommand::FreeSuppInfo() {
    for (void* list : m_headinfo)
        delete static_cast<NumberList*>(list);
    m_headinfo.RemoveAll();
    m_suppinfo.RemoveAll();
}

void CQDESAggCommand::FreeHeadLabel() {
    for (void* list : m_labeltexts)
        delete static_cast<TextList*>(list);
    for (void* list : m_labelids)
        delete static_cast<IdList*>(list);
    delete[] m_labelcounts;
    m_labelcounts = nullptr;
    m_labellevels = 0;
    m_labeltexts.RemoveAll();
    m_labelids.RemoveAll();
}
