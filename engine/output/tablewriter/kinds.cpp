// What each output kind writes: its header, the heading lines, one record, and its closing record.
//
// Text kinds (1 CSV, 2 separated, 6 fixed width) build a line field by field, each field followed by
// the separator, whose last one becomes CR LF. SYLK (3, 18) writes one cell line per value. The binary
// kinds (4, 5, 7) write records of a u16 type, a u16 length and the body, little endian, one per cell.
#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "clients/lumvw_dbap.h"
#include "table.h"

namespace lumh {

namespace {

// Record types for the kind kBiff. 638 does not fit in one byte, so the type has to stay a u16
// wherever it is passed on.
constexpr unsigned kBiffBof = 9, kBiffColInfo = 125, kBiffDimensions = 0, kBiffBlank = 1, kBiffLabel = 4,
                   kBiffRk = 638, kBiffNumber = 3, kBiffEof = 10;
constexpr unsigned kBiffVersion = 2, kBiffSheet = 16;
// PutBiffLabel states the text length in a single byte, so 255 is the longest label the record can
// describe.
constexpr size_t kBiffLabelMax = 255;
// PutBiffInteger stores value * 4 + 2 in 32 bits. At this limit that is 400000002, well inside
// int32_t, so the multiplication cannot overflow.
constexpr int32_t kRkLimit = 100000000;
constexpr unsigned kSheetBof = 0, kSheetEnd = 1, kSheetLabel80 = 22, kSheetNumber80 = 23;
constexpr unsigned kSheetLabelInt = 15, kSheetInteger = 13, kSheetDouble = 14;
constexpr size_t kSheet80LabelMax = 511, kSheetIntLabelMax = 240;
// Eight digits reach at most 99999999, which is below kRkLimit, so such a decimal always fits the
// integer cell of PutBiffInteger.
constexpr int kMaxDecimalDigitsAsInteger = 8;
constexpr int32_t kVaryingCountSize = 2; // the u16 byte count in front of a varying text

std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
// vsnprintf returns the length the whole text would have had, so the count is capped at the 127
// characters that are really in the buffer. A negative result gives an empty string.
std::string Format(const char* format, ...) {
    char text[128];
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    return std::string(text, n > 0 ? std::min<size_t>(static_cast<size_t>(n), sizeof text - 1) : 0);
}

bool IsText(int16_t type) {
    return !IsNumeric(type);
}

// The bytes of a character value (varying types start with their u16 byte count, cut to the column).
// Only the column's own bytes are read: a varying column described shorter than its byte count holds
// no text.
std::string_view TextValue(const Table& t, const Column& c, const unsigned char* value) {
    // The result is a view of the record's own bytes, not a copy, so it may be used only as long
    // as the record is.
    std::string_view text;
    if (c.type == kVarChar || c.type == kVarNChar) {
        if (c.length < kVaryingCountSize) {
            return {};
        }
        const size_t room = static_cast<size_t>(c.length - kVaryingCountSize);
        // The count is read low byte first. A column of length 12 has room for 10 text bytes, so a
        // count of 15 is taken as 10 and the read stays inside the column.
        const size_t count = std::min<size_t>(static_cast<uint16_t>(value[0] | (value[1] << 8)), room);
        text = {reinterpret_cast<const char*>(value + kVaryingCountSize), count};
    } else {
        text = {reinterpret_cast<const char*>(value), static_cast<size_t>(c.length)};
    }
    return t.trim ? TrimBlanks(text) : text;
}

// An edited number without its leading blanks; an all-blank edit is "0".
std::string_view Unpadded(const char field[kNumberField]) {
    // The result points into `field`, so it has to be used before the next EditNumber overwrites
    // that buffer. A field ending in "  -12" gives "-12".
    std::string_view text(field, kNumberField);
    const size_t first = text.find_first_not_of(' ');
    return first == std::string_view::npos ? std::string_view("0") : text.substr(first);
}

// A CSV text value as a spreadsheet must read it: whole characters (and, unquoted, no tab or line
// break), and a leading "=", "+", "-", "@", tab or CR, which a spreadsheet would take as the start of
// a formula, made inert by a single quote in front (OWASP's advice on CSV injection). A signed plain
// number ("-5", "+1,234.5") or a sign alone is no formula and stays as it is.
std::string CsvText(std::string_view text, bool quoted) {
    std::string value = LineText(text, !quoted);
    if (value.empty() || std::string_view("=+-@\t\r").find(value[0]) == std::string_view::npos) {
        return value;
    }
    if (value[0] == '+' || value[0] == '-') {
        const std::string_view rest = std::string_view(value).substr(1);
        // After the sign only digits, points and commas may follow, with at least one digit. "-5"
        // is returned unchanged; "-5+A1" fails on the second sign and the letter and becomes
        // "'-5+A1"; "-.," has no digit and is prefixed too.
        if (rest.empty() || (rest.find_first_not_of("0123456789.,") == std::string_view::npos &&
                             rest.find_first_of("0123456789") != std::string_view::npos)) {
            return value;
        }
    }
    return "'" + value;
}

// A CSV text field: quoted unless `quote` is false, each double quote doubled when asked.
void PutQuoted(Line& line, std::string_view text, bool quote, bool doubleQuotes) {
    if (quote) {
        line.Put('"');
    }
    for (char ch : text) {
        line.Put(ch);
        if (ch == '"' && doubleQuotes) {
            line.Put('"');
        }
    }
    if (quote) {
        line.Put('"');
    }
}

// `text` cut or padded with blanks to `width` bytes, never splitting a double-byte character.
void PutPadded(Table& t, Line& line, std::string_view text, int width, bool* cut) {
    // A negative width counts as 0, so a non-empty text is then cut to nothing. `*cut` is only
    // ever set here, not cleared, which lets a caller pass one flag through all fields of a line.
    const size_t w = static_cast<size_t>(std::max(width, 0));
    if (text.size() > w) {
        text = text.substr(0, CutToCharacters(text, w));
        *cut = true;
    }
    line.Put(text);
    // Padding starts from the size after the cut, which may be below `w`. With width 5 and a
    // double-byte character in bytes 5 and 6, four bytes are kept and one blank fills the gap, so
    // the next column still starts in place.
    for (size_t i = text.size(); i < w; ++i) {
        line.Put(' ');
    }
    (void)t;
}

// SYLK text: ";" ends a field, so it is written doubled; a line break would end the record (and a
// line "E" the file), so tabs, CRs and LFs are written as blanks.
void PutSylkText(Line& line, std::string_view value) {
    // Line breaks are replaced before the semicolons are doubled, so the loop sees the final text:
    // a;b is written as "a;;b".
    const std::string text = LineText(value, true);
    line.Put('"');
    for (char ch : text) {
        line.Put(ch);
        if (ch == ';') {
            line.Put(';');
        }
    }
    line.Put('"');
}

// Ends a text-kind line: the separator after the last field (at `end`) becomes CR, then LF.
void EndTextLine(Line& line, size_t end) {
    // Truncating to `end` drops the separators of trailing fields that do not count, then the one
    // separator left is removed. With ";" as separator, A, B and an empty third field build
    // "A;B;;"; with `end` at 4 this becomes "A;B;" and then "A;B". If no field counts, `end` is 0
    // and the line is just CR LF.
    line.Truncate(end);
    if (line.Size() > 0) {
        line.RemoveLast();
    }
    line.Put("\r\n");
}

// Brings a width into the range 0 to kMaxRuleWidth, since the headers store it in one byte or
// multiply it by 256 into a u16. Only a width that is too large sets t.valueCut; a negative one
// silently becomes 0.
unsigned CutWidth(Table& t, int width) {
    if (width > kMaxRuleWidth) {
        t.valueCut = true;
        return kMaxRuleWidth;
    }
    return static_cast<unsigned>(std::max(width, 0));
}

void PutBiffLabel(Line& line, unsigned row, unsigned col, std::string_view text, bool* cut) {
    const size_t kept = CutToCharacters(text, kBiffLabelMax);
    *cut = *cut || kept < text.size();
    line.BeginRecord(kBiffLabel);
    line.PutU16(row);
    line.PutU16(col);
    // The length 3 must be given: a view made from the literal alone would stop at its first NUL
    // and be empty, and the fields behind it would move up.
    line.Put(std::string_view("\0\0\0", 3));
    // This is the number of bytes kept, not text.size(), because a reader finds the end of the
    // label by it.
    line.PutU8(static_cast<unsigned>(kept));
    line.Put(text.substr(0, kept));
    line.EndRecord();
}

// Stands for a null column or an empty title-text field. The worksheet kinds write no cell at all
// in these cases.
void PutBiffBlank(Line& line, unsigned row, unsigned col) {
    line.BeginRecord(kBiffBlank);
    line.PutU16(row);
    line.PutU16(col);
    line.Put(std::string_view("\0\0\0", 3));
    line.EndRecord();
}

void PutBiffNumber(Line& line, unsigned row, unsigned col, double value) {
    line.BeginRecord(kBiffNumber);
    line.PutU16(row);
    line.PutU16(col);
    line.Put(std::string_view("\0\0\0", 3));
    line.PutDouble(value);
    line.EndRecord();
}

// Writes the compact integer cell within kRkLimit on either side of zero and a double cell outside
// it. A double holds each int32_t exactly, so no digits are lost.
void PutBiffInteger(Line& line, unsigned row, unsigned col, int32_t value) {
    if (value < -kRkLimit || value > kRkLimit) {
        PutBiffNumber(line, row, col, value);
        return;
    }
    line.BeginRecord(kBiffRk);
    line.PutU16(row);
    line.PutU16(col);
    line.PutU16(0);
    // The value moves up two bits and the low bits become binary 10, the mark of an integer. 5 is
    // stored as 22, and -3 as -10, which is 0xFFFFFFF6.
    line.PutU32(static_cast<uint32_t>(value * 4 + 2)); // an integer RK value
    line.EndRecord();
}

// A label cell of the worksheet kinds with its alignment prefix.
void PutSheetLabel(Table& t, Line& line, unsigned row, unsigned col, char prefix, std::string_view text,
                   bool doubleByte, bool* cut) {
    // For double-byte columns the limit drops from 511 to 510, an even number, so that it falls
    // between two-byte characters.
    const size_t limit = t.kind == kSheet80 ? (doubleByte ? kSheet80LabelMax - 1 : kSheet80LabelMax) : kSheetIntLabelMax;
    const size_t kept = CutToCharacters(text, limit);
    *cut = *cut || kept < text.size();
    // The two worksheet kinds address a cell differently: kSheet80 writes the row, a zero byte and
    // a one-byte column, while kSheetInt writes a format byte, the column and then the row, both
    // as u16. The zero after the text also differs, one byte against two.
    if (t.kind == kSheet80) {
        line.BeginRecord(kSheetLabel80);
        line.PutU16(row);
        line.PutU8(0);
        line.PutU8(col);
        line.Put(prefix);
        line.Put(text.substr(0, kept));
        line.PutU8(0);
    } else {
        line.BeginRecord(kSheetLabelInt);
        line.PutU8(0xFF);
        line.PutU16(col);
        line.PutU16(row);
        line.Put(prefix);
        line.Put(text.substr(0, kept));
        line.PutU16(0);
    }
    line.EndRecord();
}

// Gives the format byte of a kSheetInt number cell. The tests run in order of priority: a
// `decimals` of -1 wins over numberFormat, and numberFormat 1 or 3 wins over displayFlag. A column
// matching none of them gets 0xFF.
unsigned SheetFormat(const Column& c) {
    if (c.decimals == -1) {
        return 0x80 + 0x10;
    }
    if (c.numberFormat == 1) {
        return 0x80 + 0x20;
    }
    if (c.numberFormat == 3) {
        return 0x80 + 0x30;
    }
    if (c.displayFlag == 1) {
        return 0x80 + 0x40;
    }
    return 0xFF;
}

// Alignment 1 is right, 3 is centred and anything else is left, the same reading as the R, C and L
// letters in the SYLK header.
char DataPrefix(const Column& c) {
    return c.alignment == 1 ? '"' : c.alignment == 3 ? '^' : '\'';
}

} // namespace

// Column width in characters for the headers; a non-zero displayWidth overrides the type's rule.
// With `sylkRule` (SYLK and kBiff) each type gets a width. Without it, -1 means that there is no
// rule, and the caller must handle that before using the number.
int SheetWidth(const Column& c, bool sylkRule) {
    if (c.displayWidth != 0) {
        return c.displayWidth;
    }
    switch (c.type) {
    case kSmallInt:
        // Six characters hold "-32768", and the 11 used for kInt hold "-2147483648".
        return 6;
    case kInt:
        return 11;
    case kZoned:
    case kPacked:
        // Covers the edit built by Picture() even when all digits are decimals: precision 7 with
        // scale 7 edits as "-0.1234567", which is 10 characters, or 7 + 3 for sign, zero and
        // point.
        return c.precision + 3;
    case kPacked32:
    case kPacked33:
    case kPacked34:
        return sylkRule ? c.precision + 3 : -1;
    case kFloat:
        return sylkRule ? 9 : -1;
    case kDouble:
        return 19;
    case kNChar:
    case kVarNChar:
        return 2 * c.length;
    case kChar:
    case kVarChar:
        return c.length;
    default:
        return sylkRule ? c.length : -1;
    }
}

// Most of these headers state the size of the sheet before any record exists, so t.rowTotal and
// t.columns must be final when this is called. The text kinds have no header and return true;
// false means that a Flush failed.
bool WriteHeader(Table& t) {
    Line line(t);
    const int n = static_cast<int>(t.columns.size());
    switch (t.kind) {
    case kSylk:
    case kSylkPicture:
        line.Put("ID;PPUMHI\r\n");
        if (t.kind == kSylkPicture) {
            // The order of the P lines numbers them: P0 is General and P1 is @. The F;P0 and F;P1
            // lines in front of each cell refer to these numbers, so the order must not change.
            line.Put("P;PGeneral\r\nP;P@\r\n");
        }
        line.Put(Format("B;Y%d;X%d\r\n", t.rowTotal, n));
        line.Put("F;DG0G10\r\n");
        if (!line.Flush()) {
            return false;
        }
        for (int k = 0; k < n; ++k) {
            line.Put(Format("F;W%d %d %d\r\n", k + 1, k + 1, SheetWidth(t.columns[k], true)));
            if (!line.Flush()) {
                return false;
            }
        }
        // Formats are given per column only for kSylk; kSylkPicture gives them cell by cell
        // instead.
        if (t.kind == kSylk) {
            for (int k = 0; k < n; ++k) {
                const Column& c = t.columns[k];
                char letter = 'G';
                // numberFormat 2 and 3 take precedence over the column type. A first column that
                // is packed with two decimals, numberFormat 2 and alignment 1 yields "F;C1;F$2R".
                if (c.numberFormat == 2) {
                    letter = '$';
                } else if (c.numberFormat == 3) {
                    letter = '%';
                } else if (IsNumeric(c.type)) {
                    letter = c.decimals == -1 ? 'E' : c.decimals == 0 ? 'G' : 'F';
                }
                // The exponent form's -1 is no digit count; SYLK takes 0 there.
                const int digits = IsNumeric(c.type) ? std::max<int>(c.decimals, 0) : 0;
                const char align = c.alignment == 1 ? 'R' : c.alignment == 3 ? 'C' : 'L';
                line.Put(Format("F;C%d;F%c%d%c\r\n", k + 1, letter, digits, align));
                if (!line.Flush()) {
                    return false;
                }
            }
        }
        return true;
    case kBiff:
        line.BeginRecord(kBiffBof);
        line.PutU16(kBiffVersion);
        line.PutU16(kBiffSheet);
        line.EndRecord();
        for (int k = 0; k < n; ++k) {
            line.BeginRecord(kBiffColInfo);
            // First and last column of the range are the same, so each record covers exactly one
            // column.
            line.PutU16(static_cast<unsigned>(k));
            line.PutU16(static_cast<unsigned>(k));
            // The width is in 1/256 of a character, so 10 characters give 10 * 256 + 164 = 2724.
            // CutWidth bounds the width before the multiplication.
            line.PutU16(CutWidth(t, SheetWidth(t.columns[k], true)) * 256 + 164);
            line.PutU16(0);
            line.PutU16(0);
            line.PutU16(0);
            line.EndRecord();
            if (!line.Flush()) {
                return false;
            }
        }
        // The upper bounds here are one past the last row and column, so the counts go in as they
        // are. The worksheet kinds want the last index instead and subtract 1.
        line.BeginRecord(kBiffDimensions);
        line.PutU16(0);
        line.PutU16(static_cast<unsigned>(t.rowTotal));
        line.PutU16(0);
        line.PutU16(static_cast<unsigned>(n));
        line.EndRecord();
        return line.Flush();
    case kSheet80: {
        static const unsigned kBofWords[13] = {0x1000, 4, 0, 0, 0, 0, 0, 0, 0x0A10, 0x9F81, 0xFCE0, 0, 0};
        line.BeginRecord(kSheetBof);
        for (int w = 0; w < 13; ++w) {
            // Words 4 and 5 of the table are placeholders for the last row index and the last
            // column index. The column sits in the high byte: five columns give 4 << 8 = 0x0400.
            const unsigned word = w == 4   ? static_cast<unsigned>(t.rowTotal - 1)
                                  : w == 5 ? static_cast<unsigned>(n - 1) << 8
                                           : kBofWords[w];
            line.PutU16(word & 0xFFFF);
        }
        line.EndRecord();
        line.BeginRecord(4);
        line.PutU16(0x0101);
        line.PutU16(1);
        line.Put(std::string(24, '\0'));
        line.EndRecord();
        line.BeginRecord(7);
        line.PutU32(0);
        for (int k = 0; k < n; ++k) {
            // A type without a width rule takes its precision, so that every column has its two bytes.
            const int width = SheetWidth(t.columns[k], false);
            line.PutU8(static_cast<unsigned>(k));
            line.PutU8(CutWidth(t, width >= 0 ? width : t.columns[k].precision));
        }
        line.EndRecord();
        return line.Flush();
    }
    case kSheetInt:
        line.BeginRecord(kSheetBof);
        line.PutU16(0x0601);
        line.EndRecord();
        line.BeginRecord(2);
        line.PutU8(0);
        line.EndRecord();
        line.BeginRecord(6);
        // The range is written as first column, first row, last column, last row. Column comes
        // before row, as in the cell records of this kind.
        line.PutU16(0);
        line.PutU16(0);
        line.PutU16(static_cast<unsigned>(n - 1) & 0xFFFF);
        line.PutU16(static_cast<unsigned>(t.rowTotal - 1) & 0xFFFF);
        line.EndRecord();
        line.BeginRecord(7);
        line.Put(std::string(6, '\0'));
        line.PutU8(10);
        line.Put(std::string(25, '\0'));
        line.EndRecord();
        for (int k = 0; k < n; ++k) {
            const int width = SheetWidth(t.columns[k], false);
            // Each width has its own record here, so a column without a rule can simply be left
            // out. In kSheet80 all widths share one record, which needs an entry for each column.
            if (width < 0) {
                continue;
            }
            line.BeginRecord(8);
            line.PutU16(static_cast<unsigned>(k));
            line.PutU8(CutWidth(t, width));
            line.EndRecord();
        }
        line.BeginRecord(100);
        line.Put(std::string(32, '\0'));
        line.EndRecord();
        return line.Flush();
    default:
        return true;
    }
}

bool WriteHeadingLine(Table& t, const std::vector<std::string_view>& fields, bool titleText) {
    Line line(t);
    // A heading line takes the next free row from the top. Records are numbered from headingLines
    // + recordsWritten, so all heading lines have to be written before the first record, or rows
    // would be used twice.
    const unsigned row = static_cast<unsigned>(t.headingLines);
    bool cut = false;
    switch (t.kind) {
    case kCsv:
    case kSeparated:
    case kFixed: {
        size_t end = 0; // kind 2: behind the separator of the last non-empty title-text field
        for (size_t k = 0; k < fields.size(); ++k) {
            const std::string_view f = fields[k];
            if (t.kind == kCsv) {
                if (!titleText || !f.empty()) {
                    // A column title has its inner double quotes doubled here; a title-text field comes
                    // from a caller that doubled them already (the page does for separated text), so it
                    // is quoted as it stands and reads back as the caller's heading.
                    PutQuoted(line, CsvText(f, t.quoteMode != kQuoteNone), t.quoteMode != kQuoteNone, !titleText);
                } else if (t.quoteMode == kQuoteAll) {
                    line.Put("\"\"");
                }
            } else if (t.kind == kFixed) {
                // The width is looked up by field number, so for kFixed `fields` must not hold
                // more entries than t.columns.
                PutPadded(t, line, LineText(f, true), t.columns[k].fixedWidth, &cut);
            } else {
                line.Put(LineText(f, true));
            }
            line.Put(t.separator);
            // Only trailing empty title-text fields of kSeparated are dropped. An empty field
            // between two filled ones keeps its separator, because the later field moves `end`
            // past it.
            if (t.kind != kSeparated || !titleText || !f.empty()) {
                end = line.Size();
            }
        }
        EndTextLine(line, end);
        break;
    }
    case kSylk:
    case kSylkPicture:
        for (size_t k = 0; k < fields.size(); ++k) {
            if (titleText && fields[k].empty()) {
                continue;
            }
            if (t.kind == kSylkPicture) {
                line.Put(Format("F;P1;Y%u;X%zu\r\n", row + 1, k + 1));
            }
            line.Put(Format("C;Y%u;X%zu;K", row + 1, k + 1));
            PutSylkText(line, fields[k]);
            line.Put("\r\n");
        }
        break;
    case kBiff:
        if (t.headingLines >= kMaxBiffLines) {
            break; // beyond the last row of the sheet
        }
        for (size_t k = 0; k < fields.size(); ++k) {
            // Only title text turns an empty field into a blank cell; an empty column title
            // becomes a label of length 0.
            if (titleText && fields[k].empty()) {
                PutBiffBlank(line, row, static_cast<unsigned>(k));
            } else {
                PutBiffLabel(line, row, static_cast<unsigned>(k), fields[k], &cut);
            }
        }
        break;
    case kSheet80:
    case kSheetInt:
        if (t.headingLines >= kMaxSheetLines) {
            break; // beyond the last line of the worksheet
        }
        for (size_t k = 0; k < fields.size() && k < t.columns.size(); ++k) {
            if (titleText && fields[k].empty()) {
                continue;
            }
            // Headings use the left-aligned prefix whatever the column's alignment is; DataPrefix
            // applies to record values only.
            PutSheetLabel(t, line, row, static_cast<unsigned>(k), '\'', fields[k], false, &cut);
        }
        break;
    default:
        break;
    }
    // The return value only tells whether writing worked, so a shortened heading is remembered in
    // the table instead.
    if (cut) {
        t.valueCut = true;
    }
    // Counted even if the line lay beyond the sheet's limit and got no cells, so that later row
    // numbers stay consistent.
    ++t.headingLines;
    return line.Flush();
}

// Writes one record as a text line or as a row of cells. Null, masked and unconvertible values are
// settled per column, so one bad value does not stop the rest of the record. `cut` and `linesCut`
// collect what was lost and are turned into the return code at the end.
int32_t WriteRecord(Table& t, const yssrv_values* columns, const unsigned char* record, const char* masks) {
    Line line(t);
    bool cut = false;
    bool linesCut = false;
    const int row = t.headingLines + t.recordsWritten;
    const auto isNull = [&](const Column& c) {
        return yssrv_GetIndicator(columns, c.index) == YSSRV_NULL_VALUE;
    };
    // `masks` may be null, which masks nothing. A masked text becomes as many stars as it has
    // bytes after trimming. A masked number becomes stars in kSeparated and kFixed, an empty field
    // in kCsv, and no cell in the other kinds.
    const auto isMasked = [&](const Column& c) { return masks != nullptr && masks[c.index] != 0; };
    char field[kNumberField];

    switch (t.kind) {
    case kCsv:
    case kSeparated:
    case kFixed: {
        size_t end = 0; // behind the separator of the last field that counts
        for (const Column& c : t.columns) {
            const unsigned char* value = record + c.offset;
            bool counts = true;
            if (isNull(c) || (IsNumeric(c.type) && isMasked(c) && t.kind == kCsv)) {
                // A fixed-width field has to be filled with blanks even without a value, or the
                // columns after it would shift left.
                if (t.kind == kFixed) {
                    PutPadded(t, line, {}, c.fixedWidth, &cut);
                } else if (t.kind == kCsv && t.quoteMode == kQuoteAll) {
                    line.Put("\"\"");
                }
                counts = false;
            } else if (IsNumeric(c.type)) {
                if (isMasked(c)) {
                    line.Put(std::string(static_cast<size_t>(std::max(c.fixedWidth, 1)), '*'));
                } else if (!EditNumber(t, c, value, field)) {
                    cut = true;
                    if (t.kind == kFixed) {
                        PutPadded(t, line, {}, c.fixedWidth, &cut);
                    }
                } else if (t.kind == kFixed) {
                    // `field` is right-aligned in kNumberField bytes. A wider column gets the
                    // extra blanks in front, and a narrower one takes the last `w` bytes, so the
                    // units stay at the right edge either way.
                    const int w = std::max(c.fixedWidth, 0);
                    if (w > kNumberField) {
                        line.Put(std::string(static_cast<size_t>(w - kNumberField), ' '));
                        line.Put(std::string_view(field, kNumberField));
                    } else {
                        line.Put(std::string_view(field + kNumberField - w, static_cast<size_t>(w)));
                    }
                } else {
                    const std::string_view text = Unpadded(field);
                    // Numbers are quoted only under kQuoteAll, whereas texts are quoted in every
                    // mode but kQuoteNone.
                    const bool quote = t.kind == kCsv && t.quoteMode == kQuoteAll;
                    PutQuoted(line, text, quote, false);
                }
            } else {
                std::string_view text = TextValue(t, c, value);
                // Declared outside the `if` because `text` is only a view: the stars must live
                // until the field is written.
                const std::string stars = isMasked(c) ? std::string(text.size(), '*') : std::string();
                if (isMasked(c)) {
                    text = stars;
                }
                if (t.kind == kCsv) {
                    // A double quote is never part of a double-byte character, so it is doubled in the
                    // double-byte types too: left single, it would end the field.
                    PutQuoted(line, CsvText(text, t.quoteMode != kQuoteNone), t.quoteMode != kQuoteNone, true);
                } else if (t.kind == kFixed) {
                    PutPadded(t, line, LineText(text, true), c.fixedWidth, &cut);
                } else {
                    line.Put(LineText(text, true));
                }
            }
            line.Put(t.separator);
            // kCsv and kFixed keep the separators of trailing nulls, so each line has the same
            // number of fields. kSeparated ends after the last non-null column; an empty but
            // non-null text counts there.
            if (t.kind != kSeparated || counts) {
                end = line.Size();
            }
        }
        EndTextLine(line, end);
        break;
    }
    case kSylk:
    case kSylkPicture:
        for (size_t k = 0; k < t.columns.size(); ++k) {
            const Column& c = t.columns[k];
            if (isNull(c) || (IsNumeric(c.type) && isMasked(c))) {
                continue;
            }
            const unsigned char* value = record + c.offset;
            if (IsNumeric(c.type)) {
                // Editing comes before any output, so a value that fails leaves no format line
                // behind without its cell.
                if (!EditNumber(t, c, value, field)) {
                    cut = true; // no cell for a value the converter cannot edit
                    continue;
                }
                if (t.kind == kSylkPicture) {
                    line.Put(Format("F;P0;Y%d;X%zu\r\n", row + 1, k + 1));
                }
                line.Put(Format("C;Y%d;X%zu;K", row + 1, k + 1));
                line.Put(Unpadded(field));
            } else {
                const std::string_view text = TextValue(t, c, value);
                if (t.kind == kSylkPicture) {
                    line.Put(Format("F;P1;Y%d;X%zu\r\n", row + 1, k + 1));
                }
                line.Put(Format("C;Y%d;X%zu;K", row + 1, k + 1));
                // The temporary string of stars lives until the end of this full expression, so
                // the view is valid for the whole call.
                PutSylkText(line, isMasked(c) ? std::string_view(std::string(text.size(), '*')) : text);
            }
            line.Put("\r\n");
        }
        break;
    case kBiff:
        // Beyond the last row no cell is written, but the record is still counted below and
        // LUMH_RC_LINES is returned.
        if (row >= kMaxBiffLines) {
            linesCut = true;
            break;
        }
        for (size_t k = 0; k < t.columns.size(); ++k) {
            const Column& c = t.columns[k];
            const unsigned r = static_cast<unsigned>(row), col = static_cast<unsigned>(k);
            const unsigned char* value = record + c.offset;
            if (isNull(c)) {
                PutBiffBlank(line, r, col);
            } else if (IsText(c.type)) {
                const std::string_view text = TextValue(t, c, value);
                const std::string stars = isMasked(c) ? std::string(text.size(), '*') : std::string();
                PutBiffLabel(line, r, col, isMasked(c) ? std::string_view(stars) : text, &cut);
            } else if (isMasked(c)) {
                // A masked number leaves no cell at all here, while a null gets a blank one.
                continue;
            } else if (c.type == kSmallInt || c.type == kInt) {
                double v = 0;
                if (!NumberAsDouble(t, c, value, &v)) {
                    cut = true;
                    continue;
                }
                PutBiffInteger(line, r, col, static_cast<int32_t>(v));
            } else if (IsDecimal(c.type) && c.scale == 0 && c.precision <= kMaxDecimalDigitsAsInteger) {
                int32_t rc = 0;
                // HI2INT takes type and size from the column entry, not from `c`. Without
                // `columns` it gets a null entry and reports bad data, so the cell is left out.
                const int32_t v = HI2INT(t.context, &rc, nullptr == columns ? nullptr : yssrv_ConstEntry(columns, c.index),
                                         value, t.convertWork, t.handle);
                if (rc != 0) {
                    cut = true;
                    continue;
                }
                PutBiffInteger(line, r, col, v);
            } else {
                // Floats of 4 bytes too are written as doubles, like those of 8.
                double v = 0;
                if (!NumberAsDouble(t, c, value, &v)) {
                    cut = true;
                    continue;
                }
                PutBiffNumber(line, r, col, v);
            }
        }
        break;
    case kSheet80:
    case kSheetInt:
        // With columnsCut set, each record reports LUMH_RC_LINES, even though its cells are still
        // written below.
        if (t.columnsCut) {
            linesCut = true;
        }
        if (row >= kMaxSheetLines) {
            linesCut = true;
            break;
        }
        for (size_t k = 0; k < t.columns.size(); ++k) {
            const Column& c = t.columns[k];
            const unsigned r = static_cast<unsigned>(row), col = static_cast<unsigned>(k);
            const unsigned char* value = record + c.offset;
            if (isNull(c) || (IsNumeric(c.type) && isMasked(c))) {
                continue;
            }
            if (IsText(c.type)) {
                const std::string_view text = TextValue(t, c, value);
                const std::string stars = isMasked(c) ? std::string(text.size(), '*') : std::string();
                PutSheetLabel(t, line, r, col, DataPrefix(c), isMasked(c) ? std::string_view(stars) : text,
                              IsDoubleByte(c.type), &cut);
                continue;
            }
            double v = 0;
            if (!NumberAsDouble(t, c, value, &v)) {
                cut = true;
                continue;
            }
            if (t.kind == kSheet80) {
                unsigned char ext[10];
                ToExtended(v, ext);
                line.BeginRecord(kSheetNumber80);
                line.PutU16(r);
                line.PutU8(0);
                line.PutU8(col);
                line.Put(std::string_view(reinterpret_cast<const char*>(ext), sizeof ext));
                line.EndRecord();
            } else if (c.type == kSmallInt) {
                line.BeginRecord(kSheetInteger);
                line.PutU8(SheetFormat(c));
                line.PutU16(col);
                line.PutU16(r);
                // The detour through int32_t is needed because converting a negative double
                // directly to unsigned is undefined. The mask then keeps the two's complement
                // form: -2 is written as 0xFFFE.
                line.PutU16(static_cast<unsigned>(static_cast<int32_t>(v)) & 0xFFFF);
                line.PutU8(0);
                line.EndRecord();
            } else {
                line.BeginRecord(kSheetDouble);
                line.PutU8(SheetFormat(c));
                line.PutU16(col);
                line.PutU16(r);
                line.PutDouble(v);
                line.PutU8(0);
                line.EndRecord();
            }
        }
        break;
    default:
        break;
    }
    // Counted before the Flush and whether or not cells were written, since the next record's row
    // is derived from it.
    ++t.recordsWritten;
    if (!line.Flush()) {
        return LUMH_RC_MEMORY;
    }
    // The worst outcome wins: a failed Flush first, then lost lines or columns, then a value that
    // was cut or left out.
    if (linesCut) {
        return LUMH_RC_LINES;
    }
    return cut ? LUMH_RC_CUT : LUMH_RC_OK;
}

// Has to follow the last record, as these records close the sheet. The text kinds have no closing
// record and add nothing.
bool WriteTrailer(Table& t) {
    Line line(t);
    switch (t.kind) {
    case kSylk:
    case kSylkPicture:
        line.Put("E\r\n");
        break;
    case kSheet80:
    case kSheetInt:
        line.BeginRecord(kSheetEnd);
        line.EndRecord();
        break;
    case kBiff:
        line.BeginRecord(kBiffEof);
        line.EndRecord();
        break;
    default:
        break;
    }
    return line.Flush();
}

} // namespace lumh
