// The clause phases' readings of the pass state: the post-aggregation forms of the functions, the
// WITH settings by form, server version, option words, heads and post-aggregation rules (shown as the
// clause text), and the order of the label levels.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "agg_command_access.h"
#include "aggpass_internal.h"
#include "answer_rules.h"
#include "scoped_machine_root.h"
#include "testing/peer_session.h"
#include "text_check_rules.h"

namespace {

using lumz::AggPass;
using lumz::testing::TextCheckRefusal;
using lumz::testing::TextCheckRule;

TEST(AggAssemblyTest, PostAggregationFormsOfTheFunctions) {
    struct Case {
        unsigned int method;
        bool form1, form2;
        unsigned int expected;
    };
    const Case cases[] = {
        {257, true, true, 281},  {257, true, false, 278}, {257, false, true, 275}, {257, false, false, 257},
        {261, true, true, 282},  {261, true, false, 279}, {261, false, true, 276}, {263, true, true, 283},
        {263, true, false, 280}, {263, false, true, 277}, {258, true, true, 258},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AggPass::PostAggregationMethod(c.method, c.form1, c.form2), c.expected) << c.method;
}

TEST(AggAssemblyTest, LevelOrderOfTheColumnHeads) {
    struct Case {
        std::vector<unsigned int> levels, order;
    };
    const Case cases[] = {
        {{1, 2, 3}, {0, 1, 2}},    {{3, 2, 1}, {2, 1, 0}},
        {{0, 1, 2, 3}, {1, 2, 3}}, {{0, 1, 2}, {0, 1, 2}},
        {{2, 0, 1}, {1, 2, 0}},    {{1, 0, 2}, {0, 2, 1}},
        {{1, 2, 0}, {0, 1, 2}},    {{1, 1, 1}, {0, 1, 2}},
        {{0, 1}, {0, 1}},          {{}, {}},
    };
    for (const Case& c : cases) {
        AggPass::NumberList levels, order;
        for (unsigned int l : c.levels)
            levels.Add(l);
        order.Add(99); // rebuilt, not appended to
        AggPass::LevelOrder(levels, &order);
        std::vector<unsigned int> got;
        for (int i = 0; i < order.GetSize(); ++i)
            got.push_back(order.GetAt(i));
        EXPECT_EQ(got, c.order) << ::testing::PrintToString(c.levels);
    }
}

// The pass state a WITH case reads.
struct WithCase {
    int cross = 1, bottom = 0;
    int32_t version = 40300000;
    uint32_t option = 0;
    uint16_t option2 = 0;
    unsigned int cols = 1, rows = 1, sides = 0;
    int relax = 0;
    int post = 0, analysis = 0;
    bool orForm3 = false, detailSort1 = false, unmatched = false;
    int sortOrder = 2, key1 = 0, key2 = 0;
};

std::string With(const WithCase& c) {
    CQDESAggCommand command;
    CQDESAggCommandTestAccess::Prepare(command, c.cross, c.bottom, {"T"});
    CQDESAggCommandTestAccess::Heads(command, c.cols, c.rows, c.sides);
    int status = 1;
    AggPass pass(command, &status, nullptr, 0);
    pass.option = c.option;
    pass.option2 = c.option2;
    pass.unmatched = c.unmatched;
    pass.postAggregation = c.post;
    pass.analysis = c.analysis;
    pass.hasOrForm3 = c.orForm3;
    pass.hasDetailSort1 = c.detailSort1;
    pass.sortOrder = c.sortOrder;
    pass.sortKey1 = c.key1;
    pass.sortKey2 = c.key2;
    CQDESWith with(c.cross, c.bottom);
    pass.SetWithOptions(with, c.version, 2, 1, c.relax);
    LUMCString out;
    with.MakeCommand(out, nullptr);
    return out.bytes();
}

TEST(AggAssemblyTest, WithSettingsByOptionsHeadsAndServerVersion) {
    const std::string plain = "WITH DTOTAL(SUMMARY) FDATA(NOSUPPLEMENT) NOSUBTOTAL NOTOTAL CDATA(NOSUPPLEMENT) "
                              "NOCSUBTOTAL NOCTOTAL";
    struct Row {
        WithCase state;
        std::string text;
    };
    std::vector<Row> rows;
    WithCase c;
    // No post-aggregation: sort 2 and the default head and tail, whatever the sort keys.
    c.sortOrder = 0, c.key1 = 3, c.key2 = 4;
    rows.push_back({c, plain + " QDCALL"});
    c = {};
    c.version = 40200000, c.option = 0x2 | 0x4 | 0x200 | 0x800, c.rows = 2, c.cols = 2;
    rows.push_back({c, "WITH DTOTAL(SUMMARY) FDATA(SUPPLEMENT) SUBTOTAL('') NOTOTAL CDATA(NOSUPPLEMENT) "
                       "CSUBTOTAL(TAIL) NOCTOTAL QDCALL"});
    c = {};
    c.version = 50200010, c.option2 = 0x20 | 0x1 | 0x2 | 0x80, c.rows = 2, c.relax = 1;
    rows.push_back({c, "WITH DTOTAL(SUMMARY) FDATA(ONLY) SUBTOTAL('') TOTAL('') CDATA(ONLYCREATE) NOCSUBTOTAL "
                       "CTOTAL(HEAD) QDCALL"});
    // Older servers read no word-2 totals and relax no column count.
    c.version = 40199999;
    rows.push_back({c, "WITH DTOTAL(SUMMARY) FDATA(ONLY) NOSUBTOTAL NOTOTAL CDATA(ONLY) NOCSUBTOTAL NOCTOTAL QDCALL"});
    c = {};
    c.version = 40199999, c.option = 0x8 | 0x400 | 0x100, c.rows = 0;
    rows.push_back({c, "WITH DTOTAL(SUMMARY) FDATA(NOSUPPLEMENT) NOSUBTOTAL TOTAL('') CDATA(SUPPLEMENT) "
                       "NOCSUBTOTAL CTOTAL(HEAD) QDCALL"});
    // Post-aggregation in the cross table: fixed number from the fixed row head, sort and keys.
    c = {};
    c.post = 1, c.analysis = 1, c.sides = 1, c.sortOrder = 1, c.key1 = 5;
    rows.push_back({c, plain + " FIXEDFNUMBER(2 1) SORT(DESCENDING) HEAD(5) QDCALL"});
    c.sides = 0, c.sortOrder = 0, c.key1 = 3, c.key2 = 4;
    rows.push_back({c, plain + " SORT(ASCENDING) HEAD(3) TAIL(4) QDCALL"});
    c.sortOrder = 2;
    rows.push_back({c, plain + " QDCALL"});
    // A rank analysis below 40300000 keeps the default sort, head and tail.
    c.sides = 1, c.sortOrder = 0, c.version = 40299999, c.orForm3 = true;
    rows.push_back({c, plain + " FIXEDFNUMBER(2 1) QDCALL"});
    // Post-aggregation outside the cross table only with detail sort kind 1.
    c = {};
    c.cross = 0, c.bottom = 1, c.post = 1, c.sortOrder = 0, c.key1 = 3, c.key2 = 4, c.detailSort1 = true;
    rows.push_back({c, "WITH DTOTAL(SUMMARY) BOTTOTAL('') NOSUBTOTAL NOTOTAL FIXEDFNUMBER(2 1) SORT(ASCENDING) "
                       "HEAD(3) TAIL(4) QDCALL"});
    c.detailSort1 = false;
    rows.push_back({c, "WITH DTOTAL(SUMMARY) BOTTOTAL('') NOSUBTOTAL NOTOTAL QDCALL"});
    c = {};
    c.cross = 0, c.unmatched = true;
    rows.push_back({c, "WITH UNMATCH(EXCLUDE)"});
    for (size_t i = 0; i < rows.size(); ++i)
        EXPECT_EQ(With(rows[i].state), rows[i].text) << "case " << i;
}

TEST(AggAssemblyTest, RankTextLengthsFromTheServersTextCheck) {
    // Alpha stands as it is (the road's answer); Beta overflows at 4 and 5 bytes; Gamma overflows up
    // to the limit; the server refuses Delta.
    const std::string rules = TextCheckRule("beta4", "Beta", 4, 1) + TextCheckRule("beta5", "Beta", 5, 1) +
                              TextCheckRule("gamma", "Gamma", -1, 1, "GAMMA-CONVERTED") +
                              TextCheckRefusal("delta", "Delta");
    qv::testing::ScopedMachineRoot root; // the logon writes the engine's profile below it
    lumd::testing::PeerSession logon;
    CZovEdizSession* session = logon.Open(50200010, rules);
    ASSERT_NE(session, nullptr);
    CQDESAggCommand command;
    command.SetSession(session);
    int status = 1;
    AggPass pass(command, &status, nullptr, 0);
    pass.session = session;

    struct Case {
        std::string text;
        int length;
        std::string after;
    };
    const std::string longText(81, 'x');
    const Case cases[] = {
        {"Alpha", 5, "Alpha"}, {"Beta", 6, "Beta"},      {"Gamma", 80, "GAMMA-CONVERTED"},
        {"Delta", 5, "Delta"}, {longText, 80, longText}, {"", 0, ""},
    };
    for (const Case& c : cases) {
        LUMCString text(c.text);
        EXPECT_EQ(pass.RankTextLength(text), c.length) << c.text;
        EXPECT_EQ(text.bytes(), c.after);
    }

    AggPass::TextList names;
    names.Add(LUMCString("Alpha"));
    names.Add(LUMCString("Beta"));
    LUMCString delta("Delta"), empty;
    EXPECT_EQ(pass.RankCharacterLength(names, delta, empty), 6);
    AggPass::TextList none;
    LUMCString empty2;
    EXPECT_EQ(pass.RankCharacterLength(none, empty, empty2), 1);
    EXPECT_TRUE(logon.Peer().log().Of(serverpeer::RecordKind::kUnmatched).empty());
}

} // namespace
