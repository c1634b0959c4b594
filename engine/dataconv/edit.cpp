// Editing a number into a picture.
//
// The edit compiles a text picture into its own storage on every call (the caller's descriptor is only read),
// analyses the value into a sign, mantissa digits and an exponent by the source type, and walks the codes,
// writing exactly the output length of characters. Codes outside the table (the 0 and 51 that some compiled
// blocks hold) print a blank, so the edit always ends within the output length.
//
// Zero mode, in which fills replace digits and signs read plus, serves binary and floating zeros only; a packed
// or zoned zero is edited as a value (so a negative packed zero prints "-0.00", with detail 12).
#include <cmath>
#include <cstring>

#include "byte_order.h"
#include "conversion.h"
#include "picture_compiler.h"

namespace luwce {
namespace {

constexpr int kEditBlockOffset = 52; // the edit's part of the work area, cleared at every edit
constexpr int kPictureMax = PUWC_PICTURE_MAX;
// Sizes both the mantissa and the exponent digit arrays. EditValue clamps the digit counts of a
// compiled block to kPictureMax, so an index below either count fits.
constexpr int kMaxEditDigits = kPictureMax + 1;
constexpr int kMaxExponentWidth = 3;

// What the analysis hands to the Writer. The mantissa holds one digit a byte, index 0 being the
// picture's first digit position; positions that are not filled keep their 0 and so give the
// padding. The exponent stays 0 when the picture has no exponent part.
struct Value {
    bool negative = false;
    bool zeroMode = false;
    uint8_t mantissa[kMaxEditDigits] = {};
    int exponent = 0;
};

int ExponentWidth(int e) {
    const int m = e < 0 ? -e : e;
    return m <= 9 ? 1 : m <= 99 ? 2 : kMaxExponentWidth;
}

bool AllZero(const uint8_t* d, int n) {
    for (int i = 0; i < n; ++i)
        if (d[i] != 0) return false;
    return true;
}

// Decimal digits of a magnitude, most significant first; returns their count.
int MagnitudeDigits(uint64_t m, uint8_t* out) {
    // Twenty places hold the longest 64-bit magnitude, 18446744073709551615. A zero would give no
    // digits at all; AnalyseBinary turns to zero mode before it gets here.
    uint8_t reversed[20];
    int n = 0;
    for (; m != 0; m /= 10) reversed[n++] = static_cast<uint8_t>(m % 10);
    for (int k = 0; k < n; ++k) out[k] = reversed[n - 1 - k];
    return n;
}

int AnalyseBinary(Conversion& c, const CompiledPicture& pic, Value* v) {
    const int32_t x = ReadBinary(c);
    if (x == 0) {
        v->zeroMode = true;
        return kResultOk;
    }
    v->negative = x < 0;
    // Widened to 64 bits before the negation, because -2147483648 has no positive counterpart in
    // 32 bits.
    const uint64_t m = x < 0 ? static_cast<uint64_t>(-static_cast<int64_t>(x)) : static_cast<uint64_t>(x);
    uint8_t d[20];
    const int n = MagnitudeDigits(m, d);
    const int D = pic.mantissaDigits, I = D - (pic.fractionDigits & 0x7F);
    if (pic.exponentDigits == 0) {
        if (n > I) return c.Fail(PUWC_D_OVERFLOW);
        // Right-aligned on the integer positions: 1234 under ZZZZ9V99 has I = 5 and n = 4, starts
        // at index 1 and leaves 0123400.
        for (int k = 0; k < n; ++k) v->mantissa[I - n + k] = d[k];
        return kResultOk;
    }
    // The first digit goes to the first integer position; digits past the mantissa are cut, never rounded.
    for (int k = 0; k < n && k < D; ++k) v->mantissa[k] = d[k];
    v->exponent = n - I;
    return kResultOk;
}

// Brings the magnitude to 1 <= m < 10, shifts it to the picture's first position, rounds, and then
// peels off D digits from the top. Zero has to leave first, since multiplying it by ten would
// never end the second loop.
int AnalyseFloat(Conversion& c, const CompiledPicture& pic, Value* v) {
    double m = ReadFloat(c);
    if (m == 0.0) {
        v->zeroMode = true;
        return kResultOk;
    }
    v->negative = m < 0;
    m = std::fabs(m);
    const int D = pic.mantissaDigits, I = D - (pic.fractionDigits & 0x7F);
    int e = 0;
    while (m >= 10.0) {
        m /= 10.0;
        ++e;
    }
    while (m < 1.0) {
        m *= 10.0;
        --e;
    }
    // The power of ten of the leading digit, less that of the picture's first position. Without an
    // exponent part, a positive difference means too many integer digits, and a negative one is
    // divided into leading zeros: 0.25 under 9V.9 has e = -1 and I = 1, so m goes from 2.5 to 0.25
    // and yields 0 and 2.
    int exponent = e - (I - 1);
    const bool exponentForm = pic.exponentDigits != 0;
    if (!exponentForm) {
        if (exponent > 0) return c.Fail(PUWC_D_OVERFLOW);
        for (; exponent < 0; ++exponent) m /= 10.0;
    }
    if (c.Rounding()) {
        // D multiplications bring the first dropped digit to the units place, where the addend can
        // carry into the last kept digit. With D = 4 and an addend of 5, 1.2345 becomes 12345,
        // then 12350, and the digits come out as 1235.
        for (int k = 0; k < D; ++k) m *= 10.0;
        m += c.addend;
        for (int k = 0; k < D; ++k) m /= 10.0;
    }
    if (m >= 10.0) { // the rounding carried out of the top digit
        if (!exponentForm) return c.Fail(PUWC_D_OVERFLOW);
        m /= 10.0;
        ++exponent;
    }
    for (int k = 0; k < D; ++k) {
        int d = static_cast<int>(m);
        if (d > 9) d = 9;
        v->mantissa[k] = static_cast<uint8_t>(d);
        m = (m - d) * 10.0;
    }
    // By now m is whatever the D digits left over: 0.25 leaves 5 under 9V.9 and nothing under
    // 9V.99. The warning does not change the result code.
    if ((c.flags & PUWC_OPT_MINUS_ZERO_EXP) != 0 && !c.Rounding() && m != 0.0) c.detail = PUWC_D_LOST_DIGITS;
    v->exponent = exponent;
    return kResultOk;
}

int AnalyseDecimal(Conversion& c, const CompiledPicture& pic, Value* v) {
    DecimalDigits s;
    ReadDecimal(c.src, c.srcValue, &s);
    const bool zoned = c.src.family == Family::Zoned;
    // The zoned test takes the whole last byte, so a zone of 5 or above is negative (0x55 is, 0x45
    // is not). For packed values only the sign nibbles B and D are negative.
    v->negative = zoned ? c.srcValue[c.src.length - 1] >= 0x50 : (s.sign == 0xB || s.sign == 0xD);
    const int D = pic.mantissaDigits, F = pic.fractionDigits & 0x7F, I = D - F;
    const int sourceInteger = s.count - s.scale;
    bool placedNonZero = false, roundedUp = false;
    if (pic.exponentDigits == 0) {
        // PlaceDigits silently skips digits left of the first position, so a nonzero one must be
        // refused here. 1234567 with scale 2 under 999V.99 has sourceInteger 5 and I 3; its first
        // digit would land at 0 + 3 - 5 = -2.
        for (int i = 0; i < s.count; ++i)
            if (i + I - sourceInteger < 0 && s.digit[i] != 0) return c.Fail(PUWC_D_OVERFLOW);
        // False means that rounding carried out of the top: 099.99 under 99V.9 places 999, drops a
        // 9 and would need 1000.
        if (!PlaceDigits(s.digit, s.count, sourceInteger, D, F, c.Rounding(), c.addend, v->mantissa, &placedNonZero,
                         &roundedUp))
            return c.Fail(PUWC_D_OVERFLOW);
    } else {
        int first = 0;
        while (first < s.count && s.digit[first] == 0) ++first;
        if (first < s.count) {
            const int n = s.count - first;
            for (int k = 0; k < n && k < D; ++k) v->mantissa[k] = s.digit[first + k];
            placedNonZero = !AllZero(v->mantissa, D);
            // Leading zeros have been passed over, so the first nonzero digit sits at index 0. For
            // 999.95 under -9V.99ES99 this gives 3 - 0 - 1 = 2 with mantissa 999; the dropped 9
            // then rounds it to 000 with a carry, which becomes 100 and exponent 3: "1.00E+03".
            v->exponent = sourceInteger - first - I;
            if (c.Rounding() && n > D && s.digit[first + D] + c.addend >= 10) {
                roundedUp = true;
                if (!IncrementDigits(v->mantissa, D)) {
                    v->mantissa[0] = 1; // a 1 followed by zeros
                    ++v->exponent;
                }
            }
        }
    }
    // A value of zero is warned about as well as one whose digits all fell away. A zoned value
    // that rounded up from nothing is exempt, a packed one is not.
    if (!placedNonZero && !(zoned && roundedUp)) c.detail = PUWC_D_LOST_DIGITS;
    return kResultOk;
}

// The output walk.
class Writer {
  public:
    // The exponent digits are filled from the right with leading zeros, so 3 in two positions is
    // 03. Digits beyond X would be lost, which is why EditValue checks the width beforehand. Both
    // pic and v are held by reference and must outlive the Writer.
    Writer(const CompiledPicture& pic, const Value& v, uint8_t* out) : pic_(pic), v_(v), out_(out) {
        const int X = pic.exponentDigits;
        int e = v.exponent < 0 ? -v.exponent : v.exponent;
        for (int k = X - 1; k >= 0; --k) {
            exponentDigits_[k] = static_cast<uint8_t>(e % 10);
            e /= 10;
        }
        fill_ = ((pic.flags & PUWC_PIC_STAR) != 0 && (pic.flags & PUWC_PIC_SUPPRESS) != 0) ? '*' : ' ';
        zero_ = v.zeroMode;
        digits_ = v.mantissa;
        digitCount_ = pic.mantissaDigits;
    }

    // The walk must go left to right: SymbolIntoNext writes one position ahead, and Insertion
    // looks back at the character before it. Without the skip, the insertion code would overwrite
    // the symbol just placed there.
    void Run() {
        const int length = pic_.outputLength;
        for (p_ = 0; p_ < length; ++p_) {
            if (skipNext_) {
                skipNext_ = false;
                continue;
            }
            out_[p_] = Position(pic_.codes[p_]);
        }
    }

  private:
    // A compiled block may hold more digit codes than it has digits, so k_ can run past the count;
    // those positions read as 0.
    uint8_t Digit(int k) const { return k < digitCount_ && k < kMaxEditDigits ? digits_[k] : 0; }
    uint8_t Take() { return static_cast<uint8_t>('0' + (Digit(k_++) & 0x0F)); }
    bool Negative() const { return inExponent_ ? v_.exponent < 0 : (v_.negative && !zero_); }
    bool NextCodeIsRunInsertion() const {
        if (p_ + 1 >= pic_.outputLength) return false;
        const uint8_t c = pic_.codes[p_ + 1];
        return c == kCodeComma + 1 || c == kCodePoint + 1 || c == kCodeSlash + 1;
    }
    uint8_t SymbolOf(uint8_t base) const {
        switch (base) {
        case kRunBaseCurrency: return kCurrencySymbol;
        case kRunBaseS: return Negative() ? '-' : '+';
        case kRunBasePlus: return Negative() ? ' ' : '+';
        default: return Negative() ? '-' : ' ';
        }
    }
    // Puts the symbol in the next position (an insertion character's place), which is then consumed.
    uint8_t SymbolIntoNext(uint8_t symbol) {
        if (p_ + 1 < pic_.outputLength) {
            out_[p_ + 1] = symbol;
            skipNext_ = true;
        }
        return ' ';
    }
    bool ZeroMantissa() const { return zero_ && !inExponent_; }
    bool ZeroExponent() const { return zero_ && inExponent_; }
    bool Suppresses() const { return (pic_.flags & PUWC_PIC_SUPPRESS) != 0; }
    bool Star() const { return (pic_.flags & PUWC_PIC_STAR) != 0; }
    bool LastPosition() const { return p_ == pic_.outputLength - 1; }

    // Suppression starts afresh for the exponent, so exponent 3 under 9EZZ prints "1E 3" although
    // the mantissa's 9 had ended it. ninePrinted_ is kept, so a 9 in the mantissa also makes a
    // zero exponent print its digits.
    void StartExponent() {
        inExponent_ = true;
        suppress_ = true;
        digits_ = exponentDigits_;
        digitCount_ = pic_.exponentDigits;
        k_ = 0;
    }

    // Classes of codes are told apart by arithmetic: run codes step by six for each symbol, fixed
    // symbols by three, insertion characters by five. The code constants have to keep that spacing
    // and order.
    uint8_t Position(uint8_t code) {
        if (code >= kRunBaseCurrency && code <= kRunBaseMinus + kCodeRunLastInsert &&
            (code - kRunBaseCurrency) % 6 <= kCodeRunLastInsert) {
            const uint8_t base = static_cast<uint8_t>(kRunBaseCurrency + (code - kRunBaseCurrency) / 6 * 6);
            return RunPosition(base, code - base);
        }
        if (code >= kFixedAfterVCurrency && code <= kFixedMinus) return FixedSymbol(code);
        if (code >= kCodeComma && code <= kCodeSlash + 3 && (code - kCodeComma) % 5 != 4)
            return Insertion(",./"[(code - kCodeComma) / 5], (code - kCodeComma) % 5);
        switch (code) {
        case kCodeDigit:
            if (ZeroExponent() && !ninePrinted_ && Suppresses()) {
                ++k_;
                return static_cast<uint8_t>(Star() ? '*' : ' ');
            }
            ninePrinted_ = true;
            suppress_ = false;
            return Take();
        case kCodeZ:
        case kCodeStar: {
            const uint8_t blank = code == kCodeZ ? ' ' : '*';
            if (ZeroMantissa()) {
                ++k_;
                return blank;
            }
            if (ZeroExponent() && code == kCodeZ) {
                ++k_;
                return static_cast<uint8_t>(Star() ? '*' : ' ');
            }
            // The last output position prints its digit even if it is 0. A packed zero under ZZZ
            // therefore ends in "0", while a binary zero has taken the zero-mode branch above and
            // is all blanks.
            if (suppress_ && Digit(k_) == 0 && !LastPosition()) {
                ++k_;
                return blank;
            }
            suppress_ = false;
            return Take();
        }
        case kCodeZAfterV:
        case kCodeStarAfterV:
            if (ZeroMantissa()) {
                ++k_;
                return code == kCodeZAfterV ? ' ' : '*';
            }
            return Take();
        case kCodeBlank: return ' ';
        case kCodeE:
        case kCodeENoDigit: {
            const bool letter = code == kCodeE || !zero_ || pic_.exponentDigits != 0;
            StartExponent();
            return letter ? 'E' : fill_;
        }
        case kCodeLParen:
            if (!zero_ && v_.negative) {
                parenOpen_ = true;
                return '(';
            }
            return ' ';
        case kCodeRParen: return parenOpen_ ? ')' : ' ';
        case kCodeDecimalPoint: return '.';
        case kCodeExponentS: return zero_ ? '+' : (v_.exponent < 0 ? '-' : '+');
        default: return ' '; // a code outside the table
        }
    }

    // The first position of a run carries no digit, so a run of n symbols covers n - 1 digits.
    // While suppress_ holds, the digit at k_ is a zero; a position steps over it and looks at the
    // next one to decide whether the symbol belongs here.
    uint8_t RunPosition(uint8_t base, int role) {
        const uint8_t symbol = SymbolOf(base);
        const bool expZ = ZeroExponent() && (pic_.flags & PUWC_PIC_EXP_SUPPRESS) != 0;
        if (ZeroMantissa()) {
            if (role != kCodeRunFirst) ++k_;
            if (role == kCodeRunLast && base == kRunBaseCurrency && !Suppresses()) return kCurrencySymbol;
            return fill_;
        }
        if (expZ) {
            if (role != kCodeRunFirst) ++k_;
            return ' ';
        }
        switch (role) {
        case kCodeRunFirst:
            if (!suppress_) return symbol;
            if (Digit(k_) != 0) {
                suppress_ = false;
                return symbol;
            }
            return ' ';
        case kCodeRunMiddle:
            if (!suppress_) return Take();
            ++k_;
            // Under ++,+++,++9 the value 234567 is held as 0234567. The second '+' steps to digit
            // 2, finds it nonzero and has a comma next, so the sign takes the comma's place: "
            // +234,567".
            if (Digit(k_) != 0) {
                suppress_ = false;
                return NextCodeIsRunInsertion() ? SymbolIntoNext(symbol) : symbol;
            }
            return ' ';
        case kCodeRunLast:
            if (!suppress_) return Take();
            // The run ends here, so the symbol is printed even when the next digit is 0, as in "
            // -0.00".
            ++k_;
            if (Digit(k_) != 0) suppress_ = false;
            return symbol;
        case kCodeRunAfterV: return Take();
        default: // last position followed by an insertion character
            if (!suppress_) return Take();
            ++k_;
            if (Digit(k_) != 0) suppress_ = false;
            return SymbolIntoNext(symbol);
        }
    }

    uint8_t FixedSymbol(uint8_t code) {
        const int group = (code - kFixedAfterVCurrency) / 3; // 0 currency, 1 'S', 2 '+', 3 '-'
        const int role = (code - kFixedAfterVCurrency) % 3;  // 0 after 'V', 1 exponent, 2 leading or trailing
        static constexpr uint8_t kBases[] = {kRunBaseCurrency, kRunBaseS, kRunBasePlus, kRunBaseMinus};
        // In zero mode a symbol's place depends on whether a '9' has already printed: S9999999
        // starts with a blank, but 9999999S ends with '+'.
        if (ZeroMantissa()) {
            if (role == 0) return group == 1 ? '+' : '*';
            if (role == 1) return ' ';
            if (ninePrinted_) return group == 0 ? kCurrencySymbol : group == 3 ? ' ' : '+';
            switch (group) {
            case 0: return Star() ? '*' : kCurrencySymbol;
            case 1: return Star() ? '+' : ' ';
            default: return fill_;
            }
        }
        return SymbolOf(kBases[group]);
    }

    uint8_t Insertion(char ch, int context) {
        if (ZeroExponent() && (pic_.flags & PUWC_PIC_EXP_SUPPRESS) != 0) return ' ';
        if (ZeroMantissa()) return (context == 0 && ninePrinted_) ? static_cast<uint8_t>(ch) : fill_;
        switch (context) {
        case 1: return suppress_ ? ' ' : static_cast<uint8_t>(ch);
        case 3:
            if (!suppress_) return static_cast<uint8_t>(ch);
            // With 234 under ZZ,ZZ9 the digits are 00234. At the comma Digit(2) is 2, so
            // suppression ends, yet the comma's own place stays blank: "   234". After a printed
            // '*' it takes a '*' instead.
            if (Digit(k_) != 0) suppress_ = false;
            return (p_ > 0 && out_[p_ - 1] == '*') ? '*' : ' ';
        default: return static_cast<uint8_t>(ch);
        }
    }

    const CompiledPicture& pic_;
    const Value& v_;
    uint8_t* out_;
    uint8_t exponentDigits_[kMaxEditDigits] = {};
    const uint8_t* digits_;
    int digitCount_ = 0;
    int p_ = 0, k_ = 0;
    bool suppress_ = true, ninePrinted_ = false, inExponent_ = false, parenOpen_ = false, zero_ = false;
    bool skipNext_ = false;
    uint8_t fill_ = ' ';
};

} // namespace

int EditValue(Conversion& c) {
    std::memset(c.work + kEditBlockOffset, 0, PUWC_WORK_SIZE - kEditBlockOffset);
    const uint8_t* desc = c.dst.raw;
    CompiledPicture pic;
    if ((desc[4] & PUWC_PIC_COMPILED) != 0) {
        pic.outputLength = desc[1];
        pic.mantissaDigits = desc[2];
        pic.fractionDigits = desc[3];
        pic.flags = desc[4];
        pic.exponentDigits = desc[5];
        // The copy is bounded by the size of the picture, whatever length the block states; the
        // header counts are then clamped to match.
        const int n = pic.outputLength < kPictureMax ? pic.outputLength : kPictureMax;
        std::memcpy(pic.codes, desc + kPicBlockHeader, static_cast<size_t>(n));
        if (pic.outputLength > PUWC_PICTURE_MAX) pic.outputLength = PUWC_PICTURE_MAX;
        if (pic.mantissaDigits > PUWC_PICTURE_MAX) pic.mantissaDigits = PUWC_PICTURE_MAX;
        // Keeps the integer count D - F from going negative, since the analysers use it to index
        // the mantissa.
        if ((pic.fractionDigits & 0x7F) > pic.mantissaDigits) pic.fractionDigits = pic.mantissaDigits;
        if (pic.exponentDigits > kPictureMax) pic.exponentDigits = kPictureMax;
    } else {
        switch (CompilePicture(desc + kPicBlockHeader, GetU16LE(desc + 6), &pic)) {
        case CompileOutcome::kCompiled: break;
        case CompileOutcome::kBadPicture: return c.Fail(PUWC_D_UNSUPPORTED);
        // A wrong composition, such as "ZZ**", fails with detail 0, so callers must look at the
        // result and not at the detail alone.
        case CompileOutcome::kBadComposition: return c.Fail(PUWC_D_OK);
        }
    }

    Value v;
    int r;
    switch (c.src.family) {
    case Family::Binary: r = AnalyseBinary(c, pic, &v); break;
    case Family::Float: r = AnalyseFloat(c, pic, &v); break;
    case Family::Packed:
    case Family::Zoned: r = AnalyseDecimal(c, pic, &v); break;
    default: return c.Fail(PUWC_D_UNSUPPORTED);
    }
    if (r != kResultOk) return r;
    // Applied after the analysis, so a value that does not fit the picture still fails even though
    // its digits would not be printed.
    if ((pic.flags & PUWC_PIC_ZERO_MODE) != 0) v = Value{false, true, {}, 0}; // the block asks for zero mode
    if (v.zeroMode) v.exponent = 0;
    // Checked after rounding, because a carry can lengthen the exponent. 1e15 under 9V.9E9 needs
    // two digits where one is given and fails; 9V.9E99 accepts it.
    if (pic.exponentDigits != 0 && ExponentWidth(v.exponent) > pic.exponentDigits) return c.Fail(PUWC_D_OVERFLOW);
    Writer(pic, v, c.dstValue).Run();
    return kResultOk;
}

} // namespace luwce
