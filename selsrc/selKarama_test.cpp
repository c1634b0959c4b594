/*
 * Checks the path automaton on small node sequences: what a single path leaves behind when it is
 * entered, how completion links several paths, and how an output list is merged. The fixture
 * supplies one pool and one automaton, and the tests read states by following transitions from the
 * root and compare output lists as pairs of type and condition number.
 */
#include "selsrc/selKarama.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "qevasrc/qevaTestContext.h"
#include "selsrc/selReserv.h"

namespace {

using qeva::testing::TestContext;

constexpr int32_t A = 1, B = 2, C = 3, D = SEL_NODE_DEEP, S = SEL_NODE_ANY;

class KaramaTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(selMemReservInit(&pool_, 100, 0, &t_.ctx), 0);
        // Four transitions per state cover indexes 0 to 3, so the named nodes 1, 2 and 3 are in
        // range.
        ASSERT_EQ(selKrmInitializePmm(&k_, 4, pool_, &t_.ctx), 0);
    }
    void TearDown() override { selMemReservFree(&pool_); }

    SelPathOutput Enter(std::vector<int32_t> nodes, int32_t condition) {
        // The path keeps a pointer into this vector's buffer. Growth of nodes_ moves the inner
        // vectors but not their buffers, so earlier pointers stay valid.
        nodes_.push_back(std::move(nodes));
        SelPathOutput p;
        p.conditionNumber = condition;
        p.nodeCount = static_cast<int32_t>(nodes_.back().size());
        p.nodes = nodes_.back().data();
        EXPECT_EQ(selKrmMakeGoTo(&k_, &p, &t_.ctx), 0);
        return p;
    }
    // Before completion a missing transition is null and a further step would dereference it, so
    // only entered prefixes can be walked then.
    SelKrmState* Walk(const std::vector<int32_t>& nodes) {
        SelKrmState* s = k_.root;
        for (int32_t n : nodes) s = s->next[n];
        return s;
    }
    static std::vector<std::pair<int, int>> Outputs(const SelKrmState* s) {
        std::vector<std::pair<int, int>> out;
        for (const SelPathOutput* o = s != nullptr ? s->output : nullptr; o != nullptr; o = o->next) {
            out.emplace_back(o->type, o->conditionNumber);
        }
        return out;
    }

    TestContext t_;
    QevaMemReserv* pool_ = nullptr;
    SelKarama k_;
    std::vector<std::vector<int32_t>> nodes_;
};

TEST_F(KaramaTest, EntriesByPathShape) {
    struct Case {
        std::vector<int32_t> nodes;
        std::vector<int32_t> entered;
        int type;
        int count;
        int flag;
    };
    const Case cases[] = {
        {{A, D, B}, {B}, SEL_PATH_PLAIN, 3, 0},     // "/a//b"
        {{A, B, D}, {A, B}, SEL_PATH_DEEP_END, 2, 1},  // "/a/b//"
        {{A, S}, {A}, SEL_PATH_ANY_END, 1, 0},      // "/a/*"
        {{A, S, S}, {A}, SEL_PATH_ANY_END, 1, 0},   // "/a/*/*"
        {{C}, {C}, SEL_PATH_PLAIN, 1, 1},           // "/c"
    };
    for (const Case& c : cases) {
        // A fresh automaton for each case makes the state count below depend on that case's path
        // alone: the root plus one state per entered node.
        SelKarama fresh;
        ASSERT_EQ(selKrmInitializePmm(&fresh, 4, pool_, &t_.ctx), 0);
        std::vector<int32_t> nodes = c.nodes;
        SelPathOutput p;
        p.conditionNumber = 7;
        p.nodeCount = static_cast<int32_t>(nodes.size());
        p.nodes = nodes.data();
        ASSERT_EQ(selKrmMakeGoTo(&fresh, &p, &t_.ctx), 0);
        EXPECT_EQ(p.type, c.type);
        EXPECT_EQ(p.nodeCount, c.count);
        EXPECT_EQ(p.endNoWildcard, c.flag);
        EXPECT_EQ(fresh.stateCount, 1 + static_cast<int>(c.entered.size()));
        SelKrmState* s = fresh.root;
        for (int32_t n : c.entered) s = s->next[n];
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(Outputs(s), (std::vector<std::pair<int, int>>{{c.type, 7}}));
    }
}

TEST_F(KaramaTest, SharedPrefixesAndSuffixPathsThroughFailureLinks) {
    Enter({A, B}, 1);
    Enter({A, C}, 2);
    EXPECT_EQ(k_.stateCount, 4);  // root, a, a/b, a/c
    Enter({A, B, C}, 3);
    Enter({B, C}, 4);
    ASSERT_EQ(selKrmCompletePmm(&k_, &t_.ctx), 0);
    // Condition 4 was entered as "/b/c" and arrives here through the failure link; both records
    // have type 2, so the condition number orders them.
    EXPECT_EQ(Outputs(Walk({A, B, C})), (std::vector<std::pair<int, int>>{{2, 3}, {2, 4}}));
    // "/a/c" ends at the end of "x/a/c" too (complete transitions).
    EXPECT_EQ(Outputs(Walk({C, A, C})), (std::vector<std::pair<int, int>>{{2, 2}}));
    // No entered path begins with C, so both steps fall back to the root.
    EXPECT_EQ(Walk({C, C}), k_.root);
}

TEST_F(KaramaTest, MergedOutputListsStayOrdered) {
    Enter({A}, 5);
    SelKrmState* s = k_.root->next[A];
    std::vector<int32_t> n1 = {A};
    SelPathOutput list[3];
    const std::pair<int, int> records[3] = {{4, 1}, {2, 9}, {2, 5}};
    for (int i = 0; i < 3; ++i) {
        list[i].type = static_cast<uint8_t>(records[i].first);
        list[i].conditionNumber = records[i].second;
        list[i].nodeCount = 1;
        list[i].nodes = n1.data();
        list[i].next = i < 2 ? &list[i + 1] : nullptr;
    }
    ASSERT_EQ(selKrmAddOutput(&k_, s, list, &t_.ctx), 0);
    // The list arrives unordered as (4,1), (2,9), (2,5) and is sorted by insertion; the pair (2,5)
    // appears twice because an equal record is added, not replaced.
    EXPECT_EQ(Outputs(s), (std::vector<std::pair<int, int>>{{2, 5}, {2, 5}, {2, 9}, {4, 1}}));
    EXPECT_NE(s->output->nodes, n1.data());  // copies own their node arrays
}

}  // namespace
