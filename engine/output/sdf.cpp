/*
 * Lays out cells as lines of fixed-width fields, holding one cell back at a time. WriteSheet keeps
 * the latest cell pending, because empty columns after a text widen its field; the next cell that
 * needs a field of its own, or the last column, sends the pending one through FormatSdfField to
 * the stream. OpenSheet must come first, as it sets the column count and widths that decide where
 * fields and lines end. Cells must then come left to right from column 0 to the last, since
 * CloseSheet writes only the footing and no pending cell.
 */
#include "sdf.h"

#include <algorithm>

#include "code_page.h"
#include "lumcutf8.h"
#include "writers.h"

namespace {

constexpr const char* kLineEnd = "\r\n";

// Bytes of the character at text[i] (1 or 2 in Shift_JIS; the UTF-8 sequence length otherwise).
size_t CharBytes(std::string_view text, size_t i, bool utf8) {
    if (utf8) {
        size_t n = 1;
        while (i + n < text.size() && !lumc_isutf8lead(static_cast<unsigned char>(text[i + n]))) {
            ++n;
        }
        return n;
    }
    return qv::platform::IsDBCSLeadByteEx(qv::platform::kCodePageShiftJis, static_cast<unsigned char>(text[i])) ? 2 : 1;
}

} // namespace

std::string FormatSdfField(std::string_view value, int kind, int width, bool utf8) {
    // Whole characters, and no tab or line break: a value never starts a column or a line of its own.
    const std::string whole = qv::platform::WholeCharacters(
        utf8 ? qv::platform::kCodePageUtf8 : qv::platform::kCodePageShiftJis, value, true);
    const std::string_view text = whole;
    const size_t w = static_cast<size_t>(std::max(width, 0));
    if (text.size() > w) {
        // Cut digits would read as another number, so 123456 in width 4 becomes four asterisks.
        if (kind == 6) {
            return std::string(w, '*');
        }
        std::string cut(text.substr(0, w));
        // The walk measures the uncut text, because a UTF-8 character split by the cut would look
        // complete in the shortened copy. Three two-byte characters in width 5 end at 2, 4 and 6,
        // so the byte at index 4 becomes a blank.
        for (size_t i = 0; i < w;) {
            const size_t n = CharBytes(text, i, utf8);
            if (i + n > w) {
                std::fill(cut.begin() + static_cast<std::ptrdiff_t>(i), cut.end(), ' ');
                break;
            }
            i += n;
        }
        return cut;
    }
    const std::string padding(w - text.size(), ' ');
    return kind == 5 ? std::string(text) + padding : padding + std::string(text);
}

int CK_SdfCell::PutInWidth(std::ostream& out, int width, bool utf8) {
    out << FormatSdfField(std::string_view(Text(), static_cast<size_t>(Length())), Kind(), width, utf8);
    out.flush();
    return StreamCode(out);
}

int CK_Sdf::ColumnWidth(int column) const {
    if (column < 0 || column >= m_widths.GetSize()) {
        return 0;
    }
    return std::max<int>(static_cast<int16_t>(m_widths.GetAt(column)), 0);
}

void CK_Sdf::PutLines(const TextList* lines) {
    if (lines == nullptr) {
        return;
    }
    for (int i = 0; i < lines->GetSize(); ++i) {
        const LUMCString& line = lines->GetAt(i);
        // Title and footing lines come in the ANSI code page, whatever the cells' code.
        m_stream << qv::platform::WholeCharacters(qv::platform::GetACP(),
                                                  std::string_view(line, static_cast<size_t>(line.GetLength())), true);
        m_stream << kLineEnd;
    }
}

int CK_Sdf::Done(int* ret) {
    // Flushed first, so that a failed write of buffered bytes shows in this call's code.
    m_stream.flush();
    *ret = StreamError();
    return *ret == 0 ? 1 : 0;
}

int CK_Sdf::OpenSheet(int* ret, long, int columnCount, WidthList* widths, int sheetNumber, TextList* titles) {
    m_columnCount = columnCount;
    m_widths.RemoveAll();
    if (widths != nullptr) {
        m_widths.Append(*widths);
    }
    if (sheetNumber > 1) {
        m_stream << kLineEnd;
    }
    PutLines(titles);
    m_pendingText.clear();
    m_pendingLength = 0;
    m_pendingKind = 5;
    m_pendingWidth = 0;
    return Done(ret);
}

// The stream code is dropped here, since the stream keeps its error state and Done reads it at the
// end of the call.
void CK_Sdf::PutPending() {
    CK_SdfCell cell(m_pendingText.data(), m_pendingLength, m_pendingKind);
    cell.PutInWidth(m_stream, m_pendingWidth, IsUtf8());
}

int CK_Sdf::WriteSheet(int* ret, long, int column, const void* data, unsigned length, int kind, unsigned char,
                       unsigned) {
    const auto* text = static_cast<const char*>(data);
    const uint16_t textLength = static_cast<uint16_t>(text != nullptr ? length : 0);
    const int width = ColumnWidth(column);
    auto takePending = [&] {
        m_pendingText.assign(text != nullptr ? text : "", textLength);
        m_pendingLength = textLength;
        m_pendingKind = static_cast<uint16_t>(kind);
        m_pendingWidth = width;
    };
    if (column == 0) {
        takePending();
    } else if (textLength == 0 && m_pendingKind != 6) {
        // With widths 3, 3 and 3, a text before two empty columns gets 3 + 4 + 4 = 11 bytes. A
        // pending number is left out, as right-aligning it in a wider field would move its digits
        // out of their column.
        m_pendingWidth += width + 1; // the empty column and its separator go to the text before it
    } else {
        PutPending();
        m_stream << ' ';
        takePending();
    }
    if (column == m_columnCount - 1) {
        PutPending();
        m_stream << kLineEnd;
        m_pendingText.clear();
        m_pendingLength = 0;
        m_pendingWidth = 0;
    }
    return Done(ret);
}

int CK_Sdf::CloseSheet(int* ret, long, int, TextList* footing) {
    PutLines(footing);
    return Done(ret);
}

int CK_Sdf::GetStatus(int*) {
    return 0;
}

CK_OutputBase* NewSdfWriter() {
    return new CK_Sdf;
}
