// The page's execution in steps against the analysis-server peer: a detail-list page runs its SELECT,
// opens the result table, fetches the peer's records and answers its result grid; the download's
// record limits; the query type; the FlowInspector command object; and the accessors' answers outside
// the grid.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "document/selectiteminfo.h"
#include "lumctime.h"
#include "mfc_types.h"
#include "objects/docpage.h"
#include "select_page.h"
#include "serveraccess/command.h"
#include "session/exception.h"

// The download's limits as Execute leaves them.
class CZovEdizDocPageNewTestAccess {
public:
    static void Limit(CZovEdizDocPageNew& page, const char* function, uint32_t records) {
        page.m_DataFunc = LUMCString(function);
        page.m_LoadDataNumber = records;
    }
};

namespace lumo::testing {
namespace {


constexpr uint32_t kFuncDictionary = 0x99999999;
constexpr uint32_t kFuncDatabaseIo = 0x77771111;

// The peer's result of the detail list: a row head of 10 characters (blank-padded by the caller, as
// a server pads them) and an integer per record.
std::string ResultTable(const std::vector<std::string>& values) {
    std::string text = "[dbtable pageresult]\ndatabase = DREXWDB\nselect = FROM DREXWDB.ORDERS\n"
                       "column = 81, 10, 0, 0\ncolumn = 22, 4, 10, 0\n";
    for (const std::string& v : values)
        text += "values = " + v + "\n";
    return text;
}

std::vector<std::string> Numbered(int n) {
    std::vector<std::string> out;
    for (int i = 0; i < n; ++i)
        out.push_back("\"R" + std::to_string(i) + "\", " + std::to_string(i));
    return out;
}

int Code(const std::function<void()>& call) {
    try {
        call();
    } catch (const CZovEdizException& e) {
        return e.GetReturnCode();
    }
    return 0;
}

// A closing-date entry that is no closing-date object, as a damaged document may hold one.
class ForeignClose : public CQDELCloseObjectNew {
public:
    ForeignClose() { m_strClassName = "CZovedizObject::"; }
};

// A month point whose closing-date entries the test breaks; `readStatus` other than 1 stands for a
// read of the closing date that leaves that status.
class BrokenTime : public lumz::testing::TimePoint {
public:
    explicit BrokenTime(int readStatus) : lumz::testing::TimePoint(106, 6), readStatus_(readStatus) {}
    // 1: an entry of another class in front of a usable one; else the usable one alone.
    void AddBroken(int kind) {
        if (kind == 1)
            m_arrCloseObject.Add(new ForeignClose);
        AddCloseObject("S.P1");
    }
    int GetCloseDate(int* status, DICCloseDateInfo* settings) override {
        const int read = lumz::testing::TimePoint::GetCloseDate(status, settings);
        if (readStatus_ != 1)
            *status = readStatus_;
        return read;
    }

private:
    int readStatus_;
};

class DocPageExecTest : public lumz::testing::SelectPageTest {
protected:
    // One row point (its one display column is the row head) and one data item with separators.
    lumz::testing::Point* DetailList() {
        auto* point = new lumz::testing::Point(101, 1);
        point->Column(5, 2);
        point->Route("S.P1", "R");
        Row(point);
        Data(lumz::testing::Item("D1", "S.T1", "S.P1"))->SetComma(1);
        return point;
    }
    CZovEdizSession* DetailSession(const std::vector<std::string>& values) {
        return Session(80000000, lumz::testing::Expressions({"O.AMOUNT"}) + ResultTable(values));
    }
    // The blocks the peer received since `mark` of FUNC_ID `func`, as their op codes.
    std::vector<uint16_t> OpsOf(size_t mark, uint32_t func) {
        std::vector<uint16_t> out;
        const auto blocks = Peer().log().Of(serverpeer::RecordKind::kBlock);
        for (size_t i = mark; i < blocks.size(); ++i)
            if (blocks[i].func == func)
                out.push_back(blocks[i].op);
        return out;
    }
    bool AnySent(const std::string& bytes) {
        for (const auto& r : Peer().log().Of(serverpeer::RecordKind::kBlock))
            if (r.bytes.find(bytes) != std::string::npos)
                return true;
        return false;
    }
    static std::string Text(const char* text, int length) { return std::string(text, static_cast<size_t>(length)); }
    // The op code of the last database-I/O block since `mark` that carries `text`; 0 when none does.
    uint16_t DatabaseIoCarrying(size_t mark, const std::string& text) {
        uint16_t op = 0;
        const auto blocks = Peer().log().Of(serverpeer::RecordKind::kBlock);
        for (size_t i = mark; i < blocks.size(); ++i)
            if (blocks[i].func == kFuncDatabaseIo && blocks[i].bytes.find(text) != std::string::npos)
                op = blocks[i].op;
        return op;
    }
    // How many of the page's fault records (ids 20000 to 20007) the trace file holds.
    size_t FaultRecords() {
        size_t n = 0;
        const std::string trace = TraceFile();
        for (size_t at = trace.find(" fault"); at != std::string::npos; at = trace.find(" fault", at + 1))
            ++n;
        return n;
    }
};

// The SELECT the converter makes of the detail list.
const char kDetailSelect[] =
    "SELECT S.SHOP_NAME,O.AMOUNT FROM DREXWDB.ORDERS O INNER JOIN DREXWDB.SHOPS S ON O.SHOP_ID = S.SHOP_ID";

TEST_F(DocPageExecTest, ADetailListRunsFetchesAndAnswersItsGrid) {
    DetailList();
    CZovEdizSession* session = DetailSession({"\"TOKYO     \", 1234", "\"OSAKA     \", 80", "\"NAGOYA    \", 3"});
    ASSERT_NE(session, nullptr);
    CZovEdizDocPageNew* page = Page();
    const size_t mark = Mark();
    int status = 1;
    ASSERT_EQ(page->Open(&status), 1) << session->GetServerMessage();
    EXPECT_EQ(status, 1);
    // The SELECT pass first, then the database-I/O of the result: begin, checks, open; no reads yet.
    const auto dictionary = OpsOf(mark, kFuncDictionary);
    ASSERT_FALSE(dictionary.empty());
    EXPECT_EQ(dictionary.back(), lumz::testing::op::kEnd);
    const auto io = OpsOf(mark, kFuncDatabaseIo);
    ASSERT_GE(io.size(), 3u);
    EXPECT_EQ(io.front(), 1) << "the transaction begins first";
    EXPECT_TRUE(io.back() == 6 || io.back() == 11) << "the cursor opens last";
    // The converter's SELECT is the text the cursor opens with.
    ASSERT_NE(page->GetAggCommandObject(), nullptr);
    const std::string select = page->GetAggCommandObject()->GetSelectCommand().bytes();
    EXPECT_EQ(select, kDetailSelect);
    EXPECT_EQ(DatabaseIoCarrying(mark, select), io.back());

    EXPECT_EQ(page->Fetch(), 0);
    EXPECT_EQ(page->Fetch(), 0);
    EXPECT_EQ(page->Fetch(), 0);
    EXPECT_EQ(page->Fetch(), 2) << "the end of the data";
    EXPECT_EQ(page->EndFetch(), 1);
    EXPECT_EQ(page->GetNumRec(), 3);
    EXPECT_EQ(page->GetRecordNumber(), 3);
    EXPECT_EQ(page->GetFieldNumber(), 2);
    EXPECT_EQ(page->GetNumRepeat(), 1);
    EXPECT_EQ(page->GetRecordData(1, 0), LUMCString("OSAKA\t80"));
    EXPECT_EQ(page->GetRecordData(1, 16), LUMCString("OSAKA     \t80")) << "mode 16 keeps the blanks";
    for (int record : {3, -1})
        EXPECT_EQ(Code([&] { page->GetRecordData(record, 0); }), 15) << record;
    // The widest texts of the fetch: "NAGOYA" and "1,234".
    EXPECT_EQ(page->GetMaxCellLength(COLTYPE_ROW, 0), 6);
    EXPECT_EQ(page->GetMaxCellLength(COLTYPE_DATA, 0), 5);

    // The first record as the current one: separators as the item asks, or none.
    CQDETBLServer* table = page->GetTableObject();
    ASSERT_EQ(table->SetTBLPtr(QDET_POS_ABSOLUTE, 0), 0u);
    unsigned code = 0;
    ASSERT_NE(table->ReadTBL(&code), nullptr);
    const char* text = nullptr;
    int length = page->GetTextData(0, 0, &text);
    EXPECT_EQ(Text(text, length), "1,234");
    length = page->GetTextDataWithoutComma(0, 0, &text);
    EXPECT_EQ(Text(text, length), "1234");
    length = page->GetTextSide(0, &text);
    EXPECT_EQ(Text(text, length), "TOKYO");
    length = page->GetTextSideNoSup(0, &text);
    EXPECT_EQ(Text(text, length), "TOKYO     ");
    // Outside the grid: "" and 0, not another field.
    EXPECT_EQ(page->GetTextData(0, 1, &text), 0);
    EXPECT_STREQ(text, "");
    EXPECT_EQ(page->GetTextData(1, 0, &text), 0);
    EXPECT_EQ(page->GetTextSide(1, &text), 0);

    // A detail list has no row-head categories; the read position stays, also for a missing record.
    const long position = table->GetTBLPtr();
    EXPECT_EQ(page->GetIdCate(COLTYPE_ROW, 0, 1), -1);
    EXPECT_EQ(page->GetIdCate(COLTYPE_ROW, 0, 7), -1);
    EXPECT_EQ(table->GetTBLPtr(), position);
    EXPECT_EQ(page->GetIdCate(COLTYPE_ROW, -1, -1), -1);
    EXPECT_EQ(page->GetIdCate(static_cast<COLTYPE>(5), 0, 0), -1);
    EXPECT_NE(TraceFile().find("log4()"), std::string::npos);

    // A detail list leaves no work table to drop.
    EXPECT_EQ(page->Close(), 1);
    EXPECT_EQ(page->GetNumRepeat(), 1);
    EXPECT_EQ(page->GetTextData(0, 0, &text), 0) << "closed";
    doc_.reset();
    EXPECT_FALSE(AnySent("LUMLHZ "));
}

// The record limit of the download: a drill-through limit stops at the record that reaches it, the
// others at the first record beyond it; a drill-through limit of 0 and the merged fetch never stop.
TEST_F(DocPageExecTest, TheDownloadsRecordLimit) {
    DetailList();
    CZovEdizSession* session = DetailSession(Numbered(25));
    ASSERT_NE(session, nullptr);
    struct Case {
        const char* function;
        uint32_t limit;
        bool merged;
        int stopsAt; // the Fetch that gives 28; 0: none, the end of the data after 25
    } const cases[] = {
        {"LIMIT_DRILLTHROUGH", 10, false, 10},
        {"PROHIBIT", 10, false, 11},
        {"LIMIT_DRILLTHROUGH", 0, false, 0},
        {"NULL", 10, false, 0},
        {"PROHIBIT", 10, true, 0},
        {"LIMIT_DRILLTHROUGH", 10, true, 0},
    };
    CZovEdizDocPageNew* page = Page();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.function) + " " + std::to_string(c.limit) + (c.merged ? " merged" : ""));
        CZovEdizDocPageNewTestAccess::Limit(*page, c.function, c.limit);
        int status = 1;
        page->CreateCommandObject();
        ASSERT_NE(page->CreateAndExec(&status), 0) << session->GetServerMessage();
        CZovEdizDocPageNew::StringArray databases, tables;
        LUMCString command;
        ASSERT_NE(page->MakeSelect(&databases, &tables, &command, 0), 0);
        const unsigned opened = c.merged ? page->MergeOpenTable(databases, tables, command, 1)
                                         : page->OpenTable(databases, tables, command, 1);
        ASSERT_EQ(opened, 0u) << session->GetServerMessage();
        int stoppedAt = 0, fetched = 0;
        for (int call = 1; call <= 30 && stoppedAt == 0; ++call) {
            const int rc = c.merged ? page->MergeFetch() : page->Fetch();
            if (rc == 28)
                stoppedAt = call;
            else if (rc != 0)
                break;
            else
                ++fetched;
        }
        EXPECT_EQ(stoppedAt, c.stopsAt);
        if (c.stopsAt == 0) {
            EXPECT_EQ(fetched, 25);
        }
        if (c.merged)
            page->MergeEndFetch();
        else
            page->EndFetch();
        // The record that reached the limit stays in the result.
        EXPECT_EQ(page->GetNumRec(), c.stopsAt == 0 ? 25 : c.stopsAt);
        page->Close();
    }
}

TEST_F(DocPageExecTest, QueryTypeAndExecutionStateRefusals) {
    DetailList();
    CZovEdizSession* session = DetailSession({"\"TOKYO\", 1"});
    ASSERT_NE(session, nullptr);
    CZovEdizDocPageNew* page = Page();
    EXPECT_EQ(Code([&] { page->InvalidateExecution(); }), 13) << "never executed";
    EXPECT_EQ(Code([&] { page->SetQueryType(3); }), 38);
    EXPECT_EQ(Code([&] { page->GetFieldNumber(); }), 13);
    Layout()->SetLayoutType(0);
    auto* calculated = Data(lumz::testing::Item("D2", "S.T1", "S.P1"));
    calculated->SetAsExpObject();
    for (int type : {1, 2}) {
        EXPECT_EQ(Code([&] { page->SetQueryType(type); }), 115) << type;
        EXPECT_EQ(Layout()->GetLayoutType(), 0) << "unchanged";
    }
    Layout()->GetDataList()->GetDataArray()->RemoveAt(1);
    delete calculated;
    EXPECT_EQ(Code([&] { page->SetQueryType(2); }), 0);
    EXPECT_EQ(Layout()->GetLayoutType(), 1);
    EXPECT_EQ(page->GetQueryType(), 2);

    int status = 1;
    ASSERT_EQ(page->Open(&status), 1) << session->GetServerMessage();
    EXPECT_EQ(Code([&] { page->SetQueryType(3); }), 27) << "the open result comes first";
    EXPECT_EQ(Code([&] { page->InvalidateExecution(); }), 0);
    EXPECT_EQ(page->GetAggCommandObject(), nullptr);
    EXPECT_EQ(page->GetNumRec(), 0);
}

// An open, refused or not, gives the page and its document the time and span of the attempt; the
// merged form sets the document's creation time first, so it needs a document. A refused open closes.
TEST_F(DocPageExecTest, AnOpenTakesItsTimesRefusedOrNot) {
    DetailList();
    CZovEdizSession* session = DetailSession({"\"TOKYO\", 1"});
    ASSERT_NE(session, nullptr);
    CZovEdizDocPageNew* page = Page();
    struct Case {
        const char* name;
        bool merged, refused;
    } const cases[] = {
        {"refused", false, true},
        {"merged, refused", true, true},
        {"opened", false, false},
        {"merged, opened", true, false},
    };
    ASSERT_EQ(page->GetTime().GetTime(), 0) << "never opened";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        page->CreateCommandObject();
        CZovEdizDocPageNew::StringArray databases, tables;
        LUMCString command("SELECT X FROM NOWHERE.NONE");
        if (c.refused) {
            databases.Add(LUMCString("NOWHERE"));
            tables.Add(LUMCString("NONE"));
        } else {
            int status = 1;
            ASSERT_NE(page->CreateAndExec(&status), 0) << session->GetServerMessage();
            ASSERT_NE(page->MakeSelect(&databases, &tables, &command, 0), 0);
        }
        const long before = LUMCTime::GetTickCount().GetTime();
        const unsigned rc = c.merged ? page->MergeOpenTable(databases, tables, command, 1)
                                     : page->OpenTable(databases, tables, command, 1);
        EXPECT_EQ(rc != 0, c.refused) << session->GetServerMessage();
        EXPECT_GE(page->GetTime().GetTime(), before);
        EXPECT_GE(page->GetTimeSpan(), 0);
        long time = 0, span = -1;
        doc_->GetTime(&time);
        doc_->GetTimeSpan(&span);
        EXPECT_EQ(time, page->GetTime().GetTime());
        EXPECT_EQ(span, page->GetTimeSpan());
        if (c.refused) {
            EXPECT_EQ(page->GetAggCommandObject(), nullptr);
        }
        page->Close();
    }
    EXPECT_NE(TraceFile().find("CZovEdizDocPageNew::OpenTable line=5106 fault. rc="), std::string::npos);

    // A page of no document: the merged open is refused before it opens anything.
    CZovEdizDocPageNew alone;
    alone.SetSession(session, nullptr);
    CZovEdizDocPageNew::StringArray databases, tables;
    databases.Add(LUMCString("DREXWDB"));
    tables.Add(LUMCString("ORDERS"));
    const size_t mark = Mark();
    EXPECT_EQ(Code([&] { alone.MergeOpenTable(databases, tables, "SELECT X FROM DREXWDB.ORDERS", 1); }), 1);
    EXPECT_TRUE(OpsOf(mark, kFuncDatabaseIo).empty());
}

// A time control point whose closing-date entry is broken leaves the status word other than 1: Open
// gives 0 with no fault record of its own, and the page keeps no command object.
TEST_F(DocPageExecTest, AStatusOtherThanOneEndsOpenWithoutAFaultRecord) {
    DetailList();
    struct Case {
        const char* name;
        int entry; // 1 an entry of another class; 2 a usable one whose read leaves 3
        int status;
    } const cases[] = {{"an entry of another class", 1, 4}, {"a read that leaves 3", 2, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Layout()->GetCondList()->DeleteContents();
        CZovEdizSession* session = DetailSession({"\"TOKYO\", 1"});
        ASSERT_NE(session, nullptr);
        auto* month = new BrokenTime(c.entry == 2 ? 3 : 1);
        month->Column(7, 2);
        month->Route("S.P1", "R106");
        month->AddBroken(c.entry);
        month->SetDateCond(lumo::testing::Month(2023, 1, 1), lumo::testing::Month(2024, 3, 1));
        month->SetAllFlagCond(1);
        ConditionPoint(month);
        const size_t faults = FaultRecords();
        int status = 1;
        EXPECT_EQ(Page()->Open(&status), 0);
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(FaultRecords(), faults);
        EXPECT_EQ(Page()->GetAggCommandObject(), nullptr);
        EXPECT_EQ(Page()->GetNumRec(), 0) << "no result opened";
    }
}

// The document reports the time and span of the result its page opened last; it reports nothing for
// a page without a data item, or without a session.
TEST_F(DocPageExecTest, AnOpenedPageGivesTheDocumentItsTimeAndSpan) {
    CZovEdizSession* session = DetailSession({"\"TOKYO\", 1"});
    ASSERT_NE(session, nullptr);
    long seconds = -7;
    EXPECT_EQ(Code([&] { doc_->GetTime(&seconds); }), 11) << "no data item yet";
    EXPECT_EQ(Code([&] { doc_->GetTimeSpan(&seconds); }), 11);
    EXPECT_EQ(seconds, -7);

    DetailList();
    const long before = LUMCTime::GetTickCount().GetTime();
    int status = 1;
    ASSERT_EQ(Page()->Open(&status), 1) << session->GetServerMessage();
    long time = 0;
    long span = -1;
    doc_->GetTime(&time);
    doc_->GetTimeSpan(&span);
    EXPECT_EQ(time, Page()->GetTime().GetTime());
    EXPECT_GE(time, before);
    EXPECT_EQ(span, Page()->GetTimeSpan());
    EXPECT_GE(span, 0);
    EXPECT_NE(TraceFile().find("r:" + std::to_string(time)), std::string::npos) << "the end record";
    EXPECT_EQ(doc_->GetTime().GetTime(), time) << "the MFC form";
    EXPECT_EQ(doc_->GetTimeSpan().GetTotalSeconds(), span);

    doc_->SetSession(nullptr);
    EXPECT_EQ(Code([&] { doc_->GetTime(&seconds); }), 1) << "no session";
    EXPECT_EQ(Code([&] { doc_->GetTimeSpan(&seconds); }), 1);
}

TEST_F(DocPageExecTest, TheFlowInspectorCommandObjectStays) {
    CZovEdizDocPageNew* page = Page();
    page->SetIsFlowInspector(1);
    page->CreateCommandObjectForFI();
    CQDEZNewClass* command = page->GetAggCommandObject();
    ASSERT_NE(command, nullptr);
    page->CreateCommandObject();
    EXPECT_EQ(page->GetAggCommandObject(), command);
}

// While the result is open the layout it was made from stays as it is: every placement, move and
// removal of a control point or a data item is refused with 27 before it looks at its arguments, and
// no route-choice record is made. Closed again, they run.
TEST_F(DocPageExecTest, PlacementsAreRefusedWhileTheResultIsOpen) {
    lumz::testing::Point* point = DetailList();
    CZovEdizSession* session = DetailSession({"\"TOKYO     \", 1"});
    ASSERT_NE(session, nullptr);
    CZovEdizDocPageNew* page = Page();
    int status = 1;
    ASSERT_EQ(page->Open(&status), 1) << session->GetServerMessage();

    CZovEdizDocPageNew::StringArray tables, routes, headings, comments;
    CSelectItemInfo* info = nullptr;
    CDataItem* item = page->GetDataItem2(4, 0);
    struct Case {
        const char* operation;
        std::function<void()> call;
    };
    const std::vector<Case> cases = {
        {"AddControlPoint, lists", [&] { page->AddControlPoint(point, 2, 0, tables, routes, headings, comments, 0); }},
        {"AddControlPoint, callback", [&] { page->AddControlPoint(point, 2, 0, nullptr, nullptr); }},
        {"AddControlPoint, no point",
         [&] { page->AddControlPoint(nullptr, 9, -1, tables, routes, headings, comments, 0); }},
        {"StartAddControlPoint", [&] { page->StartAddControlPoint(point, 2, 0, &info, 0); }},
        {"StartAddControlPointDataAllValue", [&] { page->StartAddControlPointDataAllValue(point, 2, 0, &info, 0); }},
        {"StartMoveControlPoint", [&] { page->StartMoveControlPoint(point, 0, 2, 0, &info); }},
        {"MoveControlPoint", [&] { page->MoveControlPoint(point, 0, 2, 0, false); }},
        {"MoveControlPoint, callback", [&] { page->MoveControlPoint(point, 0, 2, 0, nullptr, nullptr); }},
        {"MoveControlPoint, bad kind", [&] { page->MoveControlPoint(point, 7, 2, 0, false); }},
        {"RemoveControlPoint", [&] { page->RemoveControlPoint(point); }},
        {"RemoveControlPoint, no point", [&] { page->RemoveControlPoint(nullptr); }},
        {"RemoveControlPointMaster", [&] { page->RemoveControlPointMaster(point, 0); }},
        {"AddDataItem", [&] { page->AddDataItem(item, 3, 0, nullptr); }},
        {"AddDataItem, no item", [&] { page->AddDataItem(nullptr, 9, -1, nullptr); }},
        {"AddDataItem, callback", [&] { page->AddDataItem(item, 3, 0, nullptr, nullptr); }},
        {"StartAddDataItem", [&] { page->StartAddDataItem(item, 3, 0, &info); }},
        {"StartMoveDataItem", [&] { page->StartMoveDataItem(item, 3, 0, &info); }},
        {"MoveDataItem", [&] { page->MoveDataItem(item, 3, 0, nullptr); }},
        {"MoveDataItem, callback", [&] { page->MoveDataItem(item, 3, 0, nullptr, nullptr); }},
        {"RemoveDataItem", [&] { page->RemoveDataItem(item); }},
        {"RemoveDataItem, no item", [&] { page->RemoveDataItem(nullptr); }},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Code(c.call), 27) << c.operation;
    EXPECT_EQ(info, nullptr) << "no record is made";
    EXPECT_EQ(page->GetControlPointNumber(1), 1) << "the point stays on the rows";
    EXPECT_EQ(page->GetDataItem2(4, 0), item) << "the item stays in the data area";
    EXPECT_EQ(page->GetDataItemNumber(28), 1);

    EXPECT_EQ(page->Close(), 1);
    EXPECT_EQ(Code([&] { page->RemoveControlPoint(nullptr); }), 17);
    page->StartMoveControlPoint(point, 0, 2, 0, &info);
    EXPECT_NE(info, nullptr);
    delete info;
}

// The layout-side accessors on a page that never ran.
TEST_F(DocPageExecTest, LayoutSideAccessorsOutsideTheirRanges) {
    DetailList();
    CZovEdizDocPageNew* page = Page();
    const char* text = nullptr;
    for (int index : {1, -1}) {
        EXPECT_EQ(page->GetTextCol(COLTYPE_ROW, index, &text), 0) << index;
        EXPECT_STREQ(text, "");
    }
    EXPECT_EQ(page->IsDisplayAsCharacter(COLTYPE_COLUMN, 0), 1);
    EXPECT_EQ(page->IsDisplayAsCharacter(COLTYPE_ROW, 0), 1);
    unsigned long id = 77;
    EXPECT_EQ(page->GetControlIDCol(COLTYPE_DATA, 0, &id), 0);
    EXPECT_EQ(page->GetControlIDCol(COLTYPE_ROW, -1, &id), 0);
    EXPECT_EQ(id, 77u);
    EXPECT_EQ(page->GetControlIDCol(COLTYPE_ROW, 0, &id), 1);
    EXPECT_EQ(page->SetMaxCellLength(COLTYPE_DATA, 0, 70000), 1);
    EXPECT_EQ(page->GetMaxCellLength(COLTYPE_DATA, 0), 4464);
    EXPECT_EQ(page->GetNumRepeat(), 1);
    EXPECT_EQ(page->GetTextData(0, 0, &text), 0);
    EXPECT_STREQ(text, "");
}

} // namespace
} // namespace lumo::testing
