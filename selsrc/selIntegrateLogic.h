// The judging table of a search run: all registered expressions merged into one numbering.
//
// At the start of a run selIntegrateLogicFormula merges every query's logic (in registration
// order) into one SelQueryLogic: paths get node indexes from the tag dictionary and paths outside
// filters with the same node sequence are shared; terms always get new numbers (terms folded into
// one condition by the parser stay one); formulas are renumbered by an offset and references to
// other expressions become their merged roots. selEnterFormulas then makes the reverse-Polish
// lists and the per-filter lists (selFormula.h).
#pragma once

#include <stdint.h>

#include <vector>

#include "q7mzQeva.h"
#include "selsrc/selQueryLogic.h"
#include "selsrc/selTagDict.h"

enum SelAndOr : uint8_t { SEL_ANDOR_MIXED = 0, SEL_ANDOR_AND = 1, SEL_ANDOR_OR = 2 };

// Formulas and conditions of one filter, for judging it per element.
struct SelFilterList {
    int32_t filterFormula = 0;
    std::vector<int32_t> formulas;    // nested ones first, the filter formula last
    std::vector<int32_t> conditions;  // condition numbers used in it
};

struct SelJudgeTable {
    SelQueryLogic merged;
    SelTagDict dict;
    uint8_t wholeRecordFlags[2] = {0, 0};  // match flags of paths that are the whole record
    int32_t wholeRecordPath = 0;           // condition number of the last such path
    std::vector<SelFormula> polish;        // formula n at index n-1
    std::vector<uint8_t> andOr;            // per formula, SelAndOr
    int32_t maxLength = 0;
    std::vector<int32_t> stack;
    std::vector<SelFilterList> filters;
    int64_t memorySum = 0;
    int32_t formulaTotal = 0;
    int32_t conditionTotal = 0;
    int32_t arraySize = 0;  // the larger of the two totals
};

// Merges every registered query into table (each query's mergedRoot is set). 0; -3 (03000);
// -1 (03005). On failure the merged structure is freed.
int selIntegrateLogicFormula(SelQuerySet* set, SelJudgeTable* table, QevaMsgContext* ctx);
// Releases the merged structures and the dictionary.
void selFreeJudgeTable(SelJudgeTable* table);

// Tests: runs merge nothing written alike and judge every formula of every record (true), the
// plain judging the short cuts are held against; false (the default) again.
void selJudgePlainly(bool plain);
bool selJudgingPlainly();
