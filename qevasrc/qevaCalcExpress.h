// The evaluator of computed items: typed values over the value slots of one output record.
//
// For every output record the engine fills one QevaItemData per slot (aggregated sums, averages
// with their record counts, texts of val/rlen items, empty values) and runs each item's
// reverse-Polish tokens (qevaParJCond.h) with qevaExecuteRPN. Texts become numbers on first use
// and the number is cached in the slot (cachedType), so a text slot is converted once per record;
// integers are promoted to QevaFix and then QevaLongFix when a sum leaves their range; averages
// travel as (sum, count) pairs until output. The engine refills the slots for each record, which
// drops the caches.
//
// Results: 0, -68 overflow, -69 division by zero, -1 internal error (03005), -3 memory (03000),
// or a code of the text-to-number extraction. Every failure empties the work stack.
#pragma once

#include <stdint.h>

#include "q7mzQeva.h"
#include "qevasrc/qevaCalcFunc.h"

#ifdef __cplusplus
extern "C" {
#endif

// Type codes of a value.
enum QevaItemType {
    QEVA_IT_NONE = 0, // cachedType: nothing cached
    QEVA_IT_EMPTY = 1,
    QEVA_IT_TEXT = 2, // cachedType 2: the formatted output text, kept in outText
    QEVA_IT_INT = 3,
    QEVA_IT_FIX = 4,
    QEVA_IT_LONGFIX = 5,
    QEVA_IT_DIGITS = 6,  // a digits count in value[0]
    QEVA_IT_AVG_INT = 7, // averages in progress: the sum's form, with `count`
    QEVA_IT_AVG_FIX = 8,
    QEVA_IT_AVG_LONGFIX = 9,
    QEVA_IT_EMPTY_TEXT = 10, // a field present but empty (value[0] is 1)
    QEVA_IT_REF = 100        // reference to the slot value[0]
};

// Text flag bits: the text holds a byte that CSV (bit 0) or XML (bit 1) output escapes.
enum { QEVA_TEXT_ESCAPE_CSV = 1, QEVA_TEXT_ESCAPE_XML = 2 };

// Conversion targets of qevaConvItemData.
enum { QEVA_CONV_NUMBER = 3, QEVA_CONV_FIX = 4, QEVA_CONV_AVERAGE = 7 };

enum {
    QEVA_VALUE_WORDS = 5,
    QEVA_WORK_STACK_GROW = 8,
    QEVA_ERR_AVG_NO_RECORDS = -26 // an average over no records: written as nothing
};

// One typed value: twelve 32-bit words in this order (the text is a pointer, so the record is
// wider on a 64-bit build). value: integer in [0..1] (high first), QevaFix [0..3], QevaLongFix
// [0..4]; types 6, 10 and 100 use [0].
typedef struct QevaItemData {
    int32_t type;
    int32_t cachedType;
    int32_t textLength;
    uint32_t textFlags;
    char* text; // owned, NUL-terminated
    uint32_t value[QEVA_VALUE_WORDS];
    int32_t count;       // record count of an average
    int32_t escapeCount; // bytes of the text that the output escapes
    // A slot's formatted output text (cachedType 2), owned. Kept apart from the value so that the
    // quoted, escaped form never stands in for the value in arithmetic or in an error text.
    char* outText;
    int32_t outTextLength;
} QevaItemData;

// The work stack, owned by the engine and handed to every evaluation.
typedef struct QevaItemDataList {
    int32_t capacity;
    int32_t count;
    QevaItemData* items;
} QevaItemDataList;

// Runs `tokens` (ending with -99) over `slots` into `result` (its former text freed first).
int qevaExecuteRPN(const int32_t* tokens, QevaItemData* slots, QevaItemDataList* stack, int32_t charCode,
                   QevaMsgContext* ctx, QevaItemData* result);
// Copies `source` into `dest` (whose text is freed first). Mode 0 (arithmetic): a cached number is
// taken from the cache (a cached formatted text never is), and an empty text becomes type 10.
// Mode 1 (output): only a cached formatted text is taken from the cache. 0, -1 or -3.
int qevaGetItemData(const QevaItemData* source, int32_t mode, QevaItemData* dest, QevaMsgContext* ctx);
// Converts a value in place for an operation (QEVA_CONV_*).
int qevaConvItemData(QevaItemData* value, int32_t target, int32_t charCode, QevaMsgContext* ctx);
// Brings both operands of `op` (a token word) to a common type.
int qevaConvType(QevaItemData* left, QevaItemData* right, int32_t op, int32_t charCode, QevaMsgContext* ctx);
// Frees the texts of every entry and empties the stack (the array is kept).
void qevaClearItemDataList(QevaItemDataList* stack);
// Frees the array as well.
void qevaFreeItemDataList(QevaItemDataList* stack);
// Frees a value's texts and zeroes it.
void qevaClearItemData(QevaItemData* value);

#ifdef __cplusplus
}
#endif
