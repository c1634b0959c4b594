// CQDEZNewClass: the key counter, the neutral defaults of every slot, the total and subtotal labels,
// the merge control words of a multi-page document, the run-time estimate and the mart schemas; and
// the way every command object of this library runs a work-table command on its session.
//
// Only the key counter is shared between threads; it is guarded by one lock that exists from the
// library's load. The cancel words of the execution-state block are atomic words of the session,
// written by a cancelling thread while the session polls them (WaitSentCommand).
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <mutex>

#include "command/newclass.h"
#include "lumcmfc_convert.h"
#include "newclass_internal.h"
#include "session/apiresource.h"
#include "session/session.h"

namespace lumz {
namespace {

// The lock around the key counter (a plain mutex is constant-initialised: it stands before any
// static constructor of another library can build a command object).
std::mutex g_keyLock;

constexpr char kAggTablePrefix[] = "LUMAGGA";
constexpr char kTotalMessage[] = "LUM45002I";
constexpr char kSubTotalMessage[] = "LUM45003I";

constexpr char kMergeCalc[] = "LUMIMZ CALC";
constexpr char kMergePart[] = "LUMIMZ PART ";
constexpr char kMergeEnd[] = "LUMIMZ END";

// The estimate: records per unit of work, the factor of a join over several schemas (5 / 2), and the
// shortest estimate in seconds.
constexpr uint64_t kRecordsPerUnit = 20000;
constexpr uint64_t kJoinFactorNumerator = 5;
constexpr uint64_t kJoinFactorDenominator = 2;
constexpr uint64_t kShortestEstimate = 60;
constexpr uint64_t kMostCount = std::numeric_limits<uint32_t>::max();

// The stored label, or the catalogue's text loaded into it on the first read that has a session.
LUMCString Label(LUMCString* stored, CZovEdizSession* session, const char* messageId) {
    if (stored->IsEmpty() && session != nullptr)
        *stored = CQDEDApiResource::LUMAPI_LoadString(session->GetCVT(), messageId, "", "");
    return *stored;
}

bool SameText(const LUMCString& left, const LUMCString& right) {
    return std::strcmp(left, right) == 0;
}

} // namespace

int RunControlWord(CZovEdizSession* session, const char* word) {
    if (session == nullptr)
        return 0;
    long count = 0;
    return session->ExecuteCommand(word, &count, "", "") == 0 ? 1 : 0;
}

bool IsAsynchronous(CZovEdizSession* session) {
    return session->GetExecStatePtr()->asyncMode.load() != 0;
}

int WaitForSentCommand(CZovEdizSession* session) {
    return session->WaitSentCommand() == 0 ? 1 : 0;
}

RunOutcome RunWorkCommand(CZovEdizSession* session, const char* command, const char* schema, const char* table) {
    if (session == nullptr)
        return RunOutcome::kNotStarted;
    if (!IsAsynchronous(session)) {
        long count = 0;
        return session->ExecuteCommand(command, &count, schema, table) == 0 ? RunOutcome::kDone
                                                                            : RunOutcome::kNotStarted;
    }
    if (session->SendCommand(command, schema, table) != 0)
        return RunOutcome::kNotStarted;
    return WaitForSentCommand(session) == 1 ? RunOutcome::kDone : RunOutcome::kWaitFailed;
}

void DropWorkTable(CZovEdizSession* session, const char* schema, const char* table) {
    long count = 0;
    session->ExecuteCommand("", &count, schema, table);
}

LUMCString MergeStatement(const CQDEZNewClass::TextList& tables, const LUMCString& target) {
    LUMCString from;
    LUMCString keys;
    for (int i = 0; i < tables.GetSize(); ++i) {
        if (i > 0) {
            from += ",";
            keys += ",";
        }
        from += tables.GetAt(i);
        keys += "ORD";
    }
    return "MERGE * FROM " + from + " INTO " + target + " WITH KEY(" + keys + ") VALUE(MAX) TYPE 14 ";
}

} // namespace lumz

using namespace lumz;

uint32_t CQDEZNewClass::m_aggcount = 0;

CQDEZNewClass::CQDEZNewClass() {
    std::lock_guard<std::mutex> lock(g_keyLock);
    m_keyid = ++m_aggcount; // unsigned: 4294967295 is followed by 0
    m_opened = 0;
    m_agginfo = 0;
    m_inrecnum = 0;
    m_session = nullptr;
    MakeAggTableName();
    m_totalstring = "";
    m_subtotalstring = "";
    m_headinfotable = "";
    m_pageindex = 0;
    m_beginmerge = 0;
}

CQDEZNewClass::~CQDEZNewClass() = default;

// ---- The neutral defaults of the slots ------------------------------------------------------------

int CQDEZNewClass::Open(int*, CZovEdizSession*, CZovEdizDocPageNew*) {
    return 0;
}
long CQDEZNewClass::GetNumCate(COLTYPE, unsigned int) {
    return -1;
}
unsigned int CQDEZNewClass::GetTextCate(COLTYPE, unsigned int, unsigned int, LUMCString*) {
    return 0;
}
unsigned int CQDEZNewClass::GetNthFld(COLTYPE) {
    return 0;
}
int CQDEZNewClass::GetFnumber(CQDETBLServer*, int, long*) {
    return 0;
}
int CQDEZNewClass::MakeSelectCommand(TextList*, TextList*, LUMCString*, int, int) {
    return 0;
}
int CQDEZNewClass::MakeSelectCommandForMerge(TextList*, TextList*, LUMCString*, int) {
    return 0;
}
long CQDEZNewClass::GetInRecNumber() const {
    return m_inrecnum;
}
unsigned int CQDEZNewClass::GetNumHeadPtn() const {
    return 0;
}
unsigned int CQDEZNewClass::GetIdHeadCate(long, long) {
    return std::numeric_limits<unsigned int>::max(); // the -1 of "no category"
}
void CQDEZNewClass::Close() {}
int CQDEZNewClass::IsOpened() const {
    return m_opened;
}
unsigned int CQDEZNewClass::GetTotalTextCate(COLTYPE, unsigned int, unsigned int, LUMCString*) {
    return 0;
}
int CQDEZNewClass::SetResultColInfo(CStringArray&, CStringArray&) {
    return 0;
}
int CQDEZNewClass::SetResultColInfo(TextList&, TextList&) {
    return 0;
}
LUMCString CQDEZNewClass::GetSelectCommand() {
    return LUMCString();
}
void CQDEZNewClass::GetDB(CStringArray*) {}
void CQDEZNewClass::GetDB(TextList*) {}

void CQDEZNewClass::MakeAggTableName() {
    m_aggtablename.Format("%s%u", kAggTablePrefix, GetKeyId());
}
void CQDEZNewClass::GetAggTableName(CString* name) {
    LUMCString engine;
    GetAggTableName(&engine);
    LumcToMfc(engine, name);
}
void CQDEZNewClass::GetAggTableName(LUMCString* name) {
    *name = m_aggtablename;
}
void CQDEZNewClass::SetAggTableName(const CString& name) {
    SetAggTableName(MfcToLumc(name));
}
void CQDEZNewClass::SetAggTableName(const LUMCString& name) {
    m_aggtablename = name;
}

int CQDEZNewClass::GetDrillFld(COLTYPE, int, CString*) {
    return 0;
}
int CQDEZNewClass::GetDrillFld(COLTYPE, int, LUMCString*) {
    return 0;
}
int CQDEZNewClass::GetDrillLvl(COLTYPE, int, int*) {
    return 0;
}
CQDEICommand* CQDEZNewClass::GetCommandPtr() {
    return nullptr;
}
CQDEZNewClass::PointerList* CQDEZNewClass::GetHeadInfo() {
    return nullptr;
}
CQDEZNewClass::NumberList* CQDEZNewClass::GetSuppInfo() {
    return nullptr;
}
unsigned int CQDEZNewClass::GetKeyId() {
    return m_keyid;
}
void CQDEZNewClass::GetHeadForEssbase(CStringArray*, CStringArray*) {}
void CQDEZNewClass::GetHeadForEssbase(TextList*, TextList*) {}
LUMCString CQDEZNewClass::GetSelectCommandForChartLoomix() {
    return LUMCString();
}
void CQDEZNewClass::GetParentTableArray(CStringArray*) {}
void CQDEZNewClass::GetParentTableArray(TextList*) {}
int CQDEZNewClass::GetColPath(COLTYPE, int, CString*) {
    return 0;
}
int CQDEZNewClass::GetColPath(COLTYPE, int, LUMCString*) {
    return 0;
}
void* CQDEZNewClass::GetCmdPtr() {
    return nullptr;
}
void CQDEZNewClass::GetMergeTableList(TextList* tables) {
    if (tables != nullptr)
        *tables = m_mergetables;
}
void CQDEZNewClass::SetSession(CZovEdizSession* session) {
    m_session = session;
}
CZovEdizSession* CQDEZNewClass::GetSession() {
    return m_session;
}
void CQDEZNewClass::SetTotalString(LUMCString& text) {
    m_totalstring = text;
}
void CQDEZNewClass::SetSubTotalString(LUMCString& text) {
    m_subtotalstring = text;
}
// Without a session there is no catalogue to ask: the stored (empty) text is the answer.
LUMCString CQDEZNewClass::GetTotalString() {
    return Label(&m_totalstring, m_session, kTotalMessage);
}
LUMCString CQDEZNewClass::GetSubTotalString() {
    return Label(&m_subtotalstring, m_session, kSubTotalMessage);
}
LUMCString CQDEZNewClass::GetSelectCommandForMart() {
    return LUMCString();
}
LUMCString CQDEZNewClass::GetFromSchemaForMart() {
    TextList schemas;
    GetDB(&schemas);
    TextList kept;
    for (int i = 0; i < schemas.GetSize(); ++i) {
        const LUMCString& schema = schemas.GetAt(i);
        const bool seen =
            std::any_of(kept.begin(), kept.end(), [&](const LUMCString& k) { return SameText(k, schema); });
        if (!seen)
            kept.Add(schema);
    }
    LUMCString joined;
    for (int i = 0; i < kept.GetSize(); ++i) {
        if (i > 0)
            joined += ",";
        joined += kept.GetAt(i);
    }
    return joined;
}
void CQDEZNewClass::SetFivtString(LUMCString) {}
LUMCString CQDEZNewClass::GetSelectCommandForFlowInspector() {
    return LUMCString();
}
void CQDEZNewClass::GetColumnNames(TextList*) {}
int CQDEZNewClass::MakeCategoryInfo(CZovEdizDocPageNew*) {
    return 1;
}

// ---- Plain operations -----------------------------------------------------------------------------

void CQDEZNewClass::SetPageIndex(int index) {
    m_pageindex = index;
}
int CQDEZNewClass::GetPageIndex() {
    return m_pageindex;
}
void CQDEZNewClass::SetHeadInfoTable(LUMCString table) {
    m_headinfotable = table;
}
LUMCString CQDEZNewClass::GetHeadInfoTable() {
    return m_headinfotable;
}
int CQDEZNewClass::DoBeginMerge() {
    return m_beginmerge;
}
void CQDEZNewClass::AddMergeTable(const char* table) {
    m_mergetables.Add(LUMCString(table));
}
void CQDEZNewClass::ClearMergeTables() {
    m_mergetables.RemoveAll();
}

// ---- The multi-page merge ---------------------------------------------------------------------------
// A step without a session has nobody to send to: it fails (0) before anything else.

int CQDEZNewClass::CalcMerge() {
    if (m_session == nullptr)
        return 0;
    m_session->ClearServerMessage();
    return RunControlWord(m_session, kMergeCalc);
}

// The document passes the object's own table name; the word names it from the object whatever the
// argument says.
int CQDEZNewClass::PartMerge(LUMCString) {
    LUMCString table;
    GetAggTableName(&table);
    return RunControlWord(m_session, LUMCString(kMergePart) + table);
}
int CQDEZNewClass::PartMerge(CString table) {
    return PartMerge(MfcToLumc(table));
}

int CQDEZNewClass::ExecMerge(TextList& tables) {
    if (m_session == nullptr)
        return 0;
    LUMCString target;
    GetAggTableName(&target);
    const LUMCString statement = MergeStatement(tables, target);
    m_session->ClearServerMessage();
    return RunWorkCommand(m_session, statement, kWorkSchema, target) == RunOutcome::kDone ? 1 : 0;
}
int CQDEZNewClass::ExecMerge(CStringArray& tables) {
    TextList engine;
    MfcToLumc(tables, &engine);
    return ExecMerge(engine);
}

// The merge state ends here whatever the server answers.
int CQDEZNewClass::EndMerge() {
    m_beginmerge = 0;
    return RunControlWord(m_session, kMergeEnd);
}

// ---- The run-time estimate --------------------------------------------------------------------------
// A table's count is taken from the server's list of work tables when the list has it complete (both
// state words 1), else asked for alone. Counts arrive as 32-bit numbers: the list's unsigned, the
// single answer's signed, where a negative count counts as none. The sum stops at the largest 32-bit
// count instead of wrapping, which would make a very large run look short.
int CQDEZNewClass::GetEstimate(TextList& schemas, TextList& tables, int weight) {
    if (m_session == nullptr)
        return 0;
    void* cv = m_session->GetCVT();
    CQDEDRegisterMessage* messages = m_session->GetRegMegPtr();
    CQDEICommand command;
    TextList existingSchemas, existingTables, existingText3, existingText4;
    CQDEICommand::IdList existingState1, existingState2, existingCounts;
    command.GetExistingTempTable(cv, messages, &existingSchemas, &existingTables, &existingText3, &existingText4,
                                 &existingState1, &existingState2, &existingCounts);

    uint64_t sum = 0;
    uint64_t largest = 0;
    for (int i = 0; i < schemas.GetSize(); ++i) {
        const LUMCString& schema = schemas.GetAt(i);
        const LUMCString table = i < tables.GetSize() ? tables.GetAt(i) : LUMCString();
        uint64_t count = 0;
        bool listed = false;
        for (int j = 0; j < existingSchemas.GetSize() && !listed; ++j) {
            if (SameText(existingSchemas.GetAt(j), schema) && SameText(existingTables.GetAt(j), table) &&
                existingState1.GetAt(j) == 1 && existingState2.GetAt(j) == 1) {
                count = std::min<uint64_t>(existingCounts.GetAt(j), kMostCount);
                listed = true;
            }
        }
        if (!listed) {
            int32_t exists = 0;
            int32_t state = 0;
            int32_t records = 0;
            if (command.GetTableRecNum(cv, messages, schema, table, &exists, &state, &records) == 0)
                return 0;
            if (exists == 0)
                continue;
            count = records < 0 ? 0 : static_cast<uint64_t>(records);
        }
        sum = std::min(sum + count, kMostCount);
        largest = std::max(largest, count);
    }

    uint64_t seconds = 0;
    if (largest != 0) {
        uint64_t base = std::max<uint64_t>(sum / kRecordsPerUnit, 1);
        if (schemas.GetSize() > 1)
            base = base * kJoinFactorNumerator / kJoinFactorDenominator;
        const uint64_t perHead = std::max<uint64_t>(largest / kRecordsPerUnit, 1);
        const uint64_t heads = weight > 0 ? static_cast<uint64_t>(weight) : 0;
        seconds = std::min(std::max(base + perHead * heads, kShortestEstimate), kMostCount);
    }
    KEST_EXECSTATE_STRUCT* state = m_session->GetExecStatePtr();
    state->word9.store(static_cast<int32_t>(seconds / 3600));
    state->word10.store(static_cast<int32_t>(seconds % 3600 / 60));
    state->word11.store(static_cast<int32_t>(seconds % 60));
    return 1;
}
