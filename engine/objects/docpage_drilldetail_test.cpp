// The drill detail of an executed aggregation page against the analysis-server peer: the selected
// cells and their repeats, the OR groups of the finest heads narrowed through the server's category
// codes, one group per table the selection reaches (the dictionary's data columns and table names),
// the detail layout for a chosen group (column heads moved to the rows as far as the group's table
// joins them, no column axis, the group's data items), the three states and the refusals. The peer's
// request log is the transcript.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ana_answer_rules.h"
#include "document/orcondlist.h"
#include "drill_test_support.h"
#include "objects/groupcolobject.h"
#include "serveraccess/getinfo.h"

namespace {

using namespace drilltest;
using lumvw::testing::CursorAnswer;
using lumvw::testing::PrefixedText;
using Groups = std::vector<CGroupObject*>;

constexpr uint16_t kDataColumnsOp = 1201, kTableNameOp = 3251, kJoinTreeOp = 3205;
constexpr uint32_t kYear = 51, kMonth = 52, kBrand = 21, kShop = 22;
constexpr uint32_t kAllValue = CQDEIGetInfo::kDataAllValueViewId;
constexpr uint32_t kColumnT1 = 701, kColumnT2 = 702, kColumnOther = 703;

// Four records: ORD, the ids of Year and Month, their labels and nine data columns (three patterns
// of up to three data items); the column head's three patterns have the ids 0x11 to 0x13.
const std::string kRunRules = kRunCommandRules + R"([dbtable aggresult]
database = DREXWDB
select = FROM DREXWDB.LUMAGGA
column = 22, 4, 10, 0
column = 22, 4, 10, 0
column = 22, 4, 10, 0
column = 81, 8, 0, 0
column = 81, 8, 0, 0
column = 22, 4, 10, 0
column = 22, 4, 10, 0
column = 22, 4, 10, 0
column = 22, 4, 10, 0
column = 22, 4, 10, 0
column = 22, 4, 10, 0
column = 22, 4, 10, 0
column = 22, 4, 10, 0
column = 22, 4, 10, 0
values = 1, 11, 13, "A       ", "C       ", 1, 2, 3, 4, 5, 6, 7, 8, 9
values = 2, 11, 14, "A       ", "D       ", 1, 2, 3, 4, 5, 6, 7, 8, 9
values = 3, 12, 13, "B       ", "C       ", 1, 2, 3, 4, 5, 6, 7, 8, 9
values = 4, 12, 14, "B       ", "D       ", 1, 2, 3, 4, 5, 6, 7, 8, 9
[segment LAQDCOLI]
data = hex:0100000003000000010000001100000001000000120000000100000013000000
)";

// The dictionary's data columns of no control point (the older listing): id and name each.
std::string DataColumns(const std::vector<std::pair<uint32_t, std::string>>& columns) {
    std::vector<std::string> records;
    for (const auto& [id, name] : columns)
        records.push_back(Le32(id) + Le32(22) + Le32(2) + PrefixedText(name) + PrefixedText("T") + PrefixedText("S") +
                          PrefixedText("H" + name));
    AnswerRule rule("datacolumns", kDataColumnsOp);
    CursorAnswer(rule, {records}, 0, 340);
    return rule.str();
}

// The schema and table names of a data column.
std::string TableName(uint32_t column, const std::string& schema, const std::string& table) {
    return AnswerRule("tablename" + std::to_string(column), kTableNameOp)
        .Match(324, Le32(column))
        .Answer(404)
        .FText(324, 40, schema)
        .FText(364, 40, table)
        .str();
}

// The join tree of table "S.<table>": the control points `points`, each a root without a next point.
std::string JoinTree(const std::string& table, const std::vector<uint32_t>& points) {
    std::string records;
    for (uint32_t id : points) {
        std::string r = Le32(0) + Le32(2) + Le32(77) + Le32(1) + Le32(id) + Field("J" + std::to_string(id), 52);
        for (uint32_t v : {0u, 1u, 1u, 0u, 1000 + id, 0u})
            r += Le32(v);
        records += r;
    }
    AnswerRule rule("jointree" + table, kJoinTreeOp);
    rule.Match(368, Field(table, 40));
    rule.Block(static_cast<uint32_t>(328 + records.size())).I16(40, 0).I16(34, 0).I16(38, 96);
    rule.I16(312, static_cast<int16_t>(points.size())).U32(324, static_cast<uint32_t>(points.size()));
    return rule.Bytes(328, records).str();
}

// The table a group stands for.
std::string TableOf(CGroupObject* group) {
    unsigned long id = 0;
    LUMCString name;
    static_cast<CQDELGroupColObject*>(group)->GetInfo(id, name);
    return id == kColumnT1 ? "T1" : id == kColumnT2 ? "T2" : "?" + std::to_string(id);
}
std::vector<std::string> TablesOf(const Groups& groups) {
    std::vector<std::string> out;
    for (CGroupObject* group : groups)
        out.push_back(TableOf(group));
    return out;
}

LUMCString Expression(CQDEPLayoutNew* layout) {
    LUMCString text;
    layout->GetOrCondList()->GetProtString(&text);
    return text;
}

// The view points of the OR-condition list's entries, in order.
std::vector<uint32_t> OrViews(CQDEPLayoutNew* layout) {
    std::vector<uint32_t> out;
    for (void* entry : *layout->GetOrCondList()->GetDisplayPointArray())
        out.push_back(static_cast<CQDELDisprayColObjectNew*>(entry)->GetAdmitOb()->GetViewPointId());
    return out;
}

std::vector<std::string> ItemIds(CQDEPLayoutNew* layout) {
    std::vector<std::string> out;
    CQDEPDataListNew* data = layout->GetDataList();
    for (int i = 0; i < data->GetCount(); ++i) {
        CQDELDataDetailObjectNew* item = nullptr;
        data->GetObjectA(i, &item);
        LUMCString id, table;
        unsigned short kind = 0, type = 0;
        unsigned long dicType = 0;
        item->GetData(&id, &table, &kind, &type, &dicType);
        out.push_back(id.bytes());
    }
    return out;
}

// The shape of the source page: which heads it has, and whether a third data item stands after D1
// of T1 ("S.P1") and D2 of T2 ("S.P2").
struct Shape {
    bool rows = true;
    bool columns = true;
    bool allValueColumn = false; // a second column head: the all-value column
    bool thirdItem = false;      // D3 of T1
};

class DrillDetailTest : public DrillPageTest {
protected:
    // A session answering the run, the heads' drill fields and categories, the dictionary's data
    // columns (T1 and T2 after a column of another table) and their table names, the join trees of
    // the two tables (T1 joins the column head, T2 only another control point), and `rules` in front.
    bool Start(const std::string& rules = {}) {
        const std::string heads = DrillField(kYear, "date", 1) + DrillField(kMonth, "date", 2) +
                                  DrillField(kBrand, "brand", 0) + DrillField(kShop, "shop", 0) +
                                  DrillField(kAllValue, "all", 0);
        const std::string dictionary =
            DataColumns({{kColumnOther, "OTHER"}, {kColumnT1, "COLUMN1"}, {kColumnT2, "COLUMN2"}}) +
            TableName(kColumnOther, "X", "P1") + TableName(kColumnT1, "S", "P1") + TableName(kColumnT2, "S", "P2") +
            JoinTree("P1", {kShop, kBrand}) + JoinTree("P2", {kShop});
        return OpenDrillPeer(rules + kRunRules + heads + dictionary + Categories({kYear, kMonth, kBrand, kShop}));
    }
    // Rows Year and Month (one drill field, levels 1 and 2), the column head Brand, the data items.
    void Lay(const Shape& shape) {
        CQDEPLayoutNew& layout = Layout();
        layout.SetLayoutType(0);
        layout.SetOptionInf(0x1000, 4);
        if (shape.rows)
            for (uint32_t view : {kYear, kMonth})
                Place(*layout.GetRowList(), Point(view, 0));
        if (shape.columns)
            Place(*layout.GetColumnList(), Point(kBrand, 0));
        if (shape.allValueColumn)
            Place(*layout.GetColumnList(), Point(kAllValue, 0, false)); // its categories are not listed
        AddData(layout, IntegerItem("D1", kTable));
        AddData(layout, IntegerItem("D2", kOtherTable));
        if (shape.thirdItem)
            AddData(layout, IntegerItem("D3", kTable));
    }
    bool Executed(const Shape& shape = {}) {
        Lay(shape);
        return Execute(Page());
    }
};

// Two cells of one pattern and record: the second is left out of the narrowing, and both items'
// tables give groups, in the order the selection reaches them.
TEST_F(DrillDetailTest, RepeatedCellsNarrowOnceAndEveryTableGivesAGroup) {
    ASSERT_TRUE(Start());
    ASSERT_TRUE(Executed()) << session_->GetServerMessage();
    Groups groups;
    Page()->StartDrillDetail({3, 3}, {5, 4}, &groups);
    EXPECT_EQ(DrillJumpTestAccess::StoredCells(*Page()), (std::vector<unsigned int>{2, 3, 1, 2, 3, 0}));
    EXPECT_EQ(DrillJumpTestAccess::Cells(*Page()), (std::vector<unsigned int>{2, 3, 1})) << "the repeat is dropped";
    EXPECT_EQ(DrillJumpTestAccess::FrameType(*Page()), 4u);
    EXPECT_EQ(DrillJumpTestAccess::Kind(*Page()), 2);
    EXPECT_EQ(CodeRequests(), (std::vector<CodeRequest>{{kCodeOp, "brand", 0, 0x13}, {kCodeOp, "date", 2, 14}}))
        << "the third pattern's column head and the fourth record's Month; Year is coarser";
    EXPECT_EQ(TablesOf(groups), (std::vector<std::string>{"T2", "T1"}));
    Page()->EndDrillDetail();
}

// Each distinct cell is one OR group of the finest heads (the column head and Month), switched on.
TEST_F(DrillDetailTest, DistinctCellsGiveOrGroupsOfTheFinestHeads) {
    struct Case {
        const char* name;
        std::vector<unsigned int> records, columns;
        std::string expression;
        std::vector<std::string> tables;
    } const cases[] = {
        {"one cell", {0}, {0}, "(???0 AND ???1 )", {"T1"}},
        {"two cells", {0, 1}, {1, 0}, "(???0 AND ???1 ) OR (???2 AND ???3 )", {"T2", "T1"}},
        {"two cells of one table", {0, 2}, {0, 2}, "(???0 AND ???1 ) OR (???2 AND ???3 )", {"T1"}},
    };
    ASSERT_TRUE(Start());
    ASSERT_TRUE(Executed()) << session_->GetServerMessage();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Groups groups;
        Page()->StartDrillDetail(c.records, c.columns, &groups);
        EXPECT_EQ(TablesOf(groups), c.tables);
        ASSERT_FALSE(groups.empty());
        std::unique_ptr<CZovEdizDoc> document(Page()->CreateDrillDetailDoc(groups.front()));
        CQDEPLayoutNew* layout = document->GetActiveDocument()->GetLayoutObject();
        EXPECT_EQ(Expression(layout).bytes(), c.expression);
        std::vector<uint32_t> views;
        for (size_t i = 0; i < c.records.size(); ++i)
            views.insert(views.end(), {kBrand, kMonth});
        EXPECT_EQ(OrViews(layout), views);
        EXPECT_EQ(layout->GetOrCondList()->IsUse(), 1);
        Page()->EndDrillDetail();
    }
}

// The detail layout of a group: the column head moves to the rows when the group's table joins it,
// else it is dropped; no column axis; only the group's items, each but a type-5 format without its
// separator; the break split is off. The document executes.
TEST_F(DrillDetailTest, TheDetailLayoutOfAGroup) {
    struct Case {
        const char* group;
        std::vector<uint32_t> rows;
        std::vector<std::string> items;
    } const cases[] = {
        {"T1", {kYear, kMonth, kBrand}, {"D1", "D3"}},
        {"T2", {kYear, kMonth}, {"D2"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.group);
        ASSERT_TRUE(Start());
        Shape shape;
        shape.thirdItem = true;
        Lay(shape);
        // D3 has no output type (format type 5); every item groups its digits.
        CQDEPDataListNew* data = Layout().GetDataList();
        CQDELDataDetailObjectNew* typeless = nullptr;
        data->GetObjectA(2, &typeless);
        typeless->SetAccuracy(0, 0, 0);
        for (int i = 0; i < data->GetCount(); ++i) {
            CQDELDataDetailObjectNew* item = nullptr;
            data->GetObjectA(i, &item);
            item->SetIntoMode(1);
        }
        Layout().SetOptionInf2(static_cast<unsigned short>(Layout().GetOptionInf2() | 0x0041));
        ASSERT_TRUE(Execute(Page())) << session_->GetServerMessage();

        Groups groups;
        Page()->StartDrillDetail({3, 3}, {4, 6}, &groups);
        ASSERT_EQ(TablesOf(groups), (std::vector<std::string>{"T2", "T1"}));
        CGroupObject* chosen = TableOf(groups[0]) == c.group ? groups[0] : groups[1];
        std::unique_ptr<CZovEdizDoc> document(Page()->CreateDrillDetailDoc(chosen));
        CQDEPLayoutNew* layout = document->GetActiveDocument()->GetLayoutObject();
        EXPECT_EQ(RowViews(document.get()), c.rows);
        EXPECT_EQ(layout->GetColumnList()->GetCount(), 0);
        EXPECT_EQ(layout->GetLayoutType(), 2);
        EXPECT_EQ(layout->GetOptionInf2() & 0x0041, 0x0001) << "only the break split is cleared";
        EXPECT_EQ(ItemIds(layout), c.items);
        for (int i = 0; i < layout->GetDataList()->GetCount(); ++i) {
            CQDELDataDetailObjectNew* item = nullptr;
            layout->GetDataList()->GetObjectA(i, &item);
            int type = 0, precision = 0, scale = 0, separator = 0;
            item->GetDataFormat(&type, &precision, &scale, &separator);
            EXPECT_EQ(separator, type == 5 ? 1 : 0) << i << " type " << type;
        }
        Page()->EndDrillDetail();
        EXPECT_EQ(RowViews(document.get()).size(), c.rows.size()) << "the handed-out document stays";
        EXPECT_TRUE(Execute(document->GetActiveDocument())) << session_->GetServerMessage();
        document.reset();
    }
}

// The all-value column moves to the rows whatever the group's table joins: a control point of its
// own with the source's settings and routes, linked to nothing.
TEST_F(DrillDetailTest, TheAllValueColumnMovesForEveryGroup) {
    ASSERT_TRUE(Start());
    Shape shape;
    shape.allValueColumn = true;
    ASSERT_TRUE(Executed(shape)) << session_->GetServerMessage();
    Groups groups;
    Page()->StartDrillDetail({1}, {1}, &groups);
    ASSERT_EQ(TablesOf(groups), (std::vector<std::string>{"T2"}));
    std::unique_ptr<CZovEdizDoc> document(Page()->CreateDrillDetailDoc(groups[0]));
    EXPECT_EQ(RowViews(document.get()), (std::vector<uint32_t>{kYear, kMonth, kAllValue})) << "Brand is dropped";
    CQDELDisprayColObjectNew* moved = nullptr;
    document->GetActiveDocument()->GetLayoutObject()->GetRowList()->GetObjectA(2, &moved);
    EXPECT_EQ(moved->GetId(), 1u) << "the column the source showed";
    CQDELAdminPointObjectNew* point = moved->GetAdmitOb();
    LUMCString table(kOtherTable), route, second, third;
    point->GetRoute(table, &route, &second, &third);
    EXPECT_EQ(route.bytes(), "R" + std::to_string(kAllValue));
    EXPECT_EQ(point->GetParentViewPoint(), nullptr);
    EXPECT_EQ(point->GetChildViewPoint(), nullptr);
    EXPECT_EQ(OrViews(document->GetActiveDocument()->GetLayoutObject()),
              (std::vector<uint32_t>{kBrand, kAllValue, kMonth}));
    Page()->EndDrillDetail();
}

// The states: a prepared document goes with the next start or the end; a handed-out one stays with
// its caller through both and through the source's destruction; a group must be one of the page's.
TEST_F(DrillDetailTest, PreparedDocumentsGoAndHandedOutOnesStay) {
    ASSERT_TRUE(Start());
    ASSERT_TRUE(Executed()) << session_->GetServerMessage();
    const int bound = session_->GetDocumentCount();
    Groups groups;
    Page()->StartDrillDetail({0}, {0}, &groups);
    Page()->StartDrillDetail({0}, {0}, &groups);
    EXPECT_EQ(session_->GetDocumentCount(), bound + 1) << "the first prepared document is gone";
    CQDELGroupColObject foreign(session_, nullptr);
    foreign.SetInfo(kColumnT1, LUMCString("COLUMN1"), nullptr, 0, 1);
    EXPECT_EQ(CodeOf([&] { Page()->CreateDrillDetailDoc(&foreign); }), 38) << "not one of the page's groups";
    EXPECT_EQ(CodeOf([&] { Page()->CreateDrillDetailDoc(nullptr); }), 38);
    EXPECT_EQ(session_->GetDocumentCount(), bound + 1) << "a failed creation leaves the page prepared";

    std::unique_ptr<CZovEdizDoc> first(Page()->CreateDrillDetailDoc(groups[0]));
    Page()->StartDrillDetail({1}, {1}, &groups);
    EXPECT_EQ(session_->GetDocumentCount(), bound + 2) << "the caller's and a new prepared one";
    Page()->EndDrillDetail();
    EXPECT_EQ(session_->GetDocumentCount(), bound + 1);
    EXPECT_EQ(CodeOf([&] { Page()->CreateDrillDetailDoc(groups[0]); }), 99) << "idle";

    Page()->StartDrillDetail({1}, {1}, &groups);
    std::unique_ptr<CZovEdizDoc> second(Page()->CreateDrillDetailDoc(groups[0]));
    document_.reset(); // the source page goes while its document is handed out
    EXPECT_EQ(session_->GetDocumentCount(), 2);
    EXPECT_EQ(RowViews(first.get()).size(), 3u);
    EXPECT_EQ(RowViews(second.get()).size(), 2u);
}

// Without column heads only the first pattern's columns, without row heads only record 0.
TEST_F(DrillDetailTest, HeadlessPagesAcceptOnlyTheFirstPatternOrRecord) {
    struct Case {
        const char* name;
        Shape shape;
        unsigned int record, column;
        int code;
    } const cases[] = {
        {"no column heads, the last item of pattern 0", {true, false}, 3, 1, 0},
        {"no column heads, pattern 1", {true, false}, 3, 2, 98},
        {"no row heads, record 0", {false, true}, 0, 5, 0},
        {"no row heads, record 1", {false, true}, 1, 0, 98},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(Start());
        ASSERT_TRUE(Executed(c.shape)) << session_->GetServerMessage();
        Groups groups;
        EXPECT_EQ(CodeOf([&] { Page()->StartDrillDetail({c.record}, {c.column}, &groups); }), c.code);
        EXPECT_EQ(groups.size(), c.code == 0 ? 1u : 0u);
        Page()->EndDrillDetail();
    }
}

// The data items the dictionary joins to a table, which no drill step asks for, and the deletion of
// a column head by position.
TEST_F(DrillDetailTest, TheJoinedDataItemsAndTheHeadDeletion) {
    ASSERT_TRUE(Start());
    Lay({});
    CZovEdizDocPageNew::PointerArray items;
    CZovEdizDocPageNew::UIntArray values;
    ASSERT_EQ(DrillJumpTestAccess::DataOfTable(*Page(), kTable, &items, &values), 1) << session_->GetServerMessage();
    ASSERT_EQ(items.GetSize(), 1) << "the road's SALES";
    std::unique_ptr<CQDELDataDetailObjectNew> item(static_cast<CQDELDataDetailObjectNew*>(items.GetAt(0)));
    LUMCString id, table;
    unsigned short kind = 0, type = 0;
    unsigned long dicType = 0;
    item->GetData(&id, &table, &kind, &type, &dicType);
    EXPECT_EQ(id.bytes(), "SALES");
    EXPECT_EQ(table.bytes(), "DREXWDB.R4001");
    EXPECT_EQ(item->GetHead().bytes(), "Sales");
    EXPECT_EQ(item->GetDocument(), document_.get());
    EXPECT_EQ(values.GetSize(), 1);
    bool asked = false;
    for (const auto& r : logon_.Peer().log().Of(serverpeer::RecordKind::kBlock))
        asked = asked || (r.op == 3244 && r.bytes.find("P1") != std::string::npos);
    EXPECT_TRUE(asked) << "the table goes with the request";

    EXPECT_EQ(DrillJumpTestAccess::DeleteHead(*Page(), 1), 0) << "past the last column head";
    EXPECT_EQ(DrillJumpTestAccess::DeleteHead(*Page(), 0), 1);
    EXPECT_EQ(Layout().GetColumnList()->GetCount(), 0);
    EXPECT_EQ(DrillJumpTestAccess::DeleteHead(*Page(), 0), 0);
}

// The refusals of the start: nothing is left prepared, and a refusal of the preparation empties the
// caller's vector.
TEST_F(DrillDetailTest, Refusals) {
    using Change = std::function<void(CZovEdizDocPageNew*)>;
    const Change none;
    const auto layoutType = [](int type) -> Change {
        return [type](CZovEdizDocPageNew* p) { p->GetLayoutObject()->SetLayoutType(type); };
    };
    const Change orConditionsInUse = [](CZovEdizDocPageNew* p) {
        CQDEPLayoutNew* layout = p->GetLayoutObject();
        CQDELAdminPointObjectNew* point = nullptr;
        LUMCArray<void*, void*> group;
        group.Add(layout->GetRowList()->LayoutCopy(0, &point));
        layout->GetOrCondList()->ORAddCond(group);
    };
    const auto secondItem = [](void (*change)(CQDELDataDetailObjectNew*)) -> Change {
        return [change](CZovEdizDocPageNew* p) {
            CQDELDataDetailObjectNew* item = nullptr;
            p->GetLayoutObject()->GetDataList()->GetObjectA(1, &item);
            change(item);
        };
    };
    const Change comparesWithPrevious = secondItem([](CQDELDataDetailObjectNew* item) { item->SetIsCompPrev(1); });
    const Change calculated = secondItem([](CQDELDataDetailObjectNew* item) { item->SetAsExpObject(); });
    const Change dataEmptied = [](CZovEdizDocPageNew* p) { p->GetLayoutObject()->GetDataList()->DeleteContents(); };
    const std::string noCategory =
        AnswerRule("nocode", kCodeOp).Answer(416).U32(324, 0).FText(328, 84, "").U32(412, 0).str();
    const std::string categoryFails =
        AnswerRule("badcode", kCodeOp).Answer(400).ServerError(16, "LUM00016E", "no result").str();
    const std::string noColumns =
        AnswerRule("nocolumns", kDataColumnsOp).Answer(400).ServerError(8, "LUM00008E", "no items").str();
    const std::string onlyT1Column = DataColumns({{kColumnT1, "COLUMN1"}});
    const Shape full, noColumnHeads{true, false}, noRowHeads{false, true};
    struct Case {
        const char* name;
        Shape shape;
        bool execute;
        Change change; // after the run
        std::vector<unsigned int> records, columns;
        int code;
        bool prepared; // the preparation ran and refused
        std::string rules = {};
    } const cases[] = {
        {"not executed", full, false, none, {0}, {0}, 13, false},
        {"detail list", full, true, layoutType(1), {0}, {0}, 97, false},
        {"no column axis", full, true, layoutType(2), {0}, {0}, 97, false},
        {"OR conditions in use", full, true, orConditionsInUse, {0}, {0}, 97, false},
        {"a previous-period item", full, true, comparesWithPrevious, {0}, {0}, 97, false},
        {"vectors of different length", full, true, none, {0, 1}, {0}, 38, false},
        {"a data list emptied after the run", full, true, dataEmptied, {0}, {0}, 38, false},
        {"no column heads: a column past the data items", noColumnHeads, true, none, {0}, {2}, 98, false},
        {"no row heads: a record other than 0", noRowHeads, true, none, {1}, {0}, 98, false},
        {"a calculated item's cell", full, true, calculated, {0}, {1}, 116, true},
        {"no category found", full, true, none, {0}, {0}, 98, true, noCategory},
        {"the category request fails", full, true, none, {0}, {0}, 102, true, categoryFails},
        {"the data columns cannot be listed", full, true, none, {0}, {0}, 102, true, noColumns},
        {"a table without a data column", full, true, none, {0, 0}, {0, 1}, 102, true, onlyT1Column},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(Start(c.rules));
        Lay(c.shape);
        if (c.execute) {
            ASSERT_TRUE(Execute(Page())) << session_->GetServerMessage();
        }
        if (c.change)
            c.change(Page());
        const int bound = session_->GetDocumentCount();
        Groups groups{nullptr};
        EXPECT_EQ(CodeOf([&] { Page()->StartDrillDetail(c.records, c.columns, &groups); }), c.code);
        EXPECT_EQ(groups.empty(), c.prepared);
        EXPECT_EQ(session_->GetDocumentCount(), bound) << "no drill document is left";
        EXPECT_EQ(CodeOf([&] { Page()->CreateDrillDetailDoc(nullptr); }), 99) << "the page is idle";
    }
    EXPECT_EQ(CodeOf([&] { Page()->StartDrillDetail({0}, {0}, nullptr); }), 38) << "no group vector";
}

} // namespace
