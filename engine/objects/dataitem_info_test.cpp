// What the server dictionary says about a data item, asked by items bound to a session on the
// analysis-server peer (tests/data/road/dataitem_info.fixture in front of the road fixture): the
// description with its data-type text and its record text cut on a character boundary, the group
// with its dates, the schema with its second name, the table; the failures with the message of the
// call, and the items that are refused before anything is asked.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "dataitem_dictionary_test_support.h"

namespace lumo::testing {
namespace {

constexpr unsigned kInformation = 4040;
constexpr unsigned kGroupInformation = 4041;
constexpr unsigned kSchemaInformation = 4042;
constexpr unsigned kTableInformation = 4043;

constexpr uint16_t kItemDescOp = 1205;
constexpr uint16_t kGroupDescOp = 1601;
constexpr uint16_t kRecordOp = 2001;
constexpr uint16_t kSchemaDescOp = 307;
constexpr uint16_t kTableDescOp = 405;
constexpr uint16_t kOps[] = {kItemDescOp, kGroupDescOp, kRecordOp, kSchemaDescOp, kTableDescOp};

constexpr char kUnset[] = "-";
using Texts = std::vector<std::string>;

// The nine outputs of GetDataItemInformation in parameter order, preset to a text no answer holds.
struct Information {
    Texts out = Texts(9, kUnset);
    void Read(CDataItem& item) {
        item.GetDataItemInformation(&out[0], &out[1], &out[2], &out[3], &out[4], &out[5], &out[6], &out[7], &out[8]);
    }
    const std::string& record() const { return out[2]; }
    const std::string& schema() const { return out[6]; }
};

struct GroupInformation {
    Texts texts = Texts(3, kUnset);                     // name, third, last
    std::vector<int> numbers = std::vector<int>(7, -5); // kind, year1, month1, day1, year2, month2, day2
    void Read(CDataItem& item) {
        item.GetDataItemGroupInformation(&texts[0], &numbers[0], &texts[1], &numbers[1], &numbers[2], &numbers[3],
                                         &numbers[4], &numbers[5], &numbers[6], &texts[2]);
    }
};

struct SchemaInformation {
    Texts out = Texts(4, kUnset);
    void Read(CDataItem& item) { item.GetDataItemSchemaInformation(&out[0], &out[1], &out[2], &out[3]); }
};

struct TableInformation {
    Texts out = Texts(2, kUnset);
    void Read(CDataItem& item) { item.GetDataItemTableInformation(&out[0], &out[1]); }
};

class DataItemInfoTest : public DataItemDictionaryTest {
protected:
    void SetUp() override {
        session_ = Session();
        ASSERT_NE(session_, nullptr);
    }
    std::unique_ptr<DataItemObject> Of(const char* id, const char* table = "GOODS.STOCK") {
        return DictionaryItem(id, session_, table);
    }
    size_t AskedAtAll() const {
        size_t n = 0;
        for (uint16_t op : kOps)
            n += Asked(op);
        return n;
    }

    CZovEdizSession* session_ = nullptr;
};

TEST_F(DataItemInfoTest, TheDescriptionComesInParameterOrder) {
    auto level = Of("LEVEL");
    Information info;
    info.Read(*level);
    EXPECT_EQ(info.out, (Texts{"Stock level", "PCS", "Level of the stock", "units in the store", "Number DECIMAL(9,2)",
                               "LEVEL", "GOODS(GOODS_ALIAS)", "STOCK", "Stock group"}));
    for (uint16_t op : {kSchemaDescOp, kItemDescOp, kGroupDescOp, kRecordOp})
        EXPECT_EQ(Asked(op), 1u) << op;
    EXPECT_EQ(RecordTexts(kInformation), (std::vector<std::pair<unsigned, std::string>>{
                                             {1, "DataItem:Item LEVEL"}, {1, "DataItem:Item LEVEL"}, {2, ""}}));
}

// At most 64 bytes, never half a two-byte character, and "..." when cut; a record the dictionary
// could not give is shown as its stand-in.
TEST_F(DataItemInfoTest, TheRecordTextIsCutAfterSixtyFourBytesOnACharacterBoundary) {
    const std::string digits = "0123456789012345678901234567890123456789012345678901234567890123456789";
    const struct {
        const char* id;
        std::string record;
    } cases[] = {
        {"REC64", digits.substr(0, 60) + "ABCD"},
        {"REC65", digits.substr(0, 60) + "ABCD..."},
        {"RECSJ", digits.substr(0, 60) + "ABC..."},
        {"NOREC", "<<ERROR>>"},
    };
    for (const auto& c : cases) {
        auto item = Of(c.id);
        Information info;
        EXPECT_EQ(RaisedBy([&] { info.Read(*item); }).code, -1) << c.id;
        EXPECT_EQ(info.record(), c.record) << c.id;
    }
}

// The display name carries the second name in parentheses only when there is one; a schema the
// dictionary cannot describe leaves the name empty and the description stands.
TEST_F(DataItemInfoTest, TheSchemaNameHasItsSecondNameWhenItHasOne) {
    const struct {
        const char* table;
        std::string schema;
    } cases[] = {{"GOODS.STOCK", "GOODS(GOODS_ALIAS)"}, {"PLAIN.T", "PLAIN"}, {"LOST.T", ""}};
    for (const auto& c : cases) {
        auto item = Of("REC64", c.table);
        Information info;
        EXPECT_EQ(RaisedBy([&] { info.Read(*item); }).code, -1) << c.table;
        EXPECT_EQ(info.schema(), c.schema) << c.table;
    }
}

TEST_F(DataItemInfoTest, TheGroupGivesItsKindTextsAndDates) {
    const struct {
        const char* id;
        Texts texts;
        std::vector<int> numbers;
    } cases[] = {
        {"LEVEL", {"Stock group", "G.STOCK", "items of the stock"}, {2, 2023, 11, 15, 0, 0, 0}},
        {"EMPTY", {"Empty group", "G.EMPTY", ""}, {1, 0, 0, 0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        auto item = Of(c.id);
        GroupInformation group;
        group.Read(*item);
        EXPECT_EQ(group.texts, c.texts) << c.id;
        EXPECT_EQ(group.numbers, c.numbers) << c.id;
    }
    EXPECT_EQ(Asked(kGroupDescOp), 2u);
}

TEST_F(DataItemInfoTest, TheSchemaAndTheTableAreDescribed) {
    SchemaInformation goods;
    goods.Read(*Of("LEVEL"));
    EXPECT_EQ((Texts{goods.out[0], goods.out[1], goods.out[2]}),
              (Texts{"GOODS(GOODS_ALIAS)", "goods of the shops", "further text"}));
    EXPECT_FALSE(goods.out[3].empty()) << "the server path of the request";
    SchemaInformation plain;
    plain.Read(*Of("LEVEL", "PLAIN.T"));
    EXPECT_EQ((Texts{plain.out[0], plain.out[1], plain.out[2]}), (Texts{"PLAIN", "plain goods", "plain further text"}));

    TableInformation table;
    table.Read(*Of("LEVEL"));
    EXPECT_EQ(table.out, (Texts{"STOCK", "stock of the goods"}));
}

// Code 89 with the message of this call (on server) or none; the outputs are left as they were, but
// the group's, whose defaults are set before the request.
TEST_F(DataItemInfoTest, AFailedRequestIsRefusedWithTheMessageOfThisCall) {
    Information information;
    GroupInformation group;
    SchemaInformation schema;
    TableInformation table;
    auto gone = Of("GONE");
    auto mute = Of("MUTE");
    auto lost = Of("LOST", "LOST.T");
    const struct {
        const char* what;
        std::function<void()> call;
        const char* message; // null: none
    } cases[] = {
        {"a description refused with a message", [&] { information.Read(*gone); }, "no such item GONE"},
        {"one without, after a failure of another call", [&] { information.Read(*mute); }, nullptr},
        {"a group", [&] { group.Read(*gone); }, "no group for GONE"},
        {"a schema", [&] { schema.Read(*lost); }, "no schema LOST"},
        {"a table", [&] { table.Read(*lost); }, "no table LOST.T"},
    };
    for (const auto& c : cases) {
        const Raised raised = RaisedBy(c.call);
        EXPECT_EQ(raised.code, 89) << c.what;
        EXPECT_EQ(raised.onServer, c.message != nullptr) << c.what;
        if (c.message != nullptr) {
            EXPECT_NE(raised.message.find(c.message), std::string::npos) << c.what << ": " << raised.message;
        } else {
            EXPECT_EQ(raised.message, "") << c.what;
        }
    }
    EXPECT_EQ(information.out, Texts(9, kUnset));
    EXPECT_EQ(schema.out, Texts(4, kUnset));
    EXPECT_EQ(table.out, Texts(2, kUnset));
    EXPECT_EQ(group.texts, Texts(3, ""));
    EXPECT_EQ(group.numbers, (std::vector<int>{1, 0, 0, 0, 0, 0, 0}));
}

// A record the dictionary could not give leaves its message in the session; the next call empties
// the buffer before it asks, so its own failure without a message has none.
TEST_F(DataItemInfoTest, AMessageLeftByAnEarlierCallIsNotReported) {
    Information info;
    info.Read(*Of("NOREC"));
    info.Read(*Of("REC64", "LOST.T"));
    ASSERT_STRNE(session_->GetServerMessage(), "") << "the failed schema left its message";
    auto mute = Of("MUTE");
    const Raised raised = RaisedBy([&] { info.Read(*mute); });
    EXPECT_EQ(raised.code, 89);
    EXPECT_EQ(raised.message, "");
    EXPECT_FALSE(raised.onServer);
}

// A calculated item has no dictionary entry, an item without a session no dictionary: both are
// refused before anything is asked or written.
TEST_F(DataItemInfoTest, ItemsWithoutAnEntryOrASessionAreRefusedBeforeAnyRequest) {
    auto calculated = std::make_unique<DataItemObject>(session_, nullptr);
    calculated->SetAsExpObject();
    auto unbound = DictionaryItem("LEVEL", nullptr);
    const struct {
        const char* what;
        DataItemObject* item;
        int code;
    } cases[] = {{"a calculated item", calculated.get(), 19}, {"an item without a session", unbound.get(), 1}};
    for (const auto& c : cases) {
        Information information;
        GroupInformation group;
        SchemaInformation schema;
        TableInformation table;
        EXPECT_EQ(RaisedBy([&] { information.Read(*c.item); }).code, c.code) << c.what;
        EXPECT_EQ(RaisedBy([&] { group.Read(*c.item); }).code, c.code) << c.what;
        EXPECT_EQ(RaisedBy([&] { schema.Read(*c.item); }).code, c.code) << c.what;
        EXPECT_EQ(RaisedBy([&] { table.Read(*c.item); }).code, c.code) << c.what;
        EXPECT_EQ(information.out, Texts(9, kUnset)) << c.what;
        EXPECT_EQ(group.texts, Texts(3, kUnset)) << c.what;
        EXPECT_EQ(group.numbers, std::vector<int>(7, -5)) << c.what;
        EXPECT_EQ(schema.out, Texts(4, kUnset)) << c.what;
        EXPECT_EQ(table.out, Texts(2, kUnset)) << c.what;
    }
    EXPECT_EQ(AskedAtAll(), 0u);
    for (unsigned function : {kInformation, kGroupInformation, kSchemaInformation, kTableInformation}) {
        const auto texts = RecordTexts(function);
        ASSERT_EQ(texts.size(), 5u) << function; // two ENTER records each, and the unbound item's ERROR
        EXPECT_EQ(texts[4].first, 4u) << function;
        EXPECT_EQ(texts[4].second, function == kTableInformation ? "" : "INVALID CALL") << function;
    }
}

} // namespace
} // namespace lumo::testing
