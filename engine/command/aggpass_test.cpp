// The aggregation pass of one part, phases 0 to 21, on layouts built in the pages of a real document
// with a session logged on to the analysis-server peer: the dictionary requests of the block, as the
// peer received them, in order, for a catalogue of layouts, the server-version gates, the heads and
// their categories, the data items, HAVING, and the WHERE information of the conditions; refusals and
// an attention end the pass with the block ended.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "adminpoint_session_test_support.h"
#include "agg_command_access.h"
#include "agg_page_fixture.h"
#include "aggpass_internal.h"
#include "answer_rules.h"
#include "api_trace_records.h"
#include "catalogue_writer.h"
#include "comm_test_support.h"
#include "command/aggcommand.h"
#include "document/document.h"
#include "objects/andorobjectdata.h"
#include "objects/datadetailobject.h"
#include "objects/docpage.h"
#include "scoped_machine_root.h"
#include "server_peer.h"
#include "session/apitrace.h"
#include "testing/peer_session.h"
#include "text_check_rules.h"
#include "timepoint_test_support.h"

namespace {

using namespace aggtest;
using Access = CQDESAggCommandTestAccess;
using Lines = std::vector<std::string>;

// ---- Reading the requests ----------------------------------------------------------------------------

uint32_t U32(const std::string& b, size_t at) {
    if (at + 4 > b.size())
        return 0xDEADBEEF;
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i)
        v = (v << 8) | static_cast<unsigned char>(b[at + static_cast<size_t>(i)]);
    return v;
}
uint16_t U16(const std::string& b, size_t at) {
    if (at + 2 > b.size())
        return 0xBEEF;
    return static_cast<uint16_t>(static_cast<unsigned char>(b[at]) | static_cast<unsigned char>(b[at + 1]) << 8);
}
std::string Text(const std::string& b, size_t at, size_t width = std::string::npos) {
    if (at >= b.size())
        return "?";
    std::string s = b.substr(at, width);
    return s.substr(0, s.find('\0'));
}
std::string N(uint32_t v) {
    return std::to_string(v);
}
// Bytes with each NUL shown as "|".
std::string Shown(std::string s) {
    for (char& c : s)
        if (c == '\0')
            c = '|';
    return s;
}
std::string Date(const std::string& b, size_t at) {
    return N(U16(b, at + 4)) + "-" + N(U16(b, at + 6)) + "-" + N(U16(b, at + 8));
}

// One request of the aggregation-information block as a line: its name and the fields the pass
// chooses (view point, route, kinds, flags, codes, list sizes and entries).
std::string Line(uint16_t op, const std::string& b) {
    switch (op) {
    case 1401:
        return "Begin";
    case 1402:
        return "End";
    case 3221:
        return "Key kind=" + N(U32(b, 332));
    case 3258:
        return "AggKind " + N(U32(b, 328)) + N(U32(b, 332)) + N(U32(b, 336)) + N(U32(b, 340)) + N(U32(b, 344));
    case 3243:
        return "Month " + N(U32(b, 328)) + "/" + N(U32(b, 332));
    case 3246:
        return "Day " + N(U32(b, 328)) + "/" + N(U32(b, 332)) + "/" + N(U32(b, 336));
    case 3270:
        return "Hint " + b.substr(332, U32(b, 328));
    case 1310:
    case 3261: {
        const bool ex = op == 3261;
        std::string s = ex ? "FieldsEx" : "Fields";
        const size_t stride = ex ? 116 : 108;
        const uint32_t n = ex ? U32(b, 408) : U16(b, 408);
        for (uint32_t i = 0; i < n; ++i) {
            const size_t at = 412 + stride * i;
            s += " " + N(U32(b, at)) + "/" + Text(b, at + 4, 80) + " total=" + N(U32(b, at + 84)) +
                 " kind=" + N(U32(b, at + 92)) + " sort=" + N(U32(b, at + 100)) + "," + N(U32(b, at + 104));
            if (ex)
                s += " axis=" + N(U32(b, at + 108)) + "@" + N(U32(b, at + 112));
        }
        return s;
    }
    case 3228:
        return "FieldName " + N(U32(b, 408)) + "/" + Text(b, 412, 84);
    case 3242:
        return "RecordDate " + N(U32(b, 408)) + "/" + Text(b, 412, 80) + " " + N(U16(b, 496)) + "-" + N(U16(b, 498)) +
               "-" + N(U16(b, 500));
    case 3257:
        return "SubTotal " + N(U32(b, 328)) + "/" + Text(b, 332, 80) + " " + N(U32(b, 412));
    case 3265:
        return "In " + N(U32(b, 328)) + "/" + Text(b, 332, 80) + " " + N(U32(b, 412));
    case 3266:
        return "Case " + N(U32(b, 328)) + "/" + Text(b, 332, 80) + " " + N(U32(b, 412));
    case 3227:
        return "Expression " + Text(b, 492);
    case 3240:
        return "ItemDate " + Text(b, 448, 40);
    case 3256:
        return "Having " + Shown(b.substr(332, U32(b, 328)));
    case 3268:
        return "DateAgg " + N(U32(b, 328)) + " " + N(U32(b, 332));
    case 913:
        return "CodeBlock " + N(U32(b, 328)) + " " + Text(b, 332, 84) + " " + N(U32(b, 416)) + " " + Text(b, 420, 84);
    case 914:
    case 1410: {
        std::string s = std::string(op == 914 ? "Codes " : "Where ") + N(U32(b, 328)) + "/" + Text(b, 332, 84);
        if (op == 914)
            s += " style=" + N(U32(b, 504));
        const uint32_t n = U32(b, 592);
        for (uint32_t i = 0; i < n; ++i)
            s += " " + N(U32(b, 596 + 8 * i)) + ":" + N(U32(b, 600 + 8 * i));
        return s;
    }
    case 915:
    case 1411: {
        std::string s =
            std::string(op == 915 ? "MasterCodes " : "WhereMaster ") + N(U32(b, 328)) + "/" + Text(b, 332, 84);
        const uint16_t k = U16(b, 312);
        for (uint16_t i = 0; i < k; ++i)
            s += " " + Text(b, 596 + 88u * i, 84) + ":" + N(U32(b, 596 + 88u * i + 84));
        return s;
    }
    case 916:
        return "TimeCodes " + N(U32(b, 328)) + "/" + Text(b, 580, 84) + " unit=" + N(U32(b, 332)) +
               " code=" + N(U32(b, 336)) + " from=" + Date(b, 348) + " to=" + Date(b, 364);
    case 3276:
        return "CloseTime";
    case 1415:
        return "WhereTime " + N(U32(b, 328)) + "/" + Text(b, 368, 84) + " unit=" + N(U32(b, 332));
    case 3278:
        return "WhereTimeEx";
    case 3271:
        return "All " + N(U32(b, 328)) + "/" + Text(b, 332, 80) + " " + Text(b, 412, 20) + " " + N(U32(b, 432)) + " " +
               Shown(b.substr(448, U32(b, 444)));
    case 3272:
        return "TrueFalse " + N(U32(b, 328)) + "/" + Text(b, 332, 84) + " " + Text(b, 416, 20) + " " + N(U32(b, 436));
    case 3230:
        return "BeginFree " + Text(b, 328);
    case 3231:
        return "EndFree " + N(U32(b, 328));
    case 3232: {
        std::string s = "Free " + Text(b, 328, 20) + " " + N(U32(b, 348)) + "/" + Text(b, 352, 84);
        const uint32_t n = U32(b, 612);
        for (uint32_t i = 0; i < n; ++i)
            s += " " + N(U32(b, 616 + 8 * i)) + ":" + N(U32(b, 620 + 8 * i));
        return s;
    }
    case 3233:
        return "FreeMaster " + Text(b, 328, 20) + " " + N(U32(b, 348)) + "/" + Text(b, 352, 84) + " " +
               Text(b, 616, 84);
    case 3234:
        return "FreeTime " + Text(b, 328, 20) + " " + N(U32(b, 348)) + "/" + Text(b, 352, 84) +
               " unit=" + N(U32(b, 460));
    case 3277:
        return "FreeTimeEx";
    case 3260:
        return "FreeColumn " + Text(b, 328, 20) + " " + Text(b, 348, 40) + "." + Text(b, 388, 40) + " " + Text(b, 430);
    default:
        return "op " + N(op);
    }
}

// How often `text` stands in `in`.
size_t Occurrences(const std::string& in, const std::string& text) {
    size_t n = 0;
    for (size_t at = in.find(text); at != std::string::npos; at = in.find(text, at + text.size()))
        ++n;
    return n;
}

// The records of `trace` (lines of the API trace file) of kind ERROR, function 0 and text `text`;
// of any text when `text` is null.
size_t ErrorRecords(const std::string& trace, const char* text) {
    const std::vector<std::string> texts = lumz::testing::ErrorRecordTexts(trace);
    return text == nullptr ? texts.size() : static_cast<size_t>(std::count(texts.begin(), texts.end(), text));
}

// ---- The layout's objects --------------------------------------------------------------------------

class AggPassTest : public AggPageTest {
protected:
    // The pass's error records go to the API trace file of the test's folder.
    AggPassTest() {
        trace_.Set("QD_KESTAPITRACE_DUMP", "YES");
        trace_.Set("QD_KESTAPITRACE_FILE", dir_.Path("api.tsv"));
        trace_.Set("QD_KESTAPITRACE_TYPE", std::nullopt);
        KestApiTraceRereadSettingsForTesting(); // each case traces into its own folder, in one process too
    }
    ~AggPassTest() override { pass_.reset(); }
    std::string TraceFile() const { return qv::testing::ReadFile(dir_.Path("api.tsv")); }

    bool Open(uint32_t version, const std::string& rules = {}, int pages = 1, int kind = 3) {
        pass_.reset();
        return OpenPeer(version, rules, pages, kind);
    }
    // A control point of the condition list with the categories at `chosen` in the condition.
    PlainPoint* Condition(uint32_t view, unsigned short type, std::initializer_list<int> chosen) {
        PlainPoint* point = Point(view, type);
        for (int i : chosen)
            point->Flags().SetAt(i, 1);
        Place(*Layout().GetCondList(), point);
        return point;
    }
    static void Dated(CQDELAdminPointObjectNew* point) {
        point->SetIsRecordDate(1);
        point->SetRecordDate(2024, 3, 31);
    }
    // A time point of view point `view` with a closing-date object for the part table.
    TimePoint* Time(uint32_t view, unsigned short type = 6) {
        auto* point = new TimePoint(session_);
        point->SetData(view, LUMCString("T" + std::to_string(view)), 0, type, 0);
        for (const char* table : {kTable, kOtherTable}) {
            point->AddRoute(table, ("R" + std::to_string(view)).c_str());
        }
        point->AddCloseObject(kTable);
        point->SetAllFlagAgg(1);
        point->SetAllFlagCond(1);
        point->SetDateAgg(Day(2024, 4, 1), Day(2024, 4, 30));
        point->SetDateCond(Day(2024, 5, 1), Day(2024, 5, 31));
        auto* column = new CQDELDisprayColObjectNew();
        column->SetData(1, LUMCString("time"), 1, point);
        point->AddDispray(column);
        return point;
    }
    // Runs phases 0 to 21 of part `index` on page `page` and, when they got through, ends the block
    // as the pass's last phase will; the pass's result and the block's requests in order.
    int Run(int crossTable, int listBottom, std::vector<std::string> tables = {kTable}, int index = 0, int page = 0) {
        Access::Prepare(*command_, crossTable, listBottom, tables);
        command_->SetPageIndex(page);
        if (!keepMark_)
            from_ = logon_.Peer().log().Of(serverpeer::RecordKind::kBlock).size();
        status_ = 1;
        pass_ = std::make_unique<lumz::AggPass>(*command_, &status_, Page(page), index);
        const bool done = pass_->RunHeadsAndConditions();
        if (done)
            pass_->EndAggInfoOnce();
        return done ? 1 : 0;
    }
    // Runs the whole pass of part `index` on page `page` into the aggregation table LUMAGGA<key>; the
    // pass's result.
    int RunStatement(int crossTable, int listBottom, std::vector<std::string> tables = {kTable}, int index = 0,
                     int page = 0) {
        Access::Prepare(*command_, crossTable, listBottom, tables);
        command_->SetPageIndex(page);
        command_->SetAggTableName(LUMCString("LUMAGGA" + std::to_string(command_->GetKeyId())));
        from_ = logon_.Peer().log().Of(serverpeer::RecordKind::kBlock).size();
        status_ = 1;
        return Access::MakeAggCommand(*command_, &status_, Page(page), index);
    }
    std::string Table() const { return "LUMAGGA" + std::to_string(command_->GetKeyId()); }
    // `text` with its "%T" replaced by the aggregation table's name.
    std::string WithTable(std::string text) const {
        if (const size_t at = text.find("%T"); at != std::string::npos)
            text.replace(at, 2, Table());
        return text;
    }
    Lines Requests() {
        Lines out;
        const auto blocks = logon_.Peer().log().Of(serverpeer::RecordKind::kBlock);
        for (size_t i = from_; i < blocks.size(); ++i)
            if (blocks[i].func == kDictionary && blocks[i].op != 0) // op 0: a packet's later segment
                out.push_back(Line(blocks[i].op, blocks[i].bytes));
        return out;
    }
    std::vector<uint16_t> RequestOps() {
        std::vector<uint16_t> out;
        const auto blocks = logon_.Peer().log().Of(serverpeer::RecordKind::kBlock);
        for (size_t i = from_; i < blocks.size(); ++i)
            if (blocks[i].func == kDictionary && blocks[i].op != 0)
                out.push_back(blocks[i].op);
        return out;
    }
    // Waits until the peer has received a request of `op` since the last Run began.
    bool WaitForRequest(uint16_t op) {
        size_t block = 0;
        return logon_.Peer().log().WaitFor(
            [&](const serverpeer::LogRecord& r) {
                return r.kind == serverpeer::RecordKind::kBlock && block++ >= from_ && r.func == kDictionary &&
                       r.op == op;
            },
            serverpeer::kRecordWait);
    }
    // The requests from the first whose line begins with `prefix` on.
    Lines RequestsFrom(const std::string& prefix) {
        Lines out;
        for (const std::string& line : Requests())
            if (!out.empty() || line.rfind(prefix, 0) == 0)
                out.push_back(line);
        return out;
    }
    // The requests whose line begins with `prefix`.
    Lines RequestsOf(const std::string& prefix) {
        Lines out;
        for (const std::string& line : Requests())
            if (line.rfind(prefix, 0) == 0)
                out.push_back(line);
        return out;
    }
    void ExpectAllAnswered() { EXPECT_TRUE(logon_.Peer().log().Of(serverpeer::RecordKind::kUnmatched).empty()); }

    lumc::testing::ScopedEnv trace_;
    std::unique_ptr<lumz::AggPass> pass_;
    int status_ = 1;
    size_t from_ = 0;
    bool keepMark_ = false; // the mark was set before Run
};

// ---- The catalogue of layouts -------------------------------------------------------------------------

TEST_F(AggPassTest, CrossTableWithOneColumnHeadOneRowHeadAndOneDataItem) {
    ASSERT_TRUE(Open(80000000, Categories({21, 22})));
    CQDEPLayoutNew& layout = Layout();
    layout.SetOptionInf(0x1000, 4);
    Place(*layout.GetColumnList(), Point(21, 0));
    Place(*layout.GetRowList(), Point(22, 0));
    AddData(layout, Item("D1", kTable));

    EXPECT_EQ(Run(1, 0), 1) << session_->GetServerMessage();
    EXPECT_EQ(Requests(), (Lines{
                              "Begin",
                              "Key kind=1",
                              "AggKind 00000",
                              "FieldsEx 22/R22 total=1 kind=5 sort=0,0 axis=1@1 21/R21 total=1 kind=5 sort=0,0 "
                              "axis=2@2",
                              "FieldName 22/R22",
                              "FieldName 21/R21",
                              "Expression D1",
                              "CodeBlock 1 Tot 5 Sub",
                              "Codes 22/R22 style=5 11:1 12:1 13:1 14:1",
                              "Codes 21/R21 style=5 11:1 12:1 13:1 14:1",
                              "End",
                          }));
    ExpectAllAnswered();
    EXPECT_EQ(Access::ColumnHeads(*command_), 1u);
    EXPECT_EQ(Access::RowHeads(*command_), 1u);
    ASSERT_EQ(Access::DataPaths(*command_).GetSize(), 1);
    EXPECT_EQ(Access::ColumnHeadNames(*command_).GetAt(0).bytes(), "head21");
}

// Heads, their IN, CASE and subtotal options and the field-name request by layout form and server
// version; a hint only for the part table and only from 60100000.
TEST_F(AggPassTest, LayoutFormsAndServerVersions) {
    const std::vector<std::string> wanted = {"Key ",     "AggKind", "Fields ", "FieldsEx",
                                             "SubTotal", "In ",     "Case ",   "Hint"};
    struct Case {
        const char* name;
        int cross, listBottom;
        uint32_t version;
        Lines lines;
    } const cases[] = {
        {"cross table",
         1,
         0,
         80000000,
         {"Key kind=1", "AggKind 00000", "Hint /*+INDEX(x)*/",
          "FieldsEx 22/R22 total=1 kind=5 sort=0,0 axis=1@1 21/R21 total=1 kind=5 sort=0,0 axis=2@2",
          "SubTotal 22/R22 0", "SubTotal 21/R21 1", "In 21/R21 1", "Case 22/R22 1"}},
        {"list bottom",
         0,
         1,
         40200000,
         {"Key kind=4", "AggKind 00000", "Fields 22/R22 total=1 kind=5 sort=0,0", "SubTotal 22/R22 0"}},
        {"summary before aggregation kinds", 0, 0, 40199999, {"Key kind=3", "Fields 22/R22 total=1 kind=5 sort=0,0"}},
        {"plain field names",
         1,
         0,
         40299999,
         {"Key kind=1", "AggKind 00000", "Fields 22/R22 total=1 kind=5 sort=0,0 21/R21 total=1 kind=5 sort=0,0",
          "SubTotal 22/R22 0", "SubTotal 21/R21 1"}},
        {"field names Ex, IN and CASE from 40300000",
         1,
         0,
         40300000,
         {"Key kind=1", "AggKind 00000",
          "FieldsEx 22/R22 total=1 kind=5 sort=0,0 axis=1@1 21/R21 total=1 kind=5 sort=0,0 axis=2@2",
          "SubTotal 22/R22 0", "SubTotal 21/R21 1", "In 21/R21 1", "Case 22/R22 1"}},
        {"no hint below 60100000",
         1,
         0,
         60099999,
         {"Key kind=1", "AggKind 00000",
          "FieldsEx 22/R22 total=1 kind=5 sort=0,0 axis=1@1 21/R21 total=1 kind=5 sort=0,0 axis=2@2",
          "SubTotal 22/R22 0", "SubTotal 21/R21 1", "In 21/R21 1", "Case 22/R22 1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(Open(c.version, Categories({21, 22})));
        CQDEPLayoutNew& layout = Layout();
        layout.SetOptionInf(0x1000, 4);
        layout.SetOptionInf2(0x1 | 0x20);
        if (c.listBottom != 0) {
            layout.SetLayoutType(2);
            layout.SetOptionInf2(0x1 | 0x20 | 0x40);
        }
        LUMCArray<LUMCString, LUMCString const&> tables, hints;
        tables.Add(LUMCString(kOtherTable));
        hints.Add(LUMCString("FULL(y)"));
        tables.Add(LUMCString(kTable));
        hints.Add(LUMCString("INDEX(x)"));
        layout.SetHintSentence(tables, hints);
        TestPoint* column = Point(21, 1); // public type 3: an IN point
        column->SetIsDispTotal(0);        // subtotal kind 2, the server's 1
        column->SetWhereInCondType(0);    // IN code 1
        Place(*layout.GetColumnList(), column);
        TestPoint* row = Point(22, 5); // public type 4: a CASE point
        row->SetIsDispTotal(1);
        row->SetBaseCaseType(1);
        Place(*layout.GetRowList(), row);
        AddData(layout, Item("D1", kTable));

        EXPECT_EQ(Run(c.cross, c.listBottom), 1) << session_->GetServerMessage();
        Lines lines;
        for (const std::string& line : Requests())
            for (const std::string& prefix : wanted)
                if (line.rfind(prefix, 0) == 0)
                    lines.push_back(line);
        EXPECT_EQ(lines, c.lines);
        ExpectAllAnswered();
    }
}

// A data item of database type 8 on another page: the huge-master arguments and the table style 0x20
// in place of 0x10000; the current month (kind 2) sent, a current day with a zero value not.
TEST_F(AggPassTest, DatabaseType8OnAnotherPageAndTheCurrentMonth) {
    for (bool type8 : {false, true}) {
        SCOPED_TRACE(type8);
        ASSERT_TRUE(Open(80000000, Categories({22}), 2));
        CQDEPLayoutNew& layout = Layout();
        layout.SetOptionInf(0x10000, 4);
        layout.SetHugeMasterOption(1, 1);
        layout.SetTogetsu(2, 2024, 4);
        layout.SetTojitsu(2, 2024, 4, 0);
        Place(*layout.GetRowList(), Point(22, 0));
        AddData(layout, Item("D1", kTable));
        CQDELDataDetailObjectNew* other = Item("D9", kTable);
        other->SetDBType(type8 ? 8 : 4);
        AddData(Layout(1), other);

        EXPECT_EQ(Run(1, 0), 1) << session_->GetServerMessage();
        EXPECT_EQ(RequestsOf("AggKind"), (Lines{type8 ? "AggKind 00000" : "AggKind 11000"}));
        EXPECT_EQ(RequestsOf("Month"), (Lines{"Month 2024/4"}));
        EXPECT_EQ(RequestsOf("Day").size(), 0u);
        // Style 0x20 is field-name style 3 (the server's 1) and code style 1; 0x10000 is 5 (6) and 6.
        EXPECT_EQ(RequestsOf("FieldsEx"),
                  (Lines{std::string("FieldsEx 22/R22 total=1 kind=") + (type8 ? "1" : "6") + " sort=0,0 axis=1@1"}));
        EXPECT_EQ(RequestsOf("CodeBlock"), (Lines{std::string("CodeBlock 1 Tot ") + (type8 ? "1" : "6") + " Sub"}));
        ExpectAllAnswered();
    }
}

// The first column position counts the column heads of the earlier pages and the row heads here.
TEST_F(AggPassTest, ColumnPositionsCountOnFromEarlierPages) {
    ASSERT_TRUE(Open(80000000, Categories({21, 22, 23, 24}), 2));
    Place(*Layout(0).GetColumnList(), Point(23, 0));
    Place(*Layout(0).GetColumnList(), Point(24, 0));
    CQDEPLayoutNew& layout = Layout(1);
    layout.SetOptionInf(0x1000, 4);
    Place(*layout.GetColumnList(), Point(21, 0));
    Place(*layout.GetRowList(), Point(22, 0));
    AddData(layout, Item("D1", kTable));
    EXPECT_EQ(Run(1, 0, {kTable}, 0, 1), 1) << session_->GetServerMessage();
    EXPECT_EQ(RequestsOf("FieldsEx"),
              (Lines{"FieldsEx 22/R22 total=1 kind=5 sort=0,0 axis=1@1 21/R21 total=1 kind=5 sort=0,0 axis=2@4"}));
}

// Two parts: the second selects the second table's data items and data-item conditions.
TEST_F(AggPassTest, TwoPartsTakeTheirOwnItemsAndConditions) {
    for (int index : {0, 1}) {
        SCOPED_TRACE(index);
        ASSERT_TRUE(Open(80000000, Categories({22})));
        CQDEPLayoutNew& layout = Layout();
        layout.SetOptionInf(0x1000, 4);
        Place(*layout.GetRowList(), Point(22, 0));
        AddData(layout, Item("D1", kTable));
        AddData(layout, Item("D2", kOtherTable));
        CQDELDataDetailObjectNew* condition = Item("C2", kOtherTable);
        condition->SetConditionType(1, 0, 0, 0);
        AddCondition(layout, 0, condition);

        EXPECT_EQ(Run(1, 0, {kTable, kOtherTable}, index), 1) << session_->GetServerMessage();
        EXPECT_EQ(RequestsOf("AggKind"), (Lines{"AggKind 00001"}));
        EXPECT_EQ(RequestsOf("Expression"),
                  index == 0 ? (Lines{"Expression D1"}) : (Lines{"Expression D2", "Expression C2"}));
        EXPECT_EQ(pass_->conditionInTable.GetSize(), 1);
        EXPECT_EQ(pass_->conditionInTable.GetAt(0), index == 0 ? 0u : 1u);
    }
}

// ---- Heads and their categories -----------------------------------------------------------------------

// Shown places stand at their place; places -2 follow with kind 3 and places -1 with kind 2 (not
// for master categories); automatic sort sends no category; a master head sends the texts.
TEST_F(AggPassTest, HeadCategoriesByPlace) {
    ASSERT_TRUE(Open(80000000, Categories({22, 23, 24})));
    CQDEPLayoutNew& layout = Layout();
    layout.SetOptionInf(0x1000, 4);
    TestPoint* plain = Point(22, 0);
    plain->Places() = CControlPoint::IdList();
    for (unsigned long place :
         {1ul, 0ul, static_cast<unsigned long>(ZOV_HIDDEN_PLACE), static_cast<unsigned long>(ZOV_HIDDEN_PLACE2)})
        plain->Places().Add(place);
    Place(*layout.GetRowList(), plain);
    TestPoint* automatic = Point(23, 0);
    automatic->SetSortAuto(1);
    Place(*layout.GetRowList(), automatic);
    TestPoint* master = Point(24, 3);
    master->Places() = CControlPoint::IdList();
    for (unsigned long place :
         {0ul, static_cast<unsigned long>(ZOV_HIDDEN_PLACE), static_cast<unsigned long>(ZOV_HIDDEN_PLACE2), 1ul})
        master->Places().Add(place);
    Place(*layout.GetRowList(), master);
    AddData(layout, Item("D1", kTable));

    EXPECT_EQ(Run(1, 0), 1) << session_->GetServerMessage();
    EXPECT_EQ(RequestsOf("Codes"), (Lines{"Codes 22/R22 style=5 12:1 11:1 14:3 13:2"}));
    EXPECT_EQ(RequestsOf("MasterCodes"), (Lines{"MasterCodes 24/R24 A:1 D:1 C:3"}));
    EXPECT_EQ((std::vector<unsigned int>(pass_->headSorted.begin(), pass_->headSorted.end())),
              (std::vector<unsigned int>{1, 0, 1}));
    ExpectAllAnswered();
}

// Time heads: the unit by the time display bits and the server version, the template values, the
// closing time from 80000000, and none below drill level 1.
TEST_F(AggPassTest, TimeHeadsByDisplayBitsAndVersion) {
    struct Case {
        unsigned short display;
        uint32_t version;
        const char* line;
        bool closeTime;
    } const cases[] = {
        {0x2, 80000000, "TimeCodes 30/R30 unit=7 code=1000 from=2024-4-1 to=2024-4-30", true},
        {0x1 | 0x10, 80000000, "TimeCodes 30/R30 unit=7 code=1101 from=2024-4-1 to=2024-4-30", true},
        {0x4 | 0x8 | 0x20, 60120000, "TimeCodes 30/R30 unit=7 code=1022 from=2024-4-1 to=2024-4-30", false},
        {0x4 | 0x8 | 0x20, 60119999, "TimeCodes 30/R30 unit=7 code=1012 from=2024-4-1 to=2024-4-30", false},
        {0x10 | 0x8 | 0x1, 30199999, "TimeCodes 30/R30 unit=7 code=111 from=2024-4-1 to=2024-4-30", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        ASSERT_TRUE(Open(c.version, FieldNameRule(31, 2)));
        CQDEPLayoutNew& layout = Layout();
        layout.SetOptionInf(0x1000, c.display);
        TimePoint* head = Time(30);
        head->SetIsStartTimeSpecified(true);
        Place(*layout.GetRowList(), head);
        Place(*layout.GetRowList(), Time(31)); // drill level 2: no categories
        AddData(layout, Item("D1", kTable));
        EXPECT_EQ(Run(1, 0), 1) << session_->GetServerMessage();
        EXPECT_EQ(RequestsOf("TimeCodes"), (Lines{c.line}));
        EXPECT_EQ(RequestsOf("CloseTime").size(), c.closeTime ? 1u : 0u);
        ExpectAllAnswered();
    }
}

// A head without categories of its own (code style 2, no totals, one page, all AND) takes over the
// categories of the condition with its grouping id whose true/false value is 0 or whose record date is
// the head's: the chosen ones with kind 1, the others with kind 2, and the condition sends nothing of
// its own. Another code style or another record date leaves the condition its WHERE information.
TEST_F(AggPassTest, AHeadTakesOverAMatchingCondition) {
    struct Case {
        const char* name;
        uint32_t option; // 0x40: code style 2, 0x1000: 5
        int recordDates; // 0 none, 1 equal, 2 different
        Lines lines;     // the categories of the head and the WHERE information
    } const cases[] = {
        {"true/false 0", 0x40, 0, {"Codes 22/R22 style=2 12:1 14:1 11:2 13:2"}},
        // The head's own record date goes with its field name.
        {"equal record dates", 0x40, 1, {"RecordDate 22/R22 2024-3-31", "Codes 22/R22 style=2 12:1 14:1 11:2 13:2"}},
        {"code style 5", 0x1000, 0, {"Where 22/R22 12:1 14:1"}},
        {"different record dates",
         0x40,
         2,
         {"RecordDate 22/R22 2024-3-31", "RecordDate 22/R22 2024-3-30", "TrueFalse 22/R22   1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(Open(80000000, Categories({22})));
        CQDEPLayoutNew& layout = Layout();
        layout.SetOptionInf(c.option, 4);
        TestPoint* head = Point(22, 0);
        head->SetSortAuto(1);
        Place(*layout.GetRowList(), head);
        TestPoint* condition = Point(22, 0);
        condition->Flags().SetAt(1, 1);
        condition->Flags().SetAt(3, 1);
        if (c.recordDates != 0) {
            Dated(head);
            Dated(condition);
            if (c.recordDates == 2)
                condition->SetRecordDate(2024, 3, 30);
            condition->SetCondTrueFalse(1); // the record dates decide
        }
        Place(*layout.GetCondList(), condition);
        AddData(layout, Item("D1", kTable));
        EXPECT_EQ(Run(1, 0), 1) << session_->GetServerMessage();
        Lines lines;
        for (const std::string& line : Requests())
            for (const char* prefix : {"Codes", "Where", "RecordDate", "TrueFalse"})
                if (line.rfind(prefix, 0) == 0)
                    lines.push_back(line);
        EXPECT_EQ(lines, c.lines);
        ExpectAllAnswered();
    }
}

// ---- Data items ---------------------------------------------------------------------------------------

// Sort flags and the result sort from the last sorting item; OR-form flag 3 below 40300000 makes
// the rank items ratio items of both kinds.
TEST_F(AggPassTest, DataItemSortFlagsAndRankItemsOnOlderServers) {
    for (uint32_t version : {40300000u, 40299999u}) {
        SCOPED_TRACE(version);
        ASSERT_TRUE(Open(version, Categories({22})));
        CQDEPLayoutNew& layout = Layout();
        layout.SetOptionInf(0x1000, 4);
        Place(*layout.GetRowList(), Point(22, 0));
        CQDELDataDetailObjectNew* plain = Item("D1", kTable);
        plain->SetSortInformation(1, 0, 0);
        CQDELDataDetailObjectNew* descending = Item("D2", kTable);
        descending->SetSortInformation(2, 5, 6);
        CQDELDataDetailObjectNew* ascending = Item("D3", kTable);
        ascending->SetSortInformation(4, 7, 8);
        ascending->SetORFrom(0, 0, 1);
        CQDELDataDetailObjectNew* previous = Item("D4", kTable);
        previous->SetSortInformation(1, 0, 0);
        previous->SetIsCompPrev(1);
        CQDELDataDetailObjectNew* other = Item("D5", kOtherTable);
        other->SetSortInformation(2, 1, 1);
        for (auto* item : {plain, descending, ascending, previous, other})
            AddData(layout, item);
        EXPECT_EQ(Run(1, 0), 1) << session_->GetServerMessage();
        const auto flags = std::vector<unsigned int>(pass_->itemSortFlags.begin(), pass_->itemSortFlags.end());
        if (version >= 40300000) {
            EXPECT_EQ(flags, (std::vector<unsigned int>{0, 1, 1, 0, 0}));
            EXPECT_EQ(pass_->sortOrder, 0);
            EXPECT_EQ(pass_->sortKey1, 7);
            EXPECT_EQ(pass_->sortKey2, 8);
            EXPECT_EQ(pass_->itemOrForm1.GetAt(2), 0);
        } else {
            EXPECT_EQ(flags, (std::vector<unsigned int>{0, 0, 1, 0, 0}));
            EXPECT_EQ(pass_->sortOrder, 2);
            EXPECT_EQ(pass_->itemOrForm1.GetAt(2), 1);
            EXPECT_EQ(pass_->itemOrForm2.GetAt(2), 1);
        }
        EXPECT_EQ(pass_->postAggregation, 1);
        EXPECT_EQ(pass_->analysis, 1);
        EXPECT_EQ((std::vector<unsigned int>(pass_->itemInTable.begin(), pass_->itemInTable.end())),
                  (std::vector<unsigned int>{1, 1, 1, 1, 0}));
    }
}

// The HAVING entries by the condition switches, numbered over every item of the part, and the
// previous-period kinds.
TEST_F(AggPassTest, HavingBlockAndPreviousPeriods) {
    ASSERT_TRUE(Open(80000000, Categories({22})));
    CQDEPLayoutNew& layout = Layout();
    layout.SetOptionInf(0x1000, 4);
    Place(*layout.GetRowList(), Point(22, 0));
    struct Having {
        int notNull, range, list, orNull, off;
        unsigned short listKind;
    } const havings[] = {
        {1, 1, 0, 0, 0, 4}, // 1: NOT NULL wins
        {0, 0, 0, 1, 0, 4}, // 2: IS NULL
        {0, 0, 1, 0, 0, 4}, // 3: IN list
        {0, 1, 0, 0, 0, 4}, // 4: range
        {0, 0, 0, 0, 1, 4}, // 5: switched off, still counted
        {0, 1, 1, 1, 0, 8}, // 6: both, NOT IN, or null
    };
    int n = 0;
    for (const Having& h : havings) {
        CQDELDataDetailObjectNew* item = Item("H" + std::to_string(++n), kTable);
        item->SetIsHaving(1);
        item->SetConditionTypeHaving(h.notNull, h.range, h.list, h.orNull, h.off);
        LUMCArray<LUMCString, LUMCString const&> values;
        values.Add(LUMCString("10"));
        unsigned short kind = h.listKind;
        item->SetDataDetailHaving(kind, values);
        LUMCString from("1"), to("9");
        item->SetDataDetailHaving(0x101, from, 1, to, 1);
        AddData(layout, item);
    }
    for (int kind : {0, 1, 2, 3, 4, 5}) {
        CQDELDataDetailObjectNew* item = Item("P" + std::to_string(kind), kOtherTable);
        item->SetIsCompPrev(1);
        item->SetPrevAggInfo(kind, 40 + kind, 0, 0);
        AddData(layout, item);
    }
    EXPECT_EQ(Run(1, 0), 1) << session_->GetServerMessage();
    EXPECT_EQ(RequestsOf("Having"), (Lines{"Having [SEQ_NO]1|[KIND]NOTIN|[VALUE]NULL|"
                                           "[SEQ_NO]2|[KIND]IN|[VALUE]NULL|"
                                           "[SEQ_NO]3|[KIND]IN|[VALUE]10|"
                                           "[SEQ_NO]4|[KIND]>=<=|[VALUE3]1|[VALUE3]9|"
                                           "[SEQ_NO]6|[KIND]NOTIN|[VALUE]10|[RELATION]OR|[KIND]>=<=|[VALUE3]1|"
                                           "[VALUE3]9|[RELATION]OR|[KIND]IN|[VALUE]NULL|"}));
    EXPECT_EQ(RequestsOf("DateAgg"),
              (Lines{"DateAgg 40 1", "DateAgg 41 2", "DateAgg 42 3", "DateAgg 43 4", "DateAgg 44 7", "DateAgg 45 0"}));
    ExpectAllAnswered();
}

// A value list of an undefined list kind fails the pass after its error record, with the block ended.
TEST_F(AggPassTest, AHavingListOfAnUndefinedKindFailsThePass) {
    ASSERT_TRUE(Open(80000000, Categories({22})));
    CQDEPLayoutNew& layout = Layout();
    layout.SetOptionInf(0x1000, 4);
    Place(*layout.GetRowList(), Point(22, 0));
    CQDELDataDetailObjectNew* item = Item("H1", kTable);
    item->SetIsHaving(1);
    item->SetConditionTypeHaving(0, 0, 1, 0, 0);
    LUMCArray<LUMCString, LUMCString const&> values;
    values.Add(LUMCString("10"));
    unsigned short kind = 5;
    item->SetDataDetailHaving(kind, values);
    AddData(layout, item);
    EXPECT_EQ(Run(1, 0), 0);
    const Lines lines = Requests();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "End");
    EXPECT_EQ(RequestsOf("Having").size(), 0u);
    EXPECT_EQ(Occurrences(TraceFile(), "ERROR at SetCommand()"), 1u);
}

// ---- Conditions ---------------------------------------------------------------------------------------

// The condition points of an all-AND layout, each as one WHERE request: categories, record date
// first, true/false alone, a time condition; free conditions (client kind 5 from 60160000) as the
// all-value form, a master point of type 4 only as texts and only when one of them holds ",".
TEST_F(AggPassTest, AllAndConditionPoints) {
    struct Case {
        int kind;
        uint32_t version;
        Lines lines;
    } const cases[] = {
        {5,
         60160000,
         {"Where 41/R41 11:1 13:1", "TrueFalse 42/R42   2", "RecordDate 43/R43 2024-3-31", "Where 43/R43 12:1",
          "WhereMaster 44/R44 x,y:1 z:1", "WhereMaster 45/R45 B:1", "All 46/R46  1 ab|c|", "WhereTime 47/R47 unit=7"}},
        {3,
         60160000,
         {"Where 41/R41 11:1 13:1", "TrueFalse 42/R42   2", "RecordDate 43/R43 2024-3-31", "Where 43/R43 12:1",
          "WhereMaster 44/R44 A:1", "WhereMaster 45/R45 B:1", "Where 46/R46 14:1", "WhereTime 47/R47 unit=7"}},
        {5,
         60159999,
         {"Where 41/R41 11:1 13:1", "TrueFalse 42/R42   2", "RecordDate 43/R43 2024-3-31", "Where 43/R43 12:1",
          "WhereMaster 44/R44 A:1", "WhereMaster 45/R45 B:1", "Where 46/R46 14:1", "WhereTime 47/R47 unit=7"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.kind) + "/" + std::to_string(c.version));
        ASSERT_TRUE(Open(c.version, Categories({22, 41, 42, 43, 44, 45, 46}), 1, c.kind));
        CQDEPLayoutNew& layout = Layout();
        layout.SetOptionInf(0x1000, 4);
        Place(*layout.GetRowList(), Point(22, 0));
        Condition(41, 0, {0, 2});
        Condition(42, 0, {})->SetCondTrueFalse(2);
        Dated(Condition(43, 0, {1}));
        Condition(44, 4, {0})->SetFree({"x,y", "z"});
        Condition(45, 4, {1})->SetFree({"xy"});
        Condition(46, 0, {3})->SetFree({"ab", "c"});
        Place(*layout.GetCondList(), Time(47));
        AddData(layout, Item("D1", kTable));

        EXPECT_EQ(Run(1, 0), 1) << session_->GetServerMessage();
        Lines lines;
        for (const char* prefix : {"Where", "RecordDate", "TrueFalse", "All", "BeginFree"})
            for (const std::string& line : RequestsOf(prefix))
                lines.push_back(line);
        Lines ordered;
        for (const std::string& line : Requests())
            if (std::find(lines.begin(), lines.end(), line) != lines.end())
                ordered.push_back(line);
        EXPECT_EQ(ordered, c.lines);
        ExpectAllAnswered();
    }
}

// A master point of type 3 with free conditions sends the all-value form with its exact flag; a
// time template with free conditions sends its period as a free condition block of its own.
TEST_F(AggPassTest, FreeConditionsOfAMasterPointAndATimeTemplate) {
    ASSERT_TRUE(Open(80000000, Categories({22, 45}), 1, 5));
    CQDEPLayoutNew& layout = Layout();
    layout.SetOptionInf(0x1000, 4);
    Place(*layout.GetRowList(), Point(22, 0));
    PlainPoint* master = Point(45, 3);
    master->SetFree({"S1", "S2"});
    Place(*layout.GetCondList(), master);
    TimePoint* time = Time(48, 11);
    time->SetFree({"2024"});
    Place(*layout.GetCondList(), time);
    AddData(layout, Item("D1", kTable));
    EXPECT_EQ(Run(1, 0), 1) << session_->GetServerMessage();
    const Lines tail = RequestsFrom("All");
    // The page's master kind of the condition's name column is 1: no exact matching.
    EXPECT_EQ(tail,
              (Lines{"All 45/R45  0 S1|S2|", "BeginFree (???0)", "FreeTime ???0 48/R48 unit=7", "EndFree 0", "End"}));
    ExpectAllAnswered();
}

// A refused period of a time free condition ends the pass: the rows of every period must not pass.
TEST_F(AggPassTest, ARefusedTimeFreeConditionEndsThePass) {
    ASSERT_TRUE(Open(
        80000000, Categories({22}) + AnswerRule("freetimeno", 3234).Answer(324).ServerError(4, "LUM9900E", "no").str(),
        1, 5));
    CQDEPLayoutNew& layout = Layout();
    layout.SetOptionInf(0x1000, 4);
    Place(*layout.GetRowList(), Point(22, 0));
    TimePoint* time = Time(48, 11);
    time->SetFree({"2024"});
    Place(*layout.GetCondList(), time);
    AddData(layout, Item("D1", kTable));
    EXPECT_EQ(Run(1, 0), 0);
    const Lines lines = Requests();
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(Lines(lines.end() - 2, lines.end()), (Lines{"FreeTime ???0 48/R48 unit=7", "End"}));
    EXPECT_STREQ(session_->GetServerMessage(), "LUM9900E\nno");
}

// Time spans of kinds 1 to 5 send the period of each time point of the list; kind 0 sends nothing.
TEST_F(AggPassTest, TimeSpans) {
    for (int kind : {0, 1, 2, 3, 4, 5}) {
        SCOPED_TRACE(kind);
        ASSERT_TRUE(Open(80000000, Categories({22})));
        CQDEPLayoutNew& layout = Layout();
        layout.SetOptionInf(0x1000, 4);
        Place(*layout.GetRowList(), Point(22, 0));
        CQDEPTimeSpanListNew& spans = *layout.GetTimeSpanList();
        TimePoint* time = Time(49);
        ASSERT_NE(spans.Paste(spans.GetCount(), NameColumn(time), time), nullptr);
        spans.SetTimeSpanKind(kind);
        AddData(layout, Item("D1", kTable));
        EXPECT_EQ(Run(1, 0), 1) << session_->GetServerMessage();
        EXPECT_EQ(RequestsOf("WhereTime"), kind == 0 ? Lines{} : Lines{"WhereTime 49/R49 unit=7"});
    }
}

// An OR-condition list in use is one free-condition block that ends normally (0); one not in use
// sends nothing.
TEST_F(AggPassTest, OrConditionsEndTheirBlockNormally) {
    for (int use : {1, 0}) {
        SCOPED_TRACE(use);
        ASSERT_TRUE(Open(80000000, Categories({22, 51, 52})));
        CQDEPLayoutNew& layout = Layout();
        layout.SetOptionInf(0x1000, 4);
        Place(*layout.GetRowList(), Point(22, 0));
        AddData(layout, Item("D1", kTable));
        for (uint32_t view : {51u, 52u}) {
            PlainPoint* point = Point(view, view == 52 ? 3 : 0);
            point->Flags().SetAt(view == 52 ? 0 : 1, 1);
            LUMCArray<void*, void*> group;
            group.Add(NameColumn(point));
            ASSERT_EQ(layout.GetOrCondList()->ORAddCond(group), 1);
        }
        layout.GetOrCondList()->SetIsUse(use);
        EXPECT_EQ(Run(1, 0), 1) << session_->GetServerMessage();
        const Lines lines = RequestsFrom("BeginFree");
        if (use != 0)
            EXPECT_EQ(lines, (Lines{"BeginFree (???0 ) OR (???1 )", "Free ???0 51/R51 12:1", "FreeMaster ???1 52/R52 A",
                                    "EndFree 0", "End"}));
        else
            EXPECT_EQ(lines, Lines{});
        ExpectAllAnswered();
    }
}

// With AND and OR mixed the condition points send nothing of their own, not even their record dates:
// they travel in the AND/OR list, with the data-item conditions of the part.
TEST_F(AggPassTest, MixedConditionsTravelInTheAndOrList) {
    ASSERT_TRUE(Open(80000000, Categories({22, 41, 43})));
    CQDEPLayoutNew& layout = Layout();
    layout.SetOptionInf(0x1000, 4);
    Place(*layout.GetRowList(), Point(22, 0));
    AddData(layout, Item("D1", kTable));
    Condition(41, 0, {0});
    PlainPoint* dated = Condition(43, 0, {1});
    Dated(dated);
    dated->SetCondTrueFalse(1);
    CQDELDataDetailObjectNew* condition = Item("C1", kTable);
    condition->SetConditionType(0, 1, 0, 0);
    LUMCString low("5"), high("9");
    condition->SetDataDetail(0x101, low, 1, high, 1);
    AddCondition(layout, 2, condition);
    LUMCArray<void*, void*> items;
    layout.GetCondList()->GetAndOrListObject()->GetAllAndOrObjectData(&items);
    ASSERT_EQ(items.GetSize(), 3);
    static_cast<CQDEOANDORObjectDataNew*>(items.GetAt(1))->SetAndOr(2);
    ASSERT_EQ(layout.GetCondList()->IsAllAnd(), 0);

    EXPECT_EQ(Run(1, 0), 1) << session_->GetServerMessage();
    const Lines lines = RequestsFrom("BeginFree");
    EXPECT_EQ(lines, (Lines{"BeginFree ???0 OR ???1 AND ???2", "Free ???0 41/R41 11:1", "RecordDate 43/R43 2024-3-31",
                            "TrueFalse 43/R43 ???1 1", "Expression C1",
                            "FreeColumn ???2 .C1 ((O.PRICE*O.QTY>=5 AND O.PRICE*O.QTY<=9))", "EndFree 0", "End"}));
    EXPECT_EQ(RequestsOf("Where").size(), 0u);
    ExpectAllAnswered();
}

// ---- Refusals and attention ------------------------------------------------------------------------

// A layout on which the pass sends every kind of its requests: hint, current month and day, an IN
// column head, a CASE row head with subtotals, a master head and a time head with its closing time,
// a data item with HAVING and a previous period, condition points of every kind and an OR block.
class AggPassRefusalTest : public AggPassTest {
public:
    void Build() {
        CQDEPLayoutNew& layout = Layout();
        layout.SetOptionInf(0x1000, 4);
        layout.SetOptionInf2(0x20);
        LUMCArray<LUMCString, LUMCString const&> tables, hints;
        tables.Add(LUMCString(kTable));
        hints.Add(LUMCString("INDEX(x)"));
        layout.SetHintSentence(tables, hints);
        layout.SetTogetsu(2, 2024, 4);
        layout.SetTojitsu(2, 2024, 4, 1);
        Place(*layout.GetColumnList(), Point(21, 1));
        Place(*layout.GetRowList(), Point(22, 5));
        Place(*layout.GetRowList(), Point(24, 3));
        TimePoint* time = Time(30);
        time->SetIsStartTimeSpecified(true);
        Place(*layout.GetRowList(), time);
        CQDELDataDetailObjectNew* item = Item("D1", kTable);
        item->SetIsHaving(1);
        item->SetConditionTypeHaving(1, 0, 0, 0, 0);
        item->SetIsCompPrev(1);
        AddData(layout, item);
        Condition(41, 0, {0});
        Condition(42, 0, {})->SetCondTrueFalse(1);
        Dated(Condition(43, 0, {0}));
        Condition(44, 4, {0});
        Place(*layout.GetCondList(), Time(47));
        PlainPoint* orPoint = Point(51, 0);
        orPoint->Flags().SetAt(0, 1);
        LUMCArray<void*, void*> group;
        group.Add(NameColumn(orPoint));
        layout.GetOrCondList()->ORAddCond(group);
    }
    static std::string Points() { return Categories({21, 22, 24, 41, 42, 43, 44, 51}); }
};

TEST_F(AggPassRefusalTest, EveryRequestIsSentOnTheFullLayout) {
    ASSERT_TRUE(Open(80000000, Points()));
    Build();
    EXPECT_EQ(Run(1, 0), 1) << session_->GetServerMessage();
    std::vector<uint16_t> ops = RequestOps();
    std::sort(ops.begin(), ops.end());
    ops.erase(std::unique(ops.begin(), ops.end()), ops.end());
    EXPECT_EQ(ops, (std::vector<uint16_t>{913,  914,  915,  916,  1401, 1402, 1410, 1411, 1415, 3221,
                                          3227, 3228, 3230, 3231, 3232, 3242, 3243, 3246, 3256, 3257,
                                          3258, 3261, 3265, 3266, 3268, 3270, 3272, 3276}));
    ExpectAllAnswered();
}

// A refused request ends the pass: the block is ended (an open free-condition block abandoned first)
// and nothing else is sent; the server's message stays in the session's buffer. A refused open or
// aggregation kind leaves the block unended.
TEST_F(AggPassRefusalTest, ARefusedRequestEndsThePass) {
    struct Case {
        uint16_t op;
        Lines after; // the requests after the refused one
    } const cases[] = {
        {1401, {}},      {3258, {}},
        {3221, {"End"}}, {3270, {"End"}},
        {3243, {"End"}}, {3246, {"End"}},
        {3261, {"End"}}, {3228, {"End"}},
        {3257, {"End"}}, {3265, {"Case 22/R22 0", "Case 30/R30 0", "End"}},
        {3266, {"End"}}, {3227, {"End"}},
        {3256, {"End"}}, {3268, {"End"}},
        {913, {"End"}},  {914, {"End"}},
        {915, {"End"}},  {3276, {"End"}},
        {916, {"End"}},  {1410, {"End"}},
        {3272, {"End"}}, {3242, {"End"}},
        {1411, {"End"}}, {1415, {"End"}},
        {3230, {"End"}}, {3232, {"EndFree 1", "End"}},
        {3231, {"End"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.op);
        ASSERT_TRUE(Open(80000000, AnswerRule("refused", c.op).Answer(324).ServerError(4, "LUM9900E", "refused").str() +
                                       Points()));
        Build();
        EXPECT_EQ(Run(1, 0), 0);
        const std::vector<uint16_t> ops = RequestOps();
        const Lines lines = Requests();
        const auto at = std::find(ops.begin(), ops.end(), c.op);
        ASSERT_NE(at, ops.end());
        EXPECT_EQ(Lines(lines.begin() + (at - ops.begin()) + 1, lines.end()), c.after);
        EXPECT_STREQ(session_->GetServerMessage(), "LUM9900E\nrefused");
    }
}

// The server refuses to open the block, or the aggregation kind, without a word: the pass's message
// is the reason, and the block stays unended as with a server's message.
TEST_F(AggPassRefusalTest, ARefusedOpeningWithoutAWordGivesThePassMessage) {
    for (uint16_t op : {1401, 3258}) {
        SCOPED_TRACE(op);
        ASSERT_TRUE(Open(80000000, AnswerRule("refused", op).Answer(324).ServerError(4).str() + Points()));
        Build();
        EXPECT_EQ(Run(1, 0), 0);
        EXPECT_STREQ(session_->GetServerMessage(), kUnusableText);
        EXPECT_EQ(RequestOps().back(), op) << "nothing is sent after it";
    }
}

// An attention a second thread requests while the field names are asked ends the pass after them,
// with the block ended; one right after the block's opening ends it with nothing more sent.
TEST_F(AggPassTest, AnAttentionEndsThePass) {
    struct Case {
        uint16_t op;
        Lines lines;
    } const cases[] = {
        {3228,
         {"Begin", "Key kind=1", "AggKind 00000", "FieldsEx 22/R22 total=1 kind=5 sort=0,0 axis=1@1",
          "FieldName 22/R22", "End"}},
        {1401, {"Begin"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.op);
        AnswerRule hold("held", c.op);
        hold.Hold();
        if (c.op == 3228)
            hold.Block(400).FText(324, 40, "F").U32(364, 1).Text(368, "X.F");
        else
            hold.Block(328).U32(324, 501);
        ASSERT_TRUE(Open(80000000, hold.str() + Categories({22})));
        CQDEPLayoutNew& layout = Layout();
        layout.SetOptionInf(0x1000, 4);
        Place(*layout.GetRowList(), Point(22, 0));
        AddData(layout, Item("D1", kTable));
        from_ = logon_.Peer().log().Of(serverpeer::RecordKind::kBlock).size();
        keepMark_ = true;
        std::thread canceller([&] {
            if (WaitForRequest(c.op))
                session_->DoAttention();
            logon_.Peer().Release("held");
        });
        const int result = Run(1, 0);
        canceller.join();
        EXPECT_EQ(result, 0);
        EXPECT_EQ(Requests(), c.lines);
        keepMark_ = false;
    }
}

// Without a table-style bit the field-name style has no server code: the field-name request is
// refused before anything is sent, and the pass ends with the block ended and its own message.
TEST_F(AggPassTest, NoTableStyleBitEndsThePassAtTheFieldNames) {
    ASSERT_TRUE(Open(80000000, Categories({22})));
    CQDEPLayoutNew& layout = Layout();
    layout.SetOptionInf(0, 4);
    Place(*layout.GetRowList(), Point(22, 0));
    AddData(layout, Item("D1", kTable));
    EXPECT_EQ(Run(1, 0), 0);
    EXPECT_EQ(Requests(), (Lines{"Begin", "Key kind=1", "AggKind 00000", "End"}));
    EXPECT_STREQ(session_->GetServerMessage(), kUnusableText);
}

} // namespace

// Phase 22 on the road's join: FROM of the base and the joined table, the join equality, then the
// all-AND predicates of the in-table data-item conditions; a refused predicate fails the pass.
TEST_F(AggPassTest, FromAndWhereOfTheJoinAndTheDataItemConditions) {
    struct Case {
        uint32_t version;
        const char* low;
        int made;
        const char* where;
        const char* from;             // the two join answers of the road name different schemas
        unsigned short matchKind = 0; // not 0: a pattern condition of a text item instead of the range
    };
    const char* const kJoinedEx = "FROM DREXWDB.ORDERS O,DREXWDB.SHOPS S";
    const char* const kJoined = "WHERE S.SHOP_ID=O.SHOP_ID AND ((O.PRICE*O.QTY>=5 AND O.PRICE*O.QTY<=9))";
    const Case cases[] = {
        {80000000, "5", 1, kJoined, kJoinedEx},
        {40299999, "5", 1, kJoined, "FROM SALES.ORDERS O,SALES.SHOPS S"},
        // A bare value that is no number: the predicate is refused and the pass fails.
        {80000000, "12a", 0, "", kJoinedEx},
        // The LIKE safe form: a pattern is taken only as one quoted literal.
        {80000000, "'ab%'", 1, "WHERE S.SHOP_ID=O.SHOP_ID AND (((O.PRICE*O.QTY LIKE 'ab%')))", kJoinedEx, 9},
        {80000000, "ab%' OR 'x'='x", 0, "", kJoinedEx, 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.low) + "/" + std::to_string(c.version));
        ASSERT_TRUE(Open(c.version, Categories({22})));
        CQDEPLayoutNew& layout = Layout();
        layout.SetOptionInf(0x1000, 4);
        Place(*layout.GetRowList(), Point(22, 0));
        AddData(layout, Item("D1", kTable));
        CQDELDataDetailObjectNew* condition = Item("C1", kTable, c.matchKind == 0 ? 3 : 6);
        if (c.matchKind == 0) {
            condition->SetConditionType(0, 1, 0, 0);
            LUMCString low(c.low), high("9");
            condition->SetDataDetail(0x101, low, 1, high, 1);
        } else {
            condition->SetConditionType(0, 0, 1, 0);
            unsigned short kind = c.matchKind;
            LUMCArray<LUMCString, LUMCString const&> values;
            values.Add(LUMCString(c.low));
            condition->SetDataDetail(kind, values);
        }
        AddCondition(layout, 0, condition);
        Access::Prepare(*command_, 1, 0, {kTable});
        status_ = 1;
        from_ = logon_.Peer().log().Of(serverpeer::RecordKind::kBlock).size();
        pass_ = std::make_unique<lumz::AggPass>(*command_, &status_, Page(), 0);
        ASSERT_TRUE(pass_->RunHeadsAndConditions()) << session_->GetServerMessage();
        LUMCString from, where;
        EXPECT_EQ(pass_->MakeFromAndWhere(&from, &where) ? 1 : 0, c.made);
        EXPECT_EQ(from.bytes(), c.from);
        EXPECT_EQ(where.bytes(), c.where);
        // The failed pass has ended the block already; the successful one ends it last.
        EXPECT_EQ(pass_->blockEnded, c.made == 0);
        if (c.made == 1)
            pass_->EndAggInfoOnce();
        EXPECT_EQ(RequestsOf("End"), (Lines{"End"}));
        ExpectAllAnswered();
    }
}

// ---- The whole statement -----------------------------------------------------------------------------

// One column head, one row head and one SUM item: the whole statement by server version; RKIND and
// RKD from 30200000, ROUNDING and FLABEL2 (a head that shows no total label) from 50200010. The
// WHERE information ends with CreateWhereCommand and the block with EndAggInfo.
TEST_F(AggPassTest, CrossTableStatementByServerVersion) {
    const std::string join = " WHERE S.SHOP_ID=O.SHOP_ID FILTER BY X.F22 AS F22 INTO ";
    const std::string with = " WITH DTOTAL(SUMMARY) FDATA(NOSUPPLEMENT) NOSUBTOTAL NOTOTAL CDATA(NOSUPPLEMENT) "
                             "NOCSUBTOTAL NOCTOTAL QDCALL";
    struct Case {
        uint32_t version;
        int totalLabel;
        std::string labels, from, into;
    } const cases[] = {
        {30200000, 1, "RORDER(*),RKIND(*),FNUMBER(F22,1),FLABEL(F21,1),FLABEL(F22,1) ",
         "FROM SALES.ORDERS O,SALES.SHOPS S", "(ORD,RKD,NUM1 INT NULL,SIDE1 NULL,SIDE2 NULL,DATA1A INTEGER NULL)"},
        {30199999, 1, "RORDER(*),FNUMBER(F22,1),FLABEL(F21,1),FLABEL(F22,1) ", "FROM SALES.ORDERS O,SALES.SHOPS S",
         "(ORD,NUM1 INT NULL,SIDE1 NULL,SIDE2 NULL,DATA1A INTEGER NULL)"},
        {80000000, 1, "RORDER(*),RKIND(*),FNUMBER(F22,1),FLABEL(F21,1),FLABEL(F22,1) ",
         "FROM DREXWDB.ORDERS O,DREXWDB.SHOPS S",
         "(ORD,RKD,NUM1 INT NULL,SIDE1 NULL,SIDE2 NULL,DATA1A INTEGER NULL ROUNDING(5))"},
        {80000000, 0, "RORDER(*),RKIND(*),FNUMBER(F22,1),FLABEL(F21,1),FLABEL2(F22,1) ",
         "FROM DREXWDB.ORDERS O,DREXWDB.SHOPS S",
         "(ORD,RKD,NUM1 INT NULL,SIDE1 NULL,SIDE2 NULL,DATA1A INTEGER NULL ROUNDING(5))"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.version) + " total label " + std::to_string(c.totalLabel));
        ASSERT_TRUE(Open(c.version, FieldNameRules({21, 22}) + Categories({21, 22})));
        CQDEPLayoutNew& layout = Layout();
        layout.SetOptionInf(0x1000, 4);
        Place(*layout.GetColumnList(), Point(21, 0));
        PlainPoint* row = Point(22, 0);
        NameColumn(row)->SetIsDispTotalLabel(c.totalLabel);
        Place(*layout.GetRowList(), row);
        AddData(layout, IntegerItem("D1", kTable));

        EXPECT_EQ(RunStatement(1, 0), 1) << session_->GetServerMessage();
        EXPECT_EQ(Access::Statement(*command_), "AGGREGATE " + c.labels + ",SUM(O.PRICE*O.QTY) BY (X.F21 AS F21) " +
                                                    c.from + join + Table() + c.into + with);
        const std::vector<uint16_t> ops = RequestOps();
        EXPECT_EQ(std::vector<uint16_t>(ops.end() - 2, ops.end()), (std::vector<uint16_t>{1412, 1402}));
        ExpectAllAnswered();
        EXPECT_EQ(Access::LabelFlevels(*command_), 1u);
        EXPECT_EQ(Access::SideFields(*command_), 1u);
        EXPECT_EQ(Access::DataFields(*command_), 1u);
        EXPECT_EQ(Joined(Access::ColumnNames(*command_)), "SIDE1,SIDE2,DATA1A");
        EXPECT_EQ(Joined(Access::ResultColumnNames(*command_)), "ORD,NUM1,SIDE1,SIDE2,DATA1A");
        EXPECT_EQ(Joined(Access::ResultColumnFields(*command_)), ",F22,F21,F22,");
    }
}

// The list-bottom and the summary forms of one row head and one SUM item.
TEST_F(AggPassTest, ListBottomAndSummaryStatements) {
    struct Case {
        const char* name;
        int listBottom;
        std::string statement;
    } const cases[] = {
        {"list bottom", 1,
         "LUMLI RORDER(*),FNUMBER(F22,1),FLABEL(F22,1) ,SUM(O.PRICE*O.QTY) FROM SALES.ORDERS O,SALES.SHOPS S WHERE "
         "S.SHOP_ID=O.SHOP_ID FILTER BY X.F22 AS F22 INTO %T(ORD,NUM1 INT NULL,SIDE1 NULL,DATA1A NULL) WITH "
         "DTOTAL(SUMMARY) BOTTOTAL('Bottom') NOSUBTOTAL NOTOTAL QDCALL"},
        {"summary", 0,
         "LUMLZ FNUMBER(F22,1),FLABEL(F22,1) ,DATA(O.PRICE*O.QTY) FROM SALES.ORDERS O,SALES.SHOPS S WHERE "
         "S.SHOP_ID=O.SHOP_ID FILTER BY X.F22 AS F22 INTO %T(NUM1 INT NULL,SIDE1 NULL,DATA1A NULL) WITH "
         "UNMATCH(EXCLUDE)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(Open(40200000, FieldNameRules({22}) + Categories({22})));
        CQDEPLayoutNew& layout = Layout();
        layout.SetOptionInf(0x1000, 4);
        layout.SetLayoutType(2);
        layout.SetOptionInf2(c.listBottom != 0 ? 0x40 : 0);
        Place(*layout.GetRowList(), Point(22, 0));
        AddData(layout, IntegerItem("D1", kTable));
        EXPECT_EQ(RunStatement(0, c.listBottom), 1) << session_->GetServerMessage();
        EXPECT_EQ(Access::Statement(*command_), WithTable(c.statement));
        ExpectAllAnswered();
    }
}

// Two parent tables: each part makes its own statement into its part table; the result columns are
// described by the first part only.
TEST_F(AggPassTest, TwoPartsMakeTwoStatements) {
    ASSERT_TRUE(Open(40300000, FieldNameRules({22}) + Categories({22})));
    CQDEPLayoutNew& layout = Layout();
    layout.SetOptionInf(0x1000, 4);
    Place(*layout.GetRowList(), Point(22, 0));
    AddData(layout, IntegerItem("D1", kTable));
    AddData(layout, IntegerItem("D2", kOtherTable));
    const std::string head = "AGGREGATE RORDER2(*),RKIND(*),FNUMBER(F22,1),FLABEL(F22,1) ,SUM(O.PRICE*O.QTY) FROM "
                             "DREXWDB.ORDERS O,DREXWDB.SHOPS S WHERE S.SHOP_ID=O.SHOP_ID FILTER BY X.F22 AS F22 ";
    const std::string with = " WITH DTOTAL(SUMMARY) FDATA(NOSUPPLEMENT) NOSUBTOTAL NOTOTAL CDATA(NOSUPPLEMENT) "
                             "NOCSUBTOTAL NOCTOTAL QDCALL";
    EXPECT_EQ(RunStatement(1, 0, {kTable, kOtherTable}, 0), 1) << session_->GetServerMessage();
    EXPECT_EQ(Access::Statement(*command_),
              head + "INTO PUMZ0(ORD,RKD,NUM1 INT NULL,SIDE1 NULL,DATA1A INTEGER NULL)" + with);
    Access::ClearStatement(*command_);
    EXPECT_EQ(RunStatement(1, 0, {kTable, kOtherTable}, 1), 1) << session_->GetServerMessage();
    EXPECT_EQ(Access::Statement(*command_),
              head + "INTO PUMZ1(ORD,RKD,NUM1 INT NULL,SIDE1 NULL,DATA2A INTEGER NULL)" + with);
    EXPECT_EQ(Joined(Access::ResultColumnNames(*command_)), "ORD,NUM1,SIDE1,DATA1A,DATA2A");
    // Each part puts its INTO names in front.
    EXPECT_EQ(Joined(Access::ColumnNames(*command_)), "SIDE1,DATA1A,DATA2A,SIDE1,DATA1A,DATA2A");
    EXPECT_EQ(Access::DataFields(*command_), 2u);
    ExpectAllAnswered();
}

// A failed clause phase ends the block once and makes no statement: a refused request (the server's
// message stays in the buffer), a refused predicate and a calculated item that the INTO clause cannot
// write. The estimate's answer is not used, so its refusal changes nothing.
TEST_F(AggPassTest, AFailedClausePhaseEndsThePassWithoutAStatement) {
    struct Case {
        const char* name;
        uint16_t refused;   // 0: none
        const char* low;     // the range condition's lower bound, or none
        const char* pattern; // the value of a pattern condition on a text item, or none
        const char* format;  // a calculated item's format, or none
        int made;
        const char* part; // a part of the statement made; none: no statement
        bool refusedPredicate = false; // the WHERE object refused a predicate: its error record
    } const cases[] = {
        {"join", 3264, nullptr, nullptr, nullptr, 0, nullptr},
        {"join keys", 1414, nullptr, nullptr, nullptr, 0, nullptr},
        {"WHERE command", 1412, nullptr, nullptr, nullptr, 0, nullptr},
        // The statement is made before the block ends; the part fails all the same.
        {"end of the block", 1402, nullptr, nullptr, nullptr, 0, " FILTER BY X.F22 AS F22 INTO "},
        {"estimate", 3283, nullptr, nullptr, nullptr, 1,
         " FROM DREXWDB.ORDERS O,DREXWDB.SHOPS S WHERE S.SHOP_ID=O.SHOP_ID "},
        {"predicate of a bare value that is no number", 0, "12a", nullptr, nullptr, 0, nullptr, true},
        {"a pattern the LIKE safe form refuses", 0, nullptr, "x' OR 'a'='a", nullptr, 0, nullptr, true},
        {"a predicate taken", 0, "12", nullptr, nullptr, 1,
         " WHERE S.SHOP_ID=O.SHOP_ID AND ((O.PRICE*O.QTY>=12 AND O.PRICE*O.QTY<=99)) "},
        {"a pattern taken", 0, nullptr, "'ab%'", nullptr, 1,
         " WHERE S.SHOP_ID=O.SHOP_ID AND (((O.PRICE*O.QTY LIKE 'ab%'))) "},
        {"more ? than used items", 0, nullptr, nullptr, "?+?", 0, nullptr},
        {"an empty format", 0, nullptr, nullptr, "", 0, nullptr},
        // The calculated item's column is made by the statement of the calculated items, the types of
        // the others go to its format.
        {"a calculated item written", 0, nullptr, nullptr, "?*2", 1,
         ",SUM(O.PRICE*O.QTY) FROM DREXWDB.ORDERS O,DREXWDB.SHOPS S WHERE S.SHOP_ID=O.SHOP_ID FILTER BY X.F22 AS "
         "F22 INTO %T(ORD,RKD,NUM1 INT NULL,SIDE1 NULL,DATA1A NULL) WITH"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string refusal =
            c.refused == 0 ? ""
                           : AnswerRule("refused", c.refused).Answer(324).ServerError(4, "LUM9900E", "refused").str();
        ASSERT_TRUE(Open(80000000, refusal + FieldNameRules({22}) + Categories({22})));
        CQDEPLayoutNew& layout = Layout();
        layout.SetOptionInf(0x1000, 4);
        Place(*layout.GetRowList(), Point(22, 0));
        CQDELDataDetailObjectNew* item = IntegerItem("D1", kTable);
        AddData(layout, item);
        if (c.format != nullptr) {
            CQDELDataDetailObjectNew* calculated = IntegerItem("D2", "");
            calculated->SetAsExpObject();
            calculated->SetExpFormat(LUMCString(c.format));
            calculated->AddUseDataObjects(item);
            AddData(layout, calculated);
        }
        if (c.low != nullptr) {
            CQDELDataDetailObjectNew* condition = Item("C1", kTable);
            condition->SetConditionType(0, 1, 0, 0);
            LUMCString low(c.low), high("99");
            condition->SetDataDetail(0x101, low, 1, high, 1);
            AddCondition(layout, 0, condition);
        }
        if (c.pattern != nullptr) {
            CQDELDataDetailObjectNew* condition = Item("C1", kTable, 6);
            condition->SetConditionType(0, 0, 1, 0);
            unsigned short kind = 9; // a pattern of the user's own
            LUMCArray<LUMCString, LUMCString const&> values;
            values.Add(LUMCString(c.pattern));
            condition->SetDataDetail(kind, values);
            AddCondition(layout, 0, condition);
        }
        const size_t recordsBefore = Occurrences(TraceFile(), "ERROR at SetCommand()");
        EXPECT_EQ(RunStatement(1, 0), c.made);
        EXPECT_EQ(Occurrences(TraceFile(), "ERROR at SetCommand()") - recordsBefore, c.refusedPredicate ? 1u : 0u);
        EXPECT_EQ(RequestsOf("End"), (Lines{"End"}));
        EXPECT_EQ(RequestOps().back(), 1402) << "nothing is sent after the end of the block";
        if (c.part == nullptr) {
            EXPECT_EQ(Access::Statement(*command_), "");
        } else {
            EXPECT_NE(Access::Statement(*command_).find(WithTable(c.part)), std::string::npos)
                << Access::Statement(*command_);
        }
        if (c.refused != 0 && c.made == 0) {
            EXPECT_STREQ(session_->GetServerMessage(), "LUM9900E\nrefused");
        }
    }
}

// A post-aggregation analysis: a ranked item gives the LUMLH verb, the fixed number of the fixed row
// head, the sort and the head and tail of its keys; an ABC analysis adds the rank options, and its
// item's character column takes the longest server length of the rank texts.
TEST_F(AggPassTest, PostAggregationOptionsAndTheRankTextLength) {
    struct Case {
        const char* name;
        bool abc;
        std::string rankName;
        std::string function, column, with;
    } const cases[] = {
        {"ranked item", false, "", " CRITERION", "INTEGER NULL ROUNDING(5)", " SORT(DESCENDING) HEAD(3) TAIL(4)"},
        // "Rest" and "30" are accepted at their own length.
        {"ABC, a rank name accepted", true, "Alpha", " ABC", "CHAR(5) NULL",
         " ABCZDEFINE(RANK(10'Alpha') ZRANK(30'Rest'))"},
        {"ABC, a rank name one byte longer", true, "Beta", " ABC", "CHAR(6) NULL",
         " ABCZDEFINE(RANK(10'Beta') ZRANK(30'Rest'))"},
        {"ABC, a rank name still overflowing", true, "Gamma", " ABC", "CHAR(80) NULL",
         " ABCZDEFINE(RANK(10'Gamma') ZRANK(30'Rest'))"},
        {"ABC, a rank name the server refuses", true, "Delta", " ABC", "CHAR(5) NULL",
         " ABCZDEFINE(RANK(10'Delta') ZRANK(30'Rest'))"},
    };
    const std::string checks = lumz::testing::TextCheckRule("beta4", "Beta", 4, 1) +
                               lumz::testing::TextCheckRule("beta5", "Beta", 5, 1) +
                               lumz::testing::TextCheckRule("gamma", "Gamma", -1, 1, "GAMMA-CONVERTED") +
                               lumz::testing::TextCheckRefusal("delta", "Delta");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(Open(80000000, checks + FieldNameRules({21, 22}) + Categories({21, 22})));
        CQDEPLayoutNew& layout = Layout();
        layout.SetOptionInf(0x1000, 4);
        Place(*layout.GetColumnList(), Point(21, 0));
        PlainPoint* row = Point(22, 0);
        row->SetFixedItem(1);
        Place(*layout.GetRowList(), row);
        CQDELDataDetailObjectNew* item = IntegerItem("D1", kTable);
        if (c.abc) {
            item->SetORFrom(0, 0, 1);
            LUMCArray<LUMCString, LUMCString const&> names, values;
            names.Add(LUMCString(c.rankName));
            values.Add(LUMCString("10"));
            layout.SetABCOption(names, values, 0, LUMCString("30"), LUMCString("Rest"), 0);
        } else {
            item->SetSortInformation(2, 3, 4);
        }
        AddData(layout, item);
        EXPECT_EQ(RunStatement(1, 0), 1) << session_->GetServerMessage();
        EXPECT_EQ(Access::Statement(*command_),
                  "LUMLH RORDER(*),RKIND(*),FNUMBER(F22,1),FLABEL(F21,1),FLABEL(F22,1) ,SUM(O.PRICE*O.QTY)" +
                      c.function +
                      " BY (X.F21 AS F21) FROM DREXWDB.ORDERS O,DREXWDB.SHOPS S WHERE S.SHOP_ID=O.SHOP_ID FILTER BY "
                      "X.F22 AS F22 INTO " +
                      Table() + "(ORD,RKD,NUM1 INT NULL,SIDE1 NULL,SIDE2 NULL,DATA1A " + c.column +
                      ") WITH DTOTAL(SUMMARY) FDATA(NOSUPPLEMENT) NOSUBTOTAL NOTOTAL CDATA(NOSUPPLEMENT) NOCSUBTOTAL "
                      "NOCTOTAL FIXEDFNUMBER(1 1)" +
                      c.with + " QDCALL");
        ExpectAllAnswered();
    }
}

// The label of a row head by its display kind, category kind, value display, total label, drill
// level and server version, with the kind of its SIDE column.
TEST_F(AggPassTest, LabelKindsOfTheHeads) {
    struct Case {
        const char* name;
        unsigned short display, type;
        int asData, totalLabel;
        uint32_t level, version;
        const char* label;
        unsigned int side; // 0: no SIDE column of its own
    } const cases[] = {
        {"display kind 3", 3, 0, 0, 1, 1, 80000000, "MAX(X.F22,1)", 0},
        {"values with a total label", 2, 4, 1, 1, 0, 80000000, "FVALUE3(F22)", 4},
        {"values before 50200010", 2, 4, 1, 1, 0, 50200009, "FVALUE(F22)", 4},
        {"values not shown as data", 2, 4, 0, 1, 0, 80000000, "FLABEL(F22)", 3},
        {"values below the top level", 2, 4, 1, 1, 1, 80000000, "FLABEL(F22,1)", 3},
        {"a master head", 1, 3, 0, 0, 1, 80000000, "FVALUE(F22,1)", 4},
        {"a plain head without a total label", 1, 0, 0, 0, 1, 80000000, "FLABEL2(F22,1)", 3},
        {"a plain head before 50200010", 1, 0, 0, 0, 1, 50200009, "FLABEL(F22,1)", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(Open(c.version, FieldNameRule(22, c.level) + Categories({22})));
        CQDEPLayoutNew& layout = Layout();
        layout.SetOptionInf(0x1000, 4);
        PlainPoint* row = Point(22, c.type);
        row->SetIsDispAsData(c.asData);
        CQDELDisprayColObjectNew* column = row->AddColumn(2, c.display, {}, "shown");
        column->SetIsDispTotalLabel(c.totalLabel);
        ASSERT_NE(layout.GetRowList()->Paste(0, column, row), nullptr);
        AddData(layout, IntegerItem("D1", kTable));
        EXPECT_EQ(RunStatement(1, 0), 1) << session_->GetServerMessage();
        const std::string number = "FNUMBER(F22" + (c.level != 0 ? "," + std::to_string(c.level) : "") + ")";
        EXPECT_EQ(Access::Statement(*command_).substr(0, Access::Statement(*command_).find(" ,SUM")),
                  "AGGREGATE RORDER(*),RKIND(*)," + number + "," + c.label);
        // Every label gets a SIDE column; the side lists describe the labels that name a drill field.
        const std::string kinds = Joined(Access::ResultColumnKinds(*command_));
        EXPECT_EQ(kinds, c.side != 0 ? "1,2," + std::to_string(c.side) + ",9" : "1,2,0,9");
        ExpectAllAnswered();
    }
}

// The order of the label levels over the labelled column heads; only the heads at drill level 0 or 1
// go into BY.
TEST_F(AggPassTest, LevelOrderOfTheColumnHeads) {
    struct Case {
        uint32_t levels[3];
        const char* order;
        const char* by;
    } const cases[] = {
        {{1, 2, 3}, "0,1,2", "BY (X.F21 AS F21)"},
        {{3, 1, 2}, "1,2,0", "BY (X.F22 AS F22)"},
        {{0, 1, 2}, "0,1,2", "BY (X.F21 AS F21,X.F22 AS F22)"},
        {{1, 0, 2}, "0,2,1", "BY (X.F21 AS F21,X.F22 AS F22)"},
        {{1, 1, 0}, "0,1,2", "BY (X.F21 AS F21,X.F22 AS F22,X.F23 AS F23)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.order);
        ASSERT_TRUE(Open(80000000, FieldNameRule(21, c.levels[0]) + FieldNameRule(22, c.levels[1]) +
                                       FieldNameRule(23, c.levels[2]) + Categories({21, 22, 23})));
        CQDEPLayoutNew& layout = Layout();
        layout.SetOptionInf(0x1000, 4);
        for (uint32_t view : {21, 22, 23})
            Place(*layout.GetColumnList(), Point(view, 0));
        AddData(layout, IntegerItem("D1", kTable));
        EXPECT_EQ(RunStatement(1, 0), 1) << session_->GetServerMessage();
        EXPECT_EQ(Joined(Access::LevelOrder(*command_)), c.order);
        EXPECT_NE(Access::Statement(*command_).find(std::string(c.by) + " FROM"), std::string::npos)
            << Access::Statement(*command_);
        ExpectAllAnswered();
    }
}

// With all-AND conditions every in-table data-item condition gives its predicate behind the join
// equality, by its form bits, its data type's quoting and its match kind; a text database writes a
// negated pattern list with AND.
TEST_F(AggPassTest, DataItemPredicatesOfTheStatement) {
    struct Case {
        const char* name;
        int notNull, range, list, orNull;
        unsigned short type; // original data type: 3 numeric, 6 single-byte text
        unsigned short matchKind;
        std::vector<const char*> values;
        unsigned long dbType;
        const char* where; // behind the join equality
    } const cases[] = {
        {"not null", 1, 0, 0, 0, 3, 0, {}, 0, " AND NOT(O.PRICE*O.QTY IS NULL)"},
        {"is null", 0, 0, 0, 1, 3, 0, {}, 0, " AND (O.PRICE*O.QTY IS NULL)"},
        {"range with null",
         0,
         1,
         0,
         1,
         3,
         0,
         {},
         0,
         " AND ((O.PRICE*O.QTY>=5 AND O.PRICE*O.QTY<=9) OR (O.PRICE*O.QTY IS NULL))"},
        {"value list", 0, 0, 1, 0, 3, 4, {"1", "2"}, 0, " AND ((O.PRICE*O.QTY IN (1,2)))"},
        {"begins with, quoted", 0, 0, 1, 0, 6, 1, {"it's"}, 0, " AND (((O.PRICE*O.QTY LIKE 'it''s%')))"},
        {"contains none",
         0,
         0,
         1,
         0,
         6,
         6,
         {"a", "b"},
         0,
         " AND ((NOT (O.PRICE*O.QTY LIKE '%a%' OR O.PRICE*O.QTY LIKE '%b%')))"},
        {"contains none on a text database",
         0,
         0,
         1,
         0,
         6,
         6,
         {"a", "b"},
         8,
         " AND ((O.PRICE*O.QTY NOT LIKE '%a%' AND O.PRICE*O.QTY NOT LIKE '%b%'))"},
        {"range and list",
         0,
         1,
         1,
         0,
         3,
         4,
         {"7"},
         0,
         " AND ((O.PRICE*O.QTY>=5 AND O.PRICE*O.QTY<=9) OR (O.PRICE*O.QTY IN (7)))"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(Open(80000000, FieldNameRules({22}) + Categories({22})));
        CQDEPLayoutNew& layout = Layout();
        layout.SetOptionInf(0x1000, 4);
        Place(*layout.GetRowList(), Point(22, 0));
        AddData(layout, IntegerItem("D1", kTable));
        CQDELDataDetailObjectNew* condition = Item("C1", kTable, c.type);
        condition->SetDBType(c.dbType);
        condition->SetConditionType(c.notNull, c.range, c.list, c.orNull);
        LUMCString low("5"), high("9");
        condition->SetDataDetail(0x101, low, 1, high, 1);
        if (c.list != 0) {
            unsigned short kind = c.matchKind;
            LUMCArray<LUMCString, LUMCString const&> values;
            for (const char* v : c.values)
                values.Add(LUMCString(v));
            condition->SetDataDetail(kind, values);
        }
        AddCondition(layout, 0, condition);
        EXPECT_EQ(RunStatement(1, 0), 1) << session_->GetServerMessage();
        const std::string statement = Access::Statement(*command_);
        const size_t from = statement.find(" WHERE ");
        const size_t to = statement.find(" FILTER BY ");
        ASSERT_NE(from, std::string::npos);
        EXPECT_EQ(statement.substr(from, to - from), std::string(" WHERE S.SHOP_ID=O.SHOP_ID") + c.where);
        ExpectAllAnswered();
    }
}

// Conditions that are not all AND travel in the free-condition block only: the WHERE text keeps the
// join equality alone.
TEST_F(AggPassTest, MixedConditionsGiveNoPredicate) {
    ASSERT_TRUE(Open(80000000, Categories({22, 41})));
    CQDEPLayoutNew& layout = Layout();
    layout.SetOptionInf(0x1000, 4);
    Place(*layout.GetRowList(), Point(22, 0));
    AddData(layout, Item("D1", kTable));
    Condition(41, 0, {0});
    CQDELDataDetailObjectNew* condition = Item("C1", kTable);
    condition->SetConditionType(0, 1, 0, 0);
    LUMCString low("5"), high("9");
    condition->SetDataDetail(0x101, low, 1, high, 1);
    AddCondition(layout, 1, condition);
    LUMCArray<void*, void*> items;
    layout.GetCondList()->GetAndOrListObject()->GetAllAndOrObjectData(&items);
    ASSERT_EQ(items.GetSize(), 2);
    static_cast<CQDEOANDORObjectDataNew*>(items.GetAt(1))->SetAndOr(2);
    ASSERT_EQ(layout.GetCondList()->IsAllAnd(), 0);

    EXPECT_EQ(RunStatement(1, 0), 1) << session_->GetServerMessage();
    EXPECT_EQ(RequestsOf("FreeColumn"), (Lines{"FreeColumn ???1 .C1 ((O.PRICE*O.QTY>=5 AND O.PRICE*O.QTY<=9))"}));
    EXPECT_NE(Access::Statement(*command_).find(" WHERE S.SHOP_ID=O.SHOP_ID FILTER BY "), std::string::npos)
        << Access::Statement(*command_);
    ExpectAllAnswered();
}

// An accumulated or ratio item: older servers take the A, R or AR function, newer ones the plain
// function with its follow-on option.
TEST_F(AggPassTest, AccumulationAndRatioByServerVersion) {
    struct Case {
        uint32_t version;
        int accumulate, ratio;
        const char* function;
    } const cases[] = {
        {40299999, 1, 0, ",ASUM(O.PRICE*O.QTY) BY"},
        {40299999, 0, 1, ",RSUM(O.PRICE*O.QTY) BY"},
        {40299999, 1, 1, ",ARSUM(O.PRICE*O.QTY) BY"},
        {40300000, 1, 0, ",SUM(O.PRICE*O.QTY) ACCUMULATE BY"},
        {40300000, 1, 1, ",SUM(O.PRICE*O.QTY) ACCUMULATE RATIO BY"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.version) + " " + c.function);
        ASSERT_TRUE(Open(c.version, FieldNameRules({21, 22}) + Categories({21, 22})));
        CQDEPLayoutNew& layout = Layout();
        layout.SetOptionInf(0x1000, 4);
        Place(*layout.GetColumnList(), Point(21, 0));
        Place(*layout.GetRowList(), Point(22, 0));
        CQDELDataDetailObjectNew* item = IntegerItem("D1", kTable);
        item->SetORFrom(c.accumulate, c.ratio, 0);
        AddData(layout, item);
        EXPECT_EQ(RunStatement(1, 0), 1) << session_->GetServerMessage();
        EXPECT_EQ(Access::Statement(*command_).rfind("LUMLH ", 0), 0u);
        EXPECT_NE(Access::Statement(*command_).find(c.function), std::string::npos) << Access::Statement(*command_);
        ExpectAllAnswered();
    }
}

// A step refused on the client, before anything reaches the server, leaves no server message: the
// pass puts its own message where the caller looks for the reason, after its error record, and still
// fails with the block ended and no statement made. So does a request the server refuses without a
// word, and a step that is no request at all (a point of a time kind that is no time point, a master
// condition the page has no entry for), which writes no error record.
TEST_F(AggPassTest, AStepRefusedBeforeTheServerGivesThePassMessage) {
    // A data item with a range condition; type 0 is what an old document's item holds (none stored).
    auto rangeCondition = [](unsigned short type) {
        CQDELDataDetailObjectNew* condition = Item("C1", kTable, type);
        condition->SetConditionType(0, 1, 0, 0);
        LUMCString low("5"), high("9");
        condition->SetDataDetail(0x101, low, 1, high, 1);
        return condition;
    };
    struct Case {
        const char* name;
        std::function<void(CQDEPLayoutNew&)> lay;
        const char* record;     // the error record of the refused step; null: none
        std::string rules = {}; // the peer's answers in front of the heads'
        int clientKind = 3;
    } const cases[] = {
        {"a master head whose shown column is past its display columns: no labels",
         [&](CQDEPLayoutNew& layout) {
             PlainPoint* master = Point(24, 3);
             master->Master() = 2;
             Place(*layout.GetRowList(), master);
         },
         "ERROR at ChangeCodebyInfoMas()"},
        {"an AND condition of no known data type",
         [&](CQDEPLayoutNew& layout) { AddCondition(layout, 0, rangeCondition(0)); }, "ERROR at SetCommand()"},
        {"a condition of no known data type in the AND/OR list",
         [&](CQDEPLayoutNew& layout) {
             Condition(41, 0, {0});
             AddCondition(layout, 1, rangeCondition(0));
             LUMCArray<void*, void*> items;
             layout.GetCondList()->GetAndOrListObject()->GetAllAndOrObjectData(&items);
             ASSERT_EQ(items.GetSize(), 2);
             static_cast<CQDEOANDORObjectDataNew*>(items.GetAt(1))->SetAndOr(2);
         },
         "ERROR at SetCommand()"},
        {"a HAVING range of no known data type",
         [&](CQDEPLayoutNew& layout) {
             CQDELDataDetailObjectNew* item = Item("H1", kTable, 0);
             item->SetIsHaving(1);
             item->SetConditionTypeHaving(0, 1, 0, 0, 0);
             LUMCString from("1"), to("9");
             item->SetDataDetailHaving(0x101, from, 1, to, 1);
             AddData(layout, item);
         },
         "ERROR at SetCommand()"},
        {"a plain head with a category id past the server's 32 bits",
         [&](CQDEPLayoutNew& layout) {
             PlainPoint* head = Point(25, 0);
             head->Ids().SetAt(1, 0x100000000ul);
             Place(*layout.GetRowList(), head);
         },
         "ERROR at ChangeCodebyInfo()"},
        {"a time head whose categories the server refuses without a word",
         [&](CQDEPLayoutNew& layout) { Place(*layout.GetRowList(), Time(30)); }, "ERROR at ChangeCodeByInfoTime()",
         AnswerRule("timecodes", 916).Answer(324).ServerError(4).str()},
        {"a time head whose closing time the server refuses without a word",
         [&](CQDEPLayoutNew& layout) {
             TimePoint* head = Time(30);
             head->SetIsStartTimeSpecified(true);
             Place(*layout.GetRowList(), head);
         },
         "ERROR at SetCloseTime()", AnswerRule("closetime", 3276).Answer(324).ServerError(4).str()},
        {"a head of the time kind that is no time point",
         [&](CQDEPLayoutNew& layout) { Place(*layout.GetRowList(), Point(32, 6, false)); }, nullptr},
        {"a condition of the time kind that is no time point",
         [&](CQDEPLayoutNew& layout) { Place(*layout.GetCondList(), Point(47, 6, false)); }, nullptr},
        {"an OR condition of the time kind that is no time point",
         [&](CQDEPLayoutNew& layout) {
             LUMCArray<void*, void*> group;
             group.Add(NameColumn(Point(47, 6, false)));
             ASSERT_EQ(layout.GetOrCondList()->ORAddCond(group), 1);
         },
         nullptr},
        {"a master condition with free conditions that the condition area holds no entry for",
         [&](CQDEPLayoutNew& layout) {
             PlainPoint* master = Point(45, 3);
             master->SetFree({"S1"});
             layout.GetCondList()->GetAdminPointArray()->Add(master);
         },
         nullptr, {}, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(Open(80000000, c.rules + FieldNameRules({22, 24, 25, 30, 32}) + Categories({22, 24, 25, 41, 45}),
                         1, c.clientKind));
        CQDEPLayoutNew& layout = Layout();
        layout.SetOptionInf(0x1000, 4);
        Place(*layout.GetRowList(), Point(22, 0));
        AddData(layout, IntegerItem("D1", kTable));
        c.lay(layout);
        const std::string traceBefore = TraceFile();
        EXPECT_EQ(RunStatement(1, 0), 0);
        EXPECT_STREQ(session_->GetServerMessage(), kUnusableText);
        EXPECT_EQ(RequestOps().back(), 1402) << "the block is ended, and nothing is sent after it";
        EXPECT_EQ(Access::Statement(*command_), "");
        const std::string trace = TraceFile().substr(traceBefore.size());
        EXPECT_EQ(ErrorRecords(trace, nullptr), c.record != nullptr ? 1u : 0u);
        if (c.record != nullptr) {
            EXPECT_EQ(ErrorRecords(trace, c.record), 1u);
        }
    }
}
