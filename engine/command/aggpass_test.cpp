// The aggregation pass of one part, phases 0 to 21, on layouts built in the pages of a real document
// with a session logged on to the analysis-server peer: the dictionary requests of the block, as the
// peer received them, in order, for a catalogue of layouts, the server-version gates, the heads and
// their categories, the data items, HAVING, and the WHERE information of the conditions; refusals and
// an attention end the pass with the block ended.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "adminpoint_session_test_support.h"
#include "aggpass_internal.h"
#include "answer_rules.h"
#include "catalogue_writer.h"
#include "comm_test_support.h"
#include "command/aggcommand.h"
#include "document/document.h"
#include "objects/datadetailobject.h"
#include "objects/docpage.h"
#include "scoped_machine_root.h"
#include "server_peer.h"
#include "testing/peer_session.h"
#include "timepoint_test_support.h"

// The inputs Open sets before the pass.
class CQDESAggCommandTestAccess {
public:
    static void Prepare(CQDESAggCommand& c, int crossTable, int listBottom, const std::vector<std::string>& tables) {
        c.m_crosstable = crossTable;
        c.m_listbottom = listBottom;
        c.m_parenttables.RemoveAll();
        for (const std::string& t : tables)
            c.m_parenttables.Add(LUMCString(t));
        c.m_partcount = static_cast<int>(tables.size());
    }
    static CQDEZNewClass::TextList& DataPaths(CQDESAggCommand& c) { return c.m_datapaths; }
    static CQDEZNewClass::TextList& RowDrillFields(CQDESAggCommand& c) { return c.m_rowdrillfields; }
    static CQDEZNewClass::TextList& ColumnHeadNames(CQDESAggCommand& c) { return c.m_colheadnames; }
    static unsigned int ColumnHeads(CQDESAggCommand& c) { return c.m_colheadlevels; }
    static unsigned int RowHeads(CQDESAggCommand& c) { return c.m_rowheadlevels; }
};

namespace {

using lumo::testing::CategoryRules;
using lumo::testing::DictCategory;
using lumo::testing::TestPoint;
using lumvw::testing::AnswerRule;
using lumvw::testing::Le32;
using Access = CQDESAggCommandTestAccess;
using Lines = std::vector<std::string>;
using TimePoint = lumo::testing::TimeProbe<CQDELTimePointObjectNew>;

constexpr char kTable[] = "S.P1";
constexpr char kOtherTable[] = "S.P2";
constexpr uint32_t kDictionary = 0x99999999;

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
        return "RecordDate " + N(U32(b, 408)) + "/" + Text(b, 412, 80) + " " + N(U16(b, 494)) + "-" + N(U16(b, 496)) +
               "-" + N(U16(b, 498));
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

// ---- The layout's objects --------------------------------------------------------------------------

// A data item of table `table` and parent table `parent`, method SUM, original type 3.
CQDELDataDetailObjectNew* Item(const std::string& id, const std::string& parent, unsigned short type = 3) {
    auto* item = new CQDELDataDetailObjectNew();
    item->SetData(LUMCString(id), LUMCString("S.T"), LUMCString(id + " head"), 0, type, 1);
    item->SetPTID(LUMCString(parent));
    item->SetForm(0x101);
    return item;
}

// Four categories of the name column: A, B, C, D (ids 11 to 14).
const std::vector<DictCategory> kCategories = {
    {11, 0, {"a", "A"}}, {12, 0, {"b", "B"}}, {13, 0, {"c", "C"}}, {14, 0, {"d", "D"}}};

class AggPassTest : public ::testing::Test {
protected:
    AggPassTest() : folder_(dir_.path()) {
        const std::vector<lumc::testing::CatalogueMessage> texts = {{6, 'I', "Sub"}, {7, 'I', "Tot"}};
        EXPECT_TRUE(lumc::testing::WriteCatalogue(dir_.Path("LUM45.msg"), texts));
        EXPECT_TRUE(lumc::testing::WriteCatalogue(dir_.Path("LUM45.msg.english"), texts));
    }
    ~AggPassTest() override {
        pass_.reset();
        command_.reset();
        document_.reset();
    }

    // A session on a peer of `version` answering `rules` in front of the road fixture (and OK answers
    // for the block requests the road leaves out), a document of `pages` pages bound to it, and a
    // command object of this page; false when the logon failed.
    bool Open(uint32_t version, const std::string& rules = {}, int pages = 1, int kind = 3) {
        pass_.reset();
        command_.reset();
        document_.reset();
        std::string all = rules;
        for (uint16_t op : {3258, 3257, 3268, 3233, 3260})
            all += AnswerRule("ok" + std::to_string(op), op).Answer(324).str();
        for (uint16_t op : {3276, 3277})
            all += "[answer packet" + std::to_string(op) + "]\nfunc = 0x99999999\nop = " + std::to_string(op) +
                   "\nblock = 48\n";
        session_ = logon_.Open(version, all, kind);
        if (session_ == nullptr)
            return false;
        document_ = std::make_unique<CZovEdizDoc>();
        for (int i = 1; i < pages; ++i)
            document_->AddDocument();
        document_->SetSession(session_);
        command_ = std::make_unique<CQDESAggCommand>();
        command_->SetSession(session_);
        return true;
    }
    CZovEdizDocPageNew* Page(int i = 0) {
        LUMCArray<void*, void*> pages;
        document_->GetDocumentPageArray(&pages);
        return static_cast<CZovEdizDocPageNew*>(pages.GetAt(i));
    }
    CQDEPLayoutNew& Layout(int i = 0) { return *Page(i)->GetLayoutObject(); }

    // A control point of view point `view` and dictionary type `type` with a code column (id 0) and
    // a name column (id 1, the master), its route for both tables, categories read from the peer
    // (rules from CategoryRules(view, {0, 1}, kCategories)), all shown in order, none in the condition.
    TestPoint* Point(uint32_t view, unsigned short type, bool loadCategories = true) {
        auto* point = new TestPoint(session_);
        point->SetData(view, LUMCString("P" + std::to_string(view)), 0, type, 0);
        for (const char* table : {kTable, kOtherTable}) {
            LUMCString key(table), route("R" + std::to_string(view)), heading, comment;
            point->SetRoute(key, route, heading, comment);
        }
        point->AddColumn(0, 2, {}, "code");
        point->AddColumn(1, 1, {}, ("head" + std::to_string(view)).c_str());
        point->Master() = 1;
        point->SetSortAuto(0);
        if (loadCategories) {
            CControlPoint::IdList order;
            CControlPoint::PtrList labels;
            LUMCString key;
            EXPECT_EQ(point->GetCategoryInfo(&order, &labels, 1, 0, key, 0), 1) << view;
            point->Flags().RemoveAll();
            for (int i = 0; i < point->Ids().GetSize(); ++i)
                point->Flags().Add(0);
        }
        return point;
    }
    // A time point of view point `view` with a closing-date object for the part table.
    TimePoint* Time(uint32_t view, unsigned short type = 6) {
        auto* point = new TimePoint(session_);
        point->SetData(view, LUMCString("T" + std::to_string(view)), 0, type, 0);
        for (const char* table : {kTable, kOtherTable}) {
            point->AddRoute(table, ("R" + std::to_string(view)).c_str());
            point->AddCloseObject(table);
        }
        auto* column = new CQDELDisprayColObjectNew();
        column->SetData(1, LUMCString("time"), 1, point);
        point->AddDispray(column);
        return point;
    }
    static CQDELDisprayColObjectNew* NameColumn(CQDELAdminPointObjectNew* point) {
        CControlPoint::PtrList columns;
        point->GetDispray(&columns, 0);
        return static_cast<CQDELDisprayColObjectNew*>(columns.GetAt(columns.GetSize() - 1));
    }
    template <class List> static void Place(List& list, CQDELAdminPointObjectNew* point) {
        ASSERT_NE(list.Paste(list.GetCount(), NameColumn(point), point), nullptr);
    }
    static void AddData(CQDEPLayoutNew& layout, CQDELDataDetailObjectNew* item) {
        layout.GetDataList()->GetDataArray()->Add(item);
    }

    // Runs phases 0 to 21 of part `index` on page `page` and, when they got through, ends the block
    // as the pass's last phase will; the pass's result and the block's requests in order.
    int Run(int crossTable, int listBottom, std::vector<std::string> tables = {kTable}, int index = 0, int page = 0) {
        Access::Prepare(*command_, crossTable, listBottom, tables);
        command_->SetPageIndex(page);
        from_ = logon_.Peer().log().Of(serverpeer::RecordKind::kBlock).size();
        status_ = 1;
        pass_ = std::make_unique<lumz::AggPass>(*command_, &status_, Page(page), index);
        const bool done = pass_->RunHeadsAndConditions();
        if (done)
            pass_->EndAggInfoOnce();
        return done ? 1 : 0;
    }
    Lines Requests() {
        Lines out;
        const auto blocks = logon_.Peer().log().Of(serverpeer::RecordKind::kBlock);
        for (size_t i = from_; i < blocks.size(); ++i)
            if (blocks[i].func == kDictionary)
                out.push_back(Line(blocks[i].op, blocks[i].bytes));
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

    qv::testing::ScopedMachineRoot root_;
    qv::testing::TempDir dir_;
    lumc::testing::ScopedWorkingFolder folder_;
    lumd::testing::PeerSession logon_;
    CZovEdizSession* session_ = nullptr;
    std::unique_ptr<CZovEdizDoc> document_;
    std::unique_ptr<CQDESAggCommand> command_;
    std::unique_ptr<lumz::AggPass> pass_;
    int status_ = 1;
    size_t from_ = 0;
};

std::string Categories(std::initializer_list<uint32_t> views) {
    std::string rules;
    for (uint32_t view : views)
        rules += CategoryRules(view, {0, 1}, kCategories);
    return rules;
}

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

} // namespace
