// Key id, result columns, join lists and group descriptions against the peer.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ana_query_calls.h"
#include "ana_runtime_test_support.h"

namespace lumvw::testing {
namespace {

// Drives the exported dictionary calls against a scripted peer and checks what crosses the wire in
// both directions. A test chains the peer's answers in AnswerRules, starts the server with them,
// makes its calls, then compares the logged request blocks with bytes built by the helpers below.
// Answers joined by Then are used up one per request, so the order of the calls must match the
// order of the script. The list calls also carry state in the `ca` handle: null starts a list, and
// the handle goes back to null at its end. Return code, message buffers and connection are shared
// fixture members, so each check must follow its call directly.
class ResultColTest : public RuntimeTest {};

// Builds a caller-side record. The strcpy calls don't check lengths, so test texts must fit their
// members with the NUL.
DICResultColRecord Column(const char* columnName, int32_t kind, const char* text, const char* name, int32_t value) {
    DICResultColRecord c;
    std::memset(&c, 'z', sizeof c); // bytes behind each NUL must not travel
    std::strcpy(c.columnName, columnName);
    c.kind = kind;
    std::strcpy(c.text, text);
    std::strcpy(c.name, name);
    c.value = value;
    return c;
}

// The same record as it must appear in a request: 40 + 4 + 68 + 40 + 4 = 156 bytes. A value of -1
// travels as its unsigned pattern FFFFFFFF.
std::string ColumnBytes(const char* columnName, int32_t kind, const char* text, const char* name, int32_t value) {
    return Field(columnName, 40) + Le32(static_cast<uint32_t>(kind)) + Field(text, 68) + Field(name, 40) +
           Le32(static_cast<uint32_t>(value));
}

// One join table as the server sends it: three 40-byte names and a 4-byte kind, 124 bytes. That
// size is the record length given to SingleBlockAnswer and the step to the text behind the records
// of 3264.
std::string TableRecord(const char* scm, const char* tbl, const char* rel, uint32_t kind) {
    return Field(scm, 40) + Field(tbl, 40) + Field(rel, 40) + Le32(kind);
}

TEST_F(ResultColTest, KeyAndResultColumnsByteForByte) {
    // One rule per op, each answering with a bare 324-byte block, since these three calls have
    // nothing to read back.
    StartServer(AnswerRule("key", 3221).Answer(324).str() + AnswerRule("x", 3223).Answer(324).str() +
                AnswerRule("plain", 3203).Answer(324).str());
    DICAPSetKeyID(cv_, &rcode_, 77, 4001, 2, msgId_, msgText_);
    EXPECT_EQ(rcode_, 0) << msgText_;
    // The second column has an empty text, the third an empty name and a negative value, so empty
    // fields and the sign are covered as well.
    const DICResultColRecord columns[3] = {Column("C1", 1, "SUM(A)", "N1", 10), Column("C2", 2, "", "N2", 20),
                                           Column("C3", 3, "T3", "", -1)};
    DICAPSetResultColInfoX(cv_, &rcode_, 77, "DREXWDB", "R4001", 3, columns, msgId_, msgText_);
    EXPECT_EQ(rcode_, 0) << msgText_;
    // The plain form takes no key, and a count of 1 over the same three-element array must send
    // the first column only.
    DICAPSetResultColInfo(cv_, &rcode_, "DREXWDB", "R4001", 1, columns, msgId_, msgText_);
    EXPECT_EQ(rcode_, 0) << msgText_;
    const std::string records = ColumnBytes("C1", 1, "SUM(A)", "N1", 10) + ColumnBytes("C2", 2, "", "N2", 20) +
                                ColumnBytes("C3", 3, "T3", "", -1);
    // The lengths follow from the contents: 3223 is 324 + 4 + 40 + 40 + 4 = 412 plus 3 x 156 =
    // 880, and 3203 lacks the 4-byte key and has one record, so 408 + 156 = 564.
    const std::vector<std::string> expected = {
        RequestBlock(3221, 336, {{324, Le32(77) + Le32(4001) + Le32(2)}}),
        RequestBlock(3223, 880, {{324, Le32(77) + Field("DREXWDB", 40) + Field("R4001", 40) + Le32(3) + records}}),
        RequestBlock(3203, 564,
                     {{324, Field("DREXWDB", 40) + Field("R4001", 40) + Le32(1) + ColumnBytes("C1", 1, "SUM(A)", "N1", 10)}}),
    };
    EXPECT_EQ(DictionaryBlocks(), expected);
}

TEST_F(ResultColTest, ColumnCountsTheBlockCannotCarrySendNothing) {
    // Only 3223 is scripted, and its one answer is an error kept for the valid call at the end of
    // the test.
    StartServer(AnswerRule("x", 3223).Answer(400).ServerError(10, "LUM10E", "ten").str());
    // Taken before the first call, so the comparison at the end covers the refused calls and the
    // one the server fails.
    const uint64_t live = LiveSegments();
    const DICResultColRecord column = Column("C", 1, "", "", 0);
    // 32768 is one past the largest signed 16-bit number, and -1 would become 4294967295 if it
    // were taken as unsigned. Only one column exists behind the pointer, so the count must be
    // refused before any record is read.
    for (int32_t count : {40000, 32768, -1}) {
        DICAPSetResultColInfoX(cv_, &rcode_, 1, "S", "T", count, &column, msgId_, msgText_);
        EXPECT_EQ(rcode_, 16) << count;
        EXPECT_STRNE(msgText_, "") << count;
        DICAPSetResultColInfo(cv_, &rcode_, "S", "T", count, &column, msgId_, msgText_);
        EXPECT_EQ(rcode_, 16) << count;
    }
    DICAPSetResultColInfoX(cv_, &rcode_, 1, "S", "T", 2, nullptr, msgId_, msgText_);
    EXPECT_EQ(rcode_, 16) << "no columns given";
    // Covers all seven refused calls: two for each of the three counts and the one with a null
    // array.
    EXPECT_TRUE(DictionaryBlocks().empty());
    // The same column with a count of 1 does go out, which shows that the count alone caused the
    // refusals above. The server's code 10 comes back as 16, but its message id is passed on
    // unchanged.
    DICAPSetResultColInfoX(cv_, &rcode_, 1, "S", "T", 1, &column, msgId_, msgText_);
    EXPECT_EQ(rcode_, 16) << "server 10 under the error-16 rule";
    EXPECT_STREQ(msgId_, "LUM10E");
    EXPECT_EQ(LiveSegments(), live);
}

TEST_F(ResultColTest, JoinTablesAndKeysReadToTheirEnd) {
    TraceAll();
    AnswerRule tables("tables", 1413);
    // The first request gets an empty list and the second the two tables, so one rule serves both
    // the empty case and the full read.
    SingleBlockAnswer(tables, {}, 124).Then();
    SingleBlockAnswer(tables, {TableRecord("S1", "TRN", "R1", 1), TableRecord("S2", "MST", "R2", 2)}, 124);
    AnswerRule keys("keys", 1414);
    SingleBlockAnswer(keys, {}, 160).Then();
    SingleBlockAnswer(keys,
                      {Field("R1", 40) + Field("K1", 40) + Field("R2", 40) + Field("M1", 40),
                       Field("R1", 40) + Field("K2", 40) + Field("R3", 40) + Field("M2", 40),
                       Field("R1", 40) + Field("K3", 40) + Field("R4", 40) + Field("M3", 40)},
                      160);
    StartServer(tables.str() + keys.str());
    void* ca = nullptr;
    int32_t count = -1;
    DICJoinTableRecord table{};
    DICAPGetJoinTableInfo(cv_, &rcode_, 1, &ca, 77, &count, &table, msgId_, msgText_);
    // 10 means the end of the list, here on the very first call. The handle is null again
    // afterwards, so the same variable can start the key list next.
    EXPECT_EQ(rcode_, 10);
    EXPECT_EQ(ca, nullptr);
    DICJoinKeyRecord key{};
    DICAPGetJoinKeyInfo(cv_, &rcode_, 1, &ca, 77, &count, &key, msgId_, msgText_);
    EXPECT_EQ(rcode_, 10);
    EXPECT_EQ(count, 0) << "the key list tells its count at the end";
    EXPECT_EQ(ca, nullptr);

    // Reset to a value the call would not give, so the 2 seen in the loop must have been written
    // by it.
    count = -1;
    std::vector<std::string> read;
    // Three rounds for two records: the third call returns 10 and leaves the loop before anything
    // is added to `read`.
    for (int i = 0; i < 3; ++i) {
        DICAPGetJoinTableInfo(cv_, &rcode_, 1, &ca, 77, &count, &table, msgId_, msgText_);
        if (rcode_ != 0)
            break;
        EXPECT_EQ(count, 2);
        read.push_back(std::string(table.schemaName) + "." + table.tableName + "/" + table.relationName + "/" +
                       std::to_string(table.kind));
    }
    EXPECT_EQ(rcode_, 10);
    EXPECT_EQ(ca, nullptr);
    EXPECT_EQ(read, (std::vector<std::string>{"S1.TRN/R1/1", "S2.MST/R2/2"}));
    // The result is dropped on purpose. This moves the read mark forward, so the next NewTrace
    // holds only the lines of the key reads.
    NewTrace();
    count = -1;
    // Three calls deliver K1 to K3 and the fourth reports the end. The record is not cleared by
    // that last call, so M3 from the third key is still in it below.
    for (int i = 0; i < 4; ++i)
        DICAPGetJoinKeyInfo(cv_, &rcode_, 1, &ca, 77, &count, &key, msgId_, msgText_);
    EXPECT_EQ(rcode_, 10);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(ca, nullptr);
    EXPECT_STREQ(key.masterKey, "M3");
    const std::string lines = NewTrace();
    for (const char* line : {"<<VWGTJKIF>> ansrec=1,trn_rel=R1,trn_key=K1\n", "<<VWGTJKIF>> mst_rel=R2,mst_key=M1\n",
                             "<<VWGTJKIF>> ansrec=2,trn_rel=R1,trn_key=K2\n", "<<VWGTJKIF>> ansrec=3,trn_rel=R1,trn_key=K3\n",
                             "<<VWGTJKIF>> end. rcode=10,recnum=3\n"})
        EXPECT_NE(lines.find(line), std::string::npos) << line << lines;
    // The op word is sent, not read; the requests are the same every time.
    const auto blocks = DictionaryBlocks();
    // Four lists were started and each cost one request, although nine calls were made. The
    // assertion must stop the test here, because the next lines index into the vector.
    ASSERT_EQ(blocks.size(), 4u);
    EXPECT_EQ(blocks[0], RequestBlock(1413, 336, {{324, Le32(1) + Le32(77)}}));
    EXPECT_EQ(blocks[1], RequestBlock(1414, 336, {{324, Le32(1) + Le32(77)}}));
}

// The list of 3264: its own protocol, with a trailing text inside the kept answer.
TEST_F(ResultColTest, JoinTablesExHandsOutTheTrailingTextInsideTheAnswer) {
    // Two records take 248 bytes, so the trailing text of a well-formed answer starts at 332 + 248
    // = 580.
    const std::string records = TableRecord("S1", "TRN", "R1", 1) + TableRecord("S2", "MST", "R2", 2);
    AnswerRule rule("ex", 3264);
    // Scripts one more answer on the same rule and returns that rule, so Then can be chained to
    // it. The count is a parameter apart from the records, which lets an answer claim more or
    // fewer tables than it carries.
    const auto answer = [&](uint32_t count, uint32_t value, const std::string& tail) -> AnswerRule& {
        return rule.Answer(static_cast<uint32_t>(332 + records.size() + tail.size()))
            .U32(324, count)
            .U32(328, value)
            .Bytes(332, records + tail);
    };
    answer(2, 1, std::string("HINT TEXT") + '\0').Then(); // read whole
    answer(2, 1, std::string("HINT TEXT") + '\0').Then(); // closed after one record
    // Three tables would put the text at 332 + 3 x 124 = 704, but this block ends at 580.
    answer(3, 1, "").Then();                              // the text would lie past the block
    answer(2, 1, "NO NUL").Then();                        // the text runs to the end unterminated
    // Count and value are both 0 while the bytes of two records still lie from 332 on. The call is
    // expected to end with 10 and give no handle.
    answer(0, 0, "");
    StartServer(rule.str());
    void* ca = nullptr;
    int32_t count = -1, value = -1;
    const char* text = nullptr;
    DICJoinTableRecord table{};
    std::vector<std::string> kinds;
    for (int i = 0; i < 3; ++i) {
        DICAPGetJoinTableInfoEX(cv_, &rcode_, 1, &ca, 77, &count, &table, &value, &text, msgId_, msgText_);
        if (rcode_ != 0)
            break;
        // Must stop the test on null, since the text position is computed from this pointer below.
        ASSERT_NE(ca, nullptr);
        EXPECT_EQ(count, 2);
        EXPECT_EQ(value, 1);
        // The text is handed out as a pointer into the answer held by `ca`, not as a copy, so a
        // caller may use it only while the list is open. At the end of the list both pointers are
        // null.
        EXPECT_EQ(text, static_cast<const char*>(ca) + 580) << "332 + 124 x 2 behind the answer's start";
        EXPECT_STREQ(text, "HINT TEXT");
        kinds.push_back(table.tableName);
    }
    EXPECT_EQ(rcode_, 10);
    EXPECT_EQ(ca, nullptr);
    EXPECT_EQ(text, nullptr);
    EXPECT_EQ(kinds, (std::vector<std::string>{"TRN", "MST"}));

    DICAPGetJoinTableInfoEX(cv_, &rcode_, 1, &ca, 77, &count, &table, &value, &text, msgId_, msgText_);
    ASSERT_EQ(rcode_, 0);
    // Counted while the list is open after its first record; closing it early must release exactly
    // one segment.
    const uint64_t held = LiveSegments();
    DICAPGetJoinTableInfoEX(cv_, &rcode_, 2, &ca, 77, &count, &table, &value, &text, msgId_, msgText_);
    EXPECT_EQ(rcode_, 10) << "op 2 closes with 10";
    EXPECT_EQ(ca, nullptr);
    EXPECT_EQ(LiveSegments(), held - 1);
    const size_t sent = DictionaryBlocks().size();
    DICAPGetJoinTableInfoEX(cv_, &rcode_, 2, &ca, 77, &count, &table, &value, &text, msgId_, msgText_);
    EXPECT_EQ(rcode_, 10);
    EXPECT_EQ(DictionaryBlocks().size(), sent) << "op 2 with no list sends nothing";

    // The third and fourth scripted answers, one per round. The fill with 'q' shows that a
    // malformed answer is rejected before any part of the record is written.
    for (const char* label : {"text past the block", "text without a NUL"}) {
        std::memset(&table, 'q', sizeof table);
        const DICJoinTableRecord untouched = table;
        DICAPGetJoinTableInfoEX(cv_, &rcode_, 1, &ca, 77, &count, &table, &value, &text, msgId_, msgText_);
        EXPECT_EQ(rcode_, 16) << label;
        EXPECT_NE(std::string(msgText_).find("Malformed"), std::string::npos) << label;
        EXPECT_EQ(ca, nullptr) << label;
        EXPECT_EQ(text, nullptr) << label;
        EXPECT_EQ(std::memcmp(&table, &untouched, sizeof table), 0) << label;
    }
    DICAPGetJoinTableInfoEX(cv_, &rcode_, 1, &ca, 77, &count, &table, &value, &text, msgId_, msgText_);
    EXPECT_EQ(rcode_, 10) << "no tables";
    EXPECT_EQ(ca, nullptr);
    // Unlike 1413 and 1414, this request carries no op word: the key 77 stands alone at 324, and
    // the block is 328 bytes long.
    EXPECT_EQ(DictionaryBlocks().at(0), RequestBlock(3264, 328, {{324, Le32(77)}}));
}

// Outputs preset to values that the scripted answers do not contain, so a test can tell a field
// that was written or cleared from one that was left alone.
struct Group {
    int32_t number = -1, value1 = -1, value2 = -1;
    char name[LUMVW_GROUP_NAME_SIZE] = "old", text[LUMVW_GROUP_TEXT_SIZE] = "old", open[LUMVW_GROUP_NAME_SIZE] = "old";
};

TEST_F(ResultColTest, GroupDescriptionsByIdAndByName) {
    // 259 characters and a NUL fill 380 to 639 exactly, up to the number at 640. The open text of
    // 100 is longer than the caller's buffer, to force a cut.
    const std::string text259(259, 'T'), open100(100, 'O');
    AnswerRule rule("group", 1601);
    rule.Answer(static_cast<uint32_t>(648 + open100.size() + 1))
        .U32(324, 12)
        .Text(328, "GROUP_NAME")
        .Bytes(380, text259 + '\0')
        .U32(640, 5)
        .U32(644, 6)
        .Text(648, open100)
        .Then();
    // The failing answer carries a name as well; STALE must not reach the caller.
    rule.Answer(700).Text(328, "STALE").ServerError(10, "LUM10E", "no group").Then();
    rule.Answer(648 + 101).Text(648, open100).Then();
    // After three answers the peer closes the connection instead of replying, which gives the
    // transport failure for the fourth request.
    rule.Close("before");
    StartServer(rule.str());
    Group g;
    // Presets the message buffers, so the check after the successful call can see that they were
    // not touched.
    FillMessages();
    // Kind 1 looks up by id. The three names are passed all the same and must stay out of the
    // request, which the block comparison at the end checks.
    DICAPGetGroupDesc(cv_, &rcode_, 1, 4711, "IGNORED", "IGNORED", "IGNORED", &g.number, g.name, g.text, &g.value1,
                      &g.value2, g.open, msgId_, msgText_);
    EXPECT_EQ(rcode_, 0);
    EXPECT_EQ(std::string(msgText_), std::string(255, 'x')) << "messages written only on failure";
    EXPECT_EQ(g.number, 12);
    EXPECT_STREQ(g.name, "GROUP_NAME");
    EXPECT_EQ(std::string(g.text), text259);
    EXPECT_EQ(std::string(g.open), open100.substr(0, 51)) << "52 bytes at the export";
    EXPECT_EQ(g.value1, 5);
    EXPECT_EQ(g.value2, 6);

    // Kind 2 looks up by name. Here the id 4711 is the argument that must stay out: the expected
    // block names only the kind at 324 and the names from 332.
    DICAPGetGroupDesc(cv_, &rcode_, 2, 4711, "SALES", "ORDERS", "SHOP", &g.number, g.name, g.text, &g.value1,
                      &g.value2, g.open, msgId_, msgText_);
    EXPECT_EQ(rcode_, 10);
    EXPECT_STREQ(msgId_, "LUM10E");
    EXPECT_STREQ(msgText_, "no group");
    // An error reported by the server clears the outputs, whereas the transport failure further
    // down leaves them as they were. Callers can rely on this difference.
    EXPECT_EQ(g.number, 0);
    EXPECT_STREQ(g.name, "");
    EXPECT_STREQ(g.text, "");
    EXPECT_STREQ(g.open, "");
    EXPECT_EQ(g.value1 + g.value2, 0);

    // Uses up the third answer. The C++ form returns a std::string, so the 100 characters arrive
    // uncut, while the export stops at 51 and a NUL.
    GroupDescription whole;
    GetGroupDesc(cv_, &rcode_, 1, 1, nullptr, nullptr, nullptr, &whole, msgId_, msgText_);
    EXPECT_EQ(rcode_, 0);
    EXPECT_EQ(whole.openText, open100) << "whole through the C++ API";

    // The earlier calls emptied the fields, so they are preset again; otherwise "old" could not
    // show that the outputs were left.
    g = Group{};
    DICAPGetGroupDesc(cv_, &rcode_, 1, 1, nullptr, nullptr, nullptr, &g.number, g.name, g.text, &g.value1, &g.value2,
                      g.open, msgId_, msgText_);
    EXPECT_EQ(rcode_, 20) << "a transport failure";
    EXPECT_STRNE(msgText_, "");
    EXPECT_STREQ(g.name, "old") << "outputs left";
    const auto blocks = DictionaryBlocks();
    ASSERT_GE(blocks.size(), 2u);
    EXPECT_EQ(blocks[0], RequestBlock(1601, 452, {{324, Le32(1) + Le32(4711)}})); // 332..451 zero
    // The names lie at 332, 372 and 412 and end at 452, the length of the block for both kinds.
    EXPECT_EQ(blocks[1], RequestBlock(1601, 452,
                                      {{324, Le32(2)}, {332, Field("SALES", 40) + Field("ORDERS", 40) + Field("SHOP", 40)}}));
}

// The query fails on the transport side without any scripted answer. The outcome for the caller
// matches a dropped connection: 20, a message, and outputs left as they were.
TEST_F(ResultColTest, GroupDescriptionWithoutAPathGivesTwenty) {
    StartServer();
    DICAPStopKestSV(cv_, &rcode_, kHost, msgId_, msgText_);
    Group g;
    DICAPGetGroupDesc(cv_, &rcode_, 1, 1, nullptr, nullptr, nullptr, &g.number, g.name, g.text, &g.value1, &g.value2,
                      g.open, msgId_, msgText_);
    EXPECT_EQ(rcode_, 20) << "transport code 16 reported as 20";
    EXPECT_STRNE(msgText_, "") << "with the engine's message";
    EXPECT_STREQ(g.name, "old");
}

TEST_F(ResultColTest, TraceLinesOfTheTracedCalls) {
    TraceAll();
    AnswerRule tables("tables", 1413);
    SingleBlockAnswer(tables, {TableRecord("S1", "TRN", "R1", 1)}, 124);
    StartServer(AnswerRule("key", 3221).Answer(324).str() + AnswerRule("x", 3223).Answer(324).str() +
                AnswerRule("plain", 3203).Answer(324).str() + AnswerRule("group", 1601).Answer(700).str() +
                tables.str());
    // Skips the trace of the server start, so the search below sees only the calls of this test.
    NewTrace();
    DICAPSetKeyID(cv_, &rcode_, 1, 2, 1, msgId_, msgText_);
    const DICResultColRecord column = Column("C", 1, "", "", 0);
    DICAPSetResultColInfoX(cv_, &rcode_, 1, "DREXWDB", "R1", 1, &column, msgId_, msgText_);
    // Both names are null here, and the start line of this call shows the column count alone.
    DICAPSetResultColInfo(cv_, &rcode_, nullptr, nullptr, 1, &column, msgId_, msgText_);
    Group g;
    DICAPGetGroupDesc(cv_, &rcode_, 1, 9, nullptr, nullptr, nullptr, &g.number, g.name, g.text, &g.value1, &g.value2,
                      g.open, msgId_, msgText_);
    void* ca = nullptr;
    int32_t count = 0;
    DICJoinTableRecord table{};
    // Op 2 with a null handle starts a list like op 1 does. In DICAPGetJoinTableInfoEX the same
    // arguments would close and send nothing.
    DICAPGetJoinTableInfo(cv_, &rcode_, 2, &ca, 1, &count, &table, msgId_, msgText_);
    EXPECT_EQ(rcode_, 0) << "the op word is sent, not read: 2 does not close";
    DICAPGetJoinTableInfo(cv_, &rcode_, 1, &ca, 1, &count, &table, msgId_, msgText_);
    EXPECT_EQ(rcode_, 10);
    // The last block is still that of the first call, with op 2 in it, because the second call was
    // served from the kept answer.
    EXPECT_EQ(DictionaryBlocks().back(), RequestBlock(1413, 336, {{324, Le32(2) + Le32(1)}}));
    const std::string lines = NewTrace();
    // Each line is searched for on its own, so extra lines and a different order would pass. At
    // its end the table list traces recnum=0, while the key list traces its full count.
    for (const char* line :
         {"<<VWSTKYID:DICAPSetKeyID>> start.\n", "<<VWSTKYID:DICAPSetKeyID>> end. rcode=0\n",
          "<<VWSTRCIFX>> start. schema_name=DREXWDB,table_name=R1,col_num=1\n", "<<VWSTRCIFX>> end. rcode=0\n",
          "<<VWSTRCIF>> start. col_num=1\n", "<<VWGTGRDE>> start. kind=1,group_id=9\n", "<<VWGTGRDE>> end. rcode=0\n",
          "<<VWGTJTIF>> start. op=2,ca=00000000\n", "<<VWGTJTIF>> ansrec=1,scm=S1,tbl=TRN,rel=R1,kind=1\n",
          "<<VWGTJTIF>> end. rcode=0,recnum=1\n", "<<VWGTJTIF>> end. rcode=10,recnum=0\n"})
        EXPECT_NE(lines.find(line), std::string::npos) << line << lines;
}

// An answer of no tables that carries the FROM text hands the text out once, without a record.
TEST_F(ResultColTest, JoinTablesExWithNoTablesHandsOutTheFromTextOnce) {
    const std::string from = "S1.TRN R1 INNER JOIN S2.MST R2 ON R1.K=R2.K";
    AnswerRule rule("ex", 3264);
    // With a count of 0 no records lie in between, so the text starts right at 332. The added byte
    // makes room for its NUL.
    rule.Answer(static_cast<uint32_t>(332 + from.size() + 1)).U32(324, 0).U32(328, 42).Text(332, from);
    StartServer(rule.str());
    void* ca = nullptr;
    int32_t count = -1, value = -1;
    const char* text = nullptr;
    DICJoinTableRecord table;
    std::memset(&table, 'q', sizeof table);
    const DICJoinTableRecord untouched = table;
    DICAPGetJoinTableInfoEX(cv_, &rcode_, 1, &ca, 77, &count, &table, &value, &text, msgId_, msgText_);
    ASSERT_EQ(rcode_, 0) << msgText_;
    EXPECT_EQ(count, 0);
    EXPECT_EQ(value, 42);
    ASSERT_NE(ca, nullptr);
    EXPECT_EQ(text, static_cast<const char*>(ca) + 332);
    EXPECT_EQ(std::string(text), from);
    // The call returns 0 here although there is no record, so a caller must look at the count
    // before using the table.
    EXPECT_EQ(std::memcmp(&table, &untouched, sizeof table), 0) << "no record is written";
    // The second call ends the list from the kept answer. The handle is what marks the text as
    // already handed out, so it must be passed back unchanged.
    DICAPGetJoinTableInfoEX(cv_, &rcode_, 1, &ca, 77, &count, &table, &value, &text, msgId_, msgText_);
    EXPECT_EQ(rcode_, 10);
    EXPECT_EQ(ca, nullptr);
    EXPECT_EQ(text, nullptr);
    EXPECT_EQ(DictionaryBlocks().size(), 1u) << "one request for the whole list";
}

} // namespace
} // namespace lumvw::testing
