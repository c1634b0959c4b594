// Carrying a period from the active page to the other pages of a document: a row time point's
// aggregation period, the first time-span entry's condition period, and the pages that lack what the
// active page has.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "document/document.h"
#include "document/layout.h"
#include "document/lists.h"
#include "document_test_support.h"
#include "lumvw.h"
#include "objects/displaycolumn.h"
#include "objects/docpage.h"
#include "objects/timepoint.h"

namespace lum_document::testing {
namespace {

constexpr unsigned short kTimeType = 6;
constexpr unsigned short kMasterType = 3;

DICDateInfo Date(uint16_t year, uint16_t month) {
    DICDateInfo d{};
    d.year = year;
    d.month = month;
    d.day = 1;
    return d;
}

struct Period {
    uint16_t fromYear, toYear, relativeFromYear, relativeToYear;
    int kind;
    bool operator==(const Period&) const = default;
};

Period AggregationOf(CControlPoint* p) {
    DICDateInfo f{}, t{}, rf{}, rt{};
    int kind = -1;
    p->GetDateAgg(&f, &t, &rf, &rt, &kind, 0);
    return {f.year, t.year, rf.year, rt.year, kind};
}

Period ConditionOf(CControlPoint* p) {
    DICDateInfo f{}, t{}, rf{}, rt{};
    int kind = -1;
    p->GetDateCond(&f, &t, &rf, &rt, &kind, 0);
    return {f.year, t.year, rf.year, rt.year, kind};
}

// Pages whose row lists and time-span lists the test fills; the lists own the points, the display
// columns of the time-span entries belong to the test and outlive the document.
class PeriodCopyTest : public ::testing::Test {
protected:
    void SetUp() override {
        doc_ = std::make_unique<CZovEdizDoc>();
        doc_->AddDocument();
        doc_->AddDocument();
    }
    void TearDown() override { doc_.reset(); }

    CZovEdizDocPageNew* Page(int index) {
        LUMCArray<void*, void*> pages;
        doc_->GetDocumentPageArray(&pages);
        return static_cast<CZovEdizDocPageNew*>(pages[static_cast<std::size_t>(index)]);
    }
    CQDELAdminPointObjectNew* AddRow(int page, unsigned short type, unsigned long viewId) {
        CQDELAdminPointObjectNew* point =
            type == kTimeType ? new CQDELTimePointObjectNew : new CQDELAdminPointObjectNew;
        point->SetData(viewId, LUMCString("P"), 0, type, 0);
        Page(page)->GetLayoutObject()->GetRowList()->GetAdminPointArray()->Add(point);
        return point;
    }
    CQDELTimePointObjectNew* AddTimeSpan(int page) {
        auto* point = new CQDELTimePointObjectNew;
        point->SetData(500, LUMCString("T"), 0, kTimeType, 0);
        CQDEPTimeSpanListNew* list = Page(page)->GetLayoutObject()->GetTimeSpanList();
        list->GetAdminPointArray()->Add(point);
        columns_.push_back(std::make_unique<CQDELDisprayColObjectNew>());
        columns_.back()->SetAdmitOb(point);
        list->GetDisplayPointArray()->Add(columns_.back().get());
        return point;
    }

    std::vector<std::unique_ptr<CQDELDisprayColObjectNew>> columns_;
    std::unique_ptr<CZovEdizDoc> doc_;
};

TEST_F(PeriodCopyTest, ARowTimePointsPeriodReachesEveryTimePointOfTheOtherPages) {
    AddRow(0, kMasterType, 100);
    CQDELAdminPointObjectNew* changed = AddRow(0, kTimeType, 200);
    AddRow(1, kMasterType, 100);
    CQDELAdminPointObjectNew* atK = AddRow(1, kTimeType, 200);
    CQDELAdminPointObjectNew* another = AddRow(1, kTimeType, 201);
    CQDELAdminPointObjectNew* short3 = AddRow(2, kTimeType, 200); // no position 1: the page is skipped

    changed->SetDateAgg(Date(2020, 1), Date(2020, 12));
    changed->SetSoutaiDateAgg(Date(1, 0), Date(2, 0));
    changed->SetAllFlagAgg(3);
    changed->SetIsDispTotal(1);
    const Period before = AggregationOf(short3);

    EXPECT_EQ(doc_->CopyToAllPage_Row(changed), 1);
    const Period expected{2020, 2020, 1, 2, 3};
    EXPECT_EQ(AggregationOf(atK), expected);
    EXPECT_EQ(AggregationOf(another), expected);
    EXPECT_EQ(atK->GetIsDispTotal(), 1);
    EXPECT_EQ(another->GetIsDispTotal(), 1);
    EXPECT_EQ(AggregationOf(short3), before);
}

// A base date set on a row time point goes with its period to the time points of the other pages;
// a point that keeps no record date, or a date without a year, carries none.
TEST_F(PeriodCopyTest, ARowTimePointsRecordDateReachesTheOtherPages) {
    struct Date3 {
        int year, month, day;
        bool operator==(const Date3&) const = default;
    };
    const auto recordDate = [](CControlPoint* p) {
        Date3 d{-1, -1, -1};
        p->GetRecordDate(&d.year, &d.month, &d.day, 0);
        return d;
    };
    CQDELAdminPointObjectNew* changed = AddRow(0, kTimeType, 200);
    CQDELAdminPointObjectNew* atK = AddRow(1, kTimeType, 200);
    CQDELAdminPointObjectNew* another = AddRow(1, kTimeType, 201);
    changed->SetIsRecordDate(1);
    changed->SetRecordDate(2021, 3, 15);
    EXPECT_EQ(doc_->CopyToAllPage_Row(changed), 1);
    EXPECT_EQ(recordDate(atK), (Date3{2021, 3, 15}));
    EXPECT_EQ(recordDate(another), (Date3{2021, 3, 15}));

    changed->SetRecordDate(0, 4, 1);
    EXPECT_EQ(doc_->CopyToAllPage_Row(changed), 1);
    EXPECT_EQ(recordDate(atK), (Date3{2021, 3, 15})) << "a date without a year is none";
    changed->SetIsRecordDate(0);
    changed->SetRecordDate(2022, 5, 1);
    EXPECT_EQ(doc_->CopyToAllPage_Row(changed), 1);
    EXPECT_EQ(recordDate(another), (Date3{2021, 3, 15})) << "the point keeps no record date";
}

TEST_F(PeriodCopyTest, TheFirstTimeSpanEntrysPeriodReachesTheOtherPagesFirstEntries) {
    CQDELTimePointObjectNew* source = AddTimeSpan(0);
    CQDELTimePointObjectNew* target = AddTimeSpan(1);
    CQDELTimePointObjectNew* second = AddTimeSpan(1);
    source->SetDateCond(Date(2019, 4), Date(2020, 3));
    source->SetSoutaiDateCond(Date(3, 0), Date(4, 0));
    source->SetAllFlagCond(2);
    const Period untouched = ConditionOf(second);

    // Through the row copy: a control point of the time-span list carries the condition period.
    EXPECT_EQ(doc_->CopyToAllPage_Row(source), 1);
    EXPECT_EQ(ConditionOf(target), (Period{2019, 2020, 3, 4, 2}));
    EXPECT_EQ(ConditionOf(second), untouched) << "only the first entry";

    source->SetAllFlagCond(5);
    EXPECT_EQ(doc_->CopyToAllPage_TimeSpan(), 1) << "page 3 has no entry and is skipped";
    EXPECT_EQ(ConditionOf(target).kind, 5);
}

TEST_F(PeriodCopyTest, NothingMovesForOnePageOrAPointOutsideTheRows) {
    CQDELAdminPointObjectNew* changed = AddRow(0, kTimeType, 200);
    CQDELAdminPointObjectNew* other = AddRow(1, kTimeType, 200);
    changed->SetAllFlagAgg(4);
    const Period before = AggregationOf(other);
    CQDELTimePointObjectNew loose;
    EXPECT_EQ(doc_->CopyToAllPage_Row(&loose), 1);
    EXPECT_EQ(doc_->CopyToAllPage_Row(nullptr), 1);
    EXPECT_EQ(AggregationOf(other), before);

    CZovEdizDoc single;
    CQDELAdminPointObjectNew* only = new CQDELTimePointObjectNew;
    only->SetData(200, LUMCString("P"), 0, kTimeType, 0);
    single.GetActiveDocument()->GetLayoutObject()->GetRowList()->GetAdminPointArray()->Add(only);
    EXPECT_EQ(single.CopyToAllPage_Row(only), 1);
    EXPECT_EQ(single.CopyToAllPage_TimeSpan(), 1);
}

} // namespace
} // namespace lum_document::testing
