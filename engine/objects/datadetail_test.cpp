// The data item object: its defaults and the decimal digit limit of the engine profile, copying (child
// items reused by identity, alarm rules rebuilt, the use list kept as it is), Initialize and the mask
// decision on a session logged on to the analysis-server peer.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "answer_rules.h"
#include "catalogue_writer.h"
#include "datadetail_probe.h"
#include "objects/alarmobject.h"
#include "objects/datadetailobject.h"
#include "peer_session_test_support.h"
#include "scoped_machine_root.h"
#include "server_peer.h"
#include "session/session.h"

namespace {

using lumvw::testing::AnswerRule;
using Item = CQDELDataDetailObjectNew;

// ---- Defaults and the digit limit ---------------------------------------------------------------

class DataDetailDefaultsTest : public qv::testing::MachineRootTest {};

// The probe reads fields by name, so one table can cover numbers of different widths. The expected
// values are long long because the default width, 4294967295, is the largest 32-bit unsigned value
// and does not fit a signed 32-bit integer. The digit limit of 38 holds here because no profile
// sets another one; DataDetailDigitLimitTest covers the cases where a profile does.
TEST_F(DataDetailDefaultsTest, ANewItemHasTheDefaults) {
    Item item;
    DataDetailProbe in(item);
    EXPECT_STREQ(item.GetClassNameA(), "CZovedizObject::CDataItem::CQDELDataDetailObjectNew::");
    EXPECT_EQ(item.GetSession(), nullptr);
    EXPECT_EQ(item.GetDocument(), nullptr);
    const std::vector<std::pair<std::string, long long>> expected = {
        {"accuracy type", 65535}, {"accuracy precision", 65535}, {"accuracy scale", 65535},
        {"width", 4294967295LL},  {"sort 1", 1},                 {"sort 2", 0},
        {"sort 3", 0},            {"rank divide", 10},           {"comma", 1},
        {"prev unit", 0},         {"prev count", 1},             {"prev method", 0},
        {"prev unit kind", 0},    {"mask mode", 1},              {"save version", 65535},
        {"alarm normal cell", 1}, {"alarm total", 0},            {"display result", 1},
        {"exist", 1},             {"dictionary type", 1},        {"data type", 65535},
        {"place", 65535},         {"position", 65535},           {"attribute", 0},
        {"form", 0},              {"condition type", 0},         {"load version", 0},
        {"data kind", 0},         {"used in expressions", 0},    {"digit limit", 38},
    };
    // The field name goes into the failure message, because the compared numbers alone would not
    // tell which row of the table is wrong.
    for (const auto& [name, value] : expected)
        EXPECT_EQ(in.Number(name), value) << name;
    for (const auto& [name, text] : in.Texts())
        EXPECT_EQ(text, "") << name;
    EXPECT_EQ(in.Children().GetSize(), 0);
    EXPECT_EQ(in.Alarms().GetSize(), 0);
}

// A plain TEST without the fixture, since each case needs a machine root with a different profile.
// The rows fix these rules: a missing file, section or key gives 38; file, section and key names
// match in any letter case, with spaces around the equals sign accepted; and a found number is
// taken without clamping, so 0 stays 0 and -3 stays -3.
TEST(DataDetailDigitLimitTest, TheEngineProfileGivesTheLimitAsItStands) {
    struct Case {
        const char* name;    // profile file below windows/, null for none
        const char* content; // its text
        int limit;
    };
    const Case cases[] = {
        {nullptr, "", 38},
        {"ZovEdiz.ini", "[SystemDefault]\r\nOther=5\r\n", 38},
        {"Zovediz.ini", "[SystemDefault]\r\nDecimalMaxDegit=15\r\n", 15},
        {"ZOVEDIZ.INI", "[systemdefault]\r\ndecimalmaxdegit = 0\r\n", 0},
        {"ZovEdiz.ini", "[SystemDefault]\r\nDecimalMaxDegit=-3\r\n", -3},
        {"ZovEdiz.ini", "[Other]\r\nDecimalMaxDegit=15\r\n", 38},
    };
    // The root is made anew in each pass, so a profile written for one case cannot answer for the
    // next. The file has to be there before the item is constructed, and the item, declared later,
    // is destroyed before the root.
    for (const Case& c : cases) {
        qv::testing::ScopedMachineRoot root;
        if (c.name != nullptr)
            root.WriteFile(std::string("windows/") + c.name, c.content);
        Item item;
        EXPECT_EQ(DataDetailProbe(item).Number("digit limit"), c.limit) << (c.name ? c.name : "no file") << " "
                                                                            << c.content;
        // The setter replaces the limit whatever the profile said: the same 7 is expected after
        // 38, 15, 0 and -3.
        item.SetMaxDecimalDegit(7);
        EXPECT_EQ(DataDetailProbe(item).Number("digit limit"), 7);
    }
}

// SetData and GetData come in an engine string form and an MFC string form, and both are run on
// the same item. The numbers 4, 3 and 2 differ from each other, so swapped arguments would fail.
// GetData has no output for the heading, which is why that is read through the probe.
TEST_F(DataDetailDefaultsTest, IdentityIsSetAndReadBack) {
    Item item;
    item.SetData(LUMCString("AMOUNT"), LUMCString("SALES.ORDERS"), LUMCString("Sales"), 4, 3, 2);
    LUMCString id, table;
    unsigned short kind = 0, type = 0;
    unsigned long dicType = 0;
    item.GetData(&id, &table, &kind, &type, &dicType);
    EXPECT_STREQ(id, "AMOUNT");
    EXPECT_STREQ(table, "SALES.ORDERS");
    EXPECT_EQ(kind, 4);
    EXPECT_EQ(type, 3);
    EXPECT_EQ(dicType, 2u);
    EXPECT_EQ(DataDetailProbe(item).Text("head"), "Sales");

    // The second round reuses kind and type, which still hold 4 and 3, so the MFC form has to
    // overwrite them with 1 and 5 for the checks to pass.
    CString mfcId("QUANTITY"), mfcTable("SALES.LINES"), mfcHead("Quantity");
    item.SetData(mfcId, mfcTable, mfcHead, 1, 5, 1);
    CString outId, outTable;
    item.GetData(&outId, &outTable, &kind, &type, &dicType);
    EXPECT_STREQ(outId, "QUANTITY");
    EXPECT_STREQ(outTable, "SALES.LINES");
    EXPECT_EQ(kind, 1);
    EXPECT_EQ(type, 5);
    EXPECT_EQ(DataDetailProbe(item).Text("head"), "Quantity");

    item.SetSaveCatalogVersion(21);
    EXPECT_EQ(item.GetSaveCatalogVersion(), 21);
}

// ---- Copying ------------------------------------------------------------------------------------

// An item with every field away from its default, two children, two alarm rules and a use list.
std::unique_ptr<Item> RichItem(CZovEdizSession* session, CZovEdizDoc* document) {
    auto item = std::make_unique<Item>(session, document);
    DataDetailProbe in(*item);
    // SetEveryField has to run before SetData. In the reverse order it would overwrite the
    // identity SOURCE in S.T that is set on the next line.
    in.SetEveryField(7);
    item->SetData(LUMCString("SOURCE"), LUMCString("S.T"), LUMCString("Source"), 4, 3, 1);
    for (const char* id : {"CHILD1", "CHILD2"}) {
        // The children are created with new and never deleted by the tests: the item that holds
        // them owns them and releases them in its destructor or in DeleteContents.
        auto* child = new Item();
        child->SetData(LUMCString(id), LUMCString("S.T"), LUMCString(id), 4, 3, 1);
        in.Children().Add(child);
    }
    // The two rules get different colours, 10 and 20, so that a comparison by position also
    // notices rules copied in the wrong order.
    for (int color : {10, 20}) {
        auto* rule = new CQDEOAlarmObjectNew();
        rule->SetTextColor(color);
        rule->SetAlarmCondition(LUMCString(">"), 2, LUMCString("100"), 1);
        in.Alarms().Add(rule);
    }
    return item;
}

// The target is first filled with content that differs from the source, then assigned once.
// Afterwards each kind of content is checked for its own rule: copied, reused, rebuilt or left
// alone.
TEST_F(DataDetailDefaultsTest, AssignmentReusesChildrenOfTheSameIdentityAndRebuildsAlarmRules) {
    // These addresses point to no object. The test just compares them, so construction and
    // assignment have to store the pointers without reading through them.
    auto* session = reinterpret_cast<CZovEdizSession*>(0x1000);
    auto* document = reinterpret_cast<CZovEdizDoc*>(0x2000);
    std::unique_ptr<Item> source = RichItem(session, document);
    Item used1, used2;
    // Adding an item to a use list raises that item's own counter from 0 to 1. The assignment
    // further down must not raise it again.
    source->AddUseDataObjects(&used1);
    source->AddUseDataObjects(&used2);
    DataDetailProbe(*source).UsedIds().Add(3);

    Item target;
    DataDetailProbe to(target);
    // This child has the same id and table as the source's second child but the heading "old".
    // After the assignment the pointer must be the same and the heading must be "CHILD2", which
    // shows reuse of the object with new values.
    auto* kept = new Item();
    kept->SetData(LUMCString("CHILD2"), LUMCString("S.T"), LUMCString("old"), 4, 3, 1);
    // The id equals that of the source's first child, but the table is S.U instead of S.T.
    // Identity needs both parts, so this object may not be reused. The pointer must not be used
    // after the assignment, since the target gives the child up there.
    auto* sameIdOtherTable = new Item();
    sameIdOtherTable->SetData(LUMCString("CHILD1"), LUMCString("S.U"), LUMCString("gone"), 4, 3, 1);
    to.Children().Add(sameIdOtherTable);
    to.Children().Add(kept);
    to.Alarms().Add(new CQDEOAlarmObjectNew());
    // The stranger is in the target's use list before the assignment and not after it. Its counter
    // still has to read 1 at the end, because replacing the list does not count down the items
    // that leave it.
    Item stranger;
    target.AddUseDataObjects(&stranger);
    // The next three values belong to the target and must survive. 5 and 9 differ from the
    // defaults 0 and 38, so a reset to the defaults would be noticed as well as a copy from the
    // source.
    to.SetNumber("load version", 5);
    target.SetMaxDecimalDegit(9);
    to.ExecStrings().Add(LUMCString("kept"));

    target = *source;

    DataDetailProbe from(*source);
    // The loop runs over the numbers the probe lists and names just the two exceptions. A number
    // that the probe lists but the assignment forgets therefore fails here without a new line in
    // the test.
    for (const auto& [name, value] : from.Numbers()) {
        if (name == "load version")
            EXPECT_EQ(to.Number(name), 5) << "not copied";
        else if (name == "digit limit")
            EXPECT_EQ(to.Number(name), 9) << "not copied";
        else
            EXPECT_EQ(to.Number(name), value) << name;
    }
    EXPECT_EQ(to.Texts(), from.Texts());
    EXPECT_EQ(target.GetSession(), session);
    EXPECT_EQ(target.GetDocument(), document);
    EXPECT_EQ(to.ExecStrings().GetSize(), 1) << "the execution-time values are the target's";

    // CHILD2 keeps its object (and takes the source child's values); CHILD1 of another table does not.
    ASSERT_EQ(to.Children().GetSize(), 2);
    // The children follow the source's order: index 0 is a newly made CHILD1 and index 1 is the
    // reused CHILD2.
    EXPECT_NE(to.Children().GetAt(0), from.Children().GetAt(0));
    EXPECT_EQ(to.Children().GetAt(1), kept);
    EXPECT_EQ(DataDetailProbe(*kept).Text("head"), "CHILD2");

    ASSERT_EQ(to.Alarms().GetSize(), 2);
    for (int i = 0; i < 2; ++i) {
        // The cast relies on RichItem adding rules of this one type. Different addresses with
        // equal colours show that each rule was built again from its original, and the rule the
        // target had before is gone, as the size is 2 and not 3.
        auto* copy = static_cast<CQDEOAlarmObjectNew*>(to.Alarms().GetAt(i));
        auto* original = static_cast<CQDEOAlarmObjectNew*>(from.Alarms().GetAt(i));
        EXPECT_NE(copy, original);
        EXPECT_EQ(copy->GetTextColor(), original->GetTextColor());
    }

    // The same used items and positions; nobody's counter moved.
    ASSERT_EQ(target.GetSizeUseDataObjects(), 2);
    EXPECT_EQ(target.GetAtUseDataObjects(0), &used1);
    EXPECT_EQ(target.GetAtUseDataObjects(1), &used2);
    EXPECT_EQ(to.UsedIds(), from.UsedIds());
    EXPECT_EQ(used1.GetIsUsedInExpression(), 1);
    EXPECT_EQ(stranger.GetIsUsedInExpression(), 1);

    // Assigning an item to itself changes nothing.
    target = target;
    // An assignment that dropped the target's children before reading the source would lose them
    // here, where both are the same object.
    EXPECT_EQ(to.Children().GetSize(), 2);
    EXPECT_EQ(to.Children().GetAt(1), kept);
}

// Copy construction differs from assignment in what it does with the load version and the digit
// limit: there is no earlier target value to keep, so the copy has the defaults 0 and 38 instead
// of the values RichItem set in the source.
TEST_F(DataDetailDefaultsTest, ACopyOwnsChildrenAndRulesOfItsOwn) {
    std::unique_ptr<Item> source = RichItem(nullptr, nullptr);
    source->SetUID(12);
    auto copy = std::make_unique<Item>(*source);
    DataDetailProbe from(*source), to(*copy);
    EXPECT_STREQ(copy->GetClassNameA(), source->GetClassNameA());
    EXPECT_EQ(copy->GetUID(), 12u);
    EXPECT_EQ(to.Number("load version"), 0);
    EXPECT_EQ(to.Number("digit limit"), 38);
    EXPECT_EQ(to.Texts(), from.Texts());
    ASSERT_EQ(to.Children().GetSize(), 2);
    ASSERT_EQ(to.Alarms().GetSize(), 2);
    for (int i = 0; i < 2; ++i) {
        EXPECT_NE(to.Children().GetAt(i), from.Children().GetAt(i));
        EXPECT_NE(to.Alarms().GetAt(i), from.Alarms().GetAt(i));
    }
    // Both go cleanly, each with its own objects (the address sanitizer sees any double release).
    source.reset();
    // The source is already destroyed at this point, so reading the child's id proves that the
    // copy does not lean on memory of the source.
    EXPECT_EQ(DataDetailProbe(*static_cast<Item*>(to.Children().GetAt(0))).Text("id"), "CHILD1");
    // DeleteContents has to leave both arrays empty and not just delete the objects, because the
    // destructor of the copy still runs afterwards and must not find released pointers.
    copy->DeleteContents();
    EXPECT_EQ(to.Children().GetSize(), 0);
    EXPECT_EQ(to.Alarms().GetSize(), 0);
}

// ---- On a session -------------------------------------------------------------------------------

// The description of data item `id` of SALES.ORDERS (heading, comment, type code, precision, scale,
// attribute code).
constexpr auto Description = &lumo::testing::DataItemDescription;

// Builds the rule for a description request that the server turns down. The ending zero byte is
// part of the matched text, so an id that merely begins with the same letters does not match. The
// message text is what InitializeReadsTheColumnDescription looks for in the session.
std::string Refused(const char* id) {
    return AnswerRule(std::string("refused_") + id, 1205)
        .Match(404, std::string(id) + '\0')
        .Answer(780)
        .ServerError(4, "LUM9901E", "no such data item")
        .str();
}

// A user of authority 2 on a server that masks data.
std::string MaskingServer() {
    // The two rules are joined into one string, as the rules here are plain text. Callers add
    // further rules, such as a Description, in the same way and pass the whole to Session.
    return AnswerRule("whoami_masked", 3001).Answer(340).U32(324, 2).Text(328, "alice").str() +
           AnswerRule("masking_on", 3299).Match(324, std::string("QD_DATAMASKING") + '\0').Block(584).Text(324, "ON").str();
}

// The column information of GONE, which has no description: a VARCHAR of 40.
std::string ColumnOfGone() {
    // The type code 82 and the length 40 are the same as in the description of NOTE, so GONE ends
    // with the same condition type, 4, by way of the column information.
    return AnswerRule("column_GONE", 1202)
        .Match(404, std::string("GONE") + '\0')
        .Answer(460)
        .U32(444, 82)
        .U32(448, 40)
        .U32(452, 0)
        .U32(456, 1)
        .str();
}

class DataDetailSessionTest : public lumo::testing::PeerSessionTest {
protected:
    // Counts the description requests of the current session. The count starts again with each
    // call of Session: TheMaskDecisionIsTakenOnce expects 1 in each of its passes, not a growing
    // number.
    size_t Descriptions() const { return BlocksOf(1205).size(); }
};

// One session serves four items, one for each path of Initialize: calculated, new, loaded from a
// record, and refused by the server. The request counts tell which path really asked the server.
TEST_F(DataDetailSessionTest, InitializeReadsTheColumnDescription) {
    CZovEdizSession* session =
        Session(Description("NOTE", "Note", "", 82, 40, 0, 3) + Description("AMOUNT", "Amount", "", 40, 11, 2, 1) +
                Refused("GONE") + ColumnOfGone());
    ASSERT_NE(session, nullptr);

    // A calculated item asks nothing.
    Item calculated;
    // Marking the item as calculated has to come before Initialize. The session is stored all the
    // same, but the data type stays at its default 65535 and the condition type becomes 1.
    calculated.SetAsExpObject();
    EXPECT_EQ(calculated.Initialize(session, nullptr), 1);
    EXPECT_EQ(Descriptions(), 0u);
    EXPECT_EQ(calculated.GetSession(), session);
    DataDetailProbe c(calculated);
    EXPECT_EQ(c.Number("data type"), 65535);
    EXPECT_EQ(c.Number("attribute"), 0);
    EXPECT_EQ(c.Number("condition type"), 1);

    // A new character item: its codes, and the character-value list as its condition type.
    Item note;
    // The type goes in as 65535 and Initialize fills it from the description: code 82 gives data
    // type 7, the precision 40 becomes the position, the scale 0 the place and the last number, 3,
    // the attribute.
    note.SetData(LUMCString("NOTE"), LUMCString("SALES.ORDERS"), LUMCString("Note"), 4, 65535, 1);
    EXPECT_EQ(note.Initialize(session, nullptr), 1);
    DataDetailProbe n(note);
    EXPECT_EQ(n.Number("data type"), 7);
    EXPECT_EQ(n.Number("position"), 40);
    EXPECT_EQ(n.Number("place"), 0);
    EXPECT_EQ(n.Number("attribute"), 3);
    EXPECT_EQ(n.Number("condition type"), 4);

    // Read from a record of version 4 or later: its own condition type stays.
    Item loaded;
    loaded.SetData(LUMCString("AMOUNT"), LUMCString("SALES.ORDERS"), LUMCString("Amount"), 4, 65535, 1);
    DataDetailProbe l(loaded);
    // The load version decides whether the stored condition type survives. With 4 the value 8
    // stays, while the type, position 11 and place 2 are still read from the description. With 3
    // the same call replaces 8 by 2.
    l.SetNumber("load version", 4);
    l.SetNumber("condition type", 8);
    EXPECT_EQ(loaded.Initialize(session, nullptr), 1);
    EXPECT_EQ(l.Number("data type"), 4);
    EXPECT_EQ(l.Number("position"), 11);
    EXPECT_EQ(l.Number("place"), 2);
    EXPECT_EQ(l.Number("condition type"), 8);
    l.SetNumber("load version", 3);
    EXPECT_EQ(loaded.Initialize(session, nullptr), 1);
    EXPECT_EQ(l.Number("condition type"), 2) << "an older record takes the range";

    // A refused description: 0, the server's message, the codes as they were.
    Item gone;
    gone.SetData(LUMCString("GONE"), LUMCString("SALES.ORDERS"), LUMCString("Gone"), 4, 3, 1);
    // Cleared first, so that the text found below can only come from this call of Initialize.
    session->ClearServerMessage();
    EXPECT_EQ(gone.Initialize(session, nullptr), 0);
    EXPECT_NE(std::string(session->GetServerMessage()).find("no such data item"), std::string::npos)
        << session->GetServerMessage();
    DataDetailProbe g(gone);
    EXPECT_EQ(g.Number("data type"), 3);
    EXPECT_EQ(g.Number("position"), 65535);
    EXPECT_EQ(g.Number("condition type"), 0) << "unknown, so that the first use asks";
    // Condition type 0 makes GetConditionType fetch the column information and store the result,
    // 4. That single 1202 request is the only one of the test: the items whose description was
    // answered needed none.
    int bits[4] = {};
    EXPECT_EQ(gone.GetConditionType(&bits[0], &bits[1], &bits[2], &bits[3]), 1);
    EXPECT_EQ(g.Number("condition type"), 4) << "the column the dictionary gives, a VARCHAR";
    EXPECT_EQ(BlocksOf(1202).size(), 1u);
}

// The comment "*Sales" would give mode 3 on a masking session, as the first row of the next test
// shows. Here the result is 2 with no description request, so the session alone settles the
// question.
TEST_F(DataDetailSessionTest, AnUnmaskingSessionShowsValuesWithoutAsking) {
    CZovEdizSession* session = Session(Description("AMOUNT", "Amount", "*Sales", 40, 11, 2, 0));
    ASSERT_NE(session, nullptr);
    ASSERT_EQ(session->GetUserAuthority(), 1);
    Item item(session, nullptr);
    item.SetData(LUMCString("AMOUNT"), LUMCString("SALES.ORDERS"), LUMCString("Amount"), 4, 4, 1);
    EXPECT_EQ(item.GetMaskMode(session), 2);
    EXPECT_EQ(Descriptions(), 0u);
}

// The comment of the item is compared with a mark from the message catalogue; 3 is the masked
// result and 2 the unmasked one. With the mark "##", "##Sales" gives 3 but "#-Sales" gives 2, so
// one equal character is not enough. Without a mark in the catalogue, "*Sales" still gives 3 and
// "Sales" gives 2.
TEST_F(DataDetailSessionTest, TheMaskDecisionIsTakenOnce) {
    struct Case {
        const char* comment;
        const char* mark; // text of LUM45037I, null for none in the catalogue
        int mode;
    };
    const Case cases[] = {
        {"*Sales", nullptr, 3},
        {"Sales", nullptr, 2},
        {"##Sales", "##", 3},
        {"#-Sales", "##", 2},
        {"Sales", "Sa", 3},
        {"", nullptr, 3}, // a failed or empty description against an empty mark: masked
    };
    for (const Case& c : cases) {
        // The catalogue is rewritten in each pass, before the session is made, so that the mark of
        // the previous case is gone. For a null mark a file is still written, with message 2
        // instead of 37: the case is a missing message, not a missing file.
        ASSERT_TRUE(c.mark == nullptr ? lumc::testing::WriteCatalogue("LUM45.msg", {{2, 'I', "Total"}})
                                      : lumc::testing::WriteCatalogue("LUM45.msg", {{37, 'I', c.mark}}));
        CZovEdizSession* session =
            Session(MaskingServer() + Description("AMOUNT", "Amount", c.comment, 40, 11, 2, 0));
        ASSERT_NE(session, nullptr);
        Item item(session, nullptr);
        item.SetData(LUMCString("AMOUNT"), LUMCString("SALES.ORDERS"), LUMCString("Amount"), 4, 4, 1);
        EXPECT_EQ(item.GetMaskMode(session), c.mode) << c.comment << " mark " << (c.mark ? c.mark : "none");
        EXPECT_EQ(Descriptions(), 1u);
        // The second call has to return the stored decision. The request count staying at 1 shows
        // that the server was not asked again.
        EXPECT_EQ(item.GetMaskMode(session), c.mode);
        EXPECT_EQ(Descriptions(), 1u) << "decided once";
    }
}

// Mode 1, the default, means undecided; 2 and 3 are decisions the item keeps. The same item is
// moved from an unmasking to a masking session to show that the stored decision outweighs the new
// session.
TEST_F(DataDetailSessionTest, ADecidedModeStaysUntilItIsReset) {
    CZovEdizSession* plain = Session(Description("AMOUNT", "Amount", "*Sales", 40, 11, 2, 0));
    ASSERT_NE(plain, nullptr);
    Item item(plain, nullptr);
    item.SetData(LUMCString("AMOUNT"), LUMCString("SALES.ORDERS"), LUMCString("Amount"), 4, 4, 1);
    EXPECT_EQ(item.GetMaskMode(plain), 2);

    CZovEdizSession* masking =
        Session(MaskingServer() + Description("AMOUNT", "Amount", "*Sales", 40, 11, 2, 0));
    ASSERT_NE(masking, nullptr);
    item.SetSession(masking);
    // A fresh decision on this session would be 3, because the comment starts with "*". The stored
    // 2 is returned until SetMaskMode(1) clears it.
    EXPECT_EQ(item.GetMaskMode(masking), 2);
    item.SetMaskMode(1);
    EXPECT_EQ(item.GetMaskMode(masking), 3);
    // Once decided, the mode needs no session, so null still gives 3. After the reset below, null
    // leaves the item undecided and returns 1.
    EXPECT_EQ(item.GetMaskMode(nullptr), 3);
    item.SetMaskMode(1);
    EXPECT_EQ(item.GetMaskMode(nullptr), 1) << "no session to decide with";
}

} // namespace
