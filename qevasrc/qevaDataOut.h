// Output of computed values: the CSV header, one CSV line or one run of XML elements per record.
//
// Each item is evaluated (qevaCalcExpress.h) and formatted: numbers as exact decimal text, never
// quoted or escaped, and beyond 18 integer digits an overflow; texts escaped when their flag for
// the output kind says so and, in CSV, quoted. A value that overflows (-68) or divides by zero
// (-69) is written as its error text — the QEVA_ERROR_STRING text, or "ERR(=" with the item's
// expression and its operands' values ")" — and the first such failure of the run is handed back
// so the engine can report it once. An average over no records (-26) writes nothing.
//
// XML element names are the labels as they are: the writer cannot repair a label that is no XML
// name (such as the default "sum(a)"), so the engine must require valid labels for XML output.
#pragma once

#include <stdint.h>

#include "q7mzQeva.h"
#include "qevasrc/qevaBuf.h"
#include "qevasrc/qevaCalcExpress.h"
#include "qevasrc/qevaParJCond.h"

#ifdef __cplusplus
extern "C" {
#endif

enum { QEVA_OUT_CSV = 0, QEVA_OUT_XML = 1 };
enum { QEVA_ESC_MAX_REPLACEMENT = 6, QEVA_ESC_BYTES = 256 };

// One node of the escape automaton: a transition per byte and an optional replacement.
typedef struct QevaEscNode {
    struct QevaEscNode* next[QEVA_ESC_BYTES];
    int32_t replacementLength; // 0: no replacement
    char replacement[QEVA_ESC_MAX_REPLACEMENT];
} QevaEscNode;

// The output conversion context of one run, built by the engine that owns the output.
typedef struct QevaConvOut {
    QevaEscNode* automaton; // root node
    char* convBuffer;       // owned: receives escaped texts
    int32_t charCode;
    int32_t outputKind; // QEVA_OUT_CSV or QEVA_OUT_XML
    int32_t convBufferSize;
    int32_t errorTextLength;
    char* errorText; // owned: the QEVA_ERROR_STRING form, or NULL
} QevaConvOut;

// Escapes `length` bytes into conv->convBuffer (grown as needed). The escaped length, or -3.
int qevaConvStringData(QevaConvOut* conv, const char* text, int32_t length, int32_t escapeCount, QevaMsgContext* ctx);
// Sets the error text from the QEVA_ERROR_STRING value: escaped, and quoted for CSV. NULL or an
// empty text clears it. 0 or -3.
int qevaSetErrString(QevaConvOut* conv, const char* text, QevaMsgContext* ctx);

// Formats one evaluation result into *buffer (grown with realloc). The text's length, or -68, -26,
// -1, -3. A reference to a text has its formatted text cached in its slot (cachedType 2).
int qevaOutCalcData(QevaConvOut* conv, QevaItemData* slots, const QevaItemData* value, char quote, QevaMsgContext* ctx,
                    char** buffer, int32_t* bufferSize);
// Builds the error text of one item into errBuffer (mode 1 XML, else CSV). 0 or negative.
int qevaErrorFuncStr(QevaConvOut* conv, const int32_t* errorWords, QevaItemData* slots, int32_t mode,
                     QevaBuf* errBuffer, QevaMsgContext* ctx);

// "label1","label2" and the line feed. 0 or the write error.
int qevaCSVHeaderOut(int fd, QevaBuf* out, const QevaRpnFormulaSet* set, int32_t lineFeedLength, const char* lineFeed,
                     QevaMsgContext* ctx);
// One CSV line for the current record. firstError/firstItem receive the first -68/-69 of the run
// (while *firstError is 0). 0 or negative (the line stops).
int qevaCSVDataOut(int fd, QevaBuf* out, const QevaRpnFormulaSet* set, int32_t lineFeedLength, const char* lineFeed,
                   QevaItemData* slots, QevaItemDataList* stack, QevaConvOut* conv, int32_t quoteMode,
                   QevaMsgContext* ctx, QevaBuf* errBuffer, int32_t* firstError, int32_t* firstItem);
// "<label>value</label>" per item, nothing between them.
int qevaXMLDataOut(int fd, QevaBuf* out, const QevaRpnFormulaSet* set, QevaItemData* slots, QevaItemDataList* stack,
                   QevaConvOut* conv, QevaMsgContext* ctx, QevaBuf* errBuffer, int32_t* firstError, int32_t* firstItem);

#ifdef __cplusplus
}
#endif
