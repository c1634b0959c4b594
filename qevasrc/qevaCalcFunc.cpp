// Exact decimal arithmetic over the word forms (see qevaCalcFunc.h).
//
// Inside, QevaFix values are native __int128 and magnitudes of every width are handled as an
// unsigned 256-bit number (Mag256), wide enough for the full product of two 128-bit magnitudes
// and for the scaled dividend of a division. Operations work on a sign and a magnitude, so the
// most negative value of a form (whose negation does not fit the form) needs no special path and
// simply fails the range checks.
#include "qevasrc/qevaCalcFunc.h"

#include <cstring>
#include <utility>

#include "qevasrc/qevaReturnCode.h"

namespace {

__extension__ typedef unsigned __int128 u128;
__extension__ typedef __int128 i128;

constexpr uint64_t kScale = 1000000000000000000ULL; // 10^18
constexpr int kLongFixBits = 160;

constexpr u128 Pow10(int n) {
    u128 v = 1;
    for (int i = 0; i < n; ++i) {
        v *= 10;
    }
    return v;
}

constexpr u128 kFixArithMax = Pow10(37) - 1;
constexpr u128 kOutMax = Pow10(36) - 1;
constexpr int64_t kInt64OutMax = 999999999999999999LL;

// Unsigned 256-bit number, limb 0 least significant.
struct Mag256 {
    uint64_t limb[4] = {0, 0, 0, 0};

    static Mag256 From(u128 v) {
        Mag256 m;
        m.limb[0] = static_cast<uint64_t>(v);
        m.limb[1] = static_cast<uint64_t>(v >> 64);
        return m;
    }
    bool IsZero() const { return (limb[0] | limb[1] | limb[2] | limb[3]) == 0; }
    bool FitsU128() const { return (limb[2] | limb[3]) == 0; }
    u128 Low128() const { return (static_cast<u128>(limb[1]) << 64) | limb[0]; }
    bool Bit(int i) const { return ((limb[i / 64] >> (i % 64)) & 1) != 0; }
};

int Compare(const Mag256& a, const Mag256& b) {
    for (int i = 3; i >= 0; --i) {
        if (a.limb[i] != b.limb[i]) {
            return a.limb[i] < b.limb[i] ? -1 : 1;
        }
    }
    return 0;
}

// a + b and a - b modulo 2^256.
Mag256 Add(const Mag256& a, const Mag256& b) {
    Mag256 r;
    uint64_t carry = 0;
    for (int i = 0; i < 4; ++i) {
        u128 s = static_cast<u128>(a.limb[i]) + b.limb[i] + carry;
        r.limb[i] = static_cast<uint64_t>(s);
        carry = static_cast<uint64_t>(s >> 64);
    }
    return r;
}

Mag256 Sub(const Mag256& a, const Mag256& b) {
    Mag256 r;
    uint64_t borrow = 0;
    for (int i = 0; i < 4; ++i) {
        u128 d = static_cast<u128>(a.limb[i]) - b.limb[i] - borrow;
        r.limb[i] = static_cast<uint64_t>(d);
        borrow = (d >> 64) != 0 ? 1 : 0;
    }
    return r;
}

// Full product of two 128-bit magnitudes (up to 256 bits, never cut).
Mag256 MulFull(u128 a, u128 b) {
    uint64_t x[2] = {static_cast<uint64_t>(a), static_cast<uint64_t>(a >> 64)};
    uint64_t y[2] = {static_cast<uint64_t>(b), static_cast<uint64_t>(b >> 64)};
    Mag256 r;
    for (int i = 0; i < 2; ++i) {
        uint64_t carry = 0;
        for (int j = 0; j < 2; ++j) {
            u128 t = static_cast<u128>(x[i]) * y[j] + r.limb[i + j] + carry;
            r.limb[i + j] = static_cast<uint64_t>(t);
            carry = static_cast<uint64_t>(t >> 64);
        }
        r.limb[i + 2] = carry;
    }
    return r;
}

// a * m + add; the caller keeps the result below 2^256.
Mag256 MulSmallAdd(const Mag256& a, uint64_t m, uint64_t add) {
    Mag256 r;
    uint64_t carry = add;
    for (int i = 0; i < 4; ++i) {
        u128 t = static_cast<u128>(a.limb[i]) * m + carry;
        r.limb[i] = static_cast<uint64_t>(t);
        carry = static_cast<uint64_t>(t >> 64);
    }
    return r;
}

// (hi * 2^64 + lo) / d and its remainder. REQUIRES: hi < d, so that the quotient fits 64 bits.
inline uint64_t DivStep(uint64_t hi, uint64_t lo, uint64_t d, uint64_t* rem) {
#if defined(__x86_64__)
    // One hardware division: the compiler would call its general 128-bit routine, which every
    // average and every printed number pays several times.
    uint64_t q;
    __asm__("divq %4" : "=a"(q), "=d"(*rem) : "a"(lo), "d"(hi), "rm"(d));
    return q;
#else
    const u128 cur = (static_cast<u128>(hi) << 64) | lo;
    *rem = static_cast<uint64_t>(cur % d);
    return static_cast<uint64_t>(cur / d);
#endif
}

// a := a / d, returning the remainder. REQUIRES: d != 0.
uint64_t DivSmall(Mag256& a, uint64_t d) {
    uint64_t rem = 0;
    for (int i = 3; i >= 0; --i) {
        if (rem == 0 && a.limb[i] < d) {
            // Most magnitudes fill one or two limbs: the zero limbs above divide to zero.
            rem = a.limb[i];
            a.limb[i] = 0;
            continue;
        }
        a.limb[i] = DivStep(rem, a.limb[i], d, &rem);
    }
    return rem;
}

// Quotient of n / d by shift and subtract. REQUIRES: d != 0.
Mag256 DivWide(const Mag256& n, const Mag256& d) {
    Mag256 q;
    Mag256 r;
    for (int i = 255; i >= 0; --i) {
        r = Add(r, r);
        if (n.Bit(i)) {
            r.limb[0] |= 1;
        }
        if (Compare(r, d) >= 0) {
            r = Sub(r, d);
            q.limb[i / 64] |= 1ULL << (i % 64);
        }
    }
    return q;
}

// ---- word forms --------------------------------------------------------------------------------

i128 LoadFix(const uint32_t* w) {
    u128 u = 0;
    for (int i = 0; i < QEVA_FIX_WORDS; ++i) {
        u = (u << 32) | w[i];
    }
    return static_cast<i128>(u);
}

void StoreFix(i128 v, uint32_t* w) {
    u128 u = static_cast<u128>(v);
    for (int i = QEVA_FIX_WORDS - 1; i >= 0; --i) {
        w[i] = static_cast<uint32_t>(u);
        u >>= 32;
    }
}

// A signed value as sign and magnitude.
struct Signed {
    bool negative = false;
    Mag256 mag;
};

Signed FixToSigned(const uint32_t* w) {
    i128 v = LoadFix(w);
    Signed s;
    s.negative = v < 0;
    u128 u = static_cast<u128>(v);
    s.mag = Mag256::From(s.negative ? ~u + 1 : u);
    return s;
}

// The 160-bit two's-complement pattern of the words, in the low 160 bits of a Mag256.
Mag256 LoadLongRaw(const uint32_t* w) {
    Mag256 m;
    for (int i = 0; i < QEVA_LONGFIX_WORDS; ++i) {
        int bit = 32 * (QEVA_LONGFIX_WORDS - 1 - i);
        m.limb[bit / 64] |= static_cast<uint64_t>(w[i]) << (bit % 64);
    }
    return m;
}

void StoreLongRaw(const Mag256& m, uint32_t* w) {
    for (int i = 0; i < QEVA_LONGFIX_WORDS; ++i) {
        int bit = 32 * (QEVA_LONGFIX_WORDS - 1 - i);
        w[i] = static_cast<uint32_t>(m.limb[bit / 64] >> (bit % 64));
    }
}

Mag256 TwoTo160() {
    Mag256 m;
    m.limb[2] = 1ULL << 32;
    return m;
}

Mag256 Wrap160(const Mag256& m) {
    Mag256 r = m;
    r.limb[2] &= 0xFFFFFFFFULL;
    r.limb[3] = 0;
    return r;
}

Signed LongToSigned(const uint32_t* w) {
    Mag256 raw = LoadLongRaw(w);
    Signed s;
    s.negative = raw.Bit(kLongFixBits - 1);
    s.mag = s.negative ? Sub(TwoTo160(), raw) : raw;
    return s;
}

void StoreLongSigned(const Signed& s, uint32_t* w) {
    Mag256 raw = s.negative && !s.mag.IsZero() ? Wrap160(Sub(TwoTo160(), s.mag)) : Wrap160(s.mag);
    StoreLongRaw(raw, w);
}

// REQUIRES: s.mag < 2^127 (or exactly 2^127 when negative).
void StoreFixSigned(const Signed& s, uint32_t* w) {
    u128 u = s.mag.Low128();
    StoreFix(static_cast<i128>(s.negative ? ~u + 1 : u), w);
}

Mag256 LongArithMax() { // 10^45 - 1
    Mag256 m = Mag256::From(Pow10(36));
    m = MulSmallAdd(m, 1000000000ULL, 0);
    return Sub(m, Mag256::From(1));
}

bool Within(const Signed& s, const Mag256& max) {
    return Compare(s.mag, max) <= 0;
}

uint64_t AbsInt64(int64_t v) {
    return v < 0 ? ~static_cast<uint64_t>(v) + 1 : static_cast<uint64_t>(v);
}

// The 160-bit pattern sign-extended to 256 bits, so that sums and differences are exact.
Mag256 LoadLongExtended(const uint32_t* w) {
    Mag256 m = LoadLongRaw(w);
    if (m.Bit(kLongFixBits - 1)) {
        m.limb[2] |= 0xFFFFFFFF00000000ULL;
        m.limb[3] = ~0ULL;
    }
    return m;
}

// 160-bit add or sub: the exact result is formed in 256 bits; it overflowed when it is not the
// sign extension of its own low 160 bits. The low 160 bits are stored either way.
int AddSubLong(uint32_t* a, const uint32_t* b, bool subtract) {
    Mag256 x = LoadLongExtended(a);
    Mag256 y = LoadLongExtended(b);
    Mag256 r = subtract ? Sub(x, y) : Add(x, y);
    StoreLongRaw(r, a);
    bool overflow = Compare(LoadLongExtended(a), r) != 0;
    if (overflow || qevaCheckLDbl(a) != 0) {
        return QEVA_ERR_OVERFLOW;
    }
    return QEVA_OK;
}

constexpr char kPairs[] = "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
                          "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
                          "8081828384858687888990919293949596979899";

constexpr uint64_t kPow10[20] = {1ULL,
                                 10ULL,
                                 100ULL,
                                 1000ULL,
                                 10000ULL,
                                 100000ULL,
                                 1000000ULL,
                                 10000000ULL,
                                 100000000ULL,
                                 1000000000ULL,
                                 10000000000ULL,
                                 100000000000ULL,
                                 1000000000000ULL,
                                 10000000000000ULL,
                                 100000000000000ULL,
                                 1000000000000000ULL,
                                 10000000000000000ULL,
                                 100000000000000000ULL,
                                 1000000000000000000ULL,
                                 10000000000000000000ULL};

// The `width` low decimal digits of v, zero-padded, ending just before `end`, two at a time.
inline void PairDigits(uint64_t v, int width, char* end) {
    for (; width >= 2; width -= 2) {
        const auto pair = static_cast<unsigned>(v % 100);
        v /= 100;
        end -= 2;
        end[0] = kPairs[2 * pair];
        end[1] = kPairs[2 * pair + 1];
    }
    if (width == 1) {
        *--end = static_cast<char>('0' + v % 10);
    }
}

// As PairDigits; a long run is cut in two halves that do not wait for each other's divisions.
inline void FixedDigits(uint64_t v, int width, char* end) {
    if (width > 9) {
        PairDigits(v % 1000000000ULL, 9, end);
        v /= 1000000000ULL;
        width -= 9;
        end -= 9;
    }
    PairDigits(v, width, end);
}

// The count of v's decimal digits without leading zeros, 1 for 0.
inline int DecimalWidth(uint64_t v) {
    // From the bit length: 1233 / 4096 is just above log10(2), then one comparison corrects.
    int digits = ((64 - __builtin_clzll(v | 1)) * 1233) >> 12;
    if (v >= kPow10[digits]) {
        ++digits;
    }
    return digits == 0 ? 1 : digits;
}

// The decimal digits of v without leading zeros ("0" for 0); the count.
inline int U64Digits(uint64_t v, char* out) {
    const int digits = DecimalWidth(v);
    FixedDigits(v, digits, out + digits);
    return digits;
}

// Decimal digits of a magnitude, most significant first, at least `minDigits` long.
int MagDigits(Mag256 m, char* out, int minDigits) {
    // Nineteen digits per wide division; the digits of one piece come from 64-bit arithmetic, two
    // at a time.
    constexpr uint64_t kPiece = 10000000000000000000ULL;
    uint64_t pieces[5]; // least significant first; 256 bits are at most 78 digits
    int count = 0;
    while (!m.IsZero()) {
        pieces[count++] = DivSmall(m, kPiece);
    }
    // The top piece without its leading zeros, every other piece with all nineteen digits.
    const int topDigits = count > 0 ? DecimalWidth(pieces[count - 1]) : 0;
    const int digits = count > 0 ? topDigits + 19 * (count - 1) : 0;
    const int pad = minDigits > digits ? minDigits - digits : 0;
    for (int i = 0; i < pad; ++i) {
        out[i] = '0';
    }
    char* end = out + pad + digits;
    for (int p = 0; p < count; ++p) {
        const int width = p + 1 == count ? topDigits : 19;
        PairDigits(pieces[p], width, end);
        end -= width;
    }
    return pad + digits;
}

// The exact decimal text of a scaled value.
int ScaledToString(const Signed& s, char* buffer) {
    if (s.mag.FitsU128() && s.mag.limb[1] < kScale) {
        // Every value the output range admits: one division splits the integer part, which then
        // fits 64 bits, from the eighteen fraction digits.
        uint64_t fraction = 0;
        const uint64_t integer = DivStep(s.mag.limb[1], s.mag.limb[0], kScale, &fraction);
        int len = 0;
        if (s.negative && !s.mag.IsZero()) {
            buffer[len++] = '-';
        }
        len += U64Digits(integer, buffer + len);
        if (fraction != 0) {
            int width = QEVA_FIX_SCALE_DIGITS;
            // Trailing zeros go eight, four, two and one at a time: a short fraction has many.
            for (const auto& [step, digits] : {std::pair<uint64_t, int>{100000000, 8}, {10000, 4}, {100, 2}}) {
                while (fraction % step == 0) {
                    fraction /= step;
                    width -= digits;
                }
            }
            while (fraction % 10 == 0) {
                fraction /= 10;
                --width;
            }
            buffer[len++] = '.';
            FixedDigits(fraction, width, buffer + len + width);
            len += width;
        }
        buffer[len] = '\0';
        return len;
    }
    char digits[80];
    int n = MagDigits(s.mag, digits, QEVA_FIX_SCALE_DIGITS + 1);
    int intDigits = n - QEVA_FIX_SCALE_DIGITS;
    int first = 0;
    while (first < intDigits - 1 && digits[first] == '0') {
        ++first;
    }
    int lastFrac = n;
    while (lastFrac > intDigits && digits[lastFrac - 1] == '0') {
        --lastFrac;
    }
    int len = 0;
    if (s.negative && !s.mag.IsZero()) {
        buffer[len++] = '-';
    }
    for (int i = first; i < intDigits; ++i) {
        buffer[len++] = digits[i];
    }
    if (lastFrac > intDigits) {
        buffer[len++] = '.';
        for (int i = intDigits; i < lastFrac; ++i) {
            buffer[len++] = digits[i];
        }
    }
    buffer[len] = '\0';
    return len;
}

// Reads sign, integer and fraction digits into a magnitude scaled by 10^18.
// -4 for a byte outside the form, -68 for more than maxIntDigits integer digits.
int ParseScaled(const char* text, int32_t length, int maxIntDigits, Signed* out) {
    int i = 0;
    out->negative = false;
    out->mag = Mag256{};
    if (length < 0 || (length > 0 && text == nullptr)) {
        return QEVA_ERR_ARGUMENT;
    }
    if (i < length && (text[i] == '+' || text[i] == '-')) {
        out->negative = text[i] == '-';
        ++i;
    }
    int intStart = i;
    while (i < length && text[i] >= '0' && text[i] <= '9') {
        ++i;
    }
    int intEnd = i;
    int fracStart = intEnd;
    int fracEnd = intEnd;
    if (i < length && text[i] == '.') {
        fracStart = ++i;
        while (i < length && text[i] >= '0' && text[i] <= '9') {
            ++i;
        }
        fracEnd = i;
    }
    if (i != length) {
        return QEVA_ERR_ARGUMENT;
    }
    while (intStart < intEnd && text[intStart] == '0') {
        ++intStart;
    }
    if (intEnd - intStart > maxIntDigits) {
        return QEVA_ERR_OVERFLOW;
    }
    Mag256 m;
    if (intEnd - intStart <= 20) {
        // 10^(20 + 18) fits in 128 bits: the usual value needs no wide steps.
        u128 v = 0;
        for (int k = intStart; k < intEnd; ++k) {
            v = v * 10 + static_cast<uint64_t>(text[k] - '0');
        }
        uint64_t fraction = 0;
        for (int k = 0; k < QEVA_FIX_SCALE_DIGITS; ++k) {
            fraction = fraction * 10 + (fracStart + k < fracEnd ? static_cast<uint64_t>(text[fracStart + k] - '0') : 0);
        }
        m = Mag256::From(v * Pow10(QEVA_FIX_SCALE_DIGITS) + fraction);
    } else {
        for (int k = intStart; k < intEnd; ++k) {
            m = MulSmallAdd(m, 10, static_cast<uint64_t>(text[k] - '0'));
        }
        for (int k = 0; k < QEVA_FIX_SCALE_DIGITS; ++k) {
            uint64_t d = fracStart + k < fracEnd ? static_cast<uint64_t>(text[fracStart + k] - '0') : 0;
            m = MulSmallAdd(m, 10, d);
        }
    }
    out->mag = m;
    if (m.IsZero()) {
        out->negative = false;
    }
    return QEVA_OK;
}

} // namespace

extern "C" {

int64_t qevaWordsToInt64(const uint32_t* words) {
    uint64_t u = (static_cast<uint64_t>(words[0]) << 32) | words[1];
    return static_cast<int64_t>(u);
}

void qevaInt64ToWords(int64_t value, uint32_t* words) {
    uint64_t u = static_cast<uint64_t>(value);
    words[0] = static_cast<uint32_t>(u >> 32);
    words[1] = static_cast<uint32_t>(u);
}

// ---- range checks --------------------------------------------------------------------------------

int qevaCheckInt64Out(int64_t value) {
    return AbsInt64(value) <= static_cast<uint64_t>(kInt64OutMax) ? QEVA_OK : QEVA_ERR_OVERFLOW;
}

int qevaCheckDblOut(const uint32_t* fix) {
    return Within(FixToSigned(fix), Mag256::From(kOutMax)) ? QEVA_OK : QEVA_ERR_OVERFLOW;
}

int qevaCheckLDblOut(const uint32_t* longFix) {
    return Within(LongToSigned(longFix), Mag256::From(kOutMax)) ? QEVA_OK : QEVA_ERR_OVERFLOW;
}

int qevaCheckDbl(const uint32_t* fix) {
    return Within(FixToSigned(fix), Mag256::From(kFixArithMax)) ? QEVA_OK : QEVA_ERR_OVERFLOW;
}

int qevaCheckLDbl(const uint32_t* longFix) {
    return Within(LongToSigned(longFix), LongArithMax()) ? QEVA_OK : QEVA_ERR_OVERFLOW;
}

// ---- integers ------------------------------------------------------------------------------------

int qevaAddInt64Int64(int64_t* a, int64_t b) {
    return __builtin_add_overflow(*a, b, a) ? QEVA_ERR_OVERFLOW : QEVA_OK;
}

int qevaSubInt64Int64(int64_t* a, int64_t b) {
    return __builtin_sub_overflow(*a, b, a) ? QEVA_ERR_OVERFLOW : QEVA_OK;
}

int qevaMulInt64Int64(int64_t* a, int64_t b) {
    i128 p = static_cast<i128>(*a) * b;
    constexpr i128 kLimit = static_cast<i128>(1) << 63;
    if (p >= kLimit || p <= -kLimit) {
        return QEVA_ERR_OVERFLOW;
    }
    *a = static_cast<int64_t>(p);
    return QEVA_OK;
}

int qevaFixInt64(int64_t* a, int32_t n) {
    if (n >= 0) {
        return QEVA_OK;
    }
    if (n < -QEVA_FIX_SCALE_DIGITS) {
        *a = 0;
        return QEVA_OK;
    }
    int64_t p = static_cast<int64_t>(Pow10(-n));
    *a -= *a % p;
    return QEVA_OK;
}

// ---- fixed point ---------------------------------------------------------------------------------

int qevaAddDblDbl(uint32_t* a, const uint32_t* b) {
    i128 r;
    bool overflow = __builtin_add_overflow(LoadFix(a), LoadFix(b), &r);
    StoreFix(r, a);
    return overflow || qevaCheckDbl(a) != 0 ? QEVA_ERR_OVERFLOW : QEVA_OK;
}

int qevaSubDblDbl(uint32_t* a, const uint32_t* b) {
    i128 r;
    bool overflow = __builtin_sub_overflow(LoadFix(a), LoadFix(b), &r);
    StoreFix(r, a);
    return overflow || qevaCheckDbl(a) != 0 ? QEVA_ERR_OVERFLOW : QEVA_OK;
}

int qevaAddLDblLDbl(uint32_t* a, const uint32_t* b) {
    return AddSubLong(a, b, false);
}

int qevaSubLDblLDbl(uint32_t* a, const uint32_t* b) {
    return AddSubLong(a, b, true);
}

// Stores a sign and magnitude into a QevaFix when it passes the arithmetic range.
static int StoreChecked(const Signed& s, uint32_t* a) {
    if (!Within(s, Mag256::From(kFixArithMax))) {
        return QEVA_ERR_OVERFLOW;
    }
    StoreFixSigned(s, a);
    return QEVA_OK;
}

int qevaMulDblInt64(uint32_t* a, int64_t n) {
    Signed x = FixToSigned(a);
    Signed r;
    r.negative = x.negative != (n < 0);
    r.mag = MulFull(x.mag.Low128(), AbsInt64(n));
    return StoreChecked(r, a);
}

int qevaMulDblDbl(uint32_t* a, const uint32_t* b) {
    Signed x = FixToSigned(a);
    Signed y = FixToSigned(b);
    Signed r;
    r.negative = x.negative != y.negative;
    r.mag = MulFull(x.mag.Low128(), y.mag.Low128());
    DivSmall(r.mag, kScale);
    return StoreChecked(r, a);
}

int qevaDivDblInt64(uint32_t* a, int64_t n) {
    if (n == 0) {
        return QEVA_ERR_OVERFLOW;
    }
    Signed x = FixToSigned(a);
    Signed r;
    r.negative = x.negative != (n < 0);
    r.mag = x.mag;
    DivSmall(r.mag, AbsInt64(n));
    return StoreChecked(r, a);
}

int qevaDivDblDbl(uint32_t* a, const uint32_t* b) {
    Signed x = FixToSigned(a);
    Signed y = FixToSigned(b);
    if (y.mag.IsZero()) {
        return QEVA_ERR_OVERFLOW;
    }
    Signed r;
    r.negative = x.negative != y.negative;
    r.mag = DivWide(MulFull(x.mag.Low128(), kScale), y.mag);
    return StoreChecked(r, a);
}

int qevaFixDbl(uint32_t* a, int32_t n) {
    if (n > QEVA_FIX_SCALE_DIGITS) {
        return QEVA_OK;
    }
    if (n < -QEVA_FIX_SCALE_DIGITS) {
        StoreFix(0, a);
        return QEVA_OK;
    }
    Signed x = FixToSigned(a);
    u128 p = Pow10(QEVA_FIX_SCALE_DIGITS - n);
    u128 m = x.mag.Low128();
    x.mag = Mag256::From(m - m % p);
    StoreFixSigned(x, a);
    return QEVA_OK;
}

// ---- conversions between the forms ---------------------------------------------------------------

int qevaInt64ToDbl(int64_t value, uint32_t* fix) {
    StoreFix(static_cast<i128>(value) * static_cast<i128>(kScale), fix);
    return QEVA_OK;
}

int qevaDblToLDbl(const uint32_t* fix, uint32_t* longFix) {
    longFix[0] = (fix[0] & 0x80000000U) != 0 ? 0xFFFFFFFFU : 0;
    for (int i = 0; i < QEVA_FIX_WORDS; ++i) {
        longFix[i + 1] = fix[i];
    }
    return QEVA_OK;
}

int qevaLDblToDbl(const uint32_t* longFix, uint32_t* fix) {
    bool nextTop = (longFix[1] & 0x80000000U) != 0;
    bool fits = (longFix[0] == 0 && !nextTop) || (longFix[0] == 0xFFFFFFFFU && nextTop);
    if (!fits) {
        return QEVA_ERR_OVERFLOW;
    }
    for (int i = 0; i < QEVA_FIX_WORDS; ++i) {
        fix[i] = longFix[i + 1];
    }
    return QEVA_OK;
}

// trunc(s / count) into a QevaFix, -68 for count 0 or a quotient beyond the QevaFix range.
static int AverageOf(Signed s, int32_t count, uint32_t* fix) {
    if (count == 0) {
        return QEVA_ERR_OVERFLOW;
    }
    s.negative = s.negative != (count < 0);
    DivSmall(s.mag, AbsInt64(count));
    return StoreChecked(s, fix);
}

int qevaAvgIntToFix(int64_t sum, int32_t count, uint32_t* fix) {
    Signed s;
    s.negative = sum < 0;
    s.mag = MulFull(AbsInt64(sum), kScale);
    return AverageOf(s, count, fix);
}

int qevaAvgFixToFix(const uint32_t* sum, int32_t count, uint32_t* fix) {
    return AverageOf(FixToSigned(sum), count, fix);
}

int qevaAvgLongFixToFix(const uint32_t* sum, int32_t count, uint32_t* fix) {
    return AverageOf(LongToSigned(sum), count, fix);
}

// ---- text to number ------------------------------------------------------------------------------

int qevaStringToInt64(const char* text, int32_t length, int64_t* value) {
    if (length < 0 || (length > 0 && text == nullptr)) {
        return QEVA_ERR_ARGUMENT;
    }
    int i = 0;
    bool negative = false;
    if (i < length && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    while (i < length && text[i] == '0') {
        ++i;
    }
    uint64_t v = 0;
    for (int k = i; k < length; ++k) {
        if (text[k] < '0' || text[k] > '9') {
            return QEVA_ERR_ARGUMENT;
        }
    }
    if (length - i > QEVA_INT64_TEXT_DIGITS) {
        return QEVA_ERR_OVERFLOW;
    }
    for (; i < length; ++i) {
        v = v * 10 + static_cast<uint64_t>(text[i] - '0');
    }
    *value = negative ? -static_cast<int64_t>(v) : static_cast<int64_t>(v);
    return QEVA_OK;
}

int qevaStringToDbl(const char* text, int32_t length, uint32_t* fix) {
    Signed s;
    int rc = ParseScaled(text, length, QEVA_FIX_TEXT_INT_DIGITS, &s);
    if (rc == QEVA_OK) {
        StoreFixSigned(s, fix);
    }
    return rc;
}

int qevaStringToDblFix(const char* text, int32_t length, uint32_t* fix, int32_t digits) {
    int rc = qevaStringToDbl(text, length, fix);
    if (rc == QEVA_OK) {
        qevaFixDbl(fix, digits);
    }
    return rc;
}

int qevaStringToLDbl(const char* text, int32_t length, uint32_t* longFix) {
    Signed s;
    int rc = ParseScaled(text, length, QEVA_LFIX_TEXT_INT_DIGITS, &s);
    if (rc == QEVA_OK) {
        StoreLongSigned(s, longFix);
    }
    return rc;
}

// ---- number to text ------------------------------------------------------------------------------

int qevaInt64ToString(int64_t value, char* buffer) {
    int len = 0;
    if (value < 0) {
        buffer[len++] = '-';
    }
    len += U64Digits(AbsInt64(value), buffer + len);
    buffer[len] = '\0';
    return len;
}

int qevaDblToString(const uint32_t* fix, char* buffer) {
    return ScaledToString(FixToSigned(fix), buffer);
}

int qevaLDblToString(const uint32_t* longFix, char* buffer) {
    return ScaledToString(LongToSigned(longFix), buffer);
}

} // extern "C"
