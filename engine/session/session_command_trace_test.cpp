// The trace records of the server commands, with the API trace file of all types on: each engine-base
// call between a CALL and an END record of function id 0, the session column 0, hidden values as "xxx".
// The trace settings are read once per process, so each case runs in a process of its own.
#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "command_test_support.h"
#include "session/apitrace.h"

namespace lumd::testing {
namespace {

struct Record {
    std::string function, session, message;
};

// Splits each line at its tabs and keeps columns 4, 5 and 7, counted from 0. The heading line and
// lines that do not split into exactly nine columns are skipped. A file that cannot be opened
// gives an empty list, which the count check in the test then reports.
std::vector<Record> TraceFile(const std::string& path) {
    std::vector<Record> out;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) {
        std::vector<std::string> fields;
        std::stringstream split(line);
        for (std::string field; std::getline(split, field, '\t');)
            fields.push_back(field);
        if (fields.size() == 9 && fields[0] != "INDEX")
            out.push_back({fields[4], fields[5], fields[7]});
    }
    return out;
}

class SessionCommandTraceTest : public CommandSessionTest {
protected:
    // The variables are set in the constructor because it runs before SetUp and the test body, so
    // they are in place before a session opens and the trace settings are read.
    SessionCommandTraceTest() {
        env_.Set("QD_KESTAPITRACE_DUMP", "YES");
        env_.Set("QD_KESTAPITRACE_FILE", dir_.Path("api.tsv"));
        env_.Set("QD_KESTAPITRACE_TYPE", std::nullopt);
    }
};

// Three calls must leave four pairs of records: the first ExecuteCommand makes two engine-base
// calls, EXCCMDX for the drop and EXCCMDN for the command, and the other two calls make one each.
TEST_F(SessionCommandTraceTest, CommandRecords) {
    OpenRoad("[command create]\nfunc = 0x302\nbody = CREATE TABLE S1.T1\nvalue1 = 3\n"
             "[command broken]\nfunc = 0x302\nbody = BROKEN\nstatus = 12\nmsgid = LUM99005E\nmsgtext = broken\n");
    long value = 0;
    ASSERT_EQ(session_->ExecuteCommand("CREATE TABLE S1.T1", &value, "S1", "T1"), 0u);
    ASSERT_EQ(session_->ExecuteCommand("BROKEN", &value, "", ""), 99u);
    ASSERT_EQ(session_->SendCommand("CREATE TABLE S1.T1", "", ""), 0u);
    char cv[32];
    // The context appears in the records as the hexadecimal text of KestTracePointer's value, so
    // the expected text is built the same way.
    std::snprintf(cv, sizeof cv, "%" PRIxPTR, KestTracePointer(session_->GetCVT()));
    const std::string context(cv);

    std::vector<std::string> commands;
    for (const Record& r : TraceFile(dir_.Path("api.tsv"))) {
        // Opening the session can leave records of other engine-base calls; only those of the
        // command calls are compared.
        if (r.message.find("EXCCMD") == std::string::npos && r.message.find("SENDCMD") == std::string::npos)
            continue;
        EXPECT_EQ(r.function, "0") << r.message;
        EXPECT_EQ(r.session, "0") << r.message;
        commands.push_back(r.message);
    }
    // An assertion rather than an expectation, because the fixed indexes below need all eight
    // records.
    ASSERT_EQ(commands.size(), 8u);
    // The number after the text is its length: 16 for DROP TABLE S1.T1, 18 for CREATE TABLE S1.T1
    // and 6 for BROKEN.
    EXPECT_EQ(commands[0], "CALL EXCCMDX(" + context + ",xxx,DROP TABLE S1.T1,16,xxx,xxx,xxx,xxx)");
    EXPECT_EQ(commands[1], "END EXCCMDX return(xxx,0,xxx,xxx,xxx,xxx,xxx,xxx)");
    EXPECT_EQ(commands[2], "CALL EXCCMDN(" + context + ",xxx,CREATE TABLE S1.T1,18,xxx,xxx,xxx,xxx,xxx)");
    EXPECT_EQ(commands[3], "END EXCCMDN(xxx,0,xxx,xxx,xxx,xxx,xxx,xxx,xxx)");
    EXPECT_EQ(commands[4], "CALL EXCCMDN(" + context + ",xxx,BROKEN,6,xxx,xxx,xxx,xxx,xxx)");
    // The second value is the server's own status, 12, as the rule sets it, not the 99 that
    // ExecuteCommand makes of it for the caller.
    EXPECT_EQ(commands[5], "END EXCCMDN(xxx,12,xxx,xxx,xxx,xxx,xxx,xxx,xxx)");
    EXPECT_EQ(commands[6], "CALL SENDCMD(" + context + ",xxx,CREATE TABLE S1.T1,xxx,xxx,xxx)");
    // Only the start and the end are compared, which leaves the value after the second xxx open.
    // The status must be 0 and the last two values empty.
    EXPECT_EQ(commands[7].rfind("END SENDCMD return(xxx,0,xxx,", 0), 0u) << commands[7];
    EXPECT_TRUE(commands[7].ends_with(",xxx,,)")) << commands[7];
}

} // namespace
} // namespace lumd::testing
