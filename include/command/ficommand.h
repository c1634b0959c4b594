// CQDEFICommand: the command object of a FlowInspector page (library LUM_Z_9000).
//
// A FlowInspector page describes its query by one FlowInspector text, handed over with
// `SetFivtString`. `Open` has the server run "LUMLEA " + that text into the object's work table
// "DREXWDB." + "LUMAGGA" + key (the session drops an old table of that name first), with the key
// registered in an aggregation-information block around the run; `MakeSelectCommand` then gives the
// SELECT of that whole table. The result carries one data column per data item of the layout.
//
// The SELECT object's own texts stay empty here, so the SELECT-object answers that read them
// (`GetSelectCommandForChartLoomix`, `GetSelectCommandForFlowInspector`, `GetColumnNames`,
// `GetNthFld`) give nothing. Destruction with a session drops the work table and releases the
// aggregation-information block once.
#pragma once

#include "command/selcommand.h"

class QV_EXPORT CQDEFICommand : public CQDEFSelCommand {
public:
    CQDEFICommand();
    CQDEFICommand(const CQDEFICommand&) = delete;
    CQDEFICommand& operator=(const CQDEFICommand&) = delete;

    // ---- Overridden slots -----------------------------------------------------------------------
    ~CQDEFICommand() override;
    int Open(int* status, CZovEdizSession* session, CZovEdizDocPageNew* page) override;
    // Schemas ("DREXWDB"), tables (the work table) and "SELECT * FROM DREXWDB." + the work table.
    int MakeSelectCommand(TextList* schemas, TextList* tables, LUMCString* select, int pagenumbered,
                          int itemsort) override;
    void Close() override;
    LUMCString GetSelectCommand() override;
    using CQDEFSelCommand::GetDB;
    void GetDB(TextList* schemas) override;
    LUMCString GetSelectCommandForMart() override;
    void SetFivtString(LUMCString text) override;

    // ---- Plain operations (the int arguments are not used) --------------------------------------
    // Registers the key in a new aggregation-information block and makes "LUMLEA " + the text.
    int MakeAggCommand(CZovEdizDocPageNew* page, int unused);
    // Runs the command text into the work table, asynchronously when the session asks for it.
    int ExecAggCommand(CZovEdizSession* session, int unused);
    // Empties the texts and the result schemas; prepares a held block for reuse; returns 1.
    int ClearAggCommand();

private:
    LUMCString m_aggcommand;   // "LUMLEA " + the FlowInspector text
    LUMCString m_fivtstring;   // the page's FlowInspector query
    TextList m_resultschemas;  // "DREXWDB", one more per MakeSelectCommand
    LUMCString m_resultselect; // "SELECT * FROM DREXWDB." + the work table
    LUMCString m_martselect;   // the same text, for a personal data mart
};
