// Tests of the CSV input of the aggregation: records, fields, marks, headers, schema lists and defects.
#include "anasrc/t_csvr.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "anasrc/ttlCsvTestSupport.h"

namespace {

using ttl::testing::CsvRun;

std::string Joined(const std::vector<std::string>& values) {
    std::string out;
    for (size_t i = 0; i < values.size(); ++i)
        out += (i ? "|" : "") + values[i];
    return out;
}

std::vector<std::string> Rows(const CsvRun& run) {
    std::vector<std::string> rows;
    for (const auto& r : run.records)
        rows.push_back(Joined(r.values));
    return rows;
}

// One input file with its own header line.
TEST(CsvInput, RecordsAndDefects) {
    struct Case {
        const char* name;
        int32_t charCode;
        std::string content;
        int rc;
        int id; // -1: no message
        std::vector<std::string> rows;
        std::string inText; // part of the message text
    };
    const Case cases[] = {
        {"last line without line feed", 0, "a,b\n1,2\n3,4", 0, -1, {"1|2", "3|4"}, ""},
        {"empty file", 0, "", 0, -1, {}, ""},
        {"header only", 0, "a,b\r\n", 0, -1, {}, ""},
        {"CR LF, CR and LF", 0, "a\r\nx\ry\nz\r\n", 0, -1, {"x", "y", "z"}, ""},
        {"empty line", 0, "a\n\nb\n", 0, -1, {"", "b"}, ""},
        {"quote inside unquoted", 0, "a\nok\na\"b\n", -20, 4000, {"ok"}, "Record number = 3; Position in record = 2;"},
        {"doubled quote", 0, "a\n\"x\"\"y\"\n", 0, -1, {"x\"y"}, ""},
        {"quoted separators", 0, "a,b\n\"p,q\r\nr\n\",2\n", 0, -1, {"p,q\r\nr\n|2"}, ""},
        {"NUL in a value", 0, std::string("a\nx\0y\n", 6), -20, 4000, {}, "Position in record = 2;"},
        {"NUL in a two-byte character", 1, std::string("a\n\x82\0\n", 5), -20, 4000, {}, "Position in record = 2;"},
        {"text after closing quote", 0, "a\n\"x\"y\n", -20, 4000, {}, "Position in record = 4;"},
        {"unterminated quote",
         0,
         "a\n\"abc",
         -20,
         4001,
         {},
         "Record number = 2; Start position of the record = 3; Expected token = double quote; File type = CSV."},
        {"unterminated quote in header", 0, "\"a\n", -20, 4001, {}, "double quote"},
        {"one field too many", 0, "a,b\n1,2,3\n", -20, 4005, {}, "Record number = 2."},
        {"one field too few", 0, "a,b\n1,2\n3\n", -20, 4005, {"1|2"}, "Record number = 3."},
        {"too few at end of file", 0, "a,b\n1", -20, 4005, {}, "Record number = 2."},
        {"trailing comma at end of file", 0, "a,b\n1,", 0, -1, {"1|"}, ""},
        {"Shift-JIS trail bytes 0x5C and ',' and '\"'",
         1,
         "a,b\n\x83\x5C\x81,\x81\",x\n",
         0,
         -1,
         {"\x83\x5C\x81,\x81\"|x"},
         ""},
        {"UTF-8 0xAC swallows the next byte", 0, "a,b\n\xAC,,x\n", 0, -1, {"\xAC,|x"}, ""},
        {"EUC three-byte character", 2, "a,b\n\x8F\",A,x\n", 0, -1, {"\x8F\",A|x"}, ""},
    };
    for (const Case& c : cases) {
        CsvRun run(c.charCode);
        std::string path = run.File("in.csv", c.content);
        int rc = run.Read(path);
        EXPECT_EQ(rc, c.rc) << c.name;
        EXPECT_EQ(run.id(), c.id) << c.name << ": " << run.text();
        EXPECT_EQ(Rows(run), c.rows) << c.name;
        if (!c.inText.empty()) {
            EXPECT_NE(run.text().find(c.inText), std::string::npos) << c.name << ": " << run.text();
        }
        if (c.id > 0) {
            EXPECT_NE(run.text().find(path), std::string::npos) << c.name;
        }
    }
}

// The count of records goes on past 32 bits and is shown whole.
TEST(CsvInput, RecordNumberPastThirtyTwoBits) {
    CsvRun run;
    CsvReader reader{};
    reader.fileName = "in.csv";
    reader.recordNumber = 0xFFFFFFFF;
    EXPECT_EQ(ttlCsvShownRecord(&reader), int64_t{0x100000000});
    QevaLibLo_ClearMessage(run.Msg(), "test");
    EXPECT_EQ(ttlCsvCountError(&reader, run.Msg()), CSV_ERR_DEFECTIVE);
    EXPECT_NE(run.text().find("Record number = 4294967296."), std::string::npos) << run.text();
}

TEST(CsvInput, MarksOfValues) {
    CsvRun run;
    int rc = run.Read(run.File("in.csv", "a,b,c\n\"x\"\"y\",a&b<c>,plain\n\"it's\",'',\"\"\n"));
    ASSERT_EQ(rc, 0) << run.text();
    ASSERT_EQ(run.records.size(), 2u);
    EXPECT_EQ(run.records[0].values[0], "x\"y");
    EXPECT_EQ(run.records[0].marks, (std::vector<int>{3, 2, 0}));
    EXPECT_EQ(run.records[0].markCounts, (std::vector<int>{1, 3, 0}));
    EXPECT_EQ(run.records[1].values, (std::vector<std::string>{"it's", "''", ""}));
    EXPECT_EQ(run.records[1].marks, (std::vector<int>{2, 2, 0}));
    EXPECT_EQ(run.records[1].markCounts, (std::vector<int>{1, 2, 0}));
}

// Column names without their quotes (a doubled quote stays doubled), first equal name wins, a
// missing column gives no value, and each file of a ',' list is mapped anew.
TEST(CsvInput, HeaderMapping) {
    struct Case {
        const char* name;
        std::vector<std::string> files;
        const char* gcondition;
        std::vector<std::string> keys;
    };
    const Case cases[] = {
        {"quoted names", {"\"b\",\"a\"\n1,2\n"}, "$a", {"2"}},
        {"first equal name", {"a,a\n1,2\n"}, "$a", {"1"}},
        {"missing column", {"x\n1\n2\n"}, "$a", {"", ""}},
        {"doubled quote stays doubled", {"\"a\"\"\",a\n1,2\n"}, "$a", {"2"}},
        {"each file mapped anew", {"a,b\n1,2\n", "b,a\n3,4\n"}, "$a", {"1", "4"}},
    };
    for (const Case& c : cases) {
        CsvRun run;
        std::string list;
        for (size_t i = 0; i < c.files.size(); ++i)
            list += (i ? "," : "") + run.File("f" + std::to_string(i) + ".csv", c.files[i]);
        ASSERT_EQ(run.Read(list, c.gcondition), 0) << c.name << ": " << run.text();
        std::vector<std::string> keys;
        for (const auto& r : run.records)
            keys.push_back(r.key0);
        EXPECT_EQ(keys, c.keys) << c.name;
    }
}

// ';' lists: the schema's names serve every data file, which has no header line.
TEST(CsvInput, SchemaLists) {
    struct Case {
        const char* name;
        std::string schema;
        std::vector<std::string> data;
        int rc;
        int id;
        std::vector<std::string> rows;
        std::string inText;
    };
    const Case cases[] = {
        {"schema and two data files", "a,b\n", {"1,2\n", "3,4"}, 0, -1, {"1|2", "3|4"}, ""},
        {"schema with CR LF", "a,b\r\n", {"1,2\r\n"}, 0, -1, {"1|2"}, ""},
        {"schema without line end", "a,b", {"1,2\n"}, 0, -1, {"1|2"}, ""},
        {"empty schema", "", {"1,2\n"}, -20, 4002, {}, "File type = CSV."},
        {"schema with a second line", "a,b\nc\n", {"1,2\n"}, -20, 4003, {}, ""},
        {"schema with two line ends", "a,b\n\n", {"1,2\n"}, -20, 4003, {}, ""},
        {"count error names the schema",
         "a,b\n",
         {"1,2\n", "1,2\n3\n"},
         -20,
         4006,
         {"1|2", "1|2"},
         "Record number = 2."},
    };
    for (const Case& c : cases) {
        CsvRun run;
        std::string schema = run.File("schema.csv", c.schema);
        std::string list = schema;
        std::string last;
        for (size_t i = 0; i < c.data.size(); ++i) {
            last = run.File("d" + std::to_string(i) + ".csv", c.data[i]);
            list += ";" + last;
        }
        EXPECT_EQ(run.Read(list, "$a"), c.rc) << c.name;
        EXPECT_EQ(run.id(), c.id) << c.name << ": " << run.text();
        EXPECT_EQ(Rows(run), c.rows) << c.name;
        if (!c.inText.empty()) {
            EXPECT_NE(run.text().find(c.inText), std::string::npos) << c.name << ": " << run.text();
        }
        if (c.id == 4006) {
            EXPECT_NE(run.text().find("Schema file name = " + schema + "; Data file name = " + last), std::string::npos)
                << run.text();
        }
    }
}

// A CR that ends one read and the LF that begins the next are one record end.
TEST(CsvInput, CrLfAcrossReads) {
    CsvRun run;
    std::string first = "a\n" + std::string(CSV_READ_SIZE - 3, 'x') + "\r";
    ASSERT_EQ(first.size(), static_cast<size_t>(CSV_READ_SIZE));
    ASSERT_EQ(run.Read(run.File("in.csv", first + "\ny\r\n")), 0) << run.text();
    EXPECT_EQ(Rows(run), (std::vector<std::string>{std::string(CSV_READ_SIZE - 3, 'x'), "y"}));
}

// A doubled quote and a multi-byte character split by the end of a read.
TEST(CsvInput, QuotesAndCharactersAcrossReads) {
    CsvRun run(1);
    std::string pad(CSV_READ_SIZE - 4, 'p');
    // The first read ends inside "" and the second inside a two-byte character whose trail is ','.
    std::string content = "a\n\"" + pad + "\"" + "\"\"\n" + std::string(CSV_READ_SIZE - 4, 'q') + "\x81,\n";
    ASSERT_EQ(run.Read(run.File("in.csv", content)), 0) << run.text();
    EXPECT_EQ(Rows(run), (std::vector<std::string>{pad + "\"", std::string(CSV_READ_SIZE - 4, 'q') + "\x81,"}));
    EXPECT_EQ(run.records[0].marks[0], 3);
}

// Plain and quoted field bytes run up to the last byte of a read and go on in the next one.
TEST(CsvInput, FieldRunsAcrossReads) {
    CsvRun run;
    const std::string plain(CSV_READ_SIZE - 4, 'x');
    const std::string quoted(CSV_READ_SIZE - 4, 'q');
    // Header "a,b" and its LF take 4 bytes: the first read ends inside the plain run, the second
    // inside the quoted one.
    std::string content = "a,b\n" + plain + "yz,1\n\"" + quoted + "rs\",2\n";
    ASSERT_EQ(run.Read(run.File("in.csv", content)), 0) << run.text();
    EXPECT_EQ(Rows(run), (std::vector<std::string>{plain + "yz|1", quoted + "rs|2"}));
}

// Records cut without the automaton where they are simple come out as the automaton makes them:
// values, marks, record numbers and defects, for random mixes of simple and other fields (quoted
// line ends and commas, doubled quotes, marked and multi-byte characters, CR LF, NUL, stray quotes,
// wrong field counts), over several reads and in each character code.
TEST(CsvInput, SimpleRecordsAsTheAutomaton) {
    // The first ten pieces are sound in every character code; the others make the automaton's
    // continuation steps, CR record ends and defects matter.
    const std::string kPieces[] = {"ab",
                                   "7",
                                   "",
                                   "\"q\"",
                                   "\"\"",
                                   "\"a,b\"",
                                   "\"l\nm\"",
                                   "\"d\"\"q\"",
                                   "x&y",
                                   "\"<\"",
                                   "\xE3\x81\x82",
                                   "\x82\"",
                                   "\x81,",
                                   "c\r",
                                   "p\"q",
                                   "\"u\"v",
                                   std::string(1, '\0')};
    std::mt19937 random(20261217);
    for (int round = 0; round < 24; ++round) {
        SCOPED_TRACE(round);
        const bool defects = round % 3 == 2;
        std::string content = "a,b,c\n";
        while (content.size() < 2 * CSV_READ_SIZE + 5000) {
            const int fields = defects && random() % 50 == 0 ? 2 : 3;
            for (int f = 0; f < fields; ++f) {
                const size_t pick = random() % 100;
                // Mostly simple fields, so that cut and automaton records alternate.
                content += pick < 70 ? kPieces[pick % 4] : kPieces[pick % (defects ? 17 : 10)];
                content += f + 1 < fields ? "," : random() % 4 == 0 ? "\r\n" : "\n";
            }
        }
        for (int32_t charCode : {0, 1, 2}) {
            CsvRun cut(charCode), automaton(charCode);
            automaton.automatonOnly = true;
            const std::string cutFile = cut.File("in.csv", content);
            const std::string automatonFile = automaton.File("in.csv", content);
            const int rc = cut.Read(cutFile, "$a,$b", "count(),$c");
            ASSERT_EQ(automaton.Read(automatonFile, "$a,$b", "count(),$c"), rc);
            EXPECT_EQ(cut.id(), automaton.id());
            std::string text = cut.text();
            if (text.find(cutFile) != std::string::npos)
                text.replace(text.find(cutFile), cutFile.size(), automatonFile);
            EXPECT_EQ(text, automaton.text());
            ASSERT_EQ(cut.records.size(), automaton.records.size());
            for (size_t i = 0; i < cut.records.size(); ++i) {
                EXPECT_EQ(cut.records[i].values, automaton.records[i].values) << i;
                EXPECT_EQ(cut.records[i].marks, automaton.records[i].marks) << i;
                EXPECT_EQ(cut.records[i].markCounts, automaton.records[i].markCounts) << i;
                EXPECT_EQ(cut.records[i].key0, automaton.records[i].key0) << i;
            }
            if (!defects) {
                EXPECT_EQ(rc, 0) << cut.text();
                EXPECT_GT(cut.records.size(), 5000u);
            }
        }
    }
}

// The group values hinted ahead are those of the records to come, in their order: CRLF ends,
// empty values, fields in quotes and lines past a read's end included; a line with a doubled quote
// gets no hint, and the records go into the tree as without hints.
TEST(CsvInput, HintsAhead) {
    std::string content = "a,b,c\n";
    std::vector<std::vector<std::string>> expected; // of the records a hint may name
    for (int i = 0; content.size() < 3 * CSV_READ_SIZE; ++i) {
        const std::string a = "a" + std::to_string(i % 97), c = i % 5 == 0 ? "" : "c" + std::to_string(i % 7);
        if (i % 11 == 0) {
            // A doubled quote before the last group column: no hint.
            content += "\"" + a + "\"\"q\",b," + c + "\n";
            expected.push_back({"<quoted>"});
        } else if (i % 13 == 0) {
            // Fields in quotes, as the bucket work files write them (a comma inside, a CR LF end).
            content += "\"" + a + ",x\",\"b\",\"" + c + "\"\r\n";
            expected.push_back({c, a + ",x"});
        } else {
            content += a + ",b," + c + (i % 3 == 0 ? "\r\n" : "\n");
            expected.push_back({c.empty() ? "" : c, a});
        }
    }
    content += "last,b,c";
    CsvRun run;
    ASSERT_EQ(run.Read(run.File("in.csv", content), "$c,$a", "count()", true, true), 0) << run.text();
    ASSERT_EQ(run.records.size(), expected.size() + 1);
    // Each hint names the next hinted record after the one before; nearly every such record is hinted.
    size_t at = 0;
    for (const auto& hint : run.hinted) {
        std::vector<std::string> shown = hint;
        if (shown[0] == "<none>")
            shown[0] = "";
        while (at < expected.size() && expected[at] != shown)
            ++at;
        ASSERT_LT(at, expected.size()) << hint[0] << "," << hint[1];
        ++at;
    }
    size_t unquoted = 0;
    for (const auto& e : expected)
        unquoted += e[0] != "<quoted>" ? 1 : 0;
    EXPECT_GT(run.hinted.size(), unquoted - 40);
    EXPECT_LE(run.hinted.size(), unquoted);

    CsvRun plain;
    ASSERT_EQ(plain.Read(plain.File("in.csv", content), "$c,$a", "count()", true, false), 0);
    EXPECT_EQ(iGetHydraSize(run.hydra()), iGetHydraSize(plain.hydra()));
    EXPECT_EQ(run.hydra()->entriesInUse, plain.hydra()->entriesInUse);

    // A hint answered 0 (a tree small enough for the caches) ends the hints of its read.
    CsvRun stopped;
    stopped.hintAnswer = 0;
    ASSERT_EQ(stopped.Read(stopped.File("in.csv", content), "$c,$a", "count()", true, true), 0);
    EXPECT_GE(stopped.hinted.size(), 3u);
    EXPECT_LE(stopped.hinted.size(), 5u);
    EXPECT_EQ(stopped.records.size(), run.records.size());
    EXPECT_EQ(iGetHydraSize(stopped.hydra()), iGetHydraSize(plain.hydra()));
}

TEST(CsvInput, RecordSizeLimit) {
    struct Case {
        size_t bytes;
        int rc;
    };
    for (const Case& c : {Case{CSV_MAX_RECORD_BYTES, 0}, Case{CSV_MAX_RECORD_BYTES + 1, -22}}) {
        CsvRun run;
        std::string content = "a\nok\n" + std::string(c.bytes, 'x') + "\r\n";
        EXPECT_EQ(run.Read(run.File("in.csv", content)), c.rc) << c.bytes;
        if (c.rc == 0) {
            ASSERT_EQ(run.records.size(), 2u);
            EXPECT_EQ(run.records[1].values[0].size(), c.bytes);
        } else {
            EXPECT_EQ(run.id(), 4004);
            EXPECT_NE(run.text().find("Record number = 3; Start position of the record = 6; File type = CSV."),
                      std::string::npos)
                << run.text();
        }
    }
}

TEST(CsvInput, HeaderSizeLimit) {
    CsvRun run;
    EXPECT_EQ(run.Read(run.File("in.csv", std::string(CSV_MAX_RECORD_BYTES + CSV_READ_SIZE, 'h'))), -22);
    EXPECT_EQ(run.id(), 4004);
    EXPECT_NE(run.text().find("Record number = 0; Start position of the record = 1;"), std::string::npos) << run.text();
}

} // namespace
