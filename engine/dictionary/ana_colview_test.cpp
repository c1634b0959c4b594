// Column views against the peer: the view id test, the view info made by the client, the column
// list, the description cut at the export, the sort column without the server, and the category
// list opened on the view.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ana_colview.h"
#include "ana_runtime_test_support.h"

namespace lumvw::testing {
namespace {

// Runs the column-view calls against a scripted server and checks both sides: the bytes of the
// request and what reaches the caller. Several tests queue answers that are used up in order, so
// the order of the calls matters. Outputs are often preset to -1 or "old", or still hold the
// values of the call before, which makes it visible whether a call cleared, wrote or left them.
class ColViewTest : public RuntimeTest {};

// The common key as bytes: 4 + 40 + 40 + 80 = 164, which placed at 324 reaches 488.
const std::string kKey = Le32(30) + Field("S1", 40) + Field("T1", 40) + Field("T1.C1", 80);

TEST_F(ColViewTest, OnlyViewThirtyIsAColumnView) {
    // The neighbours 29 and 31 and the negative -30 show that only the exact value counts.
    for (const auto& [view, expected] : std::vector<std::pair<int32_t, int32_t>>{{30, 1}, {0, 0}, {29, 0}, {31, 0},
                                                                                 {-30, 0}})
        EXPECT_EQ(DICAPIsColAllValue(view), expected) << view;
}

TEST_F(ColViewTest, InfoNamesTheViewItself) {
    // Four answers for the four calls below: a full one, two for the name cuts, and a server error
    // at the end.
    AnswerRule info("info", 3255);
    info.Answer(380).U32(324, 7).FText(328, 52, "all values").Then();
    info.Answer(380).U32(324, 8).Then();
    info.Answer(380).U32(324, 8).Then();
    info.Answer(400).ServerError(4, "LUM0004E", "no such column");
    StartServer(info.str());
    int32_t view = -1, kind1 = -1, kind2 = -1, kind3 = -1, code = -1;
    char viewName[120] = "old";
    char text[52] = "old";
    DICAPGetColAllValueInfo(cv_, &rcode_, "S1", "T1", "T1", "C1", &view, viewName, &kind1, text, &kind2, &kind3,
                            &code, msgId_, msgText_);
    ASSERT_EQ(rcode_, 0) << msgText_;
    EXPECT_EQ(view, 30);
    EXPECT_STREQ(viewName, "T1.C1");
    EXPECT_EQ(kind1 + kind2 + kind3, 3);
    EXPECT_EQ(code, 7);
    EXPECT_STREQ(text, "all values");
    // Both are longer than their room, 90 against 79 and 45 against 39, so the expected name has
    // the greatest length, 119 bytes.
    const std::string name79(90, 'N');
    const std::string column39(45, 'C');
    DICAPGetColAllValueID(cv_, &rcode_, "S1", "T1", name79.c_str(), column39.c_str(), &view, viewName, msgId_,
                          msgText_);
    EXPECT_EQ(std::string(viewName), std::string(79, 'N') + "." + std::string(39, 'C'));
    // A double-byte character across the cut is left out whole.
    const std::string nameSplit = std::string(78, 'N') + "\x82\xa0" + "N";
    // The column has 38 + 2 = 40 bytes and room for 39, so its cut also falls inside the last
    // character and leaves 38.
    const std::string columnSplit = std::string(38, 'C') + "\x82\xa0";
    DICAPGetColAllValueID(cv_, &rcode_, "S1", "T1", nameSplit.c_str(), columnSplit.c_str(), &view, viewName, msgId_,
                          msgText_);
    EXPECT_EQ(std::string(viewName), std::string(78, 'N') + "." + std::string(38, 'C'));
    DICAPGetColAllValueInfo(cv_, &rcode_, "S1", "T1", "T1", "C1", &view, viewName, &kind1, text, &kind2, &kind3,
                            &code, msgId_, msgText_);
    EXPECT_EQ(rcode_, 4) << "passed on";
    EXPECT_STREQ(msgText_, "no such column");
    // The calls before left 30, a view name and a kind of 1 in these variables, so the zeros and
    // the empty text can only come from the clearing at entry.
    EXPECT_EQ(view, 0) << "cleared at entry";
    EXPECT_STREQ(viewName, "");
    EXPECT_EQ(kind1, 0);
    const auto sent = DictionaryBlocks();
    ASSERT_EQ(sent.size(), 4u);
    // The request carries the name and the column in separate fields; the joined view name is not
    // part of it.
    EXPECT_EQ(sent[0], RequestBlock(3255, 524,
                                    {{324, Field("S1", 40) + Field("T1", 40) + Field("T1", 80) + Field("C1", 40)}}));
}

// One record of the column list: 4 + 52 + 4 = 60 bytes.
std::string ColumnRecord(uint32_t value, const std::string& name, uint32_t flag) {
    return Le32(value) + Field(name, 52) + Le32(flag);
}

TEST_F(ColViewTest, ColumnListOneRecordPerCall) {
    AnswerRule list("columns", 3252);
    // The second name has 51 characters, the longest that fits the 52-byte buffer with its NUL,
    // and must arrive uncut.
    const std::string records = ColumnRecord(1, "C1", 0) + ColumnRecord(2, std::string(51, 'X'), 1);
    list.Answer(328 + static_cast<uint32_t>(records.size())).U32(324, 2).Bytes(328, records).Then();
    // A second list without records, for the call that starts anew after the first list has ended;
    // the connection is closed on the list after that.
    list.Answer(328).U32(324, 0).Then();
    list.Close("before");
    StartServer(list.str());
    const uint64_t live = LiveSegments();
    void* ca = nullptr;
    int32_t value = -1, flag = -1;
    char name[52] = "";
    // The same ca is used throughout, so a call goes on with the list while ca is set and opens a
    // new one once it is null again.
    const auto get = [&](int32_t op) {
        DICAPGetColViewColDetail(cv_, &rcode_, op, &ca, 30, "S1", "T1", "T1.C1", &value, name, &flag, msgId_,
                                 msgText_);
    };
    get(1);
    ASSERT_EQ(rcode_, 0) << msgText_;
    EXPECT_EQ(value, 1);
    EXPECT_STREQ(name, "C1");
    get(1);
    EXPECT_EQ(flag, 1);
    EXPECT_EQ(std::string(name), std::string(51, 'X'));
    get(1);
    // Two records were served, so the third call reports the end and sets ca back to null; the
    // next call therefore sends a new request.
    EXPECT_EQ(rcode_, 10);
    EXPECT_EQ(ca, nullptr);
    get(1);
    EXPECT_EQ(rcode_, 10) << "a list of no column ends on its first call";
    EXPECT_EQ(ca, nullptr);
    get(1);
    EXPECT_EQ(rcode_, 20) << "the transport's code";
    EXPECT_STRNE(msgText_, "");
    EXPECT_EQ(ca, nullptr);
    // Covers the three ways a list can end here: after its records, without any record, and by a
    // lost connection.
    EXPECT_EQ(LiveSegments(), live) << "answer and cursor freed";
    EXPECT_EQ(DictionaryBlocks().at(0), RequestBlock(3252, 488, {{324, kKey}}));
}

TEST_F(ColViewTest, DescriptionWholeInsideAndCutAtTheExport) {
    AnswerRule desc("desc", 3254);
    const std::string text12(100, 'Z');
    // The answer stops right after the 100 bytes of text 12, with no NUL behind them, so the end
    // of the block must end the text.
    desc.Answer(1064 + 100)
        .FText(324, 52, "one")
        .Bytes(376, std::string(259, 'D'))
        .U32(636, 1)
        .U32(756, 5)
        .FText(760, 40, "five")
        .FText(960, 40, "ten")
        .U32(1000, 6)
        .FText(1008, 52, "eleven")
        .U32(1060, 8)
        .Bytes(1064, text12)
        .Repeat("last");
    StartServer(desc.str());
    ColViewDescription whole;
    ASSERT_TRUE(GetColViewDesc(cv_, &rcode_, 30, "S1", "T1", "T1.C1", &whole, msgId_, msgText_)) << msgText_;
    EXPECT_EQ(whole.text2.size(), 259u);
    EXPECT_EQ(whole.text12, text12) << "to the end of the block";
    EXPECT_EQ(whole.names[5], "ten");
    // Each buffer has 260 bytes, more than the export is meant to fill, so the shorter lengths
    // below come from the export's own limits and not from the test.
    char t[12][260] = {};
    int32_t n[8] = {};
    DICAPGetColViewDesc(cv_, &rcode_, 30, "S1", "T1", "T1.C1", t[0], t[1], &n[0], &n[1], t[2], &n[2], &n[3], t[3],
                        &n[4], t[4], t[5], t[6], t[7], t[8], t[9], &n[5], &n[6], t[10], &n[7], t[11], msgId_,
                        msgText_);
    ASSERT_EQ(rcode_, 0) << msgText_;
    EXPECT_STREQ(t[0], "one");
    // 259 bytes were sent: the internal form above returned them whole, while the export stops at
    // 255 and a NUL.
    EXPECT_EQ(std::strlen(t[1]), 255u);
    EXPECT_EQ(std::strlen(t[11]), 51u);
    EXPECT_STREQ(t[4], "five");
    EXPECT_STREQ(t[9], "ten");
    EXPECT_STREQ(t[10], "eleven");
    EXPECT_EQ(n[0], 1);
    // The index is one less than the number's name, so n[4] is number5 from 756 and n[7] is
    // number8 from 1060.
    EXPECT_EQ(n[4], 5);
    EXPECT_EQ(n[5], 6);
    EXPECT_EQ(n[7], 8);
    EXPECT_EQ(DictionaryBlocks().at(0), RequestBlock(3254, 488, {{324, kKey}}));
}

TEST_F(ColViewTest, SortColumnOfAColumnViewWithoutTheServer) {
    StartServer();
    struct Case {
        const char* view;
        // The column is what follows the first dot: nothing when there is no dot, and C1.X when
        // there are two.
        const char* column;
    } const cases[] = {{"T1.C1", "C1"}, {"T1", ""}, {"T1.C1.X", "C1.X"}};
    for (const Case& c : cases) {
        // Starts at null for each case, since a marker left from the case before would give the
        // end of the list at once.
        void* ca = nullptr;
        int32_t count = -1, number = -1, order = -1;
        char heading[52] = "old";
        char schema[40] = "", table[40] = "", column[40] = "old";
        DICAPGetColViewSortCol(cv_, &rcode_, 1, &ca, 30, "S1", "T1", c.view, &count, &number, heading, &order,
                               schema, table, column, msgId_, msgText_);
        ASSERT_EQ(rcode_, 0) << msgText_;
        EXPECT_STREQ(column, c.column) << c.view;
        EXPECT_STREQ(schema, "S1");
        EXPECT_STREQ(table, "T1");
        EXPECT_STREQ(heading, "");
        EXPECT_EQ(count, 1);
        EXPECT_EQ(order, 1);
        EXPECT_EQ(number, 0);
        EXPECT_EQ(ca, reinterpret_cast<void*>(uintptr_t{1}));
        // The op makes no difference once the record is out: even 2, which closes a list
        // elsewhere, and the unknown 7 report the end.
        for (int32_t op : {1, 2, 7}) {
            std::strcpy(column, "kept");
            DICAPGetColViewSortCol(cv_, &rcode_, op, &ca, 30, "S1", "T1", c.view, &count, &number, heading, &order,
                                   schema, table, column, msgId_, msgText_);
            EXPECT_EQ(rcode_, 10) << op;
            EXPECT_STREQ(column, "kept");
            EXPECT_EQ(ca, reinterpret_cast<void*>(uintptr_t{1})) << "the marker stays";
        }
    }
    // Neither the record nor the end of the list may cause a request.
    EXPECT_TRUE(DictionaryBlocks().empty());
}

TEST_F(ColViewTest, CategoryListOfTheView) {
    AnswerRule open("open", 3253);
    open.Answer(332).U32(324, 44).U32(328, 12).Then();
    // This answer also carries an id and a limit, 45 and 13, but the call ends with 8, and neither
    // value may reach the caller.
    open.Answer(332).U32(324, 45).U32(328, 13).I16(42, 1);
    StartServer(open.str());
    const uint64_t live = LiveSegments();
    uint32_t id = 9;
    uint32_t limit = 8001;
    // Key length 5 with an 8-character key is allowed: the length may be shorter than the key, and
    // only "abcde" is sent.
    DICAPOpenColViewCategory(cv_, &rcode_, &id, 30, "S1", "T1", "T1.C1", 0, nullptr, 1, 2, 5, "abcdefgh", &limit,
                             msgId_, msgText_);
    ASSERT_EQ(rcode_, 0) << msgText_;
    EXPECT_EQ(id, 44u);
    EXPECT_EQ(limit, 12u);
    limit = 100;
    DICAPOpenColViewCategory(cv_, &rcode_, &id, 30, "S1", "T1", "T1.C1", 0, nullptr, 1, 2, 5, "abcde", &limit,
                             msgId_, msgText_);
    EXPECT_EQ(rcode_, 8);
    // The first call left 44 here, so the 0 shows that the id is cleared although the open failed.
    // The limit still has the 100 that was passed in.
    EXPECT_EQ(id, 0u);
    EXPECT_EQ(limit, 100u);
    FailSegmentCall(1);
    // A key length beyond the key is refused before a segment is asked for: the failure armed for
    // the next segment call is still there for the call after it.
    DICAPOpenColViewCategory(cv_, &rcode_, &id, 30, "S1", "T1", "T1.C1", 0, nullptr, 1, 2, 0x7FFFFFF0, "abc", &limit,
                             msgId_, msgText_);
    EXPECT_EQ(rcode_, 16);
    EXPECT_STREQ(msgText_, "The key length is longer than the key.");
    // A key length of 0 passes both length checks, so this call gets as far as the allocation and
    // meets the failure armed above.
    DICAPOpenColViewCategory(cv_, &rcode_, &id, 30, "S1", "T1", "T1.C1", 0, nullptr, 1, 2, 0, "", &limit, msgId_,
                             msgText_);
    EXPECT_EQ(rcode_, 16);
    EXPECT_STREQ(msgText_, "Failed to allocate memory.(WS)");
    EXPECT_STREQ(msgId_, "");
    // The negative length is refused before a request is made, as the count of sent blocks below
    // confirms.
    DICAPOpenColViewCategory(cv_, &rcode_, &id, 30, "S1", "T1", "T1.C1", 0, nullptr, 1, 2, -1, "", &limit, msgId_,
                             msgText_);
    EXPECT_EQ(rcode_, 16);

    EXPECT_EQ(LiveSegments(), live);
    const auto sent = DictionaryBlocks();
    // Only the first two calls reached the server; the two refused lengths and the failed
    // allocation sent nothing.
    ASSERT_EQ(sent.size(), 2u);
    // After the key come limit, search kind, master and key length at 488, 492, 496 and 500, then
    // the key at 504. The length of 513 is 508 + 5.
    const std::string fields = kKey + Le32(8001) + Le32(1) + Le32(2) + Le32(5) + "abcde";
    EXPECT_EQ(sent[0], RequestBlock(3253, 513, {{324, fields}})) << "the key cut to its length";
}

} // namespace
} // namespace lumvw::testing
