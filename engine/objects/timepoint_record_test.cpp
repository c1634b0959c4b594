// The time point's record behind the control point's: its exact lines by save catalog version, the
// periods, flags, use index and nested closing-date records read back, and damaged records refused.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "objects/closeobject.h"
#include "objects/timepoint.h"
#include "objects_test_support.h"
#include "session/session.h"
#include "timepoint_test_support.h"

namespace {

using lumo::testing::Month;
using lumo::testing::RaisedBy;
using Point = lumo::testing::TimeProbe<CQDELTimePointObjectNew>;

// One date fills eight lines: form, unit, year, month, day and the three further values. An unset
// relative date therefore still writes form 2 and unit 4.
const std::string kUnsetRelativeDate = "2\n4\n0\n0\n0\n0\n0\n0\n";
const std::string kUnsetRelativeDates =
    kUnsetRelativeDate + kUnsetRelativeDate + kUnsetRelativeDate + kUnsetRelativeDate;
// The "LTPO" part of a new time point up to the relative dates.
const std::string kNewPointHead = RECORD_BYTES("\0LTPO\0\n") + "%V\n0\n0\n0\n0\n65535\n0\n0\n0\n";

// Puts `version` in place of the marker. The zeros behind it are the two period-set marks (0, so
// no dates follow), the two all-flags, then after the use index 65535 the count of closing-date
// objects and the two calendar types.
std::string Head(const char* version) {
    std::string head = kNewPointHead;
    head.replace(head.find("%V"), 2, version);
    return head;
}

// Each test writes a point to one file in its own directory and reads it back into a fresh point,
// so whatever the second point holds came through the record or is its default.
class TimePointRecordTest : public ::testing::Test {
protected:
    // The record of `point`, whole.
    std::string Write(CQDELTimePointObjectNew& point) {
        {
            // The inner scope closes the stream before the file is read; otherwise the last bytes
            // could still sit in the buffer.
            std::fstream out(Path(), std::ios::out | std::ios::binary | std::ios::trunc);
            point.Serialize2(&out, 1);
        }
        return qv::testing::ReadFile(Path());
    }
    // The "LTPO" part of a whole record.
    static std::string TimePart(const std::string& record) {
        // A record without the tag gives an empty string, so the comparison fails with a readable
        // difference instead of `substr` throwing.
        const std::size_t at = record.find(RECORD_BYTES("\0LTPO\0\n"));
        return at == std::string::npos ? std::string() : record.substr(at);
    }
    // Replaces the file with `record` and loads it. The second argument of `Serialize2` chooses
    // the direction: 1 writes, 0 reads.
    void Read(CQDELTimePointObjectNew& point, const std::string& record) {
        {
            std::ofstream out(Path(), std::ios::binary | std::ios::trunc);
            out << record;
        }
        std::fstream in(Path(), std::ios::in | std::ios::binary);
        point.Serialize2(&in, 0);
    }
    std::string Path() const { return dir_.Path("ltpo"); }
    qv::testing::ScopedMachineRoot root_;
    qv::testing::TempDir dir_;
};

// Catalog 22 writes version 13; catalog 23, or none set, writes 24. Only version 24 carries seven
// more lines at the end: close time values 1 to 4, then value 0, the start-time mark and the
// use-case mark. For {6, 7, 8, 9, 10} this gives 7, 8, 9, 10, 6, then 1 and 0.
TEST_F(TimePointRecordTest, VersionFollowsTheSaveCatalogVersion) {
    struct Case {
        const char* name;
        bool setVersion;
        // Not looked at when `setVersion` is false.
        unsigned short catalog;
        std::string part;
    } const cases[] = {
        {"catalog 22", true, 22, Head("13") + kUnsetRelativeDates},
        {"catalog 23", true, 23, Head("24") + kUnsetRelativeDates + "7\n8\n9\n10\n6\n1\n0\n"},
        {"catalog unset", false, 0, Head("24") + kUnsetRelativeDates + "7\n8\n9\n10\n6\n1\n0\n"},
    };
    for (const Case& c : cases) {
        Point p;
        if (c.setVersion)
            p.SetSaveCatalogVersion(c.catalog);
        // These three values are set for every case, so the catalog 22 row also shows that the
        // older record drops them silently.
        p.SetCloseTime(DICCloseTimeInfo{{6, 7, 8, 9, 10}});
        p.SetIsStartTimeSpecified(true);
        p.SetIsUseCase(0);
        const std::string record = Write(p);
        EXPECT_EQ(TimePart(record), c.part) << c.name;

        Point back;
        Read(back, record);
        DICCloseTimeInfo closeTime{};
        back.GetCloseTime(&closeTime);
        // Takes the expected version from the expected text: "\n24\n" can only match the version
        // line here, as no other line is 24.
        const bool newest = c.part.find("\n24\n") != std::string::npos;
        EXPECT_EQ(closeTime.values[0], newest ? 6 : 0) << c.name;
        EXPECT_EQ(closeTime.values[4], newest ? 10 : 0) << c.name;
        EXPECT_EQ(back.GetIsStartTimeSpecified(), newest) << c.name;
        // The written point held 0. A version 13 record has no such line, so the point read back
        // keeps its default of 1.
        EXPECT_EQ(back.GetIsUseCase(), newest ? 0 : 1) << c.name;
        EXPECT_EQ(back.LoadedVersion(), newest ? 24 : 13) << c.name;
        EXPECT_EQ(back.GetUseIndex(), -1) << c.name << ": 65535 reads as -1";
        DICDateInfo from{}, to{};
        back.GetDateAgg(&from, &to);
        // Year 0 and month 1 give 0 * 100 + 1 = 1. The period-set mark was 0, so the record held
        // no dates to read over the defaults.
        EXPECT_EQ(from.year * 100 + from.month, 1) << c.name << ": unset dates keep their defaults";
    }
}

// Gives nearly every field its own value, so that two lines swapped in writing or reading show up.
// Catalog 22 keeps the record at version 13, which ends with the relative dates.
TEST_F(TimePointRecordTest, PeriodsFlagsAndClosingDateObjectsRoundTrip) {
    Point p;
    p.SetSaveCatalogVersion(22);
    // The last further value, 65535, is written as the signed line -1 and must come back as 65535.
    // The use index of an unset point goes the other way: held as -1, written as 65535.
    p.SetDateAgg(Month(2001, 4), DICDateInfo{1, 7, 2001, 9, 30, {1, 2, 65535}});
    p.SetDateCond(Month(2002, 1), Month(2002, 2));
    p.SetAllFlagAgg(2);
    p.SetAllFlagCond(1);
    p.SetUseIndex(3);
    p.SetCalendertype(5, 6);
    p.SetSoutaiDateAgg(DICDateInfo{2, 4, 0, 65535, 0, {0, 0, 0}}, DICDateInfo{2, 4, 0, 1, 0, {0, 0, 0}});
    p.AddCloseObject("a.t", 1);
    p.AddCloseObject("b.t", 0);
    const std::string record = Write(p);
    // A nested record holds its class chain, its own tag and version, key, route, heading, an
    // empty text and the use mark. The route "a.t-rel" and heading "a.t-head" are made from the
    // key by `AddCloseObject`.
    const std::string closeA = RECORD_BYTES("\0CZovedizObject::CQDELCloseObjectNew::\0\n0\n\0LCLO\0\n13\n"
                                            "\0a.t\0\n\0a.t-rel\0\n\0a.t-head\0\n\0\0\n1\n");
    const std::string closeB = RECORD_BYTES("\0CZovedizObject::CQDELCloseObjectNew::\0\n0\n\0LCLO\0\n13\n"
                                            "\0b.t\0\n\0b.t-rel\0\n\0b.t-head\0\n\0\0\n0\n");
    // The order is: each period-set mark with its two dates, both all-flags (2, 1), use index 3,
    // count 2, the nested records, the calendar types (5, 6) and the four relative dates,
    // aggregation before condition.
    EXPECT_EQ(TimePart(record), RECORD_BYTES("\0LTPO\0\n13\n") +
                                    "1\n0\n4\n2001\n4\n0\n0\n0\n0\n1\n7\n2001\n9\n30\n1\n2\n-1\n" +
                                    "1\n0\n4\n2002\n1\n0\n0\n0\n0\n0\n4\n2002\n2\n0\n0\n0\n0\n" + "2\n1\n3\n2\n" +
                                    closeA + closeB + "5\n6\n" + "2\n4\n0\n-1\n0\n0\n0\n0\n2\n4\n0\n1\n0\n0\n0\n0\n" +
                                    kUnsetRelativeDate + kUnsetRelativeDate);

    Point back;
    Read(back, record);
    // Packs two values into one check: both marks set give 1 * 10 + 1 = 11. The checks below do
    // the same.
    EXPECT_EQ(back.AggPeriodSet() * 10 + back.CondPeriodSet(), 11);
    DICDateInfo from{}, to{};
    back.GetDateAgg(&from, &to);
    EXPECT_EQ(to.form * 10 + to.unit, 17);
    EXPECT_EQ(to.day, 30);
    EXPECT_EQ(to.further[2], 65535);
    back.GetSoutaiDateAgg(&from, &to);
    EXPECT_EQ(from.month, 65535) << "a month back, as its signed line";
    EXPECT_EQ(back.GetAllFlagAgg() * 10 + back.GetAllFlagCond(), 21);
    EXPECT_EQ(back.GetUseIndex(), 3);
    int first = 0, second = 0;
    back.GetCalendertype(&first, &second);
    EXPECT_EQ(first * 10 + second, 56);
    EXPECT_EQ(back.CloseKeys(), "a.t,b.t");
    EXPECT_TRUE(back.AllLinkedHere());
    int use = -1;
    back.Close(0)->GetUse(&use);
    EXPECT_EQ(use, 1);
    back.Close(1)->GetUse(&use);
    EXPECT_EQ(use, 0);
    EXPECT_EQ(back.Close(0)->GetSession(), nullptr) << "the following Initialize gives the session";
}

// Each damaged record is cut from one good version 13 record, so a refusal can only come from the
// part that was changed.
TEST_F(TimePointRecordTest, DamagedRecordsAreRefused) {
    Point p;
    p.SetSaveCatalogVersion(22);
    p.AddCloseObject("a.t");
    p.AddCloseObject("b.t");
    const std::string record = Write(p);
    const std::size_t part = record.find(RECORD_BYTES("\0LTPO\0\n"));
    ASSERT_NE(part, std::string::npos);
    const std::string lapo = record.substr(0, part);
    // The tag is 7 bytes long (two zero bytes, four letters and a line end) and "13\n" is 3, so
    // `tail` starts at the first period-set mark and can follow any other version line.
    const std::string tail = record.substr(part + 7 + 3); // behind the tag and "13\n"
    // The last class chain belongs to "b.t", so "a.t" is already read when the damage is met.
    const std::size_t secondChain = record.rfind(RECORD_BYTES("\0CZovedizObject::CQDELCloseObjectNew::\0"));
    std::string alarm = record;
    // The zero byte and "CZovedizObject::" take 17 bytes, and both class names with their colons
    // take 21, so the replacement shifts nothing behind it.
    alarm.replace(secondChain + 17, 21, "CQDEOAlarmObjectNew::");
    // Both closing-date records stand in the stream, but far fewer than the count says.
    std::string huge = record;
    // The match starts at the line end before the use index; 1 + 5 + 1 = 7 bytes further stands
    // the count, here the digit 2.
    huge.replace(huge.find("\n65535\n2\n", part) + 7, 1, "100000");
    // Without closing-date objects a negative count would otherwise read as none.
    Point empty;
    empty.SetSaveCatalogVersion(22);
    std::string negative = Write(empty);
    // The search starts at the time point's tag, so that a similar run of lines in the control
    // point's part cannot be hit instead.
    negative.replace(negative.find("\n65535\n0\n", negative.find(RECORD_BYTES("\0LTPO\0\n"))) + 7, 1, "-1");
    // A `code` of 76 is a refusal and -1 means that nothing was raised. Refused nested records
    // must leave no closing-date object behind, not even "a.t", which was read before the damage.
    struct Case {
        const char* name;
        std::string bytes;
        int code;
        int closeObjects; // after the read; -1 not looked at
    } const cases[] = {
        {"version 25", lapo + RECORD_BYTES("\0LTPO\0\n25\n") + tail, 76, -1},
        {"version 24 without its last lines", lapo + RECORD_BYTES("\0LTPO\0\n24\n") + tail, 76, -1},
        {"version 1", lapo + RECORD_BYTES("\0LTPO\0\n1\n") + tail, -1, 2},
        {"other tag", lapo + RECORD_BYTES("\0LTPX\0\n13\n") + tail, 76, -1},
        {"a nested alarm rule", alarm, 76, 0},
        {"a count the stream cannot hold", huge, 76, 0},
        {"a negative count", negative, 76, 0},
    };
    for (const Case& c : cases) {
        Point back;
        EXPECT_EQ(RaisedBy([&] { Read(back, c.bytes); }).code, c.code) << c.name;
        if (c.closeObjects >= 0) {
            EXPECT_EQ(back.CloseCount(), c.closeObjects) << c.name;
        }
    }
    // Version 1 is kept as read; it is not raised to the version that the point would write.
    Point back;
    Read(back, lapo + RECORD_BYTES("\0LTPO\0\n1\n") + tail);
    EXPECT_EQ(back.LoadedVersion(), 1);
}

} // namespace
