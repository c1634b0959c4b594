// How many threads an engine pass of the query engine may use.
//
// The search, aggregation and join passes cut their input at record boundaries and work the pieces on
// several threads when the process has several cores. The result files are byte-identical whatever the
// count: a count of 1 gives the single-threaded pass.
//
// The environment variable QEVA_MAX_THREADS sets the count (a decimal number, 1 or more); without it,
// or with a value that is no such number, the count is the number of cores the process may run on
// (its CPU affinity), never less than 1. The value is read at each call, so a caller may change it
// between passes.
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

// The environment variable that sets the engine's thread count.
#define QEVA_THREADS_VARIABLE "QEVA_MAX_THREADS"
// No pass uses more threads than this, whatever the cores or the setting.
enum { QEVA_THREADS_LIMIT = 64 };

// The number of threads a pass may use: 1 .. QEVA_THREADS_LIMIT.
int qevaThreadCount(void);

#ifdef __cplusplus
}
#endif
