// Categories of a control point: the category list (open, one record per call, close), the
// category at a place of the running analysis's result, and the category block of its aggregation.
//
//   910 DICAPOpenCategory          348 + key  324 limit, 328 segcol, 332 search kind, 336 master,
//                                             340 key length, 344 key (only for a key length > 0)
//   912 DICAPGetCategory           436        324 segcol, 328 dtlcol, 332 list id; block-chain list
//                                             of 108-byte records from 324 (16 id, 20 kind, 24 text)
//   911 DICAPCloseCategory         436        332 list id
//   3224/3225/3226 category codes  376        324 aggregation id, 328 relative name (40), 368 level,
//                                             372 sequence
//   913 DICAPMakeCategoryBlock     504        324 aggregation id, 328 option, 332 label, 416
//                                             un_cate_opt, 420 label
//   914 DICAPUpdCategoryBlock      600 + 8n   (ana_cond.h)
//   915 DICAPUpdCategoryBlockMas   chain      (ana_cond.h), 688 bytes without an entry
//   916 DICAPUpdCategoryBlockTime  688        324 aggregation id, 328 segcol, 332..344 options,
//                                             348..396 dates, 412 and 496 texts, 580 relative name,
//                                             664 closing-date setting
// Every call is synchronous with the error-16 rule and traces at level 9.
#include <algorithm>
#include <cstring>
#include <string>

#include "ana_category_list.h"
#include "ana_cond.h"
#include "ana_items.h"
#include "ana_list.h"
#include "ana_own_trace.h" // TraceText
#include "lumvw.h"

namespace lumvw {
namespace {

// Exports the category calls of a control point as C functions that pack their arguments into
// requests at fixed byte offsets and unpack the answers. Each builds an AnaCall from a constant
// row and writes its request through it; the calls that return data read every answer field into
// locals before the caller's outputs change. Opening yields a list id that the later readings and
// the close must carry, while the state of a reading lives in the caller's `ca`. The three code
// calls share CategoryCode and differ in how they read the answer. The block calls only send, two
// of them through the shared pair and master senders.
constexpr int32_t kLevel = 9;

// Fixes the transport and error rule that all calls here share. A row with level 0 belongs to a
// call that writes its own start and end lines.
constexpr AnaRow Row(const char* name, uint16_t op, int32_t level = kLevel, AnaMemory memory = AnaMemory::kText,
                     const char* text = nullptr) {
    return AnaRow{name, op, AnaTransport::kSynchronous, AnaRule::kError16, level, memory, text};
}
constexpr AnaRow kOpenRow = Row("VWOPCATE", 910);
constexpr AnaRow kGetRow = Row("VWGTCATE", 912, 0); // its own trace lines
constexpr AnaRow kCloseRow = Row("VWCLCATE", 911);
constexpr AnaRow kMakeRow = Row("VWMKCBLK", 913);
constexpr AnaRow kUpdRow = Row("VWUPCBLK", 914, kLevel, AnaMemory::kOwnText, "Not enough memory. (VWUPBLK)");
constexpr AnaRow kUpdMasRow = Row("VWUPCBMS", 915);
constexpr AnaRow kUpdTimeRow = Row("VWUPCBTM", 916);

// The key starts at 344, four bytes before this size ends, so lengths computed from it reach past
// the key's last byte. A 5-byte key fills 344 to 348, its NUL is at 349, and the wire length is
// 353.
constexpr uint32_t kOpenFixed = 348;
constexpr size_t kKeyAt = 344;
constexpr uint32_t kListRequestSize = 436;
constexpr size_t kListIdAt = 332;
// The text is the last field of a record: it starts at 24 and is 84 wide, and 24 + 84 = 108.
constexpr uint32_t kCategoryRecordSize = 108;
// Applies to op 1 only, which accepts detail columns 0, 1 and 2.
constexpr uint32_t kMaxDetailColumn = 2;
constexpr size_t kTextWidth = 84;
constexpr size_t kCodeNameWidth = 40;

// The end line of a call whose start line the frame cannot write, after the AnaCall has gone: the
// rcode and, when given, the value `second` points to then.
class EndLine {
public:
    // Keeps pointers, not values, so the format, the rcode and `second` must all outlive this
    // object. What is printed is what they hold at destruction.
    EndLine(const char* format, const int32_t* rcode, const uint32_t* second = nullptr)
        : format_(format), rcode_(rcode), second_(second) {}
    // Locals are destroyed in reverse order, so the object must be declared before the AnaCall for
    // this to run after it. It runs on every return path, early refusals included.
    ~EndLine() {
        PUMCJDBG(kLevel, format_, *rcode_, second_ != nullptr ? static_cast<intptr_t>(*second_) : 0, 0, 0, 0);
    }
    // A copy would write the end line a second time.
    EndLine(const EndLine&) = delete;
    EndLine& operator=(const EndLine&) = delete;

private:
    const char* format_;
    const int32_t* rcode_;
    const uint32_t* second_;
};

// The request of one reading of a category list.
AnaRequestBuilder ListRequest(uint32_t segcol, uint32_t dtlcol, uint32_t listId) {
    // Captures by value, because the builder is used after the parameters of ListRequest have
    // gone. A request that could not be had is returned unfilled, for the list code to test.
    return [=](AnaCall& call) {
        Request request = call.NewRequest(kListRequestSize);
        if (request) {
            request.writer().U32(324, segcol);
            request.writer().U32(328, dtlcol);
            request.writer().U32(kListIdAt, listId);
        }
        return request;
    };
}

// The three code forms differ in their answer only.
enum class CodeForm : uint8_t { kCode, kMaster, kTime };

// Pointers borrowed from the caller. The wrapper of a form passes null in the slots its answer
// does not carry, and CategoryCode leaves those slots alone.
struct CodeOutputs {
    uint32_t* hit;
    char* code;
    uint32_t* categoryId; // kCode, kMaster
    char* name;           // kMaster
    DICDateInfo* start;   // kTime
    DICDateInfo* end;     // kTime
};

// Reads eight 16-bit words, 16 bytes, into a local first, so `out` is unchanged when the block is
// too short. A null `out` still has the words checked.
bool ReadDate(const BlockReader& block, size_t at, DICDateInfo* out) {
    uint16_t words[8] = {};
    for (size_t i = 0; i < 8; ++i)
        if (!block.U16(at + 2 * i, &words[i]))
            return false;
    // The structure is cleared before the copy, so any part of it beyond the 16 bytes read ends up
    // zero.
    if (out != nullptr) {
        *out = DICDateInfo{};
        std::memcpy(out, words, sizeof words);
    }
    return true;
}

// Sends the same 376-byte request for all three forms and reads the answer by `form`. The outputs
// are written only after the whole answer has been read, so a failed exchange or a short answer
// leaves them as the caller had them.
void CategoryCode(PUMCVT* cv, int32_t* rcode, const char* module, uint16_t op, CodeForm form, uint32_t aggId,
                  const char* relativeColName, int32_t structLevel, int32_t categorySeq, const CodeOutputs& out,
                  char* MsgID, char* MsgText) {
    // The start line has a single '>' after the module code, the end line two.
    const std::string start = "<<" + std::string(module) + "> start. relative_col_name=%s,struct_level=%ld,"
                                                           "category_seq=%d\n";
    // Must be a named string declared before `trace`, which keeps its c_str() pointer until the
    // function returns.
    const std::string end = "<<" + std::string(module) + ">> end. rcode=%ld\n";
    PUMCJDBG(kLevel, start.c_str(), TraceText(relativeColName), structLevel, categorySeq, 0, 0);
    const EndLine trace(end.c_str(), rcode);
    AnaCall call(cv, Row(module, op, 0), rcode, MsgID, MsgText);
    Request request = call.NewRequest(376);
    if (!request)
        return;
    BlockWriter& w = request.writer();
    w.U32(324, aggId);
    // The name field is 40 wide, so it ends at 368, where the level follows.
    w.FixedText(328, kCodeNameWidth, TextOf(relativeColName));
    w.U32(368, static_cast<uint32_t>(structLevel));
    w.U32(372, static_cast<uint32_t>(categorySeq));
    AnswerChain answer;
    if (!call.Exchange(std::move(request), &answer))
        return;
    const BlockReader block(answer.first());
    uint32_t hit = 0;
    uint32_t id = 0;
    std::string code;
    std::string name;
    DICDateInfo first{};
    DICDateInfo last{};
    // Hit and code are common to all forms: the code takes 328 to 411. From 412 the layouts part:
    // two 16-byte dates at 412 and 428 for kTime, otherwise the id at 412, and for kMaster also
    // the name at 416.
    bool whole = block.U32(324, &hit) && block.Text(328, kTextWidth, &code);
    if (form == CodeForm::kTime)
        whole = whole && ReadDate(block, 412, &first) && ReadDate(block, 428, &last);
    else
        whole = whole && block.U32(412, &id);
    if (form == CodeForm::kMaster)
        whole = whole && block.Text(416, kTextWidth, &name);
    if (!whole)
        return call.Malformed();
    if (out.hit != nullptr)
        *out.hit = hit;
    CopyText(out.code, kTextWidth, code);
    if (form == CodeForm::kTime) {
        if (out.start != nullptr)
            *out.start = first;
        if (out.end != nullptr)
            *out.end = last;
        return;
    }
    if (out.categoryId != nullptr)
        *out.categoryId = id;
    if (form == CodeForm::kMaster)
        CopyText(out.name, kTextWidth, name);
}

// Writes the same eight words that ReadDate reads, so consecutive dates lie 16 bytes apart.
void WriteDate(BlockWriter& w, size_t at, const DICDateInfo& date) { WriteWords(w, at, &date, 8); }

} // namespace

// Checks the no-match word first, since the id and count are needed only when it is zero. On no
// match the list id becomes 0 and `limit` keeps the caller's value.
void TakeOpenAnswer(AnaCall& call, const BlockReader& block, uint32_t* listId, uint32_t* limit) {
    int16_t noMatch = 0;
    uint32_t id = 0;
    uint32_t count = 0;
    if (!block.I16(kNoMatchAt, &noMatch))
        return call.Malformed();
    if (noMatch != 0) {
        if (listId != nullptr)
            *listId = 0;
        return call.SetRcode(kRcNoMatch);
    }
    // Both words are read before either output is set, so a short answer cannot leave a new id
    // beside an old count.
    if (!block.U32(324, &id) || !block.U32(328, &count))
        return call.Malformed();
    if (listId != nullptr)
        *listId = id;
    if (limit != nullptr)
        *limit = count;
}

} // namespace lumvw

using namespace lumvw;

// `limit` works both ways: its value goes out in the request, and the count from the answer
// replaces it.
extern "C" void DICAPOpenCategory(PUMCVT* cv, int32_t* rcode, uint32_t* listId, uint32_t segcol, int32_t detailCount,
                                  uint32_t* detailCols, int32_t searchKind, int32_t masterNo, int32_t keyLength,
                                  const char* key, uint32_t* limit, char* MsgID, char* MsgText) {
    (void)detailCount;
    (void)detailCols;
    AnaCall call(cv, kOpenRow, rcode, MsgID, MsgText);
    call.TraceStart("segcol=%ld\n", segcol);
    // The wire length counts the key to its NUL; the segment holds the key and its NUL whatever
    // the key-length word says, so a key longer than that word cannot run past it.
    const size_t keyBytes = TextOf(key).size();
    // A zero or negative key length adds nothing to the segment; cast directly, a negative one
    // would become a huge size.
    const size_t stated = keyLength > 0 ? static_cast<size_t>(keyLength) : 0;
    // Sums are made in 64 bits so that the limit check below sees the true size. With a 5-byte key
    // and a stated length of 10 the segment is 348 + 10 + 1 = 359 and the wire length 353; with a
    // stated length of 3 the segment is 354 and the wire length is still 353.
    const uint64_t segment = uint64_t{kOpenFixed} + std::max(keyBytes, stated) + 1;
    const uint64_t wire = uint64_t{kOpenFixed} + keyBytes;
    // Checking the segment covers the wire length too, which is at least one byte smaller.
    if (segment > UINT32_MAX)
        return call.Fail(kBadCountText);
    Request request = call.NewRequest(static_cast<uint32_t>(segment));
    if (!request)
        return;
    BlockWriter& w = request.writer();
    // The length sent is set apart from the size allocated, so room reserved for a longer stated
    // key does not travel.
    w.Length(static_cast<uint32_t>(wire));
    w.U32(324, limit != nullptr ? *limit : 0);
    w.U32(328, segcol);
    w.U32(332, static_cast<uint32_t>(searchKind));
    w.U32(336, static_cast<uint32_t>(masterNo));
    w.U32(340, static_cast<uint32_t>(keyLength));
    // The width comes from the key itself, not from keyLength: a 5-byte key with a stated length
    // of 3 is written whole, while the word at 340 still says 3.
    if (keyLength > 0)
        w.FixedText(kKeyAt, keyBytes + 1, TextOf(key));
    AnswerChain answer;
    if (!call.Exchange(std::move(request), &answer))
        return;
    TakeOpenAnswer(call, BlockReader(answer.first()), listId, limit);
}

// Hands back one record per call through BlockChainList, which works on the reading kept in `ca`.
// `ca` itself must not be null, as the start line reads `*ca` before `op` is checked.
extern "C" void DICAPGetCategory(PUMCVT* cv, int32_t* rcode, int32_t op, void** ca, uint32_t listId, uint32_t segcol,
                                 uint32_t dtlcol, DICCategoryRecord* record, char* MsgID, char* MsgText) {
    PUMCJDBG(kLevel, "<<VWGTCATE>> start. op=%ld,ca=%08lx,segcol=%ld,dtlcol=%ld\n", op,
             reinterpret_cast<intptr_t>(*ca), segcol, dtlcol, 0);
    // Prints the id the record holds at the end, so after a call that delivered nothing it shows
    // what the caller's record held before.
    const EndLine trace("<<VWGTCATE>> end. rcode=%ld,category_id=%ld\n", rcode,
                        record != nullptr ? &record->category_id : nullptr);
    AnaCall call(cv, kGetRow, rcode, MsgID, MsgText);
    // Refused before anything is sent or freed: the reading in `ca` stays as it is.
    if ((op != 1 && op != 2) || (op == 1 && dtlcol > kMaxDetailColumn))
        return call.SetRcode(kRcError);
    // The callback captures by reference and reads all three fields before it fills the record. A
    // null `record` still has the fields checked, and false reports a record that the block does
    // not hold whole.
    BlockChainList(call, BlockChainLayout{324, kCategoryRecordSize}, op, ca, ListRequest(segcol, dtlcol, listId),
                   [&](const BlockReader& b, size_t at, size_t*) {
                       uint32_t id = 0;
                       uint32_t kind = 0;
                       std::string text;
                       if (!b.U32(at + 16, &id) || !b.U32(at + 20, &kind) || !b.Text(at + 24, kTextWidth, &text))
                           return false;
                       if (record != nullptr) {
                           record->category_id = id;
                           record->kind = kind;
                           CopyText(record->text, sizeof record->text, text);
                       }
                       return true;
                   });
}

// Sends only the list id, in a request of the same size as a reading. It takes no `ca`, so a
// reading still held there is not touched by this call.
extern "C" void DICAPCloseCategory(PUMCVT* cv, int32_t* rcode, uint32_t listId, char* MsgID, char* MsgText) {
    AnaCall call(cv, kCloseRow, rcode, MsgID, MsgText);
    call.TraceStart();
    Request request = call.NewRequest(kListRequestSize);
    if (!request)
        return;
    request.writer().U32(kListIdAt, listId);
    SendOnly(call, std::move(request));
}

extern "C" void DICAPGetCategoryCode(PUMCVT* cv, int32_t* rcode, uint32_t aggId, const char* relative_col_name,
                                     int32_t struct_level, int32_t category_seq, uint32_t* hit, char* code,
                                     uint32_t* category_id, char* MsgID, char* MsgText) {
    CategoryCode(cv, rcode, "VWGTCGCD", 3224, CodeForm::kCode, aggId, relative_col_name, struct_level, category_seq,
                 CodeOutputs{hit, code, category_id, nullptr, nullptr, nullptr}, MsgID, MsgText);
}

extern "C" void DICAPGetCategoryCodeMas(PUMCVT* cv, int32_t* rcode, uint32_t aggId, const char* relative_col_name,
                                        int32_t struct_level, int32_t category_seq, uint32_t* hit, char* code,
                                        uint32_t* category_id, char* name, char* MsgID, char* MsgText) {
    CategoryCode(cv, rcode, "VWGTCGMS", 3225, CodeForm::kMaster, aggId, relative_col_name, struct_level,
                 category_seq, CodeOutputs{hit, code, category_id, name, nullptr, nullptr}, MsgID, MsgText);
}

// The category id slot is null because this answer has the start date at 412, where the other two
// forms have the id.
extern "C" void DICAPGetCategoryCodeTime(PUMCVT* cv, int32_t* rcode, uint32_t aggId, const char* relative_col_name,
                                         int32_t struct_level, int32_t category_seq, uint32_t* hit, char* code,
                                         DICDateInfo* start, DICDateInfo* end, char* MsgID, char* MsgText) {
    CategoryCode(cv, rcode, "VWGTCGTM", 3226, CodeForm::kTime, aggId, relative_col_name, struct_level, category_seq,
                 CodeOutputs{hit, code, nullptr, nullptr, start, end}, MsgID, MsgText);
}

// The fields fill the 504 bytes exactly: the first label runs from 332 to 415, the second from 420
// to 503.
extern "C" void DICAPMakeCategoryBlock(PUMCVT* cv, int32_t* rcode, uint32_t aggId, uint32_t option,
                                       const char* optionLabel, uint32_t un_cate_opt, const char* unCateLabel,
                                       char* MsgID, char* MsgText) {
    AnaCall call(cv, kMakeRow, rcode, MsgID, MsgText);
    call.TraceStart();
    Request request = call.NewRequest(504);
    if (!request)
        return;
    BlockWriter& w = request.writer();
    w.U32(324, aggId);
    w.U32(328, option);
    w.FixedText(332, kTextWidth, TextOf(optionLabel));
    w.U32(416, un_cate_opt);
    w.FixedText(420, kTextWidth, TextOf(unCateLabel));
    SendOnly(call, std::move(request));
}

extern "C" void DICAPUpdCategoryBlock(PUMCVT* cv, int32_t* rcode, uint32_t aggId, uint32_t segcol_id,
                                      const char* relative_name, uint32_t option, const char* optionLabel,
                                      uint32_t un_cate_opt, const char* unCateLabel, int32_t count,
                                      const DICCondCategory* pairs, char* MsgID, char* MsgText) {
    AnaCall call(cv, kUpdRow, rcode, MsgID, MsgText);
    call.TraceStart();
    // The count in the head stays 0 here; SendCategoryPairs sets it once it has accepted `count`.
    // Three pairs make a request of 600 + 8 * 3 = 624 bytes.
    const CategoryHead head{static_cast<int32_t>(aggId), segcol_id,   relative_name, option,
                            optionLabel,                 un_cate_opt, unCateLabel,   0};
    SendCategoryPairs(call, head, count, pairs);
}

// Splits the masters into blocks of at most 365: 400 of them go as one block of 365 records (32720
// bytes) and one of 35 (3680 bytes). A positive count with null `masters` fails before anything is
// sent.
extern "C" void DICAPUpdCategoryBlockMas(PUMCVT* cv, int32_t* rcode, uint32_t aggId, uint32_t segcol_id,
                                         const char* relative_name, uint32_t option, const char* optionLabel,
                                         uint32_t un_cate_opt, const char* unCateLabel, int32_t count,
                                         const DICCondMaster* masters, char* MsgID, char* MsgText) {
    AnaCall call(cv, kUpdMasRow, rcode, MsgID, MsgText);
    call.TraceStart();
    // Later blocks carry the same op as the first. The final true lets counts from -32768 to 0
    // through, each sent as one empty 688-byte block with the count as given; -1 travels as 65535
    // in the 16-bit fields.
    constexpr MasterChainForm kForm{915, "Not enough memory. (VWUPBMS)", "Not enough memory. (VWUPBMS)", 688, true};
    const CategoryHead head{static_cast<int32_t>(aggId), segcol_id,   relative_name, option,
                            optionLabel,                 un_cate_opt, unCateLabel,   0};
    SendMasterChain(call, kForm, head, count, masters);
}

// The wire order differs from the parameter order: the four options come first, then the four
// dates, the texts, the relative name and last the closing date.
extern "C" void DICAPUpdCategoryBlockTime(PUMCVT* cv, int32_t* rcode, uint32_t aggId, uint32_t segcol_id,
                                          const char* relative_name, DICCloseDateInfo closeDate, uint32_t option1,
                                          DICDateInfo date1, DICDateInfo date2, uint32_t option2, uint32_t option3,
                                          DICDateInfo date3, const char* text1, uint32_t option4, DICDateInfo date4,
                                          const char* text2, char* MsgID, char* MsgText) {
    AnaCall call(cv, kUpdTimeRow, rcode, MsgID, MsgText);
    call.TraceStart();
    Request request = call.NewRequest(688);
    if (!request)
        return;
    BlockWriter& w = request.writer();
    w.U32(324, aggId);
    w.U32(328, segcol_id);
    w.U32(332, option1);
    w.U32(336, option2);
    w.U32(340, option3);
    w.U32(344, option4);
    WriteDate(w, 348, date1);
    WriteDate(w, 364, date2);
    WriteDate(w, 380, date3);
    WriteDate(w, 396, date4);
    w.FixedText(412, kTextWidth, TextOf(text1));
    w.FixedText(496, kTextWidth, TextOf(text2));
    w.FixedText(580, kTextWidth, TextOf(relative_name));
    // Twelve 16-bit words are 24 bytes, which end the request exactly at 664 + 24 = 688. A change
    // to this count has to change the request size as well.
    WriteWords(w, 664, &closeDate, 12);
    SendOnly(call, std::move(request));
}
