// CZovEdizDoc: the steps of a merged multi-page query and the server's data limits (docmerge.h).
//
// A document of two or more pages runs as one query: every page aggregates into its own work table,
// the merge command object has the server merge those tables into the document's merge work table
// (begin, calc, exec, part, category information, end), and then every page opens its share of the
// merged result in the one database-I/O transaction of the document's merged result reader and reads
// it record by record. Each step answers non-zero for done and 0 for failed, with the server's message
// in the session; Execute_Internal (docexec.cpp) turns a failure into its exception.
//
// The merge command object lives until the next Close, CreateMergeCommandObject or DeleteContents;
// the merge work table keeps its name for the document's life and is dropped with the document.
#include "docmerge.h"

#include <cmath>
#include <cstdlib>

#include "command/aggcommand.h"
#include "command/newclass.h"
#include "document/document.h"
#include "document/layout.h"
#include "objects/docpage.h"
#include "serveraccess/getinfo.h"
#include "session/apiresource.h"
#include "session/session.h"

namespace lum_document {

namespace {

constexpr long kMaxKilobytes = 2000000;
constexpr long kMaxRecords = 1000000;
constexpr long kBytesPerKilobyte = 1000;
constexpr int kDrillThroughKind = 5; // the client kind the drill-through functions serve

LUMCString EnvValue(CZovEdizSession* session, const char* name) {
    LUMCString value;
    CQDEIGetInfo().GetEnvValue(session->GetCVT(), session->GetRegMegPtr(), LUMCString(name), &value);
    return value;
}

long RangedNumber(const LUMCString& text, long maximum) {
    const long value = std::atol(text);
    return value < 0 || value > maximum ? 0 : value;
}

LUMCString Catalogue(CZovEdizSession* session, const char* id, const LUMCString& first = LUMCString(),
                     const LUMCString& second = LUMCString()) {
    return CQDEDApiResource::LUMAPI_LoadString(session->GetCVT(), id, first, second);
}

LUMCString Number(const char* format, double value) {
    LUMCString text;
    text.Format(format, value);
    return text;
}

LUMCString Number(long value) {
    LUMCString text;
    text.Format("%d", static_cast<int>(value));
    return text;
}

} // namespace

bool DataLimits::Refuses() const {
    return function == kDataFuncProhibit || function == kDataFuncProhibitDrillThrough;
}

bool DataLimits::Over(unsigned long count) const {
    return kind != LimitKind::kNone && count > limit;
}

DataLimits ReadDataLimits(CZovEdizSession* session, long recordSize) {
    DataLimits limits;
    limits.kilobytes = RangedNumber(EnvValue(session, "QD_MAX_DATA_KBYTE"), kMaxKilobytes);
    limits.records = RangedNumber(EnvValue(session, "QD_MAX_DATA_NUMBER"), kMaxRecords);
    limits.function = EnvValue(session, "QD_MAX_DATA_FUNC").bytes();
    limits.recordSize = recordSize;
    const bool drillThrough =
        limits.function == kDataFuncLimitDrillThrough || limits.function == kDataFuncProhibitDrillThrough;
    if (drillThrough && session->GetKestKind() != kDrillThroughKind)
        limits.function = kDataFuncNull;
    if (limits.function != kDataFuncProhibit && limits.function != kDataFuncLimitDrillThrough &&
        limits.function != kDataFuncProhibitDrillThrough)
        limits.function = kDataFuncNull;
    if (limits.kilobytes == 0 && limits.records == 0)
        limits.function = kDataFuncNull;

    if (limits.records != 0) {
        limits.limit = static_cast<unsigned long>(limits.records);
        limits.kind = LimitKind::kByNumber;
    }
    // A record size of 0 cannot turn kilobytes into records: the size limit then sets nothing.
    if (limits.kilobytes != 0 && recordSize != 0) {
        limits.limit = static_cast<unsigned long>(limits.kilobytes * kBytesPerKilobyte / recordSize);
        limits.kind = LimitKind::kBySize;
        if (limits.records != 0 && static_cast<unsigned long>(limits.records) < limits.limit) {
            limits.limit = static_cast<unsigned long>(limits.records);
            limits.kind = LimitKind::kByNumber;
        }
    }
    return limits;
}

LUMCString OverLimitMessage(CZovEdizSession* session, const DataLimits& limits, long count) {
    LUMCString first;
    LUMCString second;
    if (limits.kind == LimitKind::kBySize) {
        const double estimated = static_cast<double>(count) * static_cast<double>(limits.recordSize);
        first = Catalogue(session, "LUM45046I", Number(limits.kilobytes));
        second = Catalogue(session, "LUM45043I", Number("%.0f", std::ceil(estimated / 1000.0))) +
                 Catalogue(session, "LUM45044I", Number(count), Number(limits.recordSize));
    } else {
        first = Catalogue(session, "LUM45047I", Number(static_cast<long>(limits.limit)));
        second = Catalogue(session, "LUM45045I", Number(count));
    }
    return Catalogue(session, "LUM45040I") + "\n\n  " + first + "\n  " + second + "\n\n" +
           Catalogue(session, "LUM45041I");
}

} // namespace lum_document

namespace {

CZovEdizDocPageNew* PageOf(void* slot) {
    return static_cast<CZovEdizDocPageNew*>(slot);
}

constexpr int kDetailListLayout = 1;

} // namespace

// ---- Merge steps --------------------------------------------------------------------------------

void CZovEdizDoc::CreateMergeCommandObject() {
    m_MergeStartTime = LUMCTime::GetTickCount();
    Close();
    CZovEdizDocPageNew* page = GetActiveDocument();
    if (page == nullptr || page->GetLayoutObject()->GetLayoutType() == kDetailListLayout)
        return;
    m_pMergeCommand = new CQDESAggCommand;
    if (m_MergeTableName.IsEmpty()) {
        m_pMergeCommand->GetAggTableName(&m_MergeTableName);
        M_AddReleaseTableList(m_MergeTableName);
    } else {
        m_pMergeCommand->SetAggTableName(m_MergeTableName);
    }
}

int CZovEdizDoc::BeginMerge() {
    if (m_pMergeCommand == nullptr || m_pSession == nullptr)
        return 0;
    if (m_pMergeCommand->BeginMerge(m_pSession, this) == 0)
        return 0;
    return m_pMergeCommand->m_merge.BeginMergeAgg(m_pSession->GetCVT(), m_pSession->GetRegMegPtr(),
                                                  GetDocumentPageNumber());
}

int CZovEdizDoc::CalcMerge() {
    return m_pMergeCommand == nullptr ? 0 : m_pMergeCommand->CalcMerge();
}

int CZovEdizDoc::ExecMerge() {
    if (m_pMergeCommand == nullptr)
        return 0;
    CQDEZNewClass::TextList tables;
    for (void* slot : m_DocPageArray)
        tables.Add(PageOf(slot)->GetWorkTableName());
    m_DocTime = LUMCTime::GetTickCount();
    return m_pMergeCommand->ExecMerge(tables);
}

int CZovEdizDoc::PartMerge() {
    return m_pMergeCommand == nullptr ? 0 : m_pMergeCommand->PartMerge(m_MergeTableName);
}

int CZovEdizDoc::MakeCategoryInfoMerge() {
    for (void* slot : m_DocPageArray) {
        CZovEdizDocPageNew* page = PageOf(slot);
        CQDEZNewClass* command = page->GetAggCommandObject();
        if (command == nullptr || command->MakeCategoryInfo(page) == 0)
            return 0;
    }
    return 1;
}

int CZovEdizDoc::EndMerge() {
    m_TimeSpan = static_cast<std::int32_t>(LUMCTime::GetTickCount().GetTime() - m_MergeStartTime.GetTime());
    if (m_pMergeCommand == nullptr)
        return 0;
    if (m_pSession != nullptr)
        m_pMergeCommand->m_merge.FreeMergeAgg(m_pSession->GetCVT(), m_pSession->GetRegMegPtr());
    return m_pMergeCommand->EndMerge();
}

int CZovEdizDoc::MergeBeginTran() {
    return static_cast<int>(m_MergeTBLServer.MergeBeginTran(m_pSession));
}

void CZovEdizDoc::MergeEndTran() {
    m_MergeTBLServer.MergeEndTran(m_pSession);
}

int CZovEdizDoc::MergeFetch() {
    int result = 2;
    for (void* slot : m_DocPageArray) {
        result = PageOf(slot)->MergeFetch();
        if (result != 0 && result != 2)
            return result;
    }
    return result;
}

// 1 when the server confirmed the end of the merged read's transaction, else 0: a lost connection
// there must fail the run, not pass for the end of the data.
int CZovEdizDoc::MergeEndFetch() {
    for (void* slot : m_DocPageArray)
        PageOf(slot)->MergeEndFetch();
    return m_MergeTBLServer.MergeEndTran(m_pSession) == 0 ? 1 : 0;
}
