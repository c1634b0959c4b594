// The category-editing workspace against the peer: every member's request block against the
// member table, the freeing calls that report nothing, the base list kept in its word, the entry
// lists built over several calls with their refusals, the answer kept for DICAPMoveBaseExCheck,
// and the members' own trace lines.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "ana_runtime_test_support.h"

namespace lumvw::testing {
namespace {

// Goes into the answer rules and the expected request blocks alike, so a member sent under another
// operation would find no rule here and match no expected block.
constexpr uint16_t kWorkOp = 1010;
// Nonzero on purpose: the loads must send 0 in the workspace field, and that shows only if the
// caller's word holds something else.
constexpr uint32_t kWs = 0x55;

// Texts longer than every field: each goes out cut to its field less one byte.
const std::string kLong(300, 'L');
// Cut(12) is 11 letters, the twelfth byte being left to Field. Holds for widths up to 301, since
// kLong has 300 letters; a wider field would need a longer kLong before it could show a cut.
std::string Cut(size_t width) {
    return Field(kLong.substr(0, width - 1), width);
}

// Binds the members' arguments to the fixture's connection, return code and message fields. The
// helpers assert nothing: each test reads rcode_, msgId_ and msgText_ after the call.
class CatWorkTest : public RuntimeTest {
protected:
    // A rule for one sub-code, matched on the u32 at 324.
    static AnswerRule Sub(const std::string& name, uint32_t sub) {
        // Matching on the sub-code as well as the operation lets one test give several members
        // their own answer sequences, whatever order they are called in.
        AnswerRule rule(name, kWorkOp);
        rule.Match(324, Le32(sub));
        return rule;
    }
    // One call gives one base or the end of the list. The caller keeps ca and number between
    // calls: ca carries the position in a held list, number goes out in the request and comes back
    // from the answer.
    void BaseList(void** ca, uint32_t* number, char (*t)[LUMVW_TEXT_SIZE], bool ex = false) {
        // The plain and the Ex member must keep the same signature, or this choice of pointer no
        // longer compiles.
        auto* call = ex ? DICAPGetBaseListEx : DICAPGetBaseList;
        call(cv_, &rcode_, ca, &ws_, number, "C1", t[0], t[1], t[2], t[3], t[4], msgId_, msgText_);
    }
    // Mode 0 appends one entry to the block held in word, and count matters there as the size of
    // the list; mode 1 sends the block. The order number 7 and the category codes are the same for
    // all entries.
    void MoveEx(int32_t mode, void** word, int32_t count, const char* code = "B1") {
        DICAPMoveBaseEx(cv_, &rcode_, &ws_, mode, word, count, code, "label", "C1", "C2", 7, msgId_, msgText_);
    }

    // Set without a load, so tests can call any member at once. The freeing calls zero the word
    // they are given; a test that frees this one must put kWs back before going on.
    uint32_t ws_ = kWs;
};

// One row of the member table. The length covers the whole block, head included, and the fields
// leave out the sub-code and workspace, which the loop adds for all rows.
struct MemberCase {
    const char* name;
    uint32_t sub;
    uint32_t length;
    std::vector<FieldBytes> fields; // from 332
    std::function<void(CatWorkTest&, PUMCVT*, int32_t*, uint32_t*, char*, char*)> call;
};

// Every member's request: sub-code at 324, workspace at 328 (0 when a workspace is loaded), its
// fields and its block length, over-long texts cut to their fields.
TEST_F(CatWorkTest, EveryMemberSendsItsTableBlock) {
    AnswerRule any("any", kWorkOp);
    // This single answer serves all thirty sends. It is long enough for the widest result read
    // here, the category entry that ends at 432.
    any.Answer(600).U32(324, kWs); // the loads store the same workspace number again
    StartServer(any.str());
    const char* L = kLong.c_str();
    uint32_t n = 0;
    char id[16], label[84];
    // Shared by the list members. A row that leaves something in it fails in the loop, so the next
    // row can count on starting with an empty word.
    void* word = nullptr;
    // A sequence or move entry is 12 + 84 + 4 = 100 bytes, the "+ 100" in the lengths below. A
    // list without labels still sends the 84-byte field, empty.
    const auto entry = [](const std::string& code, const std::string& label, uint32_t number) {
        return Field(code, 12) + Field(label, 84) + Le32(number);
    };
    // A length is 332 plus the widths of the row's fields: GetCatFromDICEx has five numbers and a
    // 40-byte text, 332 + 20 + 40 = 392. The freeing rows put kWs back themselves, because their
    // calls clear the word.
    const std::vector<MemberCase> cases = {
        {"GetCatFromDIC", 1, 348, {{332, Le32(1) + Le32(2) + Le32(3) + Le32(4)}},
         [&](auto&, auto cv, auto rc, auto ws, auto i, auto t) { DICAPGetCatFromDIC(cv, rc, ws, 1, 2, 3, 4, &n, &n, i, t); }},
        {"GetCatFromDICEx", 101, 392, {{332, Le32(1) + Le32(2) + Le32(3) + Le32(4) + Le32(5) + Cut(40)}},
         [&](auto&, auto cv, auto rc, auto ws, auto i, auto t) {
             DICAPGetCatFromDICEx(cv, rc, ws, 1, 2, 3, 4, 5, L, &n, &n, i, t);
         }},
        {"GetBaseList", 2, 352, {{332, Le32(9) + Cut(16)}},
         [&](auto&, auto cv, auto rc, auto ws, auto i, auto t) {
             char texts[5][LUMVW_TEXT_SIZE];
             // The number word is input as well as result: this 9 is the Le32(9) expected at 332.
             uint32_t number = 9;
             DICAPGetBaseList(cv, rc, &word, ws, &number, L, texts[0], texts[1], texts[2], texts[3], texts[4], i, t);
         }},
        {"GetBaseListEx", 102, 352, {{332, Le32(9) + Cut(16)}},
         [&](auto&, auto cv, auto rc, auto ws, auto i, auto t) {
             char texts[5][LUMVW_TEXT_SIZE];
             uint32_t number = 9;
             DICAPGetBaseListEx(cv, rc, &word, ws, &number, L, texts[0], texts[1], texts[2], texts[3], texts[4], i, t);
         }},
        {"GetCatNum", 3, 332, {}, [&](auto&, auto cv, auto rc, auto ws, auto i, auto t) { DICAPGetCatNum(cv, rc, ws, &n, i, t); }},
        {"FreeCat", 4, 332, {}, [&](auto&, auto cv, auto rc, auto ws, auto, auto) { DICAPFreeCat(cv, rc, ws); *ws = kWs; }},
        {"FreeCatEx", 104, 332, {}, [&](auto&, auto cv, auto rc, auto ws, auto, auto) { DICAPFreeCatEx(cv, rc, ws); *ws = kWs; }},
        {"GetBaseNum", 5, 348, {{332, Cut(16)}},
         [&](auto&, auto cv, auto rc, auto ws, auto i, auto t) { DICAPGetBaseNum(cv, rc, ws, L, &n, i, t); }},
        {"GetCatIDList", 6, 336, {{332, Le32(3)}},
         [&](auto&, auto cv, auto rc, auto ws, auto i, auto t) { DICAPGetCatIDList(cv, rc, ws, 3, id, &n, label, &n, i, t); }},
        {"RegistCatIntoDIC", 7, 348, {{332, Le32(1) + Le32(2) + Le32(3) + Le32(4)}},
         [&](auto&, auto cv, auto rc, auto ws, auto i, auto t) { DICAPRegistCatIntoDIC(cv, rc, ws, 1, 2, 3, 4, i, t); }},
        {"RegistCatIntoDICEx", 107, 348, {{332, Le32(1) + Le32(2) + Le32(3) + Le32(4)}},
         [&](auto&, auto cv, auto rc, auto ws, auto i, auto t) { DICAPRegistCatIntoDICEx(cv, rc, ws, 1, 2, 3, 4, i, t); }},
        {"AddCat", 8, 420, {{332, Le32(6) + Cut(84)}},
         [&](auto&, auto cv, auto rc, auto ws, auto i, auto t) { DICAPAddCat(cv, rc, ws, id, 6, L, i, t); }},
        {"DelCat", 9, 348, {{332, Cut(16)}}, [&](auto&, auto cv, auto rc, auto ws, auto i, auto t) { DICAPDelCat(cv, rc, ws, L, i, t); }},
        {"DelCatEx", 109, 348, {{332, Cut(16)}},
         [&](auto&, auto cv, auto rc, auto ws, auto i, auto t) { DICAPDelCatEx(cv, rc, ws, L, i, t); }},
        {"UpdLabel", 10, 432, {{332, Cut(16) + Cut(84)}},
         [&](auto&, auto cv, auto rc, auto ws, auto i, auto t) { DICAPUpdLabel(cv, rc, ws, L, L, i, t); }},
        {"SetCatType", 11, 352, {{332, Cut(16) + Le32(4)}},
         [&](auto&, auto cv, auto rc, auto ws, auto i, auto t) { DICAPSetCatType(cv, rc, ws, L, 4, i, t); }},
        {"SetSequence", 12, 352, {{332, Cut(16) + Le32(5)}},
         [&](auto&, auto cv, auto rc, auto ws, auto i, auto t) { DICAPSetSequence(cv, rc, ws, L, 5, i, t); }},
        {"MoveBase", 13, 356 + 12, {{332, Le32(1) + Le32(1) + Cut(16) + Cut(12)}},
         [&](auto&, auto cv, auto rc, auto ws, auto i, auto t) {
             // Mode 0 builds the block and sends nothing; the head of 332 + 4 + 4 + 16 = 356 bytes
             // is followed by one 12-byte entry.
             DICAPMoveBase(cv, rc, ws, 0, &word, 1, L, L, i, t);
             // By now the block is complete, so the send takes neither a count nor texts.
             DICAPMoveBase(cv, rc, ws, 1, &word, 0, nullptr, nullptr, i, t);
         }},
        {"MoveBaseEx", 113, 372 + 100, {{332, Le32(1) + Le32(1) + Cut(16) + Cut(16) + Cut(12) + Cut(84) + Le32(8)}},
         [&](auto&, auto cv, auto rc, auto ws, auto i, auto t) {
             // Head 332 + 4 + 4 + 16 + 16 = 372 bytes, then one entry of 100. The four long texts
             // land in fields of different widths, so each is cut at its own limit.
             DICAPMoveBaseEx(cv, rc, ws, 0, &word, 1, L, L, L, L, 8, i, t);
             DICAPMoveBaseEx(cv, rc, ws, 1, &word, 0, nullptr, nullptr, nullptr, nullptr, 0, i, t);
             EXPECT_NE(word, nullptr); // the answer, for the check
             // Mode 1 gives the kept answer back and empties the word. Without it the null check
             // and the segment count in the loop would fail.
             DICAPMoveBaseExCheck(cv, rc, 1, &word, 0, nullptr);
         }},
        {"SetBaseSequence", 14, 340 + 100, {{332, Le32(1) + Le32(1) + entry(kLong.substr(0, 11), "", 9)}},
         [&](auto&, auto cv, auto rc, auto ws, auto i, auto t) {
             // Here the head carries no category code, 332 + 4 + 4 = 340 bytes, and the member has
             // no label argument, which is why the entry's label is expected empty.
             DICAPSetBaseSequence(cv, rc, ws, 0, &word, 1, L, 9, i, t);
             DICAPSetBaseSequence(cv, rc, ws, 1, &word, 0, nullptr, 0, i, t);
         }},
        {"SetBaseSequenceEx", 114, 356 + 100,
         {{332, Le32(1) + Le32(1) + Cut(16) + entry(kLong.substr(0, 11), kLong.substr(0, 83), 10)}},
         [&](auto&, auto cv, auto rc, auto ws, auto i, auto t) {
             // The Ex form adds a 16-byte code to the head, 340 + 16 = 356, and fills the entry's
             // label.
             DICAPSetBaseSequenceEx(cv, rc, ws, 0, &word, 1, L, L, L, 10, i, t);
             DICAPSetBaseSequenceEx(cv, rc, ws, 1, &word, 0, nullptr, nullptr, nullptr, 0, i, t);
         }},
        {"SetEscapeChar", 15, 340, {{332, Cut(4) + Field("\\", 4)}},
         [&](auto&, auto cv, auto rc, auto ws, auto i, auto t) { DICAPSetEscapeChar(cv, rc, ws, L, "\\", i, t); }},
        {"BeginMoveBase", 16, 368, {{332, Le32(2) + Cut(16) + Field("C2", 16)}},
         [&](auto&, auto cv, auto rc, auto ws, auto i, auto t) { DICAPBeginMoveBase(cv, rc, ws, 2, L, "C2", i, t); }},
        {"BeginMoveBaseEx", 116, 368, {{332, Le32(2) + Cut(16) + Field("C2", 16)}},
         [&](auto&, auto cv, auto rc, auto ws, auto i, auto t) { DICAPBeginMoveBaseEx(cv, rc, ws, 2, L, "C2", i, t); }},
        {"MoveFix", 122, 332, {}, [&](auto&, auto cv, auto rc, auto ws, auto i, auto t) { DICAPMoveFix(cv, rc, ws, i, t); }},
        {"CanUndo", 17, 332, {}, [&](auto&, auto cv, auto rc, auto ws, auto i, auto t) { DICAPCanUndo(cv, rc, ws, &n, i, t); }},
        {"Undo", 18, 332, {}, [&](auto&, auto cv, auto rc, auto ws, auto i, auto t) { DICAPUndo(cv, rc, ws, i, t); }},
        {"SetFreeWord", 19, 420, {{332, Le32(3) + Cut(84)}},
         [&](auto&, auto cv, auto rc, auto ws, auto i, auto t) { DICAPSetFreeWord(cv, rc, ws, 3, L, i, t); }},
        {"FreeBaseCa", 20, 332, {}, [&](auto&, auto cv, auto rc, auto ws, auto, auto) { DICAPFreeBaseCa(cv, rc, ws); *ws = kWs; }},
        {"SetBaseByDataEntry", 21, 596, {{332, Le32(4) + Cut(260)}},
         [&](auto&, auto cv, auto rc, auto ws, auto i, auto t) { DICAPSetBaseByDataEntry(cv, rc, ws, 4, L, &n, i, t); }},
    };
    ASSERT_EQ(cases.size(), 30u); // with DICAPMoveBaseExCheck, which sends nothing: 31 members
    // Taken after the server start, so that segments held by the connection itself do not count
    // against the members.
    const uint64_t live = LiveSegments();
    size_t seen = 0;
    for (const MemberCase& c : cases) {
        SCOPED_TRACE(c.name);
        // No member is expected to return -1, so one that forgets to set its return code is
        // caught.
        rcode_ = -1;
        c.call(*this, cv_, &rcode_, &ws_, msgId_, msgText_);
        // The base lists end at once: the answer holds no base.
        EXPECT_EQ(rcode_, c.sub == 2 || c.sub == 102 ? 10 : 0) << msgText_;
        // The loads store kWs again from the answer and the freeing rows restore it; for the other
        // members this shows the word was left alone.
        EXPECT_EQ(ws_, kWs);
        EXPECT_EQ(word, nullptr);
        const auto blocks = DictionaryBlocks();
        // Exactly one new block per row: the mode 0 calls and DICAPMoveBaseExCheck must add none.
        // An assertion that stops the test, as blocks[seen] is read next.
        ASSERT_EQ(blocks.size(), seen + 1);
        std::vector<FieldBytes> fields = c.fields;
        // The loads, 1 and 101, must send 0 here although ws_ holds kWs when they are called.
        fields.push_back({324, Le32(c.sub) + Le32(c.sub == 1 || c.sub == 101 ? 0 : kWs)});
        EXPECT_EQ(blocks[seen], RequestBlock(kWorkOp, c.length, fields));
        ++seen;
    }
    EXPECT_EQ(LiveSegments(), live);
}

// The loads store the workspace number and the two numbers; the text results are bounded by their
// fields (id 15, label 83) and by the block; a server failure passes its code and leaves the word.
TEST_F(CatWorkTest, LoadsReadsAndFailures) {
    // Two answers in turn. The first ends at 336, directly after the last of its three numbers, so
    // the reader may ask for nothing beyond it.
    AnswerRule load = Sub("load", 1);
    load.Answer(336).U32(324, 41).U32(328, 7).U32(332, 9).Then().Answer(332).ServerError(8, "LUM8E", "no such point");
    AnswerRule ids = Sub("ids", 6);
    // Both texts fill their fields to the last byte with no terminator, 324 to 340 and 344 to 428;
    // the member has to end them itself.
    ids.Answer(432).Bytes(324, std::string(16, 'I')).U32(340, 3).Bytes(344, std::string(84, 'B')).U32(428, 4);
    // The label would run from 344 to 428, so at 400 bytes it is cut off inside the text.
    ids.Then().Answer(400); // ends before the label: malformed
    AnswerRule add = Sub("add", 8);
    add.Answer(352).Text(324, "C0000000000000000099"); // runs past its field
    StartServer(load.str() + ids.str() + add.str());
    uint32_t ws = 0, n1 = 0, n2 = 0;
    DICAPGetCatFromDIC(cv_, &rcode_, &ws, 1, 2, 3, 4, &n1, &n2, msgId_, msgText_);
    ASSERT_EQ(rcode_, 0) << msgText_;
    EXPECT_EQ(std::vector<uint32_t>({ws, n1, n2}), std::vector<uint32_t>({41, 7, 9}));
    DICAPGetCatFromDIC(cv_, &rcode_, &ws, 1, 2, 3, 4, &n1, &n2, msgId_, msgText_);
    EXPECT_EQ(rcode_, 8);
    EXPECT_STREQ(msgId_, "LUM8E");
    EXPECT_STREQ(msgText_, "no such point");
    // A failed load keeps the number from the earlier one, so the caller can still use and free
    // that workspace.
    EXPECT_EQ(ws, 41u);
    char id[16] = "k", label[84] = "k";
    DICAPGetCatIDList(cv_, &rcode_, &ws, 0, id, &n1, label, &n2, msgId_, msgText_);
    ASSERT_EQ(rcode_, 0) << msgText_;
    EXPECT_EQ(std::string(id), std::string(15, 'I'));
    EXPECT_EQ(std::string(label), std::string(83, 'B'));
    EXPECT_EQ(n1, 3u);
    EXPECT_EQ(n2, 4u);
    DICAPGetCatIDList(cv_, &rcode_, &ws, 0, id, &n1, label, &n2, msgId_, msgText_);
    // The server reported no error here; 16 is the member's own code for an answer too short to
    // read.
    EXPECT_EQ(rcode_, 16);
    DICAPAddCat(cv_, &rcode_, &ws, id, 1, "new", msgId_, msgText_);
    ASSERT_EQ(rcode_, 0) << msgText_;
    EXPECT_STREQ(id, "C00000000000000");
}

// The freeing calls report nothing and clear the workspace word, whatever the server says.
TEST_F(CatWorkTest, FreeingCallsReportNothing) {
    // Without a match on the sub-code, one rule answers all three freeing members.
    AnswerRule gone("gone", kWorkOp);
    gone.Answer(332).ServerError(4, "LUM4E", "The workspace is not known.");
    StartServer(gone.str());
    for (auto* call : {DICAPFreeCat, DICAPFreeCatEx, DICAPFreeBaseCa}) {
        // Any nonzero value will do: it makes the clearing visible.
        uint32_t ws = 77;
        rcode_ = -1;
        call(cv_, &rcode_, &ws);
        EXPECT_EQ(rcode_, 0);
        EXPECT_EQ(ws, 0u);
    }
    // The requests did go out, so the zeros above hide a server error and do not come from a
    // skipped call.
    EXPECT_EQ(DictionaryBlocks().size(), 3u);
}

// A base list without records ends on its first call, the number word holding the answer's value,
// and the next call sends anew; records deliver their five texts in order, then 10; a record that
// leaves its block is malformed; nothing stays held.
TEST_F(CatWorkTest, BaseListKeptInItsWord) {
    AnswerRule list("list", kWorkOp); // the plain and the Ex list alike
    // The number stands at 328, the record count at 332, and records start at 344; this answer
    // ends where the first record would begin.
    list.Answer(344).U32(328, 31).U32(332, 0).Then();
    // The 300-letter text must reach the caller as 255 characters, yet the reader has to step over
    // all 300 to find the next record.
    const std::string r1 = PrefixedText("B01") + PrefixedText("Tokyo") + PrefixedText("") + PrefixedText("x") +
                           PrefixedText(std::string(300, 'y'));
    // The empty second text must replace "Tokyo" from the record before; a member that skipped
    // empty texts would leave it standing.
    const std::string r2 =
        PrefixedText("B02") + PrefixedText("") + PrefixedText("ab") + PrefixedText("c") + PrefixedText("d");
    // The length ends exactly with the second record, so a reader that is one byte too strict at
    // the block's end would refuse it.
    list.Answer(static_cast<uint32_t>(344 + r1.size() + r2.size())).U32(328, 32).U32(332, 2).Bytes(344, r1 + r2);
    // The second text claims 40 bytes, but only 12 bytes lie between the start of the records at
    // 344 and the end at 356.
    list.Then().Answer(356).U32(328, 33).U32(332, 1).Bytes(344,
                                                           PrefixedText("B03") + Le16(40) + "ab"); // past the block
    StartServer(list.str());
    const uint64_t live = LiveSegments();
    void* ca = nullptr;
    uint32_t number = 5;
    char t[5][LUMVW_TEXT_SIZE] = {};
    BaseList(&ca, &number, t);
    EXPECT_EQ(rcode_, 10);
    EXPECT_EQ(ca, nullptr);
    EXPECT_EQ(number, 31u);
    std::vector<std::string> seen;
    // Three calls are expected: B01, B02, then 10. The limit of four keeps a list that never ends
    // from hanging the test.
    for (int i = 0; i < 4; ++i) {
        BaseList(&ca, &number, t, true);
        if (rcode_ != 0)
            break;
        seen.push_back(std::string(t[0]) + "|" + t[1] + "|" + t[2] + "|" + t[3] + "|" + t[4]);
    }
    EXPECT_EQ(rcode_, 10);
    EXPECT_EQ(ca, nullptr);
    // The value from the answer stays in the word after the list has ended, and would go out with
    // the next list's request.
    EXPECT_EQ(number, 32u);
    EXPECT_EQ(seen, (std::vector<std::string>{"B01|Tokyo||x|" + std::string(255, 'y'), "B02||ab|c|d"}));
    BaseList(&ca, &number, t);
    EXPECT_EQ(rcode_, 16);
    EXPECT_EQ(ca, nullptr);
    EXPECT_EQ(LiveSegments(), live);
    const auto blocks = DictionaryBlocks();
    // Five calls, three sends: the second record and the end of the second list came from the held
    // answer.
    ASSERT_EQ(blocks.size(), 3u); // every list started anew; the second's numbers went with it
    // The 31 at 332 is the number the first list left in the caller's word, not the 5 the test
    // started with.
    EXPECT_EQ(blocks[1], RequestBlock(kWorkOp, 352, {{324, Le32(102) + Le32(kWs) + Le32(31) + Field("C1", 16)}}));
}

// Entry lists refuse what their block cannot take: an entry beyond the count, a send with the word
// empty, a count below 1 or beyond 4 GiB; a block not had gives the allocator's code. The answer
// kept for DICAPMoveBaseExCheck answers indexes inside it only.
TEST_F(CatWorkTest, EntryListRefusalsAndTheKeptAnswer) {
    AnswerRule move = Sub("move", 113);
    // The two numbers lie 16 bytes apart: index 1 reads 336, index 2 reads 352, and index 3 would
    // read 368, beyond the 360 bytes.
    move.Answer(360).U32(336, 70).U32(352, 80);
    StartServer(move.str());
    const uint64_t live = LiveSegments();
    void* word = nullptr;
    MoveEx(0, &word, 1);
    ASSERT_EQ(rcode_, 0) << msgText_;
    // The block was made for one entry. The refusal must leave it as it was, because the same word
    // is sent further down.
    MoveEx(0, &word, 1, "B2");
    EXPECT_EQ(rcode_, 16);
    EXPECT_NE(std::string(msgText_), "");
    void* empty = nullptr;
    struct Refusal {
        int32_t mode;
        // In order: a send with nothing built, a negative count, none, and a size overflow. For
        // the last, 0x7FFFFFFF entries of 100 bytes plus the 372-byte head would wrap to 272 in 32
        // bits, which could pass for a small block.
        int32_t count;
    } const refusals[] = {{1, 1}, {0, -1}, {0, 0}, {0, 0x7FFFFFFF}};
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.count);
        FillMessages();
        MoveEx(r.mode, &empty, r.count);
        EXPECT_EQ(rcode_, 16);
        EXPECT_STREQ(msgId_, "");
        EXPECT_NE(std::string(msgText_), "");
        EXPECT_EQ(empty, nullptr);
    }
    // A count of 2 is valid, so the failed segment call alone causes the 12, as distinct from the
    // 16 of the refusals.
    FailSegmentCall(1);
    DICAPSetBaseSequence(cv_, &rcode_, &ws_, 0, &empty, 2, "B1", 1, msgId_, msgText_);
    EXPECT_EQ(rcode_, 12);
    EXPECT_EQ(empty, nullptr);
    // The append that succeeded sent nothing either; the entry still waits in word.
    EXPECT_TRUE(DictionaryBlocks().empty());

    uint32_t number = 9;
    // With an empty word the check succeeds in both modes, so a caller may ask or free without
    // first looking whether an answer was kept.
    for (int32_t mode : {0, 1}) {
        DICAPMoveBaseExCheck(cv_, &rcode_, mode, &empty, 1, &number);
        EXPECT_EQ(rcode_, 0);
    }
    // On success the word changes its meaning: the request block in it gives way to the answer.
    MoveEx(1, &word, 0);
    ASSERT_EQ(rcode_, 0) << msgText_;
    ASSERT_NE(word, nullptr);
    // The head of 372 plus one entry of 100; the refused "B2" left no trace.
    EXPECT_EQ(DictionaryBlocks().at(0).size(), 472u); // one head and the one entry appended
    struct Check {
        uint32_t index;
        int32_t rcode;
        // Rows depend on their order: a refused index leaves the number alone, so the 80 from
        // index 2 is still expected after it. Index 0x10000000 at 16 bytes each would wrap in 32
        // bits to offset 320, inside the answer, and must be refused all the same.
        uint32_t number;
    } const checks[] = {{1, 0, 70}, {2, 0, 80}, {3, 16, 80}, {0x10000000, 16, 80}};
    for (const Check& c : checks) {
        DICAPMoveBaseExCheck(cv_, &rcode_, 0, &word, c.index, &number);
        EXPECT_EQ(rcode_, c.rcode) << c.index;
        EXPECT_EQ(number, c.number) << c.index;
    }
    DICAPMoveBaseExCheck(cv_, &rcode_, 1, &word, 0, &number);
    EXPECT_EQ(word, nullptr);
    EXPECT_EQ(LiveSegments(), live);
}

// The members' own trace lines, typos included, and where they are written.
TEST_F(CatWorkTest, TraceLinesAsTheMembersWriteThem) {
    TraceAll();
    AnswerRule ok("ok", kWorkOp);
    // Used in order: the first count succeeds, the second fails, and the third answer serves both
    // BeginMoveBaseEx and the base list.
    ok.Answer(600).Then().Answer(332).ServerError(4, "", "").Then().Answer(600);
    StartServer(ok.str());
    // Drops the lines written while connecting; each call returns what was added since the one
    // before.
    NewTrace();
    uint32_t n = 0;
    DICAPGetCatNum(cv_, &rcode_, &ws_, &n, msgId_, msgText_);
    DICAPGetCatNum(cv_, &rcode_, &ws_, &n, msgId_, msgText_); // failed: no line
    EXPECT_EQ(rcode_, 4);
    DICAPBeginMoveBaseEx(cv_, &rcode_, &ws_, 1, "a", "b", msgId_, msgText_);
    const std::string lines = NewTrace();
    EXPECT_NE(lines.find("(DICAPGetCatNum)before dump\n"), std::string::npos);
    // First and last occurrence are the same, so the failed second call added no such line.
    EXPECT_EQ(lines.find("(DICAPGetCatNum)before dump\n"), lines.rfind("(DICAPGetCatNum)before dump\n"));
    EXPECT_NE(lines.find("(DICAPBeginMoveBaseEx) End\n"), std::string::npos);
    void* ca = nullptr;
    char t[5][LUMVW_TEXT_SIZE];
    BaseList(&ca, &n, t);
    // The misspelt name is the expected text. Correcting it here would make the test fail.
    EXPECT_NE(NewTrace().find("(DICAPGetBasrList)before dump\n"), std::string::npos);
}

// A request segment not had: the frame's memory-short text with 16, nothing sent, the list word
// left empty.
TEST_F(CatWorkTest, MemoryShortSendsNothing) {
    StartServer();
    uint32_t n = 0;
    FailSegmentCall(1);
    DICAPGetCatNum(cv_, &rcode_, &ws_, &n, msgId_, msgText_);
    EXPECT_EQ(rcode_, 16);
    EXPECT_STRNE(msgText_, "");
    void* ca = nullptr;
    char t[5][LUMVW_TEXT_SIZE];
    // The failure is armed again because the one above was used up by DICAPGetCatNum.
    FailSegmentCall(1);
    BaseList(&ca, &n, t);
    EXPECT_EQ(rcode_, 16);
    EXPECT_EQ(ca, nullptr);
    EXPECT_TRUE(DictionaryBlocks().empty());
}

// The road fixture: a workspace loaded, read, edited, registered and freed; a view added in a
// view-information batch.
TEST_F(CatWorkTest, RoadFixtureWorkspaceAndBatch) {
    StartServer(RoadFixture());
    uint32_t ws = 0, n1 = 0, n2 = 0;
    DICAPGetCatFromDIC(cv_, &rcode_, &ws, 70, 11, 0, 0, &n1, &n2, msgId_, msgText_);
    ASSERT_EQ(rcode_, 0) << msgText_;
    // The later members address the workspace by this number, so the load has to come first.
    EXPECT_EQ(ws, 9u);
    uint32_t categories = 0;
    DICAPGetCatNum(cv_, &rcode_, &ws, &categories, msgId_, msgText_);
    EXPECT_EQ(categories, 2u);
    char id[16] = {}, label[84] = {};
    // Index 0 is the first category. Its id is left in id and is the category whose bases are
    // listed next.
    DICAPGetCatIDList(cv_, &rcode_, &ws, 0, id, &n1, label, &n2, msgId_, msgText_);
    EXPECT_EQ(std::string(id) + "/" + label, "K01/Kanto");
    void* ca = nullptr;
    uint32_t number = 0;
    char t[5][LUMVW_TEXT_SIZE] = {};
    std::vector<std::string> bases;
    // Two bases and the call that ends the list; the third must return 10, checked after the loop.
    for (int i = 0; i < 3; ++i) {
        DICAPGetBaseList(cv_, &rcode_, &ca, &ws, &number, id, t[0], t[1], t[2], t[3], t[4], msgId_, msgText_);
        if (rcode_ != 0)
            break;
        bases.push_back(std::string(t[0]) + " " + t[1]);
    }
    EXPECT_EQ(bases, (std::vector<std::string>{"S01 Tokyo", "S02 Kanagawa"}));
    EXPECT_EQ(rcode_, 10);
    // The new category's id overwrites K01 in the same buffer, and the relabelling below relies on
    // that.
    DICAPAddCat(cv_, &rcode_, &ws, id, 3, "Kansai", msgId_, msgText_);
    EXPECT_STREQ(id, "K03");
    DICAPUpdLabel(cv_, &rcode_, &ws, id, "Kinki", msgId_, msgText_);
    DICAPRegistCatIntoDIC(cv_, &rcode_, &ws, 70, 11, 0, 0, msgId_, msgText_);
    EXPECT_EQ(rcode_, 0) << msgText_;
    DICAPFreeCat(cv_, &rcode_, &ws);
    EXPECT_EQ(ws, 0u);

    // The batch has its own number, apart from the workspace freed above: begin sets it, the view
    // is added under it, and the end clears the word.
    uint32_t batch = 0, viewId = 0;
    DICAPBeginViewInfo(cv_, &rcode_, &batch, msgId_, msgText_);
    ASSERT_EQ(batch, 5001u) << msgText_;
    DICAPAddViewEx(cv_, &rcode_, batch, 70, 11, &viewId, "Regions", "", "", 0, 0, 0, 0, 0, 0, 0, "", "", "", 0, "", "",
                   "", 0, 0, 0, msgId_, msgText_);
    EXPECT_EQ(viewId, 812u) << msgText_;
    DICAPEndViewInfo(cv_, &rcode_, &batch, 0, msgId_, msgText_);
    EXPECT_EQ(rcode_, 0) << msgText_;
    EXPECT_EQ(batch, 0u);
}

} // namespace
} // namespace lumvw::testing
