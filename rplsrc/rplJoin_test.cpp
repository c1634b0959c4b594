// The key index and join keys on a bare run: entering master keys, completing the index and
// matching journal keys by both operators.
#include "rplsrc/rplJoin.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <string>
#include <vector>

#include "qevasrc/qevaEngine.h"
#include "rplsrc/rplJoinMem.h"

namespace {

// Two masters joined by `op`: "=" builds the automaton, "==" alone the exact-key table.
void SetUpIndex(ReplaceContext* ctx, int32_t op) {
    ASSERT_EQ(rplGetWorkMem(ctx), 0);
    JoinTerm term;
    term.kind = RPL_TERM_RIGHT_ITEM;
    JoinCondDef cond;
    cond.right = {term};
    cond.op = op;
    ctx->settings.conditions.assign(2, cond);
    ctx->work->masters.assign(2, JoinFilePlan{});
    for (JoinFilePlan& plan : ctx->work->masters)
        plan.pairs = {{0, 0}};
    ASSERT_EQ(rplInitializeJoinSigma(ctx), 0);
}

class KeyIndexTest : public ::testing::Test {
protected:
    virtual int32_t Op() const { return RPL_OP_CONTAINED; }
    void SetUp() override {
        ASSERT_EQ(xmorv_AllocHandleReplace(&ctx_, 0, nullptr), 0);
        SetUpIndex(ctx_, Op());
    }
    void TearDown() override {
        EXPECT_EQ(rplPluClearWorkMem(ctx_), 0);
        EXPECT_EQ(xmorv_FreeHandleReplace(ctx_), 0);
    }

    void SetKey(const std::string& bytes) {
        JoinKeyBuffer& key = ctx_->work->key;
        ASSERT_LT(bytes.size(), static_cast<size_t>(key.capacity));
        bytes.copy(key.bytes, bytes.size());
        key.length = static_cast<int32_t>(bytes.size());
    }
    // Enters a master record whose one output value names it.
    void Enter(int32_t master, const std::string& key, const char* label) {
        values_.push_back(JoinValue{const_cast<char*>(label), static_cast<int32_t>(std::string(label).size()), 0, 0});
        JoinValue* slot = &values_.back();
        SetKey(key);
        JoinMasterRecord* record = rplGetJoinSigmaOutput(master, &slot, ctx_);
        ASSERT_NE(record, nullptr);
        ASSERT_EQ(rplJoinMakeGoTo(record, ctx_), 0);
    }
    // The labels of the matches, in match order; the marks are cleared as the join does.
    std::vector<std::string> Match(int32_t master, int32_t op, const std::string& key) {
        SetKey(key);
        JoinPtrList& matches = ctx_->work->matches;
        EXPECT_EQ(rplJoinFindMatches(master, op, ctx_), 0);
        std::vector<std::string> labels;
        for (int32_t i = 0; i < matches.count; ++i) {
            auto* r = static_cast<JoinMasterRecord*>(matches.items[i]);
            labels.emplace_back(r->outputValues[0]->text);
            r->matched = 0;
        }
        matches.count = 0;
        return labels;
    }

    ReplaceContext* ctx_ = nullptr;
    std::deque<JoinValue> values_; // stable addresses for the records' value pointers
};

using Labels = std::vector<std::string>;

TEST_F(KeyIndexTest, ContainedAndEqualKeys) {
    Enter(0, "A", "A");
    Enter(0, "BC", "BC");
    Enter(0, "ABC", "ABC");
    Enter(0, "A", "A2");
    Enter(1, "ABC", "other master");
    ASSERT_EQ(rplCompleteJoinSigma(ctx_), 0);
    struct Case {
        int32_t op;
        std::string key;
        Labels expected;
    } const cases[] = {
        // By end position, longer keys first at one position, equal keys in reading order.
        {RPL_OP_CONTAINED, "ABC", {"A", "A2", "ABC", "BC"}},
        // Each record once, however often its key occurs.
        {RPL_OP_CONTAINED, "ABCABC", {"A", "A2", "ABC", "BC"}},
        {RPL_OP_CONTAINED, "XBCX", {"BC"}},
        {RPL_OP_CONTAINED, "", {}},
        {RPL_OP_EQUAL, "ABC", {"ABC"}},
        {RPL_OP_EQUAL, "A", {"A", "A2"}},
        {RPL_OP_EQUAL, "AB", {}},
        {RPL_OP_EQUAL, "BCX", {}},
        {RPL_OP_EQUAL, "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(Match(0, c.op, c.key), c.expected);
    }
    EXPECT_EQ(Match(1, RPL_OP_CONTAINED, "xABC"), Labels{"other master"});
}

// Nibble steps must stay aligned to whole bytes: 0x12 0x34 is not in 0x01 0x23 0x40, although
// its nibbles 1 2 3 4 are.
TEST_F(KeyIndexTest, MatchesStayAlignedToBytes) {
    Enter(0, "\x12\x34", "k1234");
    Enter(0, "\x23", "k23");
    Enter(0, "\x56", "k56");
    ASSERT_EQ(rplCompleteJoinSigma(ctx_), 0);
    // After a key broken off in the middle of a byte the next byte is read from its high nibble.
    EXPECT_EQ(Match(0, RPL_OP_CONTAINED, std::string("\x12\x35\x56", 3)), Labels{"k56"});
    EXPECT_EQ(Match(0, RPL_OP_CONTAINED, std::string("\x01\x23\x40", 3)), Labels{"k23"});
    EXPECT_EQ(Match(0, RPL_OP_CONTAINED, std::string("\x01\x12\x34", 3)), (Labels{"k1234"}));
    EXPECT_EQ(Match(0, RPL_OP_CONTAINED, std::string("\x11\x23\x44", 3)), Labels{"k23"});
    EXPECT_EQ(Match(0, RPL_OP_EQUAL, std::string("\x12\x34", 2)), Labels{"k1234"});
}

TEST_F(KeyIndexTest, EmptyKeyIsNeverEntered) {
    Enter(0, "", "empty");
    Enter(0, "B", "B");
    ASSERT_EQ(rplCompleteJoinSigma(ctx_), 0);
    EXPECT_EQ(Match(0, RPL_OP_CONTAINED, "ABC"), Labels{"B"});
    EXPECT_EQ(Match(0, RPL_OP_EQUAL, "A"), Labels{});
}

class ExactKeyIndexTest : public KeyIndexTest {
protected:
    int32_t Op() const override { return RPL_OP_EQUAL; }
};

TEST_F(ExactKeyIndexTest, EqualKeysInReadingOrderWithoutAutomaton) {
    Enter(0, "A", "A");
    Enter(0, "ABC", "ABC");
    Enter(1, "A", "other master");
    Enter(0, "A", "A2");
    Enter(0, "", "empty");
    ASSERT_EQ(rplCompleteJoinSigma(ctx_), 0);
    EXPECT_EQ(ctx_->work->index.root, nullptr);
    EXPECT_EQ(Match(0, RPL_OP_EQUAL, "A"), (Labels{"A", "A2"}));
    EXPECT_EQ(Match(1, RPL_OP_EQUAL, "A"), Labels{"other master"});
    EXPECT_EQ(Match(0, RPL_OP_EQUAL, "ABC"), Labels{"ABC"});
    EXPECT_EQ(Match(0, RPL_OP_EQUAL, "AB"), Labels{});
    EXPECT_EQ(Match(0, RPL_OP_EQUAL, ""), Labels{});
}

// Without the automaton the key-index pool's figure is the one the automaton's states give, piece
// by piece: keys sharing prefixes in any order, keys inside others, equal keys, bytes whose high
// nibbles agree or differ, over several blocks of the pool; the keys in random order, or first a
// long run in increasing byte order and then the rest.
class KeyIndexFigureTest : public ::testing::TestWithParam<int> {};

TEST_P(KeyIndexFigureTest, EqualKeysAloneCountTheAutomatonsStates) {
    ReplaceContext* ctx[2] = {nullptr, nullptr};
    for (int i = 0; i < 2; ++i) {
        ASSERT_EQ(xmorv_AllocHandleReplace(&ctx[i], 0, nullptr), 0);
        SetUpIndex(ctx[i], i == 0 ? RPL_OP_CONTAINED : RPL_OP_EQUAL);
    }
    char text[] = "v";
    JoinValue value{text, 1, 0, 0};
    JoinValue* slot = &value;
    const char alphabet[] = {'A', 'B', 'a', '1', 'Q', '\x80', '\xff'};
    uint64_t seed = 12345;
    std::vector<std::string> keys;
    for (int n = 0; n < 60000; ++n) {
        seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
        std::string key(1 + (seed >> 60) % 12, ' ');
        for (char& ch : key) {
            seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
            ch = alphabet[(seed >> 59) % sizeof alphabet];
        }
        keys.push_back(key);
    }
    if (GetParam() == 1)
        std::sort(keys.begin(), keys.begin() + 40000); // std::string orders by unsigned bytes
    for (int n = 0; n < 60000; ++n) {
        const std::string& key = keys[static_cast<size_t>(n)];
        for (ReplaceContext* c : ctx) {
            JoinKeyBuffer& buffer = c->work->key;
            key.copy(buffer.bytes, key.size());
            buffer.length = static_cast<int32_t>(key.size());
            JoinMasterRecord* record = rplGetJoinSigmaOutput(static_cast<int32_t>(n % 2), &slot, c);
            ASSERT_NE(record, nullptr);
            ASSERT_EQ(rplJoinMakeGoTo(record, c), 0);
        }
    }
    const int64_t built = ttlMemReservSize(ctx[0]->work->keyPool);
    EXPECT_GT(built, 3 * RPL_KEY_POOL_KIB * 1024);
    EXPECT_EQ(ttlMemTallySize(&ctx[1]->work->index.tally), built);
    EXPECT_EQ(ctx[1]->work->index.stateCount, ctx[0]->work->index.stateCount);
    for (ReplaceContext* c : ctx) {
        EXPECT_EQ(rplPluClearWorkMem(c), 0);
        EXPECT_EQ(xmorv_FreeHandleReplace(c), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(KeyOrders, KeyIndexFigureTest, ::testing::Values(0, 1));

TEST(JoinKeyTest, TermsBuildTheKey) {
    ReplaceContext* ctx = nullptr;
    ASSERT_EQ(xmorv_AllocHandleReplace(&ctx, 0, nullptr), 0);
    ASSERT_EQ(rplGetWorkMem(ctx), 0);
    char text[] = "ABCDE";
    JoinValue value{text, 5, 0, 0};
    JoinValue* slots[2] = {&value, nullptr};
    auto item = [](int32_t index, int32_t start, int32_t length) {
        JoinTerm t;
        t.kind = RPL_TERM_LEFT_ITEM;
        t.itemIndex = index;
        t.start = start;
        t.length = length;
        return t;
    };
    JoinTerm literal;
    literal.kind = RPL_TERM_LITERAL;
    literal.text = "-";
    struct Case {
        const char* label;
        std::vector<JoinTerm> terms;
        std::string key;
    } const cases[] = {
        {"whole value", {item(0, 0, -1)}, "ABCDE"},
        {"substr with start and length, a literal", {item(0, 1, 2), literal, item(0, 3, -1)}, "BC-DE"},
        {"length past the end", {item(0, 3, 10)}, "DE"},
        {"start at the end adds nothing", {literal, item(0, 5, -1), literal}, "--"},
        {"start and length at their maximum", {item(0, 2147483647, 2147483647), literal}, "-"},
        {"large length from a start inside", {item(0, 4, 2147483647)}, "E"},
        {"item without a value", {item(1, 0, -1), literal}, "-"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ASSERT_EQ(rplGetJoinSigmaKey(c.terms, slots, ctx), 0);
        EXPECT_EQ(std::string(ctx->work->key.bytes, static_cast<size_t>(ctx->work->key.length)), c.key);
    }
    EXPECT_EQ(rplPluClearWorkMem(ctx), 0);
    EXPECT_EQ(rplPluClearWorkMem(ctx), 0); // nothing left to clear
    EXPECT_EQ(xmorv_FreeHandleReplace(ctx), 0);
}

} // namespace
