/*
 * Checks the string type mostly through tables of inputs and expected results, with separate
 * checks for exceptions. The main theme is the embedded NUL: some operations count every byte and
 * others stop at the first NUL, and the tests fix which does which. EXPECT_STREQ sees only the
 * text up to the first NUL, so strings that hold one are also checked by length or by their
 * serialised bytes. The last test covers the stream form, including input that ends early.
 */
#include "lumcstring.h"

#include <gtest/gtest.h>

#include <sstream>
#include <stdexcept>
#include <string>

namespace {

using namespace std::string_literals;

// The bytes that operator<< writes for `string`.
std::string Serialised(const LUMCString& string) {
    std::ostringstream out;
    out << string;
    return out.str();
}

TEST(LUMCString, CompareNoCaseOrdersByLengthThenSignedUpperCasedBytes) {
    struct Case {
        const char* string;
        const char* text;
        int expected;
    };
    const Case cases[] = {
        {"ABC", "abc", 0},
        {"ABCD", "abc", 1},
        {"zz", "AAA", -1},
        {"b", "A", 1},
        {"a", "B", -1},
        {"", "", 0},
        {"", "x", -1},
        // 0x80 is negative as a signed byte: before every ASCII byte, unlike Compare.
        {"\x80", "a", -1},
        {"a", "\x80", 1},
    };
    // CompareNoCase returns exactly -1, 0 or 1, so the values can be compared directly. Compare
    // returns the result of strcmp, for which only the sign is fixed.
    for (const Case& c : cases) {
        EXPECT_EQ(LUMCString(c.string).CompareNoCase(c.text), c.expected) << c.string << " vs " << c.text;
    }
    EXPECT_GT(LUMCString("\x80").Compare("a"), 0); // unsigned in Compare
}

TEST(LUMCString, TrimRightKeepsAStringMadeOnlyOfSetBytes) {
    struct Case {
        const char* before;
        const char* set;
        const char* after;
    };
    const Case cases[] = {
        {"ab  ", " ", "ab"}, {"   ", " ", "   "}, {"", " ", ""}, {"ab\t \t", " \t", "ab"}, {"a b", " ", "a b"},
    };
    // In the second case all three spaces belong to the set, so nothing is trimmed. A space inside
    // the text, as in "a b", stops the trimming.
    for (const Case& c : cases) {
        LUMCString string(c.before);
        string.TrimRight(c.set);
        EXPECT_STREQ(string, c.after) << '"' << c.before << '"';
    }
}

TEST(LUMCString, LeftRightMidAndTheirRanges) {
    const LUMCString abc("abc");
    struct Case {
        const char* name;
        LUMCString result;
        const char* expected;
    };
    const Case cases[] = {
        {"Left(10)", abc.Left(10), "abc"}, {"Left(-1)", abc.Left(-1), "abc"},   {"Left(2)", abc.Left(2), "ab"},
        {"Right(3)", abc.Right(3), "abc"}, {"Right(0)", abc.Right(0), ""},      {"Right(1)", abc.Right(1), "c"},
        {"Mid(3,2)", abc.Mid(3, 2), ""},   {"Mid(1,99)", abc.Mid(1, 99), "bc"}, {"Mid(0,-1)", abc.Mid(0, -1), "abc"},
        {"Mid(1,1)", abc.Mid(1, 1), "b"},
    };
    for (const Case& c : cases) {
        EXPECT_STREQ(c.result, c.expected) << c.name;
    }
    // The length is 3, so Right(4) and Mid(4, 1) are each one past what is allowed, while Right(3)
    // and Mid(3, 2) in the table still succeed.
    EXPECT_THROW(abc.Right(4), std::out_of_range);
    EXPECT_THROW(abc.Right(-1), std::out_of_range);
    EXPECT_THROW(abc.Mid(4, 1), std::out_of_range);
    EXPECT_THROW(abc.Mid(-1, 1), std::out_of_range);
    EXPECT_EQ(abc.GetAt(2), 'c');
    EXPECT_THROW(abc.GetAt(3), std::out_of_range);
    EXPECT_THROW(abc.GetAt(-1), std::out_of_range);
    // Index 3 is the terminator, which operator[] may read although GetAt(3) throws.
    EXPECT_EQ(abc[3], '\0');
}

TEST(LUMCString, FindAndFindOneOfWithEmptyArguments) {
    struct Case {
        const char* string;
        const char* text;
        int find;
        int find_one_of;
    };
    const Case cases[] = {
        {"abcabc", "", 0, -1},   {"", "", 0, -1},         {"abcabc", "ca", 2, 0},
        {"abcabc", "x", -1, -1}, {"abcabc", "cb", -1, 1},
    };
    // Find looks for the whole text and FindOneOf for any one of its characters. For "ca" in
    // "abcabc" that gives 2 and 0.
    for (const Case& c : cases) {
        EXPECT_EQ(LUMCString(c.string).Find(c.text), c.find) << c.string << " / " << c.text;
        EXPECT_EQ(LUMCString(c.string).FindOneOf(c.text), c.find_one_of) << c.string << " / " << c.text;
    }
    EXPECT_EQ(LUMCString("").Find('a'), -1);
    EXPECT_EQ(LUMCString("abc").Find('c'), 2);
}

TEST(LUMCString, EmbeddedNulCountsForLengthButNotForAssignmentOrComparison) {
    // Built from a std::string, because the constructor from a C string would stop at the NUL and
    // leave just "a".
    LUMCString with_nul("a"s + '\0' + "b");
    EXPECT_EQ(with_nul.GetLength(), 3);

    LUMCString copy(with_nul); // the copy constructor keeps every byte
    EXPECT_EQ(copy.GetLength(), 3);

    LUMCString assigned("zzz");
    assigned = with_nul; // assignment stops at the first NUL
    EXPECT_EQ(assigned.GetLength(), 1);
    EXPECT_STREQ(assigned, "a");

    // Comparison sees only the text before the NUL, so a string of length 3 equals one of length
    // 1.
    EXPECT_EQ(with_nul == "a", 1);
    EXPECT_EQ(with_nul == LUMCString("a"), 1);
    EXPECT_EQ(with_nul.Compare("a"), 0);

    // Written with every byte, read back up to the first NUL.
    EXPECT_EQ(Serialised(with_nul), "\0a\0b\0"s);
    // The reader takes the NUL after a as the closing one, so b and the last NUL are left in the
    // stream.
    std::istringstream in(Serialised(with_nul));
    LUMCString read;
    in >> read;
    EXPECT_STREQ(read, "a");

    LUMCString appended("x");
    appended += with_nul;
    // Appending keeps the hidden bytes: 1 + 3 = 4.
    EXPECT_EQ(appended.GetLength(), 4);
    EXPECT_EQ((LUMCString("x") + with_nul).GetLength(), 4);
}

TEST(LUMCString, SelfAssignmentAndNullTexts) {
    LUMCString abc("abc");
    const LUMCString& same = abc;
    // Self-assignment must not clear the text before it is read.
    abc = same;
    EXPECT_STREQ(abc, "abc");

    EXPECT_STREQ(LUMCString(static_cast<const char*>(nullptr)), "");
    LUMCString assigned("abc");
    assigned = static_cast<const char*>(nullptr);
    EXPECT_EQ(assigned.IsEmpty(), 1);
    EXPECT_STREQ(static_cast<const char*>(nullptr) + LUMCString("x"), "x");
}

TEST(LUMCString, RepeatConstructor) {
    EXPECT_STREQ(LUMCString('-', 3), "---");
    // The length comes from the byte count, so two NULs give 2 although the text looks empty.
    EXPECT_EQ(LUMCString('\0', 2).GetLength(), 2);
    EXPECT_EQ(LUMCString('x', 0).IsEmpty(), 1);
    EXPECT_THROW(LUMCString('x', -1), std::length_error);
}

TEST(LUMCString, ComparisonOperatorsMirrorForTextOnTheLeft) {
    const LUMCString b("b");
    struct Case {
        const char* name;
        int result;
        int expected;
    };
    // The entries with the text on the left catch a reversed direction: "a" < b must be 1 and "c"
    // < b must be 0.
    const Case cases[] = {
        {"b == b", b == "b", 1},
        {"b != b", b != "b", 0},
        {"b < c", b < "c", 1},
        {"b <= b", b <= "b", 1},
        {"b > a", b > "a", 1},
        {"b >= c", b >= "c", 0},
        {"a < b", "a" < b, 1},
        {"c < b", "c" < b, 0},
        {"c > b", "c" > b, 1},
        {"b <= b (text left)", "b" <= b, 1},
        {"a >= b", "a" >= b, 0},
        {"b == b (strings)", b == LUMCString("b"), 1},
        {"b < bb", b < LUMCString("bb"), 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.result, c.expected) << c.name;
    }
}

TEST(LUMCString, FormatHasNoLengthCapAndMayUseItsOwnText) {
    LUMCString string("abc");
    // Both text arguments point into the string being replaced, so the result must be complete
    // before the old text is let go.
    string.Format("%s-%d-%s", static_cast<const char*>(string), 42, static_cast<const char*>(string));
    EXPECT_STREQ(string, "abc-42-abc");

    const std::string long_text(5000, 'x');
    string.Format("<%s>", long_text.c_str());
    // The 5000 characters plus the two angle brackets.
    EXPECT_EQ(string.GetLength(), 5002);
    EXPECT_EQ(string.bytes(), "<" + long_text + ">");
}

TEST(LUMCString, SerialisedFormIsNulBytesNul) {
    EXPECT_EQ(Serialised(LUMCString("abc")), "\0abc\0"s);
    EXPECT_EQ(Serialised(LUMCString()), "\0\0"s);

    struct Case {
        std::string input;
        const char* expected;
        bool failed;
    };
    const Case cases[] = {
        {"\0abc\0"s, "abc", false},
        {"xyz\0abc\0"s, "abc", false}, // bytes before the opening NUL are skipped
        {"xyz"s, "", true},            // ends before any NUL: empty and failed
        {""s, "", true},
        {"\0ab"s, "ab", false}, // ends before the closing NUL: what was read
    };
    for (const Case& c : cases) {
        std::istringstream in(c.input);
        // Starts with old text, so the failing cases show that a failed read empties the string
        // instead of leaving it.
        LUMCString read("old");
        in >> read;
        EXPECT_STREQ(read, c.expected);
        EXPECT_EQ(in.fail(), c.failed);
    }

    // Two strings in a row with a separator NUL between them, as string arrays hold them.
    std::istringstream in("\0one\0\0two\0"s);
    // The first read consumes the NUL after "one" as its closing one, and the next NUL then opens
    // "two".
    LUMCString first, second;
    in >> first >> second;
    EXPECT_STREQ(first, "one");
    EXPECT_STREQ(second, "two");
}

} // namespace
