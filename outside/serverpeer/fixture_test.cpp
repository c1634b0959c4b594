/*
 * Checks the fixture text parser and the command matcher in-process, with no server running.
 * Fixture texts are passed as string literals to ParseFixture, and the tests then read the filled
 * Fixture or the error string. CommandMatches is tested apart from parsing, on rules built by
 * hand. Each parse starts from a fresh Fixture, so no test depends on another.
 */
#include <gtest/gtest.h>

#include "fixture.h"

namespace serverpeer {
namespace {

// Line numbers count from 1 and include blank lines. A fault found only once a section is
// complete, such as an answer without func, names the section's header line. The field case fails
// because a u32 at offset 38 ends at 42, past the 40-byte block.
TEST(Fixture, ErrorsNameTheirLine) {
    struct {
        const char* text;
        const char* expect;
    } cases[] = {
        {"[server]\nversion = 1\nnonsense = 2\n", "fixture line 3: unknown key 'nonsense'"},
        {"[server]\nscramble_key = short\n", "fixture line 2: scramble_key must be 31"},
        {"\n\n[bogus]\n", "fixture line 3: unknown section"},
        {"[answer a]\nfunc = 0x99999999\nblock = 40\nu32 = 38 1\n", "fixture line 4: field runs past"},
        {"[answer a]\nfunc = 0x10\nu16 = 32 70000\n", "fixture line 3: number out of range"},
        {"[answer a]\nop = 1\n", "fixture line 1: answer 'a' has no func"},
        {"[command c]\nbody = \"unterminated\n", "fixture line 2: bad value"},
        {"[script]\nlater ayt\n", "fixture line 2: unknown script trigger"},
        {"version = 1\n", "fixture line 1: setting outside a section"},
        {"[server]\nshuffle = maybe\n", "fixture line 2: shuffle must be"},
        {"[gateway]\nfault = Request crash\n", "fixture line 2: fault must be"},
    };
    for (auto& c : cases) {
        Fixture f;
        std::string error;
        EXPECT_FALSE(ParseFixture(c.text, ".", &f, &error)) << c.text;
        // A substring search, so an expectation may stop before the end of the full message.
        EXPECT_NE(error.find(c.expect), std::string::npos) << error;
    }
}

TEST(Fixture, ReadsAnswersCommandsAndValues) {
    // In a raw string the \n of failure_screen stays a backslash and a letter, so the parser has
    // to decode the escape itself.
    const char* text = R"(# a fixture
[server]
version = 0x00090001
scramble_key = abcdefghijklmnopqrstuvwxyz01234
failure_screen = "\nPUM17315S:42:refused"
[account]
user = alice
password = "s3cr et"
[env]
QD_CHANGE_HOST_FILE = /tmp/hosts
[answer dict]
func = 0x99999999
op = 0x10
match = 36 hex: 41 42
block = 48
u32 = 40 7
i16 = 44 -2
ftext = 32 4 AB
then
no_answer = yes
[command sel]
prefix = SELECT
value1 = 5
msgid = LUM12345W
[script]
logon notice "hello"
after:32769 ayt
)";
    Fixture f;
    std::string error;
    ASSERT_TRUE(ParseFixture(text, ".", &f, &error)) << error;
    EXPECT_EQ(f.server.version, 0x00090001u);
    EXPECT_EQ(f.server.failure_screen, "\nPUM17315S:42:refused");
    EXPECT_EQ(f.password, "s3cr et");
    EXPECT_EQ(f.env["QD_CHANGE_HOST_FILE"], "/tmp/hosts");
    ASSERT_EQ(f.answers.size(), 1u);
    const AnswerRule& r = f.answers[0];
    EXPECT_EQ(r.func, 0x99999999u);
    EXPECT_EQ(r.op, 0x10);
    ASSERT_EQ(r.patterns.size(), 1u);
    EXPECT_EQ(r.patterns[0].bytes, "AB");
    ASSERT_EQ(r.steps.size(), 2u);
    ASSERT_EQ(r.steps[0].blocks.size(), 1u);
    const auto& w = r.steps[0].blocks[0].writes;
    ASSERT_EQ(w.size(), 3u);
    // Writes keep the order of the lines, not of their offsets: 40, 44, then 32. Numbers are
    // little endian, so -2 as i16 gives FE FF, and ftext pads AB with zero bytes to its width of
    // 4.
    EXPECT_EQ(w[0].bytes, std::string("\x07\0\0\0", 4));
    EXPECT_EQ(w[1].bytes, "\xFE\xFF");
    EXPECT_EQ(w[2].bytes, std::string("AB\0\0", 4));
    EXPECT_TRUE(r.steps[1].no_answer);
    ASSERT_EQ(f.commands.size(), 1u);
    EXPECT_EQ(f.commands[0].match, CommandRule::kPrefix);
    ASSERT_EQ(f.script.size(), 2u);
    EXPECT_EQ(f.script[0].argument, "hello");
    // The decimal 32769 is stored as hexadecimal text, so code comparing triggers must use that
    // form.
    EXPECT_EQ(f.script[1].trigger, "after:0x8001");
}

TEST(Fixture, GatewayFaultsAndTimings) {
    Fixture f;
    std::string error;
    ASSERT_TRUE(ParseFixture("[gateway]\nquiet_ms = 20\nfault = Request http 503 count 2\nfault = * short_head\n", ".",
                             &f, &error))
        << error;
    EXPECT_EQ(f.gateway.quiet_ms, 20);
    ASSERT_EQ(f.gateway_faults.size(), 2u);
    EXPECT_EQ(f.gateway_faults[0].command, "Request");
    EXPECT_EQ(f.gateway_faults[0].http_status, 503);
    EXPECT_EQ(f.gateway_faults[0].count, 2);
    // The * of the fixture is stored as an empty command.
    EXPECT_EQ(f.gateway_faults[1].command, "");
    EXPECT_TRUE(f.gateway_faults[1].short_head);
}

TEST(Fixture, CommandPatterns) {
    struct {
        CommandRule::Match match;
        const char* pattern;
        const char* body;
        bool expect;
    } cases[] = {
        {CommandRule::kExact, "SELECT 1", "SELECT 1", true},
        {CommandRule::kExact, "SELECT 1", "SELECT 12", false},
        {CommandRule::kPrefix, "SEL", "SELECT", true},
        {CommandRule::kPrefix, "SELECT", "SEL", false},
        {CommandRule::kWildcard, "SEL*FROM ?", "SELECT a FROM t", true},
        {CommandRule::kWildcard, "SEL*FROM ?", "SELECT a FROM tt", false},
        {CommandRule::kWildcard, "*", "", true},
        {CommandRule::kWildcard, "a*b*c", "aXbYbZc", true},
    };
    for (auto& c : cases) {
        CommandRule r;
        r.match = c.match;
        r.pattern = c.pattern;
        EXPECT_EQ(CommandMatches(r, c.body), c.expect) << c.pattern << " / " << c.body;
    }
}

} // namespace
} // namespace serverpeer
