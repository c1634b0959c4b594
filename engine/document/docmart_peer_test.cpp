// The services of an executed document against the analysis-server peer: the personal mart made
// from the page's result and its refusals, the operation log's begin and end records, the time
// dimension of a time template from its categories, and the drills forwarded to an executed page.
// The peer's request log is the transcript.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "drill_test_support.h"
#include "objects/timetemplate.h"
#include "testing/fixture_document.h"
#include "testing/raised_by.h"

namespace {

using namespace drilltest;
using lumd::testing::Raised;
using lumd::testing::RaisedBy;

constexpr uint32_t kMart = 0x99991111;
constexpr uint16_t kMartOp = 4080, kCreateV60 = 10;
constexpr uint16_t kColumnInfoOp = 3223, kBeginOp = 3274, kEndOp = 3273;
constexpr uint16_t kTemplateOp = 2300, kParentJoinOp = 3245;
constexpr uint32_t kRegion = 31;

// The run of a page with the row head Region and one data column, two records.
const std::string kRunRules = kRunCommandRules + R"([dbtable aggresult]
database = DREXWDB
select = FROM DREXWDB.LUMAGGA
column = 22, 4, 10, 0
column = 22, 4, 10, 0
column = 81, 8, 0, 0
column = 22, 4, 10, 0
values = 1, 11, "A       ", 100
values = 2, 12, "B       ", 200
)";

std::string MartCreated() {
    return AnswerRule("mart", kMartOp, kMart).Sub(kCreateV60).Block(48).I16(36, 0).U32(40, 7).U32(44, 0).str();
}

// The categories of time template (view, kind), one per unit.
std::string TemplateCategories(uint32_t view, uint32_t kind, const std::vector<uint32_t>& units) {
    AnswerRule rule("template" + std::to_string(view), kTemplateOp);
    rule.Sub(1).Match(36, Le32(kind) + Le32(view));
    rule.Block(static_cast<uint32_t>(48 + 172 * units.size())).I16(36, 0).U32(40, 0);
    rule.U32(44, static_cast<uint32_t>(units.size()));
    for (size_t i = 0; i < units.size(); ++i)
        rule.U32(48 + 172 * i, static_cast<uint32_t>(i + 1)).Text(52 + 172 * i, "c").U32(152 + 172 * i, units[i]);
    return rule.str();
}

// No control point joins the data table "S.P1": a drill jump offers nothing.
std::string NoJoins() {
    return AnswerRule("joins", kParentJoinOp)
        .Match(364, lumvw::testing::Field("P1", 40))
        .Block(328)
        .I16(40, 0)
        .I16(34, 0)
        .I16(38, 248)
        .I16(312, 0)
        .U32(324, 0)
        .str();
}

// One control point (41, server type 1, route "J41") joins "S.P1", evaluable there, with one display
// column: a drill jump offers it.
std::string OneJoin() {
    constexpr uint32_t kCustomer = 41;
    const std::string record = Le32(2) + Le32(500 + kCustomer) + Le32(1) + Le32(kCustomer) +
                               lumvw::testing::Field("J41", 80) + lumvw::testing::Field("N41", 52) + Le32(0) + Le32(1) +
                               Le32(1) + Le32(0) + lumvw::testing::Field("", 80) + Le32(0);
    AnswerRule joins("joins", kParentJoinOp);
    joins.Match(364, lumvw::testing::Field("P1", 40)).Block(static_cast<uint32_t>(328 + record.size()));
    joins.I16(40, 0).I16(34, 0).I16(38, 248).I16(312, 1).U32(324, 1).Bytes(328, record);
    std::string evaluated;
    for (int i = 0; i < 4; ++i)
        evaluated += Le32(0) + Le32(1) + Le32(0) + Le32(0) + lumvw::testing::Field("", 280) + Le32(0) +
                     lumvw::testing::Field("", 80);
    AnswerRule evaluation("evaluation", 3212);
    evaluation.Match(364, lumvw::testing::Field("P1", 40))
        .Answer(static_cast<uint32_t>(408 + evaluated.size()))
        .Bytes(408, evaluated);
    return joins.str() + evaluation.str() + DisplayColumns(kCustomer, {{1, 2}}) + DrillField(kCustomer, "cust", 0) +
           Categories({kCustomer});
}

class DocServicesTest : public DrillPageTest {
protected:
    // A document of `pages` pages on a session answering the run and `rules` in front; the first
    // page laid out with the row head Region and the data item D1.
    bool Start(const std::string& rules = {}, int pages = 1) {
        if (!OpenDrillPeer(rules + kRunRules + DrillField(kRegion, "area", 1) + Categories({kRegion})))
            return false;
        for (int i = 1; i < pages; ++i)
            document_->AddDocument();
        CQDEPLayoutNew& layout = Layout();
        layout.SetLayoutType(0);
        layout.SetOptionInf(0x1000, 4);
        Place(*layout.GetRowList(), Point(kRegion, 0));
        AddData(layout, IntegerItem("D1", kTable));
        return true;
    }
    bool Executed() { return Execute(Page()); }
    std::vector<std::string> Blocks(uint32_t func, uint16_t op) {
        std::vector<std::string> out;
        for (const auto& r : logon_.Peer().log().Of(serverpeer::RecordKind::kBlock))
            if (r.func == func && r.op == op)
                out.push_back(r.bytes);
        return out;
    }
    CZovEdizDoc& Doc() { return *document_; }
};

// The mart of kind 2 (the service's kind 5) from the page's aggregation, in the session's work-table
// area, after the result columns were named.
TEST_F(DocServicesTest, APersonalMartIsMadeFromTheExecutedPage) {
    ASSERT_TRUE(Start(MartCreated()));
    ASSERT_TRUE(Executed());
    const Raised raised = RaisedBy([&] { Doc().CreatePersonalMart("MYMART", 2); });
    ASSERT_EQ(raised.code, -1) << raised.message;
    EXPECT_EQ(Blocks(kDictionary, kColumnInfoOp).size(), 1u) << "the result columns named once";
    const std::vector<std::string> marts = Blocks(kMart, kMartOp);
    ASSERT_EQ(marts.size(), 1u);
    const std::string& block = marts[0];
    EXPECT_EQ(I32At(block, 68), 5) << "mart kind 2 travels as 5";
    EXPECT_EQ(I32At(block, 64), static_cast<int32_t>(Page()->GetAggCommandObject()->GetKeyId()));
    EXPECT_EQ(I32At(block, 48), 1) << "switch 1";
    EXPECT_EQ(I32At(block, 60), 1) << "switch 4";
    EXPECT_EQ(I32At(block, 72), 1) << "switch 5";
    for (const std::string& text :
         {std::string("MYMART"), session_->GetTempTableDbName().bytes(), session_->GetTempTableScmName().bytes()})
        EXPECT_NE(block.find(text), std::string::npos) << text;
    LUMCString aggTable;
    Page()->GetAggCommandObject()->GetAggTableName(&aggTable);
    EXPECT_NE(block.find(aggTable.bytes()), std::string::npos);
}

TEST_F(DocServicesTest, MartRefusals) {
    ASSERT_TRUE(Start(AnswerRule("mart", kMartOp, kMart)
                          .Sub(kCreateV60)
                          .Block(48 + 14 + 7)
                          .I16(36, 16)
                          .Bytes(52, lumvw::testing::Field("LUM10016E", 10))
                          .Bytes(62, "no mart")
                          .str()));
    EXPECT_EQ(RaisedBy([&] { Doc().CreatePersonalMart("MYMART", 2); }).code, 13) << "not executed";
    ASSERT_TRUE(Executed());
    const size_t before = logon_.Peer().log().Of(serverpeer::RecordKind::kBlock).size();
    for (int kind : {0, 5, 7})
        EXPECT_EQ(RaisedBy([&] { Doc().CreatePersonalMart("MYMART", kind); }).code, 38) << kind;
    EXPECT_EQ(RaisedBy([&] { Doc().CreatePersonalMart(nullptr, 1); }).code, 38);
    EXPECT_EQ(logon_.Peer().log().Of(serverpeer::RecordKind::kBlock).size(), before) << "nothing sent";

    const Raised refused = RaisedBy([&] { Doc().CreatePersonalMart("MYMART", 1); });
    EXPECT_EQ(refused.code, 146);
    EXPECT_TRUE(refused.onServer);
    EXPECT_NE(refused.message.find("no mart"), std::string::npos) << refused.message;

    Layout().GetDataList()->DeleteContents();
    EXPECT_EQ(RaisedBy([&] { Doc().CreatePersonalMart("MYMART", 1); }).code, 11) << "no data column";
}

TEST_F(DocServicesTest, RefusedResultColumnsGiveTheServersMessage) {
    ASSERT_TRUE(Start(AnswerRule("columns", kColumnInfoOp).Answer(400).ServerError(8, "LUM00008E", "no columns").str() +
                      MartCreated()));
    ASSERT_TRUE(Executed());
    const Raised refused = RaisedBy([&] { Doc().CreatePersonalMart("MYMART", 1); });
    EXPECT_EQ(refused.code, 1);
    EXPECT_TRUE(refused.onServer);
    EXPECT_NE(refused.message.find("no columns"), std::string::npos) << refused.message;
    EXPECT_TRUE(Blocks(kMart, kMartOp).empty());
}

// One page record with its row, column and data counts, and the peer's answer; several pages of a
// query type other than 0 send nothing.
TEST_F(DocServicesTest, BeginOperationSendsOneRecordPerPage) {
    ASSERT_TRUE(
        Start(AnswerRule("begin", kBeginOp).Answer(324).Then().Answer(400).ServerError(8, "LUM00008E", "full").str()));
    EXPECT_EQ(Doc().BeginOperation(), 1);
    const std::vector<std::string> blocks = Blocks(kDictionary, kBeginOp);
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_EQ(I32At(blocks[0], 324), 1) << "one aggregation page";
    EXPECT_EQ(I32At(blocks[0], 336), 1) << "one page record";
    EXPECT_EQ(blocks[0].substr(340, 12), Le32(1) + Le32(0) + Le32(1)) << "one row head, no column, one item";
    EXPECT_NE(blocks[0].find("D1 head"), std::string::npos) << "the data item's heading";
    EXPECT_EQ(Doc().BeginOperation(), 0) << "the peer's refusal";
    EXPECT_NE(std::string(session_->GetServerMessage()).find("full"), std::string::npos);

    ASSERT_TRUE(Start({}, 2));
    Layout().SetLayoutType(2); // query type 1
    EXPECT_EQ(Doc().BeginOperation(), 0);
    EXPECT_TRUE(Blocks(kDictionary, kBeginOp).empty());
}

// The failure status -9001 sends the session's message and the text; a refused end closes the
// document's results.
TEST_F(DocServicesTest, EndOperationCarriesTheOutcome) {
    ASSERT_TRUE(
        Start(AnswerRule("end", kEndOp).Answer(324).Then().Answer(400).ServerError(8, "LUM00008E", "closed").str()));
    ASSERT_TRUE(Executed());
    session_->SetServerMessage("server says ");
    EXPECT_EQ(Doc().EndOperation(-9001, LUMCString("t"), 0), 1);
    EXPECT_EQ(Page()->GetTableObject()->IsTBLOpened(), 1) << "a closed record keeps the result";
    const std::string expected = "server says t";
    const std::vector<std::string> blocks = Blocks(kDictionary, kEndOp);
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_EQ(blocks[0].substr(324, 12 + expected.size()),
              Le32(static_cast<uint32_t>(-9001)) + Le32(0) + Le32(static_cast<uint32_t>(expected.size())) + expected);

    EXPECT_EQ(Doc().EndOperation(0, LUMCString("done"), 2), 0);
    EXPECT_EQ(Page()->GetTableObject()->IsTBLOpened(), 0) << "closed";
    ASSERT_EQ(Blocks(kDictionary, kEndOp).size(), 2u);
    EXPECT_EQ(Blocks(kDictionary, kEndOp)[1].substr(324, 16), Le32(0) + Le32(2) + Le32(4) + "done")
        << "another status sends the text alone";
}

// A time template at a row head: its dictionary kind and its categories' units give the format.
TEST_F(DocServicesTest, ATimeTemplateDescribesItsCategoriesUnit) {
    constexpr uint32_t kMonths = 70, kMixed = 71;
    struct Case {
        uint32_t view;
        int result;
        const char* format;
    } const cases[] = {{kMonths, 1, "YYYY/MM"}, {kMixed, 10, "YYYY/MM/DD"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.view);
        ASSERT_TRUE(Start(TemplateCategories(kMonths, 1, {4, 4, 4}) + TemplateCategories(kMixed, 1, {4, 7})));
        session_->SetLocale(1);
        CZovEdizDocPageNew& page = *Page();
        page.SetReportOptionRow(1, 0, 1, 1, 0, 1);
        page.SetReportOptionUnclassifiedValue(0);
        page.SetReportOptionDateFormat(0, 1, 0);
        using TemplatePoint = lum_document::testing::FixturePointOf<CQDELTimeTemplateObjectNew>;
        auto* point = new TemplatePoint(session_);
        point->SetData(c.view, LUMCString("Half"), 0, 11, 1);
        CQDELDisprayColObjectNew* column = point->AddColumn<CQDELDisplayTimeObjectNew>({1, "Half", 2});
        Layout().GetRowList()->GetAdminPointArray()->Add(point);
        Layout().GetRowList()->GetDisplayPointArray()->Add(column);
        int result = 0, index = 0, type = 0;
        std::string format;
        EXPECT_TRUE(Doc().GetCreatePowerCubeInfo(&result, &index, &type, &format));
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(index, 1);
        EXPECT_EQ(type, 6);
        EXPECT_EQ(format, c.format);
    }
}

// A cell from which no control point is reached: 17, and the page is idle again.
TEST_F(DocServicesTest, ADrillStepWithoutATargetLeavesNoDrill) {
    ASSERT_TRUE(Start(NoJoins()));
    ASSERT_TRUE(Executed());
    const Raised none = RaisedBy([&] { Doc().CreateDrillStepDoc(1, 0, 0); });
    EXPECT_EQ(none.code, 17);
    EXPECT_EQ(none.message, "");
    EXPECT_FALSE(none.onServer);
    EXPECT_EQ(RaisedBy([&] { Doc().CreateDrillJumpDoc(nullptr); }).code, 99) << "no drill state";
    EXPECT_EQ(session_->GetDocumentCount(), 1);
}

// A document of two pages starts no drill, but its end and create operations reach the active page.
TEST_F(DocServicesTest, TwoPagesForwardTheEndOfADrill) {
    ASSERT_TRUE(Start(OneJoin(), 2));
    ASSERT_TRUE(Executed());
    CControlPoint* source = nullptr;
    std::vector<CControlPoint*> targets;
    EXPECT_EQ(RaisedBy([&] { Doc().StartDrillJump(1, 0, 0, &source, &targets); }).code, 97);
    const Raised started = RaisedBy([&] { Page()->StartDrillJump(1, 0, 0, &source, &targets); });
    ASSERT_EQ(started.code, -1) << started.message;
    EXPECT_EQ(session_->GetDocumentCount(), 2) << "the page's work document";
    Doc().EndDrillJump();
    EXPECT_EQ(session_->GetDocumentCount(), 1) << "dropped by the page's end";
    EXPECT_EQ(RaisedBy([&] { Doc().CreateDrillJumpDoc(nullptr); }).code, 99);
}

} // namespace
