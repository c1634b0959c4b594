// Category definitions and base lines of a dictionary object (the owner): records added, updated
// and read back, and the ids of updated definitions.
//
// Chain blocks of 901 (444 bytes), 902 (4444) and 1001 (828), each of length = its size, however
// full: 324 owner id (every block) | first block only: 328 second key, 332 announced count, 336
// records appended over the chain | every block: 340 records in it, 344 bytes of records, 348..
// records. Records: 901 values 1 to 3 and the name; 902 the category id, values 1 to 3 and the
// name; 1001 values 1 to 6 and texts 1 to 4; u32 fields, then each text as an i16 length and its
// bytes padded so that length + 2 rounds up to a multiple of 4. The chain goes out with the call
// that appends the announced count's last record.
//
// Other requests: 903 delete (332: 324 owner id, 328 category id); 904 read (328: 324 owner id), a
// cursor list whose records lie at 340 of every block. The answer of 901 holds the assigned id at
// 324; that of 902 a chain of id blocks: 324 u32 ids in the block, 328 u32 ids read (the client's
// counter, set to 0 when the answer arrives), 332.. the ids.
//
// Every call reads its answer by the pass-through rule; memory shortage gives the allocator's rcode
// without a message. Any failure of a chain call ends the chain, its cursor included.
#include <cstring>
#include <new>
#include <string>
#include <string_view>

#include "ana_definition_calls.h"
#include "ana_held_chain.h"
#include "ana_items.h"
#include "ana_list.h"
#include "little_endian.h"
#include "lumvw.h"

namespace lumvw {
namespace {

constexpr AnaRow kAddRow{"DICAPAddCategory", 901, AnaTransport::kSynchronous, AnaRule::kPassThrough, 0,
                         AnaMemory::kEngine};
constexpr AnaRow kUpdateRow{"DICAPUpdateCategory", 902, AnaTransport::kSynchronous, AnaRule::kPassThrough, 0,
                            AnaMemory::kEngine};
constexpr AnaRow kDeleteRow{"DICAPDelCategory", 903, AnaTransport::kSynchronous, AnaRule::kPassThrough};
constexpr AnaRow kReadRow{"DICAPReadCategory", 904, AnaTransport::kSynchronous, AnaRule::kPassThrough};
constexpr AnaRow kBaselineRow{"DICAPAddBaseline", 1001, AnaTransport::kSynchronous, AnaRule::kPassThrough, 0,
                              AnaMemory::kEngine};

constexpr size_t kOwnerAt = 324;
constexpr size_t kSecondKeyAt = 328;
constexpr size_t kAnnouncedAt = 332;
constexpr size_t kAppendedAt = 336;
constexpr size_t kInBlockAt = 340;
constexpr size_t kBytesAt = 344;
constexpr size_t kRecordsAt = 348;

constexpr size_t kAssignedIdAt = 324;
constexpr size_t kCategoryIdAt = 328;
constexpr uint32_t kDeleteSize = 332;
constexpr uint32_t kReadSize = 328;

// The id blocks of the 902 answer.
constexpr size_t kIdCountAt = 324;
constexpr size_t kIdsReadAt = 328;
constexpr size_t kIdsAt = 332;

constexpr int32_t kSendDumpLevel = 3;

struct ChainShape {
    uint32_t blockSize;
    const char* dumpTitle;
};
constexpr ChainShape kAddShape{444, "(DICAPAddCategory)sbuff"};
constexpr ChainShape kUpdateShape{4444, "(DICAPUpdCategory)sbuff"};
constexpr ChainShape kBaselineShape{828, "(DICAPAddBaseline)sbuff"};

constexpr char kRecordTooLargeText[] = "The record does not fit an empty request block.";

// A record as it goes into a chain block.
class RecordBytes {
public:
    RecordBytes& U32(uint32_t value) {
        char b[4];
        lumc::PutU32LEAt(reinterpret_cast<uint8_t*>(b), value);
        bytes_.append(b, 4);
        return *this;
    }
    RecordBytes& Text(const char* text) {
        const std::string_view t = TextOf(text);
        const size_t start = bytes_.size();
        bytes_.resize(start + PrefixedSize(t.size()), '\0');
        // A text too long for its length word makes a record no block takes: it is refused by size.
        lumc::PutU16LEAt(reinterpret_cast<uint8_t*>(bytes_.data() + start), static_cast<uint16_t>(t.size()));
        bytes_.replace(start + 2, t.size(), t);
        return *this;
    }
    const std::string& bytes() const { return bytes_; }

private:
    std::string bytes_;
};

// Appends `record` to the chain in *word, starting it (owner, second key and announced count) when
// the word is NULL. Returns true when the record went in; false with rcode set (the chain is then
// the caller's to free). *complete tells whether the announced count has been reached.
bool AppendRecord(AnaCall& call, const ChainShape& shape, void** word, uint32_t owner, uint32_t secondKey,
                  int32_t announced, const std::string& record, bool* complete) {
    if (record.size() > shape.blockSize - kRecordsAt) {
        call.Fail(kRecordTooLargeText);
        return false;
    }
    const auto fresh = [&]() -> void* {
        void* block = NewChainBlock(call, shape.blockSize, shape.blockSize);
        if (block != nullptr)
            PutHeldU32(block, kOwnerAt, owner);
        return block;
    };
    if (*word == nullptr) {
        // The chain is sent when its appended records equal the announced count: a count below 1
        // is never reached, so such a chain would grow and never be sent while every call reported
        // success.
        if (announced < 1) {
            call.Fail(kAnnouncedCountText);
            return false;
        }
        if ((*word = fresh()) == nullptr)
            return false;
        PutHeldU32(*word, kSecondKeyAt, secondKey);
        PutHeldU32(*word, kAnnouncedAt, static_cast<uint32_t>(announced));
    }
    void* block = LastChainBlock(*word);
    if (kRecordsAt + HeldU32(block, kBytesAt) + record.size() > shape.blockSize) {
        void* next = fresh();
        if (next == nullptr)
            return false;
        LinkChainBlock(block, next);
        block = next;
    }
    const uint32_t bytes = HeldU32(block, kBytesAt);
    std::memcpy(static_cast<uint8_t*>(block) + kRecordsAt + bytes, record.data(), record.size());
    PutHeldU32(block, kBytesAt, bytes + static_cast<uint32_t>(record.size()));
    PutHeldU32(block, kInBlockAt, HeldU32(block, kInBlockAt) + 1);
    const uint32_t appended = HeldU32(*word, kAppendedAt) + 1;
    PutHeldU32(*word, kAppendedAt, appended);
    *complete = appended == HeldU32(*word, kAnnouncedAt);
    return true;
}

// Appends and, with the announced count reached, dumps and sends the chain; the chain is freed and
// *word cleared after the send and after any failure. True with the answer of a successful send.
bool AppendAndSend(AnaCall& call, const ChainShape& shape, void** word, uint32_t owner, uint32_t secondKey,
                   int32_t announced, const std::string& record, bool* sent, AnswerChain* answer) {
    bool complete = false;
    *sent = false;
    if (!AppendRecord(call, shape, word, owner, secondKey, announced, record, &complete)) {
        FreeHeldChain(call.cv(), word);
        return false;
    }
    if (!complete)
        return true;
    *sent = true;
    DumpChainBlocks(kSendDumpLevel, shape.dumpTitle, *word);
    return SendHeldChain(call, word, answer);
}

// ---- the category-id cursor -------------------------------------------------------------------

void FreeIdCursor(PUMCVT* cv, void** ca) {
    if (*ca == nullptr)
        return;
    auto* cursor = static_cast<DICCategoryIdCursor*>(*ca);
    FreeHeldChain(cv, &cursor->firstAnswer);
    FreeHeldChain(cv, &cursor->firstRequest);
    int32_t rc = 0;
    FRESG0(cv, &rc, ca);
    *ca = nullptr;
}

// Every id block of the answer gets its counter at 328 set to 0; false when a block is too short to
// hold its count and counter.
bool ResetIdCounters(void* first) {
    for (void* block = first; block != nullptr; block = LumcGetNextBlock(block)) {
        if (!BlockReader(block).Has(kIdCountAt, kIdsAt - kIdCountAt))
            return false;
        PutHeldU32(block, kIdsReadAt, 0);
    }
    return true;
}

bool ReadCategoryRecord(const BlockReader& block, size_t at, size_t* size, CategoryRecord* out) {
    AnaRecord record(block, at);
    CategoryRecord r;
    if (!record.U32(&r.categoryId) || !record.U32(&r.values[0]) || !record.U32(&r.values[1]) ||
        !record.U32(&r.values[2]) || !record.Text(&r.name))
        return false;
    *size = record.size();
    *out = std::move(r);
    return true;
}

} // namespace

bool ReadCategory(PUMCVT* cv, int32_t* rcode, int32_t op, void** ca, uint32_t ownerId, CategoryRecord* out,
                  char* msgId, char* msgText) {
    AnaCall call(cv, kReadRow, rcode, msgId, msgText);
    CursorLayout layout;
    layout.recordsAt = 340;
    layout.valueAt = 0;
    layout.cursorMemory = AnaMemory::kEngine;
    layout.dumpName = "DICAPReadCategory";
    layout.dumpLevel = 9;
    layout.rbuffLine = false;
    bool delivered = false;
    const auto build = [&](AnaCall& c) {
        Request request = c.NewRequest(kReadSize);
        if (request)
            request.writer().U32(kOwnerAt, ownerId);
        return request;
    };
    const auto read = [&](const BlockReader& block, size_t at, size_t* size) {
        delivered = ReadCategoryRecord(block, at, size, out);
        return delivered;
    };
    CursorList(call, layout, op, ca, build, read);
    return delivered && call.ok();
}

} // namespace lumvw

using namespace lumvw;

extern "C" void DICAPAddCategory(PUMCVT* cv, int32_t* rcode, void** chain, uint32_t ownerId, uint32_t secondKey,
                                 int32_t count, uint32_t* categoryId, const char* name, uint32_t value1,
                                 uint32_t value2, uint32_t value3, char* MsgID, char* MsgText) {
    AnaCall call(cv, kAddRow, rcode, MsgID, MsgText);
    PutLong(categoryId, 0);
    RecordBytes record;
    record.U32(value1).U32(value2).U32(value3).Text(name);
    bool sent = false;
    AnswerChain answer;
    if (!AppendAndSend(call, kAddShape, chain, ownerId, secondKey, count, record.bytes(), &sent, &answer) || !sent)
        return;
    uint32_t id = 0;
    if (!BlockReader(answer.first()).U32(kAssignedIdAt, &id))
        return call.Malformed();
    PutLong(categoryId, id);
}

extern "C" void DICAPUpdateCategory(PUMCVT* cv, int32_t* rcode, void** ca, uint32_t ownerId, uint32_t secondKey,
                                    int32_t count, uint32_t categoryId, const char* name, uint32_t value1,
                                    uint32_t value2, uint32_t value3, char* MsgID, char* MsgText) {
    AnaCall call(cv, kUpdateRow, rcode, MsgID, MsgText);
    if (*ca != nullptr && static_cast<DICCategoryIdCursor*>(*ca)->firstRequest == nullptr)
        return call.Fail(kIdsUnreadText); // the word belongs to DICAPGetCategoryID until its ids are read
    if (*ca == nullptr) {
        void* segment = call.NewSegment(sizeof(DICCategoryIdCursor), AnaMemory::kEngine);
        if (segment == nullptr)
            return;
        *ca = new (segment) DICCategoryIdCursor{count > 0 ? static_cast<uint32_t>(count) : 0, 0, nullptr, nullptr,
                                                nullptr};
    }
    auto* cursor = static_cast<DICCategoryIdCursor*>(*ca);
    RecordBytes record;
    record.U32(categoryId).U32(value1).U32(value2).U32(value3).Text(name);
    bool sent = false;
    AnswerChain answer;
    const bool ok =
        AppendAndSend(call, kUpdateShape, &cursor->firstRequest, ownerId, secondKey, count, record.bytes(), &sent,
                      &answer);
    if (ok && !sent)
        return;
    if (ok && ResetIdCounters(answer.first())) {
        cursor->firstAnswer = cursor->currentAnswer = answer.Release();
        return;
    }
    if (ok)
        call.Malformed();
    FreeIdCursor(cv, ca);
}

extern "C" void DICAPGetCategoryID(PUMCVT* cv, int32_t* rcode, void** ca, uint32_t* categoryId) {
    *rcode = kRcOk;
    auto* cursor = static_cast<DICCategoryIdCursor*>(*ca);
    if (cursor == nullptr || cursor->currentAnswer == nullptr) {
        *rcode = kRcNoData; // nothing to read (a chain still being built stays as it is)
        return;
    }
    // An answer that holds fewer ids than announced, or a count that runs past its block, ends the
    // reading as if the ids were all delivered.
    for (;;) {
        const BlockReader block(cursor->currentAnswer);
        uint32_t count = 0;
        uint32_t read = 0;
        if (!block.U32(kIdCountAt, &count) || !block.U32(kIdsReadAt, &read))
            break;
        if (read < count) {
            uint32_t id = 0;
            if (!block.U32(kIdsAt + 4 * static_cast<size_t>(read), &id))
                break;
            PutLong(categoryId, id);
            PutHeldU32(cursor->currentAnswer, kIdsReadAt, read + 1);
            if (++cursor->delivered >= cursor->count)
                FreeIdCursor(cv, ca);
            return;
        }
        if ((cursor->currentAnswer = LumcGetNextBlock(cursor->currentAnswer)) == nullptr)
            break;
    }
    *rcode = kRcNoData;
    FreeIdCursor(cv, ca);
}

extern "C" void DICAPDelCategory(PUMCVT* cv, int32_t* rcode, uint32_t ownerId, uint32_t categoryId, char* MsgID,
                                 char* MsgText) {
    AnaCall call(cv, kDeleteRow, rcode, MsgID, MsgText);
    Request request = call.NewRequest(kDeleteSize);
    if (request) {
        request.writer().U32(kOwnerAt, ownerId);
        request.writer().U32(kCategoryIdAt, categoryId);
    }
    AnswerChain answer;
    call.Exchange(std::move(request), &answer);
}

extern "C" void DICAPReadCategory(PUMCVT* cv, int32_t* rcode, int32_t op, void** ca, uint32_t ownerId,
                                  uint32_t* categoryId, char* name, uint32_t* value1, uint32_t* value2,
                                  uint32_t* value3, char* MsgID, char* MsgText) {
    CategoryRecord r;
    if (!ReadCategory(cv, rcode, op, ca, ownerId, &r, MsgID, MsgText))
        return;
    PutLong(categoryId, r.categoryId);
    PutLong(value1, r.values[0]);
    PutLong(value2, r.values[1]);
    PutLong(value3, r.values[2]);
    CopyText(name, LUMVW_TEXT_SIZE, r.name);
}

extern "C" void DICAPAddBaseline(PUMCVT* cv, int32_t* rcode, void** chain, uint32_t ownerId, uint32_t secondKey,
                                 uint32_t value1, int32_t count, uint32_t value2, uint32_t value3, uint32_t value4,
                                 uint32_t value5, const char* text1, uint32_t value6, const char* text2,
                                 const char* text3, const char* text4, char* MsgID, char* MsgText) {
    AnaCall call(cv, kBaselineRow, rcode, MsgID, MsgText);
    RecordBytes record;
    record.U32(value1).U32(value2).U32(value3).U32(value4).U32(value5).U32(value6);
    record.Text(text1).Text(text2).Text(text3).Text(text4);
    bool sent = false;
    AnswerChain answer;
    AppendAndSend(call, kBaselineShape, chain, ownerId, secondKey, count, record.bytes(), &sent, &answer);
}
