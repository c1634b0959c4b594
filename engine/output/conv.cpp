// CQDEConv: the front end over one writer, its return codes and the book handed back in global memory.
#include "output/conv.h"

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "global_memory.h"
#include "outputbase.h"
#include "session/apitrace.h"
#include "session/tblserver.h"
#include "temp_folder.h"
#include "writers.h"

namespace {

// Counts the ending NUL, so the longest path taken is 259 bytes.
constexpr size_t kPathSize = 260;
constexpr const char* kTempPrefix = "LUM";

// Trace levels of the front end and its function numbers.
constexpr unsigned kFault = 0;
constexpr unsigned kDetail = 1;
constexpr unsigned kLog = 4;
constexpr unsigned kOpenBookFunction = 15010;
constexpr unsigned kOpenSheetFunction = 20016;
constexpr unsigned kOpenSheetShortFunction = 15020;
constexpr unsigned kWriteSheetFunction = 20017;
constexpr unsigned kCloseSheetFunction = 20022;
constexpr unsigned kWriteSheetXmlFunction = 20018;
constexpr unsigned kCloseBookFunction = 15050;

// Writer types: the type word's low four bits.
constexpr int kPlainText = 1;
constexpr int kSdf = 6;
constexpr int kHtml = 7;
constexpr int kFramed = 8;
constexpr int kBiff8 = 9;
constexpr int kXml = 10;
constexpr int kBiff5 = 15;

// Must differ from 0 and 1, which OutputTitle and OutputComment hand straight back to their caller
// as results.
constexpr int kSpreadsheetTitles = 2;
// The raw request arrives as 0x2000 in the caller's type word and goes on to the writer as 0x1000
// in the options of a cell, so the two constants are not interchangeable.
constexpr unsigned kRawTypeOption = 0x2000;
constexpr unsigned kRawWriterOption = 0x1000;
constexpr unsigned kCommaWriterOption = 0x100;
constexpr int kDataAsCharMode = 32;

// While this is null, OpenBook makes its writers with NewWriter.
std::atomic<WriterMaker> g_testMaker{nullptr};

// These column types are fed as kind 5 and are justified left in XML; the numeric feedings never
// see them.
bool IsCharacterType(int dataType) {
    return dataType == 81 || dataType == 82 || dataType == 91 || dataType == 92;
}

// A cell's writer code as the caller's return code: 110 too many columns, 111 too many rows, 5 and
// 10 a failed write, anything else 9999.
int CellCode(int ret) {
    switch (ret) {
    case 110:
        return 4;
    case 111:
        return 5;
    case 5:
    case 10:
        return 8;
    default:
        return 9999;
    }
}

// An open or sheet code: 110 and 111 as for a cell, anything else 7.
int OpenCode(int ret) {
    return ret == 110 ? 4 : ret == 111 ? 5 : 7;
}

} // namespace

// OpenBook asks this before it makes a writer, so a maker set for tests is called only for types
// that NewWriter knows too. A new type has to be added in both switches.
bool IsWriterType(int writerType) {
    switch (writerType) {
    case kPlainText:
    case kSdf:
    case kHtml:
    case kFramed:
    case kBiff8:
    case kXml:
    case kBiff5:
        return true;
    default:
        return false;
    }
}

// The caller owns the new writer, and gets null for an unknown type. The plain, SDF and XML
// writers take no cvt.
CK_OutputBase* NewWriter(int writerType, void* cvt) {
    switch (writerType) {
    case kPlainText:
        return new CK_OutputInterface;
    case kSdf:
        return NewSdfWriter();
    case kHtml:
        return NewHtmlWriter(cvt);
    case kFramed:
        return NewFramedWriter(cvt);
    case kBiff8:
        return NewBiffWriter(cvt);
    case kXml:
        return NewXmlWriter();
    case kBiff5:
        return NewExcelWriter(cvt);
    default:
        return nullptr;
    }
}

// Takes effect at the next OpenBook; a writer already made stays. Null brings NewWriter back.
void SetWriterMakerForTesting(WriterMaker maker) {
    g_testMaker.store(maker);
}

// The character set, style and cvt outlive a book and serve the next one, while the type, path and
// writer are set anew by each OpenBook.
struct CQDEConv::Impl {
    // An empty path means there is no file that RemoveOutput may delete.
    char m_pathname[kPathSize] = {};
    short m_type = 0;
    std::unique_ptr<CK_OutputBase> m_writer;
    // 1 when the caller named the file, 0 when the book goes to a temporary file that CloseBook
    // can hand back as memory and then deletes.
    int32_t m_isFile = 0;
    // Passed on to the writers that take it; this class never frees it.
    void* m_cvt = nullptr;
    int32_t m_charSet = 501;
    int32_t m_style = 1;

    // The type word packs several choices. 0x2029, for example, is writer 9 (BIFF8) from the low
    // four bits, frame mode 2 from the 0x20, and the raw option from the 0x2000.
    int WriterType() const { return m_type & 0x0F; }

    // 0 for the text writers, 1 for the types without titles, kSpreadsheetTitles for the books.
    int ServesTitles() const {
        switch (WriterType()) {
        case kPlainText:
        case kSdf:
        case kHtml:
        case kFramed:
            return 0;
        case kBiff8:
        case kBiff5:
            return kSpreadsheetTitles;
        default:
            return 1;
        }
    }

    // One column of the reader's current record as text (the text and HTML feedings): the edited
    // text, or as many "*" as it has bytes when masked.
    struct ColumnText {
        // Points at the reader's text or, when masked, into the string below. A copy of a masked
        // object would still point into the source's string, which is why the object is filled in
        // place.
        const char* text = nullptr;
        unsigned length = 0;
        int kind = 5;
        std::string masked;
    };
    // Filled in place: a masked text points into the object's own string.
    static void ReadColumnText(ColumnText& out, CQDETBLServer* table, int tableColumn, int comma, int mask) {
        // Kind 5 marks a character column and 6 any other; FeedHtml and the XML step choose the
        // heading kind and the justification from it.
        out.kind = IsCharacterType(table->GetDataType(tableColumn)) ? 5 : 6;
        const int length = table->GetDataAsChar(tableColumn, comma, &out.text, kDataAsCharMode);
        // The length is cut to 16 bits, and a null text counts as empty whatever length the reader
        // returned.
        out.length = static_cast<uint16_t>(out.text != nullptr ? length : 0);
        // One star per byte, not per character: a Shift_JIS text of three two-byte characters
        // gives six stars. An empty text stays empty.
        if (mask != 0 && out.length != 0) {
            out.masked.assign(out.length, '*');
            out.text = out.masked.c_str();
        }
    }

    // Serves the plain, SDF and framed writers. The comma choice is already applied by the reader
    // when it edits the text, so the writer gets 0 as its options.
    int FeedText(int* rc, long row, short column, CQDETBLServer* table, int tableColumn, int comma, unsigned char flag,
                 int mask) {
        *rc = 1;
        ColumnText cell;
        ReadColumnText(cell, table, tableColumn, comma, mask);
        int ret = 0;
        m_writer->WriteSheet(&ret, row, column, cell.text, cell.length, cell.kind, flag, 0);
        return CellResult(rc, ret);
    }

    // One path for both public calls: ex is false for WriteSheet, which then ignores the mask and
    // sends no visibility or row span, and true for WriteSheetEx, which passes them all on.
    int FeedHtml(int* rc, long row, short column, CQDETBLServer* table, int tableColumn, int comma, unsigned char flag,
                 int heading, bool ex, int mask, int visible, int rowSpan) {
        *rc = 1;
        ColumnText cell;
        ReadColumnText(cell, table, tableColumn, comma, ex ? mask : 0);
        // Only heading 1 replaces the kind. It becomes 8 for a character column in style 2 of the
        // extended call, and 7 in every other case, so a numeric column in style 2 still gets 7.
        if (heading == 1) {
            cell.kind = ex && cell.kind == 5 && m_style == 2 ? 8 : 7;
        }
        int ret = 0;
        if (ex) {
            m_writer->WriteSheetEx(&ret, row, column, cell.text, cell.length, cell.kind, flag, 0, visible, rowSpan);
        } else {
            m_writer->WriteSheet(&ret, row, column, cell.text, cell.length, cell.kind, flag, 0);
        }
        return CellResult(rc, ret);
    }

    // The spreadsheet feeding passes numbers as numbers; a type outside the known groups (a 4-byte
    // float, 51) is passed as a double rather than with a kind no writer knows.
    int FeedSpreadsheet(int* rc, long row, short column, CQDETBLServer* table, int tableColumn, int comma,
                        unsigned char flag, int mask) {
        *rc = 1;
        // With the raw bit in the type word and a comma wanted, the options are 0x1000 + 0x100 =
        // 0x1100. Here the grouping is left to the writer, since the value goes out as a number.
        const unsigned options = ((static_cast<unsigned short>(m_type) & kRawTypeOption) != 0 ? kRawWriterOption : 0) |
                                 (comma != 0 ? kCommaWriterOption : 0);
        const int dataType = table->GetDataType(tableColumn);
        uint32_t slot = 0;
        double number = 0;
        long value = 0;
        const void* data = nullptr;
        unsigned length = 0;
        // Kind 4, a double, stands unless one of the first two branches below changes it.
        int kind = 4;
        ColumnText text;
        // Types 21 and 22 always go as integers. Types 31 to 34 and 40 do so only when
        // GetTotalDegit is not positive and GetDecimalDegit is at most 8: 0 and 8 give an integer,
        // while 0 and 9, or 2 and 8, give a double.
        const bool asLong = dataType == 21 || dataType == 22 ||
                            (((dataType >= 31 && dataType <= 34) || dataType == 40) &&
                             !(table->GetTotalDegit(tableColumn) > 0 || table->GetDecimalDegit(tableColumn) > 8));
        if (IsCharacterType(dataType)) {
            // text is declared outside the branch because data may point into its masked string
            // until WriteSheet returns.
            ReadColumnText(text, table, tableColumn, comma, mask);
            kind = 5;
            data = text.text;
            length = text.length;
        } else if (asLong) {
            table->GetDataAsLong(tableColumn, &value);
            kind = dataType == 21 ? 1 : 3;
            // Type 21 keeps its low 16 bits and the rest of the slot is zero, so -2 is stored as
            // 0x0000FFFE under kind 1; type 22 stores it as 0xFFFFFFFE under kind 3. The length is
            // 4 in both cases, so the kind alone tells the writer how wide the value is.
            slot = dataType == 21 ? static_cast<uint16_t>(value) : static_cast<uint32_t>(value);
            data = &slot;
            length = sizeof slot;
        } else {
            table->GetDataAsDouble(tableColumn, &number);
            data = &number;
            length = sizeof number;
        }
        // Must come after the branches, which all set data. Kind, length and frame flag still
        // reach the writer, so a null cell can keep its frame: the road test reads one back as a
        // blank cell with the framed XF.
        if (table->IsNull(tableColumn) != 0) {
            data = nullptr;
        }
        int ret = 0;
        m_writer->WriteSheet(&ret, row, column, data, length, kind, flag, options);
        // This feeding does not use CellCode: a failed write (5 or 10) comes back as 9999 here,
        // where the text and HTML feedings give 8.
        if (ret == 0) {
            return 1;
        }
        *rc = ret == 110 ? 4 : ret == 111 ? 5 : 9999;
        return 0;
    }

    // A failed cell's code; a writer code other than 5 and 10 is a failure too, never a success.
    static int CellResult(int* rc, int ret) {
        // The feedings set rc to 1 before they write, so a writer code of 0 ends in result 1 with
        // rc still 1.
        if (ret != 0) {
            *rc = CellCode(ret);
            return 0;
        }
        return *rc == 1 ? 1 : 0;
    }

    // The result of the deletion is ignored, so a file that is already gone does no harm.
    void RemoveOutput() {
        if (m_pathname[0] != '\0') {
            ::unlink(m_pathname);
        }
    }
};

CQDEConv::CQDEConv() : m_impl(std::make_unique<Impl>()) {}

// Defined here, where Impl is a complete type, as its unique_ptr needs for the deletion.
CQDEConv::~CQDEConv() = default;

// The code is handed to the writer in OpenBook, so a change made while a book is open counts from
// the next one. A refused code leaves the old one in force.
bool CQDEConv::SetCharSet(long code) {
    if (!CK_OutputBase::IsCharSet(code)) {
        return false;
    }
    m_impl->m_charSet = static_cast<int32_t>(code);
    return true;
}

long CQDEConv::GetCharSet() {
    return m_impl->m_charSet;
}

// As with the character set, the next OpenBook passes the style to its writer. WriteSheet and
// FeedHtml, however, read it for each heading cell, so there a change counts at once.
bool CQDEConv::SetStyle(int style) {
    if (!CK_OutputBase::IsStyle(style)) {
        return false;
    }
    m_impl->m_style = style;
    return true;
}

int CQDEConv::GetStyle() {
    return m_impl->m_style;
}

// Read when OpenBook makes the writer, so it has to be set before that call.
void CQDEConv::SetCvt(void* cvt) {
    m_impl->m_cvt = cvt;
}

// Settles the path first, then makes the writer, configures it and lets it open the file. The rc
// is 6 for a path too long, 12 for no temporary file, 11 for an unknown type and 7 when the writer
// refuses. After 11 or 7 the path is kept, so that CloseBook can still remove a temporary file.
int CQDEConv::OpenBook(int* rc, const char* path, long, short, WidthList*, short type, int sheetCount,
                       TextList* sheetNames) {
    Impl& d = *m_impl;
    *rc = 1;
    d.m_type = type;
    d.m_writer.reset();
    // Cleared before any check can fail, so a refused open does not leave the path of the previous
    // book to be deleted by CloseBook.
    d.m_pathname[0] = '\0';
    if (path != nullptr) {
        d.m_isFile = 1;
        const size_t length = std::strlen(path);
        if (length >= kPathSize) {
            *rc = 6;
            KestApiTrace(nullptr, this, kFault, kOpenBookFunction, "CQDEConv::OpenBook",
                         "CQDEConv::OpenBook line=113 fault.rc=%d pathlen=%d", *rc, static_cast<int>(length));
            KestApiTrace(nullptr, this, kDetail, kOpenBookFunction, "CQDEConv::OpenBook", "err3(pathlen=%d)",
                         static_cast<int>(length));
            return 0;
        }
        // One byte more than the length takes the NUL along.
        std::memcpy(d.m_pathname, path, length + 1);
    } else {
        d.m_isFile = 0;
        std::optional<std::string> name;
        if (const auto folder = qv::platform::TempFolder(kPathSize)) {
            name = qv::platform::CreateTempFile(*folder, kTempPrefix);
            // The temporary file already exists at this point, so a name that does not fit is
            // deleted before it is dropped. errno is set after the unlink, which could change it,
            // because the trace below prints it.
            if (name && name->size() >= kPathSize) {
                ::unlink(name->c_str());
                name.reset();
                errno = ENAMETOOLONG;
            }
        }
        if (!name) {
            *rc = 12;
            KestApiTrace(nullptr, this, kFault, kOpenBookFunction, "CQDEConv::OpenBook",
                         "CQDEConv::OpenBook line=98 fault. rc=%d,error_code=%s", *rc, std::strerror(errno));
            return 0;
        }
        std::memcpy(d.m_pathname, name->c_str(), name->size() + 1);
    }
    KestApiTrace(nullptr, this, kLog, kOpenBookFunction, "CQDEConv::OpenBook", "log1(type=%d,cvt=%d)", type,
                 d.m_cvt != nullptr ? 1 : 0);

    const WriterMaker maker = g_testMaker.load();
    // An unknown type leaves the writer null, which the next check turns into rc 11.
    if (IsWriterType(d.WriterType())) {
        d.m_writer.reset(maker != nullptr ? maker(d.WriterType(), d.m_cvt) : NewWriter(d.WriterType(), d.m_cvt));
    }
    if (!d.m_writer) {
        *rc = 11;
        KestApiTrace(nullptr, this, kDetail, kOpenBookFunction, "CQDEConv::OpenBook", "%s", "err4");
        KestApiTrace(nullptr, this, kFault, kOpenBookFunction, "CQDEConv::OpenBook",
                     "CQDEConv::OpenBook line=226 fault. rc=%d m_type=%d", *rc, d.m_type);
        return 0;
    }
    // The settings go in before the writer's own OpenBook, so they are in place for whatever it
    // writes on opening.
    d.m_writer->SetCharSet(d.m_charSet);
    d.m_writer->SetStyle(d.m_style);
    // The modes do not follow the order of the bits: 0x10 gives 0, 0x20 gives 2 and 0x30 gives 1.
    // A type word of 0x28 is therefore the framed writer in mode 2. Any other value, 0x00
    // included, leaves the writer's own default.
    switch (d.m_type & 0xF0) {
    case 0x10:
        d.m_writer->SetFrameMode(0);
        break;
    case 0x20:
        d.m_writer->SetFrameMode(2);
        break;
    case 0x30:
        d.m_writer->SetFrameMode(1);
        break;
    default:
        break;
    }
    int ret = 0;
    // The writer's code in ret only goes to the trace; the caller sees 7 for every refusal.
    if (d.m_writer->OpenBook(&ret, d.m_pathname, sheetCount, sheetNames) == 0) {
        *rc = 7;
        KestApiTrace(nullptr, this, kDetail, kOpenBookFunction, "CQDEConv::OpenBook", "err5(pathname=%s,sheetno=%d)",
                     d.m_pathname, sheetCount);
        KestApiTrace(nullptr, this, kFault, kOpenBookFunction, "CQDEConv::OpenBook",
                     "CQDEConv::OpenBook line=263 fault.ret=%d,rc=%d,pathname=%s,sheetno=%d", ret, *rc, d.m_pathname,
                     sheetCount);
        return 0;
    }
    return 1;
}

// Every operation below needs the writer that OpenBook made; without one it serves nothing (rc 11).
#define CONV_NEEDS_WRITER(rc)                                                                                          \
    do {                                                                                                               \
        if (!m_impl->m_writer) {                                                                                       \
            *(rc) = 11;                                                                                                \
            return 0;                                                                                                  \
        }                                                                                                              \
    } while (0)

int CQDEConv::OpenSheet(int* rc, long rowCount, short columnCount, WidthList* widths, int sheetNumber,
                        TextList* titles) {
    CONV_NEEDS_WRITER(rc);
    *rc = 1;
    int ret = 0;
    // The writer's result decides, not ret; ret is read only to choose among rc 4, 5 and 7.
    if (m_impl->m_writer->OpenSheet(&ret, rowCount, columnCount, widths, sheetNumber, titles) != 0) {
        return 1;
    }
    *rc = OpenCode(ret);
    KestApiTrace(nullptr, this, kFault, kOpenSheetFunction, "CQDEConv::OpenSheet",
                 "CQDEConv::OpenSheet line=66 fault. rc=%d,ret=%d", *rc, ret);
    return 0;
}

// Differs from the overload above in what it passes to the writer; the codes are turned into rc in
// the same way.
int CQDEConv::OpenSheet(int* rc, WidthList* widths, long count, TextList& titles) {
    CONV_NEEDS_WRITER(rc);
    *rc = 1;
    int ret = 0;
    if (m_impl->m_writer->OpenSheet(&ret, widths, count, titles) != 0) {
        return 1;
    }
    *rc = OpenCode(ret);
    KestApiTrace(nullptr, this, kFault, kOpenSheetShortFunction, "CQDEConv::OpenSheet",
                 "CQDEConv::OpenSheet line=111 fault.rc=%d,ret=%d", *rc, ret);
    return 0;
}

int CQDEConv::WriteSheet(int* rc, long row, short column, const char* text, unsigned char flag) {
    CONV_NEEDS_WRITER(rc);
    Impl& d = *m_impl;
    *rc = 1;
    // The length is cut to 16 bits like that of a reader column, so a text of 65537 bytes would
    // count as 1. A null text has length 0.
    const unsigned length = text != nullptr ? static_cast<uint16_t>(std::strlen(text)) : 0;
    // For HTML a text given directly is written with a heading kind, 8 in style 2 and 7 otherwise.
    // The other writers get it as ordinary text, kind 5.
    const int kind = d.WriterType() == kHtml ? (d.m_style == 2 ? 8 : 7) : 5;
    const unsigned options = (static_cast<unsigned short>(d.m_type) & kRawTypeOption) != 0 ? kRawWriterOption : 0;
    int ret = 0;
    d.m_writer->WriteSheet(&ret, row, column, text, length, kind, flag, options);
    if (ret == 0) {
        return 1;
    }
    *rc = CellCode(ret);
    // These numbers only tell the causes apart in the trace; rc is already settled by CellCode.
    const int line = ret == 110 ? 117 : ret == 111 ? 123 : (ret == 5 || ret == 10) ? 130 : 136;
    KestApiTrace(nullptr, this, kFault, kWriteSheetFunction, "CQDEConv::WriteSheet",
                 "CQDEConv::WriteSheet line=%d fault. rc=%d,ret=%d", line, *rc, ret);
    return 0;
}

// Chooses the feeding by writer type. XML falls to the default with rc 11, since its cells go
// through WriteSheetXml. The heading matters to HTML alone, and nothing is masked on this path.
int CQDEConv::WriteSheet(int* rc, long row, short column, CQDETBLServer* table, int tableColumn, int comma,
                         unsigned char flag, int heading) {
    CONV_NEEDS_WRITER(rc);
    Impl& d = *m_impl;
    switch (d.WriterType()) {
    case kPlainText:
    case kSdf:
    case kFramed:
        return d.FeedText(rc, row, column, table, tableColumn, comma, flag, 0);
    case kHtml:
        return d.FeedHtml(rc, row, column, table, tableColumn, comma, flag, heading, false, 0, 0, 0);
    case kBiff8:
    case kBiff5:
        return d.FeedSpreadsheet(rc, row, column, table, tableColumn, comma, flag, 0);
    default:
        *rc = 11;
        KestApiTrace(nullptr, this, kFault, kWriteSheetFunction, "CQDEConv::WriteSheet",
                     "CQDEConv::WriteSheet line=178 fault. rc=%d,m_type=%d", *rc, d.m_type);
        return 0;
    }
}

// The same choice as WriteSheet, with masking added. Visibility and row span are passed on for
// HTML only; the other feedings have no place for them.
int CQDEConv::WriteSheetEx(int* rc, long row, short column, CQDETBLServer* table, int tableColumn, int comma,
                           unsigned char flag, int heading, int mask, int visible, int rowSpan) {
    CONV_NEEDS_WRITER(rc);
    Impl& d = *m_impl;
    switch (d.WriterType()) {
    case kPlainText:
    case kSdf:
    case kFramed:
        return d.FeedText(rc, row, column, table, tableColumn, comma, flag, mask);
    case kHtml:
        return d.FeedHtml(rc, row, column, table, tableColumn, comma, flag, heading, true, mask, visible, rowSpan);
    case kBiff8:
    case kBiff5:
        return d.FeedSpreadsheet(rc, row, column, table, tableColumn, comma, flag, mask);
    default:
        *rc = 11;
        return 0;
    }
}

// The XML steps: justify 1 (left) for a character column, 2 (right) otherwise. A write failure of the
// writer (5 or 10) and a refused step both give rc 8.
int CQDEConv::WriteSheetXml(int* rc, const char* text, CQDETBLServer* table, int typeColumn, int widthColumn, int side,
                            int mode, int hasData, int close, int complete, int firstHeader, int openData, int depth) {
    CONV_NEEDS_WRITER(rc);
    *rc = 1;
    // Without a table the type cannot be asked, and the text is justified right.
    const int justify = table != nullptr && IsCharacterType(table->GetDataType(typeColumn)) ? 1 : 2;
    const LUMCString value(text);
    int ret = 0;
    // A side cell takes close and complete separately. A head cell is closed by either of them, so
    // complete = 1 with close = 0 still passes 1, and complete follows as an argument of its own.
    const int result =
        side != 0 ? m_impl->m_writer->WriteSideCell(&ret, value, mode, justify, hasData, close, complete, depth)
                  : m_impl->m_writer->WriteHeadCell(&ret, value, widthColumn, mode, justify, hasData,
                                                    (close != 0 || complete != 0) ? 1 : 0, firstHeader, complete,
                                                    openData, depth);
    // Checked before the result, because a write failure counts even when the step returns
    // nonzero. Both cases give rc 8 and differ only in their trace.
    if (ret == 5 || ret == 10) {
        *rc = 8;
        KestApiTrace(nullptr, this, kFault, kWriteSheetXmlFunction, "CQDEConv::WriteSheetXml",
                     "CQDEConv::WriteSheetXml line=967 fault. rc=%d,ret=%d", *rc, ret);
        return 0;
    }
    if (result == 0) {
        *rc = 8;
        KestApiTrace(nullptr, this, kFault, kWriteSheetXmlFunction, "CQDEConv::WriteSheetXml",
                     "CQDEConv::WriteSheetXml line=975 fault. rc=%d,ret=%d", *rc, ret);
        return 0;
    }
    return 1;
}

// Takes its text from the reader's current record instead of from the caller. The row is not used,
// and for a head cell the first-header and open-data arguments are fixed at 0.
int CQDEConv::WriteSheetXml(int* rc, long, short column, CQDETBLServer* table, int tableColumn, int comma, int mask,
                            int side, int mode, int hasData, int close, int complete, int depth) {
    CONV_NEEDS_WRITER(rc);
    *rc = 1;
    Impl::ColumnText cell;
    Impl::ReadColumnText(cell, table, tableColumn, comma, mask);
    const int justify = cell.kind == 5 ? 1 : 2;
    // Built from pointer and length, so exactly the counted bytes are taken; the empty literal
    // stands in for a null text, from which a std::string must not be made.
    const LUMCString value(std::string(cell.text != nullptr ? cell.text : "", cell.length));
    int ret = 0;
    const int result =
        side != 0 ? m_impl->m_writer->WriteSideCell(&ret, value, mode, justify, hasData, close, complete, depth)
                  : m_impl->m_writer->WriteHeadCell(&ret, value, column, mode, justify, hasData, close, 0, complete, 0,
                                                    depth);
    if (ret == 5 || ret == 10 || result == 0) {
        *rc = 8;
        KestApiTrace(nullptr, this, kFault, kWriteSheetXmlFunction, "CQDEConv::WriteSheetXml",
                     ret == 5 || ret == 10 ? "CQDEConv::WriteSheetXml line=872 fault. rc=%d,ret=%d"
                                           : "CQDEConv::WriteSheetXml line=885 fault. rc=%d,ret=%d",
                     *rc, ret);
        KestApiTrace(nullptr, this, kFault, kWriteSheetXmlFunction, "CQDEConv::WriteSheetXml",
                     "CQDEConv::WriteSheetXml line=895 fault. rc=%d", *rc);
        return 0;
    }
    return 1;
}

int CQDEConv::CloseSheet(int* rc, long row, int column, TextList* footing) {
    CONV_NEEDS_WRITER(rc);
    // rc is written only on failure here, so after a success it holds what the caller put in it;
    // the result is what tells.
    int ret = 0;
    if (m_impl->m_writer->CloseSheet(&ret, row, column, footing) != 0) {
        return 1;
    }
    // Saved at once, because later calls may change errno before its text is made.
    const int error = errno;
    *rc = 10;
    KestApiTrace(nullptr, this, kFault, kCloseSheetFunction, "CQDEConv::CloseSheet",
                 "CQDEConv::CloseSheet line=44 fault.ret=%d,rc=%d,error_code=%s", ret, *rc, std::strerror(error));
    return 0;
}

// Titles and comments: the text writers write none (result 0, rc 1), the spreadsheet writers write
// them, and any other type has nothing to do (result 1).
int CQDEConv::OutputTitle(int* rc, long row, int column, TextList& titles) {
    *rc = 1;
    // Asked before the writer is needed, so a type that writes no titles gets its answer even when
    // no book is open.
    const int served = m_impl->ServesTitles();
    if (served != kSpreadsheetTitles) {
        return served;
    }
    CONV_NEEDS_WRITER(rc);
    // The writer may set rc itself, but on a refusal its code is replaced by 8. OutputComment
    // below leaves both the writer's rc and its result as they are.
    if (m_impl->m_writer->OutputTitle(rc, row, column, titles) == 0) {
        *rc = 8;
        return 0;
    }
    return 1;
}

int CQDEConv::OutputComment(int* rc, long row, int column, TextList* comments) {
    *rc = 1;
    const int served = m_impl->ServesTitles();
    if (served != kSpreadsheetTitles) {
        return served;
    }
    CONV_NEEDS_WRITER(rc);
    return m_impl->m_writer->OutputComment(rc, row, column, comments);
}

// Finishes the writer, reads a temporary book into global memory if asked, and then cleans up. A
// block returned through memory belongs to the caller, since nothing here keeps it. Without a
// writer the call fails with rc 10 but still cleans up.
int CQDEConv::CloseBook(int* rc, void** memory) {
    Impl& d = *m_impl;
    *rc = 1;
    // Remembered here because the writer is gone by the time the clean-up has to know whether
    // there was one.
    const bool hadWriter = d.m_writer != nullptr;
    int ret = 0;
    if (!hadWriter || d.m_writer->CloseBook(&ret) == 0) {
        *rc = 10;
        KestApiTrace(nullptr, this, kFault, kCloseBookFunction, "CQDEConv::CloseBook",
                     "CQDEConv::CloseBook line=64 fault.ret=%d,rc=%d", ret, *rc);
    }
    // Destroyed before the file is opened for reading, so that nothing the writer does on
    // destruction can come after the read.
    d.m_writer.reset();

    HGLOBAL block = nullptr;
    int isFileOpen = 0;
    // A caller that passes no memory pointer still succeeds: its temporary book is closed and
    // deleted without being read.
    if (*rc == 1 && d.m_isFile == 0 && memory != nullptr) {
        *memory = nullptr;
        std::FILE* file = std::fopen(d.m_pathname, "rb");
        struct stat info {};
        // The open is tried first, so fileno never gets a null file. The trace tells the two
        // failures apart as cause 1 and 2.
        if (file == nullptr || ::fstat(::fileno(file), &info) != 0) {
            const int error = errno;
            *rc = 7;
            KestApiTrace(nullptr, this, kDetail, kCloseBookFunction, "CQDEConv::CloseBook",
                         "err1(pathname=%s,cause=%d,lOsError=%d)", d.m_pathname, file == nullptr ? 1 : 2, error);
        } else {
            isFileOpen = 1;
            const size_t length = static_cast<size_t>(info.st_size);
            // The extra byte means that even an empty book asks for one byte, not zero. A movable
            // block is reached through its handle, hence the lock before the bytes are filled.
            block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, length + 1);
            auto* bytes = block != nullptr ? static_cast<char*>(GlobalLock(block)) : nullptr;
            // Covers both a failed allocation and a failed lock; in the second case the block
            // exists and is freed at the end.
            if (bytes == nullptr) {
                *rc = 3;
            } else {
                // A short read makes the whole close fail, and the partly filled block is released
                // below.
                if (std::fread(bytes, 1, length, file) != length) {
                    *rc = 7;
                }
                // The block holds the whole book and one byte more, its only unused byte, which is the
                // NUL that ends a text read from it. No byte of the book is touched: a compound file's
                // last sector may hold anything, and a text's last characters are its own.
                bytes[length] = '\0';
                GlobalUnlock(block);
            }
            *memory = block;
        }
        // The file may be open even though fstat failed, so closing depends on the pointer and not
        // on rc.
        if (file != nullptr) {
            std::fclose(file);
        }
    }
    KestApiTrace(nullptr, this, kLog, kCloseBookFunction, "CQDEConv::CloseBook", "log1(isFileOpen=%d,m_isFile=%d)",
                 isFileOpen, d.m_isFile);
    KestApiTrace(nullptr, this, kFault, kCloseBookFunction, "CQDEConv::CloseBook",
                 "CQDEConv::CloseBook line=166 fault.rc=%d,", *rc);
    // The temporary file is deleted on success and on failure alike; by now its content is in the
    // block or is not wanted.
    if (d.m_isFile == 0) {
        d.RemoveOutput();
    }
    if (*rc == 1) {
        d.m_isFile = 0;
        return 1;
    }
    if (d.m_isFile != 0) {
        KestApiTrace(nullptr, this, kFault, kCloseBookFunction, "CQDEConv::CloseBook",
                     "CQDEConv::CloseBook line=166 fault.rc=%d,m_pathname=%s,size=%ld", *rc, d.m_pathname,
                     static_cast<long>(kPathSize));
        // Only a file the writer opened is removed: a refused book never touched the caller's path.
        if (hadWriter) {
            d.RemoveOutput();
        }
    } else {
        // After a failure the caller gets no partial book: the block is freed and the handle it
        // was given is set back to null.
        if (block != nullptr) {
            GlobalFree(block);
        }
        if (memory != nullptr) {
            *memory = nullptr;
        }
        KestApiTrace(nullptr, this, kDetail, kCloseBookFunction, "CQDEConv::CloseBook", "err4(rc=%d)", *rc);
        KestApiTrace(nullptr, this, kFault, kCloseBookFunction, "CQDEConv::CloseBook",
                     "CQDEConv::CloseBook line=202 fault.rc=%d,", *rc);
    }
    // A failed close forgets the path, so nothing is left for a later call to delete.
    d.m_isFile = 0;
    d.m_pathname[0] = '\0';
    return 0;
}
