// CSV bytes 64 at a time: each byte's part in a record (quote, comma, line end, a byte that the
// automata step as more than plain text), which quotes open and close fields, and where a quote
// breaks the rules of the field automata. The records that the prefilter passes over and the
// records that the search takes whole (SelRecordStream) are found with these masks.
//
// Field rules, as the automata keep them: a quote that begins a field opens it; inside, a quote
// closes the field or, followed by another, stands for one quote; the byte after a closing quote
// is ',', a line end or that second quote. A quote anywhere else breaks the record.
#pragma once

#include <stdint.h>

#include <string_view>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#endif

// Bit k stands for byte k of the block. bad: below 0x20 but TAB, CR, LF; and from 0x7F.
struct SelBlockMasks {
    uint64_t quote = 0, comma = 0, lf = 0, cr = 0, bad = 0;
};

inline SelBlockMasks selMasks64(const char* p) {
    SelBlockMasks m;
#if defined(__SSE2__)
    const __m128i quote = _mm_set1_epi8('"');
    const __m128i comma = _mm_set1_epi8(',');
    const __m128i lf = _mm_set1_epi8('\n');
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i tab = _mm_set1_epi8('\t');
    const __m128i space = _mm_set1_epi8(0x20);
    const __m128i del = _mm_set1_epi8(0x7F);
    for (int j = 0; j < 4; ++j) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * j));
        const __m128i isLf = _mm_cmpeq_epi8(v, lf);
        const __m128i isCr = _mm_cmpeq_epi8(v, cr);
        // Signed: bytes from 0x80 are below 0x20 too.
        const __m128i low =
            _mm_andnot_si128(_mm_or_si128(_mm_or_si128(isLf, isCr), _mm_cmpeq_epi8(v, tab)), _mm_cmplt_epi8(v, space));
        const int shift = 16 * j;
        m.quote |= static_cast<uint64_t>(static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, quote)))) << shift;
        m.comma |= static_cast<uint64_t>(static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, comma)))) << shift;
        m.lf |= static_cast<uint64_t>(static_cast<uint32_t>(_mm_movemask_epi8(isLf))) << shift;
        m.cr |= static_cast<uint64_t>(static_cast<uint32_t>(_mm_movemask_epi8(isCr))) << shift;
        m.bad |=
            static_cast<uint64_t>(static_cast<uint32_t>(_mm_movemask_epi8(_mm_or_si128(low, _mm_cmpeq_epi8(v, del)))))
            << shift;
    }
#else
    for (int j = 0; j < 64; ++j) {
        const unsigned char c = static_cast<unsigned char>(p[j]);
        const uint64_t bit = uint64_t{1} << j;
        if (c == '"')
            m.quote |= bit;
        else if (c == ',')
            m.comma |= bit;
        else if (c == '\n')
            m.lf |= bit;
        else if (c == '\r')
            m.cr |= bit;
        else if ((c < 0x20 && c != '\t') || c >= 0x7F)
            m.bad |= bit;
    }
#endif
    return m;
}

#if defined(__x86_64__)
__attribute__((target("avx2"))) inline uint64_t selBits32(__m256i x) {
    return static_cast<uint64_t>(static_cast<uint32_t>(_mm256_movemask_epi8(x)));
}

__attribute__((target("avx2"))) inline SelBlockMasks selMasks64Avx2(const char* p) {
    SelBlockMasks m;
    const __m256i quote = _mm256_set1_epi8('"');
    const __m256i comma = _mm256_set1_epi8(',');
    const __m256i lf = _mm256_set1_epi8('\n');
    const __m256i cr = _mm256_set1_epi8('\r');
    const __m256i tab = _mm256_set1_epi8('\t');
    const __m256i space = _mm256_set1_epi8(0x20);
    const __m256i del = _mm256_set1_epi8(0x7F);
    for (int j = 0; j < 2; ++j) {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32 * j));
        const __m256i isLf = _mm256_cmpeq_epi8(v, lf);
        const __m256i isCr = _mm256_cmpeq_epi8(v, cr);
        // Signed: bytes from 0x80 are below 0x20 too.
        const __m256i low = _mm256_andnot_si256(_mm256_or_si256(_mm256_or_si256(isLf, isCr), _mm256_cmpeq_epi8(v, tab)),
                                                _mm256_cmpgt_epi8(space, v));
        const int shift = 32 * j;
        m.quote |= selBits32(_mm256_cmpeq_epi8(v, quote)) << shift;
        m.comma |= selBits32(_mm256_cmpeq_epi8(v, comma)) << shift;
        m.lf |= selBits32(isLf) << shift;
        m.cr |= selBits32(isCr) << shift;
        m.bad |= selBits32(_mm256_or_si256(low, _mm256_cmpeq_epi8(v, del))) << shift;
    }
    return m;
}
#endif

inline bool selHasAvx2() {
#if defined(__x86_64__)
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
#else
    return false;
#endif
}

// Bit i set when an odd number of the bits 0..i are set.
inline uint64_t selPrefixXor(uint64_t x) {
    x ^= x << 1;
    x ^= x << 2;
    x ^= x << 4;
    x ^= x << 8;
    x ^= x << 16;
    x ^= x << 32;
    return x;
}

// What one block hands on to the next.
struct SelCsvCarry {
    bool inQuotes = false;    // the block begins inside quotes
    bool atFieldStart = true; // its first byte begins a field
    bool afterClose = false;  // the byte before it closed a quoted field
};

// One block's bytes outside quotes, its commas and line ends (CR and LF) there, and the bytes at
// which the field rules break (a quote out of place, a byte after a closing quote that is not ',',
// a line end or a quote).
struct SelCsvBlock {
    uint64_t outside = 0, comma = 0, lineEnd = 0, broken = 0;
};

// `parity`: selPrefixXor(quote), however worked out.
inline SelCsvBlock selCsvStep(uint64_t quote, uint64_t parity, uint64_t comma, uint64_t lineEnd, SelCsvCarry* carry) {
    const uint64_t inside = parity ^ (carry->inQuotes ? ~uint64_t{0} : 0);
    const uint64_t open = quote & inside;
    const uint64_t close = quote & ~inside;
    SelCsvBlock b;
    b.outside = ~inside;
    b.comma = comma & ~inside;
    b.lineEnd = lineEnd & ~inside;
    const uint64_t ends = b.comma | b.lineEnd;
    const uint64_t fieldStart = (ends << 1) | (carry->atFieldStart ? 1 : 0);
    const uint64_t closedBefore = (close << 1) | (carry->afterClose ? 1 : 0);
    // An opening quote begins a field or doubles the quote before it; the byte after a closing
    // quote ends the field or doubles the quote.
    b.broken = (open & ~(fieldStart | closedBefore)) | (closedBefore & ~(ends | open));
    carry->inQuotes = (inside >> 63) != 0;
    carry->atFieldStart = (ends >> 63) != 0;
    carry->afterClose = (close >> 63) != 0;
    return b;
}

// Plain records one after another, each block stepped once: a record that begins where the last
// one ended goes on in the block and with the carry where that one stopped. A record is plain to
// the automata when it has no bad byte, keeps the field rules, has the wanted number of fields and
// a line end (with the LF of a CR LF) inside the buffer, and is not empty. Up to four bytes chosen
// at the start are marked in every block as well, where they stand (quoted or not); the marks of
// a record's blocks are kept until the next record.
class SelRecordStream {
public:
    static constexpr int kMarkedMost = 4;
    static constexpr int kEndsRoom = 8; // entries that Split may write past the fields
    // REQUIRES: marked.size() <= kMarkedMost (none: nothing is marked).
    explicit SelRecordStream(std::string_view marked);

    // The record that begins at `start` of buf (outside quotes), whose byte 0 is at file offset
    // `offset` (a buffer that moved, or another buffer, starts the stream anew), from whole blocks
    // inside buf[0, len): when it is plain, ends[0..fields) get the positions of its fields'
    // terminators (commas, then the line end), *next the next record's start; true. false for any
    // other record, nothing said of it. REQUIRES: ends has room for fields + kEndsRoom entries.
    bool Split(const char* buf, int64_t offset, int32_t start, int32_t len, int32_t fields, int32_t* ends,
               int32_t* next);
    // The marks of the last record split: bit k of marks()[i] is byte markBase() + 64 * i + k.
    const uint64_t* marks() const { return marks_.data(); }
    int32_t markBase() const { return markBase_; }
    std::string_view marked() const { return std::string_view(marked_, static_cast<size_t>(markedCount_)); }

private:
    template <bool kWide>
    bool SplitWith(const char* buf, int64_t offset, int32_t start, int32_t len, int32_t fields, int32_t* ends,
                   int32_t* next);
    bool SplitWide(const char* buf, int64_t offset, int32_t start, int32_t len, int32_t fields, int32_t* ends,
                   int32_t* next);

    char marked_[kMarkedMost] = {};
    int markedCount_ = 0;
    const char* buf_ = nullptr;
    int64_t offset_ = -1;
    int32_t next_ = -1; // where the next record goes on in the stream; -1: nowhere
    int32_t base_ = 0;  // the block held
    SelCsvCarry carry_;
    SelCsvBlock block_;
    uint64_t bad_ = 0;
    uint64_t mark_ = 0;
    std::vector<uint64_t> marks_; // marks_[0..markCount_) are the last record's
    size_t markCount_ = 0;
    int32_t markBase_ = 0;
};
