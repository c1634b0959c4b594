// The BIFF5 book writer: its record tables, its byte texts and its integer RK form.
#include "biff5.h"

#include <algorithm>
#include <cstring>

#include "code_page.h"
#include "session/apitrace.h"
#include "writers.h"

namespace biff5 {
namespace {

using namespace qv::platform;

// Fixed values of the BOF record.
constexpr uint16_t kBiff5Version = 0x0500;
constexpr uint16_t kBofGlobals = 0x0005;
constexpr uint16_t kBofWorksheet = 0x0010;
constexpr uint16_t kBofBuild = 0x0C31;
constexpr uint16_t kBofYear = 0x07CA;

// The WRITEACCESS body is a zero count byte followed by these blanks, 32 bytes in all. It belongs
// to the fixed part of the globals, so another number here moves the first BOUNDSHEET away from
// kGlobalsBeforeSheets.
constexpr int kWriteAccessBlanks = 31;
// A twip is a twentieth of a point, so 264 is a height of 13.2 points.
constexpr uint16_t kRowHeightTwips = 264;
constexpr uint16_t kColumnWidthXf = 0;
constexpr size_t kCutWalkEnd = kMaxTextBytes - 1; // a character starting here decides the cut

constexpr unsigned kOpenBookFunction = 16010;
constexpr unsigned kOpenSheetFunction = 16020;

Body Bof(uint16_t type) {
    return Body().U16(kBiff5Version).U16(type).U16(kBofBuild).U16(kBofYear);
}

// The line style of a side's 2-bit value: broken lines (3) are written dotted.
uint32_t LineStyle(uint32_t v) {
    return v == 3 ? 4 : v;
}

// The XF record for index `xf`: the area and bottom-border word, then top, left and right.
Body XfRecord(int xf) {
    XfSpec spec = XfOf(xf);
    uint32_t area = 0x000020C0, sides = 0;
    if (spec.framed) {
        auto colour = [](uint32_t v) { return v != 0 ? kFrameColour : 0u; };
        // The bottom style sits in bits 22 to 24 and its colour in bits 25 to 31. With style 1 and
        // colour 64 the word becomes 0x804020C0, stored as C0 20 40 80. A side without a line gets
        // colour 0 as well.
        area |= LineStyle(spec.bottom) << 22 | colour(spec.bottom) << 25;
        // Three styles of 3 bits each come first, then three colours of 7 bits. Style 1 and colour
        // 64 on top, left and right give 0x49 for the styles and 0x20408049 for the whole word.
        sides = LineStyle(spec.top) | LineStyle(spec.left) << 3 | LineStyle(spec.right) << 6 | colour(spec.top) << 9 |
                colour(spec.left) << 16 | colour(spec.right) << 23;
    }
    // The body is 16 bytes, and the leading zero word gives every XF font 0.
    return Body().U16(0).U16(spec.format).U16(spec.type).U8(0x20).U8(spec.used).U32(area).U32(sides);
}

// Asks about the book's own code page, so the answer does not depend on the locale of the machine.
bool IsLead(char byte) {
    return IsDBCSLeadByteEx(kBookCodePage, static_cast<unsigned char>(byte));
}

// A text of the book as a reader of its code page (932) can decode it: a byte that is no whole
// character (a lead byte before a byte that is no trail byte) becomes "?"; well-formed texts stay
// byte for byte.
std::string BookText(std::string_view text) {
    return WholeCharacters(kBookCodePage, text, false);
}

} // namespace

// Walks from the start because a byte seen alone cannot tell whether it is a trail byte. With 253
// single bytes and then a double-byte character, that character ends exactly at 255 and is kept;
// with 254 single bytes before it, only its lead byte would fit, so the result is 254.
size_t CutLength(std::string_view text) {
    if (text.size() <= kMaxTextBytes)
        return text.size();
    size_t at = 0;
    for (;;) {
        if (at == kCutWalkEnd)
            return IsLead(text[at]) ? kCutWalkEnd : kMaxTextBytes;
        // The step never passes a NUL: the walk stops there and the text ends with it.
        size_t step = NextCharA(kBookCodePage, text.data() + at, text.size() - at);
        if (step == 0)
            return at;
        if (at + step >= kMaxTextBytes)
            return at + step == kMaxTextBytes ? kMaxTextBytes : at;
        at += step;
    }
}

// WriteGlobals hands these pieces to ValidSheetNames, so a name can be shortened or changed
// without touching half a character. Joined again, the pieces give the text back unchanged.
std::vector<std::string> Characters(std::string_view text) {
    std::vector<std::string> out;
    for (size_t at = 0; at < text.size();) {
        // A NUL is a character of its own; a lead byte at the end stands alone.
        const size_t step = std::max<size_t>(NextCharA(kBookCodePage, text.data() + at, text.size() - at), 1);
        out.emplace_back(text.substr(at, step));
        at += step;
    }
    return out;
}

// The end moves only past a character that is no blank, so blanks inside the text survive and an
// all-blank text gives 0. Going forward matters: in 82 81 40 the first two bytes are one
// character, so the last two are no ideographic space and all 3 bytes stay.
size_t TrimmedLength(std::string_view text) {
    size_t end = 0;
    for (size_t at = 0; at < text.size();) {
        size_t step = NextCharA(kBookCodePage, text.data() + at, text.size() - at);
        if (step == 0)
            step = 1; // a NUL is a character of its own here, and not a blank
        bool blank = (step == 1 && text[at] == ' ') || (step == 2 && text.compare(at, 2, "\x81\x40") == 0);
        at += step;
        if (!blank)
            end = at;
    }
    return end;
}

} // namespace biff5

using namespace biff5;
using namespace qv::platform;

namespace {

// The texts of the trace have no module name.
template <typename... Args>
void Trace(const void* writer, unsigned type, unsigned function, const char* format, Args... args) {
    KestApiTrace(nullptr, writer, type, function, "", format, args...);
}

} // namespace

CK_Excel::CK_Excel() : CK_BiffBook(u"Book", kMaxRows) {}

// The body is the 6-byte cell head, a 16-bit byte count and the bytes. No length is checked here:
// callers cut the text with CutLength first. The text "t" at row 0, column 0 gives 00 00 00 00 00
// 00 01 00 74.
bool CK_Excel::PutLabel(int* ret, long row, int column, uint16_t xf, std::string_view bytes) {
    Body b = CellHead(row, column, xf);
    b.U16(static_cast<uint32_t>(bytes.size())).Bytes(std::string(bytes));
    return PutRecord(ret, kLabel, b.bytes);
}

Body CK_Excel::SheetBof() const {
    return Bof(kBofWorksheet);
}

// Both ranges start at 0 and end one past the last index, which is why the plain counts can be
// written. 20 rows and 2 columns give 00 00 14 00 00 00 02 00 00 00.
Body CK_Excel::Dimensions(long rowCount, int columnCount) const {
    return Body().U16(0).U16(static_cast<uint32_t>(rowCount)).U16(0).U16(static_cast<uint32_t>(columnCount)).U16(0);
}

// Sheet numbers count from 1, and only the first sheet carries the selected flags, so the book
// opens with a single sheet selected.
Body CK_Excel::Window2(int sheetNumber) const {
    return Body().U16(sheetNumber == 1 ? kWindow2Selected : kWindow2Other).U16(0).U16(0).U32(0);
}

// Needs at least sheetCount names in the list, which OpenBook has checked. Up to the first
// BOUNDSHEET nothing depends on the arguments. The first record that fails ends the work, and
// OpenBook then releases the book.
bool CK_Excel::WriteGlobals(int* ret, int sheetCount, TextList* sheetNames) {
    Body access;
    access.U8(0).Bytes(std::string(kWriteAccessBlanks, ' '));
    Body window1;
    window1.U16(0x01E0).U16(0x006C).U16(0x2874).U16(0x132C).U16(0x0038).U16(0).U16(0).U16(1).U16(0x0258);
    const RecordList head = {
        {kBof, Bof(kBofGlobals)},  {kInterfaceHdr, Body()},   {kMms, Word(0)},        {kToolbarHdr, Body()},
        {kToolbarEnd, Body()},     {kInterfaceEnd, Body()},   {kWriteAccess, access}, {kCodePage, Word(kBookCodePage)},
        {kFnGroupCount, Word(14)}, {kWindowProtect, Word(0)}, {kProtect, Word(0)},    {kPassword, Word(0)},
        {kWindow1, window1},       {kBackup, Word(0)},        {kHideObj, Word(0)},    {kDateMode, Word(0)},
        {kPrecision, Word(1)},     {kBookBool, Word(0)},
    };
    if (!PutRecords(ret, head))
        return false;
    // Cells name their XF by its position among these records, so all of them are written, in
    // index order, whether or not a cell uses them.
    for (int xf = 0; xf < kXfCount; ++xf)
        if (!PutRecord(ret, kXf, XfRecord(xf).bytes))
            return false;
    if (!PutRecords(ret, StyleRecords()))
        return false;

    StartSheetList(sheetCount);
    // All names are gathered before the first BOUNDSHEET is written, because making one unique
    // needs the others: "Page1" followed by "PAGE1" becomes "PAGE1 (2)".
    std::vector<std::vector<std::string>> names;
    for (int i = 0; i < sheetCount; ++i) {
        const LUMCString& name = sheetNames->GetAt(i);
        names.push_back(Characters(BookText(std::string_view(name, static_cast<size_t>(name.GetLength())))));
    }
    const std::vector<std::string> valid = ValidSheetNames(names);
    for (int i = 0; i < sheetCount; ++i) {
        const std::string& bytes = valid[static_cast<size_t>(i)];
        // The sheet's 4-byte stream position comes first in the finished record and is not part of
        // the body passed here. The name length is a single byte, which the 31-byte limit on names
        // respects.
        if (!PutBoundSheet(ret, i, Body().U16(0).U8(static_cast<uint32_t>(bytes.size())).Bytes(bytes).bytes))
            return false;
    }
    return PutRecord(ret, kEof, std::string());
}

int CK_Excel::OpenBook(int* ret, const char* path, int sheetCount, TextList* sheetNames) {
    *ret = 0;
    // This refusal comes before any trace record and bypasses ReleaseAll, so the book already open
    // stays as it is.
    if (m_pStorage != nullptr) { // one book per writer
        *ret = 1;
        return 0;
    }
    Trace(this, KEST_TRACE_START_FUNCTION, kOpenBookFunction, "(nofsheet=%d)", sheetCount);
    // Only a successful WriteGlobals sets this, so every other outcome runs through the common
    // err4 and release below, with the reason already in *ret.
    bool ok = false;
    // Every sheet needs its name: too few names (or none) fail before anything is created.
    if (sheetCount < 1 || sheetNames == nullptr || sheetNames->GetSize() < sheetCount) {
        *ret = 1;
    } else {
        BookOpening opening = CreateBook(ret, path);
        switch (opening.step) {
        case BookStep::kPath:
            Trace(this, KEST_TRACE_ERROR, kOpenBookFunction, "err1(pathName=%s,pathlen=%d)", path,
                  static_cast<int>(std::strlen(path)));
            break;
        case BookStep::kStorage:
            Trace(this, KEST_TRACE_ERROR, kOpenBookFunction, "err2(uDriveType=%d,oleRet=%d)",
                  static_cast<int>(opening.driveType), static_cast<int>(opening.result));
            break;
        case BookStep::kStream:
            Trace(this, KEST_TRACE_ERROR, kOpenBookFunction, "err3(oleRet=%d)", static_cast<int>(opening.result));
            break;
        case BookStep::kDone:
            ok = WriteGlobals(ret, sheetCount, sheetNames);
            break;
        }
    }
    if (!ok) {
        // Traced before ReleaseAll, so the record shows what was open at the moment of failure;
        // both values are 0 when nothing was created.
        Trace(this, KEST_TRACE_ERROR, kOpenBookFunction, "err4(ppStm=%" PRIxPTR ",ppStgOpen=%" PRIxPTR ")",
              KestTracePointer(m_pStream), KestTracePointer(m_pStorage));
        ReleaseAll();
        return 0;
    }
    Trace(this, KEST_TRACE_END_FUNCTION, kOpenBookFunction, "(rc=%d)", 0);
    return 1;
}

int CK_Excel::OpenSheet(int* ret, long rowCount, int columnCount, WidthList* widths, int sheetNumber,
                        TextList* titles) {
    Trace(this, KEST_TRACE_START_FUNCTION, kOpenSheetFunction, "%s", "");
    switch (CheckSheetHead(ret, rowCount, columnCount, widths, sheetNumber)) {
    case HeadRefusal::kCounts:
        Trace(this, KEST_TRACE_ERROR, kOpenSheetFunction, "err1(columnNumber=%d,recordNumber=%d)", columnCount,
              static_cast<int>(rowCount));
        break;
    case HeadRefusal::kColumns:
        Trace(this, KEST_TRACE_ERROR, kOpenSheetFunction, "err2(columnNumber=%d)", columnCount);
        break;
    case HeadRefusal::kRows:
        Trace(this, KEST_TRACE_ERROR, kOpenSheetFunction, "err3(recordNumber=%d)", static_cast<int>(rowCount));
        break;
    case HeadRefusal::kWidths:
        Trace(this, KEST_TRACE_ERROR, kOpenSheetFunction, "err4(colWidthSize=%d,colNum=%d)", widths->GetSize(),
              columnCount);
        break;
    // A bad sheet number has no trace record of its own; only err5 below reports it.
    case HeadRefusal::kSheetNumber:
        break;
    case HeadRefusal::kNone:
        if (StartSheet(ret, sheetNumber)) {
            RecordList head = {{kBof, Bof(kBofWorksheet)}, {kIndex, Body().U32(0).U16(0).U16(0).U32(0)}};
            Append(head, CalculationRecords());
            head.emplace_back(kDefaultRowHeight, Body().U16(0).U16(kRowHeightTwips));
            head.emplace_back(kCountry, Body().U16(kCountryJapan).U16(kCountryJapan));
            head.emplace_back(kWsBool, Word(0x04C1));
            Append(head, PageRecords());
            Append(head, ColumnRecords(widths, kColumnWidthXf));
            // These are the counts announced by the caller. A sheet announced with 20 rows keeps
            // 20 here even if fewer are written.
            head.emplace_back(kDimensions, Dimensions(rowCount, columnCount));
            head.emplace_back(
                kWindow1,
                Body().U16(0x0078).U16(0x000F).U16(0x31DD).U16(0x1A4F).U16(0x0038).U16(0).U16(0).U16(1).U16(0x0258));
            head.emplace_back(kWindow2, Window2(sheetNumber));
            head.emplace_back(kSelection, Selection());
            if (PutRecords(ret, head) && (titles == nullptr || OutputTitle(ret, 0, 0, *titles))) {
                Trace(this, KEST_TRACE_END_FUNCTION, kOpenSheetFunction, "%s", "");
                return 1;
            }
        }
        break;
    }
    Trace(this, KEST_TRACE_ERROR, kOpenSheetFunction, "err5(ppStm=%" PRIxPTR ",ppStgOpen=%" PRIxPTR ")",
          KestTracePointer(m_pStream), KestTracePointer(nullptr));
    // Only the stream goes, the book stays open: later cells are refused with 5, and CloseBook can
    // still finish the file.
    ReleaseStream();
    return 0;
}

int CK_Excel::WriteSheet(int* ret, long row, int column, const void* data, unsigned length, int kind,
                         unsigned char flag, unsigned options) {
    *ret = 0;
    // The position is checked before the kind, so a bad row with a bad kind reports 111.
    if (!CellInSheet(ret, row, column))
        return 0;
    uint16_t xf = static_cast<uint16_t>(XfIndex(flag, options, kind & 15));
    Body cell = CellHead(row, column, xf);
    // Tested before the kind is looked at, so null data gives BLANK even for a kind that would
    // otherwise be refused.
    if (data == nullptr)
        return PutRecord(ret, kBlank, cell.bytes);
    switch (kind & 15) {
    case 5: {
        // A length with bit 15 set is negative as 16 bits: an empty text, and no byte is read.
        int n = static_cast<int16_t>(length & 0xFFFF);
        // The views below point into this string, so it has to live until PutLabel has copied the
        // bytes.
        const std::string whole =
            BookText(std::string_view(static_cast<const char*>(data), n > 0 ? static_cast<size_t>(n) : 0));
        std::string_view text(whole);
        // This option turns trimming on. It runs before the cut, so trailing blanks do not use up
        // any of the 255 bytes.
        if ((options & kOptionRaw) != 0)
            text = text.substr(0, TrimmedLength(text));
        return PutLabel(ret, row, column, xf, text.substr(0, CutLength(text)));
    }
    case 1:
    case 2:
    case 3: {
        int32_t v = 0;
        // Kind 1 reads just two bytes, since the caller's value may be no longer, and the sign is
        // then extended. Copying also avoids any demand on the alignment of data.
        if ((kind & 15) == 1) {
            int16_t v16 = 0;
            std::memcpy(&v16, data, sizeof v16);
            v = v16;
        } else {
            std::memcpy(&v, data, sizeof v);
        }
        // RK keeps an integer in the upper 30 bits, and the low bits 10 mark it as an integer that
        // is not divided by 100. 7 becomes 7 * 4 + 2 = 30, or 0x1E. The unsigned product wraps for
        // negative values as needed: -2 gives 0xFFFFFFFA.
        if (v >= -kRkIntegerLimit && v <= kRkIntegerLimit)
            return PutRecord(ret, kRk, cell.U32(static_cast<uint32_t>(v) * 4 + 2).bytes);
        return PutRecord(ret, kNumber, cell.F64(v).bytes);
    }
    case 4: {
        // Doubles are not tried as RK, so even 1.0 becomes a NUMBER.
        double d = 0;
        std::memcpy(&d, data, sizeof d);
        return PutRecord(ret, kNumber, cell.F64(d).bytes);
    }
    default:
        *ret = 1;
        return 0;
    }
}

// Title and footing lines use XF 0 and are cut but not trimmed, so their trailing blanks stay.
bool CK_Excel::PutLine(int* ret, long row, int column, const LUMCString& line) {
    const std::string whole = BookText(std::string_view(line, static_cast<size_t>(line.GetLength())));
    std::string_view bytes(whole);
    return PutLabel(ret, row, column, 0, bytes.substr(0, CutLength(bytes)));
}

CK_OutputBase* NewExcelWriter(void* cvt) {
    auto* writer = new CK_Excel;
    writer->SetConverter(cvt);
    return writer;
}
