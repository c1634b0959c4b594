// Display-column lists of a segment column against the peer: the list protocol (n + 1 calls,
// closes, pass-through codes, freed cursors), bounded headings, the polled form with its field
// numbers, and the time display columns with the client's own period labels.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ana_runtime_test_support.h"

namespace lumvw::testing {
namespace {

// Exercises the three calls that read a segment column's display columns one record at a time,
// against a test server that answers by rules. A test builds answer records with the helpers
// below, starts the server, then repeats a call with the same `ca` until the code is no longer 0.
// The outputs live in the fixture and keep their values between calls, so a test can plant a value
// and see whether a call wrote it. Requests sent, trace text and live segments are checked beside
// the outputs.
class SegColDetailTest : public RuntimeTest {
protected:
    void Language(uint16_t type) {
        uint32_t rc = 0;
        SetUseLanguageType(cv_, &rc, type);
        ASSERT_EQ(rc, 0u);
    }
    // One DICAPGetSegColDetail read into the fixture's outputs.
    void Detail(int32_t op, void** ca, int32_t segcol = 31) {
        DICAPGetSegColDetail(cv_, &rcode_, op, ca, segcol, &colkind_, heading_, &coltype_, msgId_, msgText_);
    }
    void Time(int32_t op, void** ca, int32_t segcol) {
        DICAPGetSegColDetailTime(cv_, &rcode_, op, ca, segcol, &count_, &timeKind_, timeHeading_, &code_, msgId_,
                                 msgText_);
    }

    // The starting values are ones the tests do not expect from a successful read, so an output
    // that was not written stands out.
    int32_t colkind_ = -1;
    int32_t coltype_ = -1;
    // Room for the 54 bytes of the record's heading field and a NUL. The time heading below has 52
    // bytes with its NUL, so it holds at most 51 characters.
    char heading_[55] = "old";
    int32_t count_ = -1;
    int32_t timeKind_ = -1;
    int32_t code_ = -1;
    char timeHeading_[52] = "old";
};

// A 64-byte record whose heading length is `length`, or the heading's own.
constexpr int32_t kOwnLength = -100000;
// The layout is kind at 0, type at 4, a 16-bit length at 8 and the heading from 10, so a heading
// of 54 bytes ends exactly at 64. The stated length is independent of the text, which lets a test
// lie about it: -2 travels as 0xFFFE. `kOwnLength` lies outside the 16-bit range and so cannot
// collide with a length under test.
std::string DetailRecord(uint32_t kind, uint32_t type, const std::string& heading, int32_t length = kOwnLength) {
    const auto stated = length == kOwnLength ? static_cast<int32_t>(heading.size()) : length;
    std::string s = Le32(kind) + Le32(type) + Le16(static_cast<uint16_t>(stated));
    s += heading;
    s.resize(64, '\0');
    return s;
}

// Unlike the detail record this one has no length: the heading fills a fixed 52-byte field from 4,
// and the code follows at 56, which makes 60 bytes.
std::string TimeRecord(uint32_t kind, const std::string& heading, uint32_t code) {
    return Le32(kind) + Field(heading, 52) + Le32(code);
}

// A list answer: the count at 324 (`count`, or the number of records) and the records from 328.
AnswerRule& ListAnswer(AnswerRule& rule, const std::vector<std::string>& records, int64_t count = -1) {
    // The block is sized by the records really present, while the count can claim more. Two
    // records of 64 bytes with a count of 3 give a block of 456 bytes, although a third record
    // would need 520.
    std::string bytes;
    for (const auto& r : records)
        bytes += r;
    rule.Answer(static_cast<uint32_t>(328 + bytes.size()))
        .U32(324, static_cast<uint32_t>(count < 0 ? records.size() : count));
    if (!bytes.empty())
        rule.Bytes(328, bytes);
    return rule;
}

// Headings expected under language type 2, written as byte escapes so that the encoding of the
// source file cannot change them.
const std::string kYearJa = "\x94\x4e\x93\x78";
const std::string kMonthJa = "\x8c\x8e\x93\x78";

TEST_F(SegColDetailTest, AListOfNRecordsTakesNPlusOneCalls) {
    TraceAll();
    AnswerRule rule("detail", 1301);
    const std::string heading54(54, 'H');
    ListAnswer(rule, {DetailRecord(1, 11, "SHOP_NAME"), DetailRecord(2, 12, heading54)});
    StartServer(rule.str());
    // Taken once the server runs and before the list is opened, so that equality at the end means
    // the list left no segment behind.
    const uint64_t live = LiveSegments();
    void* ca = nullptr;
    Detail(1, &ca);
    ASSERT_EQ(rcode_, 0) << msgText_;
    EXPECT_NE(ca, nullptr);
    EXPECT_EQ(colkind_, 1);
    EXPECT_EQ(coltype_, 11);
    EXPECT_STREQ(heading_, "SHOP_NAME");
    // The second record comes from the list held behind `ca`. The single request block expected
    // below proves that only the first call went to the server.
    Detail(1, &ca);
    ASSERT_EQ(rcode_, 0) << msgText_;
    EXPECT_EQ(std::string(heading_), heading54) << "a heading of its whole field, with a NUL";
    std::strcpy(heading_, "kept");
    Detail(1, &ca);
    EXPECT_EQ(rcode_, 10);
    EXPECT_EQ(ca, nullptr);
    EXPECT_STREQ(heading_, "kept");
    EXPECT_EQ(LiveSegments(), live) << "the last call freed the list";
    EXPECT_EQ(DictionaryBlocks(), std::vector<std::string>{RequestBlock(1301, 328, {{324, Le32(31)}})});
    const std::string trace = NewTrace();
    // 456 is 328 bytes before the records plus two records of 64. The whole answer is dumped under
    // one name and the single record under another.
    EXPECT_NE(trace.find("(DICAPGetSCD)answer block\n----( size = 456 )----"), std::string::npos) << trace;
    EXPECT_NE(trace.find("(DICAPGetSegColDetail)ans\n----( size = 64 )----"), std::string::npos) << trace;
}

TEST_F(SegColDetailTest, ClosesAndPassedOnCodes) {
    AnswerRule rule("detail", 1301);
    // The four answers are used up in order, one for each call that arrives with `ca` null. The
    // close of an open list takes none, so five calls make four requests.
    ListAnswer(rule, {DetailRecord(1, 11, "A")}).Then();
    ListAnswer(rule, {DetailRecord(1, 11, "A")}).Then();
    rule.Answer(400).ServerError(8, "LUM0008E", "no such control point").Then();
    rule.Answer(400).ServerError(-3);
    StartServer(rule.str());
    const uint64_t live = LiveSegments();
    void* ca = nullptr;
    // Even a close goes to the server when no list is open. The time form differs here: its close
    // with `ca` null sends nothing.
    Detail(2, &ca);
    EXPECT_EQ(rcode_, 0) << "a close with ca 0 sends once: " << msgText_;
    EXPECT_EQ(ca, nullptr);
    EXPECT_EQ(DictionaryBlocks().size(), 1u);
    EXPECT_EQ(LiveSegments(), live);

    Detail(1, &ca);
    ASSERT_EQ(rcode_, 0) << msgText_;
    // A planted value, because the open just before has already set `colkind_` to 1 and an
    // unchanged 1 would prove nothing.
    colkind_ = -7;
    Detail(2, &ca);
    EXPECT_EQ(rcode_, 0);
    EXPECT_EQ(ca, nullptr);
    EXPECT_EQ(colkind_, -7) << "a close delivers no record";
    EXPECT_EQ(LiveSegments(), live);

    FillMessages();
    Detail(1, &ca);
    EXPECT_EQ(rcode_, 8) << "the server's code passed on";
    EXPECT_STREQ(msgId_, "LUM0008E");
    EXPECT_STREQ(msgText_, "no such control point");
    EXPECT_EQ(ca, nullptr);
    FillMessages();
    Detail(2, &ca);
    EXPECT_EQ(rcode_, -3) << "sign-extended, also for a close";
    EXPECT_STREQ(msgId_, "") << "no text: no message";
    EXPECT_STREQ(msgText_, "");
    EXPECT_EQ(ca, nullptr);
    EXPECT_EQ(LiveSegments(), live);
    EXPECT_EQ(DictionaryBlocks().size(), 4u);
}

// Each case must end in code 16 with `ca` null and no segment left, whichever call of the list
// finds the damage.
TEST_F(SegColDetailTest, MalformedListsAreRefusedAndFreed) {
    struct Case {
        const char* label;
        std::vector<std::string> records;
        int64_t count;
    };
    const Case cases[] = {
        {"a heading length past its field", {DetailRecord(1, 1, std::string(54, 'h'), 60)}, -1},
        {"a negative heading length", {DetailRecord(1, 1, "h", -2)}, -1},
        {"a count past the block", {DetailRecord(1, 1, "a"), DetailRecord(2, 2, "b")}, 3},
    };
    AnswerRule rule("detail", 1301);
    for (const Case& c : cases)
        ListAnswer(rule, c.records, c.count).Then();
    StartServer(rule.str());
    const uint64_t live = LiveSegments();
    for (const Case& c : cases) {
        void* ca = nullptr;
        std::strcpy(heading_, "kept");
        Detail(1, &ca);
        // Reads on past good records, since a false count may show only after the records that do
        // exist. The loop accepts a refusal on the first call as well as on a later one.
        while (rcode_ == 0)
            Detail(1, &ca);
        EXPECT_EQ(rcode_, 16) << c.label;
        EXPECT_NE(std::string(msgText_).find("Malformed"), std::string::npos) << c.label << ": " << msgText_;
        EXPECT_EQ(ca, nullptr) << c.label;
        EXPECT_EQ(LiveSegments(), live) << c.label;
        // The cases with their own count are bad in their very first record, so nothing may reach
        // the heading. With the count of 3, records "a" and "b" may have been delivered before the
        // refusal, so the heading is left unchecked.
        if (c.count < 0) {
            EXPECT_STREQ(heading_, "kept") << c.label;
        }
    }
}

TEST_F(SegColDetailTest, CursorMemoryAndTransportFailures) {
    AnswerRule rule("detail", 1301);
    rule.Close("before");
    StartServer(rule.str());
    void* ca = nullptr;
    // The first segment allocation fails and no request block is recorded, which fixes the order:
    // the cursor's memory is obtained before anything is sent. The next call gets past that point
    // and meets the closed connection instead.
    FailSegmentCall(1);
    FillMessages();
    Detail(1, &ca);
    EXPECT_EQ(rcode_, 12) << "the allocator's rcode";
    EXPECT_STREQ(msgText_, "");
    EXPECT_EQ(ca, nullptr);
    EXPECT_TRUE(DictionaryBlocks().empty());
    Detail(1, &ca);
    EXPECT_EQ(rcode_, 20) << "the transport's code";
    EXPECT_STRNE(msgText_, "");
    EXPECT_EQ(ca, nullptr);
}

TEST_F(SegColDetailTest, PolledListGivesTheFirstThreeFieldNumbers) {
    TraceAll();
    AnswerRule rule("detailex", 1313);
    // The field numbers stand at 56, 60 and 64, ahead of the records, and there are places for
    // three only. Record 1 takes 501, record 2 takes 502 and record 3 takes 503.
    ListAnswer(rule, {DetailRecord(1, 1, "A"), DetailRecord(2, 2, "B"), DetailRecord(3, 3, "C"),
                      DetailRecord(4, 4, "D")})
        .U32(56, 501)
        .U32(60, 502)
        .U32(64, 503);
    StartServer(rule.str());
    void* ca = nullptr;
    uint32_t done = 0;
    int32_t fldid = -1;
    std::vector<int32_t> fields;
    // Five calls for four records. The fifth returns 10 and leaves the loop before its `fldid` is
    // stored, so `fields` has four entries.
    for (int i = 0; i < 5; ++i) {
        DICAPGetSegColDetailEx(cv_, &rcode_, 1, &ca, &done, 900, &colkind_, heading_, &coltype_, &fldid, msgId_,
                               msgText_);
        if (rcode_ != 0)
            break;
        fields.push_back(fldid);
    }
    EXPECT_EQ(rcode_, 10) << msgText_;
    EXPECT_EQ(fields, (std::vector<int32_t>{501, 502, 503, 503})) << "the fourth record leaves fldid";
    EXPECT_EQ(done, 1u) << "the caller's done word is the wait's";
    EXPECT_EQ(ca, nullptr);
    EXPECT_EQ(DictionaryBlocks(), std::vector<std::string>{RequestBlock(1313, 328, {{324, Le32(900)}})});
    const std::string trace = NewTrace();
    EXPECT_NE(trace.find("<<VWGTSXDTF>> start..op=1,ca=0,viewcode=900 \n"), std::string::npos) << trace;
    // The end line for the fourth record shows 503, the value the caller's variable still holds
    // from the third.
    EXPECT_NE(trace.find("<<VWGTSXDTF>> end..colkind=4,coltype=4,fldid=503,heading=D \n"), std::string::npos);
    EXPECT_NE(trace.find("(VWGTSXDT)before dump\n"), std::string::npos) << trace;
    EXPECT_NE(trace.find("(VWGTSXDT)answer block\n"), std::string::npos) << trace;

    // No memory for the request: 80 with the memory text; without a path: 4 and nothing sent.
    FailSegmentCall(2);
    // The second allocation fails here, not the first. In the synchronous form a failed first
    // allocation gave 12 with an empty text; this one gives 80 and a text.
    DICAPGetSegColDetailEx(cv_, &rcode_, 1, &ca, &done, 900, &colkind_, heading_, &coltype_, &fldid, msgId_,
                           msgText_);
    EXPECT_EQ(rcode_, 80);
    EXPECT_EQ(std::string(msgText_), kMemoryText);
    EXPECT_EQ(ca, nullptr);
    DICAPStopKestSV(cv_, &rcode_, kHost, msgId_, msgText_);
    // Counted after the stop, so the comparison below covers the last call alone.
    const size_t sent = DictionaryBlocks().size();
    DICAPGetSegColDetailEx(cv_, &rcode_, 1, &ca, &done, 900, &colkind_, heading_, &coltype_, &fldid, msgId_,
                           msgText_);
    EXPECT_EQ(rcode_, 4);
    EXPECT_EQ(ca, nullptr);
    EXPECT_EQ(DictionaryBlocks().size(), sent);
}

TEST_F(SegColDetailTest, PeriodColumnsAreAnsweredWithoutTheServer) {
    StartServer();
    // Type 1 comes last on purpose of the second half: the English headings in `periods` rely on
    // the language this loop leaves set.
    for (uint16_t type : {2, 1}) {
        Language(type);
        void* ca = nullptr;
        Time(1, &ca, 71);
        ASSERT_EQ(rcode_, 0) << msgText_;
        EXPECT_EQ(std::string(timeHeading_), type == 2 ? kYearJa : "Year");
        EXPECT_EQ(timeKind_, 0);
        EXPECT_EQ(code_, 1);
        EXPECT_EQ(count_, 1);
        EXPECT_NE(ca, nullptr);
        // The local list has one record, so it follows the same n + 1 rule: the second call
        // returns 10 and clears `ca`.
        Time(1, &ca, 71);
        EXPECT_EQ(rcode_, 10);
        EXPECT_EQ(ca, nullptr);
        EXPECT_STREQ(timeHeading_, "") << "outputs cleared on every call";
    }
    // In these rows the code is the segment column less 70, as it is for 71 above: 72 gives 2 and
    // 77 gives 7.
    const struct {
        int32_t segcol;
        int32_t code;
        const char* heading;
    } periods[] = {{72, 2, "Half Year"}, {73, 3, "Quarter Year"}, {74, 4, "Month"}, {77, 7, "Day"}};
    for (const auto& p : periods) {
        void* ca = nullptr;
        Time(1, &ca, p.segcol);
        EXPECT_EQ(rcode_, 0) << p.segcol;
        EXPECT_EQ(code_, p.code) << p.segcol;
        EXPECT_STREQ(timeHeading_, p.heading);
        Time(2, &ca, p.segcol);
        EXPECT_EQ(rcode_, 0) << "a close of the local list";
        EXPECT_EQ(ca, nullptr);
    }
    void* ca = nullptr;
    Time(2, &ca, 71);
    EXPECT_EQ(rcode_, 0) << "a close with ca 0 sends nothing";
    EXPECT_TRUE(DictionaryBlocks().empty()) << "no request for the period columns";
}

TEST_F(SegColDetailTest, ServerTimeRecordsGetTheLabelsOfTheirPeriods) {
    TraceAll();
    AnswerRule rule("time", 1314);
    // The label follows the record's kind, not its code. Kind 4 with code 40 becomes the month
    // label, while kinds 5, 0 and 6 keep the server's heading. The 52 letters of the last record
    // fill the field without a NUL and come back as 51.
    const std::vector<std::string> records = {TimeRecord(5, "SERVER5", 50), TimeRecord(4, "SERVER4", 40),
                                              TimeRecord(0, "SERVER0", 1), TimeRecord(6, std::string(52, 'S'), 60)};
    ListAnswer(rule, records).Repeat("last");
    StartServer(rule.str());
    for (uint16_t type : {2, 1}) {
        Language(type);
        // Two languages and two columns open four lists, and the repeated last answer serves them
        // all.
        for (int32_t segcol : {75, 76}) {
            void* ca = nullptr;
            std::vector<std::string> headings;
            for (int i = 0; i < 5; ++i) {
                Time(1, &ca, segcol);
                if (rcode_ != 0)
                    break;
                EXPECT_EQ(count_, 4);
                headings.push_back(timeHeading_);
            }
            EXPECT_EQ(rcode_, 10) << msgText_;
            // The end call arrives with `ca` still set, so the count survives although the heading
            // is cleared on every call.
            EXPECT_EQ(count_, 4) << "kept while ca is set";
            EXPECT_EQ(headings, (std::vector<std::string>{"SERVER5", type == 2 ? kMonthJa : "Month", "SERVER0",
                                                          std::string(51, 'S')}));
        }
    }
    EXPECT_EQ(DictionaryBlocks().size(), 4u) << "75 and 76 ask the server on every list";
    EXPECT_EQ(DictionaryBlocks()[0], RequestBlock(1314, 328, {{324, Le32(75)}}));
    const std::string trace = NewTrace();
    EXPECT_NE(trace.find("(DICAPGetSDTM)answer block\n"), std::string::npos);
    EXPECT_NE(trace.find("(DICAPGetSegColDetailTime)ans\n----( size = 60 )----"), std::string::npos);
}

} // namespace
} // namespace lumvw::testing
