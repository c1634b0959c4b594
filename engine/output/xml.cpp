/*
 * Writes one result table as an XML 1.1 document in UTF-8 or Shift_JIS. Callers go through
 * OpenBook, OpenSheet, the head and side cells, CloseSheet and CloseBook in that order, with the
 * character set chosen before OpenSheet, because it decides both the declared encoding and how
 * text is escaped. Output goes to a temporary file that replaces the final path only when
 * CloseBook finds that the writes and the close succeeded. The cell methods keep no tree: m_level
 * carries the nesting from call to call, so each mode must leave it where the next one expects it.
 */
#include "xml.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "code_page.h"
#include "file_beside.h"
#include "lum_f.h"
#include "session/apitrace.h"
#include "writers.h"

namespace {

constexpr unsigned kOpenBookFunction = 20027;
// Two characters, a backslash and a semicolon. EscapeXmlText doubles the backslashes inside
// values, so a value holding these same two characters comes out as \\; and can be told from a
// separator.
constexpr const char* kValueSeparator = "\\;";

const char* QueryTypeWord(int queryType) {
    switch (queryType) {
    case 0:
        return "aggregate";
    case 1:
        return "detailed_data";
    case 2:
        return "details";
    default:
        return ""; // the attribute stays well-formed, with an empty value
    }
}

} // namespace

namespace {

// Characters that XML forbids in a document (or 1.1 takes only as references): the C0 controls but tab,
// LF and CR, DEL, the C1 controls, U+FFFE and U+FFFF.
bool IsForbiddenInXml(uint32_t c) {
    return (c < 0x20 && c != 0x09 && c != 0x0A && c != 0x0D) || (c >= 0x7F && c <= 0x9F) || c == 0xFFFE || c == 0xFFFF;
}

// Takes exactly one well-formed character of 1 to 4 bytes and checks nothing itself. Example: E3
// 82 AB gives 0x3000 | 0x80 | 0x2B = U+30AB.
uint32_t DecodeUtf8(std::string_view bytes) {
    const auto b = [&](size_t i) { return static_cast<uint32_t>(static_cast<unsigned char>(bytes[i])); };
    switch (bytes.size()) {
    case 1:
        return b(0);
    case 2:
        return ((b(0) & 0x1F) << 6) | (b(1) & 0x3F);
    case 3:
        return ((b(0) & 0x0F) << 12) | ((b(1) & 0x3F) << 6) | (b(2) & 0x3F);
    default:
        return ((b(0) & 0x07) << 18) | ((b(1) & 0x3F) << 12) | ((b(2) & 0x3F) << 6) | (b(3) & 0x3F);
    }
}

// How the declared Shift_JIS holds a double-byte character of the writer's code (CP932): the pairs of
// JIS X 0208 are written as they are; the Windows extensions (NEC and IBM rows, the user area) are not
// Shift_JIS to a reader that decodes it by its name (libxml2 through iconv refuses the whole file), so
// they go as character references. The table is made once from the system's own Shift_JIS decoder.
struct ShiftJisPairs {
    // Indexed by lead byte times 256 plus trail byte, so 83 4A is entry 0x834A. The highest pair,
    // FC FC, still fits below 0x10000.
    std::vector<bool> plain = std::vector<bool>(0x10000, false);
    ShiftJisPairs() {
        for (unsigned lead = 0x81; lead <= 0xFC; ++lead) {
            for (unsigned trail = 0x40; trail <= 0xFC; ++trail) {
                const char pair[2] = {static_cast<char>(lead), static_cast<char>(trail)};
                // Both tests are needed: the first drops byte pairs that are not one two-byte
                // character in the writer's code, the second those that the plain Shift_JIS
                // decoder refuses.
                if (qv::platform::CharLength(qv::platform::kCodePageShiftJis, pair, 2) == 2 &&
                    qv::platform::ConvertText(std::string_view(pair, 2), "SHIFT_JIS", "UTF-8")) {
                    plain[(lead << 8) | trail] = true;
                }
            }
        }
    }
};

bool IsPlainShiftJis(std::string_view pair) {
    // Built on the first call, since filling it tries 124 lead bytes with 189 trail bytes each;
    // later calls only look up a bit.
    static const ShiftJisPairs pairs;
    return pairs.plain[(static_cast<unsigned char>(pair[0]) << 8) | static_cast<unsigned char>(pair[1])];
}

std::string CharacterReference(uint32_t c) {
    // Even eight hex digits need only 13 bytes with the closing NUL, so the text is never cut.
    char text[16];
    std::snprintf(text, sizeof text, "&#x%X;", static_cast<unsigned>(c));
    return text;
}

} // namespace

// Walks the text by whole characters, so a trail byte that equals a markup character or a
// backslash is not mistaken for one: in 83 5C the 5C is copied, not doubled. Quotation marks stay
// as they are, so the result suits element content but not an attribute value; the attributes
// written here hold only fixed words and numbers.
std::string EscapeXmlText(std::string_view text, bool utf8) {
    const uint32_t codePage = utf8 ? qv::platform::kCodePageUtf8 : qv::platform::kCodePageShiftJis;
    const std::string_view replacement = qv::platform::ReplacementCharacter(codePage);
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // NUL is sorted out before CharLength is asked, so it takes the same path as a broken
        // sequence.
        const int length = c == '\0' ? -1 : qv::platform::CharLength(codePage, text.data() + i, text.size() - i);
        if (length < 0) {
            // A lead byte without its trail byte, a stray byte of a sequence, a NUL: the replacement,
            // and the next byte is read on its own.
            out += replacement;
            continue;
        }
        if (length > 1) {
            const std::string_view character = text.substr(i, static_cast<size_t>(length));
            // The loop's own ++i steps over the last byte of the character.
            i += static_cast<size_t>(length) - 1;
            if (utf8) {
                if (IsForbiddenInXml(DecodeUtf8(character))) {
                    out += replacement;
                } else {
                    out += character;
                }
            } else if (IsPlainShiftJis(character)) {
                out += character;
            } else if (const auto unicode = qv::platform::ConvertText(character, "CP932", "UTF-8")) {
                // CP932 is converted to UTF-8 only to learn the code point: 87 40 becomes E2 91
                // A0, which is written as &#x2460;.
                out += CharacterReference(DecodeUtf8(*unicode));
            } else {
                out += replacement; // a pair no Japanese code holds (row 0x85, 0x86, ...)
            }
            continue;
        }
        const auto byte = static_cast<unsigned char>(c);
        if (IsForbiddenInXml(byte) || (!utf8 && byte >= 0x80)) {
            // A control character XML forbids; in Shift_JIS also the single bytes without a character
            // (0x80, 0xA0, 0xFD to 0xFF; the half-width katakana 0xA1 to 0xDF stay).
            if (!utf8 && byte >= 0xA1 && byte <= 0xDF) {
                out += c;
            } else {
                out += replacement;
            }
            continue;
        }
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '\\':
            out += "\\\\";
            break;
        default:
            out += c;
            break;
        }
    }
    return out;
}

CK_Xml::~CK_Xml() {
    DropFile();
}

// A document never closed (or one that failed) takes its temporary with it.
void CK_Xml::DropFile() {
    if (m_file >= 0) {
        lum_close(m_file);
        m_file = -1;
    }
    if (!m_tempPath.empty()) {
        ::unlink(m_tempPath.c_str());
        m_tempPath.clear();
    }
}

void CK_Xml::Put(std::string_view bytes) {
    if (m_file < 0 || bytes.empty()) {
        return;
    }
    // A short write counts as a failure. The error is only remembered: the cell methods still
    // return 1, and CloseBook is where the caller learns of it.
    if (lum_write(m_file, bytes.data(), static_cast<unsigned>(bytes.size())) != static_cast<int>(bytes.size())) {
        m_writeFailed = true;
    }
}

void CK_Xml::Indent() {
    for (int i = 0; i < m_level; ++i) {
        Put("  ");
    }
}

// Text that comes out empty becomes one space, so a title element is never empty. Data values call
// EscapeXmlText directly, because they must tell an empty value apart.
std::string CK_Xml::Escaped(const LUMCString& text) const {
    const std::string escaped = EscapeXmlText(std::string_view(text, static_cast<size_t>(text.GetLength())), IsUtf8());
    return escaped.empty() ? " " : escaped;
}

// Expects a name that is already escaped and writes it unchanged.
void CK_Xml::NameLine(const std::string& name) {
    Line("<Name>");
    Put(name);
    Put("</Name>\n");
}

int CK_Xml::OpenBook(int* ret, const char* path, int, TextList*) {
    DropFile();
    m_finalPath = path != nullptr ? path : "";
    m_file = qv::platform::CreateBeside(m_finalPath, &m_tempPath, [](const std::string& name) {
        return lum_open(name.c_str(), qv::platform::NewFileFlags(), qv::platform::kNewFileMode);
    });
    if (m_file < 0) {
        m_file = -1;
        // Copied before the trace call, since library calls in between may change errno.
        const int error = errno;
        *ret = 2;
        KestApiTrace(nullptr, this, 0, kOpenBookFunction, "CK_Xml::OpenBook",
                     "CK_Xml::OpenBook line=67 fault.rc=%d,error_code=%s", *ret, std::strerror(error));
        return 0;
    }
    m_writeFailed = false;
    *ret = 0;
    return 1;
}

// The count argument carries the query type here: 0, 1 or 2 picks the word in the root element,
// and 2 also changes how WriteSideCell ends a value list. The widths are copied because the data
// headers need them later. Each call writes an XML declaration and a root element, so a document
// takes one sheet.
int CK_Xml::OpenSheet(int* ret, WidthList* widths, long count, TextList& titles) {
    m_widths.RemoveAll();
    if (widths != nullptr) {
        m_widths.Append(*widths);
    }
    m_queryType = static_cast<int32_t>(count);
    Put(IsUtf8() ? "<?xml version=\"1.1\" encoding=\"UTF-8\"?>\n" : "<?xml version=\"1.1\" encoding=\"Shift_JIS\"?>\n");
    Put("<ResultTable querytype=\"");
    Put(QueryTypeWord(m_queryType));
    Put("\" ");
    Put("KestAPIXMLVersion=\"1.1\">\n");
    Put("<Header>\n");
    m_level = 1;
    for (int i = 0; i < titles.GetSize(); ++i) {
        Line("<Title>");
        Put(Escaped(titles.GetAt(i)));
        Put("</Title>\n");
    }
    Put("</Header>\n");
    *ret = 0;
    return 1;
}

// This form of the call is refused: it returns 0, writes nothing and leaves the caller's result
// code untouched.
int CK_Xml::OpenSheet(int*, long, int, WidthList*, int, TextList*) {
    return 0;
}

// Accepts a grid cell and drops it; the content of the document comes from WriteHeadCell and
// WriteSideCell.
int CK_Xml::WriteSheet(int* ret, long, int, const void*, unsigned, int, unsigned char, unsigned) {
    *ret = 0;
    return 1;
}

// Closes depth - 1 enclosing groups after the caller has closed the innermost element; depth 1
// closes nothing. Between two groups it also closes the element that held the inner one. The
// caller lowers m_level once more afterwards.
void CK_Xml::CloseGroups(int depth, bool rowSide) {
    for (int i = 0; i < depth - 1; ++i) {
        --m_level;
        Line("</Elements>\n");
        --m_level;
        Line(rowSide ? "</Rows>\n" : "</Columns>\n");
        // The outermost group has no element around it. The level is raised again to balance the
        // caller's last decrement. Example with depth 2 from level 3: Elements closes at 2, Rows
        // at 1, the level goes back to 2, and the caller leaves it at 1, where the next top group
        // starts.
        if (m_level < 2) {
            ++m_level;
            break;
        }
        --m_level;
        Line("</Element>\n");
    }
}

// Modes: 1 opens a column group, 2 and 4 open an element, 3 adds a data value, 5 writes a data
// header. Only mode 5 uses column, justify and firstHeader.
int CK_Xml::WriteHeadCell(int* ret, LUMCString text, int column, int mode, int justify, int hasData, int close,
                          int firstHeader, int complete, int openData, int depth) {
    const std::string escaped = EscapeXmlText(std::string_view(text, static_cast<size_t>(text.GetLength())), IsUtf8());
    const std::string name = escaped.empty() ? " " : escaped;
    switch (mode) {
    case 1:
        Line("<Columns>\n");
        ++m_level;
        NameLine(name);
        Line("<Elements>\n");
        break;
    case 2:
    case 4:
        ++m_level;
        Line(mode == 2 ? "<Element>\n" : "<Element type=\"function\">\n");
        ++m_level;
        NameLine(name);
        // Without data the element stays open, two levels deeper than before, so that a nested
        // group can follow inside it.
        if (hasData == 0) {
            break;
        }
        if (openData != 0) {
            Line("<Data>");
            break;
        }
        // An element with data but no list to open ends at once, and the level returns to where
        // the next sibling element starts.
        --m_level;
        Line("</Element>\n");
        if (close != 0) {
            CloseGroups(depth, false);
        }
        --m_level;
        break;
    case 3:
        // Values of one list arrive in separate calls: each but the last is followed by the
        // separator, and the last one closes the Data tag.
        if (complete == 0) {
            Put(escaped);
            Put(kValueSeparator);
            break;
        }
        Put(escaped);
        Put("</Data>\n");
        if (close != 0) {
            --m_level;
            Line("</Element>\n");
            CloseGroups(depth, false);
            --m_level;
        } else {
            // The element goes on, so the next list is opened here for the following mode 3 calls.
            Line("<Data>");
        }
        break;
    case 5: {
        if (firstHeader != 0) {
            m_level = 1;
            Line("<DataHeaders>\n");
            m_level = 2;
            Line("<Elements>\n");
            m_level = 3;
        }
        // One closing quote after the justification (a quote of its own after "left" would make
        // the tag unreadable to every parser).
        Line("<Element justify=\"");
        Put(justify == 1 ? "left" : justify == 2 ? "right" : "");
        // A column outside the stored widths, or a sheet opened without widths, gets width 0.
        const int width = column >= 0 && column < m_widths.GetSize() ? m_widths.GetAt(column) : 0;
        Put("\" width=\"" + std::to_string(width) + "\">\n");
        ++m_level;
        NameLine(name);
        --m_level;
        Line("</Element>\n");
        if (close != 0) {
            --m_level;
            Line("</Elements>\n");
            --m_level;
            Line("</DataHeaders>\n");
        }
        break;
    }
    default:
        break;
    }
    *ret = 0;
    return 1;
}

int CK_Xml::WriteSideCell(int* ret, LUMCString text, int mode, int, int hasData, int close, int complete, int depth) {
    const std::string escaped = EscapeXmlText(std::string_view(text, static_cast<size_t>(text.GetLength())), IsUtf8());
    const std::string name = escaped.empty() ? " " : escaped;
    switch (mode) {
    case 1:
        Line("<Rows>\n");
        ++m_level;
        NameLine(name);
        Line("<Elements>\n");
        break;
    case 2:
    case 4:
        ++m_level;
        Line(mode == 2 ? "<Element>\n" : "<Element type=\"function\">\n");
        ++m_level;
        NameLine(name);
        if (hasData != 0) {
            Line("<Data>");
        }
        break;
    case 3:
        if (complete == 0) {
            Put(escaped);
            Put(kValueSeparator);
            break;
        }
        // An empty last value is written as a separator, unlike in WriteHeadCell: "a" and then an
        // empty value give a\;\; and a lone empty value gives \; instead of an empty Data element.
        Put(escaped.empty() ? kValueSeparator : escaped);
        Put("</Data>\n");
        // For query type 2 an element may hold several Data lists, so it stays open until a call
        // with close set.
        if (m_queryType == 2 && close == 0) {
            Line("<Data>");
            break;
        }
        --m_level;
        Line("</Element>\n");
        if (close != 0) {
            CloseGroups(depth, true);
        }
        --m_level;
        break;
    default:
        break;
    }
    *ret = 0;
    return 1;
}

int CK_Xml::CloseSheet(int* ret, long, int, TextList* footing) {
    Put("<Footer>\n");
    m_level = 1;
    if (footing != nullptr) {
        for (int i = 0; i < footing->GetSize(); ++i) {
            Line("<Title>");
            Put(Escaped(footing->GetAt(i)));
            Put("</Title>\n");
        }
    }
    Put("</Footer>\n");
    Put("</ResultTable>\n");
    *ret = 0;
    return 1;
}

int CK_Xml::CloseBook(int* ret) {
    const int closed = m_file >= 0 ? lum_close(m_file) : 0;
    // Cleared before DropFile can run, so the descriptor is not closed twice.
    m_file = -1;
    // The close result is checked too, because a write error may show up only there. A nonzero
    // close result is reported negated; if only an earlier Put failed, the code is 1.
    if (closed == LUM_F_ERROR || closed == LUM_F_SHORT_WRITE || m_writeFailed) {
        *ret = closed != 0 ? -closed : 1;
        DropFile();
        return 0;
    }
    if (!m_tempPath.empty()) {
        const std::string temp = std::move(m_tempPath);
        // Emptied before the replacement, so that a later DropFile does not unlink that path.
        m_tempPath.clear();
        if (const int error = qv::platform::ReplaceWithTemp(temp, m_finalPath); error != 0) {
            // Handed on through errno, since the result code itself is just 1.
            errno = error;
            *ret = 1;
            return 0;
        }
    }
    *ret = 0;
    return 1;
}

int CK_Xml::GetStatus(int*) {
    return 0;
}

CK_OutputBase* NewXmlWriter() {
    // The caller owns the writer; deleting it before a successful CloseBook also removes the
    // temporary file.
    return new CK_Xml;
}
