// What the export frame reads of a search context after a run: the memory estimate and the
// outputs' hit counts; and the release of the run's results.
#include "qevasrc/qevaEngine.h"
#include "selsrc/selContext.h"
#include "selsrc/selWorkMem.h"

extern "C" {

int64_t selGetMemUsage(const SelectContext* c) {
    if (c == nullptr)
        return -1;
    return selGetMemUsage(c->input.count, c->options.skipLength, c->workSize, c->queryMemory, c->input.pathBytes);
}

int32_t selGetOutputCount(const SelectContext* c) {
    return c != nullptr ? static_cast<int32_t>(c->lastResults.size()) : 0;
}

int selGetOutputResult(const SelectContext* c, int32_t index, int32_t* queryNumber, int64_t* hitCount) {
    if (c == nullptr || index < 0 || index >= static_cast<int32_t>(c->lastResults.size()))
        return -1;
    if (queryNumber != nullptr)
        *queryNumber = c->lastResults[static_cast<size_t>(index)].queryNumber;
    if (hitCount != nullptr)
        *hitCount = c->lastResults[static_cast<size_t>(index)].hits;
    return 0;
}

// The run released its work memory itself; what is left are its results.
void selFreeRunWorkMemory(SelectContext* c) {
    if (c != nullptr)
        c->lastResults.clear();
}

} // extern "C"
