// The resource definitions against the peer: the remote-database-access family, the data sources,
// the closing-resource pair, the account list and the server information, requests byte for byte,
// lists over several blocks, failures, and the passwords kept out of every trace.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "dic_frame.h"
#include "dic_list.h"
#include "dictionary_test_support.h"
#include "resource_test_support.h"

namespace lumvw::testing {
namespace {

using serverpeer::RecordKind;

// The bytes of every hexadecimal dump in a debug trace ("0x.. 0000 | 01020304 ... * chars * "
// lines), one after another, so that a text cut over two dump lines is still found.
std::string DumpedBytes(const std::string& trace) {
    // Trace lines that don't start with "0x" or lack one of the two separators are passed over, so
    // ordinary trace text adds nothing to the result.
    std::string bytes;
    std::istringstream in(trace);
    std::string line;
    while (std::getline(in, line)) {
        const size_t from = line.find(" | ");
        const size_t to = line.find(" * ", from == std::string::npos ? 0 : from);
        if (line.rfind("0x", 0) != 0 || from == std::string::npos || to == std::string::npos)
            continue;
        // The hexadecimal column is printed in groups, so its blanks are dropped before the digits
        // are paired: "01020304" gives the four bytes 1, 2, 3 and 4.
        std::string hex;
        for (char c : line.substr(from + 3, to - from - 3))
            if (c != ' ')
                hex += c;
        for (size_t i = 0; i + 1 < hex.size(); i += 2)
            bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    }
    return bytes;
}

// The out-parameters of one DICAPInfResource record; n[] by record offset / 4.
struct InfRecord {
    // The starting values -1 and "x" differ from 0 and an empty text, so an output that a call
    // left untouched can be told from one it set or cleared.
    int32_t count = -1;
    int32_t n[10] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
    char name[LUMVW_RESO_NAME_SIZE] = "x", second[LUMVW_RESO_TEXT_SIZE] = "x", conn[LUMVW_RESO_CONNTYPE_SIZE] = "x",
         host[LUMVW_RESO_HOST_SIZE] = "x", access[LUMVW_RESO_ACCESS_SIZE] = "x", code[LUMVW_RESO_CODETYPE_SIZE] = "x",
         user[LUMVW_RESO_USER_SIZE] = "x", password[LUMVW_RESO_PASSWORD_SIZE] = "x";
};

// The order is that of the text slots in a definition record: name, second text, connection type,
// host, access, code type, user, password. Tests replace slots by index, 0 for the name and 7 for
// the password.
const std::vector<std::string> kStoredTexts = {"ORADB", "sales base", "TCP",   "dbhost",
                                               "ORCL",  "SJIS",       "scott", "pwStored9"};

// Holds the two long calls that the tests repeat, with the completion flag and job number they
// write to. Results stay in the inherited rcode_ and message buffers, so a test must check them
// before its next call.
class ResourceDefinitionsTest : public TracingDictionaryTest {
protected:
    // The anchor carries the list from call to call: a null one starts a new request, later calls
    // hand out the next record, and rcode 10 ends the list and sets the anchor back to null. The
    // ten numbers are not in argument order with the texts, which is why they are spread over the
    // call.
    void Inf(void** ca, InfRecord* r, int16_t selector = 0) {
        DICAPInfResource(cv_, &rcode_, &done_, &job_, ca, selector, &r->count, &r->n[0], &r->n[1], r->name, r->second,
                         &r->n[2], &r->n[3], &r->n[4], &r->n[5], r->conn, r->host, &r->n[6], r->access, r->code,
                         &r->n[7], r->user, r->password, &r->n[8], &r->n[9], msgId_, msgText_);
    }
    // The arguments 7, 2, 5 and 9 differ on purpose from the 1s that the request is expected to
    // carry in their places, so passing them through would be noticed. The port 1521 and the
    // values 6 and 4 do travel.
    void AddResource(const char* name, const char* user, const char* password) {
        DICAPAddResource(cv_, &rcode_, &done_, &job_, 7, name, "second", 2, 5, "TCP", "dbhost", 1521, "ORCL", "SJIS", 6,
                         user, password, 4, 9, msgId_, msgText_);
    }

    uint32_t done_ = 0, job_ = 0;
};

TEST_F(ResourceDefinitionsTest, RemoteDatabaseRequestsByteForByte) {
    // The add rule repeats its last answer because two definitions are added before the update.
    StartServer(AnswerRule("add", 2201).Answer(324).Repeat("last").str() + AnswerRule("upd", 2202).Answer(324).str() +
                AnswerRule("chk", 2204).Answer(324).str() + AnswerRule("del", 2203).Answer(324).str());
    AddResource("ABC", "scott", "tiger");
    ASSERT_EQ(rcode_, 0) << msgText_;
    EXPECT_EQ(done_, 1u);
    EXPECT_NE(job_, 0u);
    // Null texts must be accepted and travel as empty slots, giving the same layout as empty
    // strings would.
    DICAPAddResource(cv_, &rcode_, &done_, &job_, 7, nullptr, nullptr, 2, 5, nullptr, nullptr, 0, nullptr, nullptr, 0,
                     nullptr, nullptr, 0, 0, msgId_, msgText_);
    ASSERT_EQ(rcode_, 0) << msgText_;
    DICAPUpdResource(cv_, &rcode_, &done_, &job_, 42, 7, "ABC", "second", 2, 5, "TCP", "dbhost", 1521, "ORCL", "SJIS",
                     6, "scott", "tiger", 4, 9, msgId_, msgText_);
    ASSERT_EQ(rcode_, 0) << msgText_;
    // The check request has seven text slots, without the second text, and its numbers are 0
    // except for the port and the value 4. The single blanks for user and password are sent as
    // they are.
    DICAPCheckResource(cv_, &rcode_, &done_, &job_, "ABC", "TCP", "dbhost", 1521, "ORCL", "SJIS", 0, " ", " ", 4,
                       msgId_, msgText_);
    ASSERT_EQ(rcode_, 0) << msgText_;
    DICAPDelResource(cv_, &rcode_, &done_, &job_, 42, msgId_, msgText_);
    ASSERT_EQ(rcode_, 0) << msgText_;

    // Kind 1, site kind 1, values A and D 1 and no user ID or password, whatever the arguments hold.
    const std::string added =
        ResourceRecord({0, 1, 0, 0, 1, 1, 1521, 6, 4, 1}, {"ABC", "second", "TCP", "dbhost", "ORCL", "SJIS", "", ""});
    // Ten numbers of 4 bytes make 40 and eight empty slots of 4 bytes make 32, together the 72
    // checked below.
    const std::string empty = ResourceRecord({0, 1, 0, 0, 1, 1, 0, 0, 0, 1}, std::vector<std::string>(8));
    EXPECT_EQ(empty.size(), 72u);
    // A 2-byte length and three characters need 5 bytes, and the slot takes 8: slots are filled up
    // to a multiple of four.
    EXPECT_EQ(PrefixedText("ABC").size(), 8u);
    const std::vector<std::string> expected = {
        OneRecordBlock(2201, 0, added),
        OneRecordBlock(2201, 0, empty),
        OneRecordBlock(2202, 0,
                       ResourceRecord({42, 7, 0, 0, 2, 5, 1521, 6, 4, 9},
                                      {"ABC", "second", "TCP", "dbhost", "ORCL", "SJIS", "scott", "tiger"})),
        OneRecordBlock(
            2204, 0,
            ResourceRecord({0, 0, 0, 0, 0, 0, 1521, 0, 4, 0}, {"ABC", "TCP", "dbhost", "ORCL", "SJIS", " ", " "})),
        RequestBlock(2203, 340, {{332, Le32(42)}}),
    };
    // Comparing the whole vector also pins the number of requests and the order in which they were
    // sent.
    EXPECT_EQ(DictionaryBlocks(), expected);
}

TEST_F(ResourceDefinitionsTest, RemoteDatabaseFailuresAndOversizedRecords) {
    StartServer(
        AnswerRule("add", 2201).Answer(324).ServerError(8).Then().Answer(324).ServerError(9, "LUM9E", "busy").str());
    // The count of live segments is taken before the first call, so that at the end an equal count
    // shows that none of the failure paths kept one.
    const uint64_t live = LiveSegments();
    // The message buffers are filled first; otherwise an empty text after the call would not show
    // that the call cleared them.
    FillMessages();
    AddResource("A", "", "");
    EXPECT_EQ(rcode_, 8);
    EXPECT_STREQ(msgText_, "") << "an empty server text leaves the cleared messages";
    AddResource("A", "", "");
    EXPECT_EQ(rcode_, 9);
    EXPECT_STREQ(msgId_, "LUM9E");
    EXPECT_STREQ(msgText_, "busy");
    // This text alone is 4100 bytes, above the 4096 a record may hold, whatever the other fields
    // add.
    const std::string big(4100, 'h');
    DICAPCheckResource(cv_, &rcode_, &done_, &job_, "A", "TCP", big.c_str(), 1, "", "", 0, "", "", 0, msgId_, msgText_);
    EXPECT_EQ(rcode_, 16);
    EXPECT_NE(std::string(msgText_).find("4096"), std::string::npos) << msgText_;
    AddResource(big.c_str(), "", "");
    EXPECT_EQ(rcode_, 16);
    EXPECT_EQ(DictionaryBlocks().size(), 2u) << "nothing sent for the oversized records";
    // The next segment request is made to fail, and the delete call passes on the allocator's own
    // code, 12. Other calls in this file turn the same shortage into 16 or 80.
    FailSegmentCall(1);
    DICAPDelResource(cv_, &rcode_, &done_, &job_, 1, msgId_, msgText_);
    EXPECT_EQ(rcode_, 12) << "the allocator's rcode";
    EXPECT_EQ(LiveSegments(), live);
}

TEST_F(ResourceDefinitionsTest, InfResourceReadsRecordsOverBlocksThenEnds) {
    const std::string first = ResourceRecord({1, 1, 11, 12, 1, 1, 1521, 0, 4, 1}, kStoredTexts);
    const std::string second = ResourceRecord({2, 3, 0, 0, 2, 0, 5432, 7, 5, 0}, {"PG", "", "", "h2", "", "", "", ""});
    // The first answer has no record at all, and the second has two blocks with one record in
    // each, so the walk must cross from one block to the next.
    StartServer(AnswerRule("inf", 2200).Form2(true, {{}}).Then().Form2(true, {{first}, {second}}).str());
    const uint64_t live = LiveSegments();
    void* ca = nullptr;
    InfRecord r;
    // The selector 3 should appear in the request as a 16-bit value at offset 320, which the last
    // check of this test looks at. An empty answer ends at once with 10 and leaves no anchor.
    Inf(&ca, &r, 3);
    EXPECT_EQ(rcode_, 10);
    EXPECT_EQ(ca, nullptr);
    Inf(&ca, &r);
    ASSERT_EQ(rcode_, 0) << msgText_;
    EXPECT_NE(ca, nullptr);
    // The count covers the whole list: it is 2 although the first block holds one record.
    EXPECT_EQ(r.count, 2);
    EXPECT_EQ(std::vector<int32_t>(r.n, r.n + 10), (std::vector<int32_t>{1, 1, 11, 12, 1, 1, 1521, 0, 4, 1}));
    EXPECT_EQ((std::vector<std::string>{r.name, r.second, r.conn, r.host, r.access, r.code, r.user, r.password}),
              kStoredTexts);
    Inf(&ca, &r);
    ASSERT_EQ(rcode_, 0) << msgText_;
    EXPECT_EQ(std::vector<int32_t>(r.n, r.n + 10), (std::vector<int32_t>{2, 3, 0, 0, 2, 0, 5432, 7, 5, 0}));
    EXPECT_STREQ(r.name, "PG");
    EXPECT_STREQ(r.host, "h2");
    EXPECT_STREQ(r.password, "");
    // The call after the last record is the one that frees the list, so the segment count is
    // compared after it and not before.
    Inf(&ca, &r);
    EXPECT_EQ(rcode_, 10);
    EXPECT_EQ(ca, nullptr);
    EXPECT_EQ(LiveSegments(), live);
    const auto blocks = DictionaryBlocks();
    ASSERT_EQ(blocks.size(), 2u) << "one exchange per list";
    EXPECT_EQ(blocks[0], RequestBlock(2200, 340, {{320, Le16(3)}}));
}

// The answer of the definitions holds their stored passwords: its blocks are zeroed before they go
// back to the allocator, so no password stays behind in freed memory.
TEST_F(ResourceDefinitionsTest, InfResourceZeroesItsAnswerBeforeFreeingIt) {
    const std::string stored = ResourceRecord({1, 1, 11, 12, 1, 1, 1521, 0, 4, 1}, kStoredTexts);
    StartServer(AnswerRule("inf", 2200).Form2(true, {{stored}}).str());
    void* ca = nullptr;
    InfRecord r;
    Inf(&ca, &r);
    ASSERT_EQ(rcode_, 0) << msgText_;
    ASSERT_NE(ca, nullptr);
    // The address and length of the answer block are taken from the open list now, because the
    // anchor is null once the list has ended.
    const char* block = static_cast<const char*>(static_cast<const DICListContext*>(ca)->first);
    const uint32_t length = BlockReader(block).length();
    // The password must be found here first; without this check the search after the free could
    // succeed on a block that had never held it.
    ASSERT_NE(std::string(block, length).find("pwStored9"), std::string::npos);
    // A segment of the block's size held meanwhile keeps the pool the block lives in mapped.
    void* holder = nullptr;
    int32_t rc = 0;
    ASGSG0(cv_, &rc, length, 0, &holder);
    ASSERT_EQ(rc, 0);
    // The list has one record, so this second call reaches its end and releases the block.
    Inf(&ca, &r);
    EXPECT_EQ(rcode_, 10);
    EXPECT_EQ(ca, nullptr);
    EXPECT_EQ(std::string(block, length).find("pwStored9"), std::string::npos) << "left in freed memory";
    // The holder is released after the freed block has been searched, since it is what keeps that
    // memory mapped for the read above.
    FRESG0(cv_, &rc, &holder);
}

TEST_F(ResourceDefinitionsTest, InfResourceBoundsItsTextsAndRefusesABrokenRecord) {
    // Both texts are longer than their output buffers: of 600 characters 512 should arrive, and of
    // the 200 in the name 127, each followed by a NUL.
    const std::string longPassword(600, 'p');
    std::vector<std::string> texts = kStoredTexts;
    texts[7] = longPassword;
    texts[0] = std::string(200, 'N');
    const std::string good = ResourceRecord({1, 1, 0, 0, 1, 1, 1, 0, 4, 1}, texts);
    // The last slot announces more bytes than the block holds.
    std::string broken = ResourceRecord({2, 1, 0, 0, 1, 1, 1, 0, 4, 1}, {"A", "", "", "", "", "", "", "xy"});
    // The last slot holds "xy" in 4 bytes, two of length and two of text. Changing the low length
    // byte from 2 to 40 makes it claim 40 bytes where two are left.
    broken[broken.size() - 4] = 40;
    StartServer(AnswerRule("inf", 2200).Form2(true, {{good, broken}}).str());
    const uint64_t live = LiveSegments();
    void* ca = nullptr;
    InfRecord r;
    // The good record is delivered although the broken one lies in the same block: a record is
    // checked when its turn comes, not when the answer arrives.
    Inf(&ca, &r);
    ASSERT_EQ(rcode_, 0) << msgText_;
    EXPECT_EQ(std::string(r.password), longPassword.substr(0, 512));
    EXPECT_EQ(std::string(r.name), texts[0].substr(0, 127));
    Inf(&ca, &r);
    // The broken record ends the list with 16 and a message naming the op. The anchor goes back to
    // null, so the caller has nothing left to close.
    EXPECT_EQ(rcode_, 16);
    EXPECT_NE(std::string(msgText_).find("op 2200"), std::string::npos) << msgText_;
    EXPECT_EQ(ca, nullptr);
    EXPECT_EQ(LiveSegments(), live) << "the list is freed";
}

TEST_F(ResourceDefinitionsTest, InfResourceMemoryShortage) {
    StartServer();
    const uint64_t live = LiveSegments();
    void* ca = nullptr;
    InfRecord r;
    FailSegmentCall(1);
    Inf(&ca, &r);
    EXPECT_EQ(rcode_, 12) << "the context: the allocator's rcode";
    EXPECT_EQ(ca, nullptr);
    // Failing the second segment request lets the context be made and stops at the request block.
    // The context must then be freed again, which the segment count checks.
    FailSegmentCall(2);
    Inf(&ca, &r);
    EXPECT_EQ(rcode_, 80) << "the request: rcode 80";
    EXPECT_STREQ(msgText_, kMemoryText);
    EXPECT_EQ(ca, nullptr);
    EXPECT_EQ(LiveSegments(), live);
    // Both shortages come before the exchange, so the peer has seen nothing.
    EXPECT_TRUE(DictionaryBlocks().empty());
}

TEST_F(ResourceDefinitionsTest, DataSourceRequestsByteForByte) {
    StartServer(AnswerRule("add", 2281).Answer(324).str() + AnswerRule("upd", 2221).Answer(324).str() +
                AnswerRule("qx", 2222).Answer(324).str() + AnswerRule("drop", 2268).Answer(324).str());
    // The name field runs from 324 to 456, 132 bytes, so 131 of these 150 characters fit in front
    // of the NUL.
    const std::string longName(150, 'L');
    DICAPAddDataSourceInfo(cv_, &rcode_, longName.c_str(), "comment", 8, 1, 2, 3, msgId_, msgText_);
    ASSERT_EQ(rcode_, 0) << msgText_;
    // The connection type, host, access and code texts are longer than their fields on purpose, so
    // the expected block shows where each is cut.
    DICAPUpdResourceInfo(cv_, &rcode_, 5, 8, "OLD", "NEW", "text two", 11, 12, "TCPIP-LONG",
                         std::string(50, 'H').c_str(), 1521, std::string(30, 'A').c_str(), "SJIS-LONG-CODE", 3, 4, 5, 6,
                         7, 8, msgId_, msgText_);
    ASSERT_EQ(rcode_, 0) << msgText_;
    DICAPUpdResource_QX(cv_, &rcode_, 99, 8, "OLD", "NEW", "text two", 1, 2, 3, 4, msgId_, msgText_);
    ASSERT_EQ(rcode_, 0) << msgText_;
    // The value -7 must survive the call, which shows that the third argument is left alone while
    // the completion flag goes to the fourth.
    int32_t reserved = -7;
    uint32_t done = 0;
    DICAPDropResourceInfo(cv_, &rcode_, &reserved, &done, "CSV", 8, msgId_, msgText_);
    ASSERT_EQ(rcode_, 0) << msgText_;
    EXPECT_EQ(done, 1u) << "the completion flag goes to the fourth argument";
    EXPECT_EQ(reserved, -7);
    // The four cut texts are packed without gaps: 864 + 9 = 873, 873 + 39 = 912, and after the
    // port 916 + 21 = 937, 937 + 11 = 948. Changing one width moves the fields behind it.
    std::vector<FieldBytes> upd = {{324, Le32(5)},
                                   {328, "OLD"},
                                   {460, "NEW"},
                                   {592, Le32(8)},
                                   {596, "text two"},
                                   {856, Le32(11)},
                                   {860, Le32(12)},
                                   {864, "TCPIP-LO"},           // 9 bytes with its NUL
                                   {873, std::string(38, 'H')}, // 39
                                   {912, Le32(1521)},
                                   {916, std::string(20, 'A')}, // 21
                                   {937, "SJIS-LONG-"}};        // 11
    // The values 3 to 8 take the offsets 948, 952 and so on up to 968.
    for (uint32_t i = 0; i < 6; ++i)
        upd.push_back({948 + 4 * i, Le32(3 + i)});
    const std::vector<std::string> expected = {
        RequestBlock(2281, 736,
                     {{324, longName.substr(0, 131)},
                      {456, "comment"},
                      {716, Le32(8)},
                      {720, Le32(1)},
                      {724, Le32(2)},
                      {728, Le32(3)}}),
        RequestBlock(2221, 976, upd),
        RequestBlock(2222, 876,
                     {{324, "OLD"},
                      {456, "NEW"},
                      {588, "text two"},
                      {848, Le32(8)},
                      {852, Le32(1) + Le32(2) + Le32(3) + Le32(4)},
                      {868, Le32(99)}}),
        RequestBlock(2268, 460, {{324, "CSV"}, {456, Le32(8)}}),
    };
    EXPECT_EQ(DictionaryBlocks(), expected);
}

// Holds the outputs of one DICAPGetResourceInfo call. The kind is both input and output and starts
// as a real value, 8; the others start with marks that show whether the call wrote them.
struct ResourceInfoOut {
    int32_t kind = 8;
    int32_t v[11] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1}; // values 1-4, port, values 5-10
    char text1[LUMVW_RESINFO_TEXT1_SIZE] = "x", text2[LUMVW_RESINFO_TEXT2_SIZE] = "x",
         conn[LUMVW_RESINFO_CONNTYPE_SIZE] = "x", host[LUMVW_RESINFO_HOST_SIZE] = "x",
         access[LUMVW_RESINFO_ACCESS_SIZE] = "x", code[LUMVW_RESINFO_CODETYPE_SIZE] = "x";
};

TEST_F(ResourceDefinitionsTest, GetResourceInfoFieldsAndTheSwappedLastValues) {
    AnswerRule info("info", 2220);
    info.Answer(752).U32(324, 3).Text(328, "T1").Text(380, "T2");
    // The values 101 to 104 go to offsets 636 to 648, and the loop further down puts 105 to 108 at
    // 728 to 740. As the numbers all differ, a mixed-up field is seen in the result.
    for (uint32_t i = 0; i < 4; ++i)
        info.U32(636 + 4 * i, 101 + i);
    info.Text(652, "TCP").Text(660, "dbhost").U32(696, 1521).Text(700, "ORCL").Text(720, "SJIS");
    for (uint32_t i = 0; i < 4; ++i)
        info.U32(728 + 4 * i, 105 + i);
    // The last two values equal their own offsets, so the result shows directly which offset each
    // output was taken from.
    info.U32(744, 744).U32(748, 748);
    info.Then().Answer(324).ServerError(-1, "LUM0001E", "no such resource");
    StartServer(info.str());
    ResourceInfoOut o;
    const auto get = [&] {
        DICAPGetResourceInfo(cv_, &rcode_, 5, "CSV", &o.kind, o.text1, o.text2, &o.v[0], &o.v[1], &o.v[2], &o.v[3],
                             o.conn, o.host, &o.v[4], o.access, o.code, &o.v[5], &o.v[6], &o.v[7], &o.v[8], &o.v[9],
                             &o.v[10], msgId_, msgText_);
    };
    get();
    ASSERT_EQ(rcode_, 0) << msgText_;
    EXPECT_EQ(o.kind, 3);
    EXPECT_EQ((std::vector<std::string>{o.text1, o.text2, o.conn, o.host, o.access, o.code}),
              (std::vector<std::string>{"T1", "T2", "TCP", "dbhost", "ORCL", "SJIS"}));
    EXPECT_EQ(std::vector<int32_t>(o.v, o.v + 11),
              (std::vector<int32_t>{101, 102, 103, 104, 1521, 105, 106, 107, 108, 748, 744}))
        << "the ninth value takes 748, the tenth 744";
    FillMessages();
    get();
    // The server's -1 is turned into 16, while its message ID and text reach the caller unchanged.
    EXPECT_EQ(rcode_, 16) << "S-16";
    EXPECT_STREQ(msgId_, "LUM0001E");
    EXPECT_STREQ(msgText_, "no such resource");
    EXPECT_EQ(o.kind, 3) << "DBKindCode is written back only on success";
    // The earlier success had filled these outputs, so empty texts and zeros now mean that the
    // failing call cleared them.
    EXPECT_STREQ(o.text1, "");
    EXPECT_STREQ(o.code, "");
    EXPECT_EQ(std::vector<int32_t>(o.v, o.v + 11), std::vector<int32_t>(11, 0));
    const auto blocks = DictionaryBlocks();
    ASSERT_EQ(blocks.size(), 2u);
    EXPECT_EQ(blocks[0], RequestBlock(2220, 468, {{324, Le32(5)}, {328, "CSV"}, {460, Le32(8)}}));
    // The second request carries 3 at offset 460 where the first had 8, because the first call had
    // written the kind back into the caller's variable.
    EXPECT_EQ(blocks[1], RequestBlock(2220, 468, {{324, Le32(5)}, {328, "CSV"}, {460, Le32(3)}}));
}

TEST_F(ResourceDefinitionsTest, DataSourceFailures) {
    // The server codes differ by op to show the mapping: 30 is handed on as it is, and -1 becomes
    // 16.
    StartServer(AnswerRule("add", 2281).Answer(324).ServerError(30).str() +
                AnswerRule("qx", 2222).Answer(324).ServerError(-1).str() +
                AnswerRule("drop", 2268).Answer(324).ServerError(7).str());
    FillMessages();
    DICAPAddDataSourceInfo(cv_, &rcode_, "CSV", "", 8, 0, 0, 0, msgId_, msgText_);
    EXPECT_EQ(rcode_, 30) << "S-keep";
    EXPECT_STREQ(msgText_, "");
    DICAPUpdResource_QX(cv_, &rcode_, 1, 8, "A", "B", "", 0, 0, 0, 0, msgId_, msgText_);
    EXPECT_EQ(rcode_, 16) << "S-16";
    uint32_t done = 0;
    // The third argument may be null; the call still runs and returns the server's code.
    DICAPDropResourceInfo(cv_, &rcode_, nullptr, &done, "CSV", 8, msgId_, msgText_);
    EXPECT_EQ(rcode_, 7) << "S-keep-if-text";
    FailSegmentCall(1);
    DICAPUpdResourceInfo(cv_, &rcode_, 1, 8, "A", "B", "", 0, 0, "", "", 0, "", "", 0, 0, 0, 0, 0, 0, msgId_, msgText_);
    EXPECT_EQ(rcode_, 16);
    EXPECT_STREQ(msgText_, kMemoryText);
    // Three requests went out; the update that ran short of memory stopped before sending.
    EXPECT_EQ(DictionaryBlocks().size(), 3u);
}

TEST_F(ResourceDefinitionsTest, CloseResourceListOverBlocks) {
    // A record is five consecutive numbers from n on, 20 bytes, so one starting value identifies
    // the record and the position of its fields.
    const auto record = [](uint32_t n) { return Le32(n) + Le32(n + 1) + Le32(n + 2) + Le32(n + 3) + Le32(n + 4); };
    StartServer(AnswerRule("close", 2165)
                    .Form2(true, {{record(10), record(20)}, {record(30)}})
                    .Then()
                    .Form2(true, {{record(1)}})
                    .Then()
                    .Answer(324)
                    .ServerError(5)
                    .str());
    const uint64_t live = LiveSegments();
    void* ca = nullptr;
    int32_t o[5];
    // Op 1 asks for the next record and op 2 closes the list. The three names and the numbers 3, 4
    // and 5 are sent when a list is opened.
    const auto next = [&](int32_t op) {
        DICAPGetCloseResource(cv_, &rcode_, op, &ca, 3, "N1", "N2", "N3", 4, 5, &o[0], &o[1], &o[2], &o[3], &o[4],
                              msgId_, msgText_);
    };
    next(2);
    EXPECT_EQ(rcode_, 0);
    EXPECT_TRUE(DictionaryBlocks().empty()) << "op 2 on a NULL anchor sends nothing";
    // The first two records lie in one block and the third in the next, so the last step crosses a
    // block boundary.
    for (uint32_t first : {10u, 20u, 30u}) {
        next(1);
        ASSERT_EQ(rcode_, 0) << msgText_;
        EXPECT_EQ(std::vector<int32_t>(o, o + 5),
                  (std::vector<int32_t>{static_cast<int32_t>(first), static_cast<int32_t>(first + 1),
                                        static_cast<int32_t>(first + 2), static_cast<int32_t>(first + 3),
                                        static_cast<int32_t>(first + 4)}));
    }
    next(1);
    EXPECT_EQ(rcode_, 10);
    EXPECT_EQ(ca, nullptr);
    EXPECT_EQ(std::vector<int32_t>(o, o + 5), std::vector<int32_t>(5, 0)) << "cleared at entry";
    // A second list is opened and closed while still open, after one record. Closing must free it
    // without a request, as the count of three blocks below confirms.
    next(1);
    ASSERT_EQ(rcode_, 0);
    next(2);
    EXPECT_EQ(rcode_, 0);
    EXPECT_EQ(ca, nullptr);
    // The third answer is a server error: its code 5 comes back, and no anchor is left that the
    // caller would have to close.
    next(1);
    EXPECT_EQ(rcode_, 5);
    EXPECT_EQ(ca, nullptr);
    EXPECT_EQ(LiveSegments(), live);
    const auto blocks = DictionaryBlocks();
    ASSERT_EQ(blocks.size(), 3u);
    EXPECT_EQ(blocks[0],
              RequestBlock(2165, 456,
                           {{324, Le32(3)}, {328, "N1"}, {368, "N2"}, {408, "N3"}, {448, Le32(4)}, {452, Le32(5)}}));
}

// Builds the expected bytes of `count` entries, 12 each, from the same formula that the chain test
// uses for its arguments: entry 5 is 5, 1005, 2005.
std::string CloseEntries(uint32_t from, uint32_t count) {
    std::string out;
    for (uint32_t i = from; i < from + count; ++i)
        out += Le32(i) + Le32(1000 + i) + Le32(2000 + i);
    return out;
}

TEST_F(ResourceDefinitionsTest, UpdateCloseResourceChainsFortySevenEntries) {
    StartServer(AnswerRule("upd", 2166).Answer(324).Repeat("last").str());
    const uint64_t live = LiveSegments();
    void* anchor = nullptr;
    // A segment has room for 46 entries, as 464 + 46 * 12 = 1016, so 47 is the smallest number
    // that forces a second one.
    for (uint32_t i = 0; i < 47; ++i) {
        DICAPUpdateCloseResource(cv_, &rcode_, 1, &anchor, 6, "NAME1", "NAME2", "NAME3", static_cast<int32_t>(i),
                                 static_cast<int32_t>(1000 + i), static_cast<int32_t>(2000 + i), msgId_, msgText_);
        ASSERT_EQ(rcode_, 0) << msgText_;
    }
    // Op 1 merely collects entries in the chain behind the anchor; the peer hears of them with op
    // 2.
    EXPECT_TRUE(DictionaryBlocks().empty());
    // The closing call passes zeros and nulls, yet the request is expected to carry 6 and NAME1 to
    // NAME3: these come from the collecting calls.
    DICAPUpdateCloseResource(cv_, &rcode_, 2, &anchor, 0, nullptr, nullptr, nullptr, 0, 0, 0, msgId_, msgText_);
    ASSERT_EQ(rcode_, 0) << msgText_;
    EXPECT_EQ(anchor, nullptr);
    // Op 2 on a null anchor still sends a request, with no entries and with the 7 and "X" of this
    // call itself.
    DICAPUpdateCloseResource(cv_, &rcode_, 2, &anchor, 7, "X", "", "", 0, 0, 0, msgId_, msgText_);
    ASSERT_EQ(rcode_, 0) << msgText_;
    EXPECT_EQ(anchor, nullptr);
    EXPECT_EQ(LiveSegments(), live);
    // The first block carries the total of 47, its own 46 entries and its length 1016. The second
    // has one entry and the length 464 + 12 = 476, without the names. The third is the bare
    // 464-byte head.
    const std::vector<std::string> expected = {
        RequestBlock(2166, 1016,
                     {{324, Le32(47)},
                      {328, Le32(47)},
                      {332, Le32(46)},
                      {336, Le32(1016)},
                      {340, Le32(6)},
                      {344, "NAME1"},
                      {384, "NAME2"},
                      {424, "NAME3"},
                      {464, CloseEntries(0, 46)}},
                     1),
        RequestBlock(2166, 476, {{332, Le32(1)}, {336, Le32(476)}, {464, CloseEntries(46, 1)}}),
        RequestBlock(2166, 464, {{336, Le32(464)}, {340, Le32(7)}, {344, "X"}}),
    };
    EXPECT_EQ(DictionaryBlocks(), expected);
}

TEST_F(ResourceDefinitionsTest, UpdateCloseResourceFailuresFreeTheChain) {
    StartServer(AnswerRule("upd", 2166).Answer(324).ServerError(3, "LUM3E", "refused").str());
    const uint64_t live = LiveSegments();
    void* anchor = nullptr;
    // Forty-six entries fill the first segment exactly, so the next one needs a new segment, and
    // that is where the failure set below takes effect.
    for (int i = 0; i < 46; ++i)
        DICAPUpdateCloseResource(cv_, &rcode_, 1, &anchor, 1, "A", "B", "C", i, i, i, msgId_, msgText_);
    ASSERT_EQ(rcode_, 0) << msgText_;
    FailSegmentCall(1);
    DICAPUpdateCloseResource(cv_, &rcode_, 1, &anchor, 1, "A", "B", "C", 0, 0, 0, msgId_, msgText_);
    EXPECT_EQ(rcode_, 16);
    EXPECT_STREQ(msgText_, "Not enough memory. (VWUPTCUS)");
    // A shortage while collecting gives up the whole chain, including the 46 entries already
    // taken. The caller gets a null anchor and must start again.
    EXPECT_EQ(anchor, nullptr);
    EXPECT_EQ(LiveSegments(), live);
    // Collecting again on the null anchor starts a new chain. The server refuses it, and the chain
    // is freed on that path too.
    DICAPUpdateCloseResource(cv_, &rcode_, 1, &anchor, 1, "A", "B", "C", 0, 0, 0, msgId_, msgText_);
    DICAPUpdateCloseResource(cv_, &rcode_, 2, &anchor, 1, "A", "B", "C", 0, 0, 0, msgId_, msgText_);
    EXPECT_EQ(rcode_, 3);
    EXPECT_STREQ(msgText_, "refused");
    EXPECT_EQ(anchor, nullptr);
    EXPECT_EQ(LiveSegments(), live);
    // One request in total: the chain lost to the shortage was not sent in part.
    EXPECT_EQ(DictionaryBlocks().size(), 1u);
}

TEST_F(ResourceDefinitionsTest, AccountListAndServerInformation) {
    // An account record is a 4-byte value and a 256-byte name field, 260 bytes.
    const auto account = [](uint32_t value, const std::string& name) { return Le32(value) + Field(name, 256); };
    // The first list is empty and the second spreads three accounts over two blocks. The last name
    // has 300 characters and comes back as 255 and a NUL.
    StartServer(AnswerRule("accounts", 2225)
                    .Form2(true, {{}})
                    .Then()
                    .Form2(true, {{account(1, "alice"), account(2, "bob")}, {account(3, std::string(300, 'c'))}})
                    .str() +
                AnswerRule("svinfo", 2224).Answer(328).U32(324, 4711).Then().Answer(324).ServerError(2, "", "").str());
    const uint64_t live = LiveSegments();
    void* ca = nullptr;
    int32_t value = -1;
    char name[LUMVW_ACCOUNT_NAME_SIZE] = "x";
    const auto next = [&](int32_t op) {
        LumcGetAccountList(cv_, &rcode_, op, &ca, 1, 2, &value, name, msgId_, msgText_);
    };
    // An empty list gives 10 on the first call and leaves the anchor null, so the next call opens
    // a new list with the second answer.
    next(1);
    EXPECT_EQ(rcode_, 10);
    EXPECT_EQ(ca, nullptr);
    next(1);
    ASSERT_EQ(rcode_, 0) << msgText_;
    EXPECT_EQ(value, 1);
    EXPECT_STREQ(name, "alice");
    next(1);
    ASSERT_EQ(rcode_, 0) << msgText_;
    EXPECT_EQ(value, 2);
    EXPECT_STREQ(name, "bob");
    next(1);
    ASSERT_EQ(rcode_, 0) << msgText_;
    EXPECT_EQ(value, 3);
    EXPECT_EQ(std::string(name), std::string(255, 'c'));
    next(1);
    EXPECT_EQ(rcode_, 10);
    EXPECT_EQ(ca, nullptr);
    EXPECT_EQ(LiveSegments(), live);
    int32_t resdata = -1;
    LumcGetSVInfo(cv_, &rcode_, 9, &resdata, msgId_, msgText_);
    ASSERT_EQ(rcode_, 0) << msgText_;
    EXPECT_EQ(resdata, 4711);
    LumcGetSVInfo(cv_, &rcode_, 9, &resdata, msgId_, msgText_);
    EXPECT_EQ(rcode_, 2);
    // The variable held 4711 from the call before, so the 0 shows that a failing call resets its
    // output.
    EXPECT_EQ(resdata, 0);
    const auto blocks = DictionaryBlocks();
    // Two list requests come first and two for the server information follow, which is why index 2
    // below is the first of op 2224.
    ASSERT_EQ(blocks.size(), 4u);
    EXPECT_EQ(blocks[0], RequestBlock(2225, 332, {{324, Le32(1)}, {328, Le32(2)}}));
    EXPECT_EQ(blocks[2], RequestBlock(2224, 328, {{324, Le32(9)}}));
    // This shortage is reported as 16 with a text of its own, unlike DICAPInfResource, which
    // returns 12 when its first segment fails.
    FailSegmentCall(1);
    next(1);
    EXPECT_EQ(rcode_, 16);
    EXPECT_STREQ(msgText_, "Not enough memory. (VWGTACLS)");
    EXPECT_EQ(ca, nullptr);
}

// With every trace on, the passwords of the definition calls reach the peer and neither file.
TEST_F(ResourceDefinitionsTest, PasswordsReachThePeerAndNoTrace) {
    // Tracing is switched on before the first call, so the requests and answers below are all made
    // under it.
    TraceEverything();
    StartServer(
        AnswerRule("add", 2201).Answer(324).str() + AnswerRule("upd", 2202).Answer(324).str() +
        AnswerRule("chk", 2204).Answer(324).str() +
        AnswerRule("inf", 2200).Form2(true, {{ResourceRecord({1, 1, 0, 0, 1, 1, 1, 0, 4, 1}, kStoredTexts)}}).str());
    // The passwords are all different, so a match in a trace points to the call that let it out.
    AddResource("ABC", "scott", "pwAdd1");
    EXPECT_EQ(rcode_, 0) << msgText_;
    DICAPUpdResource(cv_, &rcode_, &done_, &job_, 1, 1, "ABC", "", 1, 1, "TCP", "h", 1, "", "", 0, "scott", "pwUpd2", 4,
                     1, msgId_, msgText_);
    EXPECT_EQ(rcode_, 0) << msgText_;
    DICAPCheckResource(cv_, &rcode_, &done_, &job_, "ABC", "TCP", "h", 1, "", "", 0, "scott", "pwChk3", 4, msgId_,
                       msgText_);
    EXPECT_EQ(rcode_, 0) << msgText_;
    void* ca = nullptr;
    InfRecord r;
    Inf(&ca, &r);
    EXPECT_EQ(rcode_, 0) << msgText_;
    EXPECT_STREQ(r.password, "pwStored9");
    Inf(&ca, &r);
    EXPECT_EQ(rcode_, 10);
    const std::string debug = ReadAll(trace_);
    const std::string dump = DumpLog();
    // An added definition is traced with both fields empty, matching its request, which carries
    // neither user nor password. The calls that do send them show the user and a masked password.
    EXPECT_NE(debug.find("UserID=,PassWord="), std::string::npos) << "the added definition shows neither";
    EXPECT_NE(debug.find("UserID=scott,PassWord=xxxx"), std::string::npos);
    EXPECT_NE(debug.find("(VWIFRESO)answer block"), std::string::npos) << "the answer is dumped";
    // The dumps print bytes as hexadecimal digits, so a search for plain text would miss a
    // password there. The dump lines are decoded back to bytes first.
    const std::string dumped = DumpedBytes(debug);
    // Finding the host in the decoded bytes proves that the record really was dumped and that the
    // decoding works; without it the searches for passwords below would prove little.
    EXPECT_NE(dumped.find(PrefixedText("dbhost")), std::string::npos) << "the record's other texts stay";
    // The slot of "pwStored9" keeps its length of 9 and has its characters replaced by asterisks,
    // so the dumped record can still be followed slot by slot.
    EXPECT_NE(dumped.find(Le16(9) + std::string(9, '*')), std::string::npos) << "the password slot keeps its length";
    const auto blocks = DictionaryBlocks();
    ASSERT_EQ(blocks.size(), 4u);
    EXPECT_EQ(blocks[0].find("pwAdd1"), std::string::npos) << "a new definition carries no password";
    // Update and check must deliver the real password, so the masking may touch the traced copy
    // but not the request.
    EXPECT_NE(blocks[1].find(PrefixedText("pwUpd2")), std::string::npos);
    EXPECT_NE(blocks[2].find(PrefixedText("pwChk3")), std::string::npos);
    // Each password is looked for in three places: the debug trace as text, the dump log, and the
    // bytes decoded from the trace's hexadecimal lines.
    for (const char* password : {"pwAdd1", "pwUpd2", "pwChk3", "pwStored9"}) {
        EXPECT_EQ(debug.find(password), std::string::npos) << password;
        EXPECT_EQ(dump.find(password), std::string::npos) << password;
        EXPECT_EQ(dumped.find(password), std::string::npos) << password;
    }
}

// The session library reads the remote-database definitions, keeps those with value D 1 and checks
// the connection of one, as it does when it connects a remote database.
TEST_F(ResourceDefinitionsTest, SessionLibraryChecksARemoteDatabaseOnTheRoadFixture) {
    StartServer(RoadFixture());
    void* ca = nullptr;
    InfRecord r;
    std::vector<InfRecord> kept;
    // The loop leaves on any rcode but 0, so the check for 10 after it is what tells the end of
    // the list from an error.
    for (;;) {
        Inf(&ca, &r);
        if (rcode_ != 0)
            break;
        // n[9] is the last of the ten numbers, value D. The record is copied because the next call
        // overwrites r.
        if (r.n[9] == 1)
            kept.push_back(r);
    }
    EXPECT_EQ(rcode_, 10);
    ASSERT_EQ(kept.size(), 1u);
    const InfRecord& k = kept[0];
    EXPECT_STREQ(k.name, "ORADB");
    EXPECT_EQ(k.n[8], 4) << "the remote database's kind";
    // The check is made from the fields just read: n[6] is the port and n[8] the kind. Blanks
    // stand in for user and password, so the stored ones are not sent back.
    DICAPCheckResource(cv_, &rcode_, &done_, &job_, k.name, k.conn, k.host, k.n[6], k.access, k.code, 0, " ", " ",
                       k.n[8], msgId_, msgText_);
    EXPECT_EQ(rcode_, 0) << msgText_;
    std::vector<uint16_t> ops;
    // The log is filtered by func, so just the dictionary requests remain. Op 2200 appears once
    // although the list was read to its end, and the check follows it.
    for (const auto& b : peer_->log().Of(RecordKind::kBlock))
        if (b.func == 0x99999999)
            ops.push_back(b.op);
    EXPECT_EQ(ops, (std::vector<uint16_t>{2200, 2204}));
}

} // namespace
} // namespace lumvw::testing
