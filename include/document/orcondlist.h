// CQDEPOrCondListNew: the OR conditions of a layout (library LUM_A_9000).
//
// Besides its condition list, whose conditions are ANDed, a layout holds a list of condition groups
// that are ORed with one another, the conditions of one group being ANDed. A detail drill fills it with
// one group per target cell. Every entry is a display column whose control point belongs to the list
// (one control point per entry; emptying the list destroys them). The expression text holds every
// entry as its placeholder ("???" and its index), for example "(???0 AND ???1 ) OR (???2 )"; the
// command converter replaces each placeholder by its condition's text.
//
// The list is written and read as the block "PORC" inside the layout block (writing below catalog
// version 13 raises code 79; a wrong tag or a version outside 12..23 code 76).
#pragma once

#include <iosfwd>

#include "engine/fwd.h"
#include "lumcarray.h"
#include "lumcstring.h"
#include "qv_export.h"

class CPtrArray;

class QV_EXPORT CQDEPOrCondListNew {
public:
    // Empty, unbound, version not set, in use.
    CQDEPOrCondListNew();
    // Deep: the copy gets entries and control points of its own.
    CQDEPOrCondListNew(const CQDEPOrCondListNew& other);
    void operator=(const CQDEPOrCondListNew& other);
    ~CQDEPOrCondListNew();

    // Empties the text and the positions, destroys the entries' control points, in use again.
    void DeleteContents();
    int Initialize();
    int IsUse();
    void SetIsUse(int use);
    void SetSession(CZovEdizSession* session);
    CZovEdizSession* GetSession();
    void SetDocument(CZovEdizDoc* document);
    CZovEdizDoc* GetDocument();
    unsigned short GetSaveCatalogVersion();
    void SetSaveCatalogVersion(unsigned short version);

    // Appends one OR group of display columns and takes over their control points.
    int ORAddCond(LUMCArray<void*, void*>& group);
    int ORAddCond(CPtrArray& group);
    // The placeholder of an entry; 0 (text untouched) when the object is no entry.
    int GetProt(CQDELDisprayColObjectNew* entry, LUMCString* placeholder);
    // The display form, one line per OR group (the array is emptied first).
    void GetDispString(LUMCArray<LUMCString, LUMCString const&>* lines);
    // The entries (the array is emptied first).
    void GetDisplay(LUMCArray<void*, void*>* entries);
    void GetDisplay(CPtrArray* entries);
    void GetProtString(LUMCString* text);
    int GetCount();
    LUMCArray<void*, void*>* GetDisplayPointArray();
    LUMCArray<unsigned int, unsigned int>* GetDisplayUniqueID();
    // The entries' control points in entry order: appended to the engine array, replacing the MFC one.
    void GetAdminPointArray(LUMCArray<void*, void*>* points);
    void GetAdminPointArray(CPtrArray* points);

    // The block "PORC"; mode 1 writes, any other mode reads.
    virtual void Serialize2(std::fstream* stream, short mode);

private:
    friend class OldFormatAccess;

    void MakeProtStr(int number, LUMCString* text);
    void MakeCondStr(LUMCArray<void*, void*>& group);
    void MakeDispPos(LUMCArray<void*, void*>& group);

    LUMCString m_ProtString;                                   // the expression over placeholders
    LUMCArray<unsigned long, unsigned long> m_DisplayPosition; // placeholder number per entry (its index)
    LUMCArray<void*, void*> m_DisplayPointArray;               // entries (CQDELDisprayColObjectNew*)
    LUMCArray<unsigned int, unsigned int> m_DisplayUniqueID;   // ids of the entries, for the block
    CZovEdizSession* m_pSession;                               // not owned
    CZovEdizDoc* m_pDocument;                                  // not owned
    unsigned short m_SaveCatalogVersion;                       // 0xFFFF: not set
    int m_IsUse;                                               // 1: the OR conditions apply
};
