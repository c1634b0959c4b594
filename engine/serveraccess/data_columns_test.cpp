// The data-item lists of CQDEIDictionaryInfo over loopback: the request each method chooses by the
// server version (0x8001), its group code, table or names (1201, 3244, 3267), the rows' conversions,
// the tree placement of the join list, the appending narrow list, and their MFC forms.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "access_test_support.h"
#include "ana_answer_rules.h"
#include "serveraccess/dictionaryinfo.h"

namespace lumi::testing {
namespace {

using lumvw::testing::CursorAnswer;
using IdList = CQDEIDictionaryInfo::IdList;
using FlagList = CQDEIDictionaryInfo::FlagList;
using StringList = CQDEIDictionaryInfo::StringList;

constexpr uint16_t kOlderOp = 1201;
constexpr uint16_t kJoinOp = 3244;
constexpr uint16_t kCondOp = 3267;

// ---- answers ------------------------------------------------------------------------------------

std::string OlderRecord(uint32_t id, uint32_t dataTypeCode, uint32_t kindValue, const std::string& name) {
    // The table is the constant "T", the schema "S", and the heading is made from the name: name
    // "A" has heading "HA". Since the values differ, two swapped columns show up in the checks.
    return Le32(id) + Le32(dataTypeCode) + Le32(kindValue) + PrefixedText(name) + PrefixedText("T") +
           PrefixedText("S") + PrefixedText("H" + name);
}
std::string CondRecord(uint32_t id, const std::string& table) {
    // The three numbers after the id, 8, 8 and 12, are the widths of the three text fields that
    // follow them. Table "CT" gets the heading "CHCT".
    return Le32(id) + Le32(8) + Le32(8) + Le32(12) + Field(table, 8) + Field("CS", 8) + Field("CH" + table, 12);
}

struct JoinItem {
    uint32_t id;
    std::string name;
    uint32_t depth = 0;
    std::string reference = "";
    // The default qualifier is built from the name, so a child refers to item A as "QA.A". It
    // relies on `name` being declared, and so initialized, before it.
    std::string qualifier = "Q" + name;
    uint32_t linkMode = 0;
    uint32_t dataTypeCode = 21, kindValue = 2, classCode = 0;
};
std::string JoinRecord(const JoinItem& j) {
    // The widths add up to the 748 bytes that JoinAnswer states as record length: 456 up to the
    // 20-byte text, 24 for six numbers, 80 for a text, 8 for depth and link mode, and 180 for the
    // last four fields. A changed width needs a changed 748.
    std::string r = Le32(j.id) + Field(j.name, 40) + Field("T", 40) + Field("S", 40) + Field("H" + j.name, 52) +
                    Field("LONG " + j.name, 260) + Field("", 20) + Le32(0) + Le32(j.dataTypeCode) + Le32(0) + Le32(0) +
                    Le32(j.kindValue) + Le32(j.classCode) + Field("", 80) + Le32(j.depth) + Le32(j.linkMode) +
                    Field(j.qualifier, 20) + Field(j.reference, 80) + Field("T2", 40) + Field("S2", 40);
    return r;
}
// A join-list answer in one block.
AnswerRule& JoinAnswer(AnswerRule& rule, const std::vector<JoinItem>& items) {
    std::string bytes;
    for (const JoinItem& j : items)
        bytes += JoinRecord(j);
    const auto count = static_cast<int16_t>(items.size());
    // The block is 324 bytes of header plus 748 per item, so 1072 for one item. The number of
    // items goes in at two places, 34 and 312, and both must agree with the records that follow.
    rule.Block(static_cast<uint32_t>(324 + bytes.size())).I16(40, 0).I16(34, count).I16(38, 748).I16(312, count);
    return rule.Bytes(324, bytes);
}

// The request of the narrowing list.
std::string CondRequest(uint32_t kind, const std::vector<uint32_t>& values, const std::vector<std::string>& names,
                        const std::string& text) {
    // The kind, the text length and seven values take 36 bytes from 324 on, which is why the
    // second part starts at 360. A call with another number of values would not fit that offset.
    std::string head = Le32(kind) + Le32(static_cast<uint32_t>(text.size()));
    for (uint32_t v : values)
        head += Le32(v);
    std::string tail = Le32(static_cast<uint32_t>(names.size()));
    for (const std::string& n : names)
        tail += Field(n, 40);
    // The text follows the last name without padding. With two names and the text "A > 1" the
    // block length is 404 + 80 + 5 = 489.
    tail += text;
    return RequestBlock(kCondOp, static_cast<uint32_t>(404 + 40 * names.size() + text.size()),
                        {{324, head}, {360, tail}});
}

// ---- the nine-list rows ---------------------------------------------------------------------------

struct ItemRows {
    // Holds the nine outputs under one name, so that a test can make a call in one line and
    // compare whole columns afterwards.
    IdList ids;
    StringList headings, names, tables, seconds, qualifiers;
    FlagList kinds, types, recordDates;
    // Two of the lists start with a stale row. A method that appended instead of replacing would
    // leave 99 and "stale" in front of its own rows, and the lengths of the nine lists would
    // differ.
    ItemRows() {
        ids.Add(99);
        names.Add(LUMCString("stale"));
    }
    int Col(CQDEIDictionaryInfo& info, void* cv, CQDEDRegisterMessage* m, uint32_t group, unsigned int mode) {
        return info.GetDataCol(cv, m, group, &ids, &headings, &kinds, &names, &tables, &seconds, &qualifiers, &types,
                               &recordDates, mode);
    }
    int RxB(CQDEIDictionaryInfo& info, void* cv, CQDEDRegisterMessage* m, const char* table) {
        return info.GetDataColRxB(cv, m, table, &ids, &headings, &kinds, &names, &tables, &seconds, &qualifiers, &types,
                                  &recordDates);
    }
    // Gives the common length, or -1 when the lists have different lengths. A comparison with 0
    // therefore proves both that the rows are gone and that the lists are still parallel.
    int Rows() const {
        const int n = ids.GetSize();
        for (int size : {headings.GetSize(), names.GetSize(), tables.GetSize(), seconds.GetSize(), qualifiers.GetSize(),
                         kinds.GetSize(), types.GetSize(), recordDates.GetSize()})
            if (size != n)
                return -1;
        return n;
    }
};

class DataColumnsTest : public AccessTest {
protected:
    static std::string ListRules() {
        // All three requests have an answer, with ids that don't overlap: 1 and 2 for the older
        // list, 3 for the narrowing list and 4 for the join list. The ids in the rows thus tell
        // which request was answered.
        AnswerRule older("older", kOlderOp);
        // The two records come in separate groups, so the reading has to go on after the first
        // group to find id 2.
        CursorAnswer(older, {{OlderRecord(1, 22, 2, "A")}, {OlderRecord(2, 24, 1, "B")}}, 0, 340);
        AnswerRule cond("cond", kCondOp);
        CursorAnswer(cond, {{CondRecord(3, "CT")}}, 0, 340);
        AnswerRule join("join", kJoinOp);
        JoinItem item{4, "J"};
        // Codes other than the defaults, so that the conversions have something to show: 40
        // becomes data type 4, and class code 3 sets the record-date flag.
        item.dataTypeCode = 40;
        item.classCode = 3;
        JoinAnswer(join, {item});
        return older.str() + cond.str() + join.str();
    }
    CQDEIDictionaryInfo info_;
};

// The versions lie on both sides of the two limits. At 40300000 the older request changes its
// number, from 2 to 4 or from 1 to 3; at 50100000 the narrowing request takes over. The values
// just below each limit show that the change comes exactly there.
TEST_F(DataColumnsTest, GetDataColChoosesItsRequestByVersionAndMode) {
    StartServer(ListRules());
    struct Case {
        uint32_t version;
        unsigned int mode;
        std::string request;
    } const cases[] = {
        {40299999, 2, RequestBlock(kOlderOp, 328, {{324, Le32(2)}})},
        {40300000, 2, RequestBlock(kOlderOp, 328, {{324, Le32(4)}})},
        {50099999, 2, RequestBlock(kOlderOp, 328, {{324, Le32(4)}})},
        {50100000, 2, CondRequest(0, {1, 0, 1, 1, 1, 0, 0}, {}, "")},
        {40299999, 0, RequestBlock(kOlderOp, 328, {{324, Le32(1)}})},
        {40300000, 0, RequestBlock(kOlderOp, 328, {{324, Le32(3)}})},
        {50100000, 0, CondRequest(0, {1, 1, 1, 1, 1, 0, 0}, {}, "")},
    };
    for (const Case& c : cases) {
        peer_->SetVersion(c.version);
        // Counted before the call, since the total keeps growing over the loop; the difference has
        // to be one.
        const size_t versions = VersionRequests();
        ItemRows rows;
        EXPECT_EQ(rows.Col(info_, cv(), &messages_, 0, c.mode), 1) << c.version << " " << Message();
        EXPECT_EQ(VersionRequests(), versions + 1) << "one version request per call";
        const auto& blocks = DictionaryBlocks();
        EXPECT_EQ(blocks.back(), c.request) << c.version << " mode " << c.mode;
        // The answer depends on the request, so the expected rows change at the same version as
        // the request does.
        if (c.version < 50100000) {
            EXPECT_EQ(Values(rows.ids), (std::vector<unsigned long>{1, 2}));
            EXPECT_EQ(Texts(rows.headings), (std::vector<std::string>{"HA", "HB"}));
            EXPECT_EQ(Texts(rows.names), (std::vector<std::string>{"A", "B"}));
            EXPECT_EQ(Texts(rows.tables), (std::vector<std::string>{"S.T", "S.T"}));
            EXPECT_EQ(Texts(rows.seconds), (std::vector<std::string>{"", ""}));
            EXPECT_EQ(Values(rows.kinds), (std::vector<unsigned long>{1, 4})) << "kind values 2 and 1";
            EXPECT_EQ(Values(rows.types), (std::vector<unsigned long>{2, 65535})) << "codes 22 and 24";
            EXPECT_EQ(Values(rows.recordDates), (std::vector<unsigned long>{0, 0}));
        } else {
            EXPECT_EQ(Values(rows.ids), (std::vector<unsigned long>{3}));
            EXPECT_EQ(Texts(rows.tables), (std::vector<std::string>{"CS.CT"}));
            EXPECT_EQ(Texts(rows.headings), (std::vector<std::string>{"CHCT"}));
            EXPECT_EQ(Texts(rows.names), (std::vector<std::string>{""}));
            EXPECT_EQ(Values(rows.kinds), (std::vector<unsigned long>{1}));
            EXPECT_EQ(Values(rows.types), (std::vector<unsigned long>{4}));
        }
        // With a differing length in any list Rows() gives -1, which can't equal a size.
        EXPECT_EQ(rows.Rows(), rows.ids.GetSize());
    }
    EXPECT_EQ(Message(), "");
}

TEST_F(DataColumnsTest, AnOldServerCountsAsVersionZero) {
    StartServer("[server]\nold_server = yes\n" + ListRules());
    // At version 0 the older rows of the table apply: number 2 for mode 2 and number 1 for any
    // other mode. The check below shows that GetDataColRxB without a table sends 1 as well.
    for (unsigned int mode : {0u, 2u}) {
        ItemRows rows;
        EXPECT_EQ(rows.Col(info_, cv(), &messages_, 0, mode), 1) << Message();
        EXPECT_EQ(DictionaryBlocks().back(), RequestBlock(kOlderOp, 328, {{324, Le32(mode == 2 ? 2 : 1)}}));
    }
    ItemRows rows;
    EXPECT_EQ(rows.RxB(info_, cv(), &messages_, nullptr), 1);
    EXPECT_EQ(DictionaryBlocks().back(), RequestBlock(kOlderOp, 328, {{324, Le32(1)}}));
}

TEST_F(DataColumnsTest, AGroupCodeAsksTheJoinListAtEveryVersion) {
    StartServer(ListRules());
    // The versions cover all three ranges in which GetDataCol would otherwise choose differently.
    // Mode 2 is passed to show that it leaves no trace in the request.
    for (uint32_t version : {0u, 40300000u, 50100000u}) {
        peer_->SetVersion(version);
        ItemRows rows;
        EXPECT_EQ(rows.Col(info_, cv(), &messages_, 7, 2), 1) << Message();
        // The 412 bytes are the 324 of the header, 4 for the kind, 4 for the group code and two
        // name fields of 40. Here just the first two are given, as both names are empty.
        EXPECT_EQ(DictionaryBlocks().back(), RequestBlock(kJoinOp, 412, {{324, Le32(111) + Le32(7)}})) << version;
        EXPECT_EQ(Values(rows.ids), (std::vector<unsigned long>{4}));
        EXPECT_EQ(Texts(rows.names), (std::vector<std::string>{"J"}));
        EXPECT_EQ(Texts(rows.headings), (std::vector<std::string>{"HJ"}));
        EXPECT_EQ(Texts(rows.tables), (std::vector<std::string>{"S.T"}));
        EXPECT_EQ(Texts(rows.seconds), (std::vector<std::string>{"S2.T2"}));
        EXPECT_EQ(Texts(rows.qualifiers), (std::vector<std::string>{"QJ"}));
        EXPECT_EQ(Values(rows.kinds), (std::vector<unsigned long>{1}));
        EXPECT_EQ(Values(rows.types), (std::vector<unsigned long>{4})) << "code 40";
        EXPECT_EQ(Values(rows.recordDates), (std::vector<unsigned long>{1})) << "class code 3";
    }
}

TEST_F(DataColumnsTest, GetDataColRxBSplitsItsTableName) {
    StartServer(ListRules());
    peer_->SetVersion(40300000);
    // A name without a dot is a table with an empty schema. An empty and a null name both lead to
    // the older list, with number 3 at this version.
    const struct {
        const char* table;
        std::string request;
    } cases[] = {
        {"S1.T1", RequestBlock(kJoinOp, 412, {{324, Le32(112) + Le32(0) + Field("S1", 40) + Field("T1", 40)}})},
        {"T1", RequestBlock(kJoinOp, 412, {{324, Le32(112) + Le32(0) + Field("", 40) + Field("T1", 40)}})},
        {"", RequestBlock(kOlderOp, 328, {{324, Le32(3)}})},
        {nullptr, RequestBlock(kOlderOp, 328, {{324, Le32(3)}})},
    };
    for (const auto& c : cases) {
        ItemRows rows;
        EXPECT_EQ(rows.RxB(info_, cv(), &messages_, c.table), 1) << Message();
        EXPECT_EQ(DictionaryBlocks().back(), c.request) << (c.table ? c.table : "null");
        EXPECT_GT(rows.Rows(), 0);
    }
    // One below the limit the same call sends number 1 instead of 3.
    peer_->SetVersion(40299999);
    ItemRows rows;
    EXPECT_EQ(rows.RxB(info_, cv(), &messages_, ""), 1);
    EXPECT_EQ(DictionaryBlocks().back(), RequestBlock(kOlderOp, 328, {{324, Le32(1)}}));

    const size_t sent = DictionaryBlocks().size();
    const size_t versions = VersionRequests();
    // 40 characters are one more than fits beside the NUL. The loop tries them as the table, as
    // the schema and as a name without a dot.
    const std::string long40(40, 'L');
    for (const std::string& table : {"S." + long40, long40 + ".T", long40}) {
        ItemRows refused;
        EXPECT_EQ(refused.RxB(info_, cv(), &messages_, table.c_str()), 0);
        EXPECT_EQ(refused.Rows(), 0);
    }
    EXPECT_EQ(DictionaryBlocks().size(), sent) << "names too long send nothing";
    // The names are checked before the version is read, so even that request is missing.
    EXPECT_EQ(VersionRequests(), versions);
    EXPECT_EQ(Message(), "");
}

TEST_F(DataColumnsTest, AFailingListRegistersAndEmptiesTheRows) {
    AnswerRule failing("failing", kOlderOp);
    // The server answers the list request with an error; the rule serves both calls of this test,
    // the engine form and the MFC form.
    failing.Answer(400).ServerError(8, "LUM00008E", "no items");
    StartServer(failing.str());
    ItemRows rows;
    EXPECT_EQ(rows.Col(info_, cv(), &messages_, 0, 0), 0);
    // The stale rows of the constructor are gone as well, so a failure doesn't leave the caller
    // with old data.
    EXPECT_EQ(rows.Rows(), 0);
    EXPECT_EQ(Message(), "LUM00008E\nno items");

    CDWordArray ids;
    CStringArray headings, names, tables, seconds, qualifiers;
    CUIntArray kinds, types, recordDates;
    // A row from before the call: it has to disappear although the call fails.
    ids.Add(5);
    EXPECT_EQ(info_.GetDataCol(cv(), &messages_, 0, &ids, &headings, &kinds, &names, &tables, &seconds, &qualifiers,
                               &types, &recordDates, 0),
              0);
    EXPECT_EQ(ids.GetSize(), 0) << "the MFC form stays empty on 0";
}

TEST_F(DataColumnsTest, TheMfcFormsOfTheNineListRows) {
    StartServer(ListRules());
    CDWordArray ids;
    CStringArray headings, names, tables, seconds, qualifiers;
    CUIntArray kinds, types, recordDates;
    // This old entry must be replaced: the size of 1 and the value 4 below would not both hold if
    // the answer were appended.
    ids.Add(5);
    ASSERT_EQ(info_.GetDataCol(cv(), &messages_, 7, &ids, &headings, &kinds, &names, &tables, &seconds, &qualifiers,
                               &types, &recordDates, 0),
              1);
    ASSERT_EQ(ids.GetSize(), 1);
    EXPECT_EQ(ids.GetAt(0), 4u);
    EXPECT_STREQ(seconds.GetAt(0), "S2.T2");
    EXPECT_EQ(recordDates.GetAt(0), 1u);
    // The same arrays are used again without clearing them. A size of 1 afterwards means that the
    // second call replaced the row of the first.
    ASSERT_EQ(info_.GetDataColRxB(cv(), &messages_, "S.T", &ids, &headings, &kinds, &names, &tables, &seconds,
                                  &qualifiers, &types, &recordDates),
              1);
    EXPECT_EQ(ids.GetSize(), 1) << "emptied first";
    EXPECT_STREQ(qualifiers.GetAt(0), "QJ");
}

// ---- the join list as a tree --------------------------------------------------------------------

struct TreeRows {
    IdList ids, levels;
    StringList headings, names, tables, seconds, qualifiers, longTexts;
    FlagList types, recordDates;
    // The group code is fixed at 9, which the request checks of the next test expect; table and
    // selector vary.
    int Call(CQDEIDictionaryInfo& info, void* cv, CQDEDRegisterMessage* m, const char* table, unsigned int selector) {
        return info.GetDataColJoinAll(cv, m, 9, table, selector, &ids, &headings, &names, &tables, &seconds,
                                      &qualifiers, &types, &recordDates, &levels, &longTexts);
    }
    // Writes each row as name and level, in list order, so a single comparison covers both where a
    // record was placed and how deep.
    std::vector<std::string> Tree() const {
        std::vector<std::string> out;
        for (int i = 0; i < ids.GetSize(); ++i)
            out.push_back(std::string(static_cast<const char*>(names.GetAt(i))) + ":" +
                          std::to_string(levels.GetAt(i)));
        return out;
    }
};

TEST_F(DataColumnsTest, JoinItemsHangUnderTheirParents) {
    // B and C name the same parent and depth, so C can take the shortcut behind B. D refers to a
    // row that does not exist.
    JoinItem a{1, "A"}, b{2, "B", 1, "QA.A"}, c{3, "C", 1, "QA.A"}, d{4, "D", 1, "NO.ONE"};
    // E at depth 0 stands between B and F. It breaks the run of siblings, so F has to search for A
    // again and lands in front of B.
    JoinItem e{5, "E"}, f{6, "F", 1, "QA.A"}, g{7, "G", 2, "QB.B"};
    // The twin has the same name and therefore the same default qualifier as A, which gives H two
    // rows that match its reference.
    JoinItem twin{8, "A"}, h{9, "H", 1, "QA.A"};
    JoinItem shallow{10, "I", 1, "QG.G"}; // G's level (2) is not below depth 1: no candidate
    // No row is called "QX.X". K gets its place through link mode 2 alone, and L, with the same
    // depth and reference, through the shortcut behind K.
    JoinItem atEnd{11, "K", 3, "QX.X"}, shortcut{12, "L", 3, "QX.X"};
    atEnd.linkMode = 2;
    struct Case {
        const char* what;
        unsigned int selector;
        std::vector<JoinItem> items;
        std::vector<std::string> tree;
    } const cases[] = {
        {"the shortcut behind the last record placed; D names no row", 1, {a, b, c, d}, {"A:0", "B:1", "C:1"}},
        {"a parent found again goes right after it", 1, {a, b, e, f}, {"A:0", "F:1", "B:1", "E:0"}},
        {"deeper levels", 2, {a, b, g}, {"A:0", "B:1", "G:2"}},
        {"the last candidate wins", 4, {a, twin, h}, {"A:0", "A:0", "H:1"}},
        {"a candidate's level must be below the depth", 1, {a, b, g, shallow}, {"A:0", "B:1", "G:2"}},
        {"link mode 2 goes to the end; a shortcut behind it before any parent gets level 0",
         1,
         {a, atEnd, shortcut},
         {"A:0", "K:0", "L:0"}},
        {"selector 0: every record at the end with level 0", 0, {a, b, d, g}, {"A:0", "B:0", "D:0", "G:0"}},
    };
    // One answer per case, queued in the order of the table. The loop that makes the calls has to
    // run in that same order, or a case would be given the records of another.
    AnswerRule join("join", kJoinOp);
    for (const Case& c : cases)
        JoinAnswer(join, c.items).Then();
    StartServer(join.str());
    for (const Case& c : cases) {
        TreeRows rows;
        // The result is 1 also in the cases where a record is dropped: a missing parent is not an
        // error.
        EXPECT_EQ(rows.Call(info_, cv(), &messages_, "S.T", c.selector), 1) << c.what << Message();
        EXPECT_EQ(rows.Tree(), c.tree) << c.what;
        // A record dropped or inserted in the middle must affect all ten lists alike; a list left
        // out would have another length here.
        for (int size :
             {rows.headings.GetSize(), rows.tables.GetSize(), rows.seconds.GetSize(), rows.qualifiers.GetSize(),
              rows.longTexts.GetSize(), rows.types.GetSize(), rows.recordDates.GetSize(), rows.levels.GetSize()})
            EXPECT_EQ(size, rows.ids.GetSize()) << c.what;
    }
    EXPECT_EQ(VersionRequests(), 0u) << "the join list reads no version";
}

TEST_F(DataColumnsTest, JoinListRequestKindsAndRowContents) {
    AnswerRule join("join", kJoinOp);
    JoinItem item{1, "A"};
    item.dataTypeCode = 22;
    item.classCode = 3;
    JoinAnswer(join, {item});
    StartServer(join.str());
    // Selector 3 is an entry of 0 inside the table, 5 is the first number behind it and 99 lies
    // far outside; all three ask for kind 0.
    const struct {
        unsigned int selector;
        uint32_t kind;
    } kinds[] = {{0, 111}, {1, 113}, {2, 114}, {3, 0}, {4, 115}, {5, 0}, {99, 0}};
    for (const auto& k : kinds) {
        TreeRows rows;
        EXPECT_EQ(rows.Call(info_, cv(), &messages_, "S1.T1", k.selector), 1);
        EXPECT_EQ(DictionaryBlocks().back(),
                  RequestBlock(kJoinOp, 412, {{324, Le32(k.kind) + Le32(9) + Field("S1", 40) + Field("T1", 40)}}))
            << k.selector;
    }
    TreeRows rows;
    // A null table is not refused, as selector and group code are enough for a request; both name
    // fields stay empty.
    EXPECT_EQ(rows.Call(info_, cv(), &messages_, nullptr, 1), 1);
    EXPECT_EQ(DictionaryBlocks().back(), RequestBlock(kJoinOp, 412, {{324, Le32(113) + Le32(9)}})) << "no table";
    EXPECT_EQ(Texts(rows.longTexts), (std::vector<std::string>{"LONG A"}));
    EXPECT_EQ(Texts(rows.headings), (std::vector<std::string>{"HA"}));
    EXPECT_EQ(Texts(rows.tables), (std::vector<std::string>{"S.T"}));
    EXPECT_EQ(Texts(rows.seconds), (std::vector<std::string>{"S2.T2"}));
    EXPECT_EQ(Values(rows.types), (std::vector<unsigned long>{2}));
    EXPECT_EQ(Values(rows.recordDates), (std::vector<unsigned long>{1}));

    CDWordArray ids, levels;
    CStringArray headings, names, tables, seconds, qualifiers, longTexts;
    CUIntArray types, recordDates;
    // The level array starts with a 3. Afterwards it has one entry, 0, so the MFC form replaces
    // this list like the others.
    levels.Add(3);
    ASSERT_EQ(info_.GetDataColJoinAll(cv(), &messages_, 9, "T1", 1, &ids, &headings, &names, &tables, &seconds,
                                      &qualifiers, &types, &recordDates, &levels, &longTexts),
              1);
    EXPECT_EQ(levels.GetSize(), 1);
    EXPECT_EQ(levels.GetAt(0), 0u);
    EXPECT_STREQ(longTexts.GetAt(0), "LONG A");
    EXPECT_EQ(DictionaryBlocks().back(),
              RequestBlock(kJoinOp, 412, {{324, Le32(113) + Le32(9) + Field("", 40) + Field("T1", 40)}}));
}

// ---- the narrow list ----------------------------------------------------------------------------

TEST_F(DataColumnsTest, NarrowAppendsAndAFailureEmpties) {
    // Three answers in a row: one record, two records, then an error. The call with the long name
    // must not use one up, or the last call would not meet the error.
    AnswerRule cond("cond", kCondOp);
    CursorAnswer(cond, {{CondRecord(1, "T1")}}, 0, 340).Then();
    CursorAnswer(cond, {{CondRecord(2, "T2"), CondRecord(3, "T3")}}, 0, 340).Then();
    cond.Answer(400).ServerError(8, "LUM00008E", "no narrowing");
    StartServer(cond.str());
    const StringList names = [] {
        StringList n;
        n.Add(LUMCString("AMOUNT"));
        // 39 characters are the longest name that fits; together with the NUL they fill the field
        // exactly.
        n.Add(LUMCString(std::string(39, 'Q').c_str()));
        return n;
    }();
    IdList ids;
    StringList tables, headings;
    // Version 0 with mode 2 gives row 2, seen in the request as 1, 0, 1, 1, 0. The narrowing
    // request goes out even so, although GetDataCol would send the older one here.
    peer_->SetVersion(0);
    EXPECT_EQ(info_.GetDataColNarrow(cv(), &messages_, nullptr, &names, 0, "A > 1", &ids, &tables, &headings, 2), 1);
    EXPECT_EQ(DictionaryBlocks().back(),
              CondRequest(4, {1, 0, 1, 1, 0, 0, 0}, {"AMOUNT", std::string(39, 'Q')}, "A > 1"));
    peer_->SetVersion(40300000);
    // Null names and a null text are allowed: the request then has a count of 0 and a length of 0.
    EXPECT_EQ(info_.GetDataColNarrow(cv(), &messages_, nullptr, nullptr, 0, nullptr, &ids, &tables, &headings, 0), 1);
    EXPECT_EQ(DictionaryBlocks().back(), CondRequest(4, {1, 1, 1, 1, 1, 0, 0}, {}, ""));
    EXPECT_EQ(Values(ids), (std::vector<unsigned long>{1, 2, 3})) << "both calls' rows";
    EXPECT_EQ(Texts(tables), (std::vector<std::string>{"CS.T1", "CS.T2", "CS.T3"}));
    EXPECT_EQ(Texts(headings), (std::vector<std::string>{"CHT1", "CHT2", "CHT3"}));

    const size_t sent = DictionaryBlocks().size();
    StringList tooLong;
    tooLong.Add(LUMCString(std::string(40, 'Q').c_str()));
    EXPECT_EQ(info_.GetDataColNarrow(cv(), &messages_, nullptr, &tooLong, 0, nullptr, &ids, &tables, &headings, 0), 0);
    EXPECT_EQ(DictionaryBlocks().size(), sent) << "a name of 40 characters sends nothing";
    // A refused name and a failed request both return 0 but treat the lists differently: the three
    // rows survive here and are gone after the failure below.
    EXPECT_EQ(ids.GetSize(), 3) << "and changes nothing";
    EXPECT_EQ(Message(), "");

    // Takes the third answer. The rows that vanish came from the two earlier calls, not from this
    // one.
    EXPECT_EQ(info_.GetDataColNarrow(cv(), &messages_, nullptr, nullptr, 0, nullptr, &ids, &tables, &headings, 0), 0);
    EXPECT_EQ(ids.GetSize() + tables.GetSize() + headings.GetSize(), 0) << "a failure empties what they held";
    EXPECT_EQ(Message(), "LUM00008E\nno narrowing");
}

TEST_F(DataColumnsTest, TheMfcNarrowFormSendsAsManyNamesAsTheFirstListHolds) {
    AnswerRule cond("cond", kCondOp);
    CursorAnswer(cond, {{CondRecord(1, "T1")}}, 0, 340).Then();
    CursorAnswer(cond, {{CondRecord(2, "T2")}}, 0, 340).Then();
    cond.Answer(400).ServerError(8, "LUM00008E", "no narrowing");
    StartServer(cond.str());
    peer_->SetVersion(40300000);
    CStringArray first, names, tables, headings;
    // One entry against two names: N1 is sent and N2 is not. The text "x" itself appears nowhere
    // in the expected request.
    first.Add(CString("x"));
    names.Add(CString("N1"));
    names.Add(CString("N2"));
    CDWordArray ids;
    // Old rows in all three arrays, so that appending shows: after two calls the ids are 77, 1 and
    // 2.
    ids.Add(77);
    tables.Add(CString("old"));
    headings.Add(CString("old"));
    EXPECT_EQ(info_.GetDataColNarrow(cv(), &messages_, &first, &names, 0, "C", &ids, &tables, &headings, 0), 1);
    EXPECT_EQ(DictionaryBlocks().back(), CondRequest(4, {1, 1, 1, 1, 1, 0, 0}, {"N1"}, "C"));
    // Without a first list the names are ignored, although they are given, and the request has a
    // count of 0.
    EXPECT_EQ(info_.GetDataColNarrow(cv(), &messages_, nullptr, &names, 0, nullptr, &ids, &tables, &headings, 0), 1);
    EXPECT_EQ(DictionaryBlocks().back(), CondRequest(4, {1, 1, 1, 1, 1, 0, 0}, {}, "")) << "no first list, no names";
    ASSERT_EQ(ids.GetSize(), 3) << "appended";
    EXPECT_EQ(ids.GetAt(0), 77u);
    EXPECT_EQ(ids.GetAt(2), 2u);
    EXPECT_STREQ(tables.GetAt(1), "CS.T1");

    const size_t sent = DictionaryBlocks().size();
    // The first list now has three entries and there are two names, so the call has to end before
    // it would read a third name.
    first.Add(CString("y"));
    first.Add(CString("z"));
    EXPECT_EQ(info_.GetDataColNarrow(cv(), &messages_, &first, &names, 0, nullptr, &ids, &tables, &headings, 0), 0);
    EXPECT_EQ(DictionaryBlocks().size(), sent) << "fewer names than the first list holds send nothing";
    // This call reaches the server and meets the queued error. The three rows stay nevertheless,
    // since only the engine form's own lists were emptied.
    EXPECT_EQ(info_.GetDataColNarrow(cv(), &messages_, nullptr, nullptr, 0, nullptr, &ids, &tables, &headings, 0), 0);
    EXPECT_EQ(ids.GetSize(), 3) << "the MFC form leaves its outputs on 0";
    EXPECT_EQ(Message(), "LUM00008E\nno narrowing");
}

} // namespace
} // namespace lumi::testing
