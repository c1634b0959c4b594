// Server session and identity: the rows of the functions and the internal forms of the calls
// whose texts have no width of their own (the exports copy them into LUMVW_TEXT_SIZE bytes).
//
// Requests (FUNC_ID 0x99999999, every other byte zero):
//   3001 DICAPWhoAmI            324   answer: u32 authority at 324, name from 328
//   3002 DICAPWhoAmIEx           34   compact answer: i16 rcode 34, u32 36 40 44, five texts from 48;
//                                     on failure id from 52, text from 62
//   3003 DICAPWhoAmIInOracleBase 324  answer: name from 328
//   5000 DICAPGetUserInfo       324   answer: the 708-byte record from 324
//   5001 DICAPSetClientStatus   328   u32 status at 324
//    203 DICAPSetDicExclusion   340   u32 values at 324, 328, 332, 336
#pragma once

#include <cstdint>
#include <string>

#include "dic_frame.h"

namespace lumvw {

inline constexpr FunctionRow kWhoAmIRow{"DICAPWhoAmI",       3001, kR1, false, Memory::kText, "VWWHOAMI",
                                        PathSource::kCurrent};
inline constexpr FunctionRow kWhoAmIExRow{"DICAPWhoAmIEx", 3002, kTwoPhase, false, Memory::kEngine, "VWWHOAEX"};
inline constexpr FunctionRow kWhoAmIInOracleBaseRow{
    "DICAPWhoAmIInOracleBase", 3003, kR1, false, Memory::kText, "VWWHOORA", PathSource::kCurrent};
inline constexpr FunctionRow kGetUserInfoRow{"DICAPGetUserInfo", 5000, kR2, false, Memory::kText, "VWGTUSIF"};
inline constexpr FunctionRow kSetClientStatusRow{"DICAPSetClientStatus", 5001, kR2, false, Memory::kText, "VWSTCLST"};
// R1 for transfers; the server rcode is taken whatever it is.
inline constexpr FunctionRow kSetDicExclusionRow{
    "DICAPSetDicExclusion",
    203,
    Variant{Exchange::kSynchronous, Entry::kFullClear, Transfer::kPass20, ServerRule::kOwn},
    false,
    Memory::kText,
    "VWSTDCEX"};

inline constexpr uint32_t kWhoAmIExLength = 34;
inline constexpr CompactMessage kWhoAmIExMessage{34, 52, 62};
inline constexpr int kWhoAmIExTexts = 5;

struct WhoAmIExAnswer {
    int32_t value1 = 0;
    int32_t value2 = 0;
    int32_t value3 = 0;
    std::string texts[kWhoAmIExTexts];
};

// The user name comes whole; written only on success.
void WhoAmI(PUMCVT* cv, int32_t* rcode, int32_t* authority, std::string* userName, char* msgId, char* msgText);
void WhoAmIInOracleBase(PUMCVT* cv, int32_t* rcode, std::string* userName, char* msgId, char* msgText);
// true when the answer was in and *answer was written.
bool WhoAmIEx(PUMCVT* cv, int32_t* rcode, uint32_t* jobId, uint32_t* done, WhoAmIExAnswer* answer, char* msgId,
              char* msgText);

} // namespace lumvw
