// The view-information batch and the time zones against the peer: the packets each kind of
// extended call sends (checked against packets the test builds), what it reads back, the category
// ids left for DICAPGetCategoryID, batch id 0 running the ordinary calls, and failures that free
// the caller's word.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "ana_runtime_test_support.h"

namespace lumvw::testing {
namespace {

constexpr uint32_t kBatch = 1234;

// The answer of a packet op: `longs` records of one long each (none: an empty 0/1 answer).
std::string Answering(const std::string& name, uint16_t op, const std::vector<uint32_t>& longs = {},
                      int16_t server = 0) {
    AnswerRule rule(name, op);
    PacketImage image;
    image.longs = 1;
    image.longSegments.emplace_back();
    for (uint32_t v : longs)
        image.longSegments[0].push_back({v});
    if (server != 0) {
        rule.Block(312).I16(40, server).Text(44, "LUM7E").Text(56, "refused");
        return rule.str();
    }
    return PacketAnswer(rule, image).str();
}

PacketImage Image(uint16_t texts, uint16_t longs, const std::vector<std::vector<uint32_t>>& longRecords,
                  const std::vector<std::vector<std::string>>& textRecords) {
    PacketImage image;
    image.texts = texts;
    image.longs = longs;
    if (longs > 0)
        image.longSegments = {longRecords};
    if (texts > 0)
        image.textSegments = {textRecords};
    if (texts == 0 && longs == 0)
        image.longSegments = {{}};
    return image;
}

class ViewInfoTest : public RuntimeTest {
protected:
    void AddCategory(uint32_t batch, int32_t count, const char* name, uint32_t* id) {
        DICAPAddCategoryEx(cv_, &rcode_, batch, &chain_, 11, 22, count, id, name, 1, 2, 3, msgId_, msgText_);
    }
    void UpdateCategory(int32_t count, uint32_t categoryId) {
        DICAPUpdateCategoryEx(cv_, &rcode_, kBatch, &chain_, 11, 22, count, categoryId, "N", 4, 5, 6, msgId_, msgText_);
    }
    void AddBound(uint32_t batch, int32_t mode, const char* t1 = "a") {
        DICAPAddBoundEx(cv_, &rcode_, batch, mode, &chain_, 1, 2, t1, 3, 4, 5, "b", "c", msgId_, msgText_);
    }
    void Template(bool update, uint32_t batch, int32_t mode, uint32_t* id) {
        auto* call = update ? DICAPUpdateTemplateCategoryEx : DICAPAddTemplateCategoryEx;
        call(cv_, &rcode_, batch, mode, &chain_, 70, 1, id, "H1", 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16,
             17, 18, 19, 20, 21, msgId_, msgText_);
    }
    // The segments of the packets sent as `op`: each first segment and the ones behind it.
    std::vector<std::string> Sent(uint16_t op) const {
        std::vector<std::string> out;
        bool in = false;
        for (const auto& b : DictionaryBlocks()) {
            const uint16_t at =
                b.size() >= 34 ? static_cast<uint16_t>(static_cast<uint8_t>(b[32]) | static_cast<uint8_t>(b[33]) << 8)
                               : 0;
            in = at == op || (in && at == 0);
            if (in)
                out.push_back(b);
        }
        return out;
    }

    void* chain_ = nullptr;
};

// Begin reads the batch id from an empty packet's answer; End with id 0 sends nothing, with an id
// sends {id, value} and clears it.
TEST_F(ViewInfoTest, BeginAndEnd) {
    StartServer(Answering("begin", 2310, {kBatch}) + Answering("end", 2311));
    uint32_t batch = 0;
    DICAPEndViewInfo(cv_, &rcode_, &batch, 5, msgId_, msgText_);
    EXPECT_EQ(rcode_, 0);
    EXPECT_TRUE(DictionaryBlocks().empty());
    DICAPBeginViewInfo(cv_, &rcode_, &batch, msgId_, msgText_);
    ASSERT_EQ(rcode_, 0) << msgText_;
    EXPECT_EQ(batch, kBatch);
    DICAPEndViewInfo(cv_, &rcode_, &batch, 5, msgId_, msgText_);
    ASSERT_EQ(rcode_, 0) << msgText_;
    EXPECT_EQ(batch, 0u);
    // A packet without texts and longs goes out as one 52-byte segment.
    std::vector<std::string> expected = {PacketSegment(Image(0, 0, {}, {}), true, 2310, 0, "", false, 52)};
    const auto end = PacketSegments(Image(0, 2, {{kBatch, 5}}, {}), 2311);
    expected.insert(expected.end(), end.begin(), end.end());
    EXPECT_EQ(DictionaryBlocks(), expected);
}

// The every-call kind: the record's longs and texts in the table's order; the add form takes the
// answer's first long into its id.
TEST_F(ViewInfoTest, ViewsSendEveryCall) {
    StartServer(Answering("add", 2317, {88}) + Answering("upd", 2312));
    uint32_t viewId = 7;
    DICAPAddViewEx(cv_, &rcode_, kBatch, 1, 2, &viewId, "V", "comment", "t3", 10, 11, 12, 13, 14, 15, 16, "a1", "b1",
                   "c1", 20, "a2", "b2", "c2", 24, 25, 26, msgId_, msgText_);
    ASSERT_EQ(rcode_, 0) << msgText_;
    EXPECT_EQ(viewId, 88u);
    DICAPUpdateViewEx(cv_, &rcode_, kBatch, 1, 2, 88, "V", nullptr, "", 10, 11, 12, 13, 14, 15, 16, "a1", "b1", "c1",
                      20, "a2", "b2", "c2", 24, 25, 26, msgId_, msgText_);
    ASSERT_EQ(rcode_, 0) << msgText_;
    const std::vector<std::string> texts = {"V", "comment", "t3", "a1", "b1", "c1", "a2", "b2", "c2"};
    EXPECT_EQ(
        Sent(2317),
        PacketSegments(Image(9, 15, {{kBatch, 1, 2, 7, 10, 11, 12, 13, 14, 15, 16, 20, 24, 25, 26}}, {texts}), 2317));
    EXPECT_EQ(Sent(2312), PacketSegments(Image(9, 15, {{kBatch, 1, 2, 88, 10, 11, 12, 13, 14, 15, 16, 20, 24, 25, 26}},
                                               {{"V", "", "", "a1", "b1", "c1", "a2", "b2", "c2"}}),
                                         2312));
}

// The count-driven kind sends nothing until the announced count is appended; the add form reads the
// answer's first long; a failing send and a state not had free everything and clear the word.
TEST_F(ViewInfoTest, CategoriesSendOnTheAnnouncedCount) {
    StartServer(Answering("add", 2318, {501}) + Answering("base", 2319) + Answering("bad", 2314, {}, 7));
    const uint64_t live = LiveSegments();
    uint32_t id = 9;
    for (const char* name : {"A", "B", "C"}) {
        AddCategory(kBatch, 3, name, &id);
        ASSERT_EQ(rcode_, 0) << msgText_;
        EXPECT_EQ(DictionaryBlocks().empty(), name[0] != 'C');
    }
    EXPECT_EQ(id, 501u);
    EXPECT_EQ(chain_, nullptr);
    EXPECT_EQ(
        Sent(2318),
        PacketSegments(Image(1, 7,
                             {{kBatch, 11, 22, 3, 1, 2, 3}, {kBatch, 11, 22, 3, 1, 2, 3}, {kBatch, 11, 22, 3, 1, 2, 3}},
                             {{"A"}, {"B"}, {"C"}}),
                       2318));
    DICAPAddBaseEx(cv_, &rcode_, kBatch, &chain_, 11, 22, 1, 1, 2, 3, 4, 5, "t1", 6, "t2", "t3", "t4", msgId_,
                   msgText_);
    ASSERT_EQ(rcode_, 0) << msgText_;
    EXPECT_EQ(Sent(2319),
              PacketSegments(Image(4, 10, {{kBatch, 11, 22, 1, 1, 2, 3, 4, 5, 6}}, {{"t1", "t2", "t3", "t4"}}), 2319));
    DICAPUpdateBaseEx(cv_, &rcode_, kBatch, &chain_, 11, 22, 1, 1, 2, 3, 4, 5, "t1", 6, "", "", "", msgId_, msgText_);
    EXPECT_EQ(rcode_, 7);
    EXPECT_STREQ(msgId_, "LUM7E");
    EXPECT_STREQ(msgText_, "refused");
    EXPECT_EQ(chain_, nullptr);
    FailSegmentCall(1);
    AddCategory(kBatch, 2, "A", &id);
    EXPECT_EQ(rcode_, 12);
    EXPECT_STREQ(msgText_, "Not enough memory. (VWGTSOCD)");
    EXPECT_EQ(chain_, nullptr);
    EXPECT_EQ(LiveSegments(), live);
}

// A count below 1 is reached by the first record: each count-driven call sends that record at once,
// the add form takes the answer's id and the update form leaves its one id for DICAPGetCategoryID.
TEST_F(ViewInfoTest, ACountBelowOneSendsTheFirstRecord) {
    StartServer(Answering("add", 2318, {501}) + Answering("upd", 2313, {601}) + Answering("base", 2319) +
                Answering("baseupd", 2314));
    const uint64_t live = LiveSegments();
    std::vector<std::string> added, updated, bases, baseUpdates;
    const auto append = [](std::vector<std::string>* to, const std::vector<std::string>& packet) {
        to->insert(to->end(), packet.begin(), packet.end());
    };
    for (const int32_t count : {0, -1, INT32_MIN}) {
        const auto announced = static_cast<uint32_t>(count);
        uint32_t id = 9;
        AddCategory(kBatch, count, "A", &id);
        ASSERT_EQ(rcode_, 0) << count << " " << msgText_;
        EXPECT_EQ(id, 501u) << count;
        EXPECT_EQ(chain_, nullptr) << count;
        append(&added, PacketSegments(Image(1, 7, {{kBatch, 11, 22, announced, 1, 2, 3}}, {{"A"}}), 2318));

        UpdateCategory(count, 41);
        ASSERT_EQ(rcode_, 0) << count << " " << msgText_;
        ASSERT_NE(chain_, nullptr) << count;
        std::vector<uint32_t> ids;
        for (int i = 0; i < 3; ++i) {
            DICAPGetCategoryID(cv_, &rcode_, &chain_, &id);
            if (rcode_ != 0)
                break;
            ids.push_back(id);
        }
        EXPECT_EQ(ids, std::vector<uint32_t>{601}) << count;
        EXPECT_EQ(rcode_, 10) << count;
        EXPECT_EQ(chain_, nullptr) << count;
        append(&updated, PacketSegments(Image(1, 8, {{kBatch, 11, 22, announced, 41, 4, 5, 6}}, {{"N"}}), 2313));

        for (auto* call : {DICAPAddBaseEx, DICAPUpdateBaseEx}) {
            call(cv_, &rcode_, kBatch, &chain_, 11, 22, 1, count, 2, 3, 4, 5, "t1", 6, "t2", "t3", "t4", msgId_,
                 msgText_);
            ASSERT_EQ(rcode_, 0) << count << " " << msgText_;
            EXPECT_EQ(chain_, nullptr) << count;
        }
        const PacketImage base =
            Image(4, 10, {{kBatch, 11, 22, 1, announced, 2, 3, 4, 5, 6}}, {{"t1", "t2", "t3", "t4"}});
        append(&bases, PacketSegments(base, 2319));
        append(&baseUpdates, PacketSegments(base, 2314));
    }
    EXPECT_EQ(Sent(2318), added);
    EXPECT_EQ(Sent(2313), updated);
    EXPECT_EQ(Sent(2319), bases);
    EXPECT_EQ(Sent(2314), baseUpdates);
    EXPECT_EQ(LiveSegments(), live);
}

// The update form leaves the ids in the word for DICAPGetCategoryID; an answer with more ids than
// the block has room for is malformed.
TEST_F(ViewInfoTest, UpdatedCategoryIdsReadByGetCategoryID) {
    std::vector<std::vector<uint32_t>> many(101, std::vector<uint32_t>{3});
    AnswerRule upd("upd", 2313);
    PacketAnswer(upd, Image(0, 1, {{601}, {602}}, {})).Then();
    PacketAnswer(upd, Image(0, 1, many, {}));
    StartServer(upd.str());
    const uint64_t live = LiveSegments();
    UpdateCategory(2, 41);
    ASSERT_EQ(rcode_, 0) << msgText_;
    EXPECT_TRUE(DictionaryBlocks().empty());
    UpdateCategory(2, 42);
    ASSERT_EQ(rcode_, 0) << msgText_;
    ASSERT_NE(chain_, nullptr);
    std::vector<uint32_t> ids;
    for (int i = 0; i < 4; ++i) {
        uint32_t id = 0;
        DICAPGetCategoryID(cv_, &rcode_, &chain_, &id);
        if (rcode_ != 0)
            break;
        ids.push_back(id);
    }
    EXPECT_EQ(ids, (std::vector<uint32_t>{601, 602}));
    EXPECT_EQ(rcode_, 10);
    EXPECT_EQ(chain_, nullptr);
    EXPECT_EQ(
        Sent(2313),
        PacketSegments(
            Image(1, 8, {{kBatch, 11, 22, 2, 41, 4, 5, 6}, {kBatch, 11, 22, 2, 42, 4, 5, 6}}, {{"N"}, {"N"}}), 2313));
    UpdateCategory(1, 43); // answered by the second rule: 101 ids, room for 100
    EXPECT_EQ(rcode_, 16);
    EXPECT_EQ(chain_, nullptr);
    EXPECT_EQ(LiveSegments(), live);
}

// The mode-driven kind appends until mode 1 sends; the template forms take the answer's first long
// when it has one; an entry sequence with -1 first sends a packet without records.
TEST_F(ViewInfoTest, BoundsTemplatesAndEntrySequences) {
    AnswerRule none("tplupd", 2316);
    PacketAnswer(none, Image(0, 0, {}, {}));
    StartServer(Answering("bound", 2320) + Answering("tpl", 2321, {61}) + none.str() + Answering("seq", 2322));
    AddBound(kBatch, 0, "x");
    AddBound(kBatch, 0, "y");
    ASSERT_EQ(rcode_, 0) << msgText_;
    EXPECT_TRUE(DictionaryBlocks().empty());
    AddBound(kBatch, 1);
    ASSERT_EQ(rcode_, 0) << msgText_;
    EXPECT_EQ(chain_, nullptr);
    EXPECT_EQ(Sent(2320), PacketSegments(Image(3, 6, {{kBatch, 1, 2, 3, 4, 5}, {kBatch, 1, 2, 3, 4, 5}},
                                               {{"x", "b", "c"}, {"y", "b", "c"}}),
                                         2320));
    uint32_t id = 5;
    for (bool update : {false, true}) {
        Template(update, kBatch, 0, &id);
        Template(update, kBatch, 1, &id);
        ASSERT_EQ(rcode_, 0) << msgText_;
        EXPECT_EQ(id, 61u); // the update's answer has no longs: the id stays
        EXPECT_EQ(chain_, nullptr);
    }
    std::vector<uint32_t> longs = {kBatch, 70, 1};
    for (uint32_t v = 1; v <= 21; ++v)
        longs.push_back(v);
    EXPECT_EQ(Sent(2321), PacketSegments(Image(1, 24, {longs}, {{"H1"}}), 2321));
    DICAPSetEntrySeqEx(cv_, &rcode_, kBatch, &chain_, 3, -1, 0, msgId_, msgText_);
    ASSERT_EQ(rcode_, 0) << msgText_;
    EXPECT_EQ(chain_, nullptr);
    EXPECT_EQ(Sent(2322), PacketSegments(Image(0, 4, {}, {}), 2322));
}

// Batch id 0 runs the ordinary calls: the bound call with mode 1 polled until its late answer is
// done, the template update deleting first, categories by their chain.
TEST_F(ViewInfoTest, BatchIdZeroRunsTheOrdinaryCalls) {
    // Both answers come late; the failure shows that mode 1 waited for it.
    const std::string late = "delay_ms = 200\n";
    AnswerRule done("bound", 906);
    done.Sub(5).Repeat("none").Compact(40, 36, 0);
    AnswerRule failed("boundfails", 906);
    failed.Sub(5).Compact(64, 36, 31, 44, "LUM31E", 54, "late");
    const std::string bounds = done.str() + late + failed.str() + late;
    AnswerRule del("del", 903);
    del.Answer(324);
    AnswerRule tpl("tpl", 2300);
    tpl.Sub(2).Compact(40, 36, 0);
    AnswerRule add("add", 901);
    add.Answer(328).U32(324, 77);
    StartServer(bounds + del.str() + tpl.str() + add.str());
    for (const int32_t rcode : {0, 31}) {
        AddBound(0, 0);
        ASSERT_EQ(rcode_, 0) << msgText_;
        AddBound(0, 1);
        EXPECT_EQ(rcode_, rcode) << msgText_;
        EXPECT_EQ(chain_, nullptr);
    }
    EXPECT_STREQ(msgId_, "LUM31E");
    EXPECT_EQ(Sent(906).size(), 2u);
    uint32_t id = 8;
    Template(true, 0, 0, &id);
    ASSERT_EQ(rcode_, 0) << msgText_;
    Template(true, 0, 1, &id);
    EXPECT_EQ(rcode_, 0) << msgText_;
    EXPECT_EQ(chain_, nullptr);
    EXPECT_EQ(Sent(903), (std::vector<std::string>{RequestBlock(903, 332, {{324, Le32(70) + Le32(1)}})}));
    EXPECT_EQ(Sent(2300).size(), 1u);
    AddCategory(0, 1, "A", &id);
    EXPECT_EQ(rcode_, 0) << msgText_;
    EXPECT_EQ(id, 77u);
    EXPECT_TRUE(Sent(2318).empty());
}

// Time zones: op 1 on an empty word sends an empty packet of 1 text and 12 longs, op 2 discards;
// the read sends its key once, delivers the first ten longs and the texts, and ends with 10.
TEST_F(ViewInfoTest, TimeZones) {
    AnswerRule zones("get", 2324);
    std::vector<uint32_t> twelve;
    for (uint32_t v = 1; v <= 12; ++v)
        twelve.push_back(v);
    PacketAnswer(zones, Image(1, 12, {twelve}, {{"Asia/Tokyo"}}));
    StartServer(Answering("add", 2323) + zones.str());
    const uint64_t live = LiveSegments();
    DICParamPacket* packet = nullptr;
    const auto add = [&](int32_t op, int32_t value0, const char* text) {
        DICAPAddTimeZoneEX(cv_, &rcode_, value0, op, &packet, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, text, msgId_,
                           msgText_);
    };
    add(1, 0, "");
    ASSERT_EQ(rcode_, 0) << msgText_;
    EXPECT_EQ(packet, nullptr);
    add(0, 9, "JST");
    add(2, 0, "");
    EXPECT_EQ(packet, nullptr);
    add(0, 9, "JST");
    add(1, 0, "");
    ASSERT_EQ(rcode_, 0) << msgText_;
    std::vector<std::string> expected = PacketSegments(Image(1, 12, {}, {}), 2323);
    const auto one = PacketSegments(Image(1, 12, {{9, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}}, {{"JST"}}), 2323);
    expected.insert(expected.end(), one.begin(), one.end());
    EXPECT_EQ(Sent(2323), expected);

    int32_t o[10] = {};
    char text[LUMVW_TEXT_SIZE] = "k";
    const auto get = [&](int32_t op) {
        DICAPGetTimeZoneEX(cv_, &rcode_, op, &packet, 42, &o[0], &o[1], &o[2], &o[3], &o[4], &o[5], &o[6], &o[7], &o[8],
                           &o[9], text, msgId_, msgText_);
    };
    get(1);
    EXPECT_EQ(rcode_, 0);
    EXPECT_EQ(packet, nullptr);
    EXPECT_EQ(Sent(2324), PacketSegments(Image(0, 1, {{42}}, {}), 2324));
    get(0);
    ASSERT_EQ(rcode_, 0) << msgText_;
    EXPECT_EQ(std::vector<int32_t>(o, o + 10), (std::vector<int32_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
    EXPECT_STREQ(text, "Asia/Tokyo");
    get(0);
    EXPECT_EQ(rcode_, 10);
    EXPECT_EQ(packet, nullptr);
    EXPECT_EQ(Sent(2324).size(), 2u);
    EXPECT_EQ(LiveSegments(), live);
}

// A segment not had anywhere in an update that sends: the failure's code stands, and the word and
// every segment are freed.
TEST_F(ViewInfoTest, MemoryShortAtEverySegmentOfAnUpdate) {
    AnswerRule upd("upd", 2313);
    PacketAnswer(upd, Image(0, 1, {{601}}, {}));
    StartServer(upd.str());
    const uint64_t live = LiveSegments();
    int failures = 0;
    for (uint32_t n = 1; n < 40; ++n) {
        FailSegmentCall(n);
        FillMessages();
        UpdateCategory(1, 41);
        if (rcode_ == 0) {
            uint32_t id = 0;
            DICAPGetCategoryID(cv_, &rcode_, &chain_, &id);
            EXPECT_EQ(id, 601u);
            break;
        }
        ++failures;
        EXPECT_EQ(chain_, nullptr) << n;
        EXPECT_EQ(LiveSegments(), live) << n;
        if (rcode_ == 12) {
            EXPECT_STREQ(msgText_, "Not enough memory. (VWGTSOCD)") << n;
        }
    }
    EXPECT_GE(failures, 4); // the state, the packet's head and segment, the id block
    EXPECT_EQ(chain_, nullptr);
    EXPECT_EQ(LiveSegments(), live);
}

} // namespace
} // namespace lumvw::testing
