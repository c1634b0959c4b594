// The join itself: join keys, the key index of the master records, matching of journal records
// and the result lines.
//
// Key index: an Aho-Corasick automaton over nibbles (a byte is two steps, high nibble first), so
// a state has 16 transitions instead of 256. All masters share it; entries carry their master.
// The automaton must stay aligned to whole bytes: the sink stands for "the root after one nibble
// no key continues" and leads back to the root on every nibble, and the completion treats every
// missing root transition as the sink, so a state in the middle of a byte never fails to a state
// at a byte boundary. After completion a state's output list holds the records of every key that
// ends its path, longest key first, records of equal keys in reading order.
//
// "==" finds its records through a hash table of the keys entered instead (equal keys' records
// in reading order); a run whose conditions are all "==" builds no automaton at all and only
// counts the states it would have made, for the memory figure, and keeps the table compact, one
// word per key (see JoinKeyIndex).
//
// Matching per journal record and master: "=" takes every record of the master whose key occurs
// in the journal key, ordered by where the key ends (longer keys first at one position), each
// record once; "==" the records whose key equals the journal key. An empty key matches nothing.
// Rows: a left outer join; with matches A1, A2 and B1, B2 of two masters the rows are (A1,B1),
// (A2,B1), (A1,B2), (A2,B2).
#pragma once

#include <stdint.h>

#include <vector>

#include "rplsrc/rplContext.h"

// Builds a key from `terms` over `values` (slots of the file's item list) into the run's key
// buffer: literals as they are, items from their substr start (bytes from 0) for `length` bytes
// or to the end. 0 or -3.
int rplGetJoinSigmaKey(const std::vector<JoinTerm>& terms, JoinValue* const* values, ReplaceContext* context);

// The root and the sink of an empty index. 0 or -3.
int rplInitializeJoinSigma(ReplaceContext* context);
// A master record for the key in the key buffer: the master's output pairs and the record's
// values for them. NULL after 03000.
JoinMasterRecord* rplGetJoinSigmaOutput(int32_t masterIndex, JoinValue* const* values, ReplaceContext* context);
// Enters `record` under the key in the key buffer (not for an empty key). 0 or -3.
int rplJoinMakeGoTo(JoinMasterRecord* record, ReplaceContext* context);
// Enters a master record made by a piece of its master read on a thread of its own, whose key
// stands in the record's piece (rplJoinRecordKey), as rplGetJoinSigmaOutput and rplJoinMakeGoTo
// would have entered it: the key-index figure takes the record and its value pointers, then the
// states of its key; the record takes the run's output pairs of its master. Only without the
// automaton. 0 or -3.
int rplJoinEnterMaster(JoinMasterRecord* record, ReplaceContext* context);
// The key's bytes in the piece of a master record made without the automaton.
const char* rplJoinRecordKey(const JoinMasterRecord* record);
// Makes room in the exact-key table for `keys` more keys, as a master file's size promises, so
// that the table does not grow step by step; nothing when memory is short.
void rplJoinReserveKeys(ReplaceContext* context, int64_t keys);
// Failure states, output lists and the full transition tables. 0 or -3.
int rplCompleteJoinSigma(ReplaceContext* context);

// The records of `master` matching the key in the key buffer by operator `op` (RPL_OP_*),
// appended to the match list ("=" sets their matched marks, which "==" needs not). 0 or -3.
int rplJoinFindMatches(int32_t master, int32_t op, ReplaceContext* context);

// Hints for the "==" look-up of a journal key read ahead: nothing but cache prefetches, so a key
// that never comes costs only the prefetch. Given in three steps, each after the memory of the
// previous one has had time to arrive: the key's home slot of the exact-key table; the first
// record of the key (found in the table, NULL for a key not entered; in the compact table, the
// first record whose hash bits agree, which holds the key or not), returned for the last step;
// that record's output values.
uint64_t rplJoinKeyHash(const char* bytes, int32_t length);
void rplJoinPrefetchSlot(const JoinKeyIndex* index, uint64_t hash);
const JoinMasterRecord* rplJoinPrefetchRecord(const JoinKeyIndex* index, uint64_t hash, const char* key,
                                              int32_t length);
void rplJoinPrefetchValues(const JoinMasterRecord* record);

// Adds a snapshot of the journal value slots (`count` of them) to the pending records. 0 or -3.
int rplJnlGetRec(JoinValue* const* values, int32_t count, ReplaceContext* context);
// Joins every pending journal record into result rows. 0 or -3.
int rplJoinMain(ReplaceContext* context);
// The join and the line of one journal record when every master gives it at most one match, as
// rplJnlGetRec, rplJoinMain and rplWriteJoinResultFile would make and write its one row, but
// without the lists and pool pieces: for plain lines (no computed output item). `values` need not
// be NUL-terminated; `row` has room for a slot per output name. 1 when a master gives more
// matches (nothing written: the record takes those three steps); else their result.
int rplJoinSingleRow(JoinValue* const* values, JoinSlots row, ReplaceContext* context);
// Writes the rows as CSV lines. 0; -11 with the write message; -3.
int rplWriteJoinResultFile(ReplaceContext* context, int32_t slotCount, const JoinPtrList* rows);
// Empties the pending records and the rows (their memory is the record pool's).
void rplJoinClearRows(ReplaceContext* context);
