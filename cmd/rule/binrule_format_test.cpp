/*
 * Checks the compiled rule layout in both directions against one fixed byte string of 240 bytes.
 * The encoders must produce exactly these bytes from two small sets of entries, and the decoders
 * must give the same entries back when they walk the bytes block by block. Because both sides are
 * held against the fixed bytes and not against each other, an error made alike in encoder and
 * decoder still shows. The last test damages single fields of the first block and expects a
 * refusal each time.
 */
#include "binrule_format.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace qv::rule;

// The pointer leads into the string's own storage, so the string must outlive it and stay
// unchanged meanwhile.
const unsigned char* Bytes(const std::string& s) {
    return reinterpret_cast<const unsigned char*>(s.data());
}

// Leaves entry_length, start_column and length at 0. The encoder works out the first itself and
// writes the other two as they are, hence the zeros at those places in the fixed bytes.
FILTERENT Entry(uint32_t line, uint32_t kind, uint32_t order, uint32_t target, uint32_t source, uint8_t to_end,
                uint8_t separator, std::string t1, std::string t2, std::string t3) {
    FILTERENT e;
    e.line_number = line;
    e.key_kind = kind;
    e.order = order;
    e.target_item = target;
    e.source_item = source;
    e.to_end = to_end;
    e.separator = separator;
    e.title1 = std::move(t1);
    e.title2 = std::move(t2);
    e.set_text = std::move(t3);
    return e;
}

// Two sections: "abc" at line 3 with a PositionParam and a TitleParam, "abcdefgh" at line 9 with
// a SetParam.
const std::string kTwoSections("\xf0\x00\x00\x00\x18\x00\x00\x00\x42\x49\x4e\x52\x55\x4c\x45\x00"
                               "\x02\x00\x00\x00\x00\x00\x00\x00\x80\x00\x00\x00\x20\x00\x00\x00"
                               "\x03\x00\x00\x00\x02\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00"
                               "\x61\x62\x63\x00\x00\x00\x00\x00\x30\x00\x00\x00\x04\x00\x00\x00"
                               "\x02\x00\x00\x00\x03\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00"
                               "\x05\x00\x00\x00\x00\x00\x00\x00\x01\x2c\x00\x00\x00\x00\x00\x00"
                               "\x00\x00\x00\x00\x00\x00\x00\x00\x30\x00\x00\x00\x05\x00\x00\x00"
                               "\x04\x00\x00\x00\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00"
                               "\xe7\x03\x00\x00\x07\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00"
                               "\x61\x62\x00\x63\x64\x65\x00\x00\x58\x00\x00\x00\x28\x00\x00\x00"
                               "\x09\x00\x00\x00\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00"
                               "\x61\x62\x63\x64\x65\x66\x67\x68\x00\x00\x00\x00\x00\x00\x00\x00"
                               "\x30\x00\x00\x00\x0a\x00\x00\x00\x05\x00\x00\x00\x00\x00\x00\x00"
                               "\x00\x00\x00\x00\x00\x00\x00\x00\x0c\x00\x00\x00\x00\x00\x00\x00"
                               "\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x68\x65\x6c\x6c\x6f\x00",
                               240);

// Both entries come to 48 bytes: the first needs 40 + 3 and is padded, the second needs exactly 40
// + 2 + 3 + 3. With the header and the area of "abc" the block has 24 + 8 + 96 = 128 bytes, 0x80
// in the fixed bytes. Target item 999 is 0x3e7 and shows the byte order as e7 03.
std::vector<FILTERENT> FirstEntries() {
    return {Entry(4, kKeyPositionParam, 3, 5, 0, 1, ',', "", "", ""),
            Entry(5, kKeyTitleParam, 1, 999, 7, 0, 0, "ab", "cde", "")};
}
// This block has 24 + 16 + 48 = 88 bytes, 0x58, because the eight letters of its pattern leave no
// room for the NUL in an area of 8.
std::vector<FILTERENT> SecondEntries() {
    return {Entry(10, kKeySetParam, 0, 12, 0, 0, 0, "", "", "hello")};
}

TEST(BinRuleFormat, AreaAndEntryLengths) {
    // The pairs sit on both sides of a step: 7 bytes and a NUL just fill 8, while 8 bytes need 16.
    // The longest pattern gives 24 + 2048 + 1 = 2073, rounded to 2080, less 24 = 2056.
    struct {
        size_t pattern, area;
    } areas[] = {{1, 8}, {3, 8}, {7, 8}, {8, 16}, {15, 16}, {2048, 2056}};
    for (const auto& c : areas)
        EXPECT_EQ(PatternAreaLength(c.pattern), c.area) << c.pattern;
    // Lengths 0, 0, 5 fill 48 exactly, and 0, 0, 6 come to 49 and so take 56.
    struct {
        size_t t1, t2, t3, length;
    } entries[] = {{0, 0, 0, 48}, {2, 3, 0, 48}, {7, 3, 0, 56}, {2, 3, 5, 56}, {0, 0, 5, 48}, {0, 0, 6, 56}};
    for (const auto& c : entries)
        EXPECT_EQ(FilterEntryLength(c.t1, c.t2, c.t3), c.length) << c.t1 << "," << c.t2 << "," << c.t3;
}

TEST(BinRuleFormat, EmptyRuleIsTheHeaderAlone) {
    // The explicit length of 24 is needed because the bytes contain NULs, at the first of which a
    // string built from the bare literal would end.
    EXPECT_EQ(EncodeBinRuleHeader(24, 0), std::string("\x18\x00\x00\x00\x18\x00\x00\x00"
                                                      "BINRULE\x00"
                                                      "\x00\x00\x00\x00\x00\x00\x00\x00",
                                                      24));
}

TEST(BinRuleFormat, TwoSectionsGoldenBytes) {
    std::string b1 = EncodeFilterBlock(3, "abc", FirstEntries());
    std::string b2 = EncodeFilterBlock(9, "abcdefgh", SecondEntries());
    // The file length goes into the header, so both blocks must be encoded first: 24 + 128 + 88 =
    // 240.
    std::string file = EncodeBinRuleHeader(static_cast<uint32_t>(24 + b1.size() + b2.size()), 2) + b1 + b2;
    EXPECT_EQ(file, kTwoSections);
    EXPECT_EQ(b1.size() % 8, 0u);
    EXPECT_EQ(b2.size() % 8, 0u);
}

TEST(BinRuleFormat, SectionWithoutEntriesOrBadPatternIsNotWritten) {
    EXPECT_EQ(EncodeFilterBlock(3, "abc", {}), "");
    EXPECT_EQ(EncodeFilterBlock(3, "", FirstEntries()), "");
    // One byte above the 2048 that a pattern may have.
    EXPECT_EQ(EncodeFilterBlock(3, std::string(2049, 'a'), FirstEntries()), "");
    // The length 3 keeps the NUL and the "b"; without it the string would be just "a", a valid
    // pattern.
    EXPECT_EQ(EncodeFilterBlock(3, std::string("a\0b", 3), FirstEntries()), "");
}

TEST(BinRuleFormat, ReadsWhatIsWritten) {
    const unsigned char* p = Bytes(kTwoSections);
    const unsigned char* limit = p + kTwoSections.size();
    BINRULEHDR file;
    ASSERT_TRUE(DecodeBinRuleHeader(p, limit, &file));
    EXPECT_EQ(file.file_length, 240u);
    ASSERT_EQ(file.block_count, 2u);
    p += kBinRuleHeaderSize;
    struct {
        uint32_t line;
        const char* pattern;
        std::vector<FILTERENT> entries;
    } expected[] = {{3, "abc", FirstEntries()}, {9, "abcdefgh", SecondEntries()}};
    // The limit stays at the end of the file for both blocks, so the first is decoded with foreign
    // bytes behind it and has to find its own end.
    for (const auto& want : expected) {
        FILTERHDR block;
        ASSERT_TRUE(DecodeFilterHeader(p, limit, &block));
        EXPECT_EQ(block.line_number, want.line);
        std::string pattern;
        std::vector<FILTERENT> entries;
        ASSERT_TRUE(DecodeFilterBody(block, p + kFilterHeaderSize, limit, &pattern, &entries));
        EXPECT_EQ(pattern, want.pattern);
        ASSERT_EQ(entries.size(), want.entries.size());
        for (size_t i = 0; i < entries.size(); ++i) {
            const FILTERENT& got = entries[i];
            const FILTERENT& w = want.entries[i];
            // Compared with the formula and not with w, whose entry_length is 0 because Entry does
            // not set it.
            EXPECT_EQ(got.entry_length, FilterEntryLength(w.title1.size(), w.title2.size(), w.set_text.size()));
            EXPECT_EQ(got.line_number, w.line_number);
            EXPECT_EQ(got.key_kind, w.key_kind);
            EXPECT_EQ(got.order, w.order);
            EXPECT_EQ(got.target_item, w.target_item);
            EXPECT_EQ(got.source_item, w.source_item);
            EXPECT_EQ(got.to_end, w.to_end);
            EXPECT_EQ(got.separator, w.separator);
            EXPECT_EQ(got.title1, w.title1);
            EXPECT_EQ(got.title2, w.title2);
            EXPECT_EQ(got.set_text, w.set_text);
        }
        // The block length includes the 24 header bytes, so the step is taken from the start of
        // the block and not from its body.
        p += block.block_length;
    }
    // Landing exactly on the end shows that the file header and the block lengths add up to the
    // whole file.
    EXPECT_EQ(p, limit);
}

TEST(BinRuleFormat, ShortOrContradictoryBytesAreRefused) {
    BINRULEHDR file;
    // 23 bytes are one short of a header, the nearest length that must fail.
    EXPECT_FALSE(DecodeBinRuleHeader(Bytes(kTwoSections), Bytes(kTwoSections) + 23, &file));
    const unsigned char* block = Bytes(kTwoSections) + kBinRuleHeaderSize;
    FILTERHDR header;
    EXPECT_FALSE(DecodeFilterHeader(block, block + 23, &header));
    // 128 is the exact length of the first block, so the body call below fails for the one byte it
    // lacks and not because of the header.
    ASSERT_TRUE(DecodeFilterHeader(block, block + 128, &header));
    std::string pattern;
    std::vector<FILTERENT> entries;
    // The block cut short of its announced length.
    EXPECT_FALSE(DecodeFilterBody(header, block + 24, block + 127, &pattern, &entries));

    // The offsets hit the lowest byte of a little-endian field whose other bytes are 0, so the
    // field takes on just the given value. With a count of 3 the third entry would start at offset
    // 128, where the block ends although the file goes on.
    struct Damage {
        size_t offset; // within the first block
        unsigned char value;
    } damages[] = {
        {4, 24},   // entry offset leaves no room for the pattern's NUL
        {4, 200},  // entry offset past the block
        {12, 3},   // one entry more than the block holds
        {32, 8},   // an entry length shorter than its head
        {32, 200}, // an entry length past the block
        {27, 'x'}, // the pattern area without its NUL
    };
    for (const Damage& d : damages) {
        // A new copy for every row, so that damages do not add up.
        std::string bytes = kTwoSections;
        bytes[kBinRuleHeaderSize + d.offset] = static_cast<char>(d.value);
        // One changed byte would leave the zeros after it as a valid end of the pattern, so the
        // whole area from 24 to 31 is filled. A NUL does follow in the length field of the first
        // entry, and the search must not go that far.
        if (d.offset == 27)
            for (size_t i = 24; i < 32; ++i)
                bytes[kBinRuleHeaderSize + i] = 'x';
        const unsigned char* b = Bytes(bytes) + kBinRuleHeaderSize;
        const unsigned char* end = Bytes(bytes) + bytes.size();
        FILTERHDR h;
        // The header may already refuse, as it does for both entry offsets; the body is then not
        // decoded, and either refusal counts.
        bool ok = DecodeFilterHeader(b, end, &h) && DecodeFilterBody(h, b + 24, end, &pattern, &entries);
        EXPECT_FALSE(ok) << "damage at " << d.offset;
    }
}

} // namespace
