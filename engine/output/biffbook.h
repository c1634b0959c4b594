// What the two spreadsheet books share (inside LUM_C_9000): the record framing, the record numbers, the
// XF table and the frame-byte rule, and CK_BiffBook, the base of both writers, which owns the compound
// file and its one stream, the BOUNDSHEET positions, the title and footing lines and the end of a book.
//
// Every record is
//   record number (2) | body length (2) | body        all little-endian
// written straight into the stream as it is made. Each writer keeps its own record tables (globals,
// sheet head, cells); the base only frames and places them.
#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "compound_file.h"
#include "lumcarray.h"
#include "lumcstring.h"
#include "outputbase.h"

namespace biffbook {

// Record numbers (the same in both formats).
enum Record : uint16_t {
    kBof = 0x0809,
    kEof = 0x000A,
    kInterfaceHdr = 0x00E1,
    kMms = 0x00C1,
    kToolbarHdr = 0x00BF,
    kToolbarEnd = 0x00C0,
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
inline constexpr unsigned kOptionThousands = 0x100;
inline constexpr unsigned kOptionRaw = 0x1000; // trailing blanks are dropped
inline constexpr uint16_t kCountryJapan = 81;
inline constexpr uint16_t kWindow2Selected = 0x06B6;
inline constexpr uint16_t kWindow2Other = 0x04B6;

// Little-endian fields of a record body.
struct Body {
    std::string bytes;
    Body& U8(uint32_t v) {
        bytes.push_back(static_cast<char>(v & 0xFF));
        return *this;
    }
    Body& U16(uint32_t v) { return U8(v).U8(v >> 8); }
    Body& U32(uint32_t v) { return U16(v & 0xFFFF).U16(v >> 16); }
    Body& F64(double d) {
        uint64_t bits = std::bit_cast<uint64_t>(d);
        return U32(static_cast<uint32_t>(bits)).U32(static_cast<uint32_t>(bits >> 32));
    }
    Body& Bytes(const std::string& s) {
        bytes += s;
        return *this;
    }
};
using RecordList = std::vector<std::pair<uint16_t, Body>>;
inline void Append(RecordList& to, RecordList from) {
    for (auto& record : from)
        to.push_back(std::move(record));
}

inline Body Word(uint32_t v) {
    return Body().U16(v);
}

// One XF of the table: style XFs 0-20, then the framed cells of border codes 0-255, plain and with
// the thousands format. Each side is a 2-bit line value (0 none, 1 thin, 2 medium, 3 broken).
struct XfSpec {
    uint16_t type = 0xFFF5;
    uint16_t format = 0;
    uint8_t used = 0;
    bool framed = false;
    uint32_t top = 0, bottom = 0, left = 0, right = 0;
};
XfSpec XfOf(int xf);
inline constexpr uint32_t kFrameColour = 64; // the colour of a side that has a line

// XF index of a cell (frame byte bits 0-1 top, 2-3 bottom, 4-5 left, 6-7 right).
int XfIndex(unsigned char frame, unsigned options, int kind);

// The six STYLE records and the ten calculation records of a sheet head (CALCMODE .. GUTS), the same
// in both formats; and the page records HEADER .. DEFCOLWIDTH.
RecordList StyleRecords();
RecordList CalculationRecords();
RecordList PageRecords();
// One COLINFO per width (none for null or empty widths), its cells in XF `xf`; the SELECTION of A1.
RecordList ColumnRecords(const CK_OutputBase::WidthList* widths, uint16_t xf);
Body Selection();

// The UTF-16 form of `length` bytes of `text` in the character set `charSet` (505 UTF-8, any other
// code the ANSI code page), up to a NUL among them; nothing for a length below 1 or bytes invalid in
// that character set. Used for the path, which must name the file exactly.
inline constexpr long kUtf8CharSet = 505;
std::optional<std::u16string> ConvertToUnicode(const char* text, int length, long charSet = 0);
// The same for a text of the book (a sheet name, cell, title or footing line), which is written
// whatever bytes it holds: a byte that is no character of the set, or a character without a UTF-16
// form, becomes U+FFFD. Nothing only for a length below 1.
std::optional<std::u16string> TextToUnicode(const char* text, int length, long charSet = 0);

// ---- Sheet names ----------------------------------------------------------------------------------
// Spreadsheet programs refuse a sheet name of more than 31 characters or one holding / \ ? * : [ ],
// and two sheets of one name. A name is made valid as they make it: each such character becomes "_",
// the name is cut at a whole character, and a name already taken in the book (letter case aside) is
// numbered " (2)", " (3)", ..., cut further to keep within the limit. An empty name stays empty.
inline constexpr size_t kMaxSheetNameUnits = 31;

// `names` as their characters, each the code units of one character (UTF-16 units, or bytes of the
// book's code page), made valid; each name at most kMaxSheetNameUnits units long.
template <class Text> std::vector<Text> ValidSheetNames(const std::vector<std::vector<Text>>& names) {
    using Unit = typename Text::value_type;
    using Unsigned = std::make_unsigned_t<Unit>;
    static constexpr std::string_view kRefused = "/\\?*:[]";
    const auto ascii = [](Unit u) { return static_cast<uint32_t>(static_cast<Unsigned>(u)); };
    const auto joined = [](const std::vector<Text>& characters, size_t limit) {
        Text out;
        for (const Text& c : characters) {
            if (out.size() + c.size() > limit)
                break;
            out += c;
        }
        return out;
    };
    const auto folded = [&](Text text) {
        for (Unit& u : text)
            if (ascii(u) >= 'A' && ascii(u) <= 'Z')
                u = static_cast<Unit>(ascii(u) - 'A' + 'a');
        return text;
    };
    std::vector<Text> out, taken;
    for (const std::vector<Text>& name : names) {
        std::vector<Text> characters;
        for (const Text& c : name) {
            const bool refused = c.size() == 1 && ascii(c[0]) < 0x80 &&
                                 kRefused.find(static_cast<char>(ascii(c[0]))) != std::string_view::npos;
            characters.push_back(refused ? Text(1, static_cast<Unit>('_')) : c);
        }
        Text made = joined(characters, kMaxSheetNameUnits);
        for (int n = 2; !made.empty() && std::find(taken.begin(), taken.end(), folded(made)) != taken.end(); ++n) {
            const std::string suffix = " (" + std::to_string(n) + ")";
            made = joined(characters, kMaxSheetNameUnits - suffix.size());
            for (char c : suffix)
                made.push_back(static_cast<Unit>(c));
        }
        taken.push_back(folded(made));
        out.push_back(std::move(made));
    }
    return out;
}

} // namespace biffbook

// The base of the two book writers. Every operation sets *ret to 0 first and returns 1, or 0 with the
// reason in *ret; the codes the base gives: 1 the file or stream cannot be made or a bad sheet
// number, 5 a write, seek or commit failed, 110 a column outside 0..255, 111 a row outside the
// sheet, 112 the path gives no UTF-16 form.
class CK_BiffBook : public CK_OutputBase {
public:
    using CK_OutputBase::OpenSheet;

    // Clears the pointers without releasing them: CloseBook comes first.
    ~CK_BiffBook() override;

    // The footing from `row` down in column 0, then EOF.
    int CloseSheet(int* ret, long row, int column, TextList* footing) override;
    int OutputTitle(int* ret, long row, int column, TextList& lines) override;
    int OutputComment(int* ret, long row, int column, TextList* lines) override;
    // Ends an open sheet, gives every sheet never started an empty worksheet, commits and releases.
    int CloseBook(int* ret) override;

    void SetConverter(void* cvt) { m_cvt = cvt; }

protected:
    CK_BiffBook(const char16_t* streamName, long maxRows);

    // Where making the book failed, for the writers that trace it.
    enum class BookStep { kDone, kPath, kStorage, kStream };
    struct BookOpening {
        BookStep step = BookStep::kDone;
        uint32_t driveType = 0;
        qv::platform::HRESULT result = qv::platform::S_OK;
    };
    // The compound file at `path` (a temporary one for null) and its stream: *ret 112 for a path
    // without UTF-16 form, 1 when the file or the stream cannot be made.
    BookOpening CreateBook(int* ret, const char* path);
    // The sheet positions are patched later; `count` sheets follow.
    void StartSheetList(int count);
    // A BOUNDSHEET of the next sheet: position 0 (patched by StartSheet), then `rest`.
    bool PutBoundSheet(int* ret, int index, const std::string& rest);
    // The sheet head's refusal: 1, 110 or 111 with the reason, or 0.
    enum class HeadRefusal { kNone, kCounts, kColumns, kRows, kWidths, kSheetNumber };
    HeadRefusal CheckSheetHead(int* ret, long rowCount, int columnCount, const WidthList* widths,
                               int sheetNumber) const;
    // Patches the sheet's BOUNDSHEET with the current position and starts it.
    bool StartSheet(int* ret, int sheetNumber);
    // Column and row of a cell: 110 or 111, or true.
    bool CellInSheet(int* ret, long row, int column) const;
    static biffbook::Body CellHead(long row, int column, uint16_t xf);

    // Appends one record; on a failed write *ret = 5 and false. m_streamPos counts what was written.
    bool PutRecord(int* ret, uint16_t number, const std::string& body);
    bool PutRecords(int* ret, const biffbook::RecordList& records);
    void ReleaseStream();
    void ReleaseAll();

    // The format's own records of a sheet.
    virtual biffbook::Body SheetBof() const = 0;
    virtual biffbook::Body Dimensions(long rowCount, int columnCount) const = 0;
    virtual biffbook::Body Window2(int sheetNumber) const = 0;
    // One title, comment or footing line as a LABEL (or nothing) at row, column.
    virtual bool PutLine(int* ret, long row, int column, const LUMCString& line) = 0;

    qv::platform::IStorage* m_pStorage = nullptr;
    qv::platform::IStream* m_pStream = nullptr;
    // A second reference to the book's stream from OpenBook to CloseBook: a refused sheet releases
    // m_pStream, and CloseBook still ends the book's sheets through this one.
    qv::platform::IStream* m_pBookStream = nullptr;
    uint32_t m_streamPos = 0;
    LUMCArray<unsigned int, unsigned int> m_sheetPosOffsets;
    void* m_cvt = nullptr; // the front end's converter value, kept and never read

private:
    bool WriteEmptySheet(int* ret, int sheetIndex);

    const char16_t* m_streamName;
    long m_maxRows;
    std::vector<bool> m_sheetStarted;
    bool m_inSheet = false;
    bool m_broken = false; // a write or seek of this book failed
};
