// Reverse-Polish formulas of the judging table and the judging of one record.
//
// selEnterFormulas turns each merged (infix) formula into reverse Polish: an operator follows both
// of its operands, AND binds tighter than OR, and a run of NOTs gives one NOT when it is odd. The
// conversion uses an explicit stack, so a deeply grouped expression cannot overflow the call stack.
//
// The executor owns the condition hit array (one SelCondCounter per condition number, the hit
// word non-zero when the condition hit in the current record) and the formula result array (one
// word per formula number); both are indexed by number, entry 0 unused, and cleared per record.
#pragma once

#include <stdint.h>

#include "q7mzQeva.h"
#include "selsrc/selIntegrateLogic.h"

struct SelCondCounter {
    int32_t hit; // non-zero: the condition hit in the current record
    int32_t count;
};

// The Polish lists, and/or flags, filter lists and the stack. 0, or -1 (03005) for a formula that
// cannot be converted.
int selEnterFormulas(SelJudgeTable* table, QevaMsgContext* ctx);

// Judges every formula for the current record (ascending numbers, with short cuts). 0, or -1 (03005).
int selJudgeAll(SelJudgeTable* table, const SelCondCounter* hits, uint32_t* results, QevaMsgContext* ctx);

// Judges formula n alone (with short cuts), whatever results[n] holds. 0, or -1 (03005).
int selJudgeOne(SelJudgeTable* table, int32_t n, const SelCondCounter* hits, uint32_t* results, QevaMsgContext* ctx);

// Judges the formulas of filter list `filter` for one element without short cuts, clearing each
// formula operand's result after it is read, then clears the hit words of the filter's conditions.
int selJudgeFilter(SelJudgeTable* table, int32_t filter, SelCondCounter* hits, uint32_t* results, QevaMsgContext* ctx);

// Converts one infix item list (up to its end item) into reverse Polish, closed by an end item and
// a terminator. 0, or -1 with the reason in *why.
int selConvertToPolish(const SelFormula& infix, SelFormula* polish, const char** why);
