// The search engine context (SelectContext): one per search handle, behind the Select exports.
//
// It holds the options of the last successful initialisation, the input files and schema, the
// registered expressions, the run's pools and the results of the last run, and the message area
// that every operation reports through. Nothing is shared between contexts, so two handles may
// run on two threads at once.
//
// Every operation (xmorv_*Select, one module each) returns -1 at once for a NULL context, begins by
// emptying the error trace (internal code 0), and on failure sets its catalogue message and trace
// line and stores its negative code as the internal code.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "q7mzQeva.h"
#include "qevasrc/qevaEngine.h"
#include "selsrc/selOptions.h"
#include "selsrc/selQueryLogic.h"
#include "selsrc/selRun.h"
#include "selsrc/selWorkMem.h"

enum {
    SEL_QUERY_RECORD_BYTES = 98, // memory share of one registered expression beside its texts
    SEL_INPUT_STDIN = -1         // InFileCnt naming standard input
};

// Input files and schema.
struct SelInputData {
    int32_t count = 0;              // 1 for standard input
    std::vector<std::string> paths; // "" for standard input
    int32_t schemaMode = 0;         // 1 when a schema file is set
    std::string schemaPath;
    uint64_t pathBytes = 0; // sum of length + 1 over the paths
};

// The folder in which the last write check of a result file that did not exist made the file and
// removed it again (its path as the result file names it, its device and inode): while that folder
// stays as it was, another file missing there is known to be creatable without making it.
struct SelCheckedFolder {
    bool valid = false;
    std::string path;
    uint64_t device = 0;
    uint64_t inode = 0;
};

struct SelectContext {
    int32_t lineFeedMode = 1;
    int32_t initialized = 0;
    SelOptions options{};
    SelInputData input;
    SelQuerySet queries;
    int32_t stdoutMark = 0;
    uint64_t queryMemory = 0;
    SelWork work;
    int32_t schemaInUse = 0;
    uint64_t workSize = 0;
    QevaMsgContext msg{};
    std::vector<SelOutputResult> lastResults; // outputs of the last successful run
    SelCheckedFolder checkedFolder;
};

// Releases the options' owned texts and zeroes the record.
void selFreeOptions(SelOptions* options);
// Memory share of one registered expression.
uint64_t selQueryShare(const SelQuery* query);
// Message for a failed file check of qevaCheckReadFile/qevaCheckWriteFile (rc -4: 05123 with
// `typeText`; -2: the system-call message; else 03005).
void selFileCheckMessage(SelectContext* c, int rc, const char* path, int32_t kind, const char* typeText, int32_t call,
                         int32_t err, const char* module, int line);
// Stores the failure code as the internal code and returns it.
int selFail(SelectContext* c, int code);
// A refusal: the trace line `trace` (a format of code, module and line), the internal code; `code`.
int selRefuse(SelectContext* c, int code, const char* trace, const char* module, int line);
// The first check of every operation after InitSelect: 0, or -25 with 05003 and the trace line.
int selCheckInitialized(SelectContext* c, const char* trace, const char* module, int line);
// The form of a named file's path: a full path (else 05121 and `notFull`) of at most 259 bytes
// (else 05125 and `tooLong`), `kindText` naming the file in the message. 0 or `code`.
int selCheckPathForm(SelectContext* c, const char* path, const char* kindText, int code, const char* notFull,
                     const char* tooLong, const char* module, int line);
