// The category-editing workspace: a server-side copy of a control point's categories, loaded,
// read, edited, undone, registered into the dictionary and freed through operation 1010, the
// member named by a sub-code.
//
// Single-block request: 32 u16 1010 | 324 u32 sub-code | 328 u32 workspace number (0 for 1 and
// 101) | 332.. the member's fields, the block length the member's. Answers: results from 324.
// Entry lists (13, 14, 113, 114): one ASGSGH block for the count of the first append: the same
// head, 332 u32 entry count, 336 u32 entries appended, category ids, then entries without a gap:
//   13  head 356 (340 id)            entries of 12 (base code)
//   14  head 340                     entries of 100 (0 base code, 96 number)
//   113 head 372 (340 id 1, 356 id 2) entries of 100 (0 base code, 12 base label 84, 96 number)
//   114 head 356 (340 id)            entries of 100, as 113
// Base list answer (2, 102): 328 u32 number, 332 u32 records, 336 delivered and 340 position (both
// kept by the client in the block), records from 344: five i16-length texts.
//
// Every member reads its answer by the pass-through rule; texts longer than their fields are cut
// to the field less one byte. The trace lines, all at level 9, are the members' own.
#include <cstring>
#include <functional>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "ana_cond.h"
#include "ana_items.h"
#include "ana_list.h"
#include "lumvw.h"

namespace lumvw {
namespace {

constexpr uint16_t kWorkOp = 1010;
// The sub-code, not the operation, selects the member. IsEntryList relies on both to recognise a
// block.
constexpr size_t kSubCodeAt = 324;
constexpr size_t kWorkspaceAt = 328;
constexpr size_t kFieldsAt = 332;
constexpr int32_t kWorkTraceLevel = 9;

// Field widths in bytes, which together with the offsets must add up to the block sizes in
// kMembers. For DICAPAddCat that is 332 + 4 + 84 = 420, for DICAPSetBaseByDataEntry 332 + 4 + 260
// = 596.
constexpr size_t kCategoryIdWidth = 16;
constexpr size_t kLabelWidth = 84;
constexpr size_t kBaseCodeWidth = 12;
constexpr size_t kEscapeWidth = 4;
constexpr size_t kNameWidth = 40;
constexpr size_t kDataEntryWidth = 260;

// Entry lists.
constexpr size_t kEntryCountAt = 332;
// The progress of a list is kept inside the block itself, so the caller's single word is all the
// state that passes between appends.
constexpr size_t kEntriesAppendedAt = 336;
constexpr size_t kHeadIdAt = 340;
// Follows the first id without a gap: 340 + 16 = 356.
constexpr size_t kHeadSecondIdAt = 356;
constexpr size_t kEntryLabelAt = 12;
// Follows the label at 12 + 84 = 96, and its four bytes end the entry at 100.
constexpr size_t kEntryNumberAt = 96;

// Base list answer.
constexpr size_t kListNumberAt = 328;
constexpr size_t kListCountAt = 332;
// This word and the next are written by the client into the kept answer. They are the read
// position of the list between calls.
constexpr size_t kListDeliveredAt = 336;
constexpr size_t kListPositionAt = 340;
constexpr size_t kListRecordsAt = 344;
constexpr int kBaseTexts = 5;

// DICAPMoveBaseExCheck: the number of entry `index` in the kept answer.
constexpr size_t kCheckBase = 320;
constexpr size_t kCheckStride = 16;

// These texts report failures found by the client before anything is sent.
constexpr char kWordMissingText[] = "The workspace call is missing one of its words.";
constexpr char kEntryCountText[] = "The entry count must be 1 or more and the entry list must fit 4 GiB.";
constexpr char kSurplusText[] = "The entry list already holds the entries its count allows.";
constexpr char kNothingToSendText[] = "No entry list to send: the request word is empty.";
constexpr char kOtherListText[] = "The request word holds another request.";

// One member of the workspace: its sub-code, block length (entry lists: the head) and entry size,
// and its trace lines: at the start, on a successful answer before the results are copied, and at
// the end of the call.
struct WorkMember {
    // A null trace line means that nothing is written at that point.
    const char* name;
    uint32_t sub;
    uint32_t size;
    // 0 for the members that send a single block without entries.
    uint32_t entrySize;
    const char* startLine;
    const char* resultLine;
    const char* endLine;
};

// The values index kMembers, so the order here must match the order of its rows. A row out of
// place would make a member send another one's sub-code and length.
enum Member : uint8_t {
    kGetCatFromDIC,
    kGetCatFromDICEx,
    kGetBaseList,
    kGetBaseListEx,
    kGetCatNum,
    kFreeCat,
    kFreeCatEx,
    kGetBaseNum,
    kGetCatIDList,
    kRegistCatIntoDIC,
    kRegistCatIntoDICEx,
    kAddCat,
    kDelCat,
    kDelCatEx,
    kUpdLabel,
    kSetCatType,
    kSetSequence,
    kMoveBase,
    kMoveBaseEx,
    kSetBaseSequence,
    kSetBaseSequenceEx,
    kSetEscapeChar,
    kBeginMoveBase,
    kBeginMoveBaseEx,
    kMoveFix,
    kCanUndo,
    kUndo,
    kSetFreeWord,
    kFreeBaseCa,
    kSetBaseByDataEntry,
    // Must stay last, since it gives the size of the table. A surplus row would not compile, but a
    // missing one would leave a zeroed entry at the end.
    kMemberCount
};

// Each size is the end of the member's last field, so a changed field layout needs its row changed
// too. Example: DICAPUpdLabel has an id of 16 and a label of 84 from 332, which gives 432.
constexpr WorkMember kMembers[kMemberCount] = {
    {"DICAPGetCatFromDIC", 1, 348, 0, nullptr, nullptr, "(DICAPGetCatFromDIC)before dump\n"},
    {"DICAPGetCatFromDICEx", 101, 392, 0, "(DICAPGetCatFromDICEx) start\n", nullptr, "(DICAPGetCatFromDICEx) end\n"},
    {"DICAPGetBaseList", 2, 352, 0, "(DICAPGetBasrList)before dump\n", nullptr, nullptr},
    {"DICAPGetBaseListEx", 102, 352, 0, "(DICAPGetBasrListEx) start\n", nullptr, "(DICAPGetBasrListEx) end\n"},
    {"DICAPGetCatNum", 3, 332, 0, nullptr, "(DICAPGetCatNum)before dump\n", nullptr},
    {"DICAPFreeCat", 4, 332, 0, "(DICAPFreeCat)before dump\n", nullptr, nullptr},
    {"DICAPFreeCatEx", 104, 332, 0, nullptr, nullptr, nullptr},
    {"DICAPGetBaseNum", 5, 348, 0, nullptr, "(DICAPGetBaseNum)before dump\n", nullptr},
    {"DICAPGetCatIDList", 6, 336, 0, nullptr, nullptr, "(DICAPGetCatIDList)before dump\n"},
    {"DICAPRegistCatIntoDIC", 7, 348, 0, nullptr, nullptr, "(DICAPRegistCatIntoDIC)before dump\n"},
    {"DICAPRegistCatIntoDICEx", 107, 348, 0, nullptr, nullptr, "(DICAPRegistCatIntoDICEx)end\n"},
    {"DICAPAddCat", 8, 420, 0, nullptr, nullptr, "(DICAPAddCat)before dump\n"},
    {"DICAPDelCat", 9, 348, 0, nullptr, nullptr, "(DICAPDelCat)before dump\n"},
    {"DICAPDelCatEx", 109, 348, 0, nullptr, nullptr, "(DICAPDelCatEx) end\n"},
    {"DICAPUpdLabel", 10, 432, 0, nullptr, nullptr, "(DICAPUpdLabel)before dump\n"},
    {"DICAPSetCatType", 11, 352, 0, nullptr, nullptr, "(DICAPSetCatType)before dump\n"},
    {"DICAPSetSequence", 12, 352, 0, nullptr, nullptr, "(DICAPSetSequence)before dump\n"},
    {"DICAPMoveBase", 13, 356, 12, nullptr, nullptr, "(DICAPMoveBase)before dump\n"},
    {"DICAPMoveBaseEx", 113, 372, 100, nullptr, nullptr, "(DICAPMoveBaseEx)end\n"},
    {"DICAPSetBaseSequence", 14, 340, 100, nullptr, nullptr, "(DICAPSetBaseSequence)before dump\n"},
    {"DICAPSetBaseSequenceEx", 114, 356, 100, nullptr, nullptr, "(DICAPSetBaseSequenceEx)end\n"},
    {"DICAPSetEscapeChar", 15, 340, 0, nullptr, nullptr, "(DICAPSetEscapeChar)before dump\n"},
    {"DICAPBeginMoveBase", 16, 368, 0, nullptr, nullptr, "(DICAPBeginMoveBase)before dump\n"},
    {"DICAPBeginMoveBaseEx", 116, 368, 0, nullptr, nullptr, "(DICAPBeginMoveBaseEx) End\n"},
    {"DICAPMoveFix", 122, 332, 0, nullptr, nullptr, "(DICAPMoveFix)end\n"},
    {"DICAPCanUndo", 17, 332, 0, nullptr, nullptr, "(DICAPCanUndo)before dump\n"},
    {"DICAPUndo", 18, 332, 0, nullptr, nullptr, "(DICAPUndo)before dump\n"},
    {"DICAPSetFreeWord", 19, 420, 0, nullptr, nullptr, "(DICAPSetFreeWord)before dump\n"},
    {"DICAPFreeBaseCa", 20, 332, 0, "(DICAPFreeBaseCa)before dump\n", nullptr, nullptr},
    {"DICAPSetBaseByDataEntry", 21, 596, 0, nullptr, nullptr, "(DICAPSetBaseByDataEntry)before dump\n"},
};

void TraceLine(const char* line) {
    if (line != nullptr)
        PUMCJDBG(kWorkTraceLevel, line, 0, 0, 0, 0, 0);
}

// All members share the operation, the synchronous transport and the pass-through rule. Only the
// name differs from row to row.
constexpr AnaRow RowOf(const WorkMember& m) {
    return AnaRow{m.name, kWorkOp, AnaTransport::kSynchronous, AnaRule::kPassThrough};
}

// A missing word counts as workspace 0, so the members need no null check of their own.
uint32_t WorkspaceOf(const uint32_t* workspace) {
    return workspace != nullptr ? *workspace : 0;
}

// A member's request: the block, sub-code and workspace number; the member's fields from 332.
Request NewWorkRequest(AnaCall& call, const WorkMember& m, uint32_t workspace) {
    // The request can come back empty, so every caller tests it before writing further fields.
    Request request = call.NewRequest(m.size);
    if (request) {
        request.writer().U32(kSubCodeAt, m.sub);
        request.writer().U32(kWorkspaceAt, workspace);
    }
    return request;
}

using FieldWriter = std::function<void(BlockWriter& w)>;
// Reads every result into locals first and copies them when all are there; false: malformed.
using ResultReader = std::function<bool(const BlockReader& answer)>;

// One single-block member, its trace lines where the member writes them.
void SingleCall(PUMCVT* cv, int32_t* rcode, Member member, uint32_t workspace, const FieldWriter& fields,
                const ResultReader& results, char* msgId, char* msgText) {
    // The table row supplies the sub-code, length and trace lines. The caller adds only what is
    // special to the member: a writer for its fields and a reader for its results, either of which
    // may be empty.
    const WorkMember& m = kMembers[member];
    TraceLine(m.startLine);
    {
        // The inner block ends the call, the request and the answer before the end line is traced,
        // on success and failure alike.
        AnaCall call(cv, RowOf(m), rcode, msgId, msgText);
        Request request = NewWorkRequest(call, m, workspace);
        // Both conditions matter: there may be no block to write to, and members such as DICAPUndo
        // pass no writer.
        if (request && fields)
            fields(request.writer());
        AnswerChain answer;
        if (call.Exchange(std::move(request), &answer)) {
            // Traced as soon as the answer is accepted, so the line appears even when the results
            // then turn out to be malformed.
            TraceLine(m.resultLine);
            if (results && !results(BlockReader(answer.first())))
                call.Malformed();
        }
    }
    TraceLine(m.endLine);
}

// The freeing members report nothing: rcode 0 and the workspace word 0 whatever the answer.
void FreeCall(PUMCVT* cv, int32_t* rcode, Member member, uint32_t* workspace) {
    // The outcome and the messages go into locals that are then dropped, which is how a failed
    // exchange stays invisible to the caller.
    int32_t rc = 0;
    char id[kMsgIdSize] = {};
    char text[kMsgTextSize] = {};
    SingleCall(cv, &rc, member, WorkspaceOf(workspace), {}, {}, id, text);
    *rcode = kRcOk;
    // Cleared only after the call, because the request needs the number. The word is set to 0 even
    // when the request failed.
    PutLong(workspace, 0);
}

// The u32 result at `at` into *out (when given).
ResultReader OneNumber(size_t at, uint32_t* out) {
    // The offset and the pointer are captured by value, since the reader runs after this function
    // has returned. On a short answer *out keeps its old value.
    return [at, out](const BlockReader& answer) {
        uint32_t value = 0;
        if (!answer.U32(at, &value))
            return false;
        PutLong(out, value);
        return true;
    };
}

// ---- the base list ----------------------------------------------------------------------------

struct BaseTexts {
    // The caller's five buffers in the order of the texts in a record.
    char* out[kBaseTexts];
};

void BaseList(PUMCVT* cv, int32_t* rcode, Member member, void** ca, const uint32_t* workspace, uint32_t* number,
              const char* categoryId, const BaseTexts& texts, char* msgId, char* msgText) {
    // Returns one record per call. With *ca empty the call sends the request and goes on to
    // deliver the first record. With *ca set it reads on from the kept answer, sends nothing and
    // ignores the workspace, number and category id.
    const WorkMember& m = kMembers[member];
    TraceLine(m.startLine);
    {
        AnaCall call(cv, RowOf(m), rcode, msgId, msgText);
        // number is needed as well as ca, because it is read for the request and receives the
        // number from the answer.
        if (ca == nullptr || number == nullptr) {
            call.Fail(kWordMissingText);
        } else {
            if (*ca == nullptr) {
                Request request = NewWorkRequest(call, m, WorkspaceOf(workspace));
                if (request) {
                    // On input *number is part of the request, at 332 with the category id behind
                    // it at 336. A successful answer then overwrites it.
                    request.writer().U32(kFieldsAt, *number);
                    request.writer().FixedText(kFieldsAt + 4, kCategoryIdWidth, TextOf(categoryId));
                }
                AnswerChain answer;
                if (call.Exchange(std::move(request), &answer)) {
                    uint32_t value = 0;
                    // Checks the number at 328 and the 12 bytes from 332 to 343. The next steps
                    // write into the last eight of these, so a shorter answer must be refused
                    // first.
                    if (!BlockReader(answer.first()).U32(kListNumberAt, &value) ||
                        !BlockReader(answer.first()).Has(kListCountAt, kListRecordsAt - kListCountAt)) {
                        call.Malformed();
                    } else {
                        *number = value;
                        // Both words are set whatever the server put there: no record delivered,
                        // and the first one at 344.
                        PutHeldU32(answer.first(), kListDeliveredAt, 0);
                        PutHeldU32(answer.first(), kListPositionAt, kListRecordsAt);
                        *ca = answer.Release();
                    }
                }
            }
            // A separate test and not an else, so the call that fetched the list also returns its
            // first record. After a failed exchange *ca is still null and this part is skipped.
            if (*ca != nullptr) {
                // The caller's word is emptied first and filled again only after a record was
                // delivered. At the end of the list or on a malformed record it therefore stays
                // null, and the next call sends a new request.
                AnswerChain kept(cv, std::exchange(*ca, nullptr));
                const BlockReader block(kept.first());
                const uint32_t count = HeldU32(kept.first(), kListCountAt);
                const uint32_t delivered = HeldU32(kept.first(), kListDeliveredAt);
                const uint32_t position = HeldU32(kept.first(), kListPositionAt);
                std::string record[kBaseTexts];
                AnaRecord reader(block, position);
                // Starts false once all records are delivered, so nothing is read beyond the last
                // one.
                bool read = delivered < count;
                for (int i = 0; read && i < kBaseTexts; ++i)
                    read = reader.Text(&record[i]);
                // Must come before the test of read, which is false at the end of the list too.
                // Otherwise a normal end would be reported as malformed.
                if (delivered >= count) {
                    call.SetRcode(kRcNoData);
                } else if (!read) {
                    call.Malformed();
                } else {
                    // All five texts have been read by now, so a damaged record never leaves the
                    // caller with some of the buffers changed.
                    for (int i = 0; i < kBaseTexts; ++i)
                        CopyText(texts.out[i], LUMVW_TEXT_SIZE, record[i]);
                    PutHeldU32(kept.first(), kListDeliveredAt, delivered + 1);
                    // The next record starts where this one ended. Texts of 3, 0, 4, 1 and 2 bytes
                    // with their 2-byte lengths take 20 bytes, so the position moves from 344 to
                    // 364.
                    PutHeldU32(kept.first(), kListPositionAt, static_cast<uint32_t>(position + reader.size()));
                    *ca = kept.Release();
                }
            }
        }
    }
    TraceLine(m.endLine);
}

// ---- the entry lists --------------------------------------------------------------------------

using EntryWriter = std::function<void(BlockWriter& entry)>;

// True when `block` is an entry list of member `m` whose length holds its count of entries.
bool IsEntryList(const void* block, const WorkMember& m) {
    // Guards both appending and sending, as the word comes back from the caller. The count in the
    // block is trusted only when the block is long enough for it.
    const BlockReader b(block);
    uint16_t op = 0;
    uint32_t sub = 0, count = 0;
    // The product is formed in 64 bits so that a large count cannot wrap to a small length.
    // Example: 3 entries of sub-code 113 need 372 + 3 * 100 = 672 bytes.
    return b.U16(kOpAt, &op) && op == kWorkOp && b.U32(kSubCodeAt, &sub) && sub == m.sub &&
           b.U32(kEntryCountAt, &count) && b.Has(m.size, uint64_t{count} * m.entrySize);
}

// Mode 1 sends the list in *word; any other mode appends one entry, the first append taking the
// block for `count` entries and writing the head (`head` adds its category ids).
void EntryList(PUMCVT* cv, int32_t* rcode, Member member, const uint32_t* workspace, int32_t mode, void** word,
               int32_t count, const FieldWriter& head, const EntryWriter& entry, bool keepAnswer, char* msgId,
               char* msgText) {
    // A caller appends its entries one call at a time and then calls once with mode 1. Between the
    // calls *word owns the list, and an append neither sends anything nor traces the end line,
    // except when memory is short.
    const WorkMember& m = kMembers[member];
    AnaCall call(cv, RowOf(m), rcode, msgId, msgText);
    if (word == nullptr)
        return call.Fail(kWordMissingText);
    if (mode != 1) {
        // Only this first append uses count, the workspace and the head. Later ones take
        // everything but their entry from the block.
        if (*word == nullptr) {
            uint32_t size = 0;
            // The size is fixed for the whole list here. Example: 10 entries of sub-code 13 give
            // 356 + 10 * 12 = 476 bytes.
            if (count < 1 || !CountedSize(m.size, m.entrySize, count, &size))
                return call.Fail(kEntryCountText);
            void* block = nullptr;
            int32_t rc = 0;
            ASGSGH(cv, &rc, size, size, 0, &block);
            // Both signs of failure are checked. A nonzero rc is passed on, and a null block with
            // rc 0 is reported as kRcMemory. *word is still null, so the caller can try again.
            if (rc != 0 || block == nullptr) {
                call.MemoryShort(rc != 0 ? rc : kRcMemory, AnaMemory::kEngine);
                return TraceLine(m.endLine);
            }
            // The list is always a single block, so its chain ends here.
            LumcSetNextBlock(block, nullptr);
            BlockWriter w(block, size); // zeroes the whole block: no pool bytes travel in unused entries
            w.Header(size);
            w.U16(kOpAt, kWorkOp);
            w.U32(kSubCodeAt, m.sub);
            w.U32(kWorkspaceAt, WorkspaceOf(workspace));
            // The appended counter next to it at 336 is not written, because it must start at 0
            // and the block has just been zeroed.
            w.U32(kEntryCountAt, static_cast<uint32_t>(count));
            // DICAPSetBaseSequence passes no head writer, as its head has no category id.
            if (head)
                head(w);
            *word = block;
        }
        // Also catches a list begun by another member: one started for sub-code 13 has entries of
        // 12 bytes and must not receive one of 100. The refused list stays in the word.
        if (!IsEntryList(*word, m))
            return call.Fail(kOtherListText);
        // Taken from the block and not from the argument, so a different count on a later append
        // cannot move the limit past the allocated size.
        const uint32_t entries = HeldU32(*word, kEntryCountAt);
        const uint32_t appended = HeldU32(*word, kEntriesAppendedAt);
        // Without this check the entry would be written behind the block. The full list stays in
        // the word and can still be sent.
        if (appended >= entries)
            return call.Fail(kSurplusText);
        // The writer covers just the one entry, so entry offsets start at 0. Example: the third
        // entry of sub-code 113 starts at 372 + 2 * 100 = 572.
        BlockWriter w(static_cast<uint8_t*>(*word) + m.size + size_t{appended} * m.entrySize, m.entrySize);
        entry(w);
        // Counted after the entry is written, so the next append goes to the following place.
        PutHeldU32(*word, kEntriesAppendedAt, appended + 1);
        return;
    }
    {
        AnswerChain answer;
        // Sending needs at least one earlier append, since mode 1 never creates a block.
        if (*word == nullptr) {
            call.Fail(kNothingToSendText);
        } else if (!IsEntryList(*word, m)) {
            call.Fail(kOtherListText);
        } else {
            // The word is emptied before the send and the request owns the block from here. The
            // list is therefore gone whatever the outcome, and a caller who wants to repeat it
            // must append the entries again.
            Request request = Request::Adopt(cv, std::exchange(*word, nullptr));
            // The list is a block built earlier, so it goes out through Reqstr and the result is
            // then judged in two steps: the transport first, the server's rcode after it.
            const uint32_t code = call.Reqstr(request.segment(), &answer);
            request.Free();
            // A transport that succeeded without delivering a block is malformed. ServerResult
            // must not be reached without a block to read.
            if (call.TransportResult(code, answer)) {
                if (answer.first() == nullptr)
                    call.Malformed();
                else
                    call.ServerResult(BlockReader(answer.first()));
            }
            // DICAPMoveBaseExCheck reads the numbers of this answer, and releases it, failed or not.
            if (keepAnswer)
                *word = answer.Release();
        }
    }
    TraceLine(m.endLine);
}

// An entry of 100 bytes: base code, base label (sub-codes 113 and 114 only) and number.
EntryWriter FullEntry(const char* baseCode, const char* baseLabel, uint32_t number) {
    // Captures the pointers, not the texts, so the writer must run while the caller's strings are
    // valid. EntryList runs it before it returns.
    return [=](BlockWriter& e) {
        e.FixedText(0, kBaseCodeWidth, TextOf(baseCode));
        // A null label leaves the bytes from 12 to 95 unwritten, as sub-code 14 needs. The members
        // with a label replace a null one before they call, so null has just this one meaning
        // here.
        if (baseLabel != nullptr)
            e.FixedText(kEntryLabelAt, kLabelWidth, TextOf(baseLabel));
        e.U32(kEntryNumberAt, number);
    };
}

FieldWriter HeadIds(const char* first, const char* second = nullptr) {
    // A null second id leaves the field at 356 unwritten. That also fits the lists whose entries
    // begin at 356 and have no second id.
    return [=](BlockWriter& w) {
        w.FixedText(kHeadIdAt, kCategoryIdWidth, TextOf(first));
        if (second != nullptr)
            w.FixedText(kHeadSecondIdAt, kCategoryIdWidth, TextOf(second));
    };
}

FieldWriter Keys(std::initializer_list<uint32_t> keys) {
    // The keys are copied into a vector because the array behind an initializer_list ends with the
    // caller's expression, while the writer may be stored and run later.
    return [keys = std::vector<uint32_t>(keys)](BlockWriter& w) {
        for (size_t i = 0; i < keys.size(); ++i)
            w.U32(kFieldsAt + 4 * i, keys[i]);
    };
}

FieldWriter IdAndNumber(const char* categoryId, uint32_t number) {
    // The number follows the id at 332 + 16 = 348, so the block ends at 352.
    return [=](BlockWriter& w) {
        w.FixedText(kFieldsAt, kCategoryIdWidth, TextOf(categoryId));
        w.U32(kFieldsAt + kCategoryIdWidth, number);
    };
}

FieldWriter NumberAndText(uint32_t number, const char* text, size_t width) {
    // The width decides where the block ends: 336 + 84 = 420 for a label or free word, 336 + 260 =
    // 596 for a data entry.
    return [=](BlockWriter& w) {
        w.U32(kFieldsAt, number);
        w.FixedText(kFieldsAt + 4, width, TextOf(text));
    };
}

FieldWriter OneId(const char* categoryId) {
    return [=](BlockWriter& w) { w.FixedText(kFieldsAt, kCategoryIdWidth, TextOf(categoryId)); };
}

// The workspace number and the two numbers of a loaded workspace.
ResultReader LoadedWorkspace(uint32_t* workspace, uint32_t* number1, uint32_t* number2) {
    // Nothing is stored unless all three numbers are present, so a caller never gets a workspace
    // number from an answer that is then reported as malformed.
    return [=](const BlockReader& a) {
        uint32_t ws = 0, n1 = 0, n2 = 0;
        if (!a.U32(324, &ws) || !a.U32(328, &n1) || !a.U32(332, &n2))
            return false;
        PutLong(workspace, ws);
        PutLong(number1, n1);
        PutLong(number2, n2);
        return true;
    };
}

} // namespace
} // namespace lumvw

using namespace lumvw;

extern "C" void DICAPGetCatFromDIC(PUMCVT* cv, int32_t* rcode, uint32_t* workspace, uint32_t key1, uint32_t key2,
                                   uint32_t key3, uint32_t key4, uint32_t* number1, uint32_t* number2, char* MsgID,
                                   char* MsgText) {
    // The request carries workspace 0, and *workspace is used only for output. The number it
    // receives is what the other members send.
    SingleCall(cv, rcode, kGetCatFromDIC, 0, Keys({key1, key2, key3, key4}),
               LoadedWorkspace(workspace, number1, number2), MsgID, MsgText);
}

extern "C" void DICAPGetCatFromDICEx(PUMCVT* cv, int32_t* rcode, uint32_t* workspace, uint32_t key1, uint32_t key2,
                                     uint32_t key3, uint32_t key4, uint32_t key5, const char* name, uint32_t* number1,
                                     uint32_t* number2, char* MsgID, char* MsgText) {
    // A named variable, since the lambda below refers to it. That is sound because SingleCall runs
    // the writer before it returns.
    const FieldWriter keys = Keys({key1, key2, key3, key4, key5});
    SingleCall(
        cv, rcode, kGetCatFromDICEx, 0,
        [&](BlockWriter& w) {
            // The five keys fill 332 to 351, so the name starts at 352 and its 40 bytes end the
            // block at 392.
            keys(w);
            w.FixedText(352, kNameWidth, TextOf(name));
        },
        LoadedWorkspace(workspace, number1, number2), MsgID, MsgText);
}

extern "C" void DICAPGetBaseList(PUMCVT* cv, int32_t* rcode, void** ca, uint32_t* workspace, uint32_t* number,
                                 const char* categoryId, char* text1, char* text2, char* text3, char* text4,
                                 char* text5, char* MsgID, char* MsgText) {
    // The same texts must be passed on each call, as every call fills them with one record until
    // the rcode says that the list has ended.
    BaseList(cv, rcode, kGetBaseList, ca, workspace, number, categoryId, {{text1, text2, text3, text4, text5}}, MsgID,
             MsgText);
}

extern "C" void DICAPGetBaseListEx(PUMCVT* cv, int32_t* rcode, void** ca, uint32_t* workspace, uint32_t* number,
                                   const char* categoryId, char* text1, char* text2, char* text3, char* text4,
                                   char* text5, char* MsgID, char* MsgText) {
    BaseList(cv, rcode, kGetBaseListEx, ca, workspace, number, categoryId, {{text1, text2, text3, text4, text5}}, MsgID,
             MsgText);
}

extern "C" void DICAPGetCatNum(PUMCVT* cv, int32_t* rcode, uint32_t* workspace, uint32_t* number, char* MsgID,
                               char* MsgText) {
    SingleCall(cv, rcode, kGetCatNum, WorkspaceOf(workspace), {}, OneNumber(324, number), MsgID, MsgText);
}

extern "C" void DICAPFreeCat(PUMCVT* cv, int32_t* rcode, uint32_t* workspace) {
    FreeCall(cv, rcode, kFreeCat, workspace);
}

extern "C" void DICAPFreeCatEx(PUMCVT* cv, int32_t* rcode, uint32_t* workspace) {
    FreeCall(cv, rcode, kFreeCatEx, workspace);
}

extern "C" void DICAPGetBaseNum(PUMCVT* cv, int32_t* rcode, uint32_t* workspace, const char* categoryId,
                                uint32_t* number, char* MsgID, char* MsgText) {
    // The category id goes out at 332, and the number comes back at 324, because answers have no
    // sub-code or workspace in front of their results.
    SingleCall(cv, rcode, kGetBaseNum, WorkspaceOf(workspace), OneId(categoryId), OneNumber(324, number), MsgID,
               MsgText);
}

extern "C" void DICAPGetCatIDList(PUMCVT* cv, int32_t* rcode, uint32_t* workspace, uint32_t index, char* categoryId,
                                  uint32_t* number1, char* label, uint32_t* number2, char* MsgID, char* MsgText) {
    SingleCall(
        cv, rcode, kGetCatIDList, WorkspaceOf(workspace), Keys({index}),
        [&](const BlockReader& a) {
            // The results lie without gaps: id at 324, number at 340, label at 344 for 84 bytes,
            // number at 428. All four are read before the first is stored.
            std::string id, text;
            uint32_t n1 = 0, n2 = 0;
            if (!a.Text(324, kCategoryIdWidth, &id) || !a.U32(340, &n1) || !a.Text(344, kLabelWidth, &text) ||
                !a.U32(428, &n2))
                return false;
            // The copy is limited to the field width, so the caller's buffers must hold 16 bytes
            // for the id and 84 for the label.
            CopyText(categoryId, kCategoryIdWidth, id);
            PutLong(number1, n1);
            CopyText(label, kLabelWidth, text);
            PutLong(number2, n2);
            return true;
        },
        MsgID, MsgText);
}

extern "C" void DICAPRegistCatIntoDIC(PUMCVT* cv, int32_t* rcode, uint32_t* workspace, uint32_t key1, uint32_t key2,
                                      uint32_t key3, uint32_t key4, char* MsgID, char* MsgText) {
    // No result reader is passed: the outcome is just the rcode and messages. The workspace number
    // stays in the caller's word, so the workspace still has to be freed by its own call.
    SingleCall(cv, rcode, kRegistCatIntoDIC, WorkspaceOf(workspace), Keys({key1, key2, key3, key4}), {}, MsgID,
               MsgText);
}

extern "C" void DICAPRegistCatIntoDICEx(PUMCVT* cv, int32_t* rcode, uint32_t* workspace, uint32_t key1, uint32_t key2,
                                        uint32_t key3, uint32_t key4, char* MsgID, char* MsgText) {
    SingleCall(cv, rcode, kRegistCatIntoDICEx, WorkspaceOf(workspace), Keys({key1, key2, key3, key4}), {}, MsgID,
               MsgText);
}

extern "C" void DICAPAddCat(PUMCVT* cv, int32_t* rcode, uint32_t* workspace, char* categoryId, uint32_t number,
                            const char* label, char* MsgID, char* MsgText) {
    SingleCall(
        cv, rcode, kAddCat, WorkspaceOf(workspace), NumberAndText(number, label, kLabelWidth),
        [&](const BlockReader& a) {
            // The category id is an output here: it comes from the answer, while the request
            // carries only the number and the label. The caller's buffer must hold 16 bytes.
            std::string id;
            if (!a.Text(324, kCategoryIdWidth, &id))
                return false;
            CopyText(categoryId, kCategoryIdWidth, id);
            return true;
        },
        MsgID, MsgText);
}

extern "C" void DICAPDelCat(PUMCVT* cv, int32_t* rcode, uint32_t* workspace, const char* categoryId, char* MsgID,
                            char* MsgText) {
    SingleCall(cv, rcode, kDelCat, WorkspaceOf(workspace), OneId(categoryId), {}, MsgID, MsgText);
}

extern "C" void DICAPDelCatEx(PUMCVT* cv, int32_t* rcode, uint32_t* workspace, const char* categoryId, char* MsgID,
                              char* MsgText) {
    // Differs from DICAPDelCat only in its table row, that is in the sub-code and the trace line.
    SingleCall(cv, rcode, kDelCatEx, WorkspaceOf(workspace), OneId(categoryId), {}, MsgID, MsgText);
}

extern "C" void DICAPUpdLabel(PUMCVT* cv, int32_t* rcode, uint32_t* workspace, const char* categoryId,
                              const char* label, char* MsgID, char* MsgText) {
    SingleCall(
        cv, rcode, kUpdLabel, WorkspaceOf(workspace),
        [&](BlockWriter& w) {
            // Both texts go into fixed fields, the label directly behind the id at 348.
            w.FixedText(kFieldsAt, kCategoryIdWidth, TextOf(categoryId));
            w.FixedText(kFieldsAt + kCategoryIdWidth, kLabelWidth, TextOf(label));
        },
        {}, MsgID, MsgText);
}

extern "C" void DICAPSetCatType(PUMCVT* cv, int32_t* rcode, uint32_t* workspace, const char* categoryId, uint32_t type,
                                char* MsgID, char* MsgText) {
    SingleCall(cv, rcode, kSetCatType, WorkspaceOf(workspace), IdAndNumber(categoryId, type), {}, MsgID, MsgText);
}

extern "C" void DICAPSetSequence(PUMCVT* cv, int32_t* rcode, uint32_t* workspace, const char* categoryId,
                                 uint32_t sequence, char* MsgID, char* MsgText) {
    SingleCall(cv, rcode, kSetSequence, WorkspaceOf(workspace), IdAndNumber(categoryId, sequence), {}, MsgID, MsgText);
}

extern "C" void DICAPMoveBase(PUMCVT* cv, int32_t* rcode, uint32_t* workspace, int32_t mode, void** requestWord,
                              int32_t count, const char* baseCode, const char* categoryId, char* MsgID, char* MsgText) {
    // The entry is the base code alone, so this list needs its own writer and not FullEntry, whose
    // number at 96 would lie outside an entry of 12 bytes.
    EntryList(
        cv, rcode, kMoveBase, workspace, mode, requestWord, count, HeadIds(categoryId),
        [&](BlockWriter& e) { e.FixedText(0, kBaseCodeWidth, TextOf(baseCode)); }, false, MsgID, MsgText);
}

extern "C" void DICAPMoveBaseEx(PUMCVT* cv, int32_t* rcode, uint32_t* workspace, int32_t mode, void** requestWord,
                                int32_t count, const char* baseCode, const char* baseLabel, const char* categoryId1,
                                const char* categoryId2, uint32_t number, char* MsgID, char* MsgText) {
    // The true keeps the answer: after mode 1 the word holds the answer and no longer the request.
    // It stays there, even after a server error, until DICAPMoveBaseExCheck with mode 1 takes it.
    EntryList(cv, rcode, kMoveBaseEx, workspace, mode, requestWord, count, HeadIds(categoryId1, categoryId2),
              FullEntry(baseCode, baseLabel != nullptr ? baseLabel : "", number), true, MsgID, MsgText);
}

extern "C" void DICAPSetBaseSequence(PUMCVT* cv, int32_t* rcode, uint32_t* workspace, int32_t mode, void** requestWord,
                                     int32_t count, const char* baseCode, uint32_t number, char* MsgID, char* MsgText) {
    // The null label tells FullEntry to leave the label field out, though the entry keeps its 100
    // bytes with the number at 96.
    EntryList(cv, rcode, kSetBaseSequence, workspace, mode, requestWord, count, {},
              FullEntry(baseCode, nullptr, number), false, MsgID, MsgText);
}

extern "C" void DICAPSetBaseSequenceEx(PUMCVT* cv, int32_t* rcode, uint32_t* workspace, int32_t mode,
                                       void** requestWord, int32_t count, const char* categoryId, const char* baseCode,
                                       const char* baseLabel, uint32_t number, char* MsgID, char* MsgText) {
    EntryList(cv, rcode, kSetBaseSequenceEx, workspace, mode, requestWord, count, HeadIds(categoryId),
              FullEntry(baseCode, baseLabel != nullptr ? baseLabel : "", number), false, MsgID, MsgText);
}

extern "C" void DICAPMoveBaseExCheck(PUMCVT* cv, int32_t* rcode, int32_t mode, void** requestWord, uint32_t index,
                                     uint32_t* number) {
    *rcode = kRcOk;
    // An empty word is no error: the rcode is 0 and *number is left as it was, so releasing twice
    // does no harm.
    if (requestWord == nullptr || *requestWord == nullptr)
        return;
    // Releases the kept answer and empties the word. This is the last step after DICAPMoveBaseEx
    // was sent, and the only path of this function that traces its end line.
    if (mode == 1) {
        AnswerChain released(cv, std::exchange(*requestWord, nullptr));
        released.Free();
        return TraceLine("(DICAPMoveBaseExCheck)end\n");
    }
    // The answer's length bounds the index: how many entries it holds is the server's.
    uint32_t value = 0;
    // Index 2 reads at 320 + 16 * 2 = 352. The index is widened before the multiplication, so that
    // with a 64-bit size_t a large one fails the length check and does not wrap back into the
    // answer.
    if (!BlockReader(*requestWord).U32(kCheckBase + kCheckStride * size_t{index}, &value)) {
        *rcode = kRcError;
        return;
    }
    PutLong(number, value);
}

extern "C" void DICAPSetEscapeChar(PUMCVT* cv, int32_t* rcode, uint32_t* workspace, const char* escape1,
                                   const char* escape2, char* MsgID, char* MsgText) {
    SingleCall(
        cv, rcode, kSetEscapeChar, WorkspaceOf(workspace),
        [&](BlockWriter& w) {
            // Two fields of 4 bytes, at 332 and 336, which end the block at 340.
            w.FixedText(kFieldsAt, kEscapeWidth, TextOf(escape1));
            w.FixedText(kFieldsAt + kEscapeWidth, kEscapeWidth, TextOf(escape2));
        },
        {}, MsgID, MsgText);
}

namespace {

void BeginMove(PUMCVT* cv, int32_t* rcode, Member member, const uint32_t* workspace, uint32_t number,
               const char* categoryId1, const char* categoryId2, char* msgId, char* msgText) {
    // Shared by both members, whose blocks are alike: the number at 332, the ids at 336 and 352,
    // the end at 368. The member passed in selects the sub-code and the trace line.
    SingleCall(
        cv, rcode, member, WorkspaceOf(workspace),
        [&](BlockWriter& w) {
            w.U32(kFieldsAt, number);
            w.FixedText(kFieldsAt + 4, kCategoryIdWidth, TextOf(categoryId1));
            w.FixedText(kFieldsAt + 4 + kCategoryIdWidth, kCategoryIdWidth, TextOf(categoryId2));
        },
        {}, msgId, msgText);
}

} // namespace

extern "C" void DICAPBeginMoveBase(PUMCVT* cv, int32_t* rcode, uint32_t* workspace, uint32_t number,
                                   const char* categoryId1, const char* categoryId2, char* MsgID, char* MsgText) {
    BeginMove(cv, rcode, kBeginMoveBase, workspace, number, categoryId1, categoryId2, MsgID, MsgText);
}

extern "C" void DICAPBeginMoveBaseEx(PUMCVT* cv, int32_t* rcode, uint32_t* workspace, uint32_t number,
                                     const char* categoryId1, const char* categoryId2, char* MsgID, char* MsgText) {
    BeginMove(cv, rcode, kBeginMoveBaseEx, workspace, number, categoryId1, categoryId2, MsgID, MsgText);
}

extern "C" void DICAPMoveFix(PUMCVT* cv, int32_t* rcode, uint32_t* workspace, char* MsgID, char* MsgText) {
    SingleCall(cv, rcode, kMoveFix, WorkspaceOf(workspace), {}, {}, MsgID, MsgText);
}

extern "C" void DICAPCanUndo(PUMCVT* cv, int32_t* rcode, uint32_t* workspace, uint32_t* number, char* MsgID,
                             char* MsgText) {
    // The answer's number goes to the caller without being interpreted here. The rcode tells only
    // whether the question itself succeeded.
    SingleCall(cv, rcode, kCanUndo, WorkspaceOf(workspace), {}, OneNumber(324, number), MsgID, MsgText);
}

extern "C" void DICAPUndo(PUMCVT* cv, int32_t* rcode, uint32_t* workspace, char* MsgID, char* MsgText) {
    // Sends only the head with the workspace number, and changes nothing on the client side.
    SingleCall(cv, rcode, kUndo, WorkspaceOf(workspace), {}, {}, MsgID, MsgText);
}

extern "C" void DICAPSetFreeWord(PUMCVT* cv, int32_t* rcode, uint32_t* workspace, uint32_t number, const char* freeWord,
                                 char* MsgID, char* MsgText) {
    // The free word uses the label width of 84, the same layout as in DICAPAddCat.
    SingleCall(cv, rcode, kSetFreeWord, WorkspaceOf(workspace), NumberAndText(number, freeWord, kLabelWidth), {}, MsgID,
               MsgText);
}

extern "C" void DICAPFreeBaseCa(PUMCVT* cv, int32_t* rcode, uint32_t* workspace) {
    // Goes the same way as DICAPFreeCat, so here too the workspace word is 0 afterwards and a
    // caller who still needs the number must save it first.
    FreeCall(cv, rcode, kFreeBaseCa, workspace);
}

extern "C" void DICAPSetBaseByDataEntry(PUMCVT* cv, int32_t* rcode, uint32_t* workspace, uint32_t number,
                                        const char* dataEntry, uint32_t* numberOut, char* MsgID, char* MsgText) {
    // The result is read at 328, unlike the other members with one number, which read theirs at
    // 324.
    SingleCall(cv, rcode, kSetBaseByDataEntry, WorkspaceOf(workspace),
               NumberAndText(number, dataEntry, kDataEntryWidth), OneNumber(328, numberOut), MsgID, MsgText);
}
