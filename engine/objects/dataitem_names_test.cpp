// How clients know a data item: its name with the 64-byte limit, the schema and table split of its
// table id (character-set aware), the database type mapped for clients, and its existence.
#include <gtest/gtest.h>

#include <string>

#include "callframe.h"
#include "datadetail_probe.h"
#include "objects/datadetailobject.h"
#include "objects/dataitem.h"
#include "objects_test_support.h"
#include "peer_session_test_support.h"
#include "session/session.h"

namespace {

using Item = CQDELDataDetailObjectNew;
using lumo::testing::RaisedBy;

class DataItemNamesTest : public lumo::testing::TracedTest {};

TEST_F(DataItemNamesTest, ANameHasAtMost64Bytes) {
    Item item;
    CDataItem& data = item;
    // Exactly the limit: SetName refuses only a length greater than 64.
    const std::string name64(64, 'N');
    data.SetName(name64.c_str());
    std::string name;
    data.GetName(&name);
    EXPECT_EQ(name, name64);
    const auto refused = RaisedBy([&] { data.SetName(LUMCString(std::string(65, 'M'))); });
    EXPECT_EQ(refused.code, 38);
    EXPECT_EQ(refused.message, "");
    // The length check throws before SetHead runs, so the earlier name survives the refusal.
    EXPECT_STREQ(data.GetName(), name64.c_str()) << "unchanged";
    data.SetName(CString("Sales"));
    LUMCString engineName;
    data.GetName(&engineName);
    EXPECT_STREQ(engineName, "Sales");

    const auto records = Records({lumo::kDiGetName});
    ASSERT_FALSE(records.empty());
    // Only the std::string overload of GetName opens a trace frame. The later reads through
    // CString and LUMCString leave no record, so the last one still shows the 64-byte name
    // although the item is now called Sales.
    EXPECT_EQ(records.back().text, "pName=" + name64);
    EXPECT_EQ(records.back().kind, 2u);
}

TEST_F(DataItemNamesTest, TheTableIdSplitsAtItsFirstDotOutsideDoubleByteCharacters) {
    struct Case {
        std::string id, schema, table;
    } const cases[] = {
        {"SALES.ORDERS", "SALES", "ORDERS"},
        {"ORDERS", "ORDERS", ""},
        {"A.B.C", "A", "B.C"},
        {"", "", ""},
        {".T", "", "T"},
        {"\x94\x84\x8F\xE3.ORDERS", "\x94\x84\x8F\xE3", "ORDERS"}, // schema in Shift_JIS
        {"\x82.A.B", "\x82.A", "B"},                               // a dot as the second byte of a character
    };
    for (const Case& c : cases) {
        Item item;
        item.SetData(LUMCString("AMOUNT"), LUMCString(c.id), LUMCString("Sales"), 4, 3, 1);
        // Filled beforehand so that an empty schema or table has to be written by the call.
        std::string schema = "x", table = "x", id = "x";
        CDataItem& data = item;
        data.GetDBInfo(&schema, &table, &id);
        EXPECT_EQ(schema, c.schema) << c.id;
        EXPECT_EQ(table, c.table) << c.id;
        EXPECT_EQ(id, "AMOUNT");
        CString s, t, i;
        data.GetDBInfo(&s, &t, &i);
        EXPECT_EQ(std::string(static_cast<const char*>(t)), c.table);
    }
    Item item;
    // The parent table is held apart from the table id and comes back whole, without a split at
    // the dot.
    item.SetPTID(LUMCString("PARENT.T"));
    std::string parent;
    static_cast<CDataItem&>(item).GetParentTable(&parent);
    EXPECT_EQ(parent, "PARENT.T");
    EXPECT_STREQ(static_cast<CDataItem&>(item).GetParentTable(), "PARENT.T");
}

TEST_F(DataItemNamesTest, TheDatabaseTypeAsClientsSeeIt) {
    // 3, 79 and 82 lie right beside codes that pass through, which catches a range test put in
    // place of the list. 65544 is only ever an answer, derived from a stored 8; as a stored code
    // it is unknown and gives 256.
    const std::pair<unsigned long, long> cases[] = {{0, 0},   {1, 1},   {4, 4},    {7, 7},    {80, 80}, {81, 81},
                                                    {3, 256}, {9, 256}, {79, 256}, {82, 256}, {8, 8},   {65544, 256}};
    for (const auto& [stored, answer] : cases) {
        Item item;
        item.SetDBType(stored);
        // The cast selects the mapping in CDataItem, which itself reads the stored code through
        // the derived class's own GetDBType.
        EXPECT_EQ(static_cast<CDataItem&>(item).GetDBType(), answer) << stored;
    }
    Item calculated;
    // A stored 1 would pass through as 1, so the 256 below shows that the check for a calculated
    // item comes first.
    calculated.SetDBType(1);
    calculated.SetAsExpObject();
    EXPECT_EQ(static_cast<CDataItem&>(calculated).GetDBType(), 256);
    struct OtherItem : CDataItem {};
    OtherItem other;
    EXPECT_EQ(other.GetDBType(), 256);

    std::vector<std::string> traces;
    for (const auto& r : Records({lumo::kDiGetDBType}))
        if (r.kind == 3)
            traces.push_back(r.text);
    // The five unknown codes are 3, 9, 79, 82 and 65544, in the order of the table; the calculated
    // item and the foreign class follow with their own reasons.
    EXPECT_EQ(traces,
              (std::vector<std::string>{"Unknown code", "Unknown code", "Unknown code", "Unknown code", "Unknown code",
                                        "ExpDataItem", "This is not CQDELDataDetailObjectNew"}));
}

TEST_F(DataItemNamesTest, AnItemExistsForAnyNonZeroFlag) {
    for (const auto& [flag, exists] : {std::pair{0, false}, std::pair{1, true}, std::pair{2, true}}) {
        Item item;
        item.SetHead(LUMCString("Sales"));
        item.SetExistFlag(flag);
        EXPECT_EQ(item.CheckExist(), exists) << flag;
        EXPECT_EQ(item.CheckExist_Internal(), exists) << flag;
    }
    const auto records = Records({lumo::kDiCheckExist});
    // Three calls of CheckExist give two records each; CheckExist_Internal opens no frame and adds
    // none.
    ASSERT_EQ(records.size(), 6u) << "one start and one end record a call";
    EXPECT_EQ(records[0].kind, 1u);
    EXPECT_EQ(records[0].text, "DataItem:Sales");
    EXPECT_EQ(records[1].text, "return false");
    EXPECT_EQ(records[3].text, "return true");
}

class DataItemTypeSessionTest : public lumo::testing::PeerSessionTest {};

TEST_F(DataItemTypeSessionTest, ATextDatabaseOfKind2000Is65544) {
    CZovEdizSession* session = Session();
    ASSERT_NE(session, nullptr);
    Item item(session, nullptr);
    item.SetDBType(8);
    CDataItem& data = item;
    EXPECT_EQ(data.GetDBType(), 8);
    session->SetDictionaryStatus(0x2000);
    ASSERT_EQ(session->GetTextDBKind(), 0x2000);
    // The item itself was not touched: the mapping asks the session for its kind at each call, so
    // the answer moves from 8 to 65544 and back with the session.
    EXPECT_EQ(data.GetDBType(), 65544);
    session->SetDictionaryStatus(0x1000);
    EXPECT_EQ(data.GetDBType(), 8);
}

} // namespace
