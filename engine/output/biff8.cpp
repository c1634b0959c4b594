// The BIFF8 workbook writer: its record tables, its strings and its RK forms.
#include "biff8.h"

#include <bit>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstring>

#include "code_page.h"
#include "writers.h"

namespace biff8 {
namespace {

using namespace qv::platform;

// Fixed values of the BOF record.
constexpr uint16_t kBiff8Version = 0x0600;
// The second word of a BOF, which tells the book's globals from a worksheet substream.
constexpr uint16_t kBofGlobals = 0x0005;
constexpr uint16_t kBofWorksheet = 0x0010;
constexpr uint16_t kBofBuild = 0x1917;
constexpr uint16_t kBofYear = 0x07CD;
constexpr uint32_t kBofHistory = 0x000040C1;
constexpr uint32_t kBofLowestVersion = 0x00000106;

constexpr uint16_t kCodePageUtf16 = 1200;
// WriteGlobals puts three bytes before the blanks, so the WRITEACCESS body is 112 bytes. Another
// count would move the first BOUNDSHEET away from kGlobalsBeforeSheets.
constexpr int kWriteAccessBlanks = 109;
constexpr uint16_t kRowHeightTwips = 270;
constexpr uint16_t kColumnWidthXf = 15;
constexpr int kFixedPointBuffer = 400; // "%.13f" of any double: up to 309 digits, sign, point, 13 decimals

Body Bof(uint16_t type) {
    Body b;
    b.U16(kBiff8Version).U16(type).U16(kBofBuild).U16(kBofYear).U32(kBofHistory).U32(kBofLowestVersion);
    return b;
}

// The XF record for index `xf`.
Body XfRecord(int xf) {
    XfSpec spec = XfOf(xf);
    uint32_t lines = 0, colours = 0;
    if (spec.framed) {
        auto colour = [](uint32_t style) { return style != 0 ? kFrameColour : 0u; };
        // Four 4-bit line styles with left lowest, then 7-bit colours for left at bit 16 and right
        // at bit 23. Style 1 in colour 64 on all sides gives 0x20401111 here and 0x2040 in the
        // second word, which holds top and bottom. A side without a line keeps colour 0.
        lines = spec.left | spec.right << 4 | spec.top << 8 | spec.bottom << 12 | colour(spec.left) << 16 |
                colour(spec.right) << 23;
        colours = colour(spec.top) | colour(spec.bottom) << 7;
    }
    Body b;
    b.U16(0).U16(spec.format).U16(spec.type).U8(0x20).U8(0).U8(0).U8(spec.used).U32(lines).U32(colours).U16(0x20C0);
    return b;
}

// The number as a double truncated toward zero into 32 bits, INT_MIN out of range.
int32_t Truncate(double d) {
    // Negated so that NaN, which fails both comparisons, also gives INT_MIN; casting such a value
    // to int32_t would be undefined.
    if (!(d >= -2147483648.0 && d < 2147483648.0))
        return INT32_MIN;
    return static_cast<int32_t>(d);
}

// Exactly representable by its high 32 bits (the low 34 bits of the double are zero).
bool HighWordExact(double d) {
    // Besides the low 32 bits, the two lowest bits of the high word must be zero, because RkValue
    // keeps its form bits there.
    return (std::bit_cast<uint64_t>(d) & 0x3FFFFFFFFull) == 0;
}
uint32_t HighWord(double d) {
    return static_cast<uint32_t>(std::bit_cast<uint64_t>(d) >> 32);
}

// Two of the 32 bits are form bits, so an RK integer is a signed 30-bit number: -2^29 to 2^29 - 1.
constexpr int32_t kRkIntLimit = 1 << 29;

} // namespace

BiffString ToBiffString(std::u16string units, int max_units) {
    if (units.size() > static_cast<size_t>(max_units)) {
        size_t cut = static_cast<size_t>(max_units);
        if (cut > 0 && units[cut - 1] >= 0xD800 && units[cut - 1] <= 0xDBFF)
            --cut; // keep the pair whole
        units.resize(cut);
    }
    BiffString out;
    out.count = static_cast<uint16_t>(units.size());
    // Judged after the cut, so a wide character beyond max_units does not double the size. A
    // single wide unit that stays makes each unit take two bytes.
    bool wide = false;
    for (char16_t u : units)
        wide = wide || u >= 0x100;
    out.flag = wide ? 1 : 0;
    for (char16_t u : units) {
        out.bytes.push_back(static_cast<char>(u & 0xFF));
        if (wide)
            out.bytes.push_back(static_cast<char>(u >> 8));
    }
    return out;
}

std::vector<std::u16string> Characters(const std::u16string& units) {
    std::vector<std::u16string> out;
    for (size_t at = 0; at < units.size();) {
        // The length test keeps a high surrogate at the very end from reading past the text; a
        // lone surrogate becomes an entry of its own.
        const bool pair = units[at] >= 0xD800 && units[at] <= 0xDBFF && at + 1 < units.size() &&
                          units[at + 1] >= 0xDC00 && units[at + 1] <= 0xDFFF;
        const size_t step = pair ? 2 : 1;
        out.push_back(units.substr(at, step));
        at += step;
    }
    return out;
}

// Tries four forms in order, told apart by the two low bits: double (0), integer (2), double × 100
// (1), integer × 100 (3). The first that fits wins, so 5 is stored as a double, 0x40140000, and
// not as an integer. 12345.67 reaches the last form: 1234567 * 4 + 3 = 0x004B5A1F. `i` must be `d`
// truncated.
std::optional<uint32_t> RkValue(double d, int32_t i) {
    if (HighWordExact(d))
        return HighWord(d);
    if (d == static_cast<double>(i) && i >= -kRkIntLimit && i < kRkIntLimit)
        return static_cast<uint32_t>(i) * 4 + 2;
    // The ×100 forms: the hundredfold value rounded to 13 decimals must serve.
    double h = d * 100.0;
    // The product carries binary noise: 1.005 * 100 comes out just under 100.5. Printing it with
    // 13 decimals and reading it back gives exactly 100.5, whose high word 0x40592000 plus 1 is
    // the RK value.
    char buffer[kFixedPointBuffer];
    auto printed = std::to_chars(buffer, buffer + sizeof buffer, h, std::chars_format::fixed, 13);
    double e = 0.0;
    if (printed.ec != std::errc())
        return std::nullopt;
    std::from_chars(buffer, printed.ptr, e); // "inf" and "nan" come back as themselves
    if (std::isinf(h) || std::isnan(h))
        e = h;
    // Out of range this is INT_MIN, which lies below -kRkIntLimit, so the integer form is then
    // refused.
    int32_t k = Truncate(e);
    if (std::fabs(h - e) < 1e-13 && HighWordExact(e))
        return HighWord(e) + 1;
    if (e == static_cast<double>(k) && k >= -kRkIntLimit && k < kRkIntLimit)
        return static_cast<uint32_t>(k) * 4 + 3;
    return std::nullopt;
}

} // namespace biff8

using namespace biff8;
using namespace qv::platform;

CK_Biff::CK_Biff() : CK_BiffBook(u"Workbook", kMaxRows) {}

bool CK_Biff::PutLabel(int* ret, long row, int column, uint16_t xf, const BiffString& text) {
    Body b = CellHead(row, column, xf);
    b.U16(text.count).U8(text.flag).Bytes(text.bytes);
    return PutRecord(ret, kLabel, b.bytes);
}

Body CK_Biff::SheetBof() const {
    return Bof(kBofWorksheet);
}

Body CK_Biff::Dimensions(long rowCount, int columnCount) const {
    return Body().U32(0).U32(static_cast<uint32_t>(rowCount)).U16(0).U16(static_cast<uint32_t>(columnCount)).U16(0);
}

Body CK_Biff::Window2(int sheetNumber) const {
    return Body().U16(sheetNumber == 1 ? kWindow2Selected : kWindow2Other).U16(0).U16(0).U32(64).U16(0).U16(0).U32(0);
}

bool CK_Biff::WriteGlobals(int* ret, int sheetCount, TextList* sheetNames) {
    Body access;
    access.U16(0).U8(0).Bytes(std::string(kWriteAccessBlanks, ' '));
    Body window1;
    window1.U16(0x01E0).U16(0x006C).U16(0x2874).U16(0x132C).U16(0x0038).U16(0).U16(0).U16(1).U16(0x0258);
    const RecordList head = {
        {kBof, Bof(kBofGlobals)},  {kInterfaceHdr, Word(kCodePageUtf16)},
        {kMms, Word(0)},           {kInterfaceEnd, Body()},
        {kWriteAccess, access},    {kCodePage, Word(kCodePageUtf16)},
        {kDsf, Word(0)},           {kTabId, Word(1)},
        {kFnGroupCount, Word(14)}, {kWindowProtect, Word(0)},
        {kProtect, Word(0)},       {kPassword, Word(0)},
        {kProt4Rev, Word(0)},      {kProt4RevPass, Word(0)},
        {kWindow1, window1},       {kBackup, Word(0)},
        {kHideObj, Word(0)},       {kDateMode, Word(0)},
        {kPrecision, Word(1)},     {kRefreshAll, Word(0)},
        {kBookBool, Word(0)},
    };
    if (!PutRecords(ret, head))
        return false;
    // Cells name their XF by its position in this run of records, so the index order must be kept.
    for (int xf = 0; xf < kXfCount; ++xf)
        if (!PutRecord(ret, kXf, XfRecord(xf).bytes))
            return false;
    if (!PutRecords(ret, StyleRecords()) || !PutRecord(ret, kUseSelfs, Word(0).bytes))
        return false;

    StartSheetList(sheetCount);
    // All names are gathered before the first BOUNDSHEET is written, because a name can only be
    // made unique against the whole list.
    std::vector<std::vector<std::u16string>> names;
    for (int i = 0; i < sheetCount; ++i) {
        const LUMCString& name = sheetNames->GetAt(i);
        std::optional<std::u16string> units = TextToUnicode(name, name.GetLength(), GetCharSet());
        if (!units || units->empty()) {
            *ret = 12;
            return false;
        }
        names.push_back(Characters(*units));
    }
    const std::vector<std::u16string> valid = ValidSheetNames(names);
    for (int i = 0; i < sheetCount; ++i) {
        // BOUNDSHEET counts its characters in one byte, where LABEL uses two; the limit of 255
        // units just fits.
        BiffString text = ToBiffString(valid[static_cast<size_t>(i)], kMaxTextUnits);
        if (!PutBoundSheet(ret, i, Body().U16(0).U8(text.count).U8(text.flag).Bytes(text.bytes).bytes))
            return false;
    }
    return PutRecord(ret, kCountry, Body().U16(kCountryJapan).U16(kCountryJapan).bytes) &&
           PutRecord(ret, kEof, std::string());
}

// Checks its arguments before it creates the book, and writes the globals at once. When names are
// too few, a path that cannot be converted is reported first, as 112 instead of 12.
int CK_Biff::OpenBook(int* ret, const char* path, int sheetCount, TextList* sheetNames) {
    *ret = 0;
    if (m_pStorage != nullptr) { // one book per writer
        *ret = 1;
        return 0;
    }
    // Every sheet needs its name: too few names (or none) fail before anything is created.
    if (sheetCount < 1 || sheetNames == nullptr || sheetNames->GetSize() < sheetCount) {
        *ret = path != nullptr && !ConvertToUnicode(path, static_cast<int>(std::strlen(path))) ? 112 : 12;
        return 0;
    }
    if (CreateBook(ret, path).step != BookStep::kDone)
        return 0;
    // A bad sheet name is found only after the fixed records are written, so the half-made book
    // has to be dropped here.
    if (!WriteGlobals(ret, sheetCount, sheetNames)) {
        ReleaseAll();
        return 0;
    }
    return 1;
}

int CK_Biff::OpenSheet(int* ret, long rowCount, int columnCount, WidthList* widths, int sheetNumber, TextList* titles) {
    if (CheckSheetHead(ret, rowCount, columnCount, widths, sheetNumber) == HeadRefusal::kNone &&
        StartSheet(ret, sheetNumber)) {
        uint32_t rows = static_cast<uint32_t>(rowCount);
        Body index;
        index.U32(0).U32(0).U32(rows).U32(0).U32(0);
        RecordList head = {{kBof, Bof(kBofWorksheet)}, {kIndex, index}};
        Append(head, CalculationRecords());
        head.emplace_back(kDefaultRowHeight, Body().U16(0).U16(kRowHeightTwips));
        head.emplace_back(kWsBool, Word(0x04C1));
        Append(head, PageRecords());
        Append(head, ColumnRecords(widths, kColumnWidthXf));
        head.emplace_back(kDimensions, Dimensions(rowCount, columnCount));
        head.emplace_back(kWindow2, Window2(sheetNumber));
        head.emplace_back(kSelection, Selection());
        // The title lines are LABEL cells from row 0, column 0, so they can only follow the head
        // records.
        if (PutRecords(ret, head) && (titles == nullptr || OutputTitle(ret, 0, 0, *titles)))
            return 1;
    }
    // Each refusal ends here, including a failed title line; with the stream released, later cells
    // fail instead of landing in a broken sheet.
    ReleaseStream();
    return 0;
}

int CK_Biff::WriteSheet(int* ret, long row, int column, const void* data, unsigned length, int kind, unsigned char flag,
                        unsigned options) {
    *ret = 0;
    if (!CellInSheet(ret, row, column))
        return 0;
    uint16_t xf = static_cast<uint16_t>(XfIndex(flag, options, kind & 15));
    Body cell = CellHead(row, column, xf);
    // Only the low 16 bits count, as a signed number: 0x10002 is 2, while 0x8003 is negative and
    // gives a BLANK.
    int text_length = static_cast<int16_t>(length & 0xFFFF);
    // Comes before the switch, so null data gives a BLANK whatever the kind, and the cell still
    // carries its XF.
    if (data == nullptr || ((kind & 15) == 5 && text_length <= 0))
        return PutRecord(ret, kBlank, cell.bytes);
    switch (kind & 15) {
    case 5: {
        std::optional<std::u16string> units = TextToUnicode(static_cast<const char*>(data), text_length, GetCharSet());
        if (!units) {
            *ret = 12;
            return 0;
        }
        // Trimming follows the BLANK test and precedes the cut: a text of blanks alone becomes a
        // LABEL of length 0, not a BLANK.
        if ((options & kOptionRaw) != 0)
            while (!units->empty() && (units->back() == u' ' || units->back() == u'\u3000'))
                units->pop_back();
        return PutLabel(ret, row, column, xf, ToBiffString(std::move(*units), kMaxTextUnits));
    }
    case 1:
    case 2:
    case 3:
    case 4: {
        double d = 0;
        int32_t i = 0;
        if ((kind & 15) == 1) {
            // Copied with memcpy because `data` need not be aligned for its type; `length` is not
            // used for numbers.
            int16_t v = 0;
            std::memcpy(&v, data, sizeof v);
            i = v;
            d = v;
        } else if ((kind & 15) == 4) {
            std::memcpy(&d, data, sizeof d);
            i = Truncate(d);
        } else {
            std::memcpy(&i, data, sizeof i);
            d = i;
        }
        if (std::optional<uint32_t> rk = RkValue(d, i))
            return PutRecord(ret, kRk, cell.U32(*rk).bytes);
        return PutRecord(ret, kNumber, cell.F64(d).bytes);
    }
    default:
        *ret = 1;
        return 0;
    }
}

bool CK_Biff::PutLine(int* ret, long row, int column, const LUMCString& line) {
    // Returns true so that the lines after an empty one are still written, each in its own row.
    if (line.GetLength() == 0)
        return true; // the row stays empty
    std::optional<std::u16string> units = TextToUnicode(line, line.GetLength(), GetCharSet());
    if (!units) {
        *ret = 12;
        return false;
    }
    return PutLabel(ret, row, column, 0, ToBiffString(std::move(*units), kMaxTextUnits));
}

// The caller takes ownership of the new writer.
CK_OutputBase* NewBiffWriter(void* cvt) {
    auto* writer = new CK_Biff;
    writer->SetConverter(cvt);
    return writer;
}
