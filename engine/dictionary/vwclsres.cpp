// The closing-resource entries kept with the resources: read as a list (DICAPGetCloseResource) and
// sent as a chain filled entry by entry (DICAPUpdateCloseResource).
//
// Requests (FUNC_ID 0x99999999, every other byte zero):
//   2165 DICAPGetCloseResource     456  u32 number 1 at 324, names 1..3 at 328, 368, 408 (40 each),
//                                       u32 numbers 2, 3 at 448, 452; answer: resource-family
//                                       counters (total 324, read 328, in block 332) and 20-byte
//                                       records (five u32) from 340
//   2166 DICAPUpdateCloseResource  chain of 1024-byte blocks: 324 u32 entries of the chain (first
//                                  block, set when sent), 328 entries appended (first block), 332
//                                  entries in this block, 336 fill position (464 in a new block);
//                                  first block only: u32 number 1 at 340, names 1..3 at 344, 384,
//                                  424 (40 each); 12-byte entries (three u32) from 464, at most 46
//                                  a block. Each block goes out with its fill position as length.
#include <string>

#include "dic_list.h"
#include "lumvw.h"

namespace lumvw {
namespace {

constexpr FunctionRow kGetCloseRow{"DICAPGetCloseResource", 2165, kR2,       false, Memory::kTag, "VWGTCLSR",
                                   PathSource::kCopy,       0,    "vwgtclsr"};
constexpr FunctionRow kUpdateCloseRow{"DICAPUpdateCloseResource", 2166, kR2,       false, Memory::kTag, "VWUPTCUS",
                                      PathSource::kCopy,          0,    "vwupclsr"};

constexpr size_t kNameWidth = 40;

constexpr uint32_t kGetCloseSize = 456;
constexpr size_t kGetNumber1At = 324;
constexpr size_t kGetName1At = 328; // names 1 to 3, 40 bytes apart
constexpr size_t kGetNumber2At = 448;
constexpr size_t kGetNumber3At = 452;
constexpr size_t kCloseRecordSize = 20;
constexpr int kCloseRecordWords = 5;

constexpr uint32_t kCloseBlockSize = 1024;
// The counters of a chain block (kChainCountAt, kChainAppendedAt, kChainInBlockAt); the word at
// 336 is the fill position here.
constexpr size_t kFillAt = 336;
constexpr size_t kNumber1At = 340;
constexpr size_t kName1At = 344; // names 1 to 3, 40 bytes apart
constexpr uint32_t kEntriesAt = 464;
constexpr uint32_t kEntrySize = 12;

constexpr int32_t kOpAppend = 1;
constexpr int32_t kOpSend = 2;

// The first block carries number 1 and the three names.
struct ChainHead {
    int32_t number1;
    const char* names[3];
};

// A zeroed 1024-byte chain block with header, op and fill position (M-tag when memory is short).
void* NewCloseBlock(Call& call, const ChainHead* head) {
    void* block = call.NewSegment(kCloseBlockSize, Memory::kTag);
    if (block == nullptr)
        return nullptr;
    BlockWriter w(block, kCloseBlockSize);
    w.Header(kCloseBlockSize);
    w.U16(kOpAt, call.row().op);
    w.U32(kFillAt, kEntriesAt);
    if (head != nullptr) {
        w.U32(kNumber1At, static_cast<uint32_t>(head->number1));
        for (size_t i = 0; i < 3; ++i)
            w.FixedText(kName1At + kNameWidth * i, kNameWidth, TextOf(head->names[i]));
    }
    return block;
}

void FreeChain(PUMCVT* cv, void** anchor) {
    DICAPFreeBlockChain(cv, *anchor);
    *anchor = nullptr;
}

} // namespace
} // namespace lumvw

using namespace lumvw;

extern "C" void DICAPGetCloseResource(PUMCVT* cv, int32_t* rcode, int32_t op, void** ca, int32_t number1,
                                      const char* name1, const char* name2, const char* name3, int32_t number2,
                                      int32_t number3, int32_t* out1, int32_t* out2, int32_t* out3, int32_t* out4,
                                      int32_t* out5, char* MsgID, char* MsgText) {
    Call call(cv, kGetCloseRow, rcode, MsgID, MsgText, false);
    call.TraceEntry("op=%ld ca=%08lx number1=%ld\n", op, reinterpret_cast<intptr_t>(*ca), number1);
    int32_t* const outs[kCloseRecordWords] = {out1, out2, out3, out4, out5};
    for (int32_t* out : outs)
        *out = 0;
    const auto send = [&](Call& c, AnswerChain* answer) {
        Request request = c.NewRequest(kGetCloseSize);
        if (!request)
            return false;
        BlockWriter& w = request.writer();
        w.U32(kGetNumber1At, static_cast<uint32_t>(number1));
        const char* names[] = {name1, name2, name3};
        for (size_t i = 0; i < 3; ++i)
            w.FixedText(kGetName1At + kNameWidth * i, kNameWidth, TextOf(names[i]));
        w.U32(kGetNumber2At, static_cast<uint32_t>(number2));
        w.U32(kGetNumber3At, static_cast<uint32_t>(number3));
        return c.Synchronous(std::move(request), answer);
    };
    const auto read = [&outs](const BlockReader& block, size_t at, size_t* size) {
        uint32_t words[kCloseRecordWords];
        for (int i = 0; i < kCloseRecordWords; ++i)
            if (!block.U32(at + 4 * static_cast<size_t>(i), &words[i]))
                return false;
        for (int i = 0; i < kCloseRecordWords; ++i)
            *outs[i] = static_cast<int32_t>(words[i]);
        *size = kCloseRecordSize;
        return true;
    };
    ListForm2(call, Form2Layout{Form2Counters::kB, kOpSend, kRcOk, Memory::kTag}, op, ca, send, read);
}

extern "C" void DICAPUpdateCloseResource(PUMCVT* cv, int32_t* rcode, int32_t op, void** anchor, int32_t number1,
                                         const char* name1, const char* name2, const char* name3, int32_t value1,
                                         int32_t value2, int32_t value3, char* MsgID, char* MsgText) {
    Call call(cv, kUpdateCloseRow, rcode, MsgID, MsgText, false);
    call.TraceEntry("op=%ld number1=%ld\n", op, number1);
    if (*anchor == nullptr) {
        const ChainHead head{number1, {name1, name2, name3}};
        *anchor = NewCloseBlock(call, &head);
        if (*anchor == nullptr)
            return;
    }
    void* first = *anchor;
    if (op == kOpAppend) {
        void* last = first;
        while (void* next = LumcGetNextBlock(last))
            last = next;
        if (OwnBlockWord(last, kLengthAt) < OwnBlockWord(last, kFillAt) + kEntrySize) {
            void* fresh = NewCloseBlock(call, nullptr);
            if (fresh == nullptr)
                return FreeChain(cv, anchor);
            LumcSetNextBlock(last, fresh);
            SetOwnBlockWord(last, kLinkAt, kLinkFollows);
            last = fresh;
        }
        const uint32_t fill = OwnBlockWord(last, kFillAt);
        const int32_t values[] = {value1, value2, value3};
        for (size_t i = 0; i < 3; ++i)
            SetOwnBlockWord(last, fill + 4 * i, static_cast<uint32_t>(values[i]));
        SetOwnBlockWord(last, kFillAt, fill + kEntrySize);
        SetOwnBlockWord(last, kChainInBlockAt, OwnBlockWord(last, kChainInBlockAt) + 1);
        SetOwnBlockWord(first, kChainAppendedAt, OwnBlockWord(first, kChainAppendedAt) + 1);
        return;
    }
    if (op != kOpSend)
        return;
    for (void* block = first; block != nullptr; block = LumcGetNextBlock(block))
        SetOwnBlockWord(block, kLengthAt, OwnBlockWord(block, kFillAt));
    SetOwnBlockWord(first, kChainCountAt, OwnBlockWord(first, kChainAppendedAt));
    AnswerChain answer;
    call.SynchronousChain(first, &answer);
    FreeChain(cv, anchor);
}
