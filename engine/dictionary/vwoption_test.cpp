// The current month and the integer options against the peer: requests byte for byte, outputs
// cleared first and filled on success, and the functions' own trace lines.
#include <gtest/gtest.h>

#include "debug_trace.h"
#include "dictionary_test_support.h"
#include "road_fixture.h"

namespace lumvw::testing {
namespace {

// Drives the four option calls against scripted server answers and checks what was sent, what came
// back and what was traced. Each test first starts the server with one rule per op, then makes its
// calls through the fixture's shared cv_, rcode_ and message buffers. Every call reuses those
// buffers, so its results have to be checked before the next one. Where a rule holds several
// answers joined by Then, successive calls of that op use them up in order. The last test also
// covers DICAPEditTime and DICAPGetTimeElem, whose lines land in the same trace log.
class OptionTest : public DictionaryTest {};

TEST_F(OptionTest, RequestsByteForByte) {
    // The getters need answers of 332 bytes, since their second u32 ends there; the setters read
    // no values, so 324 is enough.
    StartServer(AnswerRule("get", 4002).Answer(332).str() + AnswerRule("set", 4003).Answer(324).str() +
                AnswerRule("opt", 4004).Answer(332).str() + AnswerRule("setopt", 4005).Answer(324).str());
    int32_t a = 0, b = 0;
    DICAPGetCurrentMonth(cv_, &rcode_, &a, &b, msgId_, msgText_);
    EXPECT_EQ(rcode_, 0) << msgText_;
    DICAPSetCurrentMonth(cv_, &rcode_, 2007, -3, msgId_, msgText_);
    EXPECT_EQ(rcode_, 0) << msgText_;
    // Longer than the 36-byte name field on purpose: 35 characters, up to the digit 8, and a
    // closing NUL are expected on the wire.
    const std::string longName = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789abcd"; // 40 characters
    DICAPGetIntOption(cv_, &rcode_, &a, longName.c_str(), &b, msgId_, msgText_);
    EXPECT_EQ(rcode_, 0) << msgText_;
    // Four different bytes make a wrong byte order visible: the block must hold 04 03 02 01 from
    // offset 360.
    DICAPSetIntOption(cv_, &rcode_, "MAXROWS", 0x01020304, msgId_, msgText_);
    EXPECT_EQ(rcode_, 0) << msgText_;
    // The blocks are compared in call order, and -3 appears as 0xFFFFFFFD.
    const std::vector<std::string> expected = {
        RequestBlock(4002, 328),
        RequestBlock(4003, 332, {{324, Le32(2007)}, {328, Le32(0xFFFFFFFD)}}),
        RequestBlock(4004, 364, {{324, longName.substr(0, 35) + '\0'}}),
        RequestBlock(4005, 364, {{324, Field("MAXROWS", 36)}, {360, Le32(0x01020304)}}),
    };
    EXPECT_EQ(DictionaryBlocks(), expected);
}

TEST_F(OptionTest, OutputsAreClearedFirstAndFilledOnSuccess) {
    // Three answers for three calls: a good one, a server error, and a block of 330 bytes in which
    // the year fits but the month, at 328 to 331, does not.
    StartServer(AnswerRule("get", 4002)
                    .Answer(332)
                    .U32(324, 2007)
                    .U32(328, 4)
                    .Then()
                    .Answer(332)
                    .ServerError(12, "LUM12300E", "no dictionary")
                    .Then()
                    .Block(330) // the month lies outside the block
                    .str() +
                AnswerRule("opt", 4004)
                    .Answer(332)
                    .U32(324, 0xFFFFFFFF)
                    .U32(328, 1)
                    .Then()
                    .Answer(332)
                    .ServerError(10)
                    .str());
    int32_t year = -1, month = -1;
    DICAPGetCurrentMonth(cv_, &rcode_, &year, &month, msgId_, msgText_);
    ASSERT_EQ(rcode_, 0) << msgText_;
    EXPECT_EQ(year, 2007);
    EXPECT_EQ(month, 4);
    // The variables still hold 2007 and 4 here, so the zeros below show that the call clears them
    // even when the server reports an error.
    DICAPGetCurrentMonth(cv_, &rcode_, &year, &month, msgId_, msgText_);
    EXPECT_EQ(rcode_, 12);
    EXPECT_STREQ(msgId_, "LUM12300E");
    EXPECT_STREQ(msgText_, "no dictionary");
    EXPECT_EQ(year, 0);
    EXPECT_EQ(month, 0);
    // Set away from 0 again, or the zeros left by the previous call would satisfy the checks.
    year = month = 5;
    DICAPGetCurrentMonth(cv_, &rcode_, &year, &month, msgId_, msgText_);
    // A malformed answer is reported as rcode 16 with a text that names the op.
    EXPECT_EQ(rcode_, 16);
    EXPECT_NE(std::string(msgText_).find("op 4002"), std::string::npos) << msgText_;
    EXPECT_EQ(year, 0);
    EXPECT_EQ(month, 0);

    int32_t flag = 7, value = 7;
    DICAPGetIntOption(cv_, &rcode_, &flag, "MAXROWS", &value, msgId_, msgText_);
    ASSERT_EQ(rcode_, 0) << msgText_;
    // The answer's 0xFFFFFFFF comes back as a signed -1.
    EXPECT_EQ(value, -1);
    EXPECT_EQ(flag, 1);
    FillMessages();
    DICAPGetIntOption(cv_, &rcode_, &flag, "MAXROWS", &value, msgId_, msgText_);
    EXPECT_EQ(rcode_, 10);
    EXPECT_STREQ(msgText_, "") << "R1: an empty server text leaves the texts empty";
    EXPECT_EQ(value, 0);
    EXPECT_EQ(flag, 0);
}

TEST_F(OptionTest, SetCallsPassTheServerRcodeWithItsMessage) {
    StartServer(AnswerRule("set", 4003).Answer(324).ServerError(-1, "LUM12301E", "month refused").str() +
                AnswerRule("setopt", 4005).Answer(324).str());
    // Month 13 reaches the server unchecked; the refusal comes from the scripted answer, and its
    // negative rcode is passed through unchanged.
    DICAPSetCurrentMonth(cv_, &rcode_, 2007, 13, msgId_, msgText_);
    EXPECT_EQ(rcode_, -1);
    EXPECT_STREQ(msgId_, "LUM12301E");
    EXPECT_STREQ(msgText_, "month refused");
    // A null name is accepted. The buffer still holds "month refused" from the call before, so the
    // empty text below shows that a successful call clears it.
    DICAPSetIntOption(cv_, &rcode_, nullptr, 1, msgId_, msgText_);
    EXPECT_EQ(rcode_, 0) << msgText_;
    EXPECT_STREQ(msgText_, "");
}

TEST_F(OptionTest, TraceLinesOfTheOptionCallsAndTheTimeEditor) {
    const std::string trace = dir_.path() + "/trace.log";
    env_.Set("PUMCJDBG", trace);
    // Level 9 is needed for the two "before dump" lines; the other lines of the option calls are
    // written at level 3.
    env_.Set("PUMCJLVL", "9");
    // A fixed zone makes the expected date and time independent of the machine's own setting.
    env_.Set("TZ", "UTC0");
    tzset();
    lumc::ResetDebugTraceForTest();
    // The option answer sets only the value at 324, so the flag at 328 is expected to read as 0.
    StartServer(AnswerRule("get", 4002).Answer(332).U32(324, 2007).U32(328, 4).str() +
                AnswerRule("set", 4003).Answer(324).str() + AnswerRule("opt", 4004).Answer(332).U32(324, 9).str() +
                AnswerRule("setopt", 4005).Answer(324).str());
    int32_t a = 0, b = 0;
    DICAPGetCurrentMonth(cv_, &rcode_, &a, &b, msgId_, msgText_);
    DICAPSetCurrentMonth(cv_, &rcode_, 2008, 5, msgId_, msgText_);
    DICAPGetIntOption(cv_, &rcode_, &a, "X", &b, msgId_, msgText_);
    DICAPSetIntOption(cv_, &rcode_, "X", 42, msgId_, msgText_);
    char date[LUMVW_DATE_TEXT_SIZE], time[LUMVW_DATE_TEXT_SIZE];
    // 1175000000 is 2007-03-27 12:53:20 in UTC, which gives the date and time in the expected
    // lines below.
    DICAPEditTime(1175000000, "YYYYMMDD", date, "/", "/", "", time, ":", "");
    char y[5], m[3], d[3], h[3], n[3];
    DICAPGetTimeElem(1175000000, y, m, d, h, n);
    // The log is read before the trace and the time zone are put back, so later tests do not
    // inherit this one's settings.
    const std::string text = ReadAll(trace);
    lumc::ResetDebugTraceForTest();
    env_.Set("TZ", std::nullopt);
    tzset();
    // Each line is searched for on its own, so the test proves that it is present, not the order
    // of the lines.
    for (const char* line : {"(DICAPGetCurrentMonth) start. \n", "(DICAPGetCurrentMonth) end. year=2007,month=4\n",
                             "(DICAPSetCurrentMonth) start. year=2008,month=5\n", "(DICAPSetCurrentMonth)before dump\n",
                             "(DICAPGetIntOption) start. \n", "(DICAPGetIntOption) end. value=9,setflag=0\n",
                             "(DICAPSetIntOption) start. value=42\n", "(DICAPSetIntOption)before dump\n",
                             "DIWEDTTM start.\n", "DICEDTTM end. date=2007/03/27,time=12:53\n", "DIWGETTM start.\n",
                             "DICGETTM end. yy=2007,mm=03,dd=27,hh=12,nn=53\n"})
        EXPECT_NE(text.find(line), std::string::npos) << line << "\nin\n" << text;
}

} // namespace
} // namespace lumvw::testing
