// Encoders and limit-checked decoders of the compiled rule layout, field by field.
#include "binrule_format.h"

#include <string.h>

#include "little_endian.h"

namespace qv::rule {
namespace {

// Rounds up to the next multiple of 8 and leaves a multiple as it is: 27 gives 34 / 8 * 8 = 32,
// and 24 gives 31 / 8 * 8 = 24.
size_t RoundUp(size_t n) {
    return (n + kBinRuleAlignment - 1) / kBinRuleAlignment * kBinRuleAlignment;
}

void Append32(std::string* out, uint32_t value) {
    unsigned char b[4];
    PutLittleEndian32(b, value);
    out->append(reinterpret_cast<const char*>(b), sizeof b);
}

// The NUL is the only mark of where a text ends, so a NUL inside the text would make GetText stop
// early and read the rest as the next text.
void AppendText(std::string* out, const std::string& text) {
    out->append(text);
    out->push_back('\0');
}

// A NUL-ended text starting at *p within [*p, limit); *p moves past its NUL.
bool GetText(const unsigned char** p, const unsigned char* limit, std::string* text) {
    // The search never passes limit, and *p must not lie beyond it, since the difference becomes a
    // size_t. Without a NUL both *p and *text stay as they were.
    const void* nul = memchr(*p, 0, static_cast<size_t>(limit - *p));
    if (nul == nullptr)
        return false;
    const unsigned char* end = static_cast<const unsigned char*>(nul);
    text->assign(reinterpret_cast<const char*>(*p), static_cast<size_t>(end - *p));
    *p = end + 1;
    return true;
}

} // namespace

// Rounds header, pattern and NUL together and takes the header off again: 8 bytes give 24 + 8 + 1
// = 33, rounded to 40, so the area is 16.
size_t PatternAreaLength(size_t pattern_length) {
    return RoundUp(kFilterHeaderSize + pattern_length + 1) - kFilterHeaderSize;
}

// The three added bytes are the NULs of the texts: lengths 2, 3 and 0 give 40 + 5 + 3 = 48, and
// one byte more needs 56.
size_t FilterEntryLength(size_t title1, size_t title2, size_t set_text) {
    return RoundUp(kFilterEntryHeadSize + title1 + title2 + set_text + kFilterEntryTextCount);
}

std::string EncodeBinRuleHeader(uint32_t file_length, uint32_t block_count) {
    std::string out;
    Append32(&out, file_length);
    Append32(&out, static_cast<uint32_t>(kBinRuleHeaderSize));
    out.append(kBinRuleMagic, sizeof kBinRuleMagic);
    Append32(&out, block_count);
    Append32(&out, 0);
    return out;
}

// Everything is checked before the first byte is written, so the result is a whole block or "". A
// real block is never empty, as the smallest has 24 + 8 + 48 = 80 bytes; a caller must not count
// an empty result in the file header.
std::string EncodeFilterBlock(uint32_t line_number, std::string_view pattern, const std::vector<FILTERENT>& entries) {
    if (entries.empty() || pattern.empty() || pattern.size() > kMaxPatternLength ||
        pattern.find('\0') != std::string_view::npos)
        return {};
    size_t area = PatternAreaLength(pattern.size());
    size_t block_length = kFilterHeaderSize + area;
    // The lengths are added up beforehand because the block length is the first field written.
    for (const FILTERENT& e : entries)
        block_length += FilterEntryLength(e.title1.size(), e.title2.size(), e.set_text.size());

    std::string out;
    out.reserve(block_length);
    Append32(&out, static_cast<uint32_t>(block_length));
    // Counted from the start of the block, not of the pattern: 24 + 8 = 32 for "abc".
    Append32(&out, static_cast<uint32_t>(kFilterHeaderSize + area));
    Append32(&out, line_number);
    Append32(&out, static_cast<uint32_t>(entries.size()));
    Append32(&out, 0);
    Append32(&out, 0);
    out.append(pattern);
    // The area is always longer than the pattern, so at least one zero follows and serves as its
    // NUL.
    out.append(area - pattern.size(), '\0');
    for (const FILTERENT& e : entries) {
        size_t start = out.size();
        // The length is worked out from the texts; e.entry_length is not used, so callers may
        // leave it at 0.
        size_t length = FilterEntryLength(e.title1.size(), e.title2.size(), e.set_text.size());
        Append32(&out, static_cast<uint32_t>(length));
        Append32(&out, e.line_number);
        Append32(&out, e.key_kind);
        Append32(&out, e.order);
        Append32(&out, e.start_column);
        Append32(&out, e.length);
        Append32(&out, e.target_item);
        Append32(&out, e.source_item);
        // After eight integers these bytes land at offsets 32 and 33, where DecodeFilterBody picks
        // them up; the six zeros then fill the head to 40.
        out.push_back(static_cast<char>(e.to_end));
        out.push_back(static_cast<char>(e.separator));
        out.append(6, '\0'); // the NUL that ends the separator as a text, then reserved bytes
        AppendText(&out, e.title1);
        AppendText(&out, e.title2);
        AppendText(&out, e.set_text);
        // Pads to the announced length: three empty texts end at 43 and get 5 zeros.
        // FilterEntryLength must cover all that is appended above, or this subtraction would wrap
        // around.
        out.append(start + length - out.size(), '\0');
    }
    return out;
}

bool DecodeBinRuleHeader(const unsigned char* p, const unsigned char* limit, BINRULEHDR* out) {
    // The order of the pointers is tested first, so that the difference is not negative when it is
    // compared.
    if (p > limit || limit - p < static_cast<ptrdiff_t>(kBinRuleHeaderSize))
        return false;
    return GetLittleEndian32(p, limit, &out->file_length) && GetLittleEndian32(p + 4, limit, &out->header_length) &&
           GetLittleEndian32(p + kBinRuleBlockCountOffset, limit, &out->block_count);
}

bool DecodeFilterHeader(const unsigned char* p, const unsigned char* limit, FILTERHDR* out) {
    if (p > limit || limit - p < static_cast<ptrdiff_t>(kFilterHeaderSize) ||
        !GetLittleEndian32(p, limit, &out->block_length) || !GetLittleEndian32(p + 4, limit, &out->entry_offset) ||
        !GetLittleEndian32(p + 8, limit, &out->line_number) || !GetLittleEndian32(p + 12, limit, &out->entry_count))
        return false;
    // The pattern needs at least its NUL between the header and the entries.
    return out->block_length >= kFilterHeaderSize && out->entry_offset > kFilterHeaderSize &&
           out->entry_offset <= out->block_length;
}

bool DecodeFilterBody(const FILTERHDR& header, const unsigned char* p, const unsigned char* limit, std::string* pattern,
                      std::vector<FILTERENT>* entries) {
    // The header fields are tested again because the subtractions below are unsigned and would
    // wrap for an offset or length under 24.
    if (header.entry_offset <= kFilterHeaderSize || header.entry_offset > header.block_length || p > limit ||
        limit - p < static_cast<ptrdiff_t>(header.block_length - kFilterHeaderSize))
        return false;
    // From here on limit is the end of this block, so an entry cannot reach into the next block
    // even when the caller passes the end of the file.
    limit = p + (header.block_length - kFilterHeaderSize);
    const unsigned char* area_end = p + (header.entry_offset - kFilterHeaderSize);
    const unsigned char* text = p;
    if (!GetText(&text, area_end, pattern))
        return false;
    // Entries are cleared only once the pattern has been read. After a later failure the vector
    // holds the entries decoded so far, so its content counts only when the result is true.
    entries->clear();
    const unsigned char* entry = area_end;
    for (uint32_t i = 0; i < header.entry_count; ++i) {
        FILTERENT e;
        // The pointers stand in file order, field f at offset 4 * f; reordering them would change
        // the layout that is read.
        uint32_t* fields[] = {&e.entry_length, &e.line_number, &e.key_kind,    &e.order,
                              &e.start_column, &e.length,      &e.target_item, &e.source_item};
        // Also stops an entry count larger than the block can hold, since every round uses up at
        // least 43 bytes.
        if (limit - entry < static_cast<ptrdiff_t>(kFilterEntryHeadSize))
            return false;
        for (size_t f = 0; f < sizeof fields / sizeof fields[0]; ++f)
            if (!GetLittleEndian32(entry + 4 * f, limit, fields[f]))
                return false;
        // An entry must hold its head and three texts, and lie inside the block.
        if (e.entry_length < kFilterEntryHeadSize + kFilterEntryTextCount ||
            e.entry_length > static_cast<size_t>(limit - entry))
            return false;
        const unsigned char* entry_end = entry + e.entry_length;
        e.to_end = entry[32];
        e.separator = entry[33];
        const unsigned char* t = entry + kFilterEntryHeadSize;
        if (!GetText(&t, entry_end, &e.title1) || !GetText(&t, entry_end, &e.title2) ||
            !GetText(&t, entry_end, &e.set_text))
            return false;
        entries->push_back(std::move(e));
        // Steps by the announced length and not from the end of the last text, which skips the
        // padding zeros.
        entry = entry_end;
    }
    return true;
}

} // namespace qv::rule
