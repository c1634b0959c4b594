// CK_Xml: the XML result writer (output type 10).
//
// The document is a ResultTable: a Header of titles, a block of DataHeaders, nested Columns and Rows
// groups of Elements with their Name and Data, and a Footer. The caller drives it step by step through
// WriteHeadCell (column side) and WriteSideCell (row side) with a mode (1 group start, 2 element,
// 4 function element, 3 value, 5 data header on the column side) and structure flags. It writes
// through the buffered files (lum_f.h), with bare LF and two blanks of indentation per level; write
// errors surface at CloseBook. Names, titles and values are escaped (&, <, >, and the backslash
// doubled); the values of one Data are separated by a backslash and a semicolon. The declaration
// names Shift_JIS, or UTF-8 for character set 505, whose values arrive as UTF-8; every document is
// well-formed whatever the values hold (EscapeXmlText).
#pragma once

#include <string>
#include <string_view>

#include "outputbase.h"

// The escaped form of a name, title or value: "&", "<", ">" as entities and the backslash doubled.
// A character is copied whole only when it is one (a Shift_JIS lead byte with a trail byte, a
// well-formed UTF-8 sequence); any other byte, and a control character XML forbids, becomes the
// code's replacement ("?" or U+FFFD). The Windows extensions of Shift_JIS (rows 0x87, 0xED, 0xEE,
// 0xFA to 0xFC, the user area), which a reader of the declared Shift_JIS does not know, are written as
// character references.
std::string EscapeXmlText(std::string_view text, bool utf8);

class CK_Xml : public CK_OutputInterface {
public:
    using CK_OutputInterface::OpenSheet;
    ~CK_Xml() override;

    int OpenBook(int* ret, const char* path, int sheetCount, TextList* titles) override;
    // The count is the query type: 0 aggregate, 1 detailed_data, 2 details.
    int OpenSheet(int* ret, WidthList* widths, long count, TextList& titles) override;
    int OpenSheet(int* ret, long rowCount, int columnCount, WidthList* widths, int sheetNumber,
                  TextList* titles) override;
    int WriteSheet(int* ret, long row, int column, const void* data, unsigned length, int kind, unsigned char flag,
                   unsigned options) override;
    // mode, justify (1 left, 2 right), hasData, close, complete, depth.
    int WriteSideCell(int* ret, LUMCString text, int mode, int justify, int hasData, int close, int complete,
                      int depth) override;
    // column, mode, justify, hasData, close, firstHeader, complete, openData, depth.
    int WriteHeadCell(int* ret, LUMCString text, int column, int mode, int justify, int hasData, int close,
                      int firstHeader, int complete, int openData, int depth) override;
    int CloseSheet(int* ret, long row, int column, TextList* footing) override;
    int CloseBook(int* ret) override;
    int GetStatus(int* ret) override;

private:
    void Put(std::string_view bytes);
    void Indent();
    void Line(std::string_view bytes) {
        Indent();
        Put(bytes);
    }
    void NameLine(const std::string& name);
    void CloseGroups(int depth, bool rowSide);
    std::string Escaped(const LUMCString& text) const;
    void DropFile();

    // The document goes into a new temporary beside the path, renamed over it at CloseBook.
    std::string m_tempPath;
    std::string m_finalPath;
    int m_file = -1;
    int32_t m_level = 0;
    int32_t m_queryType = 0;
    bool m_writeFailed = false;
};
