// The SELECT generation of a detail-list page against the analysis-server peer: the statement and
// the mart statement of a page with row control points of dictionary types 1, 3 and 4 and a time
// point over data items of two tables, the order of the requests, the WHERE information of each row
// point, the server's FROM text, the option words, and the ends of the pass: attention, the page's
// conditions in the transcript and what an empty layout makes.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "command/selcommand.h"
#include "select_page.h"

namespace lumz::testing {
namespace {

using OpList = std::vector<uint16_t>;
using Strings = std::vector<std::string>;

Strings Texts(const CQDEZNewClass::TextList& list) {
    Strings out;
    for (const LUMCString& s : list)
        out.emplace_back(static_cast<const char*>(s));
    return out;
}

// The record of a result column as SetResultColInfoX sends it: name, type, label, field, level.
struct ResultColumn {
    std::string name;
    uint32_t type;
    std::string label;
    std::string field;
    uint32_t level;
    bool operator==(const ResultColumn&) const = default;
};

std::vector<ResultColumn> ResultColumns(const Sent& sent) {
    std::vector<ResultColumn> out;
    const uint32_t count = sent.U32(408) & 0xFFFF;
    for (uint32_t i = 0; i < count; ++i) {
        const size_t at = 412 + 156 * i;
        out.push_back({sent.Text(at), sent.U32(at + 40), sent.Text(at + 44), sent.Text(at + 112), sent.U32(at + 152)});
    }
    return out;
}

class SelPassTest : public SelectPageTest {
protected:
    // Rows: a type-1 point (101), a master point of type 3 (103), a type-4 point sorted automatically
    // (104) and a time point (106); data items D1 of S.P1 and D2 of S.P2, so the part table is S.P1.
    void FourRowPoints() {
        auto* region = new Point(101, 1);
        region->Column(5, 2);
        region->Route("S.P1", "R101");
        region->Categories({11, 12, 13}, {0, -1, 1});
        Row(region);
        auto* shop = new Point(103, 3);
        shop->Column(2, 1);
        shop->Route("S.P1", "R103");
        shop->Categories({31, 32}, {-1, 0}, {"A01", "A02"});
        Row(shop);
        auto* kind = new Point(104, 4);
        kind->Column(3, 2);
        kind->Route("S.P1", "R104");
        kind->Categories({41}, {0}, {"K1"});
        kind->SetSortAuto(1);
        Row(kind);
        auto* month = new TimePoint(106, 6);
        month->Column(7, 2);
        month->Route("S.P1", "R106");
        month->AddCloseObject("S.P1");
        month->SetDateAgg(lumo::testing::Month(2024, 1, 1), lumo::testing::Month(2024, 3, 1));
        month->SetAllFlagAgg(1);
        Row(month);
        Data(Item("D1", "S.T1", "S.P1"));
        Data(Item("D2", "S.T2", "S.P2"));
    }
    // One row point of type 1 with its display column, answered by the road's display field and field
    // name; no categories, so it sends no WHERE information.
    Point* OneRowPoint(uint32_t id = 101) {
        auto* point = new Point(id, 1);
        point->Column(5, 2);
        point->Route("S.P1", "R");
        return Row(point);
    }
    static std::string FourRowAnswers(uint32_t timeLevel = 1) {
        return DisplayField(101, "R.REGION") + DisplayField(103, "M.CODE") + DisplayField(104, "K.KIND") +
               DisplayField(106, "O.ODATE") + FieldName(101, "R.REGION_ID", "REGION", 0) +
               FieldName(103, "M.CODE_ID", "SHOP", 0) + FieldName(104, "K.KIND_ID", "KIND", 0) +
               FieldName(106, "O.ODATE_ID", "ODATE", timeLevel) + Expressions({"O.AMOUNT", "P.QTY"}) +
               JoinTablesEx({JoinTable("S1", "ORDERS", "O", 1), JoinTable("S2", "SHOPS", "S", 2)}) +
               JoinKeys({{"S", "SHOP_ID", "O", "SHOP_ID"}});
    }
};

TEST_F(SelPassTest, APageOfFourRowPointsAndTwoTables) {
    FourRowPoints();
    CZovEdizSession* session = Session(80000000, FourRowAnswers() + "[segment LUMWHER2]\ndata = SHOP = 'S01'\n");
    ASSERT_NE(session, nullptr);
    const size_t mark = Mark();
    {
        CQDEFSelCommand command;
        ASSERT_EQ(OpenPage(command, session), 1) << session->GetServerMessage();
        EXPECT_EQ(command.IsOpened(), 1);
        EXPECT_EQ(session->GetExecStatePtr()->executeStatus.load(), 1);
        EXPECT_STREQ(command.GetSelectCommand(),
                     "SELECT R.REGION,M.CODE,K.KIND,O.ODATE,O.AMOUNT,P.QTY FROM S1.ORDERS O,S2.SHOPS S "
                     "WHERE O.SHOP_ID=S.SHOP_ID");
        EXPECT_STREQ(command.GetSelectCommandForMart(),
                     "SELECT R.REGION,M.CODE,K.KIND,O.ODATE,O.AMOUNT,P.QTY FROM S1.ORDERS O,S2.SHOPS S "
                     "WHERE O.SHOP_ID=S.SHOP_ID AND (SHOP = 'S01')");
        EXPECT_STREQ(command.GetSelectCommandForChartLoomix(), command.GetSelectCommand());
        EXPECT_EQ(command.GetNthFld(COLTYPE_DATA), 4u) << "the data fields follow the four display fields";
        EXPECT_STREQ(command.GetFromSchemaForMart(), "S1,S2");
        CQDEZNewClass::TextList schemas, tables, names;
        LUMCString select;
        command.MakeSelectCommand(&schemas, &tables, &select, 0, 0);
        EXPECT_EQ(Texts(schemas), (Strings{"S1", "S2"}));
        EXPECT_EQ(Texts(tables), (Strings{"ORDERS", "SHOPS"}));
        command.GetColumnNames(&names);
        EXPECT_EQ(Texts(names), (Strings{"R.REGION", "M.CODE", "K.KIND", "O.ODATE", "O.AMOUNT", "P.QTY"}));

        // The requests of the pass, in order: one field text and one field name per row point, one
        // expression per data item, the WHERE information of the row points but the automatically
        // sorted one (whose empty master list is not sent).
        EXPECT_EQ(Ops(mark),
                  (OpList{op::kBegin,     op::kKey,        op::kDispField,    op::kDispField,     op::kDispField,
                          op::kDispField, op::kDeclare,    op::kField,        op::kField,         op::kField,
                          op::kField,     op::kExpression, op::kExpression,   op::kCategoryBlock, op::kWhere,
                          op::kWhereMas,  op::kWhereTime,  op::kJoinTablesEx, op::kJoinKeys,      op::kMakeWhere,
                          op::kEnd}));
        const auto key = Of(mark, op::kKey);
        EXPECT_EQ(key.at(0).U32(328), command.GetKeyId());
        EXPECT_EQ(key.at(0).U32(332), 2u);
        // Display ids: type 1 asks for column 1, the master and time types for their own.
        Strings displays;
        for (const Sent& s : Of(mark, op::kDispField))
            displays.push_back(std::to_string(s.U32(408)) + ":" + std::to_string(s.U32(412)) + ":" + s.Text(416));
        EXPECT_EQ(displays, (Strings{"101:1:R101", "103:2:R103", "104:3:R104", "106:7:R106"}));
        // The type-1 point's selected categories (place -1 is not), each of kind 1.
        const Sent where = Of(mark, op::kWhere).at(0);
        EXPECT_EQ(where.U32(328), 101u);
        EXPECT_EQ(where.Text(332), "R101");
        EXPECT_EQ(where.U32(592), 2u);
        EXPECT_EQ(where.bytes.substr(596, 16), Le32(11) + Le32(1) + Le32(13) + Le32(1));
        const Sent master = Of(mark, op::kWhereMas).at(0);
        EXPECT_EQ(master.U32(328), 103u);
        EXPECT_EQ(master.bytes.substr(596, 88), Field("A02", 84) + Le32(1)) << "the selected label only";
        const Sent time = Of(mark, op::kWhereTime).at(0);
        EXPECT_EQ(time.U32(328), 106u);
        EXPECT_EQ(time.Text(368), "R106");

        // The side heads carry the drill fields; the result columns go to the server with the labels.
        const size_t before = Mark();
        CQDEZNewClass::TextList first, second;
        first.Add(LUMCString("Region"));
        second.Add(LUMCString("Amount"));
        ASSERT_EQ(command.SetResultColInfo(first, second), 1) << session->GetServerMessage();
        const auto registered = Of(before, op::kResultCols);
        ASSERT_EQ(registered.size(), 1u);
        EXPECT_EQ(registered[0].Text(328), "DREXWDB");
        EXPECT_EQ(registered[0].Text(368), "PUM");
        EXPECT_EQ(ResultColumns(registered[0]), (std::vector<ResultColumn>{{"SIDE1", 3, "Region", "REGION", 0},
                                                                           {"SIDE2", 4, "Amount", "SHOP", 0},
                                                                           {"SIDE3", 3, "", "KIND", 0},
                                                                           {"SIDE4", 3, "", "ODATE", 1},
                                                                           {"DATA1A", 9, "", "", 0},
                                                                           {"DATA2A", 9, "", "", 0}}));
    }
}

// The server's own FROM text stands alone: no join condition, so no WHERE clause and no blank behind
// it; an empty LUMWHER2 leaves the mart statement as the statement. Older servers have no FROM text:
// the plain join list gives the FROM items and the join condition.
TEST_F(SelPassTest, TheServersFromTextOrTheJoinList) {
    OneRowPoint();
    Data(Item("D1", "S.T1", "S.P1"));
    const std::string rules = DisplayField(101, "R.REGION") + Expressions({"O.AMOUNT"}) +
                              JoinTablesEx({JoinTable("S1", "ORDERS", "O", 1), JoinTable("S2", "SHOPS", "S", 2)},
                                           "S1.ORDERS O INNER JOIN S2.SHOPS S ON O.SHOP_ID = S.SHOP_ID") +
                              JoinKeys({{"S", "SHOP_ID", "O", "SHOP_ID"}}) + "[segment LUMWHER2]\ndata =\n";
    struct Case {
        uint32_t version;
        uint16_t joinOp;
        const char* select;
        Strings tables;
    } const cases[] = {
        {40300000,
         op::kJoinTablesEx,
         "SELECT R.REGION,O.AMOUNT FROM S1.ORDERS O INNER JOIN S2.SHOPS S ON O.SHOP_ID = S.SHOP_ID",
         {"ORDERS", "SHOPS"}},
        // The road's plain list: SALES.ORDERS O and SALES.SHOPS S.
        {40299999,
         op::kJoinTables,
         "SELECT R.REGION,O.AMOUNT FROM SALES.ORDERS O,SALES.SHOPS S WHERE O.SHOP_ID=S.SHOP_ID",
         {"ORDERS", "SHOPS"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        CZovEdizSession* session = Session(c.version, rules);
        ASSERT_NE(session, nullptr);
        const size_t mark = Mark();
        CQDEFSelCommand command;
        ASSERT_EQ(OpenPage(command, session), 1) << session->GetServerMessage();
        EXPECT_STREQ(command.GetSelectCommand(), c.select);
        EXPECT_STREQ(command.GetSelectCommandForMart(), c.select);
        CQDEZNewClass::TextList schemas, tables;
        LUMCString select;
        command.MakeSelectCommand(&schemas, &tables, &select, 0, 0);
        EXPECT_EQ(Texts(tables), c.tables);
        EXPECT_EQ(Of(mark, c.joinOp).size(), 1u);
    }
}

// The option words: the first style bit gives the field-name style (sent as its code in the
// declaration) and the code style of the category block; a text-database item turns 0x10000 into
// 0x20 and 0x20000 into 0x2000 on a copy of the word; bit 0x2 and option word 2's 0x80 choose the
// row total kind (0 and 4 are sent as 2, 1 as 1).
TEST_F(SelPassTest, OptionWordsChooseTheStylesAndTheRowTotal) {
    OneRowPoint();
    CQDELDataDetailObjectNew* item = Data(Item("D1", "S.T1", "S.P1"));
    CZovEdizSession* session = Session(80000000);
    ASSERT_NE(session, nullptr);
    struct Case {
        unsigned long option;
        unsigned short option2;
        unsigned long dbType;
        uint32_t fieldCode; // as the declaration sends it
        uint32_t codeStyle;
        uint32_t totalKind; // as the declaration sends it
    } const cases[] = {
        {0x10000, 0, 1, 6, 6, 1}, {0x10000, 0, 8, 1, 1, 1}, {0x20000, 0, 8, 4, 4, 1}, {0x20000, 0, 1, 7, 7, 1},
        {0x1020, 0, 1, 5, 5, 1},  {0xE5C, 0, 1, 2, 2, 1},   {0x80, 0, 1, 3, 3, 1},    {0x2000, 0, 1, 4, 4, 1},
        {0x42, 0x80, 1, 2, 2, 2}, {0x40, 0x80, 1, 2, 2, 2}, {0x40, 0, 1, 2, 2, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << std::hex << c.option << " " << c.option2 << " kind " << c.dbType);
        Layout()->SetOptionInf(c.option, Layout()->GetTimeDisplayType());
        Layout()->SetOptionInf2(c.option2);
        item->SetDBType(c.dbType);
        const size_t mark = Mark();
        CQDEFSelCommand command;
        ASSERT_EQ(OpenPage(command, session), 1) << session->GetServerMessage();
        const auto declared = Of(mark, op::kDeclare);
        const auto block = Of(mark, op::kCategoryBlock);
        ASSERT_EQ(declared.size(), 1u);
        ASSERT_EQ(block.size(), 1u);
        EXPECT_EQ(declared[0].U32(412 + 92), c.fieldCode);
        EXPECT_EQ(declared[0].U32(412 + 84), c.totalKind);
        EXPECT_EQ(block[0].U32(416), c.codeStyle);
        EXPECT_EQ(Layout()->GetOptionInf(), c.option) << "the layout keeps its word";
    }

    // No style bit: a field-name style that maps to no code, so the declaration is refused before
    // it is sent and the block is ended.
    Layout()->SetOptionInf(0, Layout()->GetTimeDisplayType());
    const size_t mark = Mark();
    CQDEFSelCommand command;
    EXPECT_EQ(OpenPage(command, session), 0);
    EXPECT_EQ(Ops(mark), (OpList{op::kBegin, op::kKey, op::kDispField, op::kEnd}));
}

// Layouts without data items, without row points, or without either (the road's join list comes with
// the server's FROM text): no expression request, no field-name requests and no category block, and
// with neither no statement at all after the block was ended.
TEST_F(SelPassTest, LayoutsWithoutItemsOrRowPoints) {
    CZovEdizSession* session = Session(80000000, Expressions({"O.AMOUNT"}));
    ASSERT_NE(session, nullptr);
    struct Case {
        const char* name;
        bool rowPoint;
        bool item;
        int opened;
        const char* select;
        OpList ops;
    } const cases[] = {
        {"no data items",
         true,
         false,
         1,
         "SELECT S.SHOP_NAME FROM DREXWDB.ORDERS O INNER JOIN DREXWDB.SHOPS S ON O.SHOP_ID = S.SHOP_ID",
         {op::kBegin, op::kKey, op::kDispField, op::kDeclare, op::kField, op::kCategoryBlock, op::kJoinTablesEx,
          op::kJoinKeys, op::kMakeWhere, op::kEnd}},
        {"no row points",
         false,
         true,
         1,
         "SELECT O.AMOUNT FROM DREXWDB.ORDERS O INNER JOIN DREXWDB.SHOPS S ON O.SHOP_ID = S.SHOP_ID",
         {op::kBegin, op::kKey, op::kExpression, op::kJoinTablesEx, op::kJoinKeys, op::kMakeWhere, op::kEnd}},
        {"neither",
         false,
         false,
         0,
         "",
         {op::kBegin, op::kKey, op::kJoinTablesEx, op::kJoinKeys, op::kMakeWhere, op::kEnd}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Layout()->DeleteContents();
        if (c.rowPoint)
            OneRowPoint();
        if (c.item)
            Data(Item("D1", "S.T1", "S.P1"));
        const size_t mark = Mark();
        CQDEFSelCommand command;
        EXPECT_EQ(OpenPage(command, session), c.opened) << session->GetServerMessage();
        // Nothing to select: the page is told why.
        EXPECT_STREQ(session->GetServerMessage(), c.opened == 0 ? kUnusableText : "");
        EXPECT_STREQ(command.GetSelectCommand(), c.select);
        EXPECT_EQ(Ops(mark), c.ops);
        EXPECT_EQ(command.GetNthFld(COLTYPE_DATA), c.rowPoint ? 1u : 0u);
        if (c.rowPoint) {
            const Sent display = Of(mark, op::kDispField).at(0);
            EXPECT_EQ(display.Text(328) + display.Text(368), "") << "no data items: an empty part table";
        }
    }
}

// The block's current month and day when their settings are in force, and the optimizer hint of the
// part table on servers from 60100000.
TEST_F(SelPassTest, CurrentMonthDayAndHint) {
    Data(Item("D1", "S.T1", "S.P1"));
    struct Case {
        const char* name;
        uint32_t version;
        const char* hintTable;
        int monthFlag;
        OpList ops;
    } const cases[] = {
        {"hint of the part table",
         60100000,
         "S.P1",
         2,
         {op::kBegin, op::kKey, op::kMonth, op::kDay, op::kHint, op::kExpression}},
        {"hint of another table", 60100000, "S.P2", 1, {op::kBegin, op::kKey, op::kExpression}},
        {"an older server", 60099999, "S.P1", 2, {op::kBegin, op::kKey, op::kMonth, op::kDay, op::kExpression}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CQDEZNewClass::TextList tables, hints;
        tables.Add(LUMCString("S.P0"));
        tables.Add(LUMCString(c.hintTable));
        hints.Add(LUMCString("FULL(X)"));
        hints.Add(LUMCString("INDEX(O)"));
        Layout()->SetHintSentence(tables, hints);
        Layout()->SetTogetsu(c.monthFlag, 2024, 5);
        Layout()->SetTojitsu(c.monthFlag, 2024, 5, 6);
        CZovEdizSession* session = Session(c.version, Expressions({"O.AMOUNT"}));
        ASSERT_NE(session, nullptr);
        const size_t mark = Mark();
        CQDEFSelCommand command;
        ASSERT_EQ(OpenPage(command, session), 1) << session->GetServerMessage();
        OpList ops = Ops(mark);
        ops.resize(c.ops.size());
        EXPECT_EQ(ops, c.ops);
        if (c.monthFlag == 2) {
            EXPECT_EQ(Of(mark, op::kMonth).at(0).bytes.substr(328, 8), Le32(2024) + Le32(5));
            EXPECT_EQ(Of(mark, op::kDay).at(0).bytes.substr(328, 12), Le32(2024) + Le32(5) + Le32(6));
        }
        for (const Sent& hint : Of(mark, op::kHint))
            EXPECT_NE(hint.bytes.find("/*+INDEX(O)*/"), std::string::npos);
    }
}

// A time point on the row axis sends its period only at drill level 0 or 1: with the closing time
// (SetWhereCondTimeEX) when its start time is specified and the server has it, else without; a time
// template sends zeroed dates.
TEST_F(SelPassTest, TheTimeConditionOfARowTimePoint) {
    Data(Item("D1", "S.T1", "S.P1"));
    struct Case {
        const char* name;
        unsigned short type;
        uint32_t level;
        bool startTime;
        uint32_t version;
        uint16_t sent; // 0: none
        uint16_t fromYear;
    } const cases[] = {
        {"drill level 2", 6, 2, false, 80000000, 0, 0},
        {"drill level 0, start time", 6, 0, true, 80000000, op::kWhereTimeEx, 2024},
        {"start time, older server", 6, 1, true, 79999999, op::kWhereTime, 2024},
        {"time template", 11, 0, false, 80000000, op::kWhereTime, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Layout()->GetRowList()->DeleteContents();
        auto* month = new TimePoint(106, c.type);
        month->Column(7, 2);
        month->Route("S.P1", "R106");
        month->AddCloseObject("S.P1");
        month->SetDateAgg(lumo::testing::Month(2024, 1, 1), lumo::testing::Month(2024, 3, 1));
        month->SetAllFlagAgg(1);
        month->SetIsStartTimeSpecified(c.startTime);
        Row(month);
        CZovEdizSession* session =
            Session(c.version, FieldName(106, "O.ODATE", "ODATE", c.level) + Expressions({"O.AMOUNT"}));
        ASSERT_NE(session, nullptr);
        const size_t mark = Mark();
        CQDEFSelCommand command;
        ASSERT_EQ(OpenPage(command, session), 1) << session->GetServerMessage();
        EXPECT_EQ(Of(mark, op::kWhereTime).size() + Of(mark, op::kWhereTimeEx).size(), c.sent != 0 ? 1u : 0u);
        if (c.sent == op::kWhereTime) {
            const Sent time = Of(mark, op::kWhereTime).at(0);
            EXPECT_EQ(time.U32(332), 4u) << "the period kind";
            EXPECT_EQ(time.bytes.substr(336 + 4, 2),
                      std::string({static_cast<char>(c.fromYear & 0xFF), static_cast<char>(c.fromYear >> 8)}));
        }
        if (c.sent != 0) {
            EXPECT_EQ(Of(mark, c.sent).size(), 1u);
        }
    }
}

// Row points whose categories select nothing send no WHERE information: all hidden, none loaded,
// sorted automatically; a master point with an empty selection is asked with an empty list, which
// sends nothing either; the page still opens.
TEST_F(SelPassTest, RowPointsThatSelectNoCategory) {
    auto* hidden = new Point(101, 1);
    hidden->Column(5, 2);
    hidden->Categories({11, 12}, {-1, -1});
    Row(hidden);
    auto* none = new Point(102, 1);
    none->Column(6, 2);
    Row(none);
    auto* sorted = new Point(105, 5);
    sorted->Column(8, 2);
    sorted->Categories({51}, {0});
    sorted->SetSortAuto(1);
    Row(sorted);
    auto* master = new Point(103, 3);
    master->Column(2, 1);
    master->Categories({31}, {-1}, {"A01"});
    Row(master);
    Data(Item("D1", "S.T1", "S.P1"));
    CZovEdizSession* session = Session(80000000, Expressions({"O.AMOUNT"}));
    ASSERT_NE(session, nullptr);
    const size_t mark = Mark();
    CQDEFSelCommand command;
    ASSERT_EQ(OpenPage(command, session), 1) << session->GetServerMessage();
    EXPECT_EQ(Of(mark, op::kWhere).size() + Of(mark, op::kWhereMas).size(), 0u);
    Strings displays;
    for (const Sent& s : Of(mark, op::kDispField))
        displays.push_back(std::to_string(s.U32(408)) + ":" + std::to_string(s.U32(412)));
    EXPECT_EQ(displays, (Strings{"101:1", "102:1", "105:8", "103:2"})) << "type 5 asks for its own column";
}

// Attention requested while the field names are asked for: the block is ended, the pass stops and
// the SELECT of the earlier Open stays.
TEST_F(SelPassTest, AttentionDuringTheFieldNames) {
    OneRowPoint();
    Data(Item("D1", "S.T1", "S.P1"));
    std::string held = AnswerRule("heldfield", op::kField)
                           .Answer(400)
                           .Text(368, "R.X")
                           .Then()
                           .Hold()
                           .Answer(400)
                           .Text(368, "R.X")
                           .str();
    CZovEdizSession* session = Session(80000000, held + Expressions({"O.AMOUNT"}));
    ASSERT_NE(session, nullptr);
    CQDEFSelCommand command;
    ASSERT_EQ(OpenPage(command, session), 1) << session->GetServerMessage();
    const std::string first = static_cast<const char*>(command.GetSelectCommand());
    ASSERT_FALSE(first.empty());

    const size_t mark = Mark();
    int opened = -1;
    std::thread page([&] { opened = OpenPage(command, session); });
    // The held answer: the field name has been asked for once more.
    const size_t fieldsBefore = Of(0, op::kField).size();
    bool asked = false;
    for (int i = 0; i < 6000 && !asked; ++i) {
        asked = Of(0, op::kField).size() > fieldsBefore;
        if (!asked)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    session->GetExecStatePtr()->attention.store(1);
    Peer().Release("heldfield");
    page.join();
    ASSERT_TRUE(asked);
    session->GetExecStatePtr()->attention.store(0);
    EXPECT_EQ(opened, 0);
    EXPECT_STREQ(session->GetServerMessage(), "") << "a cancel is no refused step";
    EXPECT_EQ(Ops(mark), (OpList{op::kBegin, op::kKey, op::kDispField, op::kDeclare, op::kField, op::kEnd}));
    EXPECT_STREQ(command.GetSelectCommand(), first.c_str());
    EXPECT_EQ(command.IsOpened(), 1) << "the flag of the earlier Open stays until Close";
}

// A step that fails before the server has a word in it (a request the client refuses, one the server
// refuses without a message, a point the pass cannot send) leaves the pass's own message for the page;
// the block is ended and the error records stay those of today. A server's message stays.
TEST_F(SelPassTest, AStepRefusedBeforeTheServerGivesThePassMessage) {
    struct Case {
        const char* name;
        std::function<void()> lay;
        std::string rules;
        OpList ops; // the requests of the pass
        const char* message = kUnusableText;
    };
    const auto rowPoint = [this](unsigned long category) {
        Point* point = OneRowPoint();
        point->Categories({11, category}, {0, 0});
    };
    const Case cases[] = {
        {"a layout without a table style: the field names are refused before they are sent",
         [this] {
             OneRowPoint();
             Layout()->SetOptionInf(0, Layout()->GetTimeDisplayType());
         },
         "",
         {op::kBegin, op::kKey, op::kDispField, op::kEnd}},
        {"a row point with a category id past 32 bits",
         [&] { rowPoint(0x100000000ul); },
         "",
         {op::kBegin, op::kKey, op::kDispField, op::kDeclare, op::kField, op::kExpression, op::kCategoryBlock,
          op::kEnd}},
        {"a row point of the time kind that is no time point",
         [this] {
             auto* point = new Point(106, 6);
             point->Column(7, 2);
             point->Route("S.P1", "R106");
             Row(point);
         },
         "",
         {op::kBegin, op::kKey, op::kDispField, op::kDeclare, op::kField, op::kExpression, op::kCategoryBlock,
          op::kEnd}},
        {"the server refuses the key without a word",
         [this] { OneRowPoint(); },
         AnswerRule("keyrefused", op::kKey).Answer(312).ServerError(4).str(),
         {op::kBegin, op::kKey, op::kEnd}},
        {"the server's own message stays",
         [this] { OneRowPoint(); },
         AnswerRule("keyrefused", op::kKey).Answer(312).ServerError(4, "LUM99060E", "no key").str(),
         {op::kBegin, op::kKey, op::kEnd},
         "LUM99060E\nno key"},
        {"the server will not open the block, without a word: there is no block to end",
         [this] { OneRowPoint(); },
         AnswerRule("beginrefused", op::kBegin).Answer(312).ServerError(4).str(),
         {op::kBegin}},
        {"the server refuses the block's end without a word",
         [this] { OneRowPoint(); },
         AnswerRule("endrefused", op::kEnd).Answer(312).ServerError(4).str(),
         {op::kBegin, op::kKey, op::kDispField, op::kDeclare, op::kField, op::kExpression, op::kCategoryBlock,
          op::kJoinTablesEx, op::kJoinKeys, op::kMakeWhere, op::kEnd}},
        {"the server's rendering of the WHERE information cannot be fetched",
         [this] { OneRowPoint(); },
         "[segment LUMWHER2]\ncode = 16\n",
         {op::kBegin, op::kKey, op::kDispField, op::kDeclare, op::kField, op::kExpression, op::kCategoryBlock,
          op::kJoinTablesEx, op::kJoinKeys, op::kMakeWhere, op::kEnd}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Layout()->DeleteContents();
        Data(Item("D1", "S.T1", "S.P1"));
        c.lay();
        CZovEdizSession* session = Session(80000000, c.rules + Expressions({"O.AMOUNT"}));
        ASSERT_NE(session, nullptr);
        const size_t mark = Mark();
        const std::string traceBefore = TraceFile();
        CQDEFSelCommand command;
        EXPECT_EQ(OpenPage(command, session), 0);
        EXPECT_STREQ(session->GetServerMessage(), c.message);
        EXPECT_EQ(Ops(mark), c.ops);
        EXPECT_STREQ(command.GetSelectCommand(), "");
        EXPECT_EQ(ErrorRecordTexts(TraceFile().substr(traceBefore.size())), Strings{}) << "none before, none now";
    }
}

// The page's conditions reach the server inside the block, before the joins: a data-item condition
// with its expression (and as a predicate of the WHERE clause), the OR-condition list as one
// free-condition block that ends normally.
TEST_F(SelPassTest, ThePagesConditionsInTheTranscript) {
    struct Case {
        const char* name;
        int list; // 0 condition list, 1 OR-condition list
        OpList conditionOps;
        const char* select;
    } const cases[] = {
        {"data-item condition",
         0,
         {op::kExpression, op::kExpression},
         "SELECT O.AMOUNT FROM S1.ORDERS O WHERE S.SHOP_ID=O.SHOP_ID AND (C.PRICE IS NULL)"},
        {"OR-condition list",
         1,
         {op::kExpression, 3230, 3232, 3231},
         "SELECT O.AMOUNT FROM S1.ORDERS O WHERE S.SHOP_ID=O.SHOP_ID"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Layout()->DeleteContents();
        Data(Item("D1", "S.T1", "S.P1"));
        if (c.list == 0) {
            CQDELDataDetailObjectNew* condition = Item("C1", "S.T1", "S.P1");
            condition->SetConditionType(0, 0, 0, 1);
            CQDEPCondListNew* conditions = Layout()->GetCondList();
            LUMCArray<LUMCString, LUMCString const&> none;
            ASSERT_EQ(conditions->InsertString(
                          0, 0, nullptr, none, none,
                          reinterpret_cast<CQDELDisprayColObjectNew*>(static_cast<CZovedizObject*>(condition))),
                      1);
            delete condition;
        } else {
            auto* point = new Point(201, 1);
            LUMCArray<void*, void*> group;
            group.Add(point->Column(9, 2));
            point->Route("S.P1", "R201");
            point->Categories({21, 22}, {0, 1});
            point->CondFlags({0, 1});
            ASSERT_EQ(Layout()->GetOrCondList()->ORAddCond(group), 1);
            Layout()->GetOrCondList()->SetIsUse(1);
        }
        CZovEdizSession* session =
            Session(80000000, Expressions({"O.AMOUNT", "C.PRICE"}) + JoinTablesEx({JoinTable("S1", "ORDERS", "O", 1)}));
        ASSERT_NE(session, nullptr);
        const size_t mark = Mark();
        CQDEFSelCommand command;
        ASSERT_EQ(OpenPage(command, session), 1) << session->GetServerMessage();
        OpList expected{op::kBegin, op::kKey};
        expected.insert(expected.end(), c.conditionOps.begin(), c.conditionOps.end());
        expected.insert(expected.end(), {op::kJoinTablesEx, op::kJoinKeys, op::kMakeWhere, op::kEnd});
        EXPECT_EQ(Ops(mark), expected);
        EXPECT_STREQ(command.GetSelectCommand(), c.select);
        EXPECT_EQ(TraceFile().find("conditions not supported yet"), std::string::npos);
    }
}

} // namespace
} // namespace lumz::testing
