// The conditions of a detail-list page as the SELECT generation sends them: the control points of
// the condition area and the layout's time span over its time points.
#include <gtest/gtest.h>

#include <string>

#include "command/selcommand.h"
#include "select_page.h"

namespace lumz::testing {
namespace {

class SelCondTest : public SelectPageTest {};

// The request of a free-condition list (CreateWhereInfoAll).
constexpr uint16_t kFreeCondAllOp = 3271;
// The request of a true/false setting (SetWhereCondTrueFalse).
constexpr uint16_t kTrueFalseOp = 3272;

uint16_t YearAt(const Sent& sent, size_t at) {
    return static_cast<uint16_t>(static_cast<unsigned char>(sent.bytes.at(at)) |
                                 (static_cast<unsigned char>(sent.bytes.at(at + 1)) << 8));
}

// Each kind of time span narrows the period of its time points to one end, with the period kind of
// that end; kind 2 keeps the dates; kind 0 sends nothing. The closing time goes with the period when
// the start time is specified on a server that has it.
TEST_F(SelCondTest, TimeSpansNarrowThePeriod) {
    Data(Item("D1", "S.T1", "S.P1"));
    struct Case {
        int kind;
        bool startTime;
        uint16_t sent; // 0: none
        uint32_t period;
        uint16_t fromYear, toYear;
    } const cases[] = {
        {0, false, 0, 0, 0, 0},
        {1, false, op::kWhereTime, 0x66, 2023, 2023},
        {2, false, op::kWhereTime, 4, 2023, 2024},
        {3, false, op::kWhereTime, 0x67, 2024, 2024},
        {4, false, op::kWhereTime, 0x65, 2023, 2023},
        {5, false, op::kWhereTime, 0x68, 2024, 2024},
        {3, true, op::kWhereTimeEx, 0x67, 2024, 2024},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.kind) + (c.startTime ? " start time" : ""));
        Layout()->GetTimeSpanList()->DeleteContents();
        auto* month = new TimePoint(106, 6);
        CQDELDisprayColObjectNew* column = month->Column(7, 2);
        month->Route("S.P1", "R106");
        month->AddCloseObject("S.P1");
        month->SetDateCond(lumo::testing::Month(2023, 1, 1), lumo::testing::Month(2024, 3, 1));
        month->SetAllFlagCond(1);
        month->SetIsStartTimeSpecified(c.startTime);
        Layout()->GetTimeSpanList()->GetAdminPointArray()->Add(month);
        Layout()->GetTimeSpanList()->GetDisplayPointArray()->Add(column);
        Layout()->GetTimeSpanList()->SetTimeSpanKind(c.kind);
        CZovEdizSession* session = Session(80000000, Expressions({"O.AMOUNT"}));
        ASSERT_NE(session, nullptr);
        const size_t mark = Mark();
        CQDEFSelCommand command;
        ASSERT_EQ(OpenPage(command, session), 1) << session->GetServerMessage();
        EXPECT_EQ(Of(mark, op::kWhereTime).size() + Of(mark, op::kWhereTimeEx).size(), c.sent != 0 ? 1u : 0u);
        if (c.sent == 0)
            continue;
        const std::vector<Sent> sent = Of(mark, c.sent);
        ASSERT_EQ(sent.size(), 1u);
        if (c.sent == op::kWhereTimeEx)
            continue; // the extended request's fields are the server access layer's to check
        EXPECT_EQ(sent[0].U32(328), 106u) << "the view point id";
        EXPECT_EQ(sent[0].U32(332), c.period);
        EXPECT_EQ(YearAt(sent[0], 340), c.fromYear);
        EXPECT_EQ(YearAt(sent[0], 356), c.toYear);
    }
}

// With all conditions joined by AND, a plain condition point sends its selected categories and a
// time condition point its period, each behind a trace record; a refused request fails the pass
// after its error record, and no SELECT is made.
TEST_F(SelCondTest, ConditionPointsSendTheirWhereInformation) {
    Data(Item("D1", "S.T1", "S.P1"));
    auto* region = new Point(201, 1);
    CQDELDisprayColObjectNew* regionColumn = region->Column(9, 2);
    region->Route("S.P1", "R201");
    region->Categories({21, 22}, {0, 1});
    region->CondFlags({0, 1});
    auto* month = new TimePoint(106, 6);
    CQDELDisprayColObjectNew* monthColumn = month->Column(7, 2);
    month->Route("S.P1", "R106");
    month->AddCloseObject("S.P1");
    month->SetDateCond(lumo::testing::Month(2023, 1, 1), lumo::testing::Month(2024, 3, 1));
    month->SetAllFlagCond(1);
    CQDEPCondListNew* conditions = Layout()->GetCondList();
    conditions->GetAdminPointArray()->Add(region);
    conditions->GetAdminPointArray()->Add(month);
    conditions->GetDetailArray()->Add(regionColumn);
    conditions->GetDetailArray()->Add(monthColumn);
    const std::string refused =
        AnswerRule("whererefused", op::kWhere).Answer(312).ServerError(4, "LUM99050E", "bad category").str();
    for (bool refuse : {false, true}) {
        SCOPED_TRACE(refuse ? "refused" : "sent");
        CZovEdizSession* session = Session(80000000, (refuse ? refused : "") + Expressions({"O.AMOUNT"}));
        ASSERT_NE(session, nullptr);
        const size_t mark = Mark();
        CQDEFSelCommand command;
        EXPECT_EQ(OpenPage(command, session), refuse ? 0 : 1) << session->GetServerMessage();
        const std::vector<Sent> where = Of(mark, op::kWhere);
        ASSERT_EQ(where.size(), 1u);
        EXPECT_EQ(where[0].U32(328), 201u);
        EXPECT_EQ(where[0].Text(332), "R201");
        EXPECT_EQ(where[0].U32(592), 1u) << "the category in the condition only";
        EXPECT_EQ(where[0].bytes.substr(596, 8), Le32(22) + Le32(1));
        const std::string trace = TraceFile();
        EXPECT_NE(trace.find("CreateWhereInfo()"), std::string::npos);
        if (refuse) {
            EXPECT_NE(trace.find("ERROR at CreateWhereInfo()"), std::string::npos);
            EXPECT_EQ(Ops(mark).back(), op::kEnd);
            EXPECT_EQ(Of(mark, op::kMakeWhere).size(), 0u);
            EXPECT_STREQ(command.GetSelectCommand(), "");
            continue;
        }
        const std::vector<Sent> time = Of(mark, op::kWhereTime);
        ASSERT_EQ(time.size(), 1u);
        EXPECT_EQ(time[0].U32(328), 106u);
        EXPECT_EQ(YearAt(time[0], 340), 2023);
        EXPECT_EQ(YearAt(time[0], 356), 2024);
        EXPECT_NE(trace.find("ChangeWhereInfoTime()"), std::string::npos);
        EXPECT_EQ(Of(mark, op::kMakeWhere).size(), 1u);
    }
}

// Free conditions go to the server as one buffer, each text behind a NUL, only from client kind 5 on
// a server of 60160000 or later; otherwise the point sends its categories. A master point of type 4
// never sends the buffer.
TEST_F(SelCondTest, FreeConditionsOfAConditionPoint) {
    Data(Item("D1", "S.T1", "S.P1"));
    struct Case {
        const char* name;
        unsigned short type;
        int clientKind;
        uint32_t version;
        uint16_t sent;
    } const cases[] = {
        {"plain, kind 5", 1, 5, 60160000, kFreeCondAllOp},
        {"plain, kind 1", 1, 1, 60160000, op::kWhere},
        {"plain, older server", 1, 5, 60159999, op::kWhere},
        {"master type 4", 4, 5, 60160000, op::kWhereMas},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Layout()->GetCondList()->DeleteContents();
        auto* point = new Point(201, c.type);
        CQDELDisprayColObjectNew* column = point->Column(9, c.type == 4 ? 1 : 2);
        point->Route("S.P1", "R201");
        point->Categories({21, 22}, {0, 1}, {"L21", "L22"});
        point->CondFlags({1, 0});
        point->FreeConditions({"a", "bc"});
        Layout()->GetCondList()->GetAdminPointArray()->Add(point);
        Layout()->GetCondList()->GetDetailArray()->Add(column);
        CZovEdizSession* session = Session(c.version, Expressions({"O.AMOUNT"}));
        ASSERT_NE(session, nullptr);
        session->SetKestKind(c.clientKind);
        const size_t mark = Mark();
        CQDEFSelCommand command;
        ASSERT_EQ(OpenPage(command, session), 1) << session->GetServerMessage();
        const std::vector<Sent> sent = Of(mark, c.sent);
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].U32(328), 201u);
        EXPECT_EQ(Of(mark, kFreeCondAllOp).size(), c.sent == kFreeCondAllOp ? 1u : 0u);
        if (c.sent == kFreeCondAllOp) {
            EXPECT_EQ(sent[0].U32(432), 1u) << "not exact";
            EXPECT_EQ(sent[0].U32(444), 5u);
            EXPECT_EQ(sent[0].bytes.substr(448, 5), std::string("a\0bc\0", 5));
        }
    }
}

// A condition point with a true/false setting sends only that setting, whatever its categories.
TEST_F(SelCondTest, ATrueFalsePointSendsOnlyItsSetting) {
    Data(Item("D1", "S.T1", "S.P1"));
    auto* point = new Point(201, 1);
    CQDELDisprayColObjectNew* column = point->Column(9, 2);
    point->Route("S.P1", "R201");
    point->Categories({21, 22}, {0, 1});
    point->CondFlags({1, 1});
    point->TrueFalse(2);
    Layout()->GetCondList()->GetAdminPointArray()->Add(point);
    Layout()->GetCondList()->GetDetailArray()->Add(column);
    CZovEdizSession* session = Session(80000000, Expressions({"O.AMOUNT"}));
    ASSERT_NE(session, nullptr);
    const size_t mark = Mark();
    CQDEFSelCommand command;
    ASSERT_EQ(OpenPage(command, session), 1) << session->GetServerMessage();
    const std::vector<Sent> sent = Of(mark, kTrueFalseOp);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].U32(328), 201u);
    EXPECT_EQ(sent[0].Text(332), "R201");
    EXPECT_EQ(sent[0].U32(436), 2u);
    EXPECT_EQ(Of(mark, op::kWhere).size(), 0u);
}

} // namespace
} // namespace lumz::testing
