/*
 * Builds an Aho-Corasick automaton whose alphabet is node indexes and whose entries are XML paths.
 * Initialization makes the root, each entered path adds states for its last named run and hangs a
 * record on the state where that run ends, and completion then links failure states breadth first.
 * Completion has to follow the last path, because it fills the null transitions by which entering
 * a path recognises a missing state. A pool shortage stops the step under way and leaves what was
 * built so far in place.
 */
#include "selsrc/selKarama.h"

#include <cstring>
#include <vector>

#include "qevasrc/qevaBuf.h"
#include "qevasrc/qevaLibMsg.h"
#include "qevasrc/qevaReturnCode.h"
#include "selsrc/selReserv.h"

namespace {

constexpr const char* kModule = "..\\selsrc\\com\\selKarama";

int PoolShort(QevaMsgContext* ctx, const char* what, int line) {
    qevaAddErrTrace(ctx != nullptr ? ctx->errTrace : nullptr, "[ERR][%d],%s. File[%s(%d)]\n", QEVA_ERR_MEMORY, what,
                    kModule, line);
    QevaLibLo_SetMessage(ctx, "03000", 1, qevaEngineName(ctx));
    return QEVA_ERR_MEMORY;
}

SelKrmState* NewState(SelKarama* k) {
    auto* s = static_cast<SelKrmState*>(selMemReserv(k->pool, static_cast<int32_t>(sizeof(SelKrmState))));
    if (s == nullptr) return nullptr;
    size_t bytes = sizeof(SelKrmState*) * static_cast<size_t>(k->transitions);
    // With zero transitions the request is raised to one byte, so the pool is not asked for an
    // empty block.
    s->next = static_cast<SelKrmState**>(selMemReserv(k->pool, static_cast<int32_t>(bytes > 0 ? bytes : 1)));
    if (s->next == nullptr) return nullptr;
    std::memset(s->next, 0, bytes);
    s->fail = nullptr;
    s->output = nullptr;
    ++k->stateCount;
    return s;
}

void* CopyBytes(SelKarama* k, const void* from, size_t bytes) {
    if (bytes == 0 || from == nullptr) return nullptr;
    void* to = selMemReserv(k->pool, static_cast<int32_t>(bytes));
    if (to != nullptr) std::memcpy(to, from, bytes);
    return to;
}

// A copy with its own node array and constant bytes; nullptr when the pool is short.
SelPathOutput* CopyOutput(SelKarama* k, const SelPathOutput& from, bool& failed) {
    auto* c = static_cast<SelPathOutput*>(selMemReserv(k->pool, static_cast<int32_t>(sizeof(SelPathOutput))));
    if (c == nullptr) {
        failed = true;
        return nullptr;
    }
    *c = from;
    c->next = nullptr;
    c->nodes = static_cast<int32_t*>(CopyBytes(k, from.nodes, sizeof(int32_t) * static_cast<size_t>(from.nodeCount)));
    // CopyBytes returns null for an empty source as well as for a shortage, so null counts as
    // failure only where the source had something to copy.
    failed = from.nodeCount > 0 && from.nodes != nullptr && c->nodes == nullptr;
    for (int i = 0; i < 2; ++i) {
        c->constant[i] = static_cast<char*>(CopyBytes(k, from.constant[i], static_cast<size_t>(from.constantLength[i])));
        failed |= from.constantLength[i] > 0 && from.constant[i] != nullptr && c->constant[i] == nullptr;
    }
    return failed ? nullptr : c;
}

// Equal records do not stand before each other, so an insertion puts a newcomer after its equals.
// Type decides first: (2,9) stands before (4,1).
bool Before(const SelPathOutput& a, const SelPathOutput& b) {
    return a.type < b.type || (a.type == b.type && a.conditionNumber < b.conditionNumber);
}

}  // namespace

int selKrmInitializePmm(SelKarama* k, int32_t transitions, QevaMemReserv* pool, QevaMsgContext* ctx) {
    k->stateCount = 0;
    k->transitions = transitions;
    k->pool = pool;
    k->root = NewState(k);
    return k->root == nullptr ? PoolShort(ctx, "selMemReserv error", __LINE__) : 0;
}

int selKrmMakeGoTo(SelKarama* k, SelPathOutput* path, QevaMsgContext* ctx) {
    const int32_t count = path->nodeCount;
    const int32_t* n = path->nodes;
    // Trailing wildcards are counted first, then start moves back over the named steps before
    // them. For {1, -1, 2} trailing is 0 and start is 2, so only node 2 is entered; for {1, 2, -1}
    // trailing is 1 and start is 0.
    int32_t trailing = 0;
    while (trailing < count && n[count - 1 - trailing] < 0) ++trailing;
    int32_t start = count - trailing;
    while (start > 0 && n[start - 1] >= 0) --start;
    if (start > 0) {
        path->endNoWildcard = 0;  // a wildcard stands before the entered run
    } else {
        path->endNoWildcard = count > 0 && n[count - 1] == SEL_NODE_ANY ? 0 : 1;
    }
    SelKrmState* state = k->root;
    int32_t pos = start;
    for (; pos < count && n[pos] >= 0; ++pos) {
        if (n[pos] >= k->transitions) return qevaInternalErrMsg(ctx, kModule, __LINE__);
        // The reference names the parent's slot, so assigning the new state also links it into the
        // tree.
        SelKrmState*& next = state->next[n[pos]];
        if (next == nullptr) {
            next = NewState(k);
            if (next == nullptr) return PoolShort(ctx, "Karama make error", __LINE__);
        }
        state = next;
    }
    int32_t lowered = count;
    if (pos < count) {
        if (n[pos] == SEL_NODE_DEEP) {
            if (path->type != SEL_PATH_KEPT) path->type = SEL_PATH_DEEP_END;
            lowered = count - 1;
        } else {
            if (path->type != SEL_PATH_KEPT) path->type = SEL_PATH_ANY_END;
            lowered = count - trailing;
        }
    } else if (path->type != SEL_PATH_KEPT) {
        path->type = SEL_PATH_PLAIN;
    }
    // The comparison constant belongs to paths whose entered run reaches the path's end.
    if (pos != count) {
        path->opCode = 0;
        path->constantLength[0] = path->constantLength[1] = 0;
        path->constant[0] = path->constant[1] = nullptr;
    }
    path->nodeCount = lowered;
    // A path without a named run, such as a lone "//", is still at the root here and returns 0
    // without a record.
    if (lowered != 0 && state != k->root) {
        SelPathOutput single = *path;
        single.next = nullptr;
        return selKrmAddOutput(k, state, &single, ctx);
    }
    return 0;
}

int selKrmAddOutput(SelKarama* k, SelKrmState* state, const SelPathOutput* list, QevaMsgContext* ctx) {
    for (const SelPathOutput* r = list; r != nullptr; r = r->next) {
        bool failed = false;
        SelPathOutput* copy = CopyOutput(k, *r, failed);
        if (copy == nullptr) return PoolShort(ctx, "selMemReserv error", __LINE__);
        SelPathOutput** at = &state->output;
        while (*at != nullptr && !Before(*copy, **at)) at = &(*at)->next;
        copy->next = *at;
        *at = copy;
    }
    return 0;
}

int selKrmCompletePmm(SelKarama* k, QevaMsgContext* ctx) {
    std::vector<SelKrmState*> queue;
    queue.reserve(static_cast<size_t>(k->stateCount));
    SelKrmState* root = k->root;
    for (int32_t i = 0; i < k->transitions; ++i) {
        if (root->next[i] == nullptr) {
            root->next[i] = root;
        } else {
            root->next[i]->fail = root;
            queue.push_back(root->next[i]);
        }
    }
    // Breadth-first order matters: a failure state is nearer the root than its state, so its
    // transitions and merged outputs are finished before they are read here.
    for (size_t head = 0; head < queue.size(); ++head) {
        SelKrmState* s = queue[head];
        for (int32_t i = 0; i < k->transitions; ++i) {
            SelKrmState* child = s->next[i];
            if (child == nullptr) {
                s->next[i] = s->fail->next[i];  // the failure state is complete already
                continue;
            }
            // With "/a/b/c" and "/b/c" entered, the state a/b fails to b, so the state a/b/c fails
            // to b/c and takes over its record. One list is enough, because b/c has already merged
            // the outputs of its own failure state.
            child->fail = s->fail->next[i];
            if (child->fail->output != nullptr) {
                int rc = selKrmAddOutput(k, child, child->fail->output, ctx);
                if (rc != 0) return rc;
            }
            queue.push_back(child);
        }
    }
    return 0;
}
