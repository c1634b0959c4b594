// CQDEFICommand: the command object of a FlowInspector page. The page's FlowInspector text is its
// query: Open has the server run it behind "LUMLEA " into the object's work table, and
// MakeSelectCommand hands out the SELECT of that whole table.
//
// The object holds on the server its work table and the aggregation-information block of the
// handle it inherits from the SELECT object; destruction with a session drops the one and releases
// the other once.
#include "command/ficommand.h"
#include "document/layout.h"
#include "document/lists.h"
#include "newclass_internal.h"
#include "objects/docpage.h"
#include "session/session.h"

namespace {

// The server verb that runs a FlowInspector text; the text follows the blank.
constexpr char kFlowInspectorVerb[] = "LUMLEA ";
// Key kind of a FlowInspector block.
constexpr long kFlowInspectorKeyKind = 2;

} // namespace

CQDEFICommand::CQDEFICommand() = default;

CQDEFICommand::~CQDEFICommand() {
    if (CZovEdizSession* session = GetSession(); session != nullptr) {
        LUMCString table;
        GetAggTableName(&table);
        lumz::DropWorkTable(session, lumz::kWorkSchema, table);
        // The handle is 0 after the release, so the SELECT part's destructor sends nothing more.
        GetCommandPtr()->FreeAggInfo(session->GetCVT(), session->GetRegMegPtr());
    }
    ClearAggCommand();
    m_opened = 0;
}

int CQDEFICommand::Open(int* /*status*/, CZovEdizSession* session, CZovEdizDocPageNew* page) {
    if (session == nullptr || page == nullptr)
        return 0;
    // The page refreshes what it knows of its layout; a layout with gaps still runs its text.
    page->CheckExistAll();
    SetSession(session);
    KEST_EXECSTATE_STRUCT* state = session->GetExecStatePtr();
    state->switch7.store(1);
    state->switch8.store(1);
    state->executeStatus.store(1);
    state->word9.store(0);
    state->word10.store(0);
    state->word11.store(0);
    if (MakeAggCommand(page, 0) == 0) {
        ClearAggCommand();
        return 0;
    }
    state->executeStatus.store(2);
    session->ClearServerMessage();
    const int ran = ExecAggCommand(session, 0);
    ClearAggCommand();
    if (ran == 0)
        return 0;
    m_opened = 1;
    return 1;
}

int CQDEFICommand::MakeAggCommand(CZovEdizDocPageNew* page, int) {
    CZovEdizSession* session = GetSession();
    if (session == nullptr || page == nullptr || page->GetLayoutObject() == nullptr)
        return 0;
    KEST_EXECSTATE_STRUCT* state = session->GetExecStatePtr();
    if (state->attention.load() != 0)
        return 0;
    CQDEICommand* command = GetCommandPtr();
    if (command->BeginAggInfo(session->GetCVT(), session->GetRegMegPtr()) == 0)
        return 0;
    m_agginfo = 1;
    // The block stays open: ClearAggCommand prepares it for reuse.
    if (state->attention.load() != 0)
        return 0;
    if (command->SetKeyID(session->GetCVT(), session->GetRegMegPtr(), static_cast<long>(GetKeyId()),
                          kFlowInspectorKeyKind) == 0) {
        command->EndAggInfo(session->GetCVT(), session->GetRegMegPtr());
        return 0;
    }
    m_aggcommand = kFlowInspectorVerb;
    m_aggcommand += m_fivtstring;
    const int items = page->GetLayoutObject()->GetDataList()->GetCount();
    if (command->EndAggInfo(session->GetCVT(), session->GetRegMegPtr()) == 0)
        return 0;
    MakeResultColInfo(0, 0, static_cast<unsigned int>(items < 0 ? 0 : items), 0);
    return 1;
}

int CQDEFICommand::ExecAggCommand(CZovEdizSession* session, int) {
    if (session == nullptr)
        return 0;
    LUMCString table;
    GetAggTableName(&table);
    return lumz::RunWorkCommand(session, m_aggcommand, lumz::kWorkSchema, table) == lumz::RunOutcome::kDone ? 1 : 0;
}

int CQDEFICommand::ClearAggCommand() {
    m_aggcommand.Empty();
    m_resultselect.Empty();
    m_martselect.Empty();
    m_resultschemas.RemoveAll();
    if (m_agginfo != 0) {
        if (CZovEdizSession* session = GetSession(); session != nullptr)
            GetCommandPtr()->PreparePostAgg(session->GetCVT(), session->GetRegMegPtr());
    }
    m_agginfo = 0;
    return 1;
}

int CQDEFICommand::MakeSelectCommand(TextList* schemas, TextList* tables, LUMCString* select, int, int) {
    LUMCString table;
    GetAggTableName(&table);
    LUMCString text = "SELECT *";
    text += " FROM ";
    text += lumz::kWorkSchema;
    text += ".";
    text += table;
    if (schemas != nullptr) {
        schemas->RemoveAll();
        schemas->Add(LUMCString(lumz::kWorkSchema));
    }
    if (tables != nullptr) {
        tables->RemoveAll();
        tables->Add(table);
    }
    if (select != nullptr)
        *select = text;
    m_resultschemas.Add(LUMCString(lumz::kWorkSchema));
    m_resultselect = text;
    m_martselect = text;
    return 1;
}

void CQDEFICommand::Close() {
    ClearAggCommand();
    m_opened = 0;
}

LUMCString CQDEFICommand::GetSelectCommand() {
    return m_resultselect;
}

void CQDEFICommand::GetDB(TextList* schemas) {
    if (schemas != nullptr)
        schemas->InsertAt(0, &m_resultschemas);
}

LUMCString CQDEFICommand::GetSelectCommandForMart() {
    return m_martselect;
}

void CQDEFICommand::SetFivtString(LUMCString text) {
    m_fivtstring = text;
}
