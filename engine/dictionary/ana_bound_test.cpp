// Bounds against the peer: the lists one record per call across blocks, the writing chains of
// 8248-byte blocks, the set number carried from DICAPSetBound to DICAPConfirmBound, and the
// refusals of what a block cannot carry.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ana_polled_test_support.h"

namespace lumvw::testing {
namespace {

std::string ReadRecord(uint32_t n, const std::string& t1, const std::string& t2, const std::string& t3) {
    return Le32(n) + Le32(n + 1) + Le32(n + 2) + Le32(n + 3) + PrefixedText(t1) + PrefixedText(t2) +
           PrefixedText(t3);
}
std::string PairRecord(uint32_t n, const std::string& t1, const std::string& t2) {
    return Le32(n) + PrefixedText(t1) + PrefixedText(t2);
}
AnswerRule& BoundList(AnswerRule& rule, const std::vector<std::vector<std::string>>& blocks) {
    return PolledListAnswer(rule, blocks, 44, 48);
}

struct ReadOut {
    uint32_t n[4] = {9, 9, 9, 9};
    char t[3][LUMVW_TEXT_SIZE] = {"k", "k", "k"};
};
struct PairOut {
    uint32_t n = 9;
    char t[2][LUMVW_TEXT_SIZE] = {"k", "k"};
};

class BoundTest : public PolledTest {
protected:
    void Read(ReadOut* o) {
        DICAPReadBound(cv_, &rcode_, &job_, &done_, &word_, 5, 6, &o->n[0], o->t[0], &o->n[1], &o->n[2], &o->n[3],
                       o->t[1], o->t[2], msgId_, msgText_);
    }
    void Look(PairOut* o, const char* name1 = "N1", const char* name2 = "N2") {
        DICAPLookBound(cv_, &rcode_, &job_, &done_, &word_, 1, 2, 3, name1, name2, 4, o->t[0], o->t[1], &o->n,
                       msgId_, msgText_);
    }
    void Confirm(PairOut* o) {
        DICAPConfirmBound(cv_, &rcode_, &job_, &done_, &word_, o->t[0], o->t[1], &o->n, msgId_, msgText_);
    }
    void Set(int32_t mode, uint32_t number = 0, const char* text = "") {
        DICAPSetBound(cv_, &rcode_, &job_, &done_, mode, &word_, 1, 2, 3, number, text, msgId_, msgText_);
    }
    void AddB(int32_t mode, const std::string& t1 = "", uint32_t n1 = 0, uint32_t n2 = 0, const std::string& t2 = "",
              const std::string& t3 = "") {
        DICAPAddBound(cv_, &rcode_, &job_, &done_, mode, &word_, 11, 12, t1.c_str(), n1, n2, 13, t2.c_str(),
                      t3.c_str(), msgId_, msgText_);
    }
    void UpdB(int32_t mode, uint32_t n1 = 0, const char* t1 = "", uint32_t n2 = 0, uint32_t n3 = 0,
              const char* t2 = "", const char* t3 = "") {
        DICAPUpdBound(cv_, &rcode_, &job_, &done_, mode, &word_, 21, 22, n1, t1, n2, n3, 23, t2, t3, msgId_,
                      msgText_);
    }
    // The head of every block of a writing chain.
    static std::string Head(uint16_t sub, uint32_t h1, uint32_t h2, uint32_t h3, uint32_t records) {
        return Le16(sub) + Le32(h1) + Le32(h2) + Le32(h3) + Le32(0) + Le32(records);
    }
};

// Polling before the answer is in delivers nothing; then the records of every block in order, a
// block without records passed over, and 10 with the answer freed.
TEST_F(BoundTest, ListAcrossBlocksAfterAHeldAnswer) {
    AnswerRule rule("read", 906);
    rule.Sub(1).Hold();
    BoundList(rule, {{ReadRecord(10, "a", "bcd", ""), ReadRecord(20, "", "x", "yy")}, {}, {ReadRecord(30, "z", "", "")}});
    StartServer(rule.str());
    const uint64_t live = LiveSegments();
    ReadOut o;
    Read(&o);
    ASSERT_EQ(rcode_, 0);
    EXPECT_NE(job_, 0u);
    ExpectPending(3, [&] { Read(&o); });
    EXPECT_EQ(o.n[0], 9u);
    EXPECT_STREQ(o.t[0], "k");
    EXPECT_EQ(word_, nullptr);
    peer_->Release("read");
    PollUntilDone([&] { Read(&o); });
    ASSERT_EQ(rcode_, 0) << msgText_;
    std::vector<std::string> seen;
    for (int i = 0; i < 5 && rcode_ == 0; ++i) {
        seen.push_back(std::to_string(o.n[0]) + "," + std::to_string(o.n[3]) + ":" + o.t[0] + "|" + o.t[1] + "|" +
                       o.t[2]);
        Read(&o);
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"10,13:a|bcd|", "20,23:|x|yy", "30,33:z||"}));
    EXPECT_EQ(rcode_, 10);
    EXPECT_EQ(word_, nullptr);
    EXPECT_EQ(LiveSegments(), live);
    EXPECT_EQ(DictionaryBlocks().at(0), RequestBlock(906, 44, {{34, Le16(1) + Le32(5) + Le32(6)}}));
}

// An answer without records ends the list in the call it arrives; a failure gives the server's
// code with the texts from 52 / 62, cut to 255 and bounded by the block; names are cut to 35.
TEST_F(BoundTest, EmptyListServerErrorsAndLongNames) {
    AnswerRule rule("look", 906);
    rule.Sub(2);
    BoundList(rule, {{}}).Then();
    rule.Compact(62 + 300, 36, 17, 52, "LUM17E", 62, std::string(300, 'B')).Then();
    rule.Compact(60, 36, 18, 52, "LUM18"); // the block ends before the text
    StartServer(rule.str());
    const std::string longName(50, 'M');
    struct Case {
        int32_t rcode;
        const char* id;
        std::string text;
    } const cases[] = {{10, "", ""}, {17, "LUM17E", std::string(255, 'B')}, {18, "LUM18", ""}};
    for (const Case& c : cases) {
        job_ = done_ = 0;
        PairOut o;
        Look(&o, longName.c_str());
        ASSERT_EQ(rcode_, 0);
        PollUntilDone([&] { Look(&o, longName.c_str()); });
        EXPECT_EQ(rcode_, c.rcode);
        EXPECT_STREQ(msgId_, c.id);
        EXPECT_EQ(std::string(msgText_), c.text);
        EXPECT_EQ(word_, nullptr);
        EXPECT_STREQ(o.t[0], "k");
    }
    EXPECT_EQ(DictionaryBlocks().at(0),
              RequestBlock(906, 124, {{34, Le16(2) + Le32(1) + Le32(2) + Le32(3) + Field(longName.substr(0, 35), 36) +
                                               Field("N2", 36) + Le32(4)}}));
}

// The set number that DICAPSetBound leaves in its chain word goes out at 36 of the confirm request
// given that word; a single record sent by mode 1 as the second call is one block of 56 + record.
TEST_F(BoundTest, SetNumberCarriedIntoConfirm) {
    AnswerRule set("set", 906);
    set.Sub(3).Block(44).I16(36, 0).U32(40, 0xCAFE1234);
    AnswerRule confirm("confirm", 906);
    confirm.Sub(4);
    BoundList(confirm, {{PairRecord(77, "lo", "hi")}});
    StartServer(set.str() + confirm.str());
    Set(0, 5, "abc");
    ASSERT_EQ(rcode_, 0);
    ASSERT_NE(word_, nullptr);
    Set(1);
    ASSERT_EQ(rcode_, 0);
    EXPECT_EQ(word_, nullptr) << "the chain is the engine base library's";
    PollUntilDone([&] { Set(1); });
    ASSERT_EQ(rcode_, 0) << msgText_;
    EXPECT_EQ(reinterpret_cast<uintptr_t>(word_), 0xCAFE1234u);
    // Completed: mode 1 again sends nothing and leaves the number.
    Set(1);
    EXPECT_EQ(rcode_, 0);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(word_), 0xCAFE1234u);
    // Appending to the number is refused, and it stays.
    Set(0, 6, "x");
    EXPECT_EQ(rcode_, 16);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(word_), 0xCAFE1234u);
    job_ = done_ = 0;
    PairOut o;
    Confirm(&o);
    ASSERT_EQ(rcode_, 0);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(word_), 0xCAFE1234u) << "the word holds the number until the answer";
    PollUntilDone([&] { Confirm(&o); });
    ASSERT_EQ(rcode_, 0) << msgText_;
    EXPECT_EQ(o.n, 77u);
    EXPECT_STREQ(o.t[0], "lo");
    EXPECT_STREQ(o.t[1], "hi");
    Confirm(&o);
    EXPECT_EQ(rcode_, 10);
    EXPECT_EQ(word_, nullptr);
    const auto blocks = DictionaryBlocks();
    ASSERT_EQ(blocks.size(), 2u);
    const std::string record = Le32(5) + PrefixedText("abc");
    EXPECT_EQ(blocks[0], RequestBlock(906, 56 + 12, {{34, Head(3, 1, 2, 3, 1) + record}}));
    EXPECT_EQ(blocks[1], RequestBlock(906, 40, {{34, Le16(4) + Le32(0xCAFE1234)}}));
}

// A record that does not fit the room left starts a block with the same head; no block exceeds
// 8248 bytes. A record larger than a block can hold is refused with the chain freed.
TEST_F(BoundTest, WritingChainsSplitIntoBlocks) {
    AnswerRule add("add", 906);
    add.Sub(5).Compact(54 + 300, 36, 0).Then().Compact(54 + 300, 36, 31, 44, "LUM31E", 54, std::string(300, 'A'));
    StartServer(add.str());
    const uint64_t live = LiveSegments();
    const std::string big(4000, 'b');
    AddB(0, big, 1, 2, "s", "");  // 8 + 4004 + 4 + 4 = 4020: block length 4076
    AddB(0, "t", 3, 4, big, "u"); // 4020 more: 8096
    AddB(0, "", 5, 6, "", "v");   // 20 bytes: 8116
    AddB(0, big, 7, 8, "", "");   // does not fit: a second block
    ASSERT_EQ(rcode_, 0) << msgText_;
    AddB(1);
    ASSERT_EQ(rcode_, 0);
    PollUntilDone([&] { AddB(1); });
    EXPECT_EQ(rcode_, 0) << msgText_;
    EXPECT_EQ(done_, 1u);
    const auto blocks = DictionaryBlocks();
    ASSERT_EQ(blocks.size(), 2u);
    const auto rec = [](uint32_t n1, uint32_t n2, const std::string& a, const std::string& b, const std::string& c) {
        return Le32(n1) + Le32(n2) + PrefixedText(a) + PrefixedText(b) + PrefixedText(c);
    };
    const std::string first = rec(1, 2, big, "s", "") + rec(3, 4, "t", big, "u") + rec(5, 6, "", "", "v");
    EXPECT_EQ(blocks[0], RequestBlock(906, static_cast<uint32_t>(56 + first.size()), {{34, Head(5, 11, 12, 13, 3) + first}},
                                      1));
    const std::string second = rec(7, 8, big, "", "");
    EXPECT_EQ(blocks[1], RequestBlock(906, static_cast<uint32_t>(56 + second.size()), {{34, Head(5, 11, 12, 13, 1) + second}}));
    for (const auto& b : blocks)
        EXPECT_LE(b.size(), 8248u);
    // A record of 8 + 8190 bytes fits an empty block exactly; one more byte does not.
    job_ = done_ = 0;
    const std::string fits(8192 - 8 - 2 - 4 - 4, 'f');
    AddB(0, fits, 1, 1, "", "");
    EXPECT_EQ(rcode_, 0) << msgText_;
    AddB(0, fits + std::string(4, 'g'), 1, 1, "", "");
    EXPECT_EQ(rcode_, 16);
    EXPECT_NE(std::string(msgText_).find("8192"), std::string::npos) << msgText_;
    EXPECT_EQ(word_, nullptr) << "the chain is freed";
    EXPECT_EQ(LiveSegments(), live);
    // A server error: the texts from 44 / 54.
    AddB(0, "x", 1, 1, "", "");
    AddB(1);
    PollUntilDone([&] { AddB(1); });
    EXPECT_EQ(rcode_, 31);
    EXPECT_STREQ(msgId_, "LUM31E");
    EXPECT_EQ(std::string(msgText_), std::string(255, 'A'));
    EXPECT_EQ(DictionaryBlocks().size(), 3u);
}

// The update record's layout (three numbers, three texts), a set's failure texts from 48 / 58, and
// the allocator's code when a block cannot be taken (the chain freed).
TEST_F(BoundTest, UpdateRecordSetFailureAndMemory) {
    AnswerRule upd("upd", 906);
    upd.Sub(6).Compact(40, 36, 0);
    AnswerRule set("set", 906);
    set.Sub(3).Compact(58 + 10, 36, 9, 48, "LUM9E", 58, "set failed");
    StartServer(upd.str() + set.str());
    const uint64_t live = LiveSegments();
    UpdB(2, 1, "one", 2, 3, "", "three");
    UpdB(1);
    PollUntilDone([&] { UpdB(1); });
    ASSERT_EQ(rcode_, 0) << msgText_;
    const std::string record = Le32(1) + Le32(2) + Le32(3) + PrefixedText("one") + PrefixedText("") +
                               PrefixedText("three");
    EXPECT_EQ(DictionaryBlocks().at(0), RequestBlock(906, static_cast<uint32_t>(56 + record.size()),
                                                     {{34, Head(6, 21, 22, 23, 1) + record}}));
    job_ = done_ = 0;
    Set(0, 1, "a");
    Set(1);
    PollUntilDone([&] { Set(1); });
    EXPECT_EQ(rcode_, 9);
    EXPECT_STREQ(msgId_, "LUM9E");
    EXPECT_STREQ(msgText_, "set failed");
    EXPECT_EQ(word_, nullptr);
    job_ = done_ = 0;
    FailSegmentCall(1);
    FillMessages();
    Set(0, 1, "a");
    EXPECT_EQ(rcode_, 12);
    EXPECT_STREQ(msgText_, "");
    EXPECT_EQ(word_, nullptr);
    const std::string big(5000, 'x');
    Set(0, 1, big.c_str());
    FailSegmentCall(1);
    Set(0, 2, big.c_str()); // the second block
    EXPECT_EQ(rcode_, 12);
    EXPECT_EQ(word_, nullptr);
    EXPECT_EQ(LiveSegments(), live);
    // Mode 1 without a path frees the unsent chain.
    Set(0, 1, "a");
    DICAPStopKestSV(cv_, &rcode_, kHost, msgId_, msgText_);
    Set(1);
    EXPECT_EQ(rcode_, 4);
    EXPECT_EQ(word_, nullptr);
    EXPECT_EQ(DictionaryBlocks().size(), 2u);
}

} // namespace
} // namespace lumvw::testing
