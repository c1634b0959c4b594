// Table conditions against the peer: the op-driven chains of the plain and user generations, the
// extended chain of fixed records, the key requests, the three lists and the local test.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "dictionary_test_support.h"

namespace lumvw::testing {
namespace {

// The record every plain chain call of these tests appends (numbers 1 to 7, schema, table, an
// empty name 1, a 3-byte name 2, name 3, short text, then `text`).
std::string PlainRecord(const std::string& text, const std::string& number10 = {}) {
    // Seven numbers give 28 bytes and the texts of a call follow in argument order. With "txt" as
    // the last text the record is 72 bytes, the sum that the first test spells out.
    std::string r;
    for (uint32_t n = 1; n <= 7; ++n)
        r += Le32(n);
    // Number 10 exists in the user generation only and sits between number 7 and the first text.
    // Plain callers pass nothing, so their records close up without a gap.
    r += number10;
    for (const char* t : {"SCM", "TBL", "", "abc", "N3", "S"})
        r += PrefixedText(t);
    return r + PrefixedText(text);
}

// A closed chain block as the chains send it.
std::string ChainBlock(uint16_t op, uint32_t total, uint32_t appended, uint32_t inBlock, const std::string& records,
                       uint32_t link = 0) {
    // The header is 340 bytes, so the block length is 340 plus the record bytes, and the word at
    // 336 repeats those record bytes alone. Only the first block of a chain carries `total` and
    // `appended`; a following block has 0 in both, but its own count at 332. `link` is 1 when
    // another block of the same chain follows.
    return RequestBlock(op, static_cast<uint32_t>(340 + records.size()),
                        {{324, Le32(total)},
                         {328, Le32(appended)},
                         {332, Le32(inBlock)},
                         {336, Le32(static_cast<uint32_t>(records.size()))},
                         {340, records}},
                        link);
}

// Outputs of one list call. `n` has ten entries because the user list also returns number 10,
// stored at index 9; the plain list fills the first nine. `count` starts at -1 so that a call
// which writes nothing can be told from a list of length 0.
struct ListOut {
    int32_t n[10] = {};
    char t[5][LUMVW_TEXT_SIZE] = {};
    int32_t count = -1;
};

// Fixture that drives one chain or list at a time through the anchor `ca_`. The wrappers pass
// fixed arguments which PlainRecord and ExRecord mirror byte for byte, so a changed argument here
// needs the same change there.
class TableCondTest : public DictionaryTest {
protected:
    // The baseline is read after the server is started, so segments held by the connection itself
    // do not count as leaks when a test compares against `live_` at its end.
    void StartServer(const std::string& rules = {}) {
        DictionaryTest::StartServer(rules);
        live_ = LiveSegments();
    }
    // One call of the plain chain of op code `code` (2151 add, 2152 update, 2155 hit).
    void Plain(uint16_t code, int32_t op, const std::string& text = "txt") {
        // The three calls take the same arguments, except that the hit call also has an output for
        // its result. Any code other than 2151 and 2152 ends up in the hit call.
        switch (code) {
        case 2151:
            DICAPAddTableCond(cv_, &rcode_, &done_, op, &ca_, "SCM", "TBL", 1, 2, 3, 4, 5, "", 6, "abc", 7, "N3", "S",
                              text.c_str(), msgId_, msgText_);
            break;
        case 2152:
            DICAPUpdateTableCond(cv_, &rcode_, &done_, op, &ca_, "SCM", "TBL", 1, 2, 3, 4, 5, "", 6, "abc", 7, "N3",
                                 "S", text.c_str(), msgId_, msgText_);
            break;
        default:
            DICAPHitTableCond(cv_, &rcode_, &done_, op, &ca_, "SCM", "TBL", 1, 2, 3, 4, 5, "", 6, "abc", 7, "N3", "S",
                              text.c_str(), &hit_, msgId_, msgText_);
        }
    }
    // The user generation has no `done_` output and takes number 10 after the last text, although
    // the record holds it before the texts.
    void User(int32_t op, int32_t number10 = 10) {
        DICAPUpdateTableCondUser(cv_, &rcode_, op, &ca_, "SCM", "TBL", 1, 2, 3, 4, 5, "", 6, "abc", 7, "N3", "S",
                                 "txt", number10, msgId_, msgText_);
    }
    // The schema can be varied to test the cutting of names; the other arguments are those
    // ExRecord expects.
    void Ex(int32_t op, const char* schema = "SCM") {
        DICAPUpdateTableCondEx(cv_, &rcode_, op, &ca_, schema, "TBL", 99, 1, 2, 3, 4, 5, "N1", 6, "N2", 7, "N3",
                               "SHORT", "text", 11, 12, 13, msgId_, msgText_);
    }
    // The plain list has the total count between the last text and numbers 8 and 9, so `n[7]` and
    // `n[8]` come after `count` in the call. Op is 0 each time: this list moves on with every
    // call.
    void GetPlain(ListOut* o) {
        DICAPGetTableCond(cv_, &rcode_, &done_, 0, &ca_, "SCM", "TBL", &o->n[0], &o->n[1], &o->n[2], &o->n[3],
                          &o->n[4], o->t[0], &o->n[5], o->t[1], &o->n[6], o->t[2], o->t[3], o->t[4], &o->count,
                          &o->n[7], &o->n[8], msgId_, msgText_);
    }
    // Anchor of the open chain or list. It is null between chains, set by the first successful
    // append or read, and must be null again after the end, a close or a failure.
    void* ca_ = nullptr;
    // Starts at 7, a value no test expects back, so that a 1 proves the call wrote it.
    uint32_t done_ = 7;
    // Stays -1 unless a hit call delivers a result.
    int32_t hit_ = -1;
    // Segment count of an idle connection; a test that returns to it has freed every holder and
    // block.
    uint64_t live_ = 0;
};

TEST_F(TableCondTest, PlainChainsSendOneBlockWithTheirCountsAndHitReadsItsResult) {
    std::string rules;
    // All three answers carry 77 at offset 316, yet only the hit call may hand it out; add and
    // update must leave `hit_` at -1.
    for (uint16_t code : {2151, 2152, 2155})
        rules += AnswerRule("c" + std::to_string(code), code).Answer(320).U32(316, 77).str();
    StartServer(rules);
    // An empty text takes 4 bytes, a 3-byte one 8.
    EXPECT_EQ(PlainRecord("txt").size(), 28u + 8 + 8 + 4 + 8 + 4 + 4 + 8);
    // Op 2 is called below with the default text "txt", which is absent here: closing sends what
    // was appended before and adds no record of its own.
    const std::string records = PlainRecord("one") + PlainRecord("") + PlainRecord("three");
    size_t sent = 0;
    for (uint16_t code : {2151, 2152, 2155}) {
        hit_ = -1;
        done_ = 7;
        for (const char* text : {"one", "", "three"}) {
            Plain(code, 1, text);
            ASSERT_EQ(rcode_, 0) << msgText_;
            ASSERT_NE(ca_, nullptr);
        }
        EXPECT_EQ(DictionaryBlocks().size(), sent) << "op 1 sends nothing";
        Plain(code, 2);
        ASSERT_EQ(rcode_, 0) << code << " " << msgText_;
        EXPECT_EQ(ca_, nullptr);
        EXPECT_EQ(done_, 1u);
        EXPECT_EQ(hit_, code == 2155 ? 77 : -1);
        const auto blocks = DictionaryBlocks();
        // One more block per op code. With three short records the chain fits one block, so total,
        // appended and in-block count are all 3.
        ASSERT_EQ(blocks.size(), ++sent);
        EXPECT_EQ(blocks.back(), ChainBlock(code, 3, 3, 3, records)) << code;
    }
    EXPECT_EQ(LiveSegments(), live_);
}

TEST_F(TableCondTest, ARecordThatDoesNotFitStartsABlockOfItsOwn) {
    StartServer(AnswerRule("add", 2151).Answer(320).str());
    // One such record fits a block but two do not, so the second append has to open a new block.
    const std::string big(20000, 'b');
    Plain(2151, 1, big);
    Plain(2151, 7); // any other op leaves the chain as it is
    // Ops 7 and 3 must neither append nor send; otherwise the total of 2 checked below would be
    // higher or a block would already be out.
    Plain(2151, 3);
    Plain(2151, 1, big);
    ASSERT_EQ(rcode_, 0) << msgText_;
    EXPECT_TRUE(DictionaryBlocks().empty());
    Plain(2151, 2);
    ASSERT_EQ(rcode_, 0) << msgText_;
    const auto blocks = DictionaryBlocks();
    ASSERT_EQ(blocks.size(), 2u);
    // The first block announces both records of the chain but holds one, and its link says that
    // another follows. The second has zero totals and one record.
    EXPECT_EQ(blocks[0], ChainBlock(2151, 2, 2, 1, PlainRecord(big), 1));
    EXPECT_EQ(blocks[1], ChainBlock(2151, 0, 0, 1, PlainRecord(big)));
    EXPECT_EQ(LiveSegments(), live_);
}

TEST_F(TableCondTest, AnEmptyChainIsOneBlockOfLength340) {
    StartServer(AnswerRule("hit", 2155).Answer(320).U32(316, 5).str() +
                AnswerRule("user", 2161).Answer(320).str());
    // Op 2 on a null anchor still makes an exchange: the hit result 5 comes back although no
    // record was sent.
    Plain(2155, 2);
    ASSERT_EQ(rcode_, 0) << msgText_;
    EXPECT_EQ(hit_, 5);
    User(2);
    ASSERT_EQ(rcode_, 0) << msgText_;
    const auto blocks = DictionaryBlocks();
    ASSERT_EQ(blocks.size(), 2u);
    EXPECT_EQ(blocks[0], ChainBlock(2155, 0, 0, 0, ""));
    EXPECT_EQ(blocks[1], ChainBlock(2161, 0, 0, 0, ""));
    EXPECT_EQ(ca_, nullptr);
    EXPECT_EQ(LiveSegments(), live_);
}

TEST_F(TableCondTest, EveryFailingChainCallLeavesTheAnchorNull) {
    // The answers are used in order by the three hit closes below. A 300-byte answer ends before
    // offset 316, where the result would be.
    StartServer(AnswerRule("hit", 2155)
                    .Answer(320)
                    .ServerError(-3, "LUM2155E", "no such table")
                    .Then()
                    .Answer(320)
                    .ServerError(8)
                    .Then()
                    .Answer(300) // too short for the hit result
                    .str());
    FillMessages();
    Plain(2155, 1);
    // A server error is passed on with its code, id and text, `done_` is still 1, and `hit_` is
    // not written.
    Plain(2155, 2);
    EXPECT_EQ(rcode_, -3);
    EXPECT_STREQ(msgId_, "LUM2155E");
    EXPECT_STREQ(msgText_, "no such table");
    EXPECT_EQ(ca_, nullptr);
    EXPECT_EQ(done_, 1u);
    EXPECT_EQ(hit_, -1);
    Plain(2155, 2);
    EXPECT_EQ(rcode_, 8);
    // The text of the previous failure must be gone too, since the same buffer held "no such
    // table" a moment ago.
    EXPECT_STREQ(msgText_, "") << "an empty server text is not copied";
    Plain(2155, 2);
    EXPECT_EQ(rcode_, 16);
    EXPECT_NE(std::string(msgText_).find("op 2155"), std::string::npos) << msgText_;
    EXPECT_EQ(ca_, nullptr);
    // Memory: the holder, the first block, a further block.
    for (uint32_t nth : {1u, 2u}) {
        // The first segment request of a new chain is for the holder and the second for its block.
        // When the second fails, the holder already obtained must be released as well.
        FailSegmentCall(nth);
        Plain(2151, 1);
        EXPECT_EQ(rcode_, 12) << nth;
        EXPECT_STREQ(msgText_, "Not enough memory. (VWADTBCD)");
        EXPECT_STREQ(msgId_, "");
        EXPECT_EQ(ca_, nullptr);
    }
    const std::string big(20000, 'b');
    Plain(2151, 1, big);
    // The holder and first block exist by now, so the next segment request is the one for the
    // further block. Its failure drops the whole chain, including the record appended before.
    FailSegmentCall(1);
    Plain(2151, 1, big);
    EXPECT_EQ(rcode_, 12);
    EXPECT_EQ(ca_, nullptr);
    FailSegmentCall(1);
    User(1);
    EXPECT_EQ(rcode_, 12);
    EXPECT_STREQ(msgText_, "Not enough memory. (VWUPTCUS)");
    // A record that cannot fit an empty block.
    Plain(2151, 1);
    // A new block would not help a record of this size, so the result is 16 and not a memory
    // error, and the open chain is freed with it.
    Plain(2151, 1, std::string(40000, 'x'));
    EXPECT_EQ(rcode_, 16);
    EXPECT_EQ(ca_, nullptr);
    EXPECT_EQ(LiveSegments(), live_);
    // Without a current path nothing is sent and the chain is freed.
    Plain(2151, 1);
    DICAPStopKestSV(cv_, &rcode_, kHost, msgId_, msgText_);
    // The baseline is taken anew after the stop, while the chain opened before it still holds two
    // segments. Appending needs no server, so the missing path shows up only at op 2, as return
    // code 4.
    const uint64_t stopped = LiveSegments();
    Plain(2151, 1);
    Plain(2151, 2);
    EXPECT_EQ(rcode_, 4);
    EXPECT_EQ(ca_, nullptr);
    // The three blocks are those of the hit closes at the start; neither the memory failures nor
    // the stopped connection sent anything.
    EXPECT_EQ(DictionaryBlocks().size(), 3u);
    EXPECT_EQ(LiveSegments(), stopped - 2) << "the holder and the block are freed";
}

TEST_F(TableCondTest, UserChainCarriesNumber10AndTheKeyRequestsTheirNames) {
    StartServer(AnswerRule("user", 2161).Answer(320).str() + AnswerRule("del", 2153).Answer(320).str() +
                AnswerRule("deluser", 2162).Answer(320).Repeat("last").str() +
                AnswerRule("delex", 2228).Answer(320).ServerError(4, "LUM2228E", "gone").str());
    User(1, 10);
    // A negative number 10 travels as its 32-bit pattern, so -1 is expected as 0xFFFFFFFF.
    User(1, -1);
    User(2);
    ASSERT_EQ(rcode_, 0) << msgText_;
    // The name field runs from 364 to 404, so 50 characters are cut to 39 and a closing zero.
    DICAPDeleteTableCond(cv_, &rcode_, &done_, "SCM", std::string(50, 't').c_str(), msgId_, msgText_);
    ASSERT_EQ(rcode_, 0) << msgText_;
    EXPECT_EQ(done_, 1u);
    // The number passed to the user delete does not reach the request: the block is 408 bytes
    // long, but the expected contents are the same for 0, 5 and -1. The extended delete does send
    // its number, at offset 404.
    for (int32_t notSent : {0, 5, -1}) {
        DICAPDeleteTableCondUser(cv_, &rcode_, "SCM", "TBL", notSent, msgId_, msgText_);
        ASSERT_EQ(rcode_, 0) << msgText_;
    }
    DICAPDeleteTableCondEx(cv_, &rcode_, "SCM", "TBL", 42, msgId_, msgText_);
    EXPECT_EQ(rcode_, 4);
    EXPECT_STREQ(msgText_, "gone");
    const auto blocks = DictionaryBlocks();
    ASSERT_EQ(blocks.size(), 6u);
    EXPECT_EQ(blocks[0],
              ChainBlock(2161, 2, 2, 2, PlainRecord("txt", Le32(10)) + PlainRecord("txt", Le32(0xFFFFFFFF))));
    EXPECT_EQ(blocks[1], RequestBlock(2153, 404, {{324, "SCM"}, {364, std::string(39, 't')}}));
    for (size_t i : {2u, 3u, 4u})
        EXPECT_EQ(blocks[i], RequestBlock(2162, 408, {{324, "SCM"}, {364, "TBL"}}));
    EXPECT_EQ(blocks[5], RequestBlock(2228, 408, {{324, "SCM"}, {364, "TBL"}, {404, Le32(42)}}));
    EXPECT_EQ(LiveSegments(), live_);
}

// DICTableCondExRecord of Ex(): names cut to their fields less one byte.
std::string ExRecord(const std::string& schema) {
    // Fixed fields without length prefixes, so each record has 504 bytes whatever its texts are.
    std::string r = Field(schema.substr(0, 39), 40) + Field("TBL", 40) + Le32(99);
    for (uint32_t n = 1; n <= 5; ++n)
        r += Le32(n);
    r += Field("N1", 40) + Le32(6) + Field("N2", 36) + Le32(7) + Field("N3", 36) + Field("SHORT", 8) +
         Field("text", 260) + Le32(11) + Le32(12) + Le32(13);
    return r;
}

TEST_F(TableCondTest, ExtendedChainHolds63RecordsABlock) {
    // One answer serves one op 2, not one block: the first covers a chain of two blocks, the
    // second an empty chain, the third the refusal.
    StartServer(AnswerRule("ex", 2226)
                    .Answer(320)
                    .Then()
                    .Answer(320)
                    .Then()
                    .Answer(320)
                    .ServerError(12, "LUM2226E", "refused")
                    .str());
    ASSERT_EQ(ExRecord("SCM").size(), 504u);
    const std::string longSchema(45, 's');
    Ex(1, longSchema.c_str());
    // Together with the long-schema record this makes 64 appends, one more than a block takes.
    for (int i = 1; i < 64; ++i)
        Ex(1);
    ASSERT_EQ(rcode_, 0) << msgText_;
    Ex(2);
    ASSERT_EQ(rcode_, 0) << msgText_;
    EXPECT_EQ(ca_, nullptr);
    auto blocks = DictionaryBlocks();
    ASSERT_EQ(blocks.size(), 2u);
    std::string first = ExRecord(longSchema);
    for (int i = 1; i < 63; ++i)
        first += ExRecord("SCM");
    // 63 records of 504 bytes are 31752, which gives a block of 32092. Unlike the plain chains,
    // the word at 328 stays 0; only the total of 64 at 324 is set.
    EXPECT_EQ(blocks[0], RequestBlock(2226, 340 + 63 * 504,
                                      {{324, Le32(64)}, {332, Le32(63)}, {336, Le32(63 * 504)}, {340, first}}, 1));
    EXPECT_EQ(blocks[1], RequestBlock(2226, 340 + 504, {{332, Le32(1)}, {336, Le32(504)}, {340, ExRecord("SCM")}}));
    // op 2 on a NULL anchor: one empty block; a failed exchange frees the chain all the same.
    Ex(2);
    ASSERT_EQ(rcode_, 0) << msgText_;
    Ex(1);
    Ex(2);
    EXPECT_EQ(rcode_, 12);
    EXPECT_STREQ(msgText_, "refused");
    EXPECT_EQ(ca_, nullptr);
    blocks = DictionaryBlocks();
    ASSERT_EQ(blocks.size(), 4u);
    EXPECT_EQ(blocks[2], RequestBlock(2226, 340));
    FailSegmentCall(1);
    Ex(1);
    // The extended call reports a lack of memory as 16, where the plain and user calls return 12.
    EXPECT_EQ(rcode_, 16);
    EXPECT_STREQ(msgText_, "Not enough memory. (VWUPTCEX)");
    EXPECT_EQ(ca_, nullptr);
    EXPECT_EQ(LiveSegments(), live_);
}

// A DICTableCondListRecord: numbers 1 to 9 (`base` + i), optionally number 10, five texts.
std::string ListRecord(uint32_t base, bool user = false) {
    // Different bases make each record recognisable: with base 20 the numbers run from 21 to 29,
    // and number 10 of the user form would be 30.
    std::string r;
    for (uint32_t i = 1; i <= 9; ++i)
        r += Le32(base + i);
    if (user)
        r += Le32(base + 10);
    for (const char* t : {"name1", "", "name3", "S", "the text"})
        r += PrefixedText(t);
    return r;
}

TEST_F(TableCondTest, PlainListReadsEveryRecordThenEnds) {
    // Five records arrive in two groups of three and two, and the reader must cross from one to
    // the other unnoticed. The second answer has no record at all.
    StartServer(AnswerRule("get", 2154)
                    .Form2(true, {{ListRecord(0), ListRecord(10), ListRecord(20)}, {ListRecord(30), ListRecord(40)}})
                    .Then()
                    .Form2(true, {{}})
                    .str());
    ListOut o;
    const auto get = [&] { GetPlain(&o); };
    for (uint32_t base : {0u, 10u, 20u, 30u, 40u}) {
        get();
        ASSERT_EQ(rcode_, 0) << msgText_;
        // Every record reports the size of the whole list, not that of its group or what is left.
        EXPECT_EQ(o.count, 5);
        for (int i = 0; i < 9; ++i)
            EXPECT_EQ(o.n[i], static_cast<int32_t>(base) + i + 1);
        EXPECT_STREQ(o.t[0], "name1");
        EXPECT_STREQ(o.t[1], "");
        EXPECT_STREQ(o.t[4], "the text");
        EXPECT_NE(ca_, nullptr);
    }
    get();
    // Return code 10 marks the end and clears the anchor, so the next call starts a new request.
    EXPECT_EQ(rcode_, 10);
    EXPECT_EQ(ca_, nullptr);
    get(); // a table without conditions
    EXPECT_EQ(rcode_, 10);
    EXPECT_EQ(ca_, nullptr);
    const auto blocks = DictionaryBlocks();
    // Five reads and the end took one request; the second belongs to the empty list.
    ASSERT_EQ(blocks.size(), 2u);
    EXPECT_EQ(blocks[0], RequestBlock(2154, 404, {{324, "SCM"}, {364, "TBL"}}));
    EXPECT_EQ(LiveSegments(), live_);
}

TEST_F(TableCondTest, UserAndExtendedListsCloseByOp2) {
    // Name 1 fills its 40 bytes and the short text its 8, both without a closing zero. The word
    // 0xEEEEEEEE between 22 and 23 belongs to no output.
    const std::string exRecord = Le32(1) + Le32(2) + Le32(3) + Le32(4) + Le32(5) + std::string(40, 'n') + Le32(6) +
                                 Field("N2", 36) + Le32(7) + Field("N3", 36) + Field("SHORTTXT", 8) +
                                 Field("text", 260) + Le32(21) + Le32(22) + Le32(0xEEEEEEEE) + Le32(23) + Le32(24);
    ASSERT_EQ(exRecord.size(), 428u);
    StartServer(AnswerRule("user", 2163).Form2(true, {{ListRecord(0, true), ListRecord(10, true)}}).Repeat("last").str() +
                AnswerRule("ex", 2227).Form2(true, {{exRecord, exRecord}}).Repeat("last").str());
    ListOut o;
    const auto user = [&](int32_t op) {
        DICAPGetTableCondUser(cv_, &rcode_, op, &ca_, "SCM", "TBL", &o.n[0], &o.n[1], &o.n[2], &o.n[3], &o.n[4],
                              o.t[0], &o.n[5], o.t[1], &o.n[6], o.t[2], o.t[3], o.t[4], &o.n[9], &o.count, &o.n[7],
                              &o.n[8], msgId_, msgText_);
    };
    // op 2 on a NULL anchor: 10, every output cleared, nothing sent.
    for (int32_t& n : o.n)
        n = -1;
    std::strcpy(o.t[2], "old");
    user(2);
    EXPECT_EQ(rcode_, 10);
    for (int32_t n : o.n)
        EXPECT_EQ(n, 0);
    EXPECT_EQ(o.count, 0);
    EXPECT_STREQ(o.t[2], "");
    EXPECT_TRUE(DictionaryBlocks().empty());
    user(1);
    ASSERT_EQ(rcode_, 0) << msgText_;
    EXPECT_EQ(o.n[9], 10);
    EXPECT_EQ(o.n[8], 9);
    EXPECT_EQ(o.count, 2);
    // Closing after one of two records gives 10, as the natural end does.
    user(2);
    EXPECT_EQ(rcode_, 10);
    EXPECT_EQ(ca_, nullptr);

    char name1[40], name2[36], name3[36], shortText[8], text[260];
    int32_t n[7], t[4], count = -1;
    const auto ex = [&](int32_t op) {
        DICAPGetTableCondEx(cv_, &rcode_, op, &ca_, "SCM", "TBL", 5, 6, &n[0], &n[1], &n[2], &n[3], &n[4], name1, &n[5],
                            name2, &n[6], name3, shortText, text, &t[0], &t[1], &count, &t[2], &t[3], msgId_,
                            msgText_);
    };
    // The extended list answers a close with 0, with or without an open list; 10 is kept for its
    // end.
    ex(2);
    EXPECT_EQ(rcode_, 0);
    EXPECT_EQ(DictionaryBlocks().size(), 1u) << "op 2 on a NULL anchor sends nothing";
    for (int i = 0; i < 2; ++i) {
        ex(1);
        ASSERT_EQ(rcode_, 0) << msgText_;
        EXPECT_EQ(count, 2);
        EXPECT_EQ(n[5], 6);
        EXPECT_EQ(std::string(name1), std::string(39, 'n')) << "a full field is cut to its width";
        EXPECT_STREQ(shortText, "SHORTTX");
        EXPECT_STREQ(text, "text");
        EXPECT_EQ(t[0], 21);
        EXPECT_EQ(t[1], 22);
        EXPECT_EQ(t[2], 23);
        EXPECT_EQ(t[3], 24);
    }
    ex(1);
    EXPECT_EQ(rcode_, 10);
    EXPECT_EQ(ca_, nullptr);
    // Opens the list again and leaves it after one record, so op 2 has something to free.
    ex(1);
    ex(2);
    EXPECT_EQ(rcode_, 0);
    EXPECT_EQ(ca_, nullptr);
    const auto blocks = DictionaryBlocks();
    ASSERT_EQ(blocks.size(), 3u);
    EXPECT_EQ(blocks[0], RequestBlock(2163, 408, {{324, "SCM"}, {364, "TBL"}}));
    EXPECT_EQ(blocks[1], RequestBlock(2227, 412, {{324, "SCM"}, {364, "TBL"}, {404, Le32(5)}, {408, Le32(6)}}));
    EXPECT_EQ(LiveSegments(), live_);
}

TEST_F(TableCondTest, ListFailuresFreeTheContext) {
    // The second answer announces one record but holds only 4 bytes from offset 340 to its end at
    // 344, too few for the numbers alone.
    StartServer(AnswerRule("get", 2154)
                    .Answer(340)
                    .ServerError(-1, "LUM2154E", "locked")
                    .Then()
                    .Block(344).I16(40, 0).U32(324, 1).U32(332, 1).Bytes(340, Le32(1)) // record past the block
                    .str());
    ListOut o;
    const auto get = [&] { GetPlain(&o); };
    get();
    EXPECT_EQ(rcode_, -1);
    EXPECT_STREQ(msgText_, "locked");
    EXPECT_EQ(o.count, -1) << "a failure writes no record";
    EXPECT_EQ(ca_, nullptr);
    get();
    EXPECT_EQ(rcode_, 16);
    EXPECT_EQ(ca_, nullptr);
    // With the anchor null, the first segment request of a new list fails, and the code is 12.
    FailSegmentCall(1);
    get();
    EXPECT_EQ(rcode_, 12);
    EXPECT_STREQ(msgText_, "Not enough memory. (VWGTTBCD)");
    EXPECT_EQ(ca_, nullptr);
    EXPECT_EQ(LiveSegments(), live_);
}

TEST(TableCondAvailable, Kind8AloneHasDetail102) {
    // Each kind is reported as available; only the detail tells kind 8 from the others. The null
    // connection shows that no server is needed.
    const struct {
        int32_t kind, detail;
    } cases[] = {{8, 102}, {0, 0}, {3, 0}, {80, 0}, {200, 0}};
    for (const auto& c : cases) {
        int32_t rcode = -1, available = -1, detail = -1;
        // Both texts start as "x" to prove that a successful call empties them.
        char id[LUMVW_MSGID_SIZE] = "x", text[LUMVW_MSGTEXT_SIZE] = "x";
        EXPECT_EQ(DICAPIsTableCondAvailable(nullptr, &rcode, c.kind, 0, &available, &detail, id, text), 1);
        EXPECT_EQ(rcode, 0);
        EXPECT_EQ(available, 1);
        EXPECT_EQ(detail, c.detail) << c.kind;
        EXPECT_STREQ(id, "");
        EXPECT_STREQ(text, "");
    }
}

} // namespace
} // namespace lumvw::testing
