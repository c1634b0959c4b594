// CQDEFSelCommand: the command object of a detail-list page (library LUM_Z_9000).
//
// A layout of type 1 is answered by one SQL SELECT over the server's own tables. `Open` has the
// SELECT generation render the layout as the result SELECT and a second SELECT for a personal data
// mart, and keeps the schemas and tables they read; the page takes the SELECT with
// `MakeSelectCommand`. The object describes the result columns to the server (names, type codes,
// labels) for a data mart, and answers the grid questions with the fixed answers of a flat list: one
// head pattern, one category per axis, no category texts.
//
// Result column names, numbered from 1 within each group: "NUM" + n (type 2), "SIDE" + n (the type
// the generation chose, 3 or 4), "DATA" + n + "A" or "DATA" + n + "A" + s + "A" (type 9).
//
// The object drops no server table: its SELECT reads the server's tables; its destructor releases
// the aggregation-information block when a session is set. It derives the appended slots
// MakeResultColInfo, AddResultColInfo and GetRecCount, which the FlowInspector object inherits.
#pragma once

#include "command/newclass.h"

namespace lumz {
struct SelectPass; // the SELECT generation's working state (engine/command/selpass.h)
}

class QV_EXPORT CQDEFSelCommand : public CQDEZNewClass {
public:
    // Empty texts and lists, display column count 0, record count -1.
    CQDEFSelCommand();
    CQDEFSelCommand(const CQDEFSelCommand&) = delete;
    CQDEFSelCommand& operator=(const CQDEFSelCommand&) = delete;

    // ---- Overridden slots -----------------------------------------------------------------------
    ~CQDEFSelCommand() override;
    int Open(int* status, CZovEdizSession* session, CZovEdizDocPageNew* page) override;
    long GetNumCate(COLTYPE axis, unsigned int level) override;
    unsigned int GetTextCate(COLTYPE axis, unsigned int level, unsigned int id, LUMCString* text) override;
    // The display column count for the data axis, 0 for any other.
    unsigned int GetNthFld(COLTYPE axis) override;
    int MakeSelectCommand(TextList* schemas, TextList* tables, LUMCString* select, int pagenumbered,
                          int itemsort) override;
    unsigned int GetNumHeadPtn() const override;
    void Close() override;
    unsigned int GetTotalTextCate(COLTYPE axis, unsigned int level, unsigned int pattern, LUMCString* text) override;
    int SetResultColInfo(CStringArray& first, CStringArray& second) override;
    int SetResultColInfo(TextList& first, TextList& second) override;
    LUMCString GetSelectCommand() override;
    void GetDB(CStringArray* schemas) override;
    void GetDB(TextList* schemas) override;
    CQDEICommand* GetCommandPtr() override;
    LUMCString GetSelectCommandForChartLoomix() override;
    LUMCString GetSelectCommandForMart() override;
    LUMCString GetSelectCommandForFlowInspector() override;
    void GetColumnNames(TextList* names) override;

    // ---- Appended slots -------------------------------------------------------------------------
    // Appends the NUM, SIDE and DATA entries to the result column lists; returns 1.
    virtual int MakeResultColInfo(unsigned int numCount, unsigned int sideCount, unsigned int dataCount, int sub);
    // Appends one entry to each of the five result column lists; returns 1.
    virtual int AddResultColInfo(const char* name, long type, const char* label, const char* field, long level);
    // -1: the SELECT object keeps no record count.
    virtual long GetRecCount() const;

private:
    friend class CQDEFSelCommandTestAccess; // tests only: states no Open against the test peer makes
    friend struct lumz::SelectPass;         // the SELECT generation writes the object's outputs

    // Empties the SELECT texts and the result schemas and tables; prepares a held aggregation-
    // information block for reuse and clears its flag; returns 1.
    int ClearSelCommand();
    // "SELECT " + display + " " + from [+ " " + where] [+ " " + extra]; 0 when display or from is empty.
    int MakeCommand(const char* display, const char* from, const char* where, const char* extra, LUMCString* out);
    // The WHERE condition the server built ("LUMWHER2" segment), parenthesised; 0 when unreadable.
    int MakeWhereInfo(CZovEdizSession* session, LUMCString* out);
    // The SELECT generation.
    int MakeSelCommand(int* status, CZovEdizSession* session, CQDEPLayoutNew* layout);

    LUMCString m_selectcommand;       // the result SELECT
    LUMCString m_martselect;          // the SELECT for a personal data mart
    LUMCString m_flowinspectorselect; // the mart SELECT as MakeSelectCommand took it
    TextList m_resultschemas;         // schema of each table the SELECT reads
    TextList m_resulttables;          // parallel to the schemas
    int m_displaycolumns = 0;         // display columns, which come first in a result row
    CQDEICommand m_command;           // the aggregation-information block of the running SELECT
    int32_t m_reccount = -1;          // always -1
    TextList m_numfields;             // per NUM column: its field text
    NumberList m_numlevels;           // per NUM column: its drill level
    TextList m_sidefields;            // per SIDE column: its field text
    NumberList m_sidelevels;          // per SIDE column: its drill level
    NumberList m_sidetypes;           // per SIDE column: its type code
    TextList m_rescolnames;           // result column descriptions, five parallel lists
    NumberList m_rescoltypes;
    TextList m_rescollabels;
    TextList m_rescolfields;
    NumberList m_rescollevels;
    TextList m_columnnames; // display column names of the SELECT, in display order
};
