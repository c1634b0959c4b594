// CQDEConv: the front end of the output writers (library LUM_C_9000).
//
// A page or a document makes one on its stack, chooses the character set (0, 501 to 503; 505 is
// UTF-8) and the ruling style (0, 1, 2, 4), opens a book for one output type (the low four bits of the
// type word: 1 plain text, 6 SDF, 7 HTML, 8 ruled text, 9 BIFF8, 10 XML, 15 BIFF5), writes its sheets
// cell by cell or, for XML, step by step, and closes the book. Without a path the book goes to a
// temporary file whose bytes `CloseBook` hands back in a global memory block.
//
// Every operation takes the return code first: 1 success, 3 memory, 4 too many columns, 5 too many
// rows, 6 path too long (260 characters or more), 7 open or read-back failed, 8 write failed, 10 close
// failed, 11 a type the operation does not serve, 12 no temporary file, 9999 any other cell failure.
// Results are 1 or 0; nothing throws. The writer classes stay inside the library, so the class is
// opaque. A front end owns its writer alone and cannot be copied: two copies would destroy one
// writer twice.
#pragma once

#include <memory>

#include "engine/fwd.h"
#include "lumcarray.h"
#include "lumcstring.h"
#include "qv_export.h"

class QV_EXPORT CQDEConv {
public:
    using TextList = LUMCArray<LUMCString, const LUMCString&>;
    using WidthList = LUMCArray<unsigned short, unsigned short>;

    // Character set 501, ruling style 1.
    CQDEConv();
    CQDEConv(const CQDEConv&) = delete;
    CQDEConv& operator=(const CQDEConv&) = delete;
    // Releases nothing of the writer (CloseBook does).
    ~CQDEConv();

    bool SetCharSet(long code);
    long GetCharSet();
    bool SetStyle(int style);
    int GetStyle();
    void SetCvt(void* cvt);

    // The caller passes 0 and 0 for the row and column counts; a null path writes a temporary file.
    int OpenBook(int* rc, const char* path, long rowCount, short columnCount, WidthList* widths, short type,
                 int sheetCount, TextList* sheetNames);
    // The sheet number counts from 1; the titles become the sheet's first rows.
    int OpenSheet(int* rc, long rowCount, short columnCount, WidthList* widths, int sheetNumber, TextList* titles);
    // The XML and spreadsheet form.
    int OpenSheet(int* rc, WidthList* widths, long count, TextList& titles);
    // One prepared text cell.
    int WriteSheet(int* rc, long row, short column, const char* text, unsigned char flag);
    // One column of the reader's current record.
    int WriteSheet(int* rc, long row, short column, CQDETBLServer* table, int tableColumn, int comma,
                   unsigned char flag, int heading);
    int WriteSheetEx(int* rc, long row, short column, CQDETBLServer* table, int tableColumn, int comma,
                     unsigned char flag, int heading, int mask, int visible, int rowSpan);
    // One step of the XML document, from a text or from a column of the reader's current record.
    int WriteSheetXml(int* rc, const char* text, CQDETBLServer* table, int typeColumn, int widthColumn, int side,
                      int mode, int hasData, int close, int complete, int firstHeader, int openData, int depth);
    int WriteSheetXml(int* rc, long row, short column, CQDETBLServer* table, int tableColumn, int comma, int mask,
                      int side, int mode, int hasData, int close, int complete, int depth);
    int CloseSheet(int* rc, long row, int column, TextList* footing);
    int OutputTitle(int* rc, long row, int column, TextList& titles);
    int OutputComment(int* rc, long row, int column, TextList* comments);
    // Finishes the book and destroys the writer; without a path the bytes come back in *memory.
    int CloseBook(int* rc, void** memory);

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};
