// The document's expression items, all-value control points and placings without route choice over
// the analysis-server peer, with the catalogue texts of client kind 5, and the helpers that collect
// items with everything below them. The peer answers the route lists (3209), the placement checks
// (3212) and the all-value column (3255).
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "answer_rules.h"
#include "catalogue_writer.h"
#include "comm_test_support.h"
#include "docexpitems.h"
#include "docplace_test_support.h"

namespace {

using namespace lum_document::testing;
using lumd::testing::RaisedBy;

constexpr char kParameterText[] = "bad parameter";
constexpr char kChooseText[] = "a route to choose: ";
constexpr char kNoRouteText[] = "no route for %1";
constexpr char kOtherText[] = "failed with %1";

class DocumentItemsTest : public DocumentPlacingTest {
protected:
    DocumentItemsTest() : folder_(catalogue_.path()) {
        EXPECT_TRUE(lumc::testing::WriteCatalogue(catalogue_.Path("LUM45.msg"), {{62, 'I', kOtherText},
                                                                                 {68, 'I', kParameterText},
                                                                                 {78, 'I', kChooseText},
                                                                                 {81, 'I', kChooseText},
                                                                                 {86, 'I', kNoRouteText}}));
    }
    // Binds the page's data items to the document, as placed items are.
    void Bind() {
        for (int i = 0; i < Layout()->GetDataList()->GetCount(); ++i) {
            DataAt(i)->SetDocument(doc_.get());
            DataAt(i)->SetSession(session_);
            DataDetailSort(DataAt(i));
        }
    }
    static void DataDetailSort(CQDELDataDetailObjectNew* item) {
        unsigned short first = 0, second = 0, third = 0;
        item->GetSortInformation(&first, &second, &third);
        if (first != 1)
            item->SetSortInformation(1, second, third);
    }

    qv::testing::TempDir catalogue_;
    lumc::testing::ScopedWorkingFolder folder_;
};

// ---- Expression items ---------------------------------------------------------------------------

TEST_F(DocumentItemsTest, AnExpressionItemNeedsAnItemToReferenceAndLeavesNothingBehind) {
    ASSERT_NE(Open(), nullptr);
    Layout()->GetDataList()->DeleteContents();
    EXPECT_EQ(RaisedBy([&] { doc_->GetExpDataItem(); }).code, 118);

    AddData(*Layout(), "1", "S.T1");
    Bind();
    doc_->AddDocument();
    EXPECT_EQ(RaisedBy([&] { doc_->GetExpDataItem(); }).code, 120);
    doc_->RemoveDocument(1);
    std::unique_ptr<CDataItem> item(doc_->GetExpDataItem());
    ASSERT_NE(item, nullptr);
    EXPECT_TRUE(item->IsExpDataItem());
    const auto exits = Texts(lum_document::kDocGetExpDataItem);
    ASSERT_FALSE(exits.empty());
    EXPECT_EQ(exits.back(), "2:return " + lumo::testing::TracePointer(item.get()));
}

TEST_F(DocumentItemsTest, TheAddPlacesACopyBehindTheDataAndTheRefusalsLeaveTheItem) {
    ASSERT_NE(Open(), nullptr);
    AddData(*Layout(), "2", "S.T1");
    AddData(*Layout(), "3", "S.T1");
    Bind();
    CDataItem* item = doc_->GetExpDataItem();
    ASSERT_NE(item, nullptr);
    const auto empty = RaisedBy([&] { doc_->AddExpDataItem(item); });
    EXPECT_EQ(empty.code, 121);
    EXPECT_TRUE(doc_->CheckPointerOnDoc(item) == false);
    ASSERT_EQ(item->SetExpression("DATA1+DATA3"), 0);
    EXPECT_EQ(DataAt(2)->GetIsUsedInExpression(), 1);

    CDataItem* copy = doc_->AddExpDataItem(item);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy, DataAt(3)) << "behind the three data items";
    EXPECT_EQ(copy->GetExpression(), "DATA1+DATA3");
    EXPECT_EQ(DataAt(2)->GetIsUsedInExpression(), 1) << "the copy holds the use";
    EXPECT_EQ(RaisedBy([&] { doc_->RemoveDataItem(DataAt(0), 0); }).code, 104);
    doc_->RemoveDataItem(copy, 0);
    EXPECT_EQ(DataAt(2)->GetIsUsedInExpression(), 0);
}

TEST_F(DocumentItemsTest, CancellingRefusesAPlainItemAndGivesUpTheUsesOfAnExpressionItem) {
    ASSERT_NE(Open(), nullptr);
    Bind();
    EXPECT_EQ(RaisedBy([&] { doc_->CancelAddExpDataItem(DataAt(0)); }).code, 19);
    EXPECT_EQ(Layout()->GetDataList()->GetCount(), 1) << "the plain item stays";
    EXPECT_EQ(RaisedBy([&] { doc_->AddExpDataItem(nullptr); }).code, 19);
    CDataItem* item = doc_->GetExpDataItem();
    ASSERT_EQ(item->SetExpression("DATA1*2"), 0);
    EXPECT_EQ(DataAt(0)->GetIsUsedInExpression(), 1);
    doc_->CancelAddExpDataItem(item);
    EXPECT_EQ(DataAt(0)->GetIsUsedInExpression(), 0);
}

// ---- Placing without route choice ---------------------------------------------------------------

TEST_F(DocumentItemsTest, AnOrderPastTheAxisIsTracedAndTakesTheEnd) {
    ASSERT_NE(Open(RouteRule(kPoint, "T1", {{"K1"}}) + EvaluationRule("T1", {{{71}, {72}, {kPoint}}})), nullptr);
    Put(1, {71, "A", 0, {{"S.T1", "a"}}});
    Put(1, {72, "B", 0, {{"S.T1", "b"}}});
    CQDELAdminPointObjectNew* cp = Offered({kPoint, "P"});
    CControlPoint* placed = doc_->AddCPWithoutSelectRoute(cp, 1, 10, 0);
    ASSERT_NE(placed, nullptr);
    EXPECT_EQ(doc_->GetControlPoint2(1, 2), placed);
    EXPECT_EQ(placed->GetDocument(), doc_.get());
    const auto records = Texts(lum_document::kDocAddCPWithoutSelectRoute);
    EXPECT_EQ(records, (std::vector<std::string>{
                           "1:", "1:pCPoint=" + lumo::testing::TracePointer(cp) + ", dest=1, order=10, master=0",
                           "3:PARAMETER INVALID", "2:return " + lumo::testing::TracePointer(placed)}));
}

TEST_F(DocumentItemsTest, ParameterFailuresCarryTheCatalogueTextOnKindFiveOnly) {
    for (int kind : {3, 5}) {
        SCOPED_TRACE(kind);
        ASSERT_NE(Open({}, kind), nullptr);
        CQDELAdminPointObjectNew* cp = Offered({kPoint, "P", 2});
        const std::string text = kind == 5 ? kParameterText : "";
        for (const auto& call : std::vector<std::function<void()>>{
                 [&] { doc_->AddCPWithoutSelectRoute(cp, 1, 0, 1); },
                 [&] { doc_->AddCPWithoutSelectRoute(cp, 4, 0, 0); },
                 [&] { doc_->AddCPWithoutSelectRoute(cp, 1, -1, 0); },
                 [&] { doc_->AddDIWithoutSelectRoute(DataAt(0), 2, 0); },
             }) {
            const auto refused = RaisedBy(call);
            EXPECT_EQ(refused.code, 38);
            EXPECT_EQ(refused.message, text);
            EXPECT_FALSE(refused.onServer);
        }
    }
}

TEST_F(DocumentItemsTest, APairToChooseEndsWith112AndLeavesTheLayout) {
    ASSERT_NE(Open(RouteRule(kPoint, "T1", {{"A1"}, {"B1"}}) + RouteRule(kPoint, "T2", {{"A2"}, {"B2"}}) +
                       EvaluationRule("T2", {{{kPoint}, {41}}}),
                   5),
              nullptr);
    AddData(*Layout(), "2", "S.T2");
    CQDELAdminPointObjectNew* cp = Offered({kPoint, "P"});
    const auto refused = RaisedBy([&] { doc_->AddCPWithoutSelectRoute(cp, 1, 0, 0); });
    EXPECT_EQ(refused.code, 112);
    EXPECT_EQ(refused.message, std::string(kChooseText) + "P");
    EXPECT_EQ(doc_->GetControlPointNumber(28), 0);
}

TEST_F(DocumentItemsTest, TheMoveWithoutChoiceServesKindFiveOnly) {
    ASSERT_NE(Open(), nullptr);
    CQDELAdminPointObjectNew* cp = Put(1, {kPoint, "P", 0, {{"S.T1", "a"}}});
    const auto refused = RaisedBy([&] { doc_->MoveCPWithoutSelectRoute(cp, 9, 9, -1, false); });
    EXPECT_EQ(refused.code, 129);
    EXPECT_EQ(refused.message, "");
}

// The item's table has no route to the control point on the rows: the record's 59, not on server.
TEST_F(DocumentItemsTest, ARouteFailureOfThePageComesBackWithTheItemsText) {
    ASSERT_NE(Open(RouteRule(kPoint, "T2", {}), 5), nullptr);
    Put(1, {kPoint, "P", 0, {{"S.T1", "a"}}});
    CQDELDataDetailObjectNew* item = OfferedItem("2", "S.T2");
    LUMCString name;
    item->GetName(&name);
    const auto refused = RaisedBy([&] { doc_->AddDIWithoutSelectRoute(item, 4, 0); });
    EXPECT_EQ(refused.code, 59);
    EXPECT_FALSE(refused.onServer);
    EXPECT_EQ(refused.message, "no route for " + name.bytes());
    EXPECT_EQ(doc_->GetDataItemNumber(4), 1);
}

// ---- All-value control points -------------------------------------------------------------------

TEST_F(DocumentItemsTest, TheAllValuePointHoldsTheParentTablesRouteOnly) {
    ASSERT_NE(Open(AllValueRule()), nullptr);
    CQDELDataDetailObjectNew* item = OfferedItem("C", "S.T1");
    std::unique_ptr<CControlPoint> point(doc_->MakeAllValueControlPoint(item));
    ASSERT_NE(point, nullptr);
    EXPECT_EQ(point->GetViewPointId(), kAllValueView);
    LUMCString table("S.T1"), route, heading("x"), comment("x");
    ASSERT_NE(point->GetRoute(table, &route, &heading, &comment), 0);
    EXPECT_EQ(route.bytes(), "REL.C");
    EXPECT_EQ(heading.bytes(), "");
    EXPECT_EQ(comment.bytes(), "");
    CControlPoint::TextList keys, routes;
    EXPECT_EQ(point->GetRouteArray(&keys, &routes), 1);
    EXPECT_EQ(keys.GetAt(0).bytes(), "S.T1");
}

TEST_F(DocumentItemsTest, AStartedAllValuePlacingNeedsAnOfferedItemAndAnAxis) {
    ASSERT_NE(Open(AllValueRule() + EvaluationRule("T1", {{{kAllValueView}}})), nullptr);
    CQDELDataDetailObjectNew* offered = OfferedItem("C", "S.T1");
    CSelectItemInfo* info = nullptr;
    EXPECT_EQ(RaisedBy([&] { doc_->StartAddControlPointDataAllValue(DataAt(0), 1, 0, &info, 0); }).code, 53);
    const auto axis = RaisedBy([&] { doc_->StartAddControlPointDataAllValue(offered, 4, 0, &info, 0); });
    EXPECT_EQ(axis.code, 38);
    EXPECT_EQ(axis.message, "");
    EXPECT_EQ(info, nullptr);

    doc_->StartAddControlPointDataAllValue(offered, 1, 0, &info, 0);
    ASSERT_NE(info, nullptr);
    EXPECT_FALSE(Decide(*info));
    CControlPoint* placed = doc_->EndAddControlPoint(info);
    ASSERT_NE(placed, nullptr);
    EXPECT_EQ(placed->GetViewPointId(), kAllValueView);
    EXPECT_EQ(doc_->GetControlPoint2(1, 0), placed) << "a copy, which outlives the made point";
}

TEST_F(DocumentItemsTest, AnUnknownAllValueColumnIsRefusedWith17) {
    lumvw::testing::AnswerRule rule("allvalue refused", 3255);
    rule.Answer(400).ServerError(4, "LUM0004E", "no such column");
    ASSERT_NE(Open(rule.str()), nullptr);
    CQDELDataDetailObjectNew* item = OfferedItem("C", "S.T1");
    const auto refused = RaisedBy([&] { doc_->MakeAllValueControlPoint(item); });
    EXPECT_EQ(refused.code, 17);
    EXPECT_TRUE(refused.onServer);
    EXPECT_NE(refused.message.find("no such column"), std::string::npos);
}

// ---- Items below items --------------------------------------------------------------------------

TEST_F(DocumentItemsTest, TheCollectionSkipsTimePointsAndViewsItHasAlready) {
    ASSERT_NE(Open(), nullptr);
    CControlPointList* list = doc_->GetControlPointList();
    CQDELAdminPointObjectNew* top = Make(Spec{1, "top"}, &destroyed_);
    CQDELAdminPointObjectNew* left = Make(Spec{2, "left"}, &destroyed_);
    CQDELAdminPointObjectNew* right = Make(Spec{3, "right"}, &destroyed_);
    CQDELAdminPointObjectNew* shared = Make(Spec{4, "shared"}, &destroyed_);
    CQDELAdminPointObjectNew* again = Make(Spec{4, "shared again"}, &destroyed_);
    CQDELAdminPointObjectNew* time = Make(Spec{5, "time", 6}, &destroyed_);
    CQDELAdminPointObjectNew* belowTime = Make(Spec{6, "below time"}, &destroyed_);
    list->AddtoListObject(top, nullptr);
    const auto below = [&](CQDELAdminPointObjectNew* child, CQDELAdminPointObjectNew* parent) {
        list->AddtoListObject(child, parent);
        list->AddRightObject(parent, child);
    };
    below(left, top);
    below(right, top);
    below(shared, left);
    below(again, right);
    below(time, top);
    below(belowTime, time);
    list->SetMode(2);
    const std::vector<CControlPoint*> start{top};
    std::vector<CControlPoint*> out;
    lum_document::CollectControlPointsBelow(list, &start, false, &out);
    EXPECT_EQ(out, (std::vector<CControlPoint*>{top, left, shared, right}));
    out.clear();
    lum_document::CollectControlPointsBelow(list, &start, true, &out);
    EXPECT_EQ(out, (std::vector<CControlPoint*>{top, left, shared, right, time, belowTime}));
}

} // namespace
