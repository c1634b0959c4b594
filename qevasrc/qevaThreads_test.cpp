/*
 * Checks qevaThreadCount against the environment variable and the CPU affinity: a usable value
 * comes back up to the limit, a malformed or absent one gives the cores.
 */
#include "qevasrc/qevaThreads.h"

#include <gtest/gtest.h>
#include <sched.h>

#include <cstdlib>
#include <string>

namespace {

class ThreadsSetting : public ::testing::Test {
protected:
    // The variable belongs to the whole process, so a value left behind would reach the next test.
    void TearDown() override { unsetenv(QEVA_THREADS_VARIABLE); }
};

int Cores() {
    cpu_set_t set;
    CPU_ZERO(&set);
    EXPECT_EQ(sched_getaffinity(0, sizeof(set), &set), 0);
    int count = CPU_COUNT(&set);
    return count > QEVA_THREADS_LIMIT ? QEVA_THREADS_LIMIT : count;
}

TEST_F(ThreadsSetting, AbsentOrMalformedGivesTheCores) {
    unsetenv(QEVA_THREADS_VARIABLE);
    EXPECT_EQ(qevaThreadCount(), Cores());
    // " 2" is refused although strtol alone would skip the blank; the last text overflows long and
    // sets errno.
    for (const char* text : {"", "0", "-3", "2x", "x", " 2", "99999999999999999999"}) {
        setenv(QEVA_THREADS_VARIABLE, text, 1);
        EXPECT_EQ(qevaThreadCount(), Cores()) << '"' << text << '"';
    }
}

TEST_F(ThreadsSetting, ValueIsTakenUpToTheLimit) {
    const struct {
        const char* text;
        int expected;
    } cases[] = {{"1", 1}, {"4", 4}, {"64", 64}, {"65", QEVA_THREADS_LIMIT}, {"100000", QEVA_THREADS_LIMIT}};
    for (const auto& c : cases) {
        setenv(QEVA_THREADS_VARIABLE, c.text, 1);
        EXPECT_EQ(qevaThreadCount(), c.expected) << c.text;
    }
}

} // namespace
