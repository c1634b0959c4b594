// Schema and table descriptions (305, 307, 405), the database kinds read through them (and through
// a control point's description, 1312 or 3254), a schema's display name, and the names of a table id
// (3251), over loopback against the peer.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "access_test_support.h"
#include "serveraccess/getinfo.h"

namespace lumi::testing {
namespace {

// Each rule is bound to one of these operation numbers, and the recorded requests are looked up by
// the same numbers.
constexpr uint16_t kSchemaDescOp = 305;
constexpr uint16_t kSchemaDescExOp = 307;
constexpr uint16_t kTableDescOp = 405;
constexpr uint16_t kDbTypeSegColDescOp = 1312;
constexpr uint16_t kDbTypeColViewDescOp = 3254;
constexpr uint16_t kTableNameOp = 3251;

// A 307 answer: name, second name, text, fourth text, kind, fifth text, schema flag.
AnswerRule& SchemaExAnswer(AnswerRule& rule, uint32_t kind, uint32_t flag = 0, const std::string& second = "ALIAS") {
    // The fields lie end to end: 324 + 40 = 364, + 256 = 620, + 260 = 880, + 132 = 1012, + 4 =
    // 1016, + 52 = 1068, and the last word ends at 1072, the size of the answer.
    return rule.Answer(1072)
        .FText(324, 40, "SALES")
        .FText(364, 256, second)
        .FText(620, 260, "sales of the shops")
        .FText(880, 132, "WORKDB")
        .U32(1012, kind)
        .FText(1016, 52, "FIFTH")
        .U32(1068, flag);
}

// One name field of 40 bytes at 324 makes the request 364 bytes long.
std::string SchemaExRequest(const std::string& schema) {
    return RequestBlock(kSchemaDescExOp, 364, {{324, Field(schema, 40)}});
}

class DbTypeTest : public AccessTest {
protected:
    CQDEIGetInfo info_;
};

// Sends the same kinds through both descriptions and checks that each keeps its own set: a kind
// outside the set leaves the caller's word, yet the call still succeeds.
TEST_F(DbTypeTest, SchemaDescriptionsKeepTheirKindSets) {
    // 3, 9 and 82 are in neither set, while 5 to 8, 80 and 81 are only in the extended one, so the
    // two mappings cannot be swapped unnoticed.
    const uint32_t kinds[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 80, 81, 82};
    AnswerRule ex("ex", kSchemaDescExOp);
    AnswerRule plain("plain", kSchemaDescOp);
    for (uint32_t k : kinds) {
        // Queues one answer per kind in loop order, so the calls below must run through the kinds
        // in the same order. The remainder k % 3 gives the flags 0, 1 and 2 in turn.
        SchemaExAnswer(ex, k, k % 3).Then();
        plain.Answer(588).FText(324, 260, "comment").U32(584, k).Then();
    }
    StartServer(ex.str() + plain.str());
    const std::vector<uint32_t> exSet = {0, 1, 2, 4, 5, 6, 7, 8, 80, 81};
    const std::vector<uint32_t> plainSet = {0, 1, 2, 4};
    const auto in = [](const std::vector<uint32_t>& set, uint32_t k) {
        return std::find(set.begin(), set.end(), k) != set.end();
    };
    for (uint32_t k : kinds) {
        LUMCString t[6];
        // -5 is neither a kind nor a flag that the mappings give, so finding it afterwards proves
        // that the word was not written.
        int32_t kind = -5, flag = -5;
        ASSERT_EQ(info_.GetDetailSchemaInfoEx(cv(), &messages_, "SALES", &t[0], &t[1], &t[2], &t[3], &kind, &t[4],
                                              &flag, &t[5]),
                  1);
        EXPECT_EQ(kind, in(exSet, k) ? static_cast<int32_t>(k) : -5) << k;
        // Kind 4 carries flag 1 and is expected as 2, kind 6 carries 0 and is expected as 1, and
        // kind 5 carries 2, which leaves -5.
        EXPECT_EQ(flag, k % 3 == 2 ? -5 : static_cast<int32_t>(k % 3) + 1) << "flag 0 -> 1, 1 -> 2";
        EXPECT_STREQ(t[0], "SALES");
        EXPECT_STREQ(t[1], "ALIAS");
        EXPECT_STREQ(t[2], "sales of the shops");
        EXPECT_STREQ(t[3], "WORKDB");
        EXPECT_STREQ(t[4], "FIFTH");
        LUMCString comment, host;
        // The extended call may have stored this very kind, so the word is reset before the plain
        // call is judged.
        kind = -5;
        ASSERT_EQ(info_.GetDetailSchemaInfo(cv(), &messages_, "SALES", &comment, &kind, &host), 1);
        EXPECT_EQ(kind, in(plainSet, k) ? static_cast<int32_t>(k) : -5) << k;
        EXPECT_STREQ(comment, "comment");
    }
    EXPECT_EQ(BlocksOf(kSchemaDescExOp).at(0), SchemaExRequest("SALES"));
    EXPECT_EQ(BlocksOf(kSchemaDescOp).at(0), RequestBlock(kSchemaDescOp, 364, {{324, Field("SALES", 40)}}));
}

// Follows each way to a database kind down to the schema that is finally asked for. The order of
// the calls matters, because the answers are queued.
TEST_F(DbTypeTest, DatabaseKindsThroughTheirDescriptions) {
    AnswerRule ex("ex", kSchemaDescExOp);
    // "SALES" gets 81 and the empty schema gets 3. The last answer has no Then() after it and
    // serves the three requests that follow.
    SchemaExAnswer(ex, 81).Then();
    SchemaExAnswer(ex, 3).Then();
    SchemaExAnswer(ex, 1);
    AnswerRule segcol("segcol", kDbTypeSegColDescOp);
    // Both control-point answers carry the schema name at 760, the field from which the follow-up
    // request takes its schema.
    segcol.Answer(1196).FText(760, 40, "DREXWDB").Then();
    segcol.Answer(400).ServerError(16, "LUM00016E", "no such point");
    AnswerRule colview("colview", kDbTypeColViewDescOp);
    colview.Answer(1068).FText(760, 40, "COLSCHEMA");
    StartServer(ex.str() + segcol.str() + colview.str());

    int32_t kind = -5;
    EXPECT_EQ(info_.GetSchemaDBType(cv(), &messages_, "SALES", &kind), 1);
    EXPECT_EQ(kind, 81);
    // The word is not reset on purpose: 81 from the call before must survive the unmapped kind 3.
    EXPECT_EQ(info_.GetTableDBType(cv(), &messages_, "T1", &kind), 1);
    EXPECT_EQ(kind, 81) << "kind 3 leaves the word";
    EXPECT_EQ(info_.GetTableDBType(cv(), &messages_, "S1.T1", &kind), 1);
    EXPECT_EQ(kind, 1);
    // Each of these two calls sends two requests, first the control point's description and then
    // that of the schema it names.
    EXPECT_EQ(info_.GetAggDBType(cv(), &messages_, 12, &kind), 1);
    EXPECT_EQ(info_.GetAggDBTypeDataAllValue(cv(), &messages_, 30, "SALES.ORDERS", "SHOP.NAME", &kind), 1);
    EXPECT_EQ(BlocksOf(kSchemaDescExOp),
              std::vector<std::string>({SchemaExRequest("SALES"), SchemaExRequest(""), SchemaExRequest("S1"),
                                        SchemaExRequest("DREXWDB"), SchemaExRequest("COLSCHEMA")}))
        << "a table without a full stop asks for the empty schema; a control point for its output 9";
    EXPECT_EQ(Message(), "");

    kind = -5;
    // Takes the queued error of the segment column rule, so the method ends after its first
    // request.
    EXPECT_EQ(info_.GetAggDBType(cv(), &messages_, 13, &kind), 0);
    EXPECT_EQ(kind, -5);
    EXPECT_EQ(Message(), "LUM00016E\nno such point");
    // Still the five requests listed above, which shows that the failed description caused no
    // sixth.
    EXPECT_EQ(BlocksOf(kSchemaDescExOp).size(), 5u) << "no schema asked after a failed description";
}

// A server failure must give 0, register its message and leave the caller's values alone, in the
// engine form as well as the MFC form.
TEST_F(DbTypeTest, FailedSchemaDescriptionRegisters) {
    AnswerRule ex("ex", kSchemaDescExOp);
    ex.Answer(400).ServerError(8, "LUM00008E", "no such schema");
    AnswerRule plain("plain", kSchemaDescOp);
    plain.Answer(400).ServerError(8, "LUM00008E", "no such schema");
    AnswerRule table("table", kTableDescOp);
    // The first table request succeeds and the second fails, so the failure meets a comment that
    // already holds a real text.
    table.Answer(588).FText(324, 260, "orders of the shops").Then();
    table.Answer(400).ServerError(8, "LUM00008E", "no such table");
    StartServer(ex.str() + plain.str() + table.str());
    int32_t kind = -5;
    EXPECT_EQ(info_.GetTableDBType(cv(), &messages_, "SALES.ORDERS", &kind), 0);
    EXPECT_EQ(kind, -5);
    EXPECT_EQ(Message(), "LUM00008E\nno such schema");
    // The strings start with a text of their own, because empty ones could not show whether a
    // failure had cleared them.
    CString comment("old"), host("old");
    EXPECT_EQ(info_.GetDetailSchemaInfo(cv(), &messages_, "SALES", &comment, &kind, &host), 0);
    EXPECT_STREQ(comment, "old") << "the client empties its comment on a server failure; the caller's stays";
    EXPECT_EQ(kind, -5);

    EXPECT_EQ(info_.GetDetailTableInfo(cv(), &messages_, "SALES", "ORDERS", &comment), 1);
    EXPECT_STREQ(comment, "orders of the shops");
    // Two name fields of 40 bytes follow each other at 324, hence 404 bytes in all.
    EXPECT_EQ(BlocksOf(kTableDescOp).at(0),
              RequestBlock(kTableDescOp, 404, {{324, Field("SALES", 40) + Field("ORDERS", 40)}}));
    EXPECT_EQ(info_.GetDetailTableInfo(cv(), &messages_, "SALES", "NONE", &comment), 0);
    EXPECT_STREQ(comment, "orders of the shops");
}

TEST_F(DbTypeTest, RealSchemaAndTableNames) {
    AnswerRule ex("ex", kSchemaDescExOp);
    // Four answers for the four GetRealSchema calls below, in order: no second name, a second name
    // for the engine form, the same for the MFC form, and a failure.
    SchemaExAnswer(ex, 1, 0, "").Then();
    SchemaExAnswer(ex, 1, 0, "Sales").Then();
    SchemaExAnswer(ex, 1, 0, "Sales").Then();
    ex.Answer(400).ServerError(8, "LUM00008E", "no such schema");
    AnswerRule names("names", kTableNameOp);
    names.Answer(404).FText(324, 40, "DREXWDB").FText(364, 40, "R4001").Then();
    // This answer fills only the table's field at 364 and leaves the schema's field at 324 empty,
    // for the check that an empty name does not touch its buffer.
    names.Answer(404).FText(364, 40, "ONLY_TABLE").Then();
    names.Answer(400).ServerError(4, "LUM00004E", "no such table id");
    StartServer(ex.str() + names.str());

    LUMCString display("old");
    EXPECT_EQ(info_.GetRealSchema(cv(), &messages_, LUMCString("SALES"), &display), 1);
    EXPECT_STREQ(display, "SALES") << "no second name";
    EXPECT_EQ(info_.GetRealSchema(cv(), &messages_, LUMCString("SALES"), &display), 1);
    EXPECT_STREQ(display, "SALES(Sales)");
    CString mfc("old");
    EXPECT_EQ(info_.GetRealSchema(cv(), &messages_, CString("SALES"), &mfc), 1);
    EXPECT_STREQ(mfc, "SALES(Sales)");
    EXPECT_EQ(info_.GetRealSchema(cv(), &messages_, CString("SALES"), &mfc), 0);
    EXPECT_STREQ(mfc, "SALES(Sales)") << "unchanged on 0";

    // The buffers have the full field width of 40, as GetTableName is told no sizes.
    char schema[40] = "old", table[40] = "old";
    EXPECT_EQ(info_.GetTableName(cv(), &messages_, 7, schema, table), 1);
    EXPECT_STREQ(schema, "DREXWDB");
    EXPECT_STREQ(table, "R4001");
    // The table id is a single little-endian word at 324, so the request ends at 328.
    EXPECT_EQ(BlocksOf(kTableNameOp).at(0), RequestBlock(kTableNameOp, 328, {{324, Le32(7)}}));
    EXPECT_EQ(info_.GetTableName(cv(), &messages_, 8, schema, table), 1);
    EXPECT_STREQ(schema, "DREXWDB") << "an empty name leaves its buffer";
    EXPECT_STREQ(table, "ONLY_TABLE");
    // The failed GetRealSchema above has registered "no such schema". Clearing it lets the last
    // check see the message of the table id alone.
    messages_.ClearMessage();
    EXPECT_EQ(info_.GetTableName(cv(), &messages_, 9, schema, table), 0);
    EXPECT_EQ(Message(), "LUM00004E\nno such table id");
}

TEST_F(DbTypeTest, RefusedNames) {
    StartServer();
    // 40 characters fill the field and leave no room for the NUL, which makes this the shortest
    // name that is refused.
    const std::string long40(40, 'N');
    int32_t kind = -5;
    LUMCString t[6];
    CString c;
    EXPECT_EQ(info_.GetSchemaDBType(cv(), &messages_, long40.c_str(), &kind), 0);
    // The whole text is long, but it is the schema part before the full stop that gets refused.
    EXPECT_EQ(info_.GetTableDBType(cv(), &messages_, (long40 + ".T").c_str(), &kind), 0);
    EXPECT_EQ(info_.GetDetailSchemaInfo(cv(), &messages_, long40.c_str(), &t[0], &kind, &t[1]), 0);
    // The schema fits here, so the refusal comes from the table name.
    EXPECT_EQ(info_.GetDetailTableInfo(cv(), &messages_, "S", long40.c_str(), &c), 0);
    EXPECT_EQ(info_.GetRealSchema(cv(), &messages_, LUMCString(long40.c_str()), &t[0]), 0);
    EXPECT_EQ(kind, -5);
    // The names are refused before any request, so the peer has seen nothing and there is no
    // message either.
    EXPECT_TRUE(DictionaryBlocks().empty());
    EXPECT_EQ(Message(), "");
}

} // namespace
} // namespace lumi::testing
