// Literal sets of CSV columns and records taken whole: the same conditions, result bytes and
// messages as the keyword automata and the field loop give.
#include "selsrc/selLiteral.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "qevasrc/qevaThreads.h"
#include "selsrc/selComFunc.h"
#include "selsrc/selCsvBlock.h"
#include "selsrc/selRunTestSupport.h"
#include "selsrc/selScan.h"

namespace {

using sel::testing::RunHarness;

struct Literal {
    std::string text;
    SelLiteralSet::Anchor anchor;
};

// Conditions a plain search of each literal finds in the value, sorted.
std::vector<int32_t> Plainly(const std::vector<Literal>& literals, const std::string& v) {
    std::vector<int32_t> hit;
    for (size_t i = 0; i < literals.size(); ++i) {
        const std::string& t = literals[i].text;
        bool holds = false;
        switch (literals[i].anchor) {
        case SelLiteralSet::kAnywhere:
            holds = v.find(t) != std::string::npos;
            break;
        case SelLiteralSet::kAtStart:
            holds = v.compare(0, t.size(), t) == 0 && v.size() >= t.size();
            break;
        case SelLiteralSet::kAtEnd:
            holds = v.size() >= t.size() && v.compare(v.size() - t.size(), t.size(), t) == 0;
            break;
        case SelLiteralSet::kWhole:
            holds = v == t;
            break;
        }
        if (holds)
            hit.push_back(static_cast<int32_t>(i + 1));
    }
    return hit;
}

std::vector<int32_t> Sorted(std::vector<int32_t> v) {
    std::sort(v.begin(), v.end());
    v.erase(std::unique(v.begin(), v.end()), v.end());
    return v;
}

// Every set of literals on every value, at every offset from a buffer's end (so that the small
// loads meet the readable limit), with the first bytes looked for and with them marked: the
// conditions a plain search finds.
TEST(SelLiteralSet, FindsWhatAPlainSearchFinds) {
    const std::vector<std::vector<Literal>> sets = {
        {{"kw0042", SelLiteralSet::kAnywhere}, {"kw0048", SelLiteralSet::kAnywhere}},
        {{"a", SelLiteralSet::kAnywhere}, {"ab", SelLiteralSet::kAnywhere}, {"abcdefghij", SelLiteralSet::kAnywhere}},
        {{"user0040", SelLiteralSet::kWhole}, {"", SelLiteralSet::kWhole}, {"x", SelLiteralSet::kWhole}},
        {{"ab", SelLiteralSet::kAtStart}, {"yz", SelLiteralSet::kAtEnd}, {"", SelLiteralSet::kAtEnd}},
        // more than four first bytes: the pairs of first bytes filter the places
        {{"q1", SelLiteralSet::kAnywhere}, {"r2", SelLiteralSet::kAnywhere}, {"s3", SelLiteralSet::kAnywhere},
         {"t4", SelLiteralSet::kAnywhere}, {"u5", SelLiteralSet::kAnywhere}, {"v6v6v6v6v6", SelLiteralSet::kAnywhere}},
        // one-byte literals with many first bytes
        {{"1", SelLiteralSet::kAnywhere}, {"2", SelLiteralSet::kAnywhere}, {"3", SelLiteralSet::kAnywhere},
         {"4", SelLiteralSet::kAnywhere}, {"5", SelLiteralSet::kAnywhere}, {"12345", SelLiteralSet::kWhole}},
    };
    const std::vector<std::string> values = {
        "",           "kw0042",     "xxkw004kw0042", "kw004",         "a",     "ab",         "abcdefghi",
        "abcdefghij", "zabcdefghij", "user0040",     "user00400",     "x",     "ab yz",      "yz",
        "q1r2s3",     "v6v6v6v6v",  "v6v6v6v6v6v6", "12345",         "2",     "kw0048kw0042 long text past sixteen bytes",
    };
    for (size_t k = 0; k < sets.size(); ++k) {
        SelLiteralSet set;
        for (size_t i = 0; i < sets[k].size(); ++i)
            set.Add(sets[k][i].text, sets[k][i].anchor, static_cast<int32_t>(i + 1));
        ASSERT_TRUE(set.Finish()) << k;
        const std::string first(set.FirstBytes());
        for (const std::string& v : values) {
            const std::vector<int32_t> expected = Plainly(sets[k], v);
            for (size_t tail : {size_t{0}, size_t{3}, size_t{40}}) {
                const std::string buffer = v + std::string(tail, '.');
                std::vector<int32_t> found;
                set.Match(buffer.data(), v.size(), buffer.size(), nullptr, &found);
                EXPECT_EQ(Sorted(found), expected) << k << " '" << v << "' " << tail;
                if (first.empty())
                    continue;
                std::vector<uint64_t> words((buffer.size() + 3 + 63) / 64 + 1, 0);
                for (size_t p = 0; p < buffer.size(); ++p) {
                    if (first.find(buffer[p]) != std::string::npos)
                        words[(p + 3) / 64] |= uint64_t{1} << ((p + 3) % 64);
                }
                SelLiteralSet::Marks marks{words.data(), 3};
                found.clear();
                set.Match(buffer.data(), v.size(), buffer.size(), &marks, &found);
                EXPECT_EQ(Sorted(found), expected) << k << " '" << v << "' " << tail << " marked";
            }
        }
    }
}

TEST(SelLiteralSet, ManyLiteralsBehindOneLookUpKeepTheAutomaton) {
    SelLiteralSet set;
    for (int i = 0; i < 40; ++i)
        set.Add("ab" + std::to_string(i), SelLiteralSet::kAnywhere, i + 1);
    set.Add("ab", SelLiteralSet::kAnywhere, 99); // the shortest makes every literal's key "ab"
    EXPECT_FALSE(set.Finish());
}

// The record stream against the fields a reading by hand finds: plain records are split where
// their unquoted commas and line end stand, records after them go on in the same blocks, and
// anything the automata would step otherwise is left to the field loop.
TEST(SelRecordStream, SplitsPlainRecordsAndLeavesTheRest) {
    struct Case {
        std::string record; // followed by filler records in the buffer
        bool plain;
    };
    const std::vector<Case> cases = {
        {"a,b,c\n", true},
        {"a,\"b,\"\"x\"\"\",c\r\n", true},
        {"a,\"two\nlines\",c\n", true},
        {"a,\"\",\"\"\"\"\n", true},
        {"a,b,c\r", true},
        {"a,b\n", false},          // too few fields
        {"a,b,c,d\n", false},      // too many
        {"a,b\"x,c\n", false},     // a quote inside an unquoted field
        {"a,\"b\"x,c\n", false},   // text after a closing quote
        {"a,\xE3\x81\x82,c\n", false}, // a byte from 0x80
        {"a,b\x01,c\n", false},    // a control character
        {"a,b\x7F,c\n", false},
        {"\n", false},             // an empty line
        {"a,\"b,c\n", false},      // quotes that never close before the buffer's end
    };
    for (const Case& c : cases) {
        std::string buffer = c.record;
        for (int i = 0; i < 20; ++i)
            buffer += "x" + std::to_string(i) + ",\"y\"\"" + std::to_string(i) + "\",z\n";
        for (size_t shift : {size_t{0}, size_t{61}}) {
            const std::string buf = std::string(shift, 'p') + buffer;
            SelRecordStream stream("xz");
            std::vector<int32_t> ends(3 + SelRecordStream::kEndsRoom);
            int32_t next = 0;
            const int32_t start = static_cast<int32_t>(shift);
            const bool plain = stream.Split(buf.data(), 0, start, static_cast<int32_t>(buf.size()), 3, ends.data(), &next);
            EXPECT_EQ(plain, c.plain) << c.record;
            if (!plain)
                continue;
            EXPECT_EQ(next, start + static_cast<int32_t>(c.record.size())) << c.record;
            // The terminators as a reader that follows the quotes finds them.
            std::vector<int32_t> expected;
            bool quoted = false;
            for (int32_t p = start; p < start + static_cast<int32_t>(c.record.size()); ++p) {
                const char b = buf[static_cast<size_t>(p)];
                if (b == '"')
                    quoted = !quoted;
                else if (!quoted && (b == ',' || b == '\n' || b == '\r')) {
                    expected.push_back(p);
                    if (b != ',')
                        break;
                }
            }
            EXPECT_EQ(std::vector<int32_t>(ends.begin(), ends.begin() + 3), expected) << c.record;
            // The records after it go on in the stream, each split as it stands, marks included.
            for (int i = 0; i < 20; ++i) {
                const int32_t at = next;
                ASSERT_TRUE(stream.Split(buf.data(), 0, at, static_cast<int32_t>(buf.size()), 3, ends.data(), &next))
                    << c.record << " " << i;
                EXPECT_EQ(buf[static_cast<size_t>(ends[0])], ',');
                EXPECT_EQ(buf[static_cast<size_t>(ends[2])], '\n');
                const int64_t bit = at - stream.markBase();
                EXPECT_TRUE(((stream.marks()[bit / 64] >> (bit % 64)) & 1) != 0) << "x marked at the record start";
                if (next + 64 > static_cast<int32_t>(buf.size()))
                    break;
            }
        }
    }
}

// One run with every field through the field loop and the keyword automata, one with literal sets
// and records taken whole, each at 1 and at 4 threads (pieces of a few records): the same result
// bytes, hit counts, codes and messages. The values hold the literals inside and across Shift_JIS
// and EUC characters (a literal met in a character's second byte is no hit), doubled quotes, CR LF
// records, quoted line ends, control and high bytes in other columns, and defects.
TEST(SelLiteralColumns, RunsGiveWhatTheAutomataGive) {
    struct Case {
        const char* name;
        int32_t code;
        const char* skip; // skip characters, or nullptr
        int32_t ankMix;
        std::vector<std::string> queries;
        std::string csv;
    };
    // Shift_JIS: 0x95 0x5C is one character whose second byte is '\'; 0x82 0xA0 a kana.
    const std::string sjisTrail = "\x95\x5C";
    const std::string kana = "\x82\xA0";
    // EUC: 0xB0 0xA1 one character.
    const std::string euc = "\xB0\xA1";
    auto rows = [](const std::vector<std::string>& fields) {
        std::string csv = "id,user,msg,n\n";
        for (size_t i = 0; i < fields.size(); ++i)
            csv += std::to_string(i) + "," + fields[i] + (i % 3 == 0 ? "\r\n" : "\n");
        return csv;
    };
    const std::vector<std::string> plainRows = {
        "u1,\"file \"\"kw01\"\", kw02 done\",5",
        "u2,kw01kw03,7",
        "u10,\"two\nlines kw02\",9",
        "u1,\"k\"\"w01\",1",
        "\"u1\",\"kw0\",12",
        "u1x,\"\",3",
        ",\"tab\tkw03\",4",
        "u2,\"x,kw01,y\",8",
    };
    std::vector<std::string> sjisRows = plainRows;
    sjisRows.push_back("u1," + sjisTrail + "kw01,2");    // after a two-byte character
    sjisRows.push_back("u1,\"\x82kw01\",2");            // 0x82 'k': "kw01" starts inside a character
    sjisRows.push_back("u2," + kana + "," + "6");
    sjisRows.push_back("u" + sjisTrail + ",kw02" + kana + ",3");
    std::vector<std::string> eucRows = plainRows;
    eucRows.push_back("u1," + euc + "kw01" + euc + ",2");
    eucRows.push_back("u1,\"\xB0kw01\",2"); // a lead byte before the literal
    const std::vector<std::string> queries = {"$msg = 'kw01'", "$msg = 'kw02'",  "$user == 'u1'", "$user == 'u2'",
                                              "$msg = 'kw03' AND $n > 3", "$user == ''", "$msg = '^kw'",
                                              "$msg = 'done$'"};
    std::vector<Case> cases = {
        {"plain literals", SEL_CODE_UTF8, nullptr, 0, queries, rows(plainRows)},
        {"Shift_JIS", SEL_CODE_SJIS, nullptr, 0, queries, rows(sjisRows)},
        {"EUC", SEL_CODE_EUC, nullptr, 0, queries, rows(eucRows)},
        {"a literal with a two-byte character", SEL_CODE_SJIS, nullptr, 0, {"$msg = 'kw02" + kana + "'", "$msg = 'kw01'"},
         rows(sjisRows)},
        {"skip characters", SEL_CODE_UTF8, "-", 0, {"$msg = 'kw01'", "$user == 'u1'"},
         rows({"u1,k-w01,1", "u-1,kw01,2", "u1,kw0-1,3"})},
        {"case folding", SEL_CODE_UTF8, nullptr, 1, {"$msg = 'kw01'", "$user == 'u1'"},
         rows({"U1,KW01,1", "u1,Kw01,2", "x,kw01,3"})},
        {"multi-part and word keywords", SEL_CODE_UTF8, nullptr, 0,
         {"$msg = 'kw*done'", "$msg = '\\<kw02\\>'", "$user == 'u1'"}, rows(plainRows)},
        {"a NUL in a searched field", SEL_CODE_UTF8, nullptr, 0, queries,
         rows({"u1,kw01,1", std::string("u1,kw\0" "01,2", 8), "u2,kw02,3"})},
        {"a quote out of place", SEL_CODE_UTF8, nullptr, 0, queries, rows({"u1,kw01,1", "u1,kw\"01,2"})},
        {"text after a closing quote", SEL_CODE_UTF8, nullptr, 0, queries, rows({"u1,\"kw01\"x,1"})},
        {"a missing field", SEL_CODE_UTF8, nullptr, 0, queries, rows({"u1,kw01,1", "u1,kw01", "u2,kw02,3"})},
        {"no line end at the end", SEL_CODE_UTF8, nullptr, 0, queries, rows({"u1,kw01,1"}) + "9,u1,kw01,4"},
    };
    // Enough records for several pieces and for records across the read blocks.
    std::string many = "id,user,msg,n\n";
    for (int i = 0; i < 3000; ++i) {
        many += std::to_string(i) + ",u" + std::to_string(i % 5) + ",\"f \"\"x\"\", kw0" + std::to_string(i % 7) +
                std::string(static_cast<size_t>(i % 90), 'y') + "\"," + std::to_string(i % 11) +
                (i % 4 == 0 ? "\r\n" : "\n");
    }
    cases.push_back({"many records", SEL_CODE_UTF8, nullptr, 0, queries, many});
    for (const Case& c : cases) {
        for (const char* threads : {"1", "4"}) {
            setenv(QEVA_THREADS_VARIABLE, threads, 1);
            selParallelPieceSizes(512, 1024);
            std::vector<std::string> outs[2];
            std::vector<int64_t> hits[2];
            int rc[2];
            int id[2];
            for (int automata = 0; automata < 2; ++automata) {
                selMatchLiteralsByAutomaton(automata == 1);
                RunHarness h(SEL_INPUT_CSV);
                h.options.charCode = c.code;
                h.options.ankMix = c.ankMix;
                std::string skip = c.skip != nullptr ? c.skip : "";
                if (!skip.empty()) {
                    h.options.skipText = skip.data();
                    h.options.skipLength = static_cast<int32_t>(skip.size());
                }
                for (const std::string& q : c.queries)
                    h.Add(q, 2);
                rc[automata] = h.Run({h.Input("in.csv", c.csv)});
                id[automata] = rc[automata] != 0 ? h.t.id() : 0;
                h.options.skipText = nullptr;
                h.options.skipLength = 0;
                for (size_t i = 0; i < c.queries.size(); ++i) {
                    outs[automata].push_back(h.Out(i + 1));
                    hits[automata].push_back(h.Hits(i));
                }
            }
            selMatchLiteralsByAutomaton(false);
            selParallelPieceSizes(0, 0);
            unsetenv(QEVA_THREADS_VARIABLE);
            EXPECT_EQ(rc[0], rc[1]) << c.name << " " << threads;
            EXPECT_EQ(id[0], id[1]) << c.name << " " << threads;
            for (size_t i = 0; i < c.queries.size(); ++i) {
                EXPECT_EQ(outs[0][i], outs[1][i]) << c.name << " " << threads << " " << c.queries[i];
                EXPECT_EQ(hits[0][i], hits[1][i]) << c.name << " " << threads << " " << c.queries[i];
            }
        }
    }
}

} // namespace
