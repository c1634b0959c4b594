// Placing data items on a document's page over the analysis-server peer: the data and condition
// areas, moves within and between them (with the calculated items that use a moved item), the route
// choice record and the callback between the page's control points and a new table, the text-database
// refusals with the catalogue's texts, and the usability codes of the layout's checks. The peer
// answers the route lists (3209), the parents of routes (3213) and the evaluations (3212).
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "catalogue_writer.h"
#include "comm_test_support.h"
#include "document/dataitemlist.h"
#include "document/document.h"
#include "document/selectiteminfo.h"
#include "lumcsysc_testing.h"
#include "objects/andorgroup.h"
#include "objects/docpage.h"
#include "placement_test_support.h"

namespace {

using namespace lum_document::testing;
using lumd::testing::Raised;
using lumd::testing::RaisedBy;

// Area number that covers the data and condition areas in one run of GetDataItemNumber and
// GetDataItem2. It serves for reading; as the target of a placement, area 28 is refused with 38.
constexpr int kAll = 28;
// The fixture writes this text and the next into the catalogue as messages 4 and 6. The
// text-database tests expect the same wording in the raised message, so they check that the right
// message number is looked up, not just that code 150 is raised.
constexpr char kNegationText[] = "no text database under a negation";
constexpr char kTrueFalseText[] = "no text database under an all-true condition";

using Items = std::vector<CQDELDataDetailObjectNew*>;

class DataPlacementTest : public PlacementTest {
protected:
    // The log's environment is set before the log is reset, so that the dump lands in this test's
    // own folder, where DumpLines reads it. The catalogue goes to the same folder, which
    // ScopedWorkingFolder has been given.
    DataPlacementTest() : folder_(dir_.path()) {
        ::setenv("QD_LOG_DUMP", "YES", 1);
        ::setenv("QD_LOG_DIRECTORY", dir_.path().c_str(), 1);
        ::unsetenv("QD_LOG_INVALID");
        LumcErrorLog_ResetForTesting();
        EXPECT_TRUE(
            lumc::testing::WriteCatalogue(dir_.Path("LUM46.msg"), {{4, 'I', kNegationText}, {6, 'I', kTrueFalseText}}));
    }

    // A document on the peer (`rules` first) whose active page is returned; a previous one goes.
    CZovEdizDocPageNew* Open(const std::string& rules = {}) {
        // The page belongs to the document, so the pointer is cleared before the document goes,
        // and the document goes before a new session is asked for. If no session comes, page_
        // stays null and doc_ empty, which is why the tests assert on the result.
        page_ = nullptr;
        doc_.reset();
        session_ = Session(rules + NoParents());
        if (session_ == nullptr)
            return nullptr;
        doc_ = std::make_unique<CZovEdizDoc>();
        doc_->SetSession(session_);
        page_ = doc_->GetActiveDocument();
        return page_;
    }
    // A data item "<id>" of parent table `parent` that the document offers (its list owns it).
    CQDELDataDetailObjectNew* Offered(const std::string& id, const std::string& parent, unsigned short type = 3) {
        // The item gets its session and document before it enters the list. Id "A" gives the
        // column "S.TA" and the heading "A head". The caller must not delete the result: the list
        // owns it, and a placement puts a copy on the page.
        CQDELDataDetailObjectNew* item = MakeItem(id, "S.T" + id, parent, type);
        item->SetSession(session_);
        item->SetDocument(doc_.get());
        doc_->GetDataItemList()->AddtoListObject(item, nullptr);
        return item;
    }
    CQDEPLayoutNew& Layout() { return *page_->GetLayoutObject(); }
    // The headings of the page's data items in an area, in order.
    std::vector<std::string> Heads(int area) {
        std::vector<std::string> out;
        for (int i = 0; i < page_->GetDataItemNumber(area); ++i)
            out.push_back(page_->GetDataItem2(area, i)->GetHead().bytes());
        return out;
    }
    // Whether the page holds this very object.
    bool OnPage(CDataItem* item) {
        // Compares addresses, not ids or headings, so a copy of the item does not count. That is
        // what lets the tests tell an offered original from the entry placed for it.
        for (int i = 0; i < page_->GetDataItemNumber(kAll); ++i)
            if (page_->GetDataItem2(kAll, i) == item)
                return true;
        return false;
    }
    std::vector<std::string> DumpLines() const {
        // Keeps the page's own lines and drops what other classes write to the same log, so the
        // last entries returned belong to the latest dumped page call.
        std::vector<std::string> out;
        std::istringstream in(qv::testing::ReadFile(dir_.Path("LumcD_.log")));
        for (std::string line; std::getline(in, line);)
            if (line.rfind("LUM_O - CZovEdizDocPageNew::", 0) == 0)
                out.push_back(line);
        return out;
    }

    // The order of the members matters: folder_ is built from dir_, and members are destroyed in
    // reverse, so the document goes before the working folder is left and the directory goes last.
    // session_ and page_ are plain pointers that Open replaces; page_ points into doc_.
    qv::testing::TempDir dir_;
    lumc::testing::ScopedWorkingFolder folder_;
    CZovEdizSession* session_ = nullptr;
    std::unique_ptr<CZovEdizDoc> doc_;
    CZovEdizDocPageNew* page_ = nullptr;
};

// Turns a missing route into the text "(none)", so that a test can compare presence and value in
// one expectation.
std::string RouteOf(CControlPoint* point, const char* table) {
    LUMCString key(table), route, heading, comment;
    return point->GetRoute(key, &route, &heading, &comment) != 0 ? route.bytes() : "(none)";
}

TEST_F(DataPlacementTest, AddsPlaceCopiesTheDataAreaClampsAndTheConditionsAppend) {
    ASSERT_NE(Open(), nullptr);
    // This entry goes straight into the layout, so the data area starts with one item. A at 99 is
    // then appended (1, A) and B at 0 goes in front (B, 1, A). C at 57 meets an empty condition
    // area and becomes its first entry.
    AddData(Layout(), "1", "S.T1");
    CQDELDataDetailObjectNew* a = Offered("A", "S.T1");
    CQDELDataDetailObjectNew* b = Offered("B", "S.T1");
    CQDELDataDetailObjectNew* c = Offered("C", "S.T1");

    // Starts with leftover values, since an empty vector could not show whether the call clears it
    // or leaves it alone.
    std::vector<unsigned int> merged = {7, 8};
    CDataItem* placedA = page_->AddDataItem(a, 4, 99, &merged);
    EXPECT_TRUE(merged.empty()) << "emptied on entry";
    CDataItem* placedB = page_->AddDataItem(b, 4, 0, nullptr);
    CDataItem* placedC = page_->AddDataItem(c, 3, 57, nullptr);
    EXPECT_EQ(Heads(4), (std::vector<std::string>{"B head", "1 head", "A head"})) << "past the end appends";
    EXPECT_EQ(Heads(3), std::vector<std::string>{"C head"});
    EXPECT_EQ(placedA, page_->GetDataItem2(4, 2));
    EXPECT_EQ(placedB, page_->GetDataItem2(4, 0));
    EXPECT_EQ(placedC, page_->GetDataItem2(3, 0));
    for (CDataItem* offered : {static_cast<CDataItem*>(a), static_cast<CDataItem*>(b), static_cast<CDataItem*>(c)})
        EXPECT_FALSE(OnPage(offered)) << "the lists keep copies";
    EXPECT_EQ(placedA->GetSession(), session_);

    // Removal takes an entry of either area; an item the page does not hold changes nothing.
    page_->RemoveDataItem(placedC);
    // Here a is the offered original, while the page holds its copy placedA. The data area
    // therefore keeps its three entries; to remove an item, pass the pointer that AddDataItem
    // returned.
    page_->RemoveDataItem(a);
    EXPECT_EQ(page_->GetDataItemNumber(3), 0);
    EXPECT_EQ(page_->GetDataItemNumber(4), 3);
}

TEST_F(DataPlacementTest, RefusalsComeBeforeAnyChange) {
    ASSERT_NE(Open(), nullptr);
    CQDELDataDetailObjectNew* offered = Offered("A", "S.T1");
    CDataItem* placed = page_->AddDataItem(offered, 4, 0, nullptr);
    // Three degrees of belonging are needed below: placed is on the page, stranger is offered by
    // the document but not placed, and unoffered is in no list, so the test itself must own it.
    CQDELDataDetailObjectNew* stranger = Offered("B", "S.T1");
    std::unique_ptr<CQDELDataDetailObjectNew> unoffered(MakeItem("U", "S.TU", "S.T1"));
    CDataItem plain; // an interface object, no data item
    CSelectItemInfo* info = nullptr;
    // Sets neither the answer nor a route. It fills the callback parameter for calls whose item is
    // already refused with 57.
    const auto none = [](LUMCString, Texts&, Texts&, Texts&, Texts&, Texts&, Texts&, void*, int*, LUMCString*) {};

    // The codes depend on the form of the call as well as on the mistake. An item that is not on
    // the page gives 53 from the plain move but 57 from the record and callback forms, and a null
    // item gives 18 from an add or removal but 57 from a move.
    struct Case {
        const char* what;
        int code;
        std::function<void()> call;
    } const cases[] = {
        {"add of no item", 18, [&] { page_->AddDataItem(nullptr, 4, 0, nullptr); }},
        {"add of no data item", 18, [&] { page_->AddDataItem(&plain, 4, 0, nullptr); }},
        {"add at a negative order", 38, [&] { page_->AddDataItem(stranger, 4, -1, nullptr); }},
        {"add to the rows", 38, [&] { page_->AddDataItem(stranger, 1, 0, nullptr); }},
        {"move of no item", 57, [&] { page_->MoveDataItem(nullptr, 4, 0, nullptr); }},
        {"move of an item not on the page", 53, [&] { page_->MoveDataItem(stranger, 4, 0, nullptr); }},
        {"move to a negative order", 38, [&] { page_->MoveDataItem(placed, 4, -1, nullptr); }},
        {"move to the columns", 38, [&] { page_->MoveDataItem(placed, 2, 0, nullptr); }},
        {"start of no data item", 57, [&] { page_->StartAddDataItem(&plain, 4, 0, &info); }},
        {"start at a negative order", 38, [&] { page_->StartAddDataItem(stranger, 4, -1, &info); }},
        {"start for area 28", 38, [&] { page_->StartAddDataItem(stranger, 28, 0, &info); }},
        {"start without a record pointer", 38, [&] { page_->StartAddDataItem(stranger, 4, 0, nullptr); }},
        {"start of an item the document does not offer", 57,
         [&] { page_->StartAddDataItem(unoffered.get(), 4, 0, &info); }},
        {"start of a move of an item not on the page", 57, [&] { page_->StartMoveDataItem(stranger, 3, 0, &info); }},
        {"callback add of an item the document does not offer", 57,
         [&] { page_->AddDataItem(unoffered.get(), 4, 0, none, nullptr); }},
        {"callback move of an item not on the page", 57, [&] { page_->MoveDataItem(stranger, 3, 0, none, nullptr); }},
        {"end of no record", 38, [&] { page_->EndAddDataItem(nullptr, nullptr); }},
        {"end of no move record", 38, [&] { page_->EndMoveDataItem(nullptr, nullptr); }},
        {"removal of no item", 18, [&] { page_->RemoveDataItem(nullptr); }},
        {"removal on a page without a session", 1, [&] { CZovEdizDocPageNew().RemoveDataItem(placed); }},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RaisedBy(c.call).code, c.code) << c.what;
    // All the start cases share this pointer, so one check after the loop shows that none of them
    // left a record behind that somebody would have to delete.
    EXPECT_EQ(info, nullptr) << "no record is made";
    EXPECT_EQ(Heads(4), std::vector<std::string>{"A head"});
    EXPECT_EQ(page_->GetDataItemNumber(3), 0);

    // The plain forms' refusals end their dump with an error end.
    RaisedBy([&] { page_->AddDataItem(stranger, 1, 0, nullptr); });
    // The refused add was repeated just before so that its two lines are the last ones in the
    // dump. The size is asserted first because size() - 2 is unsigned and would wrap around on a
    // shorter list.
    const std::vector<std::string> lines = DumpLines();
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[lines.size() - 2], "LUM_O - CZovEdizDocPageNew::AddDataItem Start");
    EXPECT_EQ(lines.back(), "LUM_O - CZovEdizDocPageNew::AddDataItem Error End");
}

// The page reads S.T1 through a control point on the rows (40) and one on the columns (41); a data
// item of S.T2 needs a route from each, out of two.
class DataRouteTest : public DataPlacementTest {
protected:
    // The points carry a route for S.T1 but none for S.T2, so an item of S.T1 needs no decision
    // while one of S.T2 leaves a pair open for each point. The pointers kept here are valid until
    // the next Open replaces the document.
    CZovEdizDocPageNew* OpenWithPoints(const std::string& rules) {
        if (Open(rules) == nullptr)
            return nullptr;
        AddData(Layout(), "1", "S.T1");
        rows_ = Put(Layout(), 1, {40, "Row", 0, {{"S.T1", "r"}}});
        columns_ = Put(Layout(), 2, {41, "Column", 0, {{"S.T1", "c"}}});
        return page_;
    }
    // Two routes from each point; a pick narrows the list to itself.
    static std::string TwoRoutesEach() {
        // The narrowed answers come first, the open ones after them. For point 41, a request
        // without a pick lists A41 and B41, while a request with B41 gets B41 alone, which settles
        // the pair. The last character of a pick tells its point: '1' is 41, otherwise 40.
        std::string rules;
        for (const char* pick : {"A41", "B41", "A40", "B40"})
            rules += RouteRule(pick[2] == '1' ? 41 : 40, "T2", {{pick}}, pick);
        return rules + RouteRule(41, "T2", {{"A41"}, {"B41"}}) + RouteRule(40, "T2", {{"A40"}, {"B40"}});
    }

    CQDELAdminPointObjectNew* rows_ = nullptr;
    CQDELAdminPointObjectNew* columns_ = nullptr;
};

TEST_F(DataRouteTest, TheRecordHandsOutEachChoiceAndTheEndPlacesTheItemWithItsRoutes) {
    ASSERT_NE(OpenWithPoints(TwoRoutesEach() + EvaluationRule("T2", {{{41}, {40}}})), nullptr);
    CQDELDataDetailObjectNew* item = Offered("2", "S.T2");
    CSelectItemInfo* raw = nullptr;
    page_->StartAddDataItem(item, 4, 0, &raw);
    ASSERT_NE(raw, nullptr);

    std::vector<std::string> picks;
    CControlPoint* point = nullptr;
    std::vector<std::string> r1, r2, r3, r4, r5, r6;
    // GetUndecidedRoute hands out one open pair at a time and SetRoute answers the pair handed out
    // last, so the two calls must alternate. The last route is picked, not the first, so that a
    // silent default to the first would show. The assertion on the count keeps a pair that stays
    // open from looping forever.
    while (raw->GetUndecidedRoute(&point, &r1, &r2, &r3, &r4, &r5, &r6)) {
        ASSERT_LT(picks.size(), 2u) << "two rounds";
        picks.push_back(r1.back());
        raw->SetRoute(r1.back().c_str());
    }
    EXPECT_EQ(picks, (std::vector<std::string>{"B41", "B40"})) << "columns first";

    std::vector<unsigned int> merged = {9};
    // The end call consumes the record, so raw must not be used afterwards. The item goes on the
    // page as a copy, and the picks are written to the control points.
    CDataItem* placed = page_->EndAddDataItem(raw, &merged);
    ASSERT_NE(placed, nullptr);
    EXPECT_TRUE(merged.empty());
    EXPECT_EQ(page_->GetDataItem2(4, 0), placed);
    EXPECT_FALSE(OnPage(item));
    CControlPoint* onRows = page_->GetControlPoint2(1, 0);
    CControlPoint* onColumns = page_->GetControlPoint2(2, 0);
    EXPECT_EQ(RouteOf(onRows, "S.T2"), "B40");
    EXPECT_EQ(RouteOf(onColumns, "S.T2"), "B41");
    // Recording the route for S.T2 leaves the route the point already had for S.T1 in place.
    EXPECT_EQ(RouteOf(onRows, "S.T1"), "r");
}

TEST_F(DataRouteTest, AnEndWithAnUndecidedPairPlacesNothingAndDestroysTheRecord) {
    ASSERT_NE(OpenWithPoints(TwoRoutesEach()), nullptr);
    CQDELDataDetailObjectNew* item = Offered("2", "S.T2");
    CSelectItemInfo* raw = nullptr;
    page_->StartAddDataItem(item, 4, 0, &raw);
    ASSERT_NE(raw, nullptr);
    CControlPoint* point = nullptr;
    std::vector<std::string> r1, r2, r3, r4, r5, r6;
    ASSERT_TRUE(raw->GetUndecidedRoute(&point, &r1, &r2, &r3, &r4, &r5, &r6));
    // Decides the columns' pair and leaves the rows' pair open, so the record is half done when it
    // is ended.
    raw->SetRoute("B41");
    EXPECT_EQ(page_->EndAddDataItem(raw, nullptr), nullptr); // the sanitizer build sees the record go
    // The one item left is the S.T1 entry from the setup. Even the route B41 that was picked is
    // not written to its point: an incomplete record leaves no part of itself on the page.
    EXPECT_EQ(page_->GetDataItemNumber(4), 1);
    EXPECT_EQ(RouteOf(columns_, "S.T2"), "(none)");

    // A move's record of an item whose routes all stand is decided at once.
    CDataItem* placed = page_->GetDataItem2(4, 0);
    // The earlier record is already gone, so raw is simply overwritten. Item "1" reads S.T1, for
    // which both points have routes ("r" and "c"), and no question is left to ask.
    page_->StartMoveDataItem(placed, 3, 0, &raw);
    ASSERT_NE(raw, nullptr);
    EXPECT_FALSE(raw->GetUndecidedRoute(&point, &r1, &r2, &r3, &r4, &r5, &r6));
    CDataItem* moved = page_->EndMoveDataItem(raw, nullptr);
    ASSERT_NE(moved, nullptr);
    EXPECT_EQ(page_->GetDataItem2(3, 0), moved);
}

// Travels through the callback's user pointer: the first two members steer the answer, and
// headings collects the control points asked about, in order.
struct Choice {
    int proceed = 1;
    bool keep = false; // answer with the route asked with
    std::vector<std::string> headings;
};

void Choose(LUMCString heading, Texts& routes, Texts&, Texts&, Texts&, Texts&, Texts&, void* user, int* ok,
            LUMCString* chosen) {
    auto* choice = static_cast<Choice*>(user);
    choice->headings.push_back(heading.bytes());
    *ok = choice->proceed;
    // When keep is set, the route stays as it came in. Otherwise the first one is taken: A41 for
    // the columns, then A40 for the rows.
    if (!choice->keep)
        *chosen = routes.GetAt(0);
}

// Each callback ends in its own way: a cancel, a pick that does not narrow the list, a placement the
// layout refuses (whose routes go again) and one that stands.
TEST_F(DataRouteTest, TheCallbackFormChoosesRoutesAndARefusedPlacementDropsThem) {
    // A code of -1 means that nothing was raised. In the keep case the request is repeated
    // unchanged, the peer lists two routes again, and the call gives up with 59 instead of asking
    // forever. In the refused case both routes have been chosen before the evaluation fails, so
    // "(none)" shows that they were taken back.
    struct Case {
        const char* what;
        Choice choice;
        std::string evaluation;
        int code;
        const char* columnRoute;
    } const cases[] = {
        {"cancelled", {0, false, {}}, EvaluationRule("T2", {{{41}, {40}}}), 69, "(none)"},
        {"the same pick again", {1, true, {}}, EvaluationRule("T2", {{{41}, {40}}}), 59, "(none)"},
        {"the layout's check refused", {1, false, {}}, RefusedEvaluationRule("T2"), 57, "(none)"},
        {"placed", {1, false, {}}, EvaluationRule("T2", {{{41}, {40}}}), -1, "A41"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NE(OpenWithPoints(TwoRoutesEach() + c.evaluation), nullptr);
        CQDELDataDetailObjectNew* item = Offered("2", "S.T2");
        // The cases are const and Choose appends to headings, so each run works on its own copy.
        Choice choice = c.choice;
        const Raised raised = RaisedBy([&] { page_->AddDataItem(item, 4, 0, Choose, &choice); });
        EXPECT_EQ(raised.code, c.code);
        EXPECT_FALSE(raised.onServer);
        EXPECT_EQ(choice.headings.front(), "Column");
        EXPECT_EQ(RouteOf(page_->GetControlPoint2(2, 0), "S.T2"), c.columnRoute);
        // The setup's item plus the new one make 2; after a refusal the setup's item stands alone.
        EXPECT_EQ(page_->GetDataItemNumber(4), c.code == -1 ? 2 : 1);
        if (c.code == -1) {
            EXPECT_EQ(RouteOf(page_->GetControlPoint2(1, 0), "S.T2"), "A40");
        }
    }
}

TEST_F(DataPlacementTest, MovesWithinAndBetweenTheAreas) {
    ASSERT_NE(Open(), nullptr);
    // Order 9 lies past the end each time, so the items line up as A, B, C, D.
    for (const char* id : {"A", "B", "C", "D"})
        page_->AddDataItem(Offered(id, "S.T1"), 4, 9, nullptr);
    CDataItem* condition = page_->AddDataItem(Offered("Q", "S.T1"), 3, 0, nullptr);

    // A move that changes nothing answers the item itself and spreads no time settings: a null
    // control point on the columns would stop that with 128.
    Layout().GetColumnList()->GetAdminPointArray()->Add(nullptr);
    CDataItem* b = page_->GetDataItem2(4, 1);
    EXPECT_EQ(page_->MoveDataItem(b, 4, 1, nullptr), b);
    // With one condition, order 7 is cut back to 0, the place the item already has, so this too
    // counts as no change.
    EXPECT_EQ(page_->MoveDataItem(condition, 3, 7, nullptr), condition);
    const Raised raised = RaisedBy([&] { page_->MoveDataItem(b, 4, 3, nullptr); });
    // The error arises after the item has been moved, and nothing is rolled back. The order is the
    // index the item ends at: B leaves index 1 and stands at 3 behind A, C and D. Its old pointer
    // is not used again; the steps below fetch items by index.
    EXPECT_EQ(raised.code, 128);
    EXPECT_EQ(raised.message.rfind("Internal Error (2:", 0), 0u) << raised.message;
    EXPECT_EQ(Heads(4), (std::vector<std::string>{"A head", "C head", "D head", "B head"}))
        << "down from 1 to 3; the move stands";
    Layout().GetColumnList()->GetAdminPointArray()->RemoveAll();

    // The steps build on each other, so their sequence cannot be changed. The data area enters as
    // A, C, D, B. A move to the conditions appends whatever order is given: C asks for 0 and lands
    // behind Q. A move into the data area keeps its order, or goes to the end when the order is
    // too large.
    struct Step {
        const char* what;
        int from; // area of the item moved
        int index;
        int area, order;
        std::vector<std::string> data, conditions;
    } const steps[] = {
        {"up from 3 to 0", 4, 3, 4, 0, {"B head", "A head", "C head", "D head"}, {"Q head"}},
        {"past the end to the last", 4, 0, 4, 9, {"A head", "C head", "D head", "B head"}, {"Q head"}},
        {"to the conditions", 4, 1, 3, 0, {"A head", "D head", "B head"}, {"Q head", "C head"}},
        {"into the data area", 3, 0, 4, 1, {"A head", "Q head", "D head", "B head"}, {"C head"}},
        {"into the data area past its end", 3, 0, 4, 9, {"A head", "Q head", "D head", "B head", "C head"}, {}},
    };
    for (const Step& s : steps) {
        CDataItem* item = page_->GetDataItem2(s.from, s.index);
        CDataItem* moved = page_->MoveDataItem(item, s.area, s.order, nullptr);
        EXPECT_EQ(Heads(4), s.data) << s.what;
        EXPECT_EQ(Heads(3), s.conditions) << s.what;
        // A move that changes something puts a new object on the page. Code that holds the old
        // pointer must go on with the returned one.
        EXPECT_NE(moved, item) << s.what;
        EXPECT_TRUE(OnPage(moved)) << s.what;
    }
}

TEST_F(DataPlacementTest, CalculatedItemsFollowAMovedItemAndKeepItInTheDataArea) {
    ASSERT_NE(Open(), nullptr);
    Items items;
    // AddData puts the entry at the end of the layout's list, so the last element is the one just
    // added. These are the page's own entries, not offered originals, and can be linked as they
    // stand.
    for (const char* id : {"A", "B", "E", "F"}) {
        AddData(Layout(), id, "S.T1");
        items.push_back(static_cast<CQDELDataDetailObjectNew*>(
            Layout().GetDataList()->GetDataArray()->GetAt(Layout().GetDataList()->GetCount() - 1)));
    }
    CQDELDataDetailObjectNew *a = items[0], *b = items[1], *e = items[2], *f = items[3];
    e->SetAsExpObject();
    f->SetAsExpObject();
    // E uses B and A, and F uses A twice. Repeated uses count separately, so A reaches 1 + 2 = 3
    // and B reaches 1.
    e->AddUseDataObjects(b);
    e->AddUseDataObjects(a);
    f->AddUseDataObjects(a);
    f->AddUseDataObjects(a);
    ASSERT_EQ(a->GetIsUsedInExpression(), 3);

    // A goes from index 0 to 2 as a new object. The use lists of E and F must be turned to that
    // object at the same positions, both entries of F included, and it must take over the count of
    // 3, or the calculated items would point at the entry that was replaced.
    auto* copy = static_cast<CQDELDataDetailObjectNew*>(page_->MoveDataItem(a, 4, 2, nullptr));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(Heads(4), (std::vector<std::string>{"B head", "E head", "A head", "F head"}));
    EXPECT_EQ(e->GetAtUseDataObjects(0), b);
    EXPECT_EQ(e->GetAtUseDataObjects(1), copy);
    EXPECT_EQ(f->GetAtUseDataObjects(0), copy);
    EXPECT_EQ(f->GetAtUseDataObjects(1), copy);
    EXPECT_EQ(copy->GetIsUsedInExpression(), 3);
    EXPECT_EQ(b->GetIsUsedInExpression(), 1);

    // Its users would point at the deleted entry: the move to the conditions is refused.
    EXPECT_EQ(RaisedBy([&] { page_->MoveDataItem(copy, 3, 0, nullptr); }).code, 104);
    // The refusal comes before the item is touched: order, condition area and use lists are as
    // they were.
    EXPECT_EQ(Heads(4), (std::vector<std::string>{"B head", "E head", "A head", "F head"}));
    EXPECT_EQ(page_->GetDataItemNumber(3), 0);
    EXPECT_EQ(f->GetAtUseDataObjects(1), copy);
    // A calculated item itself moves without the layout's check.
    EXPECT_NE(page_->MoveDataItem(e, 4, 0, nullptr), nullptr);
    EXPECT_EQ(Heads(4), (std::vector<std::string>{"E head", "B head", "A head", "F head"}));
}

// A condition item with an ABC analysis and a sort moves into a data area where an item already
// carries the page's sort setting: it gives up its ABC analysis and sort kind, not its sort values.
TEST_F(DataPlacementTest, AnItemMovingInGivesUpItsSortWhenTheDataAreaHasOne) {
    for (bool sorted : {true, false}) {
        SCOPED_TRACE(sorted ? "a sorted item stands" : "no sort setting");
        ASSERT_NE(Open(), nullptr);
        CDataItem* data = page_->AddDataItem(Offered("A", "S.T1"), 4, 0, nullptr);
        if (sorted)
            data->SetSortInformation(2, 0, 0);
        // An integer column: its formats need no precision of the column.
        CDataItem* condition = page_->AddDataItem(Offered("Q", "S.T1", 2), 3, 0, nullptr);
        // Switches on the accumulation and the ABC analysis and leaves the ratio off. With the
        // sort kind 4 and head value 5 set next, the test can see which of the settings are given
        // up and which survive.
        condition->SetORFrom(1, 0, 1);
        condition->SetSortInformation(4, 5, 0);

        CDataItem* moved = nullptr;
        const Raised raised = RaisedBy([&] { moved = page_->MoveDataItem(condition, 4, 1, nullptr); });
        ASSERT_NE(moved, nullptr) << raised.code << " " << raised.message;
        int accumulate = 0, ratio = 0, abc = 0;
        moved->GetORForm(&accumulate, &ratio, &abc);
        unsigned short kind = 0, head = 0, tail = 0;
        moved->GetSortInformation(&kind, &head, &tail);
        EXPECT_NE(accumulate, 0) << "other analyses stay";
        // With a sorted item in the data area, the ABC analysis goes and the kind falls from 4 to
        // 1. Without one, both arrive unchanged, so the loss depends on the data area and not on
        // the move itself.
        EXPECT_EQ(abc != 0, !sorted);
        EXPECT_EQ(kind, sorted ? 1 : 4);
        EXPECT_EQ(head, 5) << "the sort's other values stay";
    }
}

// A text database does not aggregate under a negated condition group or an all-true or all-false
// condition; its character items count their values.
TEST_F(DataPlacementTest, TextDatabaseItemsAgainstTheConditions) {
    // The refusals concern the data area alone; the same conditions let an item into the condition
    // area. When a negation and an all-false condition are both present, the negation's text is
    // raised, so it takes precedence.
    struct Case {
        const char* what;
        bool negation;
        int trueFalse;
        int area;
        int code;
        const char* text;
    } const cases[] = {
        {"a negation, data area", true, 0, 4, 150, kNegationText},
        {"a negation, condition area", true, 0, 3, -1, ""},
        {"all true, data area", false, 1, 4, 150, kTrueFalseText},
        {"all false and a negation", true, 2, 4, 150, kNegationText},
        {"all false, condition area", false, 2, 3, -1, ""},
        {"plain conditions", false, 0, 4, -1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NE(Open(), nullptr);
        CDataItem* first = page_->AddDataItem(Offered("P", "S.T1"), 3, 0, nullptr);
        page_->AddDataItem(Offered("R", "S.T1"), 3, 0, nullptr);
        if (c.trueFalse != 0)
            first->SetCondTrueFalse(c.trueFalse);
        if (c.negation) {
            CAndOrList* tree = Layout().GetCondList()->GetAndOrListObject();
            std::vector<void*> nodes;
            std::vector<unsigned int> kinds;
            // Collects the nodes of the condition tree and joins them into one group, which can
            // then carry the negation. Two conditions are placed above so that there is something
            // to group.
            tree->GetAndOrObject(nullptr, &nodes, &kinds);
            CAndOrGroup* group = nullptr;
            tree->SetGrouping(nodes, &group);
            ASSERT_NE(group, nullptr);
            group->SetNotFlag(1);
        }
        CQDELDataDetailObjectNew* text = Offered("X", "S.T1");
        text->SetDBType(8);
        CSelectItemInfo* raw = nullptr;
        const Raised raised = RaisedBy([&] { page_->StartAddDataItem(text, c.area, 0, &raw); });
        // A started record belongs to the caller until an end call takes it. No end call follows
        // here, so the pointer is wrapped at once; after a refusal raw is still null and nothing
        // is held.
        std::unique_ptr<CSelectItemInfo> info(raw);
        EXPECT_EQ(raised.code, c.code);
        EXPECT_EQ(raised.message, c.text);
        EXPECT_FALSE(raised.onServer);
        EXPECT_EQ(info != nullptr, c.code == -1);
        // An item of the text database may stand among the conditions, so moving it over could get
        // round the check on adding. The move is therefore expected to raise 150 as well.
        if (c.area == 4 && c.code != -1) {
            CQDELDataDetailObjectNew* condition = Offered("Y", "S.T1");
            condition->SetDBType(8);
            CDataItem* placed = page_->AddDataItem(condition, 3, 0, nullptr);
            EXPECT_EQ(RaisedBy([&] { page_->StartMoveDataItem(placed, 4, 0, &raw); }).code, 150) << "the move too";
        }
    }

    // Starting the placement is enough to set the method on the offered item; no end call is
    // needed. Both items have type 7 and only the first has database type 8, so the change to 5 is
    // tied to the database and not to the column type.
    for (int area : {3, 4}) {
        ASSERT_NE(Open(), nullptr);
        CQDELDataDetailObjectNew* character = Offered("X", "S.T1", 7);
        character->SetDBType(8);
        CQDELDataDetailObjectNew* elsewhere = Offered("Z", "S.T1", 7);
        int before = -1;
        elsewhere->GetAggMethod(&before);
        CSelectItemInfo* raw = nullptr;
        page_->StartAddDataItem(character, area, 0, &raw);
        std::unique_ptr<CSelectItemInfo> info(raw);
        page_->StartAddDataItem(elsewhere, area, 0, &raw);
        std::unique_ptr<CSelectItemInfo> other(raw);
        int method = -1;
        character->GetAggMethod(&method);
        EXPECT_EQ(method, 5) << area;
        elsewhere->GetAggMethod(&method);
        EXPECT_EQ(method, before) << "another database keeps its method";
    }
}

// The layout's check of a data item of S.P9 against the entries of one grouping (view point 40,
// display ids as given) and the peer's evaluations; the add refuses with the same code.
TEST_F(DataPlacementTest, UsabilityCodesOfTheLayoutsChecks) {
    // Axis 1 is the rows, 2 the columns and 3 the conditions. Entries share view point 40, so
    // equal column ids mean the same entry and different ids mean other entries of the same
    // grouping.
    struct Entry {
        int axis;
        std::uint32_t columnId;
    };
    struct Case {
        const char* what;
        std::vector<Entry> entries;
        std::string rules;
        bool knownTable;
        int code;
    };
    // The other point records the path "/Y" of its dimension.
    const std::string fits = EvaluationRule("P9", {{{10, 1, 0, "", "/Y"}}});
    const std::string fitsBoth = EvaluationRule("P9", {{{10, 1, 0, "", "/Y"}, {40}}});
    // The evaluation names path "/X" while point 10 has "/Y". Adopting the new path would mean
    // evaluating the existing table P1 again, which the peer refuses, hence 66.
    const std::string otherPath = EvaluationRule("P9", {{{10, 1, 0, "", "/X"}}}) + RefusedEvaluationRule("P1");
    // The first two rows have the same entries and differ in the table: an item of a table the
    // page already reads passes with 0, while a new table gets 63. Code 1 is a success too,
    // reached by different entries on the rows and in the conditions. A parent named as point 99,
    // which is on no axis, gives 64.
    const Case cases[] = {
        {"a table the page reads", {{2, 1}, {2, 1}}, "", true, 0},
        {"the same entry twice on the columns", {{2, 1}, {2, 1}}, "", false, 63},
        {"the same entry on the columns and the rows", {{2, 1}, {1, 1}}, "", false, 64},
        {"the same entry twice on the rows", {{1, 1}, {1, 1}}, "", false, 65},
        {"other entries on the columns and the rows", {{2, 1}, {1, 2}}, "", false, 64},
        {"other entries on the rows and in the conditions", {{1, 1}, {3, 2}}, fitsBoth, false, 1},
        {"the evaluation refused", {}, RefusedEvaluationRule("P9"), false, 57},
        {"a parent on neither axis", {}, EvaluationRule("P9", {{{10, 1, 99, "zz"}}}), false, 64},
        {"another hierarchy that cannot be recorded again", {}, otherPath, false, 66},
        {"no grouping shared", {}, fits, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NE(Open(c.rules), nullptr);
        AddData(Layout(), "1", c.knownTable ? "S.P9" : "S.P1");
        CQDELAdminPointObjectNew* other = Put(Layout(), 1, {10, "X", 0, {{"S.P1", "x"}}});
        LUMCString path("/Y");
        other->SetPathInDimension(path);
        CQDELAdminPointObjectNew* shown[4] = {};
        // The first entry of an axis creates its control point; a second one pastes that point's
        // first column again at the end of the same list. The array is indexed by axis number, so
        // slot 0 stays empty.
        for (const Entry& e : c.entries) {
            if (shown[e.axis] == nullptr) {
                shown[e.axis] = Put(Layout(), e.axis, {40, "G", 0, {{"S.P1", "g"}}, {{e.columnId, 2}}});
            } else if (e.axis == 1) {
                Layout().GetRowList()->Paste(Layout().GetRowList()->GetCount(), ColumnsOf(shown[1])[0], shown[1]);
            } else {
                Layout().GetColumnList()->Paste(Layout().GetColumnList()->GetCount(), ColumnsOf(shown[2])[0], shown[2]);
            }
        }
        CQDELDataDetailObjectNew* item = Offered("9", "S.P9");
        // The check runs first and the add follows on the same page, so the check must leave the
        // page in a state where the add comes to the same verdict.
        EXPECT_EQ(page_->CheckCanUseData(item), c.code);
        const int added = RaisedBy([&] { page_->AddDataItem(item, 4, 0, nullptr); }).code;
        EXPECT_EQ(added, c.code <= 1 ? -1 : c.code) << "0 and 1 (after a merge) place";
    }
    EXPECT_EQ(page_->CheckCanUseData(nullptr), 57);
}

} // namespace
