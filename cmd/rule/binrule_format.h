// The compiled rule file ("BINRULE"): what the rule compiler writes and the normalizer reads.
// Every integer is u32 little-endian (little_endian.h); every block and entry length is a
// multiple of 8, so each starts 8-aligned from the start of the file.
//
//   file header  (24): file length | 24 | "BINRULE\0" (8) | block count | 0
//   filter block     : header (24) | pattern area | entries
//     header     (24): block length | entry offset (24 + area) | "[Filter]" line | entry count | 0 | 0
//     pattern area   : Pattern bytes, NUL, zeros; the smallest n with 24 + n a multiple of 8
//   entry            : head (40) | title 1 NUL | title 2 NUL | set text NUL | zeros to the length
//     head       (40): length | line | key kind | order | start column | length | target item |
//                      source item | to-end byte | separator byte | 6 zero bytes
//
// A [Filter] section without entries is not written and not counted. The file length is 24 plus
// the block lengths; a block length is 24 plus the pattern area plus its entry lengths.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <string_view>
#include <vector>

namespace qv::rule {

inline constexpr size_t kBinRuleHeaderSize = 24;
inline constexpr char kBinRuleMagic[8] = {'B', 'I', 'N', 'R', 'U', 'L', 'E', '\0'};
inline constexpr size_t kBinRuleMagicOffset = 8;
inline constexpr size_t kBinRuleBlockCountOffset = 16;
inline constexpr size_t kFilterHeaderSize = 24;
inline constexpr size_t kFilterEntryHeadSize = 40;
inline constexpr size_t kFilterEntryTextCount = 3;
inline constexpr size_t kBinRuleAlignment = 8;
inline constexpr size_t kMaxPatternLength = 2048; // a Pattern value holds 1 to 2048 bytes

// Key kinds of an entry.
enum FilterKeyKind : uint32_t {
    kKeyPositionParam = 2,
    kKeyCsvParam = 3,
    kKeyTitleParam = 4,
    kKeySetParam = 5,
    kKeyColumnParam = 6,
};

struct BINRULEHDR {
    uint32_t file_length = kBinRuleHeaderSize;
    uint32_t header_length = kBinRuleHeaderSize;
    uint32_t block_count = 0;
};

struct FILTERHDR {
    uint32_t block_length = 0;
    uint32_t entry_offset = 0;
    uint32_t line_number = 0; // of the section's "[Filter]" line, 1-based
    uint32_t entry_count = 0;
};

// One parameter line of a section. entry_length is filled by the encoder and the decoder.
struct FILTERENT {
    uint32_t entry_length = 0;
    uint32_t line_number = 0;
    uint32_t key_kind = 0;
    uint32_t order = 0;
    uint32_t start_column = 0;
    uint32_t length = 0;
    uint32_t target_item = 0;
    uint32_t source_item = 0;
    uint8_t to_end = 0;
    uint8_t separator = 0;
    std::string title1; // the three texts never hold a NUL
    std::string title2;
    std::string set_text;
};

// Length of the pattern area for a pattern of `pattern_length` bytes (3 -> 8, 7 -> 8, 8 -> 16).
size_t PatternAreaLength(size_t pattern_length);
// Length of an entry with texts of these lengths: 40 + texts + NULs rounded up to 8 (at least 48).
size_t FilterEntryLength(size_t title1, size_t title2, size_t set_text);

// The 24 header bytes.
std::string EncodeBinRuleHeader(uint32_t file_length, uint32_t block_count);
// A whole filter block: header, pattern area and the entries in order. "" when there are no
// entries (such a section is not written) or the pattern is empty, too long or holds a NUL.
std::string EncodeFilterBlock(uint32_t line_number, std::string_view pattern, const std::vector<FILTERENT>& entries);

// Limit-checked readers over [p, limit): false when the bytes are too few or contradict their
// lengths. The file header reader takes the block count and lengths, not checking the magic.
bool DecodeBinRuleHeader(const unsigned char* p, const unsigned char* limit, BINRULEHDR* out);
bool DecodeFilterHeader(const unsigned char* p, const unsigned char* limit, FILTERHDR* out);
// The rest of a block (its block length minus 24 bytes, read in one piece after the header):
// the pattern text and the entries.
bool DecodeFilterBody(const FILTERHDR& header, const unsigned char* p, const unsigned char* limit, std::string* pattern,
                      std::vector<FILTERENT>* entries);

} // namespace qv::rule
