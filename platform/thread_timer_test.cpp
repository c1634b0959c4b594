/*
 * Checks timer ownership, dispatch order, nested dispatch and killing from inside a procedure,
 * then that a message box dispatches timers while it is open. Record is the procedure for every
 * timer here and logs ids in file-level variables, because a TimerProcedure is a plain function
 * pointer that can't capture state. Each test therefore resets those variables first.
 */
#include "thread_timer.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "message_box.h"

namespace {

using namespace qv::platform;

std::vector<uint32_t> fired;
uint32_t killInside = 0;
bool nest = false;

void Record(uint32_t id, uint32_t /*tick*/) {
    fired.push_back(id);
    if (killInside != 0)
        KillThreadTimer(killInside);
    // A nested dispatch (a box shown from the procedure) takes the ticks still waiting, once.
    if (nest) {
        // Cleared before dispatching, or the nested Record would nest again.
        nest = false;
        EXPECT_EQ(DispatchPendingMessages(), 1u);
    }
}

TEST(ThreadTimer, RunsOnlyWhenTheOwningThreadDispatches) {
    fired.clear();
    killInside = 0;
    // A minute is long enough that no timer comes due by itself; only MakeThreadTimersDueForTest
    // triggers one.
    const uint32_t a = SetThreadTimer(60000, &Record);
    const uint32_t b = SetThreadTimer(60000, &Record);
    ASSERT_NE(a, 0u);
    ASSERT_NE(b, a);
    EXPECT_EQ(SetThreadTimer(10, nullptr), 0u);
    EXPECT_EQ(DispatchPendingMessages(), 0u) << "not due yet";

    std::thread other([] {
        EXPECT_EQ(ThreadTimerCount(), 0u) << "timers belong to their thread";
        MakeThreadTimersDueForTest();
        EXPECT_EQ(DispatchPendingMessages(), 0u);
    });
    other.join();
    EXPECT_TRUE(fired.empty());

    MakeThreadTimersDueForTest();
    EXPECT_EQ(DispatchPendingMessages(), 2u);
    EXPECT_EQ(fired, (std::vector<uint32_t>{a, b}));
    EXPECT_EQ(DispatchPendingMessages(), 0u) << "rescheduled an interval on";

    fired.clear();
    nest = true;
    MakeThreadTimersDueForTest();
    // The outer dispatch runs a, whose nested dispatch takes b. The outer loop then finds no
    // posted tick and counts only its own.
    EXPECT_EQ(DispatchPendingMessages(), 1u) << "the nested dispatch ran the second tick";
    EXPECT_EQ(fired, (std::vector<uint32_t>{a, b}));

    // A procedure that kills the other timer of the same dispatch keeps it from running.
    fired.clear();
    // Both ticks are already posted when a runs, but b's goes with its erased entry.
    killInside = b;
    MakeThreadTimersDueForTest();
    EXPECT_EQ(DispatchPendingMessages(), 1u);
    EXPECT_EQ(fired, (std::vector<uint32_t>{a}));
    EXPECT_FALSE(KillThreadTimer(b));
    EXPECT_TRUE(KillThreadTimer(a));
    EXPECT_EQ(ThreadTimerCount(), 0u);
}

TEST(MessageBox, RecordsAndDispatchesWhileOpen) {
    fired.clear();
    killInside = 0;
    nest = false;
    ClearShownBoxes();
    const uint32_t id = SetThreadTimer(60000, &Record);
    MakeThreadTimersDueForTest();
    std::vector<std::string> seen;
    SetMessageBoxHook([&](const ShownBox& box) { seen.push_back(box.caption + "|" + box.text); });
    EXPECT_EQ(MessageBoxStandIn("text \x82\xa0", "Caption", kMbTopmost | kMbTaskModal), kIdOk);
    // The hook refers to the local vector, so it must be removed before the test returns.
    SetMessageBoxHook({});
    EXPECT_EQ(seen, (std::vector<std::string>{"Caption|text \x82\xa0"}));
    ASSERT_EQ(ShownBoxes().size(), 1u);
    EXPECT_EQ(ShownBoxes()[0].style, kMbTopmost | kMbTaskModal);
    EXPECT_EQ(fired, (std::vector<uint32_t>{id})) << "the box's loop dispatched the due timer";
    KillThreadTimer(id);
}

} // namespace
