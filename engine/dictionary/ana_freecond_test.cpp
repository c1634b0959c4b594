// Free conditions against the peer: every request byte for byte (sizes that follow the input, the
// zero tails, the date words), the three reply forms, the memory forms, refused input and the
// trace lines.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ana_cond.h"
#include "ana_runtime_test_support.h"
#include "testing/ana_answer_rules.h"

namespace lumvw::testing {
namespace {

// The fixture adds nothing of its own; the connection cv_, the outputs rcode_, msgId_ and
// msgText_, and helpers such as StartServer, DictionaryBlocks and LiveSegments are used as
// RuntimeTest provides them.
class FreeCondTest : public RuntimeTest {};

// The ideographic-stop form of the memory text.
std::string IdeographicMemoryText() {
    // Works on a copy, so kMemoryText stays as it is for the calls that report it unchanged; the
    // two forms differ only in the byte at index 31.
    std::string text = kMemoryText;
    text[31] = '\x42';
    return text;
}

// Twelve words filled through memcpy, so the test depends on the record's layout and not on its
// member names. The last two have the high bit set: request 3234 must leave them out, and the EX
// form must send them sign-extended.
DICCloseDateInfo CloseDate() {
    DICCloseDateInfo d{};
    uint16_t words[12] = {4, 21, 1, 1, 0, 0, 1, 2, 3, 5, 0xAAAA, 0xFFFF};
    std::memcpy(&d, words, sizeof d);
    return d;
}

// Eight consecutive words from base, so a swapped or shifted word shows up in a comparison:
// Date(100) holds 100 to 107, and Date(0xFFF0) holds 0xFFF0 to 0xFFF7, which are negative as
// 16-bit values.
DICDateInfo Date(uint16_t base) {
    DICDateInfo d{};
    uint16_t words[8];
    for (uint16_t i = 0; i < 8; ++i)
        words[i] = static_cast<uint16_t>(base + i);
    std::memcpy(&d, words, sizeof d);
    return d;
}

// Takes the record's raw bytes, two per word, and can stop short of its end: Words(&close, 10)
// gives 20 bytes and drops the last two words of CloseDate().
std::string Words(const void* record, size_t words) { return std::string(static_cast<const char*>(record), 2 * words); }

// Builds one rule per op, named after it (3230 gives "r3230"). Repeating the last answer lets a
// test call the same op more than once, as the byte-for-byte test does with 3230.
std::string Answers(std::initializer_list<uint16_t> ops) {
    std::string rules;
    for (uint16_t op : ops)
        rules += AnswerRule("r" + std::to_string(op), op).Answer(324).Repeat("last").str();
    return rules;
}

// Makes thirteen calls in a fixed order and compares all their blocks at once. Most ops are called
// with both an empty and a filled variable part, so a wrong size or tail shows in either form.
TEST_F(FreeCondTest, RequestsByteForByte) {
    StartServer(Answers({3230, 3232, 3233, 3234, 3260, 3271, 3272, 3231}));
    const std::string id = Le32(55);
    DICAPBeginFreeCond(cv_, &rcode_, 55, "", msgId_, msgText_);
    DICAPBeginFreeCond(cv_, &rcode_, 55, "C1 AND C2", msgId_, msgText_);
    DICAPSetFreeCond(cv_, &rcode_, 55, "C1", 9, "rel", 1, "opt", 2, "un", 0, nullptr, msgId_, msgText_);
    // The -1 shows that a negative second member travels as a full 32-bit word, expected below as
    // 0xFFFFFFFF.
    const DICCondCategory pairs[2] = {{11, 1}, {12, -1}};
    DICAPSetFreeCond(cv_, &rcode_, 55, "C1", 9, "rel", 1, "opt", 2, "un", 2, pairs, msgId_, msgText_);
    DICAPSetFreeCondMas(cv_, &rcode_, 55, "C2", 9, "rel", 1, "opt", 2, "un", 0, nullptr, msgId_, msgText_);
    DICCondMaster master{};
    std::strcpy(master.value, "Tokyo");
    master.flag = 3;
    // The filler must not reach the wire: the expected block has zeros in bytes 88 to 127 of the
    // master entry, so copying the whole record would fail the comparison.
    std::memset(master.unused, 'U', sizeof master.unused);
    DICAPSetFreeCondMas(cv_, &rcode_, 55, "C2", 9, "rel", 1, "opt", 2, "un", 1, &master, msgId_, msgText_);
    const DICCloseDateInfo close = CloseDate();
    const DICDateInfo start = Date(100), end = Date(200);
    DICAPSetFreeCondTime(cv_, &rcode_, 55, "C3", 9, "rel", close, 6, start, end, msgId_, msgText_);
    DICAPSetFreeCondCol(cv_, &rcode_, 55, "C4", "first", "second", "", msgId_, msgText_);
    DICAPSetFreeCondCol(cv_, &rcode_, 55, "C4", "first", "second", "A > 1", msgId_, msgText_);
    // The last argument, 0xDEAD here and 7 in the next call, appears nowhere in the expected
    // blocks; it is not sent.
    DICAPSetFreeCondAll(cv_, &rcode_, 55, 9, "rel", "C5", 1, 1, 0, nullptr, 0xDEAD, msgId_, msgText_);
    // The data has NULs inside it, so it has to be taken by its length of 4; treating it as a C
    // string would lose everything after "a".
    DICAPSetFreeCondAll(cv_, &rcode_, 55, 9, "rel", "C5", 0, 1, 4, "a\0b\0", 7, msgId_, msgText_);
    DICAPSetFreeCondTrueFalse(cv_, &rcode_, 55, 9, "rel", "C6", 2, msgId_, msgText_);
    DICAPEndFreeCond(cv_, &rcode_, 55, 7, msgId_, msgText_);
    EXPECT_EQ(rcode_, 0) << msgText_;
    // From 324 these fields take 4+20+4+84+4+84+4+84 = 288 bytes, so the count that follows stands
    // at 612 and the first entry at 616. Pairs take 8 bytes each with 8 zero bytes behind them:
    // none gives 624, two give 640.
    const std::string head = id + Field("C1", 20) + Le32(9) + Field("rel", 84) + Le32(1) + Field("opt", 84) + Le32(2) +
                             Field("un", 84);
    const std::string masHead = id + Field("C2", 20) + Le32(9) + Field("rel", 84) + Le32(1) + Field("opt", 84) +
                                Le32(2) + Field("un", 84);
    // In call order, since the comparison covers the order as well. Fixed parts grow by the
    // input's length: 3260 is 472 bytes plus the text, so "A > 1" gives 477, with its 16-bit
    // length at 432 and the text at 434. 3271 is 452 bytes plus the data, so 4 bytes give 456,
    // with the length at 444 and the data at 448.
    const std::vector<std::string> expected = {
        RequestBlock(3230, 333, {{324, id}}),
        RequestBlock(3230, 342, {{324, id + "C1 AND C2"}}), // NUL and 4 zero bytes behind
        RequestBlock(3232, 624, {{324, head + Le32(0)}}),
        RequestBlock(3232, 640, {{324, head + Le32(2) + Le32(11) + Le32(1) + Le32(12) + Le32(0xFFFFFFFF)}}),
        RequestBlock(3233, 744, {{324, masHead + Le32(0)}}),
        RequestBlock(3233, 872, {{324, masHead + Le32(1) + Field("Tokyo", 84) + Le32(3)}}), // 88..127 zero
        RequestBlock(3234, 496,
                     {{324, id + Field("C3", 20) + Le32(9) + Field("rel", 84) + Words(&close, 10)},
                      {460, Le32(6) + Words(&start, 8) + Words(&end, 8)}}), // 456..459 zero
        RequestBlock(3260, 472, {{324, id + Field("C4", 20) + Field("first", 40) + Field("second", 40)}}),
        RequestBlock(3260, 477,
                     {{324, id + Field("C4", 20) + Field("first", 40) + Field("second", 40) + Le16(5) + "A > 1"}}),
        RequestBlock(3271, 452, {{324, id + Le32(9) + Field("rel", 80) + Field("C5", 20) + Le32(1) + Le32(1)}}),
        RequestBlock(3271, 456,
                     {{324, id + Le32(9) + Field("rel", 80) + Field("C5", 20) + Le32(0) + Le32(1) + Le32(0) +
                                Le32(4) + std::string("a\0b\0", 4)}}),
        RequestBlock(3272, 440, {{324, id + Le32(9) + Field("rel", 84) + Field("C6", 20) + Le32(2)}}),
        RequestBlock(3231, 332, {{324, id + Le32(7)}}),
    };
    EXPECT_EQ(DictionaryBlocks(), expected);
}

// However many master values, one block; 400 of them make 51944 bytes.
TEST_F(FreeCondTest, ManyMasterValuesStayOneBlock) {
    StartServer(Answers({3233}));
    std::vector<DICCondMaster> masters(400);
    // A different text and flag in each entry, so that the check on the last one also proves its
    // position.
    for (size_t i = 0; i < masters.size(); ++i) {
        std::snprintf(masters[i].value, sizeof masters[i].value, "v%zu", i);
        masters[i].flag = static_cast<int32_t>(i);
    }
    DICAPSetFreeCondMas(cv_, &rcode_, 1, "C", 2, "r", 1, "", 2, "", 400, masters.data(), msgId_, msgText_);
    ASSERT_EQ(rcode_, 0) << msgText_;
    const auto blocks = DictionaryBlocks();
    ASSERT_EQ(blocks.size(), 1u);
    // 616 bytes before the entries, 400 entries of 128 bytes and one more zero entry behind them:
    // 616 + 401 * 128 = 51944.
    ASSERT_EQ(blocks[0].size(), 51944u);
    // The last entry starts at 616 + 399 * 128 = 51688; its text and flag fill the first 88 bytes.
    EXPECT_EQ(blocks[0].substr(616 + 399 * 128, 88), Field("v399", 84) + Le32(399));
    EXPECT_EQ(blocks[0].substr(51944 - 128), std::string(128, '\0'));
}

// The EX form: one packet record of the two texts and 36 longs, every word sign-extended.
TEST_F(FreeCondTest, TimeExSendsEveryWordSignExtended) {
    PacketImage reply;
    reply.longs = 1;
    reply.longSegments = {{}};
    AnswerRule rule("ex", 3277);
    PacketAnswer(rule, reply);
    StartServer(rule.str());
    // Taken once the server runs, so the comparison at the end counts only what the EX call itself
    // leaves behind.
    const uint64_t live = LiveSegments();
    const DICCloseDateInfo close = CloseDate();
    const DICDateInfo start = Date(0xFFF0), end = Date(3);
    const DICCloseTimeInfo time{{1, -2, 3, 4, 5}};
    DICAPSetFreeCondTimeEX(cv_, &rcode_, 55, "C3", 9, "rel", close, 6, start, end, time, msgId_, msgText_);
    ASSERT_EQ(rcode_, 0) << msgText_;
    // The order is the id, the segment column id, the twelve close-date words, the date unit, both
    // dates and the five time values: 1 + 1 + 12 + 1 + 8 + 8 + 5 = 36. Unlike request 3234, all
    // twelve close-date words go out.
    std::vector<uint32_t> longs = {55, 9, 4, 21, 1, 1, 0, 0, 1, 2, 3, 5, 0xFFFFAAAA, 0xFFFFFFFF, 6};
    // The cast through int16_t is what extends the sign: 0xFFF0 becomes 0xFFFFFFF0, where a plain
    // widening would give 0x0000FFF0.
    for (uint16_t i = 0; i < 8; ++i)
        longs.push_back(static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(0xFFF0 + i))));
    for (uint32_t i = 0; i < 8; ++i)
        longs.push_back(3 + i);
    for (int32_t v : {1, -2, 3, 4, 5})
        longs.push_back(static_cast<uint32_t>(v));
    PacketImage sent;
    sent.texts = 2;
    sent.longs = 36;
    sent.longSegments = {{longs}};
    sent.textSegments = {{{"C3", "rel"}}};
    EXPECT_EQ(DictionaryBlocks(), PacketSegments(sent, 3277));
    EXPECT_EQ(LiveSegments(), live) << "the packet and the joined texts are freed";
}

// Pass-through with the transport's texts for 16 too; the bounded error-16 form copies a server
// text only when there is one; plain error-16 maps a server 10 to 16.
TEST_F(FreeCondTest, ReplyForms) {
    // Each rule before Then() serves the first call and the part behind it the second, so the
    // calls below must keep their order: first the answer without a text, then the one with a
    // text.
    AnswerRule tf("tf", 3272);
    tf.Answer(400).ServerError(7, "LUM7E", "").Then().Answer(400).ServerError(7, "LUM7E", "seven");
    AnswerRule col("col", 3260);
    col.Answer(400).ServerError(3, "LUM3E", "").Then().Answer(400).ServerError(3, "LUM3E", "three");
    AnswerRule end("end", 3231);
    end.Answer(400).ServerError(10, "LUM10E", "ten");
    StartServer(tf.str() + col.str() + end.str());
    // The server's 7 comes through unchanged. With an empty server text both messages end up
    // empty, and "LUM7E" is not passed on alone.
    DICAPSetFreeCondTrueFalse(cv_, &rcode_, 1, 2, "r", "c", 0, msgId_, msgText_);
    EXPECT_EQ(rcode_, 7);
    EXPECT_STREQ(msgId_, "");
    EXPECT_STREQ(msgText_, "");
    DICAPSetFreeCondTrueFalse(cv_, &rcode_, 1, 2, "r", "c", 0, msgId_, msgText_);
    EXPECT_EQ(rcode_, 7);
    EXPECT_STREQ(msgText_, "seven");
    // Here the server's 3 turns into 16, and the message id is filled only by the second answer,
    // which has a text.
    DICAPSetFreeCondCol(cv_, &rcode_, 1, "c", "a", "b", "x", msgId_, msgText_);
    EXPECT_EQ(rcode_, 16);
    EXPECT_STREQ(msgId_, "");
    DICAPSetFreeCondCol(cv_, &rcode_, 1, "c", "a", "b", "x", msgId_, msgText_);
    EXPECT_EQ(rcode_, 16);
    EXPECT_STREQ(msgId_, "LUM3E");
    EXPECT_STREQ(msgText_, "three");
    DICAPEndFreeCond(cv_, &rcode_, 1, 0, msgId_, msgText_);
    EXPECT_EQ(rcode_, 16);
    EXPECT_STREQ(msgText_, "ten");
    // Without a path reqstr fails with 16 and its message.
    DICAPStopKestSV(cv_, &rcode_, kHost, msgId_, msgText_);
    // Taken after the server is stopped, so that segments released by the stop do not disturb the
    // comparison in the loop.
    const uint64_t live = LiveSegments();
    for (int which = 0; which < 3; ++which) {
        // Refills the buffers before each call; otherwise the text of the previous failure could
        // pass for the new one. The comparison with 255 'x' below proves that the call wrote the
        // text.
        FillMessages();
        if (which == 0)
            DICAPSetFreeCondTrueFalse(cv_, &rcode_, 1, 2, "r", "c", 0, msgId_, msgText_);
        else if (which == 1)
            DICAPSetFreeCondAll(cv_, &rcode_, 1, 2, "r", "c", 0, 1, 0, nullptr, 0, msgId_, msgText_);
        else
            DICAPSetFreeCondCol(cv_, &rcode_, 1, "c", "a", "b", "x", msgId_, msgText_);
        EXPECT_EQ(rcode_, 16) << which;
        EXPECT_NE(msgText_[0], '\0') << which << ": the engine's text";
        EXPECT_NE(std::string(msgText_), std::string(255, 'x')) << which;
        EXPECT_EQ(LiveSegments(), live) << which;
    }
}

// Makes one chosen segment allocation fail before each call and checks the code and text that the
// call reports. The group differs on purpose: some calls answer 16 with one of the two memory
// texts, others pass on the allocator's 12 with a text naming the routine that ran short.
TEST_F(FreeCondTest, MemoryShortFormsSendNothing) {
    StartServer();
    const uint64_t live = LiveSegments();
    FailSegmentCall(1);
    DICAPBeginFreeCond(cv_, &rcode_, 1, "C1", msgId_, msgText_);
    EXPECT_EQ(rcode_, 16);
    EXPECT_EQ(std::string(msgText_), IdeographicMemoryText());
    FailSegmentCall(1);
    DICAPSetFreeCond(cv_, &rcode_, 1, "C", 2, "r", 1, "", 2, "", 0, nullptr, msgId_, msgText_);
    EXPECT_EQ(rcode_, 16);
    EXPECT_EQ(std::string(msgText_), IdeographicMemoryText());
    FailSegmentCall(1);
    DICAPSetFreeCondMas(cv_, &rcode_, 1, "C", 2, "r", 1, "", 2, "", 0, nullptr, msgId_, msgText_);
    EXPECT_EQ(std::string(msgText_), IdeographicMemoryText());
    FailSegmentCall(1);
    DICAPSetFreeCondCol(cv_, &rcode_, 1, "c", "a", "b", "x", msgId_, msgText_);
    EXPECT_EQ(rcode_, 16);
    EXPECT_EQ(std::string(msgText_), kMemoryText);
    FailSegmentCall(1);
    DICAPSetFreeCondAll(cv_, &rcode_, 1, 2, "r", "c", 0, 1, 0, nullptr, 0, msgId_, msgText_);
    EXPECT_EQ(rcode_, 12) << "the allocator's code";
    EXPECT_STREQ(msgText_, "Not enough memory. (VWGTSOCD)");
    // The EX form allocates the joined texts first, so failing call 1 names DICAPMallocAndStrCat,
    // while failing call 2 reaches the packet.
    FailSegmentCall(1);
    const DICDateInfo d{};
    DICAPSetFreeCondTimeEX(cv_, &rcode_, 1, "c", 2, "r", DICCloseDateInfo{}, 0, d, d, DICCloseTimeInfo{}, msgId_,
                           msgText_);
    EXPECT_EQ(rcode_, 12);
    EXPECT_STREQ(msgText_, "Not enough memory. (DICAPMallocAndStrCat)");
    FailSegmentCall(2); // the packet's head
    DICAPSetFreeCondTimeEX(cv_, &rcode_, 1, "c", 2, "r", DICCloseDateInfo{}, 0, d, d, DICCloseTimeInfo{}, msgId_,
                           msgText_);
    EXPECT_EQ(rcode_, 12);
    EXPECT_STREQ(msgText_, "Not enough memory. (VWGTSOCD)");
    // Covers the EX call that failed on its second allocation too: the joined texts it already
    // held must have been freed.
    EXPECT_EQ(LiveSegments(), live);
    EXPECT_TRUE(DictionaryBlocks().empty());
}

TEST_F(FreeCondTest, InputTheBlocksCannotCarryIsRefused) {
    StartServer();
    // 70000 bytes do not fit the 16-bit length word in front of the text (at most 65535).
    const std::string longText(70000, 'x');
    DICAPSetFreeCondCol(cv_, &rcode_, 1, "c", "a", "b", longText.c_str(), msgId_, msgText_);
    EXPECT_EQ(rcode_, 16);
    EXPECT_STREQ(msgText_, kBadCountText);
    DICAPSetFreeCond(cv_, &rcode_, 1, "C", 2, "r", 1, "", 2, "", -1, nullptr, msgId_, msgText_);
    EXPECT_EQ(rcode_, 16);
    // The entries alone would need 0x7FFFFFFF * 128 bytes, close to 2^38. The pointer is null, so
    // the refusal has to come before any entry is read.
    DICAPSetFreeCondMas(cv_, &rcode_, 1, "C", 2, "r", 1, "", 2, "", 0x7FFFFFFF, nullptr, msgId_, msgText_);
    EXPECT_EQ(rcode_, 16) << "a block length past 32 bits";
    // The length fits 32 bits by itself, but with the 452 fixed bytes the block would be
    // 4294967492 bytes long, past the 32-bit limit of 4294967295.
    DICAPSetFreeCondAll(cv_, &rcode_, 1, 2, "r", "c", 0, 1, 0xFFFFFF00u, nullptr, 0, msgId_, msgText_);
    EXPECT_EQ(rcode_, 16);
    EXPECT_TRUE(DictionaryBlocks().empty());
}

TEST_F(FreeCondTest, TraceLines) {
    TraceAll();
    StartServer(Answers({3230, 3232, 3234, 3260, 3271, 3272, 3231}));
    // The result is dropped: this call only sets the starting point, so the later one returns the
    // lines written by the calls in between.
    NewTrace();
    DICAPBeginFreeCond(cv_, &rcode_, 1, "C1", msgId_, msgText_);
    DICAPSetFreeCond(cv_, &rcode_, 1, "C1", 5, "rel", 1, "", 2, "", 0, nullptr, msgId_, msgText_);
    DICAPSetFreeCondTime(cv_, &rcode_, 1, "C3", 5, "rel", DICCloseDateInfo{}, 4, DICDateInfo{}, DICDateInfo{},
                         msgId_, msgText_);
    DICAPSetFreeCondCol(cv_, &rcode_, 1, "c", "a", "b", "x", msgId_, msgText_);
    DICAPSetFreeCondAll(cv_, &rcode_, 1, 2, "r", "c", 0, 1, 0, nullptr, 0, msgId_, msgText_);
    DICAPSetFreeCondTrueFalse(cv_, &rcode_, 1, 5, "rel", "C6", 2, msgId_, msgText_);
    DICAPEndFreeCond(cv_, &rcode_, 1, 0, msgId_, msgText_);
    const std::string trace = NewTrace();
    // Each line is searched for separately in the whole trace, so this checks the exact wording
    // but not the order.
    for (const char* line : {
             "<<VSBGFRC0:DICAPBeginFreeCond>> start. cond_prot=C1\n",
             "<<VSBGFRC0:DICAPBeginFreeCond>> end. rcode=0\n",
             "<<VSSTFRC0:DICAPSetFreeCond>> start. cond_id=C1,segcol_id=5,relative_name=rel,un_cate_opt=2\n",
             "<<VSSTFRT0:DICAPSetFreeCondTime>> start. cond_id=C3,segcol_id=5,relative_name=rel,date_unit=4\n",
             "DICAPSetFreeCondCol start.\n",
             "DICAPSetFreeCondCol end. rcode=0\n",
             "<<VWSTFCTF:DICAPSetFreeCondTrueFalse>> start. segcol_id=5,relative_name=rel,cond_id=C6,cond_kind=2\n",
             "<<VWSTFCTF:DICAPSetFreeCondTrueFalse>> end. rcode=0\n",
             "<<VSENFRC0:DICAPEndFreeCond>> start. op=0\n",
         })
        EXPECT_NE(trace.find(line), std::string::npos) << line << "\n" << trace;
    EXPECT_EQ(trace.find("DICAPSetFreeCondAll"), std::string::npos) << "untraced";
}

} // namespace
} // namespace lumvw::testing
