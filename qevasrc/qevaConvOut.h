// The escape automaton of computed-value output and the conversion context built on it.
//
// CSV output doubles a double quote; XML output replaces the double quote, the apostrophe, "<",
// ">" and "&" by their five entities. Each pattern is one byte and each replacement at most 6
// bytes; completion sends every byte without a pattern back to the root, so walking a text is one
// lookup per byte.
#pragma once

#include <stdint.h>

#include "q7mzQeva.h"
#include "qevasrc/qevaDataOut.h"

#ifdef __cplusplus
extern "C" {
#endif

// A new root node. 0 or -3 (03000).
int ttlInitializeOutPmm(QevaEscNode** root, QevaMsgContext* ctx);
// Adds the replacement of the one-byte pattern. 0; -1 a pattern that is not one byte, or a
// replacement longer than 6 bytes (03005); -3.
int ttlMakeGoToOut(QevaEscNode* root, const char* pattern, int32_t patternLength, const char* replacement,
                   int32_t replacementLength, QevaMsgContext* ctx);
// Points every transition the patterns left empty back at the root. 0; -1 without a root.
int ttlCompleteOutPmm(QevaEscNode* root, QevaMsgContext* ctx);
// Frees the automaton and sets *root to NULL.
void ttlFreeOutPmm(QevaEscNode** root);

// Builds the conversion context: the automaton for the output kind (QEVA_OUT_CSV or QEVA_OUT_XML),
// the character code, and the error text from `errorString` (the QEVA_ERROR_STRING value or NULL).
// 0 or negative; on failure nothing stays allocated.
int ttlBuildConvOut(QevaConvOut* conv, int32_t outputKind, int32_t charCode, const char* errorString,
                    QevaMsgContext* ctx);
void ttlFreeConvOut(QevaConvOut* conv);

#ifdef __cplusplus
}
#endif
