// The CSV byte automaton: 24 states, each with a successor for every byte value and a list of
// outputs, built once per run from the run's pool. A scanner follows one successor per input byte
// and stops only at states that carry an output.
//
//   state           output            NUL   "           ,         CR  LF  & ' < >         other   n-byte lead
//   Start           1 record start    Err   QuoteOpen   FieldEnd  CR  LF  PlainSpecial  Plain   Plain via n-1
//   continuations Plain           -                 Err   Err         FieldEnd  CR  LF  PlainSpecial  Plain   (as
//   Start) QuoteOpen       2 quoted field    Err   AfterQuote  Quoted    Quoted  QuotedSpecial Quoted  Quoted via
//   continuations Quoted          -                 (as QuoteOpen) AfterQuote      -                 Err   Doubled
//   FieldEnd  CR  LF  Err           Err     Err DoubledQuote    6 (1, flags 3)    (as QuoteOpen) FieldEnd        3
//   field end       (as Start) CarriageReturn  4 record end      (as Start, but LF goes to Start: CR LF ends one
//   record) LineFeed        4 record end      (as Start) PlainSpecial x4 6 (0, flags 2)    (as Plain) QuotedSpecial x4
//   6 (0, flags 2)   (as Quoted) Error           5 syntax error
// A continuation state takes any byte but NUL without looking at it, so the trail bytes of a
// multi-byte character (a Shift-JIS 0x5C, a ",") never end a field. Lead bytes follow the
// engine's character-length rule (ttlGetCharLength).
#pragma once

#include <stdint.h>

#include "q7mzQeva.h"
#include "qevasrc/qevaMemReserv.h"

#ifdef __cplusplus
extern "C" {
#endif

enum CsvStateId {
    CSV_ST_START = 0,
    CSV_ST_PLAIN = 1,
    CSV_ST_QUOTE_OPEN = 2,
    CSV_ST_QUOTED = 3,
    CSV_ST_AFTER_QUOTE = 4,
    CSV_ST_DOUBLED_QUOTE = 5,
    CSV_ST_FIELD_END = 6,
    CSV_ST_CARRIAGE_RETURN = 7,
    CSV_ST_LINE_FEED = 8,
    CSV_ST_PLAIN_SPECIAL = 9,   // 9..12, one per special byte
    CSV_ST_QUOTED_SPECIAL = 13, // 13..16
    CSV_ST_ERROR = 17,
    CSV_ST_PLAIN_CONT = 18,  // 18..20: 1, 2 or 3 bytes still to take, then Plain
    CSV_ST_QUOTED_CONT = 21, // 21..23: likewise, then Quoted
    CSV_STATE_COUNT = 24
};

enum CsvOutputCode {
    CSV_OUT_RECORD_START = 1,
    CSV_OUT_QUOTED_FIELD = 2,
    CSV_OUT_FIELD_END = 3,
    CSV_OUT_RECORD_END = 4,
    CSV_OUT_SYNTAX_ERROR = 5,
    CSV_OUT_SPECIAL = 6
};

// Marks of a field value (the word 2 of a special output).
enum { CSV_MARK_DOUBLED_QUOTE = 1, CSV_MARK_ESCAPE = 2 };

typedef struct CsvOutput {
    int32_t code;  // CsvOutputCode
    int32_t word1; // special: 1 for a doubled quote
    int32_t word2; // special: the marks it adds
    struct CsvOutput* next;
} CsvOutput;

typedef struct CsvState {
    struct CsvState* next[256];
    CsvOutput* output; // NULL: the scanner goes on
    int32_t id;        // CsvStateId
} CsvState;

typedef struct CsvAutomaton {
    CsvState* states[CSV_STATE_COUNT];
    // 1 for the bytes that lead the plain (0) and the quoted (1) field state back to itself, which
    // a scanner may pass over without following the automaton byte by byte.
    uint8_t stays[2][256];
} CsvAutomaton;

// Builds the automaton for the character code from `pool`. 0; -3 (03000) when the pool is exhausted.
int ttlMakeCsvAutomaton(CsvAutomaton* automaton, int32_t charCode, QevaMemReserv** pool, QevaMsgContext* ctx);
// The 24 empty states. 0 or -3.
int ttlInitializePmmCSV(CsvAutomaton* automaton, QevaMemReserv** pool, QevaMsgContext* ctx);
// Attaches the outputs of the table above. 0 or -3.
int ttlMakeCsvAutomatonAddOutput(CsvAutomaton* automaton, QevaMemReserv** pool, QevaMsgContext* ctx);
// Adds one output to a state, keeping its list ordered by code. 0 or -3.
int ttlAddOutput(CsvState* state, int32_t code, int32_t word1, int32_t word2, QevaMemReserv** pool,
                 QevaMsgContext* ctx);

#ifdef __cplusplus
}
#endif
