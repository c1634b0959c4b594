// Memory figure of a join run (see rplMemUsage.h).
#include "rplsrc/rplMemUsage.h"

#include <cstring>

#include "qevasrc/qevaMemReserv.h"

// Adds up one run's buffers, lists and pools into a single byte count, and reports it later with
// the parameter size and a fixed reserve on top. The count is taken from the work area but kept in
// the context, so it can still be read once the work area is gone. Without a work area the earlier
// count is left as it was.
void rplSetMemUsage(ReplaceContext* context) {
    const JoinWork* w = context->work.get();
    if (w == nullptr)
        return;
    // Without an evaluation area the slot count stays 0 and this part is just 8 bytes; with 3
    // slots it is 3 x 48 + 8 = 152.
    int32_t slots = 0;
    if (context->evaluationArea != nullptr)
        std::memcpy(&slots, context->evaluationArea, sizeof slots);
    uint64_t figure = static_cast<uint64_t>(slots) * RPL_ITEM_DATA_NOMINAL + 8;
    if (context->errorText != nullptr)
        figure += static_cast<uint64_t>(context->errorText->capacity);
    if (w->output != nullptr)
        figure += static_cast<uint64_t>(w->output->capacity);
    figure += static_cast<uint64_t>(w->elementCapacity) * RPL_ELEMENT_NOMINAL;
    figure += static_cast<uint64_t>(w->pending.capacity + w->rows.capacity) * RPL_POINTER_NOMINAL;
    figure += static_cast<uint64_t>(w->conv.convBufferSize) + static_cast<uint64_t>(w->conv.errorTextLength);
    figure += w->memoryPeak;
    // Without the automaton the key-index pool counts as with it (see JoinKeyIndex).
    figure += static_cast<uint64_t>(w->index.automaton != 0 ? ttlMemReservSize(w->keyPool)
                                                             : ttlMemTallySize(&w->index.tally));
    figure += static_cast<uint64_t>(ttlMemTallySize(&w->outputTally));
    for (const QevaMemReserv* pool : {w->tokenPool, w->pathPool})
        figure += static_cast<uint64_t>(ttlMemReservSize(pool));
    figure += RPL_READ_BUFFER_NOMINAL;
    context->memoryFigure = figure;
}

extern "C" int64_t rplGetMemUsage(const ReplaceContext* context) {
    if (context == nullptr)
        return -1;
    return static_cast<int64_t>(context->memoryFigure + context->settings.parameterSize + kRplEstimateReserve);
}
