// The aggregation pass of one part (CQDESAggCommand::MakeAggCommand): the working state every phase
// reads and writes, and the phases as its member functions, in the order they run.
//
// The pass turns one parent table of a page's layout into one statement of the aggregation command
// language and, request by request, fills the server's aggregation-information block of the command
// object. Phases 0 to 18 (aggpass_heads.cpp) open the block and declare the key, the aggregation
// kind, the current month and day, the hint, the heads with their field names and drill information,
// subtotals, IN and CASE options, the data items, HAVING, the previous-period comparisons, the total
// texts and the categories of every head; phases 19 to 21 (aggpass_conditions.cpp) send the WHERE
// information of the condition area; phases 22 to 28 (aggpass_assembly.cpp) build the clauses from the
// same state, append the statement to m_aggcommand and end the block.
//
// Every phase returns true to go on and false when the pass ends; a phase that ends the pass has
// already closed the block where the rule asks for it (Fail), so the caller only returns 0. Requests
// go through the command object's CQDEICommand with the session's client handle and message buffer;
// a refused request leaves the server's message in that buffer and the pass adds none of its own. A
// step that fails before the server has a word in it (a request the client refuses, a predicate the
// WHERE object refuses, a time point that is none, a master condition the page has no entry for)
// leaves the pass's own message there instead; a cancel and a time query's stop leave none.
#pragma once

#include <cstdint>
#include <vector>

#include "command/aggcommand.h"
#include "command/clauses.h"
#include "condition_blocks.h"
#include "document/layout.h"
#include "lumcarray.h"
#include "lumcstring.h"
#include "lumvw.h"
#include "session/session.h"

namespace lumz {

// Server versions at which the pass changes what it sends.
inline constexpr int32_t kVersionTemplateOptions = 30200000;
inline constexpr int32_t kVersionAggKind = 40200000;     // aggregation kind, subtotals
inline constexpr int32_t kVersionFieldNameEx = 40300000; // field names Ex, IN and CASE, OR-form rule
inline constexpr int32_t kVersionHint = 60100000;
inline constexpr int32_t kVersionTimeUnitTable = 60120000;
inline constexpr int32_t kVersionFreeConditions = 60160000;
inline constexpr int32_t kVersionCloseTime = 80000000;

// Places of the layout's admin points and display columns.
inline constexpr unsigned int kPlaceColumn = 1;
inline constexpr unsigned int kPlaceRow = 2;
inline constexpr unsigned int kPlaceCondition = 3;

// Dictionary types of a control point (GetType) that the pass tells apart.
inline constexpr unsigned int kKindMaster = conditions::kMasterType;
inline constexpr unsigned int kKindMasterName = conditions::kMasterNameType;
inline constexpr unsigned int kKindNoTakeOver = 5;
inline constexpr unsigned int kKindTime = conditions::kTimeType;
inline constexpr unsigned int kKindTimeTemplate = conditions::kTimeTemplateType;
inline constexpr unsigned int kKindNoFreeConditions = conditions::kNoFreeConditionsType;

inline bool IsMasterKind(unsigned int kind) {
    return conditions::IsMaster(kind);
}
inline bool IsTimeKind(unsigned int kind) {
    return conditions::IsTime(kind);
}

// The condition period of a time point as the layout gives it.
struct ConditionPeriod {
    unsigned long kind = 0;
    DICDateInfo from{};
    DICDateInfo to{};
    DICCloseDateInfo closeDate{};
};

// One data-item condition of the condition list, as the layout describes it.
using DataCondition = conditions::DataCondition;

// Makes the predicate of a data-item condition over its expression in `where`: by its form bits,
// with the character type of its data type, the LIKEKIND of its match kind and the or-null flag of
// bit 8. True when the predicate was made or the condition has no form bit; false when the WHERE
// object refused it (a data type or match kind it has no meaning for counts as refused).
inline bool MakeConditionPredicate(CQDESWhere& where, const DataCondition& condition, const char* expression,
                                   bool notLikeAnd) {
    return conditions::MakePredicate(where, condition, expression, notLikeAnd, conditions::OtherKinds::kRefused);
}

// A display column of a head of the part, in display-column order: the entries of FILTER BY, BY and
// LABEL. The head gives the field name, drill field and drill level.
struct LabelEntry {
    CQDELDisprayColObjectNew* column = nullptr;
    int head = 0;
    unsigned int kind = 0;  // display kind: 1, 2 or 3
    int filterPosition = 0; // among the FILTER BY columns, from 1; 0 when not among them
    bool labelled = false;  // LABEL got an item for it
};

struct AggPass {
    using TextList = LUMCArray<LUMCString, const LUMCString&>;
    using IdList = LUMCArray<unsigned long, unsigned long>;
    using NumberList = LUMCArray<unsigned int, unsigned int>;
    using WordList = LUMCArray<unsigned short, unsigned short>;
    using PointerList = LUMCArray<void*, void*>;
    // What the shared condition blocks take of the pass.
    using Period = ConditionPeriod;
    using Where = CQDESWhere;
    static constexpr conditions::BlockRules kBlockRules{"ERROR at SetAggRecordDateInfo(). Then call EndFreeCond()",
                                                        false, true, true, conditions::OtherKinds::kRefused};

    AggPass(CQDESAggCommand& command, int* status, CZovEdizDocPageNew* page, int index);

    // Phases 0 to 21 in order; false when one of them ended the pass.
    bool RunHeadsAndConditions();
    // Phases 22 to 28: the clauses, the statement appended to m_aggcommand, the numbers of the result
    // and the end of the block; false when the pass ended.
    bool RunClauses();

    // ---- Phases of the heads (aggpass_heads.cpp) -------------------------------------------------
    bool Setup();                   // 0: part table, hint, BeginAggInfo, SetKeyID
    void FindDatabaseType8();       // 1
    bool SendAggregationKind();     // 2
    bool SendCurrentMonthAndDay();  // 3
    bool SendHint();                // 4
    void ReadAdminPoints();         // 5
    void ReadDisplayColumns();      // 6
    void ReadOptions();             // 7
    void FindHeads();               // 8
    bool SendFieldNames();          // 9
    void CollectDrillInformation(); // 10
    bool SendSubTotals();           // 11
    bool SendInAndCaseOptions();    // 12
    bool ReadDataItems();           // 13
    bool SendHaving();              // 14
    bool SendPreviousPeriods();     // 15
    bool SendTotalTexts();          // 16
    bool SendHeadCategories();      // 17, with the request of each head (18)

    // ---- Phases of the conditions (aggpass_conditions.cpp) ---------------------------------------
    bool SendConditionPoints(); // 19
    bool SendTimeSpans();       // 20
    bool SendDataConditions();  // 21.1
    bool SendOrConditions();    // 21.2
    bool SendAndOrList();       // 21.3

    // ---- Pieces of the clause phases (aggpass_assembly.cpp) ----------------------------------------
    // Phase 22: the join of the part table, the FROM text, the estimate, and the WHERE text of the
    // join equalities and, with all-AND conditions, the in-table data-item predicates. A refused
    // predicate fails the pass: left out, the statement would return rows its condition excludes.
    bool MakeFromAndWhere(LUMCString* fromText, LUMCString* whereText);
    // Phase 22: the label entries, FILTER BY of the row heads and BY of the column heads at drill
    // level 0 or 1, then CreateWhereCommand.
    void FindLabelEntries();
    bool MakeFilterAndBy(LUMCString* filterText, LUMCString* byText);
    // Phase 23: the LABEL list, with the NUM and SIDE columns of the result.
    void MakeLabel(CQDESLabel& label, LUMCString* labelText);
    // Phase 24: the function list; the number of functions in *functions.
    void MakeFunctions(LUMCString* functionText, int* functions);
    // Phase 25: the WITH text and the character length of the INTO character columns.
    void MakeWith(LUMCString* withText, int* charLength);
    // Phase 26: the INTO text; false (the pass failed) when a calculated item cannot be written.
    bool MakeInto(const CQDESLabel& label, int charLength, int functions, LUMCString* intoText);
    // Phase 28: the level order, the result columns (first part only) and the end of the block.
    bool Finish(const CQDESLabel& label);
    // Phase 24: below 40300000, with post-aggregation and the cross table, SUM, COUNT and FREQ(*)
    // take their A, R or AR form by the item's OR-form flags 1 and 2; other codes stay.
    static unsigned int PostAggregationMethod(unsigned int method, bool orForm1, bool orForm2);
    // Phase 25: the WITH settings from the option words, the heads and the post-aggregation rules, in
    // their order. The fixed label entry is given by its position among the FILTER BY columns
    // (counted from 1) and its drill level; `relaxColumns` is the layout's GetRelaxColnumOption.
    void SetWithOptions(CQDESWith& with, int32_t version, int fixedPosition, int fixedLevel, int relaxColumns) const;
    // Phase 25: the server length of a rank text for the INTO character columns: 80 for a text over
    // 80 bytes; else the first length from its own up to 80 that DICAPCheckSVstring accepts, its own
    // length when the call fails, and 80 (the text replaced by the converted one) when it still
    // overflows at 80.
    int RankTextLength(LUMCString& text) const;
    // The character length of the rank names and the two remaining-rank texts: at least 1.
    int RankCharacterLength(TextList& names, LUMCString& text1, LUMCString& text2) const;
    // Phase 28: the head position of each label level from the drill levels of the labelled column
    // heads, in head order.
    static void LevelOrder(const NumberList& levels, NumberList* order);

    // ---- Helpers -----------------------------------------------------------------------------------
    void* Cv() const;
    CQDEDRegisterMessage* Messages() const;
    CQDEICommand& Command() const { return command.m_command; }
    int32_t Version() const;
    // Gives the pass's reason (but not for a cancel or a time query's stop), ends the block once
    // (EndAggInfo; a second call sends nothing) and returns false.
    bool Fail();
    void EndAggInfoOnce();
    // False (after Fail) when the attention word is set.
    bool AttentionClear();
    // The API trace records of the condition phases (and of the heads' category requests): type 4
    // before a request, type 1 after a failure. The error record also gives the pass's reason.
    void Trace(const char* text) const;
    void TraceError(const char* text) const;
    // Puts the pass's own message in the session's buffer when the failure left it empty. Fail calls
    // it; a step whose failure sends a request before Fail (EndFreeCond of an abandoned block) calls
    // it first, so that the reason is the failing step's.
    void GiveReason() const;
    // Free conditions are used only by client kind 5 on servers from 60160000.
    bool FreeConditionsUsable(const TextList& conditions) const;
    // The record date of a control point as a date record (year, month and day only).
    static DICDateInfo RecordDateOf(CControlPoint* point);
    // The closing time of a time point: its own when the start time is specified, else its default.
    static DICCloseTimeInfo CloseTimeOf(CControlPoint* point);
    // The index of a condition admin point among them, the position given to GetMasterKind; 0 when
    // the point is none of them.
    int ConditionPosition(CQDELAdminPointObjectNew* point) const;
    // The request of one head's categories by its category kind (phase 18); `taken` is the index of
    // the condition admin point whose categories the head took over, -1 for none.
    bool SendHeadCategoryRequest(int head, unsigned int kind, const IdList& ids, const PointerList& objects,
                                 const NumberList& kinds, int* taken);
    // The selected categories of a condition (flag 1), each with kind 1.
    static void SelectedCategories(const IdList& ids, const PointerList& objects, const WordList& selected,
                                   IdList* outIds, PointerList* outObjects, NumberList* outKinds);
    // The condition period of a time point; false when it cannot be read or the status word is not 1
    // afterwards, and (with the pass's reason given) when the point is no time point.
    bool ReadConditionPeriod(CQDELAdminPointObjectNew* point, ConditionPeriod* period);
    // The period of a time point as WHERE information, with its closing time from 80000000.
    int SendWhereTime(CQDELAdminPointObjectNew* point, uint32_t viewId, const LUMCString& route,
                      const ConditionPeriod& period);
    // The period of a time point as a member of a free-condition block.
    int SendFreeTime(CQDELAdminPointObjectNew* point, uint32_t viewId, const LUMCString& condId,
                     const LUMCString& route, const ConditionPeriod& period);
    // *exact: 1 when the page takes the master categories of condition point `position` exactly;
    // false, with the pass's reason given, when the page has no entry at the position.
    bool ExactFlag(int position, int* exact) const;
    // Closes an open free-condition block as abandoned and fails.
    bool Abandon();

    // ---- Inputs ------------------------------------------------------------------------------------
    CQDESAggCommand& command;
    int* status;
    CZovEdizDocPageNew* page;
    int index;
    CZovEdizSession* session = nullptr;
    CQDEPLayoutNew* layout = nullptr;
    CZovEdizDoc* document = nullptr;
    KEST_EXECSTATE_STRUCT* execState = nullptr;
    bool blockEnded = false;

    // ---- Phase 0 -----------------------------------------------------------------------------------
    LUMCString partTable;
    LUMCString hintText;
    bool hasHint = false;

    // ---- Phases 1, 7 -------------------------------------------------------------------------------
    bool hasType8 = false;
    uint32_t option = 0; // the layout's option word, type-8 change made
    uint16_t option2 = 0;
    unsigned int rowTotalKind = 1;
    unsigned int columnTotalKind = 3;
    bool unmatched = false;
    unsigned int fieldNameStyle = 7;
    unsigned int codeStyle = 0;

    // ---- Phase 5: every admin point, with its place and route --------------------------------------
    PointerList points;
    NumberList places;
    TextList routes;
    IdList pointViewIds; // phase 8: the view point of every admin point, for the join

    // ---- Phase 6: every display column -------------------------------------------------------------
    PointerList columns;
    NumberList columnKinds;
    NumberList columnPlaces;
    IdList columnIds;
    IdList columnViewIds;
    TextList columnHeads;

    // ---- Phase 8: heads and condition admin points -------------------------------------------------
    std::vector<CQDELAdminPointObjectNew*> heads;
    NumberList headPlaces;
    IdList headSortKeys1;
    IdList headSortKeys2;
    TextList headRoutes;
    NumberList headTotalKinds;
    NumberList headRecordDateFlags;
    std::vector<DICDateInfo> headRecordDates; // one per column and row entry of the layout
    std::vector<CQDELAdminPointObjectNew*> conditionPoints;
    TextList conditionRoutes;

    // ---- Phase 9 -----------------------------------------------------------------------------------
    IdList headViewIds;
    NumberList headFixed;
    TextList fieldNames;
    TextList drillFields;
    NumberList drillLevels;

    // ---- Phase 13: the data items ------------------------------------------------------------------
    TextList itemIds;
    NumberList itemMethods;
    WordList itemAccuracy3, itemAccuracy2;
    NumberList itemAccuracy1;
    TextList itemTables, itemParents, itemPaths;
    NumberList itemRecordDateFlags;
    std::vector<DICDateInfo> itemRecordDates;
    WordList itemOrForm1, itemOrForm2, itemOrForm3, itemAverageDiff, itemRankKinds, itemRankDivides;
    WordList itemPrevFlags, itemPrev1, itemPrev2, itemPrev3, itemPrev4, itemFurther;
    WordList itemSortKinds, itemSortValues1, itemSortValues2, itemDetailSorts, itemIntoModes;
    NumberList itemInTable;
    NumberList itemSortFlags;
    bool hasOrForm3 = false;
    bool hasDetailSort1 = false;
    bool hasSorting = false;
    int postAggregation = 0;
    int analysis = 0;
    int sortOrder = 2; // 2: no item sorts
    int sortKey1 = 0;
    int sortKey2 = 0;
    TextList expressions;

    // ---- Phases 16, 17 -----------------------------------------------------------------------------
    LUMCString totalText;
    LUMCString subTotalText;
    int allAnd = 1;
    NumberList headCategoryKinds;
    NumberList headSorted;
    std::vector<bool> consumed; // per condition admin point: a head took its categories over

    // ---- Phase 21 ----------------------------------------------------------------------------------
    std::vector<DataCondition> conditions;
    NumberList conditionTrueFalse; // per data-item entry of the condition list
    NumberList conditionInTable;
    TextList conditionExpressions;

    // ---- Phases 22 to 28 ---------------------------------------------------------------------------
    bool merging = false; // the document runs a multi-page merge (DoBeginMerge)
    std::vector<LabelEntry> labels;
};

} // namespace lumz
