// The pieces of the aggregation pass's clause phases that read the collected state only: the
// post-aggregation forms of the functions, the WITH settings and the order of the label levels.
#include <algorithm>
#include <memory>

#include "aggpass_internal.h"
#include "lumcsysc.h"
#include "lumvw.h"

namespace lumz {

namespace {

inline constexpr int32_t kVersionRelaxColumns = 50200010;
inline constexpr int kRankTextLimit = 80; // bytes of a rank text in a character column

// The aggregation methods that have post-aggregation forms, with their A, R and AR forms.
struct MethodForms {
    unsigned int plain, accumulated, ratio, both;
};
constexpr MethodForms kMethodForms[] = {
    {257, 278, 275, 281}, // SUM
    {261, 279, 276, 282}, // COUNT
    {263, 280, 277, 283}, // FREQ(*)
};

KINDCPOS Position(uint32_t option) {
    return (option & 0x800) != 0 ? KINDCPOS_TAIL : KINDCPOS_HEAD;
}

// No column subtotal or total: kind 1 and a position that writes nothing.
constexpr KINDCPOS kNoPosition = static_cast<KINDCPOS>(2);

} // namespace

bool AggPass::MakeFromAndWhere(LUMCString* fromText, LUMCString* whereText) {
    LUMCString baseAlias, baseSchema, baseTable;
    TextList joinAliases, joinSchemas, joinTables, rightAliases, rightColumns, leftAliases, leftColumns;
    int joined = 0;
    if (Version() >= kVersionFieldNameEx) {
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
    if (!AttentionClear())
        return false;

    CQDESFrom from;
    from.SetCommand(baseSchema, baseTable, baseAlias);
    for (int i = 0; i < joinTables.GetSize(); ++i)
        from.SetCommand(joinSchemas.GetAt(i), joinTables.GetAt(i), joinAliases.GetAt(i));
    from.MakeCommand(*fromText);

    TextList schemas, tables;
    for (int i = 0; i < joinTables.GetSize(); ++i) {
        schemas.Add(joinSchemas.GetAt(i));
        tables.Add(joinTables.GetAt(i));
    }
    schemas.Add(baseSchema);
    tables.Add(baseTable);
    command.GetEstimate(schemas, tables, headViewIds.GetSize());

    CQDESWhere where;
    const int keys =
        std::min({leftAliases.GetSize(), leftColumns.GetSize(), rightAliases.GetSize(), rightColumns.GetSize()});
    for (int k = 0; k < keys; ++k)
        where.SetCommand(leftAliases.GetAt(k), leftColumns.GetAt(k), rightAliases.GetAt(k), rightColumns.GetAt(k));
    if (allAnd != 0) {
        for (size_t k = 0; k < conditions.size(); ++k) {
            const int at = static_cast<int>(k);
            if (at >= conditionInTable.GetSize() || conditionInTable.GetAt(at) != 1)
                continue;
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

void AggPass::SetWithOptions(CQDESWith& with, int32_t version, int fixedPosition, int fixedLevel,
                             int relaxColumns) const {
    const unsigned int rows = command.m_rowheadlevels;
    const unsigned int cols = command.m_colheadlevels;
    const bool word2Totals = (option2 & 0x20) != 0;
    const bool word2Columns = (option2 & 0x1) != 0;

    with.SetKindUnmatch(unmatched ? KINDUNMATCH_EXCLUDE_TOO : KINDUNMATCH_EXCLUDE);
    with.SetKindFdata((option & 0x2) != 0     ? KINDFDATA_SUPPLEMENT
                      : (option2 & 0x80) != 0 ? KINDFDATA_ONLY
                                              : KINDFDATA_NOSUPPLEMENT);
    with.SetKindBot(command.m_listbottom != 0 ? KINDBOT_LABEL : KINDBOT_NONE);
    if (version >= kVersionAggKind) {
        with.SetKindSub(rows > 1 && (word2Totals || (option & 0x4) != 0) ? KINDSUB_LABEL : KINDSUB_NONE);
        with.SetKindTotal(rows == 0 || word2Totals || (option & 0x8) != 0 ? KINDTOTAL_LABEL : KINDTOTAL_NONE);
        if (cols > 1 && (word2Columns || (option & 0x200) != 0))
            with.SetKindCSub(KINDCSUB_POSITION, Position(option));
        else
            with.SetKindCSub(KINDCSUB_NONE, kNoPosition);
        if (word2Columns || (option & 0x400) != 0)
            with.SetKindCTotal(KINDCTOTAL_POSITION, Position(option));
        else
            with.SetKindCTotal(KINDCTOTAL_NONE, kNoPosition);
    } else {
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

int AggPass::RankTextLength(LUMCString& text) const {
    const int own = text.GetLength();
    if (own > kRankTextLimit)
        return kRankTextLimit;
    auto replacement = std::make_unique<char[]>(LUMVW_SVSTRING_SIZE);
    char id[LUMVW_MSGID_SIZE] = {};
    char message[LUMVW_MSGTEXT_SIZE] = {};
    for (int length = own; length <= kRankTextLimit; ++length) {
        int32_t rcode = 0;
        uint32_t job = 0;
        uint32_t done = 0;
        int32_t overflow = 0;
        replacement[0] = '\0';
        DICAPCheckSVstringEx(static_cast<PUMCVT*>(Cv()), &rcode, &job, &done, length, text, &overflow,
                             replacement.get(), id, message);
        if (rcode != 0 || done == 0)
            return own;
        if (overflow != 1)
            return length;
    }
    text = LUMCString(replacement.get());
    return kRankTextLimit;
}

int AggPass::RankCharacterLength(TextList& names, LUMCString& text1, LUMCString& text2) const {
    int length = 1;
    for (int i = 0; i < names.GetSize(); ++i)
        length = std::max(length, RankTextLength(names.GetAt(i)));
    length = std::max(length, RankTextLength(text1));
    return std::max(length, RankTextLength(text2));
}

void AggPass::LevelOrder(const NumberList& levels, NumberList* order) {
    order->RemoveAll();
    int at[4] = {-1, -1, -1, -1}; // the first head of each level
    for (int i = 0; i < levels.GetSize(); ++i) {
        const unsigned int level = levels.GetAt(i);
        if (level < 4 && at[level] < 0)
            at[level] = i;
    }
    auto add = [&](int position) {
        if (position >= 0)
            order->Add(static_cast<unsigned int>(position));
    };
    if (at[3] >= 0) {
        add(at[1]);
        add(at[2]);
        add(at[3]);
    } else if (at[2] >= 0) {
        const bool zeroFirst = at[0] >= 0 && (at[1] < 0 || at[0] < at[1]);
        if (zeroFirst)
            add(at[0]);
        add(at[1]);
        add(at[2]);
        if (!zeroFirst)
            add(at[0]);
    } else {
        for (int i = 0; i < levels.GetSize(); ++i)
            order->Add(static_cast<unsigned int>(i));
    }
}

} // namespace lumz
