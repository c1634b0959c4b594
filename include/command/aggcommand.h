// CQDESAggCommand: the command object of every aggregation page, and a document's merge object
// (library LUM_Z_9000).
//
// For each parent table of the page's layout (a part) it makes one statement of the aggregation
// command language and runs it on the page's session: into the aggregation table with one part, into
// the part tables "PUMZ0", "PUMZ1" ... with several, which it then merges; calculated items go into
// the aggregation table name + "EXP". It reads the head labels (table "PUM0" for a document's first
// page, "PUM%03d" with the page index for any other) and the supplementary head information, and then
// serves the page's result accessors and the result-read SELECT. All its work tables live in
// "DREXWDB"; the destructor drops the head-label and aggregation tables and releases the last
// aggregation-information block when a session is set (an object never opened sends nothing).
//
// It appends two slots behind the base's: GetSuppInfo(CUIntArray*) and GetSuppInfo(LUMCArray*).
#pragma once

#include <cstdint>

#include "command/newclass.h"

namespace lumz {
struct AggPass; // the working state and phases of MakeAggCommand
}

class QV_EXPORT CQDESAggCommand : public CQDEZNewClass {
public:
    using IdList = LUMCArray<unsigned long, unsigned long>;
    using WordList = LUMCArray<unsigned short, unsigned short>;

    // Every text and list empty, every count and flag 0 except the cross-table flag (1).
    CQDESAggCommand();
    CQDESAggCommand(const CQDESAggCommand&) = delete;
    CQDESAggCommand& operator=(const CQDESAggCommand&) = delete;

    // ---- Overridden slots -----------------------------------------------------------------------
    ~CQDESAggCommand() override;
    // Runs the page's aggregation; 1 with the opened flag set, 0 on failure.
    int Open(int* status, CZovEdizSession* session, CZovEdizDocPageNew* page) override;
    long GetNumCate(COLTYPE axis, unsigned int level) override;
    unsigned int GetTextCate(COLTYPE axis, unsigned int level, unsigned int id, LUMCString* text) override;
    unsigned int GetNthFld(COLTYPE axis) override;
    int GetFnumber(CQDETBLServer* reader, int index, long* number) override;
    int MakeSelectCommand(TextList* databases, TextList* tables, LUMCString* select, int pagenumbered,
                          int itemsort) override;
    int MakeSelectCommandForMerge(TextList* databases, TextList* tables, LUMCString* select, int itemsort) override;
    unsigned int GetNumHeadPtn() const override;
    unsigned int GetIdHeadCate(long level, long pattern) override;
    // Frees the labels and the supplementary information and clears the counts; sends nothing.
    void Close() override;
    unsigned int GetTotalTextCate(COLTYPE axis, unsigned int level, unsigned int pattern, LUMCString* text) override;
    int SetResultColInfo(CStringArray& sideheads, CStringArray& dataheads) override;
    int SetResultColInfo(TextList& sideheads, TextList& dataheads) override;
    void GetDB(CStringArray* databases) override;
    void GetDB(TextList* databases) override;
    int GetDrillFld(COLTYPE axis, int index, CString* field) override;
    int GetDrillFld(COLTYPE axis, int index, LUMCString* field) override;
    int GetDrillLvl(COLTYPE axis, int index, int* level) override;
    CQDEICommand* GetCommandPtr() override;
    PointerList* GetHeadInfo() override;
    NumberList* GetSuppInfo() override;
    void GetHeadForEssbase(CStringArray* fields, CStringArray* heads) override;
    void GetHeadForEssbase(TextList* fields, TextList* heads) override;
    LUMCString GetSelectCommandForChartLoomix() override;
    void GetParentTableArray(CStringArray* tables) override;
    void GetParentTableArray(TextList* tables) override;
    int GetColPath(COLTYPE axis, int index, CString* route) override;
    int GetColPath(COLTYPE axis, int index, LUMCString* route) override;
    void* GetCmdPtr() override;
    LUMCString GetSelectCommandForFlowInspector() override;
    void GetColumnNames(TextList* names) override;
    int MakeCategoryInfo(CZovEdizDocPageNew* page) override;

    // ---- Appended slots -------------------------------------------------------------------------
    // Replace the caller's array by the flag words; insert them in front of the caller's entries.
    virtual void GetSuppInfo(CUIntArray* flags);
    virtual void GetSuppInfo(NumberList* flags);

    // ---- Calculated items -----------------------------------------------------------------------
    LUMCString GetLumlbi();
    void SetLumlbi(LUMCString& text);
    LUMCString GetFormatForLumlbi();
    void SetFormatForLumlbi(LUMCString& format);
    // The EXP statement, or an empty text when it cannot be made (the page is not used).
    LUMCString MakeExpCommand(CZovEdizDocPageNew* page);
    // Runs the EXP statement and moves the object to the "EXP" table; 1 or 0.
    int CreateAndExecExp(CZovEdizDocPageNew* page);

private:
    friend class CQDESAggCommandTestAccess; // tests only: states no Open against the test peer makes
    friend struct lumz::AggPass;            // the phases of MakeAggCommand read and fill the fields

    // Runs part `part`: the LUMLF control word into the head-label table, then the statement.
    int ExecAggCommand(CZovEdizSession* session, int part);
    // Empties the statement and the last result SELECT; prepares a held block for reuse; returns 1.
    int ClearAggCommand();
    void FreeSuppInfo();
    void FreeHeadLabel();
    // The aggregation generation of one part.
    int MakeAggCommand(int* status, CZovEdizDocPageNew* page, int index);
    int GetHeadLabel(int levels, unsigned int* status, CZovEdizDocPageNew* page);
    int SetSuppInfo(CZovEdizSession* session, int lastpart);
    // SetSuppInfo for a layout with column heads; false (with a reason) when a cross table's data
    // columns cannot be laid out without the patterns.
    bool ReadColumnPatterns(CZovEdizSession* session, CQDEPLayoutNew* layout);
    int MakeResultColInfo(unsigned int numbers, unsigned int sides, unsigned int data, int page);
    int AddResultColInfo(const char* name, long kind, const char* heading, const char* field, long level);
    // Merges the part tables; 1 or 0.
    int ExecMergeCommand(CZovEdizSession* session);
    // One option text per data item; `accumulate` and `ratio` are the caller's copies.
    int MakeBaggCommand(TextList* options, LUMCString& table, TextList& itemtables, WordList accumulate, WordList ratio,
                        WordList& abc, WordList& difference, WordList& rankkind, WordList& rankcount);

    LUMCString m_aggcommand;          // statement of the current part
    LUMCString m_labelselect;         // the SELECT that reads the head-label table
    PointerList m_labeltexts;         // per head level: an owned TextList of label texts
    PointerList m_labelids;           // per head level: an owned IdList of label ids, parallel
    int32_t* m_labelcounts = nullptr; // owned: one label count per head level; null until read
    int m_labellevels = 0;            // levels held by the three lists above
    unsigned int m_colheadlevels = 0;
    unsigned int m_rowheadlevels = 0;
    unsigned int m_lumlflevels = 0;   // column heads in BY: selects the LUMLF word (0 to 3)
    unsigned int m_sidefields = 0;    // NUM and SIDE column pairs of the result table
    unsigned int m_datafields = 0;    // data columns per head pattern, calculated items included
    uint32_t m_optioninf = 0;         // the layout's option word as the statement used it
    uint32_t m_optioninf2 = 0;        // the layout's second option word
    CQDEICommand m_command;           // the aggregation-information block; every request goes through it
    PointerList m_headinfo;           // per column-head level: an owned NumberList of category ids
    NumberList m_suppinfo;            // one flag word per head pattern
    NumberList m_levelorder;          // per label level: the position of its head
    int m_partcount = 0;              // parts (parent tables)
    TextList m_parenttables;          // part i is made for entry i
    TextList m_numcolfields;          // per NUM column: drill field of its row head
    NumberList m_numcollevels;        // per NUM column: drill level
    TextList m_sidecolfields;         // per SIDE column: drill field of its head
    NumberList m_sidecollevels;       // per SIDE column: drill level
    NumberList m_sidecoltypes;        // per SIDE column: kind code (3 or 4)
    TextList m_rescolnames;           // result-column information: names
    NumberList m_rescoltypes;         // kind codes
    TextList m_rescolheads;           // headings
    TextList m_rescolfields;          // drill fields
    NumberList m_rescollevels;        // drill levels
    TextList m_dblist;                // databases of the result read: "DREXWDB"
    LUMCString m_chartloomixselect;   // the last result-read SELECT
    LUMCString m_flowinspectorselect; // the SELECT handed to FlowInspector
    TextList m_columnnames;           // result column names
    TextList m_coldrillfields;        // per column-axis display column
    TextList m_rowdrillfields;        // per row-axis display column
    NumberList m_coldrilllevels;
    NumberList m_rowdrilllevels;
    int m_crosstable = 1;      // 1 when the layout type is 0 (column and row heads)
    int m_listbottom = 0;      // list-bottom form of a type-2 layout on newer servers
    TextList m_colheadnames;   // display head per column-axis display column
    TextList m_colpaths;       // route per column-axis display column
    TextList m_rowpaths;       // route per row-axis display column
    TextList m_datapaths;      // per data item: its item path, a point and its id
    LUMCString m_lumlbi;       // the LUMLBI text of the calculated items
    LUMCString m_lumlbiformat; // the column format of the calculated-item result
};
