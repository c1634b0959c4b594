// Comparison, arithmetic and move of typed values (puwccp00).
//
// Operands of different types are brought to a common type through the converter: binary with decimal works in
// packed decimal, floating with decimal in floating, decimal with decimal in packed. Decimal arithmetic runs on
// digit strings with one extra digit below the result's scale, to which the caller's rounding digit is added.
//
// The caller's state area keeps the class/detail of the last call, the flags and the prepared record. The
// analysis is a handful of byte comparisons, so it is made again on every call from the descriptors actually
// passed: a state area prepared for other descriptors can never make a call read operands by a stale analysis.
// The prepared record keeps the descriptors it was made for and, at its end, the natural result descriptor that
// an enquiry points the compute block at.
//
// Working values live on the stack; the converter's work area is the caller's compute work area after the
// converter block, detail word and options record, so nothing is allocated and nothing outlives the call.
#include <cfloat>
#include <cmath>
#include <cstring>
#include <initializer_list>

#include "conversion.h"

namespace luwce {
namespace {

// Class and detail pairs of the state area.
constexpr int16_t kClassOk = 0, kClassArith = 8, kClassConvert = 12, kClassParam = 16, kClassInternal = 99;
// Details that go with class 16. Each names the check in Compute that refused the block, in the
// order in which the checks are made.
constexpr int16_t kDetailSize = 1, kDetailWork = 3, kDetailRounding = 4, kDetailOperation = 5;
constexpr int16_t kDetailArithSub = 6, kDetailCompareSub = 7, kDetailMoveSub = 8;
// Operand and result types: 60 and 70 for text in arithmetic, 71 for a pair that cannot be
// compared or moved, 80 for a descriptor out of range and also for a missing descriptor or value
// pointer.
constexpr int16_t kDetailCharOperand = 60, kDetailCharResult = 70, kDetailUnrelated = 71, kDetailType = 80;
// Details that go with class 8. Integer and packed division by zero report 9, floating division
// 15. Failures inside the converter use class 12 with the converter's own detail instead.
constexpr int16_t kDetailOverflow = 8, kDetailZeroDivide = 9, kDetailFloatZeroDivide = 15;

// Layout of the compute work area: the converter's records first, then its work area.
constexpr int kWorkOptionsOffset = 96;
// ConvertInside finds the options record by stepping back from this area, so both offsets must
// move together.
constexpr int kWorkConverterOffset = 112;                  // 217 bytes
constexpr int kPreparedDescOffset = 0;                     // in PUWCCPST::prepared: operand 1, 2, result (4 each)
// Taken from the end of the record, so it must stay clear of the three descriptors in the first 12
// bytes.
constexpr int kPreparedNaturalOffset = sizeof(PUWCCPST::prepared) - 4; // the natural result descriptor

static_assert(sizeof(PUWCCPST) == PUWC_CP_STATE_SIZE, "the state area is 128 bytes");

// A product of two 38-digit numbers has 76 digits and a dividend of 38 digits may be shifted by up
// to 63 places, giving 101; both stay below 128.
constexpr int kBigDigits = 128; // digit strings of the decimal arithmetic (38 + 38 digits and shifts fit)
// Used as a limit on the magnitude, so -2147483648 counts as an overflow although four bytes could
// hold it.
constexpr double kBinaryMax = 2147483647.0;
constexpr double kSingleMax = 3.4028235e38;

enum class Work { Numeric, Packed, Floating, Character };

// What the helpers need from one call. cvWork stays null until Compute has checked the work area,
// so nothing may convert before that.
struct Call {
    PUWCCPPB* block;
    PUWCCPST* state;
    uint8_t* cvWork;
    int rounding;

    // Records the reason in the caller's state and hands back the failing return code, so a helper
    // can report and leave in one statement. Callers up the chain just pass the code on and must
    // not overwrite the recorded pair.
    int Fail(int16_t cls, int16_t detail) {
        state->cls = cls;
        state->detail = detail;
        return kResultFailed;
    }
};

bool NumberFamily(Family f) { return f == Family::Binary || f == Family::Float; }
bool DecimalFamily(Family f) { return f == Family::Packed || f == Family::Zoned; }
bool CharFamily(Family f) { return f == Family::Char || f == Family::National; }

// Accepts 1 to 38 digits with a scale no larger than the digit count, and demands that the stated
// length really has room for those digits. The later digit loops rely on these limits.
bool DecimalOk(const Desc& d) {
    const int scale = TargetScale(d);
    const int most = d.family == Family::Packed ? kMaxPackedBytes : kMaxDecimalDigits;
    return d.digits >= 1 && d.digits <= kMaxDecimalDigits && scale <= d.digits && d.length >= 1 &&
           d.length <= most && DecimalPositions(d) >= d.digits;
}

bool CharOk(const Desc& d) {
    const bool national = d.family == Family::National;
    // A varying text needs two more bytes for its count, so the least length is 3 for varying
    // character and 4 for varying national text. TextOf subtracts these two bytes without a
    // further test.
    return d.length >= (national ? 2 : 1) + (d.variable ? 2 : 0) &&
           d.length <= (national ? kMaxNationalLength : kMaxCharLength);
}

// The type check of one operand or result: 0 when accepted, else the detail of class 16.
int16_t TypeCheck(const Desc& d, bool arithmetic, bool result) {
    switch (d.family) {
    case Family::Binary: return (d.length == 2 || d.length == 4) ? 0 : kDetailType;
    case Family::Float: return (d.length == 4 || d.length == 8) ? 0 : kDetailType;
    case Family::Packed:
    case Family::Zoned: return DecimalOk(d) ? 0 : kDetailType;
    case Family::Char:
    case Family::National:
        // Text is refused in arithmetic before its length is looked at, so the detail tells which
        // role it had: 70 for the result, 60 for an operand.
        if (arithmetic) return result ? kDetailCharResult : kDetailCharOperand;
        return CharOk(d) ? 0 : kDetailType;
    // External floating text ends here too, which is why an enquiry turns it into a plain floating
    // descriptor before it calls this check.
    default: return kDetailType;
    }
}

// Runs the converter inside the call; a warning is a success.
int ConvertInside(Call& call, const void* sdesc, const void* svalue, const void* tdesc, void* tvalue) {
    PUWCOPT options = {};
    // Copies just the flags of the caller's options record; the rounding digit comes from the
    // compute block. Arithmetic uses this to switch rounding off for one conversion by changing
    // the flags in the work area.
    std::memcpy(&options.flags, call.cvWork - kWorkConverterOffset + kWorkOptionsOffset, sizeof options.flags);
    options.addend = static_cast<uint8_t>(call.rounding);
    int32_t detail = 0;
    PUWCCVPB cv = {&detail, &options, sdesc, svalue, tdesc, tvalue, nullptr, call.cvWork};
    if (Convert(&cv) == kResultOk) return kResultOk;
    // Overflow and bad data are faults of the value and keep the converter's detail under class
    // 12. Other refusals are reported as a parameter error with detail 0.
    if (detail == PUWC_D_OVERFLOW || detail == PUWC_D_BAD_DATA)
        return call.Fail(kClassConvert, static_cast<int16_t>(detail));
    return call.Fail(kClassParam, 0);
}

// An operand in its working form: a value buffer and its descriptor.
struct Operand {
    uint8_t desc[4] = {};
    alignas(8) uint8_t value[kMaxPackedBytes + 4] = {};
    // After a conversion this points into the same object, so an Operand must not be copied or
    // moved once Prepare has filled it: the copy would still point at the old buffer.
    const uint8_t* valuePtr = nullptr; // the caller's bytes, or `value` after a conversion
    Desc view;
};

void PackedDescFor(int digits, uint8_t scaleByte, uint8_t* out) {
    out[0] = PUWC_T_PACKED;
    // Two digits per byte, with the sign in the last half byte: 5 digits take 3 bytes, 10 digits
    // take 6 and 15 digits take 8.
    out[1] = static_cast<uint8_t>(digits / 2 + 1);
    out[2] = static_cast<uint8_t>(digits);
    out[3] = scaleByte;
}

// Brings an operand into the working type; returns 0 or 16 with the state set.
int Prepare(Call& call, const void* desc, const void* value, Work work, int floatLength, Operand* out) {
    const Desc d = ReadDesc(desc);
    std::memcpy(out->desc, desc, 4);
    out->valuePtr = static_cast<const uint8_t*>(value);
    // Packed operands are used where they lie. A 2-byte binary needs 5 digits (32768) and a 4-byte
    // one 10 (2147483648), both at scale 0. The remaining case is zoned, which keeps its own
    // digits and scale, so no value is lost on the way.
    if (work == Work::Packed && d.family != Family::Packed) {
        if (d.family == Family::Binary) PackedDescFor(d.length == 2 ? 5 : 10, 0x80, out->desc);
        else PackedDescFor(d.digits, d.scaleByte, out->desc);
        if (ConvertInside(call, desc, value, out->desc, out->value) != kResultOk) return kResultFailed;
        out->valuePtr = out->value;
    } else if (work == Work::Floating && DecimalFamily(d.family)) {
        // The decimal side takes the length of the floating side as chosen in the plan, so a
        // 4-byte partner brings a decimal down to 4-byte precision.
        const uint8_t fd[4] = {PUWC_T_FLOAT, static_cast<uint8_t>(floatLength), 0, 0};
        std::memcpy(out->desc, fd, 4);
        if (ConvertInside(call, desc, value, out->desc, out->value) != kResultOk) return kResultFailed;
        out->valuePtr = out->value;
    }
    // Read from the working descriptor, not from the caller's. Compute later compares this family
    // with the original one to see whether the operand was converted.
    out->view = ReadDesc(out->desc);
    return kResultOk;
}

// Valid for binary and floating views, which the working type must guarantee. A 4-byte integer is
// exact in a double, so callers may cast it back without loss.
double NumberOf(const Operand& o) {
    return o.view.family == Family::Binary ? ReadBinaryAt(o.view.length, o.valuePtr)
                                           : ReadFloatAt(o.view.length, o.valuePtr);
}

// ---- Decimal digit strings, least significant digit first -------------------------------------------------

struct Big {
    uint8_t d[kBigDigits] = {};
};

// The value is the magnitude divided by 10 to the power of scale, with the sign kept apart. Two of
// these can be added or compared by magnitude only when their scales are equal.
struct Signed {
    Big mag;
    bool negative = false;
    int scale = 0;
};

Signed Unpack(const Operand& o, int scale) {
    DecimalDigits s;
    ReadDecimal(o.view, o.valuePtr, &s);
    Signed r;
    r.negative = s.sign == 0xB || s.sign == 0xD;
    r.scale = scale;
    const int shift = scale - s.scale;
    for (int k = 0; k < s.count; ++k) {
        // The source digits run from the most significant, the target from the least, and the
        // shift brings them to the requested scale. 12.34 at scale 3 has a shift of 1: the 4 goes
        // to index 1, the 1 to index 4, and index 0 stays zero, which reads 12340. Asking for a
        // smaller scale than the source has drops the low digits without rounding.
        const int at = shift + (s.count - 1 - k);
        if (at >= 0 && at < kBigDigits) r.mag.d[at] = static_cast<uint8_t>(s.digit[k] % 10);
    }
    return r;
}

int Compare(const Big& a, const Big& b) {
    // Runs over the full width from the top, so leading zeros need no trimming and the first
    // difference decides.
    for (int i = kBigDigits - 1; i >= 0; --i)
        if (a.d[i] != b.d[i]) return a.d[i] < b.d[i] ? -1 : 1;
    return 0;
}

bool IsZero(const Big& a) {
    for (uint8_t v : a.d)
        if (v != 0) return false;
    return true;
}

// out = a + b; false on a carry out of the digit string.
bool Add(const Big& a, const Big& b, Big* out) {
    int carry = 0;
    for (int i = 0; i < kBigDigits; ++i) {
        // Index i is read before it is written, so `out` may be one of the inputs; the rounding
        // step in ArithmeticPacked depends on that.
        const int v = a.d[i] + b.d[i] + carry;
        out->d[i] = static_cast<uint8_t>(v % 10);
        carry = v / 10;
    }
    return carry == 0;
}

// out = a - b. REQUIRES: a >= b.
void Subtract(const Big& a, const Big& b, Big* out) {
    int borrow = 0;
    for (int i = 0; i < kBigDigits; ++i) {
        // The lowest possible value is 0 - 9 - 1 = -10, so adding ten once is enough. A borrow
        // left at the top is not reported, hence the demand that a is not smaller. `out` may be
        // `a`, as Divide uses it.
        int v = a.d[i] - b.d[i] - borrow;
        borrow = v < 0 ? 1 : 0;
        out->d[i] = static_cast<uint8_t>(v + 10 * borrow);
    }
}

bool Multiply(const Big& a, const Big& b, Big* out) {
    // Columns are summed first and carried afterwards. A column holds at most 128 products of 81,
    // or 10368, far within an int. A product with a nonzero digit beyond the 128th is refused
    // rather than cut.
    int acc[kBigDigits * 2] = {};
    for (int i = 0; i < kBigDigits; ++i) {
        if (a.d[i] == 0) continue;
        for (int j = 0; j < kBigDigits; ++j) acc[i + j] += a.d[i] * b.d[j];
    }
    int carry = 0;
    for (int i = 0; i < kBigDigits * 2; ++i) {
        const int v = acc[i] + carry;
        if (i < kBigDigits) out->d[i] = static_cast<uint8_t>(v % 10);
        else if (v % 10 != 0) return false;
        carry = v / 10;
    }
    return carry == 0;
}

// q = floor(n / d) by repeated subtraction, most significant digit first. REQUIRES: d != 0.
void Divide(const Big& n, const Big& d, Big* q) {
    // The quotient is cleared before the first digit is read, so `q` must not be the dividend or
    // the divisor.
    Big rem;
    *q = Big();
    for (int i = kBigDigits - 1; i >= 0; --i) {
        for (int k = kBigDigits - 1; k > 0; --k) rem.d[k] = rem.d[k - 1]; // rem = rem * 10 + digit
        rem.d[0] = n.d[i];
        int digit = 0;
        // Before each step the remainder is below the divisor, so after taking in a digit it is
        // below ten times the divisor and the count stays within 0 to 9. 100 / 8 takes in 1, 10
        // and 20 and gives 0, 1 and 2, hence 12. With a zero divisor this loop would not end, so
        // callers test for it first.
        while (Compare(rem, d) >= 0) {
            Subtract(rem, d, &rem);
            ++digit;
        }
        q->d[i] = static_cast<uint8_t>(digit);
    }
}

Big Shifted(const Big& a, int places) {
    Big r;
    // Multiplies by 10 to the power of places; digits pushed past the top are dropped without
    // notice. places must not be negative, or the index would fall before the array.
    for (int i = 0; i + places < kBigDigits; ++i) r.d[i + places] = a.d[i];
    return r;
}

// ---- Natural result types -----------------------------------------------------------------------------------

struct Plan {
    Work work = Work::Numeric;
    int floatLength = 8; // of a floating work type
    uint8_t natural[4] = {};
};

// The natural result descriptor of an arithmetic operation; false (with class 99) when a scale overflows.
bool NaturalResult(const Plan& plan, const Desc& a, const Desc& b, int sub, uint8_t* out, bool* scaleTooLarge) {
    *scaleTooLarge = false;
    if (plan.work == Work::Numeric) {
        const bool floating = a.family == Family::Float || b.family == Family::Float;
        if (!floating) {
            // Two 2-byte operands also get a 4-byte result, so their sum or product is not held to
            // the 2-byte range.
            const uint8_t nat[4] = {PUWC_T_BINARY, 4, 10, 0x80};
            std::memcpy(out, nat, 4);
        } else {
            const uint8_t nat[4] = {PUWC_T_FLOAT, static_cast<uint8_t>(plan.floatLength), 0, 0};
            std::memcpy(out, nat, 4);
        }
        return true;
    }
    if (plan.work == Work::Floating) {
        const uint8_t nat[4] = {PUWC_T_FLOAT, static_cast<uint8_t>(plan.floatLength), 0, 0};
        std::memcpy(out, nat, 4);
        return true;
    }
    // Packed: operands as their packed forms (binary 2 bytes = 5 digits, 4 bytes = 10, scale 0).
    auto digitsOf = [](const Desc& d) { return d.family == Family::Binary ? (d.length == 2 ? 5 : 10) : d.digits; };
    auto scaleOf = [](const Desc& d) { return d.family == Family::Binary ? 0 : TargetScale(d); };
    const int p1 = digitsOf(a), s1 = scaleOf(a), p2 = digitsOf(b), s2 = scaleOf(b);
    int digits, scale;
    switch (sub) {
    case 0:
        // 5 digits with scale 2 times 3 digits with scale 1 gives 8 digits with scale 3, enough
        // for the exact product.
        digits = p1 + p2;
        scale = s1 + s2;
        if (scale > kMaxDecimalDigits) {
            *scaleTooLarge = true;
            return false;
        }
        break;
    case 1:
        // A quotient gets at least 5 decimals. 7 digits with scale 2 divided by 5 digits with
        // scale 1 gives 7 + 1 + 5 - 2 = 11 digits with scale 5, leaving 6 integer places for the
        // largest case, 99999.99 / 0.1 = 999999.9.
        if (s1 < 6) {
            scale = 5;
            digits = p1 + s2 + 5 - s1;
        } else {
            scale = s1;
            digits = p1 + s2;
        }
        break;
    default: {
        const int i1 = p1 - s1, i2 = p2 - s2;
        scale = s1 > s2 ? s1 : s2;
        // The one extra digit takes the carry. 5 digits with scale 2 plus 4 digits with scale 3
        // gives 3 integer places, 3 decimals and 1 more, hence 7 digits.
        digits = (i1 > i2 ? i1 : i2) + scale + 1;
    }
    }
    // The cap keeps the scale and takes the loss from the integer places. An addition with 20 and
    // 36 integer places and scale 10 would need 47 digits; at 38 it has 28 integer places left,
    // and a larger sum is reported as overflow by ArithmeticPacked.
    if (digits > kMaxDecimalDigits) digits = kMaxDecimalDigits;
    if (scale > digits) scale = digits;
    PackedDescFor(digits, static_cast<uint8_t>(0x80 + scale), out);
    return true;
}

// Decides the working type of two operands; 0 or a class-16 detail.
int16_t Choose(const Desc& a, const Desc& b, bool compareOrMove, Plan* plan) {
    const Family fa = a.family, fb = b.family;
    // The order of these tests has no overlap: each pair of families fits one branch at most. Here
    // one 8-byte floating operand is enough to make the work 8 bytes long; a 4-byte one beside an
    // integer stays at 4.
    if (NumberFamily(fa) && NumberFamily(fb)) {
        plan->work = Work::Numeric;
        plan->floatLength = (fa == Family::Float && a.length == 8) || (fb == Family::Float && b.length == 8) ? 8 : 4;
        return 0;
    }
    if ((fa == Family::Binary && DecimalFamily(fb)) || (DecimalFamily(fa) && fb == Family::Binary) ||
        (DecimalFamily(fa) && DecimalFamily(fb))) {
        plan->work = Work::Packed;
        return 0;
    }
    if ((fa == Family::Float && DecimalFamily(fb)) || (DecimalFamily(fa) && fb == Family::Float)) {
        plan->work = Work::Floating;
        plan->floatLength = fa == Family::Float ? a.length : b.length;
        return 0;
    }
    if (CharFamily(fa) && fa == fb) {
        plan->work = Work::Character;
        return 0;
    }
    // Character and national text are not comparable with each other and end here as well. A
    // comparison reports an unrelated pair, arithmetic a bad type.
    return compareOrMove ? kDetailUnrelated : kDetailType;
}

// ---- Comparison ----------------------------------------------------------------------------------------------

struct TextView {
    const uint8_t* bytes;
    int count;
};

TextView TextOf(const Desc& d, const void* value) {
    const uint8_t* v = static_cast<const uint8_t*>(value);
    if (!d.variable) return {v, d.length};
    int count = v[0] | (v[1] << 8);
    // The count is the caller's data and is not covered by the type check, so it is held to the
    // bytes the descriptor grants.
    if (count > d.length - 2) count = d.length - 2; // a larger count would read past the value
    return {v + 2, count};
}

int CompareText(const Desc& da, const void* va, const Desc& db, const void* vb) {
    const TextView a = TextOf(da, va), b = TextOf(db, vb);
    const int common = a.count < b.count ? a.count : b.count;
    for (int i = 0; i < common; ++i)
        if (a.bytes[i] != b.bytes[i]) return a.bytes[i] < b.bytes[i] ? -1 : 1;
    // The shorter text counts as if filled with blanks. "AB" equals "AB  ", but "AB" is greater
    // than "AB" followed by a tab, since 0x09 is below the blank. With equal counts there is no
    // tail and the texts are equal.
    const TextView& longer = a.count > b.count ? a : b;
    const int sign = a.count > b.count ? 1 : -1;
    if (da.family == Family::Char) {
        for (int i = common; i < longer.count; ++i)
            if (longer.bytes[i] != 0x20) return longer.bytes[i] < 0x20 ? -sign : sign;
        return 0;
    }
    constexpr unsigned kNationalBlank = 0x4081; // the bytes 0x81 0x40, a full-width space
    // The tail is read two bytes at a time. If one byte is left over, its missing partner counts
    // as zero instead of being read from beyond the value.
    for (int i = common; i < longer.count; i += 2) {
        const unsigned low = longer.bytes[i];
        const unsigned high = i + 1 < longer.count ? longer.bytes[i + 1] : 0;
        const unsigned unit = low | (high << 8);
        if (unit != kNationalBlank) return unit < kNationalBlank ? -sign : sign;
    }
    return 0;
}

int ComparePacked(const Operand& a, const Operand& b) {
    // Taking the larger scale means neither side loses digits: 1.5 and 1.50 both become 150 at
    // scale 2. When both are negative the order of the magnitudes is reversed.
    const int scale = TargetScale(a.view) > TargetScale(b.view) ? TargetScale(a.view) : TargetScale(b.view);
    const Signed x = Unpack(a, scale), y = Unpack(b, scale);
    if (x.negative != y.negative) return x.negative ? -1 : 1;
    const int c = Compare(x.mag, y.mag);
    return x.negative ? -c : c;
}

uint8_t Outcome(int order, int sub) {
    // The three-way form answers 1, 2 or 3, the relational forms 5 for true and 4 for false, so
    // the two sets of codes do not overlap. Compute has already limited sub to 1 to 6 and 8, which
    // leaves 6, not greater, for the default branch.
    if (sub == 8) return order == 0 ? 1 : order < 0 ? 2 : 3;
    bool holds = false;
    switch (sub) {
    case 1: holds = order > 0; break;
    case 2: holds = order == 0; break;
    case 3: holds = order >= 0; break;
    case 4: holds = order < 0; break;
    case 5: holds = order != 0; break;
    default: holds = order <= 0; break;
    }
    return holds ? 5 : 4;
}

// ---- Arithmetic -------------------------------------------------------------------------------------------

// Computes two binary or floating operands into the descriptor `into` ('#' 4 or 'S' 4/8); 0 or 16.
int ArithmeticNumeric(Call& call, const Operand& a, const Operand& b, int sub, const uint8_t* into, uint8_t* out) {
    const double x = NumberOf(a), y = NumberOf(b);
    if (into[0] == PUWC_T_BINARY) {
        // A binary target arises only from two binary operands, so these casts are exact, and 64
        // bits hold any sum, difference or product of 4-byte values before the range test.
        const int64_t i = static_cast<int64_t>(x), j = static_cast<int64_t>(y);
        int64_t r;
        switch (sub) {
        case 0: {
            const double exact = x * y;
            if (std::fabs(exact) > kBinaryMax) return call.Fail(kClassArith, kDetailOverflow);
            r = i * j;
            break;
        }
        case 1:
            if (j == 0) return call.Fail(kClassArith, kDetailZeroDivide);
            // Integer division drops the fraction toward zero: -7 / 2 gives -3. The caller's
            // rounding digit has no part in it.
            r = i / j;
            break;
        case 4: r = i + j; break;
        default: r = i - j; break;
        }
        if (r > 2147483647 || r < -2147483647) return call.Fail(kClassArith, kDetailOverflow);
        const int32_t v = static_cast<int32_t>(r);
        std::memcpy(out, &v, sizeof v);
        return kResultOk;
    }
    double r;
    switch (sub) {
    case 0: r = x * y; break;
    case 1:
        // The comparison also catches a negative zero, so the division cannot produce an infinity
        // from a zero divisor.
        if (y == 0.0) return call.Fail(kClassArith, kDetailFloatZeroDivide);
        r = x / y;
        break;
    case 4: r = x + y; break;
    default: r = x - y; break;
    }
    // The work is done in double and tested against the target's range before it is narrowed. An
    // infinite result exceeds either limit and is reported as overflow.
    const double most = into[1] == 4 ? kSingleMax : DBL_MAX;
    if (std::fabs(r) > most) return call.Fail(kClassArith, kDetailOverflow);
    if (into[1] == 4) {
        const float f = static_cast<float>(r);
        std::memcpy(out, &f, sizeof f);
    } else {
        std::memcpy(out, &r, sizeof r);
    }
    return kResultOk;
}

int ArithmeticPacked(Call& call, const Operand& a, const Operand& b, int sub, const uint8_t* into, uint8_t* out) {
    const Desc nat = ReadDesc(into);
    const int digits = nat.digits, scale = TargetScale(nat);
    // The extra digit is what the rounding digit is added to, so each branch below must deliver
    // its magnitude at this scale.
    const int work = scale + 1; // one extra digit below the result's scale
    Signed r;
    r.scale = work;
    switch (sub) {
    case 0: {
        const Signed x = Unpack(a, TargetScale(a.view)), y = Unpack(b, TargetScale(b.view));
        Big product;
        if (!Multiply(x.mag, y.mag, &product)) return call.Fail(kClassArith, kDetailOverflow);
        // The product's scale is s1 + s2; bring it to the working scale (the extra digit is then zero).
        const int have = TargetScale(a.view) + TargetScale(b.view);
        // 1.5 * 2.25 is 15 * 225 = 3375 at scale 3. The working scale is 4, so one shift makes it
        // 33750 and dropping the last digit later gives 3.375 unchanged.
        r.mag = have <= work ? Shifted(product, work - have) : product;
        r.negative = x.negative != y.negative;
        break;
    }
    case 1: {
        const Signed x = Unpack(a, TargetScale(a.view)), y = Unpack(b, TargetScale(b.view));
        if (IsZero(y.mag)) return call.Fail(kClassArith, kDetailZeroDivide);
        // x / y * 10^work = X * 10^(work - s1 + s2) / Y.
        const int shift = work - TargetScale(a.view) + TargetScale(b.view);
        if (shift < 0 || shift >= kBigDigits / 2) return call.Fail(kClassInternal, 0);
        Divide(Shifted(x.mag, shift), y.mag, &r.mag);
        r.negative = x.negative != y.negative;
        break;
    }
    default: {
        // Both operands are brought to the working scale, which lies above either of their own, so
        // no digit is lost and the magnitudes can be combined directly.
        const Signed x = Unpack(a, work);
        Signed y = Unpack(b, work);
        // A subtraction is an addition with the second sign turned. 1.25 - 3.5 becomes 1250 and
        // -3500 at working scale 3; the signs differ, so the smaller is taken from the larger, and
        // 2250 with the sign of the larger ends as -2.25.
        if (sub == 5) y.negative = !y.negative;
        if (x.negative == y.negative) {
            if (!Add(x.mag, y.mag, &r.mag)) return call.Fail(kClassArith, kDetailOverflow);
            r.negative = x.negative;
        } else if (Compare(x.mag, y.mag) >= 0) {
            Subtract(x.mag, y.mag, &r.mag);
            r.negative = x.negative;
        } else {
            Subtract(y.mag, x.mag, &r.mag);
            r.negative = y.negative;
        }
    }
    }
    // Round on the extra digit, then drop it.
    Big roundUnit;
    // Added to the magnitude, so 5 rounds halves away from zero and 0 cuts off. 2 / 3 arrives as
    // 666666 at scale 6; with 5 it becomes 666671 and keeps 0.66667, with 0 it keeps 0.66666.
    roundUnit.d[0] = static_cast<uint8_t>(call.rounding);
    if (!Add(r.mag, roundUnit, &r.mag)) return call.Fail(kClassArith, kDetailOverflow);
    const Big kept = [&] {
        Big k;
        for (int i = 1; i < kBigDigits; ++i) k.d[i - 1] = r.mag.d[i];
        return k;
    }();
    // Tested after rounding, which can itself add a digit. It must also come before WriteDecimal,
    // because `out` may be the caller's own result, which then stays untouched on overflow.
    for (int i = digits; i < kBigDigits; ++i)
        if (kept.d[i] != 0) return call.Fail(kClassArith, kDetailOverflow);
    uint8_t t[kMaxDecimalDigits] = {};
    // WriteDecimal is given the digits from the most significant, so the order is turned round
    // here.
    for (int j = 0; j < digits; ++j) t[j] = kept.d[digits - 1 - j];
    const bool minus = r.negative && !IsZero(kept); // a negative zero is never returned
    WriteDecimal(nat, out, t, digits, minus ? 0xD : 0xC);
    return kResultOk;
}

// A negative zero never leaves the engine.
void PositiveZero(const Desc& d, uint8_t* value) {
    if (!DecimalFamily(d.family)) return;
    DecimalDigits s;
    ReadDecimal(d, value, &s);
    for (int i = 0; i < s.count; ++i)
        if (s.digit[i] != 0) return;
    // The sign shares the last byte with the last digit: the low half in packed, the high half in
    // zoned. Just that half is replaced, so 0x0D becomes 0x0C and 0x50 becomes 0x40.
    uint8_t& last = value[d.length - 1];
    if (d.family == Family::Packed && (last & 0x0F) == 0xD) last = static_cast<uint8_t>((last & 0xF0) | 0xC);
    if (d.family == Family::Zoned && (last & 0xF0) == 0x50) last = static_cast<uint8_t>((last & 0x0F) | 0x40);
}

bool AllZeroDesc(const uint8_t* d) { return d[0] == 0 && d[1] == 0 && d[2] == 0 && d[3] == 0; }

// ---- Move -----------------------------------------------------------------------------------------------------

int MoveNumeric(Call& call, const Operand& a, const Desc& target, uint8_t* out) {
    const double v = NumberOf(a);
    if (target.family == Family::Binary) {
        const double most = target.length == 2 ? 32767.0 : kBinaryMax;
        // The fraction is cut toward zero before the range test, so 32767.9 still fits a 2-byte
        // target as 32767 and -2.9 becomes -2.
        const double t = std::trunc(v);
        // Written as a negated test so that a NaN fails it too. It must come before the casts
        // below, since converting a double outside the integer's range is undefined.
        if (!(std::fabs(t) <= most)) return call.Fail(kClassArith, kDetailOverflow);
        if (target.length == 2) {
            const int16_t s = static_cast<int16_t>(t);
            std::memcpy(out, &s, sizeof s);
        } else {
            const int32_t s = static_cast<int32_t>(t);
            std::memcpy(out, &s, sizeof s);
        }
        return kResultOk;
    }
    if (target.length == 4) {
        if (std::fabs(v) > kSingleMax) return call.Fail(kClassArith, kDetailOverflow);
        const float f = static_cast<float>(v);
        std::memcpy(out, &f, sizeof f);
    } else {
        std::memcpy(out, &v, sizeof v);
    }
    return kResultOk;
}

} // namespace

uint16_t Compute(PUWCCPPB* block) {
    // Without a state area there is nowhere to put a reason, so the return code is all the caller
    // gets here. Later failures leave a class and detail.
    if (block == nullptr || block->state == nullptr) return kResultFailed;
    PUWCCPST* st = block->state;
    st->cls = kClassOk;
    st->detail = 0;
    Call call{block, st, nullptr, block->rounding};
    // The size field is the caller's to set before the first call. It is tested ahead of the other
    // arguments, and class and detail have already been reset by then.
    if (st->size != PUWC_CP_STATE_SIZE) return call.Fail(kClassParam, kDetailSize);
    if (block->work == nullptr) return call.Fail(kClassParam, kDetailWork);
    if (block->rounding < 0 || block->rounding > 9) return call.Fail(kClassParam, kDetailRounding);
    const int op = block->operation, sub = block->sub_operation;
    if (op != PUWC_OP_ARITH && op != PUWC_OP_COMPARE && op != PUWC_OP_MOVE)
        return call.Fail(kClassParam, kDetailOperation);
    if (op == PUWC_OP_ARITH && sub != 0 && sub != 1 && sub != 4 && sub != 5)
        return call.Fail(kClassParam, kDetailArithSub);
    if (op == PUWC_OP_COMPARE && !((sub >= 1 && sub <= 6) || sub == 8)) return call.Fail(kClassParam, kDetailCompareSub);
    if (op == PUWC_OP_MOVE && sub != 0) return call.Fail(kClassParam, kDetailMoveSub);

    uint8_t* work = static_cast<uint8_t*>(block->work);
    call.cvWork = work + kWorkConverterOffset;
    // A move has one operand, so the second pair is not asked for. An enquiry needs the value
    // pointers as well as the descriptors, though it does not read the values.
    if (block->operand1_desc == nullptr || block->operand1_value == nullptr ||
        (op != PUWC_OP_MOVE && (block->operand2_desc == nullptr || block->operand2_value == nullptr)))
        return call.Fail(kClassParam, kDetailType);

    const Desc d1 = ReadDesc(block->operand1_desc);
    const Desc d2 = op != PUWC_OP_MOVE ? ReadDesc(block->operand2_desc) : Desc();
    const bool arithmetic = op == PUWC_OP_ARITH;
    // Without the enquiry flag, arithmetic with no result descriptor goes on and is refused
    // further down with detail 80.
    const bool enquiry = arithmetic && block->result_desc == nullptr && (st->flags & PUWC_CPF_ENQUIRE) != 0;

    // Keep the descriptors the record is prepared for.
    std::memcpy(st->prepared + kPreparedDescOffset, block->operand1_desc, 4);
    // A move leaves the second slot as it was, and a call without a result descriptor leaves the
    // third, so those bytes can stem from an earlier call.
    if (op != PUWC_OP_MOVE) std::memcpy(st->prepared + kPreparedDescOffset + 4, block->operand2_desc, 4);
    if (block->result_desc != nullptr) std::memcpy(st->prepared + kPreparedDescOffset + 8, block->result_desc, 4);

    if (enquiry) {
        // External floating text answers the floating type of its length: 0xC5 as 'S' 4, 0xC6 as 'S' 8.
        auto asFloat = [](Desc d) {
            // Works on a copy, so d1 and d2 keep the external type. This mapping is for the
            // enquiry alone; a computation with such an operand fails its type check.
            if (d.family == Family::ExtFloat) {
                d.family = Family::Float;
                d.length = d.type == PUWC_T_EXTF_SINGLE ? 4 : 8;
            }
            return d;
        };
        const Desc e1 = asFloat(d1), e2 = asFloat(d2);
        for (const Desc* d : {&e1, &e2})
            if (int16_t bad = TypeCheck(*d, true, false)) return call.Fail(kClassParam, bad);
        Plan plan;
        if (int16_t bad = Choose(e1, e2, false, &plan)) return call.Fail(kClassParam, bad);
        bool scaleTooLarge = false;
        if (!NaturalResult(plan, e1, e2, sub, st->prepared + kPreparedNaturalOffset, &scaleTooLarge))
            return call.Fail(kClassInternal, 0);
        st->flags |= PUWC_CPF_PREPARED;
        // The block now points into the state area, so the state must outlive the use of this
        // descriptor. A following call with the same block finds a result descriptor and computes
        // instead of enquiring again.
        block->result_desc = st->prepared + kPreparedNaturalOffset;
        return kResultOk;
    }

    if (int16_t bad = TypeCheck(d1, arithmetic, false)) return call.Fail(kClassParam, bad);
    if (op != PUWC_OP_MOVE)
        if (int16_t bad = TypeCheck(d2, arithmetic, false)) return call.Fail(kClassParam, bad);

    if (op == PUWC_OP_MOVE) {
        if (block->result_desc == nullptr || block->result_value == nullptr) return call.Fail(kClassParam, kDetailType);
        const Desc dr = ReadDesc(block->result_desc);
        if (int16_t bad = TypeCheck(dr, false, true)) return call.Fail(kClassParam, bad);
        // Text moves to text of the same family, and numbers move among binary, floating and
        // decimal. Crossing between the two groups is refused.
        const bool related = (CharFamily(d1.family) && d1.family == dr.family) ||
                             (!CharFamily(d1.family) && !CharFamily(dr.family));
        if (!related) return call.Fail(kClassParam, kDetailUnrelated);
        st->flags |= PUWC_CPF_PREPARED;
        uint8_t* out = static_cast<uint8_t*>(block->result_value);
        // These moves bypass the converter: fractions are cut, the rounding digit is not used, and
        // an overflow is class 8. Moves that involve a decimal or text go through the converter
        // below and report class 12.
        if (NumberFamily(d1.family) && NumberFamily(dr.family)) {
            Operand a;
            if (Prepare(call, block->operand1_desc, block->operand1_value, Work::Numeric, 8, &a) != kResultOk)
                return kResultFailed;
            return static_cast<uint16_t>(MoveNumeric(call, a, dr, out));
        }
        if (ConvertInside(call, block->operand1_desc, block->operand1_value, block->result_desc, out) != kResultOk)
            return kResultFailed;
        PositiveZero(dr, out);
        return kResultOk;
    }

    Plan plan;
    if (int16_t bad = Choose(d1, d2, op == PUWC_OP_COMPARE, &plan)) return call.Fail(kClassParam, bad);
    Operand a, b;
    // Text is compared where it lies, so a and b stay empty for it and must not be used in that
    // branch.
    if (plan.work != Work::Character) {
        if (Prepare(call, block->operand1_desc, block->operand1_value, plan.work, plan.floatLength, &a) != kResultOk)
            return kResultFailed;
        if (Prepare(call, block->operand2_desc, block->operand2_value, plan.work, plan.floatLength, &b) != kResultOk)
            return kResultFailed;
        // Set when the operand's working family differs from its own, for example binary or zoned
        // beside packed. The flags are only added to in this function, so bits from earlier calls
        // remain until the caller clears them.
        if (a.view.family != d1.family) st->flags |= PUWC_CPF_CONVERT1;
        if (b.view.family != d2.family) st->flags |= PUWC_CPF_CONVERT2;
    }
    st->flags |= PUWC_CPF_PREPARED;

    if (op == PUWC_OP_COMPARE) {
        if (block->result_value == nullptr) return call.Fail(kClassParam, kDetailType);
        int order;
        if (plan.work == Work::Character) {
            order = CompareText(d1, block->operand1_value, d2, block->operand2_value);
        } else if (plan.work == Work::Packed) {
            order = ComparePacked(a, b);
        } else if (a.view.family == Family::Binary && b.view.family == Family::Binary) {
            const int64_t x = static_cast<int64_t>(NumberOf(a)), y = static_cast<int64_t>(NumberOf(b));
            order = x < y ? -1 : x > y ? 1 : 0;
        } else {
            const double x = NumberOf(a), y = NumberOf(b);
            order = x < y ? -1 : x > y ? 1 : 0;
        }
        *static_cast<uint8_t*>(block->result_value) = Outcome(order, sub);
        return kResultOk;
    }

    // Arithmetic.
    if (block->result_desc == nullptr || block->result_value == nullptr) return call.Fail(kClassParam, kDetailType);
    uint8_t* natural = st->prepared + kPreparedNaturalOffset;
    bool scaleTooLarge = false;
    // Worked out anew on each arithmetic call, also when the caller names a type of its own,
    // because the computation runs in the natural type first.
    if (!NaturalResult(plan, a.view, b.view, sub, natural, &scaleTooLarge)) return call.Fail(kClassInternal, 0);
    uint8_t* rdesc = static_cast<uint8_t*>(block->result_desc);
    // Four zero bytes ask for the natural type, and the answer is written back, so the caller's
    // descriptor must be writable.
    if (AllZeroDesc(rdesc)) std::memcpy(rdesc, natural, 4);
    const bool direct = std::memcmp(rdesc, natural, 4) == 0;
    const Desc dr = ReadDesc(rdesc);
    if (!direct)
        if (int16_t bad = TypeCheck(dr, true, true)) return call.Fail(kClassParam, bad);

    // Two binary operands divided into a result that is not binary: the quotient is kept in double.
    uint8_t compute[4];
    std::memcpy(compute, natural, 4);
    // 7 / 2 would give 3 in the natural integer type, and a packed or floating result could not
    // recover the fraction. Kept as a double it is 3.5 before the conversion to the caller's type.
    if (plan.work == Work::Numeric && sub == 1 && a.view.family == Family::Binary && b.view.family == Family::Binary &&
        dr.family != Family::Binary) {
        const uint8_t asDouble[4] = {PUWC_T_FLOAT, 8, 0, 0};
        std::memcpy(compute, asDouble, 4);
    }
    const bool intoCaller = std::memcmp(rdesc, compute, 4) == 0;
    if (!intoCaller) st->flags |= PUWC_CPF_VIA_NATURAL;
    alignas(8) uint8_t built[kMaxPackedBytes + 4] = {};
    // Packed results go straight to the caller when the types agree; the others are built here
    // first. In both ways the operands are read completely before the result is written, so the
    // result may share storage with an operand.
    uint8_t* target = intoCaller && plan.work == Work::Packed ? static_cast<uint8_t*>(block->result_value) : built;
    const int r = plan.work == Work::Packed ? ArithmeticPacked(call, a, b, sub, compute, target)
                                            : ArithmeticNumeric(call, a, b, sub, compute, target);
    if (r != kResultOk) return kResultFailed;
    if (intoCaller) {
        if (target == built) std::memcpy(block->result_value, built, static_cast<size_t>(ReadDesc(compute).length));
        return kResultOk;
    }
    // The caller's type differs from the natural one: convert, without rounding.
    uint8_t* options = work + kWorkOptionsOffset;
    uint32_t flags;
    std::memcpy(&flags, options, sizeof flags);
    // Rounding has already been done on the extra digit, and a second rounding in the converter
    // could shift the result again: 0.446 would go to 0.45 and then to 0.5.
    const uint32_t noRounding = flags & ~static_cast<uint32_t>(PUWC_OPT_ROUND);
    std::memcpy(options, &noRounding, sizeof noRounding);
    const int c = ConvertInside(call, compute, built, rdesc, block->result_value);
    // The caller's flags are put back before the outcome is tested, so a failed conversion also
    // leaves the options as they were.
    std::memcpy(options, &flags, sizeof flags);
    if (c != kResultOk) return kResultFailed;
    PositiveZero(dr, static_cast<uint8_t*>(block->result_value));
    return kResultOk;
}

} // namespace luwce
