// The database-I/O service in process: the [dbtable] syntax, the batches cut into blocks, and the
// open, read and close of a cursor with its faults.
#include <gtest/gtest.h>

#include "byte_order.h"
#include "database_io.h"
#include "wire_format.h"

namespace serverpeer {
namespace {

// The nulls fall in different columns, so a test can tell the two bitmap bits apart. The text ends
// with a newline, so a test can append more settings and they still land in this [dbtable]
// section.
const char kTable[] = R"([dbtable t]
database = DB1
select = FROM T
column = 1, 2, 4, 0
column = 2, 1, 0, 0
row = 0102, 07
row = null, 08
row = 0A, null
)";

// EXPECT is used because ASSERT needs a function that returns void. After a failed parse the test
// therefore goes on with a partly filled Fixture.
Fixture Parsed(const std::string& text) {
    Fixture f;
    std::string error;
    EXPECT_TRUE(ParseFixture(text, ".", &f, &error)) << error;
    return f;
}

// Builds a zero-filled request, writes its own length and function number, then lays the fields
// over it. Each field replaces as many bytes as it brings, so the size stays equal to the stated
// length as long as the field ends inside the request.
std::string Request(uint32_t function, size_t length, const std::vector<std::pair<size_t, std::string>>& fields) {
    std::string b(length, '\0');
    PutLe32(&b, kOffLength, static_cast<uint32_t>(length));
    PutLe32(&b, 32, function);
    for (const auto& [at, bytes] : fields)
        b.replace(at, bytes.size(), bytes);
    return b;
}

std::string Le32(uint32_t v) {
    std::string s(4, '\0');
    PutLe32(&s, 0, v);
    return s;
}

// The cursor open of kTable's SELECT with a header of two entries.
std::string OpenRequest() {
    // The command is stored as a four-byte length followed by its text; 13 is the number of
    // characters in "SELECT FROM T", so the two must change together.
    const std::string command = Le32(13) + "SELECT FROM T";
    // The size is 392 + 32 + 13 = 437 bytes, and the command takes 4 + 13 bytes from 416, ending
    // at 433. The explicit size 2 keeps the zero byte of the entry count, which a plain literal
    // would lose.
    return Request(6, 392 + 16 * 2 + 13, {{324, "DB1"}, {368, std::string("\x02\x00", 2)}, {416, command}});
}

// Each text breaks one rule, and the expected text is just the start of the message. A "row"
// before its columns yields one empty part against zero columns. "generate = 2, 1, 2" gives up its
// first number as the count, which leaves two values for one column.
TEST(DatabaseIoFixture, RefusesRowsThatDoNotFitTheColumns) {
    struct {
        const char* text;
        const char* expect;
    } cases[] = {
        {"[dbtable t]\ncolumn = 1, 2, 0\n", "fixture line 2: column needs"},
        {"[dbtable t]\ncolumn = 1, 2, 0, 0\nrow = 01, 02\n", "fixture line 3: row needs one value per column"},
        {"[dbtable t]\ncolumn = 1, 1, 0, 0\nrow = 0102\n", "fixture line 3: a row value is longer"},
        {"[dbtable t]\ncolumn = 1, 1, 0, 0\nrow = xyz\n", "fixture line 3: row values are hex"},
        {"[dbtable t]\nrow = \ncolumn = 1, 1, 0, 0\n", "fixture line 2: row needs one value"},
        {"[dbtable t]\nfault = sometimes\n", "fixture line 2: fault must be"},
        {"[dbtable t]\ncolumn = 21, 2, 5, 0\ngenerate = 2, 1, 2\n",
         "fixture line 3: generate needs one value per column"},
        {"[dbtable t]\ncolumn = 21, 2, 5, 0\ngenerate = 40000, {n}\n", "fixture line 3: value 1: not an integer"},
        {"[dbtable t]\nfault = truncate 12 40\n", "fixture line 2: number out of range"},
        {"[answer a]\nfunc = 1\ncontains = \"\"\n", "fixture line 3: contains needs bytes"},
    };
    // The parser adds to the Fixture it is given, so each case starts with a fresh one.
    for (const auto& c : cases) {
        Fixture f;
        std::string error;
        EXPECT_FALSE(ParseFixture(c.text, ".", &f, &error)) << c.text;
        EXPECT_NE(error.find(c.expect), std::string::npos) << error;
    }
}

TEST(DatabaseIoBatch, CutsRecordsIntoBlocksWithBitmapsAndTheEndFlagInTheFirst) {
    Fixture f = Parsed(std::string(kTable) + "block_records = 2\n");
    const DbTable& t = f.dbtables.at(0);
    // Three rows at two per block give one block of two records and one of a single record.
    const auto blocks = DbapBatch(t, 0, 3, true, 31);
    ASSERT_EQ(blocks.size(), 2u);
    // Record: one bitmap byte, 2 + 1 value bytes.
    EXPECT_EQ(blocks[0].size(), 324u + 2 * 4);
    EXPECT_EQ(blocks[1].size(), 324u + 4);
    EXPECT_EQ(Le32Or0(blocks[0], 16), 1u) << "linked";
    EXPECT_EQ(Le32Or0(blocks[1], 16), 0u);
    // Offset 316 holds the number of records in this block and 320 the end flag, so the counts 2
    // and 1 add up to the whole batch.
    EXPECT_EQ(Le32Or0(blocks[0], 316), 2u);
    EXPECT_EQ(Le32Or0(blocks[0], 320), 1u);
    EXPECT_EQ(Le32Or0(blocks[1], 316), 1u);
    EXPECT_EQ(Le32Or0(blocks[1], 320), 0u) << "the end flag lives in the first block only";
    // The first record is bitmap 00, value 01 02, value 07. In the second, the null first column
    // sets the top bit, 80, and its two value bytes stay in place as zeros.
    EXPECT_EQ(blocks[0].substr(324), std::string("\x00\x01\x02\x07\x80\x00\x00\x08", 8));
    // A null second column sets the next bit, 40. The one-byte value 0A is filled up to its
    // two-byte column with a zero.
    EXPECT_EQ(blocks[1].substr(324), std::string("\x40\x0A\x00\x00", 4));
}

// The service remembers the cursor between calls, so the order open, read, read, close, read is
// what is being tested. With "batch = 2" the three rows come back as two and then one.
TEST(DatabaseIoService, OpensReadsInBatchesAndClosesACursor) {
    Fixture f = Parsed(std::string(kTable) + "batch = 2\n");
    DatabaseIo io(f.dbtables);
    std::string what;
    std::vector<std::string> violations;
    auto open = io.Answer(OpenRequest(), 31, &what, &violations);
    ASSERT_EQ(open.size(), 1u);
    EXPECT_EQ(Le32Or0(open[0], 36), 0u) << what;
    // The open hands out the cursor number at 312, and reads and closes send it back at the same
    // offset.
    const uint32_t cursor = Le32Or0(open[0], 312);
    EXPECT_EQ(Le32Or0(open[0], 316), 3u);
    const auto first = io.Answer(Request(7, 316, {{312, Le32(cursor)}}), 31, &what, &violations);
    EXPECT_EQ(Le32Or0(first[0], 316), 2u);
    EXPECT_EQ(Le32Or0(first[0], 320), 0u);
    const auto second = io.Answer(Request(7, 316, {{312, Le32(cursor)}}), 31, &what, &violations);
    EXPECT_EQ(Le32Or0(second[0], 316), 1u);
    EXPECT_EQ(Le32Or0(second[0], 320), 1u) << "the last batch";
    EXPECT_EQ(Le32Or0(io.Answer(Request(8, 316, {{312, Le32(cursor)}}), 31, &what, &violations)[0], 36), 0u);
    // The same read request that worked before the close now gets status 16 at offset 36.
    EXPECT_EQ(Le32Or0(io.Answer(Request(7, 316, {{312, Le32(cursor)}}), 31, &what, &violations)[0], 36), 16u)
        << "closed";
    // Function 4 has another layout than the open: the database name is at 312 and the command at
    // 352, where 4 + 8 bytes end at 364 of 376.
    const auto other =
        io.Answer(Request(4, 368 + 8, {{312, "DB1"}, {352, Le32(8) + "SELECT X"}}), 31, &what, &violations);
    EXPECT_EQ(Le32Or0(other[0], 36), 16u) << "no table for this SELECT";
    EXPECT_EQ(Le32Or0(io.Answer(Request(2, 356, {{316, "DB2"}}), 31, &what, &violations)[0], 36), 4u);
    // The refusals above are ordinary answers with a status; none of them counts as a violation.
    EXPECT_TRUE(violations.empty());
    // The stated length of 99 would carry the text from 356 to 455, past the 368 bytes of the
    // request.
    io.Answer(Request(4, 368, {{312, "DB1"}, {352, Le32(99)}}), 31, &what, &violations);
    EXPECT_EQ(violations.size(), 1u) << "a command past its block";
}

TEST(DatabaseIoFixture, TypedValuesAreEncodedByTheColumnType) {
    const auto f64 = [](double v) { return std::string(reinterpret_cast<const char*>(&v), sizeof v); };
    const auto f32 = [](float v) { return std::string(reinterpret_cast<const char*>(&v), sizeof v); };
    // Columns are type, length, precision, scale. Type 40 packs two digits to a byte and ends in a
    // sign nibble, C or D: "1.5" at scale 2 is 150, stored as 00 15 0C. Type 31 uses a byte per
    // digit with the sign in the last, so 7 becomes 30 30 47. Types 82 and 92 begin with a
    // two-byte count, which is why "AB" does not fit three bytes.
    struct {
        DbColumn column;
        const char* text;
        std::string bytes; // empty: refused
    } cases[] = {
        {{21, 2, 5, 0}, "-5", std::string("\xFB\xFF", 2)},
        {{21, 2, 5, 0}, "40000", ""},
        {{22, 4, 10, 0}, "305419896", "\x78\x56\x34\x12"},
        {{40, 5, 9, 2}, "-1234567.89", "\x12\x34\x56\x78\x9D"},
        {{40, 3, 5, 0}, "1234", std::string("\x01\x23\x4C", 3)},
        {{40, 3, 5, 2}, "1.5", std::string("\x00\x15\x0C", 3)},
        {{40, 2, 3, 0}, "1234", ""},
        {{31, 4, 4, 1}, "-12.5", "\x30\x31\x32\x55"},
        {{31, 3, 3, 0}, "7", "\x30\x30\x47"},
        {{31, 3, 3, 0}, "1.25", ""},
        {{31, 3, 3, 0}, "x", ""},
        {{51, 4, 0, 0}, "2.5", f32(2.5f)},
        {{52, 8, 0, 0}, "-2.9", f64(-2.9)},
        {{52, 8, 0, 0}, "2.9z", ""},
        {{81, 4, 0, 0}, "\"AB  \"", "AB  "},
        {{91, 4, 0, 0}, "hex:8140 8140", "\x81\x40\x81\x40"},
        {{81, 2, 0, 0}, "ABC", ""},
        {{82, 6, 0, 0}, "hex:E38080", std::string("\x03\x00\xE3\x80\x80", 5)},
        {{92, 4, 0, 0}, "\"\"", std::string("\x00\x00", 2)},
        {{82, 3, 0, 0}, "AB", ""},
        {{1, 2, 0, 0}, "0A0B", "\x0A\x0B"},
    };
    for (const auto& c : cases) {
        std::string bytes, error;
        const bool ok = EncodeDbValue(c.column, c.text, &bytes, &error);
        // Empty expected bytes mean refusal, so a value that encodes to no bytes could not be
        // listed here. The empty type 92 text can, because its count still takes two bytes.
        EXPECT_EQ(ok, !c.bytes.empty()) << c.column.type << " " << c.text << ": " << error;
        if (ok) {
            EXPECT_EQ(bytes, c.bytes) << c.column.type << " " << c.text;
        } else {
            EXPECT_FALSE(error.empty());
        }
    }
}

TEST(DatabaseIoFixture, ARowOfTypedValuesTakesQuotedCommasAndNulls) {
    const Fixture f = Parsed("[dbtable t]\ncolumn = 21, 2, 5, 0\ncolumn = 81, 4, 0, 0\ncolumn = 40, 2, 3, 1\n"
                             "values = 7, \"a,b\", -1.5\nvalues = null, null, 2\n");
    ASSERT_EQ(f.dbtables.size(), 1u);
    const auto& rows = f.dbtables[0].rows;
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(*rows[0][0], std::string("\x07\x00", 2));
    // The stored value keeps its three bytes although the column has four; filling up happens when
    // the batch is built.
    EXPECT_EQ(*rows[0][1], "a,b");
    // With scale 1, -1.5 is the digits 015 and the sign D, packed as 01 5D.
    EXPECT_EQ(*rows[0][2], std::string("\x01\x5D", 2));
    EXPECT_FALSE(rows[1][0].has_value());
    EXPECT_EQ(*rows[1][2], std::string("\x02\x0C", 2));
    Fixture bad;
    std::string error;
    EXPECT_FALSE(ParseFixture("[dbtable t]\ncolumn = 21, 2, 5, 0\nvalues = 1, 2\n", ".", &bad, &error));
    EXPECT_NE(error.find("fixture line 3: values needs one value per column"), std::string::npos) << error;
    EXPECT_FALSE(ParseFixture("[dbtable t]\ncolumn = 21, 2, 5, 0\nvalues = x\n", ".", &bad, &error));
    EXPECT_NE(error.find("fixture line 3: value 1: not an integer"), std::string::npos) << error;
}

// Fixed texts reach the record padded as a database pads CHAR columns; other values with zero bytes.
TEST(DatabaseIoBatch, FixedTextsArePaddedWithBlanks) {
    const Fixture f = Parsed("[dbtable t]\ncolumn = 81, 4, 0, 0\ncolumn = 91, 5, 0, 0\ncolumn = 82, 4, 0, 0\n"
                             "column = 1, 2, 0, 0\nvalues = A, hex:8ABF, B, 01\n");
    ASSERT_EQ(f.dbtables.at(0).rows.size(), 1u);
    const auto blocks = DbapBatch(f.dbtables.at(0), 0, 1, true, 31);
    ASSERT_EQ(blocks.size(), 1u);
    // The record is 1 + 4 + 5 + 4 + 2 = 16 bytes. The type 91 column is filled with the pair 81 40
    // and a single blank for the odd byte. The literal is split because "\x00" directly followed
    // by "A" or "B" would be read as a longer hex escape.
    EXPECT_EQ(blocks[0].substr(324), std::string("\x00"
                                                 "A   "
                                                 "\x8A\xBF\x81\x40 "
                                                 "\x01\x00"
                                                 "B\x00"
                                                 "\x01\x00",
                                                 16));
}

// A generated table: COUNT rows from one line, "{n}" numbering them, after and before listed rows.
TEST(DatabaseIoFixture, GeneratedRowsAreNumbered) {
    const Fixture f = Parsed("[dbtable t]\ncolumn = 22, 4, 10, 0\ncolumn = 81, 6, 0, 0\nvalues = 0, first\n"
                             "generate = 3, {n}, \"R{n}x\"\nvalues = 9, last\n");
    const auto& rows = f.dbtables.at(0).rows;
    // One listed row, three generated and one more listed make five; numbering starts at 1, so
    // rows[3] is number 3.
    ASSERT_EQ(rows.size(), 5u);
    EXPECT_EQ(*rows[1][0], std::string("\x01\x00\x00\x00", 4));
    EXPECT_EQ(*rows[3][0], std::string("\x03\x00\x00\x00", 4));
    EXPECT_EQ(*rows[3][1], "R3x");
    EXPECT_EQ(*rows[4][1], "last");
}

// The held read answer is the cursor's N-th, and it waits for an attention key that came after the
// cursor's open.
TEST(DatabaseIoService, TheHeldBatchNamesTheAttentionsBeforeTheOpen) {
    Fixture f = Parsed(std::string(kTable) + "batch = 1\nhold_batch = 2\nhold_timeout_ms = 700\n");
    DatabaseIo io(f.dbtables);
    std::string what;
    std::vector<std::string> violations;
    // The open sees 4 attentions and the reads see 5, so the 4 expected in the hold can come only
    // from the open.
    const auto open = io.Answer(OpenRequest(), 31, &what, &violations, 4);
    const std::string read = Request(7, 316, {{312, Le32(Le32Or0(open[0], 312))}});
    DbHold hold;
    io.Answer(read, 31, &what, &violations, 5, &hold);
    EXPECT_FALSE(hold.wait);
    io.Answer(read, 31, &what, &violations, 5, &hold);
    EXPECT_TRUE(hold.wait);
    EXPECT_EQ(hold.attentions, 4u);
    EXPECT_EQ(hold.timeout_ms, 700);
    EXPECT_EQ(hold.table, "t");
    // Cleared so that the last check cannot pass or fail on values left by the second read.
    hold = DbHold{};
    io.Answer(read, 31, &what, &violations, 5, &hold);
    EXPECT_FALSE(hold.wait);
}

} // namespace
} // namespace serverpeer
