// The control-point lists of CQDEIDictionaryInfo over loopback: the join tree of a join-merge answer
// (3205), the points shared by the parent joins of several tables (3245) and the parent points
// (3208), with their MFC forms, refusals and failures.
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "access_test_support.h"
#include "serveraccess/dictionaryinfo.h"

namespace lumi::testing {
namespace {

using IdList = CQDEIDictionaryInfo::IdList;
using FlagList = CQDEIDictionaryInfo::FlagList;
using ShortList = CQDEIDictionaryInfo::ShortList;
using StringList = CQDEIDictionaryInfo::StringList;
using PointerList = CQDEIDictionaryInfo::PointerList;

// Each code serves twice in the tests: to register the answers of the loopback server and to pick
// out the requests it received.
constexpr uint16_t kMergeOp = 3205;
constexpr uint16_t kParentJoinOp = 3245;
constexpr uint16_t kParentOp = 3208;

// A block-chain answer: per block its record count at 312, the record length at 38 and `word` at
// 324; records of `size` bytes from `firstAt`.
AnswerRule& Chain(AnswerRule& rule, const std::vector<std::vector<std::string>>& blocks, size_t firstAt, uint32_t size,
                  uint32_t word) {
    // Each inner list becomes one answer block. An empty inner list still makes a block, with a
    // record count of 0, which is how an empty answer is sent.
    for (const auto& block : blocks) {
        std::string bytes;
        for (const auto& r : block)
            bytes += Field(r, size);
        // The block ends exactly behind its last record; three records of 96 bytes from 328 give
        // 616 bytes.
        rule.Block(static_cast<uint32_t>(firstAt + bytes.size())).I16(40, 0).I16(34, 0);
        // The record length and the count of this block alone are 16-bit fields, while `word` is
        // written to each block alike.
        rule.I16(38, static_cast<int16_t>(size)).I16(312, static_cast<int16_t>(block.size())).U32(324, word);
        rule.Bytes(firstAt, bytes);
    }
    return rule;
}

StringList Strings(const std::vector<std::string>& texts) {
    StringList out;
    for (const std::string& t : texts)
        out.Add(LUMCString(t.c_str()));
    return out;
}

// ---- the join tree ------------------------------------------------------------------------------

struct Merge {
    // Declared first so that a case can be written as {A, B}, A leading to B. A next id of 0 ends
    // the chain.
    uint32_t id, next;
    uint32_t root = 0, pass = 0;
    // Built from the id, which must therefore be declared before it. Changing the id of a finished
    // Merge would not change its name or second id.
    std::string name = "P" + std::to_string(id);
    uint32_t kind = 2, dictionary = 1, marker = 0, dataType = 1, serverType = 1, second = 1000 + id;
};
// The values stand in the order in which DICAPGetViewJoinMerge returns them. Five numbers, a
// 52-byte name and six more numbers make 20 + 52 + 24 = 96 bytes, the length given to Chain. The
// 77 fills a number that GetAdminPointJoin reads but does not pass on.
std::string MergeRecord(const Merge& m) {
    std::string r = Le32(m.root) + Le32(m.kind) + Le32(77) + Le32(m.dictionary) + Le32(m.id) + Field(m.name, 52);
    for (uint32_t v : {m.marker, m.dataType, m.serverType, m.next, m.second, m.pass})
        r += Le32(v);
    return r;
}
// One answer step: the records in blocks of `perBlock`.
AnswerRule& MergeAnswer(AnswerRule& rule, const std::vector<Merge>& records, size_t perBlock = 3) {
    // Starts with one block already present, so that no records still give one empty answer block.
    std::vector<std::vector<std::string>> blocks(1);
    for (const Merge& m : records) {
        // A new block is opened only when another record needs it: four records make blocks of
        // three and one, and exactly three leave no empty block behind.
        if (blocks.back().size() == perBlock)
            blocks.emplace_back();
        blocks.back().push_back(MergeRecord(m));
    }
    // The word at 324 holds the total over all blocks, in contrast to the count per block at 312.
    return Chain(rule, blocks, 328, 96, static_cast<uint32_t>(records.size()));
}

struct JoinRows {
    IdList ids, dictionary, types, levels, vias, seconds;
    StringList names;
    FlagList icons, markers, recordDates;
    ShortList kinds;
    JoinRows() {
        // Marks, so that the emptying shows.
        ids.Add(99);
        names.Add(LUMCString("stale"));
        levels.Add(99);
    }
    int Call(CQDEIDictionaryInfo& info, void* cv, CQDEDRegisterMessage* messages, const StringList& tables) {
        return info.GetAdminPointJoin(cv, messages, tables, &ids, &names, &icons, &dictionary, &markers, &types, &kinds,
                                      &levels, &vias, &seconds, &recordDates);
    }
    // (id, level, via) per row.
    std::vector<std::tuple<unsigned long, unsigned long, unsigned long>> Walk() const {
        // Puts the three columns that the walk decides side by side, so that a whole tree compares
        // in one step.
        std::vector<std::tuple<unsigned long, unsigned long, unsigned long>> out;
        for (int i = 0; i < ids.GetSize(); ++i)
            out.emplace_back(ids.GetAt(i), levels.GetAt(i), vias.GetAt(i));
        return out;
    }
    // Sizes cannot be negative, so the sum is zero only if every list is empty.
    bool AllEmpty() const {
        return ids.GetSize() + dictionary.GetSize() + types.GetSize() + levels.GetSize() + vias.GetSize() +
                   seconds.GetSize() + names.GetSize() + icons.GetSize() + markers.GetSize() + recordDates.GetSize() +
                   kinds.GetSize() ==
               0;
    }
};

// Each test has its own object, but calls within a test share it, so link or walk lists left over
// from one answer would show in the next.
class PointJoinTest : public AccessTest {
protected:
    CQDEIDictionaryInfo info_;
    // One name with a dot and one without, to cover both ways of splitting.
    StringList tables_ = Strings({"S1.T1", "T2"});
};

TEST_F(PointJoinTest, TablesGoAsSchemaAndTablePairsAndAnEmptyAnswerGivesNoRow) {
    AnswerRule merge("merge", kMergeOp);
    MergeAnswer(merge, {});
    StartServer(merge.str());
    // Counted once the server is up and compared again after the call, so that a segment left open
    // by the answer shows.
    const uint64_t live = LiveSegments();
    JoinRows rows;
    EXPECT_EQ(rows.Call(info_, cv(), &messages_, tables_), 1);
    EXPECT_TRUE(rows.AllEmpty());
    // The request holds the table count at 324 and then 80 bytes per table from 328, which makes
    // 328 + 160 bytes for two tables.
    EXPECT_EQ(BlocksOf(kMergeOp).at(0),
              RequestBlock(kMergeOp, 328 + 160,
                           {{324, Le32(2) + Field("S1", 40) + Field("T1", 40) + Field("T2", 40) + Field("", 40)}}))
        << "without a dot the name is the schema";
    EXPECT_EQ(LiveSegments(), live) << "the answer is closed";
    EXPECT_EQ(Message(), "");
}

TEST_F(PointJoinTest, TheWalkGivesRowsPerReachingAndRecord) {
    using Row = std::tuple<unsigned long, unsigned long, unsigned long>;
    constexpr uint32_t A = 101, B = 102, C = 103, D = 104, X = 109;
    struct Case {
        const char* what;
        std::vector<Merge> records;
        std::vector<Row> rows;
    };
    // The pass mark lets the walk go through A without keeping it, so B takes A's place at level 0
    // with via point 0.
    Merge passedA{A, B};
    passedA.pass = 1;
    // A root mark of 1 keeps A from starting a walk and from giving rows. In its case X still
    // leads to A, but only X appears.
    Merge rootA{A, 0};
    rootA.root = 1;
    // The expected rows are (id, level, via). In the case with two records of A, each of the two
    // walks visits A, B and C, and each visit of A gives a row for both of its records, hence four
    // rows per walk.
    const std::vector<Case> cases = {
        {"a chain", {{A, B}, {B, C}, {C, 0}}, {{A, 0, 0}, {B, 1, A}, {C, 2, B}}},
        {"two records of A: it starts twice and has two rows at each reaching",
         {{A, B}, {A, C}, {B, 0}, {C, 0}},
         {{A, 0, 0}, {A, 0, 0}, {B, 1, A}, {C, 1, A}, {A, 0, 0}, {A, 0, 0}, {B, 1, A}, {C, 1, A}}},
        {"A passed through", {passedA, {B, C}, {C, 0}}, {{B, 0, 0}, {C, 1, B}}},
        {"a root-marked record gives no row", {{X, A}, rootA}, {{X, 0, 0}}},
        {"a point that is only a next point gives no row", {{A, D}}, {{A, 0, 0}}},
        {"a cycle has no start point", {{A, B}, {B, A}}, {}},
        {"a cycle below a start point ends", {{X, A}, {A, B}, {B, A}}, {{X, 0, 0}, {A, 1, X}, {B, 2, A}}},
    };
    AnswerRule merge("merge", kMergeOp);
    // The answers are queued as successive steps of one rule, so the calls below must run through
    // the cases in the same order.
    for (const Case& c : cases)
        MergeAnswer(merge, c.records).Then();
    StartServer(merge.str());
    const uint64_t live = LiveSegments();
    for (const Case& c : cases) {
        JoinRows rows;
        EXPECT_EQ(rows.Call(info_, cv(), &messages_, tables_), 1) << c.what;
        EXPECT_EQ(rows.Walk(), c.rows) << c.what;
        EXPECT_EQ(LiveSegments(), live) << c.what;
    }
    EXPECT_EQ(Message(), "");
}

TEST_F(PointJoinTest, RowsCarryTheRecordsConvertedAttributes) {
    // 201 leads to 202, and 203 stands alone as a second start point. The rows therefore come out
    // as 201, 202, 203, the order in which the expected columns are written.
    Merge a{201, 202};
    a.kind = 1;
    a.dictionary = 2;
    a.marker = 1;
    a.dataType = 28;
    a.serverType = 74;
    a.name = "REGION";
    // Its data type code differs from that of the first record. Both are expected as data type 2,
    // but only the first has the record-date flag.
    Merge b{202, 0};
    b.kind = 3;
    b.dataType = 27;
    b.serverType = 9;
    Merge odd{203, 0}; // codes the dictionary does not send
    odd.kind = 7;
    odd.dictionary = 5;
    AnswerRule merge("merge", kMergeOp);
    MergeAnswer(merge, {a, b, odd});
    StartServer(merge.str());
    JoinRows rows;
    ASSERT_EQ(rows.Call(info_, cv(), &messages_, tables_), 1) << Message();
    EXPECT_EQ(Values(rows.ids), (std::vector<unsigned long>{201, 202, 203}));
    EXPECT_EQ(Texts(rows.names), (std::vector<std::string>{"REGION", "P202", "P203"}));
    EXPECT_EQ(Values(rows.icons), (std::vector<unsigned long>{1, 2, 0}));
    // Unknown dictionary and icon codes are expected as 0 instead of being passed through or
    // refused.
    EXPECT_EQ(Values(rows.dictionary), (std::vector<unsigned long>{2, 1, 0}));
    EXPECT_EQ(Values(rows.markers), (std::vector<unsigned long>{1, 0, 0}));
    EXPECT_EQ(Values(rows.types), (std::vector<unsigned long>{2, 2, 1}));
    EXPECT_EQ(Values(rows.recordDates), (std::vector<unsigned long>{1, 0, 0}));
    EXPECT_EQ(Values(rows.kinds), (std::vector<unsigned long>{11, 10, 4}));
    // The second ids are handed on unchanged; the default is 1000 plus the id.
    EXPECT_EQ(Values(rows.seconds), (std::vector<unsigned long>{1201, 1202, 1203}));
}

// Covers both a deep walk and an answer spread over many blocks: 5000 records at 250 per block
// make 20 blocks, with links that cross from one block to the next.
TEST_F(PointJoinTest, AChainFiveThousandDeepOverManyBlocks) {
    constexpr uint32_t kDepth = 5000;
    std::vector<Merge> records;
    for (uint32_t i = 1; i <= kDepth; ++i)
        records.push_back({1000 + i, i == kDepth ? 0 : 1001 + i});
    AnswerRule merge("merge", kMergeOp);
    MergeAnswer(merge, records, 250);
    StartServer(merge.str());
    JoinRows rows;
    ASSERT_EQ(rows.Call(info_, cv(), &messages_, tables_), 1) << Message();
    ASSERT_EQ(rows.ids.GetSize(), static_cast<int>(kDepth));
    // The ids run from 1001 to 6000, so the last row is point 6000 at level 4999, reached from
    // 5999.
    EXPECT_EQ(rows.Walk().back(), std::make_tuple(1000ul + kDepth, kDepth - 1ul, 999ul + kDepth));
}

TEST_F(PointJoinTest, FailuresRegisterAndLeaveTheRowsEmpty) {
    AnswerRule merge("merge", kMergeOp);
    // The first step fails the open of the first call. The next step, with the incomplete block,
    // answers the second call, whose open succeeds and whose read fails.
    merge.Answer(400).ServerError(8, "LUM00008E", "no joins").Then();
    // A second block that announces two records but holds one.
    merge.Block(328 + 96).I16(34, 0).I16(38, 96).I16(312, 1).U32(324, 3).Bytes(328, MergeRecord({301, 0}));
    merge.Block(328 + 96).I16(34, 0).I16(38, 96).I16(312, 2).Bytes(328, MergeRecord({302, 0}));
    StartServer(merge.str());
    const uint64_t live = LiveSegments();
    JoinRows rows;
    EXPECT_EQ(rows.Call(info_, cv(), &messages_, tables_), 0);
    EXPECT_TRUE(rows.AllEmpty());
    EXPECT_EQ(Message(), "LUM00008E\nno joins");
    // Cleared so that the message checked below can only come from the second call.
    messages_.ClearMessage();
    JoinRows more;
    EXPECT_EQ(more.Call(info_, cv(), &messages_, tables_), 0);
    EXPECT_TRUE(more.AllEmpty()) << "a failed read leaves no row";
    EXPECT_NE(Message(), "");
    EXPECT_EQ(LiveSegments(), live) << "closed after the failed read";
}

TEST_F(PointJoinTest, NamesTooLongForTheirFieldsSendNothing) {
    StartServer();
    // Forty characters fill the field and leave no room for the NUL, so this is the shortest name
    // that is refused.
    const std::string name40(40, 'N');
    // Too long as the schema, as the table, and without a dot, where the whole name counts as the
    // schema. The fitting name S.T stands before it each time, so the refusal must cover the whole
    // call.
    for (const std::string& name : {name40 + ".T", "S." + name40, name40}) {
        JoinRows rows;
        EXPECT_EQ(rows.Call(info_, cv(), &messages_, Strings({"S.T", name})), 0) << name;
        EXPECT_TRUE(rows.AllEmpty());
    }
    EXPECT_TRUE(DictionaryBlocks().empty());
    // A refusal is reported by the return value alone.
    EXPECT_EQ(Message(), "");
}

TEST_F(PointJoinTest, TheMfcFormFillsOnSuccessAndStaysEmptyOnFailure) {
    AnswerRule merge("merge", kMergeOp);
    // The first call succeeds and the second fails. The second runs on the arrays filled by the
    // first, so it also shows that a failure leaves no old rows behind.
    MergeAnswer(merge, {{401, 402}, {402, 0}}).Then();
    merge.Answer(400).ServerError(8, "LUM00008E", "no joins");
    StartServer(merge.str());
    CStringArray tables;
    tables.Add(CString("S1.T1"));
    CDWordArray ids, dictionary, types, levels, vias, seconds;
    CStringArray names;
    CUIntArray icons, markers, recordDates;
    CWordArray kinds;
    // A stale entry; had it stayed, the size check after the first call would find three ids.
    ids.Add(5);
    const auto call = [&] {
        return info_.GetAdminPointJoin(cv(), &messages_, tables, &ids, &names, &icons, &dictionary, &markers, &types,
                                       &kinds, &levels, &vias, &seconds, &recordDates);
    };
    ASSERT_EQ(call(), 1) << Message();
    ASSERT_EQ(ids.GetSize(), 2);
    EXPECT_EQ(ids.GetAt(1), 402u);
    EXPECT_EQ(levels.GetAt(1), 1u);
    EXPECT_EQ(vias.GetAt(1), 401u);
    EXPECT_STREQ(names.GetAt(0), "P401");
    EXPECT_EQ(kinds.GetSize(), 2);
    EXPECT_EQ(call(), 0);
    EXPECT_EQ(ids.GetSize() + names.GetSize() + levels.GetSize() + kinds.GetSize() + recordDates.GetSize(), 0);
}

// ---- the points above tables --------------------------------------------------------------------

struct ParentJoin {
    // The id also forms the default route, name and raw number, so an expected value such as
    // ROUTE1 or 501 shows which record it came from.
    uint32_t id;
    std::string route = "ROUTE" + std::to_string(id);
    uint32_t skip = 0;
    uint32_t kind = 2, dictionary = 1, marker = 0, dataType = 1, serverType = 1, raw = 500 + id;
};
// The record is 248 bytes long: four numbers, the route at 16, the name at 96, three more numbers
// from 148, a number at 160 left zero, an unused text at 164 and the skip mark at 244.
std::string ParentJoinRecord(const ParentJoin& p) {
    std::string r(248, '\0');
    r = Put32(r, 0, p.kind);
    r = Put32(r, 4, p.raw);
    r = Put32(r, 8, p.dictionary);
    r = Put32(r, 12, p.id);
    r.replace(16, 80, Field(p.route, 80));
    r.replace(96, 52, Field("N" + std::to_string(p.id), 52));
    r = Put32(r, 148, p.marker);
    r = Put32(r, 152, p.dataType);
    r = Put32(r, 156, p.serverType);
    r.replace(164, 80, Field("UNUSED", 80));
    return Put32(r, 244, p.skip);
}
// The parent joins of `table`: one rule that answers the requests naming it.
std::string ParentJoinRule(const std::string& table, const std::vector<ParentJoin>& records) {
    AnswerRule rule("pj_" + table, kParentJoinOp);
    // The table field follows the 40-byte schema field that begins at 324. The schema is not
    // compared, so S.T1 and a bare T1 get the same answer.
    rule.Match(364, Field(table, 40));
    std::vector<std::string> bytes;
    for (const ParentJoin& p : records)
        bytes.push_back(ParentJoinRecord(p));
    return Chain(rule, {bytes}, 328, 248, static_cast<uint32_t>(records.size())).str();
}

struct PathRows {
    IdList ids, dictionary, types, raw, further1, further2;
    StringList names, pathNames;
    PointerList routes;
    FlagList icons, markers, recordDates;
    ShortList kinds;
    // A mark that must survive, since the engine form for several paths leaves its further lists
    // as they were passed.
    PathRows() { further1.Add(7); }
    // The route lists of a successful call belong to the caller, so the helper deletes them when
    // it goes out of scope.
    ~PathRows() { DeleteRoutes(); }
    void DeleteRoutes() {
        for (void* p : routes)
            delete static_cast<StringList*>(p);
        routes.RemoveAll();
    }
    int Call(CQDEIDictionaryInfo& info, void* cv, CQDEDRegisterMessage* messages, const std::vector<std::string>& texts,
             const std::vector<std::string>& paths) {
        // Must come before the call, because the method empties the pointer list without deleting
        // what an earlier call put there.
        DeleteRoutes();
        return info.GetAdminPointJoinFromPathName(cv, messages, 42, Strings(texts), Strings(paths), &ids, &names,
                                                  &routes, &icons, &dictionary, &markers, &types, &kinds, &raw,
                                                  &further1, &further2, &recordDates, &pathNames);
    }
    std::vector<std::vector<std::string>> Routes() const {
        std::vector<std::vector<std::string>> out;
        for (void* p : routes)
            out.push_back(Texts(*static_cast<StringList*>(p)));
        return out;
    }
    // Returns the common number of rows, or -1 if one of the lists has a different length. The
    // further lists are left out because they take no rows.
    int Rows() const {
        const int n = ids.GetSize();
        for (int size : {names.GetSize(), routes.GetSize(), icons.GetSize(), dictionary.GetSize(), markers.GetSize(),
                         types.GetSize(), kinds.GetSize(), raw.GetSize(), recordDates.GetSize(), pathNames.GetSize()})
            if (size != n)
                return -1; // not parallel
        return n;
    }
};

class PathNameTest : public PointJoinTest {};

TEST_F(PathNameTest, RowsKeepTheCommonBeginningOfAllPaths) {
    // The points per table are T1 (1, 2, 3), T2 (1, 2, 4), T3 (1, 2), T4 (5) and T5 none. The
    // calls below combine them so that the rows end at a difference, at the end of the shorter
    // list, or at once.
    StartServer(ParentJoinRule("T1", {{1}, {2}, {3}}) + ParentJoinRule("T2", {{1}, {2}, {4}}) +
                ParentJoinRule("T3", {{1}, {2}}) + ParentJoinRule("T4", {{5}}) + ParentJoinRule("T5", {}));
    PathRows rows;
    EXPECT_EQ(rows.Call(info_, cv(), &messages_, {"a", "b"}, {"S.T1", "S.T2"}), 1) << Message();
    EXPECT_EQ(Values(rows.ids), (std::vector<unsigned long>{1, 2}));
    EXPECT_EQ(rows.Rows(), 2);
    // One route per path in each row. A route depends only on the point id in these records, so
    // both entries of a row have the same text.
    EXPECT_EQ(rows.Routes(), (std::vector<std::vector<std::string>>{{"ROUTE1", "ROUTE1"}, {"ROUTE2", "ROUTE2"}}));
    // The second path adds no name of its own; each row keeps the name of the first.
    EXPECT_EQ(Texts(rows.pathNames), (std::vector<std::string>{"S.T1", "S.T1"}));
    EXPECT_EQ(Values(rows.raw), (std::vector<unsigned long>{501, 502}));
    EXPECT_EQ(Values(rows.further1), (std::vector<unsigned long>{7})) << "left as passed";

    EXPECT_EQ(rows.Call(info_, cv(), &messages_, {"a", "b"}, {"S.T1", "S.T3"}), 1);
    EXPECT_EQ(Values(rows.ids), (std::vector<unsigned long>{1, 2})) << "(1, 2, 3) and (1, 2)";
    EXPECT_EQ(rows.Rows(), 2);
    EXPECT_EQ(rows.Call(info_, cv(), &messages_, {"a", "b"}, {"S.T3", "S.T1"}), 1);
    EXPECT_EQ(Values(rows.ids), (std::vector<unsigned long>{1, 2})) << "(1, 2) and (1, 2, 3)";
    // After the second path nothing is left in common, yet the third is still read and must not
    // bring rows back.
    EXPECT_EQ(rows.Call(info_, cv(), &messages_, {"a", "b", "c"}, {"S.T3", "S.T4", "S.T1"}), 1);
    EXPECT_EQ(rows.Rows(), 0) << "(1, 2) and (5) share nothing";

    // The request count shows that an empty first path stops the method before S.T1 is asked for.
    const size_t before = BlocksOf(kParentJoinOp).size();
    EXPECT_EQ(rows.Call(info_, cv(), &messages_, {"a", "b"}, {"S.T5", "S.T1"}), 1);
    EXPECT_EQ(rows.Rows(), 0) << "a path without points";
    EXPECT_EQ(BlocksOf(kParentJoinOp).size(), before + 1) << "ends the method at once";
    // Here the rows of T1 already own route lists when the empty path arrives, so they have to be
    // deleted on a return of 1.
    EXPECT_EQ(rows.Call(info_, cv(), &messages_, {"a", "b"}, {"S.T1", "S.T5"}), 1);
    EXPECT_EQ(rows.Rows(), 0) << "its route lists are deleted (asan)";

    // T4 shares no point with T1, so two remaining rows prove that the third path was not used.
    EXPECT_EQ(rows.Call(info_, cv(), &messages_, {"a", "b"}, {"S.T1", "S.T2", "S.T4"}), 1);
    EXPECT_EQ(rows.Rows(), 2) << "two texts and three paths: two pairs";
    EXPECT_EQ(Message(), "");
}

TEST_F(PathNameTest, OnePathSendsItsNamesAndSkipsMarkedRecords) {
    // Stands between two records that give rows, so a skip that left one list a row longer would
    // shift the values after it.
    ParentJoin skipped{12};
    skipped.skip = 1;
    ParentJoin converted{13};
    converted.kind = 1;
    converted.dataType = 28;
    converted.serverType = 74;
    converted.marker = 1;
    StartServer(ParentJoinRule("T2", {{11}, skipped, converted}));
    IdList ids, dictionary, types, raw, further1, further2;
    StringList names, routes;
    FlagList icons, markers, recordDates;
    ShortList kinds;
    // Both further lists are marked because the form for one path empties them, unlike the form
    // for several paths.
    further1.Add(3);
    further2.Add(4);
    EXPECT_EQ(info_.GetAdminPointJoinFromOnePathName(cv(), &messages_, 42, LUMCString("THE TEXT"), LUMCString("T2"),
                                                     &ids, &names, &routes, &icons, &dictionary, &markers, &types,
                                                     &kinds, &raw, &further1, &further2, &recordDates),
              1)
        << Message();
    // From 324 the request holds 40 bytes of schema, 40 of table, the start point in 4 and the
    // text in 80, which ends it at 488.
    EXPECT_EQ(
        BlocksOf(kParentJoinOp).at(0),
        RequestBlock(kParentJoinOp, 488, {{324, Field("", 40) + Field("T2", 40) + Le32(42) + Field("THE TEXT", 80)}}))
        << "without a dot the name is the table";
    EXPECT_EQ(Values(ids), (std::vector<unsigned long>{11, 13}));
    EXPECT_EQ(Texts(routes), (std::vector<std::string>{"ROUTE11", "ROUTE13"}));
    EXPECT_EQ(Texts(names), (std::vector<std::string>{"N11", "N13"}));
    EXPECT_EQ(Values(icons), (std::vector<unsigned long>{3, 1}));
    EXPECT_EQ(Values(types), (std::vector<unsigned long>{1, 2}));
    EXPECT_EQ(Values(recordDates), (std::vector<unsigned long>{0, 1}));
    EXPECT_EQ(Values(kinds), (std::vector<unsigned long>{4, 11}));
    EXPECT_EQ(Values(markers), (std::vector<unsigned long>{0, 1}));
    EXPECT_EQ(Values(raw), (std::vector<unsigned long>{511, 513}));
    EXPECT_EQ(further1.GetSize() + further2.GetSize(), 0) << "emptied";
}

TEST_F(PathNameTest, FailuresAndRefusals) {
    AnswerRule broken("pj_T9", kParentJoinOp);
    broken.Match(364, Field("T9", 40));
    // Two records announced, one there: the first is read, the second fails.
    broken.Block(328 + 248).I16(34, 0).I16(38, 248).I16(312, 2).U32(324, 2).Bytes(328, ParentJoinRecord({21}));
    StartServer(ParentJoinRule("T1", {{1}, {2}}) + broken.str());
    const uint64_t live = LiveSegments();
    IdList ids, dictionary, types, raw, further1, further2;
    StringList names, routes;
    FlagList icons, markers, recordDates;
    ShortList kinds;
    // An empty text passes the length check, so this 0 comes from the broken answer and not from a
    // refusal.
    EXPECT_EQ(info_.GetAdminPointJoinFromOnePathName(cv(), &messages_, 42, LUMCString(""), LUMCString("S.T9"), &ids,
                                                     &names, &routes, &icons, &dictionary, &markers, &types, &kinds,
                                                     &raw, &further1, &further2, &recordDates),
              0);
    EXPECT_EQ(Values(ids), (std::vector<unsigned long>{21})) << "the rows before the failure stay";
    EXPECT_NE(Message(), "");
    messages_.ClearMessage();

    // T1 is read completely and its rows hold route lists before T9 fails, so the failure has
    // something to delete.
    PathRows rows;
    EXPECT_EQ(rows.Call(info_, cv(), &messages_, {"a", "b"}, {"S.T1", "S.T9"}), 0);
    EXPECT_EQ(rows.Rows(), 0) << "every output emptied, the route lists deleted (asan)";
    EXPECT_EQ(Values(rows.further1), (std::vector<unsigned long>{7}));
    EXPECT_NE(Message(), "");
    messages_.ClearMessage();
    EXPECT_EQ(LiveSegments(), live);

    // The count taken here lets the check below cover three refused calls and one accepted call
    // together.
    const size_t sent = DictionaryBlocks().size();
    const std::string long40(40, 'L');
    // In each of the three refused calls the fault lies in the second pair: a long table, a long
    // schema, then a text of 80 characters. The first pair would be sent if the pairs were checked
    // one at a time.
    EXPECT_EQ(rows.Call(info_, cv(), &messages_, {"a", "b"}, {"S.T1", "S." + long40}), 0);
    EXPECT_EQ(rows.Call(info_, cv(), &messages_, {"a", "b"}, {"S.T1", long40 + ".T"}), 0);
    EXPECT_EQ(rows.Call(info_, cv(), &messages_, {"a", std::string(80, 'x')}, {"S.T1", "S.T1"}), 0);
    EXPECT_EQ(rows.Call(info_, cv(), &messages_, {std::string(79, 'x')}, {"S.T1"}), 1) << "79 characters fit";
    EXPECT_EQ(DictionaryBlocks().size(), sent + 1) << "a refused pair sends nothing, not even the pairs before it";
    EXPECT_EQ(Message(), "");
}

TEST_F(PathNameTest, TheMfcFormHandsOutRouteArraysTheCallerDeletes) {
    StartServer(ParentJoinRule("T1", {{1}, {2}, {3}}) + ParentJoinRule("T2", {{1}, {2}, {4}}));
    CStringArray texts, paths, names, pathNames;
    texts.Add(CString("a"));
    texts.Add(CString("b"));
    paths.Add(CString("S.T1"));
    paths.Add(CString("S.T2"));
    CDWordArray ids, dictionary, types, raw, further1, further2;
    CPtrArray routes;
    CUIntArray icons, markers, recordDates;
    CWordArray kinds;
    // Marked to show the difference from the engine form: the MFC form empties the further arrays.
    further1.Add(9);
    ASSERT_EQ(info_.GetAdminPointJoinFromPathName(cv(), &messages_, 42, texts, paths, &ids, &names, &routes, &icons,
                                                  &dictionary, &markers, &types, &kinds, &raw, &further1, &further2,
                                                  &recordDates, &pathNames),
              1)
        << Message();
    ASSERT_EQ(routes.GetSize(), 2);
    // The arrays are created by the call and owned by the caller. They must be deleted as
    // CStringArray, since the pointer array does not know their type.
    for (int i = 0; i < routes.GetSize(); ++i) {
        auto* rowRoutes = static_cast<CStringArray*>(routes.GetAt(i));
        ASSERT_EQ(rowRoutes->GetSize(), 2);
        // Entry 1 is the route from the second path, S.T2.
        EXPECT_STREQ(rowRoutes->GetAt(1), i == 0 ? "ROUTE1" : "ROUTE2");
        delete rowRoutes;
    }
    EXPECT_EQ(ids.GetAt(1), 2u);
    EXPECT_STREQ(pathNames.GetAt(1), "S.T1");
    EXPECT_EQ(further1.GetSize(), 0) << "the further lists are always left empty";
}

// ---- the parent points --------------------------------------------------------------------------

struct Parent {
    uint32_t id;
    // With 1 the point gives no row and is asked for its own parents instead.
    uint32_t expansion = 0;
    uint32_t dictionary = 1, kind = 2, marker = 0, dataType = 1, serverType = 1;
};
std::string ParentRecord(const Parent& p) {
    std::string r(732, '\0');
    // Dictionary type and kind share one number on the wire: the defaults 1 and 2 are sent as 12,
    // and 2 and 1 as 21. GetParentPoint receives them as two separate values.
    r = Put32(r, 0, p.dictionary * 10 + p.kind);
    r = Put32(r, 4, p.id);
    r.replace(8, 52, Field("PARENT" + std::to_string(p.id), 52));
    r = Put32(r, 380, p.marker);
    r = Put32(r, 384, p.dataType);
    r = Put32(r, 388, p.serverType);
    r = Put32(r, 656, 1);
    r = Put32(r, 660, 1);
    // Reaches GetParentPoint as tail[2], the value that decides between a row and a queued point.
    r = Put32(r, 664, p.expansion);
    return r;
}
// The parents of `of`: one view-list answer.
std::string ParentRule(uint32_t of, const std::vector<Parent>& parents) {
    AnswerRule rule("parents_" + std::to_string(of), kParentOp);
    // The rule answers only requests for this point id, so each expanded point needs a rule of its
    // own.
    rule.Match(328, Le32(of));
    std::string bytes;
    for (const Parent& p : parents)
        bytes += ParentRecord(p);
    // The records start at 324 here, four bytes earlier than in the two join answers, and the
    // count is written at both 34 and 312.
    rule.Block(static_cast<uint32_t>(324 + bytes.size())).I16(40, 0).I16(34, static_cast<int16_t>(parents.size()));
    rule.I16(38, 732).I16(312, static_cast<int16_t>(parents.size())).Bytes(324, bytes);
    return rule.str();
}

struct ParentRows {
    StringList names;
    FlagList icons, markers, recordDates;
    IdList ids, types, dictionary;
    ShortList kinds;
    int Call(CQDEIDictionaryInfo& info, void* cv, CQDEDRegisterMessage* messages, uint32_t id) {
        // A stale id before every call, so that the checks also notice an output that was not
        // emptied.
        ids.Add(99);
        return info.GetParentPoint(cv, messages, id, &names, &icons, &ids, &markers, &types, &kinds, &dictionary,
                                   &recordDates);
    }
};

// Reads the point ids back from the requests in the order sent. Only the two low bytes are taken,
// which is enough for ids below 65536.
std::vector<uint32_t> Asked(const std::vector<std::string>& blocks) {
    std::vector<uint32_t> out;
    for (const std::string& b : blocks)
        out.push_back(static_cast<uint8_t>(b[328]) | static_cast<uint8_t>(b[329]) << 8);
    return out;
}

TEST_F(PointJoinTest, ParentPointsFollowTheExpandedPointsInQueueOrder) {
    // Marked for expansion: 501 gives no row, and its parents 503 and 504 are read later.
    Parent p1{501, 1};
    Parent p2{502};
    p2.kind = 1;
    p2.dictionary = 2;
    p2.dataType = 28;
    p2.serverType = 9;
    p2.marker = 1;
    // 504 is expanded in turn and leads to 505. The rows of a list come before those of the points
    // it queued, which gives 502, 503, 505; the unmarked points are not asked for.
    StartServer(ParentRule(500, {p1, p2}) + ParentRule(501, {{503}, {504, 1}}) + ParentRule(504, {{505}}));
    ParentRows rows;
    ASSERT_EQ(rows.Call(info_, cv(), &messages_, 500), 1) << Message();
    EXPECT_EQ(Values(rows.ids), (std::vector<unsigned long>{502, 503, 505}));
    EXPECT_EQ(Texts(rows.names), (std::vector<std::string>{"PARENT502", "PARENT503", "PARENT505"}));
    EXPECT_EQ(Asked(BlocksOf(kParentOp)), (std::vector<uint32_t>{500, 501, 504}));
    EXPECT_EQ(BlocksOf(kParentOp).at(0), RequestBlock(kParentOp, 336, {{328, Le32(500)}}));
    // Row 0 is 502, the record with its own codes; row 1 is 503 with the defaults.
    EXPECT_EQ(rows.icons.GetAt(0), 1u);
    EXPECT_EQ(rows.dictionary.GetAt(0), 2u);
    EXPECT_EQ(rows.types.GetAt(0), 2u);
    EXPECT_EQ(rows.recordDates.GetAt(0), 1u);
    EXPECT_EQ(rows.kinds.GetAt(0), 10u);
    EXPECT_EQ(rows.markers.GetAt(0), 1u);
    EXPECT_EQ(rows.icons.GetAt(1), 3u);
}

TEST_F(PointJoinTest, AParentRelationBackToAnAncestorEnds) {
    // 600 -> 601 (expanded) -> 600 and 601 again (both ancestors) and 602; 602's entry asks nothing more.
    StartServer(ParentRule(600, {{601, 1}}) + ParentRule(601, {{600, 1}, {601, 1}, {602}}));
    ParentRows rows;
    ASSERT_EQ(rows.Call(info_, cv(), &messages_, 600), 1) << Message();
    EXPECT_EQ(Values(rows.ids), (std::vector<unsigned long>{602}));
    // Each point is requested once. Without the ancestor test 601 would queue itself and 600
    // again, and the requests would not stop.
    EXPECT_EQ(Asked(BlocksOf(kParentOp)), (std::vector<uint32_t>{600, 601}));
}

TEST_F(PointJoinTest, AFailingParentListEmptiesTheRows) {
    AnswerRule failing("failing", kParentOp);
    failing.Match(328, Le32(701)).Answer(400).ServerError(8, "LUM00008E", "no parents");
    // 702 gives a row before the list of 701 fails, so empty outputs show that rows already
    // gathered are discarded.
    StartServer(ParentRule(700, {{702}, {701, 1}}) + failing.str());
    ParentRows rows;
    EXPECT_EQ(rows.Call(info_, cv(), &messages_, 700), 0);
    EXPECT_EQ(rows.ids.GetSize() + rows.names.GetSize() + rows.kinds.GetSize() + rows.recordDates.GetSize(), 0);
    EXPECT_EQ(Message(), "LUM00008E\nno parents");

    CStringArray names;
    CUIntArray icons, markers, recordDates;
    CDWordArray ids, types, dictionary;
    CWordArray kinds;
    // A stale id, so the empty result below shows that the MFC form clears its arrays on failure
    // too.
    ids.Add(1);
    EXPECT_EQ(info_.GetParentPoint(cv(), &messages_, 700, &names, &icons, &ids, &markers, &types, &kinds, &dictionary,
                                   &recordDates),
              0);
    EXPECT_EQ(ids.GetSize() + names.GetSize(), 0) << "the MFC form stays empty on 0";
}

TEST_F(PointJoinTest, TheMfcParentForm) {
    StartServer(ParentRule(800, {{801}, {802}}));
    CStringArray names;
    CUIntArray icons, markers, recordDates;
    CDWordArray ids, types, dictionary;
    CWordArray kinds;
    // A stale name; if it were kept, the size would be 3 and PARENT801 would not come first.
    names.Add(CString("stale"));
    ASSERT_EQ(info_.GetParentPoint(cv(), &messages_, 800, &names, &icons, &ids, &markers, &types, &kinds, &dictionary,
                                   &recordDates),
              1);
    ASSERT_EQ(names.GetSize(), 2);
    EXPECT_STREQ(names.GetAt(0), "PARENT801");
    EXPECT_EQ(ids.GetAt(1), 802u);
    EXPECT_EQ(kinds.GetAt(1), 4u);
}

} // namespace
} // namespace lumi::testing
