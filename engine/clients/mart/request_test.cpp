// The request blocks of every function, as the peer receives them, against blocks the test builds.
#include <functional>
#include <string>
#include <vector>

#include "mart_test_support.h"

namespace lumvw_mart::testing {
namespace {

// Answers every request of the service with success (the lists with an empty list).
std::string AnswerEverything() {
    std::string rules;
    // Covers every data-mart sub-code from 1 to 11; 3 to 6 and 11 are the lists, the others get a
    // result answer with both results 0.
    for (uint16_t sub = 1; sub <= 11; ++sub) {
        MartAnswer rule("dm" + std::to_string(sub), 4080, sub);
        if ((sub >= 3 && sub <= 6) || sub == 11)
            rule.List({{}});
        else
            rule.Result(0, 0);
        rules += rule.str();
    }
    rules += MartAnswer("cube", 4081, 1).Status(0, 48).str() + MartAnswer("xml", 4083, 1).Status(0, 48).str();
    // The Essbase sub-codes run from 1 to 7, with lists only at 3 and 4.
    for (uint16_t sub = 1; sub <= 7; ++sub) {
        MartAnswer rule("ess" + std::to_string(sub), 4095, sub);
        if (sub == 3 || sub == 4)
            rule.List({{}});
        else
            rule.Status(0, 40);
        rules += rule.str();
    }
    return rules;
}

// A head table of H 2 and R 3: 8 + 3 rows of 3 words, 32 bytes.
const std::vector<uint32_t> kHead = {2, 3, 1, 10, 20, 0, 0, 0, 2, 11, 21};
// The vector's words serve as the caller's table in memory. HeadTable reads them back as words, so
// both sides agree on the layout.
const MartHeadInfo* Head() {
    return reinterpret_cast<const MartHeadInfo*>(kHead.data());
}
// The expected wire form: each of the 11 words in little endian, 44 bytes, then the 4 zero bytes
// that HeadTable appends.
std::string HeadBytes() {
    std::string out;
    for (uint32_t w : kHead)
        out += Le32(w);
    return out + std::string(4, '\0');
}

// The seven texts every data-mart creation sends first.
std::string FirstTexts() {
    // "N7" stands behind the SELECT text in the argument lists but goes out before it, as the
    // seventh text.
    return ShortText("DB") + ShortText("N2") + ShortText("N3") + ShortText("SCH") + ShortText("MART") +
           ShortText("SRC") + ShortText("N7");
}
// The six fixed words at 40 to 60 are common to the creation forms; `more` adds those from 64 on,
// which differ by form.
std::vector<Word> CreationWords(std::vector<Word> more) {
    std::vector<Word> w{{40, 1}, {44, 5}, {48, 9}, {52, 1}, {56, 0}, {60, 1}};
    w.insert(w.end(), more.begin(), more.end());
    return w;
}

// Holds the output variables that the calls in the table write to, so they outlive the lambdas
// that refer to them.
class RequestTest : public MartTest {
protected:
    uint32_t r1_ = 99, r2_ = 99;
    void* ca_ = nullptr;
    char name_[LUMVW_MART_NAME_SIZE] = "";
    uint32_t v1_ = 0, v2_ = 0;
};

// One function call and the complete block it must send, header included. The call is stored and
// runs only in the loop at the test's end.
struct Case {
    const char* what;
    std::function<void()> call;
    std::string expected;
};

TEST_F(RequestTest, EveryFunctionSendsItsFixedPartAndElementsInOrder) {
    // One server answers all the cases, so the blocks it records pile up across them.
    StartServer(AnswerEverything());
    const auto sel = "SELECT 1";
    const std::vector<Case> cases = {
        {"create, oldest form",
         [&]() {
             // The fixed part ends at 64 and has no head flag; the SELECT goes out last, as a
             // short string.
             DICAPCreateDatamart(cv_, &rcode_, &r1_, &r2_, 1, "DB", "N2", "N3", 5, "SCH", "MART", "SRC", sel, 9,
                                 1, 0, 1, "N7", msgId_, msgText_);
         },
         RequestBlock(4080, 1, 64, CreationWords({}), FirstTexts() + ShortText(sel))},
        {"V21L20 without head information: flag 0 and nothing after the SELECT",
         [&]() {
             // The arguments 3 and 77 land in reverse order, 77 at 64 and 3 at 68. A null table
             // gives flag 0 at 72.
             DICAPCreateDatamart_V21L20(cv_, &rcode_, &r1_, &r2_, 1, "DB", "N2", "N3", 5, "SCH", "MART", "SRC",
                                        sel, 9, 1, 0, 1, "N7", 3, 77, "RS", "RT", nullptr, msgId_, msgText_);
         },
         RequestBlock(4080, 7, 76, CreationWords({{64, 77}, {68, 3}, {72, 0}}),
                      FirstTexts() + ShortText("RS") + ShortText("RT") + ShortText(sel))},
        {"V21L20 with H 2, R 3: 32 bytes of table and 4 more",
         [&]() {
             // A table sets the flag at 72 to 0xFFFFFFFF, and its bytes come behind the SELECT.
             DICAPCreateDatamart_V21L20(cv_, &rcode_, &r1_, &r2_, 1, "DB", "N2", "N3", 5, "SCH", "MART", "SRC",
                                        sel, 9, 1, 0, 1, "N7", 3, 77, "RS", "RT", Head(), msgId_, msgText_);
         },
         RequestBlock(4080, 7, 76, CreationWords({{64, 77}, {68, 3}, {72, 0xFFFFFFFF}}),
                      FirstTexts() + ShortText("RS") + ShortText("RT") + ShortText(sel) + HeadBytes())},
        {"V30L20: user id and password before the SELECT",
         [&]() {
             // The same fixed part as V21L20; only the sub-code and the two extra texts differ.
             DICAPCreateDatamart_V30L20(cv_, &rcode_, &r1_, &r2_, 1, "DB", "N2", "N3", 5, "SCH", "MART", "SRC",
                                        sel, 9, 1, 0, 1, "N7", 3, 77, "RS", "RT", Head(), "usr", "pw9", msgId_,
                                        msgText_);
         },
         RequestBlock(4080, 8, 76, CreationWords({{64, 77}, {68, 3}, {72, 0xFFFFFFFF}}),
                      FirstTexts() + ShortText("RS") + ShortText("RT") + ShortText("usr") + ShortText("pw9") +
                          ShortText(sel) + HeadBytes())},
        {"V40L10: switch 5 at 72, head flag at 76, the SELECT as a long string",
         [&]() {
             // The new word at 72 moves the head flag to 76 and the end of the fixed part to 80.
             DICAPCreateDatamart_V40L10(cv_, &rcode_, &r1_, &r2_, 1, "DB", "N2", "N3", 5, "SCH", "MART", "SRC",
                                        sel, 9, 1, 0, 1, "N7", 3, 1, 77, "RS", "RT", nullptr, "usr", "pw9", msgId_,
                                        msgText_);
         },
         RequestBlock(4080, 9, 80, CreationWords({{64, 77}, {68, 3}, {72, 1}, {76, 0}}),
                      FirstTexts() + ShortText("RS") + ShortText("RT") + ShortText("usr") + ShortText("pw9") +
                          LongText(sel))},
        {"V60L10: switch 6 at 76, head flag at 80",
         [&]() {
             // One more word moves the flag to 80 and the end to 84.
             DICAPCreateDatamart_V60L10(cv_, &rcode_, &r1_, &r2_, 1, "DB", "N2", "N3", 5, "SCH", "MART", "SRC",
                                        sel, 9, 1, 0, 1, "N7", 3, 1, 6, 77, "RS", "RT", Head(), "usr", "pw9",
                                        msgId_, msgText_);
         },
         RequestBlock(4080, 10, 84, CreationWords({{64, 77}, {68, 3}, {72, 1}, {76, 6}, {80, 0xFFFFFFFF}}),
                      FirstTexts() + ShortText("RS") + ShortText("RT") + ShortText("usr") + ShortText("pw9") +
                          LongText(sel) + HeadBytes())},
        {"completion poll",
         [&]() {
             // The id is passed by pointer, and its value goes out at 40.
             uint32_t id = 4242, busy = 1;
             DICAPIsDatamartCreated(cv_, &rcode_, &id, &busy, msgId_, msgText_);
         },
         RequestBlock(4080, 2, 48, {{40, 4242}, {44, 1}})},
        {"databases",
         [&]() {
             // One word and no elements: the block ends with the fixed part at 44.
             DICAPInfDatabaseEx(cv_, &rcode_, 4, &ca_, name_, &v1_, msgId_, msgText_);
         },
         RequestBlock(4080, 3, 44, {{40, 4}})},
        {"database spaces",
         [&]() {
             // The input name "ORA" follows the fixed part, while name_ only receives output.
             DICAPInfDBSpaceEx(cv_, &rcode_, 1, &ca_, "ORA", name_, &v1_, &v2_, msgId_, msgText_);
         },
         RequestBlock(4080, 4, 44, {{40, 1}}, ShortText("ORA"))},
        {"schemas: a 3-character name takes 8 bytes",
         [&]() {
             // Length 2, name 3 and padding 3 make 8. The expected string is built with an
             // explicit size because its literal contains NULs.
             DICAPInfSchemaEx(cv_, &rcode_, 2, &ca_, "abc", name_, msgId_, msgText_);
         },
         RequestBlock(4080, 5, 44, {{40, 2}}, std::string("\x03\0abc\0\0\0", 8))},
        {"mart schemas: a 2-character name takes 4 bytes",
         [&]() {
             // Length 2 and name 2 already make a multiple of 4, so no padding follows.
             DICAPInfMartSchema(cv_, &rcode_, 2, &ca_, "ab", name_, msgId_, msgText_);
         },
         RequestBlock(4080, 11, 44, {{40, 2}}, std::string("\x02\0ab", 4))},
        {"tables",
         [&]() {
             // A kind of 0 is sent like any other value, and the two names follow each other, each
             // padded on its own.
             DICAPInfTableEx(cv_, &rcode_, 0, &ca_, "DB", "SCHEMA", name_, msgId_, msgText_);
         },
         RequestBlock(4080, 6, 44, {{40, 0}}, ShortText("DB") + ShortText("SCHEMA"))},
        {"PowerCube",
         [&]() {
             // Numbers go to the fixed words and texts behind them: 2, 3 and 8 fill 40 to 48, and
             // the seven texts keep their argument order.
             DICAPCreatePowerCube(cv_, &rcode_, "cube", "/out", "/tmp", "RS", "RT", 2, 3, "YYYY", "drill", 8,
                                  msgId_, msgText_);
         },
         RequestBlock(4081, 1, 52, {{40, 2}, {44, 3}, {48, 8}},
                      ShortText("cube") + ShortText("/out") + ShortText("/tmp") + ShortText("RS") + ShortText("RT") +
                          ShortText("YYYY") + ShortText("drill"))},
        {"XML mart without a SELECT text: u32 0",
         [&]() {
             // The wire order differs from the argument order: the second argument, 2, lands at
             // 76, and the texts start with "dir". The absent SELECT still takes its 4-byte length
             // at the end.
             DICAPCreateXML(cv_, &rcode_, 1, 2, "ae", "ac", "SRC", nullptr, 3, 4, "RS", "RT", nullptr, "root", 5,
                            "rec", 6, 7, 8, 9, "dir", "/exec", "/out", "res", 10, msgId_, msgText_);
         },
         RequestBlock(4083, 1, 84,
                      {{40, 1}, {44, 3}, {48, 4}, {52, 0}, {56, 5}, {60, 6}, {64, 7}, {68, 8}, {72, 9}, {76, 2},
                       {80, 10}},
                      ShortText("dir") + ShortText("/exec") + ShortText("/out") + ShortText("res") +
                          ShortText("root") + ShortText("rec") + ShortText("ae") + ShortText("ac") + ShortText("SRC") +
                          ShortText("RS") + ShortText("RT") + Le32(0))},
        {"XML mart with a 5-character SELECT text (4 + 8 bytes) and a head table",
         [&]() {
             // The SELECT takes 4 + 5 + 3 bytes, and the table follows it. The flag at 52 is now
             // 0xFFFFFFFF; the other fixed words are as in the case before.
             DICAPCreateXML(cv_, &rcode_, 1, 2, "ae", "ac", "SRC", "sel 5", 3, 4, "RS", "RT", Head(), "root", 5,
                            "rec", 6, 7, 8, 9, "dir", "/exec", "/out", "res", 10, msgId_, msgText_);
         },
         RequestBlock(4083, 1, 84,
                      {{40, 1}, {44, 3}, {48, 4}, {52, 0xFFFFFFFF}, {56, 5}, {60, 6}, {64, 7}, {68, 8}, {72, 9},
                       {76, 2}, {80, 10}},
                      ShortText("dir") + ShortText("/exec") + ShortText("/out") + ShortText("res") +
                          ShortText("root") + ShortText("rec") + ShortText("ae") + ShortText("ac") + ShortText("SRC") +
                          ShortText("RS") + ShortText("RT") + Le32(5) + std::string("sel 5\0\0\0", 8) + HeadBytes())},
        {"Essbase logon",
         [&]() {
             // No fixed words: the three texts start right at 40.
             DICAPLoginEssbase(cv_, &rcode_, "essrv", "bob", "pw", msgId_, msgText_);
         },
         RequestBlock(4095, 1, 40, {}, ShortText("essrv") + ShortText("bob") + ShortText("pw"))},
        {"Essbase logoff", [&]() { DICAPLogoutEssbase(cv_, &rcode_, msgId_, msgText_); },
         RequestBlock(4095, 2, 40, {})},
        {"Essbase applications",
         [&]() {
             DICAPGetEssbaseAppList(cv_, &rcode_, &ca_, name_, msgId_, msgText_);
         },
         RequestBlock(4095, 3, 40, {})},
        {"Essbase databases of a 4-character application: 48 bytes, no padding",
         [&]() {
             // Length 2, name 4 and two zero bytes make the 8 bytes behind the fixed 40.
             DICAPGetEssbaseDbsList(cv_, &rcode_, &ca_, "Samp", name_, msgId_, msgText_);
         },
         RequestBlock(4095, 4, 40, {}, std::string("\x04\0Samp\0\0", 8))},
        {"Essbase cube",
         [&]() {
             // The number 2 stands between the texts in the call but goes to the fixed word at 40.
             DICAPCreateEssbaseCube(cv_, &rcode_, "App", "Db", 2, "/dir", msgId_, msgText_);
         },
         RequestBlock(4095, 5, 44, {{40, 2}}, ShortText("App") + ShortText("Db") + ShortText("/dir"))},
        {"Essbase cube, form 6",
         [&]() {
             // Form 6 adds the word 31 at 44 and the texts "RS" and "RT" at the end.
             DICAPCreateEssbaseCube_1(cv_, &rcode_, "App", "Db", 1, "/dir", 31, "RS", "RT", msgId_, msgText_);
         },
         RequestBlock(4095, 6, 48, {{40, 1}, {44, 31}},
                      ShortText("App") + ShortText("Db") + ShortText("/dir") + ShortText("RS") + ShortText("RT"))},
        {"Essbase cube, form 7 without a cross head: marker 0",
         [&]() {
             // With a null table and no items, both words at 48 and 52 are 0 and the block ends
             // after "RT".
             DICAPCreateEssbaseCube_2(cv_, &rcode_, "App", "Db", 1, "/dir", 31, nullptr, 0, nullptr, "RS", "RT",
                                      msgId_, msgText_);
         },
         RequestBlock(4095, 7, 56, {{40, 1}, {44, 31}, {48, 0}, {52, 0}},
                      ShortText("App") + ShortText("Db") + ShortText("/dir") + ShortText("RS") + ShortText("RT"))},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].what);
        // A null context makes a list call send a request; with a chain left in it, the call would
        // read from that chain instead.
        ca_ = nullptr;
        cases[i].call();
        // Plain calls end with 0. The list calls get an empty list and end with 10 on their first
        // call.
        EXPECT_TRUE(rcode_ == 0 || rcode_ == 10) << rcode_ << " " << msgText_;
        // The end of a list must leave the context null, its chain already freed.
        EXPECT_EQ(ca_, nullptr);
        const auto blocks = MartBlocks();
        // Each call sends exactly one block. This has to be an ASSERT, since blocks[i] below would
        // otherwise be read past the end.
        ASSERT_EQ(blocks.size(), i + 1);
        EXPECT_EQ(blocks[i], cases[i].expected);
    }
}

// Form 7 with a cross head: marker 1, the items' texts bounded by their fields, then the table.
TEST_F(RequestTest, EssbaseHeadItemsAndCrossHead) {
    StartServer(AnswerEverything());
    // Each item is two text fields side by side, the second starting at
    // LUMVW_MART_HEAD_ITEM_FIRST_SIZE. Zero-filling ends the shorter texts.
    char items[2][LUMVW_MART_HEAD_ITEM_SIZE] = {};
    std::strcpy(items[0], "first");
    std::strcpy(items[0] + LUMVW_MART_HEAD_ITEM_FIRST_SIZE, "second");
    // The second field follows directly, so a read that ignored the field's size would run on into
    // the B's.
    std::memset(items[1], 'A', LUMVW_MART_HEAD_ITEM_FIRST_SIZE); // no NUL in the field: 20 characters
    std::memset(items[1] + LUMVW_MART_HEAD_ITEM_FIRST_SIZE, 'B', 68);
    DICAPCreateEssbaseCube_2(cv_, &rcode_, "App", "Db", 1, "/dir", 31, Head(), 2, &items[0][0], "RS", "RT", msgId_,
                             msgText_);
    EXPECT_EQ(rcode_, 0) << msgText_;
    // The word at 48 is 1 here, not 0xFFFFFFFF as in the creation forms, and 52 holds the item
    // count. The four item texts go out in pairs before the table.
    EXPECT_EQ(MartBlocks().at(0),
              RequestBlock(4095, 7, 56, {{40, 1}, {44, 31}, {48, 1}, {52, 2}},
                           ShortText("App") + ShortText("Db") + ShortText("/dir") + ShortText("RS") + ShortText("RT") +
                               ShortText("first") + ShortText("second") + ShortText(std::string(20, 'A')) +
                               ShortText(std::string(68, 'B')) + HeadBytes()));
    // A negative item count is refused with a text of this library before anything is sent.
    DICAPCreateEssbaseCube_2(cv_, &rcode_, "App", "Db", 1, "/dir", 31, nullptr, -1, nullptr, "RS", "RT", msgId_,
                             msgText_);
    EXPECT_EQ(rcode_, 16);
    EXPECT_STREQ(msgId_, "");
    EXPECT_NE(std::string(msgText_).find("negative"), std::string::npos);
    // The one block is still that of the first call.
    EXPECT_EQ(MartBlocks().size(), 1u) << "nothing sent";
}

// A short string holds at most 32767 characters; the long SELECT of the newer forms has no such limit.
TEST_F(RequestTest, TextsBeyondTheShortStringLimit) {
    StartServer(AnswerEverything());
    // The two lengths on either side of kShortStringMax.
    const std::string longest(32767, 's'), over(32768, 's');
    // Started at 5 so that the later check for 0 proves that the function wrote the output.
    uint32_t r1 = 5, r2 = 5;
    // The oversized SELECT makes the request invalid, so Build returns null with code 0 and
    // Unsendable supplies the text.
    DICAPCreateDatamart(cv_, &rcode_, &r1, &r2, 1, "DB", "N2", "N3", 5, "SCH", "MART", "SRC", over.c_str(), 0, 0, 0, 0,
                        "N7", msgId_, msgText_);
    EXPECT_EQ(rcode_, 16);
    EXPECT_STREQ(msgId_, "");
    EXPECT_NE(std::string(msgText_).find("too long"), std::string::npos) << msgText_;
    // The failed call still sets the output to 0.
    EXPECT_EQ(r1, 0u);
    EXPECT_TRUE(MartBlocks().empty());

    DICAPCreateDatamart(cv_, &rcode_, &r1, &r2, 1, "DB", "N2", "N3", 5, "SCH", "MART", "SRC", longest.c_str(), 0, 0, 0,
                        0, "N7", msgId_, msgText_);
    EXPECT_EQ(rcode_, 0) << msgText_;
    // Above 32767, so it fits only the long string that V40L10 uses for the SELECT.
    const std::string big(40000, 'L');
    DICAPCreateDatamart_V40L10(cv_, &rcode_, &r1, &r2, 1, "DB", "N2", "N3", 5, "SCH", "MART", "SRC", big.c_str(), 0, 0,
                               0, 0, "N7", 0, 0, 0, "RS", "RT", nullptr, "u", "p", msgId_, msgText_);
    EXPECT_EQ(rcode_, 0) << msgText_;
    const auto blocks = MartBlocks();
    ASSERT_EQ(blocks.size(), 2u);
    // The SELECT takes 2 + 32767 bytes and 3 of padding, 32772 in all, which is a multiple of 4.
    EXPECT_EQ(blocks[0].size(), 64 + FirstTexts().size() + 2 + 32767 + 3);
    // The tail is the 4-byte length and 40000 characters, which need no padding. With a null table
    // nothing follows the SELECT, so it ends the block.
    EXPECT_EQ(blocks[1].substr(blocks[1].size() - 40004), LongText(big));
}

} // namespace
} // namespace lumvw_mart::testing
