// The remaining dictionary lists of CQDEIDictionaryInfo over loopback against the peer: the members
// of a group (804), the display columns of a control point (1301) and of an all-value column
// (3252), the time display columns (1314), the all-value column's definition (3255), the schemas
// of a resource (2258) and the date-aggregation check (3269), with their MFC forms, refusals and
// failures.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "access_test_support.h"
#include "all_value_column.h"
#include "serveraccess/dictionaryinfo.h"

namespace lumi::testing {
namespace {

using IdList = CQDEIDictionaryInfo::IdList;
using FlagList = CQDEIDictionaryInfo::FlagList;
using ShortList = CQDEIDictionaryInfo::ShortList;
using StringList = CQDEIDictionaryInfo::StringList;
using UintList = CQDEIDictionaryInfo::UintList;

// These codes serve twice in each test: an AnswerRule scripts the peer's replies for a code, and
// BlocksOf(code) gives back the requests that arrived under it, so both sides of a call are
// checked.
constexpr uint16_t kViewOp = 804;
constexpr uint16_t kDisplayOp = 1301;
constexpr uint16_t kAllValueDisplayOp = 3252;
constexpr uint16_t kTimeOp = 1314;
constexpr uint16_t kAllValueInfoOp = 3255;
constexpr uint16_t kSchemaListOp = 2258;
constexpr uint16_t kDateAggOp = 3269;

// A list answer of the display-column family: the count at 324, the records from 328.
AnswerRule& CountedAnswer(AnswerRule& rule, const std::vector<std::string>& records, int64_t count = -1) {
    // The records are joined before the answer is declared, because the answer's length depends on
    // them: two 60-byte records give 328 + 120 = 448.
    std::string bytes;
    for (const auto& r : records)
        bytes += r;
    // A negative count means the true number of records. A caller can pass a larger one to
    // announce records that do not follow, such as 3 with two records, while the length still
    // covers the two.
    rule.Answer(static_cast<uint32_t>(328 + bytes.size()))
        .U32(324, static_cast<uint32_t>(count < 0 ? records.size() : count));
    // An empty list still gets its 328-byte answer with count 0; there are just no record bytes to
    // place.
    if (!bytes.empty())
        rule.Bytes(328, bytes);
    return rule;
}

// One client object serves all the calls of a test, so a later call runs on whatever state an
// earlier one left. The connection handle and the message register come from AccessTest.
class DictionaryListsTest : public AccessTest {
protected:
    CQDEIDictionaryInfo info_;
};

// ---- group members ------------------------------------------------------------------------------

// One view record in a 732-byte slot. A group (kind code 1) is the short record the dictionary
// sends for it; `omit` is written at the omit mark's place in either form.
struct Member {
    // The id is the one field without a default, and it must stay first: Member{403} sets it, and
    // the default name below is built from it.
    uint32_t id;
    // The defaults describe an ordinary point of dictionary 1 that is not omitted, so a test sets
    // just the fields it is about.
    uint32_t kind = 2, dictionary = 1, marker = 0, dataType = 1, serverType = 1, omit = 0;
    // The default name follows the id, so id 404 is expected back as "P404".
    std::string name = "P" + std::to_string(id);
};
std::string MemberRecord(const Member& m) {
    // The slot starts as zeros, so whatever a form does not write reads as 0.
    std::string r(732, '\0');
    // Dictionary and kind share one number, the kind in the last decimal digit: dictionary 2 and
    // kind 3 give 23. A kind above 9 would spill into the dictionary part.
    r = Put32(r, 0, m.dictionary * 10 + m.kind);
    r = Put32(r, 4, m.id);
    // The short form has a 48-byte name and leaves out marker, data type and server type. Values
    // set for those on a group Member never reach the record, which is why a group row is expected
    // with type 0 although dataType defaults to 1.
    if (m.kind == 1) {
        r.replace(8, 48, Field(m.name, 48));
    } else {
        // The replacement is as long as the range it replaces, which keeps the slot at 732 bytes
        // and the later offsets in place.
        r.replace(8, 52, Field(m.name, 52));
        r = Put32(r, 380, m.marker);
        r = Put32(r, 384, m.dataType);
        r = Put32(r, 388, m.serverType);
    }
    return Put32(r, 664, m.omit);
}
// The view list's chain: the list's count at 34, the stride at 38, per block its records at 312.
AnswerRule& MemberAnswer(AnswerRule& rule, const std::vector<std::vector<Member>>& blocks) {
    // The total is summed before any block is written, since each block's header carries the count
    // of the whole list and not its own.
    int16_t all = 0;
    for (const auto& b : blocks)
        all = static_cast<int16_t>(all + b.size());
    for (const auto& block : blocks) {
        std::string bytes;
        for (const Member& m : block)
            bytes += MemberRecord(m);
        // A block is as long as its header and records together: two members give 324 + 2 * 732 =
        // 1788. The stride at 38 must equal the slot size in MemberRecord.
        rule.Block(static_cast<uint32_t>(324 + bytes.size())).I16(40, 0).I16(34, all).I16(38, 732);
        // The count at 312 is for this block alone. With four members in two blocks it is 2 in
        // each, while the one at 34 is 4 in both.
        rule.I16(312, static_cast<int16_t>(block.size())).Bytes(324, bytes);
    }
    return rule;
}

// Holds the eight parallel output lists of one GetAdminPoint call; a row is the same index in each
// of them.
struct MemberRows {
    StringList names;
    FlagList icons, markers, recordDates;
    IdList ids, types, dictionary;
    ShortList kinds;
    MemberRows() {
        // Three lists start with an entry that no answer contains, so a call that appended instead
        // of emptying first would fail the comparisons.
        names.Add(LUMCString("stale"));
        ids.Add(99);
        kinds.Add(99);
    }
    // The order of the pointers is that of GetAdminPoint and differs from the order of the fields
    // above. Several lists share a type, so a swap would compile and show up only as wrong values.
    int Call(CQDEIDictionaryInfo& info, void* cv, CQDEDRegisterMessage* m, uint32_t group) {
        return info.GetAdminPoint(cv, m, group, &names, &icons, &ids, &markers, &types, &kinds, &dictionary,
                                  &recordDates);
    }
    // Gives all eight sizes at once, so a failing comparison shows which list kept rows.
    std::vector<int> Sizes() const {
        return {names.GetSize(), icons.GetSize(), ids.GetSize(),        markers.GetSize(),
                types.GetSize(), kinds.GetSize(), dictionary.GetSize(), recordDates.GetSize()};
    }
};

TEST_F(DictionaryListsTest, GroupMembersAreListedWithTheirAttributesAndOmittedPointsLeft) {
    Member group{401};
    group.kind = 1;
    group.omit = 1; // a group is listed whatever its omit mark
    group.name = "AREA";
    Member shop{402};
    // Data type 28 is the case that sets the record-date flag. This point is expected back as type
    // 2 with record date 1, while the city, sent as data type 2, gives type 2 with record date 0.
    shop.marker = 1;
    shop.dataType = 28;
    shop.serverType = 7;
    shop.name = "SHOP";
    // The omitted point opens the second block, so skipping it must not end the walk: P404 behind
    // it still has to be listed.
    Member omitted{403};
    omitted.omit = 1;
    Member city{404};
    // Kind 3 with dictionary 2 goes out as 23 and has to be split again into icon 2 and dictionary
    // 2.
    city.kind = 3;
    city.dictionary = 2;
    city.dataType = 2;
    city.serverType = 2;
    AnswerRule view("members", kViewOp);
    // Two blocks make the client follow the chain; reading just the first would lose the city.
    MemberAnswer(view, {{group, shop}, {omitted, city}}).Then();
    view.Answer(400).ServerError(8, "LUM0008E", "no such group");
    StartServer(view.str());
    // The baseline is taken once the server runs. The same number after the call shows that the
    // call gave back the segments it used.
    const uint64_t live = LiveSegments();

    MemberRows rows;
    ASSERT_EQ(rows.Call(info_, cv(), &messages_, 0), 1) << Message();
    EXPECT_EQ(Texts(rows.names), (std::vector<std::string>{"AREA", "SHOP", "P404"}));
    EXPECT_EQ(Values(rows.ids), (std::vector<unsigned long>{401, 402, 404}));
    // The icon does not follow the kind's number: kind 1 gives 1, kind 2 gives 3 and kind 3 gives
    // 2.
    EXPECT_EQ(Values(rows.icons), (std::vector<unsigned long>{1, 3, 2}));
    EXPECT_EQ(Values(rows.markers), (std::vector<unsigned long>{0, 1, 0})) << "a group row holds marker 0";
    EXPECT_EQ(Values(rows.types), (std::vector<unsigned long>{0, 2, 2}));
    EXPECT_EQ(Values(rows.kinds), (std::vector<unsigned long>{10, 6, 3})) << "a group row holds point type 10";
    EXPECT_EQ(Values(rows.dictionary), (std::vector<unsigned long>{1, 1, 2}));
    EXPECT_EQ(Values(rows.recordDates), (std::vector<unsigned long>{0, 1, 0}));
    EXPECT_EQ(LiveSegments(), live);
    EXPECT_EQ(Message(), "");

    CStringArray names;
    CUIntArray icons, markers, recordDates;
    CDWordArray ids, types, dictionary;
    CWordArray kinds;
    // The stale entry makes the empty result below meaningful, since a call that left the arrays
    // alone would keep it.
    names.Add("stale");
    // This call takes the second scripted answer, the server error.
    EXPECT_EQ(info_.GetAdminPoint(cv(), &messages_, 7, &names, &icons, &ids, &markers, &types, &kinds, &dictionary,
                                  &recordDates),
              0);
    EXPECT_EQ(names.GetSize() + icons.GetSize() + ids.GetSize() + markers.GetSize() + types.GetSize() +
                  kinds.GetSize() + dictionary.GetSize() + recordDates.GetSize(),
              0)
        << "the MFC form empties first and fills only on 1";
    EXPECT_EQ(Message(), "LUM0008E\nno such group");
    // Exactly two requests are expected, so neither call may send anything extra.
    EXPECT_EQ(BlocksOf(kViewOp), (std::vector<std::string>{RequestBlock(kViewOp, 336, {{328, Le32(1)}}),
                                                           RequestBlock(kViewOp, 336, {{328, Le32(7)}})}))
        << "group 0 is asked as group 1";
}

TEST_F(DictionaryListsTest, AFailingMemberListLeavesEightEmptyLists) {
    AnswerRule view("members", kViewOp);
    view.Answer(400).ServerError(8, "LUM0008E", "no such group");
    StartServer(view.str());
    // The constructor has already put stale entries in three of the lists, so eight zeros mean
    // that the failure path empties them too.
    MemberRows rows;
    EXPECT_EQ(rows.Call(info_, cv(), &messages_, 3), 0);
    EXPECT_EQ(rows.Sizes(), std::vector<int>(8, 0));
    EXPECT_EQ(Message(), "LUM0008E\nno such group");
}

// ---- display columns ----------------------------------------------------------------------------

// A 64-byte display record: id, attribute, heading length and heading.
std::string DisplayRecord(uint32_t id, uint32_t attribute, const std::string& heading) {
    // The fixed part takes 4 + 4 + 2 = 10 bytes, which leaves 54 for the heading.
    std::string s = Le32(id) + Le32(attribute) + Le16(static_cast<uint16_t>(heading.size())) + heading;
    // Pads a short heading to the record size. A heading over 54 characters would be cut here
    // while its length field kept the full number, so callers must stay within 54.
    s.resize(64, '\0');
    return s;
}
// A 60-byte all-value display record: id, name (52), attribute.
std::string AllValueDisplayRecord(uint32_t id, const std::string& name, uint32_t attribute) {
    // The fields add up to 4 + 52 + 4 = 60 bytes, with the attribute last, unlike the display
    // record above, which has it second.
    return Le32(id) + Field(name, 52) + Le32(attribute);
}

// The kind of a row depends on its id and on whether any record of the list has attribute 1. If
// one has, ids 0, 1 and 5 give 1, 2 and 3; if none has, they give 2, 3 and 3.
TEST_F(DictionaryListsTest, DisplayKindsFollowTheWholeList) {
    struct Case {
        const char* what;
        std::vector<uint32_t> attributes; // of ids 0, 1, 5
        std::vector<unsigned long> kinds;
    };
    // The second case is the telling one: the attribute arrives with the last record, yet the
    // first row must already be 1. Kinds assigned while the records are being read would come out
    // wrong.
    const std::vector<Case> cases = {
        {"one record with the attribute", {0, 1, 0}, {1, 2, 3}},
        {"the attribute on the last record", {0, 0, 1}, {1, 2, 3}},
        {"no record with the attribute", {0, 0, 0}, {2, 3, 3}},
        {"an attribute other than 1", {2, 2, 2}, {2, 3, 3}},
    };
    AnswerRule display("display", kDisplayOp);
    // One answer is queued per case in the order of the table, and the loop below must ask in the
    // same order. The third heading has 54 characters and fills its record to the last byte.
    for (const Case& c : cases)
        CountedAnswer(display, {DisplayRecord(0, c.attributes[0], "CODE"), DisplayRecord(1, c.attributes[1], "NAME"),
                                DisplayRecord(5, c.attributes[2], std::string(54, 'H'))})
            .Then();
    display.Answer(400).ServerError(8, "LUM0008E", "no such point");
    StartServer(display.str());
    for (const Case& c : cases) {
        StringList names;
        FlagList kinds;
        IdList ids;
        ASSERT_EQ(info_.GetDispCol(cv(), &messages_, 31, &names, &kinds, &ids), 1) << c.what << ": " << Message();
        EXPECT_EQ(Values(kinds), c.kinds) << c.what;
        EXPECT_EQ(Values(ids), (std::vector<unsigned long>{0, 1, 5})) << c.what;
        EXPECT_EQ(Texts(names), (std::vector<std::string>{"CODE", "NAME", std::string(54, 'H')})) << c.what;
    }
    CStringArray names;
    CUIntArray kinds;
    CDWordArray ids;
    // The MFC form is called once the case answers are used up, so it meets the error and must
    // drop this entry.
    names.Add("stale");
    EXPECT_EQ(info_.GetDispCol(cv(), &messages_, 31, &names, &kinds, &ids), 0);
    EXPECT_EQ(names.GetSize() + kinds.GetSize() + ids.GetSize(), 0);
    EXPECT_EQ(Message(), "LUM0008E\nno such point");
    EXPECT_EQ(BlocksOf(kDisplayOp).at(0), RequestBlock(kDisplayOp, 328, {{324, Le32(31)}}));
}

TEST_F(DictionaryListsTest, AllValueDisplayColumnsSendTheSplitTable) {
    AnswerRule display("allvalue", kAllValueDisplayOp);
    // Attribute 1 on id 0 makes the kinds 1 and 2, the same rule as for the display columns of a
    // control point.
    const std::string records = AllValueDisplayRecord(0, "SHOP_ID", 1) + AllValueDisplayRecord(1, "SHOP_NAME", 0);
    for (int i = 0; i < 2; ++i)
        display.Answer(328 + static_cast<uint32_t>(records.size())).U32(324, 2).Bytes(328, records).Then();
    display.Answer(400).ServerError(8, "LUM0008E", "no such column");
    StartServer(display.str());
    StringList names;
    FlagList kinds;
    IdList ids;
    ASSERT_EQ(info_.GetDispColDataAllValue(cv(), &messages_, 30, "SALES", "SHOP_ID", &names, &kinds, &ids), 1)
        << Message();
    EXPECT_EQ(Texts(names), (std::vector<std::string>{"SHOP_ID", "SHOP_NAME"}));
    EXPECT_EQ(Values(kinds), (std::vector<unsigned long>{1, 2}));
    // The name is divided at the full stop into schema S1 and table T1, as the second expected
    // request shows.
    ASSERT_EQ(info_.GetDispColDataAllValue(cv(), &messages_, 30, "S1.T1", "C1", &names, &kinds, &ids), 1);
    // The lists still hold the rows of the last success plus this entry, and the failure has to
    // clear them all.
    names.Add(LUMCString("stale"));
    EXPECT_EQ(info_.GetDispColDataAllValue(cv(), &messages_, 30, "S1.T1", "C1", &names, &kinds, &ids), 0);
    EXPECT_EQ(names.GetSize() + kinds.GetSize() + ids.GetSize(), 0);
    EXPECT_EQ(Message(), "LUM0008E\nno such column");

    // Refused before anything is sent.
    const std::string longPart(40, 'S');
    EXPECT_EQ(info_.GetDispColDataAllValue(cv(), &messages_, 30, (longPart + ".T").c_str(), "C", &names, &kinds, &ids),
              0);
    EXPECT_EQ(
        info_.GetDispColDataAllValue(cv(), &messages_, 30, "S.T", std::string(80, 'C').c_str(), &names, &kinds, &ids),
        0);
    // The key takes 4 + 40 + 40 + 80 = 164 bytes, which from offset 324 gives the request length
    // of 488.
    const auto key = [](const std::string& schema, const std::string& table, const std::string& column) {
        return Le32(30) + Field(schema, 40) + Field(table, 40) + Field(column, 80);
    };
    // Three requests for five calls: the two with overlong names do not appear.
    EXPECT_EQ(BlocksOf(kAllValueDisplayOp),
              (std::vector<std::string>{RequestBlock(kAllValueDisplayOp, 488, {{324, key("SALES", "", "SHOP_ID")}}),
                                        RequestBlock(kAllValueDisplayOp, 488, {{324, key("S1", "T1", "C1")}}),
                                        RequestBlock(kAllValueDisplayOp, 488, {{324, key("S1", "T1", "C1")}})}))
        << "without a full stop the whole name is the schema";
}

// ---- time display columns -----------------------------------------------------------------------

std::string TimeRecord(uint32_t unitCode, const std::string& name, uint32_t number) {
    // Sixty bytes again, but the first word is a unit code and the last a number that is handed
    // out as it came.
    return Le32(unitCode) + Field(name, 52) + Le32(number);
}

TEST_F(DictionaryListsTest, TimeDisplayColumnsRepeatTheRecordCountAndAFailureEmptiesThem) {
    AnswerRule time("time", kTimeOp);
    CountedAnswer(time, {TimeRecord(5, "WEEK", 55), TimeRecord(6, "SHIFT", 66)}).Then();
    // The answer announces three records while its 448 bytes hold two, so the failure comes after
    // two good rows have been read.
    CountedAnswer(time, {TimeRecord(5, "WEEK", 55), TimeRecord(6, "SHIFT", 66)}, 3).Then(); // fails at the third
    CountedAnswer(time, {TimeRecord(5, "WEEK", 55), TimeRecord(6, "SHIFT", 66)}, 3);
    StartServer(time.str());
    const uint64_t live = LiveSegments();
    StringList names;
    FlagList numbers;
    IdList codes, counts;
    ASSERT_EQ(info_.GetDispColTime(cv(), &messages_, 301, &names, &numbers, &codes, &counts), 1) << Message();
    EXPECT_EQ(Texts(names), (std::vector<std::string>{"WEEK", "SHIFT"}));
    EXPECT_EQ(Values(numbers), (std::vector<unsigned long>{55, 66}));
    EXPECT_EQ(Values(codes), (std::vector<unsigned long>{5, 6}));
    // The fourth list holds the record count once per row: two records give 2 and 2.
    EXPECT_EQ(Values(counts), (std::vector<unsigned long>{2, 2}));

    // The lists still hold the two rows of the first call, so zero sizes show that neither those
    // nor the rows read before the failure survive.
    EXPECT_EQ(info_.GetDispColTime(cv(), &messages_, 301, &names, &numbers, &codes, &counts), 0);
    EXPECT_EQ(names.GetSize() + numbers.GetSize() + codes.GetSize() + counts.GetSize(), 0);
    // The peer sends no error text here, so the message has to come from the client itself; its
    // wording is left open.
    EXPECT_NE(Message(), "");
    EXPECT_EQ(LiveSegments(), live);

    CStringArray mfcNames;
    CUIntArray mfcNumbers;
    CDWordArray mfcCodes, mfcCounts;
    mfcNames.Add("stale");
    EXPECT_EQ(info_.GetDispColTime(cv(), &messages_, 301, &mfcNames, &mfcNumbers, &mfcCodes, &mfcCounts), 0);
    EXPECT_EQ(mfcNames.GetSize() + mfcNumbers.GetSize() + mfcCodes.GetSize() + mfcCounts.GetSize(), 0);
    EXPECT_EQ(BlocksOf(kTimeOp).at(0), RequestBlock(kTimeOp, 328, {{324, Le32(301)}}));
}

// ---- all-value columns --------------------------------------------------------------------------

TEST_F(DictionaryListsTest, AllValueColumnDefinitionIsWrittenOnlyOnSuccess) {
    AnswerRule info("allvalueinfo", kAllValueInfoOp);
    // The four answers are used in order by the four calls that get as far as sending. The length
    // 380 is 328 plus the 52-byte name.
    info.Answer(380).U32(324, 28).FText(328, 52, "all shops").Then();
    info.Answer(380).U32(324, 1).FText(328, 52, "all codes").Then();
    info.Answer(400).ServerError(4, "LUM0004E", "no such column").Then();
    info.Answer(400).ServerError(4, "LUM0004E", "no such column");
    StartServer(info.str());

    uint32_t id = 0;
    LUMCString route;
    ASSERT_EQ(info_.GetDataAllValueID(cv(), &messages_, "S1.T1", "REL", "C1", &id, &route), 1) << Message();
    EXPECT_EQ(id, 30u);
    // The route is made from the second and third names, joined by a full stop.
    EXPECT_STREQ(route, "REL.C1");

    // The outputs start at values that differ from the expected ones, so one that was not written
    // is noticed.
    int32_t dictionary = -1, dataType = -1, recordDate = -1;
    int marker = -1;
    unsigned short pointType = 0;
    LUMCString name;
    // The table name has no full stop here, so the request carries S1 as the schema and an empty
    // table.
    ASSERT_EQ(info_.GetDataAllValueInfo(cv(), &messages_, "S1", "REL", "C2", &id, &route, &dictionary, &name, &marker,
                                        &dataType, &pointType, &recordDate),
              1)
        << Message();
    EXPECT_STREQ(route, "REL.C2");
    EXPECT_STREQ(name, "all codes");
    EXPECT_EQ(dictionary, 1);
    EXPECT_EQ(marker, 1);
    // Data type code 1 comes back as type 1 without a record date; the test after this one has
    // code 28, which gives type 2 with one.
    EXPECT_EQ(dataType, 1);
    EXPECT_EQ(pointType, 4);
    EXPECT_EQ(recordDate, 0);

    // A failure touches no output; the MFC form assigns its strings only on 1.
    id = 77;
    route = "kept";
    EXPECT_EQ(info_.GetDataAllValueID(cv(), &messages_, "S1.T1", "REL", "C3", &id, &route), 0);
    EXPECT_EQ(id, 77u);
    EXPECT_STREQ(route, "kept");
    CString mfcRoute("kept"), mfcName("kept");
    dictionary = 9;
    EXPECT_EQ(info_.GetDataAllValueInfo(cv(), &messages_, "S1.T1", "REL", "C4", &id, &mfcRoute, &dictionary, &mfcName,
                                        &marker, &dataType, &pointType, &recordDate),
              0);
    EXPECT_STREQ(mfcRoute, "kept");
    EXPECT_STREQ(mfcName, "kept");
    EXPECT_EQ(dictionary, 9);
    EXPECT_EQ(Message(), "LUM0004E\nno such column");

    // Names that do not fit their fields are refused before anything is sent.
    EXPECT_EQ(info_.GetDataAllValueID(cv(), &messages_, "S1.T1", std::string(80, 'R').c_str(), "C", &id, &route), 0);
    EXPECT_EQ(info_.GetDataAllValueID(cv(), &messages_, "S1.T1", "REL", std::string(40, 'C').c_str(), &id, &route), 0);
    const auto sent = BlocksOf(kAllValueInfoOp);
    // Six calls were made and four requests are expected, which proves that the two refusals sent
    // nothing.
    ASSERT_EQ(sent.size(), 4u);
    // The names fill 40 + 40 + 80 + 40 = 200 bytes from 324, hence the length of 524.
    EXPECT_EQ(sent[0], RequestBlock(kAllValueInfoOp, 524,
                                    {{324, Field("S1", 40) + Field("T1", 40) + Field("REL", 80) + Field("C1", 40)}}));
    EXPECT_EQ(sent[1], RequestBlock(kAllValueInfoOp, 524,
                                    {{324, Field("S1", 40) + Field("", 40) + Field("REL", 80) + Field("C2", 40)}}));
}

TEST_F(DictionaryListsTest, AllValueColumnOfADataTypeCode28CarriesTheRecordDate) {
    // The answer sets just the data type code. The name is left out, so the test makes no check on
    // it.
    StartServer(AnswerRule("allvalueinfo", kAllValueInfoOp).Answer(380).U32(324, 28).str());
    uint32_t id = 0;
    CString route, name;
    int32_t dictionary = -1, dataType = -1, recordDate = -1;
    int marker = -1;
    unsigned short pointType = 0;
    ASSERT_EQ(info_.GetDataAllValueInfo(cv(), &messages_, "S1.T1", "REL", "C1", &id, &route, &dictionary, &name,
                                        &marker, &dataType, &pointType, &recordDate),
              1)
        << Message();
    EXPECT_STREQ(route, "REL.C1");
    EXPECT_EQ(dataType, 2);
    EXPECT_EQ(recordDate, 1);
}

// The dictionary client names every all-value column dictionary type 1, so the other values are
// shown on the store itself.
TEST(AllValueDictionaryTypeTest, OnlyTheDictionarysTypesAreStored) {
    // The word starts at -7, which is none of the received values, so -7 in the second column
    // means that the store left it alone. Received 5, 0 and -1 must not change it.
    const struct { int32_t received, stored; } cases[] = {{1, 1}, {2, 2}, {5, -7}, {0, -7}, {-1, -7}};
    for (const auto& c : cases) {
        int32_t word = -7;
        StoreAllValueDictionaryType(c.received, &word);
        EXPECT_EQ(word, c.stored) << c.received;
    }
}

// ---- schemas ------------------------------------------------------------------------------------

std::string SchemaRecord(const std::string& alias, const std::string& name, const std::string& third,
                         const std::string& comment) {
    // The fields add up to 4 + 40 + 40 + 260 + 260 + 20 = 624, the stride given with each schema
    // answer; a change to one has to be made to the other.
    return Le32(1) + Field(alias, 40) + Field(name, 40) + Field(third, 260) + Field(comment, 260) +
           std::string(20, '\0');
}

TEST_F(DictionaryListsTest, SchemaListGivesTheSecondTextAsTheSchemaAndKeepsRowsOfAFailure) {
    AnswerRule list("schemas", kSchemaListOp);
    const std::vector<std::string> two = {SchemaRecord("AL1", "SCH1", "t1", "c1"),
                                          SchemaRecord("AL2", "SCH2", "t2", "c2")};
    // One record in each of two blocks, so the success case also crosses a block boundary.
    list.Form1({{two[0]}, {two[1]}}, 624).Then();
    // Two records, then a block whose records do not lie inside it.
    for (int i = 0; i < 2; ++i) {
        // The broken answer is queued twice, once for each form of the call.
        list.Form1({two}, 624);
        // This block is 324 bytes long but claims one 624-byte record, which would end at 948. The
        // client has to notice that before reading it.
        list.Block(324).I16(40, 0).I16(38, 624).I16(312, 1).Then();
    }
    list.Form1({two}, 624);
    StartServer(list.str());
    const uint64_t live = LiveSegments();

    StringList names, aliases, thirds, comments;
    names.Add(LUMCString("stale"));
    ASSERT_EQ(info_.GetSchemaList(cv(), &messages_, 99, LUMCString("RES1"), 3, &names, &aliases, &thirds, &comments), 1)
        << Message();
    // The lists are ordered by meaning, not by record layout: names come from the second text of a
    // record and aliases from the first.
    EXPECT_EQ(Texts(names), (std::vector<std::string>{"SCH1", "SCH2"}));
    EXPECT_EQ(Texts(aliases), (std::vector<std::string>{"AL1", "AL2"}));
    EXPECT_EQ(Texts(thirds), (std::vector<std::string>{"t1", "t2"}));
    EXPECT_EQ(Texts(comments), (std::vector<std::string>{"c1", "c2"}));

    EXPECT_EQ(info_.GetSchemaList(cv(), &messages_, 0, LUMCString("RES1"), 3, &names, &aliases, &thirds, &comments), 0);
    // Two rows and not four: the call does not add to the rows of the one before.
    EXPECT_EQ(Texts(names), (std::vector<std::string>{"SCH1", "SCH2"})) << "the rows before the failure stay";
    // Three lists with two rows each.
    EXPECT_EQ(aliases.GetSize() + thirds.GetSize() + comments.GetSize(), 6);
    EXPECT_NE(Message(), "");
    EXPECT_EQ(LiveSegments(), live);

    // The MFC form leaves the caller's arrays after a failure and holds exactly the rows after success.
    CStringArray mfc[4];
    // Three marks against two rows: a success that overwrote entries in place would leave "m3" at
    // the end.
    for (CStringArray& a : mfc)
        for (const char* mark : {"m1", "m2", "m3"})
            a.Add(mark);
    EXPECT_EQ(info_.GetSchemaList(cv(), &messages_, 0, CString("RES1"), 3, &mfc[0], &mfc[1], &mfc[2], &mfc[3]), 0);
    for (const CStringArray& a : mfc)
        EXPECT_EQ(Texts(a), (std::vector<std::string>{"m1", "m2", "m3"}));
    ASSERT_EQ(info_.GetSchemaList(cv(), &messages_, 0, CString("RES1"), 3, &mfc[0], &mfc[1], &mfc[2], &mfc[3]), 1);
    EXPECT_EQ(Texts(mfc[0]), (std::vector<std::string>{"SCH1", "SCH2"}));
    EXPECT_EQ(Texts(mfc[3]), (std::vector<std::string>{"c1", "c2"}));

    // A resource name of 131 characters fits its field; one of 132 is refused before anything is sent.
    const size_t sent = BlocksOf(kSchemaListOp).size();
    EXPECT_EQ(info_.GetSchemaList(cv(), &messages_, 0, LUMCString(std::string(132, 'R')), 3, &names, &aliases, &thirds,
                                  &comments),
              0);
    EXPECT_EQ(BlocksOf(kSchemaListOp).size(), sent);
    // This is the request of the first call, which passed 99, yet the word at 324 is 1. The calls
    // that pass 0 expect 1 as well, so that argument is not what is sent; the 3 at 328 is the
    // caller's.
    EXPECT_EQ(BlocksOf(kSchemaListOp).at(0),
              RequestBlock(kSchemaListOp, 468, {{324, Le32(1)}, {328, Le32(3)}, {332, "RES1"}}));
}

TEST_F(DictionaryListsTest, SchemaListTakesAResourceNameOf131Characters) {
    StartServer(AnswerRule("schemas", kSchemaListOp).Form1({{SchemaRecord("A", "S", "", "")}}, 624).str());
    StringList names, aliases, thirds, comments;
    // The longest name that is accepted, and the request must carry all 131 characters.
    const std::string name(131, 'R');
    ASSERT_EQ(info_.GetSchemaList(cv(), &messages_, 0, LUMCString(name), 1, &names, &aliases, &thirds, &comments), 1)
        << Message();
    EXPECT_EQ(BlocksOf(kSchemaListOp).at(0),
              RequestBlock(kSchemaListOp, 468, {{324, Le32(1)}, {328, Le32(1)}, {332, name}}));
}

// ---- date aggregation ---------------------------------------------------------------------------

std::string DateAggColumn(uint32_t id, const std::string& route, uint32_t result) {
    // A column takes 4 + 80 + 4 = 88 bytes, so three take the 264 used in the lengths below. The
    // same layout serves the request and the answer.
    return Le32(id) + Field(route, 80) + Le32(result);
}

// Keeps the inputs of one EvalDateAgg call together, so the same call can be repeated or one field
// changed before it.
struct DateAggInput {
    LUMCString schema{"S1"}, table{"T1"};
    UintList values, units;
    IdList ids;
    StringList routes;
    // The four lists are filled independently and their lengths are not compared, which lets a
    // test build the mismatched inputs that the client must refuse.
    DateAggInput(std::vector<unsigned> itemValues, std::vector<unsigned> unitCodes, std::vector<unsigned long> pointIds,
                 std::vector<std::string> pointRoutes) {
        for (unsigned v : itemValues)
            values.Add(v);
        for (unsigned u : unitCodes)
            units.Add(u);
        for (unsigned long id : pointIds)
            ids.Add(id);
        for (const std::string& r : pointRoutes)
            routes.Add(LUMCString(r.c_str()));
    }
    int Call(CQDEIDictionaryInfo& info, void* cv, CQDEDRegisterMessage* m, int* evaluable) {
        return info.EvalDateAgg(cv, m, evaluable, schema, table, values, units, ids, routes);
    }
};

TEST_F(DictionaryListsTest, DateAggregationIsEvaluableUnlessTheServerRefusesAPoint) {
    AnswerRule agg("dateagg", kDateAggOp);
    // For a request without points the answer has no columns, so nothing can count as refused.
    agg.Answer(324).Then();
    // The results are 1, 0 and 1. A single 0 makes the whole evaluation 0, even though the last
    // point is accepted.
    const std::string three = DateAggColumn(11, "R1", 1) + DateAggColumn(12, "R2", 0) + DateAggColumn(13, "R3", 1);
    agg.Answer(324 + 264).Bytes(324, three).Then();
    agg.Answer(400).ServerError(8, "LUM0008E", "no such table");
    StartServer(agg.str());
    const uint64_t live = LiveSegments();

    int evaluable = -1;
    DateAggInput none({12}, {4}, {}, {});
    ASSERT_EQ(none.Call(info_, cv(), &messages_, &evaluable), 1) << Message();
    EXPECT_EQ(evaluable, 1) << "no control point: evaluable";

    // Two item values come with three unit codes, which is allowed: the surplus 9 is ignored. The
    // last route has 79 characters, the longest accepted.
    DateAggInput points({12, 1}, {4, 1, 9}, {11, 12, 13}, {"R1", "R2", std::string(79, 'r')});
    ASSERT_EQ(points.Call(info_, cv(), &messages_, &evaluable), 1) << Message();
    EXPECT_EQ(evaluable, 0) << "the second point refused";

    // A value that is neither 0 nor 1 shows whether the failing call wrote to the output.
    evaluable = 5;
    EXPECT_EQ(points.Call(info_, cv(), &messages_, &evaluable), 0);
    EXPECT_EQ(evaluable, 5) << "untouched on failure";
    EXPECT_EQ(Message(), "LUM0008E\nno such table");
    EXPECT_EQ(LiveSegments(), live);

    // The MFC form converts its inputs only.
    CString schema("S1"), table("T1");
    CUIntArray values, units;
    CDWordArray ids;
    CStringArray routes;
    // One item value and no unit code at all, so the call is refused and does not appear among the
    // three requests below.
    values.Add(3);
    EXPECT_EQ(info_.EvalDateAgg(cv(), &messages_, &evaluable, schema, table, values, units, ids, routes), 0)
        << "a unit code short";

    const auto sent = BlocksOf(kDateAggOp);
    ASSERT_EQ(sent.size(), 3u);
    const std::string head = Field("S1", 40) + Field("T1", 40);
    // After the names come the number of item values, the number of points and then the pairs.
    // These bytes end at 324 + 80 + 8 + 8 = 420, and the request is 8 bytes longer than that.
    EXPECT_EQ(sent[0], RequestBlock(kDateAggOp, 420 + 8, {{324, head + Le32(1) + Le32(0) + Le32(12) + Le32(4)}}));
    // The columns sent repeat the ids and routes of the input, not those of the scripted answer,
    // which has "R3" for the third.
    const std::string columns =
        DateAggColumn(11, "R1", 0) + DateAggColumn(12, "R2", 0) + DateAggColumn(13, std::string(79, 'r'), 0);
    // Item values and unit codes are interleaved, 12 with 4 and then 1 with 1, followed by the
    // columns. The length is 420 + 16 + 264 = 700.
    EXPECT_EQ(sent[1],
              RequestBlock(kDateAggOp, 420 + 16 + 264,
                           {{324, head + Le32(2) + Le32(3) + Le32(12) + Le32(4) + Le32(1) + Le32(1) + columns}}))
        << "the unit codes beyond the item values are not sent; the results go as 0";
}

TEST_F(DictionaryListsTest, DateAggregationRefusesInputsItCannotSend) {
    // No answers are scripted, because none of these calls may reach the peer.
    StartServer();
    struct Case {
        const char* what;
        DateAggInput input;
    };
    // In the first case the first route is fine and the second is one character too long, so the
    // routes after the first have to be checked as well before anything is sent.
    Case cases[] = {
        {"a route over 79 characters", DateAggInput({}, {}, {1, 2}, {"R", std::string(80, 'r')})},
        {"fewer unit codes than item values", DateAggInput({1, 2}, {4}, {}, {})},
        {"fewer routes than point ids", DateAggInput({}, {}, {1, 2}, {"R"})},
    };
    for (Case& c : cases) {
        int evaluable = -1;
        EXPECT_EQ(c.input.Call(info_, cv(), &messages_, &evaluable), 0) << c.what;
        EXPECT_EQ(evaluable, -1) << c.what;
    }
    DateAggInput longSchema({}, {}, {}, {});
    // Forty characters, the size of the schema field, are one too many here as in the other calls.
    longSchema.schema = std::string(40, 'S').c_str();
    int evaluable = -1;
    EXPECT_EQ(longSchema.Call(info_, cv(), &messages_, &evaluable), 0);
    // Checked once at the end, this covers the three table cases and the long schema together.
    EXPECT_TRUE(BlocksOf(kDateAggOp).empty());
    // A refused input is reported by the return value alone; no message is registered.
    EXPECT_EQ(Message(), "");
}

} // namespace
} // namespace lumi::testing
