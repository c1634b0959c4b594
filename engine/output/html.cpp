/*
 * Turns sheet calls into one HTML page written straight to the writer's stream. OpenBook writes
 * the head, OpenSheet the title lines and the table's start, and CloseSheet the table's end and
 * the footing; CloseBook ends the page before the base class puts the file in place. Both cell
 * calls meet in WriteCell, which escapes the text and keeps one cell pending until a later column
 * or the row's end completes it. Rows open and close by column number alone, so columns must
 * arrive in order from 0. A write error stays in the shared stream, so later steps report it too.
 */
#include "html.h"

#include <optional>

#include "code_page.h"
#include "writers.h"

namespace {

constexpr const char* kLineEnd = "\r\n";
constexpr const char* kFillerUtf8 = "\xE3\x80\x80"; // the ideographic space U+3000
// The same space in Shift_JIS. Put picks between the two by character set, because the bytes must
// match the charset named in the page's meta line.
constexpr const char* kFillerShiftJis = "\x81\x40";
// Two bits tested together: 0x10 or 0x20 alone is enough to start a new cell.
constexpr unsigned char kRuleOnTheLeft = 0x30;

// Null means that the byte stands for itself, so the result has to be tested before use.
const char* Entity(unsigned char byte) {
    switch (byte) {
    case ' ':
        return "&nbsp;";
    case '&':
        return "&amp;";
    case '<':
        return "&lt;";
    case '>':
        return "&gt;";
    case '"':
        return "&quot;";
    default:
        return nullptr;
    }
}

} // namespace

std::string EscapeHtmlText(std::string_view text, bool utf8, bool blanks) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (!utf8 && qv::platform::IsDBCSLeadByteEx(qv::platform::kCodePageShiftJis, byte)) {
            out += text[i];
            if (i + 1 < text.size()) {
                out += text[++i];
            }
        } else if (const char* entity = Entity(byte); entity != nullptr && (blanks || byte != ' ')) {
            // The blanks flag switches off the blank's entity and no other: without it "a <b>"
            // becomes "a &lt;b&gt;", with the blank kept.
            out += entity;
        } else {
            out += text[i];
        }
    }
    return out;
}

// ---- CK_HtmlCell -------------------------------------------------------------------------------------

bool CK_HtmlCell::SetCharSet(long code) {
    if (!CK_OutputBase::IsCharSet(code)) {
        return false;
    }
    m_charSet = static_cast<int32_t>(code);
    return true;
}

bool CK_HtmlCell::SetStyle(int style) {
    if (!CK_OutputBase::IsStyle(style)) {
        return false;
    }
    m_style = style;
    return true;
}

// Kind 0 lies outside the range that Put writes, so a cleared cell puts nothing until the next
// Start. Visibility, character set and style stay as they were.
void CK_HtmlCell::Clear() {
    m_escaped.clear();
    m_rowSpan = 0;
    m_colSpan = 0;
    m_cellKind = 0;
}

// The first column fixes the kind, row span and visibility of the whole cell; columns appended
// later change none of them.
void CK_HtmlCell::Start(std::string escaped, int kind, int rowSpan, int visible) {
    m_escaped = std::move(escaped);
    m_cellKind = kind;
    m_rowSpan = rowSpan;
    m_colSpan = 1;
    m_visible = visible;
}

// Headings "a", "b" and "c", the last two without a rule, end up as "abc" with a column span of 3.
void CK_HtmlCell::Append(const std::string& escaped) {
    m_escaped += escaped;
    ++m_colSpan;
}

int CK_HtmlCell::Put(std::ostream& out) {
    if (m_visible == 0 || m_cellKind < 5 || m_cellKind > 8) {
        return StreamCode(out);
    }
    // Style 4 shows an empty text or number cell as "-". Headings do not look at this and take the
    // filler.
    const bool dash = m_style == 4;
    const char* filler = m_charSet == 505 ? kFillerUtf8 : kFillerShiftJis;
    const std::string& text = m_escaped;
    switch (m_cellKind) {
    case 5:
        // The mso-number-format style marks the cell as text for a spreadsheet that opens the
        // page, so that digits such as 007 stay as typed.
        out << (m_style == 2 ? "<TD style=mso-number-format:\\@ NOWRAP ALIGN=LEFT>" : "<TD NOWRAP>");
        out << (!text.empty() ? text.c_str() : dash ? "-" : filler) << "</TD>" << kLineEnd;
        break;
    case 6:
        // The P is left open on purpose of layout only; in HTML the end of the cell closes it.
        out << "<TD NOWRAP><P ALIGN=right>";
        out << (!text.empty() ? text.c_str() : dash ? "-" : filler) << "</TD>" << kLineEnd;
        break;
    default:
        if (m_cellKind == 7) {
            out << (m_style == 2   ? "<TH NOWRAP ALIGN=RIGHT VALIGN=TOP ROWSPAN="
                    : m_style == 4 ? "<TH NOWRAP ALIGN=LEFT VALIGN=TOP ROWSPAN="
                                   : "<TH NOWRAP VALIGN=TOP ROWSPAN=");
        } else {
            out << (m_style == 2 ? "<TH style=mso-number-format:\\@ NOWRAP ALIGN=LEFT VALIGN=TOP ROWSPAN="
                                 : "<TH NOWRAP ALIGN=LEFT VALIGN=TOP ROWSPAN=");
        }
        // Spans are written for headings alone; a text or number cell drops its counts here.
        out << m_rowSpan << " COLSPAN=" << m_colSpan << ">" << (!text.empty() ? text.c_str() : filler) << "</TH>"
            << kLineEnd;
        break;
    }
    // Pushes the cell out now, so that a failed write shows in the stream state when WriteCell
    // asks Done for it.
    out.flush();
    return StreamCode(out);
}

// ---- CK_Html -----------------------------------------------------------------------------------------

std::string CK_Html::OuterText(std::string_view text, bool blanks) const {
    if (!IsUtf8()) {
        return EscapeHtmlText(text, false, blanks);
    }
    // Conversion comes before escaping, because the escape has to read the bytes in the page's own
    // code.
    const std::string from = qv::platform::IconvNameOfCodePage(qv::platform::GetACP());
    const std::optional<std::string> converted = qv::platform::ConvertText(text, from.c_str(), "UTF-8");
    return EscapeHtmlText(converted ? *converted : std::string(text), true, blanks);
}

// Gives the outcome twice: the stream's error code in *ret, 0 when there is none, and 1 for
// success or 0 for failure as the return value.
int CK_Html::Done(int* ret) {
    *ret = StreamError();
    return *ret == 0 ? 1 : 0;
}

int CK_Html::OpenBook(int* ret, const char* path, int sheetCount, TextList* titles) {
    if (CK_OutputInterface::OpenBook(ret, path, sheetCount, titles) == 0) {
        return 0;
    }
    m_stream << "<HTML>" << kLineEnd << "<HEAD>" << kLineEnd;
    m_stream << "<meta http-equiv=Content-Type content=\"text/html; charset=" << (IsUtf8() ? "UTF-8" : "shift_jis")
             << "\">" << kLineEnd;
    m_stream << "<TITLE>";
    if (m_style != 4 && path != nullptr) {
        // Escaped, so that a path holding "<" opens no markup; blanks stay blanks.
        m_stream << OuterText(path, false);
    }
    m_stream << "</TITLE>" << kLineEnd << "</HEAD>" << kLineEnd << "<BODY BGCOLOR=WHITE>" << kLineEnd << "<P>"
             << kLineEnd;
    return Done(ret);
}

int CK_Html::OpenSheet(int* ret, long, int columnCount, WidthList* widths, int, TextList* titles) {
    // WriteCell ends a row at this count less one: with 3 columns, at column 2.
    m_columnCount = columnCount;
    m_htmlWidths.RemoveAll();
    if (widths != nullptr) {
        m_htmlWidths.Append(*widths);
    }
    if (titles != nullptr) {
        for (int i = 0; i < titles->GetSize(); ++i) {
            const LUMCString& line = titles->GetAt(i);
            m_stream << OuterText(std::string_view(line, static_cast<size_t>(line.GetLength()))) << "<BR>";
        }
    }
    switch (m_style) {
    case 2:
        m_stream << "<TABLE BORDER=1 CELLSPACING=0 CELLPADDING=0 BGCOLOR=WHITE>" << kLineEnd;
        break;
    // Two nested tables: the grey of the outer one shows through the one-pixel spacing of the
    // inner one and draws the grid between white rows. CloseSheet must close both, so the style
    // may not change while a sheet is open.
    case 4:
        m_stream << "<TABLE BORDER=0 BGCOLOR=\"#C0C0C0\" CELLSPACING=0 CELLPADDING=0>" << kLineEnd << "<TR><TD>"
                 << kLineEnd << "<TABLE BORDER=0 CELLSPACING=1 CELLPADDING=2>" << kLineEnd;
        break;
    default:
        m_stream << "<TABLE BORDER=1 CELLSPACING=0 CELLPADDING=6 BGCOLOR=WHITE>" << kLineEnd;
        break;
    }
    return Done(ret);
}

int CK_Html::WriteSheet(int* ret, long, int column, const void* data, unsigned length, int kind, unsigned char flag,
                        unsigned) {
    return WriteCell(ret, column, static_cast<const char*>(data), length, kind, flag, 1, 1);
}

int CK_Html::WriteSheetEx(int* ret, long, int column, const void* data, unsigned length, int kind, unsigned char flag,
                          unsigned, int visible, int rowSpan) {
    return WriteCell(ret, column, static_cast<const char*>(data), length, kind, flag, visible, rowSpan);
}

int CK_Html::WriteCell(int* ret, int column, const char* text, unsigned length, int kind, unsigned char flag,
                       int visible, int rowSpan) {
    std::string escaped =
        EscapeHtmlText(text != nullptr ? std::string_view(text, length) : std::string_view(), IsUtf8());
    m_cell.SetCharSet(m_charSet);
    m_cell.SetStyle(m_style);
    // Column 0 opens the row and starts a cell whatever its flag says. The last column of the row
    // before has already put and cleared the pending cell.
    if (column == 0) {
        m_stream << (m_style == 4 ? "<TR BGCOLOR=\"#FFFFFF\">" : "<TR>");
        m_cell.Start(std::move(escaped), kind, rowSpan, visible);
    } else if ((flag & kRuleOnTheLeft) != 0) {
        // The rule proves the pending cell complete, so it has to go out before Start overwrites
        // it.
        m_cell.Put(m_stream);
        m_cell.Clear();
        m_cell.Start(std::move(escaped), kind, rowSpan, visible);
        m_merged = 0;
    } else {
        m_cell.Append(escaped);
        ++m_merged;
    }
    // No later column can join, so the cell is put here. In a one-column sheet this runs in the
    // same call that opened the row.
    if (column == m_columnCount - 1) {
        m_cell.Put(m_stream);
        m_cell.Clear();
        m_stream << "</TR>" << kLineEnd;
    }
    return Done(ret);
}

int CK_Html::CloseSheet(int* ret, long, int, TextList* footing) {
    m_stream << "</TABLE>";
    if (m_style == 4) {
        m_stream << "</TD></TR></TABLE>";
    }
    if (footing != nullptr && footing->GetSize() > 0) {
        m_stream << "<BR>" << kLineEnd;
        for (int i = 0; i < footing->GetSize(); ++i) {
            const LUMCString& line = footing->GetAt(i);
            m_stream << OuterText(std::string_view(line, static_cast<size_t>(line.GetLength()))) << "<BR>";
        }
    }
    return Done(ret);
}

int CK_Html::CloseBook(int* ret) {
    m_stream << kLineEnd << "</BODY>" << kLineEnd << "</HTML>";
    m_stream.flush();
    return CK_OutputInterface::CloseBook(ret);
}

// Leaves *ret untouched, unlike the base class, which sets it to 0 and returns 1.
int CK_Html::GetStatus(int*) {
    return 0;
}

// The caller owns the new object.
CK_OutputBase* NewHtmlWriter(void* cvt) {
    return new CK_Html(cvt);
}
