// Summary-object cursor lists against the peer.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ana_runtime_test_support.h"

namespace lumvw::testing {
namespace {

// Runs the three cursor lists against scripted answers and checks records, return codes, request
// blocks and released segments. Read, ReadB and Cond wrap the entry points with fixed arguments,
// so the expected requests can name group code 7, selector 2, mode 4 and one set of switches.
// Record and CondRecord build the two kinds of record, with length-prefixed texts and with
// reserved lengths. Tests take a LiveSegments baseline after StartServer and expect it again once
// ca is null.
class SumObjListTest : public RuntimeTest {
protected:
    // The -1 values expose outputs that a call did not write. The texts are exactly 40 and 52
    // bytes, the sizes the list calls copy into.
    struct Out {
        int32_t number = -1, type = -1, code = -1, values[3] = {-1, -1, -1};
        char name[40] = "", table[40] = "", schema[40] = "", heading[52] = "";
    };
    void Read(int32_t op, void** ca, Out* o) {
        DICAPGetSumObj(cv_, &rcode_, op, ca, 7, &o->number, o->name, o->table, o->schema, o->heading, &o->type,
                       &o->code, msgId_, msgText_);
    }
    void ReadB(int32_t op, void** ca, Out* o) {
        DICAPGetSumObjB(cv_, &rcode_, op, ca, 7, 2, &o->number, o->name, o->table, o->schema, o->heading, &o->type,
                        &o->code, o->values, msgId_, msgText_);
    }
    // This list returns no name, type, code or values, so those members of `o` keep what they
    // held.
    void Cond(int32_t op, void** ca, int32_t count, const char* names, int32_t length, const char* text, Out* o) {
        const int32_t switches[7] = {1, 0, 1, 0, 1, 0, 0};
        DICAPGetSumObjCond(cv_, &rcode_, op, ca, count, names, 4, length, text, switches, &o->number, o->table,
                           o->schema, o->heading, msgId_, msgText_);
    }
};

std::string Record(uint32_t number, uint32_t type, const char* name, const char* table, const char* schema,
                   const char* heading) {
    return Le32(number) + Le32(type) + Le32(5) + PrefixedText(name) + PrefixedText(table) + PrefixedText(schema) +
           PrefixedText(heading);
}

// The reserved lengths are fixed at 8, 12 and 20, larger than the test texts, so a reader that
// advanced by text length would miss the next field. A record takes 16 + 40 = 56 bytes.
std::string CondRecord(uint32_t number, const char* table, const char* schema, const char* heading) {
    return Le32(number) + Le32(8) + Le32(12) + Le32(20) + Field(table, 8) + Field(schema, 12) + Field(heading, 20);
}

// Runs an empty list, a list with one record in each of two blocks, and a 3237 list closed early
// by op 2. Three requests in total show that stepping and closing send nothing.
TEST_F(SumObjListTest, ListsOverTwoBlocksAndTheirTexts) {
    TraceAll();
    AnswerRule list("list", 1201);
    CursorAnswer(list, {{}}, 0, 340).Then();
    CursorAnswer(list, {{Record(1, 0, "AB", "TBL", "", "Sales")}, {Record(2, 9, "N2", "T2", "S2", "H2")}}, 0, 340);
    AnswerRule listB("listB", 3237);
    // Type code 0 is used again to show that this record gets the same default. The 12 zero bytes
    // fill 24 to 36, where the texts begin.
    CursorAnswer(listB,
                 {{Le32(3) + Le32(0) + Le32(6) + Le32(11) + Le32(12) + Le32(13) + std::string(12, '\0') +
                   PrefixedText("NB") + PrefixedText("TB") + PrefixedText("SB") + PrefixedText("HB")}},
                 0, 340);
    StartServer(list.str() + listB.str());
    const uint64_t live = LiveSegments();
    void* ca = nullptr;
    Out o;
    Read(1, &ca, &o);
    EXPECT_EQ(rcode_, 10);
    EXPECT_EQ(ca, nullptr);
    EXPECT_EQ(LiveSegments(), live);

    Read(1, &ca, &o);
    ASSERT_EQ(rcode_, 0) << msgText_;
    EXPECT_EQ(o.number, 1);
    EXPECT_EQ(o.type, 40) << "type code 0 reaches the caller as 40";
    EXPECT_STREQ(o.name, "AB");
    EXPECT_STREQ(o.table, "TBL") << "after a 2-byte text in 4 bytes";
    EXPECT_STREQ(o.schema, "") << "after a 3-byte text in 8 bytes";
    EXPECT_STREQ(o.heading, "Sales") << "after an empty text in 4 bytes";
    Read(1, &ca, &o);
    ASSERT_EQ(rcode_, 0) << msgText_;
    EXPECT_EQ(o.number, 2);
    EXPECT_EQ(o.type, 9);
    EXPECT_STREQ(o.heading, "H2");
    Read(1, &ca, &o);
    EXPECT_EQ(rcode_, 10);
    EXPECT_EQ(ca, nullptr);
    EXPECT_EQ(LiveSegments(), live);

    ReadB(1, &ca, &o);
    ASSERT_EQ(rcode_, 0) << msgText_;
    EXPECT_EQ(o.type, 40);
    EXPECT_EQ(o.values[2], 13);
    EXPECT_STREQ(o.name, "NB");
    EXPECT_STREQ(o.heading, "HB");
    ReadB(2, &ca, &o);
    EXPECT_EQ(ca, nullptr);
    const auto blocks = DictionaryBlocks();
    ASSERT_EQ(blocks.size(), 3u);
    EXPECT_EQ(blocks[0], RequestBlock(1201, 328, {{324, Le32(7)}}));
    EXPECT_EQ(blocks[2], RequestBlock(3237, 332, {{324, Le32(7) + Le32(2)}}));
    const std::string trace = NewTrace();
    for (const char* line : {"(DICAPGetSumObj)before dump\n", "(DICAPGetSumObj)size of header=340\n",
                             "(DICAPGetSumObjB)size of header=340\n"})
        EXPECT_NE(trace.find(line), std::string::npos) << line;
}

// Op 2 without an open list behaves differently in the two families: DICAPGetSumObjCond returns
// before any request, while DICAPGetSumObj sends its request and then drops the answer. Both
// return 0 and leave ca null.
TEST_F(SumObjListTest, ClosingBeforeTheFirstRecord) {
    AnswerRule list("list", 1201);
    CursorAnswer(list, {{Record(1, 1, "A", "T", "S", "H")}}, 0, 340);
    StartServer(list.str());
    const uint64_t live = LiveSegments();
    void* ca = nullptr;
    Out o;
    Cond(2, &ca, 0, nullptr, 0, nullptr, &o);
    EXPECT_EQ(rcode_, 0);
    EXPECT_TRUE(DictionaryBlocks().empty()) << "the narrowing list sends nothing to close";
    Read(2, &ca, &o);
    EXPECT_EQ(rcode_, 0);
    EXPECT_EQ(ca, nullptr);
    EXPECT_EQ(DictionaryBlocks().size(), 1u) << "the group list sends once";
    EXPECT_EQ(LiveSegments(), live);
}

TEST_F(SumObjListTest, NarrowingRequestsAndRecords) {
    AnswerRule cond("cond", 3267);
    CursorAnswer(cond, {{}}, 0, 340).Then();
    CursorAnswer(cond, {{CondRecord(4, "TBL", "SCM", "Heading")}, {CondRecord(5, "T2", "S2", "H2")}}, 0, 340).Then();
    std::string bad = CondRecord(6, "T", "S", "H");
    // L3 sits at offset 12 of the record. With 400 the record claims 16 + 8 + 12 + 400 = 436
    // bytes, although 56 were built.
    bad.replace(12, 4, Le32(400)); // L3 past the block
    CursorAnswer(cond, {{bad}}, 0, 340);
    StartServer(cond.str());
    const uint64_t live = LiveSegments();
    void* ca = nullptr;
    Out o;
    Cond(1, &ca, 0, nullptr, 0, nullptr, &o);
    EXPECT_EQ(rcode_, 10);
    EXPECT_EQ(ca, nullptr);
    // Two slots of 40 bytes, zeroed first; the second name must start at 40 for the call to find
    // it.
    char names[80] = {};
    std::strcpy(names, "N1");
    std::strcpy(names + 40, "N2");
    Cond(1, &ca, 2, names, 5, "A > 1", &o);
    ASSERT_EQ(rcode_, 0) << msgText_;
    EXPECT_EQ(o.number, 4);
    EXPECT_STREQ(o.table, "TBL");
    EXPECT_STREQ(o.schema, "SCM");
    EXPECT_STREQ(o.heading, "Heading");
    Cond(1, &ca, 2, names, 5, "A > 1", &o);
    EXPECT_EQ(o.number, 5);
    EXPECT_STREQ(o.heading, "H2");
    Cond(1, &ca, 2, names, 5, "A > 1", &o);
    EXPECT_EQ(rcode_, 10);
    EXPECT_EQ(o.number, 0) << "the outputs are cleared on entry";
    Cond(1, &ca, 0, nullptr, 0, nullptr, &o);
    EXPECT_EQ(rcode_, 16) << "reserved lengths past the block";
    EXPECT_EQ(ca, nullptr);
    EXPECT_EQ(LiveSegments(), live);
    // The limit is 32767, so 40000 is too large and -1 too small. `names` is set and the length is
    // 0, which leaves the count as the sole reason to fail. Neither call reaches the peer, so the
    // block count below stays at 3.
    for (int32_t count : {-1, 40000}) {
        Cond(1, &ca, count, names, 0, nullptr, &o);
        EXPECT_EQ(rcode_, 16) << count;
    }
    const auto blocks = DictionaryBlocks();
    ASSERT_EQ(blocks.size(), 3u);
    const std::string switches = Le32(1) + Le32(0) + Le32(1) + Le32(0) + Le32(1) + Le32(0) + Le32(0);
    EXPECT_EQ(blocks[0], RequestBlock(3267, 404, {{324, Le32(4) + Le32(0) + switches + Le32(0)}}));
    // 489 is 404 + 2 * 40 + 5. The text follows the second name directly, without a terminator.
    EXPECT_EQ(blocks[1], RequestBlock(3267, 489,
                                      {{324, Le32(4) + Le32(5) + switches + Le32(2) + Field("N1", 40) +
                                                 Field("N2", 40) + "A > 1"}}));
}

TEST_F(SumObjListTest, ATextPastItsBlockIsMalformed) {
    AnswerRule list("list", 1201);
    std::string rec = Record(1, 1, "A", "T", "S", "H");
    // "H" takes a 2-byte length, one character and one byte of padding, so its length field starts
    // four bytes before the end of the record.
    rec.replace(rec.size() - 4, 2, Le16(300)); // the heading's length runs past the block
    CursorAnswer(list, {{rec}}, 0, 340);
    StartServer(list.str());
    const uint64_t live = LiveSegments();
    void* ca = nullptr;
    Out o;
    Read(1, &ca, &o);
    EXPECT_EQ(rcode_, 16);
    // Number, name, table and schema were readable, yet nothing is written, because the outputs
    // are set after the last text has been read.
    EXPECT_EQ(o.number, -1);
    EXPECT_EQ(ca, nullptr);
    EXPECT_EQ(LiveSegments(), live);
}

// The same kind of fault gives two results: the group list hands on code 12 with empty message
// fields, while DICAPGetSumObjDesc turns it into 16.
TEST_F(SumObjListTest, ATransportFaultPassesThroughOnlyInTheGroupList) {
    StartServer(AnswerRule("list", 1201).Answer(400).str() + AnswerRule("desc", 1205).Answer(1000).str());
    void* ca = nullptr;
    Out o;
    FailSegmentCall(3); // cursor, request, then the transport's answer segment
    Read(1, &ca, &o);
    EXPECT_EQ(rcode_, 12);
    EXPECT_STREQ(msgId_, "");
    EXPECT_STREQ(msgText_, "");
    EXPECT_EQ(ca, nullptr);
    char h[53], c[261], u[21], t1[45], t2[45], t3[256];
    int32_t v[8];
    // One lower than above, since this call has no cursor segment ahead of its request.
    FailSegmentCall(2); // request, then the answer segment
    DICAPGetSumObjDesc(cv_, &rcode_, "S", "T", "N", h, c, &v[0], &v[1], u, &v[2], &v[3], &v[4], &v[5], t1, &v[6],
                       &v[7], t2, t3, msgId_, msgText_);
    EXPECT_EQ(rcode_, 16);
}

} // namespace
} // namespace lumvw::testing
