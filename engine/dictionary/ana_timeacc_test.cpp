// Time access, time key data and old time ids against the peer: the polling pair with the caller's
// words, the key data's own reply rule, bounded answer texts and the local time-id table.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ana_runtime_test_support.h"

namespace lumvw::testing {
namespace {

// Drives the time calls and checks their return codes, output words, texts, trace lines and
// request blocks. Except for the local time-code table, each test starts a peer, and AnswerRule
// objects script its replies per operation number; answers chained with Then() are used up in call
// order. The calls of a test share rcode_, msgId_ and msgText_, so each result has to be checked
// before the next call. Outputs are preset to values such as 9, 7 or 99, which tells an untouched
// output from one written as zero.
class TimeAccTest : public RuntimeTest {};

// Codes 1 to 4 and 7 map to 70 plus the code, so 7 gives 77; the other codes tried, both ends of
// the range included, give 16 and view 0. The context is null because the table needs no
// connection.
TEST_F(TimeAccTest, ViewIdsOfOldTimeCodes) {
    struct Case {
        uint32_t code;
        int32_t rcode;
        uint32_t view;
    } const cases[] = {{1, 0, 71}, {2, 0, 72}, {3, 0, 73}, {4, 0, 74}, {7, 0, 77},
                       {0, 16, 0}, {5, 16, 0}, {6, 16, 0}, {8, 16, 0}, {0xFFFFFFFF, 16, 0}};
    for (const Case& c : cases) {
        // Both words start at 99, so the zeros expected for a refused code must have been written
        // by the call.
        uint32_t view = 99, second = 99;
        FillMessages();
        DICAPGetViewIDTimefromOld(nullptr, &rcode_, 12345, c.code, &view, &second, msgId_, msgText_);
        EXPECT_EQ(rcode_, c.rcode) << c.code;
        EXPECT_EQ(view, c.view) << c.code;
        EXPECT_EQ(second, 0u) << c.code;
        EXPECT_STREQ(msgText_, "") << c.code;
    }
}

TEST_F(TimeAccTest, PollingPairWithTheCallersWords) {
    TraceAll();
    AnswerRule get("get", 1503);
    // Five words from 324 fill the 344-byte answer exactly: 324 + 5 x 4 = 344.
    get.Answer(344).U32(324, 1).U32(328, 2).U32(332, 3).U32(336, 4).U32(340, 5).Then();
    get.Answer(400).ServerError(3, "LUM3E", "three");
    StartServer(get.str() + AnswerRule("set", 1502).Answer(324).str());
    // Takes the trace written so far, so that the next NewTrace() holds the lines of the get call
    // alone.
    NewTrace();
    uint32_t job = 0, done = 0;
    uint32_t v[5] = {9, 9, 9, 9, 9};
    DICAPGetTimeAccInfo(cv_, &rcode_, &job, &done, &v[0], &v[1], &v[2], &v[3], &v[4], msgId_, msgText_);
    ASSERT_EQ(rcode_, 0) << msgText_;
    EXPECT_EQ(std::vector<uint32_t>(v, v + 5), (std::vector<uint32_t>{1, 2, 3, 4, 5}));
    EXPECT_NE(done, 0u) << "the done word stays set";
    EXPECT_NE(job, 0u);
    const std::string trace = NewTrace();
    EXPECT_NE(trace.find("<<VWGTACIF>> start.. \n"), std::string::npos) << trace;
    // The end line names four of the five words: the first word, 1 here, is missing and month
    // starts at 2.
    const std::string end = "<<VWGTACIF>> end. rcode=0,month=2,day=3,hour=4,min=5";
    const size_t at = trace.find(end);
    ASSERT_NE(at, std::string::npos) << trace;
    EXPECT_EQ(trace.find('\n', at), std::string::npos) << "no line feed: " << trace.substr(at);
    // A word left set by the call before does not end the next one unanswered.
    DICAPGetTimeAccInfo(cv_, &rcode_, &job, &done, &v[0], &v[1], &v[2], &v[3], &v[4], msgId_, msgText_);
    EXPECT_EQ(rcode_, 3);
    EXPECT_STREQ(msgId_, "LUM3E");
    EXPECT_STREQ(msgText_, "three");
    // A server error sets the five outputs to zero, unlike a call without a path, which leaves
    // them alone.
    EXPECT_EQ(std::vector<uint32_t>(v, v + 5), std::vector<uint32_t>(5, 0));
    // Cleared first, so that the nonzero check after the set call proves that this call wrote the
    // word.
    done = 0;
    DICAPSetTimeAccInfo(cv_, &rcode_, &job, &done, 12, 31, 23, 59, msgId_, msgText_);
    EXPECT_EQ(rcode_, 0) << msgText_;
    EXPECT_NE(done, 0u);
    EXPECT_NE(NewTrace().find("<<VWSTACIF>> start. month=12,day=31,hour=23,min=59\n"), std::string::npos);
    const auto blocks = DictionaryBlocks();
    ASSERT_EQ(blocks.size(), 3u);
    // Block 1 is the second get request, the one answered with the error, so the set request is
    // block 2.
    EXPECT_EQ(blocks[0], RequestBlock(1503, 328));
    // The word at 324 goes out as zero and month, day, hour and minute follow from 328, the same
    // layout as the answer of 1503.
    EXPECT_EQ(blocks[2], RequestBlock(1502, 344, {{324, Le32(0) + Le32(12) + Le32(31) + Le32(23) + Le32(59)}}));
}

TEST_F(TimeAccTest, PollingPairMemoryAndNoPath) {
    StartServer();
    uint32_t job = 0, done = 0, v[5] = {9, 9, 9, 9, 9};
    FailSegmentCall(1);
    FillMessages();
    DICAPGetTimeAccInfo(cv_, &rcode_, &job, &done, &v[0], &v[1], &v[2], &v[3], &v[4], msgId_, msgText_);
    EXPECT_EQ(rcode_, 12) << "the allocator's code";
    EXPECT_STREQ(msgText_, "");
    FailSegmentCall(1);
    DICAPSetTimeAccInfo(cv_, &rcode_, &job, &done, 1, 2, 3, 4, msgId_, msgText_);
    EXPECT_EQ(rcode_, 12);
    DICAPStopKestSV(cv_, &rcode_, kHost, msgId_, msgText_);
    const size_t before = DictionaryBlocks().size();
    // Counted after the stop, so that segments released by closing the path do not disturb the
    // comparison.
    const uint64_t live = LiveSegments();
    DICAPSetTimeAccInfo(cv_, &rcode_, &job, &done, 1, 2, 3, 4, msgId_, msgText_);
    EXPECT_EQ(rcode_, 4);
    DICAPGetTimeAccInfo(cv_, &rcode_, &job, &done, &v[0], &v[1], &v[2], &v[3], &v[4], msgId_, msgText_);
    EXPECT_EQ(rcode_, 4);
    // The 9 has survived three get and set failures in a row, the failed allocation included.
    EXPECT_EQ(v[1], 9u) << "outputs stay";
    EXPECT_EQ(DictionaryBlocks().size(), before);
    EXPECT_EQ(LiveSegments(), live) << "the segment is freed";
}

// Key data: two texts, the second cut to its 256-byte buffer and to the block; every transport
// failure 20, a server error 16.
TEST_F(TimeAccTest, TimeKeyData) {
    AnswerRule key("key", 1501);
    key.Answer(900).Text(324, "first").Bytes(584, std::string(300, 'K')).Then(); // no NUL in 256
    key.Answer(600).Text(324, "one").Bytes(584, std::string(16, 'S')).Then();   // the block ends first
    key.Answer(400).ServerError(5, "LUM5E", "five").Then();
    key.Answer(900);
    StartServer(key.str());
    // text2 has exactly the 256 bytes of its limit, so 300 times K must end as 255 characters and
    // a NUL.
    char text1[260], text2[256];
    DICAPGetTimeKeyData(cv_, &rcode_, "A", "B", "C", text1, text2, msgId_, msgText_);
    ASSERT_EQ(rcode_, 0) << msgText_;
    EXPECT_STREQ(text1, "first");
    EXPECT_EQ(std::string(text2), std::string(255, 'K'));
    DICAPGetTimeKeyData(cv_, &rcode_, "A", "B", "C", text1, text2, msgId_, msgText_);
    // The block ends at 600, which leaves 600 - 584 = 16 bytes of the second text.
    EXPECT_EQ(std::string(text2), std::string(16, 'S'));
    DICAPGetTimeKeyData(cv_, &rcode_, "A", "B", "C", text1, text2, msgId_, msgText_);
    EXPECT_EQ(rcode_, 16);
    EXPECT_STREQ(msgText_, "five");
    FailSegmentCall(2); // the transport's answer segment
    FillMessages();
    DICAPGetTimeKeyData(cv_, &rcode_, "A", "B", "C", text1, text2, msgId_, msgText_);
    EXPECT_EQ(rcode_, 20);
    EXPECT_STREQ(msgId_, "");
    EXPECT_STREQ(msgText_, "");
    EXPECT_EQ(DictionaryBlocks().at(0),
              RequestBlock(1501, 444, {{324, Field("A", 40) + Field("B", 40) + Field("C", 40)}}));
    DICAPStopKestSV(cv_, &rcode_, kHost, msgId_, msgText_);
    DICAPGetTimeKeyData(cv_, &rcode_, "A", "B", "C", text1, text2, msgId_, msgText_);
    EXPECT_EQ(rcode_, 20) << "transport 16";
    // Here the 20 comes with a message, while the failed answer segment above gave 20 with both
    // texts empty.
    EXPECT_NE(msgText_[0], '\0');
}

TEST_F(TimeAccTest, RouteOfAnOldTimeControlPoint) {
    AnswerRule route("route", 3204);
    // The 100 bytes carry no NUL and exceed the caller's 80-byte buffer, so the copy has to stop
    // after 79 characters.
    route.Answer(500).U32(324, 1).Bytes(328, std::string(100, 'R')).Then();
    route.Answer(400).ServerError(10, "LUM10E", "ten");
    StartServer(route.str());
    uint32_t flag = 7;
    char text[80];
    DICAPGetRouteTimefromOld(cv_, &rcode_, "S", "T", 4711, &flag, text, msgId_, msgText_);
    ASSERT_EQ(rcode_, 0) << msgText_;
    EXPECT_EQ(flag, 1u);
    EXPECT_EQ(std::string(text), std::string(79, 'R'));
    flag = 7;
    DICAPGetRouteTimefromOld(cv_, &rcode_, "S", "T", 4711, &flag, text, msgId_, msgText_);
    EXPECT_EQ(rcode_, 16) << "error-16";
    // The server's code 10 is reported as 16 and the flag keeps its preset 7; the polling pair
    // zeroes its outputs instead.
    EXPECT_EQ(flag, 7u);
    EXPECT_EQ(DictionaryBlocks().at(0), RequestBlock(3204, 408, {{324, Field("S", 40) + Field("T", 40) + Le32(4711)}}));
}

} // namespace
} // namespace lumvw::testing
