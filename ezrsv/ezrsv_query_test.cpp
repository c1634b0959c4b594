// Search requests in, query definition file, filters and bounds out; and the environment file.
#include "ezrsv_query.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "al_apkind.h"
#include "ar_fmt.h"
#include "event_log.h"
#include "ezr_msgdb.h"
#include "ezrsv_server.h"
#include "scoped_machine_root.h"
#include "search_request.h"
#include "server_harness.h"

namespace {

using namespace qv::ezrsv;
using qv::testing::ReadFile;

using V = qv::ezrsv::testing::CondValue;
using C = qv::ezrsv::testing::Cond;
using Request = qv::ezrsv::testing::SearchRequest;

// The gathered request as the SESTRREQ handler holds it: one list node per record.
class RequestList {
public:
    // A constructor cannot use gtest's fatal assertions, since they return a value-less result, so
    // a failed add is only recorded and the test goes on with a shorter list. The address of the
    // head goes in because the first add has to set it from null.
    explicit RequestList(const Request& r) {
        for (const auto& record : qv::ezrsv::testing::SearchRecords(r))
            EXPECT_EQ(ALaddaprlist(&head_, record.get()), 0);
    }
    // The records are released when the object leaves its scope, so the object must be declared in
    // the scope that calls querycfg and outlive that call.
    ~RequestList() { ALdelaprlist(head_); }
    APRLIST* get() const { return head_; }

private:
    APRLIST* head_ = nullptr;
};

// A type 3 condition is the log-type filter only when its item number equals
// g_search.logtype_item. With this value 40 is the filter, while type 3 on item 41 is an ordinary
// text condition that goes into the expression.
constexpr int32_t kLogTypeItem = 40;

// querycfg and selectcfg take their folders from g_server and leave their results in g_search,
// both of which outlive a single test. The fixture therefore points them at a fresh work folder
// before each test and resets the search state after it.
class QueryTest : public qv::testing::MachineRootTest {
protected:
    void SetUp() override {
        AR_setcat(kEventSource);
        AR_setdb(ezr_msgdb);
        g_server.var = work_.Path("var");
        // The names must be set before CreateWorkDirs, which makes the folders they describe. The
        // query, environment and definition files are all written below them.
        g_server.dirs = MakeWorkDirNames(work_.Path("retrieval"), 4242);
        std::string failed;
        ASSERT_EQ(CreateWorkDirs(g_server.dirs, &failed), 0) << failed;
        // The whole struct is replaced first and the two fields below are set afterwards. The
        // other way round, the reset would wipe the log-type item and the search folder root.
        g_search = SearchSettings{};
        g_search.logtype_item = kLogTypeItem;
        // The search folder of a request must be there and within the reachable folders.
        g_search.normalize_dir = work_.Path("normalized");
        // With no further folders listed, only normalize_dir is reachable. The tests of refused
        // folders depend on this empty start.
        g_server.reach_dirs.clear();
        ASSERT_EQ(system(("mkdir -p '" + g_search.normalize_dir + "'").c_str()), 0);
        // LogType is left out although many requests filter on it, because names of filter
        // conditions are not checked against the items. The name of 128 bytes serves the length
        // limit test, and the last one mixes a three-byte character with punctuation that a label
        // may hold.
        Items({"User", "Date", "Day", "Time", "x", "D", "T", "A", "B", "Msg", "Host", std::string(128, 'n'),
               "\xE3\x82\xBD!@_`9"});
    }
    // The item definitions: one line per name, its name in column 2.
    void Items(const std::vector<std::string>& names) {
        std::string etc = work_.Path("var/etc");
        ASSERT_EQ(system(("mkdir -p '" + etc + "'").c_str()), 0);
        std::string lines;
        // Each line has the number in column 1, the name in column 2, eighteen fillers in columns
        // 3 to 20 and a last column 21. The first line of the default set is thus
        // "1,User,f,...,f,Item1" with CR LF at its end.
        for (size_t i = 0; i < names.size(); ++i) {
            lines += std::to_string(i + 1) + "," + names[i];
            for (int field = 3; field <= 20; ++field)
                lines += ",f";
            lines += ",Item" + std::to_string(i + 1) + "\r\n";
        }
        // Opening with "wb" truncates the file, so a test that calls Items again replaces the set
        // made by SetUp instead of adding to it.
        FILE* f = fopen((etc + "/qvezritem.csv").c_str(), "wb");
        ASSERT_NE(f, nullptr);
        fwrite(lines.data(), 1, lines.size(), f);
        fclose(f);
    }
    void TearDown() override {
        g_search = SearchSettings{};
        g_server.reach_dirs.clear();
    }
    // The resolved form of a folder below the work folder, made first.
    std::string Folder(const std::string& relative) {
        std::string path = work_.Path(relative);
        EXPECT_EQ(system(("mkdir -p '" + path + "'").c_str()), 0);
        // querycfg stores the resolved folder in search_dir, so an expected value must be resolved
        // too. A plain work_.Path would differ as soon as the temporary folder is reached through
        // a symbolic link.
        return qv::ezrsv::testing::ResolvedPath(path);
    }
    std::string QueryFile() const { return g_server.dirs.cfg + kQueryFileName; }
    bool QueryFileExists() const {
        struct stat st {};
        return stat(QueryFile().c_str(), &st) == 0;
    }
    static std::string EventLog() { return ReadFile(qv::platform::EventLogPath(kEventSource)); }

    qv::testing::TempDir work_;
};

// The defaults give an ordinary text condition. Type and item can be overridden to build a type 3
// condition that is not the log-type filter. Logic 1 accepts a match with one of the values, logic
// 2 demands a match with none.
C Text(const std::string& name, int32_t logic, std::vector<V> values, int32_t type = 2, int32_t item = 1) {
    return C{item, name, type, logic, std::move(values)};
}
// The form of the bounds decides what comes out: "12/25" to "01/05" is a date range, while
// two-digit bounds such as "01" to "10" are a day range that is repeated for the twelve months.
C Date(const std::string& name, std::vector<V> values) {
    return C{2, name, 5, 1, std::move(values)};
}
C Time(const std::string& name, std::vector<V> values) {
    return C{3, name, 6, 1, std::move(values)};
}
C Host(int32_t logic, std::vector<V> values) {
    return C{4, "Host", 4, logic, std::move(values)};
}
// The item number has to be kLogTypeItem here, otherwise the server would treat the type 3
// condition as text and look its name up among the items.
C LogType(std::vector<V> values) {
    return C{kLogTypeItem, "LogType", 3, 1, std::move(values)};
}

// The twelve month ranges of a day range, as the server writes them.
std::string DayRanges(const std::string& item, const std::string& from, const std::string& to, bool wraps) {
    // The text holds the separators between the ranges but not the outermost parentheses, which
    // the caller adds. For item D from "05" to "05" it begins $D >= "01/05" AND $D <= "01/05",
    // then ") OR (", then the same for "02/05".
    std::string s;
    for (int m = 1; m <= 12; ++m) {
        std::string mm = (m < 10 ? "0" : "") + std::to_string(m);
        if (m > 1)
            s += ") OR (";
        auto range = [&](const std::string& f, const std::string& t) {
            s += "$" + item + " >= \"" + mm + "/" + f + "\" AND $" + item + " <= \"" + mm + "/" + t + "\"";
        };
        // A range that wraps gives two ranges a month, 24 in all. From "25" to "05" January
        // becomes "01/25" to "01/31" and "01/01" to "01/05". The upper day is "31" in short months
        // too, where the surplus days simply do not occur in a log.
        if (!wraps) {
            range(from, to);
        } else {
            range(from, "31");
            s += ") OR (";
            range("01", to);
        }
    }
    return s;
}

// The name becomes part of the test's name, so it may hold only letters, digits and underscores.
// An empty expression is the mark for a request that succeeds without a query file.
struct ExpressionCase {
    const char* name;
    std::vector<C> conditions;
    std::string expression; // "" when no query file is written
};

class ExpressionTable : public QueryTest, public ::testing::WithParamInterface<ExpressionCase> {};

// SetUp leaves query_path empty and the cfg folder new, so in the empty case both checks show that
// querycfg wrote nothing. In the other case the file must match byte for byte, without a line end
// behind the expression.
TEST_P(ExpressionTable, WritesTheQueryFileOrNone) {
    const ExpressionCase& c = GetParam();
    RequestList request(Request(c.conditions));
    ASSERT_EQ(querycfg(request.get()), 0);
    if (c.expression.empty()) {
        EXPECT_FALSE(QueryFileExists());
        EXPECT_EQ(g_search.query_path, "");
    } else {
        EXPECT_EQ(ReadFile(QueryFile()), c.expression);
        EXPECT_EQ(g_search.query_path, QueryFile());
    }
}

// A text part has one pair of parentheses, while a date or time part has an outer pair around one
// pair for each range. A condition of an unknown type, such as 7, must leave neither a part nor a
// stray " AND ", even when it comes first. Filter conditions alone succeed but give no expression.
INSTANTIATE_TEST_SUITE_P(
    Conditions, ExpressionTable,
    ::testing::Values(
        ExpressionCase{"FirstExample",
                       {Text("User", 1, {{1, "root", ""}, {2, "adm", ""}}), Date("Date", {{1, "12/25", "01/05"}}),
                        Time("Time", {{1, "22:00:00", "06:00:00"}})},
                       "1 ($User == \"root\" OR $User = \"adm\") AND (($Date >= \"12/25\" AND $Date <= \"12/31\") OR "
                       "($Date >= \"01/01\" AND $Date <= \"01/05\")) AND (($Time >= \"22:00:00\" AND $Time <= "
                       "\"23:59:59\") OR ($Time >= \"00:00:00\" AND $Time <= \"06:00:00\"))"},
        ExpressionCase{"SecondExample",
                       {Date("Day", {{1, "01", "10"}})},
                       "1 (($Day >= \"01/01\" AND $Day <= \"01/10\") OR ($Day >= \"02/01\" AND $Day <= \"02/10\") OR "
                       "($Day >= \"03/01\" AND $Day <= \"03/10\") OR ($Day >= \"04/01\" AND $Day <= \"04/10\") OR "
                       "($Day >= \"05/01\" AND $Day <= \"05/10\") OR ($Day >= \"06/01\" AND $Day <= \"06/10\") OR "
                       "($Day >= \"07/01\" AND $Day <= \"07/10\") OR ($Day >= \"08/01\" AND $Day <= \"08/10\") OR "
                       "($Day >= \"09/01\" AND $Day <= \"09/10\") OR ($Day >= \"10/01\" AND $Day <= \"10/10\") OR "
                       "($Day >= \"11/01\" AND $Day <= \"11/10\") OR ($Day >= \"12/01\" AND $Day <= \"12/10\"))"},
        ExpressionCase{
            "NoneOfTheValues", {Text("x", 2, {{1, "a", ""}, {2, "b", ""}})}, "1 ($x !== \"a\" AND $x != \"b\")"},
        ExpressionCase{
            "MetaCharactersEscaped", {Text("x", 1, {{1, "a\"b$c\\d", ""}})}, "1 ($x == \"a\\\"b\\$c\\\\d\")"},
        ExpressionCase{"AllTwentyMetaCharacters",
                       {Text("x", 1, {{2, "\"$&'()*+,-.?[\\]^{|}~", ""}})},
                       "1 ($x = \"\\\"\\$\\&\\'\\(\\)\\*\\+\\,\\-\\.\\?\\[\\\\\\]\\^\\{\\|\\}\\~\")"},
        // U+30BD: its Shift_JIS form is 0x83 0x5C, and its UTF-8 bytes are all above 0x7F.
        ExpressionCase{"Utf8So", {Text("x", 1, {{1, "\xE3\x82\xBD", ""}})}, "1 ($x == \"\xE3\x82\xBD\")"},
        ExpressionCase{"YearEndWrap",
                       {Date("D", {{1, "12/25", "01/05"}})},
                       "1 (($D >= \"12/25\" AND $D <= \"12/31\") OR ($D >= \"01/01\" AND $D <= \"01/05\"))"},
        ExpressionCase{
            "OneDayEveryMonth", {Date("D", {{1, "05", "05"}})}, "1 ((" + DayRanges("D", "05", "05", false) + "))"},
        ExpressionCase{
            "MonthEndWrap", {Date("D", {{1, "25", "05"}})}, "1 ((" + DayRanges("D", "25", "05", true) + "))"},
        ExpressionCase{"TwoDateValues",
                       {Date("D", {{1, "01/01", "01/02"}, {2, "03/01", "03/02"}})},
                       "1 (($D >= \"01/01\" AND $D <= \"01/02\") OR ($D >= \"03/01\" AND $D <= \"03/02\"))"},
        ExpressionCase{
            "MidnightWrap",
            {Time("T", {{1, "22:00:00", "06:00:00"}})},
            "1 (($T >= \"22:00:00\" AND $T <= \"23:59:59\") OR ($T >= \"00:00:00\" AND $T <= \"06:00:00\"))"},
        ExpressionCase{
            "OtherTypeLeavesNoTrace",
            {Text("A", 1, {{1, "x", ""}}), C{9, "Z", 7, 1, {{1, "", ""}, {2, "", ""}}}, Text("B", 1, {{1, "y", ""}})},
            "1 ($A == \"x\") AND ($B == \"y\")"},
        ExpressionCase{
            "OtherTypeFirst", {C{9, "Z", 7, 1, {{1, "", ""}}}, Text("B", 1, {{1, "y", ""}})}, "1 ($B == \"y\")"},
        ExpressionCase{"TypeThreeOfAnotherItemIsText",
                       {Text("Msg", 1, {{2, "err", ""}}, 3, kLogTypeItem + 1)},
                       "1 ($Msg = \"err\")"},
        ExpressionCase{"FiltersOnly", {Host(1, {{1, "h1", ""}}), LogType({{1, "syslog", ""}})}, ""},
        ExpressionCase{"NoConditions", {}, ""}),
    [](const ::testing::TestParamInfo<ExpressionCase>& info) { return info.param.name; });

// A later filter condition replaces the earlier one as a whole: values, kinds, count and logic.
// The first host condition brings three values with logic 1, the second one value with logic 2, so
// a count of 4 or a leftover kind would show that the two were merged.
TEST_F(QueryTest, TheLaterHostAndLogTypeConditionsReplaceTheEarlier) {
    RequestList request(
        Request({Host(1, {{1, "a", ""}, {2, "b", ""}, {1, "c", ""}}), LogType({{1, "t1", ""}, {1, "t2", ""}}),
                 Host(2, {{2, "z", ""}}), LogType({{1, "t3", ""}})}));
    ASSERT_EQ(querycfg(request.get()), 0);
    EXPECT_EQ(g_search.host_values, std::vector<std::string>{"z"});
    EXPECT_EQ(g_search.host_kinds, std::vector<int32_t>{2});
    EXPECT_EQ(g_search.host_count, 1);
    EXPECT_EQ(g_search.host_logic, 2);
    EXPECT_EQ(g_search.logtype_values, std::vector<std::string>{"t3"});
    EXPECT_EQ(g_search.logtype_count, 1);
    EXPECT_FALSE(QueryFileExists());
}

// The date fields keep the first eight digits, and the bounds are the same input with its marks
// inserted. Empty input gives empty fields, meaning no bound, and an empty folder gives the
// normalized root.
TEST_F(QueryTest, DatesBoundsAndFolder) {
    struct Row {
        std::string from, to, dir;
        std::string start_date, start_bound, end_date, end_bound, search_dir;
    };
    std::string sub = Folder("normalized/a b");
    std::string normalized = Folder("normalized");
    // The folder x is only passed through by the path "normalized/x/../a b", but it must exist,
    // because a path is resolved one component at a time.
    Folder("normalized/x");
    const Row rows[] = {
        {"20071201083000", "20071231235959", work_.Path("normalized/x/../a b"), "20071201", "2007/12/01 08:30:00",
         "20071231", "2007/12/31 23:59:59", sub},
        {"", "", "", "", "", "", "", normalized},
    };
    // The row with empty fields runs after the full one, so it also shows that querycfg clears the
    // dates and folder of an earlier request instead of leaving them in g_search.
    for (const Row& r : rows) {
        RequestList request(Request().From(r.from).To(r.to).Dir(r.dir));
        ASSERT_EQ(querycfg(request.get()), 0) << r.from;
        EXPECT_EQ(g_search.start_date, r.start_date);
        EXPECT_EQ(g_search.start_bound, r.start_bound);
        EXPECT_EQ(g_search.end_date, r.end_date);
        EXPECT_EQ(g_search.end_bound, r.end_bound);
        EXPECT_EQ(g_search.search_dir, r.search_dir);
        ASSERT_TRUE(g_search.search_folder.valid());
        struct stat held {
        }, named{};
        // The path is compared with the descriptor by inode number, which is enough because both
        // lie in the same file system. A descriptor on some other folder would differ even if
        // search_dir held the right text.
        ASSERT_EQ(fstat(g_search.search_folder.get(), &held), 0);
        ASSERT_EQ(stat(r.search_dir.c_str(), &named), 0);
        EXPECT_EQ(held.st_ino, named.st_ino) << "the folder held open is the one checked";
    }
}

// A search folder outside the reachable folders, or one that is not there, is refused; the
// folders of [Retrieval] SearchDirs count as NormalizeDir does.
TEST_F(QueryTest, SearchFolderWithinTheReachableFoldersOnly) {
    std::string outside = Folder("outside");
    std::string extra = Folder("extra/logs");
    // The link lies inside the reachable folder but leads out of it, so a comparison of the path
    // text alone would let it through. The folder has to be judged by where it resolves to.
    ASSERT_EQ(symlink(outside.c_str(), work_.Path("normalized/out").c_str()), 0);
    struct Row {
        std::string dir;
        int rc;
        const char* event; // in the event log after it, or nullptr
    };
    // "normalized/../outside" likewise begins with the text of the reachable root and still ends
    // outside it. The last row is within the root but absent, so it fails at the opening and is
    // the one that logs message 1009, which is 0x3F1 in the event code.
    const Row rows[] = {
        {outside, kQueryFailed, nullptr},
        {work_.Path("normalized/../outside"), kQueryFailed, nullptr},
        {work_.Path("normalized/out"), kQueryFailed, nullptr},
        {"..", kQueryFailed, nullptr},
        {"/", kQueryFailed, nullptr},
        {extra, kQueryFailed, nullptr},
        {work_.Path("normalized/missing"), kQueryFailed, "0x800003F1"},
    };
    for (const Row& r : rows) {
        // The request carries a valid text condition that would give an expression by itself, so
        // the absence of a query file can only come from the refused folder.
        RequestList request(Request({Text("User", 1, {{1, "root", ""}})}).Dir(r.dir));
        EXPECT_EQ(querycfg(request.get()), r.rc) << r.dir;
        EXPECT_FALSE(QueryFileExists()) << r.dir;
        EXPECT_FALSE(g_search.search_folder.valid()) << r.dir;
        if (r.event != nullptr) {
            EXPECT_NE(EventLog().find(std::string(r.event) + "\t" + r.dir), std::string::npos) << EventLog();
        }
    }
    // The parent is listed and the folder below it requested, so reachability covers subfolders
    // too. The same folder was refused in the loop above, and only this setting has changed.
    g_server.reach_dirs = {work_.Path("extra")};
    RequestList request(Request({Text("User", 1, {{1, "root", ""}})}).Dir(extra));
    EXPECT_EQ(querycfg(request.get()), 0);
    EXPECT_EQ(g_search.search_dir, extra);
}

// A mark is written only when a digit follows it: four digits stay "2007" without a slash, and the
// fifth gives "2007/1". Digits after the fourteenth are dropped.
TEST(FormatDateTime, InsertsTheMarksUpToFourteenDigits) {
    const std::pair<const char*, const char*> rows[] = {
        {"20071225123456", "2007/12/25 12:34:56"},
        {"2007122512345678", "2007/12/25 12:34:56"},
        {"200712251", "2007/12/25 1"},
        {"20071", "2007/1"},
        {"2007", "2007"},
        {"", ""},
    };
    for (const auto& [in, out] : rows)
        EXPECT_EQ(FormatDateTime(in), out) << in;
}

// Every character is copied whole or escaped; a value the engine cannot step as UTF-8 is refused.
TEST(EscapeValue, StepsAsTheEngineAndRefusesInvalidUtf8) {
    const std::string meta = "\"$&'()*+,-.?[\\]^{|}~";
    // Bytes that leave the next byte without a character of its own, or stand where none may.
    const std::string invalid[] = {"\xC3", "\xE3\x82", "\xF0\x9F\x98", "\x80", "\xAC",     "\xBF",     "\xC0",
                                   "\xC1", "\xF5",     "\xF8",         "\xFF", "\xE0\x80", "\xED\xA0", "\xF4\x90"};
    // Each of the 14 bad sequences is set before each of the 20 meta-characters. With "\xC3"
    // before "|", escaping would give C3 5C 7C. The engine, going by the lead byte, would take C3
    // 5C as one character and see a bare "|" after it.
    for (char m : meta) {
        for (const std::string& bad : invalid) {
            // The output starts with text in it to show that a refusal empties it, so a caller
            // never finds the start of a half-escaped value there.
            std::string escaped = "untouched";
            std::string value = "a" + bad + m + "b";
            EXPECT_EQ(EscapeValue(value, &escaped), -1) << ::testing::PrintToString(value);
            EXPECT_EQ(escaped, "");
        }
        std::string escaped;
        ASSERT_EQ(EscapeValue(std::string("\xC3\xA9") + m, &escaped), 0);
        EXPECT_EQ(escaped, std::string("\xC3\xA9\\") + m);
    }
    // Some lead bytes refused above are accepted here because their trail bytes are present.
    // "\xC0" fails before a meta-character but passes before "\x80", and "\xED\xA0" passes once a
    // third byte completes it.
    const std::pair<std::string, std::string> valid[] = {
        {"", ""},
        {"\xE3\x82\xBD|", "\xE3\x82\xBD\\|"},                                             // U+30BD
        {"\xF0\x9F\x98\x80\"", "\xF0\x9F\x98\x80\\\""},                                   // U+1F600
        {"\xDF\xBF\xEF\xBF\xBF\xF4\x8F\xBF\xBF", "\xDF\xBF\xEF\xBF\xBF\xF4\x8F\xBF\xBF"}, // the last of each length
        // Whole characters to the engine, though no UTF-8 writer makes them: stepped whole.
        {"\xC0\x80|\xED\xA0\x80\xF7\xBF\xBF\xBF.", "\xC0\x80\\|\xED\xA0\x80\xF7\xBF\xBF\xBF\\."},
    };
    for (const auto& [value, expected] : valid) {
        std::string escaped;
        // An empty value succeeds with empty text, and a refusal leaves empty text as well, so
        // only the return code tells the two apart.
        EXPECT_EQ(EscapeValue(value, &escaped), 0) << ::testing::PrintToString(value);
        EXPECT_EQ(escaped, expected);
    }
}

TEST(SetOperator, TableAndRefusals) {
    const char* op = nullptr;
    const char* join = nullptr;
    const struct {
        int32_t logic, kind;
        const char *op, *join;
    } rows[] = {{1, 1, "==", "OR"}, {1, 2, "=", "OR"}, {2, 1, "!==", "AND"}, {2, 2, "!=", "AND"}};
    // The logic chooses negation and the joining word, the kind chooses exactness. Logic 2 needs
    // "AND" with its negated operators, since "none of a and b" means not a and not b, whereas
    // "OR" would accept nearly every value.
    for (const auto& r : rows) {
        ASSERT_EQ(SetOperator(r.logic, r.kind, &op, &join), 0);
        EXPECT_STREQ(op, r.op);
        EXPECT_STREQ(join, r.join);
    }
    // Each pair has exactly one number out of range, next to a valid one, so both arguments are
    // shown to be checked on their own.
    for (auto [logic, kind] : {std::pair{0, 1}, {3, 1}, {1, 0}, {1, 3}, {2, -1}})
        EXPECT_EQ(SetOperator(logic, kind, &op, &join), -1) << logic << " " << kind;
}

// The rows are built before a fixture exists, so a request here cannot name a path below work_.
// Folders that depend on it are tested separately.
struct FailureCase {
    const char* name;
    Request request;
    int result;
    bool internal_message; // 1002 "querycfg" in the event log
};

class FailureTable : public QueryTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(FailureTable, LeavesNoQueryFileAndEmptyFilters) {
    const FailureCase& c = GetParam();
    // What an earlier search left: a query path and filters.
    g_search.query_path = "/earlier/ezrquery.cfg";
    // These leftovers separate the two rules for a failure: the filters must be emptied, since an
    // old filter would wrongly narrow a later search, while the query path must stay as it was.
    g_search.host_values = {"old"};
    g_search.host_kinds = {1};
    g_search.host_count = 1;
    g_search.host_logic = 1;
    g_search.logtype_values = {"old"};
    g_search.logtype_count = 1;
    // ru_maxrss is the peak memory of the process in kilobytes and never falls, so the difference
    // is the new growth during the call. The bound of 64 MiB catches memory filled on the strength
    // of a claimed count such as INT32_MAX instead of the records that really came.
    struct rusage before {};
    getrusage(RUSAGE_SELF, &before);
    RequestList request(c.request);
    EXPECT_EQ(querycfg(request.get()), c.result);
    struct rusage after {};
    getrusage(RUSAGE_SELF, &after);
    EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 64 * 1024) << "kilobytes";
    EXPECT_FALSE(QueryFileExists());
    EXPECT_EQ(g_search.query_path, "/earlier/ezrquery.cfg");
    EXPECT_TRUE(g_search.host_values.empty());
    EXPECT_TRUE(g_search.host_kinds.empty());
    EXPECT_EQ(g_search.host_count, 0);
    EXPECT_EQ(g_search.host_logic, 0);
    EXPECT_TRUE(g_search.logtype_values.empty());
    EXPECT_EQ(g_search.logtype_count, 0);
    if (c.internal_message) {
        // The low part of the event code is the message number: 0x3EA is 1002. The text follows
        // after a tab.
        EXPECT_NE(EventLog().find("0x800003EA\tquerycfg"), std::string::npos) << EventLog();
    }
}

// This valid host condition stands first in most rows, so the host filter can already be set when
// the bad condition is met. That makes the check for empty filters meaningful.
const C kHostA = Host(1, {{1, "a", ""}});
const C kUser = Text("User", 1, {{1, "root", ""}});

// The length rows lie just past their limits. 16384 "$" become 32768 bytes when escaped, one more
// than kEscapedValueMax. The three values of 22000 bytes each pass that limit but add up to 66000,
// more than the 65535 of a whole expression.
INSTANTIATE_TEST_SUITE_P(
    Requests, FailureTable,
    ::testing::Values(
        FailureCase{"NoFromDateTime", Request({kHostA}).From(std::nullopt), kQueryFailed, true},
        FailureCase{"NoToDateTime", Request({kHostA}).To(std::nullopt), kQueryFailed, true},
        FailureCase{"NoSearchFolder", Request({kHostA}).Dir(std::nullopt), kQueryFailed, true},
        FailureCase{"LogicThree", Request({kHostA, Text("x", 3, {{1, "a", ""}})}), kQueryFailed, true},
        FailureCase{"MatchKindThree", Request({kHostA, Text("x", 1, {{3, "a", ""}})}), kQueryFailed, true},
        FailureCase{"HugeConditionCount", Request({kHostA, kUser}).Count(INT32_MAX), kQueryFailed, true},
        FailureCase{"NegativeConditionCount", Request({kHostA, kUser}).Count(-1), kQueryFailed, true},
        FailureCase{"MoreConditionsThanSent", Request({kHostA, kUser}).Count(3), kQueryFailed, true},
        FailureCase{"QuoteInFromDate", Request({kHostA, Date("D", {{1, "12\"25", "01/05"}})}), kQueryFailed, true},
        FailureCase{"BackslashInToTime", Request({kHostA, Time("T", {{1, "22:00:00", "06:00\\"}})}), kQueryFailed,
                    true},
        FailureCase{"DateOverFiveBytes", Request({kHostA, Date("D", {{1, "012/25", "01/05"}})}), kQueryFailed, true},
        FailureCase{"LineFeedInTextValue", Request({kHostA, Text("x", 1, {{1, "a\nb", ""}})}), kQueryFailed, true},
        FailureCase{"CarriageReturnInHostValue", Request({Host(1, {{1, "a\rb", ""}})}), kQueryFailed, true},
        FailureCase{"LongHostValue", Request({Host(1, {{1, std::string(129, 'h'), ""}})}), kQueryFailed, true},
        FailureCase{"LongLogTypeValue", Request({kHostA, LogType({{1, std::string(512, 't'), ""}})}), kQueryFailed,
                    true},
        FailureCase{"LongEscapedValue", Request({kHostA, Text("x", 1, {{1, std::string(16384, '$'), ""}})}),
                    kQueryFailed, true},
        FailureCase{"LongItemName", Request({kHostA, Text(std::string(129, 'n'), 1, {{1, "a", ""}})}), kQueryFailed,
                    true},
        FailureCase{"LongSearchFolder", Request({kHostA}).Dir("/" + std::string(511, 'd')), kQueryFailed, true},
        // Three values within their own limit whose expression is over the engine's
        FailureCase{"ExpressionOverTheEngineLimit",
                    Request({kHostA, Text("x", 1,
                                          {{1, std::string(22000, 'v'), ""},
                                           {1, std::string(22000, 'v'), ""},
                                           {1, std::string(22000, 'v'), ""}})}),
                    kQueryFailed, true},
        // Values the engine would step otherwise than they were escaped
        FailureCase{"LeadByteBeforeBar", Request({kHostA, Text("Date", 1, {{1, "\xC3|/", ""}})}), kQueryFailed, true},
        FailureCase{"LeadByteBeforeQuote", Request({kHostA, Text("x", 1, {{1, "\xC3\"", ""}})}), kQueryFailed, true},
        FailureCase{"TrailByteAlone", Request({kHostA, Text("x", 1, {{1, "a\x80|", ""}})}), kQueryFailed, true},
        FailureCase{"LeadByteAtTheEnd", Request({kHostA, Text("x", 1, {{1, "a\xE3\x82", ""}})}), kQueryFailed, true},
        // Item names that are no item, or that would change the expression
        FailureCase{"UnknownItem", Request({kHostA, Text("Nobody", 1, {{1, "a", ""}})}), kQueryFailed, true},
        FailureCase{"ItemOfOtherCase", Request({kHostA, Text("user", 1, {{1, "a", ""}})}), kQueryFailed, true},
        FailureCase{"NameWithBlank", Request({kHostA, Text("User == \"x\" OR $User", 1, {{1, "a", ""}})}), kQueryFailed,
                    true},
        FailureCase{"NameWithParenthesis", Request({kHostA, Text("User) OR (1", 1, {{1, "a", ""}})}), kQueryFailed,
                    true},
        FailureCase{"EmptyName", Request({kHostA, Text("", 1, {{1, "a", ""}})}), kQueryFailed, true},
        FailureCase{"UnknownDateItem", Request({kHostA, Date("Day)", {{1, "12/25", "01/05"}})}), kQueryFailed, true},
        FailureCase{"UnknownTimeItem", Request({kHostA, Time("Tim", {{1, "22:00:00", "06:00:00"}})}), kQueryFailed,
                    true},
        FailureCase{"TypeThreeOfAnotherItem",
                    Request({kHostA, Text("Msg )", 1, {{2, "err", ""}}, 3, kLogTypeItem + 1)}), kQueryFailed, true}),
    [](const ::testing::TestParamInfo<FailureCase>& info) { return info.param.name; });

// An item of the definitions whose name holds what a label cannot is refused as well; the host and
// log-type conditions do not go into the expression and take any name.
TEST_F(QueryTest, ItemNamesTakenAreItemsInLabelCharacters) {
    // This replaces the default items. Two of the names are now real items yet hold a blank or a
    // parenthesis, so being defined is not enough for a name to be accepted.
    Items({"Log Type", "a(b", "Ok", "\xE3\x82\xBD!@_`9"});
    for (const std::string& name : {std::string("Log Type"), std::string("a(b")}) {
        RequestList request(Request({Text(name, 1, {{1, "a", ""}})}));
        EXPECT_EQ(querycfg(request.get()), kQueryFailed) << name;
        EXPECT_FALSE(QueryFileExists()) << name;
    }
    // Neither Host nor LogType is among the items now, and the request still succeeds. The last
    // condition has a single value, so its logic shows only in the operator "!==" and no joining
    // word appears.
    RequestList request(Request({Host(1, {{1, "h", ""}}), LogType({{1, "t", ""}}), Text("Ok", 1, {{1, "a", ""}}),
                                 Text("\xE3\x82\xBD!@_`9", 2, {{1, "b", ""}})}));
    ASSERT_EQ(querycfg(request.get()), 0);
    EXPECT_EQ(ReadFile(QueryFile()), "1 ($Ok == \"a\") AND ($\xE3\x82\xBD!@_`9 !== \"b\")");
    // Without the item definitions nothing is taken.
    ASSERT_EQ(unlink(work_.Path("var/etc/qvezritem.csv").c_str()), 0);
    // The name was accepted a moment ago, so the definitions are read anew for each request and
    // not kept from an earlier one. The event code ends in 0x3EB, message 1003, and names the
    // file.
    RequestList again(Request({Text("Ok", 1, {{1, "a", ""}})}));
    EXPECT_EQ(querycfg(again.get()), kQueryFailed);
    EXPECT_NE(EventLog().find("0x800003EB\t" + work_.Path("var/etc/qvezritem.csv")), std::string::npos) << EventLog();
}

TEST_F(QueryTest, LimitsAreInclusive) {
    // A search folder of 511 bytes within NormalizeDir.
    std::string folder = Folder("normalized");
    // Components stay at 200 bytes because file systems commonly limit a name to 255. From a
    // length of 300, one turn adds a slash and 200 bytes to reach 501, and the next adds a slash
    // and 9 bytes to reach 511.
    while (folder.size() < 511)
        folder += "/" + std::string(std::min<size_t>(200, 511 - folder.size() - 1), 'd');
    ASSERT_EQ(folder.size(), 511u);
    ASSERT_EQ(system(("mkdir -p '" + folder + "'").c_str()), 0);
    // Two values whose parts make an expression of exactly the engine's 65535 bytes.
    const std::string prefix = "($" + std::string(128, 'n') + " == \"";
    const std::string between = "\" OR $" + std::string(128, 'n') + " == \"";
    // The fixed text takes 135 bytes for the prefix, 139 for the middle and 2 for the end, which
    // leaves 65259 bytes for the two escaped values.
    size_t room = kExpressionMax - prefix.size() - between.size() - std::string("\")").size();
    // Each "$" doubles when escaped, so this value takes 2 * 16383 + 1 = 32767 bytes, exactly
    // kEscapedValueMax. The second value fills the remaining 32492 bytes and needs no escaping.
    std::string first = std::string(16383, '$') + "a";
    std::string second(room - 2 * 16383 - 1, 'b');
    RequestList request(Request({Host(1, {{1, std::string(128, 'h'), ""}}), LogType({{1, std::string(511, 't'), ""}}),
                                 Text(std::string(128, 'n'), 1, {{1, first, ""}, {1, second, ""}})})
                            .Dir(folder));
    EXPECT_EQ(querycfg(request.get()), 0);
    // The file is two bytes longer than the engine's limit, because the query number and its blank
    // do not count towards the expression.
    EXPECT_EQ(ReadFile(QueryFile()).size(), kQueryNumber.size() + kExpressionMax);
    // One byte more is more than the engine takes: refused before any search command runs.
    ASSERT_EQ(unlink(QueryFile().c_str()), 0);
    // The second value grows to 32493 bytes, still within the limit for one value, so the request
    // is refused for the total of 65536 alone. The earlier file was removed first, otherwise it
    // would hide whether a new one was written.
    RequestList over(Request({Text(std::string(128, 'n'), 1, {{1, first, ""}, {1, second + "b", ""}})}));
    EXPECT_EQ(querycfg(over.get()), kQueryFailed);
    EXPECT_FALSE(QueryFileExists());
}

TEST_F(QueryTest, EnvironmentFileIsTheTemplateWithTheQuotedLogPath) {
    const std::string tmpl = "CharacterCode UTF-8\nLabelLine 1\nLogFile ";
    // The template ends right after "LogFile " without a line end, because selectcfg appends the
    // quoted path directly to its last byte.
    FILE* f = fopen(work_.Path("var/etc/ezrselect.cfg").c_str(), "wb"); // var/etc: made with the items
    ASSERT_NE(f, nullptr);
    fputs(tmpl.c_str(), f);
    fclose(f);
    // The read-only template and the second round belong together. If its mode were carried over
    // to the target, an ordinary user could not write the target again.
    chmod(work_.Path("var/etc/ezrselect.cfg").c_str(), 0444);
    std::string target = g_server.dirs.cfg + kEnvFileName;
    FILE* stale = fopen(target.c_str(), "wb");
    // The old content must be replaced, not appended to, and the second round checks the same for
    // the file that selectcfg wrote itself.
    fputs("stale", stale);
    fclose(stale);
    for (int round = 0; round < 2; ++round) {
        ASSERT_EQ(selectcfg(), 0);
        EXPECT_EQ(ReadFile(target), tmpl + "\"" + g_server.dirs.err + "morvselect.txt\"");
        EXPECT_EQ(g_search.env_path, target);
    }
}

TEST_F(QueryTest, MissingTemplateIsMessage1004NamingTheTarget) {
    // SetUp writes only the item definitions, so there is no template to copy. The event, 0x3EC
    // for message 1004, names the file that was to be made and not the template, and env_path
    // stays empty.
    EXPECT_EQ(selectcfg(), -1);
    std::string target = g_server.dirs.cfg + kEnvFileName;
    EXPECT_NE(EventLog().find("0x800003EC\t" + target), std::string::npos) << EventLog();
    EXPECT_EQ(g_search.env_path, "");
}

// The server's files run through the real search command on a small normalized log.
class RoundTrip : public QueryTest {
protected:
    void SetUp() override {
        QueryTest::SetUp();
        // Every path of the work folder holds a blank.
        g_server.dirs = MakeWorkDirNames(work_.Path("re trieval"), 4242);
        std::string failed;
        ASSERT_EQ(CreateWorkDirs(g_server.dirs, &failed), 0) << failed;
        std::string etc = work_.Path("var/etc");
        ASSERT_EQ(system(("mkdir -p '" + etc + "'").c_str()), 0);
        // Here the real template of the source tree is used, since the search command has to
        // understand it. An empty read stops the test at once instead of failing later in the
        // command.
        std::string tmpl = ReadFile(std::string(QV_SOURCE_DIR) + "/ezrsv/var/etc/ezrselect.cfg");
        ASSERT_NE(tmpl, "");
        FILE* f = fopen((etc + "/ezrselect.cfg").c_str(), "wb");
        fwrite(tmpl.data(), 1, tmpl.size(), f);
        fclose(f);
    }
    // Runs the search command with the four files; its exit status.
    int RunSearch(const std::string& copy, const std::string& result) {
        // selectcfg and querycfg must have succeeded before this call, because the environment and
        // query paths are taken from g_search. Only the input and output definitions are written
        // here.
        std::string in_def = g_server.dirs.cfg + kInputFileName;
        std::string out_def = g_server.dirs.cfg + kOutputFileName;
        EXPECT_EQ(WriteInputDef(in_def, copy), 0);
        EXPECT_EQ(WriteOutputDef(out_def, result), 0);
        std::string command = "'" + std::string(QV_BUILD_DIR) + "/bin/morvSelect' -s '" + g_search.env_path + "' -i '" +
                              in_def + "' -q '" + g_search.query_path + "' -o '" + out_def + "' 2>'" +
                              g_server.dirs.err + "stderr.txt'";
        int status = system(command.c_str());
        // A command ended by a signal has no exit status and gives -1, which cannot be confused
        // with a status from 0 to 255.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
};

TEST_F(RoundTrip, HitsOfEscapedValuesAndWrappingRanges) {
    const std::string header = "\"Date\",\"Day\",\"Time\",\"User\"\r\n";
    // The hits cover both halves of the wrapping ranges and some of their edges: 12/31 is the last
    // day of the first date range and 00:00:00 the first moment of the second time range. In the
    // log a quote inside a field is doubled, so "a""b" is the value a"b.
    const std::string hits[] = {
        "2007/12/28 23:30:00,12/28,23:30:00,\"a\"\"b\"\r\n", // a"b, in both ranges
        "2008/01/02 05:00:00,01/02,05:00:00,$x\r\n",
        "2007/12/31 00:00:00,12/31,00:00:00,c\\d\r\n",
    };
    // Each line fails exactly one condition and meets the others, so a part of the expression that
    // had no effect would let its line into the result.
    const std::string misses[] = {
        "2007/12/24 23:00:00,12/24,23:00:00,\"a\"\"b\"\r\n",  // day outside the range
        "2008/01/02 12:00:00,01/02,12:00:00,$x\r\n",          // time outside the range
        "2007/12/28 23:30:00,12/28,23:30:00,root\r\n",        // another user
        "2007/12/28 23:30:00,12/28,23:30:00,\"a\"\"bc\"\r\n", // not exactly a"b
    };
    // Hits and misses alternate, so the result cannot be right by taking a run of lines. The hits
    // must come out in log order under the header, which names the columns used in the expression.
    std::string log = header + misses[0] + hits[0] + misses[1] + hits[1] + misses[2] + hits[2] + misses[3];
    std::string copy = g_server.dirs.head + "1.20071228001.csv";
    FILE* f = fopen(copy.c_str(), "wb");
    fwrite(log.data(), 1, log.size(), f);
    fclose(f);

    // The log has no Host column. The host condition does not disturb the run because it is only
    // kept as a filter in g_search and never reaches the query file.
    RequestList request(
        Request({Host(1, {{1, "h1", ""}}), Text("User", 1, {{1, "a\"b", ""}, {1, "$x", ""}, {1, "c\\d", ""}}),
                 Date("Day", {{1, "12/25", "01/05"}}), Time("Time", {{1, "22:00:00", "06:00:00"}})}));
    ASSERT_EQ(selectcfg(), 0);
    ASSERT_EQ(querycfg(request.get()), 0);
    std::string result = g_server.dirs.result + "1.20071228001.csv.result";
    EXPECT_EQ(RunSearch(copy, result), 0) << ReadFile(g_server.dirs.err + "stderr.txt");
    EXPECT_EQ(ReadFile(result), header + hits[0] + hits[1] + hits[2]);
    EXPECT_NE(ReadFile(g_server.dirs.err + "morvselect.txt"), "") << "the log named by the environment file";
}

TEST(DefinitionFiles, PathsAreQuotedAndAQuoteIsRefused) {
    qv::testing::TempDir dir;
    ASSERT_EQ(WriteInputDef(dir.Path("in.cfg"), "/w d/head/1.x_y_S_20070801001.csv"), 0);
    // The input definition is only the quoted path, while the output definition puts "1 " before
    // it, as the query file does before its expression.
    EXPECT_EQ(ReadFile(dir.Path("in.cfg")), "\"/w d/head/1.x_y_S_20070801001.csv\"");
    ASSERT_EQ(WriteOutputDef(dir.Path("out.cfg"), "/w d/result/1.csv.result"), 0);
    EXPECT_EQ(ReadFile(dir.Path("out.cfg")), "1 \"/w d/result/1.csv.result\"");
    // A quote within the path would end the quoted text early and leave the rest to be read as
    // something else, so both writers return -1 for it.
    EXPECT_EQ(WriteInputDef(dir.Path("in2.cfg"), "/a\"b"), -1);
    EXPECT_EQ(WriteOutputDef(dir.Path("out2.cfg"), "/a\"b"), -1);
}

} // namespace
