// CQDEICommand's field names, expressions and column options over loopback: the declaration
// records byte for byte with every mapping table and the field-kind gate, the split of the
// qualified table, the base date of each column, what a failing column leaves, the extended
// declaration, the expression texts appended, the option gate, and inputs refused before anything
// is sent.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "lumcmfc_convert.h"
#include "select_test_support.h"

namespace lumi::testing {
namespace {

using TextList = CQDEICommand::TextList;
using IdList = CQDEICommand::IdList;
using NumberList = CQDEICommand::NumberList;

// The operation numbers by which the answer rules select a request and BlocksOf finds it in the
// peer's log.
constexpr uint16_t kDeclareOp = 1310, kDeclareExOp = 3261, kFieldOp = 3228, kSegColDateOp = 3242;
constexpr uint16_t kSumObjDateOp = 3240, kExprOp = 3227, kCaseOp = 3266, kInOp = 3265;

// A field answer: column name, field code and text.
AnswerRule& FieldAnswer(AnswerRule& rule, const std::string& name, uint32_t code, const std::string& text) {
    // The name takes 40 bytes from 324, the code 4 bytes from 364, and the text starts at 368. The
    // size counts the text with its NUL, so "O.SHOP_ID" with 9 characters gives 368 + 10 = 378.
    return rule.Answer(static_cast<uint32_t>(368 + text.size() + 1)).FText(324, 40, name).U32(364, code).Text(368, text);
}

// The inputs of n columns: ids 11.., relative names R0.., sort orders 0.., codes that map to
// themselves unless a case sets them, a distinct base date per column.
struct Columns {
    IdList ids, sortOrders, sortCodes, axisSides;
    NumberList axisOptions, flags, positions;
    TextList relatives;
    std::vector<DICDateInfo> dates;
    // All three defaults are stored as 1: mode1 1 stays 1, field kind 3 maps to 1 and mode2 2 maps
    // to 1. The kind is also one that the older-server step leaves alone.
    unsigned int mode1 = 1, fieldKind = 3, mode2 = 2;
    const char* table = "DREXWDB.R4001";

    // Ids, names, positions and years all differ by column, so a request built from the wrong
    // index cannot match the expected bytes.
    explicit Columns(int n) {
        for (int i = 0; i < n; ++i) {
            ids.Add(11 + static_cast<unsigned long>(i));
            sortOrders.Add(static_cast<unsigned long>(i));
            sortCodes.Add(1);
            axisOptions.Add(1);
            flags.Add(0);
            relatives.Add(LUMCString(("R" + std::to_string(i)).c_str()));
            axisSides.Add(2);
            positions.Add(static_cast<unsigned int>(100 + i));
            dates.push_back(DICDateInfo{0, 4, static_cast<uint16_t>(2020 + i), 4, 1, {9, 9, 9}});
        }
    }
};

// The same inputs in MFC types.
struct MfcColumns {
    // Converted from a Columns rather than built separately, so that both forms can be held to the
    // same expected request.
    CDWordArray ids, sortOrders, sortCodes, sides;
    CUIntArray axisOptions, flags, positions;
    CStringArray relatives;
    explicit MfcColumns(const Columns& c) {
        LumcToMfc(c.ids, &ids);
        LumcToMfc(c.sortOrders, &sortOrders);
        LumcToMfc(c.sortCodes, &sortCodes);
        LumcToMfc(c.axisSides, &sides);
        LumcToMfc(c.axisOptions, &axisOptions);
        LumcToMfc(c.flags, &flags);
        LumcToMfc(c.positions, &positions);
        LumcToMfc(c.relatives, &relatives);
    }
};

// The calls do not clear this object themselves, so a test can pass one in with old entries and
// see what the command does with them.
struct Outputs {
    TextList texts, names;
    NumberList codes;
};

// The date array is passed whether or not a flag is set, so these calls never meet the refusal of
// a flagged column without dates.
int Get(CQDEICommand& command, void* cv, CQDEDRegisterMessage* messages, const Columns& c, Outputs* out) {
    return command.GetFieldName(cv, messages, c.ids, c.table, c.sortOrders, c.sortCodes, c.axisOptions, c.mode1,
                                c.fieldKind, c.mode2, c.relatives, c.flags, c.dates.data(), &out->texts,
                                &out->names, &out->codes);
}

int GetEx(CQDEICommand& command, void* cv, CQDEDRegisterMessage* messages, const Columns& c, Outputs* out) {
    return command.GetFieldNameEx(cv, messages, c.ids, c.table, c.sortOrders, c.sortCodes, c.axisOptions, c.mode1,
                                  c.fieldKind, c.mode2, c.relatives, c.flags, c.dates.data(), c.axisSides,
                                  c.positions, &out->texts, &out->names, &out->codes);
}

// One declaration record as the server receives it.
std::string Decl(uint32_t id, const std::string& relative, uint32_t axis, uint32_t mode1, uint32_t kind,
                 uint32_t mode2, uint32_t sortOrder, uint32_t sortCode) {
    // One record is 4 + 80 + 6 * 4 = 108 bytes, the size per column in the plain declaration. The
    // extended record adds two more numbers and so has 116.
    return Le32(id) + Field(relative, 80) + Le32(axis) + Le32(mode1) + Le32(kind) + Le32(mode2) + Le32(sortOrder) +
           Le32(sortCode);
}

// The handle and two 40-byte names make 84 bytes, which is why the tests below compare substr(324,
// 84).
std::string Key(const std::string& schema, const std::string& table) {
    return Le32(kSelectHandle) + Field(schema, 40) + Field(table, 40);
}

class FieldNameTest : public SelectTest {
protected:
    // Every column gets the same field answer, so tests that depend on order or index look at the
    // requests sent and not at the texts received.
    void StartFields() {
        AnswerRule field("field", kFieldOp);
        FieldAnswer(field, "SHOP", 7, "O.SHOP_ID");
        StartOpen(OkAnswer(kDeclareOp) + OkAnswer(kDeclareExOp) + OkAnswer(kSegColDateOp) + field.str());
    }
};

TEST_F(FieldNameTest, NoIdsSendOnlyTheVersionQuery) {
    StartFields();
    Columns c(0);
    Outputs out;
    // Old entries in all three lists show that they are cleared even though no column is read.
    out.texts.Add(LUMCString("stale"));
    out.names.Add(LUMCString("stale"));
    out.codes.Add(5);
    EXPECT_EQ(Get(command_, cv(), &messages_, c, &out), 1);
    EXPECT_EQ(out.texts.GetSize() + out.names.GetSize() + out.codes.GetSize(), 0);
    // The version is asked before the empty list is noticed, so exactly one query is expected and
    // nothing else.
    EXPECT_EQ(VersionRequests(), 1u);
    EXPECT_TRUE(SentAfterOpen().empty());
}

TEST_F(FieldNameTest, TheQualifiedTableSplitsAtItsFirstFullStop) {
    StartFields();
    struct Case {
        const char* qualified;
        const char* schema;
        const char* table;
    } const cases[] = {{"S1.T1", "S1", "T1"}, {"T1", "T1", ""}, {nullptr, "", ""}, {"S1.T1.X", "S1", "T1.X"}};
    // Without a full stop the whole text is the schema and the table is empty. A null text is
    // accepted and gives two empty names. Only the first full stop splits, so "S1.T1.X" leaves
    // "T1.X" as the table.
    for (const Case& k : cases) {
        Columns c(1);
        c.table = k.qualified;
        Outputs out;
        ASSERT_EQ(Get(command_, cv(), &messages_, c, &out), 1) << Message();
        // The log keeps the blocks of the earlier cases, so the last one is the block of this
        // call.
        const auto blocks = BlocksOf(kDeclareOp);
        EXPECT_EQ(blocks.back().substr(324, 84), Key(k.schema, k.table)) << (k.qualified ? k.qualified : "null");
        EXPECT_EQ(BlocksOf(kFieldOp).back().substr(324, 84), Key(k.schema, k.table));
    }
}

// Every mapping table, and the field kinds 6 and 7 known from version 50200010.
TEST_F(FieldNameTest, DeclarationRecordsByteForByte) {
    StartFields();
    // Six columns, so that each of the six axis options appears once in a single declaration.
    Columns c(6);
    for (int i = 0; i < 6; ++i)
        c.axisOptions.SetAt(i, static_cast<unsigned int>(i));
    // Columns 0 and 1 take sort codes 0 and 2 while the others keep 1, which covers the whole sort
    // table.
    c.sortCodes.SetAt(0, 0);
    c.sortCodes.SetAt(1, 2);
    // The expected results are written out by hand for options 0 to 5 rather than taken from the
    // table under test.
    const uint32_t axis[] = {2, 1, 2, 1, 2, 2};
    const uint32_t sortCode[] = {0, 2, 1, 1, 1, 1};
    struct Case {
        uint32_t version;
        unsigned int mode1, fieldKind, mode2;
        // Kinds 5 and 6 run on both sides of the gate: kind 5 goes out as 6 from 50200010 and as 1
        // at 50200009, kind 6 as 7 and as 4. The last five cases show that kinds 0 to 4 go to the
        // older server with their mapped codes unchanged.
        uint32_t mode1Sent, kindSent, mode2Sent;
    } const cases[] = {
        {50200010, 1, 5, 2, 1, 6, 1}, {50200009, 1, 5, 2, 1, 1, 1}, {50200010, 2, 6, 1, 2, 7, 2},
        {50200009, 2, 6, 1, 2, 4, 2}, {50200009, 1, 0, 1, 1, 2, 2}, {50200009, 1, 1, 1, 1, 5, 2},
        {50200009, 1, 2, 1, 1, 4, 2}, {50200009, 1, 3, 1, 1, 1, 2}, {50200009, 1, 4, 1, 1, 3, 2},
    };
    for (const Case& k : cases) {
        // The version is changed while the connection stays open, so the cases also rely on each
        // call asking for it again.
        peer_->SetVersion(k.version);
        c.mode1 = k.mode1;
        c.fieldKind = k.fieldKind;
        c.mode2 = k.mode2;
        Outputs out;
        ASSERT_EQ(Get(command_, cv(), &messages_, c, &out), 1) << Message();
        std::string records;
        for (uint32_t i = 0; i < 6; ++i)
            records += Decl(11 + i, "R" + std::to_string(i), axis[i], k.mode1Sent, k.kindSent, k.mode2Sent, i,
                            sortCode[i]);
        // The records start after 324 + 84 bytes of key + 4 bytes of count = 412, so six columns
        // make a block of 412 + 648 = 1060 bytes.
        EXPECT_EQ(BlocksOf(kDeclareOp).back(),
                  RequestBlock(kDeclareOp, 412 + 108 * 6, {{324, Key("DREXWDB", "R4001") + Le32(6) + records}}))
            << k.version << " kind " << k.fieldKind;
    }
}

TEST_F(FieldNameTest, ColumnsReadInOrderWithTheBaseDateOfTheirOwnIndex) {
    StartFields();
    Columns c(5);
    // Flagging only index 3 separates two readings of the date array: by column index, which takes
    // the year 2023, and by number of flags seen, which would take 2020.
    c.flags.SetAt(3, 1);
    Outputs out;
    ASSERT_EQ(Get(command_, cv(), &messages_, c, &out), 1) << Message();
    ASSERT_EQ(out.texts.GetSize(), 5);
    EXPECT_STREQ(out.texts.GetAt(4), "O.SHOP_ID");
    EXPECT_STREQ(out.names.GetAt(4), "SHOP");
    EXPECT_EQ(out.codes.GetAt(4), 7u);
    const std::string date3 = Raw(c.dates[3]).substr(0, 10);
    // Column 3 has id 11 + 3 = 14 and name R3. Comparing the whole list also proves that no other
    // column sent a base date.
    const std::vector<std::string> dates = {
        RequestBlock(kSegColDateOp, 508, {{324, Key("DREXWDB", "R4001") + Le32(14) + Field("R3", 80) + date3}})};
    EXPECT_EQ(BlocksOf(kSegColDateOp), dates) << "element 3, though the flags before it are 0";
    std::vector<uint16_t> ops;
    for (const auto& r : peer_->log().Of(serverpeer::RecordKind::kBlock))
        if (r.func == 0x99999999)
            ops.push_back(r.op);
    // The declaration comes once and before all reads, and the base date stands directly before
    // the fourth read, the one it belongs to.
    EXPECT_EQ(ops, (std::vector<uint16_t>{1401, kDeclareOp, kFieldOp, kFieldOp, kFieldOp, kSegColDateOp, kFieldOp,
                                          kFieldOp}));
    const auto fields = BlocksOf(kFieldOp);
    // The relative name takes 84 bytes in this request but 80 in the declaration: 324 + 84 + 4 +
    // 84 = 496.
    EXPECT_EQ(fields[2], RequestBlock(kFieldOp, 496, {{324, Key("DREXWDB", "R4001") + Le32(13) + Field("R2", 84)}}));
}

TEST_F(FieldNameTest, AFailingColumnKeepsTheColumnsBeforeIt) {
    AnswerRule field("field", kFieldOp);
    // Two columns succeed and the third fails; the cycle then starts over, so the MFC call further
    // down meets the same sequence.
    FieldAnswer(field, "A", 1, "TA").Then();
    FieldAnswer(field, "B", 2, "TB").Then();
    field.Answer(400).ServerError(8, "LUM00008E", "no such point").Repeat("cycle");
    // Two declarations are accepted, one for the engine call and one for the MFC call, and the
    // third is refused for the last part of the test.
    AnswerRule declare("declare", kDeclareOp);
    declare.Answer(324).Then().Answer(324).Then().Answer(400).ServerError(4, "LUM00004E", "not declared");
    StartOpen(declare.str() + field.str());
    Columns c(5);
    Outputs out;
    EXPECT_EQ(Get(command_, cv(), &messages_, c, &out), 0);
    EXPECT_EQ(Message(), "LUM00008E\nno such point");
    // The engine form keeps the two columns read before the failure, with all three lists equally
    // long.
    ASSERT_EQ(out.texts.GetSize(), 2);
    EXPECT_EQ(out.names.GetSize(), 2);
    EXPECT_EQ(out.codes.GetSize(), 2);
    EXPECT_STREQ(out.texts.GetAt(1), "TB");
    EXPECT_EQ(BlocksOf(kFieldOp).size(), 3u) << "nothing after the failing column";

    // The MFC form fills nothing after a failure (the cycle fails its third column again).
    messages_.ClearMessage();
    const MfcColumns m(c);
    CStringArray texts, names;
    CUIntArray codes;
    // The old entry must vanish although the call fails, because the MFC form clears its outputs
    // in every case.
    texts.Add(CString("stale"));
    EXPECT_EQ(command_.GetFieldName(cv(), &messages_, m.ids, c.table, m.sortOrders, m.sortCodes, m.axisOptions, 1, 3,
                                    2, m.relatives, m.flags, c.dates.data(), &texts, &names, &codes),
              0);
    EXPECT_EQ(texts.GetSize() + names.GetSize() + codes.GetSize(), 0);

    // A refused declaration: nothing read, the outputs empty.
    messages_.ClearMessage();
    // out still holds the two columns of the first call here, so an empty list afterwards shows
    // that the clearing comes before the declaration.
    EXPECT_EQ(Get(command_, cv(), &messages_, c, &out), 0);
    EXPECT_EQ(Message(), "LUM00004E\nnot declared");
    EXPECT_EQ(out.texts.GetSize(), 0);
    // Three reads from the engine call and three from the MFC call; the refused declaration added
    // none.
    EXPECT_EQ(BlocksOf(kFieldOp).size(), 6u);
}

TEST_F(FieldNameTest, TheExtendedDeclarationCarriesAxisSideAndPosition) {
    StartFields();
    Columns c(2);
    // Side 1 for the first column and 2 for the second cover both accepted sides.
    c.axisSides.SetAt(0, 1);
    Outputs out;
    ASSERT_EQ(GetEx(command_, cv(), &messages_, c, &out), 1) << Message();
    EXPECT_EQ(out.texts.GetSize(), 2);
    // Each extended record is the plain one followed by the axis side and the position, here 1 and
    // 100, then 2 and 101.
    const std::string records = Decl(11, "R0", 1, 1, 1, 1, 0, 1) + Le32(1) + Le32(100) +
                                Decl(12, "R1", 1, 1, 1, 1, 1, 1) + Le32(2) + Le32(101);
    const std::vector<std::string> expected = {
        RequestBlock(kDeclareExOp, 528 + 116 * 2, {{324, Key("DREXWDB", "R4001") + Le32(2) + records}})};
    EXPECT_EQ(BlocksOf(kDeclareExOp), expected);
    // The extended declaration replaces the plain one; the two are never sent together.
    EXPECT_TRUE(BlocksOf(kDeclareOp).empty());

    const MfcColumns m(c);
    CStringArray texts, names;
    CUIntArray codes;
    ASSERT_EQ(command_.GetFieldNameEx(cv(), &messages_, m.ids, c.table, m.sortOrders, m.sortCodes, m.axisOptions, 1,
                                      3, 2, m.relatives, m.flags, c.dates.data(), m.sides, m.positions, &texts,
                                      &names, &codes),
              1);
    EXPECT_EQ(BlocksOf(kDeclareExOp).back(), expected.front()) << "the MFC form sends the same";
    ASSERT_EQ(names.GetSize(), 2);
    EXPECT_STREQ(names.GetAt(1), "SHOP");
    EXPECT_EQ(codes.GetAt(0), 7u);
}

// Inputs the declaration cannot carry: 0, nothing sent (not even the version query), nothing
// registered, the outputs empty.
TEST_F(FieldNameTest, RefusedInputSendsNothing) {
    StartFields();
    // Each text is one byte too long: 80 characters need 81 bytes with the NUL in a field of 80,
    // and 40 characters need 41 in a field of 40.
    const std::string long80(80, 'r'), long40(40, 's');
    const std::string tooLongTable = long40 + ".T";
    // Each case spoils one input and leaves the rest valid, so the refusal can come only from that
    // input. The bad codes lie just outside their tables, such as axis option 6 or field kind 7.
    const std::function<void(Columns&)> cases[] = {
        [](Columns& c) { c.axisOptions.SetAt(1, 6); },
        [](Columns& c) { c.sortCodes.SetAt(0, 3); },
        [](Columns& c) { c.axisSides.SetAt(1, 0); },
        [](Columns& c) { c.mode1 = 0; },
        [](Columns& c) { c.mode2 = 3; },
        [](Columns& c) { c.fieldKind = 7; },
        [&](Columns& c) { c.relatives.SetAt(1, LUMCString(long80.c_str())); },
        [&](Columns& c) { c.table = tooLongTable.c_str(); },
        [](Columns& c) { c.sortOrders.RemoveAt(1); },
        [](Columns& c) { c.positions.RemoveAt(1); },
        [](Columns& c) {
            c.flags.SetAt(0, 1);
            c.dates.clear();
        },
    };
    int index = 0;
    for (const auto& spoil : cases) {
        Columns c(2);
        spoil(c);
        Outputs out;
        out.texts.Add(LUMCString("stale"));
        // A cleared vector may still return a non-null data(), so the missing date array has to be
        // passed as an explicit null.
        const DICDateInfo* dates = c.dates.empty() ? nullptr : c.dates.data();
        EXPECT_EQ(command_.GetFieldNameEx(cv(), &messages_, c.ids, c.table, c.sortOrders, c.sortCodes, c.axisOptions,
                                          c.mode1, c.fieldKind, c.mode2, c.relatives, c.flags, dates, c.axisSides,
                                          c.positions, &out.texts, &out.names, &out.codes),
                  0)
            << "case " << index;
        EXPECT_EQ(out.texts.GetSize(), 0) << "case " << index;
        ++index;
    }
    // Checked once after all cases, since any message or request from a single case would still be
    // there.
    EXPECT_EQ(Message(), "");
    EXPECT_EQ(VersionRequests(), 0u);
    EXPECT_TRUE(SentAfterOpen().empty());
}

// ---- Expressions ----------------------------------------------------------------------------------

struct Items {
    // The command takes only the number of items from qualified; the names in the requests come
    // from names.
    TextList names, qualified, relatives;
    NumberList switches, flags;
    std::vector<DICDateInfo> dates;
    explicit Items(int n) {
        for (int i = 0; i < n; ++i) {
            names.Add(LUMCString(("ITEM" + std::to_string(i)).c_str()));
            qualified.Add(LUMCString(("DREXWDB.R4001.ITEM" + std::to_string(i)).c_str()));
            relatives.Add(LUMCString(("R" + std::to_string(i)).c_str()));
            switches.Add(1);
            flags.Add(0);
            dates.push_back(DICDateInfo{0, 4, static_cast<uint16_t>(2020 + i), 4, 1, {}});
        }
    }
};

TEST_F(FieldNameTest, ExpressionsAreAppendedWithTheBaseDatesOfFlaggedItems) {
    // Two answers are enough for three items, as the middle one is switched off and sends nothing.
    // The cycle lets the MFC call receive E0 and E2 again.
    AnswerRule expr("expr", kExprOp);
    expr.Answer(340).Text(324, "E0").Then().Answer(340).Text(324, "E2").Repeat("cycle");
    StartOpen(OkAnswer(kSumObjDateOp) + expr.str());
    Items items(3);
    items.switches.SetAt(1, 0);
    items.flags.SetAt(1, 1); // no expression, so no base date either
    items.flags.SetAt(2, 1);
    TextList texts;
    // This entry must survive the engine call, which appends, while the same entry in the MFC list
    // below must be gone.
    texts.Add(LUMCString("before"));
    ASSERT_EQ(command_.GetExpressionEx(cv(), &messages_, "DREXWDB.R4001", items.names, items.qualified,
                                       items.relatives, items.switches, items.flags, items.dates.data(), &texts),
              1)
        << Message();
    ASSERT_EQ(texts.GetSize(), 4);
    EXPECT_STREQ(texts.GetAt(0), "before");
    EXPECT_STREQ(texts.GetAt(1), "E0");
    // The item switched off leaves an empty text, so E2 keeps its place as the third of this
    // call's entries.
    EXPECT_STREQ(texts.GetAt(2), "");
    EXPECT_STREQ(texts.GetAt(3), "E2");
    const std::string key = Le32(kSelectHandle) + Field("DREXWDB", 40) + Field("R4001", 40);
    // One block only: item 1 is flagged too but switched off. The date is that of index 2,
    // although item 2 is the first flagged item to be sent.
    const std::vector<std::string> dates = {RequestBlock(
        kSumObjDateOp, 504, {{324, key + Field("R2", 40) + Field("ITEM2", 40) + Raw(items.dates[2]).substr(0, 10)}})};
    EXPECT_EQ(BlocksOf(kSumObjDateOp), dates);
    const std::vector<std::string> exprs = {
        RequestBlock(kExprOp, 808, {{324, key + Field("R0", 84) + Field("ITEM0", 316)}}),
        RequestBlock(kExprOp, 808, {{324, key + Field("R2", 84) + Field("ITEM2", 316)}}),
    };
    EXPECT_EQ(BlocksOf(kExprOp), exprs);

    // The MFC form holds exactly this call's texts.
    CStringArray mfcNames, mfcQualified, mfcRelatives, mfcTexts;
    CUIntArray mfcSwitches, mfcFlags;
    LumcToMfc(items.names, &mfcNames);
    LumcToMfc(items.qualified, &mfcQualified);
    LumcToMfc(items.relatives, &mfcRelatives);
    LumcToMfc(items.switches, &mfcSwitches);
    LumcToMfc(items.flags, &mfcFlags);
    mfcTexts.Add(CString("before"));
    ASSERT_EQ(command_.GetExpressionEx(cv(), &messages_, "DREXWDB.R4001", mfcNames, mfcQualified, mfcRelatives,
                                       mfcSwitches, mfcFlags, items.dates.data(), &mfcTexts),
              1);
    // Three entries and not four, because the MFC form clears the list before it fills it.
    ASSERT_EQ(mfcTexts.GetSize(), 3);
    EXPECT_STREQ(mfcTexts.GetAt(0), "E0");
    EXPECT_STREQ(mfcTexts.GetAt(2), "E2");
}

TEST_F(FieldNameTest, ExpressionsWithoutItemsOrAfterAFailure) {
    AnswerRule expr("expr", kExprOp);
    expr.Answer(340).Text(324, "E0").Then().Answer(400).ServerError(8, "LUM00008E", "no item");
    StartOpen(expr.str());
    int result = -1;
    // A message is already present, so the test can tell a call that leaves the messages alone
    // from one that clears or replaces them.
    messages_.RegisterMessage(&result, nullptr, "kept", 4); // the buffer as the caller had it
    Items none(0);
    TextList texts;
    texts.Add(LUMCString("before"));
    // No items gives 0, yet the old message and the old text stay and nothing is sent.
    EXPECT_EQ(command_.GetExpressionEx(cv(), &messages_, "DREXWDB.R4001", none.names, none.qualified, none.relatives,
                                       none.switches, none.flags, nullptr, &texts),
              0);
    EXPECT_EQ(Message(), "kept");
    EXPECT_EQ(texts.GetSize(), 1);
    EXPECT_TRUE(SentAfterOpen().empty());
    messages_.ClearMessage();
    Items items(3);
    EXPECT_EQ(command_.GetExpressionEx(cv(), &messages_, "DREXWDB.R4001", items.names, items.qualified,
                                       items.relatives, items.switches, items.flags, items.dates.data(), &texts),
              0);
    EXPECT_EQ(Message(), "LUM00008E\nno item");
    // One entry was there before and one was read before the failure.
    ASSERT_EQ(texts.GetSize(), 2) << "the text before the failure stays";
    EXPECT_STREQ(texts.GetAt(1), "E0");
    // The second request fails, so the third item is never asked for.
    EXPECT_EQ(BlocksOf(kExprOp).size(), 2u);
}

// ---- CASE, bound and IN options -------------------------------------------------------------------

TEST_F(FieldNameTest, ColumnOptionsFromVersion40300000) {
    AnswerRule caseRule("case", kCaseOp);
    caseRule.Answer(324).Then().Answer(400).ServerError(8, "LUM00008E", "bad option");
    StartOpen(caseRule.str() + OkAnswer(kInOp));
    IdList ids;
    TextList texts;
    NumberList codes;
    ids.Add(21);
    ids.Add(22);
    texts.Add(LUMCString("CASE1"));
    texts.Add(LUMCString("CASE2"));
    codes.Add(1);
    codes.Add(2);
    // One below the gate: both calls return 1 without sending an option, and each asks for the
    // version itself, which makes two queries.
    peer_->SetVersion(40299999);
    EXPECT_EQ(command_.SetCaseOption(cv(), &messages_, ids, texts, codes), 1);
    EXPECT_EQ(command_.SetInOption(cv(), &messages_, ids, texts, codes), 1);
    EXPECT_TRUE(SentAfterOpen().empty());
    EXPECT_EQ(VersionRequests(), 2u);
    peer_->SetVersion(40300000);
    EXPECT_EQ(command_.SetInOption(cv(), &messages_, ids, texts, codes), 1);
    EXPECT_EQ(command_.SetCaseOption(cv(), &messages_, ids, texts, codes), 0);
    EXPECT_EQ(Message(), "LUM00008E\nbad option");
    const auto option = [](uint16_t op, uint32_t id, const char* text, uint32_t code) {
        // The block is 324 + 4 for the handle + 4 for the id + 80 for the text + 4 for the code =
        // 416 bytes.
        return RequestBlock(op, 416, {{324, Le32(kSelectHandle) + Le32(id) + Field(text, 80) + Le32(code)}});
    };
    EXPECT_EQ(BlocksOf(kInOp), (std::vector<std::string>{option(kInOp, 21, "CASE1", 1), option(kInOp, 22, "CASE2", 2)}));
    // The second request was sent and then refused by the server, so both appear in the log
    // although the call returned 0.
    EXPECT_EQ(BlocksOf(kCaseOp),
              (std::vector<std::string>{option(kCaseOp, 21, "CASE1", 1), option(kCaseOp, 22, "CASE2", 2)}));

    // An option text the request cannot hold, or a short list: nothing at all is sent.
    messages_.ClearMessage();
    const size_t versions = VersionRequests();
    texts.SetAt(1, LUMCString(std::string(80, 'c')));
    EXPECT_EQ(command_.SetCaseOption(cv(), &messages_, ids, texts, codes), 0);
    // 79 characters and the NUL fill the field exactly, so the text is valid again and only the
    // shortened code list can cause the next refusal.
    texts.SetAt(1, LUMCString(std::string(79, 'c')));
    codes.RemoveAt(1);
    EXPECT_EQ(command_.SetInOption(cv(), &messages_, ids, texts, codes), 0);
    // An unchanged count shows that the input is checked before the version is asked.
    EXPECT_EQ(VersionRequests(), versions);
    EXPECT_EQ(Message(), "");
}

TEST_F(FieldNameTest, ColumnOptionsReportAnUnreadableVersion) {
    AllowUnmatched();
    // The connection is closed at the version query, so the gate has no version to compare.
    StartOpen(AnswerRule("ver", 0, 0x8001).Close("before").str());
    IdList ids;
    TextList texts;
    NumberList codes;
    ids.Add(21);
    texts.Add(LUMCString("CASE1"));
    codes.Add(1);
    // An unreadable version returns 0, unlike a version known to be too old, which returns 1. The
    // field name calls differ again: they go on as for an older server.
    EXPECT_EQ(command_.SetCaseOption(cv(), &messages_, ids, texts, codes), 0);
    EXPECT_EQ(Message(), "connection reset") << "the transport's message";
    EXPECT_TRUE(BlocksOf(kCaseOp).empty());
}

} // namespace
} // namespace lumi::testing
