/*
 * Turns the hit-judging formulas into postfix form and evaluates them against the condition
 * counters. selEnterFormulas runs first: it converts the merged formulas, notes which use only AND
 * or only OR, and lists what each filter reads. The judging functions then go through Evaluate,
 * which folds simple formulas and leaves the others to a stack. Formula numbers start at 1, so
 * results is indexed by the number itself and the table's vectors by the number less one. The
 * stack is kept in the table, so one table serves one evaluation at a time.
 */
#include "selsrc/selFormula.h"

#include <vector>

#include "qevasrc/qevaBuf.h"
#include "qevasrc/qevaLibMsg.h"
#include "qevasrc/qevaReturnCode.h"

namespace {

constexpr const char* kModule = "..\\selsrc\\com\\selFormula";

// Traces and reports an internal error, then returns the code, so that a caller can report and
// return in one statement. `line` is the caller's, to tell the checks apart.
int Internal(QevaMsgContext* ctx, const char* why, int line) {
    qevaAddErrTrace(ctx != nullptr ? ctx->errTrace : nullptr, "[ERR][%d],%s,File[%s(%d)]\n", -1, why, kModule, line);
    qevaInternalErrMsg(ctx, kModule, line);
    return QEVA_ERR_GENERAL;
}

// Tells whether one operator alone decides the formula, which is what the short cuts in
// EvaluateStack rest on. A NOT rules them out, since it could turn an early false into true. A
// formula without operators is mixed too. Operand formulas are not looked into.
uint8_t AndOrFlag(const SelFormula& polish) {
    bool hasAnd = false;
    bool hasOr = false;
    for (const SelFormulaItem& item : polish.items) {
        if (item.kind == SEL_ITEM_NOT)
            return SEL_ANDOR_MIXED;
        hasAnd |= item.kind == SEL_ITEM_AND;
        hasOr |= item.kind == SEL_ITEM_OR;
    }
    if (hasAnd && !hasOr)
        return SEL_ANDOR_AND;
    if (hasOr && !hasAnd)
        return SEL_ANDOR_OR;
    return SEL_ANDOR_MIXED;
}

// Lists operands before the formulas that read them, so that selJudgeFilter can evaluate the list
// from front to back. With formula 5 = formula 3 AND condition 7, and formula 3 = condition 1 OR
// condition 2, walking 5 gives conditions 1, 2, 7 and formula 3; the caller adds 5 itself.
void FilterWalk(const SelJudgeTable& t, int32_t formula, SelFilterList& list, int depth) {
    // The depth bound ends the walk when formulas refer to each other in a circle.
    if (formula < 1 || formula > static_cast<int32_t>(t.merged.formulas.size()) || depth > SEL_FILTER_DEPTH_MAX * 2) {
        return;
    }
    for (const SelFormulaItem& item : t.merged.formulas[static_cast<size_t>(formula - 1)].items) {
        if (item.kind == SEL_ITEM_FORMULA && item.value > 0) {
            FilterWalk(t, item.value, list, depth + 1);
            list.formulas.push_back(item.value);
        } else if (item.kind == SEL_ITEM_CONDITION) {
            list.conditions.push_back(item.value);
        }
    }
}

// Most formulas are an operand followed by pairs of an operand and AND or OR (operands being
// conditions, or formulas where a read does not clear them): the stack then never holds more than
// two words, and the value is folded from left to right. True when formula n has that form and its
// result is set; any other item leaves it to the stack, before anything was written.
inline bool Fold(const SelFormula& f, int32_t n, const SelCondCounter* hits, uint32_t* results, bool clearRead) {
    const SelFormulaItem* items = f.items.data();
    const size_t count = f.items.size();
    // When reads clear, a formula operand is refused: clearing is done by EvaluateStack, not here.
    auto operand = [&](const SelFormulaItem& item) {
        return item.kind == SEL_ITEM_CONDITION || (item.kind == SEL_ITEM_FORMULA && !clearRead);
    };
    auto hit = [&](const SelFormulaItem& item) {
        if (item.value <= 0)
            return false;
        return item.kind == SEL_ITEM_CONDITION ? hits[item.value].hit >= 1 : results[item.value] >= 1;
    };
    // The shortest form is one operand, the end item and the terminator.
    if (count < 3 || !operand(items[0]))
        return false;
    bool v = hit(items[0]);
    size_t i = 1;
    // Conditions 1 AND 2 OR 3 are stored as 1 2 AND 3 OR and fold completely. 1 OR 2 AND 3 is
    // stored as 1 2 3 AND OR: no operator follows operand 2, so the loop stops at once and the
    // check below rejects the form.
    while (i + 1 < count && operand(items[i]) &&
           (items[i + 1].kind == SEL_ITEM_AND || items[i + 1].kind == SEL_ITEM_OR)) {
        v = items[i + 1].kind == SEL_ITEM_AND ? v && hit(items[i]) : v || hit(items[i]);
        i += 2;
    }
    // The length is compared first, so that both items read here exist.
    if (i + 2 != count || items[i].kind != SEL_ITEM_END || items[i + 1].kind != SEL_ITEM_TERMINATOR)
        return false;
    results[n] = v ? 1 : 0;
    return true;
}

// Evaluates formula n on the stack; `shortCut` allows the and/or short cuts, `clearRead` clears
// each formula operand's result once read. 0 or -1.
__attribute__((noinline)) int EvaluateStack(SelJudgeTable& t, int32_t n, const SelCondCounter* hits, uint32_t* results,
                                            bool shortCut, bool clearRead, QevaMsgContext* ctx) {
    const SelFormula& f = t.polish[static_cast<size_t>(n - 1)];
    uint8_t flag = t.andOr[static_cast<size_t>(n - 1)];
    std::vector<int32_t>& stack = t.stack;
    size_t top = 0;
    auto push = [&](int32_t v) {
        // selEnterFormulas sizes the stack for the longest formula, so growing is the exception.
        if (top >= stack.size())
            stack.resize(top + 1);
        stack[top++] = v;
    };
    for (const SelFormulaItem& item : f.items) {
        switch (item.kind) {
        case SEL_ITEM_CONDITION:
            // The raw hit count is pushed, not 0 or 1, hence the comparisons with 1 further down.
            // A number of 0 or less has no counter and reads as no hit.
            push(item.value > 0 ? hits[item.value].hit : 0);
            break;
        case SEL_ITEM_FORMULA:
            push(item.value > 0 ? static_cast<int32_t>(results[item.value]) : 0);
            if (clearRead && item.value > 0)
                results[item.value] = 0;
            break;
        case SEL_ITEM_NOT:
            if (top < 1)
                return Internal(ctx, "Possibly caused by Program BUG", __LINE__);
            stack[top - 1] = stack[top - 1] < 1 ? 1 : 0;
            break;
        case SEL_ITEM_AND:
        case SEL_ITEM_OR: {
            if (top < 2)
                return Internal(ctx, "Possibly caused by Program BUG", __LINE__);
            bool a = stack[top - 2] >= 1;
            bool b = stack[top - 1] >= 1;
            bool v = item.kind == SEL_ITEM_AND ? (a && b) : (a || b);
            --top;
            stack[top - 1] = v ? 1 : 0;
            // In a formula of ANDs alone one false settles the result, as one true does for ORs.
            // The operands after it stay unread, and so would not be cleared under clearRead.
            if (shortCut && flag == SEL_ANDOR_AND && !v) {
                results[n] = 0;
                return 0;
            }
            if (shortCut && flag == SEL_ANDOR_OR && v) {
                results[n] = 1;
                return 0;
            }
            break;
        }
        case SEL_ITEM_END:
        case SEL_ITEM_TERMINATOR:
            // A complete formula leaves exactly one value. It is brought to 0 or 1 here, so a lone
            // condition with 5 hits gives 1.
            if (top != 1)
                return Internal(ctx, "Possibly caused by Program BUG", __LINE__);
            results[n] = static_cast<uint32_t>(stack[0] >= 1 ? 1 : 0);
            return 0;
        default:
            return Internal(ctx, "INVALID TYPE in POLISH", __LINE__);
        }
    }
    return Internal(ctx, "Possibly caused by Program BUG", __LINE__);
}

// Evaluates formula n, folded where it can be (same arguments and results as EvaluateStack).
inline int Evaluate(SelJudgeTable& t, int32_t n, const SelCondCounter* hits, uint32_t* results, bool shortCut,
                    bool clearRead, QevaMsgContext* ctx) {
    if (Fold(t.polish[static_cast<size_t>(n - 1)], n, hits, results, clearRead))
        return 0;
    return EvaluateStack(t, n, hits, results, shortCut, clearRead, ctx);
}

} // namespace

// Operators are held back until their right operand is out: NOT binds closest, then AND, then OR,
// and equal operators group from the left. Thus 1 OR NOT 2 AND 3 becomes 1 2 NOT 3 AND OR. Returns
// 0, or -1 with *why set to a constant text. `polish` must be another object than `infix`, as it
// is cleared before the input is read.
int selConvertToPolish(const SelFormula& infix, SelFormula* polish, const char** why) {
    // The recursive descent LForm / LTerm / AFactor, with one frame per open "(" kept on a stack.
    struct Frame {
        bool orPending = false;  // a left term and "OR" were read: emit OR after this term
        bool andPending = false; // a left factor and "AND" were read: emit AND after this factor
        bool notOdd = false;     // an odd run of NOT stands before the factor
    };
    std::vector<Frame> frames;
    Frame cur;
    bool expectFactor = true;
    std::vector<SelFormulaItem>& out = polish->items;
    out.clear();
    out.reserve(infix.items.size() + 2);
    // NOT goes out before AND because it belongs to the factor just finished, not to the pair.
    auto factorDone = [&]() {
        if (cur.notOdd)
            out.push_back({SEL_ITEM_NOT, 0});
        cur.notOdd = false;
        if (cur.andPending)
            out.push_back({SEL_ITEM_AND, 0});
        cur.andPending = false;
        expectFactor = false;
    };
    // Runs only when the whole right term is out, so that term's ANDs precede the OR.
    auto termDone = [&]() {
        if (cur.orPending)
            out.push_back({SEL_ITEM_OR, 0});
        cur.orPending = false;
    };
    for (const SelFormulaItem& item : infix.items) {
        bool end = item.kind == SEL_ITEM_END || item.kind == SEL_ITEM_TERMINATOR;
        if (expectFactor) {
            if (item.kind == SEL_ITEM_NOT) {
                // Pairs of NOT cancel out: NOT NOT 1 gives just 1.
                cur.notOdd = !cur.notOdd;
            } else if (item.kind == SEL_ITEM_CONDITION || item.kind == SEL_ITEM_FORMULA) {
                out.push_back(item);
                factorDone();
            } else if (item.kind == SEL_ITEM_OPEN) {
                // The outer frame keeps its pending operators until the group closes; the group
                // starts with none.
                frames.push_back(cur);
                cur = Frame{};
            } else {
                *why = frames.empty() ? "Variable or Constant expected" : "Left parenthes expected";
                return -1;
            }
            continue;
        }
        if (item.kind == SEL_ITEM_AND) {
            cur.andPending = true;
            expectFactor = true;
        } else if (item.kind == SEL_ITEM_OR) {
            termDone();
            cur.orPending = true;
            expectFactor = true;
        } else if (item.kind == SEL_ITEM_CLOSE) {
            if (frames.empty()) {
                *why = "Hit judging list creation error";
                return -1;
            }
            // The group's last OR goes out first; then the outer frame returns and takes the group
            // as one factor. NOT (1 OR 2) AND 3 thus becomes 1 2 OR NOT 3 AND.
            termDone();
            cur = frames.back();
            frames.pop_back();
            factorDone();
        } else if (end) {
            if (!frames.empty()) {
                *why = "Right parenthes expected";
                return -1;
            }
            termDone();
            // Either end item in the input yields both in the output, the pair that Fold looks
            // for.
            out.push_back({SEL_ITEM_END, 0});
            out.push_back({SEL_ITEM_TERMINATOR, 0});
            return 0;
        } else {
            *why = "Hit judging list creation error";
            return -1;
        }
    }
    *why = "Hit judging list creation error";
    // Reached when the input has no end item, as with an empty formula.
    return -1;
}

int selEnterFormulas(SelJudgeTable* table, QevaMsgContext* ctx) {
    SelJudgeTable& t = *table;
    t.polish.assign(t.merged.formulas.size(), SelFormula{});
    t.andOr.assign(t.merged.formulas.size(), SEL_ANDOR_MIXED);
    t.maxLength = 0;
    for (size_t n = 0; n < t.merged.formulas.size(); ++n) {
        const char* why = nullptr;
        if (selConvertToPolish(t.merged.formulas[n], &t.polish[n], &why) != 0) {
            return Internal(ctx, why, __LINE__);
        }
        t.andOr[n] = AndOrFlag(t.polish[n]);
        // The infix length bounds the number of operands, and so the depth of the stack.
        int32_t length = static_cast<int32_t>(t.merged.formulas[n].items.size());
        if (length > t.maxLength)
            t.maxLength = length;
    }
    t.filters.clear();
    for (const SelCondition& path : t.merged.filterPaths) {
        SelFilterList list;
        list.filterFormula = path.number;
        FilterWalk(t, path.number, list, 0);
        // The filter's own formula comes last, after those it reads.
        list.formulas.push_back(path.number);
        t.filters.push_back(std::move(list));
    }
    t.stack.assign(static_cast<size_t>(t.maxLength) + 1, 0);
    return 0;
}

// Formulas run by ascending number and read operand formulas from results as they stand, so one
// with a higher number is not yet judged in this pass. Nonzero results are kept; zero ones are
// worked out again at each call.
int selJudgeAll(SelJudgeTable* table, const SelCondCounter* hits, uint32_t* results, QevaMsgContext* ctx) {
    for (int32_t n = 1; n <= static_cast<int32_t>(table->polish.size()); ++n) {
        if (results[n] != 0)
            continue;
        if (Evaluate(*table, n, hits, results, true, false, ctx) != 0)
            return QEVA_ERR_GENERAL;
    }
    return 0;
}

// Evaluates formula n even when its result is already set. Operand formulas are not evaluated
// here; their entries in results must be up to date.
int selJudgeOne(SelJudgeTable* table, int32_t n, const SelCondCounter* hits, uint32_t* results, QevaMsgContext* ctx) {
    if (n < 1 || n > static_cast<int32_t>(table->polish.size()))
        return Internal(ctx, "Unknown formula", __LINE__);
    return Evaluate(*table, n, hits, results, true, false, ctx) != 0 ? QEVA_ERR_GENERAL : 0;
}

// `filter` counts from 0, unlike formula numbers. Operand results are cleared as they are read and
// the conditions' hits at the end, so the filter's own result remains while its inputs start anew.
int selJudgeFilter(SelJudgeTable* table, int32_t filter, SelCondCounter* hits, uint32_t* results, QevaMsgContext* ctx) {
    if (filter < 0 || filter >= static_cast<int32_t>(table->filters.size())) {
        return Internal(ctx, "Unknown filter", __LINE__);
    }
    const SelFilterList& list = table->filters[static_cast<size_t>(filter)];
    for (int32_t n : list.formulas) {
        if (results[n] != 0)
            continue;
        // Short cuts are off because each operand has to be read for its result to be cleared.
        if (Evaluate(*table, n, hits, results, false, true, ctx) != 0)
            return QEVA_ERR_GENERAL;
    }
    // Done even if the filter's result was already set, but not after a failed evaluation.
    for (int32_t c : list.conditions) {
        if (c > 0)
            hits[c].hit = 0;
    }
    return 0;
}
