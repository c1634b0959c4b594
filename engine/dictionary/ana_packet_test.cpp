// The parameter packet against the peer: segments as they go out (checked against segments the
// test builds itself), the echo of the peer as the answer, failures, malformed answers and leaks.
//   9917 the peer echoes the request chain      9918 answers built by the test
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ana_packet.h"
#include "ana_test_support.h"

namespace lumvw::testing {
namespace {

// Runs the packet calls against a test server and compares both the bytes that went out and the
// records that come back. Most tests go through the fixture's helpers in the order of the
// interface: create, append, send, read all, free. An echoing server returns the request as the
// answer, while scripted answers supply shapes, errors and damaged blocks that an echo cannot.
// Several tests note the number of live segments after the server has started and expect the same
// number at the end, so a lost segment shows up as a difference.
constexpr uint16_t kEchoOp = 9917;
constexpr uint16_t kAnswerOp = 9918;

// Reads the length field at offset 12 straight from a segment in memory, without going through the
// packet code under test.
uint32_t LengthOf(const void* segment) {
    uint32_t v = 0;
    std::memcpy(&v, static_cast<const uint8_t*>(segment) + 12, 4);
    return v;
}

std::string EchoRule() {
    return AnswerRule("echo", kEchoOp).str() + "echo = yes\n";
}

// The helpers share the rcode and message buffers of the fixture, so a test must look at them
// before the next call overwrites them.
class PacketTest : public AnalysisTest {
protected:
    DICParamPacket* Create(int16_t texts, int16_t longs) {
        DICParamPacket* packet = nullptr;
        DICAPPacketCreate(cv_, &rcode_, &packet, texts, longs, msgId_, msgText_);
        EXPECT_EQ(rcode_, 0) << msgText_;
        return packet;
    }
    // The ASSERT leaves only this helper when it fails; the calling test goes on.
    void Append(DICParamPacket* packet, const std::vector<std::string>& texts, const std::vector<uint32_t>& longs) {
        const std::string joined = TextRecord(texts);
        DICAPPacketAppend(cv_, &rcode_, packet, joined.data(), longs.data(), msgId_, msgText_);
        ASSERT_EQ(rcode_, 0) << msgText_;
    }
    // The rcode is not checked here, because some tests expect the send to fail.
    void Send(DICParamPacket* packet, uint16_t op) { DICAPPacketSend(cv_, &rcode_, packet, op, msgId_, msgText_); }
    // Reads every record: each as its longs and its joined texts.
    std::vector<std::pair<std::vector<uint32_t>, std::string>> ReadAll(DICParamPacket* packet) {
        std::vector<std::pair<std::vector<uint32_t>, std::string>> out;
        // Larger than the longest text record in these tests, 40001 bytes.
        std::vector<char> texts(70000);
        for (;;) {
            // The extra element keeps the buffer from being empty when a record has no longs; it
            // is dropped again before the record is stored.
            std::vector<uint32_t> longs(DICAPPacketLongCount(cv_, packet) + 1u, 0);
            PacketRead(cv_, &rcode_, packet, texts.data(), texts.size(), longs.data(), longs.size(), msgId_,
                       msgText_);
            // Stops at any rcode other than 0 and leaves it for the test, which tells a normal end
            // (10) from a malformed answer (16).
            if (rcode_ != 0)
                return out;
            longs.pop_back();
            // The read does not report how many bytes it wrote, so the size is found by walking
            // the record's NULs.
            size_t n = 0;
            for (int i = 0; i < packet->textsPerRecord; ++i)
                n += std::strlen(texts.data() + n) + 1;
            out.emplace_back(longs, std::string(texts.data(), n));
        }
    }
    void Free(DICParamPacket** packet) {
        DICAPPacketFree(cv_, &rcode_, packet, msgId_, msgText_);
        EXPECT_EQ(rcode_, 0);
        EXPECT_EQ(*packet, nullptr);
    }
};

// With neither texts nor longs there is nothing to append, yet the send still needs a block to
// carry its header.
TEST_F(PacketTest, ShapeZeroZeroIsOneFiftyTwoByteBlock) {
    StartServer(EchoRule());
    const uint64_t live = LiveSegments();
    DICParamPacket* packet = Create(0, 0);
    Send(packet, kEchoOp);
    ASSERT_EQ(rcode_, 0) << msgText_;
    // Texts, longs, text segments and records zero; the one (long) segment counted at 42.
    EXPECT_EQ(DictionaryBlocks(), (std::vector<std::string>{RequestBlock(kEchoOp, 52, {{42, Le16(1)}})}));
    // The echoed block holds a record count of 0, so the first read already ends.
    EXPECT_TRUE(ReadAll(packet).empty());
    EXPECT_EQ(rcode_, 10);
    Free(&packet);
    EXPECT_EQ(LiveSegments(), live);
}

// Without longs no long segment is made, so the text segment comes first and carries the header
// fields. The second record is an empty text, which still takes one byte.
TEST_F(PacketTest, ShapeOneZeroSendsItsTextChainAlone) {
    StartServer(EchoRule());
    DICParamPacket* packet = Create(1, 0);
    Append(packet, {"abc"}, {});
    Append(packet, {""}, {});
    Send(packet, kEchoOp);
    ASSERT_EQ(rcode_, 0) << msgText_;
    PacketImage image;
    image.texts = 1;
    image.textSegments = {{{"abc"}, {""}}};
    EXPECT_EQ(DictionaryBlocks(), PacketSegments(image, kEchoOp));
    const auto records = ReadAll(packet);
    EXPECT_EQ(rcode_, 10);
    ASSERT_EQ(records.size(), 2u);
    // The length is given because a plain literal would lose its final NUL in the comparison.
    EXPECT_EQ(records[0].second, std::string("abc\0", 4));
    EXPECT_EQ(records[1].second, std::string("\0", 1));
    Free(&packet);
}

TEST_F(PacketTest, SevenThousandNineHundredEightyEightLongsFillOneSegment) {
    StartServer(EchoRule());
    DICParamPacket* packet = Create(0, 1);
    // One record more than fits: (32000 - 48) / 4 = 7988, so the value 7988, the 7989th record,
    // opens a second segment.
    for (uint32_t i = 0; i < 7989; ++i)
        Append(packet, {}, {i});
    Send(packet, kEchoOp);
    ASSERT_EQ(rcode_, 0) << msgText_;
    const auto blocks = DictionaryBlocks();
    ASSERT_EQ(blocks.size(), 2u);
    EXPECT_EQ(blocks[0].size(), 32000u);
    // The six bytes from 42 are the number of long segments, 2, and the record count of this
    // segment, 7988.
    EXPECT_EQ(blocks[0].substr(42, 6), Le16(2) + Le32(7988));
    // 48 header bytes and one long; the length sent is the used one and not the 32000 allocated.
    EXPECT_EQ(blocks[1].size(), 52u);
    // From 44 on: a record count of 1, then that record's value, 7988.
    EXPECT_EQ(blocks[1].substr(44, 8), Le32(1) + Le32(7988));
    const auto records = ReadAll(packet);
    EXPECT_EQ(rcode_, 10);
    ASSERT_EQ(records.size(), 7989u);
    for (uint32_t i = 0; i < 7989; ++i)
        ASSERT_EQ(records[i].first, std::vector<uint32_t>{i});
    Free(&packet);
}

TEST_F(PacketTest, ARecordThatDoesNotFitGetsASegmentOfItsOwnSize) {
    struct Case {
        size_t length; // of the text; the record is one byte more
        uint32_t segment;
    } const cases[] = {{31948, 32001}, {31947, 32000}, {40000, 40053}};
    // The sizes follow from record + 52 with 32000 as the least: 31948 + 1 + 52 = 32001, 31947 + 1
    // + 52 = 32000, and 40000 + 1 + 52 = 40053.
    for (const Case& c : cases) {
        Restart();
        StartServer(EchoRule());
        DICParamPacket* packet = Create(1, 0);
        // This record takes 101 bytes and leaves 32000 - 149 = 31851, less than any of the second
        // records needs, so each case opens a new segment.
        Append(packet, {std::string(100, 'a')}, {});
        Append(packet, {std::string(c.length, 'b')}, {});
        // Looked at before the send, which cuts the current segment's length down to the bytes
        // used.
        EXPECT_EQ(LengthOf(packet->texts.current), c.segment) << c.length;
        EXPECT_EQ(LengthOf(packet->texts.first), 48u + 101u) << "the segment left behind has its used length";
        Send(packet, kEchoOp);
        ASSERT_EQ(rcode_, 0) << msgText_;
        const auto records = ReadAll(packet);
        ASSERT_EQ(records.size(), 2u);
        EXPECT_EQ(records[1].second.size(), c.length + 1);
        Free(&packet);
    }
}

TEST_F(PacketTest, AnEchoOfThreeLongAndThreeTextSegmentsComesBackInOrder) {
    StartServer(EchoRule());
    const uint64_t live = LiveSegments();
    PacketImage image;
    image.texts = 2;
    image.longs = 2000;
    DICParamPacket* packet = Create(2, 2000);
    // Both chains change segments after every third record. Three times 8000 bytes of longs end at
    // 24048 and leave 7952, too little for a fourth; three text records of a little over 10000
    // bytes each leave less than 2000.
    for (uint32_t r = 0; r < 9; ++r) {
        std::vector<uint32_t> longs(2000);
        // Each value names its record and place, so a swapped or shifted record cannot compare
        // equal.
        for (uint32_t i = 0; i < 2000; ++i)
            longs[i] = r * 10000 + i;
        const std::vector<std::string> texts = {std::string(10000 + r, static_cast<char>('a' + r)), "t" + std::to_string(r)};
        Append(packet, texts, longs);
        // Records 0, 3 and 6 begin a new segment in the expected image.
        if (r % 3 == 0) {
            image.longSegments.emplace_back();
            image.textSegments.emplace_back();
        }
        image.longSegments.back().push_back(longs);
        image.textSegments.back().push_back(texts);
    }
    Send(packet, kEchoOp);
    ASSERT_EQ(rcode_, 0) << msgText_;
    EXPECT_EQ(DictionaryBlocks(), PacketSegments(image, kEchoOp)) << "header bytes, used lengths, links, counts";
    EXPECT_EQ(DICAPPacketLongCount(cv_, packet), 2000);
    const auto records = ReadAll(packet);
    EXPECT_EQ(rcode_, 10);
    ASSERT_EQ(records.size(), 9u);
    for (size_t r = 0; r < 9; ++r) {
        // Record r lies in segment r / 3 at place r % 3; record 7, for example, is the second one
        // in the third segment.
        EXPECT_EQ(records[r].first, image.longSegments[r / 3][r % 3]);
        EXPECT_EQ(records[r].second, TextRecord(image.textSegments[r / 3][r % 3]));
    }
    Free(&packet);
    EXPECT_EQ(LiveSegments(), live);
}

TEST_F(PacketTest, AnswersAreSplitByTheirSegmentCounts) {
    PacketImage empty;
    empty.texts = 1;
    empty.longs = 1;
    // One segment without records in each chain: the counts announce them, but there is nothing to
    // read.
    empty.longSegments = {{}};
    empty.textSegments = {{}};
    PacketImage answer;
    answer.texts = 1;
    answer.longs = 3;
    // The two records are spread over two long segments but share one text segment, so the chains
    // must be paired by record number and not by segment.
    answer.longSegments = {{{1, 2, 3}}, {{4, 5, 6}}};
    answer.textSegments = {{{"one"}, {"two"}}};
    AnswerRule rule("a", kAnswerOp);
    // The first send gets the empty answer, the second the one with records.
    PacketAnswer(rule, empty).Then();
    PacketAnswer(rule, answer);
    StartServer(rule.str());
    const uint64_t live = LiveSegments();
    for (int i = 0; i < 2; ++i) {
        // The request has one text and no longs while the answers have longs too, so reading must
        // follow the shape of the answer.
        DICParamPacket* packet = Create(1, 0);
        Append(packet, {"question"}, {});
        Send(packet, kAnswerOp);
        ASSERT_EQ(rcode_, 0) << msgText_;
        const auto records = ReadAll(packet);
        EXPECT_EQ(rcode_, 10);
        if (i == 0) {
            EXPECT_TRUE(records.empty()) << "no records: 10 at once";
        } else {
            ASSERT_EQ(records.size(), 2u);
            EXPECT_EQ(records[0].first, (std::vector<uint32_t>{1, 2, 3}));
            EXPECT_EQ(records[1].first, (std::vector<uint32_t>{4, 5, 6}));
            EXPECT_EQ(records[1].second, std::string("two\0", 4));
        }
        Free(&packet);
    }
    EXPECT_EQ(LiveSegments(), live);
}

TEST_F(PacketTest, AFailedSendLeavesOnlyTheAnswerAndIsFreedWithoutLeak) {
    AnswerRule rule("a", kAnswerOp);
    // The first send gets an answer block with server rcode 9; on the second the connection is
    // closed.
    rule.Answer(400).ServerError(9, "LUM00009E", "refused").Then().Close("before");
    StartServer(rule.str());
    const uint64_t live = LiveSegments();
    DICParamPacket* packet = Create(1, 1);
    Append(packet, {"x"}, {1});
    Send(packet, kAnswerOp);
    EXPECT_EQ(rcode_, 9);
    EXPECT_STREQ(msgId_, "LUM00009E");
    EXPECT_STREQ(msgText_, "refused");
    // The request's two segments are gone by now, and the answer block waits in the packet for the
    // free.
    EXPECT_EQ(LiveSegments(), live + 2) << "the head and the answer block";
    // The answer block is still held, but a failed packet yields no records from it.
    EXPECT_TRUE(ReadAll(packet).empty());
    Send(packet, kAnswerOp);
    EXPECT_EQ(rcode_, 16) << "sent once";
    Free(&packet);
    EXPECT_EQ(LiveSegments(), live);

    packet = Create(0, 1);
    Append(packet, {}, {1});
    Send(packet, kAnswerOp);
    EXPECT_EQ(rcode_, 16) << "transport 20 under the error-16 rule";
    EXPECT_STRNE(msgText_, "");
    Free(&packet);
    EXPECT_EQ(LiveSegments(), live);
}

TEST_F(PacketTest, MalformedAnswersGiveSixteenReadNothingPastAndFreeEverything) {
    // Writes the header fields of one answer block. The server rcode is 0, so the send goes on to
    // check the counts and does not stop at a server error.
    auto head = [](AnswerRule& r, uint32_t length, uint16_t texts, uint16_t longs, uint16_t textSegs,
                   uint16_t longSegs) -> AnswerRule& {
        return r.Block(length).U16(34, texts).U16(36, longs).U16(38, textSegs).U16(42, longSegs).I16(40, 0);
    };
    struct Case {
        const char* label;
        AnswerRule rule;
        bool atSend; // malformed at the send, else at a read
    };
    // Announces 2 long segments and 1 text segment in a chain of one block, so the split is
    // refused.
    AnswerRule segmentsPast("m", kAnswerOp);
    head(segmentsPast, 52, 0, 1, 1, 2).U32(44, 1);
    // The count says 5, but 56 bytes hold only the longs at 48 and 52: two reads succeed and the
    // third fails.
    AnswerRule countPast("m", kAnswerOp);
    head(countPast, 56, 0, 1, 0, 1).U32(44, 5).U32(48, 7).U32(52, 8);
    // The four bytes at 48 fill the block to its end without a NUL, so the text has no end inside
    // it.
    AnswerRule textPast("m", kAnswerOp);
    head(textPast, 52, 1, 0, 1, 0).U32(44, 1).Bytes(48, "abcd");
    // 42 bytes are just enough for the server rcode at 40; the long segment count at 42 is already
    // outside.
    AnswerRule shortHead("m", kAnswerOp);
    shortHead.Block(42).I16(40, 0);
    // 44 bytes hold the header up to the long segment count, so the send succeeds; the record
    // count at 44 is missing, which the first read finds.
    AnswerRule noCount("m", kAnswerOp);
    head(noCount, 44, 0, 1, 0, 1);
    std::vector<Case> cases = {
        {"segment counts beyond the chain", segmentsPast, true},
        {"a count past its block", countPast, false},
        {"a text past its block", textPast, false},
        {"a head cut short", shortHead, true},
        {"no record count", noCount, false},
    };
    for (auto& c : cases) {
        Restart();
        StartServer(c.rule.str());
        const uint64_t live = LiveSegments();
        DICParamPacket* packet = Create(1, 1);
        Append(packet, {"q"}, {1});
        Send(packet, kAnswerOp);
        if (c.atSend) {
            EXPECT_EQ(rcode_, 16) << c.label;
        } else {
            ASSERT_EQ(rcode_, 0) << c.label << " " << msgText_;
            ReadAll(packet);
            EXPECT_EQ(rcode_, 16) << c.label;
        }
        EXPECT_NE(std::string(msgText_).find("Malformed"), std::string::npos) << c.label << ": " << msgText_;
        Free(&packet);
        // Holds for both kinds: an answer refused at the send is already gone, and one refused at
        // a read is freed with the packet.
        EXPECT_EQ(LiveSegments(), live) << c.label;
    }
}

TEST_F(PacketTest, MemoryShortInCreateAndAppend) {
    StartServer();
    const uint64_t live = LiveSegments();
    for (uint32_t n : {1u, 2u, 3u}) {
        FailSegmentCall(n); // the head, the long segment, the text segment
        // Starts as a pointer that is not null, so the check below proves that the create clears
        // it on failure.
        DICParamPacket* packet = reinterpret_cast<DICParamPacket*>(&n);
        DICAPPacketCreate(cv_, &rcode_, &packet, 1, 1, msgId_, msgText_);
        EXPECT_EQ(rcode_, 12) << n;
        EXPECT_STREQ(msgText_, kPacketMemoryText);
        EXPECT_EQ(packet, nullptr);
        EXPECT_EQ(LiveSegments(), live) << n;
    }
    DICParamPacket* packet = Create(1, 1);
    // 7988 records of one long fill the long segment to the last byte, so the next append must
    // take a new one.
    for (uint32_t i = 0; i < 7988; ++i)
        Append(packet, {"t"}, {i});
    // The long chain asks for its segment first, so this call fails before the text chain is
    // touched.
    FailSegmentCall(1);
    const std::string text = TextRecord({"t"});
    const uint32_t one = 1;
    DICAPPacketAppend(cv_, &rcode_, packet, text.data(), &one, msgId_, msgText_);
    EXPECT_EQ(rcode_, 12);
    EXPECT_STREQ(msgText_, kPacketMemoryText);
    Free(&packet);
    EXPECT_EQ(LiveSegments(), live);
}

TEST_F(PacketTest, BadInputAndSmallBuffers) {
    StartServer(EchoRule());
    DICParamPacket* packet = nullptr;
    // Freeing a null packet, and a null pointer to one, gives rcode 0.
    DICAPPacketFree(cv_, &rcode_, &packet, msgId_, msgText_);
    EXPECT_EQ(rcode_, 0);
    DICAPPacketFree(cv_, &rcode_, nullptr, msgId_, msgText_);
    EXPECT_EQ(rcode_, 0);
    EXPECT_EQ(DICAPPacketLongCount(cv_, nullptr), 0);
    DICAPPacketCreate(cv_, &rcode_, &packet, -1, 0, msgId_, msgText_);
    EXPECT_EQ(rcode_, 16);
    EXPECT_EQ(packet, nullptr);
    DICAPPacketSend(cv_, &rcode_, nullptr, kEchoOp, msgId_, msgText_);
    EXPECT_EQ(rcode_, 16);

    packet = Create(2, 1);
    EXPECT_EQ(DICAPPacketLongCount(cv_, packet), 1);
    // The texts take 7 + 3 = 10 bytes with their NULs, one more than the capacity passed to the
    // read below.
    Append(packet, {"abcdef", "gh"}, {5});
    Send(packet, kEchoOp);
    ASSERT_EQ(rcode_, 0) << msgText_;
    char texts[16];
    std::memset(texts, '#', sizeof texts);
    uint32_t longs[1] = {0};
    PacketRead(cv_, &rcode_, packet, texts, 9, longs, 1, msgId_, msgText_);
    EXPECT_EQ(rcode_, 16) << "10 bytes into 9";
    EXPECT_EQ(texts[0], '#') << "nothing written";
    Free(&packet);
}

TEST_F(PacketTest, JoinTextsAndMallocAndStrCat) {
    StartServer();
    char out[16];
    std::memset(out, '#', sizeof out);
    // The null in second place ends the list, so "zz" is not copied. The fourth byte keeps its
    // '#', which shows that nothing is written behind the joined text.
    DICAPJoinTexts(out, "ab", nullptr, "zz", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(std::string(out, 4), std::string("ab\0#", 4));
    // An empty text does not end the list: it adds a lone NUL, giving 2 + 1 + 3 + 2 = 8 bytes.
    DICAPJoinTexts(out, "a", "", "bc", "d", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(std::string(out, 8), std::string("a\0\0bc\0d\0", 8));

    const uint64_t live = LiveSegments();
    // Set to something other than null, so that the null expected below must come from the call.
    char* joined = reinterpret_cast<char*>(out);
    // The list ends at its first entry, so "x" is not reached and the result is null with rcode 0.
    DICAPMallocAndStrCat(cv_, &rcode_, &joined, nullptr, "x", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                         nullptr, nullptr, msgId_, msgText_);
    EXPECT_EQ(rcode_, 0);
    EXPECT_EQ(joined, nullptr);
    EXPECT_EQ(LiveSegments(), live) << "nothing taken";
    DICAPMallocAndStrCat(cv_, &rcode_, &joined, "one", "two", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                         nullptr, nullptr, msgId_, msgText_);
    ASSERT_EQ(rcode_, 0);
    ASSERT_NE(joined, nullptr);
    EXPECT_EQ(std::string(joined, 8), std::string("one\0two\0", 8)); // exactly 8 bytes: ASan sees more
    // The joined text is a segment of its own, which the caller frees.
    void* segment = joined;
    int32_t rc = 0;
    FRESG0(cv_, &rc, &segment);
    // joined still has its old value here, so the null expected afterwards shows that a failed
    // call clears it too.
    FailSegmentCall(1);
    DICAPMallocAndStrCat(cv_, &rcode_, &joined, "one", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                         nullptr, nullptr, msgId_, msgText_);
    EXPECT_EQ(rcode_, 12);
    EXPECT_STREQ(msgText_, kStrCatMemoryText);
    EXPECT_EQ(joined, nullptr);
    EXPECT_EQ(LiveSegments(), live);
}

} // namespace
} // namespace lumvw::testing
