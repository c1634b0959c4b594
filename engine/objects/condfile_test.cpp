// Condition files of a data item: the settings and their check, the reader (lines, fields, quotes,
// forbidden characters, limits, opening), the combined condition text and IsSetCondition. Files are
// written by each case into its own folder; messages are read from a catalogue written there too,
// whose texts show the id and both inserts.
#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <clocale>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "catalogue_writer.h"
#include "comm_test_support.h"
#include "datadetail_probe.h"
#include "objects/datadetailobject.h"
#include "objects_test_support.h"
#include "platform_standins.h"
#include "session/session.h"
#include "unprivileged_child.h"

namespace {

using Item = CQDELDataDetailObjectNew;
using lumo::testing::Raised;
using lumo::testing::RaisedBy;

constexpr int kEquals = 4;    // a list kind whose values are checked
constexpr int kLikeWhole = 9; // list kinds whose values are taken whole
constexpr int kNotLikeWhole = 10;

// The catalogue text of a condition-file message as this catalogue words it.
std::string Text(int number, const std::string& insert1 = "", const std::string& insert2 = "") {
    // An absent insert leaves its brackets empty, so Text(139) is "139[][]", and a message that
    // carries an unexpected insert fails the comparison.
    return std::to_string(number) + "[" + insert1 + "][" + insert2 + "]";
}

// The fixture gives each test a session, one item bound to it and a catalogue in the test's
// folder. Tests go through ReadFile or RaisedBy, which turn a raised message into a value that
// ExpectMessage can compare.
class CondFileTest : public lumo::testing::TracedTest {
protected:
    CondFileTest() : folder_(dir_.path()), item_(&session_, nullptr) {
        std::vector<lumc::testing::CatalogueMessage> messages;
        // Each text repeats its own number and shows both inserts, so one string comparison proves
        // which message was raised and what was put into it.
        for (int n = 119; n <= 140; ++n)
            messages.push_back({n, 'I', std::to_string(n) + "[%1][%2]"});
        // The client's language follows the user's locale.
        for (const char* file : {"LUM45.msg", "LUM45.msg.english"})
            EXPECT_TRUE(lumc::testing::WriteCatalogue(dir_.Path(file), messages));
    }

    // The stream is a temporary that closes at the end of its statement, so the bytes are on file
    // before the path is returned. Binary mode keeps carriage returns and line feeds as given, and
    // truncation lets the cases of a test reuse one name.
    std::string File(const std::string& name, const std::string& bytes) const {
        std::ofstream(dir_.Path(name), std::ios::binary | std::ios::trunc) << bytes;
        return dir_.Path(name);
    }

    // The values are kept beside the raised message because the reader leaves what it had already
    // added when it fails.
    struct Read {
        Raised raised;
        std::vector<std::string> values;
    };
    // The given values are what the list holds before the read; the reader appends to them.
    Read ReadFile(const std::string& path, int start, int end, int column, int kind,
                  std::vector<std::string> values = {}) {
        Read r;
        r.values = std::move(values);
        r.raised = RaisedBy([&] { item_.ReadCondition(path, start, end, column, r.values, kind); });
        return r;
    }
    // Each condition-file message must arrive as a parameter error, code 38, not marked as coming
    // from the server. A code of -1 in these tests means that nothing was raised.
    static void ExpectMessage(const Raised& raised, const std::string& text, const std::string& what) {
        EXPECT_EQ(raised.code, 38) << what;
        EXPECT_EQ(raised.message, text) << what;
        EXPECT_FALSE(raised.onServer) << what;
    }

    // The item keeps a pointer to the session, so session_ must stay declared before item_: it is
    // then built first and destroyed last.
    lumc::testing::ScopedWorkingFolder folder_;
    CZovEdizSession session_;
    Item item_;
};

// A line of `count` fields f1,f2,...
std::string Fields(int count) {
    std::string line;
    // The number in a field is its column, so reading "f256" proves that column 256 was taken and
    // not a neighbour.
    for (int i = 1; i <= count; ++i)
        line += (i > 1 ? "," : "") + ("f" + std::to_string(i));
    return line;
}

// The last line gets its line feed too, since the reader answers a file without one with message
// 139.
std::string Lines(int count, const std::string& line) {
    std::string out;
    out.reserve(static_cast<size_t>(count) * (line.size() + 1));
    for (int i = 0; i < count; ++i)
        out += line + "\n";
    return out;
}

// ---- Settings -------------------------------------------------------------------------------------

TEST_F(CondFileTest, TheSettingsAreCheckedInTheirOrder) {
    // Cases with several wrong settings fix the order of the checks: path (125), start (126), end
    // (127), end before start (128), column (129). For example "", 0, -1, 0 breaks four rules and
    // must give 125, while "a.csv", 3, 2, 0 gives 128 although its column is wrong as well.
    struct Case {
        std::string path;
        int start, end, column;
        int message; // 0: accepted
    };
    const std::string longest(255, 'p');
    // An end of 0 sets no last line, so 5 to 0 is accepted while 5 to 4 is refused. The edges are
    // tested on both sides: 65536 and 65537 for lines, 256 and 257 for the column, 255 and 256
    // bytes for the path.
    const Case cases[] = {
        {"a.csv", 1, 0, 1, 0},     {"a.csv", 5, 0, 1, 0},         {"a.csv", 5, 4, 1, 128},
        {"a.csv", 4, 4, 256, 0},   {"a.csv", 65536, 65536, 1, 0}, {"a.csv", 1, 0, 0, 129},
        {"a.csv", 1, 0, 257, 129}, {longest, 1, 0, 1, 0},         {longest + "p", 1, 0, 1, 125},
        {"", 0, -1, 0, 125},       {"a.csv", 0, -1, 0, 126},      {"a.csv", 65537, 0, 1, 126},
        {"a.csv", 1, -1, 0, 127},  {"a.csv", 1, 65537, 1, 127},   {"a.csv", 3, 2, 0, 128},
    };
    for (const Case& c : cases) {
        const Raised r = RaisedBy([&] { item_.CheckImportedCondFileParam(c.path, c.start, c.end, c.column); });
        const std::string what = c.path.substr(0, 8) + " " + std::to_string(c.start) + " " + std::to_string(c.end) +
                                 " " + std::to_string(c.column);
        if (c.message == 0) {
            EXPECT_EQ(r.code, -1) << what;
        } else if (c.message == 125 && c.path.size() > 200) {
            EXPECT_EQ(r.code, 38) << what; // the path makes the text too long for the catalogue
        } else {
            // Of these messages only 125 carries an insert, the path itself.
            ExpectMessage(r, Text(c.message, c.message == 125 ? c.path : ""), what);
        }
    }
}

TEST_F(CondFileTest, SettingsAndExecutionValuesAreStoredAsGiven) {
    DataDetailProbe in(item_);
    in.SetImportedCondFile("/data/list.csv", 9, 3, 300); // no check
    std::string path = "x";
    int start = 1, end = 1, column = 1;
    in.GetImportedCondFile(path, start, end, column);
    EXPECT_EQ(path, "/data/list.csv");
    EXPECT_EQ(start, 9);
    EXPECT_EQ(end, 3);
    EXPECT_EQ(column, 300);

    Item::StringArray values;
    values.Add(LUMCString("a"));
    values.Add(LUMCString("b"));
    item_.SetConditionStringsAtExecutionTime(values);
    // Emptying the caller's array must not reach the item, which still holds both strings
    // afterwards.
    values.RemoveAll();
    EXPECT_EQ(in.ExecStrings().GetSize(), 2) << "a copy";
    Item::StringArray out;
    // The old entry shows that the getter replaces the content: an appending one would give three
    // strings.
    out.Add(LUMCString("old"));
    item_.GetConditionStringsAtExecutionTime(out);
    ASSERT_EQ(out.GetSize(), 2);
    EXPECT_EQ(out.GetAt(0).bytes(), "a");
    EXPECT_EQ(out.GetAt(1).bytes(), "b");
}

TEST(CondFileSearchKindTest, SearchKindsGiveListKinds) {
    // The index is the search kind and the entry the list kind. Kinds 0, 5 and 6 share list kind
    // 4. A negated kind is the plain one plus 4, except that 9 becomes 10.
    const int plain[] = {4, 1, 2, 3, 9, 4, 4};
    const int negated[] = {8, 5, 6, 7, 10, 8, 8};
    for (int kind = 0; kind <= 6; ++kind) {
        EXPECT_EQ(Item::SetImportConditionSerchKind(kind, 0), plain[kind]) << kind;
        EXPECT_EQ(Item::SetImportConditionSerchKind(kind, 1), negated[kind]) << kind;
        // Any non-zero flag negates, not just 1, so a negative one is tried too.
        EXPECT_EQ(Item::SetImportConditionSerchKind(kind, -3), negated[kind]) << kind;
    }
}

// ---- The reader -----------------------------------------------------------------------------------

TEST_F(CondFileTest, FilesGiveTheirValuesOrMessages) {
    // A case expects one of three results: a message text, a list of values, or neither of them,
    // which stands for message 132 with the file's path.
    struct Case {
        const char* name;
        std::string bytes;
        int start, end, column, kind;
        std::vector<std::string> values; // when no message
        std::string message;             // the expected text, empty for none
    };
    const Case cases[] = {
        {"sorted once", "b\na\nb\n", 1, 0, 1, kEquals, {"a", "b"}, ""},
        {"no last line feed", "b\na\nb", 1, 0, 1, kEquals, {}, Text(139)},
        {"carriage returns", "b\r\na\r\nb\r\n", 1, 0, 1, kEquals, {"a", "b"}, ""},
        {"a lone carriage return stays", "a\rb\n", 1, 0, 1, kEquals, {"a\rb"}, ""},
        {"chosen lines", "a\nb\nc\nd\n", 2, 3, 1, kEquals, {"b", "c"}, ""},
        {"chosen column", "k1,v1\nk2,v2\n", 1, 0, 2, kEquals, {"v1", "v2"}, ""},
        {"field count of line 3", "a,b\nc,d\ne,f,g\n", 1, 1, 1, kEquals, {}, Text(140, "3")},
        {"quoted comma checked", "\"x,y\",z\n", 1, 0, 1, kEquals, {}, Text(136, ",")},
        {"quoted comma whole", "\"x,y\",z\n", 1, 0, 1, kLikeWhole, {"x,y"}, ""},
        {"two quotes and an empty field", "\"\",1\n,2\n", 1, 0, 1, kEquals, {""}, ""},
        {"doubled quotes", "\"say \"\"hi\"\"\",x\n", 1, 0, 1, kEquals, {"say \"hi\""}, ""},
        {"only empty fields", ",1\n,2\n", 1, 0, 1, kEquals, {}, ""},
        {"empty file", "", 1, 0, 1, kEquals, {}, ""},
        {"256 fields", Fields(256) + "\n", 1, 0, 256, kEquals, {"f256"}, ""},
        {"257 fields", Fields(257) + "\n", 1, 0, 1, kEquals, {}, Text(138)},
        {"unopened quote", "\"abc\n", 1, 0, 1, kEquals, {}, Text(134, "1", "1")},
        {"quote inside a field", "a,b\"c\n", 1, 0, 1, kEquals, {}, Text(134, "1", "2")},
        {"unclosed quote", "x\n\"\"\"\n", 1, 0, 1, kEquals, {}, Text(135, "2")},
        {"comma in a quote never closed", "x,\"a\"\",b\n", 1, 0, 1, kEquals, {}, Text(133, "1", "2")},
        {"full-width percent checked", "50\x81\x93\n", 1, 0, 1, kEquals, {}, Text(136, "\x81\x93")},
        {"full-width percent whole", "50\x81\x93\n", 1, 0, 1, kNotLikeWhole, {"50\x81\x93"}, ""},
        {"full-width low line", "a\x81\x51\n", 1, 0, 1, kEquals, {}, Text(136, "\x81\x51")},
        {"low line", "a_b\n", 1, 0, 1, kEquals, {}, Text(136, "_")},
        {"apostrophe", "it's\n", 1, 0, 1, kEquals, {}, Text(136, "'")},
        {"percent", "5%\n", 1, 0, 1, kEquals, {}, Text(136, "%")},
        {"the low line is looked for before the percent", "%_\n", 1, 0, 1, kEquals, {}, Text(136, "_")},
        {"a trail byte like a low line", "\x83\x5F\n", 1, 0, 1, kEquals, {"\x83\x5F"}, ""},
        {"a trail byte 0x81 before Q", "\x88\x81Q\n", 1, 0, 1, kEquals, {"\x88\x81Q"}, ""},
        {"a trail byte 0x81 before 0x93", "\x88\x81\x93\x40\n", 1, 0, 1, kEquals, {"\x88\x81\x93\x40"}, ""},
        {"a full-width low line after a kanji", "\x88\x81\x81\x51\n", 1, 0, 1, kEquals, {}, Text(136, "\x81\x51")},
        {"a bad line outside the chosen", "a\nb\n\"c\n", 1, 1, 1, kEquals, {}, Text(134, "3", "1")},
    };
    for (const Case& c : cases) {
        const std::string path = File("list.csv", c.bytes);
        const Read r = ReadFile(path, c.start, c.end, c.column, c.kind);
        if (!c.message.empty()) {
            ExpectMessage(r.raised, c.message, c.name);
        } else if (c.values.empty()) {
            // Reading no value at all is a message of its own. Its insert is the path, which is
            // known only once the file is written, so the table cannot hold the text.
            ExpectMessage(r.raised, Text(132, path), c.name);
        } else {
            EXPECT_EQ(r.raised.code, -1) << c.name << ": " << r.raised.message;
            EXPECT_EQ(r.values, c.values) << c.name;
        }
    }
}

TEST_F(CondFileTest, LineLengthAndLineCountLimits) {
    struct Case {
        const char* name;
        std::string bytes;
        std::string message; // empty: the file is read
    };
    // This is the longest line allowed, counted without its line feed and without a carriage
    // return before it.
    const std::string longest(65535, 'v');
    // The overlong line without a line feed must give 130 and not 139, so the length is judged
    // before the missing line end. The line limit counts lines and not distinct values: 65536
    // equal lines are read, one more gives 137.
    const Case cases[] = {
        {"65535 bytes", longest + "\n", ""},
        {"65535 bytes and a carriage return", longest + "\r\n", ""},
        {"65536 bytes", longest + "v\n", Text(130, "1")},
        {"65536 bytes at line 2", "a\n" + longest + "v\n", Text(130, "2")},
        {"a long line without line feed", longest + "vvv", Text(130, "1")},
        {"65536 lines", Lines(65536, "v"), ""},
        {"65537 lines", Lines(65537, "v"), Text(137)},
    };
    for (const Case& c : cases) {
        const Read r = ReadFile(File("list.csv", c.bytes), 1, 0, 1, kEquals);
        if (c.message.empty())
            EXPECT_EQ(r.raised.code, -1) << c.name << ": " << r.raised.message;
        else
            ExpectMessage(r.raised, c.message, c.name);
    }
}

TEST_F(CondFileTest, EarlierValuesAreSortedWithTheFilesAndStayOnAMessage) {
    // The value "a" stands both in the list and in the file and is kept once. The byte E0 must
    // sort last, which holds only when bytes compare as unsigned; as a signed char it would come
    // before "a".
    const Read joined = ReadFile(File("list.csv", "b\na\n"), 1, 0, 1, kEquals, {"c", "a", "\xE0"});
    EXPECT_EQ(joined.raised.code, -1);
    EXPECT_EQ(joined.values, (std::vector<std::string>{"a", "b", "c", "\xE0"})) << "ascending bytes";

    const Read failed = ReadFile(File("list.csv", "z\na\nb_\n"), 1, 0, 1, kEquals, {"c"});
    ExpectMessage(failed.raised, Text(136, "_"), "value check");
    EXPECT_EQ(failed.values, (std::vector<std::string>{"c", "z", "a"})) << "neither sorted nor removed";
}

TEST_F(CondFileTest, OpenFailuresGiveTheirMessages) {
    ASSERT_EQ(::mkdir(dir_.Path("folder").c_str(), 0755), 0);
    // The pipe has no writer, so a blocking open for reading would never return and the test would
    // hang.
    ASSERT_EQ(::mkfifo(dir_.Path("fifo").c_str(), 0644), 0);
    File("plain.csv", "a\n");
    struct Case {
        std::string path;
        int message;
    };
    // A missing name, a missing folder, a plain file used as a folder, a folder itself and a name
    // too long for the file system all read as a missing file, 119. The pipe and the device do
    // open, but are refused as not regular, 122.
    const Case cases[] = {
        {dir_.Path("missing.csv"), 119},
        {dir_.Path("missing/list.csv"), 119},
        {dir_.Path("plain.csv/list.csv"), 119},
        {dir_.Path("folder"), 119},
        {dir_.Path(std::string(300, 'n')), 119},
        {dir_.Path("fifo"), 122}, // neither the open nor a read may wait for a writer
        {"/dev/null", 122},
        {"", 119},
    };
    // Reader and path check open with different flags, so each path goes through both and must
    // give the same message.
    for (const Case& c : cases) {
        const Read read = ReadFile(c.path, 1, 0, 1, kEquals);
        // A path too long for the catalogue's text gives an empty text.
        ExpectMessage(read.raised, c.path.size() < 200 ? Text(c.message, c.path) : "", "read " + c.path);
        const Raised check = RaisedBy([&] { item_.CheckImportedCondFilePath(c.path); });
        ExpectMessage(check, c.path.size() < 200 ? Text(c.message, c.path) : "", "check " + c.path);
    }
    EXPECT_EQ(RaisedBy([&] { item_.CheckImportedCondFilePath(dir_.Path("plain.csv")); }).code, -1);
    EXPECT_EQ(qv::testing::ReadFile(dir_.Path("plain.csv")), "a\n") << "the check writes nothing";
}

// Root opens any file, so the refusals run in a child that drops to an unprivileged user.
TEST_F(CondFileTest, FilesTheUserMayNotOpenAreRefused) {
    // The other user must be able to enter the folder and read the catalogue. Otherwise the child
    // would fail for a reason other than the mode of the condition file.
    ASSERT_EQ(::chmod(dir_.path().c_str(), 0755), 0);
    const std::string unreadable = File("unreadable.csv", "a\n");
    const std::string readOnly = File("readonly.csv", "a\n");
    ASSERT_EQ(::chmod(unreadable.c_str(), 0000), 0);
    // This file separates the two operations: the path check opens for reading and writing and
    // fails, while the reader needs only read access and succeeds.
    ASSERT_EQ(::chmod(readOnly.c_str(), 0444), 0);
    for (const char* file : {"LUM45.msg", "LUM45.msg.english"})
        ASSERT_EQ(::chmod(dir_.Path(file).c_str(), 0644), 0);
    // The outcome is reduced to one number: 0 when nothing was raised, 120 for that message with
    // code 38, 1 for anything else. Only the start of the text is compared, as the path follows
    // it.
    const auto messageOf = [&](auto call) {
        return qv::testing::RunAsUser(qv::testing::kNobodyUid, qv::testing::kNobodyGid, [&] {
            const Raised r = RaisedBy(call);
            if (r.code == -1)
                return 0;
            if (r.code == 38 && r.message.rfind("120[", 0) == 0)
                return 120;
            return 1;
        });
    };
    const int read = messageOf([&] {
        std::vector<std::string> values;
        item_.ReadCondition(unreadable, 1, 0, 1, values, kEquals);
    });
    // This has to come before the first expectation, because without the change of user the result
    // says nothing about the file modes.
    if (read == qv::testing::kCannotDrop)
        GTEST_SKIP() << "needs root to drop to another user";
    EXPECT_EQ(read, 120);
    EXPECT_EQ(messageOf([&] { item_.CheckImportedCondFilePath(readOnly); }), 120);
    EXPECT_EQ(messageOf([&] {
                  std::vector<std::string> values;
                  item_.ReadCondition(readOnly, 1, 0, 1, values, kEquals);
              }),
              0)
        << "read-only is enough to read";
}

// The locale is only read, never set: the records name the stand-in's user locale.
TEST_F(CondFileTest, TheLocaleStepsChangeNothingAndAreTraced) {
    // With a null pointer setlocale only asks for the name. The result is copied because a later
    // call may overwrite the library's buffer.
    const std::string before = std::setlocale(LC_CTYPE, nullptr);
    const std::optional<std::string> user = lumc::UserDefaultLocaleName();
    ASSERT_TRUE(user.has_value()) << "the tests run with a locale";
    const std::string path = File("list.csv", "a\n");
    EXPECT_EQ(ReadFile(path, 1, 0, 1, kEquals).raised.code, -1);
    EXPECT_EQ(RaisedBy([&] { item_.CheckImportedCondFilePath(path); }).code, -1);
    EXPECT_EQ(std::setlocale(LC_CTYPE, nullptr), before);
    // The read above writes under 40000 and the path check under 40001. Each ran once, so each id
    // must have exactly its two records.
    for (unsigned function : {40000u, 40001u}) {
        const auto records = Records({function});
        ASSERT_EQ(records.size(), 2u) << function;
        EXPECT_EQ(records[0].kind, 3u);
        // The record text is compared byte for byte, spelling included, so it can change only
        // together with the code that writes it.
        EXPECT_EQ(records[0].text, "setloale before_locale=" + before + " length=" + std::to_string(before.size()));
        EXPECT_EQ(records[1].text, "setlocale set_locale=" + *user + " length=" + std::to_string(user->size()));
        EXPECT_EQ(records[1].session, lumo::testing::TracePointer(&session_));
        EXPECT_EQ(records[1].object, lumo::testing::TracePointer(&item_));
    }
}

// The user's default locale is taken when the libraries load, so the case without one runs again in a
// fresh process of this program started without any locale variable.
constexpr const char* kNoLocaleChild = "CONDFILE_TEST_NO_LOCALE_CHILD";

// Gives the child's exit status, which is 0 when the named test passes, or -1 when the child could
// not be started or did not exit normally, for example after a signal.
int RunAgainWithoutLocale(const std::string& test) {
    // The marker makes the child take the other branch of the test; without it the child would
    // start a further child, and so on.
    std::vector<std::string> environment = {std::string(kNoLocaleChild) + "=1"};
    for (char** variable = environ; *variable != nullptr; ++variable) {
        const std::string entry = *variable;
        // The names are compared with their equals sign, so "LANG=" does not also drop a variable
        // such as LANGUAGE.
        if (entry.rfind("LC_ALL=", 0) != 0 && entry.rfind("LC_MESSAGES=", 0) != 0 && entry.rfind("LANG=", 0) != 0)
            environment.push_back(entry);
    }
    // The pointers are taken only once the list is complete: a later push_back could move the
    // strings and leave them dangling.
    std::vector<char*> envp;
    for (std::string& entry : environment)
        envp.push_back(entry.data());
    // posix_spawn finds the end of the environment, like that of the arguments, by a null pointer.
    envp.push_back(nullptr);
    std::string program = "/proc/self/exe";
    std::string filter = "--gtest_filter=" + test;
    char* argv[] = {program.data(), filter.data(), nullptr};
    pid_t child = 0;
    if (::posix_spawn(&child, program.c_str(), nullptr, nullptr, argv, envp.data()) != 0)
        return -1;
    int status = 0;
    // The wait also reaps the child. An exit status exists only after a normal exit, so that is
    // tested before it is read.
    if (::waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

TEST_F(CondFileTest, WithoutAUserLocaleNothingIsOpened) {
    // One test plays two parts: without the marker it starts itself again and judges the exit
    // status, with the marker it runs the real checks below.
    if (std::getenv(kNoLocaleChild) == nullptr) {
        EXPECT_EQ(RunAgainWithoutLocale("CondFileTest.WithoutAUserLocaleNothingIsOpened"), 0);
        return;
    }
    // Proves that the child really lacks a locale; otherwise the expectations below would test
    // nothing.
    ASSERT_FALSE(lumc::UserDefaultLocaleName().has_value());
    const std::string before = std::setlocale(LC_CTYPE, nullptr);
    for (unsigned function : {40000u, 40001u}) {
        // A missing file would give its own message: the locale step comes first.
        const std::string file = dir_.Path("missing.csv");
        const Raised r = function == 40000u ? ReadFile(file, 1, 0, 1, kEquals).raised
                                            : RaisedBy([&] { item_.CheckImportedCondFilePath(file); });
        ExpectMessage(r, "", "no user locale");
        const auto records = Records({function});
        ASSERT_EQ(records.size(), 2u) << function;
        EXPECT_EQ(records[0].kind, 3u);
        EXPECT_EQ(records[1].kind, 4u);
        // The error number behind the prefix is left open; only the fixed start of the record is
        // compared.
        EXPECT_EQ(records[1].text.rfind("KEST_ERROR_OPEN(setlocale):errno=", 0), 0u) << records[1].text;
    }
    EXPECT_EQ(std::setlocale(LC_CTYPE, nullptr), before);
}

// ---- Fields of a single row, combined condition texts ---------------------------------------------

TEST_F(CondFileTest, ARowGivesTheFieldOfItsColumn) {
    DataDetailProbe in(item_);
    struct Case {
        std::string row;
        int column;
        std::vector<std::string> values;
        std::string message;
    };
    // A column outside the row, whether 0, negative or too large, gives neither value nor message.
    // The field limit still holds: a row of 300 fields asked for column 257 gives 138, while one
    // of 255 fields simply has no such column.
    const Case cases[] = {
        {"a,\"b,c\",d", 2, {"b,c"}, Text(136, ",")},
        {"a,\"\"\"q\"\"\",d", 2, {"\"q\""}, ""},
        {"a,,d", 2, {}, ""},
        {"a,b", 3, {}, ""},
        {"a,b", 0, {}, ""},
        {"a,b", -1, {}, ""},
        {Fields(300), 257, {"f257"}, Text(138)},
        {Fields(255), 257, {}, ""},
    };
    for (const Case& c : cases) {
        std::vector<std::string> values;
        const Raised r = RaisedBy([&] { in.GetRow(c.row, c.column, values, kEquals); });
        // Values are compared only when no message is expected; in the other cases the listed
        // values show just what the field holds.
        if (c.message.empty()) {
            EXPECT_EQ(r.code, -1) << c.row.substr(0, 10) << " " << c.column;
            EXPECT_EQ(values, c.values) << c.row.substr(0, 10) << " " << c.column;
        } else {
            ExpectMessage(r, c.message, c.row.substr(0, 10));
        }
    }
}

TEST_F(CondFileTest, ConditionTextsJoinThePreviousConditionAndTheValues) {
    DataDetailProbe in(item_);
    struct Case {
        std::string previous;
        std::vector<std::string> values;
        std::string condition;
    };
    const Case cases[] = {
        {"x", {"a", "b"}, "x,a,b"},      {"x", {}, "x"}, {"x,", {"a"}, "x,a"}, {"", {"a", "b"}, "a,b"}, {"", {}, ""},
        {"p_1,'q'", {"a"}, "p_1,'q',a"}, // the previous values are not checked
    };
    for (const Case& c : cases) {
        std::string condition;
        // The previous condition must go in first, as MakeCondition appends to the text it is
        // given. From "x" and the values "a" and "b" comes "x,a,b"; a previous text that already
        // ends in a comma gets no second one.
        in.GetPrevCondition(c.previous, condition, kEquals);
        std::vector<std::string> values = c.values;
        EXPECT_EQ(RaisedBy([&] { in.MakeCondition(values, condition); }).code, -1);
        EXPECT_EQ(condition, c.condition) << c.previous;
    }
    std::string kept = "kept";
    in.GetPrevCondition("", kept, kEquals);
    EXPECT_EQ(kept, "kept") << "an empty previous condition leaves the result";

    // 30001 characters with the comma behind the last value, and one more.
    std::vector<std::string> fits = {std::string(15000, 'a'), std::string(14997, 'b')};
    // The sum is 2 for "x,", 15000 and a comma, 14997 and a comma: 30001. The last comma is then
    // dropped, which leaves the 30000 expected below.
    std::string condition = "x,";
    EXPECT_EQ(RaisedBy([&] { in.MakeCondition(fits, condition); }).code, -1);
    EXPECT_EQ(condition.size(), 30000u);
    // One byte more makes 30002 with the last comma, and message 131 is raised.
    std::vector<std::string> over = {std::string(15000, 'a'), std::string(14998, 'b')};
    std::string longer = "x,";
    ExpectMessage(RaisedBy([&] { in.MakeCondition(over, longer); }), Text(131), "one byte too long");
}

// ---- IsSetCondition -------------------------------------------------------------------------------

TEST_F(CondFileTest, WhetherTheItemHasACondition) {
    struct Case {
        const char* name;
        int trueFalse, fileUse, type, op1, op2, dataType, kind, listValues;
        bool set;
        const char* exit;
    };
    // True/false mode decides first, then a file use of exactly 1, each with its own exit text;
    // the type bits come last. Bits 1 and 8 are enough alone, bit 2 needs one of the two
    // operators, bit 4 needs list values. For the numeric data types tried here a list counts with
    // kind 4 or 8 but not with kind 1, while data type 65535 accepts kind 1.
    const Case cases[] = {
        {"true/false mode", 1, 0, 0, 0, 0, 6, 0, 0, true, "return1=1"},
        {"file", 0, 1, 0, 0, 0, 6, 0, 0, true, "return2=1"},
        {"file use 2", 0, 2, 0, 0, 0, 6, 0, 0, false, "return=0"},
        {"no type bits", 0, 0, 16, 1, 1, 6, 4, 1, false, "return=0"},
        {"not null", 0, 0, 1, 0, 0, 6, 0, 0, true, "return=1"},
        {"null", 0, 0, 8, 0, 0, 6, 0, 0, true, "return=1"},
        {"empty list", 0, 0, 4, 0, 0, 6, 1, 0, false, "return=0"},
        {"list", 0, 0, 4, 0, 0, 6, 1, 2, true, "return=1"},
        {"range without operators", 0, 0, 2, 0, 5, 1, 0, 0, false, "return=0"},
        {"range with a first operator", 0, 0, 2, 4, 0, 1, 0, 0, true, "return=1"},
        {"range with a second operator", 0, 0, 2, 0, 1, 1, 0, 0, true, "return=1"},
        {"numeric list of kind 1", 0, 0, 4, 0, 0, 5, 1, 1, false, "return=0"},
        {"numeric list of kind 4", 0, 0, 4, 0, 0, 3, 4, 1, true, "return=1"},
        {"numeric list of kind 8", 0, 0, 4, 0, 0, 1, 8, 1, true, "return=1"},
        {"calculated list of kind 1", 0, 0, 4, 0, 0, 65535, 1, 1, true, "return=1"},
    };
    for (const Case& c : cases) {
        // A new item for each case keeps the numbers and list values of one case out of the next.
        Item item(&session_, nullptr);
        DataDetailProbe in(item);
        in.SetNumber("true false", c.trueFalse);
        in.SetNumber("condition file use", c.fileUse);
        in.SetNumber("condition type", c.type);
        in.SetNumber("condition op 1", c.op1);
        in.SetNumber("condition op 2", c.op2);
        in.SetNumber("data type", c.dataType);
        in.SetNumber("char data kind", c.kind);
        for (int i = 0; i < c.listValues; ++i)
            in.CharData().Add(LUMCString("v"));
        EXPECT_EQ(item.IsSetCondition(), c.set) << c.name;
        const auto records = Records({4068});
        // Stops the test before back() is called on an empty list, which would be undefined.
        ASSERT_FALSE(records.empty());
        EXPECT_EQ(records.back().kind, 2u) << c.name;
        // The exit text tells which branch gave the answer, which the bool alone cannot:
        // "return1=1", "return2=1" and "return=1" are all true.
        EXPECT_EQ(records.back().text, c.exit) << c.name;
    }
}

} // namespace
