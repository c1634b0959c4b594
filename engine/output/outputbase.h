// The writers' class tree (inside LUM_C_9000): CK_OutputBase, whose virtual operations the front end
// CQDEConv drives, and CK_OutputInterface, the text writers' common base with its output stream, used
// directly as the plain text writer (output type 1).
//
// Every operation but SetFrameMode takes `ret` first, writes 0 or a writer code through it and gives
// non-zero for success and 0 for failure; the base versions succeed without touching ret. Writer
// codes: 2 the file could not be opened, 3 or 8 it could not be closed, 5 a write failed, 7 the stream
// was bad after the open, 10 the stream went bad while writing, 110 too many columns, 111 too many
// rows.
//
// Text is bytes. The streams are binary: a writer that ends its lines writes CR LF itself (the XML
// writer bare LF), so outputs are byte for byte those of a text-mode stream on the system's own
// platform.
//
// A book's file is created, never opened: the stream writes a new temporary beside the path
// (file_beside.h), which CloseBook renames over the path once the book is whole; a failed book leaves
// the path as it was and its temporary removed.
#pragma once

#include <ext/stdio_filebuf.h>

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>

#include "lumcarray.h"
#include "lumcstring.h"

class CK_OutputBase {
public:
    using TextList = LUMCArray<LUMCString, const LUMCString&>;
    using WidthList = LUMCArray<unsigned short, unsigned short>;

    CK_OutputBase() = default;
    CK_OutputBase(const CK_OutputBase&) = delete;
    CK_OutputBase& operator=(const CK_OutputBase&) = delete;

    virtual void SetFrameMode(int mode);
    virtual int OpenBook(int* ret, const char* path, int sheetCount, TextList* titles);
    // The XML and spreadsheet form.
    virtual int OpenSheet(int* ret, WidthList* widths, long count, TextList& titles);
    // The sheet number counts from 1.
    virtual int OpenSheet(int* ret, long rowCount, int columnCount, WidthList* widths, int sheetNumber,
                          TextList* titles);
    // One cell. `data` is the text for kinds 5 to 8, a 32-bit slot for kinds 1 and 3, a double for 4,
    // or null for a null value; `length` counts the text's bytes.
    virtual int WriteSheet(int* ret, long row, int column, const void* data, unsigned length, int kind,
                           unsigned char flag, unsigned options);
    virtual int WriteSheetEx(int* ret, long row, int column, const void* data, unsigned length, int kind,
                             unsigned char flag, unsigned options, int visible, int rowSpan);
    virtual int WriteSideCell(int* ret, LUMCString text, int a, int b, int c, int d, int e, int f);
    virtual int WriteHeadCell(int* ret, LUMCString text, int a, int b, int c, int d, int e, int f, int g, int h, int i);
    virtual int CloseSheet(int* ret, long row, int column, TextList* footing);
    virtual int OutputTitle(int* ret, long row, int column, TextList& titles);
    virtual int OutputComment(int* ret, long row, int column, TextList* comments);
    virtual int CloseBook(int* ret);
    virtual ~CK_OutputBase();

    // The character sets 0, 501, 502, 503 and 505 (UTF-8), and the styles 0, 1, 2 and 4, which the
    // front end takes too.
    static bool IsCharSet(long code);
    static bool IsStyle(int style);
    // Anything else gives false and keeps the code.
    bool SetCharSet(long code);
    long GetCharSet() const { return m_charSet; }
    bool SetStyle(int style);
    int GetStyle() const { return m_style; }
    bool IsUtf8() const { return m_charSet == 505; }

protected:
    int32_t m_charSet = 501;
    int32_t m_style = 1;
};

// The plain text writer: every cell's text and one blank, no line ends, no titles. It refuses the
// short OpenSheet and CloseSheet, which the derived text writers replace.
class CK_OutputInterface : public CK_OutputBase {
public:
    using CK_OutputBase::OpenSheet;

    ~CK_OutputInterface() override;

    // Opens the stream on a new temporary beside `path`: ret 0, or 2 when it cannot be created (no
    // folder, a folder at the path, no room for a name), 7 when the stream is bad.
    int OpenBook(int* ret, const char* path, int sheetCount, TextList* titles) override;
    int OpenSheet(int* ret, WidthList* widths, long count, TextList& titles) override;
    int OpenSheet(int* ret, long rowCount, int columnCount, WidthList* widths, int sheetNumber,
                  TextList* titles) override;
    int WriteSheet(int* ret, long row, int column, const void* data, unsigned length, int kind, unsigned char flag,
                   unsigned options) override;
    int CloseSheet(int* ret, long row, int column, TextList* footing) override;
    // Closes the stream and puts the book at its path: ret 0, or 8 when the stream was bad, 3 when the
    // close or the rename failed (or no book was open).
    int CloseBook(int* ret) override;
    virtual int GetStatus(int* ret);

    // The stream's state as a writer code, traced: 10 bad, 5 failed, else 0 (end of file alone is good).
    int StreamError();

protected:
    std::ostream m_stream{nullptr}; // bad until a book is open
    int32_t m_columnCount = 0;
    WidthList m_widths;

private:
    void DropFile();

    std::unique_ptr<__gnu_cxx::stdio_filebuf<char>> m_file;
    std::string m_tempPath;
    std::string m_finalPath;
};
