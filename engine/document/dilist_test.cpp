// The data item list against the analysis-server peer: the whole list, the lists narrowed by schema
// numbers and by a comment (with the checks that keep pattern characters out of the server's query),
// the refusals, the walk into a group and into a data item's own items; and the bounded walk over a
// looping set of items (the sanitizer build catches a double or a missing delete).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ana_answer_rules.h"
#include "answer_rules.h"
#include "catalogue_writer.h"
#include "datadetail_probe.h"
#include "document/dataitemlist.h"
#include "document/document.h"
#include "mfc_array.h"
#include "objects/datadetailobject.h"
#include "objects/groupcolobject.h"
#include "objects_test_support.h"
#include "session/session.h"
#include "testing/fixture_document.h"
#include "testing/mfc_walk.h"
#include "testing/peer_session.h"

// The schema list cache of a document and the walk of a data item's own items, for the tests alone.
class CDataItemListProbe {
public:
    static void CacheSchemas(CZovEdizDoc& document, const std::vector<std::vector<const char*>>& rows) {
        for (const auto& row : rows) {
            document.m_SchemaNames.Add(LUMCString(row[0]));
            document.m_AliasNames.Add(LUMCString(row[1]));
            document.m_ResourceNames.Add(LUMCString(row[2]));
        }
    }
    static int Walk(CDataItemList& list, CZovedizObject* object) { return list.SetListRecursion(object, nullptr); }
};

namespace lum_document::testing {
namespace {

using lumo::testing::Raised;
using lumo::testing::RaisedBy;
using lumvw::testing::AnswerRule;
using lumvw::testing::CursorAnswer;
using lumvw::testing::Field;
using lumvw::testing::Le32;
using lumvw::testing::PrefixedText;

constexpr std::uint16_t kOlderOp = 1201;
constexpr std::uint16_t kCondOp = 3267;
constexpr std::uint16_t kItemJoinOp = 3244;
constexpr std::uint32_t kItemFunc = 0x99999999;
constexpr std::uint32_t kOlderServer = 40300000; // lists data items and groups through the older request

// A record of the older whole list: kind value 2 a group, 1 a data item.
std::string OlderRecord(std::uint32_t id, std::uint32_t kindValue, const std::string& name) {
    return Le32(id) + Le32(22) + Le32(kindValue) + PrefixedText(name) + PrefixedText("T") + PrefixedText("S") +
           PrefixedText("H" + name);
}
// A record of the narrowed list (and of the whole list of a newer server): a group.
std::string CondRecord(std::uint32_t id, const std::string& table) {
    return Le32(id) + Le32(8) + Le32(8) + Le32(12) + Field(table, 8) + Field("CS", 8) + Field("CH" + table, 12);
}

// The whole list: group 803 (seven joined items in the road groups) and the data item AMOUNT; the
// narrowed list: group 803.
std::string ListRules() {
    AnswerRule older("older", kOlderOp);
    CursorAnswer(older, {{OlderRecord(803, 2, "G"), OlderRecord(5, 1, "AMOUNT")}}, 0, 340);
    AnswerRule cond("cond", kCondOp);
    CursorAnswer(cond, {{CondRecord(803, "CT")}}, 0, 340);
    return older.str() + cond.str();
}

std::string ItemGroupsFixture() {
    std::string path = LUMVW_ROAD_FIXTURE;
    path.replace(path.rfind('/') + 1, std::string::npos, "groups.fixture");
    return qv::testing::ReadFile(path);
}

std::string IdOf(void* item) {
    LUMCString id;
    static_cast<CQDELDataDetailObjectNew*>(item)->GetID(id);
    return static_cast<const char*>(id);
}

struct ItemWalk {
    std::vector<void*> children;
    std::vector<unsigned int> kinds;
};

class DataItemListTest : public lumo::testing::TracedTest {
protected:
    DataItemListTest() : folder_(dir_.path()) {
        const std::vector<lumc::testing::CatalogueMessage> messages = {{141, 'I', "bad character %1%2"},
                                                                       {142, 'I', "empty entry %1"}};
        for (const char* file : {"LUM45.msg", "LUM45.msg.english"})
            EXPECT_TRUE(lumc::testing::WriteCatalogue(dir_.Path(file), messages));
    }
    CDataItemList& Bind(const std::string& rules = ListRules()) {
        session_ = logon_.Open(kOlderServer, rules + ItemGroupsFixture());
        f_.Document().SetSession(session_);
        return *f_.Document().GetDataItemList();
    }
    ItemWalk Below(CDataItemList& list, void* object) {
        ItemWalk w;
        list.GetDataItem(object, &w.children, &w.kinds);
        return w;
    }
    std::size_t Asked(std::uint16_t op) const { return logon_.BlocksAsked(kItemFunc, op); }
    // The text the last narrowed request carries behind its fixed head: name count, names, comment list
    // (the block's padding cut off).
    std::string LastNarrowTail() const {
        std::string last;
        for (const auto& r : logon_.StartedPeer()->log().Of(serverpeer::RecordKind::kBlock))
            if (r.func == kItemFunc && r.op == kCondOp)
                last = r.bytes;
        return last.size() > 360 ? last.substr(360) : std::string();
    }
    static ::testing::AssertionResult Carries(const std::string& tail, const std::string& expected) {
        if (tail.compare(0, expected.size(), expected) == 0 &&
            tail.find_first_not_of('\0', expected.size()) == std::string::npos)
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << ::testing::PrintToString(tail);
    }
    std::vector<std::string> Details(unsigned kind, unsigned id) const {
        std::vector<std::string> out;
        for (const auto& r : Records({id}))
            if (r.kind == kind)
                out.push_back(r.text);
        return out;
    }
    static std::size_t Count(CDataItemList& list) {
        LUMCArray<void*, void*> tops;
        list.GetRightObject(nullptr, &tops);
        return static_cast<std::size_t>(tops.GetSize());
    }

    lumc::testing::ScopedWorkingFolder folder_;
    lumd::testing::PeerSession logon_;
    FixtureDocument f_;
    CZovEdizSession* session_ = nullptr;
};

// Option 0, option 1 with no numbers and option 2 with no comment all list the whole dictionary.
TEST_F(DataItemListTest, TheWholeListAndItsEquivalents) {
    CDataItemList& list = Bind();
    std::vector<unsigned int> none;
    for (int option : {0, 1, 2}) {
        const std::size_t before = Asked(kOlderOp);
        list.GetList(option, &none, "");
        EXPECT_EQ(Asked(kOlderOp), before + 1) << option;
        const ItemWalk top = Below(list, nullptr);
        ASSERT_EQ(top.children.size(), 2u) << option;
        EXPECT_EQ(top.kinds, (std::vector<unsigned int>{1, 2}));
        auto* item = static_cast<CQDELDataDetailObjectNew*>(top.children[1]);
        EXPECT_EQ(IdOf(item), "AMOUNT");
        EXPECT_EQ(item->GetTableID(), "S.T");
    }
    EXPECT_EQ(Asked(kCondOp), 0u);
    EXPECT_EQ(Details(1, 7010).size(), 6u) << "two ENTER records a call";
    EXPECT_EQ(Details(1, 7010).back().rfind("option=2,schemanum=", 0), 0u);
}

// The comment goes to the server's pattern match: wildcard characters and empty entries are refused
// before anything is sent, and the list is left empty.
TEST_F(DataItemListTest, CommentsThatCouldCarryPatternsAreRefused) {
    CDataItemList& list = Bind();
    struct Case {
        std::string comment;
        std::string message;
    } const cases[] = {
        {"a%b", "bad character %"},
        {"x'y", "bad character '"},
        {"a_b", "bad character _"},
        {",a%", "bad character %"}, // the characters before any comma
        {"wide\x81\x93", "bad character \x81\x93"},
        {"low\x81\x51line", "bad character \x81\x51"},
        {",a", "empty entry 1"},
        {"a,,b", "empty entry 2"},
        {"a,", "empty entry 2"},
        {"ab\x81", "Invalid Character Code"},
    };
    for (const Case& c : cases) {
        list.GetList(0, nullptr, "");
        ASSERT_EQ(Count(list), 2u);
        const std::size_t sent = Asked(kCondOp);
        const Raised r = RaisedBy([&] { list.GetList(2, nullptr, c.comment); });
        EXPECT_EQ(r.code, 152) << c.comment;
        EXPECT_EQ(r.message, c.message) << c.comment;
        EXPECT_FALSE(r.onServer);
        EXPECT_EQ(Count(list), 0u) << c.comment;
        EXPECT_EQ(Asked(kCondOp), sent) << c.comment;
    }
    // A full-width character that is no wildcard passes with its trail byte, which looks like "_".
    list.GetList(2, nullptr, "\x81_ok");
    EXPECT_EQ(Count(list), 1u);
}

// Entries lose their trailing blanks and empty ones are dropped; every record is a group.
TEST_F(DataItemListTest, TheCommentListSentToTheServer) {
    CDataItemList& list = Bind();
    const struct {
        std::string comment;
        std::string sent;
    } cases[] = {
        {"a ,b  , ,c", "a,b,c"},
        {" ", ""},
        {" lead", " lead"},
    };
    for (const auto& c : cases) {
        list.GetList(2, nullptr, c.comment);
        EXPECT_TRUE(Carries(LastNarrowTail(), Le32(0) + c.sent)) << "[" << c.comment << "]";
        const ItemWalk top = Below(list, nullptr);
        EXPECT_EQ(top.kinds, (std::vector<unsigned int>{1}));
    }
}

// The chosen numbers pick the cached schema and alias names; a number beyond the cache sends nothing.
TEST_F(DataItemListTest, SchemaNumbersNarrowByTheCachedSchemas) {
    CDataItemList& list = Bind();
    CDataItemListProbe::CacheSchemas(f_.Document(),
                                     {{"SALES", "SALES_ALIAS", "CSV"}, {"STOCK", "STOCK_ALIAS", "CSV2"}});
    std::vector<unsigned int> numbers = {1, 0};
    list.GetList(1, &numbers, "");
    EXPECT_TRUE(Carries(LastNarrowTail(), Le32(2) + Field("STOCK_ALIAS", 40) + Field("SALES_ALIAS", 40)));
    EXPECT_EQ(Count(list), 1u);

    const std::size_t sent = Asked(kCondOp);
    for (std::vector<unsigned int> bad : {std::vector<unsigned int>{2}, std::vector<unsigned int>{0, 7}}) {
        EXPECT_EQ(RaisedBy([&] { list.GetList(1, &bad, ""); }).code, 38);
        EXPECT_EQ(Count(list), 0u);
    }
    EXPECT_EQ(Asked(kCondOp), sent);
}

TEST_F(DataItemListTest, RefusalsLeaveTheListEmpty) {
    CDataItemList unbound;
    EXPECT_EQ(RaisedBy([&] { unbound.GetList(0, nullptr, ""); }).code, 49);

    CDataItemList& list = Bind();
    const struct {
        int option;
        bool vector;
    } cases[] = {{3, true}, {-1, true}, {1, false}};
    std::vector<unsigned int> numbers = {0};
    for (const auto& c : cases) {
        list.GetList(0, nullptr, "");
        const Raised r = RaisedBy([&] { list.GetList(c.option, c.vector ? &numbers : nullptr, ""); });
        EXPECT_EQ(r.code, 38) << c.option;
        EXPECT_EQ(Count(list), 0u);
    }
    const auto errors = Details(4, 7010);
    ASSERT_EQ(errors.size(), 4u);
    EXPECT_EQ(errors[0], "CDataItemList::GetList_Internal KEST_ERROR_LIST");
    EXPECT_EQ(errors[1], "CDataItemList::GetList_Internal KEST_ERROR_PARAM option=3");
    EXPECT_EQ(errors[3], "CDataItemList::GetList_Internal KEST_ERROR_PARAM");

    ASSERT_EQ(session_->EnterThread(), 1);
    EXPECT_EQ(RaisedBy([&] { list.GetList(0, nullptr, ""); }).code, 81);
    EXPECT_EQ(RaisedBy([&] { Below(list, nullptr); }).code, 81);
    session_->ExitThread();
}

// A list never filled answers nothing and asks nothing; a group expands once into its items with their
// own items below them; an item without items answers nothing. Emptying the list deletes every item
// once, the ones below an item by that item.
TEST_F(DataItemListTest, WalkingIntoGroupsAndItems) {
    CDataItemList& list = Bind();
    const std::size_t sentBefore = Asked(kOlderOp) + Asked(kItemJoinOp) + Asked(kCondOp);
    EXPECT_TRUE(Below(list, nullptr).children.empty());
    EXPECT_EQ(Asked(kOlderOp) + Asked(kItemJoinOp) + Asked(kCondOp), sentBefore);

    list.GetList(0, nullptr, "");
    const ItemWalk top = Below(list, nullptr);
    ASSERT_EQ(top.children.size(), 2u);
    EXPECT_TRUE(Below(list, top.children[1]).children.empty()) << "AMOUNT has no items of its own";

    const ItemWalk group = Below(list, top.children[0]);
    ASSERT_FALSE(group.children.empty());
    EXPECT_EQ(group.kinds, std::vector<unsigned int>(group.children.size(), 2));
    const std::size_t joins = Asked(kItemJoinOp);
    EXPECT_EQ(Below(list, top.children[0]).children, group.children);
    EXPECT_EQ(Asked(kItemJoinOp), joins) << "expanded once";

    // A1 carries B1, which carries C1.
    const ItemWalk a1 = Below(list, group.children[0]);
    ASSERT_EQ(a1.children.size(), 1u);
    EXPECT_EQ(IdOf(a1.children[0]), "B1");
    CZovedizObject* left = nullptr;
    list.GetLeftObject(static_cast<CZovedizObject*>(a1.children[0]), &left);
    EXPECT_EQ(left, group.children[0]);
    const ItemWalk b1 = Below(list, a1.children[0]);
    ASSERT_EQ(b1.children.size(), 1u);

    CQDELDataDetailObjectNew stranger;
    EXPECT_EQ(RaisedBy([&] { Below(list, &stranger); }).code, 51);
    EXPECT_EQ(Details(2, 7011), (std::vector<std::string>{"return_3", "return_1", "return_2", "return_3",
                                                          "return_1", "return_1", "return_1"}));
    list.GetList(0, nullptr, "");
    EXPECT_EQ(Count(list), 2u);
}

// The MFC form walks the same tree: the same objects as platform objects, the same kinds; a platform
// object that is no document object is no object of the list.
TEST_F(DataItemListTest, TheMfcFormWalksTheSameTree) {
    CDataItemList& list = Bind();
    CObArray children;
    CUIntArray kinds;
    children.Add(nullptr);
    kinds.Add(9);
    list.GetDataItem(static_cast<CObject*>(nullptr), &children, &kinds);
    EXPECT_EQ(children.GetSize(), 0) << "emptied: the list was never filled";
    EXPECT_EQ(kinds.GetSize(), 0);

    list.GetList(0, nullptr, "");
    CZovedizObject* group = static_cast<CZovedizObject*>(Below(list, nullptr).children.at(0));
    CZovedizObject* item = static_cast<CZovedizObject*>(Below(list, group).children.at(0));
    for (CZovedizObject* object : {static_cast<CZovedizObject*>(nullptr), group, item}) {
        const ItemWalk want = Below(list, object);
        ASSERT_FALSE(want.children.empty());
        list.GetDataItem(static_cast<CObject*>(object), &children, &kinds);
        ASSERT_NO_FATAL_FAILURE(lum_document::testing::ExpectSameWalk(children, kinds, want.children, want.kinds));
    }

    struct Stranger : CObject {};
    Stranger stranger;
    EXPECT_EQ(RaisedBy([&] { list.GetDataItem(&stranger, &children, &kinds); }).code, 51);
    CQDELDataDetailObjectNew outsider;
    EXPECT_EQ(RaisedBy([&] { list.GetDataItem(static_cast<CObject*>(&outsider), &children, &kinds); }).code, 51);
}

// A group the dictionary refuses to expand: KEST_ERROR_TARGET with the server's message; the list
// keeps what it holds and asks again at the next walk.
TEST_F(DataItemListTest, ARefusedGroupGivesTheServersMessage) {
    AnswerRule older("refusedgroup", kOlderOp);
    CursorAnswer(older, {{OlderRecord(809, 2, "REFUSED")}}, 0, 340);
    CDataItemList& list = Bind(older.str());
    list.GetList(0, nullptr, "");
    const ItemWalk top = Below(list, nullptr);
    ASSERT_EQ(top.children.size(), 1u);
    for (int i = 0; i < 2; ++i) {
        const Raised r = RaisedBy([&] { Below(list, top.children[0]); });
        EXPECT_EQ(r.code, 51);
        EXPECT_TRUE(r.onServer);
        EXPECT_FALSE(r.message.empty());
        EXPECT_EQ(Count(list), 1u);
    }
}

// Items whose own items lead back to them: the walk takes each once and ends.
TEST(DataItemListWalkTest, ALoopingSetOfItemsIsWalkedOnce) {
    CDataItemList list;
    auto* a = new CQDELDataDetailObjectNew;
    auto* b = new CQDELDataDetailObjectNew;
    a->AddChildObject(b);
    DataDetailProbe(*b).Children().Add(a);
    DataDetailProbe(*b).Children().Add(b);
    EXPECT_EQ(CDataItemListProbe::Walk(list, a), 1);
    LUMCArray<void*, void*> below;
    list.GetRightObject(a, &below);
    ASSERT_EQ(below.GetSize(), 1);
    EXPECT_EQ(below.GetAt(0), b);
    list.GetRightObject(b, &below);
    EXPECT_EQ(below.GetSize(), 0) << "nothing already in the tree is listed again";
    // Back to one owner for each item before the list deletes them.
    DataDetailProbe(*b).Children().RemoveAll();
}

} // namespace
} // namespace lum_document::testing
