// Chunk chains (LengthString): a text of unknown length kept in fixed-size chunks, so it grows
// without copying and is written out in one pass (the raw text of the current XML record).
//
// The text runs from `start` in the first chunk to `end` in the last; the users fill the chain
// themselves: they write into the last chunk's data, move `end`, add a chunk when it is full, and
// move `start` past bytes they drop. Each chunk has chunkSize + 1 data bytes (room for a NUL).
#pragma once

#include <stdint.h>

#include "q7mzQeva.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct LengthStringChunk {
    char* data;                     // the bytes after the two header words
    struct LengthStringChunk* next; // NULL for the last chunk
} LengthStringChunk;

typedef struct LengthString {
    int32_t chunkSize;
    int32_t start; // offset of the text in the first chunk
    int32_t end;   // offset after the text in the last chunk
    LengthStringChunk* first;
    LengthStringChunk* last;
} LengthString;

// A chain of `chunks` (at least 1) empty chunks of chunkSize (at least 1) bytes.
// 0; -1 (03005) no out pointer or a bad size; -3 (03000; nothing left held).
int ttlLstrCreate(LengthString** chain, int32_t chunkSize, int32_t chunks, QevaMsgContext* ctx);
// Appends one empty chunk; `end` moves to its start. 0; -1; -3.
int ttlLstrAddChunk(LengthString* chain, QevaMsgContext* ctx);
// Writes the text to `fd`. 0; -1 no chain; -2 write failed (trace line, errno kept for the caller's
// system-call message).
int ttlLstrWrite(const LengthString* chain, int fd, QevaMsgContext* ctx);
// Frees every chunk but the last, which becomes the first; `start` and `end` are left for the
// caller to set. 0; -1.
int ttlLstrReset(LengthString* chain, QevaMsgContext* ctx);
// Frees the chunks and the head; *chain becomes NULL. NULL is allowed.
void ttlLstrFree(LengthString** chain);

#ifdef __cplusplus
}
#endif
