// Writes the road's report document "daily.qde" (argument 1: the path), built offline through the
// object model, as the fixtures of the documents are: one aggregation page, on the rows the point of
// view 22 ("code" and its master column "head22", routes of S.P1 and S.P2), as data the SUM item "D1"
// (INTEGER) of S.P1. The road test's peer answers its checks, its run and its result.
#include <cstdio>
#include <exception>

#include "testing/fixture_document.h"

namespace {

class DailyPoint : public lum_document::testing::FixturePoint {
public:
    void SetMaster(std::uint16_t master) { m_nMaster = master; }
};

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
        f.Save(argv[1]);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "daily_document_writer: %s\n", e.what());
        return 1;
    }
    return 0;
}
