// The evaluator of computed items (see qevaCalcExpress.h).
//
// Operands are resolved from the stack (a reference is replaced by a copy of its slot), the pair
// of types chooses between a fixed result (empty values and empty texts) and computing, and
// computing first brings both operands to a common type. Promotion of "+" and "-" restarts from
// copies of the operands as they were before the failed step, because the in-place operations
// have already changed their first operand.
#include "qevasrc/qevaCalcExpress.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "qevasrc/qevaSrtChgData.h"
#include "qevasrc/qevaBuf.h"
#include "qevasrc/qevaLibMsg.h"
#include "qevasrc/qevaParJCond.h"
#include "qevasrc/qevaReturnCode.h"

namespace {

const char kModule[] = "..\\qevasrc\\com\\qevaCalcExpress";

// The text must be a string literal, because it is joined to the prefix and suffix at compile
// time. As a macro, it makes `__LINE__` name the line of the failing check instead of a line in a
// shared helper. A null `ctx` is allowed and passes a null trace pointer on.
#define CALC_TRACE(ctx, code, text, ...)                                                                               \
    qevaAddErrTrace((ctx) ? (ctx)->errTrace : nullptr, "[ERR][%d]," text ",File[%s(%d)]\n", code, ##__VA_ARGS__,       \
                    kModule, __LINE__)

// Callers pass their own `__LINE__`, since reading it here would give the same line for every
// internal error. The code that comes back is returned directly by the failing method.
int Internal(QevaMsgContext* ctx, int line) {
    return qevaInternalErrMsg(ctx, kModule, line);
}

// The trace comes first so that `errno` is read before the message call can change it. The result
// is the code that callers pass up unchanged.
int MemoryShort(QevaMsgContext* ctx) {
    CALC_TRACE(ctx, QEVA_ERR_MEMORY, "System call error.FuncName[malloc],errno[%d]", errno);
    QevaLibLo_SetMessage(ctx, "03000", 1, qevaEngineName(ctx));
    return QEVA_ERR_MEMORY;
}

// Types that can enter a computation. The two empty types, digits counts and references are left
// out because `Binary`, `Val` and `Cut` treat each of them separately.
bool IsValue(int32_t t) {
    return t == QEVA_IT_TEXT || t == QEVA_IT_INT || t == QEVA_IT_FIX || t == QEVA_IT_LONGFIX || t == QEVA_IT_AVG_INT ||
           t == QEVA_IT_AVG_FIX || t == QEVA_IT_AVG_LONGFIX;
}
bool IsAverage(int32_t t) {
    return t == QEVA_IT_AVG_INT || t == QEVA_IT_AVG_FIX || t == QEVA_IT_AVG_LONGFIX;
}
// Averages are excluded on purpose: their words hold a sum that means nothing without `count`, so
// they must be converted before they are used as plain numbers.
bool IsNumberType(int32_t t) {
    return t == QEVA_IT_INT || t == QEVA_IT_FIX || t == QEVA_IT_LONGFIX;
}

// Reads just the first two words, so it is valid for `QEVA_IT_INT` and `QEVA_IT_AVG_INT` only. On
// a wider form it would return the high part of the number.
int64_t GetInt(const QevaItemData& v) {
    return qevaWordsToInt64(v.value);
}
void SetInt(QevaItemData& v, int64_t n) {
    // All five words are cleared first, so that no low words of a former, wider value remain
    // behind the two that are written.
    std::memset(v.value, 0, sizeof v.value);
    qevaInt64ToWords(n, v.value);
}

// Widens in place: integer -> QevaFix -> QevaLongFix, keeping an average an average.
void ToFix(QevaItemData& v) {
    // Other types pass through untouched, which lets callers apply this to both operands without
    // testing them. The result is built in `f` because the source integer occupies the same words
    // that are overwritten.
    if (v.type == QEVA_IT_INT || v.type == QEVA_IT_AVG_INT) {
        QevaFix f;
        qevaInt64ToDbl(GetInt(v), f);
        std::memcpy(v.value, f, sizeof f);
        // A QevaFix fills four words. The fifth is zeroed so that nothing stale is left in it.
        v.value[4] = 0;
        v.type = v.type == QEVA_IT_INT ? QEVA_IT_FIX : QEVA_IT_AVG_FIX;
    }
}
void ToLongFix(QevaItemData& v) {
    // An integer gets here in two steps: type 3 becomes 4 in `ToFix` and then 5 below, and an
    // average goes 7, 8, 9. A value that is already long matches neither test and stays as it is.
    ToFix(v);
    if (v.type == QEVA_IT_FIX || v.type == QEVA_IT_AVG_FIX) {
        QevaLongFix l;
        qevaDblToLDbl(v.value, l);
        std::memcpy(v.value, l, sizeof l);
        v.type = v.type == QEVA_IT_FIX ? QEVA_IT_LONGFIX : QEVA_IT_AVG_LONGFIX;
    }
}
// Multiplication, division and truncation in `Compute` handle integers and QevaFix only, so a sum
// that grew to QevaLongFix must shrink before it enters them. If it doesn't fit, the value keeps
// its long form and the overflow code is returned. Other types, averages included, are left alone.
int Narrow(QevaItemData& v, QevaMsgContext* ctx) {
    if (v.type != QEVA_IT_LONGFIX) {
        return QEVA_OK;
    }
    QevaFix f;
    if (qevaLDblToDbl(v.value, f) != 0) {
        CALC_TRACE(ctx, QEVA_ERR_OVERFLOW, "qevaLDblToDbl Overflow eror");
        return QEVA_ERR_OVERFLOW;
    }
    std::memcpy(v.value, f, sizeof f);
    v.value[4] = 0;
    v.type = QEVA_IT_FIX;
    return QEVA_OK;
}

// Widens the narrower of two numbers (or two averages) to the other's form.
void ToCommonForm(QevaItemData& a, QevaItemData& b) {
    auto isLong = [](const QevaItemData& v) { return v.type == QEVA_IT_LONGFIX || v.type == QEVA_IT_AVG_LONGFIX; };
    // Both operands must be plain numbers, or both averages; the type codes of a mixed pair would
    // never become equal. An integer with a QevaLongFix turns both long, an integer with a QevaFix
    // turns both into QevaFix, and two integers stay integers so that the cheap 64-bit path is
    // tried first.
    if (isLong(a) || isLong(b)) {
        ToLongFix(a);
        ToLongFix(b);
    } else if (a.type != b.type) {
        ToFix(a);
        ToFix(b);
    }
}

// Two's complement in the value's own width.
void Negate(QevaItemData& v) {
    // The width decides where the carry starts: inverting five words of an integer would put the
    // added one into word 4 instead of word 1 and give a wrong result.
    int words = v.type == QEVA_IT_INT || v.type == QEVA_IT_AVG_INT   ? 2
                : v.type == QEVA_IT_FIX || v.type == QEVA_IT_AVG_FIX ? 4
                                                                     : 5;
    uint64_t carry = 1;
    for (int i = words - 1; i >= 0; --i) {
        // Works from the lowest word up. For the integer 7, words {0, 7}: ~7 + 1 gives 0xFFFFFFF9
        // with no carry, then ~0 gives 0xFFFFFFFF, which is -7. For {1, 0} the low word wraps to 0
        // and carries 1 into the high word, giving {0xFFFFFFFF, 0}.
        uint64_t s = static_cast<uint64_t>(~v.value[i]) + carry;
        v.value[i] = static_cast<uint32_t>(s);
        carry = s >> 32;
    }
}

// Signed comparison of two values of the same numeric form.
int Compare(const QevaItemData& a, const QevaItemData& b) {
    int words = a.type == QEVA_IT_INT ? 2 : a.type == QEVA_IT_FIX ? 4 : 5;
    // Only the top word carries the sign, so it alone is compared as signed; the lower words are
    // compared as unsigned. Thus -1, with top word 0xFFFFFFFF, sorts below 1, with top word 0,
    // while a low word of 0x80000000 still counts as larger than 1.
    if (a.value[0] != b.value[0]) {
        return static_cast<int32_t>(a.value[0]) < static_cast<int32_t>(b.value[0]) ? -1 : 1;
    }
    for (int i = 1; i < words; ++i) {
        if (a.value[i] != b.value[i]) {
            return a.value[i] < b.value[i] ? -1 : 1;
        }
    }
    return 0;
}

// Replaces a text by the number extracted from it. The caller must own the text, since it is freed
// here; the evaluator passes copies, so the slot keeps its characters.
int ConvertText(QevaItemData* v, int32_t target, int32_t charCode, QevaMsgContext* ctx) {
    char* number = nullptr;
    int32_t numberLength = 0;
    int32_t point = 0;
    int rc = QEVA_OK;
    // An empty text skips the extraction, which leaves `number` null; the parsers below then get
    // an empty string of length 0.
    if (v->textLength >= 1) {
        rc = SrtChgData(v->text, v->textLength, SRT_MODE_VAL, 0, &number, &numberLength, &point, charCode, ctx);
        if (rc != 0) {
            CALC_TRACE(ctx, rc, "SrtChgData error");
            return rc;
        }
    }
    // The text goes away before the digits are parsed, so after a parse error the value has a
    // number type but no usable content, and the caller has to drop it.
    std::free(v->text);
    v->text = nullptr;
    v->textLength = 0;
    v->textFlags = 0;
    v->escapeCount = 0;
    std::memset(v->value, 0, sizeof v->value);
    // A QevaFix is made when the caller asks for one or when the extraction reports a nonzero
    // `point`. Otherwise the value becomes an integer, including for `QEVA_CONV_AVERAGE`, where
    // the caller turns the number into an average itself.
    if (target == QEVA_CONV_FIX || point != 0) {
        rc = qevaStringToDbl(number != nullptr ? number : "", numberLength, v->value);
        v->type = QEVA_IT_FIX;
        if (rc != 0) {
            CALC_TRACE(ctx, rc, "String to Fix convert error");
        }
    } else {
        int64_t n = 0;
        rc = qevaStringToInt64(number != nullptr ? number : "", numberLength, &n);
        SetInt(*v, n);
        v->type = QEVA_IT_INT;
        if (rc != 0) {
            CALC_TRACE(ctx, rc, "String to long long int convert error");
        }
    }
    std::free(number);
    return rc;
}

// A resolved operand: the value and, for a reference, the slot it came from.
struct Operand {
    QevaItemData value{};
    int32_t slot = -1;
    // Frees the texts on every early return of `Val`, `Cut` and `Binary`. When a value has been
    // handed to the stack, the operand must be blanked first, or the same text would be freed
    // twice. For the same reason an Operand must not be copied.
    ~Operand() { qevaClearItemData(&value); }
};

} // namespace

extern "C" {

void qevaClearItemData(QevaItemData* value) {
    if (value != nullptr) {
        std::free(value->text);
        std::free(value->outText);
        *value = QevaItemData{};
    }
}

void qevaClearItemDataList(QevaItemDataList* stack) {
    if (stack == nullptr || stack->items == nullptr) {
        return;
    }
    // Runs over the whole capacity, not just `count`. That works because entries above the top are
    // zeroed, by `Push` when the array grows and by `Pop` when an entry leaves; an array supplied
    // by a caller must start zeroed too.
    for (int32_t i = 0; i < stack->capacity; ++i) {
        qevaClearItemData(&stack->items[i]);
    }
    stack->count = 0;
}

void qevaFreeItemDataList(QevaItemDataList* stack) {
    if (stack != nullptr) {
        qevaClearItemDataList(stack);
        std::free(stack->items);
        *stack = QevaItemDataList{};
    }
}

int qevaGetItemData(const QevaItemData* source, int32_t mode, QevaItemData* dest, QevaMsgContext* ctx) {
    if (source == nullptr || dest == nullptr) {
        return Internal(ctx, __LINE__);
    }
    // `dest` must already hold a valid or zeroed value, because its texts are freed here. It must
    // not be `source`, whose text would be gone before it could be copied.
    qevaClearItemData(dest);
    // In arithmetic every slot keeps its own value over a formatted output text: a text would
    // otherwise come back quoted and escaped, an average without its record count.
    const bool fromCache = mode == 0 ? source->cachedType != QEVA_IT_NONE && source->cachedType != QEVA_IT_TEXT
                                     : source->cachedType == QEVA_IT_TEXT;
    QevaItemData copy = *source;
    // The pointers taken over by the struct copy still belong to `source`. They are cleared so
    // that `dest` never shares a buffer with it, and a failed allocation below can return without
    // anything to free.
    copy.text = nullptr;
    copy.outText = nullptr;
    copy.outTextLength = 0;
    const char* text = source->text;
    if (fromCache) {
        copy.type = source->cachedType;
        if (copy.type == QEVA_IT_TEXT) { // the formatted text is written as it is
            text = source->outText;
            copy.textLength = source->outTextLength;
            copy.textFlags = 0;
            copy.escapeCount = 0;
        }
    }
    // The copy is a value in its own right, so it starts without a cache.
    copy.cachedType = QEVA_IT_NONE;
    if (copy.type == QEVA_IT_TEXT) {
        // In arithmetic a zero-length text is its own type, because `Binary` gives it other rules
        // than a missing value. In output mode it stays a text and gets a one-byte buffer with
        // just the terminator.
        if (mode == 0 && copy.textLength == 0) {
            copy = QevaItemData{};
            copy.type = QEVA_IT_EMPTY_TEXT;
            copy.value[0] = 1;
        } else {
            copy.text = static_cast<char*>(std::malloc(static_cast<size_t>(copy.textLength) + 1));
            if (copy.text == nullptr) {
                return MemoryShort(ctx);
            }
            if (copy.textLength > 0) {
                std::memcpy(copy.text, text, static_cast<size_t>(copy.textLength));
            }
            copy.text[copy.textLength] = '\0';
        }
    } else {
        // A number taken from a text slot's cache still carries that text's length, flags and
        // escape count, which no longer describe anything.
        copy.textLength = 0;
        copy.textFlags = 0;
        copy.escapeCount = 0;
    }
    *dest = copy;
    return QEVA_OK;
}

int qevaConvItemData(QevaItemData* value, int32_t target, int32_t charCode, QevaMsgContext* ctx) {
    if (value == nullptr) {
        return Internal(ctx, __LINE__);
    }
    switch (value->type) {
    case QEVA_IT_TEXT:
        return ConvertText(value, target, charCode, ctx);
    case QEVA_IT_INT:
        if (target == QEVA_CONV_FIX) {
            ToFix(*value);
        }
        return QEVA_OK;
    case QEVA_IT_AVG_INT:
    case QEVA_IT_AVG_FIX:
    case QEVA_IT_AVG_LONGFIX: {
        // An average stays a (sum, count) pair while averages are being combined. Any other target
        // settles it into one QevaFix, since the pair can't enter ordinary arithmetic.
        if (target == QEVA_CONV_AVERAGE) {
            return QEVA_OK;
        }
        QevaFix f;
        int rc;
        if (value->type == QEVA_IT_AVG_INT) {
            rc = qevaAvgIntToFix(GetInt(*value), value->count, f);
            if (rc != 0)
                CALC_TRACE(ctx, rc, "AvgInt to Fix overflow error");
        } else if (value->type == QEVA_IT_AVG_FIX) {
            rc = qevaAvgFixToFix(value->value, value->count, f);
            if (rc != 0)
                CALC_TRACE(ctx, rc, "AvgFix to Fix overflow error");
        } else {
            rc = qevaAvgLongFixToFix(value->value, value->count, f);
            if (rc != 0)
                CALC_TRACE(ctx, rc, "AvgLongFix to Fix overflow error");
        }
        // The quotient was built in `f`, so on failure the value still holds its sum and count.
        if (rc != 0) {
            return rc;
        }
        std::memset(value->value, 0, sizeof value->value);
        std::memcpy(value->value, f, sizeof f);
        value->type = QEVA_IT_FIX;
        value->count = 0;
        return QEVA_OK;
    }
    default:
        // QevaFix, QevaLongFix and the empty types come back unchanged with a success code, even
        // for a target they don't match. That is why `qevaConvType` checks the types again after
        // converting.
        return QEVA_OK;
    }
}

int qevaConvType(QevaItemData* left, QevaItemData* right, int32_t op, int32_t charCode, QevaMsgContext* ctx) {
    int rc;
    switch (op) {
    case QEVA_TK_PLUS:
    case QEVA_TK_MINUS:
    case QEVA_TK_COMBINE_SUM:
    case QEVA_TK_COMBINE_MIN:
    case QEVA_TK_COMBINE_MAX:
        if ((rc = qevaConvItemData(left, QEVA_CONV_NUMBER, charCode, ctx)) != 0)
            return rc;
        // Once the left side is a QevaFix, the right one is converted straight to that form as
        // well; a text on the right then skips the integer stage.
        if ((rc = qevaConvItemData(right, left->type == QEVA_IT_FIX ? QEVA_CONV_FIX : QEVA_CONV_NUMBER, charCode,
                                   ctx)) != 0) {
            return rc;
        }
        // Any average has become a plain number by now, so a leftover record count must not travel
        // on with the result.
        left->count = right->count = 0;
        if (!IsNumberType(left->type) || !IsNumberType(right->type)) {
            CALC_TRACE(ctx, -1, "A pair of a type has a mistake");
            return Internal(ctx, __LINE__);
        }
        ToCommonForm(*left, *right);
        return QEVA_OK;
    case QEVA_TK_COMBINE_AVG:
        for (QevaItemData* v : {left, right}) {
            if (!IsAverage(v->type)) {
                if ((rc = qevaConvItemData(v, QEVA_CONV_AVERAGE, charCode, ctx)) != 0)
                    return rc;
                if (!IsNumberType(v->type)) {
                    CALC_TRACE(ctx, -1, "A pair of a type has a mistake");
                    return Internal(ctx, __LINE__);
                }
                // Relies on the three average codes following the order of the number codes: 3, 4
                // and 5 plus 4 give 7, 8 and 9. A plain number enters the average as a sum over
                // one record.
                v->type += QEVA_IT_AVG_INT - QEVA_IT_INT;
                v->count = 1;
            }
        }
        ToCommonForm(*left, *right);
        return QEVA_OK;
    case QEVA_TK_DIVIDE:
    case QEVA_TK_TIMES:
        // The dividend must be a QevaFix because `Compute` divides in that form only, so 7 / 2
        // isn't cut down to an integer. The divisor may stay an integer, for which there is a
        // separate division call.
        if ((rc = qevaConvItemData(left, op == QEVA_TK_DIVIDE ? QEVA_CONV_FIX : QEVA_CONV_NUMBER, charCode, ctx)) !=
            0) {
            return rc;
        }
        if ((rc = qevaConvItemData(right, QEVA_CONV_NUMBER, charCode, ctx)) != 0)
            return rc;
        left->count = right->count = 0;
        if ((rc = Narrow(*left, ctx)) != 0 || (rc = Narrow(*right, ctx)) != 0)
            return rc;
        if (op == QEVA_TK_DIVIDE) {
            ToFix(*left);
        } else if (left->type == QEVA_IT_INT && right->type == QEVA_IT_FIX) {
            // Multiplication is symmetric, so an integer on the left of a QevaFix changes places
            // with it and `Compute` needs only the QevaFix-times-integer case. After the swap an
            // Operand's `slot` no longer matches its value, so no caching may follow.
            std::swap(*left, *right);
        }
        if (!IsNumberType(left->type) || !IsNumberType(right->type)) {
            CALC_TRACE(ctx, -1, "A pair of a type has a mistake");
            return Internal(ctx, __LINE__);
        }
        return QEVA_OK;
    case QEVA_TK_TRUNCATE:
        // Only the left side is converted; the right one is a digits count and is read as it
        // stands.
        if ((rc = qevaConvItemData(left, QEVA_CONV_NUMBER, charCode, ctx)) != 0)
            return rc;
        left->count = 0;
        return Narrow(*left, ctx);
    default:
        CALC_TRACE(ctx, -1, "operator eror");
        return Internal(ctx, __LINE__);
    }
}

} // extern "C"

namespace {

// "+", "-" and the sum part of the avg combine, promoting on overflow from the operands as they
// were before the failed step.
int AddOrSub(QevaItemData& left, const QevaItemData& right, bool subtract, QevaMsgContext* ctx) {
    const bool average = IsAverage(left.type);
    // The distance between an average code and its number code, 4. Subtracting it lets one ladder
    // serve both: AVG_FIX is 8 - 4 = 4, the same as FIX.
    const int32_t base = average ? QEVA_IT_AVG_INT - QEVA_IT_INT : 0;
    QevaItemData l0 = left;
    QevaItemData r0 = right;
    int rc = QEVA_ERR_OVERFLOW;
    if (left.type - base == QEVA_IT_INT) {
        // The 64-bit operation works on a local copy, so `left` is intact if it overflows. For the
        // largest int64 plus 1, both copies are widened to QevaFix and the type test of the next
        // block then matches, so the addition is repeated there.
        int64_t a = GetInt(left);
        rc = subtract ? qevaSubInt64Int64(&a, GetInt(right)) : qevaAddInt64Int64(&a, GetInt(right));
        if (rc == 0) {
            SetInt(left, a);
            return QEVA_OK;
        }
        ToFix(l0);
        ToFix(r0);
        left = l0;
    }
    if (left.type - base == QEVA_IT_FIX) {
        // Saved again because `left` may have arrived as a QevaFix or been widened just above;
        // either way this is the state to return to if the next step overflows.
        l0 = left;
        rc = subtract ? qevaSubDblDbl(left.value, r0.value) : qevaAddDblDbl(left.value, r0.value);
        if (rc == 0) {
            return QEVA_OK;
        }
        ToLongFix(l0);
        ToLongFix(r0);
        left = l0;
    }
    if (left.type - base == QEVA_IT_LONGFIX) {
        QevaItemData r = r0;
        ToLongFix(r);
        rc = subtract ? qevaSubLDblLDbl(left.value, r.value) : qevaAddLDblLDbl(left.value, r.value);
    }
    // Only the last, widest attempt can get here with an error, as the earlier overflows were
    // absorbed by promotion.
    if (rc != 0) {
        if (subtract) {
            CALC_TRACE(ctx, rc, "As a result of subtraction, It overflowed");
        } else {
            CALC_TRACE(ctx, rc, "As a result of addition, It overflowed");
        }
    }
    return rc;
}

int Compute(QevaItemData& left, const QevaItemData& right, int32_t op, QevaMsgContext* ctx) {
    int rc = QEVA_OK;
    switch (op) {
    case QEVA_TK_PLUS:
    case QEVA_TK_COMBINE_SUM:
        return AddOrSub(left, right, false, ctx);
    case QEVA_TK_MINUS:
        return AddOrSub(left, right, true, ctx);
    case QEVA_TK_TIMES:
        // `qevaConvType` leaves three pairs: two integers, a QevaFix with an integer, or two
        // QevaFix values. Only the first can be retried: its product is formed in a local, and on
        // overflow the untouched `left` is widened and multiplied again.
        if (left.type == QEVA_IT_INT) {
            int64_t a = GetInt(left);
            if (qevaMulInt64Int64(&a, GetInt(right)) == 0) {
                SetInt(left, a);
                return QEVA_OK;
            }
            ToFix(left);
            rc = qevaMulDblInt64(left.value, GetInt(right));
        } else if (right.type == QEVA_IT_INT) {
            rc = qevaMulDblInt64(left.value, GetInt(right));
        } else {
            rc = qevaMulDblDbl(left.value, right.value);
        }
        if (rc != 0)
            CALC_TRACE(ctx, rc, "As a result of multiplication, It overflowed");
        return rc;
    case QEVA_TK_DIVIDE: {
        // Zero has all words zero in both forms, so testing the words of the divisor's own width
        // is enough: two for an integer, four for a QevaFix.
        bool zero = true;
        int words = right.type == QEVA_IT_INT ? 2 : 4;
        for (int i = 0; i < words; ++i)
            zero = zero && right.value[i] == 0;
        if (zero) {
            CALC_TRACE(ctx, QEVA_ERR_ZERO_DIVIDE, "Division by zero");
            return QEVA_ERR_ZERO_DIVIDE;
        }
        rc = right.type == QEVA_IT_INT ? qevaDivDblInt64(left.value, GetInt(right))
                                       : qevaDivDblDbl(left.value, right.value);
        if (rc != 0)
            CALC_TRACE(ctx, rc, "As a result of division, It overflowed");
        return rc;
    }
    case QEVA_TK_TRUNCATE: {
        auto n = static_cast<int32_t>(right.value[0]);
        if (left.type == QEVA_IT_INT) {
            int64_t a = GetInt(left);
            qevaFixInt64(&a, n);
            SetInt(left, a);
        } else {
            qevaFixDbl(left.value, n);
        }
        return QEVA_OK;
    }
    case QEVA_TK_COMBINE_MIN:
    case QEVA_TK_COMBINE_MAX: {
        int c = Compare(left, right);
        // Needs both operands in one form, which `qevaConvType` provides; that is also why copying
        // the words without the type is enough. On a tie the left value stays.
        if ((op == QEVA_TK_COMBINE_MIN && c > 0) || (op == QEVA_TK_COMBINE_MAX && c < 0)) {
            std::memcpy(left.value, right.value, sizeof left.value);
        }
        return QEVA_OK;
    }
    case QEVA_TK_COMBINE_AVG: {
        // Added in 64 bits so that the sum of two counts can't wrap before the range check:
        // 2147483647 + 1 gives 2147483648 here and is rejected below.
        int64_t count = static_cast<int64_t>(left.count) + right.count;
        rc = AddOrSub(left, right, false, ctx);
        if (rc != 0)
            return rc;
        if (count < 0 || count > INT32_MAX) {
            CALC_TRACE(ctx, QEVA_ERR_OVERFLOW, "Count number is overflow");
            return QEVA_ERR_OVERFLOW;
        }
        left.count = static_cast<int32_t>(count);
        return QEVA_OK;
    }
    default:
        CALC_TRACE(ctx, -1, "operator eror");
        return Internal(ctx, __LINE__);
    }
}

// Groups operators that share one table of rules for empty operands in `Binary`. The number also
// appears in the error trace, where `Cut` logs 3 for itself; the combine operators take the
// default.
int ClassOf(int32_t op) {
    switch (op) {
    case QEVA_TK_PLUS:
    case QEVA_TK_MINUS:
        return 0;
    case QEVA_TK_TIMES:
    case QEVA_TK_DIVIDE:
        return 1;
    case QEVA_TK_TRUNCATE:
        return 2;
    default:
        return 4;
    }
}

class Evaluator {
public:
    Evaluator(QevaItemData* slots, QevaItemDataList* stack, int32_t charCode, QevaMsgContext* ctx)
        : slots_(slots), stack_(stack), code_(charCode), ctx_(ctx) {}

    int Run(const int32_t* tokens, QevaItemData* result);

private:
    int Push(const QevaItemData& v) {
        if (stack_->count >= stack_->capacity) {
            int32_t grown = stack_->capacity + QEVA_WORK_STACK_GROW;
            // Growing may move the array, so no pointer to an entry may be kept across a `Push`.
            // If it fails, the old array and its entries remain valid and are still reachable
            // through `stack_`.
            void* p =
                std::realloc(static_cast<void*>(stack_->items), sizeof(QevaItemData) * static_cast<size_t>(grown));
            if (p == nullptr)
                return MemoryShort(ctx_);
            stack_->items = static_cast<QevaItemData*>(p);
            // New entries must be zero, because clearing the list frees the text pointers of every
            // entry up to the capacity.
            std::memset(static_cast<void*>(stack_->items + stack_->capacity), 0,
                        sizeof(QevaItemData) * QEVA_WORK_STACK_GROW);
            stack_->capacity = grown;
        }
        // Copies the struct but not its texts. On success the stack owns them and the caller must
        // forget its copy; on failure the caller still has to free them.
        stack_->items[stack_->count++] = v;
        return QEVA_OK;
    }
    // Takes the top entry off the stack into `out` (which then owns its text).
    void Pop(Operand& out) {
        qevaClearItemData(&out.value);
        // Doesn't test for an empty stack; `Run` checks the operand count before it calls an
        // operation. The vacated entry is zeroed so that the text has one owner.
        out.value = stack_->items[--stack_->count];
        stack_->items[stack_->count] = QevaItemData{};
        out.slot = -1;
    }
    // Replaces a reference by a copy of its slot.
    int Resolve(Operand& o, int32_t mode) {
        if (o.value.type != QEVA_IT_REF)
            return QEVA_OK;
        // The slot number is read before the copy, because `qevaGetItemData` clears the very value
        // that holds it. The slot is remembered afterwards so that `Cache` can find it.
        int32_t slot = static_cast<int32_t>(o.value.value[0]);
        int rc = qevaGetItemData(&slots_[slot], mode, &o.value, ctx_);
        o.slot = slot;
        return rc;
    }
    // Stores the number (or empty text) made of a text slot in that slot's cache.
    void Cache(const Operand& o) {
        if (o.slot < 0)
            return;
        // Only the slot's first conversion is stored, and a slot that already holds a formatted
        // output text is left as it is. The slot keeps its type and text, so `Cut` and output
        // still see the characters while arithmetic finds the number.
        QevaItemData& s = slots_[o.slot];
        if (s.type != QEVA_IT_TEXT || s.cachedType != QEVA_IT_NONE)
            return;
        if (o.value.type == QEVA_IT_INT || o.value.type == QEVA_IT_FIX || o.value.type == QEVA_IT_AVG_INT ||
            o.value.type == QEVA_IT_AVG_FIX || o.value.type == QEVA_IT_EMPTY_TEXT) {
            s.cachedType = o.value.type;
            std::memcpy(s.value, o.value.value, sizeof s.value);
            s.count = o.value.count;
        }
    }
    int Binary(int32_t op);
    int Val();
    int Cut();

    QevaItemData* slots_;
    QevaItemDataList* stack_;
    int32_t code_;
    QevaMsgContext* ctx_;
};

// Makes a number of the top entry. A text is converted; numbers, averages and empty values go back
// unchanged, so a missing value stays distinct from zero.
int Evaluator::Val() {
    Operand top;
    Pop(top);
    int rc = Resolve(top, 0);
    if (rc != 0)
        return rc;
    if (top.value.type == QEVA_IT_DIGITS ||
        !(IsValue(top.value.type) || top.value.type == QEVA_IT_EMPTY || top.value.type == QEVA_IT_EMPTY_TEXT)) {
        CALC_TRACE(ctx_, -1, "internal error type convertion miss,Operation[%d] Type[%d]:[%d]", QEVA_TK_VAL,
                   top.value.type, 0);
        return Internal(ctx_, __LINE__);
    }
    if (top.value.type == QEVA_IT_TEXT) {
        rc = qevaConvItemData(&top.value, QEVA_CONV_NUMBER, code_, ctx_);
        if (rc != 0)
            return rc;
    }
    Cache(top);
    rc = Push(top.value);
    if (rc == 0)
        top.value = QevaItemData{};
    return rc;
}

int Evaluator::Cut() {
    Operand right;
    Operand left;
    Pop(right);
    Pop(left);
    // Mode 1 is used because this operation needs characters: a number cached by an earlier `Val`
    // or `Binary` is passed over and the text is copied.
    int rc = Resolve(left, 1);
    if (rc != 0)
        return rc;
    if (right.value.type != QEVA_IT_DIGITS) {
        return Internal(ctx_, __LINE__);
    }
    QevaItemData out{};
    if (left.value.type == QEVA_IT_TEXT && left.value.textLength > 0) {
        char* cut = nullptr;
        int32_t cutLength = 0;
        rc = SrtChgData(left.value.text, left.value.textLength, SRT_MODE_RLEN,
                        static_cast<int32_t>(right.value.value[0]), &cut, &cutLength, nullptr, code_, ctx_);
        if (rc != 0)
            return rc;
        // `out` takes the text's other fields but gets the shortened buffer. The old text is freed
        // by hand and `left` blanked, so that its destructor doesn't touch what `out` now holds.
        out = left.value;
        out.text = cut;
        out.textLength = cutLength;
        std::free(left.value.text);
        left.value = QevaItemData{};
    } else if (left.value.type == QEVA_IT_EMPTY || left.value.type == QEVA_IT_TEXT) {
        out.type = QEVA_IT_TEXT;
        out.text = static_cast<char*>(std::calloc(1, 1));
        if (out.text == nullptr)
            return MemoryShort(ctx_);
    } else if (left.value.type == QEVA_IT_EMPTY_TEXT) {
        out = left.value;
        left.value = QevaItemData{};
    } else {
        CALC_TRACE(ctx_, -1, "internal error type convertion miss,Operation[%d] Type[%d]:[%d]", 3, left.value.type,
                   right.value.type);
        return Internal(ctx_, __LINE__);
    }
    rc = Push(out);
    if (rc != 0)
        qevaClearItemData(&out);
    return rc;
}

// Works in three stages: resolve both operands, choose an outcome from their types, then either
// compute or keep one operand. The operands' destructors free whatever isn't pushed.
int Evaluator::Binary(int32_t op) {
    Operand right;
    Operand left;
    // The right operand was pushed last, so it comes off first; swapping these two lines would
    // reverse "-" and "/".
    Pop(right);
    Pop(left);
    int rc = Resolve(left, 0);
    if (rc == 0)
        rc = Resolve(right, 0);
    if (rc != 0)
        return rc;
    const int cls = ClassOf(op);
    const int32_t lt = left.value.type;
    const int32_t rt = right.value.type;
    const bool lE = lt == QEVA_IT_EMPTY, rE = rt == QEVA_IT_EMPTY;
    const bool lT = lt == QEVA_IT_EMPTY_TEXT, rT = rt == QEVA_IT_EMPTY_TEXT;
    const bool lV = IsValue(lt), rV = IsValue(rt);
    const bool lAllowed = lE || lT || lV, rAllowed = rE || rT || rV;
    enum { kCompute, kLeft, kRight, kEmpty, kBad } choice = kBad;
    // For "+" and "-" a missing value gives way to the other side, so empty + 5 is 5, while an
    // empty text wins over everything: 5 + empty text is empty text.
    if (cls == 0) {
        if (lE && rE)
            choice = kEmpty;
        else if (lE && rV)
            choice = kRight;
        else if (lV && rE)
            choice = kLeft;
        else if (lT && rAllowed)
            choice = kLeft;
        else if ((lE || lV) && rT)
            choice = kRight;
        else if (lV && rV)
            choice = kCompute;
    } else if (cls == 1) {
        if (lT && rAllowed)
            choice = kLeft;
        else if ((lE || lV) && rT)
            choice = kRight;
        else if (lE && (rE || rV))
            choice = kEmpty;
        else if (lV && rE)
            choice = kEmpty;
        else if (lV && rV)
            choice = kCompute;
    } else if (cls == 2) {
        if (rt == QEVA_IT_DIGITS) {
            choice = lE ? kEmpty : lV ? kCompute : lT ? kLeft : kBad;
        }
    } else {
        if (lE && rE)
            choice = kEmpty;
        else if (lV && rE)
            choice = kLeft;
        else if (lE && rV)
            choice = kRight;
        else if (lV && rV)
            choice = kCompute;
        else if (lT && rAllowed)
            choice = kRight;
        else if (lAllowed && rT)
            choice = kLeft;
    }
    if (choice == kBad) {
        CALC_TRACE(ctx_, -1, "internal error type convertion miss,Operation[%d] Type[%d]:[%d]", cls, lt, rt);
        return Internal(ctx_, __LINE__);
    }
    Operand* keep = nullptr;
    if (choice == kEmpty) {
        QevaItemData e{};
        e.type = QEVA_IT_EMPTY;
        return Push(e);
    }
    if (choice == kCompute) {
        // Text operands become numbers here, so that each slot caches its own number before the
        // common-type step (which may swap the operands of "*").
        for (Operand* o : {&left, &right}) {
            if (o->value.type == QEVA_IT_TEXT) {
                // A text dividend is converted straight to QevaFix, so that is the form its slot
                // caches; other text operands may be cached as integers.
                int32_t target = op == QEVA_TK_DIVIDE && o == &left ? QEVA_CONV_FIX : QEVA_CONV_NUMBER;
                rc = qevaConvItemData(&o->value, target, code_, ctx_);
                if (rc != 0)
                    return rc;
                Cache(*o);
            }
        }
        rc = qevaConvType(&left.value, &right.value, op, code_, ctx_);
        if (rc != 0) {
            CALC_TRACE(ctx_, rc, "qevaConvType Error");
            return rc;
        }
        // The text slots' numbers are cached as converted (before the operation changes left).
        rc = Compute(left.value, right.value, op, ctx_);
        if (rc != 0)
            return rc;
        keep = &left;
    } else {
        keep = choice == kLeft ? &left : &right;
        const bool emptyText = keep->value.type == QEVA_IT_EMPTY_TEXT;
        if (!emptyText) {
            // A lone operand must still take the form the operator yields. For the average
            // combine, a number 5 becomes the sum 5 over one record, ready for the next record; an
            // existing average keeps its count, and a missing value stays missing. For the others,
            // an average is settled into a QevaFix.
            if (op == QEVA_TK_COMBINE_AVG) {
                rc = qevaConvItemData(&keep->value, QEVA_CONV_AVERAGE, code_, ctx_);
                if (rc != 0)
                    return rc;
                if (IsNumberType(keep->value.type)) {
                    keep->value.type += QEVA_IT_AVG_INT - QEVA_IT_INT;
                    keep->value.count = 1;
                }
            } else if (cls != 2) {
                rc = qevaConvItemData(&keep->value, QEVA_CONV_NUMBER, code_, ctx_);
                if (rc != 0)
                    return rc;
            }
            Cache(*keep);
            // Covers a missing value minus a number: empty - 7 is -7. The sign changes after
            // `Cache`, so the slot keeps 7 for other uses in the same record.
            if (op == QEVA_TK_MINUS && choice == kRight && !lT && !(rE || rT)) {
                Negate(keep->value);
            }
        }
    }
    rc = Push(keep->value);
    if (rc == 0)
        keep->value = QevaItemData{};
    return rc;
}

int Evaluator::Run(const int32_t* tokens, QevaItemData* result) {
    qevaClearItemData(result);
    // An item that is just one slot is answered with a reference instead of a copy, and the caller
    // reads the slot itself. An empty token list fails the first test, so the second word isn't
    // read.
    if (tokens[0] >= 0 && tokens[1] == QEVA_TK_END) {
        result->type = QEVA_IT_REF;
        result->value[0] = static_cast<uint32_t>(tokens[0]);
        return QEVA_OK;
    }
    for (int32_t i = 0; tokens[i] != QEVA_TK_END; ++i) {
        int32_t w = tokens[i];
        int rc = QEVA_OK;
        // Constants and slot references need nothing on the stack, `QEVA_TK_VAL` needs one entry
        // and every other negative word two. This is the check that `Pop` depends on.
        int32_t needed = w == QEVA_TK_VAL                                                                 ? 1
                         : (w < 0 && w != QEVA_TK_INTEGER && w != QEVA_TK_DECIMAL && w != QEVA_TK_DIGITS) ? 2
                                                                                                          : 0;
        if (stack_->count < needed) {
            CALC_TRACE(ctx_, -1, "parameter is not enough");
            return Internal(ctx_, __LINE__);
        }
        QevaItemData v{};
        switch (w) {
        case QEVA_TK_INTEGER:
            v.type = QEVA_IT_INT;
            // The constant's words follow its token and are skipped through `i`. The loop
            // therefore never tests them, and a constant word that equals the end mark doesn't
            // stop the run.
            v.value[0] = static_cast<uint32_t>(tokens[i + 1]);
            v.value[1] = static_cast<uint32_t>(tokens[i + 2]);
            i += 2;
            rc = Push(v);
            break;
        case QEVA_TK_DECIMAL:
            v.type = QEVA_IT_FIX;
            for (int k = 0; k < QEVA_FIX_WORDS; ++k)
                v.value[k] = static_cast<uint32_t>(tokens[i + 1 + k]);
            i += QEVA_FIX_WORDS;
            rc = Push(v);
            break;
        case QEVA_TK_DIGITS:
            v.type = QEVA_IT_DIGITS;
            v.value[0] = static_cast<uint32_t>(tokens[++i]);
            rc = Push(v);
            break;
        case QEVA_TK_VAL:
            rc = Val();
            break;
        case QEVA_TK_CUT:
            rc = Cut();
            break;
        case QEVA_TK_TRUNCATE:
        case QEVA_TK_TIMES:
        case QEVA_TK_DIVIDE:
        case QEVA_TK_PLUS:
        case QEVA_TK_MINUS:
        case QEVA_TK_COMBINE_AVG:
        case QEVA_TK_COMBINE_MAX:
        case QEVA_TK_COMBINE_MIN:
        case QEVA_TK_COMBINE_SUM:
            rc = Binary(w);
            break;
        default:
            if (w < 0) {
                CALC_TRACE(ctx_, -1, "operator eror");
                return Internal(ctx_, __LINE__);
            }
            // A word of zero or more is a slot number. Only the reference is pushed; the slot is
            // copied when an operation takes it, in the mode that operation needs.
            v.type = QEVA_IT_REF;
            v.value[0] = static_cast<uint32_t>(w);
            rc = Push(v);
        }
        if (rc != 0)
            return rc;
    }
    // A complete expression leaves exactly one entry. This also means the stack must be empty on
    // entry, since an entry left from before would be counted here.
    if (stack_->count != 1) {
        CALC_TRACE(ctx_, -1, "operation is not enough");
        return Internal(ctx_, __LINE__);
    }
    Operand last;
    Pop(last);
    if (last.value.type == QEVA_IT_REF) {
        *result = last.value;
        last.value = QevaItemData{};
        return QEVA_OK;
    }
    // Output mode gives the result its own copy of a text; the popped original is freed when
    // `last` goes out of scope.
    return qevaGetItemData(&last.value, 1, result, ctx_);
}

} // namespace

// `result` must be zeroed or hold a valid value, as its texts are freed first. The slots aren't
// read-only: numbers made from text slots are cached in them for later items.
extern "C" int qevaExecuteRPN(const int32_t* tokens, QevaItemData* slots, QevaItemDataList* stack, int32_t charCode,
                              QevaMsgContext* ctx, QevaItemData* result) {
    if (tokens == nullptr || stack == nullptr || result == nullptr) {
        return Internal(ctx, __LINE__);
    }
    Evaluator evaluator(slots, stack, charCode, ctx);
    int rc = evaluator.Run(tokens, result);
    // Done after success as well as failure, so the next evaluation starts empty. The array and
    // its capacity stay with the caller's list for reuse, and `result` isn't affected because it
    // shares no text with the stack.
    qevaClearItemDataList(stack);
    return rc;
}
