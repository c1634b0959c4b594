// Records split by their masks (selCsvBlock.h).
#include "selsrc/selCsvBlock.h"

#include <algorithm>
#include <bit>

namespace {

// A block's bytes as the stream looks at them.
struct StreamBytes {
    uint64_t quote = 0, parity = 0, comma = 0, lineEnd = 0, bad = 0, mark = 0;
};

// The bytes of 64 from p equal to one of `count` (0..4) bytes.
inline uint64_t Marks64(const char* p, const char* bytes, int count) {
    if (count == 0)
        return 0;
    uint64_t m = 0;
#if defined(__SSE2__)
    const __m128i b0 = _mm_set1_epi8(bytes[0]);
    const __m128i b1 = _mm_set1_epi8(bytes[count > 1 ? 1 : 0]);
    const __m128i b2 = _mm_set1_epi8(bytes[count > 2 ? 2 : 0]);
    const __m128i b3 = _mm_set1_epi8(bytes[count > 3 ? 3 : 0]);
    for (int j = 0; j < 4; ++j) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * j));
        const __m128i x = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, b0), _mm_cmpeq_epi8(v, b1)),
                                       _mm_or_si128(_mm_cmpeq_epi8(v, b2), _mm_cmpeq_epi8(v, b3)));
        m |= static_cast<uint64_t>(static_cast<uint32_t>(_mm_movemask_epi8(x))) << (16 * j);
    }
#else
    for (int j = 0; j < 64; ++j) {
        if (std::find(bytes, bytes + count, p[j]) != bytes + count)
            m |= uint64_t{1} << j;
    }
#endif
    return m;
}

inline StreamBytes Bytes64(const char* p, const char* marked, int count) {
    const SelBlockMasks m = selMasks64(p);
    StreamBytes b;
    b.quote = m.quote;
    b.parity = selPrefixXor(m.quote);
    b.comma = m.comma;
    b.lineEnd = m.lf | m.cr;
    b.bad = m.bad;
    b.mark = Marks64(p, marked, count);
    return b;
}

#if defined(__x86_64__)
// A byte 32 times, as a constant a compare can take from memory.
struct alignas(32) Splat32 {
    uint64_t words[4];
};
constexpr Splat32 Splat(uint8_t b) {
    const uint64_t w = b * 0x0101010101010101ULL;
    return Splat32{{w, w, w, w}};
}
constexpr Splat32 kQuote = Splat('"'), kComma = Splat(','), kLf = Splat('\n'), kCr = Splat('\r'), kTab = Splat('\t'),
                  kSpace = Splat(0x20), kDel = Splat(0x7F);

__attribute__((target("avx2"))) inline __m256i Load(const Splat32& s) {
    return _mm256_load_si256(reinterpret_cast<const __m256i*>(s.words));
}

// The vectors the stream compares with: the marked bytes, then the CSV bytes (kQuote ...).
enum { kQuoteAt = SelRecordStream::kMarkedMost, kCommaAt, kLfAt, kCrAt, kTabAt, kSpaceAt, kDelAt, kVectors };

// What the stream needs of 32 bytes: quotes, commas, line ends, marked bytes; the bad ones as a
// vector, looked at only where there are some.
struct Half {
    uint64_t quote, comma, lineEnd, mark;
    __m256i bad;
};

__attribute__((target("avx2"))) inline Half Half32(const char* p, const __m256i* marked, int count) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    const __m256i line = _mm256_or_si256(_mm256_cmpeq_epi8(v, marked[kLfAt]), _mm256_cmpeq_epi8(v, marked[kCrAt]));
    Half h;
    // Signed: bytes from 0x80 are below 0x20 too.
    h.bad = _mm256_or_si256(_mm256_andnot_si256(_mm256_or_si256(line, _mm256_cmpeq_epi8(v, marked[kTabAt])),
                                                _mm256_cmpgt_epi8(marked[kSpaceAt], v)),
                            _mm256_cmpeq_epi8(v, marked[kDelAt]));
    __m256i mark = _mm256_cmpeq_epi8(v, marked[0]);
    if (count > 1)
        mark = _mm256_or_si256(mark, _mm256_cmpeq_epi8(v, marked[1]));
    if (count > 2)
        mark = _mm256_or_si256(mark, _mm256_cmpeq_epi8(v, marked[2]));
    if (count > 3)
        mark = _mm256_or_si256(mark, _mm256_cmpeq_epi8(v, marked[3]));
    h.quote = selBits32(_mm256_cmpeq_epi8(v, marked[kQuoteAt]));
    h.comma = selBits32(_mm256_cmpeq_epi8(v, marked[kCommaAt]));
    h.lineEnd = selBits32(line);
    h.mark = count > 0 ? selBits32(mark) : 0;
    return h;
}

__attribute__((target("avx2"))) inline void SplatMarked(const char* marked, __m256i* out) {
    for (int k = 0; k < SelRecordStream::kMarkedMost; ++k)
        out[k] = _mm256_set1_epi8(marked[k]);
    out[kQuoteAt] = Load(kQuote);
    out[kCommaAt] = Load(kComma);
    out[kLfAt] = Load(kLf);
    out[kCrAt] = Load(kCr);
    out[kTabAt] = Load(kTab);
    out[kSpaceAt] = Load(kSpace);
    out[kDelAt] = Load(kDel);
    // Kept in memory, not made again from immediates at every block.
    asm volatile("" : : "r"(out) : "memory");
}

// As Bytes64 from two halves of 32 bytes, the quotes' parity by a carry-less multiplication.
__attribute__((target("avx2,pclmul"))) inline StreamBytes Bytes64Wide(const char* p, const __m256i* marked,
                                                                      int count) {
    const Half a = Half32(p, marked, count);
    const Half b = Half32(p + 32, marked, count);
    StreamBytes s;
    s.quote = a.quote | b.quote << 32;
    s.comma = a.comma | b.comma << 32;
    s.lineEnd = a.lineEnd | b.lineEnd << 32;
    s.mark = a.mark | b.mark << 32;
    const __m256i anyBad = _mm256_or_si256(a.bad, b.bad);
    if (!_mm256_testz_si256(anyBad, anyBad))
        s.bad = selBits32(a.bad) | selBits32(b.bad) << 32;
    s.parity = static_cast<uint64_t>(_mm_cvtsi128_si64(
        _mm_clmulepi64_si128(_mm_set_epi64x(0, static_cast<int64_t>(s.quote)), _mm_set1_epi8(-1), 0)));
    return s;
}

bool HasWide() {
    static const bool has = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("pclmul");
    return has;
}
#endif

} // namespace

SelRecordStream::SelRecordStream(std::string_view marked) {
    markedCount_ = static_cast<int>(std::min<size_t>(marked.size(), kMarkedMost));
    std::copy(marked.begin(), marked.begin() + markedCount_, marked_);
}

template <bool kWide>
__attribute__((always_inline)) inline bool SelRecordStream::SplitWith(const char* buf, int64_t offset, int32_t start,
                                                                      int32_t len, int32_t fields, int32_t* ends,
                                                                      int32_t* next) {
    // The stream's state in locals while the record is split; kept again when it proves plain
    // (any other record starts the stream anew).
#if defined(__x86_64__)
    __m256i wideMarks[kVectors];
    if constexpr (kWide)
        SplatMarked(marked_, wideMarks);
#endif
    int32_t base = base_;
    SelCsvCarry carry = carry_;
    SelCsvBlock block = block_;
    uint64_t bad = bad_;
    uint64_t mark = mark_;
    // The block at `base` stepped with the carry, when it lies whole inside buf[0, len).
    auto step = [&]() {
        if (base + 64 > len)
            return false;
        StreamBytes b;
#if defined(__x86_64__)
        if constexpr (kWide)
            b = Bytes64Wide(buf + base, wideMarks, markedCount_);
        else
#endif
            b = Bytes64(buf + base, marked_, markedCount_);
        block = selCsvStep(b.quote, b.parity, b.comma, b.lineEnd, &carry);
        bad = b.bad;
        mark = b.mark;
        return true;
    };
    const bool goesOn = buf == buf_ && offset == offset_ && start == next_;
    next_ = -1; // until the record proves plain
    if (!goesOn) {
        buf_ = buf;
        offset_ = offset;
        base = start;
        carry = SelCsvCarry{};
        if (!step())
            return false;
    }
    while (start >= base + 64) {
        base += 64;
        if (!step())
            return false;
    }
    markCount_ = 0;
    markBase_ = base;
    int32_t found = 0; // terminators so far
    uint64_t from = ~uint64_t{0} << (start - base);
    for (;;) {
        const uint64_t lineEnds = block.lineEnd & from;
        // The record's bits of the block: from its start up to its line end.
        const uint64_t within = (lineEnds != 0 ? lineEnds ^ (lineEnds - 1) : ~uint64_t{0}) & from;
        if (((bad | block.broken) & within) != 0)
            return false;
        if (markCount_ == marks_.size())
            marks_.push_back(mark);
        else
            marks_[markCount_] = mark;
        ++markCount_;
        uint64_t commas = block.comma & within;
        const int count = std::popcount(commas);
        if (found + count > fields - 1)
            return false; // more fields than the header's
        // Eight places a round without a branch for each; the writes past the last comma fall in
        // the room the array has beyond the fields (kEndsRoom), and later ones write over them.
        for (int32_t* out = ends + found; commas != 0; out += 8) {
            for (int i = 0; i < 8; ++i) {
                out[i] = base + std::countr_zero(commas);
                commas &= commas - 1;
            }
        }
        found += count;
        if (lineEnds != 0) {
            const int32_t end = base + std::countr_zero(lineEnds);
            if (found != fields - 1 || end == start)
                return false;
            ends[found] = end;
            int32_t after = end + 1;
            if (buf[end] == '\r') {
                if (after >= len)
                    return false; // whether a line feed follows is not known yet
                after += buf[after] == '\n' ? 1 : 0;
            }
            *next = after;
            next_ = after;
            base_ = base;
            carry_ = carry;
            block_ = block;
            bad_ = bad;
            mark_ = mark;
            return true;
        }
        base += 64;
        if (!step())
            return false;
        from = ~uint64_t{0};
    }
}

#if defined(__x86_64__)
__attribute__((target("avx2,pclmul,popcnt,bmi"), flatten)) bool
SelRecordStream::SplitWide(const char* buf, int64_t offset, int32_t start, int32_t len, int32_t fields, int32_t* ends,
                           int32_t* next) {
    return SplitWith<true>(buf, offset, start, len, fields, ends, next);
}
#endif

bool SelRecordStream::Split(const char* buf, int64_t offset, int32_t start, int32_t len, int32_t fields,
                            int32_t* ends, int32_t* next) {
    if (fields < 1)
        return false;
#if defined(__x86_64__)
    if (HasWide())
        return SplitWide(buf, offset, start, len, fields, ends, next);
#endif
    return SplitWith<false>(buf, offset, start, len, fields, ends, next);
}
