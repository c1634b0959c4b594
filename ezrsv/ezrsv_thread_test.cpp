#include "ezrsv_thread.h"

#include <gtest/gtest.h>

#include "ezrsv_server.h"
#include "scoped_machine_root.h"

namespace {

using namespace qv::ezrsv;

// A refused start is logged as an event, which goes below a machine root of the case's own.
class ThreadTableTest : public qv::testing::MachineRootTest {};

TEST_F(ThreadTableTest, StartedWorkersStopWhenAsked) {
    ThreadTable table;
    ThreadEntry* search = strthread(&table, kThreadSearch);
    ThreadEntry* merge = strthread(&table, kThreadMerge);
    ASSERT_NE(search, nullptr);
    ASSERT_NE(merge, nullptr);
    EXPECT_EQ(table.count, 2);
    EXPECT_EQ(table.head, search); // the search thread's entry first
    EXPECT_EQ(strthread(&table, 5), nullptr);
    EXPECT_EQ(table.count, 2);
    stpthrreq(search);
    stpthrreq(merge);
    EXPECT_EQ(stpthrread(&table), 0);
    EXPECT_EQ(table.count, 0);
    EXPECT_EQ(table.head, nullptr);
}

TEST_F(ThreadTableTest, EndOfAThreadAsTheMainThreadSeesIt) {
    ThreadTable table;
    ThreadEntry* ok = addthtbl(&table, kThreadSearch);
    ThreadEntry* failed = addthtbl(&table, kThreadMerge);
    ASSERT_NE(ok, nullptr);
    ASSERT_NE(failed, nullptr);
    EXPECT_EQ(fromth(&table, ok), 0); // still running: nothing happens
    EXPECT_EQ(table.count, 2);
    EndWorker(ok, false);
    EndWorker(failed, true);
    EXPECT_EQ(fromth(&table, ok), 0); // ended normally: removed
    EXPECT_EQ(table.count, 1);
    EXPECT_EQ(fromth(&table, failed), -1); // ended in error: the server ends
    stpthrreq(failed);                     // an ended entry keeps its state
    delthtbl(&table, nullptr);
    EXPECT_EQ(table.count, 0);
}

TEST_F(ThreadTableTest, ThreadThatDoesNotStopIsGivenUpAfterASecond) {
    ThreadTable table;
    ThreadEntry* stuck = addthtbl(&table, kThreadSearch); // no thread behind it ever ends
    ASSERT_NE(stuck, nullptr);
    stpthrreq(stuck);
    EXPECT_EQ(stpthrread(&table), -1);
    EXPECT_EQ(table.count, 1);
    EndWorker(stuck, false);
    delthtbl(&table, stuck);
    EXPECT_EQ(table.count, 0);
}

} // namespace
