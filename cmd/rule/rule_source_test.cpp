/*
 * Runs rule sources through the compiler and compares exact results: the error text for lines that
 * must fail, silence for lines that must pass, and the decoded fields of a compiled file. The
 * tests write a source into the fixture's temporary tree, run it in check mode (1) or compile mode
 * (2), and in compile mode decode the file written to var/tmp. Only the order text test calls the
 * parser function directly. Expected item numbers and use limits come from the item definitions
 * the fixture writes in SetUp, so changing those changes the results here.
 */
#include "rule_source.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "rule_test_support.h"

namespace {

using qv::rule::testing::Outcome;

class RuleLanguageTest : public qv::rule::testing::RuleCompilerTest {
protected:
    // Builds the expected error line up to the source path. `middle` must end in "file=" or
    // "File=", because the path follows it directly. The echoed source line that comes after the
    // message is added by the caller.
    std::string Message(uint32_t number, const std::string& line, const std::string& middle) {
        // Indexed by message number minus 1050, so the order is fixed: 1053 picks entry 3,
        // "Variable not defined." A number outside 1050-1055 would read beyond the array.
        static const char* kTexts[] = {
            "[Filter] section missing.", "Invalid section name.", "Invalid key.",
            "Variable not defined.",     "Invalid value.",        "Invalid character string."};
        return Error(number, "Line " + line + ": " + kTexts[number - 1050] +
                                 " Confirm the format of the normalization rule file. " + middle +
                                 SourcePath("qvezrrule_t.ini"));
    }
};

TEST_F(RuleLanguageTest, LineErrors) {
    const std::string head[] = {"[Filter]", "Pattern=a"};
    auto in_section = [&](std::vector<std::string> lines) {
        lines.insert(lines.begin(), std::begin(head), std::end(head));
        return lines;
    };
    // The cases sit mostly just past a limit: 2049 bytes for a part or pattern, 1025 for a
    // SetParam text, order 1000, length 2049. User allows one use per section, so its second
    // SetParam fails. Later, enabled before [Filter], is unknown again inside the section, and
    // Never cannot be enabled by a comment. An empty variable name gives 1054 with an empty value,
    // not 1053.
    struct Case {
        std::vector<std::string> lines;
        uint32_t number;
        std::string line;
        std::string named; // "Section=x, file=" and the like; empty for 1050
    } cases[] = {
        {{"[filter]"}, 1051, "1", "Section=filter, file="},
        {{"[Filter] "}, 1055, "1", "String= , file="},
        {{"  [Filter]x"}, 1055, "1", "String=x, file="},
        {{"[Filter"}, 1050, "1", "File="},
        {in_section({"NoKey"}), 1052, "3", "Key=NoKey, file="},
        {in_section({"pattern =x"}), 1052, "3", "Key=pattern, file="},
        {in_section({"CsvParam=1, User"}), 1053, "3", "Variable= User, file="},
        {in_section({"CsvParam=1,Nobody"}), 1053, "3", "Variable=Nobody, file="},
        {in_section({"CsvParam=1,Any,Never"}), 1053, "3", "Variable=Never, file="},
        {in_section({"TitleParam=a,b,2-,User"}), 1054, "3", "Value=a,b,2-,User, file="},
        {in_section({"SetParam=x,User", "SetParam=y,User"}), 1054, "4", "Value=y,User, file="},
        {{"; EnableVariable=Later", "[Filter]", "Pattern=a", "SetParam=x,Later"}, 1053, "4", "Variable=Later, file="},
        {in_section({"; EnableVariable=Never", "SetParam=x,Never"}), 1053, "4", "Variable=Never, file="},
        {in_section({"CsvParam=1,Any,Any,x,y,z"}), 1054, "3", "Value=1,Any,Any,x,y,z, file="},
        {in_section({"SetParam=" + std::string(2049, 's') + ",Any"}), 1054, "3",
         "Value=" + std::string(2049, 's') + ",Any, file="},
        {in_section({"SetParam=" + std::string(1025, 's') + ",Any"}), 1054, "3",
         "Value=" + std::string(1025, 's') + ",Any, file="},
        {{"[Filter]", "Pattern=a(b"}, 1054, "2", "Value=a(b, file="},
        {{"[Filter]", "Pattern="}, 1054, "2", "Value=, file="},
        {{"[Filter]", "Pattern=" + std::string(2049, 'p')}, 1054, "2", "Value=" + std::string(2049, 'p') + ", file="},
        {in_section({"CsvParam=1000,Any"}), 1054, "3", "Value=1000,Any, file="},
        {in_section({"CsvParam=0,Any"}), 1054, "3", "Value=0,Any, file="},
        {in_section({"CsvParam=0x5,Any"}), 1054, "3", "Value=0x5,Any, file="},
        {in_section({"ColumnParam=0,1,Any"}), 1054, "3", "Value=0,1,Any, file="},
        {in_section({"ColumnParam=1,2049,Any"}), 1054, "3", "Value=1,2049,Any, file="},
        {in_section({"PositionParam=;;,1,Any"}), 1054, "3", "Value=;;,1,Any, file="},
        {in_section({"PositionParam=,1,"}), 1054, "3", "Value=, file="},
        {in_section({"PositionParam=,1,Any,"}), 1054, "3", "Value=, file="},
        {in_section({"SetParam=x,Any,Any"}), 1054, "3", "Value=x,Any,Any, file="},
    };
    for (const Case& c : cases) {
        Outcome run = Check(c.lines);
        EXPECT_EQ(run.result, RULE_FORMAT_ERROR) << c.lines.back();
        // The line text counts from 1 and the vector from 0: "3" selects lines[2].
        std::string failing = c.lines[std::stoul(c.line) - 1];
        // Compares all of standard error, so a second message after the first error would also
        // fail the case.
        EXPECT_EQ(run.err, Message(c.number, c.line, c.named) + failing + "\n") << c.lines.back();
        EXPECT_EQ(run.out, "");
    }
}

// The accepting side of the same limits: order 999, column and length 2048, empty title texts. "
// 5" and "+5-" pass because strtoul skips leading blanks and takes a sign. Temporary is accepted
// although the fixture's item file does not define it.
TEST_F(RuleLanguageTest, LinesThatPass) {
    Outcome run = Check({
        "  ; a comment", "", " \t[Filter]", "; EnableVariable=Later", "Pattern=a,b", "SetParam=x,User",
        "SetParam=x,Later", "CsvParam= 5,Any,Later", "CsvParam=+5-,Temporary", "ColumnParam=2048,2048,Any",
        "TitleParam=,,999,Any,Temporary", "[Filter]", "Pattern  \t=.*x",
        "SetParam=y,User", // a new section: one more use
    });
    EXPECT_EQ(run.result, 0) << run.err;
    EXPECT_EQ(run.err, "");
}

// The order of the PositionParam lines matters. The first has nothing remembered and gets a space,
// which is not remembered itself. ";" is then remembered and fills order 3. The explicit "|"
// applies to its own line only, so order 5 gets ";" again.
TEST_F(RuleLanguageTest, ValuesAsCompiled) {
    std::vector<std::string> lines = {
        "[Filter]",
        "Pattern=a,b\\c",
        "SetParam=a\\,b\\tc\\\\d\\,,Any",
        "SetParam=end\\", // a final backslash is dropped: one part only
        "CsvParam=2-,Any",
        "PositionParam=,1,Any",
        "PositionParam=;,2,Any",
        "PositionParam=,3,User,Temporary",
        "PositionParam=|,4,Any",
        "PositionParam=,5-,Any",
        "TitleParam=from, to,3,Any",
        "ColumnParam=5,10,Any",
        "[Filter]",
        "Pattern=x",
        "PositionParam=,1,Any",
    };
    Source("qvezrrule_v.ini", lines);
    // With its final backslash dropped, "end\" is a single part and leaves no target, so the whole
    // source is refused.
    EXPECT_EQ(Compile({"qvezrrule_v.ini"}, 2).result, RULE_FORMAT_ERROR);
    // Now the doubled backslash yields one literal backslash, the comma after it separates, and
    // the backslash behind Any is dropped, giving the parts "end\" and "Any".
    lines[3] = "SetParam=end\\\\,Any\\";
    Source("qvezrrule_v.ini", lines);
    Outcome run = Compile({"qvezrrule_v.ini"}, 2);
    ASSERT_EQ(run.result, 0) << run.err;
    auto blocks = Decode(qv::testing::ReadFile(tree_.Path("var/tmp/qvezrrule_v.bin")));
    ASSERT_EQ(blocks.size(), 2u);
    // A pattern is not split at commas and keeps its backslash, unlike the SetParam value on the
    // next source line.
    EXPECT_EQ(blocks[0].pattern, "a,b\\c");
    EXPECT_EQ(blocks[0].header.line_number, 1u);
    // One row for each parameter line of the first section, in source order. Target 21 is Any and
    // 20 is User; source 0 means none was named, and 999 is what Temporary compiles to.
    struct Want {
        uint32_t kind, order, column, length, target, source;
        uint8_t to_end;
        char separator;
        std::string title1, title2, set_text;
    } want[] = {
        {5, 0, 0, 0, 21, 0, 0, 0, "", "", "a,b\tc\\d,"}, {5, 0, 0, 0, 21, 0, 0, 0, "", "", "end\\"},
        {3, 2, 0, 0, 21, 0, 1, 0, "", "", ""},           {2, 1, 0, 0, 21, 0, 0, ' ', "", "", ""},
        {2, 2, 0, 0, 21, 0, 0, ';', "", "", ""},         {2, 3, 0, 0, 20, 999, 0, ';', "", "", ""},
        {2, 4, 0, 0, 21, 0, 0, '|', "", "", ""},         {2, 5, 0, 0, 21, 0, 1, ';', "", "", ""},
        {4, 3, 0, 0, 21, 0, 0, 0, "from", " to", ""},    {6, 0, 5, 10, 21, 0, 0, 0, "", "", ""},
    };
    // Stops the test on a count mismatch, since the loop below indexes the entries by the rows of
    // `want`.
    ASSERT_EQ(blocks[0].entries.size(), std::size(want));
    for (size_t i = 0; i < std::size(want); ++i) {
        const qv::rule::FILTERENT& e = blocks[0].entries[i];
        EXPECT_EQ(e.line_number, i + 3) << i;
        EXPECT_EQ(e.key_kind, want[i].kind) << i;
        EXPECT_EQ(e.order, want[i].order) << i;
        EXPECT_EQ(e.start_column, want[i].column) << i;
        EXPECT_EQ(e.length, want[i].length) << i;
        EXPECT_EQ(e.target_item, want[i].target) << i;
        EXPECT_EQ(e.source_item, want[i].source) << i;
        EXPECT_EQ(e.to_end, want[i].to_end) << i;
        EXPECT_EQ(e.separator, static_cast<uint8_t>(want[i].separator)) << i;
        EXPECT_EQ(e.title1, want[i].title1) << i;
        EXPECT_EQ(e.title2, want[i].title2) << i;
        EXPECT_EQ(e.set_text, want[i].set_text) << i;
    }
    ASSERT_EQ(blocks[1].entries.size(), 1u);
    EXPECT_EQ(blocks[1].entries[0].separator, ' '); // the next section starts without a separator
}

TEST_F(RuleLanguageTest, OrderTexts) {
    // The length is checked as well as the value: "0012" is refused though it reads as 12, and "1
    // " because strtoul stops before the blank. "-" alone fails but still sets to_end, so a caller
    // must look at the result first.
    struct Case {
        const char* text;
        int dash;
        int result;
        int32_t order;
        char to_end;
    } cases[] = {
        {"1", 0, 0, 1, 0},    {"999", 0, 0, 999, 0}, {"1000", 0, -1, 0, 0}, {"0", 0, -1, 0, 0}, {"12-", 1, 0, 12, 1},
        {"12-", 0, -1, 0, 0}, {"-", 1, -1, 0, 1},    {"", 0, -1, 0, 0},     {" 7", 0, 0, 7, 0}, {"+7", 0, 0, 7, 0},
        {"-7", 0, -1, 0, 0},  {"1 ", 0, -1, 0, 0},   {"0012", 0, -1, 0, 0},
    };
    for (const Case& c : cases) {
        // Starts at a value no case expects, which proves that a failing call writes 0 instead of
        // leaving the order untouched.
        int32_t order = -5;
        char to_end = 0;
        EXPECT_EQ(check_strorder(&info_, c.text, c.dash, &order, &to_end), c.result) << c.text;
        EXPECT_EQ(order, c.order) << c.text;
        EXPECT_EQ(to_end, c.to_end) << c.text;
    }
}

// If the trail byte 0x5C were taken as an escape, the comma behind it would become literal text
// and SetParam would be left with one part and no target.
TEST_F(RuleLanguageTest, DoubleByteCharactersAreNeverSeparators) {
    // Shift_JIS 0x835C ("so") has a backslash as its trail byte.
    Source("qvezrrule_j.ini",
           {"[Filter]", "Pattern=\x95\x5c", "SetParam=\x83\x5c,Any", "TitleParam=\x83\x5c\x83\x5c,,1,Any"});
    Outcome run = Compile({"qvezrrule_j.ini"}, 2);
    ASSERT_EQ(run.result, 0) << run.err;
    auto blocks = Decode(qv::testing::ReadFile(tree_.Path("var/tmp/qvezrrule_j.bin")));
    ASSERT_EQ(blocks.size(), 1u);
    ASSERT_EQ(blocks[0].entries.size(), 2u);
    EXPECT_EQ(blocks[0].entries[0].set_text, "\x83\x5c"); // code type 4: stored as written
    EXPECT_EQ(blocks[0].entries[1].title1, "\x83\x5c\x83\x5c");
}

} // namespace
