// The in-memory aggregation of one CSV file on several threads.
//
// The first megabyte or so of records is read first, on this thread, as a sample: its groups tell
// how many threads the file is worth, and how it is read on them. Where one thread is worth it, the
// rest of the file follows the sample on its tree, as one pass reads it. Otherwise the sample's
// tree is dropped and the file, from the first record on, is cut at record boundaries: each cut is
// the byte after the first LF from a nominal offset on.
//
// Few groups: the file is cut into as many pieces as threads. Each piece is read on a thread of its
// own into trees of its own (one per part of the keys), with a message area of its own that no one
// reads; the trees are then merged in the pieces' order into the first one's
// (ttlHydraAbsorbLater), one part per thread, and the parts joined into the run's tree.
//
// Many groups, which every piece would meet again and the merge once more: the records are routed.
// The file is cut into chunks of a quarter megabyte; each thread reads the next chunk nobody has
// taken and packs every record for its part of the keys (ttlHydraPartOf, two parts per thread),
// and each part takes the records the chunks gave it into a tree of its own, chunk by chunk in the
// file's order, on whichever thread is free. Every group is then built once, from its records in
// their order. Each part is ordered as soon as it is complete, and the join of the parts into the
// run's tree puts their orders together.
//
// Either way the result is the one a single pass would build: the first record of every group, and
// its first values, come from the earliest record that has the group.
//
// Whatever could make the pieces differ from one pass is taken as a reason to give the threaded
// read up and let the run read the file the usual way, which then gives every message and code as
// it always has: any failure in any piece (a defective record, a count that overflows, a memory
// shortage), a cut that did not fall between records (an LF inside quotes, or an automaton that
// reads an LF as part of a character), and a sum that came near the end of its type in any piece
// (ttlSumsNearLimit), where the order of the additions could matter.
//
// Only a run of one CSV file with its title line (no schema file, no standard input), in memory
// (not bucketed), of at least two pieces' worth of bytes, and a thread count (qevaThreadCount)
// above one is cut; every other run reads the usual way.
#pragma once

#include <stdint.h>

#include "anasrc/ttlWork.h"

#ifdef __cplusplus
extern "C" {
#endif

// Bytes a piece has at least: a smaller file is read on fewer threads, or on one. Tests lower it,
// so that their small files are cut too.
extern int64_t ttlAnalyzePieceBytes;

// Runs whose records were read on several threads, for tests.
extern int64_t ttlAnalyzeThreadedReads;

// The threads the file after the sample is read on, whatever the sample gives (at most the
// threads there are), for tests; 0: the sample decides.
extern int ttlAnalyzeSpread;
// The threads the last read whose sample was taken was worth, for tests.
extern int ttlAnalyzeLastSpread;

// Whether a read on threads is routed (see ttlReadIntoHydraThreaded), for tests: 0 the sample
// decides, 1 always, -1 never.
extern int ttlAnalyzeRoute;
// 1 when the last read whose sample was taken was routed, else 0, for tests.
extern int ttlAnalyzeLastRouted;
// Runs whose records were read routed, for tests.
extern int64_t ttlAnalyzeRoutedReads;
// Bytes a chunk of a routed read has at least. Tests lower it, so that their small files are read
// in many rounds.
extern int64_t ttlAnalyzeRouteBytes;

// 1 when the records of the run's input are in work->hydra, read on several threads, with the
// reader's figures (record count, file name, memory maximum) as one pass leaves them; 0 when the
// run must read its input the usual way (nothing it keeps has changed).
int ttlReadIntoHydraThreaded(AnalyzeWork* work);

// The CSV result of an in-memory run written on several threads. The groups in key order (the
// tree's walk cut into ranges of its details, each walked on a thread of its own) are cut
// between subtrees of the first item that has rows (so that every subtotal lies within one cut)
// into as many parts as threads; each part is written on a thread of its own (its subtotals
// completed there, its share of the grand total gathered apart) into memory, and the parts follow
// the title line in order, the grand total after them, its shares added in order: the bytes one
// pass writes. A first pass over the groups adds up what every sum and count could reach; where a
// sum could come near the end of its type, or a count pass 2147483647, the result is written on
// one thread, as are XML results, trees of few groups and thread counts of one.
// Rows a part has at least: fewer groups are written on fewer threads, or on one. Tests lower it.
extern int64_t ttlAnalyzeOutputRows;
// Runs whose result was written on several threads, for tests.
extern int64_t ttlAnalyzeThreadedOutputs;

// 1 when the result rows are written (the caller closes the result as after ttlOutputHydra); 0
// when the caller must write them with ttlOutputHydra (nothing has changed); negative on a failure
// with its message set, which ends the run as a failure of ttlOutputHydra does.
int ttlOutputHydraThreaded(AnalyzeWork* work);

#ifdef __cplusplus
}
#endif
