/*
 * Checks the string and array value classes through their public calls; each test builds its own
 * objects, so none depends on another. The string test covers null text, embedded NULs and
 * double-byte input, and the array tests cover positions, range errors, arguments that alias the
 * array, type identity and ownership. Type identity is checked by static_assert, so a mix-up there
 * stops the build instead of failing a run.
 */
#include "mfc_types.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <type_traits>

#include "mfc_object.h"

namespace {

TEST(CStringTest, NullTextIsEmptyAndBytesStayBytes) {
    const char* none = nullptr;
    CString fromNull(none);
    EXPECT_TRUE(fromNull.IsEmpty());
    EXPECT_EQ(fromNull.GetLength(), 0);
    EXPECT_STREQ(fromNull, "");
    CString assigned("x");
    assigned = none;
    EXPECT_TRUE(assigned.IsEmpty());
    EXPECT_TRUE(assigned == none);

    // The literal holds a, b, NUL, c, d; the length of 5 takes them all, while reads as C text
    // stop after two.
    CString withNul("ab\0cd", 5);
    EXPECT_EQ(withNul.GetLength(), 5);
    EXPECT_STREQ(withNul, "ab"); // the C view ends at the NUL
    EXPECT_TRUE(withNul == "ab");

    CString text("\x82\xa0");
    EXPECT_EQ(text.GetLength(), 2); // a double-byte character is two bytes
    text += "x";
    text += CString("yz");
    text += '!';
    // The escape \xa0 ends at the x, which is no hex digit, so the literal is six bytes: 82 A0 x y
    // z !.
    EXPECT_TRUE(text == "\x82\xa0xyz!");
    EXPECT_TRUE(text != "\x82\xa0xyz");
    EXPECT_TRUE("\x82\xa0xyz!" == text);
    EXPECT_TRUE(text == CString("\x82\xa0xyz!"));
    text.Empty();
    EXPECT_TRUE(text.IsEmpty());
}

TEST(MfcArrayTest, AddGivesTheIndexAndPositionsAreChecked) {
    CStringArray strings;
    EXPECT_EQ(strings.GetUpperBound(), -1);
    EXPECT_EQ(strings.Add("a"), 0);
    EXPECT_EQ(strings.Add(CString("b")), 1);
    EXPECT_EQ(strings.GetSize(), 2);
    EXPECT_EQ(strings.GetUpperBound(), 1);
    EXPECT_THROW(strings.GetAt(2), std::out_of_range);
    EXPECT_THROW(strings.SetAt(-1, "x"), std::out_of_range);
    // Position 1 is valid, but two elements from there would reach past the size of 2, so the
    // count is checked too.
    EXPECT_THROW(strings.RemoveAt(1, 2), std::out_of_range);
    EXPECT_THROW(strings.SetSize(-1), std::length_error);
    EXPECT_EQ(strings.GetSize(), 2); // a raising call changes nothing
    strings[1] = "B";
    strings.ElementAt(0) += "!";
    EXPECT_TRUE(strings.GetAt(0) == "a!");
    EXPECT_TRUE(strings[1] == "B");
}

TEST(MfcArrayTest, InsertRemoveCopyAppend) {
    CDWordArray numbers;
    numbers.SetSize(2); // grown elements are zero
    EXPECT_EQ(numbers.GetAt(0), 0u);
    numbers.SetAt(1, 7);
    numbers.InsertAt(1, 5, 2); // 0 5 5 7
    numbers.InsertAt(6, 9);    // beyond the end: grows first, 0 5 5 7 0 0 9
    ASSERT_EQ(numbers.GetSize(), 7);
    EXPECT_EQ(numbers.GetAt(4), 0u);
    EXPECT_EQ(numbers.GetAt(6), 9u);
    numbers.RemoveAt(3, 3);                // 0 5 5 9
    numbers.InsertAt(1, numbers.GetAt(3)); // an element of the array itself: 0 9 5 5 9
    CDWordArray copy;
    copy.Copy(numbers);
    // Append returns the size before the call, which is the index of the first element added.
    EXPECT_EQ(copy.Append(numbers), 5);
    // Ten elements go in front of themselves, so the source has to survive the growth of its own
    // storage.
    copy.InsertAt(0, &copy); // the array into itself
    ASSERT_EQ(copy.GetSize(), 20);
    const uint32_t expected[] = {0, 9, 5, 5, 9};
    // The pattern of five now stands four times in a row, so i % 5 picks the expected value.
    for (int i = 0; i < copy.GetSize(); ++i) {
        EXPECT_EQ(copy[i], expected[i % 5]) << i;
    }
    copy.InsertAt(0, static_cast<const CDWordArray*>(nullptr));
    EXPECT_EQ(copy.GetSize(), 20);
    copy.RemoveAll();
    EXPECT_EQ(copy.GetSize(), 0);
}

TEST(MfcArrayTest, TheFiveArraysAreDistinctTypes) {
    // uint32_t and unsigned int are one type here; overloads on the arrays must still stay apart.
    static_assert(!std::is_same_v<CDWordArray, CUIntArray>);
    static_assert(std::is_same_v<CWordArray::Element, uint16_t>);
    static_assert(std::is_same_v<CPtrArray::Element, void*>);
    CPtrArray pointers;
    pointers.SetSize(1);
    EXPECT_EQ(pointers.GetAt(0), nullptr);
    CUIntArray uints;
    CWordArray words;
    // Each Add on an empty array gives index 0, hence the sum of 0.
    EXPECT_EQ(uints.Add(1) + words.Add(2), 0);
}

// The object array holds pointers to platform objects and owns none: emptying it deletes nothing.
TEST(MfcArrayTest, TheObjectArrayHoldsObjectsItDoesNotOwn) {
    // Counts live instances through the caller's int, so a deletion by an array would show as a
    // count below 2.
    struct Counted : CObject {
        explicit Counted(int* alive) : alive_(alive) { ++*alive_; }
        ~Counted() override { --*alive_; }
        int* alive_;
    };
    static_assert(std::is_same_v<CObArray::Element, CObject*>);
    int alive = 0;
    Counted a(&alive);
    Counted b(&alive);
    CObArray objects;
    EXPECT_EQ(objects.Add(&a), 0);
    EXPECT_EQ(objects.Add(&b), 1);
    // Null is a legal element; placed at 1, it moves b to 2.
    objects.InsertAt(1, static_cast<CObject*>(nullptr));
    ASSERT_EQ(objects.GetSize(), 3);
    EXPECT_EQ(objects[0], &a);
    EXPECT_EQ(objects.GetAt(1), nullptr);
    EXPECT_EQ(objects[2], &b);
    EXPECT_THROW(objects.GetAt(3), std::out_of_range);
    CObArray copy;
    copy.Copy(objects);
    objects.RemoveAll();
    EXPECT_EQ(alive, 2) << "nothing deleted";
    EXPECT_EQ(copy.GetSize(), 3);
}

} // namespace
