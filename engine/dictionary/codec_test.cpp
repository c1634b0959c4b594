// The block codec, DICAPCopyTrimmed and the memory-shortage forms, without a server.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "client_context.h"
#include "dic_codec.h"
#include "dic_frame.h"
#include "little_endian.h"

namespace {

using namespace lumvw;

// Checks the byte-level helpers and the out-of-memory handling on local buffers and a bare
// context. BlockWriter and BlockReader are tested against exact bytes, at the edge of a block and
// just past it, because requests and answers depend on those limits. DICAPCopyTrimmed cuts at the
// first NUL or after n bytes, then drops trailing blanks; leading blanks and a trailing tab stay,
// and n of zero or less leaves the target untouched. The last test runs a Call for each Memory
// form with its first segment allocation made to fail.
TEST(CopyTrimmed, DropsTrailingBlanksUpToTheFirstNul) {
    struct Case {
        std::string field;
        int32_t n;
        const char* expected;
    } const cases[] = {
        {"ABC   ", 6, "ABC"},
        {"      ", 6, ""},
        {std::string("AB\0CD", 5), 5, "AB"},
        {std::string("AB\t\0", 4), 4, "AB\t"},
        {"ABCDEF", 4, "ABCD"},
        {" A B ", 5, " A B"},
    };
    for (const Case& c : cases) {
        char dst[16];
        std::memset(dst, '#', sizeof dst);
        DICAPCopyTrimmed(dst, c.field.data(), c.n);
        EXPECT_STREQ(dst, c.expected) << c.field;
    }
    char untouched[4] = "xyz";
    DICAPCopyTrimmed(untouched, "ABC", 0);
    DICAPCopyTrimmed(untouched, "ABC", -1);
    EXPECT_STREQ(untouched, "xyz");
}

TEST(Codec, LengthPrefixedTextsPadToFour) {
    // The size is the 2-byte length plus the text, rounded up to a multiple of 4: 3 gives 5 and so
    // 8, 6 gives exactly 8, 7 gives 9 and so 12.
    EXPECT_EQ(PrefixedSize(0), 4u);
    EXPECT_EQ(PrefixedSize(1), 4u);
    EXPECT_EQ(PrefixedSize(2), 4u);
    EXPECT_EQ(PrefixedSize(3), 8u);
    EXPECT_EQ(PrefixedSize(6), 8u);
    EXPECT_EQ(PrefixedSize(7), 12u);
    uint8_t block[16];
    // The fill makes padding visible: the three bytes behind "abc" must be written as zero.
    std::memset(block, 0xEE, sizeof block);
    BlockWriter w(block, sizeof block);
    EXPECT_EQ(w.Prefixed(0, "abc"), 8u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(block), 8), std::string("\x03\x00"
                                                                          "abc\0\0\0",
                                                                          8));
    // The text needs 8 bytes, but only 4 remain from 12 to the end at 16. The result 0 tells the
    // caller that nothing was placed.
    EXPECT_EQ(w.Prefixed(12, "abc"), 0u) << "does not fit";
    EXPECT_EQ(block[12], 0);
}

TEST(Codec, FixedTextsAreCutToTheirWidthLessOne) {
    uint8_t block[48];
    BlockWriter w(block, sizeof block);
    // A width of 8 holds seven characters and a NUL, so the H and all behind it are lost.
    w.FixedText(32, 8, "ABCDEFGHIJK");
    w.FixedText(40, 8, "ab");
    EXPECT_EQ(std::string(reinterpret_cast<char*>(block + 32), 8), std::string("ABCDEFG\0", 8));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(block + 40), 8), std::string("ab\0\0\0\0\0\0", 8));
    w.FixedText(44, 8, "spill"); // would leave the block: dropped
    // 44 + 8 = 52 lies past the 48-byte block. The zero still there is padding of the field "ab"
    // at 40.
    EXPECT_EQ(block[44], 0);
    // The header carries the block length as a little-endian word at 12, here 0x30 for 48.
    w.Header(48);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(block), 20),
              std::string("\x01\x00\x1f\x00\x01\x00\x1f\x00\x99\x99\x99\x99\x30\x00\x00\x00\x00\x00\x00\x00", 20));
}

// A block of `length` (its length field) inside a larger buffer: nothing past the length is read.
TEST(Codec, ReaderNeverReadsPastTheBlockLength) {
    std::string bytes(64, 'Z');
    uint8_t* b = reinterpret_cast<uint8_t*>(bytes.data());
    // The buffer has 64 bytes but the block claims 40, so a read past the claimed end would find Z
    // and go unnoticed without these checks.
    lumc::PutU32LEAt(b + kLengthAt, 40);
    lumc::PutU16LEAt(b + 36, 5); // a prefixed text of 5 bytes at 36 runs past 40
    BlockReader r(b);
    uint32_t u = 0;
    std::string text;
    size_t next = 0;
    // 36 + 4 = 40 just fits, while the same read from 37 would end at 41.
    EXPECT_TRUE(r.U32(36, &u));
    EXPECT_FALSE(r.U32(37, &u));
    // The 2-byte length and 5 bytes of text would end at 43.
    EXPECT_FALSE(r.Prefixed(36, &text, &next));
    EXPECT_FALSE(r.Text(38, 16, &text)) << "a field past the block without a NUL";
    // SIZE_MAX asks for everything up to the block end. Adding it to the offset would wrap round,
    // so the limit cannot be tested by a plain sum.
    EXPECT_TRUE(r.Text(38, SIZE_MAX, &text));
    EXPECT_EQ(text, "ZZ") << "to the block end";
    EXPECT_TRUE(r.Text(32, 4, &text));
    EXPECT_EQ(text, "ZZZZ") << "a full field without a NUL";
    EXPECT_TRUE(r.Text(36, 4, &text));
    EXPECT_EQ(text, "\x05") << "up to the NUL";
    // A field starting exactly at the block end is refused, not returned as an empty text.
    EXPECT_FALSE(r.Text(40, 4, &text));
}

// The memory-shortage forms as their rows give them; the fault hook fails the request segment.
TEST(MemoryForms, EachFormAsItsRow) {
    PUMCVT* cv = lumc::MakeBareContext();
    struct Case {
        Memory memory;
        int32_t rcode;
        std::string text;
    } const cases[] = {
        {Memory::kText, 16, kMemoryText},
        {Memory::kText80, 80, kMemoryText},
        {Memory::kTag, 16, "Not enough memory. (VWTESTMC)"},
        {Memory::kTagAllocator, 12, "Not enough memory. (VWTESTMC)"},
        {Memory::kEngine, 12, "kept"},
    };
    for (const Case& c : cases) {
        const FunctionRow row{"DICAPTest", 9900, kR1, false, c.memory, "VWTESTMC"};
        int32_t rcode = -1;
        char id[12] = "ID";
        char text[256] = "kept";
        // Armed anew for each case, so that the request segment is the allocation that fails.
        lumc::FailNthSegmentCall(cv->context, 1);
        const uint64_t live = cv->context->allocator->LiveSegments();
        {
            // The inner scope ends the Call before the results are compared, so its destructor has
            // run by then.
            Call call(cv, row, &rcode, id, text, false);
            std::strcpy(id, "ID"); // the entry clear has run; the forms keep MsgID
            std::strcpy(text, "kept");
            EXPECT_FALSE(call.NewRequest(324));
        }
        // The tag forms insert the row's module name into the text, and kEngine leaves the
        // caller's text as it was.
        EXPECT_EQ(rcode, c.rcode);
        EXPECT_STREQ(id, "ID");
        EXPECT_EQ(std::string(text), c.text);
        EXPECT_EQ(cv->context->allocator->LiveSegments(), live);
    }
    EXPECT_EQ(std::strlen(kMemoryText), 40u);
    lumc::DestroyContext(cv);
}

} // namespace
