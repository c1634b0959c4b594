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
    bool exists = false;
    std::string output;
};

struct Case {
    const char* name;
    std::string journal;
    const char* out = "{$jid, $name}";
    const char* cond = "{$jid == $mid}";
    const char* jnl = "J \"@/j.csv\"";
    int cut = 1; // 1: the four-thread run must read on threads; 0: must not; -1: either
};

class PieceBytes {
public:
    explicit PieceBytes(int64_t bytes) : old_(rplJoinPieceBytes) { rplJoinPieceBytes = bytes; }
    ~PieceBytes() { rplJoinPieceBytes = old_; }

private:
    int64_t old_;
};

constexpr const char* kMaster1 = "mid,name\n1,one\n2,two\n3,three\n2,deux\n,nobody\n7,\"se\"\"ven\"\n";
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
        std::ofstream(dir_.Path("m1.csv"), std::ios::binary) << kMaster1;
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
        o.exists = access(out.c_str(), F_OK) == 0;
        o.output = ReadFile(out);
        EXPECT_EQ(QevaFreeHandleReplace(h), 0);
        unsetenv(QEVA_THREADS_VARIABLE);
        return o;
    }

    void ExpectSame(const Case& c) {
        int64_t before = rplJoinThreadedReads;
        const Outcome one = Run(c, "1");
        EXPECT_EQ(rplJoinThreadedReads, before) << c.name;
        EXPECT_EQ(one.initRc, 0) << c.name << ": " << one.text;
        unsetenv(QEVA_THREADS_VARIABLE);
        const bool manyCores = qevaThreadCount() > 1;
        for (const char* threads : {"2", "4", static_cast<const char*>(nullptr)}) {
            const std::string name = std::string(c.name) + " on " + (threads != nullptr ? threads : "every core");
            before = rplJoinThreadedReads;
            const Outcome more = Run(c, threads);
            if (c.cut >= 0) {
                EXPECT_EQ(rplJoinThreadedReads - before, threads != nullptr || manyCores ? c.cut : 0) << name;
            }
            EXPECT_EQ(more.rc, one.rc) << name;
            EXPECT_EQ(more.id, one.id) << name;
            EXPECT_EQ(more.text, one.text) << name;
            EXPECT_EQ(more.megabytes, one.megabytes) << name;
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

// Many rows over several pieces of a few kilobytes, with several matches per row.
TEST_F(JoinThreads, ManyRows) {
    PieceBytes small(2048);
    ExpectSame(Case{"many rows", Journal(5000, "\n"), "{$jid, $name, $label}", "{$jid == $mid, $code == $key}"});
}

} // namespace join_threads_test
