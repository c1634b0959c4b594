// Masked codes against the peer: making and freeing a work area, and the three reads by record
// number across the answer's blocks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ana_polled_test_support.h"

namespace lumvw::testing {
namespace {

std::string CategoryRecord(uint32_t a, const std::string& text) {
    return Le32(a) + Le32(a + 1) + Le32(a + 2) + Le32(a + 3) + PrefixedText(text);
}
std::string BaseRecord(uint32_t a, const std::string& text) {
    return Le32(a) + Le32(a + 1) + PrefixedText(text);
}
std::string SampleRecord(const std::string& t1, const std::string& t2) {
    return PrefixedText(t1) + PrefixedText(t2);
}
AnswerRule& MaskedList(AnswerRule& rule, const std::vector<std::vector<std::string>>& blocks) {
    return PolledListAnswer(rule, blocks, 40, 44);
}

class MaskedTest : public PolledTest {
protected:
    void Make() {
        DICAPMakeMaskedCode(cv_, &rcode_, &job_, &done_, &id_, 1, 2, 3, 4, 5, 6, &second_, msgId_, msgText_);
    }
    void Category(uint32_t n) {
        DICAPReadMaskedCategory(cv_, &rcode_, &job_, &done_, &id_, &word_, n, &n_[0], text_[0], &n_[1], &n_[2],
                                &n_[3], msgId_, msgText_);
    }
    void Base(uint32_t n) {
        DICAPReadMaskedBase(cv_, &rcode_, &job_, &done_, &id_, &word_, 66, n, &n_[0], &n_[1], text_[0], msgId_,
                            msgText_);
    }
    void Sample(uint32_t n) {
        DICAPReadMaskedBaseSample(cv_, &rcode_, &job_, &done_, &id_, &word_, 66, n, text_[0], text_[1], msgId_,
                                  msgText_);
    }
    void NewRead() {
        job_ = done_ = 0;
        word_ = nullptr;
    }

    uint32_t id_ = 0;
    uint32_t second_ = 0;
    uint32_t n_[4] = {9, 9, 9, 9};
    char text_[2][LUMVW_TEXT_SIZE] = {"k", "k"};
};

// Make: the server error's code with the texts at 52 / 62 and identifier and second number
// untouched, then success. Free: 0 leaves the identifier 0, a failure leaves it.
TEST_F(MaskedTest, MakeAndFreeAWorkArea) {
    AnswerRule make("make", 905);
    make.Sub(1).Compact(62 + 300, 36, 5, 52, "LUM5E", 62, std::string(300, 'K')).Then();
    make.Block(48).I16(36, 0).U32(40, 4711).U32(44, 12);
    AnswerRule free("free", 905);
    free.Sub(2).Compact(54 + 20, 36, 6, 44, "LUM6E", 54, "still in use").Then().Compact(40, 36, 0);
    StartServer(make.str() + free.str());
    id_ = 77;
    second_ = 88;
    Make();
    ASSERT_EQ(rcode_, 0);
    EXPECT_NE(job_, 0u);
    EXPECT_EQ(done_, 0u);
    PollUntilDone([&] { Make(); });
    EXPECT_EQ(rcode_, 5);
    EXPECT_STREQ(msgId_, "LUM5E");
    EXPECT_EQ(std::string(msgText_), std::string(255, 'K'));
    EXPECT_EQ(id_, 77u);
    EXPECT_EQ(second_, 88u);
    job_ = done_ = 0;
    Make();
    PollUntilDone([&] { Make(); });
    ASSERT_EQ(rcode_, 0) << msgText_;
    EXPECT_EQ(id_, 4711u);
    EXPECT_EQ(second_, 12u);
    DICAPFreeMaskedCodeWork(cv_, &rcode_, &id_, msgId_, msgText_);
    EXPECT_EQ(rcode_, 6);
    EXPECT_STREQ(msgId_, "LUM6E");
    EXPECT_STREQ(msgText_, "still in use");
    EXPECT_EQ(id_, 4711u);
    DICAPFreeMaskedCodeWork(cv_, &rcode_, &id_, msgId_, msgText_);
    EXPECT_EQ(rcode_, 0) << msgText_;
    EXPECT_EQ(id_, 0u);
    const auto blocks = DictionaryBlocks();
    ASSERT_EQ(blocks.size(), 4u);
    EXPECT_EQ(blocks[0], RequestBlock(905, 60, {{34, Le16(1) + Le32(1) + Le32(2) + Le32(3) + Le32(4) + Le32(5) +
                                                         Le32(6)}}));
    EXPECT_EQ(blocks[3], RequestBlock(905, 40, {{34, Le16(2) + Le32(4711)}}));
}

// The first call fills nothing; record 1 is the record at 44; with a first block of 3 records,
// record 4 is the first of the second block; past the last record 10 with the answer freed. A
// 3-byte text takes 8 bytes and an empty one 4.
TEST_F(MaskedTest, CategoriesAndBasesAcrossBlocks) {
    AnswerRule cat("cat", 905);
    cat.Sub(3).Hold();
    MaskedList(cat, {{CategoryRecord(10, "abc"), CategoryRecord(20, ""), CategoryRecord(30, "de")},
                     {CategoryRecord(40, "fghij")}});
    AnswerRule base("base", 905);
    base.Sub(4);
    MaskedList(base, {{BaseRecord(1, "x"), BaseRecord(2, "y"), BaseRecord(3, "z")}, {BaseRecord(4, "w")}});
    StartServer(cat.str() + base.str());
    const uint64_t live = LiveSegments();
    id_ = 4711;
    Category(1);
    ASSERT_EQ(rcode_, 0);
    EXPECT_NE(job_, 0u);
    EXPECT_EQ(done_, 0u);
    ExpectPending(2, [&] { Category(1); });
    EXPECT_EQ(n_[0], 9u);
    EXPECT_STREQ(text_[0], "k");
    EXPECT_EQ(word_, nullptr);
    peer_->Release("cat");
    PollUntilDone([&] { Category(1); });
    ASSERT_EQ(rcode_, 0) << msgText_;
    EXPECT_EQ(n_[0], 10u);
    EXPECT_EQ(n_[3], 13u);
    EXPECT_STREQ(text_[0], "abc");
    struct Case {
        uint32_t n;
        uint32_t a;
        const char* text;
    } const cases[] = {{3, 30, "de"}, {2, 20, ""}, {4, 40, "fghij"}, {1, 10, "abc"}};
    for (const Case& c : cases) {
        Category(c.n);
        ASSERT_EQ(rcode_, 0) << c.n;
        EXPECT_EQ(n_[0], c.a) << c.n;
        EXPECT_EQ(n_[1], c.a + 1) << c.n;
        EXPECT_STREQ(text_[0], c.text) << c.n;
    }
    Category(5);
    EXPECT_EQ(rcode_, 10);
    EXPECT_EQ(word_, nullptr);
    EXPECT_EQ(LiveSegments(), live);
    NewRead();
    Base(4);
    PollUntilDone([&] { Base(4); });
    ASSERT_EQ(rcode_, 0) << msgText_;
    EXPECT_EQ(n_[0], 4u);
    EXPECT_EQ(n_[1], 5u);
    EXPECT_STREQ(text_[0], "w");
    Base(9);
    EXPECT_EQ(rcode_, 10);
    EXPECT_EQ(LiveSegments(), live);
    const auto blocks = DictionaryBlocks();
    ASSERT_EQ(blocks.size(), 2u);
    EXPECT_EQ(blocks[0], RequestBlock(905, 40, {{34, Le16(3) + Le32(4711)}}));
    EXPECT_EQ(blocks[1], RequestBlock(905, 44, {{34, Le16(4) + Le32(4711) + Le32(66)}}));
}

// Base samples count only the first block: record 4 of a first block of 3 is the end even with a
// second block behind it. Record number 0 gives 16 and sends nothing.
TEST_F(MaskedTest, BaseSamplesOnlyFromTheFirstBlockAndRecordNumberZero) {
    AnswerRule sample("sample", 905);
    sample.Sub(5);
    MaskedList(sample, {{SampleRecord("a", "b"), SampleRecord("", "cc"), SampleRecord("ddd", "")},
                        {SampleRecord("e", "f")}});
    StartServer(sample.str());
    const uint64_t live = LiveSegments();
    Sample(0);
    EXPECT_EQ(rcode_, 16);
    EXPECT_NE(std::string(msgText_).find("starts at 1"), std::string::npos) << msgText_;
    EXPECT_EQ(job_, 0u);
    EXPECT_TRUE(DictionaryBlocks().empty());
    Sample(3);
    PollUntilDone([&] { Sample(3); });
    ASSERT_EQ(rcode_, 0) << msgText_;
    EXPECT_STREQ(text_[0], "ddd");
    EXPECT_STREQ(text_[1], "");
    Sample(0);
    EXPECT_EQ(rcode_, 16) << "nothing read";
    EXPECT_NE(word_, nullptr);
    Sample(2);
    EXPECT_STREQ(text_[1], "cc");
    Sample(4);
    EXPECT_EQ(rcode_, 10);
    EXPECT_EQ(word_, nullptr);
    EXPECT_EQ(LiveSegments(), live) << "the whole answer is freed";
}

// A 60-byte answer with a server error: only the bytes inside the block are copied (the text
// offset 62 lies past it; the reads' text at 58 has two bytes).
TEST_F(MaskedTest, ShortErrorAnswersStayInsideTheBlock) {
    AnswerRule make("make", 905);
    make.Sub(1).Block(60).I16(36, 3).Bytes(52, "LUM3EEEE");
    AnswerRule cat("cat", 905);
    cat.Sub(3).Block(60).I16(36, 4).Text(48, "LUM4E").Bytes(58, "AB");
    StartServer(make.str() + cat.str());
    Make();
    PollUntilDone([&] { Make(); });
    EXPECT_EQ(rcode_, 3);
    EXPECT_STREQ(msgId_, "LUM3EEEE");
    EXPECT_STREQ(msgText_, "");
    EXPECT_EQ(id_, 0u);
    Category(1);
    EXPECT_EQ(rcode_, 10) << "the words of a done request start nothing new";
    NewRead();
    Category(1);
    PollUntilDone([&] { Category(1); });
    EXPECT_EQ(rcode_, 4);
    EXPECT_STREQ(msgId_, "LUM4E");
    EXPECT_STREQ(msgText_, "AB");
    EXPECT_EQ(word_, nullptr);
    // Without a path: 4, nothing sent.
    DICAPStopKestSV(cv_, &rcode_, kHost, msgId_, msgText_);
    NewRead();
    Category(1);
    EXPECT_EQ(rcode_, 4);
    EXPECT_EQ(job_, 0u);
    DICAPFreeMaskedCodeWork(cv_, &rcode_, &id_, msgId_, msgText_);
    EXPECT_EQ(rcode_, 4);
    EXPECT_EQ(DictionaryBlocks().size(), 2u);
}

// A read that finds no path while it holds the answer frees the answer and clears the word: the
// client context frees every segment when it stops, and a word left pointing there would be read
// by the caller's next call.
TEST_F(MaskedTest, NoPathWhileTheAnswerIsHeldFreesItAndClearsTheWord) {
    AnswerRule cat("cat", 905);
    cat.Sub(3);
    MaskedList(cat, {{CategoryRecord(10, "abc"), CategoryRecord(20, "de")}, {CategoryRecord(30, "f")}});
    StartServer(cat.str());
    id_ = 4711;
    Category(1);
    PollUntilDone([&] { Category(1); });
    ASSERT_EQ(rcode_, 0) << msgText_;
    ASSERT_NE(word_, nullptr);
    DICAPStopKestSV(cv_, &rcode_, kHost, msgId_, msgText_);
    const uint64_t stopped = LiveSegments();
    Category(2);
    EXPECT_EQ(rcode_, 4);
    EXPECT_EQ(word_, nullptr);
    EXPECT_LT(LiveSegments(), stopped) << "the held answer is freed";
    Category(2);
    EXPECT_EQ(rcode_, 4) << "nothing left to read from";
    EXPECT_EQ(word_, nullptr);
}

} // namespace
} // namespace lumvw::testing
