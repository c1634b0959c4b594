// Template categories against the peer: the reading one step per call with a held answer, the
// growing add and update request, their failures and the road's time template.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "ana_polled.h"
#include "ana_polled_test_support.h"

namespace lumvw::testing {
namespace {

struct CategoryOut {
    uint32_t id = 999;
    char name[LUMVW_TEMPLATE_NAME_SIZE] = "untouched";
    uint32_t v[LUMVW_TEMPLATE_VALUES];
    CategoryOut() { std::fill(v, v + LUMVW_TEMPLATE_VALUES, 999u); }
};

class TemplateTest : public PolledTest {
protected:
    void Read(CategoryOut* o, uint32_t key1 = 7, uint32_t key2 = 1) {
        uint32_t* v = o->v;
        DICAPReadTemplateCategory(cv_, &rcode_, &job_, &done_, &word_, key1, key2, &o->id, o->name, &v[0], &v[1],
                                  &v[2], &v[3], &v[4], &v[5], &v[6], &v[7], &v[8], &v[9], &v[10], &v[11], &v[12],
                                  &v[13], &v[14], &v[15], &v[16], &v[17], &v[18], &v[19], &v[20], msgId_, msgText_);
    }
    // Values first, first + 1, ... first + 20.
    void Add(int32_t mode, uint32_t id, const char* name, uint32_t first, uint32_t key1 = 7, uint32_t key2 = 1) {
        const uint32_t f = first;
        DICAPAddTemplateCategory(cv_, &rcode_, &job_, &done_, mode, &word_, key1, key2, &id, name, f, f + 1, f + 2,
                                 f + 3, f + 4, f + 5, f + 6, f + 7, f + 8, f + 9, f + 10, f + 11, f + 12, f + 13,
                                 f + 14, f + 15, f + 16, f + 17, f + 18, f + 19, f + 20, msgId_, msgText_);
    }
    void Upd(int32_t mode, uint32_t id, const char* name, uint32_t first) {
        const uint32_t f = first;
        DICAPUpdTemplateCategory(cv_, &rcode_, &job_, &done_, mode, &word_, 7, 1, id, name, f, f + 1, f + 2, f + 3,
                                 f + 4, f + 5, f + 6, f + 7, f + 8, f + 9, f + 10, f + 11, f + 12, f + 13, f + 14,
                                 f + 15, f + 16, f + 17, f + 18, f + 19, f + 20, msgId_, msgText_);
    }
    static void ExpectCategory(const CategoryOut& o, uint32_t id, const char* name, uint32_t first) {
        EXPECT_EQ(o.id, id);
        EXPECT_STREQ(o.name, name);
        for (uint32_t i = 0; i < LUMVW_TEMPLATE_VALUES; ++i)
            EXPECT_EQ(o.v[i], first + i) << "value " << i + 1;
    }
    const DICTemplateChain* Chain() const { return static_cast<const DICTemplateChain*>(word_); }
};

TEST_F(TemplateTest, ReadingThreeCategoriesOneStepPerCall) {
    AnswerRule rule("read", 2300);
    rule.Sub(1).Hold();
    TemplateAnswer(rule, {TemplateRecord(11, "April", 100), TemplateRecord(12, std::string(84, 'N'), 200),
                          TemplateRecord(13, "", 300)});
    StartServer(rule.str());
    const uint64_t live = LiveSegments();
    CategoryOut o;
    Read(&o);
    ASSERT_EQ(rcode_, 0) << msgText_;
    EXPECT_NE(job_, 0u);
    EXPECT_EQ(done_, 0u);
    ExpectPending(3, [&] { Read(&o); });
    EXPECT_STREQ(o.name, "untouched") << "nothing delivered before the answer";
    EXPECT_EQ(word_, nullptr);
    peer_->Release("read");
    PollUntilDone([&] { Read(&o); });
    ASSERT_EQ(rcode_, 0) << msgText_;
    ASSERT_EQ(done_, 1u);
    ASSERT_NE(word_, nullptr);
    ExpectCategory(o, 11, "April", 100);
    EXPECT_EQ(o.v[4], 104u) << "value 5, the period unit, from offset 104";
    Read(&o);
    ASSERT_EQ(rcode_, 0);
    ExpectCategory(o, 12, std::string(83, 'N').c_str(), 200); // a field without NUL: cut to 83
    Read(&o);
    ASSERT_EQ(rcode_, 0);
    ExpectCategory(o, 13, "", 300);
    Read(&o);
    EXPECT_EQ(rcode_, 10);
    EXPECT_EQ(word_, nullptr);
    EXPECT_EQ(LiveSegments(), live) << "the answer is freed with the end";
    const auto blocks = DictionaryBlocks();
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_EQ(blocks[0], RequestBlock(2300, 44, {{34, Le16(1) + Le32(7) + Le32(1)}}));
}

// The completing call of a template without categories ends the reading; server errors pass
// their code with the id from 52 (read) and the text from 62 cut to 255, bounded by the block.
TEST_F(TemplateTest, EmptyTemplateAndServerErrors) {
    AnswerRule rule("read", 2300);
    rule.Sub(1);
    TemplateAnswer(rule, {}).Then();
    rule.Compact(62 + 300, 36, 8, 52, "LUM8E", 62, std::string(300, 'T')).Then();
    rule.Compact(66, 36, -3, 52, "LUM3E", 62, "shrt"); // the text runs to the block's end
    StartServer(rule.str());
    const uint64_t live = LiveSegments();
    struct Case {
        int32_t rcode;
        const char* id;
        std::string text;
    } const cases[] = {{10, "", ""}, {8, "LUM8E", std::string(255, 'T')}, {-3, "LUM3E", "shrt"}};
    for (const Case& c : cases) {
        job_ = done_ = 0;
        CategoryOut o;
        Read(&o);
        ASSERT_EQ(rcode_, 0);
        PollUntilDone([&] { Read(&o); });
        EXPECT_EQ(rcode_, c.rcode);
        EXPECT_EQ(done_, 1u);
        EXPECT_STREQ(msgId_, c.id);
        EXPECT_EQ(std::string(msgText_), c.text);
        EXPECT_STREQ(o.name, "untouched");
        EXPECT_EQ(word_, nullptr);
        // The reading has ended: a further call delivers nothing and sends nothing.
        Read(&o);
        EXPECT_EQ(rcode_, 10);
    }
    EXPECT_EQ(DictionaryBlocks().size(), 3u);
    EXPECT_EQ(LiveSegments(), live);
}

// 47 records fill the first segment; the 48th enlarges it once, by 8192 bytes to 16436, and the
// block sent is the header and the 48 records, zero wherever no record field lies.
TEST_F(TemplateTest, FortyEightRecordsEnlargeTheRequestOnce) {
    AnswerRule rule("add", 2300);
    rule.Sub(2).Compact(40, 36, 0);
    StartServer(rule.str());
    FillMessages();
    const uint64_t live = LiveSegments();
    std::string records;
    const std::string longName(100, 'L');
    for (uint32_t i = 0; i < 48; ++i) {
        const std::string name = i == 47 ? longName : "cat" + std::to_string(i);
        Add(2, 1000 + i, name.c_str(), i * 100, i == 0 ? 7 : 99, i == 0 ? 1 : 99); // the first call's keys go
        ASSERT_EQ(rcode_, 0) << msgText_;
        ASSERT_NE(Chain(), nullptr);
        EXPECT_EQ(Chain()->size, i < 47 ? 8244u : 16436u) << i;
        records += TemplateRecord(1000 + i, name.substr(0, 83), i * 100);
    }
    EXPECT_EQ(Chain()->free, 16436u - 52 - 48 * 172);
    EXPECT_STREQ(msgText_, "");
    EXPECT_TRUE(DictionaryBlocks().empty()) << "appending sends nothing";
    Add(1, 0, nullptr, 0);
    ASSERT_EQ(rcode_, 0) << msgText_;
    EXPECT_EQ(word_, nullptr);
    EXPECT_NE(job_, 0u);
    PollUntilDone([&] { Add(1, 0, nullptr, 0); });
    EXPECT_EQ(rcode_, 0) << msgText_;
    EXPECT_EQ(done_, 1u);
    const auto blocks = DictionaryBlocks();
    ASSERT_EQ(blocks.size(), 1u);
    ASSERT_EQ(blocks[0].size(), 8308u);
    EXPECT_EQ(blocks[0], RequestBlock(2300, 8308, {{34, Le16(2) + Le32(7) + Le32(1) + Le32(0) + Le32(48) + records}}));
    EXPECT_EQ(LiveSegments(), live) << "the request went to the engine base library, the chain freed";
}

// Memory: the first segments give the allocator's code without a text, a failed enlargement the
// memory-short text and 16; each frees what was taken. Mode 1 without a path frees the chain.
TEST_F(TemplateTest, MemoryFaultsAndNoPathFreeTheChain) {
    StartServer();
    const uint64_t live = LiveSegments();
    for (uint32_t n : {1u, 2u}) {
        FailSegmentCall(n);
        FillMessages();
        Add(2, 1, "a", 0);
        EXPECT_EQ(rcode_, 12) << n;
        EXPECT_STREQ(msgText_, "") << n;
        EXPECT_EQ(word_, nullptr);
        EXPECT_EQ(LiveSegments(), live);
    }
    for (int i = 0; i < 47; ++i)
        Add(2, 1, "a", 0);
    ASSERT_EQ(rcode_, 0);
    FailSegmentCall(1); // RASSG0
    Add(2, 1, "a", 0);
    EXPECT_EQ(rcode_, 16);
    EXPECT_STREQ(msgText_, kMemoryText);
    EXPECT_EQ(word_, nullptr);
    EXPECT_EQ(LiveSegments(), live);
    // Without the category id of the add form: 16, the chain freed.
    Add(2, 1, "a", 0);
    DICAPAddTemplateCategory(cv_, &rcode_, &job_, &done_, 2, &word_, 7, 1, nullptr, "b", 0, 0, 0, 0, 0, 0, 0, 0, 0,
                             0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, msgId_, msgText_);
    EXPECT_EQ(rcode_, 16);
    EXPECT_NE(std::string(msgText_).find("category id"), std::string::npos) << msgText_;
    EXPECT_EQ(word_, nullptr);
    // Mode 1 with nothing appended.
    Add(1, 0, nullptr, 0);
    EXPECT_EQ(rcode_, 16);
    EXPECT_EQ(job_, 0u);
    EXPECT_EQ(LiveSegments(), live);
    DICAPStopKestSV(cv_, &rcode_, kHost, msgId_, msgText_);
    const uint64_t stopped = LiveSegments();
    Add(2, 1, "a", 0); // appending needs no path
    ASSERT_EQ(rcode_, 0);
    Add(1, 0, nullptr, 0);
    EXPECT_EQ(rcode_, 4);
    EXPECT_EQ(word_, nullptr);
    EXPECT_EQ(job_, 0u);
    EXPECT_EQ(LiveSegments(), stopped);
    EXPECT_TRUE(DictionaryBlocks().empty());
}

// The update form takes the id by value; a server error gives its code with the id from 44 and
// the text from 54; mode 1 on a completed request sends nothing.
TEST_F(TemplateTest, UpdateErrorAndCompletedRequest) {
    AnswerRule rule("upd", 2300);
    rule.Sub(3).Compact(54 + 300, 36, 21, 44, "LUM21E", 54, std::string(300, 'U'));
    StartServer(rule.str());
    Upd(0, 42, "May", 5);
    ASSERT_EQ(rcode_, 0);
    Upd(1, 0, nullptr, 0);
    ASSERT_EQ(rcode_, 0) << msgText_;
    PollUntilDone([&] { Upd(1, 0, nullptr, 0); });
    EXPECT_EQ(rcode_, 21);
    EXPECT_EQ(done_, 1u);
    EXPECT_STREQ(msgId_, "LUM21E");
    EXPECT_EQ(std::string(msgText_), std::string(255, 'U'));
    Upd(1, 0, nullptr, 0);
    EXPECT_EQ(rcode_, 0);
    EXPECT_STREQ(msgText_, "");
    const auto blocks = DictionaryBlocks();
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_EQ(blocks[0], RequestBlock(2300, 224, {{34, Le16(3) + Le32(7) + Le32(1) + Le32(0) + Le32(1) +
                                                           TemplateRecord(42, "May", 5)}}));
}

// The server access layer reads the road's time template; a batch adds a category to it.
TEST_F(TemplateTest, TimeTemplateOnTheRoadFixture) {
    StartServer(RoadFixture());
    CategoryOut o;
    std::vector<std::string> names;
    std::vector<uint32_t> units;
    Read(&o, 70, 1);
    ASSERT_EQ(rcode_, 0) << msgText_;
    for (int i = 0; i < 100000 && rcode_ == 0; ++i) {
        Read(&o, 70, 1);
        if (rcode_ == 0 && done_ != 0) {
            names.push_back(o.name);
            units.push_back(o.v[4]);
        }
    }
    EXPECT_EQ(rcode_, 10) << msgText_;
    EXPECT_EQ(names, (std::vector<std::string>{"First half", "Second half"}));
    EXPECT_EQ(units, (std::vector<uint32_t>{2, 2}));
    job_ = done_ = 0;
    Add(2, 3, "Whole year", 0, 70, 1);
    ASSERT_EQ(rcode_, 0);
    Add(1, 0, nullptr, 0);
    PollUntilDone([&] { Add(1, 0, nullptr, 0); });
    EXPECT_EQ(rcode_, 0) << msgText_;
    EXPECT_EQ(done_, 1u);
    EXPECT_EQ(Sent(2300), 2u);
}

} // namespace
} // namespace lumvw::testing
