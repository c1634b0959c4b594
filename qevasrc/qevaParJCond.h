// Calculation expressions: the parser and the reverse-Polish formula set.
//
// Two callers define computed items by small expressions over record items:
//   kind 3  aggregation expression   sum($price)/count() total, avg($b;$c,2) mean
//   kind 1  output definition        {$a, val($b)*2}     (braces; no count)
// qevaParShiftState reads the text in one pass, byte by byte through its terminating NUL, with a
// class table and two state machines (outer formula, function arguments), into the intermediate
// formula list QevaParseInfo: one formula per comma-separated item, its tokens in written order and
// its label (the given one, or for CSV input the normalized text such as "sum(price)/count()").
// The caller then gives every item argument its value-slot index and hands the list to
// qevaReversePolishFormula, which builds per formula the reverse-Polish token words run by the
// evaluator and the error words from which a failed value's error text is written.
//
// Results: 0, or -1 internal (message 03005), -3 memory (03000), -4 syntax or content, -60 a bad
// digits argument, -68 a constant too big, or the byte-length code of an invalid character. Every
// failure appends trace lines to the message context's error trace.
#pragma once

#include <stdint.h>

#include "q7mzQeva.h"
#include "qevasrc/qevaCalcFunc.h"

#ifdef __cplusplus
extern "C" {
#endif

// Expression kinds and input file types.
enum { QEVA_EXPR_OUTPUT_DEF = 1, QEVA_EXPR_AGGREGATION = 3 };
enum { QEVA_INPUT_CSV = 0, QEVA_INPUT_XML = 1 };

// Token kind codes of the parse list (shared with the formula set and the evaluator).
enum QevaTokenKind {
    QEVA_TK_OPEN = -1,
    QEVA_TK_CLOSE = -2,
    QEVA_TK_INTEGER = -3,
    QEVA_TK_DECIMAL = -4,
    QEVA_TK_DIGITS = -5,
    QEVA_TK_ITEM = -6,
    QEVA_TK_SUM = -7,
    QEVA_TK_VAL = -8,
    QEVA_TK_RLEN = -9,
    QEVA_TK_COUNT = -10,
    QEVA_TK_MAX = -11,
    QEVA_TK_MIN = -12,
    QEVA_TK_AVG = -13,
    QEVA_TK_TRUNCATE = -14,
    QEVA_TK_CUT = -15,
    QEVA_TK_TIMES = -16,
    QEVA_TK_DIVIDE = -17,
    QEVA_TK_PLUS = -18,
    QEVA_TK_MINUS = -19,
    QEVA_TK_ARG_SEPARATOR = -20,    // error words: "; "
    QEVA_TK_DIGITS_SEPARATOR = -21, // error words: ", "
    QEVA_TK_COMBINE_AVG = -22,
    QEVA_TK_COMBINE_MAX = -23,
    QEVA_TK_COMBINE_MIN = -24,
    QEVA_TK_COMBINE_SUM = -25,
    QEVA_TK_END = -99
};

enum {
    QEVA_PARSE_GROW = 8,        // capacity step of formulas, tokens and arguments
    QEVA_RPN_SCRATCH_GROW = 16, // word step of the conversion's scratch arrays
    QEVA_RPN_MAX_NESTING = 1000 // parenthesis levels the conversion descends before refusing
};

typedef struct QevaParseArg {
    int32_t length; // bytes of text (0 for the empty argument of count())
    char* text;     // owned: the item name with its "$", or the XML path; NULL for count()
    int32_t slot;   // value-slot index, filled by the caller
} QevaParseArg;

typedef struct QevaParseToken {
    int32_t argCapacity;
    int32_t argCount;
    int32_t kind; // QevaTokenKind
    QevaParseArg* args;
    int32_t digitsFlag;                 // 1 when a call carries a digits argument
    int32_t digitsValue;                // the digits argument
    uint32_t integer[QEVA_INT64_WORDS]; // integer constant, high word first
    QevaFix decimal;                    // decimal constant
} QevaParseToken;

typedef struct QevaParseFormula {
    int32_t tokenCapacity;
    int32_t tokenCount;
    int32_t composite; // 0 for a lone val(item) (output definitions: also a lone sum/max/min/avg)
    int32_t labelLength;
    char* label; // owned
    QevaParseToken* tokens;
} QevaParseFormula;

typedef struct QevaParseInfo {
    int32_t formulaCapacity;
    int32_t formulaCount; // completed formulas; on failure the failing one is number count + 1
    QevaParseFormula* formulas;
} QevaParseInfo;

// Parses `text` (NUL-terminated) into `info`, which must start zeroed and is freed by the caller
// with qevaFreeParseInfo also after a failure. charCode: 0 UTF-8, 1 Shift-JIS, 2 EUC.
int qevaParShiftState(int32_t kind, int32_t inputType, int32_t charCode, QevaParseInfo* info, const char* text,
                      QevaMsgContext* ctx);
// Frees everything below `info` and leaves its formula array NULL; safe on a zeroed list.
void qevaFreeParseInfo(QevaParseInfo* info);

typedef struct QevaRpnLabel {
    int32_t length;
    char* text; // owned
} QevaRpnLabel;

typedef struct QevaRpnItem {
    QevaRpnLabel* label;   // owned
    int32_t* tokens;       // owned reverse-Polish words ending with -99
    int32_t* errorWords;   // owned error words ending with -99
    int32_t tokenCount;    // words in tokens, the -99 included
    int32_t errorEstimate; // upper bound of the error text's bytes
} QevaRpnItem;

typedef struct QevaRpnFormulaSet {
    int32_t formulaCount;
    int32_t itemCount;
    int32_t errorEstimate; // the largest item estimate
    QevaRpnItem* items;
} QevaRpnFormulaSet;

// Builds the formula set from a parse list whose slots are filled. A division by a constant zero
// is -4 with the item's 0-based index in *failing (which may be NULL). On failure *set is NULL.
int qevaReversePolishFormula(int32_t kind, QevaRpnFormulaSet** set, const QevaParseInfo* info, int32_t* failing,
                             QevaMsgContext* ctx);
// Frees the set and sets *set to NULL; safe on NULL and on a head without items.
void qevaFreeRpnFormula(QevaRpnFormulaSet** set);

#ifdef __cplusplus
}
#endif
