// The masters and the journal of a CSV join read on several threads.
//
// A file of one CSV file with its header line is cut into pieces at record boundaries (each cut
// the byte after the first LF from an even share of the file on), and each piece is read on a
// thread of its own under a context of its own (the run's settings, read only; its own pools,
// lists, buffers and message area, which no one reads).
//
// A master, when the key index has no automaton (every condition "=="): each piece makes its
// master records in its own key pool and lists them with their keys' hashes; when every piece has
// ended well and each ended where the next began, the run takes the pools and enters the records
// in reading order, feeding the memory figure's tallies as one pass would.
//
// The journal, once the masters are in the key index: each piece is joined and written under the
// run's key index, read only. The first piece writes into the result itself, behind the room the
// header still waiting in the run's buffer will take; every other piece into an unnamed temporary
// file beside the result. When every piece has ended well and each ended where the next began, the
// header goes into its room and the other pieces' lines follow the first piece's in the pieces'
// order (copied inside the kernel where it can): the bytes one pass writes.
//
// Anything else gives the threaded read up (the result cut back to what it held before the
// pieces), and the run reads the file the usual way, which then gives every message and code as
// it always has: a failure in a piece (a defective record, a full disk, a memory shortage), a cut
// that did not fall between records (an LF inside quotes), a join condition "=" (whose matching
// marks the master records it takes, in the index all pieces share), a file of several data
// files, a schema, standard input, XML, computed output items (journal), a result on standard
// output, a thread count (qevaThreadCount) of one or a file too small for two pieces.
#pragma once

#include <stdint.h>

#include "rplsrc/rplContext.h"

// Bytes a piece has at least. Tests lower it, so that their small journals are cut too.
extern int64_t rplJoinPieceBytes;
// Runs whose journal was read on several threads, for tests.
extern int64_t rplJoinThreadedReads;

// Masters read on several threads, for tests.
extern int64_t rplJoinThreadedMasters;

// Master `master` read on several threads when the key index has no automaton and the master is
// one CSV file with its header line: the pieces make their records in pools of their own (kept
// by the run), and the run enters them in reading order, as one pass would. 1 when done; 0 when
// the run must read the master the usual way (nothing it keeps has changed); negative when
// entering failed (its message set).
int rplMstReadThreaded(ReplaceContext* context, int32_t master);

// 1 when the journal has been joined and written on several threads; 0 when the run must read it
// the usual way (nothing it keeps has changed); negative when writing the pieces into the result
// failed (its message set), which ends the run as a failed write does.
int rplJnlReadThreaded(ReplaceContext* context);
