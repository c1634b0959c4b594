// Time display columns: the condition text of a time point's period (absolute, relative, whole range,
// the condition true/false texts, time templates, cutting), the start and end texts by part, the
// side-heading text of the aggregation period, and the heading list with the closing-date routes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "adminpoint_session_test_support.h"
#include "catalogue_writer.h"
#include "lumcmfc_convert.h"
#include "mfc_types.h"
#include "objects/displaytime.h"
#include "objects/timepoint.h"
#include "timepoint_test_support.h"

namespace {

// The catalogue words of relative offsets and of the condition true/false settings.
constexpr char kToday[] = "today";
constexpr char kThisMonth[] = "this month";
// The unit words and the direction words start with a space because the number comes directly
// before them: 3 days back reads "3 days ago".
constexpr char kDays[] = " days";
constexpr char kMonths[] = " months";
constexpr char kEarlier[] = " ago";
constexpr char kLater[] = " ahead";
constexpr char kTomorrow[] = "tomorrow";
constexpr char kYesterday[] = "yesterday";
constexpr char kLastMonth[] = "last month";
constexpr char kNextMonth[] = "next month";
using lumo::testing::kAllButText;
using lumo::testing::kNoneText;

constexpr unsigned short kTimePointType = 6;
// A point given this type has no period text of its own: the cases below expect GetFootString to
// leave the output as it was, unless a condition setting is shown first.
constexpr unsigned short kTimeTemplateType = 11;

// Unit 7 marks a date that is precise to the day. The casts are needed because a braced
// initializer refuses to narrow an int to 16 bits.
DICDateInfo Day(int year, int month, int day) {
    return DICDateInfo{0,
                       7,
                       static_cast<std::uint16_t>(year),
                       static_cast<std::uint16_t>(month),
                       static_cast<std::uint16_t>(day),
                       {0, 0, 0}};
}
// The day stays 0, since the units passed here (3 and 4) are printed as year and month. Use Day
// for a date whose day is to be shown.
DICDateInfo Dated(std::uint16_t unit, int year, int month) {
    return DICDateInfo{0, unit, static_cast<std::uint16_t>(year), static_cast<std::uint16_t>(month), 0, {0, 0, 0}};
}
// A relative date: days from today (unit 7) or months from this month.
DICDateInfo DaysFromNow(int days) {
    // A negative offset wraps in the unsigned field: -3 is stored as 65533. Whoever reads it must
    // take it back as a signed 16-bit value to arrive at "3 days ago".
    return DICDateInfo{2, 7, 0, 0, static_cast<std::uint16_t>(days), {0, 0, 0}};
}
// The offset goes into the month field and the day field stays 0, the reverse of DaysFromNow. Here
// too a negative count wraps, so -24 is stored as 65512.
DICDateInfo MonthsFromNow(int months) {
    return DICDateInfo{2, 4, 0, static_cast<std::uint16_t>(months), 0, {0, 0, 0}};
}

// A time point whose condition true/false mode and type a test sets directly.
class TimePoint : public lumo::testing::TimeProbe<CQDELTimePointObjectNew> {
public:
    // The session may be null: the heading list tests build their points without one. The type is
    // handed to SetData twice, so both of its type arguments agree.
    TimePoint(CZovEdizSession* session, unsigned short type = kTimePointType, const char* heading = "Period")
        : TimeProbe(session) {
        SetData(40, LUMCString(heading), 0, type, type);
    }
    void SetCondMode(int mode) { m_iCond_TrueFalse = mode; }
    // A closing-date object with the route heading `heading`.
    void AddRouteHeading(const char* key, const std::string& heading, int use = 1) {
        // The key tells routes apart, not the heading, so two routes may carry the same heading
        // under different keys. With `use` 0 the route is expected to add nothing to the heading
        // list.
        CQDELCloseObjectNew* object = AddCloseObject(key, use);
        LUMCString k(key), route("rel"), head(heading), comment;
        object->SetCloseInfo(k, route, DICCloseDateInfo{}, head, comment);
    }
    // Puts the pointer straight into the array, which lets a test place an object of a class of
    // its own choosing among the routes. The caller passes a new object and does not delete it.
    void AddObject(CQDELCloseObjectNew* object) { m_arrCloseObject.Add(object); }
};

// A closing-date object that answers no closing-date class test.
class NotACloseObject : public CQDELCloseObjectNew {
public:
    // Assigning, rather than appending, throws away the class name chain that the base
    // constructors built. Only the root element is left, so a class test that searches the chain
    // finds no closing-date name.
    NotACloseObject() { m_strClassName = "CZovedizObject::"; }
};

// Holds both date pairs whatever the kind is: 1 uses the absolute pair, 2 the relative pair, and 0
// stands for the whole range. The tests also pass other kinds, which must give no period text.
struct PeriodSetting {
    int kind;
    DICDateInfo from, to, relativeFrom, relativeTo;
};
// The relative pair is filled with today, so reading the wrong pair would show up as "today-today"
// in place of the dates.
PeriodSetting Absolute(DICDateInfo from, DICDateInfo to) {
    return {1, from, to, DaysFromNow(0), DaysFromNow(0)};
}
// The absolute pair is a filler date that no expected text contains, so a mix-up of the two pairs
// fails the comparison.
PeriodSetting Relative(DICDateInfo from, DICDateInfo to) {
    return {2, Day(2000, 1, 1), Day(2000, 1, 1), from, to};
}
// Both pairs are filled although neither may be shown: for kind 0 the text is "ALL" and for an
// unknown kind it is empty, whatever dates are stored.
PeriodSetting Kind(int kind) {
    return {kind, Day(2001, 2, 3), Day(2001, 2, 4), DaysFromNow(0), DaysFromNow(0)};
}
void SetCondition(CQDELTimePointObjectNew& point, const PeriodSetting& p) {
    point.SetDateCond(p.from, p.to);
    point.SetSoutaiDateCond(p.relativeFrom, p.relativeTo);
    point.SetAllFlagCond(p.kind);
}
// The counterpart of SetCondition for the aggregation period. A point carries both periods
// separately, so a test can give them different dates and see which one is used.
void SetAggregation(CQDELTimePointObjectNew& point, const PeriodSetting& p) {
    point.SetDateAgg(p.from, p.to);
    point.SetSoutaiDateAgg(p.relativeFrom, p.relativeTo);
    point.SetAllFlagAgg(p.kind);
}

class DisplayTimeTest : public lumo::testing::PointSessionTest {
protected:
    // The catalogue is written in the constructor so that it is there before a test body asks for
    // its session. EXPECT is used because ASSERT returns from the function, which a constructor
    // does not allow.
    DisplayTimeTest() {
        EXPECT_TRUE(lumc::testing::WriteCatalogue(dir_.Path("LUM45.msg"), {{8, 'I', kToday},
                                                                           {9, 'I', kThisMonth},
                                                                           {10, 'I', kDays},
                                                                           {11, 'I', kMonths},
                                                                           {12, 'I', kEarlier},
                                                                           {13, 'I', kLater},
                                                                           {14, 'I', kTomorrow},
                                                                           {15, 'I', kYesterday},
                                                                           {16, 'I', kLastMonth},
                                                                           {17, 'I', kNextMonth},
                                                                           {105, 'I', kAllButText},
                                                                           {106, 'I', kNoneText}}));
    }
};

TEST_F(DisplayTimeTest, FootStringShowsTheConditionPeriod) {
    CZovEdizSession* session = Session();
    ASSERT_NE(session, nullptr);
    const std::string wide = "\x82\xa0";
    struct Case {
        const char* what;
        PeriodSetting period;
        int maximum;
        std::string want;
    };
    // For absolute periods the start's unit formats both ends: a monthly start turns the end
    // 2009/1/1 into "2009/1". Relative dates each keep their own unit, and are joined by "-"
    // without spaces. A text over the maximum keeps maximum - 6 bytes and then gets " ...": 20
    // keeps the 14 bytes "Month: 2008/4/", and 6 keeps none.
    const Case cases[] = {
        {"daily start", Absolute(Day(2008, 4, 1), Day(2008, 4, 30)), 100, "Month: 2008/4/1 - 2008/4/30"},
        {"quarterly start", Absolute(Dated(3, 2008, 4), Day(2008, 4, 30)), 100, "Month: 2008/4 - 2008/4"},
        {"the start decides", Absolute(Dated(4, 2008, 4), Dated(7, 2009, 1)), 100, "Month: 2008/4 - 2009/1"},
        {"days back to today", Relative(DaysFromNow(-3), DaysFromNow(0)), 100,
         std::string("Month: 3") + kDays + kEarlier + "-" + kToday},
        {"days ahead", Relative(DaysFromNow(-1), DaysFromNow(12)), 100,
         std::string("Month: ") + kYesterday + "-12" + kDays + kLater},
        {"tomorrow", Relative(DaysFromNow(1), DaysFromNow(1)), 100,
         std::string("Month: ") + kTomorrow + "-" + kTomorrow},
        {"months", Relative(MonthsFromNow(-1), MonthsFromNow(0)), 100,
         std::string("Month: ") + kLastMonth + "-" + kThisMonth},
        {"months ahead and back", Relative(MonthsFromNow(-24), MonthsFromNow(1)), 100,
         std::string("Month: 24") + kMonths + kEarlier + "-" + kNextMonth},
        {"months ahead", Relative(MonthsFromNow(2), MonthsFromNow(2)), 100,
         std::string("Month: 2") + kMonths + kLater + "-2" + kMonths + kLater},
        {"each relative date has its unit", Relative(MonthsFromNow(0), DaysFromNow(0)), 100,
         std::string("Month: ") + kThisMonth + "-" + kToday},
        {"whole range", Kind(0), 100, "Month: ALL"},
        {"unknown kind", Kind(3), 100, "Month: "},
        {"cut", Absolute(Day(2008, 4, 1), Day(2008, 4, 30)), 20, "Month: 2008/4/ ..."},
        {"too short to keep anything", Kind(0), 6, " ..."},
    };
    for (const Case& c : cases) {
        // The column holds a pointer to the point, so the point is declared first and destroyed
        // last. Both are made afresh so that no setting carries over between cases.
        TimePoint point(session);
        SetCondition(point, c.period);
        CQDELDisplayTimeObjectNew column;
        column.SetData(7, LUMCString("Month"), 2, &point);
        LUMCString out("stale");
        column.GetFootString(&out, c.maximum, false);
        EXPECT_EQ(out.bytes(), c.want) << c.what;
    }

    // A cut that would split a two-byte character of the heading keeps the whole character.
    TimePoint point(session);
    SetCondition(point, Kind(0));
    CQDELDisplayTimeObjectNew column;
    column.SetData(7, LUMCString(wide + wide + wide), 2, &point);
    LUMCString out;
    // A maximum of 9 leaves 3 bytes, which ends in the middle of the second character. The cut
    // moves forward to byte 4, and with the 4-byte mark the result is 8 bytes, still within the
    // maximum.
    column.GetFootString(&out, 9, false);
    EXPECT_EQ(out.bytes(), wide + wide + " ...");
}

TEST_F(DisplayTimeTest, FootStringShowsTheConditionSettingAndLeavesTimeTemplatesAlone) {
    CZovEdizSession* session = Session();
    ASSERT_NE(session, nullptr);
    struct Case {
        const char* what;
        unsigned short type;
        int setting;
        bool ignoreSetting;
        std::string want;
    };
    // The cases fix the order of decisions: a nonzero condition setting comes first unless it is
    // ignored, then the time template check, and the period last. Setting 3 has no text but still
    // suppresses the period. "stale" as the wanted text means that the output is not written at
    // all.
    const Case cases[] = {
        {"all true", kTimePointType, 1, false, std::string("Month: ") + kAllButText},
        {"all false", kTimePointType, 2, false, std::string("Month: ") + kNoneText},
        {"another setting shows nothing", kTimePointType, 3, false, "Month: "},
        {"ignored setting", kTimePointType, 1, true, "Month: 2008/4 - 2008/5"},
        {"time template", kTimeTemplateType, 0, false, "stale"},
        {"time template ignoring the setting", kTimeTemplateType, 2, true, "stale"},
        {"the setting comes before the template", kTimeTemplateType, 2, false, std::string("Month: ") + kNoneText},
    };
    for (const Case& c : cases) {
        TimePoint point(session, c.type);
        SetCondition(point, Absolute(Dated(4, 2008, 4), Dated(4, 2008, 5)));
        point.SetCondMode(c.setting);
        CQDELDisplayTimeObjectNew column;
        column.SetData(7, LUMCString("Month"), 2, &point);
        LUMCString out("stale");
        column.GetFootString(&out, 100, c.ignoreSetting);
        EXPECT_EQ(out.bytes(), c.want) << c.what;
    }

    // Without a control point the heading and its separator are still written, so the old content
    // must be gone.
    CQDELDisplayTimeObjectNew alone;
    alone.SetData(7, LUMCString("Month"), 2, nullptr);
    LUMCString out("stale");
    alone.GetFootString(&out, 100, false);
    EXPECT_EQ(out.bytes(), "Month: ") << "no control point, no period";
}

TEST_F(DisplayTimeTest, StartAndEndTextsFollowThePart) {
    CZovEdizSession* session = Session();
    ASSERT_NE(session, nullptr);
    const PeriodSetting daily = Absolute(Day(2008, 4, 1), Day(2008, 4, 30));
    // The end is given to the day on purpose: part 3 shows the end alone, yet "2009/3" is expected
    // because the start's monthly unit still decides the format.
    const PeriodSetting monthly = Absolute(Dated(4, 2008, 4), Day(2009, 3, 31));
    const PeriodSetting relative = Relative(MonthsFromNow(-2), DaysFromNow(0));
    const std::string start = std::string("2") + kMonths + kEarlier;
    struct Case {
        PeriodSetting period;
        int part;
        std::string want;
    };
    // Parts 1 and 4 give the start, 3 and 5 the end, 2 both, and other parts an empty text. The
    // whole range is decided before the part is looked at, so even part 6 gives "ALL".
    const Case cases[] = {
        {daily, 1, "2008/4/1"},
        {daily, 4, "2008/4/1"},
        {daily, 2, "2008/4/1 - 2008/4/30"},
        {daily, 3, "2008/4/30"},
        {daily, 5, "2008/4/30"},
        {daily, 6, ""},
        {daily, 0, ""},
        {monthly, 3, "2009/3"},
        {relative, 1, start},
        {relative, 2, start + "-" + kToday},
        {relative, 5, kToday},
        {relative, 6, ""},
        {Kind(0), 6, "ALL"},
        {Kind(0), 1, "ALL"},
        {Kind(7), 2, ""},
    };
    for (const Case& c : cases) {
        TimePoint point(session);
        SetCondition(point, c.period);
        // This setting would make GetFootString show the condition text instead of the period. It
        // is set here to show that the start and end texts pay no attention to it.
        point.SetCondMode(1);
        CQDELDisplayTimeObjectNew column;
        column.SetData(7, LUMCString("Month"), 2, &point);
        LUMCString out("stale");
        column.GetFootStringSTARTEND(&out, 100, c.part);
        EXPECT_EQ(out.bytes(), c.want) << "kind " << c.period.kind << " part " << c.part;
    }
    TimePoint point(session);
    SetCondition(point, daily);
    CQDELDisplayTimeObjectNew column;
    column.SetData(7, LUMCString("Month"), 2, &point);
    LUMCString out;
    // There is no heading in this text, so the whole allowance goes to the period: 12 - 6 keeps
    // the 6 bytes "2008/4" of the 20-byte text.
    column.GetFootStringSTARTEND(&out, 12, 2);
    EXPECT_EQ(out.bytes(), "2008/4 ...");
}

TEST_F(DisplayTimeTest, SideHeadingShowsTheAggregationPeriod) {
    CZovEdizSession* session = Session();
    ASSERT_NE(session, nullptr);
    struct Case {
        const char* what;
        unsigned short type;
        PeriodSetting aggregation;
        std::string want;
    };
    const Case cases[] = {
        {"absolute", kTimePointType, Absolute(Day(2010, 1, 2), Day(2010, 2, 3)), "Month: 2010/1/2 - 2010/2/3"},
        {"relative", kTimePointType, Relative(MonthsFromNow(1), MonthsFromNow(3)),
         std::string("Month: ") + kNextMonth + "-3" + kMonths + kLater},
        {"whole range", kTimePointType, Kind(0), "Month: ALL"},
        {"time template", kTimeTemplateType, Kind(0), "stale"},
    };
    for (const Case& c : cases) {
        TimePoint point(session, c.type);
        // The condition period is a date that appears in no expected text, so taking it instead of
        // the aggregation period would be noticed.
        SetCondition(point, Absolute(Day(1999, 9, 9), Day(1999, 9, 9)));
        SetAggregation(point, c.aggregation);
        point.SetCondMode(2); // the side heading shows no condition setting
        CQDELDisplayTimeObjectNew column;
        column.SetData(7, LUMCString("Month"), 2, &point);
        CQDELDisplayTimeObjectNew& asTime = column;
        LUMCString out("stale");
        asTime.GetFootStringSIDEHEAD(&out, 100);
        EXPECT_EQ(out.bytes(), c.want) << c.what;
    }
}

// A plain TEST is enough, as the headings need neither a session nor the message catalogue. The
// expected order is the point's heading, the column's if it differs, then "point heading(route
// heading)" for the usable routes.
TEST(DisplayTimeHeadList, HeadingsOfThePointTheColumnAndEachUsableRoute) {
    const std::string wide = "\x82\xa0";
    std::string longWide = "A";
    // The leading "A" moves the two-byte characters to odd offsets. "A" and 31 characters make 63
    // bytes, and one more would reach 65, so the entry is cut to 63.
    for (int i = 0; i < 34; ++i)
        longWide += wide;
    longWide += "B"; // 70 bytes; the character at byte 63 would end past 64
    const std::string longRoute(70, 'r');
    struct Case {
        const char* what;
        std::string pointHeading;
        const char* columnHeading;
        std::vector<std::pair<std::string, int>> routes; // route heading, use
        std::vector<std::string> want;
    };
    // Entries are cut to 64 bytes without a " ..." mark: "P(" leaves 62 bytes for the route
    // heading and the closing bracket is lost. In the long case two entries are equal after the
    // cut and both stay, so repeats are judged on the uncut texts.
    const Case cases[] = {
        {"equal headings, one route heading twice",
         "Period",
         "Period",
         {{"Orders", 1}, {"Orders", 1}, {"Stock", 0}},
         {"Period", "Period(Orders)"}},
        {"the column's own heading",
         "Period",
         "Month",
         {{"Orders", 1}, {"Sales", 1}},
         {"Period", "Month", "Period(Orders)", "Period(Sales)"}},
        {"an entry equal to a heading is not repeated", "P", "P(x)", {{"x", 1}}, {"P", "P(x)"}},
        {"no usable route", "Period", "Period", {{"Orders", 0}}, {"Period"}},
        {"long entries are cut on a character boundary",
         longWide,
         "Month",
         {{longRoute, 1}},
         {longWide.substr(0, 63), "Month", longWide.substr(0, 63)}},
        {"a long route heading", "P", "P", {{longRoute, 1}}, {"P", "P(" + longRoute.substr(0, 62)}},
    };
    for (const Case& c : cases) {
        TimePoint point(nullptr, kTimePointType, c.pointHeading.c_str());
        for (std::size_t i = 0; i < c.routes.size(); ++i)
            point.AddRouteHeading(("s.t" + std::to_string(i)).c_str(), c.routes[i].first, c.routes[i].second);
        CQDELDisplayTimeObjectNew column;
        column.SetData(7, LUMCString(c.columnHeading), 2, &point);
        int status = 0;
        CQDELDisprayColObjectNew::TextList list;
        // The leftover entry shows that the list is emptied before it is filled.
        list.Add(LUMCString("stale"));
        column.CreateHeadList(&status, &list);
        EXPECT_EQ(status, 1) << c.what;
        EXPECT_EQ(lumo::testing::Texts(list), c.want) << c.what;
        CStringArray mfc;
        // The overload for the MFC array must give the same headings. They are converted back so
        // that one expected list serves both.
        column.CreateHeadList(&status, &mfc);
        CQDELDisprayColObjectNew::TextList back;
        MfcToLumc(mfc, &back);
        EXPECT_EQ(lumo::testing::Texts(back), c.want) << c.what << " (MFC)";
    }

    TimePoint point(nullptr);
    point.AddRouteHeading("s.a", "Orders");
    // The foreign object is added after a usable route. One unreadable object is enough to give
    // status 4 and an empty list, so the headings of the point and of the good route are not
    // handed out either.
    point.AddObject(new NotACloseObject);
    CQDELDisplayTimeObjectNew column;
    column.SetData(7, LUMCString("Month"), 2, &point);
    int status = 0;
    CQDELDisprayColObjectNew::TextList list;
    column.CreateHeadList(&status, &list);
    EXPECT_EQ(status, 4);
    EXPECT_TRUE(list.empty()) << "no list when the closing-date objects cannot be read";
    CQDELDisplayTimeObjectNew alone;
    list.Add(LUMCString("stale"));
    // SetData was not called on this column, so it has no control point. That is status 2, and the
    // list is emptied here as well, so a caller does not see old entries after a failure.
    alone.CreateHeadList(&status, &list);
    EXPECT_EQ(status, 2) << "no control point";
    EXPECT_TRUE(list.empty());
}

} // namespace
