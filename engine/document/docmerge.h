// The server's data limits of a document's result and the message that refuses a result over them
// (internal to LUM_A_9000).
//
// The analysis server keeps three settings in its environment, read afresh at each execution:
//   "QD_MAX_DATA_KBYTE"   0 .. 2000000 kilobytes (1000 bytes), else 0: no size limit
//   "QD_MAX_DATA_NUMBER"  0 .. 1000000 records, else 0: no record limit
//   "QD_MAX_DATA_FUNC"    "PROHIBIT", "NULL", "LIMIT_DRILLTHROUGH" or "PROHIBIT_DRILLTHROUGH", else "NULL"
// The two drill-through functions serve client kind 5 only (for others they are "NULL"), and with both
// limits 0 the function is "NULL" whatever it said. The effective limit is the record limit, or the
// size limit turned into records by the record size when that is smaller; with a record size of 0 the
// size limit cannot be turned into records and sets no limit.
#pragma once

#include <string>

#include "engine/fwd.h"
#include "lumcstring.h"

namespace lum_document {

inline constexpr char kDataFuncNull[] = "NULL";
inline constexpr char kDataFuncProhibit[] = "PROHIBIT";
inline constexpr char kDataFuncLimitDrillThrough[] = "LIMIT_DRILLTHROUGH";
inline constexpr char kDataFuncProhibitDrillThrough[] = "PROHIBIT_DRILLTHROUGH";

// Kinds of the effective limit.
enum class LimitKind { kNone = 0, kBySize = 1, kByNumber = 2 };

struct DataLimits {
    long kilobytes = 0;      // the size limit kept, 0 for none
    long records = 0;        // the record limit kept, 0 for none
    std::string function;    // one of the four functions, normalised
    long recordSize = 0;     // bytes of one result record
    unsigned long limit = 0; // the effective record limit when kind is not kNone
    LimitKind kind = LimitKind::kNone;

    // A limit applies and refuses, rather than cuts, a result over it.
    bool Refuses() const;
    // `count` records are over the effective limit (unsigned, as the server's counts are).
    bool Over(unsigned long count) const;
};

// Reads the settings through the session and computes the effective limit for `recordSize`.
// REQUIRES a session with its communication context.
DataLimits ReadDataLimits(CZovEdizSession* session, long recordSize);

// The catalogue message that refuses `count` records (estimated size: count x record size):
// LUM45040I, then the two lines of the limit's kind indented by two spaces, then LUM45041I.
LUMCString OverLimitMessage(CZovEdizSession* session, const DataLimits& limits, long count);

} // namespace lum_document
