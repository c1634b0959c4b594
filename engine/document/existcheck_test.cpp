// The layout's existence check against the analysis-server peer: one control-point check per data
// table and one data-item check, in that order; the answers as flags, with no flag changed when a
// request fails; and what IsExistAll reads of the flags.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "answer_rules.h"
#include "document/layout.h"
#include "document/orcondlist.h"
#include "objects/adminpoint.h"
#include "objects/datadetailobject.h"
#include "objects_test_support.h"
#include "scoped_machine_root.h"
#include "server_peer.h"
#include "session/session.h"
#include "testing/answer_records.h"
#include "testing/fixture_document.h"
#include "testing/peer_session.h"
#include "testing/raised_by.h"

namespace lum_document::testing {
namespace {

using lumvw::testing::AnswerRule;

// Members are destroyed in reverse order: f_, whose document holds the session pointer, goes
// before logon_, which opened the session, and root_ goes last.
class ExistCheckTest : public ::testing::Test {
protected:
    // Opens a session whose peer answers by `rules` and gives it to the document, then returns the
    // layout. A test that expects requests has to come through here first, since CheckExistAll
    // returns 0 on a layout without a session.
    CQDEPLayoutNew& Bind(const std::string& rules) {
        session_ = logon_.Open(80000000, rules);
        f_.Document().SetSession(session_);
        return f_.Layout();
    }
    // The check operations the peer received, in order of arrival, so a comparison with a vector
    // tests both their number and their sequence.
    std::vector<std::uint16_t> Checks() { return CheckOps(logon_); }
    static void Flag(CQDELAdminPointObjectNew* point, int flag) { point->SetExistFlag(flag); }

    qv::testing::ScopedMachineRoot root_;
    lumd::testing::PeerSession logon_;
    FixtureDocument f_;
    CZovEdizSession* session_ = nullptr;
};

TEST_F(ExistCheckTest, AnEmptyLayoutAsksNothing) {
    CQDEPLayoutNew& layout = Bind("");
    // With nothing to check both calls return 1, so an empty layout counts as complete.
    EXPECT_EQ(layout.CheckExistAll(), 1);
    EXPECT_EQ(layout.IsExistAll(), 1);
    EXPECT_TRUE(Checks().empty());
}

// Without data items there is no data table to check the control points against: they all exist.
TEST_F(ExistCheckTest, ControlPointsWithoutDataItemsAreFlaggedWithoutARequest) {
    CQDEPLayoutNew& layout = Bind("");
    FixturePoint* region = f_.Row(11, "REGION", {{1, "Region code", 1}});
    FixturePoint* city = f_.ConditionPoint(12, "CITY", {{2, "City", 1}});
    // Both flags are cleared first, so the 1 read afterwards can only have been set by
    // CheckExistAll.
    Flag(region, 0);
    Flag(city, 0);
    EXPECT_EQ(layout.CheckExistAll(), 1);
    EXPECT_EQ(region->GetExistFlag(), 1);
    EXPECT_EQ(city->GetExistFlag(), 1);
    EXPECT_TRUE(Checks().empty());
}

// Missing for one of two tables is missing; an expression item exists whatever the answer.
TEST_F(ExistCheckTest, EachDataTableIsAskedAndAnyMissingAnswerWins) {
    // A point answer holds one value per shown entry, columns before rows: SHOP reads 1 from both
    // tables, REGION reads 1 from T1 and 3 from T2. The item answer runs through AMOUNT, QTY,
    // RATIO and then the condition item PRICE as 1, 2, 2, 1. A 1 means present; 2 and 3 both end
    // as flag 0.
    CQDEPLayoutNew& layout =
        Bind(PointAnswer("t1", "T1", {1, 1}) + PointAnswer("t2", "T2", {1, 3}) + ItemAnswer({1, 2, 2, 1}));
    FixturePoint* region = f_.Row(11, "REGION", {{1, "Region code", 1}});
    FixturePoint* shop = f_.Column(12, "SHOP", {{2, "Shop", 1}});
    CQDELDataDetailObjectNew* amount = f_.Data("AMOUNT", "S1.T1", "S1.T1");
    CQDELDataDetailObjectNew* quantity = f_.Data("QTY", "S1.T2", "S1.T2");
    // S1.T3 has no answer rule, and the operations expected below hold only two point checks, so
    // this expression item brings in no third table.
    CQDELDataDetailObjectNew* ratio = f_.Data("RATIO", "S1.T1", "S1.T3");
    ratio->SetAsExpObject();
    CQDELDataDetailObjectNew* condition = f_.ConditionItem("PRICE", "S1.T1", "S1.T1");
    ASSERT_EQ(layout.CheckExistAll(), 1);
    // Two tables give two point checks, while the four items share a single request.
    EXPECT_EQ(Checks(), (std::vector<std::uint16_t>{kPointCheckOp, kPointCheckOp, kItemCheckOp}));
    EXPECT_EQ(shop->GetExistFlag(), 1);
    EXPECT_EQ(region->GetExistFlag(), 0) << "missing for the second table";
    EXPECT_EQ(amount->GetExistFlag(), 1);
    EXPECT_EQ(quantity->GetExistFlag(), 0);
    EXPECT_EQ(ratio->GetExistFlag(), 1) << "an expression item";
    EXPECT_EQ(condition->GetExistFlag(), 1) << "counted on after the data list";
    // REGION and QTY are both flagged 0, and one such flag is enough for 0 here.
    EXPECT_EQ(layout.IsExistAll(), 0);
}

// The column list comes first, then the rows: a point shown by both ends with its row entry's answer.
TEST_F(ExistCheckTest, TheLastEntryOfASharedControlPointWins) {
    // With {1, 2} the column entry sets the flag to 1 and the row entry then sets it to 0; with
    // {2, 1} the order of the same two answers leaves 1.
    for (const auto& [answers, expected] :
         std::vector<std::pair<std::vector<std::uint32_t>, int>>{{{1, 2}, 0}, {{2, 1}, 1}}) {
        // A new document per case, because building REGION again in f_ would leave the first
        // case's entries in the layout and change the number of answers needed.
        FixtureDocument f;
        session_ = logon_.Open(80000000, PointAnswer("t1", "T1", answers) + ItemAnswer({1}));
        f.Document().SetSession(session_);
        FixturePoint* region = f.Row(11, "REGION", {{1, "Region code", 1}, {2, "Region name", 2}}, 3);
        f.Data("AMOUNT", "S1.T1", "S1.T1");
        ASSERT_EQ(f.Layout().CheckExistAll(), 1);
        EXPECT_EQ(region->GetExistFlag(), expected);
        // Takes the session away from the local document before that document is destroyed and
        // logon_ opens the next session.
        f.Document().SetSession(nullptr);
    }
}

TEST_F(ExistCheckTest, AFailedRequestChangesNoFlag) {
    // The point check before it succeeds and reports REGION as missing with 3; only the later item
    // check is refused. This shows that point answers are held back until the item request has
    // succeeded too.
    AnswerRule failing("items", kItemCheckOp);
    failing.Answer(400).ServerError(8, "LUM0008E", "no such item");
    CQDEPLayoutNew& layout = Bind(PointAnswer("t1", "T1", {3}) + failing.str());
    FixturePoint* region = f_.Row(11, "REGION", {{1, "Region code", 1}});
    CQDELDataDetailObjectNew* amount = f_.Data("AMOUNT", "S1.T1", "S1.T1");
    // The starting flags are the opposite of what an early update would leave: REGION starts at 1
    // against its answer 3, and AMOUNT starts at 0, so a reset to present would show.
    amount->SetExistFlag(0);
    Flag(region, 1);
    EXPECT_EQ(layout.CheckExistAll(), 0);
    EXPECT_EQ(region->GetExistFlag(), 1) << "its missing answer is not applied";
    EXPECT_EQ(amount->GetExistFlag(), 0);
    // The text sent by the peer stays readable from the session after the failed check.
    EXPECT_EQ(std::string(session_->GetServerMessage()).find("no such item") != std::string::npos, true);
}

// No session is bound in this test: IsExistAll only reads flags that are already set and needs no
// peer.
TEST_F(ExistCheckTest, IsExistAllReadsEveryListIncludingTheOrConditions) {
    FixturePoint* region = f_.Row(11, "REGION", {{1, "Region code", 1}});
    auto* branch = new FixturePoint;
    branch->AddColumn({3, "Branch", 1});
    // The branch entry goes into the OR condition list alone, so a 0 caused by it proves that this
    // list is read as well.
    f_.Layout().GetOrCondList()->GetDisplayPointArray()->Add(branch->Column(0));
    EXPECT_EQ(f_.Layout().IsExistAll(), 1);
    Flag(branch, 0);
    EXPECT_EQ(f_.Layout().IsExistAll(), 0) << "missing in an OR condition only";
    // Set back to 1 so that the next 0 can come only from REGION in the row list.
    Flag(branch, 1);
    Flag(region, 0);
    EXPECT_EQ(f_.Layout().IsExistAll(), 0);
    // Unbound: nothing can be asked.
    f_.Data("AMOUNT", "S1.T1", "S1.T1");
    // The data item gives the check something to ask for; without a session the result is 0, the
    // same as for a refused request.
    EXPECT_EQ(f_.Layout().CheckExistAll(), 0);
}

// ---- Reading a document with a session -------------------------------------------------------------

// With the API trace file on, to see the records of the page checks.
class DocStreamPeerTest : public lumo::testing::TracedTest {
protected:
    // One file serves for the save, the load and the later rewrite.
    std::string Path() const { return dir_.Path("doc.qde"); }
    std::vector<std::uint16_t> Checks() { return CheckOps(logon_); }

    lumd::testing::PeerSession logon_;
    FixtureDocument f_;
    CZovEdizSession* session_ = nullptr;
};

TEST_F(DocStreamPeerTest, EveryPageIsCheckedAgainstTheDictionaryAsItIsRead) {
    FixturePoint* region = f_.Row(11, "REGION", {{1, "Region code", 1}});
    region->AddRoute("S1.T1", "T1->REGION");
    f_.Data("AMOUNT", "S1.T1", "S1.T1");
    f_.Data("QTY", "S1.T2", "S1.T2");
    f_.Save(Path(), 21);

    // Opened after the save, so the requests counted below come from the load alone. T2 answers 2
    // for REGION, which makes the point missing although T1 has it.
    session_ = logon_.Open(80000000, PointAnswer("t1", "T1", {1}) + PointAnswer("t2", "T2", {2}) + ItemAnswer({1, 1}));
    CZovEdizDoc read;
    // Has to precede the load, because the page is checked while it is being read.
    read.SetSession(session_);
    LoadFixture(read, Path());
    EXPECT_EQ(Checks(), (std::vector<std::uint16_t>{kPointCheckOp, kPointCheckOp, kItemCheckOp}));
    CQDEPLayoutNew* layout = read.GetActiveDocument()->GetLayoutObject();
    CQDELAdminPointObjectNew* point = nullptr;
    layout->GetRowList()->GetObjectA(0, &point);
    EXPECT_EQ(point->GetExistFlag(), 0);
    EXPECT_EQ(layout->IsExistAll(), 0);
    EXPECT_EQ(read.GetCatalogVersion(), 21) << "the version of the page's layout block";
    std::vector<std::string> texts;
    // Drops what stands before the first tab. Without a tab, find gives npos and npos + 1 wraps to
    // 0, which keeps the whole text.
    for (const lumo::testing::TraceRecord& r : Records({2136}))
        texts.push_back(r.text.substr(r.text.find('\t') + 1));
    EXPECT_EQ(texts.size(), 4u);
    for (const char* expected : {"Initialize start(page:0)", "Initialize start(end:0)", "CheckExistAll start(page:0)",
                                 "CheckExistAll end(page:0)"})
        EXPECT_NE(std::find_if(texts.begin(), texts.end(),
                               [&](const std::string& t) { return t.find(expected) != std::string::npos; }),
                  texts.end())
            << expected;
    // Written with an open session, the header names its server and user.
    read.SetSaveCatalogVersion(23);
    {
        std::fstream out(Path(), std::ios::out | std::ios::binary | std::ios::trunc);
        read.Serialize2(&out, 1);
    }
    // The lengths 12 and 10 are given because the literals contain zero bytes, at which a plain C
    // string would end. A change to either literal needs its count changed too. The 23 is the
    // version set for saving, in place of the 21 that was read.
    const std::string header =
        std::string("\0KEST>\0\n23\n\0", 12) + session_->GetServerName() + std::string("\0\n\0alice\0\n", 10);
    EXPECT_EQ(qv::testing::ReadFile(Path()).substr(0, header.size()), header);
    // The document has a single page, so index 3 selects none.
    DocumentProbe(read).SetActiveIndex(3);
    EXPECT_EQ(read.GetCatalogVersion(), 0xFFFF) << "no active page";
    read.SetSession(nullptr);
}

// A check that fails without a server message gives 10 with an empty message, and no page stays.
TEST_F(DocStreamPeerTest, APageThatFailsItsCheckLeavesNoPage) {
    // An expression item is flagged present whatever the answer, yet it still takes part in the
    // item request, so the refusal reaches this page.
    f_.Data("RATIO", "S1.T1", "S1.T1")->SetAsExpObject();
    f_.Document().AddDocument();
    f_.Save(Path());
    AnswerRule failing("items", kItemCheckOp);
    // Code 8 alone, without the message id and text that the refused request in the layout test
    // carries.
    failing.Answer(400).ServerError(8);
    session_ = logon_.Open(80000000, failing.str());
    CZovEdizDoc read;
    read.SetSession(session_);
    const auto raised = lumd::testing::RaisedBy([&] { LoadFixture(read, Path()); });
    EXPECT_EQ(raised.code, 10);
    EXPECT_EQ(raised.message, std::string(session_->GetServerMessage()));
    // onServer has to be true exactly when there is a message text, so an empty message goes with
    // false.
    EXPECT_EQ(raised.onServer, !raised.message.empty());
    EXPECT_EQ(read.GetDocumentPageNumber(), 0);
    // The session belongs to the fixture and outlives `read`, which is unbound before it goes out
    // of scope.
    read.SetSession(nullptr);
}

} // namespace
} // namespace lum_document::testing
