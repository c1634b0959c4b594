/*
 * Tests the trace dumper by building trace files byte by byte, writing them to a temporary folder
 * and comparing the command's exit code, output and error text with what is expected. TraceFile
 * joins Header, Record and an end mark into a file, in either byte order; Dump runs EzrrtrcMain
 * inside the test process on memory streams. Two tests go further: one spawns the built program,
 * the other reads a file made by the common library's trace writer. The expected times hold only
 * in the time zone that SetUp sets before each test.
 */
#include "ezrrtrc.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <string>
#include <vector>

#include "al_ltrace.h"
#include "scoped_machine_root.h"

namespace qv::ezrrtrc {
namespace {

// One record as the test lays it into a file.
struct Rec {
    // The defaults give a record of 29 bytes with a 24-byte head: the name func, a tab and no
    // data. Tests change just the fields they are about.
    uint32_t pid = 12;
    uint32_t gid = 3;
    uint32_t seconds = 1262304000; // 2010-01-01 00:00 UTC; never 0, which would select 32-byte heads
    uint32_t micro = 0;
    uint32_t checkpoint = 10;
    std::string name = "func";
    std::string data;
    bool time_in_second_word = false; // 32-byte heads: the first time word 0, the second the time
};

// Appends the value in the host's byte order, or reversed with swap, so a swapped file is in the
// other order on whatever host the tests run.
void Put32(std::string* out, uint32_t v, bool swap) {
    if (swap)
        v = __builtin_bswap32(v);
    out->append(reinterpret_cast<const char*>(&v), 4);
}
void Put16(std::string* out, uint16_t v, bool swap) {
    if (swap)
        v = __builtin_bswap16(v);
    out->append(reinterpret_cast<const char*>(&v), 2);
}

std::string Header(uint16_t version, bool swap, uint32_t write, uint32_t oldest) {
    // The count 8 takes the terminating NUL along, so the magic fills offsets 0 to 7. The mark
    // 0x00FF follows at 8, the version at 10, the write offset at 12 and the oldest offset at 16,
    // which makes 20 bytes.
    std::string h("AL_FTRC", 8);
    Put16(&h, 0x00FF, swap);
    Put16(&h, version, swap);
    Put32(&h, write, swap);
    Put32(&h, oldest, swap);
    return h;
}

std::string Record(const Rec& r, uint32_t head_size, bool swap) {
    // The tab is what separates the name from the data; the record has no field for the length of
    // either.
    std::string body = r.name + "\t" + r.data;
    std::string out;
    // The stored length counts the head as well as the body: a default record has 24 + 5 = 29.
    Put32(&out, head_size + static_cast<uint32_t>(body.size()), swap);
    Put32(&out, r.pid, swap);
    Put32(&out, r.gid, swap);
    // A 24-byte head has its time at offset 12. A 32-byte head has 0 there and then two time
    // words, of which exactly one is filled.
    if (head_size == 24) {
        Put32(&out, r.seconds, swap);
    } else {
        Put32(&out, 0, swap);
        Put32(&out, r.time_in_second_word ? 0 : r.seconds, swap);
        Put32(&out, r.time_in_second_word ? r.seconds : 0, swap);
    }
    Put32(&out, r.micro, swap);
    Put32(&out, r.checkpoint, swap);
    return out + body;
}

// Header, the records from offset 20 in order, the end mark.
std::string TraceFile(const std::vector<Rec>& records, uint16_t version = 1, uint32_t head_size = 24,
                      bool swap = false) {
    std::string body;
    for (const Rec& r : records)
        body += Record(r, head_size, swap);
    // The write offset points at the end mark, which is appended afterwards and not counted in it.
    // With one default record the mark lies at 20 + 29 = 49 and the file has 53 bytes.
    std::string file = Header(version, swap, 20 + static_cast<uint32_t>(body.size()), 20) + body;
    Put32(&file, 0xFFFFFFFFu, swap);
    return file;
}

// mktime works in the process's time zone, so call this after SetUp has set TZ; otherwise the
// seconds and the expected text disagree.
uint32_t LocalTime(int year, int month, int day, int hour, int minute, int second) {
    struct tm t {};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    // A negative value leaves it to mktime to find out whether summer time applies.
    t.tm_isdst = -1;
    return static_cast<uint32_t>(mktime(&t));
}

struct DumpRun {
    int code;
    std::string out;
    std::string err;
};

class EzrrtrcTest : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("TZ", "JST-9", 1); // local time nine hours east of UTC, no summer time
        // Makes the C library take over the changed TZ within the running process.
        tzset();
        setenv("LC_ALL", "C", 1);
        // A value inherited from the caller's environment would give the runs a comment file and
        // add a cmtfile line to the expected outputs.
        unsetenv(kCommentDirVariable);
    }
    void TearDown() override { unsetenv(kCommentDirVariable); }

    std::string Write(const std::string& name, const std::string& bytes) {
        std::string path = dir_.Path(name);
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }

    static DumpRun Dump(std::vector<std::string> args) {
        // The program name goes in before any pointer is taken, because an insertion may move the
        // strings that argv points into.
        args.insert(args.begin(), "ezrrtrc");
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        // argv ends with a null pointer as it does for a real main; the argument count is taken
        // from args and so leaves it out.
        argv.push_back(nullptr);
        char* out_text = nullptr;
        size_t out_size = 0;
        char* err_text = nullptr;
        size_t err_size = 0;
        FILE* out = open_memstream(&out_text, &out_size);
        FILE* err = open_memstream(&err_text, &err_size);
        int code = EzrrtrcMain(static_cast<int>(args.size()), argv.data(), out, err);
        // A memory stream brings its buffer pointer and size up to date on a flush or close, so
        // both streams are closed before the texts are read.
        std::fclose(out);
        std::fclose(err);
        DumpRun run{code, std::string(out_text, out_size), std::string(err_text, err_size)};
        // The buffers of the memory streams are allocated by the C library and belong to the
        // caller, so they are freed once the strings hold copies.
        std::free(out_text);
        std::free(err_text);
        return run;
    }

    testing::TempDir dir_;
};

// The blank before the newline belongs to the expected text, since the error output is compared
// whole.
constexpr const char* kUsage = "ezrrtrc [-p pid] [-g gid] [-c cmtfile] [-L {EUC|SJIS|UTF8}] trcfile \n";

TEST_F(EzrrtrcTest, CommandLineErrorsGiveTheUsageAndTheirCode) {
    std::string trace = Write("t.trc", TraceFile({}));
    // Each case checks one way to misuse the command line. An option after the trace file is no
    // longer read as an option: the file followed by -p counts as two operands and gives 5,
    // whereas -p alone lacks its value and gives 4.
    struct Case {
        std::vector<std::string> args;
        int code;
    } cases[] = {
        {{"-p", "1", "-p", "2", trace}, 1},
        {{"-g", "1", "-g", "2", trace}, 2},
        {{"-c", "a", "-c", "b", trace}, 3},
        {{"-L", "EUC", "-L", "SJIS", trace}, 8},
        {{"-x", trace}, 4},
        {{trace, "-p"}, 5},
        {{"-p"}, 4},
        {{"-m", "1", trace}, 4},
        {{"-s", "1", trace}, 4},
        {{}, 5},
        {{trace, trace}, 5},
    };
    for (const Case& c : cases) {
        DumpRun run = Dump(c.args);
        EXPECT_EQ(run.code, c.code) << c.args.size();
        EXPECT_EQ(run.err, kUsage);
        EXPECT_EQ(run.out, "");
    }
}

TEST_F(EzrrtrcTest, FilesThatAreNoTraceFilesAreOpenErrors) {
    std::string good = TraceFile({Rec{}});
    std::string bad_magic = good;
    bad_magic[0] = 'X';
    std::string version3 = good;
    // Offset 10 is the low byte of the version in a little-endian file, so the version becomes 3
    // while the rest of the header stays valid.
    version3[10] = 3;
    std::string far_oldest = good;
    // Together the two bytes make the oldest offset 0x7FF0 = 32752 in a little-endian file, far
    // outside the 53 bytes that are written.
    far_oldest[16] = static_cast<char>(0xF0);
    far_oldest[17] = 0x7F;
    struct Case {
        const char* what;
        std::string path;
    } cases[] = {
        {"missing", dir_.Path("none.trc")},
        {"magic", Write("magic.trc", bad_magic)},
        {"version 3", Write("v3.trc", version3)},
        {"short header", Write("short.trc", good.substr(0, 19))},
        {"oldest outside", Write("oldest.trc", far_oldest)},
    };
    for (const Case& c : cases) {
        DumpRun run = Dump({c.path});
        EXPECT_EQ(run.code, 11) << c.what;
        EXPECT_EQ(run.err, "ERROR: open error. file=" + c.path + "\n") << c.what;
        // The line naming the file is printed before the open is attempted, so it appears even
        // when the file is missing.
        EXPECT_EQ(run.out, "file = " + c.path + "\n") << c.what;
    }
}

// The fixture of the golden tests: a record of 2 August 2007 05:01:02.000123 local time with 20
// data bytes, and one without data whose checkpoint has five digits.
std::vector<Rec> GoldenRecords() {
    Rec a;
    a.seconds = LocalTime(2007, 8, 2, 5, 1, 2);
    a.micro = 123;
    // Eighteen letters and two unprintable bytes need one full row of 16 and a second row of 4, in
    // which the last two bytes show as dots.
    a.data = "ABCDEFGHIJKLMNOPQR\x01\xff";
    Rec b;
    b.pid = 4711;
    b.gid = 99;
    b.seconds = LocalTime(2010, 12, 31, 23, 59, 58);
    b.micro = 999999;
    b.checkpoint = 10000;
    b.name = "main";
    // As a copy of b it differs in checkpoint and name alone. The checkpoint 5 is padded to 005,
    // while the 10000 of b is printed in full.
    Rec c = b;
    c.checkpoint = 5;
    // The name has 7 + 63 = 70 characters, so the seven digits at its front are the ones that must
    // disappear.
    c.name = "0123456" + std::string(63, 'n'); // only the last 63 characters are kept
    return {a, b, c};
}

// A full row has four groups of eight digits with three blanks between them, 35 columns. The
// second row fills only eight of these, so 27 blanks keep the character column in line.
std::string GoldenOutput(const std::string& path) {
    return "file = " + path +
           "\n"
           "[1] 07/08/02 05:01:02.000123 pid=12     gid=3      <<func 010>>\n"
           "     datalen = 20(0x14)\n"
           "     00000000   41424344 45464748 494a4b4c 4d4e4f50 *ABCDEFGHIJKLMNOP*\n"
           "     00000010   515201ff" +
           std::string(27, ' ') + " *QR..            *\n" +
           "[2] 10/12/31 23:59:58.999999 pid=4711   gid=99     <<main 10000>>\n" +
           "[3] 10/12/31 23:59:58.999999 pid=4711   gid=99     <<" + std::string(63, 'n') + " 005>>\n";
}

TEST_F(EzrrtrcTest, GoldenOutputOfEveryRecordLayout) {
    // The same records with the time moved to the other word of a 32-byte head must print the same
    // text.
    std::vector<Rec> first_word_zero = GoldenRecords();
    for (Rec& r : first_word_zero)
        r.time_in_second_word = true;
    struct Case {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"version 1, 24-byte heads", TraceFile(GoldenRecords(), 1, 24)},
        {"version 2, 32-byte heads", TraceFile(GoldenRecords(), 2, 32)},
        {"version 2, time in the second word", TraceFile(first_word_zero, 2, 32)},
        // A version-1 file whose first record has 0 at offset 12 is read with 32-byte heads.
        {"version 1, 32-byte heads", TraceFile(GoldenRecords(), 1, 32)},
        {"other byte order", TraceFile(GoldenRecords(), 1, 24, true)},
        {"other byte order, version 2", TraceFile(GoldenRecords(), 2, 32, true)},
    };
    for (const Case& c : cases) {
        std::string path = Write("golden.trc", c.bytes);
        DumpRun run = Dump({path});
        EXPECT_EQ(run.code, 0) << c.what;
        EXPECT_EQ(run.err, "") << c.what;
        EXPECT_EQ(run.out, GoldenOutput(path)) << c.what;
    }
}

TEST_F(EzrrtrcTest, WrappedRingIsPrintedOldestFirst) {
    Rec older;
    older.checkpoint = 1;
    Rec newer;
    newer.checkpoint = 2;
    Rec newest;
    newest.checkpoint = 3;
    // [20] newer, newest, end mark ... [oldest] older, wrap mark, then unused bytes.
    std::string front = Record(newer, 24, false) + Record(newest, 24, false);
    // The two front records take 2 * 29 = 58 bytes, so the end mark lies at 78, the filler at 82
    // and the oldest record at 90.
    const uint32_t oldest = 20 + static_cast<uint32_t>(front.size()) + 4 + 8;
    std::string file = Header(1, false, 20 + static_cast<uint32_t>(front.size()), oldest) + front;
    Put32(&file, 0xFFFFFFFFu, false);
    file += std::string(8, 'x');
    file += Record(older, 24, false);
    // This length of 0 lies at 90 + 29 = 119 and sends the reader back to offset 20, which yields
    // checkpoints 1, 2 and 3 in the order of their age.
    Put32(&file, 0, false);
    file += std::string(16, '\0');
    std::string path = Write("ring.trc", file);
    DumpRun run = Dump({path});
    ASSERT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(run.out, "file = " + path +
                           "\n"
                           "[1] 10/01/01 09:00:00.000000 pid=12     gid=3      <<func 001>>\n"
                           "[2] 10/01/01 09:00:00.000000 pid=12     gid=3      <<func 002>>\n"
                           "[3] 10/01/01 09:00:00.000000 pid=12     gid=3      <<func 003>>\n");
}

TEST_F(EzrrtrcTest, FiltersSkipButCountRecords) {
    // The records are the four pairs of pid 7 or 12 with gid 3 or 5. So each filter passes two of
    // them, both together pass one, and the first record passes neither.
    std::vector<Rec> records(4);
    records[0].pid = 7;
    records[1].pid = 12;
    records[1].gid = 5;
    records[1].checkpoint = 2;
    records[2].pid = 7;
    records[2].gid = 5;
    records[2].checkpoint = 3;
    records[3].pid = 12;
    records[3].checkpoint = 4;
    std::string path = Write("f.trc", TraceFile(records));
    // The number is the record's position in the file and not a count of printed lines: with -p 12
    // the output has 2 and 4.
    const std::string line2 = "[2] 10/01/01 09:00:00.000000 pid=12     gid=5      <<func 002>>\n";
    const std::string line3 = "[3] 10/01/01 09:00:00.000000 pid=7      gid=5      <<func 003>>\n";
    const std::string line4 = "[4] 10/01/01 09:00:00.000000 pid=12     gid=3      <<func 004>>\n";
    struct Case {
        std::vector<std::string> args;
        std::string out;
    } cases[] = {
        {{"-p", "12", path}, "file = " + path + "\npid = 12\n" + line2 + line4},
        {{"-g", "5", path}, "file = " + path + "\ngid = 5\n" + line2 + line3},
        {{"-p", "12", "-g", "5", path}, "file = " + path + "\npid = 12\ngid = 5\n" + line2},
        {{"-p", "99", path}, "file = " + path + "\npid = 99\n"},
    };
    for (const Case& c : cases) {
        DumpRun run = Dump(c.args);
        EXPECT_EQ(run.code, 0);
        EXPECT_EQ(run.out, c.out);
    }
}

// An aprdata record head: u32 length, u16 kind, in the given byte order.
std::string Aprdata(uint16_t kind, bool network) {
    std::string d;
    // The length field gives the byte order away. On a little-endian host a network-order 32 reads
    // as 0x20000000, above kAprdataMaxLength, so the kind has to be swapped too; in host order it
    // reads as 32, the smallest value accepted.
    Put32(&d, 32, network);
    Put16(&d, kind, network);
    // Length and kind take 6 bytes, so 26 zero bytes fill the record up to the 32 it claims.
    return d + std::string(26, '\0');
}

TEST(AprdataKindNameTest, NamesKindsInEitherByteOrder) {
    struct Case {
        std::string data;
        const char* name;
    } cases[] = {
        {Aprdata(0x1101, true), "AP_KIND_ANCONREQ(0x1101)"},
        {Aprdata(0x1101, false), "AP_KIND_ANCONREQ(0x1101)"},
        {Aprdata(0x1307, true), "AP_KIND_TPFIREFREQ(0x1307)"},
        {Aprdata(0x1308, false), "AP_KIND_TOFIREFRSP(0x1308)"},
        {Aprdata(0x110a, true), "AP_KIND_ANEXSTPRSP(0x110a)"},
        {Aprdata(0x1400, true), "unknown(0x1400)"},
        {Aprdata(0x1400, false), "unknown(0x1400)"},
        {std::string("\x20\0\0\0\x01", 5), "unknown"}, // too short to hold the kind
    };
    for (const Case& c : cases) {
        // A copy of exactly the data's size, so that ASan sees any read beyond it.
        std::vector<unsigned char> data(c.data.begin(), c.data.end());
        char name[kKindNameSize];
        AprdataKindName(data.data(), static_cast<uint32_t>(data.size()), name);
        EXPECT_STREQ(name, c.name);
    }
}

TEST_F(EzrrtrcTest, CommentsNameTheAprdataKind) {
    Rec send;
    send.data = Aprdata(0x1101, true);
    Rec other;
    other.checkpoint = 11;
    other.data = Aprdata(0x1400, true);
    Rec plain;
    plain.checkpoint = 12;
    std::string path = Write("a.trc", TraceFile({send, other, plain}));
    // The first line ends in CR LF, and the CR must not get into the comment. The second has the
    // marker twice, of which just the first is replaced.
    std::string cmt = Write("a.cmt", "func 010=send $aprdata\r\nfunc 011=got $aprdata and $aprdata\n");
    DumpRun run = Dump({"-c", cmt, path});
    ASSERT_EQ(run.code, 0);
    EXPECT_NE(run.out.find("file = " + path + "\ncmtfile = " + cmt + "\n"), std::string::npos);
    EXPECT_NE(run.out.find("<<func 010>> \"send [APRDATA:AP_KIND_ANCONREQ(0x1101)]\"\n"), std::string::npos);
    EXPECT_NE(run.out.find("<<func 011>> \"got [APRDATA:unknown(0x1400)] and $aprdata\"\n"), std::string::npos);
    EXPECT_NE(run.out.find("<<func 012>>\n"), std::string::npos);
}

TEST_F(EzrrtrcTest, CommentFileRules) {
    const std::string key32 = std::string(28, 'k') + " 010"; // 32 characters
    Rec long_name;
    long_name.name = std::string(28, 'k');
    Rec first;
    first.checkpoint = 1;
    Rec euc;
    euc.checkpoint = 2;
    Rec no_equal;
    no_equal.checkpoint = 3;
    Rec long_line;
    long_line.checkpoint = 4;
    std::string path = Write("c.trc", TraceFile({long_name, first, euc, no_equal, long_line}));
    std::string lines = "# a remark\n\n";
    // The key is cut to 31 characters when it is stored, and a lookup wants equality, so the
    // record whose full key has 32 characters is printed without a comment.
    lines += key32 + "=never\n";
    // Both lines for func 001 become entries and the lookup finds the earlier one. The line
    // without an equal sign becomes no entry.
    lines += "func 001=first\nfunc 001=second\nfunc 003\n";
    // The line has 9 + 3000 = 3009 characters, more than the 2046 of one piece, and of its comment
    // 255 characters are kept.
    lines += "func 004=" + std::string(3000, 'c') + "\n"; // its rest is a piece without "="
    // The directive begins with # like a remark but sets the code of the lines after it: the EUC
    // bytes a4a2 a4a4 must be printed as the Shift_JIS bytes 82a0 82a2.
    lines += "#!FILECODE=EUC\nfunc 002=\xa4\xa2\xa4\xa4\n";
    std::string cmt = Write("c.cmt", lines);
    DumpRun run = Dump({"-c", cmt, path});
    ASSERT_EQ(run.code, 0);
    EXPECT_NE(run.out.find("<<" + key32 + ">>\n"), std::string::npos);
    EXPECT_NE(run.out.find("<<func 001>> \"first\"\n"), std::string::npos);
    EXPECT_NE(run.out.find("<<func 002>> \"\x82\xa0\x82\xa2\"\n"), std::string::npos);
    EXPECT_NE(run.out.find("<<func 003>>\n"), std::string::npos);
    EXPECT_NE(run.out.find("<<func 004>> \"" + std::string(255, 'c') + "\"\n"), std::string::npos);

    // A 31-character prefix of the long key is what the table holds.
    CommentTable* table = nullptr;
    ASSERT_EQ(LoadCommentFile(&table, cmt.c_str()), 0);
    // The long key, func 001 twice, func 004 and func 002 make five; the duplicate is kept in the
    // table.
    ASSERT_EQ(table->count, 5u);
    EXPECT_EQ(std::string(table->entries[0].key), key32.substr(0, 31));
    EXPECT_EQ(LookupComment(table, key32), nullptr);
    FreeCommentTable(table);
    // The pointer still holds the address of the freed table here, so the null check that follows
    // proves that a failed load resets it.
    EXPECT_EQ(LoadCommentFile(&table, dir_.Path("missing.cmt").c_str()), -1);
    EXPECT_EQ(table, nullptr);
}

TEST_F(EzrrtrcTest, CommentFolderVariableNamesTheCommentFile) {
    Rec r;
    std::string path = Write("prog.trc", TraceFile({r}));
    // The suffix is added to the whole file name, so prog.trc looks for prog.trc.cmt and not for
    // prog.cmt.
    Write("prog.trc.cmt", "func 010=from the folder\n");
    setenv(kCommentDirVariable, dir_.path().c_str(), 1);
    DumpRun run = Dump({path});
    ASSERT_EQ(run.code, 0);
    EXPECT_EQ(run.out, "file = " + path + "\ncmtfile = " + dir_.Path("prog.trc.cmt") +
                           "\n[1] 10/01/01 09:00:00.000000 pid=12     gid=3      <<func 010>> \"from the folder\"\n");
    // -c wins over the variable; a comment file that is not there only costs the comments.
    run = Dump({"-c", dir_.Path("none.cmt"), path});
    EXPECT_EQ(run.code, 0);
    EXPECT_EQ(run.out, "file = " + path + "\ncmtfile = " + dir_.Path("none.cmt") +
                           "\n[1] 10/01/01 09:00:00.000000 pid=12     gid=3      <<func 010>>\n");
}

TEST_F(EzrrtrcTest, LargeRecordIsPrintedWholeAfterTheBufferGrew) {
    Rec big;
    // The record takes 24 + 5 + 20000 = 20029 bytes and exceeds the first buffer of 8192, so it
    // has to be read a second time with a larger one.
    big.data.assign(20000, 'z');
    // A different last byte shows that the dump reaches the end of the data and does not stop at a
    // buffer boundary.
    big.data[19999] = 'E';
    Rec after;
    after.checkpoint = 11;
    after.data = "x";
    std::string path = Write("big.trc", TraceFile({big, after}));
    DumpRun run = Dump({"-L", "UTF8", path});
    ASSERT_EQ(run.code, 0) << run.err;
    EXPECT_NE(run.out.find("datalen = 20000(0x4e20)"), std::string::npos);
    EXPECT_NE(run.out.find("\n     00004e00   7a7a7a7a 7a7a7a7a 7a7a7a7a 7a7a7a7a *zzzzzzzzzzzzzzzz*"),
              std::string::npos);
    // 20000 is 0x4e20, so the last row starts at 0x4e10 and ends with the byte at 19999. The [2]
    // right after it shows that the repeated read was not counted as a record of its own.
    EXPECT_NE(run.out.find("\n     00004e10   7a7a7a7a 7a7a7a7a 7a7a7a7a 7a7a7a45 *zzzzzzzzzzzzzzzE*\n[2]"),
              std::string::npos);
    EXPECT_NE(run.out.find("<<func 011>>\n     datalen = 1(0x1)\n     00000000   78"), std::string::npos);
}

TEST_F(EzrrtrcTest, DamagedFilesEndWithReadError) {
    std::string one = TraceFile({Rec{}});
    // The file shrinks from 53 to 45 bytes while the record still claims to reach offset 49, four
    // bytes beyond the end.
    std::string truncated = one.substr(0, one.size() - 8);
    std::string huge = one;
    // Added to the record's offset 20 in 32 bits, this length wraps around to 4, which would look
    // like a place inside the file. The reader has to reject it all the same.
    huge[20] = static_cast<char>(0xF0); // length 0xFFFFFFF0
    huge[21] = huge[22] = huge[23] = static_cast<char>(0xFF);
    std::string small = one;
    small[20] = 8; // below the record head
    small[21] = small[22] = small[23] = 0;
    // Two records and a wrap back to 20, with no end mark anywhere: an endless ring.
    std::string loop = Header(1, false, 20, 20) + Record(Rec{}, 24, false) + Record(Rec{}, 24, false);
    // The first wrap is followed and the second is an error, so the two records are printed twice,
    // four lines in all, before the read fails.
    Put32(&loop, 0, false);
    struct Case {
        const char* what;
        std::string bytes;
        int printed;
    } cases[] = {
        {"truncated record", truncated, 0},
        {"length 0xFFFFFFF0", huge, 0},
        {"length below the head", small, 0},
        {"looping ring", loop, 4},
    };
    for (const Case& c : cases) {
        std::string path = Write("bad.trc", c.bytes);
        DumpRun run = Dump({path});
        EXPECT_EQ(run.code, 16) << c.what;
        EXPECT_EQ(run.err, "ERROR: read error.\n") << c.what;
        size_t lines = 0;
        // The line naming the file comes first, so every record line, even the first, has a
        // newline before its bracket and is counted.
        for (size_t at = run.out.find("\n["); at != std::string::npos; at = run.out.find("\n[", at + 1))
            ++lines;
        EXPECT_EQ(static_cast<int>(lines), c.printed) << c.what;
    }
}

// The built program itself: its exit status and standard output.
TEST_F(EzrrtrcTest, ProgramPrintsTheFile) {
    std::string path = Write("p.trc", TraceFile(GoldenRecords()));
    std::string program = std::string(QV_BUILD_DIR) + "/bin/ezrrtrc";
    std::string out_path = dir_.Path("out.txt");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Redirects the child's standard output into a file that can be compared after it has ended;
    // its standard error stays that of the test.
    posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    char* argv[] = {program.data(), path.data(), nullptr};
    pid_t child = 0;
    // The child gets this process's environment with the TZ of SetUp, without which its local
    // times could differ from GoldenOutput.
    ASSERT_EQ(posix_spawn(&child, program.c_str(), &actions, nullptr, argv, environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(testing::ReadFile(out_path), GoldenOutput(path));
}

// Files of the common library's writer read the same through the dumper's reader as through the
// library's own.
TEST_F(EzrrtrcTest, ReadsWhatTheTraceWriterWrote) {
    std::string path = dir_.Path("w.trc");
    ALLTRACE* trace = ALwopenltrace(path.c_str(), 4, 3, 0, 0);
    ASSERT_NE(trace, nullptr);
    const std::string data(300, 'd');
    for (uint32_t i = 0; i < 40; ++i) // about three times the file: the ring wraps
        ASSERT_EQ(ALwriteltrace(trace, 1, 100 + i, 7, "writer", i, data.data(), 300), 0);
    ALwcloseltrace(trace);

    std::string expected = "file = " + path + "\n";
    ALFTRCREADER* reader = ::ALropenlftrace(path.c_str());
    ASSERT_NE(reader, nullptr);
    ALFTRCREC rec{};
    std::vector<char> buffer(8192);
    int number = 0;
    // Any result other than 0 ends this loop, an error as well as the end of the trace, which is
    // why the record count and last checkpoint are checked afterwards.
    while (::ALreadlftrace(reader, &rec, buffer.data(), 8192) == 0) {
        ++number;
        char* text = nullptr;
        size_t size = 0;
        FILE* out = open_memstream(&text, &size);
        // The expected text is made by the dumper's own print function, so the comparison is about
        // which records are read and what they hold, not about the format.
        PrintTraceRecord(out, number, rec, reinterpret_cast<unsigned char*>(buffer.data()), nullptr);
        std::fclose(out);
        expected.append(text, size);
        std::free(text);
    }
    ::ALrcloselftrace(reader);
    // Without this, two nearly empty outputs could agree and the test would pass. Checkpoint 39
    // belongs to the last record written, so reading got as far as the newest one.
    ASSERT_GT(number, 5);
    EXPECT_EQ(rec.checkpoint, 39u);

    DumpRun run = Dump({path});
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(run.out, expected);
}

} // namespace
} // namespace qv::ezrrtrc
