// The token automata of a join run, made with the aggregation engine's builders so that both
// engines read CSV and XML the same way.
//
// - CSV record automaton: the aggregation's 24-state CsvAutomaton (anasrc/t_make_pmm.h), in
//   the run's token pool. A doubled quote inside quotes carries the cut mark, so the value holds
//   one quote; its flags (3) make the result writer double it again.
// - XML token automaton: the aggregation's Sigma automaton (anasrc/ttlSigma.h): control
//   bytes, markup tokens and the six search-tag tokens of every element name of the run's
//   element-name table (ids 1 up to its count - 1).
// - Element-path automata (rplMstMakeKarama, rplJnlMakeKarama): the aggregation's path automaton
//   over element ids, from the items the file uses (kinds 1-3 by usage) and, for the journal, the
//   record node (kind 4).
// - Output escape automaton: the join writes CSV only, so its one replacement doubles a double
//   quote. It goes into the run's output conversion context together with the error text (the
//   QEVA_ERROR_STRING value) and a first conversion buffer of 6144 bytes.
#pragma once

#include "rplsrc/rplContext.h"

// 0; -3 (03000) when the pool is exhausted, trace "rplMakeCsvAutomaton error".
int rplMakeCsvAutomaton(ReplaceContext* context);
// 0; -3 (03000).
int rplMakeOutSigma(ReplaceContext* context);
// 0; -3 (03000), trace "rplMakeSigma error".
int rplMakeSigma(ReplaceContext* context);
// The path automaton of a master's items, or of the journal's items and record node. 0 or -3.
int rplMstMakeKarama(const JoinItemList* list, JoinKarama* karama, ReplaceContext* context);
int rplJnlMakeKarama(const JoinItemList* list, JoinKarama* karama, ReplaceContext* context);
