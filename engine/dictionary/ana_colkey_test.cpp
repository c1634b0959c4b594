// Column lookup and key comparison: the lookup's names written only when answered, the local
// comparison rules table-driven, and the member comparison of two multi-columns against the peer.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ana_runtime_test_support.h"

namespace lumvw::testing {
namespace {

// Exercises the key comparison and the column lookup against a scripted server. Compare fills in
// the long argument list from two small keys and calls the plain or the detail form. The tests
// check the returned decision together with what was sent and which segments remain, since the
// plain form must send nothing and the detail form must free its member tables even on failure.
class ColKeyTest : public RuntimeTest {
protected:
    struct Key {
        int32_t type = 21;
        int32_t length = 10;
        int32_t decimals = 0;
        int32_t kind = 0;
        int32_t klass = 1;
        const char* name = "K";
    };
    int32_t Compare(int32_t mode, const Key& a, const Key& b, bool detail = false) {
        // Starts at -1, which neither form writes, so a result that was never set cannot pass for
        // a 0 or a 1.
        int32_t result = -1;
        auto call = detail ? DICAPIsComparableKeyDetail : DICAPIsComparableKey;
        call(cv_, &rcode_, mode, "S", "T", a.name, a.type, a.length, a.decimals, a.kind, a.klass, "S", "T", b.name,
             b.type, b.length, b.decimals, b.kind, b.klass, &result, msgId_, msgText_);
        return result;
    }
};

TEST_F(ColKeyTest, LocalRulesByKeyB) {
    StartServer();
    struct Case {
        int32_t mode;
        Key a, b;
        int32_t expected;
        // Keys are filled in the order type, length, decimals, kind, class, and what is left out
        // keeps its default: {21} means 21, 10, 0, 0, 1.
        const char* what;
    } const cases[] = {
        {1, {21}, {52}, 1, "below 60 takes A below 70"},
        {1, {81}, {91}, 0, "91 asks 91 or 92"},
        {1, {92}, {91}, 1, "91 and 92"},
        {1, {82}, {81}, 1, "81 and 82"},
        {1, {21}, {82}, 0, "82 asks 81 or 82"},
        {1, {75}, {21}, 0, "A 75 is not below 70"},
        {1, {21}, {75}, 1, "B 75 accepts any A"},
        {1, {21, 10, 0, 0}, {21, 10, 0, 4}, 0, "kinds 0 and 4"},
        {1, {21, 10, 0, 1}, {21, 10, 0, 1}, 0, "kind 1"},
        {1, {21, 10, 0, 0}, {21, 10, 0, 0, 4}, 1, "mode 1 class 4"},
        {2, {21, 10, 0, 0}, {21, 10, 0, 0, 4}, 0, "mode 2 class 4"},
        {2, {21, 10, 0, 0}, {21, 10, 0, 0, 10}, 1, "mode 2 class 10"},
        {1, {21, 10, 0, 0}, {21, 10, 0, 0, 10}, 0, "mode 1 class 10"},
        {1, {21, 10, 2, 4}, {21, 10, 2, 4}, 1, "multi-columns alike"},
        {1, {21, 10, 2, 4}, {21, 12, 2, 4}, 0, "multi-columns of other lengths"},
        {1, {21, 10, 2, 4}, {21, 10, 3, 4}, 0, "multi-columns of other decimals"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Compare(c.mode, c.a, c.b), c.expected) << c.what;
        EXPECT_EQ(rcode_, 0);
    }
    EXPECT_TRUE(DictionaryBlocks().empty()) << "the plain form sends nothing";
}

// A 600-byte multi-column record: the member name at 16 (36 bytes), type, length and decimals at
// 384, 388 and 392.
std::string MemberRecord(const std::string& name, uint32_t type, uint32_t length, uint32_t decimals) {
    std::string r(600, '\0');
    // The name is padded with blanks, which must not reach the stored member name.
    r.replace(16, 36, Field(name + "   ", 36));
    r.replace(384, 12, Le32(type) + Le32(length) + Le32(decimals));
    return r;
}

TEST_F(ColKeyTest, DetailComparesTheMembers) {
    AnswerRule a("a", 2250);
    // Rules are told apart by the name at 404 of the request, so each multi-column gets its own
    // member list.
    a.Match(404, Field("MA", 40)).Form1({{MemberRecord("C1", 21, 4, 0), MemberRecord("C2", 52, 8, 0)}}, 600);
    a.Repeat("last");
    AnswerRule b("b", 2250);
    // D2 has length 9 where C2 has 8; the other compared values agree, so this one difference
    // decides the result. The member names differ too, but are not compared.
    b.Match(404, Field("MB", 40)).Form1({{MemberRecord("D1", 21, 4, 0), MemberRecord("D2", 52, 9, 0)}}, 600);
    b.Repeat("last");
    AnswerRule c("c", 2250);
    // Three records are served while the count is set to 2, so the third one must be refused.
    c.Match(404, Field("MC", 40))
        .Form1({{MemberRecord("E1", 21, 4, 0), MemberRecord("E2", 52, 8, 0), MemberRecord("E3", 1, 1, 0)}}, 600)
        .I16(34, 2);
    c.Repeat("last");
    StartServer(a.str() + b.str() + c.str());
    // Taken once the server runs, so that only segments left over by the comparisons would show as
    // a difference.
    const uint64_t live = LiveSegments();
    Key ka{21, 10, 0, 4, 1, "MA"};
    Key kb{21, 10, 0, 4, 1, "MB"};
    // The plain form sees the same type, length and decimals on both keys and says 1; only the
    // members tell them apart.
    EXPECT_EQ(Compare(1, ka, kb), 1);
    EXPECT_EQ(Compare(1, ka, kb, true), 0) << "one member's length differs";
    EXPECT_EQ(rcode_, 0) << msgText_;
    EXPECT_EQ(Compare(1, ka, ka, true), 1);
    EXPECT_EQ(LiveSegments(), live) << "both member tables freed";
    Key kc{21, 10, 0, 4, 1, "MC"};
    EXPECT_EQ(Compare(1, ka, kc, true), 0);
    EXPECT_EQ(rcode_, 16) << "more members than counted";
    EXPECT_EQ(LiveSegments(), live) << "list closed and table freed";
    // Three detail comparisons with two lists each make 6. The plain comparison before them adds
    // nothing.
    EXPECT_EQ(Sent(2250), 6u);
    Key single{21};
    EXPECT_EQ(Compare(1, single, single, true), 1);
    EXPECT_EQ(Sent(2250), 6u) << "single columns need no members";
}

TEST_F(ColKeyTest, LookupWritesOnlyTheNamesItIsGiven) {
    AnswerRule rule("byname", 3248);
    // The text at 368 is not set, so it arrives empty and name2 must keep its preset value. The
    // last number, at 556, ends exactly at the answer's 560 bytes.
    rule.Answer(560).U32(324, 1).FText(328, 40, "S1").FText(408, 40, "C1").FText(448, 52, "Column one").U32(500, 2)
        .U32(556, 10).FText(524, 24, "five");
    StartServer(rule.str());
    int32_t n[10] = {};
    char name1[40] = "", name2[40] = "kept", name3[40] = "", name4[52] = "", name5[24] = "";
    DICAPGetColByName(cv_, &rcode_, "S1", "T1", "C1", &n[0], name1, name2, name3, name4, &n[1], &n[2], &n[3], &n[4],
                      &n[5], &n[6], name5, &n[7], &n[8], &n[9], msgId_, msgText_);
    ASSERT_EQ(rcode_, 0) << msgText_;
    EXPECT_STREQ(name1, "S1");
    EXPECT_STREQ(name2, "kept") << "an empty answer text leaves the buffer";
    EXPECT_STREQ(name3, "C1");
    EXPECT_STREQ(name4, "Column one");
    EXPECT_STREQ(name5, "five");
    EXPECT_EQ(n[0], 1);
    EXPECT_EQ(n[1], 2);
    EXPECT_EQ(n[9], 10);
    // The three 40-byte names lie next to each other, so one joined piece at 324 covers them up to
    // 444.
    EXPECT_EQ(DictionaryBlocks().at(0),
              RequestBlock(3248, 444, {{324, Field("S1", 40) + Field("T1", 40) + Field("C1", 40)}}));
}

} // namespace
} // namespace lumvw::testing
