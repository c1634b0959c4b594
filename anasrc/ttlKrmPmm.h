// The path ("karama") automaton: over the tag numbers of the element stack, it proposes the paths
// whose steps end at the element just started. Its states have one transition per tag number
// (0 stands for every element name that no path uses); completion gives failure pointers and full
// transition tables, without inheriting outputs: a proposal is only a candidate, and
// ttlXmlMatchPath decides whether the whole chain of elements equals the path.
#pragma once

#include <stdint.h>

#include "anasrc/ttlFormulaInfo.h"
#include "qevasrc/qevaMemReserv.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct KrmOutput {
    uint8_t kind;
    int32_t path; // index in the path table
    int32_t stepCount;
    int32_t* steps; // tag numbers, in the pool
    struct KrmOutput* next;
} KrmOutput;

typedef struct KrmState {
    struct KrmState** next; // tagCount transitions
    struct KrmState* fail;
    KrmOutput* output;
} KrmState;

typedef struct KrmAutomaton {
    KrmState* root;
    int32_t tagCount; // tag numbers including 0
    int32_t states;
} KrmAutomaton;

// Builds the automaton of the path table. 0 or -3 (03000).
int ttlXmlMakeKarama(int32_t pathCount, const PathTable* paths, KrmAutomaton* automaton, int32_t tagCount,
                     QevaMemReserv** pool, QevaMsgContext* ctx);
// The state after tag number `tag` (a number outside the table counts as 0).
KrmState* ttlKrmStep(const KrmAutomaton* automaton, const KrmState* state, int32_t tag);

#ifdef __cplusplus
}
#endif
