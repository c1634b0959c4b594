#include "selsrc/selIntegrateLogic.h"

#include <cerrno>
#include <new>

#include "qevasrc/qevaBuf.h"
#include "qevasrc/qevaLibMsg.h"
#include "qevasrc/qevaReturnCode.h"

namespace {

constexpr const char* kModule = "..\\selsrc\\com\\selIntegrateLogic";
constexpr int32_t kDeepNode = -1;
constexpr int32_t kAnyNode = -2;

struct MergeFailure {
    int code;
};

[[noreturn]] void Internal(QevaMsgContext* ctx, const char* why, int line) {
    qevaAddErrTrace(ctx != nullptr ? ctx->errTrace : nullptr, "[ERR][%d],%s,File[%s(%d)]\n", -1, why, kModule, line);
    qevaInternalErrMsg(ctx, kModule, line);
    throw MergeFailure{QEVA_ERR_GENERAL};
}

void ToNodes(SelTagDict& dict, SelCondition& path) {
    path.nodes.clear();
    for (const std::string& step : path.steps) {
        if (step.empty()) path.nodes.push_back(kDeepNode);
        else if (step == "*") path.nodes.push_back(kAnyNode);
        else path.nodes.push_back(selSetTagList(&dict, step));
    }
}

void MergeQuery(SelQuerySet* set, SelQuery& query, SelJudgeTable& t, int32_t& offset, QevaMsgContext* ctx) {
    SelQueryLogic& m = t.merged;
    const SelQueryLogic& q = query.logic;
    std::vector<int32_t> map(static_cast<size_t>(q.conditionCounter) + 1, 0);
    std::vector<int32_t> position(static_cast<size_t>(q.conditionCounter) + 1, -1);
    auto nextNumber = [&]() {
        if (m.conditionCounter == INT32_MAX) Internal(ctx, "A logic formulas exceeded restriction", __LINE__);
        return ++m.conditionCounter;
    };
    for (const SelCondition& c : q.conditions) {
        if (c.kind == SEL_REC_PATH) {
            SelCondition copy = c;
            ToNodes(t.dict, copy);
            bool whole = copy.nodes.size() == 1 && copy.nodes[0] == kDeepNode;
            if (copy.nested == 0) {
                bool shared = false;
                for (size_t i = 0; i < m.conditions.size(); ++i) {
                    SelCondition& e = m.conditions[i];
                    if (e.kind == SEL_REC_PATH && e.nested == 0 && e.nodes == copy.nodes) {
                        for (int k = 0; k < 4; ++k) e.matchFlags[k] |= copy.matchFlags[k];
                        if (whole) {
                            t.wholeRecordFlags[0] |= copy.matchFlags[0];
                            t.wholeRecordFlags[1] |= copy.matchFlags[1];
                        }
                        map[static_cast<size_t>(c.number)] = e.number;
                        position[static_cast<size_t>(c.number)] = static_cast<int32_t>(i);
                        shared = true;
                        break;
                    }
                }
                if (shared) continue;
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
        copy.number = mapped != 0 ? mapped : nextNumber();
        mapped = copy.number;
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
            } else if (item.kind == SEL_ITEM_FORMULA && item.value < 0) {
                const SelQuery* ref = set->slots[-item.value - 1];
                if (ref == nullptr || ref->mergedRoot == 0) Internal(ctx, "Unknown referenced expression", __LINE__);
                item.value = ref->mergedRoot;
            }
        }
        m.formulas.push_back(std::move(copy));
        m.formulaKinds.push_back(q.formulaKinds[n]);
    }
    offset += static_cast<int32_t>(q.formulas.size());
    query.mergedRoot = offset;
    t.memorySum += q.memory;
}

}  // namespace

int selIntegrateLogicFormula(SelQuerySet* set, SelJudgeTable* table, QevaMsgContext* ctx) {
    selFreeJudgeTable(table);
    for (SelQuery* q = set->first; q != nullptr; q = q->next) q->mergedRoot = 0;
    try {
        int32_t offset = 0;
        for (SelQuery* q = set->first; q != nullptr; q = q->next) {
            MergeQuery(set, *q, *table, offset, ctx);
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
