// CZovEdizDoc::BeginOperation and EndOperation: the server's operation log of an analysis, which
// layouts were used and how the run ended.
//
// The document's identity in the log is its serial number (given at construction, unique in the
// process), passed both as the 32-bit value and in the pointer-wide slot: the log keeps 32 bits, and
// a document address cut to 32 bits would not tell two documents apart.
#include "docoplog.h"

#include <cstdint>
#include <new>
#include <string>

#include "docmart.h"
#include "document/document.h"
#include "document/layout.h"
#include "document/lists.h"
#include "objects/docpage.h"
#include "serveraccess/log.h"
#include "session/session.h"

namespace lum_document {

std::int32_t OperationKind(int pageCount, int queryType) {
    constexpr std::int32_t kOnePage = 1, kMerged = 5, kQueryType1 = 2, kQueryType2 = 3;
    if (pageCount > 1 && queryType != 0)
        return 0;
    switch (queryType) {
    case 0:
        return pageCount > 1 ? kMerged : kOnePage;
    case 1:
        return kQueryType1;
    case 2:
        return kQueryType2;
    default:
        return 0;
    }
}

OperationLogRecords::~OperationLogRecords() {
    for (Entries& e : entries_) {
        if (e.rows != nullptr)
            CQDEPLayoutNew::FreeCPInfoForBeginOperation(e.rows.get(), e.rowCount);
        if (e.columns != nullptr)
            CQDEPLayoutNew::FreeCPInfoForBeginOperation(e.columns.get(), e.columnCount);
        if (e.data != nullptr)
            CQDEPLayoutNew::FreeDataInfoForBeginOperation(e.data.get(), e.dataCount);
    }
}

bool OperationLogRecords::Fill(CZovEdizDoc* doc) {
    LUMCArray<void*, void*> pages;
    doc->GetDocumentPageArray(&pages);
    try {
        // Both arrays are sized first, so that no entry array moves while a layout fills it.
        entries_.resize(static_cast<std::size_t>(pages.GetSize()));
        layouts_.assign(static_cast<std::size_t>(pages.GetSize()), DICOpeInfo_Layout{});
        for (std::size_t i = 0; i < layouts_.size(); ++i) {
            auto* page = static_cast<CZovEdizDocPageNew*>(pages.GetAt(static_cast<int>(i)));
            if (page == nullptr || !FillPage(page, entries_[i], layouts_[i]))
                return false;
        }
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

namespace {

// `count` zeroed entries made into `entries` (`made` says how many to release) and filled by `fill`;
// the layout record points to them once they are whole. Zeroed entries make releasing all of them
// right however far a fill came.
template <class Entry, class Fill>
bool MakeEntries(int count, std::unique_ptr<Entry[]>& entries, int& made, Fill&& fill, const Entry** records,
                 std::int32_t* recordCount) {
    if (count == 0)
        return true;
    entries.reset(new (std::nothrow) Entry[static_cast<std::size_t>(count)]());
    if (entries == nullptr)
        return false;
    made = count;
    if (fill(entries.get()) == 0)
        return false;
    *records = entries.get();
    *recordCount = count;
    return true;
}

} // namespace

bool OperationLogRecords::FillPage(CZovEdizDocPageNew* page, Entries& entries, DICOpeInfo_Layout& layout) {
    CQDEPLayoutNew* source = page->GetLayoutObject();
    LUMCArray<void*, void*>* rows = source->GetRowList()->GetDisplayPointArray();
    LUMCArray<void*, void*>* columns = source->GetColumnList()->GetDisplayPointArray();
    CQDEPDataListNew* data = source->GetDataList();
    return MakeEntries(
               rows->GetSize(), entries.rows, entries.rowCount,
               [&](DICOpeInfo_CP* made) { return source->GetCPInfoForBeginOperation(made, rows); }, &layout.rows,
               &layout.rowCount) &&
           MakeEntries(
               columns->GetSize(), entries.columns, entries.columnCount,
               [&](DICOpeInfo_CP* made) { return source->GetCPInfoForBeginOperation(made, columns); }, &layout.columns,
               &layout.columnCount) &&
           MakeEntries(
               data->GetCount(), entries.data, entries.dataCount,
               [&](DICOpeInfo_DT* made) { return source->GetDataInfoForBeginOperation(made, data); }, &layout.data,
               &layout.dataCount);
}

} // namespace lum_document

int CZovEdizDoc::BeginOperation() {
    CZovEdizSession* session = lum_document::LiveSessionOf(this);
    session->ClearServerMessage();
    const int pageCount = GetDocumentPageNumber();
    if (pageCount == 0)
        return 0;
    CZovEdizDocPageNew* active = GetActiveDocument();
    const std::int32_t kind = lum_document::OperationKind(pageCount, active != nullptr ? active->GetQueryType() : 0);
    if (kind == 0)
        return 0;
    lum_document::OperationLogRecords records;
    if (!records.Fill(this))
        return 0;
    void* const identity = reinterpret_cast<void*>(static_cast<std::uintptr_t>(m_SerialNumber));
    return CQDEILog().BeginOperation(session->GetCVT(), session->GetRegMegPtr(), kind, records.PageCount(),
                                     records.Pages(), static_cast<std::int32_t>(m_SerialNumber), identity);
}

int CZovEdizDoc::EndOperation(long status, LUMCString text, long recordCount) {
    constexpr long kFailedWithServerMessage = -9001;
    CZovEdizSession* session = lum_document::LiveSessionOf(this);
    std::string message;
    if (const char* server = session->GetServerMessage(); server != nullptr && status == kFailedWithServerMessage)
        message = server;
    message += text.bytes();
    const DICOpeInfo_Result result{static_cast<std::int32_t>(status), message.c_str(),
                                   static_cast<std::int32_t>(recordCount)};
    const int ended = CQDEILog().EndOperation(session->GetCVT(), session->GetRegMegPtr(), result);
    if (ended == 0)
        Close();
    return ended;
}
