// The parsed form of one search expression (SelQueryLogic) and the registered queries.
//
// A parse yields numbered conditions and numbered formulas:
// - conditions (SelCondition, condition n at index n-1): paths (kind 1, shared by the conditions
//   that use the same steps at the same scope), keyword terms (kind 10) and near terms (8 by
//   characters, 9 by words); the terms' items (kinds 2-7) carry their condition's number;
// - formulas (formula n at index n-1): an A formula per condition ("path AND [NOT] keyword"), a
//   Z formula per level of logic over other formulas; formulas are kept in written (infix) order
//   with their parentheses and end with an end item and a terminator.
// Filter paths (the paths written before "{") are kept apart; a filter path's number is the
// formula number of its filter. A formula operand -n stands for the root of registered query n.
//
// Everything belongs to the query's SelQueryLogic; selFreeQueryLogic releases it and may be called
// twice.
#pragma once

#include <stdint.h>

#include <string>
#include <unordered_set>
#include <vector>

enum SelFormulaItemKind : uint8_t {
    SEL_ITEM_END = 0,
    SEL_ITEM_CONDITION = 1,
    SEL_ITEM_FORMULA = 2,
    SEL_ITEM_NOT = 112,
    SEL_ITEM_AND = 113,
    SEL_ITEM_OR = 114,
    SEL_ITEM_OPEN = 201,
    SEL_ITEM_CLOSE = 202,
    SEL_ITEM_TERMINATOR = 255
};

enum SelFormulaKind : uint8_t { SEL_FORMULA_A = 0, SEL_FORMULA_Z = 1 };

// Comparison operator codes.
enum SelOperator : int32_t {
    SEL_OP_CONTAINS = -11,
    SEL_OP_LT = -12,
    SEL_OP_LE = -13,
    SEL_OP_GT = -14,
    SEL_OP_GE = -15,
    SEL_OP_EQ = -16,
    SEL_OP_NOT_EQ = -17,
    SEL_OP_NOT_CONTAINS = -18
};

enum SelRecordKind : int32_t {
    SEL_REC_PATH = 1,
    SEL_REC_NUMBER = 2,
    SEL_REC_STRING = 3,
    SEL_REC_NUMERIC_RANGE = 4,
    SEL_REC_CHAR_RANGE = 5,
    SEL_REC_ALTERNATIVES = 6,
    SEL_REC_WILDCARD = 7,
    SEL_REC_NEAR_CHARS = 8,
    SEL_REC_NEAR_WORDS = 9,
    SEL_REC_TERM = 10
};

enum {
    SEL_FILTER_DEPTH_MAX = 8,
    SEL_QUERY_MAX = 1000,
    SEL_QUERY_TEXT_MAX = 65535,
    SEL_NEAR_DISTANCE_MAX = 1024,
    SEL_FORMULA_GROW = 512,
    SEL_CONDITION_GROW = 512,
    SEL_LEVEL_GROW = 512,
    SEL_ALTERNATIVE_GROW = 1024,
    SEL_LOGIC_MEMORY_EXTRA = 4096
};

struct SelFormulaItem {
    uint8_t kind;
    int32_t value;
};

struct SelFormula {
    std::vector<SelFormulaItem> items;
};

// One keyword item (kinds 2-7).
struct SelItem {
    int32_t kind = 0;
    int32_t number = 0;                     // condition number
    int32_t opCode = 0;                     // set by the merge: the condition's operator
    std::string text;                       // kinds 2, 3: as written (escapes kept)
    int32_t low = 0, high = 0;              // kind 4 bounds; kind 7 minimum and maximum (-1 unbounded)
    std::string lowChar, highChar;          // kind 5
    std::vector<std::string> alternatives;  // kind 6
};

struct SelTerm {
    std::vector<SelItem> items;
    int32_t wordFlag = 0;    // the term uses "\<" or "\>"
    int32_t pathNumber = 0;
    int32_t endWord = 0;     // the term ends with a closed word
};

// A condition or filter path record (kind-tagged).
struct SelCondition {
    int32_t kind = 0;
    int32_t number = 0;
    int32_t opCode = 0;
    // kind 1
    std::vector<int32_t> nodes;       // node indexes, filled by the merge
    int32_t nested = 0;               // made inside a filter
    uint8_t matchFlags[4] = {0, 0, 0, 0};
    std::vector<std::string> steps;   // element names; "*" any child; "" for "//" and for "$_"
    // kind 10
    SelTerm term;
    // kinds 8, 9
    SelTerm first, second;
    int32_t distance = 0;
};

struct SelQueryLogic {
    int32_t conditionCounter = 0;
    int32_t formulaCounter = 0;
    std::vector<uint8_t> formulaKinds;
    std::vector<SelFormula> formulas;
    std::vector<SelCondition> conditions;
    std::vector<SelCondition> filterPaths;
    std::vector<int32_t> levels;  // level stack of an extended keyword
    int64_t memory = 0;           // expression length + 4096
    int32_t root = 0;             // root formula number
};

// A registered search expression.
struct SelQuery {
    int32_t number = 0;
    std::string text;
    int32_t writeMode = 0;
    std::string outPath;  // empty with toStdout for standard output
    bool toStdout = false;
    SelQueryLogic logic;
    int32_t mergedRoot = 0;  // root formula number in the run's judging table
    SelQuery* prev = nullptr;
    SelQuery* next = nullptr;
};

struct SelQuerySet {
    int32_t count = 0;
    int32_t lowestFree = 0;
    SelQuery* first = nullptr;
    SelQuery* last = nullptr;
    SelQuery* slots[SEL_QUERY_MAX] = {};
    std::unordered_multiset<std::string> outPaths;  // the result files of the registered queries
};

// Releases everything of the structure; harmless twice.
void selFreeQueryLogic(SelQueryLogic* logic);
// 1 when query n (1..1000) is registered, else 0.
int selIsQueryRegistered(const SelQuerySet* set, int32_t n);
// Registers a parsed query under the lowest free number (set as query->number) at the end of
// the registration order; the set takes ownership. The number, or -1 when 1000 are registered.
int32_t selRegisterQuery(SelQuerySet* set, SelQuery* query);
// Takes a registered query out of the set (its number free again); the caller owns it then.
void selUnregisterQuery(SelQuerySet* set, SelQuery* query);
// 1 when a registered query writes to `path` (compared byte for byte), else 0.
int selIsOutputRegistered(const SelQuerySet* set, const std::string& path);
// Frees every registered query and clears the set.
void selResetQuerySet(SelQuerySet* set);
