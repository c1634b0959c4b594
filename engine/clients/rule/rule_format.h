// Block layouts of the rule service (FUNC_ID 0x99999999); every number little endian.
//
// Request: 0 PUMCREQH (u8 1 | 0 | u16 31 | u8 1 | 0 | u16 31 | u32 FUNC_ID | u32 length | u32 link) | 32 u16 op
//   3400 base rules, 32348 bytes per block: 324 u32 rule value 1 | 328 rule value 2 | 332 announced count |
//        336 chain count (these three in the first block only) | 340 records in the block | 344 record bytes |
//        348 records: u32 v1 | u32 v2 | u32 v3 | i16 n | n characters | zero pad to 12 + roundup4(n + 2)
//   3401 rule expression, 528 bytes: 324 u32 selector | 328 [40] schema | 368 [40] table | 408 [80] third |
//        488 [40] fourth
//   3402 rule condition, 548 bytes: 324 u32 selector | 328 [40] schema | 368 [40] table | 408 [84] third |
//        492 u32 segment column | 496 [40] relative column | 536 u32 level | 540 u32 category sequence |
//        544 u32 fourth value
// Answer:  12 u32 length | 40 i16 status | 44 id | 56 text (both NUL-terminated) | 324.. results
//   3401: 324 expression | 3402: 324 u32 value, 328 text, 412 text
// Error answer of reqstr (rcode 16, 20): 32.. PUMCMSGBLK, id at 36, text at 46 (length 1070; 32 without).
#pragma once

#include <cstddef>
#include <cstdint>

namespace lumvwdic_rule {

inline constexpr uint32_t kFuncRule = 0x99999999;
inline constexpr uint8_t kOrderLittle = 1;
inline constexpr uint16_t kCharsetSjis = 31;

inline constexpr size_t kHeaderSize = 32;
inline constexpr size_t kOrderAt = 0;
inline constexpr size_t kCharsetAt = 2;
inline constexpr size_t kOrderAgainAt = 4;
inline constexpr size_t kCharsetAgainAt = 6;
inline constexpr size_t kFuncIdAt = 8;
inline constexpr size_t kLengthAt = 12;
inline constexpr size_t kLinkAt = 16;
inline constexpr size_t kOpAt = 32;

inline constexpr uint16_t kOpBaseRule = 3400;
inline constexpr uint16_t kOpExpression = 3401;
inline constexpr uint16_t kOpCondition = 3402;

// Base-rule blocks.
inline constexpr uint32_t kBaseBlockSize = 32348;
inline constexpr size_t kRuleValue1At = 324;
inline constexpr size_t kRuleValue2At = 328;
inline constexpr size_t kAnnouncedAt = 332;
inline constexpr size_t kChainCountAt = 336;
inline constexpr size_t kBlockCountAt = 340;
inline constexpr size_t kBlockBytesAt = 344;
inline constexpr size_t kRecordsAt = 348;
inline constexpr size_t kRecordFixedSize = 12; // the three values; the i16 length counts with the text
inline constexpr size_t kRecordTextMax = kBaseBlockSize - kRecordsAt - kRecordFixedSize - 2;

constexpr size_t RecordSize(size_t textLength) {
    return kRecordFixedSize + (textLength + 2 + 3) / 4 * 4;
}
static_assert(kRecordsAt + RecordSize(kRecordTextMax) == kBaseBlockSize);

// Rule expression request.
inline constexpr uint32_t kExpressionSize = 528;
inline constexpr size_t kSelectorAt = 324;
inline constexpr size_t kSchemaAt = 328;
inline constexpr size_t kSchemaWidth = 40;
inline constexpr size_t kTableAt = 368;
inline constexpr size_t kTableWidth = 40;
inline constexpr size_t kThirdAt = 408;
inline constexpr size_t kExprThirdWidth = 80;
inline constexpr size_t kExprFourthAt = 488;
inline constexpr size_t kExprFourthWidth = 40;

// Rule condition request.
inline constexpr uint32_t kConditionSize = 548;
inline constexpr size_t kCondThirdWidth = 84;
inline constexpr size_t kSegColumnAt = 492;
inline constexpr size_t kRelativeAt = 496;
inline constexpr size_t kRelativeWidth = 40;
inline constexpr size_t kLevelAt = 536;
inline constexpr size_t kCategorySeqAt = 540;
inline constexpr size_t kFourthValueAt = 544;

// Answers.
inline constexpr size_t kStatusAt = 40;
inline constexpr size_t kAnswerIdAt = 44;
inline constexpr size_t kAnswerIdWidth = 12;
inline constexpr size_t kAnswerTextAt = 56;
inline constexpr size_t kResultAt = 324;
inline constexpr size_t kCondText1At = 328;
inline constexpr size_t kCondText2At = 412;
inline constexpr size_t kErrorIdAt = 36;
inline constexpr size_t kErrorIdWidth = 10;
inline constexpr size_t kErrorTextAt = 46;

// What reaches the caller's buffers: an id of 11 characters and a text of 256, each with a NUL.
inline constexpr size_t kCallerIdChars = 11;
inline constexpr size_t kCallerTextChars = 256;

inline constexpr int32_t kRcOk = 0;
inline constexpr int32_t kRcError = 16;
inline constexpr int32_t kRcClosed = 20;

inline constexpr int32_t kTraceLevel = 9;
inline constexpr int32_t kDumpLevel = 3;

} // namespace lumvwdic_rule
