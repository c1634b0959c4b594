// The token automata of a join run, made with the aggregation engine's builders so that both
// engines read CSV and XML the same way.
//
// - CSV record automaton: the aggregation's 24-state CsvAutomaton (anasrc/com/t_make_pmm.h), in
//   the run's token pool. A doubled quote inside quotes carries the cut mark, so the value holds
//   one quote; its flags (3) make the result writer double it again.
// - Output escape automaton: the join writes CSV only, so its one replacement doubles a double
//   quote. It goes into the run's output conversion context together with the error text (the
//   QEVA_ERROR_STRING value) and a first conversion buffer of 6144 bytes.
#pragma once

#include "rplsrc/com/rplContext.h"

// 0; -3 (03000) when the pool is exhausted, trace "rplMakeCsvAutomaton error".
int rplMakeCsvAutomaton(ReplaceContext* context);
// 0; -3 (03000).
int rplMakeOutSigma(ReplaceContext* context);
