// Skip and separator automata, and the character counter that walks them.
//
// Built once per run from a reservation pool. Four roots track the position inside a character:
// root 1 is a character boundary (value 1), root 2 has one byte of the character left, root 3 two,
// root 4 three (code 8: a two-byte character, or four bytes when a digit follows the lead). Skip
// characters end in a state of value 0, separators in a state of value SEL_COUNT_PAUSE, and in CSV
// input a doubled quote counts as one character. The completed automaton has every transition,
// so the counter is one table step per byte.
#pragma once

#include <stdint.h>

#include "q7mzQeva.h"
#include "qevasrc/qevaMemReserv.h"
#include "selsrc/selOptions.h"

#ifdef __cplusplus
extern "C" {
#endif

enum { SEL_COUNT_SKIP = 0, SEL_COUNT_SEPARATOR = 2 };
#define SEL_COUNT_PAUSE 0x80000000u

typedef struct SelCountState {
    struct SelCountState* next[256];
    struct SelCountState* fail;
    uint32_t value;  // 0, 1 or SEL_COUNT_PAUSE
} SelCountState;

typedef struct SelCountAutomaton {
    SelCountState* root[4];  // roots 1..4
    int32_t stateCount;
} SelCountAutomaton;

// Builds the skip automaton (kind 0, from options->skipText) or the separator automaton (kind 2,
// from options->separate) with states from `pool`. 0; -3 (03000) when the pool is short.
int selCreateCount(SelCountAutomaton* automaton, const SelOptions* options, int32_t kind, QevaMemReserv* pool,
                   QevaMsgContext* ctx);

// Counts the characters of bytes[0..length-1]: skip characters count 0, a CSV doubled quote 1; a
// separator ends the count with SEL_COUNT_PAUSE; the count also ends once it exceeds `limit`.
uint32_t selCountCharacters(const SelCountAutomaton* automaton, const char* bytes, int32_t length, uint32_t limit);

#ifdef __cplusplus
}
#endif
