// Join runs end to end through QevaInitReplace and QevaExecuteReplace, comparing the result
// files byte for byte.
//
// Fixture: a journal of eight records (id, code, amount) and two masters: M1 (id, name) split
// over two files, each with its own header (or once with a schema), and M2 (key, label).
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <set>
#include <string>

#include "platform/testing/scoped_machine_root.h"
#include "platform/testing/small_filesystem.h"
#include "q7mzQeva.h"
#include "q7mzQevaResult.h"
#include "rplsrc/rplTestSupport.h"

namespace {

using qv::testing::ReadFile;
using qv::testing::TempDir;

constexpr const char* kJournal = "jid,code,amt\n"
                                 "1,ABC,10\n"
                                 "2,A,20\n"
                                 "3,XY,5\n"
                                 "4,,7\n"
                                 "5,BC,0\n"
                                 "6,\"q\"\"x\",3\n"
                                 "7,ABCABC,1\n"
                                 "8,Z,2\n";
constexpr const char* kMaster1a = "mid,name\n1,one\n2,two\n";
constexpr const char* kMaster1b = "mid,name\r\n3,three\r\n2,deux\r\n,nobody\r\n";
constexpr const char* kMaster2 = "key,label\nA,a1\nBC,bc\nABC,abc\nA,a2\nXY,\n";

// Result lines end with the handle's line feed, CR LF.
std::string Lines(std::string text) {
    for (size_t at = 0; (at = text.find('\n', at)) != std::string::npos; at += 2)
        text.insert(at, 1, '\r');
    return text;
}

// One run's texts; "@" stands for the temp folder.
struct Join {
    std::string jnl = "J \"@/j.csv\"";
    std::string mst = "{M1 \"@/m1a.csv;@/m1b.csv\", M2 \"@/m2.csv\"}";
    std::string list = "{document(J){$jid jid, $code code, $amt amt}, document(M1){$mid mid, $name name},"
                       " document(M2){$key key, $label label}}";
    std::string out = "{$jid, $name}";
    std::string cond = "{$jid == $mid}";
    const char* node = nullptr;
    std::string outFile = "@/out.csv";
};

// The default join: one line per M1 match of the id, empty names without one.
std::string ById() {
    return Lines("\"jid\",\"name\"\n"
                 "\"1\",\"one\"\n"
                 "\"2\",\"two\"\n"
                 "\"2\",\"deux\"\n"
                 "\"3\",\"three\"\n"
                 "\"4\",\n"
                 "\"5\",\n"
                 "\"6\",\n"
                 "\"7\",\n"
                 "\"8\",\n");
}

class JoinRunTest : public qv::testing::MachineRootTest {
public:
    void Write(const std::string& name, const std::string& content) const {
        std::ofstream(dir_.Path(name), std::ios::binary) << content;
    }

protected:
    void SetUp() override {
        Write("j.csv", kJournal);
        Write("m1a.csv", kMaster1a);
        Write("m1b.csv", kMaster1b);
        Write("m2.csv", kMaster2);
        ASSERT_EQ(QevaAllocHandleReplace(&handle_, nullptr), 0);
    }
    void TearDown() override { EXPECT_EQ(QevaFreeHandleReplace(handle_), 0); }
    std::string X(const std::string& text) const { return rpl::testing::ExpandTemp(text, dir_.path()); }
    int Init(const Join& j) {
        const std::string jnl = X(j.jnl), mst = X(j.mst), out = X(j.outFile);
        return QevaInitReplace(handle_, nullptr, nullptr, jnl.c_str(), j.mst.empty() ? nullptr : mst.c_str(),
                               j.list.c_str(), nullptr, j.out.c_str(), j.node,
                               j.cond.empty() ? nullptr : j.cond.c_str(), j.outFile.empty() ? nullptr : out.c_str(),
                               nullptr, nullptr, nullptr);
    }
    // Sets up and runs; the result file's bytes.
    std::string Run(const Join& j, int expected = 0) {
        EXPECT_EQ(Init(j), 0) << Text();
        EXPECT_EQ(QevaExecuteReplace(handle_), expected) << Text();
        return ReadFile(X(j.outFile));
    }
    int Id() {
        int id = 0;
        QevaGetMessageID(handle_, &id);
        return id;
    }
    int Code() {
        int code = 0;
        const char* text = nullptr;
        QevaGetErrorMessage(handle_, &code, &text);
        return code;
    }
    std::string Text() {
        const char* text = nullptr;
        QevaGetMessageText(handle_, &text);
        return text != nullptr ? text : "";
    }
    bool OutExists() const { return access(dir_.Path("out.csv").c_str(), F_OK) == 0; }

    TempDir dir_;
    QevaHandle* handle_ = nullptr;
};

TEST_F(JoinRunTest, EqualKeysGiveOneLinePerMatchAndEmptyFieldsWithout) {
    const std::string expected = ById();
    EXPECT_EQ(Run(Join{}), expected);
    EXPECT_EQ(Id(), 1000);

    // The same master read through a schema: its data files have no header line.
    Write("m1.schema", "mid,name\n");
    Write("m1c.csv", "1,one\n2,two\n");
    Write("m1d.csv", "3,three\n2,deux\n,nobody");
    Join schema;
    schema.mst = "{M1 \"@/m1.schema\" \"@/m1c.csv;@/m1d.csv\", M2 \"@/m2.csv\"}";
    EXPECT_EQ(Run(schema), expected);
}

TEST_F(JoinRunTest, RowsOfTwoMastersComeInProductOrder) {
    Join j;
    j.out = "{$jid, $name, $label}";
    j.cond = "{$jid == $mid, $code == $key}";
    EXPECT_EQ(Run(j), Lines("\"jid\",\"name\",\"label\"\n"
                            "\"1\",\"one\",\"abc\"\n"
                            "\"2\",\"two\",\"a1\"\n"
                            "\"2\",\"deux\",\"a1\"\n"
                            "\"2\",\"two\",\"a2\"\n"
                            "\"2\",\"deux\",\"a2\"\n"
                            "\"3\",\"three\",\"\"\n"
                            "\"4\",,\n"
                            "\"5\",,\"bc\"\n"
                            "\"6\",,\n"
                            "\"7\",,\n"
                            "\"8\",,\n"));
}

TEST_F(JoinRunTest, ContainedKeysMatchByEndPositionEachOnce) {
    Join j;
    j.mst = "{M2 \"@/m2.csv\"}";
    j.list = "{document(J){$jid jid, $code code}, document(M2){$key key, $label label}}";
    j.out = "{$jid, $label}";
    j.cond = "{$code = $key}";
    EXPECT_EQ(Run(j), Lines("\"jid\",\"label\"\n"
                            "\"1\",\"a1\"\n\"1\",\"a2\"\n\"1\",\"abc\"\n\"1\",\"bc\"\n"
                            "\"2\",\"a1\"\n\"2\",\"a2\"\n"
                            "\"3\",\"\"\n"
                            "\"4\",\n"
                            "\"5\",\"bc\"\n"
                            "\"6\",\n"
                            "\"7\",\"a1\"\n\"7\",\"a2\"\n\"7\",\"abc\"\n\"7\",\"bc\"\n"
                            "\"8\",\n"));
}

TEST_F(JoinRunTest, SubstrTermsAndLiteralsBuildKeys) {
    Write("m3.csv", "k,v\nB#C,bc\n#,hash\nY#,y\n");
    Join j;
    j.mst = "{M3 \"@/m3.csv\"}";
    j.list = "{document(J){$jid jid, $code code}, document(M3){$k k, $v v}}";
    j.out = "{$jid, $v}";
    // ABC gives B#C, A gives # (start 1 lies beyond "A"), XY gives Y#, the empty code gives #.
    j.cond = "{substr($code, 1, 1) + \"#\" + substr($code, 2) == $k}";
    EXPECT_EQ(Run(j), Lines("\"jid\",\"v\"\n"
                            "\"1\",\"bc\"\n"
                            "\"2\",\"hash\"\n"
                            "\"3\",\"y\"\n"
                            "\"4\",\"hash\"\n"
                            "\"5\",\n"
                            "\"6\",\n"
                            "\"7\",\n"
                            "\"8\",\"hash\"\n"));
}

TEST_F(JoinRunTest, PlainValuesEmptyMissingAndQuoted) {
    Join j;
    j.out = "{$jid, $code, $name}";
    const std::string out = Run(j);
    EXPECT_NE(out.find(Lines("\n\"4\",\"\",\n")), std::string::npos) << out;       // empty field, no match
    EXPECT_NE(out.find(Lines("\n\"6\",\"q\"\"x\",\n")), std::string::npos) << out; // one quote, doubled once
    EXPECT_NE(out.find(Lines("\n\"2\",\"A\",\"deux\"\n")), std::string::npos) << out;
}

// Each journal file brings its own header: an item whose column the second file lacks has no
// value there, whatever the first file gave it. The second file's CR LF lines, quoted fields and
// special bytes take the same values whichever way the reader cuts them.
TEST_F(JoinRunTest, JournalFilesMapTheirOwnColumns) {
    Write("j1.csv", "jid,code,amt\n1,ABC,10\n");
    Write("j2.csv", "amt,jid\r\n20,\"2\"\r\n\"7'<\",9\r\n\"\",3\r\n");
    Join j;
    j.jnl = "J \"@/j1.csv;@/j2.csv\"";
    j.out = "{$jid, $code, $amt, $name}";
    EXPECT_EQ(Run(j), Lines("\"jid\",\"code\",\"amt\",\"name\"\n"
                            "\"1\",\"ABC\",\"10\",\"one\"\n"
                            "\"2\",,\"20\",\"two\"\n"
                            "\"2\",,\"20\",\"deux\"\n"
                            "\"9\",,\"7'<\",\n"
                            "\"3\",,\"\",\"three\"\n"));
}

// A value written earlier on the line shows in the error text and in arithmetic as it was read,
// not in its quoted output form.
TEST_F(JoinRunTest, ValueWrittenBeforeKeepsItsReadForm) {
    Join j;
    j.out = "{$jid, val($jid)/val($amt)}";
    std::string out = Run(j, -1);
    EXPECT_EQ(Code(), -69);
    EXPECT_NE(out.find(Lines("\n\"5\",\"ERR(=val('5') / val('0'))\"\n")), std::string::npos) << out;
    j.out = "{$jid, val($jid)+1}";
    out = Run(j);
    EXPECT_NE(out.find(Lines("\n\"5\",6\n")), std::string::npos) << out;
}

TEST_F(JoinRunTest, ComputedValuesAndTheFirstArithmeticError) {
    Join j;
    j.out = "{$jid, val($amt)*2, $code, $name}";
    EXPECT_EQ(Run(j), Lines("\"jid\",\"val(amt)*2\",\"code\",\"name\"\n"
                            "\"1\",20,\"ABC\",\"one\"\n\"2\",40,\"A\",\"two\"\n\"2\",40,\"A\",\"deux\"\n"
                            "\"3\",10,\"XY\",\"three\"\n\"4\",14,\"\",\n\"5\",0,\"BC\",\n"
                            "\"6\",6,\"q\"\"x\",\n\"7\",2,\"ABCABC\",\n\"8\",4,\"Z\",\n"));

    // Record 5 divides by zero; the lines after it are still written.
    j.out = "{$code, val($jid)/val($amt)}";
    j.mst = "{M2 \"@/m2.csv\"}";
    j.list = "{document(J){$jid jid, $code code, $amt amt}, document(M2){$key key, $label label}}";
    j.cond = "{$code == $key}";
    const std::string out = Run(j, -1);
    EXPECT_EQ(Id(), 2002);
    EXPECT_NE(Text().find("Output item number = 2."), std::string::npos) << Text();
    EXPECT_EQ(Code(), -69);
    int level = -1;
    EXPECT_EQ(QevaGetErrorLevel(handle_, &level), 0);
    EXPECT_EQ(level, 1);
    EXPECT_EQ(out, Lines("\"code\",\"val(jid)/val(amt)\"\n"
                         "\"ABC\",0.1\n\"A\",0.1\n\"XY\",0.6\n\"\",0.571428571428571428\n"
                         "\"BC\",\"ERR(=val('5') / val('0'))\"\n"
                         "\"q\"\"x\",2\n\"ABCABC\",7\n\"Z\",4\n"));
    int megabytes = 0;
    EXPECT_EQ(QevaGetMemoryUsage(handle_, &megabytes), 0);
    EXPECT_GT(megabytes, 10);

    // A clean run on the same handle reports no warning of the run before.
    Write("j.csv", "jid,code,amt\n1,A,4\n");
    EXPECT_EQ(QevaExecuteReplace(handle_), 0) << Text();
    EXPECT_EQ(Id(), 1000);
    EXPECT_EQ(ReadFile(dir_.Path("out.csv")), Lines("\"code\",\"val(jid)/val(amt)\"\n\"A\",0.25\n"));
}

struct FailureCase {
    const char* label;
    std::function<void(JoinRunTest*, Join*)> prepare; // before the set-up
    int code;
    int id;
    const char* text; // a part of the message text
};

TEST_F(JoinRunTest, FailuresRemoveTheResultFile) {
    auto mst = [](const char* m1b) { return [m1b](JoinRunTest* t, Join*) { t->Write("m1b.csv", m1b); }; };
    auto schema = [](const char* schemaText, const char* data) {
        return [schemaText, data](JoinRunTest* t, Join* j) {
            t->Write("m1.schema", schemaText);
            t->Write("m1c.csv", data);
            j->mst = "{M1 \"@/m1.schema\" \"@/m1c.csv\", M2 \"@/m2.csv\"}";
        };
    };
    const FailureCase cases[] = {
        {"field too many", mst("mid,name\n3,three\n4,four,x\n"), -20, 4005, "m1b.csv; Record number = 2."},
        {"field too many with a schema", schema("mid,name\n", "1,one\n2,two,x\n"), -20, 4006,
         "m1.schema; Data file name = "},
        {"field too few", mst("mid,name\n3\n"), -20, 4005, "Record number = 1."},
        {"quote open at the end", mst("mid,name\n3,three\n4,\"four\n"), -20, 4001,
         "Record number = 2; Start position of the record = 17; Expected token = double quote; File type = CSV."},
        {"text after a closing quote", mst("mid,name\n3,\"th\"ree\n"), -20, 4000,
         "Record number = 1; Position in record = 7; File type = CSV."},
        {"empty schema", schema("", "1,one\n"), -20, 4002, "File type = CSV."},
        {"schema with a second line", schema("mid,name\n1,one\n", "1,one\n"), -20, 4003, "m1.schema."},
        {"schema with two line ends", schema("mid,name\r\n\r\n", "1,one\n"), -20, 4003, "m1.schema."},
        {"column named twice", mst("mid,name,mid\n3,three,3\n"), -20, 4010, "Item number 1 = 1; Item number 2 = 3."},
    };
    Join j;
    j.cond = "{$jid == $mid, $code = $key}";
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.label);
        Join run = j;
        c.prepare(this, &run);
        ASSERT_EQ(Init(run), 0) << Text();
        EXPECT_EQ(QevaExecuteReplace(handle_), -1);
        EXPECT_EQ(Code(), c.code);
        EXPECT_EQ(Id(), c.id);
        EXPECT_NE(Text().find(c.text), std::string::npos) << Text();
        EXPECT_FALSE(OutExists());
        Write("m1b.csv", kMaster1b);
    }
    // A master, then the journal, that is gone after the set-up: its stat fails, a system call
    // that failed (-2) with the system-call message.
    for (const char* gone : {"m2.csv", "j.csv"}) {
        SCOPED_TRACE(gone);
        ASSERT_EQ(Init(j), 0) << Text();
        const std::string kept = ReadFile(dir_.Path(gone));
        unlink(dir_.Path(gone).c_str());
        EXPECT_EQ(QevaExecuteReplace(handle_), -1);
        EXPECT_EQ(Code(), -2);
        EXPECT_EQ(Id(), 5126);
        EXPECT_NE(Text().find("Path name = " + dir_.Path(gone)), std::string::npos) << Text();
        EXPECT_NE(Text().find("System call = stati64; Error number = 2."), std::string::npos) << Text();
        EXPECT_FALSE(OutExists());
        Write(gone, kept);
    }
}

TEST_F(JoinRunTest, FailedSecondSetUpKeepsTheFirstSettings) {
    Join j;
    ASSERT_EQ(Init(j), 0);
    Join bad;
    bad.out = "{$jid, $amt*2}";
    bad.cond = "{$nothing == $mid}";
    EXPECT_EQ(Init(bad), -1);
    EXPECT_EQ(QevaExecuteReplace(handle_), 0) << Text();
    EXPECT_EQ(ReadFile(X(j.outFile)), ById());
}

// The journal from standard input, read as bytes and named "(standard input)" in messages.
TEST_F(JoinRunTest, JournalFromStandardInput) {
    auto withStdin = [this](const std::string& content, const std::function<void()>& body) {
        Write("stdin.csv", content);
        const int saved = dup(STDIN_FILENO);
        const int fd = open(dir_.Path("stdin.csv").c_str(), O_RDONLY);
        ASSERT_GE(fd, 0);
        dup2(fd, STDIN_FILENO);
        close(fd);
        body();
        dup2(saved, STDIN_FILENO);
        close(saved);
    };
    Join j;
    j.jnl = "J \"\"";
    withStdin("jid,code,amt\r\n2,\"x\r\ny\",1\r\n",
              [&] { EXPECT_EQ(Run(j), Lines("\"jid\",\"name\"\n\"2\",\"two\"\n\"2\",\"deux\"\n")); });
    withStdin("jid,code,amt\n2,x\n", [&] {
        EXPECT_EQ(Init(j), 0);
        EXPECT_EQ(QevaExecuteReplace(handle_), -1);
        EXPECT_EQ(Id(), 4005);
        EXPECT_NE(Text().find("File name = (standard input); Record number = 1."), std::string::npos) << Text();
    });
}

} // namespace

namespace {

// XML input: units are top-level elements; with a Jnode each record-node element is a journal
// record, and items outside it keep one value for the whole unit.
TEST_F(JoinRunTest, XmlJournalWithRecordNodes) {
    Write("j.xml", "<?xml version=\"1.0\"?>\n"
                   "<unit><head>H1</head><rec><id>1</id><v>a&amp;b</v></rec><rec><id>2</id></rec>"
                   "<rec><id>3</id><v>x\"y</v></rec><tail>T1</tail></unit>\n"
                   "<unit><rec><id>2</id><v>first</v><v>second</v></rec><head>H2</head><head>H2b</head></unit>\n");
    Write("m.xml", "<m><mid>1</mid><name>one</name></m>\n<m><mid>2</mid><!-- c --><name>t<![CDATA[w<o]]></name></m>");
    auto init = [this](const char* node) {
        const std::string jnl = X("J \"@/j.xml\""), mst = X("{M \"@/m.xml\"}"), out = X("@/out.csv");
        return QevaInitReplace(handle_, nullptr, "XML", jnl.c_str(), mst.c_str(),
                               "{document(J){$id /unit/rec/id/text(), $v /unit/rec/v/text(),"
                               " $head /unit/head/text(), $tail /unit/tail/text()},"
                               " document(M){$mid /m/mid/text(), $name /m/name/text()}}",
                               nullptr, "{$id, $v, $head, $tail, $name}", node, "{$id == $mid}", out.c_str(), nullptr,
                               nullptr, nullptr);
    };
    ASSERT_EQ(init("/unit/rec"), 0) << Text();
    ASSERT_EQ(QevaExecuteReplace(handle_), 0) << Text();
    EXPECT_EQ(ReadFile(dir_.Path("out.csv")), Lines("\"id\",\"v\",\"head\",\"tail\",\"name\"\n"
                                                    "\"1\",\"a&b\",\"H1\",\"T1\",\"one\"\n"
                                                    "\"2\",,\"H1\",\"T1\",\"tw<o\"\n"
                                                    "\"3\",\"x\"\"y\",\"H1\",\"T1\",\n"
                                                    "\"2\",\"first\",\"H2\",,\"tw<o\"\n"));

    // Without a record node a unit is one record: the first element of each path counts.
    ASSERT_EQ(init(nullptr), 0) << Text();
    ASSERT_EQ(QevaExecuteReplace(handle_), 0) << Text();
    EXPECT_EQ(ReadFile(dir_.Path("out.csv")), Lines("\"id\",\"v\",\"head\",\"tail\",\"name\"\n"
                                                    "\"1\",\"a&b\",\"H1\",\"T1\",\"one\"\n"
                                                    "\"2\",\"first\",\"H2\",,\"tw<o\"\n"));

    // A document type declaration with an internal subset holds no unit, whatever markup its
    // literals and comments carry.
    Write("m.xml", "<?xml version=\"1.0\"?>\n<!DOCTYPE m [\n<!ENTITY e \"<m><mid>2</mid><name>bad</name></m>\">\n"
                   "<!-- <m><mid>3</mid></m> ]> -->\n]>\n<m><mid>1</mid><name>one</name></m>");
    ASSERT_EQ(init(nullptr), 0) << Text();
    ASSERT_EQ(QevaExecuteReplace(handle_), 0) << Text();
    EXPECT_EQ(ReadFile(dir_.Path("out.csv")), Lines("\"id\",\"v\",\"head\",\"tail\",\"name\"\n"
                                                    "\"1\",\"a&b\",\"H1\",\"T1\",\"one\"\n"
                                                    "\"2\",\"first\",\"H2\",,\n"));

    // An element still open at the end: 04001 with the unit's start offset; the result of the run
    // before stays as it was.
    const std::string kept = ReadFile(dir_.Path("out.csv"));
    Write("j.xml", "  <unit><rec><id>1</id>");
    ASSERT_EQ(init("/unit/rec"), 0) << Text();
    EXPECT_EQ(QevaExecuteReplace(handle_), -1);
    EXPECT_EQ(Id(), 4001);
    EXPECT_NE(Text().find("Record number = 1; Start position of the record = 2; Expected token = end tag; File type "
                          "= XML."),
              std::string::npos)
        << Text();
    EXPECT_EQ(ReadFile(dir_.Path("out.csv")), kept);
}

} // namespace

namespace {

// A journal of many read blocks, whose records the reader scans ahead for their look-ups: plain,
// quoted and doubled-quote keys, CR LF ends, keys longer than the look-ahead takes, a key built
// from a literal and a substr, master keys entered twice. Every record joins as on its own.
TEST_F(JoinRunTest, JournalOfManyBlocksJoinsEveryRecordAsAlone) {
    constexpr int kMasterKeys = 3000;
    const std::string longTail(70, 'L');
    auto masterKey = [&](int k) { return "K" + std::to_string(k) + (k % 10 == 3 ? longTail : ""); };
    std::string master = "mk,name\n";
    for (int k = 0; k < kMasterKeys; ++k) {
        master += masterKey(k) + ",n" + std::to_string(k) + "\n";
        if (k % 7 == 0)
            master += masterKey(k) + ",\"m\"\"" + std::to_string(k) + "\"\n";
    }
    Write("m.csv", master);
    std::string journal = "jid,key\n";
    std::string expected = "\"jid\",\"name\"\n";
    for (int i = 0; i < 40000; ++i) {
        const int k = static_cast<int>((static_cast<int64_t>(i) * 7919) % (kMasterKeys + kMasterKeys / 5));
        // The journal key is "X" and the master key's digits: the condition swaps the letter.
        std::string key = "X" + masterKey(k).substr(1);
        std::string field = key;
        if (i % 5 == 1)
            field = "\"" + key + "\"";
        else if (i % 11 == 2)
            field = "\"" + key + "\"\"\"", key += "\""; // a doubled quote: this key matches nothing
        journal += std::to_string(i) + "," + field + (i % 3 == 0 ? "\r\n" : "\n");
        const std::string jid = "\"" + std::to_string(i) + "\"";
        if (k >= kMasterKeys || key.back() == '"') {
            expected += jid + ",\n";
            continue;
        }
        expected += jid + ",\"n" + std::to_string(k) + "\"\n";
        if (k % 7 == 0)
            expected += jid + ",\"m\"\"" + std::to_string(k) + "\"\n";
    }
    ASSERT_GT(journal.size(), size_t{8} * 32768);
    Write("j.csv", journal);
    Join j;
    j.mst = "{M \"@/m.csv\"}";
    j.list = "{document(J){$jid jid, $key key}, document(M){$mk mk, $name name}}";
    j.cond = "{\"K\" + substr($key, 1) == $mk}";
    EXPECT_EQ(Run(j), Lines(expected));
}

// A record of exactly 32 MB is read; one byte more is 04004 with the record's start offset.
TEST_F(JoinRunTest, RecordSizeLimit) {
    const std::string header = "jid,code,amt\n";
    for (size_t size : {size_t{33554432}, size_t{33554433}}) {
        SCOPED_TRACE(size);
        Write("j.csv", header + "1," + std::string(size - 4, 'x') + ",1\n2,A,3\n");
        Join j;
        j.mst = "{M1 \"@/m1a.csv\"}";
        j.list = "{document(J){$jid jid, $code code, $amt amt}, document(M1){$mid mid, $name name}}";
        ASSERT_EQ(Init(j), 0) << Text();
        if (size == 33554432) {
            EXPECT_EQ(QevaExecuteReplace(handle_), 0) << Text();
            EXPECT_EQ(ReadFile(dir_.Path("out.csv")), Lines("\"jid\",\"name\"\n\"1\",\"one\"\n\"2\",\"two\"\n"));
        } else {
            EXPECT_EQ(QevaExecuteReplace(handle_), -1);
            EXPECT_EQ(Code(), -22);
            EXPECT_NE(Text().find("Record number = 1; Start position of the record = 13; File type = CSV."),
                      std::string::npos)
                << Text();
            // The failed run leaves the result of the run before as it was.
            EXPECT_EQ(ReadFile(dir_.Path("out.csv")), Lines("\"jid\",\"name\"\n\"1\",\"one\"\n\"2\",\"two\"\n"));
        }
    }
}

// The names in a folder.
std::set<std::string> Names(const std::string& folder) {
    std::set<std::string> names;
    if (DIR* d = opendir(folder.c_str())) {
        while (const dirent* e = readdir(d)) {
            const std::string name = e->d_name;
            if (name != "." && name != "..")
                names.insert(name);
        }
        closedir(d);
    }
    return names;
}

// A run over an earlier result replaces it only with a whole one: a run that ends well (with an
// arithmetic warning too) puts its result in place, keeping the earlier file's permissions; a run
// that fails, before its first line or half-way through the journal, leaves the earlier bytes as
// they were. Nothing else is left beside the result.
TEST_F(JoinRunTest, EarlierResultIsReplacedOnlyByAWholeOne) {
    const std::string earlier = Lines("\"jid\",\"name\"\n\"earlier\",\"result\"\n");
    std::string longJournal = "jid,code,amt\n";
    for (int i = 0; i < 40000; ++i) // past the first write-out of the result buffer
        longJournal += std::to_string(i) + ",A,1\n";
    longJournal += "40000,A\n";
    struct Case {
        const char* label;
        const char* out;     // the output items
        const char* file;    // a fixture file written before the set-up, or nullptr
        std::string content; // its content
        const char* gone;    // a file removed after the set-up, or nullptr
        int rc;
        int id;
        std::string output; // "": the earlier result
    };
    const Case cases[] = {
        {"run ends well", "{$jid, $name}", nullptr, "", nullptr, 0, 1000, ById()},
        {"division by zero", "{$jid, val($jid)/val($amt)}", nullptr, "", nullptr, -1, 2002,
         Lines("\"jid\",\"val(jid)/val(amt)\"\n\"1\",0.1\n\"2\",0.1\n\"3\",0.6\n"
               "\"4\",0.571428571428571428\n\"5\",\"ERR(=val('5') / val('0'))\"\n\"6\",2\n\"7\",7\n\"8\",4\n")},
        {"defective master record", "{$jid, $name}", "m1b.csv", "mid,name\n3\n", nullptr, -1, 4005, ""},
        {"journal record defective half-way", "{$jid, $name}", "j.csv", longJournal, nullptr, -1, 4005, ""},
        {"master gone after the set-up", "{$jid, $name}", nullptr, "", "m1a.csv", -1, 5126, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Write("j.csv", kJournal);
        Write("m1a.csv", kMaster1a);
        Write("m1b.csv", kMaster1b);
        if (c.file != nullptr)
            Write(c.file, c.content);
        Write("out.csv", earlier);
        ASSERT_EQ(chmod(dir_.Path("out.csv").c_str(), 0640), 0);
        const std::set<std::string> before = Names(dir_.path());
        Join j;
        j.out = c.out;
        ASSERT_EQ(Init(j), 0) << Text();
        if (c.gone != nullptr) {
            ASSERT_EQ(unlink(dir_.Path(c.gone).c_str()), 0);
        }
        EXPECT_EQ(QevaExecuteReplace(handle_), c.rc) << Text();
        EXPECT_EQ(Id(), c.id) << Text();
        EXPECT_EQ(ReadFile(dir_.Path("out.csv")), c.output.empty() ? earlier : c.output);
        struct stat st {};
        EXPECT_EQ(stat(dir_.Path("out.csv").c_str(), &st) == 0 ? st.st_mode & 07777 : 0, 0640u);
        std::set<std::string> after = Names(dir_.path());
        if (c.gone != nullptr)
            after.insert(c.gone);
        EXPECT_EQ(after, before);
    }
}

std::string NameList(const std::string& folder) {
    std::string list;
    for (const std::string& name : Names(folder))
        list += name + " ";
    return list;
}

// A result that fills its folder (a small file system of its own, mounted in a forked child): the
// run fails with the write's system-call message and the earlier result stays whole, alone.
TEST_F(JoinRunTest, FullOutputFolderLeavesTheEarlierResultWhole) {
    constexpr size_t kFolderBytes = 256 * 1024;
    std::string journal = "jid,code,amt\n";
    for (int i = 0; i < 100000; ++i) // about 1 MB of result, four times the folder
        journal += std::to_string(i) + ",A,1\n";
    Write("j.csv", journal);
    const std::string out = dir_.Path("out");
    ASSERT_EQ(mkdir(out.c_str(), 0700), 0);
    const std::string earlier = Lines("\"jid\",\"name\"\n\"earlier\",\"result\"\n");
    const std::string report = dir_.Path("report");
    const int status = qv::testing::RunOnSmallFileSystem(out, kFolderBytes, [&] {
        Write("out/r.csv", earlier);
        Join j;
        j.outFile = "@/out/r.csv";
        const int init = Init(j);
        const int rc = init != 0 ? 100 + init : QevaExecuteReplace(handle_);
        std::ofstream(report, std::ios::binary) << rc << "\n"
                                                << Id() << "\n"
                                                << NameList(out) << "\n"
                                                << ReadFile(out + "/r.csv");
    });
    if (status == qv::testing::kNoSmallFileSystem)
        GTEST_SKIP() << "no small file system (needs root)";
    ASSERT_EQ(status, 0);
    // The result code, the message id (the failed write, named with the result's path), the names
    // in the folder and the result's bytes.
    EXPECT_EQ(ReadFile(report), "-1\n3002\nr.csv \n" + earlier);
}

// A run interrupted while it waits for the rest of its journal on standard input. The child stands
// for a caller whose SIGINT handler removes the run's temporary (its name is fixed for that) and
// ends; the signal comes once the run has opened its result. The earlier result stays whole.
TEST_F(JoinRunTest, InterruptedRunLeavesTheEarlierResultWhole) {
    constexpr int kStartLimitMs = 120000; // the child's first open, on a loaded machine
    const std::string out = dir_.Path("out");
    ASSERT_EQ(mkdir(out.c_str(), 0700), 0);
    const std::string result = out + "/r.csv";
    const std::string earlier = Lines("\"jid\",\"name\"\n\"earlier\",\"result\"\n");
    Write("out/r.csv", earlier);
    int journal[2], ready[2], go[2];
    ASSERT_EQ(pipe(journal), 0);
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(go), 0);
    static std::string temp; // what the handler removes, made before the signal can come
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        temp = qevaResultTempPath(result, getpid());
        signal(SIGINT, [](int) {
            unlink(temp.c_str());
            _exit(130);
        });
        dup2(journal[0], STDIN_FILENO);
        close(journal[1]);
        Join j;
        j.jnl = "J \"\"";
        j.outFile = "@/out/r.csv";
        char byte = Init(j) == 0 ? 'r' : 'x';
        if (write(ready[1], &byte, 1) != 1 || read(go[0], &byte, 1) != 1)
            _exit(2);
        QevaExecuteReplace(handle_);
        _exit(3); // the journal never ends: the run cannot come here
    }
    close(journal[0]);
    char byte = 0;
    ASSERT_EQ(read(ready[0], &byte, 1), 1);
    ASSERT_EQ(byte, 'r');
    const int watch = inotify_init1(IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(inotify_add_watch(watch, out.c_str(), IN_CREATE | IN_OPEN), 0);
    ASSERT_EQ(write(go[1], &byte, 1), 1);
    const std::string head = "jid,code,amt\n1,ABC,10\n2,A,20\n";
    ASSERT_EQ(write(journal[1], head.data(), head.size()), static_cast<ssize_t>(head.size()));
    pollfd p{watch, POLLIN, 0};
    const int opened = poll(&p, 1, kStartLimitMs);
    kill(child, SIGINT);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    for (int fd : {watch, journal[1], ready[0], ready[1], go[0], go[1]})
        close(fd);
    ASSERT_EQ(opened, 1) << "the run never opened its result";
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 130);
    EXPECT_EQ(ReadFile(result), earlier);
    EXPECT_EQ(Names(out), std::set<std::string>{"r.csv"}) << "a temporary is left";
}

} // namespace
