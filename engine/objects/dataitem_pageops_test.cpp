// The data item's analyses and sort over a document's active page: the default fixed control point of
// the row list, the fixed mark shared by every item of the page, the NOP item, the checks of the
// setters; and the page's creation time shared with its document.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "callframe.h"
#include "dataitem_test_support.h"
#include "document/document.h"
#include "document_test_support.h"
#include "document/layout.h"
#include "document/lists.h"
#include "objects/adminpoint.h"
#include "objects/docpage.h"

namespace lumo::testing {
namespace {

// A document whose active page has `rowPoints` unfixed control points in its row list and the given
// items in its data list (the lists own what they hold).
class PageOperationsTest : public DataItemTest {
protected:
    // Has to run before Place, which reaches the data list through page_. The points are created
    // for this document, and points_ keeps them in row order so that the expectations can name a
    // row by its index.
    void SetUpPage(int rowPoints) {
        page_ = doc_.GetActiveDocument();
        ASSERT_NE(page_, nullptr);
        CQDEPRowListNew* rows = page_->GetLayoutObject()->GetRowList();
        for (int i = 0; i < rowPoints; ++i) {
            auto* point = new CQDELAdminPointObjectNew(nullptr, &doc_);
            point->SetData(static_cast<unsigned long>(100 + i), LUMCString("P"), 0, 3, 0);
            rows->GetAdminPointArray()->Add(point);
            // The row list owns the point; points_ only borrows it and must not delete it.
            points_.push_back(point);
        }
    }
    // A SUM item sorted by the rows and without analyses, placed in the data list.
    CQDELDataDetailObjectNew* Place() {
        // The unique_ptr frees this item when Place returns, so callers get the object read back
        // from the list and not item.get().
        auto item = Item(kDecimalColumn);
        item->SetSortInformation(1, 0, 0);
        CQDEPDataListNew* data = page_->GetLayoutObject()->GetDataList();
        // Inserting at the current count appends: with one item present the new one goes to index
        // 1, and GetCount() - 1 then reads index 1 back.
        data->LayoutInsertString(data->GetCount(), item.get());
        CQDELDataDetailObjectNew* placed = nullptr;
        data->GetObjectA(data->GetCount() - 1, &placed);
        return placed;
    }
    // Reads the fixed point as the item reports it. The output starts at the address of the
    // document, which is neither null nor a row's point, so an output left unwritten cannot pass
    // for either answer. The address is only compared, never followed.
    CControlPoint* Fixed(CDataItem* item) {
        int a = 0, r = 0, b = 0;
        CControlPoint* fixed = reinterpret_cast<CControlPoint*>(&doc_);
        item->GetAggMethodDetail(&doc_, &a, &r, &b, &fixed);
        return fixed;
    }

    CZovEdizDoc doc_;
    CZovEdizDocPageNew* page_ = nullptr;
    std::vector<CQDELAdminPointObjectNew*> points_;
};

// The default is worked out for the page and not for the item asked: ranking the second item takes
// the default away from the first. With three rows the second to last is index 1.
TEST_F(PageOperationsTest, TheDefaultFixedPointIsTheSecondToLastWhileNoItemIsAnalysed) {
    SetUpPage(3);
    CQDELDataDetailObjectNew* first = Place();
    CQDELDataDetailObjectNew* second = Place();
    EXPECT_EQ(Fixed(first), points_[1]);

    // Starting at -1 shows that the zeros expected below were really written by the call.
    int a = -1, r = -1, b = -1, rank = -1, mode = -1, divide = -1, number = -1, diff = -1;
    CControlPoint* fixed = nullptr;
    first->GetAggMethodDetail(&doc_, &a, &r, &b, &fixed, &rank, &mode, &divide, &number, &diff);
    EXPECT_EQ((std::vector<int>{a, r, b, rank, mode, divide, number, diff}),
              (std::vector<int>{0, 0, 0, 2, 1, 1, 1, 2}));

    // The detail read codes the ranking differently from the setter: 1, 0, 1, 4 goes in here, and
    // rank 1, mode 2, divide 2, number 4 comes out below. The unranked item above reads 2, 1, 1,
    // 1.
    second->SetRankInfo(1, 0, 1, 4);
    EXPECT_EQ(Fixed(first), nullptr) << "one ranked item: no default";
    second->GetAggMethodDetail(&doc_, &a, &r, &b, &fixed, &rank, &mode, &divide, &number, &diff);
    EXPECT_EQ((std::vector<int>{rank, mode, divide, number}), (std::vector<int>{1, 2, 2, 4}));
}

// Either item can write the mark and the other reads the same value, so a change made through one
// item affects its neighbours. Both setters, for the detail and for the sort, write this one mark.
TEST_F(PageOperationsTest, AFixedMarkSetThroughOneItemIsSeenByAnother) {
    SetUpPage(3);
    CQDELDataDetailObjectNew* first = Place();
    CQDELDataDetailObjectNew* second = Place();
    first->SetAggMethodDetail(&doc_, 1, 0, 0, points_[2]);
    EXPECT_EQ(Fixed(second), points_[2]);
    // A second mark replaces the first one, so points_[2] is no longer fixed after this call.
    second->SetSort(&doc_, 1, points_[0], 0, 0);
    EXPECT_EQ(Fixed(first), points_[0]) << "the sort moved the mark";
    int kind = -1, display = -1, items = -1;
    CControlPoint* fixed = nullptr;
    second->GetSort(&doc_, &kind, &fixed, &display, &items);
    EXPECT_EQ(kind, 1);
    EXPECT_EQ(fixed, points_[0]);
    EXPECT_EQ(display, 0);
    EXPECT_EQ(items, 0);
}

TEST_F(PageOperationsTest, TheSettersRefuseWhatThePageCannotTake) {
    SetUpPage(2);
    CQDELDataDetailObjectNew* item = Place();
    // Belongs to the same document but is never added to the row list, so it is refused for not
    // being one of the rows.
    CQDELAdminPointObjectNew outside(nullptr, &doc_);
    // Code 38 marks a refused argument, and -1 stands for a call that raises nothing. The item
    // count is tried on both sides of its limits: 0 and 32768 are refused, 32767 is taken.
    struct Case {
        const char* what;
        int code;
        std::function<void()> call;
    } const cases[] = {
        {"sort of 0 items", 38, [&] { item->SetSort(&doc_, 0, nullptr, 1, 0); }},
        {"sort of 32768 items", 38, [&] { item->SetSort(&doc_, 0, nullptr, 2, 32768); }},
        {"sort of 32767 items", -1, [&] { item->SetSort(&doc_, 0, nullptr, 1, 32767); }},
        {"sort kind 3", 38, [&] { item->SetSort(&doc_, 3, nullptr, 0, 0); }},
        {"display kind 3", 38, [&] { item->SetSort(&doc_, 0, nullptr, 3, 5); }},
        {"sort without document", 38, [&] { item->SetSort(nullptr, 0, nullptr, 0, 0); }},
        {"sort fixed outside the rows", 38, [&] { item->SetSort(&doc_, 0, &outside, 0, 0); }},
        {"detail fixed outside the rows", 38, [&] { item->SetAggMethodDetail(&doc_, 0, 0, 0, &outside); }},
        {"detail without document", 38, [&] { item->SetAggMethodDetail(nullptr, 0, 0, 0, nullptr); }},
        {"detail accumulate 2", 38, [&] { item->SetAggMethodDetail(&doc_, 2, 0, 0, nullptr); }},
        {"detail read without document", 38, [&] {
             int a, r, b;
             CControlPoint* f;
             item->GetAggMethodDetail(nullptr, &a, &r, &b, &f);
         }},
    };
    // The order of the table matters: the one accepted sort runs third and the refused calls after
    // it must leave its settings alone.
    for (const Case& c : cases)
        EXPECT_EQ(RaisedBy(c.call).code, c.code) << c.what;
    // Display 1 and 32767 items are those of the accepted call. Had a later refused sort been
    // stored before its check, for example the one with display 3 and 5 items, it would show here.
    int kind = -1, display = -1, items = -1;
    CControlPoint* fixed = nullptr;
    item->GetSort(&doc_, &kind, &fixed, &display, &items);
    EXPECT_EQ(display, 1);
    EXPECT_EQ(items, 32767);
}

TEST_F(PageOperationsTest, ANopItemTakesNoAnalysisAndReturnsQuietly) {
    SetUpPage(3);
    CQDELDataDetailObjectNew* item = Place();
    // Writes the stored form code straight into the item, so no setter has a say in the change.
    DataDetailProbe(*item).SetNumber("form", kFormNop);
    // The accumulate switch is on, so the call is dropped as a whole: the mark on points_[2] is
    // not set either. Nothing is raised, and the trace text checked below is the sign of it.
    item->SetAggMethodDetail(&doc_, 1, 0, 0, points_[2]);
    int a = -1, r = -1, b = -1;
    CControlPoint* fixed = nullptr;
    item->GetAggMethodDetail(&doc_, &a, &r, &b, &fixed);
    EXPECT_EQ(a, 0) << "unchanged";
    EXPECT_EQ(fixed, points_[1]) << "the default: nothing was marked";
    const auto texts = RecordTexts(lumo::kDiSetAggMethodDetail);
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(texts.back(), std::make_pair(2u, std::string("KEST_DATAITEM_METHOD_NOP")));

    // Only the first argument differs from the refused call, which shows that the switch and not
    // the fixed point made the item refuse.
    item->SetAggMethodDetail(&doc_, 0, 0, 0, points_[2]);
    EXPECT_EQ(Fixed(item), points_[2]) << "with every switch off it proceeds";
    // The sort, unlike the detail setter, raises an error for a NOP item.
    EXPECT_EQ(RaisedBy([&] { item->SetSort(&doc_, 1, nullptr, 0, 0); }).code, 112);
}

// The page clears the ABC analysis and the sort through the item's own operations: nothing else moves.
TEST_F(PageOperationsTest, ClearingThePagesSortSettingsKeepsEverythingElse) {
    // Three items with different settings: one with the ABC analysis, one with a sort and a
    // ranking, and one with neither as the control.
    SetUpPage(3);
    CQDELDataDetailObjectNew* abc = Place();
    CQDELDataDetailObjectNew* sorted = Place();
    CQDELDataDetailObjectNew* plain = Place();
    abc->SetORFrom(1, 0, 1);
    sorted->SetSortInformation(2, 5, 0);
    sorted->SetRankInfo(1, 1, 0, 1);
    page_->ClearSortSetting();
    EXPECT_EQ(page_->GetSortSettingDataItem(), nullptr);
    int a = -1, r = -1, c = -1;
    abc->GetORForm(&a, &r, &c);
    // Of the values 1, 0, 1 set above, just the last one is reset.
    EXPECT_EQ((std::vector<int>{a, r, c}), (std::vector<int>{1, 0, 0}));
    unsigned short type = 0, head = 0, tail = 0;
    sorted->GetSortInformation(&type, &head, &tail);
    // The sort type falls back from 2 to 1, the value Place gives to a fresh item, while the head
    // 5 stays.
    EXPECT_EQ((std::vector<int>{type, head, tail}), (std::vector<int>{1, 5, 0}));
    int rank = -1, mode = -1, divide = -1, number = -1;
    sorted->GetRankInfo(&rank, &mode, &divide, &number);
    EXPECT_NE(rank, 0);
    plain->GetSortInformation(&type, &head, &tail);
    EXPECT_EQ(type, 1);
    // Clearing a page that has nothing left to clear must work as well.
    page_->ClearSortSetting();
    EXPECT_EQ(page_->GetSortSettingDataItem(), nullptr);
}

TEST_F(PageOperationsTest, WithoutAnActivePageTheAnalysesRefuseWithOne) {
    SetUpPage(0);
    CQDELDataDetailObjectNew* item = Place();
    // Moved after SetUpPage, which needs the active page to fill page_. From here on the document
    // finds no page at its active index.
    DocumentProbe(doc_).SetActiveIndex(1);
    // Left without values on purpose: the calls below are refused, and none of these is read
    // afterwards.
    int a, r, b, kind, display, items;
    CControlPoint* fixed;
    EXPECT_EQ(RaisedBy([&] { item->GetAggMethodDetail(&doc_, &a, &r, &b, &fixed); }).code, 1);
    EXPECT_EQ(RaisedBy([&] { item->GetSort(&doc_, &kind, &fixed, &display, &items); }).code, 1);
    EXPECT_EQ(RaisedBy([&] { item->SetSort(&doc_, 0, nullptr, 0, 0); }).code, 1);
}

TEST_F(PageOperationsTest, ThePageAndItsDocumentShareOneCreationTime) {
    SetUpPage(0);
    // An early time to start from, so that the new creation time can be told from it.
    page_->GetTime() = LUMCTime(5);
    page_->SetCreationTime();
    EXPECT_GT(page_->GetTime().GetTime(), 5);
    EXPECT_EQ(DocumentProbe(doc_).Time(), page_->GetTime().GetTime());

    // A page without a document has nobody to share the time with but must still set its own.
    CZovEdizDocPageNew unbound;
    unbound.GetTime() = LUMCTime(5);
    unbound.SetCreationTime();
    EXPECT_GT(unbound.GetTime().GetTime(), 5);
}

} // namespace
} // namespace lumo::testing
