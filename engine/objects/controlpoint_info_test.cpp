// What the server dictionary says about a control point, read by real control point objects bound to
// a session logged on to the analysis-server peer: the description kept in the point's record with
// its related control points, the entry, the column headings, schema and table, the database kind,
// the all-value column, the failures and refusals, the trace records, and the split of date texts.
// The peer's log is the transcript of the dictionary requests (no request may go unanswered).
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "controlpoint_internal.h"
#include "objects/adminpoint.h"
#include "objects/controlpoint.h"
#include "objects/controlpointinfo.h"
#include "objects_test_support.h"
#include "session/session.h"
#include "testing/answer_rules.h"
#include "testing/peer_session.h"

namespace {

using lumo::testing::Raised;
using lumo::testing::RaisedBy;
using lumo::testing::TracePointer;
using lumvw::testing::AnswerRule;
using lumvw::testing::Field;
using lumvw::testing::Le32;

// Request numbers that the answer rules match and the peer's log is searched for. The description
// uses the first one for ordinary control points and the second for the all-value column.
constexpr uint16_t kSegColDescOp = 1312;
constexpr uint16_t kColViewDescOp = 3254;
constexpr uint16_t kEntryDescOp = 1106;
constexpr uint16_t kSumObjDescOp = 1205;
// This request and the data-record request follow each item description that succeeds; after a
// failed one they are not sent, which the expected sequences below rely on.
constexpr uint16_t kGroupDescOp = 1601;
constexpr uint16_t kDataRecordOp = 2001;
constexpr uint16_t kSchemaDescExOp = 307;
constexpr uint16_t kTableDescOp = 405;

// Trace function numbers of the methods under test, used to pick their records out of the trace.
constexpr unsigned kInformation = 3046;
constexpr unsigned kGroupInformation = 3047;
constexpr unsigned kCodeInformation = 3048;
constexpr unsigned kLabelInformation = 3049;
constexpr unsigned kSortKeyInformation = 3050;
constexpr unsigned kSchemaInformation = 3051;
constexpr unsigned kTableInformation = 3052;
constexpr unsigned kDBType = 3074;

constexpr uint32_t kApril2008 = 1207051200;    // 2008-04-01 12:00 UTC: 1 April from UTC-12 to UTC+11
constexpr uint32_t kNovember2023 = 1700049600; // 2023-11-15 12:00 UTC
constexpr uint32_t kArea = 41;                 // the control point of most cases
constexpr uint32_t kAllValue = 30;             // the all-value column

// A control-point description as the dictionary sends it.
struct Description {
    std::string name = "Area";
    std::string comment = "Areas of the chain";
    uint32_t firstTime = kApril2008;
    // A time of 0 means no date: the three parts of the second date are then expected as 0.
    uint32_t secondTime = 0;
    std::string text = "A.AREA_ID";
    uint32_t code = 2;
    uint32_t columnType = 2; // dictionary type 3, control-point type 1
    uint32_t kind = 1;
    std::string schema = "S";
    std::string table = "AREA";
    std::string codeColumn = "AREA_ID";
    std::string labelColumn = "AREA_NAME";
    std::string sortKeyColumn = "AREA_ORDER";
    // Order code 1 is handed out as order 2; SortOrderOfEachOrderCode covers the other codes.
    uint32_t orderCode = 1;
    uint32_t relatedId1 = 0;
    // With an empty name no related point is made, whatever the id beside it says.
    std::string relatedName1;
    uint32_t relatedId2 = 0;
    std::string relatedName2;
};

// The description of control point `id` (1312), or of the all-value column of S.T column COL (3254),
// whose fields from the schema on lie 40 bytes lower.
std::string DescriptionRule(const std::string& name, uint32_t id, const Description& d) {
    // The id alone decides the layout: 30 gets the all-value request and answer, any other id the
    // ordinary ones.
    const bool allValue = id == kAllValue;
    AnswerRule rule(name, allValue ? kColViewDescOp : kSegColDescOp);
    if (allValue)
        rule.Match(324, Le32(id) + Field("S", 40) + Field("T", 40) + Field("COL", 80));
    else
        rule.Match(324, Le32(id));
    // Length of the answer block, which ends right after the second related name: 1004 + 60 + 52 =
    // 1116 for the all-value column and 1132 + 60 + 52 = 1244 otherwise. A field moved or added
    // behind it needs a new length.
    const size_t end = allValue ? 1116 : 1244;
    rule.Answer(static_cast<uint32_t>(end))
        .FText(324, 52, d.name)
        .FText(376, 260, d.comment)
        .U32(636, d.firstTime)
        .U32(640, d.secondTime)
        .FText(644, 52, d.text)
        .U32(696, d.code)
        .U32(700, d.columnType)
        .U32(756, d.kind)
        .FText(760, 40, d.schema)
        .FText(800, 40, d.table)
        .FText(840, 40, d.codeColumn)
        .FText(880, 40, d.labelColumn);
    // Up to the label column both answers share their offsets. In the all-value answer the sort
    // key and the order code lie 40 bytes lower and the related points 128 bytes lower.
    const size_t sortKeyAt = allValue ? 960 : 1000;
    const size_t codeAt = allValue ? 1000 : 1040;
    const size_t relatedAt = allValue ? 1004 : 1132;
    return rule.FText(sortKeyAt, 40, d.sortKeyColumn)
        .U32(codeAt, d.orderCode)
        .U32(relatedAt, d.relatedId1)
        .FText(relatedAt + 4, 52, d.relatedName1)
        .U32(relatedAt + 56, d.relatedId2)
        .FText(relatedAt + 60, 52, d.relatedName2)
        .str();
}

// A failed request of `op` whose first block holds `match` at 324, with or without a message.
std::string FailedRule(const std::string& name, uint16_t op, const std::string& match, const char* id = "",
                       const char* text = "") {
    // With the default empty id and text the request fails without leaving a message, which is how
    // the tests tell a failure with a server text from one without.
    return AnswerRule(name, op).Match(324, match).Answer(400).ServerError(16, id, text).str();
}

// The dictionary entry of control point `id` (kind 2).
std::string EntryRule(const std::string& name, uint32_t id, uint32_t code, const std::string& entryName,
                      uint32_t firstTime, uint32_t secondTime) {
    // Matches kind and id together, so the entry of one control point does not answer for another.
    // The code is the raw kind from the dictionary, which may be a value the method does not pass
    // on.
    return AnswerRule(name, kEntryDescOp)
        .Match(324, Le32(2) + Le32(id))
        .Answer(700)
        .U32(324, code)
        .FText(328, 52, entryName)
        .FText(380, 260, "entry comment")
        .U32(640, firstTime)
        .U32(644, secondTime)
        .Text(648, "entry text")
        .str();
}

// The entry of any other control point: a plain one without dates.
std::string AnyEntryRule() {
    // Matches on the kind alone and so would also fit the requests meant for an EntryRule. The
    // tests therefore place it after the rules for particular points.
    return AnswerRule("anyentry", kEntryDescOp)
        .Match(324, Le32(2))
        .Answer(700)
        .U32(324, 1)
        .FText(328, 52, "ENTRY")
        .str();
}

// The description of data item `column` (1205); its group and record are the road's.
std::string ItemRule(const std::string& name, const std::string& column, const std::string& heading,
                     const std::string& comment) {
    // The column name is matched at offset 404 of the request, the same place from which
    // UnnamedColumnsAreNotAskedFor reads back the names that were asked for.
    return AnswerRule(name, kSumObjDescOp)
        .Match(404, Field(column, 40))
        .Answer(780)
        .FText(324, 52, heading)
        .FText(376, 260, comment)
        .U32(668, 2)
        .str();
}
std::string FailedItemRule(const std::string& name, const std::string& column) {
    // Fails with a message on purpose: the heading falls back to the column name without an
    // exception, and the text stays behind in the session, which FailedDescription needs.
    return AnswerRule(name, kSumObjDescOp)
        .Match(404, Field(column, 40))
        .Answer(400)
        .ServerError(16, "LUM00016E", "no such item " + column)
        .str();
}

// Schema `schema` in full (307) with its second name and database kind.
std::string SchemaRule(const std::string& name, const std::string& schema, const std::string& second, uint32_t kind) {
    // A second name makes the column methods report "S(S2)"; an empty one leaves the schema name
    // alone. The kind at offset 1012 is what GetDBType ends up with.
    return AnswerRule(name, kSchemaDescExOp)
        .Match(324, Field(schema, 40))
        .Answer(1072)
        .FText(324, 40, schema)
        .FText(364, 256, second)
        .FText(620, 260, "schema comment")
        .FText(880, 132, "third name")
        .U32(1012, kind)
        .FText(1016, 52, "schema text")
        .str();
}

// The control point Area (41) in full: its description, entry, column headings (the label column
// has none, the sort-key column's request fails), schema S (second name S2) and table.
std::string AreaRules(const Description& d = {}) {
    // Only the description follows d; the other answers are fixed. A test that renames a column or
    // the schema in d must add its own item or schema rules.
    return DescriptionRule("area", kArea, d) + EntryRule("areaentry", kArea, 2, "AREA GROUP", kNovember2023, 0) +
           ItemRule("areaid", "AREA_ID", "Area code", "code of the area") +
           ItemRule("areaname", "AREA_NAME", "", "name of the area") + FailedItemRule("areaorder", "AREA_ORDER") +
           SchemaRule("schemas", "S", "S2", 1) +
           AnswerRule("areatable", kTableDescOp)
               .Match(324, Field("S", 40) + Field("AREA", 40))
               .Answer(344)
               .Text(324, "areas table")
               .str();
}

// The seventeen outputs of GetControlPointInformation, preset to values no answer holds.
struct Information {
    // The presets are neither empty nor 0, so an output that was cleared can be told from one that
    // was not touched.
    std::string name = "-", text = "-", group = "-", code = "-", label = "-", sortKey = "-", related = "-",
                comment = "-";
    int kind = -5, dates[6] = {-5, -5, -5, -5, -5, -5}, type = -5;
    CControlPoint* relatedPoint = nullptr;

    // Both forms have the same signature, so one member pointer covers them and the long argument
    // list stands only once.
    void Read(CControlPoint& p, bool internal = false) {
        auto call =
            internal ? &CControlPoint::GetControlPointInformation_Internal : &CControlPoint::GetControlPointInformation;
        (p.*call)(&name, &kind, &text, &dates[0], &dates[1], &dates[2], &dates[3], &dates[4], &dates[5], &type, &group,
                  &code, &label, &sortKey, &related, &relatedPoint, &comment);
    }
    // Compares the related point by address, so equal results also mean that the same object was
    // handed out again.
    bool operator==(const Information&) const = default;
};

// The ten outputs of GetControlPointGroupInformation, preset likewise.
struct Entry {
    // A failed request replaces all of these presets, with empty texts, kind 1 and zeros, so a
    // preset left over would show an output that was skipped.
    std::string name = "-", text = "-", comment = "-";
    int kind = -5, dates[6] = {-5, -5, -5, -5, -5, -5};

    // Takes the public form unless told otherwise, so the tests that do not care which form runs
    // still go through the outer call.
    void Read(CControlPoint& p, bool internal = false) {
        auto call = internal ? &CControlPoint::GetControlPointGroupInformation_Internal
                             : &CControlPoint::GetControlPointGroupInformation;
        (p.*call)(&name, &kind, &text, &dates[0], &dates[1], &dates[2], &dates[3], &dates[4], &dates[5], &comment);
    }
    bool operator==(const Entry&) const = default;
};

// The outputs of a column method: heading, schema, table, order (sort key only), comment, column.
struct Column {
    std::string heading = "-", schema = "-", table = "-", comment = "-", column = "-";
    // Passed to the sort-key method alone, so -5 after a code or label call shows that those
    // methods have no order output.
    int order = -5;

    // Leaves out the order, which the tests check separately because only one of the three methods
    // sets it.
    std::vector<std::string> Texts() const { return {heading, schema, table, comment, column}; }
    bool operator==(const Column&) const = default;
};

enum class Which { kCode, kLabel, kSortKey };

// Starts from a fresh Column on each call, so values from an earlier read cannot hide an output
// that was not written.
Column ReadColumn(CControlPoint& p, Which which, bool internal = false) {
    Column c;
    switch (which) {
    case Which::kCode:
        (p.*(internal ? &CControlPoint::GetControlPointCodeInformation_Internal
                      : &CControlPoint::GetControlPointCodeInformation))(&c.heading, &c.schema, &c.table, &c.comment,
                                                                         &c.column);
        break;
    case Which::kLabel:
        (p.*(internal ? &CControlPoint::GetControlPointLabelInformation_Internal
                      : &CControlPoint::GetControlPointLabelInformation))(&c.heading, &c.schema, &c.table, &c.comment,
                                                                          &c.column);
        break;
    case Which::kSortKey:
        (p.*(internal ? &CControlPoint::GetControlPointSortKeyInformation_Internal
                      : &CControlPoint::GetControlPointSortKeyInformation))(&c.heading, &c.schema, &c.table, &c.order,
                                                                            &c.comment, &c.column);
        break;
    }
    return c;
}

class ControlPointInfoTest : public lumo::testing::TracedTest {
protected:
    ControlPointInfoTest() : folder_(dir_.path()) {}

    void TearDown() override {
        // A session still null means that Open was not called or failed, so there is no peer log
        // worth checking.
        if (session_ != nullptr) {
            EXPECT_EQ(logon_.Peer().log().Count(serverpeer::RecordKind::kUnmatched), 0u)
                << "a request no rule answered";
        }
    }

    // A session on the peer with `rules` in front of the road fixture.
    void Open(const std::string& rules) {
        // These rules stand before those of the road fixture, so requests that no rule of the test
        // fits can still be answered by the fixture.
        session_ = logon_.Open(80000000, rules);
        ASSERT_NE(session_, nullptr);
    }
    // A control point of dictionary id `id` bound to the session and no document.
    std::unique_ptr<CQDELAdminPointObjectNew> Point(uint32_t id, const char* heading = "Area") {
        // Made without a document and without a record, so the first method that needs the
        // description has to request it.
        auto point = std::make_unique<CQDELAdminPointObjectNew>(session_, nullptr);
        // The first argument becomes the dictionary id that the requests carry; the heading is
        // what the trace records show after "ControlPoint:".
        point->SetData(id, LUMCString(heading), 0, 3, 3);
        return point;
    }
    // The dictionary ops the peer received, in order.
    std::vector<uint16_t> Ops() {
        std::vector<uint16_t> out;
        // Only blocks with this function value count as dictionary requests; other traffic in the
        // log is skipped so that the expected sequences stay exact.
        for (const auto& r : logon_.Peer().log().Of(serverpeer::RecordKind::kBlock))
            if (r.func == 0x99999999)
                out.push_back(r.op);
        return out;
    }
    // The ops from position `from` on.
    std::vector<uint16_t> OpsSince(size_t from) {
        // Tests note Ops().size() before a call and pass it here, so requests of the logon and of
        // earlier steps drop out. The minimum keeps the start iterator within the list.
        const std::vector<uint16_t> all = Ops();
        return std::vector<uint16_t>(all.begin() + static_cast<long>(std::min(from, all.size())), all.end());
    }
    // Gives the whole request blocks, so a test can check the bytes at a given offset and not only
    // that the request was made.
    std::vector<std::string> BlocksOf(uint16_t op) {
        std::vector<std::string> out;
        for (const auto& r : logon_.Peer().log().Of(serverpeer::RecordKind::kBlock))
            if (r.func == 0x99999999 && r.op == op)
                out.push_back(r.bytes);
        return out;
    }

    // Declared before the logon, so the working folder is set up before a session can open and is
    // destroyed only after the logon object is gone.
    lumc::testing::ScopedWorkingFolder folder_;
    lumd::testing::PeerSession logon_;
    // Not deleted here: the test only borrows what logon_.Open returned.
    CZovEdizSession* session_ = nullptr;
};

using OpList = std::vector<uint16_t>;

TEST_F(ControlPointInfoTest, DescriptionIsReadOnceAndKeptWithItsRelatedPoint) {
    Description d;
    d.relatedId1 = 42;
    d.relatedName1 = "Region";
    Open(AreaRules(d));
    auto area = Point(kArea);
    // Taken after the logon so that its requests are not counted as part of the description.
    const size_t mark = Ops().size();

    Information first;
    first.Read(*area);
    // Nine requests: the description, the entry, then three headings. The code and label items
    // each take three requests, while the failed sort-key item stops after its first, so 1 + 1 + 3
    // + 3 + 1.
    EXPECT_EQ(OpsSince(mark), (OpList{kSegColDescOp, kEntryDescOp, kSumObjDescOp, kGroupDescOp, kDataRecordOp,
                                      kSumObjDescOp, kGroupDescOp, kDataRecordOp, kSumObjDescOp}));
    EXPECT_EQ(first.name, "Area");
    EXPECT_EQ(first.kind, 1);
    EXPECT_EQ(first.text, "A.AREA_ID");
    EXPECT_EQ(std::vector<int>(first.dates, first.dates + 6), (std::vector<int>{2008, 4, 1, 0, 0, 0}))
        << "the second time stamp is 0";
    EXPECT_EQ(first.type, 1) << "server column type 2 is dictionary type 3";
    EXPECT_EQ(first.group, "AREA GROUP");
    EXPECT_EQ(first.code, "Area code");
    EXPECT_EQ(first.label, "AREA_NAME") << "no heading in the dictionary";
    EXPECT_EQ(first.sortKey, "AREA_ORDER") << "the heading request failed";
    EXPECT_EQ(first.related, "Region");
    EXPECT_EQ(first.comment, "Areas of the chain");
    ASSERT_NE(first.relatedPoint, nullptr);
    // The related point has its id and session although its own description was never requested;
    // no request for id 42 is in the sequence above.
    EXPECT_EQ(first.relatedPoint->GetViewPointId(), 42u);
    EXPECT_EQ(first.relatedPoint->GetSession(), session_);
    ASSERT_NE(area->GetControlPointInfoPtr(), nullptr);
    EXPECT_EQ(area->GetControlPointInfoPtr()->m_pRelated2, nullptr) << "no second related name";
    EXPECT_EQ(area->GetControlPointInfoPtr()->m_strTable.bytes(), "AREA");

    const size_t again = Ops().size();
    Information second;
    second.Read(*area);
    EXPECT_EQ(second, first) << "the same outputs and the same related object";
    // The same sequence without its first request, so eight: the entry and the headings are asked
    // for on each call, and only the description is kept.
    EXPECT_EQ(OpsSince(again), (OpList{kEntryDescOp, kSumObjDescOp, kGroupDescOp, kDataRecordOp, kSumObjDescOp,
                                       kGroupDescOp, kDataRecordOp, kSumObjDescOp}))
        << "no second description request";
    EXPECT_EQ(BlocksOf(kSegColDescOp).size(), 1u);
}

// A column the description does not name has an empty heading and empty column outputs, and is
// never asked for, whatever the other columns hold.
TEST_F(ControlPointInfoTest, UnnamedColumnsAreNotAskedFor) {
    const Which columns[] = {Which::kCode, Which::kLabel, Which::kSortKey};
    std::string rules = AreaRules();
    // Three points, 91 to 93, each with a different column left blank, so a slip that ties the
    // check to one column shows up.
    for (uint32_t i = 0; i < 3; ++i) {
        Description d;
        (i == 0 ? d.codeColumn : i == 1 ? d.labelColumn : d.sortKeyColumn) = "";
        d.kind = 3; // not passed: the caller's kind stays
        rules += DescriptionRule("unnamed" + std::to_string(i), 91 + i, d);
    }
    Open(rules + AnyEntryRule());
    for (uint32_t i = 0; i < 3; ++i) {
        auto p = Point(91 + i);
        Information info;
        info.kind = 9;
        // Counted anew for each point, since the log keeps the requests of the points before it.
        const size_t before = BlocksOf(kSumObjDescOp).size();
        info.Read(*p);
        const std::string headings[] = {info.code, info.label, info.sortKey};
        EXPECT_EQ(headings[i], "") << i;
        EXPECT_EQ(info.kind, 9);
        std::vector<std::string> asked;
        const std::vector<std::string> blocks = BlocksOf(kSumObjDescOp);
        // The name sits in a fixed-width field from offset 404; cutting at the first zero byte
        // gives it back without the padding.
        for (size_t k = before; k < blocks.size(); ++k)
            asked.push_back(blocks[k].substr(404, blocks[k].find('\0', 404) - 404));
        std::vector<std::string> named = {"AREA_ID", "AREA_NAME", "AREA_ORDER"};
        // Removing the blank column leaves the two names that should have been asked for, in their
        // order: for i = 1, AREA_ID and AREA_ORDER.
        named.erase(named.begin() + i);
        EXPECT_EQ(asked, named) << i;

        // The read above made the record, so the column method has no description to fetch and,
        // with its column blank, nothing else to ask.
        const size_t mark = Ops().size();
        const Column c = ReadColumn(*p, columns[i]);
        EXPECT_EQ(c.Texts(), std::vector<std::string>(5, "")) << i;
        // Even without a column the sort-key method sets its order to 2, while the other two
        // methods leave the preset.
        EXPECT_EQ(c.order, columns[i] == Which::kSortKey ? 2 : -5) << i;
        EXPECT_EQ(OpsSince(mark), OpList{}) << "neither a description nor a column request";
    }
}

TEST_F(ControlPointInfoTest, ColumnMethodsDescribeTheMasterTable) {
    Open(AreaRules());
    auto area = Point(kArea);
    const size_t mark = Ops().size();
    // The first call on a point without a record, so it has to read the full description before it
    // can describe its own column.
    const Column code = ReadColumn(*area, Which::kCode);
    EXPECT_EQ(code.Texts(), (std::vector<std::string>{"Area code", "S(S2)", "AREA", "code of the area", "AREA_ID"}));
    EXPECT_EQ(code.order, -5) << "no order output";
    EXPECT_EQ(OpsSince(mark).front(), kSegColDescOp) << "the description was read first";
    EXPECT_EQ(OpsSince(mark).back(), kSchemaDescExOp) << "then the real schema";
    // The empty heading is replaced by the column name, but the comment from the same answer is
    // kept.
    EXPECT_EQ(ReadColumn(*area, Which::kLabel).Texts(),
              (std::vector<std::string>{"AREA_NAME", "S(S2)", "AREA", "name of the area", "AREA_NAME"}));
    const Column sortKey = ReadColumn(*area, Which::kSortKey);
    // The item request for this column fails, so the heading is the column name and the comment is
    // empty. The real schema is still asked for and reported, because a failed heading does not
    // end the method.
    EXPECT_EQ(sortKey.Texts(), (std::vector<std::string>{"AREA_ORDER", "S(S2)", "AREA", "", "AREA_ORDER"}));
    EXPECT_EQ(sortKey.order, 2) << "order code 1";
    // Three column methods, one description request: the second and third found the record that
    // the first one made.
    EXPECT_EQ(BlocksOf(kSegColDescOp).size(), 1u);
}

// The sort order of each order code, and of an empty sort-key column; a schema without a second name
// is its name alone.
TEST_F(ControlPointInfoTest, SortOrderOfEachOrderCode) {
    // The last row combines order code 2 with an empty column: the missing column wins, so the
    // order is 2 and not 1, and the schema stays empty as well.
    struct Case {
        uint32_t orderCode;
        const char* column;
        int order;
        const char* schema;
    } const cases[] = {{1, "K", 2, "T1"}, {2, "K", 1, "T1"}, {0, "K", 2, "T1"}, {2, "", 2, ""}};
    // These points use schema T1 and column K, which the Area rules do not answer, so both need
    // rules of their own.
    std::string rules = ItemRule("k", "K", "Key", "") + SchemaRule("t1", "T1", "", 1);
    for (uint32_t i = 0; i < std::size(cases); ++i) {
        Description d;
        d.schema = "T1";
        d.orderCode = cases[i].orderCode;
        d.sortKeyColumn = cases[i].column;
        rules += DescriptionRule("case" + std::to_string(i), 100 + i, d);
    }
    // The Area rules are still needed, because these points keep the default code and label
    // columns, whose headings are asked for during the full read.
    Open(rules + AreaRules() + AnyEntryRule());
    for (uint32_t i = 0; i < std::size(cases); ++i) {
        auto p = Point(100 + i);
        const size_t before = Ops().size();
        const Column c = ReadColumn(*p, Which::kSortKey);
        EXPECT_EQ(c.order, cases[i].order) << i;
        EXPECT_EQ(c.schema, cases[i].schema) << i;
        const std::vector<std::string> texts = *cases[i].column == '\0'
                                                   ? std::vector<std::string>(5, "")
                                                   : std::vector<std::string>{"Key", "T1", "AREA", "", "K"};
        EXPECT_EQ(c.Texts(), texts) << i;
        // Each point is new and has no record, so each one has to begin with its own description
        // request.
        EXPECT_EQ(OpsSince(before).front(), kSegColDescOp) << i;
    }
}

TEST_F(ControlPointInfoTest, SchemaAndTableOfTheMasterTable) {
    // Named columns but no schema or table: the record exists, and yet the schema and table
    // methods have nothing to ask about.
    Description unnamed;
    unnamed.schema = "";
    unnamed.table = "";
    Open(AreaRules() + DescriptionRule("unnamed", 43, unnamed) + AnyEntryRule());
    auto area = Point(kArea);
    std::string schema = "-", comment = "-", text = "-", path = "-";
    area->GetControlPointSchemaInformation(&schema, &comment, &text, &path);
    EXPECT_EQ((std::vector<std::string>{schema, comment, text}),
              (std::vector<std::string>{"S", "schema comment", "schema text"}));
    EXPECT_FALSE(path.empty()) << "the server path of the request";
    std::string table = "-";
    // The comment variable still holds the schema's comment here, so the check below also shows
    // that it was replaced.
    area->GetControlPointTableInformation(&table, &comment);
    EXPECT_EQ(table, "AREA");
    EXPECT_EQ(comment, "areas table");

    auto bare = Point(43);
    Information info;
    // Makes the record first, so that the requests counted after the mark could come only from the
    // schema and table methods themselves.
    info.Read(*bare);
    const size_t mark = Ops().size();
    bare->GetControlPointSchemaInformation(&schema, &comment, &text, &path);
    EXPECT_EQ((std::vector<std::string>{schema, comment, text, path}), std::vector<std::string>(4, ""));
    // Set back to a value other than empty, since the previous calls would otherwise make an
    // output that was not cleared look right.
    table = comment = "-";
    bare->GetControlPointTableInformation(&table, &comment);
    EXPECT_EQ(table + comment, "");
    EXPECT_EQ(OpsSince(mark), OpList{}) << "no schema or table to ask about";
}

TEST_F(ControlPointInfoTest, EntryOfTheControlPoint) {
    // Point 42 has the opposite pattern of Area, a first time of 0 and a second one that is set,
    // so swapped date outputs would be noticed.
    Open(AreaRules() + EntryRule("regionentry", 42, 7, "REGION GROUP", 0, kApril2008) +
         FailedRule("noentry", kEntryDescOp, Le32(2) + Le32(43), "LUM00016E", "no such entry") +
         DescriptionRule("other", 43, Description{}));
    Entry area;
    // Called directly on a temporary point, through the public form and with no description read
    // before: the entry needs no record.
    Point(kArea)->GetControlPointGroupInformation(&area.name, &area.kind, &area.text, &area.dates[0], &area.dates[1],
                                                  &area.dates[2], &area.dates[3], &area.dates[4], &area.dates[5],
                                                  &area.comment);
    EXPECT_EQ((std::vector<std::string>{area.name, area.text, area.comment}),
              (std::vector<std::string>{"AREA GROUP", "entry text", "entry comment"}));
    EXPECT_EQ(area.kind, 2);
    EXPECT_EQ(std::vector<int>(area.dates, area.dates + 6), (std::vector<int>{2023, 11, 15, 0, 0, 0}));
    Entry region;
    region.Read(*Point(42));
    // The dictionary sent 7. The entry method gives 1 for such a kind, whereas the description
    // method leaves the caller's value in place.
    EXPECT_EQ(region.kind, 1) << "a kind other than 1 and 2";
    EXPECT_EQ(std::vector<int>(region.dates, region.dates + 6), (std::vector<int>{0, 0, 0, 2008, 4, 1}));
    // The request carries the kind first and the id after it, each as four bytes with the low byte
    // first.
    EXPECT_EQ(BlocksOf(kEntryDescOp).back().substr(324, 8), Le32(2) + Le32(42));

    // A failed entry request: the preset values, no exception; the description then has no entry name.
    auto other = Point(43);
    Entry failed;
    // -1 is what RaisedBy reports when nothing was thrown.
    EXPECT_EQ(RaisedBy([&] { failed.Read(*other); }).code, -1);
    Entry expected;
    expected.name = expected.text = expected.comment = "";
    expected.kind = 1;
    for (int& date : expected.dates)
        date = 0;
    // The whole structure is compared, so a single output still holding "-" or -5 would fail the
    // test.
    EXPECT_EQ(failed, expected);
    Information info;
    info.Read(*other);
    // The description read asks for the entry again, gets the same failure and goes on with an
    // empty group name instead of stopping.
    EXPECT_EQ(info.group, "");
    EXPECT_EQ(info.name, "Area");
    EXPECT_EQ(other->GetControlPointInfoPtr() != nullptr, true) << "the entry does not decide the record";
}

// A failed description throws 89 with the session's message, or with none (then not on server); no
// output is written and no record made. The message buffer is emptied first, so a message that an
// earlier request left (a failed heading, which throws nothing) never becomes this failure's text.
TEST_F(ControlPointInfoTest, FailedDescription) {
    Open(AreaRules() + AnyEntryRule() +
         FailedRule("withmessage", kSegColDescOp, Le32(50), "LUM00016E", "no such control point") +
         FailedRule("nomessage", kSegColDescOp, Le32(51)));
    auto withMessage = Point(50);
    Information untouched;
    const Raised raised = RaisedBy([&] { untouched.Read(*withMessage); });
    EXPECT_EQ(raised.code, 89);
    EXPECT_NE(raised.message.find("no such control point"), std::string::npos) << raised.message;
    EXPECT_TRUE(raised.onServer);
    // Compared with a fresh set of presets: the exception came before the first output was
    // written.
    EXPECT_EQ(untouched, Information{});
    // Without a record the next call asks the dictionary again, so one failure is not remembered.
    EXPECT_EQ(withMessage->GetControlPointInfoPtr(), nullptr);

    auto area = Point(kArea);
    Information info;
    info.Read(*area);
    ASSERT_EQ(info.sortKey, "AREA_ORDER") << "its heading request failed";
    // Makes sure there is an old text to be mistaken for the new failure; without it, the empty
    // messages checked below would prove nothing.
    ASSERT_NE(std::string(session_->GetServerMessage()), "") << "and left its message";
    auto noMessage = Point(51);
    // Each of the three has to fail by itself: no record is kept, so each sends the description
    // request again.
    for (Which which : {Which::kCode, Which::kLabel, Which::kSortKey}) {
        Column c;
        const Raised failed = RaisedBy([&] { c = ReadColumn(*noMessage, which); });
        EXPECT_EQ(failed.code, 89);
        EXPECT_EQ(failed.message, "");
        // The request did reach the server, but a failure that leaves no message is reported as
        // not coming from it.
        EXPECT_FALSE(failed.onServer);
    }
    std::string schema = "-", comment = "-", text = "-", path = "-";
    EXPECT_EQ(RaisedBy([&] { noMessage->GetControlPointSchemaInformation(&schema, &comment, &text, &path); }).code, 89);
    EXPECT_EQ(schema + comment + text + path, "") << "emptied before the description was read";
    // Reuses two texts that the call above has already emptied, so only the code is checked here.
    EXPECT_EQ(RaisedBy([&] { noMessage->GetControlPointTableInformation(&schema, &comment); }).code, 89);
    EXPECT_EQ(noMessage->GetControlPointInfoPtr(), nullptr);
}

TEST_F(ControlPointInfoTest, AllValueColumnAsksWithItsFirstRoute) {
    Description d;
    d.schema = "S";
    Open(DescriptionRule("allvalue", kAllValue, d) + AreaRules() + AnyEntryRule());
    auto column = Point(kAllValue);
    // Two routes are set, and the second differs in both its parts, so the block check below would
    // notice if it were used.
    LUMCString key("S.T"), route("COL"), heading, comment;
    column->SetRoute(key, route, heading, comment);
    LUMCString key2("X.Y"), route2("OTHER");
    column->SetRoute(key2, route2, heading, comment);
    Information info;
    info.Read(*column);
    EXPECT_EQ(info.name, "Area");
    EXPECT_EQ(column->GetDBType(), 1);
    // The key "S.T" has to arrive split into a schema and a table field of 40 bytes each, followed
    // by the column in 80 bytes.
    const std::string expected = Le32(30) + Field("S", 40) + Field("T", 40) + Field("COL", 80);
    const std::vector<std::string> blocks = BlocksOf(kColViewDescOp);
    ASSERT_EQ(blocks.size(), 2u) << "the description and the database kind";
    for (const std::string& block : blocks)
        EXPECT_EQ(block.substr(324, expected.size()), expected);
    // The ordinary description request must not be sent for this id, not even as a second try.
    EXPECT_EQ(BlocksOf(kSegColDescOp).size(), 0u);

    // Without routes nothing can be asked: code 89 before any request.
    auto empty = Point(kAllValue);
    const size_t mark = Ops().size();
    // The failure is local: no text, not marked as coming from the server, and no request in the
    // log.
    const Raised description = RaisedBy([&] { info.Read(*empty); });
    EXPECT_EQ(description.code, 89);
    EXPECT_EQ(description.message, "");
    EXPECT_FALSE(description.onServer);
    EXPECT_EQ(RaisedBy([&] { empty->GetDBType(); }).code, 89);
    EXPECT_EQ(OpsSince(mark), OpList{});
}

// Each kind the schema's description reports, as GetDBType hands it out; text data depends on the
// session's text-database kind.
TEST_F(ControlPointInfoTest, DatabaseKinds) {
    // 65544 is 0x10008, the answer for kind 8 when the text-database kind is 0x2000. The kinds 3
    // and 9 are not passed on and give 256, for 9 even under 0x2000.
    struct Case {
        uint32_t sent;
        int textDbKind;
        long kind;
    } const cases[] = {{0, 0x1000, 0}, {1, 0x1000, 1},   {2, 0x1000, 2},   {4, 0x1000, 4},   {5, 0x1000, 5},
                       {6, 0x1000, 6}, {7, 0x1000, 7},   {80, 0x1000, 80}, {81, 0x1000, 81}, {8, 0x2000, 65544},
                       {8, 0x1000, 8}, {3, 0x1000, 256}, {9, 0x2000, 256}};
    Description d;
    d.schema = "KINDS";
    // One rule with a row of answers in the order of the cases. Each GetDBType call below uses up
    // one of them, so the loop must make exactly one schema request per case.
    AnswerRule kinds("kinds", kSchemaDescExOp);
    kinds.Match(324, Field("KINDS", 40));
    for (const Case& c : cases)
        kinds.Answer(1072).FText(324, 40, "KINDS").U32(1012, c.sent).Then();
    Open(DescriptionRule("kindpoint", 60, d) + kinds.str() + FailedRule("nopoint", kSegColDescOp, Le32(61)));
    auto point = Point(60);
    for (const Case& c : cases) {
        // Sets what the session answers as its text-database kind; it has to be in place before
        // the call, which reads it after the request.
        session_->SetDictionaryStatus(c.textDbKind);
        EXPECT_EQ(point->GetDBType(), c.kind) << c.sent << " " << c.textDbKind;
    }
    EXPECT_EQ(point->GetControlPointInfoPtr(), nullptr) << "the kind does not make a record";

    const Raised failed = RaisedBy([&] { Point(61)->GetDBType(); });
    EXPECT_EQ(failed.code, 89);
    EXPECT_EQ(failed.message, "");
    // The text is empty and yet the failure is marked as coming from the server, unlike a failed
    // description without a message.
    EXPECT_TRUE(failed.onServer);

    // Written as record kind and text: 1 is an entry record, 3 a trace text and 2 the exit. The
    // first call leaves two entry records, then names the way it asked, then gives its result.
    std::vector<std::string> texts;
    for (const auto& r : Records({kDBType}))
        texts.push_back(std::to_string(r.kind) + ":" + r.text);
    ASSERT_GE(texts.size(), 4u);
    EXPECT_EQ(std::vector<std::string>(texts.begin(), texts.begin() + 4),
              (std::vector<std::string>{"1:", "1:", "3:Controlpoint", "2:return 0"}));
}

// The public forms run the internal ones: the same outputs and the same trace records.
TEST_F(ControlPointInfoTest, PublicAndInternalFormsAgree) {
    const std::vector<unsigned> ids = {kInformation,        kGroupInformation,  kCodeInformation, kLabelInformation,
                                       kSortKeyInformation, kSchemaInformation, kTableInformation};
    std::vector<std::vector<std::string>> traces;
    std::vector<std::vector<std::string>> outputs;
    Open(AreaRules());
    for (bool internal : {false, true}) {
        // A new point for each form, so both start without a record and send the same requests. A
        // shared one would let the second round skip the description and write fewer records.
        auto area = Point(kArea, "Area heading");
        // Marks where this round's records begin, as the trace still holds those of the round
        // before.
        const size_t before = Records(ids).size();
        Information info;
        info.Read(*area, internal);
        info.relatedPoint = nullptr;
        Entry entry;
        entry.Read(*area, internal);
        std::vector<std::string> out = {info.name, info.group, info.code, entry.name, entry.text};
        for (Which which : {Which::kCode, Which::kLabel, Which::kSortKey}) {
            const Column c = ReadColumn(*area, which, internal);
            out.insert(out.end(), {c.heading, c.schema, c.column, std::to_string(c.order)});
        }
        std::string s[4], t[2];
        (area.get()->*(internal ? &CControlPoint::GetControlPointSchemaInformation_Internal
                                : &CControlPoint::GetControlPointSchemaInformation))(&s[0], &s[1], &s[2], &s[3]);
        (area.get()->*(internal ? &CControlPoint::GetControlPointTableInformation_Internal
                                : &CControlPoint::GetControlPointTableInformation))(&t[0], &t[1]);
        out.insert(out.end(), {s[0], s[3], t[0], t[1]});
        outputs.push_back(out);

        std::vector<std::string> trace;
        const auto records = Records(ids);
        for (size_t i = before; i < records.size(); ++i) {
            const auto& r = records[i];
            // The object address differs between the rounds, so it is checked here and left out of
            // the compared text. The session is reduced to a mark for the same reason of comparing
            // text only.
            EXPECT_EQ(r.object, TracePointer(area.get()));
            trace.push_back(std::to_string(r.function) + " " + std::to_string(r.kind) + " " +
                            (r.session == TracePointer(session_) ? "s " : "- ") + r.text);
        }
        traces.push_back(trace);
    }
    EXPECT_EQ(outputs[0], outputs[1]);
    EXPECT_EQ(traces[0], traces[1]);
    // Each entry is recorded twice, first without the session and then with it. The entry method
    // runs inside the description method, so its exit comes before the outer one.
    const std::vector<std::string> information = {"3046 1 - ControlPoint:Area heading",
                                                  "3046 1 s ControlPoint:Area heading",
                                                  "3047 1 - ControlPoint:Area heading",
                                                  "3047 1 s ControlPoint:Area heading",
                                                  "3047 2 s ",
                                                  "3046 2 s "};
    ASSERT_GE(traces[0].size(), information.size());
    EXPECT_EQ(std::vector<std::string>(traces[0].begin(), traces[0].begin() + 6), information)
        << "the entry's records within the description's";
    // Record kind 4 is an error record; with each request answered or tolerated, none of the
    // methods should write one.
    for (const std::string& record : traces[0])
        EXPECT_TRUE(record.find(" 4 ") == std::string::npos) << record;
}

// Method `method` of the table below on a control point that may be destroyed, as a caller holding a
// stale pointer calls it; the sanitizer's own type check of the call is off here, so what is checked
// is that the method reads nothing of a freed object.
__attribute__((no_sanitize("vptr"))) void CallMethod(std::uintptr_t address, int method) {
    // The address travels as an integer, so nothing on the way here has to treat it as a pointer
    // to a live object.
    auto* p = reinterpret_cast<CControlPoint*>(address);
    std::string s[6];
    int n[8] = {};
    CControlPoint* related = nullptr;
    switch (method) {
    case 0:
        // Some texts serve two outputs at once. That does no harm here, because the call is
        // expected to be refused and the values are not looked at.
        p->GetControlPointInformation(&s[0], &n[0], &s[1], &n[1], &n[2], &n[3], &n[4], &n[5], &n[6], &n[7], &s[2],
                                      &s[3], &s[4], &s[5], &s[0], &related, &s[1]);
        break;
    case 1:
        p->GetControlPointGroupInformation(&s[0], &n[0], &s[1], &n[1], &n[2], &n[3], &n[4], &n[5], &n[6], &s[2]);
        break;
    case 2:
        p->GetControlPointCodeInformation(&s[0], &s[1], &s[2], &s[3], &s[4]);
        break;
    case 3:
        p->GetControlPointLabelInformation(&s[0], &s[1], &s[2], &s[3], &s[4]);
        break;
    case 4:
        p->GetControlPointSortKeyInformation(&s[0], &s[1], &s[2], &n[0], &s[3], &s[4]);
        break;
    case 5:
        p->GetControlPointSchemaInformation(&s[0], &s[1], &s[2], &s[3]);
        break;
    case 6:
        p->GetControlPointTableInformation(&s[0], &s[1]);
        break;
    // Method 7, the last in the table, is GetDBType.
    default:
        p->GetDBType();
        break;
    }
}

// Hands back what the call threw, so the loop below can compare the code for each method.
Raised CallStale(std::uintptr_t address, int method) {
    return RaisedBy([&] { CallMethod(address, method); });
}

// A destroyed control point, and one without a session, are refused (code 1) before any request.
TEST_F(ControlPointInfoTest, RefusedBeforeAnyRequest) {
    Open(AreaRules());
    auto* doomed = Point(kArea).release();
    // The address is taken while the object is still alive; after the delete only this number is
    // used.
    const std::uintptr_t address = lumo::testing::StaleAddress(doomed);
    delete doomed;
    // Alive but never bound to a session: it must be refused in the same way as the destroyed one.
    CQDELAdminPointObjectNew unbound;
    unbound.SetData(kArea, LUMCString("Area"), 0, 3, 3);
    const size_t mark = Ops().size();
    // In the order of the case numbers in CallMethod, so index and method number mean the same
    // method. Adding a method means changing both lists.
    const unsigned ids[] = {kInformation,        kGroupInformation,  kCodeInformation,  kLabelInformation,
                            kSortKeyInformation, kSchemaInformation, kTableInformation, kDBType};
    for (int method = 0; method < 8; ++method) {
        const Raised stale = CallStale(address, method);
        EXPECT_EQ(stale.code, 1) << method;
        const auto records = Records({ids[method]});
        // Two entry records and the error record. The refusal throws, so no exit record follows.
        ASSERT_EQ(records.size(), 3u) << method;
        EXPECT_EQ(records[2].kind, 4u) << method;
        EXPECT_EQ(records[2].text, method == 7 ? "INAVLID CALL" : "INVALID CALL") << method;
        EXPECT_EQ(CallStale(reinterpret_cast<std::uintptr_t>(&unbound), method).code, 1) << method;
        const auto unboundRecords = Records({ids[method]});
        // The trace is not emptied between the calls, so these are the three records of the
        // destroyed point and three more for the unbound one.
        ASSERT_EQ(unboundRecords.size(), 6u) << method;
        EXPECT_EQ(unboundRecords[5].kind, 4u) << method;
        EXPECT_EQ(unboundRecords[5].text, records[2].text) << method;
        EXPECT_EQ(unboundRecords[5].object, TracePointer(&unbound)) << method;
    }
    EXPECT_EQ(OpsSince(mark), OpList{});
}

// The related control points belong to the record: destroying the control point destroys both (their
// destructors' records name them), and nothing else does.
TEST_F(ControlPointInfoTest, RelatedPointsAreFreedWithTheRecord) {
    // Trace function number of the control point's destructor; a record of kind 2 under it means
    // that the destructor has finished.
    constexpr unsigned kDestructor = 3001;
    Description d;
    d.relatedId1 = 42;
    d.relatedName1 = "Region";
    d.relatedId2 = 43;
    d.relatedName2 = "District";
    Open(AreaRules(d));
    auto area = Point(kArea);
    Information info;
    info.Read(*area);
    // The second read finds the record and must not make a second pair of related points, which
    // would leave the first pair without an owner.
    info.Read(*area);
    const QDEO_ControlPointInfo* record = area->GetControlPointInfoPtr();
    ASSERT_NE(record, nullptr);
    ASSERT_NE(record->m_pRelated2, nullptr);
    EXPECT_EQ(record->m_pRelated2->GetViewPointId(), 43u);
    EXPECT_EQ(info.relatedPoint, record->m_pRelated1);
    // Kept as text before the destruction, because afterwards neither the record nor its points
    // may be read.
    const std::vector<std::string> related = {TracePointer(record->m_pRelated1), TracePointer(record->m_pRelated2)};
    // Looks for the two addresses only, since other control points write destructor records as
    // well.
    const auto destroyed = [&] {
        std::vector<std::string> out;
        for (const auto& r : Records({kDestructor}))
            if (r.kind == 2 && (r.object == related[0] || r.object == related[1]))
                out.push_back(r.object);
        return out;
    };
    EXPECT_EQ(destroyed(), std::vector<std::string>{});
    area.reset();
    // Compared as a list, so each must be destroyed exactly once, the first related point before
    // the second.
    EXPECT_EQ(destroyed(), related);
}

// The rows show that parts after the third are dropped, that a part without digits gives 0, that
// reading stops at the first character that is no digit ("08x" gives 8), and that numbers too
// large for an int end at its limits.
TEST(DivideDateText, SplitsAtSlashes) {
    struct Case {
        const char* text;
        int first, second, third;
    } const cases[] = {
        {"2008/04/01", 2008, 4, 1},
        {"12", 12, 0, 0},
        {"1/2/3/4", 1, 2, 3},
        {"", 0, 0, 0},
        {"-3/x/5", -3, 0, 5},
        {"+7/08x/", 7, 8, 0},
        {"99999999999/-99999999999", 2147483647, -2147483647 - 1, 0},
    };
    for (const Case& c : cases) {
        // Preset to -9, so the row with the empty text proves that all three outputs are written
        // even when there is nothing to split.
        int out[3] = {-9, -9, -9};
        lumo::DivideDateText(c.text, &out[0], &out[1], &out[2]);
        EXPECT_EQ(std::vector<int>(out, out + 3), (std::vector<int>{c.first, c.second, c.third})) << c.text;
    }
}

// The SHOP control point of the road fixture: its description, its entry, its headings.
TEST_F(ControlPointInfoTest, RoadControlPointIsDescribed) {
    // No rules of its own, so the answers come from the road fixture alone and not from blocks
    // laid out in this test.
    Open("");
    auto shop = Point(1, "Shop");
    Information info;
    info.Read(*shop);
    EXPECT_EQ(info.name, "Shop");
    EXPECT_EQ(info.group, "SHOP");
    // The heading is resolved through the fixture's own item description, so the heading path is
    // also shown to work on data that was not built for it.
    EXPECT_EQ(info.code, "Sales") << "the road's data-item heading";
    EXPECT_EQ(shop->GetDBType(), 1);
}

} // namespace
