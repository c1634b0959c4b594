// The entry calls against the peer: requests byte for byte with their slot cuts, the two reply rules,
// the sequence chain over several blocks, the entry description with the time-series label of the
// client's language, and the road's descriptions of its control points and groups.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ana_definition_calls.h"
#include "ana_runtime_test_support.h"

namespace lumvw::testing {
namespace {

// The two expected labels for language type 2 are spelled as byte escapes, so the comparison does
// not depend on how the source file is encoded. Ids 70 and 71 are both held to this same pair.
constexpr char kJapaneseTime[] = "\x8e\x9e\x8a\xd4";
constexpr char kJapaneseTimeSeries[] =
    "\x8e\x9e\x8a\xd4\x8c\x5e\x8a\xc7\x97\x9d\x83\x7c\x83\x43\x83\x93\x83\x67";

// Each test here scripts the peer's answers with AnswerRule, makes the exported calls and then
// compares the blocks the peer received. Desc and Describe wrap the long output list of
// DICAPGetEntryDesc.
class EntryTest : public RuntimeTest {
protected:
    // The ASSERT leaves just this helper when it fails, not the test that called it. The code goes
    // to a local rc, so rcode_ still holds the result of the last dictionary call.
    void Language(uint16_t type) {
        uint32_t rc = 0;
        SetUseLanguageType(cv_, &rc, type);
        ASSERT_EQ(rc, 0u);
    }
    // An entry description answer: kind, name, description, stamps, third text.
    static AnswerRule& Description(AnswerRule& rule, uint32_t kind, const std::string& name, const std::string& text,
                                   const std::string& third = "", uint32_t length = 760) {
        // The third text's field runs from 648 to the end of the block: the default length 760
        // gives it 112 bytes, room for the 100 bytes one test sends. A length below 648 would wrap
        // round in the unsigned subtraction.
        return rule.Answer(length).U32(324, kind).FText(328, 52, name).FText(380, 260, text).U32(640, 1700000000)
            .U32(644, 1700000100).FText(648, length - 648, third);
    }
    // The outputs start with values a cleared result cannot have (99 and 'x'), so an expected 0 or
    // "" proves that the call wrote it. The sizes 52, 260 and 52 are the ones DICAPGetEntryDesc
    // hands to CopyText, and the NUL in the last byte keeps a string comparison of an untouched
    // buffer inside it.
    struct Desc {
        uint32_t kind = 99, stamp1 = 99, stamp2 = 99;
        char name[52], text[260], third[52];
        Desc() {
            std::memset(name, 'x', sizeof name);
            std::memset(text, 'x', sizeof text);
            std::memset(third, 'x', sizeof third);
            name[51] = text[259] = third[51] = '\0';
        }
    };
    void Describe(uint32_t kind, uint32_t entryId, Desc* d) {
        DICAPGetEntryDesc(cv_, &rcode_, kind, entryId, &d->kind, d->name, d->text, &d->stamp1, &d->stamp2, d->third,
                          msgId_, msgText_);
    }
};

// A slot's bytes: the length word and the text.
std::string SlotBytes(const std::string& text) { return Le16(static_cast<uint16_t>(text.size())) + text; }

TEST_F(EntryTest, AddDeleteRenameRequestsByteForByte) {
    AnswerRule add("add", 1101);
    // 328 bytes is the shortest answer that still holds the new entry id, which takes the four
    // bytes at 324.
    add.Answer(328).U32(324, 41);
    StartServer(add.str() + AnswerRule("del", 1102).Answer(324).str() + AnswerRule("ren", 1103).Answer(324).str());
    uint32_t id = 7;
    DICAPAddEntry(cv_, &rcode_, 3, "SHOP", "", "T3", &id, msgId_, msgText_);
    EXPECT_EQ(rcode_, 0) << msgText_;
    EXPECT_EQ(id, 41u);
    // Each length exceeds the matching slot of both calls (60 over 48 and 50, 300 over 256 and
    // 258, 120 over 50 and 102), so the same three texts show the cuts of add and of rename.
    const std::string longName(60, 'N'), longText(300, 'D'), longThird(120, 'T');
    DICAPAddEntry(cv_, &rcode_, 3, longName.c_str(), longText.c_str(), longThird.c_str(), &id, msgId_, msgText_);
    EXPECT_EQ(rcode_, 0);
    DICAPDelEntry(cv_, &rcode_, 3, 41, msgId_, msgText_);
    EXPECT_EQ(rcode_, 0);
    DICAPRenameEntry(cv_, &rcode_, 3, 41, longName.c_str(), longText.c_str(), longThird.c_str(), msgId_, msgText_);
    EXPECT_EQ(rcode_, 0);
    // A null description and an empty third text must give the same bytes: length word 0 and
    // nothing behind it. The last expected block therefore names no field at 384 or 644.
    DICAPRenameEntry(cv_, &rcode_, 3, 41, "S", nullptr, "", msgId_, msgText_);
    EXPECT_EQ(rcode_, 0);
    const std::vector<std::string> expected = {
        // An empty description leaves length 0 and no bytes at 378.
        RequestBlock(1101, 688, {{324, Le32(3)}, {328, SlotBytes("SHOP")}, {636, SlotBytes("T3")}}),
        // Every text cut to its slot: 48, 256 and 50 bytes.
        RequestBlock(1101, 688,
                     {{324, Le32(3)},
                      {328, SlotBytes(std::string(48, 'N'))},
                      {378, SlotBytes(std::string(256, 'D'))},
                      {636, SlotBytes(std::string(50, 'T'))}}),
        RequestBlock(1102, 332, {{324, Le32(3) + Le32(41)}}),
        RequestBlock(1103, 748,
                     {{324, Le32(3) + Le32(41)},
                      {332, SlotBytes(std::string(50, 'N'))},
                      {384, SlotBytes(std::string(258, 'D'))},
                      {644, SlotBytes(std::string(102, 'T'))}}),
        RequestBlock(1103, 748, {{324, Le32(3) + Le32(41)}, {332, SlotBytes("S")}}),
    };
    // Comparing the whole list also checks the number of requests and their order: two adds, one
    // delete, two renames.
    EXPECT_EQ(DictionaryBlocks(), expected);
}

// A text of its slot's width reaches the server whole, one byte more is cut to the width, and a
// double-byte character across the slot's end goes out of it whole, for every slot of add and rename.
TEST_F(EntryTest, TextsUpToTheirSlotWidths) {
    StartServer(AnswerRule("add", 1101).Answer(328).Repeat("last").str() +
                AnswerRule("ren", 1103).Answer(324).Repeat("last").str());
    // What each round sends in a slot of `width` bytes, and what reaches the server. "\x82\xa0" is one
    // Shift_JIS character (the code page's default is 932).
    struct Round {
        const char* what;
        // What the caller passes for a slot of this width, and below it what must arrive. For the
        // 48-byte name, the third round passes 47 fill bytes and a two-byte character, 49 in all;
        // a cut at 48 would split the character, so 47 bytes arrive and the length word says 47.
        std::string (*sent)(size_t width, char fill);
        std::string (*arrives)(size_t width, char fill);
    } const rounds[] = {
        {"the width", [](size_t w, char f) { return std::string(w, f); },
         [](size_t w, char f) { return std::string(w, f); }},
        {"one byte more", [](size_t w, char f) { return std::string(w + 1, f); },
         [](size_t w, char f) { return std::string(w, f); }},
        {"a character across the end", [](size_t w, char f) { return std::string(w - 1, f) + "\x82\xa0"; },
         [](size_t w, char f) { return std::string(w - 1, f); }},
    };
    // The offsets and widths are written out again instead of being taken from the slot tables of
    // ana_entry.cpp, which sit in an unnamed namespace there. A change to a slot must be made in
    // both places.
    struct Call {
        uint16_t op;
        uint32_t size;
        size_t at[3], width[3];
    } const calls[] = {
        {1101, 688, {328, 378, 636}, {48, 256, 50}},
        {1103, 748, {332, 384, 644}, {50, 258, 102}},
    };
    // A different fill letter for each slot makes a text that lands in the wrong slot visible in
    // the comparison.
    constexpr char kFill[3] = {'N', 'D', 'T'};
    std::vector<std::string> expected;
    for (const Call& call : calls) {
        for (const Round& round : rounds) {
            std::string texts[3];
            // Rename carries the entry id at 328, right behind the kind, while add has its first
            // slot there. That is why the fixed part depends on the call.
            std::vector<FieldBytes> fields = {{324, call.op == 1101 ? Le32(3) : Le32(3) + Le32(41)}};
            for (size_t i = 0; i < 3; ++i) {
                texts[i] = round.sent(call.width[i], kFill[i]);
                fields.push_back({call.at[i], SlotBytes(round.arrives(call.width[i], kFill[i]))});
            }
            expected.push_back(RequestBlock(call.op, call.size, fields));
            uint32_t id = 0;
            if (call.op == 1101)
                DICAPAddEntry(cv_, &rcode_, 3, texts[0].c_str(), texts[1].c_str(), texts[2].c_str(), &id, msgId_,
                              msgText_);
            else
                DICAPRenameEntry(cv_, &rcode_, 3, 41, texts[0].c_str(), texts[1].c_str(), texts[2].c_str(), msgId_,
                                 msgText_);
            EXPECT_EQ(rcode_, 0) << call.op << " " << round.what << ": " << msgText_;
        }
    }
    const std::vector<std::string> sent = DictionaryBlocks();
    // The loop below indexes by position, so the counts must agree first. Each call has three
    // rounds: block 4 is calls[1] with rounds[1], the rename with one byte too many.
    ASSERT_EQ(sent.size(), expected.size());
    for (size_t i = 0; i < sent.size(); ++i)
        EXPECT_EQ(sent[i], expected[i]) << calls[i / 3].op << ", " << rounds[i % 3].what;
}

// The pass-through calls hand every code on; the two look-up calls turn every transport failure into
// 20 and copy the server's message whatever it holds.
TEST_F(EntryTest, ReplyRules) {
    std::string rules;
    // Each call gets the same three failures in this order: id and text, id alone, text alone. The
    // cases table below must keep that order, since the answers are used up one round at a time.
    for (uint16_t op : {1101, 1102, 1103, 1104, 1105, 1106}) {
        AnswerRule rule("r" + std::to_string(op), op);
        rule.Answer(400).ServerError(-3, "LUM3E", "entry taken").Then().Answer(400).ServerError(5, "LUM5E", "");
        rule.Then().Answer(400).ServerError(6, "", "text only");
        rules += rule.str();
    }
    StartServer(rules);
    uint32_t id = 9;
    Desc d;
    void* chain = nullptr;
    const auto call = [&](uint16_t op) {
        switch (op) {
        case 1101:
            return DICAPAddEntry(cv_, &rcode_, 1, "E", "", "", &id, msgId_, msgText_);
        case 1102:
            return DICAPDelEntry(cv_, &rcode_, 1, 2, msgId_, msgText_);
        case 1103:
            return DICAPRenameEntry(cv_, &rcode_, 1, 2, "E", "", "", msgId_, msgText_);
        case 1104:
            // Entry id -1 is the end marker, so this one call both starts the chain and sends it.
            // With any other id nothing would reach the server and the chain would stay with the
            // caller.
            return DICAPSetEntrySeq(cv_, &rcode_, &chain, 1, -1, 0, msgId_, msgText_);
        case 1105:
            return DICAPGetTempEntry(cv_, &rcode_, "TMP", &id, msgId_, msgText_);
        default:
            return Describe(1, 2, &d);
        }
    };
    // The two message rules differ where the server's text is empty: with code 5 the pass-through
    // calls leave the id empty too, while the look-up calls still copy "LUM5E". With code 6 both
    // give the text without an id.
    struct Case {
        int32_t rcode;
        const char* passId;
        const char* passText;
        const char* lookupId; // 1105 and 1106
        const char* lookupText;
    } const cases[] = {
        {-3, "LUM3E", "entry taken", "LUM3E", "entry taken"},
        {5, "", "", "LUM5E", ""},
        {6, "", "text only", "", "text only"},
    };
    for (const Case& c : cases) {
        for (uint16_t op : {1101, 1102, 1103, 1104, 1105, 1106}) {
            FillMessages();
            id = 9;
            call(op);
            const bool lookup = op >= 1105;
            EXPECT_EQ(rcode_, c.rcode) << op;
            EXPECT_STREQ(msgId_, lookup ? c.lookupId : c.passId) << op << " " << c.rcode;
            EXPECT_STREQ(msgText_, lookup ? c.lookupText : c.passText) << op << " " << c.rcode;
            EXPECT_EQ(id, op == 1101 ? 0u : 9u) << op << ": the new id is 0 from the start, the found id untouched";
        }
        // A refusal by the server uses up the sequence as well: the chain is gone and the caller's
        // word is NULL, so the next round starts a new one.
        EXPECT_EQ(chain, nullptr);
        EXPECT_STREQ(d.name, "") << "a failed description is cleared";
        EXPECT_EQ(d.stamp1, 0u);
    }

    // A transport failure other than 16 and 20 (the answer segment refused: 12).
    const uint64_t live = LiveSegments();
    // 1104 is not in this list; its own allocation failures are tested in
    // SequenceMemoryShortFreesTheChain.
    for (uint16_t op : {1101, 1102, 1103, 1105, 1106}) {
        FailSegmentCall(2); // the request, then the transport's answer segment
        FillMessages();
        call(op);
        // The allocator's 12 passes through for add, delete and rename, but LookupExchange
        // replaces it with 20. Both messages stay empty even so, because the look-up rule has
        // transport texts for the original codes 16 and 20 and not for 12.
        EXPECT_EQ(rcode_, op >= 1105 ? 20 : 12) << op;
        EXPECT_STREQ(msgId_, "") << op;
        EXPECT_STREQ(msgText_, "") << op;
    }
    EXPECT_EQ(LiveSegments(), live);
    EXPECT_STREQ(d.third, "");

    // Without a path: reqstr reports 16 without a message.
    DICAPStopKestSV(cv_, &rcode_, kHost, msgId_, msgText_);
    // The count is taken again after the stop, so that segments released by stopping do not
    // disturb the leak check at the end.
    const uint64_t stopped = LiveSegments();
    for (uint16_t op : {1101, 1104, 1105, 1106}) {
        FillMessages();
        call(op);
        EXPECT_EQ(rcode_, op >= 1105 ? 20 : 16) << op;
        if (op < 1105) {
            EXPECT_STREQ(msgText_, "") << op << ": pass-through gives texts for 20 only";
        }
    }
    EXPECT_EQ(chain, nullptr) << "a failed send frees the sequence";
    EXPECT_EQ(LiveSegments(), stopped);
}

TEST_F(EntryTest, AClosedConnectionGives20WithItsMessage) {
    AnswerRule closing("close", 1106);
    closing.Close("before");
    StartServer(closing.str());
    Desc d;
    // Id 70 would get the built-in label on success. An empty name therefore shows that the label
    // is put in after the exchange has succeeded, and not before.
    Describe(1, 70, &d);
    EXPECT_EQ(rcode_, 20);
    EXPECT_STRNE(msgText_, "") << "the transport's text";
    EXPECT_STREQ(d.name, "") << "no label after a failure";
    EXPECT_STREQ(d.text, "");
}

TEST_F(EntryTest, RenameDumpsTheAnswerHeadAndEndsWithItsLine) {
    TraceAll();
    AnswerRule rename("ren", 1103);
    rename.Answer(400).Then().Answer(400).ServerError(7, "LUM7E", "no entry");
    StartServer(rename.str());
    // This result is dropped; the lines searched below come from the second NewTrace, taken after
    // both renames.
    NewTrace();
    DICAPRenameEntry(cv_, &rcode_, 1, 2, "E", "", "", msgId_, msgText_);
    EXPECT_EQ(rcode_, 0);
    DICAPRenameEntry(cv_, &rcode_, 1, 2, "E", "", "", msgId_, msgText_);
    EXPECT_EQ(rcode_, 7);
    const std::string lines = NewTrace();
    // The answers are 400 bytes long but the dump stops at 324, the size given in the rename's
    // AnaHeadDump.
    EXPECT_NE(lines.find("(DICAPRenameEntry)AnswerBlock\n----( size = 324 )----"), std::string::npos) << lines;
    EXPECT_NE(lines.find("(DICAPRenameEntry)ended.rcode=0\n"), std::string::npos) << lines;
    EXPECT_NE(lines.find("(DICAPRenameEntry)ended.rcode=7\n"), std::string::npos) << lines;
}

// The pairs of one sequence block: u32 entry id and u32 sequence number each.
std::string Pairs(uint32_t from, uint32_t count, bool withEnd) {
    std::string out;
    // The sequence number is the entry id plus 1000, as the test below passes it, so swapped or
    // shifted pairs cannot compare equal.
    for (uint32_t i = from; i < from + count; ++i)
        out += Le32(i) + Le32(1000 + i);
    // The end marker is a pair like the others: -1 as an unsigned word, then the sequence number 7
    // that the tests pass with it. It counts as a pair, so Pairs(200, 50, true) is 51 pairs or 408
    // bytes.
    if (withEnd)
        out += Le32(0xFFFFFFFF) + Le32(7);
    return out;
}

TEST_F(EntryTest, SequenceChainOfThreeBlocks) {
    TraceAll();
    StartServer(AnswerRule("seq", 1104).Answer(324).Repeat("last").str());
    NewTrace();
    void* chain = nullptr;
    // 250 pairs and the end marker make 251, which fill two blocks of 100 and leave 51 for a
    // third. Between the calls the sequence lives in the chain word alone, which is why it must
    // stay set until the marker is sent.
    for (uint32_t i = 0; i < 250; ++i) {
        DICAPSetEntrySeq(cv_, &rcode_, &chain, 5, static_cast<int32_t>(i), 1000 + i, msgId_, msgText_);
        ASSERT_EQ(rcode_, 0) << i;
        ASSERT_NE(chain, nullptr);
    }
    EXPECT_TRUE(DictionaryBlocks().empty()) << "nothing goes out before the end marker";
    DICAPSetEntrySeq(cv_, &rcode_, &chain, 5, -1, 7, msgId_, msgText_);
    EXPECT_EQ(rcode_, 0) << msgText_;
    EXPECT_EQ(chain, nullptr);
    // A full block is 340 + 100 x 8 = 1140 bytes and the last is 340 + 51 x 8 = 748. The total 251
    // stands in the first block, with 0 at that place in the later ones. The trailing argument 1
    // is given for the two blocks that have a successor.
    const std::vector<std::string> expected = {
        RequestBlock(1104, 1140, {{324, Le32(5) + Le32(251) + Le32(100)}, {340, Pairs(0, 100, false)}}, 1),
        RequestBlock(1104, 1140, {{324, Le32(5) + Le32(0) + Le32(100)}, {340, Pairs(100, 100, false)}}, 1),
        RequestBlock(1104, 748, {{324, Le32(5) + Le32(0) + Le32(51)}, {340, Pairs(200, 50, true)}}),
    };
    EXPECT_EQ(DictionaryBlocks(), expected);
    const std::string lines = NewTrace();
    EXPECT_NE(lines.find("(DICAPSetEntrySeq)sbuff\n----( size = 1140 )----"), std::string::npos) << lines;
    EXPECT_NE(lines.find("(DICAPSetEntrySeq)sbuff\n----( size = 748 )----"), std::string::npos) << lines;

    // The end marker alone.
    DICAPSetEntrySeq(cv_, &rcode_, &chain, 6, -1, 7, msgId_, msgText_);
    EXPECT_EQ(rcode_, 0);
    EXPECT_EQ(chain, nullptr);
    // One pair makes 340 + 8 = 348 bytes, and both counts are 1. Reusing the word also shows that
    // a sent sequence leaves nothing behind for the next.
    EXPECT_EQ(DictionaryBlocks().back(),
              RequestBlock(1104, 348, {{324, Le32(6) + Le32(1) + Le32(1)}, {340, Pairs(0, 0, true)}}));
}

TEST_F(EntryTest, SequenceMemoryShortFreesTheChain) {
    StartServer();
    const uint64_t live = LiveSegments();
    void* chain = nullptr;
    // The very first block is refused, so there is no chain to free and the word simply stays
    // NULL.
    FailSegmentCall(1);
    FillMessages();
    DICAPSetEntrySeq(cv_, &rcode_, &chain, 5, 1, 1, msgId_, msgText_);
    EXPECT_EQ(rcode_, 12) << "the allocator's code";
    EXPECT_STREQ(msgText_, "") << "and no message";
    EXPECT_EQ(chain, nullptr);
    // Exactly 100 pairs fill the first block, so the next pair is the one that needs a new
    // allocation.
    for (int32_t i = 0; i < 100; ++i)
        DICAPSetEntrySeq(cv_, &rcode_, &chain, 5, i, 1, msgId_, msgText_);
    ASSERT_NE(chain, nullptr);
    FailSegmentCall(1); // the second block
    DICAPSetEntrySeq(cv_, &rcode_, &chain, 5, 100, 1, msgId_, msgText_);
    EXPECT_EQ(rcode_, 12);
    // The 100 pairs already collected are lost with the failed one, and the caller has to start
    // the sequence again from its first pair.
    EXPECT_EQ(chain, nullptr);
    EXPECT_EQ(LiveSegments(), live);
    EXPECT_TRUE(DictionaryBlocks().empty());
}

TEST_F(EntryTest, TemporaryEntryByName) {
    TraceAll();
    AnswerRule temp("temp", 1105);
    temp.Answer(328).U32(324, 812);
    StartServer(temp.str());
    NewTrace();
    uint32_t id = 0;
    DICAPGetTempEntry(cv_, &rcode_, "WORK1", &id, msgId_, msgText_);
    EXPECT_EQ(rcode_, 0) << msgText_;
    EXPECT_EQ(id, 812u);
    // This request has a fixed field of 52 bytes with a NUL at its end, not a slot with a length
    // word, so 80 characters are cut to 51.
    const std::string longName(80, 'W');
    DICAPGetTempEntry(cv_, &rcode_, longName.c_str(), &id, msgId_, msgText_);
    EXPECT_EQ(rcode_, 0);
    const std::vector<std::string> expected = {
        RequestBlock(1105, 376, {{324, std::string("WORK1")}}),
        RequestBlock(1105, 376, {{324, std::string(51, 'W')}}), // 51 bytes and the NUL
    };
    EXPECT_EQ(DictionaryBlocks(), expected);
    const std::string lines = NewTrace();
    // The trace carries the name from the call's AnaRow, VWGTTEEN, and not that of the exported
    // function.
    EXPECT_NE(lines.find("<<VWGTTEEN>> start. entry_name=WORK1\n"), std::string::npos) << lines;
    EXPECT_NE(lines.find("<<VWGTTEEN>> end. rcode=0\n"), std::string::npos) << lines;
}

TEST_F(EntryTest, DescriptionAndTheTimeSeriesLabel) {
    TraceAll();
    AnswerRule desc("desc", 1106);
    Description(desc, 4, "SERVER NAME", "server text", std::string(100, 'Z'));
    desc.Repeat("last");
    StartServer(desc.str());
    NewTrace();
    // Ids 69 and 78 lie just outside the range 70 to 77 and keep the server's texts. Inside it the
    // label depends on the language and not on the id, because the look-up uses the fixed label
    // 70.
    struct Case {
        uint16_t language;
        uint32_t entryId;
        const char* name;
        const char* text;
    } const cases[] = {
        {2, 70, kJapaneseTime, kJapaneseTimeSeries},
        {2, 71, kJapaneseTime, kJapaneseTimeSeries}, // not the fiscal-year label of the views
        {3, 77, "Time", "Time series dimension"},
        {5, 74, "Time", "Time series dimension"},
        {2, 69, "SERVER NAME", "server text"},
        {3, 78, "SERVER NAME", "server text"},
    };
    for (const Case& c : cases) {
        Language(c.language);
        Desc d;
        Describe(1, c.entryId, &d);
        EXPECT_EQ(rcode_, 0) << msgText_;
        EXPECT_STREQ(d.name, c.name) << c.entryId;
        EXPECT_STREQ(d.text, c.text) << c.entryId;
        // The request asked for kind 1 and the server answered 4: the kind comes from the answer.
        // The label replaces the name and description, while kind, stamps and third text remain
        // the server's.
        EXPECT_EQ(d.kind, 4u);
        EXPECT_EQ(d.stamp1, 1700000000u);
        EXPECT_EQ(d.stamp2, 1700000100u);
        EXPECT_EQ(std::string(d.third), std::string(51, 'Z')) << "51 characters and a NUL";
    }
    EXPECT_EQ(DictionaryBlocks().at(0), RequestBlock(1106, 332, {{324, Le32(1) + Le32(70)}}));
    const std::string lines = NewTrace();
    EXPECT_NE(lines.find("<<VWGTENDE>> start. kind=1,entry_id=70\n"), std::string::npos) << lines;
    EXPECT_NE(lines.find("<<VWGTENDE>> end. rcode=0\n"), std::string::npos) << lines;

    // The internal form gives the third text whole.
    EntryDescription whole;
    // Id 5 is outside the time-series range, so the server's name comes back although a language
    // is set.
    EXPECT_TRUE(GetEntryDesc(cv_, &rcode_, 1, 5, &whole, msgId_, msgText_));
    EXPECT_EQ(whole.thirdText, std::string(100, 'Z'));
    EXPECT_EQ(whole.name, "SERVER NAME");
}

TEST_F(EntryTest, DescriptionTextsStayInTheirFieldsAndTheBlock) {
    AnswerRule desc("desc", 1106);
    // Name and description without a NUL in their fields; a block that ends at the third text.
    desc.Answer(648).U32(324, 1).Bytes(328, std::string(52, 'N')).Bytes(380, std::string(260, 'D'));
    // 700 - 648 leaves 52 bytes for the third text and none for a NUL, so the read has to stop at
    // the end of the block. The exported call then keeps 51 of them.
    desc.Then().Answer(700).Bytes(648, std::string(52, 'T')); // a third text up to the block's end
    desc.Then().Answer(600);                                  // stamps outside the block
    StartServer(desc.str());
    Desc d;
    // The block ends at 648, where the third text would begin. GetEntryDesc reads that text when
    // the block is longer than 648, so here it stays empty and the answer is still good.
    Describe(1, 2, &d);
    EXPECT_EQ(rcode_, 0) << msgText_;
    EXPECT_EQ(std::string(d.name), std::string(51, 'N'));
    EXPECT_EQ(std::string(d.text), std::string(259, 'D'));
    EXPECT_STREQ(d.third, "");
    Describe(1, 2, &d);
    EXPECT_EQ(rcode_, 0);
    EXPECT_EQ(std::string(d.third), std::string(51, 'T'));
    // The stamps at 640 and 644 lie beyond a 600-byte block, so the answer is malformed. The
    // fields are checked before the label is chosen, hence even id 70 gets no name.
    Describe(1, 70, &d);
    EXPECT_EQ(rcode_, 16) << "malformed";
    EXPECT_STREQ(d.name, "") << "cleared, no label";
}

// ---- the road -----------------------------------------------------------------------------------

TEST_F(EntryTest, TheRoadDescribesItsControlPointsAndGroups) {
    StartServer(RoadFixture());
    // The language must be set before the calls, because the name "Time" expected for id 70 is the
    // label's text under this type.
    Language(3);
    struct Case {
        uint32_t kind;
        uint32_t entryId;
        const char* name;
    } const cases[] = {
        {1, 5, "SHOP"},
        {1, 70, "Time"}, // the time series of the report's period
        {2, 9, "SHOP GROUP"},
    };
    for (const Case& c : cases) {
        Desc d;
        Describe(c.kind, c.entryId, &d);
        EXPECT_EQ(rcode_, 0) << c.entryId << " " << msgText_;
        EXPECT_STREQ(d.name, c.name);
        EXPECT_EQ(d.kind, c.kind);
        EXPECT_NE(d.stamp1, 0u);
    }
}

} // namespace
} // namespace lumvw::testing
