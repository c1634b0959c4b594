// The SELECT generation of a detail-list page: one pass in sixteen phases over one working state.
//
// The pass fills the server's aggregation-information block of the command object (key, current
// month and day, hint, category block, the row control points and the page's conditions as WHERE
// information) and renders the layout as the result SELECT and the SELECT of a personal data mart:
//   "SELECT" display FROM-clause [WHERE-clause]
// The display part names the row heads' display fields, then the data items' expressions; the FROM
// clause is the base table and the joined tables (or the server's own FROM text); the WHERE clause
// holds the join conditions and the data-item conditions; the mart's WHERE clause adds the server's
// rendering of the WHERE information ("LUMWHER2").
//
// Every phase is a member function that answers true to go on and false when the pass is over:
//   - "check attention": word 0 of the execution-state block set -> EndAggInfo, false;
//   - Fail(): EndAggInfo, false (a failed request leaves the server's message in the session);
//   - a plain false: the block is not (or no longer) open, nothing more is sent.
// The lists of the state are parallel where their comments say so, one entry per entry of the list
// they follow.
#pragma once

#include <cstdint>
#include <vector>

#include "command/clauses.h"
#include "command/selcommand.h"
#include "document/layout.h"
#include "lumvw.h"

namespace lumz {

struct SelectPass {
    using TextList = CQDEICommand::TextList;
    using IdList = CQDEICommand::IdList;
    using NumberList = CQDEICommand::NumberList;
    using PointerList = CQDEICommand::PtrList;

    SelectPass(CQDEFSelCommand& owner, int* status, CZovEdizSession* session, CQDEPLayoutNew* layout);

    // The phases in order; 1 when the statement and the block are complete.
    int Run();

    bool Start();               // 0: the block, its key, the current month and day
    bool AdminPoints();         // 1: control points, routes, part table, hint
    bool OptionWords();         // 2: row total kind, field-name style, code style
    bool PointsByPlace();       // 3: row and condition control points
    bool RowDisplayColumns();   // 4: the row heads' display columns and their field texts
    bool RowFieldNames();       // 5: field names and drill fields of the row control points
    bool DataItems();           // 6: the data items and their expressions
    bool CategoryBlock();       // 7
    bool RowWhereInformation(); // 8: the row control points' categories and periods
    bool Conditions();          // 9 to 13: the page's conditions
    bool ConditionPoints();     // 9: the condition area's control points
    bool TimeSpans();           // 10: the layout's time span over its time points
    int ExactFlag(int position);
    int SendPeriod(uint32_t id, const LUMCString& route, const DICCloseDateInfo& closeDate, unsigned long period,
                   const DICDateInfo& from, const DICDateInfo& to, bool startTime, const DICCloseTimeInfo& closeTime);
    void Trace(int type, const char* text);
    bool Refused(const char* request);         // the error record, then Fail()
    bool RefusedAfterEnd(const char* request); // Fail(), then the error record
    bool JoinsFromAndWhere();                  // 14
    bool Statements();                         // 15: display part, statements, result tables and columns

    bool AttentionRequested() const;
    // Check attention: true to go on.
    bool GoOn();
    // EndAggInfo; false.
    bool Fail();

    // ---- Inputs -----------------------------------------------------------------------------------
    CQDEFSelCommand& owner;
    int* status; // the time queries' status word; only they write it
    CZovEdizSession* session;
    CQDEPLayoutNew* layout;
    void* cv;
    CQDEDRegisterMessage* messages;
    int32_t version; // the server's

    // ---- Phase 1 ----------------------------------------------------------------------------------
    PointerList points;   // every control point of the layout: conditions, rows, columns
    NumberList places;    // per point: 1 column axis, 2 row axis, 3 condition area
    TextList routes;      // per point: its route for the part table
    LUMCString partTable; // the first parent table of the data items; empty without any
    LUMCString hint;      // "/*+" hint "*/" for the part table, or empty

    // ---- Phase 2 ----------------------------------------------------------------------------------
    unsigned long option = 0; // option word 1 after the change for text-database items
    unsigned int rowTotalKind = 1;
    unsigned int fieldStyle = 0; // style index for GetFieldName
    unsigned int codeStyle = 0;  // code style of the category block and the WHERE information

    // ---- Phase 3 ----------------------------------------------------------------------------------
    PointerList rowPoints;             // the control points of the row axis, in point order
    IdList rowIds;                     // per row point: view point id
    TextList rowRoutes;                // per row point
    NumberList rowTotalKinds;          // per row point
    IdList rowSortKeys1;               // per row point
    IdList rowSortKeys2;               // per row point
    NumberList rowDateFlags;           // per row point: 1 when it has a record date
    std::vector<DICDateInfo> rowDates; // record k for row point k; never fewer than the row points
    PointerList conditionPoints;       // the control points of the condition area
    IdList conditionIds;               // per condition point
    TextList conditionRoutes;          // per condition point

    // ---- Phase 4 ----------------------------------------------------------------------------------
    PointerList rowColumns;      // the row axis's display columns of row points
    IdList rowColumnIds;         // per column: display id
    NumberList rowColumnKinds;   // per column: 1 master column, 2 ordinary column
    IdList rowColumnPointIds;    // per column: its point's view point id
    TextList rowColumnRoutes;    // per column: its point's route
    PointerList rowColumnPoints; // per column: its control point
    TextList displayTexts;       // per column: its field text

    // ---- Phase 5 ----------------------------------------------------------------------------------
    TextList fieldNames;             // per row point
    TextList drillFields;            // per row point
    NumberList drillLevels;          // per row point
    TextList rowColumnDrillFields;   // per column: its point's drill field
    NumberList rowColumnDrillLevels; // per column: its point's drill level

    // ---- Phase 6 ----------------------------------------------------------------------------------
    TextList itemIds;                   // per data item
    TextList itemTables;                // per data item: table id
    TextList itemParents;               // per data item: parent table id
    TextList itemPaths;                 // per data item
    NumberList itemDateFlags;           // per data item
    std::vector<DICDateInfo> itemDates; // per data item
    TextList expressions;               // per data item

    // ---- Phases 9 to 13 ---------------------------------------------------------------------------
    int allAnd = 1; // every join of the condition list's AND/OR tree is AND

    // ---- Phase 14 ---------------------------------------------------------------------------------
    CQDEFWhere where;
    LUMCString baseAlias, baseSchema, baseTable;
    TextList joinAliases, joinSchemas, joinTables; // parallel
    TextList keyRightAliases, keyRightColumns;     // parallel to the left ones
    TextList keyLeftAliases, keyLeftColumns;
    int32_t serverFromFlag = 0;
    LUMCString serverFrom;
    LUMCString fromClause;
    LUMCString whereClause;
    LUMCString martWhereClause;
};

} // namespace lumz
