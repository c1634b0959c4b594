/*
 * Walks a server answer one record per call, with `ca` as the only link between calls. While that
 * word is null, the next call sends the request from `build` and stores what must outlive it;
 * later calls read from the stored memory alone. Two of the lists write their read position back
 * into the kept answer block, and the other two keep it in a small cursor segment that points at
 * the answer. Each list function ends by testing the call's result, and running out of records
 * counts as not ok there, so the end of the list and an error share one release.
 */
#include "ana_list.h"

#include <new>

namespace lumvw {
namespace {

constexpr size_t kSingleCountAt = 34;
constexpr size_t kSingleIndexAt = 36;
constexpr size_t kSingleRecordsAt = 324;
constexpr size_t kBlockChainCountAt = 312;
constexpr size_t kBlockChainIndexAt = 314;
constexpr int32_t kDumpLevel = 5;

// The word is cleared because null is what makes the next call start a new list. It may already be
// null here: on a close before the first record, or after a chain has run out.
void FreeKept(PUMCVT* cv, void** ca) {
    DICAPFreeBlockChain(cv, *ca);
    *ca = nullptr;
}

// Record `index` (from 0) of `size` bytes from `firstAt` lies inside the block.
bool RecordInside(const BlockReader& block, size_t firstAt, int64_t index, uint32_t size) {
    // The sign test comes before the cast, which would turn a negative index into a huge offset.
    // With firstAt 324, size 40 and index 2, the block must hold 40 bytes at 404.
    return index >= 0 && size > 0 &&
           block.Has(firstAt + static_cast<size_t>(index) * size, size);
}

} // namespace

bool AnaRecord::U32(uint32_t* value) {
    // The position moves only after a successful read, so size() counts just the fields that were
    // really read.
    if (!block_.U32(at_, value))
        return false;
    at_ += 4;
    return true;
}

bool AnaRecord::I32(int32_t* value) {
    if (!block_.I32(at_, value))
        return false;
    at_ += 4;
    return true;
}

bool AnaRecord::Text(std::string* text) {
    int16_t length = 0;
    // A negative length is refused before it is cast to size_t. Only the prefix and the text
    // itself have to lie in the block; the padding is not tested.
    if (!block_.I16(at_, &length) || length < 0 || !block_.Has(at_ + 2, static_cast<size_t>(length)))
        return false;
    text->assign(reinterpret_cast<const char*>(block_.bytes() + at_ + 2), static_cast<size_t>(length));
    // Steps over the padding too: a 5-byte text takes 2 + 5 = 7 bytes, rounded up to 8, so the
    // next field starts 8 bytes on.
    at_ += PrefixedSize(static_cast<size_t>(length));
    return true;
}

// ---- single-block list ------------------------------------------------------------------------

void SingleBlockList(AnaCall& call, const SingleBlockLayout& layout, void** ca, const AnaRequestBuilder& build,
                     const AnaRecordReader& read, int16_t* countOut) {
    PUMCVT* cv = call.cv();
    if (*ca == nullptr) {
        AnswerChain answer;
        // Only the transport is judged here. An answer carrying a server error is still kept, then
        // refused by the check below and freed at the end.
        if (!call.Transported(build(call), &answer))
            return;
        if (answer.first() == nullptr)
            return call.Malformed();
        *ca = answer.Release();
    }
    // The lambda lets every early return below still reach the release at the end of the function.
    [&] {
        const BlockReader block(*ca);
        if (!call.ServerResult(block, AnaRule::kError16))
            return;
        int16_t count = 0;
        int16_t index = 0;
        if (!block.I16(kSingleCountAt, &count) || !block.I16(kSingleIndexAt, &index) || index < 0)
            return call.Malformed();
        if (countOut != nullptr)
            *countOut = count;
        // The index counts from 0, so with 3 records the fourth call finds 3 >= 3 and ends the
        // list. A count of zero or less ends it on the first call.
        if (index >= count)
            return call.SetRcode(kRcNoData);
        size_t size = layout.recordSize;
        if (!RecordInside(block, kSingleRecordsAt, index, layout.recordSize) ||
            !read(block, kSingleRecordsAt + static_cast<size_t>(index) * layout.recordSize, &size))
            return call.Malformed();
        // Stored only once the reader has accepted the record. The index is below an int16 count,
        // so index + 1 is at most 32767 and never reads back as negative.
        PutHeldU16(*ca, kSingleIndexAt, static_cast<uint16_t>(index + 1));
    }();
    if (!call.ok())
        FreeKept(cv, ca);
}

// ---- block-chain list -------------------------------------------------------------------------

namespace {

// Delivers record `index` (from 1) of the kept block, moving on along the chain (freeing every
// block left) while the index is beyond the block's records; rcode 10 at the end of the chain.
void DeliverFromChain(AnaCall& call, const BlockChainLayout& layout, void** ca, int32_t index,
                      const AnaRecordReader& read) {
    for (;;) {
        const BlockReader block(*ca);
        int16_t count = 0;
        // The index field is checked here, before any record is delivered, because the write of
        // the index further down relies on it lying inside the block.
        if (!block.I16(kBlockChainCountAt, &count) || !block.Has(kBlockChainIndexAt, 2))
            return call.Malformed();
        if (index <= count) {
            size_t size = layout.recordSize;
            if (!RecordInside(block, layout.firstRecordAt, index - 1, layout.recordSize) ||
                !read(block, layout.firstRecordAt + static_cast<size_t>(index - 1) * layout.recordSize, &size))
                return call.Malformed();
            // Holds the number of the record just delivered, not of the next one as in the
            // single-block list; the following call adds 1 to it.
            PutHeldU16(*ca, kBlockChainIndexAt, static_cast<uint16_t>(index));
            return;
        }
        // The link has to be read before the block that holds it is freed. Moving `ca` on first
        // also means it never points at a freed block, and at the end of the chain it is already
        // null.
        void* next = LumcGetNextBlock(*ca);
        void* left = *ca;
        *ca = next;
        int32_t rc = 0;
        FRESG0(call.cv(), &rc, &left);
        if (next == nullptr)
            return call.SetRcode(kRcNoData);
        // Numbering restarts in every block. After a block of 3, index 4 becomes 1 in the next
        // block; if that one has no records, 1 <= 0 fails and it is passed over as well.
        index = 1;
    }
}

} // namespace

void BlockChainList(AnaCall& call, const BlockChainLayout& layout, int32_t op, void** ca,
                    const AnaRequestBuilder& build, const AnaRecordReader& read) {
    PUMCVT* cv = call.cv();
    // A close sends nothing here, even when no answer is kept, unlike op 2 in the two lists that
    // use a cursor segment.
    if (op == 2)
        return FreeKept(cv, ca);
    if (op != 1) {
        call.SetRcode(kRcError);
        return FreeKept(cv, ca);
    }
    if (*ca == nullptr) {
        AnswerChain answer;
        if (!call.Exchange(build(call), &answer))
            return;
        int16_t count = 0;
        if (!BlockReader(answer.first()).I16(kBlockChainCountAt, &count))
            return call.Malformed();
        // An empty first block ends the list at once, without a look at the blocks behind it;
        // empty blocks further on are merely skipped.
        if (count <= 0)
            return call.SetRcode(kRcNoData);
        *ca = answer.Release();
        // Starts at record 1 whatever the index field of the new answer contains; delivery
        // overwrites that field.
        DeliverFromChain(call, layout, ca, 1, read);
    } else {
        int16_t index = 0;
        if (!BlockReader(*ca).I16(kBlockChainIndexAt, &index) || index < 0)
            call.Malformed();
        else
            DeliverFromChain(call, layout, ca, index + 1, read);
    }
    if (!call.ok())
        FreeKept(cv, ca);
}

// ---- cursor list ------------------------------------------------------------------------------

namespace {

void FreeCursor(PUMCVT* cv, void** ca) {
    if (*ca == nullptr)
        return;
    // The chain goes first, since its address is stored in the cursor segment freed next. Freeing
    // starts from `first`, because `current` may be well along the chain.
    DICAPFreeBlockChain(cv, static_cast<DICListCursor*>(*ca)->first);
    int32_t rc = 0;
    FRESG0(cv, &rc, ca);
    *ca = nullptr;
}

void DumpLine(const CursorLayout& layout, int32_t level, const char* format, intptr_t value = 0) {
    if (layout.dumpName == nullptr)
        return;
    const std::string line = "(" + std::string(layout.dumpName) + ")" + format;
    PUMCJDBG(level, line.c_str(), value, 0, 0, 0, 0);
}

// Sends the list's request; the cursor keeps the answer (an error answer too) as its first block.
void SendForCursor(AnaCall& call, const CursorLayout& layout, DICListCursor* cursor, const AnaRequestBuilder& build) {
    Request request = build(call);
    if (!request)
        return;
    AnswerChain answer;
    if (call.row().transport == AnaTransport::kPolling) {
        const bool ok = call.Polling(std::move(request), &answer);
        // Stored before the result is tested, so that the caller's FreeCursor also releases the
        // answer of a failed exchange.
        cursor->first = answer.Release();
        if (!ok)
            return;
    } else {
        const uint32_t code = call.Reqstr(request.segment(), &answer);
        request.Free();
        if (layout.rbuffLine)
            DumpLine(layout, kDumpLevel, "after reqstr.rbuff=0x%08lx\n", reinterpret_cast<intptr_t>(answer.first()));
        // Must come before Release, as it needs the answer still in the chain object.
        const bool transported = call.TransportResult(code, answer);
        cursor->first = answer.Release();
        if (!transported)
            return;
        if (cursor->first == nullptr)
            return call.Malformed();
        if (!call.ServerResult(BlockReader(cursor->first)))
            return;
        DumpCursorAnswer(layout, cursor->first);
    }
    // Set only for a good answer. After a failure `current` stays null, and CursorList does not go
    // on to read a record.
    cursor->current = cursor->first;
    cursor->position = layout.recordsAt;
}

} // namespace

void CursorList(AnaCall& call, const CursorLayout& layout, int32_t op, void** ca, const AnaRequestBuilder& build,
                const AnaRecordReader& read, uint32_t* listValue) {
    PUMCVT* cv = call.cv();
    if (*ca == nullptr) {
        void* segment = call.NewSegment(sizeof(DICListCursor), layout.cursorMemory);
        if (segment == nullptr)
            return;
        *ca = new (segment) DICListCursor{0, nullptr, nullptr, 0};
        SendForCursor(call, layout, static_cast<DICListCursor*>(*ca), build);
    }
    auto* cursor = static_cast<DICListCursor*>(*ca);
    // A failed send keeps its own rcode, even when the caller asked for a close.
    if (call.ok()) {
        if (op == 2)
            call.SetRcode(kRcOk);
        else
            CursorNext(call, layout, cursor, read, listValue);
    }
    if (op == 2 || !call.ok())
        FreeCursor(cv, ca);
}

// ---- segment-column list ---------------------------------------------------------------------

namespace {

void FreeSegColList(PUMCVT* cv, void** ca) {
    if (*ca == nullptr)
        return;
    DICAPFreeBlockChain(cv, static_cast<DICSegColListCursor*>(*ca)->answer);
    int32_t rc = 0;
    FRESG0(cv, &rc, ca);
    *ca = nullptr;
}

void DumpBlock(const char* title, const void* block) {
    PUMCJDMP(kDumpLevel, title, block, static_cast<int32_t>(BlockReader(block).length()));
}

// Sends the list's request; the cursor keeps a successful answer.
void SendForSegColList(AnaCall& call, const SegColListLayout& layout, DICSegColListCursor* cursor,
                       const AnaRequestBuilder& build) {
    Request request = build(call);
    if (!request)
        return;
    AnswerChain answer;
    if (call.row().transport == AnaTransport::kPolling) {
        uint32_t job = 0;
        uint32_t ownDone = 0;
        // On failure the answer stays with the local chain object and the cursor keeps its null
        // pointer, whereas the cursor list stores error answers too.
        if (!call.Polling(std::move(request), &answer, &job, layout.done != nullptr ? layout.done : &ownDone))
            return;
        if (layout.pollName != nullptr) {
            const std::string name = "(" + std::string(layout.pollName) + ")";
            PUMCJDBG(kDumpLevel, (name + "after reqstr.rbuff=0x%08lx\n").c_str(),
                     reinterpret_cast<intptr_t>(answer.first()), 0, 0, 0, 0);
            PUMCJDBG(kDumpLevel, (name + "before dump\n").c_str(), 0, 0, 0, 0, 0);
            DumpBlock((name + "answer block").c_str(), answer.first());
        }
    } else {
        const uint32_t code = call.Reqstr(request.segment(), &answer);
        request.Free();
        if (!call.TransportResult(code, answer))
            return;
        if (answer.first() == nullptr)
            return call.Malformed();
        if (layout.answerDump != nullptr)
            DumpBlock(layout.answerDump, answer.first());
        if (!call.ServerResult(BlockReader(answer.first())))
            return;
    }
    cursor->answer = answer.Release();
}

} // namespace

void SegColList(AnaCall& call, const SegColListLayout& layout, int32_t op, void** ca, const AnaRequestBuilder& build,
                const AnaRecordReader& read) {
    if (*ca == nullptr) {
        void* segment = call.NewSegment(sizeof(DICSegColListCursor), AnaMemory::kEngine);
        if (segment == nullptr)
            return;
        *ca = new (segment) DICSegColListCursor{0, nullptr};
        SendForSegColList(call, layout, static_cast<DICSegColListCursor*>(*ca), build);
    }
    auto* cursor = static_cast<DICSegColListCursor*>(*ca);
    [&] {
        if (op == 2 || !call.ok())
            return;
        const BlockReader block(cursor->answer);
        uint32_t total = 0;
        if (!block.U32(kSegColListCountAt, &total))
            return call.Malformed();
        if (cursor->delivered >= total)
            return call.SetRcode(kRcNoData);
        // With records of 100 bytes and 2 already delivered, the next one is at 328 + 200 = 528.
        const size_t at = kSegColListRecordsAt + static_cast<size_t>(cursor->delivered) * layout.recordSize;
        if (!block.Has(at, layout.recordSize))
            return call.Malformed(); // fewer records than the count announces
        if (layout.recordDump != nullptr)
            PUMCJDMP(kDumpLevel, layout.recordDump, block.bytes() + at, static_cast<int32_t>(layout.recordSize));
        size_t size = layout.recordSize;
        if (!read(block, at, &size))
            return call.Malformed();
        ++cursor->delivered;
    }();
    if (op == 2 || !call.ok())
        FreeSegColList(call.cv(), ca);
}

void DumpCursorAnswer(const CursorLayout& layout, const void* first) {
    if (layout.dumpName == nullptr)
        return;
    DumpLine(layout, layout.dumpLevel, "before dump\n");
    const std::string title = "(" + std::string(layout.dumpName) + ")answer block";
    for (const void* block = first; block != nullptr; block = LumcGetNextBlock(block))
        PUMCJDMP(layout.dumpLevel, title.c_str(), block, static_cast<int32_t>(BlockReader(block).length()));
    DumpLine(layout, kDumpLevel, "size of header=%ld\n", static_cast<intptr_t>(layout.recordsAt));
}

void CursorNext(AnaCall& call, const CursorLayout& layout, DICListCursor* cursor, const AnaRecordReader& read,
                uint32_t* listValue) {
    const BlockReader first(cursor->first);
    uint32_t total = 0;
    uint32_t value = 0;
    // Total and list value are read from the first block on every call, even when the current
    // block is further along. A valueAt of 0 skips the value.
    if (!first.U32(layout.totalAt, &total) || (layout.valueAt != 0 && !first.U32(layout.valueAt, &value)))
        return call.Malformed();
    if (cursor->delivered >= total)
        return call.SetRcode(kRcNoData);
    uint32_t delivered = 0;
    uint32_t inBlock = 0;
    for (;;) {
        if (cursor->current == nullptr)
            return call.Malformed(); // fewer records than the total announces
        const BlockReader block(cursor->current);
        if (!block.U32(layout.counterAt, &delivered) || !block.U32(layout.inBlockAt, &inBlock))
            return call.Malformed();
        // Passes over used-up and empty blocks. With blocks of 2, 0 and 1 records, the third call
        // stands on the empty block, finds 0 < 0 false and moves to the last one.
        if (delivered < inBlock)
            break;
        cursor->current = LumcGetNextBlock(cursor->current);
        cursor->position = layout.recordsAt;
    }
    size_t size = 0;
    // A size of 0 is refused because the position would not move and the same record would be
    // delivered again.
    if (!read(BlockReader(cursor->current), cursor->position, &size) || size == 0)
        return call.Malformed();
    if (layout.valueAt != 0 && listValue != nullptr)
        *listValue = value;
    ++cursor->delivered;
    // The block's own counter advances together with the cursor's overall count: the first decides
    // when to change blocks, the second when the list ends.
    PutHeldU32(cursor->current, layout.counterAt, ++delivered);
    if (delivered >= inBlock) {
        // Without a next block the cursor stays on this one. The following call then either meets
        // the total and ends the list, or runs off the chain and reports a malformed answer.
        if (void* next = LumcGetNextBlock(cursor->current)) {
            cursor->current = next;
            cursor->position = layout.recordsAt;
            return;
        }
    }
    cursor->position += size;
}

} // namespace lumvw
