// The comment command run as its own process on a host of the tool set, on the HTML summary
// report of tests/data/summaryreport (laid out as qvezrreportput writes it).
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "ar_fmt.h"
#include "event_log.h"
#include "outside_tool.h"
#include "registry.h"
#include "thread_locale.h"
#include "tool_host_test_support.h"

namespace {

namespace fs = std::filesystem;
using qv::testing::CommandResult;
using qv::testing::ReadFile;

// Starts each expected message, on standard output and standard error alike, so a test that
// compares a whole stream also proves that nothing else was printed.
const std::string kLabel = "AP:qvezrreportcomment: ";
// Expected after the messages of refused options only. A run that fails later, while reading,
// copying or placing, is compared without it, so the usage shows at which stage the command
// stopped.
const std::string kUsage = "Usage: qvezrreportcomment -U Username {-C Check Comment | -F Check Comment File} "
                           "SummaryReportIntputFilename SummaryReportOutputFilename\n";
// CP932 texts of the report and of the tests.
const std::string kPersonPlaceholder = "<\x92\x53\x93\x96\x8e\xd2\x96\xbc>";
const std::string kCommentPlaceholder = "<\x93\x5f\x8c\x9f\x83\x52\x83\x81\x83\x93\x83\x67>";
// Two double-byte characters whose trail bytes, 0x52 and 0x63, fall in the ASCII range. An escape
// that steps by single bytes would take them for letters of their own.
const std::string kYamada = "\x8e\x52\x93\x63";
const std::string kYamadaUtf8 = "\xe5\xb1\xb1\xe7\x94\xb0";
// The whole title line with its line feed, because the command replaces the piece that holds the
// tag and not just the path between the tags. It must match the fixture byte for byte.
const std::string kFixtureTitle = "<TITLE>/var/opt/qvezr/var/user/report/logon_20261216.html</TITLE>\n";

std::string Error(const std::string& text) {
    return kLabel + "Error: " + text + "\n";
}
std::string Added(const std::string& output) {
    return kLabel + "Information: 3400:Added comments to the summary report. Output file=" + output + "\n";
}
// Used for two moments: with kUsage appended when the option check finds the file, and alone when
// the file appears during the copy. The caller adds the usage itself.
std::string Exists(const std::string& output) {
    return Error("3401:The specified file name for the summary report output file already exists. Specify a "
                 "different file name. File=" +
                 output);
}
std::string NotWritten(const std::string& output) {
    return Error("3404:Failed to write the summary report output file. File=" + output);
}

// `text` with the first `what` replaced.
std::string ReplacedOnce(std::string text, const std::string& what, const std::string& with) {
    // A missing text is recorded as a failure but does not stop the test, since a function that
    // returns a value cannot use the ASSERT macros. The text then comes back unchanged and the
    // caller's comparison fails as well.
    size_t at = text.find(what);
    EXPECT_NE(at, std::string::npos) << what;
    return at == std::string::npos ? text : text.replace(at, what.size(), with);
}

class ReportCommentTest : public qv::testing::ToolHostTest {
protected:
    // The base class prepares the tool host first. If the fixture has no comment placeholder, the
    // fatal assertion ends the set-up and GoogleTest skips the test body, so no test passes on a
    // report with nothing to complete.
    void SetUp() override {
        ToolHostTest::SetUp();
        report_ = ReadFile(QV_SUMMARY_REPORT);
        ASSERT_NE(report_.find(kCommentPlaceholder), std::string::npos);
        Write(In(), report_);
    }
    std::string In() const { return dir_.Path("in.html"); }
    std::string Out() const { return dir_.Path("out.html"); }
    // Puts the program name in front as argv[0], so a full call has seven words: the name, two
    // options with their values, and the two paths.
    CommandResult Comment(const std::vector<std::string>& args) {
        std::vector<std::string> words{"qvezrreportcomment"};
        words.insert(words.end(), args.begin(), args.end());
        return Run(QV_REPORTCOMMENT_PROGRAM, words);
    }
    // The fixture as the command should complete it.
    std::string Completed(const std::string& output, const std::string& person, const std::string& comment) const {
        // The three texts are put in as given, so callers pass the person and the comment already
        // escaped. The path is not escaped either: a path with markup in it needs its title
        // corrected afterwards, as TextsPutInAreEscapedByThePagesCode does. Each search starts at
        // the top of the text, so a person holding the comment placeholder would be hit by the
        // last step.
        std::string text = ReplacedOnce(report_, kFixtureTitle, "<TITLE>" + output + "</TITLE>\n");
        text = ReplacedOnce(text, kPersonPlaceholder, person);
        return ReplacedOnce(text, kCommentPlaceholder, comment);
    }
    // The names in the report folder, sorted.
    std::vector<std::string> Names() const {
        // Covers each entry directly in the folder, dot files and links included, but not the
        // contents of subfolders. The iteration order is unspecified, so the sort is what allows a
        // comparison with a fixed list.
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir_.path()))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    std::string EventLog() const { return ReadFile(qv::platform::EventLogPath("qvezr")); }

    qv::testing::TempDir dir_;
    std::string report_;
};

TEST_F(ReportCommentTest, CompletesTheReportAndKeepsEverythingElse) {
    CommandResult r = Comment({"-U", kYamada, "-C", "a<b & c", In(), Out()});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, Added(Out()));
    EXPECT_EQ(r.err, "");
    const std::string completed = ReadFile(Out());
    // The comment "a<b & c" is traced by byte: "<" gives "&lt;", each blank gives "&nbsp;" and "&"
    // gives "&amp;". The equality covers the whole file, so it also proves that the rest of the
    // report was copied unchanged.
    EXPECT_EQ(completed, Completed(Out(), kYamada, "a&lt;b&nbsp;&amp;&nbsp;c"));
    EXPECT_EQ(ReadFile(In()), report_);
    // Only the input and the output may remain. A leftover out.tmp would show up here.
    EXPECT_EQ(Names(), (std::vector<std::string>{"in.html", "out.html"}));
    EXPECT_EQ(AuditResults(), std::vector<std::string>{"S"});
    EXPECT_EQ(EventLog(), "");

    // The options in the other order, every special byte of the name escaped; on its own output
    // the command finds no placeholder and changes only the title.
    const std::string again = dir_.Path("again.html");
    r = Comment({"-C", "x", "-U", "\"<&> ", Out(), again});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    // The second run reads a report whose placeholders are already filled, so its name and comment
    // go nowhere and the run still succeeds. The title tag is still there, so the path is replaced
    // again.
    EXPECT_EQ(ReadFile(again), ReplacedOnce(completed, "<TITLE>" + Out(), "<TITLE>" + again));
    r = Comment({"-C", "x", "-U", "\"<&> ", In(), dir_.Path("special.html")});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(ReadFile(dir_.Path("special.html")),
              Completed(dir_.Path("special.html"), "&quot;&lt;&amp;&gt;&nbsp;", "x"));

    // Names and comments of the longest lengths are taken whole.
    const std::string name(64, 'n'), comment(128, 'c');
    // 64 and 128 bytes are the last accepted lengths; OptionsRefusedWithTheUsage takes 65 and 129
    // for the other side of both limits.
    r = Comment({"-U", name, "-C", comment, In(), dir_.Path("longest.html")});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(ReadFile(dir_.Path("longest.html")), Completed(dir_.Path("longest.html"), name, comment));
}

// The completed report as HTML readers see it: UTF-8 texts of the name, the comment and the two
// placeholders.
const std::string kNbspUtf8 = "\xc2\xa0";
const std::string kPersonPlaceholderUtf8 = "\xe6\x8b\x85\xe5\xbd\x93\xe8\x80\x85\xe5\x90\x8d";
const std::string kCommentPlaceholderUtf8 = "\xe7\x82\xb9\xe6\xa4\x9c\xe3\x82\xb3\xe3\x83\xa1\xe3\x83\xb3\xe3\x83\x88";

// Checks the result through an HTML parser instead of by bytes. The report holds CP932 text and
// the parser hands back UTF-8, so the expected name is kYamadaUtf8, and a wrongly escaped
// character would show as different text.
TEST_F(ReportCommentTest, LibxmlShowsTheNameAndTheComment) {
    if (!qv::testing::HaveProgram("xmllint")) {
        GTEST_SKIP() << "skipped: xmllint not installed (package libxml2-utils)";
    }
    ASSERT_EQ(Comment({"-U", kYamada, "-C", "a<b & c", In(), Out()}).exit_code, 0);
    struct Query {
        std::string xpath, value;
    } const queries[] = {
        {"string(//tr[@height='80']/td[2])", kYamadaUtf8},
        {"string(//div/nobr)", "a<b" + kNbspUtf8 + "&" + kNbspUtf8 + "c"},
        {"count(//nobr)", "1"},
        {"string(//title)", Out()},
    };
    // The count of nobr elements guards the string query before it: XPath's string() takes only
    // the first match, so a second element would otherwise go unnoticed.
    for (const Query& q : queries) {
        qv::testing::ToolResult t = qv::testing::RunTool({"xmllint", "--html", "--xpath", q.xpath, Out()});
        EXPECT_EQ(t.status, 0) << t.err;
        // Cuts the line feeds that the tool prints after the value. For output of line feeds only,
        // find_last_not_of gives npos, and npos + 1 wraps to 0, which yields an empty string.
        EXPECT_EQ(t.out.substr(0, t.out.find_last_not_of('\n') + 1), q.value) << q.xpath;
    }
    // string(/) joins the text of the whole document. The placeholders are searched without their
    // angle brackets, so they are found whether or not the parser kept the brackets as text.
    qv::testing::ToolResult whole = qv::testing::RunTool({"xmllint", "--html", "--xpath", "string(/)", Out()});
    EXPECT_EQ(whole.status, 0) << whole.err;
    EXPECT_EQ(whole.out.find(kPersonPlaceholderUtf8), std::string::npos);
    EXPECT_EQ(whole.out.find(kCommentPlaceholderUtf8), std::string::npos);
}

TEST_F(ReportCommentTest, BrowserEngineShowsTheNameAndTheComment) {
    if (!qv::testing::HaveProgram("chromium-headless-shell")) {
        GTEST_SKIP() << "skipped: chromium-headless-shell not installed (package chromium-headless-shell)";
    }
    // The name and the comment are the ones given to the parser test, so both readers are held to
    // the same result.
    ASSERT_EQ(Comment({"-U", kYamada, "-C", "a<b & c", In(), Out()}).exit_code, 0);
    qv::testing::ToolResult t = qv::testing::RunTool(
        {"chromium-headless-shell", "--no-sandbox", "--disable-gpu", "--dump-dom", "file://" + Out()}, std::string(),
        dir_.Path("browser-home"));
    ASSERT_EQ(t.status, 0) << t.err;
    const std::string& dom = t.out;
    EXPECT_NE(dom.find("<p align=\"center\" style=\"word-break:break-all\">" + kYamadaUtf8 + "</p>"), std::string::npos)
        << dom;
    // The engine writes its document tree out as HTML again, and that step escapes "<", "&" and
    // no-break spaces. The entities here therefore stand for text the engine understood, not for
    // bytes copied from the file.
    EXPECT_NE(dom.find("<nobr>a&lt;b&nbsp;&amp;&nbsp;c</nobr>"), std::string::npos) << dom;
    EXPECT_EQ(dom.find(kPersonPlaceholderUtf8), std::string::npos) << dom;
    EXPECT_EQ(dom.find(kCommentPlaceholderUtf8), std::string::npos) << dom;
}

TEST_F(ReportCommentTest, CommentFileLinesEachFollowedByABreak) {
    const std::string file = dir_.Path("comment.txt");
    const std::string a1023(1023, 'a');
    // A piece ends after a line feed or at 1023 bytes, and only a shorter one gets a break.
    // "x\r\n" keeps its carriage return ahead of the break, and "<last>" gets a break without
    // having a line feed. 1023 letters plus "bc\n" make one full piece and one of 3 bytes, hence a
    // single break at the end. Exactly 1023 letters get none, and an empty file leaves the
    // placeholder's place empty.
    struct Case {
        std::string content, written;
    } const cases[] = {
        {"x\r\ny\r\n", "x\r\n<BR>\ny\r\n<BR>\n"},
        {"\x93\x5f\x8c\x9f OK\n<last>", "\x93\x5f\x8c\x9f&nbsp;OK\n<BR>\n&lt;last&gt;<BR>\n"},
        // A longer line goes in pieces of 1023 bytes with no break between them.
        {a1023 + "bc\n", a1023 + "bc\n<BR>\n"},
        {a1023, a1023},
        {"", ""},
    };
    for (const Case& c : cases) {
        Write(file, c.content);
        // The output of the case before must go, or the option check would refuse this run with
        // message 3401.
        fs::remove(Out());
        CommandResult r = Comment({"-F", file, "-U", kYamada, In(), Out()});
        EXPECT_EQ(r.exit_code, 0) << r.err;
        EXPECT_EQ(ReadFile(Out()), Completed(Out(), kYamada, c.written)) << c.content.substr(0, 20);
        EXPECT_EQ(ReadFile(file), c.content);
    }
}

TEST_F(ReportCommentTest, OptionsRefusedWithTheUsage) {
    const std::string in = In(), out = Out();
    Write(dir_.Path("existing.html"), "mine");
    // Each value is one byte over its limit. The slash at the front of f257 makes it an absolute
    // path of 1 + 256 bytes, so its length is the only reason to refuse it.
    const std::string n65(65, 'n'), c129(129, 'c'), f257 = "/" + std::string(256, 'f');
    // Fills the name up so that the whole path has 257 bytes whatever the temporary folder is
    // called. With a folder path of 20 bytes, 236 letters follow the slash: 20 + 1 + 236 = 257. No
    // such file is made, so the length has to be refused before the input is read.
    const std::string long_in = dir_.Path(std::string(257 - dir_.path().size() - 1, 'i'));
    auto bad = [](const std::string& word) { return Error("1015:Invalid option. Option=" + word); };
    const std::string count = Error("1017:Invalid number of options.");
    const std::string both = Error("1021:You cannot specify -C and -F options at the same time.");
    // The message repeats the full value, its limit and its real length, so the expected text is
    // built from the value itself.
    auto too_long = [](const std::string& value, const std::string& max) {
        return Error("1031:The specified optional argument is too long. Argument=" + value + ", max length=" + max +
                     ", length=" + std::to_string(value.size()));
    };
    // Each case breaks one rule in an otherwise acceptable call. Options must precede both paths,
    // so a path in an option's place is reported as a bad option. An option in the last place is
    // judged as an option: "-X" is unknown and a second "-C" is a repeat. "/a.ht" and "/o.ht" have
    // 5 bytes, one below the minimum for a report path. Relative paths are refused for the comment
    // file and for both reports.
    struct Case {
        std::vector<std::string> args;
        std::string err;
    } const cases[] = {
        {{"-U", "p", "-C", "c", in}, count},
        {{"-U", "p", "-C", "c", in, out, "x"}, count},
        {{"-U", "p", in, "-C", "c", out}, bad(in)},
        {{in, out, "-U", "p", "-C", "c"}, bad(in)},
        {{"-U", "p", "-C", "c", in, "-X"}, bad("-X")},
        {{"-U", "p", "-C", "c", in, "-C"}, Error("1019:The same option is specified more than once. Option=-C")},
        {{"-U", "p", "-U", "q", in, out}, Error("1019:The same option is specified more than once. Option=-U")},
        {{"-UU", "p", "-C", "c", in, out}, bad("-UU")},
        {{"-U", "p", "-", "c", in, out}, bad("-")},
        {{"-U", "p", "-x", "c", in, out}, bad("-x")},
        {{"-U", n65, "-C", "c", in, out}, too_long(n65, "64")},
        {{"-U", "p", "-C", c129, in, out}, too_long(c129, "128")},
        {{"-C", "c", "-F", "/c.txt", in, out}, both},
        {{"-F", "/c.txt", "-C", "c", in, out}, both},
        {{"-U", "p", "-F", f257, in, out}, too_long(f257, "256")},
        {{"-U", "p", "-F", "c.txt", in, out}, bad("c.txt")},
        {{"-U", "p", "-C", "c", "reports/in.html", out}, bad("reports/in.html")},
        {{"-U", "p", "-C", "c", "/a.ht", out}, bad("/a.ht")},
        {{"-U", "p", "-C", "c", long_in, out}, too_long(long_in, "256")},
        {{"-U", "p", "-C", "c", in, "out.html"}, bad("out.html")},
        {{"-U", "p", "-C", "c", in, "/o.ht"}, bad("/o.ht")},
        {{"-U", "p", "-C", "c", in, dir_.Path("existing.html")}, Exists(dir_.Path("existing.html"))},
        {{"-U", "p", "-C", "c", in, in}, Exists(in)},
    };
    // The same two files must remain after each case, so no clean-up is needed between runs, and a
    // stray output or temporary is reported with the case that made it.
    for (const Case& c : cases) {
        CommandResult r = Comment(c.args);
        std::string words;
        for (const std::string& w : c.args)
            words += w.substr(0, 20) + " ";
        EXPECT_EQ(r.exit_code, 255) << words;
        EXPECT_EQ(r.err, c.err + kUsage) << words;
        EXPECT_EQ(r.out, "") << words;
        EXPECT_EQ(Names(), (std::vector<std::string>{"existing.html", "in.html"})) << words;
        // A run refused at its options still leaves one audit record, and it is marked as failed.
        EXPECT_EQ(AuditResults(), std::vector<std::string>{"F"}) << words;
    }
    EXPECT_EQ(ReadFile(dir_.Path("existing.html")), "mine");
    EXPECT_EQ(ReadFile(in), report_);

    // The usage text in Japanese, from the tool set's message file.
    UseJapaneseMessageFile();
    // One path is missing, so the run ends with the count refusal, the simplest way to get the
    // usage printed.
    CommandResult r = Comment({"-U", "p", "-C", "c", in});
    EXPECT_EQ(r.exit_code, 255);
    const std::string japanese_usage =
        "\x8e\x67\x97\x70\x96\x40: qvezrreportcomment -U \x92\x53\x93\x96\x8e\xd2 {-C "
        "\x93\x5f\x8c\x9f\x83\x52\x83\x81\x83\x93\x83\x67 | -F "
        "\x93\x5f\x8c\x9f\x83\x52\x83\x81\x83\x93\x83\x67\x83\x74\x83\x40\x83\x43\x83\x8b} "
        "\x8f\x57\x8c\x76\x83\x8c\x83\x7c\x81\x5b\x83\x67\x8c\x8b\x89\xca\x93\xfc\x97\xcd\x83\x74\x83\x40\x83\x43"
        "\x83\x8b \x8f\x57\x8c\x76\x83\x8c\x83\x7c\x81\x5b\x83\x67\x8c\x8b\x89\xca\x8f\x6f\x97\xcd\x83\x74\x83\x40"
        "\x83\x43\x83\x8b\n";
    // Keeps the subtraction in the next check from wrapping round when the message is shorter than
    // the usage. Only the end of the output is compared, because the refusal before it is not what
    // this part tests.
    ASSERT_GE(r.err.size(), japanese_usage.size());
    EXPECT_EQ(r.err.substr(r.err.size() - japanese_usage.size()), japanese_usage) << r.err;
    EXPECT_EQ(EventLog(), "");
}

TEST_F(ReportCommentTest, TemporaryBesideTheOutputNeverAnotherFile) {
    // This is the name that would result if ".tmp" replaced a whole file name instead of its
    // ".html" ending. Its content is compared after all runs, to show that no run used it.
    const std::string unrelated = dir_.Path(".tmp");
    Write(unrelated, "unrelated");
    // "a.htm" has no ".html" ending, so its temporary is "a.htm.tmp", while "c.html" gives
    // "c.tmp". In the last two cases that name is taken beforehand and the run must fail.
    struct Case {
        std::string output, existing_temporary;
        int exit_code;
    } const cases[] = {
        {dir_.Path("a.htm"), "", 0},            // temporary a.htm.tmp; .tmp is left alone
        {dir_.Path("b.htm"), "b.htm.tmp", 255}, // a temporary already there is not taken over
        {dir_.Path("c.html"), "c.tmp", 255},
    };
    for (const Case& c : cases) {
        if (!c.existing_temporary.empty())
            Write(dir_.Path(c.existing_temporary), "someone else's");
        CommandResult r = Comment({"-U", "p", "-C", "c", In(), c.output});
        EXPECT_EQ(r.exit_code, c.exit_code) << c.output;
        if (c.exit_code == 0) {
            EXPECT_EQ(ReadFile(c.output), Completed(c.output, "p", "c"));
        } else {
            EXPECT_EQ(r.err, NotWritten(c.output));
            EXPECT_FALSE(fs::exists(c.output));
            EXPECT_EQ(ReadFile(dir_.Path(c.existing_temporary)), "someone else's");
        }
    }
    EXPECT_EQ(ReadFile(unrelated), "unrelated");
    // "a.htm" is the only new output. "a.htm.tmp" is gone, and the two planted temporaries are
    // still there although their runs failed.
    EXPECT_EQ(Names(), (std::vector<std::string>{".tmp", "a.htm", "b.htm.tmp", "c.tmp", "in.html"}));
}

TEST_F(ReportCommentTest, OutputThatAppearedMeanwhileIsNotReplaced) {
    // The input is a FIFO: the report is fed through it, and the output is made before the FIFO
    // is closed, after the command checked that no output exists.
    const std::string fifo = dir_.Path("fifo.html");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Runs beside the command, because Comment returns only when the process has ended and that
    // process waits for data from this FIFO.
    std::thread feeder([&] {
        int fd = -1;
        // A non-blocking open for writing fails while no process has the FIFO open for reading, so
        // it is tried again every 10 ms. The bound of 3000 tries, about 30 seconds, keeps join
        // from hanging if the command never opens its input.
        for (int tries = 0; fd < 0 && tries < 3000; ++tries) {
            fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd < 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (fd < 0)
            return;
        ::fcntl(fd, F_SETFL, 0);
        // The descriptor is back in blocking mode here, so the write waits for the reader and goes
        // through whole even when the report is larger than the pipe's buffer.
        EXPECT_EQ(::write(fd, report_.data(), report_.size()), static_cast<ssize_t>(report_.size()));
        // Must come before the close. Until then the command sees no end of file and cannot finish
        // its copy, so this file is certain to stand at the output path when the command tries to
        // place its own.
        Write(Out(), "made meanwhile");
        ::close(fd);
    });
    CommandResult r = Comment({"-U", "p", "-C", "c", fifo, Out()});
    feeder.join();
    EXPECT_EQ(r.exit_code, 255);
    // No usage follows, because the options were already accepted and the clash was found only at
    // placement.
    EXPECT_EQ(r.err, Exists(Out()));
    EXPECT_EQ(ReadFile(Out()), "made meanwhile");
    EXPECT_EQ(Names(), (std::vector<std::string>{"fifo.html", "in.html", "out.html"}));
    EXPECT_EQ(AuditResults(), std::vector<std::string>{"F"});
}

// What stands at the temporary's name is never written through or taken over, and a comment file
// is read only when it is a regular file of one link and at most RPTCMT_COMMENT_FILE_MAX bytes: a
// link, FIFO, device or folder is refused with the message of its read, without waiting on it. In
// every refusal no temporary is left and what the link points to is as it was.
TEST_F(ReportCommentTest, LinksFifosAndDevicesAtTheTemporaryAndCommentNames) {
    const std::string outside = dir_.Path("outside.txt"), comment = dir_.Path("comment.txt");
    const std::string tmp = dir_.Path("out.tmp");
    const std::string readComment = "3403:Failed to read the check comment file. File=" + comment;
    const size_t kLimit = 65536; // the comment file's bound, as the guide gives it
    struct Case {
        const char* name;
        std::function<void()> plant; // what stands at the names before the run
        bool from_file;              // -F comment.txt, else -C c
        int exit_code;
        std::string err;
    } const cases[] = {
        {"LinkAtTheTemporary", [&] { fs::create_symlink(outside, tmp); }, false, 255, NotWritten(Out())},
        {"DanglingLinkAtTheTemporary", [&] { fs::create_symlink(dir_.Path("nowhere.txt"), tmp); }, false, 255,
         NotWritten(Out())},
        {"FifoAtTheTemporary", [&] { ASSERT_EQ(::mkfifo(tmp.c_str(), 0600), 0); }, false, 255, NotWritten(Out())},
        {"CommentFileIsAFifo", [&] { ASSERT_EQ(::mkfifo(comment.c_str(), 0600), 0); }, true, 255, Error(readComment)},
        {"CommentFileIsALink", [&] { fs::create_symlink(outside, comment); }, true, 255, Error(readComment)},
        {"CommentFileIsADevice", [&] { fs::create_symlink("/dev/zero", comment); }, true, 255, Error(readComment)},
        {"CommentFileHasTwoLinks",
         [&] {
             Write(dir_.Path("first.txt"), "x\n");
             fs::create_hard_link(dir_.Path("first.txt"), comment);
         },
         true, 255, Error(readComment)},
        {"CommentFileBeyondTheBound", [&] { Write(comment, std::string(kLimit + 1, 'a')); }, true, 255,
         Error(readComment)},
        {"CommentFileAtTheBound", [&] { Write(comment, std::string(kLimit, 'a')); }, true, 0, ""},
    };
    for (const Case& c : cases) {
        // Each case starts from the input report alone. Removing a link removes the link and not
        // its target, so "outside.txt" and the device are not touched through the planted names.
        for (const std::string& name : Names())
            if (name != "in.html")
                fs::remove(dir_.Path(name));
        Write(outside, "outside");
        c.plant();
        // Taken after planting, so that a refused run must leave the planted link, FIFO or file in
        // place as well as add nothing.
        const std::vector<std::string> before = Names();
        CommandResult r = c.from_file ? Comment({"-U", "p", "-F", comment, In(), Out()})
                                      : Comment({"-U", "p", "-C", "c", In(), Out()});
        EXPECT_EQ(r.exit_code, c.exit_code) << c.name;
        EXPECT_EQ(r.err, c.err) << c.name;
        EXPECT_EQ(ReadFile(outside), "outside") << c.name;
        // Opening the dangling link for writing in the ordinary way would create its target, so
        // the target's absence shows that the link was not followed.
        EXPECT_FALSE(fs::exists(dir_.Path("nowhere.txt"))) << c.name;
        // The file of 65536 bytes is 64 full pieces of 1023 bytes (65472) and a last piece of 64
        // bytes, which is why exactly one break is expected.
        if (c.exit_code == 0) {
            // Pieces of a line longer than a piece follow one another; only the last gets its break.
            EXPECT_EQ(ReadFile(Out()), Completed(Out(), "p", std::string(kLimit, 'a') + "<BR>\n")) << c.name;
            continue;
        }
        EXPECT_EQ(Names(), before) << c.name << ": nothing made, nothing taken";
        EXPECT_EQ(AuditResults(), std::vector<std::string>{"F"}) << c.name;
    }
}

// The texts the command puts in go through the HTML writer's escape, stepped by the page's code:
// a lead byte is kept only with its trail byte (before "<" or a double quote it becomes "?" and
// the next byte is escaped on its own), a character that a comment file's piece cuts in two is
// written whole, and the output path in the title is escaped too.
TEST_F(ReportCommentTest, TextsPutInAreEscapedByThePagesCode) {
    // The "<" is placed in a folder name, so the output path brings markup into the title without
    // any help from the options.
    fs::create_directory(dir_.Path("x<"));
    const std::string folder_out = dir_.Path("x</out.html");
    // The first piece takes the 1022 letters and the lead byte 0x8e, which fills it to 1023 bytes;
    // the trail byte 0x52 opens the next piece. Escaped separately, the halves would give "?R".
    // The second piece is only 4 bytes long, so the break follows it.
    const std::string split = std::string(1022, 'a') + kYamada + "\n"; // the piece ends inside the name
    Write(dir_.Path("split.txt"), split);
    struct Case {
        const char* name;
        std::vector<std::string> options;
        std::string output, title, person, comment;
    } const cases[] = {
        {"LeadByteBeforeMarkup", {"-U", "\x81<img src=x onerror=y>", "-C", "\x81\"x"}, Out(), Out(),
         "?&lt;img&nbsp;src=x&nbsp;onerror=y&gt;", "?&quot;x"},
        {"WholeCharacters", {"-U", kYamada, "-C", kYamada + "<"}, dir_.Path("whole.html"), dir_.Path("whole.html"),
         kYamada, kYamada + "&lt;"},
        {"CharacterAcrossPieces", {"-U", "p", "-F", dir_.Path("split.txt")}, dir_.Path("split.html"),
         dir_.Path("split.html"), "p", split + "<BR>\n"},
        {"FolderWithMarkup", {"-U", "p", "-C", "c"}, folder_out, dir_.Path("x&lt;/out.html"), "p", "c"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = c.options;
        args.push_back(In());
        args.push_back(c.output);
        CommandResult r = Comment(args);
        EXPECT_EQ(r.exit_code, 0) << c.name << ": " << r.err;
        std::string expected = Completed(c.output, c.person, c.comment);
        // Completed puts the path in as it stands, so the title is exchanged for the escaped one
        // here. For the first three cases both are equal and this changes nothing.
        expected = ReplacedOnce(expected, "<TITLE>" + c.output, "<TITLE>" + c.title);
        EXPECT_EQ(ReadFile(c.output), expected) << c.name;
    }
}

// The process ids of this process's children (of every thread).
std::vector<pid_t> ChildPids() {
    // The kernel lists children under the thread that created them. The command is started by the
    // main thread while this runs in the feeder, so the lists of all threads have to be read.
    std::vector<pid_t> pids;
    for (const auto& task : fs::directory_iterator("/proc/self/task")) {
        std::ifstream children(task.path() / "children");
        for (pid_t pid; children >> pid;)
            pids.push_back(pid);
    }
    return pids;
}

// SIGINT and SIGTERM end the run as a failed write ends it: its message, the audit record "F", and
// no temporary and no output left. The report comes through a FIFO, so that the signal reaches the
// command between its pieces: the feeder waits for the temporary, signals, then sends the report.
TEST_F(ReportCommentTest, SignalsEndTheRunWithoutATemporary) {
    const std::string fifo = dir_.Path("fifo.html"), tmp = dir_.Path("out.tmp");
    for (int signal_number : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(signal_number == SIGINT ? "SIGINT" : "SIGTERM");
        fs::remove(fifo);
        ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
        // Set in the feeder and read only after join, which orders the two accesses without a
        // lock.
        bool signalled = false;
        std::thread feeder([&] {
            // One deadline of 30 seconds serves both waits below, so a command that never opens
            // the FIFO or never makes its temporary fails the test instead of hanging it.
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
            int fd = -1;
            while (fd < 0 && std::chrono::steady_clock::now() < until) {
                fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                if (fd < 0)
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            if (fd < 0)
                return;
            // The temporary shows that the command has begun its output, and with no report data
            // sent yet it cannot finish. The signal therefore falls inside the copy.
            while (!fs::exists(tmp) && std::chrono::steady_clock::now() < until)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            // Exactly one child is required, so the signal cannot reach a process other than the
            // command. Otherwise signalled stays false and the assertion after the run reports it.
            const std::vector<pid_t> children = ChildPids();
            if (fs::exists(tmp) && children.size() == 1)
                signalled = ::kill(children[0], signal_number) == 0;
            ::fcntl(fd, F_SETFL, 0);
            // The full write is expected to succeed after the signal, so the command must still
            // hold its reading end open at this point; a FIFO without a reader would refuse the
            // data.
            EXPECT_EQ(::write(fd, report_.data(), report_.size()), static_cast<ssize_t>(report_.size()));
            ::close(fd);
        });
        CommandResult r = Comment({"-U", "p", "-C", "c", fifo, Out()});
        feeder.join();
        ASSERT_TRUE(signalled);
        EXPECT_EQ(r.exit_code, 255);
        EXPECT_EQ(r.err, NotWritten(Out()));
        EXPECT_EQ(Names(), (std::vector<std::string>{"fifo.html", "in.html"}));
        EXPECT_EQ(AuditResults(), std::vector<std::string>{"F"});
    }
}

// A file-size limit for the commands run in its scope, with SIGXFSZ ignored so that a write past
// the limit fails with EFBIG; both are inherited by the spawned command.
class ScopedFileSizeLimit {
public:
    // Lowers only the soft limit, since an unprivileged process could not raise the hard one
    // again. The test process itself is limited too, so keep the scope to the command's run. The
    // signal is set to be ignored because that setting survives exec, while a handler would be
    // reset to the default and the command would be killed.
    explicit ScopedFileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &saved_);
        rlimit limit = saved_;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
        previous_ = ::signal(SIGXFSZ, SIG_IGN);
    }
    // Puts back both settings, so files that the test writes after the scope are not cut off.
    ~ScopedFileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &saved_);
        ::signal(SIGXFSZ, previous_);
    }

private:
    rlimit saved_{};
    void (*previous_)(int) = nullptr;
};

TEST_F(ReportCommentTest, ReadAndWriteFailuresLeaveNoFile) {
    // One folder serves three cases: as a comment file and as a report, neither of which can be
    // read, and as the parent of an output folder that does not exist.
    fs::create_directories(dir_.Path("folder"));
    const std::string missing = dir_.Path("missing.txt"), folder = dir_.Path("folder");
    struct Case {
        std::vector<std::string> args;
        std::string err;
        bool limited = false;
    } const cases[] = {
        {{"-U", "p", "-F", missing, In(), Out()}, Error("3403:Failed to read the check comment file. File=" + missing)},
        {{"-U", "p", "-F", folder, In(), Out()}, Error("3403:Failed to read the check comment file. File=" + folder)},
        {{"-U", "p", "-C", "c", missing, Out()},
         Error("3402:Failed to read the summary report input file. File=" + missing)},
        {{"-U", "p", "-C", "c", folder, Out()},
         Error("3402:Failed to read the summary report input file. File=" + folder)},
        {{"-U", "p", "-C", "c", In(), Out()}, NotWritten(Out()), true},
        {{"-U", "p", "-C", "c", In(), dir_.Path("folder/missing/out.html")},
         NotWritten(dir_.Path("folder/missing/out.html"))},
    };
    // The limited case depends on this: a report that fits into 1024 bytes would be written whole
    // and the run would succeed.
    ASSERT_GT(report_.size(), 1024u);
    for (const Case& c : cases) {
        CommandResult r;
        if (c.limited) {
            // The limit lives only in this block, so the checks below run under normal conditions
            // again.
            ScopedFileSizeLimit limit(1024);
            r = Comment(c.args);
        } else {
            r = Comment(c.args);
        }
        EXPECT_EQ(r.exit_code, 255) << c.err;
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(Names(), (std::vector<std::string>{"folder", "in.html"})) << c.err;
        // The command must not create the absent folder "missing" on the way to its output path.
        EXPECT_TRUE(fs::is_empty(folder));
        EXPECT_EQ(AuditResults(), std::vector<std::string>{"F"});
    }
}

TEST_F(ReportCommentTest, RunsOnAnyServerWithoutEventLog) {
    // The run below must succeed whatever this registry value says, and a value that could not be
    // stored fails the test before it proves anything.
    ASSERT_EQ(qv::platform::RegSetValue(qv::platform::RegHive::LocalMachine, AL_HOST_KEY, "XQ InstallType",
                                        qv::platform::RegValue::Dword(0x7FFF)),
              0);
    CommandResult r = Comment({"-U", "p", "-C", "c", In(), Out()});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, Added(Out()));
    EXPECT_EQ(AuditResults(), std::vector<std::string>{"S"});
    // The same words again: the output of the first run now exists, so the option check refuses
    // this one and the usage follows the message. One success and one failure thus both come
    // before the event log is checked.
    r = Comment({"-U", "p", "-C", "c", In(), Out()});
    EXPECT_EQ(r.exit_code, 255);
    EXPECT_EQ(r.err, Exists(Out()) + kUsage);
    EXPECT_EQ(AuditResults(), std::vector<std::string>{"F"});
    EXPECT_EQ(EventLog(), "");
}

} // namespace
