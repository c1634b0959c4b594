// Records passed over without their fields being parsed (selPrefilter.h).
#include "selsrc/selPrefilter.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <system_error>
#include <thread>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "qevasrc/qevaThreads.h"
#include "selsrc/selCsvBlock.h"
#include "selsrc/selScan.h"

namespace {

// A set of literals one of which a record must hold; nullopt: nothing is needed.
using Needs = std::optional<std::vector<std::string>>;

bool WordByte(unsigned char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}

// The literal a term condition's hit needs, or "" when it needs none we can look for. The anchors
// and the word markers only narrow where the text may stand.
std::string TermLiteral(const SelCondition& c) {
    if (c.kind != SEL_REC_TERM)
        return {};
    if (c.opCode != SEL_OP_CONTAINS && c.opCode != SEL_OP_NOT_CONTAINS && c.opCode != SEL_OP_EQ &&
        c.opCode != SEL_OP_NOT_EQ)
        return {};
    std::string literal;
    for (const SelItem& item : c.term.items) {
        if (item.kind != SEL_REC_STRING)
            return {};
        std::string_view t = item.text;
        if (t == "\\<" || t == "\\>")
            continue;
        if (!literal.empty())
            return {};
        if (!t.empty() && t.front() == '^')
            t.remove_prefix(1);
        if (t.size() >= 2 && t.substr(t.size() - 2) == "\\>")
            t.remove_suffix(2);
        if (!t.empty() && t.back() == '$')
            t.remove_suffix(1);
        if (t.empty() ||
            !std::all_of(t.begin(), t.end(), [](char b) { return WordByte(static_cast<unsigned char>(b)); }))
            return {};
        literal.assign(t);
    }
    return literal;
}

// Of two sets that are both needed, the one more worth looking for: fewer literals, then longer.
Needs Narrower(Needs a, Needs b) {
    if (!a)
        return b;
    if (!b)
        return a;
    if (a->size() != b->size())
        return a->size() < b->size() ? a : b;
    auto shortest = [](const std::vector<std::string>& v) {
        size_t n = SIZE_MAX;
        for (const std::string& l : v)
            n = std::min(n, l.size());
        return n;
    };
    return shortest(*a) >= shortest(*b) ? a : b;
}

Needs Either(Needs a, Needs b) {
    if (!a || !b)
        return std::nullopt;
    for (std::string& l : *b) {
        if (std::find(a->begin(), a->end(), l) == a->end())
            a->push_back(std::move(l));
    }
    if (a->size() > SEL_PREFILTER_LITERALS_MAX)
        return std::nullopt;
    return a;
}

struct Deriver {
    const SelJudgeTable& t;
    std::vector<const SelCondition*> byNumber;
    std::vector<int8_t> state; // per formula: 0 not yet, 1 in progress, 2 done
    std::vector<Needs> done;

    explicit Deriver(const SelJudgeTable& table) : t(table) {
        for (const SelCondition& c : t.merged.conditions) {
            if (c.number <= 0)
                continue;
            if (byNumber.size() <= static_cast<size_t>(c.number))
                byNumber.resize(static_cast<size_t>(c.number) + 1, nullptr);
            if (byNumber[static_cast<size_t>(c.number)] == nullptr || c.kind == SEL_REC_TERM)
                byNumber[static_cast<size_t>(c.number)] = &c;
        }
        state.assign(t.polish.size() + 1, 0);
        done.assign(t.polish.size() + 1, std::nullopt);
    }

    Needs Condition(int32_t n) const {
        if (n <= 0 || static_cast<size_t>(n) >= byNumber.size() || byNumber[static_cast<size_t>(n)] == nullptr)
            return std::nullopt;
        std::string l = TermLiteral(*byNumber[static_cast<size_t>(n)]);
        if (l.empty())
            return std::nullopt;
        return std::vector<std::string>{std::move(l)};
    }

    Needs Formula(int32_t n) {
        if (n <= 0 || static_cast<size_t>(n) > t.polish.size())
            return std::nullopt;
        if (state[static_cast<size_t>(n)] == 2)
            return done[static_cast<size_t>(n)];
        if (state[static_cast<size_t>(n)] == 1)
            return std::nullopt;
        state[static_cast<size_t>(n)] = 1;
        std::vector<Needs> stack;
        bool broken = false;
        for (const SelFormulaItem& item : t.polish[static_cast<size_t>(n - 1)].items) {
            if (item.kind == SEL_ITEM_CONDITION) {
                stack.push_back(Condition(item.value));
            } else if (item.kind == SEL_ITEM_FORMULA) {
                stack.push_back(Formula(item.value));
            } else if (item.kind == SEL_ITEM_NOT) {
                if (stack.empty()) {
                    broken = true;
                    break;
                }
                stack.back() = std::nullopt;
            } else if (item.kind == SEL_ITEM_AND || item.kind == SEL_ITEM_OR) {
                if (stack.size() < 2) {
                    broken = true;
                    break;
                }
                Needs b = std::move(stack.back());
                stack.pop_back();
                Needs a = std::move(stack.back());
                stack.back() = item.kind == SEL_ITEM_AND ? Narrower(std::move(a), std::move(b))
                                                         : Either(std::move(a), std::move(b));
            } else {
                break; // the end item
            }
        }
        Needs result = !broken && stack.size() == 1 ? stack.front() : std::nullopt;
        state[static_cast<size_t>(n)] = 2;
        done[static_cast<size_t>(n)] = result;
        return result;
    }
};

#if defined(__x86_64__)
// Candidates by the literal's first and last byte, 32 places at a time, each checked whole.
__attribute__((target("avx2"))) int64_t FindAvx2(const char* buf, int64_t from, int64_t to, const std::string& l) {
    const int64_t k = static_cast<int64_t>(l.size());
    const __m256i first = _mm256_set1_epi8(l.front());
    const __m256i last = _mm256_set1_epi8(l.back());
    int64_t i = from;
    for (; i + k - 1 + 32 <= to; i += 32) {
        const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(buf + i));
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(buf + i + k - 1));
        uint32_t m = static_cast<uint32_t>(
            _mm256_movemask_epi8(_mm256_and_si256(_mm256_cmpeq_epi8(a, first), _mm256_cmpeq_epi8(b, last))));
        while (m != 0) {
            const int bit = __builtin_ctz(m);
            if (std::memcmp(buf + i + bit + 1, l.data() + 1, static_cast<size_t>(k - 2 > 0 ? k - 2 : 0)) == 0)
                return i + bit;
            m &= m - 1;
        }
    }
    for (; i + k <= to; ++i) {
        if (buf[i] == l.front() && std::memcmp(buf + i, l.data(), static_cast<size_t>(k)) == 0)
            return i;
    }
    return -1;
}
#endif

int64_t FindSse2(const char* buf, int64_t from, int64_t to, const std::string& l) {
    const int64_t k = static_cast<int64_t>(l.size());
    int64_t i = from;
#if defined(__SSE2__)
    const __m128i first = _mm_set1_epi8(l.front());
    const __m128i last = _mm_set1_epi8(l.back());
    for (; i + k - 1 + 16 <= to; i += 16) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(buf + i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(buf + i + k - 1));
        unsigned m =
            static_cast<unsigned>(_mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(a, first), _mm_cmpeq_epi8(b, last))));
        while (m != 0) {
            const int bit = __builtin_ctz(m);
            if (std::memcmp(buf + i + bit + 1, l.data() + 1, static_cast<size_t>(k - 2 > 0 ? k - 2 : 0)) == 0)
                return i + bit;
            m &= m - 1;
        }
    }
#endif
    for (; i + k <= to; ++i) {
        if (buf[i] == l.front() && std::memcmp(buf + i, l.data(), static_cast<size_t>(k)) == 0)
            return i;
    }
    return -1;
}

// The structural bytes of 64 bytes from p: quote, comma, every byte below 0x20 and from 0x7F.
uint64_t Structural64(const char* p) {
#if defined(__SSE2__)
    uint64_t m = 0;
    const __m128i quote = _mm_set1_epi8('"');
    const __m128i comma = _mm_set1_epi8(',');
    const __m128i space = _mm_set1_epi8(0x20);
    const __m128i del = _mm_set1_epi8(0x7F);
    for (int j = 0; j < 4; ++j) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * j));
        // Signed: bytes from 0x80 are below 0x20 too.
        const __m128i x = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, quote), _mm_cmpeq_epi8(v, comma)),
                                       _mm_or_si128(_mm_cmplt_epi8(v, space), _mm_cmpeq_epi8(v, del)));
        m |= static_cast<uint64_t>(static_cast<uint32_t>(_mm_movemask_epi8(x))) << (16 * j);
    }
    return m;
#else
    uint64_t m = 0;
    for (int j = 0; j < 64; ++j) {
        const unsigned char c = static_cast<unsigned char>(p[j]);
        if (c == '"' || c == ',' || c < 0x20 || c >= 0x7F)
            m |= uint64_t{1} << j;
    }
    return m;
#endif
}

// Of the candidate places `m` in the 64 bytes from p (first and last byte alike), those where `l`
// begins.
uint64_t Verified(const char* p, uint64_t m, const std::string& l) {
    uint64_t found = 0;
    for (; m != 0; m &= m - 1) {
        const int bit = __builtin_ctzll(m);
        if (std::memcmp(p + bit + 1, l.data() + 1, l.size() - 2) == 0)
            found |= uint64_t{1} << bit;
    }
    return found;
}

// The places in the 64 bytes from p where `l` (2 bytes or more, all of them readable) begins.
uint64_t Occurrences64(const char* p, const std::string& l) {
    uint64_t m = 0;
#if defined(__SSE2__)
    const __m128i first = _mm_set1_epi8(l.front());
    const __m128i last = _mm_set1_epi8(l.back());
    for (int j = 0; j < 4; ++j) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * j));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * j + l.size() - 1));
        m |= static_cast<uint64_t>(static_cast<uint32_t>(
                 _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(a, first), _mm_cmpeq_epi8(b, last)))))
             << (16 * j);
    }
#else
    for (int j = 0; j < 64; ++j) {
        if (p[j] == l.front() && p[j + l.size() - 1] == l.back())
            m |= uint64_t{1} << j;
    }
#endif
    return Verified(p, m, l);
}

#if defined(__x86_64__)
__attribute__((target("avx2"))) inline uint64_t Occurrences64Avx2(const char* p, const std::string& l) {
    const __m256i first = _mm256_set1_epi8(l.front());
    const __m256i last = _mm256_set1_epi8(l.back());
    uint64_t m = 0;
    for (int j = 0; j < 2; ++j) {
        const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32 * j));
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32 * j + l.size() - 1));
        m |= static_cast<uint64_t>(static_cast<uint32_t>(
                 _mm256_movemask_epi8(_mm256_and_si256(_mm256_cmpeq_epi8(a, first), _mm256_cmpeq_epi8(b, last)))))
             << (32 * j);
    }
    return Verified(p, m, l);
}
#endif

// The quotes, commas and line feeds of 64 bytes from p, or false when they hold a CR or a bad
// byte (selMasks64's `bad`), which the block's full masks are then made for: both are rare, and
// looking for them together in the vectors spares their masks in every other block.
inline bool PlainMasks64(const char* p, SelBlockMasks* m) {
    *m = selMasks64(p);
    return (m->cr | m->bad) == 0;
}

#if defined(__x86_64__)
__attribute__((target("avx2"))) inline bool PlainMasks64Avx2(const char* p, SelBlockMasks* m) {
    const __m256i quote = _mm256_set1_epi8('"');
    const __m256i comma = _mm256_set1_epi8(',');
    const __m256i lf = _mm256_set1_epi8('\n');
    const __m256i tab = _mm256_set1_epi8('\t');
    const __m256i space = _mm256_set1_epi8(0x20);
    const __m256i del = _mm256_set1_epi8(0x7F);
    const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32));
    const __m256i lfA = _mm256_cmpeq_epi8(a, lf);
    const __m256i lfB = _mm256_cmpeq_epi8(b, lf);
    // Below 0x20 but TAB and LF (so a CR too), or 0x7F; signed, so bytes from 0x80 as well.
    const __m256i oddA = _mm256_or_si256(
        _mm256_andnot_si256(_mm256_or_si256(lfA, _mm256_cmpeq_epi8(a, tab)), _mm256_cmpgt_epi8(space, a)),
        _mm256_cmpeq_epi8(a, del));
    const __m256i oddB = _mm256_or_si256(
        _mm256_andnot_si256(_mm256_or_si256(lfB, _mm256_cmpeq_epi8(b, tab)), _mm256_cmpgt_epi8(space, b)),
        _mm256_cmpeq_epi8(b, del));
    const __m256i odd = _mm256_or_si256(oddA, oddB);
    if (!_mm256_testz_si256(odd, odd)) {
        *m = selMasks64Avx2(p);
        return false;
    }
    m->quote = selBits32(_mm256_cmpeq_epi8(a, quote)) | selBits32(_mm256_cmpeq_epi8(b, quote)) << 32;
    m->comma = selBits32(_mm256_cmpeq_epi8(a, comma)) | selBits32(_mm256_cmpeq_epi8(b, comma)) << 32;
    m->lf = selBits32(lfA) | selBits32(lfB) << 32;
    m->cr = 0;
    m->bad = 0;
    return true;
}
#endif

// Bits of x below bit `n` (all of them for n 64).
inline uint64_t BitsBelow(uint64_t x, int n) {
    return n >= 64 ? x : x & ((uint64_t{1} << n) - 1);
}

// The whole blocks of 64 bytes from `start`: records of LF line ends, quotes that open fields,
// double inside them and close them before ',' or the line end, and the wanted number of fields,
// each ending at or before `clean`, are passed. Anything else in a block (a CR, a byte the exact
// check looks at, a quote out of place, another field count) ends the pass at the start of its
// record, where the exact check goes on. With `literal` (2 bytes or more) a record that holds it
// ends the pass too, and so does the last literal's length of the bytes. The record start it
// stopped at; *passed counts.
//
// A block ends one record at most as a rule (records are longer than a block): that record is
// judged without a branch on whether the block ends one, which the processor could not foretell.
template <bool (*kMasks)(const char*, SelBlockMasks*), uint64_t (*kParity)(uint64_t),
          uint64_t (*kOccurrences)(const char*, const std::string&)>
__attribute__((always_inline)) inline int32_t PassBlocksWith(const char* buf, int32_t start, int32_t len, int64_t clean,
                                                             int32_t fieldsWanted, int64_t* passed,
                                                             const std::string* literal) {
    int32_t record = start;
    int32_t fields = 1;
    int64_t count = 0;
    SelCsvCarry carry;
    int64_t literalAt = INT64_MAX; // the first occurrence of the literal met
    const int32_t blockEnd = literal != nullptr ? len - static_cast<int32_t>(literal->size()) + 1 : len;
    for (int32_t base = start; base + 64 <= blockEnd && base < clean; base += 64) {
        SelBlockMasks m;
        if (!kMasks(buf + base, &m) && m.bad != 0)
            break;
        if (literal != nullptr && literalAt == INT64_MAX) {
            const uint64_t at = kOccurrences(buf + base, *literal);
            if (at != 0)
                literalAt = base + __builtin_ctzll(at);
        }
        const SelCsvBlock b = selCsvStep(m.quote, kParity(m.quote), m.comma, m.lf | m.cr, &carry);
        if ((m.cr & b.outside) != 0 || b.broken != 0)
            break;
        const uint64_t commas = b.comma;
        const uint64_t ends = b.lineEnd;
        if ((ends & (ends - 1)) == 0) {
            // No line end (bit 64) or one.
            const int bit = ends != 0 ? __builtin_ctzll(ends) : 64;
            const int before = __builtin_popcountll(BitsBelow(commas, bit));
            const int all = __builtin_popcountll(commas);
            const int64_t p = static_cast<int64_t>(base) + bit;
            const bool ended = ends != 0;
            if (ended && (p == record || fields + before != fieldsWanted || p + 1 > clean ||
                          p - record > SEL_RECORD_MAX || literalAt < p))
                break;
            count += ended ? 1 : 0;
            record = ended ? static_cast<int32_t>(p + 1) : record;
            fields = ended ? 1 + all - before : fields + all;
            continue;
        }
        uint64_t rest = commas;
        bool stop = false;
        for (uint64_t e = ends; e != 0; e &= e - 1) {
            const int bit = __builtin_ctzll(e);
            const uint64_t below = (uint64_t{1} << bit) - 1;
            fields += __builtin_popcountll(rest & below);
            rest &= ~below;
            const int32_t p = base + bit;
            if (p == record || fields != fieldsWanted || p + 1 > clean || p - record > SEL_RECORD_MAX ||
                literalAt < p) {
                stop = true;
                break;
            }
            ++count;
            record = p + 1;
            fields = 1;
        }
        if (stop)
            break;
        fields += __builtin_popcountll(rest);
    }
    *passed += count;
    return record;
}

#if defined(__x86_64__)
// The quotes' prefix parity in one carry-less multiplication.
__attribute__((target("pclmul"))) inline uint64_t ParityClmul(uint64_t quote) {
    return static_cast<uint64_t>(
        _mm_cvtsi128_si64(_mm_clmulepi64_si128(_mm_set_epi64x(0, static_cast<int64_t>(quote)), _mm_set1_epi8(-1), 0)));
}

__attribute__((target("avx2,pclmul,popcnt,bmi"))) int32_t PassBlocksAvx2(const char* buf, int32_t start, int32_t len,
                                                                         int64_t clean, int32_t fieldsWanted,
                                                                         int64_t* passed, const std::string* literal) {
    return PassBlocksWith<PlainMasks64Avx2, ParityClmul, Occurrences64Avx2>(buf, start, len, clean, fieldsWanted,
                                                                            passed, literal);
}
#endif

int32_t PassBlocks(const char* buf, int32_t start, int32_t len, int64_t clean, int32_t fieldsWanted, int64_t* passed,
                   const std::string* literal = nullptr) {
#if defined(__x86_64__)
    static const bool clmul = __builtin_cpu_supports("pclmul");
    if (selHasAvx2() && clmul)
        return PassBlocksAvx2(buf, start, len, clean, fieldsWanted, passed, literal);
#endif
    return PassBlocksWith<PlainMasks64, selPrefixXor, Occurrences64>(buf, start, len, clean, fieldsWanted, passed,
                                                                     literal);
}

} // namespace

int64_t selFindLiteral(const char* buf, int64_t from, int64_t to, const std::string& literal) {
    if (literal.empty() || to - from < static_cast<int64_t>(literal.size()))
        return -1;
    if (literal.size() == 1) {
        const void* p = std::memchr(buf + from, literal[0], static_cast<size_t>(to - from));
        return p != nullptr ? static_cast<const char*>(p) - buf : -1;
    }
#if defined(__x86_64__)
    if (selHasAvx2())
        return FindAvx2(buf, from, to, literal);
#endif
    return FindSse2(buf, from, to, literal);
}

void selPrefilterSetUp(SelScan* s) {
    SelPrefilter& f = s->prefilter;
    if (f.made)
        return;
    f = SelPrefilter{};
    f.made = true;
    const SelOptions* o = s->options;
    if (o->inFileType != SEL_INPUT_CSV || o->ankMix == 1 || o->knjMix == 1 || o->skipLength != 0 ||
        s->work->outputs.empty())
        return;
    Deriver d(s->work->judge);
    Needs all = std::vector<std::string>{};
    for (const SelOutputEntry& e : s->work->outputs) {
        all = Either(std::move(all), d.Formula(e.root));
        if (!all)
            return;
    }
    if (all->empty())
        return;
    f.literals = std::move(*all);
    f.on = true;
}

// The records from `start` that can be passed (selPrefilter.h), each ending at or before
// `clean`: by whole blocks while they are plain, then byte by byte up to the first record that
// cannot be passed. The record start it stopped at; *passed counts the records passed.
static int32_t PassRecords(const char* buf, int32_t start, int32_t len, int64_t clean, int32_t fieldsWanted,
                           int64_t* passed) {
    const int32_t from = PassBlocks(buf, start, len, clean, fieldsWanted, passed);
    int32_t record = from; // start of the record being checked
    int32_t fieldStart = from;
    int32_t fields = 1;
    int32_t closedAt = -2; // position of the quote that closed the current field
    bool fieldQuoted = false;
    bool inQuotes = false;
    int32_t blockBase = from;
    uint64_t events = 0;
    auto load = [&]() {
        if (blockBase + 64 <= len) {
            events = Structural64(buf + blockBase);
            return;
        }
        events = 0;
        for (int32_t j = 0; blockBase + j < len; ++j) {
            const unsigned char c = static_cast<unsigned char>(buf[blockBase + j]);
            if (c == '"' || c == ',' || c < 0x20 || c >= 0x7F)
                events |= uint64_t{1} << j;
        }
    };
    load();
    for (;;) {
        if (events == 0) {
            blockBase += 64;
            if (blockBase >= clean)
                break;
            load();
            continue;
        }
        const int32_t p = blockBase + __builtin_ctzll(events);
        events &= events - 1;
        if (p < record)
            continue; // the line feed of a CR LF
        if (p >= clean)
            break;
        const unsigned char c = static_cast<unsigned char>(buf[p]);
        if (inQuotes) {
            if (c == '"') {
                inQuotes = false;
                closedAt = p;
            } else if (c != ',' && c != '\r' && c != '\n' && c != '\t') {
                break;
            }
            continue;
        }
        if (c == '"') {
            if (p == fieldStart)
                fieldQuoted = true;
            else if (!fieldQuoted || closedAt != p - 1)
                break;       // a quote inside an unquoted field, or text after a closing quote
            inQuotes = true; // an opening or a doubled quote
            continue;
        }
        if (c == '\t')
            continue;
        if (c != ',' && c != '\r' && c != '\n')
            break;
        if (fieldQuoted && closedAt != p - 1)
            break;
        if (c == ',') {
            ++fields;
            fieldStart = p + 1;
            fieldQuoted = false;
            continue;
        }
        // A line end: the record is whole.
        int32_t next = p + 1;
        if (c == '\r') {
            if (p + 1 >= len)
                break; // whether a line feed follows is not known yet
            if (buf[p + 1] == '\n')
                next = p + 2;
        }
        if (p == record || fields != fieldsWanted || next > clean || p - record > SEL_RECORD_MAX)
            break;
        ++*passed;
        record = next;
        fieldStart = next;
        fields = 1;
        fieldQuoted = false;
        closedAt = -2;
    }
    return record;
}

// The nearest occurrence of any literal at or after a position, found once and kept while the
// position has not passed it.
struct LiteralCursor {
    std::vector<int64_t> searchedFrom, bound;
    std::vector<uint8_t> found;
    explicit LiteralCursor(size_t n) : searchedFrom(n, -1), bound(n, -1), found(n, 0) {}
    // The buffer offset before which no record holds a literal: records of buf[here..len) that
    // end at or before it hold none; `base` is the buffer's file offset.
    int64_t Clean(const std::vector<std::string>& literals, const char* buf, int64_t base, int32_t start, int32_t len) {
        const int64_t here = base + start;
        const int64_t end = base + len;
        int64_t clean = len;
        for (size_t i = 0; i < literals.size(); ++i) {
            const bool valid = searchedFrom[i] >= 0 && searchedFrom[i] <= here && here <= bound[i];
            if (!valid || (found[i] == 0 && bound[i] < end)) {
                // Occurrences that start before the last bound and reach past it were not looked at.
                const int64_t from =
                    valid ? std::max<int64_t>(here, bound[i] - static_cast<int64_t>(literals[i].size()) + 1) : here;
                const int64_t at = selFindLiteral(buf, from - base, len, literals[i]);
                if (!valid)
                    searchedFrom[i] = here;
                found[i] = at >= 0 ? 1 : 0;
                bound[i] = at >= 0 ? base + at : end;
            }
            if (found[i] != 0)
                clean = std::min<int64_t>(clean, bound[i] - base);
        }
        return clean;
    }
};

// ---- the passes worked out ahead on several threads ----
// A mapped file is cut into pieces; each piece's thread works out, from a record start of its
// own, which runs of records can be passed and which records must be parsed. An entry says: "a
// parse that stands at a record start at `start` may pass `count` records and go on at `end`"
// (count 0: the record at `start` is parsed). Every entry holds whatever came before it, so an
// entry that the parse never stands at (a piece that began inside a quoted field, a record the
// parse ends elsewhere) is merely not used: the parse goes on by itself until it meets one.

struct SelGap {
    int64_t start;
    int64_t end;
    int64_t count;
};

struct SelGapTable {
    std::vector<SelGap> gaps; // by start
    size_t at = 0;            // the first entry not behind the parse
};

namespace {

int64_t g_pieceMin = 1 << 20;        // a piece's least size
int64_t g_parallelMin = 8 * 1048576; // the least file for which threads are started
constexpr int kPiecesPerThread = 4;
// Pieces no larger than this, so that the threads end close together.
constexpr int64_t kPieceMost = 4 << 20;

// Where the record that begins at `start` ends by its quotes alone, past its line end; the end of
// data when it has none.
int64_t RecordEndByQuotes(const char* buf, int64_t start, int64_t len) {
    bool inQuotes = false;
    for (int64_t p = start; p < len; ++p) {
        const char c = buf[p];
        if (c == '"')
            inQuotes = !inQuotes;
        else if (!inQuotes && c == '\n')
            return p + 1;
        else if (!inQuotes && c == '\r')
            return p + 1 < len && buf[p + 1] == '\n' ? p + 2 : p + 1;
    }
    return len;
}

// A piece's thread reads its bytes into a window of its own (pread) rather than through the
// mapping: bytes looked at in the processor's caches, and no page of the mapping touched that the
// parse will not read (mapping pages, and unmapping them at the end, cost more than the copy).
//
// That holds for many threads, whose page faults on the one mapping meet each other and whose
// pages are all unmapped at the end; on a few the copy costs more than the faults, and they read
// through the mapping (a 200 MB file on 2 cores: 0.084 s and 0.087 processor seconds through the
// mapping, 0.093 and 0.095 in windows; on 15: 0.033 and 0.028 s).
constexpr int kWindowThreadsLeast = 5;
constexpr int64_t kWindowDefault = 256 << 10;
int64_t g_windowBytes = kWindowDefault;
int g_windowUse = 0; // tests: 1 windows at every thread count, -1 never, 0 from kWindowThreadsLeast
// A window whose parse stopped within its last quarter is read again from there: the record there
// may merely be cut by the window.
int64_t WindowMargin() {
    return g_windowBytes / 4;
}

// Reads [at, at + n) of the file open on fd into out; the bytes read (fewer at a shorter file).
int64_t ReadAt(int fd, char* out, int64_t at, int64_t n) {
    int64_t got = 0;
    while (got < n) {
        const ssize_t r = pread(fd, out + got, static_cast<size_t>(n - got), at + got);
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0)
            break;
        got += r;
    }
    return got;
}

// The entries of the piece [from, to): from its first record start (`from` itself for the first
// piece, else the byte after its first line feed) to the last record that begins before `to`.
// With `fd` (the mapped file's descriptor, or -1) the bytes are read in windows.
std::vector<SelGap> PieceGaps(const char* buf, int fd, int64_t from, int64_t to, int64_t len, bool first,
                              const std::vector<std::string>& literals, int32_t fieldsWanted) {
    std::vector<SelGap> gaps;
    int64_t pos = from;
    if (!first) {
        const void* lf = std::memchr(buf + from - 1, '\n', static_cast<size_t>(len - from + 1));
        if (lf == nullptr)
            return gaps;
        pos = static_cast<const char*>(lf) - buf + 1;
    }
    LiteralCursor cursor(literals.size());
    const bool single = literals.size() == 1 && literals.front().size() >= 2;
    // The bytes looked at: window[0, wend - base) holds the file's [base, wend).
    std::vector<char> room(fd >= 0 ? static_cast<size_t>(g_windowBytes) + 1 : 0);
    const char* window = fd >= 0 ? room.data() : buf;
    int64_t base = 0;
    int64_t wend = fd >= 0 ? 0 : len;
    while (pos < to && pos < len) {
        if (fd >= 0 && (pos >= wend || (wend < std::min(to, len) && pos >= wend - WindowMargin()))) {
            const int64_t want = std::min(g_windowBytes, len - pos);
            if (ReadAt(fd, room.data(), pos, want) != want)
                break; // the file is shorter than its mapping: the parse meets that by itself
            room[static_cast<size_t>(want)] = '\0';
            base = pos;
            wend = pos + want;
        }
        const int32_t wlen = static_cast<int32_t>(wend - base);
        const int32_t at = static_cast<int32_t>(pos - base);
        // Only records that end by `to` are passed: the literals are looked for up to there.
        const int32_t limit = static_cast<int32_t>(std::min(to, wend) - base);
        int64_t passed = 0;
        // One literal is looked for in the same pass over the bytes as the records' form; the
        // cursor looks for it only from where that pass stopped.
        const int32_t from =
            single ? PassBlocks(window, at, wlen, limit, fieldsWanted, &passed, &literals.front()) : at;
        const int64_t clean = cursor.Clean(literals, window, base, from, limit);
        const int64_t stop =
            base + (clean > from ? PassRecords(window, from, wlen, clean, fieldsWanted, &passed) : from);
        if (passed > 0)
            gaps.push_back({pos, stop, passed});
        if (stop >= to || stop >= len)
            break;
        if (wend < std::min(to, len) && stop >= wend - WindowMargin()) {
            pos = stop; // read again from the record the window may have cut
            continue;
        }
        gaps.push_back({stop, stop, 0});
        const int64_t end = base + RecordEndByQuotes(window, stop - base, wend - base);
        pos = end < wend || wend == len ? end : RecordEndByQuotes(buf, stop, len);
    }
    return gaps;
}

// The entries of the mapped file from the record start `from`, worked out on `threads` threads.
std::shared_ptr<SelGapTable> MakeGapTable(const char* buf, int fd, int64_t from, int64_t len, int threads,
                                          const std::vector<std::string>& literals, int32_t fieldsWanted) {
    auto table = std::make_shared<SelGapTable>();
    int64_t pieces = std::min<int64_t>(
        std::max<int64_t>(static_cast<int64_t>(threads) * kPiecesPerThread, (len - from) / kPieceMost),
        (len - from) / g_pieceMin);
    if (pieces < 1)
        pieces = 1;
    const int64_t size = (len - from + pieces - 1) / pieces;
    std::vector<std::vector<SelGap>> results(static_cast<size_t>(pieces));
    std::atomic<int64_t> nextPiece{0};
    auto work = [&]() {
        for (int64_t k; (k = nextPiece.fetch_add(1)) < pieces;) {
            const int64_t a = from + k * size;
            const int64_t b = std::min(len, a + size);
            results[static_cast<size_t>(k)] = PieceGaps(buf, fd, a, b, len, k == 0, literals, fieldsWanted);
        }
    };
    std::vector<std::thread> helpers;
    for (int t = 1; t < threads && t < pieces; ++t) {
        try {
            helpers.emplace_back(work);
        } catch (const std::system_error&) {
            break; // the threads there are share the pieces
        }
    }
    work();
    for (std::thread& t : helpers)
        t.join();
    for (std::vector<SelGap>& r : results)
        table->gaps.insert(table->gaps.end(), r.begin(), r.end());
    return table;
}

} // namespace

void selSkipCleanRecords(SelScan* s) {
    SelPrefilter& f = s->prefilter;
    const int32_t fieldsWanted = static_cast<int32_t>(s->items.size());
    if (f.cursor == nullptr) {
        f.cursor = std::make_shared<LiteralCursor>(f.literals.size());
        f.table.reset();
        const int threads = qevaThreadCount();
        const bool windows = g_windowUse > 0 || (g_windowUse == 0 && threads >= kWindowThreadsLeast);
        if (s->mapped && threads > 1 && s->fileBytes - s->pos >= g_parallelMin)
            f.table = MakeGapTable(s->buf, windows ? s->fd : -1, s->pos, s->fileBytes, threads, f.literals,
                                   fieldsWanted);
    }
    for (;;) {
        const int32_t start = s->pos;
        // Where the entries worked out ahead say something, the parse follows them.
        int32_t limit = s->len;
        if (f.table != nullptr) {
            SelGapTable& t = *f.table;
            while (t.at < t.gaps.size() && t.gaps[t.at].start < start)
                ++t.at;
            if (t.at < t.gaps.size() && t.gaps[t.at].start == start) {
                const SelGap g = t.gaps[t.at++];
                if (g.count == 0)
                    return;
                s->pos = static_cast<int32_t>(g.end);
                s->recStart = s->pos;
                s->recStartOffset = g.end;
                s->recordNumber += g.count;
                selMappedWindow(s);
                if (s->pos >= s->len)
                    return;
                continue;
            }
            if (t.at < t.gaps.size() && t.gaps[t.at].start < limit)
                limit = static_cast<int32_t>(t.gaps[t.at].start);
        }
        int64_t passed = 0;
        // One literal is looked for in the same pass over the bytes as the records' form (as the
        // threads ahead do): the bytes are read once, and the cursor looks only from there.
        const int32_t from = f.literals.size() == 1 && f.literals.front().size() >= 2
                                 ? PassBlocks(s->buf, start, limit, limit, fieldsWanted, &passed, &f.literals.front())
                                 : start;
        const int64_t clean = f.cursor->Clean(f.literals, s->buf, s->bufOffset, from, limit);
        const int32_t record = clean > from ? PassRecords(s->buf, from, limit, clean, fieldsWanted, &passed) : from;
        if (passed == 0)
            return;
        s->pos = record;
        s->recStart = record;
        s->recStartOffset = s->bufOffset + record;
        s->recordNumber += passed;
        if (f.table == nullptr || record != limit)
            return;
    }
}

void selPrefilterPieceSizes(int64_t pieceMin, int64_t parallelMin, int64_t window) {
    g_pieceMin = pieceMin > 0 ? pieceMin : 1 << 20;
    g_windowBytes = window > 0 ? window : kWindowDefault;
    g_windowUse = window > 0 ? 1 : window < 0 ? -1 : 0;
    g_parallelMin = parallelMin > 0 ? parallelMin : 8 * 1048576;
}
