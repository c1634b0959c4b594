/*
 * Builds the judging table of a run by appending the conditions and formulas of each query in the
 * list to one SelQueryLogic. Within a query, paths are placed before the terms that name them,
 * terms are pointed at those places, and formula items are rewritten last, when the new condition
 * numbers are known. One Sharing object and one running formula offset pass from query to query,
 * so a later expression can find what an earlier one stored. Failures inside the merge travel as
 * exceptions to the entry function, which empties the table and returns a code.
 */
#include "selsrc/selIntegrateLogic.h"

#include <atomic>
#include <cerrno>
#include <map>
#include <new>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "qevasrc/qevaBuf.h"
#include "qevasrc/qevaLibMsg.h"
#include "qevasrc/qevaReturnCode.h"

namespace {

constexpr const char* kModule = "..\\selsrc\\com\\selIntegrateLogic";
constexpr int32_t kDeepNode = -1;
constexpr int32_t kAnyNode = -2;

// The merge reads this once, before the first query, so a change in the middle of a merge cannot
// leave one table half shared.
std::atomic<bool> g_judgePlainly{false};

struct MergeFailure {
    int code;
};

// Reports first and throws afterwards, so the catch in selIntegrateLogicFormula only has to empty
// the table and hand back the code.
[[noreturn]] void Internal(QevaMsgContext* ctx, const char* why, int line) {
    qevaAddErrTrace(ctx != nullptr ? ctx->errTrace : nullptr, "[ERR][%d],%s,File[%s(%d)]\n", -1, why, kModule, line);
    qevaInternalErrMsg(ctx, kModule, line);
    throw MergeFailure{QEVA_ERR_GENERAL};
}

// An empty step becomes -1 and "*" becomes -2; another step becomes its index in the dictionary.
// The steps "", "a", "*" give {-1, index of a, -2}, so equal paths in different queries get equal
// node lists.
void ToNodes(SelTagDict& dict, SelCondition& path) {
    path.nodes.clear();
    for (const std::string& step : path.steps) {
        if (step.empty()) path.nodes.push_back(kDeepNode);
        else if (step == "*") path.nodes.push_back(kAnyNode);
        else path.nodes.push_back(selSetTagList(&dict, step));
    }
}

// What the merge shares between expressions. Paths outside filters with the same steps are one
// condition, found by their steps (a thousand expressions would otherwise compare every path with
// every condition before them). Keyword terms and formulas written alike are judged once too: a
// term with the same items on the same merged path hits the same records, and a formula with the
// same items over the same operands has the same result. The later copies keep their numbers (the
// tables keep their sizes) but nothing names them: their users name the first copy. Terms and
// formulas are not shared when any expression has a filter, whose judging per element clears the
// hit words of its own conditions.
struct Sharing {
    // The key is the node list from ToNodes. The value stays valid while the merge runs because
    // conditions are only appended, never moved to another place.
    std::map<std::vector<int32_t>, size_t> paths; // steps -> place of the path in the merged conditions
    bool on = false;
    std::unordered_map<std::string, int32_t> terms;    // signature -> merged condition number
    std::unordered_map<std::string, int32_t> formulas; // items -> merged formula number
    std::vector<int32_t> formulaOf;                    // merged formula number -> the copy judged
};

// The length goes in front so that neighbouring texts cannot run together: without it "ab" and "c"
// would give the same key as "a" and "bc".
void AppendText(std::string& key, std::string_view text) {
    const uint32_t n = static_cast<uint32_t>(text.size());
    key.append(reinterpret_cast<const char*>(&n), sizeof n);
    key.append(text);
}

void AppendNumber(std::string& key, int32_t v) {
    key.append(reinterpret_cast<const char*>(&v), sizeof v);
}

// Everything of a keyword term that its matching reads, its merged path included.
std::string TermSignature(const SelCondition& c) {
    std::string key;
    AppendNumber(key, c.kind);
    AppendNumber(key, c.opCode);
    AppendNumber(key, c.nested);
    AppendNumber(key, c.term.wordFlag);
    // The path number must already be the merged place set by retarget; the number local to a
    // query would make different paths look alike.
    AppendNumber(key, c.term.pathNumber);
    AppendNumber(key, c.term.endWord);
    AppendNumber(key, static_cast<int32_t>(c.term.items.size()));
    // item.number is left out of the key because retarget has just set it to the new number of
    // this copy, and with it no two terms would ever match.
    for (const SelItem& item : c.term.items) {
        AppendNumber(key, item.kind);
        AppendNumber(key, item.opCode);
        AppendText(key, item.text);
        AppendNumber(key, item.low);
        AppendNumber(key, item.high);
        AppendText(key, item.lowChar);
        AppendText(key, item.highChar);
        AppendNumber(key, static_cast<int32_t>(item.alternatives.size()));
        for (const std::string& a : item.alternatives)
            AppendText(key, a);
    }
    return key;
}

// Needs items that already carry merged numbers. Each item adds a fixed five bytes, one for the
// kind and four for the value, so no count or separator is needed.
std::string FormulaSignature(uint8_t kind, const SelFormula& f) {
    std::string key(1, static_cast<char>(kind));
    for (const SelFormulaItem& item : f.items) {
        key.push_back(static_cast<char>(item.kind));
        AppendNumber(key, item.value);
    }
    return key;
}

// A path must come before the terms that use it, and a referenced expression must have been merged
// in an earlier call, since its mergedRoot is read here.
void MergeQuery(SelQuerySet* set, SelQuery& query, SelJudgeTable& t, int32_t& offset, Sharing& sharing,
                QevaMsgContext* ctx) {
    SelQueryLogic& m = t.merged;
    const SelQueryLogic& q = query.logic;
    // Indexed by the query's own condition numbers: map gives the merged number (0 while unseen),
    // position the place of a path in the merged conditions (-1 when the number is not a path seen
    // so far).
    std::vector<int32_t> map(static_cast<size_t>(q.conditionCounter) + 1, 0);
    std::vector<int32_t> position(static_cast<size_t>(q.conditionCounter) + 1, -1);
    // Records per condition number: a term folded from several records is not shared.
    std::vector<int32_t> records(static_cast<size_t>(q.conditionCounter) + 1, 0);
    for (const SelCondition& c : q.conditions) {
        if (c.kind != SEL_REC_PATH && c.number > 0 && c.number <= q.conditionCounter)
            ++records[static_cast<size_t>(c.number)];
    }
    auto nextNumber = [&]() {
        if (m.conditionCounter == INT32_MAX) Internal(ctx, "A logic formulas exceeded restriction", __LINE__);
        return ++m.conditionCounter;
    };
    for (const SelCondition& c : q.conditions) {
        if (c.kind == SEL_REC_PATH) {
            SelCondition copy = c;
            ToNodes(t.dict, copy);
            bool whole = copy.nodes.size() == 1 && copy.nodes[0] == kDeepNode;
            // A path inside a filter keeps a condition of its own, because judging the filter
            // clears the hit words of its conditions after each element.
            if (copy.nested == 0) {
                const auto found = sharing.paths.find(copy.nodes);
                if (found != sharing.paths.end()) {
                    const size_t i = found->second;
                    SelCondition& e = m.conditions[i];
                    // The one shared path now serves the terms of both expressions, so it needs
                    // the flags of both.
                    for (int k = 0; k < 4; ++k)
                        e.matchFlags[k] |= copy.matchFlags[k];
                    if (whole) {
                        t.wholeRecordFlags[0] |= copy.matchFlags[0];
                        t.wholeRecordFlags[1] |= copy.matchFlags[1];
                    }
                    map[static_cast<size_t>(c.number)] = e.number;
                    position[static_cast<size_t>(c.number)] = static_cast<int32_t>(i);
                    continue;
                }
                // Entered before the push_back below, so size() is still the index the path is
                // about to get.
                sharing.paths.emplace(copy.nodes, m.conditions.size());
            }
            copy.number = nextNumber();
            map[static_cast<size_t>(c.number)] = copy.number;
            position[static_cast<size_t>(c.number)] = static_cast<int32_t>(m.conditions.size());
            if (whole) {
                t.wholeRecordFlags[0] |= copy.matchFlags[0];
                t.wholeRecordFlags[1] |= copy.matchFlags[1];
                t.wholeRecordPath = copy.number;
            }
            m.conditions.push_back(std::move(copy));
            continue;
        }
        SelCondition copy = c;
        // Terms folded into one condition by the parser share their merged number too.
        int32_t& mapped = map[static_cast<size_t>(c.number)];
        const bool folded = mapped != 0;
        copy.number = folded ? mapped : nextNumber();
        mapped = copy.number;
        // Changes pathNumber from the query's condition number to a place in m.conditions, not to
        // a merged number. The two drift apart: a shared term uses up a number without adding an
        // entry, and a folded one adds an entry without using a number.
        auto retarget = [&](SelTerm& term) {
            int32_t pos = position[static_cast<size_t>(term.pathNumber)];
            if (pos < 0) Internal(ctx, "Unknown path of a term", __LINE__);
            term.pathNumber = pos;
            for (SelItem& item : term.items) {
                item.number = copy.number;
                item.opCode = copy.opCode;
            }
        };
        if (copy.kind == SEL_REC_TERM) {
            retarget(copy.term);
            // The record count is tested as well as folded, since the first record of a folded
            // group does not yet look folded.
            if (sharing.on && !folded && records[static_cast<size_t>(c.number)] == 1) {
                auto [at, added] = sharing.terms.try_emplace(TermSignature(copy), copy.number);
                if (!added) {
                    // mapped refers into map, so the formulas of this query will name the first
                    // copy. The number taken above stays used.
                    mapped = at->second;
                    continue;
                }
            }
        } else if (copy.kind == SEL_REC_NEAR_CHARS || copy.kind == SEL_REC_NEAR_WORDS) {
            retarget(copy.first);
            retarget(copy.second);
        } else {
            Internal(ctx, "Unknown record kind", __LINE__);
        }
        m.conditions.push_back(std::move(copy));
    }
    for (const SelCondition& f : q.filterPaths) {
        SelCondition copy = f;
        ToNodes(t.dict, copy);
        // The number of a filter path is a formula number, so it moves by the formula offset and
        // is not looked up in map.
        copy.number += offset;
        m.filterPaths.push_back(std::move(copy));
    }
    for (size_t n = 0; n < q.formulas.size(); ++n) {
        SelFormula copy = q.formulas[n];
        for (SelFormulaItem& item : copy.items) {
            if (item.kind == SEL_ITEM_CONDITION && item.value > 0) {
                item.value = map[static_cast<size_t>(item.value)];
            } else if (item.kind == SEL_ITEM_FORMULA && item.value > 0) {
                item.value += offset;
                // An operand without an entry in formulaOf yet keeps its shifted number.
                if (static_cast<size_t>(item.value) < sharing.formulaOf.size())
                    item.value = sharing.formulaOf[static_cast<size_t>(item.value)];
            } else if (item.kind == SEL_ITEM_FORMULA && item.value < 0) {
                // Negative values count slots from 1, so -3 reads slots[2]. A root of 0 means that
                // expression has not been merged in this run.
                const SelQuery* ref = set->slots[-item.value - 1];
                if (ref == nullptr || ref->mergedRoot == 0) Internal(ctx, "Unknown referenced expression", __LINE__);
                item.value = ref->mergedRoot;
            }
        }
        const int32_t number = offset + static_cast<int32_t>(n) + 1;
        int32_t judged = number;
        // try_emplace keeps the first number: if formula 4 repeats formula 1, judged is 1. The
        // copy is still stored below, because formula n must stay at index n-1.
        if (sharing.on)
            judged = sharing.formulas.try_emplace(FormulaSignature(q.formulaKinds[n], copy), number).first->second;
        sharing.formulaOf.resize(static_cast<size_t>(number) + 1, 0);
        sharing.formulaOf[static_cast<size_t>(number)] = judged;
        m.formulas.push_back(std::move(copy));
        m.formulaKinds.push_back(q.formulaKinds[n]);
    }
    offset += static_cast<int32_t>(q.formulas.size());
    // The last formula of a query is its root. If no formula has been merged so far, formulaOf is
    // empty and the root stays 0.
    query.mergedRoot = static_cast<size_t>(offset) < sharing.formulaOf.size()
                           ? sharing.formulaOf[static_cast<size_t>(offset)]
                           : offset;
    t.memorySum += q.memory;
}

}  // namespace

int selIntegrateLogicFormula(SelQuerySet* set, SelJudgeTable* table, QevaMsgContext* ctx) {
    selFreeJudgeTable(table);
    // Roots left from an earlier run would let a reference to a query not yet merged pass the
    // check in MergeQuery.
    for (SelQuery* q = set->first; q != nullptr; q = q->next) q->mergedRoot = 0;
    try {
        int32_t offset = 0;
        Sharing sharing;
        sharing.on = !selJudgingPlainly();
        for (SelQuery* q = set->first; q != nullptr; q = q->next) {
            // One filter turns sharing off for the whole set. This is settled before the first
            // merge, since terms already shared could not be separated again.
            if (!q->logic.filterPaths.empty())
                sharing.on = false;
        }
        for (SelQuery* q = set->first; q != nullptr; q = q->next) {
            MergeQuery(set, *q, *table, offset, sharing, ctx);
        }
        table->merged.formulaCounter = offset;
        table->formulaTotal = offset;
        table->conditionTotal = table->merged.conditionCounter;
        table->arraySize = table->formulaTotal > table->conditionTotal ? table->formulaTotal : table->conditionTotal;
        return 0;
    } catch (const MergeFailure& failure) {
        selFreeJudgeTable(table);
        return failure.code;
    } catch (const std::bad_alloc&) {
        selFreeJudgeTable(table);
        return qevaMemoryShortMsg(ctx, "malloc", ENOMEM, kModule, __LINE__);
    }
}

void selFreeJudgeTable(SelJudgeTable* table) {
    *table = SelJudgeTable{};
}

void selJudgePlainly(bool plain) {
    g_judgePlainly.store(plain);
}

bool selJudgingPlainly() {
    return g_judgePlainly.load();
}
