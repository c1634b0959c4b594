// Pieces shared by the condition and date calls of a running analysis: block sizes that follow the
// input, the reply variants of the condition calls, date records word by word, and the one-record
// parameter packets of the time forms.
#pragma once

#include <cstdint>

#include "ana_frame.h"
#include "lumvw.h"

namespace lumvw {

inline constexpr char kBadCountText[] =
    "A count is negative, a text is longer than 65535 bytes or the request would exceed 4 GiB.";
inline constexpr size_t kMasterValueWidth = 84;
inline constexpr size_t kMasterFlagAt = 84;
inline constexpr int16_t kTimeLongs = 36;

// fixed + entrySize * count when count >= 0 and the sum fits a u32 block length.
bool CountedSize(uint64_t fixed, uint64_t entrySize, int64_t count, uint32_t* size);
// A category pair (8 bytes) or a master value and its flag (text at 0, flag at 84).
void WriteEntry(BlockWriter& w, size_t at, const DICCondCategory& c);
void WriteEntry(BlockWriter& w, size_t at, const DICCondMaster& m);

// The fields 324 to 595 of a control point's category or master-value request (where conditions
// and category blocks): 324 aggregation id, 328 control point, 332 relative name (84), 416 option,
// 420 its label (84), 504 un_cate_opt, 508 its label (84), 592 the number of entries.
struct CategoryHead {
    int32_t aggId;
    uint32_t segcolId;
    const char* relativeName;
    uint32_t option;
    const char* optionLabel;
    uint32_t unCateOpt;
    const char* unCateLabel;
    uint32_t count; // set by the senders below
};
// One block of 600 + 8n bytes with the n pairs from 596, sent by the row's rule. A negative count,
// or pairs missing, gives 16 with nothing sent; no segment gives 16 with the row's memory form.
void SendCategoryPairs(AnaCall& call, CategoryHead head, int32_t count, const DICCondCategory* pairs);
// A chain of master-value blocks of 600 + 88k bytes (k <= 365 records from 596, text 84 and flag):
// the head in every block, n as u16 at 34, k as u16 at 312; the row's op in the first block and
// `laterOp` behind it. With no entry one block of `emptySize` bytes. A form that `takesNoPositive`
// sends a count of 0 or less as that one empty block, the count at 34, 312 and 592 (16-bit fields
// in two's complement); otherwise a negative count is refused. A count that does not fit its 16-bit
// fields (below -32768 or above 65535) or entries missing give 16 with nothing sent; a block not had
// gives 16 with the memory text of its place in the chain and MsgID empty.
struct MasterChainForm {
    uint16_t laterOp;
    const char* firstMemoryText;
    const char* laterMemoryText;
    uint32_t emptySize;
    bool takesNoPositive = false;
};
void SendMasterChain(AnaCall& call, const MasterChainForm& form, CategoryHead head, int32_t count,
                     const DICCondMaster* masters);

// The row's transport and rule; no answer field is read.
void SendOnly(AnaCall& call, Request request);
// Error-16 for every failure; the server's texts only when it sent a text.
void SendBounded(AnaCall& call, Request request);
// Pass-through, with the transport's texts for code 16 as well as 20.
void SendPassingMessage16(AnaCall& call, Request request);
// The condition text on a column: with `condId` (free form, 3260) or without (where form, 3284).
void ColumnCondition(AnaCall& call, int32_t aggId, const char* condId, const char* firstName, const char* secondName,
                     const char* condText);

// `words` 16-bit words of a date record into the block from `at`, little-endian.
void WriteWords(BlockWriter& w, size_t at, const void* record, size_t words);
// The same as longs, each word sign-extended.
void AppendWords(uint32_t* longs, const void* record, size_t words);
// The 36 longs of a time condition's packet record.
void TimeLongs(int32_t aggId, int32_t segcolId, const DICCloseDateInfo& closeDate, uint32_t dateUnit,
               const DICDateInfo& start, const DICDateInfo& end, const DICCloseTimeInfo& closeTime,
               uint32_t longs[kTimeLongs]);
// Create, append one record, send as `op`; on success with `answer`, the packet is handed over
// for reading, else it is freed. A failing step's rcode and texts stand.
void SendOnePacket(PUMCVT* cv, int32_t* rcode, int16_t texts, int16_t longCount, const char* text,
                   const uint32_t* longs, uint16_t op, DICParamPacket** answer, char* MsgID, char* MsgText);

} // namespace lumvw
