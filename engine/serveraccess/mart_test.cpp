// The mart classes: the head information and the text cut in process; the data-mart lists and
// creations, the cubes and the XML mart over loopback against the peer (mart service 0x99991111,
// dictionary exclusion 203).
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "access_test_support.h"
#include "clients/lumvw_mart.h"
#include "mart_answers.h"
#include "serveraccess/mart.h"

namespace lumi::testing {
namespace {

using lumvw_mart::testing::MartAnswer;
using lumvw_mart::testing::NameEntry;
using lumvw_mart::testing::ShortText;
using lumvw_mart::testing::ValueNameEntry;

// The operation numbers serve twice: the answer rules are scripted for them, and the blocks the
// peer received are picked out by them.
constexpr uint16_t kExclusionOp = 203;
constexpr uint16_t kMartOp = 4080;
constexpr uint16_t kPowerCubeOp = 4081;
constexpr uint16_t kXmlOp = 4083;
constexpr uint16_t kEssbaseOp = 4095;
// Sub-codes of operation 4080, matched against the 16-bit value at byte 34 of a block. 10 and 9
// tell the two creation forms apart, and 2 is the poll that follows a creation answered as still
// busy.
constexpr uint16_t kCreateV60 = 10;
constexpr uint16_t kCreateV40 = 9;
constexpr uint16_t kPoll = 2;
// Nulls with a type, so that overload resolution sees which kind of head array is meant. A bare
// nullptr fits a pointer to either the engine or the MFC arrays.
LumcHeadArray* const kNoHeads = nullptr;
LumcFlagArray* const kNoFlags = nullptr;

// Copies the bytes out because a field inside the string need not be aligned for a direct 32-bit
// read. The word is taken in host byte order and nothing checks the length: at + 4 must not pass
// the end of the block.
uint32_t WordAt(const std::string& block, size_t at) {
    uint32_t v = 0;
    std::memcpy(&v, block.data() + at, 4);
    return v;
}

// Reads the size of the block from the block itself: word 0 is the number of heads, word 1 the
// number of rows, and each row is its flag followed by one value per head. Two heads and three
// rows give 2 + (2 + 1) * 3 = 11 words. The result is a copy, so it stays valid after the block is
// freed.
std::vector<uint32_t> Words(const void* block) {
    const auto* w = static_cast<const uint32_t*>(block);
    const size_t count = 2 + static_cast<size_t>(w[0] + 1) * w[1];
    return std::vector<uint32_t>(w, w + count);
}

LumcFlagArray Values(std::initializer_list<unsigned int> values) {
    LumcFlagArray a;
    for (unsigned int v : values)
        a.Add(v);
    return a;
}

// ---- In process -----------------------------------------------------------------------------------

class HeadInfoTest : public qv::testing::MachineRootTest {
protected:
    CQDEIBasemart basemart_;
};

// A flag of 1 moves every head on to its next value, and a flag of 0 writes zeros without moving.
// With heads {5, 6} and {7, 8} and flags 1 0 1 the rows are 1 5 7, 0 0 0 and 1 6 8. A flag of 2
// shows the next value but leaves it for the following row, so 9 appears twice. A head that has
// run out, or a null head, supplies 0.
TEST_F(HeadInfoTest, RowsTakeTheNextValueOfEveryHeadAfterAFlagOfOne) {
    LumcFlagArray first = Values({5, 6});
    LumcFlagArray second = Values({7, 8});
    LumcFlagArray one = Values({9});
    LumcFlagArray shortList = Values({5});
    struct Case {
        const char* label;
        std::vector<LumcFlagArray*> heads;
        std::initializer_list<unsigned int> flags;
        // The whole expected block, including the two leading counts; with no rows the head count
        // is still written, giving 1 0.
        std::vector<uint32_t> words;
    } const cases[] = {
        {"two heads, flags 1 0 1", {&first, &second}, {1, 0, 1}, {2, 3, 1, 5, 7, 0, 0, 0, 1, 6, 8}},
        {"flag 2 repeats without taking", {&one}, {2, 1}, {1, 2, 2, 9, 1, 9}},
        {"a head list one value short", {&shortList}, {1, 1}, {1, 2, 1, 5, 1, 0}},
        {"no rows", {&first}, {}, {1, 0}},
        {"a null head", {nullptr}, {1}, {1, 1, 1, 0}},
    };
    for (const Case& c : cases) {
        LumcHeadArray heads;
        for (LumcFlagArray* h : c.heads)
            heads.Add(h);
        LumcFlagArray flags = Values(c.flags);
        // Starts as a non-null value that is no block, so the call has to overwrite it; if it were
        // left in place, Words would read from address 1.
        void* block = reinterpret_cast<void*>(1);
        ASSERT_EQ(basemart_.CreateHeadInfo_mart(&heads, &flags, &block), 1) << c.label;
        ASSERT_NE(block, nullptr) << c.label;
        EXPECT_EQ(Words(block), c.words) << c.label;
        // Each block is freed inside the loop, after Words has copied it, because the next pass
        // declares a new pointer and the old one would be lost.
        EXPECT_EQ(basemart_.FreeHeadInfo_mart(block), 1);
    }
    void* block = nullptr;
    // The cast selects the engine-array overload; with two bare nulls the call would be ambiguous
    // with the MFC form. Even without arrays a block is built, holding the counts 0 0, and it has
    // to be freed like the others.
    ASSERT_EQ(basemart_.CreateHeadInfo_mart(static_cast<LumcHeadArray*>(nullptr), nullptr, &block), 1);
    EXPECT_EQ(Words(block), (std::vector<uint32_t>{0, 0})) << "null arrays count as empty";
    basemart_.FreeHeadInfo_mart(block);
    // Freeing null is accepted and reports success, so a caller may free without testing whether a
    // block was built.
    EXPECT_EQ(basemart_.FreeHeadInfo_mart(nullptr), 1);
}

TEST_F(HeadInfoTest, TheMfcFormConvertsTheOuterArrayOnly) {
    LumcFlagArray first = Values({5, 6});
    CPtrArray heads;
    // The MFC array holds the address of an engine value array, not of a CUIntArray: the elements
    // are taken over as they are, so they must already be of the engine type and outlive the call.
    heads.Add(&first);
    CUIntArray flags;
    flags.Add(1);
    flags.Add(1);
    void* block = nullptr;
    ASSERT_EQ(basemart_.CreateHeadInfo_mart(&heads, &flags, &block), 1);
    EXPECT_EQ(Words(block), (std::vector<uint32_t>{1, 2, 1, 5, 1, 6}));
    basemart_.FreeHeadInfo_mart(block);
}

// The maximum counts bytes, and a character that would cross it is dropped whole. After 29 single
// bytes a double-byte character would end at 31, so 29 bytes are kept; after 28 it ends exactly at
// 30 and stays. A lead byte claims two places whatever follows it, so 0x82 after 29 bytes is
// dropped too. The literal is split after \x82 because b and c would otherwise be read as further
// hex digits.
TEST_F(HeadInfoTest, TextsAreCutWithoutSplittingADoubleByteCharacter) {
    const std::string kana = "\x82\xa0"; // a double-byte character of code page 932
    struct Case {
        const char* label;
        std::string source;
        int maximum;
        std::string kept;
    } const cases[] = {
        {"31 single bytes keep 30", std::string(31, 'a'), 30, std::string(30, 'a')},
        {"29 single bytes and a double byte keep 29", std::string(29, 'a') + kana, 30, std::string(29, 'a')},
        {"28 single bytes and a double byte fit whole", std::string(28, 'a') + kana, 30, std::string(28, 'a') + kana},
        {"a double byte within the maximum stays", kana + std::string(30, 'a'), 30, kana + std::string(28, 'a')},
        {"a lead byte counts two before any byte", std::string(29, 'a') + "\x82" + "bc", 30, std::string(29, 'a')},
        {"a short text is copied whole", "abc", 30, "abc"},
    };
    for (const Case& c : cases) {
        // The target starts with other text, so a copy that appended to it or left it alone would
        // be noticed.
        LUMCString target("old");
        basemart_.MartStrmbCopy(LUMCString(c.source.c_str()), &target, c.maximum);
        EXPECT_EQ(std::string(target), c.kept) << c.label;
    }
}

// ---- Over loopback --------------------------------------------------------------------------------

class MartClassesTest : public AccessTest {
protected:
    // The mart blocks of op `op` (and sub-code `sub` when given) the peer received, in order.
    std::vector<std::string> MartBlocks(uint16_t op, int sub = -1) const {
        // The sub-code is put together from bytes 34 and 35, low byte first. The casts to uint8_t
        // keep a byte of 0x80 or more from being sign-extended and spoiling the comparison. With
        // sub below 0 those bytes are not read at all.
        std::vector<std::string> out;
        for (const auto& r : peer_->log().Of(serverpeer::RecordKind::kBlock))
            if (r.func == 0x99991111 && r.op == op &&
                (sub < 0 || (static_cast<uint8_t>(r.bytes[34]) | static_cast<uint8_t>(r.bytes[35]) << 8) == sub))
                out.push_back(r.bytes);
        return out;
    }
    // Counts across every operation of the mart service, so a result of 0 shows that no mart
    // request of whatever kind went out. Exclusion requests belong to another service and are not
    // counted.
    size_t AllMartBlocks() const {
        size_t n = 0;
        for (const auto& r : peer_->log().Of(serverpeer::RecordKind::kBlock))
            n += r.func == 0x99991111 ? 1 : 0;
        return n;
    }

    // The arguments that the tests vary; the two helpers below fix the rest. The defaults form a
    // request that is accepted and takes no exclusion, so a test sets just the values it is about.
    // The head arrays are borrowed and must live until the call returns.
    struct Creation {
        int32_t kind = 1;
        int32_t switch1 = 0;
        int32_t switch2 = 0;
        int32_t mode = 0;
        int32_t switch5 = 0;
        // Passed on by CreateV60 alone; the older form has no such argument.
        int32_t switch6 = 0;
        std::string user = "scott";
        std::string password = "tiger";
        LumcHeadArray* heads = nullptr;
        LumcFlagArray* flags = nullptr;
    };
    int CreateV60(const Creation& c) {
        return datamart_.CreateDatamartV60L10(cv(), &messages_, c.kind, "DB", "N2", "N3", 11, "SCH", "MART", "SRC",
                                              "SELECT 1 FROM T", c.switch1, c.switch2, 0, 0, "N7", c.mode, c.switch5,
                                              c.switch6, 42, "RS", "RT", c.heads, c.flags, LUMCString(c.user.c_str()),
                                              LUMCString(c.password.c_str()));
    }
    // Takes the same Creation as CreateV60, so one set of values can be tried on both forms;
    // switch6 has no effect here.
    int CreateV40(const Creation& c) {
        return datamart_.CreateDatamartV40L10(cv(), &messages_, c.kind, "DB", "N2", "N3", 11, "SCH", "MART", "SRC",
                                              "SELECT 1 FROM T", c.switch1, c.switch2, 0, 0, "N7", c.mode, c.switch5,
                                              42, "RS", "RT", c.heads, c.flags, LUMCString(c.user.c_str()),
                                              LUMCString(c.password.c_str()));
    }
    // The exclusion request (action's pair and exclusion) the peer received as number i.
    std::vector<uint32_t> Exclusion(size_t i) const {
        // The string is copied so that it does not depend on the lifetime of the list, and at()
        // throws when fewer requests arrived, which fails the test instead of reading past the
        // end. Taking exclusion 2 reads as 1 2 2 and releasing it as 2 2 2.
        const std::string b = BlocksOf(kExclusionOp).at(i);
        return {WordAt(b, 324), WordAt(b, 328), WordAt(b, 332)};
    }

    // Defined after the class because its body uses ExclusionAnswers, which is declared further
    // down.
    void ExpectFailureReleases(const std::string& rules);

    CQDEIDatamart datamart_;
};

// The single answer is repeated, so the same rule serves both the request that takes the exclusion
// and the one that releases it.
AnswerRule ExclusionAnswers() {
    AnswerRule rule("exclusion", kExclusionOp);
    rule.Answer(324).Repeat("last");
    return rule;
}

TEST_F(MartClassesTest, WithoutSwitchOneNoExclusionAndABuiltMartSendsNoPoll) {
    // The two values of Result are the creation id and the busy word. A busy word of 0 means the
    // mart is already built, so no poll may follow.
    StartServer(MartAnswer("create", kMartOp, kCreateV60).Result(7, 0).str());
    Creation c;
    c.kind = 4;
    // Both texts are longer than the 30 bytes that may travel, and they use different letters so
    // that each can be found in the block separately.
    c.user = std::string(40, 'U');
    c.password = std::string(40, 'P');
    EXPECT_EQ(CreateV60(c), 1) << Message();
    EXPECT_TRUE(BlocksOf(kExclusionOp).empty());
    EXPECT_TRUE(MartBlocks(kMartOp, kPoll).empty());
    const std::string block = MartBlocks(kMartOp, kCreateV60).at(0);
    EXPECT_EQ(WordAt(block, 40), 2u) << "database kind 4 travels as 2";
    EXPECT_NE(block.find(ShortText(std::string(30, 'U'))), std::string::npos);
    // Any run longer than 30 would contain 31 of the letter, so this search rules out every longer
    // form, not just the uncut text.
    EXPECT_EQ(block.find(std::string(31, 'U')), std::string::npos) << "the user id travels cut to 30";
    EXPECT_NE(block.find(ShortText(std::string(30, 'P'))), std::string::npos);
    EXPECT_EQ(block.find(std::string(31, 'P')), std::string::npos) << "the password travels cut to 30";
}

TEST_F(MartClassesTest, SwitchOneHoldsTheExclusionAroundTheCreationAndItsPoll) {
    // The creation answers busy (1), which calls for a poll; the poll answers 0, which ends the
    // waiting. Exactly one poll is therefore expected.
    StartServer(ExclusionAnswers().str() + MartAnswer("create", kMartOp, kCreateV60).Result(7, 1).str() +
                MartAnswer("poll", kMartOp, kPoll).Result(7, 0).str());
    Creation c;
    c.switch1 = 1;
    // Together with switch 1 this selects exclusion 2 in the V60 form; with switch 5 at 0 the same
    // form takes exclusion 1.
    c.switch5 = 1;
    EXPECT_EQ(CreateV60(c), 1) << Message();
    ASSERT_EQ(BlocksOf(kExclusionOp).size(), 2u);
    EXPECT_EQ(Exclusion(0), (std::vector<uint32_t>{1, 2, 2})) << "action 4 on exclusion 2 first";
    EXPECT_EQ(Exclusion(1), (std::vector<uint32_t>{2, 2, 2})) << "action 8 after";
    const auto polls = MartBlocks(kMartOp, kPoll);
    ASSERT_EQ(polls.size(), 1u);
    EXPECT_EQ(WordAt(polls[0], 40), 7u) << "the creation id";
    EXPECT_EQ(WordAt(polls[0], 44), 1u) << "the busy word";
}

// A creation holding exclusion 2 whose request or poll fails: 0, the server's message, released.
void MartClassesTest::ExpectFailureReleases(const std::string& rules) {
    // Starts the server itself, so the calling test passes its rules for the creation and the poll
    // and must not start one of its own. The exclusion rule is put in front of them.
    StartServer(ExclusionAnswers().str() + rules);
    Creation creation;
    creation.switch1 = 1;
    creation.switch5 = 1;
    EXPECT_EQ(CreateV60(creation), 0);
    EXPECT_EQ(Message(), "LUM10016E\nno mart");
    // A failed ASSERT leaves this helper but not the test that called it, so expectations written
    // after the call still run.
    ASSERT_EQ(BlocksOf(kExclusionOp).size(), 2u);
    EXPECT_EQ(Exclusion(1), (std::vector<uint32_t>{2, 2, 2})) << "released";
    // A failure is not answered with a second attempt: one creation block is all that was sent.
    EXPECT_EQ(MartBlocks(kMartOp, kCreateV60).size(), 1u);
}

TEST_F(MartClassesTest, AFailedCreationRegistersAndReleasesTheExclusion) {
    ExpectFailureReleases(MartAnswer("create", kMartOp, kCreateV60).Status(16, 48, "LUM10016E", "no mart").str());
}

TEST_F(MartClassesTest, AFailedPollRegistersAndReleasesTheExclusion) {
    // The creation has to succeed with busy word 1, otherwise the poll whose failure is wanted
    // would never be sent.
    ExpectFailureReleases(MartAnswer("create", kMartOp, kCreateV60).Result(7, 1).str() +
                          MartAnswer("poll", kMartOp, kPoll).Status(16, 48, "LUM10016E", "no mart").str());
    EXPECT_EQ(MartBlocks(kMartOp, kPoll).size(), 1u);
}

TEST_F(MartClassesTest, ARefusedExclusionSendsNoCreation) {
    AnswerRule refused("exclusion", kExclusionOp);
    // One refusal is scripted, and the server's text must reach the caller as the message id, a
    // line break and the text.
    refused.Answer(400).ServerError(4, "LUM00004E", "held by another");
    StartServer(refused.str());
    Creation c;
    // 9 is another accepted value of switch 1 that asks for the exclusion, as 1 does.
    c.switch1 = 9;
    EXPECT_EQ(CreateV60(c), 0);
    EXPECT_EQ(Message(), "LUM00004E\nheld by another");
    EXPECT_EQ(Exclusion(0), (std::vector<uint32_t>{1, 2, 1})) << "exclusion 1 with switch 5 at 0";
    // A release is due only for an exclusion that was granted; releasing here would show as a
    // second request.
    EXPECT_EQ(BlocksOf(kExclusionOp).size(), 1u) << "nothing to release";
    EXPECT_EQ(AllMartBlocks(), 0u);
}

TEST_F(MartClassesTest, ValuesOutsideTheListsAreRefusedBeforeAnythingIsSent) {
    StartServer();
    struct Case {
        const char* label;
        Creation c;
        bool v40;
    };
    std::vector<Case> cases;
    auto add = [&](const char* label, auto change, bool v40 = false) {
        Case k{label, {}, v40};
        // Switch 1 is on in each case, so a value that slipped through the check would first cause
        // an exclusion request, and the log would show it.
        k.c.switch1 = 1;
        change(k.c);
        cases.push_back(k);
    };
    add("database kind 2", [](Creation& c) { c.kind = 2; });
    add("switch 1 at 2", [](Creation& c) { c.switch1 = 2; });
    add("switch 2 at 2", [](Creation& c) { c.switch2 = 2; });
    add("creation mode 6", [](Creation& c) { c.mode = 6; });
    add("switch 5 at 2", [](Creation& c) { c.switch5 = 2; });
    add("switch 6 at 2", [](Creation& c) { c.switch6 = 2; });
    // The older form has its own list of creation modes, so this case is sent through CreateV40.
    add(
        "creation mode 2 of the older form", [](Creation& c) { c.mode = 2; }, true);
    for (const Case& k : cases) {
        EXPECT_EQ(k.v40 ? CreateV40(k.c) : CreateV60(k.c), 0) << k.label;
    }
    // Checked once after the loop, which covers every case: a refused value is reported by the
    // return value 0 alone, without a message.
    EXPECT_EQ(Message(), "") << "nothing registered";
    EXPECT_TRUE(BlocksOf(kExclusionOp).empty());
    EXPECT_EQ(AllMartBlocks(), 0u);
    // The kind, the switches and the mode are ones the other forms accept, so the 0 comes from
    // this form itself and not from a refused value.
    EXPECT_EQ(datamart_.CreateDatamartV30L20(cv(), &messages_, 1, "DB", "N2", "N3", 1, "S", "M", "SRC", "SEL", 0, 0, 0,
                                             0, "N7", 0, 42, "RS", "RT", nullptr, nullptr, "U", "P"),
              0);
    EXPECT_EQ(Message(), "") << "the third form registers nothing";
    EXPECT_EQ(AllMartBlocks(), 0u) << "and sends nothing";
}

TEST_F(MartClassesTest, TheOlderFormTakesExclusionOneAndSendsTheHeadInformation) {
    StartServer(ExclusionAnswers().str() + MartAnswer("create", kMartOp, kCreateV40).Result(3, 0).str());
    LumcFlagArray head = Values({5, 6});
    LumcHeadArray heads;
    heads.Add(&head);
    LumcFlagArray flags = Values({1, 1});
    Creation c;
    c.switch1 = 1;
    // Would select exclusion 2 in the V60 form; it is set here to show that the older form stays
    // with exclusion 1.
    c.switch5 = 1;
    c.heads = &heads;
    c.flags = &flags;
    EXPECT_EQ(CreateV40(c), 1) << Message();
    EXPECT_EQ(Exclusion(0), (std::vector<uint32_t>{1, 2, 1})) << "always exclusion 1";
    const std::string block = MartBlocks(kMartOp, kCreateV40).at(0);
    EXPECT_NE(WordAt(block, 76), 0u) << "the head flag";
    // The expected table in wire order: one head, two rows, then the rows 1 5 and 1 6. It has the
    // layout that Words reads from a built block.
    std::string table;
    for (uint32_t w : {1u, 2u, 1u, 5u, 1u, 6u})
        table += Le32(w);
    EXPECT_NE(block.find(table), std::string::npos) << "the head table travels";
}

TEST_F(MartClassesTest, TheDatabaseListKeepsNamesAndValuesParallel) {
    // Three answers are used up in order, one per request: three entries, an empty list, then a
    // failure. The call with kind 4 sends nothing and so takes none of them; sending a request
    // there would shift the rest.
    StartServer(MartAnswer("db", kMartOp, 3)
                    .List({{ValueNameEntry(1, "ORCL"), ValueNameEntry(5, "ODD"), ValueNameEntry(0, "PEL")}})
                    .Then()
                    .List({{}})
                    .Then()
                    .Status(16, 52, "LUM10016E", "no list")
                    .str());
    LumcNameArray names;
    LumcValueArray values;
    EXPECT_EQ(datamart_.GetInfDatabaseEx(cv(), &messages_, 4, &names, &values), 0) << "kind 4 is not valid";
    EXPECT_EQ(AllMartBlocks(), 0u);
    ASSERT_EQ(datamart_.GetInfDatabaseEx(cv(), &messages_, 1, &names, &values), 1) << Message();
    ASSERT_EQ(names.GetSize(), 3);
    ASSERT_EQ(values.GetSize(), 3);
    // Names and values share an index. Dropping the entry with the unusual value 5 from just one
    // list would pair the later names with wrong values.
    EXPECT_STREQ(names.GetAt(1), "ODD");
    EXPECT_EQ(values.GetAt(1), 5u) << "a value other than 0 or 1 is kept in its place";
    EXPECT_EQ(values.GetAt(2), 0u);
    EXPECT_EQ(WordAt(MartBlocks(kMartOp, 3).at(0), 40), 1u);
    EXPECT_EQ(datamart_.GetInfDatabaseEx(cv(), &messages_, 1, &names, &values), 1);
    EXPECT_EQ(names.GetSize(), 0) << "an empty answer empties both lists";
    EXPECT_EQ(values.GetSize(), 0);
    // Filled beforehand so that a failure can be told from an empty answer: the MFC form copies
    // its results out only after success, while an empty answer that succeeds does clear the
    // lists.
    CStringArray mfcNames;
    mfcNames.Add(CString("kept"));
    CDWordArray mfcValues;
    mfcValues.Add(9);
    EXPECT_EQ(datamart_.GetInfDatabaseEx(cv(), &messages_, 1, &mfcNames, &mfcValues), 0);
    EXPECT_EQ(Message(), "LUM10016E\nno list");
    ASSERT_EQ(mfcNames.GetSize(), 1) << "the MFC lists are unchanged after a failure";
    EXPECT_STREQ(mfcNames.GetAt(0), "kept");
    EXPECT_EQ(mfcValues.GetAt(0), 9u);
}

// The caller's kind is translated before it travels at byte 40, 5 becoming 3 and 4 becoming 2.
// Each function has its own list of valid kinds: 5 is accepted for tables but refused for mart
// schemas.
TEST_F(MartClassesTest, NameListsMapTheirKinds) {
    StartServer(MartAnswer("tables", kMartOp, 6).List({{NameEntry("T1"), NameEntry("T2")}}).str() +
                MartAnswer("marts", kMartOp, 11).List({{NameEntry("M")}}).str());
    CStringArray tables;
    ASSERT_EQ(datamart_.GetInfTableEx(cv(), &messages_, 5, CString("DB"), CString("SCH"), &tables), 1) << Message();
    ASSERT_EQ(tables.GetSize(), 2);
    EXPECT_STREQ(tables.GetAt(1), "T2");
    EXPECT_EQ(WordAt(MartBlocks(kMartOp, 6).at(0), 40), 3u) << "kind 5 travels as 3";
    LumcNameArray marts;
    EXPECT_EQ(datamart_.GetInfMartSchema(cv(), &messages_, 5, "DB", &marts), 0) << "kind 5 is not a mart-schema kind";
    ASSERT_EQ(datamart_.GetInfMartSchema(cv(), &messages_, 4, "DB", &marts), 1);
    EXPECT_EQ(WordAt(MartBlocks(kMartOp, 11).at(0), 40), 2u);
    // One block for two calls: the refused kind 5 was never sent.
    EXPECT_EQ(MartBlocks(kMartOp, 11).size(), 1u);
}

TEST_F(MartClassesTest, PowerCubeSendsTheCutCubeNameTwiceWithDrillThrough) {
    StartServer(MartAnswer("cube", kPowerCubeOp, 1).Status(0, 48).rule().Repeat("last").str());
    CQDEIPowerCube cube;
    // Both calls report success without contacting the server, so their result says nothing about
    // whether the three texts are valid.
    EXPECT_EQ(cube.LoginPowerCube(cv(), &messages_, "a", "b", "c"), 1);
    EXPECT_EQ(cube.LogoutPowerCube(cv(), &messages_), 1);
    EXPECT_EQ(AllMartBlocks(), 0u) << "log-on and log-off send nothing";
    const std::string name(130, 'C');
    // This call goes through the CString overload and the next one through LUMCString, so the
    // refusal and the success cover both forms.
    EXPECT_EQ(
        cube.CreatePowerCube(cv(), &messages_, CString(name.c_str()), 5, "OUT", "WORK", "RS", "RT", 1, "YYYY", 1, 0), 0)
        << "time kind 5 is not valid";
    EXPECT_EQ(AllMartBlocks(), 0u);
    EXPECT_EQ(
        cube.CreatePowerCube(cv(), &messages_, LUMCString(name.c_str()), 4, "OUT", "WORK", "RS", "RT", 1, "YYYY", 1, 0),
        1)
        << Message();
    const std::string block = MartBlocks(kPowerCubeOp).at(0);
    EXPECT_EQ(WordAt(block, 40), 3u) << "time kind 4 travels as 3";
    const std::string cut = ShortText(std::string(127, 'C'));
    const size_t first = block.find(cut);
    ASSERT_NE(first, std::string::npos);
    // The second search begins behind the first match, so a single copy of the name cannot be
    // counted twice.
    EXPECT_NE(block.find(cut, first + cut.size()), std::string::npos) << "the drill-through name is the cut name";
    EXPECT_EQ(block.find(std::string(128, 'C')), std::string::npos);
}

TEST_F(MartClassesTest, XmlMartWithoutDirectorSendsEmptyDirectorTextsAndOsKindZero) {
    StartServer(MartAnswer("xml", kXmlOp, 1).Status(0, 48).rule().Repeat("last").str());
    CQDEIXmlMart xml;
    // The last argument asks for operating-system kind 3, yet 0 is expected in the block: with
    // creation option 3 the director values are left out, whatever the caller passed.
    EXPECT_EQ(xml.CreateXMLMart(cv(), &messages_, 1, "ADD", "CONTENTS", "SRC", "SELECT 1", 0, 42, "RS", "RT", kNoHeads,
                                kNoFlags, "ROOT", 2, "REC", 3, 0, 0, 7, "DIRECTOR", "/exec", "/out", "res", 3),
              1)
        << Message();
    const std::string block = MartBlocks(kXmlOp).at(0);
    EXPECT_EQ(WordAt(block, 40), 4u) << "database kind";
    EXPECT_EQ(WordAt(block, 60), 3u) << "creation option";
    EXPECT_EQ(WordAt(block, 72), 0u) << "code type 7 is not listed";
    EXPECT_EQ(WordAt(block, 76), 1u) << "additional information";
    EXPECT_EQ(WordAt(block, 80), 0u) << "operating-system kind with creation option 3";
    EXPECT_EQ(block.substr(84, 8), ShortText("") + ShortText("")) << "director name and execution directory empty";
    // With creation option 1 the director values do travel. The name has nine characters and loses
    // its last one, and operating-system kind 7, which is not listed, becomes 1 instead of causing
    // a refusal.
    xml.CreateXMLMart(cv(), &messages_, 0, "ADD", "CONTENTS", "SRC", "SELECT 1", 0, 42, "RS", "RT", kNoHeads, kNoFlags,
                      "ROOT", 1, "REC", 1, 0, 0, 2, "DIRECTORX", "/exec", "/out", "res", 7);
    // The return value of the second call is not tested, but at(1) throws if no second block
    // arrived.
    const std::string second = MartBlocks(kXmlOp).at(1);
    EXPECT_EQ(WordAt(second, 76), 0u);
    EXPECT_EQ(WordAt(second, 80), 1u) << "an unlisted operating-system kind";
    EXPECT_EQ(second.substr(84, ShortText("DIRECTOR").size()), ShortText("DIRECTOR")) << "cut to 8";
}

TEST_F(MartClassesTest, EssbaseCubeOptionWordAndHeadItems) {
    StartServer(MartAnswer("cube", kEssbaseOp, 7).Status(0, 40).rule().Repeat("last").str());
    CQDEIEssbase essbase;
    CStringArray first;
    CStringArray second;
    first.Add(CString("F1"));
    second.Add(CString("S1"));
    EXPECT_EQ(essbase.CreateEssbaseCube2(cv(), &messages_, "APP", "DB", 0, 16, 1, "/dir", 42, "RS", "RT", nullptr,
                                         nullptr, 1, first, second),
              1)
        << Message();
    const std::string block = MartBlocks(kEssbaseOp, 7).at(0);
    EXPECT_EQ(WordAt(block, 40), 0x28u) << "cube kind 16 with the extra switch";
    EXPECT_EQ(WordAt(block, 52), 1u) << "item count";
    // The items travel as pairs, the first text directly followed by the second text of the same
    // index.
    EXPECT_NE(block.find(ShortText("F1") + ShortText("S1")), std::string::npos);
    // Replacing the element keeps the array at one entry, which still matches the count of 1, so
    // the length of the text is what makes the next call fail.
    first.SetAt(0, CString(std::string(20, 'F').c_str()));
    EXPECT_EQ(essbase.CreateEssbaseCube2(cv(), &messages_, "APP", "DB", 0, 16, 1, "/dir", 42, "RS", "RT", nullptr,
                                         nullptr, 1, first, second),
              0)
        << "a first text of 20 characters does not fit";
    EXPECT_EQ(essbase.CreateEssbaseCube2(cv(), &messages_, "APP", "DB", 0, 16, 1, "/dir", 42, "RS", "RT", nullptr,
                                         nullptr, 2, first, second),
              0)
        << "the texts do not cover the count";
    // No sub-code is given, so any request of this operation would be counted, not just another
    // cube creation.
    EXPECT_EQ(MartBlocks(kEssbaseOp).size(), 1u) << "nothing more was sent";
    EXPECT_EQ(Message(), "");
}

} // namespace
} // namespace lumi::testing
