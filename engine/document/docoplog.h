// The page records of the server's operation log (internal to LUM_A_9000; the methods are
// CZovEdizDoc::BeginOperation and EndOperation, docoplog.cpp).
//
// The begin record describes every page's layout: its row and column control points (one entry per
// display entry, filled by CQDEPLayoutNew::GetCPInfoForBeginOperation) and its data items (filled by
// GetDataInfoForBeginOperation). The layouts allocate a heading copy and a table array into each
// control-point entry and two texts into each data entry; OperationLogRecords owns the entry arrays
// and releases them with everything allocated into them when it goes, after the request was sent
// or when a fill failed half-way.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "document/document.h"
#include "lumvw.h"

namespace lum_document {

// The operation kind of a run: 1 for one aggregation page, 5 for several merged; 2 for query type 1,
// 3 for query type 2; 0 (nothing to log) for several pages of another query type or a query type
// the log has no kind for.
std::int32_t OperationKind(int pageCount, int queryType);

class OperationLogRecords {
public:
    OperationLogRecords() = default;
    ~OperationLogRecords();
    OperationLogRecords(const OperationLogRecords&) = delete;
    OperationLogRecords& operator=(const OperationLogRecords&) = delete;

    // One record per page of `doc`, in page order. False when memory runs short or a layout cannot
    // fill its entries; the records are then not to be sent (what was made is still released).
    bool Fill(CZovEdizDoc* doc);
    const DICOpeInfo_Layout* Pages() const { return layouts_.data(); }
    std::int32_t PageCount() const { return static_cast<std::int32_t>(layouts_.size()); }

private:
    struct Entries {
        std::unique_ptr<DICOpeInfo_CP[]> rows;
        std::unique_ptr<DICOpeInfo_CP[]> columns;
        std::unique_ptr<DICOpeInfo_DT[]> data;
        int rowCount = 0;
        int columnCount = 0;
        int dataCount = 0;
    };
    bool FillPage(CZovEdizDocPageNew* page, Entries& entries, DICOpeInfo_Layout& layout);

    std::vector<Entries> entries_; // parallel to layouts_
    std::vector<DICOpeInfo_Layout> layouts_;
};

} // namespace lum_document
