// Free conditions of a running analysis: a group opened with its AND/OR text, one member per call,
// closed or abandoned. Every request carries the aggregation id at 324; no answer field is read.
//
//   3230 DICAPBeginFreeCond      333 + L   328 cond_prot with its NUL (4 zero bytes behind)  error-16
//   3232 DICAPSetFreeCond        624 + 8n  328 cond_id (20), 348 segcol_id, 352 relative_name (84),
//                                          436 option, 440 label (84), 524 un_cate_opt, 528 label (84),
//                                          612 n, 616 pairs (8 zero bytes behind)                error-16
//   3233 DICAPSetFreeCondMas     744+128n  as 3232, 616 one 128-byte slot per master value (text at
//                                          0, flag at 84; 128 zero bytes behind)                 error-16
//   3234 DICAPSetFreeCondTime    496       328 cond_id, 348 segcol_id, 352 relative_name (84),
//                                          436 ten closing-date words, 460 date_unit, 464 and 480
//                                          start and end dates                                   error-16
//   3277 DICAPSetFreeCondTimeEX  packet of 2 texts and 36 longs (every 16-bit word sign-extended)
//   3260 DICAPSetFreeCondCol     472 + L   328 cond_id, 348 and 388 names (40), 428 u16 L, 430 text
//                                          with its NUL (41 zero bytes behind)   error-16, texts only when given
//   3271 DICAPSetFreeCondAll     452 + L   328 segcol_id, 332 relative_name (80), 412 cond_id,
//                                          432 and 436 option words, 440 zero, 444 L, 448 list
//                                                                         pass-through, texts for 16 too
//   3272 DICAPSetFreeCondTrueFalse 440     328 segcol_id, 332 relative_name (84), 416 cond_id,
//                                          436 cond_kind                  pass-through, texts for 16 too
//   3231 DICAPEndFreeCond        332       328 op                                                error-16
#include <cstring>
#include <limits>
#include <string>

#include "ana_cond.h"
#include "ana_own_trace.h"
#include "lumvw.h"

namespace lumvw {
namespace {

// "Not enough memory on the area. (WS)" with the ideographic full stop that these three calls show
// (the frame's text has the full-width one).
constexpr char kMemoryTextIdeographic[] =
    "\x83\x81\x83\x82\x83\x8a\x8f\xe3\x82\xcc\x97\xcc\x88\xe6\x82\xaa\x95\x73\x91\xab"
    "\x82\xb5\x82\xc4\x82\xa2\x82\xdc\x82\xb7\x81\x42\x81\x69\x82\x76\x82\x72\x81\x6a";
// Only the lengths are compared; sizeof counts the closing NUL of each array along with its 40
// text bytes.
static_assert(sizeof kMemoryTextIdeographic == sizeof kMemoryText, "both memory texts are 40 bytes");

// The level at which the rows below trace. Rows without it either trace nothing or, like
// DICAPSetFreeCondCol, write their lines through OwnTrace.
constexpr int32_t kLevel = 9;
// The kOwnText rows bring the text shown when the request can't be allocated; rows without it
// leave that text to the frame.
constexpr AnaRow kBeginRow{"VSBGFRC0:DICAPBeginFreeCond", 3230,   AnaTransport::kSynchronous,
                           AnaRule::kError16,             kLevel, AnaMemory::kOwnText,
                           kMemoryTextIdeographic};
constexpr AnaRow kSetRow{"VSSTFRC0:DICAPSetFreeCond", 3232,   AnaTransport::kSynchronous,
                         AnaRule::kError16,           kLevel, AnaMemory::kOwnText,
                         kMemoryTextIdeographic};
constexpr AnaRow kSetMasRow{"VSSTFRM0:DICAPSetFreeCondMas", 3233,   AnaTransport::kSynchronous,
                            AnaRule::kError16,              kLevel, AnaMemory::kOwnText,
                            kMemoryTextIdeographic};
constexpr AnaRow kTimeRow{"VSSTFRT0:DICAPSetFreeCondTime", 3234, AnaTransport::kSynchronous, AnaRule::kError16,
                          kLevel};
constexpr AnaRow kColRow{"DICAPSetFreeCondCol", 3260, AnaTransport::kSynchronous, AnaRule::kError16};
// The level is written out as 0 only because the memory fields come after it; the call makes no
// start line.
constexpr AnaRow kAllRow{"DICAPSetFreeCondAll", 3271, AnaTransport::kSynchronous, AnaRule::kPassThrough, 0,
                         AnaMemory::kOwnText,   "Not enough memory. (VWGTSOCD)"};
constexpr AnaRow kTrueFalseRow{"VWSTFCTF:DICAPSetFreeCondTrueFalse", 3272, AnaTransport::kSynchronous,
                               AnaRule::kPassThrough, kLevel};
constexpr AnaRow kEndRow{"VSENFRC0:DICAPEndFreeCond", 3231, AnaTransport::kSynchronous, AnaRule::kError16, kLevel};

constexpr size_t kIdAt = 324;
constexpr size_t kCondIdWidth = 20;
constexpr size_t kRelativeWidth = 84;
constexpr size_t kLabelWidth = 84;
constexpr size_t kNameWidth = 40;

// The fields of a control point's category or master condition, 324 to 615.
struct MemberHead {
    // The members are set by position in DICAPSetFreeCond and DICAPSetFreeCondMas. Several
    // neighbours have the same type, so a changed order here would still compile there and send
    // values in the wrong fields.
    int32_t aggId;
    const char* condId;
    int32_t segcolId;
    const char* relativeName;
    int32_t option;
    const char* optionLabel;
    int32_t unCateOpt;
    const char* unCateLabel;
    // Kept signed as the caller gave it, so that CountedSize can refuse a negative count before it
    // is used as a size.
    int32_t count;
};

// Shared by ops 3232 and 3233, which differ only in their entries. The type of Entry selects the
// WriteEntry overload, fixed is the request size with no entries, and entrySize is both the step
// between entries and their share of the size, so it must match what WriteEntry fills.
template <typename Entry>
void SetMember(PUMCVT* cv, const AnaRow& row, int32_t* rcode, const MemberHead& head, const Entry* entries,
               uint64_t fixed, uint64_t entrySize, char* MsgID, char* MsgText) {
    AnaCall call(cv, row, rcode, MsgID, MsgText);
    call.TraceStart("cond_id=%s,segcol_id=%d,relative_name=%s,un_cate_opt=%d\n", TraceText(head.condId),
                    head.segcolId, TraceText(head.relativeName), head.unCateOpt);
    uint32_t size = 0;
    // Both checks come before the allocation. A null entries pointer is accepted with a count of
    // 0, since the loop below then never reads it.
    if (!CountedSize(fixed, entrySize, head.count, &size) || (head.count > 0 && entries == nullptr))
        return call.Fail(kBadCountText);
    Request request = call.NewRequest(size);
    // Sets kRcError over whatever code the failed allocation left; the memory text already stored
    // for the row stays.
    if (!request)
        return call.SetRcode(kRcError);
    // The fields join without gaps: 328 + 20 = 348, + 4 = 352, + 84 = 436, + 4 = 440, + 84 = 524,
    // + 4 = 528, + 84 = 612, + 4 = 616. Widening one of them moves all that follow.
    BlockWriter& w = request.writer();
    w.U32(kIdAt, static_cast<uint32_t>(head.aggId));
    w.FixedText(328, kCondIdWidth, TextOf(head.condId));
    w.U32(348, static_cast<uint32_t>(head.segcolId));
    w.FixedText(352, kRelativeWidth, TextOf(head.relativeName));
    w.U32(436, static_cast<uint32_t>(head.option));
    w.FixedText(440, kLabelWidth, TextOf(head.optionLabel));
    w.U32(524, static_cast<uint32_t>(head.unCateOpt));
    w.FixedText(528, kLabelWidth, TextOf(head.unCateLabel));
    w.U32(612, static_cast<uint32_t>(head.count));
    // Entry 2 of a master condition starts at 616 + 2 * 128 = 872. The index is widened before the
    // multiplication, so the product is formed in size_t.
    for (int32_t i = 0; i < head.count; ++i)
        WriteEntry(w, 616 + static_cast<size_t>(i) * entrySize, entries[i]);
    SendOnly(call, std::move(request));
}

} // namespace

// Fills the 8 bytes that one category takes in the request, the same size that DICAPSetFreeCond
// passes as entrySize.
void WriteEntry(BlockWriter& w, size_t at, const DICCondCategory& c) {
    w.U32(at, static_cast<uint32_t>(c.categoryId));
    w.U32(at + 4, static_cast<uint32_t>(c.flag));
}

void WriteEntry(BlockWriter& w, size_t at, const DICCondMaster& m) {
    // The array size bounds the search for the end of the text, so a value that fills its array
    // without a NUL isn't read beyond it.
    w.FixedText(at, kMasterValueWidth, TextOf(m.value, sizeof m.value));
    w.U32(at + kMasterFlagAt, static_cast<uint32_t>(m.flag));
}

// Works in 64 bits so that a large count shows up as too large instead of wrapping to a small
// size: 624 + 8 * 3 gives 648. The product itself must stay within 64 bits; an int32 count of
// 128-byte entries stays below 2^38. *size is written only on success.
bool CountedSize(uint64_t fixed, uint64_t entrySize, int64_t count, uint32_t* size) {
    if (count < 0)
        return false;
    const uint64_t total = fixed + entrySize * static_cast<uint64_t>(count);
    // The request size is a u32. With 128-byte entries, 33554432 of them already make 2^32 and are
    // refused.
    if (total > std::numeric_limits<uint32_t>::max())
        return false;
    *size = static_cast<uint32_t>(total);
    return true;
}

// For calls that read no field of the answer. Exchange has set rcode and texts by the time it
// returns, so its result needs no look, and the answer is held only until this function ends.
void SendOnly(AnaCall& call, Request request) {
    AnswerChain answer;
    call.Exchange(std::move(request), &answer);
}

// Takes Exchange apart to combine two rules: the texts are treated as in pass-through, where an
// empty server text also clears the id, but any server code ends as kRcError. A server code 5 with
// no text thus gives 16 and empty texts.
void SendBounded(AnaCall& call, Request request) {
    AnswerChain answer;
    if (!call.Transported(std::move(request), &answer))
        return; // rcode 16, the transport's texts for 16 and 20
    // The transport can succeed without delivering a block; this must be caught before a reader is
    // put on it.
    if (answer.first() == nullptr)
        return call.Malformed();
    // The order matters: ServerResult stores the server's code and texts first, then SetRcode
    // replaces the code alone.
    if (!call.ServerResult(BlockReader(answer.first()), AnaRule::kPassThrough))
        call.SetRcode(kRcError); // texts only when the server gave one
}

// For calls that also show the server's message when the transport itself reports 16. It uses
// Reqstr instead of Exchange, because the raw code and the answer block are both needed after a
// failure.
void SendPassingMessage16(AnaCall& call, Request request) {
    if (!request)
        return;
    AnswerChain answer;
    const uint32_t code = call.Reqstr(request.segment(), &answer);
    // Freed straight after the send, before any result is looked at, so no return below has to
    // think of it.
    request.Free();
    // Sets rcode and the transport's own texts on a failure; the block below may then replace the
    // texts.
    if (!call.TransportResult(code, answer)) {
        // Only code 16 that came with a block has a message to show. For other codes, or without a
        // block, the transport's texts remain.
        if (code == static_cast<uint32_t>(kRcError) && answer.first() != nullptr) {
            const BlockReader error(answer.first());
            std::string id, text;
            // A block too short for the field gives an empty text instead of a partly read one.
            // The id and the text are judged separately.
            if (!error.Text(kAnaErrorIdAt, kErrorIdWidth, &id))
                id.clear();
            if (!error.Text(kAnaErrorTextAt, kErrorTextWidth, &text))
                text.clear();
            call.CopyMessage(id, text);
        }
        return;
    }
    if (answer.first() == nullptr)
        return call.Malformed();
    // No rule is named, so the one of the call's row applies, which is pass-through for both
    // callers in this file.
    call.ServerResult(BlockReader(answer.first()));
}

// Here words are 16-bit units, so the record must have at least 2 * words bytes and the request as
// many from at on.
void WriteWords(BlockWriter& w, size_t at, const void* record, size_t words) {
    const auto* bytes = static_cast<const uint8_t*>(record);
    for (size_t i = 0; i < words; ++i) {
        uint16_t word = 0;
        // Copied through memcpy because the record is seen as plain bytes; reading it through a
        // uint16_t pointer would assume a type and alignment that it need not have.
        std::memcpy(&word, bytes + 2 * i, sizeof word);
        w.U16(at + 2 * i, word);
    }
}

// Widens each 16-bit word to a long of its own and keeps the sign: -1 becomes 0xFFFFFFFF, not
// 0x0000FFFF. The target needs room for one long per word, twice the bytes of the record.
void AppendWords(uint32_t* longs, const void* record, size_t words) {
    const auto* bytes = static_cast<const uint8_t*>(record);
    for (size_t i = 0; i < words; ++i) {
        int16_t word = 0;
        std::memcpy(&word, bytes + 2 * i, sizeof word);
        longs[i] = static_cast<uint32_t>(static_cast<int32_t>(word));
    }
}

// The slots must add up to kTimeLongs: 2 ids, 12 closing-date words from 2, the unit at 14, 8
// start words from 15, 8 end words from 23 and 5 closing-time values from 31, which makes 36.
// Unlike op 3234, this form sends all 12 closing-date words.
void TimeLongs(int32_t aggId, int32_t segcolId, const DICCloseDateInfo& closeDate, uint32_t dateUnit,
               const DICDateInfo& start, const DICDateInfo& end, const DICCloseTimeInfo& closeTime,
               uint32_t longs[kTimeLongs]) {
    longs[0] = static_cast<uint32_t>(aggId);
    longs[1] = static_cast<uint32_t>(segcolId);
    AppendWords(longs + 2, &closeDate, 12);
    longs[14] = dateUnit;
    AppendWords(longs + 15, &start, 8);
    AppendWords(longs + 23, &end, 8);
    for (size_t i = 0; i < 5; ++i)
        longs[31 + i] = static_cast<uint32_t>(closeTime.values[i]);
}

// Creates, fills and sends one packet, each step only if the one before left rcode at kRcOk. The
// packet passes to the caller only after a successful send with an answer pointer; in all other
// cases it is freed here and *answer is not written.
void SendOnePacket(PUMCVT* cv, int32_t* rcode, int16_t texts, int16_t longCount, const char* text,
                   const uint32_t* longs, uint16_t op, DICParamPacket** answer, char* MsgID, char* MsgText) {
    DICParamPacket* packet = nullptr;
    // The two counts announce what the append must deliver, so text and longs have to hold exactly
    // that many parts.
    DICAPPacketCreate(cv, rcode, &packet, texts, longCount, MsgID, MsgText);
    if (*rcode == kRcOk)
        DICAPPacketAppend(cv, rcode, packet, text, longs, MsgID, MsgText);
    if (*rcode == kRcOk)
        DICAPPacketSend(cv, rcode, packet, op, MsgID, MsgText);
    if (*rcode == kRcOk && answer != nullptr) {
        *answer = packet; // the caller reads and frees it
        return;
    }
    // The failing step's rcode and texts stand; the free reports into words of its own.
    int32_t freeRc = 0;
    char freeId[kMsgIdSize] = {};
    char freeText[kMsgTextSize] = {};
    // After a success the free reports into the caller's own words, so a failing free becomes the
    // result of the call. All arguments are evaluated before the call starts, so the three tests
    // of *rcode see the same value.
    DICAPPacketFree(cv, *rcode == kRcOk ? rcode : &freeRc, &packet, *rcode == kRcOk ? MsgID : freeId,
                    *rcode == kRcOk ? MsgText : freeText);
}

} // namespace lumvw

using namespace lumvw;

extern "C" void DICAPBeginFreeCond(PUMCVT* cv, int32_t* rcode, int32_t aggId, const char* condProt, char* MsgID,
                                   char* MsgText) {
    AnaCall call(cv, kBeginRow, rcode, MsgID, MsgText);
    call.TraceStart("cond_prot=%s\n", TraceText(condProt));
    const std::string_view text = TextOf(condProt);
    uint32_t size = 0;
    // 333 is 328 plus 5 bytes, the NUL and the 4 zero bytes behind it. A text of 10 characters
    // gives a request of 343 bytes.
    if (!CountedSize(333, 1, static_cast<int64_t>(text.size()), &size))
        return call.Fail(kBadCountText);
    Request request = call.NewRequest(size);
    if (!request)
        return call.SetRcode(kRcError);
    request.writer().U32(kIdAt, static_cast<uint32_t>(aggId));
    // Writes the characters only; the NUL is the first of the 5 bytes that the size leaves behind
    // them.
    request.writer().Bytes(328, text);
    SendOnly(call, std::move(request));
}

extern "C" void DICAPSetFreeCond(PUMCVT* cv, int32_t* rcode, int32_t aggId, const char* condId, int32_t segcolId,
                                 const char* relativeName, int32_t option, const char* optionLabel, int32_t unCateOpt,
                                 const char* unCateLabel, int32_t count, const DICCondCategory* categories,
                                 char* MsgID, char* MsgText) {
    const MemberHead head{aggId, condId, segcolId, relativeName, option, optionLabel, unCateOpt, unCateLabel, count};
    // 624 is the entry start 616 plus the 8 bytes behind the last pair, so three categories make
    // 648 bytes.
    SetMember(cv, kSetRow, rcode, head, categories, 624, sizeof(DICCondCategory), MsgID, MsgText);
}

extern "C" void DICAPSetFreeCondMas(PUMCVT* cv, int32_t* rcode, int32_t aggId, const char* condId, int32_t segcolId,
                                    const char* relativeName, int32_t option, const char* optionLabel,
                                    int32_t unCateOpt, const char* unCateLabel, int32_t count,
                                    const DICCondMaster* masters, char* MsgID, char* MsgText) {
    const MemberHead head{aggId, condId, segcolId, relativeName, option, optionLabel, unCateOpt, unCateLabel, count};
    // 744 is 616 plus one empty 128-byte slot behind the last master, so two masters make 1000
    // bytes.
    SetMember(cv, kSetMasRow, rcode, head, masters, 744, sizeof(DICCondMaster), MsgID, MsgText);
}

extern "C" void DICAPSetFreeCondTime(PUMCVT* cv, int32_t* rcode, int32_t aggId, const char* condId, int32_t segcolId,
                                     const char* relativeName, DICCloseDateInfo closeDate, uint32_t dateUnit,
                                     DICDateInfo start, DICDateInfo end, char* MsgID, char* MsgText) {
    AnaCall call(cv, kTimeRow, rcode, MsgID, MsgText);
    call.TraceStart("cond_id=%s,segcol_id=%ld,relative_name=%s,date_unit=%ld\n", TraceText(condId), segcolId,
                    TraceText(relativeName), static_cast<intptr_t>(dateUnit));
    // The last field is the end date at 480, whose 8 words take 16 bytes and end exactly at 496.
    Request request = call.NewRequest(496);
    // Unlike DICAPBeginFreeCond, this returns with the rcode that the failed allocation set.
    if (!request)
        return;
    BlockWriter& w = request.writer();
    w.U32(kIdAt, static_cast<uint32_t>(aggId));
    w.FixedText(328, kCondIdWidth, TextOf(condId));
    w.U32(348, static_cast<uint32_t>(segcolId));
    w.FixedText(352, kRelativeWidth, TextOf(relativeName));
    // Ten words end at 456, so the 4 bytes up to date_unit at 460 are not written.
    WriteWords(w, 436, &closeDate, 10); // the last two words stay home
    w.U32(460, dateUnit);
    WriteWords(w, 464, &start, 8);
    WriteWords(w, 480, &end, 8);
    SendOnly(call, std::move(request));
}

extern "C" void DICAPSetFreeCondTimeEX(PUMCVT* cv, int32_t* rcode, int32_t aggId, const char* condId,
                                       int32_t segcolId, const char* relativeName, DICCloseDateInfo closeDate,
                                       uint32_t dateUnit, DICDateInfo start, DICDateInfo end,
                                       DICCloseTimeInfo closeTime, char* MsgID, char* MsgText) {
    *rcode = kRcOk;
    // No AnaCall stands behind this function to reset the outputs, so it clears them itself before
    // the first step can fail.
    CopyText(MsgID, kMsgIdSize, {});
    CopyText(MsgText, kMsgTextSize, {});
    char* texts = nullptr;
    // The packet is announced with two texts. A null is sent as an empty text, so that it isn't
    // taken for one of the unused nullptr arguments below.
    const char* id = condId != nullptr ? condId : "";
    const char* relative = relativeName != nullptr ? relativeName : "";
    DICAPMallocAndStrCat(cv, rcode, &texts, id, relative, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                         nullptr, nullptr, MsgID, MsgText);
    if (*rcode != kRcOk)
        return;
    uint32_t longs[kTimeLongs] = {};
    TimeLongs(aggId, segcolId, closeDate, dateUnit, start, end, closeTime, longs);
    // Without an answer pointer SendOnePacket frees the packet itself, which leaves only the
    // joined texts to be freed here.
    SendOnePacket(cv, rcode, 2, kTimeLongs, texts, longs, 3277, nullptr, MsgID, MsgText);
    // Remembered before the free, which uses a return word of its own, so that a failed send keeps
    // its rcode and message.
    const bool sent = *rcode == kRcOk;
    int32_t freeRc = 0;
    FRESG0(cv, &freeRc, reinterpret_cast<void**>(&texts));
    // A failing free is reported only if the send went well; otherwise the earlier error is the
    // one the caller sees.
    if (sent && freeRc != 0) {
        *rcode = freeRc;
        CopyText(MsgText, kMsgTextSize, "Free area failed. (DICAPGetCloseTime)");
    }
}

extern "C" void DICAPSetFreeCondCol(PUMCVT* cv, int32_t* rcode, int32_t aggId, const char* condId,
                                    const char* firstName, const char* secondName, const char* condText, char* MsgID,
                                    char* MsgText) {
    // Declared before the call and so destroyed after it: the trace object keeps the rcode pointer
    // and outlives everything that still sets the value.
    const OwnTrace trace(kLevel, "DICAPSetFreeCondCol start.\n", "DICAPSetFreeCondCol end. rcode=%ld\n", rcode);
    AnaCall call(cv, kColRow, rcode, MsgID, MsgText);
    ColumnCondition(call, aggId, condId, firstName, secondName, condText);
}

// Builds the request for both column forms. A null condId selects the where form, in which the
// names move up to 328 and everything behind them moves along.
void lumvw::ColumnCondition(AnaCall& call, int32_t aggId, const char* condId, const char* firstName,
                            const char* secondName, const char* condText) {
    // With a cond_id the names follow it (328 + 20); the where form has none.
    const size_t base = condId != nullptr ? 328 + kCondIdWidth : 328;
    const std::string_view text = TextOf(condText);
    // The length goes out as a u16, so 65535 bytes is the longest text; a longer one is refused
    // instead of being sent with a cut length.
    if (text.size() > std::numeric_limits<uint16_t>::max())
        return call.Fail(kBadCountText);
    // With a cond_id the fixed part is 348 + 80 + 2 + 1 + 41 = 472, so a text of 10 bytes makes
    // 482. Without one it is 452.
    const uint32_t size = static_cast<uint32_t>(base + 2 * kNameWidth + 2 + text.size() + 1 + 41);
    Request request = call.NewRequest(size);
    if (!request)
        return;
    BlockWriter& w = request.writer();
    w.U32(kIdAt, static_cast<uint32_t>(aggId));
    // In the where form 328 already belongs to the first name, so an id written there would
    // collide with it.
    if (condId != nullptr)
        w.FixedText(328, kCondIdWidth, TextOf(condId));
    w.FixedText(base, kNameWidth, TextOf(firstName));
    w.FixedText(base + kNameWidth, kNameWidth, TextOf(secondName));
    // Counts the text without its NUL, although the NUL has its place in the request.
    w.U16(base + 2 * kNameWidth, static_cast<uint16_t>(text.size()));
    w.Bytes(base + 2 * kNameWidth + 2, text);
    SendBounded(call, std::move(request));
}

extern "C" void DICAPSetFreeCondAll(PUMCVT* cv, int32_t* rcode, int32_t aggId, uint32_t segcolId,
                                    const char* relativeName, const char* condId, int32_t option, uint32_t option2,
                                    uint32_t listLength, const char* valueList, uint32_t /*reserved*/, char* MsgID,
                                    char* MsgText) {
    AnaCall call(cv, kAllRow, rcode, MsgID, MsgText);
    uint32_t size = 0;
    // A u32 length becomes a positive int64, so only the upper limit can refuse it. A null list is
    // accepted when the length is 0.
    if (!CountedSize(452, 1, listLength, &size) || (listLength > 0 && valueList == nullptr))
        return call.Fail(kBadCountText);
    Request request = call.NewRequest(size);
    if (!request)
        return; // the allocator's rcode with the row's text
    BlockWriter& w = request.writer();
    w.U32(kIdAt, static_cast<uint32_t>(aggId));
    w.U32(328, segcolId);
    // The name is 80 bytes wide here, not kRelativeWidth, because the cond_id already starts at
    // 332 + 80 = 412.
    w.FixedText(332, 80, TextOf(relativeName));
    w.FixedText(412, kCondIdWidth, TextOf(condId));
    w.U32(432, static_cast<uint32_t>(option));
    w.U32(436, option2);
    w.U32(444, listLength);
    // The list is taken by its length and not up to a NUL, so zero bytes inside it are sent too.
    // The test keeps a null pointer with length 0 away from the string_view.
    if (listLength > 0)
        w.Bytes(448, std::string_view(valueList, listLength));
    SendPassingMessage16(call, std::move(request));
}

extern "C" void DICAPSetFreeCondTrueFalse(PUMCVT* cv, int32_t* rcode, int32_t aggId, int32_t segcolId,
                                          const char* relativeName, const char* condId, int32_t condKind, char* MsgID,
                                          char* MsgText) {
    AnaCall call(cv, kTrueFalseRow, rcode, MsgID, MsgText);
    call.TraceStart("segcol_id=%d,relative_name=%s,cond_id=%s,cond_kind=%d\n", segcolId, TraceText(relativeName),
                    TraceText(condId), condKind);
    Request request = call.NewRequest(440);
    if (!request)
        return;
    BlockWriter& w = request.writer();
    w.U32(kIdAt, static_cast<uint32_t>(aggId));
    w.U32(328, static_cast<uint32_t>(segcolId));
    // Here the name has the full 84 bytes, which moves the cond_id to 416 and cond_kind to 436, 4
    // bytes before the end at 440.
    w.FixedText(332, kRelativeWidth, TextOf(relativeName));
    w.FixedText(416, kCondIdWidth, TextOf(condId));
    w.U32(436, static_cast<uint32_t>(condKind));
    SendPassingMessage16(call, std::move(request));
}

extern "C" void DICAPEndFreeCond(PUMCVT* cv, int32_t* rcode, int32_t aggId, int32_t op, char* MsgID, char* MsgText) {
    AnaCall call(cv, kEndRow, rcode, MsgID, MsgText);
    call.TraceStart("op=%ld\n", op);
    Request request = call.NewRequest(332);
    if (!request)
        return;
    request.writer().U32(kIdAt, static_cast<uint32_t>(aggId));
    // The op goes to the server as it came, with no check of its range; whether it closes or
    // abandons the group is decided there.
    request.writer().U32(328, static_cast<uint32_t>(op));
    SendOnly(call, std::move(request));
}
