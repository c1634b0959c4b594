// The cube judgement of documents built offline: a one-page layout of row heads and summed data
// items, what each reason code refuses (in both methods where both look), and the time dimension a
// time point at a row head describes, by its view point and the client's message language.
#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "doccube.h"
#include "document/document.h"
#include "objects/timepoint.h"
#include "session/session.h"
#include "testing/fixture_document.h"
#include "testing/raised_by.h"

namespace lum_document::testing {
namespace {

// A one-page document that can become a cube: the row head REGION and the summed data item AMOUNT
// ("AMOUNT head"), options (1, 1, 1) and no unclassified value, the date format (0, 1, 0).
class CubeTest : public ::testing::Test {
protected:
    CubeTest() { Baseline(); }

    // The document made anew, with `heads` before its time point and data item (the time point left
    // out for 0).
    void Baseline(std::initializer_list<const char*> heads = {"Region"}, unsigned long timeViewPoint = 0) {
        f_.Document().SetSession(nullptr);
        f_ = FixtureDocument();
        unsigned long view = 11;
        for (const char* heading : heads)
            f_.Row(view++, heading, {{1, heading, 2}});
        if (timeViewPoint != 0)
            RowTimePoint(timeViewPoint, "Time");
        f_.Data("AMOUNT", "S.T", "S.T");
        CZovEdizDocPageNew& page = f_.Page();
        page.SetReportOptionRow(1, 0, 1, 1, 0, 1);
        page.SetReportOptionUnclassifiedValue(0);
        page.SetReportOptionDateFormat(0, 1, 0);
    }

    // A time point of view point `viewPoint` appended to the row heads.
    FixtureTimePoint* RowTimePoint(unsigned long viewPoint, const char* heading) {
        auto* point = new FixtureTimePoint;
        point->SetData(viewPoint, LUMCString(heading), 0, 6, 0);
        CQDELDisprayColObjectNew* column = point->AddColumn<CQDELDisplayTimeObjectNew>({1, heading, 2});
        CQDEPRowListNew* rows = f_.Layout().GetRowList();
        rows->GetAdminPointArray()->Add(point);
        rows->GetDisplayPointArray()->Add(column);
        return point;
    }
    // A session whose client speaks Japanese (locale 1) or English (0); no server is asked.
    void Language(int locale) {
        f_.Document().SetSession(&session_);
        session_.SetLocale(locale);
    }

    struct Info {
        int answer = -9;
        int result = -9;
        int timeIndex = -9;
        int timeType = -9;
        std::string format = "unset";
    };
    Info GetInfo() {
        Info info;
        info.answer = f_.Document().GetCreatePowerCubeInfo(&info.result, &info.timeIndex, &info.timeType, &info.format);
        return info;
    }

    CZovEdizSession session_;
    FixtureDocument f_; // destroyed before the session
};

TEST_F(CubeTest, OneRowHeadAndOneSummedItemMakeACubeWithoutTime) {
    EXPECT_EQ(f_.Document().CanCreatePowerCube(), 1);
    const Info info = GetInfo();
    EXPECT_EQ(info.answer, 1);
    EXPECT_EQ(info.result, 1);
    EXPECT_EQ(info.timeIndex, -1);
    EXPECT_EQ(info.timeType, 7);
    EXPECT_EQ(info.format, "");

    LUMCString engine("old");
    CString mfc("old");
    int result = 0, index = 0, type = 0;
    EXPECT_EQ(f_.Document().GetCreatePowerCubeInfo(&result, &index, &type, &engine), 1);
    EXPECT_EQ(engine, "");
    EXPECT_EQ(f_.Document().GetCreatePowerCubeInfo(&result, &index, &type, &mfc), 1);
    EXPECT_EQ(std::string(static_cast<const char*>(mfc)), "");
}

// Each change of the cube layout and the two methods' codes: CanCreatePowerCube looks at fewer
// things than GetCreatePowerCubeInfo, and compares titles within each axis only.
TEST_F(CubeTest, ReasonsOfBothMethods) {
    struct Case {
        const char* what;
        std::function<void(FixtureDocument&)> change;
        int can;
        int info;
    } const cases[] = {
        {"a row head titled like the data item",
         [](FixtureDocument& f) {
             f.Row(20, "B", {{1, "AMOUNT head", 2}});
         },
         1, 6},
        {"two row heads of one title",
         [](FixtureDocument& f) {
             f.Row(20, "B", {{1, "Region", 2}});
         },
         6, 6},
        {"two data items of one title", [](FixtureDocument& f) { f.Data("AMOUNT", "S.T", "S.T"); }, 6, 6},
        {"two pages", [](FixtureDocument& f) { f.Document().AddDocument(); }, 2, 2},
        {"no row head", [](FixtureDocument& f) { f.Layout().GetRowList()->DeleteContents(); }, 8, 8},
        {"a column head",
         [](FixtureDocument& f) {
             f.Column(13, "C", {{1, "Column", 2}});
         },
         1, 3},
        {"query type 2", [](FixtureDocument& f) { f.Layout().SetLayoutType(1); }, 1, 11},
        {"rows without empty categories", [](FixtureDocument& f) { f.Page().SetReportOptionRow(0, 0, 1, 1, 0, 1); }, 5,
         5},
        {"no subtotal", [](FixtureDocument& f) { f.Page().SetReportOptionRow(1, 0, 0, 1, 0, 1); }, 7, 7},
        {"no total", [](FixtureDocument& f) { f.Page().SetReportOptionRow(1, 0, 1, 0, 0, 1); }, 7, 7},
        {"a head's own total without the each option",
         [](FixtureDocument& f) {
             f.Page().SetReportOptionRow(1, 0, 1, 1, 0, 0);
             static_cast<CQDELAdminPointObjectNew*>(f.Layout().GetRowList()->GetAdminPointArray()->GetAt(0))
                 ->SetIsDispTotal(1);
         },
         1, 7},
        {"an unclassified value", [](FixtureDocument& f) { f.Page().SetReportOptionUnclassifiedValue(1); }, 1, 12},
        {"the codes of a code-and-name head",
         [](FixtureDocument& f) {
             f.Row(20, "B", {{1, "Codes", 1}}, 3);
         },
         1, 14},
        {"a head shown as data",
         [](FixtureDocument& f) {
             static_cast<CQDELAdminPointObjectNew*>(f.Layout().GetRowList()->GetAdminPointArray()->GetAt(0))
                 ->SetIsDispAsData(1);
         },
         1, 15},
        {"a summed character item",
         [](FixtureDocument& f) {
             CQDELDataDetailObjectNew* item = f.Data("NAME", "S.T", "S.T");
             item->SetData(LUMCString("NAME"), LUMCString("S.T"), LUMCString("NAME head"), 0, 7, 1);
             item->SetForm(0x101);
         },
         1, 16},
        {"a counted character item",
         [](FixtureDocument& f) {
             CQDELDataDetailObjectNew* item = f.Data("NAME", "S.T", "S.T");
             item->SetData(LUMCString("NAME"), LUMCString("S.T"), LUMCString("NAME head"), 0, 7, 1);
             item->SetForm(0x105);
         },
         1, 1},
        {"two time points",
         [this](FixtureDocument&) {
             RowTimePoint(74, "Month");
             RowTimePoint(71, "Year");
         },
         9, 9},
        {"a time point by weeks", [this](FixtureDocument&) { RowTimePoint(72, "Week"); }, 10, 10},
        {"a time point in another date format",
         [this](FixtureDocument& f) {
             RowTimePoint(74, "Month");
             f.Page().SetReportOptionDateFormat(0, 2, 0);
         },
         4, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Baseline();
        Language(1);
        c.change(f_);
        EXPECT_EQ(f_.Document().CanCreatePowerCube(), c.can);
        EXPECT_EQ(GetInfo().result, c.info);
    }
}

// The time dimension: its index among the row heads, its type and the date format of its view point,
// which an English client gets with the English form of the date format, (0, 2, 0): the one that
// sets bit 0x20 of the time display type.
TEST_F(CubeTest, ATimePointDescribesTheTimeDimension) {
    struct Case {
        unsigned long viewPoint;
        int locale;
        int second; // of the date format (0, second, 0)
        int result;
        const char* format;
    } const cases[] = {
        {74, 1, 1, 1, "YYYY/MM"}, {71, 1, 1, 1, "YYYY"},       {77, 1, 1, 1, "YYYY/MM/DD"},
        {75, 1, 1, 1, ""},        {73, 1, 1, 10, ""},          {74, 0, 1, 4, ""},
        {74, 0, 2, 1, "YYYY/MM"}, {77, 0, 2, 1, "YYYY/MM/DD"}, {74, 1, 2, 4, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.viewPoint) + " locale " + std::to_string(c.locale) + " second " +
                     std::to_string(c.second));
        Baseline({"Region", "Branch"}, c.viewPoint);
        f_.Page().SetReportOptionDateFormat(0, c.second, 0);
        Language(c.locale);
        const Info info = GetInfo();
        EXPECT_EQ(info.answer, 1);
        EXPECT_EQ(info.result, c.result);
        EXPECT_EQ(info.timeIndex, 2) << "the third row head";
        EXPECT_EQ(info.timeType, 5);
        EXPECT_EQ(info.format, c.format);
    }
}

// Only the categories' units decide a template's format; the last known unit's format stays.
TEST(CubeTemplateFormatTest, OneUnitGivesItsFormat) {
    struct Case {
        std::vector<unsigned int> units;
        bool single;
        const char* format;
    } const cases[] = {
        {{1, 1}, true, "YYYY"},
        {{4, 4, 4}, true, "YYYY/MM"},
        {{7}, true, "YYYY/MM/DD"},
        {{4, 7}, false, "YYYY/MM/DD"},
        {{4, 2}, false, "YYYY/MM"},
        {{2}, false, ""},
        {{}, true, ""},
    };
    for (const Case& c : cases) {
        std::string format;
        EXPECT_EQ(TemplateDateFormat(c.units.data(), static_cast<int>(c.units.size()), &format), c.single);
        EXPECT_EQ(format, c.format);
    }
}

} // namespace
} // namespace lum_document::testing

namespace lum_document::testing {
namespace {

// The services that talk to the server refuse a document without a live session with code 1 and
// no record; the cube check needs none.
TEST(DocServicesSessionTest, TheServerCallsNeedALiveSession) {
    CZovEdizSession session;
    void* const context = session.GetCVT();
    FixtureDocument f;
    f.Row(11, "Region", {{1, "Region", 2}});
    f.Data("AMOUNT", "S.T", "S.T");
    f.Page().SetReportOptionRow(1, 0, 1, 1, 0, 1);
    CZovEdizDoc& doc = f.Document();
    const std::vector<std::function<void()>> calls = {[&] { doc.CreatePersonalMart("m", 1); },
                                                      [&] { doc.BeginOperation(); },
                                                      [&] { doc.EndOperation(0, LUMCString("t"), 0); }};
    for (bool bound : {false, true}) {
        SCOPED_TRACE(bound ? "a session without its context" : "no session");
        if (bound) {
            doc.SetSession(&session);
            session.SetCVT(nullptr);
        }
        EXPECT_EQ(doc.CanCreatePowerCube(), 1);
        for (const auto& call : calls) {
            const lumd::testing::Raised raised = lumd::testing::RaisedBy(call);
            EXPECT_EQ(raised.code, 1);
            EXPECT_EQ(raised.message, "");
            EXPECT_FALSE(raised.onServer);
        }
    }
    session.SetCVT(context);
    doc.SetSession(nullptr);
}

} // namespace
} // namespace lum_document::testing
