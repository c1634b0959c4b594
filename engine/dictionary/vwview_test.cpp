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

// Runs the view calls against a scripted answering server and checks both what the client sends
// and what it stores in the caller's outputs. The helpers lay out records byte by byte,
// ViewListAnswer packs them into answer blocks, and CallList and CallLookup spread one View over
// the long output lists of the calls. A test builds its answer rules first, passes them to
// StartServer, sets the language after that where labels matter, and then makes its calls. Outputs
// are pre-filled with marks, so an untouched output can be told from one that was written.
class ViewTest : public RuntimeTest {
protected:
    // The switch reports into a code of its own, so rcode_ keeps the outcome of the call under
    // test. A failed ASSERT returns from this helper only; the calling test goes on.
    void Language(uint16_t type) {
        uint32_t rc = 0;
        SetUseLanguageType(cv_, &rc, type);
        ASSERT_EQ(rc, 0u);
    }
};

// A length-prefixed text in a zero slot of `width` bytes.
std::string Slot(std::string_view text, size_t width) {
    // The width includes the two length bytes, so a 40-byte slot has room for 38 text bytes and a
    // 52-byte slot for 50. Slot("A1", 40) is the length 2, the two letters and 36 zero bytes. A
    // longer text would be cut by the resize while its length prefix kept the full size, so
    // callers cut the text first.
    std::string s = Le16(static_cast<uint16_t>(text.size())) + std::string(text);
    s.resize(width, '\0');
    return s;
}

// A full view record: the numbers from 320 on are `base` + their offset, so a test can tell them apart.
struct FullView {
    // Carries two outputs in one number: the list tests expect 12 to come back as view class 1 and
    // form 2, and -11 as -1 and -1.
    int32_t code;
    uint32_t id;
    std::string name, comment;
    // The defaults from here on let a test write just code, id, name and comment, as in {12, 72,
    // "SERVER HALF", "server comment"}. Tests that look up by column also give the kind and the
    // three columns, so the order of the fields matters to their initialisers.
    uint32_t kind = 7;
    std::string columns[3] = {"", "", ""};
    uint32_t base = 1000;
};

// Works on its own copy and returns it, so the caller has to assign the result back. The four
// bytes at `at` must lie inside the string, or the record would grow and shift nothing into its
// place.
std::string Put32(std::string s, size_t at, uint32_t v) {
    s.replace(at, 4, Le32(v));
    return s;
}

// The pieces fill 732 bytes without a gap: name at 8, comment at 60, the fourteenth output at 328,
// the kind at 388, columns from 412, second names from 536, the trace label at 676 and its number
// at 728. A replace must put in as many bytes as it takes out, or the later offsets no longer
// hold.
std::string Record(const FullView& v) {
    std::string r(732, '\0');
    r = Put32(r, 0, static_cast<uint32_t>(v.code));
    r = Put32(r, 4, v.id);
    r.replace(8, 52, Field(v.name, 52));
    r.replace(60, 260, Field(v.comment, 260));
    // With the default base 1000 the number at 320 is 1320, the one at 408 is 1408 and the one at
    // 672 is 1672. A value read from a wrong offset therefore shows which offset was used. Offset
    // 388 is left out because the kind is set by itself.
    for (size_t at : {320, 324, 380, 384, 392, 396, 400, 404, 408, 532, 656, 660, 664, 668, 672})
        r = Put32(r, at, v.base + static_cast<uint32_t>(at));
    r.replace(328, 52, Field("TEXT14", 52));
    r = Put32(r, 388, v.kind);
    for (size_t i = 0; i < 3; ++i) {
        // Three 40-byte columns start at 412, 452 and 492 and end at 532, where a number follows.
        // The second names start at 536, 576 and 616 and end at 656.
        r.replace(412 + 40 * i, 40, Field(v.columns[i], 40));
        r.replace(536 + 40 * i, 40, Field("N2_" + std::to_string(i), 40));
    }
    r.replace(676, 52, Field("LABEL", 52));
    return Put32(r, 728, 9);
}

// The 372-byte layout has narrower texts than the full one: 48 bytes for the name, so the comment
// starts at 56 instead of 60, and the two numbers sit at 312 and 316. They hold their own offsets,
// so reading this record with the full layout would give other values. It has no kind, columns or
// second names.
std::string ShortRecord(int32_t code, uint32_t id, std::string_view name, std::string_view comment) {
    std::string r(372, '\0');
    r = Put32(r, 0, static_cast<uint32_t>(code));
    r = Put32(r, 4, id);
    r.replace(8, 48, Field(name, 48));
    r.replace(56, 256, Field(comment, 256));
    r = Put32(r, 312, 312);
    r = Put32(r, 316, 316);
    r.replace(320, 48, Field("SHORT14", 48));
    return Put32(r, 368, 5);
}

// A view-list answer: per block the list's count at 34, the record length at 38, the block's
// records at 312, records from 324.
AnswerRule& ViewListAnswer(AnswerRule& rule, const std::vector<std::vector<std::string>>& blocks, int16_t stride,
                           int16_t total = -1) {
    // The total counts records over the whole list, not per block: blocks of two and one records
    // both announce 3 at offset 34, while offset 312 holds 2 and then 1. Passing `total` replaces
    // the announced number without changing the records.
    int16_t all = 0;
    for (const auto& b : blocks)
        all = static_cast<int16_t>(all + b.size());
    for (const auto& block : blocks) {
        std::string bytes;
        // Records are padded to the common stride, so a 372-byte short record takes 732 bytes in a
        // mixed list and the next record starts where the reader steps to.
        for (const auto& r : block)
            bytes += Field(r, static_cast<size_t>(stride));
        // Two records of 732 bytes give a block of 324 + 1464 = 1788 bytes. A later call on the
        // returned rule changes the block added last, which the failure test uses to spoil a
        // record length.
        rule.Block(static_cast<uint32_t>(324 + bytes.size())).I16(40, 0).I16(34, total < 0 ? all : total);
        rule.I16(38, stride).I16(312, static_cast<int16_t>(block.size())).Bytes(324, bytes);
    }
    return rule;
}

// Outputs 7 to 34 of a view list, with the caller's marks in place.
struct View {
    // The members are 4-byte numbers and char arrays whose sizes are multiples of 4, so the struct
    // has no padding and two of them can be compared with memcmp. A new member of another size
    // would break that comparison.
    int32_t viewClass = -99, form = -99;
    uint32_t id = 99, n12 = 99, n13 = 99, n15 = 99, n16 = 99, kind = 99, n18[5] = {99, 99, 99, 99, 99}, n26 = 99,
             n30[4] = {99, 99, 99, 99}, n34 = 99;
    char name[52] = "mark", comment[260] = "mark", text14[52] = "mark";
    char columns[3][40] = {"mark", "mark", "mark"}, names2[3][40] = {"mark", "mark", "mark"};
};

using ViewListCall = void (*)(PUMCVT*, int32_t*, int32_t, void**, uint32_t, int32_t*, int32_t*, int32_t*, uint32_t*,
                              char*, char*, uint32_t*, uint32_t*, char*, uint32_t*, uint32_t*, uint32_t*, uint32_t*,
                              uint32_t*, uint32_t*, uint32_t*, uint32_t*, char*, char*, char*, uint32_t*, char*, char*,
                              char*, uint32_t*, uint32_t*, uint32_t*, uint32_t*, uint32_t*, char*, char*);

// The argument order is the contract here: most outputs are uint32_t or char pointers, so the
// compiler would accept two of them swapped. The function pointer lets one helper serve
// DICAPGetView and DICAPGetParentViewX, which share this signature.
void CallList(ViewListCall f, PUMCVT* cv, int32_t* rc, int32_t op, void** ca, uint32_t selector, int32_t* count,
              View& v, char* id, char* text) {
    f(cv, rc, op, ca, selector, count, &v.viewClass, &v.form, &v.id, v.name, v.comment, &v.n12, &v.n13, v.text14,
      &v.n15, &v.n16, &v.kind, &v.n18[0], &v.n18[1], &v.n18[2], &v.n18[3], &v.n18[4], v.columns[0], v.columns[1],
      v.columns[2], &v.n26, v.names2[0], v.names2[1], v.names2[2], &v.n30[0], &v.n30[1], &v.n30[2], &v.n30[3], &v.n34,
      id, text);
}

using LookupCall = void (*)(PUMCVT*, int32_t*, const char*, const char*, const char*, uint32_t*, int32_t*, int32_t*,
                            uint32_t*, char*, char*, uint32_t*, uint32_t*, char*, uint32_t*, uint32_t*, uint32_t*,
                            uint32_t*, uint32_t*, uint32_t*, uint32_t*, uint32_t*, char*, char*, char*, uint32_t*,
                            char*, char*, char*, uint32_t*, uint32_t*, uint32_t*, uint32_t*, uint32_t*, char*, char*);

// Uses the same output order as CallList, but takes three names to search for and a found flag
// instead of an operation, a cursor and a count.
void CallLookup(LookupCall f, PUMCVT* cv, int32_t* rc, const char* n1, const char* n2, const char* n3, uint32_t* found,
                View& v, char* id, char* text) {
    f(cv, rc, n1, n2, n3, found, &v.viewClass, &v.form, &v.id, v.name, v.comment, &v.n12, &v.n13, v.text14, &v.n15,
      &v.n16, &v.kind, &v.n18[0], &v.n18[1], &v.n18[2], &v.n18[3], &v.n18[4], v.columns[0], v.columns[1], v.columns[2],
      &v.n26, v.names2[0], v.names2[1], v.names2[2], &v.n30[0], &v.n30[1], &v.n30[2], &v.n30[3], &v.n34, id, text);
}

// Index 0 of a label's name and description is the Japanese text and index 1 the English one.
// Descriptions in Japanese are checked by byte length, and the one of id 72 also byte for byte.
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
    // The literal is 26 + 14 = 40 bytes, the same length the table above and the language test
    // expect for id 72.
    EXPECT_EQ(FindPeriodLabel(72)->description[0],
              "\x89\xef\x8c\x76\x94\x4e\x93\x78\x82\xcc\x8a\x4a\x8e\x6e\x8c\x8e\x82\xa9\x82\xe7\x82\x55\x82\xa9\x8c\x8e"
              "\x82\xb2\x82\xc6\x81\x69\x94\x4e\x82\x51\x8a\xfa\x81\x6a");
    // The gap matters as much as the ends: 75 and 76 lie between labelled ids, so a range check
    // from 70 to 77 would wrongly accept them.
    for (uint32_t id : {0u, 69u, 75u, 76u, 78u, 0xffffffffu})
        EXPECT_EQ(FindPeriodLabel(id), nullptr) << id;
}

// The buffers start with server text, because a label replaces what a record delivered. The
// language is looked at when the call is made: the same id gives the Japanese text under type 2
// and the English text under type 3.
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
    // The earlier calls left a label in the buffer, so it is reset to show that an id without a
    // label returns false and writes nothing.
    std::strcpy(name, "server name");
    EXPECT_FALSE(ApplyPeriodLabel(cv_, 75, name, sizeof name, comment, sizeof comment));
    EXPECT_FALSE(ApplyPeriodLabel(cv_, 76, name, sizeof name, comment, sizeof comment));
    EXPECT_STREQ(name, "server name");
    // Five bytes hold four letters and the NUL, so "Quarter Year" is cut to "Quar".
    char small[5];
    ApplyPeriodLabel(cv_, 73, small, sizeof small);
    EXPECT_STREQ(small, "Quar") << "cut to the buffer";
}

// Makes the six definition calls in one go and compares their recorded requests as a list, so the
// order of the calls has to match the order of `expected`. Over-long texts are passed on purpose
// to show where each slot cuts.
TEST_F(ViewTest, DefinitionRequestsByteForByte) {
    StartServer(AnswerRule("add", 801).Answer(328).U32(324, 4711).str() + AnswerRule("upd", 802).Answer(328).str() +
                AnswerRule("del", 803).Answer(324).str() + AnswerRule("ren", 805).Answer(324).str() +
                AnswerRule("mov", 806).Answer(324).str() + AnswerRule("cpy", 807).Answer(328).U32(324, 99).str());
    // A value other than 0 shows two things: the request carries 0 in the id's place, and the id
    // returned by the server replaces it.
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
    // The add and update layouts are the same: keys and id at 324, name slot at 336, comment at
    // 388, third text at 648, seven numbers at 700, three 40-byte slots at 728, a number at 848,
    // three more slots at 852 and the last three numbers at 972. That ends at 984, the length of
    // the request.
    const std::string add = RequestBlock(
        801, 984,
        {{324, Le32(1) + Le32(2) + Le32(0) + Le16(0)}, // the empty name is written; the empty comment is not
         {700, numbers + Slot("A1", 40) + std::string(40, '\0') + Slot(longName.substr(0, 38), 40) + Le32(18) +
                   std::string(40, '\0') + Slot("B2", 40) + std::string(40, '\0') + Le32(19) + Le32(20) + Le32(21)}});
    std::string updNumbers;
    for (uint32_t v = 1; v <= 7; ++v)
        updNumbers += Le32(v);
    // The 300-byte comment is cut to 258 bytes and its prefix says 258, not 300, because the cut
    // comes before the length is written.
    const std::string update = RequestBlock(802, 984,
                                            {{324, Le32(3) + Le32(4) + Le32(72) + Slot("VIEW", 52) +
                                                       Slot(longComment.substr(0, 258), 260) + Slot("THIRD", 52)},
                                             {700, updNumbers},
                                             {848, Le32(8)},
                                             {972, Le32(9) + Le32(10) + Le32(11)}});
    // Two keys, then slots of 52, 260, 52 and 52 bytes from 332 on: 332 + 416 = 748. The 60-byte
    // name keeps 50 bytes.
    const std::string rename = RequestBlock(805, 748,
                                            {{324, Le32(7) + Le32(8) + Slot(longName.substr(0, 50), 52) +
                                                       std::string(260, '\0') + Slot("T2", 52) + Slot("T3", 52)}});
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

// Covers what a caller sees when a definition fails: the server's code comes through unchanged,
// messages appear when the server gave a text, and the id output stays 0. The trace is checked
// alongside, as the dump length depends on the answer really received.
TEST_F(ViewTest, DefinitionReplyRulesAndBoundedDumps) {
    TraceAll();
    env_.Set("PUMCJLVL", "7");
    // The answers are 400 bytes long, more than the 328 the add call dumps. With the 32-byte
    // answers further down this shows both bounds: the dump stops at 328 here and at the end of
    // the answer there.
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

    // The copy answer does carry an id, 55, along with its error. The expected 0 shows that a
    // failed answer's id is not handed out.
    newId = 7;
    DICAPCopyView(cv_, &rcode_, 1, 2, 3, 4, 5, 6, 7, &newId, msgId_, msgText_);
    EXPECT_EQ(rcode_, 4);
    EXPECT_EQ(newId, 0u);

    // An unmatched request gets the peer's bare 32-byte answer: the dump shows those bytes only.
    AllowUnmatched();
    DICAPRenameView(cv_, &rcode_, 1, 2, "V", "", "", "", msgId_, msgText_);
    EXPECT_EQ(rcode_, 16) << "malformed";
    DICAPUpdateView(cv_, &rcode_, 1, 2, 3, "V", "", "", 0, 0, 0, 0, 0, 0, 0, "", "", "", 0, "", "", "", 0, 0, 0, msgId_,
                    msgText_);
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

// The answer is 484 bytes: ten numbers from 324 and three 40-byte names at 364, 404 and 444. The
// outputs start with "keep", so a skipped name differs from an empty one that was copied.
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
    // This call sends its names as plain fields, not as length-prefixed slots: 51 bytes and a NUL
    // in 52, where a slot of the same width would hold 50. The request is 324 + 4 + 52 + 52 = 432
    // bytes.
    const std::string longName(70, 'L');
    DICAPGetViewIDByName(cv_, &rcode_, 9, longName.c_str(), "SECOND", &o[0], &o[1], &o[2], &o[3], &o[4], &o[5], &o[6],
                         &o[7], &o[8], &o[9], t1, t2, t3, msgId_, msgText_);
    EXPECT_EQ(rcode_, 0) << msgText_;
    for (uint32_t i = 0; i < 10; ++i)
        EXPECT_EQ(o[i], 100 + i);
    EXPECT_STREQ(t1, "FIRST");
    EXPECT_STREQ(t2, "keep") << "an empty name is not written";
    EXPECT_EQ(std::string(t3), std::string(39, 'X'));
    // A mark to show that the failed second call leaves the numbers of its caller alone.
    o[0] = 5;
    DICAPGetViewIDByName(cv_, &rcode_, 9, "A", "B", &o[0], &o[1], &o[2], &o[3], &o[4], &o[5], &o[6], &o[7], &o[8],
                         &o[9], t1, t2, t3, msgId_, msgText_);
    EXPECT_EQ(rcode_, 8);
    EXPECT_STREQ(msgText_, "no such view");
    EXPECT_EQ(o[0], 5u);
    const auto blocks = DictionaryBlocks();
    ASSERT_EQ(blocks.size(), 2u);
    EXPECT_EQ(blocks[0],
              RequestBlock(3249, 432, {{324, Le32(9) + Field(longName.substr(0, 51), 52) + Field("SECOND", 52)}}));
}

// Walks one list over two blocks. Operation 0 opens the list or stays on the current record, 1
// opens it or moves on, and 2 closes it. The cursor word `ca` carries the position from call to
// call and is NULL again after the end or a close.
TEST_F(ViewTest, ViewListFormsLabelsAndCursor) {
    TraceAll();
    AnswerRule rule("views", 804);
    ViewListAnswer(rule,
                   {{Record({12, 72, "SERVER HALF", "server comment"}), ShortRecord(11, 75, "S75", "C75")},
                    {Record({-11, 76, "S76", "C76"})}},
                   732);
    // The list is opened twice in this test, so the last answer has to serve the second request
    // too.
    rule.Repeat("last");
    StartServer(rule.str());
    Language(2);
    NewTrace();
    void* ca = nullptr;
    int32_t count = -1;
    View v;
    std::strcpy(msgId_, "keep");
    CallList(DICAPGetView, cv_, &rcode_, 0, &ca, 5, &count, v, msgId_, msgText_);
    ASSERT_EQ(rcode_, 0) << msgText_;
    EXPECT_NE(ca, nullptr);
    EXPECT_EQ(count, 3);
    EXPECT_STREQ(msgId_, "keep") << "the messages are written only on failure";
    EXPECT_EQ(v.viewClass, 1);
    EXPECT_EQ(v.form, 2);
    EXPECT_EQ(v.id, 72u);
    EXPECT_STREQ(v.name, "\x94\xbc\x8a\xfa");
    EXPECT_EQ(std::string(v.comment), std::string(FindPeriodLabel(72)->description[0]));
    EXPECT_EQ(v.n12, 1320u);
    EXPECT_EQ(v.n18[4], 1408u);
    EXPECT_EQ(v.n34, 1672u);
    EXPECT_EQ(v.kind, 7u);
    EXPECT_STREQ(v.names2[2], "N2_2");
    EXPECT_STREQ(v.text14, "TEXT14");

    // The copy holds labels as well as numbers, so the comparison would notice a repeated read
    // that put the server's texts back.
    View before = v;
    CallList(DICAPGetView, cv_, &rcode_, 0, &ca, 5, &count, v, msgId_, msgText_);
    EXPECT_EQ(rcode_, 0);
    EXPECT_EQ(std::memcmp(&before, &v, sizeof v), 0) << "op 0 on a kept list changes nothing";

    // The first record set the kind to 7. Marking it again proves that the short record does not
    // write it, while the second names still show the first record's values.
    v.kind = 99;
    CallList(DICAPGetView, cv_, &rcode_, 1, &ca, 5, &count, v, msgId_, msgText_);
    EXPECT_EQ(rcode_, 0) << msgText_;
    EXPECT_EQ(v.viewClass * 10 + v.form, 11);
    EXPECT_EQ(v.id, 75u);
    EXPECT_STREQ(v.name, "S75") << "75 keeps the server's text";
    EXPECT_STREQ(v.comment, "C75");
    EXPECT_EQ(v.n12, 312u);
    EXPECT_STREQ(v.text14, "SHORT14");
    EXPECT_EQ(v.kind, 99u) << "a short record leaves 15 to 34";
    EXPECT_STREQ(v.names2[0], "N2_0");

    CallList(DICAPGetView, cv_, &rcode_, 1, &ca, 5, &count, v, msgId_, msgText_);
    EXPECT_EQ(rcode_, 0) << msgText_;
    EXPECT_EQ(v.viewClass, -1);
    EXPECT_EQ(v.form, -1);
    EXPECT_STREQ(v.name, "S76");
    // Taken on the last record, while the list still holds one segment. Both the end of the list
    // here and the close after a fresh opening below must come to one segment less.
    const uint64_t live = LiveSegments();
    CallList(DICAPGetView, cv_, &rcode_, 1, &ca, 5, &count, v, msgId_, msgText_);
    EXPECT_EQ(rcode_, 10);
    EXPECT_EQ(ca, nullptr);
    EXPECT_EQ(LiveSegments() + 1, live) << "the exhausted block is freed";
    CallList(DICAPGetView, cv_, &rcode_, 2, &ca, 5, &count, v, msgId_, msgText_);
    EXPECT_EQ(rcode_, 0);
    EXPECT_EQ(Sent(804), 1u) << "op 2 on a zero cursor sends nothing";
    const std::string lines = NewTrace();
    // The label and the 9 come from offsets 676 and 728 of the full record, the 5 from offset 368
    // of the short one, so these lines show that the trace follows the record's layout too.
    for (const char* line : {"** VWGTVIEW ..start\n", "** VWGTVIEW ..label=LABEL,lstseq=9\n",
                             "** VWGTVIEW ..lstseq-> 5 \n", "** VWGTVIEW ..end-> 10 \n"})
        EXPECT_NE(lines.find(line), std::string::npos) << line << "\n" << lines;

    // English, and a close after the first record frees the chain.
    Language(3);
    CallList(DICAPGetView, cv_, &rcode_, 1, &ca, 0, &count, v, msgId_, msgText_);
    EXPECT_STREQ(v.name, "Half Year");
    EXPECT_STREQ(v.comment, "For every 6 months after start of FY");
    CallList(DICAPGetView, cv_, &rcode_, 2, &ca, 0, &count, v, msgId_, msgText_);
    EXPECT_EQ(ca, nullptr);
    EXPECT_EQ(LiveSegments(), live - 1);
    EXPECT_EQ(DictionaryBlocks().at(0), RequestBlock(804, 336, {{328, Le32(5)}}));
}

// The answers are used up in order, one for each opening, so the calls below must keep step with
// the rules. A failure clears the cursor, which makes the next call with operation 1 open the list
// again. The segment count at the end shows that none of the failures keeps memory.
TEST_F(ViewTest, ViewListFailures) {
    AnswerRule rule("views", 804);
    rule.Block(324).I16(34, 0).I16(40, 0);
    // The server's 9 does not reach the caller of a list: it becomes 16, with the server's own
    // messages. The definition calls pass such a code on as it is.
    rule.Then().Answer(400).ServerError(9, "LUM9E", "no views");
    rule.Then();
    // Both bad lists give their first record without complaint, so the fault is noticed on the
    // step to the second one and the rcode changes there.
    ViewListAnswer(rule, {{Record({12, 1, "A", ""}), Record({12, 2, "B", ""})}}, 732).I16(38, 0); // no record length
    rule.Then();
    // The added block is 424 bytes long but announces one record of 732 bytes, which from offset
    // 324 would need 1056.
    ViewListAnswer(rule, {{Record({12, 1, "A", ""})}}, 732).Block(324 + 100).I16(34, 1).I16(38, 732).I16(312, 1);
    StartServer(rule.str());
    const uint64_t live = LiveSegments();
    void* ca = nullptr;
    int32_t count = -1;
    View v;
    CallList(DICAPGetView, cv_, &rcode_, 1, &ca, 1, &count, v, msgId_, msgText_);
    EXPECT_EQ(rcode_, 10) << "an empty list";
    EXPECT_EQ(count, 0);
    EXPECT_EQ(ca, nullptr);
    CallList(DICAPGetView, cv_, &rcode_, 1, &ca, 1, &count, v, msgId_, msgText_);
    EXPECT_EQ(rcode_, 16);
    EXPECT_STREQ(msgId_, "LUM9E");
    EXPECT_STREQ(msgText_, "no views");
    CallList(DICAPGetView, cv_, &rcode_, 1, &ca, 1, &count, v, msgId_, msgText_);
    ASSERT_EQ(rcode_, 0) << msgText_;
    CallList(DICAPGetView, cv_, &rcode_, 1, &ca, 1, &count, v, msgId_, msgText_);
    EXPECT_EQ(rcode_, 16) << "a record length of 0";
    EXPECT_EQ(ca, nullptr);
    CallList(DICAPGetView, cv_, &rcode_, 1, &ca, 1, &count, v, msgId_, msgText_);
    ASSERT_EQ(rcode_, 0) << msgText_;
    CallList(DICAPGetView, cv_, &rcode_, 1, &ca, 1, &count, v, msgId_, msgText_);
    EXPECT_EQ(rcode_, 16) << "a record past its block";
    EXPECT_EQ(ca, nullptr);
    EXPECT_EQ(LiveSegments(), live);
    FailSegmentCall(1);
    CallList(DICAPGetView, cv_, &rcode_, 1, &ca, 1, &count, v, msgId_, msgText_);
    EXPECT_EQ(rcode_, 16);
    EXPECT_EQ(std::string(msgText_), kMemoryText);
}

// The record's code is 11, which in the plain view list stands for the short layout. Here the
// numbers must still come from the full offsets: 1320 from 320 and 1672 from 672. The built-in
// label replaces the name and leaves the comment as the server sent it.
TEST_F(ViewTest, ParentViewsReadEveryRecordAsFull) {
    AnswerRule rule("parents", 3208);
    ViewListAnswer(rule, {{Record({11, 70, "SERVER TIME", "server comment", 2})}}, 732);
    StartServer(rule.str());
    Language(3);
    void* ca = nullptr;
    int32_t count = -1;
    View v;
    CallList(DICAPGetParentViewX, cv_, &rcode_, 1, &ca, 44, &count, v, msgId_, msgText_);
    ASSERT_EQ(rcode_, 0) << msgText_;
    EXPECT_EQ(v.viewClass * 10 + v.form, 11);
    EXPECT_STREQ(v.name, "Time");
    EXPECT_STREQ(v.comment, "server comment") << "the name only";
    EXPECT_EQ(v.n12, 1320u) << "full offsets for a form-1 record";
    EXPECT_EQ(v.kind, 2u);
    EXPECT_EQ(v.n34, 1672u);
    CallList(DICAPGetParentViewX, cv_, &rcode_, 1, &ca, 44, &count, v, msgId_, msgText_);
    EXPECT_EQ(rcode_, 10);
    EXPECT_EQ(DictionaryBlocks().at(0), RequestBlock(3208, 336, {{328, Le32(44)}}));
}

// The two calls are told apart by the selector at offset 328 of their request, 7 for the time
// lookup and 2 for the master lookup. The lists mix in records that must not match: another
// column, a short record without columns, and a record of class 2.
TEST_F(ViewTest, LookupsByColumnName) {
    AnswerRule time("time", 804);
    time.Match(328, Le32(7));
    ViewListAnswer(
        time,
        {{Record({12, 1, "OTHER", "", 7, {"D", "T", "X"}}), ShortRecord(11, 9, "SHORT", ""),
          Record({12, 2, "FIRST", "", 7, {"D", "T", "S"}})},
         {Record({12, 3, "SECOND", "", 7, {"D", "T", "S"}}), Record({12, 4, "KIND", "", 2, {"D", "T", "S"}})}},
        732);
    time.Repeat("last");
    AnswerRule master("master", 804);
    master.Match(328, Le32(2));
    ViewListAnswer(
        master,
        {{Record({22, 5, "CLASS2", "", 2, {"D", "T", "S"}}), Record({12, 6, "MASTER", "", 2, {"D", "T", "S"}})}}, 732);
    master.Repeat("last");
    StartServer(time.str() + master.str());
    const uint64_t live = LiveSegments();
    uint32_t found = 9;
    View v;
    // The names are given in the reverse order of the record: "S", "T", "D" finds the columns
    // {"D", "T", "S"}. The next call passes them in record order and finds nothing, which is still
    // rcode 0.
    CallLookup(DICAPGetViewTimeByColName, cv_, &rcode_, "S", "T", "D", &found, v, msgId_, msgText_);
    EXPECT_EQ(rcode_, 0) << msgText_;
    EXPECT_EQ(found, 1u);
    EXPECT_EQ(v.id, 2u) << "the first match wins";
    EXPECT_STREQ(v.name, "FIRST");
    EXPECT_EQ(LiveSegments(), live) << "the list is read to its end";
    CallLookup(DICAPGetViewTimeByColName, cv_, &rcode_, "D", "T", "S", &found, v, msgId_, msgText_);
    EXPECT_EQ(rcode_, 0);
    EXPECT_EQ(found, 0u);
    EXPECT_EQ(v.id, 0u) << "outputs cleared";
    EXPECT_STREQ(v.name, "");
    CallLookup(DICAPGetViewMasterByColName, cv_, &rcode_, "S", "T", "D", &found, v, msgId_, msgText_);
    EXPECT_EQ(found, 1u);
    EXPECT_EQ(v.id, 6u) << "class 1 only";
    // Three lookups make three requests, so a lookup does not reuse the list of the one before.
    EXPECT_EQ(Sent(804), 3u);
}

// The road: a report's time control point found by its column, and the month view joined to its table.
TEST_F(ViewTest, TheRoadFindsTheTimeViewOfAColumn) {
    // Uses the shared fixture instead of rules made here, so the names in the calls have to exist
    // in it. The time view found gets its English label, and the join call returns the month view.
    const std::string fixture = RoadFixture();
    ASSERT_FALSE(fixture.empty());
    StartServer(fixture);
    Language(3);
    uint32_t found = 0;
    View v;
    CallLookup(DICAPGetViewTimeByColName, cv_, &rcode_, "SALES_DATE", "R4001", "DREXWDB", &found, v, msgId_, msgText_);
    ASSERT_EQ(rcode_, 0) << msgText_;
    EXPECT_EQ(found, 1u);
    EXPECT_EQ(v.id, 72u);
    EXPECT_STREQ(v.name, "Half Year");
    void* ca = nullptr;
    int32_t num = 0;
    uint32_t n[8] = {};
    char name[53] = "";
    DICAPGetViewJoin(cv_, &rcode_, 0, &ca, "DREXWDB", "R4001", &num, &n[0], &n[1], &n[2], name, &n[3], &n[4], &n[5],
                     &n[6], &n[7], msgId_, msgText_);
    ASSERT_EQ(rcode_, 0) << msgText_;
    EXPECT_STREQ(name, "Month");
    EXPECT_EQ(num, 1);
}

} // namespace
} // namespace lumvw::testing
