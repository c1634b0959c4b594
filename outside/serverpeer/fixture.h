// The fixture file: everything the peer answers, as line-based text.
//
//   # comment                           blank lines and lines starting with # are skipped
//   [server]   version, old_server, scramble_key, address_mode, address_text, shuffle, screen_pause_ms,
//              ayt_joins_next, screen_joins_next, charset, unmatched, failure_screen, force_screen, reprompt_ms, ayt_bytes,
//              ayt_timeout_ms, data_only, telnet, log_packets, refuse_env, segment_missing_code,
//              appkind_code/msgid/text/notice, force_kill_state, withhold_request = N (the N-th request of the peer's
//              life, counted from 1 over every data connection, end-of-session blocks aside, gets no answer; the
//              connection stays open), late_request = N MS (the N-th request is answered MS milliseconds late)
//   [account]  user, password
//   [env]      NAME = value                 (answers of the environment-value request)
//   [answer NAME]   func, op, sub, match = OFF VALUE, repeat = last|cycle|none, then
//                   per step: block = LENGTH, u8/u16/u32/i16/i32 = OFF NUMBER, text = OFF VALUE,
//                   ftext = OFF WIDTH VALUE, hex = OFF BYTES, file = OFF PATH, delay_ms, no_answer,
//                   close = before|middle|after, write_pieces, packet_pause_ms, one_send, bad_header,
//                   hold (the answer waits for ServerPeer::Release(rule name)), hold_timeout_ms,
//                   echo (the answer is the request's own blocks, every block of its chain, as received)
//                   A request of several blocks is matched on its first block.
//                   contains = VALUE (the first block holds these bytes somewhere; repeatable)
//   [dbtable NAME]  a result table of the database-I/O service (FUNC_ID 0x77771111): database, table,
//                   select (bytes the SELECT text must contain), state (CHKDB), cursor, record_count,
//                   column = TYPE, LENGTH, PRECISION, SCALE (repeatable, in order),
//                   row = VALUE, VALUE, ... (one hex value per column, or null; repeatable),
//                   values = VALUE, VALUE, ... (a row of typed values, read by each column's type as
//                   EncodeDbValue of database_io.h says, or null; repeatable),
//                   generate = COUNT, VALUE, VALUE, ... (COUNT rows of typed values, "{n}" in a value
//                   standing for the row's number from 1 among them; repeatable, in order with the rows),
//                   hold_batch = N (the N-th read answer of a cursor waits for an attention key after
//                   the cursor's open, ServerPeer::Release(NAME), or hold_timeout_ms: 30000 unless given),
//                   batch (records per read answer), block_records (records per block),
//                   fault = empty_first_batch | no_end | record_past_block | count_past_block |
//                           truncate FUNCTION LENGTH (repeatable)
//   [command NAME]  func, body | prefix | wildcard = VALUE, status, detail, value1..3, msgid, msgtext,
//                   delay_ms, hold, hold_timeout_ms, cancel_status, cancel_detail
//   [segment NAME]  data, blocks, code, made_by = COMMAND (the [command] rule whose command makes the
//                   segment: it is absent until that command is answered with status 0 and made anew by
//                   each such answer; without made_by it is there from the start of each data connection)
//   [user]     code, msgid, msgtext, id, name, comment, group = ID, NAME, COMMENT (repeatable)
//   [userlist] code, msgid, msgtext, per_block, user = TYPE, LIN_ID, NAME, COMMENT (repeatable)
//   [script]   TRIGGER ACTION [ARGUMENT]   (no '='; see ScriptEntry)
//   [gateway]  first_bytes_ms, quiet_ms, data_timeout_ms,
//              fault = COMMAND|* http N | short_head | short_data | status N | delay MS  [count N]
//
// A VALUE is plain ASCII up to the end of the line (trimmed), "quoted" with the escapes \n \r \t \0
// \\ \" \xHH, or hex: followed by bytes in hex (Japanese texts as their Shift_JIS bytes). Numbers
// are decimal or 0x hexadecimal. Errors name the line: "fixture line 12: unknown key 'x'".
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace serverpeer {

struct FieldWrite {
    size_t offset = 0;
    std::string bytes; // the bytes to place (numbers already encoded little endian)
};

struct BlockSpec {
    uint32_t length = 32;
    std::vector<FieldWrite> writes;
};

struct AnswerStep {
    enum Close { kNoClose, kCloseBefore, kCloseMiddle, kCloseAfter };
    std::vector<BlockSpec> blocks; // empty: one bare 32-byte block
    bool no_answer = false;
    int delay_ms = 0;
    Close close = kNoClose;
    int write_pieces = 0;    // > 0: send the answer in pieces of this many bytes
    int packet_pause_ms = 0; // pause between packets
    bool one_send = false;   // all packets in one send
    bool bad_header = false; // the first packet announces 0 data bytes
    bool hold = false;       // wait for ServerPeer::Release(rule) (or the time-out) before answering
    int hold_timeout_ms = 30000;
    bool echo = false; // answer with the request's own blocks (its whole chain)
};

struct AnswerRule {
    std::string name;
    int line = 0;
    uint32_t func = 0;
    std::optional<uint16_t> op;  // u16 at 32
    std::optional<uint16_t> sub; // u16 at 34
    std::vector<FieldWrite> patterns;
    std::vector<std::string> contains; // byte strings the first block must hold somewhere
    enum Repeat { kRepeatLast, kCycle, kNoRepeat } repeat = kRepeatLast;
    std::vector<AnswerStep> steps;
};

// One column of a [dbtable]: the server's data type, the value's length in the record, its digits.
struct DbColumn {
    int16_t type = 0;
    int32_t length = 0;
    int16_t precision = 0, scale = 0;
};

// A result table the database-I/O service answers from. A request picks the first table whose
// database (and, for the table check, table) name equals the request's, and whose `select` bytes the
// request's SELECT text contains (empty: any).
struct DbTable {
    std::string name;
    int line = 0;
    std::string database, table, select;
    uint32_t state = 256;
    uint32_t cursor = 0;                 // 0: the peer numbers its cursors
    std::optional<int32_t> record_count; // the open answer's count (default: the rows)
    std::vector<DbColumn> columns;
    std::vector<std::vector<std::optional<std::string>>> rows; // per column: the value, or null
    uint32_t batch = 0;                                        // records per read answer (0: all that remain)
    uint32_t block_records = 0;            // records per block of a read answer (0: the whole batch)
    bool empty_first_batch = false;        // the first read answer holds no record and no end flag
    bool no_end = false;                   // the end flag is never set
    bool record_past_block = false;        // every read answer's last block ends inside its last record
    bool count_past_block = false;         // every read answer's first block counts one record more than it holds
    std::map<uint32_t, uint32_t> truncate; // function code -> the length its answers are cut to
    uint32_t hold_batch = 0;               // 0: no read answer waits for the attention key
    int hold_timeout_ms = 30000;
};

struct CommandRule {
    std::string name;
    int line = 0;
    std::optional<uint32_t> func; // 0x301 or 0x302; unset matches both
    enum Match { kExact, kPrefix, kWildcard } match = kExact;
    std::string pattern;
    uint16_t status = 0, detail = 0;
    int32_t value1 = 0, value2 = 0, value3 = 0;
    std::string msgid, msgtext;
    int delay_ms = 0;
    bool hold = false; // hold the answer until the attention key or the time-out
    int hold_timeout_ms = 10000;
    uint16_t cancel_status = 8, cancel_detail = 0;
};

// A named data segment of the server. A server keeps its segments per session, so each data
// connection starts with the segments that no command makes and gets the others from the commands
// that make them; a deletion takes the segment from that connection only.
struct Segment {
    std::string data;
    int blocks = 1;
    uint32_t code = 0;
    std::string made_by; // the [command] rule whose command makes it; empty: there from the start
};

struct AccountRecord {
    int32_t id = 0;
    std::string name, comment;
};

struct UserListEntry {
    uint32_t type = 0, lin_id = 0;
    std::string name, comment;
};

// One scripted key-channel action. Triggers: "connect" (before the user prompt), "user" (before the
// password prompt), "logon" (after the data port was announced), "at:MS" (MS after the logon),
// "after:FUNC_ID" (after the answer to such a request), "now" (in-process, at once).
// Actions: ayt, screen VALUE, notice VALUE, idle-warning, idle-kill, delay MS, close-key, close-data.
struct ScriptEntry {
    std::string trigger;
    std::string action;
    std::string argument; // decoded VALUE or number text
    int line = 0;
};

// A fault the gateway answers with instead of carrying out a command (delay alone still carries
// it out). command "" matches every command; count is how many POSTs it spoils.
struct GatewayFault {
    std::string command;
    int http_status = 0;     // answer with this HTTP status and no body
    bool short_head = false; // HTTP 200 with only 20 body bytes
    bool short_data = false; // the head announces more data than follow
    uint32_t status = 0;     // a gateway status in the head (31001..31009, 0xFFFFFFFF)
    int delay_ms = 0;        // wait before answering
    int count = 1;
};

struct GatewayTimings {
    int first_bytes_ms = 5000; // longest wait for the first bytes of a key-channel reply
    int quiet_ms = 60;         // a reply is complete after this much silence
    int data_timeout_ms = 30000;
};

struct ServerSettings {
    uint32_t version = 0x00080000;
    bool old_server = false; // version and segment deletion answer with FUNC_ID 0xFFFFFFFF
    std::string scramble_key;
    int address_mode = 0; // 0 none, 1 the server's address, 2 an address error text
    std::string address_text;
    enum Shuffle { kAccept, kRefuse, kClose } shuffle = kAccept;
    int screen_pause_ms = 100;
    bool ayt_joins_next = false;    // an are-you-there screen and the next screen go out in one send
    bool screen_joins_next = false; // a scripted `screen` and the next screen go out in one send
    uint16_t charset = 31;
    enum Unmatched { kBare, kNone, kCloseData } unmatched = kBare;
    std::string failure_screen = "CV2700:";
    std::optional<std::string> force_screen; // sent after the password instead of the data port
    int reprompt_ms = -1; // >= 0: every password is answered, this long after it, by a new password prompt
    std::string ayt_bytes = std::string("\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0B\x0C", 11);
    int ayt_timeout_ms = 2000;
    bool data_only = false;
    bool log_packets = false;         // log every client packet's data as it came (RecordKind::kPacket)
    bool telnet = false;              // terminal mode on the key channel (always so on port 23)
    std::set<std::string> refuse_env; // names whose request closes the data channel
    uint32_t segment_missing_code = 4;
    uint32_t appkind_code = 0;
    std::string appkind_msgid, appkind_text, appkind_notice;
    uint32_t force_kill_state = 0;
    uint64_t withhold_request = 0; // 0: none
    uint64_t late_request = 0;     // 0: none
    int late_ms = 0;
};

struct Fixture {
    ServerSettings server;
    std::string user, password;
    std::map<std::string, std::string> env;
    std::vector<AnswerRule> answers;
    std::vector<DbTable> dbtables;
    std::vector<CommandRule> commands;
    std::map<std::string, Segment> segments;
    uint32_t user_code = 0;
    std::string user_msgid, user_msgtext;
    AccountRecord user_record;
    std::vector<AccountRecord> groups;
    uint32_t userlist_code = 0;
    std::string userlist_msgid, userlist_msgtext;
    int userlist_per_block = 10;
    std::vector<UserListEntry> userlist;
    std::vector<ScriptEntry> script;
    GatewayTimings gateway;
    std::vector<GatewayFault> gateway_faults;
};

// Parses fixture text; `base_dir` resolves relative "file" paths. false with "fixture line N: ..."
bool ParseFixture(std::string_view text, const std::string& base_dir, Fixture* out, std::string* error);
bool LoadFixture(const std::string& path, Fixture* out, std::string* error);
// Script lines alone (the program's --script file), appended to out->script.
bool ParseScript(std::string_view text, Fixture* out, std::string* error);

// VALUE syntax of the fixture (plain, "quoted", hex:); false on a malformed value.
bool ParseValue(std::string_view text, std::string* out);

// Exact, prefix or simple-wildcard match of a command body ('*' any run, '?' one byte).
bool CommandMatches(const CommandRule& rule, std::string_view body);

} // namespace serverpeer
