// The category reload of a control point and its free conditions, on real control point objects
// bound to a session logged on to the analysis-server peer: the type and client restrictions, the
// numeric key grammar, value lists, the search codes and the key as the dictionary receives them,
// the answers of the category request (with the categories kept when the search fails), the database
// restriction, the session's thread gate, and SetCondition's accumulation and wording of failures.
// The peer's log is the transcript of the requests.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "adminpoint_session_test_support.h"
#include "catalogue_writer.h"
#include "objects/controlpoint.h"
#include "objects_test_support.h"

namespace {

using lumo::testing::AnswerRule;
using lumo::testing::CategoryFailureRule;
using lumo::testing::CategoryRules;
using lumo::testing::DictCategory;
using lumo::testing::Le32;
using lumo::testing::Raised;
using lumo::testing::RaisedBy;
using lumo::testing::TestPoint;
using lumo::testing::Texts;
using lumo::testing::Values;

constexpr unsigned kReloadCategory = 3012;
constexpr unsigned kSetCondition = 3069;
constexpr uint16_t kOpOpen = lumo::testing::kOpOpenCategory;
constexpr uint32_t kDictionaryFunc = lumo::testing::kDictionaryFunc;
constexpr uint32_t kNewServer = 80000000;
constexpr uint32_t kFeatureServer = 60160000; // the first that searches lists for kind-5 clients
constexpr uint32_t kOlderServer = 60150000;
constexpr int kFeatureClient = 5;
constexpr int kPlainClient = 3;

// The catalogue's texts.
constexpr char kNumericSearch[] = "numbers are searched exactly";
constexpr char kNumericKey[] = "the key is no number";
constexpr char kFailedCode[] = "the search failed with code %1";
constexpr char kBadKind[] = "the kind is 0 or 1";
constexpr char kNoSuchValue[] = "no category %1 in ";
constexpr char kSpecialValue[] = "%1 cannot be chosen in ";
constexpr char kOnlyCommas[] = "a value of commas only";
constexpr char kAllText[] = "(all)";
constexpr char kNoneText[] = "(none)";

// The open request's fields: search code, column, key.
constexpr size_t kOpenSearchAt = 332;
constexpr size_t kOpenColumnAt = 336;
constexpr size_t kOpenKeyAt = 344;

// View points and their display columns.
constexpr uint32_t kBand = 51;   // numeric, type 4
constexpr uint32_t kShop = 52;   // text, type 4 (and the other types of the restriction cases)
constexpr uint32_t kRegion = 53; // master type in a text database
constexpr uint32_t kBranch = 54; // master type in an Oracle database
constexpr uint32_t kNameColumn = 0; // the dictionary numbers a point's display columns 0 to 2
constexpr uint32_t kCodeColumn = 1;

std::string FixtureText() {
    std::string path = LUMVW_ROAD_FIXTURE;
    path.replace(path.rfind('/') + 1, std::string::npos, "categories_reload.fixture");
    const std::string text = qv::testing::ReadFile(path);
    EXPECT_FALSE(text.empty()) << path;
    return text;
}

// Two categories of `view`, read through its two columns (the name column first, then the code).
std::string TwoCategories(uint32_t view, int64_t count = -1) {
    return CategoryRules(view, {kNameColumn, kCodeColumn}, {{10, 0, {"ten", "c10"}}, {20, 1, {"twenty", "c20"}}},
                         count);
}

uint32_t WordAt(const std::string& block, size_t at) {
    uint32_t value = 0;
    for (int i = 3; i >= 0; --i)
        value = value << 8 | static_cast<unsigned char>(block.at(at + static_cast<size_t>(i)));
    return value;
}

std::string KeyOf(const std::string& openBlock) {
    const size_t end = openBlock.find('\0', kOpenKeyAt);
    return openBlock.size() > kOpenKeyAt ? openBlock.substr(kOpenKeyAt, end - kOpenKeyAt) : std::string();
}

class ControlPointReloadTest : public lumo::testing::TracedTest {
protected:
    ControlPointReloadTest() : folder_(dir_.path()) {
        EXPECT_TRUE(lumc::testing::WriteCatalogue(dir_.Path("LUM45.msg"), {{7, 'I', kAllText},
                                                                           {60, 'I', kNumericSearch},
                                                                           {61, 'I', kNumericKey},
                                                                           {62, 'I', kFailedCode},
                                                                           {68, 'I', kBadKind},
                                                                           {80, 'I', kNoSuchValue},
                                                                           {82, 'I', kNoneText},
                                                                           {88, 'I', kSpecialValue},
                                                                           {97, 'I', kOnlyCommas}}));
    }

    // A session of client kind `kind` on a peer of `version` answering `rules`, then this topic's
    // fixture, then the road's.
    CZovEdizSession* Open(const std::string& rules = {}, uint32_t version = kNewServer, int kind = kFeatureClient) {
        session_ = logon_.Open(version, rules + FixtureText());
        if (session_ != nullptr)
            session_->SetKestKind(kind);
        return session_;
    }

    // A control point of `view` and dictionary type `type` holding the categories 1 and 2 ("old1",
    // "old2" in both columns), both shown, the first in the condition.
    std::unique_ptr<TestPoint> Point(uint32_t view, unsigned short type, uint32_t dataType = 1,
                                     const char* heading = "Shop") {
        auto point = std::make_unique<TestPoint>(session_);
        point->SetData(view, LUMCString(heading), dataType, type, type);
        point->AddColumn(kNameColumn, 2, {"old1", "old2"}, "Name");
        point->AddColumn(kCodeColumn, 1, {"old1", "old2"}, "Code");
        point->HoldCategories(2);
        point->Flags().SetAt(0, 1);
        return point;
    }

    // The dictionary blocks of `op` the peer received so far.
    std::vector<std::string> Blocks(uint16_t op) const {
        std::vector<std::string> out;
        if (const serverpeer::ServerPeer* peer = logon_.StartedPeer())
            for (const auto& r : peer->log().Of(serverpeer::RecordKind::kBlock))
                if (r.func == kDictionaryFunc && r.op == op)
                    out.push_back(r.bytes);
        return out;
    }

    // The point holds what Point gave it: nothing of a refused or failed reload stayed.
    static void ExpectUnchanged(TestPoint& point, const std::string& what) {
        EXPECT_EQ(Values(point.Ids()), (std::vector<unsigned long>{1, 2})) << what;
        EXPECT_EQ(Values(point.Places()), (std::vector<unsigned long>{0, 1})) << what;
        EXPECT_EQ(Values(point.Flags()), (std::vector<unsigned long>{1, 0})) << what;
        EXPECT_EQ(Texts(point.Column(0)->GetLabel()), (std::vector<std::string>{"old1", "old2"})) << what;
        EXPECT_EQ(Texts(point.Column(1)->GetLabel()), (std::vector<std::string>{"old1", "old2"})) << what;
    }

    std::vector<std::string> RecordTexts(unsigned function) const {
        std::vector<std::string> out;
        for (const auto& r : Records({function}))
            out.push_back(std::to_string(r.kind) + ":" + r.text);
        return out;
    }

    lumc::testing::ScopedWorkingFolder folder_;
    lumd::testing::PeerSession logon_;
    CZovEdizSession* session_ = nullptr;
};

// ---- Keys --------------------------------------------------------------------------------------------

// A numeric point of type 4 takes numbers and lists of whole numbers; anything else is refused with
// the catalogue's text before the dictionary is asked.
TEST_F(ControlPointReloadTest, NumericKeys) {
    ASSERT_NE(Open(TwoCategories(kBand)), nullptr);
    const std::string longest = "1e" + std::string(97, '0') + "1"; // 100 characters
    const struct {
        std::string key;
        bool passes;
    } cases[] = {
        {"1,2,3", true},
        {"-", true},
        {"", true},
        {"+", true},
        {"1.", true},
        {".5", true},
        {"-12.5", true},
        {"+1.5E+10", true},
        {"1e-307", true},
        {"1E308", true},
        {"123456789012345", true},
        {"12345678.9012345", true},
        {"1e00000000000000000000308", true},
        {longest, true},
        {"1.5E309", false},
        {"1e-308", false},
        {"0.0000000000000001", false},
        {"1234567890123456", true}, // whole numbers are a list, without a digit limit
        {"1234567890123.456", false},
        {"1.5e", false},
        {"1e+", false},
        {"1..2", false},
        {".", false},
        {"-.", false},
        {"1e5.0", false},
        {"1,a", false},
        {"abc", false},
        {"1 ", false},
        {longest + "0", false},
        {"1e99999999999999999999", false},
    };
    for (const auto& c : cases) {
        auto point = Point(kBand, 4, 2);
        const size_t asked = Blocks(kOpOpen).size();
        const Raised r = RaisedBy([&] { point->ReloadCategory(0, c.key.c_str(), 0, 1); });
        if (c.passes) {
            EXPECT_EQ(r.code, -1) << "'" << c.key << "'";
            ASSERT_EQ(Blocks(kOpOpen).size(), asked + 1) << c.key;
            EXPECT_EQ(KeyOf(Blocks(kOpOpen).back()), c.key) << "the key travels as it was given";
            EXPECT_EQ(Values(point->Ids()), (std::vector<unsigned long>{10, 20})) << c.key;
        } else {
            EXPECT_EQ(r.code, 19) << "'" << c.key << "'";
            EXPECT_EQ(r.message, kNumericKey) << c.key;
            EXPECT_TRUE(r.onServer) << "the gated form takes any worded failure for the server's";
            EXPECT_EQ(Blocks(kOpOpen).size(), asked) << c.key;
            ExpectUnchanged(*point, c.key);
        }
    }
}

// A value list is split into its values, which become the categories without a request; a value
// longer than 80 bytes is refused with its position among the values kept.
TEST_F(ControlPointReloadTest, ValueLists) {
    ASSERT_NE(Open(), nullptr);
    auto point = Point(kShop, 4);
    point->ReloadCategory(0, ",,abc,,def", 4, 1);
    EXPECT_EQ(Blocks(kOpOpen).size(), 0u);
    EXPECT_EQ(Texts(point->Column(0)->GetLabel()), (std::vector<std::string>{"abc", "def"}));
    EXPECT_EQ(Values(point->Places()), (std::vector<unsigned long>{0, 1}));
    EXPECT_EQ(Values(point->Flags()), (std::vector<unsigned long>{1, 1})) << "the shown categories are chosen";

    const std::string longest(80, 'v');
    auto fits = Point(kShop, 4);
    fits->ReloadCategory(0, ("a," + longest).c_str(), 4, 2);
    EXPECT_EQ(Texts(fits->Column(0)->GetLabel()), (std::vector<std::string>{"a", longest}));

    auto tooLong = Point(kShop, 4);
    const Raised r = RaisedBy([&] { tooLong->ReloadCategory(0, (",a,," + longest + "w,b").c_str(), 4, 1); });
    EXPECT_EQ(r.code, 129);
    EXPECT_EQ(r.message, "");
    ExpectUnchanged(*tooLong, "too long");
    const std::vector<std::string> texts = RecordTexts(kReloadCategory);
    EXPECT_NE(std::find(texts.begin(), texts.end(), "4:KEST_ERROR_MAXCATE num = 1, errlabelLen = 81"), texts.end());
}

// The search code of each kind and match flag, the display column and the key, as the open request
// carries them.
TEST_F(ControlPointReloadTest, SearchCodes) {
    ASSERT_NE(Open(TwoCategories(kShop)), nullptr);
    const struct {
        int search;
        int nonmatch;
        uint32_t code;
    } cases[] = {{0, 1, 1},  {0, 2, 11}, {1, 1, 2},  {1, 2, 12}, {2, 1, 4},
                 {2, 2, 14}, {3, 1, 3},  {3, 2, 13}, {28, 1, 0}, {28, 7, 0}};
    for (const auto& c : cases) {
        auto point = Point(kShop, 4);
        point->ReloadCategory(0, "K%'", c.search, c.nonmatch);
        const std::string open = Blocks(kOpOpen).back();
        EXPECT_EQ(WordAt(open, kOpenSearchAt), c.code) << c.search << "/" << c.nonmatch;
        EXPECT_EQ(WordAt(open, kOpenColumnAt), kNameColumn) << c.search;
        EXPECT_EQ(KeyOf(open), "K%'") << "the key is data, passed as given";
    }
    EXPECT_EQ(Blocks(kOpOpen).size(), std::size(cases));
}

// ---- Restrictions ---------------------------------------------------------------------------------------

TEST_F(ControlPointReloadTest, TypeAndClientRestrictions) {
    const struct {
        const char* what;
        unsigned short type;
        uint32_t dataType;
        int client;
        uint32_t version;
        int master;
        int search;
        int nonmatch;
        int code; // -1: reloaded
        const char* message;
    } cases[] = {
        {"time point", 6, 1, kFeatureClient, kNewServer, 0, 0, 1, 19, ""},
        {"time template", 11, 1, kFeatureClient, kNewServer, 0, 28, 1, 19, ""},
        {"type 1, plain client", 1, 1, kPlainClient, kNewServer, 0, 0, 1, 19, ""},
        {"type 1, older server", 1, 1, kFeatureClient, kOlderServer, 0, 0, 1, 19, ""},
        {"type 1 on the first server that can", 1, 1, kFeatureClient, kFeatureServer, 0, 0, 1, -1, ""},
        {"type 1, the open search", 1, 1, kPlainClient, kOlderServer, 0, 28, 1, -1, ""},
        {"type 5, plain client", 5, 1, kPlainClient, kNewServer, 0, 2, 1, 19, ""},
        {"type 5, kind-5 client", 5, 1, kFeatureClient, kNewServer, 0, 2, 1, -1, ""},
        {"value list on type 12", 12, 1, kFeatureClient, kNewServer, 0, 4, 1, 19, ""},
        {"value list on type 3, plain client", 3, 1, kPlainClient, kNewServer, 0, 4, 1, 19, ""},
        {"value list on type 3, kind-5 client", 3, 1, kFeatureClient, kNewServer, 0, 4, 1, -1, ""},
        {"value list on type 4, plain client", 4, 1, kPlainClient, kOlderServer, 0, 4, 1, -1, ""},
        {"numeric type 4, pattern search", 4, 2, kFeatureClient, kNewServer, 0, 1, 1, 19, kNumericSearch},
        {"numeric type 3 master 1, pattern search", 3, 2, kFeatureClient, kNewServer, 1, 3, 1, 19, kNumericSearch},
        {"numeric type 3 master 0 searches freely", 3, 2, kFeatureClient, kNewServer, 0, 2, 1, -1, ""},
        {"numeric type 3 master 0 takes any key", 3, 2, kFeatureClient, kNewServer, 0, 0, 1, -1, ""},
        {"no search kind 5", 4, 1, kFeatureClient, kNewServer, 0, 5, 1, 38, ""},
        {"no search kind -1", 4, 1, kFeatureClient, kNewServer, 0, -1, 1, 38, ""},
        {"no match flag 3", 4, 1, kFeatureClient, kNewServer, 0, 1, 3, 38, ""},
        {"no match flag 0", 4, 1, kFeatureClient, kNewServer, 0, 0, 0, 38, ""},
        {"master 1 of type 4 has no column", 4, 1, kFeatureClient, kNewServer, 1, 0, 1, 19, ""},
        {"master 2", 3, 1, kFeatureClient, kNewServer, 2, 0, 1, 19, ""},
    };
    for (const auto& c : cases) {
        const uint32_t view = c.type == 3 ? kBranch : kShop;
        ASSERT_NE(Open(TwoCategories(view), c.version, c.client), nullptr) << c.what;
        auto point = Point(view, c.type, c.dataType);
        point->SetSortAuto(1);
        const Raised r = RaisedBy([&] { point->ReloadCategory(c.master, "k", c.search, c.nonmatch); });
        EXPECT_EQ(r.code, c.code) << c.what;
        if (c.code != -1) {
            EXPECT_EQ(r.message, c.message) << c.what;
            EXPECT_EQ(Blocks(kOpOpen).size(), 0u) << c.what;
            ExpectUnchanged(*point, c.what);
            EXPECT_EQ(point->SortAuto(), 1) << c.what;
        } else {
            EXPECT_NE(Values(point->Ids()), (std::vector<unsigned long>{1, 2})) << c.what;
            EXPECT_EQ(point->SortAuto(), c.type == 5 ? 1 : 0) << "type 5 keeps its automatic order: " << c.what;
        }
    }
}

// A master-type point of a text database has no pattern searches; the database kind is asked only
// for those.
TEST_F(ControlPointReloadTest, TextDatabasesRefusePatternSearches) {
    ASSERT_NE(Open(TwoCategories(kRegion) + TwoCategories(kBranch)), nullptr);
    for (const int search : {1, 3}) {
        auto region = Point(kRegion, 3, 1, "Region");
        const Raised r = RaisedBy([&] { region->ReloadCategory(0, "R", search, 1); });
        EXPECT_EQ(r.code, 150) << search;
        EXPECT_EQ(r.message, "");
        ExpectUnchanged(*region, "text database");
    }
    EXPECT_EQ(Blocks(kOpOpen).size(), 0u);
    auto region = Point(kRegion, 3, 1, "Region");
    region->ReloadCategory(0, "R", 2, 1);
    region->ReloadCategory(1, "R", 0, 2);
    EXPECT_EQ(Values(region->Ids()), (std::vector<unsigned long>{10, 20}));
    auto branch = Point(kBranch, 3, 1, "Branch");
    branch->ReloadCategory(0, "B", 1, 1);
    EXPECT_EQ(Blocks(kOpOpen).size(), 3u);

    // Text data read through the query engine is a text database too.
    session_->SetDictionaryStatus(0x2000);
    auto engine = Point(kRegion, 3, 1, "Region");
    EXPECT_EQ(RaisedBy([&] { engine->ReloadCategory(0, "R", 3, 1); }).code, 150);
}

// ---- Answers of the category request ------------------------------------------------------------------

TEST_F(ControlPointReloadTest, AnswersOfTheRequest) {
    ASSERT_NE(Open(CategoryFailureRule(61) + TwoCategories(62, 8001) + TwoCategories(63, 0) + TwoCategories(kShop)),
              nullptr);
    const struct {
        const char* what;
        uint32_t view;
        long limit;
        int code;
        bool onServer;
    } cases[] = {
        {"the server failed", 61, 8000, 1, true},
        {"more than the limit", 62, 8000, 22, false},
        {"no category matches", 63, 8000, 21, false},
        {"no limit", kShop, 0, 128, false},
    };
    for (const auto& c : cases) {
        auto point = Point(c.view, 4);
        point->SetSortAuto(1);
        const Raised r = RaisedBy([&] { point->ReloadCategory_Internal(0, "k", 0, 1, c.limit); });
        EXPECT_EQ(r.code, c.code) << c.what;
        EXPECT_EQ(r.onServer, c.onServer) << c.what;
        if (c.onServer)
            EXPECT_NE(r.message.find("no categories today"), std::string::npos) << r.message;
        else
            EXPECT_EQ(r.message, "") << c.what;
        ExpectUnchanged(*point, c.what);
        EXPECT_EQ(point->SortAuto(), 1) << c.what;
    }

    // The gated form tells the server's failures by their message, the MFC form keeps the flag.
    auto point = Point(61, 4);
    const Raised gated = RaisedBy([&] { point->ReloadCategory(0, "k", 0, 1); });
    EXPECT_EQ(gated.code, 1);
    EXPECT_TRUE(gated.onServer);
    const Raised mfc = RaisedBy([&] { point->ReloadCategory(0, CString("k"), 0, 1); });
    EXPECT_EQ(mfc.code, 1);
    EXPECT_TRUE(mfc.onServer);
    EXPECT_EQ(mfc.message, gated.message);
}

TEST_F(ControlPointReloadTest, ASuccessfulReloadReplacesTheCategories) {
    ASSERT_NE(Open(TwoCategories(kShop)), nullptr);
    auto point = Point(kShop, 4);
    point->SetSortAuto(1);
    point->ReloadCategory(0, CString("t*"), 1, 2);
    EXPECT_EQ(Values(point->Ids()), (std::vector<unsigned long>{10, 20}));
    EXPECT_EQ(Values(point->Places()), (std::vector<unsigned long>{0, 1}));
    EXPECT_EQ(Values(point->Flags()), (std::vector<unsigned long>{1, 1}));
    EXPECT_EQ(Texts(point->Column(0)->GetLabel()), (std::vector<std::string>{"ten", "twenty"}));
    EXPECT_EQ(point->SortAuto(), 0);
    EXPECT_EQ(RecordTexts(kReloadCategory), (std::vector<std::string>{"1:master:0 key:t* search:1 nonmatch:2",
                                                                      "1:master:0 key:t* search:1 nonmatch:2", "2:"}));
}

// ---- The thread gate -------------------------------------------------------------------------------------

// While one reload of the session waits for the dictionary, another is refused at once; the gate is
// free again after the first, whether it ended well or with an exception.
TEST_F(ControlPointReloadTest, OneReloadOfASessionAtATime) {
    std::string held = TwoCategories(kShop);
    held.insert(held.find("block = "), "hold = yes\n");
    ASSERT_NE(Open(held + CategoryFailureRule(61)), nullptr);
    auto first = Point(kShop, 4);
    auto second = Point(kShop, 4);
    Raised firstResult;
    std::thread worker([&] { firstResult = RaisedBy([&] { first->ReloadCategory(0, "a", 0, 1); }); });
    const bool asked = logon_.Peer().log().WaitFor(
        [](const serverpeer::LogRecord& r) {
            return r.kind == serverpeer::RecordKind::kBlock && r.func == kDictionaryFunc && r.op == kOpOpen;
        },
        std::chrono::seconds(30));
    const Raised busy = asked ? RaisedBy([&] { second->ReloadCategory(0, "b", 0, 1); }) : Raised{};
    logon_.Peer().Release("pointopen" + std::to_string(kShop));
    worker.join();
    ASSERT_TRUE(asked);
    EXPECT_EQ(busy.code, 81);
    EXPECT_EQ(busy.message, "");
    EXPECT_FALSE(busy.onServer);
    ExpectUnchanged(*second, "refused at the gate");
    EXPECT_EQ(firstResult.code, -1);
    EXPECT_EQ(Values(first->Ids()), (std::vector<unsigned long>{10, 20}));
    EXPECT_EQ(Blocks(kOpOpen).size(), 1u);

    auto failing = Point(61, 4);
    EXPECT_EQ(RaisedBy([&] { failing->ReloadCategory(0, "c", 0, 1); }).code, 1);
    logon_.Peer().Release("pointopen" + std::to_string(kShop));
    second->ReloadCategory(0, "d", 0, 1);
    EXPECT_EQ(Values(second->Ids()), (std::vector<unsigned long>{10, 20}));
    EXPECT_EQ(session_->EnterThread(), 1) << "the gate is free";
    session_->ExitThread();
}

// ---- Free conditions -------------------------------------------------------------------------------------

TEST_F(ControlPointReloadTest, SetConditionAccumulatesTheValues) {
    ASSERT_NE(Open({}, kFeatureServer), nullptr);
    auto point = Point(kShop, 4);
    point->SetCondition("A", 0);
    point->SetCondition("B", 7); // the kind counts only for master-type points
    CControlPoint::TextList list;
    point->GetFreeCond(&list);
    EXPECT_EQ(Texts(list), (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(Texts(point->Column(0)->GetLabel()), (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(Values(point->Flags()), (std::vector<unsigned long>{1, 1}));
    const std::vector<std::string> reloads = RecordTexts(kReloadCategory);
    ASSERT_EQ(reloads.size(), 6u);
    EXPECT_EQ(reloads[0], "1:master:0 key:A search:4 nonmatch:1");
    EXPECT_EQ(reloads[3], "1:master:0 key:A,B search:4 nonmatch:1");
    const std::vector<std::string> conditions = RecordTexts(kSetCondition);
    ASSERT_EQ(conditions.size(), 6u);
    EXPECT_EQ(conditions[0], "1:");
    EXPECT_EQ(conditions[1], "1:cond=A, kind=0");
    EXPECT_EQ(conditions[2], "2:");
    EXPECT_EQ(conditions[4], "1:cond=B, kind=7");
    EXPECT_EQ(Records({kSetCondition})[0].session, lumo::testing::TracePointer(nullptr));
    EXPECT_EQ(Records({kSetCondition})[1].session, lumo::testing::TracePointer(session_));

    // A master-type point takes the kind as its master; the values become the first column's labels.
    auto branch = Point(kBranch, 3, 1, "Branch");
    branch->SetCondition("X", 1);
    const std::vector<std::string> branchReloads = RecordTexts(kReloadCategory);
    ASSERT_GT(branchReloads.size(), 6u);
    EXPECT_EQ(branchReloads[6], "1:master:1 key:X search:4 nonmatch:1");
    EXPECT_EQ(branchReloads.back(), "2:");
    EXPECT_EQ(Texts(branch->Column(0)->GetLabel()), (std::vector<std::string>{"X"}));
}

// Refused values leave the conditions as they were: no text, no list entry, no change of categories.
TEST_F(ControlPointReloadTest, SetConditionRefusals) {
    const struct {
        const char* what;
        int client;
        unsigned short type;
        const char* value;
        int kind;
        int code;
        const char* message;
    } cases[] = {
        {"commas only", kFeatureClient, 4, ",,,", 0, 24, kOnlyCommas},
        {"commas only, plain client", kPlainClient, 4, ",", 0, 24, ""},
        {"plain client", kPlainClient, 4, "A", 0, 129, ""},
        {"client kind 1", 1, 4, "A", 0, 129, ""},
        {"time point", kFeatureClient, 6, "A", 0, 19, ""},
        {"time template", kFeatureClient, 11, "A", 0, 19, ""},
        {"type 3, kind 2", kFeatureClient, 3, "A", 2, 38, kBadKind},
        {"type 3, kind -1", kFeatureClient, 3, "A", -1, 38, kBadKind},
        {"no value", kFeatureClient, 4, nullptr, 0, 38, ""},
    };
    for (const auto& c : cases) {
        ASSERT_NE(Open({}, kFeatureServer, c.client), nullptr) << c.what;
        auto point = Point(c.type == 3 ? kBranch : kShop, c.type);
        const Raised r = RaisedBy([&] { point->SetCondition(c.value, c.kind); });
        EXPECT_EQ(r.code, c.code) << c.what;
        EXPECT_EQ(r.message, c.message) << c.what;
        EXPECT_FALSE(r.onServer) << c.what;
        CControlPoint::TextList list;
        point->GetFreeCond(&list);
        EXPECT_EQ(list.GetSize(), 0) << c.what;
        ExpectUnchanged(*point, c.what);
    }

    // A refused value is not part of the next search either.
    ASSERT_NE(Open({}, kFeatureServer), nullptr);
    auto point = Point(kShop, 4);
    point->SetCondition("A", 0);
    EXPECT_EQ(RaisedBy([&] { point->SetCondition(",,,", 0); }).code, 24);
    point->SetCondition("B", 0);
    const std::vector<std::string> reloads = RecordTexts(kReloadCategory);
    ASSERT_GT(reloads.size(), 3u);
    EXPECT_EQ(reloads[3], "1:master:0 key:A,B search:4 nonmatch:1");
    CControlPoint::TextList list;
    point->GetFreeCond(&list);
    EXPECT_EQ(Texts(list), (std::vector<std::string>{"A", "B"}));
}

// Older servers choose the value among the categories held; a value that is none of them is worded
// with the point's name; other failures by their code.
TEST_F(ControlPointReloadTest, SetConditionWordsItsFailures) {
    ASSERT_NE(Open({}, kOlderServer), nullptr);
    auto point = Point(kShop, 4, 1, "Shops");
    point->Flags().SetAt(0, 0);
    point->SetCondition("old2", 0);
    EXPECT_EQ(Values(point->Flags()), (std::vector<unsigned long>{0, 1}));
    EXPECT_EQ(Blocks(kOpOpen).size(), 0u);

    Raised r = RaisedBy([&] { point->SetCondition("old3", 0); });
    EXPECT_EQ(r.code, 23);
    EXPECT_EQ(r.message, "no category old3 in Shops");
    EXPECT_FALSE(r.onServer);
    r = RaisedBy([&] { point->SetCondition(kAllText, 0); });
    EXPECT_EQ(r.code, 23);
    EXPECT_EQ(r.message, std::string(kAllText) + " cannot be chosen in Shops");
    r = RaisedBy([&] { point->SetCondition(kNoneText, 0); });
    EXPECT_EQ(r.message, std::string(kNoneText) + " cannot be chosen in Shops");
    CControlPoint::TextList list;
    point->GetFreeCond(&list);
    EXPECT_EQ(Texts(list), (std::vector<std::string>{"old2"}));

    // The all-value column of a newer server that cannot search lists: code 19 passes its own text.
    point.reset();
    ASSERT_NE(Open({}, kNewServer), nullptr);
    auto twelve = Point(30, 12);
    r = RaisedBy([&] { twelve->SetCondition("v", 0); });
    EXPECT_EQ(r.code, 19);
    EXPECT_EQ(r.message, "");

    // A search that fails is worded by its code: an empty value gives the dictionary nothing to make
    // categories of.
    auto empty = Point(kShop, 4);
    r = RaisedBy([&] { empty->SetCondition("", 0); });
    EXPECT_EQ(r.code, 1);
    EXPECT_FALSE(r.onServer);
    EXPECT_EQ(r.message, "the search failed with code 1");
    ExpectUnchanged(*empty, "a failed search");
    empty->GetFreeCond(&list);
    EXPECT_EQ(list.GetSize(), 0);
}

} // namespace
