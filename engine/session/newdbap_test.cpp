// The database-I/O wrappers on an open session over loopback: the two result conventions, the
// choice of the extended requests, the registered messages and the INTERNAL_ERROR records of the
// API trace file (its settings are read again for every case, which traces to a file of its own).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "dbap_test_support.h"
#include "session/apitrace.h"
#include "session/newdbap.h"
#include "session_test_support.h"

namespace lumd::testing {
namespace {

using lumvw_dbap::testing::Columns;
using lumvw_dbap::testing::Command;
using lumvw_dbap::testing::DataArea;
using lumvw_dbap::testing::DbapRule;
using lumvw_dbap::testing::Table;

// The FUNCTION and MESSAGE columns of the trace file's INTERNAL_ERROR records (kind 3 of type 0
// shares its kind with TRACE records, so the function ids of this class pick them).
std::vector<std::pair<unsigned, std::string>> InternalErrors(const std::string& path) {
    // A trace file that does not exist gives an empty result, since the first getline fails at
    // once. Tests that expect no record therefore also pass when nothing was written.
    std::vector<std::pair<unsigned, std::string>> out;
    std::ifstream in(path, std::ios::binary);
    for (std::string line; std::getline(in, line);) {
        std::vector<std::string> fields;
        std::stringstream split(line);
        // Splitting at tabs this way yields no field for an empty last column, so such a record
        // would count one field less.
        for (std::string field; std::getline(split, field, '\t');)
            fields.push_back(field);
        // Column 4 is compared as text first, so std::stoul only sees one of the two known numbers
        // and cannot throw.
        if (fields.size() == 9 && (fields[4] == "20010" || fields[4] == "20014"))
            out.emplace_back(static_cast<unsigned>(std::stoul(fields[4])), fields[7]);
    }
    return out;
}

class NewDbapTest : public SessionTest {
protected:
    // The environment must be set before the settings are read again; the other way round this
    // case would trace with the previous settings.
    NewDbapTest() {
        traces_ = dir_.Path("traces");
        std::filesystem::create_directories(traces_);
        env_.Set("QD_KESTAPITRACE_DUMP", "YES");
        env_.Set("QD_KESTAPITRACE_FILE", traces_ + "/api.tsv");
        env_.Set("QD_KESTAPITRACE_TYPE", std::nullopt);
        KestApiTraceRereadSettingsForTesting();
    }
    // The next case of the process reads its own settings, not this case's file.
    ~NewDbapTest() override { KestApiTraceRereadSettingsForTesting(); }
    // An open session against the road with `rules` in front.
    void OpenSession(const std::string& rules) {
        StartRoad(80000000, rules);
        session_ = NewSession();
        session_->Open("alice", "secret", kHost, "");
        ASSERT_TRUE(session_->IsOpened());
        // Drops anything the logon registered, so each test sees only the messages of its own
        // calls.
        session_->ClearServerMessage();
    }
    // The op numbers of the requests the peer received, in order of arrival. Filtering on func
    // keeps the blocks of the logon out, so a test can compare the whole list.
    std::vector<uint32_t> Functions() const {
        std::vector<uint32_t> out;
        for (const auto& r : peer_->log().Of(serverpeer::RecordKind::kBlock))
            if (r.func == 0x77771111)
                out.push_back(r.op);
        return out;
    }
    std::vector<std::pair<unsigned, std::string>> Traced() const { return InternalErrors(traces_ + "/api.tsv"); }
    std::string Message() { return session_->GetServerMessage(); }

    std::string traces_;
    std::unique_ptr<CZovEdizSession> session_;
    CQDEDNewDBAP dbap_;
    Command command_{"SELECT * FROM T"};
};

TEST_F(NewDbapTest, TheChecksAre0Or4UnregisteredAndTheOthers1OrRegistered0) {
    // Request 4 (the column count) and request 9 (the end of the transaction) are answered with
    // rcode 16; the other requests are served from the table.
    OpenSession(Table("t").Set("table", "T1").Set("state", "300").str() +
                DbapRule("count", 4, 312, 16, "LUM40004E", "no count").str() +
                DbapRule("end", 9, 312, 16, "", "cannot end").str());
    int32_t state = -1, columns = -1;
    EXPECT_EQ(dbap_.NewDBIOR_BGNTRN(session_.get()), 1);
    EXPECT_EQ(dbap_.NewDBIOR_CHKDB(session_.get(), 1, "DB1", &state), 0);
    EXPECT_EQ(state, 300);
    EXPECT_EQ(dbap_.NewDBIOR_CHKTBL(session_.get(), "DB1", "T1"), 0);
    EXPECT_EQ(dbap_.NewDBIOR_CHKDB(session_.get(), 1, "NODB", &state), 4);
    EXPECT_EQ(dbap_.NewDBIOR_CHKTBL(session_.get(), "DB1", "NOTABLE"), 4);
    EXPECT_EQ(Message(), "") << "a 4 is the caller's to word";
    EXPECT_EQ(dbap_.NewDBIOR_CNTSEL(session_.get(), "DB1", &command_.command, &columns), 0);
    // A message with an id reads as id, newline, text. The one below has an empty id and so is the
    // text alone.
    EXPECT_EQ(Message(), "LUM40004E\nno count");
    session_->ClearServerMessage();
    EXPECT_EQ(dbap_.NewDBIOR_ENDTRN(session_.get(), 1), 0);
    EXPECT_EQ(Message(), "cannot end");
    session_->ClearServerMessage();
    // The 40-character name is refused on the client side: no request for it appears in the list
    // checked below.
    EXPECT_EQ(dbap_.NewDBIOR_CHKTBL(session_.get(), std::string(40, 'n').c_str(), "T1"), 1)
        << "another failure of a check";
    EXPECT_NE(Message().find("name is too long"), std::string::npos) << Message();
    // Begin is 1, the checks of database and table are 2 and 3, each sent twice, the count is 4
    // and the end 9. Seven requests come from eight calls.
    EXPECT_EQ(Functions(), (std::vector<uint32_t>{1, 2, 3, 2, 3, 4, 9}));
    EXPECT_TRUE(Traced().empty());
}

TEST_F(NewDbapTest, TheExtendedRequestsGoExactlyForKind2WithCode505) {
    OpenSession(Table("t").Column(1, 2).Row({"0102"}).str());
    // Only the last case meets both conditions. The first has the kind but character set 501, the
    // second has 505 but kind 1; both must fall back to the plain requests 5 and 6.
    struct {
        DBAP_EXPRM parameter;
        uint32_t describe, open;
    } cases[] = {
        {{2, {}, 501}, 5, 6},
        {{1, {}, 505}, 5, 6},
        {{2, {}, 505}, 10, 11},
    };
    for (auto& c : cases) {
        Columns values(1, {2});
        DataArea data(2);
        YSSRV_CURSOR cursor{{'P', 'U', 'M', '0', '0', '0', '0', '1'}, nullptr};
        int32_t count = -1;
        // The peer's log grows over all cases, so the requests of this case are those after this
        // count.
        const size_t before = Functions().size();
        EXPECT_EQ(dbap_.NewDBIOR_INFSEL(session_.get(), "DB1", &command_.command, values.get(), &c.parameter), 1);
        EXPECT_EQ(dbap_.NewDBIOR_OPNITB(session_.get(), &cursor, "DB1", &command_.command, values.get(), data.get(), 0,
                                        &count, &c.parameter),
                  1);
        EXPECT_EQ(count, 1);
        EXPECT_EQ(dbap_.NewDBIOR_REDREC(session_.get(), &cursor), 0);
        // The row was given as hex digits: "0102" is the two bytes 01 and 02.
        EXPECT_EQ(data.Record(), "\x01\x02");
        EXPECT_EQ(dbap_.NewDBIOR_REDREC(session_.get(), &cursor), 10) << "the end";
        EXPECT_EQ(dbap_.NewDBIOR_CLSITB(session_.get(), &cursor), 1);
        const std::vector<uint32_t> all = Functions();
        // For the last case this is 10, 11, 7, 8. The single 7 covers both reads above: the second
        // one reported the end without another request.
        EXPECT_EQ(std::vector<uint32_t>(all.begin() + static_cast<long>(before), all.end()),
                  (std::vector<uint32_t>{c.describe, c.open, 7, 8}))
            << c.parameter.kind << "/" << c.parameter.charset;
    }
    EXPECT_EQ(Message(), "");
    EXPECT_TRUE(Traced().empty()) << "the end is no fault";
}

TEST_F(NewDbapTest, AFailedReadIsTracedRegisteredAndReturnedAsItsRcode) {
    // Request 7, the read, fails with rcode 16 while opening the cursor still works, so the
    // failure falls on NewDBIOR_REDREC alone.
    OpenSession(DbapRule("read", 7, 312, 16, "LUM40007E", "read failed").str() + Table("t").Column(1, 1).str());
    Columns values(1, {1});
    DataArea data(1);
    YSSRV_CURSOR cursor{{'C'}, nullptr};
    int32_t count = -1;
    DBAP_EXPRM plain{0, {}, 0};
    ASSERT_EQ(dbap_.NewDBIOR_OPNITB(session_.get(), &cursor, "DB1", &command_.command, values.get(), data.get(), 0,
                                    &count, &plain),
              1);
    // The rcode comes back unchanged, and the same message goes both to the session and into the
    // trace.
    EXPECT_EQ(dbap_.NewDBIOR_REDREC(session_.get(), &cursor), 16);
    EXPECT_EQ(Message(), "LUM40007E\nread failed");
    EXPECT_EQ(Traced(), (std::vector<std::pair<unsigned, std::string>>{
                            {20010, "CQDEDNewDBAP::NewDBIOR_REDREC line=316 fault. l_rc=16,msgid=LUM40007E,"
                                    "msgtext=read failed"}}));
    // A failed read does not close the cursor; closing it is still up to the caller and succeeds.
    EXPECT_EQ(dbap_.NewDBIOR_CLSITB(session_.get(), &cursor), 1);
}

TEST_F(NewDbapTest, ACloseAfterThePathWasReleasedIsTracedWith22AndRegistered) {
    OpenSession(Table("t").Column(1, 1).Row({"01"}).str());
    Columns values(1, {1});
    DataArea data(1);
    YSSRV_CURSOR cursor{{'C'}, nullptr};
    int32_t count = -1;
    DBAP_EXPRM plain{0, {}, 0};
    ASSERT_EQ(dbap_.NewDBIOR_OPNITB(session_.get(), &cursor, "DB1", &command_.command, values.get(), data.get(), 0,
                                    &count, &plain),
              1);
    // The cursor is still open when the session goes. The test waits for the release so that the
    // close below surely finds no path.
    session_->Close();
    ASSERT_TRUE(WaitReleased());
    // Cleared so that the message compared below can only come from the failed close.
    session_->ClearServerMessage();
    const char* text = "Failed to request to DREXCT. error code=16(WS)";
    EXPECT_EQ(dbap_.NewDBIOR_CLSITB(session_.get(), &cursor), 0);
    EXPECT_EQ(cursor.state, nullptr) << "closed on the client side all the same";
    EXPECT_EQ(Message(), text);
    // The record carries rcode 22, while the 16 belongs to the message text. The empty msgid is
    // also why Message() is the text without a first line.
    EXPECT_EQ(Traced(), (std::vector<std::pair<unsigned, std::string>>{
                            {20014, std::string("CQDEDNewDBAP::NewDBIOR_CLSITB line=340 fault.l_rc=22,msgid=,"
                                                "msgtext=") +
                                        text}}));
}

} // namespace
} // namespace lumd::testing
