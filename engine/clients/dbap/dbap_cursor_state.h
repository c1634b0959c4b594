// DBAP_CURSOR_STATE: the client-side state of one open cursor, a segment of the client handle from a
// successful DBAPOPNITB to DBAPCLSITB. The kept batch is the whole answer chain of the last read
// request (walked with LumcGetNextBlock); `current` is the block the next record comes from and
// `position` where that record starts in it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "clients/lumvw_dbap.h"

struct DBAP_CURSOR_STATE {
    yssrv_values* values;  // the caller's column information, given at open
    yssrv_dataarea* data;  // the caller's record buffer, given at open
    void* kept;            // first block of the kept batch, null when none
    void* current;         // null when the kept batch is used up
    size_t position;       // offset inside `current`
    uint32_t serverCursor; // from the open answer
    uint32_t endFlag;      // from the first block of the last batch
    uint32_t token;        // the cursor's non-zero 32 bits on the wire
};
