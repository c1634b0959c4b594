// CZovEdizDocOld: a report document of the older archive format (library LUM_OO_9000).
//
// The current document is its only user: for a file of the older format (versions 2 to 11) it makes
// one, fills it from itself (`CopyFromCZovEdizDoc`, which also takes the session and the save catalog
// version along), loads or saves the file and, after a load, converts it back
// (`CopyToCZovEdizDoc`). Its pages, layouts and records stay inside the old-format library, so the
// class is opaque; failures raise CZovEdizException (10 open or read, 11 a page without data items,
// 31 and 33 to 36 the causes of a failed create).
#pragma once

#include <memory>

#include "engine/fwd.h"
#include "mfc_string.h"
#include "qv_export.h"

class QV_EXPORT CZovEdizDocOld {
public:
    CZovEdizDocOld();
    ~CZovEdizDocOld();
    CZovEdizDocOld(const CZovEdizDocOld&) = delete;
    CZovEdizDocOld& operator=(const CZovEdizDocOld&) = delete;

    // Replaces this document by the conversion of the current one: header values, path, loaded flag,
    // the four catalog-version words and one older-format page per page.
    void CopyFromCZovEdizDoc(CZovEdizDoc* document);
    // Empties the current document and fills it from this one; the stream catalog version receives
    // the archive's version (at most 11).
    void CopyToCZovEdizDoc(CZovEdizDoc* document);
    // Empties every page (the pages stay).
    void DeleteContents();
    // Reads the file (writes by others denied) into this document.
    void LoadDocument(const CString& path);
    // Writes the file in the save catalog version taken from the current document; mode 2 takes the
    // version from the first page's layout. Below version 11 only the first page is written. What only
    // the current layout has (the third template option, the current month and day settings, the
    // relaxed column numbers, the view mode, the hint texts) is not in the old layout and is lost. A
    // version of 2 or below is refused with 31 before any file is made: its layout record could not
    // be read back.
    void SaveDocument(const CString& path, int mode);

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};
