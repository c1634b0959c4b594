// The journal of a CSV join read on several threads.
//
// Once the masters are in the key index, a journal of one CSV file with its header line is cut
// into pieces at record boundaries (each cut the byte after the first LF from an even share of the
// file on). Each piece is read, joined and written on a thread of its own, under a context of its
// own (the run's settings and key index, read only; its own pools, lists, buffers and message
// area, which no one reads), into an unnamed temporary file beside the result. When every piece
// has ended well and each ended where the next began, the pieces' lines follow the header in the
// result in the pieces' order: the bytes one pass writes.
//
// Anything else gives the threaded read up before a byte reaches the result, and the run reads the
// journal the usual way, which then gives every message and code as it always has: a failure in a
// piece (a defective record, a full disk, a memory shortage), a cut that did not fall between
// records (an LF inside quotes), a join condition "=" (whose matching marks the master records
// it takes, in the index all pieces share), a journal of several files, a schema, standard input, XML,
// computed output items, a result on standard output, a thread count (qevaThreadCount) of one or
// a journal too small for two pieces.
#pragma once

#include <stdint.h>

#include "rplsrc/rplContext.h"

// Bytes a piece has at least. Tests lower it, so that their small journals are cut too.
extern int64_t rplJoinPieceBytes;
// Runs whose journal was read on several threads, for tests.
extern int64_t rplJoinThreadedReads;

// 1 when the journal has been joined and written on several threads; 0 when the run must read it
// the usual way (nothing it keeps has changed); negative when writing the pieces into the result
// failed (its message set), which ends the run as a failed write does.
int rplJnlReadThreaded(ReplaceContext* context);
