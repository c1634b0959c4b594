// Building the search objects and automata of a run, in the fixed order of each input type.
//
// XML (selXMLSrhInf): tag automaton, keyword roots with their NUL states, syntax tokens and control
// bytes, path automaton start, search objects of every merged condition, filter paths, keyword
// completion, path automaton completion. CSV (selCSVSrhInf): CSV automaton, keyword roots, NUL
// states, CSV syntax tokens, search objects (path outputs go to the label master table), keyword
// completion.
#pragma once

#include <stdint.h>

#include <deque>
#include <string>
#include <vector>

#include "q7mzQeva.h"
#include "qevasrc/qevaMemReserv.h"
#include "selsrc/selIntegrateLogic.h"
#include "selsrc/selKarama.h"
#include "selsrc/selObjCreate.h"
#include "selsrc/selSigma.h"

// One CSV label: its keyword mask and the path outputs on it (entry 0: any column, "$_").
struct SelLabelMaster {
    int32_t label = 0;
    int32_t keywordMask = 0;
    std::vector<SelPathOutput> outputs;
};

// Offset-list head of one part and variant level of a multi-part keyword, zeroed when reserved;
// the run keeps in it how many end offsets the list holds, its state (0 unchecked, 1 checked,
// -1 disabled) and where its offsets are kept.
struct SelOffsetHead {
    int32_t count;
    int32_t state;
    int32_t offsets;
};
static_assert(sizeof(SelOffsetHead) == 12, "offset-list heads are 12 bytes");

// One multi-part keyword of a path: heads[level * partCount + part - 1].
struct SelWildKeyword {
    int32_t conditionNumber = 0;
    int32_t partCount = 0;
    int32_t levelCount = 1;
    SelOffsetHead* heads = nullptr; // in the work-memory pool
};

// Interval space of one path number: its multi-part keywords.
struct SelWildSpace {
    int32_t pathNumber = 0;
    std::vector<SelWildKeyword> keywords;
};

struct SelSearchObjects {
    SelSigma tag, plain, word, csv;
    SelKarama karama;
    std::vector<int32_t> scope;           // per condition number: trailing any-element steps
    std::vector<int32_t> scopeConditions; // conditions with such steps
    std::vector<SelLabelMaster> labels;   // CSV
    std::vector<SelPartList> partLists;   // per keyword condition, in condition order
    std::vector<SelWildSpace> wildSpace;  // paths with multi-part keywords, in the order met
    std::deque<std::string> constants;    // bytes of comparison constants (stable for the outputs)
};

// Bytes held by the run's table automata (for the work size).
int64_t selSearchObjectBytes(const SelSearchObjects* objects);

// Keyword mask of a path's match flags.
int32_t selKeywordMask(const uint8_t* matchFlags);

int selXMLSrhInf(const SelJudgeTable* table, const SelObjContext& c, QevaMemReserv* pool, SelSearchObjects* out,
                 QevaMsgContext* ctx);
int selCSVSrhInf(const SelJudgeTable* table, const SelObjContext& c, QevaMemReserv* pool, SelSearchObjects* out,
                 QevaMsgContext* ctx);

// Reserves and zeroes the offset-list heads of the pending multi-part keywords of `pathNumber`
// from the pool and adds them to that path's interval space; the pending list is emptied.
// 0; -3 (03000) when the pool is short.
int selSetWildSpace(QevaMemReserv* pool, int32_t pathNumber, std::vector<SelWildKeyword>* pending,
                    SelSearchObjects* out, QevaMsgContext* ctx);
