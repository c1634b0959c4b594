// Options, current month, server messages and text check: the rows of the functions and the
// internal form of the text check, whose replacement has no width of its own (the export copies
// it into LUMVW_SVSTRING_SIZE bytes; the command converter takes it whole).
//
// Requests (FUNC_ID 0x99999999, every other byte zero):
//   4002 DICAPGetCurrentMonth      328   answer: u32 year 324, u32 month 328
//   4003 DICAPSetCurrentMonth      332   u32 year 324, u32 month 328
//   4004 DICAPGetIntOption         364   name char[36] 324; answer: u32 value 324, u32 set flag 328
//   4005 DICAPSetIntOption         364   name char[36] 324, u32 value 360
//   3101 DICAPAddMsg          336 + texts u32 324 328 332, two length-prefixed texts from 336;
//                                        answer: u32 message number 324
//   3102 DICAPGetMessageList       336   u32 324 328 332; form-2 answer in layout A, records of six
//                                        u32 and two length-prefixed texts
//   3103 DICAPGetDetailMsg         332   u32 keys 324 328; answer: i16 length 324, text from 326
//   3104 DICAPDelMsg               332   u32 keys 324 328
//   3105 DICAPCheckReceivedMessage 328   answer: u16 324 326 328 330
//   3106 DICAPGetReceivedMessage   336   u32 position 324, mode 328, in-out 332; answer: u32 in-out
//                                        324, u32 328..340, u32 second-text offset 344 (from 348; 0
//                                        none), first text from 348
//   3107 DICAPTouchReceivedMessage 328   u32 value 324
//   9001 DICAPCheckSVstring   42 + text  u32 mode 36, u16 length 40, text from 42 (its NUL behind,
//                                        not counted); compact answer: i16 rcode 34, u32 result 36,
//                                        i16 length 40, replacement from 42; on failure id from 44,
//                                        text from 54 to the end of the block
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "dic_frame.h"

namespace lumvw {

inline constexpr FunctionRow kGetCurrentMonthRow{"DICAPGetCurrentMonth", 4002, kR1, false, Memory::kText, "VWGTCRMN"};
inline constexpr FunctionRow kSetCurrentMonthRow{"DICAPSetCurrentMonth", 4003, kR1, false, Memory::kText, "VWSTCRMN"};
inline constexpr FunctionRow kGetIntOptionRow{"DICAPGetIntOption", 4004, kR1, false, Memory::kText, "VWGTINOP"};
inline constexpr FunctionRow kSetIntOptionRow{"DICAPSetIntOption", 4005, kR1, false, Memory::kText, "VWSTINOP"};
inline constexpr FunctionRow kAddMsgRow{"DICAPAddMsg", 3101, kR1, false, Memory::kEngine, "VWADDMSG"};
inline constexpr FunctionRow kGetMessageListRow{"DICAPGetMessageList", 3102, kR1, false, Memory::kEngine, "VWGTMSLS"};
inline constexpr FunctionRow kGetDetailMsgRow{"DICAPGetDetailMsg", 3103, kR1, false, Memory::kText, "VWGTDTMS"};
inline constexpr FunctionRow kDelMsgRow{"DICAPDelMsg", 3104, kR1, false, Memory::kText, "VWDELMSG"};
inline constexpr FunctionRow kCheckReceivedMessageRow{
    "DICAPCheckReceivedMessage", 3105, kR5, false, Memory::kEngine, "VWCKRVMS"};
inline constexpr FunctionRow kGetReceivedMessageRow{
    "DICAPGetReceivedMessage", 3106, kR5, false, Memory::kEngine, "VWGTRVMS"};
inline constexpr FunctionRow kTouchReceivedMessageRow{"DICAPTouchReceivedMessage",
                                                      3107,
                                                      kR5,
                                                      false,
                                                      Memory::kEngine,
                                                      "VWTCRVMS",
                                                      PathSource::kCopy,
                                                      0,
                                                      nullptr,
                                                      true};
inline constexpr FunctionRow kCheckSVstringRow{"DICAPCheckSVstring", 9001, kTwoPhase, false, Memory::kEngine,
                                               "VWCHKSTR"};

// The request segment of the text check: 4140 bytes, more for a longer text.
inline constexpr uint32_t kCheckSVstringSegment = 4140;
inline constexpr size_t kCheckSVstringTextAt = 42;
// The longest text the u16 length field of the request can carry.
inline constexpr size_t kCheckSVstringTextMax = UINT16_MAX;
inline constexpr CompactMessage kCheckSVstringMessage{34, 44, 54};
inline constexpr int32_t kCheckSVstringReplaced = 1;

// The text check with the whole replacement. true when the answer was in and read (result and
// replacement written; the replacement empty unless the result is 1). rcode, result and
// replacement are cleared at entry.
bool CheckSVstring(PUMCVT* cv, int32_t* rcode, uint32_t* jobId, uint32_t* done, int32_t mode, std::string_view text,
                   int32_t* result, std::string* replacement, char* msgId, char* msgText);
// CheckSVstring again and again, back to back, while rcode is 0 and *done is 0.
void CheckSVstringEx(PUMCVT* cv, int32_t* rcode, uint32_t* jobId, uint32_t* done, int32_t mode, std::string_view text,
                     int32_t* result, std::string* replacement, char* msgId, char* msgText);

} // namespace lumvw
