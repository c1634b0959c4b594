// The dumper's own reader of binary trace files (layout in al_ftrc_format.h), so that the dumper
// links nothing of the tool set. It behaves as the common library's reader, and is hardened for
// damaged or hostile files: every length is checked against the file before it is used, and the
// ring wrap (a length of 0, back to offset 20) is followed at most once, so reading always ends.
#pragma once

#include <cstdint>

namespace qv::ezrrtrc {

inline constexpr int kTraceNameMax = 63; // longer names keep their last 63 characters

// One record as the reader hands it out; its data goes to the caller's buffer.
struct TraceRecord {
    int32_t pid;
    int32_t gid;      // thread id
    uint32_t seconds; // since 1970
    int32_t microseconds;
    int32_t checkpoint;
    char name[kTraceNameMax + 1];
    uint32_t length; // data bytes; with result 1 the buffer size the record needs
};

struct TraceReader;

// A reader at the oldest record; nullptr when the file cannot be opened, is shorter than its header,
// does not begin with "AL_FTRC", has a version other than 1 or 2, or its oldest offset lies outside.
TraceReader* ALropenlftrace(const char* path);
// 0: one record, its data at the start of the buffer and the rest of the buffer cleared.
// 1: the record does not fit into size bytes; record->length says what it needs, and the next call
//    reads the same record. 2: no further record (again on every later call).
// -1: no reader, a read failure, a length below the record head or beyond the end of the file, or a
//    second wrap in one pass.
int ALreadlftrace(TraceReader* reader, TraceRecord* record, char* buffer, uint32_t size);
// 0, or -1 without a reader.
int ALrcloselftrace(TraceReader* reader);

} // namespace qv::ezrrtrc
