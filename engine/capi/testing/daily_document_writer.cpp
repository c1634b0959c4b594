// Writes the road's report document "daily.qde" (argument 1: the path), built offline through the
// object model, as the fixtures of the documents are: one aggregation page, on the rows the point of
// view 22 ("code" and its master column "head22", routes of S.P1 and S.P2), as data the SUM item "D1"
// (INTEGER) of S.P1, in the conditions the time point of view 72 with the months April to June 2009.
// The road test's peer answers its checks, its run and its result.
#include <cstdio>
#include <exception>

#include "testing/fixture_document.h"

namespace {

class DailyPoint : public lum_document::testing::FixturePoint {
public:
    void SetMaster(std::uint16_t master) { m_nMaster = master; }
};

// A month of an absolute period.
DICDateInfo Month(std::uint16_t year, std::uint16_t month) {
    DICDateInfo date{};
    date.form = 1;
    date.unit = 4;
    date.year = year;
    date.month = month;
    return date;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: daily_document_writer <path>\n");
        return 2;
    }
    try {
        lum_document::testing::FixtureDocument f;
        CQDEPLayoutNew& layout = f.Layout();
        layout.SetLayoutType(0);
        layout.SetOptionInf(0x1000, 4);
        auto* point = new DailyPoint;
        point->SetData(22, LUMCString("P22"), 0, 0, 0);
        point->AddRoute("S.P1", "R22");
        point->AddRoute("S.P2", "R22");
        point->AddColumn({0, "code", 2});
        CQDELDisprayColObjectNew* name = point->AddColumn({1, "head22", 1});
        point->SetMaster(1);
        point->SetSortAuto(0);
        if (layout.GetRowList()->Paste(0, name, point) == nullptr) {
            std::fprintf(stderr, "daily_document_writer: the row point was not placed\n");
            return 1;
        }
        f.Data("D1", "S.T", "S.P1")->SetAccuracy(2, 10, 0);
        // The conditions: the time point of view 72 with the months April to June 2009.
        auto* month = new lum_document::testing::FixtureTimePoint;
        month->SetData(72, LUMCString("SALES_DATE"), 0, 6, 0);
        month->AddRoute("S.P1", "R72");
        month->AddColumn<CQDELDisplayTimeObjectNew>({1, "Month", 2});
        month->AddClosingDate("S.P1");
        month->SetAllFlagCond(1); // an absolute period
        month->SetDateCond(Month(2009, 4), Month(2009, 6));
        CQDEPCondListNew* conditions = layout.GetCondList();
        conditions->GetAdminPointArray()->Add(month);
        conditions->GetDetailArray()->Add(month->Column(0));
        conditions->GetAndOrListObject()->AddObject(month->Column(0));
        f.Save(argv[1]);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "daily_document_writer: %s\n", e.what());
        return 1;
    }
    return 0;
}
