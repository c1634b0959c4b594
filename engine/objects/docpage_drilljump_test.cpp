// The drill jump of an executed aggregation page against the analysis-server peer: the cell checks,
// the narrowing of the selected cell's drill hierarchies through the server's category codes, the
// join candidates the dictionary lists, the placement of the chosen one after the selected head, the
// three states of the drill (idle, prepared, handed out) and who deletes which document. The peer's
// request log is the transcript.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "docpage_test_support.h"
#include "drill_test_support.h"

namespace {

using namespace drilltest;
using Candidates = std::vector<CControlPoint*>;

constexpr uint16_t kParentJoinOp = 3245, kEvaluationOp = 3212;
constexpr uint32_t kRegion = 31, kBranch = 32, kProduct = 33, kJumpMonth = 34;
constexpr uint32_t kCustomer = 41, kItem = 42;

// The run and a result of two records: ORD, the three row heads' category ids, their labels and
// three data columns.
const std::string kJumpRunRules = kRunCommandRules + R"([dbtable aggresult]
database = DREXWDB
select = FROM DREXWDB.LUMAGGA
column = 22, 4, 10, 0
column = 22, 4, 10, 0
column = 22, 4, 10, 0
column = 22, 4, 10, 0
column = 81, 8, 0, 0
column = 81, 8, 0, 0
column = 81, 8, 0, 0
column = 22, 4, 10, 0
column = 22, 4, 10, 0
column = 22, 4, 10, 0
values = 1, 11, 12, 13, "A       ", "B       ", "C       ", 100, 200, 300
values = 2, 11, 14, 12, "A       ", "D       ", "B       ", 110, 210, 310
)";

// One control point the dictionary reaches by joins: id, server type code, join route.
struct Join {
    uint32_t id;
    uint32_t serverType;
    std::string route;
};

// The dictionary's join candidates above table `table` ("P1" of "S.P1").
std::string JoinRule(const std::string& table, const std::vector<Join>& joins) {
    std::string records;
    for (const Join& j : joins) {
        std::string r = Le32(2) + Le32(500 + j.id) + Le32(1) + Le32(j.id) + Field(j.route, 80) +
                        Field("N" + std::to_string(j.id), 52) + Le32(0) + Le32(1) + Le32(j.serverType) + Le32(0) +
                        Field("", 80) + Le32(0);
        records += r;
    }
    AnswerRule rule("joins" + table, kParentJoinOp);
    rule.Match(364, Field(table, 40));
    rule.Block(static_cast<uint32_t>(328 + records.size())).I16(40, 0).I16(34, 0).I16(38, 248);
    rule.I16(312, static_cast<int16_t>(joins.size())).U32(324, static_cast<uint32_t>(joins.size()));
    rule.Bytes(328, records);
    return rule.str();
}

// The placement checks against "S.P1", in turn, of as many view points as each count says: every
// one evaluable, none with a parent. The last answers every later check.
std::string Evaluations(const std::vector<size_t>& counts) {
    AnswerRule rule("evaluation", kEvaluationOp);
    rule.Match(364, Field("P1", 40));
    for (size_t s = 0; s < counts.size(); ++s) {
        if (s > 0)
            rule.Then();
        std::string items;
        for (size_t i = 0; i < counts[s]; ++i)
            items += Le32(0) + Le32(1) + Le32(0) + Le32(0) + Field("", 80) + Field("", 80) + Field("", 40) + Le32(0) +
                     Field("", 80);
        rule.Answer(static_cast<uint32_t>(408 + items.size())).Bytes(408, items);
    }
    return rule.str();
}

class DrillJumpTest : public DrillPageTest {
protected:
    // A session answering the run, the heads' drill fields, the candidates of the Branch head and
    // their display columns, and `rules` in front.
    bool Start(const std::string& rules = {}, const std::vector<size_t>& evaluated = {4}) {
        const std::string heads = DrillField(kRegion, "area", 1) + DrillField(kBranch, "area", 2) +
                                  DrillField(kProduct, "prod", 0) + DrillField(kJumpMonth, "month", 0) +
                                  DrillField(kCustomer, "cust", 0) + DrillField(kItem, "item", 0);
        const std::string candidates = JoinRule("P1", {{kCustomer, 1, "J41"}, {kItem, 2, "J42"}}) +
                                       DisplayColumns(kCustomer, {{1, 2}}) + DisplayColumns(kItem, {{0, 1}, {1, 0}});
        return OpenDrillPeer(rules + kJumpRunRules + heads + candidates + Evaluations(evaluated) +
                             Categories({kRegion, kBranch, kProduct, kJumpMonth, kCustomer, kItem}));
    }
    // Rows Region (area, level 1), Branch (area, level 2) and Product (level 0), three data items.
    void LayRows(CZovEdizDocPageNew* page) {
        CQDEPLayoutNew& layout = *page->GetLayoutObject();
        layout.SetLayoutType(0);
        layout.SetOptionInf(0x1000, 4);
        for (uint32_t view : {kRegion, kBranch, kProduct})
            Place(*layout.GetRowList(), Point(view, 0));
        for (const char* item : {"D1", "D2", "D3"})
            AddData(layout, IntegerItem(item, kTable));
    }
    // An executed page with the three rows.
    bool Executed() {
        LayRows(Page());
        return Execute(Page());
    }
};

// A row-head cell on Branch: Branch and Product are narrowed to the record's categories, Region is
// not; the second candidate goes in after Branch with its join route, and the document runs.
TEST_F(DrillJumpTest, ARowHeadCellOnBranchNarrowsItsHierarchyAndPlacesTheTargetAfterIt) {
    ASSERT_TRUE(Start());
    ASSERT_TRUE(Executed()) << session_->GetServerMessage();
    CControlPoint* selected = nullptr;
    Candidates candidates;
    Page()->StartDrillJump(1, 1, 1, &selected, &candidates);
    ASSERT_NE(selected, nullptr);
    EXPECT_EQ(selected->GetViewPointId(), kBranch);
    EXPECT_EQ(CodeRequests(), (std::vector<CodeRequest>{{kCodeOp, "area", 2, 14}, {kCodeOp, "prod", 0, 12}}))
        << "the second record's ids of Branch and Product";
    ASSERT_EQ(candidates.size(), 2u);
    EXPECT_EQ(candidates[0]->GetViewPointId(), kCustomer);
    EXPECT_EQ(candidates[1]->GetViewPointId(), kItem);
    EXPECT_EQ(candidates[1]->GetType(), 3) << "server type 2";

    CZovEdizDoc* document = Keep(Page()->CreateDrillJumpDoc(candidates[1]));
    ASSERT_NE(document, nullptr);
    EXPECT_EQ(RowViews(document), (std::vector<uint32_t>{kRegion, kBranch, kItem, kProduct}));
    CQDELDisprayColObjectNew* placed = nullptr;
    CQDEPLayoutNew* layout = document->GetActiveDocument()->GetLayoutObject();
    layout->GetRowList()->GetObjectA(2, &placed);
    EXPECT_EQ(placed->GetType(), 2) << "the two-master point's first column has display type 1";
    EXPECT_EQ(placed->GetId(), 1u);
    LUMCString table(kTable), route, second, third;
    placed->GetAdmitOb()->GetRoute(table, &route, &second, &third);
    EXPECT_EQ(route.bytes(), "J42");
    EXPECT_EQ(layout->GetLayoutType(), 0);
    // Branch and Product hold the one category the server named (the road's "S01"); Region keeps its
    // four.
    std::vector<uint32_t> counts;
    for (int row : {0, 1, 3}) {
        CQDELDisprayColObjectNew* head = nullptr;
        layout->GetRowList()->GetObjectA(row, &head);
        counts.push_back(head->GetAdmitOb()->GetCateIDNum());
    }
    EXPECT_EQ(counts, (std::vector<uint32_t>{4, 1, 1}));
    CQDELDisprayColObjectNew* branch = nullptr;
    layout->GetRowList()->GetObjectA(1, &branch);
    CControlPoint::PtrList columns;
    branch->GetAdmitOb()->GetDispray(&columns, 0);
    EXPECT_EQ(Joined(static_cast<CQDELDisprayColObjectNew*>(columns.GetAt(0))->GetLabel()), "S01");

    Page()->EndDrillJump();
    EXPECT_TRUE(Execute(document->GetActiveDocument())) << session_->GetServerMessage();
}

// The cell checks and the refusals of the preparation: no drill document is left behind, and a
// refusal of the preparation empties the caller's vector.
TEST_F(DrillJumpTest, Refusals) {
    struct Case {
        const char* name;
        std::string rules;
        bool execute;
        std::function<void(CZovEdizDocPageNew*)> change; // after the run
        int frame;
        unsigned int first, second;
        int code;
        bool prepared; // the preparation ran and refused
    } const cases[] = {
        {"not executed", "", false, nullptr, 1, 0, 0, 13, false},
        {"detail list", "", true, [](CZovEdizDocPageNew* p) { p->GetLayoutObject()->SetLayoutType(1); }, 1, 0, 0, 97,
         false},
        {"no column axis", "", true, [](CZovEdizDocPageNew* p) { p->GetLayoutObject()->SetLayoutType(2); }, 1, 0, 0, 97,
         false},
        {"no heads", "", true, [](CZovEdizDocPageNew* p) { p->GetLayoutObject()->GetRowList()->DeleteContents(); }, 1,
         0, 0, 38, false},
        {"frame type 3", "", true, nullptr, 3, 0, 0, 38, false},
        {"row head past the rows", "", true, nullptr, 1, 0, 3, 98, false},
        {"column head without columns", "", true, nullptr, 2, 0, 0, 98, false},
        {"corner past the rows", "", true, nullptr, 8, 0, 3, 98, false},
        {"corner past the line of the row heads", "", true, nullptr, 8, 1, 0, 98, false},
        {"no category found",
         AnswerRule("nocode", kCodeOp).Answer(416).U32(324, 0).FText(328, 84, "").U32(412, 0).str(), true, nullptr, 1,
         0, 1, 98, true},
        {"the category request fails",
         AnswerRule("badcode", kCodeOp).Answer(400).ServerError(16, "LUM00016E", "no result").str(), true, nullptr, 1,
         0, 1, 102, true},
        {"no join candidate", JoinRule("P1", {}), true, nullptr, 1, 0, 1, 17, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(Start(c.rules));
        LayRows(Page());
        if (c.execute) {
            ASSERT_TRUE(Execute(Page())) << session_->GetServerMessage();
        }
        if (c.change)
            c.change(Page());
        const int bound = session_->GetDocumentCount();
        Candidates candidates{nullptr};
        CControlPoint* selected = nullptr;
        EXPECT_EQ(CodeOf([&] { Page()->StartDrillJump(c.frame, c.first, c.second, &selected, &candidates); }), c.code);
        EXPECT_EQ(candidates.empty(), c.prepared);
        EXPECT_EQ(session_->GetDocumentCount(), bound) << "no drill document is left";
        EXPECT_EQ(CodeOf([&] { Page()->CreateDrillJumpDoc(nullptr); }), 99) << "the page is idle";
    }
}

TEST_F(DrillJumpTest, ACandidateVectorIsRequired) {
    ASSERT_TRUE(Start());
    ASSERT_TRUE(Executed());
    EXPECT_EQ(CodeOf([&] { Page()->StartDrillJump(1, 0, 1, nullptr, nullptr); }), 38);
}

// A column-head cell takes its pattern and data-item position from the result column; the corner
// selects a column head or, on the line of the row heads, a row head, and narrows nothing.
TEST_F(DrillJumpTest, ColumnHeadAndCornerCells) {
    ASSERT_TRUE(Start(FieldNameRules({21}) + Categories({21}) +
                          "[segment LAQDCOLI]\ndata = hex:01000000030000000100000011000000010000001200000001000000"
                          "13000000\n",
                      {3}));
    CQDEPLayoutNew& layout = Layout();
    layout.SetLayoutType(0);
    layout.SetOptionInf(0x1000, 4);
    Place(*layout.GetRowList(), Point(kProduct, 0));
    Place(*layout.GetColumnList(), Point(21, 0));
    for (const char* item : {"D1", "D2", "D3"})
        AddData(layout, IntegerItem(item, kTable));
    ASSERT_TRUE(Execute(Page())) << session_->GetServerMessage();

    CControlPoint* selected = nullptr;
    Candidates candidates;
    Page()->StartDrillJump(2, 0, 7, &selected, &candidates);
    EXPECT_EQ(DrillJumpTestAccess::Cells(*Page()), (std::vector<unsigned int>{2, 0, 1}))
        << "pattern 2, column head 0, data item 1";
    EXPECT_EQ(selected->GetViewPointId(), 21u);
    EXPECT_EQ(CodeRequests(), (std::vector<CodeRequest>{{kCodeOp, "F21", 1, 0x13}})) << "the third pattern's id";
    CZovEdizDoc* document = Keep(Page()->CreateDrillJumpDoc(candidates[0]));
    CQDEPColumnListNew* columns = document->GetActiveDocument()->GetLayoutObject()->GetColumnList();
    ASSERT_EQ(columns->GetCount(), 2);
    CQDELDisprayColObjectNew* placed = nullptr;
    columns->GetObjectA(1, &placed);
    EXPECT_EQ(placed->GetAdmitOb()->GetViewPointId(), kCustomer) << "after the selected column head";
    EXPECT_EQ(CodeOf([&] { Page()->CreateDrillJumpDoc(candidates[0]); }), 58) << "the same column head";
    EXPECT_EQ(columns->GetCount(), 2);

    struct Corner {
        unsigned int first, second;
        uint32_t selected;
        bool rows; // where the target goes
    } const corners[] = {{1, 0, kProduct, true}, {0, 0, 21, false}};
    for (const Corner& c : corners) {
        SCOPED_TRACE(c.first);
        const size_t asked = CodeRequests().size();
        Page()->StartDrillJump(8, c.first, c.second, &selected, &candidates);
        EXPECT_EQ(selected->GetViewPointId(), c.selected);
        EXPECT_EQ(CodeRequests().size(), asked) << "the corner narrows no head";
        CZovEdizDoc* drilled = Keep(Page()->CreateDrillJumpDoc(candidates[0]));
        CQDEPLayoutNew* l = drilled->GetActiveDocument()->GetLayoutObject();
        EXPECT_EQ(l->GetRowList()->GetCount(), c.rows ? 2 : 1);
        EXPECT_EQ(l->GetColumnList()->GetCount(), c.rows ? 1 : 2);
    }
    Page()->EndDrillJump();

    // Nothing divides by the data items of a list emptied after the run.
    Layout().GetDataList()->DeleteContents();
    EXPECT_EQ(CodeOf([&] { Page()->StartDrillJump(2, 0, 7, &selected, &candidates); }), 38);
    EXPECT_EQ(CodeOf([&] { Page()->StartDrillJump(8, 0, 0, &selected, &candidates); }), 17)
        << "the corner divides by nothing: it reaches the join listing, which has no data table to join";
    Page()->EndDrillJump();
}

// An insert position past the last head appends the target.
TEST_F(DrillJumpTest, AnInsertPositionPastTheLastHeadAppends) {
    ASSERT_TRUE(Start());
    ASSERT_TRUE(Executed());
    CControlPoint* selected = nullptr;
    Candidates candidates;
    Page()->StartDrillJump(1, 0, 0, &selected, &candidates);
    DrillJumpTestAccess::SetInsertIndex(*Page(), 99);
    CZovEdizDoc* document = Keep(Page()->CreateDrillJumpDoc(candidates[0]));
    EXPECT_EQ(RowViews(document), (std::vector<uint32_t>{kRegion, kBranch, kProduct, kCustomer}));
    Page()->EndDrillJump();
}

// A target that already stands after the selected head: on the rows its other display column takes
// its place once, and then (or with no other column) it is refused with 58, as on the columns.
TEST_F(DrillJumpTest, ATargetPlacedAgain) {
    ASSERT_TRUE(Start({}, {4, 5}));
    ASSERT_TRUE(Executed());
    CControlPoint* selected = nullptr;
    Candidates candidates;
    Page()->StartDrillJump(1, 0, 1, &selected, &candidates);
    CZovEdizDoc* document = Keep(Page()->CreateDrillJumpDoc(candidates[1]));
    ASSERT_EQ(Page()->CreateDrillJumpDoc(candidates[1]), document);
    EXPECT_EQ(RowViews(document), (std::vector<uint32_t>{kRegion, kBranch, kItem, kItem, kProduct}));
    CQDELDisprayColObjectNew* other = nullptr;
    document->GetActiveDocument()->GetLayoutObject()->GetRowList()->GetObjectA(2, &other);
    EXPECT_EQ(other->GetId(), 0u) << "the display column of the other type";
    EXPECT_EQ(CodeOf([&] { Page()->CreateDrillJumpDoc(candidates[1]); }), 58) << "both columns stand";
    EXPECT_EQ(CodeOf([&] { Page()->CreateDrillJumpDoc(candidates[0]); }), 0);
    EXPECT_EQ(CodeOf([&] { Page()->CreateDrillJumpDoc(candidates[0]); }), 58) << "no other column";
    EXPECT_EQ(RowViews(document).size(), 6u);
    Page()->EndDrillJump();
}

// The states: a prepared document goes with the next start; a handed-out one survives the next
// start, the end and the source's destruction, and its caller deletes it.
TEST_F(DrillJumpTest, PreparedDocumentsGoAndHandedOutOnesStay) {
    ASSERT_TRUE(Start({}, {4, 5, 4}));
    ASSERT_TRUE(Executed());
    const int bound = session_->GetDocumentCount();
    CControlPoint* selected = nullptr;
    Candidates candidates;
    EXPECT_EQ(CodeOf([&] { Page()->CreateDrillJumpDoc(nullptr); }), 99) << "idle";
    Page()->StartDrillJump(1, 0, 1, &selected, &candidates);
    Page()->StartDrillJump(1, 0, 1, &selected, &candidates);
    EXPECT_EQ(session_->GetDocumentCount(), bound + 1) << "the first prepared document is gone";
    EXPECT_EQ(CodeOf([&] { Page()->CreateDrillJumpDoc(nullptr); }), 38) << "not a candidate";
    EXPECT_EQ(session_->GetDocumentCount(), bound + 1) << "a failed creation leaves the page prepared";

    std::unique_ptr<CZovEdizDoc> first(Page()->CreateDrillJumpDoc(candidates[0]));
    EXPECT_EQ(Page()->CreateDrillJumpDoc(candidates[1]), first.get()) << "placed once more into the same document";
    EXPECT_EQ(RowViews(first.get()), (std::vector<uint32_t>{kRegion, kBranch, kItem, kCustomer, kProduct}));
    Page()->StartDrillJump(1, 0, 1, &selected, &candidates);
    EXPECT_EQ(session_->GetDocumentCount(), bound + 2) << "the caller's and a new prepared one";
    Page()->EndDrillJump();
    EXPECT_EQ(session_->GetDocumentCount(), bound + 1);

    Page()->StartDrillJump(1, 0, 1, &selected, &candidates);
    std::unique_ptr<CZovEdizDoc> second(Page()->CreateDrillJumpDoc(candidates[0]));
    document_.reset(); // the source page goes while its document is handed out
    EXPECT_EQ(session_->GetDocumentCount(), 2);
    EXPECT_EQ(RowViews(first.get()).size(), 5u);
    EXPECT_EQ(RowViews(second.get()).size(), 4u);
}

// The drill step builds with the first candidate and leaves the page idle; without a candidate it
// fails with 17 and holds nothing.
TEST_F(DrillJumpTest, TheDrillStep) {
    ASSERT_TRUE(Start());
    ASSERT_TRUE(Executed());
    const int bound = session_->GetDocumentCount();
    std::unique_ptr<CZovEdizDoc> document(Page()->CreateDrillStepDoc(1, 0, 1));
    EXPECT_EQ(RowViews(document.get()), (std::vector<uint32_t>{kRegion, kBranch, kCustomer, kProduct}));
    EXPECT_EQ(CodeOf([&] { Page()->CreateDrillJumpDoc(nullptr); }), 99) << "idle";
    EXPECT_EQ(session_->GetDocumentCount(), bound + 1) << "only the caller's";
    document.reset(); // before its session goes

    ASSERT_TRUE(Start(JoinRule("P1", {})));
    ASSERT_TRUE(Executed());
    EXPECT_EQ(CodeOf([&] { Page()->CreateDrillStepDoc(1, 0, 1); }), 17);
    EXPECT_EQ(CodeOf([&] { Page()->CreateDrillJumpDoc(nullptr); }), 99);
    EXPECT_EQ(session_->GetDocumentCount(), 1);
}

// ---- Without the peer ---------------------------------------------------------------------------------

TEST(DrillJumpRefusalTest, APageWithoutASessionIsRefused) {
    CZovEdizDocPageNew page;
    CControlPoint* selected = nullptr;
    std::vector<CControlPoint*> candidates;
    try {
        page.StartDrillJump(1, 0, 0, &selected, &candidates);
        ADD_FAILURE() << "no refusal";
    } catch (const CZovEdizException& e) {
        EXPECT_EQ(e.GetReturnCode(), 13);
        EXPECT_FALSE(e.IsOnServer());
    }
}

// Repeated (pattern, head) pairs are read back once, the first with its data item.
TEST(DrillCellTest, RepeatedCellsAreReadOnce) {
    CZovEdizDocPageNew page;
    DrillJumpTestAccess::SetCells(page, {{2, 0, 1}, {2, 0, 2}, {1, 0, 1}, {2, 1, 0}, {1, 0, 0}});
    EXPECT_EQ(DrillJumpTestAccess::Cells(page), (std::vector<unsigned int>{2, 0, 1, 1, 0, 1, 2, 1, 0}));
}

// The axes' limits come before anything else of the placement.
TEST(DrillPlacementTest, FullAxesRefuseTheTarget) {
    using lumo::testing::Point;
    struct Case {
        bool rows;
        int heads;
        int code;
    } const cases[] = {{true, 509, 56}, {false, 3, 54}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.heads);
        CZovEdizDocPageNew page;
        lumo::testing::PageLayout layout(page);
        for (int i = 0; i < c.heads; ++i) {
            lumo::testing::TypedPoint* head = Point(1, {{"h", 2}});
            if (c.rows)
                layout.Row(head);
            else
                layout.Column(head);
        }
        std::unique_ptr<lumo::testing::TypedPoint> target(Point(1, {{"t", 2}}));
        EXPECT_EQ(DrillJumpTestAccess::Insert(page, c.rows, target.get(), target->Column(0)), c.code);
    }
}

} // namespace
