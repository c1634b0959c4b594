// The clause phases of the aggregation pass (22 to 28): FROM and WHERE over the join of the part
// table, FILTER BY and BY, LABEL, the functions, WITH and INTO, the statement itself, the numbers the
// result reading needs and the end of the aggregation-information block.
#include <algorithm>
#include <memory>

#include "aggpass_internal.h"
#include "document/document.h"
#include "lumcsysc.h"
#include "lumvw.h"
#include "objects/adminpoint.h"
#include "objects/displaycolumn.h"

namespace lumz {

namespace {

// Below this server version the label kinds FLABEL2 and FVALUE3 are not used and SetWithOptions
// ignores the layout's relaxed column count.
inline constexpr int32_t kVersionRelaxColumns = 50200010;
inline constexpr int kRankTextLimit = 80; // bytes of a rank text in a character column

// The aggregation methods that have post-aggregation forms, with their A, R and AR forms.
struct MethodForms {
    // Method numbers of one function: as it stands, then for the first form flag, the second, and
    // both together.
    unsigned int plain, accumulated, ratio, both;
};
// A method without a row here, such as 258, has no such forms and PostAggregationMethod returns it
// unchanged.
constexpr MethodForms kMethodForms[] = {
    {257, 278, 275, 281}, // SUM
    {261, 279, 276, 282}, // COUNT
    {263, 280, 277, 283}, // FREQ(*)
};

// Bit 0x800 of the first option word places column subtotals and column totals alike, so the two
// cannot differ in position.
KINDCPOS Position(uint32_t option) {
    return (option & 0x800) != 0 ? KINDCPOS_TAIL : KINDCPOS_HEAD;
}

// No column subtotal or total: kind 1 and a position that writes nothing.
constexpr KINDCPOS kNoPosition = static_cast<KINDCPOS>(2);

// Label kinds of CQDESLabel::SetCommand that the pass uses.
constexpr int kLabelPlain = 0;      // FLABEL
constexpr int kLabelNoTotal = 1;    // FLABEL2
constexpr int kLabelNumber = 3;     // FNUMBER
constexpr int kLabelValue = 4;      // FVALUE
constexpr int kLabelValueTotal = 6; // FVALUE3
constexpr int kLabelHead = 9;       // the head word
constexpr int kLabelField = 10;     // MAX of the field
// Kinds of the SIDE columns in the result-column information.
constexpr unsigned int kSideLabel = 3;
constexpr unsigned int kSideValue = 4;

} // namespace

// The order of the steps matters. MakeFilterAndBy numbers the FILTER BY columns that MakeWith
// looks up, MakeLabel counts the row fields that SetWithOptions tests and marks the entries that
// Finish orders, and MakeFunctions yields the count that MakeInto adds to the data fields. The
// first step that fails ends the pass with false.
bool AggPass::RunClauses() {
    // Decides later whether labels count document pages or parts, and whether INTO and the result
    // columns get a part number.
    merging = document != nullptr && document->DoBeginMerge() != 0;
    LUMCString fromText, whereText, filterText, byText, labelText, functionText, withText, intoText;
    if (!MakeFromAndWhere(&fromText, &whereText))
        return false;
    FindLabelEntries();
    if (!MakeFilterAndBy(&filterText, &byText))
        return false;
    // Shared by three steps: MakeLabel fills it, and MakeInto and Finish read its number and label
    // counts, so it has to outlive the LABEL text.
    CQDESLabel label(command.m_crosstable, command.m_listbottom, Version());
    MakeLabel(label, &labelText);
    int functions = 0;
    MakeFunctions(&functionText, &functions);
    int charLength = 1;
    MakeWith(&withText, &charLength);
    if (!MakeInto(label, charLength, functions, &intoText))
        return false;

    // The statement is put together last because its clause texts come from all the steps above;
    // the finished text lands in the command's m_aggcommand.
    CQDESAggregate statement(command.m_crosstable, postAggregation, command.m_listbottom);
    statement.SetAggObj(functionText);
    statement.SetBy(byText);
    statement.SetLabel(labelText);
    statement.SetFrom(fromText);
    statement.SetWhere(whereText);
    statement.SetFilterBy(filterText);
    statement.SetInto(intoText);
    statement.SetWith(withText);
    statement.MakeCommand(command.m_aggcommand);
    return Finish(label);
}

// Asks the server how the part table joins with the tables of the point views, then turns the
// answer into a FROM list, a size estimate and the WHERE predicates. The join lists run in
// parallel: one index stands for one joined table or one key pair.
bool AggPass::MakeFromAndWhere(LUMCString* fromText, LUMCString* whereText) {
    LUMCString baseAlias, baseSchema, baseTable;
    TextList joinAliases, joinSchemas, joinTables, rightAliases, rightColumns, leftAliases, leftColumns;
    int joined = 0;
    if (Version() >= kVersionFieldNameEx) {
        // The extended call has to be given these two outputs, but FROM is built below from the
        // table lists for both server versions.
        int32_t serverFromLength = 0; // the server's own FROM is not used here
        LUMCString serverFrom;
        joined = Command().GetJoinInfoEx(Cv(), Messages(), partTable, pointViewIds, &baseAlias, &baseSchema, &baseTable,
                                         &joinAliases, &joinSchemas, &joinTables, &rightAliases, &rightColumns,
                                         &leftAliases, &leftColumns, &serverFromLength, &serverFrom);
    } else {
        joined = Command().GetJoinInfo(Cv(), Messages(), partTable, pointViewIds, &baseAlias, &baseSchema, &baseTable,
                                       &joinAliases, &joinSchemas, &joinTables, &rightAliases, &rightColumns,
                                       &leftAliases, &leftColumns);
    }
    if (joined == 0)
        return Fail();
    // A join call that succeeded can still leave an attention to deal with, so this is checked
    // before its results are used.
    if (!AttentionClear())
        return false;

    CQDESFrom from;
    // The base table goes first in FROM, followed by the joined tables in the server's order.
    from.SetCommand(baseSchema, baseTable, baseAlias);
    for (int i = 0; i < joinTables.GetSize(); ++i)
        from.SetCommand(joinSchemas.GetAt(i), joinTables.GetAt(i), joinAliases.GetAt(i));
    from.MakeCommand(*fromText);

    // The estimate gets the same tables in another order: joined ones first, the base table last.
    TextList schemas, tables;
    for (int i = 0; i < joinTables.GetSize(); ++i) {
        schemas.Add(joinSchemas.GetAt(i));
        tables.Add(joinTables.GetAt(i));
    }
    schemas.Add(baseSchema);
    tables.Add(baseTable);
    command.GetEstimate(schemas, tables, headViewIds.GetSize());

    CQDESWhere where;
    // The shortest of the four key lists sets the number of join predicates, so lists of unequal
    // length are never read past their end.
    const int keys =
        std::min({leftAliases.GetSize(), leftColumns.GetSize(), rightAliases.GetSize(), rightColumns.GetSize()});
    for (int k = 0; k < keys; ++k)
        where.SetCommand(leftAliases.GetAt(k), leftColumns.GetAt(k), rightAliases.GetAt(k), rightColumns.GetAt(k));
    // Conditions go into this WHERE just when allAnd is set, and then follow the join predicates.
    if (allAnd != 0) {
        for (size_t k = 0; k < conditions.size(); ++k) {
            const int at = static_cast<int>(k);
            // A condition beyond the end of conditionInTable counts as not in the table and is
            // passed over, as is one whose flag is not 1.
            if (at >= conditionInTable.GetSize() || conditionInTable.GetAt(at) != 1)
                continue;
            // The expression list may be shorter than the conditions; a missing entry becomes an
            // empty text.
            const LUMCString expression =
                at < conditionExpressions.GetSize() ? conditionExpressions.GetAt(at) : LUMCString();
            if (!MakeConditionPredicate(where, conditions[k], expression, conditions[k].dbKind == 8)) {
                TraceError("ERROR at SetCommand()");
                return Fail();
            }
        }
    }
    where.MakeCommand(*whereText);
    return true;
}

// Pairs each displayed column with the head that owns it, in column order. A head with several
// displayed columns gets several entries, and the later steps go through these entries, not
// through the heads.
void AggPass::FindLabelEntries() {
    labels.clear();
    for (int c = 0; c < columns.GetSize(); ++c) {
        auto* column = static_cast<CQDELDisprayColObjectNew*>(columns.GetAt(c));
        CQDELAdminPointObjectNew* owner = column != nullptr ? column->GetAdmitOb() : nullptr;
        const auto head = std::find(heads.begin(), heads.end(), owner);
        // The null test is needed besides the search, since a null owner could otherwise match a
        // null entry in heads.
        if (owner == nullptr || head == heads.end())
            continue;
        LabelEntry entry;
        entry.column = column;
        entry.head = static_cast<int>(head - heads.begin());
        entry.kind = columnKinds.GetAt(c);
        labels.push_back(entry);
    }
}

// Row heads go to FILTER BY and the other heads to BY, in label entry order. Both take the field
// name together with its drill field.
bool AggPass::MakeFilterAndBy(LUMCString* filterText, LUMCString* byText) {
    CQDESFilterBy filter;
    CQDESAggColumn byColumns;
    int filtered = 0;
    for (LabelEntry& entry : labels) {
        const int h = entry.head;
        // Drill levels other than 0 and 1 add no column to either clause and use up no FILTER BY
        // position.
        const unsigned int level = drillLevels.GetAt(h);
        if (level != 0 && level != 1)
            continue;
        if (headPlaces.GetAt(h) == kPlaceRow) {
            filter.SetCommand(fieldNames.GetAt(h), drillFields.GetAt(h));
            // Positions count from 1. Row entries with levels 0, 2 and 1 give positions 1, none
            // and 2; MakeWith passes the position on for the fixed numbering.
            entry.filterPosition = ++filtered;
        } else {
            byColumns.SetCommand(fieldNames.GetAt(h), drillFields.GetAt(h));
            ++command.m_lumlflevels;
        }
    }
    LUMCString columnList;
    byColumns.MakeCommand(columnList);
    CQDESBy by;
    by.SetAggColumn(columnList, columnList);
    by.MakeCommand(*byText, byColumns);
    filter.MakeCommand(*filterText);
    // Runs after both texts are made; a zero result fails the pass, and a nonzero one still has to
    // get past the attention check.
    if (Command().CreateWhereCommand(Cv(), Messages()) == 0)
        return Fail();
    return AttentionClear();
}

// Writes the labels and, in step with them, the command's lists that describe the number and side
// columns of the result. The order of the SetCommand calls follows the label entries.
void AggPass::MakeLabel(CQDESLabel& label, LUMCString* labelText) {
    // In a merge the labels are made for all pages of the document, otherwise for the parts of
    // this command.
    const int count = merging && document != nullptr ? document->GetDocumentPageNumber() : command.m_partcount;
    label.SetCommand("", 0, kLabelHead, count);
    const bool newer = Version() >= kVersionRelaxColumns;
    for (LabelEntry& entry : labels) {
        const int h = entry.head;
        const LUMCString& drill = drillFields.GetAt(h);
        const unsigned int level = drillLevels.GetAt(h);
        // A row head gets its number label whatever the column kind is, so an entry of a kind
        // skipped below still adds a number column and counts in m_sidefields.
        if (headPlaces.GetAt(h) == kPlaceRow) {
            label.SetCommand(drill, level, kLabelNumber, count);
            command.m_numcolfields.Add(drill);
            command.m_numcollevels.Add(level);
            ++command.m_sidefields;
        }
        // Kind 3 takes the field name instead of the drill field, and it adds nothing to the side
        // column lists.
        if (entry.kind == 3) {
            label.SetCommand(fieldNames.GetAt(h), level, kLabelField, count);
            entry.labelled = true;
            continue;
        }
        if (entry.kind != 1 && entry.kind != 2)
            continue;
        // Two cases show a value instead of a label: kind 1 with category 3, and kind 2 with
        // category 4 when the head is displayed as data and its level is 0.
        const unsigned int category = headCategoryKinds.GetAt(h);
        const bool totalLabel = entry.column->GetIsDispTotalLabel() != 0;
        const bool value =
            (entry.kind == 2 && category == 4 && heads[static_cast<size_t>(h)]->GetIsDispAsData() != 0 && level == 0) ||
            (entry.kind == 1 && category == 3);
        int kind = kLabelPlain;
        unsigned int side = kSideLabel;
        // With a total label, a value column gets FVALUE3 from version 50200010 on and FVALUE
        // below it. Without a total label it gets FVALUE at any version.
        if (value) {
            kind = totalLabel && newer ? kLabelValueTotal : kLabelValue;
            side = kSideValue;
        } else if (!totalLabel && newer) {
            // Older servers get plain FLABEL here, even though no total label is wanted.
            kind = kLabelNoTotal;
        }
        // These three lists are parallel: one index describes one side column, so they must grow
        // together.
        command.m_sidecolfields.Add(drill);
        command.m_sidecollevels.Add(level);
        command.m_sidecoltypes.Add(side);
        label.SetCommand(drill, level, kind, count);
        entry.labelled = true;
    }
    label.MakeCommand(*labelText);
}

// Builds the function list, one method per item, and returns through functions how many commands
// the object holds.
void AggPass::MakeFunctions(LUMCString* functionText, int* functions) {
    CQDESAggObject object(command.m_crosstable, command.m_listbottom);
    NumberList methods;
    // The combined method numbers go just to servers below kVersionFieldNameEx, and there only for
    // a cross table with post-aggregation. Otherwise the plain method is sent, and the form flags
    // still reach MakeBaggCommand.
    const bool forms = Version() < kVersionFieldNameEx && postAggregation != 0 && command.m_crosstable != 0;
    for (int i = 0; i < itemMethods.GetSize(); ++i) {
        const unsigned int method = itemMethods.GetAt(i);
        methods.Add(forms ? PostAggregationMethod(method, itemOrForm1.GetAt(i) != 0, itemOrForm2.GetAt(i) != 0)
                          : method);
    }
    TextList followOn;
    command.MakeBaggCommand(&followOn, partTable, itemParents, itemOrForm1, itemOrForm2, itemOrForm3, itemAverageDiff,
                            itemRankKinds, itemRankDivides);
    object.SetCommand(expressions, methods, itemInTable, itemSortFlags, followOn, itemPrevFlags, itemPrev1, itemPrev2,
                      itemPrev3, itemPrev4, session);
    object.MakeCommand(*functionText, command.m_colheadlevels);
    *functions = object.GetSizeCommand();
}

// Collects what the WITH clause needs from the pass and the layout. charLength stays 1 unless rank
// texts are in play, in which case it becomes the width they need in a character column.
void AggPass::MakeWith(LUMCString* withText, int* charLength) {
    command.m_optioninf = option;
    command.m_optioninf2 = option2;
    CQDESWith with(command.m_crosstable, command.m_listbottom);
    // Both stay 0 when no row head is fixed; otherwise the first fixed row head in entry order
    // wins.
    int fixedPosition = 0;
    int fixedLevel = 0;
    for (const LabelEntry& entry : labels) {
        const size_t h = static_cast<size_t>(entry.head);
        if (headPlaces.GetAt(entry.head) == kPlaceRow && heads[h]->IsFixedItem() != 0) {
            fixedPosition = entry.filterPosition;
            fixedLevel = static_cast<int>(drillLevels.GetAt(entry.head));
            break;
        }
    }
    SetWithOptions(with, Version(), fixedPosition, fixedLevel, layout->GetRelaxColnumOption());
    *charLength = 1;
    // Rank texts apply to a cross table with post-aggregation and at least the third form flag
    // set; the same charLength then goes on to MakeInto.
    if (postAggregation != 0 && command.m_crosstable != 0 && hasOrForm3) {
        TextList names, values;
        int kind = 0, flag = 0;
        LUMCString value, name;
        layout->GetABCOption(&names, &values, &kind, &value, &name, &flag);
        with.ABCSetRank(names, values);
        with.ABCSetZRank(value, name);
        with.ABCSetNull(KINDNULL_WITHOUT);
        *charLength = RankCharacterLength(names, value, name);
    }
    with.MakeCommand(*withText, session);
}

// Builds INTO from the label counts and the items' accuracy and mode lists, so it has to run after
// MakeLabel and MakeWith.
bool AggPass::MakeInto(const CQDESLabel& label, int charLength, int functions, LUMCString* intoText) {
    CQDESInto into(command.m_crosstable, command.m_listbottom, Version());
    // Merged parts are numbered from 1 by page index, so page index 0 gives 1; 0 stands for no
    // merge.
    const int partNumber = merging ? command.GetPageIndex() + 1 : 0;
    if (into.SetCommand(page, static_cast<unsigned int>(label.GetSizeNumber()),
                        static_cast<unsigned int>(label.GetSizeLabel()), itemAccuracy2, itemAccuracy3, itemAccuracy1,
                        itemInTable, itemOrForm3, charLength, itemIntoModes, itemFurther, partNumber) == 0)
        return Fail();
    // The object that runs the pass keeps the calculated items' texts as well: in a run it is the page's
    // command object, and one not (yet) held by its page would otherwise run no EXP statement.
    LUMCString lumlbi = into.GetLumlbi();
    LUMCString format = into.GetFormatForLumlbi();
    // An empty text leaves what the command already holds untouched.
    if (!lumlbi.IsEmpty()) {
        command.SetLumlbi(lumlbi);
        command.SetFormatForLumlbi(format);
    }
    // With several parts the INTO text is made from the part index, with a single part from the
    // command's own table name.
    if (command.m_partcount > 1) {
        into.MakeCommand(*intoText, index);
    } else {
        LUMCString table;
        command.GetAggTableName(&table);
        into.MakeCommand(*intoText, table);
    }
    into.GetColumnNames(&command.m_columnnames);
    // Added to, not set, so the count builds on the value the command already has.
    command.m_datafields += static_cast<unsigned int>(functions);
    return true;
}

// Hands the command what is needed to read the result, then ends the information block. Its return
// value decides the result of the whole pass.
bool AggPass::Finish(const CQDESLabel& label) {
    // Takes labelled entries of column heads alone. LevelOrder returns positions within this
    // filtered list, not indexes into heads or labels.
    NumberList levels;
    for (const LabelEntry& entry : labels)
        if (entry.labelled && headPlaces.GetAt(entry.head) == kPlaceColumn)
            levels.Add(drillLevels.GetAt(entry.head));
    LevelOrder(levels, &command.m_levelorder);
    // The result columns are described once, by the first part.
    if (index == 0)
        command.MakeResultColInfo(
            static_cast<unsigned int>(label.GetSizeNumber()), static_cast<unsigned int>(label.GetSizeLabel()),
            static_cast<unsigned int>(itemIds.GetSize()), merging ? command.GetPageIndex() + 1 : 0);
    // Set before the call, so the block counts as ended even when EndAggInfo returns 0.
    blockEnded = true;
    return Command().EndAggInfo(Cv(), Messages()) != 0;
}

// Finds the row by its plain number and picks the form by the two flags: 257 gives 281 with both,
// 278 with the first, 275 with the second. With neither flag the loop runs out and the method
// comes back as it was.
unsigned int AggPass::PostAggregationMethod(unsigned int method, bool orForm1, bool orForm2) {
    for (const MethodForms& forms : kMethodForms) {
        if (forms.plain != method)
            continue;
        if (orForm1 && orForm2)
            return forms.both;
        if (orForm1)
            return forms.accumulated;
        if (orForm2)
            return forms.ratio;
    }
    return method;
}

// Translates the option words, the head counts and the sort state into WITH settings. It changes
// nothing in the pass, but m_sidefields must already be counted, which MakeLabel does.
void AggPass::SetWithOptions(CQDESWith& with, int32_t version, int fixedPosition, int fixedLevel,
                             int relaxColumns) const {
    const unsigned int rows = command.m_rowheadlevels;
    const unsigned int cols = command.m_colheadlevels;
    const bool word2Totals = (option2 & 0x20) != 0;
    const bool word2Columns = (option2 & 0x1) != 0;

    with.SetKindUnmatch(unmatched ? KINDUNMATCH_EXCLUDE_TOO : KINDUNMATCH_EXCLUDE);
    // Bit 0x2 of the first word wins over bit 0x80 of the second when both are set.
    with.SetKindFdata((option & 0x2) != 0     ? KINDFDATA_SUPPLEMENT
                      : (option2 & 0x80) != 0 ? KINDFDATA_ONLY
                                              : KINDFDATA_NOSUPPLEMENT);
    with.SetKindBot(command.m_listbottom != 0 ? KINDBOT_LABEL : KINDBOT_NONE);
    // From this version on the second option word can also ask for totals: its bit 0x20 for rows,
    // its bit 0x1 for columns.
    if (version >= kVersionAggKind) {
        // A subtotal needs more than one row level, whatever the options say; with one level it is
        // left out.
        with.SetKindSub(rows > 1 && (word2Totals || (option & 0x4) != 0) ? KINDSUB_LABEL : KINDSUB_NONE);
        // Without row heads the total is written even if no option asks for it. The older branch
        // below keeps the same rule.
        with.SetKindTotal(rows == 0 || word2Totals || (option & 0x8) != 0 ? KINDTOTAL_LABEL : KINDTOTAL_NONE);
        // Column subtotals likewise need at least two column levels, while the column total below
        // has no such condition.
        if (cols > 1 && (word2Columns || (option & 0x200) != 0))
            with.SetKindCSub(KINDCSUB_POSITION, Position(option));
        else
            with.SetKindCSub(KINDCSUB_NONE, kNoPosition);
        if (word2Columns || (option & 0x400) != 0)
            with.SetKindCTotal(KINDCTOTAL_POSITION, Position(option));
        else
            with.SetKindCTotal(KINDCTOTAL_NONE, kNoPosition);
    } else {
        // Older servers are driven by the first option word alone, so a total asked for just in
        // the second word is dropped.
        with.SetKindSub((option & 0x4) != 0 && rows > 1 ? KINDSUB_LABEL : KINDSUB_NONE);
        with.SetKindTotal((option & 0x8) == 0 && rows > 0 ? KINDTOTAL_NONE : KINDTOTAL_LABEL);
        if ((option & 0x200) != 0 && cols > 1)
            with.SetKindCSub(KINDCSUB_POSITION, Position(option));
        else
            with.SetKindCSub(KINDCSUB_NONE, kNoPosition);
        if ((option & 0x400) != 0)
            with.SetKindCTotal(KINDCTOTAL_POSITION, Position(option));
        else
            with.SetKindCTotal(KINDCTOTAL_NONE, kNoPosition);
    }
    // Relaxing shifts the two settings below it: 3 becomes 4 and 1 becomes 2. Bit 0x100 is tested
    // first and is not affected.
    const bool relax = relaxColumns != 0 && version >= kVersionRelaxColumns;
    if ((option & 0x100) != 0)
        with.SetKindCdata(KINDCDATA_SUPPLEMENT);
    else if ((option2 & 0x2) != 0)
        with.SetKindCdata(static_cast<KINDCDATA>(relax ? 4 : 3));
    else
        with.SetKindCdata(static_cast<KINDCDATA>(relax ? 2 : 1));
    with.SetKindDcount(KINDDCOUNT_SUMMARY);

    // Fixed numbering, sort, head and tail: the defaults unless a post-aggregation analysis sorts.
    KINDFIXED fixedKind = static_cast<KINDFIXED>(1);
    int first = 0, second = 0;
    KINDSORT sort = KINDSORT_NONE;
    KINDHEAD head = static_cast<KINDHEAD>(1);
    KINDTAIL tail = static_cast<KINDTAIL>(1);
    int headCount = 0, tailCount = 0;
    // Order 2 means no sorting, and then the keys are ignored. Order 0 with keys 3 and 4 gives
    // SORT(ASCENDING) HEAD(3) TAIL(4); a key of 0 leaves its side at the default.
    auto sorted = [&] {
        sort = static_cast<KINDSORT>(sortOrder);
        if (sortOrder != 2 && sortKey1 != 0) {
            head = KINDHEAD_COUNT;
            headCount = sortKey1;
        }
        if (sortOrder != 2 && sortKey2 != 0) {
            tail = KINDTAIL_COUNT;
            tailCount = sortKey2;
        }
    };
    auto fixed = [&] {
        fixedKind = KINDFIXED_NUMBER;
        first = fixedPosition;
        second = fixedLevel;
    };
    // In a cross table, fixed numbering and sorting are decided apart: the first needs a row field
    // and an analysis, the second is left out for a rank analysis on servers below
    // kVersionFieldNameEx.
    if (postAggregation != 0 && command.m_crosstable != 0) {
        if (command.m_sidefields > 0 && analysis != 0)
            fixed();
        if (!(version < kVersionFieldNameEx && hasOrForm3))
            sorted();
    } else if (postAggregation != 0 && hasDetailSort1) {
        fixed();
        sorted();
    }
    with.SetFixedNumber(fixedKind, first, second);
    with.SetSort(sort);
    with.SetHead(head, headCount);
    with.SetTail(tail, tailCount);
}

// Finds the smallest byte length, from the text's own up to 80, at which the server reports no
// overflow. The text may be replaced on the way, so the caller must expect it to change.
int AggPass::RankTextLength(LUMCString& text) const {
    // A text over the limit is answered with 80 at once, without a server call and without being
    // shortened.
    const int own = text.GetLength();
    if (own > kRankTextLimit)
        return kRankTextLimit;
    auto replacement = std::make_unique<char[]>(LUMVW_SVSTRING_SIZE);
    char id[LUMVW_MSGID_SIZE] = {};
    char message[LUMVW_MSGTEXT_SIZE] = {};
    // Tries one length after another. If "Beta" overflows at 4 and 5 bytes, the answer is 6. An
    // empty text starts at 0 and can return 0.
    for (int length = own; length <= kRankTextLimit; ++length) {
        int32_t rcode = 0;
        uint32_t job = 0;
        uint32_t done = 0;
        int32_t overflow = 0;
        // Cleared before each call so that a converted text from a shorter length cannot carry
        // over.
        replacement[0] = '\0';
        DICAPCheckSVstringEx(static_cast<PUMCVT*>(Cv()), &rcode, &job, &done, length, text, &overflow,
                             replacement.get(), id, message);
        // If the check fails, the text stays as it is and its own length is used, even if shorter
        // lengths were already found to overflow.
        if (rcode != 0 || done == 0)
            return own;
        if (overflow != 1)
            return length;
    }
    // The text overflowed at every length up to the limit, so the converted text from the last
    // call, made at 80 bytes, takes its place.
    text = LUMCString(replacement.get());
    return kRankTextLimit;
}

// Largest length over all rank texts, but at least 1, so the column has a width even when every
// text is empty. Lengths 5, 6, 5 and 0 give 6.
int AggPass::RankCharacterLength(TextList& names, LUMCString& text1, LUMCString& text2) const {
    int length = 1;
    for (int i = 0; i < names.GetSize(); ++i)
        length = std::max(length, RankTextLength(names.GetAt(i)));
    length = std::max(length, RankTextLength(text1));
    return std::max(length, RankTextLength(text2));
}

// Writes the positions of the column heads in the order of their levels. Any earlier content of
// order is dropped first.
void AggPass::LevelOrder(const NumberList& levels, NumberList* order) {
    order->RemoveAll();
    int at[4] = {-1, -1, -1, -1}; // the first head of each level
    for (int i = 0; i < levels.GetSize(); ++i) {
        const unsigned int level = levels.GetAt(i);
        // Levels of 4 and above are passed over, which also keeps the index inside the array; of
        // several heads on one level the first counts.
        if (level < 4 && at[level] < 0)
            at[level] = i;
    }
    auto add = [&](int position) {
        if (position >= 0)
            order->Add(static_cast<unsigned int>(position));
    };
    // Once level 3 is present, level 0 is left out: levels 0, 1, 2, 3 give positions 1, 2, 3.
    if (at[3] >= 0) {
        add(at[1]);
        add(at[2]);
        add(at[3]);
    } else if (at[2] >= 0) {
        // Level 0 goes to the front if it stands before level 1 or there is no level 1, otherwise
        // to the end. Levels 1, 0, 2 give positions 0, 2, 1, and levels 0, 1, 2 stay in order.
        const bool zeroFirst = at[0] >= 0 && (at[1] < 0 || at[0] < at[1]);
        if (zeroFirst)
            add(at[0]);
        add(at[1]);
        add(at[2]);
        if (!zeroFirst)
            add(at[0]);
    } else {
        // Without levels 2 and 3 the heads keep their own order, duplicates included: levels 1, 1,
        // 1 give 0, 1, 2.
        for (int i = 0; i < levels.GetSize(); ++i)
            order->Add(static_cast<unsigned int>(i));
    }
}

} // namespace lumz
