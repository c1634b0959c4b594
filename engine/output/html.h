// CK_Html: the HTML writer (output type 7), the writer of the HTML summary report.
//
// A book is one page: the header with its charset meta line and TITLE, then per sheet the title lines
// and one TABLE, rows of TD (text and number) and TH (heading) cells, and the footing lines. A cell
// waits in the pending CK_HtmlCell until a column with a rule on its left (a flag bit of 0x30) or the
// row's last column puts it, so that unruled columns join it: a TH then spans them (COLSPAN), a TD
// holds the joined texts. Character set 505 writes UTF-8, every other Shift_JIS; the titles, footings
// and the page title come in the ANSI code page and are converted to UTF-8 for 505, cell texts are
// written as they arrive. Every text goes through EscapeHtmlText: blanks, "&", "<", ">" and double
// quotes become entities, and a byte that is not part of a whole character of the page's code becomes
// the code's replacement, so no value can open markup however its bytes are made.
#pragma once

#include <string>
#include <string_view>

#include "cell.h"
#include "outputbase.h"

// The escaped form of `text`, in Shift_JIS or (utf8) UTF-8. A character of the code is copied whole:
// a Shift_JIS lead byte with the byte after it only when that byte is a trail byte, a UTF-8 sequence
// only when it is well-formed. Any other byte (a lead byte before a "<", a stray trail byte, a NUL)
// is written as the code's replacement, "?" or U+FFFD, and the next byte is then read on its own, as
// a browser reads it. Blanks become "&nbsp;" (without `blanks` a blank stays a blank), and "&", "<",
// ">" and the double quote their entities.
std::string EscapeHtmlText(std::string_view text, bool utf8, bool blanks = true);

// Text of the ANSI code page as UTF-8, every character that does not convert as U+FFFD.
std::string AnsiToUtf8(std::string_view text);

// One table cell: kind 5 text, 6 number, 7 heading, 8 left-aligned heading; any other kind and an
// invisible cell (covered by a row span from above) write nothing.
class CK_HtmlCell : public CK_Cell {
public:
    CK_HtmlCell() : CK_Cell(nullptr, 0, 0) {}

    bool SetCharSet(long code);
    bool SetStyle(int style);
    void Clear();
    void Start(std::string escaped, int kind, int rowSpan, int visible);
    // A merged column: its text joins the cell, which spans one column more.
    void Append(const std::string& escaped);
    int Put(std::ostream& out) override;

private:
    std::string m_escaped;
    int32_t m_rowSpan = 0;
    int32_t m_colSpan = 0;
    int32_t m_cellKind = 0;
    int32_t m_visible = 0;
    int32_t m_charSet = 501;
    int32_t m_style = 1;
};

class CK_Html : public CK_OutputInterface {
public:
    using CK_OutputInterface::OpenSheet;
    explicit CK_Html(void* cvt) : m_cvt(cvt) {}

    int OpenBook(int* ret, const char* path, int sheetCount, TextList* titles) override;
    int OpenSheet(int* ret, long rowCount, int columnCount, WidthList* widths, int sheetNumber,
                  TextList* titles) override;
    int WriteSheet(int* ret, long row, int column, const void* data, unsigned length, int kind, unsigned char flag,
                   unsigned options) override;
    int WriteSheetEx(int* ret, long row, int column, const void* data, unsigned length, int kind, unsigned char flag,
                     unsigned options, int visible, int rowSpan) override;
    int CloseSheet(int* ret, long row, int column, TextList* footing) override;
    int CloseBook(int* ret) override;
    int GetStatus(int* ret) override;

private:
    int WriteCell(int* ret, int column, const char* text, unsigned length, int kind, unsigned char flag, int visible,
                  int rowSpan);
    // A title, footing or the page title: converted to UTF-8 for 505, then escaped.
    std::string OuterText(std::string_view text, bool blanks = true) const;
    int Done(int* ret);

    WidthList m_htmlWidths;
    int32_t m_merged = 0;
    CK_HtmlCell m_cell;
    void* m_cvt;
};
