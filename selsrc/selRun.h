// The run of a search: everything between the checks of the execute operation and its result.
//
// selRunSearch merges the registered expressions into one judging table, opens the result files
// and their buffers, builds the counting automata and the search objects for the input type,
// reads every input once (selReadFile), writes out what the result buffers still hold, and
// releases the run's work memory in every case (also after a failure, when the buffers are
// written out first). On success it hands back each output's query number and hit count and the
// run's work size.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "q7mzQeva.h"
#include "selsrc/selOptions.h"
#include "selsrc/selQueryLogic.h"
#include "selsrc/selWorkMem.h"

struct SelRunRequest {
    SelQuerySet* queries = nullptr;
    const SelOptions* options = nullptr;
    int32_t lineFeedMode = 1;        // 1 CRLF, 0 LF
    std::vector<std::string> inputs; // "" = standard input
    int32_t schemaInUse = 0;         // CSV: 1 when the schema file is read first
    std::string schemaPath;
};

struct SelOutputResult {
    int32_t queryNumber = 0;
    int64_t hits = 0;
};

// 0 or a negative code (message and trace set). `work` holds the five pools (selCreatePools).
int selRunSearch(const SelRunRequest& request, SelWork* work, std::vector<SelOutputResult>* results, uint64_t* workSize,
                 QevaMsgContext* ctx);
