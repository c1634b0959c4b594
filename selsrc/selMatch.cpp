// Content matching inside one record: element steps through the path automaton, keyword runs
// over the text of searched elements, multi-part keyword distances, value comparisons, and the
// counters that the judging table turns into one result per expression.
#include <algorithm>
#include <climits>
#include <cstring>
#include <functional>
#include <iterator>

#include "qevasrc/qevaBuf.h"
#include "qevasrc/qevaLibMsg.h"
#include "qevasrc/qevaReturnCode.h"
#include "selsrc/selComFunc.h"
#include "selsrc/selIntegrateLogic.h"
#include "selsrc/selMatch.h"
#include "selsrc/selScan.h"

namespace {

constexpr const char* kModule = "..\\selsrc\\com\\selSearch";
constexpr const char* kXmlDefect = "[ERR][%d], A defect is in XML data. File[%s(%d)]\n";
constexpr uint32_t kPlainMask = 0x00FF;
constexpr uint32_t kWordMask = 0xFF00;
constexpr uint32_t kBothMasks = 0xFFFF;

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// Rule of path steps against the open elements: steps[0..n) against tags[0..depth), innermost
// last. A tag step names the element, -2 is one element of any tag, -1 any number of levels.
bool MatchFrom(const int32_t* steps, int32_t n, const int32_t* tags, int32_t depth) {
    if (n == 0)
        return depth == 0;
    const int32_t step = steps[n - 1];
    if (step == SEL_NODE_DEEP) {
        if (n >= 2 && steps[n - 2] == SEL_NODE_ANY)
            return false;
        for (int32_t d = depth; d >= 0; --d) {
            if (MatchFrom(steps, n - 1, tags, d))
                return true;
        }
        return false;
    }
    if (depth == 0)
        return false;
    if (step != SEL_NODE_ANY && step != tags[depth - 1])
        return false;
    return MatchFrom(steps, n - 1, tags, depth - 1);
}

bool PathOutputMatches(const SelScan* s, const SelPathOutput* o) {
    return selPathMatches(o->nodes, o->nodeCount, s->tags.data(), static_cast<int32_t>(s->tags.size()));
}

bool IsComparison(const SelPathOutput* o) {
    return o->compareKind != 0 && o->constantLength[0] > 0;
}

SelCondCounter& Counter(SelScan* s, int32_t c) {
    return s->work->counters[static_cast<size_t>(c)];
}

int32_t Rel(const SelScan* s) {
    return s->pos - s->recStart;
}

// Digit strings of equal length n, bytewise.
int CompareRun(const char* a, const char* b, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        if (a[i] != b[i])
            return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[i]) ? -1 : 1;
    }
    return 0;
}

int CompareDigits(std::string_view ai, std::string_view af, std::string_view bi, std::string_view bf) {
    if (ai.size() != bi.size())
        return ai.size() < bi.size() ? -1 : 1;
    int c = CompareRun(ai.data(), bi.data(), ai.size());
    if (c != 0)
        return c;
    c = CompareRun(af.data(), bf.data(), std::min(af.size(), bf.size()));
    if (c != 0)
        return c;
    if (af.size() != bf.size())
        return af.size() < bf.size() ? -1 : 1;
    return 0;
}

bool Holds(int32_t op, int order) {
    switch (op) {
    case SEL_OP_GE:
        return order >= 0;
    case SEL_OP_GT:
        return order > 0;
    case SEL_OP_LE:
        return order <= 0;
    case SEL_OP_LT:
        return order < 0;
    default: // "=", "==", "!=", "!==": equality; the negations belong to the judging table
        return order == 0;
    }
}

// The value of the current element from its own text segments (child elements left out).
void BuildElementValue(SelScan* s, const std::vector<int32_t>& bounds) {
    SelValueCache& v = s->value;
    if (v.built)
        return;
    v.Clear();
    v.built = true;
    for (size_t i = 0; i + 1 < bounds.size(); i += 2) {
        if (bounds[i + 1] > bounds[i])
            v.bytes.append(s->buf + s->recStart + bounds[i], static_cast<size_t>(bounds[i + 1] - bounds[i]));
    }
}

// Comparison of an element's value; 1 holds.
bool Compare(SelScan* s, const SelPathOutput* o) {
    selParseValue(&s->value);
    return selCompareValue(&s->value, o);
}

} // namespace

bool selPathMatches(const int32_t* steps, int32_t n, const int32_t* tags, int32_t depth) {
    return MatchFrom(steps, n, tags, depth);
}

void selParseValue(SelValueCache* v) {
    if (v->parsed)
        return;
    v->parsed = true;
    const std::string& t = v->bytes;
    // A run of digits alone (most numeric fields) is its integer without leading zeros.
    size_t digitsEnd = 0;
    while (digitsEnd < t.size() && IsDigit(t[digitsEnd]))
        ++digitsEnd;
    if (digitsEnd == t.size() && !t.empty()) {
        const size_t first = t.find_first_not_of('0');
        v->signClass = 2;
        v->notNumber = false;
        v->fraction.clear();
        if (first == std::string::npos)
            v->integer.assign(1, '0');
        else
            v->integer.assign(t, first, std::string::npos);
        return;
    }
    size_t i = 0;
    bool digits = false;
    bool fractionNow = false;
    v->signClass = 2;
    v->integer.clear();
    v->fraction.clear();
    for (; i < t.size() && !IsDigit(t[i]); ++i) {
        if (t[i] == ',')
            continue;
        if (t[i] == '.') {
            fractionNow = true;
            ++i;
            break;
        }
        v->signClass = t[i] == '-' ? 3 : 2;
    }
    if (!fractionNow) {
        // Leading zeros are dropped; every other run of digits goes in at once.
        while (i < t.size() && (IsDigit(t[i]) || t[i] == ',')) {
            if (t[i] == ',') {
                ++i;
                continue;
            }
            digits = true;
            if (v->integer.empty() && t[i] == '0') {
                ++i;
                continue;
            }
            size_t end = i;
            while (end < t.size() && IsDigit(t[end]))
                ++end;
            v->integer.append(t, i, end - i);
            i = end;
        }
        if (i < t.size() && t[i] == '.') {
            fractionNow = true;
            ++i;
        }
    }
    if (fractionNow) {
        size_t end = i;
        while (end < t.size() && IsDigit(t[end]))
            ++end;
        digits = digits || end > i;
        v->fraction.append(t, i, end - i);
        i = end;
        size_t last = v->fraction.find_last_not_of('0');
        v->fraction.resize(last == std::string::npos ? 0 : last + 1);
    }
    v->notNumber = !digits;
    if (v->integer.empty())
        v->integer.assign(1, '0');
    if (v->integer == "0" && v->fraction.empty())
        v->signClass = 2;
}

bool selCompareValue(SelValueCache* v, const SelPathOutput* o) {
    if (v->bytes.empty())
        return false;
    if (o->compareKind < 1 || o->compareKind > 3) {
        std::string_view constant(o->constant[0], static_cast<size_t>(o->constantLength[0]));
        size_t n = std::min(v->bytes.size(), constant.size());
        int c = std::memcmp(v->bytes.data(), constant.data(), n);
        int order = c != 0 ? (c < 0 ? -1 : 1)
                           : (v->bytes.size() == constant.size() ? 0 : (v->bytes.size() < constant.size() ? -1 : 1));
        return Holds(o->opCode, order);
    }
    selParseValue(v);
    if (v->notNumber)
        return false;
    return Holds(o->opCode, selNumericOrder(v, o));
}

namespace {

std::string_view ConstantInteger(const SelPathOutput* o) {
    return std::string_view(o->constant[0], static_cast<size_t>(o->constantLength[0]));
}

std::string_view ConstantFraction(const SelPathOutput* o) {
    return std::string_view(o->constant[1] != nullptr ? o->constant[1] : "",
                            o->constant[1] != nullptr ? static_cast<size_t>(o->constantLength[1]) : 0);
}

int32_t ConstantSign(const SelPathOutput* o) {
    return o->compareKind == 3 ? 3 : 2;
}

} // namespace

int selNumericOrder(const SelValueCache* v, const SelPathOutput* o) {
    if (v->signClass != ConstantSign(o))
        return v->signClass == 3 ? -1 : 1;
    const int order = CompareDigits(v->integer, v->fraction, ConstantInteger(o), ConstantFraction(o));
    return v->signClass == 3 ? -order : order;
}

bool selConstantBefore(const SelPathOutput* a, const SelPathOutput* b) {
    const int32_t sa = ConstantSign(a), sb = ConstantSign(b);
    if (sa != sb)
        return sa == 3;
    const int c = CompareDigits(ConstantInteger(a), ConstantFraction(a), ConstantInteger(b), ConstantFraction(b));
    return sa == 3 ? c > 0 : c < 0;
}

namespace {

// True when formula n joins operands alone (conditions in range, formulas of lower numbers, each
// operand positive) by `join` (AND or OR) only, their nodes appended to `operands`; whatever it
// appended is to be dropped on false.
bool PlainJunction(const SelFormula& f, int32_t n, size_t conditions, uint8_t join, std::vector<int32_t>* operands) {
    size_t count = 0;
    size_t joins = 0;
    bool ended = false;
    for (const SelFormulaItem& item : f.items) {
        if (ended) {
            if (item.kind != SEL_ITEM_TERMINATOR)
                return false;
            continue;
        }
        if (item.kind == SEL_ITEM_CONDITION) {
            if (item.value <= 0 || static_cast<size_t>(item.value) >= conditions)
                return false;
            operands->push_back(item.value);
            ++count;
        } else if (item.kind == SEL_ITEM_FORMULA) {
            if (item.value <= 0 || item.value >= n)
                return false;
            operands->push_back(static_cast<int32_t>(conditions) + item.value);
            ++count;
        } else if (item.kind == join) {
            ++joins;
        } else if (item.kind == SEL_ITEM_END) {
            ended = true;
        } else {
            return false;
        }
    }
    return ended && count >= 1 && joins + 1 == count;
}

// The bounds of a normal form that direct judging takes (SelIncremental::direct): past them an
// expression is judged through the judging table.
constexpr size_t kDirectTermsMost = 32;
constexpr size_t kDirectOperandsMost = 32;
// Records of a scan after which the terms are keyed by what those records hit.
constexpr int32_t kRekeyAfterRecords = 1024;

using SelTerms = std::vector<std::vector<int32_t>>; // conjunctions of conditions, one of which holds

// The disjunctive normal forms of formulas, each made once however many formulas name it.
class NormalForms {
public:
    NormalForms(const SelJudgeTable& t, size_t conditions)
        : t_(t), conditions_(conditions), state_(t.polish.size() + 1, kUnknown), forms_(t.polish.size() + 1) {}

    // Formula n as conjunctions of conditions, each condition once in each, one of which holds
    // exactly when the formula does; null for a formula with a NOT, or past the bounds.
    const SelTerms* Of(int32_t n) {
        if (n <= 0 || static_cast<size_t>(n) > t_.polish.size())
            return nullptr;
        const size_t k = static_cast<size_t>(n);
        if (state_[k] == kUnknown)
            state_[k] = Make(n, &forms_[k]) ? kMade : kNone;
        return state_[k] == kMade ? &forms_[k] : nullptr;
    }

private:
    enum : uint8_t { kUnknown, kMade, kNone };

    bool Make(int32_t n, SelTerms* out) {
        std::vector<SelTerms> stack;
        for (const SelFormulaItem& item : t_.polish[static_cast<size_t>(n - 1)].items) {
            switch (item.kind) {
            case SEL_ITEM_CONDITION:
                if (item.value <= 0 || static_cast<size_t>(item.value) >= conditions_)
                    return false;
                stack.push_back({{item.value}});
                break;
            case SEL_ITEM_FORMULA: {
                // A formula names only formulas of lower numbers.
                const SelTerms* named = item.value < n ? Of(item.value) : nullptr;
                if (named == nullptr)
                    return false;
                stack.push_back(*named);
                break;
            }
            case SEL_ITEM_AND:
            case SEL_ITEM_OR: {
                if (stack.size() < 2)
                    return false;
                SelTerms b = std::move(stack.back());
                stack.pop_back();
                SelTerms& a = stack.back();
                if (item.kind == SEL_ITEM_OR) {
                    a.insert(a.end(), std::make_move_iterator(b.begin()), std::make_move_iterator(b.end()));
                } else {
                    SelTerms product;
                    for (const std::vector<int32_t>& x : a) {
                        for (const std::vector<int32_t>& y : b) {
                            std::vector<int32_t> term;
                            std::set_union(x.begin(), x.end(), y.begin(), y.end(), std::back_inserter(term));
                            if (term.size() > kDirectOperandsMost || product.size() >= kDirectTermsMost)
                                return false;
                            product.push_back(std::move(term));
                        }
                    }
                    a = std::move(product);
                }
                if (a.size() > kDirectTermsMost)
                    return false;
                break;
            }
            case SEL_ITEM_END:
                if (stack.size() != 1)
                    return false;
                *out = std::move(stack.back());
                return true;
            default: // NOT, or anything out of place
                return false;
            }
        }
        return false;
    }

    const SelJudgeTable& t_;
    size_t conditions_;
    std::vector<uint8_t> state_;
    std::vector<SelTerms> forms_;
};

// Keys each term by its condition of least weight (the first of them in the term's order), and
// orders its other conditions the same way, so that a term looked at mostly fails at its first:
// the terms of each key in the order of the terms (that is, of their roots' first outputs).
template <class Weights> void KeyTerms(SelTerms* terms, const Weights& weight, SelIncremental* inc) {
    std::vector<std::vector<int32_t>> keyed(weight.size());
    for (size_t k = 0; k < terms->size(); ++k) {
        std::vector<int32_t>& term = (*terms)[k];
        std::stable_sort(term.begin(), term.end(), [&](int32_t a, int32_t b) {
            return weight[static_cast<size_t>(a)] < weight[static_cast<size_t>(b)];
        });
        keyed[static_cast<size_t>(term.front())].push_back(static_cast<int32_t>(k));
        term.erase(term.begin()); // the key holds when the term is looked at
    }
    inc->termsOfCondition.Assign(keyed);
    inc->termOthers.Assign(*terms);
}

// Direct judging (SelIncremental::direct) when every output's expression is a disjunction of
// conjunctions of conditions: each conjunction is keyed by its condition that the fewest name (a
// keyword rather than the column every record has), and looked at only in a record that hits
// that one. Outputs of one root (expressions written alike) share its conjunctions, looked at
// once for all of them.
void SetUpDirect(SelScan* s, size_t conditions) {
    SelIncremental& inc = s->incremental;
    const SelJudgeTable& t = s->work->judge;
    const std::vector<SelOutputEntry>& outputs = s->work->outputs;
    inc.direct = false;
    if (!inc.on || outputs.empty())
        return;
    const size_t formulas = inc.outputsOf.start.empty() ? 0 : inc.outputsOf.start.size() - 1;
    NormalForms forms(t, conditions);
    SelTerms terms;
    std::vector<int32_t> termRoot;
    std::vector<int32_t> named(conditions, 0);
    std::vector<uint8_t> made(formulas, 0);
    for (const SelOutputEntry& e : outputs) {
        const SelTerms* own = forms.Of(e.root);
        if (own == nullptr || static_cast<size_t>(e.root) >= formulas)
            return;
        if (made[static_cast<size_t>(e.root)] != 0)
            continue;
        made[static_cast<size_t>(e.root)] = 1;
        for (const std::vector<int32_t>& term : *own) {
            for (int32_t c : term)
                ++named[static_cast<size_t>(c)];
            terms.push_back(term);
            termRoot.push_back(e.root);
        }
    }
    KeyTerms(&terms, named, &inc);
    inc.termRoot = std::move(termRoot);
    inc.outputRoots.clear();
    for (const SelOutputEntry& e : outputs)
        inc.outputRoots.push_back(e.root);
    inc.rootListed.assign(formulas, 0);
    inc.rootsHeld.clear();
    inc.recordsHit.assign(conditions, 0);
    inc.recordsToRekey = kRekeyAfterRecords;
    inc.direct = true;
}

// Keys every term again by its condition that the records so far hit least (the key it has
// when none was hit less: the term is rebuilt key first).
void Rekey(SelIncremental* inc) {
    const size_t conditions = inc->termsOfCondition.start.size() - 1;
    std::vector<std::vector<int32_t>> terms(inc->termRoot.size());
    for (size_t c = 0; c < conditions; ++c) {
        for (int32_t k : inc->termsOfCondition.Of(c)) {
            std::vector<int32_t>& term = terms[static_cast<size_t>(k)];
            term.push_back(static_cast<int32_t>(c));
            const std::span<const int32_t> others = inc->termOthers.Of(static_cast<size_t>(k));
            term.insert(term.end(), others.begin(), others.end());
        }
    }
    KeyTerms(&terms, inc->recordsHit, inc);
}

} // namespace

void selMatchSetUp(SelScan* s) {
    const SelJudgeTable& t = s->work->judge;
    const size_t conditions = static_cast<size_t>(t.conditionTotal) + 1;
    s->conditionPath.assign(conditions, nullptr);
    for (const SelCondition& c : t.merged.conditions) {
        if (c.number <= 0 || static_cast<size_t>(c.number) >= conditions)
            continue;
        if (c.kind == SEL_REC_PATH) {
            s->conditionPath[static_cast<size_t>(c.number)] = &c.nodes;
            continue;
        }
        int32_t p = c.kind == SEL_REC_TERM ? c.term.pathNumber : c.first.pathNumber;
        if (p >= 0 && static_cast<size_t>(p) < t.merged.conditions.size())
            s->conditionPath[static_cast<size_t>(c.number)] = &t.merged.conditions[static_cast<size_t>(p)].nodes;
    }
    s->filterOf.assign(static_cast<size_t>(t.formulaTotal) + 1, -1);
    for (size_t i = 0; i < t.filters.size(); ++i) {
        int32_t f = t.filters[i].filterFormula;
        if (f > 0 && static_cast<size_t>(f) < s->filterOf.size())
            s->filterOf[static_cast<size_t>(f)] = static_cast<int32_t>(i);
    }
    s->wild.assign(conditions, SelWildLists{});
    s->wildConditions.clear();
    for (const SelWildSpace& space : s->objects->wildSpace) {
        for (const SelWildKeyword& k : space.keywords) {
            if (k.conditionNumber <= 0 || static_cast<size_t>(k.conditionNumber) >= conditions)
                continue;
            SelWildLists& w = s->wild[static_cast<size_t>(k.conditionNumber)];
            w.partCount = k.partCount;
            w.levelCount = k.levelCount;
            w.lists.assign(static_cast<size_t>(k.partCount) * static_cast<size_t>(k.levelCount), SelWildList{});
            s->wildConditions.push_back(k.conditionNumber);
        }
    }
    s->segments.assign(conditions, {});

    SelIncremental& inc = s->incremental;
    inc = SelIncremental{};
    inc.on = t.filters.empty() && !selJudgingPlainly();
    inc.previousHit.assign(conditions, 0);
    inc.listed.assign(conditions, 0);
    std::vector<std::vector<int32_t>> byCondition(conditions);
    std::vector<std::vector<int32_t>> byFormula(static_cast<size_t>(t.formulaTotal) + 1);
    inc.dirty.assign(static_cast<size_t>(t.formulaTotal) / 64 + 1, 0);
    inc.activeBits.assign(s->work->outputs.size() / 64 + 1, 0);
    std::vector<std::vector<int32_t>> outputsOf(static_cast<size_t>(t.formulaTotal) + 1);
    for (size_t i = 0; i < s->work->outputs.size(); ++i) {
        const int32_t root = s->work->outputs[i].root;
        if (root > 0 && static_cast<size_t>(root) < outputsOf.size())
            outputsOf[static_cast<size_t>(root)].push_back(static_cast<int32_t>(i));
    }
    SelWatchedAnd& watch = inc.watch;
    const size_t formulas = static_cast<size_t>(t.formulaTotal) + 1;
    watch.conditionCount = static_cast<int32_t>(conditions);
    watch.watched.assign(formulas, 0);
    watch.operandStart.assign(formulas + 1, 0);
    // Only formulas an output's expression reaches are judged again (a copy of a formula that
    // another expression wrote alike is named by none); the others keep the first record's result.
    std::vector<uint8_t> needed(formulas, 0);
    for (const SelOutputEntry& e : s->work->outputs) {
        if (e.root > 0 && static_cast<size_t>(e.root) < formulas)
            needed[static_cast<size_t>(e.root)] = 1;
    }
    for (size_t n = std::min(formulas - 1, t.polish.size()); n >= 1; --n) {
        if (needed[n] == 0)
            continue;
        for (const SelFormulaItem& item : t.polish[n - 1].items) {
            if (item.kind == SEL_ITEM_FORMULA && item.value > 0 && static_cast<size_t>(item.value) < formulas)
                needed[static_cast<size_t>(item.value)] = 1;
        }
    }
    std::vector<std::vector<int32_t>> disjunctionsOf(conditions + formulas);
    std::vector<int32_t> disjunctionOperands;
    for (int32_t n = 1; n <= static_cast<int32_t>(t.polish.size()) && inc.on; ++n) {
        const size_t operandsBefore = watch.operands.size();
        const bool judged = static_cast<size_t>(n) < formulas && needed[static_cast<size_t>(n)] != 0;
        const SelFormula& polish = t.polish[static_cast<size_t>(n - 1)];
        if (judged && PlainJunction(polish, n, conditions, SEL_ITEM_AND, &watch.operands)) {
            watch.watched[static_cast<size_t>(n)] = 1;
            watch.operandStart[static_cast<size_t>(n) + 1] = static_cast<int32_t>(watch.operands.size());
            continue;
        }
        watch.operands.resize(operandsBefore);
        if (judged && PlainJunction(polish, n, conditions, SEL_ITEM_OR, &disjunctionOperands)) {
            watch.watched[static_cast<size_t>(n)] = 2;
            for (int32_t node : disjunctionOperands)
                disjunctionsOf[static_cast<size_t>(node)].push_back(n);
            disjunctionOperands.clear();
            watch.operandStart[static_cast<size_t>(n) + 1] = static_cast<int32_t>(watch.operands.size());
            continue;
        }
        disjunctionOperands.clear();
        for (const SelFormulaItem& item : t.polish[static_cast<size_t>(n - 1)].items) {
            if (item.value <= 0)
                continue;
            if (item.kind == SEL_ITEM_CONDITION && static_cast<size_t>(item.value) < conditions) {
                if (judged)
                    byCondition[static_cast<size_t>(item.value)].push_back(n);
            } else if (item.kind == SEL_ITEM_FORMULA) {
                if (item.value >= n || static_cast<size_t>(item.value) >= byFormula.size())
                    inc.on = false; // judged out of order: every formula is judged each time
                else if (judged)
                    byFormula[static_cast<size_t>(item.value)].push_back(n);
            }
        }
        if (static_cast<size_t>(n) < formulas)
            watch.operandStart[static_cast<size_t>(n) + 1] = static_cast<int32_t>(watch.operands.size());
    }
    for (size_t n = 1; n < formulas; ++n)
        watch.operandStart[n + 1] = std::max(watch.operandStart[n + 1], watch.operandStart[n]);
    watch.slotFormula.assign(watch.operands.size(), 0);
    for (size_t n = 1; n < formulas; ++n) {
        for (int32_t k = watch.operandStart[n]; k < watch.operandStart[n + 1]; ++k)
            watch.slotFormula[static_cast<size_t>(k)] = static_cast<int32_t>(n);
    }
    const size_t nodes = conditions + formulas;
    watch.waitHead.assign(nodes, -1);
    watch.waitNext.assign(formulas, -1);
    watch.holdHead.assign(nodes, -1);
    watch.holdNext.assign(watch.operands.size(), -1);
    watch.holdPrev.assign(watch.operands.size(), -1);
    watch.seen.assign(formulas, 0);
    watch.disjunctionsOf.Assign(disjunctionsOf);
    watch.holdingOperands.assign(formulas, 0);
    inc.byCondition.Assign(byCondition);
    inc.byFormula.Assign(byFormula);
    inc.flat = inc.byFormula.items.empty();
    inc.outputsOf.Assign(outputsOf);
    SetUpDirect(s, conditions);
    inc.nodeLists.assign(nodes, SelIncremental::NodeLists{0, 0, 0, 0, 0, 0});
    for (size_t node = 0; node < nodes; ++node) {
        SelIncremental::NodeLists& l = inc.nodeLists[node];
        const SelLinks& users = node < conditions ? inc.byCondition : inc.byFormula;
        const size_t own = node < conditions ? node : node - conditions;
        l.usersFrom = users.start[own];
        l.usersTo = users.start[own + 1];
        l.disjunctionsFrom = watch.disjunctionsOf.start[node];
        l.disjunctionsTo = watch.disjunctionsOf.start[node + 1];
        if (node >= conditions) {
            l.outputsFrom = inc.outputsOf.start[own];
            l.outputsTo = inc.outputsOf.start[own + 1];
        }
    }
}

void selClearWild(SelScan* s) {
    if (!s->wildAny)
        return;
    for (int32_t c : s->wildConditions) {
        for (SelWildList& l : s->wild[static_cast<size_t>(c)].lists) {
            l.offsets.clear();
            l.state = 0;
        }
    }
    s->wildAny = false;
}

namespace {

// The lists are short (the conditions one record hits): compared in line, not through memcmp.
bool SameConditions(const std::vector<int32_t>& a, const std::vector<int32_t>& b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (a[i] != b[i])
            return false;
    }
    return true;
}

} // namespace

void selResetRecord(SelScan* s) {
    SelWork* w = s->work;
    // Only the counters the record set are non-zero: a record touches few of a thousand queries.
    for (int32_t c : s->setCounters)
        w->counters[static_cast<size_t>(c)] = SelCondCounter{0, 0};
    s->setCounters.clear();
    if (!s->incremental.on)
        std::fill(w->results.begin(), w->results.end(), 0U);
    const uint32_t whole = static_cast<uint32_t>(selKeywordMask(w->judge.wholeRecordFlags));
    s->recordMask = whole;
    if (whole != 0 && w->judge.wholeRecordPath > 0 &&
        static_cast<size_t>(w->judge.wholeRecordPath) < w->counters.size())
        selAddHit(s, w->judge.wholeRecordPath);
    s->levels.clear();
    s->tags.clear();
    s->pathState = s->objects->karama.root;
    s->openScopes = 0;
    if (s->value.built || s->value.parsed)
        s->value.Clear();
    s->fieldIndex = 0;
    selClearWild(s);
}

namespace {

// The passing on of changed hits and results through the judging table for one record: formulas
// judged by their stack are marked in the dirty bit set (judged later, lowest number first);
// watched conjunctions change at once, and every change of a result goes to its users and its
// outputs through `pending`.
class Propagation {
    SelWork& w_;
    SelIncremental& inc_;
    SelWatchedAnd& watch_;

public:
    explicit Propagation(SelScan* s)
        : w_(*s->work), inc_(s->incremental), watch_(inc_.watch), lowWord(inc_.dirty.size()) {}

    bool NodeHolds(int32_t node) const {
        const int32_t c = watch_.conditionCount;
        return node < c ? w_.counters[static_cast<size_t>(node)].hit >= 1
                        : w_.results[static_cast<size_t>(node - c)] != 0;
    }

    void Mark(int32_t f) {
        const size_t word = static_cast<size_t>(f) / 64;
        inc_.dirty[word] |= uint64_t{1} << (static_cast<size_t>(f) % 64);
        lowWord = std::min(lowWord, word);
        highWord = std::max(highWord, word);
    }

    // Condition c's hit word changed to `hit` since the previous record.
    void ConditionChanged(int32_t c, bool hit) {
        const SelIncremental::NodeLists& l = inc_.nodeLists[static_cast<size_t>(c)];
        for (int32_t k = l.usersFrom; k < l.usersTo; ++k)
            Mark(inc_.byCondition.items[static_cast<size_t>(k)]);
        Watchers(c, hit);
        Count(l, hit);
        PassOn();
    }

    // Formula n was judged again: its users learn of a new result.
    void Judged(int32_t n) {
        watch_.pending.push_back(n);
        PassOn();
    }

    // The watch lists of a run's first judged record (or a piece's), from the results of judging
    // every formula.
    void Prime() {
        SelWatchedAnd& a = watch_;
        std::fill(a.waitHead.begin(), a.waitHead.end(), -1);
        std::fill(a.holdHead.begin(), a.holdHead.end(), -1);
        a.pending.clear();
        std::fill(a.holdingOperands.begin(), a.holdingOperands.end(), 0);
        for (size_t node = 0; node + 1 < a.disjunctionsOf.start.size(); ++node) {
            if (NodeHolds(static_cast<int32_t>(node))) {
                for (int32_t g : a.disjunctionsOf.Of(node))
                    ++a.holdingOperands[static_cast<size_t>(g)];
            }
        }
        for (size_t n = 1; n < a.seen.size(); ++n) {
            a.seen[n] = w_.results[n] != 0 ? 1 : 0;
            if (a.watched[n] != 1)
                continue;
            const int32_t f = static_cast<int32_t>(n);
            if (w_.results[n] != 0) {
                ListHolder(f);
                continue;
            }
            const int32_t off = FalseOperand(f);
            Wait(f, off >= 0 ? off : a.operands[static_cast<size_t>(a.operandStart[n])]);
        }
    }

    size_t lowWord;
    size_t highWord = 0;

private:
    int32_t FalseOperand(int32_t f) const {
        const int32_t to = watch_.operandStart[static_cast<size_t>(f) + 1];
        for (int32_t k = watch_.operandStart[static_cast<size_t>(f)]; k < to; ++k) {
            const int32_t node = watch_.operands[static_cast<size_t>(k)];
            if (!NodeHolds(node))
                return node;
        }
        return -1;
    }

    void Wait(int32_t f, int32_t node) {
        watch_.waitNext[static_cast<size_t>(f)] = watch_.waitHead[static_cast<size_t>(node)];
        watch_.waitHead[static_cast<size_t>(node)] = f;
    }

    // Conjunction f holds: each of its slots goes in the list of its operand.
    void ListHolder(int32_t f) {
        SelWatchedAnd& a = watch_;
        const int32_t to = a.operandStart[static_cast<size_t>(f) + 1];
        for (int32_t k = a.operandStart[static_cast<size_t>(f)]; k < to; ++k) {
            int32_t& head = a.holdHead[static_cast<size_t>(a.operands[static_cast<size_t>(k)])];
            a.holdPrev[static_cast<size_t>(k)] = -1;
            a.holdNext[static_cast<size_t>(k)] = head;
            if (head >= 0)
                a.holdPrev[static_cast<size_t>(head)] = k;
            head = k;
        }
    }

    void UnlistHolder(int32_t f) {
        SelWatchedAnd& a = watch_;
        const int32_t to = a.operandStart[static_cast<size_t>(f) + 1];
        for (int32_t k = a.operandStart[static_cast<size_t>(f)]; k < to; ++k) {
            const int32_t prev = a.holdPrev[static_cast<size_t>(k)];
            const int32_t next = a.holdNext[static_cast<size_t>(k)];
            if (prev >= 0)
                a.holdNext[static_cast<size_t>(prev)] = next;
            else
                a.holdHead[static_cast<size_t>(a.operands[static_cast<size_t>(k)])] = next;
            if (next >= 0)
                a.holdPrev[static_cast<size_t>(next)] = prev;
        }
    }

    // Node `node` came to hold (holds) or fell: the conjunctions that wait on it wait on another
    // false operand or hold; those that held fall and wait on it.
    void Watchers(int32_t node, bool holds) {
        SelWatchedAnd& a = watch_;
        if (holds) {
            int32_t f = a.waitHead[static_cast<size_t>(node)];
            a.waitHead[static_cast<size_t>(node)] = -1;
            while (f >= 0) {
                const int32_t next = a.waitNext[static_cast<size_t>(f)];
                const int32_t off = FalseOperand(f);
                if (off >= 0) {
                    Wait(f, off);
                } else {
                    w_.results[static_cast<size_t>(f)] = 1;
                    ListHolder(f);
                    a.pending.push_back(f);
                }
                f = next;
            }
            return;
        }
        for (int32_t k = a.holdHead[static_cast<size_t>(node)]; k >= 0; k = a.holdHead[static_cast<size_t>(node)]) {
            const int32_t f = a.slotFormula[static_cast<size_t>(k)];
            w_.results[static_cast<size_t>(f)] = 0;
            UnlistHolder(f);
            Wait(f, node);
            a.pending.push_back(f);
        }
    }

    // Results that changed go to the formulas and outputs that use them; one that changed and
    // changed back before its turn goes nowhere.
    void PassOn() {
        SelWatchedAnd& a = watch_;
        while (!a.pending.empty()) {
            const int32_t n = a.pending.back();
            a.pending.pop_back();
            const uint8_t holds = w_.results[static_cast<size_t>(n)] != 0 ? 1 : 0;
            if (holds == a.seen[static_cast<size_t>(n)])
                continue;
            a.seen[static_cast<size_t>(n)] = holds;
            const int32_t node = a.conditionCount + n;
            const SelIncremental::NodeLists& l = inc_.nodeLists[static_cast<size_t>(node)];
            for (int32_t k = l.usersFrom; k < l.usersTo; ++k)
                Mark(inc_.byFormula.items[static_cast<size_t>(k)]);
            for (int32_t k = l.outputsFrom; k < l.outputsTo; ++k) {
                const int32_t o = inc_.outputsOf.items[static_cast<size_t>(k)];
                const uint64_t b = uint64_t{1} << (static_cast<size_t>(o) % 64);
                uint64_t& bits = inc_.activeBits[static_cast<size_t>(o) / 64];
                if ((holds != 0) != ((bits & b) != 0)) {
                    bits ^= b;
                    inc_.activeStale = true;
                }
            }
            Watchers(node, holds != 0);
            Count(l, holds != 0);
        }
    }

    // The node of lists `l` came to hold (holds) or fell: the disjunctions naming it count it.
    void Count(const SelIncremental::NodeLists& l, bool holds) {
        SelWatchedAnd& a = watch_;
        for (int32_t i = l.disjunctionsFrom; i < l.disjunctionsTo; ++i) {
            const int32_t g = a.disjunctionsOf.items[static_cast<size_t>(i)];
            int32_t& k = a.holdingOperands[static_cast<size_t>(g)];
            k += holds ? 1 : -1;
            const uint32_t result = k > 0 ? 1 : 0;
            if (result != w_.results[static_cast<size_t>(g)]) {
                w_.results[static_cast<size_t>(g)] = result;
                a.pending.push_back(g);
            }
        }
    }
};

} // namespace

namespace {

// The outputs one of whose conjunctions the record hits whole hold, and no others: the judging of
// a run whose every expression is a disjunction of conjunctions of conditions
// (SelIncremental::direct).
void JudgeDirectly(SelScan* s) {
    SelWork* w = s->work;
    SelIncremental& inc = s->incremental;
    for (int32_t o : inc.active)
        w->results[static_cast<size_t>(inc.outputRoots[static_cast<size_t>(o)])] = 0;
    inc.active.clear();
    // `touched` may still name a condition of a record reset without judging (whose counter is
    // clear again), and so name one twice.
    std::vector<int32_t>& held = inc.rootsHeld;
    for (int32_t c : s->touched) {
        if (w->counters[static_cast<size_t>(c)].hit < 1 || inc.listed[static_cast<size_t>(c)] != 0)
            continue;
        inc.listed[static_cast<size_t>(c)] = 1;
        if (inc.recordsToRekey > 0)
            ++inc.recordsHit[static_cast<size_t>(c)];
        for (int32_t k : inc.termsOfCondition.Of(static_cast<size_t>(c))) {
            const int32_t root = inc.termRoot[static_cast<size_t>(k)];
            if (inc.rootListed[static_cast<size_t>(root)] != 0)
                continue;
            bool holds = true;
            for (int32_t other : inc.termOthers.Of(static_cast<size_t>(k))) {
                if (w->counters[static_cast<size_t>(other)].hit < 1) {
                    holds = false;
                    break;
                }
            }
            if (!holds)
                continue;
            inc.rootListed[static_cast<size_t>(root)] = 1;
            w->results[static_cast<size_t>(root)] = 1;
            held.push_back(root);
        }
    }
    for (int32_t c : s->touched)
        inc.listed[static_cast<size_t>(c)] = 0;
    // Each output is listed once (it has one root), those of one root in order.
    for (int32_t root : held) {
        inc.rootListed[static_cast<size_t>(root)] = 0;
        const std::span<const int32_t> own = inc.outputsOf.Of(static_cast<size_t>(root));
        inc.active.insert(inc.active.end(), own.begin(), own.end());
    }
    if (held.size() > 1)
        std::sort(inc.active.begin(), inc.active.end());
    held.clear();
    inc.activeStale = false;
    inc.primed = true;
    s->touched.clear();
    if (inc.recordsToRekey > 0 && --inc.recordsToRekey == 0)
        Rekey(&inc);
}

} // namespace

int selJudgeRecord(SelScan* s) {
    SelWork* w = s->work;
    SelIncremental& inc = s->incremental;
    if (inc.direct) {
        JudgeDirectly(s);
        return 0;
    }
    if (!inc.on || !inc.primed) {
        if (selJudgeAll(&w->judge, w->counters.data(), w->results.data(), s->ctx) != 0)
            return QEVA_ERR_GENERAL;
        s->touchedBefore.clear();
        for (size_t c = 0; c < inc.previousHit.size() && inc.on; ++c) {
            inc.previousHit[c] = w->counters[c].hit >= 1 ? 1 : 0;
            if (inc.previousHit[c] != 0)
                s->touchedBefore.push_back(static_cast<int32_t>(c));
        }
        if (inc.on)
            Propagation(s).Prime();
        inc.primed = inc.on;
        inc.active.clear();
        std::fill(inc.activeBits.begin(), inc.activeBits.end(), 0);
        inc.activeStale = false;
        for (size_t i = 0; i < w->outputs.size() && inc.on; ++i) {
            if (w->results[static_cast<size_t>(w->outputs[i].root)] != 0) {
                inc.active.push_back(static_cast<int32_t>(i));
                inc.activeBits[i / 64] |= uint64_t{1} << (i % 64);
            }
        }
        s->touched.clear();
        return 0;
    }
    // A record that hits the very conditions the previous one hit (each listed once, by the
    // invariant below) changes no result, and the list stays as it is.
    if (SameConditions(s->touched, s->touchedBefore)) {
        s->touched.clear();
        return 0;
    }
    // Only a condition hit in this record or in the previous one can have changed. The formulas
    // to judge again by their stack are marked in a bit set and judged lowest number first: a
    // formula names only lower ones, so each is judged once, after every formula it names, and the
    // formulas it makes to be judged again lie ahead of the scan. A watched conjunction changes
    // while the change of one of its operands is passed on, which happens before the scan reaches
    // the conjunction's own number, so the formulas above it see its last result.
    Propagation p(s);
    std::vector<uint64_t>& dirty = inc.dirty;
    // The same pass lists the conditions hit now, each once, in the order of the two lists: the
    // next record's touchedBefore (judging below changes no hit word).
    std::vector<int32_t>& held = s->held;
    held.clear();
    for (const std::vector<int32_t>* list : {&s->touchedBefore, &s->touched}) {
        for (int32_t c : *list) {
            const uint8_t hit = w->counters[static_cast<size_t>(c)].hit >= 1 ? 1 : 0;
            if (hit != 0 && inc.listed[static_cast<size_t>(c)] == 0) {
                inc.listed[static_cast<size_t>(c)] = 1;
                held.push_back(c);
            }
            if (hit == inc.previousHit[static_cast<size_t>(c)])
                continue;
            inc.previousHit[static_cast<size_t>(c)] = hit;
            p.ConditionChanged(c, hit != 0);
        }
    }
    for (size_t word = p.lowWord; word <= p.highWord && word < dirty.size();) {
        if (dirty[word] == 0) {
            ++word;
            continue;
        }
        const int bit = __builtin_ctzll(dirty[word]);
        dirty[word] &= dirty[word] - 1;
        const int32_t n = static_cast<int32_t>(word * 64 + static_cast<size_t>(bit));
        if (selJudgeOne(&w->judge, n, w->counters.data(), w->results.data(), s->ctx) != 0) {
            for (int32_t c : held)
                inc.listed[static_cast<size_t>(c)] = 0;
            std::fill(dirty.begin(), dirty.end(), 0);
            return QEVA_ERR_GENERAL;
        }
        p.Judged(n);
    }
    // Invariant for the next record: touchedBefore lists every condition judged as hit (once),
    // and touched every condition hit since this judging.
    for (int32_t c : held)
        inc.listed[static_cast<size_t>(c)] = 0;
    s->touchedBefore.swap(held);
    s->touched.clear();
    return 0;
}

int selKrmRunPmm(SelScan* s, int32_t node) {
    selClearWild(s);
    for (const SelPathOutput* o = s->pathState->output; o != nullptr; o = o->next) {
        if (IsComparison(o) && PathOutputMatches(s, o)) {
            auto& lists = s->segments[static_cast<size_t>(o->conditionNumber)];
            if (!lists.empty())
                lists.back().push_back(s->recRel); // the parent's text pauses at this start tag
        }
    }
    s->levels.push_back(SelLevel{s->pathState, 0, 0});
    s->tags.push_back(node);
    for (int32_t c : s->objects->scopeConditions) {
        SelCondCounter& k = Counter(s, c);
        if (k.count > 0) {
            ++k.count;
            if (k.count == s->objects->scope[static_cast<size_t>(c)] + 1)
                selAddHit(s, c);
        }
    }
    if (node < 0 || node >= s->objects->karama.transitions)
        return qevaInternalErrMsg(s->ctx, kModule, __LINE__);
    s->pathState = s->pathState->next[node];
    SelLevel& level = s->levels.back();
    for (const SelPathOutput* o = s->pathState->output; o != nullptr; o = o->next) {
        if (!PathOutputMatches(s, o))
            continue;
        if (IsComparison(o)) {
            s->segments[static_cast<size_t>(o->conditionNumber)].push_back({Rel(s)});
            continue;
        }
        if (o->type == SEL_PATH_DEEP_END || o->type == SEL_PATH_ANY_END) {
            SelCondCounter& k = Counter(s, o->conditionNumber);
            if (k.count == 0) {
                ++s->openScopes;
                if (k.hit == 0)
                    s->setCounters.push_back(o->conditionNumber);
                k.count = 1;
            }
            const uint32_t m = static_cast<uint32_t>(o->keywordMask);
            if (m != 0 && s->recordMask != m) {
                const uint32_t before = s->recordMask;
                if (before == 0)
                    s->recordMask = m;
                else if (before == kPlainMask || before == kWordMask)
                    s->recordMask = kBothMasks;
                level.change ^= before ^ s->recordMask;
            }
        }
        if (o->type != SEL_PATH_ANY_END && o->type != SEL_PATH_KEPT) {
            selAddHit(s, o->conditionNumber);
            level.mask |= static_cast<uint32_t>(o->keywordMask);
        }
    }
    return 0;
}

int selKrmReturnPmm(SelScan* s) {
    selClearWild(s);
    for (const SelPathOutput* o = s->pathState->output; o != nullptr; o = o->next) {
        if (!PathOutputMatches(s, o))
            continue;
        if (IsComparison(o)) {
            auto& lists = s->segments[static_cast<size_t>(o->conditionNumber)];
            if (lists.empty())
                continue;
            lists.back().push_back(s->recRel);
            if (Counter(s, o->conditionNumber).hit == 0) {
                BuildElementValue(s, lists.back());
                if (Compare(s, o))
                    selAddHit(s, o->conditionNumber);
            }
            lists.pop_back();
            continue;
        }
        if (o->type == SEL_PATH_DEEP_END || o->type == SEL_PATH_ANY_END) {
            SelCondCounter& k = Counter(s, o->conditionNumber);
            if (k.count == 1) {
                --s->openScopes;
                k.count = 0;
            }
        } else if (o->type == SEL_PATH_KEPT) {
            int32_t f = o->conditionNumber > 0 && static_cast<size_t>(o->conditionNumber) < s->filterOf.size()
                            ? s->filterOf[static_cast<size_t>(o->conditionNumber)]
                            : -1;
            if (f < 0)
                return qevaInternalErrMsg(s->ctx, kModule, __LINE__);
            SelWork* w = s->work;
            if (selJudgeFilter(&w->judge, f, w->counters.data(), w->results.data(), s->ctx) != 0)
                return QEVA_ERR_GENERAL;
        }
    }
    // Scopes still open one level less deep (those closed above are at 0 now).
    for (int32_t c : s->objects->scopeConditions) {
        SelCondCounter& k = Counter(s, c);
        if (k.count > 0)
            --k.count;
    }
    s->value.Clear();
    const SelLevel level = s->levels.back();
    s->recordMask ^= level.change;
    s->pathState = level.parentState;
    s->levels.pop_back();
    s->tags.pop_back();
    for (const SelPathOutput* o = s->pathState->output; o != nullptr; o = o->next) {
        if (IsComparison(o) && PathOutputMatches(s, o)) {
            auto& lists = s->segments[static_cast<size_t>(o->conditionNumber)];
            if (!lists.empty())
                lists.back().push_back(Rel(s)); // the parent's text goes on behind this end tag
        }
    }
    return 0;
}

// ---- keyword counting ----

namespace {

// Words in bytes: maximal runs of characters that are not separator bytes.
int64_t CountWords(const SelScan* s, const char* p, int32_t n, int64_t limit) {
    int64_t words = 0;
    bool inWord = false;
    for (int32_t i = 0; i < n;) {
        int len = selGetCheckedCharLength(s->options->charCode, p + i, n - i);
        if (len < 1)
            len = 1;
        bool separator = len == 1 && s->options->separate.table[static_cast<unsigned char>(p[i])] == 1;
        if (!separator && !inWord) {
            ++words;
            if (limit >= 0 && words > limit)
                return words;
        }
        inWord = !separator;
        i += len;
    }
    return words;
}

// Gap judging between an earlier part's end and this part's end: 0 try an older offset, 1 holds,
// 2 stop, 3 stop (no older offset can hold either).
int JudgeGap(const SelScan* s, const SelInterval& iv, int32_t earlier, int32_t offset) {
    const int32_t gapBytes = offset - earlier;
    if (iv.minimum > gapBytes)
        return 0;
    const char* p = s->buf + s->recStart + earlier;
    const int64_t max = iv.maximum;
    if (iv.wordFlag != 0) {
        int32_t n = std::max(0, gapBytes - iv.partLength);
        int64_t words = CountWords(s, p, n, max);
        return max >= 0 && words > max ? 3 : 1;
    }
    const uint32_t limit = max < 0 ? 0xFFFFFFFEu
                                   : static_cast<uint32_t>(std::min<int64_t>(
                                         max + iv.partLength + std::max(0, iv.baseLength) + 1, 0x7FFFFFFF));
    int64_t count;
    if (iv.mode == 0) {
        count = static_cast<int64_t>(selCountCharacters(&s->skipCount, p, gapBytes, limit)) - iv.partLength;
    } else {
        int32_t n = std::max(0, gapBytes - iv.partLength);
        if (iv.mode == 2) {
            while (n > 0 && s->options->separate.table[static_cast<unsigned char>(*p)] == 1) {
                ++p;
                --n;
            }
        }
        const uint32_t counted = selCountCharacters(&s->separatorCount, p, n, limit);
        // A separator in the gap: the wildcard of a word term stays inside one word, and no
        // older offset can do better.
        if (counted == SEL_COUNT_PAUSE)
            return 3;
        count = static_cast<int64_t>(counted);
    }
    if (max >= 0 && count > max)
        return count - iv.baseLength > max ? 3 : 2;
    if (count < iv.minimum)
        return 0;
    return 1;
}

void HitInterval(SelScan* s, const SelOutput& out, int32_t offset, bool inCdata, bool (*pathOk)(SelScan*, int32_t)) {
    const int32_t c = out.number;
    SelWildLists& w = s->wild[static_cast<size_t>(c)];
    if (w.partCount == 0 || out.part < 1 || out.part > w.partCount || out.level < 0 || out.level >= w.levelCount)
        return;
    const size_t base = static_cast<size_t>(out.level) * static_cast<size_t>(w.partCount);
    SelWildList& here = w.lists[base + static_cast<size_t>(out.part) - 1];
    if (out.part == 1) {
        if (here.state != -1) {
            here.offsets.push_back(offset);
            s->wildAny = true;
        }
        return;
    }
    SelWildList& prev = w.lists[base + static_cast<size_t>(out.part) - 2];
    if (prev.state == -1 || prev.offsets.empty())
        return;
    if (prev.state == 0) {
        if (!pathOk(s, c)) {
            prev.state = -1;
            return;
        }
        prev.state = 1;
    }
    const SelInterval& iv = out.interval;
    const bool onlyOldest = iv.boundKind == 1 && iv.mode == 0;
    const int32_t newest = static_cast<int32_t>(prev.offsets.size()) - 1;
    for (int32_t i = onlyOldest ? 0 : newest; i >= 0; --i) {
        const int32_t earlier = prev.offsets[static_cast<size_t>(i)];
        if (offset == earlier && !(iv.mode == 2 && iv.partLength == 1))
            continue;
        int r = JudgeGap(s, iv, earlier, offset);
        if (r == 0)
            continue;
        if (r == 3 && i == newest)
            prev.offsets.clear();
        if (r != 1)
            break;
        if (out.part == w.partCount) {
            if (!(inCdata && out.endAnchored != 0))
                selAddHit(s, c);
        } else {
            here.offsets.push_back(offset);
            s->wildAny = true;
        }
        break;
    }
}

bool XmlPathOk(SelScan* s, int32_t c) {
    const std::vector<int32_t>* path = s->conditionPath[static_cast<size_t>(c)];
    return path != nullptr && selPathMatches(path->data(), static_cast<int32_t>(path->size()), s->tags.data(),
                                             static_cast<int32_t>(s->tags.size()));
}

bool CsvPathOk(SelScan* s, int32_t c) {
    const std::vector<int32_t>* path = s->conditionPath[static_cast<size_t>(c)];
    if (path == nullptr || path->empty())
        return false;
    const int32_t first = path->front();
    return first == SEL_NODE_DEEP || first == s->currentLabel;
}

} // namespace

void selHitKeyword(SelScan* s, const SelOutput& out, int32_t offset, bool inCdata, bool csv) {
    if (out.number <= 0 || static_cast<size_t>(out.number) >= s->work->counters.size())
        return;
    SelCondCounter& k = Counter(s, out.number);
    if (k.hit > 0)
        return; // the condition holds for this record already
    if (out.partCount == 0) {
        if (csv ? CsvPathOk(s, out.number) : XmlPathOk(s, out.number))
            selAddHit(s, out.number);
        return;
    }
    HitInterval(s, out, offset, inCdata, csv ? CsvPathOk : XmlPathOk);
}

// ---- XML keyword runs ----

namespace {

void PreSrhOutput(SelScan* s, const SelSigma& a) {
    for (int32_t o = a.states[a.start].output; o >= 0; o = a.outputs[static_cast<size_t>(o)].next) {
        const SelOutput& out = a.outputs[static_cast<size_t>(o)];
        if (out.kind == SEL_OUT_KEYWORD)
            selHitKeyword(s, out, Rel(s), s->xmlState == SEL_XML_CDATA, false);
    }
}

// One run over the text from the scan position: 0 stopped at '<' (scan position on it), 1 end of
// data, negative on a defect.
int KwdRunPmm(SelScan* s, const SelSigma& a) {
    const bool word = a.kind == SEL_SIGMA_WORD;
    PreSrhOutput(s, a);
    uint32_t st = a.start;
    const SelState* states = a.states.data();
    for (;;) {
        if (s->pos >= s->len) {
            int rc = selGetAnalyzeData(s);
            if (rc != 0)
                return rc;
        }
        const unsigned char b = static_cast<unsigned char>(s->buf[s->pos++]);
        st = states[st].next[b];
        for (int32_t o = states[st].output; o >= 0; o = a.outputs[static_cast<size_t>(o)].next) {
            const SelOutput& out = a.outputs[static_cast<size_t>(o)];
            const bool cdata = s->xmlState == SEL_XML_CDATA;
            switch (out.kind) {
            case SEL_OUT_KEYWORD:
                if (b != '<' || (out.endAnchored != 0) != cdata)
                    selHitKeyword(s, out, Rel(s), cdata, false);
                break;
            case SEL_OUT_FORBIDDEN:
                return selDefect(s, kXmlDefect, "control character");
            case SEL_OUT_SYNTAX:
                if (out.token == 12) {
                    if (!cdata)
                        return selDefect(s, kXmlDefect, "end of CDATA section");
                    s->xmlState = SEL_XML_CONTENT;
                    if (word)
                        st = a.start;
                } else if (out.token == 14 && !cdata) {
                    --s->pos;
                    return 0;
                }
                break;
            default:
                qevaAddErrTrace(s->ctx->errTrace,
                                "[ERR][%d],Invalid output, state, type = %p, %d\n    [ERR]Possibly caused by Program "
                                "BUG, Sorry . File[%s(%d)]\n",
                                -1, static_cast<const void*>(&out), out.kind, kModule, __LINE__);
                return qevaInternalErrMsg(s->ctx, kModule, __LINE__);
            }
        }
    }
}

uint32_t ContentMask(const SelScan* s) {
    if (s->levels.empty())
        return 0;
    // The whole-record mask keeps every element searched, as "$_" and "//" ask.
    if (s->pathState->output == nullptr && s->openScopes == 0 && s->recordMask == 0)
        return 0;
    return s->levels.back().mask | s->recordMask;
}

} // namespace

int selSearchKeyword(SelScan* s) {
    const uint32_t mask = ContentMask(s);
    if (mask == 0)
        return 0;
    const bool plain = (mask & kPlainMask) != 0;
    const bool word = (mask & kWordMask) != 0;
    const int32_t from = Rel(s);
    const int32_t state = s->xmlState;
    if (plain) {
        int rc = KwdRunPmm(s, s->objects->plain);
        if (rc != 0 || !word)
            return rc;
        s->pos = s->recStart + from;
        s->xmlState = state;
    }
    return KwdRunPmm(s, s->objects->word);
}

int selSearchKeywordNoData(SelScan* s) {
    const uint32_t mask = ContentMask(s);
    for (const SelSigma* a : {&s->objects->plain, &s->objects->word}) {
        if ((mask & (a == &s->objects->plain ? kPlainMask : kWordMask)) == 0)
            continue;
        PreSrhOutput(s, *a);
        const uint32_t st = a->states[a->start].next['<'];
        for (int32_t o = a->states[st].output; o >= 0; o = a->outputs[static_cast<size_t>(o)].next) {
            const SelOutput& out = a->outputs[static_cast<size_t>(o)];
            if (out.kind == SEL_OUT_KEYWORD && out.endAnchored != 0)
                selHitKeyword(s, out, Rel(s), false, false);
        }
    }
    return 0;
}
