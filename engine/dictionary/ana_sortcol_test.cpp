// Sort columns of a segment column and their field texts against the peer.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ana_runtime_test_support.h"

namespace lumvw::testing {
namespace {

// The starting values are ones no expectation below uses, so an output still at -1 or "old" after
// a call shows that the call never wrote it.
struct SortCol {
    int32_t count = -1;
    int32_t number = -1;
    char heading[52] = "old";
    int32_t order = -1;
    char schema[40] = "old";
    char table[40] = "old";
    char column[40] = "old";
};

class SortColTest : public RuntimeTest {
protected:
    // Hands the struct's members over in the call's own order: schema, table, column. The caller
    // keeps ca between reads, since it is what carries the open list from one call to the next.
    void Read(int32_t op, void** ca, int32_t segcol, SortCol* s) {
        DICAPGetSortCol(cv_, &rcode_, op, ca, segcol, &s->count, &s->number, s->heading, &s->order, s->schema,
                        s->table, s->column, msgId_, msgText_);
    }
};

std::string SortRecord(uint32_t number, const std::string& heading, uint32_t order, const std::string& column,
                       const std::string& table, const std::string& schema) {
    // The record has column, table, schema, the reverse of the call's output order, so a mix-up of
    // offsets shows in the test. One record is 4 + 52 + 4 + 40 + 40 + 40 = 180 bytes.
    return Le32(number) + Field(heading, 52) + Le32(order) + Field(column, 40) + Field(table, 40) +
           Field(schema, 40);
}

TEST_F(SortColTest, EveryRecordDeliversTheTotal) {
    TraceAll();
    AnswerRule rule("sort", 1701);
    // The second record fills its heading and column to the last byte without a NUL. The outputs
    // have the same widths as the fields, so one byte goes to the NUL: 52 N become 51 and 40 C
    // become 39.
    const std::string records = SortRecord(1, "Code", 1, "SHOP_ID", "SHOP", "DREXWDB") +
                                SortRecord(2, std::string(52, 'N'), 2, std::string(40, 'C'), "SHOP", "DREXWDB");
    // The count is at 324 and the records start at 328, so two records of 180 bytes make 328 + 360
    // = 688 bytes. The answer after it, with count 0, serves the read for segment column 42.
    rule.Answer(328 + 360).U32(324, 2).Bytes(328, records).Then();
    rule.Answer(328).U32(324, 0);
    StartServer(rule.str());
    const uint64_t live = LiveSegments();
    void* ca = nullptr;
    SortCol s;
    Read(1, &ca, 41, &s);
    ASSERT_EQ(rcode_, 0) << msgText_;
    EXPECT_EQ(s.count, 2);
    EXPECT_EQ(s.number, 1);
    EXPECT_STREQ(s.heading, "Code");
    EXPECT_EQ(s.order, 1);
    EXPECT_STREQ(s.column, "SHOP_ID");
    EXPECT_STREQ(s.table, "SHOP");
    EXPECT_STREQ(s.schema, "DREXWDB");
    // A value the call cannot deliver here, so the 2 expected next must have been written again by
    // the second read.
    s.count = -5;
    Read(1, &ca, 41, &s);
    ASSERT_EQ(rcode_, 0) << msgText_;
    EXPECT_EQ(s.count, 2) << "the total with every record";
    EXPECT_EQ(std::string(s.heading), std::string(51, 'N')) << "texts within their fields";
    EXPECT_EQ(std::string(s.column), std::string(39, 'C'));
    Read(1, &ca, 41, &s);
    EXPECT_EQ(rcode_, 10);
    EXPECT_EQ(ca, nullptr);
    EXPECT_EQ(s.number, 0) << "the outputs are cleared on every call";
    EXPECT_STREQ(s.heading, "");
    EXPECT_EQ(s.count, 2) << "the count is cleared only when a list starts";
    EXPECT_EQ(LiveSegments(), live);

    // A segment column without sort columns: 10 at once, the list already freed.
    Read(1, &ca, 42, &s);
    EXPECT_EQ(rcode_, 10);
    EXPECT_EQ(ca, nullptr);
    EXPECT_EQ(s.count, 0);
    EXPECT_EQ(LiveSegments(), live);
    // Four reads leave two requests: a read with ca null sends one, the later reads of an open
    // list take their records from the kept answer.
    const std::vector<std::string> expected = {RequestBlock(1701, 328, {{324, Le32(41)}}),
                                               RequestBlock(1701, 328, {{324, Le32(42)}})};
    EXPECT_EQ(DictionaryBlocks(), expected);
    const std::string trace = NewTrace();
    EXPECT_NE(trace.find("(DICAPGetSRCD)answer block\n----( size = 688 )----"), std::string::npos) << trace;
    EXPECT_NE(trace.find("(DICAPGetSortCol)ans\n----( size = 180 )----"), std::string::npos) << trace;
}

// An item is 4 + 4 + 20 + 256 = 284 bytes. The "old" in fieldText serves twice: it shows whether
// the call wrote the output, and it must not appear in the request, where those 256 bytes are
// expected as zeros.
DICSortColFieldItem FieldItem(uint32_t a, uint32_t b, const char* name) {
    DICSortColFieldItem item;
    std::memset(&item, 'z', sizeof item); // bytes behind the NUL must not travel
    item.number1 = a;
    item.number2 = b;
    std::strcpy(item.name, name);
    std::strcpy(item.fieldText, "old");
    return item;
}

// 84 bytes from 324, which puts the item count at 408 and the first item at 412.
std::string Key() { return Le32(77) + Field("DREXWDB", 40) + Field("R4001", 40); }

TEST_F(SortColTest, FieldTextsOfSortColumns) {
    TraceAll();
    AnswerRule rule("field", 1702);
    rule.Answer(324).Then();
    // Two items of 284 bytes, each with its text at 28. The second text has no NUL in its 256
    // bytes, so the caller gets 255 characters.
    rule.Answer(324 + 568).Bytes(324 + 28, Field("S.CODE", 256)).Bytes(324 + 284 + 28, std::string(256, 'T')).Then();
    rule.Answer(324 + 283); // one item short by a byte
    StartServer(rule.str());
    DICSortColFieldItem items[2] = {FieldItem(1, 2, "NAME1"), FieldItem(3, 4, "NAME2")};
    DICAPGetSortColField(cv_, &rcode_, 77, "DREXWDB", "R4001", 0, items, msgId_, msgText_);
    EXPECT_EQ(rcode_, 0) << msgText_;
    EXPECT_STREQ(items[0].fieldText, "old") << "count 0 changes no item";
    DICAPGetSortColField(cv_, &rcode_, 77, "DREXWDB", "R4001", 2, items, msgId_, msgText_);
    EXPECT_EQ(rcode_, 0) << msgText_;
    EXPECT_STREQ(items[0].fieldText, "S.CODE");
    EXPECT_EQ(std::string(items[1].fieldText), std::string(255, 'T'));
    std::strcpy(items[0].fieldText, "kept");
    DICAPGetSortColField(cv_, &rcode_, 77, "DREXWDB", "R4001", 1, items, msgId_, msgText_);
    EXPECT_EQ(rcode_, 16);
    EXPECT_STREQ(items[0].fieldText, "kept") << "a short answer leaves the items";
    // 32768 is one above the largest signed 16-bit value and -1 is below zero. Each refusal must
    // set both rcode 16 and a message.
    for (int32_t count : {40000, 32768, -1}) {
        DICAPGetSortColField(cv_, &rcode_, 77, "DREXWDB", "R4001", count, items, msgId_, msgText_);
        EXPECT_EQ(rcode_, 16) << count;
        EXPECT_STRNE(msgText_, "") << count;
    }
    const std::string item1 = Le32(1) + Le32(2) + Field("NAME1", 20) + std::string(256, '\0');
    const std::string item2 = Le32(3) + Le32(4) + Field("NAME2", 20) + std::string(256, '\0');
    // The size is 412 + 284 = 696 for count 0 and grows by 284 for each item, because the request
    // carries one zero item more than the count says.
    const std::vector<std::string> expected = {
        RequestBlock(1702, 696, {{324, Key() + Le32(0)}}),
        RequestBlock(1702, 696 + 568, {{324, Key() + Le32(2) + item1 + item2}}),
        RequestBlock(1702, 696 + 284, {{324, Key() + Le32(1) + item1}}),
    };
    EXPECT_EQ(DictionaryBlocks(), expected) << "nothing sent for refused counts";
    // Comes after the comparison of the sent blocks, so this failing call has no part in it. The
    // segment failure must come back as rcode 16 with the memory text.
    FailSegmentCall(1);
    DICAPGetSortColField(cv_, &rcode_, 77, "DREXWDB", "R4001", 1, items, msgId_, msgText_);
    EXPECT_EQ(rcode_, 16);
    EXPECT_EQ(std::string(msgText_), kMemoryText);
    const std::string trace = NewTrace();
    EXPECT_NE(trace.find("<<VWGTSRFL> start.\n"), std::string::npos) << trace;
    EXPECT_NE(trace.find("<<VWGTSRFL>> end. rcode=16\n"), std::string::npos) << trace;
}

} // namespace
} // namespace lumvw::testing
