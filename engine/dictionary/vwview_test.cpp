// The view calls against the peer: the built-in period labels of the client's language, the
// definition requests byte for byte (length-prefixed slots, optional texts, cuts), their
// pass-through rule, answer dumps bounded by the answer, and the view id by name.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ana_period_labels.h"
#include "ana_runtime_test_support.h"

namespace lumvw::testing {
namespace {

class ViewTest : public RuntimeTest {
protected:
    void Language(uint16_t type) {
        uint32_t rc = 0;
        SetUseLanguageType(cv_, &rc, type);
        ASSERT_EQ(rc, 0u);
    }
};

// A length-prefixed text in a zero slot of `width` bytes.
std::string Slot(std::string_view text, size_t width) {
    std::string s = Le16(static_cast<uint16_t>(text.size())) + std::string(text);
    s.resize(width, '\0');
    return s;
}

TEST(PeriodLabels, TableBytesAndIdsWithoutLabel) {
    struct Case {
        uint32_t id;
        std::string japaneseName;
        size_t japaneseDescriptionSize;
        std::string englishName;
        std::string englishDescription;
    };
    const std::vector<Case> cases = {
        {70, "\x8e\x9e\x8a\xd4", 18, "Time", "Time series dimension"},
        {71, "\x94\x4e\x93\x78", 12, "Year", "By Fiscal Year"},
        {72, "\x94\xbc\x8a\xfa", 40, "Half Year", "For every 6 months after start of FY"},
        {73, "\x8e\x6c\x94\xbc\x8a\xfa", 40, "Quarter Year", "For every 3 months after start of FY"},
        {74, "\x8c\x8e\x93\x78", 30, "Month", "For every month after start of FY"},
        {77, "\x93\xfa", 8, "Day", "By day"},
    };
    for (const Case& c : cases) {
        const PeriodLabel* label = FindPeriodLabel(c.id);
        ASSERT_NE(label, nullptr) << c.id;
        EXPECT_EQ(label->name[0], c.japaneseName) << c.id;
        EXPECT_EQ(label->description[0].size(), c.japaneseDescriptionSize) << c.id;
        EXPECT_EQ(label->name[1], c.englishName) << c.id;
        EXPECT_EQ(label->description[1], c.englishDescription) << c.id;
    }
    EXPECT_EQ(FindPeriodLabel(72)->description[0],
              "\x89\xef\x8c\x76\x94\x4e\x93\x78\x82\xcc\x8a\x4a\x8e\x6e\x8c\x8e\x82\xa9\x82\xe7\x82\x55\x82\xa9\x8c\x8e"
              "\x82\xb2\x82\xc6\x81\x69\x94\x4e\x82\x51\x8a\xfa\x81\x6a");
    for (uint32_t id : {0u, 69u, 75u, 76u, 78u, 0xffffffffu})
        EXPECT_EQ(FindPeriodLabel(id), nullptr) << id;
}

TEST_F(ViewTest, LabelsFollowTheClientLanguage) {
    StartServer();
    char name[52] = "server name";
    char comment[260] = "server comment";
    Language(2);
    EXPECT_TRUE(ApplyPeriodLabel(cv_, 72, name, sizeof name, comment, sizeof comment));
    EXPECT_STREQ(name, "\x94\xbc\x8a\xfa");
    EXPECT_EQ(std::strlen(comment), 40u);
    Language(3);
    EXPECT_TRUE(ApplyPeriodLabel(cv_, 72, name, sizeof name, comment, sizeof comment));
    EXPECT_STREQ(name, "Half Year");
    EXPECT_STREQ(comment, "For every 6 months after start of FY");
    EXPECT_TRUE(ApplyPeriodLabel(cv_, 70, name, sizeof name));
    EXPECT_STREQ(name, "Time");
    EXPECT_STREQ(comment, "For every 6 months after start of FY") << "name only";
    std::strcpy(name, "server name");
    EXPECT_FALSE(ApplyPeriodLabel(cv_, 75, name, sizeof name, comment, sizeof comment));
    EXPECT_FALSE(ApplyPeriodLabel(cv_, 76, name, sizeof name, comment, sizeof comment));
    EXPECT_STREQ(name, "server name");
    char small[5];
    ApplyPeriodLabel(cv_, 73, small, sizeof small);
    EXPECT_STREQ(small, "Quar") << "cut to the buffer";
}

TEST_F(ViewTest, DefinitionRequestsByteForByte) {
    StartServer(AnswerRule("add", 801).Answer(328).U32(324, 4711).str() + AnswerRule("upd", 802).Answer(328).str() +
                AnswerRule("del", 803).Answer(324).str() + AnswerRule("ren", 805).Answer(324).str() +
                AnswerRule("mov", 806).Answer(324).str() + AnswerRule("cpy", 807).Answer(328).U32(324, 99).str());
    uint32_t newId = 7;
    const std::string longComment(300, 'C');
    const std::string longName(60, 'N');
    DICAPAddView(cv_, &rcode_, 1, 2, &newId, "", "", nullptr, 11, 12, 13, 14, 15, 16, 17, "A1", "", longName.c_str(),
                 18, "", "B2", nullptr, 19, 20, 21, msgId_, msgText_);
    EXPECT_EQ(rcode_, 0) << msgText_;
    EXPECT_EQ(newId, 4711u);
    DICAPUpdateView(cv_, &rcode_, 3, 4, 72, "VIEW", longComment.c_str(), "THIRD", 1, 2, 3, 4, 5, 6, 7, "", "", "", 8,
                    "", "", "", 9, 10, 11, msgId_, msgText_);
    EXPECT_EQ(rcode_, 0) << msgText_;
    DICAPDelView(cv_, &rcode_, 5, 6, msgId_, msgText_);
    DICAPRenameView(cv_, &rcode_, 7, 8, longName.c_str(), "", "T2", "T3", msgId_, msgText_);
    DICAPMoveView(cv_, &rcode_, 1, 2, 3, 4, msgId_, msgText_);
    newId = 7;
    DICAPCopyView(cv_, &rcode_, 1, 2, 3, 4, 5, 6, 7, &newId, msgId_, msgText_);
    EXPECT_EQ(rcode_, 0) << msgText_;
    EXPECT_EQ(newId, 99u);

    std::string numbers;
    for (uint32_t v = 11; v <= 17; ++v)
        numbers += Le32(v);
    const std::string add = RequestBlock(
        801, 984,
        {{324, Le32(1) + Le32(2) + Le32(0) + Le16(0)}, // the empty name is written; the empty comment is not
         {700, numbers + Slot("A1", 40) + std::string(40, '\0') + Slot(longName.substr(0, 38), 40) + Le32(18) +
                   std::string(40, '\0') + Slot("B2", 40) + std::string(40, '\0') + Le32(19) + Le32(20) + Le32(21)}});
    std::string updNumbers;
    for (uint32_t v = 1; v <= 7; ++v)
        updNumbers += Le32(v);
    const std::string update = RequestBlock(
        802, 984,
        {{324, Le32(3) + Le32(4) + Le32(72) + Slot("VIEW", 52) + Slot(longComment.substr(0, 258), 260) +
                   Slot("THIRD", 52)},
         {700, updNumbers},
         {848, Le32(8)},
         {972, Le32(9) + Le32(10) + Le32(11)}});
    const std::string rename =
        RequestBlock(805, 748, {{324, Le32(7) + Le32(8) + Slot(longName.substr(0, 50), 52) + std::string(260, '\0') +
                                          Slot("T2", 52) + Slot("T3", 52)}});
    std::string copy;
    for (uint32_t v = 1; v <= 7; ++v)
        copy += Le32(v);
    const std::vector<std::string> expected = {
        add,
        update,
        RequestBlock(803, 332, {{324, Le32(5) + Le32(6)}}),
        rename,
        RequestBlock(806, 340, {{324, Le32(1) + Le32(2) + Le32(3) + Le32(4)}}),
        RequestBlock(807, 352, {{324, copy}}),
    };
    EXPECT_EQ(DictionaryBlocks(), expected);
}

TEST_F(ViewTest, DefinitionReplyRulesAndBoundedDumps) {
    TraceAll();
    env_.Set("PUMCJLVL", "7");
    AnswerRule add("add", 801);
    add.Answer(400).ServerError(-3, "LUM3E", "view exists").Then().Answer(400).ServerError(5, "LUM5E", "");
    AnswerRule copy("cpy", 807);
    copy.Answer(400).U32(324, 55).ServerError(4, "LUM4E", "no copy");
    StartServer(add.str() + copy.str());
    NewTrace();
    uint32_t newId = 7;
    const auto addView = [&] {
        DICAPAddView(cv_, &rcode_, 1, 2, &newId, "V", "", "", 0, 0, 0, 0, 0, 0, 0, "", "", "", 0, "", "", "", 0, 0, 0,
                     msgId_, msgText_);
    };
    addView();
    EXPECT_EQ(rcode_, -3) << "the server's code, sign-extended";
    EXPECT_STREQ(msgId_, "LUM3E");
    EXPECT_STREQ(msgText_, "view exists");
    EXPECT_EQ(newId, 0u) << "set to 0 on entry, kept on failure";
    addView();
    EXPECT_EQ(rcode_, 5);
    EXPECT_STREQ(msgId_, "") << "no text: no messages";
    const std::string lines = NewTrace();
    EXPECT_NE(lines.find("(DICAPAddView)AnswerBlock\n----( size = 328 )----"), std::string::npos) << lines;
    EXPECT_NE(lines.find("(DICAPAddView)ended.rcode=-3\n"), std::string::npos) << lines;
    EXPECT_NE(lines.find("(DICAPAddView)ended.rcode=5\n"), std::string::npos) << lines;

    newId = 7;
    DICAPCopyView(cv_, &rcode_, 1, 2, 3, 4, 5, 6, 7, &newId, msgId_, msgText_);
    EXPECT_EQ(rcode_, 4);
    EXPECT_EQ(newId, 0u);

    // An unmatched request gets the peer's bare 32-byte answer: the dump shows those bytes only.
    AllowUnmatched();
    DICAPRenameView(cv_, &rcode_, 1, 2, "V", "", "", "", msgId_, msgText_);
    EXPECT_EQ(rcode_, 16) << "malformed";
    DICAPUpdateView(cv_, &rcode_, 1, 2, 3, "V", "", "", 0, 0, 0, 0, 0, 0, 0, "", "", "", 0, "", "", "", 0, 0, 0,
                    msgId_, msgText_);
    EXPECT_EQ(rcode_, 16);
    const std::string bare = NewTrace();
    EXPECT_NE(bare.find("(DICAPRenameView)AnswerBlock\n----( size = 32 )----"), std::string::npos) << bare;
    EXPECT_NE(bare.find("(DICAPUpdateView)AnswerBlock\n----( size = 32 )----"), std::string::npos) << bare;
    EXPECT_NE(bare.find("(DICAPRenameView)ended.rcode=16\n"), std::string::npos) << bare;

    // Without a path the transport's own code, and no messages.
    DICAPStopKestSV(cv_, &rcode_, kHost, msgId_, msgText_);
    DICAPDelView(cv_, &rcode_, 1, 2, msgId_, msgText_);
    EXPECT_NE(rcode_, 0);
    EXPECT_STREQ(msgId_, "");
    EXPECT_STREQ(msgText_, "");
}

TEST_F(ViewTest, ViewIdByName) {
    AnswerRule rule("byname", 3249);
    rule.Answer(484);
    for (uint32_t i = 0; i < 10; ++i)
        rule.U32(324 + 4 * i, 100 + i);
    rule.Text(364, "FIRST").Bytes(444, std::string(40, 'X')); // the second name empty, the third without NUL
    rule.Then().Answer(400).ServerError(8, "LUM8E", "no such view");
    StartServer(rule.str());
    uint32_t o[10] = {};
    char t1[40] = "keep", t2[40] = "keep", t3[40] = "keep";
    const std::string longName(70, 'L');
    DICAPGetViewIDByName(cv_, &rcode_, 9, longName.c_str(), "SECOND", &o[0], &o[1], &o[2], &o[3], &o[4], &o[5], &o[6],
                         &o[7], &o[8], &o[9], t1, t2, t3, msgId_, msgText_);
    EXPECT_EQ(rcode_, 0) << msgText_;
    for (uint32_t i = 0; i < 10; ++i)
        EXPECT_EQ(o[i], 100 + i);
    EXPECT_STREQ(t1, "FIRST");
    EXPECT_STREQ(t2, "keep") << "an empty name is not written";
    EXPECT_EQ(std::string(t3), std::string(39, 'X'));
    o[0] = 5;
    DICAPGetViewIDByName(cv_, &rcode_, 9, "A", "B", &o[0], &o[1], &o[2], &o[3], &o[4], &o[5], &o[6], &o[7], &o[8],
                         &o[9], t1, t2, t3, msgId_, msgText_);
    EXPECT_EQ(rcode_, 8);
    EXPECT_STREQ(msgText_, "no such view");
    EXPECT_EQ(o[0], 5u);
    const auto blocks = DictionaryBlocks();
    ASSERT_EQ(blocks.size(), 2u);
    EXPECT_EQ(blocks[0], RequestBlock(3249, 432, {{324, Le32(9) + Field(longName.substr(0, 51), 52) + Field("SECOND", 52)}}));
}

} // namespace
} // namespace lumvw::testing
