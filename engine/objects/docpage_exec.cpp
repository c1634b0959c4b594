// CZovEdizDocPageNew, one execution in steps: the command object for the layout, its run on the
// analysis server, the command that reads the result back, the result table opened, fetched record by
// record within the download's limit and ended; the merged forms of the steps the document uses, the
// query type and the page's execution state.
//
// Every step that fails leaves the page without a command object and with its result closed, and
// the session keeps the server's message of the failure for the caller's exception. The fault
// records name the step and its place; their texts are those the server's support staff know.
#include <cerrno>
#include <cstring>

#include "callframe.h"
#include "command/aggcommand.h"
#include "command/ficommand.h"
#include "command/selcommand.h"
#include "document/document.h"
#include "document/lists.h"
#include "dump_scope.h"
#include "lumcmfc_convert.h"
#include "objects/datadetailobject.h"
#include "objects/docpage.h"
#include "session/apitrace.h"
#include "session/session.h"

namespace {

constexpr int kCodeNoSession = 1;
constexpr int kCodeResultOpen = 27;   // KEST_ERROR_OPENED
constexpr int kCodeParam = 38;        // KEST_ERROR_PARAM
constexpr int kCodeCalculated = 115;  // calculated items forbid a query type
constexpr unsigned kRecordLimit = 28; // Fetch: the download's record limit is reached
constexpr int kDetailListLayout = 1;  // layout type of a detail list
constexpr unsigned short kNoSort = 1; // sort kind of a data item that is not sorted

// Fault record ids.
constexpr unsigned kFaultOpen = 20000;
constexpr unsigned kFaultExec = 20002;
constexpr unsigned kFaultSelect = 20003;
constexpr unsigned kFaultFetch = 20007;

// Both names are compared with the text of m_DataFunc in Fetch, where they choose which limit rule
// applies. kNoLimit is the four-letter text NULL, not a null pointer.
constexpr char kLimitDrillThrough[] = "LIMIT_DRILLTHROUGH";
constexpr char kNoLimit[] = "NULL";

// A fault record: type 0, no function text.
template <class... Args>
void Fault(CZovEdizSession* session, const void* page, unsigned id, const char* format, Args... args) {
    // The arguments go on unchanged, so each has to fit its conversion in the format text. That is
    // why callers cast counts to int for %d and pass c_str() for %s.
    KestApiTrace(session, page, 0, id, "", format, args...);
}

} // namespace

// ---- The command object ------------------------------------------------------------------------

void CZovEdizDocPageNew::CreateCommandObject() {
    LUMO_DUMP_SCOPE("CZovEdizDocPageNew::CreateCommandObject");
    // Taken before anything else because TakeOpenTimes measures m_TimeSpan from here, so the span
    // covers the server run as well as the opening of the result.
    m_StartTime = LUMCTime::GetTickCount();
    // Open relies on CreateCommandObjectForFI having been called first in this mode. Close deletes
    // that object too, so after a failed step it has to be made again, or Open finds no command
    // and returns 0.
    if (m_IsFlowInspector != 0)
        return; // the FlowInspector object made by CreateCommandObjectForFI stays
    // Drops the previous run's command and result before m_pCommand is overwritten; without it the
    // old command object would leak.
    Close();
    if (m_Layout.GetLayoutType() == kDetailListLayout) {
        m_pCommand = new CQDEFSelCommand;
        return;
    }
    m_pCommand = new CQDESAggCommand;
    // Every aggregation execution of the page writes into the table its first one named.
    if (m_WorkTableName.IsEmpty()) {
        // The first aggregation command supplies the name, which is entered once in the release
        // list. Close leaves m_WorkTableName alone, so later commands take the branch below and
        // are given the same name.
        m_pCommand->GetAggTableName(&m_WorkTableName);
        AddReleaseTableList(m_WorkTableName);
    } else {
        m_pCommand->SetAggTableName(m_WorkTableName);
    }
}

void CZovEdizDocPageNew::CreateCommandObjectForFI() {
    LUMO_DUMP_SCOPE("CZovEdizDocPageNew::CreateCommandObjectForFI");
    // Only the command is replaced here. An open result and the fetch counters stay as they are,
    // unlike after Close.
    delete m_pCommand;
    m_pCommand = new CQDEFICommand;
}

// Runs the command object that CreateCommandObject or CreateCommandObjectForFI made. Success needs
// both *status equal to 1 and a nonzero return value. A page without a command returns 0 and
// leaves *status untouched, so a caller should not read *status in that case.
int CZovEdizDocPageNew::CreateAndExec(int* status) {
    LUMO_DUMP_SCOPE("CZovEdizDocPageNew::CreateAndExec");
    RequireSession();
    m_pSession->ClearServerMessage();
    if (m_pCommand == nullptr)
        return 0;
    const int rc = m_pCommand->Open(status, m_pSession, this);
    // Any status but 1 ends the run: the command is deleted and its return code handed on without
    // a fault record, even if that code is nonzero. Callers therefore have to test *status before
    // the return value.
    if (*status != 1) {
        Close();
        return rc;
    }
    // The merge tables are the server's whatever the run's result: they must go when the page does.
    StringArray merged;
    // The list has to be read before the check of rc, because Close deletes the command object
    // that holds it.
    m_pCommand->GetMergeTableList(&merged);
    AddReleaseTableList(merged);
    if (rc == 0) {
        Fault(m_pSession, this, kFaultExec, "CZovEdizDocPageNew::CreateAndExec line=4973 fault. rc=%d,error_code=%s",
              rc, std::strerror(errno));
        Close();
    }
    return rc;
}

// Takes the page from its layout to an opened result: command object, server run, select command,
// result table. Returns 1 when the result is ready for Fetch and 0 otherwise. The steps report
// success differently: CreateAndExec and MakeSelect by a nonzero value, OpenTable by 0.
int CZovEdizDocPageNew::Open(int* status) {
    LUMO_DUMP_SCOPE("CZovEdizDocPageNew::Open");
    RequireSession();
    CreateCommandObject();
    if (m_pCommand == nullptr) {
        Fault(nullptr, this, kFaultOpen, "CZovEdizDocPageNew::OpenTable line=5153 fault.error_code=%s",
              std::strerror(errno));
        return 0;
    }
    const int rc = CreateAndExec(status);
    // CreateAndExec has already closed the page here. No fault record is added, and the caller can
    // tell this case from the other failures by *status.
    if (*status != 1)
        return 0;
    if (rc == 0) {
        Fault(nullptr, this, kFaultOpen, "CZovEdizDocPageNew::OpenTable line=5164 fault.error_code=%s",
              std::strerror(errno));
        return 0;
    }
    StringArray databases, tables;
    LUMCString command;
    if (MakeSelect(&databases, &tables, &command, 0) == 0) {
        Fault(nullptr, this, kFaultOpen, "CZovEdizDocPageNew::OpenTable line=5173 fault.error_code=%s",
              std::strerror(errno));
        return 0;
    }
    if (OpenTable(databases, tables, command, 1) != 0) {
        Fault(nullptr, this, kFaultOpen, "CZovEdizDocPageNew::OpenTable line=5299 fault.error_code=%s",
              std::strerror(errno));
        return 0;
    }
    return 1;
}

// ---- The command that reads the result back ----------------------------------------------------

int CZovEdizDocPageNew::MakeSelect(StringArray* databases, StringArray* tables, LUMCString* command, int merge) {
    LUMO_DUMP_SCOPE("CZovEdizDocPageNew::MakeSelect");
    RequireSession();
    if (m_pCommand == nullptr)
        return 0;
    int sort = 0;
    CQDEPDataListNew* data = m_Layout.GetDataList();
    // One sorted data item is enough, so the loop stops at the first: sort kinds 1, 1, 3 give sort
    // = 1, while 1, 1, 1 leave it 0. Null items are skipped.
    for (int i = 0; i < data->GetCount() && sort == 0; ++i) {
        CQDELDataDetailObjectNew* item = nullptr;
        data->GetObjectA(i, &item);
        if (item == nullptr)
            continue;
        unsigned short kind = 0, second = 0, third = 0;
        item->GetSortInformation(&kind, &second, &third);
        if (kind != kNoSort)
            sort = 1;
    }
    m_pSession->ClearServerMessage();
    const int type = GetQueryType();
    // Types 0 and 1 are the ones SetQueryType maps to layouts 0 and 2. For other types the sort
    // flag found above is not used and 0 is passed instead.
    const bool aggregation = type == 0 || type == 1;
    int rc = 0;
    const char* fault = nullptr;
    if (merge != 0 && !aggregation) {
        rc = m_pCommand->MakeSelectCommandForMerge(databases, tables, command, 0);
        fault = "CZovEdizDocPageNew::MakeSelect line=5052 fault. rc=%d,cmd=%s";
    } else if (merge != 0 && type == 0 && DoCalculate() != 0) {
        rc = m_pCommand->MakeSelectCommand(databases, tables, command, 0, sort);
        fault = "CZovEdizDocPageNew::MakeSelect line=5040 fault.rc=%d,cmd=%s";
    } else if (merge != 0) {
        rc = m_pCommand->MakeSelectCommandForMerge(databases, tables, command, sort);
        fault = "CZovEdizDocPageNew::MakeSelect line=5043 fault. rc=%d,cmd=%s";
    } else if (!aggregation) {
        rc = m_pCommand->MakeSelectCommand(databases, tables, command, 0, 0);
        fault = "CZovEdizDocPageNew::MakeSelect line=5076 fault. rc=%d,cmd=%s";
    } else {
        rc = m_pCommand->MakeSelectCommand(databases, tables, command, 0, sort);
        fault = "CZovEdizDocPageNew::MakeSelect line=5069 fault. rc=%d,cmd=%s";
    }
    if (rc != 0)
        return rc;
    // Reached only with rc 0. The local copy keeps the command text alive while the fault record
    // is written.
    const std::string text = command->bytes();
    Fault(m_pSession, this, kFaultSelect, fault, rc, text.c_str());
    Fault(m_pSession, this, kFaultSelect, "CZovEdizDocPageNew::MakeSelect fault rc=%d", 0);
    Close();
    return 0;
}

int CZovEdizDocPageNew::MakeSelect(CStringArray* databases, CStringArray* tables, CString* command, int merge) {
    StringArray lumcDatabases, lumcTables;
    LUMCString text;
    // The outputs are converted whatever rc is, so the caller's arrays and text say nothing about
    // success; only the return value does.
    const int rc = MakeSelect(&lumcDatabases, &lumcTables, &text, merge);
    LumcToMfc(lumcDatabases, databases);
    LumcToMfc(lumcTables, tables);
    LumcToMfc(text, command);
    return rc;
}

int CZovEdizDocPageNew::MakeSelectMerge(StringArray* databases, StringArray* tables, LUMCString* command) {
    LUMO_DUMP_SCOPE("CZovEdizDocPageNew::MakeSelectMerge");
    return MakeSelect(databases, tables, command, 1);
}

int CZovEdizDocPageNew::MakeSelectMerge(CStringArray* databases, CStringArray* tables, CString* command) {
    // The CString arguments select the MFC overload of MakeSelect, which does the conversion and
    // passes the merge flag on.
    return MakeSelect(databases, tables, command, 1);
}

// ---- The result table --------------------------------------------------------------------------

void CZovEdizDocPageNew::TakeOpenTimes() {
    m_Time = LUMCTime::GetTickCount();
    // The start is the one CreateCommandObject last stored. The document gets the same two values,
    // so page and document agree.
    m_TimeSpan = m_Time.GetTime() - m_StartTime.GetTime();
    if (m_pDocument != nullptr) {
        m_pDocument->m_DocTime = m_Time;
        m_pDocument->m_TimeSpan = m_TimeSpan;
    }
}

// Returns 0 on success, the reverse of Open and MakeSelect. On failure Close has also deleted the
// command object, so a retry has to start from CreateCommandObject.
unsigned int CZovEdizDocPageNew::OpenTable(StringArray& databases, StringArray& tables, const char* command,
                                           int fileMode) {
    LUMO_DUMP_SCOPE("CZovEdizDocPageNew::OpenTable");
    RequireSession();
    m_pSession->ClearServerMessage();
    const unsigned rc = m_ResultTable.OpenTBL(m_pSession, databases, tables, command, fileMode);
    if (rc != 0) {
        Fault(m_pSession, this, kFaultSelect, "CZovEdizDocPageNew::OpenTable line=5106 fault. rc=%d",
              static_cast<int>(rc));
        Close();
    }
    // The times of a refused open count too: they tell how long the attempt took.
    TakeOpenTimes();
    // A page without a document is only recorded here; an opened result stays open and rc is
    // returned unchanged. MergeOpenTable refuses such a page instead.
    if (m_pDocument == nullptr)
        Fault(m_pSession, this, kFaultSelect, "CZovEdizDocPageNew::OpenTable line=5126 fault. rc=%d,error_code=%s",
              static_cast<int>(rc), std::strerror(errno));
    // Close runs only on failure, so a successful open needs its own reset: Fetch compares
    // m_FetchCount with the record limit, and EndFetch takes it as the size of the result.
    m_FetchCount = 0;
    m_TotalNumber = 0;
    return rc;
}

unsigned int CZovEdizDocPageNew::MergeOpenTable(StringArray& databases, StringArray& tables, const char* command,
                                                int fileMode) {
    LUMO_DUMP_SCOPE("CZovEdizDocPageNew::MergeOpenTable");
    RequireSession();
    // The merged result's creation time is the document's.
    if (m_pDocument == nullptr)
        throw lumo::Refusal(kCodeNoSession);
    // Set before the open, so the document's creation time changes even when the merged open then
    // fails.
    m_pDocument->SetCreationTime();
    const unsigned rc = m_ResultTable.MergeOpenTBL(m_pSession, databases, tables, command, fileMode);
    if (rc != 0)
        Close();
    TakeOpenTimes();
    m_FetchCount = 0;
    m_TotalNumber = 0;
    return rc;
}

unsigned int CZovEdizDocPageNew::MergeOpenTable(CStringArray& databases, CStringArray& tables, const char* command,
                                                int fileMode) {
    StringArray lumcDatabases, lumcTables;
    MfcToLumc(databases, &lumcDatabases);
    MfcToLumc(tables, &lumcTables);
    return MergeOpenTable(lumcDatabases, lumcTables, command, fileMode);
}

// The widest texts per column, raised by the record just fetched.
void CZovEdizDocPageNew::RaiseMaxCellLengths() {
    // Widths only grow here. A column at 4 whose new text has length 7 goes to 7, and a later text
    // of 5 leaves it there.
    const int sides = GetNumCol(COLTYPE_ROW);
    for (int i = 0; i < sides; ++i) {
        const char* text = nullptr;
        const int length = GetTextSide(i, &text);
        if (length > GetMaxCellLength(COLTYPE_ROW, i))
            SetMaxCellLength(COLTYPE_ROW, i, length);
    }
    const int columns = GetNumCol(COLTYPE_DATA);
    const int repeats = GetNumRepeat();
    // A data column has one width for all its repeats, so every repeat of the record is measured
    // against the same value.
    for (int i = 0; i < columns; ++i)
        for (int r = 0; r < repeats; ++r) {
            const char* text = nullptr;
            const int length = GetTextData(r, i, &text);
            if (length > GetMaxCellLength(COLTYPE_DATA, i))
                SetMaxCellLength(COLTYPE_DATA, i, length);
        }
}

// Reads one record and returns 0 while more may follow, the result table's own code if it gave no
// record, or 28 at the download limit. None of these closes the page; EndFetch and Close are left
// to the caller.
int CZovEdizDocPageNew::Fetch() {
    LUMO_DUMP_SCOPE("CZovEdizDocPageNew::Fetch");
    RequireSession();
    const unsigned rc = m_ResultTable.Fetch();
    if (rc != 0) {
        Fault(nullptr, this, kFaultFetch, "CZovEdizDocPageNew::Fetch line=5371 fault. rc=%d", static_cast<int>(rc));
        return static_cast<int>(rc);
    }
    // Comes before the limit checks, so the record that meets the limit is still measured and
    // counted.
    RaiseMaxCellLengths();
    ++m_FetchCount;
    const std::string function = m_DataFunc.bytes();
    // Unsigned: a drill-through limit of 0 never stops.
    if (function == kLimitDrillThrough && m_FetchCount > m_LoadDataNumber - 1u) {
        Fault(nullptr, this, kFaultFetch,
              "CZovEdizDocPageNew::Fetch line=5239 fault.rc=%d,data_func=%s,recnumber=%d,load_data_number=%d",
              kRecordLimit, function.c_str(), static_cast<int>(m_FetchCount), static_cast<int>(m_LoadDataNumber));
        return kRecordLimit;
    }
    // The two rules differ by one record. With a limit of 100, a drill-through returns 28 along
    // with its 100th record, while other functions return it with the 101st. A limit of 0 stops
    // these others at their first record.
    if (function != kLimitDrillThrough && function != kNoLimit && m_FetchCount > m_LoadDataNumber) {
        Fault(nullptr, this, kFaultFetch,
              "CZovEdizDocPageNew::Fetch line=5248 fault.rc=%d,data_func=%s,recnumber=%d,load_data_number=%d",
              kRecordLimit, function.c_str(), static_cast<int>(m_FetchCount), static_cast<int>(m_LoadDataNumber));
        return kRecordLimit;
    }
    return 0;
}

int CZovEdizDocPageNew::MergeFetch() {
    LUMO_DUMP_SCOPE("CZovEdizDocPageNew::MergeFetch");
    RequireSession();
    // No download limit applies to merged records, and a nonzero code is returned without a fault
    // record.
    const unsigned rc = m_ResultTable.MergeFetch();
    if (rc == 0) {
        RaiseMaxCellLengths();
        ++m_FetchCount;
    }
    return static_cast<int>(rc);
}

int CZovEdizDocPageNew::EndFetch() {
    LUMO_DUMP_SCOPE("CZovEdizDocPageNew::EndFetch");
    // Has to run before Close, which sets m_FetchCount to 0 and would leave no records to take
    // over. The return value is 1 in every case and tells nothing about the fetch.
    m_ResultTable.EndFetch();
    TakeFetchedRecords();
    return 1;
}

int CZovEdizDocPageNew::MergeEndFetch() {
    LUMO_DUMP_SCOPE("CZovEdizDocPageNew::MergeEndFetch");
    m_ResultTable.MergeEndFetch();
    TakeFetchedRecords();
    return 1;
}

// The records fetched are the result's, read from the first.
void CZovEdizDocPageNew::TakeFetchedRecords() {
    // After 250 counted records the table is told it holds 250 and is asked for 250 starting at 0.
    m_ResultTable.SetRecNumber(static_cast<long>(m_FetchCount));
    m_ResultTable.WriteToMem(0, static_cast<long>(m_FetchCount));
}

int CZovEdizDocPageNew::Close() {
    LUMO_DUMP_SCOPE("CZovEdizDocPageNew::Close");
    m_ResultTable.CloseTBL();
    // Clearing the pointer after the delete lets Close run again, as when a failing step closes
    // and CreateCommandObject closes once more. The work table's name and the release list are
    // kept for later runs.
    delete m_pCommand;
    m_pCommand = nullptr;
    m_FetchCount = 0;
    m_TotalNumber = 0;
    return 1;
}

void CZovEdizDocPageNew::InvalidateExecution() {
    LUMO_DUMP_SCOPE("CZovEdizDocPageNew::InvalidateExecution");
    RequireSession();
    m_pSession->ClearServerMessage();
    // Only an opened result can be invalidated. The server message has already been cleared when
    // this refusal is thrown.
    if (m_ResultTable.IsTBLOpened() == 0)
        throw lumo::Refusal(kCodeNotOpen);
    Close();
}

// ---- Query type --------------------------------------------------------------------------------

void CZovEdizDocPageNew::SetQueryType(int type) {
    LUMO_DUMP_SCOPE("CZovEdizDocPageNew::SetQueryType");
    // The layout type may not change under an open result, so the page has to be closed first.
    if (m_ResultTable.IsTBLOpened() != 0)
        throw lumo::Refusal(kCodeResultOpen);
    switch (type) {
    case 0:
        m_Layout.SetLayoutType(0);
        return;
    case 1:
    case 2:
        if (DoCalculate() != 0)
            throw lumo::Refusal(kCodeCalculated);
        // The numbers cross over: query type 1 becomes layout type 2, and query type 2 becomes
        // layout type 1, the detail list for which CreateCommandObject makes a CQDEFSelCommand.
        m_Layout.SetLayoutType(type == 1 ? 2 : 1);
        return;
    default:
        throw lumo::Refusal(kCodeParam);
    }
}

// Called ahead of the first use of m_pSession in the steps above, which then use the pointer
// without testing it again.
void CZovEdizDocPageNew::RequireSession() const {
    if (m_pSession == nullptr)
        throw lumo::Refusal(kCodeNoSession);
}
