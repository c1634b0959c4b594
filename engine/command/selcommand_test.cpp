// The SELECT command object: the fixed answers of a flat list, the hand-out of the SELECT texts,
// schemas, tables and column names, the statement joiner, the server's WHERE rendering read within
// its segment's length, the result column descriptions and their labels, and what Close, a second
// Open and the destructor send.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "command/selcommand.h"
#include "mfc_types.h"
#include "select_page.h"

// The object's private operations and head lists, which no Open on the peer fills at will.
class CQDEFSelCommandTestAccess {
public:
    explicit CQDEFSelCommandTestAccess(CQDEFSelCommand& c) : c_(c) {}
    int MakeCommand(const char* display, const char* from, const char* where, const char* extra, LUMCString* out) {
        return c_.MakeCommand(display, from, where, extra, out);
    }
    int MakeWhereInfo(CZovEdizSession* session, LUMCString* out) { return c_.MakeWhereInfo(session, out); }
    void AddSide(const char* field, unsigned int level, unsigned int type) {
        c_.m_sidefields.Add(LUMCString(field));
        c_.m_sidelevels.Add(level);
        c_.m_sidetypes.Add(type);
    }
    std::vector<std::string> Names() const { return Texts(c_.m_rescolnames); }
    std::vector<std::string> Labels() const { return Texts(c_.m_rescollabels); }
    std::vector<unsigned int> Types() const { return {c_.m_rescoltypes.begin(), c_.m_rescoltypes.end()}; }

    static std::vector<std::string> Texts(const CQDEZNewClass::TextList& list) {
        std::vector<std::string> out;
        for (const LUMCString& s : list)
            out.emplace_back(static_cast<const char*>(s));
        return out;
    }

private:
    CQDEFSelCommand& c_;
};

namespace lumz::testing {
namespace {

using Strings = std::vector<std::string>;
using Access = CQDEFSelCommandTestAccess;

CQDEZNewClass::TextList List(const Strings& texts) {
    CQDEZNewClass::TextList list;
    for (const std::string& t : texts)
        list.Add(LUMCString(t));
    return list;
}

TEST(SelCommandFixedTest, AnswersOfAFlatList) {
    CQDEFSelCommand command;
    for (COLTYPE axis : {COLTYPE_COLUMN, COLTYPE_ROW, COLTYPE_DATA, COLTYPE_COND}) {
        EXPECT_EQ(command.GetNthFld(axis), 0u);
        EXPECT_EQ(command.GetNumCate(axis, 7), 1);
        LUMCString text("stale");
        EXPECT_EQ(command.GetTextCate(axis, 1, 2, &text), 0u);
        EXPECT_STREQ(text, "");
        text = "stale";
        EXPECT_EQ(command.GetTotalTextCate(axis, 1, 2, &text), 0u);
        EXPECT_STREQ(text, "");
    }
    EXPECT_EQ(command.GetNumHeadPtn(), 1u);
    EXPECT_EQ(command.GetRecCount(), -1);
    EXPECT_EQ(command.GetCommandPtr()->GetCommandPtr(), nullptr) << "no block before Open";
    EXPECT_EQ(command.IsOpened(), 0);
}

// "SELECT" display FROM [WHERE] [extra], a blank between parts and none behind; 0 without a display
// list or a FROM clause.
TEST(SelCommandFixedTest, TheStatementJoiner) {
    CQDEFSelCommand command;
    Access access(command);
    struct Case {
        const char* display;
        const char* from;
        const char* where;
        const char* extra;
        int result;
        const char* out;
    } const cases[] = {
        {"A.C1,A.C2", "FROM S1.T1 A", "WHERE (A.C1 IS NULL)", "", 1,
         "SELECT A.C1,A.C2 FROM S1.T1 A WHERE (A.C1 IS NULL)"},
        {"A.C1", "FROM S1.T1 A", "", "", 1, "SELECT A.C1 FROM S1.T1 A"},
        {"A.C1", "FROM S1.T1 A", "", "FOR READ", 1, "SELECT A.C1 FROM S1.T1 A FOR READ"},
        {"", "FROM S1.T1 A", "WHERE X", "", 0, "SELECT"},
        {"A.C1", "", "WHERE X", "", 0, "SELECT A.C1"},
    };
    for (const Case& c : cases) {
        LUMCString out("stale");
        EXPECT_EQ(access.MakeCommand(c.display, c.from, c.where, c.extra, &out), c.result) << c.out;
        EXPECT_STREQ(out, c.out);
    }
}

// NUM, SIDE and DATA entries numbered from 1 in their group; the head lists must hold what is asked.
TEST(SelCommandFixedTest, ResultColumnDescriptions) {
    CQDEFSelCommand command;
    Access access(command);
    access.AddSide("F1", 0, 4);
    access.AddSide("F2", 1, 3);
    EXPECT_EQ(command.MakeResultColInfo(0, 2, 3, 0), 1);
    EXPECT_EQ(access.Names(), (Strings{"SIDE1", "SIDE2", "DATA1A", "DATA2A", "DATA3A"}));
    EXPECT_EQ(access.Types(), (std::vector<unsigned int>{4, 3, 9, 9, 9}));
    EXPECT_EQ(command.MakeResultColInfo(0, 0, 3, 2), 1);
    EXPECT_EQ(access.Names(),
              (Strings{"SIDE1", "SIDE2", "DATA1A", "DATA2A", "DATA3A", "DATA1A2A", "DATA2A2A", "DATA3A2A"}));
    EXPECT_EQ(command.MakeResultColInfo(0, 3, 1, 0), 0) << "only two side heads are known";
    EXPECT_EQ(command.MakeResultColInfo(1, 0, 1, 0), 0) << "no numbered head is known";
    EXPECT_EQ(access.Names().size(), 8u) << "a refused request appends nothing";
}

class SelCommandTest : public SelectPageTest {
protected:
    // One row point with a display column and one data item: "SELECT <field>,<expression> FROM ...".
    void OnePointOneItem() {
        auto* point = new Point(101, 1);
        point->Column(5, 2);
        Row(point);
        Data(Item("D1", "S.T1", "S.P1"));
    }
};

// The texts, schemas, tables and column names go out as copies: lists and texts the caller holds are
// replaced by MakeSelectCommand, kept behind the copies by GetDB and GetColumnNames.
TEST_F(SelCommandTest, HandingOutTheSelect) {
    OnePointOneItem();
    CZovEdizSession* session =
        Session(80000000, Expressions({"O.AMOUNT"}) + "[segment LUMWHER2]\ndata = SHOP = 'S01'\n");
    ASSERT_NE(session, nullptr);
    CQDEFSelCommand command;
    EXPECT_EQ(command.GetRecCount(), -1);
    ASSERT_EQ(OpenPage(command, session), 1) << session->GetServerMessage();
    EXPECT_EQ(command.GetRecCount(), -1);
    EXPECT_EQ(command.GetInRecNumber(), -1);
    EXPECT_EQ(command.GetNthFld(COLTYPE_DATA), 1u);
    EXPECT_EQ(command.GetNthFld(COLTYPE_ROW), 0u);
    const std::string select = "SELECT S.SHOP_NAME,O.AMOUNT FROM DREXWDB.ORDERS O INNER JOIN DREXWDB.SHOPS S ON "
                               "O.SHOP_ID = S.SHOP_ID";
    for (int round = 0; round < 2; ++round) {
        CQDEZNewClass::TextList schemas = List({"X"}), tables = List({"Y"});
        LUMCString text("stale");
        EXPECT_EQ(command.MakeSelectCommand(&schemas, &tables, &text, 1, 1), 1);
        EXPECT_EQ(Access::Texts(schemas), (Strings{"DREXWDB", "DREXWDB"})) << round;
        EXPECT_EQ(Access::Texts(tables), (Strings{"ORDERS", "SHOPS"})) << round;
        EXPECT_STREQ(text, select.c_str());
    }
    EXPECT_STREQ(command.GetSelectCommandForFlowInspector(), (select + " WHERE (SHOP = 'S01')").c_str())
        << "MakeSelectCommand took the mart statement";
    CQDEZNewClass::TextList schemas = List({"X"}), names = List({"N"});
    command.GetDB(&schemas);
    EXPECT_EQ(Access::Texts(schemas), (Strings{"DREXWDB", "DREXWDB", "X"}));
    command.GetColumnNames(&names);
    EXPECT_EQ(Access::Texts(names), (Strings{"S.SHOP_NAME", "O.AMOUNT", "N"}));
    CStringArray mfc;
    mfc.Add(CString("X"));
    command.GetDB(&mfc);
    ASSERT_EQ(mfc.GetSize(), 2);
    EXPECT_STREQ(mfc.GetAt(0), "DREXWDB");
    EXPECT_STREQ(command.GetFromSchemaForMart(), "DREXWDB");
}

// The labels of SetResultColInfo name the result columns by position; the columns behind them keep
// theirs.
TEST_F(SelCommandTest, ResultColumnLabelsGoToTheServer) {
    CZovEdizSession* session = Session(80000000);
    ASSERT_NE(session, nullptr);
    CQDEFSelCommand command;
    command.SetSession(session);
    Access access(command);
    access.AddSide("F1", 0, 4);
    command.MakeResultColInfo(0, 1, 4, 0);
    const size_t mark = Mark();
    CQDEZNewClass::TextList first = List({"Branch"}), second = List({"Sales", "Count"});
    EXPECT_EQ(command.SetResultColInfo(first, second), 1) << session->GetServerMessage();
    EXPECT_EQ(access.Labels(), (Strings{"Branch", "Sales", "Count", "", ""}));
    const auto sent = Of(mark, op::kResultCols);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].U32(408) & 0xFFFF, 5u);
    Strings labels;
    for (size_t i = 0; i < 5; ++i)
        labels.push_back(sent[0].Text(412 + 156 * i + 44));
    EXPECT_EQ(labels, (Strings{"Branch", "Sales", "Count", "", ""}));

    // The MFC form: more labels than columns name only the columns there are.
    CStringArray six, none;
    for (const char* l : {"a", "b", "c", "d", "e", "f"})
        six.Add(CString(l));
    EXPECT_EQ(command.SetResultColInfo(six, none), 1);
    EXPECT_EQ(access.Labels(), (Strings{"a", "b", "c", "d", "e"}));
}

// The server's WHERE rendering: an empty segment, or none, leaves the text; a text that fills its
// segment without a NUL is read within the segment's length.
TEST_F(SelCommandTest, TheServersWhereSegment) {
    struct Case {
        const char* rules;
        const char* out;
    } const cases[] = {
        {"[segment LUMWHER2]\ndata =\n", "kept"},
        {"", "kept"},
        {"[segment LUMWHER2]\ndata = A.X = 1\nblocks = 2\n", "(A.X = 1)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rules);
        CZovEdizSession* session = Session(80000000, c.rules);
        ASSERT_NE(session, nullptr);
        CQDEFSelCommand command;
        LUMCString out("kept");
        EXPECT_EQ(Access(command).MakeWhereInfo(session, &out), 1);
        EXPECT_STREQ(out, c.out);
    }
}

// Close prepares the block for reuse and empties the SELECT; a second Open makes a fresh SELECT with
// the same key from the layout as it is then; the destructor frees the block once.
TEST_F(SelCommandTest, CloseReopenAndDestruction) {
    OnePointOneItem();
    CZovEdizSession* session = Session(80000000, Expressions({"O.AMOUNT"}));
    ASSERT_NE(session, nullptr);
    const size_t mark = Mark();
    {
        CQDEFSelCommand command;
        ASSERT_EQ(OpenPage(command, session), 1) << session->GetServerMessage();
        const uint32_t key = command.GetKeyId();
        const size_t beforeClose = Mark();
        command.Close();
        EXPECT_EQ(Ops(beforeClose), (std::vector<uint16_t>{op::kPreparePost}));
        EXPECT_EQ(command.IsOpened(), 0);
        EXPECT_STREQ(command.GetSelectCommand(), "");
        EXPECT_EQ(command.GetNthFld(COLTYPE_DATA), 0u);

        Layout()->GetRowList()->DeleteContents();
        ASSERT_EQ(OpenPage(command, session), 1) << session->GetServerMessage();
        EXPECT_EQ(command.GetKeyId(), key);
        EXPECT_STREQ(command.GetSelectCommand(),
                     "SELECT O.AMOUNT FROM DREXWDB.ORDERS O INNER JOIN DREXWDB.SHOPS S ON O.SHOP_ID = S.SHOP_ID");
        CQDEZNewClass::TextList names;
        command.GetColumnNames(&names);
        EXPECT_EQ(Access::Texts(names), (Strings{"O.AMOUNT"})) << "the columns of the second Open only";
        for (const Sent& s : Of(mark, op::kKey))
            EXPECT_EQ(s.U32(328), key);

        // A status word other than 1 after the pass stops the page.
        int status = 0;
        EXPECT_EQ(command.Open(&status, session, Page()), 0);
    }
    std::vector<uint16_t> releases;
    for (uint16_t o : Ops(mark))
        if (o == op::kFree || o == op::kPreparePost)
            releases.push_back(o);
    EXPECT_EQ(releases, (std::vector<uint16_t>{op::kPreparePost, op::kPreparePost, op::kFree}))
        << "Close, then the destructor's prepare and its one free";
}

} // namespace
} // namespace lumz::testing
