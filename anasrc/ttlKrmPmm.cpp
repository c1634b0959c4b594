// The path automaton (see ttlKrmPmm.h).
#include "anasrc/ttlKrmPmm.h"

#include <cstring>
#include <vector>

#include "qevasrc/qevaMemReserv.h"
#include "anasrc/ttlExprTrace.h"

namespace {

// Builds a trie of the paths' tag numbers, then fills the missing transitions from shallower
// states, so that following one element costs one table look-up and no walk along failure
// pointers. The trie has to be whole before completion starts, because until then a null
// transition is the sign of a missing child. States, tables and outputs all lie in the caller's
// pool, so a build that fails returns without releasing anything itself.
constexpr const char* kModule = "..\\anasrc\\com\\ttlKrmPmm";

// The zero fill is what makes a new transition table read as "no children" and a new state as
// having no outputs.
void* Piece(QevaMemReserv** pool, size_t bytes, QevaMsgContext* ctx) {
    void* p = ttlMemReserv(pool, static_cast<int32_t>(bytes), ctx);
    if (p == nullptr)
        ttlExprTrace(ctx, kModule, QEVA_ERR_MEMORY, "ttlMemReserv error", __LINE__);
    else
        std::memset(p, 0, bytes);
    return p;
}

KrmState* NewState(KrmAutomaton* a, QevaMemReserv** pool, QevaMsgContext* ctx) {
    auto* s = static_cast<KrmState*>(Piece(pool, sizeof(KrmState), ctx));
    if (s == nullptr)
        return nullptr;
    s->next = static_cast<KrmState**>(Piece(pool, sizeof(KrmState*) * static_cast<size_t>(a->tagCount), ctx));
    if (s->next == nullptr)
        return nullptr;
    ++a->states;
    return s;
}

} // namespace

extern "C" {

KrmState* ttlKrmStep(const KrmAutomaton* automaton, const KrmState* state, int32_t tag) {
    if (tag < 0 || tag >= automaton->tagCount)
        tag = 0;
    return state->next[tag];
}

int ttlXmlMakeKarama(int32_t pathCount, const PathTable* paths, KrmAutomaton* automaton, int32_t tagCount,
                     QevaMemReserv** pool, QevaMsgContext* ctx) {
    std::memset(automaton, 0, sizeof *automaton);
    // At least one tag number is kept, so tag 0, to which numbers outside the table fall back, has
    // a slot.
    automaton->tagCount = tagCount > 0 ? tagCount : 1;
    automaton->root = NewState(automaton, pool, ctx);
    if (automaton->root == nullptr)
        return QEVA_ERR_MEMORY;
    for (int32_t p = 0; p < pathCount; ++p) {
        const PathEntry& path = paths->entries[p];
        KrmState* s = automaton->root;
        for (int32_t k = 0; k < path.stepCount; ++k) {
            int32_t tag = path.tagIds[k] >= 0 && path.tagIds[k] < automaton->tagCount ? path.tagIds[k] : 0;
            if (s->next[tag] == nullptr) {
                s->next[tag] = NewState(automaton, pool, ctx);
                if (s->next[tag] == nullptr)
                    return QEVA_ERR_MEMORY;
            }
            s = s->next[tag];
        }
        auto* out = static_cast<KrmOutput*>(Piece(pool, sizeof(KrmOutput), ctx));
        // The extra element keeps the request above zero bytes for a path without steps.
        auto* steps =
            static_cast<int32_t*>(Piece(pool, sizeof(int32_t) * static_cast<size_t>(path.stepCount + 1), ctx));
        if (out == nullptr || steps == nullptr)
            return QEVA_ERR_MEMORY;
        std::memcpy(steps, path.tagIds, sizeof(int32_t) * static_cast<size_t>(path.stepCount));
        out->kind = 1;
        out->path = p;
        out->stepCount = path.stepCount;
        out->steps = steps;
        // Pushed at the front: equal paths share an end state, and the later one comes first in
        // its list.
        out->next = s->output;
        s->output = out;
    }
    // Breadth-first completion; the root's missing transitions lead back to it.
    KrmState* root = automaton->root;
    std::vector<KrmState*> queue;
    for (int32_t t = 0; t < automaton->tagCount; ++t) {
        if (root->next[t] == nullptr) {
            root->next[t] = root;
        } else {
            root->next[t]->fail = root;
            queue.push_back(root->next[t]);
        }
    }
    root->fail = root;
    for (size_t q = 0; q < queue.size(); ++q) {
        KrmState* r = queue[q];
        for (int32_t t = 0; t < automaton->tagCount; ++t) {
            if (r->next[t] != nullptr) {
                // A failure state is shallower than r, so its table is already complete. With
                // paths 1-2 and 2-3, the state after 1,2 fails to the state after 2 and takes over
                // its transition on 3, so the tags 1,2,3 still reach the end of 2-3.
                r->next[t]->fail = r->fail->next[t];
                queue.push_back(r->next[t]);
            } else {
                r->next[t] = r->fail->next[t];
            }
        }
    }
    return QEVA_OK;
}

} // extern "C"
