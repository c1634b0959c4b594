// XML search runs: record cutting, output bytes, defects and content matching.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "selsrc/selRunTestSupport.h"
#include "selsrc/selScan.h"

namespace {

using sel::testing::RunHarness;

// QV_SOURCE_DIR has to be a string literal supplied by the build. Wrapping it in std::string first
// makes the following + join text instead of adding to a character pointer.
std::string XmlFixture(const std::string& name) {
    return std::string(QV_SOURCE_DIR) + "/selsrc/testdata/" + name;
}

// These constants must equal the records in records.xml byte for byte, so an edit to that fixture
// has to be repeated here. The line ends inside this record are part of its bytes; the one behind
// a record is added by each test.
const std::string kRecord1 =
    "<?xml version=\"1.0\"?>\n<!-- head -->\n<r id=\"1\"><msg>disk full</msg><size>12</size></r>";
const std::string kRecord2 = "<r id=\"a>b\"><msg>cpu</msg><size>-5</size></r>";
const std::string kEmpty = "<e msg=\"disk\"/>";
const std::string kRecord4 = "<r><msg>disk</msg><size>1,000</size></r>";

TEST(SelSearchXml, RecordsAreWrittenByteExact) {
    struct Case {
        const char* query;
        std::string expected;
    };
    const std::vector<Case> cases = {
        // a declaration and a comment before the first element belong to the first record;
        // text and line ends between records to none
        {"/r/msg = 'disk'", kRecord1 + "\n" + kRecord4 + "\n"},
        // '>' inside a quoted attribute does not end the start tag
        {"/r/msg = 'cpu'", kRecord2 + "\n"},
        {"/r/size > -10", kRecord1 + "\n" + kRecord2 + "\n" + kRecord4 + "\n"},
        {"/r/size = 1000", kRecord4 + "\n"},
        {"/r/msg == 'disk'", kRecord4 + "\n"},
        // a top-level empty element is a record of its own
        {"/e == ''", kEmpty + "\n"},
        {"// = 'full'", kRecord1 + "\n"},
    };
    // One harness carries all the queries through a single pass, so each row also shows that the
    // other queries leave its output alone.
    RunHarness h(SEL_INPUT_XML);
    for (const Case& c : cases)
        h.Add(c.query);
    ASSERT_EQ(h.Run({XmlFixture("records.xml")}), 0) << h.t.trace();
    // Outputs are numbered from 1 and hit counts from 0, both in the order of the Add calls, so
    // query i is read with Out(i + 1) and Hits(i).
    for (size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(h.Out(i + 1), cases[i].expected) << cases[i].query;
        EXPECT_GE(h.Hits(i), 1) << cases[i].query;
    }
    // The indexes follow the order of the rows above: row 0 expects two records and row 2 three.
    // Moving a row means changing these numbers too.
    EXPECT_EQ(h.Hits(0), 2);
    EXPECT_EQ(h.Hits(2), 3);
    EXPECT_GT(h.workSize, 0U);
}

TEST(SelSearchXml, CrLfAndStandardInput) {
    RunHarness h(SEL_INPUT_XML, 1);
    h.Add("/r/msg = 'disk'");
    // The current standard input is duplicated first, because dup2 closes descriptor 0 when it
    // puts the fixture there, and the copy is the way back.
    int saved = dup(0);
    int in = open(XmlFixture("records.xml").c_str(), O_RDONLY);
    ASSERT_GE(in, 0);
    dup2(in, 0);
    close(in);
    // The empty file name selects descriptor 0 as the input, which now reads the fixture.
    int rc = h.Run({""});
    // Standard input is restored before the result is asserted, since a failing ASSERT leaves the
    // test at once and later tests would inherit the redirected descriptor.
    dup2(saved, 0);
    close(saved);
    ASSERT_EQ(rc, 0) << h.t.trace();
    // With 1 as the harness argument the line end behind each record is CR LF. The LFs inside
    // kRecord1 come from the input and stay as they are.
    EXPECT_EQ(h.Out(1), kRecord1 + "\r\n" + kRecord4 + "\r\n");
}

TEST(SelSearchXml, SeveralFilesInOnePass) {
    RunHarness h(SEL_INPUT_XML);
    h.Add("/r/msg = 'disk'");
    h.Add("/r/msg = 'cpu'");
    ASSERT_EQ(h.Run({XmlFixture("records.xml"), XmlFixture("second.xml")}), 0) << h.t.trace();
    // Output and hits run on over the files: two "disk" records from the first file and one from
    // the second give 3, and "cpu" gives 1 + 1 = 2.
    EXPECT_EQ(h.Out(1), kRecord1 + "\n" + kRecord4 + "\n<r><msg>disk one</msg></r>\n");
    EXPECT_EQ(h.Out(2), kRecord2 + "\n<r><msg>cpu two</msg></r>\n");
    EXPECT_EQ(h.Hits(0), 3);
    EXPECT_EQ(h.Hits(1), 2);
    // Record numbers restart in each file: the defect of the second file's first record.
    std::string broken = h.Input("broken.xml", "<r><msg>x</msg>");
    // The intact file comes first, so the run has already passed several records when it meets the
    // missing end tag. A count carried over would show a number above 1 in the message argument.
    ASSERT_EQ(h.Run({XmlFixture("records.xml"), broken}), -20);
    EXPECT_EQ(h.t.id(), 4001);
    EXPECT_EQ(h.t.ctx.current->args[1].word1, 1);
}

// Builds a text whose tail starts exactly at offset `at`, by filling the gap behind the head with
// blanks. Padded(32766, "<r>", "<?") adds 32763 blanks, so '<' and '?' take offsets 32766 and
// 32767 and the next byte is at 32768. The head must not be longer than `at`, or the unsigned
// subtraction wraps.
std::string Padded(size_t at, const std::string& head, const std::string& tail) {
    std::string s = head;
    s.append(at - head.size(), ' ');
    return s + tail;
}

TEST(SelSearchXml, Defects) {
    // An id of -1 marks a row that must run without a defect. A null token marks a message whose
    // third argument is not checked.
    struct Case {
        const char* name;
        std::string xml;
        int rc;
        int id;
        const char* token; // argument 3 of the message, when it has one
    };
    // The row with the NUL passes the length 9 to the string constructor, because a plain literal
    // would end at the NUL and leave just "<r".
    const std::vector<Case> cases = {
        {"missing end tag", "<r><msg>x</msg>", -20, 4001, "end tag"},
        {"pi opener then '>'", "<r><?></r>", -20, 4009, "greater than sign"},
        // "<?" fills the last two bytes of the first 32 KiB block; '>' opens the next one
        {"pi opener at block end", Padded(32766, "<r>", "<?></r>"), -20, 4009, "greater than sign"},
        {"pi at block end", Padded(32766, "<r>", "<?p x?></r>"), 0, -1, nullptr},
        // a '<' as the last byte of a block followed by "!--" starts a comment
        {"comment at block end", Padded(32767, "<r>a</r>", "<!-- c --><r>b</r>"), 0, -1, nullptr},
        {"NUL in markup", std::string("<r\0>x</r>", 9), -20, 4000, nullptr},
        {"control byte in an attribute", "<r a='\x03'>x</r>", -20, 4000, nullptr},
        {"unclosed comment", "<r><!-- x</r>", -20, 4001, "end of comment"},
        {"unclosed CDATA", "<r><![CDATA[x</r>", -20, 4001, "end of CDATA section"},
        {"unclosed quote", "<r a=\"x>", -20, 4001, "double quote"},
        {"'<' inside a quoted attribute", "<r a=\"<\">x</r>", -20, 4009, "smaller than sign"},
        {"end tag in content at depth 0", "</r>", -20, 4009, "end tag"},
    };
    // The query looks for text that none of the rows contains, so the return code depends on the
    // markup alone. A new harness per row keeps one row's message out of the next.
    for (const Case& c : cases) {
        RunHarness h(SEL_INPUT_XML);
        h.Add("/r = 'zz'");
        int rc = h.Run({h.Input("in.xml", c.xml)});
        EXPECT_EQ(rc, c.rc) << c.name << h.t.trace();
        if (c.id < 0)
            continue;
        EXPECT_EQ(h.t.id(), c.id) << c.name;
        if (c.token != nullptr) {
            EXPECT_EQ(h.t.argText(3), c.token) << c.name;
        }
    }
}

TEST(SelSearchXml, CommentAtBlockEndBelongsToTheNextRecord) {
    RunHarness h(SEL_INPUT_XML);
    h.Add("/r = 'b'");
    // '<' is at offset 32767, the last byte of the first block, and "!--" opens the second. The
    // expected output starts at the comment, so the 32759 blanks behind the first record belong to
    // neither record.
    ASSERT_EQ(h.Run({h.Input("in.xml", Padded(32767, "<r>a</r>", "<!-- c --><r>b</r>"))}), 0) << h.t.trace();
    EXPECT_EQ(h.Out(1), "<!-- c --><r>b</r>\n");
}

TEST(SelSearchXml, RecordLimit) {
    const size_t limit = SEL_RECORD_MAX;
    for (size_t size : {limit, limit + 1}) {
        RunHarness h(SEL_INPUT_XML);
        h.Add("/r/x = 'y'");
        std::string xml = "<r>";
        // "<r>" and "</r>" take 7 bytes together, so the record is exactly `size` bytes long. A
        // record of SEL_RECORD_MAX bytes passes, and one byte more ends the run with -22.
        xml.append(size - 7, 'a');
        xml += "</r>";
        int rc = h.Run({h.Input("big.xml", xml)});
        if (size == limit) {
            EXPECT_EQ(rc, 0) << h.t.trace();
        } else {
            EXPECT_EQ(rc, -22);
            EXPECT_EQ(h.t.id(), 4004);
        }
    }
}

TEST(SelSearchXml, ContentMatching) {
    struct Case {
        const char* query;
        const char* xml;
        int hits;
    };
    // Hits count records, not places in them. Many rows come in pairs on both sides of a limit:
    // "disk,5C,full" accepts the five characters of "12345" but not six, and "2W" accepts two
    // words in between but not three. In the number rows "0,01,200.5000" reads as 1200.5, and
    // "010.050x" as 10.05 because reading stops at the letter.
    const std::vector<Case> cases = {
        {"/r/* = 'disk,5C,full'", "<r><m>disk</m><n>full</n></r>", 0}, // parts in two children
        {"/r/* = 'disk,5C,full'", "<r><m>disk  full</m></r>", 1},
        {"/r/n > -10", "<r><n>-5</n></r>", 1},
        {"/r/n = 5", "<r><n>- 5</n></r>", 1}, // the blank resets the sign
        {"/r/n < 0", "<r><n>- 5</n></r>", 0},
        {"/r/n = 1000", "<r><n>1,000</n></r>", 1},
        {"/r/n = 12", "<r><n>12abc</n></r>", 1},
        {"/r/n >= 0", "<r><n>abc</n></r>", 0},    // not a number
        {"/r/n > 'abb'", "<r><n>abc</n></r>", 1}, // a text comparison still runs
        {"/r/n = 0.5", "<r><n>.50</n></r>", 1},
        {"/r/n = 1200.5", "<r><n>0,01,200.5000</n></r>", 1}, // leading zeros and commas between digit runs
        {"/r/n > 100", "<r><n>00099.99</n></r>", 0},
        {"/r/n = 10.05", "<r><n>010.050x</n></r>", 1},
        {"/r/n = 12", "<r><n>1<c>99</c>2</n></r>", 1},        // own text only
        {"/r/n/text() = 12", "<r><n>1<c>99</c>2</n></r>", 1}, // text() is the element's own text
        {"/r/n/text() = 1992", "<r><n>1<c>99</c>2</n></r>", 0},
        {"/r/n/text() = 'disk'", "<r><n>disk full</n></r>", 1},
        {"/r/n/text() == 'disk'", "<r><n>disk</n></r>", 1},
        {"/r/n/text() = 'disk'", "<r><n><b>disk</b></n></r>", 0},
        {"/r//n/text() = 'disk'", "<r><a><n>disk</n></a></r>", 1},
        {"/r/*/text() = 'disk'", "<r><m>disk</m></r>", 1},
        {"/r/n/text() > 10", "<r><n>12</n></r>", 1},
        {"/r/text() = 'disk'", "<r>disk<n>x</n></r>", 1},
        {"/r/e{/a/text() = 'x' AND /b/text() = 'y'}", "<r><e><a>n</a></e><e><a>x</a><b>y</b></e></r>", 1},
        {"/r/n = 1992", "<r><n>1<c>99</c>2</n></r>", 0},
        {"/r/n = 'disk$'", "<r><n><![CDATA[disk<]]>x</n></r>", 0}, // '<' inside CDATA is data
        {"/r/n = 'disk$'", "<r><n>disk</n></r>", 1},
        {"/r/n = 'k<'", "<r><n><![CDATA[k<]]></n></r>", 1},
        {"/r/n == 'disk'", "<r><n>disk full</n></r>", 0},
        {"/r/n = 'disk'", "<r><n>disk full</n></r>", 1},
        {"/r/n == 'disk'", "<r><n>disk</n></r>", 1},
        {"/r/n = 'disk'", "<r><m>disk</m></r>", 0},
        {"/r/n = 'disk'", "<r><n><b>disk</b></n></r>", 0},
        {"/r//n = 'disk'", "<r><a><n>disk</n></a></r>", 1},
        {"/r// = 'disk'", "<r><a><n>disk</n></a></r>", 1},
        {"/r/e{/a = 'x' AND /b = 'y'}", "<r><e><a>x</a><b>n</b></e><e><a>n</a><b>y</b></e></r>", 0},
        {"/r/e{/a = 'x' AND /b = 'y'}", "<r><e><a>n</a></e><e><a>x</a><b>y</b></e></r>", 1},
        {"/r/n = '\\<disk\\>'", "<r><n>a disk b</n></r>", 1},
        {"/r/n = '\\<disk\\>'", "<r><n>a disks b</n></r>", 0},
        {"/r/n = '\\<disk\\>'", "<r><n>disk</n></r>", 1}, // the text's start and end bound words
        {"/r/n = '\\<disk\\>'", "<r><n>a,disk</n></r>", 1},
        {"/r/n = 'd.*k'", "<r><n>dusk</n></r>", 1},
        {"/r/n = 'd.?k'", "<r><n>dxxk</n></r>", 0},
        {"/r/n = 'd.+k'", "<r><n>dk</n></r>", 0},
        {"/r/n = 'disk,5C,full'", "<r><n>disk12345full</n></r>", 1},
        {"/r/n = 'disk,5C,full'", "<r><n>disk123456full</n></r>", 0},
        {"/r/n = '\\<d.*k\\>'", "<r><n>a dusk b</n></r>", 1},
        {"/r/n = '\\<d.*k\\>'", "<r><n>a du sk b</n></r>", 0}, // a word's wildcard stays in the word
        {"/r/n = '\\<disk\\>\\<full\\>'", "<r><n>disk full</n></r>", 1},
        {"/r/n = '\\<disk\\>\\<full\\>'", "<r><n>disk x full</n></r>", 0},
        {"/r/n = '\\<a\\>,2W,\\<b\\>'", "<r><n>a x y b</n></r>", 1},
        {"/r/n = '\\<a\\>,2W,\\<b\\>'", "<r><n>a x y z b</n></r>", 0},
    };
    for (const Case& c : cases) {
        RunHarness h(SEL_INPUT_XML);
        h.Add(c.query);
        // A run that fails ends the whole test here, while a wrong count below is reported with
        // its query and the remaining rows still run.
        ASSERT_EQ(h.Run({h.Input("in.xml", c.xml)}), 0) << c.query << h.t.trace();
        EXPECT_EQ(h.Hits(0), c.hits) << c.query << " on " << c.xml;
    }
}

// The sample events: a path ending in text() finds what the path to the element finds.
TEST(SelSearchXml, TextStepOnTheSampleEvents) {
    const std::string events = std::string(QV_SOURCE_DIR) + "/samples/query/events.xml";
    RunHarness h(SEL_INPUT_XML);
    h.Add("/event/msg/text() = 'disk'");
    h.Add("/event/msg = 'disk'");
    ASSERT_EQ(h.Run({events}), 0) << h.t.trace();
    EXPECT_EQ(h.Hits(0), 2);
    // Equal outputs show that both paths pick the same records, which equal counts alone would
    // not.
    EXPECT_EQ(h.Out(1), h.Out(2));
}

// A keyword of 16384 or more combinations is split into parts that follow without a gap.
TEST(SelSearchXml, SplitKeywordFindsWhatTheUnsplitFormFinds) {
    // The texts are chosen so that both patterns agree on each: the letters of "kqz7", "lrz0" and
    // "lqz9" lie within the narrow ranges too, and the others match neither form.
    const std::vector<const char*> texts = {"kqz7", "x lrz0 y", "kqz", "kq z7", "k1z7", "lqz9"};
    for (const char* text : texts) {
        RunHarness h(SEL_INPUT_XML);
        // 26 * 26 * 26 * 10 combinations put this form above the limit for splitting, while 2 * 2
        // * 2 * 10 keeps the next one below it.
        h.Add("/r/n = '[a-z][a-z][a-z][0-9]'"); // 175760 combinations
        h.Add("/r/n = '[k-l][q-r][y-z][0-9]'"); // 80
        std::string xml = std::string("<r><n>") + text + "</n></r>";
        ASSERT_EQ(h.Run({h.Input("in.xml", xml)}), 0) << h.t.trace();
        // The unsplit form serves as the reference, so no expected count is written per text. A
        // text such as "kq z7" would differ if the split parts were allowed to stand apart.
        EXPECT_EQ(h.Hits(0), h.Hits(1)) << text;
    }
}

} // namespace
