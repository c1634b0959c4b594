// The outcome rule: the server's rcode and message, the transport's closed connection and other
// failures, and answers too short for their results.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "catalogue_writer.h"
#include "dbap_call.h"
#include "dbap_test_support.h"

namespace lumvw_dbap::testing {
namespace {

class OutcomeTest : public DbapTest {};

TEST_F(OutcomeTest, TheServersRcodeComesUnchangedWithItsMessageOnlyWhenItHasAText) {
    // One character more than fits the caller's buffers beside the terminating NUL: 12 for an id
    // of at most 11, 256 for a text of at most 255.
    const std::string longId(12, 'I'), longText(256, 'T'); // fields without their NUL
    // Functions 1, 9 and 2 are answered with the rcodes 16, 8 and 7: without a message, with both
    // fields full, and with an id alone.
    StartServer(DbapRule("silent", 1, 312, 16).str() + DbapRule("busy", 9, 312, 8, longId, longText).str() +
                DbapRule("idonly", 2, 316, 7, "LUM1E").str());
    // Old content in the buffers makes the empty strings below prove that the call clears them.
    FillMessages();
    DBAPBGNTRN(cv_, &rcode_, msgId_, msgText_);
    EXPECT_EQ(rcode_, 16);
    EXPECT_STREQ(msgId_, "");
    EXPECT_STREQ(msgText_, "");
    DBAPENDTRN(cv_, &rcode_, 1, msgId_, msgText_);
    EXPECT_EQ(rcode_, 8);
    // The copy is cut to leave room for the NUL, so 11 of the 12 characters arrive.
    EXPECT_EQ(std::string(msgId_), longId.substr(0, 11));
    EXPECT_EQ(std::string(msgText_), longText.substr(0, 255));
    // Starting from -1 shows that the 0 expected below was written by the call, although the
    // server's rcode was not 0.
    int32_t state = -1;
    DBAPCHKDB(cv_, &rcode_, 1, "DB1", &state, msgId_, msgText_);
    EXPECT_EQ(rcode_, 7);
    EXPECT_STREQ(msgId_, "") << "an id without a text is not copied";
    EXPECT_EQ(state, 0);
}

TEST_F(OutcomeTest, AMissingDatabaseOrTableIs4) {
    // The peer knows one table, T1 in DB1. The last call finds it and returns 0, which shows that
    // the two 4s come from the names and not from the setup.
    StartServer(Table("t").Set("table", "T1").str());
    int32_t state = -1;
    DBAPCHKDB(cv_, &rcode_, 1, "NODB", &state, msgId_, msgText_);
    EXPECT_EQ(rcode_, 4);
    EXPECT_EQ(state, 0);
    DBAPCHKTBL(cv_, &rcode_, "DB1", "NOTABLE", msgId_, msgText_);
    EXPECT_EQ(rcode_, 4);
    DBAPCHKTBL(cv_, &rcode_, "DB1", "T1", msgId_, msgText_);
    EXPECT_EQ(rcode_, 0);
}

TEST_F(OutcomeTest, AClosedConnectionIs20WithTheTransportsIdAnd255TextCharacters) {
    const std::string text(300, 'r');
    // The expected id is built from this catalogue: 17 from the file, 254 from the entry and its
    // letter E give PUM17254E. The entry's text has 300 characters, so the cut to 255 is seen as
    // well.
    ASSERT_TRUE(lumc::testing::WriteCatalogue(
        dir_.path() + "/LUM17.msg", {{0, 'E', "transport error"}, {254, 'E', text}, {355, 'E', "no path %1"}}));
    // The peer closes the connection on function 1 instead of answering, so the outcome can only
    // come from the transport.
    StartServer(DbapRule("close", 1).Close("before").str());
    DBAPBGNTRN(cv_, &rcode_, msgId_, msgText_);
    EXPECT_EQ(rcode_, 20);
    EXPECT_STREQ(msgId_, "PUM17254E");
    EXPECT_EQ(std::string(msgText_), text.substr(0, 255));
}

TEST_F(OutcomeTest, AClientWithoutAPathIs22WithTheTransportsRcodeInTheText) {
    StartServer();
    Logoff();
    // The segment count is taken again because logging off may have changed it, and what the call
    // leaves behind must be measured from here.
    baseline_ = LiveSegments();
    FillMessages();
    DBAPBGNTRN(cv_, &rcode_, msgId_, msgText_);
    EXPECT_EQ(rcode_, 22);
    EXPECT_STREQ(msgId_, "");
    // The two numbers differ on purpose: 22 is this library's rcode, while the 16 in the text is
    // the transport's.
    EXPECT_STREQ(msgText_, "Failed to request to DREXCT. error code=16(WS)");
}

TEST_F(OutcomeTest, AnswersTooShortForTheirResultsAre16AndTheOutputStays0) {
    // Function 2 gets 314 bytes, which hold only half of the four-byte word behind the first 312;
    // function 4 gets 312 and so none of it. Function 1 gets 36, which end before the server's
    // rcode.
    StartServer(DbapRule("db", 2, 314).str() + DbapRule("count", 4, 312).str() + DbapRule("bare", 1, 36).str());
    Command command("SELECT 1");
    int32_t word = -1;
    DBAPCHKDB(cv_, &rcode_, 1, "DB1", &word, msgId_, msgText_);
    EXPECT_EQ(rcode_, 16);
    EXPECT_EQ(word, 0);
    // Set back to -1 so that the 0 below comes from this second call and not from the one before.
    word = -1;
    DBAPCNTSEL(cv_, &rcode_, "DB1", command.get(), &word, msgId_, msgText_);
    EXPECT_EQ(rcode_, 16);
    EXPECT_EQ(word, 0);
    DBAPBGNTRN(cv_, &rcode_, msgId_, msgText_);
    EXPECT_EQ(rcode_, 16) << "no room for the server's rcode";
    EXPECT_STREQ(msgId_, "");
    EXPECT_NE(std::string(msgText_).find("Malformed answer of the database-I/O service (function 1)"),
              std::string::npos)
        << msgText_;
}

TEST_F(OutcomeTest, MissingRecordsAndNegativeColumnCountsAreRefusedUnsent) {
    StartServer();
    Command command("SELECT 1");
    Columns negative(-1);
    Columns values(1);
    DataArea data(1);
    // The state starts as null and must still be null after every case, so a refused open leaves
    // no half-made cursor.
    YSSRV_CURSOR cursor{{'C'}, nullptr};
    int32_t word = 0;
    // A length without a text: the length alone must not let the command through.
    const DBAP_COMMAND noText{4, nullptr};
    struct {
        const char* what;
        std::function<void()> call;
    } cases[] = {
        {"CNTSEL without a command", [&] { DBAPCNTSEL(cv_, &rcode_, "DB1", nullptr, &word, msgId_, msgText_); }},
        {"CNTSEL without its text", [&] { DBAPCNTSEL(cv_, &rcode_, "DB1", &noText, &word, msgId_, msgText_); }},
        {"INFSEL without values", [&] { DBAPINFSEL(cv_, &rcode_, "DB1", command.get(), nullptr, msgId_, msgText_); }},
        {"INFSEL of -1 columns",
         [&] { DBAPINFSEL(cv_, &rcode_, "DB1", command.get(), negative.get(), msgId_, msgText_); }},
        {"INFSELEX without its parameter",
         [&] { DBAPINFSELEX(cv_, &rcode_, "DB1", command.get(), values.get(), nullptr, msgId_, msgText_); }},
        {"OPNITB of -1 columns",
         [&] {
             DBAPOPNITB(cv_, &rcode_, &cursor, "DB1", command.get(), 0, negative.get(), data.get(), &word, msgId_,
                        msgText_);
         }},
        {"OPNITB without a data area",
         [&] {
             DBAPOPNITB(cv_, &rcode_, &cursor, "DB1", command.get(), 0, values.get(), nullptr, &word, msgId_, msgText_);
         }},
        {"REDREC without a cursor record", [&] { DBAPREDREC(cv_, &rcode_, nullptr, msgId_, msgText_); }},
    };
    // Each refusal gives 16 with a text; the empty block list after the loop shows that none of
    // them reached the peer.
    for (const auto& c : cases) {
        c.call();
        EXPECT_EQ(rcode_, 16) << c.what;
        EXPECT_STRNE(msgText_, "") << c.what;
        EXPECT_EQ(cursor.state, nullptr) << c.what;
    }
    EXPECT_TRUE(DbapBlocks().empty());
}

// The mapping alone, on answers built here.
std::string ErrorAnswer(const std::string& id, const std::string& text) {
    // Lays out an answer of 1070 bytes: its length at 12, the id from 36 and the text from 46. An
    // id of up to ten characters therefore stays clear of the text.
    std::string b(1070, '\0');
    b.replace(12, 4, Le32(1070));
    b.replace(36, id.size(), id);
    b.replace(46, text.size(), text);
    return b;
}

// Rcode 20 keeps its number and takes id and text from the answer if there is one. Other transport
// rcodes become 22 with the library's own text, even when an answer with a message is at hand, as
// the last case shows.
TEST(DbapOutcome, TransportAnswersMapTo20Or22AndCopiesStayBounded) {
    const std::string text(600, 'm');
    const std::string error = ErrorAnswer("PUM17254E", text);
    struct {
        uint32_t transport;
        const void* answer;
        int32_t rcode;
        const char* id;
        std::string text;
    } cases[] = {
        {20, error.data(), 20, "PUM17254E", text.substr(0, 255)},
        {20, nullptr, 20, "", ""},
        {12, nullptr, 22, "", "Failed to request to DREXCT. error code=12(WS)"},
        {16, error.data(), 22, "", "Failed to request to DREXCT. error code=16(WS)"},
    };
    for (const auto& c : cases) {
        int32_t rcode = -1;
        char id[DBAP_MSGID_SIZE] = ""; // as Begin leaves them
        char msg[DBAP_MSGTEXT_SIZE] = "";
        // False tells the caller that there are no results to take from the answer.
        EXPECT_FALSE(TakeOutcome(c.transport, AnswerView(c.answer), kBgnTrn, &rcode, id, msg));
        EXPECT_EQ(rcode, c.rcode) << c.transport;
        EXPECT_STREQ(id, c.id) << c.transport;
        EXPECT_EQ(std::string(msg), c.text) << c.transport;
    }
}

} // namespace
} // namespace lumvw_dbap::testing
