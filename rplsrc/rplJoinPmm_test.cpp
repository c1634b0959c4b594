// Element-path automata of the join: which items get outputs, and the record node's kind.
#include "rplsrc/rplJoinPmm.h"

#include <gtest/gtest.h>

#include "qevasrc/qevaEngine.h"

namespace {

// Checks the path automata by building them from small item lists and walking them from the root
// by element id. The fixture allocates a context with four named elements and its work memory for
// each test, and releases both afterwards. At turns the outputs of the state reached into pairs of
// kind and item index, which the tests compare.
class JoinKaramaTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(xmorv_AllocHandleReplace(&ctx_, 0, nullptr), 0);
        ctx_->settings.elementNames = {"", "unit", "rec", "id", "x"};
        ASSERT_EQ(rplGetWorkMem(ctx_), 0);
    }
    void TearDown() override {
        EXPECT_EQ(rplPluClearWorkMem(ctx_), 0);
        EXPECT_EQ(xmorv_FreeHandleReplace(ctx_), 0);
    }
    // The outputs (kind, item) at the state after `ids`.
    std::vector<std::pair<int32_t, int32_t>> At(const JoinKarama& k, std::vector<int32_t> ids) {
        KrmState* s = k.automaton.root;
        for (int32_t id : ids)
            s = ttlKrmStep(&k.automaton, s, id);
        std::vector<std::pair<int32_t, int32_t>> outs;
        // An output's path number indexes both kinds and items, so this also checks that the two
        // stay parallel.
        for (const KrmOutput* o = s->output; o != nullptr; o = o->next)
            outs.emplace_back(k.kinds[static_cast<size_t>(o->path)], k.items[static_cast<size_t>(o->path)]);
        return outs;
    }

    ReplaceContext* ctx_ = nullptr;
};

using Outs = std::vector<std::pair<int32_t, int32_t>>;

TEST_F(JoinKaramaTest, UsedItemsAndTheRecordNode) {
    JoinItemList list;
    list.items.resize(3);
    list.items[0].usage = 1;
    list.items[0].elementIds = {1, 2, 3};
    list.items[1].usage = 0; // not used by the run
    list.items[1].elementIds = {1, 4};
    list.items[2].usage = 3;
    list.items[2].elementIds = {1, 4, 4};
    ctx_->settings.recordNodeIds = {1, 2};

    JoinKarama journal;
    ASSERT_EQ(rplJnlMakeKarama(&list, &journal, ctx_), 0);
    EXPECT_EQ(At(journal, {1, 2, 3}), (Outs{{1, 0}}));
    // A state exists here as a prefix of 1, 4, 4, but the unused item adds no output to it.
    EXPECT_EQ(At(journal, {1, 4}), Outs{});
    // The item index is 2 although this is only the second path entered.
    EXPECT_EQ(At(journal, {1, 4, 4}), (Outs{{3, 2}}));
    EXPECT_EQ(At(journal, {1, 2}), (Outs{{RPL_PATH_RECORD_NODE, -1}}));

    JoinKarama master;
    ASSERT_EQ(rplMstMakeKarama(&list, &master, ctx_), 0);
    EXPECT_EQ(At(master, {1, 2}), Outs{}); // a master has no record node

    // With the ids cleared, the journal builder gets an empty record node and must add no path for
    // it.
    ctx_->settings.recordNodeIds.clear();
    JoinKarama plain;
    ASSERT_EQ(rplJnlMakeKarama(&list, &plain, ctx_), 0);
    EXPECT_EQ(At(plain, {1, 2}), Outs{});

    JoinKarama none;
    ASSERT_EQ(rplMstMakeKarama(nullptr, &none, ctx_), 0);
    EXPECT_EQ(none.automaton.states, 1); // only the root
}

} // namespace
