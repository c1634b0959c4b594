// The lists of a layout (library LUM_A_9000): column heads, row heads, data items, conditions and time
// spans. The layout (document/layout.h) embeds one of each and passes its session, document and save
// catalog version to all of them.
//
// Ownership: the column, row and time-span lists own their control points ("admin points"), and each
// admin point owns its display columns, to which the entries only point; the data list owns its data
// items; the condition list owns its data-item entries and the control points of its display entries,
// and embeds the AND/OR tree over the entries. Lists keep copies: inserting copies the caller's object,
// deleting destroys the list's copy, assignment is deep.
//
// Each list writes one record of unique ids ("LCT", "LRT", "LDT", "LWT", "TCT") inside the layout
// block; the page record writes the objects themselves. Writing below catalog version 13 raises code
// 79, reading a wrong tag or a version outside 12..23 code 76. The id arrays describe the entries only
// while a record is written or read.
//
// GetCount and GetObjectA are inline, so code of the object model that walks a list (a data item's
// position in the data list) needs nothing of this library. GetObjectA clamps: index -1 gives the
// first entry, an index at or past the end the last; a list without entries gives null.
#pragma once

#include <cstddef>
#include <iosfwd>

#include "document/andorconditionlist.h"
#include "engine/fwd.h"
#include "lumcarray.h"
#include "lumcstring.h"
#include "qv_export.h"

class CPtrArray;
class CStringArray;
class CString;

namespace lum_document {

struct ListAccess; // the shared implementation of the column, row and time-span lists

// The position a clamped index names in a list of count entries (see above); -1 for an empty list. A
// negative index counts as -1.
inline int ClampedIndex(std::size_t count, int index) {
    if (count == 0) {
        return -1;
    }
    if (index < 0) {
        return 0;
    }
    return static_cast<std::size_t>(index) >= count ? static_cast<int>(count - 1) : index;
}

// The entry a clamped index names; null for an empty list. Entries is a vector of pointers (LUMCArray
// derives from std::vector).
template <class Entries> void* ClampedEntry(const Entries& entries, int index) {
    const int position = ClampedIndex(entries.size(), index);
    return position < 0 ? nullptr : entries[static_cast<std::size_t>(position)];
}

inline int EntryCount(const LUMCArray<void*, void*>& entries) {
    return static_cast<int>(entries.size());
}

} // namespace lum_document

// The column heads of a layout. The column list alone has GetText and Delete.
class QV_EXPORT CQDEPColumnListNew {
public:
    CQDEPColumnListNew();
    CQDEPColumnListNew(const CQDEPColumnListNew& other);
    void operator=(const CQDEPColumnListNew& other);
    ~CQDEPColumnListNew();

    // Each admin point is emptied and destroyed; session, document, version and id arrays stay.
    void DeleteContents();
    int Initialize();
    void SetSession(CZovEdizSession* session);
    CZovEdizSession* GetSession();
    void SetDocument(CZovEdizDoc* document);
    CZovEdizDoc* GetDocument();
    void SetSaveCatalogVersion(unsigned short version);
    unsigned short GetSaveCatalogVersion();

    int GetCount() { return lum_document::EntryCount(m_DisplayPointArray); }
    LUMCArray<void*, void*>* GetDisplayPointArray();
    LUMCArray<void*, void*>* GetAdminPointArray();
    LUMCArray<unsigned int, unsigned int>* GetAdminUniqueID();
    LUMCArray<unsigned int, unsigned int>* GetDisplayUniqueID();
    int GetDisplay(LUMCArray<void*, void*>* entries);
    int GetDisplay(CPtrArray* entries);
    int GetViewPoint(LUMCArray<void*, void*>* points);
    int GetViewPoint(CPtrArray* points);
    // Entry i, clamped.
    void GetObjectA(int index, CQDELDisprayColObjectNew** entry) {
        *entry = static_cast<CQDELDisprayColObjectNew*>(lum_document::ClampedEntry(m_DisplayPointArray, index));
    }
    // Admin point i of the admin-point array (not of the entries), clamped.
    void GetObjectA(int index, CQDELAdminPointObjectNew** point) {
        *point = static_cast<CQDELAdminPointObjectNew*>(lum_document::ClampedEntry(m_AdminPointArray, index));
    }
    void GetText(int index, LUMCString* text);
    void GetText(int index, CString* text);
    CQDELAdminPointObjectNew* GetViewPointFromGroupingId(const QDEO_GroupingId& id);

    int InsertString(int position, CQDELAdminPointObjectNew* point, LUMCArray<LUMCString, LUMCString const&>& routes,
                     LUMCArray<LUMCString, LUMCString const&>& tables, CQDELAdminPointObjectNew* child,
                     CQDELAdminPointObjectNew* parent, CQDELDisprayColObjectNew* column);
    int InsertString(int position, CQDELAdminPointObjectNew* point, CStringArray& routes, CStringArray& tables,
                     CQDELAdminPointObjectNew* child, CQDELAdminPointObjectNew* parent,
                     CQDELDisprayColObjectNew* column);
    int LayoutDeleteString(int index);
    // The number of entries after the removal.
    int Delete(int index);
    void Move(int from, int to);
    int Cut(int index, CQDELDisprayColObjectNew** column, CQDELAdminPointObjectNew** point);
    int Copy(int index, CQDELDisprayColObjectNew** column, CQDELAdminPointObjectNew** point);
    CQDELDisprayColObjectNew* Paste(int position, CQDELDisprayColObjectNew* column, CQDELAdminPointObjectNew* point);
    CQDELDisprayColObjectNew* LayoutCopy(int index, CQDELAdminPointObjectNew** point);
    void SetDispArray(LUMCArray<void*, void*>& entries);
    void SetDispArray(CPtrArray& entries);
    int RelistAPObjects();

    // The record "LCT"; mode 1 writes, any other mode reads.
    virtual void Serialize2(std::fstream* stream, short mode);

private:
    friend class OldFormatAccess;
    friend struct lum_document::ListAccess;

    LUMCArray<void*, void*> m_DisplayPointArray;             // entries (CQDELDisprayColObjectNew*), not owned
    LUMCArray<void*, void*> m_AdminPointArray;               // admin points (CQDELAdminPointObjectNew*), owned
    CZovEdizSession* m_pSession;                             // not owned
    CZovEdizDoc* m_pDocument;                                // not owned
    unsigned short m_SaveCatalogVersion;                     // 0xFFFF: not set, written as 23
    LUMCArray<unsigned int, unsigned int> m_AdminUniqueID;   // ids of the admin points, for the record
    LUMCArray<unsigned int, unsigned int> m_DisplayUniqueID; // ids of the entries, for the record
};

// The row heads of a layout: the column list's twin, with the fixed admin point and DeleteString.
class QV_EXPORT CQDEPRowListNew {
public:
    CQDEPRowListNew();
    CQDEPRowListNew(const CQDEPRowListNew& other);
    void operator=(const CQDEPRowListNew& other);
    ~CQDEPRowListNew();

    void DeleteContents();
    int Initialize();
    void SetSession(CZovEdizSession* session);
    CZovEdizSession* GetSession();
    void SetDocument(CZovEdizDoc* document);
    CZovEdizDoc* GetDocument();
    void SetSaveCatalogVersion(unsigned short version);
    unsigned short GetSaveCatalogVersion();

    int GetCount() { return lum_document::EntryCount(m_DisplayPointArray); }
    LUMCArray<void*, void*>* GetDisplayPointArray();
    LUMCArray<void*, void*>* GetAdminPointArray();
    LUMCArray<unsigned int, unsigned int>* GetAdminUniqueID();
    LUMCArray<unsigned int, unsigned int>* GetDisplayUniqueID();
    int GetDisplay(LUMCArray<void*, void*>* entries);
    int GetDisplay(CPtrArray* entries);
    int GetViewPoint(LUMCArray<void*, void*>* points);
    int GetViewPoint(CPtrArray* points);
    void GetObjectA(int index, CQDELDisprayColObjectNew** entry) {
        *entry = static_cast<CQDELDisprayColObjectNew*>(lum_document::ClampedEntry(m_DisplayPointArray, index));
    }
    void GetObjectA(int index, CQDELAdminPointObjectNew** point) {
        *point = static_cast<CQDELAdminPointObjectNew*>(lum_document::ClampedEntry(m_AdminPointArray, index));
    }
    CQDELAdminPointObjectNew* GetViewPointFromGroupingId(const QDEO_GroupingId& id);
    // The first admin point whose fixed-item flag is set, or null.
    void GetFixedAdminPoint(CQDELAdminPointObjectNew** point);
    void SetFixedAdminPoint(int index);

    int InsertString(int position, CQDELAdminPointObjectNew* point, LUMCArray<LUMCString, LUMCString const&>& routes,
                     LUMCArray<LUMCString, LUMCString const&>& tables, CQDELAdminPointObjectNew* child,
                     CQDELAdminPointObjectNew* parent, CQDELDisprayColObjectNew* column);
    int InsertString(int position, CQDELAdminPointObjectNew* point, CStringArray& routes, CStringArray& tables,
                     CQDELAdminPointObjectNew* child, CQDELAdminPointObjectNew* parent,
                     CQDELDisprayColObjectNew* column);
    int LayoutDeleteString(int index);
    int DeleteString(int index);
    void Move(int from, int to);
    int Cut(int index, CQDELDisprayColObjectNew** column, CQDELAdminPointObjectNew** point);
    int Copy(int index, CQDELDisprayColObjectNew** column, CQDELAdminPointObjectNew** point);
    CQDELDisprayColObjectNew* Paste(int position, CQDELDisprayColObjectNew* column, CQDELAdminPointObjectNew* point);
    CQDELDisprayColObjectNew* LayoutCopy(int index, CQDELAdminPointObjectNew** point);
    void SetDispArray(LUMCArray<void*, void*>& entries);
    void SetDispArray(CPtrArray& entries);
    int RelistAPObjects();

    // The record "LRT"; mode 1 writes, any other mode reads.
    virtual void Serialize2(std::fstream* stream, short mode);

private:
    friend class OldFormatAccess;
    friend struct lum_document::ListAccess;

    LUMCArray<void*, void*> m_DisplayPointArray;
    LUMCArray<void*, void*> m_AdminPointArray;
    CZovEdizSession* m_pSession;
    CZovEdizDoc* m_pDocument;
    unsigned short m_SaveCatalogVersion;
    LUMCArray<unsigned int, unsigned int> m_AdminUniqueID;
    LUMCArray<unsigned int, unsigned int> m_DisplayUniqueID;
};

// The data items of a layout in display order (CQDELDataDetailObjectNew, owned).
class QV_EXPORT CQDEPDataListNew {
public:
    CQDEPDataListNew();
    // Deep, as assignment.
    CQDEPDataListNew(const CQDEPDataListNew& other);
    void operator=(const CQDEPDataListNew& other);
    ~CQDEPDataListNew();

    // Deletes every entry, last first; ids, session, document and version stay.
    void DeleteContents();
    int Initialize();
    // Inserts a copy of the item (0 for a null item); the caller keeps its item.
    int LayoutInsertString(int position, CQDELDataDetailObjectNew* item);
    // 0 and no change for an index past the last entry.
    int LayoutDeleteString(int index);
    void GetObjectA(int index, CQDELDataDetailObjectNew** item) {
        *item = static_cast<CQDELDataDetailObjectNew*>(lum_document::ClampedEntry(m_DataArray, index));
    }
    int GetCount() { return lum_document::EntryCount(m_DataArray); }
    LUMCArray<void*, void*>* GetDataArray();
    LUMCArray<unsigned int, unsigned int>* GetDetailUniqueID();
    CZovEdizSession* GetSession();
    void SetSession(CZovEdizSession* session);
    CZovEdizDoc* GetDocument();
    void SetDocument(CZovEdizDoc* document);
    unsigned short GetSaveCatalogVersion();
    void SetSaveCatalogVersion(unsigned short version);

    // The record "LDT"; mode 1 writes, any other mode reads.
    virtual void Serialize2(std::fstream* stream, short mode);

private:
    friend class OldFormatAccess;

    LUMCArray<void*, void*> m_DataArray;                    // entries in display order, owned
    LUMCArray<unsigned int, unsigned int> m_DetailUniqueID; // ids of the entries, for the record
    CZovEdizSession* m_pSession;                            // not owned
    CZovEdizDoc* m_pDocument;                               // not owned
    unsigned short m_SaveCatalogVersion;
};

// The condition area of a layout: data-item conditions (kind 0) and display columns of control points
// (kind 1), with the AND/OR tree over them (one leaf per entry).
class QV_EXPORT CQDEPCondListNew {
public:
    // Entry kinds of GetItemKind.
    static constexpr unsigned int kKindDataItem = 0;
    static constexpr unsigned int kKindDisplay = 1;
    static constexpr unsigned int kKindOther = 0xFFFFFFFFu;

    CQDEPCondListNew();
    // Deep, as assignment.
    CQDEPCondListNew(const CQDEPCondListNew& other);
    void operator=(const CQDEPCondListNew& other);
    ~CQDEPCondListNew();

    void DeleteContents();
    // Inserts a copy of the source (a data item for kind 0, else a display column) with its leaf.
    int InsertString(int position, int kind, CQDELAdminPointObjectNew* point,
                     LUMCArray<LUMCString, LUMCString const&>& routesA,
                     LUMCArray<LUMCString, LUMCString const&>& routesB, CQDELDisprayColObjectNew* source);
    int InsertString(int position, int kind, CQDELAdminPointObjectNew* point, CStringArray& routesA,
                     CStringArray& routesB, CQDELDisprayColObjectNew* source);
    // Deletes entry i and its leaf, and its control point when no other entry shows it.
    int DeleteString(int index);
    // The same, always destroying the control point.
    int LayoutDeleteString(int index);
    // Takes the objects over without copying; returns the display column.
    CQDELDisprayColObjectNew* Paste(int position, CQDELDisprayColObjectNew* column, CQDELAdminPointObjectNew* point);

    void GetObjectA(int index, CZovedizObject** entry, int* kind) {
        *entry = static_cast<CZovedizObject*>(lum_document::ClampedEntry(m_DetailArray, index));
        const int position = lum_document::ClampedIndex(m_DetailArray.size(), index);
        *kind = static_cast<int>(position < 0 ? kKindOther : GetItemKind(position));
    }
    void GetObjectA(int index, CQDELDataDetailObjectNew** item) {
        *item = static_cast<CQDELDataDetailObjectNew*>(lum_document::ClampedEntry(m_DetailArray, index));
    }
    void GetObjectA(int index, CQDELDisprayColObjectNew** column) {
        *column = static_cast<CQDELDisprayColObjectNew*>(lum_document::ClampedEntry(m_DetailArray, index));
    }
    unsigned int GetItemKind(int index) const;
    int GetDisplay(LUMCArray<void*, void*>* columns);
    int GetDisplay(CPtrArray* columns);
    int GetViewPoint(LUMCArray<void*, void*>* points);
    int GetViewPoint(CPtrArray* points);
    int GetCount() { return lum_document::EntryCount(m_DetailArray); }
    LUMCArray<void*, void*>* GetDetailArray();
    LUMCArray<void*, void*>* GetAdminPointArray();
    LUMCArray<unsigned int, unsigned int>* GetAdminUniqueID();
    LUMCArray<unsigned int, unsigned int>* GetDetailUniqueID();
    CZovEdizSession* GetSession();
    void SetSession(CZovEdizSession* session);
    CZovEdizDoc* GetDocument();
    void SetDocument(CZovEdizDoc* document);
    unsigned short GetSaveCatalogVersion();
    void SetSaveCatalogVersion(unsigned short version);
    int Initialize();

    CQDEPANDORConditionListNew* GetAndOrListObject();
    int IsAllAnd();
    int IsAllAnd2();
    // The one-line condition text; the detail lines are appended (the array is not emptied).
    LUMCString GetConditionString();
    void GetConditionDetail(LUMCArray<LUMCString, LUMCString const&>& lines, int flag);

    // The working tree for the aggregation command of one table, and what the converter reads of it.
    int CreatetAndOrListForAggregation(LUMCString parentTable);
    LUMCString MakeAndOrCommandForDICAP();
    int GetAndOrObjectListForAggregation(LUMCArray<void*, void*>* objects,
                                         LUMCArray<unsigned int, unsigned int>* kinds);
    LUMCString GetAndOrProtStr(CZovedizObject* object);

    // The record "LWT" with the tree's "ANDORLIST" inside; mode 1 writes, any other mode reads.
    virtual void Serialize2(std::fstream* stream, short mode);

private:
    friend class OldFormatAccess;

    // Re-targets the leaves of a copied tree at this list's entries (recursive over groups).
    void ForCopyAndOrList(const CQDEPCondListNew& source, CZovedizObject* sourceNode, CZovedizObject* copiedNode);
    // Destroys the data items and control points and empties both arrays; the tree keeps its nodes.
    void DropEntries();
    // Deletes entry i, its item and what it owns (see DeleteString and LayoutDeleteString).
    int DeleteEntry(int index, bool always);
    void DestroyAdminPoint(CQDELAdminPointObjectNew* point);
    static CZovedizObject* CopiedColumn(CQDELAdminPointObjectNew& owner, CQDELDisprayColObjectNew* column,
                                        CQDELAdminPointObjectNew& copy);

    LUMCArray<void*, void*> m_DetailArray;                  // entries; kind 0 owned, kind 1 by their point
    LUMCArray<void*, void*> m_AdminPointArray;              // control points of kind 1 entries, owned
    LUMCArray<unsigned int, unsigned int> m_AdminUniqueID;  // for the record
    LUMCArray<unsigned int, unsigned int> m_DetailUniqueID; // for the record
    CZovEdizSession* m_pSession;                            // not owned
    CZovEdizDoc* m_pDocument;                               // not owned
    unsigned short m_SaveCatalogVersion;
    CQDEPANDORConditionListNew m_AndOrList;               // the tree over the entries
    CQDEPANDORConditionListNew m_AndOrListForAggregation; // rebuilt per table, never saved or copied
};

// The time spans of a layout: the column list's family, with time display columns as entries, the
// time-span kind and no position on insertion.
class QV_EXPORT CQDEPTimeSpanListNew {
public:
    CQDEPTimeSpanListNew();
    CQDEPTimeSpanListNew(const CQDEPTimeSpanListNew& other);
    void operator=(const CQDEPTimeSpanListNew& other);
    ~CQDEPTimeSpanListNew();

    void DeleteContents();
    int Initialize();
    void SetSession(CZovEdizSession* session);
    CZovEdizSession* GetSession();
    void SetDocument(CZovEdizDoc* document);
    CZovEdizDoc* GetDocument();
    void SetSaveCatalogVersion(unsigned short version);
    unsigned short GetSaveCatalogVersion();

    int GetCount() { return lum_document::EntryCount(m_DisplayPointArray); }
    LUMCArray<void*, void*>* GetDisplayPointArray();
    LUMCArray<void*, void*>* GetAdminPointArray();
    LUMCArray<unsigned int, unsigned int>* GetAdminUniqueID();
    LUMCArray<unsigned int, unsigned int>* GetDisplayUniqueID();
    int GetDisplay(LUMCArray<void*, void*>* entries);
    int GetDisplay(CPtrArray* entries);
    int GetViewPoint(LUMCArray<void*, void*>* points);
    int GetViewPoint(CPtrArray* points);
    void GetObjectA(int index, CQDELDisprayColObjectNew** entry) {
        *entry = static_cast<CQDELDisprayColObjectNew*>(lum_document::ClampedEntry(m_DisplayPointArray, index));
    }
    void GetObjectA(int index, CQDELAdminPointObjectNew** point) {
        *point = static_cast<CQDELAdminPointObjectNew*>(lum_document::ClampedEntry(m_AdminPointArray, index));
    }
    CQDELAdminPointObjectNew* GetViewPointFromGroupingId(const QDEO_GroupingId& id);

    // Appends the matching display columns at the end of the entries.
    int InsertString(CQDELAdminPointObjectNew* point, LUMCArray<LUMCString, LUMCString const&>& routes,
                     LUMCArray<LUMCString, LUMCString const&>& tables, CQDELAdminPointObjectNew* child,
                     CQDELAdminPointObjectNew* parent, CQDELDisprayColObjectNew* column);
    int InsertString(CQDELAdminPointObjectNew* point, CStringArray& routes, CStringArray& tables,
                     CQDELAdminPointObjectNew* child, CQDELAdminPointObjectNew* parent,
                     CQDELDisprayColObjectNew* column);
    // The column list's Delete: the number of entries left.
    int DeleteObject(int index);
    int Cut(int index, CQDELDisprayColObjectNew** column, CQDELAdminPointObjectNew** point);
    CQDELDisprayColObjectNew* Paste(int position, CQDELDisprayColObjectNew* column, CQDELAdminPointObjectNew* point);

    int GetTimeSpanKind();
    void SetTimeSpanKind(int kind);
    LUMCString GetConditionString();
    void GetConditionDetail(LUMCArray<LUMCString, LUMCString const&>& lines, int n);

    // The record "TCT"; mode 1 writes, any other mode reads.
    virtual void Serialize2(std::fstream* stream, short mode);

private:
    friend class OldFormatAccess;
    friend struct lum_document::ListAccess;

    LUMCArray<void*, void*> m_DisplayPointArray;
    LUMCArray<void*, void*> m_AdminPointArray;
    CZovEdizSession* m_pSession;
    CZovEdizDoc* m_pDocument;
    unsigned short m_SaveCatalogVersion;
    int m_TimeSpanKind; // 0: no time span; 1 to 5 as the condition texts show them
    LUMCArray<unsigned int, unsigned int> m_AdminUniqueID;
    LUMCArray<unsigned int, unsigned int> m_DisplayUniqueID;
};
