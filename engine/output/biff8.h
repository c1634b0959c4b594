// CK_Biff: the BIFF8 workbook writer, output type 9 of the converter front end.
//
// The book is one "Workbook" stream in a compound file. Every record is
//   record number (2) | body length (2) | body        all little-endian
// written straight into the stream as it is made: the globals at OpenBook (13,110 fixed bytes, then
// one BOUNDSHEET per sheet, COUNTRY and EOF), one worksheet substream per sheet from OpenSheet to
// CloseSheet, one cell record per WriteSheet. Texts are BIFF8 Unicode strings (1-byte characters
// when every UTF-16 unit is below 0x100, else UTF-16LE), never longer than 255 characters, so no
// CONTINUE record and no shared string table is needed.
//
// Every operation sets *ret to 0 first and returns 1, or 0 with the reason in *ret:
//   1 the file or stream cannot be made, a bad row/column count, width count or sheet number, a cell
//     kind other than 1-5;  5 a write, seek or commit failed;  12 a text gives no UTF-16 form (an
//     empty sheet name, bytes invalid in the ANSI code page, too few sheet names);  110 a column
//     outside 0..255 (or more than 256 columns);  111 a row outside 0..65535 (or more than 65536
//     rows);  112 the path gives no UTF-16 form.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "compound_file.h"
#include "lumcarray.h"
#include "lumcstring.h"
#include "outputbase.h"

namespace biff8 {

// Record numbers.
enum Record : uint16_t {
    kBof = 0x0809,
    kEof = 0x000A,
    kInterfaceHdr = 0x00E1,
    kMms = 0x00C1,
    kInterfaceEnd = 0x00E2,
    kWriteAccess = 0x005C,
    kCodePage = 0x0042,
    kDsf = 0x0161,
    kTabId = 0x013D,
    kFnGroupCount = 0x009C,
    kWindowProtect = 0x0019,
    kProtect = 0x0012,
    kPassword = 0x0013,
    kProt4Rev = 0x01AF,
    kProt4RevPass = 0x01BC,
    kWindow1 = 0x003D,
    kBackup = 0x0040,
    kHideObj = 0x008D,
    kDateMode = 0x0022,
    kPrecision = 0x000E,
    kRefreshAll = 0x01B7,
    kBookBool = 0x00DA,
    kXf = 0x00E0,
    kStyle = 0x0293,
    kUseSelfs = 0x0160,
    kBoundSheet = 0x0085,
    kCountry = 0x008C,
    kIndex = 0x020B,
    kCalcMode = 0x000D,
    kCalcCount = 0x000C,
    kRefMode = 0x000F,
    kIteration = 0x0011,
    kDelta = 0x0010,
    kSaveRecalc = 0x005F,
    kPrintHeaders = 0x002A,
    kPrintGridlines = 0x002B,
    kGridSet = 0x0082,
    kGuts = 0x0080,
    kDefaultRowHeight = 0x0225,
    kWsBool = 0x0081,
    kHeader = 0x0014,
    kFooter = 0x0015,
    kHCenter = 0x0083,
    kVCenter = 0x0084,
    kDefColWidth = 0x0055,
    kColInfo = 0x007D,
    kDimensions = 0x0200,
    kWindow2 = 0x023E,
    kSelection = 0x001D,
    kBlank = 0x0201,
    kNumber = 0x0203,
    kLabel = 0x0204,
    kRk = 0x027E,
};

inline constexpr int kXfCount = 533;
inline constexpr int kFirstFramedXf = 21;    // XF 21 + border code: the framed cells
inline constexpr int kThousandsXfStep = 256; // the same frames with format 3
inline constexpr int kMaxColumns = 256;
inline constexpr long kMaxRows = 65536;
inline constexpr int kMaxTextUnits = 255;
inline constexpr unsigned kOptionThousands = 0x100;
inline constexpr unsigned kOptionRaw = 0x1000; // trailing blanks are dropped
inline constexpr uint32_t kGlobalsBeforeSheets = 13110;

// A text as a BIFF8 string: flag 0 with one byte per character, or flag 1 with UTF-16LE.
struct BiffString {
    std::string bytes;
    uint16_t count = 0;
    uint8_t flag = 0;
};

// The UTF-16 form of `length` bytes of `text` in the ANSI code page, up to a NUL among them;
// nothing for a length below 1 or bytes invalid in the code page.
std::optional<std::u16string> ConvertToUnicode(const char* text, int length);
// The units cut to `max_units` without splitting a surrogate pair, then packed as a BIFF8 string.
BiffString ToBiffString(std::u16string units, int max_units);

// XF index of a cell (frame byte bits 0-1 top, 2-3 bottom, 4-5 left, 6-7 right).
int XfIndex(unsigned char frame, unsigned options, int kind);

// The RK value of a number, or nothing when it needs a NUMBER record.
std::optional<uint32_t> RkValue(double d, int32_t i);

} // namespace biff8

class CK_Biff : public CK_OutputBase {
public:
    using CK_OutputBase::OpenSheet;

    CK_Biff();
    // Clears the pointers without releasing them: CloseBook comes first.
    ~CK_Biff() override;

    int OpenBook(int* ret, const char* path, int sheetCount, TextList* sheetNames) override;
    int OpenSheet(int* ret, long rowCount, int columnCount, WidthList* widths, int sheetNumber,
                  TextList* titles) override;
    // Kinds: 1 signed 16-bit, 2 and 3 signed 32-bit, 4 double, 5 text of `length` bytes (the low 16
    // bits, signed). A null `data` writes BLANK.
    int WriteSheet(int* ret, long row, int column, const void* data, unsigned length, int kind, unsigned char flag,
                   unsigned options) override;
    // The footing from `row` down in column 0, then EOF.
    int CloseSheet(int* ret, long row, int column, TextList* footing) override;
    int OutputTitle(int* ret, long row, int column, TextList& lines) override;
    int OutputComment(int* ret, long row, int column, TextList* lines) override;
    // Ends an open sheet, gives every sheet never started an empty worksheet, commits and releases.
    int CloseBook(int* ret) override;

    void SetConverter(void* cvt) { m_cvt = cvt; }

private:
    // Appends one record; on a failed write *ret = 5 and false. m_streamPos counts what was written.
    bool PutRecord(int* ret, uint16_t number, const std::string& body);
    bool PutLabel(int* ret, long row, int column, uint16_t xf, const biff8::BiffString& text);
    bool PatchSheetPosition(int* ret, int sheetIndex);
    bool WriteGlobals(int* ret, int sheetCount, TextList* sheetNames);
    bool WriteEmptySheet(int* ret, int sheetIndex);
    void ReleaseStream();
    void ReleaseAll();

    qv::platform::IStorage* m_pStorage = nullptr;
    qv::platform::IStream* m_pStream = nullptr;
    // A second reference to the "Workbook" stream from OpenBook to CloseBook: a refused sheet
    // releases m_pStream, and CloseBook still ends the book's sheets through this one.
    qv::platform::IStream* m_pBookStream = nullptr;
    uint32_t m_streamPos = 0;
    LUMCArray<unsigned int, unsigned int> m_sheetPosOffsets;
    void* m_cvt = nullptr; // the front end's converter value, kept and never read
    std::vector<bool> m_sheetStarted;
    bool m_inSheet = false;
    bool m_broken = false; // a write or seek of this book failed
};
