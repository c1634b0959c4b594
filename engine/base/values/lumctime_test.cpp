/*
 * Checks LUMCTime through its text form, its local-time constructor and views, and its ordering
 * and clock reading. The fixture sets the process's TZ around each test, so expected local times
 * don't depend on the host. A negative time such as -1 round-trips as text yet has no local view,
 * so the two are tested apart.
 */
#include "lumctime.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <sstream>
#include <string>

namespace {

using namespace std::string_literals;

// Runs a test in a fixed time zone (Japan's standard time has no daylight saving, so it is exact).
class LUMCTimeTest : public ::testing::Test {
protected:
    void SetUp() override {
        // POSIX counts offsets westward, so -9 means nine hours ahead of UTC; tzset is needed
        // because localtime_r may not reread TZ itself.
        setenv("TZ", "JST-9", 1);
        tzset();
    }
    void TearDown() override {
        unsetenv("TZ");
        tzset();
    }
};

TEST_F(LUMCTimeTest, SerialisedFormIsSignedDecimalAndNul) {
    struct Case {
        std::int32_t seconds;
        std::string bytes;
    };
    // The s suffix keeps the NUL in each expected string.
    const Case cases[] = {
        {0, "0\0"s},
        {-1, "-1\0"s},
        {2147483647, "2147483647\0"s},
        {-2147483647 - 1, "-2147483648\0"s},
    };
    for (const Case& c : cases) {
        std::ostringstream out;
        out << LUMCTime(c.seconds);
        EXPECT_EQ(out.str(), c.bytes);
        std::istringstream in(c.bytes);
        // Starts at 5, a value no case uses, so a read that stored nothing would show.
        LUMCTime read(5);
        in >> read;
        EXPECT_EQ(read.GetTime(), c.seconds);
        EXPECT_FALSE(in.fail());
    }

    // Reading the first time must also take its NUL, which is not white space and would stop the
    // second number.
    std::istringstream two("17\0"
                           "-3\0"s);
    LUMCTime first, second;
    two >> first >> second;
    EXPECT_EQ(first.GetTime(), 17);
    EXPECT_EQ(second.GetTime(), -3);

    std::istringstream bad("x\0"s);
    LUMCTime kept(9);
    bad >> kept;
    EXPECT_TRUE(bad.fail());
    EXPECT_EQ(kept.GetTime(), 9);
}

TEST_F(LUMCTimeTest, LocalTimeConstructorAndViews) {
    const LUMCTime epoch_in_tokyo(1970, 1, 1, 9, 0, 0, 1); // the daylight flag is ignored
    EXPECT_EQ(epoch_in_tokyo.GetTime(), 0);

    const LUMCTime time(2024, 2, 29, 23, 59, 58, 0);
    EXPECT_EQ(time.GetYear(), 2024);
    EXPECT_EQ(time.GetMonth(), 2);
    EXPECT_STREQ(time.Format("%Y/%m/%d %H:%M:%S"), "2024/02/29 23:59:58");

    // In this zone the two dates are 4102412400 and -2209021200 seconds, past either end of the
    // 32-bit range.
    EXPECT_EQ(LUMCTime(2100, 1, 1, 0, 0, 0, 0).GetTime(), -1); // beyond 32-bit seconds
    EXPECT_EQ(LUMCTime(1900, 1, 1, 0, 0, 0, 0).GetTime(), -1);
}

TEST_F(LUMCTimeTest, ViewsOutsideTheLocalRangeGiveNothing) {
    struct Case {
        std::int32_t seconds;
        const char* format;
        const char* text;
    };
    const Case cases[] = {
        {-1, "%Y", ""},
        {0, "%Y", "1970"},
        {2147483647, "%Y", "2038"},
        {0, "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_STREQ(LUMCTime(c.seconds).Format(c.format), c.text) << c.seconds;
    }
    EXPECT_EQ(LUMCTime(-1).GetYear(), 0);
    EXPECT_EQ(LUMCTime(-1).GetMonth(), 0);

    // A text that does not fit in 255 bytes gives an empty string rather than a cut or stale one.
    const std::string long_format(300, 'x');
    EXPECT_STREQ(LUMCTime(0).Format(long_format.c_str()), "");
    // 255 characters and the NUL fill the 256-byte buffer exactly.
    const std::string fits(255, 'x');
    EXPECT_EQ(LUMCTime(0).Format(fits.c_str()).GetLength(), 255);
}

TEST_F(LUMCTimeTest, OrderingAndTickCountInSeconds) {
    EXPECT_EQ(LUMCTime(2) > LUMCTime(1), 1);
    EXPECT_EQ(LUMCTime(1) > LUMCTime(1), 0);
    EXPECT_EQ(LUMCTime(-1) < LUMCTime(0), 1);
    EXPECT_EQ(LUMCTime(0) < LUMCTime(-1), 0);

    // The clock may move on between calls, so the tick is bracketed, not matched.
    const std::time_t before = std::time(nullptr);
    const std::int32_t tick = LUMCTime::GetTickCount().GetTime();
    const std::time_t after = std::time(nullptr);
    EXPECT_GE(tick, before);
    EXPECT_LE(tick, after);
}

} // namespace
