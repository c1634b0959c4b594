// Dictionary entries: add, delete, rename, the entry sequence, the temporary entry by name and the
// entry description with the built-in time-series label.
//
// Requests (every byte not named is zero):
//   1101 DICAPAddEntry      688  324 kind; slots: 328 name (48), 378 description (256), 636 third
//                                text (50); answer: 324 new entry id
//   1102 DICAPDelEntry      332  324 kind, 328 entry id
//   1103 DICAPRenameEntry   748  324 kind, 328 entry id; slots: 332 name (50), 384 description
//                                (258), 644 third text (102)
//   1104 DICAPSetEntrySeq   chain of 1140-byte blocks, each of length 340 + 8 x its pairs: 324 kind
//                                (every block), 328 pairs of the chain (first block), 332 pairs in
//                                the block (at most 100), 340 pairs (u32 entry id, u32 sequence);
//                                the pair with entry id -1 ends the chain and goes with it
//   1105 DICAPGetTempEntry  376  324 entry name (52, NUL-terminated); answer: 324 entry id
//   1106 DICAPGetEntryDesc  332  324 kind, 328 entry id; answer: 324 kind, 328 name (52), 380
//                                description (260), 640 and 644 time stamps, 648 third text to the
//                                end of the block
// A slot is an i16 length and then room for the text's bytes without a NUL: the widths above are that
// room, behind the length word (328 + 2 + 48 = 378, the next slot). A text up to its width goes
// whole; a longer one is cut at its last whole character within the width. 1101 to 1104 pass the
// transport's and the server's codes on; 1105 and 1106 turn every transport failure into 20 and copy
// the server's message whatever it holds.
#include <algorithm>
#include <string>
#include <string_view>

#include "ana_definition_calls.h"
#include "ana_held_chain.h"
#include "ana_period_labels.h"
#include "code_page.h"
#include "lumvw.h"

namespace lumvw {
namespace {

constexpr AnaRow kAddRow{"DICAPAddEntry", 1101, AnaTransport::kSynchronous, AnaRule::kPassThrough};
constexpr AnaRow kDeleteRow{"DICAPDelEntry", 1102, AnaTransport::kSynchronous, AnaRule::kPassThrough};
constexpr AnaRow kRenameRow{"DICAPRenameEntry", 1103, AnaTransport::kSynchronous, AnaRule::kPassThrough};
constexpr AnaRow kSequenceRow{"DICAPSetEntrySeq", 1104, AnaTransport::kSynchronous, AnaRule::kPassThrough};
// The transport half of the error-16 rule gives the texts of codes 16 and 20; the calls make it 20.
constexpr AnaRow kTempEntryRow{"VWGTTEEN", 1105, AnaTransport::kSynchronous, AnaRule::kError16, 3};
constexpr AnaRow kDescribeRow{"VWGTENDE", 1106, AnaTransport::kSynchronous, AnaRule::kError16, 3};

constexpr size_t kKindAt = 324;
constexpr size_t kEntryIdAt = 328;
constexpr size_t kTempEntryIdAt = 324;
constexpr size_t kLengthWord = 2;

constexpr uint32_t kAddSize = 688;
constexpr uint32_t kDeleteSize = 332;
constexpr uint32_t kRenameSize = 748;
constexpr uint32_t kTempEntrySize = 376;
constexpr uint32_t kDescribeSize = 332;
constexpr size_t kTempNameWidth = 52;

struct Slot {
    size_t at;    // the length word
    size_t width; // the text's room behind it
};
constexpr Slot kAddSlots[3] = {{328, 48}, {378, 256}, {636, 50}};
constexpr Slot kRenameSlots[3] = {{332, 50}, {384, 258}, {644, 102}};

constexpr int32_t kRenameDumpLevel = 7;
constexpr uint32_t kRenameDumpSize = 324;
constexpr int32_t kRenameEndLevel = 3;

// The entry sequence chain.
constexpr uint32_t kSequenceBlockSize = 1140;
constexpr uint32_t kSequenceHeadSize = 340;
constexpr uint32_t kPairsPerBlock = 100;
constexpr uint32_t kPairSize = 8;
constexpr size_t kChainPairsAt = 328;
constexpr size_t kBlockPairsAt = 332;
constexpr int32_t kEndOfSequence = -1;
constexpr int32_t kSequenceDumpLevel = 3;

// The description answer.
constexpr size_t kDescNameAt = 328;
constexpr size_t kDescNameWidth = 52;
constexpr size_t kDescTextAt = 380;
constexpr size_t kDescTextWidth = 260;
constexpr size_t kDescStamp1At = 640;
constexpr size_t kDescStamp2At = 644;
constexpr size_t kDescThirdAt = 648;
constexpr size_t kThirdTextOutSize = 52; // the buffer the server access layer passes

// Time-series entries carry a label of their own in every language: the texts of the time-series
// period label, whichever of the ids it is.
constexpr uint32_t kTimeSeriesFirst = 70;
constexpr uint32_t kTimeSeriesLast = 77;
constexpr uint32_t kTimeSeriesLabel = 70;

// The slot is written within its own bytes, so that no slot's padding reaches the next one.
void SlotText(BlockWriter& writer, const Slot& slot, const char* text) {
    const std::string_view whole = TextOf(text);
    const std::string_view cut =
        whole.substr(0, qv::platform::CharBoundaryPrefix(qv::platform::GetACP(), whole, slot.width));
    writer.U16(slot.at, static_cast<uint16_t>(cut.size()));
    writer.Bytes(slot.at + kLengthWord, cut);
}

// The reply rule of 1105 and 1106: true with the answer when transport and server gave 0. Any
// transport failure is 20 (the texts of 16 and 20 already copied); a server failure gives its code
// with both texts, whatever they hold.
bool LookupExchange(AnaCall& call, Request request, AnswerChain* answer) {
    if (!request)
        return false;
    if (!call.Transported(std::move(request), answer)) {
        call.SetRcode(kRcClosed);
        return false;
    }
    const BlockReader block(answer->first());
    int16_t server = 0;
    if (answer->first() == nullptr || !block.I16(kServerRcodeAt, &server)) {
        call.Malformed();
        return false;
    }
    if (server == 0)
        return true;
    call.ServerResult(block, AnaRule::kError16); // both texts
    call.SetRcode(server);
    return false;
}

// Appends one pair to the sequence chain in *word, starting the chain when the word is NULL; false
// (the chain freed, the word NULL, the allocator's rcode) when memory is short.
bool AppendPair(AnaCall& call, void** word, uint32_t kind, int32_t entryId, uint32_t sequence) {
    const auto fresh = [&]() -> void* {
        void* block = NewChainBlock(call, kSequenceBlockSize, kSequenceHeadSize);
        if (block != nullptr)
            PutHeldU32(block, kKindAt, kind);
        return block;
    };
    if (*word == nullptr && (*word = fresh()) == nullptr)
        return false;
    void* block = LastChainBlock(*word);
    if (HeldU32(block, kBlockPairsAt) >= kPairsPerBlock) {
        void* next = fresh();
        if (next == nullptr) {
            FreeHeldChain(call.cv(), word);
            return false;
        }
        LinkChainBlock(block, next);
        block = next;
    }
    const uint32_t length = HeldU32(block, kLengthAt);
    PutHeldU32(block, length, static_cast<uint32_t>(entryId));
    PutHeldU32(block, length + 4, sequence);
    PutHeldU32(block, kLengthAt, length + kPairSize);
    PutHeldU32(block, kBlockPairsAt, HeldU32(block, kBlockPairsAt) + 1);
    PutHeldU32(*word, kChainPairsAt, HeldU32(*word, kChainPairsAt) + 1);
    return true;
}

} // namespace

bool GetEntryDesc(PUMCVT* cv, int32_t* rcode, uint32_t kind, uint32_t entryId, EntryDescription* out, char* msgId,
                  char* msgText) {
    AnaCall call(cv, kDescribeRow, rcode, msgId, msgText);
    call.TraceStart("kind=%ld,entry_id=%ld\n", static_cast<int32_t>(kind), static_cast<int32_t>(entryId));
    *out = EntryDescription{};
    Request request = call.NewRequest(kDescribeSize);
    if (request) {
        request.writer().U32(kKindAt, kind);
        request.writer().U32(kEntryIdAt, entryId);
    }
    AnswerChain answer;
    if (!LookupExchange(call, std::move(request), &answer))
        return false;
    const BlockReader block(answer.first());
    EntryDescription d;
    if (!block.U32(kKindAt, &d.kind) || !block.Text(kDescNameAt, kDescNameWidth, &d.name) ||
        !block.Text(kDescTextAt, kDescTextWidth, &d.description) || !block.U32(kDescStamp1At, &d.stamp1) ||
        !block.U32(kDescStamp2At, &d.stamp2) ||
        (block.length() > kDescThirdAt && !block.Text(kDescThirdAt, SIZE_MAX, &d.thirdText))) {
        call.Malformed();
        return false;
    }
    d.name.resize(std::min(d.name.size(), kDescNameWidth - 1));
    d.description.resize(std::min(d.description.size(), kDescTextWidth - 1));
    if (entryId >= kTimeSeriesFirst && entryId <= kTimeSeriesLast) {
        const PeriodLabel* label = FindPeriodLabel(kTimeSeriesLabel);
        const auto language = static_cast<size_t>(LabelLanguageOf(cv));
        d.name = label->name[language];
        d.description = label->description[language];
    }
    *out = std::move(d);
    return true;
}

} // namespace lumvw

using namespace lumvw;

extern "C" void DICAPAddEntry(PUMCVT* cv, int32_t* rcode, uint32_t kind, const char* name, const char* description,
                              const char* text3, uint32_t* entryId, char* MsgID, char* MsgText) {
    AnaCall call(cv, kAddRow, rcode, MsgID, MsgText);
    if (entryId != nullptr)
        *entryId = 0;
    Request request = call.NewRequest(kAddSize);
    if (request) {
        BlockWriter& w = request.writer();
        w.U32(kKindAt, kind);
        SlotText(w, kAddSlots[0], name);
        SlotText(w, kAddSlots[1], description);
        SlotText(w, kAddSlots[2], text3);
    }
    SendForId(call, std::move(request), entryId);
}

extern "C" void DICAPDelEntry(PUMCVT* cv, int32_t* rcode, uint32_t kind, uint32_t entry_id, char* MsgID,
                              char* MsgText) {
    AnaCall call(cv, kDeleteRow, rcode, MsgID, MsgText);
    Request request = call.NewRequest(kDeleteSize);
    if (request) {
        request.writer().U32(kKindAt, kind);
        request.writer().U32(kEntryIdAt, entry_id);
    }
    SendForId(call, std::move(request), nullptr);
}

extern "C" void DICAPRenameEntry(PUMCVT* cv, int32_t* rcode, uint32_t kind, uint32_t entry_id, const char* name,
                                 const char* description, const char* text3, char* MsgID, char* MsgText) {
    {
        AnaCall call(cv, kRenameRow, rcode, MsgID, MsgText);
        Request request = call.NewRequest(kRenameSize);
        if (request) {
            BlockWriter& w = request.writer();
            w.U32(kKindAt, kind);
            w.U32(kEntryIdAt, entry_id);
            SlotText(w, kRenameSlots[0], name);
            SlotText(w, kRenameSlots[1], description);
            SlotText(w, kRenameSlots[2], text3);
        }
        const AnaHeadDump dump{kRenameDumpLevel, "(DICAPRenameEntry)AnswerBlock", kRenameDumpSize};
        SendForId(call, std::move(request), nullptr, &dump);
    }
    PUMCJDBG(kRenameEndLevel, "(DICAPRenameEntry)ended.rcode=%d\n", static_cast<intptr_t>(*rcode), 0, 0, 0, 0);
}

extern "C" void DICAPSetEntrySeq(PUMCVT* cv, int32_t* rcode, void** chain, uint32_t kind, int32_t entry_id,
                                 uint32_t sequence, char* MsgID, char* MsgText) {
    AnaCall call(cv, kSequenceRow, rcode, MsgID, MsgText);
    if (!AppendPair(call, chain, kind, entry_id, sequence) || entry_id != kEndOfSequence)
        return;
    DumpChainBlocks(kSequenceDumpLevel, "(DICAPSetEntrySeq)sbuff", *chain);
    AnswerChain answer;
    SendHeldChain(call, chain, &answer);
}

extern "C" void DICAPGetTempEntry(PUMCVT* cv, int32_t* rcode, const char* entry_name, uint32_t* entryId, char* MsgID,
                                  char* MsgText) {
    AnaCall call(cv, kTempEntryRow, rcode, MsgID, MsgText);
    call.TraceStart("entry_name=%s\n", reinterpret_cast<intptr_t>(entry_name != nullptr ? entry_name : ""));
    Request request = call.NewRequest(kTempEntrySize);
    if (request)
        request.writer().FixedText(kKindAt, kTempNameWidth, TextOf(entry_name));
    AnswerChain answer;
    if (!LookupExchange(call, std::move(request), &answer))
        return;
    uint32_t id = 0;
    if (!BlockReader(answer.first()).U32(kTempEntryIdAt, &id))
        return call.Malformed();
    if (entryId != nullptr)
        *entryId = id;
}

extern "C" void DICAPGetEntryDesc(PUMCVT* cv, int32_t* rcode, uint32_t kind, uint32_t entry_id, uint32_t* kindOut,
                                  char* name, char* description, uint32_t* stamp1, uint32_t* stamp2, char* text3,
                                  char* MsgID, char* MsgText) {
    EntryDescription d;
    GetEntryDesc(cv, rcode, kind, entry_id, &d, MsgID, MsgText);
    // A failed description leaves every output cleared (d is empty then).
    if (kindOut != nullptr)
        *kindOut = d.kind;
    CopyText(name, kDescNameWidth, d.name);
    CopyText(description, kDescTextWidth, d.description);
    if (stamp1 != nullptr)
        *stamp1 = d.stamp1;
    if (stamp2 != nullptr)
        *stamp2 = d.stamp2;
    CopyText(text3, kThirdTextOutSize, d.thirdText);
}
