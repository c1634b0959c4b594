// Hierarchical columns and display information of columns and tables: three form-2 lists with a
// close, the hierarchy chain that collects entries over several calls and is sent by op 2, and two
// updates that pass the caller's entry arrays through unchanged.
//
// Requests (FUNC_ID 0x99999999, every other byte zero):
//   2290 DICAPGetDisplayTblInfo      324  none; records of 792 bytes
//   2291 DICAPGetDisplayColInfo      404  name 1 at 324, name 2 at 364; records of 476 bytes
//   2292 DICAPUpdDisplayTblInfo      328 + 88 n  u32 table_num at 324, the entries from 328
//   2293 DICAPUpdDisplayColInfo      408 + 48 n  names at 324, 364, u32 item_num at 404, entries from 408
//   2294 DICAPGetHierarchicalColInfo 404  names at 324, 364; records of 84 bytes
//   2295 DICAPUpdHierarchicalColInfo chain of 32000-byte blocks (DICHierColBlock)
// Form-2 answers (layout B): 324 u32 total | 328 u32 read from this block | 332 u32 in this block |
//   records from 340.
// DICHierColBlock: 12 length (32000 while filled, 340 + bytes used when sent) | 32 op | 324 u32
//   entries in the chain (first block) | 332 u32 entries in this block | 336 u32 bytes used from 340 |
//   first block: 340 name 1, 380 name 2, entries from 420; later blocks: entries from 340.
//   Entry (92): name A (40), name B (40), u32 value, 8 zero bytes.
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "dic_list.h"
#include "lumvw.h"
#include "record_fields.h"

namespace lumvw {
namespace {

constexpr size_t kNameWidth = 40;
constexpr size_t kName2At = 364;
constexpr uint32_t kTwoNameRequestSize = 404;

constexpr int32_t kHierRecordSize = 84;
constexpr int32_t kDisplayColRecordSize = 476;
constexpr int32_t kDisplayTblRecordSize = 792;
constexpr int32_t kSizeOfHeader = 340;

constexpr uint32_t kHierBlockSize = 32000;
constexpr size_t kHierFirstName1At = 340;
constexpr size_t kHierFirstName2At = 380;
constexpr uint32_t kHierFirstUsed = 80; // the two names
constexpr uint32_t kHierEntrySize = 92;
constexpr uint32_t kHierRoomNeeded = 512; // a block with less room left is closed
constexpr size_t kHierValueAt = 80;

constexpr uint32_t kDisplayColFixed = 408;
constexpr uint32_t kDisplayColEntry = 48;
constexpr size_t kItemNumAt = 404;
constexpr uint32_t kDisplayTblFixed = 328;
constexpr uint32_t kDisplayTblEntry = 88;

constexpr FunctionRow kGetHierRow{"DICAPGetHierarchicalColInfo", 2294, kR1, false, Memory::kTag, "VWGTHICI"};
constexpr FunctionRow kGetDisplayColRow{"DICAPGetDisplayColInfo", 2291, kR1, false, Memory::kTag, "VWGTDICI"};
constexpr FunctionRow kGetDisplayTblRow{"DICAPGetDisplayTblInfo", 2290, kR1, false, Memory::kTag, "VWGTDITI"};
constexpr FunctionRow kUpdHierRow{"DICAPUpdHierarchicalColInfo", 2295, kR2, false, Memory::kTag, "VWUPHICI"};
// Full clear, T-16, S-keep-if-text.
constexpr Variant kDisplayUpdate{Exchange::kSynchronous, Entry::kFullClear, Transfer::k16, ServerRule::kKeepIfText};
constexpr FunctionRow kUpdDisplayColRow{"DICAPUpdDisplayColInfo", 2293, kDisplayUpdate, false, Memory::kTag, "VWUPDICI",
                                        PathSource::kCopy,        9};
constexpr FunctionRow kUpdDisplayTblRow{"DICAPUpdDisplayTblInfo", 2292, kDisplayUpdate, false, Memory::kTag, "VWUPDITI",
                                        PathSource::kCopy,        9};

// The start record of the error log; these calls write no end record.
void LogStart(const char* source, const FunctionRow& row) {
    const std::string line = "(" + std::string(row.name) + ") start.\n";
    LumcErrorLog_Dump0(1, source, 0, line.c_str(), 0, 0, 0, 0, 0);
}

// One of the three form-2 lists: every out-parameter cleared at entry, the request built by
// `build`, records of `recordSize` bytes.
template <typename Build>
void ClosedForm2List(Call& call, const char* source, int32_t op, void** ca, const std::vector<OutField>& fields,
                     int32_t recordSize, Build build) {
    ClearOuts(fields);
    LogStart(source, call.row());
    const auto send = [&](Call& c, AnswerChain* answer) {
        if (!c.Synchronous(build(c), answer))
            return false;
        const std::string line = "<<" + std::string(c.row().module) + ">> size of header=%ld\n";
        PUMCJDBG(5, line.c_str(), kSizeOfHeader, 0, 0, 0, 0);
        return true;
    };
    const auto read = [&](const BlockReader& block, size_t at, size_t* size) {
        if (!block.Has(at, static_cast<size_t>(recordSize)) || !CopyRecord(block, at, fields))
            return false;
        *size = static_cast<size_t>(recordSize);
        return true;
    };
    ListForm2(call, Form2Layout{Form2Counters::kB, 2, 0, Memory::kTag}, op, ca, send, read);
}

Request TwoNameRequest(Call& call, const char* name1, const char* name2) {
    Request request = call.NewRequest(kTwoNameRequestSize);
    if (request) {
        request.writer().FixedText(kParamsAt, kNameWidth, TextOf(name1));
        request.writer().FixedText(kName2At, kNameWidth, TextOf(name2));
    }
    return request;
}

// The hierarchy chain in the making: a segment of the client handle in the caller's anchor.
struct HierChain {
    void* first;
    void* current;
    size_t position; // where the next entry goes in the current block
};

void CloseHierChain(PUMCVT* cv, void** anchor) {
    if (*anchor == nullptr)
        return;
    DICAPFreeBlockChain(cv, static_cast<HierChain*>(*anchor)->first);
    int32_t rc = 0;
    FRESG0(cv, &rc, anchor);
    *anchor = nullptr;
}

// A zero-filled 32000-byte block with its header and op code; null (and the message) when short.
void* NewHierBlock(Call& call, const char* shortText) {
    void* block = call.NewSegment(kHierBlockSize);
    if (block == nullptr) {
        call.Fail(shortText);
        return nullptr;
    }
    BlockWriter w(block, kHierBlockSize);
    w.Header(kHierBlockSize);
    w.U16(kOpAt, call.row().op);
    return block;
}

// A count that makes a request of fixed + entry × count bytes, or a clear error.
bool EntryCountFits(Call& call, const char* what, int32_t count, const void* entries, uint32_t fixed, uint32_t entry) {
    if (count >= 0 && static_cast<uint64_t>(count) <= (UINT32_MAX - fixed) / entry &&
        (count == 0 || entries != nullptr))
        return true;
    char text[128];
    std::snprintf(text, sizeof text, "The number of %s (%ld) is not valid.", what, static_cast<long>(count));
    call.Fail(text);
    return false;
}

// The display updates: the fixed part by `put`, then the caller's entries unchanged.
template <typename Put>
void SendDisplayUpdate(Call& call, uint32_t fixed, uint32_t entrySize, int32_t count, const void* entries, Put put) {
    const uint32_t bytes = entrySize * static_cast<uint32_t>(count);
    Request request = call.NewRequest(fixed + bytes);
    if (request) {
        put(request.writer());
        if (bytes > 0)
            request.writer().Bytes(fixed, std::string_view(static_cast<const char*>(entries), bytes));
    }
    AnswerChain answer;
    call.Synchronous(std::move(request), &answer);
}

} // namespace
} // namespace lumvw

using namespace lumvw;

extern "C" void DICAPGetHierarchicalColInfo(PUMCVT* cv, int32_t* rcode, int32_t op, void** ca, const char* name1,
                                            const char* name2, char* nameA, char* nameB, int32_t* value, char* MsgID,
                                            char* MsgText) {
    Call call(cv, kGetHierRow, rcode, MsgID, MsgText, false);
    const std::vector<OutField> fields = {TextOut(0, kNameWidth, nameA), TextOut(40, kNameWidth, nameB),
                                          U32Out(80, value)};
    ClosedForm2List(call, "vwgthici", op, ca, fields, kHierRecordSize,
                    [&](Call& c) { return TwoNameRequest(c, name1, name2); });
}

extern "C" void DICAPGetDisplayColInfo(PUMCVT* cv, int32_t* rcode, int32_t op, void** ca, const char* name1,
                                       const char* name2, int32_t* value1, char* text1, char* text2, char* text3,
                                       int32_t* value2, int32_t* value3, int32_t* value4, int32_t* value5,
                                       int32_t* value6, int32_t* value7, char* MsgID, char* MsgText) {
    Call call(cv, kGetDisplayColRow, rcode, MsgID, MsgText, false);
    const std::vector<OutField> fields = {
        U32Out(0, value1),   TextOut(4, 136, text1), TextOut(140, 52, text2), TextOut(192, 260, text3),
        U32Out(452, value2), U32Out(456, value3),    U32Out(460, value4),     U32Out(464, value5),
        U32Out(468, value6), U32Out(472, value7),
    };
    ClosedForm2List(call, "vwgtdici", op, ca, fields, kDisplayColRecordSize,
                    [&](Call& c) { return TwoNameRequest(c, name1, name2); });
}

extern "C" void DICAPGetDisplayTblInfo(PUMCVT* cv, int32_t* rcode, int32_t op, void** ca, int32_t* value1, char* text1,
                                       int32_t* value2, char* text2, char* text3, char* text4, char* text5, char* text6,
                                       int32_t* value3, int32_t* value4, int32_t* value5, int32_t* value6, char* MsgID,
                                       char* MsgText) {
    Call call(cv, kGetDisplayTblRow, rcode, MsgID, MsgText, false);
    const std::vector<OutField> fields = {
        U32Out(0, value1),        TextOut(4, 132, text1),  U32Out(136, value2),     TextOut(140, 40, text2),
        TextOut(180, 256, text3), TextOut(436, 40, text4), TextOut(476, 40, text5), TextOut(516, 260, text6),
        U32Out(776, value3),      U32Out(780, value4),     U32Out(784, value5),     U32Out(788, value6),
    };
    ClosedForm2List(call, "vwgtditi", op, ca, fields, kDisplayTblRecordSize,
                    [](Call& c) { return c.NewRequest(kFixedRequestSize); });
}

extern "C" void DICAPUpdHierarchicalColInfo(PUMCVT* cv, int32_t* rcode, int32_t op, void** anchor, const char* name1,
                                            const char* name2, const char* nameA, const char* nameB,
                                            const int32_t* value, char* MsgID, char* MsgText) {
    Call call(cv, kUpdHierRow, rcode, MsgID, MsgText, false);
    LogStart("vwuphici", kUpdHierRow);
    if (*anchor == nullptr) {
        void* segment = call.NewSegment(sizeof(HierChain), Memory::kTag);
        if (segment == nullptr)
            return;
        auto* chain = new (segment) HierChain{nullptr, nullptr, 0};
        *anchor = chain;
        void* first = NewHierBlock(call, "Not enough memory. (VWUPHICI)");
        if (first == nullptr)
            return CloseHierChain(cv, anchor);
        BlockWriter names(static_cast<uint8_t*>(first) + kHierFirstName1At, 2 * kNameWidth);
        names.FixedText(0, kNameWidth, TextOf(name1));
        names.FixedText(kHierFirstName2At - kHierFirstName1At, kNameWidth, TextOf(name2));
        PutHeldU32(first, kChainBytesAt, kHierFirstUsed);
        chain->first = chain->current = first;
        chain->position = kChainRecordsAt + kHierFirstUsed;
    }
    auto* chain = static_cast<HierChain*>(*anchor);
    if (op == 2) {
        for (void* block = chain->first; block != nullptr; block = LumcGetNextBlock(block))
            PutHeldU32(block, kLengthAt, static_cast<uint32_t>(kChainRecordsAt) + HeldU32(block, kChainBytesAt));
        void* first = std::exchange(chain->first, nullptr);
        CloseHierChain(cv, anchor);
        AnswerChain answer;
        call.Synchronous(Request::Adopt(cv, first), &answer);
        return;
    }
    if (HeldU32(chain->current, kLengthAt) < HeldU32(chain->current, kChainBytesAt) + kHierRoomNeeded) {
        void* fresh = NewHierBlock(call, "Not enough memory.(VWUPHICI)");
        if (fresh == nullptr)
            return CloseHierChain(cv, anchor);
        LumcSetNextBlock(chain->current, fresh);
        PutHeldU32(chain->current, kLinkAt, kLinkFollows);
        chain->current = fresh;
        chain->position = kChainRecordsAt;
    }
    BlockWriter entry(static_cast<uint8_t*>(chain->current) + chain->position, kHierEntrySize);
    entry.FixedText(0, kNameWidth, TextOf(nameA));
    entry.FixedText(kNameWidth, kNameWidth, TextOf(nameB));
    entry.U32(kHierValueAt, static_cast<uint32_t>(value != nullptr ? *value : 0));
    PutHeldU32(chain->current, kChainBytesAt, HeldU32(chain->current, kChainBytesAt) + kHierEntrySize);
    PutHeldU32(chain->first, kChainCountAt, HeldU32(chain->first, kChainCountAt) + 1);
    PutHeldU32(chain->current, kChainInBlockAt, HeldU32(chain->current, kChainInBlockAt) + 1);
    chain->position += kHierEntrySize;
}

extern "C" void DICAPUpdDisplayColInfo(PUMCVT* cv, int32_t* rcode, const char* name1, const char* name2,
                                       int32_t item_num, const void* entries, char* MsgID, char* MsgText) {
    Call call(cv, kUpdDisplayColRow, rcode, MsgID, MsgText, false);
    call.TraceEntry("item_num=%ld\n", item_num);
    if (!EntryCountFits(call, "column entries", item_num, entries, kDisplayColFixed, kDisplayColEntry))
        return;
    SendDisplayUpdate(call, kDisplayColFixed, kDisplayColEntry, item_num, entries, [&](BlockWriter& w) {
        w.FixedText(kParamsAt, kNameWidth, TextOf(name1));
        w.FixedText(kName2At, kNameWidth, TextOf(name2));
        w.U32(kItemNumAt, static_cast<uint32_t>(item_num));
    });
}

extern "C" void DICAPUpdDisplayTblInfo(PUMCVT* cv, int32_t* rcode, int32_t table_num, const void* entries, char* MsgID,
                                       char* MsgText) {
    Call call(cv, kUpdDisplayTblRow, rcode, MsgID, MsgText, false);
    call.TraceEntry("table_num=%ld\n", table_num);
    if (!EntryCountFits(call, "table entries", table_num, entries, kDisplayTblFixed, kDisplayTblEntry))
        return;
    SendDisplayUpdate(call, kDisplayTblFixed, kDisplayTblEntry, table_num, entries,
                      [&](BlockWriter& w) { w.U32(kParamsAt, static_cast<uint32_t>(table_num)); });
}
