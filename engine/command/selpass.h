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
//   - Fail(): EndAggInfo, false (a failed request leaves the server's message in the session; a
//     failure that leaves none, but for a cancel or a time query's stop, leaves the pass's own);
//   - EndedWithReason(): false without EndAggInfo, for a failure where the block was never opened
//     or is already ended (or, for the condition files, is left to the command object), with the
//     pass's message as Fail() gives it;
//   - a plain false: the block is not (or no longer) open, or a cancel came; nothing more is sent.
// The lists of the state are parallel where their comments say so, one entry per entry of the list
// they follow.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "command/clauses.h"
#include "command/selcommand.h"
#include "condition_blocks.h"
#include "document/layout.h"
#include "lumvw.h"

namespace lumz {

namespace selpass {
// Dictionary types of control points.
inline constexpr unsigned int kMasterType3 = conditions::kMasterType;
inline constexpr unsigned int kMasterType4 = conditions::kMasterNameType;
inline constexpr unsigned int kType5 = 5;
inline constexpr unsigned int kTimePointType = conditions::kTimeType;
inline constexpr unsigned int kTimeTemplateType = conditions::kTimeTemplateType;
inline constexpr unsigned int kType12 = conditions::kNoFreeConditionsType;
// The closing time goes with time conditions from this server version on.
inline constexpr int32_t kCloseTimeVersion = 80000000;

using conditions::IsMaster;
using conditions::IsTime;

// The period of a time point as its conditions give it, with the point's closing time.
struct Period {
    unsigned long kind = 0;
    DICDateInfo from{}, to{};
    DICCloseDateInfo closeDate{};
    DICCloseTimeInfo closeTime{};
    bool startTime = false; // the point's start time is specified: closeTime is its own
};

// One data-item condition of the condition list, as the layout describes it.
using ItemCondition = conditions::DataCondition;

} // namespace selpass

struct SelectPass {
    using Period = selpass::Period;
    using ItemCondition = selpass::ItemCondition;
    using TextList = CQDEICommand::TextList;
    using IdList = CQDEICommand::IdList;
    using NumberList = CQDEICommand::NumberList;
    using PointerList = CQDEICommand::PtrList;
    // What the shared condition blocks take of the pass.
    using Where = CQDEFWhere;
    static constexpr conditions::BlockRules kBlockRules{nullptr, true, false, false, conditions::OtherKinds::kAsText};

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
    bool ItemConditions();      // 11: the data-item conditions and their expressions
    bool OrConditions();        // 12: the OR-condition list as one free-condition block
    bool AndOrList();           // 13: the AND/OR tree as one free-condition block
    bool ConditionPredicates(); // 14, step 3: the data-item conditions in the WHERE clause
    // *exact: 1 when the document takes the master categories of condition point `position` exactly;
    // false when it cannot tell.
    bool ExactFlag(int position, int* exact);
    // The point's condition period (aggregation period with `aggregation`); false when the point is
    // no time point, the query fails or leaves a status other than 1.
    bool ReadPeriod(CQDELAdminPointObjectNew* point, bool aggregation, Period* period);
    // The period as WHERE information, with the closing time when the start time is specified and the
    // server knows closing times; as member `condId` of the open free-condition block.
    int SendPeriod(uint32_t id, const LUMCString& route, const Period& period);
    int SendFreePeriod(uint32_t id, const LUMCString& condId, const LUMCString& route, const Period& period);
    // The same for the shared condition blocks: a condition period and the period as a block member.
    bool ReadConditionPeriod(CQDELAdminPointObjectNew* point, Period* period) {
        return ReadPeriod(point, false, period);
    }
    int SendFreeTime(CQDELAdminPointObjectNew*, uint32_t id, const LUMCString& condId, const LUMCString& route,
                     const Period& period) {
        return SendFreePeriod(id, condId, route, period);
    }
    // Free conditions count only when there are some, from client kind 5 on servers from 60160000.
    bool FreeConditionsUsable(const TextList& free) const;
    // The index of a condition point among them, the position of the WHERE information; 0 for none.
    int ConditionPosition(CQDELAdminPointObjectNew* point) const;
    CQDEICommand& Command() const { return owner.m_command; }
    void* Cv() const { return cv; }
    CQDEDRegisterMessage* Messages() const { return messages; }
    // The API trace records of the conditions: type 4 before a request, type 1 after a failure.
    void Trace(const char* text);
    void TraceError(const char* text);
    bool Refused(const char* request);         // the error record, then Fail()
    bool RefusedAfterEnd(const char* request); // Fail(), then the error record
    bool Abandon();                            // EndFreeCond(1), then Fail()
    bool JoinsFromAndWhere();                  // 14
    bool Statements();                         // 15: display part, statements, result tables and columns

    static CQDELAdminPointObjectNew* PointAt(const PointerList& list, int i) {
        return static_cast<CQDELAdminPointObjectNew*>(list.GetAt(i));
    }
    // The record date of a control point as the requests take it: year, month and day, the rest 0.
    static void RecordDateOf(CQDELAdminPointObjectNew* point, unsigned int* flag, DICDateInfo* record);
    static DICDateInfo RecordDateOf(CQDELAdminPointObjectNew* point) {
        unsigned int flag = 0;
        DICDateInfo record{};
        RecordDateOf(point, &flag, &record);
        return record;
    }

    bool AttentionRequested() const;
    // Check attention: true to go on.
    bool GoOn();
    // The pass's message when the session has none and the end is no cancel or time stop, then
    // EndAggInfo; false.
    bool Fail();
    // Fail() without the EndAggInfo.
    bool EndedWithReason();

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

    // ---- Phase 7 ----------------------------------------------------------------------------------
    LUMCString totalText;    // "LUM45007I"
    LUMCString subTotalText; // "LUM45006I"

    // ---- Phases 9 to 13 ---------------------------------------------------------------------------
    int allAnd = 1; // every join of the condition list's AND/OR tree is AND
    std::vector<ItemCondition> itemConditions;
    NumberList itemTrueFalse;      // per data-item entry of the condition list
    NumberList includeFlags;       // per item condition: 1 when it belongs in this part's WHERE
    TextList conditionExpressions; // per item condition; empty where its include flag is 0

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
