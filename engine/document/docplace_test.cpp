// The document's placing, moving and removing on its active page over the analysis-server peer: the
// frame records of the two-step placing, the document's own checks around the page (expression uses,
// the updated list), the removals kept alike on every page, the pointer lookups and the time
// settings. The peer answers the route lists (3209) and the placement checks (3212).
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "docplace_test_support.h"

namespace {

using namespace lum_document::testing;
using lumd::testing::RaisedBy;
using lumo::testing::TracePointer;

// Both starts share one `info`. The refused one leaves it null, so the second can fill it without
// any cleanup in between, and `onServer` being false shows that axis 4 was turned down locally
// with 38.
TEST_F(DocumentPlacingTest, AStartRefusesABadAxisWithoutARecordAndAConditionEndPlacesThere) {
    ASSERT_NE(Open(RouteRule(kPoint, "T1", {{"K1"}})), nullptr);
    CQDELAdminPointObjectNew* cp = Offered({kPoint, "P"});
    CSelectItemInfo* info = nullptr;
    const auto refused = RaisedBy([&] { doc_->StartAddControlPoint(cp, 4, 0, &info, 0); });
    EXPECT_EQ(refused.code, 38);
    EXPECT_FALSE(refused.onServer);
    EXPECT_EQ(info, nullptr);

    doc_->StartAddControlPoint(cp, 3, 0, &info, 0);
    ASSERT_NE(info, nullptr);
    // False means GetUndecidedRoute has no pair left for the client, so the end step may follow at
    // once without a route being chosen.
    EXPECT_FALSE(Decide(*info)) << "one candidate route";
    CControlPoint* placed = doc_->EndAddControlPoint(info);
    ASSERT_NE(placed, nullptr);
    EXPECT_EQ(doc_->GetControlPointNumber(3), 1);
    EXPECT_EQ(doc_->GetControlPoint2(3, 0), placed);
    EXPECT_TRUE(doc_->CheckPointerOnDoc(placed));

    // The trace holds the address of the local variable `info` itself, so the expected text has to
    // be built from `&info`. Texts puts the record kind in front, and kind 2 is the record written
    // on the way out.
    const std::string infoArgument = TracePointer(&info);
    const auto starts = Texts(lum_document::kDocStartAddControlPoint);
    ASSERT_GE(starts.size(), 3u);
    EXPECT_EQ(starts.back(), "2:r:" + infoArgument) << "the caller's record pointer, not the record";
}

// The rule offers two candidate routes, A and B, and the test chooses neither. The end step then
// answers null instead of raising, so a caller has to test the returned pointer.
TEST_F(DocumentPlacingTest, AnEndWithAnUndecidedPairPlacesNothing) {
    ASSERT_NE(Open(RouteRule(kPoint, "T1", {{"A"}, {"B"}})), nullptr);
    CQDELAdminPointObjectNew* cp = Offered({kPoint, "P"});
    CSelectItemInfo* info = nullptr;
    doc_->StartAddControlPoint(cp, 1, 0, &info, 0);
    ASSERT_NE(info, nullptr);
    EXPECT_TRUE(Decide(*info));
    EXPECT_EQ(doc_->EndAddControlPoint(info), nullptr);
    EXPECT_EQ(doc_->GetControlPointNumber(28), 0);
}

// The document never gets a session, so the start raises code 1 even though the control point
// passed is null as well: the session is what gets reported.
TEST_F(DocumentPlacingTest, WithoutASessionTheStartWritesItsBareErrorRecord) {
    CZovEdizDoc doc;
    CSelectItemInfo* info = nullptr;
    EXPECT_EQ(RaisedBy([&] { doc.StartAddControlPoint(nullptr, 1, 0, &info, 0); }).code, 1);
    // The file is read as raw text because the error record carries function 0, and a query by the
    // function's own id would not return it.
    const std::string file = qv::testing::ReadFile(dir_.Path("api.tsv"));
    // Type 0 (an unnamed kind in the file), function 0, the text ending in a line break.
    EXPECT_NE(file.find("\t3\t0\t0\t" + TracePointer(&doc) + "\tCZovEdizDoc::StartAddControlPoint INVALID CALL\n"),
              std::string::npos);
    EXPECT_TRUE(Records({lum_document::kDocStartAddControlPoint}).size() == 2u) << "no error record of its own";
}

TEST_F(DocumentPlacingTest, TheOneStepAddEndsWith69WhenTheCallbackCancels) {
    ASSERT_NE(Open(RouteRule(kPoint, "T1", {{"A"}, {"B"}})), nullptr);
    CQDELAdminPointObjectNew* cp = Offered({kPoint, "P"});
    // The callback leaves the route arrays and the output string untouched. Setting `*ok` to 0 is
    // its whole answer, and that alone has to end the add with 69 and nothing placed.
    CZovEdizDoc::RouteChoice cancel = [](LUMCString, CZovEdizDoc::StringArray&, CZovEdizDoc::StringArray&,
                                         CZovEdizDoc::StringArray&, CZovEdizDoc::StringArray&,
                                         CZovEdizDoc::StringArray&, CZovEdizDoc::StringArray&, void*, int* ok,
                                         LUMCString*) { *ok = 0; };
    EXPECT_EQ(RaisedBy([&] { doc_->AddControlPoint(cp, 1, 0, cancel, nullptr); }).code, 69);
    EXPECT_EQ(doc_->GetControlPointNumber(28), 0);
}

TEST_F(DocumentPlacingTest, AnEmptyUpdatedListWritesNoInformationRecord) {
    ASSERT_NE(Open(), nullptr);
    auto* item = MakeItem("2", "S.T2", "S.T1");
    // These are the steps of OfferedItem except SetRelID, so this item is offered without the test
    // giving it a relation id.
    item->SetSession(session_);
    item->SetDocument(doc_.get());
    doc_->GetDataItemList()->AddtoListObject(item, nullptr);
    CSelectItemInfo* info = nullptr;
    doc_->StartAddDataItem(item, 4, 1, &info);
    ASSERT_NE(info, nullptr);
    // Filled beforehand so that the check for an empty list proves the call cleared it; a list
    // that started empty would pass even if it were never touched.
    std::vector<unsigned int> updated{7, 8};
    CDataItem* placed = doc_->EndAddDataItem(info, &updated);
    ASSERT_NE(placed, nullptr);
    EXPECT_TRUE(updated.empty()) << "emptied before the page is called";
    for (const auto& r : Records({lum_document::kDocEndAddDataItem}))
        EXPECT_NE(r.kind, 3u) << r.text;
}

TEST_F(DocumentPlacingTest, TheRouteListPassesTheGateAndLeavesItOnEveryWayOut) {
    ASSERT_NE(Open(RouteRule(kPoint, "T1", {{"A", "first"}, {"B"}})), nullptr);
    CQDELAdminPointObjectNew* cp = Offered({kPoint, "P"});
    // The "stale" entry shows that the answer replaces what the caller's list held instead of
    // being appended to it.
    std::vector<std::string> routes{"stale"}, second, third, comments, fifth, headings;
    doc_->CheckRouteList(cp, "S.T1", "", &routes, &second, &third, &comments, &fifth, &headings);
    EXPECT_EQ(routes, (std::vector<std::string>{"A", "B"}));
    // The comments run parallel to the routes: B has no comment in the rule and still gets an
    // empty entry, so index 1 means B in both lists.
    EXPECT_EQ(comments, (std::vector<std::string>{"first", ""}));

    // The test takes the session's gate itself, so the document's call finds it occupied and fails
    // with 81.
    ASSERT_EQ(session_->EnterThread(), 1);
    const auto busy =
        RaisedBy([&] { doc_->CheckRouteList(cp, "S.T1", "", &routes, &second, &third, &comments, &fifth, &headings); });
    // The gate must be given back before the next call. Otherwise the null control point would
    // meet the same 81, and its own way out of the gate would not be exercised.
    session_->ExitThread();
    EXPECT_EQ(busy.code, 81);
    EXPECT_NE(RaisedBy([&] {
                  doc_->CheckRouteList(nullptr, "S.T1", "", &routes, &second, &third, &comments, &fifth, &headings);
              }).code,
              -1);
    EXPECT_EQ(session_->EnterThread(), 1) << "released by the failed call";
    session_->ExitThread();
}

// ---- Expression uses ------------------------------------------------------------------------------

class DocumentRemovalTest : public DocumentPlacingTest {
protected:
    // The data list holds 1, 2 and the calculated item "E" using 2 twice.
    CQDELDataDetailObjectNew* WithCalculated() {
        // Null tells the test that the logon failed, which is why each caller asserts on the
        // result before going on.
        if (Open() == nullptr)
            return nullptr;
        AddData(*Layout(), "2", "S.T1");
        auto* calculated = MakeItem("E", "S.TE", "S.T1");
        calculated->SetAsExpObject();
        calculated->SetSession(session_);
        calculated->SetDocument(doc_.get());
        // The format has two "?", and the two AddUseDataObjects calls below supply one entry for
        // each, in order. Both entries are item "2", at index 1 of the data list, so its use count
        // becomes 2.
        calculated->SetExpFormat(LUMCString("?+?"));
        Layout()->GetDataList()->GetDataArray()->Add(calculated);
        calculated->AddUseDataObjects(DataAt(1));
        calculated->AddUseDataObjects(DataAt(1));
        return calculated;
    }
};

// Mode 0 refuses an item in use and mode 1 removes it regardless. The refusal must change nothing:
// the list still holds 3 items and the use count is still 2.
TEST_F(DocumentRemovalTest, AnItemInUseIsRemovedOnlyOnDemandAndTheUseListsLetGoOfIt) {
    CQDELDataDetailObjectNew* calculated = WithCalculated();
    ASSERT_NE(calculated, nullptr);
    CQDELDataDetailObjectNew* used = DataAt(1);
    const auto refused = RaisedBy([&] { doc_->RemoveDataItem(used, 0); });
    EXPECT_EQ(refused.code, 104);
    EXPECT_EQ(refused.message, "");
    EXPECT_EQ(Layout()->GetDataList()->GetCount(), 3);
    EXPECT_EQ(used->GetIsUsedInExpression(), 2);
    // The item is still in use here, yet the answer is 38 and not 104, so an unknown mode is
    // reported ahead of the use check.
    EXPECT_EQ(RaisedBy([&] { doc_->RemoveDataItem(used, 2); }).code, 38);

    doc_->RemoveDataItem(used, 1);
    EXPECT_EQ(Layout()->GetDataList()->GetCount(), 2);
    ASSERT_EQ(calculated->GetSizeUseDataObjects(), 2) << "one entry per \"?\" still";
    // The entries are emptied in place and not erased, because each one belongs to a "?" by
    // position; erasing them would leave "?+?" with fewer entries than placeholders.
    EXPECT_EQ(calculated->GetAtUseDataObjects(0), nullptr);
    EXPECT_EQ(calculated->GetAtUseDataObjects(1), nullptr);
    EXPECT_EQ(RaisedBy([&] { calculated->GetExpression(); }).code, 114);
}

TEST_F(DocumentRemovalTest, ACalculatedItemThePageRefusesKeepsItsUses) {
    CQDELDataDetailObjectNew* calculated = WithCalculated();
    ASSERT_NE(calculated, nullptr);
    // A page without its session refuses every removal.
    CZovEdizDocPageNew* page = doc_->GetActiveDocument();
    // Only the page loses its session while the document keeps its own, so the call gets past the
    // document's checks and the failure comes from the page's removal.
    page->SetSession(nullptr, doc_.get());
    EXPECT_EQ(RaisedBy([&] { doc_->RemoveDataItem(calculated, 0); }).code, 1);
    // The session goes back before the checks because the second removal below needs the page to
    // accept it.
    page->SetSession(session_, doc_.get());
    ASSERT_EQ(calculated->GetSizeUseDataObjects(), 2);
    // After the failed removal both entries must be back, including the duplicate, and the count
    // of item "2" must be 2 again. A lost count would let mode 0 remove an item that "E" still
    // refers to.
    EXPECT_EQ(calculated->GetAtUseDataObjects(0), DataAt(1));
    EXPECT_EQ(calculated->GetAtUseDataObjects(1), DataAt(1));
    EXPECT_EQ(DataAt(1)->GetIsUsedInExpression(), 2);

    // Mode 0 is enough because no expression uses "E" itself. Its two entries take the count of
    // item "2" from 2 down to 0.
    doc_->RemoveDataItem(calculated, 0);
    EXPECT_EQ(DataAt(1)->GetIsUsedInExpression(), 0) << "the uses went with the removed item";
    EXPECT_EQ(Layout()->GetDataList()->GetCount(), 2);
}

TEST_F(DocumentRemovalTest, TheConditionsTakeNoCalculatedItemNorOneInUse) {
    CQDELDataDetailObjectNew* calculated = WithCalculated();
    ASSERT_NE(calculated, nullptr);
    CSelectItemInfo* info = nullptr;
    // Axis 3 stands for the conditions. Item "2" is refused for being used by "E", and "E" for
    // being calculated, which gives different codes; neither refusal leaves a record in `info`.
    EXPECT_EQ(RaisedBy([&] { doc_->StartMoveDataItem(DataAt(1), 3, 0, &info); }).code, 104);
    EXPECT_EQ(RaisedBy([&] { doc_->StartMoveDataItem(calculated, 3, 0, &info); }).code, 19);
    EXPECT_EQ(info, nullptr);
}

// ---- Control points on several pages --------------------------------------------------------------

TEST_F(DocumentPlacingTest, RemovingFromTheRowsOfOnePageRemovesTheSameViewFromTheOthers) {
    ASSERT_NE(Open(), nullptr);
    doc_->AddDocument();
    CQDELAdminPointObjectNew* first = Put(1, {kPoint, "P"}, 0);
    // Q goes in first, so P is at index 0 on page 0 but at index 1 on page 1. A removal by
    // position would take Q and leave P behind.
    Put(1, {77, "Q"}, 1);
    CQDELAdminPointObjectNew* second = Put(1, {kPoint, "P"}, 1);
    doc_->RemoveControlPoint(first);
    EXPECT_EQ(Layout(0)->GetRowList()->GetCount(), 0);
    ASSERT_EQ(Layout(1)->GetRowList()->GetCount(), 1) << "matched by view point, not by position";
    // `second` is only compared as an address and not followed, since the removal has already
    // taken that point off the page.
    EXPECT_NE(PointAt(*Layout(1)->GetRowList(), 0), second);
    EXPECT_EQ(Texts(lum_document::kDocRemoveControlPoint).back(), "2:");
}

TEST_F(DocumentPlacingTest, RemovingTheFirstTimeSpanSkipsAPageWithoutOne) {
    ASSERT_NE(Open(), nullptr);
    doc_->AddDocument();
    doc_->AddDocument();
    std::vector<CQDELAdminPointObjectNew*> spans;
    for (int page : {0, 2}) {
        CQDELAdminPointObjectNew* point = Make(Spec{kPoint, "T"}, &destroyed_);
        Place(*Layout(page)->GetTimeSpanList(), point);
        spans.push_back(point);
    }
    Put(1, {kPoint, "T"}, 1); // the middle page shows the view on its rows only
    // The call names the span of page 0. Page 1 has no span, and the removal must carry on past it
    // to reach page 2.
    doc_->RemoveControlPoint(spans[0]);
    EXPECT_EQ(Layout(0)->GetTimeSpanList()->GetCount(), 0);
    EXPECT_EQ(Layout(2)->GetTimeSpanList()->GetCount(), 0);
    EXPECT_EQ(Layout(1)->GetRowList()->GetCount(), 1) << "the rows are not touched";
}

TEST_F(DocumentPlacingTest, TheRemovalsRefuseANullPointAndAnUnknownMode) {
    ASSERT_NE(Open(), nullptr);
    EXPECT_EQ(RaisedBy([&] { doc_->RemoveControlPoint(nullptr); }).code, 17);
    // DataAt(0) is the item "1" that Open adds, and no expression uses it, so the mode alone
    // accounts for the 38.
    EXPECT_EQ(RaisedBy([&] { doc_->RemoveDataItem(DataAt(0), -1); }).code, 38);
}

// ---- Lookups by pointer ---------------------------------------------------------------------------

TEST_F(DocumentPlacingTest, CheckPointerOnDocSearchesTheRowsFirstAndNeverFollowsThePointer) {
    ASSERT_NE(Open(), nullptr);
    CQDELAdminPointObjectNew* point = Put(1, {kPoint, "P"});
    // The same control point shown in the conditions as well.
    Layout()->GetCondList()->GetAdminPointArray()->Add(point);
    EXPECT_TRUE(doc_->CheckPointerOnDoc(static_cast<CControlPoint*>(point)));
    EXPECT_FALSE(doc_->CheckPointerOnDoc(static_cast<CControlPoint*>(nullptr)));
    // This address belongs to no list of the page, so the search has to settle the question by
    // comparing addresses alone.
    auto* stale = reinterpret_cast<CControlPoint*>(lumo::testing::StaleAddress(&destroyed_));
    EXPECT_FALSE(doc_->CheckPointerOnDoc(stale));
    EXPECT_TRUE(doc_->CheckPointerOnDoc(static_cast<CDataItem*>(DataAt(0))));
    EXPECT_FALSE(doc_->CheckPointerOnDoc(static_cast<CDataItem*>(nullptr)));
    // Takes the extra entry out again, so that the point is not left in two lists when the page is
    // torn down.
    Layout()->GetCondList()->GetAdminPointArray()->RemoveAll();

    // The exits are gathered function by function, control points before data items, which is also
    // the order of the calls above. "true(Row)" for a point present in both lists shows that the
    // rows are searched first.
    std::vector<std::string> exits;
    for (unsigned id : {lum_document::kDocCheckPointerOnDocControlPoint, lum_document::kDocCheckPointerOnDocDataItem})
        for (const auto& r : Records({id}))
            if (r.kind == 2)
                exits.push_back(r.text);
    EXPECT_EQ(exits,
              (std::vector<std::string>{"true(Row)", "false(null)", "false(not found)", "true(Data)", "false(null)"}));
}

TEST_F(DocumentPlacingTest, TheTimeSpanLookupAnswersNullWithoutAnEntry) {
    ASSERT_NE(Open(), nullptr);
    EXPECT_EQ(doc_->GetControlPointForTimeSpan(), nullptr);
    Place(*Layout()->GetTimeSpanList(), Make(Spec{kPoint, "T"}, &destroyed_));
    // An empty list is a normal answer of null, but an entry that is an ordinary control point
    // raises code 1.
    EXPECT_EQ(RaisedBy([&] { doc_->GetControlPointForTimeSpan(); }).code, 1) << "not a time control point";
}

TEST_F(DocumentPlacingTest, AFailedTimePropagationRaises128WithTheInternalError) {
    ASSERT_NE(Open(), nullptr);
    // The null entry on the rows is what makes the propagation fail. It is removed before the
    // checks, so nothing later walks over it.
    Layout()->GetRowList()->GetAdminPointArray()->Add(nullptr);
    const auto failed = RaisedBy([&] { doc_->PropagateTimeInformation(); });
    Layout()->GetRowList()->GetAdminPointArray()->RemoveAll();
    EXPECT_EQ(failed.code, 128);
    EXPECT_FALSE(failed.onServer);
    int code = 0;
    LUMCString text;
    session_->GetInternalErrorInfo(&code, &text);
    // The message is rebuilt from what the session stored: a code of 5 with the text "x" would
    // give "Internal Error (2:5) - x".
    EXPECT_EQ(failed.message, "Internal Error (2:" + std::to_string(code) + ") - " + text.bytes());
}

} // namespace
