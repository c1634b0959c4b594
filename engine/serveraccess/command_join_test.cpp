// CQDEICommand's join information over loopback: the base table taken from records of kind 1 (a
// later one replacing it), joined tables and keys in order, all ten outputs cleared by a failure,
// the extended list's FROM text (also from an answer of no tables), and the MFC forms that write
// nothing after a failure.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ana_answer_rules.h"
#include "lumcmfc_convert.h"
#include "select_test_support.h"

namespace lumi::testing {
namespace {

using lumvw::testing::SingleBlockAnswer;
using TextList = CQDEICommand::TextList;

// The first two codes belong to the plain form. The extended form asks for its tables with the
// third but still reads its keys with kKeysOp.
constexpr uint16_t kTablesOp = 1413, kKeysOp = 1414, kTablesExOp = 3264;

std::string Table(const char* schema, const char* table, const char* relation, uint32_t kind) {
    // Three names of 40 bytes and a 4-byte kind make the 124 bytes given as record size in the
    // tests. The schema comes first here, while GetJoinInfo's outputs start with the relation.
    return Field(schema, 40) + Field(table, 40) + Field(relation, 40) + Le32(kind);
}

std::string JoinKey(const char* trnRelation, const char* trnKey, const char* mstRelation, const char* mstKey) {
    // Four names of 40 bytes, so 160 per record.
    return Field(trnRelation, 40) + Field(trnKey, 40) + Field(mstRelation, 40) + Field(mstKey, 40);
}

// The extended answer: the table count, the FROM text's length, the records and the text.
AnswerRule& TablesEx(AnswerRule& rule, const std::vector<std::string>& records, const std::string& from) {
    std::string bytes;
    for (const auto& r : records)
        bytes += r;
    // The closing NUL is sent but not counted in the length at 328, so the code under test must
    // hand over a length without it.
    bytes += from + '\0';
    // Two records and a text of 23 characters give 2 * 124 + 24 = 272 bytes after offset 332, so
    // an answer of 604, with 2 at 324 and 23 at 328.
    return rule.Answer(static_cast<uint32_t>(332 + bytes.size()))
        .U32(324, static_cast<uint32_t>(records.size()))
        .U32(328, static_cast<uint32_t>(from.size()))
        .Bytes(332, bytes);
}

// The ten outputs, filled with stale values first.
struct Joins {
    // Stale values tell an output that was cleared from one that was not touched. The length
    // starts at -1, which the code cannot store itself because it copies only lengths above 0.
    LUMCString relation = "stale", schema = "stale", table = "stale", from = "stale";
    int32_t fromLength = -1;
    TextList lists[7];
    Joins() {
        for (TextList& l : lists)
            l.Add(LUMCString("stale"));
    }
    // Sizes come in parameter order: three lists for joined tables, then four for keys.
    std::vector<int> Sizes() const {
        std::vector<int> out;
        for (const TextList& l : lists)
            out.push_back(l.GetSize());
        return out;
    }
};

class JoinTest : public SelectTest {
protected:
    // Indexes 0 to 2 take the joined relation, schema and table; 3 to 6 take the transaction
    // relation and key, then the master relation and key.
    int Get(Joins* j) {
        return command_.GetJoinInfo(cv(), &messages_, LUMCString("T1"), CQDEICommand::IdList(), &j->relation,
                                    &j->schema, &j->table, &j->lists[0], &j->lists[1], &j->lists[2], &j->lists[3],
                                    &j->lists[4], &j->lists[5], &j->lists[6]);
    }
    int GetEx(Joins* j) {
        return command_.GetJoinInfoEx(cv(), &messages_, LUMCString("T1"), CQDEICommand::IdList(), &j->relation,
                                      &j->schema, &j->table, &j->lists[0], &j->lists[1], &j->lists[2],
                                      &j->lists[3], &j->lists[4], &j->lists[5], &j->lists[6], &j->fromLength,
                                      &j->from);
    }
};

TEST_F(JoinTest, BaseTableJoinedTablesAndKeys) {
    AnswerRule tables("tables", kTablesOp);
    // Then() lines up a second answer, so the first Get sees one table and the second sees three.
    SingleBlockAnswer(tables, {Table("S1", "ORDERS", "O", 1)}, 124).Then();
    SingleBlockAnswer(tables,
                      {Table("S1", "ORDERS", "O", 1), Table("S2", "SHOPS", "S", 2), Table("S1", "ORDERS2", "P", 1)},
                      124);
    AnswerRule keys("keys", kKeysOp);
    SingleBlockAnswer(keys, {}, 160).Then();
    SingleBlockAnswer(keys, {JoinKey("O", "SHOP_ID", "S", "ID"), JoinKey("P", "SHOP_ID", "S", "ID")}, 160);
    StartOpen(tables.str() + keys.str());

    Joins one;
    ASSERT_EQ(Get(&one), 1) << Message();
    EXPECT_STREQ(one.relation, "O");
    EXPECT_STREQ(one.schema, "S1");
    EXPECT_STREQ(one.table, "ORDERS");
    // Zero in the first three places also shows that the base table was not added to the joined
    // lists and that the stale entries are gone.
    EXPECT_EQ(one.Sizes(), std::vector<int>(7, 0)) << "the key list ended at once";

    Joins two;
    ASSERT_EQ(Get(&two), 1) << Message();
    EXPECT_STREQ(two.table, "ORDERS2") << "a later base table replaces the first";
    EXPECT_STREQ(two.relation, "P");
    // Of three table records two are base tables, which leaves one joined; the two key records
    // give two entries in each of the last four lists.
    EXPECT_EQ(two.Sizes(), (std::vector<int>{1, 1, 1, 2, 2, 2, 2}));
    EXPECT_STREQ(two.lists[0].GetAt(0), "S");
    EXPECT_STREQ(two.lists[1].GetAt(0), "S2");
    EXPECT_STREQ(two.lists[2].GetAt(0), "SHOPS");
    // Index 1 checks the second key record, so the order of the records is covered along with
    // their fields.
    EXPECT_STREQ(two.lists[3].GetAt(1), "P");
    EXPECT_STREQ(two.lists[4].GetAt(1), "SHOP_ID");
    EXPECT_STREQ(two.lists[5].GetAt(1), "S");
    EXPECT_STREQ(two.lists[6].GetAt(1), "ID");
    // The table set "T1" appears in neither expected request, as the engine form ignores it.
    EXPECT_EQ(BlocksOf(kTablesOp).front(), RequestBlock(kTablesOp, 336, {{324, Le32(1) + Id()}}));
    EXPECT_EQ(BlocksOf(kKeysOp).front(), RequestBlock(kKeysOp, 336, {{324, Le32(1) + Id()}}));
    EXPECT_EQ(Message(), "");
}

TEST_F(JoinTest, AFailingListClearsEveryOutput) {
    AnswerRule tables("tables", kTablesOp);
    // The table list succeeds with a base and a joined table, so the empty outputs below can only
    // come from clearing after the key list failed.
    SingleBlockAnswer(tables, {Table("S1", "ORDERS", "O", 1), Table("S2", "SHOPS", "S", 2)}, 124);
    AnswerRule keys("keys", kKeysOp);
    keys.Answer(400).ServerError(8, "LUM00008E", "no keys");
    AnswerRule ex("ex", kTablesExOp);
    ex.Answer(400).ServerError(8, "LUM00009E", "no tables");
    StartOpen(tables.str() + keys.str() + ex.str());
    Joins j;
    EXPECT_EQ(Get(&j), 0);
    EXPECT_EQ(Message(), "LUM00008E\nno keys");
    EXPECT_STREQ(j.relation, "");
    EXPECT_STREQ(j.schema, "");
    EXPECT_STREQ(j.table, "");
    EXPECT_EQ(j.Sizes(), std::vector<int>(7, 0));

    // Cleared so that the next check sees only the message of the extended call.
    messages_.ClearMessage();
    Joins e;
    EXPECT_EQ(GetEx(&e), 0);
    EXPECT_EQ(Message(), "LUM00009E\nno tables");
    EXPECT_STREQ(e.table, "");
    EXPECT_EQ(e.Sizes(), std::vector<int>(7, 0));
    // The table list itself fails here, so no FROM text was taken and the starting values remain.
    EXPECT_EQ(e.fromLength, -1) << "the failure leaves the FROM outputs";
    EXPECT_STREQ(e.from, "stale");

    // The MFC form writes nothing but the emptied lists after a failure.
    messages_.ClearMessage();
    CString relation("old"), schema("old"), table("old");
    CStringArray lists[7];
    lists[0].Add(CString("stale"));
    EXPECT_EQ(command_.GetJoinInfo(cv(), &messages_, CString("T1"), CDWordArray(), &relation, &schema, &table,
                                   &lists[0], &lists[1], &lists[2], &lists[3], &lists[4], &lists[5], &lists[6]),
              0);
    // The engine form did empty its strings, but those were the copies in EngineJoins, which are
    // not written back on 0.
    EXPECT_STREQ(relation, "old");
    EXPECT_STREQ(table, "old");
    EXPECT_EQ(lists[0].GetSize(), 0);
}

TEST_F(JoinTest, TheExtendedListHandsOverTheFromText) {
    const std::string from42 = "S1.ORDERS O JOIN S2.SHOPS S ON O.SID=S.SID";
    // Guards the literal 42 used below: editing the text without adjusting that number fails here
    // first.
    ASSERT_EQ(from42.size(), 42u);
    AnswerRule ex("ex", kTablesExOp);
    // No records at all, only the text: 332 + 43 = 375 bytes with a count of 0.
    TablesEx(ex, {}, from42).Then();
    TablesEx(ex, {Table("S1", "ORDERS", "O", 1), Table("S2", "SHOPS", "S", 2)}, "S1.ORDERS O, S2.SHOPS S");
    AnswerRule keys("keys", kKeysOp);
    // One empty key answer serves both calls below; each reads the key list after its tables.
    SingleBlockAnswer(keys, {}, 160);
    StartOpen(ex.str() + keys.str());

    Joins none;
    ASSERT_EQ(GetEx(&none), 1) << Message();
    EXPECT_EQ(none.fromLength, 42);
    EXPECT_EQ(std::string(none.from), from42);
    EXPECT_STREQ(none.table, "stale") << "no base table: the strings are not cleared";
    // An empty list of joined tables shows that the zeroed record of the answer without tables was
    // not taken as a row.
    EXPECT_EQ(none.Sizes(), std::vector<int>(7, 0));

    // These strings start empty, unlike the stale ones above, so "ORDERS" must come from the
    // answer's base record.
    CString relation, schema, table, from;
    int32_t length = 0;
    CStringArray lists[7];
    ASSERT_EQ(command_.GetJoinInfoEx(cv(), &messages_, CString("T1"), CDWordArray(), &relation, &schema, &table,
                                     &lists[0], &lists[1], &lists[2], &lists[3], &lists[4], &lists[5], &lists[6],
                                     &length, &from),
              1)
        << Message();
    EXPECT_EQ(length, 23);
    EXPECT_STREQ(from, "S1.ORDERS O, S2.SHOPS S");
    EXPECT_STREQ(table, "ORDERS");
    // Only SHOPS is listed, because ORDERS has kind 1 and went to the base strings.
    ASSERT_EQ(lists[2].GetSize(), 1);
    EXPECT_STREQ(lists[2].GetAt(0), "SHOPS");
    // The engine and the MFC form send the same request, one each, and here the block carries Id()
    // alone, without the leading value of the plain form.
    EXPECT_EQ(BlocksOf(kTablesExOp), (std::vector<std::string>(2, RequestBlock(kTablesExOp, 328, {{324, Id()}}))));
}

} // namespace
} // namespace lumi::testing
