// The picture compiler: checks a picture against the composition rules and turns it into edit codes.
//
// Rules (a picture breaking one is rejected with detail 0):
//   1 '(' only first, ')' only last and only when the picture starts with '('.
//   2 in a picture that starts with '(', a sign stands only directly after 'E', 'V' or a currency symbol.
//   3 'V' and 'E' at most once each.
//   4 not both 'Z' and '*' in the mantissa; neither '*' nor a currency symbol in the exponent.
//   5 a fixed sign or currency symbol is not followed, directly or through insertion characters, by 'V' or 'E'.
//   6 a symbol whose run starts after a digit position or 'V' of its part must be one fixed symbol, last in the
//     part (a trailing symbol).
//   7 each symbol kind forms at most one run per part; two different sign kinds never stand side by side.
//   8 'Z' or '*' never follows insertion characters that directly follow a '9'.
// Longer pictures that mix currency and sign symbols after digit positions are decided by the same rules.
// Choices where the rules are silent: an insertion character after a 'B' with only '(' or 'E' before takes the
// plain code (80, 85, 90); a 'V' in the exponent part is accepted and ignored; pictures without digit positions
// or ending in 'V' / "V." compile to what their characters give (they can still edit a zero, or overflow).
#include "picture_compiler.h"

#include <cstring>

namespace luwce {
namespace {

enum class Kind : uint8_t { Nine, Z, Star, Currency, S, Plus, Minus, Insert, B, V, E, LParen, RParen };

bool Classify(uint8_t ch, Kind* k) {
    switch (ch) {
    case '9': *k = Kind::Nine; return true;
    case 'Z': *k = Kind::Z; return true;
    case '*': *k = Kind::Star; return true;
    case kCurrencySymbol: *k = Kind::Currency; return true;
    case 'S': *k = Kind::S; return true;
    case '+': *k = Kind::Plus; return true;
    case '-': *k = Kind::Minus; return true;
    case ',':
    case '.':
    case '/': *k = Kind::Insert; return true;
    case 'B': *k = Kind::B; return true;
    case 'V': *k = Kind::V; return true;
    case 'E': *k = Kind::E; return true;
    case '(': *k = Kind::LParen; return true;
    case ')': *k = Kind::RParen; return true;
    default: return false;
    }
}

bool IsSign(Kind k) { return k == Kind::S || k == Kind::Plus || k == Kind::Minus; }
bool IsSymbol(Kind k) { return IsSign(k) || k == Kind::Currency; }
bool IsDigitPosition(Kind k) { return k == Kind::Nine || k == Kind::Z || k == Kind::Star; }

uint8_t RunBase(Kind k) {
    switch (k) {
    case Kind::Currency: return kRunBaseCurrency;
    case Kind::S: return kRunBaseS;
    case Kind::Plus: return kRunBasePlus;
    default: return kRunBaseMinus;
    }
}

uint8_t FixedCode(Kind k) {
    switch (k) {
    case Kind::Currency: return kFixedCurrency;
    case Kind::S: return kFixedS;
    case Kind::Plus: return kFixedPlus;
    default: return kFixedMinus;
    }
}

uint8_t InsertBase(uint8_t ch) { return ch == ',' ? kCodeComma : ch == '.' ? kCodePoint : kCodeSlash; }

struct Analysis {
    int n = 0;
    Kind kind[PUWC_PICTURE_MAX];
    uint8_t ch[PUWC_PICTURE_MAX];
    bool exponentPart[PUWC_PICTURE_MAX]; // after 'E'
    bool afterV[PUWC_PICTURE_MAX];       // after 'V' in the mantissa
    int run[PUWC_PICTURE_MAX];           // run number of a symbol, -1 otherwise
    int runSize[PUWC_PICTURE_MAX];
    int runFirst[PUWC_PICTURE_MAX];
    int runLast[PUWC_PICTURE_MAX];
    int runs = 0;
    int vAt = -1, eAt = -1;
};

// Between two occurrences of one run only insertion characters, 'B' and 'V' may stand.
void FindRuns(Analysis& a) {
    for (int i = 0; i < a.n; ++i) {
        a.run[i] = -1;
        if (!IsSymbol(a.kind[i])) continue;
        int j = i - 1;
        while (j >= 0 && (a.kind[j] == Kind::Insert || a.kind[j] == Kind::B || a.kind[j] == Kind::V)) --j;
        if (j >= 0 && a.kind[j] == a.kind[i] && a.run[j] >= 0) {
            a.run[i] = a.run[j];
            a.runSize[a.run[i]]++;
            a.runLast[a.run[i]] = i;
        } else {
            a.run[i] = a.runs;
            a.runSize[a.runs] = 1;
            a.runFirst[a.runs] = i;
            a.runLast[a.runs] = i;
            ++a.runs;
        }
    }
}

bool Floating(const Analysis& a, int i) { return a.run[i] >= 0 && a.runSize[a.run[i]] >= 2; }

bool Composes(const Analysis& a) {
    const int n = a.n;
    const bool parenthesised = a.kind[0] == Kind::LParen;
    int vCount = 0, eCount = 0;
    bool zMantissa = false, starMantissa = false;
    for (int i = 0; i < n; ++i) {
        const Kind k = a.kind[i];
        if (k == Kind::LParen && i != 0) return false; // rule 1
        if (k == Kind::RParen && (i != n - 1 || !parenthesised)) return false;
        if (parenthesised && IsSign(k)) { // rule 2
            const Kind p = i > 0 ? a.kind[i - 1] : Kind::LParen;
            if (p != Kind::E && p != Kind::V && p != Kind::Currency) return false;
        }
        vCount += k == Kind::V;
        eCount += k == Kind::E;
        if (!a.exponentPart[i]) {
            zMantissa = zMantissa || k == Kind::Z;
            starMantissa = starMantissa || k == Kind::Star;
        } else if (k == Kind::Star || k == Kind::Currency) {
            return false; // rule 4
        }
        if (IsSymbol(k) && !Floating(a, i)) { // rule 5
            int j = i + 1;
            while (j < n && a.kind[j] == Kind::Insert) ++j;
            if (j < n && (a.kind[j] == Kind::V || a.kind[j] == Kind::E)) return false;
        }
        if (IsSign(k) && i + 1 < n && IsSign(a.kind[i + 1]) && a.kind[i + 1] != k) return false; // rule 7
        if (k == Kind::Z || k == Kind::Star) { // rule 8
            int j = i - 1;
            while (j >= 0 && a.kind[j] == Kind::Insert) --j;
            if (j < i - 1 && j >= 0 && a.kind[j] == Kind::Nine) return false;
        }
    }
    if (vCount > 1 || eCount > 1) return false;   // rule 3
    if (zMantissa && starMantissa) return false;  // rule 4

    for (int part = 0; part < 2; ++part) {
        const int begin = part == 0 ? 0 : a.eAt + 1;
        int end = part == 0 ? (a.eAt >= 0 ? a.eAt : n) : (a.eAt >= 0 ? n : 0);
        if (end > begin && a.kind[end - 1] == Kind::RParen) --end;
        int firstDigit = -1;
        for (int i = begin; i < end && firstDigit < 0; ++i)
            if (IsDigitPosition(a.kind[i]) || (part == 0 && a.kind[i] == Kind::V)) firstDigit = i;
        int runOfKind[4] = {-1, -1, -1, -1};
        for (int i = begin; i < end; ++i) {
            if (a.run[i] < 0) continue;
            const int r = a.run[i];
            const int slot = static_cast<int>(a.kind[i]) - static_cast<int>(Kind::Currency);
            if (runOfKind[slot] >= 0 && runOfKind[slot] != r) return false; // rule 7
            runOfKind[slot] = r;
            if (firstDigit >= 0 && a.runFirst[r] > firstDigit && (a.runSize[r] > 1 || i != end - 1))
                return false; // rule 6
        }
    }
    return true;
}

} // namespace

CompileOutcome CompilePicture(const uint8_t* text, int length, CompiledPicture* out) {
    *out = CompiledPicture();
    if (length < 1 || length > PUWC_PICTURE_MAX) return CompileOutcome::kBadPicture;
    Analysis a;
    a.n = length;
    for (int i = 0; i < length; ++i) {
        if (!Classify(text[i], &a.kind[i])) return CompileOutcome::kBadPicture;
        a.ch[i] = text[i];
    }
    bool inExponent = false, inFraction = false;
    for (int i = 0; i < length; ++i) {
        a.exponentPart[i] = inExponent;
        a.afterV[i] = inFraction && !inExponent;
        if (a.kind[i] == Kind::E && a.eAt < 0) {
            a.eAt = i;
            inExponent = true;
        }
        if (a.kind[i] == Kind::V && !inExponent && a.vAt < 0) {
            a.vAt = i;
            inFraction = true;
        }
    }
    FindRuns(a);
    if (!Composes(a)) return CompileOutcome::kBadComposition;

    int codeAt[PUWC_PICTURE_MAX]; // code index of each character, -1 for 'V'
    int count = 0, vCode = -1, rightmostNine = -1;
    bool nineInMantissa = false;
    int mantissa = 0, fraction = 0, exponent = 0;
    for (int i = 0; i < length; ++i) {
        const Kind k = a.kind[i];
        codeAt[i] = -1;
        if (k == Kind::V) {
            if (i == a.vAt) vCode = count;
            continue;
        }
        uint8_t code = 0;
        bool holdsDigit = false;
        switch (k) {
        case Kind::Nine:
            code = kCodeDigit;
            holdsDigit = true;
            if (!a.exponentPart[i]) nineInMantissa = true;
            rightmostNine = count;
            break;
        case Kind::Z:
            code = a.afterV[i] ? kCodeZAfterV : kCodeZ;
            holdsDigit = true;
            break;
        case Kind::Star:
            code = a.afterV[i] ? kCodeStarAfterV : kCodeStar;
            holdsDigit = true;
            break;
        case Kind::B: code = kCodeBlank; break;
        case Kind::LParen: code = kCodeLParen; break;
        case Kind::RParen: code = kCodeRParen; break;
        case Kind::E: code = nineInMantissa ? kCodeE : kCodeENoDigit; break;
        case Kind::Insert: {
            if (i > 0 && a.kind[i - 1] == Kind::V) {
                code = a.ch[i] == '.' ? static_cast<uint8_t>(kCodeDecimalPoint) : InsertBase(a.ch[i]);
                break;
            }
            int p = i - 1;
            while (p >= 0 && a.kind[p] == Kind::B) --p;
            int q = i + 1;
            while (q < length && (a.kind[q] == Kind::B || a.kind[q] == Kind::Insert)) ++q;
            int offset = 0;
            if (!a.afterV[i] && p >= 0 && Floating(a, p)) {
                if (q < length && a.run[q] == a.run[p]) offset = 1;
                else if (a.runLast[a.run[p]] == p) offset = 2;
            } else if (!a.afterV[i] && p >= 0 && (a.kind[p] == Kind::Z || a.kind[p] == Kind::Star)) {
                offset = 3;
            }
            code = static_cast<uint8_t>(InsertBase(a.ch[i]) + offset);
            break;
        }
        default: { // a sign or currency symbol
            if (!Floating(a, i)) {
                code = FixedCode(k);
                break;
            }
            const int r = a.run[i];
            const uint8_t base = RunBase(k);
            holdsDigit = i != a.runFirst[r];
            if (i == a.runFirst[r]) {
                code = base + kCodeRunFirst;
            } else if (a.afterV[i]) {
                code = base + kCodeRunAfterV;
            } else {
                // The last occurrence, or the last before a 'V' that the run continues past.
                int next = i + 1;
                while (next < length && (a.kind[next] == Kind::Insert || a.kind[next] == Kind::B)) ++next;
                const bool last = i == a.runLast[r] || (next < length && a.kind[next] == Kind::V);
                const bool insertionFollows = i + 1 < length && (a.kind[i + 1] == Kind::Insert || a.kind[i + 1] == Kind::B);
                code = static_cast<uint8_t>(base + (!last ? kCodeRunMiddle
                                                          : insertionFollows ? kCodeRunLastInsert : kCodeRunLast));
            }
            break;
        }
        }
        if (holdsDigit) {
            if (a.exponentPart[i]) ++exponent;
            else {
                ++mantissa;
                fraction += a.afterV[i];
            }
        }
        codeAt[i] = count;
        out->codes[count++] = code;
        if (k == Kind::Z && a.exponentPart[i]) out->flags |= PUWC_PIC_EXP_SUPPRESS;
        if ((k == Kind::Z || k == Kind::Star) && !a.exponentPart[i]) out->flags |= PUWC_PIC_SUPPRESS;
        if (k == Kind::Star && !a.exponentPart[i]) out->flags |= PUWC_PIC_STAR;
    }

    // With fraction digits, positions from the rightmost '9' back to the decimal point print every digit.
    if (fraction > 0 && rightmostNine >= 0 && vCode >= 0) {
        for (int i = length - 1; i >= 0; --i) {
            const int c = codeAt[i];
            if (c < 0 || c > rightmostNine) continue;
            if (c < vCode) break;
            uint8_t& code = out->codes[c];
            const Kind k = a.kind[i];
            if (code == kCodeDecimalPoint) break;
            if (k == Kind::Insert && a.ch[i] == '.') {
                code = kCodeDecimalPoint;
                break;
            }
            if (k == Kind::Z || k == Kind::Star || Floating(a, i)) code = kCodeDigit;
            else if (k == Kind::S && a.exponentPart[i]) code = kCodeExponentS;
            else if (code == kCodeENoDigit) code = kCodeE;
        }
    }

    out->codes[count] = kCodeEnd;
    out->outputLength = static_cast<uint8_t>(count);
    out->mantissaDigits = static_cast<uint8_t>(mantissa);
    out->fractionDigits = static_cast<uint8_t>(fraction);
    out->exponentDigits = static_cast<uint8_t>(exponent);
    out->flags |= PUWC_PIC_COMPILED;
    return CompileOutcome::kCompiled;
}

} // namespace luwce
