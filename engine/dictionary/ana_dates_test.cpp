// Dates of a running analysis against the peer: requests byte for byte, what the reads write and
// leave alone, the closing-time packets, the server clock, the trace levels and the dump log.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ana_runtime_test_support.h"
#include "error_log.h"
#include "testing/ana_answer_rules.h"

namespace lumvw::testing {
namespace {

// Runs the date calls against a scripted peer and compares both sides: the blocks that were sent
// and the memory the caller gets back. Each test joins its answer rules into one text, starts the
// server with it, and then makes calls that share the fixture's handle, rcode and message buffers.
// Outputs are filled with marker values first, so untouched bytes can be told from written ones.
// The recorded blocks are compared in the order of the calls, so reordering calls in a test means
// reordering its expected list.
class DatesTest : public RuntimeTest {};

// Eight consecutive words make each position recognisable: base 0x7700 gives 0x7700 to 0x7707. The
// copy takes sizeof d bytes from a 16-byte array, so the record must not be larger than that.
DICDateInfo DateInfoAt(uint16_t base) {
    DICDateInfo d{};
    uint16_t words[8];
    for (uint16_t i = 0; i < 8; ++i)
        words[i] = static_cast<uint16_t>(base + i);
    std::memcpy(&d, words, sizeof d);
    return d;
}

// The length is explicit because the records contain zero bytes, at which a plain C string would
// end.
std::string RawRecord(const void* record, size_t n) { return std::string(static_cast<const char*>(record), n); }
bool Same(const void* a, const void* b, size_t n) { return std::memcmp(a, b, n) == 0; }

TEST_F(DatesTest, RequestsByteForByteAndWhatTheReadsWrite) {
    std::string rules;
    // The four setting calls read no answer field, so a bare 324-byte answer is enough for them.
    for (uint16_t op : {3246, 3243, 3242, 3240})
        rules += AnswerRule("r" + std::to_string(op), op).Answer(324).str();
    std::string dates;
    // The six dates start at 0x100, 0x200 and so on up to 0x600, so a date taken from a wrong
    // offset shows up at once.
    for (uint16_t i = 0; i < 6; ++i) {
        const DICDateInfo d = DateInfoAt(static_cast<uint16_t>(0x100 * (i + 1)));
        dates += RawRecord(&d, 16);
    }
    // 24 different letters, so a shifted or shortened closing date cannot compare equal.
    const std::string closeBytes = RawRecord("ABCDEFGHIJKLMNOPQRSTUVWX", 24);
    rules += AnswerRule("segcol", 3241)
                 .Answer(456)
                 .FText(324, 40, "SCH")
                 .FText(364, 40, "TAB")
                 .FText(404, 40, "REL")
                 .Bytes(444, Le16(1) + Le16(2) + Le16(3) + Le16(4) + Le16(5))
                 .str();
    // 334 bytes is the shortest answer that holds five words from 324; a length check that is off
    // by one would fail here.
    rules += AnswerRule("sumobj", 3239).Answer(334).Bytes(324, Le16(9) + Le16(8) + Le16(7) + Le16(6) + Le16(5)).str();
    rules += AnswerRule("close", 3210).Answer(444).Bytes(420, closeBytes).str();
    // The dates take 96 bytes from 324, so the closing date appended to them lands exactly at 420
    // and the answer ends at 444.
    rules += AnswerRule("avx", 3211).Answer(444).Bytes(324, dates + closeBytes).str();
    rules += AnswerRule("av", 1315).Answer(444).Bytes(324, dates + closeBytes).str();
    rules += AnswerRule("clock", 3247).Answer(328).U32(324, 1700000000).str();
    StartServer(rules);
    const std::string id = Le32(55);
    const DICDateInfo base = DateInfoAt(10); // words 6 to 8 (15, 16, 17) stay home
    DICAPSetCurrentDateTemp(cv_, &rcode_, 55, 2024, 2, 29, msgId_, msgText_);
    DICAPSetCurrentMonthTemp(cv_, &rcode_, 55, 2024, 3, msgId_, msgText_);
    DICAPSetSegColBaseDate(cv_, &rcode_, 55, "S", "T", 7, "rel", &base, msgId_, msgText_);
    DICAPSetSumObjBaseDate(cv_, &rcode_, 55, "S", "T", "rel", "obj", &base, msgId_, msgText_);
    char schema[40], table[40], relative[40];
    // Marker words: after the read the first five must be replaced and 0x7705 to 0x7707 must
    // remain.
    DICDateInfo got = DateInfoAt(0x7700);
    DICAPGetSegColBaseDate(cv_, &rcode_, 7, schema, table, relative, &got, msgId_, msgText_);
    ASSERT_EQ(rcode_, 0) << msgText_;
    EXPECT_STREQ(schema, "SCH");
    EXPECT_STREQ(relative, "REL");
    const uint16_t segcolWords[8] = {1, 2, 3, 4, 5, 0x7705, 0x7706, 0x7707};
    EXPECT_TRUE(Same(&got, segcolWords, 16)) << "words 6 to 8 are the caller's";
    // Reuses the same record, so the last three markers have to survive a second read as well.
    DICAPGetSumObjBaseDate(cv_, &rcode_, "S", "T", "obj", &got, msgId_, msgText_);
    const uint16_t sumobjWords[8] = {9, 8, 7, 6, 5, 0x7705, 0x7706, 0x7707};
    EXPECT_TRUE(Same(&got, sumobjWords, 16));
    DICCloseDateInfo close{};
    DICAPGetCloseDate(cv_, &rcode_, "S", "T", 7, "rel", &close, msgId_, msgText_);
    EXPECT_TRUE(Same(&close, closeBytes.data(), 24));
    DICDateInfo d[6];
    // Only the first four records are passed to the next call; the pattern in the fifth shows that
    // nothing is written past them.
    std::memset(d, 0xEE, sizeof d);
    DICCloseDateInfo closeX{};
    DICAPGetAvailableTimeX(cv_, &rcode_, "S", "T", 7, "rel", &d[0], &d[1], &d[2], &d[3], &closeX, msgId_, msgText_);
    ASSERT_EQ(rcode_, 0) << msgText_;
    // Indexes into the six dates sent: the offsets 324, 340, 372 and 388 are the dates 0, 1, 3 and
    // 4.
    const size_t picked[4] = {0, 1, 3, 4}; // never 356 nor 404
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ(RawRecord(&d[i], 16), dates.substr(16 * picked[i], 16)) << i;
    EXPECT_EQ(RawRecord(&d[4], 16), std::string(16, '\xEE'));
    EXPECT_TRUE(Same(&closeX, closeBytes.data(), 24));
    DICAPGetAvailableTime(cv_, &rcode_, 7, &d[0], &d[1], &d[2], &d[3], &d[4], &d[5], &closeX, msgId_, msgText_);
    // Compares the array as one run of 96 bytes, so all six dates must have arrived in the order
    // of the answer.
    EXPECT_EQ(RawRecord(d, 96), dates);
    uint32_t clock = 5;
    DICAPGetSVTime(cv_, &rcode_, &clock, msgId_, msgText_);
    EXPECT_EQ(rcode_, 0) << msgText_;
    EXPECT_EQ(clock, 1700000000u);
    // The first 10 bytes of the record are the five base-date words that both setting calls should
    // send.
    const std::string words = RawRecord(&base, 10);
    const std::string table40 = Field("S", 40) + Field("T", 40);
    // One block for each call, in call order. Comparing the whole list also catches a request that
    // is missing, doubled or sent at the wrong moment.
    const std::vector<std::string> expected = {
        RequestBlock(3246, 340, {{324, id + Le32(2024) + Le32(2) + Le32(29)}}),
        RequestBlock(3243, 336, {{324, id + Le32(2024) + Le32(3)}}),
        RequestBlock(3242, 508, {{324, id + table40 + Le32(7) + Field("rel", 80) + words}}), // 502..507 zero
        RequestBlock(3240, 504, {{324, id + table40 + Field("rel", 40) + Field("obj", 40) + words}}),
        RequestBlock(3241, 328, {{324, Le32(7)}}),
        RequestBlock(3239, 444, {{324, table40 + Field("obj", 40)}}),
        RequestBlock(3210, 488, {{324, table40 + Le32(7) + Field("rel", 80)}}),
        RequestBlock(3211, 488, {{324, table40 + Le32(7) + Field("rel", 80)}}),
        RequestBlock(1315, 328, {{324, Le32(7)}}),
        RequestBlock(3247, 324),
    };
    EXPECT_EQ(DictionaryBlocks(), expected);
}

// Failures leave the read outputs alone; the clock output becomes 0; a short answer is malformed.
TEST_F(DatesTest, FailuresLeaveTheOutputs) {
    AnswerRule close("close", 3210);
    // The server reports code 10, but the row's rule turns it into 16 while the server's text is
    // kept.
    close.Answer(400).ServerError(10, "LUM10E", "none");
    AnswerRule segcol("segcol", 3241);
    // The 420 bytes hold a readable schema name but end inside the relative name (404 to 443).
    // Since the schema alone could be copied, the buffer that still says "keep" shows that
    // checking comes before writing.
    segcol.Answer(420).FText(324, 40, "SCH"); // ends before the base date
    StartServer(close.str() + segcol.str());
    DICCloseDateInfo closeDate;
    std::memset(&closeDate, 0x5A, sizeof closeDate);
    DICAPGetCloseDate(cv_, &rcode_, "S", "T", 7, "rel", &closeDate, msgId_, msgText_);
    EXPECT_EQ(rcode_, 16) << "error-16";
    EXPECT_STREQ(msgText_, "none");
    EXPECT_EQ(RawRecord(&closeDate, 24), std::string(24, '\x5A'));
    char schema[40] = "keep", table[40] = "keep", relative[40] = "keep";
    DICDateInfo got = DateInfoAt(1);
    DICAPGetSegColBaseDate(cv_, &rcode_, 7, schema, table, relative, &got, msgId_, msgText_);
    EXPECT_EQ(rcode_, 16);
    EXPECT_STREQ(schema, "keep");
    const DICDateInfo one = DateInfoAt(1);
    EXPECT_TRUE(Same(&got, &one, 16));
    // Makes the next segment call fail, so the request block itself cannot be had; the result is
    // 16 with the memory text.
    FailSegmentCall(1);
    DICAPGetSegColBaseDate(cv_, &rcode_, 7, schema, table, relative, &got, msgId_, msgText_);
    EXPECT_EQ(rcode_, 16);
    EXPECT_EQ(std::string(msgText_), kMemoryText);
    // With the server stopped, the clock call has no peer to answer it.
    DICAPStopKestSV(cv_, &rcode_, kHost, msgId_, msgText_);
    // The message buffers get contents first, so the empty texts expected below show that the call
    // cleared them.
    FillMessages();
    // A start value other than 0 shows that the call itself resets the output before the exchange
    // fails.
    uint32_t clock = 5;
    DICAPGetSVTime(cv_, &rcode_, &clock, msgId_, msgText_);
    EXPECT_EQ(rcode_, 16);
    EXPECT_EQ(clock, 0u);
    EXPECT_STREQ(msgId_, "");
    EXPECT_STREQ(msgText_, "");
}

TEST_F(DatesTest, ClosingTimePackets) {
    // A reply laid out for five longs but without a record; reading it gives code 10.
    PacketImage none;
    none.longs = 5;
    none.longSegments = {{}};
    PacketImage one = none;
    // The last value, 0xFFFFFFFF, must come back as -1, which checks the conversion to signed
    // numbers.
    one.longSegments = {{{7, 8, 9, 10, 0xFFFFFFFF}}};
    AnswerRule get("get", 3275);
    // The same operation is answered twice: first with a record, then without one.
    PacketAnswer(get, one).Then();
    PacketAnswer(get, none);
    PacketImage setReply;
    setReply.longs = 1;
    setReply.longSegments = {{}};
    AnswerRule set("set", 3276);
    PacketAnswer(set, setReply);
    StartServer(get.str() + set.str());
    // Counted before the first packet and compared at the end, so a packet left unfreed on the
    // good, the empty or the out-of-memory path shows up.
    const uint64_t live = LiveSegments();
    DICCloseTimeInfo time{{1, 1, 1, 1, 1}};
    DICAPGetCloseTime(cv_, &rcode_, 42, &time, msgId_, msgText_);
    ASSERT_EQ(rcode_, 0) << msgText_;
    const int32_t read[5] = {7, 8, 9, 10, -1};
    EXPECT_TRUE(Same(time.values, read, 20));
    // The record still holds 7, 8, 9, 10, -1 from the first call, so finding the preset afterwards
    // proves that each call sets it anew. Code 10 also shows that freeing the packet did not
    // overwrite the read's result.
    DICAPGetCloseTime(cv_, &rcode_, 42, &time, msgId_, msgText_);
    EXPECT_EQ(rcode_, 10) << "no record";
    const int32_t preset[5] = {12, 0, 0, 0, 0};
    EXPECT_TRUE(Same(time.values, preset, 20));
    time = DICCloseTimeInfo{{1, 1, 1, 1, 1}};
    // A packet that cannot be had gives 12 with the packet's own text, not the 16 of the calls
    // that go through AnaCall.
    FailSegmentCall(1);
    DICAPGetCloseTime(cv_, &rcode_, 42, &time, msgId_, msgText_);
    EXPECT_EQ(rcode_, 12);
    EXPECT_STREQ(msgText_, "Not enough memory. (VWGTSOCD)");
    EXPECT_TRUE(Same(time.values, preset, 20));
    // The negative value checks that the bits pass through unchanged: -4 is expected as its
    // unsigned 32-bit form in the packet.
    DICAPSetCloseTime(cv_, &rcode_, 55, 42, "rel", DICCloseTimeInfo{{3, -4, 5, 6, 7}}, msgId_, msgText_);
    EXPECT_EQ(rcode_, 0) << msgText_;
    EXPECT_EQ(LiveSegments(), live);
    PacketImage asked;
    asked.longs = 1;
    asked.longSegments = {{{42}}};
    PacketImage sent;
    sent.texts = 1;
    sent.longs = 7;
    sent.longSegments = {{{55, 42, 3, static_cast<uint32_t>(-4), 5, 6, 7}}};
    sent.textSegments = {{{"rel"}}};
    // Only two of the three reads reached the server, because the one without memory sent nothing;
    // the read request is therefore expected twice.
    std::vector<std::string> expected = PacketSegments(asked, 3275);
    // A separate copy is needed, since a vector must not be given its own elements as the range to
    // insert.
    const auto again = expected;
    expected.insert(expected.end(), again.begin(), again.end());
    for (const auto& s : PacketSegments(sent, 3276))
        expected.push_back(s);
    EXPECT_EQ(DictionaryBlocks(), expected);
}

// The closing-date and available-time reads end at level 3 and start at 9; the current date goes to
// the dump log with its source name and line numbers.
TEST_F(DatesTest, TraceLevelsAndTheDumpLog) {
    trace_ = dir_.path() + "/trace.log";
    env_.Set("PUMCJDBG", trace_);
    // Level 5 lies between the two levels in use, so lines at 3 appear in the file and lines at 9
    // do not.
    env_.Set("PUMCJLVL", "5");
    env_.Set("QD_LOG_DUMP", "1");
    env_.Set("QD_LOG_DIRECTORY", dir_.path());
    // The resets come after the settings and before the first traced call, so that the calls below
    // run with the new settings.
    lumc::ResetDebugTraceForTest();
    lumc::ResetErrorLogForTest();
    tracing_ = true;
    // The closing-date answer needs its full 444 bytes even with no contents; a shorter one would
    // be malformed and the end line would not show rcode=0.
    StartServer(AnswerRule("close", 3210).Answer(444).str() + AnswerRule("date", 3246).Answer(324).str());
    DICCloseDateInfo close{};
    DICAPGetCloseDate(cv_, &rcode_, "S", "T", 7, "rel", &close, msgId_, msgText_);
    DICAPSetCurrentDateTemp(cv_, &rcode_, 55, 2024, 2, 29, msgId_, msgText_);
    const std::string trace = qv::testing::ReadFile(trace_);
    EXPECT_NE(trace.find("<<GetCloseDate>> end. rcode=0\n"), std::string::npos) << trace;
    // The start line is written at 9 and must be missing, while the end line of the same call is
    // present.
    EXPECT_EQ(trace.find("<<GetCloseDate>> start."), std::string::npos) << trace;
    const std::string dump = qv::testing::ReadFile(dir_.path() + "/LumcD_.log");
    // The dump log is switched on separately, so the start line appears there although the trace
    // level is only 5.
    EXPECT_NE(dump.find("(DICAPSetCurrentDateTemp) start. year=2024,month=2,date=29"), std::string::npos) << dump;
    EXPECT_NE(dump.find("(DICAPSetCurrentDateTemp) end. rcode=0,"), std::string::npos) << dump;
    EXPECT_NE(dump.find("vwstcdtp"), std::string::npos) << dump;
    // Resets the log again so that a later test does not go on with this one's state.
    lumc::ResetErrorLogForTest();
}


// A report page with conditions and a time point on the road fixture: its dates, then its where
// conditions and the WHERE condition.
TEST_F(DatesTest, TheRoadRunsAPageWithConditionsAndATimePoint) {
    StartServer(RoadFixture());
    // Filled by DICAPBeginAggInfo and passed to each setting and condition below, which is why a
    // failure there stops the test at once.
    int32_t aggId = 0;
    DICAPBeginAggInfo(cv_, &rcode_, &aggId, msgId_, msgText_);
    ASSERT_EQ(rcode_, 0) << msgText_;
    DICAPSetCurrentDateTemp(cv_, &rcode_, aggId, 2024, 4, 1, msgId_, msgText_);
    EXPECT_EQ(rcode_, 0) << msgText_;
    DICAPSetCurrentMonthTemp(cv_, &rcode_, aggId, 2024, 4, msgId_, msgText_);
    EXPECT_EQ(rcode_, 0) << msgText_;
    const DICDateInfo base = DateInfoAt(1);
    DICAPSetSegColBaseDate(cv_, &rcode_, aggId, "DREXWDB", "R4001", 7, "ORDER_DATE", &base, msgId_, msgText_);
    EXPECT_EQ(rcode_, 0) << msgText_;
    DICAPSetSumObjBaseDate(cv_, &rcode_, aggId, "DREXWDB", "R4001", "ORDER_DATE", "SALES", &base, msgId_, msgText_);
    EXPECT_EQ(rcode_, 0) << msgText_;
    // The closing date read here is used again by both time conditions, so its read is asserted
    // and not merely expected.
    DICCloseDateInfo close{};
    DICAPGetCloseDate(cv_, &rcode_, "DREXWDB", "R4001", 7, "ORDER_DATE", &close, msgId_, msgText_);
    ASSERT_EQ(rcode_, 0) << msgText_;
    EXPECT_EQ(close.startMonth, 4);
    // The first two dates become the start and end of the time conditions; the other two are only
    // there because the call refuses null outputs.
    DICDateInfo oldest{}, latest{}, d3{}, d4{};
    DICAPGetAvailableTimeX(cv_, &rcode_, "DREXWDB", "R4001", 7, "ORDER_DATE", &oldest, &latest, &d3, &d4, &close,
                           msgId_, msgText_);
    ASSERT_EQ(rcode_, 0) << msgText_;
    EXPECT_EQ(oldest.year, 2020);
    EXPECT_EQ(latest.year, 2024);
    EXPECT_EQ(latest.month, 3);
    uint32_t clock = 0;
    DICAPGetSVTime(cv_, &rcode_, &clock, msgId_, msgText_);
    EXPECT_EQ(clock, 1711929600u);
    const DICCondCategory categories[2] = {{1, 0}, {2, 0}};
    DICAPSetWhereCond(cv_, &rcode_, aggId, 3, "SHOP", 0, "", 2, "", 2, categories, msgId_, msgText_);
    EXPECT_EQ(rcode_, 0) << msgText_;
    // 400 records are more than the 365 that fit one block, so the chain needs a second block with
    // the other 35.
    std::vector<DICCondMaster> masters(400);
    DICAPSetWhereCondMas(cv_, &rcode_, aggId, 4, "ITEM", 0, "", 2, "", 400, masters.data(), msgId_, msgText_);
    EXPECT_EQ(rcode_, 0) << msgText_;
    DICAPSetWhereCondTime(cv_, &rcode_, aggId, 7, "ORDER_DATE", close, 2, oldest, latest, msgId_, msgText_);
    EXPECT_EQ(rcode_, 0) << msgText_;
    // The same condition with a closing time added goes out as a packet, so this one call leaves
    // two entries in the list below, 3278 and 0.
    DICAPSetWhereCondTimeEX(cv_, &rcode_, aggId, 7, "ORDER_DATE", close, 2, oldest, latest,
                            DICCloseTimeInfo{{12, 0, 0, 0, 0}}, msgId_, msgText_);
    EXPECT_EQ(rcode_, 0) << msgText_;
    DICAPSetWhereCondCol(cv_, &rcode_, aggId, "SALES", "SUM", "> 100", msgId_, msgText_);
    EXPECT_EQ(rcode_, 0) << msgText_;
    DICAPSetWhereCondAll(cv_, &rcode_, aggId, 3, "SHOP", 1, 1, 4, "S1\0\0", 0, msgId_, msgText_);
    EXPECT_EQ(rcode_, 0) << msgText_;
    DICAPSetWhereCondTrueFalse(cv_, &rcode_, aggId, 5, "FLAG", 1, msgId_, msgText_);
    EXPECT_EQ(rcode_, 0) << msgText_;
    DICAPMakeWhereCond(cv_, &rcode_, aggId, msgId_, msgText_);
    EXPECT_EQ(rcode_, 0) << msgText_;
    std::vector<uint16_t> ops;
    // Keeps only the blocks with this function code, in the order in which the peer received them.
    // The 16 calls above give 18 operations, because the master chain and the packet take two
    // blocks each.
    for (const auto& r : peer_->log().Of(serverpeer::RecordKind::kBlock))
        if (r.func == 0x99999999)
            ops.push_back(r.op);
    // 915: the master chain's second block; 0: the packet's text segment behind its long segment.
    EXPECT_EQ(ops, (std::vector<uint16_t>{1401, 3246, 3243, 3242, 3240, 3210, 3211, 3247, 1410, 1411, 915, 1415,
                                          3278, 0, 3284, 3271, 3272, 1412}));
}

} // namespace
} // namespace lumvw::testing
