// CZovEdizDoc: saving result data (document/document.h). SaveData writes the active page's result in
// any output kind (the page converts), or, with page mode 256 on a document of two or more pages and a
// book kind (9 BIFF8, 15 BIFF5), every page side by side into one spreadsheet book. Beside it: the
// size pre-check of SaveDataForExcel, SaveDataExtra, the conversions of the active page and the saving
// of the document file with the first page's label file.
//
// The public SaveData holds the session's gate for the whole save. A book that fails at any step
// after it was opened is abandoned: closed once, then its file deleted or its memory block freed, so a
// failed save leaves nothing behind. A book written to memory goes to the clipboard, which Linux does
// not offer (platform/clipboard.h): that save is abandoned as well and fails.
#include "docsave.h"

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "clipboard.h"
#include "docframe.h"
#include "document/document.h"
#include "document/layout.h"
#include "global_memory.h"
#include "lumcsysc.h"
#include "objects/docpage.h"
#include "output/conv.h"
#include "session/apiresource.h"
#include "session/apitrace.h"
#include "session/exception.h"
#include "session/session.h"
#include "session/tblserver.h"

using lum_document::DocFrame;
using lum_document::RewrapRule;

namespace {

constexpr int kCodeNoSession = 1;
constexpr int kCodeNoData = 11;     // KEST_ERROR_CATALOG: no data item on the data axis
constexpr int kCodeNoResult = 13;   // KEST_ERROR_EXECUTE: no page, or no result
constexpr int kCodeSaveFailed = 16; // KEST_ERROR_SAVEDATA
constexpr int kCodeTooManyColumns = 154;
constexpr int kCodeTooManyRows = 155;
constexpr char kSaveMessageId[] = "LUM45089I";

constexpr int kDataAxis = 4;
constexpr int kSideBySide = 256; // page mode of the multi-page book
constexpr int kCsv = 1;
constexpr int kBiff8 = 9;
constexpr int kBiff5 = 15;
constexpr unsigned kKindBits = 0x0F;
constexpr unsigned kHeadingBit = 0x400;
constexpr int kCappedStyle = 2; // rows cut at the format's limit, no heading lines in the book
constexpr int kPlainStyle = 1;
constexpr long kBiff8Rows = 65536;
constexpr long kBiff5Rows = 16384;
constexpr int kSheetColumns = 256; // of both book formats
constexpr int kRcOk = 1;
constexpr int kRcColumns = 4;
constexpr int kRcRows = 5;
constexpr int kRcCloseFailed = 10;
constexpr int kDumpComponent = 5;
constexpr int32_t kFirstNoticeServer = 40300000;
constexpr uint32_t kStateOutput = 49;
constexpr uint32_t kStateIdle = 1;
constexpr char kClipboardFormat[] = "Biff5";

CZovEdizDocPageNew* PageOf(void* slot) {
    return static_cast<CZovEdizDocPageNew*>(slot);
}

bool IsBookKind(int kind) {
    const int bits = static_cast<int>(static_cast<unsigned>(kind) & kKindBits);
    return bits == kBiff8 || bits == kBiff5;
}

// The category repetition of SaveData on a page's layout for one conversion: 1 labels on every row,
// 2 on every column, 4 both, 8 neither; any other value keeps the layout's own setting. The layout
// gets its own setting back when the conversion ends, however it ends.
class CategoryRepetition {
public:
    CategoryRepetition(CQDEPLayoutNew* layout, int choice)
        : layout_(layout), row_(layout->GetOptionRowCategory()), column_(layout->GetOptionColCategory()) {
        switch (choice) {
        case 1:
            Set(1, 0);
            break;
        case 2:
            Set(0, 1);
            break;
        case 4:
            Set(1, 1);
            break;
        case 8:
            Set(0, 0);
            break;
        default:
            break;
        }
    }
    ~CategoryRepetition() { Set(row_ != 0 ? 1 : 0, column_ != 0 ? 1 : 0); }
    CategoryRepetition(const CategoryRepetition&) = delete;
    CategoryRepetition& operator=(const CategoryRepetition&) = delete;

private:
    void Set(int row, int column) {
        layout_->SetOptionRowCategory(row);
        layout_->SetOptionColCategory(column);
    }
    CQDEPLayoutNew* layout_;
    int row_;
    int column_;
};

std::string HeadText(CZovEdizDocPageNew* page, int index) {
    const char* text = nullptr;
    const int length = page->GetTextCol(COLTYPE_COLUMN, index, &text);
    return length > 0 && text != nullptr ? std::string(text, static_cast<size_t>(length)) : std::string();
}

// The user-state notices around one page's part of a book, for the servers that take them; their
// answers are not looked at.
void NoteUserState(CZovEdizSession* session, uint32_t state) {
    if (session == nullptr || session->GetServerVersion() < kFirstNoticeServer)
        return;
    uint32_t rc = 0;
    char id[16] = {};
    char text[1024] = {};
    LumcNoteUserStat(static_cast<PUMCVT*>(session->GetCVT()), &rc, state, id, text);
}

// Hands a book in memory to the clipboard, which then owns it; false when the clipboard took nothing
// (the caller still owns the block). No thread of the engine has a main window to own the clipboard.
bool HandToClipboard(void* block) {
    if (!qv::platform::OpenClipboard(nullptr))
        return false;
    qv::platform::EmptyClipboard();
    const bool taken =
        qv::platform::SetClipboardData(qv::platform::RegisterClipboardFormat(kClipboardFormat), block) != nullptr;
    qv::platform::CloseClipboard();
    return taken;
}

} // namespace

// ---- SaveData ---------------------------------------------------------------------------------------

void CZovEdizDoc::SaveData(const LUMCString& path, int kind, int categoryRepetition, int heading, int footing,
                           int pageMode, int outputLimit, unsigned int recordNumber, int style) {
    DocFrame frame(this, m_pSession, lum_document::kDocSaveData, "SaveData");
    frame.Gated(RewrapRule::kA, kSaveMessageId, [&] {
        try {
            SaveData_Internal(path, kind, categoryRepetition, heading, footing, pageMode, outputLimit, recordNumber,
                              style);
        } catch (const CZovEdizException& e) {
            // A writer's refusal (a sheet's column or row limit) leaves its text as the session's server
            // message, which this call cleared at its start: the failure carries it, so a caller that
            // reads only the exception learns why.
            const char* reason = m_pSession != nullptr ? m_pSession->GetServerMessage() : nullptr;
            if (e.GetReturnCode() == kCodeSaveFailed && e.GetErrorMessage().bytes().empty() && reason != nullptr &&
                reason[0] != '\0')
                throw CZovEdizException(reason, e.IsOnServer(), kCodeSaveFailed);
            throw;
        }
    });
}

void CZovEdizDoc::SaveData(const CString& path, int kind, int categoryRepetition, int heading, int footing,
                           int pageMode, int outputLimit, unsigned int recordNumber, int style) {
    SaveData(LUMCString(static_cast<const char*>(path)), kind, categoryRepetition, heading, footing, pageMode,
             outputLimit, recordNumber, style);
}

void CZovEdizDoc::SaveData(const char* path, int kind, int categoryRepetition, int heading, int footing, int pageMode,
                           int outputLimit, unsigned int recordNumber, int style) {
    SaveData(LUMCString(path), kind, categoryRepetition, heading, footing, pageMode, outputLimit, recordNumber, style);
}

void CZovEdizDoc::SaveData_Internal(const LUMCString& path, int kind, int categoryRepetition, int heading, int footing,
                                    int pageMode, int outputLimit, unsigned int recordNumber, int style) {
    DocFrame frame(this, m_pSession, lum_document::kDocSaveData, "SaveData");
    frame.Enter("(%s,%d,%d,%d,%d,%d,%d)", lum_document::TracedPath(path.bytes()).c_str(), kind, categoryRepetition,
                heading, footing, outputLimit, static_cast<int>(recordNumber));
    frame.CheckSession();
    if (GetDocumentPageNumber() >= 2 && pageMode == kSideBySide && IsBookKind(kind)) {
        SaveData4MultiCross(path, kind, categoryRepetition, heading, footing, pageMode, outputLimit, recordNumber,
                            style);
        return;
    }
    CZovEdizDocPageNew* active = GetActiveDocument();
    if (active == nullptr)
        throw CZovEdizException("", false, kCodeNoResult);
    active->SaveData(path, kind, categoryRepetition, heading, footing, pageMode, outputLimit, recordNumber, style);
    frame.Exit("%s", "");
}

// ---- The spreadsheet pre-check and the pair of files ---------------------------------------------------

void CZovEdizDoc::SaveDataForExcel(const LUMCString& path, int categoryRepetition, int heading, int footing,
                                   int pageMode, int outputLimit, unsigned int recordNumber, int style) {
    const long columns = GetNumCol(COLTYPE_ROW) + static_cast<long>(GetNumRepeat()) * GetNumCol(COLTYPE_DATA);
    if (columns > kSheetColumns)
        throw CZovEdizException("", false, kCodeTooManyColumns);
    const long rows = GetNumRec() + 1 + GetNumCol(COLTYPE_COLUMN);
    if (rows > kBiff8Rows)
        throw CZovEdizException("", false, kCodeTooManyRows);
    SaveData(path, kBiff8, categoryRepetition, heading, footing, pageMode, outputLimit, recordNumber, style);
}

void CZovEdizDoc::SaveDataForExcel(const char* path, int categoryRepetition, int heading, int footing, int pageMode,
                                   int outputLimit, unsigned int recordNumber, int style) {
    SaveDataForExcel(LUMCString(path), categoryRepetition, heading, footing, pageMode, outputLimit, recordNumber,
                     style);
}

// No caller of the system uses it. The comma-separated text goes to the first path and the second
// kind to the second path, both in the plain style; the first file is deleted when both are written.
// The kind given beside the first path is not used: that file is always comma-separated text.
void CZovEdizDoc::SaveDataExtra(const LUMCString& path1, int, const LUMCString& path2, int kind2,
                                int categoryRepetition, int heading, int footing, int pageMode, int outputLimit,
                                unsigned int recordNumber, int) {
    SaveData(path1, kCsv, categoryRepetition, heading, footing, pageMode, outputLimit, recordNumber, kPlainStyle);
    SaveData(path2, kind2, categoryRepetition, heading, footing, pageMode, outputLimit, recordNumber, kPlainStyle);
    ::unlink(path1.bytes().c_str());
}

void CZovEdizDoc::SaveDataExtra(const CString& path1, int kind1, const CString& path2, int kind2,
                                int categoryRepetition, int heading, int footing, int pageMode, int outputLimit,
                                unsigned int recordNumber, int style) {
    SaveDataExtra(LUMCString(static_cast<const char*>(path1)), kind1, LUMCString(static_cast<const char*>(path2)),
                  kind2, categoryRepetition, heading, footing, pageMode, outputLimit, recordNumber, style);
}

void CZovEdizDoc::SaveDataExtra(const char* path1, int kind1, const char* path2, int kind2, int categoryRepetition,
                                int heading, int footing, int pageMode, int outputLimit, unsigned int recordNumber,
                                int style) {
    SaveDataExtra(LUMCString(path1), kind1, LUMCString(path2), kind2, categoryRepetition, heading, footing, pageMode,
                  outputLimit, recordNumber, style);
}

void CZovEdizDoc::SaveQdeAndCsvFiles() {
    DocFrame frame(this, m_pSession, lum_document::kDocSaveQdeAndCsvFiles, "SaveQdeAndCsvFiles");
    frame.Start("%s", "");
    if (m_pSession == nullptr)
        throw CZovEdizException("", false, kCodeNoSession);
    if (m_DocPageArray.GetSize() == 0)
        throw CZovEdizException("", false, kCodeNoResult);
    CZovEdizDocPageNew* first = PageOf(m_DocPageArray[0]);
    SaveDocument(m_pSession->GetSaveQdeName(), first->GetLayoutObject()->GetSaveCatalogVersion(), 0);
    LUMCString labels = m_pSession->GetSaveCsvName();
    first->SaveLabelData(labels);
    frame.Exit("%s", "");
}

// ---- The conversions of the active page --------------------------------------------------------------

int CZovEdizDoc::ConvertToIsv(short kind, const char* path, void** memory, int sheetLevels, int style) {
    CZovEdizDocPageNew* page = GetActiveDocument();
    return page == nullptr ? 0 : page->ConvertToIsv(kind, path, memory, sheetLevels, style);
}

// A book of the active page always cuts its sheets at the format's row limit.
int CZovEdizDoc::ConvertToBiff(short kind, const char* path, void** memory, int sheetLevels, int) {
    CZovEdizDocPageNew* page = GetActiveDocument();
    return page == nullptr ? 0 : page->ConvertToBiff(kind, path, memory, sheetLevels, kCappedStyle);
}

int CZovEdizDoc::ConvertToXml(short kind, const char* path) {
    CZovEdizDocPageNew* page = GetActiveDocument();
    return page == nullptr ? 0 : page->ConvertToXml(kind, path);
}

// ---- The multi-page book ----------------------------------------------------------------------------------

// A save without a path writes the book to memory, for the clipboard; a path-less book has nowhere
// else to go.
void CZovEdizDoc::SaveData4MultiCross(const LUMCString& path, int kind, int categoryRepetition, int heading,
                                      int footing, int, int, unsigned int, int style) {
    LumcErrorLog_Dump0(kDumpComponent, nullptr, 0, "LUM_O - CZovEdizDocPageNew::SaveData Start", 0, 0, 0, 0, 0);
    if (m_pSession == nullptr)
        throw CZovEdizException("", false, kCodeNoSession);
    m_pSession->ClearServerMessage();
    if (GetDataItemNumber(kDataAxis) == 0)
        throw CZovEdizException("", false, kCodeNoData);
    if (m_DocPageArray.GetSize() == 0 || PageOf(m_DocPageArray[0])->GetTableObject()->IsTBLOpened() == 0)
        throw CZovEdizException("", false, kCodeNoResult);
    const short word = lum_document::BookKindWord(kind, heading, footing);
    int result = 0;
    {
        std::vector<std::unique_ptr<CategoryRepetition>> repetitions;
        for (void* slot : m_DocPageArray)
            repetitions.push_back(
                std::make_unique<CategoryRepetition>(PageOf(slot)->GetLayoutObject(), categoryRepetition));
        if (path.IsEmpty()) {
            void* memory = nullptr;
            result = ConvertAllPageToIsv(word, nullptr, &memory, 0, style);
        } else {
            result = ConvertAllPageToIsv(word, path.bytes().c_str(), nullptr, 0, style);
        }
    }
    if (result == 0)
        throw CZovEdizException("", false, kCodeSaveFailed);
}

int CZovEdizDoc::ConvertAllPageToIsv(short kind, const char* path, void** memory, int sheetLevels, int style) {
    if (!IsBookKind(kind) || m_DocPageArray.GetSize() == 0)
        return 0;
    if (path == nullptr && memory != nullptr)
        *memory = nullptr;
    std::vector<CZovEdizDocPageNew*> pages;
    for (void* slot : m_DocPageArray)
        pages.push_back(PageOf(slot));
    CZovEdizDocPageNew* first = pages.front();
    const bool biff5 = (static_cast<unsigned>(kind) & kKindBits) == kBiff5;
    const long rowLimit = biff5 ? kBiff5Rows : kBiff8Rows;

    int sheetCount = 0;
    CZovEdizDocPageNew::UIntArray sheetRecords;
    StringArray sheetNames;
    first->GetExcelSheetInfo(sheetLevels, &sheetCount, &sheetRecords, &sheetNames);
    StringArray headings;
    if (style != kCappedStyle && (static_cast<unsigned>(kind) & kHeadingBit) != 0)
        first->GetLayoutObject()->GetHeadingStringArray(headings);
    const int headingCount = headings.GetSize();

    // Columns: the first page's row heads, then every page's data columns, each page from its start
    // column. Every page must have as many records as the first.
    CQDEConv::WidthList widths;
    const int rowHeads = first->GetNumCol(COLTYPE_ROW);
    for (int j = 0; j < rowHeads; ++j)
        widths.Add(static_cast<unsigned short>(first->GetLengthCell(COLTYPE_ROW, j, 0, 0)));
    std::vector<int> startColumns;
    std::vector<std::vector<std::string>> heads;
    int columns = rowHeads;
    const long records = first->GetNumRec();
    for (size_t p = 0; p < pages.size(); ++p) {
        CZovEdizDocPageNew* page = pages[p];
        if (page->GetNumRec() != records)
            return 0;
        startColumns.push_back(p == 0 ? 0 : columns);
        const int data = page->GetNumCol(COLTYPE_DATA);
        const int repeats = page->GetNumRepeat();
        for (int r = 0; r < repeats; ++r)
            for (int j = 0; j < data; ++j)
                widths.Add(static_cast<unsigned short>(page->GetLengthCell(COLTYPE_DATA, j, 0, 0)));
        columns += repeats * data;
        std::vector<std::string> levels;
        for (int h = 0; h < page->GetNumCol(COLTYPE_COLUMN); ++h)
            levels.push_back(HeadText(page, h));
        heads.push_back(levels);
    }
    StringArray headLines;
    for (const std::string& line : lum_document::BookHeadingLines(heads))
        headLines.Add(LUMCString(line.c_str()));
    const int headLevels = headLines.GetSize();

    CQDEConv book;
    int rc = 0;
    if (book.OpenBook(&rc, path, 0, 0, &widths, kind, sheetCount, &sheetNames) == 0)
        return 0;
    // A book written to memory comes back from CloseBook as a block, whatever the caller asked for.
    void* block = nullptr;
    void** closing = path == nullptr ? &block : nullptr;
    // What a failed book leaves: its file, or its block.
    const auto discard = [&] {
        if (path != nullptr)
            ::unlink(path);
        if (block != nullptr)
            GlobalFree(block);
        if (path == nullptr && memory != nullptr)
            *memory = nullptr;
        return 0;
    };
    // Any failure while the book is open: the book is closed once and nothing of it is left.
    const auto abandon = [&] {
        int closeRc = 0;
        book.CloseBook(&closeRc, closing);
        return discard();
    };

    long rowOffset = 0;
    for (int s = 0; s < sheetCount; ++s) {
        const long sheetRecordCount = static_cast<long>(sheetRecords.GetAt(s));
        long rows = sheetRecordCount + headLevels + 1;
        if (style == kCappedStyle)
            rows = std::min(rows, rowLimit);
        if (book.OpenSheet(&rc, rows, static_cast<short>(columns), &widths, s + 1, &headings) == 0) {
            const char* id = rc == kRcColumns ? "LUM45000I" : rc == kRcRows ? "LUM45001I" : nullptr;
            const char* limit = rc == kRcColumns ? "256" : biff5 ? "16384" : "65536";
            if (id != nullptr && m_pSession != nullptr)
                m_pSession->SetServerMessage(CQDEDApiResource::LUMAPI_LoadString(m_pSession->GetCVT(), id, limit, ""));
            return abandon();
        }
        long lastRow = 0;
        int lastLevels = 0;
        for (size_t p = 0; p < pages.size(); ++p) {
            CZovEdizDocPageNew* page = pages[p];
            const int levels = page->GetNumCol(COLTYPE_COLUMN);
            const long firstRow = rowOffset + 1 + levels;
            lastRow = sheetRecordCount + firstRow;
            if (style == kCappedStyle)
                lastRow = std::min(lastRow, rowLimit);
            lastLevels = levels;
            NoteUserState(m_pSession, kStateOutput);
            const int written = page->Convert1PageToBiff(
                &book, startColumns[p], kind, p == 0 ? 1 : 0, static_cast<int>(p), static_cast<int>(firstRow),
                static_cast<int>(lastRow), headLines, headLevels, headingCount);
            NoteUserState(m_pSession, kStateIdle);
            if (written == 0)
                return abandon();
        }
        rowOffset = lastRow - lastLevels - 1;
        if (book.CloseSheet(&rc, headingCount + sheetRecordCount, columns, nullptr) == 0 || rc == kRcCloseFailed)
            return abandon();
    }

    if (book.CloseBook(&rc, closing) == 0 || rc != kRcOk)
        return discard();
    if (path == nullptr && memory != nullptr) {
        if (!HandToClipboard(block))
            return discard();
        *memory = block;
    } else if (block != nullptr) {
        GlobalFree(block);
    }
    return 1;
}
