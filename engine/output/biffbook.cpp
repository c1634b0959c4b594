// The part of the spreadsheet books that does not depend on the format. Each record is made in a small
// buffer and written with one call, so a book in progress never sits in memory; the stream's own
// position is tracked in m_streamPos, which is also the offset each sheet's BOUNDSHEET is patched with.
#include "biffbook.h"

#include <cstring>

#include "code_page.h"

namespace biffbook {

using namespace qv::platform;

// Undoes the packing of XfIndex. XF 0, or a number below it, falls through every branch and keeps
// the defaults of XfSpec.
XfSpec XfOf(int xf) {
    XfSpec spec;
    if (xf >= 1 && xf <= 14) {
        spec.used = 0xF4;
    } else if (xf == 15) {
        spec.type = 0x0001;
    } else if (xf >= 16 && xf <= 20) {
        static constexpr uint16_t kFormats[] = {9, 38, 40, 6, 8};
        spec.format = kFormats[xf - 16];
        spec.used = 0xF8;
    } else if (xf >= kFirstFramedXf) {
        spec.type = 0x0001;
        spec.used = 0x20;
        spec.framed = true;
        // The remainder strips the thousands step, so both halves of the framed range share one
        // border code. XF 357 gives 336 % 256 = 80, binary 01 01 00 00: top 1, bottom 1, left 0,
        // right 0, with format 3.
        uint32_t border = static_cast<uint32_t>(xf - kFirstFramedXf) % kThousandsXfStep;
        spec.format = xf >= kFirstFramedXf + kThousandsXfStep ? 3 : 0;
        spec.right = border & 3;
        spec.left = (border >> 2) & 3;
        spec.bottom = (border >> 4) & 3;
        spec.top = (border >> 6) & 3;
    }
    return spec;
}

// An unframed cell gets XF 0 whatever the options say, so the thousands format reaches framed
// cells only, and of those not the ones of kind 5.
int XfIndex(unsigned char frame, unsigned options, int kind) {
    if (frame == 0)
        return 0;
    // The frame byte holds top in its lowest bits, while the border code holds right there, so the
    // sides are taken apart and packed again. Frame 0x05 (top 1, bottom 1) gives 21 + 16 + 64 =
    // 101. The weights must match the shifts in XfOf, or cells would point at the XF of another
    // frame.
    int top = frame & 3, bottom = (frame >> 2) & 3, left = (frame >> 4) & 3, right = (frame >> 6) & 3;
    int xf = kFirstFramedXf + right + 4 * left + 16 * bottom + 64 * top;
    // The highest result is 21 + 255 + 256 = 532, the last index below kXfCount.
    if ((options & kOptionThousands) != 0 && kind != 5)
        xf += kThousandsXfStep;
    return xf;
}

RecordList StyleRecords() {
    static constexpr std::pair<uint16_t, uint8_t> kStyles[] = {{16, 5}, {17, 6}, {18, 3}, {19, 7}, {20, 4}, {0, 0}};
    RecordList out;
    for (const auto& [xf, style] : kStyles)
        out.emplace_back(kStyle, Body().U16(0x8000u | xf).U8(style).U8(0xFF));
    return out;
}

RecordList CalculationRecords() {
    return {
        {kCalcMode, Word(1)},          {kCalcCount, Word(100)},     {kRefMode, Word(1)},
        {kIteration, Word(0)},         {kDelta, Body().F64(0.001)}, {kSaveRecalc, Word(1)},
        {kPrintHeaders, Word(0)},      {kPrintGridlines, Word(0)},  {kGridSet, Word(1)},
        {kGuts, Body().U32(0).U32(0)},
    };
}

RecordList PageRecords() {
    return {{kHeader, Body()}, {kFooter, Body()}, {kHCenter, Word(0)}, {kVCenter, Word(0)}, {kDefColWidth, Word(8)}};
}

// Each column gets its own record, with the same index as first and last column.
RecordList ColumnRecords(const CK_OutputBase::WidthList* widths, uint16_t xf) {
    RecordList out;
    int count = widths != nullptr ? widths->GetSize() : 0;
    for (int i = 0; i < count; ++i) {
        unsigned w = widths->GetAt(i);
        // The cap keeps the field within 16 bits: 255 * 256 + 0xE0 is 65504, while a width of 256
        // would wrap in U16 and come out as a tiny column. A width of 10 gives 2784.
        out.emplace_back(kColInfo, Body().U16(i).U16(i).U16((w < 256 ? w : 255) * 256 + 0xE0).U16(xf).U16(0).U16(0));
    }
    return out;
}

Body Selection() {
    return Body().U8(3).U16(0).U16(0).U16(0).U16(1).U16(0).U16(0).U8(0).U8(0);
}

namespace {

// Already in the target encoding, low byte first, so UnitsOf reads it back as one unit.
constexpr std::string_view kReplacementUtf16Le("\xFD\xFF", 2); // U+FFFD

// Joins byte pairs low byte first whatever the host's byte order: 0x42 0x30 becomes 0x3042. The
// casts to unsigned char stop a byte of 0x80 or more from being sign-extended into the other half
// of the unit. An odd last byte is dropped.
std::u16string UnitsOf(const std::string& le) {
    std::u16string units(le.size() / 2, u'\0');
    for (size_t i = 0; i < units.size(); ++i)
        units[i] = static_cast<char16_t>(static_cast<unsigned char>(le[2 * i]) |
                                         static_cast<unsigned char>(le[2 * i + 1]) << 8);
    return units;
}

// The bytes up to a NUL among the first `length`.
std::string_view TextBytes(const char* text, int length) {
    // The length must not be negative, since the cast would turn it into a huge size; both callers
    // turn away lengths below 1 first.
    const std::string_view bytes(text, static_cast<size_t>(length));
    return bytes.substr(0, bytes.find('\0'));
}

} // namespace

std::optional<std::u16string> ConvertToUnicode(const char* text, int length, long charSet) {
    if (text == nullptr || length < 1)
        return std::nullopt;
    const std::string_view bytes = TextBytes(text, length);
    const std::string from = charSet == kUtf8CharSet ? std::string("UTF-8") : IconvNameOfCodePage(GetACP());
    std::optional<std::string> le = ConvertText(bytes, from.c_str(), "UTF-16LE");
    if (!le)
        return std::nullopt;
    return UnitsOf(*le);
}

std::optional<std::u16string> TextToUnicode(const char* text, int length, long charSet) {
    if (text == nullptr || length < 1)
        return std::nullopt;
    const uint32_t codePage = charSet == kUtf8CharSet ? kCodePageUtf8 : GetACP();
    return UnitsOf(ConvertTextReplacing(TextBytes(text, length), codePage, "UTF-16LE", kReplacementUtf16Le));
}

} // namespace biffbook

using namespace biffbook;
using namespace qv::platform;

namespace {

constexpr uint32_t kStorageMode = STGM_CREATE | STGM_SHARE_EXCLUSIVE | STGM_READWRITE; // 0x1012
constexpr uint32_t kStreamMode = STGM_CREATE | STGM_SHARE_EXCLUSIVE | STGM_WRITE;      // 0x1011

} // namespace

// Only the pointer to the stream name is kept, so the string must outlive the book.
CK_BiffBook::CK_BiffBook(const char16_t* streamName, long maxRows) : m_streamName(streamName), m_maxRows(maxRows) {}

CK_BiffBook::~CK_BiffBook() {
    m_pStream = nullptr;
    m_pBookStream = nullptr;
    m_pStorage = nullptr;
}

void CK_BiffBook::ReleaseStream() {
    if (m_pStream != nullptr)
        m_pStream->Release();
    m_pStream = nullptr;
}

// Null pointers are skipped and each pointer is cleared after its release, so a repeated call does
// nothing more.
void CK_BiffBook::ReleaseAll() {
    ReleaseStream();
    if (m_pBookStream != nullptr)
        m_pBookStream->Release();
    m_pBookStream = nullptr;
    if (m_pStorage != nullptr)
        m_pStorage->Release();
    m_pStorage = nullptr;
}

// On success *ret is left untouched, so the caller sets it to 0 beforehand. No book may be open,
// because the pointers are overwritten without being released.
CK_BiffBook::BookOpening CK_BiffBook::CreateBook(int* ret, const char* path) {
    BookOpening opening;
    std::optional<std::u16string> name;
    uint32_t mode = kStorageMode;
    if (path != nullptr) {
        std::string drive(path);
        size_t colon = drive.find(':');
        // Cuts the path after the colon, so "C:\out\a.xls" is looked up as "C:". A path without a
        // colon is passed whole.
        if (colon != std::string::npos)
            drive.resize(colon + 1);
        opening.driveType = GetDriveTypeA(drive.c_str());
        // A transacted storage holds its changes back until the Commit in CloseBook.
        if (opening.driveType != DRIVE_FIXED)
            mode |= STGM_TRANSACTED;
        name = ConvertToUnicode(path, static_cast<int>(std::strlen(path)));
        // An empty path ends here too, since ConvertToUnicode gives nothing for length 0; only a
        // null path asks for a temporary file.
        if (!name) {
            *ret = 112;
            // The result still reads S_OK here, so a caller must look at the step to see this
            // failure.
            opening.step = BookStep::kPath;
            return opening;
        }
    }
    opening.result = StgCreateDocfile(name ? name->c_str() : nullptr, mode, 0, &m_pStorage);
    if (FAILED(opening.result)) {
        m_pStorage = nullptr;
        *ret = 1;
        opening.step = BookStep::kStorage;
        return opening;
    }
    opening.result = m_pStorage->CreateStream(m_streamName, kStreamMode, 0, 0, &m_pStream);
    if (FAILED(opening.result)) {
        // Cleared first so that ReleaseAll releases the storage alone and never a pointer left by
        // the failed call.
        m_pStream = nullptr;
        ReleaseAll();
        *ret = 1;
        opening.step = BookStep::kStream;
        return opening;
    }
    m_pBookStream = m_pStream;
    m_pBookStream->AddRef();
    // Starts the state of a new book; the lists of sheets are reset separately by StartSheetList.
    m_streamPos = 0;
    m_inSheet = false;
    m_broken = false;
    return opening;
}

// The results of Write and Seek are checked, so a full disk fails the operation with 5 instead of
// passing for success.
bool CK_BiffBook::PutRecord(int* ret, uint16_t number, const std::string& body) {
    // This does not mark the book as broken: nothing was cut short, and CloseBook can still finish
    // it through m_pBookStream.
    if (m_pStream == nullptr) {
        *ret = 5;
        return false;
    }
    Body record;
    // The length field has 16 bits and nothing here splits a body, so a body may hold at most
    // 65535 bytes. An empty EOF goes out as 0A 00 00 00.
    record.U16(number).U16(static_cast<uint32_t>(body.size())).Bytes(body);
    uint32_t written = 0;
    HRESULT hr = m_pStream->Write(record.bytes.data(), static_cast<uint32_t>(record.bytes.size()), &written);
    // Counts the bytes of a short write too, so the position stays in step with the stream.
    m_streamPos += written;
    if (FAILED(hr) || written != record.bytes.size()) {
        m_broken = true;
        *ret = 5;
        return false;
    }
    return true;
}

bool CK_BiffBook::PutRecords(int* ret, const RecordList& records) {
    for (const auto& [number, body] : records)
        if (!PutRecord(ret, number, body.bytes))
            return false;
    return true;
}

// Sizes both lists together, one entry per sheet. It must run before PutBoundSheet, which stores
// into its entry by index.
void CK_BiffBook::StartSheetList(int count) {
    m_sheetPosOffsets.SetSize(count);
    m_sheetStarted.assign(static_cast<size_t>(count), false);
}

bool CK_BiffBook::PutBoundSheet(int* ret, int index, const std::string& rest) {
    // The position field opens the body, 4 bytes past the record's start: a record at 1000 is
    // patched at 1004. This has to be noted before PutRecord moves m_streamPos on.
    m_sheetPosOffsets.SetAt(index, m_streamPos + 4);
    return PutRecord(ret, kBoundSheet, Body().U32(0).Bytes(rest).bytes);
}

// The first failing test decides the code, so a sheet with both too many columns and too many rows
// reports 110. An empty width list counts as none. StartSheet uses the sheet number and the stream
// unchecked, so this test belongs before it.
CK_BiffBook::HeadRefusal CK_BiffBook::CheckSheetHead(int* ret, long rowCount, int columnCount, const WidthList* widths,
                                                     int sheetNumber) const {
    HeadRefusal refusal = HeadRefusal::kNone;
    if (columnCount <= 0 || rowCount <= 0)
        refusal = HeadRefusal::kCounts;
    else if (columnCount > kMaxColumns)
        refusal = HeadRefusal::kColumns;
    else if (rowCount > m_maxRows)
        refusal = HeadRefusal::kRows;
    else if (widths != nullptr && widths->GetSize() != 0 && widths->GetSize() != columnCount)
        refusal = HeadRefusal::kWidths;
    else if (sheetNumber < 1 || sheetNumber > m_sheetPosOffsets.GetSize() || m_pStream == nullptr)
        refusal = HeadRefusal::kSheetNumber;
    *ret = refusal == HeadRefusal::kNone      ? 0
           : refusal == HeadRefusal::kColumns ? 110
           : refusal == HeadRefusal::kRows    ? 111
                                              : 1;
    return refusal;
}

// Must run just before the sheet's first record, because m_streamPos is then the offset where that
// record will land.
bool CK_BiffBook::StartSheet(int* ret, int sheetNumber) {
    int index = sheetNumber - 1;
    Body position;
    position.U32(m_streamPos);
    uint32_t written = 0;
    // Goes back to the noted field, overwrites its 4 bytes and returns to the end; without the
    // last seek the next record would overwrite the globals. m_streamPos stays as it is, since the
    // stream does not grow.
    if (FAILED(m_pStream->Seek(m_sheetPosOffsets.GetAt(index), STREAM_SEEK_SET, nullptr)) ||
        FAILED(m_pStream->Write(position.bytes.data(), 4, &written)) || written != 4 ||
        FAILED(m_pStream->Seek(0, STREAM_SEEK_END, nullptr))) {
        m_broken = true;
        *ret = 5;
        return false;
    }
    m_sheetStarted[static_cast<size_t>(index)] = true;
    m_inSheet = true;
    return true;
}

// Both indexes count from 0. The column is tested first, and *ret is left alone when the cell
// fits.
bool CK_BiffBook::CellInSheet(int* ret, long row, int column) const {
    if (column < 0 || column >= kMaxColumns) {
        *ret = 110;
        return false;
    }
    if (row < 0 || row >= m_maxRows) {
        *ret = 111;
        return false;
    }
    return true;
}

Body CK_BiffBook::CellHead(long row, int column, uint16_t xf) {
    // U16 keeps only the low 16 bits, so a row of 65536 would land on row 0; the range has to be
    // checked beforehand.
    return Body().U16(static_cast<uint32_t>(row)).U16(static_cast<uint32_t>(column)).U16(xf);
}

int CK_BiffBook::OutputTitle(int* ret, long row, int column, TextList& lines) {
    *ret = 0;
    if (column < 0 || column >= kMaxColumns) {
        *ret = 110;
        return 0;
    }
    for (int j = 0; j < lines.GetSize(); ++j) {
        long at = row + j;
        // Rows are checked one by one, so the lines before a refused one are already in the
        // stream. With 100 rows and three lines from row 98, rows 98 and 99 are written and the
        // third line gives 111.
        if (at < 0 || at >= m_maxRows) {
            *ret = 111;
            return 0;
        }
        if (!PutLine(ret, at, column, lines.GetAt(j)))
            return 0;
    }
    return 1;
}

int CK_BiffBook::OutputComment(int* ret, long row, int column, TextList* lines) {
    *ret = 0;
    return lines == nullptr ? 1 : OutputTitle(ret, row, column, *lines);
}

int CK_BiffBook::CloseSheet(int* ret, long row, int /*column*/, TextList* footing) {
    if (!OutputComment(ret, row, 0, footing))
        return 0;
    if (!PutRecord(ret, kEof, std::string()))
        return 0;
    // Reached only once the EOF is written. If a footing line is refused, the sheet still counts
    // as open and CloseBook adds the EOF.
    m_inSheet = false;
    return 1;
}

bool CK_BiffBook::WriteEmptySheet(int* ret, int sheetIndex) {
    if (!StartSheet(ret, sheetIndex + 1))
        return false;
    // Cleared at once because this method writes its own EOF.
    m_inSheet = false;
    return PutRecord(ret, kBof, SheetBof().bytes) && PutRecord(ret, kDimensions, Dimensions(0, 0).bytes) &&
           PutRecord(ret, kWindow2, Window2(sheetIndex + 1).bytes) && PutRecord(ret, kEof, std::string());
}

int CK_BiffBook::CloseBook(int* ret) {
    *ret = 0;
    // A second call, or one after a failed CreateBook, also ends here with success.
    if (m_pStorage == nullptr)
        return 1; // nothing was opened
    // A stream that lost a write may hold a record cut short: it is not committed, so no broken
    // book is left behind. A sheet left open is ended, and a sheet never started gets an empty
    // worksheet: a BOUNDSHEET position of 0 would point readers at the globals. This holds after a
    // refused sheet too, which released the writer's stream.
    bool ok = !m_broken;
    if (!ok)
        *ret = 5;
    if (ok && m_pStream == nullptr && m_pBookStream != nullptr) {
        m_pStream = m_pBookStream;
        // ReleaseAll releases both pointers, so the restored one needs a reference of its own.
        m_pStream->AddRef();
    }
    if (ok && m_pStream != nullptr) {
        // The open sheet must end before the empty ones are added, or their records would fall
        // inside it.
        if (m_inSheet)
            ok = PutRecord(ret, kEof, std::string());
        m_inSheet = false;
        for (size_t i = 0; ok && i < m_sheetStarted.size(); ++i)
            if (!m_sheetStarted[i])
                ok = WriteEmptySheet(ret, static_cast<int>(i));
    }
    // Commit has to come before ReleaseAll, which gives up the storage on success and failure
    // alike.
    HRESULT hr = ok ? m_pStorage->Commit(STGC_DEFAULT) : S_OK;
    ReleaseAll();
    if (!ok)
        return 0;
    // Compares with S_OK instead of using FAILED, so other success codes also count as a failed
    // commit; E_PENDING is accepted.
    if (hr != S_OK && hr != E_PENDING) {
        *ret = 5;
        return 0;
    }
    return 1;
}
