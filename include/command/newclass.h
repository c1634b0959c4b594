// CQDEZNewClass: the base of every command object (library LUM_Z_9000).
//
// A report page never writes server command texts itself: it creates a command object for its
// layout, calls `Open`, and reads everything else (the result SELECT, category texts, drill fields,
// result-column information, the work tables to release) through the virtual operations below. The
// order of those operations is the one interface between the converter and the object model: the
// page, the document and the other libraries call them through the object, so a slot is never moved
// or removed, and derived classes append theirs behind `MakeCategoryInfo`.
//
// The base owns what every command object shares:
//   - the key id, taken from a process-wide counter under one lock (the first object of a process
//     gets 1; the counter never goes back and wraps after 4294967295), and the server work table
//     "LUMAGGA" + key in the schema "DREXWDB";
//   - the total and subtotal labels, loaded from the catalogue on first read;
//   - the session it works on (never owned) and the execution-state words it polls while a server
//     command runs asynchronously;
//   - the multi-page merge of a document (BeginMerge .. EndMerge) with its server merge handle;
//   - the execution-time estimate of an aggregation and the source schemas of a personal data mart.
//
// No operation throws: results are 1 done, 0 failed with the server's message in the session's
// message buffer; the page and the document turn a 0 into their exception. Command objects are not
// copied: a copy would keep the key, the work tables and the server handles, and both objects would
// drop the same tables.
#pragma once

#include <cstdint>

#include "engine/fwd.h"
#include "lumcarray.h"
#include "lumcstring.h"
#include "mfc_types.h"
#include "qv_export.h"
#include "serveraccess/command.h"

class QV_EXPORT CQDEZNewClass {
public:
    using TextList = LUMCArray<LUMCString, const LUMCString&>;
    using NumberList = LUMCArray<unsigned int, unsigned int>;
    using PointerList = LUMCArray<void*, void*>;

    // Takes a new key id and names the work table "LUMAGGA" + key; nothing is sent.
    CQDEZNewClass();
    CQDEZNewClass(const CQDEZNewClass&) = delete;
    CQDEZNewClass& operator=(const CQDEZNewClass&) = delete;

    // ---- Virtual operations, in slot order ------------------------------------------------------
    // Destroys the fields only: nothing is sent, no table dropped, the merge handle is not released.
    virtual ~CQDEZNewClass();
    // Builds and runs the page's commands; 1 with the opened flag set, 0 on failure.
    virtual int Open(int* status, CZovEdizSession* session, CZovEdizDocPageNew* page);
    virtual long GetNumCate(COLTYPE axis, unsigned int level);
    // Stores a label text and returns its length.
    virtual unsigned int GetTextCate(COLTYPE axis, unsigned int level, unsigned int id, LUMCString* text);
    // Position of the first result column of an axis.
    virtual unsigned int GetNthFld(COLTYPE axis);
    // A row-head category id of the reader's current record.
    virtual int GetFnumber(CQDETBLServer* reader, int index, long* number);
    // The SELECT that reads the result, with the schemas and tables it reads.
    virtual int MakeSelectCommand(TextList* schemas, TextList* tables, LUMCString* select, int pagenumbered,
                                  int itemsort);
    virtual int MakeSelectCommandForMerge(TextList* schemas, TextList* tables, LUMCString* select, int itemsort);
    // Input records of the last execution, -1 when the object keeps no count.
    virtual long GetInRecNumber() const;
    virtual unsigned int GetNumHeadPtn() const;
    // A column-head category id; all bits set when there is none.
    virtual unsigned int GetIdHeadCate(long level, long pattern);
    virtual void Close();
    virtual int IsOpened() const;
    virtual unsigned int GetTotalTextCate(COLTYPE axis, unsigned int level, unsigned int pattern, LUMCString* text);
    // The labels of the result columns of a personal data mart: row heads first, then data columns.
    virtual int SetResultColInfo(CStringArray& first, CStringArray& second);
    virtual int SetResultColInfo(TextList& first, TextList& second);
    virtual LUMCString GetSelectCommand();
    virtual void GetDB(CStringArray* schemas);
    virtual void GetDB(TextList* schemas);
    // "LUMAGGA" + the key id in decimal.
    virtual void MakeAggTableName();
    // The MFC forms convert and call the engine-typed form as a virtual operation.
    virtual void GetAggTableName(CString* name);
    virtual void GetAggTableName(LUMCString* name);
    virtual void SetAggTableName(const CString& name);
    virtual void SetAggTableName(const LUMCString& name);
    virtual int GetDrillFld(COLTYPE axis, int index, CString* field);
    virtual int GetDrillFld(COLTYPE axis, int index, LUMCString* field);
    virtual int GetDrillLvl(COLTYPE axis, int index, int* level);
    // The object's aggregation-information block, or null.
    virtual CQDEICommand* GetCommandPtr();
    virtual PointerList* GetHeadInfo();
    virtual NumberList* GetSuppInfo();
    virtual unsigned int GetKeyId();
    virtual void GetHeadForEssbase(CStringArray* fields, CStringArray* heads);
    virtual void GetHeadForEssbase(TextList* fields, TextList* heads);
    virtual LUMCString GetSelectCommandForChartLoomix();
    virtual void GetParentTableArray(CStringArray* tables);
    virtual void GetParentTableArray(TextList* tables);
    virtual int GetColPath(COLTYPE axis, int index, CString* route);
    virtual int GetColPath(COLTYPE axis, int index, LUMCString* route);
    // The handle of the aggregation-information block as an untyped value, or null.
    virtual void* GetCmdPtr();
    // Replaces the caller's list by the work tables the object made besides its aggregation table.
    virtual void GetMergeTableList(TextList* tables);
    virtual void SetSession(CZovEdizSession* session);
    virtual CZovEdizSession* GetSession();
    // An empty text makes the next read load the catalogue text again.
    virtual void SetTotalString(LUMCString& text);
    virtual void SetSubTotalString(LUMCString& text);
    // The stored text, or the catalogue text ("LUM45002I", "LUM45003I") loaded and kept on first read.
    virtual LUMCString GetTotalString();
    virtual LUMCString GetSubTotalString();
    virtual LUMCString GetSelectCommandForMart();
    // The distinct schemas of GetDB in first-occurrence order (case-sensitive), joined by ",".
    virtual LUMCString GetFromSchemaForMart();
    virtual void SetFivtString(LUMCString text);
    virtual LUMCString GetSelectCommandForFlowInspector();
    virtual void GetColumnNames(TextList* names);
    virtual int MakeCategoryInfo(CZovEdizDocPageNew* page);

    // ---- Plain operations -----------------------------------------------------------------------
    void SetPageIndex(int index);
    int GetPageIndex();
    void SetHeadInfoTable(LUMCString table);
    LUMCString GetHeadInfoTable();
    // 1 between a successful BeginMerge and EndMerge.
    int DoBeginMerge();

    // The multi-page merge of a document, each step 1 done or 0 failed: "LUMIMZ BEGIN n,m..."
    // (distinct tables per page), "LUMIMZ CALC", "LUMIMZ PART <table>", "MERGE * FROM ...", and
    // "LUMIMZ END" (which clears the merge state whatever the server answers).
    int BeginMerge(CZovEdizSession* session, CZovEdizDoc* document);
    int PartMerge(LUMCString table);
    int PartMerge(CString table);
    int CalcMerge();
    int ExecMerge(TextList& tables);
    int ExecMerge(CStringArray& tables);
    int EndMerge();

    // Estimates the run time of an aggregation over the parallel input lists into the estimate
    // words of the session's execution-state block; 0 when a record count cannot be read.
    int GetEstimate(TextList& schemas, TextList& tables, int weight);

protected:
    void AddMergeTable(const char* table);
    void ClearMergeTables();

    // Fields in their fixed order. The SELECT and aggregation objects set the opened flag, the
    // aggregation-information flag and the input record number directly.
private:
    static uint32_t m_aggcount; // constructed command objects of the process, under one lock

    LUMCString m_aggtablename;   // the server work table in "DREXWDB"
    uint32_t m_keyid = 0;        // the object's identity towards the server
    LUMCString m_totalstring;    // empty until set or first read
    LUMCString m_subtotalstring; // empty until set or first read
    int m_pageindex = 0;
    LUMCString m_headinfotable; // head-label table of an aggregation
    int m_beginmerge = 0;       // 1 between BeginMerge and EndMerge

protected:
    int m_opened = 0;       // 1 after a successful Open until Close
    int m_agginfo = 0;      // 1 while a server aggregation-information block of the object is held
    int32_t m_inrecnum = 0; // input records of the last execution, -1 when not counted

private:
    TextList m_mergetables;               // work tables made besides the aggregation table
    CZovEdizSession* m_session = nullptr; // not owned

public:
    // The server merge handle of a document's merge object; the document opens and frees the merge
    // block on it (CQDEICommandMerge::BeginMergeAgg, FreeMergeAgg).
    CQDEICommandMerge m_merge;
};
