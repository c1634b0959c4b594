// View joins, their merged list, parent views, parent-view joins, routes and the master-table list
// against the peer: the period labels of the client language on each record kind, the first-call
// rules of each list, the merge anchor's life, and bounds of answers that do not hold.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ana_answer_rules.h"
#include "ana_period_labels.h"
#include "ana_runtime_test_support.h"

namespace lumvw::testing {
namespace {

// The fixture adds the choice of client language, on which the expected names depend. With type 3
// a record with id 74 reads "Month"; with type 2 the same id gives other bytes.
class ViewJoinTest : public RuntimeTest {
protected:
    // A failed ASSERT_EQ ends this helper alone, so the calling test runs on after it.
    void Language(uint16_t type) {
        uint32_t rc = 0;
        SetUseLanguageType(cv_, &rc, type);
        ASSERT_EQ(rc, 0u);
    }
};

// A block-chain answer: per block its records at 312, `count` at 34 and `word` at 324 (when given),
// records of `size` bytes from `firstAt`, record length `size` at 38.
AnswerRule& Chain(AnswerRule& rule, const std::vector<std::vector<std::string>>& blocks, size_t firstAt, uint32_t size,
                  int16_t count, int64_t word = -1) {
    for (const auto& block : blocks) {
        std::string bytes;
        for (const auto& r : block)
            bytes += Field(r, size);
        // The block length is the part before the records plus this block's records: the first
        // block of the joins test has 324 + 2 * 84 = 492 bytes.
        rule.Block(static_cast<uint32_t>(firstAt + bytes.size())).I16(40, 0).I16(34, count);
        // The number at 312 counts this block's records, while `count` at 34 is the same in each
        // block: the joins chain has 2 and then 1 at 312, but 3 at 34 in both. An inner list with
        // no records gives a block of firstAt bytes with 0 here.
        rule.I16(38, static_cast<int16_t>(size)).I16(312, static_cast<int16_t>(block.size()));
        // The default -1 means no word is written, so 0 can still be sent as a real value. The
        // 64-bit type keeps -1 apart from every 32-bit word.
        if (word >= 0)
            rule.U32(324, static_cast<uint32_t>(word));
        rule.Bytes(firstAt, bytes);
    }
    return rule;
}

// Three numbers, a 52-byte name and five numbers make 12 + 52 + 20 = 84 bytes, the size given to
// Chain. The id is separate from base, so a test can choose the label and the numbers
// independently.
std::string ViewJoinRecord(uint32_t id, std::string_view name, uint32_t base) {
    std::string name52(name);
    name52.resize(52, ' '); // padded with blanks
    return Le32(base) + Le32(base + 1) + Le32(id) + name52 + Le32(base + 2) + Le32(base + 3) + Le32(base + 4) +
           Le32(base + 5) + Le32(base + 6);
}

// The start values occur in none of the answers, so an output that a call leaves unwritten fails
// the checks. The name holds 52 characters and a terminator.
struct Join {
    uint32_t n[3] = {9, 9, 9}, m[5] = {9, 9, 9, 9, 9};
    char name[53] = "mark";
};

void GetJoin(PUMCVT* cv, int32_t* rc, int32_t op, void** ca, int32_t* num, Join& j, char* id, char* text) {
    DICAPGetViewJoin(cv, rc, op, ca, "SALES", "ORDERS", num, &j.n[0], &j.n[1], &j.n[2], j.name, &j.m[0], &j.m[1],
                     &j.m[2], &j.m[3], &j.m[4], id, text);
}

TEST_F(ViewJoinTest, ViewJoinsLabelsTrimAndFirstCallRules) {
    AnswerRule rule("joins", 808);
    Chain(
        rule,
        {{ViewJoinRecord(74, "SERVER MONTH", 100), ViewJoinRecord(75, "PLAIN", 200)}, {ViewJoinRecord(1, "LAST", 300)}},
        324, 84, 3);
    rule.Repeat("last");
    StartServer(rule.str());
    Language(2);
    // The count before the first list is the baseline: each later comparison with it shows that a
    // finished or closed list gave back its segments.
    const uint64_t live = LiveSegments();
    void* ca = nullptr;
    int32_t num = -1;
    Join j;
    GetJoin(cv_, &rcode_, 0, &ca, &num, j, msgId_, msgText_);
    ASSERT_EQ(rcode_, 0) << msgText_;
    EXPECT_EQ(ca, nullptr) << "op 0 takes the first record alone";
    EXPECT_EQ(LiveSegments(), live);
    EXPECT_EQ(num, 3);
    EXPECT_STREQ(j.name, "\x8c\x8e\x93\x78");
    // The first record was built with base 100 and id 74, so its three leading numbers are 100,
    // 101 and 74, and its last one is 100 + 6.
    EXPECT_EQ(j.n[0] + j.n[1] + j.n[2], 100u + 101u + 74u);
    EXPECT_EQ(j.m[4], 106u) << "numbers unchanged";

    // The language is changed on the same connection, and the next list must follow it: id 74 now
    // reads "Month", while ids 75 and 1 keep the names from the server.
    Language(3);
    std::vector<std::string> names;
    // Any code other than 0 ends the loop, so the check for 10 after it is what tells the end of
    // the list from a failure.
    for (;;) {
        GetJoin(cv_, &rcode_, 1, &ca, &num, j, msgId_, msgText_);
        if (rcode_ != 0)
            break;
        names.push_back(j.name);
    }
    EXPECT_EQ(rcode_, 10);
    EXPECT_EQ(ca, nullptr);
    EXPECT_EQ(names, (std::vector<std::string>{"Month", "PLAIN", "LAST"})) << "blanks trimmed";
    EXPECT_EQ(LiveSegments(), live);
    EXPECT_EQ(DictionaryBlocks().at(0), RequestBlock(808, 452, {{324, Field("SALES", 40) + Field("ORDERS", 40)}}));

    // The list before freed itself at its end, so this call opens a new one, and op 2 then closes
    // it with two records still unread.
    GetJoin(cv_, &rcode_, 1, &ca, &num, j, msgId_, msgText_);
    GetJoin(cv_, &rcode_, 2, &ca, &num, j, msgId_, msgText_);
    EXPECT_EQ(ca, nullptr);
    EXPECT_EQ(LiveSegments(), live) << "a close frees the chain";
}

struct Merge {
    uint32_t n[5] = {}, m[6] = {};
    char name[53] = "";
};

void GetMerge(PUMCVT* cv, int32_t* rc, void** anchor, Merge& g, char* id, char* text) {
    DICAPGetViewJoinMerge(cv, rc, anchor, &g.n[0], &g.n[1], &g.n[2], &g.n[3], &g.n[4], g.name, &g.m[0], &g.m[1],
                          &g.m[2], &g.m[3], &g.m[4], &g.m[5], id, text);
}

// Five numbers, a 52-byte name and six numbers make 20 + 52 + 24 = 96 bytes. The values differ by
// position, so the fourth number must come back as 4 and the last as 15.
std::string MergeRecord(uint32_t id, std::string_view name) {
    std::string name52(name);
    name52.resize(52, ' ');
    std::string r = Le32(1) + Le32(2) + Le32(3) + Le32(4) + Le32(id) + name52;
    for (uint32_t i = 0; i < 6; ++i)
        r += Le32(10 + i);
    return r;
}

TEST_F(ViewJoinTest, MergedViewJoinsKeepTheirChainUntilTheClose) {
    AnswerRule rule("merge", 3205);
    // The word at 324 of the request is the number of pairs, which lets one server answer the open
    // with two pairs and the open with none by different rules.
    rule.Match(324, Le32(2));
    Chain(rule, {{MergeRecord(71, "Y"), MergeRecord(5, "FIVE")}, {MergeRecord(77, "D")}}, 328, 96, 0, 3);
    AnswerRule empty("empty", 3205);
    empty.Match(324, Le32(0));
    Chain(empty, {{}}, 328, 96, 0, 0);
    StartServer(rule.str() + empty.str());
    Language(3);
    const uint64_t live = LiveSegments();
    // Each pair is one slot of 80 bytes, with the first name at 0 and the second at 40.
    char pairs[2][80] = {};
    std::strcpy(pairs[0], "S1");
    std::strcpy(pairs[0] + 40, "T1");
    // Neither name in this slot has a terminator. The request must still hold 39 characters of
    // each in its 40-byte field, with nothing of the second name running into the first.
    std::memset(pairs[1], 'X', 80); // names filling their slots
    void* anchor = nullptr;
    uint32_t count = 0;
    DICAPOpenViewJoinMerge(cv_, &rcode_, &anchor, 2, pairs, &count, msgId_, msgText_);
    ASSERT_EQ(rcode_, 0) << msgText_;
    EXPECT_EQ(count, 3u);
    EXPECT_EQ(DictionaryBlocks().at(0),
              RequestBlock(3205, 488,
                           {{324, Le32(2) + Field("S1", 40) + Field("T1", 40) + Field(std::string(39, 'X'), 40) +
                                      Field(std::string(39, 'X'), 40)}}));
    Merge g;
    std::vector<std::string> names;
    for (int i = 0; i < 3; ++i) {
        GetMerge(cv_, &rcode_, &anchor, g, msgId_, msgText_);
        ASSERT_EQ(rcode_, 0) << msgText_;
        names.push_back(g.name);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"Year", "FIVE", "Day"}));
    EXPECT_EQ(g.n[3], 4u);
    EXPECT_EQ(g.m[5], 15u);
    // Reading past the end may be repeated and answers 10 each time. Unlike the plain view join
    // list, the anchor stays set and has to be closed.
    for (int i = 0; i < 3; ++i) {
        GetMerge(cv_, &rcode_, &anchor, g, msgId_, msgText_);
        EXPECT_EQ(rcode_, 10);
    }
    EXPECT_NE(anchor, nullptr) << "the end keeps the chain";
    DICAPCloseViewJoinMerge(cv_, &rcode_, &anchor, msgId_, msgText_);
    EXPECT_EQ(anchor, nullptr);
    EXPECT_EQ(LiveSegments(), live);

    // With 0 pairs the array may be null. The open still succeeds, the first read is already the
    // end, and the close is still needed to get back to the baseline.
    DICAPOpenViewJoinMerge(cv_, &rcode_, &anchor, 0, nullptr, &count, msgId_, msgText_);
    EXPECT_EQ(rcode_, 0) << msgText_;
    EXPECT_EQ(count, 0u);
    GetMerge(cv_, &rcode_, &anchor, g, msgId_, msgText_);
    EXPECT_EQ(rcode_, 10);
    DICAPCloseViewJoinMerge(cv_, &rcode_, &anchor, msgId_, msgText_);
    EXPECT_EQ(LiveSegments(), live);

    // A negative number of pairs is refused before the server is asked, so the count of blocks
    // must not move.
    const size_t sent = DictionaryBlocks().size();
    DICAPOpenViewJoinMerge(cv_, &rcode_, &anchor, -1, pairs, &count, msgId_, msgText_);
    EXPECT_EQ(rcode_, 16);
    EXPECT_EQ(DictionaryBlocks().size(), sent) << "nothing sent";
    EXPECT_EQ(anchor, nullptr);
}

// The record is 676 bytes, zero wherever nothing is placed. The name fills 8 to 59 and the comment
// 60 to 319. The last number sits at 672 and holds 672, so the check of the final output proves it
// was read from the right place.
std::string ParentAnswerRecord(uint32_t id) {
    std::string r(672 + 4, '\0');
    r.replace(0, 4, Le32(12));
    r.replace(4, 4, Le32(id));
    r.replace(8, 52, Field("SERVER NAME", 52));
    r.replace(60, 260, Field("server comment", 260));
    r.replace(388, 4, Le32(7));
    r.replace(412, 40, Field("COL", 40));
    r.replace(672, 4, Le32(672));
    return r;
}

TEST_F(ViewJoinTest, ParentViewOfAnEntry) {
    AnswerRule rule("parent", 3200);
    rule.Answer(332 + 676).U32(324, 5).U32(328, 6).Bytes(332, ParentAnswerRecord(70));
    rule.Repeat("cycle");
    AnswerRule error("error", 3200);
    error.Match(324, Le32(99)).Answer(400).ServerError(3, "LUM3E", "no parent");
    // The rule for code 99 comes before the one that has no Match and would suit any entry code.
    StartServer(error.str() + rule.str());
    const uint64_t live = LiveSegments();
    uint32_t a = 0, b = 0, id = 0, n[26] = {};
    int32_t code = 0;
    char name[52] = "", comment[260] = "", text14[52] = "", c[6][40] = {};
    const auto call = [&](uint32_t entcode) {
        DICAPGetParentView(cv_, &rcode_, entcode, &a, &b, &code, &id, name, comment, &n[0], &n[1], text14, &n[2], &n[3],
                           &n[4], &n[5], &n[6], &n[7], &n[8], &n[9], c[0], c[1], c[2], &n[10], c[3], c[4], c[5], &n[11],
                           &n[12], &n[13], &n[14], &n[15], msgId_, msgText_);
    };
    // Both rounds get the same record with id 70. The name must change with the language, while
    // the comment keeps the server's text.
    for (uint16_t language : {2, 3}) {
        Language(language);
        call(1);
        ASSERT_EQ(rcode_, 0) << msgText_;
        EXPECT_STREQ(name, language == 2 ? "\x8e\x9e\x8a\xd4" : "Time");
        EXPECT_STREQ(comment, "server comment");
    }
    // Combining the two words, 5 * 10 + 6, catches a swap as well as a wrong value.
    EXPECT_EQ(a * 10 + b, 56u);
    EXPECT_EQ(code, 12) << "the whole code";
    EXPECT_EQ(n[4], 7u);
    EXPECT_STREQ(c[0], "COL");
    EXPECT_EQ(n[15], 672u);
    call(99);
    EXPECT_EQ(rcode_, 16);
    EXPECT_STREQ(msgText_, "no parent");
    EXPECT_EQ(LiveSegments(), live);
    EXPECT_EQ(DictionaryBlocks().at(0), RequestBlock(3200, 328, {{324, Le32(1)}}));
}

// The layout is 248 bytes: the numbers 10, 11, 12 and the id, a text at 16, the name at 96, a
// second text at 164 and the number 21 at 244.
std::string ParentJoinRecord(uint32_t id, std::string_view name) {
    std::string r(248, '\0');
    for (uint32_t i = 0; i < 4; ++i)
        r.replace(4 * i, 4, Le32(i == 3 ? id : 10 + i));
    r.replace(16, 80, Field("ROUTE TEXT", 80));
    r.replace(96, 52, Field(name, 52));
    r.replace(164, 80, Field("SECOND TEXT", 80));
    r.replace(244, 4, Le32(21));
    return r;
}

TEST_F(ViewJoinTest, ParentViewJoinsStartWithTheFirstRecord) {
    AnswerRule rule("pjoin", 3245);
    Chain(rule, {{ParentJoinRecord(73, "Q"), ParentJoinRecord(8, "EIGHT")}, {ParentJoinRecord(9, "NINE")}}, 328, 248, 0,
          3);
    StartServer(rule.str());
    Language(3);
    const uint64_t live = LiveSegments();
    void* ca = nullptr;
    uint32_t num = 0, n[9] = {};
    char t14[80], name[52], t20[80];
    const auto call = [&](int32_t op) {
        DICAPGetParentViewJoin(cv_, &rcode_, op, &ca, "SALES", "ORDERS", 44, "PATH", &num, &n[0], &n[1], &n[2], &n[3],
                               t14, name, &n[4], &n[5], &n[6], &n[7], t20, &n[8], msgId_, msgText_);
    };
    call(1);
    ASSERT_EQ(rcode_, 0) << msgText_;
    EXPECT_STREQ(name, "Quarter Year");
    EXPECT_EQ(num, 3u);
    EXPECT_STREQ(t14, "ROUTE TEXT");
    EXPECT_STREQ(t20, "SECOND TEXT");
    EXPECT_EQ(n[8], 21u);
    // On an open list op 0 takes the next record and keeps the chain, since the op 1 that follows
    // still finds "NINE" in the second block.
    call(0);
    EXPECT_EQ(rcode_, 0);
    EXPECT_STREQ(name, "EIGHT") << "op 0 reads on";
    call(1);
    EXPECT_STREQ(name, "NINE");
    call(1);
    EXPECT_EQ(rcode_, 10);
    EXPECT_EQ(ca, nullptr);
    EXPECT_EQ(LiveSegments(), live);
    EXPECT_EQ(
        DictionaryBlocks().at(0),
        RequestBlock(3245, 488, {{324, Field("SALES", 40) + Field("ORDERS", 40) + Le32(44) + Field("PATH", 80)}}));
}

TEST_F(ViewJoinTest, RoutesAndAnEmptyRoute) {
    std::string route;
    // The widths add up to 552, the record size given to Chain, and each text carries its own
    // index, so a misplaced field is noticed.
    const size_t widths[7] = {80, 40, 40, 260, 40, 40, 52};
    for (size_t i = 0; i < 7; ++i)
        route += Field("R" + std::to_string(i), widths[i]);
    AnswerRule seg("seg", 3209);
    Chain(seg, {{route, route}}, 328, 552, 2, 2);
    AnswerRule parent("parent", 3213);
    Chain(parent, {{}}, 328, 552, 0, 4);
    StartServer(seg.str() + parent.str());
    const uint64_t live = LiveSegments();
    void* ca = nullptr;
    uint32_t info = 0;
    char t[7][260] = {};
    // Both route calls have the same signature, so one lambda can drive either through a function
    // pointer.
    const auto call = [&](decltype(DICAPGetSegColRoute)* f, int32_t op) {
        f(cv_, &rcode_, op, &ca, "S", "T", "X", 7, &info, t[0], t[1], t[2], t[3], t[4], t[5], t[6], msgId_, msgText_);
    };
    call(DICAPGetSegColRoute, 0);
    ASSERT_EQ(rcode_, 0) << msgText_;
    EXPECT_NE(ca, nullptr) << "kept whatever op";
    EXPECT_EQ(info, 2u);
    EXPECT_STREQ(t[6], "R6");
    // The list has two records and yet three calls succeed, so this second op 0 does not use up
    // the second record.
    call(DICAPGetSegColRoute, 0);
    EXPECT_EQ(rcode_, 0);
    call(DICAPGetSegColRoute, 1);
    EXPECT_EQ(rcode_, 0);
    call(DICAPGetSegColRoute, 1);
    EXPECT_EQ(rcode_, 10);
    EXPECT_EQ(ca, nullptr);
    call(DICAPGetParentRoute, 1);
    EXPECT_EQ(rcode_, 10);
    // The word at 324 is delivered even when the list has no record and the first read is already
    // its end.
    EXPECT_EQ(info, 4u);
    EXPECT_EQ(ca, nullptr);
    EXPECT_EQ(LiveSegments(), live);
    EXPECT_EQ(DictionaryBlocks().at(0),
              RequestBlock(3209, 488, {{324, Field("S", 40) + Field("T", 40) + Field("X", 80) + Le32(7)}}));
}

std::string MasterRecord(uint32_t first, std::string_view text1) {
    std::string r;
    for (uint32_t i = 0; i < 8; ++i)
        r += Le32(first + i);
    return r + PrefixedText(text1) + PrefixedText("ab") + PrefixedText("") + PrefixedText("t4") + PrefixedText("t5");
}

TEST_F(ViewJoinTest, MasterTableList) {
    // These two sizes check the helper that the records are built with: 5 characters take 8 bytes
    // and 2 take 4, so the place of each later text depends on the lengths before it.
    EXPECT_EQ(PrefixedText("abcde").size(), 8u);
    EXPECT_EQ(PrefixedText("ab").size(), 4u);
    AnswerRule rule("masters", 3250);
    CursorAnswer(rule, {{MasterRecord(10, "abcde"), MasterRecord(20, "M2")}, {MasterRecord(30, "M3")}}, 0, 340);
    rule.Repeat("last");
    StartServer(rule.str());
    const uint64_t live = LiveSegments();
    void* ca = nullptr;
    uint32_t n[8] = {};
    char t[5][LUMVW_TEXT_SIZE] = {};
    const auto call = [&](int32_t op) {
        DICAPGetMasterTableList(cv_, &rcode_, op, &ca, 6, &n[0], t[0], t[1], t[2], &n[1], &n[2], t[3], t[4], &n[3],
                                &n[4], &n[5], &n[6], &n[7], msgId_, msgText_);
    };
    std::vector<std::string> firsts;
    for (int i = 0; i < 3; ++i) {
        call(1);
        ASSERT_EQ(rcode_, 0) << msgText_;
        firsts.push_back(t[0]);
        EXPECT_STREQ(t[1], "ab");
        EXPECT_STREQ(t[4], "t5");
        // Number i of a record is first + i, so the last must exceed the first by 7, although the
        // call's parameters mix numbers with texts.
        EXPECT_EQ(n[7], n[0] + 7);
    }
    EXPECT_EQ(firsts, (std::vector<std::string>{"abcde", "M2", "M3"}));
    call(1);
    EXPECT_EQ(rcode_, 10);
    EXPECT_EQ(ca, nullptr);
    EXPECT_EQ(LiveSegments(), live);
    EXPECT_EQ(DictionaryBlocks().at(0), RequestBlock(3250, 328, {{324, Le32(6)}}));

    call(2);
    EXPECT_EQ(rcode_, 0);
    EXPECT_EQ(DictionaryBlocks().size(), 1u) << "a close of no list sends nothing";
    FailSegmentCall(2); // the cursor is taken, the request is not
    call(1);
    // The request fails after the cursor was allocated. The anchor must stay null and the segment
    // count must return to the baseline, so the cursor may not be left behind.
    EXPECT_EQ(rcode_, 80);
    EXPECT_EQ(std::string(msgText_), kMemoryText);
    EXPECT_EQ(ca, nullptr);
    EXPECT_EQ(LiveSegments(), live);
}

} // namespace
} // namespace lumvw::testing
