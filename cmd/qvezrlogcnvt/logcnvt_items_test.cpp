#include "logcnvt_items.h"

#include <gtest/gtest.h>

#include <string>

#include "ar_alloc.h"
#include "scoped_machine_root.h"
#include "time_zone.h"

namespace {

class BuiltinItemsTest : public qv::testing::MachineRootTest {
protected:
    void SetUp() override {
        qv::platform::TimeZoneInformation zone;
        zone.Bias = -540;
        ASSERT_EQ(qv::platform::SetTimeZoneInformation(zone), 0);
    }
};

TEST_F(BuiltinItemsTest, TimeItemsAndWeekday) {
    TIMEITEMS items;
    ASSERT_EQ(MakeTimeItems("20080101100003", &items), 0);
    EXPECT_STREQ(items.datetime, "2008/01/01 10:00:03");
    EXPECT_STREQ(items.monthday, "01/01");
    EXPECT_STREQ(items.time, "10:00:03");
    EXPECT_STREQ(items.hour, "10");
    WEEKDAYCACHE cache{};
    EXPECT_EQ(MakeWeekdayItem("20080101100003", &cache), 1);
    EXPECT_STREQ(cache.weekday, "\xE7\x81\xAB");  // Tuesday
    EXPECT_EQ(MakeWeekdayItem("20080101235959", &cache), 0);  // same date: not worked out again
    EXPECT_EQ(MakeWeekdayItem("20080106000000", &cache), 1);
    EXPECT_STREQ(cache.weekday, "\xE6\x97\xA5");  // Sunday
    for (const char* bad : {"", "2008010110000", "200801011000031", "2008010110000x"}) {
        EXPECT_EQ(MakeTimeItems(bad, &items), -1) << bad;
        EXPECT_STREQ(items.datetime, "");
        EXPECT_EQ(MakeWeekdayItem(bad, &cache), -1) << bad;
    }
}

// A stamp of 14 digits that names no time of the calendar keeps its time items as written but gets
// no weekday, which mktime would make up from the day it moved the time to; the times around it
// get theirs, whatever the cache held.
TEST_F(BuiltinItemsTest, NoWeekdayForATimeThatIsNoCalendarTime) {
    struct Step {
        const char* stamp;
        const char* weekday;
    } steps[] = {
        {"20241345256161", ""},
        {"20240230100000", ""},
        {"20230229100000", ""},
        {"20240229100000", "\xE6\x9C\xA8"}, // Thursday
        {"20240229240000", ""},              // the same date, but hour 24
        {"20240229235960", "\xE6\x9C\xA8"}, // a leap second of that day
        {"20240229236000", ""},              // minute 60
        {"20240100000000", ""},              // day 0
        {"20240101000000", "\xE6\x9C\x88"}, // Monday
    };
    WEEKDAYCACHE cache{};
    for (const Step& s : steps) {
        TIMEITEMS items;
        EXPECT_EQ(MakeTimeItems(s.stamp, &items), 0) << s.stamp;
        EXPECT_GE(MakeWeekdayItem(s.stamp, &cache), 0) << s.stamp;
        EXPECT_STREQ(cache.weekday, s.weekday) << s.stamp;
    }
}

TEST_F(BuiltinItemsTest, ServerItem) {
    char server[] = "srv";
    char zmv[] = "ZMV";
    char other[] = "log";
    LOGFILEINFO entry{};
    entry.server = server;
    entry.logid = zmv;
    entry.zmv = 1;
    char out[ITEM_SERVER_SIZE];
    MakeServerItem(&entry, "1,2,3,4,5,6,7,8,9,client,11\r\n", out);
    EXPECT_STREQ(out, "srv+client");
    MakeServerItem(&entry, "1,2\r\n", out);
    EXPECT_STREQ(out, "srv+");
    std::string long_client = "1,2,3,4,5,6,7,8,9," + std::string(300, 'c');
    MakeServerItem(&entry, long_client.c_str(), out);
    EXPECT_EQ(std::string(out).size(), ITEM_SERVER_SIZE - 1u);
    entry.logid = other;
    entry.zmv = 0;
    MakeServerItem(&entry, "1,2,3,4,5,6,7,8,9,client", out);
    EXPECT_STREQ(out, "srv");
}

TEST_F(BuiltinItemsTest, RecordItemLosesOnlyItsLineEnd) {
    OPLJCODE copy{};  // without a converter the texts are copied
    LOGFILEINFO entry{};
    entry.code = 4;
    struct Case {
        std::string raw;
        const char* item;
    } cases[] = {{"a\nb\r\n", "a\nb"},
                 {"ab\n", "ab"},
                 {"x\r", "x"},
                 {"\n", nullptr},
                 {"a\r\nb", "a\r\nb"},
                 {std::string("be\0fore\0", 8) + "\n", "be\xEF\xBF\xBD" "fore\xEF\xBF\xBD"}}; // a NUL is U+FFFD
    for (const Case& c : cases) {
        std::string raw = c.raw;
        int replaced = -1;
        char* item = MakeRecordItem(&copy, &entry, raw.data(), raw.size(), &replaced);
        EXPECT_EQ(replaced, c.raw.find('\0') != std::string::npos ? 1 : 0) << c.item;
        if (c.item == nullptr) {
            EXPECT_EQ(item, nullptr);
        } else {
            ASSERT_NE(item, nullptr);
            EXPECT_STREQ(item, c.item);
        }
        AR_opfree(item);
    }
}

}  // namespace
