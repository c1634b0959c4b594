// The schema calls for outside clients against the analysis-server peer: requests byte for byte,
// the older list's ops, the compact list of a resource's schemas, the form-2 lists over the
// asynchronous exchange, the name mapping and the single calls' failure rules.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "debug_trace.h"
#include "dic_frame.h"
#include "dictionary_test_support.h"
#include "error_log.h"
#include "road_fixture.h"

namespace lumvw::testing {
namespace {

// A 320-byte record of the older schema list, padded to `stride`.
std::string InfRecord(std::string_view name, std::string_view text, uint32_t first) {
    // The sizes add up to 4 + 40 + 260 + 4 * 4 = 320. The leading word is a pattern no test
    // expects in an output, so a reader that starts 4 bytes too early shows up at once. The four
    // numbers run on from `first`: 10 gives 10, 11, 12 and 13.
    return Le32(0xEEEEEEEE) + Field(name, 40) + Field(text, 260) + Le32(first) + Le32(first + 1) + Le32(first + 2) +
           Le32(first + 3);
}

// A record of the compact schema-of-resource answer: two numbers and the NUL-terminated name
// padded to a multiple of 4.
std::string CompactRecord(uint32_t n1, uint32_t n2, std::string_view name) {
    // The NUL is appended as a character of its own because converting a string_view to
    // std::string brings no terminator along.
    std::string r = Le32(n1) + Le32(n2) + std::string(name) + '\0';
    // Rounds name plus NUL up to a multiple of 4 and adds the 8 bytes of numbers. "ABC" gives (3 +
    // 1 + 3) / 4 * 4 = 4, so 12 bytes; "ABCD" gives (4 + 1 + 3) / 4 * 4 = 8, so 16.
    r.resize(8 + (name.size() + 1 + 3) / 4 * 4, '\0');
    return r;
}

// The compact answer of op 306: rcode 0 at 34, count at 36, records from 52.
AnswerRule& CompactList(AnswerRule& rule, uint32_t count, const std::string& records) {
    // The block ends exactly with the last byte of `records`, so a name that lacks its NUL, or a
    // count that is too high, runs straight into the block's end. `count` is taken as given and
    // not checked against `records`, which lets a test send a wrong one.
    return rule.Block(static_cast<uint32_t>(52 + records.size())).I16(34, 0).U32(36, count).Bytes(52, records);
}

// Builds one variable-length record of op 2101: seven consecutive numbers, then three
// length-prefixed texts. With `first` 10 the numbers are 10 to 16, so a test can check the last
// against the first. The next record starts where text 3 ends, so a reader has to step over the
// texts at their full length.
std::string SchemaInfoRecord(uint32_t first, std::string_view t1, std::string_view t2, std::string_view t3) {
    std::string r;
    for (uint32_t i = 0; i < 7; ++i)
        r += Le32(first + i);
    return r + PrefixedText(t1) + PrefixedText(t2) + PrefixedText(t3);
}

// Out-parameters of the older list. The buffers hold the record's 40 and 260 byte fields plus a
// NUL, since a field may be filled to its last byte. The numbers start at -1 so that one the call
// never wrote is told apart from a returned 0.
struct InfOut {
    char name[41] = "", text[261] = "";
    int32_t n[4] = {-1, -1, -1, -1};
};

// Out-parameters of the schema information call, which fills `total`, seven of the numbers and
// three of the texts. The numbers start at -1, which no record here contains.
struct InfoOut {
    int32_t total = -1, n[8] = {-1, -1, -1, -1, -1, -1, -1, -1};
    char t[5][LUMVW_TEXT_SIZE] = {};
};

// Wraps the three list calls that the tests repeat most. Each wrapper leaves the return code and
// both message fields in the fixture's members, so a test checks those right after the call and
// before the next one overwrites them.
class SchemaCallsTest : public DictionaryTest {
protected:
    // `ca` is the anchor of the open list and belongs to the test: NULL means no list is open, and
    // the same variable has to be passed again to read on.
    void Inf(int32_t op, void** ca, InfOut* o) {
        DICAPInfSchema(cv_, &rcode_, op, ca, o->name, o->text, &o->n[0], &o->n[1], &o->n[2], &o->n[3], msgId_,
                       msgText_);
    }
    // Takes no op: repeated calls with the same anchor walk the list until 10 comes back. Text 3
    // stands behind the seven numbers in the argument list, apart from texts 1 and 2.
    void Info(void** ca, uint32_t* done, InfoOut* o) {
        DICAPGetSchemaInfo(cv_, &rcode_, ca, done, &o->total, o->t[0], o->t[1], &o->n[0], &o->n[1], &o->n[2],
                           &o->n[3], &o->n[4], &o->n[5], &o->n[6], o->t[2], msgId_, msgText_);
    }
    void OnResource(void** ca, char* name, int32_t* n1, int32_t* n2, const char* resource = "RES1") {
        DICAPGetSchemaOnSpecifiedResource(cv_, &rcode_, ca, resource, name, n1, n2, msgId_, msgText_);
    }
};

TEST_F(SchemaCallsTest, RequestsByteForByte) {
    // The lists are answered without records, so each list call ends with 10 after its single
    // request. Only the count and the single calls return 0.
    StartServer(AnswerRule("no", 302).Answer(324, 3).str() + AnswerRule("inf", 303).Answer(324, 0).str() +
                AnswerRule("res", 306).Block(52).str() + AnswerRule("info", 2101).Form2(true, {{}}).str() +
                AnswerRule("infoex", 2104).Form2(true, {{}}).str() +
                AnswerRule("real", 2210).Answer(344).Prefixed(340, "").str() +
                AnswerRule("upd", 2269).Answer(324).str() + AnswerRule("uncreate", 2275).Form2(true, {{}}).str() +
                AnswerRule("check", 2278).Form2(true, {{}}).str() + AnswerRule("realex", 5002).Answer(505).str());
    int32_t count = 0, n[8] = {};
    char t[5][LUMVW_TEXT_SIZE];
    // One anchor serves all the list calls in turn. That works because a list that ends with 10
    // leaves it NULL, so the next call opens its own list and sends a request instead of reading
    // on.
    void* ca = nullptr;
    uint32_t done = 0, job = 0;
    DICAPInfSchemaNO(cv_, &rcode_, &count, msgId_, msgText_);
    EXPECT_EQ(rcode_, 0);
    InfOut inf;
    Inf(1, &ca, &inf);
    EXPECT_EQ(rcode_, 10);
    OnResource(&ca, t[0], &n[0], &n[1], "RES1");
    EXPECT_EQ(rcode_, 10);
    InfoOut info;
    Info(&ca, &done, &info);
    EXPECT_EQ(rcode_, 10);
    DICAPGetSchemaInfoEx(cv_, &rcode_, &ca, 0x01020304, &count, t[0], t[1], t[2], &n[0], &n[1], &n[2], &n[3], &n[4],
                         &n[5], &n[6], t[3], t[4], &n[7], msgId_, msgText_);
    EXPECT_EQ(rcode_, 10);
    // The first 36 bytes of AltName end in blanks, which go; an all-blank name sends length 0.
    const std::string alt = std::string(32, 'A') + "    TAIL";
    DICAPGetRealSchName(cv_, &rcode_, &done, &job, alt.c_str(), t[0], msgId_, msgText_);
    EXPECT_EQ(rcode_, 0) << msgText_;
    DICAPGetRealSchName(cv_, &rcode_, &done, &job, std::string(40, ' ').c_str(), t[0], msgId_, msgText_);
    EXPECT_EQ(rcode_, 0) << msgText_;
    DICAPUpdateSchemaInfo(cv_, &rcode_, "SALES", "the sales", msgId_, msgText_);
    EXPECT_EQ(rcode_, 0);
    // The type number is negative on purpose: -2 has to arrive in the request as the two's
    // complement word 0xFFFFFFFE.
    DICAPGetUnCreateSchemaList(cv_, &rcode_, &done, &job, 1, &ca, "RESOURCE", -2, &n[0], t[0], t[1], &n[1], &n[2],
                               msgId_, msgText_);
    EXPECT_EQ(rcode_, 10);
    // Takes the same resource and type arguments as the call before but lays them out the other
    // way round: number at 324 and name at 328, against name at 324 and number at 456. Both
    // requests are 460 bytes long, so only the offsets tell them apart.
    DICAPCheckSchemaList(cv_, &rcode_, &done, &job, 1, &ca, "RESOURCE", 7, &n[0], t[0], t[1], t[2], &n[1], &n[2],
                         &n[3], msgId_, msgText_);
    EXPECT_EQ(rcode_, 10);
    DICAPGetRealSchNameEx(cv_, &rcode_, "ALIAS", t[0], &n[0], &n[1], t[1], t[2], msgId_, msgText_);
    EXPECT_EQ(rcode_, 0) << msgText_;
    // These four words fill the 16 bytes from 324 up to the prefixed name at 340.
    const std::string counters = Le32(1) + Le32(1) + Le32(1) + Le32(0);
    // In the order of the calls above. Op 306 has a shorter head than the others: its name starts
    // at 34 and the block is 34 + 4 + 1 = 39 bytes for "RES1". The two 2210 requests differ by 32
    // bytes, 376 against 344, which is the length of the trimmed name.
    const std::vector<std::string> expected = {
        RequestBlock(302, 328),
        RequestBlock(303, 328),
        RequestBlock(306, 39, {{34, "RES1"}}),
        RequestBlock(2101, 328),
        RequestBlock(2104, 328, {{324, Le32(0x01020304)}}),
        RequestBlock(2210, 376, {{324, counters}, {340, PrefixedText(std::string(32, 'A'))}}),
        RequestBlock(2210, 344, {{324, counters}, {340, Le16(0)}}),
        RequestBlock(2269, 624, {{324, "SALES"}, {364, "the sales"}}),
        RequestBlock(2275, 460, {{324, "RESOURCE"}, {456, Le32(0xFFFFFFFE)}}),
        RequestBlock(2278, 460, {{324, Le32(7)}, {328, "RESOURCE"}}),
        RequestBlock(5002, 364, {{324, "ALIAS"}}),
    };
    // Comparing the whole list also fixes the number and order of the blocks: an extra request or
    // a missing one fails here too.
    EXPECT_EQ(DictionaryBlocks(), expected);
}

TEST_F(SchemaCallsTest, SchemaCountAndItsFailures) {
    // Three answers to the same op, used up in order by the three calls below: a count of 0, a
    // count of -2 and a server error.
    StartServer(AnswerRule("no", 302)
                    .Answer(324, 0)
                    .Then()
                    .Answer(324, -2)
                    .Then()
                    .Answer(324)
                    .ServerError(8, "LUM0008E", "busy")
                    .str());
    int32_t count = -1;
    DICAPInfSchemaNO(cv_, &rcode_, &count, msgId_, msgText_);
    EXPECT_EQ(rcode_, 0) << "a count of 0 is no failure";
    EXPECT_EQ(count, 0);
    DICAPInfSchemaNO(cv_, &rcode_, &count, msgId_, msgText_);
    EXPECT_EQ(count, -2) << "sign-extended";
    DICAPInfSchemaNO(cv_, &rcode_, &count, msgId_, msgText_);
    // This call turns the server's 8 into 16 and still hands on the server's text. The name
    // mapping calls differ: they return the 8 itself.
    EXPECT_EQ(rcode_, 16);
    EXPECT_STREQ(msgText_, "busy");
    // The failed call leaves the count alone, so the value of the call before is still there.
    EXPECT_EQ(count, -2);
}

// op 0 on an empty anchor returns the first record and keeps nothing; op 0 on an open list gives
// 10 and leaves it; op 1 reads on by the answer's stride; op 2 frees.
TEST_F(SchemaCallsTest, OlderListOps) {
    // Covers the three shapes of a text field: blanks at the end, which are cut off, an empty
    // text, and fields filled to the last byte with no room for a NUL.
    const std::vector<std::string> records = {InfRecord("SALES   ", "the sales  ", 10), InfRecord("STOCK", "", 20),
                                              InfRecord(std::string(40, 'N'), std::string(260, 'T'), 30)};
    // The stride of 400 is larger than the 320-byte record, so records 2 and 3 start at 724 and
    // 1124. A reader that stepped by the record size would land at 644, inside the padding. The
    // one scripted answer serves every request of this test.
    StartServer(AnswerRule("inf", 303).OldList(records, 400).str());
    // Baseline for the leak checks: whenever the anchor is NULL again, the number of live segments
    // has to be back at this value.
    const uint64_t live = LiveSegments();
    void* ca = nullptr;
    InfOut o;
    // The second round shows that the first left nothing behind: it sends again and returns the
    // first record again, not the second.
    for (int i = 0; i < 2; ++i) {
        Inf(0, &ca, &o);
        ASSERT_EQ(rcode_, 0) << msgText_;
        EXPECT_EQ(ca, nullptr);
        EXPECT_STREQ(o.name, "SALES");
        EXPECT_STREQ(o.text, "the sales");
        EXPECT_EQ(o.n[0], 10);
        EXPECT_EQ(o.n[3], 13);
    }
    EXPECT_EQ(DictionaryBlocks().size(), 2u) << "each op 0 on an empty anchor sends";
    EXPECT_EQ(LiveSegments(), live);

    // Op 1 on an empty anchor opens the list and returns its first record in the same call.
    Inf(1, &ca, &o);
    ASSERT_EQ(rcode_, 0);
    ASSERT_NE(ca, nullptr);
    Inf(0, &ca, &o);
    EXPECT_EQ(rcode_, 10);
    EXPECT_NE(ca, nullptr) << "the list stays open";
    Inf(7, &ca, &o);
    EXPECT_EQ(rcode_, 0);
    EXPECT_STREQ(o.name, "SALES") << "another op does nothing";
    // Getting the second record here proves that neither op 0 nor op 7 moved the read position of
    // the open list.
    Inf(1, &ca, &o);
    EXPECT_STREQ(o.name, "STOCK");
    EXPECT_EQ(o.n[0], 20);
    Inf(1, &ca, &o);
    ASSERT_EQ(rcode_, 0);
    EXPECT_EQ(std::string(o.name), std::string(40, 'N')) << "the whole 40-byte field and a NUL";
    EXPECT_EQ(std::string(o.text), std::string(260, 'T'));
    EXPECT_EQ(o.n[0], 30) << "record 3 at 324 + 2 * 400";
    // The call after the last record gives 10 and also frees the list, so no op 2 is needed after
    // reading to the end.
    Inf(1, &ca, &o);
    EXPECT_EQ(rcode_, 10);
    EXPECT_EQ(ca, nullptr);
    EXPECT_EQ(LiveSegments(), live);

    // Opens the list afresh, this time to free it with records still unread.
    Inf(1, &ca, &o);
    ASSERT_NE(ca, nullptr);
    Inf(2, &ca, &o);
    EXPECT_EQ(rcode_, 0);
    EXPECT_EQ(ca, nullptr);
    EXPECT_EQ(LiveSegments(), live);
}

// Records of 12 and 16 bytes for names of 3 and 4 characters, read to the end; a server rcode
// with its message from 56 and 66.
TEST_F(SchemaCallsTest, SchemasOfAResource) {
    AnswerRule rule("res", 306);
    // Sizes 12 + 16 + 12: the middle record is longer, so a reader with a fixed step would miss
    // the third one.
    const std::string records = CompactRecord(1, 2, "ABC") + CompactRecord(3, 4, "ABCD") + CompactRecord(5, 6, "X");
    ASSERT_EQ(CompactRecord(1, 2, "ABC").size(), 12u);
    ASSERT_EQ(CompactRecord(3, 4, "ABCD").size(), 16u);
    // The second answer is added to the same rule and is served only when the call sends a second
    // request. Its rcode at 34 is a signed 16-bit number, so -3 must come back as -3 and not as
    // 65533.
    CompactList(rule, 3, records).Then().Block(100).I16(34, -3).Text(56, "LUM0003E").Text(66, "no resource");
    StartServer(rule.str());
    const uint64_t live = LiveSegments();
    void* ca = nullptr;
    char name[LUMVW_TEXT_SIZE];
    int32_t n1 = 0, n2 = 0;
    std::vector<std::string> seen;
    for (int i = 0; i < 3; ++i) {
        OnResource(&ca, name, &n1, &n2);
        ASSERT_EQ(rcode_, 0) << msgText_;
        seen.push_back(std::string(name) + "/" + std::to_string(n1) + "/" + std::to_string(n2));
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"ABC/1/2", "ABCD/3/4", "X/5/6"}));
    OnResource(&ca, name, &n1, &n2);
    EXPECT_EQ(rcode_, 10);
    EXPECT_EQ(ca, nullptr);
    EXPECT_EQ(LiveSegments(), live);
    // All three records and the closing 10 came out of a single request.
    EXPECT_EQ(DictionaryBlocks().size(), 1u);

    // The anchor is NULL after the 10, so this call sends a new request and meets the failing
    // answer. An open that fails must leave neither an anchor nor a segment behind.
    OnResource(&ca, name, &n1, &n2);
    EXPECT_EQ(rcode_, -3);
    EXPECT_STREQ(msgId_, "LUM0003E");
    EXPECT_STREQ(msgText_, "no resource");
    EXPECT_EQ(ca, nullptr);
    EXPECT_EQ(LiveSegments(), live);
}

// A name without its NUL inside the block, and a count above the records the block holds, give
// 16 without reading past the block.
TEST_F(SchemaCallsTest, MalformedCompactAnswers) {
    AnswerRule rule("res", 306);
    // The block is 52 + 16 = 68 bytes long and the eight letters end exactly at its last byte.
    std::string runaway = Le32(1) + Le32(2) + "LONGNAME"; // no NUL before the block ends
    CompactList(rule, 1, runaway).Then();
    // Announces three records but holds one of 12 bytes, so the block ends at 64, just where the
    // second record would have to start.
    CompactList(rule, 3, CompactRecord(1, 2, "ABC"));
    StartServer(rule.str());
    const uint64_t live = LiveSegments();
    void* ca = nullptr;
    char name[LUMVW_TEXT_SIZE] = "kept";
    int32_t n1 = -1, n2 = -1;
    OnResource(&ca, name, &n1, &n2);
    EXPECT_EQ(rcode_, 16);
    // The name is checked before it is copied out, so the caller's buffer keeps its old content.
    EXPECT_STREQ(name, "kept");
    EXPECT_EQ(ca, nullptr);
    // The first record of the second answer is sound and is delivered; the wrong count shows only
    // when the next record is read.
    OnResource(&ca, name, &n1, &n2);
    EXPECT_EQ(rcode_, 0);
    OnResource(&ca, name, &n1, &n2);
    EXPECT_EQ(rcode_, 16);
    EXPECT_NE(std::string(msgText_).find("op 306"), std::string::npos) << msgText_;
    // A malformed record in the middle of a list closes the list as well, so the caller has
    // nothing to free after the 16.
    EXPECT_EQ(ca, nullptr);
    EXPECT_EQ(LiveSegments(), live);
}

// A total of 0 ends at once; two blocks of 3 and 2 records give five records, the fourth and fifth
// from the second block, then 10; a 300-byte text 3 arrives as 255 bytes and the next record is
// still found behind the full text.
TEST_F(SchemaCallsTest, SchemaInformationReadOverTwoBlocks) {
    const std::string longText(300, 'L');
    // One answer for each of the three times the list is opened: no records, five records in two
    // blocks, and a server error.
    StartServer(AnswerRule("info", 2101)
                    .Form2(true, {{}})
                    .Then()
                    .Form2(true, {{SchemaInfoRecord(10, "a", "", longText), SchemaInfoRecord(20, "b", "bb", "c"),
                                   SchemaInfoRecord(30, "", "", "")},
                                  {SchemaInfoRecord(40, "d", "dd", "ddd"), SchemaInfoRecord(50, "e", "", "")}})
                    .Then()
                    .Block(400)
                    .ServerError(-1, "LUM0001E", "gone")
                    .str());
    const uint64_t live = LiveSegments();
    void* ca = nullptr;
    // Starts at 7 so that the 1 expected below can only come from the call.
    uint32_t done = 7;
    InfoOut o;
    Info(&ca, &done, &o);
    EXPECT_EQ(rcode_, 10);
    EXPECT_EQ(ca, nullptr);
    EXPECT_EQ(done, 1u) << "the caller's done word";
    EXPECT_EQ(LiveSegments(), live);

    std::vector<std::string> seen;
    for (int i = 0; i < 5; ++i) {
        Info(&ca, &done, &o);
        ASSERT_EQ(rcode_, 0) << i << " " << msgText_;
        // The total covers both blocks, 3 + 2, and is already known with the first record, before
        // the second block is read.
        EXPECT_EQ(o.total, 5);
        EXPECT_EQ(o.n[6], o.n[0] + 6);
        // The first record's text 3 is noted by its length, which keeps the 300-letter text out of
        // the comparison: "10:a//255" means number 10, text "a", an empty text and 255 characters.
        seen.push_back(std::to_string(o.n[0]) + ":" + o.t[0] + "/" + o.t[1] + "/" +
                       (i == 0 ? std::to_string(std::string(o.t[2]).size()) : std::string(o.t[2])));
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"10:a//255", "20:b/bb/c", "30://", "40:d/dd/ddd", "50:e//"}));
    EXPECT_EQ(std::string(o.t[2]), "");
    Info(&ca, &done, &o);
    EXPECT_EQ(rcode_, 10);
    EXPECT_EQ(ca, nullptr);
    EXPECT_EQ(LiveSegments(), live);

    Info(&ca, &done, &o);
    // This call passes the server's rcode on unchanged, sign included.
    EXPECT_EQ(rcode_, -1);
    EXPECT_STREQ(msgText_, "gone");
    EXPECT_EQ(ca, nullptr);
    EXPECT_EQ(LiveSegments(), live);
}

// The out-parameters in argument order: text 5 before text 2, number 8 from the record's third
// word, texts 3 and 4 behind the numbers.
TEST_F(SchemaCallsTest, SchemaInformationExFieldOrder) {
    // Every value is the position of the number it should reach: the third word is 8 and belongs
    // in number 8, the fourth is 3 and belongs in number 3. A mix-up therefore shows as a value
    // that differs from its index plus one.
    std::string record = Le32(1) + Le32(2) + Le32(8) + Le32(3) + Le32(4) + Le32(5) + Le32(6) + Le32(7);
    for (const char* t : {"t1", "t2", "t3", "t4", "t5"})
        record += PrefixedText(t);
    StartServer(AnswerRule("infoex", 2104).Form2(true, {{record}}).str());
    void* ca = nullptr;
    int32_t total = -1, n[8] = {};
    char t1[LUMVW_TEXT_SIZE], t5[LUMVW_TEXT_SIZE], t2[LUMVW_TEXT_SIZE], t3[LUMVW_TEXT_SIZE], t4[LUMVW_TEXT_SIZE];
    // The buffers are named after the texts of the record, not after their place in the argument
    // list, so t5 stands between t1 and t2.
    DICAPGetSchemaInfoEx(cv_, &rcode_, &ca, 1, &total, t1, t5, t2, &n[0], &n[1], &n[2], &n[3], &n[4], &n[5], &n[6],
                         t3, t4, &n[7], msgId_, msgText_);
    ASSERT_EQ(rcode_, 0) << msgText_;
    EXPECT_EQ(total, 1);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(n[i], i + 1) << "number " << i + 1;
    EXPECT_EQ(std::string(t1) + t2 + t3 + t4 + t5, "t1t2t3t4t5");
    DICAPGetSchemaInfoEx(cv_, &rcode_, &ca, 1, &total, t1, t5, t2, &n[0], &n[1], &n[2], &n[3], &n[4], &n[5], &n[6],
                         t3, t4, &n[7], msgId_, msgText_);
    EXPECT_EQ(rcode_, 10);
    EXPECT_EQ(ca, nullptr);
}

// No memory for the request: 80 with the memory text (16 in the list of uncreated schemas), nothing
// sent and the anchor NULL; op 2 on an empty anchor sends nothing either.
TEST_F(SchemaCallsTest, MemoryShortAndCloseOnAnEmptyAnchor) {
    StartServer();
    const uint64_t live = LiveSegments();
    void* ca = nullptr;
    uint32_t done = 0, job = 0;
    InfoOut o;
    // The argument picks which of the following segment requests fails. The setting has to be made
    // again before each call that should fail.
    FailSegmentCall(2); // the context is taken, the request is not
    Info(&ca, &done, &o);
    EXPECT_EQ(rcode_, 80);
    EXPECT_STREQ(msgText_, kMemoryText);
    EXPECT_STREQ(msgId_, "");
    EXPECT_EQ(ca, nullptr);
    FailSegmentCall(1); // the context
    Info(&ca, &done, &o);
    // Without a context the call gives 12 and an empty text, unlike the 80 with its text when only
    // the request is missing.
    EXPECT_EQ(rcode_, 12);
    EXPECT_STREQ(msgText_, "");
    EXPECT_EQ(ca, nullptr);

    int32_t n[4] = {};
    char t[3][LUMVW_TEXT_SIZE];
    FailSegmentCall(2);
    DICAPCheckSchemaList(cv_, &rcode_, &done, &job, 1, &ca, "R", 1, &n[0], t[0], t[1], t[2], &n[1], &n[2], &n[3],
                         msgId_, msgText_);
    EXPECT_EQ(rcode_, 80);
    FailSegmentCall(2);
    DICAPGetUnCreateSchemaList(cv_, &rcode_, &done, &job, 1, &ca, "R", 1, &n[0], t[0], t[1], &n[1], &n[2], msgId_,
                               msgText_);
    // The same shortage as in the schema check just above, but with 16 in place of 80; callers
    // have to tell the two lists apart here.
    EXPECT_EQ(rcode_, 16);
    EXPECT_STREQ(msgText_, kMemoryText);
    EXPECT_EQ(ca, nullptr);
    DICAPGetUnCreateSchemaList(cv_, &rcode_, &done, &job, 2, &ca, "R", 1, &n[0], t[0], t[1], &n[1], &n[2], msgId_,
                               msgText_);
    EXPECT_EQ(rcode_, 0);
    DICAPCheckSchemaList(cv_, &rcode_, &done, &job, 2, &ca, "R", 1, &n[0], t[0], t[1], t[2], &n[1], &n[2], &n[3],
                         msgId_, msgText_);
    EXPECT_EQ(rcode_, 0);
    EXPECT_EQ(ca, nullptr);
    // Holds for the whole test: neither the four calls that ran short of memory nor the two closes
    // sent anything to the peer.
    EXPECT_TRUE(DictionaryBlocks().empty());
    EXPECT_EQ(LiveSegments(), live);
}

// The list of uncreated schemas: fixed 304-byte records, the caller's job id and done word, every
// out-parameter cleared at entry, op 2 closing an open list.
TEST_F(SchemaCallsTest, UncreatedSchemasAndTheSchemaCheck) {
    // Builds a record of 40 + 256 + 4 + 4 = 304 bytes. The record carries `kind` before `tables`,
    // while the call returns them the other way round, tblnum before sitekind.
    const auto uncreated = [](std::string_view name, std::string_view id, uint32_t kind, uint32_t tables) {
        return Field(name, 40) + Field(id, 256) + Le32(kind) + Le32(tables);
    };
    // Unlike the fixed records above, a record of the check varies in length: four numbers
    // followed by three prefixed texts.
    std::string check = Le32(1) + Le32(2) + Le32(3) + Le32(4) + PrefixedText("SCHEMA") + PrefixedText("") +
                        PrefixedText("x3");
    StartServer(AnswerRule("uncreate", 2275)
                    .Form2(true, {{uncreated("S1", "ID1", 5, 6), uncreated("S2", std::string(256, 'I'), 7, 8)}})
                    .Then()
                    .Form2(true, {{uncreated("S1", "ID1", 5, 6)}})
                    .str() +
                AnswerRule("check", 2278).Form2(true, {{check}}).str());
    const uint64_t live = LiveSegments();
    void* ca = nullptr;
    uint32_t done = 0, job = 0;
    int32_t recnum = -1, tblnum = -1, sitekind = -1;
    // As large as the record's fields themselves, with no extra byte for a NUL. An id that fills
    // all 256 bytes therefore loses its last character: 255 characters and the NUL.
    char scmname[40], idname[256];
    const auto next = [&](int32_t op) {
        DICAPGetUnCreateSchemaList(cv_, &rcode_, &done, &job, op, &ca, "RES", 1, &recnum, scmname, idname, &tblnum,
                                   &sitekind, msgId_, msgText_);
    };
    next(1);
    ASSERT_EQ(rcode_, 0) << msgText_;
    // The job id went in as 0, so the call has assigned one.
    EXPECT_NE(job, 0u);
    EXPECT_EQ(done, 1u);
    EXPECT_EQ(recnum, 2);
    EXPECT_STREQ(scmname, "S1");
    EXPECT_STREQ(idname, "ID1");
    // 5 and 6 are different values so that swapping the two numbers would be noticed.
    EXPECT_EQ(sitekind, 5);
    EXPECT_EQ(tblnum, 6);
    next(1);
    ASSERT_EQ(rcode_, 0);
    EXPECT_STREQ(scmname, "S2");
    EXPECT_EQ(std::string(idname), std::string(255, 'I')) << "cut to its field";
    EXPECT_EQ(tblnum, 8);
    next(1);
    EXPECT_EQ(rcode_, 10);
    EXPECT_EQ(ca, nullptr);
    EXPECT_EQ(recnum, 0) << "cleared at entry";
    EXPECT_STREQ(scmname, "");
    // Opens the second scripted list, which op 2 then closes while its end has not been reported
    // yet.
    next(1);
    ASSERT_EQ(rcode_, 0);
    next(2);
    EXPECT_EQ(rcode_, 0);
    EXPECT_EQ(ca, nullptr);
    EXPECT_EQ(LiveSegments(), live);

    int32_t n1 = 0, open = 0, unmatch = 0, status = 0;
    // t2 starts as "x", so the empty text of the record passes the check only if the call really
    // writes it.
    char schema[LUMVW_TEXT_SIZE], t2[LUMVW_TEXT_SIZE] = "x", t3[LUMVW_TEXT_SIZE];
    DICAPCheckSchemaList(cv_, &rcode_, &done, &job, 1, &ca, "RES", 1, &n1, schema, t2, t3, &open, &unmatch, &status,
                         msgId_, msgText_);
    ASSERT_EQ(rcode_, 0) << msgText_;
    // Joins the four numbers into one string, so a single comparison checks all the values and
    // their order.
    EXPECT_EQ(std::to_string(n1) + std::to_string(open) + std::to_string(unmatch) + std::to_string(status), "1234");
    EXPECT_STREQ(schema, "SCHEMA");
    EXPECT_STREQ(t2, "");
    EXPECT_STREQ(t3, "x3");
    DICAPCheckSchemaList(cv_, &rcode_, &done, &job, 1, &ca, "RES", 1, &n1, schema, t2, t3, &open, &unmatch, &status,
                         msgId_, msgText_);
    EXPECT_EQ(rcode_, 10);
    EXPECT_EQ(ca, nullptr);
    EXPECT_EQ(LiveSegments(), live);
}

// The mapped name: the answer's text reaches SchName (cut to 255), a length of 0 or less empties it,
// a server rcode passes on with its message; the Ex form clears everything at entry.
TEST_F(SchemaCallsTest, RealSchemaNames) {
    // Answers are used up in the order of the calls. In the second the 16-bit length at 340 is -4,
    // which must count as empty and not as 65532 bytes of text.
    StartServer(AnswerRule("real", 2210)
                    .Answer(360)
                    .Prefixed(340, "SALES")
                    .Then()
                    .Answer(344)
                    .I16(340, -4)
                    .Then()
                    .Answer(344)
                    .ServerError(8, "LUM0008E", "unknown alias")
                    .Then()
                    .Answer(700)
                    .Prefixed(340, std::string(300, 'S'))
                    .str() +
                AnswerRule("realex", 5002)
                    .Answer(520)
                    .Text(324, "SALES")
                    .U32(364, 11)
                    .U32(368, 12)
                    .Text(372, "RESOURCE")
                    .Text(504, "text")
                    .Then()
                    .Answer(324)
                    .ServerError(8)
                    .str());
    uint32_t done = 0, job = 0;
    char name[LUMVW_TEXT_SIZE] = "";
    DICAPGetRealSchName(cv_, &rcode_, &done, &job, "ALIAS", name, msgId_, msgText_);
    ASSERT_EQ(rcode_, 0) << msgText_;
    EXPECT_STREQ(name, "SALES");
    EXPECT_EQ(done, 1u);
    EXPECT_NE(job, 0u);
    DICAPGetRealSchName(cv_, &rcode_, &done, &job, "ALIAS", name, msgId_, msgText_);
    EXPECT_EQ(rcode_, 0);
    EXPECT_STREQ(name, "");
    // Puts an old name in the buffer so that the failing call has something to clear.
    std::strcpy(name, "old");
    DICAPGetRealSchName(cv_, &rcode_, &done, &job, "ALIAS", name, msgId_, msgText_);
    EXPECT_EQ(rcode_, 8);
    EXPECT_STREQ(msgText_, "unknown alias");
    EXPECT_STREQ(name, "") << "cleared at entry";
    // A heap buffer of exactly the promised size, so that a write behind it can be caught by a
    // memory checker when the 300-character name arrives.
    auto bounded = std::make_unique<char[]>(LUMVW_TEXT_SIZE);
    DICAPGetRealSchName(cv_, &rcode_, &done, &job, "ALIAS", bounded.get(), msgId_, msgText_);
    EXPECT_EQ(std::string(bounded.get()), std::string(255, 'S'));

    // The first two buffers match the answer's fields: 40 bytes from 324 to 364 and 132 from 372
    // to 504. The two numbers lie between those fields.
    char schema[40], other[132], text[LUMVW_TEXT_SIZE];
    int32_t n1 = -1, n2 = -1;
    DICAPGetRealSchNameEx(cv_, &rcode_, "ALIAS", schema, &n1, &n2, other, text, msgId_, msgText_);
    ASSERT_EQ(rcode_, 0) << msgText_;
    EXPECT_EQ(std::string(schema) + "/" + other + "/" + text, "SALES/RESOURCE/text");
    // Checks both numbers at once: 11 * 100 + 12 = 1112, while swapped values would give 1211.
    EXPECT_EQ(n1 * 100 + n2, 1112);
    // Fills the message fields beforehand, so finding them empty after the call shows that the
    // call cleared them.
    FillMessages();
    DICAPGetRealSchNameEx(cv_, &rcode_, "ALIAS", schema, &n1, &n2, other, text, msgId_, msgText_);
    EXPECT_EQ(rcode_, 8);
    EXPECT_STREQ(msgText_, "") << "no text: nothing copied, the messages cleared at entry";
    EXPECT_EQ(std::string(schema) + other + text, "");
    EXPECT_EQ(n1 + n2, 0);
}

// The schema text update passes transfer failures through (R1): 16 with empty messages without a
// path, 20 with the engine's message on a closed data channel.
TEST_F(SchemaCallsTest, UpdateSchemaInfoFailures) {
    StartServer(AnswerRule("upd", 2269).Answer(324).ServerError(12, "LUM0012E", "locked").str());
    DICAPUpdateSchemaInfo(cv_, &rcode_, "SALES", "text", msgId_, msgText_);
    EXPECT_EQ(rcode_, 12);
    EXPECT_STREQ(msgText_, "locked");
    peer_->CloseDataChannel();
    // Waits until the peer has recorded the closing, so that the next update does not race with
    // it.
    ASSERT_TRUE(peer_->log().WaitFor(serverpeer::RecordKind::kDataClosed, std::chrono::seconds(5)));
    DICAPUpdateSchemaInfo(cv_, &rcode_, "SALES", "text", msgId_, msgText_);
    EXPECT_EQ(rcode_, 20);
    EXPECT_STRNE(msgText_, "");
    // Takes the path away, which leads to the other failure: 16 with both messages empty, where
    // the closed channel gave 20 with a text.
    DICAPStopKestSV(cv_, &rcode_, kHost, msgId_, msgText_);
    FillMessages();
    DICAPUpdateSchemaInfo(cv_, &rcode_, "SALES", "text", msgId_, msgText_);
    EXPECT_EQ(rcode_, 16);
    EXPECT_STREQ(msgId_, "");
    EXPECT_STREQ(msgText_, "");
}

// The tags as the server's clients know them: the count's two tags, the check's own spelling, its
// answer dump framed by the head lines, and its error-log records.
TEST_F(SchemaCallsTest, TracesAndErrorLog) {
    // Both logs go into the fixture's directory and are read back from there at the end of the
    // test.
    const std::string trace = dir_.path() + "/trace.log";
    env_.Set("PUMCJDBG", trace);
    env_.Set("PUMCJLVL", "9");
    env_.Set("QD_LOG_DUMP", "1");
    env_.Set("QD_LOG_DIRECTORY", dir_.path());
    // The resets come after the variables are set and before the server starts, so that the calls
    // below trace with these settings.
    lumc::ResetDebugTraceForTest();
    lumc::ResetErrorLogForTest();
    const std::string check = Le32(1) + Le32(2) + Le32(3) + Le32(4) + PrefixedText("SCHEMA") + PrefixedText("") +
                              PrefixedText("");
    StartServer(AnswerRule("no", 302).Answer(324, 2).str() + AnswerRule("check", 2278).Form2(true, {{check}}).str());
    int32_t count = 0, n[4] = {};
    DICAPInfSchemaNO(cv_, &rcode_, &count, msgId_, msgText_);
    EXPECT_EQ(rcode_, 0);
    void* ca = nullptr;
    uint32_t done = 0, job = 0;
    char t[3][LUMVW_TEXT_SIZE];
    DICAPCheckSchemaList(cv_, &rcode_, &done, &job, 1, &ca, "RES", 1, &n[0], t[0], t[1], t[2], &n[1], &n[2], &n[3],
                         msgId_, msgText_);
    EXPECT_EQ(rcode_, 0) << msgText_;
    // Closes the list with op 2 before the logs are read; one record is still held open from the
    // call above.
    DICAPCheckSchemaList(cv_, &rcode_, &done, &job, 2, &ca, "RES", 1, &n[0], t[0], t[1], t[2], &n[1], &n[2], &n[3],
                         msgId_, msgText_);
    const std::string debug = ReadAll(trace);
    const std::string log = ReadAll(dir_.path() + "/LumcD_.log");
    for (const char* line : {"<<DIWINFSN>> start.", "<<DICINFSN>> end. rcode=0", "<<WVCKSCLS>> start. op=1",
                             "(WVCKSCLS)answer block", "<<WVCKSCLS>> size of header=340"})
        EXPECT_NE(debug.find(line), std::string::npos) << line;
    // Also fails if the "answer=" line is missing altogether, because find then returns npos,
    // which is never less than a position.
    EXPECT_LT(debug.find("<<WVCKSCLS>> answer="), debug.find("(WVCKSCLS)answer block"));
    // The modes are the record's second to fourth numbers, 2, 3 and 4, so the log line also shows
    // that they were taken from the right words.
    for (const char* line : {"(DICAPCheckSchemaList) start. op=1", "ResourceName=RES DBType=1",
                             "OpenMode=2 UnMatchMode=3 DBStatus=4 SchemaName=SCHEMA", "(DICAPCheckSchemaList) end."})
        EXPECT_NE(log.find(line), std::string::npos) << line;
    EXPECT_NE(log.find("vwckscls"), std::string::npos);
    // Trace and error log keep their state beyond a single test, so it is reset again here to keep
    // this test's settings out of the next one.
    lumc::ResetDebugTraceForTest();
    lumc::ResetErrorLogForTest();
}

} // namespace
} // namespace lumvw::testing
