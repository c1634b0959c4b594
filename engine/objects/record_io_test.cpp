// The lines of a document object record: exact bytes written, values read back, the tag, version and
// save catalog version rules, and damaged input that must never load as success.
#include <gtest/gtest.h>

#include <limits>
#include <sstream>
#include <string>

#include "objects_test_support.h"
#include "objects/record_io.h"

namespace lumo {
namespace {

using testing::Raised;
using testing::RaisedBy;

// A record of every value form, as one saved class would write it after the root's line.
struct AllForms {
    std::int16_t s = -3;
    std::uint16_t w = 65535;
    // Written as a subtraction because 2147483648 does not fit an int literal.
    std::int32_t i = -2147483647 - 1;
    std::uint32_t u = 0xFFFFFFFFu;
    std::int32_t l = 7;
    std::uint32_t ul = 4294967294u;
    LUMCString text = LUMCString("a b\n\tc");
    LUMCArray<unsigned short, unsigned short> words;
    LUMCArray<unsigned int, unsigned int> uints;
    LUMCArray<unsigned long, unsigned long> ulongs;
    LUMCArray<LUMCString, const LUMCString&> texts;
    // Stands behind the arrays, so an array reader that stops too early or too late makes this
    // number fail or differ.
    std::int32_t last = 12;

    // The record carries no field names, so the order and the width of the calls here and in Read
    // must stay the same. A field added to one needs its twin at the same place in the other, and
    // its bytes in kAllFormsBytes.
    void Write(std::ostream& out) const {
        RecordWriter w_(out);
        w_.FixedPart(kTagCloseDate);
        w_.Short(s);
        w_.Word(w);
        w_.Int(i);
        w_.UInt(u);
        w_.Long(l);
        w_.ULong(ul);
        w_.Text(text);
        w_.Array(words);
        w_.Array(uints);
        w_.Array(ulongs);
        w_.Array(texts);
        w_.Int(last);
    }
    void Read(std::istream& in) {
        RecordReader r(in);
        // Raises unless the tag is the same and the version is no higher than the limit; the
        // version returned is not needed, as this record has one layout.
        r.Part(kTagCloseDate, kFixedVersionHighest);
        s = r.Short();
        w = r.Word();
        i = r.Int();
        u = r.UInt();
        l = r.Long();
        ul = r.ULong();
        text = r.Text();
        r.Array(&words);
        r.Array(&uints);
        r.Array(&ulongs);
        r.Array(&texts);
        last = r.Int();
    }
};

AllForms Filled() {
    AllForms f;
    f.words.Add(1);
    f.words.Add(65535);
    f.uints.Add(4294967295u);
    f.ulongs.Add(ZOV_HIDDEN_PLACE);
    // Where unsigned long has 64 bits this is 18446744073709551614. The writer narrows a copy of
    // the array to the low 32 bits, so the record gets 4294967294 and the array itself keeps its
    // value.
    f.ulongs.Add(static_cast<unsigned long>(-2)); // a 32-bit -2 stored the 64-bit way
    f.texts.Add(LUMCString("x y"));
    // An empty text still takes its opening and closing NUL, and the array puts one more NUL
    // behind each element. That makes five NULs after "x y": two for that text, three for this
    // one.
    f.texts.Add(LUMCString(""));
    return f;
}

// An octal escape takes up to three digits, so a NUL before a digit is spelled in full: "2\0001"
// is a 2, a NUL and a 1. RECORD_BYTES takes the size from the literal, since a plain C string
// would end at the first NUL.
const std::string kAllFormsBytes = RECORD_BYTES("\0LCLO\0\n13\n"
                                                "-3\n65535\n-2147483648\n4294967295\n7\n4294967294\n"
                                                "\0a b\n\tc\0\n"
                                                "2\0001\00065535\0\n"
                                                "1\0004294967295\0\n"
                                                "2\0004294967295\0004294967294\0\n"
                                                "2\0\0x y\0\0\0\0\0\n"
                                                "12\n");

TEST(RecordIoTest, EveryFormIsWrittenAsItsExactBytesAndReadBack) {
    std::ostringstream out;
    Filled().Write(out);
    EXPECT_EQ(out.str(), kAllFormsBytes) << "a 64-bit unsigned long never reaches the record";

    std::istringstream in(out.str());
    AllForms back;
    back.Read(in);
    EXPECT_EQ(back.s, -3);
    EXPECT_EQ(back.w, 65535);
    EXPECT_EQ(back.i, std::numeric_limits<std::int32_t>::min());
    EXPECT_EQ(back.u, 0xFFFFFFFFu);
    EXPECT_EQ(back.ul, 4294967294u);
    EXPECT_EQ(back.text.bytes(), "a b\n\tc") << "only NUL bytes delimit a text";
    EXPECT_EQ(back.words, Filled().words);
    EXPECT_EQ(back.uints, Filled().uints);
    // Not compared with Filled() like the other arrays: the second element was narrowed on writing
    // and comes back as the 32-bit value.
    ASSERT_EQ(back.ulongs.size(), 2u);
    EXPECT_EQ(back.ulongs[1], 4294967294ul);
    ASSERT_EQ(back.texts.size(), 2u);
    EXPECT_EQ(back.texts[0].bytes(), "x y");
    EXPECT_EQ(back.last, 12);
}

// Every cut of a record, and every damaged value, raises 76; nothing of it loads as success.
TEST(RecordIoTest, CutRecordNeverLoads) {
    // The last byte is the final line end, whose loss costs nothing.
    for (std::size_t cut = 0; cut + 1 < kAllFormsBytes.size(); ++cut) {
        // The longest piece tried lacks the last two bytes and ends in the "1" of "12". That still
        // parses as a number, but it runs into the end of the stream, which ReadNumber refuses.
        std::istringstream in(kAllFormsBytes.substr(0, cut));
        AllForms back;
        EXPECT_EQ(RaisedBy([&] { back.Read(in); }).code, kCodeBadRecord) << "cut after " << cut << " bytes";
    }
}

// Numbers are extracted at 64 bits and then compared with the field's range, so 70000 is seen as
// too large for a Word instead of being cut to 4464. A "-1" for an unsigned field wraps to the
// largest 64-bit value on extraction and fails the same upper check.
TEST(RecordIoTest, DamagedValueRaises76) {
    struct Case {
        std::string input;
        // The lambdas capture nothing and so convert to a function pointer. What they return is
        // ignored; it only gives the calls one common type.
        int (*read)(RecordReader&);
        const char* what;
    } const cases[] = {
        {"1x\n", [](RecordReader& r) { return int{r.Int()}; }, "a number running into other bytes"},
        {"x\n", [](RecordReader& r) { return int{r.Int()}; }, "no number"},
        {"", [](RecordReader& r) { return int{r.Int()}; }, "the end of the stream"},
        {"70000\n", [](RecordReader& r) { return int{r.Word()}; }, "beyond 16 bits"},
        {"-1\n", [](RecordReader& r) { return int{r.Word()}; }, "negative unsigned"},
        {"-32769\n", [](RecordReader& r) { return int{r.Short()}; }, "below 16 bits"},
        {"2147483648\n", [](RecordReader& r) { return int{r.Int()}; }, "beyond 32 bits signed"},
        {"4294967296\n", [](RecordReader& r) { return static_cast<int>(r.ULong()); }, "beyond 32 bits"},
        {RECORD_BYTES("\0abc"), [](RecordReader& r) { return r.Text().GetLength(); }, "a text without its closing NUL"},
        {"abc", [](RecordReader& r) { return r.Text().GetLength(); }, "a text without any NUL"},
        {RECORD_BYTES("1\0004294967296\0\n"),
         [](RecordReader& r) {
             // The value fits a 64-bit unsigned long; RecordReader::Array compares each element it
             // added with the 32-bit maximum.
             LUMCArray<unsigned long, unsigned long> a;
             r.Array(&a);
             return a.GetSize();
         },
         "an array element beyond 32 bits"},
        {RECORD_BYTES("3\0001\0002\0"),
         [](RecordReader& r) {
             // The count promises three elements, but the stream ends after 1 and 2.
             LUMCArray<unsigned int, unsigned int> a;
             r.Array(&a);
             return a.GetSize();
         },
         "an array with fewer elements than its count"},
        {RECORD_BYTES("\0LDDO\0\n13\n"), [](RecordReader& r) { return int{r.Part(kTagDisplayColumn, 23)}; },
         "another tag"},
        {RECORD_BYTES("\0LDCO\0\n24\n"), [](RecordReader& r) { return int{r.Part(kTagDisplayColumn, 23)}; },
         "a newer version"},
        {RECORD_BYTES("\0ALARMOBJ\0\n18\n"),
         [](RecordReader& r) { return int{r.Part(kTagAlarm, kFixedVersionHighest)}; }, "a newer fixed version"},
        {RECORD_BYTES("\0LDCO\0\n"), [](RecordReader& r) { return int{r.Part(kTagDisplayColumn, 23)}; },
         "the end after the tag"},
        {RECORD_BYTES("\0LDCO\0junk\0\n13\n"), [](RecordReader& r) { return int{r.Part(kTagDisplayColumn, 23)}; },
         "bytes between the tag and the version"},
    };
    for (const Case& c : cases) {
        std::istringstream in(c.input);
        RecordReader reader(in);
        const Raised raised = RaisedBy([&] { c.read(reader); });
        EXPECT_EQ(raised.code, kCodeBadRecord) << c.what;
        // ThrowRecordError passes an empty text and false, so the code alone tells what happened.
        EXPECT_EQ(raised.message, "") << c.what;
        EXPECT_FALSE(raised.onServer) << c.what;
    }
}

// A count of 2^31 or just below with nothing behind it ends at once: no room is taken from a count.
TEST(RecordIoTest, HugeArrayCountEndsQuicklyWith76) {
    for (const char* count : {"2147483648", "2147483647", "99999999999999999999"}) {
        // The literal is split because "\05" would be one octal escape. The length of 3 keeps both
        // NULs.
        std::istringstream in(std::string(count) + std::string("\0"
                                                               "5\0",
                                                               3));
        LUMCArray<LUMCString, const LUMCString&> texts;
        EXPECT_EQ(RaisedBy([&] { RecordReader(in).Array(&texts); }).code, kCodeBadRecord) << count;
        // A small capacity shows that the array grew with what it read and reserved nothing from
        // the count.
        EXPECT_LE(texts.capacity(), 16u) << count;
    }
}

// Part checks an upper limit only, and that limit belongs to the caller: 24 is accepted for the
// time point here, while the display column with its limit of 23 refuses it above. The blank
// before 12 is skipped by the number extraction, like the line end behind the tag.
TEST(RecordIoTest, PartsOfKnownVersionsAreRead) {
    struct Case {
        std::string input;
        const char* tag;
        std::uint16_t highest, version;
    } const cases[] = {
        {RECORD_BYTES("\0LDCO\0\n23\n"), kTagDisplayColumn, kCatalogVersionHighest, 23},
        {RECORD_BYTES("\0LTPO\0\n24\n"), kTagTimePoint, kTimePointVersion, 24},
        {RECORD_BYTES("\0ANDOROBG\0\n17\n"), kTagAndOrGroup, kFixedVersionHighest, 17},
        {RECORD_BYTES("\0LAPO\0\n 12\n"), kTagControlPoint, kCatalogVersionHighest, 12},
    };
    for (const Case& c : cases) {
        std::istringstream in(c.input);
        EXPECT_EQ(RecordReader(in).Part(c.tag, c.highest), c.version) << c.tag;
    }
}

// CatalogPart returns the version it wrote, which may differ from the one stored. An unset 65535
// is replaced by 23 in the caller's variable as well, but a stored 20 is written as 21 and stays
// 20. The lowest version accepted is 12.
TEST(RecordIoTest, SaveCatalogVersionDecidesTheVersionLine) {
    struct Case {
        std::uint16_t stored, written, storedAfter;
        std::string bytes;
    } const cases[] = {
        {65535, 23, 23, RECORD_BYTES("\0LDCO\0\n23\n")}, // not set: the current version, stored back
        {20, 21, 20, RECORD_BYTES("\0LDCO\0\n21\n")},    // the fields of 21 follow
        {12, 12, 12, RECORD_BYTES("\0LDCO\0\n12\n")},
        {23, 23, 23, RECORD_BYTES("\0LDCO\0\n23\n")},
    };
    for (const Case& c : cases) {
        std::ostringstream out;
        // A copy, because CatalogPart may write through the pointer and the table is const.
        std::uint16_t version = c.stored;
        EXPECT_EQ(RecordWriter(out).CatalogPart(kTagDisplayColumn, &version), c.written) << c.stored;
        EXPECT_EQ(version, c.storedAfter) << c.stored;
        EXPECT_EQ(out.str(), c.bytes) << c.stored;
    }
    // 11 is the first version below the limit. The check comes before the tag is written, so a
    // refused save leaves no half part behind the lines already in the stream.
    for (std::uint16_t old : {std::uint16_t{11}, std::uint16_t{0}}) {
        std::ostringstream out;
        out << "5\n"; // the unique-id line stands before the part
        std::uint16_t version = old;
        const Raised raised = RaisedBy([&] { RecordWriter(out).CatalogPart(kTagDisplayColumn, &version); });
        EXPECT_EQ(raised.code, kCodeCatalogTooOld) << old;
        EXPECT_EQ(out.str(), "5\n") << "nothing of the part is written";
    }
}

} // namespace
} // namespace lumo
