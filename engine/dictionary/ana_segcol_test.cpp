// Segment-column declarations and field texts against the peer.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ana_runtime_test_support.h"
#include "ana_long_text_calls.h"

namespace lumvw::testing {
namespace {

// Checks the exact bytes that the segment-column declaration and field-text calls send, and which
// parts of the caller's items an answer may change. The helpers come in pairs: one fills a
// caller's struct with junk before setting its fields, the other builds the bytes expected on the
// wire or in an answer. A test starts the rule-driven server, makes its calls and compares the
// recorded request blocks in sending order. Refused counts, short answers and server errors are
// checked for leaving the caller's data alone.
class SegColTest : public RuntimeTest {
protected:
    // The key is 4 + 40 + 40 = 84 bytes. Placed at 324 it ends at 408, where the count goes, and
    // the items follow from 412.
    std::string Key(uint32_t aggId = 77) const { return Le32(aggId) + Field("DREXWDB", 40) + Field("R4001", 40); }
};

// The six numbers run upwards from `base` in wire order, with `number` fifth, between `code4` and
// `code5`. Two swapped fields would therefore show up in the block comparison.
DICSegColDeclItem Decl(uint32_t id, const char* relative, uint32_t base) {
    DICSegColDeclItem d;
    std::memset(&d, 'z', sizeof d); // bytes behind the NUL must not travel
    d.segcolId = id;
    std::strcpy(d.relativeName, relative);
    d.code1 = base;
    d.code2 = base + 1;
    d.code3 = base + 2;
    d.code4 = base + 3;
    d.number = base + 4;
    d.code5 = base + 5;
    return d;
}

// The expected form of `Decl` with a clean name field, 4 + 80 + 24 = 108 bytes. Two of them after
// 412 give the block of 628 bytes expected in the declaration test.
std::string DeclBytes(uint32_t id, const char* relative, uint32_t base) {
    std::string s = Le32(id) + Field(relative, 80);
    for (uint32_t i = 0; i < 6; ++i)
        s += Le32(base + i);
    return s;
}

// The output fields stay full of 'q', so a request that carried them along would differ from the
// zeros expected there.
DICSegColFieldItem FieldItem(uint32_t id, const char* relative) {
    DICSegColFieldItem f;
    std::memset(&f, 'q', sizeof f);
    f.segcolId = id;
    std::strcpy(f.relativeName, relative);
    return f;
}

// An item is 84 + 40 + 4 + 256 = 384 bytes. The first 84, where the id and relative name stand,
// are zero, so an id or name that survives the call shows that the answer was not copied over it.
std::string AnsweredField(const char* name, uint32_t code, const std::string& text) {
    return std::string(84, '\0') + Field(name, 40) + Le32(code) + Field(text, 256);
}

TEST_F(SegColTest, CountZeroSendsTheFixedPartAlone) {
    std::string rules;
    // Each operation gets a bare answer of 324 bytes, enough when no items are asked for.
    for (uint16_t op : {1310, 3261, 1304, 1311, 1316, 1308})
        rules += AnswerRule("op" + std::to_string(op), op).Answer(324).str();
    StartServer(rules);
    // With a count of 0 the item pointer may be null, here and in the five calls below.
    DICAPDeclareSegCol(cv_, &rcode_, 77, "DREXWDB", "R4001", 0, nullptr, msgId_, msgText_);
    EXPECT_EQ(rcode_, 0) << msgText_;
    DICAPDeclareSegColEX(cv_, &rcode_, 77, "DREXWDB", "R4001", 0, nullptr, msgId_, msgText_);
    EXPECT_EQ(rcode_, 0) << msgText_;
    DICAPGetSegColField(cv_, &rcode_, 77, "DREXWDB", "R4001", 0, nullptr, msgId_, msgText_);
    EXPECT_EQ(rcode_, 0) << msgText_;
    DICAPGetSegColFieldEx(cv_, &rcode_, 77, "DREXWDB", "R4001", 0, nullptr, msgId_, msgText_);
    EXPECT_EQ(rcode_, 0) << msgText_;
    DICAPGetSegColFieldTime(cv_, &rcode_, 5, 6, 0, nullptr, msgId_, msgText_);
    EXPECT_EQ(rcode_, 0) << msgText_;
    DICAPGetDispColField(cv_, &rcode_, 77, "DREXWDB", "R4001", 0, nullptr, msgId_, msgText_);
    EXPECT_EQ(rcode_, 0) << msgText_;
    // The fixed lengths differ although five of the six calls share the same key. 528 and 756
    // reach one item (116 and 344 bytes) past the 412 where items begin, while 336 is just 324 and
    // three numbers.
    const std::vector<std::string> expected = {
        RequestBlock(1310, 412, {{324, Key() + Le32(0)}}), RequestBlock(3261, 528, {{324, Key() + Le32(0)}}),
        RequestBlock(1304, 412, {{324, Key() + Le32(0)}}), RequestBlock(1311, 412, {{324, Key() + Le32(0)}}),
        RequestBlock(1316, 336, {{324, Le32(5) + Le32(6) + Le32(0)}}),
        RequestBlock(1308, 756, {{324, Key() + Le32(0)}}),
    };
    EXPECT_EQ(DictionaryBlocks(), expected);
}

TEST_F(SegColTest, DeclarationsTravelFieldByFieldOrWhole) {
    TraceAll();
    StartServer(AnswerRule("decl", 1310).Answer(324).str() + AnswerRule("declex", 3261).Answer(324).str());
    const DICSegColDeclItem items[2] = {Decl(11, "CP1", 1), Decl(12, "CP2", 2)};
    DICAPDeclareSegCol(cv_, &rcode_, 77, "DREXWDB", "R4001", 2, items, msgId_, msgText_);
    EXPECT_EQ(rcode_, 0) << msgText_;
    // The extended item goes out as one piece of memory, so the expected bytes are taken from the
    // struct itself. The plain form above is rebuilt field by field and loses its junk.
    DICSegColDeclExItem ex[1];
    std::memset(ex, 'w', sizeof ex); // copied as it lies, padding and all
    ex[0].item.segcolId = 13;
    DICAPDeclareSegColEX(cv_, &rcode_, 77, "DREXWDB", "R4001", 1, ex, msgId_, msgText_);
    EXPECT_EQ(rcode_, 0) << msgText_;
    const std::string exBytes(reinterpret_cast<const char*>(ex), sizeof ex);
    const std::vector<std::string> expected = {
        RequestBlock(1310, 628, {{324, Key() + Le32(2) + DeclBytes(11, "CP1", 1) + DeclBytes(12, "CP2", 2)}}),
        RequestBlock(3261, 644, {{324, Key() + Le32(1) + exBytes}}),
    };
    EXPECT_EQ(DictionaryBlocks(), expected);
    const std::string trace = NewTrace();
    EXPECT_NE(trace.find("<<VWDCSGCL>> start. segcol_num=2\n"), std::string::npos) << trace;
    EXPECT_NE(trace.find("<<VWDCSGCL>> end. rcode=0\n"), std::string::npos) << trace;
    EXPECT_NE(trace.find("<<VWDCSGEX>> start. segcol_num=1\n"), std::string::npos) << trace;
}

TEST_F(SegColTest, CountsTheCountFieldCannotCarryAreRefused) {
    StartServer(AnswerRule("declex", 3261).Answer(324).str());
    const DICSegColDeclItem decl = Decl(1, "A", 1);
    DICSegColFieldItem field = FieldItem(1, "A");
    DICDispColFieldItem disp{};
    // 32768 is the first count above a signed 16-bit field. Each pointer leads to a single item,
    // so the refusal has to come before any item is read.
    for (int32_t count : {40000, 32768, -1}) {
        DICAPDeclareSegCol(cv_, &rcode_, 1, "S", "T", count, &decl, msgId_, msgText_);
        EXPECT_EQ(rcode_, 16) << count;
        EXPECT_STRNE(msgText_, "") << count;
        DICAPGetSegColField(cv_, &rcode_, 1, "S", "T", count, &field, msgId_, msgText_);
        EXPECT_EQ(rcode_, 16) << count;
        DICAPGetSegColFieldEx(cv_, &rcode_, 1, "S", "T", count, &field, msgId_, msgText_);
        EXPECT_EQ(rcode_, 16) << count;
        DICAPGetDispColField(cv_, &rcode_, 1, "S", "T", count, &disp, msgId_, msgText_);
        EXPECT_EQ(rcode_, 16) << count;
    }
    // The extended form refuses a negative count too, and does so without needing an item pointer.
    DICAPDeclareSegColEX(cv_, &rcode_, 1, "S", "T", -1, nullptr, msgId_, msgText_);
    EXPECT_EQ(rcode_, 16);
    EXPECT_TRUE(DictionaryBlocks().empty());
    // The same 40000 that the other calls refuse is accepted here, because this form has a full
    // 32-bit count at 408. The block is 528 + 116 * 40000 = 4640528 bytes.
    std::vector<DICSegColDeclExItem> many(40000);
    DICAPDeclareSegColEX(cv_, &rcode_, 1, "S", "T", 40000, many.data(), msgId_, msgText_);
    EXPECT_EQ(rcode_, 0) << msgText_;
    ASSERT_EQ(DictionaryBlocks().size(), 1u);
    EXPECT_EQ(DictionaryBlocks()[0].size(), 528u + 116u * 40000u);
    EXPECT_EQ(DictionaryBlocks()[0].substr(408, 4), Le32(40000)) << "the count travels whole";
}

TEST_F(SegColTest, LongFieldTextsAreCutOnlyAtTheExport) {
    const std::string long5000(5000, 'F');
    AnswerRule field("field", 3228);
    // Name at 324, code at 364 and text from 368 with its NUL: 5000 letters need 5001 bytes. The
    // first answer serves the exported call, the second the internal one and the third the error.
    field.Answer(368 + 5001).FText(324, 40, "FIELD_NAME").U32(364, 9).Text(368, long5000).Then();
    field.Answer(368 + 5001).FText(324, 40, "FIELD_NAME").U32(364, 9).Text(368, long5000).Then();
    field.Answer(400).ServerError(8, "LUM0008E", "no such control point");
    AnswerRule disp("disp", 3229);
    disp.Answer(324 + 6).Text(324, "D.COL");
    StartServer(field.str() + disp.str());
    std::strcpy(msgText_, "kept");
    char name[40] = "old";
    int32_t code = -1;
    // The buffer is full of 'x' without a NUL, so the comparison below holds only if the call
    // itself ends the text at index 4095.
    std::vector<char> text(4096, 'x');
    DICAPGetSegColFieldLong(cv_, &rcode_, 77, "DREXWDB", "R4001", 31, "CP1", name, &code, text.data(), msgId_,
                            msgText_);
    EXPECT_EQ(rcode_, 0);
    EXPECT_STREQ(msgText_, "kept") << "the message buffers are written only on failure";
    EXPECT_STREQ(name, "FIELD_NAME");
    EXPECT_EQ(code, 9);
    EXPECT_EQ(std::string(text.data()), long5000.substr(0, 4095));

    SegColField whole;
    EXPECT_TRUE(GetSegColFieldLong(cv_, &rcode_, 77, "DREXWDB", "R4001", 31, "CP1", &whole, msgId_, msgText_));
    EXPECT_EQ(whole.text, long5000) << "the project's own callers get the whole text";

    // The outputs are reset because the first call filled them, and the failing call must be seen
    // to leave all three alone.
    std::strcpy(name, "old");
    code = -1;
    text.assign(4096, '\0');
    DICAPGetSegColFieldLong(cv_, &rcode_, 77, "DREXWDB", "R4001", 31, "CP1", name, &code, text.data(), msgId_,
                            msgText_);
    // The server's 8 reaches the caller as 16, with the server's message id and text passed on
    // unchanged.
    EXPECT_EQ(rcode_, 16);
    EXPECT_STREQ(msgId_, "LUM0008E");
    EXPECT_STREQ(msgText_, "no such control point");
    EXPECT_STREQ(name, "old");
    EXPECT_EQ(code, -1);
    EXPECT_STREQ(text.data(), "");

    DICAPGetDispColFieldLong(cv_, &rcode_, 77, "DREXWDB", "R4001", 31, 4, "CP1", text.data(), msgId_, msgText_);
    EXPECT_EQ(rcode_, 0);
    EXPECT_STREQ(text.data(), "D.COL");
    const auto blocks = DictionaryBlocks();
    ASSERT_EQ(blocks.size(), 4u);
    EXPECT_EQ(blocks[0], RequestBlock(3228, 496, {{324, Key() + Le32(31) + Field("CP1", 84)}}));
    // The display form has one more number, the 4 at 412, before the name, which makes it 500
    // bytes instead of 496. In both the name field is 84 wide, not the 80 used inside items.
    EXPECT_EQ(blocks[3], RequestBlock(3229, 500, {{324, Key() + Le32(31) + Le32(4) + Field("CP1", 84)}}));
}

TEST_F(SegColTest, FieldItemsComeBackInTheirOutFieldsOnly) {
    TraceAll();
    // The second text fills its 256 bytes with no NUL, so the caller must receive 255 letters and
    // a NUL.
    const std::string two = AnsweredField("N1", 1, "T1") + AnsweredField("N2", 2, std::string(256, 'L'));
    AnswerRule plain("plain", 1304);
    plain.Answer(324 + 768).Bytes(324, two);
    AnswerRule ex("ex", 1311);
    ex.Answer(324 + 768).Bytes(324, two).Then().Answer(324 + 384).Bytes(324, AnsweredField("N1", 1, "T1"));
    StartServer(plain.str() + ex.str());
    DICSegColFieldItem items[2] = {FieldItem(21, "CP1"), FieldItem(22, "CP2")};
    DICAPGetSegColField(cv_, &rcode_, 77, "DREXWDB", "R4001", 2, items, msgId_, msgText_);
    EXPECT_EQ(rcode_, 0) << msgText_;
    EXPECT_EQ(items[0].segcolId, 21u);
    EXPECT_STREQ(items[0].relativeName, "CP1");
    EXPECT_STREQ(items[0].fieldName, "N1");
    EXPECT_EQ(items[1].fieldCode, 2u);
    EXPECT_EQ(std::string(items[1].fieldText), std::string(255, 'L'));
    DICSegColFieldItem exItems[2] = {FieldItem(21, "CP1"), FieldItem(22, "CP2")};
    DICAPGetSegColFieldEx(cv_, &rcode_, 77, "DREXWDB", "R4001", 2, exItems, msgId_, msgText_);
    EXPECT_EQ(rcode_, 0) << msgText_;
    // Both arrays began with the same bytes and got the same answer, so comparing them whole also
    // covers the bytes behind each NUL.
    EXPECT_EQ(std::memcmp(items, exItems, sizeof items), 0);

    DICSegColFieldItem shortItems[2] = {FieldItem(21, "CP1"), FieldItem(22, "CP2")};
    // The second answer of the extended rule holds one item, 708 bytes where two items need 1092.
    // The copy shows that even the first item, which did arrive, must not be stored.
    const DICSegColFieldItem before[2] = {shortItems[0], shortItems[1]};
    const uint64_t live = LiveSegments();
    DICAPGetSegColFieldEx(cv_, &rcode_, 77, "DREXWDB", "R4001", 2, shortItems, msgId_, msgText_);
    EXPECT_EQ(rcode_, 16) << "an answer one item short";
    EXPECT_EQ(std::memcmp(shortItems, before, sizeof before), 0);
    EXPECT_EQ(LiveSegments(), live);

    const auto blocks = DictionaryBlocks();
    ASSERT_EQ(blocks.size(), 3u);
    // The plain form sends only the id, and the extended form adds the relative name. The same
    // strings are therefore completed in place between the two comparisons, and their remaining
    // bytes stay zero in both.
    std::string item1(384, '\0'), item2(384, '\0');
    item1.replace(0, 4, Le32(21));
    item2.replace(0, 4, Le32(22));
    EXPECT_EQ(blocks[0], RequestBlock(1304, 1180, {{324, Key() + Le32(2) + item1 + item2}}));
    item1.replace(4, 80, Field("CP1", 80));
    item2.replace(4, 80, Field("CP2", 80));
    EXPECT_EQ(blocks[1], RequestBlock(1311, 1180, {{324, Key() + Le32(2) + item1 + item2}}));
    const std::string trace = NewTrace();
    // The start and end tags are not spelled alike, and the search is literal, so they must stay
    // exactly as written. The line with 16 belongs to the short answer.
    for (const char* line : {"<<VWGTSGFL> start. segcol_num=2\n", "<<VWGTSGFL>> end. rcode=0\n",
                             "<<VWGTSFEX>> start. segcol_num=2\n", "<<VWGTSFEXL>> end. rcode=0\n",
                             "<<VWGTSFEXL>> end. rcode=16\n"})
        EXPECT_NE(trace.find(line), std::string::npos) << line;
}

TEST_F(SegColTest, TimeAndDisplayColumnItems) {
    AnswerRule time("time", 1316);
    time.Answer(324 + 324).FText(324 + 24, 40, "TN").U32(324 + 64, 5).FText(324 + 68, 256, "TT");
    AnswerRule disp("disp", 1308);
    disp.Answer(324 + 344).FText(324 + 88, 256, "DT");
    StartServer(time.str() + disp.str());
    DICSegColFieldTimeItem t;
    std::memset(&t, 'k', sizeof t);
    // Copied before the call, since the answer is written into the same struct. The whole item of
    // 24 + 40 + 4 + 256 = 324 bytes travels, filler included.
    const std::string sent(reinterpret_cast<const char*>(&t), sizeof t);
    DICAPGetSegColFieldTime(cv_, &rcode_, 5, 6, 1, &t, msgId_, msgText_);
    EXPECT_EQ(rcode_, 0) << msgText_;
    EXPECT_STREQ(t.fieldName, "TN");
    EXPECT_EQ(t.fieldCode, 5u);
    EXPECT_STREQ(t.fieldText, "TT");
    // The 24-byte key is input only and must still hold its filler after the answer.
    EXPECT_EQ(std::string(t.key, 24), std::string(24, 'k'));
    DICDispColFieldItem d;
    std::memset(&d, 'k', sizeof d);
    d.segcolId = 3;
    d.discolId = 4;
    std::strcpy(d.relativeName, "CP3");
    DICAPGetDispColField(cv_, &rcode_, 77, "DREXWDB", "R4001", 1, &d, msgId_, msgText_);
    EXPECT_EQ(rcode_, 0) << msgText_;
    EXPECT_STREQ(d.fieldText, "DT");
    const auto blocks = DictionaryBlocks();
    ASSERT_EQ(blocks.size(), 2u);
    EXPECT_EQ(blocks[0], RequestBlock(1316, 660, {{324, Le32(5) + Le32(6) + Le32(1) + sent}}));
    // Of the display item only the two ids and the name are expected. The block is 756 + 344 =
    // 1100 bytes.
    EXPECT_EQ(blocks[1],
              RequestBlock(1308, 1100, {{324, Key() + Le32(1) + Le32(3) + Le32(4) + Field("CP3", 80)}}));
}

} // namespace
} // namespace lumvw::testing
