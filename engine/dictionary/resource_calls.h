// Resources, their connections and the server environment: the steps their calls share.
//
// The one-record block of the resource family (4436 bytes: counters 1, 1, 1 at 324..332, the
// record's size at 336, the record from 340) holds at most 4096 bytes of record; a larger one is
// refused before anything is sent, so no request is ever cut.
//
// Passwords: the server takes them as they are, so they travel in the clear on the data channel
// (the data-channel shuffle is not encryption) and DICAPInfResource hands stored ones to its
// caller. They never reach a trace or a log, and the calls wipe the copies they make of them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "dic_frame.h"

namespace lumvw {

inline constexpr uint32_t kResourceRecordMax = kResourceBlockSize - kChainRecordsAt; // 4096
inline constexpr char kResourceRecordTooLargeText[] = "A request record is larger than 4096 bytes and cannot be sent.";

// The one-record block of `record` (header length 340 + its size), or empty: memory short (the
// row's form) or a record above 4096 bytes (16 with kResourceRecordTooLargeText).
Request ResourceRequest(Call& call, std::string_view record);

// The error-log record "(Name) Error. Rcode=.. MsgID=.. MsgText=.." of a failed call whose row
// has an error log; nothing when the call stands.
void LogFailure(Call& call);

// Overwrites a copy that may hold a password before it is released.
void Wipe(std::string* text);

} // namespace lumvw
