/*
 * Pins how the array type grows, inserts, reports range errors, manages capacity and goes to and
 * from its serialised form. The arrays compare directly with a std::vector because they derive
 * from it, so expected contents are written as vectors. Serialising writes the count and then the
 * elements, each followed by a NUL, and reading appends to what the array already holds. Several
 * tests feed damaged input and check both the elements kept and the state of the stream.
 */
#include "lumcarray.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace std::string_literals;
using WordArray = LUMCArray<unsigned short, unsigned short>;
using UintArray = LUMCArray<unsigned int, unsigned int>;
using UlongArray = LUMCArray<unsigned long, unsigned long>;
using StringArray = LUMCArray<LUMCString, LUMCString const&>;
using PointerArray = LUMCArray<void*, void*>;

// Collects the output of put in a std::string, which keeps the embedded NULs. Expected values
// therefore need the s literal suffix, since a plain literal would be cut at its first NUL.
template <class Array> std::string Serialised(const Array& array) {
    std::ostringstream out;
    array.put(out);
    return out.str();
}

TEST(LUMCArray, AddReturnsTheNewCountAndAppendTheOldOne) {
    UintArray array;
    EXPECT_EQ(array.GetUpperBound(), -1);
    EXPECT_EQ(array.Add(10), 1);
    EXPECT_EQ(array.Add(20), 2);

    UintArray three;
    for (unsigned v : {1u, 2u, 3u}) {
        three.Add(v);
    }
    // Append returns the count from before the call, which is also the index of the first appended
    // element: here 2, where the 1 lands.
    EXPECT_EQ(array.Append(three), 2);
    EXPECT_EQ(array, (std::vector<unsigned>{10, 20, 1, 2, 3}));
    EXPECT_EQ(array.GetUpperBound(), 4);

    EXPECT_EQ(three.Append(three), 3); // appending itself doubles it
    EXPECT_EQ(three, (std::vector<unsigned>{1, 2, 3, 1, 2, 3}));
}

TEST(LUMCArray, GrowingInsertsZerosOrEmptyStrings) {
    WordArray grown;
    grown.SetAtGrow(5, 9);
    EXPECT_EQ(grown, (std::vector<unsigned short>{0, 0, 0, 0, 0, 9}));
    grown.SetAtGrow(1, 4); // inside: replaces
    EXPECT_EQ(grown, (std::vector<unsigned short>{0, 4, 0, 0, 0, 9}));

    UintArray inserted;
    inserted.Add(1);
    // Position 3 lies past the single element, so the array is first resized to {1, 0, 0} and the
    // two sevens then go in at index 3.
    inserted.InsertAt(3, 7u, 2);
    EXPECT_EQ(inserted, (std::vector<unsigned>{1, 0, 0, 7, 7}));

    UintArray other;
    other.Add(8);
    other.Add(9);
    inserted.InsertAt(1, &other);
    EXPECT_EQ(inserted, (std::vector<unsigned>{1, 8, 9, 0, 0, 7, 7}));
    // The source is copied before the insertion, so the 7 elements become 7 + 7 = 14.
    inserted.InsertAt(0, &inserted); // itself, taken as it was before the call
    EXPECT_EQ(inserted.GetSize(), 14);

    StringArray strings;
    strings.Add("x");
    // SetAtGrow copies its value before resizing. The array goes from 1 to 2 elements, adding the
    // empty string, and the saved "x" is pushed as the third.
    strings.SetAtGrow(2, strings.GetAt(0)); // the value is an element of the growing array
    ASSERT_EQ(strings.GetSize(), 3);
    EXPECT_STREQ(strings[1], "");
    EXPECT_STREQ(strings[2], "x");
}

TEST(LUMCArray, SetSizeReleasesCapacityAndRemoveAllKeepsIt) {
    UintArray array;
    array.SetSize(100);
    EXPECT_EQ(array.GetSize(), 100);
    // Shrinking ends in FreeExtra, which swaps in a vector of exact size, so no capacity is left.
    // The second argument has no effect.
    array.SetSize(0, 16);
    EXPECT_EQ(array.GetSize(), 0);
    EXPECT_EQ(array.capacity(), 0u);

    array.SetSize(100);
    array.RemoveAll();
    EXPECT_EQ(array.GetSize(), 0);
    // RemoveAll only clears the vector, which leaves its storage in place for reuse.
    EXPECT_GE(array.capacity(), 100u);

    array.SetSize(3);
    array.reserve(50);
    array.SetSize(3); // equal count: nothing changes
    EXPECT_GE(array.capacity(), 50u);
    array.FreeExtra();
    EXPECT_EQ(array.capacity(), 3u);
}

TEST(LUMCArray, RangeErrorsRaiseAndLeaveTheArrayUnchanged) {
    UintArray array;
    array.Add(1);
    array.Add(2);
    EXPECT_THROW(array.SetAt(2, 5), std::out_of_range);
    // An index of -1 is converted through unsigned to 4294967295, so the ordinary upper bound
    // check rejects it.
    EXPECT_THROW(array.SetAt(-1, 5), std::out_of_range);
    // Starting at index 1 of 2 elements leaves just one to remove, so a count of 2 is refused
    // before anything is erased.
    EXPECT_THROW(array.RemoveAt(1, 2), std::out_of_range);
    EXPECT_THROW(array.RemoveAt(-1, 1), std::out_of_range);
    EXPECT_EQ(array, (std::vector<unsigned>{1, 2}));
    array.SetAt(1, 5);
    array.RemoveAt(0);
    EXPECT_EQ(array, (std::vector<unsigned>{5}));
}

TEST(LUMCArray, DeletedThroughAPointerToTheArray) {
    std::unique_ptr<StringArray> array = std::make_unique<StringArray>();
    array->Add("kept until the array goes");
    StringArray copy(*array);
    // The copy owns its own strings, so it must still be readable after the source array is
    // destroyed.
    array.reset();
    EXPECT_STREQ(copy[0], "kept until the array goes");
}

TEST(LUMCArray, SerialisedForms) {
    UintArray numbers;
    numbers.Add(3);
    numbers.Add(10);
    EXPECT_EQ(Serialised(numbers), "2\0"
                                   "3\0"
                                   "10\0"s);

    StringArray strings;
    strings.Add("abc");
    // After the count and its NUL comes the string's own form, NUL, abc, NUL, and then the NUL
    // that ends the element. That is why two NULs stand on each side of the text.
    EXPECT_EQ(Serialised(strings), "1\0\0abc\0\0"s);

    WordArray words;
    words.Add(65535);
    EXPECT_EQ(Serialised(words), "1\0"
                                 "65535\0"s);

    UlongArray longs;
    longs.Add(4294967295ul);
    EXPECT_EQ(Serialised(longs), "1\0"
                                 "4294967295\0"s);

    EXPECT_EQ(Serialised(UintArray()), "0\0"s);

    // The stream's own number formatting does not change the fixed form.
    std::ostringstream hex_stream;
    // Formatted output under these flags would turn 10 into 0xa. The array converts its numbers
    // itself, so the flags have no effect.
    hex_stream << std::hex << std::showbase;
    numbers.put(hex_stream);
    EXPECT_EQ(hex_stream.str(), "2\0"
                                "3\0"
                                "10\0"s);
}

TEST(LUMCArray, ReadingAppendsToWhatIsThere) {
    std::istringstream in("2\0"
                          "3\0"
                          "10\0"s);
    UintArray array;
    array.Add(1);
    array.get(in);
    EXPECT_EQ(array, (std::vector<unsigned>{1, 3, 10}));
    EXPECT_FALSE(in.fail());

    StringArray strings;
    strings.Add("abc");
    strings.Add("");
    strings.Add("x y");
    // A string element is read up to its closing NUL and not up to white space, so "x y" stays
    // whole and the empty string still counts as an element.
    std::istringstream string_in(Serialised(strings));
    StringArray read;
    read.get(string_in);
    ASSERT_EQ(read.GetSize(), 3);
    EXPECT_STREQ(read[0], "abc");
    EXPECT_STREQ(read[1], "");
    EXPECT_STREQ(read[2], "x y");
}

TEST(LUMCArray, ReadingStopsAtTheFirstFailureWhateverTheCount) {
    struct Case {
        const char* name;
        std::string input;
        std::vector<unsigned> expected;
    };
    // The count 2147483648 does not fit an int, so the stream fails before the first element.
    // 2147483647 does fit, and the loop then runs until the input ends, keeping 1 and 2. An
    // element is stored before its NUL is checked, so a final 2 without one is kept as well.
    const Case cases[] = {
        {"count of 2^31 with two elements",
         "2147483648\0"
         "1\0"
         "2\0"s,
         {}},
        {"largest count with two elements",
         "2147483647\0"
         "1\0"
         "2\0"s,
         {1, 2}},
        {"negative count",
         "-5\0"
         "1\0"s,
         {}},
        {"ends inside the elements",
         "3\0"
         "1\0"s,
         {1}},
        {"last element without its NUL",
         "2\0"
         "1\0"
         "2"s,
         {1, 2}},
        {"element that is not a number",
         "2\0"
         "1\0"
         "x\0"s,
         {1}},
        {"empty input", ""s, {}},
    };
    for (const Case& c : cases) {
        std::istringstream in(c.input);
        UintArray array;
        array.get(in);
        EXPECT_EQ(array, c.expected) << c.name;
    }

    // Both strings are complete, and the third read finds no opening NUL and fails. The huge count
    // costs nothing because no storage is reserved from it.
    std::istringstream strings_in("1000000\0\0a\0\0\0b\0\0"s);
    StringArray strings;
    strings.get(strings_in);
    EXPECT_EQ(strings.GetSize(), 2);
}

// A negative count and a separator that is not a NUL are damage: the stream fails (its reader then
// refuses the record) instead of the array reading as empty or short.
TEST(LUMCArray, ANegativeCountOrABadSeparatorFailsTheStream) {
    const struct {
        const char* name;
        std::string input;
        std::vector<unsigned> expected;
    } cases[] = {
        {"negative count", "-5\0"
                           "1\0"s,
         {}},
        {"count -1 alone", "-1\0"s, {}},
        {"count separator", "2\x01"
                            "1\0"
                            "2\0"s,
         {}},
        {"element separator", "2\0"
                              "1\x01"
                              "2\0"s,
         {1}},
    };
    // In the last case the 1 is stored before the bad byte after it is seen, so it stays in the
    // array although the stream fails.
    for (const auto& c : cases) {
        std::istringstream in(c.input);
        UintArray array;
        array.get(in);
        EXPECT_TRUE(in.fail()) << c.name;
        EXPECT_EQ(array, c.expected) << c.name;
    }
    // The X stands where the NUL after the first element belongs, so "a" is kept and "b" is never
    // read.
    std::istringstream strings_in("2\0\0a\0X\0b\0\0"s);
    StringArray strings;
    strings.get(strings_in);
    EXPECT_TRUE(strings_in.fail());
    EXPECT_EQ(strings.GetSize(), 1);

    std::istringstream good("0\0"s);
    UintArray none;
    none.get(good);
    EXPECT_FALSE(good.fail()) << "a count of 0 is an empty array";
}

TEST(LUMCArray, PointersRoundTripAndReadWithOrWithoutPrefix) {
    int object = 0;
    PointerArray pointers;
    pointers.Add(&object);
    pointers.Add(nullptr);
    std::istringstream in(Serialised(pointers));
    PointerArray read;
    read.get(in);
    ASSERT_EQ(read.GetSize(), 2);
    EXPECT_EQ(read[0], &object);
    EXPECT_EQ(read[1], nullptr);
    // The first pointer is not null and so is written with a 0x prefix. The null pointer is
    // written as a plain 0.
    EXPECT_EQ(Serialised(pointers).substr(0, 4), "2\0"
                                                 "0x"s);

    std::istringstream bare_hex("2\0"
                                "1f2e\0"
                                "0x1f2e\0"s); // as other platforms wrote them
    PointerArray other;
    other.get(bare_hex);
    ASSERT_EQ(other.GetSize(), 2);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(other[0]), 0x1f2eu);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(other[1]), 0x1f2eu);
}

} // namespace
