// CZovEdizDoc: execution of the document (document/document.h): Execute with the checks before a run,
// the single-page run through the active page and the merged run of two or more pages within the
// server's data limits (docmerge.h), the download in rounds, its end, the invalidation of results,
// the cancel from a second thread, and the step-by-step interface of the active page.
//
// Execute and DownLoadData hold the session's gate for their whole run; CancelExecute passes no gate
// and only sets the atomic flags of the session's execution-state block, which the executing thread
// polls. After a refusal at a limit the document is closed, so nothing half-read remains; after a
// failed merged run the server's merge or the merged transaction is ended first.
#include <algorithm>
#include <cstdint>
#include <string>

#include "command/newclass.h"
#include "docframe.h"
#include "docmerge.h"
#include "document/document.h"
#include "document/layout.h"
#include "document/lists.h"
#include "lumcmfc_convert.h"
#include "objects/adminpoint.h"
#include "objects/datadetailobject.h"
#include "objects/displaycolumn.h"
#include "objects/docpage.h"
#include "session/apiresource.h"
#include "session/apitrace.h"
#include "session/exception.h"
#include "session/session.h"

using lum_document::DataLimits;
using lum_document::DocFrame;
using lum_document::RewrapRule;

namespace {

constexpr int kCodeBadMode = 10;   // KEST_ERROR_OPEN
constexpr int kCodeNoData = 11;    // KEST_ERROR_CATALOG
constexpr int kCodeExecCmd = 12;   // KEST_ERROR_EXECMD
constexpr int kCodeExecute = 13;   // KEST_ERROR_EXECUTE: no active page, no open result
constexpr int kCodeDownload = 14;  // KEST_ERROR_DOWNLOAD
constexpr int kCodeInternal = 128; // internal error
// Returned by OpenTable when there is no active page, where the other step methods return 0.
constexpr unsigned kNoActivePageTable = 22;

constexpr unsigned long kTextDataType = 8;       // database type of a text-data table
constexpr unsigned short kFrequencyForm = 0x107; // FREQ(*)
constexpr unsigned short kTextDataOption = 0x40; // second option word: text data on a cross table
constexpr int kConditionUndecided = 2;           // a true/false setting that cannot run all-AND
constexpr int kQueryTypeDetail = 2;              // query type of a detail list: no data limits
// MergeFetch answers 0 for a record read and this value once the records are used up; the loops
// below take anything else as a failure.
constexpr int kFetchEnd = 2;
constexpr char kExecuteMessageId[] = "LUM45091I";

// The page array stores untyped pointers, so this cast is right only while every slot holds a
// CZovEdizDocPageNew pointer. Every walk over the array in this code goes through here.
CZovEdizDocPageNew* PageOf(void* slot) {
    return static_cast<CZovEdizDocPageNew*>(slot);
}

CQDEPDataListNew* DataArea(CZovEdizDocPageNew* page) {
    return page->GetLayoutObject()->GetDataList();
}

// True as soon as one data item has the text-data type. The item pointer is preset to null and
// tested, so a position for which the list gives no object is passed over.
bool HasTextData(CZovEdizDocPageNew* page) {
    CQDEPDataListNew* data = DataArea(page);
    for (int i = 0; i < data->GetCount(); ++i) {
        CQDELDataDetailObjectNew* item = nullptr;
        data->GetObjectA(i, &item);
        if (item != nullptr && item->GetDBType() == kTextDataType)
            return true;
    }
    return false;
}

// A page the text data leaves nothing to aggregate by: a cross table without heads whose data items
// are all expressions or frequency counts.
bool NothingToAggregate(CZovEdizDocPageNew* page) {
    CQDEPLayoutNew* layout = page->GetLayoutObject();
    const int type = layout->GetLayoutType();
    // Only layout type 0, or type 2 with the text-data option set, can fail this test; every other
    // layout passes before its heads and data items are looked at.
    if (!(type == 0 || (type == 2 && (layout->GetOptionInf2() & kTextDataOption) != 0)))
        return false;
    if (layout->GetColumnList()->GetCount() != 0 || layout->GetRowList()->GetCount() != 0)
        return false;
    CQDEPDataListNew* data = DataArea(page);
    for (int i = 0; i < data->GetCount(); ++i) {
        CQDELDataDetailObjectNew* item = nullptr;
        data->GetObjectA(i, &item);
        // One item that is neither an expression nor FREQ(*) is enough to aggregate by. An empty
        // data list has no such item and so counts as nothing to aggregate.
        if (item != nullptr && !item->IsExpDataItem() && item->GetForm() != kFrequencyForm)
            return false;
    }
    return true;
}

// Finds a condition whose true/false setting is undecided, but only where the condition list
// reports all-AND; without that the settings are not read at all.
bool UndecidedAllAnd(CZovEdizDocPageNew* page) {
    CQDEPCondListNew* conditions = page->GetLayoutObject()->GetCondList();
    if (conditions->IsAllAnd2() == 0)
        return false;
    for (int i = 0; i < conditions->GetCount(); ++i) {
        CZovedizObject* entry = nullptr;
        int kind = 0;
        // The list returns the entry together with its kind, and the kind alone decides which cast
        // is valid. A kind that matches neither branch leaves the setting at 0 and so cannot cause
        // a refusal.
        conditions->GetObjectA(i, &entry, &kind);
        int setting = 0;
        if (kind == static_cast<int>(CQDEPCondListNew::kKindDataItem)) {
            setting = static_cast<CQDELDataDetailObjectNew*>(entry)->GetCondTrueFalse();
        } else if (kind == static_cast<int>(CQDEPCondListNew::kKindDisplay)) {
            CQDELAdminPointObjectNew* point = static_cast<CQDELDisprayColObjectNew*>(entry)->GetAdmitOb();
            // A display column may have no control point attached; it then counts as setting 0,
            // which is not undecided.
            setting = point == nullptr ? 0 : point->GetCondTrueFalse();
        }
        if (setting == kConditionUndecided)
            return true;
    }
    return false;
}

LUMCString CatalogueText(CZovEdizSession* session, const char* id) {
    return CQDEDApiResource::LUMAPI_LoadString(session->GetCVT(), id, "", "");
}

// Exit C of a merged run: an internal failure when the page's command was not built, else the
// server's refusal.
[[noreturn]] void FailMergedRun(CZovEdizSession* session, int status) {
    // Status 1 means the page's command was built, so the refusal came from the server and its
    // message is thrown. Any other value is put in front of the session's own error: status 3 with
    // code 120 gives "Internal Error (3:120) - " and the text. Callers must finish their cleanup
    // first, since this does not return.
    if (status != 1) {
        int code = 0;
        LUMCString text;
        session->GetInternalErrorInfo(&code, &text);
        LUMCString message;
        message.Format("Internal Error (%d:%d) - %s", status, code, static_cast<const char*>(text));
        throw CZovEdizException(static_cast<const char*>(message), false, kCodeInternal);
    }
    throw CZovEdizException(session->GetServerMessage(), true, kCodeExecCmd);
}

// Bytes of one merged record in the local result files: each page's record with a two-byte
// indicator per column.
long MergedRecordSize(LUMCArray<void*, void*>& pages) {
    // Two pages with records of 100 and 60 bytes and 4 and 3 columns give (100 + 8) + (60 + 6) =
    // 174 bytes. Both Execute and the download pass this sum to ReadDataLimits, so the two measure
    // a merged record alike.
    long size = 0;
    for (void* slot : pages) {
        CQDETBLServer* table = PageOf(slot)->GetTableObject();
        size += table->GetRecLength() + 2 * table->GetColNumber();
    }
    return size;
}

} // namespace

// ---- Execute ------------------------------------------------------------------------------------

void CZovEdizDoc::Execute(int* recordCount, int mode) {
    DocFrame frame(this, m_pSession, lum_document::kDocExecute, "Execute");
    frame.Enter("(" KEST_TRACE_PTR ",%d)", KestTracePointer(recordCount), mode);
    frame.CheckSession();
    // The session and the active page are checked before the gate is taken, so these two refusals
    // do not wait for it. Execute_Internal checks both again once inside.
    if (GetActiveDocument() == nullptr)
        throw CZovEdizException("", false, kCodeExecute);
    frame.Info("LAYOUT type=%d,page=%d,data=%d,cond1=%d,side=%d,head=%d,cond2=%d", GetQueryType(),
               GetDocumentPageNumber(), GetDataItemNumber(4), GetDataItemNumber(3), GetControlPointNumber(1),
               GetControlPointNumber(2), GetControlPointNumber(3));
    frame.Gated(RewrapRule::kA, kExecuteMessageId, [&] { Execute_Internal(recordCount, mode); });
    frame.Exit("%s", "");
}

// Does the run inside the gate that Execute holds. All pages are checked first, then one page runs
// through its own Execute, while two or more go through the merge: build and run each page's
// command, combine them, open the merged result and, in mode 0, read it to the end.
void CZovEdizDoc::Execute_Internal(int* recordCount, int mode) {
    KestApiTrace(nullptr, this, KEST_TRACE_START_FUNCTION, lum_document::kDocExecute,
                 "CZovEdizDoc::Execute_Internal ENTER", "%s", "Internal");
    DocFrame frame(this, m_pSession, lum_document::kDocExecute, "Execute_Internal");
    frame.Start("Internal(" KEST_TRACE_PTR ",%d)", KestTracePointer(recordCount), mode);
    DocFrame(this, m_pSession, lum_document::kDocExecute, "Execute").CheckSession();
    CZovEdizDocPageNew* active = GetActiveDocument();
    if (active == nullptr)
        throw CZovEdizException("", false, kCodeExecute);
    const int queryType = active->GetQueryType();
    frame.Info("Query Type:%d", queryType);

    // Text data found on a page holds for every later page of the document.
    bool textData = false;
    for (void* slot : m_DocPageArray) {
        CZovEdizDocPageNew* page = PageOf(slot);
        // The flag is kept across rounds, so page order matters: with text data on page 1, a page
        // 2 without any is still refused if it has no heads and only FREQ(*) items. In the reverse
        // order the FREQ(*) page is passed before the flag is set.
        textData = textData || HasTextData(page);
        if (textData && NothingToAggregate(page))
            throw CZovEdizException(CatalogueText(m_pSession, "LUM46003"), false, kCodeExecCmd);
        if (UndecidedAllAnd(page))
            throw CZovEdizException(CatalogueText(m_pSession, "LUM45112I"), false, kCodeExecCmd);
    }
    // Reached only when every page has passed the checks, so a refused document leaves the
    // session's execute status and the pages' table objects untouched.
    m_pSession->SetDefaultExecuteStatus();
    for (void* slot : m_DocPageArray)
        PageOf(slot)->GetTableObject()->SetQueryType(PageOf(slot)->GetQueryType());

    if (GetDocumentPageNumber() <= 1) {
        frame.Info("%s", "Single Sheet Query");
        try {
            active->Execute(recordCount, mode);
        } catch (const CZovEdizException& caught) {
            // The execute status goes back to its default on failure as well as on success. It
            // must happen before the throw, because the reset after the try block is then not
            // reached.
            m_pSession->SetDefaultExecuteStatus();
            throw lum_document::Rewrapped(caught, RewrapRule::kB, m_pSession, nullptr);
        }
        m_pSession->SetDefaultExecuteStatus();
        frame.Exit("%s", "Internal");
        return;
    }

    frame.Info("%s", "Multi Sheet Query");
    frame.ClearServerMessage();
    CZovEdizDocPageNew* first = PageOf(m_DocPageArray[0]);
    // A merged run starts only if the first page has layout type 0; the test comes before the
    // merge command exists, so there is nothing to undo.
    if (first->GetLayoutObject()->GetLayoutType() != 0)
        throw CZovEdizException("", false, kCodeExecute);
    CreateMergeCommandObject();
    int status = 1;
    // If the merge did not begin there is none to end, so this exit skips EndMerge, unlike the
    // failures that follow it.
    if (BeginMerge() == 0)
        FailMergedRun(m_pSession, status);
    // The way out while the server's merge is open: end it, then throw. Status is captured by
    // reference, so the value the failing page has just written decides between an internal error
    // and the server's refusal.
    auto exitA = [&] {
        EndMerge();
        FailMergedRun(m_pSession, status);
    };
    for (void* slot : m_DocPageArray) {
        CZovEdizDocPageNew* page = PageOf(slot);
        page->CreateCommandObject();
        // Set back to 1 for each page, so a different value afterwards can only come from this
        // page's CreateAndExec.
        status = 1;
        if (page->CreateAndExec(&status) == 0 || status != 1)
            exitA();
    }
    // The four steps run in this order and the first that returns 0 stops the rest. Status is
    // still 1 here, so the failure is reported with the server's message.
    if (CalcMerge() == 0 || ExecMerge() == 0 || PartMerge() == 0 || MakeCategoryInfoMerge() == 0)
        exitA();
    // The merge must be closed before the transaction for the merged result begins. When EndMerge
    // itself fails it is not called a second time.
    if (EndMerge() == 0)
        FailMergedRun(m_pSession, status);
    if (MergeBeginTran() == 99)
        FailMergedRun(m_pSession, status);
    // Every page adds its share of the merged SELECT to the same lists and text.
    StringArray databases;
    StringArray tables;
    LUMCString select;
    for (void* slot : m_DocPageArray) {
        CZovEdizDocPageNew* page = PageOf(slot);
        // The two calls report failure in opposite ways: MakeSelectMerge with 0, MergeOpenTable
        // with anything but 0. Each open receives what has been gathered so far, the first page
        // its own share, the second the shares of both.
        if (page->MakeSelectMerge(&databases, &tables, &select) == 0 ||
            page->MergeOpenTable(databases, tables, select, 1) != 0) {
            // The transaction has to end here, before the throw, since FailMergedRun does not come
            // back.
            MergeEndTran();
            FailMergedRun(m_pSession, status);
        }
    }
    // Mode 0 reads all records now. With any other mode the merged result stays open and the
    // caller fetches it in rounds through DownLoadData.
    if (mode == 0) {
        const DataLimits limits = lum_document::ReadDataLimits(m_pSession, MergedRecordSize(m_DocPageArray));
        const long count = active->GetNumRec();
        // A negative count is one the server did not give: nothing to hold against a limit.
        if (queryType != kQueryTypeDetail && limits.function != lum_document::kDataFuncNull &&
            limits.function != lum_document::kDataFuncLimitDrillThrough && count >= 0 &&
            limits.Over(static_cast<unsigned long>(count))) {
            const LUMCString message = lum_document::OverLimitMessage(m_pSession, limits, count);
            Close();
            throw CZovEdizException(static_cast<const char*>(message), false, kCodeDownload);
        }
        int result = 0;
        do {
            result = MergeFetch();
        } while (result == 0);
        // MergeEndFetch stands first in the condition so that the fetch is ended even when the
        // loop stopped on an error.
        if (MergeEndFetch() == 0 || result != kFetchEnd)
            throw CZovEdizException(m_pSession->GetServerMessage(), true, kCodeDownload);
    }
    // The caller may pass null if it does not want the count. A negative count is handed on
    // unchanged.
    if (recordCount != nullptr)
        *recordCount = static_cast<int>(active->GetNumRec());
}

// ---- Download -----------------------------------------------------------------------------------

int CZovEdizDoc::DownLoadData(int count) {
    DocFrame frame(this, m_pSession, lum_document::kDocDownLoadData, "DownLoadData");
    return frame.Gated(RewrapRule::kB, nullptr, [&] { return DownLoadData_Internal(count); });
}

// Fetches up to count records and returns how many this call read. A single page does its own
// download; the merged path needs at least one data item and a table left open by an earlier
// Execute.
int CZovEdizDoc::DownLoadData_Internal(int count) {
    DocFrame frame(this, m_pSession, lum_document::kDocDownLoadData, "DownLoadData");
    frame.Enter("(%d)", count);
    frame.CheckSession();
    CZovEdizDocPageNew* active = GetActiveDocument();
    if (active == nullptr)
        throw CZovEdizException("", false, kCodeExecute);
    if (GetDocumentPageNumber() <= 1) {
        frame.Exit("%s", "");
        return frame.Rewrapping(RewrapRule::kB, nullptr, [&] { return active->DownLoadData(count); });
    }
    frame.ClearServerMessage();
    if (GetDataItemNumber(4) == 0)
        throw CZovEdizException("", false, kCodeNoData);
    CQDETBLServer* reader = active->GetTableObject();
    if (reader->IsTBLOpened() == 0)
        throw CZovEdizException("", false, kCodeExecute);
    const DataLimits limits = lum_document::ReadDataLimits(m_pSession, MergedRecordSize(m_DocPageArray));
    const long records = active->GetNumRec();
    const int queryType = active->GetQueryType();
    int i = 0;
    // A count of 0 or less fetches nothing and returns 0.
    while (i < count) {
        const int result = MergeFetch();
        // The number read so far covers the whole download, not just this call, so the limit holds
        // across rounds. The table is asked only while it is still open; after a fetch that left
        // it closed the number is taken as 0.
        const unsigned long read =
            reader->IsTBLOpened() == 0 ? 0 : static_cast<unsigned long>(reader->GetDownLoadNumber());
        // The limit is tested before the fetch result, so it takes precedence even when this fetch
        // also reported the end.
        if (limits.function != lum_document::kDataFuncNull && limits.Over(read) && queryType != kQueryTypeDetail) {
            if (limits.Refuses()) {
                const LUMCString message = lum_document::OverLimitMessage(m_pSession, limits, records);
                Close();
                throw CZovEdizException(static_cast<const char*>(message), false, kCodeDownload);
            }
            // The record that crossed the limit is not counted: if the third fetch of this call
            // goes over, 2 is returned. The result is left open here, in contrast to the refusal
            // above, which closes the document.
            if (limits.function == lum_document::kDataFuncLimitDrillThrough)
                return i;
        }
        // A return below count tells the caller the records ran out: with 40 left and a count of
        // 100, the 41st fetch reports the end and 40 is returned. With exactly 100 left the call
        // returns 100, and the end shows only in the next call, which returns 0.
        if (result == kFetchEnd) {
            TerminateDownLoading();
            return i;
        }
        if (result != 0)
            throw CZovEdizException(m_pSession->GetServerMessage(), true, kCodeDownload);
        ++i;
    }
    return i;
}

// Ends a download early, and is also what DownLoadData_Internal calls at the last record. The
// merged path throws if the active page's table is not open, so calling it with no open result is
// an error.
void CZovEdizDoc::TerminateDownLoading() {
    DocFrame frame(this, m_pSession, lum_document::kDocTerminateDownLoading, "TerminateDownLoading");
    frame.Enter("%s", "");
    frame.CheckSession();
    CZovEdizDocPageNew* active = GetActiveDocument();
    if (active == nullptr)
        throw CZovEdizException("", false, kCodeExecute);
    if (GetDocumentPageNumber() <= 1) {
        frame.Rewrapping(RewrapRule::kB, nullptr, [&] { active->TerminateDownLoading(); });
        frame.Exit("%s", "");
        return;
    }
    frame.ClearServerMessage();
    if (active->GetTableObject()->IsTBLOpened() == 0)
        throw CZovEdizException("", false, kCodeExecute);
    MergeEndFetch();
}

void CZovEdizDoc::InvalidateExecution() {
    DocFrame frame(this, m_pSession, lum_document::kDocInvalidateExecution, "InvalidateExecution");
    frame.Enter("%s", "");
    frame.CheckSession();
    // With several pages all results are dropped, and no active page is needed; only the
    // single-page path insists on one.
    if (GetDocumentPageNumber() > 1) {
        frame.Rewrapping(RewrapRule::kB, nullptr, [&] {
            for (void* slot : m_DocPageArray)
                PageOf(slot)->InvalidateExecution();
        });
        return;
    }
    CZovEdizDocPageNew* active = GetActiveDocument();
    if (active == nullptr)
        throw CZovEdizException("", false, kCodeExecute);
    frame.Rewrapping(RewrapRule::kB, nullptr, [&] { active->InvalidateExecution(); });
    frame.Exit("%s", "");
}

// Called from a second thread while Execute or DownLoadData holds the gate: it reads the session's
// execute status and sets its atomic request flags, nothing else.
void CZovEdizDoc::CancelExecute(int mode) {
    CZovEdizSession* session = m_pSession;
    DocFrame frame(this, session, lum_document::kDocCancelExecute, "CancelExecute");
    frame.StartWithoutSession();
    // The mode is checked before the session, so a wrong mode throws even on a document without a
    // session, while a valid mode there simply returns.
    if (mode != 1 && mode != 2)
        throw CZovEdizException("", false, kCodeBadMode);
    if (session == nullptr) {
        frame.Exit("%s", "");
        return;
    }
    frame.Start("(%d)", mode);
    frame.CheckSession();
    // A request is set only while something is executing; on an idle session the call does
    // nothing. Mode 1 asks for attention, mode 2 for compulsory attention.
    if (session->GetExecuteStatus() != EXECSTATE_IDLE) {
        if (mode == 1)
            session->DoAttention();
        else
            session->DoSetCompulsoryAttention();
    }
    frame.Exit("%s", "");
}

bool CZovEdizDoc::IsLayoutTextData(int location) {
    DocFrame frame(this, m_pSession, lum_document::kDocIsLayoutTextData, "IsLayoutTextData");
    frame.Enter("locate:%d", location);
    frame.CheckSession();
    bool textData = false;
    for (void* slot : m_DocPageArray)
        if (HasTextData(PageOf(slot))) {
            textData = true;
            break;
        }
    frame.Exit("%s", "");
    return textData;
}

// ---- The display width of a result column ------------------------------------------------------

int CZovEdizDoc::GetLengthCell(COLTYPE type, int index, int, int) {
    const int defined = GetDefinedLengthCell(type, index);
    if (defined >= 0)
        return defined;
    int width = GetMaxCellLength(type, index);
    const int heads = GetNumCol(COLTYPE_COLUMN);
    const auto widenByCategory = [&](int head, long repeat) {
        LUMCString text;
        GetTextCate(COLTYPE_COLUMN, head, GetIdCate(COLTYPE_COLUMN, head, repeat), &text);
        width = std::max(width, static_cast<int>(text.GetLength()));
    };
    // Category names count only when there is a single data column. The innermost head, heads - 1,
    // is always included; the outer heads join in when categories are drawn over every column.
    // With 2 heads and 3 repeats that is 3 lookups, then 6 more.
    if (type == COLTYPE_DATA && GetNumCol(COLTYPE_DATA) == 1 && heads > 0) {
        const int repeats = GetNumRepeat();
        for (int r = 0; r < repeats; ++r)
            widenByCategory(heads - 1, r);
        if (IsDrawCateEveryCol() != 0)
            for (int h = 0; h < heads; ++h)
                for (int r = 0; r < repeats; ++r)
                    widenByCategory(h, r);
    }
    // A lone row column must also be wide enough for the titles of all column heads; with two or
    // more row columns those titles are not considered.
    if (type == COLTYPE_ROW && GetNumCol(COLTYPE_ROW) == 1)
        for (int h = 0; h < heads; ++h) {
            const char* title = nullptr;
            width = std::max(width, GetTextCol(COLTYPE_COLUMN, h, &title));
        }
    const char* own = nullptr;
    return std::max(GetTextCol(type, index, &own), width);
}

// ---- The active page step by step ---------------------------------------------------------------

void CZovEdizDoc::CreateCommandObject() {
    CZovEdizDocPageNew* page = GetActiveDocument();
    if (page == nullptr)
        return;
    // Starts the clock that OpenTable reads, so this step has to come first for the measured time
    // span to belong to the current run.
    m_StepStartTime = LUMCTime::GetTickCount();
    page->CreateCommandObject();
}

int CZovEdizDoc::CreateAndExec(int* status) {
    CZovEdizDocPageNew* page = GetActiveDocument();
    if (page == nullptr)
        return 0;
    const int result = page->CreateAndExec(status);
    // Success needs both a nonzero result and status 1. The status pointer is read here and so
    // must not be null; without an active page the method returns 0 and leaves it unwritten.
    return *status == 1 ? result : 0;
}

int CZovEdizDoc::MakeSelect(StringArray* databases, StringArray* tables, LUMCString* text) {
    CZovEdizDocPageNew* page = GetActiveDocument();
    return page == nullptr ? 0 : page->MakeSelect(databases, tables, text, 0);
}

unsigned int CZovEdizDoc::OpenTable(StringArray& databases, StringArray& tables, const char* text, int flag) {
    CZovEdizDocPageNew* page = GetActiveDocument();
    if (page == nullptr)
        return kNoActivePageTable;
    const unsigned int result = page->OpenTable(databases, tables, text, flag);
    m_DocTime = LUMCTime::GetTickCount();
    // The span runs from CreateCommandObject to the end of this open, and is recorded whether or
    // not the open succeeded.
    m_TimeSpan = m_DocTime.GetTime() - m_StepStartTime.GetTime();
    return result;
}

int CZovEdizDoc::Open(int* status) {
    CZovEdizDocPageNew* page = GetActiveDocument();
    if (page == nullptr)
        return 0;
    const int result = page->Open(status);
    return *status == 1 ? result : 0;
}

int CZovEdizDoc::Fetch() {
    CZovEdizDocPageNew* page = GetActiveDocument();
    return page == nullptr ? 0 : page->Fetch();
}

int CZovEdizDoc::EndFetch() {
    CZovEdizDocPageNew* page = GetActiveDocument();
    return page == nullptr ? 0 : page->EndFetch();
}

int CZovEdizDoc::Close() {
    // The merge command belongs to the document and is released here. Setting the pointer to null
    // lets Close be called again, for instance after a refusal at a limit has already closed the
    // document.
    delete m_pMergeCommand;
    m_pMergeCommand = nullptr;
    for (void* slot : m_DocPageArray)
        PageOf(slot)->Close();
    return 1;
}
