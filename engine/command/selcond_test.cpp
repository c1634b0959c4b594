// The conditions of a detail-list page as the SELECT generation sends them: the layout's time span
// over its time points.
#include <gtest/gtest.h>

#include <string>

#include "command/selcommand.h"
#include "select_page.h"

namespace lumz::testing {
namespace {

class SelCondTest : public SelectPageTest {};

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

} // namespace
} // namespace lumz::testing
