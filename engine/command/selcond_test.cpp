// The conditions of a detail-list page as the SELECT generation sends them: the control points of
// the condition area, the layout's time span over its time points, the data-item conditions as
// predicates of the SELECT's WHERE clause, the OR-condition list and the AND/OR tree, each as the
// peer received them.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "command/selcommand.h"
#include "objects/andorobjectdata.h"
#include "select_page.h"

namespace lumz::testing {
namespace {

using Lines = std::vector<std::string>;
using Strings = std::vector<std::string>;
using OpList = std::vector<uint16_t>;

// The request of a free-condition list (CreateWhereInfoAll, SetFreeCondAll).
constexpr uint16_t kFreeCondAllOp = 3271;
// The request of a true/false setting (SetWhereCondTrueFalse, SetFreeCondTrueFalse).
constexpr uint16_t kTrueFalseOp = 3272;
// The requests of a free-condition block.
constexpr uint16_t kBeginFreeOp = 3230, kEndFreeOp = 3231, kFreeOp = 3232, kFreeMasterOp = 3233, kFreeTimeOp = 3234,
                   kFreeColumnOp = 3260, kFreeTimeExOp = 3277;
constexpr uint16_t kRecordDateOp = 3242;

std::string N(uint32_t v) {
    return std::to_string(v);
}
// The text of the field of `width` bytes at `at`.
std::string FieldAt(const Sent& s, size_t at, size_t width) {
    if (at >= s.bytes.size())
        return "?";
    const std::string field = s.bytes.substr(at, width);
    return field.substr(0, field.find('\0'));
}
// Bytes with each NUL shown as "|".
std::string Shown(std::string text) {
    for (char& c : text)
        if (c == '\0')
            c = '|';
    return text;
}

// One condition request as a line: its name and the fields the pass chooses; other requests "".
std::string Line(const Sent& s) {
    switch (s.op) {
    case op::kEnd:
        return "End";
    case op::kExpression:
        return "Expression " + FieldAt(s, 492, 40);
    case op::kWhere: {
        std::string line = "Where " + N(s.U32(328)) + "/" + FieldAt(s, 332, 84);
        for (uint32_t i = 0; i < s.U32(592); ++i)
            line += " " + N(s.U32(596 + 8 * i)) + ":" + N(s.U32(600 + 8 * i));
        return line;
    }
    case op::kWhereMas:
        return "WhereMaster " + N(s.U32(328)) + "/" + FieldAt(s, 332, 84) + " " + FieldAt(s, 596, 84);
    case op::kWhereTime:
        return "WhereTime " + N(s.U32(328)) + "/" + FieldAt(s, 368, 84) + " unit=" + N(s.U32(332)) +
               " from=" + N(s.U32(340) & 0xFFFF) + " to=" + N(s.U32(356) & 0xFFFF);
    case kRecordDateOp:
        return "RecordDate " + N(s.U32(408)) + "/" + FieldAt(s, 412, 80) + " " + N(s.U32(496) & 0xFFFF) + "-" +
               N(s.U32(498) & 0xFFFF) + "-" + N(s.U32(500) & 0xFFFF);
    case kFreeCondAllOp:
        return "All " + N(s.U32(328)) + "/" + FieldAt(s, 332, 80) + " " + FieldAt(s, 412, 20) + " " + N(s.U32(432)) + " " +
               Shown(s.bytes.substr(448, s.U32(444)));
    case kTrueFalseOp:
        return "TrueFalse " + N(s.U32(328)) + "/" + FieldAt(s, 332, 84) + " " + FieldAt(s, 416, 20) + " " + N(s.U32(436));
    case kBeginFreeOp:
        return "BeginFree " + s.Text(328);
    case kEndFreeOp:
        return "EndFree " + N(s.U32(328));
    case kFreeOp: {
        std::string line = "Free " + FieldAt(s, 328, 20) + " " + N(s.U32(348)) + "/" + FieldAt(s, 352, 84);
        for (uint32_t i = 0; i < s.U32(612); ++i)
            line += " " + N(s.U32(616 + 8 * i)) + ":" + N(s.U32(620 + 8 * i));
        return line;
    }
    case kFreeMasterOp:
        return "FreeMaster " + FieldAt(s, 328, 20) + " " + N(s.U32(348)) + "/" + FieldAt(s, 352, 84) + " " +
               FieldAt(s, 616, 84);
    case kFreeTimeOp:
        return "FreeTime " + FieldAt(s, 328, 20) + " " + N(s.U32(348)) + "/" + FieldAt(s, 352, 84) +
               " unit=" + N(s.U32(460)) + " from=" + N(s.U32(468) & 0xFFFF) + " to=" + N(s.U32(484) & 0xFFFF);
    case kFreeColumnOp:
        return "FreeColumn " + FieldAt(s, 328, 20) + " " + FieldAt(s, 348, 40) + "." + FieldAt(s, 388, 40) + " " +
               s.Text(430);
    default:
        return "";
    }
}

// The peer's OK answers for the block requests the road fixture leaves out.
std::string BlockAnswers() {
    std::string rules;
    for (uint16_t code : {kFreeMasterOp, kFreeColumnOp})
        rules += AnswerRule("ok" + std::to_string(code), code).Answer(324).str();
    rules += "[answer packet" + std::to_string(kFreeTimeExOp) +
             "]\nfunc = 0x99999999\nop = " + std::to_string(kFreeTimeExOp) + "\nblock = 48\n";
    return rules;
}

// A refusal of the requests of `code`.
std::string Refusal(uint16_t code) {
    return AnswerRule("refused" + std::to_string(code), code).Answer(312).ServerError(4, "LUM99060E", "refused").str();
}

class SelCondTest : public SelectPageTest {
protected:
    // The condition requests since `mark`, as lines, from the first that begins with `from` on.
    Lines Requests(size_t mark, const std::string& from = {}) const {
        Lines out;
        for (const Sent& s : SentSince(mark)) {
            const std::string line = Line(s);
            if (!line.empty() && (!out.empty() || line.rfind(from, 0) == 0))
                out.push_back(line);
        }
        return out;
    }
    size_t Unmatched() { return Peer().log().Count(serverpeer::RecordKind::kUnmatched); }
    // The condition's true/false mode, set on the list's copy once the session is bound.
    static void TrueFalse(CQDELDataDetailObjectNew* item, CZovEdizSession* session, int mode) {
        item->SetSession(session);
        item->SetCondTrueFalse(mode);
    }
    // A plain condition point of view point `id` (categories 21 and 22, the second in the condition)
    // in the condition area.
    Point* PlainCondition(uint32_t id, unsigned short type = 1) {
        auto* point = new Point(id, type);
        point->Column(9, 2);
        point->Route("S.P1", ("R" + std::to_string(id)).c_str());
        point->Categories({21, 22}, {0, 1}, {"L21", "L22"});
        point->CondFlags({0, 1});
        return ConditionPoint(point);
    }
    // A time point of view point `id` whose condition period runs from 2023-01 to 2024-03.
    TimePoint* TimeCondition(uint32_t id, unsigned short type = 6) {
        auto* point = new TimePoint(id, type);
        point->Column(7, 2);
        point->Route("S.P1", ("R" + std::to_string(id)).c_str());
        point->AddCloseObject("S.P1");
        point->SetDateCond(lumo::testing::Month(2023, 1, 1), lumo::testing::Month(2024, 3, 1));
        point->SetAllFlagCond(1);
        return ConditionPoint(point);
    }
};

// A data-item condition model of item `id` (data type `type`, parent table `parent`): the form bits
// as (not null, range, list, or null), then the range, or the match kind and the values.
struct ConditionModel {
    unsigned int type = 3;
    int notNull = 0, range = 0, list = 0, orNull = 0;
    std::string low, high;
    unsigned short matchKind = 0;
    std::vector<std::string> values;
    unsigned long dbKind = 1;
    std::string parent = "S.P1";

    CQDELDataDetailObjectNew* Make(const std::string& id = "C1") const {
        auto* item = new CQDELDataDetailObjectNew();
        item->SetData(LUMCString(id), LUMCString("S.T1"), LUMCString(id + " head"), 0,
                      static_cast<unsigned short>(type), 1);
        item->SetPTID(LUMCString(parent));
        item->SetForm(0x101);
        item->SetDBType(dbKind);
        item->SetConditionType(notNull, range, list, orNull);
        if (range != 0) {
            LUMCString lowText(low), highText(high);
            item->SetDataDetail(0x101, lowText, 1, highText, 1);
        }
        if (list != 0) {
            unsigned short kind = matchKind;
            LUMCArray<LUMCString, LUMCString const&> texts;
            for (const std::string& v : values)
                texts.Add(LUMCString(v));
            item->SetDataDetail(kind, texts);
        }
        return item;
    }
};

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

// With all-AND conditions: a record date goes before the point's true/false setting; a time template
// with free conditions sends its period as a block of its own, one without them its period with
// zeroed dates; a master point of type 3 sends its free conditions with the exact flag of its column,
// one of type 4 its free conditions as categories when one holds ",".
TEST_F(SelCondTest, ConditionPointsOfEachKind) {
    struct Case {
        const char* name;
        std::function<void()> build;
        Lines lines;
    };
    const auto master = [this](unsigned short type, unsigned short columnKind, std::vector<std::string> free) {
        auto* point = new Point(45, type);
        point->Column(9, columnKind);
        point->Route("S.P1", "R45");
        point->Categories({21, 22}, {0, 1}, {"L21", "L22"});
        point->CondFlags({1, 0});
        point->FreeConditions(free);
        ConditionPoint(point);
    };
    const Case cases[] = {
        {"record date and true/false",
         [this] {
             Point* point = PlainCondition(43);
             point->SetIsRecordDate(1);
             point->SetRecordDate(2024, 3, 31);
             point->TrueFalse(2);
         },
         {"RecordDate 43/R43 2024-3-31", "TrueFalse 43/R43   2"}},
        {"time template with free conditions",
         [this] { TimeCondition(48, 11)->FreeConditions({"2024"}); },
         {"BeginFree (???0)", "FreeTime ???0 48/R48 unit=4 from=2023 to=2024", "EndFree 0"}},
        {"time template", [this] { TimeCondition(48, 11); }, {"WhereTime 48/R48 unit=4 from=0 to=0"}},
        {"master 3, first master",
         [&] {
             master(3, 2, {"S1", "S2"});
         },
         {"All 45/R45  1 S1|S2|"}},
        {"master 3, second master",
         [&] {
             master(3, 1, {"S1", "S2"});
         },
         {"All 45/R45  0 S1|S2|"}},
        {"master 4 with a comma",
         [&] {
             master(4, 2, {"x,y", "z"});
         },
         {"WhereMaster 45/R45 x,y"}},
        {"master 4 without", [&] { master(4, 2, {"xy"}); }, {"WhereMaster 45/R45 L21"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Layout()->DeleteContents();
        Data(Item("D1", "S.T1", "S.P1"));
        c.build();
        CZovEdizSession* session = Session(60160000, BlockAnswers() + Expressions({"O.AMOUNT"}));
        ASSERT_NE(session, nullptr);
        session->SetKestKind(5);
        const size_t mark = Mark();
        CQDEFSelCommand command;
        ASSERT_EQ(OpenPage(command, session), 1) << session->GetServerMessage();
        Lines expected{"Expression D1"};
        expected.insert(expected.end(), c.lines.begin(), c.lines.end());
        expected.push_back("End");
        EXPECT_EQ(Requests(mark), expected);
    }
    EXPECT_EQ(Unmatched(), 0u);
}

// The error record of a refused time request is written after the block was ended, that of the
// other requests before: while the end of the block waits for its answer, the trace shows which.
TEST_F(SelCondTest, ErrorRecordsAroundTheEndOfTheBlock) {
    struct Case {
        const char* name;
        uint16_t refused;
        unsigned short type;
        const char* error;
        bool beforeEnd;
    } const cases[] = {
        {"BeginFreeCond", kBeginFreeOp, 11, "ERROR at BeginFreeCond()", false},
        {"ChangeWhereInfoTime", op::kWhereTime, 6, "ERROR at ChangeWhereInfoTime()", false},
        {"CreateWhereInfo", op::kWhere, 1, "ERROR at CreateWhereInfo()", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Layout()->DeleteContents();
        Data(Item("D1", "S.T1", "S.P1"));
        if (c.type == 1)
            PlainCondition(41);
        else
            TimeCondition(48, c.type)->FreeConditions({"2024"});
        const std::string held = AnswerRule("heldend", op::kEnd).Hold().Answer(324).str();
        CZovEdizSession* session = Session(60160000, held + Refusal(c.refused) + Expressions({"O.AMOUNT"}));
        ASSERT_NE(session, nullptr);
        session->SetKestKind(5);
        const size_t mark = Mark();
        CQDEFSelCommand command;
        int opened = -1;
        std::thread page([&] { opened = OpenPage(command, session); });
        bool ending = false;
        for (int i = 0; i < 6000 && !ending; ++i) {
            ending = !Of(mark, op::kEnd).empty();
            if (!ending)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        const std::string whileEnding = TraceFile();
        Peer().Release("heldend");
        page.join();
        ASSERT_TRUE(ending);
        EXPECT_EQ(opened, 0);
        EXPECT_EQ(whileEnding.find(c.error) != std::string::npos, c.beforeEnd);
        EXPECT_NE(TraceFile().find(c.error), std::string::npos);
    }
}

// ---- Data-item conditions -------------------------------------------------------------------------

// With all-AND conditions a data-item condition of the part table is a predicate of the SELECT's
// WHERE over its server expression, behind the join conditions: by its form bits, with the character
// type of its data type, NOT LIKE ... AND on a text database. A condition of another table or one set
// all true gets no expression and no predicate. A value the WHERE object refuses fails the pass.
TEST_F(SelCondTest, ItemConditionsInTheWhereClause) {
    struct Case {
        const char* name;
        ConditionModel model;
        int trueFalse;
        const char* where; // null: the pass fails
        size_t conditionExpressions;
    };
    auto range = [](const char* low, const char* high) {
        ConditionModel m;
        m.range = 1;
        m.low = low;
        m.high = high;
        return m;
    };
    auto list = [](unsigned int type, unsigned short kind, std::vector<std::string> values, unsigned long db = 1) {
        ConditionModel m;
        m.type = type;
        m.list = 1;
        m.matchKind = kind;
        m.values = std::move(values);
        m.dbKind = db;
        return m;
    };
    ConditionModel notNull;
    notNull.notNull = 1;
    ConditionModel isNull;
    isNull.orNull = 1;
    ConditionModel other = range("5", "9");
    other.parent = "S.P2";
    ConditionModel rangeOrNull = range("5", "9");
    rangeOrNull.orNull = 1;
    const Case cases[] = {
        {"range", range("5", "9"), 0, "((C.PRICE>=5 AND C.PRICE<=9))", 1},
        {"range or null", rangeOrNull, 0, "((C.PRICE>=5 AND C.PRICE<=9) OR (C.PRICE IS NULL))", 1},
        {"not null", notNull, 0, "NOT(C.PRICE IS NULL)", 1},
        {"null", isNull, 0, "(C.PRICE IS NULL)", 1},
        {"contains none, text database", list(6, 6, {"x", "y"}, 8), 0,
         "((C.PRICE NOT LIKE '%x%' AND C.PRICE NOT LIKE '%y%'))", 1},
        {"contains none", list(6, 6, {"x", "y"}), 0, "((NOT (C.PRICE LIKE '%x%' OR C.PRICE LIKE '%y%')))", 1},
        {"double-byte begins with", list(8, 1, {"ab"}), 0, "(((C.PRICE LIKE 'ab\x81\x93')))", 1},
        {"undefined data type and match kind", list(0, 11, {"ab"}), 0, "((C.PRICE IN ('ab')))", 1},
        {"pattern", list(6, 9, {"'ab%'"}), 0, "(((C.PRICE LIKE 'ab%')))", 1},
        {"another table", other, 0, "", 0},
        {"all true", range("5", "9"), 1, "", 0},
        {"all false", range("5", "9"), 2, "((C.PRICE>=5 AND C.PRICE<=9))", 1},
        {"bare value no number", range("12a", "9"), 0, nullptr, 1},
        {"unsafe pattern", list(6, 9, {"x' OR 'a'='a"}), 0, nullptr, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Layout()->DeleteContents();
        Data(Item("D1", "S.T1", "S.P1"));
        CQDELDataDetailObjectNew* condition = ItemCondition(c.model.Make());
        CZovEdizSession* session =
            Session(80000000, Expressions({"O.AMOUNT", "C.PRICE"}) + JoinTablesEx({JoinTable("S1", "ORDERS", "O", 1)}) +
                                  JoinKeys({{"S", "SHOP_ID", "O", "SHOP_ID"}}));
        ASSERT_NE(session, nullptr);
        if (c.trueFalse != 0)
            TrueFalse(condition, session, c.trueFalse);
        const size_t mark = Mark();
        CQDEFSelCommand command;
        const int opened = OpenPage(command, session);
        EXPECT_EQ(Of(mark, op::kExpression).size(), 1 + c.conditionExpressions);
        if (c.where == nullptr) {
            EXPECT_EQ(opened, 0);
            EXPECT_NE(TraceFile().find("ERROR at SetCommand()"), std::string::npos);
            EXPECT_EQ(Ops(mark).back(), op::kEnd);
            EXPECT_EQ(Of(mark, op::kMakeWhere).size(), 0u);
            EXPECT_STREQ(command.GetSelectCommand(), "");
            continue;
        }
        ASSERT_EQ(opened, 1) << session->GetServerMessage();
        const std::string where =
            std::string(" WHERE O.SHOP_ID=S.SHOP_ID") + (*c.where != '\0' ? " AND " : "") + c.where;
        EXPECT_EQ(std::string(command.GetSelectCommand()), "SELECT O.AMOUNT FROM S1.ORDERS O" + where);
        EXPECT_EQ(TraceFile().find("ERROR at SetCommand()"), std::string::npos);
    }
    EXPECT_EQ(Unmatched(), 0u);
}

// A value-list condition read from its condition file takes the file's values at each execution; a
// file that cannot be read stops the pass with its message (the pass's own when the catalogue has no
// text for the file's), before any further request.
TEST_F(SelCondTest, ConditionFilesAreReadAtEachExecution) {
    Data(Item("D1", "S.T1", "S.P1"));
    const std::string file = Path("codes.csv");
    std::ofstream(file) << "a\nb\n";
    ConditionModel model;
    model.type = 6;
    model.list = 1;
    model.matchKind = 4; // equal to one of the values
    model.values = {"z"};
    CQDELDataDetailObjectNew* item = model.Make();
    item->SetImportedChangeCondition(file.c_str(), 1, 0, 1);
    item->SetUseReadCondFile(1);
    ItemCondition(item);
    CZovEdizSession* session = Session(80000000, Expressions({"O.AMOUNT", "C.CODE"}));
    ASSERT_NE(session, nullptr);
    const struct {
        const char* file;
        const char* predicate;
    } runs[] = {{"a\nb\n", "(C.CODE IN ('a','b'))"}, {"c\n", "(C.CODE IN ('c'))"}};
    for (const auto& run : runs) {
        SCOPED_TRACE(run.predicate);
        std::ofstream(file) << run.file;
        CQDEFSelCommand command;
        ASSERT_EQ(OpenPage(command, session), 1) << session->GetServerMessage();
        const std::string select = static_cast<const char*>(command.GetSelectCommand());
        EXPECT_NE(select.find(run.predicate), std::string::npos) << select;
    }
    std::remove(file.c_str());
    const size_t mark = Mark();
    CQDEFSelCommand command;
    EXPECT_EQ(OpenPage(command, session), 0);
    const OpList ops = Ops(mark);
    ASSERT_FALSE(ops.empty());
    EXPECT_EQ(std::count(ops.begin(), ops.end(), op::kExpression), 1) << "the data item's only";
    EXPECT_NE(ops.back(), op::kEnd) << "the block is left to the command object's release";
    EXPECT_STREQ(command.GetSelectCommand(), "");
    EXPECT_STREQ(session->GetServerMessage(), kUnusableText);
}

// ---- The OR-condition list and the AND/OR tree ------------------------------------------------------

// An OR-condition list in use is one free-condition block of its display columns that ends normally;
// one not in use sends nothing. A refused member abandons the block and ends the pass.
TEST_F(SelCondTest, TheOrConditionListIsOneBlock) {
    struct Case {
        const char* name;
        int use;
        std::string rules;
        int opened;
        Lines lines;
    } const cases[] = {
        {"in use",
         1,
         "",
         1,
         {"BeginFree (???0 ) OR (???1 )", "Free ???0 51/R51 22:1", "FreeMaster ???1 52/R52 L21", "EndFree 0", "End"}},
        {"not in use", 0, "", 1, {"End"}},
        {"refused",
         1,
         Refusal(kFreeOp),
         0,
         {"BeginFree (???0 ) OR (???1 )", "Free ???0 51/R51 22:1", "EndFree 1", "End"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Layout()->DeleteContents();
        Data(Item("D1", "S.T1", "S.P1"));
        for (uint32_t id : {51u, 52u}) {
            auto* point = new Point(id, id == 52 ? 3 : 1);
            LUMCArray<void*, void*> group;
            group.Add(point->Column(9, 2));
            point->Route("S.P1", ("R" + std::to_string(id)).c_str());
            point->Categories({21, 22}, {0, 1}, {"L21", "L22"});
            point->CondFlags(id == 52 ? std::vector<uint16_t>{1, 0} : std::vector<uint16_t>{0, 1});
            ASSERT_EQ(Layout()->GetOrCondList()->ORAddCond(group), 1);
        }
        Layout()->GetOrCondList()->SetIsUse(c.use);
        CZovEdizSession* session = Session(80000000, c.rules + BlockAnswers() + Expressions({"O.AMOUNT"}));
        ASSERT_NE(session, nullptr);
        const size_t mark = Mark();
        CQDEFSelCommand command;
        EXPECT_EQ(OpenPage(command, session), c.opened) << session->GetServerMessage();
        const Lines lines = Requests(mark, c.use != 0 ? "BeginFree" : "End");
        EXPECT_EQ(lines, c.lines);
    }
    EXPECT_EQ(Unmatched(), 0u);
}

// With AND and OR mixed the condition points send nothing of their own, not even a record date:
// they travel in the AND/OR block with the data-item conditions, which take the NOT (... OR ...) form
// whatever their database. A master point's exact flag is that of its position among the condition
// points.
TEST_F(SelCondTest, MixedConditionsTravelInTheAndOrList) {
    Data(Item("D1", "S.T1", "S.P1"));
    // At position 0 a master point whose column is the second master: its categories are not exact.
    Point* second = new Point(41, 3);
    second->Column(9, 1);
    second->Route("S.P1", "R41");
    second->Categories({21, 22}, {0, 1}, {"L21", "L22"});
    second->CondFlags({0, 1});
    ConditionPoint(second);
    Point* master = new Point(45, 3);
    master->Column(9, 2);
    master->Route("S.P1", "R45");
    master->Categories({21, 22}, {0, 1}, {"L21", "L22"});
    master->CondFlags({1, 1});
    master->FreeConditions({"S1", "S2"});
    ConditionPoint(master);
    Point* dated = PlainCondition(43);
    dated->SetIsRecordDate(1);
    dated->SetRecordDate(2024, 3, 31);
    dated->TrueFalse(1);
    TimeCondition(48, 11);
    ConditionModel model;
    model.type = 6;
    model.list = 1;
    model.matchKind = 6;
    model.values = {"x", "y"};
    model.dbKind = 8;
    ItemCondition(model.Make());
    LUMCArray<void*, void*> joins;
    Layout()->GetCondList()->GetAndOrListObject()->GetAllAndOrObjectData(&joins);
    ASSERT_EQ(joins.GetSize(), 5);
    static_cast<CQDEOANDORObjectDataNew*>(joins.GetAt(1))->SetAndOr(2);
    ASSERT_EQ(Layout()->GetCondList()->IsAllAnd(), 0);

    CZovEdizSession* session = Session(60160000, BlockAnswers() + Expressions({"O.AMOUNT", "C.NAME"}));
    ASSERT_NE(session, nullptr);
    session->SetKestKind(5);
    const size_t mark = Mark();
    CQDEFSelCommand command;
    ASSERT_EQ(OpenPage(command, session), 1) << session->GetServerMessage();
    EXPECT_EQ(Requests(mark, "BeginFree"),
              (Lines{"BeginFree ???0 OR ???1 AND ???2 AND ???3 AND ???4", "FreeMaster ???0 41/R41 L22",
                     "All 45/R45 ???1 1 S1|S2|", "RecordDate 43/R43 2024-3-31", "TrueFalse 43/R43 ???2 1",
                     "FreeTime ???3 48/R48 unit=4 from=0 to=0", "Expression C1",
                     "FreeColumn ???4 .C1 ((NOT (C.NAME LIKE '%x%' OR C.NAME LIKE '%y%')))", "EndFree 0", "End"}));
    EXPECT_EQ(Requests(mark)[0], "Expression D1") << "phase 9 sends nothing for the points";
    EXPECT_EQ(Requests(mark)[1], "Expression C1");
    EXPECT_EQ(std::string(command.GetSelectCommand()).find("C.NAME"), std::string::npos)
        << "no predicate in the SELECT's own WHERE";
    EXPECT_EQ(Unmatched(), 0u);
}

// A data-item member of the AND/OR block: its predicate as the WHERE text of its column; set all true
// or all false, only that setting, whatever its values.
TEST_F(SelCondTest, DataItemMembersOfTheAndOrBlock) {
    struct Case {
        const char* name;
        const char* low;
        int trueFalse;
        const char* line;
    } const cases[] = {
        {"range", "5", 0, "FreeColumn ???1 .C1 ((C.PRICE>=5 AND C.PRICE<=9))"},
        {"all true", "5", 1, "TrueFalse 30/.C1 ???1 1"},
        {"all false, a value no number", "12a", 2, "TrueFalse 30/.C1 ???1 2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Layout()->DeleteContents();
        Data(Item("D1", "S.T1", "S.P1"));
        PlainCondition(41);
        ConditionModel model;
        model.range = 1;
        model.low = c.low;
        model.high = "9";
        CQDELDataDetailObjectNew* condition = ItemCondition(model.Make());
        LUMCArray<void*, void*> joins;
        Layout()->GetCondList()->GetAndOrListObject()->GetAllAndOrObjectData(&joins);
        ASSERT_EQ(joins.GetSize(), 2);
        static_cast<CQDEOANDORObjectDataNew*>(joins.GetAt(1))->SetAndOr(2);
        CZovEdizSession* session = Session(80000000, BlockAnswers() + Expressions({"O.AMOUNT", "C.PRICE"}));
        ASSERT_NE(session, nullptr);
        if (c.trueFalse != 0)
            TrueFalse(condition, session, c.trueFalse);
        const size_t mark = Mark();
        CQDEFSelCommand command;
        ASSERT_EQ(OpenPage(command, session), 1) << session->GetServerMessage();
        EXPECT_EQ(Requests(mark, "BeginFree"), (Lines{"BeginFree ???0 OR ???1", "Free ???0 41/R41 22:1",
                                                      "Expression C1", c.line, "EndFree 0", "End"}));
    }
    EXPECT_EQ(Unmatched(), 0u);
}

// A member of the AND/OR block that cannot be sent abandons the block (EndFreeCond 1) and ends the
// pass: sent as complete, the tree would lack that condition. The error record names the step.
TEST_F(SelCondTest, ARefusedAndOrMemberAbandonsTheBlock) {
    struct Case {
        const char* name;
        std::string rules;
        const char* low; // of the data-item condition's range
        const char* error;
        Lines lines;
    } const cases[] = {
        {"category condition",
         Refusal(kFreeOp),
         "5",
         "ERROR at SetFreeCond()",
         {"BeginFree ???0 OR ???1", "Free ???0 41/R41 22:1", "EndFree 1", "End"}},
        {"record date",
         Refusal(kRecordDateOp),
         "5",
         "ERROR at SetAggRecordDateInfo(). Then call EndFreeCond()",
         {"BeginFree ???0 OR ???1", "RecordDate 41/R41 2024-3-31", "EndFree 1", "End"}},
        {"bare value no number",
         "",
         "12a",
         "ERROR at SetCommand()",
         {"BeginFree ???0 OR ???1", "Free ???0 41/R41 22:1", "Expression C1", "EndFree 1", "End"}},
        {"item condition",
         Refusal(kFreeColumnOp),
         "5",
         nullptr,
         {"BeginFree ???0 OR ???1", "Free ???0 41/R41 22:1", "Expression C1",
          "FreeColumn ???1 .C1 ((C.PRICE>=5 AND C.PRICE<=9))", "EndFree 1", "End"}},
        {"end of the block",
         Refusal(kEndFreeOp),
         "5",
         "ERROR at EndFreeCond()",
         {"BeginFree ???0 OR ???1", "Free ???0 41/R41 22:1", "Expression C1",
          "FreeColumn ???1 .C1 ((C.PRICE>=5 AND C.PRICE<=9))", "EndFree 0", "End"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Layout()->DeleteContents();
        Data(Item("D1", "S.T1", "S.P1"));
        Point* point = PlainCondition(41);
        if (c.rules.find("refused" + std::to_string(kRecordDateOp)) != std::string::npos) {
            point->SetIsRecordDate(1);
            point->SetRecordDate(2024, 3, 31);
        }
        ConditionModel model;
        model.range = 1;
        model.low = c.low;
        model.high = "9";
        ItemCondition(model.Make());
        LUMCArray<void*, void*> joins;
        Layout()->GetCondList()->GetAndOrListObject()->GetAllAndOrObjectData(&joins);
        ASSERT_EQ(joins.GetSize(), 2);
        static_cast<CQDEOANDORObjectDataNew*>(joins.GetAt(1))->SetAndOr(2);
        CZovEdizSession* session = Session(80000000, c.rules + BlockAnswers() + Expressions({"O.AMOUNT", "C.PRICE"}));
        ASSERT_NE(session, nullptr);
        const size_t mark = Mark();
        CQDEFSelCommand command;
        EXPECT_EQ(OpenPage(command, session), 0);
        EXPECT_EQ(Requests(mark, "BeginFree"), c.lines);
        EXPECT_STREQ(command.GetSelectCommand(), "");
        if (c.error != nullptr) {
            EXPECT_NE(TraceFile().find(c.error), std::string::npos);
        }
    }
    EXPECT_EQ(Unmatched(), 0u);
}

// ---- Conditions that cannot be sent ----------------------------------------------------------------

// A condition that fails before the server has a word in it (a request the client refuses, one the
// server refuses without a message, a point of the time kind that is no time point, a master point
// whose match the document cannot tell) leaves the pass's own message for the page; the block is
// ended and the error records stay those of today. A server's message stays, and a time query that
// stops the page by the status word leaves the buffer to the page.
TEST_F(SelCondTest, AConditionRefusedBeforeTheServerGivesThePassMessage) {
    const std::string longRoute(100, 'R');
    // A point of the time kind that is no time point, with its column.
    const auto noTimePoint = [](uint32_t id) {
        auto* point = new Point(id, 6);
        CQDELDisprayColObjectNew* column = point->Column(7, 2);
        point->Route("S.P1", ("R" + std::to_string(id)).c_str());
        return std::make_pair(point, column);
    };
    // The second join of the AND/OR tree made OR.
    const auto mixed = [this](int joins) {
        LUMCArray<void*, void*> objects;
        Layout()->GetCondList()->GetAndOrListObject()->GetAllAndOrObjectData(&objects);
        ASSERT_EQ(objects.GetSize(), joins);
        static_cast<CQDEOANDORObjectDataNew*>(objects.GetAt(1))->SetAndOr(2);
    };
    const auto master = [this](bool listed) {
        auto* point = new Point(45, 3);
        point->Column(9, 2);
        point->Route("S.P1", "R45");
        point->Categories({21, 22}, {0, 1}, {"L21", "L22"});
        point->CondFlags({1, 0});
        point->FreeConditions({"S1"});
        if (listed)
            ConditionPoint(point);
        else // the condition area holds the point but no entry of its column
            Layout()->GetCondList()->GetAdminPointArray()->Add(point);
    };
    struct Case {
        const char* name;
        std::function<void()> lay;
        std::string rules;
        Strings records; // the error records of the pass
        Lines lines;     // the condition requests from the first on
        const char* message = kUnusableText;
        bool detached = false; // the layout is taken from its document before the page opens
    };
    const Case cases[] = {
        {"a plain condition with a category id past 32 bits",
         [this] {
             Point* point = PlainCondition(41);
             point->Categories({0x100000000ul}, {0});
             point->CondFlags({1});
         },
         "",
         {"ERROR at CreateWhereInfo()"},
         {"End"}},
        {"a true/false condition whose route the server cannot take",
         [&] {
             Point* point = PlainCondition(41);
             point->Route("S.P1", longRoute.c_str());
             point->TrueFalse(2);
         },
         "",
         {"ERROR at SetWhereCondTrueFalse()"},
         {"End"}},
        {"a time condition whose route the server cannot take",
         [&] { TimeCondition(48)->Route("S.P1", longRoute.c_str()); },
         "",
         {"ERROR at ChangeWhereInfoTime()"},
         {"End"}},
        {"a time condition of no time point",
         [&] {
             auto [point, column] = noTimePoint(47);
             Layout()->GetCondList()->GetAdminPointArray()->Add(point);
             Layout()->GetCondList()->GetDetailArray()->Add(column);
         },
         "",
         {},
         {"End"}},
        {"a time span over a point that is no time point",
         [&] {
             auto [point, column] = noTimePoint(47);
             Layout()->GetTimeSpanList()->GetAdminPointArray()->Add(point);
             Layout()->GetTimeSpanList()->GetDisplayPointArray()->Add(column);
             Layout()->GetTimeSpanList()->SetTimeSpanKind(1);
         },
         "",
         {},
         {"End"}},
        {"an OR condition of no time point",
         [&] {
             LUMCArray<void*, void*> group;
             group.Add(noTimePoint(47).second);
             ASSERT_EQ(Layout()->GetOrCondList()->ORAddCond(group), 1);
             Layout()->GetOrCondList()->SetIsUse(1);
         },
         "",
         {},
         {"BeginFree (???0 )", "EndFree 1", "End"}},
        {"an AND/OR member whose value is no number",
         [&] {
             PlainCondition(41);
             ConditionModel model;
             model.range = 1;
             model.low = "12a";
             model.high = "9";
             ItemCondition(model.Make());
             mixed(2);
         },
         "",
         {"ERROR at SetCommand()"},
         {"Expression C1", "BeginFree ???0 OR ???1", "Free ???0 41/R41 22:1", "Expression C1", "EndFree 1", "End"}},
        {"a master condition whose column the condition area has no entry for",
         [&] { master(false); },
         "",
         {},
         {"End"}},
        {"a master condition of a page without its document",
         [&] { master(true); },
         "",
         {},
         {"End"},
         kUnusableText,
         true},
        {"a master AND/OR member of a page without its document",
         [&] {
             PlainCondition(41);
             master(true);
             mixed(2);
         },
         "",
         {},
         {"BeginFree ???0 OR ???1", "Free ???0 41/R41 22:1", "EndFree 1", "End"},
         kUnusableText,
         true},
        {"an AND condition whose value is no number",
         [this] {
             ConditionModel model;
             model.range = 1;
             model.low = "12a";
             model.high = "9";
             ItemCondition(model.Make());
         },
         "",
         {"ERROR at SetCommand()"},
         {"Expression C1", "End"}},
        {"a time condition whose closing date the point cannot give: the status word is the page's stop",
         [this] {
             auto* point = new TimePoint(48, 6);
             point->Column(7, 2);
             point->Route("S.P1", "R48");
             point->AddEmptyCloseSlot();
             point->SetDateCond(lumo::testing::Month(2023, 1, 1), lumo::testing::Month(2024, 3, 1));
             point->SetAllFlagCond(1);
             ConditionPoint(point);
         },
         "",
         {},
         {"End"},
         ""},
        {"the server refuses a condition without a word",
         [this] { PlainCondition(41); },
         AnswerRule("silent", op::kWhere).Answer(312).ServerError(4).str(),
         {"ERROR at CreateWhereInfo()"},
         {"Where 41/R41 22:1", "End"}},
        {"the server's own message stays",
         [this] { PlainCondition(41); },
         Refusal(op::kWhere),
         {"ERROR at CreateWhereInfo()"},
         {"Where 41/R41 22:1", "End"},
         "LUM99060E\nrefused"},
    };
    ASSERT_EQ(Layout()->GetDocument(), doc_.get());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Layout()->SetDocument(doc_.get());
        Layout()->DeleteContents();
        Data(Item("D1", "S.T1", "S.P1"));
        c.lay();
        CZovEdizSession* session = Session(60160000, c.rules + BlockAnswers() + Expressions({"O.AMOUNT", "C.PRICE"}));
        ASSERT_NE(session, nullptr);
        session->SetKestKind(5);
        if (c.detached)
            Layout()->SetDocument(nullptr);
        const size_t mark = Mark();
        const std::string traceBefore = TraceFile();
        CQDEFSelCommand command;
        EXPECT_EQ(OpenPage(command, session), 0);
        EXPECT_STREQ(session->GetServerMessage(), c.message);
        Lines lines = Requests(mark);
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.front(), "Expression D1");
        lines.erase(lines.begin());
        EXPECT_EQ(lines, c.lines);
        EXPECT_STREQ(command.GetSelectCommand(), "");
        EXPECT_EQ(ErrorRecordTexts(TraceFile().substr(traceBefore.size())), c.records);
    }
    Layout()->SetDocument(doc_.get());
}

} // namespace
} // namespace lumz::testing
