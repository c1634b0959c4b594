/*
 * Runs the record code over a real stream socket pair, with a RecordIo on the server's end and a
 * client that receives on the other. The socket tests build answers with SetCom and AddSendData or
 * ALsetextdata, send them, and compare flags, lengths and bytes of what arrives with what was put
 * in. Sending comes before receiving, so the number of records Drain returns shows what has left
 * the server up to that point. The time-out test stands apart and needs only a temporary settings
 * file.
 */
#include "ezrsv_record.h"

#include <gtest/gtest.h>
#include <stdio.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "al_apkind.h"
#include "aprclient.h"
#include "ar_bigendian.h"
#include "scoped_machine_root.h"

namespace {

using namespace qv::ezrsv;
using qv::ezrsv::testing::AprClient;
using qv::ezrsv::testing::kReceived;
using qv::ezrsv::testing::kTimedOut;

constexpr int kWaitMs = 2000;

// The server's end of a socketpair (RecordIo) and the console's end (AprClient).
class SocketPairTest : public ::testing::Test {
protected:
    void SetUp() override {
        int pair[2];
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
        io_.sock = pair[0];
        io_.sender = AP_SENDER_RETRIEVAL;
        client_ = std::make_unique<AprClient>(pair[1]);
    }
    void TearDown() override { close(io_.sock); }

    // Every record that arrives until the server's end falls silent.
    std::vector<std::unique_ptr<APRDATA>> Drain() {
        std::vector<std::unique_ptr<APRDATA>> records;
        for (;;) {
            auto r = std::make_unique<APRDATA>();
            // Any result but a received record ends the loop, so silence for 200 ms costs that
            // long once per call.
            if (client_->Receive(r.get(), 200) != kReceived)
                return records;
            records.push_back(std::move(r));
        }
    }

    // Builds each string up to its NUL, so it suits complete text values only; pieces of a split
    // value are compared with memcmp instead.
    static std::vector<std::string> Values(APRDATA* r, uint16_t tag) {
        std::vector<std::string> out;
        APRITER it{};
        ALallgetextdata_init(r, tag, &it);
        while (void* v = ALallgetextdata(r, nullptr, &it))
            out.emplace_back(static_cast<const char*>(v));
        return out;
    }

    RecordIo io_;
    std::unique_ptr<AprClient> client_;
};

// Header 32, the result with its directory entry 8, and two texts of 10004 each with theirs make
// 20048 bytes. A third would bring that to 30052, above 24576, so AddSendData sends the record and
// puts the text into the next one.
TEST_F(SocketPairTest, ItemsOverflowIntoThreeRecords) {
    auto answer = std::make_unique<APRDATA>();
    SetCom(io_, answer.get(), AP_KIND_SERESRSP);
    int32_t result = 0;
    ASSERT_EQ(AddSendData(io_, answer.get(), AP_TAG_RESULT, &result, sizeof result), 0);
    // Two 10000-byte texts fill a record; the fifth, last appended, lands alone in the third.
    for (char c : std::string("abcde")) {
        std::string text(9999, c);
        ASSERT_EQ(AddSendData(io_, answer.get(), AP_TAG_RESULTTEXT, text.c_str(), 10000), 0);
    }
    // AddSendData leaves the record with "e" unsent, and without bit 0 because no other record
    // follows it.
    ASSERT_EQ(sendgui(io_, answer.get()), 0);
    auto records = Drain();
    ASSERT_EQ(records.size(), 3u);
    const char* firsts[] = {"ab", "cd", "e"};
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        APRDATA* r = records[i].get();
        EXPECT_EQ(RecordKind(r), AP_KIND_SERESRSP);
        // The second and third records were set up again by SendAndRestart, so this also shows
        // that the sender survives a restart.
        EXPECT_EQ(r->data[7], AP_SENDER_RETRIEVAL);
        EXPECT_EQ(RecordContflg(r) & AP_CONT_CONT, i < 2 ? AP_CONT_CONT : 0);
        EXPECT_EQ(ALgetextdata(r, AP_TAG_RESULT) != nullptr, i == 0);
        std::string got;
        for (const std::string& v : Values(r, AP_TAG_RESULTTEXT))
            got.push_back(v[0]);
        EXPECT_EQ(got, firsts[i]);
    }
}

// The 30000 bytes do not fit beside the result, so the result's record goes out alone. The first
// piece of 24540 bytes follows, which makes two records before the next call. That call sends the
// held piece of 5460 bytes and puts "\n" into a fresh record, which the explicit sendgui then
// sends.
TEST_F(SocketPairTest, ValueLargerThanARecordGoesInPiecesAndTheLastPieceWaitsForTheNextCall) {
    auto answer = std::make_unique<APRDATA>();
    SetCom(io_, answer.get(), AP_KIND_SERESRSP);
    int32_t result = 0;
    ASSERT_EQ(AddSendData(io_, answer.get(), AP_TAG_RESULT, &result, sizeof result), 0);
    std::string big(30000, 'x');
    // The repeating alphabet exposes a piece taken from the wrong place: 24540 % 26 is 22, so the
    // second piece must begin with w, not a.
    for (size_t i = 0; i < big.size(); ++i)
        big[i] = static_cast<char>('a' + i % 26);
    ASSERT_EQ(AddSendData(io_, answer.get(), AP_TAG_RESULTTEXT, big.data(), 30000), 0);
    auto before = Drain(); // the last piece is still held by the server
    ASSERT_EQ(before.size(), 2u);
    ASSERT_EQ(AddSendData(io_, answer.get(), AP_TAG_RESULTTEXT, "\n", 2), 0);
    ASSERT_EQ(sendgui(io_, answer.get()), 0);
    auto after = Drain();
    ASSERT_EQ(after.size(), 2u);

    APRDATA* first = before[0].get();
    EXPECT_NE(ALgetextdata(first, AP_TAG_RESULT), nullptr);
    EXPECT_EQ(RecordContflg(first), AP_CONT_CONT);
    APRDATA* piece1 = before[1].get();
    EXPECT_EQ(RecordLength(piece1), static_cast<uint32_t>(AP_RECORD_MAX));
    EXPECT_EQ(RecordContflg(piece1), AP_CONTFLG_CONTINUES | AP_CONT_CONT);
    EXPECT_EQ(memcmp(ALgetextdata(piece1, AP_TAG_RESULTTEXT), big.data(), kPieceMax), 0);
    APRDATA* piece2 = after[0].get();
    EXPECT_EQ(RecordLength(piece2), 36u + 30000u - kPieceMax);
    // The two flags speak of different things: the value ends in this record, while the answer
    // goes on in another.
    EXPECT_EQ(RecordContflg(piece2), AP_CONTFLG_LAST | AP_CONT_CONT);
    EXPECT_EQ(memcmp(ALgetextdata(piece2, AP_TAG_RESULTTEXT), big.data() + kPieceMax, 30000 - kPieceMax), 0);
    APRDATA* last = after[1].get();
    EXPECT_EQ(RecordContflg(last), AP_CONT_SINGLE);
    EXPECT_EQ(Values(last, AP_TAG_RESULTTEXT), std::vector<std::string>{"\n"});
    EXPECT_EQ(ALgetextdata(last, AP_TAG_RESULT), nullptr); // the result code is not repeated

    // The reader's list joins the pieces again.
    APRLIST* list = nullptr;
    for (auto* r : {first, piece1, piece2, last})
        ASSERT_EQ(ALaddaprlist(&list, r), 0);
    const char* joined = static_cast<const char*>(ALgetextlist(list, AP_TAG_RESULTTEXT));
    ASSERT_NE(joined, nullptr);
    // The length is given because the 30000 bytes were sent without a NUL of their own.
    EXPECT_EQ(std::string(joined, 30000), big);
    ALdelaprlist(list);
}

TEST_F(SocketPairTest, NothingHappensWithoutAValue) {
    auto answer = std::make_unique<APRDATA>();
    SetCom(io_, answer.get(), AP_KIND_SERESRSP);
    EXPECT_EQ(AddSendData(io_, nullptr, AP_TAG_RESULT, "x", 2), 0);
    EXPECT_EQ(AddSendData(io_, answer.get(), AP_TAG_RESULT, nullptr, 4), 0);
    EXPECT_EQ(AddSendData(io_, answer.get(), AP_TAG_RESULT, "x", 0), 0);
    // An unchanged length shows that nothing was appended, and the time-out below that nothing was
    // sent.
    EXPECT_EQ(RecordLength(answer.get()), static_cast<uint32_t>(AP_HEADER_SIZE));
    auto r = std::make_unique<APRDATA>();
    EXPECT_EQ(client_->Receive(r.get(), 100), kTimedOut);
}

// Definitions carry short texts under int-class tags; padded to four bytes they survive the swap
// of both conversions unchanged, also when split by count over several records.
TEST_F(SocketPairTest, ShortTextsUnderIntTagsRoundTripByteIdentical) {
    using qv::ezr::apkind::kItemFields;
    constexpr int kDefinitions = 45;
    const char* texts[] = {"", "1", "ab", "xyz", "four", "a longer text"};
    std::vector<std::unique_ptr<APRDATA>> sent;
    int32_t result = 0;
    int32_t total = kDefinitions;
    for (int first = 0; first < kDefinitions; first += AP_ENTRIES_PER_RECORD) {
        auto r = std::make_unique<APRDATA>();
        SetCom(io_, r.get(), AP_KIND_ANFILRSP);
        for (int d = first; d < std::min(kDefinitions, first + AP_ENTRIES_PER_RECORD); ++d) {
            for (int f = 0; f < AP_ITEMDEF_FIELDS; ++f) {
                char value[16] = {}; // zero padding up to four bytes
                strcpy(value, texts[(d + f) % 6]);
                // The NUL is counted before the minimum applies: "" and "xyz" both take 4 bytes,
                // "four" takes 5 and the longest text 14, which still fits value.
                uint32_t size = std::max<uint32_t>(static_cast<uint32_t>(strlen(value)) + 1, 4);
                ASSERT_NE(ALsetextdata(r.get(), kItemFields[f].tag, value, size), nullptr);
            }
        }
        ASSERT_NE(ALsetextdata(r.get(), AP_TAG_RESULT, &result, 4), nullptr);
        ASSERT_NE(ALsetextdata(r.get(), AP_TAG_ITEMCOUNT, &total, 4), nullptr);
        if (first + AP_ENTRIES_PER_RECORD < kDefinitions)
            SetRecordContflg(r.get(), AP_CONT_CONT);
        ASSERT_EQ(sendgui(io_, r.get()), 0);
        // The kept record can serve as the expected value because sendgui converts only its own
        // copy and leaves this one in host order.
        sent.push_back(std::move(r));
    }
    APRLIST* list = nullptr;
    ASSERT_EQ(client_->ReceiveAnswer(&list, kWaitMs), kReceived);
    size_t i = 0;
    for (APRLIST* node = list; node != nullptr; node = node->next, ++i) {
        ASSERT_LT(i, sent.size());
        uint32_t length = RecordLength(sent[i].get());
        ASSERT_EQ(node->size, length);
        // Bytes 12..15 hold the time, set when the record was made: the same on both sides.
        EXPECT_EQ(memcmp(node->record, sent[i]->data, length), 0) << "record " << i;
    }
    EXPECT_EQ(i, 3u);
    ALdelaprlist(list);
}

} // namespace

namespace {

TEST(ReadRecordTimeout, SecondsOfTheSettingElseTheDefault) {
    qv::testing::TempDir dir;
    const std::string path = dir.Path("qvezrconf.ini");
    // The cases cover both sides of the upper bound, the same key under another section, which
    // must not count, and text that is no plain number. Rejected values give the default of 60000
    // ms, not the nearest bound.
    struct Case {
        const char* text; // nullptr: no file
        uint32_t ms;
    } cases[] = {
        {nullptr, 60000},
        {"[Directory]\nNormalizeDir=/n\n", 60000},
        {"[Retrieval]\nRecordTimeout=5\n", 5000},
        {"[Directory]\nRecordTimeout=5\n[Retrieval]\nRecordTimeout=86400\n", 86400000},
        {"[Retrieval]\nRecordTimeout=0\n", 60000},
        {"[Retrieval]\nRecordTimeout=86401\n", 60000},
        {"[Retrieval]\nRecordTimeout=5s\n", 60000},
        {"[Retrieval]\nRecordTimeout=\n", 60000},
        {"[Retrieval]\nRecordTimeout=99999999999999999999\n", 60000},
    };
    for (const Case& c : cases) {
        // Removes the file of the case before, so that a case without text finds none wherever it
        // stands in the table.
        unlink(path.c_str());
        if (c.text != nullptr) {
            FILE* f = fopen(path.c_str(), "wb");
            ASSERT_NE(f, nullptr);
            fputs(c.text, f);
            // Closing flushes the text, which ReadRecordTimeout would otherwise not see when it
            // opens the path itself.
            fclose(f);
        }
        EXPECT_EQ(qv::ezrsv::ReadRecordTimeout(path.c_str()), c.ms) << (c.text != nullptr ? c.text : "no file");
    }
}

} // namespace
