/*
 * Turns fixture text, or a bare script, into the settings, rules, tables and script entries of a
 * Fixture that the caller owns. A Parser walks the text line by line: a [section] header selects
 * the section and may start a new rule, and the lines after it go to the method for that section,
 * which fills the newest rule. The order of lines therefore matters, for instance columns before
 * rows and a block before its fields. Checks that need the whole text run after the last line. The
 * first error stops the parse and leaves what was already read in the Fixture.
 */
#include "fixture.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "byte_order.h"
#include "database_io.h"
#include "password_scramble.h"

namespace serverpeer {

namespace {

// The result is a view into the caller's text, so it lives no longer than that text. Dropping '\r'
// lets files with CRLF line ends parse like the others.
std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Pairs up hex digits, with high holding the first digit of a pair until the second arrives.
// Blanks are skipped even inside a pair, so "8 1 40" gives 81 40. Empty text succeeds with no
// bytes; after a failure out may hold the bytes read so far.
bool ParseHexBytes(std::string_view s, std::string* out) {
    out->clear();
    int high = -1;
    for (char c : s) {
        if (c == ' ' || c == '\t')
            continue;
        int d = HexDigit(c);
        if (d < 0)
            return false;
        if (high < 0) {
            high = d;
        } else {
            out->push_back(static_cast<char>(high * 16 + d));
            high = -1;
        }
    }
    // A digit still waiting for its partner means an odd number of digits, which is refused.
    return high < 0;
}

// Reads decimal or 0x hex with an optional minus in front, so "-0x10" is -16. The magnitude may
// not pass 0xFFFFFFFF; narrower limits are left to Parser::Num. On failure out is not touched.
bool ParseNumber(std::string_view s, int64_t* out) {
    s = Trim(s);
    bool negative = !s.empty() && s.front() == '-';
    if (negative)
        s.remove_prefix(1);
    int base = 10;
    if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        base = 16;
        s.remove_prefix(2);
    }
    uint64_t v = 0;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v, base);
    // from_chars stops at the first character it cannot use, so comparing p with the end is what
    // refuses "12z". It takes no sign for an unsigned type, which also refuses "+5" and "--5".
    if (s.empty() || ec != std::errc() || p != s.data() + s.size() || v > 0xFFFFFFFFull)
        return false;
    *out = negative ? -static_cast<int64_t>(v) : static_cast<int64_t>(v);
    return true;
}

bool ParseBool(std::string_view s, bool* out) {
    s = Trim(s);
    if (s == "yes" || s == "true" || s == "1")
        return *out = true, true;
    // The comma operator keeps the parsed value apart from the result: here false is stored while
    // true reports success.
    if (s == "no" || s == "false" || s == "0")
        return *out = false, true;
    return false;
}

// Splits off the first blank-separated word.
std::string_view TakeWord(std::string_view* s) {
    *s = Trim(*s);
    size_t end = s->find_first_of(" \t");
    std::string_view w = s->substr(0, end);
    // remove_prefix with more than the view's size is undefined, so npos, meaning the word runs to
    // the end, is replaced by the size.
    s->remove_prefix(end == std::string_view::npos ? s->size() : end);
    *s = Trim(*s);
    return w;
}

// Gives at least one part: an empty text yields one empty part, and "a," yields "a" and an empty
// one. Callers rely on this when they compare the number of parts with the number of fields.
// Quotes have no meaning here.
std::vector<std::string> SplitCommas(std::string_view s) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        size_t comma = s.find(',', start);
        // For the last part comma is npos, so the count is huge and substr cuts it to the end of
        // the text.
        parts.emplace_back(Trim(s.substr(start, comma - start)));
        if (comma == std::string_view::npos)
            break;
        start = comma + 1;
    }
    return parts;
}

// As SplitCommas, but a comma inside a "quoted" part (escapes included) does not split.
std::vector<std::string> SplitCommasOutsideQuotes(std::string_view s) {
    std::vector<std::string> parts;
    size_t start = 0;
    bool quoted = false;
    // The loop runs one step past the last character so that the final part is stored by the same
    // branch as the others. Quotes and escapes stay in the parts, to be decoded later.
    for (size_t i = 0; i <= s.size(); ++i) {
        // The character after a backslash is skipped, so an escaped quote does not end the quoted
        // stretch.
        if (i < s.size() && quoted && s[i] == '\\') {
            ++i;
            continue;
        }
        if (i < s.size() && s[i] == '"')
            quoted = !quoted;
        if (i == s.size() || (!quoted && s[i] == ',')) {
            parts.emplace_back(Trim(s.substr(start, i - start)));
            start = i + 1;
        }
    }
    return parts;
}

// Holds the state of one parse: the current section, the line number and the first error. The
// Fixture is borrowed and must outlive the parser. The methods for single lines return false after
// Fail has set error_, which Run then hands to the caller.
class Parser {
public:
    Parser(const std::string& base_dir, Fixture* f) : base_dir_(base_dir), f_(f) {}
    bool Run(std::string_view text, bool script_only, std::string* error);

private:
    // Returns false so that callers can write "return Fail(...)" or "condition || Fail(...)".
    bool Fail(const std::string& what) {
        error_ = "fixture line " + std::to_string(line_) + ": " + what;
        return false;
    }
    bool Line(std::string_view line);
    bool Setting(std::string_view key, std::string_view value);
    bool Server(std::string_view key, std::string_view value);
    bool Answer(std::string_view key, std::string_view value);
    bool Command(std::string_view key, std::string_view value);
    bool DbTableSetting(std::string_view key, std::string_view value);
    bool Script(std::string_view line);
    bool GatewayFaultLine(std::string_view value);
    // Writes out even when the number is out of range, so callers parse into a local and store it
    // after success. That is the "Num(...) && (field = ..., true)" pattern: the narrowing cast
    // runs after the range check, and the trailing true keeps a stored 0 from looking like a
    // failure.
    bool Num(std::string_view v, int64_t lo, int64_t hi, int64_t* out) {
        if (!ParseNumber(v, out))
            return Fail("bad number '" + std::string(Trim(v)) + "'");
        if (*out < lo || *out > hi)
            return Fail("number out of range '" + std::string(Trim(v)) + "'");
        return true;
    }
    // ParseValue clears the target first, so repeating a key replaces the earlier value instead of
    // adding to it.
    bool Val(std::string_view v, std::string* out) {
        if (!ParseValue(v, out))
            return Fail("bad value '" + std::string(Trim(v)) + "'");
        return true;
    }
    bool Flag(std::string_view v, bool* out) {
        if (!ParseBool(v, out))
            return Fail("expected yes or no, got '" + std::string(Trim(v)) + "'");
        return true;
    }
    // Lets field lines appear without a "block" line by adding a default block to the step. It
    // needs an answer with at least one step, which the [answer] header creates.
    BlockSpec& CurrentBlock() {
        AnswerStep& step = f_->answers.back().steps.back();
        if (step.blocks.empty())
            step.blocks.emplace_back();
        return step.blocks.back();
    }

    std::string base_dir_;
    Fixture* f_;
    // Counts from 1, because Run raises it before handing over the line.
    int line_ = 0;
    // Stays empty until the first header, which is how Line recognises a setting outside a
    // section.
    std::string section_;
    // Segments live in a map and have no "last added" entry, so the name is kept to find the
    // current one again.
    std::string segment_name_;
    std::string error_;
};

bool Parser::Run(std::string_view text, bool script_only, std::string* error) {
    // A bare script has no header, so its first line must already count as part of [script].
    if (script_only)
        section_ = "script";
    size_t pos = 0;
    // With "<=" an empty text, or the end after a final newline, passes through once as an empty
    // line, which Line ignores.
    while (pos <= text.size()) {
        size_t nl = text.find('\n', pos);
        std::string_view line = text.substr(pos, nl == std::string_view::npos ? std::string_view::npos : nl - pos);
        ++line_;
        if (!Line(line)) {
            *error = error_;
            return false;
        }
        if (nl == std::string_view::npos)
            break;
        pos = nl + 1;
    }
    // "func" may stand anywhere in its answer, so its absence shows only at the end. Zero is the
    // unset value, so an explicit "func = 0" is refused too. The loop covers the whole Fixture,
    // including answers it held before this parse.
    for (const auto& rule : f_->answers)
        if (rule.func == 0 && error_.empty()) {
            // Points the message at the answer's header instead of the last line of the text.
            line_ = rule.line;
            Fail("answer '" + rule.name + "' has no func");
            *error = error_;
            return false;
        }
    // A segment may name a command that is defined further down, so the link is checked after the
    // last line. An empty made_by needs no command. The message gives the segment's name and no
    // line number.
    for (const auto& [name, segment] : f_->segments) {
        if (segment.made_by.empty() ||
            std::any_of(f_->commands.begin(), f_->commands.end(),
                        [&](const CommandRule& c) { return c.name == segment.made_by; }))
            continue;
        *error = "segment '" + name + "' is made by '" + segment.made_by + "', which is no [command]";
        return false;
    }
    return true;
}

bool Parser::Line(std::string_view raw) {
    std::string_view line = Trim(raw);
    // '#' starts a comment only as the first character of a line; later in a line it belongs to
    // the value.
    if (line.empty() || line.front() == '#')
        return true;
    if (line.front() == '[') {
        if (line.back() != ']')
            return Fail("unterminated section header");
        std::string_view inner = Trim(line.substr(1, line.size() - 2));
        // The first word is the kind and the rest, blanks included, is the name: "[command a b]"
        // is a command named "a b".
        std::string_view kind = TakeWord(&inner);
        std::string name(inner);
        section_ = std::string(kind);
        if (kind == "answer") {
            // The new rule starts with one empty step, so steps.back() is valid for the first
            // setting. The values are given by position and must follow the order of AnswerRule's
            // members.
            f_->answers.push_back(AnswerRule{name, line_, 0, {}, {}, {}, {}, AnswerRule::kRepeatLast, {AnswerStep{}}});
        } else if (kind == "command") {
            CommandRule rule;
            rule.name = name;
            rule.line = line_;
            f_->commands.push_back(rule);
        } else if (kind == "dbtable") {
            DbTable table;
            table.name = name;
            table.line = line_;
            f_->dbtables.push_back(table);
        } else if (kind == "segment") {
            if (name.empty())
                return Fail("segment without a name");
            // A second header with the same name starts that segment afresh; the other named
            // sections add another entry instead.
            f_->segments[name] = Segment{};
            segment_name_ = name;
        } else if (kind != "server" && kind != "account" && kind != "env" && kind != "script" && kind != "user" &&
                   kind != "userlist" && kind != "gateway") {
            return Fail("unknown section '" + std::string(kind) + "'");
        }
        return true;
    }
    // Script lines are not key = value, and their text may contain '=', so they branch off before
    // the split.
    if (section_ == "script")
        return Script(line);
    // "then" opens the next step of the same answer; step settings after it go there, while rule
    // settings such as func still apply to the whole answer.
    if (section_ == "answer" && line == "then") {
        f_->answers.back().steps.emplace_back();
        return true;
    }
    // The first '=' divides the line, so a value may contain more of them.
    size_t eq = line.find('=');
    if (eq == std::string_view::npos)
        return Fail("expected key = value");
    std::string_view key = Trim(line.substr(0, eq));
    std::string_view value = Trim(line.substr(eq + 1));
    if (section_.empty())
        return Fail("setting outside a section");
    return Setting(key, value);
}

// Passes the larger sections on to their own methods and handles the small ones here. A key that
// no branch takes falls through to the message at the end.
bool Parser::Setting(std::string_view key, std::string_view value) {
    int64_t n = 0;
    if (section_ == "server")
        return Server(key, value);
    if (section_ == "answer")
        return Answer(key, value);
    if (section_ == "command")
        return Command(key, value);
    if (section_ == "dbtable")
        return DbTableSetting(key, value);
    if (section_ == "account") {
        if (key == "user")
            return Val(value, &f_->user);
        if (key == "password")
            return Val(value, &f_->password);
    } else if (section_ == "gateway") {
        GatewayTimings& t = f_->gateway;
        if (key == "first_bytes_ms")
            return Num(value, 0, 600000, &n) && (t.first_bytes_ms = static_cast<int>(n), true);
        if (key == "quiet_ms")
            return Num(value, 1, 60000, &n) && (t.quiet_ms = static_cast<int>(n), true);
        if (key == "data_timeout_ms")
            return Num(value, 0, 3600000, &n) && (t.data_timeout_ms = static_cast<int>(n), true);
        if (key == "fault")
            return GatewayFaultLine(value);
    } else if (section_ == "env") {
        // Any key is accepted here, since the key is itself the name of the variable.
        return Val(value, &f_->env[std::string(key)]);
    } else if (section_ == "segment") {
        Segment& s = f_->segments[segment_name_];
        if (key == "data")
            return Val(value, &s.data);
        if (key == "blocks")
            return Num(value, 1, 1000, &n) && (s.blocks = static_cast<int>(n), true);
        if (key == "code")
            return Num(value, 0, 0xFFFFFFFF, &n) && (s.code = static_cast<uint32_t>(n), true);
        if (key == "made_by")
            return Val(value, &s.made_by);
    } else if (section_ == "user" || section_ == "userlist") {
        // [user] and [userlist] share several keys, so this flag picks the target field and also
        // keeps the keys of one section out of the other.
        bool user = section_ == "user";
        if (key == "code")
            return Num(value, 0, 0xFFFFFFFF, &n) &&
                   ((user ? f_->user_code : f_->userlist_code) = static_cast<uint32_t>(n), true);
        if (key == "msgid")
            return Val(value, user ? &f_->user_msgid : &f_->userlist_msgid);
        if (key == "msgtext")
            return Val(value, user ? &f_->user_msgtext : &f_->userlist_msgtext);
        if (user && key == "id")
            return Num(value, INT32_MIN, INT32_MAX, &n) && (f_->user_record.id = static_cast<int32_t>(n), true);
        if (user && key == "name")
            return Val(value, &f_->user_record.name);
        if (user && key == "comment")
            return Val(value, &f_->user_record.comment);
        if (!user && key == "per_block")
            return Num(value, 1, 1000, &n) && (f_->userlist_per_block = static_cast<int>(n), true);
        // "group" in [user] takes three fields and "user" in [userlist] takes four. They are split
        // at plain commas and stored as written, so a field cannot contain a comma and quotes
        // would stay in it.
        if ((user && key == "group") || (!user && key == "user")) {
            auto parts = SplitCommas(value);
            if (parts.size() != (user ? 3u : 4u))
                return Fail("expected " + std::string(user ? "3" : "4") + " fields");
            int64_t a = 0, b = 0;
            // The range covers both the signed and the unsigned spelling of a 32-bit number: as a
            // group's first field, 4294967295 and -1 are stored as the same value.
            if (!Num(parts[0], INT32_MIN, 0xFFFFFFFF, &a))
                return false;
            if (user) {
                f_->groups.push_back({static_cast<int32_t>(a), parts[1], parts[2]});
            } else {
                if (!Num(parts[1], 0, 0xFFFFFFFF, &b))
                    return false;
                f_->userlist.push_back({static_cast<uint32_t>(a), static_cast<uint32_t>(b), parts[2], parts[3]});
            }
            return true;
        }
    }
    return Fail("unknown key '" + std::string(key) + "' in [" + section_ + "]");
}

bool Parser::Server(std::string_view key, std::string_view value) {
    ServerSettings& s = f_->server;
    int64_t n = 0;
    std::string text;
    if (key == "version")
        return Num(value, 0, 0xFFFFFFFF, &n) && (s.version = static_cast<uint32_t>(n), true);
    if (key == "old_server")
        return Flag(value, &s.old_server);
    if (key == "scramble_key") {
        if (!Val(value, &s.scramble_key))
            return false;
        // The key is already stored when it is checked; a bad one stops the parse through Fail.
        return IsValidScrambleKey(s.scramble_key) || Fail("scramble_key must be 31 printable characters");
    }
    if (key == "address_mode")
        return Num(value, 0, 2, &n) && (s.address_mode = static_cast<int>(n), true);
    if (key == "address_text")
        return Val(value, &s.address_text);
    if (key == "shuffle") {
        if (value == "accept")
            s.shuffle = ServerSettings::kAccept;
        else if (value == "refuse")
            s.shuffle = ServerSettings::kRefuse;
        else if (value == "close")
            s.shuffle = ServerSettings::kClose;
        else
            return Fail("shuffle must be accept, refuse or close");
        return true;
    }
    if (key == "screen_pause_ms")
        return Num(value, 0, 60000, &n) && (s.screen_pause_ms = static_cast<int>(n), true);
    if (key == "ayt_joins_next")
        return Flag(value, &s.ayt_joins_next);
    if (key == "screen_joins_next")
        return Flag(value, &s.screen_joins_next);
    if (key == "charset")
        return Num(value, 0, 0xFFFF, &n) && (s.charset = static_cast<uint16_t>(n), true);
    if (key == "unmatched") {
        if (value == "bare")
            s.unmatched = ServerSettings::kBare;
        else if (value == "none")
            s.unmatched = ServerSettings::kNone;
        else if (value == "close")
            s.unmatched = ServerSettings::kCloseData;
        else
            return Fail("unmatched must be bare, none or close");
        return true;
    }
    if (key == "failure_screen")
        return Val(value, &s.failure_screen);
    if (key == "force_screen")
        return Val(value, &text) && (s.force_screen = text, true);
    if (key == "reprompt_ms")
        return Num(value, 0, 60000, &n) && (s.reprompt_ms = static_cast<int>(n), true);
    if (key == "ayt_bytes") {
        if (!Val(value, &s.ayt_bytes))
            return false;
        // Counts decoded bytes, not characters: "hex:" with eleven digit pairs fits, and an escape
        // such as \x00 counts as one.
        return s.ayt_bytes.size() == 11 || Fail("ayt_bytes must be 11 bytes");
    }
    if (key == "ayt_timeout_ms")
        return Num(value, 0, 600000, &n) && (s.ayt_timeout_ms = static_cast<int>(n), true);
    if (key == "data_only")
        return Flag(value, &s.data_only);
    if (key == "log_packets")
        return Flag(value, &s.log_packets);
    if (key == "telnet")
        return Flag(value, &s.telnet);
    if (key == "refuse_env")
        return Val(value, &text) && (s.refuse_env.insert(text), true);
    if (key == "segment_missing_code")
        return Num(value, 0, 0xFFFFFFFF, &n) && (s.segment_missing_code = static_cast<uint32_t>(n), true);
    if (key == "appkind_code")
        return Num(value, 0, 0xFFFFFFFF, &n) && (s.appkind_code = static_cast<uint32_t>(n), true);
    if (key == "appkind_msgid")
        return Val(value, &s.appkind_msgid);
    if (key == "appkind_text")
        return Val(value, &s.appkind_text);
    if (key == "appkind_notice")
        return Val(value, &s.appkind_notice);
    if (key == "force_kill_state")
        return Num(value, 0, 0xFFFFFFFF, &n) && (s.force_kill_state = static_cast<uint32_t>(n), true);
    if (key == "withhold_request")
        return Num(value, 1, 0xFFFFFFFF, &n) && (s.withhold_request = static_cast<uint64_t>(n), true);
    if (key == "late_request") {
        // "3 500" sets late_request to 3 and late_ms to 500. The value arrives trimmed, so a blank
        // inside it is certain to be followed by something and find_first_not_of finds it. Both
        // numbers are checked before either is stored.
        const size_t blank = value.find(' ');
        int64_t ms = 0;
        if (blank == std::string_view::npos)
            return Fail("late_request must be N MS");
        return Num(value.substr(0, blank), 1, 0xFFFFFFFF, &n) &&
               Num(value.substr(value.find_first_not_of(' ', blank)), 0, 600000, &ms) &&
               (s.late_request = static_cast<uint64_t>(n), s.late_ms = static_cast<int>(ms), true);
    }
    return Fail("unknown key '" + std::string(key) + "' in [server]");
}

// func, op, sub, repeat, contains and match describe the rule as a whole; the remaining keys fill
// its latest step. The two references stay valid because new steps are added in Line, not here.
bool Parser::Answer(std::string_view key, std::string_view value) {
    AnswerRule& rule = f_->answers.back();
    AnswerStep& step = rule.steps.back();
    int64_t n = 0;
    if (key == "func")
        return Num(value, 0, 0xFFFFFFFF, &n) && (rule.func = static_cast<uint32_t>(n), true);
    if (key == "op")
        return Num(value, 0, 0xFFFF, &n) && (rule.op = static_cast<uint16_t>(n), true);
    if (key == "sub")
        return Num(value, 0, 0xFFFF, &n) && (rule.sub = static_cast<uint16_t>(n), true);
    if (key == "repeat") {
        if (value == "last")
            rule.repeat = AnswerRule::kRepeatLast;
        else if (value == "cycle")
            rule.repeat = AnswerRule::kCycle;
        else if (value == "none")
            rule.repeat = AnswerRule::kNoRepeat;
        else
            return Fail("repeat must be last, cycle or none");
        return true;
    }
    if (key == "block") {
        if (!Num(value, 32, 16 * 1024 * 1024, &n))
            return false;
        // Later field lines write into this block until the next "block" or "then".
        step.blocks.push_back(BlockSpec{static_cast<uint32_t>(n), {}});
        return true;
    }
    if (key == "delay_ms")
        return Num(value, 0, 600000, &n) && (step.delay_ms = static_cast<int>(n), true);
    if (key == "no_answer")
        return Flag(value, &step.no_answer);
    if (key == "close") {
        if (value == "before")
            step.close = AnswerStep::kCloseBefore;
        else if (value == "middle")
            step.close = AnswerStep::kCloseMiddle;
        else if (value == "after")
            step.close = AnswerStep::kCloseAfter;
        else
            return Fail("close must be before, middle or after");
        return true;
    }
    if (key == "write_pieces")
        return Num(value, 1, 1 << 20, &n) && (step.write_pieces = static_cast<int>(n), true);
    if (key == "packet_pause_ms")
        return Num(value, 0, 60000, &n) && (step.packet_pause_ms = static_cast<int>(n), true);
    if (key == "one_send")
        return Flag(value, &step.one_send);
    if (key == "bad_header")
        return Flag(value, &step.bad_header);
    if (key == "hold")
        return Flag(value, &step.hold);
    if (key == "echo")
        return Flag(value, &step.echo);
    if (key == "hold_timeout_ms")
        return Num(value, 0, 600000, &n) && (step.hold_timeout_ms = static_cast<int>(n), true);
    if (key == "contains") {
        std::string bytes;
        if (!Val(value, &bytes))
            return false;
        // An empty string occurs in any text, so it could not tell one request from another.
        if (bytes.empty())
            return Fail("contains needs bytes");
        rule.contains.push_back(std::move(bytes));
        return true;
    }

    // Offset-taking keys: "OFF rest".
    std::string_view rest = value;
    std::string_view off_text = TakeWord(&rest);
    int64_t off = 0;
    // The key is checked before the offset is parsed, so a misspelt key is reported as unknown and
    // not as a bad number.
    if (key == "match" || key == "u8" || key == "u16" || key == "u32" || key == "i16" || key == "i32" ||
        key == "text" || key == "ftext" || key == "hex" || key == "file") {
        if (!Num(off_text, 0, 16 * 1024 * 1024, &off))
            return false;
    } else {
        return Fail("unknown key '" + std::string(key) + "' in [answer]");
    }
    FieldWrite w;
    w.offset = static_cast<size_t>(off);
    // A pattern belongs to the rule, so it is not held against the length of an answer block.
    if (key == "match") {
        if (!Val(rest, &w.bytes))
            return false;
        rule.patterns.push_back(w);
        return true;
    }
    if (key == "u8" || key == "u16" || key == "u32" || key == "i16" || key == "i32") {
        size_t width = key == "u8" ? 1 : (key == "u32" || key == "i32") ? 4 : 2;
        bool is_signed = key[0] == 'i';
        // For i16 the range is -32768 to 32767, for u32 it is 0 to 4294967295. The shift must be
        // done in 64 bits, because shifting a 32-bit one by 32 is undefined.
        int64_t lo = is_signed ? -(int64_t{1} << (8 * width - 1)) : 0;
        int64_t hi = is_signed ? (int64_t{1} << (8 * width - 1)) - 1 : (int64_t{1} << (8 * width)) - 1;
        if (!Num(rest, lo, hi, &n))
            return false;
        // The mask keeps the low bytes of a negative number in two's complement: -2 as i16 becomes
        // FFFE and is written as FE FF.
        w.bytes.assign(width, '\0');
        if (width == 1)
            w.bytes[0] = static_cast<char>(n & 0xFF);
        else if (width == 2)
            PutLe16(&w.bytes, 0, static_cast<uint16_t>(n & 0xFFFF));
        else
            PutLe32(&w.bytes, 0, static_cast<uint32_t>(n & 0xFFFFFFFF));
    } else if (key == "text") {
        if (!Val(rest, &w.bytes))
            return false;
    } else if (key == "ftext") {
        int64_t width = 0;
        if (!Num(TakeWord(&rest), 1, 1 << 20, &width) || !Val(rest, &w.bytes))
            return false;
        // Makes the text exactly WIDTH bytes: "AB" with width 4 becomes 41 42 00 00, and a longer
        // text is cut without an error.
        w.bytes.resize(static_cast<size_t>(width), '\0');
    } else if (key == "hex") {
        if (!ParseHexBytes(rest, &w.bytes))
            return Fail("bad hex bytes");
    } else { // file
        // The whole file becomes the field, byte for byte. A relative path starts from base_dir_;
        // an empty one is left empty and fails to open.
        std::string path(rest);
        if (!path.empty() && path[0] != '/')
            path = base_dir_ + "/" + path;
        std::ifstream in(path, std::ios::binary);
        if (!in)
            return Fail("cannot read file '" + path + "'");
        std::ostringstream data;
        data << in.rdbuf();
        w.bytes = data.str();
    }
    BlockSpec& block = CurrentBlock();
    // A field may end exactly at the block's end, such as a u32 at offset 28 of a 32-byte block.
    // The length must be known by now, so the "block" line comes before its fields. The offset is
    // at most 16 MiB, so the sum cannot overflow.
    if (w.offset + w.bytes.size() > block.length)
        return Fail("field runs past the block's length");
    block.writes.push_back(std::move(w));
    return true;
}

bool Parser::Command(std::string_view key, std::string_view value) {
    CommandRule& c = f_->commands.back();
    int64_t n = 0;
    if (key == "func")
        return Num(value, 0x301, 0x302, &n) && (c.func = static_cast<uint32_t>(n), true);
    // The three keys share one pattern and differ in how it is compared, so a later one replaces
    // an earlier one instead of adding to it.
    if (key == "body" || key == "prefix" || key == "wildcard") {
        c.match = key == "body" ? CommandRule::kExact : key == "prefix" ? CommandRule::kPrefix : CommandRule::kWildcard;
        return Val(value, &c.pattern);
    }
    if (key == "status")
        return Num(value, 0, 0xFFFF, &n) && (c.status = static_cast<uint16_t>(n), true);
    if (key == "detail")
        return Num(value, 0, 0xFFFF, &n) && (c.detail = static_cast<uint16_t>(n), true);
    if (key == "value1")
        return Num(value, INT32_MIN, INT32_MAX, &n) && (c.value1 = static_cast<int32_t>(n), true);
    if (key == "value2")
        return Num(value, INT32_MIN, INT32_MAX, &n) && (c.value2 = static_cast<int32_t>(n), true);
    if (key == "value3")
        return Num(value, INT32_MIN, INT32_MAX, &n) && (c.value3 = static_cast<int32_t>(n), true);
    if (key == "msgid")
        return Val(value, &c.msgid);
    if (key == "msgtext")
        return Val(value, &c.msgtext);
    if (key == "delay_ms")
        return Num(value, 0, 600000, &n) && (c.delay_ms = static_cast<int>(n), true);
    if (key == "hold")
        return Flag(value, &c.hold);
    if (key == "hold_timeout_ms")
        return Num(value, 0, 600000, &n) && (c.hold_timeout_ms = static_cast<int>(n), true);
    if (key == "cancel_status")
        return Num(value, 0, 0xFFFF, &n) && (c.cancel_status = static_cast<uint16_t>(n), true);
    if (key == "cancel_detail")
        return Num(value, 0, 0xFFFF, &n) && (c.cancel_detail = static_cast<uint16_t>(n), true);
    return Fail("unknown key '" + std::string(key) + "' in [command]");
}

// Fills the table started by the latest [dbtable] header. Rows are checked and encoded against the
// columns as they are read, which is why columns must be complete before the first row.
bool Parser::DbTableSetting(std::string_view key, std::string_view value) {
    DbTable& t = f_->dbtables.back();
    int64_t n = 0;
    if (key == "database")
        return Val(value, &t.database);
    if (key == "table")
        return Val(value, &t.table);
    if (key == "select")
        return Val(value, &t.select);
    if (key == "state")
        return Num(value, 0, 0xFFFFFFFF, &n) && (t.state = static_cast<uint32_t>(n), true);
    if (key == "cursor")
        return Num(value, 1, 0xFFFFFFFF, &n) && (t.cursor = static_cast<uint32_t>(n), true);
    if (key == "record_count")
        return Num(value, INT32_MIN, INT32_MAX, &n) && (t.record_count = static_cast<int32_t>(n), true);
    if (key == "batch")
        return Num(value, 0, 1000000, &n) && (t.batch = static_cast<uint32_t>(n), true);
    if (key == "block_records")
        return Num(value, 0, 1000000, &n) && (t.block_records = static_cast<uint32_t>(n), true);
    if (key == "column") {
        const std::vector<std::string> parts = SplitCommas(value);
        if (parts.size() != 4)
            return Fail("column needs TYPE, LENGTH, PRECISION, SCALE");
        int64_t type = 0, length = 0, precision = 0, scale = 0;
        if (!Num(parts[0], -32768, 32767, &type) || !Num(parts[1], 0, 1 << 20, &length) ||
            !Num(parts[2], -32768, 32767, &precision) || !Num(parts[3], -32768, 32767, &scale))
            return false;
        // A column added now would leave the stored rows one value short, and code that walks rows
        // and columns together relies on equal counts.
        if (!t.rows.empty())
            return Fail("columns come before the rows");
        t.columns.push_back(DbColumn{static_cast<int16_t>(type), static_cast<int32_t>(length),
                                     static_cast<int16_t>(precision), static_cast<int16_t>(scale)});
        return true;
    }
    // A "row" gives the raw bytes in hex whatever the column type, while "values" and "generate"
    // encode by type. An empty part is a value of zero bytes and differs from null.
    if (key == "row") {
        const std::vector<std::string> parts = SplitCommas(value);
        if (parts.size() != t.columns.size())
            return Fail("row needs one value per column (" + std::to_string(t.columns.size()) + ")");
        std::vector<std::optional<std::string>> row;
        for (size_t i = 0; i < parts.size(); ++i) {
            if (parts[i] == "null") {
                row.emplace_back();
                continue;
            }
            std::string bytes;
            if (!ParseHexBytes(parts[i], &bytes))
                return Fail("row values are hex bytes or null");
            // Shorter values are accepted and stored as they are. The cast is harmless because a
            // column's length is limited to 0 or more.
            if (bytes.size() > static_cast<size_t>(t.columns[i].length))
                return Fail("a row value is longer than its column");
            row.emplace_back(std::move(bytes));
        }
        t.rows.push_back(std::move(row));
        return true;
    }
    if (key == "values" || key == "generate") {
        // Quotes are still in the parts at this point, so a bare null is a null, while "null" in
        // quotes is a text of four characters.
        std::vector<std::string> parts = SplitCommasOutsideQuotes(value);
        int64_t count = 1;
        if (key == "generate") {
            // The count is the first part and is removed before the values are compared with the
            // columns. A count of 0 adds no rows.
            if (parts.empty() || !Num(parts[0], 0, 10000000, &count))
                return parts.empty() ? Fail("generate needs COUNT, then one value per column") : false;
            parts.erase(parts.begin());
        }
        if (parts.size() != t.columns.size())
            return Fail(std::string(key) + " needs one value per column (" + std::to_string(t.columns.size()) + ")");
        // Only a generated run knows its size ahead; reserving exactly one more row for every values
        // line would defeat the vector's doubling and move the whole table to a new buffer once per line.
        if (key == "generate")
            t.rows.reserve(t.rows.size() + static_cast<size_t>(count));
        // A "values" line runs through this once, as count stays 1.
        for (int64_t number = 1; number <= count; ++number) {
            std::vector<std::optional<std::string>> row;
            for (size_t i = 0; i < parts.size(); ++i) {
                if (parts[i] == "null") {
                    row.emplace_back();
                    continue;
                }
                std::string text = parts[i], bytes, why;
                // Replaces each "{n}" with the row's number, so "R{n}x" becomes "R3x" in the third
                // row. The loop ends because the inserted digits cannot form a new "{n}". In a
                // "values" line the text stays as it is.
                for (size_t at; key == "generate" && (at = text.find("{n}")) != std::string::npos;)
                    text.replace(at, 3, std::to_string(number));
                // Encoding is repeated for each row because the number changes the text: a growing
                // number can stop fitting its column partway through. The error then names the
                // value's position, counted from 1.
                if (!EncodeDbValue(t.columns[i], text, &bytes, &why))
                    return Fail("value " + std::to_string(i + 1) + ": " + why);
                row.emplace_back(std::move(bytes));
            }
            t.rows.push_back(std::move(row));
        }
        return true;
    }
    if (key == "hold_batch")
        return Num(value, 1, 0xFFFFFFFF, &n) && (t.hold_batch = static_cast<uint32_t>(n), true);
    if (key == "hold_timeout_ms")
        return Num(value, 0, 600000, &n) && (t.hold_timeout_ms = static_cast<int>(n), true);
    // Each fault sets its own member, so several "fault" lines can be combined on one table. The
    // returns assign true and pass it on as success.
    if (key == "fault") {
        std::string_view rest = value;
        const std::string kind(TakeWord(&rest));
        if (kind == "empty_first_batch")
            return t.empty_first_batch = true;
        if (kind == "no_end")
            return t.no_end = true;
        if (kind == "record_past_block")
            return t.record_past_block = true;
        if (kind == "count_past_block")
            return t.count_past_block = true;
        if (kind == "truncate") {
            int64_t function = 0, length = 0;
            if (!Num(TakeWord(&rest), 1, 11, &function) || !Num(rest, 32, 1 << 20, &length))
                return false;
            // "truncate 7 40" stores 40 for function 7; a second line for the same function
            // replaces the first, and other functions keep theirs.
            t.truncate[static_cast<uint32_t>(function)] = static_cast<uint32_t>(length);
            return true;
        }
        return Fail("fault must be empty_first_batch, no_end, record_past_block, count_past_block or truncate");
    }
    return Fail("unknown key '" + std::string(key) + "' in [dbtable]");
}

// Reads COMMAND KIND, a number for the kinds that take one, and an optional "count N". For example
// "* http 503 count 2" stores an empty command, http_status 503 and count 2.
bool Parser::GatewayFaultLine(std::string_view value) {
    GatewayFault fault;
    std::string_view rest = value;
    std::string command(TakeWord(&rest));
    // "*" is stored as an empty command name.
    fault.command = command == "*" ? "" : command;
    std::string kind(TakeWord(&rest));
    int64_t n = 0;
    if (kind == "http" || kind == "status" || kind == "delay") {
        if (!Num(TakeWord(&rest), 0, 0xFFFFFFFF, &n))
            return false;
        if (kind == "http")
            fault.http_status = static_cast<int>(n);
        if (kind == "status")
            fault.status = static_cast<uint32_t>(n);
        if (kind == "delay")
            fault.delay_ms = static_cast<int>(n);
    } else if (kind == "short_head") {
        fault.short_head = true;
    } else if (kind == "short_data") {
        fault.short_data = true;
    } else {
        return Fail("fault must be http, status, delay, short_head or short_data");
    }
    // Without "count" the fault keeps the default of GatewayFault.
    if (TakeWord(&rest) == "count") {
        if (!Num(rest, 1, 1000000, &n))
            return false;
        fault.count = static_cast<int>(n);
    }
    // Added only after the whole line has been read, so a faulty line leaves no half-filled entry.
    f_->gateway_faults.push_back(fault);
    return true;
}

// Reads TRIGGER ACTION and, for some actions, an argument that takes the rest of the line.
bool Parser::Script(std::string_view line) {
    std::string_view rest = line;
    ScriptEntry e;
    e.line = line_;
    e.trigger = std::string(TakeWord(&rest));
    e.action = std::string(TakeWord(&rest));
    int64_t n = 0;
    // rfind with position 0 can match only at the start, so this tests for a prefix without
    // searching the whole word.
    bool timed = e.trigger.rfind("at:", 0) == 0, after = e.trigger.rfind("after:", 0) == 0;
    // The number is parsed just to check it; the trigger keeps the spelling from the fixture.
    if (timed && !Num(std::string_view(e.trigger).substr(3), 0, 3600000, &n))
        return false;
    if (after) {
        if (!Num(std::string_view(e.trigger).substr(6), 0, 0xFFFFFFFF, &n))
            return false;
        char hex[16];
        std::snprintf(hex, sizeof hex, "after:0x%x", static_cast<unsigned>(n));
        e.trigger = hex; // one spelling, as the peer compares it
    }
    if (!timed && !after && e.trigger != "connect" && e.trigger != "user" && e.trigger != "logon")
        return Fail("unknown script trigger '" + e.trigger + "'");
    if (e.action == "screen" || e.action == "notice") {
        if (!Val(rest, &e.argument))
            return false;
    } else if (e.action == "delay") {
        if (!Num(rest, 0, 600000, &n))
            return false;
        // Stored again from the parsed number, so "0x10" is kept as the decimal text "16".
        e.argument = std::to_string(n);
    } else if (e.action != "ayt" && e.action != "idle-warning" && e.action != "idle-kill" && e.action != "close-key" &&
               e.action != "close-data") {
        return Fail("unknown script action '" + e.action + "'");
    }
    f_->script.push_back(std::move(e));
    return true;
}

} // namespace

// Accepts three forms: "hex:" followed by digit pairs, a quoted text with escapes, and a bare text
// taken as it stands. Backslashes in a bare text are ordinary characters, and "hex:" inside quotes
// is plain text. Empty input gives an empty value. On failure out may hold part of the value.
bool ParseValue(std::string_view text, std::string* out) {
    text = Trim(text);
    out->clear();
    if (text.rfind("hex:", 0) == 0)
        return ParseHexBytes(text.substr(4), out);
    if (text.empty() || text.front() != '"') {
        out->assign(text);
        return true;
    }
    // The size check refuses a lone quote, which would otherwise count as both the opening and the
    // closing one.
    if (text.size() < 2 || text.back() != '"')
        return false;
    text = text.substr(1, text.size() - 2);
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c != '\\') {
            // A quote inside the text must be escaped, so "a"b" is refused.
            if (c == '"')
                return false;
            out->push_back(c);
            continue;
        }
        // The closing quote has been cut off already, so "abc\" ends here with a backslash that
        // has nothing to escape.
        if (++i >= text.size())
            return false;
        switch (text[i]) {
        case 'n':
            out->push_back('\n');
            break;
        case 'r':
            out->push_back('\r');
            break;
        case 't':
            out->push_back('\t');
            break;
        case '0':
            out->push_back('\0');
            break;
        case '\\':
            out->push_back('\\');
            break;
        case '"':
            out->push_back('"');
            break;
        case 'x': {
            // Takes exactly two digits, unlike the C++ escape: \x414 is the byte 41 followed by
            // the character 4.
            int h = i + 1 < text.size() ? HexDigit(text[i + 1]) : -1;
            int l = i + 2 < text.size() ? HexDigit(text[i + 2]) : -1;
            if (h < 0 || l < 0)
                return false;
            out->push_back(static_cast<char>(h * 16 + l));
            // Moves to the second digit; the loop's own step then passes it.
            i += 2;
            break;
        }
        default:
            return false;
        }
    }
    return true;
}

// Compares a whole body with one rule, case-sensitively and byte by byte. '*' and '?' are special
// only in a wildcard rule.
bool CommandMatches(const CommandRule& rule, std::string_view body) {
    const std::string& p = rule.pattern;
    if (rule.match == CommandRule::kExact)
        return body == p;
    // substr stops at the end of the body, so a body shorter than the pattern compares unequal
    // without a separate length check.
    if (rule.match == CommandRule::kPrefix)
        return body.substr(0, p.size()) == p;
    // Wildcard: iterative matcher with one backtrack point for the last '*'.
    size_t b = 0, q = 0, star = std::string::npos, mark = 0;
    // star is the place of the last '*' and mark the point in the body up to which it has matched.
    // With "a*c" and "abcc" the star first takes nothing, then "b", then "bc", and the final "c"
    // matches. Going back to the last star is enough, since giving an earlier one more bytes could
    // not help.
    while (b < body.size()) {
        if (q < p.size() && (p[q] == '?' || p[q] == body[b])) {
            ++b;
            ++q;
        } else if (q < p.size() && p[q] == '*') {
            // The star is first tried with no bytes at all.
            star = q++;
            mark = b;
        } else if (star != std::string::npos) {
            // On a mismatch the star takes one more byte and the rest of the pattern is tried
            // again from there.
            q = star + 1;
            b = ++mark;
        } else {
            return false;
        }
    }
    // With the body used up, stars left in the pattern match nothing, so "ab*" accepts "ab".
    while (q < p.size() && p[q] == '*')
        ++q;
    return q == p.size();
}

// Adds to out without clearing it, so a caller that wants a clean result passes a fresh Fixture.
// error is written only on failure, and out then keeps what was read before the bad line.
bool ParseFixture(std::string_view text, const std::string& base_dir, Fixture* out, std::string* error) {
    Parser parser(base_dir, out);
    return parser.Run(text, false, error);
}

// Works like ParseFixture, but the text starts inside [script], so script lines need no header.
// They are appended to the entries already in out.
bool ParseScript(std::string_view text, Fixture* out, std::string* error) {
    Parser parser(".", out);
    return parser.Run(text, true, error);
}

bool LoadFixture(const std::string& path, Fixture* out, std::string* error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        *error = "cannot read fixture '" + path + "'";
        return false;
    }
    std::ostringstream data;
    data << in.rdbuf();
    // Files named in the fixture are looked up next to it: "a/b.txt" gives the base "a", and a
    // bare name gives ".". For "/b.txt" the base is empty, and the slash added later makes the
    // path start at the root.
    size_t slash = path.rfind('/');
    return ParseFixture(data.str(), slash == std::string::npos ? "." : path.substr(0, slash), out, error);
}

} // namespace serverpeer
