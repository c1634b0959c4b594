/*
 * Checks where a cell keeps its text as the length crosses the inline limit, what Put sends to a
 * string stream, and which code each stream state gives.
 */
#include "cell.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace {

TEST(CellTest, ShortTextsStayInlineAndLongOnesGrowTheHeapBuffer) {
    // 256 characters and the NUL fill the 257 inline bytes exactly, so 256 is the last inline
    // length and 257 the first on the heap, with a capacity of 258.
    const std::string at256(256, 'a'), at257(257, 'b'), at300(300, 'c');
    CK_Cell cell(at256.data(), 256, 5);
    EXPECT_FALSE(cell.OnHeap());
    EXPECT_EQ(cell.Text(), at256);
    EXPECT_EQ(cell.Length(), 256);
    EXPECT_EQ(cell.Kind(), 5);

    cell.SetText(at257.data(), 257);
    EXPECT_TRUE(cell.OnHeap());
    EXPECT_EQ(cell.HeapCapacity(), 258u);
    EXPECT_EQ(cell.Text(), at257);

    cell.SetText(at300.data(), 300);
    EXPECT_EQ(cell.HeapCapacity(), 301u) << "a longer text grows the buffer";
    EXPECT_EQ(cell.Text(), at300);
    cell.SetText(at257.data(), 257);
    EXPECT_EQ(cell.HeapCapacity(), 301u) << "a shorter one reuses it";
    EXPECT_EQ(cell.Text(), at257);

    // Going back inline moves only the text pointer; the heap buffer stays allocated for the next
    // long text.
    cell.SetText("xy", 2);
    EXPECT_FALSE(cell.OnHeap());
    EXPECT_EQ(cell.Text(), std::string("xy"));
}

TEST(CellTest, CopiesExactlyTheLengthAndPutsTheTextWithABlank) {
    struct Case {
        const char* text;
        unsigned length;
        std::string put;
    } const cases[] = {
        {"abcdef", 3, "abc "}, {"", 0, " "}, {nullptr, 5, " "}, // a null text is empty whatever the length
    };
    for (const Case& c : cases) {
        CK_Cell cell(c.text, c.length, 5);
        std::ostringstream out;
        EXPECT_EQ(cell.Put(out), 0);
        EXPECT_EQ(out.str(), c.put);
    }
}

TEST(CellTest, StreamStatesGiveTheCellCodes) {
    std::ostringstream good, failed, bad;
    failed.setstate(std::ios::failbit);
    bad.setstate(std::ios::badbit);
    EXPECT_EQ(CK_Cell::StreamCode(good), 0);
    EXPECT_EQ(CK_Cell::StreamCode(failed), 5);
    EXPECT_EQ(CK_Cell::StreamCode(bad), 10);
    // setstate adds the flag to those already set, and here none were.
    good.setstate(std::ios::eofbit);
    EXPECT_EQ(CK_Cell::StreamCode(good), 0) << "end of file alone is good";
    CK_Cell cell("a", 1, 5);
    // WriteText already reports the bad stream, so Put returns before the blank.
    EXPECT_EQ(cell.Put(bad), 10);
}

} // namespace
