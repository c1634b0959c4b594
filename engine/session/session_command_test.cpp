// Synchronous server commands with the drop of their work table, the check of the names the drop is
// composed from, and the server data segments, over loopback against the peer.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "command_test_support.h"
#include "segment_allocator.h"

namespace lumd::testing {
namespace {

// A rule's value1 comes back through ExecuteCommand's return value and its value3 through
// GetInRecNumber, so the work rule yields 7 and 1234. The gone rule answers a drop, func 0x301,
// the others a command, func 0x302. The silent rule fails with the same status as the refused one
// but carries no message, which turns the result from 99 into 24. The select rule matches by
// prefix, so it serves a SELECT on whatever table name follows.
const char kCommandRules[] = R"([command work]
func = 0x302
body = CREATE TABLE S1.T1 AS SELECT 1
value1 = 7
value2 = 9
value3 = 1234
[command gone]
func = 0x301
body = DROP TABLE S1.GONE
status = 12
msgid = LUM99001E
msgtext = no such table
[command refused]
func = 0x302
body = REFUSED
status = 12
msgid = LUM99002E
msgtext = the server refused
[command silent]
func = 0x302
body = SILENT
status = 12
[command select]
func = 0x302
prefix = SELECT
value1 = 1
)";

class SessionCommandTest : public CommandSessionTest {};

// Each row checks one call from both ends: the commands the peer logged, and the result, values
// and message the caller got. A drop is expected only when schema and table are both given; an
// empty or null schema or an empty table leaves the command alone on the wire.
TEST_F(SessionCommandTest, ExecuteCommandDropsTheWorkTableFirst) {
    OpenRoad(kCommandRules);
    struct Case {
        const char* command;
        const char* schema;
        const char* table;
        const char* before; // the buffer's message before the call
        unsigned result;
        // Only the commands this one call puts on the wire, in order, with the drop before the
        // command.
        Lines commands;
        long returnValue;
        int32_t records;
        const char* message; // the buffer after the call
    } const cases[] = {
        {"CREATE TABLE S1.T1 AS SELECT 1", "S1", "T1", "", 0,
         {"0x301 DROP TABLE S1.T1", "0x302 CREATE TABLE S1.T1 AS SELECT 1"}, 7, 1234, ""},
        {"CREATE TABLE S1.T1 AS SELECT 1", "S1", "", "", 0, {"0x302 CREATE TABLE S1.T1 AS SELECT 1"}, 7, 1234, ""},
        {"CREATE TABLE S1.T1 AS SELECT 1", nullptr, "T1", "", 0, {"0x302 CREATE TABLE S1.T1 AS SELECT 1"}, 7, 1234,
         ""},
        // The table is not there yet: the failed drop's message is not registered.
        {"CREATE TABLE S1.T1 AS SELECT 1", "S1", "GONE", "", 0,
         {"0x301 DROP TABLE S1.GONE", "0x302 CREATE TABLE S1.T1 AS SELECT 1"}, 7, 1234, ""},
        {"REFUSED", "", "", "", 99, {"0x302 REFUSED"}, 0, 0, "LUM99002E\nthe server refused"},
        {"SILENT", "", "", "earlier", 24, {"0x302 SILENT"}, 0, 0, "earlier"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.command) + " " + (c.schema ? c.schema : "(null)") + "." + c.table);
        // The buffer keeps the first message it is given, so it has to be emptied before the row's
        // own starting text can go in. Without this the REFUSED message would still be there in
        // the SILENT row.
        session_->ClearServerMessage();
        session_->SetServerMessage(c.before);
        const Lines before = Commands();
        // Starting at -1 shows that a failing command writes the value as well: the REFUSED and
        // SILENT rows expect 0, not -1.
        long value = -1;
        EXPECT_EQ(session_->ExecuteCommand(c.command, &value, c.schema, c.table), c.result);
        const Lines all = Commands();
        // The peer's log grows over the whole test, so the entries present before the call are
        // skipped. The second row starts with two logged commands and compares only the third.
        EXPECT_EQ(Lines(all.begin() + static_cast<long>(before.size()), all.end()), c.commands);
        EXPECT_EQ(value, c.returnValue);
        EXPECT_EQ(session_->GetInRecNumber(), c.records);
        EXPECT_STREQ(session_->GetServerMessage(), c.message);
    }
}

// A bad name in either place must stop the whole call with 24 before the drop or the command is
// sent, on the synchronous and the asynchronous road alike. Names that pass must reach the peer
// byte for byte, Shift_JIS included.
TEST_F(SessionCommandTest, TheDropRunsOnlyForNamesShapedLikeIdentifiers) {
    OpenRoad(kCommandRules);
    struct Case {
        std::string schema;
        std::string table;
        bool runs;
    } const cases[] = {
        {"S1", "T1; X", false},
        {"S1", "T 1", false},
        {"S1", "a'b", false},
        {"S1", "x--y", false},
        {"S1", "a\"b", false},
        {"S1", "a/*b", false},
        {"S1", "a.b", false},
        {"S1", "f(x)", false},
        {"S1", "a,b", false},
        {"S1", "a\tb", false},
        {"S1;", "T1", false},
        {"S\x83", "T1", false},                                // a lead byte without its trail byte
        {"S1", "x-y/z", true},                                 // one '-' and a '/' alone are no comment
        {"\x83\x65\x83\x58\x83\x67\x95\x5c", "T1", true},      // Shift_JIS, a trail byte 0x5C among them
        {"WORK_1$", "\xb1\xb2", true},                         // half-width katakana are single bytes
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.schema + "." + c.table);
        const size_t before = Blocks();
        // The table name also becomes part of the command, which the prefix rule still answers
        // with success. A result of 24 can therefore only come from the name check, not from a
        // missing rule.
        const std::string command = "SELECT 1 FROM " + c.table;
        long value = -1;
        EXPECT_EQ(session_->ExecuteCommand(command.c_str(), &value, c.schema.c_str(), c.table.c_str()),
                  c.runs ? 0u : 24u);
        if (!c.runs) {
            EXPECT_EQ(Blocks(), before) << "nothing on the wire";
            EXPECT_EQ(session_->SendCommand(command.c_str(), c.schema.c_str(), c.table.c_str()), 24u);
            EXPECT_EQ(Blocks(), before) << "nothing on the wire";
            // SendCommand sets this word before it calls the connection and clears it afterwards
            // on every result, so a refusal must not leave it at 1.
            EXPECT_EQ(session_->GetExecStatePtr()->sending.load(), 0);
            continue;
        }
        const Lines all = Commands();
        // Guards the index below: with fewer than two entries, size() - 2 would wrap around.
        ASSERT_GE(all.size(), 2u);
        EXPECT_EQ(all[all.size() - 2], "0x301 DROP TABLE " + c.schema + "." + c.table);
        EXPECT_EQ(all.back(), "0x302 " + command);
    }
    EXPECT_STREQ(session_->GetServerMessage(), "") << "a refusal registers no message";
}

// The segment rules: LUMWHER2 in three blocks, one the server answers with code 16, and deletions
// answered with 16 (KEEP) and by a server without deletion (OLDSRV).
const char kSegmentRules[] = R"([segment LUMWHER2]
data = SHOP = 'S01' AND ITEM = 'I0001'
blocks = 3
[segment BROKEN]
code = 16
[answer keep]
func = 0x8003
match = 32 KEEP
block = 36
u32 = 32 16
[answer oldserver]
func = 0x8003
match = 32 OLDSRV
block = 36
u32 = 8 0xffffffff
[answer closing]
func = 0x8000
match = 32 CLOSING
close = before
)";

// Number of segments the client context holds at the moment, or 0 when its allocator pointer is
// null. The test compares it with an earlier reading, so segments that exist from the logon do not
// matter.
uint64_t LiveSegmentsOf(PUMCVT* cv) {
    return cv->context->allocator ? cv->context->allocator->LiveSegments() : 0;
}

// Follows a segment through fetch and free on the session, then takes the result codes from a
// connection directly, and ends with the server closing. The live-segment count is checked along
// the way, so a client copy that stays behind shows up.
TEST_F(SessionCommandTest, ServerDataSegments) {
    OpenRoad(kSegmentRules);
    const std::string data = "SHOP = 'S01' AND ITEM = 'I0001'";
    const uint64_t live = LiveSegmentsOf(Cvt());
    long length = -1;
    char* address = nullptr;
    EXPECT_EQ(session_->GetSegment("LUMWHER2", &length, &address), 1);
    EXPECT_EQ(length, static_cast<long>(data.size()));
    ASSERT_NE(address, nullptr);
    EXPECT_EQ(std::string(address, static_cast<size_t>(length)), data) << "three blocks, one client segment";
    EXPECT_EQ(LiveSegmentsOf(Cvt()), live + 1);

    session_->FreeSegment("LUMWHER2", address);
    EXPECT_EQ(LiveSegmentsOf(Cvt()), live) << "the client copy is freed";
    // Collects the names in the deletion requests, func 0x8003, that the peer has logged. The name
    // starts at byte 32 and strlen stops at its first zero byte, so whatever follows the name in
    // the block is left out.
    const auto deletions = [&] {
        Lines names;
        for (const auto& r : peer_->log().Of(serverpeer::RecordKind::kBlock))
            if (r.func == 0x8003)
                names.push_back(r.bytes.substr(32, std::strlen(r.bytes.c_str() + 32)));
        return names;
    };
    EXPECT_EQ(deletions(), (Lines{"LUMWHER2"}));

    // The connection's own codes, on a connection of the open session.
    CQDEDBServer connection;
    // The connection works through the session's client context. It borrows the open session,
    // whose message buffer also receives its failures.
    connection.SetSession(session_.get());
    struct Case {
        const char* name;
        int getResult;
        // A segment the server does not hold is no failure: both calls give 1, the fetch with
        // length 0 and a null address. Code 16 makes the fetch (BROKEN) or the deletion (KEEP)
        // return 0, while a server without deletion still counts as 1.
        int freeResult;
    } const cases[] = {
        {"LUMWHER2", 1, 1}, // deleted above: the server no longer holds it (4)
        {"NOSUCH", 1, 1},
        {"BROKEN", 0, 1},
        {"KEEP", 1, 0},
        {"OLDSRV", 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        length = -1;
        // A non-null start value, so the null check below proves that GetSegment cleared the
        // pointer. FreeSegment then gets null and has only the server's side to delete.
        address = reinterpret_cast<char*>(&length);
        EXPECT_EQ(connection.GetSegment(c.name, &length, &address), c.getResult);
        EXPECT_EQ(length, 0);
        EXPECT_EQ(address, nullptr);
        EXPECT_EQ(connection.FreeSegment(c.name, address), c.freeResult);
    }
    EXPECT_EQ(LiveSegmentsOf(Cvt()), live);
    EXPECT_STREQ(session_->GetServerMessage(), "") << "the peer's codes carry no message";

    // A transfer that fails carries the engine base's message.
    length = -1;
    // Kept for the end of the test because the rule closes the connection: afterwards even the
    // deletion of ANY, which has no rule, fails with 0.
    EXPECT_EQ(session_->GetSegment("CLOSING", &length, &address), 0);
    EXPECT_EQ(length, 0);
    EXPECT_NE(std::string(session_->GetServerMessage()), "");
    // Without this the text of the failed fetch would remain and satisfy the message check after
    // FreeSegment by itself.
    session_->ClearServerMessage();
    EXPECT_EQ(connection.FreeSegment("ANY", nullptr), 0);
    EXPECT_NE(std::string(session_->GetServerMessage()), "");
    EXPECT_EQ(LiveSegmentsOf(Cvt()), live);
}

} // namespace
} // namespace lumd::testing
