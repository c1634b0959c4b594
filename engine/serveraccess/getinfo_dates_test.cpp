// The server dates of CQDEIGetInfo over loopback (current month with its fallback to the server's
// clock, the system date, the split table names of the closing and record-date reads) and its
// local date methods in process. The program runs in the zone Asia/Tokyo (set by CTest), so a clock
// read on the server's side of midnight UTC lands on the next local day.
#include <gtest/gtest.h>

#include <cstring>
#include <ctime>
#include <string>

#include "access_test_support.h"
#include "serveraccess/getinfo.h"

namespace lumi::testing {
namespace {

// These codes tie an answer rule to the request it serves and select the recorded blocks in
// BlocksOf, so each has to equal the code that the matching client call really sends.
constexpr uint16_t kCurrentMonthOp = 4002;
constexpr uint16_t kClockOp = 3247;
constexpr uint16_t kCloseDateOp = 3210;
constexpr uint16_t kAvailableOp = 3211;
constexpr uint16_t kSumObjDateOp = 3239;
constexpr uint16_t kSegColDateOp = 3241;
constexpr uint16_t kCloseTimeOp = 3275;

// 2024-03-31 20:00 UTC, 2024-04-01 05:00 in Tokyo.
constexpr uint32_t kClock = 1711915200;

// Copies the first n bytes of an object as they lie in memory, zero bytes included, so whole
// records compare at once. The caller must keep n within the object's size.
std::string Raw(const void* record, size_t n) {
    return std::string(static_cast<const char*>(record), n);
}

class DatesTest : public AccessTest {
protected:
    void SetUp() override {
        // The base fixture is set up first. A fatal failure in SetUp makes gtest skip the test
        // body, so a wrong zone stops here instead of showing up as wrong dates later.
        AccessTest::SetUp();
        const time_t t = kClock;
        struct tm local {};
        ASSERT_NE(localtime_r(&t, &local), nullptr);
        // 20:00 UTC plus nine hours is 05:00 on the next day. Without the zone data the local hour
        // would differ, and the month and day expected below would be off.
        ASSERT_EQ(local.tm_hour, 5) << "the test runs in Asia/Tokyo (TZ set by CTest; tzdata needed)";
    }
    // Builds a rule that hands out the given clocks in order, one per request, and then a server
    // error. The clock is the four bytes at 324, which end the 328-byte answer.
    static std::string ClockRule(std::initializer_list<uint32_t> clocks) {
        AnswerRule rule("clock", kClockOp);
        for (uint32_t c : clocks)
            rule.Answer(328).U32(324, c).Then();
        rule.Answer(400).ServerError(16, "LUM00016E", "no clock");
        return rule.str();
    }
    CQDEIGetInfo info_;
};

TEST_F(DatesTest, CurrentMonthFallsBackToTheServerClock) {
    AnswerRule month("month", kCurrentMonthOp);
    month.Answer(332).U32(324, 2007).U32(328, 4).Then();
    month.Answer(332).U32(324, 2007).U32(328, 0).Then(); // one of the two is enough
    // Answers with no values set read as year 0 and month 0, the one result that makes
    // GetCurrentMonth ask for the clock. The three of them meet the three outcomes of ClockRule:
    // kClock, 0 and the error.
    month.Answer(332).Then().Answer(332).Then().Answer(332).Then();
    month.Answer(400).ServerError(8, "LUM00008E", "no month");
    StartServer(month.str() + ClockRule({kClock, 0}));
    // One row per call, in the order of the month answers. clockRequests is a running total, not
    // the count of that call.
    struct Step {
        int result;
        int32_t year, month;
        size_t clockRequests;
        const char* message;
    } const steps[] = {
        {1, 2007, 4, 0, ""},
        {1, 2007, 0, 0, ""},
        {1, 2024, 4, 1, ""}, // 0/0: the local month of the clock (March in UTC)
        {1, 0, 0, 2, ""},    // a clock of 0 has no date
        {0, 0, 0, 3, "LUM00016E\nno clock"},
    };
    for (const Step& s : steps) {
        // Starting from -1 shows that the zeros are really written. In the last row they come from
        // the month answer: the clock then fails, and GetCurrentMonth returns 0 without changing
        // them again.
        int32_t year = -1, mon = -1;
        EXPECT_EQ(info_.GetCurrentMonth(cv(), &messages_, &year, &mon), s.result) << s.year << "/" << s.month;
        EXPECT_EQ(year, s.year);
        EXPECT_EQ(mon, s.month);
        EXPECT_EQ(BlocksOf(kClockOp).size(), s.clockRequests);
        EXPECT_EQ(Message(), s.message);
    }
    // Emptied so that the text checked next can come from the failing month request alone, not
    // from the clock error of the last row.
    messages_.ClearMessage();
    int32_t year = -1, mon = -1;
    EXPECT_EQ(info_.GetCurrentMonth(cv(), &messages_, &year, &mon), 0);
    EXPECT_EQ(Message(), "LUM00008E\nno month");
    EXPECT_EQ(BlocksOf(kClockOp).size(), 3u) << "a failed month asks no clock";
    EXPECT_EQ(BlocksOf(kCurrentMonthOp).front(), RequestBlock(kCurrentMonthOp, 328));
    EXPECT_EQ(BlocksOf(kClockOp).front(), RequestBlock(kClockOp, 324));
}

TEST_F(DatesTest, SystemDate) {
    StartServer(ClockRule({kClock, 0}));
    int32_t y = -1, m = -1, d = -1;
    // The clock is still 31 March in UTC, so a result of 1 April proves that the date is taken in
    // local time.
    EXPECT_EQ(info_.GetSystemDate(cv(), &messages_, &y, &m, &d), 1);
    EXPECT_EQ(y * 10000 + m * 100 + d, 20240401);
    EXPECT_EQ(info_.GetSystemDate(cv(), &messages_, &y, &m, &d), 1);
    // A clock of 0 gives an empty date text, which reads as 0, 0, 0. That counts as success, so
    // callers must be ready for a date of zeros with a result of 1.
    EXPECT_EQ(y * 10000 + m * 100 + d, 0) << "a clock of 0";
    // Marker values: ServerDate fails before any part is assigned, so 7, 7, 7 must survive as 777.
    y = m = d = 7;
    EXPECT_EQ(info_.GetSystemDate(cv(), &messages_, &y, &m, &d), 0);
    EXPECT_EQ(y * 100 + m * 10 + d, 777) << "untouched on failure";
    EXPECT_EQ(Message(), "LUM00016E\nno clock");
}

// The qualified table name goes to the server as two names; the caller's text is not changed.
TEST_F(DatesTest, QualifiedNamesAreSplit) {
    // All 24 letters differ, so a shifted or swapped byte in the closing record would show.
    const std::string closeBytes = Raw("ABCDEFGHIJKLMNOPQRSTUVWX", 24);
    AnswerRule close("close", kCloseDateOp);
    // The record fills the end of the answer, 420 + 24 = 444. This single answer serves all four
    // close requests of the loop below.
    close.Answer(444).Bytes(420, closeBytes);
    std::string dates;
    for (char c : std::string("abcd"))
        dates += std::string(16, c);
    AnswerRule available("available", kAvailableOp);
    // The 16 'x' bytes sit between the second and third dates and belong to none of the four
    // outputs. If the reader took the dates as one run, 'x' would land in d[2].
    available.Answer(444).Bytes(324, dates.substr(0, 32) + std::string(16, 'x') + dates.substr(32) + closeBytes);
    AnswerRule sumObj("sumobj", kSumObjDateOp);
    // Five 16-bit numbers, of which the third and fourth arrive as year and month.
    sumObj.Answer(334).Bytes(324, Le16(1) + Le16(4) + Le16(2024) + Le16(3) + Le16(31));
    AnswerRule segCol("segcol", kSegColDateOp);
    // The three names before the date, 324 + 3 * 40 = 444, go into local buffers that
    // GetAggDefaultRecordDateInfo drops; the caller gets the date.
    segCol.Answer(456).FText(324, 40, "S").FText(364, 40, "T").FText(404, 40, "R").Bytes(
        444, Le16(0) + Le16(4) + Le16(2023) + Le16(9) + Le16(0));
    StartServer(close.str() + available.str() + sumObj.str() + segCol.str());

    // A writable array rather than a literal, so that splitting in place would be possible and the
    // check after the loop would catch it.
    char qualified[] = "sales.orders";
    struct Case {
        const char* text;
        const char* schema;
        const char* table;
    } const cases[] = {{qualified, "sales", "orders"}, {"orders", "orders", ""}, {"", "", ""}, {nullptr, "", ""}};
    // Text without a dot goes out whole as the first name with an empty second one, and a null
    // pointer is sent like empty text.
    for (const Case& c : cases) {
        DICCloseDateInfo closeDate{};
        EXPECT_EQ(info_.GetCloseDate(cv(), &messages_, 7, c.text, "rel", &closeDate), 1);
        EXPECT_EQ(Raw(&closeDate, 24), closeBytes);
        // The fields fill the block exactly: 324 + 40 + 40 + 4 + 80 = 488.
        EXPECT_EQ(BlocksOf(kCloseDateOp).back(),
                  RequestBlock(kCloseDateOp, 488,
                               {{324, Field(c.schema, 40) + Field(c.table, 40) + Le32(7) + Field("rel", 80)}}))
            << (c.text ? c.text : "null");
    }
    EXPECT_STREQ(qualified, "sales.orders");

    DICDateInfo d[4];
    DICCloseDateInfo closeDate{};
    EXPECT_EQ(info_.GetAvailableTimeX(cv(), &messages_, 9, "sales.orders", "", &d[0], &d[1], &d[2], &d[3], &closeDate),
              1);
    EXPECT_EQ(Raw(d, 64), dates);
    // The relative name passed is empty, so its field is not listed here, yet the block keeps its
    // full 488 bytes.
    EXPECT_EQ(BlocksOf(kAvailableOp).back(),
              RequestBlock(kAvailableOp, 488, {{324, Field("sales", 40) + Field("orders", 40) + Le32(9)}}));

    DICDateInfo date{};
    EXPECT_EQ(info_.GetDataDefaultRecordDateInfo(cv(), &messages_, LUMCString("AMOUNT"), "sales.orders", &date), 1);
    EXPECT_EQ(date.year * 100 + date.month, 202403);
    EXPECT_EQ(BlocksOf(kSumObjDateOp).back(),
              RequestBlock(kSumObjDateOp, 444, {{324, Field("sales", 40) + Field("orders", 40) + Field("AMOUNT", 40)}}));
    const uint32_t segcol = 12;
    EXPECT_EQ(info_.GetAggDefaultRecordDateInfo(cv(), &messages_, segcol, &date), 1);
    EXPECT_EQ(date.year * 100 + date.month, 202309);
    EXPECT_EQ(BlocksOf(kSegColDateOp).back(), RequestBlock(kSegColDateOp, 328, {{324, Le32(12)}}));
    EXPECT_EQ(Message(), "");
}

TEST_F(DatesTest, NamesLongerThanTheirFieldsAreRefused) {
    StartServer();
    // Exactly as long as the 40-byte field, and already refused; the same holds for 80 characters
    // in the relative name. The longest text that could fit is therefore 39 or 79 characters.
    const std::string name40(40, 'N');
    const std::string rel80(80, 'R');
    const std::string tooLongSchema = name40 + ".orders";
    const std::string tooLongTable = "sales." + name40;
    DICCloseDateInfo closeDate{};
    DICDateInfo d[4], date{};
    // One text is too long before the dot and the other after it, so both halves have to be
    // checked on their own.
    for (const std::string& table : {tooLongSchema, tooLongTable}) {
        EXPECT_EQ(info_.GetCloseDate(cv(), &messages_, 1, table.c_str(), "", &closeDate), 0);
        EXPECT_EQ(info_.GetAvailableTimeX(cv(), &messages_, 1, table.c_str(), "", &d[0], &d[1], &d[2], &d[3],
                                          &closeDate),
                  0);
        EXPECT_EQ(info_.GetDataDefaultRecordDateInfo(cv(), &messages_, LUMCString("X"), table.c_str(), &date), 0);
    }
    // The table name fits in this call and the next, which leaves the relative name and then the
    // object name as the cause of the refusal.
    EXPECT_EQ(info_.GetCloseDate(cv(), &messages_, 1, "s.t", rel80.c_str(), &closeDate), 0);
    EXPECT_EQ(info_.GetDataDefaultRecordDateInfo(cv(), &messages_, LUMCString(name40.c_str()), "s.t", &date), 0);
    // The length checks return 0 before Requests runs. A caller therefore sees a failure with no
    // message to explain it, unlike the server errors of the next test.
    EXPECT_TRUE(DictionaryBlocks().empty()) << "nothing sent";
    EXPECT_EQ(Message(), "") << "nothing registered";
}

TEST_F(DatesTest, ReadFailuresRegister) {
    std::string rules;
    for (uint16_t op : {kCloseDateOp, kAvailableOp, kSumObjDateOp, kSegColDateOp})
        rules += AnswerRule("f" + std::to_string(op), op).Answer(400).ServerError(10, "LUM10E", "none").str();
    // An error text of its own keeps this failure apart from the one shared by the four rules
    // above.
    rules += AnswerRule("closetime", kCloseTimeOp).Answer(400).ServerError(12, "LUM12E", "no time").str();
    StartServer(rules);
    DICCloseDateInfo closeDate{};
    DICDateInfo d[4], date{};
    DICCloseTimeInfo closeTime{};
    EXPECT_EQ(info_.GetCloseDate(cv(), &messages_, 1, "s.t", "", &closeDate), 0);
    EXPECT_EQ(Message(), "LUM10E\nnone");
    messages_.ClearMessage();
    EXPECT_EQ(info_.GetAvailableTimeX(cv(), &messages_, 1, "s.t", "", &d[0], &d[1], &d[2], &d[3], &closeDate), 0);
    EXPECT_EQ(Message(), "LUM10E\nnone");
    messages_.ClearMessage();
    EXPECT_EQ(info_.GetDataDefaultRecordDateInfo(cv(), &messages_, LUMCString("X"), "s.t", &date), 0);
    EXPECT_EQ(info_.GetAggDefaultRecordDateInfo(cv(), &messages_, 3u, &date), 0);
    EXPECT_EQ(Message(), "LUM10E\nnone");
    messages_.ClearMessage();
    EXPECT_EQ(info_.GetCloseTime(cv(), &messages_, 42, &closeTime), 0);
    EXPECT_EQ(Message(), "LUM12E\nno time");
}

// The local methods: no server is started, and the message buffer is never touched.
TEST_F(DatesTest, LocalMethodsSendNothing) {
    // A message already in the buffer is the marker: it must still be there, unchanged, after all
    // the local calls.
    messages_.RegisterMessage(nullptr, nullptr, "earlier", 7);
    LUMCString text("old");
    EXPECT_EQ(info_.EditTime(static_cast<int32_t>(kClock), &text), 1);
    EXPECT_STREQ(text, "2024/04/01");
    // A clock of 0 is no failure: the result is 1 and the earlier date is replaced by empty text.
    EXPECT_EQ(info_.EditTime(0, &text), 1);
    EXPECT_STREQ(text, "");
    // A clock past 2038 travels in the long's 32 bits: 2040-01-01 00:00 in Tokyo.
    EXPECT_EQ(info_.EditTime(static_cast<int32_t>(UINT32_C(2208956400)), &text), 1);
    EXPECT_STREQ(text, "2040/01/01");
    CString mfc("old");
    // This overload forms the text through the LUMCString one and then converts it, so both must
    // agree.
    EXPECT_EQ(info_.EditTime(static_cast<int32_t>(kClock), &mfc), 1);
    EXPECT_STREQ(mfc, "2024/04/01");
    EXPECT_EQ(info_.EditTime(0, &mfc), 1);
    EXPECT_STREQ(mfc, "");

    // A fiscal year from April: its second month is May, its year 2024 runs April 2024 to March 2025.
    DICCloseDateInfo april{};
    april.startMonth = 4;
    april.startDay = 1;
    DICDateInfo fiscal{};
    fiscal.form = 1;
    fiscal.unit = 4;
    fiscal.year = 2024;
    fiscal.month = 2;
    DICDateInfo real{};
    // Month 2 of a year starting in month 4 is 4 + 2 - 1 = 5. The sum below also requires form to
    // be 0, since a form of 1 would add 1000000. No client is needed, hence the null cv.
    EXPECT_EQ(info_.ConvDateToReal(nullptr, april, fiscal, &real), 1);
    EXPECT_EQ(real.form * 1000000 + real.year * 100 + real.month, 202405);
    DICDateInfo year{};
    year.form = 1;
    year.unit = 1;
    year.year = 2024;
    DICDateInfo from{}, to{};
    // The same year is given as both ends: the first becomes its opening month, 2024/04, and the
    // second its closing month, eleven months later, 2025/03.
    EXPECT_EQ(info_.ConvDayToMonth(april, year, year, &from, &to), 1);
    EXPECT_EQ(from.year * 100 + from.month, 202404);
    EXPECT_EQ(to.year * 100 + to.month, 202503);
    EXPECT_EQ(Message(), "earlier");
}

} // namespace
} // namespace lumi::testing
