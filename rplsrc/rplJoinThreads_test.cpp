// Joins read on one thread, on two, on four and on every core give the same bytes: results, codes,
// messages and memory figures. Every journal here is cut (the piece size is lowered to a byte), so that the cuts fall
// between every kind of record, and the threaded read must give itself up wherever the pieces
// could differ from one pass.
#include "rplsrc/rplJoinThreads.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <string>

#include "platform/testing/scoped_machine_root.h"
#include "q7mzQeva.h"
#include "qevasrc/qevaThreads.h"
#include "rplsrc/rplMemUsage.h"
#include "rplsrc/rplTestSupport.h"

// Named, so that the names stay apart from the other tests' in one translation unit.
namespace join_threads_test {

using qv::testing::ReadFile;
using qv::testing::TempDir;

struct Outcome {
    int initRc = 0;
    int rc = 0;
    int id = 0;
    std::string text;
    int megabytes = 0;
    int64_t figure = -1; // the memory figure in bytes, which the megabytes round
    bool exists = false;
    std::string output;
};

constexpr const char* kMaster1 = "mid,name\n1,one\n2,two\n3,three\n2,deux\n,nobody\n7,\"se\"\"ven\"\n";

struct Case {
    const char* name;
    std::string journal;
    const char* out = "{$jid, $name}";
    const char* cond = "{$jid == $mid}";
    const char* jnl = "J \"@/j.csv\"";
    int cut = 1; // 1: the four-thread run must read on threads; 0: must not; -1: either
    std::string master1 = kMaster1;
    int masterCuts = -1; // masters read on threads by a run on more than one: as `cut`
};

class PieceBytes {
public:
    explicit PieceBytes(int64_t bytes) : old_(rplJoinPieceBytes) { rplJoinPieceBytes = bytes; }
    ~PieceBytes() { rplJoinPieceBytes = old_; }

private:
    int64_t old_;
};

constexpr const char* kMaster2 = "key,label\nA,a1\nBC,bc\nABC,abc\nA,a2\nXY,\n";
constexpr const char* kList = "{document(J){$jid jid, $code code, $amt amt}, document(M1){$mid mid, $name name},"
                              " document(M2){$key key, $label label}}";

class JoinThreads : public qv::testing::MachineRootTest {
protected:
    // On `threads` threads; NULL: the engine's default, every core the process may use.
    Outcome Run(const Case& c, const char* threads) {
        if (threads != nullptr)
            setenv(QEVA_THREADS_VARIABLE, threads, 1);
        else
            unsetenv(QEVA_THREADS_VARIABLE);
        std::ofstream(dir_.Path("j.csv"), std::ios::binary) << c.journal;
        std::ofstream(dir_.Path("j.schema"), std::ios::binary) << "jid,code,amt\n";
        std::ofstream(dir_.Path("m1.csv"), std::ios::binary) << c.master1;
        std::ofstream(dir_.Path("m2.csv"), std::ios::binary) << kMaster2;
        const std::string out = dir_.Path("out.csv");
        std::remove(out.c_str());
        const std::string jnl = rpl::testing::ExpandTemp(c.jnl, dir_.path());
        const std::string mst = rpl::testing::ExpandTemp("{M1 \"@/m1.csv\", M2 \"@/m2.csv\"}", dir_.path());
        QevaHandle* h = nullptr;
        EXPECT_EQ(QevaAllocHandleReplace(&h, nullptr), 0);
        Outcome o;
        o.initRc = QevaInitReplace(h, nullptr, nullptr, jnl.c_str(), mst.c_str(), kList, nullptr, c.out, nullptr,
                                   c.cond, out.c_str(), nullptr, nullptr, nullptr);
        if (o.initRc == 0)
            o.rc = QevaExecuteReplace(h);
        QevaGetMessageID(h, &o.id);
        const char* text = nullptr;
        QevaGetMessageText(h, &text);
        o.text = text != nullptr ? text : "";
        QevaGetMemoryUsage(h, &o.megabytes);
        o.figure = rplGetMemUsage(static_cast<const ReplaceContext*>(h->engine));
        o.exists = access(out.c_str(), F_OK) == 0;
        o.output = ReadFile(out);
        EXPECT_EQ(QevaFreeHandleReplace(h), 0);
        unsetenv(QEVA_THREADS_VARIABLE);
        return o;
    }

    void ExpectSame(const Case& c) {
        int64_t before = rplJoinThreadedReads;
        const int64_t mastersBefore = rplJoinThreadedMasters;
        const Outcome one = Run(c, "1");
        EXPECT_EQ(rplJoinThreadedReads, before) << c.name;
        EXPECT_EQ(rplJoinThreadedMasters, mastersBefore) << c.name;
        EXPECT_EQ(one.initRc, 0) << c.name << ": " << one.text;
        unsetenv(QEVA_THREADS_VARIABLE);
        const bool manyCores = qevaThreadCount() > 1;
        for (const char* threads : {"2", "4", static_cast<const char*>(nullptr)}) {
            const std::string name = std::string(c.name) + " on " + (threads != nullptr ? threads : "every core");
            before = rplJoinThreadedReads;
            const int64_t mastersBefore = rplJoinThreadedMasters;
            const Outcome more = Run(c, threads);
            if (c.cut >= 0) {
                EXPECT_EQ(rplJoinThreadedReads - before, threads != nullptr || manyCores ? c.cut : 0) << name;
            }
            if (c.masterCuts >= 0) {
                EXPECT_EQ(rplJoinThreadedMasters - mastersBefore, threads != nullptr || manyCores ? c.masterCuts : 0)
                    << name;
            }
            EXPECT_EQ(more.rc, one.rc) << name;
            EXPECT_EQ(more.id, one.id) << name;
            EXPECT_EQ(more.text, one.text) << name;
            EXPECT_EQ(more.megabytes, one.megabytes) << name;
            EXPECT_EQ(more.figure, one.figure) << name;
            EXPECT_EQ(more.exists, one.exists) << name;
            EXPECT_EQ(more.output.size(), one.output.size()) << name;
            EXPECT_TRUE(more.output == one.output) << name << ": differs from byte "
                                                   << std::mismatch(one.output.begin(), one.output.end(),
                                                                    more.output.begin(), more.output.end())
                                                              .first -
                                                          one.output.begin();
        }
    }

    TempDir dir_;
};

// Journal rows of ids 0..9 (some missing from the master, some given twice there) and codes that
// match M2's keys by "=" several times.
std::string Journal(int rows, const char* end) {
    const char* codes[] = {"ABC", "A", "XY", "", "BC", "\"q\"\"x\"", "ABCABC", "Z"};
    std::string s = std::string("jid,code,amt") + end;
    for (int i = 0; i < rows; ++i)
        s += std::to_string(i % 10) + "," + codes[i % 8] + "," + std::to_string(i) + end;
    return s;
}

// Plain rows over the first half of the file, then one row whose code is a quoted field of many
// lines over the rest: a cut in the first half falls between rows, one in the second inside the
// quotes. On four threads the first piece ends well and has written into the result when the
// second ends inside the quotes, so the result must be cut back before the one pass.
std::string LateLineBreaks() {
    std::string s = Journal(40, "\n");
    std::string lines;
    while (lines.size() < s.size() * 3 / 2)
        lines += "line\n";
    return s + "5,\"" + lines + "\",1\n";
}

TEST_F(JoinThreads, ResultsEqualOnePass) {
    PieceBytes tiny(1);
    const std::string unended = Journal(60, "\n");
    const Case cases[] = {
        {"equal ids", Journal(60, "\n")},
        {"CR LF", Journal(60, "\r\n")},
        {"last line without end", unended.substr(0, unended.size() - 1)},
        {"contained codes", Journal(60, "\n"), "{$jid, $code, $label}", "{$code = $key}", "J \"@/j.csv\"", 0},
        {"two masters", Journal(60, "\n"), "{$jid, $name, $label, $amt}", "{$jid == $mid, $code == $key}"},
        {"one record", "jid,code,amt\n1,A,1\n", "{$jid, $name}", "{$jid == $mid}", "J \"@/j.csv\"", 0},
        {"header only", "jid,code,amt\n", "{$jid, $name}", "{$jid == $mid}", "J \"@/j.csv\"", 0},
        {"quoted line breaks", "jid,code,amt\n1,\"a\nb\",1\n2,\"c\nd\",2\n3,x,3\n7,\"e\r\nf\",4\n", "{$jid, $code}",
         "{$jid == $mid}", "J \"@/j.csv\"", -1},
        {"line breaks late", LateLineBreaks(), "{$jid, $code, $name}", "{$jid == $mid}", "J \"@/j.csv\"", 0},
        {"defective record late", Journal(20, "\n") + "5,A\n" + Journal(5, "\n").substr(13), "{$jid, $name}",
         "{$jid == $mid}", "J \"@/j.csv\"", 0},
        {"syntax error late", Journal(20, "\n") + "5,A\"B,1\n", "{$jid, $name}", "{$jid == $mid}",
         "J \"@/j.csv\"", 0},
        {"end of file in quotes", Journal(20, "\n") + "5,\"A,1\n", "{$jid, $name}", "{$jid == $mid}",
         "J \"@/j.csv\"", 0},
        {"computed output", Journal(30, "\n"), "{$jid, val($amt)*2, $name}", "{$jid == $mid}", "J \"@/j.csv\"", 0},
        {"journal schema", Journal(30, "\n").substr(13), "{$jid, $name}", "{$jid == $mid}",
         "J \"@/j.schema\" \"@/j.csv\"", 0},
    };
    for (const Case& c : cases)
        ExpectSame(c);
}

// Masters cut between every kind of record as the journals are: records of one key in reading
// order across pieces, empty keys, keys out of order (the memory figure counts the automaton's
// states the same way), enough records for the figure's pools to take several blocks, and
// defects that give the threaded read up for the one pass's message.
TEST_F(JoinThreads, MastersEqualOnePass) {
    PieceBytes tiny(1);
    std::string many = "mid,name\n";
    for (int i = 0; i < 300; ++i)
        many += std::to_string((i * 7) % 11) + ",n" + std::to_string(i) + "\n";
    // Output values over more than one block of their pool's figure.
    std::string big = "mid,name\n";
    for (int i = 0; i < 40000; ++i)
        big += std::to_string((i * 7919) % 40009) + ",name-" + std::to_string(i) + "\n";
    std::string crlf = many;
    for (size_t at = 0; (at = crlf.find('\n', at)) != std::string::npos; at += 2)
        crlf.replace(at, 1, "\r\n");
    const std::string journal = Journal(60, "\n");
    // `cuts`: as Case::masterCuts; the journal is read (on threads) only when the master is whole.
    auto master = [&](const char* name, std::string text, int cuts, bool whole = true) {
        Case c{name, journal, "{$jid, $name, $amt}"};
        c.cut = whole ? 1 : 0;
        c.master1 = std::move(text);
        c.masterCuts = cuts;
        return c;
    };
    const Case cases[] = {
        master("keys out of order, repeated", many, 1),
        master("many records", big, 1),
        master("CR LF", crlf, 1),
        master("last line without end", many.substr(0, many.size() - 1), 1),
        master("empty keys and quotes", many + ",nobody\n\"1\",\"o\"\"ne\"\n3,\"th\nree\"\n" + many, -1),
        master("field missing late", many + "5\n" + many, 0, false),
        master("syntax error late", many + "5,a\"b\n", 0, false),
        master("end of file in quotes", many + "5,\"ab\n", 0, false),
        master("header only", "mid,name\n", 0),
    };
    for (const Case& c : cases)
        ExpectSame(c);
}

// Many rows over several pieces of a few kilobytes, with several matches per row.
TEST_F(JoinThreads, ManyRows) {
    PieceBytes small(2048);
    ExpectSame(Case{"many rows", Journal(5000, "\n"), "{$jid, $name, $label}", "{$jid == $mid, $code == $key}"});
}

} // namespace join_threads_test
