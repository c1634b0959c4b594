// The drill-through and drill-across documents and their alternative drill-down forms over the
// analysis-server peer, on sessions of client kind 5 (and 3 for the refusals). The peer answers the
// server's environment (3299) besides the placing answers of the document's placing tests.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ana_answer_rules.h"
#include "answer_rules.h"
#include "catalogue_writer.h"
#include "comm_test_support.h"
#include "docdrillthrough.h"
#include "docplace_test_support.h"
#include "document/andorlist.h"
#include "objects/adminpoint.h"
#include "objects/andorgroup.h"
#include "objects/andoritem.h"
#include "session/session.h"
#include "testing/fixture_document.h"
#include "testing/peer_session.h"

namespace {

using namespace lum_document::testing;
using lumd::testing::RaisedBy;

constexpr char kOtherText[] = "failed with %1";
constexpr char kCalculatedText[] = "calculated items: ";
constexpr char kDrillFormatText[] = "bad format: %1";

// A server environment value.
std::string Env(const std::string& name, const std::string& value) {
    return lumvw::testing::AnswerRule("env" + name, 3299).Match(324, name + '\0').Answer(600).Text(324, value).str();
}

TEST(DrillCategoryLimitTest, OnlyAPositiveNumberBelowTheLargestIntegerIsTaken) {
    struct Case {
        const char* value;
        long limit;
    } const cases[] = {{"abc", 8000},
                       {"0", 8000},
                       {"-5", 8000},
                       {"2147483647", 8000},
                       {"1", 1},
                       {"12x", 12},
                       {"2147483646", 2147483646},
                       {"", 8000}};
    for (const Case& c : cases)
        EXPECT_EQ(lum_document::DrillCategoryLimit(c.value), c.limit) << c.value;
}

class DrillDocumentTest : public DocumentPlacingTest {
protected:
    DrillDocumentTest() : folder_(catalogue_.path()) {
        EXPECT_TRUE(lumc::testing::WriteCatalogue(
            catalogue_.Path("LUM45.msg"), {{62, 'I', kOtherText}, {67, 'I', kCalculatedText}, {96, 'I', kDrillFormatText}}));
    }
    // The drill call of `across`, with the outputs given before it filled with stale entries.
    CZovEdizDoc* Drill(bool across, std::vector<std::string> names, const std::string* format = nullptr) {
        points_.assign(3, reinterpret_cast<CControlPoint*>(this));
        kinds_.assign(3, -1);
        CZovEdizDoc* made = nullptr;
        if (format != nullptr)
            made = across ? doc_->CreateDrillAcrossDocEx(*format, names, &points_, &kinds_)
                          : doc_->CreateDrillThroughDocEx(*format, names, &points_, &kinds_);
        else
            made = across ? doc_->CreateDrillAcrossDoc(names, &points_, &kinds_)
                          : doc_->CreateDrillThroughDoc(names, &points_, &kinds_);
        made_.reset(made);
        return made;
    }
    // The public kinds of the top level of a document's working AND/OR list, which goes back after.
    static std::vector<unsigned int> TopKinds(CZovEdizDoc* doc) {
        std::vector<void*> objects;
        std::vector<unsigned int> kinds;
        doc->GetAndOrList()->GetAndOrObject(nullptr, &objects, &kinds);
        doc->SetAndOrList(nullptr);
        return kinds;
    }
    // A control point of the page, bound as placed ones are; `axis` 1 rows, 2 columns, 3 conditions.
    CQDELAdminPointObjectNew* Point(int axis, const Spec& spec) {
        CQDELAdminPointObjectNew* point = Make(spec, &destroyed_);
        point->SetSession(session_);
        point->SetDocument(doc_.get());
        if (axis == 1)
            Place(*Layout()->GetRowList(), point);
        else if (axis == 2)
            Place(*Layout()->GetColumnList(), point);
        else
            AddPointCondition(*Layout(), point);
        return point;
    }
    static bool OnConditions(CZovEdizDoc* doc, CControlPoint* point) {
        for (int k = 0; k < doc->GetControlPointNumber(3); ++k)
            if (doc->GetControlPoint2(3, k) == point)
                return true;
        return false;
    }
    void Conditions(int count) {
        for (int i = 0; i < count; ++i)
            AddItemCondition(*Layout(), MakeItem("C" + std::to_string(i), "S.T1", "S.T1"));
    }

    qv::testing::TempDir catalogue_;
    lumc::testing::ScopedWorkingFolder folder_;
    std::vector<CControlPoint*> points_;
    std::vector<int> kinds_;
    std::unique_ptr<CZovEdizDoc> made_;
};

TEST_F(DrillDocumentTest, ClientsOfOtherKindsAreRefusedBeforeAnythingIsMade) {
    ASSERT_NE(Open({}, 3), nullptr);
    const int before = session_->GetDocumentCount();
    const std::string bad = "%%";
    for (const auto& call : std::vector<std::function<void()>>{
             [&] { Drill(false, {"P"}); },
             [&] { Drill(true, {"P"}); },
             [&] { Drill(false, {"P"}, &bad); }, // the format is not looked at
             [&] { Drill(true, {"P"}, &bad); },
         }) {
        const auto refused = RaisedBy(call);
        EXPECT_EQ(refused.code, 129);
        EXPECT_EQ(refused.message, "");
        EXPECT_FALSE(refused.onServer);
        EXPECT_EQ(session_->GetDocumentCount(), before);
    }
}

TEST_F(DrillDocumentTest, NothingToDrillGivesACopyOfQueryTypeOne) {
    ASSERT_NE(Open({}, 5), nullptr);
    CZovEdizDoc* made = Drill(false, {});
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->GetQueryType(), 1);
    EXPECT_EQ(made->GetSession(), session_);
    EXPECT_EQ(made->GetDataItemNumber(4), 1) << "the copied data";
    EXPECT_TRUE(points_.empty());
    EXPECT_TRUE(kinds_.empty());
    const auto records = Texts(lum_document::kDocCreateDrillThroughDoc);
    ASSERT_FALSE(records.empty());
    EXPECT_EQ(records.back(), "2:(No ControlPoint)");
    EXPECT_EQ(doc_->GetQueryType(), 0) << "the source keeps its query type";
}

TEST_F(DrillDocumentTest, UnmatchedNamesLeaveTheCopiedConditionsInOneGroup) {
    for (const char* complement : {"", "yes"}) {
        SCOPED_TRACE(complement);
        ASSERT_NE(Open(Env("QD_DRILLDETAIL_COMPLEMENT", complement), 5), nullptr);
        Point(1, {kPoint, "P", 3, {{"S.T1", "a"}}});
        Conditions(2);
        CZovEdizDoc* made = Drill(false, {"Q", "R"});
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(points_, (std::vector<CControlPoint*>{nullptr, nullptr}));
        EXPECT_EQ(kinds_, (std::vector<int>{0, 0}));
        EXPECT_EQ(TopKinds(made), std::vector<unsigned int>{CAndOrList::kPublicKindGroup});
        const auto records = Texts(lum_document::kDocCreateDrillThroughDoc);
        EXPECT_NE(std::find(records.begin(), records.end(), std::string("3:QD_DRILLDETAIL_COMPLEMENT=") + complement),
                  records.end());
        EXPECT_NE(std::find(records.begin(), records.end(), "3:cpnames[1]=R"), records.end());
        EXPECT_EQ(std::count_if(records.begin(), records.end(),
                                [](const std::string& r) { return r.rfind("3:COMPLEMENT", 0) == 0; }),
                  0)
            << "only \"YES\" completes";
        made_.reset();
    }
}

// The heading of a control point here is the one of its display column: "<heading><column id>".
// On a server of version 60160000 or later the copy's own control points move to the conditions: a
// master-type one with the source's master kind of its place (1, shown by its display column of type
// 1), another with 0.
TEST_F(DrillDocumentTest, NamedRowPointsMoveToTheConditionsWithTheirMasterKinds) {
    ASSERT_NE(Open({}, 5), nullptr);
    Point(1, {71, "A", 3, {{"S.T1", "a"}}});
    Point(1, {72, "B", 1, {{"S.T1", "b"}}});
    Point(1, {73, "C", 3, {{"S.T1", "c"}}, {{1, 1}}});
    ASSERT_EQ(doc_->GetMasterKind(1, 2), 1);
    CZovEdizDoc* made = Drill(false, {"C1", "B1", "none"});
    ASSERT_NE(made, nullptr);
    ASSERT_EQ(points_.size(), 3u);
    ASSERT_NE(points_[0], nullptr);
    ASSERT_NE(points_[1], nullptr);
    EXPECT_EQ(points_[2], nullptr);
    EXPECT_EQ(kinds_, (std::vector<int>{1, 0, 0}));
    ASSERT_EQ(made->GetControlPointNumber(3), 2);
    EXPECT_TRUE(OnConditions(made, points_[0]));
    EXPECT_TRUE(OnConditions(made, points_[1]));
    for (int k = 0; k < 2; ++k)
        EXPECT_EQ(made->GetMasterKind(3, k), made->GetControlPoint2(3, k) == points_[0] ? 1 : 0)
            << "the condition shows the master it was moved with";
    EXPECT_TRUE(made->CheckPointerOnDoc(points_[0]));
    EXPECT_FALSE(doc_->CheckPointerOnDoc(points_[0])) << "the new document's own";
    EXPECT_EQ(doc_->GetControlPointNumber(1), 3) << "the source is not changed";
}

// An all-value control point, made from a data item and placed as the document places one, is of
// the dictionary's plain type (no master kinds): it moves to the conditions with master kind 0, and on
// an older server nothing is taken from the dictionary in its place.
TEST_F(DrillDocumentTest, AnAllValuePointMovesWithMasterKindZeroOnAnyServer) {
    for (const std::uint32_t version : {60159999u, 60160000u}) {
        SCOPED_TRACE(version);
        made_.reset();
        ASSERT_NE(Open(AllValueRule() + EvaluationRule("T1", {{{kAllValueView}}}), 5, version), nullptr);
        CSelectItemInfo* info = nullptr;
        doc_->StartAddControlPointDataAllValue(OfferedItem("C", "S.T1"), 1, 0, &info, 0);
        ASSERT_NE(info, nullptr);
        EXPECT_FALSE(Decide(*info));
        CControlPoint* row = doc_->EndAddControlPoint(info);
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->GetControlPointType(), 2u);
        std::string heading;
        row->GetName(doc_->GetMasterKind(1, 0), &heading);
        const std::size_t joins = logon_.BlocksAsked(kDictionaryFunc, 3205);
        CZovEdizDoc* made = Drill(false, {heading});
        ASSERT_NE(made, nullptr);
        ASSERT_NE(points_.at(0), nullptr);
        EXPECT_EQ(points_[0]->GetViewPointId(), kAllValueView);
        EXPECT_EQ(kinds_, std::vector<int>{0});
        EXPECT_TRUE(OnConditions(made, points_[0]));
        EXPECT_EQ(logon_.BlocksAsked(kDictionaryFunc, 3205), joins) << "nothing taken from the dictionary";
    }
}

TEST_F(DrillDocumentTest, DrillAcrossLooksAtTheRowsFirstAndKeepsTheQueryType) {
    ASSERT_NE(Open({}, 5), nullptr);
    Point(3, {74, "P", 3, {{"S.T1", "c"}}});
    Point(2, {76, "P", 3, {{"S.T1", "k"}}});
    Point(1, {75, "P", 3, {{"S.T1", "r"}}});
    CZovEdizDoc* made = Drill(true, {"P1"});
    ASSERT_NE(made, nullptr);
    ASSERT_NE(points_.at(0), nullptr);
    EXPECT_EQ(points_[0]->GetViewPointId(), 75u) << "the row's";
    EXPECT_TRUE(OnConditions(made, points_[0]));
    EXPECT_EQ(made->GetQueryType(), doc_->GetQueryType());
}

// A calculated data item forbids the detail query: the text names the calculated items, and the new
// document is gone.
TEST_F(DrillDocumentTest, CalculatedItemsRefuseTheDrillThroughAndTheDocumentGoes) {
    ASSERT_NE(Open({}, 5), nullptr);
    DataAt(0)->SetDocument(doc_.get());
    DataAt(0)->SetSession(session_);
    CDataItem* item = doc_->GetExpDataItem();
    ASSERT_NE(item, nullptr);
    ASSERT_EQ(item->SetExpression("DATA1*2"), 0);
    CDataItem* placed = doc_->AddExpDataItem(item);
    ASSERT_NE(placed, nullptr);
    std::string name;
    placed->GetName(&name);
    const int before = session_->GetDocumentCount();
    const auto refused = RaisedBy([&] { Drill(false, {"P"}); });
    EXPECT_EQ(refused.code, 115);
    EXPECT_EQ(refused.message, kCalculatedText + name);
    EXPECT_EQ(session_->GetDocumentCount(), before);
}

// ---- Alternative drill-down ----------------------------------------------------------------------

TEST_F(DrillDocumentTest, ARefusedFormatFailsBeforeAnyDocumentIsMade) {
    ASSERT_NE(Open({}, 5), nullptr);
    const int before = session_->GetDocumentCount();
    for (const std::string format : {"%(%)", "%%", "&%", "()"}) {
        SCOPED_TRACE(format);
        const auto refused = RaisedBy([&] { Drill(false, {"P"}, &format); });
        EXPECT_EQ(refused.code, 38);
        EXPECT_EQ(refused.message, "bad format: " + format);
        EXPECT_EQ(session_->GetDocumentCount(), before);
    }
}

TEST_F(DrillDocumentTest, AnEmptyFormatGivesThePlainDrillDocument) {
    ASSERT_NE(Open({}, 5), nullptr);
    Conditions(2);
    const std::string format;
    CZovEdizDoc* made = Drill(true, {"none"}, &format);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(TopKinds(made), std::vector<unsigned int>{CAndOrList::kPublicKindGroup});
    const auto records = Texts(lum_document::kDocCreateDrillAcrossDocEx);
    ASSERT_GE(records.size(), 3u);
    EXPECT_EQ(records[1], "1:format=");
    EXPECT_EQ(records.back(), "2:return " + lumo::testing::TracePointer(made));
}

// The copied conditions are one group and no condition item: a "%" stands for nothing.
TEST_F(DrillDocumentTest, MoreConditionsInTheFormatThanPlacedDeleteTheDocument) {
    ASSERT_NE(Open({}, 5), nullptr);
    Point(1, {kPoint, "P", 3, {{"S.T1", "a"}}});
    Conditions(1);
    const int before = session_->GetDocumentCount();
    const std::string format = "%&%";
    const auto refused = RaisedBy([&] { Drill(false, {"none"}, &format); });
    EXPECT_EQ(refused.code, 38);
    EXPECT_EQ(refused.message, "bad format: %&%");
    EXPECT_FALSE(refused.onServer);
    EXPECT_EQ(session_->GetDocumentCount(), before);
    const auto errors = Texts(lum_document::kDocCreateDrillThroughDocEx);
    EXPECT_NE(std::find(errors.begin(), errors.end(), "4:pItem.size=0, iUseCondNum=2"), errors.end());
}

// The conditions that the drill placed are the condition items; the text groups and joins them.
TEST_F(DrillDocumentTest, TheRebuiltListFollowsTheFormatOverThePlacedConditions) {
    ASSERT_NE(Open({}, 5), nullptr);
    Conditions(1);
    std::vector<std::string> names;
    for (std::uint32_t k = 0; k < 5; ++k) {
        const std::string heading(1, static_cast<char>('A' + k));
        Point(1, {81 + k, heading, 3, {{"S.T1", heading}}});
        names.push_back(heading + "1");
    }
    const std::string format = "%|(%&%)&(%|%)";
    CZovEdizDoc* made = Drill(false, names, &format);
    ASSERT_NE(made, nullptr);
    CAndOrList* list = made->GetAndOrList();
    // The copied condition's group, then the one group of the five conditions.
    std::vector<void*> top;
    std::vector<unsigned int> kinds;
    list->GetAndOrObject(nullptr, &top, &kinds);
    ASSERT_EQ(kinds, (std::vector<unsigned int>{CAndOrList::kPublicKindGroup, CAndOrList::kPublicKindGroup}));
    const auto shape = [&](void* group) {
        std::vector<void*> objects;
        std::vector<unsigned int> inner;
        list->GetAndOrObject(static_cast<CAndOrGroup*>(static_cast<CZovedizObject*>(group)), &objects, &inner);
        std::string out;
        for (std::size_t i = 0; i < objects.size(); ++i) {
            int connective = 0;
            auto* object = static_cast<CZovedizObject*>(objects[i]);
            if (inner[i] == CAndOrList::kPublicKindGroup)
                static_cast<CAndOrGroup*>(object)->GetCondAndOr(&connective);
            else
                static_cast<CAndOrItem*>(object)->GetCondAndOr(&connective);
            out += (i == 0            ? ""
                    : connective == 1 ? "&"
                                      : "|") +
                   std::string(inner[i] == CAndOrList::kPublicKindGroup ? "g" : "c");
        }
        return out;
    };
    EXPECT_EQ(shape(top[1]), "c|g&g");
    made->SetAndOrList(nullptr);
}

// ---- The lists ------------------------------------------------------------------------------------

constexpr char kNoDataText[] = "no data item";
constexpr char kNoTargetText[] = "no target data item";
constexpr char kTablesText[] = "more than one table";
constexpr char kCalculatedOnlyText[] = "only calculated items";
constexpr char kNoTableText[] = "no group holds the table";
constexpr char kBusyText[] = "the session is busy";

// The one display column of view point `viewPoint` (1301), "<heading>1": the column of master kind 0 of
// a plain control point of the dictionary (attribute 1), or of a time template (attribute 0).
std::string DisplayColumn(std::uint32_t viewPoint, const std::string& heading, std::uint32_t attribute) {
    lumvw::testing::AnswerRule rule("columns " + heading, 1301);
    rule.Match(324, lumvw::testing::Le32(viewPoint));
    rule.Block(392).U32(324, 1).U32(328, 0).U32(332, attribute).I16(336, 9).FText(338, 54, heading + "1");
    return rule.str();
}

// Routes from DREXWDB.R4001 to view point `viewPoint` (3209): two to choose from, and the first alone
// once it is chosen. Without parents the choice of the route is the only one of the placing.
std::string TwoRoutes(std::uint32_t viewPoint, const std::string& heading, std::uint32_t attribute = 1) {
    using lumvw::testing::Field;
    const std::vector<std::string> all{"R4001/" + heading, "R4001/CITY/" + heading};
    std::string out;
    for (const bool chosen : {true, false}) {
        lumvw::testing::AnswerRule routes((chosen ? "chosen route " : "two routes ") + heading, kRouteOp);
        routes.Match(324, Field("DREXWDB", 40) + Field("R4001", 40));
        if (chosen)
            routes.Match(404, Field(all.front(), 80));
        routes.Match(484, lumvw::testing::Le32(viewPoint));
        std::string bytes;
        const std::size_t count = chosen ? 1 : all.size();
        for (std::size_t k = 0; k < count; ++k)
            bytes += Field(all[k], 80) + std::string(40 + 40 + 260 + 40 + 40 + 52, '\0');
        const auto n = static_cast<std::int16_t>(count);
        routes.Block(static_cast<std::uint32_t>(328 + bytes.size()))
            .I16(40, 0)
            .I16(34, n)
            .I16(38, 552)
            .I16(312, n)
            .U32(324, static_cast<std::uint32_t>(n))
            .Bytes(328, bytes);
        out += routes.str();
    }
    return out + NoParents() + DisplayColumn(viewPoint, heading, attribute) +
           EvaluationRule("R4001", {{{30}, {71}, {72}, {301}, {kPoint}}});
}

class DrillListTest : public lumo::testing::TracedTest {
protected:
    DrillListTest() : folder_(catalogue_.path()) {
        EXPECT_TRUE(lumc::testing::WriteCatalogue(catalogue_.Path("LUM45.msg"), {{62, 'I', kOtherText},
                                                                                 {77, 'I', kNoDataText},
                                                                                 {84, 'I', kCalculatedOnlyText},
                                                                                 {83, 'I', kNoTableText},
                                                                                 {65, 'I', kBusyText},
                                                                                 {75, 'I', "more than %1 categories"},
                                                                                 {78, 'I', "choose a route:"},
                                                                                 {87, 'I', "no route for %1"},
                                                                                 {92, 'I', kNoTargetText},
                                                                                 {93, 'I', kTablesText}}));
    }
    ~DrillListTest() override { f_.Document().SetSession(nullptr); }
    CZovEdizDoc& Bind(int kind, const std::string& rules = {}, std::uint32_t version = 80000000) {
        made_.reset();
        std::string path = LUMVW_ROAD_FIXTURE;
        path.replace(path.rfind('/') + 1, std::string::npos, "groups.fixture");
        session_ = logon_.Open(version, rules + qv::testing::ReadFile(path), kind);
        f_.Document().SetSession(session_);
        return f_.Document();
    }
    // Whether a record of the drill-through (or of `function`) carries `text`.
    bool Traced(const std::string& text, unsigned function = lum_document::kDocCreateDrillThroughDoc) const {
        for (const auto& r : Records({function}))
            if (r.text == text)
                return true;
        return false;
    }
    std::size_t Joins() const { return logon_.BlocksAsked(0x99999999, 3205); }
    static std::string DataItemId(CDataItem* item) {
        LUMCString id;
        static_cast<CQDELDataDetailObjectNew*>(item)->GetID(id);
        return static_cast<const char*>(id);
    }
    static std::vector<std::string> Headings(const std::vector<CControlPoint*>& points) {
        std::vector<std::string> out;
        for (CControlPoint* point : points)
            out.push_back(static_cast<const char*>(static_cast<CQDELAdminPointObjectNew*>(point)->GetHead()));
        return out;
    }

    // A control point of the page bound to the session, on the rows (1) or the conditions (3).
    CQDELAdminPointObjectNew* Point(int axis, const Spec& spec) {
        CQDELAdminPointObjectNew* point = Make(spec, &destroyed_);
        point->SetSession(session_);
        point->SetDocument(&f_.Document());
        if (axis == 1)
            Place(*f_.Layout().GetRowList(), point);
        else
            AddPointCondition(f_.Layout(), point);
        return point;
    }
    // The drill call of `across` on the page, which reads DREXWDB.R4001; the new document is kept.
    CZovEdizDoc* Drill(bool across, std::vector<std::string> names) {
        CZovEdizDoc& doc = f_.Document();
        made_.reset(across ? doc.CreateDrillAcrossDoc(names, &points_, &kinds_)
                           : doc.CreateDrillThroughDoc(names, &points_, &kinds_));
        return made_.get();
    }
    static bool OnConditions(CZovEdizDoc* doc, CControlPoint* point) {
        for (int k = 0; k < doc->GetControlPointNumber(3); ++k)
            if (doc->GetControlPoint2(3, k) == point)
                return true;
        return false;
    }
    std::vector<std::string> Requests(std::uint16_t op, std::size_t at) const {
        std::vector<std::string> out;
        for (const auto& r : logon_.StartedPeer()->log().Of(serverpeer::RecordKind::kBlock))
            if (r.func == kDictionaryFunc && r.op == op)
                out.push_back(std::to_string(FieldU32(r.bytes, at)));
        return out;
    }

    qv::testing::TempDir catalogue_;
    lumc::testing::ScopedWorkingFolder folder_;
    lumd::testing::PeerSession logon_;
    int destroyed_ = 0; // counts the columns the document deletes: it outlives the document
    FixtureDocument f_;
    CZovEdizSession* session_ = nullptr;
    std::vector<CControlPoint*> points_;
    std::vector<int> kinds_;
    std::unique_ptr<CZovEdizDoc> made_;
};

// The control points joined to the page's table, each with those below it; the second call is served
// from the cache until the document's control point list is handed out again.
TEST_F(DrillListTest, TheAvailableControlPointsAreAskedOnceUntilTheListIsHandedOut) {
    CZovEdizDoc& doc = Bind(5);
    ASSERT_NE(session_, nullptr);
    std::vector<CControlPoint*> points{nullptr};
    const auto none = RaisedBy([&] { doc.GetAvailableCPList(&points, true); });
    EXPECT_EQ(none.code, 112);
    EXPECT_EQ(none.message, kNoDataText);

    f_.Data("AMOUNT", "DREXWDB.R4001", "DREXWDB.R4001");
    doc.GetAvailableCPList(&points, false);
    // The road groups join REGION, with CITY below it, to the table.
    const std::vector<std::string> headings = Headings(points);
    EXPECT_EQ(headings, (std::vector<std::string>{"REGION", "CITY"}));
    const std::size_t joins = Joins();
    EXPECT_GE(joins, 1u);

    std::vector<CControlPoint*> again{nullptr, nullptr};
    doc.GetAvailableCPList(&again, false);
    EXPECT_EQ(again, points);
    EXPECT_EQ(Joins(), joins) << "served from the cache";
    const auto exits = Records({lum_document::kDocGetAvailableCPList});
    ASSERT_FALSE(exits.empty());
    EXPECT_EQ(exits.back().text, "return m_cplist");

    doc.GetControlPointList();
    doc.GetAvailableCPList(&again, true);
    EXPECT_EQ(Joins(), joins + 1) << "asked again";
    EXPECT_EQ(Headings(again), headings) << "the first list's objects went with the refill";
}

TEST_F(DrillListTest, TheTargetTableListRefusesPagesWithoutOneTable) {
    for (int kind : {3, 5}) {
        SCOPED_TRACE(kind);
        f_.Layout().GetDataList()->DeleteContents();
        CZovEdizDoc& doc = Bind(kind);
        ASSERT_NE(session_, nullptr);
        std::vector<CDataItem*> items{nullptr};
        const auto none = RaisedBy([&] { doc.GetTargetTableDIList(&items); });
        EXPECT_EQ(none.code, 112);
        EXPECT_EQ(none.message, kind == 5 ? kNoTargetText : "");
        EXPECT_FALSE(none.onServer);

        f_.Data("AMOUNT", "DREXWDB.R4001", "DREXWDB.R4001");
        f_.Data("COUNT", "DREXWDB.R4002", "DREXWDB.R4002");
        const auto two = RaisedBy([&] { doc.GetTargetTableDIList(&items); });
        EXPECT_EQ(two.code, 112);
        EXPECT_EQ(two.message, kind == 5 ? kTablesText : "");
        doc.SetSession(nullptr);
    }
}

// "YES" completes a name that is not on the rows from the control points the dictionary joins to the
// page's table; the server's refusal of its routes comes back with the server's message and the text
// of the name being placed, and the new document is gone.
TEST_F(DrillListTest, CompletingTakesAMissingNameFromTheAvailableList) {
    lumvw::testing::AnswerRule routes("routes refused", 1301);
    routes.Answer(400).ServerError(8, "LUM0008E", "no routes");
    CZovEdizDoc& doc = Bind(5, Env("QD_DRILLDETAIL_COMPLEMENT", "YES") + routes.str());
    ASSERT_NE(session_, nullptr);
    f_.Data("AMOUNT", "DREXWDB.R4001", "DREXWDB.R4001");
    const int before = session_->GetDocumentCount();
    std::vector<std::string> names{"none", "REGION"};
    std::vector<CControlPoint*> points;
    std::vector<int> kinds;
    const auto refused = RaisedBy([&] { delete doc.CreateDrillThroughDoc(names, &points, &kinds); });
    EXPECT_EQ(refused.code, 59);
    EXPECT_TRUE(refused.onServer);
    EXPECT_EQ(refused.message, std::string(session_->GetServerMessage()) + " : no route for REGION");
    EXPECT_EQ(session_->GetDocumentCount(), before);
    EXPECT_TRUE(Traced("QD_DRILLDETAIL_COMPLEMENT=YES"));
    EXPECT_TRUE(Traced("COMPLEMENT cpnames[1]=REGION"));
    EXPECT_TRUE(Traced("COMPLEMENT cpnames[0]=none")) << "written for every name not on the rows";
}

// An older server gets a fresh control point from the dictionary, whose routes come from the grouping
// ids of the one it stands for: without one for the page's table the call fails and the document goes.
TEST_F(DrillListTest, AnOlderServerWithoutAGroupingIdForTheTableGivesOne) {
    CZovEdizDoc& doc = Bind(5, TwoRoutes(301, "REGION"), 60159999);
    ASSERT_NE(session_, nullptr);
    f_.Data("AMOUNT", "DREXWDB.R4001", "DREXWDB.R4001");
    Point(1, {301, "REGION", 3});
    const int before = session_->GetDocumentCount();
    std::vector<std::string> names{"REGION1"};
    std::vector<CControlPoint*> points;
    std::vector<int> kinds;
    const auto refused = RaisedBy([&] { delete doc.CreateDrillThroughDoc(names, &points, &kinds); });
    EXPECT_EQ(refused.code, 1);
    EXPECT_EQ(refused.message, "failed with 0");
    EXPECT_FALSE(refused.onServer);
    EXPECT_EQ(session_->GetDocumentCount(), before);
    EXPECT_TRUE(Traced("NO ROUTE INFO"));
    EXPECT_TRUE(Traced("QD_MAX_CATE_NUM="));
}

// ---- Dictionary answers of the list cases ---------------------------------------------------------

using lumvw::testing::Field;
using lumvw::testing::Le32;

struct Joined {
    std::uint32_t viewPoint;
    std::string name;
    std::uint32_t serverType; // 1 plain, 7 time point, 74 time template
};

// The control points joined to the page's tables (3205), all on the top level.
std::string JoinedPoints(const std::vector<Joined>& points) {
    lumvw::testing::AnswerRule rule("joined points", 3205);
    std::string bytes;
    for (const Joined& p : points)
        bytes += Le32(0) + Le32(2) + Le32(0) + Le32(1) + Le32(p.viewPoint) + Field(p.name, 52) + Le32(1) + Le32(1) +
                 Le32(p.serverType) + Le32(0) + Le32(p.viewPoint) + Le32(0);
    const auto n = static_cast<std::int16_t>(points.size());
    rule.Block(static_cast<std::uint32_t>(328 + bytes.size()))
        .I16(34, 0)
        .I16(38, 96)
        .I16(312, n)
        .U32(324, static_cast<std::uint32_t>(n))
        .Bytes(328, bytes);
    return rule.str();
}

struct Group {
    std::uint32_t id;
    std::string name;
    std::vector<std::pair<std::string, std::string>> items; // item id, table of schema GRPDB
};

// The whole data-item list of the dictionary (3267): the groups, each with its items (3244).
std::string DictionaryGroups(const std::vector<Group>& groups) {
    lumvw::testing::AnswerRule whole("whole list", 3267);
    std::vector<std::string> records;
    for (const Group& g : groups) {
        const auto width = static_cast<std::uint32_t>(g.name.size() + 1);
        records.push_back(Le32(g.id) + Le32(8) + Le32(8) + Le32(width) + Field("T", 8) + Field("S", 8) +
                          Field(g.name, width));
    }
    lumvw::testing::CursorAnswer(whole, {{records}}, 0, 340);
    std::string out = whole.str();
    for (const Group& g : groups) {
        lumvw::testing::AnswerRule rule("group " + g.name, 3244);
        rule.Match(328, Le32(g.id));
        std::string bytes;
        std::uint32_t number = g.id * 10;
        for (const auto& [item, table] : g.items) {
            const std::string record =
                Le32(++number) + Field(item, 40) + Field(table, 40) + Field("GRPDB", 40) + Field(item + " heading", 52);
            bytes += record + std::string(748 - record.size(), '\0');
        }
        const auto n = static_cast<std::int16_t>(g.items.size());
        rule.Block(static_cast<std::uint32_t>(324 + bytes.size()))
            .I16(34, n)
            .I16(38, 748)
            .I16(312, n)
            .Bytes(324, bytes);
        out += rule.str();
    }
    return out;
}

// With includeTime false the list still holds the time point and the time template.
TEST_F(DrillListTest, TheAvailableListHoldsTimeControlPointsWhateverWasAsked) {
    CZovEdizDoc& doc = Bind(5, JoinedPoints({{501, "PLAIN", 1}, {502, "DAY", 7}, {503, "HALF", 74}}));
    ASSERT_NE(session_, nullptr);
    f_.Data("AMOUNT", "DREXWDB.R4001", "DREXWDB.R4001");
    std::vector<CControlPoint*> points;
    doc.GetAvailableCPList(&points, false);
    EXPECT_EQ(Headings(points), (std::vector<std::string>{"PLAIN", "DAY", "HALF"}));
    ASSERT_EQ(points.size(), 3u);
    EXPECT_EQ(points[1]->GetControlPointType(), 5u);
    EXPECT_EQ(points[2]->GetControlPointType(), 6u);
    const auto records = Records({lum_document::kDocGetAvailableCPList});
    ASSERT_FALSE(records.empty());
    EXPECT_EQ(records[1].text, "list=" + lumo::testing::TracePointer(&points) + ", bIncTime=0");
}

// The group of the reference item's name ("SHOP GROUP" in the road dictionary) is taken when its first
// item is of the page's table, even behind another group that holds the table; otherwise the first
// group of any name that holds an item of the table.
TEST_F(DrillListTest, TheTargetTableGroupIsFoundByNameFirstThenByAnyItem) {
    const Group stock{805, "Stock", {{"LEVEL", "T"}, {"ORDERED", "ORDERS"}}};
    const Group named{806, "SHOP GROUP", {{"AMOUNT", "ORDERS"}, {"RANK", "T"}}};
    const Group namedElsewhere{807, "SHOP GROUP", {{"LOST", "T"}, {"SOLD", "ORDERS"}}};
    struct Case {
        std::vector<Group> groups;
        std::vector<std::string> items; // of the list, in order
        std::string trace;
    } const cases[] = {
        {{stock, named}, {"AMOUNT", "RANK"}, "1st-try:tableid=GRPDB.ORDERS group=SHOP GROUP"},
        {{namedElsewhere, stock}, {"LOST", "SOLD"}, "2nd-try:tableid=GRPDB.ORDERS group=SHOP GROUP"},
        {{stock, namedElsewhere}, {"LEVEL", "ORDERED"}, "2nd-try:tableid=GRPDB.ORDERS group=Stock"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.trace);
        f_.Layout().GetDataList()->DeleteContents();
        CZovEdizDoc& doc = Bind(5, DictionaryGroups(c.groups));
        ASSERT_NE(session_, nullptr);
        f_.Data("AMOUNT", "GRPDB.ORDERS", "GRPDB.ORDERS")->SetSession(session_);
        std::vector<CDataItem*> items{nullptr};
        doc.GetTargetTableDIList(&items);
        std::vector<std::string> ids;
        for (CDataItem* item : items)
            ids.push_back(DataItemId(item));
        EXPECT_EQ(ids, c.items);
        std::vector<std::string> texts;
        for (const auto& r : Records({lum_document::kDocGetTargetTableDIList}))
            texts.push_back(r.text);
        EXPECT_NE(std::find(texts.begin(), texts.end(), c.trace), texts.end()) << ::testing::PrintToString(texts);
        doc.SetSession(nullptr);
    }
}

TEST_F(DrillListTest, NoGroupHoldingTheTableIsRefused) {
    CZovEdizDoc& doc = Bind(5, DictionaryGroups({{805, "SHOP GROUP", {{"LEVEL", "T"}}}}));
    ASSERT_NE(session_, nullptr);
    f_.Data("AMOUNT", "GRPDB.ORDERS", "GRPDB.ORDERS")->SetSession(session_);
    std::vector<CDataItem*> items{nullptr};
    const auto refused = RaisedBy([&] { doc.GetTargetTableDIList(&items); });
    EXPECT_EQ(refused.code, 49);
    EXPECT_EQ(refused.message, kNoTableText);
    EXPECT_FALSE(refused.onServer);
    EXPECT_TRUE(items.empty());
}

// The category list of a control point (910, 912, 911): `count` categories.
std::string CategoryRules(std::uint32_t count) {
    lumvw::testing::AnswerRule open("categories open", 910);
    open.Answer(332).U32(324, 61).U32(328, count);
    lumvw::testing::AnswerRule values("category values", 912);
    std::string records;
    for (std::uint32_t k = 1; k <= count; ++k)
        records += Le32(k) + Le32(0) + Field("C" + std::to_string(k), 100);
    values.Block(static_cast<std::uint32_t>(340 + records.size()))
        .I16(312, static_cast<std::int16_t>(count))
        .Bytes(340, records);
    lumvw::testing::AnswerRule close("categories close", 911);
    close.Block(324);
    return open.str() + values.str() + close.str();
}

// A time template (public type 6) stands on an older server for view point 71: the dictionary's
// control point of that view point takes its place, with the route of the table's grouping id.
TEST_F(DrillListTest, AnOlderServerTakesViewPointSeventyOneForATimeTemplate) {
    Bind(5, JoinedPoints({{72, "HALF", 74}, {71, "TEMPLATE", 74}}) + TwoRoutes(71, "TT", 0), 60159999);
    ASSERT_NE(session_, nullptr);
    f_.Data("AMOUNT", "DREXWDB.R4001", "DREXWDB.R4001");
    CQDELAdminPointObjectNew* row = Point(1, {72, "TT", 11, {{"DREXWDB.R4001", "R4001/TT"}}});
    ASSERT_EQ(row->GetControlPointType(), 6u);
    const auto raised = RaisedBy([&] { Drill(false, {"TT1"}); });
    ASSERT_EQ(raised.code, -1) << "none raised: " << raised.message;
    CZovEdizDoc* made = made_.get();
    ASSERT_NE(made, nullptr);
    ASSERT_NE(points_.at(0), nullptr);
    EXPECT_EQ(points_[0]->GetViewPointId(), 71u);
    EXPECT_EQ(kinds_, std::vector<int>{0});
    EXPECT_TRUE(OnConditions(made, points_[0]));
    const std::vector<std::string> asked = Requests(kRouteOp, 484);
    ASSERT_FALSE(asked.empty());
    EXPECT_EQ(asked, std::vector<std::string>(asked.size(), "71")) << "the routes of view point 71 alone";
}

// On an older server the fresh control point reads its categories up to "QD_MAX_CATE_NUM": more than
// that many is refused with the limit in the text, and the new document goes.
TEST_F(DrillListTest, AnOlderServerReadsCategoriesUpToTheServersLimit) {
    for (const char* limit : {"1", "2"}) {
        SCOPED_TRACE(limit);
        Bind(5, Env("QD_MAX_CATE_NUM", limit) + TwoRoutes(301, "REGION") + CategoryRules(2), 60159999);
        ASSERT_NE(session_, nullptr);
        f_.Data("AMOUNT", "DREXWDB.R4001", "DREXWDB.R4001");
        Point(1, {301, "REGION", 1, {{"DREXWDB.R4001", "R4001/REGION"}}});
        const int before = session_->GetDocumentCount();
        const auto raised = RaisedBy([&] { Drill(false, {"REGION1"}); });
        EXPECT_EQ(Requests(910, 324), std::vector<std::string>{std::to_string(std::atoi(limit) + 1)})
            << "the limit goes to the server";
        EXPECT_TRUE(Traced(std::string("QD_MAX_CATE_NUM=") + limit));
        if (limit[0] == '1') {
            EXPECT_EQ(raised.code, 22);
            EXPECT_EQ(raised.message, "more than 1 categories");
            EXPECT_FALSE(raised.onServer);
            EXPECT_EQ(session_->GetDocumentCount(), before);
        } else {
            EXPECT_EQ(raised.code, -1) << "none raised: " << raised.message;
            ASSERT_NE(made_, nullptr);
            ASSERT_NE(points_.at(0), nullptr);
            EXPECT_EQ(points_[0]->GetViewPointId(), 301u);
            EXPECT_TRUE(OnConditions(made_.get(), points_[0]));
        }
        f_.Layout().GetRowList()->DeleteContents();
        f_.Layout().GetDataList()->DeleteContents();
        f_.Document().SetSession(nullptr);
    }
}

// Drill-across on a newer server takes a fresh control point from the dictionary for a name found on
// the conditions and for one of public type 8; only the second reads categories.
TEST_F(DrillListTest, DrillAcrossTakesConditionsAndTypeEightFromTheDictionary) {
    struct Case {
        int axis;
        unsigned short type;
        bool categories;
    } const cases[] = {{3, 1, false}, {1, 12, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        CZovEdizDoc& doc = Bind(5, TwoRoutes(301, "REGION") + CategoryRules(2), 60160000);
        ASSERT_NE(session_, nullptr);
        f_.Data("AMOUNT", "DREXWDB.R4001", "DREXWDB.R4001");
        CQDELAdminPointObjectNew* found = Point(c.axis, {301, "REGION", c.type, {{"DREXWDB.R4001", "R4001/REGION"}}});
        const auto raised = RaisedBy([&] { Drill(true, {"REGION1"}); });
        ASSERT_EQ(raised.code, -1) << "none raised: " << raised.message;
        CZovEdizDoc* made = made_.get();
        ASSERT_NE(made, nullptr);
        ASSERT_NE(points_.at(0), nullptr);
        EXPECT_EQ(points_[0]->GetViewPointId(), 301u);
        EXPECT_NE(points_[0]->GetControlPointType(), found->GetControlPointType()) << "the dictionary's own";
        EXPECT_TRUE(OnConditions(made, points_[0]));
        EXPECT_GE(Joins(), 1u);
        EXPECT_EQ(logon_.BlocksAsked(kDictionaryFunc, 910), c.categories ? 1u : 0u);
        const auto notRead = Records({lum_document::kDocCreateDrillAcrossDoc});
        EXPECT_EQ(std::count_if(notRead.begin(), notRead.end(),
                                [](const auto& r) { return r.text == "NOT READ CATEGORYS2"; }),
                  1)
            << "the first case's only";
        made_.reset();
        f_.Layout().GetCondList()->DeleteContents();
        f_.Layout().GetRowList()->DeleteContents();
        f_.Layout().GetDataList()->DeleteContents();
        doc.SetSession(nullptr);
    }
}

// A placement that leaves a route to choose refuses with its own text, which reaches the caller alone.
TEST_F(DrillListTest, APlacementsOwnRefusalReachesTheCallerAlone) {
    CZovEdizDoc& doc = Bind(5, Env("QD_DRILLDETAIL_COMPLEMENT", "YES") + TwoRoutes(301, "REGION"));
    ASSERT_NE(session_, nullptr);
    f_.Data("AMOUNT", "DREXWDB.R4001", "DREXWDB.R4001");
    const int before = session_->GetDocumentCount();
    const auto refused = RaisedBy([&] { Drill(false, {"REGION"}); });
    EXPECT_EQ(refused.code, 112);
    EXPECT_EQ(refused.message, "choose a route:REGION");
    EXPECT_FALSE(refused.onServer);
    EXPECT_EQ(session_->GetDocumentCount(), before);
    doc.SetSession(nullptr);
}

// A session busy with a long call refuses the lists the drill calls read: the text says so.
TEST_F(DrillListTest, ABusySessionIsReportedAsBusy) {
    CZovEdizDoc& doc = Bind(5, Env("QD_DRILLDETAIL_COMPLEMENT", "YES"));
    ASSERT_NE(session_, nullptr);
    f_.Data("AMOUNT", "DREXWDB.R4001", "DREXWDB.R4001")->SetSession(session_);
    ASSERT_EQ(session_->EnterThread(), 1);
    std::vector<CControlPoint*> points;
    std::vector<CDataItem*> items;
    for (const auto& call : std::vector<std::function<void()>>{
             [&] { Drill(false, {"REGION"}); },
             [&] { doc.GetAvailableCPList(&points, true); },
             [&] { doc.GetTargetTableDIList(&items); },
         }) {
        const auto refused = RaisedBy(call);
        EXPECT_EQ(refused.code, 81);
        EXPECT_EQ(refused.message, kBusyText);
    }
    session_->ExitThread();
}

// A page whose data items are all calculated reports no parent table: nothing to look for, and no
// first table is read from an empty list.
TEST_F(DrillListTest, ATargetTableOfCalculatedItemsAloneIsRefused) {
    CZovEdizDoc& doc = Bind(5);
    ASSERT_NE(session_, nullptr);
    CQDELDataDetailObjectNew* item = f_.Data("RATE", "DREXWDB.R4001", "DREXWDB.R4001");
    item->SetForm(285);
    ASSERT_TRUE(item->IsExpDataItem());
    std::vector<CDataItem*> items{nullptr};
    const auto refused = RaisedBy([&] { doc.GetTargetTableDIList(&items); });
    EXPECT_EQ(refused.code, 49);
    EXPECT_EQ(refused.message, kCalculatedOnlyText);
    EXPECT_FALSE(refused.onServer);
    EXPECT_TRUE(items.empty());
}

} // namespace
