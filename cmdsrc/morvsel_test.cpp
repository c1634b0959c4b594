// The search command as a process: its options, the reading of its four files and the
// cross-checks, each case one row with the message number on standard error and the exit status.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "scoped_machine_root.h"

// POSIX leaves the declaration of environ to the program. It is handed to posix_spawn so that the
// command runs with the environment of the test.
extern char** environ;

namespace {

using qv::testing::ReadFile;
using qv::testing::TempDir;

// posix_spawn takes this as a path and does not search PATH, so the command under test is the one
// in the build folder and not an installed one.
const std::string kSelectProgram = std::string(QV_BUILD_DIR) + "/bin/morvSelect";

// The status stays -1 when the program could not be started or was ended by a signal. The rows
// expect 0 or 1, so neither case can pass for a normal exit.
struct Outcome {
    int status = -1;
    std::string out, err;
};

// Binary mode keeps the bytes as given, which matters for rows that mix line feeds with CR LF or
// count the bytes of a line.
void WriteText(const std::string& path, const std::string& content) {
    FILE* f = fopen(path.c_str(), "wb");
    // A failed ASSERT leaves only this function. The test is marked as failed, but its caller goes
    // on and still runs the command.
    ASSERT_NE(f, nullptr) << path;
    fwrite(content.data(), 1, content.size(), f);
    fclose(f);
}

// Runs the program in the folder with the arguments; "@x" in an argument is the file x there.
Outcome RunCommand(const TempDir& dir, std::vector<std::string> args, const std::string& stdin_name = "") {
    // Returned as it stands, with status -1 and empty texts, when the spawn fails.
    Outcome o;
    // The arguments are taken by value because they are rewritten here. Only a leading "@" is
    // replaced, so "@q" becomes the path of q in the folder while "-q" stays as it is; Placed, in
    // contrast, replaces the sign anywhere in a text.
    for (std::string& a : args) {
        if (!a.empty() && a[0] == '@')
            a = dir.Path(a.substr(1));
    }
    // The pointers refer to the strings in args and kSelectProgram, so args must not be changed or
    // resized from here until the spawn is done. The cast only satisfies the parameter type:
    // posix_spawn does not write to the strings.
    std::vector<char*> argv{const_cast<char*>(kSelectProgram.c_str())};
    for (std::string& a : args)
        argv.push_back(a.data());
    // posix_spawn finds the end of the arguments by this null pointer.
    argv.push_back(nullptr);
    // Both outputs go to files in the test's folder, so the child cannot block on a full pipe
    // while the parent waits for it. A row must therefore not use stdout.txt or stderr.txt as a
    // file name of its own.
    std::string out = dir.Path("stdout.txt");
    std::string err = dir.Path("stderr.txt");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Without a named file the child reads from /dev/null and meets the end of input at once,
    // instead of waiting on the terminal of whoever runs the tests.
    std::string in = stdin_name.empty() ? "/dev/null" : dir.Path(stdin_name);
    posix_spawn_file_actions_addopen(&actions, 0, in.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = -1;
    // The error comes back as the return value and not through errno. The actions are no longer
    // needed after the call, so they are destroyed before the result is looked at.
    int rc = posix_spawn(&pid, kSelectProgram.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0)
        return o;
    int status = 0;
    // The wait must come before the files are read: only once the child has ended are its outputs
    // complete. It also reaps the child.
    waitpid(pid, &status, 0);
    o.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    o.out = ReadFile(out);
    o.err = ReadFile(err);
    return o;
}

// The message numbers of standard error, in order.
std::vector<std::string> Numbers(const std::string& err) {
    // In "xmorv: ERROR: 05514: ..." the prefix is found at 0 and is 7 characters long. The search
    // for ": " from 7 on finds the one after the level word, at 12, and the five characters from
    // 14 are the number. Starting at 0 would find the colon of the prefix instead.
    std::vector<std::string> numbers;
    size_t at = 0;
    while ((at = err.find("xmorv: ", at)) != std::string::npos) {
        size_t colon = err.find(": ", at + 7);
        if (colon == std::string::npos)
            break;
        numbers.push_back(err.substr(colon + 2, 5));
        // Going on from the colon moves past the prefix just handled, so the loop ends. A message
        // body that held "xmorv: " itself would be counted as one more message.
        at = colon;
    }
    return numbers;
}

// "@" in a text stands for the test's folder.
std::string Placed(std::string text, const TempDir& dir) {
    // Each step skips the inserted folder path and its slash. Without that, an "@" within the path
    // itself would be replaced again and the loop would not end.
    for (size_t at = 0; (at = text.find('@', at)) != std::string::npos; at += dir.path().size() + 1)
        text.replace(at, 1, dir.path() + "/");
    return text;
}

// The rows fill the fields by position, so a new field belongs at the end with a default value;
// elsewhere it would shift the values of the rows. A row that sets a late field gives "" or
// std::nullopt for the ones it skips.
struct Case {
    const char* name;
    // A name that ends in "/" makes a folder and its content is ignored. The map is sorted, so a
    // folder "f/" would be made before a file "f/x" in it.
    std::map<std::string, std::string> files; // name in the folder -> content
    std::vector<std::string> args;
    std::vector<std::string> numbers; // messages on standard error, in order
    int status;
    std::string in_message = "";                   // a text the first message holds
    std::string stdin_name = "";                   // a file of the folder as standard input
    // No value means that standard output is not checked, whereas an empty string would demand
    // that nothing was written.
    std::optional<std::string> out = std::nullopt; // standard output
    std::string log_has = "";                      // a text the engine's log file "log" holds
};

// The fixture holds no state. Each row becomes a test of its own with a fresh folder, so rows do
// not depend on each other or on their order.
class CommandTable : public ::testing::TestWithParam<Case> {};

TEST_P(CommandTable, MessageAndExitStatus) {
    const Case& c = GetParam();
    TempDir dir;
    // Contents go through Placed because the definition files hold full paths, which are known
    // only once the folder exists.
    for (const auto& [name, content] : c.files) {
        if (name.back() == '/')
            ASSERT_EQ(mkdir(dir.Path(name).c_str(), 0700), 0);
        else
            WriteText(dir.Path(name), Placed(content, dir));
    }
    Outcome o = RunCommand(dir, c.args, c.stdin_name);
    if (c.out) {
        EXPECT_EQ(o.out, *c.out);
    }
    // The log is read from the fixed name "log", so a row that sets this text must also name
    // "LogFile @log" in its environment file.
    if (!c.log_has.empty()) {
        EXPECT_NE(ReadFile(dir.Path("log")).find(c.log_has), std::string::npos) << ReadFile(dir.Path("log"));
    }
    EXPECT_EQ(o.status, c.status) << o.err;
    // The whole list is compared, so a missing, additional or reordered message fails the row, not
    // just a wrong first number.
    EXPECT_EQ(Numbers(o.err), c.numbers) << o.err;
    // The text is looked for in all of standard error. QWithoutValue relies on this, as its usage
    // text comes in the second message, after 05502.
    if (!c.in_message.empty()) {
        EXPECT_NE(o.err.find(Placed(c.in_message, dir)), std::string::npos) << o.err;
    }
    // Every message but the usage names the engine last.
    std::string first = o.err.substr(0, o.err.find('\n'));
    // A row with empty standard error fails here too, so a successful run must also report, as it
    // does with 01000. The usage may lack the engine name because no row has it first.
    EXPECT_NE(first.find("(select)"), std::string::npos) << first;
}

// Of the two records in kData this expression hits only the one whose column a is x, which is why
// kHitX serves as the expected output.
const std::string kOneQuery = "1 $a = \"x\"\n";
const std::string kLabel = "\"a\",\"b\"\r\n";
const std::string kHitX = "x,1\r\n";
// Globals of one source file are initialised in the order they are defined, so this must stay
// below kLabel and kHitX.
const std::string kData = kLabel + kHitX + "y,2\r\n";
// Two expressions need an output each: rows use this text with no output file, with one output too
// few and with one too many.
const std::string kTwoQueries = "1 $a = \"x\"\n2 $b = \"y\"\n";
// Errors in the options are followed by the usage message, while errors in the files are reported
// alone; rows for the latter give their number directly.
std::vector<std::string> WithUsage(const char* number) {
    return {number, "01001"};
}

// The name of a row becomes part of the test name, so it must be unique and hold only letters,
// digits and underscores. The long-line rows pin the limit: "#" and 66559 letters make 66560
// bytes, which is accepted as a comment and leaves no expression (05008), with or without a line
// ending; one more byte gives 05515. The ending itself is not counted. Rows for output marks add a
// number 2 that has no expression: 05522 shows that the marked line was read without complaint.
// Line numbers count comments and blank lines, as in UnknownKey, where the third line is reported.
INSTANTIATE_TEST_SUITE_P(
    Cases, CommandTable,
    ::testing::Values(
        // Options.
        Case{"QWithoutValue",
             {},
             {"-q"},
             WithUsage("05502"),
             1,
             "01001: usage: morvselect [ -s environment_file ] [ -i input_definition_file ] -q query_definition_file "
             "[ -o output_definition_file ]"},
        Case{"Operand", {}, {"x"}, WithUsage("05501"), 1},
        Case{"UnknownOption", {}, {"-x", "v", "-q", "q"}, WithUsage("05500"), 1},
        Case{"QTwice", {{"q", kOneQuery}}, {"-q", "@q", "-q", "@q"}, WithUsage("05500"), 1},
        Case{"SWithoutQ", {{"s", ""}}, {"-s", "@s"}, WithUsage("05503"), 1},
        // Environment file.
        Case{"CharacterCodeTwice",
             {{"s", "CharacterCode UTF-8\nCharacterCode UTF-8\n"}, {"q", kOneQuery}},
             {"-s", "@s", "-q", "@q"},
             {"05513"},
             1,
             "Execution parameter = CharacterCode; File name = @s; File type = environment file. (select)"},
        Case{"LabelLineTwo",
             {{"s", "LabelLine 2\n"}, {"q", kOneQuery}},
             {"-s", "@s", "-q", "@q"},
             {"05512"},
             1,
             "Execution parameter = LabelLine"},
        Case{"AnkMixNotANumber",
             {{"s", "ANKmix x1\n"}, {"q", kOneQuery}},
             {"-s", "@s", "-q", "@q"},
             {"05512"},
             1,
             "Execution parameter = ANKmix"},
        Case{"UnknownKey",
             {{"s", "# c\n\ncharactercode UTF-8\n"}, {"q", kOneQuery}},
             {"-s", "@s", "-q", "@q"},
             {"05511"},
             1,
             "Line number = 3;"},
        Case{"KeyWithoutValue", {{"s", "InFileType\n"}, {"q", kOneQuery}}, {"-s", "@s", "-q", "@q"}, {"05514"}, 1},
        Case{"SkipCharUnquoted", {{"s", "SkipChar x\n"}, {"q", kOneQuery}}, {"-s", "@s", "-q", "@q"}, {"05514"}, 1},
        Case{"SomethingAfterTheValue",
             {{"s", "InFileType CSV x\n"}, {"q", kOneQuery}},
             {"-s", "@s", "-q", "@q"},
             {"05514"},
             1},
        Case{"QuoteInUnquotedLogFile",
             {{"s", "LogFile /a\"b\n"}, {"q", kOneQuery}},
             {"-s", "@s", "-q", "@q"},
             {"05514"},
             1},
        Case{"RelativeLogFile",
             {{"s", "LogFile log.txt\n"}, {"q", kOneQuery}},
             {"-s", "@s", "-q", "@q"},
             {"05121"},
             1,
             "Path name = log.txt; Path type = log file. (select)"},
        Case{"QuotedLogFileWithBlanksAndHash",
             {{"s", "SeparateChar \"\\\"x\" # c\nLogFile \"/no such dir/#x\" # c\r\n"}, {"q", kOneQuery}},
             {"-s", "@s", "-q", "@q"},
             {"05126"},
             1,
             "Path name = /no such dir/#x; Path type = log file; System call = open"},
        // Query definition file.
        Case{"FolderAsQueryFile",
             {{"q/", ""}},
             {"-q", "@q"},
             {"05123"},
             1,
             "Path name = @q; File type = query definition file. (select)"},
        Case{"MissingQueryFile", {}, {"-q", "@q"}, {"05126"}, 1, "System call = stati64; Error number = 2."},
        Case{"NumberAlone", {{"q", "1\n"}}, {"-q", "@q"}, {"05514"}, 1, "Line number = 1;"},
        Case{"NumberAndBlanks", {{"q", "1  \r\n"}}, {"-q", "@q"}, {"05514"}, 1},
        Case{"Indented", {{"q", "  1 x\n"}}, {"-q", "@q"}, {"05514"}, 1},
        Case{"NumberZero", {{"q", "0 x\n"}}, {"-q", "@q"}, {"05528"}, 1},
        Case{"Number1001", {{"q", "1001 x\n"}}, {"-q", "@q"}, {"05528"}, 1},
        Case{"NotANumber", {{"q", "1a x\n"}}, {"-q", "@q"}, {"05528"}, 1},
        Case{"HugeNumber", {{"q", "99999999999999999999 x\n"}}, {"-q", "@q"}, {"05528"}, 1},
        Case{"NumberTwice", {{"q", "1 x\n# c\n1 y\n"}}, {"-q", "@q"}, {"05526"}, 1, "Search number = 1;"},
        Case{"OnlyComments", {{"q", "# one\n\t\n"}}, {"-q", "@q"}, {"05008"}, 1},
        Case{"LineOf66560Bytes", {{"q", "#" + std::string(66559, 'x') + "\n"}}, {"-q", "@q"}, {"05008"}, 1},
        Case{"LineOf66560BytesAtTheEnd", {{"q", "#" + std::string(66559, 'x')}}, {"-q", "@q"}, {"05008"}, 1},
        Case{"LineOf66560BytesWithCrLf", {{"q", "#" + std::string(66559, 'x') + "\r\n"}}, {"-q", "@q"}, {"05008"}, 1},
        Case{"LineOf66561Bytes",
             {{"q", "1 x\n#" + std::string(66560, 'x') + "\n"}},
             {"-q", "@q"},
             {"05515"},
             1,
             "Line number = 2;"},
        // Cross-checks.
        Case{"TwoQueriesWithoutOutputs", {{"s", ""}, {"q", kTwoQueries}}, {"-s", "@s", "-q", "@q"}, {"05520"}, 1},
        Case{"GapInTheNumbers",
             {{"q", "1 x\n3 y\n"}, {"o", "1 /a\n3 /b\n"}},
             {"-q", "@q", "-o", "@o"},
             {"05525"},
             1,
             "Search number = 2; Search definition file name = @q."},
        Case{"OutputMissing",
             {{"q", kTwoQueries}, {"o", "1 /a\n"}},
             {"-q", "@q", "-o", "@o"},
             {"05523"},
             1,
             "Search number = 2; Output definition file name = @o."},
        Case{"OutputWithoutExpression",
             {{"q", kTwoQueries}, {"o", "1 /a\n2 /b\n5 /c\n"}},
             {"-q", "@q", "-o", "@o"},
             {"05522"},
             1,
             "Search number = 5;"},
        Case{"InputWithOnlyComments", {{"q", kOneQuery}, {"i", "# nothing\n"}}, {"-q", "@q", "-i", "@i"}, {"05009"}, 1},
        // Output definition file: the marks are read (the count check shows they were taken).
        Case{"OutputDefaultMark", {{"q", kOneQuery}, {"o", "1> /a\n2 /b\n"}}, {"-q", "@q", "-o", "@o"}, {"05522"}, 1},
        Case{"OutputAppendMark",
             {{"q", kOneQuery}, {"o", "1>> \"/a b\"\n2 /b\n"}},
             {"-q", "@q", "-o", "@o"},
             {"05522"},
             1},
        Case{"OutputBadMark",
             {{"q", kOneQuery}, {"o", "1>>> /a\n"}},
             {"-q", "@q", "-o", "@o"},
             {"05521"},
             1,
             "Line number = 1;"},
        Case{"OutputNoNumber", {{"q", kOneQuery}, {"o", ">> /a\n"}}, {"-q", "@q", "-o", "@o"}, {"05528"}, 1},
        Case{"OutputNumberTwice", {{"q", kOneQuery}, {"o", "1 /a\n1 /b\n"}}, {"-q", "@q", "-o", "@o"}, {"05527"}, 1},
        Case{"OutputWithoutPath", {{"q", kOneQuery}, {"o", "1\n"}}, {"-q", "@q", "-o", "@o"}, {"05514"}, 1},
        // Input definition file.
        Case{"InputUnknownWord", {{"q", kOneQuery}, {"i", "data.csv\n"}}, {"-q", "@q", "-i", "@i"}, {"05511"}, 1},
        Case{"InputSchemaTwice",
             {{"q", kOneQuery}, {"i", "SchemaFile /a\nSchemaFile /b\n"}},
             {"-q", "@q", "-i", "@i"},
             {"05513"},
             1,
             "Execution parameter = SchemaFile"},
        Case{"InputUnterminatedQuote", {{"q", kOneQuery}, {"i", "\"/a b\n"}}, {"-q", "@q", "-i", "@i"}, {"05514"}, 1},
        // With the engine: hits, write modes and the engine's verdicts.
        Case{"QueryOnlyHitsOnStandardOutputWithoutLabel",
             {{"q", kOneQuery}, {"d", kData}},
             {"-q", "@q"},
             {"01000"},
             0,
             "Processing has been completed. (select)",
             "d",
             kHitX},
        Case{"LabelLineOneWritesTheLabelLineFirst",
             {{"s", "LabelLine 1\n"}, {"q", kOneQuery}, {"d", kData}},
             {"-s", "@s", "-q", "@q"},
             {"01000"},
             0,
             "",
             "d",
             kLabel + kHitX},
        Case{"LabelLineZeroWritesTheHitsAlone",
             {{"s", "LabelLine 0\n"}, {"q", kOneQuery}, {"d", kData}},
             {"-s", "@s", "-q", "@q"},
             {"01000"},
             0,
             "",
             "d",
             kHitX},
        Case{"OutputMarksGiveTheirModes",
             {{"s", "LogFile @log\n"},
              {"q", "1 $a = \"x\"\n2 $a = \"y\"\n"},
              {"o", "1> @o1\n2>> @o2\n"},
              {"i", "@d\n"},
              {"d", kData}},
             {"-s", "@s", "-q", "@q", "-o", "@o", "-i", "@i"},
             {"01000"},
             0,
             "",
             "",
             std::nullopt,
             "[INF]WMode=[2]"},
        Case{"AppendMarkIsModeOne",
             {{"s", "LogFile @log\n"}, {"q", "1 $a = \"y\"\n"}, {"o", "1>> @o1\n"}, {"i", "@d\n"}, {"d", kData}},
             {"-s", "@s", "-q", "@q", "-o", "@o", "-i", "@i"},
             {"01000"},
             0,
             "",
             "",
             std::nullopt,
             "[INF]WMode=[1]"},
        Case{"DefaultWithLabelLineOneIsModeZero",
             {{"s", "LogFile @log\nLabelLine 1\n"},
              {"q", "1 $a = \"y\"\n"},
              {"o", "1 @o1\n"},
              {"i", "@d\n"},
              {"d", kData}},
             {"-s", "@s", "-q", "@q", "-o", "@o", "-i", "@i"},
             {"01000"},
             0,
             "",
             "",
             std::nullopt,
             "[INF]WMode=[0]"},
        Case{"SyntaxErrorInAnExpression",
             {{"q", "1 $a = \"x\"\n2 $a = \n"}, {"o", "1 @o1\n2 @o2\n"}, {"d", kData}},
             {"-q", "@q", "-o", "@o"},
             {"05540"},
             1,
             "Search number = 2; Search definition file name = @q. (select)",
             "d"},
        Case{"EngineRefusesCharacterCode",
             {{"s", "CharacterCode SJIS\n"}, {"q", kOneQuery}},
             {"-s", "@s", "-q", "@q"},
             {"05512"},
             1,
             "Execution parameter = CharacterCode; File name = @s; File type = environment file."},
        Case{"EngineRefusesSkipChar",
             {{"s", "SkipChar \"ab\"\n"}, {"q", kOneQuery}},
             {"-s", "@s", "-q", "@q"},
             {"05512"},
             1,
             "Execution parameter = SkipChar;"},
        Case{"SchemaWithXmlInput",
             {{"s", "InFileType XML\n"}, {"q", "1 /r/a = \"x\"\n"}, {"i", "SchemaFile @d\n@x\n"}, {"d", kData}},
             {"-s", "@s", "-q", "@q", "-i", "@i"},
             {"05570"},
             1,
             "Execution parameter = SchemaFile; File name = @i; File type = input definition file. (select)"}),
    [](const ::testing::TestParamInfo<Case>& info) { return info.param.name; });

} // namespace
