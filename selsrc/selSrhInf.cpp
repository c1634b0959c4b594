/*
 * Turns the merged conditions of a judge table into what a run scans with: automata, path outputs,
 * comparison constants, part lists and offset heads. The XML and CSV builders share one walk over
 * the conditions and differ in the sink that takes each path or comparison output: the path
 * automaton or the label table. The keyword automata are initialised before the walk, which adds
 * keywords to them, and completed after it. The first nonzero code ends the build and leaves the
 * objects partly filled. Offset heads lie in the pool and label outputs point into the table, so
 * both must outlive the objects.
 */
#include "selsrc/selSrhInf.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "qevasrc/qevaBuf.h"
#include "qevasrc/qevaLibMsg.h"
#include "qevasrc/qevaReturnCode.h"
#include "selsrc/selKarama.h"
#include "selsrc/selReserv.h"

namespace {

constexpr const char* kModule = "..\\selsrc\\com\\selSrhInf";

// Hands rc back unchanged so that a caller can trace and return in one statement; a null ctx is
// accepted.
int Step(QevaMsgContext* ctx, const char* step, int rc, int line) {
    qevaAddErrTrace(ctx != nullptr ? ctx->errTrace : nullptr, "[ERR][%d],%s error. File[%s(%d)]\n", rc, step, kModule,
                    line);
    return rc;
}

SelPathOutput PathOutput(const SelCondition& path) {
    SelPathOutput o;
    o.type = SEL_PATH_PLAIN;
    o.conditionNumber = path.number;
    o.nodeCount = static_cast<int32_t>(path.nodes.size());
    // The output borrows the condition's node array, so the condition must stay in place and
    // unchanged while the output is in use.
    o.nodes = const_cast<int32_t*>(path.nodes.data());
    o.keywordMask = selKeywordMask(path.matchFlags);
    return o;
}

bool IsOrdering(int32_t op) {
    return op == SEL_OP_LT || op == SEL_OP_LE || op == SEL_OP_GT || op == SEL_OP_GE;
}

// The comparison output of a condition whose first item is a number, or whose operator orders.
bool ComparisonOutput(const SelCondition& cond, const SelCondition& path, const SelObjContext& c, SelSearchObjects& out,
                      SelPathOutput& o) {
    // Near conditions keep their data in cond.first and take the keyword route. The empty check
    // must come before front(), which is undefined on an empty list.
    if (cond.kind != SEL_REC_TERM || cond.term.items.empty())
        return false;
    const SelItem& first = cond.term.items.front();
    bool numeric = first.kind == SEL_REC_NUMBER;
    // Text with an operator outside the four ordering ones stays a keyword: $Result != 'F' stops
    // here, while $Size >= 3 goes on.
    if (!numeric && !IsOrdering(cond.opCode))
        return false;
    o = PathOutput(path);
    // The nodes come from the path, but the number must be the condition's own, so that a hit
    // counts for the comparison and not for the path.
    o.conditionNumber = cond.number;
    o.opCode = cond.opCode;
    o.keywordMask = 0;
    if (numeric) {
        SelNumConstant n = selCreateNumOutput(first.text);
        o.compareKind = n.signClass;
        out.constants.push_back(n.integer);
        // The pointer stays good because push_back on a deque leaves its existing strings in
        // place. A growing vector would move short strings, whose bytes lie inside the object, and
        // earlier outputs would dangle.
        o.constant[0] = out.constants.back().data();
        o.constantLength[0] = static_cast<int32_t>(n.integer.size());
        if (!n.fraction.empty()) {
            out.constants.push_back(n.fraction);
            o.constant[1] = out.constants.back().data();
            o.constantLength[1] = static_cast<int32_t>(n.fraction.size());
        }
    } else {
        o.compareKind = 4;
        out.constants.push_back(selChgEntCode(first.text, false, c));
        o.constant[0] = out.constants.back().data();
        o.constantLength[0] = static_cast<int32_t>(out.constants.back().size());
    }
    return true;
}

// Counts back from the last node and stops at the first other one: [r, ANY, ANY] gives 2, [ANY, r]
// gives 0.
int32_t TrailingAny(const SelCondition& path) {
    int32_t k = 0;
    for (auto it = path.nodes.rbegin(); it != path.nodes.rend() && *it == SEL_NODE_ANY; ++it)
        ++k;
    return k;
}

// Search objects of every merged condition; `pathSink` receives path and comparison outputs.
template <typename PathSink>
int Conditions(const SelJudgeTable& t, const SelObjContext& c, QevaMemReserv* pool, SelSearchObjects& out,
               QevaMsgContext* ctx, PathSink pathSink) {
    const std::vector<SelCondition>& all = t.merged.conditions;
    // With -1 the first flush finds nothing pending and returns at once, so no space is made for
    // path -1.
    int32_t pendingPath = -1;
    std::vector<SelWildKeyword> pending;
    // The extra slot lets a condition number index the list directly, up to and including
    // conditionTotal.
    out.scope.assign(static_cast<size_t>(t.conditionTotal) + 1, 0);
    for (const SelCondition& cond : all) {
        if (cond.kind == SEL_REC_PATH) {
            SelPathOutput o = PathOutput(cond);
            int rc = pathSink(o);
            if (rc != 0)
                return Step(ctx, "selCreatePath", rc, __LINE__);
            int32_t k = TrailingAny(cond);
            if (k >= 1) {
                out.scope[static_cast<size_t>(cond.number)] = k;
                out.scopeConditions.push_back(cond.number);
            }
            continue;
        }
        if (cond.kind != SEL_REC_TERM && cond.kind != SEL_REC_NEAR_CHARS && cond.kind != SEL_REC_NEAR_WORDS) {
            qevaAddErrTrace(ctx != nullptr ? ctx->errTrace : nullptr,
                            "[ERR][%d],stpSrhInf->iKind[%d] error,File[%s(%d)]\n", -1, cond.kind, kModule, __LINE__);
            return qevaInternalErrMsg(ctx, kModule, __LINE__);
        }
        int32_t pathIndex = cond.kind == SEL_REC_TERM ? cond.term.pathNumber : cond.first.pathNumber;
        // pathNumber serves as an index into the merged list, hence the range check before it is
        // used.
        if (pathIndex < 0 || pathIndex >= static_cast<int32_t>(all.size()))
            return qevaInternalErrMsg(ctx, kModule, __LINE__);
        const SelCondition& path = all[static_cast<size_t>(pathIndex)];
        SelPathOutput comparison;
        if (ComparisonOutput(cond, path, c, out, comparison)) {
            int rc = pathSink(comparison);
            if (rc != 0)
                return Step(ctx, "selCreateKwd", rc, __LINE__);
            continue;
        }
        SelPartList parts;
        int rc = selChgFormRst(cond, &parts, ctx, c);
        if (rc != 0)
            return Step(ctx, "selChgFormRst", rc, __LINE__);
        // Multi-part keywords gather while the path stays the same. The flush must come before
        // pendingPath changes, or they would be booked under the new path.
        if (pathIndex != pendingPath) {
            rc = selSetWildSpace(pool, pendingPath, &pending, &out, ctx);
            if (rc != 0)
                return Step(ctx, "selSetWildSpace", rc, __LINE__);
            pendingPath = pathIndex;
        }
        int32_t levels = 1;
        rc = selCreateStr(cond, parts, &out.plain, &out.word, c, ctx, &levels);
        if (rc != 0)
            return Step(ctx, "selCreateStr", rc, __LINE__);
        // The part count has to be read before parts is moved into partLists below. One-part
        // keywords get no offset heads.
        if (parts.parts.size() > 1) {
            SelWildKeyword k;
            k.conditionNumber = cond.number;
            k.partCount = static_cast<int32_t>(parts.parts.size());
            k.levelCount = levels;
            pending.push_back(k);
        }
        out.partLists.push_back(std::move(parts));
    }
    // The loop flushes only when the path changes, so keywords of the last path are still pending
    // here.
    int rc = selSetWildSpace(pool, pendingPath, &pending, &out, ctx);
    if (rc != 0)
        return Step(ctx, "selSetWildSpace", rc, __LINE__);
    return 0;
}

} // namespace

int selSetWildSpace(QevaMemReserv* pool, int32_t pathNumber, std::vector<SelWildKeyword>* pending,
                    SelSearchObjects* out, QevaMsgContext* ctx) {
    if (pending->empty())
        return 0;
    // A path can come back after another one was flushed; its keywords then join the existing
    // entry.
    auto space = std::find_if(out->wildSpace.begin(), out->wildSpace.end(),
                              [&](const SelWildSpace& w) { return w.pathNumber == pathNumber; });
    if (space == out->wildSpace.end()) {
        out->wildSpace.push_back(SelWildSpace{pathNumber, {}});
        // push_back may have reallocated the vector, so the iterator is taken afresh.
        space = out->wildSpace.end() - 1;
    }
    for (SelWildKeyword& k : *pending) {
        // The size is computed in 64 bits and checked before it is narrowed. For 'p.*q.*s' at one
        // level it is 3 * 1 = 3 heads of 12 bytes, 36 in all.
        const int64_t heads = static_cast<int64_t>(k.partCount) * k.levelCount;
        const int64_t bytes = heads * static_cast<int64_t>(sizeof(SelOffsetHead));
        void* p = bytes <= INT32_MAX ? selMemReserv(pool, static_cast<int32_t>(bytes)) : nullptr;
        if (p == nullptr) {
            qevaAddErrTrace(ctx != nullptr ? ctx->errTrace : nullptr, "[ERR][%d],selMemReserv error,File[%s(%d)]\n",
                            QEVA_ERR_MEMORY, kModule, __LINE__);
            // Keywords reserved before the failing one stay in the path's space; the failing one
            // and those after it are dropped.
            pending->clear();
            QevaLibLo_SetMessage(ctx, "03000", 1, qevaEngineName(ctx));
            return QEVA_ERR_MEMORY;
        }
        std::memset(p, 0, static_cast<size_t>(bytes));
        k.heads = static_cast<SelOffsetHead*>(p);
        space->keywords.push_back(k);
    }
    pending->clear();
    return 0;
}

int64_t selSearchObjectBytes(const SelSearchObjects* o) {
    // The path automaton, the labels and the offset heads are not in this sum.
    return selSigmaBytes(&o->tag) + selSigmaBytes(&o->plain) + selSigmaBytes(&o->word) + selSigmaBytes(&o->csv);
}

int32_t selKeywordMask(const uint8_t* matchFlags) {
    // The first flag sets the low byte and the second the high byte: {1, 0} gives 0x00FF, {1, 1}
    // gives 0xFFFF.
    return (matchFlags[0] != 0 ? 0x00FF : 0) | (matchFlags[1] != 0 ? 0xFF00 : 0);
}

int selXMLSrhInf(const SelJudgeTable* table, const SelObjContext& c, QevaMemReserv* pool, SelSearchObjects* out,
                 QevaMsgContext* ctx) {
    int rc = selMakeTagSigma(&out->tag, c.options->charCode, &table->dict, ctx);
    if (rc == 0)
        rc = selKwdInitializePmm(&out->plain, SEL_SIGMA_PLAIN, c.options, ctx);
    if (rc == 0)
        rc = selKwdInitializePmm(&out->word, SEL_SIGMA_WORD, c.options, ctx);
    if (rc == 0)
        rc = selKrmInitializePmm(&out->karama, table->dict.nextIndex, pool, ctx);
    if (rc != 0)
        return rc;
    rc =
        Conditions(*table, c, pool, *out, ctx, [&](SelPathOutput& o) { return selKrmMakeGoTo(&out->karama, &o, ctx); });
    if (rc != 0)
        return rc;
    for (const SelCondition& f : table->merged.filterPaths) {
        SelPathOutput o = PathOutput(f);
        // Marked as kept and without a keyword mask, a filter path still goes in through
        // selKrmMakeGoTo, so it has to precede the automaton's completion.
        o.type = SEL_PATH_KEPT;
        o.keywordMask = 0;
        rc = selKrmMakeGoTo(&out->karama, &o, ctx);
        if (rc != 0)
            return Step(ctx, "selCreateFilterPath", rc, __LINE__);
    }
    rc = selKwdCompletePmm(&out->plain, c.options, ctx);
    if (rc == 0)
        rc = selKwdCompletePmm(&out->word, c.options, ctx);
    if (rc == 0)
        rc = selKrmCompletePmm(&out->karama, ctx);
    return rc;
}

int selCSVSrhInf(const SelJudgeTable* table, const SelObjContext& c, QevaMemReserv* pool, SelSearchObjects* out,
                 QevaMsgContext* ctx) {
    int rc = selMakeCSVAutomaton(&out->csv, c.options->charCode, ctx);
    if (rc == 0)
        rc = selKwdInitializePmm(&out->plain, SEL_SIGMA_PLAIN, c.options, ctx);
    if (rc == 0)
        rc = selKwdInitializePmm(&out->word, SEL_SIGMA_WORD, c.options, ctx);
    if (rc != 0)
        return rc;
    // Dictionary indexes start at 1, so nextIndex entries cover them all plus entry 0: two labels
    // give nextIndex 3 and entries 0 to 2.
    out->labels.assign(static_cast<size_t>(table->dict.nextIndex), SelLabelMaster{});
    for (size_t i = 0; i < out->labels.size(); ++i)
        out->labels[i].label = static_cast<int32_t>(i);
    const int32_t wholeMask = selKeywordMask(table->wholeRecordFlags);
    rc = Conditions(*table, c, pool, *out, ctx, [&](SelPathOutput& o) {
        int32_t first = o.nodeCount > 0 ? o.nodes[0] : SEL_NODE_DEEP;
        // Negative nodes are not labels and share entry 0, the one for any column.
        size_t entry = first < 0 ? 0 : static_cast<size_t>(first);
        if (entry >= out->labels.size())
            return qevaInternalErrMsg(ctx, kModule, __LINE__);
        SelLabelMaster& m = out->labels[entry];
        // Masks of all outputs on a label are joined. The whole-record mask is added only for
        // outputs without a comparison kind, as a comparison by itself needs no keyword search.
        m.keywordMask |= o.keywordMask | (o.compareKind == 0 ? wholeMask : 0);
        m.outputs.push_back(o);
        return 0;
    });
    if (rc != 0)
        return rc;
    rc = selKwdCompletePmm(&out->plain, c.options, ctx);
    if (rc == 0)
        rc = selKwdCompletePmm(&out->word, c.options, ctx);
    return rc;
}
