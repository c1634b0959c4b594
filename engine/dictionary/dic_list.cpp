/*
 * Returns list answers one record per call and builds the request blocks that go the other way. A
 * list reader called with a NULL anchor normally runs the caller's sender, and an open list
 * resumes from a position saved by the call before. Form 1 and the older lists save that position
 * in the answer block and can free blocks once read, while form 2 keeps the chain under a separate
 * context. Request records are gathered under an anchor until the announced count is reached, and
 * the call that reaches it sends the chain.
 */
#include "dic_list.h"

#include <cstring>
#include <new>
#include <string>

#include "dic_op_chain.h"
#include "little_endian.h"

namespace lumvw {
namespace {

// The stride of a list block: fixed, or the i16 at 38; 0 when malformed (0 or less).
int32_t StrideOf(const BlockReader& block, int32_t fixed) {
    if (fixed > 0)
        return fixed;
    int16_t stride = 0;
    return block.I16(kStrideAt, &stride) && stride > 0 ? stride : 0;
}

// Records [0, count) of `stride` bytes from 324 lie inside the block.
bool RecordsFit(const BlockReader& block, int64_t count, int32_t stride) {
    // The sign of count is tested before the casts, because a negative count would turn into a
    // huge size_t. Three records of 20 bytes need the bytes 324 to 383.
    return count >= 0 && block.Has(kRecordsAt, static_cast<size_t>(count) * static_cast<size_t>(stride));
}

void FreeAnchor(PUMCVT* cv, void** ca) {
    DICAPFreeBlockChain(cv, *ca);
    *ca = nullptr;
}

// Reads the record at the read index of the current block of a form-1 list, moving on to the
// next block (and freeing the one left) when the current one is read.
void ReadForm1(Call& call, const Form1Layout& layout, void** ca, const RecordReader& read) {
    // Loops because the next block may have no records either; each pass returns or moves one
    // block on.
    for (;;) {
        const BlockReader block(*ca);
        int16_t count = 0;
        int16_t index = 0;
        if (!block.I16(kBlockRecordsAt, &count) || !block.I16(kReadIndexAt, &index) || count < 0 || index < 0)
            return call.Malformed();
        // The index counts the records already returned, so a block of 2 records is used up at
        // index 2, and a block of 0 records is passed over at once.
        if (index >= count) {
            void* next = LumcGetNextBlock(*ca);
            if (next == nullptr)
                return call.SetRcode(kRcNoData);
            // The next pointer was fetched from this block, so the block can be freed only now.
            // The free works on a local copy, which leaves the anchor on the block still to be
            // read.
            void* left = *ca;
            *ca = next;
            int32_t rc = 0;
            FRESG0(call.cv(), &rc, &left);
            // The block must reach past the index field before anything is written there.
            if (!BlockReader(next).Has(kReadIndexAt, 2))
                return call.Malformed();
            // Whatever the answer carried in this field is overwritten, so reading starts at the
            // block's first record.
            PutHeldU16(next, kReadIndexAt, 0);
            continue;
        }
        const int32_t stride = StrideOf(block, layout.stride);
        if (stride == 0 || !RecordsFit(block, count, stride))
            return call.Malformed();
        size_t size = static_cast<size_t>(stride);
        if (!read(block, kRecordsAt + static_cast<size_t>(index) * static_cast<size_t>(stride), &size))
            return call.Malformed();
        // The index moves only after the record was copied. It is below count, an i16, so the new
        // value is at most 32767 and reads back as non-negative.
        PutHeldU16(*ca, kReadIndexAt, static_cast<uint16_t>(index + 1));
        return;
    }
}

} // namespace

void ListForm1(Call& call, const Form1Layout& layout, int32_t op, void** ca, const ListSender& send,
               const RecordReader& read) {
    PUMCVT* cv = call.cv();
    // A close with a NULL anchor gets past this test when opFirst is false; it then sends the
    // request below and drops the answer.
    if (op == layout.closeOp && (layout.opFirst || *ca != nullptr))
        return FreeAnchor(cv, ca);
    if (*ca == nullptr) {
        AnswerChain answer;
        if (!send(call, &answer) || op == layout.closeOp)
            return; // a failure leaves the anchor NULL; a close discards the answer
        // From here the anchor owns the chain, so the failure paths below have to free it through
        // the anchor.
        void* first = answer.Release();
        *ca = first;
        if (!BlockReader(first).Has(kReadIndexAt, 2)) {
            call.Malformed();
            return FreeAnchor(cv, ca);
        }
        PutHeldU16(first, kReadIndexAt, 0);
    }
    // An opening call falls through to here as well, so it already returns the first record.
    ReadForm1(call, layout, ca, read);
    // By the rule in the header the end of the data closes the list just as a failure does, so the
    // caller needs no closing call after rcode 10.
    if (!call.ok())
        FreeAnchor(cv, ca);
}

namespace {

bool OldPosition(const BlockReader& block, size_t at, int32_t* position) {
    // The field at 314 is signed. A negative position passes here and is turned down by ReadOld:
    // -1 gives record number 0, which is below 1.
    if (at == kReadIndexAt) {
        int16_t p = 0;
        return block.I16(at, &p) && (*position = p, true);
    }
    uint16_t p = 0;
    return block.U16(at, &p) && (*position = p, true);
}

// Records of an older list's block: the whole list's count, or the block's own in a chain.
bool OldRecords(const BlockReader& block, const OldListLayout& layout, int16_t* count) {
    return block.I16(layout.chained ? kBlockRecordsAt : kCountAt, count);
}

// Reads record number `number` (1-based) of an older list's block; false when malformed.
bool ReadOld(const BlockReader& block, const OldListLayout& layout, int32_t number, const RecordReader& read) {
    // Record 3 with a stride of 40 starts at 324 + 2 * 40 = 404. Only the record asked for is
    // checked against the block, not the whole count as in form 1.
    int16_t count = 0;
    const int32_t stride = StrideOf(block, layout.stride);
    if (!OldRecords(block, layout, &count) || stride == 0 || number < 1 || number > count)
        return false;
    const size_t at = kRecordsAt + static_cast<size_t>(number - 1) * static_cast<size_t>(stride);
    // With a recordSize of 30 and a stride of 40, the record at 404 needs the block to reach 434
    // rather than 444, which lets a shorter last record through.
    if (!block.Has(at, static_cast<size_t>(layout.recordSize > 0 ? layout.recordSize : stride)))
        return false;
    size_t size = static_cast<size_t>(stride);
    return read(block, at, &size);
}

} // namespace

void OldList(Call& call, const OldListLayout& layout, int32_t op, void** ca, const ListSender& send,
             const RecordReader& read) {
    PUMCVT* cv = call.cv();
    // Op 2 is handled before the anchor is looked at, so it never sends a request.
    if (op == 2)
        return FreeAnchor(cv, ca);
    if (*ca != nullptr) {
        // The open list stays as it is here: neither its position nor its anchor changes.
        if (op == 0)
            return call.SetRcode(kRcNoData); // a list is already open
        if (op != 1)
            return;
        int32_t number = 0;
        // Finds the next record number, moving along the chain while the current block is used up.
        // With count 5 and position 4 the number is 5 and is read here; with position 5 it is 6
        // and the next block is needed.
        for (;;) {
            const BlockReader block(*ca);
            int16_t count = 0;
            int32_t position = 0;
            if (!OldRecords(block, layout, &count) || !OldPosition(block, layout.positionAt, &position)) {
                call.Malformed();
                return FreeAnchor(cv, ca);
            }
            number = position + 1;
            if (number <= count)
                break;
            // An unchained list has its records in one block, so running past the count is the end
            // of the list.
            void* next = layout.chained ? LumcGetNextBlock(*ca) : nullptr;
            if (next == nullptr) {
                call.SetRcode(kRcNoData);
                return FreeAnchor(cv, ca);
            }
            // The anchor moves on before the old block is freed, so a failure further down frees
            // only the rest of the chain.
            void* left = *ca;
            *ca = next;
            int32_t rc = 0;
            FRESG0(cv, &rc, &left);
            if (!BlockReader(next).Has(layout.positionAt, 2)) {
                call.Malformed();
                return FreeAnchor(cv, ca);
            }
            // The next pass computes number 1 from this, the first record of the new block.
            PutHeldU16(next, layout.positionAt, 0);
        }
        if (!ReadOld(BlockReader(*ca), layout, number, read)) {
            call.Malformed();
            return FreeAnchor(cv, ca);
        }
        // The position is the 1-based number of the record just returned, which is why the next
        // call adds 1 to it.
        PutHeldU16(*ca, layout.positionAt, static_cast<uint16_t>(number));
        return;
    }
    // The answer stays in this local until the first record has been read, so the early returns
    // below leave the anchor NULL.
    AnswerChain answer;
    if (!send(call, &answer))
        return;
    const BlockReader block(answer.first());
    int16_t count = 0;
    int32_t position = 0;
    // The position value is not used on this path; reading it proves that the field lies inside
    // the block before 1 is written there.
    if (!block.I16(kCountAt, &count) || !OldPosition(block, layout.positionAt, &position))
        return call.Malformed();
    if (count <= 0)
        return call.SetRcode(kRcNoData);
    if (!ReadOld(block, layout, 1, read))
        return call.Malformed();
    PutHeldU16(answer.first(), layout.positionAt, 1);
    // Op 0 gets its record and leaves the anchor NULL unless keepOnAnyOp is set, so a later op 0
    // sends a new request.
    if (op == 1 || layout.keepOnAnyOp)
        *ca = answer.Release();
}

namespace {

struct Form2Offsets {
    size_t inBlock;
    size_t returned;
    size_t records;
};
// The two counters swap places between the variants, and the extra word at 336 in kB moves its
// records from 336 to 340.
Form2Offsets OffsetsOf(Form2Counters counters) {
    return counters == Form2Counters::kA ? Form2Offsets{328, 332, 336} : Form2Offsets{332, 328, 340};
}

// The chain goes before the context segment, because the context holds the pointer to it. A NULL
// anchor does nothing, so closing a list twice is harmless.
void FreeContext(PUMCVT* cv, void** ca, bool wipeAnswer = false) {
    if (*ca == nullptr)
        return;
    auto* context = static_cast<DICListContext*>(*ca);
    if (wipeAnswer)
        for (void* b = context->first; b != nullptr; b = LumcGetNextBlock(b))
            explicit_bzero(b, BlockReader(b).length());
    DICAPFreeBlockChain(cv, context->first);
    int32_t rc = 0;
    FRESG0(cv, &rc, ca);
    *ca = nullptr;
}

// Two counts are kept: context->returned against the list total in the first block, which decides
// the end of the list, and a counter inside each block, which decides when to change blocks.
void ReadForm2(Call& call, const Form2Offsets& at, DICListContext* context, const RecordReader& read) {
    uint32_t total = 0;
    if (!BlockReader(context->first).U32(kListTotalAt, &total))
        return call.Malformed();
    if (context->returned >= total)
        return call.SetRcode(kRcNoData);
    uint32_t inBlock = 0;
    uint32_t returned = 0;
    for (;;) {
        const BlockReader block(context->current);
        if (!block.U32(at.inBlock, &inBlock) || !block.U32(at.returned, &returned))
            return call.Malformed();
        // Blocks without records fail this test and are passed over.
        if (returned < inBlock)
            break;
        void* next = LumcGetNextBlock(context->current);
        if (next == nullptr)
            return call.Malformed(); // fewer records than the total announces
        context->current = next;
        context->position = at.records;
    }
    const BlockReader block(context->current);
    size_t size = 0;
    // A size of 0 counts as malformed, because the position would not move and the next call would
    // return the same record again.
    if (!read(block, context->position, &size) || size == 0)
        return call.Malformed();
    ++context->returned;
    // The increment also updates the local, which the comparison below relies on to see whether
    // this was the block's last record.
    PutHeldU32(context->current, at.returned, ++returned);
    if (returned >= inBlock) {
        // Without a next block the context stays put, and the next call ends on the total or, if
        // records are still owed, as malformed.
        if (void* next = LumcGetNextBlock(context->current)) {
            context->current = next;
            context->position = at.records;
        }
    } else {
        // Records vary in length, so the next offset comes from the reader: a 24-byte record at
        // 336 puts the next one at 360.
        context->position += size;
    }
}

} // namespace

void ListForm2(Call& call, const Form2Layout& layout, int32_t op, void** ca, const ListSender& send,
               const RecordReader& read) {
    PUMCVT* cv = call.cv();
    // A closeOp of 0 means there is no close, so op 0 must not match here. The closing rcode is
    // set even when no list was open.
    if (layout.closeOp != 0 && op == layout.closeOp) {
        FreeContext(cv, ca, layout.wipeAnswer);
        return call.SetRcode(layout.closeRcode);
    }
    const Form2Offsets at = OffsetsOf(layout.counters);
    if (*ca == nullptr) {
        // The context is allocated before the request is sent, so a memory shortage costs no
        // exchange.
        void* segment = call.NewSegment(sizeof(DICListContext), layout.contextMemory);
        if (segment == nullptr)
            return;
        // Both chain pointers start as null, so FreeContext finds defined values if the send
        // fails.
        auto* context = new (segment) DICListContext{0, nullptr, nullptr, at.records};
        *ca = context;
        AnswerChain answer;
        if (!send(call, &answer))
            return FreeContext(cv, ca);
        context->first = context->current = answer.Release();
    }
    ReadForm2(call, at, static_cast<DICListContext*>(*ca), read);
    if (!call.ok())
        FreeContext(cv, ca, layout.wipeAnswer);
}

bool SendForm2(Call& call, Request request, AnswerChain* answer, const AnswerDump& dump, uint32_t* jobId,
               uint32_t* done) {
    if (!call.Asynchronous(std::move(request), answer, jobId, done))
        return false;
    // The tag becomes part of the format strings below; a row without a module gives an empty name
    // between the brackets.
    const std::string tag = std::string("<<") + (call.row().module ? call.row().module : "") + ">> ";
    if (dump.headLines)
        PUMCJDBG(dump.level, (tag + "answer=%p\n").c_str(), reinterpret_cast<intptr_t>(answer->first()), 0, 0, 0, 0);
    DumpBlockChain(dump.level, dump.title, answer->first());
    if (dump.headLines)
        PUMCJDBG(dump.level, (tag + "size of header=%ld\n").c_str(), static_cast<intptr_t>(kChainRecordsAt), 0, 0, 0,
                 0);
    return true;
}

// Must be called while the list is open, since the end of the list clears the anchor and the
// result is then 0. The anchor is cast unchecked, so it has to belong to a form-2 list.
uint32_t Form2Total(void* const* ca) {
    uint32_t total = 0;
    if (*ca != nullptr)
        BlockReader(static_cast<const DICListContext*>(*ca)->first).U32(kListTotalAt, &total);
    return total;
}

// The spans define the layout: their sizes say how many fields are read. After false, some outputs
// may already be filled while *size is untouched. Two numbers and a text of padded size 8 give a
// size of 16.
bool ReadVariableRecord(const BlockReader& block, size_t at, std::span<uint32_t> numbers, std::span<std::string> texts,
                        size_t* size) {
    size_t next = at;
    for (uint32_t& n : numbers) {
        if (!block.U32(next, &n))
            return false;
        next += 4;
    }
    for (std::string& t : texts)
        if (!block.Prefixed(next, &t, &next))
            return false;
    *size = next - at;
    return true;
}

RecordBuilder& RecordBuilder::U32(uint32_t value) {
    lumc::PutU32LE(&bytes_, value);
    return *this;
}

// The length prefix has 16 bits, so a longer text is cut to 65535 bytes. Zero bytes fill up to the
// padded size: "ABCDE" takes 2 + 5 = 7 bytes and gets one zero to reach 8.
RecordBuilder& RecordBuilder::Text(std::string_view text) {
    const size_t length = text.size() > UINT16_MAX ? UINT16_MAX : text.size();
    lumc::PutU16LE(&bytes_, static_cast<uint16_t>(length));
    bytes_.append(text.substr(0, length));
    bytes_.append(PrefixedSize(length) - 2 - length, '\0');
    return *this;
}

bool AppendChainRecord(Call& call, void** anchor, uint32_t announced, std::string_view record, int32_t dumpLevel,
                       const char* dumpTitle, AnswerChain* answer) {
    ChainOptions options;
    options.dumpLevel = dumpLevel;
    options.dumpTitle = dumpTitle;
    return AppendChainRecord(call, anchor, announced, record, options, answer);
}

// False does not always mean failure: it is also the result while further records are awaited,
// with the chain kept under the anchor. With 3 announced, calls one and two return false and the
// third sends.
bool AppendChainRecord(Call& call, void** anchor, uint32_t announced, std::string_view record,
                       const ChainOptions& options, AnswerChain* answer) {
    PUMCVT* cv = call.cv();
    auto fail = [&] {
        FreeAnchor(cv, anchor);
        return false;
    };
    // The limit is the room in an empty block, 33108 - 340 = 32768, so an accepted record fits
    // into a fresh block. The head shares the first block and therefore counts only when the chain
    // is started.
    if (record.size() > kChainRecordMax ||
        (*anchor == nullptr && options.head.size() + record.size() > kChainRecordMax)) {
        call.Fail(kRecordTooLargeText);
        return fail();
    }
    if (*anchor == nullptr) {
        void* first = StartOpBlock(call, kChainBlockSize, Memory::kEngine);
        if (first == nullptr)
            return false;
        *anchor = first;
        PutHeldU32(first, kChainCountAt, announced);
        // The words and the head are used only by the call that starts the chain; later calls may
        // pass them again without effect.
        for (const ChainOptions::Word& word : options.words) {
            if (word.u16)
                PutHeldU16(first, word.at, static_cast<uint16_t>(word.value));
            else
                PutHeldU32(first, word.at, word.value);
        }
        if (!options.head.empty()) {
            std::memcpy(static_cast<uint8_t*>(first) + kChainRecordsAt, options.head.data(), options.head.size());
            // Counting the head as used bytes puts the first record behind it: a head of 16 bytes
            // moves that record to 356.
            PutHeldU32(first, kChainBytesAt, static_cast<uint32_t>(options.head.size()));
        }
    }
    void* last = LastChainBlock(*anchor);
    uint32_t used = HeldU32(last, kChainBytesAt);
    // While a block is being filled its length field serves as its capacity; once full, it is cut
    // to the bytes in use. With 32000 bytes used, a record of 1000 would end at 33340, beyond
    // 33108, so the block is closed at 32340 and a new one begun.
    if (kChainRecordsAt + used + record.size() > HeldU32(last, kLengthAt)) {
        PutHeldU32(last, kLengthAt, static_cast<uint32_t>(kChainRecordsAt + used));
        void* fresh = StartOpBlock(call, kChainBlockSize, Memory::kEngine);
        if (fresh == nullptr)
            return fail();
        LinkChainBlock(last, fresh);
        last = fresh;
        used = 0;
    }
    // An empty view may hold a null pointer, which memcpy must not be given even for 0 bytes. The
    // empty record is still counted below.
    if (!record.empty())
        std::memcpy(static_cast<uint8_t*>(last) + kChainRecordsAt + used, record.data(), record.size());
    used += static_cast<uint32_t>(record.size());
    PutHeldU32(last, kChainBytesAt, used);
    PutHeldU32(last, kChainInBlockAt, HeldU32(last, kChainInBlockAt) + 1);
    // The running total lives in the chain's first block, unlike the count above, which belongs to
    // the block the record went into.
    const uint32_t appended = HeldU32(*anchor, kChainAppendedAt) + 1;
    PutHeldU32(*anchor, kChainAppendedAt, appended);
    // The starting call's count decides; a count given later is not looked at.
    if (appended != HeldU32(*anchor, kChainCountAt))
        return false;
    // The last block never reached the cut above, so its length is set to the bytes in use here.
    PutHeldU32(last, kLengthAt, static_cast<uint32_t>(kChainRecordsAt + used));
    char* path = nullptr;
    uint32_t rc = 0;
    // The path is fetched while the anchor still owns the chain, so that a failure can free it.
    GetCurrentPath(cv, &rc, &path);
    if (rc != 0) {
        call.SetRcode(static_cast<int32_t>(rc));
        return fail();
    }
    DumpBlockChain(options.dumpLevel, options.dumpTitle, *anchor);
    const std::string name(path);
    void* chain = *anchor;
    *anchor = nullptr; // the engine base library's from here on
    return call.SendAndWait(chain, name.c_str(), answer, options.jobId, options.done);
}

void DumpBlockChain(int32_t level, const char* title, const void* first) {
    if (level <= 0)
        return;
    // Only the low 16 bits of the length are used: 33108 is dumped in full, while a length of
    // 70000 would dump 4464 bytes.
    for (const void* block = first; block != nullptr; block = LumcGetNextBlock(block))
        PUMCJDMP(level, title, block, static_cast<int32_t>(HeldU32(block, kLengthAt) & 0xFFFF));
}

Request OneRecordRequest(Call& call, uint32_t size, std::string_view record, bool bytesAt336) {
    // A block of 1364 bytes takes a record of up to 1024 bytes, one of 4436 up to 4096.
    if (kChainRecordsAt + record.size() > size) {
        call.Fail(kRecordTooLargeText);
        return {};
    }
    Request request = call.NewRequest(size, static_cast<uint32_t>(kChainRecordsAt + record.size()));
    if (!request)
        return request;
    BlockWriter& w = request.writer();
    // Announced, appended and in-block counts are all 1, the same state AppendChainRecord leaves
    // in a chain of one record.
    w.U32(kChainCountAt, 1);
    w.U32(kChainAppendedAt, 1);
    w.U32(kChainInBlockAt, 1);
    w.U32(kChainBytesAt, bytesAt336 ? static_cast<uint32_t>(record.size()) : 0);
    w.Bytes(kChainRecordsAt, record);
    return request;
}

} // namespace lumvw
