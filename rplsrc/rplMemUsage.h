// The memory figure of a join run and the estimate the API reports.
//
// The figure uses the nominal sizes of the 32-bit product, so that it reads the same on every
// build: the evaluation area (its slot word x 48 + 8), the error-text buffer and the result
// buffer, the element stack (capacity x 8), the pending and row lists (capacity x 4 each), the
// conversion buffer and the error text of the output conversion, the largest line seen while
// writing, the key-index, output-value, token-automaton and path-automaton pools
// (ttlMemReservSize) and 32769 for the read buffer. The record pool is not counted.
// The estimate adds the parameter size and 1 MB.
#pragma once

#include <stdint.h>

#include "rplsrc/rplContext.h"

enum { RPL_ITEM_DATA_NOMINAL = 48, RPL_POINTER_NOMINAL = 4, RPL_ELEMENT_NOMINAL = 8, RPL_READ_BUFFER_NOMINAL = 32769 };
constexpr uint64_t kRplEstimateReserve = 1048576;

// Writes the run's memory figure into the context (after the journal has been read).
void rplSetMemUsage(ReplaceContext* context);

extern "C" {
// The estimate in bytes: the figure + the parameter size + 1 MB; -1 for a NULL context.
int64_t rplGetMemUsage(const ReplaceContext* context);
}
