// CQDESAggCommand::Open: the whole aggregation run of a report page. One statement per parent table
// (a part), made and run in turn; on newer servers several parts are bracketed by "LUMIMZ BEGIN n"
// and "LUMIMZ END" and computed together by "LUMIMZ CALC" before their tables are merged; then the
// calculated items, and the supplementary information and head labels the page reads its result
// with.
//
// Words 2, 7, 8 and 9 to 11 of the session's execution-state block show the run to a cancelling
// thread: 1 while a part is made, 2 while it runs, 3 while the parts are merged; the current part
// from 1 and the number of parts. Once "LUMIMZ BEGIN" has gone out, every way out sends "LUMIMZ END"
// exactly once, so the server never stays inside a bracket the client left.
#include <algorithm>
#include <cstdint>
#include <limits>

#include "command/aggcommand.h"
#include "condition_blocks.h"
#include "document/document.h"
#include "document/layout.h"
#include "document/lists.h"
#include "newclass_internal.h"
#include "objects/datadetailobject.h"
#include "objects/docpage.h"
#include "session/session.h"
#include "session/tblserver.h"

using namespace lumz;

namespace {

// Servers from this version take several parts as one bracketed run and the list-bottom form.
constexpr int32_t kBracketVersion = 40200000;
constexpr unsigned short kListBottomOption = 0x40;
constexpr int kSummaryWithBottomType = 2;

// The execute-status word during the run.
constexpr int32_t kMaking = 1;
constexpr int32_t kRunning = 2;
constexpr int32_t kMerging = 3;

constexpr char kBracketEnd[] = "LUMIMZ END";
// The reason of a cross table whose column-head patterns the server did not give.
constexpr char kNoColumnPatternsMessage[] = "LUM45160I";
constexpr char kBracketCalc[] = "LUMIMZ CALC";

// "LUMIMZ CALC": sent and waited for in asynchronous mode, else executed; true when the server ran it.
bool RunCalc(CZovEdizSession* session) {
    if (!IsAsynchronous(session))
        return RunControlWord(session, kBracketCalc) != 0;
    return session->SendCommand(kBracketCalc, "", "") == 0 && WaitForSentCommand(session) != 0;
}

// Head-label reads that leave the labels empty and still let the page open: 0 read (or nothing to
// read), 2 the end of the table, 13 and 16 no head-label table.
bool AcceptedLabelStatus(unsigned int status) {
    return status == 0 || status == 2 || status == 13 || status == 16;
}
// The label text column is read without its trailing blanks.
constexpr int kTrimBlanks = 32;

int CalculatedItems(CQDEPLayoutNew* layout) {
    CQDEPDataListNew* data = layout->GetDataList();
    int count = 0;
    for (int i = 0; i < data->GetCount(); ++i) {
        CQDELDataDetailObjectNew* item = nullptr;
        data->GetObjectA(i, &item);
        if (item != nullptr && item->IsExpObject() != 0)
            ++count;
    }
    return count;
}

} // namespace

int CQDESAggCommand::Open(int* status, CZovEdizSession* session, CZovEdizDocPageNew* page) {
    if (status == nullptr || session == nullptr || page == nullptr)
        return 0;
    for (TextList* list : {&m_numcolfields, &m_sidecolfields, &m_rescolnames, &m_rescolheads, &m_rescolfields})
        list->RemoveAll();
    for (NumberList* list : {&m_numcollevels, &m_sidecollevels, &m_sidecoltypes, &m_rescoltypes, &m_rescollevels})
        list->RemoveAll();
    SetSession(session);
    ClearMergeTables();

    CZovEdizDoc* document = page->GetDocumentPtr();
    if (document != nullptr) {
        LUMCArray<void*, void*> pages;
        document->GetDocumentPageArray(&pages);
        for (int i = 0; i < pages.GetSize(); ++i)
            if (pages.GetAt(i) == page) {
                SetPageIndex(i);
                break;
            }
    }

    CQDEPLayoutNew* layout = page->GetLayoutObject();
    const bool newer = session->GetServerVersion() >= kBracketVersion;
    const int type = layout->GetLayoutType();
    m_crosstable = type == 0 ? 1 : 0;
    m_listbottom = newer && type == kSummaryWithBottomType && (layout->GetOptionInf2() & kListBottomOption) != 0;
    m_dblist.RemoveAll();
    m_dblist.Add(LUMCString(kWorkSchema));

    // A layout without a parent table has nothing to aggregate: nothing is sent.
    m_parenttables.RemoveAll();
    if (layout->GetPatblid(&m_parenttables) == 0 || m_parenttables.GetSize() == 0)
        return 0;
    m_partcount = m_parenttables.GetSize();
    m_inrecnum = std::numeric_limits<int32_t>::min();
    KEST_EXECSTATE_STRUCT* state = session->GetExecStatePtr();
    state->switch8.store(m_partcount);

    const bool bracketed = newer && m_partcount > 1;
    auto endBracket = [&]() {
        if (bracketed)
            RunControlWord(session, kBracketEnd);
    };
    void* cv = session->GetCVT();
    CQDEDRegisterMessage* messages = session->GetRegMegPtr();

    for (int part = 0; part < m_partcount; ++part) {
        state->switch7.store(part + 1);
        state->executeStatus.store(kMaking);
        state->word9.store(0);
        state->word10.store(0);
        state->word11.store(0);
        if (MakeAggCommand(status, page, part) == 0 || *status != 1) {
            ClearAggCommand();
            if (part > 0)
                endBracket();
            return 0;
        }
        state->executeStatus.store(kRunning);
        session->ClearServerMessage();
        if (bracketed && part == 0) {
            LUMCString begin;
            begin.Format("LUMIMZ BEGIN %d", m_partcount);
            if (RunControlWord(session, begin) == 0) {
                ClearAggCommand();
                return 0;
            }
        }
        const int ran = ExecAggCommand(session, part);
        ClearAggCommand();
        if (ran == 0) {
            endBracket();
            return 0;
        }
        m_inrecnum = std::max(m_inrecnum, session->GetInRecNumber());
        // The last part's block stays with the object for the result's reading.
        if (part != m_partcount - 1)
            m_command.FreeAggInfo(cv, messages);
    }

    const bool calculated = page->DoCalculate() != 0;
    if (calculated)
        m_datafields += static_cast<unsigned int>(CalculatedItems(layout));
    if (calculated && m_partcount == 1) {
        session->ClearServerMessage();
        if (CreateAndExecExp(page) == 0)
            return 0;
    }
    if (m_partcount > 1) {
        state->executeStatus.store(kMerging);
        if (newer) {
            session->ClearServerMessage();
            if (!RunCalc(session)) {
                endBracket();
                return 0;
            }
            session->ClearServerMessage();
            if (m_command.PrepareMergetAgg(cv, messages) == 0) {
                endBracket();
                return 0;
            }
        }
        if (ExecMergeCommand(session) == 0) {
            endBracket();
            return 0;
        }
        if (calculated) {
            session->ClearServerMessage();
            if (CreateAndExecExp(page) == 0) {
                endBracket();
                return 0;
            }
        }
    }
    if (state->attention.load() != 0) {
        endBracket();
        return 0;
    }

    // During a multi-page merge the document reads both later through MakeCategoryInfo.
    int labelsRead = 1;
    if (document == nullptr || document->DoBeginMerge() == 0) {
        if (!ReadColumnPatterns(session, layout)) {
            endBracket();
            return 0;
        }
        unsigned int labelStatus = 0;
        labelsRead = GetHeadLabel(static_cast<int>(m_rowheadlevels + m_colheadlevels), &labelStatus, page);
    }
    endBracket();
    if (labelsRead == 0)
        return 0;
    m_opened = 1;
    return 1;
}

// ---- Head labels ---------------------------------------------------------------------------------------

int CQDESAggCommand::MakeCategoryInfo(CZovEdizDocPageNew* page) {
    if (page == nullptr)
        return 0;
    if (!ReadColumnPatterns(GetSession(), page->GetLayoutObject()))
        return 0;
    unsigned int status = 0;
    GetHeadLabel(static_cast<int>(m_rowheadlevels + m_colheadlevels), &status, page);
    return AcceptedLabelStatus(status) ? 1 : 0;
}

// The head patterns of a layout with column heads. They are best effort for every layout but a cross
// table with column heads, whose data columns are laid out by them: without them its result would be
// read as row heads only (and each output of the run would show something else) under a success.
// Such a run fails, with the server's word when the segment request left one, else the command's.
bool CQDESAggCommand::ReadColumnPatterns(CZovEdizSession* session, CQDEPLayoutNew* layout) {
    if (session == nullptr || layout->GetColumnList()->GetCount() < 1)
        return true;
    if (SetSuppInfo(session, m_partcount - 1) != 0 || m_crosstable == 0 || m_colheadlevels == 0)
        return true;
    lumz::conditions::GiveReason(session->GetCVT(), session->GetRegMegPtr(), kNoColumnPatternsMessage);
    return false;
}

// Returns 1 when the status is one the page opens with, else 0.
int CQDESAggCommand::GetHeadLabel(int levels, unsigned int* status, CZovEdizDocPageNew* page) {
    unsigned int ignored = 0;
    if (status == nullptr)
        status = &ignored;
    *status = 0;
    CQDETBLServer reader;
    if (page != nullptr) {
        LUMCString folder;
        page->GetTableObject()->GetTempPathA(&folder);
        if (!folder.IsEmpty())
            reader.SetTempPath(folder);
    }
    if (levels > 0) {
        FreeHeadLabel();
        m_labelcounts = new int32_t[static_cast<size_t>(levels)]();
        for (int i = 0; i < levels; ++i) {
            m_labeltexts.Add(new TextList());
            m_labelids.Add(new IdList());
        }
        m_labellevels = levels;
    }
    auto noLabels = [&]() {
        for (int i = 0; m_labelcounts != nullptr && i < m_labellevels; ++i)
            m_labelcounts[i] = 0;
        reader.CloseTBL();
        return 1;
    };
    auto failed = [&](unsigned int code) {
        *status = code;
        reader.CloseTBL();
        return AcceptedLabelStatus(code) ? 1 : 0;
    };

    const LUMCString table = GetHeadInfoTable();
    TextList databases, tables;
    databases.Add(LUMCString(kWorkSchema));
    tables.Add(table);
    m_labelselect.Format("SELECT CJLLBL,CSEQ,CNSEQ FROM %s.%s", kWorkSchema, static_cast<const char*>(table));
    *status = reader.OpenTBL(GetSession(), databases, tables, m_labelselect, 0);
    if (*status == 13 || *status == 16 || (*status == 0 && (reader.GetColNumber() == 0 || reader.GetRecNumber() == 0)))
        return noLabels();
    if (*status != 0)
        return failed(*status);

    long records = 0;
    unsigned int fetched = 0;
    while ((fetched = reader.Fetch()) == 0)
        ++records;
    reader.EndFetch();
    if (fetched != 2)
        return failed(fetched);
    if (records == 0)
        return noLabels();
    if (const unsigned int loaded = reader.WriteToMem(0, records); loaded != 0)
        return failed(loaded);

    const int levelOrders = m_levelorder.GetSize();
    for (long r = 0; r < records; ++r) {
        unsigned int code = 0;
        if (reader.ReadTBL(&code) == nullptr || code != 0)
            return failed(code != 0 ? code : 2);
        const char* bytes = nullptr;
        const int length = reader.GetDataAsChar(0, 0, &bytes, kTrimBlanks);
        const LUMCString text =
            bytes != nullptr ? LUMCString(std::string(bytes, static_cast<size_t>(length))) : LUMCString();
        long id = 0, level = 0;
        reader.GetDataAsLong(1, &id);
        reader.GetDataAsLong(2, &level);
        if (level < 1 || level > levels)
            continue;
        const long at =
            level <= levelOrders ? static_cast<long>(m_levelorder.GetAt(static_cast<int>(level - 1))) : level - 1;
        if (at < 0 || at >= levels)
            continue;
        static_cast<TextList*>(m_labeltexts.GetAt(static_cast<int>(at)))->Add(text);
        static_cast<IdList*>(m_labelids.GetAt(static_cast<int>(at)))->Add(static_cast<unsigned long>(id));
    }
    reader.CloseTBL();
    for (int i = 0; i < levels; ++i) {
        const long at = i < levelOrders ? static_cast<long>(m_levelorder.GetAt(i)) : i;
        if (at >= 0 && at < levels)
            m_labelcounts[at] = static_cast<TextList*>(m_labeltexts.GetAt(static_cast<int>(at)))->GetSize();
    }
    return 1;
}
