// Template categories (op 2300): reading the categories of a template, and adding or updating
// them, each spread over several calls of the caller with the job-id, done, answer and chain words
// held by the caller.
//
// Read request (sub-code 1): 44 bytes, template keys at 36 and 40. Answer: 36 i16 server code;
// 40 u32 records delivered (kept by the client); 44 u32 records; 172-byte records from 48; on a
// failure the message id at 52 and the text from 62 to the end of the block.
// Add and update requests (sub-codes 2 and 3): one growing segment, 8244 bytes at first and 8192
// more whenever fewer than 172 are free; 36, 40 the keys; 44 0; 48 u32 records; records from 52;
// the block length 52 + 172 x records. Answer: 36 i16 server code; on a failure the message id at
// 44 and the text from 54.
// Record: 0 u32 category id | 4 char[84] name | 88 21 x u32 values (value 5 the period unit).
#include <cstring>
#include <utility>

#include "ana_polled.h"
#include "lumvw.h"

namespace lumvw {
namespace {

// Carries template categories to and from the server in calls that each do one small step. Reading
// polls until the answer is there, parks it in the caller's word and hands out one record per call
// from it. Adding and updating share Write, which collects records in a chain and, in mode 1,
// turns the chain into a request and polls it. Nothing is remembered here between calls, so a
// sequence must keep passing the same job, done and answer or chain words. A new request needs job
// and done set back to 0.
constexpr uint16_t kTemplateOp = 2300;
constexpr uint16_t kReadSub = 1;
constexpr uint16_t kAddSub = 2;
constexpr uint16_t kUpdSub = 3;
constexpr uint32_t kReadRequestSize = 44;
constexpr uint32_t kWriteHeadSize = 52;
// Serves both as the room behind the head of a new segment and as the growth step. 8192 bytes take
// 47 records (8084 bytes) and leave 108.
constexpr uint32_t kWriteStep = 8192;
constexpr uint32_t kRecordSize = 172;
constexpr size_t kNameAt = 4;
constexpr size_t kNameWidth = LUMVW_TEMPLATE_NAME_SIZE;
constexpr size_t kValuesAt = 88;
constexpr int kValues = LUMVW_TEMPLATE_VALUES;
// This word inside the held answer is the read position. It starts from the value that arrives
// with the answer and is raised after each record handed out.
constexpr size_t kDeliveredAt = 40;
constexpr size_t kRecordCountAt = 44;
constexpr size_t kReadRecordsAt = 48;
constexpr size_t kWriteCountAt = 48;
constexpr CompactMessage kReadMessage{36, 52, 62};
constexpr CompactMessage kWriteMessage{36, 44, 54};

constexpr AnaRow kReadRow{"DICAPReadTemplateCategory", kTemplateOp, AnaTransport::kPolling, AnaRule::kPassThrough,
                          0, AnaMemory::kEngine};
constexpr AnaRow kAddRow{"DICAPAddTemplateCategory", kTemplateOp, AnaTransport::kPolling, AnaRule::kPassThrough, 0,
                         AnaMemory::kEngine};
constexpr AnaRow kUpdRow{"DICAPUpdTemplateCategory", kTemplateOp, AnaTransport::kPolling, AnaRule::kPassThrough, 0,
                         AnaMemory::kEngine};

// 88 + 4 x 21 = 172. The name width is not part of this sum, so 4 + 84 = 88 has to be kept as well
// when the layout changes.
static_assert(kValuesAt + 4 * kValues == kRecordSize, "a template record is 172 bytes");

// Clears the caller's word before anything is freed, so no pointer to a freed chain stays behind.
// The segment goes first because its address is held in the chain. The local rc keeps the caller's
// return code, which may already report a failure, from being overwritten.
void FreeChain(PUMCVT* cv, void** word) {
    auto* chain = static_cast<DICTemplateChain*>(std::exchange(*word, nullptr));
    if (chain == nullptr)
        return;
    int32_t rc = 0;
    FRESG0(cv, &rc, &chain->segment);
    void* segment = chain;
    FRESG0(cv, &rc, &segment);
}

// Borrows the caller's name and values for the length of one Append, which copies them into the
// segment. The values pointer must reach kValues entries.
struct TemplateRecord {
    uint32_t id;
    const char* name;
    const uint32_t* values;
};

// Appends one record to the request in *word, starting it when the word is null.
void Append(AnaCall& call, uint16_t sub, void** word, uint32_t key1, uint32_t key2, const TemplateRecord& record) {
    PUMCVT* cv = call.cv();
    if (*word == nullptr) {
        auto* chain = static_cast<DICTemplateChain*>(call.NewSegment(sizeof(DICTemplateChain), AnaMemory::kEngine));
        if (chain == nullptr)
            return;
        const uint32_t size = kWriteHeadSize + kWriteStep;
        void* segment = call.NewSegment(size, AnaMemory::kEngine);
        // The word is set only once both segments exist, so a failure here has just the chain to
        // give back and the caller's word stays null.
        if (segment == nullptr) {
            void* taken = chain;
            int32_t rc = 0;
            FRESG0(cv, &rc, &taken);
            return;
        }
        BlockWriter head(segment, size);
        head.Header(kWriteHeadSize);
        // This request is built on a plain segment, so the op is written by hand; the reading
        // leaves that to NewRequest.
        head.U16(kOpAt, kTemplateOp);
        // The sub-code and both keys are fixed by the call that starts the chain. Later calls for
        // the same chain do not change them, whatever keys they pass.
        head.U16(kSubAt, sub);
        head.U32(36, key1);
        head.U32(40, key2);
        *chain = {size, kWriteStep, segment};
        *word = chain;
    }
    auto* chain = static_cast<DICTemplateChain*>(*word);
    // After 47 records 108 bytes are free, so the 48th enlarges the segment from 8244 to 16436
    // bytes and leaves 108 + 8192 - 172 = 8128 free.
    if (chain->free < kRecordSize) {
        int32_t rc = 0;
        // The enlargement works on a copy of the pointer. The chain keeps the old address until
        // success is known, and FreeChain needs that address after a failure.
        void* segment = chain->segment;
        // A sum beyond 32 bits would wrap to a small size and shrink the segment under the
        // records, so it is treated as a lack of memory.
        if (chain->size > UINT32_MAX - kWriteStep) {
            rc = kRcMemory;
        } else {
            RASSG0(cv, &rc, chain->size + kWriteStep, &segment);
        }
        // A failed enlargement drops every record gathered so far; with the word now null, the
        // caller has to append them all again.
        if (rc != 0) {
            call.MemoryShort(rc, AnaMemory::kText);
            return FreeChain(cv, word);
        }
        // The grown part travels where no record lies: no stale bytes of the pool go with it.
        std::memset(static_cast<uint8_t*>(segment) + chain->size, 0, kWriteStep);
        // The bookkeeping changes only after the clearing above, which needs the old size to find
        // where the new part begins.
        chain->segment = segment;
        chain->size += kWriteStep;
        chain->free += kWriteStep;
    }
    // The count is kept in the request itself and must read 0 in a new segment. It gives the place
    // of the next record: with two present, 52 + 2 x 172 = 396.
    const uint32_t count = HeldU32(chain->segment, kWriteCountAt);
    const size_t at = kWriteHeadSize + size_t{kRecordSize} * count;
    uint8_t* bytes = static_cast<uint8_t*>(chain->segment) + at;
    PutHeldU32(chain->segment, at, record.id);
    // Clearing the full width first leaves zeros behind a short name; cutting the name to 83
    // characters keeps room for the terminator.
    std::memset(bytes + kNameAt, 0, kNameWidth);
    const std::string_view name = TextOf(record.name, kNameWidth - 1);
    std::memcpy(bytes + kNameAt, name.data(), name.size());
    for (int i = 0; i < kValues; ++i)
        PutHeldU32(chain->segment, at + kValuesAt + 4 * static_cast<size_t>(i), record.values[i]);
    // Length and count are brought up to date with each record, so the request can be sent after
    // any append. The third record ends at 396 + 172 = 568.
    PutHeldU32(chain->segment, kLengthAt, static_cast<uint32_t>(at + kRecordSize));
    PutHeldU32(chain->segment, kWriteCountAt, count + 1);
    chain->free -= kRecordSize;
}

// Mode 1 sends and then polls; each other mode value appends one record. The record arguments are
// not used in mode 1, and the keys only matter when a chain is started.
void Write(PUMCVT* cv, int32_t* rcode, uint32_t* job, uint32_t* done, int32_t mode, void** word, uint32_t key1,
           uint32_t key2, const uint32_t* id, const char* name, const uint32_t* values, bool update, char* msgId,
           char* msgText) {
    AnaCall call(cv, update ? kUpdRow : kAddRow, rcode, msgId, msgText);
    // Checked for appending too, although that only uses the chain word. The chain cannot be freed
    // here because its word may be the missing one.
    if (job == nullptr || done == nullptr || word == nullptr)
        return call.Fail(kPolledWordsMissing);
    if (mode != 1) {
        // Only the add form can get here with null, since the update form passes the address of
        // its own parameter. The records already gathered are given up along with this one.
        if (id == nullptr) {
            call.Fail("The category id of the template record is missing.");
            return FreeChain(cv, word);
        }
        return Append(call, update ? kUpdSub : kAddSub, word, key1, key2, {*id, name, values});
    }
    // The path matters only for sending, so records can be appended without one. When it is
    // missing in mode 1, the chain is freed and not kept for another try.
    std::string path;
    if (!call.CurrentPath(&path))
        return FreeChain(cv, word);
    if (*job != 0 && *done != 0)
        return; // the request has completed: the caller resets its words before a new one
    // A null chain is an error only before the request starts; while it is being polled, the chain
    // is already gone and the job is not 0.
    if (*job == 0 && *word == nullptr)
        return call.Fail(kPolledNothingToSend);
    // Needs a chain in the word, which the check above secures while the job is 0. The request
    // takes over the segment, and the null left in its place keeps FreeChain from freeing the same
    // memory a second time.
    const auto build = [&](AnaCall&) {
        auto* chain = static_cast<DICTemplateChain*>(*word);
        Request request = Request::Adopt(cv, std::exchange(chain->segment, nullptr));
        FreeChain(cv, word);
        return request;
    };
    AnswerChain answer; // freed in every done case
    call.PolledStep(path, job, done, build, kWriteMessage, &answer);
}

} // namespace
} // namespace lumvw

using namespace lumvw;

// The call that completes the request also delivers the first record, and later calls deliver the
// next ones without asking the server again. With three categories, the fourth delivering call
// returns kRcNoData and frees the answer.
extern "C" void DICAPReadTemplateCategory(PUMCVT* cv, int32_t* rcode, uint32_t* job, uint32_t* done, void** answerWord,
                                          uint32_t key1, uint32_t key2, uint32_t* categoryId, char* categoryName,
                                          uint32_t* v1, uint32_t* v2, uint32_t* v3, uint32_t* v4, uint32_t* v5,
                                          uint32_t* v6, uint32_t* v7, uint32_t* v8, uint32_t* v9, uint32_t* v10,
                                          uint32_t* v11, uint32_t* v12, uint32_t* v13, uint32_t* v14, uint32_t* v15,
                                          uint32_t* v16, uint32_t* v17, uint32_t* v18, uint32_t* v19, uint32_t* v20,
                                          uint32_t* v21, char* MsgID, char* MsgText) {
    // Collects the separate outputs in record order, so that v5 is index 4 and is read from 88 +
    // 16 = 104 within the record.
    uint32_t* const values[kValues] = {v1,  v2,  v3,  v4,  v5,  v6,  v7,  v8,  v9,  v10, v11,
                                       v12, v13, v14, v15, v16, v17, v18, v19, v20, v21};
    AnaCall call(cv, kReadRow, rcode, MsgID, MsgText);
    if (job == nullptr || done == nullptr || answerWord == nullptr)
        return call.Fail(kPolledWordsMissing);
    // Asked for in every call, even when records only have to be handed out from a held answer;
    // without a path that answer is freed.
    std::string path;
    if (!call.CurrentPath(&path))
        return FreeHeldAnswer(cv, answerWord);
    // The request is still open while either word is 0. Once both are set, the call goes straight
    // to the held answer.
    if (*job == 0 || *done == 0) {
        const auto build = [&](AnaCall& c) {
            Request request = c.NewRequest(kReadRequestSize);
            if (request) {
                request.writer().U16(kSubAt, kReadSub);
                request.writer().U32(36, key1);
                request.writer().U32(40, key2);
            }
            return request;
        };
        AnswerChain answer;
        // False means there is no answer to read yet or the request failed; the category outputs
        // are left untouched in both cases.
        if (!call.PolledStep(path, job, done, build, kReadMessage, &answer))
            return;
        *answerWord = answer.Release();
    }
    // Reached after the last record and also after a failed request, so repeated calls keep
    // returning kRcNoData.
    if (*answerWord == nullptr)
        return call.SetRcode(kRcNoData); // the reading has ended
    // Takes the answer out of the caller's word, so each early return below frees it. Only the
    // last statement hands it back for the next call.
    AnswerChain kept(cv, std::exchange(*answerWord, nullptr));
    const BlockReader block(kept.first());
    uint32_t delivered = 0, count = 0;
    if (!block.U32(kDeliveredAt, &delivered) || !block.U32(kRecordCountAt, &count))
        return call.Malformed();
    // Covers an answer without records as well as the end of the list.
    if (delivered >= count)
        return call.SetRcode(kRcNoData);
    // Widened before multiplying, so a large position does not wrap in 32 bits where size_t is
    // wider. Position 2 gives 48 + 2 x 172 = 392.
    const size_t at = kReadRecordsAt + size_t{kRecordSize} * delivered;
    std::string name;
    // The whole record is checked before the first output is written, so a cut-off record delivers
    // nothing and the reads below need no checks of their own.
    if (!block.Has(at, kRecordSize) || !block.Text(at + kNameAt, kNameWidth, &name))
        return call.Malformed();
    uint32_t id = 0;
    block.U32(at, &id);
    PolledOut(categoryId, id);
    CopyText(categoryName, kNameWidth, name);
    for (int i = 0; i < kValues; ++i) {
        uint32_t value = 0;
        block.U32(at + kValuesAt + 4 * static_cast<size_t>(i), &value);
        PolledOut(values[i], value);
    }
    // Moved on only after the record has been delivered, and stored in the block so that the next
    // call finds it through the answer word.
    PutHeldU32(kept.first(), kDeliveredAt, delivered + 1);
    *answerWord = kept.Release();
}

// The category id comes as a pointer and may be null in mode 1, where no record is taken; an
// append with a null id fails and frees the chain.
extern "C" void DICAPAddTemplateCategory(PUMCVT* cv, int32_t* rcode, uint32_t* job, uint32_t* done, int32_t mode,
                                         void** chainWord, uint32_t key1, uint32_t key2, const uint32_t* categoryId,
                                         const char* categoryName, uint32_t v1, uint32_t v2, uint32_t v3, uint32_t v4,
                                         uint32_t v5, uint32_t v6, uint32_t v7, uint32_t v8, uint32_t v9,
                                         uint32_t v10, uint32_t v11, uint32_t v12, uint32_t v13, uint32_t v14,
                                         uint32_t v15, uint32_t v16, uint32_t v17, uint32_t v18, uint32_t v19,
                                         uint32_t v20, uint32_t v21, char* MsgID, char* MsgText) {
    const uint32_t values[kValues] = {v1,  v2,  v3,  v4,  v5,  v6,  v7,  v8,  v9,  v10, v11,
                                      v12, v13, v14, v15, v16, v17, v18, v19, v20, v21};
    Write(cv, rcode, job, done, mode, chainWord, key1, key2, categoryId, categoryName, values, false, MsgID, MsgText);
}

// Takes the id by value and otherwise runs the same path as the add form. A chain should be
// continued by the form that started it, because the sub-code is written only once.
extern "C" void DICAPUpdTemplateCategory(PUMCVT* cv, int32_t* rcode, uint32_t* job, uint32_t* done, int32_t mode,
                                         void** chainWord, uint32_t key1, uint32_t key2, uint32_t categoryId,
                                         const char* categoryName, uint32_t v1, uint32_t v2, uint32_t v3, uint32_t v4,
                                         uint32_t v5, uint32_t v6, uint32_t v7, uint32_t v8, uint32_t v9,
                                         uint32_t v10, uint32_t v11, uint32_t v12, uint32_t v13, uint32_t v14,
                                         uint32_t v15, uint32_t v16, uint32_t v17, uint32_t v18, uint32_t v19,
                                         uint32_t v20, uint32_t v21, char* MsgID, char* MsgText) {
    const uint32_t values[kValues] = {v1,  v2,  v3,  v4,  v5,  v6,  v7,  v8,  v9,  v10, v11,
                                      v12, v13, v14, v15, v16, v17, v18, v19, v20, v21};
    Write(cv, rcode, job, done, mode, chainWord, key1, key2, &categoryId, categoryName, values, true, MsgID, MsgText);
}
