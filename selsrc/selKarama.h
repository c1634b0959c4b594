// Path automaton of an XML search: Aho-Corasick over node indexes.
//
// Each registered path (a SelPathOutput) is entered by its last run of named nodes; the executor
// checks the earlier steps itself. Completion gives every state a failure state and a complete
// transition table, and copies the failure states' outputs, so a path that is a suffix of another
// ("/b/c" of "/a/b/c") is reported at the longer path's end. Output lists are ordered by type,
// then condition number. States, transition arrays and output copies come from a run pool.
#pragma once

#include <stdint.h>

#include "q7mzQeva.h"
#include "qevasrc/qevaMemReserv.h"

enum SelPathType : uint8_t {
    SEL_PATH_PLAIN = 2,     // the path ends with a named step
    SEL_PATH_DEEP_END = 4,  // ends with "//"
    SEL_PATH_ANY_END = 5,   // ends with "*" steps
    SEL_PATH_KEPT = 6       // set by the search objects, kept
};

enum { SEL_NODE_DEEP = -1, SEL_NODE_ANY = -2 };

// One path output record.
struct SelPathOutput {
    uint8_t type = 0;
    int32_t conditionNumber = 0;
    SelPathOutput* next = nullptr;
    int32_t nodeCount = 0;
    int32_t* nodes = nullptr;
    int32_t opCode = 0;
    int32_t compareKind = 0;  // 0 none, 2 or 3 numeric (the constant's sign class), 4 text
    int32_t keywordMask = 0;  // 0x00FF plain, 0xFF00 word, 0xFFFF both
    int32_t constantLength[2] = {0, 0};  // numeric: integer and fraction digits; text: bytes and 0
    char* constant[2] = {nullptr, nullptr};
    int32_t endNoWildcard = 0;
};

struct SelKrmState {
    SelKrmState** next;  // one entry per node index
    SelKrmState* fail;
    SelPathOutput* output;
};

struct SelKarama {
    int32_t stateCount = 0;
    int32_t transitions = 0;  // entries per state
    SelKrmState* root = nullptr;
    QevaMemReserv* pool = nullptr;
};

// Sets up the automaton with `transitions` entries per state (the dictionary's next index) over
// `pool`. 0; -3 (03000).
int selKrmInitializePmm(SelKarama* k, int32_t transitions, QevaMemReserv* pool, QevaMsgContext* ctx);
// Enters one path; `path` is updated (type, count, flag, comparison data) as it is entered.
int selKrmMakeGoTo(SelKarama* k, SelPathOutput* path, QevaMsgContext* ctx);
// Adds copies of every record of `list` to the state's output list, keeping the order.
int selKrmAddOutput(SelKarama* k, SelKrmState* state, const SelPathOutput* list, QevaMsgContext* ctx);
// Failure links, output merge and complete transitions. 0; -3.
int selKrmCompletePmm(SelKarama* k, QevaMsgContext* ctx);
