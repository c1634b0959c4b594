// CK_Html: the HTML writer (output type 7), the writer of the HTML summary report.
//
// A book is one page: the header with its charset meta line and TITLE, then per sheet the title lines
// and one TABLE, rows of TD (text and number) and TH (heading) cells, and the footing lines. A cell
// waits in the pending CK_HtmlCell until a column with a rule on its left (a flag bit of 0x30) or the
// row's last column puts it, so that unruled columns join it: a TH then spans them (COLSPAN), a TD
// holds the joined texts. Character set 505 writes UTF-8, every other Shift_JIS; the titles, footings
// and the page title come in the ANSI code page and are converted to UTF-8 for 505, cell texts are
// written as they arrive. Blanks, "&", "<" and ">" are escaped; double quotes are not.
#pragma once

#include <string>
#include <string_view>

#include "cell.h"
#include "outputbase.h"

// The escaped form of text[0..length-1]. Shift_JIS keeps a lead byte with the byte after it; UTF-8
// escapes the four bytes wherever they stand (a malformed sequence may put one before a continuation
// byte, and an unescaped "<" there could still open markup). Without `blanks` a blank stays a blank.
std::string EscapeHtmlText(std::string_view text, bool utf8, bool blanks = true);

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
