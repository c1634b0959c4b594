// Output of computed values (see qevaDataOut.h).
#include "qevasrc/qevaDataOut.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "qevasrc/qevaLibMsg.h"
#include "qevasrc/qevaXmlName.h"
#include "qevasrc/qevaReturnCode.h"

namespace {

// Turns evaluated items into the bytes of a CSV line or of XML elements. The row functions hand
// each item to WriteItem, which evaluates it, has FormatValue find or make its text, and passes
// that to Write, which fills the output buffer or goes on to the descriptor. An overflow or a
// division by zero puts an error text in the item's place and the row goes on; other failures,
// except an average without records, end it. Two things are shared between items: the conversion
// buffer in conv, overwritten by each escaped text, and the slots, which keep a text's finished
// form for later references.
const char kModule[] = "..\\qevasrc\\com\\qevaDataOut";
const char kErrorPrefix[] = "ERR(=";

// The text argument is joined to its neighbours at compile time, so it must be a string literal.
// As a macro it records the line of the place that uses it.
#define OUT_TRACE(ctx, code, text, ...)                                                                                \
    qevaAddErrTrace((ctx) ? (ctx)->errTrace : nullptr, "[ERR][%d]," text ",File[%s(%d)]\n", code, ##__VA_ARGS__,       \
                    kModule, __LINE__)

int MemoryShort(QevaMsgContext* ctx) {
    OUT_TRACE(ctx, QEVA_ERR_MEMORY, "System call error.FuncName[realloc],errno[%d]", errno);
    QevaLibLo_SetMessage(ctx, "03000", 1, qevaEngineName(ctx));
    return QEVA_ERR_MEMORY;
}

// Takes the line as an argument because __LINE__ in here would give the same number for every
// caller.
int Internal(QevaMsgContext* ctx, int line) {
    qevaAddErrTrace(ctx ? ctx->errTrace : nullptr, "[ERR][%d],Internal Error,File[%s(%d)]\n", -1, kModule, line);
    return qevaInternalErrMsg(ctx, kModule, line);
}

// Never shrinks, and grows to just the size asked for. When realloc fails, the old block and its
// size stay in place, so the owner can still free it. A null buffer with size 0 is a valid start.
int Grow(char** buffer, int32_t* size, int32_t needed, QevaMsgContext* ctx) {
    if (*size >= needed) {
        return QEVA_OK;
    }
    void* p = std::realloc(*buffer, static_cast<size_t>(needed));
    if (p == nullptr) {
        return MemoryShort(ctx);
    }
    *buffer = static_cast<char*>(p);
    *size = needed;
    return QEVA_OK;
}

// Every kind other than XML counts as CSV, the same split ttlBuildConvOut makes when it picks the
// replacement table.
uint32_t EscapeFlag(const QevaConvOut* conv) {
    return conv->outputKind == QEVA_OUT_XML ? QEVA_TEXT_ESCAPE_XML : QEVA_TEXT_ESCAPE_CSV;
}

// A text value's bytes, escaped (into the conversion buffer) when its flag for the output kind is
// set: *text points at them; their length, or the error.
int EscapedText(QevaConvOut* conv, const QevaItemData& v, const char** text, QevaMsgContext* ctx) {
    // Without the flag the text is handed out where it lies, so *text is good only as long as the
    // item's own text.
    if ((v.textFlags & EscapeFlag(conv)) == 0 || conv->automaton == nullptr) {
        *text = v.text != nullptr ? v.text : "";
        return v.textLength;
    }
    // The result sits in the buffer shared through conv and lasts only until the next conversion.
    // *text is set even when n is an error, so callers test the length before they use it.
    int n = qevaConvStringData(conv, v.text, v.textLength, v.escapeCount, ctx);
    *text = conv->convBuffer;
    return n;
}

// EscapedText as a string; 0 or the error.
int TextForOutput(QevaConvOut* conv, const QevaItemData& v, std::string* out, QevaMsgContext* ctx) {
    const char* text = nullptr;
    int n = EscapedText(conv, v, &text, ctx);
    if (n < 0) {
        return n;
    }
    out->assign(text, static_cast<size_t>(n));
    return QEVA_OK;
}

// The decimal text of a number value into buf (QEVA_LFIX_STRING_SIZE bytes); its length, or
// -68 / -26 / -1 as the output would give.
int NumberDigits(const QevaItemData& v, bool checkOutputRange, char* buf, QevaMsgContext* ctx) {
    // Takes plain numbers only; an average has to be converted to its quotient or relabelled as
    // its sum first. The range check is left off for error texts, so that an operand too large for
    // output can still be shown instead of failing a second time.
    switch (v.type) {
    case QEVA_IT_INT: {
        int64_t n = qevaWordsToInt64(v.value);
        if (checkOutputRange && qevaCheckInt64Out(n) != 0) {
            OUT_TRACE(ctx, QEVA_ERR_OVERFLOW, "Integer overflow");
            return QEVA_ERR_OVERFLOW;
        }
        return qevaInt64ToString(n, buf);
    }
    case QEVA_IT_FIX:
        if (checkOutputRange && qevaCheckDblOut(v.value) != 0) {
            OUT_TRACE(ctx, QEVA_ERR_OVERFLOW, "Fixedpoint overflow");
            return QEVA_ERR_OVERFLOW;
        }
        return qevaDblToString(v.value, buf);
    case QEVA_IT_LONGFIX:
        if (checkOutputRange && qevaCheckLDblOut(v.value) != 0) {
            OUT_TRACE(ctx, QEVA_ERR_OVERFLOW, "Fixedpoint overflow");
            return QEVA_ERR_OVERFLOW;
        }
        return qevaLDblToString(v.value, buf);
    default:
        return Internal(ctx, __LINE__);
    }
}

// NumberDigits as a string; 0 or the error.
int NumberText(const QevaItemData& v, bool checkOutputRange, std::string* out, QevaMsgContext* ctx) {
    char buf[QEVA_LFIX_STRING_SIZE];
    const int n = NumberDigits(v, checkOutputRange, buf, ctx);
    if (n < 0) {
        return n;
    }
    out->assign(buf, static_cast<size_t>(n));
    return QEVA_OK;
}

// One value's output text. Numbers and short quoted texts are made in place; any other text is
// looked at where it lies (the slot, its cached form or the escape buffer), never copied.
struct FormattedValue {
    // May point into local or heap of this same object, so a copy of the struct would still refer
    // to the first one's storage. Functions therefore fill it through a pointer, and it has to
    // live until the bytes are written.
    const char* data = "";
    int32_t length = 0;
    // Serves both number digits and quoted texts; a text moves to heap once its length plus two
    // quotes exceeds this size.
    char local[QEVA_LFIX_STRING_SIZE + 67];
    std::string heap;
};

// A text, quoted when `quote` is set.
void SetQuoted(const char* text, int32_t length, char quote, FormattedValue* f) {
    // Nothing is copied here, so the caller's text must outlive f.
    if (quote == '\0') {
        f->data = text;
        f->length = length;
        return;
    }
    char* to = f->local;
    if (static_cast<size_t>(length) + 2 > sizeof f->local) {
        f->heap.resize(static_cast<size_t>(length) + 2);
        to = f->heap.data();
    }
    // For the text abc, quotes go to positions 0 and 4 and the length becomes 5. No terminator is
    // added; readers go by length.
    to[0] = quote;
    if (length > 0) {
        std::memcpy(to + 1, text, static_cast<size_t>(length));
    }
    to[length + 1] = quote;
    f->data = to;
    f->length = length + 2;
}

// The decimal text of a number value, with the output's range check.
int NumberOut(const QevaItemData& v, FormattedValue* f, QevaMsgContext* ctx) {
    const int n = NumberDigits(v, true, f->local, ctx);
    if (n < 0) {
        return n;
    }
    f->data = f->local;
    f->length = n;
    return QEVA_OK;
}

// Formats one evaluation result (see qevaOutCalcData) and caches a reference's text in its slot.
// The value is read as qevaGetItemData reads it for output, without taking a copy of its text.
int FormatValue(QevaConvOut* conv, QevaItemData* slots, const QevaItemData* value, char quote, QevaMsgContext* ctx,
                FormattedValue* f) {
    // Stays -1 for a value that is no reference; such a result has no slot to cache its text in.
    int32_t slot = -1;
    const QevaItemData* source = value;
    if (value->type == QEVA_IT_REF) {
        slot = static_cast<int32_t>(value->value[0]);
        source = &slots[slot];
    }
    // A cached text wins over the slot's type. It already carries its escapes and quotes, so it
    // bypasses SetQuoted, and the quote passed now has no effect on it. Nothing in this function
    // drops the cached form: whoever refills a slot must set cachedType back to QEVA_IT_NONE, or
    // the old text is written again.
    const bool fromCache = source->cachedType == QEVA_IT_TEXT;
    int rc = QEVA_OK;
    const int32_t type = fromCache ? QEVA_IT_TEXT : source->type;
    switch (type) {
    // Leaves f at its empty defaults, without quotes. A QEVA_IT_TEXT of length 0 differs: with
    // quoting on it comes out as two quote characters.
    case QEVA_IT_EMPTY:
    case QEVA_IT_EMPTY_TEXT:
        break;
    case QEVA_IT_TEXT:
        if (fromCache) {
            f->data = source->outText != nullptr ? source->outText : "";
            f->length = source->outTextLength;
        } else {
            const char* text = "";
            int32_t length = 0;
            if (source->textLength >= 1) {
                length = EscapedText(conv, *source, &text, ctx);
                if (length < 0) {
                    return length;
                }
            }
            SetQuoted(text, length, quote, f);
        }
        break;
    case QEVA_IT_INT:
    case QEVA_IT_FIX:
    case QEVA_IT_LONGFIX:
        rc = NumberOut(*source, f, ctx);
        break;
    case QEVA_IT_AVG_INT:
    case QEVA_IT_AVG_FIX:
    case QEVA_IT_AVG_LONGFIX: {
        // Caught before the conversion, which would have no count to divide by. WriteItem turns
        // this code into an empty field.
        if (source->count == 0) {
            qevaAddErrTrace(ctx ? ctx->errTrace : nullptr, "[INF][%d],Item count is zero,File[%s(%d)]\n",
                            QEVA_ERR_AVG_NO_RECORDS, kModule, __LINE__);
            return QEVA_ERR_AVG_NO_RECORDS;
        }
        // The conversion changes its argument, so it works on a copy and the slot keeps its sum
        // and count. The text pointers and cache fields are cleared because the copy would
        // otherwise share the slot's allocations.
        QevaItemData v = *source;
        v.text = nullptr;
        v.outText = nullptr;
        v.outTextLength = 0;
        v.cachedType = QEVA_IT_NONE;
        v.textLength = 0;
        v.textFlags = 0;
        v.escapeCount = 0;
        rc = qevaConvItemData(&v, QEVA_CONV_FIX, conv->charCode, ctx);
        if (rc == 0) {
            rc = NumberOut(v, f, ctx);
        }
        break;
    }
    default:
        rc = Internal(ctx, __LINE__);
    }
    if (rc != 0) {
        return rc;
    }
    // A number's text is cheaper made again than kept: only a text's quoted, escaped form is cached.
    if (slot >= 0 && type == QEVA_IT_TEXT && slots[slot].cachedType == QEVA_IT_NONE) {
        // A copy is needed since the bytes may lie in the conversion buffer or in f, neither of
        // which outlasts the next item. It is allocated before the slot is touched, so a failure
        // leaves the slot as it was.
        char* copy = static_cast<char*>(std::malloc(static_cast<size_t>(f->length) + 1));
        if (copy == nullptr) {
            return MemoryShort(ctx);
        }
        if (f->length > 0) {
            std::memcpy(copy, f->data, static_cast<size_t>(f->length));
        }
        copy[f->length] = '\0';
        // cachedType says whether outText is valid, not whether it is allocated; a text from
        // earlier use may still hang here.
        std::free(slots[slot].outText);
        slots[slot].outText = copy;
        slots[slot].outTextLength = f->length;
        slots[slot].cachedType = QEVA_IT_TEXT;
    }
    return QEVA_OK;
}

} // namespace

extern "C" {

// Copies text into the conversion buffer, replacing the bytes the automaton has a node for.
// Returns the length without the terminator; without an automaton it is a plain copy. A negative
// escapeCount counts as 0.
int qevaConvStringData(QevaConvOut* conv, const char* text, int32_t length, int32_t escapeCount, QevaMsgContext* ctx) {
    if (conv == nullptr || (text == nullptr && length > 0) || length < 0) {
        return Internal(ctx, __LINE__);
    }
    // Each escaped byte can add at most the longest replacement less the byte itself. With a
    // longest replacement of 6, the text a&b with one escape asks for 3 + 5 + 1 = 9 bytes and uses
    // 8: a&amp;b and the terminator.
    int32_t needed = length + (QEVA_ESC_MAX_REPLACEMENT - 1) * (escapeCount > 0 ? escapeCount : 0) + 1;
    if (Grow(&conv->convBuffer, &conv->convBufferSize, needed, ctx) != 0) {
        return QEVA_ERR_MEMORY;
    }
    int32_t used = 0;
    for (int32_t i = 0; i < length; ++i) {
        // Each lookup starts at the root again, since a pattern is a single byte and no state
        // carries over to the next one.
        const QevaEscNode* node =
            conv->automaton != nullptr ? conv->automaton->next[static_cast<unsigned char>(text[i])] : nullptr;
        // The root itself means no pattern for this byte; null means the same in an automaton that
        // was not completed.
        const bool replace = node != nullptr && node != conv->automaton && node->replacementLength > 0;
        // One growth per byte is enough: n is at most the longest replacement, and the step below
        // adds sixteen times that and the text's length on top.
        int32_t n = replace ? node->replacementLength : 1;
        // The escape count is the engine's; never trust it with the buffer's bound.
        if (used + n + 1 > conv->convBufferSize &&
            Grow(&conv->convBuffer, &conv->convBufferSize,
                 conv->convBufferSize + length + QEVA_ESC_MAX_REPLACEMENT * 16, ctx) != 0) {
            return QEVA_ERR_MEMORY;
        }
        if (replace) {
            std::memcpy(conv->convBuffer + used, node->replacement, static_cast<size_t>(n));
        } else {
            conv->convBuffer[used] = text[i];
        }
        used += n;
    }
    conv->convBuffer[used] = '\0';
    return used;
}

// Replaces the fixed error text. A null or empty text leaves none, and qevaErrorFuncStr then
// spells out the failed formula instead.
int qevaSetErrString(QevaConvOut* conv, const char* text, QevaMsgContext* ctx) {
    if (conv == nullptr) {
        return Internal(ctx, __LINE__);
    }
    std::free(conv->errorText);
    conv->errorText = nullptr;
    conv->errorTextLength = 0;
    if (text == nullptr || text[0] == '\0') {
        return QEVA_OK;
    }
    auto length = static_cast<int32_t>(std::strlen(text));
    // The length doubles as the escape count, the worst case in which every byte is replaced, so
    // the buffer need not grow during the conversion.
    int n = qevaConvStringData(conv, text, length, length, ctx);
    if (n < 0) {
        return n;
    }
    // The outer quotes are added after escaping, or they would be doubled as well. In CSV they are
    // part of the stored text whatever the quote mode of the row: n/a is kept as "n/a" with its
    // quotes.
    std::string form = conv->outputKind == QEVA_OUT_CSV ? "\"" + std::string(conv->convBuffer, n) + "\""
                                                        : std::string(conv->convBuffer, n);
    conv->errorText = static_cast<char*>(std::malloc(form.size() + 1));
    if (conv->errorText == nullptr) {
        return MemoryShort(ctx);
    }
    std::memcpy(conv->errorText, form.c_str(), form.size() + 1);
    conv->errorTextLength = static_cast<int32_t>(form.size());
    return QEVA_OK;
}

// Does the formatting for callers that want the text in a buffer of their own, which grows as
// needed and stays theirs to free. Returns the length without the terminator, 0 for an empty
// value, or the error. slots is used only when value is a reference.
int qevaOutCalcData(QevaConvOut* conv, QevaItemData* slots, const QevaItemData* value, char quote, QevaMsgContext* ctx,
                    char** buffer, int32_t* bufferSize) {
    if (conv == nullptr || value == nullptr || buffer == nullptr || bufferSize == nullptr) {
        return Internal(ctx, __LINE__);
    }
    FormattedValue f;
    int rc = FormatValue(conv, slots, value, quote, ctx, &f);
    if (rc != 0) {
        return rc;
    }
    if (Grow(buffer, bufferSize, f.length + 1, ctx) != 0) {
        return QEVA_ERR_MEMORY;
    }
    if (f.length > 0) {
        std::memcpy(*buffer, f.data, static_cast<size_t>(f.length));
    }
    (*buffer)[f.length] = '\0';
    return f.length;
}

int qevaErrorFuncStr(QevaConvOut* conv, const int32_t* errorWords, QevaItemData* slots, int32_t mode,
                     QevaBuf* errBuffer, QevaMsgContext* ctx) {
    if (conv == nullptr || errorWords == nullptr || errBuffer == nullptr) {
        return Internal(ctx, __LINE__);
    }
    // Emptied first, so that the buffer holds this item's text alone.
    qevaBufClear(errBuffer);
    // A fixed text was escaped and quoted when it was set, so it goes out as it is.
    if (conv->errorText != nullptr) {
        return qevaStringBufOut(errBuffer, conv->errorText, conv->errorTextLength, ctx);
    }
    const bool csv = mode != 1;
    std::string s = csv ? "\"" : "";
    s += kErrorPrefix;
    char num[QEVA_LFIX_STRING_SIZE];
    // Walks the words of the formula up to QEVA_TK_END. For an opening bracket, slot 0, a
    // division, slot 1 and a closing bracket, with integers 5 and 0 in the slots, the text becomes
    // ERR(=(5 / 0)), in double quotes unless mode is 1.
    for (int32_t i = 0; errorWords[i] != QEVA_TK_END; ++i) {
        int32_t w = errorWords[i];
        switch (w) {
        case QEVA_TK_OPEN:
            s += "(";
            break;
        case QEVA_TK_CLOSE:
            s += ")";
            break;
        case QEVA_TK_TIMES:
            s += " * ";
            break;
        case QEVA_TK_DIVIDE:
            s += " / ";
            break;
        case QEVA_TK_PLUS:
            s += " + ";
            break;
        case QEVA_TK_MINUS:
            s += " - ";
            break;
        case QEVA_TK_ARG_SEPARATOR:
            s += "; ";
            break;
        case QEVA_TK_DIGITS_SEPARATOR:
            s += ", ";
            break;
        case QEVA_TK_SUM:
            s += "sum";
            break;
        case QEVA_TK_VAL:
            s += "val";
            break;
        case QEVA_TK_RLEN:
            s += "rlen";
            break;
        case QEVA_TK_COUNT:
            s += "count";
            break;
        case QEVA_TK_MAX:
            s += "max";
            break;
        case QEVA_TK_MIN:
            s += "min";
            break;
        case QEVA_TK_AVG:
            s += "avg";
            break;
        // The constant itself fills the two words after the token. They are skipped here, or the
        // loop would read them as tokens or slot numbers.
        case QEVA_TK_INTEGER: {
            uint32_t words[2] = {static_cast<uint32_t>(errorWords[i + 1]), static_cast<uint32_t>(errorWords[i + 2])};
            qevaInt64ToString(qevaWordsToInt64(words), num);
            s += num;
            i += 2;
            break;
        }
        case QEVA_TK_DECIMAL: {
            QevaFix f;
            // The same scheme with QEVA_FIX_WORDS words after the token.
            for (int k = 0; k < QEVA_FIX_WORDS; ++k)
                f[k] = static_cast<uint32_t>(errorWords[i + 1 + k]);
            qevaDblToString(f, num);
            s += num;
            i += QEVA_FIX_WORDS;
            break;
        }
        case QEVA_TK_DIGITS:
            s += std::to_string(errorWords[++i]);
            break;
        default: {
            // Words from 0 up are slot numbers; a negative word that matched no case above is an
            // unknown token.
            if (w < 0) {
                return Internal(ctx, __LINE__);
            }
            // The slot's value as read: a formatted output text cached earlier on the line is
            // its quoted, escaped form (an average's is its quotient), not what the item used.
            QevaItemData own = slots[w];
            // Only the copy's mark is changed, so the slot keeps its cached text for later items.
            // The copy still shares the slot's pointers and must not be cleared; v is what gets
            // cleared below.
            if (own.cachedType == QEVA_IT_TEXT)
                own.cachedType = QEVA_IT_NONE;
            QevaItemData v{};
            int rc = qevaGetItemData(&own, 1, &v, ctx);
            std::string piece;
            if (rc == 0) {
                switch (v.type) {
                case QEVA_IT_EMPTY:
                case QEVA_IT_EMPTY_TEXT:
                    // Written without apostrophes, which tells a missing value from the text
                    // 'NULL'.
                    piece = "NULL";
                    break;
                case QEVA_IT_TEXT:
                    rc = TextForOutput(conv, v, &piece, ctx);
                    // The apostrophes go on after escaping and stay as they are in XML too: a&b
                    // shows as 'a&amp;b'.
                    piece = "'" + piece + "'";
                    break;
                case QEVA_IT_INT:
                case QEVA_IT_FIX:
                case QEVA_IT_LONGFIX:
                    rc = NumberText(v, false, &piece, ctx);
                    break;
                case QEVA_IT_DIGITS:
                    piece = std::to_string(static_cast<int32_t>(v.value[0]));
                    break;
                case QEVA_IT_AVG_INT:
                case QEVA_IT_AVG_FIX:
                case QEVA_IT_AVG_LONGFIX: {
                    // An average is shown by its parts, not its quotient: sum 10 over 4 records
                    // gives [10,4].
                    QevaItemData sum = v;
                    sum.text = nullptr;
                    // Moves the type from an average to the matching plain number. This needs the
                    // three average types to be numbered in the same order and spacing as
                    // QEVA_IT_INT, QEVA_IT_FIX and QEVA_IT_LONGFIX.
                    sum.type -= QEVA_IT_AVG_INT - QEVA_IT_INT;
                    rc = NumberText(sum, false, &piece, ctx);
                    piece = "[" + piece + "," + std::to_string(v.count) + "]";
                    break;
                }
                default:
                    OUT_TRACE(ctx, -1, "Value type error");
                    rc = Internal(ctx, __LINE__);
                }
            }
            // Runs before the error test so that v is released on failure as well.
            qevaClearItemData(&v);
            if (rc != 0) {
                return rc;
            }
            s += piece;
        }
        }
    }
    s += ")";
    if (csv) {
        s += "\"";
    }
    return qevaStringBufOut(errBuffer, s.c_str(), static_cast<int32_t>(s.size()), ctx);
}

} // extern "C"

namespace {

int Write(int fd, QevaBuf* out, const char* bytes, int32_t length, QevaMsgContext* ctx) {
    // An empty value is a success that writes nothing, so only its separator or tags appear.
    if (length <= 0) {
        return QEVA_OK;
    }
    // The short way: when the bytes fit in the buffer they are appended and the descriptor is left
    // alone. A zero result sends them through qevaResultBufOut instead.
    if (out != nullptr && out->text != nullptr && bytes != nullptr && qevaBufAppendFits(out, bytes, length) != 0) {
        return QEVA_OK;
    }
    int rc = qevaResultBufOut(fd, out, length, bytes, ctx);
    if (rc != 0) {
        int saved = errno;
        OUT_TRACE(ctx, rc, "qevaResultBufOut error.");
        errno = saved; // kept for the engine's system-call message
    }
    return rc;
}

// A value and what follows it (a separator, a line feed or a closing tag).
int WriteJoined(int fd, QevaBuf* out, const char* bytes, int32_t length, const char* after, int32_t afterLength,
                QevaMsgContext* ctx) {
    // When the value fails to go out, what follows it is not written either.
    int rc = Write(fd, out, bytes, length, ctx);
    return rc == 0 ? Write(fd, out, after, afterLength, ctx) : rc;
}

// Evaluates and formats one item and writes its text (or its error text), then `after`.
int WriteItem(int fd, QevaBuf* out, const QevaRpnItem& item, int32_t index, QevaItemData* slots,
              QevaItemDataList* stack, QevaConvOut* conv, char quote, int32_t mode, QevaMsgContext* ctx,
              QevaBuf* errBuffer, int32_t* firstError, int32_t* firstItem, const char* after, int32_t afterLength) {
    // Starts zeroed because it is cleared further down even when the evaluation failed.
    QevaItemData result{};
    int rc = QEVA_OK;
    // A lone reference, the usual item, evaluates to the reference itself with nothing on the
    // stack to clear, and owns nothing to free once written.
    const bool reference = item.tokens != nullptr && stack != nullptr && stack->count == 0 && item.tokens[0] >= 0 &&
                           item.tokens[1] == QEVA_TK_END;
    // Tokens 3 and QEVA_TK_END, for example, become a reference to slot 3 without a call to
    // qevaExecuteRPN. The second token is looked at only once the first has proved to be a slot
    // number.
    if (reference) {
        result.type = QEVA_IT_REF;
        result.value[0] = static_cast<uint32_t>(item.tokens[0]);
    } else {
        rc = qevaExecuteRPN(item.tokens, slots, stack, conv->charCode, ctx, &result);
    }
    FormattedValue text;
    if (rc == 0) {
        rc = FormatValue(conv, slots, &result, quote, ctx, &text);
        // These three codes come from the data and are answered with output below, so they get no
        // trace here; other codes end the row.
        if (rc != 0 && rc != QEVA_ERR_OVERFLOW && rc != QEVA_ERR_ZERO_DIVIDE && rc != QEVA_ERR_AVG_NO_RECORDS) {
            OUT_TRACE(ctx, rc, "qevaOutCalcData error.");
        }
    } else if (rc != QEVA_ERR_OVERFLOW && rc != QEVA_ERR_ZERO_DIVIDE && rc != QEVA_ERR_AVG_NO_RECORDS) {
        OUT_TRACE(ctx, rc, "qevaExecuteRPN error.");
    }
    if (rc == 0) {
        // The text may lie in the result itself: it is freed once written.
        rc = WriteJoined(fd, out, text.data, text.length, after, afterLength, ctx);
        if (!reference)
            qevaClearItemData(&result);
        return rc;
    }
    // No byte of the item has been written at this point, since formatting finishes before the
    // first write. An error text can therefore still take its place.
    qevaClearItemData(&result);
    if (rc == QEVA_ERR_OVERFLOW || rc == QEVA_ERR_ZERO_DIVIDE) {
        // Kept only while *firstError is 0, so the first failure survives later items and rows.
        // The caller sets it to 0 before the first row.
        if (firstError != nullptr && *firstError == 0) {
            *firstError = rc;
            if (firstItem != nullptr)
                *firstItem = index;
        }
        // The failure is now dealt with, so its trace is dropped. This comes before the error text
        // is built, so that a failure there leaves its own trace standing.
        qevaBufClear(ctx != nullptr ? ctx->errTrace : nullptr);
        int erc = qevaErrorFuncStr(conv, item.errorWords, slots, mode, errBuffer, ctx);
        if (erc != 0) {
            return erc;
        }
        return WriteJoined(fd, out, errBuffer->text, errBuffer->used, after, afterLength, ctx);
    }
    // An average over no records becomes an empty field, without quotes even when texts are
    // quoted: 1,,3. It is not reported through firstError.
    if (rc == QEVA_ERR_AVG_NO_RECORDS) {
        qevaBufClear(ctx != nullptr ? ctx->errTrace : nullptr);
        return Write(fd, out, after, afterLength, ctx);
    }
    return rc;
}

} // namespace

extern "C" {

// Builds the whole line first and hands it to Write once. Labels a and b give "a","b" and the line
// feed, quoted whatever the data rows do; a set without items gives the line feed alone.
int qevaCSVHeaderOut(int fd, QevaBuf* out, const QevaRpnFormulaSet* set, int32_t lineFeedLength, const char* lineFeed,
                     QevaMsgContext* ctx) {
    if (set == nullptr || lineFeed == nullptr) {
        return Internal(ctx, __LINE__);
    }
    std::string line;
    for (int32_t i = 0; i < set->itemCount; ++i) {
        if (i > 0)
            line += ",";
        line += "\"";
        line.append(set->items[i].label->text, static_cast<size_t>(set->items[i].label->length));
        line += "\"";
    }
    line.append(lineFeed, static_cast<size_t>(lineFeedLength));
    return Write(fd, out, line.data(), static_cast<int32_t>(line.size()), ctx);
}

int qevaCSVDataOut(int fd, QevaBuf* out, const QevaRpnFormulaSet* set, int32_t lineFeedLength, const char* lineFeed,
                   QevaItemData* slots, QevaItemDataList* stack, QevaConvOut* conv, int32_t quoteMode,
                   QevaMsgContext* ctx, QevaBuf* errBuffer, int32_t* firstError, int32_t* firstItem) {
    if (set == nullptr || conv == nullptr || lineFeed == nullptr || errBuffer == nullptr) {
        return Internal(ctx, __LINE__);
    }
    // Applies to texts only; numbers are written bare in either mode.
    const char quote = quoteMode == 1 ? '"' : '\0';
    // The line feed normally goes out with the last item, so a row without items has to write it
    // here.
    if (set->itemCount == 0) {
        return Write(fd, out, lineFeed, lineFeedLength, ctx);
    }
    int rc = QEVA_OK;
    for (int32_t i = 0; i < set->itemCount && rc == 0; ++i) {
        // The last item carries the line feed and the others a comma of length 1. If an item ends
        // the row with a failure, the line stays without its line feed.
        const bool last = i + 1 == set->itemCount;
        rc = WriteItem(fd, out, set->items[i], i, slots, stack, conv, quote, QEVA_OUT_CSV, ctx, errBuffer, firstError,
                       firstItem, last ? lineFeed : ",", last ? lineFeedLength : 1);
    }
    return rc;
}

int qevaXMLDataOut(int fd, QevaBuf* out, const QevaRpnFormulaSet* set, QevaItemData* slots, QevaItemDataList* stack,
                   QevaConvOut* conv, QevaMsgContext* ctx, QevaBuf* errBuffer, int32_t* firstError,
                   int32_t* firstItem) {
    if (set == nullptr || conv == nullptr || errBuffer == nullptr) {
        return Internal(ctx, __LINE__);
    }
    int rc = QEVA_OK;
    for (int32_t i = 0; i < set->itemCount && rc == 0; ++i) {
        const QevaRpnLabel* label = set->items[i].label;
        // A label such as "sum(/r/v/text())" is no XML name: it is written encoded.
        const std::string name =
            qevaXmlElementName(std::string_view(label->text, static_cast<size_t>(label->length)), conv->charCode);
        const std::string open = "<" + name + ">";
        const std::string close = "</" + name + ">";
        // The opening tag goes out before the item is evaluated. An empty value therefore still
        // gives a pair of tags, and an error text stands between them.
        rc = Write(fd, out, open.data(), static_cast<int32_t>(open.size()), ctx);
        if (rc == 0) {
            rc = WriteItem(fd, out, set->items[i], i, slots, stack, conv, '\0', QEVA_OUT_XML, ctx, errBuffer,
                           firstError, firstItem, close.data(), static_cast<int32_t>(close.size()));
        }
    }
    return rc;
}

} // extern "C"
