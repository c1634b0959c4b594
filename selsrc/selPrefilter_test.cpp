// Records passed over unparsed: every run gives what the run that parses every record gives.
#include "selsrc/selPrefilter.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "qevasrc/qevaThreads.h"
#include "selsrc/selRunTestSupport.h"

namespace {

using sel::testing::RunHarness;

struct Outcome {
    int rc = 0;
    int id = 0;
    std::string text;
    std::vector<std::string> outs;
    std::vector<int64_t> hits;
};

// The queries alone (records passed over when each needs a literal), or beside a query that holds
// for records without any literal, which makes the run parse every record; that query names
// `column`, so that the parse looks at the fields the queries name.
Outcome RunQueries(const std::vector<std::string>& queries, const std::string& csv, bool parseAll, int32_t code = 0,
                   const std::string& column = "a") {
    RunHarness h(SEL_INPUT_CSV);
    h.options.charCode = code;
    for (const std::string& q : queries)
        h.Add(q);
    if (parseAll)
        h.Add("$" + column + " != 'zzzzqqqq'");
    Outcome o;
    o.rc = h.Run({h.Input("in.csv", csv)});
    if (o.rc != 0) {
        o.id = h.t.id();
        o.text = h.t.text();
        const std::string folder = h.dir.Path("");
        for (size_t at; (at = o.text.find(folder)) != std::string::npos;)
            o.text.replace(at, folder.size(), "<folder>/");
        return o;
    }
    for (size_t i = 0; i < queries.size(); ++i) {
        o.outs.push_back(h.Out(i + 1));
        o.hits.push_back(h.Hits(i));
    }
    return o;
}

TEST(SelPrefilter, PassedRecordsGiveWhatParsedRecordsGive) {
    const std::string head = "a,b,c\n";
    const std::vector<std::string> data = {
        head + "x,kw1,3\ny,kw2,4\nz,kw1x,5\n",
        head + "x,\"kw1\",3\r\ny,\"k\"\"w1\",4\r\nz,\"a,kw1\nb\",5\r\n", // quotes, CR LF, quoted line end
        head + "x,y,z\rkw1,b,c\rq,r,s\r",                                // lone CR line ends
        head + "x,y,z\nkw1,b,c\nq,r,s",                                  // no final line end
        head + "x,\"y\"\"\",z\n\"\",\"\",kw1\n",                         // doubled and empty quoted fields
        head + "x,y\"q,z\nkw1,b,c\n",                                    // quote inside a plain field: defect
        head + "x,\"y\"q,z\nkw1,b,c\n",                                  // text after a closing quote: defect
        head + "x,y,z\nkw1,b\n",                                         // too few fields
        head + "x,y,z,w\nkw1,b,c\n",                                     // too many fields
        head + "x,y,z\nkw1,b,\"c\n",                                     // a quote never closed
        head + "x,\x01y,z\nkw1,b,c\n",                                   // a forbidden control character
        head + std::string("x,y\0,z\nkw1,b,c\n", 15),                    // NUL
        head + "x\ty,\tz,c\nkw1,b,c\n",                                  // TAB is text
        head + "x,y,z\n\nkw1,b,c\n",                                     // an empty line
        head + "x,\xE3\x81\x82kw1,z\nkw1,b,c\n",                         // UTF-8 text
        head,                                                            // no record
    };
    const std::vector<std::string> queries = {
        "$b = 'kw1'",
        "$_ = 'kw1'",
        "$b == 'kw1'",
        "$a = 'kw1' OR $b = 'kw2'",
        "$b = 'kw1' AND $c > 3",
        "$b = '^kw1$'",
        "$_ = '\\<kw1\\>'",
        "$b = 'w1'",
        "$c = 'kw1'",
        "$a == 'kw1' AND $b = 'b'",
    };
    for (const std::string& csv : data) {
        for (const std::vector<std::string>& run : {queries, std::vector<std::string>{queries.front()}}) {
            const Outcome fast = RunQueries(run, csv, false);
            const Outcome parsed = RunQueries(run, csv, true);
            EXPECT_EQ(fast.rc, parsed.rc) << run.size() << " on " << csv;
            EXPECT_EQ(fast.id, parsed.id) << run.size() << " on " << csv;
            EXPECT_EQ(fast.text, parsed.text) << run.size() << " on " << csv;
            EXPECT_EQ(fast.outs, parsed.outs) << run.size() << " on " << csv;
            EXPECT_EQ(fast.hits, parsed.hits) << run.size() << " on " << csv;
        }
    }
}

// Generated files of a few hundred records, so that records are passed by whole 64-byte blocks:
// quoted fields with doubled quotes, commas and line ends at every place of a block, CR LF files,
// and one fault (or none) somewhere in the file.
TEST(SelPrefilter, GeneratedFilesGiveWhatParsedFilesGive) {
    uint64_t seed = 0x2545F4914F6CDD1DULL;
    auto next = [&seed](uint32_t n) {
        seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<uint32_t>(seed >> 33) % n;
    };
    // Appended to a field, or ('!') standing for the whole field.
    const std::vector<std::string> faults = {"",    "x\"y",       "!\"ab\"x", "\x01", "\xE3\x81\x82",  "a\rb",
                                             "a,b", "!\"q\"\"\"", "kw1",      "\t",   "!\"ab\"\"x\"y", "\x7F"};
    const std::vector<std::string> queries = {"$b = 'kw1'", "$c == 'kw2' OR $a = 'kw3'"};
    for (int file = 0; file < 36; ++file) {
        const bool crlf = file % 3 == 2;
        const std::string end = crlf ? "\r\n" : "\n";
        std::string csv = "a,b,c" + end;
        const std::string& fault = faults[static_cast<size_t>(file) % faults.size()];
        const uint32_t faultAt = next(300);
        for (uint32_t r = 0; r < 300; ++r) {
            std::string fields[3];
            for (std::string& f : fields) {
                switch (next(8)) {
                case 0:
                    f = "\"q" + std::string(next(40), 'x') + "\"\"y, z" + end + "w\"";
                    break;
                case 1:
                    f = "\"\"";
                    break;
                case 2:
                    f = std::string(next(70), 'p');
                    break;
                default:
                    f = "v" + std::to_string(next(1000));
                }
            }
            if (next(40) == 0)
                fields[next(3)] = "kw" + std::to_string(1 + next(3));
            if (r == faultAt && !fault.empty()) {
                std::string& f = fields[next(3)];
                f = fault[0] == '!' ? fault.substr(1) : f + fault;
            }
            csv += fields[0] + "," + fields[1] + "," + fields[2] + end;
        }
        // Several literals, and one (looked for in the same pass as the records' form).
        for (const std::vector<std::string>& run : {queries, std::vector<std::string>{queries.front()}}) {
            const Outcome parsed = RunQueries(run, csv, true, 0, "b");
            // One thread; and four, with pieces of a few hundred bytes worked out ahead, read in
            // windows that cut records (some records are longer than a window's first three
            // quarters), or through the mapping (window -1).
            for (const char* threads : {"1", "4", "4m"}) {
                setenv(QEVA_THREADS_VARIABLE, threads[1] == 'm' ? "4" : threads, 1);
                selPrefilterPieceSizes(256 + 61 * file, 1024, threads[1] == 'm' ? -1 : 300 + 47 * file);
                const Outcome fast = RunQueries(run, csv, false);
                selPrefilterPieceSizes(0, 0);
                unsetenv(QEVA_THREADS_VARIABLE);
                EXPECT_EQ(fast.rc, parsed.rc) << file << " " << threads << " " << run.size();
                EXPECT_EQ(fast.text, parsed.text) << file << " " << threads << " " << run.size();
                EXPECT_EQ(fast.outs, parsed.outs) << file << " " << threads << " " << run.size();
                EXPECT_EQ(fast.hits, parsed.hits) << file << " " << threads << " " << run.size();
            }
        }
    }
}

// What is known of where the literals stand belongs to one file: the next file starts again.
TEST(SelPrefilter, EachFileIsLookedAtAfresh) {
    RunHarness h(SEL_INPUT_CSV);
    h.Add("$b = 'kw1'");
    std::string late = "a,b\n", early = "a,b\nx,kw1\n";
    for (int i = 0; i < 40; ++i) {
        late += "r" + std::to_string(i) + ",plain text of a record\n";
        early += "s" + std::to_string(i) + ",plain text of a record\n";
    }
    late += "z,kw1\n";
    ASSERT_EQ(h.Run({h.Input("late.csv", late), h.Input("early.csv", early)}), 0) << h.t.trace();
    EXPECT_EQ(h.Out(1), "a,b\nz,kw1\na,b\nx,kw1\n"); // each file brings its label line
    EXPECT_EQ(h.Hits(0), 2);
}

// One literal, one thread: the literal is looked for in the same pass over the blocks as the
// records' form. Records of 88 bytes (longer than a block, so that most blocks end one record at
// most, and the others none) put the literal, a record end and a faulty byte at every place of a
// 64-byte block, beside the record that holds the literal, its neighbours and the file's end.
TEST(SelPrefilter, OneLiteralAtEveryPlaceOfABlock) {
    setenv(QEVA_THREADS_VARIABLE, "1", 1);
    const std::string head = "a,b,c\n";
    for (int at = 0; at < 70; ++at) {
        for (const char* fault : {"", "\x01", "\"", "\r"}) {
            std::string csv = head;
            const int hitRecord = at % 7 + 3;
            for (int r = 0; r < 24; ++r) {
                std::string b(80, 'p');
                if (r == hitRecord)
                    b.replace(static_cast<size_t>(at % 76), 3, "kw1");
                if (r == 17 && *fault != '\0')
                    b.replace(static_cast<size_t>(at % 80), 1, fault);
                csv += "v" + std::to_string(r % 10) + "," + b + ",c" + std::to_string(r % 10) + "x\n";
            }
            if (at % 2 == 1)
                csv.pop_back(); // no final line end
            const Outcome fast = RunQueries({"$b = 'kw1'"}, csv, false);
            const Outcome parsed = RunQueries({"$b = 'kw1'"}, csv, true, 0, "b");
            EXPECT_EQ(fast.rc, parsed.rc) << at << " " << fault;
            EXPECT_EQ(fast.text, parsed.text) << at << " " << fault;
            EXPECT_EQ(fast.outs, parsed.outs) << at << " " << fault;
            EXPECT_EQ(fast.hits, parsed.hits) << at << " " << fault;
            if (*fault == '\0') {
                EXPECT_EQ(fast.hits, std::vector<int64_t>{1}) << at;
            }
        }
    }
    unsetenv(QEVA_THREADS_VARIABLE);
}

// A literal found in the middle of a multibyte character is no hit, on the passing path too.
TEST(SelPrefilter, LiteralInsideAMultibyteCharacterIsNoHit) {
    // Shift_JIS 0x83 0x41 is one character whose second byte is 'A'; EUC and UTF-8 bytes from 0x80.
    const std::string csv = "a,b\nx,\x83"
                            "AB\ny,AB\n";
    for (bool parseAll : {false, true}) {
        const Outcome o = RunQueries({"$b = 'AB'"}, csv, parseAll, 1);
        ASSERT_EQ(o.rc, 0);
        EXPECT_EQ(o.outs, std::vector<std::string>{"a,b\ny,AB\n"}) << parseAll;
    }
}

TEST(SelPrefilter, FindsTheFirstOccurrence) {
    std::string text(300, 'a');
    text.replace(70, 4, "kw42");
    text.replace(200, 4, "kw42");
    EXPECT_EQ(selFindLiteral(text.data(), 0, 300, "kw42"), 70);
    EXPECT_EQ(selFindLiteral(text.data(), 71, 300, "kw42"), 200);
    EXPECT_EQ(selFindLiteral(text.data(), 201, 300, "kw42"), -1);
    EXPECT_EQ(selFindLiteral(text.data(), 0, 73, "kw42"), -1); // must lie inside the range
    EXPECT_EQ(selFindLiteral(text.data(), 0, 74, "kw42"), 70);
    EXPECT_EQ(selFindLiteral(text.data(), 0, 300, "k"), 70);
    EXPECT_EQ(selFindLiteral(text.data(), 0, 300, "aaak"), 67);
}

} // namespace
