// The analysis work record of one aggregation run: what the driver, the readers and the result
// writer share for the length of a run. Everything in it is released before the run returns.
#pragma once

#include <stdint.h>

#include "anasrc/q_hyd.h"
#include "anasrc/t_csvr.h"
#include "anasrc/ttlXmlSearch.h"
#include "qevasrc/qevaBuf.h"
#include "qevasrc/qevaCalcExpress.h"
#include "qevasrc/qevaParJCond.h"

struct QevaResultPlace;

#ifdef __cplusplus
extern "C" {
#endif

enum {
    ANALYZE_POOL_KILOBYTES = 1000,    // record-data pool blocks
    ANALYZE_ITEM_DATA_FIGURE = 48,    // nominal bytes of one QevaItemData
    ANALYZE_OUTPUT_BUFFER = 10485760, // 10 MB in front of the result file
    ANALYZE_LINE_BUFFER_STEP = 2048,  // line buffer capacity: a multiple of this
    ANALYZE_CONV_BUFFER = 6144,       // conversion buffer of the output conversion
    ANALYZE_OUTPUT_STACK = ANALYZE_MAX_GROUP_ITEMS + 1,
    ANALYZE_XML_VALUE_MAX = 512 // bytes of a saved open-element value
};

// The group elements open in XML output, with the value written in each.
typedef struct XmlOpenState {
    int32_t open;
    char* values[ANALYZE_MAX_GROUP_ITEMS]; // owned copies (at most 512 bytes and a NUL)
    int32_t lengths[ANALYZE_MAX_GROUP_ITEMS];
} XmlOpenState;

typedef struct AnalyzeWork {
    AnalyzeContext* context;
    AnalyzeFormulaInfo* info;
    QevaRpnFormulaSet* set;
    QevaMemReserv* pool; // record data
    CsvReader reader;
    int32_t readerReady;
    XmlSearch* xmlSearch; // XML input: the scanner's work (owned)
    Hydra* hydra;
    QevaItemData* values; // one per work item
    int32_t valueCount;
    QevaItemDataList stack; // evaluation stack
    QevaBuf* output;
    QevaBuf* line;
    int fd;
    int32_t fileOpen;
    int32_t removeOnFailure;       // the result is taken back, not kept, when the run ends now
    struct QevaResultPlace* place; // where the open result is written until it is kept (owned)
    char* escapedGroupText;        // CSV output: Gstring through the output conversion
    XmlOpenState xml;
    int64_t memMax;        // running maximum of record memory
    int64_t groupKeyBytes; // output totals
    int64_t valueBytes;
    void* row; // CSV output: the std::string of one row's group values, kept from row to row
} AnalyzeWork;

#ifdef __cplusplus
}
#endif
